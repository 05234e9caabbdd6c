/*
 * Exercises a table's selected and hidden records, and the attributes generated to filter it. The
 * fixture sets up one initialized table of ten records; its helpers select records directly or add
 * expression attributes, and the tests then call the table and the free filter functions and
 * inspect the result. Version counters are compared as differences, so a test checks how often a
 * selection changed as well as what it ends up holding. Filters reach a table through the
 * application's FilterList and the joins given in each table's Uses.
 */
#include "attributes/UAttributeExpression.h"
#include "controls/UTableFilterAttribute.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/tables/TableTesting.h"
#include "tables/UTable.h"
#include "tables/joins/UJoinGraph.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AssertionLine;
using lu_test::TableSetFixture;
using lu_test::tables::TTestControl;
using lu_test::tables::TTestItem;
using lu_test::tables::TTestTable;
namespace uids = lu_test::uids;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::StartsWith;

// Reads every bit through IsSelected and returns the record numbers in ascending order. It does
// not use SelectedCount, so the tests can check content and count against each other.
std::vector<int32_t> Records(const TRecordSelection& selection) {
  std::vector<int32_t> records;
  for (int32_t r = 0; r < selection.Size(); ++r)
    if (selection.IsSelected(r)) records.push_back(r);
  return records;
}

TExpressionString Text(const std::string& text) {
  return TExpressionString(TAttributeExpression::DefaultExpressionSettings(), text);
}

// A control that filters on a chosen attribute.
struct TFilterControl : TTestControl {
  // Not owned. Null stands for a control that filters on no attribute, a case the filtering tests
  // use on purpose.
  TTableItem* Filtered = nullptr;
  using TTestControl::TTestControl;
  TTableItem* FindFilterAttribute() const override { return Filtered; }
};

class TableSelections : public TableSetFixture {
 protected:
  // Plain pointer returned by AddTestTable; the fixture uses it but does not delete it.
  TTestTable* Table = nullptr;

  // The base SetUp has to come first, as the table is added to what it prepares. Initialize then
  // sizes both selections to the ten records; the tests select records right away and rely on
  // that.
  void SetUp() override {
    TableSetFixture::SetUp();
    Table = AddTestTable("T", uids::T1, 10);
    Table->Initialize();
  }
  // Adds to the present selection without clearing it, and writes to the table's field directly,
  // so no control is involved.
  void Select(std::initializer_list<int32_t> records) {
    for (int32_t r : records) Table->FSelectedRecords.Select(r);
  }
  // The closing false asks for a private attribute. The result is null when the text is empty.
  TAttributeExpression* Set(const std::string& text, const TUID& uid, const std::string& name = "LU_FilterAttr") {
    return SetTableAttribute(*Table, name, Text(text), uid, false);
  }
  // Adds an expression the way a user's own attribute would exist: no temporary use is set, so
  // TempAttributeFor stays taNone. Ownership moves to the table, and the cast relies on
  // AddAttribute handing back the item it was given.
  TAttributeExpression* UserExpression(const std::string& name, const std::string& text) {
    auto attribute = std::make_unique<TAttributeExpression>(Table);
    attribute->SetName(name);
    attribute->SetExpression(text);
    return static_cast<TAttributeExpression*>(Table->AddAttribute(std::move(attribute), false, false));
  }
};

TEST(RecordSelection, InvertFlipsEveryBitAndCountsEachFlip) {
  // Has no table and is never sized, so it holds no records for Invert to flip.
  TRecordSelection selection(nullptr, true);
  TTestTable table("T", uids::T1, 5);
  TRecordSelection sized(&table);
  sized.ResetToTable();
  sized.Select(1);
  sized.Select(3);
  const uint64_t before = sized.Version();
  sized.Invert();
  EXPECT_THAT(Records(sized), ElementsAre(0, 2, 4));
  EXPECT_EQ(sized.SelectedCount(), 3);
  // Each of the five records flips once: 1 and 3 are cleared, 0, 2 and 4 are set. The version
  // therefore rises by 5, although the selected count only goes from 2 to 3.
  EXPECT_EQ(sized.Version(), before + 5);
  selection.Invert();
  EXPECT_EQ(selection.SelectedCount(), 0);
  EXPECT_EQ(selection.Version(), 0u);
}

