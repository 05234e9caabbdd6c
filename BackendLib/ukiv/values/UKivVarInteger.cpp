// The signed 64-bit integer holder: wrapping sums, checked products and quotients.

#include "StringConvert.h"
#include "UTextHelpers.h"
#include "model/UDisplaySettings.h"
#include "ukiv/values/UKivVar.h"
#include "ukiv/values/UKivVarInternal.h"

#include <cmath>
#include <functional>
#include <limits>

namespace DudizezAzevoz {

using namespace KivVarInternal;

namespace {

// Holds a signed 64-bit integer with a state code and carries out the expression operators on it.
// Operators change the receiver in place, reading the other operand as an integer first, while
// comparisons and mathematical functions write to a separate result. A negative code marks null or
// failure. Sums and negation wrap around, whereas products and quotients that do not fit are
// reported to the expression node. Casts copy the code first and pass the value on only when the
// code is not negative.
constexpr double TwoPow63 = 9223372036854775808.0;
// Up to this size every integer has a double of its own; 2^53 + 1 is the first without one.
constexpr double TwoPow53 = 9007199254740992.0;

// The other operand is nearly always an integer holder: its value is then read without the virtual call.
int64_t IntegerOf(const TKivVar& other, TKivExpression* node) {
  return other.Type == varInt ? static_cast<const TKivVar_Integer&>(other).Value : other.AsInteger(node);
}

// Negated as unsigned, since negating the smallest int64 as a signed number is undefined. That
// value comes back as itself.
int64_t WrapNeg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }

// The one value whose quotient by -1 does not fit, tested for in Divide and IntDiv.
constexpr int64_t Int64Min = std::numeric_limits<int64_t>::min();

}  // namespace

std::string TKivVar_Integer::ToString(const TDisplaySettings& settings) const {
  return FormatIntegerForDisplay(Value, settings);
}
// The settings are not used, so the text is the same under every locale.
std::string TKivVar_Integer::ToStandardString(const TFormatSettings&) const { return IntToStr(Value); }
TFormatArg TKivVar_Integer::ToVariant(TKivExpression*) const { return TFormatArg::Int64(Value); }
int64_t TKivVar_Integer::AsInteger(TKivExpression*) const { return Value; }
// Exact up to 2^53 in size; beyond that the nearest double is given. The other double readers
// below convert in the same way.
double TKivVar_Integer::AsDouble(TKivExpression*) const { return static_cast<double>(Value); }
double TKivVar_Integer::AsCurrency(TKivExpression*) const { return static_cast<double>(Value); }
double TKivVar_Integer::AsPercentage(TKivExpression*) const { return static_cast<double>(Value); }
double TKivVar_Integer::AsDateTime(TKivExpression*) const { return static_cast<double>(Value); }
double TKivVar_Integer::AsDate(TKivExpression*) const { return static_cast<double>(Value); }
double TKivVar_Integer::AsDuration(TKivExpression*) const { return static_cast<double>(Value); }
// Resets the number only; Code keeps its state.
void TKivVar_Integer::Clear() { Value = 0; }

// The tests run from the widest bound to the narrowest, so that each refusal names its closest
// reason: 1e19 is too large, while 1e16 merely does not always fit. Exactly 2^53 is still
// accepted.
void TKivVar_Integer::SetNumber(double value, TKivExpression* node) {
  const char* refusal = nullptr;
  // NaN passes every range test yet has no integer value: refused with its own reason.
  if (std::isnan(value))
    refusal = "Expression results in an undefined number.";
  else if (value >= TwoPow63)
    refusal = "Expression results in a too large number.";
  else if (value <= -TwoPow63)
    refusal = "Expression results in a too small number.";
  else if (value > TwoPow53 || value < -TwoPow53)
    refusal = "Double number does not always fit in an integer.";
  if (refusal) {
    Info(node, refusal);
    // Value keeps its former number; the refusal shows in the code and in the node's info.
    Code = KivCodeError;
    return;
  }
  // Safe from undefined behaviour only after the tests above, as a double outside the int64 range
  // has no defined conversion. The fraction is cut toward zero: -3.9 becomes -3. Code is left as
  // the caller set it.
  Value = static_cast<int64_t>(value);
}
// Takes all 64 bits, without the 2^53 limit that SetNumber sets for doubles.
void TKivVar_Integer::SetInteger(int64_t value, TKivExpression*) { Value = value; }

