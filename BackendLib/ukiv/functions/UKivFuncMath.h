#pragma once

// The node classes of the numeric functions: the one-operand functions over the holders, atan2, sign,
// the rounding family and frac (UKivFuncMath.cpp); the gamma function, the incomplete gamma function,
// the gamma, chi-square and normal distributions and the error function (UKivFuncDistributions.cpp).

#include "ukiv/UKivFunction.h"

#include <cstdint>
#include <optional>

namespace DudizezAzevoz {

// The numeric routines behind the distribution functions: plain functions of doubles, no state.
// The numeric routines behind the distributions. Boost.Math computes them, to full double precision;
// the logarithm of the gamma function and the series and continued fraction of P are its own, inside.
namespace KivMath {

// Gamma(x); +infinity at 0 and on the negative whole numbers (with the sign of the reflection formula),
// +infinity where it overflows.
double Gamma(double x);
// P(a, x), the regularized lower incomplete gamma function; -infinity for x < 0 or a <= 0, none when the
// computation does not converge.
std::optional<double> IncompleteGammaP(double a, double x);
// mode 0: erf(x); mode 1: erfc(x). Below the first threshold erfc is 1 - erf(x), so that the two add up to
// 1 exactly there.
double ErrorFunctionApprox(double x, int32_t mode);

}  // namespace KivMath

// abs: the operand's holder computes into a result of the operand's kind.
class TKivFunc_Abs : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Abs)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// A one-operand function that the operand's holder computes (Sqrt, Sin, ...) into a result of the
// common kind starting from double (integer for sqr).
class TKivHolderMathFunc : public TKivConstnessFunc {
 public:
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  virtual TKivVarType StartType() const { return varDouble; }
  virtual void Compute(TKivVar& operand, TKivVar& result) = 0;
};

class TKivFunc_Sqr : public TKivHolderMathFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Sqr)
  using TKivHolderMathFunc::TKivHolderMathFunc;

 protected:
  TKivVarType StartType() const override { return varInt; }
  void Compute(TKivVar& operand, TKivVar& result) override;
};

class TKivFunc_Sqrt : public TKivHolderMathFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Sqrt)
  using TKivHolderMathFunc::TKivHolderMathFunc;

 protected:
  void Compute(TKivVar& operand, TKivVar& result) override;
};

class TKivFunc_Sin : public TKivHolderMathFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Sin)
  using TKivHolderMathFunc::TKivHolderMathFunc;

 protected:
  void Compute(TKivVar& operand, TKivVar& result) override;
};

class TKivFunc_Cos : public TKivHolderMathFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Cos)
  using TKivHolderMathFunc::TKivHolderMathFunc;

 protected:
  void Compute(TKivVar& operand, TKivVar& result) override;
};

class TKivFunc_Tan : public TKivHolderMathFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Tan)
  using TKivHolderMathFunc::TKivHolderMathFunc;

 protected:
  void Compute(TKivVar& operand, TKivVar& result) override;
};

class TKivFunc_ATan : public TKivHolderMathFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ATan)
  using TKivHolderMathFunc::TKivHolderMathFunc;

 protected:
  void Compute(TKivVar& operand, TKivVar& result) override;
};

class TKivFunc_Log : public TKivHolderMathFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Log)
  using TKivHolderMathFunc::TKivHolderMathFunc;

 protected:
  void Compute(TKivVar& operand, TKivVar& result) override;
};

class TKivFunc_Ln : public TKivHolderMathFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Ln)
  using TKivHolderMathFunc::TKivHolderMathFunc;

 protected:
  void Compute(TKivVar& operand, TKivVar& result) override;
};

class TKivFunc_Exp : public TKivHolderMathFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Exp)
  using TKivHolderMathFunc::TKivHolderMathFunc;

 protected:
  void Compute(TKivVar& operand, TKivVar& result) override;
};

// atan2(y, x): y's holder computes with x; x = 0 is Error.
class TKivFunc_ATan2 : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ATan2)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// -1, 0 or 1 as an integer; NaN gives 0.
class TKivFunc_Sign : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Sign)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The type rule of round, trunc, ceil and floor: a double gives an integer, a datetime a date, round of an
// integer to digits a double, every other kind stays.
class TKivFunc_Round_Base : public TKivConstnessFunc {
 public:
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  // The whole number for a finite operand of the double family.
  virtual double Whole(double x) const = 0;
  // Called for a plain operand; the default stores Whole of it with the result holder's checks.
  virtual void Compute(const TKivVar& operand);
};

