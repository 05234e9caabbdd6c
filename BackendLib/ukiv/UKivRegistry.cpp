// The node classes behind the operator rows and the registry rows, bound once at start-up.

#include "ukiv/UKivRegistry.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivJoin.h"
#include "ukiv/UKivReference.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivUtil.h"
#include "ukiv/functions/UKivFuncAggregates.h"
#include "ukiv/functions/UKivFuncAttributeWrapper.h"
#include "ukiv/functions/UKivFuncBasic.h"
#include "ukiv/functions/UKivFuncCaches.h"
#include "ukiv/functions/UKivFuncControls.h"
#include "ukiv/functions/UKivFuncDashboards.h"
#include "ukiv/functions/UKivFuncDates.h"
#include "ukiv/functions/UKivFuncEval.h"
#include "ukiv/functions/UKivFuncListConversions.h"
#include "ukiv/functions/UKivFuncListPredicates.h"
#include "ukiv/functions/UKivFuncListSort.h"
#include "ukiv/functions/UKivFuncLists.h"
#include "ukiv/functions/UKivFuncMaps.h"
#include "ukiv/functions/UKivFuncMath.h"
#include "ukiv/functions/UKivFuncNodeCounts.h"
#include "ukiv/functions/UKivFuncNodeInfo.h"
#include "ukiv/functions/UKivFuncNodePosition.h"
#include "ukiv/functions/UKivFuncOptimizedAggregate.h"
#include "ukiv/functions/UKivFuncRandomRows.h"
#include "ukiv/functions/UKivFuncRegex.h"
#include "ukiv/functions/UKivFuncRelativeScopes.h"
#include "ukiv/functions/UKivFuncScopes.h"
#include "ukiv/functions/UKivFuncSizes.h"
#include "ukiv/functions/UKivFuncStrings.h"
#include "ukiv/functions/UKivFuncValues.h"
#include "ukiv/optimizer/UKivOptimizer.h"
#include "ukiv/values/UKivConst.h"

#include <cstddef>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace DudizezAzevoz {

namespace {

// A node of a class that a row names but that is not built yet: it constructs like any function, so
// that texts using it parse and export, and refuses to be typed. One class serves all such rows; the
// name of the row's class is its identity.
class TKivFuncPlaceholder final : public TKivFunction {
 public:
  TKivFuncPlaceholder(TKivExpression* parent, std::string_view className, const TKivClassRows& rows)
      : TKivFunction(parent), FClassName(className), FRows(&rows) {}
  std::string_view NodeClassName() const override { return FClassName; }
  TKivFuncInfo FuncInfo() const override { return DescribeClass(FClassName, *FRows); }
  // Which parameters the class will read as lists is not known yet, so a list argument is no error.
  bool ParamAcceptsList(int32_t) const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override {
    TKivFunction::DetermineTypesImpl(level);
    SetResult(CreateVar(varSpecialValue));
    AddError(efConstructError, "Function \"" + FunctionName() + "\" is not available.");
  }
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}

 private:
  std::string_view FClassName;
  const TKivClassRows* FRows;
};

// An item of a kind whose node class is not built yet (a constant, a reference): it parses
// and exports as its text and refuses to be typed.
class TKivLeafPlaceholder : public TKivExpression {
 public:
  TKivLeafPlaceholder(TKivExpression* parent, std::string text) : TKivExpression(parent), FText(std::move(text)) {
    FParent = parent;
  }
  void DetermineTypesImpl(const TTreeLevel*) override {
    SetResult(CreateVar(varSpecialValue));
    AddError(efConstructError, "\"" + FText + "\" is not available.");
  }
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
  std::string ExportText(TKivExportOptions) const override { return FText; }

 private:
  std::string FText;
};

std::string SliceText(const TKivTokens& slice) {
  std::string text;
  for (const TKivToken* token : slice.Tokens) text += token->Text;
  return text;
}

TKivExpressionPtr LeafPlaceholder(TKivExpression* parent, const TKivTokens& slice) {
  return std::make_unique<TKivLeafPlaceholder>(parent, SliceText(slice));
}

// Builders that no node class has installed yet give placeholders.
void InstallMissingBuilders(TKivItemBuilders& builders) {
  if (!builders.Constant)
    builders.Constant = [](TKivExpression* parent, TKivTokens& slice, int32_t) {
      return LeafPlaceholder(parent, slice);
    };
  if (!builders.ItemReference)
    builders.ItemReference = [](TKivExpression* parent, TKivTokens& slice) { return LeafPlaceholder(parent, slice); };
  if (!builders.Reference)
    builders.Reference = [](TKivExpression* parent, TKivTokens& slice) { return LeafPlaceholder(parent, slice); };
  if (!builders.LeafTable)
    builders.LeafTable = [](TKivExpression* parent, TKivTokens& slice) { return LeafPlaceholder(parent, slice); };
  if (!builders.SpecialVariable) {
    builders.SpecialVariable = [](TKivExpression* parent, int32_t index) -> TKivExpressionPtr {
      return std::make_unique<TKivLeafPlaceholder>(parent, "variable " + std::to_string(index));
    };
  }
}

