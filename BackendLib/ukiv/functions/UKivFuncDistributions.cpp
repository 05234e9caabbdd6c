// The gamma function, the regularized incomplete gamma function, the gamma, chi-square and normal
// distributions and the error function. Boost.Math computes them; the policy turns its errors into
// values (infinity on overflow, NaN and errno EDOM otherwise), so that nothing throws out of an evaluation.

#include "ukiv/UKiv.h"
#include "ukiv/functions/UKivFuncMath.h"
#include "ukiv/functions/UKivFuncStrings.h"
#include "ukiv/values/UKivVar.h"

#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/gamma.hpp>

#include <cerrno>
#include <cmath>
#include <limits>

namespace DudizezAzevoz {

namespace {

namespace bmp = boost::math::policies;

using KivMathPolicy = bmp::policy<bmp::domain_error<bmp::errno_on_error>, bmp::pole_error<bmp::errno_on_error>,
                                  bmp::overflow_error<bmp::ignore_error>, bmp::underflow_error<bmp::ignore_error>,
                                  bmp::evaluation_error<bmp::errno_on_error>, bmp::rounding_error<bmp::errno_on_error>>;

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double SqrtTwoPi = 2.5066282746310002;
constexpr double SqrtTwo = 1.4142135623730951;

constexpr const char* GammaDistRefusal = "Gamma distribution does not exist for values x < 0 or r < 0 or lambda < 0.";
constexpr const char* ChiDistRefusal = "Chi square distribution does not exist for values x < 0 or k < 0.";
constexpr const char* NotConverging = "The incomplete gamma function does not converge for these values.";

}  // namespace

namespace KivMath {

double Gamma(double x) {
  // Only 0 itself is the pole: a tiny x gives its true, finite value (about 1/x), not infinity.
  if (x == 0) return Infinity;
  // The poles on the negative whole numbers keep the sign that the reflection formula gives them.
  if (x < 0 && x == std::floor(x)) return std::fmod(-x, 2.0) == 0 ? -Infinity : Infinity;
  if (std::isnan(x)) return x;
  return boost::math::tgamma(x, KivMathPolicy());
}

std::optional<double> IncompleteGammaP(double a, double x) {
  if (std::isnan(a) || std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
  if (x < 0 || a <= 0) return -Infinity;
  if (x == 0) return 0.0;
  // An infinite shape puts all of the mass beyond every finite x.
  if (std::isinf(a)) return std::isinf(x) ? std::optional<double>() : 0.0;
  if (std::isinf(x)) return 1.0;
  errno = 0;
  const double p = boost::math::gamma_p(a, x, KivMathPolicy());
  if (errno == EDOM || std::isnan(p)) return std::nullopt;
  return p;
}

double ErrorFunctionApprox(double x, int32_t mode) {
  if (mode == 0) return std::erf(x);
  if (std::fabs(x) <= 0.46875) return 1 - std::erf(x);
  return std::erfc(x);
}

}  // namespace KivMath

void TKivDistributionFunc::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  DetermineCommonType(0, varDouble);
  if (FollowsFirstOperand()) {
    FResultContent = FParams[0]->FResultContent;
  } else {
    CombineResultContents();
  }
}

void TKivDistributionFunc::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped() || !FEvalOut || FParams.size() > 3) return;
  for (size_t i = 0; i < FParams.size(); ++i) {
    FParams[i]->EvaluateAt(node, flags);
    if (i == 0) {
      FResultContent = FParams[0]->FResultContent;
    } else if (!FollowsFirstOperand()) {
      MergeResultContent(static_cast<int32_t>(i));
    }
  }
  if (FEvalFlags.Contains(efError) || FResultContent == rcEmpty || KivTakeSpecialCode(*this)) return;
  double args[3] = {0, 0, 0};
  for (size_t i = 0; i < FParams.size(); ++i) args[i] = FParams[i]->FEvalOut->AsDouble(this);
  const TAnswer answer = Compute(args);
  if (answer.Refusal != nullptr) {
    AddInfo(answer.Refusal);
    FEvalOut->SetDouble(0, this);
    FEvalOut->Code = KivCodeError;
    return;
  }
  FEvalOut->SetDouble(answer.Value, this);
}

TKivDistributionFunc::TAnswer TKivFunc_Gamma::Compute(const double* args) const { return {KivMath::Gamma(args[0])}; }

TKivDistributionFunc::TAnswer TKivFunc_GammaIncomplete::Compute(const double* args) const {
  const std::optional<double> p = KivMath::IncompleteGammaP(args[1], args[0]);
  if (!p) return {0, NotConverging};
  return {*p};
}

TKivDistributionFunc::TAnswer TKivFunc_GammaDist::Compute(const double* args) const {
  const double x = args[0];
  const double r = args[1];
  const double lambda = args[2];
  if (!(x >= 0 && r > 0 && lambda > 0)) return {0, GammaDistRefusal};
  if (std::isinf(x)) return {0};
  // At 0 the density diverges for a shape below 1, as chidist's does for fewer than 2 degrees of freedom.
  if (x == 0) return {r < 1 ? Infinity : (r == 1 ? 1 / lambda : 0.0)};
  const double density = boost::math::pdf(boost::math::gamma_distribution<double, KivMathPolicy>(r, lambda), x);
  return {density};
}

TKivDistributionFunc::TAnswer TKivFunc_ChiDist::Compute(const double* args) const {
  const double x = args[0];
  const double k = args[1];
  if (!(x >= 0 && k > 0)) return {0, ChiDistRefusal};
  if (std::isinf(x)) return {0};
  return {boost::math::pdf(boost::math::chi_squared_distribution<double, KivMathPolicy>(k), x)};
}

TKivDistributionFunc::TAnswer TKivFunc_CumChiDist::Compute(const double* args) const {
  const double x = args[0];
  const double k = args[1];
  if (!(x >= 0 && k > 0)) return {0, ChiDistRefusal};
  const std::optional<double> p = KivMath::IncompleteGammaP(k / 2, x / 2);
  if (!p) return {0, NotConverging};
  return {*p};
}

TKivDistributionFunc::TAnswer TKivFunc_NormDist::Compute(const double* args) const {
  const double s = args[2];
  if (!(s > 0)) return {0, "Normaldist has no valid value for s <= 0."};
  const double z = (args[0] - args[1]) / s;
  return {std::exp(-0.5 * z * z) / (s * SqrtTwoPi)};
}

TKivDistributionFunc::TAnswer TKivFunc_CumNormDist::Compute(const double* args) const {
  const double s = args[2];
  if (!(s > 0)) return {0, "Cumnormdist has no valid value for s <= 0."};
  // erfc keeps its precision in the lower tail, where 1 + erf would cancel.
  return {0.5 * std::erfc(-(args[1] - args[0]) / (s * SqrtTwo))};
}

TKivDistributionFunc::TAnswer TKivFunc_ErrorFunction::Compute(const double* args) const {
  return {KivMath::ErrorFunctionApprox(args[0], 0)};
}

TKivDistributionFunc::TAnswer TKivFunc_ErrorFunctionComplement::Compute(const double* args) const {
  return {KivMath::ErrorFunctionApprox(args[0], 1)};
}

}  // namespace DudizezAzevoz
