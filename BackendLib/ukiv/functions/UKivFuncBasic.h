#pragma once

// The node classes of the operators, the conditionals, the casts and the statements: the functions that
// every other function leans on.

#include "ukiv/UKivFunction.h"
#include "ukiv/values/UKivVar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// An integer beside a number of the double family: = and the match values of case compare such a pair
// as doubles, since reading the double as an integer would refuse it.
bool KivComparesAsDoubles(const TKivVar& a, const TKivVar& b);

// Arithmetic, comparison and logical operators.

class TKivFunc_Plus : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Plus)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The n-ary fold over the result holder: Minus, Mult, Divide, Min or Max by class.
class TKivFunc_Minus : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Minus)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateNext(int32_t index) override;
};

class TKivFunc_Mult : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Mult)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateNext(int32_t index) override;
};

class TKivFunc_Div : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Div)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateNext(int32_t index) override;
};

class TKivFunc_DivOp : public TKivFunc_Div {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DivOp)
  using TKivFunc_Div::TKivFunc_Div;
};

// Evaluates the left operand into the result, then applies IntDiv or Mod with the right one.
class TKivFunc_IntDiv : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_IntDiv)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateNext(int32_t index) override;
};

class TKivFunc_Mod : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Mod)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateNext(int32_t index) override;
};

class TKivFunc_Power : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Power)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateNext(int32_t index) override;
};

class TKivFunc_PowerOp : public TKivFunc_Power {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_PowerOp)
  using TKivFunc_Power::TKivFunc_Power;
};

class TKivFunc_Min : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Min)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateNext(int32_t index) override;
};

class TKivFunc_MinOp : public TKivFunc_Min {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_MinOp)
  using TKivFunc_Min::TKivFunc_Min;
};

class TKivFunc_Max : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Max)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateNext(int32_t index) override;
};

class TKivFunc_MaxOp : public TKivFunc_Max {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_MaxOp)
  using TKivFunc_Max::TKivFunc_Max;
};

class TKivFunc_Neg : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Neg)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_NegOp : public TKivFunc_Neg {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_NegOp)
  using TKivFunc_Neg::TKivFunc_Neg;
};

class TKivFunc_Not : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Not)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Three-valued: false and anything is false, true or anything is true; the right operands are skipped
// once the answer is known, unless the node iterates a list.
class TKivFunc_And : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_And)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  // The plain value that decides the answer alone.
  virtual bool DecidingValue() const { return false; }
};

class TKivFunc_Or : public TKivFunc_And {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Or)
  using TKivFunc_And::TKivFunc_And;

 protected:
  bool DecidingValue() const override { return true; }
};

// = and <>: special codes compare as values.
class TKivFunc_BinBoolOp : public TKivConstnessFunc2Param {
 public:
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  virtual bool Negated() const { return false; }
};

class TKivFunc_Equal : public TKivFunc_BinBoolOp {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Equal)
  using TKivFunc_BinBoolOp::TKivFunc_BinBoolOp;
};

class TKivFunc_NotEqual : public TKivFunc_BinBoolOp {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_NotEqual)
  using TKivFunc_BinBoolOp::TKivFunc_BinBoolOp;

 protected:
  bool Negated() const override { return true; }
};

// <, >, <= and >= compare in FCompareValue, a holder of the operands' common kind.
class TKivFunc_Ordering : public TKivConstnessFunc2Param {
 public:
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  TKivVarPtr FCompareValue;

 protected:
  virtual void Compare(TKivVar_Boolean& result, const TKivVar& other) = 0;
};

class TKivFunc_Larger : public TKivFunc_Ordering {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Larger)
  using TKivFunc_Ordering::TKivFunc_Ordering;

 protected:
  void Compare(TKivVar_Boolean& result, const TKivVar& other) override;
};

class TKivFunc_Smaller : public TKivFunc_Ordering {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Smaller)
  using TKivFunc_Ordering::TKivFunc_Ordering;

 protected:
  void Compare(TKivVar_Boolean& result, const TKivVar& other) override;
};

