/*
 * Checks how a navigation of menus, tabs and dashboards is built, repaired, renamed, copied,
 * trimmed and searched, and how an application's active element follows from a UID. Groups and
 * dashboards carry their own UIDs, but the tree hangs children under node ids, so a parent is
 * looked up with FindNode before anything is added below it. The tests share helpers: Shape turns
 * a tree into one string for comparison, and the fixtures hold a ready navigation with raw
 * pointers into it. Many tests walk a table of rows and print the row's name on failure. Where
 * rows work on one shared navigation, a row can depend on what the previous one left.
 */
#include "dashboards/UNavInfo.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemView.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UFormatVersions.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tableitems/system/UTableItemLocale.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A dashboard item that is no view.
class TOtherItem : public TDashboardItem {
 public:
  using TDashboardItem::TDashboardItem;
  // Contributes no active filters, so the type can stand for plain dashboard content that is named
  // and placed through the inherited constructors.
  std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }
};

// One navigation takes the rows in order, so the expected change flag depends on the row before:
// "ControlAgain" gives false only because "Control" has just set the same UID. A UID that is
// neither a control nor an item of the active dashboard is still stored, but with type aiNone;
// that holds for an item of another dashboard too.
TEST(NavInfo, TheActiveElementTakesItsTypeFromWhatTheUIDNames) {
  lu_test::TSystemItemWorld world;
  TDashboard dashboard(&world.App);
  TDashboardItem* other =
      dashboard.Dashels.Add(std::make_unique<TOtherItem>(&dashboard, "Other", dtCenterPane));
  TDashboardItem* view = dashboard.Dashels.Add(std::make_unique<TDashboardItemView>(&dashboard));
  TDashboard elsewhere(&world.App);
  TDashboardItem* foreign = elsewhere.Dashels.Add(std::make_unique<TDashboardItemView>(&elsewhere));
  const TUID control = world.AddControl("Filter")->UID();
  TNavInfo navigation(world.App);
  // The navigation gets a plain pointer to a local dashboard. The dashboard is declared before the
  // navigation and so is destroyed after it.
  navigation.FDashboards.ActiveDashboard = &dashboard;

  const struct {
    const char* name;
    TUID uid;
    // The UID expected in the input afterwards. It differs from the UID passed in only for the
    // empty one, which is replaced by that of the view; "Other" comes first on the dashboard but
    // is passed over.
    TUID active;
    TActiveItemType type;
    bool changed;
  } rows[] = {
      {"Control", control, control, aiFilter, true},
      {"ControlAgain", control, control, aiFilter, false},
      {"ItemOfTheDashboard", other->UID(), other->UID(), aiDashboardItem, true},
      {"EmptyPicksTheFirstView", TUID(), view->UID(), aiDashboardItem, true},
      {"ItemOfAnotherDashboard", foreign->UID(), foreign->UID(), aiNone, true},
      {"Unknown", TUID(0x99, 0x99), TUID(0x99, 0x99), aiNone, true},
  };
  // Fetched once and read after each row, so the loop relies on the application keeping this same
  // object.
  TTableItemActiveDashboardItem* item = world.App.GetTableItemActiveDashboardItem(NoDependencyTracking);
  for (const auto& row : rows) {
    EXPECT_EQ(navigation.SetActiveDashboardItem(row.uid), row.changed) << row.name;
    EXPECT_EQ(item->Input().ItemId, row.active) << row.name;
    EXPECT_EQ(item->Input().ItemType, row.type) << row.name;
  }
}

// Leaving a chart turns its selections into filters of the application and empties every record
// selection, also when the end user has no selection filters.
TEST(NavInfo, LeavingAChartEmptiesTheRecordSelectionsWithoutSelectionFilters) {
  lu_test::TSystemItemWorld world;
  // Three records, so that record 1, selected further down, exists.
  world.Table->FDataCount = 3;
  TDashboard dashboard(&world.App);
  auto chart = std::make_unique<TDashboardItemHTMLExpression>(&dashboard, "Chart", dtCenterPane);
  // Ties the chart to the table whose record selection is checked at the end.
  chart->Settings.TableName = {world.Table->UID(), "T"};
  TDashboardItem* leaving = dashboard.Dashels.Add(std::move(chart));
  TDashboardItem* other = dashboard.Dashels.Add(std::make_unique<TOtherItem>(&dashboard, "Other", dtCenterPane));
  TNavInfo navigation(world.App);
  navigation.FDashboards.ActiveDashboard = &dashboard;
  // The chart has to be the active element first, otherwise the later switch would not leave a
  // chart.
  ASSERT_TRUE(navigation.SetActiveDashboardItem(leaving->UID()));
  ASSERT_TRUE(world.App.GetTableItemSelectionFilters(NoDependencyTracking)->FInput.empty());
  world.Table->FSelectedRecords.ResetToTable();
  world.Table->FSelectedRecords.Select(1);
  // Without this check the final count of 0 could also mean that the selection never took.
  ASSERT_EQ(world.Table->FSelectedRecords.SelectedCount(), 1);
  EXPECT_TRUE(navigation.SetActiveDashboardItem(other->UID()));
  EXPECT_EQ(world.Table->FSelectedRecords.SelectedCount(), 0);
}

// With no active dashboard the empty UID has nothing to resolve to: the input ends as the empty
// UID with aiNone, and the call reports no change.
TEST(NavInfo, WithoutAViewTheEmptyUIDLeavesNoActiveElement) {
  lu_test::TSystemItemWorld world;
  TNavInfo navigation(world.App);
  EXPECT_FALSE(navigation.SetActiveDashboardItem(TUID()));
  TTableItemActiveDashboardItem* item = world.App.GetTableItemActiveDashboardItem(NoDependencyTracking);
  EXPECT_EQ(item->Input().ItemId, TUID());
  EXPECT_EQ(item->Input().ItemType, aiNone);
}

