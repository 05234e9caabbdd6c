// The metric's initialization, which compiles and types its expression: the metric class is known to the
// framework and the engines, its compilation needs the expression language.

#include "tableitems/UTableItemMetric.h"

#include "UAssert.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UViewSettings.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The metric owns the compiled expression: functions that depend on their owner (the active period
// filter of a metric's table) and the lines that name a failing expression's item find it.
std::unique_ptr<TKiv> CompileMetricExpression(TTableItemMetric& metric, const TExpressionString& expression,
                                              TTable& table, const std::vector<TTable*>& tables,
                                              TExprOptions options) {
  const IModelSettings* contextSettings = table.ModelSettings();
  auto kiv = std::make_unique<TKiv>(expression, TDashboardItemOrSettings(),
                                    &contextSettings->ApplicationDisplaySettings().Format, table.MultiDataSet,
                                    &tables, nullptr, options, DefaultLoadSave());
  kiv->FOwnerItem = &metric;
  kiv->FSelfItem = &metric;
  return kiv;
}

}  // namespace

void TTableItemMetric::InitializeImpl() {
  const TDependencyCallback callback = RegisterDependencyCallback();
  TOutput& output = *TypedEditableOutput();
  const TExpressionString expression = TypedSettings().ExpressionString;
  LU_ASSERT_MSG(Table() && Table()->ModelReader(), "Table() && Table()->Application()");
  const std::vector<TTable*> tables{Table()};
  const std::unique_ptr<TKiv> kiv =
      CompileMetricExpression(*this, expression, *Table(), tables, TExprOptions{eoDoNotOptimizeTree});
  if (!kiv->Errors.empty()) throw InitializeError(MessageTextSet(kiv->Errors));

  // Typed at a level with a parent and a child, as charts evaluate metrics.
  TViewSettings viewSettings(nullptr);
  TTreeLevel root(&viewSettings, nullptr);
  TTreeLevel middle(&viewSettings, nullptr);
  TTreeLevel leaf(&viewSettings, nullptr);
  root.Down = &middle;
  middle.Up = &root;
  middle.Down = &leaf;
  leaf.Up = &middle;
  kiv->DetermineTypes(&middle);

  const TAttributeDataType dataType = kiv->FEvalOut ? kiv->FEvalOut->DataType : TAttributeDataType(adtUnknown);
  const std::string expanded = kiv->ExportText(TKivExportOptions{eoExpandMetric});
  kiv->ReportDependencies(callback);
  if (!kiv->Errors.empty()) throw InitializeError(MessageTextSet(kiv->Errors));

  output.ExpandedExpression.SetText(expanded);
  output.DataType = dataType.ToInt();
  output.Contexts = TypedSettings().Contexts;
  SetComputedDisplaySettings(ComputeDisplaySettings());
}

TDisplaySettings TTableItemMetric::ComputeDisplaySettings() {
  TDisplaySettings settings = Table()->ModelSettings()->ApplicationDisplaySettings();
  const std::vector<TTable*> tables{Table()};
  const std::unique_ptr<TKiv> kiv = CompileMetricExpression(*this, TypedSettings().ExpressionString, *Table(), tables, {});
  if (kiv->Errors.empty()) {
    kiv->DetermineTypes(nullptr);
    if (kiv->FDisplaySettingsSet && kiv->FDisplaySettings) settings = settings.OverrideWith(*kiv->FDisplaySettings);
  }
  return settings.OverrideWith(FDisplaySettings);
}

}  // namespace DudizezAzevoz
