#include "ukiv/functions/UKivFuncValues.h"

#include "SysUtils.h"
#include "model/UKivContext.h"
#include "model/UValueLookups.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "ukiv/UKivReference.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/functions/UKivFuncControls.h"
#include "ukiv/functions/UKivFuncEval.h"
#include "ukiv/functions/UKivFuncNodeInfo.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"

#include <memory>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

bool InLevel(TTreeMapNodeConst node) {
  return node.TreeLevel != nullptr && node.NodeIndex >= 0 && node.NodeIndex < node.TreeLevel->LevelNodesCount;
}

// The level attribute's value index of the node; -1 when the level keeps none for it.
int32_t NodeValueIndex(TTreeMapNodeConst node) {
  const auto i = static_cast<uint64_t>(node.NodeIndex);
  return i < node.TreeLevel->NValueIndex.size() ? node.TreeLevel->NValueIndex[i] : -1;
}

void ReportOutsideTree(TKivFunction* function) {
  function->AddError(efScopeError, function->FunctionName() + " is only defined in tree expressions.");
}

}  // namespace

void TKivFunc_CategoryIndex::DetermineTypesImpl(const TTreeLevel* level) {
  TKivNoParamFunc::DetermineTypesImpl(level);
  SetResult(CreateVar(varInt));
}

void TKivFunc_CategoryIndex::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  FEvalOut->SetInteger(InLevel(node) ? NodeValueIndex(node) : -1, this);
  FEvalOut->Code = 0;
}

void TKivFunc_CategoryName::DetermineTypesImpl(const TTreeLevel* level) {
  TKivNoParamFunc::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
}

void TKivFunc_CategoryName::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  FEvalOut->Clear();
  FEvalOut->Code = 0;
  // A record is no category: its node has no category name, which is not the empty name of a total.
  // The built-in suite's tree expressions require the error value on the records level.
  if (node.TreeLevel == nullptr || node.NodeIndex >= node.TreeLevel->LevelNodesCount || node.TreeLevel->IsBottom()) {
    FEvalOut->Code = KivCodeError;
    return;
  }
  const TTableItem* attribute = node.TreeLevel->DivisionAttribute;
  if (node.NodeIndex < 0 || attribute == nullptr) return;
  std::string text = EscapeForOutput(attribute->ValueToDisplayString(NodeValueIndex(node), attribute->DisplaySettings()));
  FEvalOut->SetStringMove(text, this);
}

TKivFunc_Value::~TKivFunc_Value() = default;

void TKivFunc_Value::DetermineTypesImpl(const TTreeLevel* level) {
  TKivNoParamFunc::DetermineTypesImpl(level);
  FAttribute = nullptr;
  FShown = nullptr;
  FMetric.reset();
  FBinLabel = false;
  if (level == nullptr) {
    SetResult(CreateVar(varString));
    ReportOutsideTree(this);
    return;
  }
  FAttribute = level->DivisionAttribute;
  if (FAttribute == nullptr) {
    SetResult(CreateVar(varSpecialValue));
    FEvalOut->Code = KivCodeNull;
    return;
  }
  if (FAttribute->AsMetric() != nullptr) {
    // The node exists only inside this one: it is typed as metric(<the level's metric>).
    auto metric = std::make_unique<TKivFunc_Metric>(this);
    metric->FFrom = FFrom;
    metric->FTo = FTo;
    metric->FParams.push_back(std::make_unique<TKivExpr_Var>(metric.get(), FAttribute));
    FMetric = std::move(metric);
    FMetric->DetermineTypes(level);
    SetResult(FMetric->FEvalOut ? CloneVar(*FMetric->FEvalOut) : CreateVar(varDouble));
    return;
  }
  FOwner->METAInfo.AddTableItemDependency(FAttribute, this);
  // A level of value pairs shows the values of the attribute that it stands for: that attribute's
  // display settings and bin labels apply, though the values are read through the pairs.
  TTableItem* shown = StoodForAttribute(*this, *FAttribute);
  FShown = shown != nullptr ? shown : FAttribute;
  SetDisplaySettings(FShown->CopyOfDisplaySettings());
  const IKivContext* context = KivContextOf(*this);
  FBinLabel = GivesBinLabel() && context != nullptr && context->IsBinAttribute(*FShown);
  if (FBinLabel) {
    SetResult(CreateVar(varString));
    return;
  }
  MakeResultForAttribute(FAttribute);
}

void TKivFunc_Value::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (node.TreeLevel == nullptr) {
    ReportOutsideTree(this);
    return;
  }
  if (FAttribute == nullptr) {
    FEvalOut->Code = KivCodeNull;
    return;
  }
  if (FMetric) {
    FMetric->EvaluateAt(node, flags);
    if (FMetric->FEvalOut) FEvalOut->Assign(*FMetric->FEvalOut, this);
    return;
  }
  if (IKivContext* context = FBinLabel ? KivContextOf(*this) : nullptr) {
    TValueIndex index = InLevel(node) ? NodeValueIndex(node) : -1;
    if (FShown != FAttribute) index = FAttribute->StoodForValueIndex(index);
    FEvalOut->Code = 0;
    FEvalOut->SetString(EscapeForOutput(context->BinLabel(*FShown, index)), this);
    return;
  }
  SetResultFromAttributeAtNode(FEvalOut.get(), FAttribute, node, jdUnknown, false);
}

void TKivFunc_Value::Reset(int32_t pass) {
  TKivNoParamFunc::Reset(pass);
  if (FMetric) FMetric->Reset(pass);
}

