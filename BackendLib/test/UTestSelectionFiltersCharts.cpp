// Clicks on bars, points and cells: one selection filter per attribute with the clicked values, a
// second click takes a value out, "showonly" makes a user filter of the same values, and a click
// beside every node changes nothing.
#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UAttributeDatasource.h"
#include "json/UJSONBuilder.h"
#include "rendering/URenderViewWeb.h"
#include "test/UTestSelectionFilters.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayScale.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestSelectionFilters {

namespace {
using Path = std::vector<std::string>;
}  // namespace

// Clicks nodes of bar charts, a line graph and a cross table and checks which filters the clicks
// leave. A path names the node from the outer level inwards, and the two numbers after it pick a
// spot in the node, across and then down, with 3 as the middle. The last value in the path decides
// the filtered attribute, so {"num", "2"} selects VAL 2 and not TYP. Clicks build on the current
// selection until "deselect", "showonly" or Reset ends it.
void MyTester::TestEmptyRangeSelections() {
  StartTest("Test empty range selections");
  CreateTestTable();
  TView* view = ChartView("D2", {{"Rows:", {TYP}}, {"X-axis:", {INT}}}, "Line_graph", [](TView* chart) {
    TViewLevel* level = chart->GetLevel(1);
    level->AddOverlay(std::make_unique<TOverlayScale>(level));
  });
  // The first and third numbers are equal, 41 and 41 or 55 and 55, so the rectangle has no extent
  // in one direction although it runs from 55 to 165 in the other. Such a drag must yield no
  // range.
  for (const char* rectangle : {"41,55,41,165", "55,55,55,165"}) {
    TJSONObject reply = GetRenderViewWeb(view)->HandleSelect(rectangle, "000", R"({"OnScale":true,"depth":3})");
    Check(reply.GetJSON() == "{}", "The selection should result in an empty object.");
  }
}

void MyTester::TestHorizontalBarChartSelections() {
  StartTest("Test horizontal bar chart selections");
  CreateTestTable();
  TView* view = ChartView("D1", {{"Bars", {TYP, VAL}}}, "Bar_chart", [](TView* chart) {
    TViewLevel* level = chart->GetLevel(2);
    auto label = std::make_unique<TOverlayLabel>(level);
    // The label puts text in the right margin before the first render, so the clicks below run on
    // a chart with that margin in use.
    label->PositionX = lpxRightOfRightMargin;
    label->Expression.SetText("'TextInRightMargin'");
    level->AddOverlay(std::move(label));
  });
  SelectNode(view, {"num"}, 1, 3);
  FindSelectionFilter("TYP", {"num"}, 2, false);
  // Six of the ten records have TYP "num".
  CheckSelectedCount(view, 6);
  // The same values move from the selection to a user filter, so the next check asks for kind 1.
  NodeTask(view, "showonly");
  FindSelectionFilter("TYP", {"num"}, 1, false);
  SelectNode(view, {"num", "2"}, 1, 3);
  FindSelectionFilter("VAL", {"2"}, 2, false);
  CheckSelectedCount(view, 1);
  NodeTask(view, "showonly");
  FindSelectionFilter("VAL", {"2"}, 1, false);
  Reset();
  CheckPanelEmpty();
  // The middle of the bar selects the same value as the spot at its left edge, 1, 3, did above.
  SelectNode(view, {"num", "2"}, 3, 3);
  FindSelectionFilter("VAL", {"2"}, 2, false);
  CheckSelectedCount(view, 1);
  // The second click on the one selected node takes the selection away.
  SelectNode(view, {"num", "2"}, 3, 3);
  CheckPanelEmpty();
  CheckSelectedCount(view, 0);
  SelectNode(view, {"char", "b"}, 4, 3);
  FindSelectionFilter("VAL", {"b"}, 2, false);
  CheckSelectedCount(view, 1);
  NodeTask(view, "deselect");
  CheckPanelEmpty();
  CheckSelectedCount(view, 0);
  SelectNode(view, {"char"}, 1, 3);
  FindSelectionFilter("TYP", {"char"}, 2, false);
  CheckSelectedCount(view, 3);
  NodeTask(view, "showonly");
  FindSelectionFilter("TYP", {"char"}, 1, false);
  // The root's bottom margin holds no bar: nothing changes.
  SelectNode(view, {}, 3, 5);
  FindSelectionFilter("TYP", {"char"}, 1, false);
  Reset();
  RenderDashboard();
  SelectNode(view, {"num"}, 1, 3);
  // Comparing the whole set shows that Reset left no key of the earlier VAL or TYP filters beside
  // the new one.
  Check(GetFilterPanelKeys() == std::set<std::string>{"TYP"});
  NodeTask(view, "deselect");
  CheckPanelEmpty();
  SelectNode(view, {"char", "a"}, 3, 3);
  // A click on another node of the same level adds its value; "a" and "b" have one record each, so
  // the count is 2.
  SelectNode(view, {"char", "b"}, 3, 3);
  FindSelectionFilter("VAL", {"a", "b"}, 2, false);
  CheckSelectedCount(view, 2);
}

void MyTester::TestHorizontalBarChartStackedSelections() {
  StartTest("Test horizontal bar chart stacked selections");
  CreateTestTable();
  TView* view = ChartView("D1", {{"Bars:", {TYP, VAL}}, {"Stacked:", {ID}}}, "Bar_chart");
  SelectNode(view, {"num", "1", "0"}, 3, 3);
  FindSelectionFilter("ID", {"0"}, 2, false);
  // The bar "1" holds the ID values 0 and 1, since its five records have the IDs 0, 0, 0, 0 and 1.
  // Clicking the second part extends the ID filter instead of starting one for VAL.
  SelectNode(view, {"num", "1", "1"}, 3, 3);
  FindSelectionFilter("ID", {"0", "1"}, 2, false);
  Reset();
  SelectNode(view, {"num"}, 1, 3);
  FindSelectionFilter("TYP", {"num"}, 2, false);
  Reset();
  SelectNode(view, {"num", "2"}, 1, 3);
  FindSelectionFilter("VAL", {"2"}, 2, false);
}

