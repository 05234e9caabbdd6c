#pragma once

// The base of every expression node with parameters (library functions, operators, joins), its
// intermediate bases, the shared type rules, and the describe and create callables of a node class.

#include "UEnumerations.h"
#include "lu/typelist.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivOperators.h"
#include "ukiv/UKivTokens.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace DudizezAzevoz {

class TKivVar;
class TTreeLevel;

// The description of a class by its exact identity: its first registry row (and that row's name),
// its first BinaryOperators row (whose token text then becomes the name) and its first
// PrefixOperators row; the range is 1..1.
TKivFuncInfo MakeFuncInfo(std::string_view className);

// Implemented by nodes that stand for an attribute; nodes that keep a mark of being used as one
// set it in UsedAsAttribute.
class IAttributeRef {
 public:
  virtual ~IAttributeRef() = default;
  virtual void UsedAsAttribute() {}
};

// Owns the parameter nodes; constructs them from one token slice each, types them first, evaluates
// them first and folds their values left to right, and passes a parameter's special code on to the
// node's result unless the class handles special values itself.
class TKivFunction : public TKivExpression {
 public:
  // The identity of the class and its parameter range; every concrete class states its identity
  // with KIV_FUNCTION_CLASS and may shadow the range constants.
  static constexpr std::string_view ClassName = "TKivFunction";
  static constexpr int32_t MinParamCount = 1;
  static constexpr int32_t MaxParamCount = 1;

  mutable std::string SelfName;
  std::vector<std::unique_ptr<TKivExpression>> FParams;
  int32_t FunctionIndex = -1;
  int32_t OperatorIndex = -1;
  int32_t PrefixIndex = -1;
  int32_t MinParams = 1;
  int32_t MaxParams = 1;
  std::string FName;
  bool FOperatorSyntax = false;
  std::unique_ptr<TKivVar> FCachedResult;

  explicit TKivFunction(TKivExpression* parent);
  ~TKivFunction() override;

  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  std::string ExportText(TKivExportOptions options) const override;
  // Types every parameter; the classes create their own result holder after this.
  void DetermineTypesImpl(const TTreeLevel* level) override;
  // A node without display settings of its own shares those of parameter 0.
  void DetermineTypes(const TTreeLevel* level) override;
  void EvaluateAt(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  void CollectMessages(TKivMessageList& list, bool useGivenRange, TextPosition from, TextPosition to) const override;
  void Reset(int32_t pass) override;
  void CollectVariableUses(const TKivExpression* declaration, std::vector<TKivExpression*>& uses) override;
  int32_t ParamIndex(const TKivExpression* child) const override;
  // A child that is not a parameter is the assertion "argument not found".
  void ReplaceParam(TKivExpression* oldChild, std::unique_ptr<TKivExpression>& newChild) override;
  size_t ParamCount() const override { return FParams.size(); }
  TKivExpression* ParamAt(size_t i) const override { return i < FParams.size() ? FParams[i].get() : nullptr; }

  virtual bool HandlesSpecialValues() const { return false; }
  // The result takes parameter 0's value and result content.
  virtual void EvaluateFirst();
  // Folds parameter index into the result; the default is the assertion "abstract function called".
  virtual void EvaluateNext(int32_t index);
  // The next parameter that takes part in the common result type.
  virtual int32_t NextTypedParam(int32_t index) const { return index + 1; }
  virtual TKivFuncInfo FuncInfo() const;
  virtual std::string WarnDeprecated() const;
  // Count errors and deprecation warnings become messages, never exceptions; with a wrong count no
  // parameter is parsed.
  virtual void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax);
  // The exact class identity, the name the registry and operator rows give.
  virtual std::string_view NodeClassName() const { return ClassName; }

  // The canonical name from the class's description; "operator" when it has none.
  std::string FunctionName() const;
  std::vector<TKivExpression*> Params() const;
  // A second holder with a copy of the result, made on the first call after construction.
  TKivVar* CachedResult();
  bool ParamNeedsBrackets(int32_t index) const;

