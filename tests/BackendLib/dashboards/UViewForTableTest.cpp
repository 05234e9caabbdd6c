/*
 * Checks how a view replaces what its levels link to by attributes they can divide a table by: a
 * selector by its selection, a filter control by its selected records, a switch by its target. The
 * fixture makes a table of four records and a view of three levels; a test sets the link of the
 * middle level, calls Resolve and reads the levels back. Resolving rewrites the view in place, so
 * a test that needs the original link again restores it or works from a copy. Other tests cover
 * the clearing of unusable levels, binning, the colour attribute, and aggregates that compute
 * through a view of their own.
 */
#include "attributes/UAttributeAggregate.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemSelectedRecords.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "model/UDependencyCallback.h"
#include "storage/UInitializeError.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "views/UOverlayLines.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// A selector whose selection the test sets.
class TPickedSelector : public TControlSelector {
 public:
  // AddControl passes a null table here; the control comes to its table through AddAttribute.
  explicit TPickedSelector(TTable* table) : TControlSelector(table, TMadeInCode{}) {}
  // The order counts, as levels are made in this order. An empty list stands for nothing selected.
  std::vector<TUID> Picked;
  std::string TypeName() const override { return "PickedSelector"; }
  // The same selection is answered whichever item is asked about.
  std::vector<TUID> GetSelectedAttributeUIDsFor(const TTableItem&) const override { return Picked; }
};

// A filter control on one attribute that selects nothing of its own.
class TPlainFilter : public TTableItemControl {
 public:
  using TTableItemControl::TTableItemControl;
  // Not owned. Null until a test sets it, and FindFilterAttribute hands it out as it is.
  TTableItem* Attribute = nullptr;
  std::string TypeName() const override { return "PlainFilter"; }
  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }
  TTableItem* FindFilterAttribute() const override { return Attribute; }

 protected:
  // The stored display settings are passed on unchanged as the computed ones.
  void InitializeImpl() override {
    UpdateEnabled();
    SetComputedDisplaySettings(FDisplaySettings);
  }
};

// Table "T" with the texts A, B, C and the all-empty E; a view with the root, a level "By" and the records.
class ViewForTable : public lu_test::AttributeFixture {
 protected:
  TTableItem* A = nullptr;
  TTableItem* B = nullptr;
  TTableItem* C = nullptr;
  TTableItem* E = nullptr;
  std::unique_ptr<TView> View;
  TViewLevel* Level = nullptr;

  // The table must exist before Add is called, and each column gives one value for each of the
  // four records. The view is linked to the table by UID, so it is set up after MakeTable.
  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(4);
    A = Add("A", {"a1", "a2", "a1", "a3"});
    B = Add("B", {"b1", "b1", "b2", "b2"});
    C = Add("C", {"c1", "c2", "c3", "c4"});
    E = Add("E", {"", "", "", ""});
    View = TView::TViewWithDefaultLevel(nullptr, &App);
    View->FUID = TUID::CreateUnique();
    View->Settings.TableName.UID = Table->UID();
    // Position 1 lies between the root at 0 and the records level, which moves to 2. The view owns
    // the level, and Level is a plain pointer into it.
    Level = View->InsertLevel(std::make_unique<TViewLevel>(View.get()), 1);
    Level->GUICaption = "By";
  }
  // A null table means the fixture's own. The item is put into the UID cache by hand because the
  // levels name attributes by UID.
  TTableItem* Add(const std::string& name, std::vector<std::string> values, TTable* table = nullptr) {
    TTableItem* item = lu_test::AddPlainAttribute(table != nullptr ? table : Table, name, adtString, std::move(values));
    DataSet.AddToAttributeUIDCache(item);
    return item;
  }
  // Makes a control of type T with a fresh UID and one text for both of its names. The table takes
  // ownership; the cast back is sound because the item added is the T just made. The UID is set
  // before the item is cached, since levels link to the control by that UID.
  template <class T>
  T* AddControl(const std::string& name) {
    auto made = std::make_unique<T>(nullptr);
    made->SetUID(TUID::CreateUnique());
    made->SetName(name);
    made->SetDisplayName(name);
    auto* added = static_cast<T*>(Table->AddAttribute(std::move(made), false, false));
    DataSet.AddToAttributeUIDCache(added);
    return added;
  }
  // Resolves for a render size of 800 by 600 without tracking dependencies. The final null is the
  // previous view, so automatic bin counts are worked out from the size instead of taken over.
  void Resolve() { View->ResolveForTable(Table, nullptr, true, NoDependencyTracking, {800, 600}, nullptr); }
  // The attributes of the levels between the root and the records level.
  std::vector<TUID> InnerAttributes() const {
    // Starting at 1 skips the root and the test on i + 1 skips the records level. With three
    // levels just index 1 is read, and a view without inner levels gives an empty list.
    std::vector<TUID> uids;
    for (int32_t i = 1; i + 1 < View->LevelCount(); ++i) uids.push_back(View->GetLevel(i)->GUIAttribute.UID);
    return uids;
  }
  // Sets the flag that permits clearing, together with the three things that Cleared looks at, so
  // that a later Cleared cannot be true merely because nothing was there.
  void GiveMarginsAndOverlay(TViewLevel& level) {
    level.GUIDoNotRenderOnNone = true;
    level.ChildrenMarginLeft = 12;
    level.ChildrenMarginTopAuto = true;
    level.AddOverlay(lu::owning_ptr<TOverlay>(new TOverlayLine(&level)));
  }
  // All three must be gone: a margin left at 12 or a remaining overlay makes this false even when
  // the rest was reset.
  static bool Cleared(const TViewLevel& level) {
    return level.ChildrenMarginLeft == 0 && !level.ChildrenMarginTopAuto && level.Overlays.empty();
  }
};

