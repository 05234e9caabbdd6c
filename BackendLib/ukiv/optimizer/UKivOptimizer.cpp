#include "ukiv/optimizer/UKivOptimizer.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "lu/on_leave.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivReference.h"
#include "ukiv/UKivRegistry.h"
#include "ukiv/functions/UKivFuncBasic.h"
#include "ukiv/optimizer/UAggregatorOptimizer.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

TKivFunction* AsFunction(TKivExpression* node) { return dynamic_cast<TKivFunction*>(node); }

// "." and the table prefix, which is one of its kind.
bool IsChangeOfScope(const TKivExpression* node) {
  return IsNodeOfClass(node, {"TKivChangeOfScope", "TKivTablePrefix"});
}

bool IsParamZeroOf(const TKivExpression* parent, const TKivExpression* child) {
  return parent != nullptr && parent->ParamCount() > 0 && parent->ParamAt(0) == child;
}

// The last parameter decides nothing per element when it is constant, or when there is none beyond count.
bool LastParamIsConstantOr(const TKivFunction& function, size_t count) {
  return function.FParams.size() == count || (function.FParams.back() && function.FParams.back()->FIsConstant);
}

// A leading parent or root scope may leave F without changing what F computes over.
bool IsHoistable(const TKivFunction& function) {
  if (IsNodeOfClass(&function, {"TKivFunc_Average", "TKivFunc_Count", "TKivFunc_CountEmpty", "TKivFunc_CountTrue",
                                "TKivFunc_ListMax", "TKivFunc_ListMin", "TKivFunc_Prod", "TKivFunc_RootMeanSquare",
                                "TKivFunc_StandardDeviation", "TKivFunc_StandardDeviationP",
                                "TKivFunc_StandardDeviationRange", "TKivFunc_Sum", "TKivFunc_Variance",
                                "TKivFunc_Filter", "TKivFunc_Exists", "TKivFunc_ForAll", "TKivFunc_Unique"}))
    return true;
  if (IsNodeOfClass(&function, {"TKivFunc_Sort"})) return LastParamIsConstantOr(function, 2);
  if (IsNodeOfClass(&function, {"TKivFunc_First", "TKivFunc_ListSort", "TKivFunc_ListSort_Natural",
                                "TKivFunc_ListSort_NaturalI"}))
    return LastParamIsConstantOr(function, 1);
  return false;
}

// F(parent.x.y, ...) becomes parent.F(x.y, ...).
bool HoistScope(TKivExpression* node) {
  if (!IsNodeOfClass(node, {"TKivFunc_COS_Parent", "TKivFunc_COS_Root"})) return false;
  auto* first = AsFunction(node->FParent);
  if (!IsChangeOfScope(first) || first->FParams.size() != 2 || !IsParamZeroOf(first, node) ||
      !first->FParams[1])
    return false;
  TKivExpression* chain = first;
  TKivExpression* above = first->FParent;
  while (IsChangeOfScope(above)) {
    if (!IsParamZeroOf(above, chain)) return false;
    chain = above;
    above = above->FParent;
  }
  auto* function = AsFunction(above);
  if (function == nullptr || !IsParamZeroOf(function, chain) || !IsHoistable(*function)) return false;

  TKivExpression* slotOwner = first->FParent;
  TKivExpressionPtr rest = std::move(first->FParams[1]);
  slotOwner->ReplaceParam(first, rest);
  TKivExpressionPtr hoisted = std::move(rest);
  TKivExpressionPtr moved = ReplaceSubtree(function, std::move(hoisted));
  first->ReplaceParam(nullptr, moved);
  return true;
}

// The temporary expression that collects the errors of a folding candidate.
std::unique_ptr<TKiv> FoldingExpression(const TKiv& owner) {
  const TExpressionStringSettings settings(eslNone, ertNone, TKivAvailableScopesSet::FromBits(63), genHTML);
  return std::make_unique<TKiv>(TExpressionString(settings, "1"), owner.FDashboardItem, &StandardFormatSettings,
                                nullptr, nullptr, nullptr, TExprOptions{}, DefaultLoadSave());
}

bool AllParamsConstant(const TKivFunction& function) {
  return std::all_of(function.FParams.begin(), function.FParams.end(),
                     [](const TKivExpressionPtr& param) { return param && param->FIsConstant; });
}

