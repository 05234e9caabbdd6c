// An expression evaluated at a node of a rendered chart sees the chart's dashboard item as it is now:
// its period filter, also one put on the dashboard after the render, which stands for the records it
// lets through.
#include "TesterTesting.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeDatasource.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UTableEdit.h"
#include "rendering/URenderViewWeb.h"
#include "test/UTestRenderView.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"

#include <gmock/gmock.h>

namespace {

using namespace DudizezAzevoz;

class NodeExpressionContext : public lu_test::TesterTest<TestRenderView> {
 protected:
  void SetUp() override {
    lu_test::TesterTest<TestRenderView>::SetUp();
    T->NewApplication();
    // Rendering translates; this installation root has no translation process.
    T->FCore->SetTranslatorFactory(nullptr);
  }
};

TEST_F(NodeExpressionContext, TheActivePeriodFilterIsTheOneOnTheDashboardNow) {
  TTable* table = T->CreateEditTable("T1", {});
  TTableItem* kind = T->AddDataAttribute(table, "Kind", {"a", "b", "a"}, adtString);
  TTableItem* date = T->AddDataAttribute(table, "Date", {"1", "2", "3"}, adtDate);
  TView* view = T->CreateDashboardWithView(T->FApplication, "D1", "", table->UID()).second;
  T->SetViewLevels(view, {{"Bars", {kind}}}, "Bar_chart");
  T->Render(view, 400, 400);
  TTreeLevel& root = *T->RenderViewOf(view)->Tree->TreeLevels.front();
  const std::string expression = "count(filter(records, activeperiodfilter))";
  std::string error;
  EXPECT_EQ(root.EvaluateNodeExpression(0, error, expression, true, T->FNoDependencies), "");
  EXPECT_THAT(error, testing::HasSubstr("No active period filter found for this chart."));

  TTableItemControl* period = T->CreateControl({date}, "FilterDate", "LUControlPeriod");
  TDashboard* dashboard = view->FDashboardItem->GetDashboard();
  T->DragBefore(period, dashboard, dashboard->FiltersRight.UID);
  // Nothing selected in the period filter: every record passes it.
  EXPECT_EQ(root.EvaluateNodeExpression(0, error, expression, true, T->FNoDependencies), "3");
  EXPECT_EQ(error, "");
}

}  // namespace
