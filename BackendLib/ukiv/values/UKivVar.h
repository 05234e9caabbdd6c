#pragma once

#include "UEnumerations.h"
#include "UFormat.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TKivExpression;
class TKivVar_Boolean;
struct TDisplaySettings;
struct TFormatSettings;

// Special codes of a holder: a negative code means the holder carries no usable value.
inline constexpr int32_t KivCodeUnknown = -1;
inline constexpr int32_t KivCodeNull = -2;
inline constexpr int32_t KivCodeError = -3;
inline constexpr int32_t KivCodeCircular = -4;
inline constexpr int32_t KivCodeRest = -1337;

// Bit i stands for value i of TKivVarType. A value above 12 gives {varNone}; varNone is a broken invariant.
uint32_t TypeComprehendsTypes(TKivVarType type);
// The name in messages; with display cleared varString is "string" instead of "text".
// A value above 12 throws "Invalid enum value.".
std::string KivVarTypeName(TKivVarType type, bool display = true);

// The typed value holder into which a node writes its result. Unsupported operations fall back to
// these bodies: a typed report on the calling node (when there is one) and a harmless default.
class TKivVar {
 public:
  explicit TKivVar(TKivVarType type);
  TKivVar(const TKivVar&) = delete;
  TKivVar& operator=(const TKivVar&) = delete;

  virtual std::string ToString(const TDisplaySettings& settings) const = 0;
  virtual std::string ToStandardString(const TFormatSettings& settings) const = 0;
  virtual ~TKivVar();
  virtual TFormatArg ToVariant(TKivExpression* node) const = 0;

  virtual int64_t AsInteger(TKivExpression* node) const;
  virtual double AsDouble(TKivExpression* node) const;
  virtual const std::string& AsString(TKivExpression* node) const;
  virtual bool AsBoolean(TKivExpression* node) const;
  virtual TTreeMapNodeConst AsScope(TKivExpression* node) const;
  virtual double AsCurrency(TKivExpression* node) const;
  virtual double AsPercentage(TKivExpression* node) const;
  virtual double AsDateTime(TKivExpression* node) const;
  virtual double AsDate(TKivExpression* node) const;
  virtual double AsTime(TKivExpression* node) const;
  virtual double AsDuration(TKivExpression* node) const;
  virtual void Clear() = 0;

  virtual void SetNumber(double value, TKivExpression* node);
  virtual void SetInteger(int64_t value, TKivExpression* node);
  virtual void SetDouble(double value, TKivExpression* node);
  virtual void SetStringMove(std::string& value, TKivExpression* node);
  virtual void SetString(const std::string& value, TKivExpression* node);
  virtual void SetBoolean(bool value, TKivExpression* node);
  virtual void SetScope(TTreeMapNodeConst value, TKivExpression* node);
  virtual void SetCurrency(double value, TKivExpression* node);
  virtual void SetPercentage(double value, TKivExpression* node);
  virtual void SetDateTime(double value, TKivExpression* node);
  virtual void SetDate(double value, TKivExpression* node);
  virtual void SetTime(double value, TKivExpression* node);
  virtual void SetDuration(double value, TKivExpression* node);

  virtual void CastToInteger(TKivVar& target, TKivExpression* node) const;
  virtual void CastToDouble(TKivVar& target, TKivExpression* node) const;
  virtual void CastToString(TKivVar& target, TKivExpression* node) const;
  virtual void CastToBoolean(TKivVar& target, TKivExpression* node) const;
  virtual void CastToCurrency(TKivVar& target, TKivExpression* node) const;
  virtual void CastToPercentage(TKivVar& target, TKivExpression* node) const;
  virtual void CastToDateTime(TKivVar& target, TKivExpression* node) const;
  virtual void CastToDate(TKivVar& target, TKivExpression* node) const;
  virtual void CastToTime(TKivVar& target, TKivExpression* node) const;
  virtual void CastToDuration(TKivVar& target, TKivExpression* node) const;
  // Takes the code; a negative code ends the parse (text holders excepted). A failed parse sets code -3
  // and leaves the first such text as the node's evaluation information.
  virtual void SetFromText(int32_t code, std::string_view text, const TFormatSettings& settings,
                           TKivExpression* node) = 0;

