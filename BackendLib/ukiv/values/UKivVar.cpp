#include "ukiv/values/UKivVar.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UTextHelpers.h"
#include "application/UApplication.h"
#include "settings/UDisplaySettings.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

namespace DudizezAzevoz {

namespace {

// sqrt(1.7e308): a product of two factors below it cannot overflow a double.
constexpr double DoubleMultLimit = 1.3038404810405297e154;
constexpr double TwoPow63 = 9223372036854775808.0;
constexpr double TwoPow53 = 9007199254740992.0;
constexpr double Pi = 3.141592653589793;
constexpr double DateTimeClearValue = -693593.0;

struct TTypeRow {
  const char* Name;
  uint32_t Comprehends;
  TAttributeDataType DataType;
};

constexpr std::array<TTypeRow, 13> TypeRows{{
    {"none", 1, adtUnknown},
    {"boolean", 2, adtBoolean},
    {"double", 20, adtDouble},
    {"text", 8, adtString},
    {"integer", 16, adtInteger},
    {"Scope", 32, adtString},
    {"SpecialValue", 8191, adtSpecialValue},
    {"date", 148, adtDate},
    {"datetime", 1940, adtDateTime},
    {"duration", 532, adtDuration},
    {"time", 1540, adtTime},
    {"currency", 2068, adtCurrency},
    {"percentage", 4116, adtPercentage},
}};

bool ValidType(TKivVarType type) { return type.ToInt() >= 0 && type.ToInt() <= 12; }

TAttributeDataType DataTypeOf(TKivVarType type) {
  // A type above 12 records the first data type; such a holder is never made by the factory.
  return ValidType(type) && type != varNone ? TypeRows[static_cast<size_t>(type.ToInt())].DataType
                                            : TAttributeDataType(adtString);
}

const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

// The node services the holders use, in one place; a null node stays silent.
void ReportIncompatible(TKivExpression* node, const std::string& requested, const std::string& own) {
  if (node) node->ReportIncompatibleTypes(requested, own);
}
void ReportCast(TKivExpression* node, const std::string& from, const std::string& to) {
  if (node) node->ReportInvalidTypecast(from, to);
}
void ReportOperator(TKivExpression* node, const char* op, const std::string& own) {
  if (node) node->ReportOperatorNotDefined(op, own);
}
void ReportFunction(TKivExpression* node, const char* function, const std::string& own) {
  if (node) node->ReportFunctionNotDefined(function, own);
}
void Info(TKivExpression* node, const char* text) {
  if (node) node->AddInfo(text);
}
void ReportError(TKivExpression* node, int32_t flag, const std::string& text) {
  if (node) node->AddError(flag, text);
}
void ReturnFlags(TKivExpression* node, std::initializer_list<TKivEvalReturnFlagsEnum::enum_type> flags) {
  if (node) node->AddReturnFlags(TKivEvalFlags(flags), true);
}
void ParseFailed(TKivExpression* node, std::string_view text, const char* ending) {
  if (!node || node->HasEvalInfo()) return;
  std::string message = "Unable to cast the string value \"";
  message += text;
  message += "\"";
  message += ending;
  node->SetEvalInfo(message);
}
const TFormatSettings& FormatOf(TKivExpression* node) {
  const TFormatSettings* settings = node ? node->Context() : nullptr;
  return settings ? *settings : StandardFormatSettings;
}

// The fraction of a day count; day counts beyond 32 bits lose their integer part in floating point, not in an
// undefined conversion.
double DayFraction(double days) {
  if (std::isfinite(days) && std::fabs(days) < 2147483648.0) return days - static_cast<int32_t>(days);
  return days - std::trunc(days);
}

// An exponent counts as integral only inside the 32-bit range.
bool IsInt32Integral(double value) {
  if (!(value >= -2147483648.0 && value < 2147483648.0)) return false;
  return value == static_cast<int32_t>(value);
}

bool DateShowable(double value) { return std::fabs(value) <= 4294967295.0; }

// Bits of abs(v) - 1: a product whose widths add up to 62 or less fits in an int64.
int BitWidth(int64_t v) {
  if (v == std::numeric_limits<int64_t>::min()) return 64;
  if (v == 0) return 0;
  uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  a -= 1;
  int bits = 0;
  while (a != 0) {
    ++bits;
    a >>= 1;
  }
  return bits;
}

int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t WrapNeg(int64_t a) { return static_cast<int64_t>(0 - static_cast<uint64_t>(a)); }

constexpr int64_t Int64Min = std::numeric_limits<int64_t>::min();

int32_t PlusCode(int32_t code, int32_t other) {
  if (code == KivCodeError || other == KivCodeError) return KivCodeError;
  return std::max(code, other);
}

void SetComparison(TKivVar_Boolean& result, bool value) { result.Value = value; }

// The rules that doubles, integers and texts share; ReadAs gives the other operand in the receiver's type.
template <class T>
T ReadAs(const TKivVar& other, TKivExpression* node);
template <>
double ReadAs<double>(const TKivVar& other, TKivExpression* node) {
  return other.AsDouble(node);
}
template <>
int64_t ReadAs<int64_t>(const TKivVar& other, TKivExpression* node) {
  return other.AsInteger(node);
}
template <>
std::string ReadAs<std::string>(const TKivVar& other, TKivExpression* node) {
  return other.AsString(node);
}

// A null or failed other operand changes nothing; a null or failed receiver takes the other value.
template <class T, class Better>
void TakeBetter(T& value, int32_t& code, const TKivVar& other, TKivExpression* node, Better better) {
  if (other.Code < 0) return;
  T y = ReadAs<T>(other, node);
  if (code < 0 || better(y, value)) value = std::move(y);
  code = other.Code;
}

// Ordering comparisons carry the smaller code; the values are compared whatever the codes.
template <class T, class Compare>
void CompareNumbers(TKivVar_Boolean& result, const T& value, int32_t code, const TKivVar& other, TKivExpression* node,
                    Compare compare) {
  result.Code = std::min(code, other.Code);
  result.Value = compare(value, ReadAs<T>(other, node));
}

// With a negative code on either side only the codes are compared.
template <class T>
void EqualValues(TKivVar_Boolean& result, const T& value, int32_t code, const TKivVar& other, TKivExpression* node) {
  result.Value = code < 0 || other.Code < 0 ? code == other.Code : value == ReadAs<T>(other, node);
}

using TDoubleSetter = void (TKivVar::*)(double, TKivExpression*);

// A cast of a number: the target takes the code, and the value only when there is one.
void CastNumber(int32_t code, double value, TKivVar& target, TDoubleSetter set, TKivExpression* node) {
  target.Code = code;
  if (code >= 0) (target.*set)(value, node);
}

// A refused mathematical argument: the receiver turns into an error, the target gets 0.
void Refuse(TKivVar& receiver, TKivVar& target, TKivExpression* node, const char* message) {
  Info(node, message);
  receiver.Code = KivCodeError;
  target.SetDouble(0, node);
}

const char* SpecialStandardText(int32_t code) {
  switch (code) {
    case KivCodeUnknown:
      return "Unknown";
    case KivCodeNull:
      return "";
    case KivCodeError:
      return "Error";
    case KivCodeCircular:
      return "Circular reference";
    case KivCodeRest:
      return "Rest";
    default:
      return nullptr;
  }
}

// The text of a scope value: the value of the level's grouping attribute that the node stands for, under the
// application's format.
std::string ScopeNodeText(TTreeMapNodeConst node) {
  const TTreeLevel* level = node.TreeLevel;
  if (node == NullNode || level == nullptr || node.NodeIndex < 0 ||
      node.NodeIndex >= static_cast<int32_t>(level->ValueIndexes.size()))
    return "Empty Node";
  const int32_t valueIndex = level->ValueIndexes[static_cast<size_t>(node.NodeIndex)];
  if (valueIndex == -1) return "Empty Node";
  std::string name;
  if (const TTableItem* attribute = level->GroupingAttribute) {
    const TApplication* application = attribute->Table() != nullptr ? attribute->Table()->GetApplication() : nullptr;
    name = attribute->ValueToString(
        valueIndex, application != nullptr ? application->DisplaySettings.Format : StandardFormatSettings);
  }
  std::string text = "Node in cluster \"";
  text += name;
  text += "\"";
  return text;
}

}  // namespace

uint32_t TypeComprehendsTypes(TKivVarType type) {
  LU_ASSERT_MSG(type != varNone, "Wrong type");
  if (!ValidType(type)) return 1;
  return TypeRows[static_cast<size_t>(type.ToInt())].Comprehends;
}

std::string KivVarTypeName(TKivVarType type, bool display) {
  if (!ValidType(type)) enums::detail::ThrowInvalidEnumValue();
  LU_ASSERT_REPORT(type != varNone, "type.val() != varNone", __LINE__, "Wrong type duplicated");
  if (type == varString && !display) return "string";
  return TypeRows[static_cast<size_t>(type.ToInt())].Name;
}

// ---- TKivVar: the base bodies ----

TKivVar::TKivVar(TKivVarType type)
    : Type(type), DataType(DataTypeOf(type)), FComprehendedTypes(ValidType(type) ? TypeComprehendsTypes(type) : 1) {}

TKivVar::~TKivVar() = default;

int64_t TKivVar::AsInteger(TKivExpression* node) const {
  ReportIncompatible(node, "integer", TypeName());
  return 1;
}
double TKivVar::AsDouble(TKivExpression* node) const {
  ReportIncompatible(node, "double", TypeName());
  return 1.0;
}
const std::string& TKivVar::AsString(TKivExpression* node) const {
  ReportIncompatible(node, "string", TypeName());
  return EmptyText();
}
bool TKivVar::AsBoolean(TKivExpression* node) const {
  ReportIncompatible(node, "boolean", TypeName());
  return true;
}
TTreeMapNodeConst TKivVar::AsScope(TKivExpression* node) const {
  ReportIncompatible(node, "scope", TypeName());
  return NullNode;
}
double TKivVar::AsCurrency(TKivExpression* node) const {
  ReportIncompatible(node, "currency", TypeName());
  return 1.0;
}
double TKivVar::AsPercentage(TKivExpression* node) const {
  ReportIncompatible(node, "percentage", TypeName());
  return 1.0;
}
double TKivVar::AsDateTime(TKivExpression* node) const {
  ReportIncompatible(node, "datetime", TypeName());
  return 1.0;
}
double TKivVar::AsDate(TKivExpression* node) const {
  ReportIncompatible(node, "date", TypeName());
  return 1.0;
}
double TKivVar::AsTime(TKivExpression* node) const {
  ReportIncompatible(node, "time", TypeName());
  return 1.0;
}
double TKivVar::AsDuration(TKivExpression* node) const {
  ReportIncompatible(node, "duration", TypeName());
  return 1.0;
}

void TKivVar::SetNumber(double, TKivExpression* node) { ReportIncompatible(node, "integer", TypeName()); }
void TKivVar::SetInteger(int64_t, TKivExpression* node) { ReportIncompatible(node, "integer", TypeName()); }
void TKivVar::SetDouble(double, TKivExpression* node) { ReportIncompatible(node, "double", TypeName()); }
void TKivVar::SetStringMove(std::string&, TKivExpression* node) { ReportIncompatible(node, "string", TypeName()); }
void TKivVar::SetString(const std::string&, TKivExpression* node) { ReportIncompatible(node, "string", TypeName()); }
void TKivVar::SetBoolean(bool, TKivExpression* node) { ReportIncompatible(node, "boolean", TypeName()); }
void TKivVar::SetScope(TTreeMapNodeConst, TKivExpression* node) { ReportIncompatible(node, "scope", TypeName()); }
void TKivVar::SetCurrency(double, TKivExpression* node) { ReportIncompatible(node, "currency", TypeName()); }
void TKivVar::SetPercentage(double, TKivExpression* node) { ReportIncompatible(node, "percentage", TypeName()); }
void TKivVar::SetDateTime(double, TKivExpression* node) { ReportIncompatible(node, "datetime", TypeName()); }
void TKivVar::SetDate(double, TKivExpression* node) { ReportIncompatible(node, "date", TypeName()); }
void TKivVar::SetTime(double, TKivExpression* node) { ReportIncompatible(node, "time", TypeName()); }
void TKivVar::SetDuration(double, TKivExpression* node) { ReportIncompatible(node, "duration", TypeName()); }

void TKivVar::CastToInteger(TKivVar& target, TKivExpression* node) const {
  target.SetInteger(0, node);
  ReportCast(node, TypeName(), "integer");
}
void TKivVar::CastToDouble(TKivVar& target, TKivExpression* node) const {
  target.SetDouble(1.0, node);
  ReportCast(node, TypeName(), "double");
}
void TKivVar::CastToString(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
  std::string text = ToStringChecked(node);
  target.SetStringMove(text, node);
}
void TKivVar::CastToBoolean(TKivVar& target, TKivExpression* node) const {
  target.SetBoolean(true, node);
  ReportCast(node, TypeName(), "boolean");
}
void TKivVar::CastToCurrency(TKivVar& target, TKivExpression* node) const {
  target.SetCurrency(0.0, node);
  ReportCast(node, TypeName(), "currency");
}
void TKivVar::CastToPercentage(TKivVar& target, TKivExpression* node) const {
  target.SetPercentage(0.0, node);
  ReportCast(node, TypeName(), "percentage");
}
void TKivVar::CastToDateTime(TKivVar& target, TKivExpression* node) const {
  target.SetDateTime(1.0, node);
  ReportCast(node, TypeName(), "datetime");
}
void TKivVar::CastToDate(TKivVar& target, TKivExpression* node) const {
  target.SetDate(1.0, node);
  ReportCast(node, TypeName(), "date");
}
void TKivVar::CastToTime(TKivVar& target, TKivExpression* node) const {
  target.SetTime(1.0, node);
  ReportCast(node, TypeName(), "time");
}
void TKivVar::CastToDuration(TKivVar& target, TKivExpression* node) const {
  target.SetDuration(1.0, node);
  ReportCast(node, TypeName(), "duration");
}

void TKivVar::AppendText(std::string_view, TKivExpression* node) { ReportOperator(node, "+", TypeName()); }
void TKivVar::Assign(const TKivVar& source, TKivExpression* node) {
  Code = source.Code;
  ReportIncompatible(node, source.TypeName(), TypeName());
}
void TKivVar::Plus(const TKivVar&, TKivExpression* node) { ReportOperator(node, "+", TypeName()); }
void TKivVar::Minus(const TKivVar&, TKivExpression* node) { ReportOperator(node, "-", TypeName()); }
void TKivVar::Mult(const TKivVar&, TKivExpression* node) { ReportOperator(node, "*", TypeName()); }
void TKivVar::Divide(const TKivVar&, TKivExpression* node) { ReportOperator(node, "/", TypeName()); }
void TKivVar::Mod(const TKivVar&, TKivExpression* node) { ReportOperator(node, "mod", TypeName()); }
void TKivVar::IntDiv(const TKivVar&, TKivExpression* node) { ReportOperator(node, "div", TypeName()); }
void TKivVar::Negate(TKivExpression* node) { ReportOperator(node, "negation", TypeName()); }
void TKivVar::Not(TKivExpression* node) { ReportOperator(node, "not", TypeName()); }
void TKivVar::And(const TKivVar&, TKivExpression* node) { ReportOperator(node, "and", TypeName()); }
void TKivVar::Or(const TKivVar&, TKivExpression* node) { ReportOperator(node, "or", TypeName()); }
void TKivVar::Max(const TKivVar&, TKivExpression* node) { ReportOperator(node, "max", TypeName()); }
void TKivVar::Min(const TKivVar&, TKivExpression* node) { ReportOperator(node, "min", TypeName()); }
void TKivVar::Larger(TKivVar_Boolean&, const TKivVar&, TKivExpression* node) const {
  ReportOperator(node, ">", TypeName());
}
void TKivVar::LargerEq(TKivVar_Boolean&, const TKivVar&, TKivExpression* node) const {
  ReportOperator(node, ">=", TypeName());
}
void TKivVar::Smaller(TKivVar_Boolean&, const TKivVar&, TKivExpression* node) const {
  ReportOperator(node, "<", TypeName());
}
void TKivVar::SmallerEq(TKivVar_Boolean&, const TKivVar&, TKivExpression* node) const {
  ReportOperator(node, "<=", TypeName());
}
void TKivVar::Equal(TKivVar_Boolean&, const TKivVar&, TKivExpression* node) const {
  ReportOperator(node, "=", TypeName());
}
void TKivVar::NotEqual(TKivVar_Boolean&, const TKivVar&, TKivExpression* node) const {
  ReportOperator(node, "<>", TypeName());
}

void TKivVar::Abs(TKivVar&, TKivExpression* node) { ReportFunction(node, "abs", TypeName()); }
void TKivVar::Sin(TKivVar&, TKivExpression* node) { ReportFunction(node, "sin", TypeName()); }
void TKivVar::Cos(TKivVar&, TKivExpression* node) { ReportFunction(node, "cos", TypeName()); }
void TKivVar::Tan(TKivVar&, TKivExpression* node) { ReportFunction(node, "tan", TypeName()); }
void TKivVar::ATan(TKivVar&, TKivExpression* node) { ReportFunction(node, "atan", TypeName()); }
void TKivVar::ATan2(const TKivVar&, TKivVar&, TKivExpression* node) { ReportFunction(node, "atan2", TypeName()); }
void TKivVar::Log(TKivVar&, TKivExpression* node) { ReportFunction(node, "log", TypeName()); }
void TKivVar::Ln(TKivVar&, TKivExpression* node) { ReportFunction(node, "ln", TypeName()); }
void TKivVar::Sqrt(TKivVar&, TKivExpression* node) { ReportFunction(node, "sqrt", TypeName()); }
void TKivVar::Sqr(TKivVar&, TKivExpression* node) { ReportFunction(node, "sqr", TypeName()); }
void TKivVar::Exp(TKivVar&, TKivExpression* node) { ReportFunction(node, "exp", TypeName()); }
void TKivVar::Power(const TKivVar&, TKivVar&, TKivExpression* node) { ReportFunction(node, "power", TypeName()); }

void TKivVar::CastTo(TKivVar& target, TKivExpression* node) const {
  switch (target.Type.ToInt()) {
    case varBool:
      return CastToBoolean(target, node);
    case varDouble:
      return CastToDouble(target, node);
    case varString:
      return CastToString(target, node);
    case varInt:
      return CastToInteger(target, node);
    case varDate:
      return CastToDate(target, node);
    case varDateTime:
      return CastToDateTime(target, node);
    case varDuration:
      return CastToDuration(target, node);
    case varTime:
      return CastToTime(target, node);
    case varCurrency:
      return CastToCurrency(target, node);
    case varPercentage:
      return CastToPercentage(target, node);
    case varNone:
    case varScope:
    case varSpecialValue:
      if (node) {
        const std::string message = Format(
            "Unable to cast %s to %s.",
            {TFormatArg::String(ToStringChecked(node)), TFormatArg::String(target.TypeName())}, StandardFormatSettings);
        node->AddError(efInvalidCast, message);
      }
      return;
    default:
      return;
  }
}

std::string TKivVar::ToStandardText(const TFormatSettings& settings) const {
  if (Code >= 0) return ToStandardString(settings);
  const char* text = SpecialStandardText(Code);
  return text ? text : "String value undefined";
}

std::string TKivVar::ToText(const TDisplaySettings& settings) const {
  if (Code >= 0) return ToString(settings);
  if (Code == KivCodeNull) return settings.NullValueDisplayString;
  const char* text = SpecialStandardText(Code);
  LU_ASSERT_MSG(text != nullptr, "String value undefined");
  return text;
}

std::string TKivVar::ToStringChecked(const TKivVar& holder, TKivExpression* node) {
  try {
    return holder.ToStandardText(FormatOf(node));
  } catch (const std::runtime_error& e) {
    return std::string("Error during conversion: ") + e.what();
  }
}

std::string TKivVar::DisplayText(TKivExpression* node, bool escape) const {
  try {
    static const TDisplaySettings defaults;
    const TDisplaySettings* settings = &defaults;
    if (node != nullptr && node->FDisplaySettings) {
      settings = node->FDisplaySettings.get();
    } else if (node != nullptr && node->FOwner != nullptr && node->FOwner->FDataSet != nullptr &&
               node->FOwner->FDataSet->Application() != nullptr) {
      settings = &node->FOwner->FDataSet->Application()->DisplaySettings;
    }
    std::string text = ToText(*settings);
    if (escape && node != nullptr && node->FOwner != nullptr && !(node->FEvalOut && node->FEvalOut->Type == varString))
      text = node->EscapeForOutput(std::move(text));
    return text;
  } catch (const std::runtime_error& e) {
    return std::string("Error during conversion: ") + e.what();
  }
}

// ---- TKivVar_Double ----

std::string TKivVar_Double::ToString(const TDisplaySettings& settings) const {
  return FormatDoubleForDisplay(Value, settings);
}
std::string TKivVar_Double::ToStandardString(const TFormatSettings& settings) const {
  return FloatToStrSep(Value, 0, 6, settings.DecimalSeparator(), "");
}
TFormatArg TKivVar_Double::ToVariant(TKivExpression*) const { return TFormatArg::Double(Value + 1e-15); }
double TKivVar_Double::AsDouble(TKivExpression*) const { return Value; }
double TKivVar_Double::AsCurrency(TKivExpression*) const { return Value; }
double TKivVar_Double::AsPercentage(TKivExpression*) const { return Value; }
double TKivVar_Double::AsDateTime(TKivExpression*) const { return Value; }
double TKivVar_Double::AsDate(TKivExpression*) const { return Value; }
double TKivVar_Double::AsDuration(TKivExpression*) const { return Value; }
void TKivVar_Double::Clear() { Value = 0; }
void TKivVar_Double::SetNumber(double value, TKivExpression*) { Value = value; }
void TKivVar_Double::SetInteger(int64_t value, TKivExpression*) { Value = static_cast<double>(value); }
void TKivVar_Double::SetDouble(double value, TKivExpression*) { Value = value; }

void TKivVar_Double::CastToInteger(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
  if (!std::isfinite(Value)) {
    ReturnFlags(node, {efArithmeticError, efInvalidCast});
    target.SetInteger(0, node);
  }
  // The integer's range check refuses infinities and NaN with its own texts and code -3.
  target.SetNumber(Value, node);
}
void TKivVar_Double::CastToDouble(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, Value, target, &TKivVar::SetDouble, node);
}
void TKivVar_Double::CastToBoolean(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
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
void TKivVar_Double::CastToDate(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, Value, target, &TKivVar::SetDate, node);
}
void TKivVar_Double::CastToTime(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
  if (Code >= 0) target.SetTime(DayFraction(Value), node);
}
void TKivVar_Double::CastToDuration(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, Value, target, &TKivVar::SetDuration, node);
}

