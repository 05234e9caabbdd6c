// Arithmetic, comparison and logical operators: the type rules choose the result holder, the holders
// do the arithmetic of their kind.

#include "SysUtils.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivReference.h"
#include "ukiv/functions/UKivFuncBasic.h"

#include <algorithm>
#include <string>

namespace DudizezAzevoz {

namespace {

bool IsOneOf(TKivVarType type, std::initializer_list<TKivVarType> types) {
  return std::find(types.begin(), types.end(), type) != types.end();
}

bool IsDoubleFamily(TKivVarType type) {
  return IsOneOf(type, {varDouble, varDate, varDateTime, varDuration, varTime, varCurrency, varPercentage});
}

bool HasHolders(const TKivFunction& node) {
  for (const auto& param : node.FParams) {
    if (!param || !param->FEvalOut) return false;
  }
  return true;
}

// A money-like or duration left side times or by a plain number keeps the left kind.
bool KeepsLeftKind(const TKivFunction& node) {
  return node.FParams.size() == 2 && HasHolders(node) &&
         IsOneOf(node.FParams[0]->FEvalOut->Type, {varDuration, varCurrency, varPercentage}) &&
         IsOneOf(node.FParams[1]->FEvalOut->Type, {varDouble, varInt});
}

}  // namespace

bool KivComparesAsDoubles(const TKivVar& a, const TKivVar& b) {
  return (a.Type == varInt && b.Type != varInt && IsDoubleFamily(b.Type)) ||
         (b.Type == varInt && a.Type != varInt && IsDoubleFamily(a.Type));
}

void TKivFunc_Plus::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (FParams.size() == 2 && HasHolders(*this)) {
    const TKivVarType a = FParams[0]->FEvalOut->Type;
    const TKivVarType b = FParams[1]->FEvalOut->Type;
    if (a == varString || b == varString) {
      SetResult(CreateVar(varString));
      CombineResultContents();
      return;
    }
    if (IsOneOf(a, {varBool, varScope}) || IsOneOf(b, {varBool, varScope})) {
      std::string message = " + not valid between ";
      message += KivVarTypeName(a);
      message += " and ";
      message += KivVarTypeName(b);
      message += ".";
      AddError(efOpNotDef, message);
    }
  }
  DetermineCommonType(0, varNone);
  CombineResultContents();
}

void TKivFunc_Plus::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() != 2) return;
  TKivExpression* left = FParams[0].get();
  TKivExpression* right = FParams[1].get();
  EvaluateParam(*left, node, flags);
  EvaluateParam(*right, node, flags);
  FResultContent = left->FResultContent;
  MergeResultContent(1);
  const TKivVar& a = *left->FEvalOut;
  const TKivVar& b = *right->FEvalOut;
  if (FEvalOut->Type != varString) {
    FEvalOut->Assign(a, this);
    FEvalOut->Plus(b, this);
    return;
  }
  // Texts join the display texts of both sides; the code is Error when either side is, else the
  // less negative of the two.
  // The standard texts with the default settings, which show every kind (dates included) the same
  // everywhere.
  const TFormatSettings& format = StandardFormatSettings;
  auto& out = static_cast<TKivVar_String&>(*FEvalOut);
  if (a.Type == varString && a.Code >= 0) {
    out.Value = static_cast<const TKivVar_String&>(a).Value;
  } else {
    out.Value = a.ToStandardText(format);
  }
  if (b.Type == varString && b.Code >= 0) {
    out.Value += static_cast<const TKivVar_String&>(b).Value;
  } else {
    out.Value += b.ToStandardText(format);
  }
  if (a.Code == KivCodeError || b.Code == KivCodeError) {
    out.Code = KivCodeError;
  } else {
    out.Code = std::max(a.Code, b.Code);
  }
}

void TKivFunc_Minus::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  DetermineCommonType(0, varNone);
  if (FParams.size() == 2 && HasHolders(*this) && IsOneOf(FParams[0]->FEvalOut->Type, {varDate, varDateTime}) &&
      IsOneOf(FParams[1]->FEvalOut->Type, {varDate, varDateTime}))
    SetResult(CreateVar(varDuration));
  CombineResultContents();
}

void TKivFunc_Minus::EvaluateNext(int32_t index) {
  FEvalOut->Minus(*FParams[static_cast<size_t>(index)]->FEvalOut, this);
  MergeResultContent(index);
}

void TKivFunc_Mult::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  DetermineCommonType(0, varNone);
  if (KeepsLeftKind(*this)) SetResult(CreateVar(FParams[0]->FEvalOut->Type));
  CombineResultContents();
}

