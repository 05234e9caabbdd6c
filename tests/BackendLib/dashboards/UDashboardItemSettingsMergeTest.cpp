/*
 * Runs the three-way merge of dashboard item settings, the removal of render objects, the table
 * lookup of a settings object and the collection of active filters, and compares the outcome with
 * literal values. A merge works on elements, so settings are built in memory and saved first; the
 * result element is then read both raw and through a load. A filter control is identified by one
 * letter, which becomes its UID and is turned back into text afterwards, so an expectation is a
 * short string. The table tests share the data set and application of their base fixture, and
 * selection filters must be set before the active filters are asked for.
 */
#include "dashboards/UDashboardItemSettingsMerge.h"

#include "application/document/UApplication.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/URenderObjects.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The letter's code is added to 0x200, so 'A' (0x41) gives 0x241. FilterLetters subtracts the same
// 0x200, so the two must change together.
TUID Filter(char letter) { return TUID(0x200u + static_cast<unsigned char>(letter), 9); }

// One side of a merge: one letter per active filter, in list order, and the text of the root
// filter.
struct TVersion {
  std::string filters;
  std::string rootFilter;
};

// The filters are saved in the order of the letters, so "CBA" stores C, B, A; this is how a row
// expresses a reorder.
TBXMLNodePtr Element(const TVersion& version) {
  TDashboardItemSettings settings;
  for (char letter : version.filters) settings.ActiveFiltersList.push_back({Filter(letter), std::string(1, letter)});
  settings.RootFilter.SetText(version.rootFilter);
  const TBXMLNodePtr node = NewBXMLDocument()->DocumentElementByName("Settings");
  settings.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  return node;
}

// The merged list's letters; items marked deleted are left out, as before loading.
std::string FilterLetters(const TBXMLNodePtr& result) {
  std::string letters;
  const TBXMLNodePtr list = result->FindChild("ActiveFiltersList");
  // A result without the list reads as no filters, and the comparison with the expected letters
  // then reports it.
  if (!list) return letters;
  for (const TBXMLNodePtr& item : list->FChildNodes) {
    if (item->FType == lutDeleted) continue;
    const TBXMLNodePtr uid = item->FindChild("UID");
    // The reverse of Filter: 0x243 minus 0x200 is 0x43, 'C'. An entry without a UID becomes '_',
    // which no expected string contains, so it shows as a mismatch.
    letters += uid ? static_cast<char>(TUID::FromString(uid->FValue).p1 - 0x200u) : '_';
  }
  return letters;
}

