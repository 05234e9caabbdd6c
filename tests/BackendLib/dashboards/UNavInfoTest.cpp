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
      dashboard.Items.emplace_back(std::make_unique<TOtherItem>(&dashboard, "Other", dtCenterPane)).get();
  TDashboardItem* view = dashboard.Items.emplace_back(std::make_unique<TDashboardItemView>(&dashboard)).get();
  TDashboard elsewhere(&world.App);
  TDashboardItem* foreign = elsewhere.Items.emplace_back(std::make_unique<TDashboardItemView>(&elsewhere)).get();
  const TUID control = world.AddControl("Filter")->UID();
  TNavInfo navigation(world.App);
  navigation.CurrentDashboard = &dashboard;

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
    set.push_back(std::make_unique<TDashboard>(&world.App));
    set.back()->InternalName = name;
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

}  // namespace