// A clash drops trailing digits and then tries numbers from 2 upwards. "Sales3" is taken, becomes
// "Sales" and gets 2, the first free number, although 3 is in use. "Plan1" becomes "Plan2" even
// though plain "Plan" is free, because a number is always added after a clash.
TEST(SetOfDashboards, UniqueNamesFollowTheOtherDashboards) {
  lu_test::TSystemItemWorld world;
  TSetOfDashboards set;
  for (const char* name : {"Sales", "Sales3", "Cost_Centre", "Plan1"}) {
    TUID uid;
    set.AddDashboard(name, name, uid);
  }
  // The first dashboard added stands at index 0. Passing it as the one to leave out lets a
  // dashboard keep its own name: "sales" would otherwise clash with its "Sales".
  const TDashboard* sales = set[0].get();
  const struct {
    const char* name;
    std::string text;
    const TDashboard* leftOut;
    // Whether runs of underscores shrink to one before the names are compared. "Cost__Centre" then
    // becomes "Cost_Centre", which is taken and yields "Cost_Centre2"; without collapsing the
    // double underscore stays and the name is free. The blank in "Cost Centre" turns into an
    // underscore even when this is false.
    bool collapse;
    std::string expected;
  } rows[] = {
      {"Free", "Margin", nullptr, true, "Margin"},
      {"Empty", "", nullptr, true, ""},
      {"TakenTakesTwo", "Sales", nullptr, true, "Sales2"},
      {"LetterCaseIgnored", "SALES", nullptr, true, "SALES2"},
      {"LeftOutDoesNotClash", "sales", sales, true, "sales"},
      {"TrailingDigitsGiveWay", "Plan1", nullptr, true, "Plan2"},
      {"FirstFreeNumber", "Sales3", nullptr, true, "Sales2"},
      {"MadeValid", "Cost Centre", nullptr, false, "Cost_Centre2"},
      {"UnderscoresCollapsed", "Cost__Centre", nullptr, true, "Cost_Centre2"},
      {"UnderscoresKept", "Cost__Centre", nullptr, false, "Cost__Centre"},
  };
  for (const auto& row : rows)
    EXPECT_EQ(set.MakeUniqueDashboardName(row.text, row.leftOut, row.collapse), row.expected) << row.name;
}

// The tree below a node as text: "M:" menus, "T:" tabs, "S:" submenus, "D:" groups of the dashboard
// level, "R:" groups of the root level; dashboards by display name; children in braces.
std::string Shape(const TNavInfo& nav, const TUID& parent = TUID::TreeRootId()) {
  // Works depth first and keeps the order of the siblings, so comparing two texts also compares
  // positions. The NavigationTree fixture starts as
  // "M:Sales{T:Overview{Orders,Returns},T:Detail{Lines}}".
  std::string text;
  for (const TSmallGroupedListItem* node : nav.FTree.Children(parent)) {
    if (!text.empty()) text += ",";
    if (node->Type == glDashboard) {
      // A node whose dashboard is gone shows as "?", so a stale node appears as a difference in
      // the text instead of a null access. Groups are handled the same way.
      const TDashboard* dashboard = nav.FindDashboard(node->Item.UID);
      text += dashboard ? dashboard->DisplayName : "?";
    } else {
      const TNavInfoGroup* group = nav.FGroups.Find(node->Item.UID);
      // Indexed by the number of the group type, so the order must follow the enumeration: root 0,
      // dashboard 1, tab 2, menu 3, submenu 4.
      static const char* const kinds[] = {"R:", "D:", "T:", "M:", "S:"};
      text += group ? kinds[group->Type.ToInt()] + group->Name : "?";
    }
    // Recursion goes by node id, because children refer to the node of their parent and not to the
    // UID of the group it shows.
    const std::string below = Shape(nav, node->NodeId);
    if (!below.empty()) text += "{" + below + "}";
  }
  return text;
}

// A menu "Sales" with the tabs "Overview" (dashboards "Orders" and "Returns") and "Detail" (dashboard
// "Lines"), the last holding an item "Chart" inside a container "Box".
class NavigationTree : public lu_test::SeededUIDs, public testing::Test {
 protected:
  TApplication App{nullptr};
  // Refers into App, so App must stay declared above it: members are initialised in the order of
  // their declaration.
  TNavInfo& Nav = App.NavInfo();
  // These pointers do not own anything. Deleting an item through Nav leaves its pointer dangling,
  // so a test that deletes copies the UIDs it still needs beforehand.
  TDashboard* Orders = nullptr;
  TDashboard* Returns = nullptr;
  TDashboard* Lines = nullptr;
  TNavInfoGroup* Menu = nullptr;
  TNavInfoGroup* Overview = nullptr;
  TNavInfoGroup* Detail = nullptr;
  TDashboardItem* Box = nullptr;
  TDashboardItem* Chart = nullptr;

  void SetUp() override {
    // Parents are added before their children, because NodeOf needs the parent's node to exist.
    Menu = Nav.AddGroup("Sales", niDashboardMenu, TUID::TreeRootId());
    Overview = Nav.AddGroup("Overview", niDashboardTab, NodeOf(Menu->FUID));
    Detail = Nav.AddGroup("Detail", niDashboardTab, NodeOf(Menu->FUID));
    Orders = Nav.AddDashboard("Orders", "orders", NodeOf(Overview->FUID), TUID());
    // The empty internal name is filled from the display name when the dashboard is added, which
    // the path "Returns (Returns)" shows.
    Returns = Nav.AddDashboard("Returns", "", NodeOf(Overview->FUID), TUID());
    Lines = Nav.AddDashboard("Lines", "lines", NodeOf(Detail->FUID), TUID());
    // The dashboard takes ownership and hands back a plain pointer. Items hang in the dashboard's
    // own DashelTree, so the parent of Chart is the node of Box in that tree and not one in
    // Nav.FTree.
    Box = Lines->AddDashboardItem(std::make_unique<TOtherItem>(Lines, "Box", dtCenterPane), TUID::TreeRootId());
    Chart = Lines->AddDashboardItem(std::make_unique<TOtherItem>(Lines, "Chart", dtCenterPane),
                                    Lines->DashelTree.FindNode(Box->UID())->NodeId);
  }
  // Turns the UID of a group or dashboard into its node id. The result of FindNode is used
  // unchecked, so the item must be in the tree; for a deleted one FindNode gives null.
  TUID NodeOf(const TUID& item) const { return Nav.FTree.FindNode(item)->NodeId; }
};

// A dashboard path ends with the internal name in parentheses. For an item, the last argument
// chooses between the path inside its dashboard, "Box/Chart", and the one in the navigation,
// "Sales - Detail - Chart". The latter skips the container, and also the dashboard "Lines",
// because that is alone in its tab. Unknown dashboards give "Unknown UID", unknown items an empty
// text.
TEST_F(NavigationTree, PathsNameTheMenusTabsAndSharedTabs) {
  const struct {
    const char* name;
    std::string path;
    std::string expected;
  } rows[] = {
      {"AloneInItsTab", Nav.GetDashboardPath(Lines->FUID), "Sales/Detail/Lines (lines)"},
      // A dashboard that shares its tab lists its display name twice.
      {"SharingItsTab", Nav.GetDashboardPath(Orders->FUID), "Sales/Overview/Orders/Orders (orders)"},
      {"InternalNameMadeFromDisplayName", Nav.GetDashboardPath(Returns->FUID),
       "Sales/Overview/Returns/Returns (Returns)"},
      {"UnknownDashboard", Nav.GetDashboardPath(TUID(0x99, 1)), "Unknown UID"},
      {"ItemInsideItsDashboard", Nav.GetDashboardItemPath(Chart->UID(), "/", true), "Box/Chart"},
      {"ItemInTheNavigation", Nav.GetDashboardItemPath(Chart->UID(), " - ", false), "Sales - Detail - Chart"},
      {"UnknownItem", Nav.GetDashboardItemPath(TUID(0x99, 2), "/", true), ""},
  };
  for (const auto& row : rows) EXPECT_EQ(row.path, row.expected) << row.name;
}