bool TKivVar_Double::ParseValue(std::string_view text, const TFormatSettings& settings) {
  return TryStrToFloatSep(text, Value, settings.DecimalSeparator(), settings.ThousandSeparator);
}
const char* TKivVar_Double::ParseFailureEnding() const { return " into a double."; }

void TKivVar_Double::SetFromText(int32_t code, std::string_view text, const TFormatSettings& settings,
                                 TKivExpression* node) {
  Code = code;
  if (code < 0) return;
  Value = 0;
  if (ParseValue(text, settings)) return;
  Code = KivCodeError;
  ParseFailed(node, text, ParseFailureEnding());
}

void TKivVar_Double::Assign(const TKivVar& source, TKivExpression* node) {
  Code = source.Code;
  Value = source.Code < 0 ? 0 : source.AsDouble(node);
}

void TKivVar_Double::Plus(const TKivVar& other, TKivExpression* node) {
  if (other.Code >= 0) Value += other.AsDouble(node);
  Code = PlusCode(Code, other.Code);
}
void TKivVar_Double::Minus(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) return;
  Value -= other.AsDouble(node);
  Code = other.Code;
}
void TKivVar_Double::Mult(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) {
    Code = other.Code;
    return;
  }
  const double y = other.AsDouble(node);
  // The true product: it overflows to an infinity of the right sign by itself, and a NaN operand
  // stays NaN. Only an infinity times zero, NaN by the rules, keeps its old answer 0.
  const double product = Value * y;
  Value = std::isnan(product) && !std::isnan(Value) && !std::isnan(y) ? 0 : product;
}
void TKivVar_Double::Divide(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) {
    Code = other.Code;
    return;
  }
  const double y = other.AsDouble(node);
  if (y != 0 || std::isnan(y)) {
    Value /= y;
  } else {
    Value = 0;
    Code = KivCodeNull;
  }
}
void TKivVar_Double::Mod(const TKivVar& other, TKivExpression* node) {
  const double y = other.AsDouble(node);
  if (y != 0) {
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
void TKivVar_Double::Max(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::greater<>());
}
void TKivVar_Double::Min(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::less<>());
}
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
void TKivVar_Double::Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  EqualValues(result, Value, Code, other, node);
}
void TKivVar_Double::NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  SetComparison(result, Value != other.AsDouble(node));
}

