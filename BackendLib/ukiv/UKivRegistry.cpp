// The node classes behind the operator rows and the registry rows, bound once at start-up.

#include "ukiv/UKivRegistry.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/functions/UKivFuncBasic.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivReference.h"

#include <iterator>
#include <mutex>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {

namespace {

// A class that a row names but that is not built yet: it constructs like any function, so that texts
// using it parse and export, and refuses to be typed.
class TKivFuncPlaceholder : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override {
    TKivFunction::DetermineTypesImpl(level);
    SetResult(CreateVar(varSpecialValue));
    AddError(efConstructError, "Function \"" + FunctionName() + "\" is not available.");
  }
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
};

// An item of a kind whose node class is not built yet (a constant, a reference, a list): it parses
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
  if (!builders.List) {
    builders.List = [](TKivExpression* parent, std::vector<TKivTokens>&) -> TKivExpressionPtr {
      return std::make_unique<TKivLeafPlaceholder>(parent, "list");
    };
  }
}

constexpr int32_t RowMinParams(std::string_view className) {
  return KivFunctionRows[KivFunctionRowOfClass(className)].MinParams;
}
constexpr int32_t RowMaxParams(std::string_view className) {
  return KivFunctionRows[KivFunctionRowOfClass(className)].MaxParams;
}

#define KIV_PLACEHOLDER_RANGE(X, minParams, maxParams)  \
  class X final : public TKivFuncPlaceholder {          \
    KIV_FUNCTION_CLASS(X)                               \
    static constexpr int32_t MinParamCount = minParams; \
    static constexpr int32_t MaxParamCount = maxParams; \
    using TKivFuncPlaceholder::TKivFuncPlaceholder;     \
  };
#define KIV_PLACEHOLDER(X) KIV_PLACEHOLDER_RANGE(X, RowMinParams(#X), RowMaxParams(#X))
#include "ukiv/UKivPlaceholders.def"
#undef KIV_PLACEHOLDER
#undef KIV_PLACEHOLDER_RANGE

// The rows "self", "null" and "error" name no class.
struct None {};

template <class X>
TKivFuncDescriptor DescriptorOf() {
  if constexpr (std::is_same_v<X, None>) {
    return {};
  } else {
    return MakeFuncDescriptor<X>();
  }
}

std::vector<TKivFunctionEntry> BuildRegistry() {
  std::vector<TKivFunctionEntry> rows;
  rows.reserve(std::size(KivFunctionRows));
#define KIV_FUNCTION(name, internal, nodeClass, minParams, maxParams) \
  rows.push_back({name, internal, DescriptorOf<nodeClass>()});
#include "ukiv/UKivFunctions.def"
#undef KIV_FUNCTION
  return rows;
}

