/*
 * Tests what a selector control selects, which attribute it resolves to and what it tells the
 * viewer. A fixture builds a small set of tables afresh for each test, and its helpers add
 * selectors and dashboard views that refer to attributes by UID. Tests set the selector's fields
 * first and read the selection afterwards, because reading it computes the output. Many tests walk
 * a table of rows, with the row's name as trace text, and those that reuse one selector set its
 * state again in each row. Expected selections are lists of UIDs in which order matters.
 */
#include "controls/UControlSelector.h"

#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "controls/UEndUserStateSelector.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UNativeChartSettings.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ScratchCore.h"
#include "fixtures/tables/DataSetTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// An application with a core (for translations and dashboards): the table "T" of three records with
// the attributes A, B and C, the table "Other" with F, and G on the global table.
class SelectorSelection : protected lu_test::ScratchCoreBase, public lu_test::TableSetFixture {
 protected:
  // The order of the base classes matters here: ScratchCoreBase is constructed first, so
  // ScratchCore already exists when its pointer is handed to TableSetFixture.
  SelectorSelection() : TableSetFixture(ScratchCore.get()) {}

  // These pointers are filled by SetUp and null before it. GoogleTest makes a new fixture object
  // for each test, so no selection or table carries over from one test to the next.
  TTable* T = nullptr;
  TTable* Other = nullptr;
  TTableItem* A = nullptr;
  TTableItem* B = nullptr;
  TTableItem* C = nullptr;
  TTableItem* F = nullptr;
  TTableItem* G = nullptr;

  void SetUp() override {
    TableSetFixture::SetUp();
    T = AddTestTable("T", TUID::CreateUnique(), 3);
    A = Plain(T, "A", {"a", "b", "c"});
    // B repeats "x" where A has three different values, so a selector that answers with the wrong
    // one of the two can be told apart by its values.
    B = Plain(T, "B", {"x", "x", "y"});
    C = Plain(T, "C", {"p", "q", "r"});
    Other = AddTestTable("Other", TUID::CreateUnique(), 2);
    F = Plain(Other, "F", {"f", "g"});
    G = Plain(DataSet.GetGlobalTable(), "G", {"g"});
  }

  // Adds a string attribute with the given values, one per record, and enters it in the UID cache
  // as well, since selectors and view levels name their attributes by UID.
  TTableItem* Plain(TTable* table, const std::string& name, std::vector<std::string> values) {
    TTableItem* item = lu_test::AddPlainAttribute(table, name, adtString, std::move(values));
    DataSet.AddToAttributeUIDCache(item);
    return item;
  }

  // Pairs items with captions by position. The caption list may be shorter than the item list:
  // Settings({A, B}, {"Alpha"}) gives A the caption "Alpha" and B an empty one.
  static std::vector<TSelectorAttributeSetting> Settings(const std::vector<const TTableItem*>& items,
                                                         const std::vector<std::string>& captions = {}) {
    std::vector<TSelectorAttributeSetting> settings;
    for (size_t i = 0; i < items.size(); ++i)
      settings.push_back({{items[i]->UID(), items[i]->Name()}, i < captions.size() ? captions[i] : ""});
    return settings;
  }

  // Builds a selector on the given table, or on T when the table is null. The UID, name and offers
  // are set while the object is still held here, because AddAttribute takes over ownership; the
  // returned pointer does not own the selector.
  TControlSelector* AddSelector(const std::string& name, std::vector<TSelectorAttributeSetting> available,
                                std::vector<TSelectorAttributeSetting> more = {}, TTable* table = nullptr) {
    auto owned = std::make_unique<TControlSelector>(nullptr);
    owned->SetUID(TUID::CreateUnique());
    owned->SetName(name);
    owned->FDisplayName = name;
    owned->FAvailableAttributes = std::move(available);
    owned->FMoreAttributes = std::move(more);
    TTableItem* added = (table != nullptr ? table : T)->AddAttribute(std::move(owned), false, false);
    DataSet.AddToAttributeUIDCache(added);
    return static_cast<TControlSelector*>(added);
  }

