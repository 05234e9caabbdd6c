/*
 * Types a call whose one argument is an attribute reference and, for uid, produces the whole
 * result during type determination. TKivFunc_UID has an empty Evaluate, so its parent reads the
 * text that DetermineTypesImpl left in the holder.
 */
#include "ukiv/functions/UKivFuncAttributeWrapper.h"

#include "tableitems/UTableItem.h"
#include "ukiv/UKivReference.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"

#include <string>

namespace DudizezAzevoz {

bool TKivFunc_AttributeWrapper::CheckAttributeParameter() {
  if (FReference != nullptr) return true;
  if (FParams.size() != 1 || !FParams[0]) return false;
  if (auto* reference = dynamic_cast<TKivExpr_Var*>(FParams[0].get())) {
    FReference = reference;
    return true;
  }
  FParams[0]->AddError(efError, "Argument should be an attribute.");
  return false;
}

bool TKivFunc_AttributeWrapper::DetermineWrappedType(const TTreeLevel* level) {
  if (!CheckAttributeParameter()) return false;
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CloneVar(*FParams[0]->FEvalOut));
  return true;
}

void TKivFunc_UID::Reset(int32_t pass) {
  TKivFunction::Reset(pass);
  // Only pass 1 sets the mark. An argument that is no IAttributeRef is passed over here; reporting
  // it is left to CheckAttributeParameter.
  if (pass != 1 || FParams.empty() || !FParams[0]) return;
  if (auto* reference = dynamic_cast<IAttributeRef*>(FParams[0].get())) reference->UsedAsAttribute();
}

void TKivFunc_UID::DetermineTypesImpl(const TTreeLevel* level) {
  if (!DetermineWrappedType(level)) {
    // The parent reads this node's holder next; without one a typed "uid(1) + 'x'" would reach the
    // parent's check of its parameters' results.
    SetResult(CreateVar(varString));
    return;
  }
  // Replaces the copy of the parameter's holder, since the result is text whatever kind the
  // attribute has. Without a referenced item the new holder stays as created.
  SetResult(CreateVar(varString));
  FResultContent = rcScalar;
  if (const TTableItem* item = ReferencedItem()) {
    const std::string marker{KivEscape, 'A'};
    FEvalOut->SetString(marker + item->UID().ToString() + marker, this);
  }
}

TTableItem* TKivFunc_UID::ReferencedItem() const { return FReference != nullptr ? FReference->GetAttribute() : nullptr; }

}  // namespace DudizezAzevoz
