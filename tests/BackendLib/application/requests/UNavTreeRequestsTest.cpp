// The designer's navigation tree requests: which tasks there are, where new and moved nodes go, what
// duplication answers, and what every refusal leaves unchanged.

#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ScratchCore.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

// Two menus: Sales with the tabs Regions (North, South) and Plans (Budget), Costs with the tab Spend
// (Q1), on a core with a designer's session.
class NavTreeRequests : public lu_test::SeededUIDs, protected lu_test::ScratchCoreBase, public testing::Test {
 protected:
  // Besides the framework, the table-driven tests call this again after Nav.Clear(), so that each
  // row starts from the same tree. Such a call gives new objects and reassigns every pointer
  // below; an item text built before it names nodes that are gone. The order of creation also
  // fixes the indices in Nav.FDashboards: North 0, South 1, Budget 2, Q1 3.
  void SetUp() override {
    Sales = Menu("Sales");
    Regions = Tab("Regions", Sales);
    North = Dashboard("North", Regions);
    South = Dashboard("South", Regions);
    Plans = Tab("Plans", Sales);
    Budget = Dashboard("Budget", Plans);
    Costs = Menu("Costs");
    Spend = Tab("Spend", Costs);
    Q1 = Dashboard("Q1", Spend);
    // Tests that expect a request to leave the active dashboard alone compare with North, so it is
    // set here explicitly.
    Nav.FDashboards.ActiveDashboard = North;
    App.Opened = true;
  }

  // A group or dashboard has its own UID, and its place in the tree has a separate node id;
  // parents are named by node id. The item must be in the tree, since the result of FindNode is
  // dereferenced unchecked.
  TUID NodeOf(const TUID& item) const { return Nav.FTree.FindNode(item)->NodeId; }
  TNavInfoGroup* Menu(const std::string& name) { return Nav.AddGroup(name, niDashboardMenu, TUID::TreeRootId()); }
  TNavInfoGroup* Tab(const std::string& name, const TNavInfoGroup* menu) {
    return Nav.AddGroup(name, niDashboardTab, NodeOf(menu->FUID));
  }
  // Tab and Dashboard need their parent to be in the tree already, which is why SetUp builds from
  // the menus down. The pointer returned belongs to Nav and dies with Nav.Clear() or a deletion.
  TDashboard* Dashboard(const std::string& name, const TNavInfoGroup* tab) {
    return Nav.AddDashboard(name, "", NodeOf(tab->FUID), TUID());
  }

  // The tree in pre-order, two blanks per level: groups as "name (menu|tab)", dashboards by name.
  std::vector<std::string> Tree() const {
    // A node whose item is neither a group nor a dashboard stays "?", so a node left behind by a
    // request shows up as a difference instead of being skipped. South at depth 2, for example,
    // prints as four blanks and "South".
    std::vector<std::string> lines;
    for (const auto& [node, depth] : Nav.FTree.PreOrder()) {
      std::string line = "?";
      if (const TNavInfoGroup* group = Nav.FGroups.Find(node->Item.UID))
        line = group->Name + (group->Type == niDashboardMenu ? " (menu)" : group->Type == niDashboardTab ? " (tab)" : " (?)");
      if (const TDashboard* dashboard = Nav.FindDashboard(node->Item.UID)) line = dashboard->DisplayName;
      lines.push_back(std::string(2 * depth, ' ') + line);
    }
    return lines;
  }
  // As the client's list sends it: with the node id of the navigation node that shows the item, where
  // there is one.
  std::string Item(const TUID& uid, const std::string& type) const {
    // Dashboard items are not in the navigation tree and neither is an unknown UID, so for those
    // the text carries no "nodeid" at all. The node is looked up at the time of the call, hence
    // the text is valid just for the tree as it stands then.
    const TSmallGroupedListItem* node = Nav.FTree.FindNode(uid);
    return R"({)" + (node != nullptr ? R"("nodeid":")" + node->NodeId.ToString() + R"(",)" : std::string()) +
           R"("itemid":")" + uid.ToString() + R"(","type":")" + type + R"("})";
  }
  std::string Group(const TNavInfoGroup* group) const { return Item(group->FUID, "navinfogroup"); }
  // The list item of the group or dashboard of that name in the tree as it is now; "Nothing" names
  // nothing.
  std::string Named(const std::string& name) const {
    // Groups are searched before dashboards and the first match wins. After a duplication two
    // nodes can share a name, so the copy has to be reached by its index or UID instead.
    for (const auto& group : Nav.FGroups)
      if (group->Name == name) return Group(group.get());
    for (const auto& dashboard : Nav.FDashboards)
      if (dashboard->DisplayName == name) return Board(dashboard.get());
    // This UID is given to no node in these tests, so the request receives a well-formed item that
    // it cannot find.
    return Item(TUID(0xEE, 1), "niDashboard");
  }
  std::string Board(const TDashboard* dashboard) const { return Item(dashboard->FUID, "niDashboard"); }
  std::string Globals() const { return App.MultiDataSet().GetGlobalTable()->UID().ToString(); }

