// The numeric functions: the operand's holder computes the functions of its kind; sign, the rounding
// family and frac compute themselves and store with the result holder's range checks.

#include "ukiv/functions/UKivFuncMath.h"

#include "ukiv/UKiv.h"
#include "ukiv/functions/UKivFuncStrings.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace DudizezAzevoz {

namespace {

// Evaluates the operand and takes its list position; true when it holds a plain value to compute from.
// The result's code starts from the first special operand, so that no code of an earlier element stays.
bool EvaluateOperands(TKivFunction& node, TTreeMapNodeConst at, TKivEvalFWFlags flags, bool followFirst) {
  for (size_t i = 0; i < node.FParams.size(); ++i) {
    node.FParams[i]->EvaluateAt(at, flags);
    if (i == 0) {
      node.FResultContent = node.FParams[0]->FResultContent;
    } else if (!followFirst) {
      node.MergeResultContent(static_cast<int32_t>(i));
    }
  }
  if (node.FEvalFlags.Contains(efError) || node.FResultContent == rcEmpty) return false;
  return !KivTakeSpecialCode(node);
}

// Rounding to digits: to the nearest multiple of c = 10^-n, halves away from zero. Digits beyond the
// reach of a double leave x as it is; a multiple larger than any double rounds everything to 0.
double RoundToDigits(double x, int64_t digits) {
  const int64_t n = std::clamp<int64_t>(digits, -400, 400);
  const double c = std::pow(10.0, static_cast<double>(-n));
  if (!std::isfinite(c)) return 0;
  const double q = x / c;
  if (c == 0 || !std::isfinite(q)) return x;
  return (x >= 0 ? std::trunc(q + 0.5) : std::trunc(q - 0.5)) * c;
}

// Texts, booleans and scopes are no numbers: the common-kind rule reports them as it does for the other
// numeric functions. True when the operand was refused.
bool RefuseNonNumber(TKivFunction& node) {
  const TKivVarType operand = node.FParams[0]->FEvalOut->Type;
  if (operand != varString && operand != varBool && operand != varScope) return false;
  node.DetermineCommonType(0, varDouble);
  return true;
}

}  // namespace

void TKivFunc_Abs::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  // The result has the operand's kind: the common-kind walk gives it for every numeric kind and
  // refuses the others, but would make a special value an integer.
  if (FParams[0]->FEvalOut->Type == varSpecialValue) {
    if (!FEvalOut || FEvalOut->Type != varSpecialValue) SetResult(CreateVar(varSpecialValue));
  } else {
    DetermineCommonType(0, varInt);
  }
  FResultContent = FParams[0]->FResultContent;
}

void TKivFunc_Abs::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped() || !FEvalOut) return;
  if (!EvaluateOperands(*this, node, flags, true)) return;
  FParams[0]->FEvalOut->Abs(*FEvalOut, this);
}

void TKivHolderMathFunc::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  DetermineCommonType(0, StartType());
  FResultContent = FParams[0]->FResultContent;
}

void TKivHolderMathFunc::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped() || !FEvalOut) return;
  if (!EvaluateOperands(*this, node, flags, true)) return;
  TKivVar& operand = *FParams[0]->FEvalOut;
  Compute(operand, *FEvalOut);
  // A domain error marks the operand's holder; the result carries it.
  if (operand.Code < 0) FEvalOut->Code = operand.Code;
}

void TKivFunc_Sqr::Compute(TKivVar& operand, TKivVar& result) { operand.Sqr(result, this); }
void TKivFunc_Sqrt::Compute(TKivVar& operand, TKivVar& result) { operand.Sqrt(result, this); }
void TKivFunc_Sin::Compute(TKivVar& operand, TKivVar& result) { operand.Sin(result, this); }
void TKivFunc_Cos::Compute(TKivVar& operand, TKivVar& result) { operand.Cos(result, this); }
void TKivFunc_Tan::Compute(TKivVar& operand, TKivVar& result) { operand.Tan(result, this); }
void TKivFunc_ATan::Compute(TKivVar& operand, TKivVar& result) { operand.ATan(result, this); }
void TKivFunc_Log::Compute(TKivVar& operand, TKivVar& result) { operand.Log(result, this); }
void TKivFunc_Ln::Compute(TKivVar& operand, TKivVar& result) { operand.Ln(result, this); }
void TKivFunc_Exp::Compute(TKivVar& operand, TKivVar& result) { operand.Exp(result, this); }