TEST(DashboardItemSettingsMerge, TheActiveFiltersMergeAsASet) {
  // Conflicts draw identifiers.
  SetUUIDSeed(FixedUUIDSeed());
  // In "one removes" mine drops B and leaves the root filter at x, theirs keeps AB and sets y: the
  // merge takes A and y without conflict. In the last row both change the single root filter, to y
  // and z; the result holds mine, y, and a conflict is recorded.
  const struct {
    const char* name;
    TVersion base, mine, thrs;
    const char* filters;  // the merged list's members, in UID order
    const char* rootFilter;
    bool conflict;
  } rows[] = {
      {"both reorder", {"ABC", "x"}, {"CBA", "x"}, {"BCA", "x"}, "ABC", "x", false},
      {"one adds, one reorders", {"AB", "x"}, {"BA", "x"}, {"ABC", "x"}, "ABC", "x", false},
      {"one removes", {"AB", "x"}, {"A", "x"}, {"AB", "y"}, "A", "y", false},
      {"both change the root filter", {"A", "x"}, {"A", "y"}, {"A", "z"}, "A", "y", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Nodes gets the addresses of both objects, so they are declared ahead of it and outlive it.
    const TLoadSave load = lu_test::CurrentLoadSave(lseLoadXML);
    const TLoadSave save = lu_test::CurrentLoadSave(lseSaveXML);
    const TBXMLNodePtr result = NewBXMLDocument()->DocumentElementByName("Settings");
    Nodes nodes(cpMerge, &load, &save, Element(row.base), Element(row.mine), Element(row.thrs), result);
    TApplicationMergeConflict root;
    ThreewayMergeDashboardItemSettings(nodes, root, {});
    std::string letters = FilterLetters(result);
    // The order that the merge leaves is not part of the expectation. Filter grows with the
    // letter, so sorted letters are in UID order too.
    std::sort(letters.begin(), letters.end());
    EXPECT_EQ(letters, row.filters);
    // The root filter is read back through a load, so the result must also be loadable as
    // settings.
    TDashboardItemSettings merged;
    merged.tofromXML(load, result);
    EXPECT_EQ(merged.RootFilter.Text(), row.rootFilter);
    EXPECT_EQ(!root.ChildConflicts.empty(), row.conflict);
  }
}

class RenderObjects : public lu_test::TableSetFixture {};

// The colour item carries another TempAttributeFor value, which shows that the removal goes by
// taRenderObject and not by the member being set. The second table holds two render objects side
// by side, so a loop that skips the entry after an erased one would leave Render3 behind.
TEST_F(RenderObjects, OnlyRenderObjectsLeaveTheirTables) {
  TTable* first = AddTestTable("First", TUID(0x300, 1));
  TTable* second = AddTestTable("Second", TUID(0x300, 2));
  TTableItem* keep = AddItem(first, "Plain", TUID(0x301, 1));
  TTableItem* colour = AddItem(first, "Colour", TUID(0x301, 2));
  colour->TempAttributeFor = taColorFilter;
  AddItem(first, "Render1", TUID(0x301, 3))->TempAttributeFor = taRenderObject;
  AddItem(second, "Render2", TUID(0x301, 4))->TempAttributeFor = taRenderObject;
  AddItem(second, "Render3", TUID(0x301, 5))->TempAttributeFor = taRenderObject;
  RemoveAllRenderObjects(DataSet);
  // Pointers are compared, so the kept items must be the same objects in their old order.
  EXPECT_EQ(first->GetAttributes(), (std::vector<TTableItem*>{keep, colour}));
  EXPECT_TRUE(second->GetAttributes().empty());
  // Nothing left to remove changes nothing.
  RemoveAllRenderObjects(DataSet);
  EXPECT_EQ(first->GetAttributes(), (std::vector<TTableItem*>{keep, colour}));
}

class SettingsTable : public lu_test::TableSetFixture {};

TEST_F(SettingsTable, AnEmptyOrUnknownTableIsTheGlobalOne) {
  TTable* sales = AddTestTable("Sales", TUID(0x310, 1));
  TDashboardItemSettings settings;
  TTable* global = settings.GetTable(DataSet);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global, DataSet.GetGlobalTable());
  // Without this check, the fallback expectation at the end would also hold if Sales were the
  // global table itself.
  EXPECT_NE(global, sales);
  // The name is empty, so the UID alone must find the table.
  settings.TableName = {TUID(0x310, 1), ""};
  EXPECT_EQ(settings.GetTable(DataSet), sales);
  // No table has this UID, and the lookup answers with the global table rather than null.
  settings.TableName = {TUID(0x310, 7), "Gone"};
  EXPECT_EQ(settings.GetTable(DataSet), global);
}

