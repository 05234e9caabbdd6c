#include "ukiv/functions/UKivFuncScopes.h"

namespace DudizezAzevoz {

void TKivFuncSetScopeBase::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  if (parent != nullptr && !parent->FChildAcceptsList)
    AddError(efScopeError, "List encountered where a scalar was expected.");
  SetResult(std::make_unique<TKivVar_Scope>());
}

void TKivFuncSetScopeBase::SetCurrent(TTreeMapNodeConst found) {
  FCurrentNode.Value = found;
  FCurrentNode.Code = found == NullNode ? KivCodeNull : 0;
}

void TKivFuncSetScopeBase::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (flags.Contains(ffLoopReset)) FHasCurrent = NextNode(node, flags);
  if (!FHasCurrent) {
    FResultContent = rcEmpty;
    return;
  }
  FEvalOut->Assign(FCurrentNode, this);
  flags.Exclude(ffLoopReset);
  FHasCurrent = NextNode(node, flags);
  FResultContent = FHasCurrent ? rcElement : rcLast;
}

}  // namespace DudizezAzevoz