void TKivVar_Double::Abs(TKivVar& target, TKivExpression* node) { target.SetDouble(std::fabs(Value), node); }
void TKivVar_Double::Sin(TKivVar& target, TKivExpression* node) { target.SetDouble(std::sin(Value), node); }
void TKivVar_Double::Cos(TKivVar& target, TKivExpression* node) { target.SetDouble(std::cos(Value), node); }
void TKivVar_Double::Tan(TKivVar& target, TKivExpression* node) {
  const double t = std::tan(Value);
  const double q = Value / Pi;
  const double fraction = std::fabs(DayFraction(q));
  if (std::isnan(t) || std::fabs(fraction - 0.5) < 1e-12) {
    Refuse(*this, target, node, "Tan is not defined for the given value.");
    return;
  }
  target.SetDouble(t, node);
}
void TKivVar_Double::ATan(TKivVar& target, TKivExpression* node) { target.SetDouble(std::atan(Value), node); }
void TKivVar_Double::ATan2(const TKivVar& x, TKivVar& target, TKivExpression* node) {
  const double xv = x.AsDouble(node);
  if (xv == 0) {
    Refuse(*this, target, node, "Atan2 is not defined for x = 0.");
    return;
  }
  target.SetDouble(std::atan2(Value, xv), node);
}
void TKivVar_Double::Log(TKivVar& target, TKivExpression* node) {
  if (Code < 0) return;
  if (Value <= 0) return Refuse(*this, target, node, "Log is not defined for x <= 0.");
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
  if (!(std::fabs(Value) < DoubleMultLimit)) return Refuse(*this, target, node, "Sqr is not defined for too high x.");
  target.SetDouble(Value * Value, node);
}
void TKivVar_Double::Exp(TKivVar& target, TKivExpression* node) { target.SetDouble(std::exp(Value), node); }
void TKivVar_Double::Power(const TKivVar& exponent, TKivVar& target, TKivExpression* node) {
  const double e = exponent.AsDouble(node);
  if (Value < 0 && !IsInt32Integral(e)) {
    Refuse(*this, target, node, "Power is not defined for x < 0 or non integer y.");
    return;
  }
  target.SetDouble(std::pow(Value, e), node);
}