TEST_F(NavigationTree, DeletingTheLastDashboardOfATabTakesTheTabAlong) {
  // Copied first, because both objects are gone after the deletion and their pointers can no
  // longer be read.
  const TUID lines = Lines->FUID, detail = Detail->FUID;
  EXPECT_TRUE(Nav.DeleteItem(lines));
  EXPECT_EQ(Nav.FindDashboard(lines), nullptr);
  EXPECT_EQ(Nav.FDashboards.size(), 2u);
  EXPECT_EQ(Nav.FTree.FindNode(lines), nullptr);
  EXPECT_EQ(Nav.FGroups.Find(detail), nullptr);
  EXPECT_EQ(Nav.FTree.FindNode(detail), nullptr);
  // The menu keeps its other tab with both dashboards.
  EXPECT_NE(Nav.FGroups.Find(Overview->FUID), nullptr);
  // The tree began with six nodes, one menu, two tabs and three dashboards; Lines and Detail have
  // left it.
  EXPECT_EQ(Nav.FTree.size(), 4u);
}

TEST_F(NavigationTree, DeletingAGroupDeletesWhatHangsUnderItButNeverTheLastDashboard) {
  const TUID overview = Overview->FUID, menu = Menu->FUID;
  // Takes Orders and Returns along, so that Lines is the only dashboard left for the refusal
  // below.
  EXPECT_TRUE(Nav.DeleteGroup(overview));
  EXPECT_EQ(Nav.FDashboards.size(), 1u);
  EXPECT_EQ(Nav.FGroups.Find(overview), nullptr);
  // Lines is the last dashboard: it stays, and so do its tab and menu.
  EXPECT_FALSE(Nav.DeleteItem(menu));
  EXPECT_EQ(Nav.FDashboards.size(), 1u);
  EXPECT_NE(Nav.FGroups.Find(menu), nullptr);
  EXPECT_NE(Nav.FTree.FindNode(Lines->FUID), nullptr);
}

TEST_F(NavigationTree, RemovingAContainerRemovesItsChildrenAndRecentresTheSiblings) {
  // Sits in the left pane until Box is removed; as the only item left it then has to move to the
  // centre.
  TDashboardItem* side =
      Lines->AddDashboardItem(std::make_unique<TOtherItem>(Lines, "Side", dtLeftPane), TUID::TreeRootId());
  const TUID box = Box->UID(), chart = Chart->UID();
  // Ownership passes to the caller, so Box stays alive and its UID can still be read, while Chart
  // inside it is no longer found on the dashboard or in its tree.
  const std::unique_ptr<TDashboardItem> removed = Lines->RemoveDashboardItem(box);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->UID(), box);
  EXPECT_EQ(Lines->FindDashboardItem(chart), nullptr);
  EXPECT_EQ(Lines->DashelTree.FindNode(chart), nullptr);
  ASSERT_EQ(Lines->GetDashboardItems().size(), 1u);
  EXPECT_EQ(Lines->GetDashboardItems()[0], side);
  EXPECT_EQ(side->Position, dtCenterPane);
  // Only the node of "Side" is left, as those of Box and Chart went together.
  EXPECT_EQ(Lines->DashelTree.size(), 1u);
}

// The regular shape is menu, tab, dashboard, and depth decides what a misplaced menu or tab turns
// into: a menu inside a menu becomes a tab, a tab at the top becomes a menu. In the last case its
// dashboard then lacks a tab and gets one with its own name, so tab "Top" holding "A" ends as
// "M:Top{T:A{A}}".
TEST(NavigationRepair, FixTreeRestoresMenusTabsAndDashboards) {
  const lu_test::SeededUIDs seeded;  // new groups draw UIDs
  using TBuild = std::function<void(TNavInfo&)>;
  const auto nodeOf = [](TNavInfo& nav, const TUID& item) { return nav.FTree.FindNode(item)->NodeId; };
  // Returns the node id of the new group, so calls can be nested: the inner call is an argument
  // and runs first, which adds the menu before the tab inside it.
  const auto group = [&](TNavInfo& nav, const char* name, TNavInfoType type, const TUID& parent) {
    return nodeOf(nav, nav.AddGroup(name, type, parent)->FUID);
  };
  const auto dashboard = [](TNavInfo& nav, const char* name, const TUID& parent) {
    nav.AddDashboard(name, "", parent, TUID());
  };
  const TUID root = TUID::TreeRootId();
  const struct {
    const char* name;
    // The builders capture the helpers and the root id by reference; these are declared above the
    // table and outlive it.
    TBuild build;
    // A submenu at the top keeps its place and gets a new menu and tab inside it. A
    // dashboard-level group at the top is itself wrapped in a new menu and tab, while directly
    // under a menu it stays and needs no tab.
    std::string expected;
  } rows[] = {
      {"ShapeKept",
       [&](TNavInfo& nav) { dashboard(nav, "A", group(nav, "Tab", niDashboardTab, group(nav, "Menu", niDashboardMenu, root))); },
       "M:Menu{T:Tab{A}}"},
      {"DashboardAtTheRootGoesIntoANewMenuLast",
       [&](TNavInfo& nav) {
         // Stands at the root ahead of "Menu", yet the menu made for it comes after "Menu" in the
         // expected text: wrapping does not keep the old position.
         dashboard(nav, "Loose", root);
         dashboard(nav, "A", group(nav, "Tab", niDashboardTab, group(nav, "Menu", niDashboardMenu, root)));
       },
       "M:Menu{T:Tab{A}},M:New menu{T:New tab{Loose}}"},
      {"DashboardUnderAMenuGetsATabNamedAfterIt",
       [&](TNavInfo& nav) { dashboard(nav, "Sales", group(nav, "Menu", niDashboardMenu, root)); },
       "M:Menu{T:Sales{Sales}}"},
      {"MenuInAMenuBecomesATab",
       [&](TNavInfo& nav) {
         dashboard(nav, "A", group(nav, "Inner", niDashboardMenu, group(nav, "Menu", niDashboardMenu, root)));
       },
       "M:Menu{T:Inner{A}}"},
      {"TabAtTheTopBecomesAMenu",
       [&](TNavInfo& nav) { dashboard(nav, "A", group(nav, "Top", niDashboardTab, root)); },
       "M:Top{T:A{A}}"},
      {"DashboardUnderASubmenuGoesIntoANewMenu",
       [&](TNavInfo& nav) { dashboard(nav, "A", group(nav, "Sub", niDashboardSubMenu, root)); },
       "S:Sub{M:New menu{T:New tab{A}}}"},
      {"DashboardLevelGroupAtTheTopIsWrapped",
       [&](TNavInfo& nav) { dashboard(nav, "A", group(nav, "Old", niDashboard, root)); },
       "M:New menu{T:New tab{D:Old{A}}}"},
      {"DashboardLevelGroupUnderAMenuStays",
       [&](TNavInfo& nav) { dashboard(nav, "A", group(nav, "Old", niDashboard, group(nav, "Menu", niDashboardMenu, root))); },
       "M:Menu{D:Old{A}}"},
  };
  for (const auto& row : rows) {
    // A new application for each row, so that no groups or dashboards carry over.
    TApplication app(nullptr);
    TNavInfo& nav = app.NavInfo();
    row.build(nav);
    nav.FixTree(root);
    EXPECT_EQ(Shape(nav), row.expected) << row.name;
    // The repaired tree is left as it is by a second repair.
    nav.FixTree(root);
    EXPECT_EQ(Shape(nav), row.expected) << row.name << " again";
  }
}