class TKivFunc_LargerEq : public TKivFunc_Ordering {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_LargerEq)
  using TKivFunc_Ordering::TKivFunc_Ordering;

 protected:
  void Compare(TKivVar_Boolean& result, const TKivVar& other) override;
};

class TKivFunc_SmallerEq : public TKivFunc_Ordering {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_SmallerEq)
  using TKivFunc_Ordering::TKivFunc_Ordering;

 protected:
  void Compare(TKivVar_Boolean& result, const TKivVar& other) override;
};

// Conditionals: only the guards, match values and operands needed for the answer are evaluated.

// Guards at even indexes, each followed by its value; an odd count ends in the default.
class TKivFunc_IfThenElse : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_IfThenElse)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  int32_t NextTypedParam(int32_t index) const override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  bool FListGuard = false;

 private:
  void EvaluateListGuard(TTreeMapNodeConst node, TKivEvalFWFlags flags);
};

// The selector, then pairs of match value and value; an even count ends in the default.
class TKivFunc_Case : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Case)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override;
  int32_t NextTypedParam(int32_t index) const override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  TKivVarPtr FSelectorValue;
  TKivVar_Boolean FMatchResult;
};

class TKivFunc_IfNULL : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_IfNULL)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_FirstNonNull : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_FirstNonNull)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool ParamAcceptsList(int32_t) const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Casts: the operand's holder converts itself into the result, chosen by the result's kind.

class TKivFuncCast : public TKivConstnessFunc {
 public:
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  // A new holder of the target kind.
  virtual TKivVarPtr CreateResultVar() const = 0;
};

class TKivFunc_CastInteger : public TKivFuncCast {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CastInteger)
  using TKivFuncCast::TKivFuncCast;
  TKivVarPtr CreateResultVar() const override { return CreateVar(varInt); }
};

class TKivFunc_CastDouble : public TKivFuncCast {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CastDouble)
  using TKivFuncCast::TKivFuncCast;
  TKivVarPtr CreateResultVar() const override { return CreateVar(varDouble); }
};

class TKivFunc_CastBool : public TKivFuncCast {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CastBool)
  using TKivFuncCast::TKivFuncCast;
  TKivVarPtr CreateResultVar() const override { return CreateVar(varBool); }
};

class TKivFunc_CastCurrency : public TKivFuncCast {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CastCurrency)
  using TKivFuncCast::TKivFuncCast;
  TKivVarPtr CreateResultVar() const override { return CreateVar(varCurrency); }
};

class TKivFunc_CastPercentage : public TKivFuncCast {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CastPercentage)
  using TKivFuncCast::TKivFuncCast;
  TKivVarPtr CreateResultVar() const override { return CreateVar(varPercentage); }
};

class TKivFunc_CastDateTime : public TKivFuncCast {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CastDateTime)
  using TKivFuncCast::TKivFuncCast;
  TKivVarPtr CreateResultVar() const override { return CreateVar(varDateTime); }
};

// With three parameters a date from year, month and day.
class TKivFunc_CastDate : public TKivFuncCast {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CastDate)
  using TKivFuncCast::TKivFuncCast;
  TKivVarPtr CreateResultVar() const override { return CreateVar(varDate); }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// With two or more parameters (or one integer) the sum of the parts times their factors.
class TKivFunc_CastTime : public TKivFuncCast {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CastTime)
  using TKivFuncCast::TKivFuncCast;
  TKivVarPtr CreateResultVar() const override { return CreateVar(varTime); }
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_CastDuration : public TKivFuncCast {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CastDuration)
  using TKivFuncCast::TKivFuncCast;
  TKivVarPtr CreateResultVar() const override { return CreateVar(varDuration); }
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_CastStringBase : public TKivFuncCast {
 public:
  using TKivFuncCast::TKivFuncCast;
  bool HandlesSpecialValues() const override { return true; }
  TKivVarPtr CreateResultVar() const override { return CreateVar(varString); }
};

// The operand's neutral text; the special code goes with it.
class TKivFunc_CastString : public TKivFunc_CastStringBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CastString)
  using TKivFunc_CastStringBase::TKivFunc_CastStringBase;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The operand's text as its level shows it; an ordinary text, without special code.