// ---- TKivVar_Integer ----

std::string TKivVar_Integer::ToString(const TDisplaySettings& settings) const {
  return FormatIntegerForDisplay(Value, settings);
}
std::string TKivVar_Integer::ToStandardString(const TFormatSettings&) const { return IntToStr(Value); }
TFormatArg TKivVar_Integer::ToVariant(TKivExpression*) const { return TFormatArg::Int64(Value); }
int64_t TKivVar_Integer::AsInteger(TKivExpression*) const { return Value; }
double TKivVar_Integer::AsDouble(TKivExpression*) const { return static_cast<double>(Value); }
double TKivVar_Integer::AsCurrency(TKivExpression*) const { return static_cast<double>(Value); }
double TKivVar_Integer::AsPercentage(TKivExpression*) const { return static_cast<double>(Value); }
double TKivVar_Integer::AsDateTime(TKivExpression*) const { return static_cast<double>(Value); }
double TKivVar_Integer::AsDate(TKivExpression*) const { return static_cast<double>(Value); }
double TKivVar_Integer::AsDuration(TKivExpression*) const { return static_cast<double>(Value); }
void TKivVar_Integer::Clear() { Value = 0; }

void TKivVar_Integer::SetNumber(double value, TKivExpression* node) {
  const char* refusal = nullptr;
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
    Code = KivCodeError;
    return;
  }
  Value = static_cast<int64_t>(value);
}
void TKivVar_Integer::SetInteger(int64_t value, TKivExpression*) { Value = value; }