void TKivVar_Integer::CastToInteger(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
  // Passed on as an integer, not by way of a double, so values above 2^53 arrive exact.
  if (Code >= 0) target.SetInteger(Value, node);
}
void TKivVar_Integer::CastToDouble(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, static_cast<double>(Value), target, &TKivVar::SetDouble, node);
}
void TKivVar_Integer::CastToBoolean(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
  if (Code >= 0) target.SetBoolean(Value != 0, node);
}
void TKivVar_Integer::CastToCurrency(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, static_cast<double>(Value), target, &TKivVar::SetCurrency, node);
}
void TKivVar_Integer::CastToPercentage(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, static_cast<double>(Value), target, &TKivVar::SetPercentage, node);
}
void TKivVar_Integer::CastToDateTime(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, static_cast<double>(Value), target, &TKivVar::SetDateTime, node);
}
// The integer is taken as a day count: 2 stands for 1900-01-01.
void TKivVar_Integer::CastToDate(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, static_cast<double>(Value), target, &TKivVar::SetDate, node);
}
void TKivVar_Integer::CastToDuration(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, static_cast<double>(Value), target, &TKivVar::SetDuration, node);
}

void TKivVar_Integer::SetFromText(int32_t code, std::string_view text, const TFormatSettings& settings,
                                  TKivExpression* node) {
  Code = code;
  // With a negative code the text is not parsed and Value stays as it was.
  if (code < 0) return;
  // Cleared first, so that a failed parse that writes nothing does not leave the previous number
  // behind.
  Value = 0;
  if (TryStrToInt64(Trim(text), Value, settings.ThousandSeparator)) return;
  Code = KivCodeError;
  ParseFailed(node, text, " into an integer.");
}

void TKivVar_Integer::Assign(const TKivVar& source, TKivExpression* node) {
  Code = source.Code;
  // A null or failed source gives 0, the start value that Plus and Minus need when the receiver is
  // null.
  Value = source.Code < 0 ? 0 : IntegerOf(source, node);
}

void TKivVar_Integer::Plus(const TKivVar& other, TKivExpression* node) {
  // Goes past the end without an error, unlike Mult: the largest int64 plus 1 gives the smallest.
  // A null operand adds nothing.
  if (other.Code >= 0) Value = WrapAdd(Value, IntegerOf(other, node));
  Code = PlusCode(Code, other.Code);
}
void TKivVar_Integer::Minus(const TKivVar& other, TKivExpression* node) {
  // Subtracting a null or failed operand changes neither the value nor the code.
  if (other.Code < 0) return;
  Value = WrapSub(Value, IntegerOf(other, node));
  Code = other.Code;
}
void TKivVar_Integer::Mult(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) {
    Code = other.Code;
    return;
  }
  // The check goes by bit widths: 2^31 times 2^31 has 31 + 31 = 62 and passes, while 3000000000
  // squared has 32 + 32 = 64 and counts as overflow. Value can be both factor and product because
  // the factors are passed by copy.
  if (!IntegerProductFits(Value, IntegerOf(other, node), Value)) ReportError(node, efArithmeticError, "integer overflow.");
}
void TKivVar_Integer::Divide(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) {
    Code = other.Code;
    return;
  }
  const int64_t y = IntegerOf(other, node);
  if (y == 0) {
    Value = 0;
    Info(node, "Div is not defined when y = 0.");
    Code = KivCodeError;
  } else if (Value == Int64Min && y == -1) {
    // The quotient does not fit: the hardware would trap.
    ReportError(node, efArithmeticError, "integer overflow.");
  } else {
    // The quotient stays an integer, cut toward zero: -7 by 2 gives -3.
    Value /= y;
  }
}
void TKivVar_Integer::Mod(const TKivVar& other, TKivExpression* node) {
  const int64_t y = IntegerOf(other, node);
  if (y == 0) {
    Value = 0;
    Info(node, "Mod is not defined when y = 0.");
    Code = KivCodeError;
  } else if (y == -1) {
    // Every number is a multiple of -1; the smallest int64 would trap in the hardware division.
    Value = 0;
  } else {
    // The remainder has the sign of the dividend: -7 mod 3 is -1.
    Value %= y;
  }
}
// The same arithmetic as Divide, with its own text for a zero divisor.
void TKivVar_Integer::IntDiv(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) {
    Code = other.Code;
    return;
  }
  const int64_t y = IntegerOf(other, node);
  if (y == 0) {
    Value = 0;
    Info(node, "Intdiv is not defined when y = 0.");
    Code = KivCodeError;
  } else if (Value == Int64Min && y == -1) {
    ReportError(node, efArithmeticError, "integer overflow.");
  } else {
    Value /= y;
  }
}
void TKivVar_Integer::Negate(TKivExpression*) { Value = WrapNeg(Value); }
// Works on the bits, not as a logical negation: 5 becomes -6.
void TKivVar_Integer::Not(TKivExpression*) { Value = ~Value; }
// Bitwise, as is Or: 6 and 3 give 2, 6 or 3 give 7. The receiver's code is not touched.
void TKivVar_Integer::And(const TKivVar& other, TKivExpression* node) { Value &= IntegerOf(other, node); }
void TKivVar_Integer::Or(const TKivVar& other, TKivExpression* node) { Value |= IntegerOf(other, node); }
// A null receiver takes the other value, so the maximum of null and -5 is -5, not the 0 held under
// the null.
void TKivVar_Integer::Max(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::greater<>());
}
void TKivVar_Integer::Min(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::less<>());
}
// The other operand is converted to an integer before the comparison, so a fraction in a double
// operand does not take part as such.
void TKivVar_Integer::Larger(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  CompareNumbers(result, Value, Code, other, node, std::greater<>());
}
void TKivVar_Integer::LargerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  CompareNumbers(result, Value, Code, other, node, std::greater_equal<>());
}
void TKivVar_Integer::Smaller(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  CompareNumbers(result, Value, Code, other, node, std::less<>());
}
void TKivVar_Integer::SmallerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  CompareNumbers(result, Value, Code, other, node, std::less_equal<>());
}
// When either code is negative only the codes are compared: two nulls are equal, a null and a 0
// are not.
void TKivVar_Integer::Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  EqualValues(result, Value, Code, other, node);
}
void TKivVar_Integer::NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  SetComparison(result, Value != IntegerOf(other, node));
}