TEST_F(ViewForTable, ASelectorInADuplicableGroupGivesALevelPerSelectedAttribute) {
  auto* selector = AddControl<TPickedSelector>("Pick");
  // The order differs from that of the table on purpose: a result of A, B, C would mean that the
  // selection's own order was lost.
  selector->Picked = {B->UID(), A->UID(), C->UID()};
  // This flag lets one level become several: three selected attributes turn the three levels of
  // the view into five. The next test leaves it alone and gets a single level for the same
  // selection.
  Level->GUIDuplicableLevel = true;
  Level->SetGUIAttribute({selector->UID(), ""});
  Resolve();
  EXPECT_EQ(InnerAttributes(), (std::vector<TUID>{B->UID(), A->UID(), C->UID()}));
  // The stored selector is what the first level keeps as its link.
  EXPECT_EQ(View->GetLevel(1)->GUIAttribute.UID, B->UID());
}

TEST_F(ViewForTable, ASelectorInAFixedGroupGivesTheFirstSelectedAttribute) {
  auto* selector = AddControl<TPickedSelector>("Pick");
  selector->Picked = {B->UID(), A->UID(), C->UID()};
  Level->SetGUIAttribute({selector->UID(), ""});
  Resolve();
  EXPECT_EQ(InnerAttributes(), (std::vector<TUID>{B->UID()}));
}

TEST_F(ViewForTable, NothingSelectedLeavesTheLevelEmptyAndCleared) {
  auto* selector = AddControl<TPickedSelector>("Pick");
  Level->SetGUIAttribute({selector->UID(), ""});
  GiveMarginsAndOverlay(*Level);
  Resolve();
  // The level stays in place though it has nothing to divide by. The assertion stops the test
  // here, because with fewer levels index 1 would be the records level and the checks below would
  // read the wrong one.
  ASSERT_EQ(View->LevelCount(), 3);
  EXPECT_TRUE(View->GetLevel(1)->GUIAttribute.UID.empty());
  EXPECT_TRUE(Cleared(*View->GetLevel(1)));
  // The level still links to the selector that stands at it.
  EXPECT_EQ(View->GetLevel(1)->LayoutAttribute.UID, selector->UID());
}

TEST_F(ViewForTable, ADisabledControlLeavesTheLevelEmptyAndCleared) {
  auto* selector = AddControl<TPickedSelector>("Pick");
  selector->Picked = {A->UID()};
  // The condition is false, so the control is disabled although it has a selection. The level must
  // therefore come out empty because of the control's state, not for want of a selected attribute.
  selector->FEnabledExpression.SetText("1 = 2");
  Level->SetGUIAttribute({selector->UID(), ""});
  GiveMarginsAndOverlay(*Level);
  Resolve();
  ASSERT_EQ(View->LevelCount(), 3);
  EXPECT_TRUE(View->GetLevel(1)->GUIAttribute.UID.empty());
  EXPECT_TRUE(Cleared(*View->GetLevel(1)));
  // A control that is switched off links nothing.
  EXPECT_TRUE(View->GetLevel(1)->LayoutAttribute.UID.empty());
}