  // The reply, or "error: " and the text of the error the request fails with.
  std::string Request(TRequestParameters params) {
    // The parameters are a copy, and emplace keeps a key that is already there, so a test could
    // send its own "type" or "storeid".
    params.emplace("type", "groupedstore");
    params.emplace("storeid", "navlist");
    // Turning the error into text lets refusals and replies be compared in one table of rows. Just
    // lu::exception is caught; an exception of another type escapes and fails the test.
    try {
      // Flags are added to the member set over all requests of a test. Where exact flags matter
      // after earlier requests, the test empties Updates first.
      return App.HandleNavTreeRequest(params, Updates);
    } catch (const lu::exception& e) {
      return std::string("error: ") + e.what();
    }
  }

  TApplication App{ScratchCore.get()};
  // A reference into App, so it must be declared after App: members are initialised in the order
  // of their declaration.
  TNavInfo& Nav = App.NavInfo();
  TRequestUpdateSet Updates;
  TNavInfoGroup *Sales = nullptr, *Regions = nullptr, *Plans = nullptr, *Costs = nullptr, *Spend = nullptr;
  TDashboard *North = nullptr, *South = nullptr, *Budget = nullptr, *Q1 = nullptr;
};

// The tree SetUp builds, as Tree() prints it. Tests also rely on its positions: index 5 is Budget
// and index 6 is Costs, so a line inserted at 6 stands last in the tab Plans.
const std::vector<std::string> Unchanged{"Sales (menu)", "  Regions (tab)", "    North",  "    South", "  Plans (tab)",
                                         "    Budget",    "Costs (menu)",    "  Spend (tab)", "    Q1"};

TEST_F(NavTreeRequests, ARefusedRequestChangesNothingAndRefreshesNothing) {
  // The rows share one tree, as none of them may change it. An Open that sends North's own item
  // UID but no node id fails just like one for an unknown item, so it is the node id that finds
  // the node. The two swap rows separate a wrong count from a wrong mix of kinds.
  const struct {
    const char* name;
    TRequestParameters params;
    std::string reply;
  } rows[] = {
      {"UnknownTask", {{"task", "nothing"}}, "error: Invalid URL parameters: groupedstore: nothing"},
      {"NoTask", {}, "error: Invalid URL parameters: groupedstore: "},
      {"SelectionThatIsNoJSON", {{"task", "delete"}, {"items", "["}},
       "error: JSON parsing failed at position 1: Invalid value."},
      {"ItemThatIsNoJSON", {{"task", "rename"}, {"item", "{"}, {"newname", "X"}},
       "error: JSON parsing failed at position 1: Missing a name for object member."},
      {"OpenOfNothing", {{"task", "Open"}, {"item", Item(TUID(0xEE, 1), "niDashboard")}}, "error: Object is nullptr"},
      {"OpenOfADashboardNamedWithoutItsNode",
       {{"task", "Open"}, {"item", R"({"itemid":")" + North->FUID.ToString() + R"(","type":"niDashboard"})"}},
       "error: Object is nullptr"},
      {"SwapOfOne", {{"task", "SwapUIDs"}, {"items", "[" + Board(North) + "]"}}, "error: Expected two selected items."},
      {"SwapOfADashboardAndAGroup", {{"task", "SwapUIDs"}, {"items", "[" + Board(North) + "," + Group(Plans) + "]"}},
       "error: Unable to swap."},
  };
  for (const auto& row : rows) {
    // Without the reset a flag set by one row would also fail the rows after it.
    Updates = {};
    EXPECT_EQ(Request(row.params), row.reply) << row.name;
    EXPECT_EQ(Tree(), Unchanged) << row.name;
    EXPECT_TRUE(Updates.Empty()) << row.name;
  }
}

