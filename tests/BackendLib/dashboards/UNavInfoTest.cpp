#include "dashboards/UNavInfo.h"

#include "application/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A dashboard item that is no view.
class TOtherItem : public TDashboardItem {
 public:
  using TDashboardItem::TDashboardItem;
  std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }
};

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
  navigation.FDashboards.ActiveDashboard = &dashboard;

  const struct {
    const char* name;
    TUID uid;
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
  TTableItemActiveDashboardItem* item = world.App.ActiveDashboardItemSystemItem(NoDependencyTracking);
  for (const auto& row : rows) {
    EXPECT_EQ(navigation.SetActiveDashboardItem(row.uid), row.changed) << row.name;
    EXPECT_EQ(item->Input().ItemId, row.active) << row.name;
    EXPECT_EQ(item->Input().ItemType, row.type) << row.name;
  }
}

TEST(NavInfo, WithoutAViewTheEmptyUIDLeavesNoActiveElement) {
  lu_test::TSystemItemWorld world;
  TNavInfo navigation(world.App);
  EXPECT_FALSE(navigation.SetActiveDashboardItem(TUID()));
  TTableItemActiveDashboardItem* item = world.App.ActiveDashboardItemSystemItem(NoDependencyTracking);
  EXPECT_EQ(item->Input().ItemId, TUID());
  EXPECT_EQ(item->Input().ItemType, aiNone);
}

TEST(SetOfDashboards, UniqueNamesFollowTheOtherDashboards) {
  lu_test::TSystemItemWorld world;
  TSetOfDashboards set;
  for (const char* name : {"Sales", "Sales3", "Cost_Centre", "Plan1"}) {
    TUID uid;
    set.AddDashboard(name, name, uid);
  }
  const TDashboard* sales = set[0].get();
  const struct {
    const char* name;
    std::string text;
    const TDashboard* leftOut;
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

// A menu "Sales" with the tabs "Overview" (dashboards "Orders" and "Returns") and "Detail" (dashboard
// "Lines"), the last holding an item "Chart" inside a container "Box".
class NavigationTree : public testing::Test {
 protected:
  TApplication App{nullptr};
  TNavInfo& Nav = App.NavInfo();
  TDashboard* Orders = nullptr;
  TDashboard* Returns = nullptr;
  TDashboard* Lines = nullptr;
  TNavInfoGroup* Menu = nullptr;
  TNavInfoGroup* Overview = nullptr;
  TNavInfoGroup* Detail = nullptr;
  TDashboardItem* Box = nullptr;
  TDashboardItem* Chart = nullptr;

  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    Menu = Nav.AddGroup("Sales", niDashboardMenu, TUID::TreeRootId());
    Overview = Nav.AddGroup("Overview", niDashboardTab, NodeOf(Menu->FUID));
    Detail = Nav.AddGroup("Detail", niDashboardTab, NodeOf(Menu->FUID));
    Orders = Nav.AddDashboard("Orders", "orders", NodeOf(Overview->FUID), TUID());
    Returns = Nav.AddDashboard("Returns", "", NodeOf(Overview->FUID), TUID());
    Lines = Nav.AddDashboard("Lines", "lines", NodeOf(Detail->FUID), TUID());
    Box = Lines->AddDashboardItem(std::make_unique<TOtherItem>(Lines, "Box", dtCenterPane), TUID::TreeRootId());
    Chart = Lines->AddDashboardItem(std::make_unique<TOtherItem>(Lines, "Chart", dtCenterPane),
                                    Lines->DashelTree.FindNode(Box->UID())->NodeId);
  }
  TUID NodeOf(const TUID& item) const { return Nav.FTree.FindNode(item)->NodeId; }
};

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
  const TUID lines = Lines->FUID, detail = Detail->FUID;
  EXPECT_TRUE(Nav.DeleteItem(lines));
  EXPECT_EQ(Nav.FindDashboard(lines), nullptr);
  EXPECT_EQ(Nav.FDashboards.size(), 2u);
  EXPECT_EQ(Nav.FTree.FindNode(lines), nullptr);
  EXPECT_EQ(Nav.FGroups.Find(detail), nullptr);
  EXPECT_EQ(Nav.FTree.FindNode(detail), nullptr);
  // The menu keeps its other tab with both dashboards.
  EXPECT_NE(Nav.FGroups.Find(Overview->FUID), nullptr);
  EXPECT_EQ(Nav.FTree.size(), 4u);
}

TEST_F(NavigationTree, DeletingAGroupDeletesWhatHangsUnderItButNeverTheLastDashboard) {
  const TUID overview = Overview->FUID, menu = Menu->FUID;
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
  TDashboardItem* side =
      Lines->AddDashboardItem(std::make_unique<TOtherItem>(Lines, "Side", dtLeftPane), TUID::TreeRootId());
  const TUID box = Box->UID(), chart = Chart->UID();
  const std::unique_ptr<TDashboardItem> removed = Lines->RemoveDashboardItem(box);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->UID(), box);
  EXPECT_EQ(Lines->FindDashboardItem(chart), nullptr);
  EXPECT_EQ(Lines->DashelTree.FindNode(chart), nullptr);
  ASSERT_EQ(Lines->GetDashboardItems().size(), 1u);
  EXPECT_EQ(Lines->GetDashboardItems()[0], side);
  EXPECT_EQ(side->Position, dtCenterPane);
  EXPECT_EQ(Lines->DashelTree.size(), 1u);
}

}  // namespace
