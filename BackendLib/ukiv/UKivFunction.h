#pragma once

// The base of every expression node with parameters (library functions, operators, joins), its
// intermediate bases, the shared type rules, and the describe and create callables of a node class.

#include "UEnumerations.h"
#include "lu/typelist.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivFunctions.h"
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

// The description of a class by its exact identity in the live tables: its first registry row (and
// that row's name), its first BinaryOperators row (whose token text then becomes the name) and its
// first PrefixOperators row; the range is 1..1.
TKivFuncInfo MakeFuncInfo(std::string_view className);

// The rows of a node class, found at compile time from its exact name; its range is the one that its
// first row states, a registry row before an operator row (1..1 when it has none).
constexpr TKivClassRows KivClassRowsOf(std::string_view className) {
  TKivClassRows rows;
  rows.FunctionIndex = KivFunctionRowOfClass(className);
  rows.OperatorIndex = KivOperatorRowOfClass(KivBinaryOperatorRows, className);
  rows.PrefixIndex = KivOperatorRowOfClass(KivPrefixOperatorRows, className);
  if (rows.FunctionIndex >= 0) {
    rows.MinParams = KivFunctionRows[rows.FunctionIndex].MinParams;
    rows.MaxParams = KivFunctionRows[rows.FunctionIndex].MaxParams;
  } else if (rows.OperatorIndex >= 0) {
    rows.MinParams = KivBinaryOperatorRows[rows.OperatorIndex].MinParams;
    rows.MaxParams = KivBinaryOperatorRows[rows.OperatorIndex].MaxParams;
  } else if (rows.PrefixIndex >= 0) {
    rows.MinParams = KivPrefixOperatorRows[rows.PrefixIndex].MinParams;
    rows.MaxParams = KivPrefixOperatorRows[rows.PrefixIndex].MaxParams;
  }
  return rows;
}

// The description of a class from its rows, without a search. A class in no row (a stand-in that a
// caller installs into an operator row) is looked up in the live tables and takes the range of the
// row it stands in.
TKivFuncInfo DescribeClass(std::string_view className, const TKivClassRows& rows);

class TTableItem;

// Implemented by nodes that stand for an attribute; nodes that keep a mark of being used as one
// set it in UsedAsAttribute.
class IAttributeRef {
 public:
  virtual ~IAttributeRef() = default;
  // The item the node refers to; null while unresolved.
  virtual TTableItem* GetAttribute() const = 0;
  virtual void UsedAsAttribute() {}
};

// Owns the parameter nodes; constructs them from one token slice each, types them first, evaluates
// them first and folds their values left to right, and passes a parameter's special code on to the
// node's result unless the class handles special values itself.
class TKivFunction : public TKivExpression {
 public:
  // The identity of the class; every concrete class states it with KIV_FUNCTION_CLASS and takes its
  // parameter range from its row.
  static constexpr std::string_view ClassName = "TKivFunction";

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
  // HandlesSpecialValues once asked, -1 before.
  int8_t FHandlesSpecialValues = -1;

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
  TKivExpression* ParamAt(size_t i) const final { return i < FParams.size() ? FParams[i].get() : nullptr; }
  // The optimizer's rewrite: parameter index takes this node's place in its parent, inside a cast to this
  // node's result type when the types differ. This node is destroyed: nothing may touch it afterwards.
  void ReplaceWithParam(int32_t index);

  // The same answer for every node of a class: EvaluateAt asks once per node.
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
  // Folds the result content of parameter index into the node's. Scalars stay scalar: the case of
  // nearly every evaluation, inline.
  void MergeResultContent(int32_t index) {
    const TKivExpression* p = ParamAt(static_cast<size_t>(index));
    if (p != nullptr && FResultContent == rcScalar && p->FResultContent == rcScalar) return;
    MergeResultContentOf(p);
  }
  void CombineResultContents();
  // scopes: bits of TKivAvailableScopes that the function needs.
  void CheckScopesAllowed(int32_t scopes);
  bool RequireAttributeParam();
  void CheckNodeAvailable(const TTreeLevel* level);
  // Every parameter is there and has its result holder, so the node can be evaluated; a node built with
  // a wrong parameter count has parsed none.
  bool ParamsTyped() const;
  // A node that yields a list where its parent reads one value reports it at construction.
  void RefuseListForScalarParent(const TKivExpression* parent);
  void ReportMissingParameter(const std::string& name, int32_t index);