void TKivFunc_Mult::EvaluateNext(int32_t index) {
  FEvalOut->Mult(*FParams[static_cast<size_t>(index)]->FEvalOut, this);
  MergeResultContent(index);
}

void TKivFunc_Div::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(KeepsLeftKind(*this) ? FParams[0]->FEvalOut->Type : TKivVarType(varDouble)));
  CombineResultContents();
}

void TKivFunc_Div::EvaluateNext(int32_t index) {
  FEvalOut->Divide(*FParams[static_cast<size_t>(index)]->FEvalOut, this);
  MergeResultContent(index);
}

void TKivFunc_IntDiv::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  DetermineCommonType(0, varNone);
  CombineResultContents();
}

void TKivFunc_IntDiv::EvaluateNext(int32_t index) {
  FEvalOut->IntDiv(*FParams[static_cast<size_t>(index)]->FEvalOut, this);
  MergeResultContent(index);
}

void TKivFunc_Mod::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  DetermineCommonType(0, varNone);
  if (!FParams.empty() && FParams[0] && FParams[0]->FEvalOut &&
      IsOneOf(FParams[0]->FEvalOut->Type, {varDate, varDateTime})) {
    std::string message = FParams[0]->FEvalOut->TypeName();
    message += " not valid as argument for function ";
    message += FunctionName();
    message += ".";
    FParams[0]->AddError(efCannotConvert, message);
  }
  CombineResultContents();
}

void TKivFunc_Mod::EvaluateNext(int32_t index) {
  // A special divisor too: it reads as 0, so an integer remainder is Error with its reason.
  FEvalOut->Mod(*FParams[static_cast<size_t>(index)]->FEvalOut, this);
  MergeResultContent(index);
}

void TKivFunc_Power::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  DetermineCommonType(0, varDouble);
  CombineResultContents();
}

void TKivFunc_Power::EvaluateNext(int32_t index) {
  TKivVar& base = *FParams[0]->FEvalOut;
  const TKivVar& exponent = *FParams[static_cast<size_t>(index)]->FEvalOut;
  // A special side is no number to raise: the engine gives the result its code.
  if (base.Code >= 0 && exponent.Code >= 0) base.Power(exponent, *FEvalOut, this);
  MergeResultContent(index);
}

void TKivFunc_Min::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  DetermineCommonType(0, varNone);
  CombineResultContents();
}

void TKivFunc_Min::EvaluateNext(int32_t index) {
  FEvalOut->Min(*FParams[static_cast<size_t>(index)]->FEvalOut, this);
  MergeResultContent(index);
}

void TKivFunc_Max::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  DetermineCommonType(0, varNone);
  CombineResultContents();
}

void TKivFunc_Max::EvaluateNext(int32_t index) {
  FEvalOut->Max(*FParams[static_cast<size_t>(index)]->FEvalOut, this);
  MergeResultContent(index);
}

void TKivFunc_Neg::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!HasHolders(*this) || FParams.empty()) return;
  SetResult(CreateVar(FParams[0]->FEvalOut->Type));
  CombineResultContents();
}

void TKivFunc_Neg::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty()) return;
  FParams[0]->EvaluateAt(node, flags);
  FEvalOut->Assign(*FParams[0]->FEvalOut, this);
  FResultContent = FParams[0]->FResultContent;
  FEvalOut->Negate(this);
}

void TKivFunc_Not::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!HasHolders(*this) || FParams.empty()) return;
  SetResult(CreateVar(FParams[0]->FEvalOut->Type));
  if (FEvalOut->Type != varBool) AddError(efIncompTypes, "'Not' expects a boolean argument.");
  CombineResultContents();
}

void TKivFunc_Not::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty()) return;
  FParams[0]->EvaluateAt(node, flags);
  FEvalOut->Assign(*FParams[0]->FEvalOut, this);
  FResultContent = FParams[0]->FResultContent;
  FEvalOut->Not(this);
}

void TKivFunc_And::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  for (size_t i = 0; i < FParams.size(); ++i) {
    if (FParams[i] && FParams[i]->FEvalOut) CheckParamType(static_cast<int32_t>(i), varBool);
  }
  CombineResultContents();
}