TEST_F(ViewForTable, AFilterControlDividesByItsSelectedRecords) {
  auto* filter = AddControl<TPlainFilter>("Filter");
  filter->Attribute = A;
  Level->SetGUIAttribute({filter->UID(), ""});
  Resolve();
  // Asked for after resolving, the control answers the same item that the level was given, which
  // is what comparing the UIDs shows. The null check comes first because the pointer is used in
  // the next comparison.
  TTableItemSelectedRecords* records = filter->GetSelectedRecords(NoDependencyTracking);
  ASSERT_NE(records, nullptr);
  EXPECT_EQ(View->GetLevel(1)->GUIAttribute.UID, records->UID());
}

TEST_F(ViewForTable, ASwitchStandsForItsCurrentTargetWhereverTheDataSetKnowsIt) {
  TTableItem* global = Add("G", {"g1"}, DataSet.GetGlobalTable());
  auto made = std::make_unique<TTableItemSwitch>(nullptr);
  made->SetName("S");
  made->FDisplayName = "S";
  // The inner quotes make the expression a text value, here the name of the target attribute, not
  // a reference to it.
  made->FExpressionString.SetText("'B'");
  auto* sw = static_cast<TTableItemSwitch*>(Table->AddAttribute(std::move(made), false, false));
  DataSet.AddToAttributeUIDCache(sw);
  Level->SetGUIAttribute({sw->UID(), ""});
  // Resolving overwrites the switch's UID in the level with that of its target. This copy is taken
  // while the level still names the switch, so that each later part can start from the unresolved
  // view.
  const std::unique_ptr<TView> stored = TView::TViewWithDefaultLevel(nullptr, &App);
  stored->Assign(*View, lamDuplicate);
  stored->FUID = View->FUID;
  Resolve();
  EXPECT_EQ(View->GetLevel(1)->GUIAttribute.UID, B->UID());

  // A target in the global table is taken as well.
  sw->SetExpressionString("'G'");
  View->Assign(*stored, lamDuplicate);
  Resolve();
  EXPECT_EQ(View->GetLevel(1)->GUIAttribute.UID, global->UID());

  // A gone target fails the switch: resolving the view answers the switch's error.
  sw->SetExpressionString("'B'");
  // The removed attribute is kept in a variable so that it lives on to the end of the test and the
  // fixture's pointer B does not dangle. The switch is set back to B beforehand, so that it names
  // the attribute that goes.
  const std::unique_ptr<TTableItem> removed = Table->RemoveAttributeNoGhost(B->UID());
  View->Assign(*stored, lamDuplicate);
  EXPECT_THAT(lu_test::ErrorText<InitializeError>([&] { Resolve(); }), testing::HasSubstr("'Attribute not found: B'"));
}