 protected:
  // The export of parameter index with eoWantBrackets added or removed.
  std::string ExportParam(size_t index, TKivExportOptions options, bool brackets) const;
  // MergeResultContent past its scalar case.
  void MergeResultContentOf(const TKivExpression* param);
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

// Markers of functions with a fixed parameter count; the ranges are in the classes' rows.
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

// A class with an identity of its own has the range of its row (0..0, which the registry checks); the
// description here serves subclasses without one.
class TKivNoParamFunc : public TKivFunction {
 public:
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

// Describes the class X from its rows, which are found when X is compiled.
template <class X>
struct GetFuncInfoHelper {
  static TKivFuncInfo Describe() {
    static_assert(std::is_base_of_v<TKivFunction, X>);
    // A class that inherits its identity would be described, and found in the tables, as its base.
    static_assert(std::is_same_v<decltype(&X::NodeClassName), std::string_view (X::*)() const>,
                  "the node class states its identity (KIV_FUNCTION_CLASS)");
    static constexpr TKivClassRows Rows = KivClassRowsOf(X::ClassName);
    return DescribeClass(X::ClassName, Rows);
  }
  TKivFuncInfo operator()() const { return Describe(); }
};

// Constructs node, which the caller has just made under parent, from the slices; a throwing Construct
// leaves nothing behind.
lu::owning_ptr<TKivFunction> ConstructNode(TKivFunction* node, TKivExpression* parent, std::vector<TKivTokens>& params,
                                           bool operatorSyntax);

// Creates a node of X under parent and constructs it from the slices; a throwing constructor or
// Construct leaves nothing behind.
template <class X>
struct CreateFuncHelper {
  lu::owning_ptr<TKivFunction> operator()(TKivExpression* parent, std::vector<TKivTokens>& params,
                                          bool operatorSyntax) const {
    static_assert(std::is_base_of_v<TKivFunction, X>);
    return ConstructNode(new X(parent), parent, params, operatorSyntax);
  }
  static TKivExpressionPtr Create(TKivExpression* parent, std::vector<TKivTokens>& params, bool operatorSyntax) {
    return CreateFuncHelper()(parent, params, operatorSyntax);
  }
};

}  // namespace detail

// The describe and create functions of a node class as plain pointers. Every class's pair has the same
// type, so that all descriptors share one instantiation of the callable wrapper.
struct TKivClassFunctions {
  std::string_view Type;
  TKivFuncInfo (*Describe)() = nullptr;
  TKivExpressionPtr (*Create)(TKivExpression* parent, std::vector<TKivTokens>& operands, bool operatorSyntax) = nullptr;
};

template <class X>
constexpr TKivClassFunctions KivClassFunctionsOf() {
  return {X::ClassName, &detail::GetFuncInfoHelper<X>::Describe, &detail::CreateFuncHelper<X>::Create};
}

// The descriptor for a registry or operator row; null functions give empty callables.
TKivFuncDescriptor MakeFuncDescriptor(const TKivClassFunctions& functions, bool isTable = false);

// The descriptor of the node class X for a registry or operator row.
template <class X>
TKivFuncDescriptor MakeFuncDescriptor(bool isTable = false) {
  return MakeFuncDescriptor(KivClassFunctionsOf<X>(), isTable);
}

}  // namespace DudizezAzevoz

// States the exact identity of a concrete node class X derived from TKivFunction: its name, and a
// description that is the one its descriptor gives. Written first in the class body.
#define KIV_FUNCTION_CLASS(X)                                           \
 public:                                                                \
  static constexpr std::string_view ClassName = #X;                     \
  std::string_view NodeClassName() const override { return ClassName; } \
  ::DudizezAzevoz::TKivFuncInfo FuncInfo() const override {             \
    return ::DudizezAzevoz::detail::GetFuncInfoHelper<X>::Describe();   \
  }