TEST_F(NavTreeRequests, NewNodesGoWhereTheParentSays) {
  const std::vector<std::string> tail{"Costs (menu)", "  Spend (tab)", "    Q1"};
  // Here parent is a name, not an item text, because the ids change with the SetUp of each row. A
  // menu's parent is the menu it follows, while a tab or dashboard goes last into its parent. A
  // dashboard named as the parent stands for the tab that holds it, and a dashboard without a
  // parent brings a menu and a tab of its own.
  const struct {
    const char* name;
    const char* newType;
    const char* parent;
    std::vector<std::string> tree;
  } rows[] = {
      {"MenuWithoutParentGoesLast", "niDashboardMenu", "",
       {"Sales (menu)", "  Regions (tab)", "    North", "    South", "  Plans (tab)", "    Budget", "Costs (menu)",
        "  Spend (tab)", "    Q1", "New menu (menu)"}},
      {"MenuGoesAfterTheParentMenu", "niDashboardMenu", "Sales",
       {"Sales (menu)", "  Regions (tab)", "    North", "    South", "  Plans (tab)", "    Budget", "New menu (menu)",
        "Costs (menu)", "  Spend (tab)", "    Q1"}},
      {"TabGoesLastInTheMenu", "niDashboardTab", "Costs",
       {"Sales (menu)", "  Regions (tab)", "    North", "    South", "  Plans (tab)", "    Budget", "Costs (menu)",
        "  Spend (tab)", "    Q1", "  New tab (tab)"}},
      {"DashboardGoesIntoTheTab", "niDashboard", "Plans",
       {"Sales (menu)", "  Regions (tab)", "    North", "    South", "  Plans (tab)", "    Budget",
        "    New dashboard", "Costs (menu)", "  Spend (tab)", "    Q1"}},
      {"DashboardNextToTheParentDashboard", "niDashboard", "Q1",
       {"Sales (menu)", "  Regions (tab)", "    North", "    South", "  Plans (tab)", "    Budget", "Costs (menu)",
        "  Spend (tab)", "    Q1", "    New dashboard"}},
      {"DashboardWithoutParentGetsAMenuAndATab", "niDashboard", "",
       {"Sales (menu)", "  Regions (tab)", "    North", "    South", "  Plans (tab)", "    Budget", "Costs (menu)",
        "  Spend (tab)", "    Q1", "New menu (menu)", "  New tab (tab)", "    New dashboard"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // SetUp adds to whatever is there, so without Clear the second row would start with two of
    // everything.
    Nav.Clear();
    SetUp();
    Updates = {};
    // The rows send the global table as "info", which a new dashboard needs for its first chart;
    // without it the creation ends in an error.
    TRequestParameters params{{"task", "new"}, {"newtype", row.newType}, {"info", Globals()}};
    // An empty name must leave the parameter out. Named("") would give the item of an unknown UID,
    // which is a different case from sending no parent.
    if (*row.parent) params.emplace("parent", Named(row.parent));
    EXPECT_EQ(Request(params), "");
    EXPECT_EQ(Tree(), row.tree);
    // Contains instead of equality: the test asks for the settings flag and leaves open whether
    // others are set with it.
    EXPECT_TRUE(Updates.Contains(ruSettings));
  }
}

TEST_F(NavTreeRequests, ANewDashboardIsActiveWithItsFirstItem) {
  EXPECT_EQ(Request({{"task", "new"}, {"newtype", "niDashboard"}, {"parent", Group(Plans)}, {"info", Globals()}}), "");
  // Creation replaces North as the active dashboard, so the new one can be picked up here without
  // searching the tree.
  TDashboard* made = Nav.FDashboards.ActiveDashboard;
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->DisplayName, "New dashboard");
  // The internal name is derived from the display name, with the blank turned into an underscore.
  EXPECT_EQ(made->InternalName, "New_dashboard");
  ASSERT_EQ(made->Dashels.size(), 1u);
  // The table sent as "info" has reached the first item.
  EXPECT_EQ(made->GetDashboardItems().front()->GetTable(), App.MultiDataSet().GetGlobalTable());
  // Activating the dashboard alone is not enough: its single item must be the active item too. The
  // read passes NoDependencyTracking because no caller here depends on the result.
  const auto [uid, kind] = App.GetActiveDashboardItemRef(NoDependencyTracking);
  EXPECT_EQ(uid, made->GetDashboardItems().front()->UID());
  EXPECT_EQ(kind, aiDashboardItem);
}

TEST_F(NavTreeRequests, RenameNamesADashboardOrAGroup) {
  // A rename answers "[]" for both kinds of item, so the reply does not show what was renamed; the
  // fields below do.
  EXPECT_EQ(Request({{"task", "rename"}, {"item", Board(South)}, {"newname", "Southwest"}}), "[]");
  EXPECT_EQ(Request({{"task", "rename"}, {"item", Group(Plans)}, {"newname", "Targets"}}), "[]");
  EXPECT_EQ(South->DisplayName, "Southwest");
  // Only the display name changes. The internal name keeps its value from creation, so whatever
  // refers to the dashboard by that name still matches.
  EXPECT_EQ(South->InternalName, "South");
  EXPECT_EQ(Plans->Name, "Targets");
  // The web layer sends the navigation's stores on the settings flag.
  EXPECT_EQ(Updates, TRequestUpdateSet().Include(ruSettings));
}

TEST_F(NavTreeRequests, DuplicationAnswersTheNewNodesAndActivatesTheFirst) {
  // The selection mixes a tab holding one dashboard with a dashboard of another tab. The order
  // counts: the tab comes first, and the first new node decides which dashboard becomes active.
  const std::string reply = Request({{"task", "duplicate"}, {"items", "[" + Group(Plans) + "," + Board(Q1) + "]"}});
  // Five groups come from SetUp and one from the copied tab; the selected dashboard adds none.
  ASSERT_EQ(Nav.FGroups.size(), 6u);
  const TNavInfoGroup* copy = nullptr;
  // The loop keeps the last element, which is the copy, as new groups are appended.
  for (const auto& group : Nav.FGroups) copy = group.get();
  const TSmallGroupedListItem* tabNode = Nav.FTree.FindNode(copy->FUID);
  // Indices 0 to 3 are the dashboards from SetUp. Copying Plans appends its Budget at 4 before the
  // second selected item, Q1, is copied to 5.
  const TDashboard* budgetCopy = Nav.FDashboards[4].get();
  const TDashboard* q1Copy = Nav.FDashboards[5].get();
  const TSmallGroupedListItem* q1Node = Nav.FTree.FindNode(q1Copy->FUID);
  // The reply lists the copies of the selected nodes in selection order. The copy of Budget came
  // along inside its tab and is not mentioned. "parentid" holds the node id of the parent, not the
  // UID of the group.
  EXPECT_EQ(reply, R"({"DuplicatedItems":[{"nodeid":")" + tabNode->NodeId.ToString() + R"(","parentid":")" +
                       NodeOf(Sales->FUID).ToString() + R"(","itemid":")" + copy->FUID.ToString() +
                       R"(","type":"navinfogroup"},{"nodeid":")" + q1Node->NodeId.ToString() + R"(","parentid":")" +
                       NodeOf(Spend->FUID).ToString() + R"(","itemid":")" + q1Copy->FUID.ToString() +
                       R"(","type":"niDashboard"}]})");
  // Each copy stands right after its original and keeps the name.
  EXPECT_THAT(Tree(), ElementsAre("Sales (menu)", "  Regions (tab)", "    North", "    South", "  Plans (tab)",
                                  "    Budget", "  Plans (tab)", "    Budget", "Costs (menu)", "  Spend (tab)",
                                  "    Q1", "    Q1"));
  // The first new node is a tab: its first dashboard becomes active.
  EXPECT_EQ(Nav.FDashboards.ActiveDashboard, budgetCopy);
}

