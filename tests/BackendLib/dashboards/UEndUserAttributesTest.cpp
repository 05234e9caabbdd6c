/*
 * Checks which attributes an end user may filter on, how they are marked as free, used or shown,
 * how they are grouped, and how the resulting tree is written as JSON. One fixture builds joined
 * tables, enters their attributes in the data set's UID cache and makes its own board the active
 * dashboard. The tests then put items or controls on that board and call the functions directly.
 * Offered attributes come back as UIDs and are turned into sorted names before they are compared.
 * States, and the JSON that contains them, depend on the active dashboard, so the tests clear it
 * to reach the error.
 */
#include "dashboards/UEndUserAttributes.h"

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ScratchCore.h"
#include "fixtures/data/JoinTesting.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/UTable.h"
#include "tables/joins/UJoinGraph.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using Names = std::vector<std::string>;

// Stands for a filter control on an attribute without bringing values of its own: the value count
// and every value index are 0, and initializing it computes nothing but default display settings.
struct TUserControl : TTableItemControl {
  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }
  std::string TypeName() const override { return "UserControl"; }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// Cases (Color, Amount) and Events (Activity, Resource, Empty without values). "Joined" joins both and
// shows Activity, "Joined2" joins both and shows Resource; Lonely is joined to nothing.
// Seeded first: the dashboard draws UIDs when it is constructed. Searching translates names through the
// core.
class EndUserAttributes : protected lu_test::SeededUIDs,
                          protected lu_test::ScratchCoreBase,
                          public lu_test::JoinFixture {
 protected:
  // Base classes are constructed in the order they are listed, so the scratch core already exists
  // when its pointer is passed to JoinFixture here.
  EndUserAttributes() : JoinFixture(ScratchCore.get()) {}

  TAttributePlain* Resource = nullptr;
  TAttributePlain* Empty = nullptr;
  TAttributePlain* Remote = nullptr;
  TTableJoin* Join2 = nullptr;
  TTable* Lonely = nullptr;
  TDashboard Board{&App};

  void SetUp() override {
    JoinFixture::SetUp();
    Resource = lu_test::AddPlainAttribute(Events, "Resource", adtString, {"r", "r", "s", "s", "t"});
    // Five empty strings count as no values at all, which is why this attribute is offered only
    // with EndUserAttributesWithoutValues.
    Empty = lu_test::AddPlainAttribute(Events, "Empty", adtString, {"", "", "", "", ""});
    // A second join between the same two tables gives Events two equally cheap ways in, so the
    // order of the dashboard items can decide which attribute is offered.
    Join2 = AddJoin("Joined2", TUID(0x61, 7), Cases->UID(), Events->UID());
    Lonely = AddTestTable("Lonely", TUID(0x40, 4), 2);
    Remote = lu_test::AddPlainAttribute(Lonely, "Remote", adtString, {"x", "y"});
    // Display names are set equal to the names, so a search on the display name and the expected
    // names use the same words. Without the entry in the viewer list of its table, an attribute
    // would not count as shown there.
    for (TTableItem* item : std::vector<TTableItem*>{Color, Amount, Activity, Resource, Empty, Remote}) {
      item->SetDisplayName(item->Name());
      DataSet.AddToAttributeUIDCache(item);
      item->EnsureInitialized();
      item->Table()->FViewerAttributesList.emplace_back(item->UID(), item->Name());
    }
    DataSet.AddToAttributeUIDCache(AddJoinItem(*Join, *Activity, lu_test::PathEvents));
    DataSet.AddToAttributeUIDCache(AddJoinItem(*Join2, *Resource, lu_test::PathEvents));
    App.NavInfo().FDashboards.ActiveDashboard = &Board;
    App.GetTableItemLocale(NoDependencyTracking)->setEndUserState("en", "");
  }
  void TearDown() override {
    // The navigation holds the address of Board, a member of this fixture, so it is cleared before
    // the rest is taken down.
    App.NavInfo().FDashboards.ActiveDashboard = nullptr;
    JoinFixture::TearDown();
  }

  // The name is numbered by the items already on the board: the first is Item0, the next Item1.
  // Two items on the same table therefore still get different names.
  void AddItem(const TTable* table) {
    const std::string name = "Item" + std::to_string(Board.GetDashboardItems().size());
    Board.AddDashboardItem(std::make_unique<TDashboardItemHTMLExpression>(&Board, name, dtCenterPane, table->UID()),
                           TUID::TreeRootId());
  }
  // The UID is made from the name, so controls within one test need different names. The table of
  // the attribute takes ownership, and the returned pointer only refers to the control. userFilter
  // separates a control of the end user (true) from one placed by the designer (false).
  TUserControl* AddControl(const std::string& name, TTableItem* attribute, bool userFilter) {
    auto control = std::make_unique<TUserControl>();
    control->SetUID(TUID::CreateFromName(TUID(0xC0, 0), name));
    control->SetName(name);
    control->SetDisplayName(name);
    control->FAttributeName = {attribute->UID(), attribute->Name()};
    control->FIsUserFilter = userFilter;
    auto* added = static_cast<TUserControl*>(attribute->Table()->AddAttribute(std::move(control), false, false));
    DataSet.AddToAttributeUIDCache(added);
    return added;
  }
  // A set of UIDs is ordered by UID, which says nothing about names; sorting makes the result
  // comparable with lists written alphabetically. Each UID must resolve to an existing attribute,
  // since the result of the lookup is used directly.
  std::vector<std::string> NamesOf(const std::set<TUID>& uids) const {
    std::vector<std::string> names;
    for (const TUID& uid : uids) names.push_back(DataSet.GetAttributeByUIDNoCreate(uid)->Name());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<std::string> Offered(const std::string& search = "", int32_t flags = 0) {
    return NamesOf(GetEndUserFilterAttributes(App, search, Board, NoDependencyTracking, flags));
  }
};

// The rows turn on the cost of the cheapest chain from an item's table. With Join and Cases on the
// board, Events is reached more cheaply from Join, which shows only Activity, so Resource drops
// out although Cases alone would offer it. Color and Amount stay because Cases is itself the table
// of an item.
TEST_F(EndUserAttributes, TheItemsTablesReachTheAttributesAlongTheirCheapestChains) {
  const struct {
    const char* name;
    // The order matters: of two chains with equal cost the one from the earlier item is kept.
    std::vector<TTable*> items;
    Names expected;
  } rows[] = {
      // Cases reaches Events through a join that uses it (cost 1001): everything there is offered.
      {"OwnTableAndADearJoin", {Cases}, {"Activity", "Amount", "Color", "Resource"}},
      {"ThroughCheapJoinsOnlyWhatTheItemsTableShows", {Join}, {"Activity"}},
      {"TheCheaperChainDecides", {Join, Cases}, {"Activity", "Amount", "Color"}},
      {"AnEqualCostKeepsTheFirst", {Join, Join2}, {"Activity"}},
      {"AnEqualCostKeepsTheFirstTheOtherWayRound", {Join2, Join}, {"Resource"}},
      {"AnUnjoinedTableOffersOnlyItsOwn", {Lonely}, {"Remote"}},
      {"NoItemsNothing", {}, {}},
  };
  for (const auto& row : rows) {
    for (TDashboardItem* item : Board.GetDashboardItems()) Board.RemoveDashboardItem(item->UID());
    for (TTable* table : row.items) AddItem(table);
    EXPECT_EQ(Offered(), row.expected) << row.name;
  }
}

// Tests the boundary from below the 1001 of the previous test: at exactly 1000 an attribute is
// already offered without being shown by the item's table. The search text "weight" also finds
// "Weight", so case is ignored, and it keeps the other attributes out of the result.
TEST_F(EndUserAttributes, AJoinOfCostThousandOffersWhatTheItemsTableDoesNotShow) {
  TAttributePlain* weight = lu_test::AddPlainAttribute(Join, "Weight", adtInteger, {"1", "2", "3", "4", "5"});
  weight->SetDisplayName("Weight");
  DataSet.AddToAttributeUIDCache(weight);
  Join->FViewerAttributesList.emplace_back(weight->UID(), "Weight");
  AddItem(Cases);
  // Cases reaches the join table that uses it at exactly 1000.
  EXPECT_EQ(TJoinGraph(DataSet).ShortestPathCost(Cases, Join), 1000);
  // The hand-made join has no records, so its attribute has no values.
  EXPECT_EQ(Offered("weight", EndUserAttributesWithoutValues), (Names{"Weight"}));
}

TEST_F(EndUserAttributes, HiddenEmptyUnsearchedAndDisabledAttributesAreLeftOut) {
  AddItem(Cases);
  // Amount stays hidden for the rest of this test, so it is missing from every later expectation,
  // even where a flag widens the offer.
  Amount->FAvailability = aaHidden;
  EXPECT_EQ(Offered(), (Names{"Activity", "Color", "Resource"})) << "a hidden own attribute is not offered";
  EXPECT_EQ(Offered("", EndUserAttributesWithoutValues), (Names{"Activity", "Color", "Empty", "Resource"}))
      << "items without values only with the flag";
  EXPECT_EQ(Offered("COL"), (Names{"Color"})) << "the display name contains the search text";
  EXPECT_EQ(Offered("s"), (Names{"Resource"})) << "or a value of a text attribute does";

  // A disabled end-user control takes its attribute out of the offer. The flag for disabled
  // controls brings Color back but not Empty, so the two flags work independently, and enabling
  // the control restores Color without a flag.
  TUserControl* control = AddControl("UserColor", Color, true);
  control->EnsureInitialized();
  control->FEnabled = false;
  EXPECT_EQ(Offered(), (Names{"Activity", "Resource"})) << "the end-user control is disabled";
  EXPECT_EQ(Offered("", EndUserAttributesOfDisabledControls), (Names{"Activity", "Color", "Resource"}));
  control->FEnabled = true;
  EXPECT_EQ(Offered(), (Names{"Activity", "Color", "Resource"}));
}

TEST_F(EndUserAttributes, OnlyAWorkingDependencyCallbackIsRefused) {
  // The function does nothing, yet its presence alone makes this a working callback; the other
  // tests pass NoDependencyTracking and are accepted.
  const TDependencyCallback tracking([](const TUID&) {});
  EXPECT_THAT(lu_test::AssertionReport([&] { GetEndUserFilterAttributes(App, "", Board, tracking, 0); }),
              testing::HasSubstr("This function should not be called from functions which required working "
                                 "dependency tracking."));
}

// Color has a designer's control among the top filters and is shown; Amount has a user filter
// added to the application and is used. Activity also has a control in the filter list, but a
// disabled one does not count, so it is as free as Resource, which has none.
TEST_F(EndUserAttributes, StatesTellFreeFromUsedFromShown) {
  TUserControl* designer = AddControl("DesignerColor", Color, false);
  TUserControl* endUser = AddControl("UserAmount", Amount, true);
  TUserControl* hidden = AddControl("HiddenActivity", Activity, false);
  hidden->FEnabled = false;
  TControlRef ref;
  ref.UID = designer->UID();
  Board.FiltersTop.FiltersList.push_back(ref);
  ref.UID = hidden->UID();
  Board.FiltersTop.FiltersList.push_back(ref);
  App.AddUserFilter(*endUser);
  const std::map<TUID, int32_t> states =
      GetEndUserAttributeStates(App, App, {Color->UID(), Amount->UID(), Activity->UID(), Resource->UID()});
  // Comparing the whole map also proves that free attributes are reported and not left out.
  const std::map<TUID, int32_t> expected{{Color->UID(), EndUserAttributeShown},
                                         {Amount->UID(), EndUserAttributeUsed},
                                         {Activity->UID(), EndUserAttributeFree},
                                         {Resource->UID(), EndUserAttributeFree}};
  EXPECT_EQ(states, expected);

  App.NavInfo().FDashboards.ActiveDashboard = nullptr;
  EXPECT_EQ(lu_test::ErrorText([&] { GetEndUserAttributeStates(App, App, {Color->UID()}); }), "Object is nullptr");
}

// Amount lies under "Not for viewers", which lies under "Money". The first is not displayed in the
// viewer, so the search goes one step further up and returns "Money".
TEST_F(EndUserAttributes, FilterGroupsAreTakenFromTheAttributeTreeElseTheTable) {
  // Different from the table's name, so the result shows that the display name is used for the
  // group.
  Cases->FDisplayName = "All cases";
  auto group = std::make_unique<TAttributeGroup>();
  group->FUID = TUID(0x6A, 1);
  group->Name = "Money";
  group->DisplayInViewer = true;
  Cases->FAttributeGroups.Add(std::move(group));
  auto plainGroup = std::make_unique<TAttributeGroup>();
  plainGroup->FUID = TUID(0x6A, 2);
  plainGroup->Name = "Not for viewers";
  Cases->FAttributeGroups.Add(std::move(plainGroup));
  lu_test::AddTreeNode(*Cases, TUID(0x6B, 1), glAttributeGroup, TUID(0x6A, 1));
  lu_test::AddTreeNode(*Cases, TUID(0x6B, 2), glAttributeGroup, TUID(0x6A, 2), TUID(0x6B, 1));
  lu_test::AddTreeNode(*Cases, TUID(0x6B, 3), glAttribute, Amount->UID(), TUID(0x6B, 2));
  // The parent 0x6B, 6 is no node of this tree. The way up ends there, and Color falls back to its
  // table.
  lu_test::AddTreeNode(*Cases, TUID(0x6B, 4), glAttribute, Color->UID(), TUID(0x6B, 6));
  const auto groups = GroupEndUserAttributes(App, {Amount->UID(), Color->UID(), Activity->UID()});
  std::map<std::string, Names> names;
  for (const auto& [name, items] : groups)
    for (const TTableItem* item : items) names[name].push_back(item->Name());
  const std::map<std::string, Names> expected{
      {"Money", {"Amount"}}, {"All cases", {"Color"}}, {"Events", {"Activity"}}};
  EXPECT_EQ(names, expected) << "the nearest group for viewers above, else the table";

  // A damaged tree whose parents run in a circle still gives the table.
  lu_test::AddTreeNode(*Events, TUID(0x6C, 1), glAttributeGroup, TUID(0x6A, 9), TUID(0x6C, 2));
  // The nodes name each other as parent, and their groups 9 and 8 are not among those made here.
  // Neither can end the search, so it has to stop by itself when it comes round.
  lu_test::AddTreeNode(*Events, TUID(0x6C, 2), glAttributeGroup, TUID(0x6A, 8), TUID(0x6C, 1));
  lu_test::AddTreeNode(*Events, TUID(0x6C, 3), glAttribute, Resource->UID(), TUID(0x6C, 1));
  const auto circular = GroupEndUserAttributes(App, {Resource->UID()});
  ASSERT_EQ(circular.size(), 1u);
  EXPECT_EQ(circular.begin()->first, "Events");
}

TEST_F(EndUserAttributes, TheTreeListsUngroupedFiltersThenGroupsThenGroupedFiltersInNaturalOrder) {
  // Compared character by character, "amount 10" would come before "amount 9"; natural order
  // compares the numbers, 9 before 10.
  Amount->SetDisplayName("amount 10");
  Resource->SetDisplayName("amount 9");
  const std::map<std::string, std::vector<TTableItem*>> groups{
      {"", {Amount, Resource}}, {"beta", {Color}}, {"Alpha", {Activity}}, {"ABC", {}}, {"abc", {}}};
  const std::string json = WriteEndUserFilterGroupsJSON(App, App, groups, 1, "").GetJSON();
  std::vector<size_t> positions;
  // A group node is identified by "gid-" and its name. That id appears again as the parent of its
  // filters, but those come later, so the first position found is the group itself. The lower-case
  // "abc" precedes "ABC", and both precede "Alpha", unlike the order of the map.
  for (const std::string key : {"\"amount 9\"", "\"amount 10\"", "\"gid-abc\"", "\"gid-ABC\"", "\"gid-Alpha\"",
                                "\"gid-beta\"", "\"key\":\"Activity\"", "\"key\":\"Color\""}) {
    positions.push_back(json.find(key));
    EXPECT_NE(positions.back(), std::string::npos) << key << " in " << json;
  }
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << json;
  const std::string root = TUID::TreeRootId().ToString();
  EXPECT_THAT(json, testing::HasSubstr(R"({"parentid":")" + root +
                                       R"(","name":{"$type":"ApplicationString","key":"Alpha"},"nodeid":"gid-Alpha",)"
                                       R"("type":"filtergroup","opened":true})"));
  // A filter uses the UID of its attribute both as node and as item, and hangs under the id of its
  // group.
  EXPECT_THAT(json, testing::HasSubstr(R"({"parentid":"gid-beta","name":{"$type":"ApplicationString","key":"Color"},)"
                                       R"("nodeid":")" +
                                       Color->UID().ToString() + R"(","itemid":")" + Color->UID().ToString() +
                                       R"(","values":)"));
  EXPECT_THAT(json, testing::HasSubstr(R"("exists":false,"disabled":false,"type":"filter"})"));
}

// The same board is written twice. With 0 the designer's control makes Color exist and be
// disabled; with 1 the control is not taken into account and both values are false. Only the call
// with 0 is expected to fail without an active dashboard.
TEST_F(EndUserAttributes, TheTreeTakesItsStatesFromTheActiveDashboard) {
  TUserControl* designer = AddControl("DesignerColor", Color, false);
  TControlRef ref;
  ref.UID = designer->UID();
  Board.FiltersTop.FiltersList.push_back(ref);
  const std::map<std::string, std::vector<TTableItem*>> groups{{"", {Color}}};
  EXPECT_THAT(WriteEndUserFilterGroupsJSON(App, App, groups, 0, "").GetJSON(),
              testing::HasSubstr(R"("exists":true,"disabled":true,"type":"filter")"));
  EXPECT_THAT(WriteEndUserFilterGroupsJSON(App, App, groups, 1, "").GetJSON(),
              testing::HasSubstr(R"("exists":false,"disabled":false,"type":"filter")"));
  App.NavInfo().FDashboards.ActiveDashboard = nullptr;
  EXPECT_EQ(lu_test::ErrorText([&] { WriteEndUserFilterGroupsJSON(App, App, groups, 0, ""); }), "Object is nullptr");
}

}  // namespace
