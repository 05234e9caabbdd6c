#include "ukiv/optimizer/UAggregatorOptimizer.h"

#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivReference.h"
#include "ukiv/optimizer/UKivOptimizer.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

bool ReplaceWith(int32_t registryRow, TKivExpression* node, std::vector<TKivExpressionPtr> prepared) {
  TKivExpressionPtr replacement = BuildFunctionAround(registryRow, node->FParent, std::move(prepared));
  ReplaceSubtree(node, std::move(replacement));
  return true;
}

TKivExpression* Param(const TKivExpression* node, size_t index) {
  return node != nullptr && index < node->ParamCount() ? node->ParamAt(index) : nullptr;
}

// The item of an attribute reference, registered as a dependency of the expression; null otherwise.
TTableItem* ReferencedAttribute(TKivExpression* node) {
  auto* reference = dynamic_cast<TKivExpr_Var*>(node);
  return reference != nullptr ? ResolveAttributeRef(*reference, reference->RegisterDependencyCallback()) : nullptr;
}

// A boolean attribute only: the plain condition reads any other value as true or false by conversion,
// which no single value index stands for.
TTableItem* BooleanAttribute(TKivExpression* node) {
  TTableItem* item = ReferencedAttribute(node);
  return item != nullptr && item->DataType() == adtBoolean ? item : nullptr;
}

int32_t LastValueIndexWithNumber(TTableItem& item, double number) {
  int32_t found = -1;
  for (int32_t v = 0; v < item.UniqueValueCount(); ++v) {
    if (item.NumericValue(v) == number) found = v;
  }
  return found;
}

// Only a comparison that the optimizer already turned into one of value indexes (the constant then
// holds the index as its code): any other compares values, which no value index stands for.
TOptimizerFilterInfo AttributeIsConstant(TKivExpression* node, int32_t form) {
  TTableItem* item = ReferencedAttribute(Param(node, 0));
  const TKivExpression* constant = Param(node, 1);
  if (item == nullptr || node->ViOptimized != item || dynamic_cast<const TKivExpr_Const*>(constant) == nullptr ||
      constant->ViOptimized != item || !constant->FEvalOut)
    return {};
  return {form, item, constant->FEvalOut->Code};
}

TOptimizerFilterInfo ConstantCondition(const TKivExpr_Const& constant) {
  const TKivVar* value = constant.FEvalOut.get();
  if (value == nullptr) return {};
  if (value->Type == varSpecialValue) return {ofFalse, nullptr, -1};
  if (value->Type != varBool) return {};
  return {value->Code >= 0 && value->AsBoolean(nullptr) ? ofTrue : ofFalse, nullptr, -1};
}

// The aggregator a node's class computes; oaNone for any other class.
int32_t AggregatorOf(const TKivExpression* node) {
  if (IsNodeOfClass(node, {"TKivFunc_Average"})) return oaAvg;
  if (IsNodeOfClass(node, {"TKivFunc_Sum"})) return oaSum;
  if (IsNodeOfClass(node, {"TKivFunc_Exists"})) return oaExists;
  if (IsNodeOfClass(node, {"TKivFunc_ForAll"})) return oaForAll;
  if (IsNodeOfClass(node, {"TKivFunc_ListMax"})) return oaMax;
  if (IsNodeOfClass(node, {"TKivFunc_ListMin"})) return oaMin;
  if (IsNodeOfClass(node, {"TKivFunc_Count"})) return oaCount;
  return oaNone;
}

// The scope argument with the attribute it reads: S, or S.X for an attribute reference X.
TOptimizerScopeInfo DescribeScopeArgument(TKivExpression* argument) {
  TOptimizerScopeInfo scope = DetectOptimizerScope(argument);
  if (scope.Scope != osNone || !IsNodeOfClass(argument, {"TKivChangeOfScope"})) return scope;
  scope = DetectOptimizerScope(Param(argument, 0));
  if (scope.Scope == osNone) return {};
  scope.Attribute = ReferencedAttribute(Param(argument, 1));
  return scope.Attribute != nullptr ? scope : TOptimizerScopeInfo{};
}

