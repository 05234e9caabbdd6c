// The double and its plain-number subclasses, currency and percentage.

#include "StringConvert.h"
#include "UTextHelpers.h"
#include "model/UDisplaySettings.h"
#include "ukiv/values/UKivVar.h"
#include "ukiv/values/UKivVarInternal.h"

#include <cmath>
#include <functional>
#include <string>

namespace DudizezAzevoz {

using namespace KivVarInternal;

namespace {

// sqrt(1.7e308): a product of two factors below it cannot overflow a double.
constexpr double DoubleMultLimit = 1.3038404810405297e154;
// Used by Tan to count half turns when it looks for a pole.
constexpr double Pi = 3.141592653589793;

// The other operand is mostly a plain double holder: its value is then read without the virtual call.
double DoubleOf(const TKivVar& other, TKivExpression* node) {
  // The tag alone decides the static_cast, so a class that carries varDouble must derive from
  // TKivVar_Double. Currency, percentage and the date types have tags of their own and take the
  // virtual call.
  return other.Type == varDouble ? static_cast<const TKivVar_Double&>(other).Value : other.AsDouble(node);
}

std::string DoubleStandard(double value, const TFormatSettings& settings) {
  return FloatToStrSep(value, 0, 6, settings.DecimalSeparator(), "");
}
bool ParseDouble(std::string_view text, const TFormatSettings& settings, double& value) {
  return TryStrToFloatSep(text, value, settings.DecimalSeparator(), settings.ThousandSeparator);
}
constexpr TKivDoubleTextForms DoubleForms{FormatDoubleForDisplay, DoubleStandard, ParseDouble, " into a double."};

std::string CurrencyStandard(double value, const TFormatSettings& settings) {
  return Format("%m", {TFormatArg::Double(value)}, settings);
}
bool ParseCurrency(std::string_view text, const TFormatSettings& settings, double& value) {
  return TryStrToFloat(std::string(text), value, settings);
}
constexpr TKivDoubleTextForms CurrencyForms{FormatCurrencyForDisplay, CurrencyStandard, ParseCurrency,
                                            " into a currency."};

// The value is already in percent and is not scaled: 12.5 is written as 12.5 with the sign behind
// it, not as 1250.
std::string PercentageStandard(double value, const TFormatSettings& settings) {
  std::string text = DoubleStandard(value, settings);
  text += "%";
  return text;
}
bool ParsePercentage(std::string_view text, const TFormatSettings& settings, double& value) {
  // Without a percent sign find returns npos and substr keeps the whole text. Whatever follows the
  // first sign is ignored, and Trim drops a space left before it.
  const std::string number = Trim(text.substr(0, text.find('%')));
  return TryStrToFloatSep(number, value, settings.DecimalSeparator(), settings.ThousandSeparator);
}
constexpr TKivDoubleTextForms PercentageForms{FormatPercentageForDisplay, PercentageStandard, ParsePercentage,
                                              " into a percentage."};

}  // namespace

TKivVar_Double::TKivVar_Double() : TKivVar_Double(varDouble, DoubleForms) {}
// The subclasses need no override of their own: the table given to the constructor selects the
// text form.
std::string TKivVar_Double::ToString(const TDisplaySettings& settings) const {
  return FForms->Display(Value, settings);
}
std::string TKivVar_Double::ToStandardString(const TFormatSettings& settings) const {
  return FForms->Standard(Value, settings);
}
// The small addition is seen only in small values: 0 goes out as 1e-15, while from 16 up
// neighbouring doubles lie more than 3.5e-15 apart and the sum rounds back to Value. AsDouble
// gives the exact number.
TFormatArg TKivVar_Double::ToVariant(TKivExpression*) const { return TFormatArg::Double(Value + 1e-15); }
double TKivVar_Double::AsDouble(TKivExpression*) const { return Value; }
double TKivVar_Double::AsCurrency(TKivExpression*) const { return Value; }
double TKivVar_Double::AsPercentage(TKivExpression*) const { return Value; }
double TKivVar_Double::AsDateTime(TKivExpression*) const { return Value; }
// The fraction stays in; the date and date-time subclasses override this to cut it off.
double TKivVar_Double::AsDate(TKivExpression*) const { return Value; }
double TKivVar_Double::AsDuration(TKivExpression*) const { return Value; }
// Resets the number only; Code keeps its state.
void TKivVar_Double::Clear() { Value = 0; }
void TKivVar_Double::SetNumber(double value, TKivExpression*) { Value = value; }
// Above 2^53 the nearest double is stored: 9007199254740993 becomes 9007199254740992.
void TKivVar_Double::SetInteger(int64_t value, TKivExpression*) { Value = static_cast<double>(value); }
void TKivVar_Double::SetDouble(double value, TKivExpression*) { Value = value; }

// Goes through the target's SetNumber, so that an integer target applies its own range checks and
// truncation: 3.9 becomes 3, while 1e19 turns the target into an error.
void TKivVar_Double::CastToInteger(TKivVar& target, TKivExpression* node) const {
  // Copied before the value is set, because SetNumber may replace it with an error code that a
  // later copy would wipe out.
  target.Code = Code;
  if (!std::isfinite(Value)) {
    ReturnFlags(node, {efArithmeticError, efInvalidCast});
    target.SetInteger(0, node);
  }
  // An infinity or NaN has no integer: beside the flags the target becomes an error with the range
  // check's reason, never a 0 that reads as a valid number (which every consumer would take for a
  // result: a plainly wrong one).
  target.SetNumber(Value, node);
}
// The member pointer calls the target's own override of the setter, so the target decides how the
// number is stored. The other CastNumber casts work the same way.
void TKivVar_Double::CastToDouble(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, Value, target, &TKivVar::SetDouble, node);
}
void TKivVar_Double::CastToBoolean(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
  // Any value that differs from 0 is true, so 0.1 is true as well.
  if (Code >= 0) target.SetBoolean(Value != 0, node);
}
void TKivVar_Double::CastToCurrency(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, Value, target, &TKivVar::SetCurrency, node);
}
void TKivVar_Double::CastToPercentage(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, Value, target, &TKivVar::SetPercentage, node);
}
void TKivVar_Double::CastToDateTime(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, Value, target, &TKivVar::SetDateTime, node);
}
// Passes the full day count and leaves the cutting to the target's SetDate: 2.75 becomes 2 in a
// TKivVar_Date.
void TKivVar_Double::CastToDate(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, Value, target, &TKivVar::SetDate, node);
}
void TKivVar_Double::CastToTime(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
  // Only the part within the day is handed over, since the time setters store what they get: 2.75
  // arrives as 0.75, which is 18:00.
  if (Code >= 0) target.SetTime(DayFraction(Value), node);
}
void TKivVar_Double::CastToDuration(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, Value, target, &TKivVar::SetDuration, node);
}