// Only the candidate's subtree: resetting the whole tree per candidate would make folding quadratic.
void ResetErrorFlags(TKivExpression& node) {
  node.FEvalFlags.Exclude(efError);
  for (size_t i = 0; i < node.ParamCount(); ++i) {
    if (TKivExpression* param = node.ParamAt(i)) ResetErrorFlags(*param);
  }
}

// What evaluation leaves on the nodes of a subtree, to be put back after a trial evaluation that is
// abandoned: the texts, and the values of constants, which a refused operation marks as errors. Left
// marked, a later pass would try the candidate again over error constants, which pass code -3 on
// without an error, and fold it into an error constant while the expression reports none.
class TEvaluationTraces {
 public:
  explicit TEvaluationTraces(TKivExpression& node) { Take(node); }
  // values: the constants' values too, else only the texts.
  void Restore(bool values) const {
    for (const TNodeTexts& texts : FNodes) {
      TKivExpression& node = *texts.Node;
      node.FEvalInfo = texts.Info;
      node.FEvalWarning = texts.Warning;
      node.FWarnings.resize(texts.Warnings);
      node.FInfos.resize(texts.Infos);
      if (values && texts.Constant) node.FEvalOut = CloneVar(*texts.Constant);
    }
  }

 private:
  struct TNodeTexts {
    TKivExpression* Node;
    std::string Info;
    std::string Warning;
    size_t Warnings;
    size_t Infos;
    TKivVarPtr Constant;
  };
  void Take(TKivExpression& node) {
    FNodes.push_back({&node, node.FEvalInfo, node.FEvalWarning, node.FWarnings.size(), node.FInfos.size(),
                      node.FIsConstant && node.FEvalOut ? CloneVar(*node.FEvalOut) : nullptr});
    for (size_t i = 0; i < node.ParamCount(); ++i) {
      if (TKivExpression* param = node.ParamAt(i)) Take(*param);
    }
  }
  std::vector<TNodeTexts> FNodes;
};

// Types and evaluates the candidate under the temporary expression; false when either reported an
// error there. Otherwise evaluated receives the messages that the evaluation added, and the nodes are
// left with the texts they had before it.
bool EvaluatesWithoutErrors(TKivFunction& function, std::vector<TKivNodeMessage>& evaluated) {
  std::unique_ptr<TKiv> scratch = FoldingExpression(*function.FOwner);
  TKivExpression* parent = function.FParent;
  function.FParent = scratch.get();
  const lu::on_leave restore([&function, parent] { function.FParent = parent; });
  ResetErrorFlags(function);
  function.DetermineTypes(function.FTypeLevel);
  if (!scratch->Errors.empty() || !function.FEvalOut) return false;
  TKivMessageList typed;
  function.CollectMessages(typed, false, NoTextPosition, NoTextPosition);
  const TEvaluationTraces traces(function);
  const TKivVarType kind = function.FEvalOut->Type;
  try {
    function.EvaluateAt(NullNode, TKivEvalFWFlags{ffLoopReset});
  } catch (const std::exception&) {
    // What the evaluation throws is reported where the expression is evaluated ("Internal KIV
    // exception"); a fold that throws is given up, so that the optimized expression reports the same
    // instead of failing while it is compiled.
    traces.Restore(true);
    return false;
  }
  // The parents typed themselves on the kind of type determination, and the constant must keep it: an
  // evaluation may leave a holder of another kind (the empty product's integer), and a constant of that
  // kind would change the expression's type. A value that does not convert abandons the fold.
  if (function.FEvalOut->Type != kind && kind != varNone) {
    TKivVarPtr holder = CreateVar(kind);
    holder->Assign(*function.FEvalOut, &function);
    function.SetResult(std::move(holder));
  }
  if (!scratch->Errors.empty()) {
    traces.Restore(true);
    return false;
  }
  TKivMessageList all;
  function.CollectMessages(all, false, NoTextPosition, NoTextPosition);
  for (const TKivMessage& message : all) {
    if (!typed.Contains(message.Text)) evaluated.push_back({message.Text, message.Type});
  }
  traces.Restore(false);
  return true;
}