// Calls ClearUnusableLevels directly, without resolving, for each kind of attribute a level may
// link to. An attribute with nothing but empty values clears the level if it is in the view's
// table or in the global one, but not if it belongs to another table. A metric counts as usable
// unless its visibility condition hides it.
TEST_F(ViewForTable, ClearingUnusableLevelsKeepsToTheTable) {
  TTable* other = AddTestTable("Other", TUID::CreateUnique(), 4);
  TTableItem* foreignEmpty = Add("F", {"", "", "", ""}, other);
  TTableItem* globalEmpty = Add("G", {""}, DataSet.GetGlobalTable());
  // An empty condition leaves the metric visible, while "false" hides it. The expression is a
  // constant, so the two metrics differ in name and visibility alone.
  const auto addMetric = [&](const std::string& name, const std::string& visible) {
    auto made = std::make_unique<TTableItemMetric>(nullptr);
    made->AssignNewUID();
    made->SetName(name);
    made->FDisplayName = name;
    made->MutableTypedSettings().ExpressionString.SetText("1+1");
    made->SetUserVisibilityExpression(visible);
    TTableItem* added = Table->AddAttribute(std::move(made), false, false);
    DataSet.AddToAttributeUIDCache(added);
    return added;
  };
  TTableItem* metric = addMetric("M", "");
  TTableItem* hiddenMetric = addMetric("H", "false");
  struct TRow {
    const char* name;
    // Null stands for a level without a link and is turned into an empty reference in the loop.
    TTableItem* attribute;
    bool cleared;
  };
  for (const TRow& row : {TRow{"OwnEmptyAttribute", E, true}, TRow{"OwnAttributeWithValues", A, false},
                          TRow{"NoAttribute", nullptr, true}, TRow{"OtherTablesEmptyAttribute", foreignEmpty, false},
                          TRow{"GlobalEmptyAttributeIsCleared", globalEmpty, true},
                          TRow{"Metric", metric, false}, TRow{"MetricHiddenByItsVisibility", hiddenMetric, true}}) {
    SCOPED_TRACE(row.name);
    Level->SetGUIAttribute(row.attribute != nullptr ? TTableItemRef{row.attribute->UID(), ""} : TTableItemRef());
    // Repeated in each round because the end of the round before switched the flag off and changed
    // the margin.
    GiveMarginsAndOverlay(*Level);
    View->ClearUnusableLevels(Table, NoDependencyTracking);
    EXPECT_EQ(Cleared(*Level), row.cleared);
    // Levels without the flag are never cleared.
    Level->GUIDoNotRenderOnNone = false;
    // A cleared row has left 0 here, so the margin is set again. The level then links to E, which
    // the first row shows to be cleared when the flag is on; the 12 that remains is thus due to
    // the flag.
    Level->ChildrenMarginLeft = 12;
    Level->SetGUIAttribute({E->UID(), ""});
    View->ClearUnusableLevels(Table, NoDependencyTracking);
    EXPECT_EQ(Level->ChildrenMarginLeft, 12);
  }
}

TEST_F(ViewForTable, LevelsBinAfterResolvingAndAutoBinsFollowThePreviousView) {
  std::vector<std::string> amounts;
  // Gives 0, 10, 20 and 30. A numeric column is used because the texts of the fixture cannot be
  // binned.
  for (int i = 0; i < 4; ++i) amounts.push_back(std::to_string(i * 10));
  TTableItem* amount = lu_test::AddPlainAttribute(Table, "Amount", adtDouble, amounts);
  DataSet.AddToAttributeUIDCache(amount);
  auto* selector = AddControl<TPickedSelector>("Pick");
  selector->Picked = {amount->UID()};
  Level->SetGUIAttribute({selector->UID(), ""});
  Level->MapAttributeType = maAutoBins;
  const std::unique_ptr<TView> previous = TView::TViewWithDefaultLevel(nullptr, &App);
  // Copied before resolving, so the previous view still links to the selector while its level
  // already has automatic bins.
  previous->Assign(*View, lamDuplicate);
  // A count that the render size would not give, since 600 pixels over nodes of 5 make 120.
  // Finding 9 afterwards shows that it came from the previous level.
  previous->GetLevel(1)->CustomBinCount = 9;
  std::set<TUID> reported;
  const TDependencyCallback callback([&reported](TUID uid) { reported.insert(uid); });
  View->ResolveForTable(Table, nullptr, true, callback, {800, 600}, previous.get());
  // Fetched from the view again instead of using the fixture's Level, as resolving may rebuild the
  // levels.
  TViewLevel& level = *View->GetLevel(1);
  EXPECT_EQ(level.GUIAttribute.UID, amount->UID());
  EXPECT_EQ(level.CustomBinCount, 9);
  ASSERT_FALSE(level.InternalAttribute.UID.empty());
  // The selector must be reported although the level no longer names it: a changed selection would
  // change the result. The bin attribute made for the level is reported too.
  EXPECT_TRUE(reported.contains(selector->UID()));
  EXPECT_TRUE(reported.contains(level.InternalAttribute.UID));

  // A previous level that does not bin automatically is no model.
  previous->GetLevel(1)->MapAttributeType = ma10;
  // This brings the count of 9 into the view itself, so the result below also shows that a count
  // already stored in the level is worked out afresh.
  View->Assign(*previous, lamDuplicate);
  View->GetLevel(1)->MapAttributeType = maAutoBins;
  View->GetLevel(1)->SetGUIAttribute({amount->UID(), ""});
  View->ResolveForTable(Table, nullptr, true, callback, {800, 600}, previous.get());
  // 600 pixels over nodes of the default 5 pixels make 120, with no empty value to take one off.
  EXPECT_EQ(View->GetLevel(1)->CustomBinCount, 120);
}