// A control on an attribute, of a user-filter kind; its description is all that the search compares.
class TFilterControl : public TTableItemControl {
 public:
  using TTableItemControl::TTableItemControl;
  std::string TypeName() const override { return "LUListBox"; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  int32_t UniqueValueCount() const override { return 0; }
  void OverrideInitialized(int32_t) override {}

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

class ItemFilters : public lu_test::TableSetFixture {
 protected:
  TTable* Sales = nullptr;

  void SetUp() override {
    TableSetFixture::SetUp();
    Sales = AddTestTable("Sales", TUID(0x320, 1));
  }
  // The letter gives the control its UID and name; the attribute decides what it filters. Two
  // controls with different letters can therefore describe the same filter.
  TTableItem* AddControl(char letter, char attribute, TUserFilterType kind) {
    auto control = std::make_unique<TFilterControl>(nullptr);
    control->SetUID(Filter(letter));
    control->SetName(std::string(1, letter));
    control->FAttributeName = {TUID(0x330, static_cast<unsigned char>(attribute)), std::string(1, attribute)};
    control->FUserFilterKind = kind;
    return Sales->AddAttribute(std::move(control), false, false);
  }
  // Replaces the previous selection. The names stay empty, so the controls are found by UID.
  void SetSelectionFilters(const std::string& letters) {
    TEndUserStateFilterList* list = App.GetTableItemSelectionFilters(NoDependencyTracking);
    list->FInput.clear();
    for (char letter : letters) list->FInput.push_back({Filter(letter), ""});
    list->DeInitialize("test");
  }
  std::string Letters(const std::vector<TTableItem*>& items) {
    std::string letters;
    for (const TTableItem* item : items) letters += item->Name();
    return letters;
  }
};

// A selection filter equal to one of the item's own controls acts in its place; one of another
// user-filter kind does not. Names that are no control or nothing are passed over.
TEST_F(ItemFilters, ASelectionFilterEqualToAnActiveOneTakesItsPlace) {
  // A and S share attribute 'r' and S is of the selection kind, so S replaces A. N shares 'y' with
  // B but is of the normal kind, so B and N both stay.
  AddControl('A', 'r', ufNormal);
  AddControl('B', 'y', ufNormal);
  AddControl('U', 'w', ufNormal);
  AddControl('S', 'r', ufSelection);
  AddControl('T', 'z', ufSelection);
  AddControl('N', 'y', ufNormal);
  AddItem(Sales, "P", Filter('P'));
  SetSelectionFilters("STN");
  // Expected letters are in result order, the item's own filters before the selection filters. In
  // the first row A gives way to S, P and M are passed over, and B, U are followed by S, T, N. The
  // second row still drops A but appends no selection filter; in the third A is back.
  const struct {
    const char* name;
    TFilterBySelectionFilters bySelection;
    bool ignoreSelection;
    bool allowUserFilters;
    const char* filters;
  } rows[] = {
      {"filtered by the selection filters", fsfFilteredBySelectionFilters, false, true, "BUSTN"},
      {"not filtered by them, still replaced", fsfNotFilteredBySelectionFilters, false, true, "BU"},
      {"selection filters ignored", fsfFilteredBySelectionFilters, true, true, "BAU"},
      {"user filters listed while none are allowed still count", fsfFilteredBySelectionFilters, false, false,
       "BUSTN"},
  };
  for (const auto& row : rows) {
    TDashboardItemSettings settings;
    settings.ActiveFiltersList = {{Filter('B'), ""}, {Filter('A'), ""}, {Filter('P'), ""}, {Filter('M'), "Missing"}};
    // B is listed here as well as among the active filters, and the expected strings hold it once.
    settings.UserFiltersList = {{Filter('U'), ""}, {Filter('B'), ""}};
    settings.AllowUserFilters = row.allowUserFilters;
    EXPECT_EQ(Letters(settings.GetActiveFilters(App, App, row.bySelection, row.ignoreSelection, NoDependencyTracking)),
              row.filters)
        << row.name;
  }
}

// A selection filter that the item lists too counts once, among the selection filters.
TEST_F(ItemFilters, ASelectionFilterListedByTheItemCountsOnceAsASelectionFilter) {
  AddControl('S', 'r', ufSelection);
  AddControl('B', 'y', ufNormal);
  SetSelectionFilters("BS");
  TDashboardItemSettings settings;
  settings.ActiveFiltersList = {{Filter('S'), ""}};
  // The order B, S is that of the selection list. Had S stayed among the item's own filters, it
  // would come first. With the selection ignored, S counts through the item's list alone.
  EXPECT_EQ(Letters(settings.GetActiveFilters(App, App, fsfFilteredBySelectionFilters, false, NoDependencyTracking)), "BS");
  EXPECT_EQ(Letters(settings.GetActiveFilters(App, App, fsfFilteredBySelectionFilters, true, NoDependencyTracking)), "S");
}

TEST(DashboardItemContextOfAnItem, TakesTheFiltersOfTheItemsSettings) {
  DudizezAzevoz::SetUUIDSeed(DudizezAzevoz::FixedUUIDSeed());
  TDashboardItemView item(nullptr, "Chart", dtCenterPane);
  TDashboardItemSettings* settings = item.GetSettings();
  ASSERT_NE(settings, nullptr);
  settings->ActiveFiltersList = {{Filter('A'), "A"}};
  settings->UserFiltersList = {{Filter('U'), "U"}};
  const TDashboardItemOrSettings context = TDashboardItemOrSettings::ForItem(&item);
  EXPECT_EQ(context.Item, &item);
  EXPECT_TRUE(context.HasSettings);
  ASSERT_EQ(context.Filters.ActiveFilterList.size(), 1u);
  EXPECT_EQ(context.Filters.ActiveFilterList[0].UID, Filter('A'));
  ASSERT_EQ(context.Filters.UserFiltersList.size(), 1u);
  // The test sets no such value, so "10" comes from a default.
  EXPECT_EQ(context.Filters.NumPeriodPrevious.Text(), "10");

  // A null item gives a context without item and settings instead of failing.
  const TDashboardItemOrSettings none = TDashboardItemOrSettings::ForItem(static_cast<TDashboardItemView*>(nullptr));
  EXPECT_EQ(none.Item, nullptr);
  EXPECT_FALSE(none.HasSettings);
}

}  // namespace
}  // namespace DudizezAzevoz