void TKivVar_Integer::CastToInteger(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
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
void TKivVar_Integer::CastToDate(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, static_cast<double>(Value), target, &TKivVar::SetDate, node);
}
void TKivVar_Integer::CastToDuration(TKivVar& target, TKivExpression* node) const {
  CastNumber(Code, static_cast<double>(Value), target, &TKivVar::SetDuration, node);
}

void TKivVar_Integer::SetFromText(int32_t code, std::string_view text, const TFormatSettings& settings,
                                  TKivExpression* node) {
  Code = code;
  if (code < 0) return;
  Value = 0;
  if (TryStrToInt64(Trim(text), Value, settings.ThousandSeparator)) return;
  Code = KivCodeError;
  ParseFailed(node, text, " into an integer.");
}

void TKivVar_Integer::Assign(const TKivVar& source, TKivExpression* node) {
  Code = source.Code;
  Value = source.Code < 0 ? 0 : source.AsInteger(node);
}

void TKivVar_Integer::Plus(const TKivVar& other, TKivExpression* node) {
  if (other.Code >= 0) Value = WrapAdd(Value, other.AsInteger(node));
  Code = PlusCode(Code, other.Code);
}
void TKivVar_Integer::Minus(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) return;
  Value = WrapSub(Value, other.AsInteger(node));
  Code = other.Code;
}
void TKivVar_Integer::Mult(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) {
    Code = other.Code;
    return;
  }
  const int64_t y = other.AsInteger(node);
  if (BitWidth(Value) + BitWidth(y) <= 62 || Value == 1 || y == 1) {
    Value = static_cast<int64_t>(static_cast<uint64_t>(Value) * static_cast<uint64_t>(y));
  } else if (Value == -1 || y == -1) {
    // A factor of -1 is a negation, which wraps like every sign change.
    Value = WrapNeg(Value == -1 ? y : Value);
  } else {
    ReportError(node, efArithmeticError, "integer overflow.");
  }
}
void TKivVar_Integer::Divide(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) {
    Code = other.Code;
    return;
  }
  const int64_t y = other.AsInteger(node);
  if (y == 0) {
    Value = 0;
    Info(node, "Div is not defined when y = 0.");
    Code = KivCodeError;
  } else if (Value == Int64Min && y == -1) {
    // The quotient does not fit: the hardware would trap.
    ReportError(node, efArithmeticError, "integer overflow.");
  } else {
    Value /= y;
  }
}
void TKivVar_Integer::Mod(const TKivVar& other, TKivExpression* node) {
  const int64_t y = other.AsInteger(node);
  if (y == 0) {
    Value = 0;
    Info(node, "Mod is not defined when y = 0.");
    Code = KivCodeError;
  } else if (y == -1) {
    // Every number is a multiple of -1; the smallest int64 would trap in the hardware division.
    Value = 0;
  } else {
    Value %= y;
  }
}
void TKivVar_Integer::IntDiv(const TKivVar& other, TKivExpression* node) {
  if (other.Code < 0) {
    Code = other.Code;
    return;
  }
  const int64_t y = other.AsInteger(node);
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
void TKivVar_Integer::Not(TKivExpression*) { Value = ~Value; }
void TKivVar_Integer::And(const TKivVar& other, TKivExpression* node) { Value &= other.AsInteger(node); }
void TKivVar_Integer::Or(const TKivVar& other, TKivExpression* node) { Value |= other.AsInteger(node); }
void TKivVar_Integer::Max(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::greater<>());
}
void TKivVar_Integer::Min(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::less<>());
}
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
void TKivVar_Integer::Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  EqualValues(result, Value, Code, other, node);
}
void TKivVar_Integer::NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  SetComparison(result, Value != other.AsInteger(node));
}