// Each placeholder line names its class by a tag, so that the rows expand alike for built classes and
// for placeholders.
#define KIV_PLACEHOLDER(X)                            \
  struct X {                                          \
    static constexpr std::string_view ClassName = #X; \
  };
#include "ukiv/UKivPlaceholders.def"

// The describe and create functions of a placeholder's class.
template <class Tag>
struct TPlaceholderOf {
  static constexpr TKivClassRows Rows = KivClassRowsOf(Tag::ClassName);
  static TKivFuncInfo Describe() { return DescribeClass(Tag::ClassName, Rows); }
  static TKivExpressionPtr Create(TKivExpression* parent, std::vector<TKivTokens>& params, bool operatorSyntax) {
    return detail::ConstructNode(new TKivFuncPlaceholder(parent, Tag::ClassName, Rows), parent, params, operatorSyntax);
  }
};

// The functions of a row's class, built or placeholder.
template <class X>
constexpr TKivClassFunctions ClassFunctions() {
  if constexpr (std::is_base_of_v<TKivFunction, X>) {
    return KivClassFunctionsOf<X>();
  } else {
    return {X::ClassName, &TPlaceholderOf<X>::Describe, &TPlaceholderOf<X>::Create};
  }
}

// The rows "self", "null" and "error" name no class.
struct None {};

// The functions of a registry row's class; a class marked as taking no parameters has a 0..0 row.
template <class X, int32_t MinParams, int32_t MaxParams>
constexpr TKivClassFunctions RowFunctions() {
  if constexpr (std::is_same_v<X, None>) {
    return {};
  } else {
    static_assert(!std::is_base_of_v<TKivNoParamFunc, X> || (MinParams == 0 && MaxParams == 0),
                  "a class that takes no parameters has a 0..0 row");
    return ClassFunctions<X>();
  }
}

constexpr TKivClassFunctions RegistryClasses[] = {
#define KIV_FUNCTION(name, internal, nodeClass, minParams, maxParams) RowFunctions<nodeClass, minParams, maxParams>(),
#include "ukiv/UKivFunctions.def"
};
static_assert(std::size(RegistryClasses) == std::size(KivFunctionRows));

constexpr TKivClassFunctions BinaryOperatorClasses[] = {
#define KIV_BINARY_OPERATOR(token, nodeClass, ...) ClassFunctions<nodeClass>(),
#include "ukiv/UKivOperators.def"
};
constexpr TKivClassFunctions PrefixOperatorClasses[] = {
#define KIV_PREFIX_OPERATOR(token, nodeClass, ...) ClassFunctions<nodeClass>(),
#include "ukiv/UKivOperators.def"
};

std::vector<TKivFunctionEntry> BuildRegistry() {
  std::vector<TKivFunctionEntry> rows;
  rows.reserve(std::size(KivFunctionRows));
  for (size_t i = 0; i < std::size(KivFunctionRows); ++i) {
    const TKivFunctionName& row = KivFunctionRows[i];
    rows.push_back({std::string(row.Name), row.Internal, MakeFuncDescriptor(RegistryClasses[i])});
  }
  return rows;
}

template <size_t N>
void BindOperatorRows(std::vector<TKivOperatorEntry>& table, const TKivClassFunctions (&classes)[N]) {
  LU_ASSERT(table.size() == N);
  for (size_t i = 0; i < N; ++i) {
    TKivFuncDescriptor& descriptor = table[i].Descriptor;
    descriptor = MakeFuncDescriptor(classes[i], descriptor.IsTable);
  }
}

std::vector<TKivFunctionEntry>& Registry() {
  static std::vector<TKivFunctionEntry> rows;
  return rows;
}

// A class's description, made from the rows found when it was compiled, names the rows that the live
// tables give it, and each of its rows states its range.
void CheckDescription(const TKivFuncDescriptor& descriptor, int32_t minParams, int32_t maxParams) {
  const TKivFuncInfo info = descriptor.GetFuncInfo();
  const TKivFuncInfo live = MakeFuncInfo(descriptor.Type);
  LU_ASSERT_MSG(info.FunctionIndex == live.FunctionIndex && info.OperatorIndex == live.OperatorIndex &&
                    info.PrefixIndex == live.PrefixIndex && info.Name == live.Name,
                "a class is described by its rows in the tables");
  LU_ASSERT_MSG(info.MinParams == minParams && info.MaxParams == maxParams, "every row of a class states its range");
}

template <size_t N>
void CheckOperatorRows(const std::vector<TKivOperatorEntry>& table, const TKivOperatorRow (&data)[N]) {
  for (size_t i = 0; i < N; ++i) CheckDescription(table[i].Descriptor, data[i].MinParams, data[i].MaxParams);
}