  // Type rules, called from the classes' DetermineTypesImpl.
  // Gives the node a holder of the common type of the parameters from first on (type varNone: the
  // parameters decide); mismatches are reported at the parameter, no type at all at the node.
  void DetermineCommonType(int32_t first, TKivVarType type = varNone);
  // The parameter reports the incompatible types when its type may not stand for wanted.
  void CheckParamType(int32_t index, TKivVarType wanted);
  void MergeResultContent(int32_t index);
  void CombineResultContents();
  // scopes: bits of TKivAvailableScopes that the function needs.
  void CheckScopesAllowed(int32_t scopes);
  bool RequireAttributeParam();
  void CheckNodeAvailable(const TTreeLevel* level);
  void ReportMissingParameter(const std::string& name, int32_t index);

 protected:
  // The export of parameter index with eoWantBrackets added or removed.
  std::string ExportParam(size_t index, TKivExportOptions options, bool brackets) const;
  // The table-independent part of MergeResultContent: the node's content after folding in other.
  void FoldResultContent(TKivResultContent other);
};

// The bits of the parameter types that a parameter of type may stand for.
uint32_t ParamTypeStandsFor(TKivVarType type);
// "1st", "2nd", "3rd", "0th" for -1, else the number and "th".
std::string ParameterOrdinal(int32_t index);

// Constant when every parameter is constant.
class TKivConstnessFunc : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
  TKivConstness Constness() const override { return mcConstArgs; }
};

// Markers of functions with a fixed parameter count; the ranges are in the classes' descriptions.
class TKivTwoParamFunc : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
};

class TKivConstnessFunc2Param : public TKivTwoParamFunc {
 public:
  using TKivTwoParamFunc::TKivTwoParamFunc;
  TKivConstness Constness() const override { return mcConstArgs; }
};

class TKivThreeParamFunc : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
};

class TKivFourParamFunc : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
};

class TKivNoParamFunc : public TKivFunction {
 public:
  static constexpr int32_t MinParamCount = 0;
  static constexpr int32_t MaxParamCount = 0;
  using TKivFunction::TKivFunction;
  TKivFuncInfo FuncInfo() const override;
};

// Functions that build and type a nested tree while they are typed (eval, metric, attr).
class TKivDynamicTyped : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
  // One optimizer pass over the nested tree; true when it changed (the node is then typed again).
  bool Optimize(TKivExpression* subTree, const TTreeLevel* level);
};

namespace detail {

// Describes the class X: MakeFuncInfo with X's own range.
template <class X>
struct GetFuncInfoHelper {
  TKivFuncInfo operator()() const {
    static_assert(std::is_base_of_v<TKivFunction, X>);
    // A class that inherits its identity would be described, and found in the tables, as its base.
    static_assert(std::is_same_v<decltype(&X::NodeClassName), std::string_view (X::*)() const>,
                  "the node class states its identity (KIV_FUNCTION_CLASS)");
    TKivFuncInfo info = MakeFuncInfo(X::ClassName);
    info.MinParams = X::MinParamCount;
    info.MaxParams = X::MaxParamCount;
    return info;
  }
};

// Creates a node of X under parent and constructs it from the slices; a throwing constructor or
// Construct leaves nothing behind.
template <class X>
struct CreateFuncHelper {
  lu::owning_ptr<TKivFunction> operator()(TKivExpression* parent, std::vector<TKivTokens>& params,
                                          bool operatorSyntax) const {
    static_assert(std::is_base_of_v<TKivFunction, X>);
    lu::owning_ptr<TKivFunction> node(new X(parent));
    node->Construct(parent, params, operatorSyntax);
    return node;
  }
};

}  // namespace detail

// The descriptor of the node class X for a registry or operator row.
template <class X>
TKivFuncDescriptor MakeFuncDescriptor(bool isTable = false) {
  TKivFuncDescriptor descriptor;
  descriptor.Type = X::ClassName;
  descriptor.GetFuncInfo = detail::GetFuncInfoHelper<X>();
  descriptor.CreateFunc = detail::CreateFuncHelper<X>();
  descriptor.IsTable = isTable;
  return descriptor;
}

}  // namespace DudizezAzevoz

// States the exact identity of a concrete node class X derived from TKivFunction: its name, and a
// description that is the one its descriptor gives. Written first in the class body.
#define KIV_FUNCTION_CLASS(X)                                           \
 public:                                                                \
  static constexpr std::string_view ClassName = #X;                     \
  std::string_view NodeClassName() const override { return ClassName; } \
  ::DudizezAzevoz::TKivFuncInfo FuncInfo() const override { return ::DudizezAzevoz::detail::GetFuncInfoHelper<X>()(); }