// The old words do not match the kinds by name: "tablist" is a menu, "alterlist" a tab and
// "menulist" a submenu. An unknown word and a missing type both load as niRoot instead of failing.
TEST(NavigationGroups, OldTypeWordsLoadAsTheirKindAndSaveAsNumbers) {
  const struct {
    const char* name;
    const char* word;
    TNavInfoType type;
    std::string saved;
  } rows[] = {
      {"Tablist", "tablist", niDashboardMenu, "3"},
      {"Alterlist", "alterlist", niDashboardTab, "2"},
      {"Menulist", "menulist", niDashboardSubMenu, "4"},
      {"Dashboard", "dashboard", niDashboard, "1"},
      {"Root", "root", niRoot, "0"},
      {"UnknownWord", "tab", niRoot, "0"},
      {"NoType", nullptr, niRoot, "0"},
  };
  for (const auto& row : rows) {
    TNavInfoGroup written;
    written.FUID = TUID(0x10, 0x20);
    written.Name = "Sales";
    const TBXMLNodePtr node = MakeBXMLNode("group");
    // Saving in the current form supplies a complete node. After that only its type is replaced by
    // the old word, or removed for the row without one.
    written.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
    if (row.word)
      node->FindChild("Type")->SetValue(row.word);
    else
      node->RemoveChild(node->FindChild("Type"));
    TNavInfoGroup read;
    // One major below MajorNavInfoTypeNumbers, the last one in which the type is read as a word.
    read.tofromXML(lu_test::VersionLoadSave(lseLoadXML, MajorNavInfoTypeNumbers - 1, CurrentMinorFormatVersion), node);
    EXPECT_EQ(read.Type, row.type) << row.name;
    EXPECT_EQ(read.Name, "Sales") << row.name;
    // A fresh node, so the number checked below comes from this save and not from the node that
    // still holds the old word.
    const TBXMLNodePtr saved = MakeBXMLNode("group");
    read.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), saved);
    EXPECT_EQ(saved->FindChild("Type")->Value(), row.saved) << row.name;
  }
  // From major 212 on the number is read.
  TNavInfoGroup menu;
  menu.FUID = TUID(0x10, 0x21);
  menu.Type = niDashboardMenu;
  const TBXMLNodePtr node = MakeBXMLNode("group");
  menu.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  TNavInfoGroup read;
  // Loads at exactly the major where numbers begin, so together with the rows above both sides of
  // the boundary are covered.
  read.tofromXML(lu_test::VersionLoadSave(lseLoadXML, MajorNavInfoTypeNumbers, CurrentMinorFormatVersion), node);
  EXPECT_EQ(read.Type, niDashboardMenu);
  // The JSON form describes the enumeration beside the number.
  const TBXMLNodePtr json = MakeBXMLNode("group");
  menu.tofromXML(lu_test::CurrentLoadSave(lseSaveJson), json);
  const TBXMLNodePtr described = json->FindChild("Type-$type");
  // The lines below dereference this node, so the test has to stop here when it is missing.
  ASSERT_NE(described, nullptr);
  EXPECT_EQ(described->FindChild("type")->Value(), "EnumValue");
  EXPECT_EQ(described->FindChild("size")->Value(), "5");
  EXPECT_EQ(described->FindChild("name")->Value(), "TNavInfoType");
}

TEST_F(NavigationTree, DeletingTheOnlyDashboardKeepsIt) {
  // Deleting Orders and then Returns empties Overview, which goes as well, so a single menu, tab
  // and dashboard are left.
  ASSERT_TRUE(Nav.DeleteItem(Orders->FUID));
  ASSERT_TRUE(Nav.DeleteItem(Returns->FUID));
  const std::string before = Shape(Nav);
  EXPECT_EQ(before, "M:Sales{T:Detail{Lines}}");
  EXPECT_FALSE(Nav.DeleteItem(Lines->FUID));
  EXPECT_EQ(Shape(Nav), before);
  ASSERT_EQ(Nav.FDashboards.size(), 1u);
  // Compares the pointer, so the dashboard has to be the same object and not one made anew.
  EXPECT_EQ(Nav.FDashboards.front().get(), Lines);
  EXPECT_EQ(Nav.FGroups.size(), 2u);
}

// The deletion climbs: without "Alone" the tab "Only" is empty, and without that tab the menu
// "Other" is. Of five groups, Sales, Overview and Detail remain.
TEST_F(NavigationTree, DeletingTheLastTabOfAMenuTakesTheMenuAlong) {
  TNavInfoGroup* other = Nav.AddGroup("Other", niDashboardMenu, TUID::TreeRootId());
  TNavInfoGroup* tab = Nav.AddGroup("Only", niDashboardTab, NodeOf(other->FUID));
  TDashboard* alone = Nav.AddDashboard("Alone", "", NodeOf(tab->FUID), TUID());
  EXPECT_TRUE(Nav.DeleteItem(alone->FUID));
  EXPECT_EQ(Shape(Nav), "M:Sales{T:Overview{Orders,Returns},T:Detail{Lines}}");
  EXPECT_EQ(Nav.FGroups.size(), 3u);
  // An unknown UID is an assertion failure, whereas false means that something was kept because it
  // was the last dashboard.
  EXPECT_THROW(Nav.DeleteItem(TUID(0x99, 3)), lu::AssertionFailure);
}

