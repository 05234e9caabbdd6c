// An expression evaluated at a node of a rendered chart sees the chart's dashboard item as it is now:
// its period filter, also one put on the dashboard after the render, which stands for the records it
// lets through; a control it names stands for the end user's equal selection filter on the item.
#include "TesterTesting.h"
#include "application/document/UApplication.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "model/UDependencyCallback.h"
#include "rendering/URenderViewWeb.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "test/UTestRenderView.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/UKivReference.h"
#include "ukiv/values/UKivVar.h"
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

// On a dashboard item, a control named in an expression stands for the end user's equal selection
// filter acting on that item; without an item, or without an equal filter, it stays itself.
TEST_F(NodeExpressionContext, AControlStandsForTheEqualSelectionFilterOnItsItem) {
  TTable* table = T->CreateEditTable("T1", {});
  TTableItem* kind = T->AddDataAttribute(table, "Kind", {"a", "b", "a"}, adtString);
  TView* view = T->CreateDashboardWithView(T->FApplication, "D1", "", table->UID()).second;
  TTableItemControl* local = T->CreateControl({kind}, "Local", "LUListBox");
  TTableItemControl* chosen = T->CreateControl({kind}, "Chosen", "LUListBox");
  chosen->FUserFilterKind = ufSelection;
  TEndUserStateFilterList* list = T->FApplication->GetTableItemSelectionFilters(NoDependencyTracking);
  list->FInput = {TControlRef{{chosen->UID(), "Chosen"}}};
  list->DeInitialize("test");
  // The selection filters act on every item but the active one.
  T->FApplication->GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(TUID(0xC2, 1), aiDashboardItem);
  // The UID that uid gives for the control, compiled for the dashboard item or for none.
  const auto uidOf = [&](const TTableItemControl* control, const TDashboardItemOrSettings& item) {
    const TExpressionString text(lu_test::AnyResult(), "uid(\x1b" "A" + control->UID().ToString() + "\x1b" "A" +
                                                           control->Name() + ")");
    const auto kiv = CompileForDashboardItem(text, table, item, nullptr);
    return kiv != nullptr && kiv->FEvalOut ? kiv->FEvalOut->ToStandardText(StandardFormatSettings)
                                           : std::string("(failed)");
  };
  const std::string chosenUID = uidOf(chosen, nullptr);
  const std::string localUID = uidOf(local, nullptr);
  ASSERT_NE(chosenUID, localUID);
  const auto named = [&](const TDashboardItemOrSettings& item) {
    const std::string uid = uidOf(local, item);
    return uid == chosenUID ? "Chosen" : uid == localUID ? "Local" : uid;
  };
  EXPECT_EQ(named(TDashboardItemOrSettings::ForItem(view->FDashboardItem)), "Chosen");
  EXPECT_EQ(named(nullptr), "Local");
  // The text still names the control: a text exported on the dashboard must not store the user's filter.
  {
    const std::string written = "\x1b" "A" + local->UID().ToString() + "\x1b" "A" + local->Name();
    const auto kiv = CompileForDashboardItem(TExpressionString(lu_test::AnyResult(), written), table,
                                             TDashboardItemOrSettings::ForItem(view->FDashboardItem), nullptr);
    ASSERT_NE(kiv, nullptr);
    EXPECT_EQ(kiv->FRoot->ExportText({}), written);
  }
  list->FInput.clear();
  list->DeInitialize("test");
  EXPECT_EQ(named(TDashboardItemOrSettings::ForItem(view->FDashboardItem)), "Local");
}

// The functions of a control's selection read the control themselves: a control named as their
// argument gets no item of values and is no referenced attribute of the expression.
TEST_F(NodeExpressionContext, SelectionFunctionsReadTheirControlThemselves) {
  TTable* table = T->CreateEditTable("T1", {});
  TTableItem* date = T->AddDataAttribute(table, "Date", {"1", "2", "3"}, adtDate);
  TTableItemControl* period = T->CreateControl({date}, "FilterDate", "LUControlPeriod");
  const std::string control = "\x1b" "A" + period->UID().ToString() + "\x1b" "AFilterDate";
  for (const std::string function : {"hasanyselectedvalue", "selectedbeginperiod", "selectedendperiod",
                                     "hascompareperiod"}) {
    SCOPED_TRACE(function);
    const auto kiv = CreateKivForDashboardItem(TExpressionString(lu_test::AnyResult(), function + "(" + control + ")"),
                                               nullptr, &StandardFormatSettings, table->MultiDataSet, {table}, nullptr,
                                               TExprOptions{eoDoNotOptimizeTree});
    kiv->DetermineTypes(nullptr);
    ASSERT_EQ(kiv->Errors.size(), 0u) << kiv->Errors[0].Text;
    const auto* call = dynamic_cast<const TKivFunction*>(kiv->FRoot.get());
    ASSERT_NE(call, nullptr);
    const auto* reference = dynamic_cast<const TKivExpr_Var*>(call->ParamAt(0));
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetAttribute(), period);
    EXPECT_EQ(reference->FTableItemRecordValues, nullptr);
    EXPECT_TRUE(kiv->METAInfo.ReferencedAttributes.empty());
  }
}

}  // namespace
