// The selection filter of an attribute is one control: selections after "showonly", after an edit
// of its values and after a reset put their values into that same control again; a period filter on
// the dashboard is what "activeperiodfilter" reads; a user filter and a selection filter on one
// attribute take turns without piling up controls.
#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterSearchBox.h"
#include "controls/UUserFilterSettings.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/USetOfDashboards.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "json/UJSONBuilder.h"
#include "model/UDependencyCallback.h"
#include "rendering/URenderViewWeb.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestSelectionFilters.h"
#include "views/UOverlayLabel.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestSelectionFilters {

// Checks that repeated selections, edits and resets work on the filter controls already there
// instead of adding new ones. The cases keep the pointer that FindSelectionFilter returned and
// compare it with the one found after the next step, so identity matters here as much as the
// values. The period case instead evaluates an expression on the rendered root, before and after a
// period control is on the dashboard. The last case counts the entries in the user filter and
// selection filter lists as one attribute changes between them.
void MyTester::TestReusingSelectionFilters() {
  StartTest("Test reusing selection filters");
  CreateTestTable();
  TView* view = ChartView("D1", {{"Columns:", {ID}}}, "Vertical_bar_chart");
  // Each click adds one value to the selection, so the order of the list is the order in which the
  // filter grows.
  const auto selectNodesOneByOne = [&](const std::vector<std::string>& values) {
    for (const std::string& value : values) SelectNode(view, {value}, 3, 3);
  };
  selectNodesOneByOne({"0", "1", "2", "3"});
  TTableItemControl* c1 = FindSelectionFilter("ID", {"0", "1", "2", "3"}, 2, false);
  NodeTask(view, "showonly");
  RenderDashboard();
  // These values lie within the user filter of the round before, {0, 1, 2, 3}, so their bars are
  // still on the chart.
  selectNodesOneByOne({"0", "1", "2"});
  TTableItemControl* c2 = FindSelectionFilter("ID", {"0", "1", "2"}, 2, false);
  NodeTask(view, "showonly");
  RenderDashboard();
  selectNodesOneByOne({"0", "1"});
  TTableItemControl* c3 = FindSelectionFilter("ID", {"0", "1"}, 2, false);
  // The user filter and the new selection are both on ID, and the panel must show them under one
  // key.
  Check(GetFilterPanelKeys() == std::set<std::string>{"ID"});
  Check(c1 == c2 && c1 == c3);
}

void MyTester::TestEditingSelectionFilters() {
  StartTest("Test editing selection filters");
  CreateTestTable();
  TView* view = ChartView("D1", {{"Columns:", {ID}}}, "Vertical_bar_chart");
  SelectNode(view, {"1"}, 3, 3);
  TTableItemControl* control = FindSelectionFilter("ID", {"1"}, 2, false);
  // The first part of a list filter's value text is not read; the others are value indexes and ranges.
  FApplication->SetFilterValueByName(control->UID().ToString(), "x,3-6");
  FindSelectionFilter("ID", {"3", "4", "5", "6"}, 1, false);
  SelectNode(view, {"3"}, 3, 3);
  // The click turns the same control back into a selection filter, with the clicked value in place
  // of the edited four.
  Check(FindSelectionFilter("ID", {"3"}, 2, false) == control);
}

void MyTester::TestActivePeriodFilter() {
  StartTest("Test activeperiodfilter");
  CreateTestTable();
  TView* view = ChartView("D1", {{"Bars", {TYP, VAL}}}, "Bar_chart");
  TTreeLevel* root = nullptr;
  // The expression needs the level of the rendered tree, which is matched to the view's level by
  // UID. The pointer is borrowed from the tree, and nothing below renders again while it is in
  // use.
  for (const auto& level : GetRenderViewWeb(view)->Tree->TreeLevels)
    if (level->UID() == view->GetLevel(0)->UID()) root = level.get();
  Check(root != nullptr, "unexpected nullptr");
  const std::string expression = "count(filter(records, activeperiodfilter))";
  std::string error;
  // Without a period filter on the dashboard the expression fails: the text is empty and the error
  // is set.
  Check(root->EvaluateNodeExpression(0, error, expression, true, FNoDependencies).empty() && !error.empty());
  TTableItemControl* period = CreateControl({Date}, "FilterDate", "LUControlPeriod");
  TDashboard* dashboard = view->FDashboardItem->GetDashboard();
  DragBefore(period, dashboard, dashboard->FiltersRight.UID);
  // A period control without a value restricts nothing, so all ten records count.
  Check(root->EvaluateNodeExpression(0, error, expression, true, FNoDependencies) == "10");
  TJSONObject previous;
  previous.Add("prev", "1");
  // Setting the value is enough to bring the count from 10 down to 5; the expression reads the
  // control's current state without a new render.
  period->SetFilterValue(previous.GetJSON());
  Check(root->EvaluateNodeExpression(0, error, expression, true, FNoDependencies) == "5");
}