TEST_F(TableSelections, InitializingSizesAndResetsBothSelections) {
  EXPECT_EQ(Table->FSelectedRecords.Size(), 10);
  EXPECT_EQ(Table->FHiddenRecords.Size(), 10);
  Select({1, 2});
  Table->FHiddenRecords.Select(4);
  const uint64_t selected = Table->FSelectedRecords.Version(), hidden = Table->FHiddenRecords.Version();
  // The new record count takes effect in the selections only after the table is de-initialized and
  // initialized again.
  Table->Records = 12;
  Table->DeInitialize(doRefreshData, "test");
  Table->Initialize();
  EXPECT_EQ(Table->FSelectedRecords.Size(), 12);
  EXPECT_EQ(Table->FSelectedRecords.SelectedCount(), 0);
  EXPECT_EQ(Table->FHiddenRecords.SelectedCount(), 0);
  // A reset counts as one change however many records it clears: two were selected and one was
  // hidden, yet both versions rise by 1.
  EXPECT_EQ(Table->FSelectedRecords.Version(), selected + 1);
  EXPECT_EQ(Table->FHiddenRecords.Version(), hidden + 1);
}

// Hiding adds the selected records to the hidden ones; show only adds the complement of the
// selection. Neither mode brings a hidden record back, and both end with an empty selection.
TEST_F(TableSelections, HideAndShowOnlyMoveTheSelectionIntoTheHiddenRecords) {
  struct TCase {
    const char* Name;
    bool Hide;
    std::vector<int32_t> HiddenBefore;
    std::vector<int32_t> HiddenAfter;
  };
  // With 2, 5 and 7 selected, show only hides the other seven. In the last case record 5 is
  // selected but was hidden before, so it stays hidden and eight records are hidden in the end.
  const TCase cases[] = {
      {"hide hides the three", true, {}, {2, 5, 7}},
      {"show only hides the other seven", false, {}, {0, 1, 3, 4, 6, 8, 9}},
      {"a hidden record is hidden once", true, {5, 6}, {2, 5, 6, 7}},
      {"show only keeps what was hidden", false, {5}, {0, 1, 3, 4, 5, 6, 8, 9}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Both selections are emptied for each case, since the previous one leaves its hidden records
    // behind.
    Table->FSelectedRecords.ResetToTable();
    Table->FHiddenRecords.ResetToTable();
    for (int32_t r : c.HiddenBefore) Table->FHiddenRecords.Select(r);
    Select({2, 5, 7});
    // Taken after the setup, because selecting the records of HiddenBefore moves the version too.
    const uint64_t hiddenVersion = Table->FHiddenRecords.Version();
    Table->CopyControlSelections(c.Hide, false);
    EXPECT_THAT(Records(Table->FHiddenRecords), ElementsAreArray(c.HiddenAfter));
    EXPECT_EQ(Table->FHiddenRecords.SelectedCount(), static_cast<int32_t>(c.HiddenAfter.size()));
    // Only newly hidden records count as changes. In the third case 5 is already hidden, so 4 - 2
    // = 2 changes are expected, for records 2 and 7.
    EXPECT_EQ(Table->FHiddenRecords.Version(), hiddenVersion + c.HiddenAfter.size() - c.HiddenBefore.size());
    EXPECT_THAT(Records(Table->FSelectedRecords), IsEmpty());
    EXPECT_EQ(Table->FSelectedRecords.SelectedCount(), 0);
  }
}

// An empty selection is a case of its own: taken literally, show only would hide all ten records.
// Instead both modes leave both versions untouched, and record 3 remains the only hidden one.
TEST_F(TableSelections, NothingSelectedChangesNothing) {
  Table->FHiddenRecords.Select(3);
  for (const bool hide : {true, false}) {
    const uint64_t selected = Table->FSelectedRecords.Version(), hidden = Table->FHiddenRecords.Version();
    Table->CopyControlSelections(hide, false);
    EXPECT_EQ(Table->FSelectedRecords.Version(), selected);
    EXPECT_EQ(Table->FHiddenRecords.Version(), hidden);
    EXPECT_THAT(Records(Table->FHiddenRecords), ElementsAre(3));
  }
}

// The complement of a full selection is empty, so nothing gets hidden. Unlike with an empty
// selection, the call still does its work and clears the selection.
TEST_F(TableSelections, ShowOnlyOfEveryRecordHidesNothingAndClearsTheSelection) {
  for (int32_t r = 0; r < 10; ++r) Table->FSelectedRecords.Select(r);
  Table->CopyControlSelections(false, false);
  EXPECT_EQ(Table->FHiddenRecords.SelectedCount(), 0);
  EXPECT_EQ(Table->FSelectedRecords.SelectedCount(), 0);
}

// Through the controls the application's selection filters are copied; the records are not hidden.
TEST_F(TableSelections, ThroughControlsNoRecordIsHidden) {
  Select({1});
  for (const bool hide : {true, false}) {
    // With false as the second argument, hiding would mark record 1 and show only would mark the
    // other nine. With true the hidden count stays 0 in both modes.
    Table->CopyControlSelections(hide, true);
    EXPECT_EQ(Table->FHiddenRecords.SelectedCount(), 0) << hide;
  }
}

// Follows one UID through its whole life: empty text without an item does nothing, the first text
// creates the attribute, later texts work on that same object, and empty text removes it.
TEST_F(TableSelections, SetTableAttributeCreatesUpdatesAndRemoves) {
  const TUID uid(0x51, 0x52);
  const size_t count = Table->FAttributeArray.size();
  EXPECT_EQ(Set("", uid), nullptr) << "an empty text on a table without it";
  EXPECT_EQ(Table->FAttributeArray.size(), count);

  TAttributeExpression* made = Set("1 = 1", uid);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->UID(), uid);
  EXPECT_EQ(made->Name(), "LU_FilterAttr");
  EXPECT_EQ(made->DisplayName(), "LU_FilterAttr");
  EXPECT_EQ(made->Availability(), aaPrivate);
  EXPECT_EQ(made->TempAttributeFor, taTableFilter);
  EXPECT_EQ(made->Table(), Table);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(uid), made);
  // Initialized here so that the next two calls can show whether they de-initialize the attribute.
  made->EnsureInitialized();
  ASSERT_TRUE(made->Initialized());

  EXPECT_EQ(Set("1 = 1", uid), made);
  EXPECT_TRUE(made->Initialized()) << "the same text does not de-initialize";

  EXPECT_EQ(Set("1 = 2", uid), made);
  EXPECT_FALSE(made->Initialized());
  // The attribute stores its expression in internal form, so the expected text goes through the
  // same conversion before comparing.
  EXPECT_EQ(made->Expression(), FormatForInternal("1 = 2", &DataSet, {Table}, 0, DefaultLoadSave(), nullptr));

  // After this call the data set no longer finds the item, so the pointer in made must not be used
  // any more.
  EXPECT_EQ(Set("", uid), nullptr);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(uid), nullptr);
  EXPECT_EQ(Table->FAttributeArray.size(), count);
}