// A negative code means there is no value to read: the text is not parsed and Value stays as it
// was.
void TKivVar_Double::SetFromText(int32_t code, std::string_view text, const TFormatSettings& settings,
                                 TKivExpression* node) {
  Code = code;
  if (code < 0) return;
  // Cleared before parsing, so a parser that fails without writing leaves 0 and not the previous
  // number.
  Value = 0;
  if (FForms->Parse(text, settings, Value)) return;
  Code = KivCodeError;
  ParseFailed(node, text, FForms->ParseFailureEnding);
}

void TKivVar_Double::Assign(const TKivVar& source, TKivExpression* node) {
  Code = source.Code;
  // A null or failed source gives 0. Plus and Minus build on that: a null receiver plus 5 is 0 + 5
  // = 5.
  Value = source.Code < 0 ? 0 : DoubleOf(source, node);
}

// A null operand counts as 0. PlusCode lets an error on either side win and otherwise takes the
// larger code, so null plus a number is valid and null plus null stays null.
void TKivVar_Double::Plus(const TKivVar& other, TKivExpression* node) {
  if (other.Code >= 0) Value += DoubleOf(other, node);
  Code = PlusCode(Code, other.Code);
}
void TKivVar_Double::Minus(const TKivVar& other, TKivExpression* node) {
  // Subtracting a null or failed operand changes neither the value nor the code.
  if (other.Code < 0) return;
  Value -= DoubleOf(other, node);
  Code = other.Code;
}
// A null or failed factor passes its code to the result; otherwise the receiver's own code stands.
void TKivVar_Double::Mult(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) {
    Code = other.Code;
    return;
  }
  const double y = DoubleOf(other, node);
  // The true product: cutting at the square root of the largest double would make 1e200 * 1e-100
  // infinite, a wrong value, while the product overflows to an infinity of the right sign by itself.
  // A NaN operand stays NaN, even times zero, since no number is the answer. Only an infinity times
  // zero, NaN by the rules, keeps its old answer 0.
  const double product = Value * y;
  Value = std::isnan(product) && !std::isnan(Value) && !std::isnan(y) ? 0 : product;
}
void TKivVar_Double::Divide(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) {
    Code = other.Code;
    return;
  }
  const double y = DoubleOf(other, node);
  if (y != 0 || std::isnan(y)) {
    Value /= y;
  } else {
    // A zero divisor gives null without a message, where the integer holder gives an error with
    // one.
    Value = 0;
    Code = KivCodeNull;
  }
}
void TKivVar_Double::Mod(const TKivVar& other, TKivExpression* node) {
  const double y = DoubleOf(other, node);
  if (y != 0) {
    // The quotient is truncated toward zero, so the result has the sign of the dividend: -7 mod 3
    // is -7 - (-2 * 3) = -1.
    Value = Value - std::trunc(Value / y) * y;
    return;
  }
  // As the integer remainder: an error value with its reason, never the dividend as if valid.
  Info(node, "Mod is not defined when y = 0.");
  Value = 0;
  Code = KivCodeError;
}
void TKivVar_Double::IntDiv(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) {
    Code = other.Code;
    return;
  }
  // Only the divisor is read as an integer; the dividend keeps its fraction, so 7.5 by 2 gives
  // trunc(3.75) = 3.
  const int64_t y = other.AsInteger(node);
  if (y != 0) {
    Value = std::trunc(Value / static_cast<double>(y));
    return;
  }
  // Division by zero is an error value with its reason, like the integer division.
  ReturnFlags(node, {efDivByZero});
  Info(node, "Intdiv is not defined when y = 0.");
  Value = 0;
  Code = KivCodeError;
}
void TKivVar_Double::Negate(TKivExpression*) { Value = -Value; }
// The comparison is strict and false for NaN, so when both codes are valid a NaN on either side
// leaves the receiver's value in place.
void TKivVar_Double::Max(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::greater<>());
}
void TKivVar_Double::Min(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::less<>());
}
// The code of the result is the smaller of the two, so a null or failed operand shows there even
// though the values are compared anyway. With a NaN all four ordering tests give false.
void TKivVar_Double::Larger(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  CompareNumbers(result, Value, Code, other, node, std::greater<>());
}
void TKivVar_Double::LargerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  CompareNumbers(result, Value, Code, other, node, std::greater_equal<>());
}
void TKivVar_Double::Smaller(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  CompareNumbers(result, Value, Code, other, node, std::less<>());
}
void TKivVar_Double::SmallerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  CompareNumbers(result, Value, Code, other, node, std::less_equal<>());
}
// The match is exact, without a tolerance: 0.1 + 0.2 does not equal 0.3. Two nulls are equal, a
// null and a 0 are not.
void TKivVar_Double::Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  EqualValues(result, Value, Code, other, node);
}
void TKivVar_Double::NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  SetComparison(result, Value != DoubleOf(other, node));
}