  // Asking for the initialized output computes it when that has not happened yet, so fields that
  // influence the selection must be set before this call. The result is a copy and does not follow
  // later changes.
  static std::vector<TUID> Selection(TControlSelector& selector) {
    return selector.TypedInitializedOutput()->EndUserState;
  }
  // The item's name; "<empty>" for the selector's empty attribute, whose name the table makes unique.
  static std::string NameOf(const TTableItem* item) {
    if (item == nullptr) return "<none>";
    return item->TempAttributeFor == taControlSelectorEmptyAttribute ? "<empty>" : item->Name();
  }
  // The reference text carries the UID and an empty name, so a selector that reads it back has
  // just the UID to go by.
  static std::string Marked(const TTableItem& item) { return MakeReferenceText(item.UID(), "", 'A'); }

  // The active dashboard of the application, made on first use.
  TDashboard& ActiveDashboard() {
    TNavInfo& navigation = App.NavInfo();
    if (navigation.FDashboards.ActiveDashboard == nullptr)
      navigation.FDashboards.SetActiveDashboard(navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID()));
    return *navigation.FDashboards.ActiveDashboard;
  }
  // A view of T on the dashboard whose levels divide on the items, with the captions and duplicable flags.
  TView& AddView(TDashboard& dashboard, const std::vector<const TTableItem*>& levels,
                 const std::vector<std::string>& captions, const std::vector<bool>& duplicable) {
    auto item = std::make_unique<TDashboardItemView>(&dashboard, "Chart", dtCenterPane);
    // The reference stays good after the item is moved into the dashboard below, because moving
    // the unique_ptr hands over the pointer and leaves the view where it is.
    TView& view = *item->FView;
    view.Settings.TableName.UID = T->UID();
    // Starts at 1 because a new view already has its level 0. For {C, selector} one level is
    // inserted, at index 1, and the loop below then fills levels 0 and 1.
    for (size_t i = 1; i < levels.size(); ++i) view.InsertLevel(std::make_unique<TViewLevel>(&view), static_cast<int32_t>(i));
    // Captions and flags are read by the same index without a check, so both lists must be at
    // least as long as the list of levels.
    for (size_t i = 0; i < levels.size(); ++i) {
      TViewLevel* level = view.GetLevel(static_cast<int32_t>(i));
      level->InternalAttribute = {levels[i]->UID(), levels[i]->Name()};
      level->GUICaption = captions[i];
      level->GUIDuplicableLevel = duplicable[i];
    }
    dashboard.AddDashboardItem(std::move(item), TUID::TreeRootId());
    return view;
  }
};

// ---- Initialisation and resolution ----

TEST_F(SelectorSelection, WithoutAnExplicitSelectionTheFirstOfferOrNothingIsSelected) {
  struct {
    const char* Name;
    bool AllowEmpty;
    std::string Default;
    std::vector<TUID> Selected;
    std::string Current;
  } const rows[] = {
      {"empty selection not allowed", false, "", {A->UID()}, "A"},
      {"empty selection allowed", true, "", {}, "<empty>"},
      // Kept as specified: a failed default is no selection at all.
      {"a default with an error, empty selection not allowed", false, "nosuchfunction(1)", {}, "<empty>"},
  };
  int32_t made = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // Each row gets a selector of its own, S1 to S3, so the flag and the default below are in
    // place before its output is first computed.
    TControlSelector* selector = AddSelector("S" + std::to_string(++made), Settings({A, B}));
    selector->FAllowEmptySelection = row.AllowEmpty;
    selector->FDefaultValue.SetText(row.Default);
    EXPECT_EQ(Selection(*selector), row.Selected);
    EXPECT_EQ(NameOf(selector->GetCurrentAttribute()), row.Current);
    EXPECT_EQ(selector->HasAnySelectedValue(NoDependencyTracking), !row.Selected.empty());
  }
}