TEST_F(NavTreeRequests, DropsMoveOrAreRefused) {
  // The reply does not tell whether anything moved: "[]" comes back for a drop onto itself as well
  // as for a real move, and an empty reply for both a refused drop and a move before or after a
  // node. The tree column therefore decides. A dashboard dropped over a tab becomes its first
  // child, but one dropped over a dashboard goes last in that dashboard's tab. A menu dropped over
  // a menu turns into its last tab and keeps its own tab one level deeper.
  const struct {
    const char* name;
    const char* source;
    const char* target;
    const char* task;
    const char* reply;
    std::vector<std::string> tree;
  } rows[] = {
      {"OntoItself", "North", "North", "DragOver", "[]", Unchanged},
      {"OntoNothing", "North", "Nothing", "DragOver", "[]", Unchanged},
      {"IntoItsOwnSubtree", "Sales", "Regions", "DragOver", "[]", Unchanged},
      {"TabOntoADashboard", "Plans", "Q1", "DragAfter", "", Unchanged},
      {"MenuOverADashboard", "Costs", "North", "DragOver", "", Unchanged},
      {"TabOverATab", "Plans", "Regions", "DragOver", "", Unchanged},
      {"DashboardOverADashboardJoinsItsTab", "Q1", "North", "DragOver", "[]",
       {"Sales (menu)", "  Regions (tab)", "    North", "    South", "    Q1", "  Plans (tab)", "    Budget",
        "Costs (menu)", "  Spend (tab)"}},
      {"DashboardOverATab", "Budget", "Spend", "DragOver", "[]",
       {"Sales (menu)", "  Regions (tab)", "    North", "    South", "  Plans (tab)", "Costs (menu)", "  Spend (tab)",
        "    Budget", "    Q1"}},
      {"DashboardAfterADashboard", "Q1", "North", "DragAfter", "",
       {"Sales (menu)", "  Regions (tab)", "    North", "    Q1", "    South", "  Plans (tab)", "    Budget",
        "Costs (menu)", "  Spend (tab)"}},
      {"TabBeforeATab", "Spend", "Regions", "DragBefore", "",
       {"Sales (menu)", "  Spend (tab)", "    Q1", "  Regions (tab)", "    North", "    South", "  Plans (tab)",
        "    Budget", "Costs (menu)"}},
      {"MenuOverAMenuBecomesATab", "Costs", "Sales", "DragOver", "[]",
       {"Sales (menu)", "  Regions (tab)", "    North", "    South", "  Plans (tab)", "    Budget", "  Costs (tab)",
        "    Spend (tab)", "      Q1"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Nav.Clear();
    SetUp();
    Updates = {};
    // The names are resolved here, after SetUp, so that the items carry the node ids of this row's
    // tree.
    EXPECT_EQ(Request({{"task", row.task}, {"sourceObj", Named(row.source)}, {"targetObj", Named(row.target)}}), row.reply);
    EXPECT_EQ(Tree(), row.tree);
    // Every drag counts as a change of the settings, a refused one too.
    EXPECT_EQ(Updates, TRequestUpdateSet().Include(ruSettings));
  }
}

TEST_F(NavTreeRequests, CopyingATabWithoutAVisibleDashboardKeepsTheActiveOne) {
  // A tab with nothing in it, so its copy offers no dashboard to activate.
  Nav.AddGroup("Empty", niDashboardTab, NodeOf(Sales->FUID));
  // South instead of the North from SetUp, so that a fall back to the first dashboard would be
  // noticed.
  Nav.FDashboards.SetActiveDashboard(South);
  ASSERT_EQ(Nav.FDashboards.ActiveDashboard, South);
  // Named runs before the request, while there is still a single tab called "Empty".
  Request({{"task", "duplicate"}, {"items", "[" + Named("Empty") + "]"}});
  EXPECT_EQ(Nav.FDashboards.ActiveDashboard, South);
}

TEST_F(NavTreeRequests, AnItemDroppedOntoItsOwnDashboardGoesToItsTopLevel) {
  TDashboardItem* box =
      North->AddDashboardItem(std::make_unique<TDashboardItemContainer>(North, "Box", dtBottomPane), TUID::TreeRootId());
  // The parent is given by the node id of Box within North's own item tree, which is separate from
  // the navigation tree.
  TDashboardItem* inner = North->AddDashboardItem(std::make_unique<TDashboardItemContainer>(North, "Inner", dtLeftPane),
                                                  North->DashelTree.FindNode(box->UID())->NodeId);
  // The UID is noted before the request, and the item is looked up by it afterwards, so the test
  // does not depend on the object staying at the same address.
  const TUID uid = inner->UID();
  Updates = {};
  EXPECT_EQ(Request({{"task", "DragOver"}, {"sourceObj", Item(uid, "dashel")}, {"targetObj", Board(North)}}), "[]");
  ASSERT_NE(North->FindDashboardItem(uid), nullptr);
  // A node refers to its parent by node id, so the root id here means that Inner has left Box and
  // stands beside it.
  EXPECT_EQ(North->DashelTree.FindNode(uid)->Parent.UID, TUID::TreeRootId());
  EXPECT_NE(North->FindDashboardItem(box->UID()), nullptr);
  EXPECT_EQ(Updates, TRequestUpdateSet().Include(ruSettings));
}

TEST_F(NavTreeRequests, ADashboardItemDroppedOntoADashboardMovesThere) {
  TDashboardItem* item = North->AddDashboardItem(std::make_unique<TDashboardItemView>(North), TUID::TreeRootId());
  // The item keeps this UID in its new dashboard, which is how the checks below tell a move from a
  // copy: it is gone from North and found in Q1.
  const TUID uid = item->UID();
  EXPECT_EQ(Request({{"task", "DragOver"}, {"sourceObj", Item(uid, "dashel")}, {"targetObj", Board(Q1)}}), "[]");
  EXPECT_EQ(North->FindDashboardItem(uid), nullptr);
  EXPECT_NE(Q1->FindDashboardItem(uid), nullptr);
  // Moving the contents of a dashboard leaves the navigation nodes alone.
  EXPECT_EQ(Tree(), Unchanged);
}

// The item goes with its children, which keep their panes, and the filters of the old dashboard's bars
// that it uses go with it: the right bar's to the right bar, the top bar's to the top, and one in
// neither to the right.
TEST_F(NavTreeRequests, AContainerMovesToAnotherDashboardWithItsChildrenAndItsFilters) {
  TDashboardItem* box =
      North->AddDashboardItem(std::make_unique<TDashboardItemContainer>(North, "Box", dtBottomPane), TUID::TreeRootId());
  // Both charts are added under this node, in different panes, so that a pane lost on the way
  // would show.
  const TUID boxNode = North->DashelTree.FindNode(box->UID())->NodeId;
  auto chart = std::make_unique<TDashboardItemNativeChart>(North, "Chart", dtLeftPane);
  TDashboardItem* inner = North->AddDashboardItem(std::move(chart), boxNode);
  auto side = std::make_unique<TDashboardItemNativeChart>(North, "Side", dtCenterPane);
  const TUID sideUID = North->AddDashboardItem(std::move(side), boxNode)->UID();
  const TUID innerUID = inner->UID();
  // The container's own active filters travel; a container has none, so move the chart first.
  const auto ref = [](uint64_t n, const char* name) {
    TControlRef r;
    r.UID = TUID(0xF0, n);
    r.Name = name;
    return r;
  };
  // "Unused" stands in a bar but not in the chart's active list, so it must stay behind.
  North->FiltersTop.FiltersList = {ref(1, "Top"), ref(9, "Unused")};
  North->FiltersRight.FiltersList = {ref(2, "Right")};
  // Q1 has this filter already; its arrival with the chart must not list it twice.
  Q1->FiltersRight.FiltersList = {ref(2, "Right")};
  // One filter per case: "Right" is in North's right bar, "Loose" in neither bar, "Top" in the top
  // bar. Q1 should end with Top above, and Right and Loose at the right.
  inner->GetSettings()->ActiveFiltersList = {ref(2, "Right"), ref(3, "Loose"), ref(1, "Top")};
  EXPECT_EQ(Request({{"task", "DragOver"}, {"sourceObj", Item(innerUID, "dashel")}, {"targetObj", Board(Q1)}}), "[]");
  ASSERT_NE(Q1->FindDashboardItem(innerUID), nullptr);
  const auto names = [](const TFilterBar& bar) {
    std::vector<std::string> list;
    for (const TControlRef& entry : bar.FiltersList) list.push_back(entry.Name);
    return list;
  };
  EXPECT_THAT(names(Q1->FiltersTop), ElementsAre("Top"));
  EXPECT_THAT(names(Q1->FiltersRight), ElementsAre("Right", "Loose"));

  // The chart has left the box by now, so this second move takes along Side alone.
  EXPECT_EQ(Request({{"task", "DragOver"}, {"sourceObj", Item(box->UID(), "dashel")}, {"targetObj", Board(Q1)}}), "[]");
  ASSERT_NE(Q1->FindDashboardItem(box->UID()), nullptr);
  const TDashboardItem* moved = Q1->FindDashboardItem(sideUID);
  ASSERT_NE(moved, nullptr) << "the children go along";
  EXPECT_EQ(moved->Position, dtCenterPane);
  // Two steps, because a parent is stored as a node id: the first finds the parent node of Side,
  // the second reads which item that node shows.
  EXPECT_EQ(Q1->DashelTree.Find(Q1->DashelTree.FindNode(sideUID)->Parent.UID)->Item.UID, box->UID());
  EXPECT_EQ(Q1->FindDashboardItem(box->UID())->Position, dtBottomPane);
  // Nothing of the box or its charts is left in the old dashboard.
  EXPECT_TRUE(North->Dashels.empty());
}

TEST_F(NavTreeRequests, TheConfirmationIsReadInAnyLetterCase) {
  // The whole value must be "1" or "true"; letter case is ignored, but "1x" is not read as 1 and
  // "yes" is not a confirmation.
  const struct {
    const char* confirmation;
    bool deleted;
  } rows[] = {{"", false},  {"0", false},   {"false", false}, {"yes", false},
              {"1x", false}, {"1", true}, {"true", true},   {"TRUE", true}};
  // The expressions of all rows go into the same global table, which Nav.Clear() is not asked to
  // empty, so the number keeps their names apart.
  int32_t count = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.confirmation);
    Nav.Clear();
    SetUp();
    // An expression names South, so that deleting it asks first.
    auto item = std::make_unique<TAttributeExpression>(nullptr);
    item->SetName("ShowsSouth" + std::to_string(++count));
    // The literal is split after \x1b because a hex escape takes in every hex digit that follows,
    // and D is one: "\x1bD" would be a single character with another value.
    item->SetExpression("activate(\x1b" "D" + South->FUID.ToString() + "\x1b" "D)");
    App.MultiDataSet().GetGlobalTable()->AddAttribute(std::move(item), false, false);
    // A copy, because the object behind South is gone once the deletion succeeds.
    const TUID south = South->FUID;
    const std::string reply =
        Request({{"task", "delete"}, {"items", "[" + Board(South) + "]"}, {"HasConfirmation", row.confirmation}});
    // An empty reply means done; a reply with text means that the deletion waits for confirmation.
    // Both checks must agree with the row.
    EXPECT_EQ(reply.empty(), row.deleted) << reply;
    EXPECT_EQ(Nav.FindDashboard(south) == nullptr, row.deleted);
  }
}