// Halves round up (2.5 gives 3, -2.5 gives -2); with digits n to a multiple of 10^-n, halves away from zero.
class TKivFunc_Round : public TKivFunc_Round_Base {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Round)
  using TKivFunc_Round_Base::TKivFunc_Round_Base;

 protected:
  double Whole(double x) const override;
  void Compute(const TKivVar& operand) override;
};

class TKivFunc_Trunc : public TKivFunc_Round_Base {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Trunc)
  using TKivFunc_Round_Base::TKivFunc_Round_Base;

 protected:
  double Whole(double x) const override;
};

class TKivFunc_Ceil : public TKivFunc_Round_Base {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Ceil)
  using TKivFunc_Round_Base::TKivFunc_Round_Base;

 protected:
  double Whole(double x) const override;
};

class TKivFunc_Floor : public TKivFunc_Round_Base {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Floor)
  using TKivFunc_Round_Base::TKivFunc_Round_Base;

 protected:
  double Whole(double x) const override;
};

// x minus its truncation toward zero, with the sign of x.
class TKivFunc_Frac : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Frac)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// A distribution or special function: every operand is read as a double and the answer is stored as a
// double; invalid parameters give Error with the function's message.
class TKivDistributionFunc : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
  TKivConstness Constness() const override { return mcConstArgs; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  // The value for the operands, or none with the message for invalid ones.
  struct TAnswer {
    double Value = 0;
    const char* Refusal = nullptr;
  };
  virtual TAnswer Compute(const double* args) const = 0;
  // One-operand functions and gammaincomplete follow the first operand's list; the others all operands.
  virtual bool FollowsFirstOperand() const { return false; }
};

class TKivFunc_Gamma : public TKivDistributionFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Gamma)
  using TKivDistributionFunc::TKivDistributionFunc;

 protected:
  TAnswer Compute(const double* args) const override;
  bool FollowsFirstOperand() const override { return true; }
};

// gammaincomplete(x, a) = P(a, x): the value first, the shape second.
class TKivFunc_GammaIncomplete : public TKivDistributionFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_GammaIncomplete)
  using TKivDistributionFunc::TKivDistributionFunc;

 protected:
  TAnswer Compute(const double* args) const override;
  bool FollowsFirstOperand() const override { return true; }
};

// The gamma density at x with shape r and scale lambda.
class TKivFunc_GammaDist : public TKivDistributionFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_GammaDist)
  using TKivDistributionFunc::TKivDistributionFunc;

 protected:
  TAnswer Compute(const double* args) const override;
};

// The chi-square density at x with k degrees of freedom.
class TKivFunc_ChiDist : public TKivDistributionFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ChiDist)
  using TKivDistributionFunc::TKivDistributionFunc;

 protected:
  TAnswer Compute(const double* args) const override;
};

// The chi-square distribution function at x with k degrees of freedom, P(k/2, x/2).
class TKivFunc_CumChiDist : public TKivDistributionFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CumChiDist)
  using TKivDistributionFunc::TKivDistributionFunc;

 protected:
  TAnswer Compute(const double* args) const override;
};

// The normal density at x with mean mu and standard deviation s.
class TKivFunc_NormDist : public TKivDistributionFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_NormDist)
  using TKivDistributionFunc::TKivDistributionFunc;

 protected:
  TAnswer Compute(const double* args) const override;
};

// cumnormdist(a, b, s): the normal distribution function with mean a and standard deviation s at b.
class TKivFunc_CumNormDist : public TKivDistributionFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CumNormDist)
  using TKivDistributionFunc::TKivDistributionFunc;

 protected:
  TAnswer Compute(const double* args) const override;
};

class TKivFunc_ErrorFunction : public TKivDistributionFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ErrorFunction)
  using TKivDistributionFunc::TKivDistributionFunc;

 protected:
  TAnswer Compute(const double* args) const override;
  bool FollowsFirstOperand() const override { return true; }
};

class TKivFunc_ErrorFunctionComplement : public TKivDistributionFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ErrorFunctionComplement)
  using TKivDistributionFunc::TKivDistributionFunc;

 protected:
  TAnswer Compute(const double* args) const override;
  bool FollowsFirstOperand() const override { return true; }
};

}  // namespace DudizezAzevoz
