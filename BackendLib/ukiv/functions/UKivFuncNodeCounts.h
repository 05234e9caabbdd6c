#pragma once

// What lies under the evaluation node: its records.

#include "ukiv/UKivFunction.h"

namespace DudizezAzevoz {

// 1 on the records level, else the node's record count (0 on a level that keeps none). The
// optimizer writes count(records) in this form.
class TKivFunc_RecordCount : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_RecordCount)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

}  // namespace DudizezAzevoz