TEST_F(TableSelections, SetTableAttributeMakesAPublicAttributeWhenAsked) {
  TAttributeExpression* made = SetTableAttribute(*Table, "Flag", Text("true"), TUID(0x61, 0x62), true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Availability(), aaPublic);
}

TEST_F(TableSelections, SetTableAttributeOnAnotherKindOfItemIsABrokenInvariant) {
  const TUID uid(0x71, 0x72);
  // A plain item takes the UID first, so SetTableAttribute finds something under it that is no
  // expression.
  AddItem(Table, "Plain", uid);
  EXPECT_THAT(AssertionLine([&] { Set("true", uid); }),
              HasSubstr("Assertion failed: !result || dynamic_cast<TAttributeExpression*>(result)."));
  // The call is run a second time to read the full report; the first failure left the item in
  // place, so the same assertion is hit again.
  EXPECT_THAT(lu_test::AssertionReport([&] { Set("true", uid); }),
              HasSubstr("his uid already exists, but it is not an expression."));
  EXPECT_EQ(Set("", uid), nullptr) << "an empty text leaves it alone";
  EXPECT_NE(DataSet.GetAttributeByUIDNoCreate(uid), nullptr);
}

// The generated attribute is found by its UID: the user's attribute of the same name keeps its
// expression, its name and its place, whatever kind it is.
TEST_F(TableSelections, TheFilterAttributeNeverTakesOverAUsersAttributeOfItsName) {
  // Created before the filter attribute, so that a lookup by name would find this one first.
  TAttributeExpression* users = UserExpression("LU_FilterAttr", "1 + 1");
  const std::string usersText = users->Expression();
  TAttributeExpression* filter = FilterAttribute(*Table);
  ASSERT_NE(filter, users);
  EXPECT_EQ(filter->UID(), Table->FilterAttributeUID());
  EXPECT_EQ(users->Expression(), usersText);
  EXPECT_EQ(users->Name(), "LU_FilterAttr");
  EXPECT_EQ(users->TempAttributeFor, taNone);
  EXPECT_EQ(FilterAttribute(*Table), filter);

  // Empty text removes the generated attribute by its UID; the user's attribute with the same name
  // has to survive that.
  Set("", Table->FilterAttributeUID());
  EXPECT_EQ(Table->FindAttributeByUID(users->UID(), loSearchCurrentTableOnly), users) << "removal by identity too";
}