// Preparing goes through the view's layout and back, which switches a level's own choice of binning off:
// its many values stay undivided. A level that must bin takes its preferred binning, and is binned.
TEST_F(ViewForTable, PreparingSwitchesALevelsAutomaticBinningOffUnlessItMustBin) {
  std::vector<std::string> amounts;
  // A level that chose for itself would put 41 numbers into bins, whereas 40 would stay undivided.
  // The maAll below is therefore not explained by too few values.
  for (int i = 0; i < 41; ++i) amounts.push_back(std::to_string(i * 10));
  MakeTable(41, "N");
  TTableItem* amount = lu_test::AddPlainAttribute(Table, "Amount", adtDouble, amounts);
  DataSet.AddToAttributeUIDCache(amount);
  // MakeTable has made a new current table, so the view must be pointed at it; the attributes A to
  // E belong to the former one.
  View->Settings.TableName.UID = Table->UID();
  Level->SetGUIAttribute({amount->UID(), ""});
  Level->SetMapAttributeTypeAutomatically = true;
  Resolve();
  EXPECT_FALSE(View->GetLevel(1)->SetMapAttributeTypeAutomatically);
  EXPECT_EQ(View->GetLevel(1)->MapAttributeType, maAll);
  EXPECT_TRUE(View->GetLevel(1)->InternalAttribute.UID.empty());

  View->GetLevel(1)->MustBin = true;
  View->GetLevel(1)->PreferredMapAttributeType = maAutoBins;
  // The second pass starts from a level that is already binned and must end in the same state, so
  // preparing again may not undo the binning.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    Resolve();
    EXPECT_EQ(View->GetLevel(1)->MapAttributeType, maAutoBins);
    EXPECT_FALSE(View->GetLevel(1)->InternalAttribute.UID.empty());
  }
}

TEST_F(ViewForTable, AnAggregateDividesByWhatItsSelectorSelects) {
  auto* selector = AddControl<TPickedSelector>("Pick");
  selector->Picked = {A->UID()};
  auto made = std::make_unique<TAttributeAggregate>(nullptr);
  made->SetName("Agg");
  made->FDisplayName = "Agg";
  auto* aggregate = static_cast<TAttributeAggregate*>(Table->AddAttribute(std::move(made), false, false));
  // The aggregate has a view of its own. The level is inserted into that one, and the fixture's
  // View plays no part.
  TView& view = *aggregate->ViewForTree;
  auto level = std::make_unique<TViewLevel>(&view);
  level->FUID = TUID::CreateUnique();
  level->SortMethod = soDoNotSort;
  level->GUIAttribute = {selector->UID(), "Pick"};
  view.InsertLevel(std::move(level), 1);
  // The number is the index of the level at which the expression is computed: here 1, the level
  // that links to the selector.
  aggregate->SetTreeExpression("count(records)", 1);
  aggregate->EnsureInitialized();
  // The message is evaluated only when the assertion fails, that is when the set has an element,
  // so taking its first one is valid.
  ASSERT_TRUE(aggregate->FFatalErrors.empty()) << *aggregate->FFatalErrors.begin();
  std::vector<double> counts;
  for (int32_t r = 0; r < Table->DataCount(); ++r) counts.push_back(aggregate->NumericValueOfRecord(r));
  // A holds a1, a2, a1, a3.
  EXPECT_EQ(counts, (std::vector<double>{2, 1, 2, 1}));
  // The stored view keeps naming the selector, and a new selection is a new computation.
  EXPECT_EQ(aggregate->ViewForTree->GetLevel(1)->GUIAttribute.UID, selector->UID());
  EXPECT_TRUE(aggregate->Dependencies().contains(selector->UID()));
}

