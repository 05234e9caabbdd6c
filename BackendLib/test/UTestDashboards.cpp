// Collapsible dashboard items: which items can collapse, how ExpandedByDefault and the cached
// collapsed state decide, and how collapsed items and containers leave the visible set.
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableEdit.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <cstdint>
#include <functional>
#include <string>

namespace DudizezAzevoz::UTestDashboards {

struct MyTester : TTester {
  // Every collapsible item of the application computes its state from ExpandedByDefault again.
  std::function<void()> ResetCollapsedStates = [this] {
    for (const auto& dashboard : FApplication->NavInfo().FDashboards)
      for (TDashboardItem* item : dashboard->GetDashboardItems())
        if (item->IsCollapsible()) item->ForgetCollapsed();
  };

  static int32_t VisibleCount(TDashboardItem* item) {
    return static_cast<int32_t>(item->GetDashboard()->GetVisibleItemUIDs().size());
  }

  TDashboardItem* NewPane(const std::string& kind, const std::string& name, const std::string& parent) {
    NewItem(kind, name, parent);
    TDashboardItem* item = FindDashboardItem(name);
    Check(item != nullptr, "Item not found: " + name);
    item->Position = dtBottomPane;
    item->showheader = true;
    return item;
  }

  void TestCollapsibleItems() {
    StartTest("Collapsible Dashboard items");
    NewApplication();
    TTableEdit* table = CreateEditTable("T1", {});
    TDashboardItem* view1 = CreateDashboardWithView(FApplication, "D1", "", table->UID()).first;
    Check(!view1->IsCollapsed(), "Not equal mismatch. ");
    Check(!view1->IsCollapsible(), "Not equal mismatch. ");

    TDashboardItem* view2 = NewPane("view", "view2", "");
    // a: a new bottom pane with its header collapses, and starts expanded.
    CheckEqual(view2->IsCollapsible(), true, "");
    CheckEqual(view2->IsCollapsed(), false, "");
    CheckEqualNumber(VisibleCount(view2), 2, "");
    // b: a false default collapses it once the state is computed again.
    view2->ExpandedByDefault.SetText("false");
    ResetCollapsedStates();
    CheckEqualNumber(VisibleCount(view2), 1, "");
    CheckEqual(view2->IsCollapsed(), true, "");
    // c
    view2->ExpandedByDefault.SetText("true");
    ResetCollapsedStates();
    CheckEqual(view2->IsCollapsed(), false, "");
    CheckEqualNumber(VisibleCount(view2), 2, "");
    // d, e: the state set directly holds over the default.
    view2->SetCollapsed(true);
    CheckEqual(view2->IsCollapsed(), true, "");
    CheckEqualNumber(VisibleCount(view2), 1, "");
    view2->SetCollapsed(false);
    CheckEqual(view2->IsCollapsed(), false, "");
    CheckEqualNumber(VisibleCount(view2), 2, "");

    StartTest("Collapsible Containers items");
    TDashboardItem* container = NewPane("container", "container", "");
    Check(container->IsCollapsible());
    TDashboardItem* view3 = NewPane("view", "view3", "container");
    CheckEqualNumber(VisibleCount(view3), 4, "");
    view3->SetCollapsed(true);
    CheckEqualNumber(VisibleCount(view3), 3, "");
    container->SetCollapsed(true);
    CheckEqualNumber(VisibleCount(view3), 2, "");
    // An expanded item inside a collapsed container stays out of sight.
    view3->SetCollapsed(false);
    CheckEqual(container->IsCollapsed(), true, "");
    TDashboardItem* parent = view3->GetParentContainer();
    Check(parent != nullptr);
    CheckEqual(parent->UID(), container->UID(), "");
    CheckEqualNumber(VisibleCount(view3), 2, "");

    StartTest("Test the collapsability of dashboard items");
    NewItem("view", "view4", "");
    TDashboardItem* view4 = FindDashboardItem("view4");
    Check(view4 != nullptr);
    // As the designer's task makes it.
    Check(view4->Position == dtBottomPane);
    CheckEqual(view4->showheader, true, "");
    Check(view4->IsCollapsible());
    for (const TDashboardItemType position : {dtTab, dtCenterPane, dtLeftPane, dtRightPane}) {
      view4->Position = position;
      Check(!view4->IsCollapsible());
    }
    for (const TDashboardItemType position : {dtTopPane, dtBottomPane}) {
      view4->Position = position;
      Check(view4->IsCollapsible());
    }
    view4->showheader = false;
    Check(!view4->IsCollapsible());
    view4->showheader = true;
    Check(view4->IsCollapsible());
    Check(!view4->IsCollapsed());
    view4->SetCollapsed(true);
    Check(view4->IsCollapsed());
    // An item that cannot collapse never counts as collapsed, whatever its flag.
    view4->showheader = false;
    Check(!view4->IsCollapsed());
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestCollapsibleItems(); });
}

}  // namespace DudizezAzevoz::UTestDashboards