TEST_F(TableSelections, TheFilterAttributeBesideAUsersItemOfAnotherKind) {
  AddItem(Table, "LU_FilterAttr");
  TAttributeExpression* filter = FilterAttribute(*Table);
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->UID(), Table->FilterAttributeUID());
}

TEST_F(TableSelections, TheFilterAttributeUIDDependsOnlyOnTheTableUID) {
  // Pins the derived UID to a fixed value, so any change in how it is derived fails here.
  EXPECT_EQ(Table->FilterAttributeUID().ToString(), "06771D73856B52F5784938307050B4BB");
  TApplication other(nullptr);
  other.Opened = true;
  // Same table UID, but another application, name and record count, and one more item below; none
  // of these may alter the result.
  TTable* renamed = other.MultiDataSet().AddTableWithoutNode(std::make_unique<TTestTable>("Renamed", uids::T1, 3), true);
  AddItem(renamed, "Extra");
  EXPECT_EQ(renamed->FilterAttributeUID(), Table->FilterAttributeUID());
  EXPECT_EQ(FilterAttribute(*renamed)->UID(), FilterAttribute(*Table)->UID());
  EXPECT_NE(AddTestTable("U", uids::T2)->FilterAttributeUID(), Table->FilterAttributeUID());
}

TEST_F(TableSelections, AMissingFilterAttributeIsMadeForEveryTable) {
  TTestTable* second = AddTestTable("U", uids::T2);
  // One call for the first table also creates the filter attribute of the second, which is looked
  // up below without a call of its own.
  TAttributeExpression* filter = FilterAttribute(*Table);
  EXPECT_EQ(filter->Name(), "LU_FilterAttr");
  EXPECT_EQ(filter->Availability(), aaPrivate);
  EXPECT_EQ(filter->TempAttributeFor, taTableFilter);
  TTableItem* secondFilter = second->FindAttributeByUID(second->FilterAttributeUID(), loSearchCurrentTableOnly);
  ASSERT_NE(secondFilter, nullptr);
  EXPECT_EQ(secondFilter->Table(), second);
}

TEST_F(TableSelections, TheFilterAttributeNamesEachFilteringControl) {
  auto* control = static_cast<TTestControl*>(
      Table->AddAttribute(std::make_unique<TTestControl>("Region", uids::C), false, false));
  App.FilterList = {uids::C};
  // The reference is marked as an attribute ("B"), and the filter is a boolean.
  const std::string expected =
      "false or not filteredby(\x1B" "B" + control->UID().ToString() + "\x1B" "BRegion)\n";
  // The escape and the B are separate literals because B is a hex digit and would otherwise be
  // read as part of the escape.
  EXPECT_EQ(FilterAttribute(*Table)->Expression(),
            FormatForInternal(expected, &DataSet, {Table}, 0, DefaultLoadSave(), nullptr));
  EXPECT_EQ(FilterAttribute(*Table)->TypedSettings().ExpressionString.Settings(),
            TExpressionStringSettings(eslScalar, ertBoolean, {ssAllRecords, ssScope}, genNoHTML));
}

// Which of the application's filters reach a table: T2 is a join table that uses T1, T3 stands apart.
TEST_F(TableSelections, FilteringControlsAreTheFiltersThatReachTheTable) {
  TTestTable* join = AddTestTable("J", uids::T2);
  join->Uses = {Table};
  TTestTable* apart = AddTestTable("Apart", uids::T3);
  TTableItem* shown = AddItem(Table, "Shown", uids::A);
  // Kind 1 makes a ufFiltered control, any other value a ufNormal one. The table takes ownership,
  // and the returned pointer serves for comparing.
  auto add = [&](TTable* table, const std::string& name, TUID uid, TTableItem* filtered, int32_t kind) {
    auto control = std::make_unique<TFilterControl>(name, uid);
    control->Filtered = filtered;
    control->FUserFilterKind = kind == 1 ? ufFiltered : ufNormal;
    return static_cast<TFilterControl*>(table->AddAttribute(std::move(control), false, false));
  };
  TFilterControl* onShown = add(Table, "OnShown", TUID(0xC1, 1), shown, 0);
  TFilterControl* selection = add(Table, "Selection", TUID(0xC2, 1), shown, 1);
  TFilterControl* onNothing = add(Table, "OnNothing", TUID(0xC3, 1), nullptr, 0);
  TFilterControl* inJoin = add(join, "InJoin", TUID(0xC4, 1), AddItem(join, "JoinOnly"), 0);
  TFilterControl* inApart = add(apart, "InApart", TUID(0xC5, 1), nullptr, 0);
  // The order differs from the order of creation, and the results follow this list. The unknown
  // UID and the plain item A are skipped in every result.
  App.FilterList = {inJoin->UID(), TUID(0xDEAD, 1), onNothing->UID(), selection->UID(),
                    onShown->UID(), inApart->UID(), uids::A};

  // In its own table a plain filter counts through an attribute shown there; from the join table's
  // side, T1's plain filter on an attribute that the join does not carry does not; T1 reaches the
  // join table's filter only by a step back, which filters without the attribute check.
  EXPECT_THAT(GetFilteringControls(*Table), ElementsAre(inJoin, onNothing, selection, onShown));
  // Only OnShown drops out: it is a plain filter on an attribute the join lacks. OnNothing has no
  // attribute to check, and Selection is ufFiltered.
  EXPECT_THAT(GetFilteringControls(*join), ElementsAre(inJoin, onNothing, selection));
  EXPECT_THAT(GetFilteringControls(*apart), ElementsAre(inApart));
}

