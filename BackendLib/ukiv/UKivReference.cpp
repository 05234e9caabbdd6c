#include "ukiv/UKivReference.h"

#include "attributes/UAttribute.h"
#include "tableitems/UTableItem.h"
#include "ukiv/values/UKivVar.h"

namespace DudizezAzevoz {

TKivExpr_Var::TKivExpr_Var(TKivExpression* parent, const TKivTokens& slice) : TKivExpression(parent) {
  FParent = parent;
  std::string marker;
  for (const TKivToken* token : slice.Tokens) {
    if (token->Token == mtAttributeID) {
      marker = token->Text;
    } else {
      FName = token->Text;
    }
  }
  if (FOwner == nullptr) return;
  if (!marker.empty()) FAttribute = FOwner->FindAttribute(marker, false);
  if (FAttribute == nullptr) FAttribute = FOwner->FindAttribute(FName, true);
  if (!slice.empty()) {
    FFrom = slice.Tokens.front()->From();
    FTo = slice.Tokens.back()->To();
  }
}

void TKivExpr_Var::DetermineTypesImpl(const TTreeLevel*) {
  if (FAttribute == nullptr) {
    SetResult(CreateVar(varSpecialValue));
    AddError(efAttributeUnknown, "Unknown attribute: " + FName + ".");
    return;
  }
  FOwner->METAInfo.AddTableItemDependency(FAttribute, this);
  FStoredAttribute = dynamic_cast<const TAttribute*>(FAttribute);
  if (!FEvalOut || FEvalOut->DataType != FAttribute->DataType()) MakeResultForAttribute(FAttribute);
}

void TKivExpr_Var::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (FAttribute == nullptr) return;
  SetResultFromAttributeAtNode(FEvalOut.get(), FAttribute, node, jdLeft, false, FStoredAttribute);
}

std::string TKivExpr_Var::ExportText(TKivExportOptions) const { return "{" + FName + "}"; }

}  // namespace DudizezAzevoz