void MyTester::TestVerticalBarChartSelections() {
  StartTest("Test vertical bar chart selections");
  CreateTestTable();
  TView* view = ChartView("D1", {{"Bars:", {TYP, VAL}}}, "Vertical_bar_chart");
  // With upright bars the spots for the outer and inner level move to the top, 3, 1, and the
  // bottom, 3, 5, where the horizontal chart used the left edge for both.
  SelectNode(view, {"num"}, 3, 1);
  FindSelectionFilter("TYP", {"num"}, 2, false);
  NodeTask(view, "showonly");
  FindSelectionFilter("TYP", {"num"}, 1, false);
  SelectNode(view, {"num", "2"}, 3, 5);
  FindSelectionFilter("VAL", {"2"}, 2, false);
  NodeTask(view, "showonly");
  FindSelectionFilter("VAL", {"2"}, 1, false);
  Reset();
  CheckPanelEmpty();
  SelectNode(view, {"num", "2"}, 3, 3);
  FindSelectionFilter("VAL", {"2"}, 2, false);
  NodeTask(view, "deselect");
  CheckPanelEmpty();
  SelectNode(view, {"char", "b"}, 3, 2);
  FindSelectionFilter("VAL", {"b"}, 2, false);
  NodeTask(view, "deselect");
  CheckPanelEmpty();
  SelectNode(view, {"char"}, 3, 1);
  FindSelectionFilter("TYP", {"char"}, 2, false);
  NodeTask(view, "showonly");
  RenderDashboard();
  FindSelectionFilter("TYP", {"char"}, 1, false);
  // The right edge of the root holds no bar, so the user filter must stay as it was.
  SelectNode(view, {}, 5, 3);
  FindSelectionFilter("TYP", {"char"}, 1, false);
}

void MyTester::TestLineGraphSelections() {
  StartTest("Test line graph selections");
  CreateTestTable();
  TView* view = ChartView("D1", {{"Rows:", {TYP}}, {"X-axis:", {VAL}}}, "Line_graph");
  SelectNode(view, {"num"}, 3, 1);
  FindSelectionFilter("TYP", {"num"}, 2, false);
  Reset();
  SelectNode(view, {"num", "2"}, 3, 5);
  FindSelectionFilter("VAL", {"2"}, 2, false);
  Reset();
  SelectNode(view, {"num", "2"}, 3, 3);
  FindSelectionFilter("VAL", {"2"}, 2, false);
  NodeTask(view, "deselect");
  CheckPanelEmpty();
  SelectNode(view, {"char", "b"}, 3, 2);
  FindSelectionFilter("VAL", {"b"}, 2, false);
  NodeTask(view, "deselect");
  CheckPanelEmpty();
  SelectNode(view, {"char"}, 3, 1);
  FindSelectionFilter("TYP", {"char"}, 2, false);
  NodeTask(view, "showonly");
  FindSelectionFilter("TYP", {"char"}, 1, false);
  Reset();
  CheckPanelEmpty();
  SelectNode(view, {}, 5, 3);
  CheckPanelEmpty();
  // A point of the row at an X-axis value that none of the row's records has still selects the value.
  SelectNode(view, {"char", "1"}, 3, 2);
  FindSelectionFilter("VAL", {"1"}, 2, false);
  // The value of a point with records joins the one without, in the same filter.
  SelectNode(view, {"char", "a"}, 3, 3);
  FindSelectionFilter("VAL", {"1", "a"}, 2, false);
}

void MyTester::TestTableSelections() {
  StartTest("Test Table Selections");
  CreateTestTable();
  TView* view = ChartView("D1", {{"Rows:", {TYP}}, {"Columns:", {VAL}}}, "Cross_table");
  // A cell belongs to a row and a column; the column value, the last in the path, is the one
  // checked.
  SelectNode(view, {"char", "b"}, 3, 3);
  FindSelectionFilter("VAL", {"b"}, 2, false);
}

void MyTester::TestStackedSelectionWithDashboardFilter() {
  StartTest("Test horizontal bar chart stacked selections");
  CreateTestTable();
  TView* view = ChartView("D1", {{"Bars:", {TYP, VAL}}, {"Stacked:", {ID}}}, "Bar_chart");
  TFilterListBox* listBox = CreateListBoxFilter(ID, "ID");
  // The expression serves as a marker: finding the same text on the selection control below shows
  // that it took over the settings of the dashboard's filter.
  listBox->setFilterExpression("true//");
  TDashboard* dashboard = view->FDashboardItem->GetDashboard();
  // The list box has to be on the dashboard before the click, because the selection is expected to
  // follow the filter placed there.
  DragBefore(listBox, dashboard, dashboard->FiltersRight.UID);
  SelectNode(view, {"num", "1", "0"}, 3, 3);
  TTableItemControl* selection = FindSelectionFilter("ID", {"0"}, 2, false);
  Check(selection->FFilterExpression.Text() == "true//");
  Check(selection != listBox);
  // While the selection is pending it lives in a control of its own, and the list box stays
  // without a value.
  Check(!listBox->HasAnySelectedValue(*FNoDependencies));
  // Now the selection is handed to the dashboard's own filter, which therefore has a selected
  // value after the render.
  NodeTask(view, "showonly");
  RenderDashboard();
  Check(listBox->HasAnySelectedValue(*FNoDependencies));
}

}  // namespace DudizezAzevoz::UTestSelectionFilters