bool FoldConstant(TKivExpression* node) {
  TKivFunction* function = AsFunction(node);
  if (function == nullptr) return false;
  // process_filter names its items by uid nodes, which must stay nodes.
  if (IsNodeOfClass(function->FParent, {"TKivFunc_Process_Filter"})) return false;
  const TKivConstness constness = function->Constness();
  if (constness == mcNever || (constness == mcConstArgs && !AllParamsConstant(*function))) return false;
  std::vector<TKivNodeMessage> evaluated;
  if (!EvaluatesWithoutErrors(*function, evaluated)) return false;
  // The notes of type determination (a deprecated name, a return type) stay with the value, or folding
  // would hide them from the user. What the trial evaluation reported shows only where the constant is
  // evaluated: the expression unfolded shows it only where the candidate is evaluated, and an operand
  // that is only typed (datatype) or a branch not taken must show nothing.
  TKivMessageList messages;
  function->CollectMessages(messages, false, NoTextPosition, NoTextPosition);
  TKivExpressionPtr constant = MakeConstantNode(function);
  for (const TKivMessage& message : messages) constant->FInfos.push_back({message.Text, message.Type});
  constant->AddFoldMessages(evaluated);
  ReplaceSubtree(function, std::move(constant));
  return true;
}

bool InsideUnoptimized(const TKivExpression* node) {
  for (const TKivExpression* e = node->FParent; e != nullptr; e = e->FParent) {
    if (IsNodeOfClass(e, {"TKivFunc_NoOptimize", "TKivFunc_PersistentRow"})) return true;
  }
  return false;
}

TKivExpressionPtr NullConstant(TKivExpression* parent, TKivVarPtr holder) {
  holder->Code = KivCodeNull;
  return std::make_unique<TKivExpr_Const>(parent, "NULL", *holder);
}

bool PropagateConstantAssignment(TKivExpression* node, TKivExpression* owner) {
  auto* assign = dynamic_cast<TKivAssign*>(node);
  if (assign == nullptr || assign->FParams.empty() || !assign->FParams[0] || !assign->FParams[0]->FIsConstant)
    return false;
  TKivExpression* value = assign->FParams[0].get();
  value->DetermineTypes(value->FTypeLevel);
  std::vector<TKivExpression*> uses;
  owner->CollectVariableUses(assign, uses);
  // A use that the optimizer may not touch still needs its declaration.
  if (std::any_of(uses.begin(), uses.end(), InsideUnoptimized)) return false;
  for (TKivExpression* use : uses) ReplaceSubtree(use, MakeConstantNode(value));
  // The assignment evaluates its value where it stands, a use only reads it: what the value's fold
  // reported shows where the assignment was.
  TKivExpressionPtr null = NullConstant(assign->FParent, std::make_unique<TKivVar_SpecialValue>());
  null->AddFoldMessages(value->FFoldMessages);
  ReplaceSubtree(assign, std::move(null));
  return true;
}

// Parents that read the reference's attribute itself rather than its value at the node.
bool ParentReadsAttribute(const TKivExpression* reference) {
  return IsNodeOfClass(reference->FParent, {"TKivFunc_ApplyAggregate", "TKivFunc_Process_Filter",
                                             "TKivFunc_IsFirstUnique", "TKivFunc_UniqueRecords",
                                             "TKivFunc_CacheExpr"});
}

// Only a reference that reads a global table's record wherever it is evaluated is folded: any other
// is null at no node and refused outside its tables, which a constant would not be. The reference keeps
// the types of the level it was typed at: retyped without one it would forget which record it reads.
bool FoldSingleValuedAttribute(TKivExpression* node) {
  auto* reference = dynamic_cast<TKivExpr_Var*>(node);
  if (reference == nullptr || reference->ParentUsesIdentity() || ParentReadsAttribute(reference) ||
      reference->FAttributeArgument || reference->ViOptimized != nullptr || reference->FOwner->FUseFixedRecords)
    return false;
  TTableItem* item = ResolveAttributeRef(*reference, reference->RegisterDependencyCallback());
  TTableItem* read = reference->FTableItemRecordValues;
  if (item == nullptr || read == nullptr || read->Table() == nullptr || !read->Table()->IsGlobal() ||
      !read->IsSingleValued() || !reference->FEvalOut)
    return false;
  TKivExpressionPtr constant = MakeConstantNode(reference);
  constant->SetResultFromAttributeValue(constant->FEvalOut.get(), read, read->ValueIndexOfRecord(0));
  ReplaceSubtree(reference, std::move(constant));
  return true;
}