  virtual void AppendText(std::string_view text, TKivExpression* node);
  virtual void Assign(const TKivVar& source, TKivExpression* node);
  // Two-operand operations work in place: this is the left operand and receives the result.
  virtual void Plus(const TKivVar& other, TKivExpression* node);
  virtual void Minus(const TKivVar& other, TKivExpression* node);
  virtual void Mult(const TKivVar& other, TKivExpression* node);
  virtual void Divide(const TKivVar& other, TKivExpression* node);
  virtual void Mod(const TKivVar& other, TKivExpression* node);
  virtual void IntDiv(const TKivVar& other, TKivExpression* node);
  virtual void Negate(TKivExpression* node);
  virtual void Not(TKivExpression* node);
  virtual void And(const TKivVar& other, TKivExpression* node);
  virtual void Or(const TKivVar& other, TKivExpression* node);
  virtual void Max(const TKivVar& other, TKivExpression* node);
  virtual void Min(const TKivVar& other, TKivExpression* node);
  virtual void Larger(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const;
  virtual void LargerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const;
  virtual void Smaller(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const;
  virtual void SmallerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const;
  // Neither sets the result's code.
  virtual void Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const;
  virtual void NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const;

  // The receiver is the argument; the result goes into target. A refused argument gives the receiver
  // code -3, an information text on the node and the target 0.
  virtual void Abs(TKivVar& target, TKivExpression* node);
  virtual void Sin(TKivVar& target, TKivExpression* node);
  virtual void Cos(TKivVar& target, TKivExpression* node);
  virtual void Tan(TKivVar& target, TKivExpression* node);
  virtual void ATan(TKivVar& target, TKivExpression* node);
  // atan2(receiver, x).
  virtual void ATan2(const TKivVar& x, TKivVar& target, TKivExpression* node);
  virtual void Log(TKivVar& target, TKivExpression* node);
  virtual void Ln(TKivVar& target, TKivExpression* node);
  virtual void Sqrt(TKivVar& target, TKivExpression* node);
  virtual void Sqr(TKivVar& target, TKivExpression* node);
  virtual void Exp(TKivVar& target, TKivExpression* node);
  virtual void Power(const TKivVar& exponent, TKivVar& target, TKivExpression* node);

  // The entry of the cast functions: dispatches on the target's type; scope and special-value
  // targets are refused on the node, a type above 12 does nothing.
  void CastTo(TKivVar& target, TKivExpression* node) const;
  // Special codes as neutral texts ("Unknown", "" for null, "Error", ...); used in casts and messages.
  std::string ToStandardText(const TFormatSettings& settings) const;
  // Special codes as users see them (null as the settings' null text); an unused negative code is a
  // broken invariant.
  std::string ToText(const TDisplaySettings& settings) const;
  // The standard text under the node's format; a failed conversion becomes its message.
  static std::string ToStringChecked(const TKivVar& holder, TKivExpression* node);
  std::string ToStringChecked(TKivExpression* node) const { return ToStringChecked(*this, node); }
  // The display text under the node's display settings, escaped for HTML output when asked.
  std::string DisplayText(TKivExpression* node, bool escape) const;

  uint32_t ComprehendedTypes() const { return FComprehendedTypes; }
  std::string TypeName() const { return KivVarTypeName(Type); }

  int32_t Code = 0;
  const TKivVarType Type;
  const TAttributeDataType DataType;

 private:
  const uint32_t FComprehendedTypes;
};

using TKivVarPtr = std::unique_ptr<TKivVar>;

// How a double holder writes and reads its values. The typed subclasses of the double differ from
// it mainly in these forms, so each hands its own to the constructor instead of overriding them one by one.
struct TKivDoubleTextForms {
  std::string (*Display)(double value, const TDisplaySettings& settings);
  std::string (*Standard)(double value, const TFormatSettings& settings);
  // Parses into the value after the code rules; false when the text is not a number of the type.
  bool (*Parse)(std::string_view text, const TFormatSettings& settings, double& value);
  // Ends the message of a failed parse.
  const char* ParseFailureEnding;
};

// The double and its six date-like and money-like subclasses. Each subclass has a type of its own:
// Type varDouble is the plain double holder and nothing else, which hot paths test instead of typeid.
class TKivVar_Double : public TKivVar {
 public:
  TKivVar_Double();

  std::string ToString(const TDisplaySettings& settings) const override;
  std::string ToStandardString(const TFormatSettings& settings) const override;
  TFormatArg ToVariant(TKivExpression* node) const override;
  double AsDouble(TKivExpression* node) const override;
  double AsCurrency(TKivExpression* node) const override;
  double AsPercentage(TKivExpression* node) const override;
  double AsDateTime(TKivExpression* node) const override;
  double AsDate(TKivExpression* node) const override;
  double AsDuration(TKivExpression* node) const override;
  void Clear() override;
  void SetNumber(double value, TKivExpression* node) override;
  void SetInteger(int64_t value, TKivExpression* node) override;
  void SetDouble(double value, TKivExpression* node) override;
  // Non-finite values give code -3 and the flags of an arithmetic and cast error.
  void CastToInteger(TKivVar& target, TKivExpression* node) const override;
  void CastToDouble(TKivVar& target, TKivExpression* node) const override;
  void CastToBoolean(TKivVar& target, TKivExpression* node) const override;
  void CastToCurrency(TKivVar& target, TKivExpression* node) const override;
  void CastToPercentage(TKivVar& target, TKivExpression* node) const override;
  void CastToDateTime(TKivVar& target, TKivExpression* node) const override;
  void CastToDate(TKivVar& target, TKivExpression* node) const override;
  void CastToTime(TKivVar& target, TKivExpression* node) const override;
  void CastToDuration(TKivVar& target, TKivExpression* node) const override;
  void SetFromText(int32_t code, std::string_view text, const TFormatSettings& settings, TKivExpression* node) override;
  void Assign(const TKivVar& source, TKivExpression* node) override;
  void Plus(const TKivVar& other, TKivExpression* node) override;
  void Minus(const TKivVar& other, TKivExpression* node) override;
  void Mult(const TKivVar& other, TKivExpression* node) override;
  // Division by zero gives null, without a message.
  void Divide(const TKivVar& other, TKivExpression* node) override;
  void Mod(const TKivVar& other, TKivExpression* node) override;
  void IntDiv(const TKivVar& other, TKivExpression* node) override;
  void Negate(TKivExpression* node) override;
  void Max(const TKivVar& other, TKivExpression* node) override;
  void Min(const TKivVar& other, TKivExpression* node) override;
  void Larger(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void LargerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void Smaller(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void SmallerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void Abs(TKivVar& target, TKivExpression* node) override;
  void Sin(TKivVar& target, TKivExpression* node) override;
  void Cos(TKivVar& target, TKivExpression* node) override;
  void Tan(TKivVar& target, TKivExpression* node) override;
  void ATan(TKivVar& target, TKivExpression* node) override;
  void ATan2(const TKivVar& x, TKivVar& target, TKivExpression* node) override;
  void Log(TKivVar& target, TKivExpression* node) override;
  void Ln(TKivVar& target, TKivExpression* node) override;
  void Sqrt(TKivVar& target, TKivExpression* node) override;
  void Sqr(TKivVar& target, TKivExpression* node) override;
  void Exp(TKivVar& target, TKivExpression* node) override;
  void Power(const TKivVar& exponent, TKivVar& target, TKivExpression* node) override;

  double Value = 0;

 protected:
  TKivVar_Double(TKivVarType type, const TKivDoubleTextForms& forms) : TKivVar(type), FForms(&forms) {}

 private:
  const TKivDoubleTextForms* FForms;
};

// A signed 64-bit integer; the only holder of Type varInt.
class TKivVar_Integer final : public TKivVar {
 public:
  TKivVar_Integer() : TKivVar(varInt) {}

  std::string ToString(const TDisplaySettings& settings) const override;
  std::string ToStandardString(const TFormatSettings& settings) const override;
  TFormatArg ToVariant(TKivExpression* node) const override;
  int64_t AsInteger(TKivExpression* node) const override;
  double AsDouble(TKivExpression* node) const override;
  double AsCurrency(TKivExpression* node) const override;
  double AsPercentage(TKivExpression* node) const override;
  double AsDateTime(TKivExpression* node) const override;
  double AsDate(TKivExpression* node) const override;
  double AsDuration(TKivExpression* node) const override;
  void Clear() override;
  // Refuses, with code -3 and an information text, NaN and values an int64 does not hold exactly.
  void SetNumber(double value, TKivExpression* node) override;
  void SetInteger(int64_t value, TKivExpression* node) override;
  void CastToInteger(TKivVar& target, TKivExpression* node) const override;
  void CastToDouble(TKivVar& target, TKivExpression* node) const override;
  void CastToBoolean(TKivVar& target, TKivExpression* node) const override;
  void CastToCurrency(TKivVar& target, TKivExpression* node) const override;
  void CastToPercentage(TKivVar& target, TKivExpression* node) const override;
  void CastToDateTime(TKivVar& target, TKivExpression* node) const override;
  void CastToDate(TKivVar& target, TKivExpression* node) const override;
  void CastToDuration(TKivVar& target, TKivExpression* node) const override;
  void SetFromText(int32_t code, std::string_view text, const TFormatSettings& settings, TKivExpression* node) override;
  void Assign(const TKivVar& source, TKivExpression* node) override;
  // Sums, differences and negation wrap in two's complement.
  void Plus(const TKivVar& other, TKivExpression* node) override;
  void Minus(const TKivVar& other, TKivExpression* node) override;
  // Products, and the quotient of the smallest int64 by -1, that do not fit report "integer overflow."
  // and keep the left value.
  void Mult(const TKivVar& other, TKivExpression* node) override;
  void Divide(const TKivVar& other, TKivExpression* node) override;
  void Mod(const TKivVar& other, TKivExpression* node) override;
  void IntDiv(const TKivVar& other, TKivExpression* node) override;
  void Negate(TKivExpression* node) override;
  void Not(TKivExpression* node) override;
  void And(const TKivVar& other, TKivExpression* node) override;
  void Or(const TKivVar& other, TKivExpression* node) override;
  void Max(const TKivVar& other, TKivExpression* node) override;
  void Min(const TKivVar& other, TKivExpression* node) override;
  void Larger(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void LargerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void Smaller(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void SmallerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void Abs(TKivVar& target, TKivExpression* node) override;
  void Sin(TKivVar& target, TKivExpression* node) override;
  void Cos(TKivVar& target, TKivExpression* node) override;
  void Tan(TKivVar& target, TKivExpression* node) override;
  void ATan(TKivVar& target, TKivExpression* node) override;
  void ATan2(const TKivVar& x, TKivVar& target, TKivExpression* node) override;
  void Log(TKivVar& target, TKivExpression* node) override;
  void Ln(TKivVar& target, TKivExpression* node) override;
  void Sqrt(TKivVar& target, TKivExpression* node) override;
  void Sqr(TKivVar& target, TKivExpression* node) override;
  void Exp(TKivVar& target, TKivExpression* node) override;
  void Power(const TKivVar& exponent, TKivVar& target, TKivExpression* node) override;

  int64_t Value = 0;
};

// True or false; also the result of comparisons.
class TKivVar_Boolean : public TKivVar {
 public:
  TKivVar_Boolean() : TKivVar(varBool) {}

  std::string ToString(const TDisplaySettings& settings) const override;
  std::string ToStandardString(const TFormatSettings& settings) const override;
  TFormatArg ToVariant(TKivExpression* node) const override;
  int64_t AsInteger(TKivExpression* node) const override;
  double AsDouble(TKivExpression* node) const override;
  bool AsBoolean(TKivExpression* node) const override;
  void Clear() override;
  void SetBoolean(bool value, TKivExpression* node) override;
  void CastToInteger(TKivVar& target, TKivExpression* node) const override;
  void CastToDouble(TKivVar& target, TKivExpression* node) const override;
  void CastToBoolean(TKivVar& target, TKivExpression* node) const override;
  // Only "true" and "false" in any letter case.
  void SetFromText(int32_t code, std::string_view text, const TFormatSettings& settings, TKivExpression* node) override;
  void Assign(const TKivVar& source, TKivExpression* node) override;
  void Not(TKivExpression* node) override;
  // And and Min, Or and Max are one operation each; the other operand is read only when it matters.
  void And(const TKivVar& other, TKivExpression* node) override;
  void Or(const TKivVar& other, TKivExpression* node) override;
  void Max(const TKivVar& other, TKivExpression* node) override;
  void Min(const TKivVar& other, TKivExpression* node) override;
  void Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;

  bool Value = false;
};

// A byte string.
class TKivVar_String : public TKivVar {
 public:
  TKivVar_String() : TKivVar(varString) {}
  explicit TKivVar_String(std::string value) : TKivVar(varString), Value(std::move(value)) {}

  std::string ToString(const TDisplaySettings& settings) const override;
  std::string ToStandardString(const TFormatSettings& settings) const override;
  TFormatArg ToVariant(TKivExpression* node) const override;
  const std::string& AsString(TKivExpression* node) const override;
  void Clear() override;
  void SetStringMove(std::string& value, TKivExpression* node) override;
  void SetString(const std::string& value, TKivExpression* node) override;
  // Casts to other types parse the text under the standard format.
  void CastToInteger(TKivVar& target, TKivExpression* node) const override;
  void CastToDouble(TKivVar& target, TKivExpression* node) const override;
  void CastToString(TKivVar& target, TKivExpression* node) const override;
  void CastToBoolean(TKivVar& target, TKivExpression* node) const override;
  void CastToCurrency(TKivVar& target, TKivExpression* node) const override;
  void CastToPercentage(TKivVar& target, TKivExpression* node) const override;
  void CastToDateTime(TKivVar& target, TKivExpression* node) const override;
  void CastToDate(TKivVar& target, TKivExpression* node) const override;
  void CastToTime(TKivVar& target, TKivExpression* node) const override;
  void CastToDuration(TKivVar& target, TKivExpression* node) const override;
  void SetFromText(int32_t code, std::string_view text, const TFormatSettings& settings, TKivExpression* node) override;
  void AppendText(std::string_view text, TKivExpression* node) override;
  void Assign(const TKivVar& source, TKivExpression* node) override;
  void Plus(const TKivVar& other, TKivExpression* node) override;
  // Removes the first occurrence of the other text.
  void Minus(const TKivVar& other, TKivExpression* node) override;
  void Max(const TKivVar& other, TKivExpression* node) override;
  void Min(const TKivVar& other, TKivExpression* node) override;
  // Texts compare as unsigned bytes, case-sensitively.
  void Larger(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void LargerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void Smaller(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void SmallerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;

  std::string Value;

 private:
  void CastByParsing(TKivVar& target, TKivExpression* node) const;
};

// A node of the level tree as a value.
class TKivVar_Scope : public TKivVar {
 public:
  TKivVar_Scope() : TKivVar(varScope) {}

  std::string ToString(const TDisplaySettings& settings) const override;
  std::string ToStandardString(const TFormatSettings& settings) const override;
  TFormatArg ToVariant(TKivExpression* node) const override;
  TTreeMapNodeConst AsScope(TKivExpression* node) const override;
  void Clear() override;
  void SetScope(TTreeMapNodeConst value, TKivExpression* node) override;
  void SetFromText(int32_t code, std::string_view text, const TFormatSettings& settings, TKivExpression* node) override;
  void Assign(const TKivVar& source, TKivExpression* node) override;
  void Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;

  TTreeMapNodeConst Value = NullNode;
};

// Only a code: stands for "unknown", "null", "error" and the other special values.
class TKivVar_SpecialValue : public TKivVar {
 public:
  TKivVar_SpecialValue() : TKivVar(varSpecialValue) {}

  std::string ToString(const TDisplaySettings& settings) const override;
  std::string ToStandardString(const TFormatSettings& settings) const override;
  TFormatArg ToVariant(TKivExpression* node) const override;
  void Clear() override {}
  void CastToInteger(TKivVar& target, TKivExpression* node) const override;
  void CastToDouble(TKivVar& target, TKivExpression* node) const override;
  void CastToString(TKivVar& target, TKivExpression* node) const override;
  void CastToBoolean(TKivVar& target, TKivExpression* node) const override;
  void CastToCurrency(TKivVar& target, TKivExpression* node) const override;
  void CastToPercentage(TKivVar& target, TKivExpression* node) const override;
  void CastToDateTime(TKivVar& target, TKivExpression* node) const override;
  void CastToDate(TKivVar& target, TKivExpression* node) const override;
  void CastToTime(TKivVar& target, TKivExpression* node) const override;
  void CastToDuration(TKivVar& target, TKivExpression* node) const override;
  void SetFromText(int32_t code, std::string_view text, const TFormatSettings& settings, TKivExpression* node) override;
  void Assign(const TKivVar& source, TKivExpression* node) override;
  void Plus(const TKivVar& other, TKivExpression* node) override;
  void Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
  void NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const override;
};

// A money amount as a plain double.
class TKivVar_Currency : public TKivVar_Double {
 public:
  TKivVar_Currency();
  void SetCurrency(double value, TKivExpression* node) override;
};

// Whole days; setting a date drops the time of day.
class TKivVar_Date : public TKivVar_Double {
 public:
  TKivVar_Date();
  // Infinity reads as 2999-12-30, NaN and minus infinity as 0.
  double AsDate(TKivExpression* node) const override;
  void SetDate(double value, TKivExpression* node) override;
};

// Days since 1899-12-30 with the time of day as the fraction.
class TKivVar_DateTime : public TKivVar_Double {
 public:
  TKivVar_DateTime();
  double AsDate(TKivExpression* node) const override;
  double AsTime(TKivExpression* node) const override;
  // Clears to 0001-01-01 00:00.
  void Clear() override;
  void SetDateTime(double value, TKivExpression* node) override;
  void SetDate(double value, TKivExpression* node) override;
  void SetTime(double value, TKivExpression* node) override;
};

// Days as a double.
class TKivVar_Duration : public TKivVar_Double {
 public:
  TKivVar_Duration();
  double AsTime(TKivExpression* node) const override;
  void SetDuration(double value, TKivExpression* node) override;
};

// The number of percent: 50 is "50%".
class TKivVar_Percentage : public TKivVar_Double {
 public:
  TKivVar_Percentage();
  void SetPercentage(double value, TKivExpression* node) override;
};

// The time of day as the fraction of a day.
class TKivVar_Time : public TKivVar_Double {
 public:
  TKivVar_Time();
  double AsTime(TKivExpression* node) const override;
  void SetTime(double value, TKivExpression* node) override;
};

// A new holder of the type's class with its initial value and code 0; varNone is a broken invariant,
// a value above 12 gives an empty pointer.
TKivVarPtr CreateVar(TKivVarType type);
// A holder of the same type with the same code and value.
TKivVarPtr CloneVar(const TKivVar& holder);
// The holder type that carries values of an attribute data type.
TKivVarPtr CreateVarForDataType(TAttributeDataType dataType);
// A special value with code -1.
TKivVarPtr NewUnknownVar();
TKivVarPtr NewStringVar(const std::string& text);
TKivVarPtr NewScopeVar();
bool IsKnown(const TKivVarPtr& holder);
// Unknown, null, or a text holder with a negative code or an empty text.
bool IsNullOrEmpty(const TKivVarPtr& holder);

}  // namespace DudizezAzevoz