void TKivVar_Double::Abs(TKivVar& target, TKivExpression* node) { target.SetDouble(std::fabs(Value), node); }
void TKivVar_Double::Sin(TKivVar& target, TKivExpression* node) { target.SetDouble(std::sin(Value), node); }
void TKivVar_Double::Cos(TKivVar& target, TKivExpression* node) { target.SetDouble(std::cos(Value), node); }
void TKivVar_Double::Tan(TKivVar& target, TKivExpression* node) {
  const double t = std::tan(Value);
  const double q = Value / Pi;
  // The poles lie at odd multiples of Pi / 2, where the count of half turns ends in .5: 3 * Pi / 2
  // gives 1.5 and a fraction of 0.5. Taking the absolute value covers negative angles too.
  const double fraction = std::fabs(DayFraction(q));
  // std::tan does not signal a pole, because the rounded angle just misses it and gives a huge
  // finite number; hence the tolerance. The NaN test catches an infinite angle.
  if (std::isnan(t) || std::fabs(fraction - 0.5) < 1e-12) {
    Refuse(*this, target, node, "Tan is not defined for the given value.");
    return;
  }
  target.SetDouble(t, node);
}
void TKivVar_Double::ATan(TKivVar& target, TKivExpression* node) { target.SetDouble(std::atan(Value), node); }
// The receiver is y and the argument x, so the signs choose the quadrant: y = 1 and x = -1 give 3
// * Pi / 4. An x of 0 is refused although std::atan2 has an answer for it.
void TKivVar_Double::ATan2(const TKivVar& x, TKivVar& target, TKivExpression* node) {
  const double xv = x.AsDouble(node);
  if (xv == 0) {
    Refuse(*this, target, node, "Atan2 is not defined for x = 0.");
    return;
  }
  target.SetDouble(std::atan2(Value, xv), node);
}
void TKivVar_Double::Log(TKivVar& target, TKivExpression* node) {
  // A null or failed receiver returns before anything is written, so the target keeps what it
  // held. Ln, Sqrt and Sqr do the same.
  if (Code < 0) return;
  // The text names only 0, as it always has for this family; negative values are refused the same.
  if (Value <= 0) return Refuse(*this, target, node, "Log is not defined for x = 0.");
  target.SetDouble(std::log10(Value), node);
}
void TKivVar_Double::Ln(TKivVar& target, TKivExpression* node) {
  if (Code < 0) return;
  if (Value <= 0) return Refuse(*this, target, node, "Ln is not defined for x <= 0.");
  target.SetDouble(std::log(Value), node);
}
void TKivVar_Double::Sqrt(TKivVar& target, TKivExpression* node) {
  if (Code < 0) return;
  if (Value < 0) return Refuse(*this, target, node, "Sqrt is not defined for x < 0.");
  target.SetDouble(std::sqrt(Value), node);
}
void TKivVar_Double::Sqr(TKivVar& target, TKivExpression* node) {
  if (Code < 0) return;
  // Written as a negated "less than" so that NaN is refused along with the infinities and large
  // values.
  if (!(std::fabs(Value) < DoubleMultLimit)) return Refuse(*this, target, node, "Sqr is not defined for too high x.");
  target.SetDouble(Value * Value, node);
}
// Nothing is refused here: a value above about 709.8 overflows to infinity.
void TKivVar_Double::Exp(TKivVar& target, TKivExpression* node) { target.SetDouble(std::exp(Value), node); }
void TKivVar_Double::Power(const TKivVar& exponent, TKivVar& target, TKivExpression* node) {
  const double e = exponent.AsDouble(node);
  // A negative base needs a whole exponent within 32 bits: -2 to the power 3 gives -8, while 0.5
  // or 3000000000 as exponent is refused.
  if (Value < 0 && !IsInt32Integral(e)) {
    Refuse(*this, target, node, "Power is not defined for x < 0 or non integer y.");
    return;
  }
  target.SetDouble(std::pow(Value, e), node);
}

TKivVar_Currency::TKivVar_Currency() : TKivVar_Double(varCurrency, CurrencyForms) {}
// Stored without rounding to a number of decimals; the shortening is left to the text forms.
void TKivVar_Currency::SetCurrency(double value, TKivExpression*) { Value = value; }

TKivVar_Percentage::TKivVar_Percentage() : TKivVar_Double(varPercentage, PercentageForms) {}
void TKivVar_Percentage::SetPercentage(double value, TKivExpression*) { Value = value; }

}  // namespace DudizezAzevoz
