#include "ukiv/UKivEvaluate.h"

#include "SysUtils.h"
#include "tableitems/UDependencyCallback.h"
#include "ukiv/UExpressionString.h"
#include "ukiv/values/UKivVar.h"

namespace DudizezAzevoz {

TKivEvaluation EvaluateKivText(const std::string& text, TMultiDataSet* dataSet, const std::vector<TTable*>& tables,
                               int32_t record, TExprOptions options) {
  const TExpressionStringSettings settings(eslBoth, ertAny, {}, genNoHTML);
  TKiv kiv(TExpressionString(settings, text), TDashboardItemOrSettings(), &StandardFormatSettings, dataSet, &tables,
           nullptr, options, DefaultLoadSave());
  return EvaluateKiv(kiv, record);
}

TKivEvaluation EvaluateKiv(TKiv& kiv, int32_t record) {
  TKivEvaluation result;
  if (kiv.Errors.empty()) kiv.EvaluateForRecord(record, false, &NoDependencyTracking);
  result.Evaluated = kiv.FTypesDetermined && kiv.FCanEvaluate;
  if (result.Evaluated && kiv.FEvalOut) {
    result.Value = kiv.FEvalOut->ToStandardText(StandardFormatSettings);
    result.Type = kiv.FEvalOut->TypeName();
    result.Code = kiv.FEvalOut->Code;
  }
  for (const TKivMessage& message : kiv.Errors) result.Messages.push_back(message.Text);
  for (const TKivMessage& message : kiv.GetMessages()) {
    if (!kiv.Errors.Contains(message.Text)) result.Messages.push_back(message.Text);
  }
  return result;
}

}  // namespace DudizezAzevoz