void TKivVar_Integer::Abs(TKivVar& target, TKivExpression* node) {
  target.SetInteger(Value < 0 ? WrapNeg(Value) : Value, node);
}
void TKivVar_Integer::Sin(TKivVar& target, TKivExpression* node) {
  target.SetDouble(std::sin(static_cast<double>(Value)), node);
}
void TKivVar_Integer::Cos(TKivVar& target, TKivExpression* node) {
  target.SetDouble(std::cos(static_cast<double>(Value)), node);
}
void TKivVar_Integer::Tan(TKivVar& target, TKivExpression* node) {
  target.SetDouble(std::tan(static_cast<double>(Value)), node);
}
void TKivVar_Integer::ATan(TKivVar& target, TKivExpression* node) {
  target.SetDouble(std::atan(static_cast<double>(Value)), node);
}
void TKivVar_Integer::ATan2(const TKivVar& x, TKivVar& target, TKivExpression* node) {
  const double xv = x.AsDouble(node);
  if (xv == 0) return Refuse(*this, target, node, "Atan2 is not defined for x = 0.");
  target.SetDouble(std::atan2(static_cast<double>(Value), xv), node);
}
void TKivVar_Integer::Log(TKivVar& target, TKivExpression* node) {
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
  if (!(std::fabs(static_cast<double>(Value)) < 46340.950001051984)) {
    Info(node, "Sqr is not defined when x is too high.");
    Code = KivCodeError;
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
  target.SetDouble(std::pow(static_cast<double>(Value), e), node);
}

// ---- TKivVar_Boolean ----

std::string TKivVar_Boolean::ToString(const TDisplaySettings& settings) const {
  return Value ? settings.TrueStr : settings.FalseStr;
}
std::string TKivVar_Boolean::ToStandardString(const TFormatSettings&) const { return Value ? "True" : "False"; }
TFormatArg TKivVar_Boolean::ToVariant(TKivExpression*) const { return TFormatArg::Boolean(Value); }
int64_t TKivVar_Boolean::AsInteger(TKivExpression*) const { return Value ? 1 : 0; }
double TKivVar_Boolean::AsDouble(TKivExpression*) const { return Value ? 1.0 : 0.0; }
bool TKivVar_Boolean::AsBoolean(TKivExpression*) const { return Value; }
void TKivVar_Boolean::Clear() { Value = false; }
void TKivVar_Boolean::SetBoolean(bool value, TKivExpression*) { Value = value; }
void TKivVar_Boolean::CastToInteger(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
  if (Code >= 0) target.SetInteger(Value ? 1 : 0, node);
}
void TKivVar_Boolean::CastToDouble(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
  if (Code >= 0) target.SetDouble(Value ? 1.0 : 0.0, node);
}
void TKivVar_Boolean::CastToBoolean(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
  if (Code >= 0) target.SetBoolean(Value, node);
}
void TKivVar_Boolean::SetFromText(int32_t code, std::string_view text, const TFormatSettings&, TKivExpression* node) {
  Code = code;
  if (code < 0) return;
  if (CompareText(text, "true") == 0) {
    Value = true;
  } else if (CompareText(text, "false") == 0) {
    Value = false;
  } else {
    Code = KivCodeError;
    ParseFailed(node, text, " into a boolean.");
  }
}
void TKivVar_Boolean::Assign(const TKivVar& source, TKivExpression* node) {
  Code = source.Code;
  Value = source.Code < 0 ? false : source.AsBoolean(node);
}
void TKivVar_Boolean::Not(TKivExpression*) { Value = !Value; }
void TKivVar_Boolean::And(const TKivVar& other, TKivExpression* node) { Value = Value && other.AsBoolean(node); }
void TKivVar_Boolean::Or(const TKivVar& other, TKivExpression* node) { Value = Value || other.AsBoolean(node); }
void TKivVar_Boolean::Max(const TKivVar& other, TKivExpression* node) { Or(other, node); }
void TKivVar_Boolean::Min(const TKivVar& other, TKivExpression* node) { And(other, node); }
void TKivVar_Boolean::Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  if (Code < 0 || other.Code < 0)
    SetComparison(result, Code == other.Code);
  else
    SetComparison(result, Value == other.AsBoolean(node));
}
void TKivVar_Boolean::NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  SetComparison(result, Value != other.AsBoolean(node));
}

// ---- TKivVar_String ----

std::string TKivVar_String::ToString(const TDisplaySettings&) const { return Value; }
std::string TKivVar_String::ToStandardString(const TFormatSettings&) const { return Value; }
TFormatArg TKivVar_String::ToVariant(TKivExpression*) const {
  return TFormatArg::String(Value.substr(0, Value.find('\0')));
}
const std::string& TKivVar_String::AsString(TKivExpression*) const { return Code < 0 ? EmptyText() : Value; }
void TKivVar_String::Clear() { Value.clear(); }
void TKivVar_String::SetStringMove(std::string& value, TKivExpression*) {
  Value = std::move(value);
  value.clear();
}
void TKivVar_String::SetString(const std::string& value, TKivExpression*) { Value = value; }

void TKivVar_String::CastByParsing(TKivVar& target, TKivExpression* node) const {
  target.SetFromText(Code, Value, StandardFormatSettings, node);
}
void TKivVar_String::CastToInteger(TKivVar& target, TKivExpression* node) const { CastByParsing(target, node); }
void TKivVar_String::CastToDouble(TKivVar& target, TKivExpression* node) const { CastByParsing(target, node); }
void TKivVar_String::CastToString(TKivVar& target, TKivExpression* node) const {
  target.Code = Code;
  target.SetString(Value, node);
}
void TKivVar_String::CastToBoolean(TKivVar& target, TKivExpression* node) const { CastByParsing(target, node); }
void TKivVar_String::CastToCurrency(TKivVar& target, TKivExpression* node) const { CastByParsing(target, node); }
void TKivVar_String::CastToPercentage(TKivVar& target, TKivExpression* node) const { CastByParsing(target, node); }
void TKivVar_String::CastToDateTime(TKivVar& target, TKivExpression* node) const { CastByParsing(target, node); }
void TKivVar_String::CastToDate(TKivVar& target, TKivExpression* node) const { CastByParsing(target, node); }
void TKivVar_String::CastToTime(TKivVar& target, TKivExpression* node) const { CastByParsing(target, node); }
void TKivVar_String::CastToDuration(TKivVar& target, TKivExpression* node) const { CastByParsing(target, node); }
void TKivVar_String::SetFromText(int32_t code, std::string_view text, const TFormatSettings&, TKivExpression*) {
  Code = code;
  Value = text;
}
void TKivVar_String::AppendText(std::string_view text, TKivExpression*) {
  Value += text;
  Code = 0;
}
void TKivVar_String::Assign(const TKivVar& source, TKivExpression* node) {
  Code = source.Code;
  if (source.Code < 0)
    Value.clear();
  else
    Value = source.AsString(node);
}
void TKivVar_String::Plus(const TKivVar& other, TKivExpression* node) {
  Value += other.AsString(node);
  Code = 0;
}
void TKivVar_String::Minus(const TKivVar& other, TKivExpression* node) {
  const std::string& y = other.AsString(node);
  if (y.empty()) return;
  const size_t at = Value.find(y);
  if (at != std::string::npos) Value.erase(at, y.size());
}
void TKivVar_String::Max(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::greater<>());
}
void TKivVar_String::Min(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::less<>());
}
void TKivVar_String::Larger(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  SetComparison(result, CompareCaseSensitive(AsString(node), other.AsString(node)) > 0);
}
void TKivVar_String::LargerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  SetComparison(result, CompareCaseSensitive(AsString(node), other.AsString(node)) >= 0);
}
void TKivVar_String::Smaller(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  SetComparison(result, CompareCaseSensitive(AsString(node), other.AsString(node)) < 0);
}
void TKivVar_String::SmallerEq(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  SetComparison(result, CompareCaseSensitive(AsString(node), other.AsString(node)) <= 0);
}
void TKivVar_String::Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  EqualValues(result, Value, Code, other, node);
}
void TKivVar_String::NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  SetComparison(result, AsString(node) != other.AsString(node));
}

