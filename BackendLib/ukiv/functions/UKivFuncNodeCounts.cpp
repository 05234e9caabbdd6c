#include "ukiv/functions/UKivFuncNodeCounts.h"

#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"

namespace DudizezAzevoz {

void TKivFunc_RecordCount::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varInt));
  CheckNodeAvailable(level);
}

void TKivFunc_RecordCount::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  // The null node has no records.
  const int32_t count = node.TreeLevel != nullptr && node.NodeIndex >= 0 ? node.TreeLevel->RecordCount(node.NodeIndex) : 0;
  FEvalOut->SetInteger(count, this);
  FEvalOut->Code = 0;
}

}  // namespace DudizezAzevoz
