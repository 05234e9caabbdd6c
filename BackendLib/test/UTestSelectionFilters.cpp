// Selections made on rendered charts become the filters the product stores: the fixture, the order
// of the cases and the checks they share.
#include "test/UTestSelectionFilters.h"

#include "application/document/UApplication.h"
#include "controls/UFilterRange.h"
#include "controls/UTableItemControl.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "model/UDependencyCallback.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestSelectionFilters {

// Builds the data and the shared checks that the selection cases run on. A case creates its table
// first, because that sets the fixture's attribute pointers for the application made last. It then
// renders a chart, sends clicks, drags or node tasks to it, and reads the outcome back from the
// application's filter controls and from expressions on the view's nodes. The kind number tells
// the two sorts of filter apart: a selection is kind 2, and "showonly" makes it kind 1.
void MyTester::CreateTestTable() {
  NewApplication();
  T1 = CreateEditTable("T1", {});
  ID = AddDataAttribute(T1, "ID", {"0", "0", "0", "0", "1", "2", "3", "4", "5", "6"}, adtInteger);
  Date = AddDataAttribute(T1, "Date", {"0", "0", "0", "0", "1", "2", "3", "4", "5", "6"}, adtDate);
  Date2 = AddDataAttribute(T1, "Date2", {"2", "3", "4", "5", "6", "7", "8", "9", "10", "365"}, adtDate);
  // The outlier 365 makes ten equal bins 40 wide, from "0 ... 39" to "360 ... 399", so the other
  // nine records share the first bin.
  INT = AddDataAttribute(T1, "INT", {"2", "3", "4", "5", "6", "7", "8", "9", "10", "365"}, adtInteger);
  INT2 = AddDataAttribute(T1, "INT2", {"2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}, adtInteger);
  Nulls = AddDataAttribute(T1, "Nulls", {"2", "3", "4", "5", "6", "7", "8", "9", "10", ""}, adtInteger);
  Same = AddDataAttribute(T1, "Same", std::vector<std::string>(10, "6"), adtDouble);
  // The top value 20 lies on a bin bound, while 20.1 in DBL2 lies inside the bin "20 ... 22"; the
  // rest bin checks tell the two apart.
  DBL = AddDataAttribute(T1, "DBL", {"2.0", "2.3", "2.4", "2.5", "2.6", "2.7", "2.8", "2.9", "3.0", "20"}, adtDouble);
  DBL2 =
      AddDataAttribute(T1, "DBL2", {"2.0", "2.3", "2.4", "2.5", "2.6", "2.7", "2.8", "2.9", "3.0", "20.1"}, adtDouble);
  TYP = AddDataAttribute(T1, "TYP", {"num", "num", "num", "num", "num", "num", "char", "char", "char", ""}, adtString);
  VAL = AddDataAttribute(T1, "VAL", {"1", "1", "1", "1", "1", "2", "a", "b", "c", "*"}, adtString);
  // The numbers become day counts in which 0 is 30 Dec 1899, so the last Date value, 6, is 5 Jan
  // 1900.
  Date->SetExcelTimestamp();
  Date2->SetExcelTimestamp();
}

TTableItemControl* MyTester::FindSelectionFilter(const std::string& attributeName,
                                                 const std::vector<std::string>& values, int32_t kind,
                                                 bool includeEnd) {
  Check(GetFilterPanelKeys().contains(attributeName));
  std::vector<TTableItemControl*> candidates;
  // Selection filters come as controls, but user filters are references that must first be
  // resolved by UID. A reference without an item ends the case with an exception; an item that is
  // not a control is passed over.
  if (kind == 2) {
    candidates = FApplication->GetSelectionFilterControls(*FNoDependencies);
  } else {
    for (const TControlRef& reference : FApplication->UserFilters) {
      TTableItem* item = FApplication->MultiDataSet().GetAttributeByUID(reference.UID);
      if (item == nullptr) throw std::runtime_error("Object is nullptr");
      if (auto* control = dynamic_cast<TTableItemControl*>(item)) candidates.push_back(control);
    }
  }
  for (TTableItemControl* control : candidates) {
    const TTableItem* attribute = control->FindFilterAttribute();
    if (attribute == nullptr || attribute->DisplayName() != attributeName) continue;
    if (control->FUserFilterKind.ToInt() != kind) continue;
    // The first control that fits attribute and kind decides: if its values differ, no later
    // candidate is tried.
    CheckContainerEqual(control->GetSelectedValueTexts(StandardFormatSettings, *FNoDependencies), values,
                        "Selected filter items do not match");
    // The includeEnd argument counts for range controls alone; for a list filter it has no effect.
    if (auto* range = dynamic_cast<TFilterRange*>(control))
      Check(range->CurrentState(*FNoDependencies).IncludeEnd == includeEnd,
            "Selected filter include end value does not match");
    return control;
  }
  Check(false, "Filter not found");
  return nullptr;
}

void MyTester::CheckLevelNodes(TView* view, const TUID& level, const std::string& expression,
                               const std::vector<std::string>& expected) {
  CheckLevelTexts(view, level, expression, expected);
}

TView* MyTester::ChartView(const std::string& dashboard, const std::vector<TLevelSpec>& levels,
                           const std::string& chart, const std::function<void(TView*)>& prepare) {
  TView* view = CreateDashboardWithView(FApplication, dashboard, "", T1->UID()).second;
  SetViewLevels(view, levels, chart);
  // Runs after the levels are set and before the render, so it can reach them by index and its
  // overlays are part of the first drawing.
  if (prepare) prepare(view);
  Render(view, 1000, 1000);
  return view;
}

// Evaluates on the root level, where one node gives one text: a click on "num" gives "6", no
// selection gives "0".
void MyTester::CheckSelectedCount(TView* view, int32_t count) {
  CheckLevelNodes(view, view->GetLevel(0)->UID(), "count(selectednodes(records))", {std::to_string(count)});
}

void MyTester::NodeTask(TView* view, const std::string& task) { GetRenderViewWeb(view)->HandleNodeTask(task); }

// Passing true removes the user filters as well as the selections.
void MyTester::Reset() { FApplication->ResetAllControls(true); }

void MyTester::CheckPanelEmpty() { Check(GetFilterPanelKeys().empty()); }

// Each case makes its own application, so none relies on data or filters left by the one before.
void RunAllCases(MyTester& tester) {
  tester.TestEmptyRangeSelections();
  tester.TestHorizontalBarChartSelections();
  tester.TestHorizontalBarChartStackedSelections();
  tester.TestVerticalBarChartSelections();
  tester.TestLineGraphSelections();
  tester.TestTableSelections();
  tester.TestStackedSelectionWithDashboardFilter();
  tester.TestReusingSelectionFilters();
  tester.TestEditingSelectionFilters();
  tester.TestScaleRangeSelections();
  tester.TestActivePeriodFilter();
  // Compare periods have no checks of their own: the step only names the test and builds the table.
  tester.StartTest("Test hascompareperiod");
  tester.CreateTestTable();
  tester.TestAlternateUserAndSelectionFilters();
}

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { RunAllCases(tester); });
}

}  // namespace DudizezAzevoz::UTestSelectionFilters