// ---- TKivVar_Scope ----

std::string TKivVar_Scope::ToString(const TDisplaySettings&) const { return ScopeNodeText(Value); }
std::string TKivVar_Scope::ToStandardString(const TFormatSettings&) const { return ScopeNodeText(Value); }
TFormatArg TKivVar_Scope::ToVariant(TKivExpression* node) const {
  ReportError(node, efIncompTypes, "Scope values cannot be used here.");
  return TFormatArg::None();
}
TTreeMapNodeConst TKivVar_Scope::AsScope(TKivExpression*) const { return Code == KivCodeNull ? NullNode : Value; }
void TKivVar_Scope::Clear() {
  Value = NullNode;
  Code = KivCodeNull;
}
void TKivVar_Scope::SetScope(TTreeMapNodeConst value, TKivExpression*) {
  Value = value;
  Code = value == NullNode ? KivCodeNull : 0;
}
void TKivVar_Scope::SetFromText(int32_t, std::string_view text, const TFormatSettings&, TKivExpression* node) {
  std::string message = "Cannot convert ";
  message += text;
  message += " to scope.";
  ReportError(node, efConstructError, message);
}
void TKivVar_Scope::Assign(const TKivVar& source, TKivExpression* node) {
  Code = source.Code;
  Value = source.Code < 0 ? NullNode : source.AsScope(node);
}
void TKivVar_Scope::Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  if (Code < 0 || other.Code < 0) return SetComparison(result, Code == other.Code);
  const TTreeMapNodeConst y = other.AsScope(node);
  SetComparison(result, !(Value == NullNode) && !(y == NullNode) && Value == y);
}
void TKivVar_Scope::NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  if (Code < 0 || other.Code < 0) return SetComparison(result, Code != other.Code);
  const TTreeMapNodeConst y = other.AsScope(node);
  SetComparison(result, !(Value == NullNode) && !(y == NullNode) && !(Value == y));
}

// ---- TKivVar_SpecialValue ----

std::string TKivVar_SpecialValue::ToString(const TDisplaySettings&) const { return IntToStr(Code); }
std::string TKivVar_SpecialValue::ToStandardString(const TFormatSettings&) const { return IntToStr(Code); }
TFormatArg TKivVar_SpecialValue::ToVariant(TKivExpression*) const { return TFormatArg::Int(Code); }
void TKivVar_SpecialValue::CastToInteger(TKivVar& target, TKivExpression*) const { target.Code = Code; }
void TKivVar_SpecialValue::CastToDouble(TKivVar& target, TKivExpression*) const { target.Code = Code; }
void TKivVar_SpecialValue::CastToString(TKivVar& target, TKivExpression*) const { target.Code = Code; }
void TKivVar_SpecialValue::CastToBoolean(TKivVar& target, TKivExpression*) const { target.Code = Code; }
void TKivVar_SpecialValue::CastToCurrency(TKivVar& target, TKivExpression*) const { target.Code = Code; }
void TKivVar_SpecialValue::CastToPercentage(TKivVar& target, TKivExpression*) const { target.Code = Code; }
void TKivVar_SpecialValue::CastToDateTime(TKivVar& target, TKivExpression*) const { target.Code = Code; }
void TKivVar_SpecialValue::CastToDate(TKivVar& target, TKivExpression*) const { target.Code = Code; }
void TKivVar_SpecialValue::CastToTime(TKivVar& target, TKivExpression*) const { target.Code = Code; }
void TKivVar_SpecialValue::CastToDuration(TKivVar& target, TKivExpression*) const { target.Code = Code; }
void TKivVar_SpecialValue::SetFromText(int32_t code, std::string_view, const TFormatSettings&, TKivExpression*) {
  Code = code;
}
void TKivVar_SpecialValue::Assign(const TKivVar& source, TKivExpression*) { Code = source.Code; }
void TKivVar_SpecialValue::Plus(const TKivVar& other, TKivExpression*) { Code = std::min(Code, other.Code); }
void TKivVar_SpecialValue::Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression*) const {
  SetComparison(result, Code == other.Code);
}
void TKivVar_SpecialValue::NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression*) const {
  SetComparison(result, Code != other.Code);
}

// ---- the subclasses of the double ----

std::string TKivVar_Currency::ToString(const TDisplaySettings& settings) const {
  return FormatCurrencyForDisplay(Value, settings);
}
std::string TKivVar_Currency::ToStandardString(const TFormatSettings& settings) const {
  return Format("%m", {TFormatArg::Double(Value)}, settings);
}
void TKivVar_Currency::SetCurrency(double value, TKivExpression*) { Value = value; }
bool TKivVar_Currency::ParseValue(std::string_view text, const TFormatSettings& settings) {
  return TryStrToFloat(std::string(text), Value, settings);
}
const char* TKivVar_Currency::ParseFailureEnding() const { return " into a currency."; }

std::string TKivVar_Date::ToString(const TDisplaySettings& settings) const {
  return FormatDateForDisplay(Value, settings);
}
std::string TKivVar_Date::ToStandardString(const TFormatSettings& settings) const {
  return DateShowable(Value) ? DateToStr(Value, settings) : std::string();
}
double TKivVar_Date::AsDate(TKivExpression*) const {
  if (std::isfinite(Value)) return std::trunc(Value);
  if (std::isnan(Value) || Value < 0) return 0;
  TDateTime last;
  if (!TryEncodeDate(2999, 12, 30, last)) throw lu::parse_error("invalid EncodeDate");
  return last.Val();
}
void TKivVar_Date::SetDate(double value, TKivExpression*) { Value = std::trunc(value); }
bool TKivVar_Date::ParseValue(std::string_view text, const TFormatSettings& settings) {
  TDateTime date;
  if (!TryStrToDate(text, date, settings)) return false;
  Value = date.Val();
  return true;
}
const char* TKivVar_Date::ParseFailureEnding() const { return " into a date."; }