class TKivFunc_CastDisplayString : public TKivFunc_CastStringBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CastDisplayString)
  using TKivFunc_CastStringBase::TKivFunc_CastStringBase;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The name of the operand's kind, known at type determination; the operand is never evaluated.
class TKivFunc_DataType : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DataType)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
};

// Statements, variables and diagnostics.

// Two statements; the value is the last one's. Variables declared in earlier statements are found here.
class TKivStatements : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivStatements)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  TKivVariableRef FindVariable(const std::string& name, TKivExpression* requester, bool search) override;
};

// The values a declared variable captured at its last node: one for a scalar, every element of a list.
struct TKivDeclaredValues {
  TKivVarType Type = varNone;
  TKivResultContent Content = rcScalar;
  std::vector<TKivVarPtr> Values;
  bool Valid = false;
  TTreeMapNodeConst Node = NullNode;
  // The level of the nodes a scope value holds, found at type determination; null for none.
  const TTreeLevel* Level = nullptr;
  // How the value is shown, shared with the uses of the variable; null for the application's.
  std::shared_ptr<TDisplaySettings> DisplaySettings;
};

// var name := expression; the result is empty.
class TKivAssign : public TKivFunction {
 public:
  KIV_FUNCTION_CLASS(TKivAssign)
  using TKivFunction::TKivFunction;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  bool ParamAcceptsList(int32_t) const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  std::string ExportText(TKivExportOptions options) const override;
  TKivVariableRef FindVariable(const std::string& name, TKivExpression* requester, bool search) override;

  std::string FVariableName;
  TKivDeclaredValues FDeclared;
};

// Reads a variable that the expression declares with ":=", found by name through the parent chain.
class TKivExpr_Uservar : public TKivExpression {
 public:
  TKivExpr_Uservar(TKivExpression* parent, std::string name);
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  std::string ExportText(TKivExportOptions) const override;
  void CollectVariableUses(const TKivExpression* declaration, std::vector<TKivExpression*>& uses) override;

  std::string FVarName;
  // The element that the next evaluation of a list variable delivers.
  size_t FVarIndex = 0;
  // The declaring assignment; null until found.
  const TKivAssign* FVar = nullptr;
  // Whether this place may take a list, as the parent said at construction.
  bool FAcceptsList = false;

 private:
  const TKivAssign* Find();
};

// Logs a failed condition and goes on; the result is empty.
class TKivFunc_Assert : public TKivFunction {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Assert)
  using TKivFunction::TKivFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Fails type determination with FMessage.
class TKivFunc_ErrorBase : public TKivFunction {
 public:
  TKivFunc_ErrorBase(TKivExpression* parent, std::string message)
      : TKivFunction(parent), FMessage(std::move(message)) {}
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}

  std::string FMessage;
};

class TKivFunc_Deprecated : public TKivFunc_ErrorBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Deprecated)
  explicit TKivFunc_Deprecated(TKivExpression* parent) : TKivFunc_ErrorBase(parent, "Function no longer available.") {}
  void DetermineTypesImpl(const TTreeLevel* level) override;
};

class TKivFunc_FatalError : public TKivFunc_ErrorBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_FatalError)
  explicit TKivFunc_FatalError(TKivExpression* parent) : TKivFunc_ErrorBase(parent, "Error") {}
  void DetermineTypesImpl(const TTreeLevel* level) override;
};

// Keeps its operand away from the optimizer: never constant. It gives exactly what its operand gives,
// value, special code and list state, also when the operand fails.
class TKivFunc_NoOptimize : public TKivFunction {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_NoOptimize)
  using TKivFunction::TKivFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The text form of its operand, as the optimizer left it; the operand is not evaluated, so its special
// code is no part of the text.
class TKivFunc_OptimizedTo : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_OptimizedTo)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Always deprecated; for tests of the deprecation paths.
class TKivFunc_DeprecatedTestForever : public TKivNoParamFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DeprecatedTestForever)
  using TKivNoParamFunc::TKivNoParamFunc;
  std::string WarnDeprecated() const override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

}  // namespace DudizezAzevoz