TEST_F(TableSelections, JoinGraphDistances) {
  TTestTable* join = AddTestTable("J", uids::T2);
  join->Uses = {Table};
  TTestTable* apart = AddTestTable("Apart", uids::T3);
  const TJoinGraph graph(DataSet);
  EXPECT_EQ(graph.ShortestPathCost(Table, Table), 0);
  // A step from a table to one it uses costs 1, and the step back costs 1000. Without a connection
  // the cost is -1 and the path has no steps, yet TablesOnPath still returns the starting table.
  EXPECT_EQ(graph.ShortestPathCost(join, Table), 1);
  EXPECT_THAT(graph.TablesOnPath(join, Table), ElementsAre(join, Table));
  EXPECT_EQ(graph.ShortestPathCost(Table, join), 1000);
  EXPECT_EQ(graph.ShortestPathCost(Table, apart), -1);
  EXPECT_THAT(graph.ShortestPath(Table, apart).Steps, IsEmpty());
  EXPECT_THAT(graph.TablesOnPath(Table, apart), ElementsAre(Table));
  join->FDispreferForPropagation = true;
  // A new graph is built after the flag is set; the same step from the join now costs 1000000
  // instead of 1.
  EXPECT_EQ(TJoinGraph(DataSet).ShortestPathCost(join, Table), 1000000);
}

TEST_F(TableSelections, TheRootFilterIsSharedThroughTheCacheableTemporaryItems) {
  TAttributeExpression* root = AddViewFilterExpression(*Table, Text("1 = 1"));
  ASSERT_NE(root, nullptr);
  EXPECT_THAT(root->Name(), StartsWith("View_Filter_Expression_"));
  EXPECT_EQ(root->DisplayName(), "Root filter");
  EXPECT_EQ(root->TempAttributeFor, taViewRootFilter);
  EXPECT_EQ(root->Availability(), aaPrivate);
  EXPECT_NE(root->UID(), TUID::TempId());
  EXPECT_EQ(root->Table(), Table);
  const size_t count = Table->FAttributeArray.size();
  EXPECT_EQ(AddViewFilterExpression(*Table, Text("1 = 1")), root);
  EXPECT_EQ(Table->FAttributeArray.size(), count);
  // The second request with equal text counts as a use, which enters the item in the expiry list
  // with a count of 0.
  EXPECT_EQ(Table->FTemporaryItemExpiry.at(root->UID()), 0u);
  EXPECT_NE(AddViewFilterExpression(*Table, Text("1 = 2")), root);
}

TEST_F(TableSelections, ViewerAttributeMapListsTheUsableViewerAttributes) {
  TTableItem* a = AddItem(Table, "A", uids::A);
  TTableItem* b = AddItem(Table, "B", uids::B);
  AddItem(Table, "C", uids::C);
  b->FAvailability = aaHidden;
  // B is hidden and the last UID belongs to no item, so of the three entries only A reaches the
  // map.
  Table->FViewerAttributesList = {{uids::B, "B"}, {uids::A, "A"}, {TUID(0xEE, 1), "Gone"}};
  const auto map = Table->ViewerAttributeMap(0);
  ASSERT_EQ(map.size(), 1u);
  EXPECT_EQ(map.at(uids::A), std::make_pair(a, a));
}

}  // namespace