int32_t CountUniqueStrategy(const TTreeLevel& level, int32_t scope, TTableItem& attribute) {
  if (attribute.ValuesUnique()) return oaCount;
  const bool hasVisibleData = level.Tree != nullptr && level.Tree->FSelectedRecords != nullptr;
  if ((level.Depth <= 1 || scope == osAllRecords || scope == osCategoryscopeRecords) && hasVisibleData &&
      attribute.RecordsSorted())
    return oaCountUniqueSorted;
  if (level.Depth == 1 || scope == osCategoryscopeRecords) return oaCountUniqueVector;
  return oaCountUniqueCountingSet;
}

// The node answers a category scope from the tree's visible records, and a Rest node only when it
// is the one Rest node of its level: below the first level a top-X binning makes one per parent.
// Any other node (no visible records, a Rest node of top-X binning below the first level) stays out
// of the rewrite for a category scope: the scan could answer it only by failing an assertion, and a
// user's typed expression must not reach one.
bool NodeAnswersScope(int32_t scope, const TTreeLevel* level) {
  if (scope != osCategoryscopeRecords) return true;
  if (level == nullptr || level->Tree == nullptr || level->Tree->FSelectedRecords == nullptr) return false;
  return level->Depth <= 1 || level->MapAttributeType == maAll;
}

TKivExpressionPtr IntegerArgument(TKivExpression* parent, int32_t value) {
  TKivVarPtr holder = CreateVar(varInt);
  holder->SetInteger(value, nullptr);
  return std::make_unique<TKivExpr_Const>(parent, std::to_string(value), *holder);
}

TKivExpressionPtr AttributeArgument(TKivExpression* parent, TTableItem* item) {
  if (item == nullptr) return IntegerArgument(parent, 0);
  return std::make_unique<TKivExpr_Var>(parent, item);
}

std::vector<TKivExpressionPtr> Arguments(TKivExpression* parent, int32_t aggregator, const TOptimizerScopeInfo& scope,
                                         TAttributeDataType dataType) {
  std::vector<TKivExpressionPtr> arguments;
  arguments.push_back(IntegerArgument(parent, aggregator));
  arguments.push_back(IntegerArgument(parent, scope.Filters[0].Filter));
  arguments.push_back(IntegerArgument(parent, scope.Filters[1].Filter));
  arguments.push_back(IntegerArgument(parent, scope.Scope));
  arguments.push_back(IntegerArgument(parent, dataType.ToInt()));
  arguments.push_back(AttributeArgument(parent, scope.Attribute));
  for (const TOptimizerFilterInfo& filter : scope.Filters) {
    arguments.push_back(AttributeArgument(parent, filter.Attribute));
    arguments.push_back(IntegerArgument(parent, filter.ValueIndex));
  }
  return arguments;
}

}  // namespace

TOptimizerFilterInfo DetectOptimizerFilter(TKivExpression* node) {
  if (IsNodeOfClass(node, {"TKivFunc_Equal"})) return AttributeIsConstant(node, ofFilterattrisconst);
  if (IsNodeOfClass(node, {"TKivFunc_NotEqual"})) return AttributeIsConstant(node, ofFilterattrnotisconst);
  if (TTableItem* item = BooleanAttribute(node)) return {ofBoolattribute, item, LastValueIndexWithNumber(*item, 1.0)};
  if (IsNodeOfClass(node, {"TKivFunc_Not"})) {
    TTableItem* item = node->ParamCount() == 1 ? BooleanAttribute(Param(node, 0)) : nullptr;
    if (item == nullptr) return {};
    return {ofNotboolattribute, item, LastValueIndexWithNumber(*item, 0.0)};
  }
  if (const auto* constant = dynamic_cast<const TKivExpr_Const*>(node)) return ConstantCondition(*constant);
  return {};
}

