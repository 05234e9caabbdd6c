#pragma once
// The fixture of the selection-filter tests: the ten-record table they click on, and the checks of
// the selection filters and user filters that clicks and drags leave.

#include "test/UTestRenderView.h"

#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
class TAttributeDatasource;
class TTable;
class TTableItemControl;
}  // namespace DudizezAzevoz

namespace DudizezAzevoz::UTestSelectionFilters {

struct MyTester : TestRenderView {
  TAttributeDatasource* ID = nullptr;
  TAttributeDatasource* Date = nullptr;
  TAttributeDatasource* Date2 = nullptr;
  TAttributeDatasource* DBL = nullptr;
  TAttributeDatasource* DBL2 = nullptr;
  TAttributeDatasource* INT = nullptr;
  TAttributeDatasource* INT2 = nullptr;
  TAttributeDatasource* Nulls = nullptr;
  TAttributeDatasource* Same = nullptr;
  TAttributeDatasource* TYP = nullptr;
  TAttributeDatasource* VAL = nullptr;
  TTable* T1 = nullptr;

  // A new application with the table "T1" of ten records.
  void CreateTestTable();
  // The first control of the kind (2 selection filter, 1 user filter) on the attribute of that display
  // name, its selection checked; "Filter not found" when there is none.
  TTableItemControl* FindSelectionFilter(const std::string& attributeName, const std::vector<std::string>& values,
                                         int32_t kind, bool includeEnd);
  void CheckLevelNodes(TView* view, const TUID& level, const std::string& expression,
                       const std::vector<std::string>& expected);

  // The view of a new dashboard on "T1" with the chart's levels, rendered at 1000 by 1000.
  TView* ChartView(const std::string& dashboard, const std::vector<TLevelSpec>& levels, const std::string& chart,
                   const std::function<void(TView*)>& prepare = {});
  void CheckSelectedCount(TView* view, int32_t count);
  void NodeTask(TView* view, const std::string& task);
  void Reset();
  void CheckPanelEmpty();

  void TestEmptyRangeSelections();
  void TestHorizontalBarChartSelections();
  void TestHorizontalBarChartStackedSelections();
  void TestVerticalBarChartSelections();
  void TestLineGraphSelections();
  void TestTableSelections();
  void TestStackedSelectionWithDashboardFilter();
  void TestReusingSelectionFilters();
  void TestEditingSelectionFilters();
  void TestScaleRangeSelections();
  void TestActivePeriodFilter();
  void TestAlternateUserAndSelectionFilters();
};

void RunAllCases(MyTester& tester);

}  // namespace DudizezAzevoz::UTestSelectionFilters