// The same call serves dashboards and groups, and the UID decides which is meant. For a dashboard
// only the display name changes; the internal name stays "orders".
TEST_F(NavigationTree, RenamingSetsADashboardsDisplayNameOrAGroupsName) {
  Nav.RenameItem(Orders->FUID, "Bookings");
  Nav.RenameItem(Overview->FUID, "Summary");
  EXPECT_EQ(Orders->DisplayName, "Bookings");
  EXPECT_EQ(Orders->InternalName, "orders");
  EXPECT_EQ(Overview->Name, "Summary");
  EXPECT_EQ(Shape(Nav), "M:Sales{T:Summary{Bookings,Returns},T:Detail{Lines}}");
  EXPECT_THROW(Nav.RenameItem(TUID(0x99, 4), "x"), lu::AssertionFailure);
}

TEST_F(NavigationTree, DuplicatingADashboardAppendsTheCopyToItsTab) {
  TDashboardItem* panel =
      Orders->AddDashboardItem(std::make_unique<TDashboardItemContainer>(Orders, "Panel", dtCenterPane), TUID::TreeRootId());
  // Returns the tree node of the copy, whose Item.UID leads to the new dashboard.
  const TSmallGroupedListItem* node = Nav.DuplicateNode(Orders->FUID);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(Shape(Nav), "M:Sales{T:Overview{Orders,Returns,Orders},T:Detail{Lines}}");
  const TDashboard* copy = Nav.FindDashboard(node->Item.UID);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, Orders);
  EXPECT_EQ(node->Type, glDashboard);
  // Parent.UID holds the node id of the parent, not the UID of the group, hence the lookup through
  // NodeOf.
  EXPECT_EQ(node->Parent.UID, NodeOf(Overview->FUID));
  // The copy repeats the display name but gets no internal name, so "orders" still belongs to one
  // dashboard only.
  EXPECT_EQ(copy->InternalName, "");
  EXPECT_EQ(Orders->InternalName, "orders");
  // The content is copied with new UIDs.
  ASSERT_EQ(copy->Dashels.size(), 1u);
  EXPECT_EQ(copy->Dashels[0]->Name, "Panel");
  EXPECT_NE(copy->Dashels[0]->UID(), panel->UID());
  // The original keeps its item, so the content was copied and not moved.
  EXPECT_EQ(Orders->Dashels.size(), 1u);
}

TEST_F(NavigationTree, DuplicatingATabPutsTheCopyRightAfterIt) {
  const TSmallGroupedListItem* node = Nav.DuplicateNode(Overview->FUID);
  ASSERT_NE(node, nullptr);
  // Unlike the copy of a dashboard, which goes to the end of its tab, the copy of a tab is
  // inserted before the next sibling, here Detail.
  EXPECT_EQ(Shape(Nav), "M:Sales{T:Overview{Orders,Returns},T:Overview{Orders,Returns},T:Detail{Lines}}");
  const TNavInfoGroup* copy = Nav.FGroups.Find(node->Item.UID);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, Overview);
  EXPECT_EQ(copy->Type, niDashboardTab);
  const std::vector<TSmallGroupedListItem*> children = Nav.FTree.Children(node->NodeId);
  ASSERT_EQ(children.size(), 2u);
  for (const TSmallGroupedListItem* child : children) {
    const TDashboard* dashboard = Nav.FindDashboard(child->Item.UID);
    ASSERT_NE(dashboard, nullptr);
    // The tab's dashboards must be new objects too; a copied tab that pointed to Orders and
    // Returns would show the same text.
    EXPECT_NE(dashboard, Orders);
    EXPECT_NE(dashboard, Returns);
    EXPECT_EQ(dashboard->InternalName, "");
  }
  // Three dashboards before, plus copies of the two in the tab.
  EXPECT_EQ(Nav.FDashboards.size(), 5u);
}

// Only dashboards are copied: the menu's first tab fails, after the new menu and the copy of the
// dashboard before it were made.
TEST_F(NavigationTree, DuplicatingAMenuFailsAtItsFirstTabKeepingWhatWasMade) {
  const TDashboard* early = Nav.AddDashboard("Early", "early", NodeOf(Menu->FUID), TUID());
  // A dashboard added under the menu lands behind the tabs, so it is moved in front of Overview.
  // Otherwise the copying would fail at Overview before any dashboard was copied.
  Nav.FTree.DragNode(NodeOf(early->FUID), NodeOf(Overview->FUID), "DragBefore");
  ASSERT_EQ(Shape(Nav), "M:Sales{Early,T:Overview{Orders,Returns},T:Detail{Lines}}");
  const size_t groups = Nav.FGroups.size(), dashboards = Nav.FDashboards.size();
  // Caught by hand because the text of the failure is checked as well. ADD_FAILURE does not end
  // the test, so the state is still compared if nothing is thrown.
  try {
    Nav.DuplicateNode(Menu->FUID);
    ADD_FAILURE() << "the tab was copied";
  } catch (const lu::AssertionFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("false"), std::string::npos) << failure.what();
  }
  EXPECT_EQ(Shape(Nav), "M:Sales{Early,T:Overview{Orders,Returns},T:Detail{Lines}},M:Sales{Early}");
  // Nothing is rolled back: the new menu and the copy of "Early" remain, one more group and one
  // more dashboard.
  EXPECT_EQ(Nav.FGroups.size(), groups + 1);
  EXPECT_EQ(Nav.FDashboards.size(), dashboards + 1);
  EXPECT_THROW(Nav.DuplicateNode(TUID(0x99, 5)), lu::AssertionFailure);
}