// Whether the case evaluation would take match for selector: the same comparison as there.
bool CaseMatches(const TKivVar& match, const TKivVar& selector, TKivExpression& node) {
  if (match.Code < 0 || selector.Code < 0) return match.Code == selector.Code;
  if (KivComparesAsDoubles(match, selector)) return match.AsDouble(&node) == selector.AsDouble(&node);
  TKivVar_Boolean result;
  match.Equal(result, selector, &node);
  return result.Value;
}

const TKivExpr_Const* ScalarConstant(const TKivExpression* node) {
  const auto* constant = dynamic_cast<const TKivExpr_Const*>(node);
  return constant != nullptr && constant->FEvalOut && constant->FResultContent == rcScalar ? constant : nullptr;
}

// The tested constants' folds reported what the expression unfolded shows when it evaluates them,
// before the part chosen in their place: the chosen part shows it where it is evaluated.
void AddTested(std::vector<TKivNodeMessage>& tested, const TKivExpression& constant) {
  tested.insert(tested.end(), constant.FFoldMessages.begin(), constant.FFoldMessages.end());
}

void ReplaceWithChosen(TKivFunction& function, int32_t index, const std::vector<TKivNodeMessage>& tested) {
  function.FParams[static_cast<size_t>(index)]->AddFoldMessages(tested);
  function.ReplaceWithParam(index);
}

// No branch is taken: the last parameter when it is a default, else NULL of the node's type.
void ReplaceWithDefault(TKivFunction& function, bool hasDefault, const std::vector<TKivNodeMessage>& tested) {
  if (hasDefault) return ReplaceWithChosen(function, static_cast<int32_t>(function.FParams.size()) - 1, tested);
  TKivVarPtr holder = CreateVar(function.FEvalOut->Type);
  holder->Assign(*function.FEvalOut, nullptr);
  TKivExpressionPtr null = NullConstant(function.FParent, std::move(holder));
  null->AddFoldMessages(tested);
  ReplaceSubtree(&function, std::move(null));
}

bool ResolveConstantCase(TKivExpression* node) {
  auto* caseNode = dynamic_cast<TKivFunc_Case*>(node);
  if (caseNode == nullptr || caseNode->FParams.size() < 3 || !caseNode->FEvalOut) return false;
  const TKivExpr_Const* selector = ScalarConstant(caseNode->FParams[0].get());
  if (selector == nullptr) return false;
  std::vector<TKivNodeMessage> tested;
  AddTested(tested, *selector);
  const auto count = static_cast<int32_t>(caseNode->FParams.size());
  for (int32_t j = 1; j + 1 < count; j += 2) {
    const TKivExpr_Const* match = ScalarConstant(caseNode->FParams[static_cast<size_t>(j)].get());
    if (match == nullptr) return false;
    AddTested(tested, *match);
    if (CaseMatches(*match->FEvalOut, *selector->FEvalOut, *caseNode)) {
      ReplaceWithChosen(*caseNode, j + 1, tested);
      return true;
    }
  }
  ReplaceWithDefault(*caseNode, count % 2 == 0, tested);
  return true;
}

bool ResolveConstantIf(TKivExpression* node) {
  auto* ifNode = dynamic_cast<TKivFunc_IfThenElse*>(node);
  if (ifNode == nullptr || ifNode->FParams.size() < 2 || !ifNode->FEvalOut) return false;
  std::vector<TKivNodeMessage> tested;
  const auto count = static_cast<int32_t>(ifNode->FParams.size());
  for (int32_t c = 0; c + 1 < count; c += 2) {
    const TKivExpr_Const* condition = ScalarConstant(ifNode->FParams[static_cast<size_t>(c)].get());
    if (condition == nullptr) return false;
    AddTested(tested, *condition);
    // A special code counts as false, as in the evaluation.
    const TKivVar& value = *condition->FEvalOut;
    if (value.Code >= 0 && value.AsBoolean(ifNode)) {
      ReplaceWithChosen(*ifNode, c + 1, tested);
      return true;
    }
  }
  ReplaceWithDefault(*ifNode, count % 2 == 1, tested);
  return true;
}

bool IsTrueConstant(const TKivExpression* node, bool boolOnly) {
  const TKivExpr_Const* constant = ScalarConstant(node);
  if (constant == nullptr || (boolOnly && constant->FEvalOut->Type != varBool)) return false;
  return constant->FEvalOut->Code >= 0 && constant->FEvalOut->AsBoolean(nullptr);
}