// Levels that a selector inserts above the expression level leave the expression at its own level.
TEST_F(ViewForTable, AnAggregateKeepsItsExpressionLevelBelowLevelsASelectorInserts) {
  auto* selector = AddControl<TPickedSelector>("Pick");
  // E is empty in all records and so divides nothing further. It is there to add a level, which
  // moves the level of B from index 2 to 3.
  selector->Picked = {A->UID(), E->UID()};
  auto made = std::make_unique<TAttributeAggregate>(nullptr);
  made->SetName("Agg");
  made->FDisplayName = "Agg";
  auto* aggregate = static_cast<TAttributeAggregate*>(Table->AddAttribute(std::move(made), false, false));
  TView& view = *aggregate->ViewForTree;
  // Fills in a level before it is handed to the view, which takes ownership. Positions count from
  // the root at 0, so the selector's level goes in at 1 before the one for B goes in at 2.
  const auto insert = [&](const TTableItemRef& attribute, int32_t at, bool duplicable) {
    auto level = std::make_unique<TViewLevel>(&view);
    level->FUID = TUID::CreateUnique();
    level->SortMethod = soDoNotSort;
    level->GUIDuplicableLevel = duplicable;
    level->GUIAttribute = attribute;
    view.InsertLevel(std::move(level), at);
  };
  insert({selector->UID(), "Pick"}, 1, true);
  insert({B->UID(), "B"}, 2, false);
  aggregate->SetTreeExpression("count(records)", 2);
  aggregate->EnsureInitialized();
  ASSERT_TRUE(aggregate->FFatalErrors.empty()) << *aggregate->FFatalErrors.begin();
  // The pairs of A and B are a1 b1, a2 b1, a1 b2 and a3 b2, all different, so each record counts
  // 1. An expression left at index 2 would be computed per A and give 2, 1, 2, 1.
  std::vector<double> counts;
  for (int32_t r = 0; r < Table->DataCount(); ++r) counts.push_back(aggregate->NumericValueOfRecord(r));
  // Per A and B every record is alone; per A alone (the stored index after the insertion) a1 has two.
  EXPECT_EQ(counts, (std::vector<double>{1, 1, 1, 1}));
}

TEST_F(ViewForTable, ANullTableChangesNothing) {
  auto* selector = AddControl<TPickedSelector>("Pick");
  selector->Picked = {A->UID()};
  Level->SetGUIAttribute({selector->UID(), ""});
  // With no table the level keeps its link to the selector instead of getting A or being emptied.
  View->ResolveForTable(nullptr, nullptr, true, NoDependencyTracking, {800, 600}, nullptr);
  EXPECT_EQ(View->GetLevel(1)->GUIAttribute.UID, selector->UID());
}

TEST_F(ViewForTable, TheColourAttributeComesFromALineBeforeTheColourMethod) {
  // Index 2 is the records level, below the root and the fixture's inner level. No test step
  // resolves the view here; GetColorAttribute reads the settings as they stand.
  TViewLevel& records = *View->GetLevel(2);
  auto* line = static_cast<TOverlayLine*>(records.AddOverlay(lu::owning_ptr<TOverlay>(new TOverlayLine(&records))));
  line->UseAttributeColorNew = lcAttribute;
  line->ColorAttributeName = {C->UID(), ""};
  // This method alone names no attribute, as the last check shows, so the C found next can come
  // from the line only.
  View->Settings.ColorMethod = cmSingle;
  EXPECT_EQ(View->GetColorAttribute(), C->UID());

  // A line coloured otherwise ends the search among the overlays.
  line->UseAttributeColorNew = lcFixed;
  View->Settings.ColorMethod = cmAttribute;
  View->Settings.ColorAttribute = {B->UID(), ""};
  EXPECT_EQ(View->GetColorAttribute(), B->UID());

  // The automatic method takes the attribute of a dividing level. While the inner level has no
  // link the answer is an empty UID, and once it links to A the answer is A.
  View->Settings.ColorMethod = cmAuto;
  EXPECT_EQ(View->GetColorAttribute(), TUID());
  Level->SetGUIAttribute({A->UID(), ""});
  EXPECT_EQ(View->GetColorAttribute(), A->UID());

  // The inner level still links to A, yet a single colour ignores it.
  View->Settings.ColorMethod = cmSingle;
  EXPECT_EQ(View->GetColorAttribute(), TUID());
}

}  // namespace
}  // namespace DudizezAzevoz