TEST_F(NavigationTree, VisibilityOfGroupsAndTheFirstVisibleDashboard) {
  // An empty or blank expression sets no condition. One that does not compile hides the group and
  // raises no error.
  const struct {
    const char* name;
    std::string expression;
    bool visible;
  } groups[] = {
      {"Empty", "", true},
      {"Blank", "   ", true},
      {"True", "1=1", true},
      {"False", "1=0", false},
      {"DoesNotCompile", "nosuchfunction(", false},
  };
  for (const auto& row : groups) {
    Overview->VisibilityExpression.SetText(row.expression);
    EXPECT_EQ(Overview->IsVisible(App.MultiDataSet()), row.visible) << row.name;
  }
  Overview->VisibilityExpression.SetText("");

  const struct {
    const char* name;
    // Expressions for Orders, for its tab Overview and for Lines; Returns has none. Hiding Orders
    // leaves Returns and Lines, a count of 2 with Returns first. Hiding Overview takes out Orders
    // and Returns together, which leaves Lines and a count of 1.
    std::string orders, overview, lines;
    const TDashboard* first;
    int32_t count;
  } rows[] = {
      {"AllVisible", "", "", "", Orders, 3},
      {"FirstHidden", "false", "", "", Returns, 2},
      {"TabHidden", "", "false", "", Lines, 1},
      {"NoneVisible", "", "false", "false", nullptr, 0},
  };
  for (const auto& row : rows) {
    Orders->VisibilityExpression.SetText(row.orders);
    Overview->VisibilityExpression.SetText(row.overview);
    Lines->VisibilityExpression.SetText(row.lines);
    EXPECT_EQ(Nav.FindFirstVisibleDashboard(), row.first) << row.name;
    // Filled with node ids rather than item UIDs, so the checks below translate through NodeOf.
    std::set<TUID> enabled;
    EXPECT_EQ(Nav.CountVisibleDashboards(TUID::TreeRootId(), enabled), row.count) << row.name;
    const auto marked = [&](const TUID& item) { return enabled.contains(NodeOf(item)); };
    // The menu has no expression of its own, but it is marked only when at least one dashboard
    // below it is visible.
    EXPECT_EQ(marked(Menu->FUID), row.count > 0) << row.name;
    EXPECT_EQ(marked(Orders->FUID), row.orders.empty() && row.overview.empty()) << row.name;
    EXPECT_EQ(marked(Overview->FUID), row.overview.empty()) << row.name;
    EXPECT_EQ(marked(Lines->FUID), row.lines.empty()) << row.name;
    EXPECT_FALSE(enabled.contains(TUID::TreeRootId())) << row.name;
  }
}

TEST_F(NavigationTree, PathsWithoutInternalNameAndWithATabNamedLikeItsMenu) {
  // Clearing the name later is not the same as adding a dashboard without one: nothing is filled
  // in again, so the path loses its parenthesised part and the last of the path parts is empty.
  Lines->InternalName.clear();
  EXPECT_EQ(Nav.GetDashboardPath(Lines->FUID), "Sales/Detail/Lines");
  EXPECT_EQ(Nav.GetDashboardPathParts(Lines->FUID, true), (std::vector<std::string>{"Sales", "Detail", ""}));
  EXPECT_EQ(Nav.GetDashboardPathParts(Orders->FUID, true),
            (std::vector<std::string>{"Sales", "Overview", "orders"}));
  // The extra text goes between the dashboard's part of the path and the item.
  EXPECT_EQ(Nav.GetDashboardItemPath(Chart->UID(), "/", false, "Extra", true), "Sales/Detail/Extra/Chart");
  // The tab now has the name of its menu, and such a repetition is listed once:
  // "Sales/Sales/Lines" shortens to "Sales/Lines".
  Nav.RenameItem(Detail->FUID, "Sales");
  EXPECT_EQ(Nav.GetItemPathParts(Lines->FUID), (std::vector<std::string>{"Sales"}));
  EXPECT_EQ(Nav.GetDashboardPath(Lines->FUID), "Sales/Lines");
  EXPECT_EQ(Nav.GetDashboardItemPath(Chart->UID(), " - ", false), "Sales - Chart");
  // An item named like the tab that holds it is not listed twice.
  Chart->Name = "Sales";
  EXPECT_EQ(Nav.GetDashboardItemPath(Chart->UID(), "/", false), "Sales");
  // The temporary id gives an empty list, not an assertion failure.
  EXPECT_TRUE(Nav.GetItemPathParts(TUID::TempId()).empty());
}

// The search goes by the item's ID and not by its Name: "orders.Chart" finds the item named "Other
// chart". A name without a dashboard counts only if it is unique, so "Box" is found, while
// "Chart", present on Lines and on Orders, gives null. A second dot does not start a third part;
// the lookup then fails.
TEST_F(NavigationTree, ItemsAreFoundByNameWithOneTwoOrThreeParts) {
  Chart->SetID("Chart");
  TDashboardItem* ordersChart =
      Orders->AddDashboardItem(std::make_unique<TOtherItem>(Orders, "Other chart", dtCenterPane), TUID::TreeRootId());
  ordersChart->SetID("Chart");
  Box->SetID("Box");
  const struct {
    const char* name;
    std::string text;
    const TDashboardItem* expected;
  } rows[] = {
      {"DashboardAndItem", "lines.Chart", Chart},
      {"LetterCaseIgnored", "LINES.chart", Chart},
      {"OtherDashboard", "orders.Chart", ordersChart},
      {"ItemOnlyOnOneDashboard", "Box", Box},
      {"ItemOnTwoDashboards", "Chart", nullptr},
      {"UnknownDashboard", "nope.Chart", nullptr},
      {"UnknownItem", "lines.Nope", nullptr},
      {"ThreePartsAreOneName", "lines.Chart.x", nullptr},
      {"EmptyItemPart", "lines.", nullptr},
      {"Empty", "", nullptr},
  };
  for (const auto& row : rows) EXPECT_EQ(Nav.FindDashboardItemByName(row.text), row.expected) << row.name;
}

// An application with a core whose translator reads a locale file of a temporary folder.
class TranslatedPaths : public lu_test::SeededUIDs, public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    // The base class goes first, because At and the core below need the temporary folder.
    TempFolderTest::SetUp();
    Core.emplace(At("cfg/"), atWebLive);
    App = std::make_unique<TApplication>(Core.get());
    App->Opened = true;
  }
  // Menu "Sales", its tab "Detail", and in the tab the dashboards "Lines" (returned) and "Other".
  TDashboard* AddSalesDetailLines() {
    TNavInfo& nav = App->NavInfo();
    TNavInfoGroup* menu = nav.AddGroup("Sales", niDashboardMenu, TUID::TreeRootId());
    TNavInfoGroup* tab = nav.AddGroup("Detail", niDashboardTab, nav.FTree.FindNode(menu->FUID)->NodeId);
    const TUID tabNode = nav.FTree.FindNode(tab->FUID)->NodeId;
    TDashboard* lines = nav.AddDashboard("Lines", "lines", tabNode, TUID());
    // Shares the tab with Lines, so that item paths name the dashboard; alone in its tab it would
    // be left out.
    nav.AddDashboard("Other", "other", tabNode, TUID());
    return lines;
  }
  // Declared before App, which keeps a pointer to this core: members are destroyed in reverse
  // order, so the application goes first.
  lu_test::TCoreOnRoot Core;
  std::unique_ptr<TApplication> App;
};