bool IsPlainRecordScope(const TKivExpression* node) {
  if (IsNodeOfClass(node, {"TKivFunc_COS_Records", "TKivFunc_COS_Parent", "TKivFunc_COS_CategoryScope"})) return true;
  return IsChangeOfScope(node) && node->ParamCount() == 2 && IsPlainRecordScope(node->ParamAt(0)) &&
         IsPlainRecordScope(node->ParamAt(1));
}

bool DropTrueFilter(TKivExpression* node) {
  auto* filter = AsFunction(node);
  if (!IsNodeOfClass(filter, {"TKivFunc_Filter"}) || filter->FParams.size() != 2 ||
      !IsTrueConstant(filter->FParams[1].get(), false) || !IsPlainRecordScope(filter->FParams[0].get()))
    return false;
  filter->ReplaceWithParam(0);
  return true;
}

bool DropActivePeriodFilter(TKivExpression* node) {
  auto* filter = AsFunction(node);
  if (!IsNodeOfClass(filter, {"TKivFunc_ActivePeriodFilter"}) || filter->FParams.empty() ||
      dynamic_cast<const TKivExpr_Var*>(filter->FParams[0].get()) == nullptr)
    return false;
  filter->ReplaceWithParam(0);
  return true;
}

bool InFastChartTree(const TKivExpression* node) {
  const TTreeLevel* level = node->FTypeLevel;
  return level != nullptr && level->Tree != nullptr && level->Tree->FIsFastChartTree;
}

// A fast chart tree evaluates on its first two levels only, where "records" answers, and counts them
// that way; every other tree counts the records of a node through "recordcount". Each form is made
// only where the other is not, so the two never turn into each other again.
bool CountRecords(TKivExpression* node) {
  if (InFastChartTree(node)) {
    if (!IsNodeOfClass(node, {"TKivFunc_RecordCount"})) return false;
    static constexpr int32_t RecordsRow = KivFunctionRowOfClass("TKivFunc_COS_Records");
    std::vector<TKivExpressionPtr> records;
    records.push_back(BuildFunctionAround(RecordsRow, node->FParent, {}));
    return ReplaceWithCount(node, std::move(records));
  }
  auto* count = AsFunction(node);
  if (!IsNodeOfClass(count, {"TKivFunc_Count"}) || count->FParams.empty() ||
      !IsNodeOfClass(count->FParams[0].get(), {"TKivFunc_COS_Records"}))
    return false;
  return ReplaceWithRecordCount(count, {});
}

// Only a two-operand "and": with more operands the rest would be lost. Over a list "and" hands each
// element on, so the list itself stands in its place. The class is matched exactly: "or", built on
// "and", must keep its operands when the first is true.
bool DropTrueConjunct(TKivExpression* node) {
  auto* conjunction = AsFunction(node);
  if (!IsNodeOfClass(conjunction, {"TKivFunc_And"}) || conjunction->FParams.size() != 2 ||
      !IsTrueConstant(conjunction->FParams[0].get(), true) || !conjunction->FParams[1])
    return false;
  conjunction->ReplaceWithParam(1);
  return true;
}

// A constant compared by value index must stand for the value at that index: a number that the
// attribute's text rounds onto one of its values would otherwise compare equal.
bool KeepsItsValue(const TKivExpression* operand, const TTableItem& item, TKivExpression& node) {
  const TKivExpr_Const* constant = ScalarConstant(operand);
  if (constant == nullptr || constant->FEvalOut->Code < 0) return true;
  const int32_t valueIndex = ValueIndexOfConstant(&item, *constant->FEvalOut, nullptr);
  if (valueIndex < 0) return true;
  TKivVarPtr value = CreateVarForDataType(item.DataType());
  node.SetResultFromAttributeValue(value.get(), &item, valueIndex);
  return CaseMatches(*constant->FEvalOut, *value, node);
}

bool MarkSingleAttribute(TKivExpression* node, const std::vector<TKivExpression*>& operands) {
  TKivAttributeRefState state{0, nullptr};
  for (TKivExpression* operand : operands) {
    state = operand->SingleAttributeRef(state);
    if (state.first == 2) return false;
  }
  TTableItem* item = state.second;
  // A reference whose item does not resolve (a control without its selection) leaves none: that is
  // an expression that cannot be marked, not a broken optimizer.
  if (item == nullptr) return false;
  if (!std::all_of(operands.begin(), operands.end(),
                   [item, node](const TKivExpression* operand) { return KeepsItsValue(operand, *item, *node); }))
    return false;
  for (TKivExpression* operand : operands) {
    LU_ASSERT_REPORT(operand->SingleAttributeRef({1, item}).first == 1, "false", __LINE__, "");
  }
  node->ViOptimized = item;
  return true;
}

