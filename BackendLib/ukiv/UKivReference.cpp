#include "ukiv/UKivReference.h"

#include "attributes/UAttribute.h"
#include "tableitems/UTableItem.h"
#include "ukiv/values/UKivVar.h"

namespace DudizezAzevoz {

TKivExpr_Var::TKivExpr_Var(TKivExpression* parent, const TKivTokens& slice) : TKivExpression(parent) {
  std::string marker;
  for (const TKivToken* token : slice.Tokens) {
    if (token->Token == mtAttributeID) {
      marker = token->Text;
    } else {
      FRefName = token->Text;
    }
  }
  if (FOwner == nullptr) return;
  if (!marker.empty()) FAttribute = FOwner->FindAttribute(marker, false);
  if (FAttribute == nullptr) FAttribute = FOwner->FindAttribute(FRefName, true);
  if (!slice.empty()) {
    FFrom = slice.Tokens.front()->From();
    FTo = slice.Tokens.back()->To();
  }
}

TKivExpr_Var::TKivExpr_Var(TKivExpression* parent, TTableItem* item) : TKivExpression(parent), FAttribute(item) {}

TKivExpr_Var::~TKivExpr_Var() = default;

void TKivExpr_Var::DetermineTypesImpl(const TTreeLevel*) {
  if (FAttribute == nullptr) {
    SetResult(CreateVar(varSpecialValue));
    AddError(efAttributeUnknown, "Unknown attribute: " + FRefName + ".");
    return;
  }
  FOwner->METAInfo.AddTableItemDependency(FAttribute, this);
  FTableItemRecordValues = FAttribute;
  FStoredAttribute = dynamic_cast<const TAttribute*>(FAttribute);
  if (!FEvalOut || FEvalOut->DataType != FAttribute->DataType()) MakeResultForAttribute(FAttribute);
}

void TKivExpr_Var::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (FAttribute == nullptr) return;
  SetResultFromAttributeAtNode(FEvalOut.get(), FAttribute, node, ScopeKind, false, FStoredAttribute);
}

std::string TKivExpr_Var::ExportText(TKivExportOptions) const { return "{" + FRefName + "}"; }

TKivAttributeRefState TKivExpr_Var::SingleAttributeRef(TKivAttributeRefState) { return {2, nullptr}; }

bool TKivExpr_Var::ScopeKindOf(TJoinDirection& kind) const {
  kind = ScopeKind;
  return true;
}

TTableItem* TKivExpr_Var::LookupAttribute(const TUID&, const std::string&, int32_t, int32_t& path, bool) {
  path = -1;
  return nullptr;
}

bool TKivExpr_Var::ParentUsesIdentity() const { return false; }

void TKivExpr_Var::CheckDefinedOnLevel(const TTreeLevel*, const TTableItem*) {}

TTableItem* TKivExpr_Var::RemapForJoinOptimizer(TTableItem* item, int32_t&) { return item; }

TTableItem* ResolveAttributeRef(const IAttributeRef& reference, const TDependencyCallback& callback) {
  TTableItem* item = reference.GetAttribute();
  if (item != nullptr) callback(item->UID());
  return item;
}

TKivExpr_ItemRef::TKivExpr_ItemRef(TKivExpression* parent) : TKivExpression(parent) {}
TKivExpr_ItemRef::~TKivExpr_ItemRef() = default;
void TKivExpr_ItemRef::DetermineTypesImpl(const TTreeLevel*) {}
void TKivExpr_ItemRef::Construct(TKivExpression*, std::vector<TKivTokens>& slices, bool) {
  if (slices.size() == 1 && slices[0].size() == 1) FRefText = slices[0].Tokens[0]->Text;
}
bool TKivExpr_ItemRef::isUserText() const { return FRefText.empty() || FRefText[0] != KivEscape; }
const std::string& TKivExpr_ItemRef::UserText() const { return FRefText; }
TUID TKivExpr_ItemRef::Reference(char) { return {}; }

TKivExpr_SpecVar::TKivExpr_SpecVar(TKivExpression* parent, int32_t variableIndex)
    : TKivExpression(parent), FVariableIndex(variableIndex) {}
TKivExpr_SpecVar::~TKivExpr_SpecVar() = default;
void TKivExpr_SpecVar::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {}
std::string TKivExpr_SpecVar::ExportText(TKivExportOptions) const { return ""; }
void TKivExpr_SpecVar::DetermineTypesImpl(const TTreeLevel*) {}
TKivUserVariable* TKivExpr_SpecVar::Variable() const { return nullptr; }

}  // namespace DudizezAzevoz