TEST_F(NavTreeRequests, TheOnlyDashboardIsKeptAndTheDeletionAnswersDone) {
  // These deletions call Nav directly, without the request and its question, and leave Q1 as the
  // last dashboard.
  for (TDashboard* dashboard : {North, South, Budget})
    ASSERT_TRUE(Nav.DeleteItem(dashboard->FUID));
  // The reply is the one a real deletion gives, so only the tree shows that Q1 was kept. It also
  // shows that the emptied Sales menu and its tabs are gone.
  EXPECT_EQ(Request({{"task", "delete"}, {"items", "[" + Board(Q1) + "]"}, {"HasConfirmation", "true"}}), "");
  EXPECT_THAT(Tree(), ElementsAre("Costs (menu)", "  Spend (tab)", "    Q1"));
}

TEST_F(NavTreeRequests, OpenAndCloseKeepTheCollapseStateOfTheList) {
  const auto collapsed = [&](const TUID& item) {
    return App.GetItemCollapsedState(*Nav.FTree.FindNode(item));
  };
  EXPECT_FALSE(collapsed(Q1->FUID)) << "a node without a stored state is open";
  // Closing Sales stores a state for this one node; Costs, which nobody touched, is checked to be
  // still open.
  EXPECT_EQ(Request({{"task", "Close"}, {"item", Group(Sales)}}), "");
  EXPECT_TRUE(collapsed(Sales->FUID));
  EXPECT_FALSE(collapsed(Costs->FUID));
  EXPECT_TRUE(Updates.Empty()) << "one node's state is no change of the application";
  EXPECT_EQ(Request({{"task", "Open"}, {"item", Board(Q1)}}), "");
  // Opening a node that was open already is accepted and leaves it open.
  EXPECT_FALSE(collapsed(Q1->FUID));
}