std::string TKivVar_DateTime::ToString(const TDisplaySettings& settings) const {
  return FormatDateTimeForDisplay(Value, settings);
}
std::string TKivVar_DateTime::ToStandardString(const TFormatSettings& settings) const {
  return DateShowable(Value) ? DateTimeToStr(Value, settings) : std::string();
}
double TKivVar_DateTime::AsDate(TKivExpression*) const { return std::trunc(Value); }
double TKivVar_DateTime::AsTime(TKivExpression*) const { return DayFraction(Value); }
void TKivVar_DateTime::Clear() { Value = DateTimeClearValue; }
void TKivVar_DateTime::SetDateTime(double value, TKivExpression*) { Value = value; }
void TKivVar_DateTime::SetDate(double value, TKivExpression*) { Value = value; }
void TKivVar_DateTime::SetTime(double value, TKivExpression*) { Value = value; }
bool TKivVar_DateTime::ParseValue(std::string_view text, const TFormatSettings& settings) {
  TDateTime value;
  if (!TryStrToDateTime(text, value, settings)) return false;
  Value = value.Val();
  return true;
}
const char* TKivVar_DateTime::ParseFailureEnding() const { return " into a datetime."; }

std::string TKivVar_Duration::ToString(const TDisplaySettings& settings) const {
  return FormatDurationForDisplay(Value, 24, settings);
}
std::string TKivVar_Duration::ToStandardString(const TFormatSettings& settings) const {
  return DurationToStr(Value, settings);
}
double TKivVar_Duration::AsTime(TKivExpression*) const { return Value; }
void TKivVar_Duration::SetDuration(double value, TKivExpression*) { Value = value; }
bool TKivVar_Duration::ParseValue(std::string_view text, const TFormatSettings& settings) {
  return TryStrToDuration(text, Value, settings);
}
const char* TKivVar_Duration::ParseFailureEnding() const { return " into a duration."; }

std::string TKivVar_Percentage::ToString(const TDisplaySettings& settings) const {
  return FormatPercentageForDisplay(Value, settings);
}
std::string TKivVar_Percentage::ToStandardString(const TFormatSettings& settings) const {
  std::string text = TKivVar_Double::ToStandardString(settings);
  text += "%";
  return text;
}
void TKivVar_Percentage::SetPercentage(double value, TKivExpression*) { Value = value; }
bool TKivVar_Percentage::ParseValue(std::string_view text, const TFormatSettings& settings) {
  const std::string number = Trim(text.substr(0, text.find('%')));
  return TryStrToFloatSep(number, Value, settings.DecimalSeparator(), settings.ThousandSeparator);
}
const char* TKivVar_Percentage::ParseFailureEnding() const { return " into a percentage."; }

std::string TKivVar_Time::ToString(const TDisplaySettings& settings) const {
  return FormatTimeForDisplay(Value, settings);
}
std::string TKivVar_Time::ToStandardString(const TFormatSettings& settings) const {
  return DateShowable(Value) ? TimeToStr(Value, settings) : std::string();
}
double TKivVar_Time::AsTime(TKivExpression*) const { return Value; }
void TKivVar_Time::SetTime(double value, TKivExpression*) { Value = value; }
bool TKivVar_Time::ParseValue(std::string_view text, const TFormatSettings& settings) {
  TDateTime value;
  if (!TryStrToTime(text, value, settings)) return false;
  Value = value.Val();
  return true;
}
const char* TKivVar_Time::ParseFailureEnding() const { return " into a time."; }

// ---- factory and small helpers ----

TKivVarPtr CreateVar(TKivVarType type) {
  LU_ASSERT_MSG(type != varNone, "Wrong type duplicated");
  switch (type.ToInt()) {
    case varBool:
      return std::make_unique<TKivVar_Boolean>();
    case varDouble:
      return std::make_unique<TKivVar_Double>();
    case varString:
      return std::make_unique<TKivVar_String>();
    case varInt:
      return std::make_unique<TKivVar_Integer>();
    case varScope:
      return NewScopeVar();
    case varSpecialValue:
      return std::make_unique<TKivVar_SpecialValue>();
    case varDate:
      return std::make_unique<TKivVar_Date>();
    case varDateTime:
      return std::make_unique<TKivVar_DateTime>();
    case varDuration:
      return std::make_unique<TKivVar_Duration>();
    case varTime:
      return std::make_unique<TKivVar_Time>();
    case varCurrency:
      return std::make_unique<TKivVar_Currency>();
    case varPercentage:
      return std::make_unique<TKivVar_Percentage>();
    default:
      return nullptr;
  }
}

TKivVarPtr CloneVar(const TKivVar& holder) {
  TKivVarPtr copy = CreateVar(holder.Type);
  LU_ASSERT_MSG(copy != nullptr, "Wrong type");
  copy->Assign(holder, nullptr);
  return copy;
}

TKivVarPtr NewUnknownVar() {
  auto holder = std::make_unique<TKivVar_SpecialValue>();
  holder->Code = KivCodeUnknown;
  return holder;
}
TKivVarPtr NewStringVar(const std::string& text) { return std::make_unique<TKivVar_String>(text); }
TKivVarPtr NewScopeVar() { return std::make_unique<TKivVar_Scope>(); }

TKivVarPtr CreateVarForDataType(TAttributeDataType dataType) {
  switch (dataType) {
    case adtString:
      return CreateVar(varString);
    case adtInteger:
      return CreateVar(varInt);
    case adtDouble:
      return CreateVar(varDouble);
    case adtDateTime:
      return CreateVar(varDateTime);
    case adtDate:
      return CreateVar(varDate);
    case adtTime:
      return CreateVar(varTime);
    case adtDuration:
      return CreateVar(varDuration);
    case adtCurrency:
      return CreateVar(varCurrency);
    case adtPercentage:
      return CreateVar(varPercentage);
    case adtBoolean:
      return CreateVar(varBool);
    case adtSpecialValue:
      return CreateVar(varSpecialValue);
    default:
      LU_ASSERT_MSG(false, "no holder for data type " + enums::EnumName(dataType));
  }
  return nullptr;
}

bool IsKnown(const TKivVarPtr& holder) {
  LU_ASSERT_MSG(holder != nullptr, "Object is nullptr");
  return holder->Code != KivCodeUnknown;
}

bool IsNullOrEmpty(const TKivVarPtr& holder) {
  if (!IsKnown(holder) || holder->Code == KivCodeNull) return true;
  if (holder->Type != varString) return false;
  return holder->Code < 0 || static_cast<const TKivVar_String&>(*holder).Value.empty();
}

}  // namespace DudizezAzevoz