void TKivFunc_InternalValue::DetermineTypesImpl(const TTreeLevel* level) {
  TKivNoParamFunc::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
  if (level == nullptr) ReportOutsideTree(this);
}

void TKivFunc_InternalValue::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (node.TreeLevel == nullptr) {
    ReportOutsideTree(this);
    return;
  }
  const TTableItem* attribute = node.TreeLevel->DivisionAttribute;
  FEvalOut->Clear();
  if (attribute == nullptr) {
    FEvalOut->Code = KivCodeNull;
    return;
  }
  if (!FValue || FValue->DataType != attribute->DataType()) FValue = CreateVarForDataType(attribute->DataType());
  FValue->Code = 0;
  SetResultFromAttributeAtNode(FValue.get(), attribute, node, jdUnknown, false);
  std::string text = FValue->ToStandardText(StandardFormatSettings);
  FEvalOut->SetStringMove(text, this);
  FEvalOut->Code = FValue->Code < 0 ? FValue->Code : 0;
}

void TKivFunc_UnsortedIndex::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varInt));
  // The result is a position, not a value of the argument: the argument's display settings (its
  // format, its custom sort) do not apply to it. Inherited, a custom sort would order the positions
  // that it made a second time, and an order by on such an attribute came out in its plain order.
  SetDisplaySettings(std::shared_ptr<TDisplaySettings>());
  if (FParams.empty() || !ParamsTyped()) return;
  TKivExpression* param = FParams[0].get();
  if (dynamic_cast<const IAttributeRef*>(param) == nullptr && param->FEvalOut->Type != varString) {
    param->AddError(efConstructError, FunctionName() + " only accepts attributes or attribute names as parameter.");
    return;
  }
  if (level != nullptr && level->Down != nullptr) {
    param->AddError(efConstructError, FunctionName() + " only accepts an argument on tiles level.");
    return;
  }
  // An attribute named by a value is found only while evaluating: no reference tells the owner which
  // record values the result reads, so it may share no result between records, and the join analysis
  // keeps the conditions whole.
  if (dynamic_cast<const IAttributeRef*>(param) == nullptr && FOwner != nullptr) {
    FOwner->FEvaluateEveryRecord = true;
    FOwner->METAInfo.UsesDynamicFunctions = true;
  }
}

void TKivFunc_UnsortedIndex::SetIndex(int32_t index) {
  FEvalOut->SetInteger(index, this);
  FEvalOut->Code = index;
}

std::pair<TTableItem*, int32_t> TKivFunc_UnsortedIndex::IndexAt(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!InLevel(node)) {
    ReportOutsideTree(this);
    return {nullptr, KivCodeNull};
  }
  const TTreeLevel& level = *node.TreeLevel;
  if (level.Down != nullptr) {
    const int32_t index = NodeValueIndex(node);
    return {level.DivisionAttribute, index == KivCodeUnknown ? KivCodeNull : index};
  }
  if (FParams.empty()) {
    AddError(efScopeError, "On non-tiles level, " + FunctionName() + " expects an attribute as parameter.");
    return {nullptr, KivCodeNull};
  }
  TKivExpression* param = FParams[0].get();
  TTableItem* attribute = nullptr;
  if (const auto* reference = dynamic_cast<const IAttributeRef*>(param)) {
    attribute = ResolveAttributeRef(*reference, RegisterDependencyCallback());
  } else {
    param->EvaluateAt(node, flags);
    if (FEvalFlags.Contains(efError)) return {nullptr, KivCodeNull};
    try {
      if (param->FEvalOut->Code >= 0) attribute = FOwner->FindAttribute(param->FEvalOut->AsString(this), false);
    } catch (const ExpressionError& e) {
      // A malformed marker in the text is this node's error, not an internal one of the evaluation.
      AddError(efConstructError, e.what());
      return {nullptr, KivCodeNull};
    }
  }
  if (attribute == nullptr) {
    AddError(efError, "Attribute unknown.");
    return {nullptr, KivCodeNull};
  }
  FOwner->METAInfo.AddTableItemDependency(attribute, this);
  if (FOwner->FTables.empty()) {
    AddError(efError, "No scope table available.");
    return {nullptr, KivCodeNull};
  }
  const TTable* table = attribute->Table();
  if (table != FOwner->FTables.front() && (table == nullptr || !table->IsGlobal())) {
    AddError(efError, "Given attribute not in the correct table.");
    return {nullptr, KivCodeNull};
  }
  const int32_t record = level.NRecord[static_cast<uint64_t>(node.NodeIndex)].Index;
  return {attribute, record < 0 ? KivCodeNull : attribute->ValueIndexOfRecord(record)};
}

void TKivFunc_UnsortedIndex::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  SetIndex(IndexAt(node, flags).second);
}

void TKivFunc_SortedIndex::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  const auto [attribute, index] = IndexAt(node, flags);
  if (attribute == nullptr || FEvalFlags.Contains(efError)) {
    SetIndex(index);
    return;
  }
  ISortPositions* order = attribute->SortPositions(RegisterDependencyCallback());
  SetIndex(order != nullptr ? order->SortPosition(index) : index);
}

void TKivFunc_IsSelected::DetermineTypesImpl(const TTreeLevel* level) {
  TKivNoParamFunc::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
}

void TKivFunc_IsSelected::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  // Read at every evaluation: a selection changes between two runs without the tree being rebuilt.
  FEvalOut->SetBoolean(node.TreeLevel != nullptr && node.TreeLevel->SelectedCount(node.NodeIndex) > 0, this);
  FEvalOut->Code = 0;
}

}  // namespace DudizezAzevoz
