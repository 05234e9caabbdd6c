/*
 * Works out the values that a control offers, in one of two ways. With a values expression it
 * steps an evaluator through the results and collects them; otherwise it takes just the count of
 * the filter attribute's unique values. Create registers the companion on the table, and
 * InitializeImpl fills its output later.
 */
#include "controls/UTableItemAvailableValues.h"

#include "UAssert.h"
#include "controls/UTableItemControl.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"

#include <memory>
#include <vector>

namespace DudizezAzevoz {

void TTableItemAvailableValues::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinary32(stream, Count);
  // The type travels as an integer in a local variable, so saving leaves DataType untouched.
  int32_t type = DataType.ToInt();
  ToFrom.tofromBinary32(stream, type);
  if (ToFrom.isLoading()) DataType = TAttributeDataType::FromInt(type);
  Values.tofromStream(ToFrom, stream);
}

TTableItemAvailableValues::TTableItemAvailableValues(TTable* table) : TWithOutput(table) {}

TTableItemAvailableValues* TTableItemAvailableValues::Create(TTable& table, const TTableItemControl& control) {
  return AddCacheableTemporaryBasedOnItem<TTableItemAvailableValues>(table, "AvailableValues", taAvailableValues,
                                                                      aaPrivate, control);
}

void TTableItemAvailableValues::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  TTableItemControl* control = BasedOnTableItem(deps);
  auto* output = TypedEditableOutput();
  // The evaluation below appends, so the list has to start empty.
  output->Values.Clear();
  output->DataType = adtUnknown;
  if (!control->InputIsExpression()) {
    const TTableItem* attribute = control->GetFilterAttribute(deps);
    output->Count = attribute != nullptr ? attribute->UniqueValueCount() : 0;
  } else {
    ComputeFromExpression(*control, *output, deps);
    output->Count = output->Values.size();
  }
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

void TTableItemAvailableValues::ComputeFromExpression(TTableItemControl& control, TOutput& output,
                                                      const TDependencyCallback& deps) {
  TTable* table = control.Table();
  LU_ASSERT(table != nullptr);
  const std::vector<TTable*> tables{table};
  // The default format settings, not the application's: the values are compared as standard texts.
  const std::unique_ptr<TKiv> kiv = CreateKivForDashboardItem(control.FValuesExpression, TDashboardItemOrSettings(nullptr),
                                                              &StandardFormatSettings, table->MultiDataSet, tables,
                                                              nullptr, {});
  // Set ahead of the evaluation, so that both early returns leave no values and this type.
  output.DataType = adtString;
  if (!kiv->Errors.empty()) return;
  // The first step determines the types; an expression they refuse cannot be evaluated at all.
  kiv->EvaluateForRecord(-1, false, &deps, TKivEvalFWFlags{ffLoopReset});
  if (!kiv->FCanEvaluate || !kiv->FEvalOut) return;
  output.Values.SetVarType(kiv->FEvalOut->Type);
  // rcElement means that another step follows. Contents rcElement, rcElement and then a different
  // non-empty one give three values, because the last is pushed before the loop ends. A step with
  // errors adds nothing.
  for (;;) {
    const TKivResultContent content = kiv->FResultContent;
    if (content != rcEmpty && kiv->Errors.empty()) output.Values.Push(*kiv->FEvalOut);
    if (content != rcElement) break;
    // Without ffLoopReset, so that the evaluation goes on to the next element instead of starting
    // over.
    kiv->EvaluateForRecord(-1, false, &deps, {});
  }
  output.DataType = kiv->FEvalOut->DataType;
}

}  // namespace DudizezAzevoz