void TKivFunc_And::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty()) return;
  const bool decisive = DecidingValue();
  // Whether the node is a list, as typed: a scalar left side must not hide a list on the right.
  const bool list = FResultContent != rcScalar;
  auto& out = static_cast<TKivVar_Boolean&>(*FEvalOut);
  FParams[0]->EvaluateAt(node, flags);
  out.Assign(*FParams[0]->FEvalOut, this);
  FResultContent = FParams[0]->FResultContent;
  for (size_t i = 1; i < FParams.size(); ++i) {
    const auto index = static_cast<int32_t>(i);
    if (out.Code >= 0 && out.Value == decisive) {
      // Lists advance together, so the skipped side still takes its step.
      if (list) {
        FParams[i]->EvaluateAt(node, flags);
        MergeResultContent(index);
      }
      continue;
    }
    FParams[i]->EvaluateAt(node, flags);
    const TKivVar& right = *FParams[i]->FEvalOut;
    if (right.Code < 0 || (right.AsBoolean(this) != decisive && out.Code < 0)) {
      out.Code = std::min(out.Code, right.Code);
    } else {
      out.Assign(right, this);
    }
    MergeResultContent(index);
  }
}

void TKivFunc_BinBoolOp::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // A comparison answers a value, never a scope.
  SetResultLevel(nullptr);
  if (FParams.size() == 2 && HasHolders(*this)) {
    const TKivVar& a = *FParams[0]->FEvalOut;
    const TKivVar& b = *FParams[1]->FEvalOut;
    const bool aTakesB = (a.ComprehendedTypes() & (1u << b.Type.ToInt())) != 0;
    const bool bTakesA = (b.ComprehendedTypes() & (1u << a.Type.ToInt())) != 0;
    if (!aTakesB && !bTakesA) ReportIncompatibleTypes(a.TypeName(), b.TypeName());
  }
  SetResult(CreateVar(varBool));
  CombineResultContents();
}

void TKivFunc_BinBoolOp::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() != 2) return;
  TKivExpression* left = FParams[0].get();
  TKivExpression* right = FParams[1].get();
  EvaluateParam(*left, node, flags);
  EvaluateParam(*right, node, flags);
  if (left->FResultContent == rcEmpty || right->FResultContent == rcEmpty) {
    FResultContent = rcEmpty;
    return;
  }
  FResultContent = left->FResultContent;
  MergeResultContent(1);
  auto& out = static_cast<TKivVar_Boolean&>(*FEvalOut);
  const TKivVar& a = *left->FEvalOut;
  const TKivVar& b = *right->FEvalOut;
  out.Code = 0;
  if (a.Code >= 0 && b.Code >= 0) {
    // An integer beside a number of the double family compares as doubles, not by reading the
    // double as an integer.
    if (KivComparesAsDoubles(a, b)) {
      out.Value = (a.AsDouble(this) == b.AsDouble(this)) != Negated();
      return;
    }
    if (Negated()) {
      a.NotEqual(out, b, this);
    } else {
      a.Equal(out, b, this);
    }
    return;
  }
  out.Value = (a.Code == b.Code) != Negated();
}

void TKivFunc_Ordering::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResultLevel(nullptr);
  DetermineCommonType(0, varNone);
  FCompareValue = std::move(FEvalOut);
  SetResult(CreateVar(varBool));
  CombineResultContents();
}

void TKivFunc_Ordering::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() != 2 || !FCompareValue) return;
  EvaluateParam(*FParams[0], node, flags);
  EvaluateParam(*FParams[1], node, flags);
  FResultContent = FParams[0]->FResultContent;
  MergeResultContent(1);
  // The holders set the code (numbers the smaller of the two); texts set none, and the engine then
  // passes a special side's code on.
  FEvalOut->Code = 0;
  FCompareValue->Assign(*FParams[0]->FEvalOut, this);
  const TKivVar& other = *FParams[1]->FEvalOut;
  // A special-value holder (null, error) holds a code and no value, so a kind with an ordering has
  // nothing to read: the answer is the smaller code, as for any special operand. Reading it would
  // report an incompatible type for a comparison that type determination accepted, where 5 < null is
  // empty (a plainly wrong result). Kinds without an ordering still report theirs.
  const TKivVarType kind = FCompareValue->Type;
  if (other.Type == varSpecialValue && kind != varSpecialValue && kind != varBool && kind != varScope) {
    FEvalOut->Code = std::min(FCompareValue->Code, other.Code);
    return;
  }
  Compare(static_cast<TKivVar_Boolean&>(*FEvalOut), other);
}

void TKivFunc_Larger::Compare(TKivVar_Boolean& result, const TKivVar& other) {
  FCompareValue->Larger(result, other, this);
}

void TKivFunc_Smaller::Compare(TKivVar_Boolean& result, const TKivVar& other) {
  FCompareValue->Smaller(result, other, this);
}

void TKivFunc_LargerEq::Compare(TKivVar_Boolean& result, const TKivVar& other) {
  FCompareValue->LargerEq(result, other, this);
}

void TKivFunc_SmallerEq::Compare(TKivVar_Boolean& result, const TKivVar& other) {
  FCompareValue->SmallerEq(result, other, this);
}

}  // namespace DudizezAzevoz