TOptimizerScopeInfo DetectOptimizerScope(TKivExpression* node) {
  if (IsNodeOfClass(node, {"TKivFunc_COS_Records"})) return {osRecords, {}, nullptr};
  if (IsNodeOfClass(node, {"TKivChangeOfScope"}) && IsNodeOfClass(Param(node, 0), {"TKivFunc_COS_CategoryScope"}) &&
      IsNodeOfClass(Param(node, 1), {"TKivFunc_COS_Records"}))
    return {osCategoryscopeRecords, {}, nullptr};
  if (IsNodeOfClass(node, {"TKivFunc_COS_AllRecords"})) return {osAllRecords, {}, nullptr};
  if (!IsNodeOfClass(node, {"TKivFunc_Filter"}) || node->ParamCount() != 2) return {};
  TOptimizerScopeInfo scope = DetectOptimizerScope(Param(node, 0));
  if (scope.Scope == osNone) return {};
  if (scope.Filters[0].Filter != ofNone) {
    if (scope.Filters[1].Filter != ofNone) return {};
    scope.Filters[1] = scope.Filters[0];
    scope.Filters[0] = {};
  }
  TKivExpression* condition = Param(node, 1);
  scope.Filters[0] = DetectOptimizerFilter(condition);
  if (scope.Filters[0].Filter != ofNone) return scope;
  if (!IsNodeOfClass(condition, {"TKivFunc_And"}) || condition->ParamCount() != 2 ||
      scope.Filters[1].Filter != ofNone)
    return {};
  scope.Filters[0] = DetectOptimizerFilter(Param(condition, 0));
  scope.Filters[1] = DetectOptimizerFilter(Param(condition, 1));
  if (scope.Filters[0].Filter == ofNone || scope.Filters[1].Filter == ofNone) return {};
  return scope;
}

bool OptimizeAggregator(TKivExpression* node) {
  if (node == nullptr || !node->FEvalOut || node->FEvalOut->Type == varString) return false;
  int32_t aggregator = AggregatorOf(node);
  if (aggregator == oaNone) return false;
  TKivExpression* aggregate = node;
  if (aggregator == oaCount) {
    if (node->ParamCount() != 1) return false;
    TKivExpression* unique = Param(node, 0);
    if (IsNodeOfClass(unique, {"TKivFunc_Unique"}) && unique->ParamCount() == 1) {
      aggregator = oaCountUnique;
      aggregate = unique;
    }
  }
  // A call without its scope argument is one the parser has reported already; it stays as written.
  if (aggregate->ParamCount() < 1) return false;
  TOptimizerScopeInfo scope = DescribeScopeArgument(Param(aggregate, 0));
  if (scope.Scope == osNone || !NodeAnswersScope(scope.Scope, node->FTypeLevel)) return false;
  if (aggregator == oaCountUnique) {
    // Outside a tree no strategy is known to answer, nor for unique(records) without an attribute;
    // the plain count does, and a user may write either.
    if (aggregate->FTypeLevel == nullptr || scope.Attribute == nullptr) return false;
    aggregator = CountUniqueStrategy(*aggregate->FTypeLevel, scope.Scope, *scope.Attribute);
  }
  // The node tests the aggregated attribute's value: only a bare boolean attribute as the condition
  // stands for it. An attribute of the scope argument (exists(records.X, C)) is not the condition.
  if (aggregator == oaExists || aggregator == oaForAll) {
    if (aggregate->ParamCount() != 2) return false;
    if (TTableItem* condition = BooleanAttribute(Param(aggregate, 1))) {
      scope.Attribute = condition;
    } else {
      return false;
    }
  }
  // sum(records) and the like read no attribute: the node would refuse them.
  if (aggregator != oaCount && scope.Attribute == nullptr) return false;
  TKivExpression* parent = node->FParent;
  static constexpr int32_t Row = KivFunctionRowOfClass("TKivFunc_OptimizedAggregator");
  return ReplaceWith(Row, node, Arguments(parent, aggregator, scope, node->FEvalOut->DataType));
}

bool ReplaceWithCount(TKivExpression* node, std::vector<TKivExpressionPtr> prepared) {
  static constexpr int32_t Row = KivFunctionRowOfClass("TKivFunc_Count");
  return ReplaceWith(Row, node, std::move(prepared));
}

bool ReplaceWithRecordCount(TKivExpression* node, std::vector<TKivExpressionPtr> prepared) {
  static constexpr int32_t Row = KivFunctionRowOfClass("TKivFunc_RecordCount");
  return ReplaceWith(Row, node, std::move(prepared));
}

}  // namespace DudizezAzevoz