bool MarkComparison(TKivExpression* node) {
  if (node->ViOptimized != nullptr) return false;
  auto* function = AsFunction(node);
  if (IsNodeOfClass(function, {"TKivFunc_Equal", "TKivFunc_NotEqual"}) && function->FParams.size() == 2 &&
      function->FParams[0] && function->FParams[1]) {
    TKivExpression* first = function->FParams[0].get();
    TKivExpression* second = function->FParams[1].get();
    return MarkSingleAttribute(node, {first, second}) || MarkSingleAttribute(node, {second, first});
  }
  if (IsNodeOfClass(function, {"TKivFunc_Unique"}) && !function->FParams.empty() && function->FParams[0])
    return MarkSingleAttribute(node, {function->FParams[0].get()});
  return false;
}

// The cast function of each result type, by type.
constexpr std::array<int32_t, varPercentage + 1> CastRows() {
  std::array<int32_t, varPercentage + 1> rows{};
  rows.fill(-1);
  rows[varBool] = KivFunctionRowOfClass("TKivFunc_CastBool");
  rows[varDouble] = KivFunctionRowOfClass("TKivFunc_CastDouble");
  rows[varString] = KivFunctionRowOfClass("TKivFunc_CastString");
  rows[varInt] = KivFunctionRowOfClass("TKivFunc_CastInteger");
  rows[varDate] = KivFunctionRowOfClass("TKivFunc_CastDate");
  rows[varDateTime] = KivFunctionRowOfClass("TKivFunc_CastDateTime");
  rows[varDuration] = KivFunctionRowOfClass("TKivFunc_CastDuration");
  rows[varTime] = KivFunctionRowOfClass("TKivFunc_CastTime");
  rows[varCurrency] = KivFunctionRowOfClass("TKivFunc_CastCurrency");
  rows[varPercentage] = KivFunctionRowOfClass("TKivFunc_CastPercentage");
  return rows;
}

bool RunOptimizer(TKivExpression* self, TKivExpression* subTree, const TTreeLevel*) {
  return OptimizeSubtree(subTree, self);
}

}  // namespace

bool IsNodeOfClass(const TKivExpression* node, std::initializer_list<std::string_view> classNames) {
  const auto* function = dynamic_cast<const TKivFunction*>(node);
  if (function == nullptr) return false;
  const std::string_view name = function->NodeClassName();
  return std::find(classNames.begin(), classNames.end(), name) != classNames.end();
}

bool OptimizeSubtree(TKivExpression* node, TKivExpression* owner) {
  if (node == nullptr || IsNodeOfClass(node, {"TKivFunc_NoOptimize", "TKivFunc_PersistentRow"})) return false;
  if (HoistScope(node) || FoldConstant(node) || PropagateConstantAssignment(node, owner) ||
      FoldSingleValuedAttribute(node) || ResolveConstantCase(node) || ResolveConstantIf(node) ||
      DropTrueFilter(node) || DropActivePeriodFilter(node) || CountRecords(node) || DropTrueConjunct(node))
    return true;
  if (TKivFunction* function = AsFunction(node)) {
    for (TKivExpression* param : function->Params()) {
      if (OptimizeSubtree(param, owner)) return true;
    }
  }
  return MarkComparison(node) || OptimizeAggregator(node);
}