// Selectors that offer each other's entries read each other while they compute: the framework cuts
// the cycle, both end computed, and neither asks the other without end.
TEST_F(SelectorSelection, SelectorsOfferingEachOtherComputeWithoutEnd) {
  TControlSelector* first = AddSelector("First", Settings({A}));
  TControlSelector* second = AddSelector("Second", Settings({first, B}));
  // First could not list Second when it was made, as Second did not exist yet. The entry is added
  // now, before either is initialised, and closes the circle.
  first->FAvailableAttributes.push_back({{second->UID(), ""}, ""});
  second->EnsureInitialized();
  first->EnsureInitialized();
  EXPECT_TRUE(first->Initialized());
  EXPECT_TRUE(second->Initialized());
  // Which attribute becomes current is left open, since it may depend on where the cycle is cut;
  // what counts is that there is one.
  EXPECT_NE(first->GetCurrentAttribute(), nullptr);
  // Neither list holds C, so the search has to pass through both selectors and come back with
  // false instead of going round again.
  EXPECT_FALSE(first->IsAttributeSelectable(C->UID()));
}

// A selector whose revalidation picks other attributes, as a faulty one would.
class TShiftingSelector : public TControlSelector {
 public:
  explicit TShiftingSelector(TTable* table) : TControlSelector(table, TMadeInCode{}) {}
  std::string TypeName() const override { return "ShiftingSelector"; }
  // What the next revalidation will select; the test sets it equal to the present selection or
  // different from it.
  std::vector<TUID> Next;
  void RevalidateEndUserState() override { SetSelectedAttributes(Next); }
};

// The end-user state check compares what the selector selects: a revalidation that keeps it passes,
// one that changes it is reported.
TEST_F(SelectorSelection, TheEndUserStateCheckComparesTheSelection) {
  auto owned = std::make_unique<TShiftingSelector>(nullptr);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName("Shifting");
  owned->FDisplayName = "Shifting";
  owned->FAvailableAttributes = Settings({A, B});
  auto* selector = static_cast<TShiftingSelector*>(T->AddAttribute(std::move(owned), false, false));
  DataSet.AddToAttributeUIDCache(selector);
  selector->SetSelectedAttributes({B->UID()});
  // Revalidation selects B again, which is what is selected already, so the check has nothing to
  // report and the selection stays.
  selector->Next = {B->UID()};
  App.RevalidateEndUserStates();
  EXPECT_THAT(Selection(*selector), ElementsAre(B->UID()));
  selector->Next = {A->UID()};
  // The expected text is the source expression of the check itself, so renaming a variable in that
  // check makes this expectation fail.
  EXPECT_THAT(lu_test::AssertionReport([&] { App.RevalidateEndUserStates(); }),
              HasSubstr("PreviousOutput == selector->Output().EndUserState"));
}

