#include "ukiv/functions/UKivFuncRandomRows.h"

#include "tableitems/UTableItem.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivReference.h"
#include "ukiv/values/UKivVar.h"

#include <chrono>
#include <cstdint>

namespace DudizezAzevoz {

void TKivFunc_Random::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // The low 32 bits of the clock's ticks: they change between any two compilations.
  const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  FGenerator.seed(static_cast<uint32_t>(static_cast<uint64_t>(ticks)));
  SetResult(CreateVar(varInt));
  if (FParams.empty() || !FParams[0] || !FParams[0]->FEvalOut) return;
  // The parameter is read as an integer at each draw: a random that is never reached takes any kind.
  FResultContent = FParams[0]->FResultContent;
  if (FOwner != nullptr) {
    // Equal inputs give other values on other records: nothing may be shared between records, and
    // the join analysis keeps the conditions whole.
    FOwner->METAInfo.UsesDynamicFunctions = true;
    FOwner->FEvaluateEveryRecord = true;
  }
}

void TKivFunc_Random::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty() || !FParams[0] || !FEvalOut) return;
  TKivExpression& param = *FParams[0];
  param.EvaluateAt(node, flags);
  FResultContent = param.FResultContent;
  if (FEvalFlags.Contains(efError)) return;
  const int64_t n = param.FEvalOut->AsInteger(this);
  FEvalOut->Code = 0;
  if (n < 1) {
    FEvalOut->SetInteger(0, this);
    if (!param.HasEvalInfo()) param.SetEvalInfo("Argument should be larger than 0.");
    return;
  }
  std::uniform_int_distribution<int64_t> draw(0, n - 1);
  FEvalOut->SetInteger(draw(FGenerator), this);
}

void TKivFunc_PersistentRow::Reset(int32_t pass) {
  TKivFunction::Reset(pass);
  if (pass == 1 && CheckAttributeParameter()) FReference->ScopeKind = jdPersistent;
}

void TKivFunc_PersistentRow::DetermineTypesImpl(const TTreeLevel* level) {
  if (!DetermineWrappedType(level)) {
    SetResult(CreateVar(varString));
    return;
  }
  FResultContent = rcScalar;
  const TKivFixedRecords* path = FOwner->FFixedRecords;
  if (path == nullptr || path->empty()) return;
  const TTableItem* attribute = FReference->GetAttribute();
  if (path->size() != 1 || path->front().Dir != jdPersistent || attribute == nullptr ||
      attribute->Table() != path->front().Table) {
    // A flag of its own: the reference has usually failed already, and a second plain error would be
    // dropped.
    AddError(efSpecificError, "Attribute not found in the correct persistent table.");
    FReference = nullptr;
  }
}

void TKivFunc_PersistentRow::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FReference == nullptr || !FEvalOut) return;
  FReference->EvaluateAt(node, flags);
  if (FEvalFlags.Contains(efError)) return;
  FEvalOut->Assign(*FReference->FEvalOut, this);
  FResultContent = rcScalar;
}

}  // namespace DudizezAzevoz