// The descriptor of an operator row's class by the class name the row holds.
TKivFuncDescriptor OperatorDescriptor(std::string_view type) {
  struct TNamed {
    std::string_view Name;
    TKivFuncDescriptor (*Make)();
  };
  static const TNamed classes[] = {
      {"TKivVirtualJoinWhere", &DescriptorOf<TKivVirtualJoinWhere>},
      {"TKivVirtualJoinWhereNoLink", &DescriptorOf<TKivVirtualJoinWhereNoLink>},
      {"TKivLeftOuterJoin", &DescriptorOf<TKivLeftOuterJoin>},
      {"TKivRightOuterJoin", &DescriptorOf<TKivRightOuterJoin>},
      {"TKivInnerJoin", &DescriptorOf<TKivInnerJoin>},
      {"TKivFullJoin", &DescriptorOf<TKivFullJoin>},
      {"TKivVirtualJoinUnion", &DescriptorOf<TKivVirtualJoinUnion>},
      {"TKivVirtualJoinOn", &DescriptorOf<TKivVirtualJoinOn>},
      {"TKivOrderBy", &DescriptorOf<TKivOrderBy>},
      {"TKivStatements", &DescriptorOf<TKivStatements>},
      {"TKivAssign", &DescriptorOf<TKivAssign>},
      {"TKivChangeOfScope", &DescriptorOf<TKivChangeOfScope>},
      {"TKivTablePrefix", &DescriptorOf<TKivTablePrefix>},
      {"TKivFunc_MaxOp", &DescriptorOf<TKivFunc_MaxOp>},
      {"TKivFunc_MinOp", &DescriptorOf<TKivFunc_MinOp>},
      {"TKivFunc_Plus", &DescriptorOf<TKivFunc_Plus>},
      {"TKivFunc_Minus", &DescriptorOf<TKivFunc_Minus>},
      {"TKivFunc_Mult", &DescriptorOf<TKivFunc_Mult>},
      {"TKivFunc_DivOp", &DescriptorOf<TKivFunc_DivOp>},
      {"TKivFunc_IntDiv", &DescriptorOf<TKivFunc_IntDiv>},
      {"TKivFunc_Mod", &DescriptorOf<TKivFunc_Mod>},
      {"TKivFunc_IsMemberOp", &DescriptorOf<TKivFunc_IsMemberOp>},
      {"TKivFunc_NotEqual", &DescriptorOf<TKivFunc_NotEqual>},
      {"TKivFunc_LargerEq", &DescriptorOf<TKivFunc_LargerEq>},
      {"TKivFunc_SmallerEq", &DescriptorOf<TKivFunc_SmallerEq>},
      {"TKivFunc_Smaller", &DescriptorOf<TKivFunc_Smaller>},
      {"TKivFunc_Equal", &DescriptorOf<TKivFunc_Equal>},
      {"TKivFunc_Larger", &DescriptorOf<TKivFunc_Larger>},
      {"TKivFunc_And", &DescriptorOf<TKivFunc_And>},
      {"TKivFunc_Or", &DescriptorOf<TKivFunc_Or>},
      {"TKivFunc_PowerOp", &DescriptorOf<TKivFunc_PowerOp>},
      {"TKivFunc_Not", &DescriptorOf<TKivFunc_Not>},
      {"TKivFunc_NegOp", &DescriptorOf<TKivFunc_NegOp>},
  };
  for (const TNamed& named : classes) {
    if (named.Name == type) return named.Make();
  }
  LU_ASSERT_MSG(false, "operator row without a node class");
  return {};
}

void BindOperatorRows(std::vector<TKivOperatorEntry>& table) {
  for (TKivOperatorEntry& row : table) {
    const bool isTable = row.Descriptor.IsTable;
    row.Descriptor = OperatorDescriptor(row.Descriptor.Type);
    row.Descriptor.IsTable = isTable;
  }
}

std::vector<TKivFunctionEntry>& Registry() {
  static std::vector<TKivFunctionEntry> rows;
  return rows;
}

// Every row's class describes itself as the row says: its first row, its name and its range.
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
    const TKivFuncInfo info = row.Descriptor.GetFuncInfo();
    const int32_t canonical = KivFunctionRowOfClass(data.ClassName);
    LU_ASSERT_MSG(info.FunctionIndex == canonical && info.Name == KivFunctionAt(canonical).Name,
                  "a registry class names its first row");
    LU_ASSERT_MSG(info.MinParams == data.MinParams && info.MaxParams == data.MaxParams,
                  "a registry class has the range of its row");
  }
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
// named constants (the token table is constant data); then the builders and the parser.
void StartUp() {
  BuildOperatorTables();
  BindOperatorRows(BinaryOperators);
  BindOperatorRows(PrefixOperators);
  std::vector<TKivFunctionEntry>& rows = Registry();
  rows = BuildRegistry();
  CheckRegistry(rows);
  KivFunctionIndex("");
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
  KivItemBuilders.UserVariable = [](TKivExpression* parent, const std::string& name) -> TKivExpressionPtr {
    return std::make_unique<TKivExpr_Uservar>(parent, name);
  };
  InstallMissingBuilders(KivItemBuilders);
  TKiv::Parser() = ParseRoot;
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

}  // namespace DudizezAzevoz