void TKivVar_Integer::Abs(TKivVar& target, TKivExpression* node) {
  // WrapNeg keeps the smallest int64 defined here; it has no positive counterpart and stays
  // itself.
  target.SetInteger(Value < 0 ? WrapNeg(Value) : Value, node);
}
void TKivVar_Integer::Sin(TKivVar& target, TKivExpression* node) {
  target.SetDouble(std::sin(static_cast<double>(Value)), node);
}
void TKivVar_Integer::Cos(TKivVar& target, TKivExpression* node) {
  target.SetDouble(std::cos(static_cast<double>(Value)), node);
}
// Needs no test for poles as the double holder does: no integer is an odd multiple of half of pi.
void TKivVar_Integer::Tan(TKivVar& target, TKivExpression* node) {
  target.SetDouble(std::tan(static_cast<double>(Value)), node);
}
void TKivVar_Integer::ATan(TKivVar& target, TKivExpression* node) {
  target.SetDouble(std::atan(static_cast<double>(Value)), node);
}
void TKivVar_Integer::ATan2(const TKivVar& x, TKivVar& target, TKivExpression* node) {
  const double xv = x.AsDouble(node);
  // Refuse also turns this receiver into an error, not only the target into 0.
  if (xv == 0) return Refuse(*this, target, node, "Atan2 is not defined for x = 0.");
  target.SetDouble(std::atan2(static_cast<double>(Value), xv), node);
}
void TKivVar_Integer::Log(TKivVar& target, TKivExpression* node) {
  // Leaves the target untouched for a null or failed receiver, as Ln, Sqrt and Sqr do.
  if (Code < 0) return;
  if (Value <= 0) return Refuse(*this, target, node, "Log is not defined for x <= 0.");
  target.SetDouble(std::log10(static_cast<double>(Value)), node);
}
void TKivVar_Integer::Ln(TKivVar& target, TKivExpression* node) {
  if (Code < 0) return;
  if (Value <= 0) return Refuse(*this, target, node, "Ln is not defined for x <= 0.");
  target.SetDouble(std::log(static_cast<double>(Value)), node);
}
void TKivVar_Integer::Sqrt(TKivVar& target, TKivExpression* node) {
  if (Code < 0) return;
  if (Value < 0) return Refuse(*this, target, node, "sqrt is not defined when x < 0.");
  target.SetDouble(std::sqrt(static_cast<double>(Value)), node);
}
void TKivVar_Integer::Sqr(TKivVar& target, TKivExpression* node) {
  if (Code < 0) return;
  // The square must fit in 32 bits: abs(x) below the square root of 2147483647.
  constexpr double SqrBound = 46340.950001051984;
  // Converted to double before std::abs, because the absolute value of the smallest int64 would
  // overflow. 46340 passes with 2147395600; 46341 would give 2147488281 and is refused.
  if (std::abs(static_cast<double>(Value)) >= SqrBound) {
    Info(node, "Sqr is not defined when x is too high.");
    Code = KivCodeError;
    // Written out instead of calling Refuse, which would store a double: the target gets an
    // integer on both paths.
    target.SetInteger(0, node);
    return;
  }
  target.SetInteger(Value * Value, node);
}
void TKivVar_Integer::Exp(TKivVar& target, TKivExpression* node) {
  target.SetDouble(std::exp(static_cast<double>(Value)), node);
}
void TKivVar_Integer::Power(const TKivVar& exponent, TKivVar& target, TKivExpression* node) {
  const double e = exponent.AsDouble(node);
  if (Value < 0 && !IsInt32Integral(e))
    return Refuse(*this, target, node, "Power is not defined for x < 0 or non integer y.");
  // The result is a double even for whole operands, since 2 to the power -1 is 0.5.
  target.SetDouble(std::pow(static_cast<double>(Value), e), node);
}

}  // namespace DudizezAzevoz