// The options decide which selected attribute stands in for the selector. With A and B selected,
// boResolveSwitchAttributes gives A and boResolveSwitchControlsByLastSelected gives B. With
// nothing selected both give the empty attribute, unless boDoNotResolveInTempAttributes is added,
// which leaves the selector itself.
TEST_F(SelectorSelection, ResolutionTakesTheFirstOrTheLastSelectedByOption) {
  TControlSelector* selector = AddSelector("Selector", Settings({A, B, C}));
  struct {
    const char* Name;
    std::vector<TUID> Selection;
    TBaseOptions Options;
    std::string Resolved;
  } const rows[] = {
      {"no option: the selector", {A->UID(), B->UID()}, 0, "Selector"},
      {"switch attributes: the first", {A->UID(), B->UID()}, boResolveSwitchAttributes, "A"},
      {"last selected: the last", {A->UID(), B->UID()}, boResolveSwitchControlsByLastSelected, "B"},
      {"last selected of none: the NULL attribute", {}, boResolveSwitchControlsByLastSelected,
       "<empty>"},
      {"last selected of none, temporaries kept: the selector", {},
       boResolveSwitchControlsByLastSelected | boDoNotResolveInTempAttributes, "Selector"},
      {"switch attributes of none: the NULL attribute", {}, boResolveSwitchAttributes,
       "<empty>"},
      {"switch attributes of none, temporaries kept: the selector", {},
       boResolveSwitchAttributes | boDoNotResolveInTempAttributes, "Selector"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    selector->SetSelectedAttributes(row.Selection);
    EXPECT_EQ(NameOf(selector->ResolveForTable(row.Options, nullptr)), row.Resolved);
  }
  // The last row left the selection empty, so it is filled again before matching.
  selector->SetSelectedAttributes({A->UID(), B->UID()});
  // C is not selected and still matches itself, because it is in the selector's own table. F
  // belongs to Other and gives null under both options.
  EXPECT_EQ(selector->MatchItemInTable(C, boResolveSwitchAttributes), C);
  EXPECT_EQ(selector->MatchItemInTable(F, boResolveSwitchAttributes), nullptr);
  EXPECT_EQ(selector->MatchItemInTable(F, boResolveSwitchControlsByLastSelected), nullptr);
  EXPECT_EQ(selector->MatchItemInTable(C, 0), C);
}

TEST_F(SelectorSelection, TheSelectorAnswersWithTheValuesOfItsCurrentAttribute) {
  TControlSelector* selector = AddSelector("Selector", Settings({A, B}));
  // One selector goes from B to A, so the second pass also shows that its answers follow a change
  // of selection and are not kept from the first.
  for (TTableItem* current : {B, A}) {
    SCOPED_TRACE(current->Name());
    selector->SetSelectedAttributes({current->UID()});
    // The attribute is read directly below, beside the selector, so it is initialised here by
    // itself.
    current->EnsureInitialized();
    EXPECT_EQ(selector->GetCurrentAttribute(), current);
    EXPECT_EQ(selector->UniqueValueCount(), current->UniqueValueCount());
    EXPECT_EQ(selector->UniqueValueOfDataRecords(), current->UniqueValueOfDataRecords());
    EXPECT_EQ(selector->ValueToString(0, StandardFormatSettings), current->ValueToString(0, StandardFormatSettings));
    EXPECT_EQ(selector->ValueIndexOfRecord(2), current->ValueIndexOfRecord(2));
    EXPECT_EQ(selector->DataType(), current->DataType());
  }
}

// ---- What may be selected ----

TEST_F(SelectorSelection, SelectableAttributesIncludeThoseOfListedSelectorsAndCyclesEnd) {
  TControlSelector* plain = AddSelector("Plain", Settings({A}));
  TControlSelector* inner = AddSelector("Inner", Settings({C}));
  TControlSelector* outer = AddSelector("Outer", Settings({inner}));
  TControlSelector* first = AddSelector("First", {});
  TControlSelector* second = AddSelector("Second", Settings({first}));
  // Closes the circle between First and Second, which could not be done while First was being
  // made.
  first->FAvailableAttributes = Settings({second});
  TControlSelector* users = AddSelector("Users", {});
  // This selector lists nothing itself. The flag alone opens it to the attributes of its table, so
  // B is selectable and F, from Other, is not.
  users->FAddUserAttributes = true;
  // Selectability reaches through listed selectors: Outer lists just Inner, Inner lists C, so C is
  // selectable in Outer. First and Second list nothing but each other, so asking either for A must
  // end with false.
  struct {
    const char* Name;
    TControlSelector* Selector;
    TUID Asked;
    bool Selectable;
  } const rows[] = {
      {"the empty UID", plain, TUID(), false},
      {"a listed attribute", plain, A->UID(), true},
      {"an attribute not listed", plain, B->UID(), false},
      {"an attribute of another table", plain, F->UID(), false},
      {"an attribute listed by a listed selector", outer, C->UID(), true},
      {"two selectors listing each other", first, A->UID(), false},
      {"the other of the two", second, A->UID(), false},
      {"any attribute of the table with user attributes", users, B->UID(), true},
      {"another table's attribute with user attributes", users, F->UID(), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(row.Selector->IsAttributeSelectable(row.Asked), row.Selectable);
  }
  // The same question put as a reference text instead of a UID must get the same answer.
  EXPECT_TRUE(plain->IsValueSelectable(Marked(*A), NoDependencyTracking));
  EXPECT_FALSE(plain->IsValueSelectable(Marked(*B), NoDependencyTracking));
}

TEST_F(SelectorSelection, SelectedAttributesMapIntoTheTableOfTheAskingItem) {
  TControlSelector* selector = AddSelector("Selector", Settings({G, A}));
  // G lives on the global table and A on T. The selection keeps both, but an asking item is given
  // just those of its own table: the selector on T gets A, G gets itself, and F on Other gets an
  // empty list.
  selector->SetSelectedAttributes({G->UID(), A->UID()});
  EXPECT_EQ(Selection(*selector), (std::vector<TUID>{G->UID(), A->UID()}));
  EXPECT_EQ(selector->GetSelectedAttributeUIDsFor(*selector), (std::vector<TUID>{A->UID()}));
  EXPECT_EQ(selector->GetSelectedAttributeUIDsFor(*G), (std::vector<TUID>{G->UID()}));
  EXPECT_EQ(selector->GetSelectedAttributeUIDsFor(*F), (std::vector<TUID>{}));
  // The value texts are not narrowed to a table: both attributes appear, in the order of
  // selection.
  EXPECT_THAT(selector->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
              ElementsAre(Marked(*G), Marked(*A)));
}

// ---- Texts of the selection ----

TEST_F(SelectorSelection, DisplayTextsAreTranslatedCaptionsAndLabelsAreNot) {
  App.GetTableItemLocale(NoDependencyTracking)->setEndUserState("nl", R"({"Alpha": "Alfa", "B": "Bee"})");
  // A has a caption, B falls back to its name, and C comes from the second list with a caption
  // that has no translation. The display texts are therefore "Alfa", "Bee" and the unchanged
  // "Gamma".
  TControlSelector* selector = AddSelector("Selector", Settings({A, B}, {"Alpha"}), Settings({C}, {"Gamma"}));
  selector->SetSelectedAttributes({A->UID(), B->UID(), C->UID()});
  EXPECT_THAT(selector->GetSelectedValueDisplayTexts(NoDependencyTracking), ElementsAre("Alfa", "Bee", "Gamma"));
  EXPECT_THAT(selector->GetSelectedLabels(), ElementsAre("Alpha", "B", "Gamma"));
}

// The sender's texts are translated, the receiver's captions and names are not; of several entries
// that match, the last one is taken.
TEST_F(SelectorSelection, LinkedSelectorsMatchByTextAndTheLastMatchWins) {
  App.GetTableItemLocale(NoDependencyTracking)->setEndUserState("nl", R"({"Alpha": "Alfa"})");
  TControlSelector* sender = AddSelector("Sender", Settings({A, C}, {"Alpha"}));
  // The captions tell the two languages apart. Were "Alpha" sent untranslated, it would match A
  // here; as "Alfa" it matches the other two.
  TControlSelector* receiver = AddSelector("Receiver", Settings({A, B, C}, {"Alpha", "Alfa", "Alfa"}));
  TControlSelector* byName = AddSelector("ByName", Settings({B, C}));
  // The first link has a new UID that belongs to no selector. Propagation must pass over it and
  // still reach the two links behind it, which are found by UID since their names are empty.
  sender->FLinkedFilters = {{TUID::CreateUnique(), "gone"}, {receiver->UID(), ""}, {byName->UID(), ""}};
  sender->SetSelectedAttributes({A->UID(), C->UID()});
  sender->PropagateToLinkedFilters();
  // "Alfa" matches B and C by caption, C last; "C" matches no caption of the receiver.
  EXPECT_EQ(Selection(*receiver), (std::vector<TUID>{C->UID()}));
  // "C" matches C's display name; "Alfa" nothing.
  EXPECT_EQ(Selection(*byName), (std::vector<TUID>{C->UID()}));
}

// ---- The viewer's value ----

TEST_F(SelectorSelection, TheViewersValueIsAListOfUIDs) {
  TControlSelector* plain = AddSelector("Plain", Settings({A, B, C}));
  TControlSelector* duplicable = AddSelector("Duplicable", Settings({A, B, C}));
  // The level with the duplicable flag on the active dashboard is what sets this selector apart
  // from the plain one; their offers are equal.
  AddView(ActiveDashboard(), {duplicable}, {"Attribute"}, {true});
  const auto list = [](const std::vector<TUID>& uids) {
    std::string text = "[";
    // Once the text is longer than the opening bracket an entry is already there, so a comma goes
    // first. No UIDs give "[]", two give ["u1","u2"].
    for (const TUID& uid : uids) text += (text.size() > 1 ? ",\"" : "\"") + uid.ToString() + "\"";
    return text + "]";
  };
  const TUID root = TUID::TreeRootId();
  // A root UID at the head of the list counts just for a duplicable selector: there it is taken
  // off and C remains. For the plain one the whole list comes to nothing, and if an empty
  // selection is not allowed, the first offer, A, is selected instead.
  struct {
    const char* Name;
    TControlSelector* Selector;
    bool AllowEmpty;
    std::string Value;
    std::vector<TUID> Selected;
  } const rows[] = {
      {"one attribute", plain, true, list({B->UID()}), {B->UID()}},
      {"two attributes", plain, true, list({C->UID(), A->UID()}), {C->UID(), A->UID()}},
      {"the empty value", plain, true, "", {}},
      {"an attribute not offered, dropped", plain, true, list({F->UID()}), {}},
      {"the root first, not duplicable", plain, true, list({root, C->UID()}), {}},
      {"the root first, not duplicable, no empty selection", plain, false, list({root, C->UID()}), {A->UID()}},
      {"the root first, duplicable", duplicable, true, list({root, C->UID()}), {C->UID()}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    row.Selector->FAllowEmptySelection = row.AllowEmpty;
    // Drops the output computed under the previous row's flag, so the new value of
    // FAllowEmptySelection takes effect.
    row.Selector->DeInitialize("test");
    // Empties the log, so the check below sees just the messages of this row. Dropping an
    // attribute that is not offered must not log anything.
    TakeCollectedLogMessages();
    row.Selector->SetFilterValue(row.Value);
    EXPECT_EQ(Selection(*row.Selector), row.Selected);
    EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  }
  // Sets a known selection, so that the loop can show a refused value leaves it as it was.
  plain->SetFilterValue(list({B->UID()}));
  // Three ways to be wrong: text that is no JSON, a list whose entry is no UID, and JSON that is
  // an object instead of a list.
  for (const std::string bad : {"not json", R"(["12x"])", R"({"a": 1})"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(plain->SetFilterValue(bad), std::exception);
    EXPECT_EQ(Selection(*plain), (std::vector<TUID>{B->UID()}));
  }
}

TEST_F(SelectorSelection, DesignerTextsThatNameNoOwnAttributeAreRefusedOrIgnored) {
  TControlSelector* selector = AddSelector("Selector", Settings({A, B}));
  selector->SetSelectedValues({Marked(*B)}, StandardFormatSettings);
  ASSERT_EQ(Selection(*selector), (std::vector<TUID>{B->UID()}));
  // Clears the log before the call and returns what the call itself logged.
  const auto logged = [&](const std::vector<std::string>& texts) {
    TakeCollectedLogMessages();
    selector->SetSelectedValues(texts, StandardFormatSettings);
    return TakeCollectedLogMessages();
  };
  // A text that cannot be read is logged and skipped, while the rest of the list still counts: one
  // message, and A is selected.
  EXPECT_THAT(logged({"no such thing", Marked(*A)}),
              ElementsAre(HasSubstr("Error: Failed to set selector control to attribute, 'no such thing' is an invalid "
                                    "UID Selector.")));
  EXPECT_EQ(Selection(*selector), (std::vector<TUID>{A->UID()}));
  EXPECT_THAT(logged({Marked(*F), Marked(*B)}),
              ElementsAre(HasSubstr("Error: Failed to set selector control to attribute, '" + Marked(*F) +
                                    "' is in the wrong table Selector.")));
  EXPECT_EQ(Selection(*selector), (std::vector<TUID>{B->UID()}));
  try {
    // A well-formed reference to an unknown UID throws instead of being logged. A stands before it
    // in the list, yet B stays selected, so nothing is stored until the whole list has been read.
    selector->SetSelectedValues({Marked(*A), MakeReferenceText(TUID::CreateUnique(), "", 'A')}, StandardFormatSettings);
    ADD_FAILURE() << "a UID of no attribute is refused";
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), HasSubstr("Object is nullptr"));
  }
  EXPECT_EQ(Selection(*selector), (std::vector<TUID>{B->UID()}));
}

// ---- Duplicable places of the dashboard ----

TEST_F(SelectorSelection, ADashboardDuplicatesBySelectorLevelsAndGridAxes) {
  TControlSelector* selector = AddSelector("Selector", Settings({A, B}));
  selector->SetSelectedAttributes({A->UID()});
  EXPECT_FALSE(IsDuplicableOnDashboard(selector, {}, NoDependencyTracking)) << "no dashboard";
  // Each row builds a dashboard and says whether the selector may be duplicated there. An empty
  // caption takes over that of the level above: under a duplicable "Attr" level the selector
  // counts as duplicable without a flag of its own, while the caption "Other" breaks that link.
  struct {
    const char* Name;
    std::function<void(TDashboard&)> Build;
    bool Duplicable;
  } const rows[] = {
      {"an empty dashboard", [](TDashboard&) {}, false},
      {"a duplicable level", [&](TDashboard& d) { AddView(d, {C, selector}, {"Case", "Attr"}, {false, true}); }, true},
      {"a level without the flag", [&](TDashboard& d) { AddView(d, {C, selector}, {"Case", "Attr"}, {false, false}); },
       false},
      {"a level under the inherited caption of a duplicable level",
       [&](TDashboard& d) { AddView(d, {C, selector}, {"Attr", ""}, {true, false}); }, true},
      {"a level of another caption", [&](TDashboard& d) { AddView(d, {C, selector}, {"Attr", "Other"}, {true, false}); },
       false},
      {"a bar chart's X axis",
       [&](TDashboard& d) {
         auto chart = std::make_unique<TDashboardItemNativeChart>(&d, "Bars", dtCenterPane, T->UID());
         chart->Settings.ChartSettings().XAxisAttribute = {selector->UID(), selector->Name()};
         d.AddDashboardItem(std::move(chart), TUID::TreeRootId());
       },
       true},
      {"a grid history chart's rows",
       [&](TDashboard& d) {
         auto chart = std::make_unique<TDashboardItemNativeChart>(&d, "History", dtCenterPane, T->UID());
         // Replaces the chart's settings object, so the row attribute has to be set after this
         // line or it would be lost with the old object.
         chart->Settings.SetChartSettings(lu::owning_ptr<TNativeChartSettingsBase>(new THistoryChartSettings()));
         chart->Settings.ChartSettings().RowAttribute = {selector->UID(), selector->Name()};
         d.AddDashboardItem(std::move(chart), TUID::TreeRootId());
       },
       true},
      {"a history chart's X axis",
       [&](TDashboard& d) {
         auto chart = std::make_unique<TDashboardItemNativeChart>(&d, "History", dtCenterPane, T->UID());
         chart->Settings.SetChartSettings(lu::owning_ptr<TNativeChartSettingsBase>(new THistoryChartSettings()));
         // The same selector in the same kind of chart, but on the X axis instead of the rows,
         // which does not make it duplicable.
         chart->Settings.ChartSettings().XAxisAttribute = {selector->UID(), selector->Name()};
         d.AddDashboardItem(std::move(chart), TUID::TreeRootId());
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // A new dashboard for each row keeps the items of earlier rows out of the result.
    TDashboard dashboard(&App);
    row.Build(dashboard);
    EXPECT_EQ(IsDuplicableOnDashboard(selector, dashboard.GetItemEntries(true), NoDependencyTracking), row.Duplicable);
  }
}

TEST_F(SelectorSelection, ADashboardUsesTheSelectorWhenAViewLevelDividesByIt) {
  TControlSelector* selector = AddSelector("Selector", Settings({A, B}));
  // Offers the same attributes as the first selector, so the last row shows that the level must
  // divide by this very selector, not by one like it.
  TControlSelector* other = AddSelector("Other", Settings({A, B}));
  // A view whose levels divide by the items as the designer chose them.
  const auto addView = [&](TDashboard& d, const std::vector<const TTableItem*>& levels) {
    TView& view = AddView(d, levels, std::vector<std::string>(levels.size()), std::vector<bool>(levels.size()));
    for (size_t i = 0; i < levels.size(); ++i) {
      TViewLevel* level = view.GetLevel(static_cast<int32_t>(i));
      // Copies the attribute to the designer's field before clearing the internal one; the other
      // way round there would be nothing left to copy. The selector can then be found through
      // GUIAttribute alone.
      level->GUIAttribute = level->InternalAttribute;
      level->InternalAttribute = {};
    }
  };
  struct {
    const char* Name;
    std::function<void(TDashboard&)> Build;
    bool Used;
  } const rows[] = {
      {"an empty dashboard", [](TDashboard&) {}, false},
      {"a level of the one view",
       [&](TDashboard& d) {
         addView(d, {C, selector});
       },
       true},
      {"a level of the second view",
       [&](TDashboard& d) {
         addView(d, {C});
         // The selector is in the second view only, so a search that stopped after the first would
         // miss it.
         addView(d, {selector});
       },
       true},
      {"levels of other items only",
       [&](TDashboard& d) {
         addView(d, {C, other, A});
       },
       false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TDashboard dashboard(&App);
    row.Build(dashboard);
    EXPECT_EQ(selector->IsUsedOnDashboard(dashboard.GetItemEntries()), row.Used);
  }
}

// ---- The viewer's description ----

TEST_F(SelectorSelection, TheViewerListsTheAvailableEntriesAndAtMostTenRows) {
  std::vector<const TTableItem*> many;
  for (int32_t i = 0; i < 12; ++i) many.push_back(Plain(T, "M" + std::to_string(i), {"1", "2", "3"}));
  // Three entries give 4 and twelve give 10, which fits one row more than there are entries, with
  // ten as the limit.
  struct {
    const char* Name;
    std::vector<const TTableItem*> Listed;
    int32_t MaxItems;
  } const rows[] = {{"three entries", {A, B, C}, 4}, {"twelve entries", many, 10}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    TControlSelector* selector = AddSelector(std::string("S") + std::to_string(row.MaxItems), Settings(row.Listed));
    const std::string json = selector->WriteJSON(NoDependencyTracking).GetJSON();
    // The comma at the end makes the number match as a whole, so 4 is not found in 40.
    EXPECT_THAT(json, HasSubstr("\"maxitems\":" + std::to_string(row.MaxItems) + ","));
  }
}

TEST_F(SelectorSelection, TheViewersDescription) {
  TControlSelector* selector = AddSelector("Selector", Settings({A, G}, {"Alpha"}), Settings({C}));
  selector->FCustomDots = "More";
  selector->SetSelectedAttributes({G->UID(), A->UID()});
  // An entry of an attribute that went after the output was computed.
  const TUID gone = TUID::CreateUnique();
  // The output is computed by this call, after the selection was set, and then changed in place.
  // The entry with true is written although its attribute is gone; the one for B with false is
  // left out of the JSON.
  selector->TypedInitializedOutput()->AvailableValues.Available.push_back({{gone, ""}, "", true});
  selector->TypedInitializedOutput()->AvailableValues.Available.push_back({{B->UID(), ""}, "", false});
  const std::string json = selector->WriteJSON(NoDependencyTracking).GetJSON();
  // The opening of a translatable text in the JSON, left unclosed so that each expectation adds
  // its own key and the closing brace.
  const std::string string = R"({"$type":"ApplicationString","key":)";
  EXPECT_THAT(json, HasSubstr(R"("type":"switch","maxitems":4,"showdots":true,"allowemptyselection":true,)"
                              R"("customdots":)" +
                              string + R"("More"},"duplicable":false,)"));
  // The missing attribute is written as "<unknown>" and its UID still appears in the ids below, so
  // values and ids keep matching by position.
  EXPECT_THAT(json, HasSubstr(R"("values":[)" + string + R"("Alpha"},)" + string + R"("G"},"<unknown>"],)"));
  EXPECT_THAT(json, HasSubstr(R"("ids":[")" + A->UID().ToString() + R"(",")" + G->UID().ToString() + R"(",")" +
                              gone.ToString() + R"("],)"));
  // G was selected first but is on the global table, so just A, from the selector's own table, is
  // written as selected.
  EXPECT_THAT(json, HasSubstr(R"("selected":[")" + A->UID().ToString() + R"("],)"));
  EXPECT_THAT(json, HasSubstr(R"("morevalues":[{"nodeid":")" + C->UID().ToString() + R"(","itemid":")" +
                              C->UID().ToString() + R"(","parentid":-1,"name":)" + string +
                              R"("C"},"type":"userattr","values":[)"));
  // A node for an attribute that no longer exists becomes an empty object, even though the entry
  // has a caption.
  EXPECT_EQ(selector->MoreValueNodeJSON({{gone, ""}, "Gone", true}).GetJSON(), "{}");
}

}  // namespace
}  // namespace DudizezAzevoz
