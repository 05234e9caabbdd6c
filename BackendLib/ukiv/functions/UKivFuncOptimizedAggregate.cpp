#include "ukiv/functions/UKivFuncOptimizedAggregate.h"

#include "model/UDependencyCallback.h"
#include "model/URecordVisibility.h"
#include "tableitems/UTableItem.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivReference.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <limits>
#include <string>

namespace DudizezAzevoz {

namespace {

constexpr size_t ParameterCount = 10;
constexpr int32_t MaxAggregator = oaMax;
constexpr int32_t MaxFilter = ofNotboolattribute;
constexpr int32_t MaxScope = osCategoryscopeRecords;
constexpr int32_t MaxDataType = adtUnknown;
// Lies outside every attribute's value indexes (-4 .. count - 1), so an equality filter never matches.
constexpr int32_t NoValueIndex = std::numeric_limits<int32_t>::min();

const std::string InvalidEnum = "Invalid value for enum.";

bool FilterReadsAttribute(int32_t kind) { return kind >= ofFilterattrisconst && kind <= ofNotboolattribute; }

}  // namespace

TKivFunc_OptimizedAggregator::~TKivFunc_OptimizedAggregator() = default;

// An argument that is no constant is reported and read as 0, and the typing goes on. A value outside
// the range stops the node with its reason: the text can be typed by hand, and a kind outside the
// factory's forms would only end the typing there as a broken invariant (outside input reaching an
// assertion).
bool TKivFunc_OptimizedAggregator::ReadEnumArgument(size_t index, int32_t upper, int32_t& value) {
  TKivExpression* param = FParams[index].get();
  const auto* constant = dynamic_cast<const TKivExpr_Const*>(param);
  if (constant == nullptr || !param->FEvalOut) {
    param->AddError(efConstructError, "Agument should be const int representation for an enum.");
    value = 0;
    return true;
  }
  const int64_t read = param->FEvalOut->AsInteger(param);
  if (read < 0 || read > upper) {
    param->AddError(efConstructError, InvalidEnum);
    return false;
  }
  value = static_cast<int32_t>(read);
  return true;
}

bool TKivFunc_OptimizedAggregator::ReadKinds() {
  TKinds kinds;
  if (!ReadEnumArgument(0, MaxAggregator, kinds.Aggregator) || !ReadEnumArgument(1, MaxFilter, kinds.Filters[0]) ||
      !ReadEnumArgument(2, MaxFilter, kinds.Filters[1]) || !ReadEnumArgument(3, MaxScope, kinds.Scope) ||
      !ReadEnumArgument(4, MaxDataType, kinds.DataType))
    return false;
  // No aggregation stands for these: the optimizer writes a chosen count-unique kind, and the
  // deprecated and unknown data types have no holder. Refused here, as are missing attributes and
  // forms without an aggregation below, because a hand-typed text would otherwise reach the
  // factory's and the holders' assertions (outside input reaching an assertion).
  if (kinds.Aggregator == oaNone || kinds.Aggregator == oaCountUnique) {
    FParams[0]->AddError(efConstructError, InvalidEnum);
    return false;
  }
  if (kinds.DataType == adtDeprecated0 || kinds.DataType == adtDeprecated1 || kinds.DataType == adtUnknown) {
    FParams[4]->AddError(efConstructError, InvalidEnum);
    return false;
  }
  FKinds = kinds;
  return true;
}

TTableItem* TKivFunc_OptimizedAggregator::AttributeParam(size_t index) const {
  const auto* reference = dynamic_cast<const TKivExpr_Var*>(FParams[index].get());
  return reference != nullptr ? reference->GetAttribute() : nullptr;
}

int32_t TKivFunc_OptimizedAggregator::FilterConstant(size_t index, TTableItem* attribute) {
  TKivExpression* param = FParams[index].get();
  if (dynamic_cast<const TKivExpr_Const*>(param) == nullptr || !param->FEvalOut) return -1;
  const int64_t read = param->FEvalOut->AsInteger(param);
  if (attribute != nullptr && (read < KivCodeCircular || read >= attribute->UniqueValueCount())) return NoValueIndex;
  return static_cast<int32_t>(read);
}

bool TKivFunc_OptimizedAggregator::CheckAttributes() {
  bool complete = true;
  if (FKinds.Aggregator != oaCount && AttributeParam(5) == nullptr) {
    FParams[5]->AddError(efConstructError, "Attribute expected.");
    complete = false;
  }
  for (size_t filter = 0; filter < 2; ++filter) {
    const size_t index = 6 + 2 * filter;
    if (FilterReadsAttribute(FKinds.Filters[filter]) && AttributeParam(index) == nullptr) {
      FParams[index]->AddError(efConstructError, "Attribute expected.");
      complete = false;
    }
  }
  return complete;
}

std::unique_ptr<IOptimizedAggregatorFunction> TKivFunc_OptimizedAggregator::MakeAggregation(
    int32_t scope, const TDependencyCallback& callback) {
  auto made = CreateOptimizedAggregatorFunction(FKinds.Aggregator, FKinds.Filters[0], FKinds.Filters[1], scope);
  if (!made) {
    AddError(efConstructError, "No optimized aggregation exists for these arguments.");
    return nullptr;
  }
  if (FKinds.Aggregator != oaCount) made->SetAttr(AttributeParam(5), callback);
  for (int32_t filter = 0; filter < 2; ++filter) {
    const auto index = static_cast<size_t>(6 + 2 * filter);
    TTableItem* filterAttribute = AttributeParam(index);
    made->SetFilter(filter, filterAttribute, FilterConstant(index + 1, filterAttribute));
  }
  return made;
}

void TKivFunc_OptimizedAggregator::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FAggregatorFunc.reset();
  SetResult(CreateVar(varDouble));
  const TDependencyCallback callback = RegisterDependencyCallback();
  FVisibleData = level != nullptr && level->Tree != nullptr ? level->Tree->FSelectedRecords : nullptr;
  FVisibleItem = FVisibleData != nullptr ? &FVisibleData->VisibilityItem() : nullptr;
  if (FVisibleItem != nullptr) callback(FVisibleItem->UID());
  if (FParams.size() != ParameterCount) {
    AddError(efConstructError, "number of parameters unexpected");
    return;
  }
  for (const auto& param : FParams) {
    if (!param) return;
  }
  if (!ReadKinds()) return;
  SetResult(CreateVarForDataType(static_cast<TAttributeDataTypeDef>(FKinds.DataType)));
  if (!CheckAttributes()) return;
  FAggregatorFunc = MakeAggregation(FKinds.Scope, callback);
}

void TKivFunc_OptimizedAggregator::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (!FAggregatorFunc) {
    FEvalOut->Code = KivCodeError;
    return;
  }
  const TDependencyCallback callback = RegisterDependencyCallback();
  if (FVisibleItem != nullptr && !FVisibleItem->Initialized()) FVisibleItem->Initialize();
  TAggregateResult result;
  FAggregatorFunc->Aggregate(result, node, FOwner->FTables.empty() ? nullptr : FOwner->FTables.front(), FVisibleData, 0,
                         callback);
  if (result.Code > KivCodeUnknown || result.Code < KivCodeCircular) {
    if (FEvalOut->Type == varInt) {
      // Value rounds integers beyond 2^53.
      if (result.HasInteger) {
        FEvalOut->SetInteger(result.Integer, this);
      } else {
        FEvalOut->SetNumber(result.Value, this);
      }
    } else if (FEvalOut->Type == varBool) {
      FEvalOut->SetBoolean(result.Value > 0, this);
    } else {
      FEvalOut->SetDouble(result.Value, this);
    }
  }
  FEvalOut->Code = result.Code;
}

}  // namespace DudizezAzevoz