void CheckRegistry(const std::vector<TKivFunctionEntry>& rows) {
  LU_ASSERT(static_cast<int32_t>(rows.size()) == KIVFunctionCount);
  for (int32_t i = 0; i < KIVFunctionCount; ++i) {
    const TKivFunctionEntry& row = rows[static_cast<size_t>(i)];
    const TKivFunctionName& data = KivFunctionAt(i);
    LU_ASSERT(row.Name == data.Name);
    if (!row.Descriptor.GetFuncInfo) {
      LU_ASSERT(data.ClassName == "None");
      continue;
    }
    CheckDescription(row.Descriptor, data.MinParams, data.MaxParams);
  }
  CheckOperatorRows(BinaryOperators, KivBinaryOperatorRows);
  CheckOperatorRows(PrefixOperators, KivPrefixOperatorRows);
}

TKivExpressionPtr ParseRoot(TKivTokens& tokens, TKivExpression* parent) {
  TKivExpressionPtr root;
  tokens.Parse(root, parent);
  return root;
}

std::map<std::string, std::string>& Deprecations() {
  static std::map<std::string, std::string> messages;
  return messages;
}

// The message of every row whose name starts with "deprecated", from a node of its class made without
// arguments (and without a parent, which none of those classes reads).
void BuildDeprecationMessages(const std::vector<TKivFunctionEntry>& rows) {
  for (const TKivFunctionEntry& row : rows) {
    if (row.Name.size() < 10 || CompareText(std::string_view(row.Name).substr(0, 10), "deprecated") != 0) continue;
    std::vector<TKivTokens> none;
    const TKivExpressionPtr node = row.Descriptor.CreateFunc(nullptr, none, false);
    Deprecations()[row.Name] = static_cast<const TKivFunction&>(*node).WarnDeprecated();
  }
}

// In this order: the operator tables, the registry with its name index and deprecation messages, the
// named constants (the token table is constant data); then the builders, the parser and the optimizer.
void StartUp() {
  BuildOperatorTables();
  BindOperatorRows(BinaryOperators, BinaryOperatorClasses);
  BindOperatorRows(PrefixOperators, PrefixOperatorClasses);
  std::vector<TKivFunctionEntry>& rows = Registry();
  rows = BuildRegistry();
  CheckRegistry(rows);
  KIVFunctionIndex("");
  BuildDeprecationMessages(rows);
  KIVConstants();
  KivItemBuilders.Constant = [](TKivExpression* parent, TKivTokens& slice, int32_t constantRow) -> TKivExpressionPtr {
    return std::make_unique<TKivExpr_Const>(parent, &slice, constantRow);
  };
  KivItemBuilders.Function = [](TKivExpression* parent, int32_t index, std::vector<TKivTokens>& arguments) {
    return Registry()[static_cast<size_t>(index)].Descriptor.CreateFunc(parent, arguments, false);
  };
  KivItemBuilders.Reference = [](TKivExpression* parent, TKivTokens& slice) -> TKivExpressionPtr {
    return std::make_unique<TKivExpr_Var>(parent, slice);
  };
  KivItemBuilders.ItemReference = [](TKivExpression* parent, TKivTokens& slice) -> TKivExpressionPtr {
    auto node = std::make_unique<TKivExpr_ItemRef>(parent);
    std::vector<TKivTokens> slices{slice};
    node->Construct(parent, slices, false);
    return node;
  };
  KivItemBuilders.SpecialVariable = [](TKivExpression* parent, int32_t index) -> TKivExpressionPtr {
    return std::make_unique<TKivExpr_SpecVar>(parent, index);
  };
  KivItemBuilders.UserVariable = [](TKivExpression* parent, const std::string& name) -> TKivExpressionPtr {
    return std::make_unique<TKivExpr_Uservar>(parent, name);
  };
  // The bracket form is a listjoin node that exports as the literal.
  KivItemBuilders.List = [](TKivExpression* parent, std::vector<TKivTokens>& items) {
    return detail::CreateFuncHelper<TKivFunc_ListJoin>::Create(parent, items, true);
  };
  KivItemBuilders.LeafTable = [](TKivExpression* parent, TKivTokens& slice) -> TKivExpressionPtr {
    std::vector<TKivTokens> operands{slice};
    return detail::CreateFuncHelper<TKivVirtualJoinLeafTable>::Create(parent, operands, false);
  };
  InstallMissingBuilders(KivItemBuilders);
  TKiv::Parser() = ParseRoot;
  InstallKivOptimizer();
}

}  // namespace

void KivStartUp() {
  static std::once_flag once;
  std::call_once(once, StartUp);
}

const std::vector<TKivFunctionEntry>& KIVFunctions() {
  KivStartUp();
  return Registry();
}

const std::map<std::string, std::string>& DeprecationMessages() {
  KivStartUp();
  return Deprecations();
}

// The checks of the function help and of the expression editor's help test are one check.
std::vector<std::string> GetUndocumentedFunctionNames(const std::vector<std::string>& names) {
  return MissingHelpFunctions(names);
}

std::vector<std::string> GetUnknownFunctionNames(const std::vector<std::string>& names) {
  return AdditionalHelpNames(names);
}

}  // namespace DudizezAzevoz