// "OpenAll" and "CloseAll" change exactly the nodes with at least one child that has none: the tabs
// here, never the menus above them nor the dashboards. A menu without children at the top, which
// has no node above it, changes nothing.
TEST_F(NavTreeRequests, OpenAllAndCloseAllChangeTheNodesAboveLeaves) {
  // The case of a childless node directly under the root, present during both requests below.
  Menu("Empty");
  const auto collapsed = [&](const TUID& item) { return App.GetItemCollapsedState(*Nav.FTree.FindNode(item)); };
  // Closed in advance so that the two requests can be seen to leave it alone: CloseAll would not
  // show this, but OpenAll would open it.
  EXPECT_EQ(Request({{"task", "Close"}, {"item", Group(Sales)}}), "");
  EXPECT_EQ(Request({{"task", "CloseAll"}}), "");
  // Unlike the state of a single node, the change of all of them is flagged.
  EXPECT_TRUE(Updates.Contains(ruSettings));
  for (const TNavInfoGroup* tab : {Regions, Plans, Spend}) EXPECT_TRUE(collapsed(tab->FUID)) << tab->Name;
  EXPECT_TRUE(collapsed(Sales->FUID)) << "kept from before";
  // Its only child is the tab Spend, which has a child itself, so Costs is not directly above a
  // leaf.
  EXPECT_FALSE(collapsed(Costs->FUID));
  for (const TDashboard* dashboard : {North, Q1}) EXPECT_FALSE(collapsed(dashboard->FUID)) << dashboard->DisplayName;
  EXPECT_EQ(Request({{"task", "OpenAll"}}), "");
  for (const TNavInfoGroup* tab : {Regions, Plans, Spend}) EXPECT_FALSE(collapsed(tab->FUID)) << tab->Name;
  EXPECT_TRUE(collapsed(Sales->FUID)) << "a menu above tabs keeps its state";
}