TEST_F(TranslatedPaths, NamesGoThroughTheLocaleFile) {
  const std::string file = At("nl.json");
  // Keys are the stored names, values their translations.
  WriteFile(file, R"({"Sales": "Verkoop", "Detail": "Details", "Lines": "Regels", "Chart": "Grafiek"})");
  TTableItemLocale* locale = App->GetTableItemLocale(NoDependencyTracking);
  locale->setEndUserState("nl", ReadFile(file));
  TNavInfo& nav = App->NavInfo();
  TDashboard* lines = AddSalesDetailLines();
  TDashboardItem* chart =
      lines->AddDashboardItem(std::make_unique<TOtherItem>(lines, "Chart", dtCenterPane), TUID::TreeRootId());

  std::set<TUID> reported;
  // Collects each UID the path functions report as something their result depends on. It writes
  // into the set above by reference, so that set must outlive it.
  const TDependencyCallback callback([&](TUID uid) { reported.insert(uid); });
  // The last part is the internal name "lines", which is not translated even though "Lines" has an
  // entry. The call below ends with the display name and so gives "Regels".
  EXPECT_EQ(nav.GetDashboardPathParts(lines->FUID, false, callback),
            (std::vector<std::string>{"Verkoop", "Details", "lines"}));
  EXPECT_EQ(nav.GetItemPathParts(lines->FUID, false, callback),
            (std::vector<std::string>{"Verkoop", "Details", "Regels"}));
  EXPECT_EQ(nav.GetDashboardItemPath(chart->UID(), "/", false, "", false, callback), "Verkoop/Details/Regels/Grafiek");
  EXPECT_EQ(nav.GetDashboardItemPath(chart->UID(), "/", true, "", false, callback), "Grafiek");
  // A translated path changes with the language, so the locale item has to be among the reported
  // dependencies.
  EXPECT_TRUE(reported.contains(locale->UID()));
  // Untranslated, and the designer's path, keep the stored names.
  EXPECT_EQ(nav.GetDashboardItemPath(chart->UID(), "/", false), "Sales/Detail/Lines/Chart");
  EXPECT_EQ(nav.GetDashboardPath(lines->FUID), "Sales/Detail/Lines/Lines (lines)");
}

TEST_F(TranslatedPaths, TheViewersPathIsTranslated) {
  // Has no entries for "Lines" and "Chart", so these keep their stored names in the expected path
  // next to the translated ones.
  App->GetTableItemLocale(NoDependencyTracking)->setEndUserState("nl", R"({"Sales": "Verkoop", "Detail": "Details"})");
  TDashboard* lines = AddSalesDetailLines();
  TDashboardItem* chart =
      lines->AddDashboardItem(std::make_unique<TOtherItem>(lines, "Chart", dtCenterPane), TUID::TreeRootId());
  TJSONObject json;
  chart->WriteViewerJSON(json);
  EXPECT_THAT(json.GetJSON(), testing::HasSubstr(R"("displaypath":"Verkoop - Details - Lines - Chart")"));
}

TEST_F(TranslatedPaths, AViewNamesItsItemAfterTheDashboardOnlyWhenTheDashboardHoldsOthers) {
  // An empty locale translates nothing, so the paths below show the stored names.
  App->GetTableItemLocale(NoDependencyTracking)->setEndUserState("nl", "{}");
  TDashboard* lines = AddSalesDetailLines();
  auto* first = static_cast<TDashboardItemView*>(lines->AddDashboardItem(
      std::make_unique<TDashboardItemView>(lines, "First", dtCenterPane), TUID::TreeRootId()));
  // As the only item of its dashboard the view takes the dashboard's path; its own name is added
  // once a second item exists.
  EXPECT_EQ(first->FView->GetPathText("/"), "Sales/Detail/Lines");
  auto* second = static_cast<TDashboardItemView*>(lines->AddDashboardItem(
      std::make_unique<TDashboardItemView>(lines, "Second", dtCenterPane), TUID::TreeRootId()));
  EXPECT_EQ(second->FView->GetPathText("/"), "Sales/Detail/Lines/Second");
  EXPECT_EQ(second->FView->GetPathText(" - "), "Sales - Detail - Lines - Second");
  // A dashboard named like its item does not list the name twice.
  second->Name = "Lines";
  EXPECT_EQ(second->FView->GetPathText("/"), "Sales/Detail/Lines");

  TView alone(nullptr, App.get());
  // The assertion handler has to come first: handlers are tried in order, and the one for
  // std::runtime_error would also take exceptions derived from it.
  try {
    alone.GetPathText("/");
    ADD_FAILURE() << "a view without item has no path";
  } catch (const lu::AssertionFailure&) {
    ADD_FAILURE() << "a runtime error, not an assertion";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Object is nullptr");
  }
}

TEST_F(TranslatedPaths, AnOldSizeMethodIsReportedWithTheViewsPath) {
  App->GetTableItemLocale(NoDependencyTracking)->setEndUserState("nl", "{}");
  TNavInfo& nav = App->NavInfo();
  TNavInfoGroup* menu = nav.AddGroup("Sales", niDashboardMenu, TUID::TreeRootId());
  TDashboard* lines = nav.AddDashboard("Lines", "lines", nav.FTree.FindNode(menu->FUID)->NodeId, TUID());
  // A view's path names the item only when the dashboard holds others. With this one present the
  // warning ends in "Second", and without a tab the path is just "Sales/Second".
  lines->AddDashboardItem(std::make_unique<TDashboardItemView>(lines, "First", dtCenterPane), TUID::TreeRootId());
  auto* second = static_cast<TDashboardItemView*>(lines->AddDashboardItem(
      std::make_unique<TDashboardItemView>(lines, "Second", dtCenterPane), TUID::TreeRootId()));
  TViewSettings stored(nullptr);
  stored.UserSizeMethod = usersizeDeprecatedMax;
  // Both parts are bound, so the document stays in scope for as long as its root is read.
  auto [root, document] = stored.SaveToDocument();
  // Discards earlier messages, because the check below compares the complete list.
  TakeCollectedLogMessages();
  // Read as a format older than MinorNoMinMaxSizeMethods, the stored maximum is replaced by the
  // sum and a warning is logged. The settings belong to the view of "Second", which is how its
  // path gets into the message.
  second->FView->Settings.tofromXML(lu_test::BeforeMinor(lseLoadXML, MinorNoMinMaxSizeMethods), root);
  EXPECT_EQ(second->FView->Settings.UserSizeMethod, usersizeSum);
  EXPECT_EQ(TakeCollectedLogMessages(), (std::vector<std::string>{"Warning: Size methods 'min' and 'max' are no "
                                                                  "longer available on Sales/Second."}));
}