void TKivFunc_ATan2::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  DetermineCommonType(0, varDouble);
  CombineResultContents();
}

void TKivFunc_ATan2::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped() || !FEvalOut) return;
  if (!EvaluateOperands(*this, node, flags, false)) return;
  TKivVar& y = *FParams[0]->FEvalOut;
  y.ATan2(*FParams[1]->FEvalOut, *FEvalOut, this);
  if (y.Code < 0) FEvalOut->Code = y.Code;
}

void TKivFunc_Sign::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  if (RefuseNonNumber(*this)) return;
  SetResult(CreateVar(varInt));
  FResultContent = FParams[0]->FResultContent;
}

void TKivFunc_Sign::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped() || !FEvalOut) return;
  if (!EvaluateOperands(*this, node, flags, true)) return;
  const double x = FParams[0]->FEvalOut->AsDouble(this);
  FEvalOut->SetNumber(x > 0 ? 1 : (x < 0 ? -1 : 0), this);
}

void TKivFunc_Round_Base::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  if (RefuseNonNumber(*this)) return;
  if (!FEvalOut) {
    const TKivVarType operand = FParams[0]->FEvalOut->Type;
    TKivVarType kind = operand;
    if (FParams.size() == 1 && operand == varDouble) {
      kind = varInt;
    } else if (FParams.size() == 1 && operand == varDateTime) {
      kind = varDate;
    } else if (FParams.size() == 2 && operand == varInt) {
      kind = varDouble;
    }
    SetResult(CreateVar(kind));
  }
  CombineResultContents();
}

void TKivFunc_Round_Base::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped() || !FEvalOut) return;
  if (!EvaluateOperands(*this, node, flags, false)) return;
  Compute(*FParams[0]->FEvalOut);
}

void TKivFunc_Round_Base::Compute(const TKivVar& operand) {
  // An integer is its own whole number; through a double it would lose digits beyond 2^53.
  if (operand.Type == varInt && FEvalOut->Type == varInt) {
    FEvalOut->SetInteger(operand.AsInteger(this), this);
    return;
  }
  FEvalOut->SetNumber(Whole(operand.AsDouble(this)), this);
}

double TKivFunc_Round::Whole(double x) const {
  // x - floor(x) is exact, unlike floor(x + 0.5), which rounds 0.49999999999999994 up to 1 and odd
  // numbers above 2^52 to the next even one.
  const double whole = std::floor(x);
  return x - whole >= 0.5 ? whole + 1 : whole;
}

void TKivFunc_Round::Compute(const TKivVar& operand) {
  if (FParams.size() == 2) {
    const int64_t digits = FParams[1]->FEvalOut->AsInteger(this);
    if (FEvalFlags.Contains(efError)) return;
    FEvalOut->SetDouble(RoundToDigits(operand.AsDouble(this), digits), this);
    return;
  }
  if (operand.Type != varInt && !std::isfinite(operand.AsDouble(this))) {
    AddInfo("Cannot round infinity");
    FEvalOut->SetNumber(0, this);
    FEvalOut->Code = KivCodeError;
    return;
  }
  TKivFunc_Round_Base::Compute(operand);
}

double TKivFunc_Trunc::Whole(double x) const { return std::trunc(x); }
double TKivFunc_Ceil::Whole(double x) const { return std::ceil(x); }
double TKivFunc_Floor::Whole(double x) const { return std::floor(x); }

void TKivFunc_Frac::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  DetermineCommonType(0, varDouble);
  FResultContent = FParams[0]->FResultContent;
}

void TKivFunc_Frac::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped() || !FEvalOut) return;
  if (!EvaluateOperands(*this, node, flags, true)) return;
  const TKivVar& operand = *FParams[0]->FEvalOut;
  if (operand.Type == varInt) {
    FEvalOut->SetDouble(0, this);
    return;
  }
  // A double truncation: the integer part of a large magnitude fits no integer type.
  const double x = operand.AsDouble(this);
  FEvalOut->SetDouble(std::isfinite(x) ? x - std::trunc(x) : std::numeric_limits<double>::quiet_NaN(), this);
}

}  // namespace DudizezAzevoz