TEST_F(NavTreeRequests, ANewNodeOfNoKindCreatesNothingButStillNormalises) {
  // A dashboard at the top level, as a merge can leave it: the normalisation wraps it.
  Nav.AddDashboard("Loose", "", TUID::TreeRootId(), TUID());
  // The task is known but the type is none of the three that can be created. The request still
  // succeeds with an empty reply.
  EXPECT_EQ(Request({{"task", "new"}, {"newtype", "niDashboardSubMenu"}}), "");
  // Four dashboards from SetUp and "Loose"; the request added none.
  EXPECT_EQ(Nav.FDashboards.size(), 5u);
  EXPECT_THAT(Tree(), ElementsAre("Sales (menu)", "  Regions (tab)", "    North", "    South", "  Plans (tab)",
                                  "    Budget", "Costs (menu)", "  Spend (tab)", "    Q1", "New menu (menu)",
                                  "  New tab (tab)", "    Loose"));
  EXPECT_TRUE(Updates.Contains(ruSettings));
}

// The dashboard is made before its first chart's table is read, and a refusal of the table leaves it.
TEST_F(NavTreeRequests, ANewDashboardWithoutItsTableStaysCreated) {
  // One row leaves the table out, the other sends text that is no UID. They fail with different
  // errors but at the same stage, after the dashboard exists.
  const struct {
    const char* name;
    TRequestParameters params;
    std::string reply;
  } rows[] = {
      {"NoTable", {{"task", "new"}, {"newtype", "niDashboard"}, {"parent", Group(Plans)}}, "error: Object is nullptr"},
      {"MalformedTable", {{"task", "new"}, {"newtype", "niDashboard"}, {"parent", Group(Plans)}, {"info", "12x"}},
       "error: Invalid UID."},
  };
  // Carried over from row to row, as the tree is not rebuilt: after the second row it holds two
  // lines "    New dashboard".
  std::vector<std::string> tree = Unchanged;
  for (const auto& row : rows) {
    Updates = {};
    const size_t dashboards = Nav.FDashboards.size();
    EXPECT_EQ(Request(row.params), row.reply) << row.name;
    EXPECT_EQ(Nav.FDashboards.size(), dashboards + 1) << row.name;
    // Position 6 is right behind Budget, the end of Plans. The second row inserts at the same
    // place; the two lines are equal, so their order makes no difference.
    tree.insert(tree.begin() + 6, "    New dashboard");
    EXPECT_EQ(Tree(), tree) << row.name;
    // The error comes before the new dashboard would be activated, and before any flag is set,
    // although the tree has changed.
    EXPECT_EQ(Nav.FDashboards.ActiveDashboard, North) << row.name;
    EXPECT_TRUE(Updates.Empty()) << row.name;
  }
}

TEST_F(NavTreeRequests, SwappingTwoDashboardsSwapsTheirUIDs) {
  // Copies from before the request, since the swap exchanges the fields themselves.
  const TUID north = North->FUID;
  const TUID south = South->FUID;
  // The key is spelled "succes" in the reply, and the comparison is exact.
  EXPECT_EQ(Request({{"task", "SwapUIDs"}, {"items", "[" + Board(North) + "," + Board(South) + "]"}}),
            R"({"succes":true})");
  EXPECT_EQ(North->FUID, south);
  EXPECT_EQ(South->FUID, north);
  // The objects stay where they are and only their UIDs change, so the old UID of North now leads
  // to the object South.
  EXPECT_EQ(Nav.FindDashboard(north), South);
  // The nodes keep their item UIDs: each now stands for the other dashboard.
  EXPECT_THAT(Tree(), ElementsAre("Sales (menu)", "  Regions (tab)", "    South", "    North", "  Plans (tab)",
                                  "    Budget", "Costs (menu)", "  Spend (tab)", "    Q1"));
}

}  // namespace