// A world whose navigation's active dashboard holds the items of a row.
class ActiveItemPicks : public lu_test::SeededUIDs, public testing::Test {
 public:
  lu_test::TSystemItemWorld World;
  TNavInfo& Nav = World.App.NavInfo();
  TDashboard* Dash = nullptr;

  void SetUp() override {
    Dash = Nav.AddDashboard("Dash", "", TUID::TreeRootId(), TUID());
    // The empty UID is resolved within the active dashboard, so the items that a test adds to Dash
    // are the candidates.
    Nav.FDashboards.ActiveDashboard = Dash;
  }
  template <class T>
  T* Add(const std::string& name, TDashboardItemType position, const TDashboardItem* parent = nullptr) {
    // Without a parent the item goes to the root of the dashboard's tree; otherwise the parent
    // must already be on Dash, since its node is used unchecked.
    const TUID parentNode = parent ? Dash->DashelTree.FindNode(parent->UID())->NodeId : TUID::TreeRootId();
    return static_cast<T*>(Dash->AddDashboardItem(std::make_unique<T>(Dash, name, position), parentNode));
  }
  TTableItemActiveDashboardItem* System() { return World.App.GetTableItemActiveDashboardItem(NoDependencyTracking); }
};

TEST_F(ActiveItemPicks, TheEmptyUIDPicksTheFirstViewOrNativeItemThatIsOpen) {
  const struct {
    const char* name;
    // Fills the emptied dashboard and returns the item that should be picked, or null when none
    // qualifies.
    std::function<const TDashboardItem*(ActiveItemPicks&)> build;
  } rows[] = {
      {"FirstView",
       [](ActiveItemPicks& f) -> const TDashboardItem* {
         f.Add<TOtherItem>("Other", dtCenterPane);
         return f.Add<TDashboardItemView>("View", dtCenterPane);
       }},
      {"NativeItemCounts",
       [](ActiveItemPicks& f) -> const TDashboardItem* {
         // Stands before the view and is picked, so it counts as much as a view does.
         TDashboardItem* html = f.Add<TDashboardItemHTMLExpression>("Html", dtCenterPane);
         f.Add<TDashboardItemView>("View", dtCenterPane);
         return html;
       }},
      {"TabContainerGivesItsFirstTab",
       [](ActiveItemPicks& f) -> const TDashboardItem* {
         auto* tabs = f.Add<TDashboardItemContainer>("Tabs", dtCenterPane);
         tabs->isTabContainer = true;
         // An item of this type is passed over at the top level, as the first row shows, but as
         // the first tab of a tab container it is picked, even ahead of the view in the next tab.
         TDashboardItem* intro = f.Add<TOtherItem>("Intro", dtCenterPane, tabs);
         f.Add<TDashboardItemView>("View", dtCenterPane, tabs);
         return intro;
       }},
      {"CollapsedViewIsPassed",
       [](ActiveItemPicks& f) -> const TDashboardItem* {
         f.Add<TDashboardItemView>("Folded", dtBottomPane)->ToggleCollapsed();
         return f.Add<TDashboardItemView>("Open", dtCenterPane);
       }},
      {"AllCollapsed",
       [](ActiveItemPicks& f) -> const TDashboardItem* {
         f.Add<TDashboardItemView>("Top", dtTopPane)->ToggleCollapsed();
         f.Add<TDashboardItemView>("Bottom", dtBottomPane)->ToggleCollapsed();
         return nullptr;
       }},
      {"NoViewOrNativeItem",
       [](ActiveItemPicks& f) -> const TDashboardItem* {
         // Not marked as a tab container and without children, so it offers nothing to pick.
         f.Add<TDashboardItemContainer>("Box", dtCenterPane);
         return nullptr;
       }},
  };
  // All rows share one dashboard, so it is emptied first. The loop takes the front item until none
  // is left, because removing a container also removes its children and would upset a counted
  // loop.
  for (const auto& row : rows) {
    while (!Dash->Dashels.empty()) Dash->RemoveDashboardItem(Dash->Dashels[0]->UID());
    const TDashboardItem* expected = row.build(*this);
    // Passed as a variable, because the call writes the picked UID back into it; it stays empty
    // when no item qualifies.
    TUID picked;
    Nav.SetActiveDashboardItem(picked);
    EXPECT_EQ(picked, expected ? expected->UID() : TUID()) << row.name;
    EXPECT_EQ(System()->Input().ItemId, picked) << row.name;
    EXPECT_EQ(System()->Input().ItemType, expected ? aiDashboardItem : aiNone) << row.name;
    EXPECT_EQ(Nav.GetActiveDashboardItem(), expected) << row.name;
  }
}

TEST_F(ActiveItemPicks, AControlIsKindTwoAndTheSameInputTwiceNotifiesNothing) {
  TDashboardItem* view = Add<TDashboardItemView>("View", dtCenterPane);
  const TUID control = World.AddControl("Filter")->UID();
  EXPECT_TRUE(Nav.SetActiveDashboardItem(control));
  EXPECT_EQ(System()->Input().ItemType, aiFilter);
  // A control is active as a filter but is no dashboard item, so both the active item and the
  // active view are null.
  EXPECT_EQ(Nav.GetActiveDashboardItem(), nullptr);
  EXPECT_EQ(Nav.GetActiveView(), nullptr);

  EXPECT_TRUE(Nav.SetActiveDashboardItem(view->UID()));
  EXPECT_EQ(Nav.GetActiveDashboardItem(), view);
  EXPECT_EQ(Nav.GetActiveView(), static_cast<TDashboardItemView*>(view)->FView.get());
  EXPECT_EQ(Nav.GetActiveItemSettings(), view->GetSettingsConst());
  // Has to hold before the repeated call, otherwise the last check would prove nothing about it.
  ASSERT_TRUE(System()->Initialized());
  EXPECT_FALSE(Nav.SetActiveDashboardItem(view->UID()));
  EXPECT_TRUE(System()->Initialized()) << "the same input must not de-initialise the item";
}

TEST_F(ActiveItemPicks, ACollapsedItemThatBecomesActiveOpens) {
  Add<TDashboardItemView>("Open", dtCenterPane);
  TDashboardItem* folded = Add<TDashboardItemView>("Folded", dtBottomPane);
  folded->ToggleCollapsed();
  ASSERT_TRUE(folded->IsCollapsed());
  // Named by its UID, a collapsed item is accepted and opened, whereas the search for an empty UID
  // passes it over.
  EXPECT_TRUE(Nav.SetActiveDashboardItem(folded->UID()));
  EXPECT_FALSE(folded->IsCollapsed());
  EXPECT_EQ(Nav.GetActiveDashboardItem(), folded);
}


}  // namespace