TKivExpressionPtr ReplaceSubtree(TKivExpression* oldNode, TKivExpressionPtr newNode) {
  TKivExpression* parent = oldNode->FParent;
  TKivExpression* fresh = newNode.get();
  LU_ASSERT_REPORT(dynamic_cast<TKivFunction*>(parent) != nullptr || dynamic_cast<TKiv*>(parent) != nullptr, "false",
                   __LINE__, "?");
  parent->ReplaceParam(oldNode, newNode);
  if (oldNode->FUsesUserVariable || fresh->FUsesUserVariable) fresh->MarkUsesUserVariable();
  if (oldNode->FDisplaySettings) fresh->SetDisplaySettings(oldNode->FDisplaySettings);
  fresh->FFrom = oldNode->FFrom;
  fresh->FTo = oldNode->FTo;
  if (oldNode->HasEvalInfo() && !fresh->HasEvalInfo()) {
    fresh->FEvalInfo = oldNode->FEvalInfo;
    fresh->FEvalInfoType = oldNode->FEvalInfoType;
  }
  if (oldNode->HasEvalWarning() && !fresh->HasEvalWarning()) {
    fresh->FEvalWarning = oldNode->FEvalWarning;
    fresh->FEvalWarningType = oldNode->FEvalWarningType;
  }
  // Evaluated in old's place, new shows what old would have shown for the parts folded away.
  fresh->AddFoldMessages(oldNode->FFoldMessages);
  // A node that was never typed has no type to bring the constant to: it keeps its own.
  if (dynamic_cast<TKivExpr_Const*>(fresh) != nullptr && oldNode->FEvalOut && fresh->FEvalOut &&
      oldNode->FEvalOut->Type != varNone) {
    TKivVarPtr holder = CreateVar(oldNode->FEvalOut->Type);
    holder->Assign(*oldNode->FEvalOut, nullptr);
    holder->Assign(*fresh->FEvalOut, fresh);
    fresh->FEvalOut = std::move(holder);
  }
  return newNode;
}

TKivExpressionPtr MakeConstantNode(TKivExpression* node) {
  if (node->FResultContent != rcScalar) return std::make_unique<TKivExpr_Const_Set>(node);
  const TKivVar& value = *node->FEvalOut;
  std::string text = value.ToStandardText(StandardFormatSettings);
  if (value.Type == varString) text = QuotedStr(text);
  return std::make_unique<TKivExpr_Const>(node->FParent, std::move(text), value);
}

void TKivFunction::ReplaceWithParam(int32_t index) {
  TKivExpression* parent = FParent;
  auto error = std::make_unique<TKivVar_SpecialValue>();
  error->Code = KivCodeError;
  TKivExpressionPtr taken = std::make_unique<TKivExpr_Const>(parent, "error", *error);
  // Evaluated in this node's place, the parameter shows what this node would have shown for the
  // parts folded away.
  if (!FFoldMessages.empty()) FParams[static_cast<size_t>(index)]->AddFoldMessages(FFoldMessages);
  ReplaceParam(FParams[static_cast<size_t>(index)].get(), taken);
  static constexpr std::array<int32_t, varPercentage + 1> Casts = CastRows();
  const TKivVar* result = FEvalOut.get();
  if (taken->FEvalOut && result != nullptr && taken->FEvalOut->Type != result->Type &&
      result->Type.ToInt() >= 0 && result->Type.ToInt() <= varPercentage && Casts[result->Type.ToInt()] >= 0) {
    std::vector<TKivExpressionPtr> operand;
    operand.push_back(std::move(taken));
    taken = BuildFunctionAround(Casts[result->Type.ToInt()], parent, std::move(operand));
    LU_ASSERT_REPORT(dynamic_cast<TKivFuncCast*>(taken.get()) != nullptr, "ret", __LINE__,
                     "invalid cast: wrong type or null");
  }
  // Afterwards taken owns this node, which goes with it when the call ends.
  parent->ReplaceParam(this, taken);
}

TKivExpressionPtr BuildFunctionAround(int32_t registryRow, TKivExpression* parent,
                                      std::vector<TKivExpressionPtr> prepared) {
  TKiv* owner = parent->FOwner;
  const std::unique_ptr<TKivTokenList> tokens = TokenizeExpression("Error", owner, false);
  std::vector<TKivTokens> slices(prepared.size(), TKivTokens(tokens.get(), owner));
  TKivExpressionPtr built = KIVFunctions()[static_cast<size_t>(registryRow)].Descriptor.CreateFunc(parent, slices, false);
  auto* function = static_cast<TKivFunction*>(built.get());
  LU_ASSERT(function->FParams.size() == prepared.size());
  // Each prepared node takes a placeholder's slot; the placeholders go with the vector.
  for (size_t i = 0; i < prepared.size(); ++i) function->ReplaceParam(function->FParams[i].get(), prepared[i]);
  return built;
}

void InstallKivOptimizer() { TKiv::Optimizer() = RunOptimizer; }

}  // namespace DudizezAzevoz