namespace {

// Makes a search box on the attribute and hands its ownership to the attribute's table; the
// returned pointer is borrowed. The UID is set before the box is added, since the user filter list
// refers to controls by UID.
TFilterSearchBox* CreateSearchBox(TTableItem* attribute) {
  auto box = std::make_unique<TFilterSearchBox>(attribute->Table());
  box->SetName("Search box");
  box->SetDisplayName("Search box");
  box->SetUID(TUID::CreateUnique());
  TTableItemRef reference;
  reference.UID = attribute->UID();
  box->SetAttribute(reference);
  box->FIsUserFilter = true;
  return static_cast<TFilterSearchBox*>(
      attribute->Table()->AddAttributeWithNode(std::move(box), false, false, TUID::TreeRootId(), 0));
}

// Compares by UID, and an empty list gives false.
bool Lists(const std::vector<TControlRef>& list, const TUID& uid) {
  for (const TControlRef& entry : list)
    if (entry.UID == uid) return true;
  return false;
}

}  // namespace

// Uses a small table of its own and local pointers; the fixture's T1 and attribute members are not
// set for this application and must not be used here.
void MyTester::TestAlternateUserAndSelectionFilters() {
  StartTest("Test alternately adding a user filter and a selection filter");
  StartSubTest("Search box");
  NewApplication();
  TTable* table = CreateEditTable("T1", {});
  TTableItem* a = AddDataAttribute(table, "A", {"1", "2", "3", "4", "5"}, adtInteger);
  TTableItem* b = AddDataAttribute(table, "B", {"6", "7", "8", "9", "10"}, adtInteger);
  TFilterSearchBox* searchBox = CreateSearchBox(a);
  table->FViewerAttributesList.emplace_back(a->UID(), "");
  TView* view = CreateDashboardWithView(FApplication, "A", "", table->UID()).second;
  SetViewLevels(view, {{"Bars", {a, b}}}, "Bar_chart");
  {
    TViewLevel* level = view->GetLevel(2);
    auto label = std::make_unique<TOverlayLabel>(level);
    label->PositionX = lpxRightOfRightMargin;
    label->Expression.SetText("'TextInRightMargin'");
    level->AddOverlay(std::move(label));
  }
  Render(view, 1000, 1000);
  // Asks for a user filter on A without naming a control; the checks expect the search box to be
  // picked.
  const auto addUserFilter = [&] {
    TUserFilterSettings settings(TTableItemRef{{a->UID(), ""}}, ufNormal);
    FApplication->AddUserFilterControl(settings, 0, FApplication->NavInfo().FDashboards.ActiveDashboard,
                                       *FNoDependencies);
  };
  // Reads the system list anew on each call and returns a copy, so every check sees the state at
  // that moment.
  const auto selectionFilters = [&] {
    return FApplication->GetTableItemSelectionFilters(*FNoDependencies)->TypedInitializedOutput()->Filters;
  };
  addUserFilter();
  Check(Lists(FApplication->UserFilters, searchBox->UID()));
  Reset();
  Check(FApplication->UserFilters.empty());
  Render(view, 1000, 1000);
  SelectNode(view, {"3"}, 1, 3);
  FindSelectionFilter("A", {"3"}, 2, false);
  // A pending selection stands in the selection list alone; "showonly" then moves it to the user
  // filters and empties that list.
  Check(FApplication->UserFilters.empty());
  Check(!selectionFilters().empty());
  NodeTask(view, "showonly");
  FindSelectionFilter("A", {"3"}, 1, false);
  Check(!FApplication->UserFilters.empty());
  Check(selectionFilters().empty());
  CheckEqualNumber(static_cast<int32_t>(FApplication->UserFilters.size()), 1, "");
  // The one user filter left by the selection is a list box, not the search box that addUserFilter
  // brings.
  Check(dynamic_cast<TFilterListBox*>(FApplication->MultiDataSet().GetAttributeByUID(
            FApplication->UserFilters.front().UID)) != nullptr,
        "unexpected nullptr");
  Reset();
  Check(FApplication->UserFilters.empty());
  // Adding a user filter after the reset must pick the search box again, not the list box that the
  // selection used.
  addUserFilter();
  Check(Lists(FApplication->UserFilters, searchBox->UID()));
}

}  // namespace DudizezAzevoz::UTestSelectionFilters
