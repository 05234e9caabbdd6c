// The base holder: the type table, the fallback bodies, the texts of special codes, and the factory.

#include "ukiv/values/UKivVar.h"

#include "UAssert.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVarInternal.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

using namespace KivVarInternal;

namespace {

// One row per holder type, holding what can be told from the type number alone. The row's position
// is the type number, so a row carries no number of its own.
struct TTypeRow {
  const char* Name;
  // A bit mask in which bit n stands for type number n. Date is row 7 with 148 = 128 + 16 + 4:
  // date itself, integer (row 4) and double (row 2).
  uint32_t Comprehends;
  TAttributeDataType DataType;
};

// Indexed directly by the numeric value of TKivVarType, so the rows must stay in the order of that
// enumeration; a row moved or inserted in the middle would give every later type another type's
// name, mask and data type. Each mask contains the row's own bit. SpecialValue has 8191, which is
// all thirteen bits, while time has 1540 = 1024 + 512 + 4 and so, unlike the other date-like rows,
// lacks the integer bit.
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

// Guards each index into TypeRows. The upper bound is the last row number, so it has to grow
// together with the table. The none type, number 0, passes this test; callers that must refuse it
// check for it separately.
bool ValidType(TKivVarType type) { return type.ToInt() >= 0 && type.ToInt() <= 12; }

// The none type gets the string data type here as well, so the adtUnknown of its row is not what a
// holder would record.
TAttributeDataType DataTypeOf(TKivVarType type) {
  // A type above 12 records the first data type; such a holder is never made by the factory.
  return ValidType(type) && type != varNone ? TypeRows[static_cast<size_t>(type.ToInt())].DataType
                                            : TAttributeDataType(adtString);
}

// Gives the fixed texts of the negative codes, independent of display settings. An empty string
// and a null pointer mean different things: null has a text, which is empty, whereas nullptr says
// that the code has no text. Callers therefore have to test the pointer and not the length.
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

}  // namespace

// A number outside the table yields 1, the mask of the none row, so it shares no bit with the
// masks of boolean, double, text and the other ordinary types.
uint32_t TypeComprehendsTypes(TKivVarType type) {
  LU_ASSERT_MSG(type != varNone, "Wrong type");
  if (!ValidType(type)) return 1;
  return TypeRows[static_cast<size_t>(type.ToInt())].Comprehends;
}

// The string type has two names: "text" from the table for display, and "string" otherwise. The
// other types have one name for both uses. A number outside the table throws before the table is
// read.
std::string KivVarTypeName(TKivVarType type, bool display) {
  if (!ValidType(type)) enums::detail::ThrowInvalidEnumValue();
  LU_ASSERT_REPORT(type != varNone, "type.val() != varNone", __LINE__, "Wrong type duplicated");
  if (type == varString && !display) return "string";
  return TypeRows[static_cast<size_t>(type.ToInt())].Name;
}

// The validity test keeps an out-of-range number away from the table and gives it mask 1. The none
// type does count as valid, so it goes on to TypeComprehendsTypes and meets the assertion there.
TKivVar::TKivVar(TKivVarType type)
    : Type(type), DataType(DataTypeOf(type)), FComprehendedTypes(ValidType(type) ? TypeComprehendsTypes(type) : 1) {}

TKivVar::~TKivVar() = default;

// The As bodies from here on serve holder types that have no such reading. They report on the node
// and then return a placeholder, 1 or true for the numeric and boolean readings, so the caller
// still gets a defined value. The result alone does not show that the reading failed.
int64_t TKivVar::AsInteger(TKivExpression* node) const {
  ReportIncompatible(node, "integer", TypeName());
  return 1;
}
double TKivVar::AsDouble(TKivExpression* node) const {
  ReportIncompatible(node, "double", TypeName());
  return 1.0;
}
// The result is a reference, so the fallback has to refer to a string that outlives the call; a
// local or temporary string here would leave the caller with a dangling reference.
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

// The Set bodies drop the value they are given: the holder keeps its former value and code, and
// the report is the only effect.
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

// The cast fallbacks fill the target first and report afterwards, so the target has been given a
// value by the time the error is raised. The placeholder is 0 for integer, currency and
// percentage, 1 for double and the date-like types, and true for boolean. It need not match the As
// fallback: AsInteger answers 1 where this cast stores 0.
void TKivVar::CastToInteger(TKivVar& target, TKivExpression* node) const {
  target.SetInteger(0, node);
  ReportCast(node, TypeName(), "integer");
}
void TKivVar::CastToDouble(TKivVar& target, TKivExpression* node) const {
  target.SetDouble(1.0, node);
  ReportCast(node, TypeName(), "double");
}
// The one cast fallback that is not an error in itself, because every holder can be given as text.
// The code travels along, so a null holder passes on both its null code and the text made for it,
// and the target can still be told apart from an ordinary empty string.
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

// Appending is reported as "+", the operator a user would have written for it.
void TKivVar::AppendText(std::string_view, TKivExpression* node) { ReportOperator(node, "+", TypeName()); }
// Only the code is taken over; the value is not. CloneVar depends on Assign to fill its copy, so a
// holder type that can be cloned needs its own override that also copies the value.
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
// In the comparison fallbacks the boolean result is left untouched, so it still holds whatever the
// caller had put there before.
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

// The function fallbacks leave the result holder untouched too, and report under the function's
// name rather than as an operator.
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

// Conversion depends on two types: the switch picks the method by the target's type, and the
// holder being cast supplies the body. Because the case matches the target, the setter that the
// chosen method calls is the one meant for that target type.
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
      // None, scope and special value cannot be cast to. The target stays as it was, and without a
      // node there is nowhere to put the message, so the cast then fails silently.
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

// A code of 0 or higher means that the holder has a value to format; negative codes stand for
// special states. Null gives an empty text here, and a negative code without a text of its own
// gives "String value undefined" without an assertion.
std::string TKivVar::ToStandardText(const TFormatSettings& settings) const {
  if (Code >= 0) return ToStandardString(settings);
  const char* text = SpecialStandardText(Code);
  return text ? text : "String value undefined";
}

// Differs from ToStandardText in two ways: null is shown as the settings prescribe, and a negative
// code without a text is treated as a broken invariant.
std::string TKivVar::ToText(const TDisplaySettings& settings) const {
  if (Code >= 0) return ToString(settings);
  if (Code == KivCodeNull) return settings.NullValueDisplayString;
  const char* text = SpecialStandardText(Code);
  LU_ASSERT_MSG(text != nullptr, "String value undefined");
  return text != nullptr ? text : "Unknown error value";
}

// Turns a failing conversion into a text that describes the failure, so that it can be used while
// an error message is being built. Only std::runtime_error and its descendants are caught; other
// exceptions pass through to the caller.
std::string TKivVar::ToStringChecked(const TKivVar& holder, TKivExpression* node) {
  try {
    return holder.ToStandardText(FormatOf(node));
  } catch (const std::runtime_error& e) {
    return std::string("Error during conversion: ") + e.what();
  }
}

std::string TKivVar::DisplayText(TKivExpression* node, bool escape) const {
  try {
    // Static, so the defaults are built once, on the first call, and shared by later calls; the
    // pointer below may refer to them without owning them.
    static const TDisplaySettings defaults;
    const TDisplaySettings* settings = &defaults;
    // The nearest settings win: those of the node itself, then the application settings of its
    // model, then the defaults. A null node goes straight to the defaults.
    if (node != nullptr && node->FDisplaySettings) {
      settings = node->FDisplaySettings.get();
    } else if (node != nullptr && node->ModelSettings() != nullptr) {
      settings = &node->ModelSettings()->ApplicationDisplaySettings();
    }
    std::string text = ToText(*settings);
    // Escaping looks at the type of the node's own result and not at the type of this holder. A
    // number shown for a node whose result is a string is therefore not escaped here, while a node
    // that has no result yet does get its text escaped.
    if (escape && node != nullptr && node->FOwner != nullptr && !(node->FEvalOut && node->FEvalOut->Type == varString))
      text = node->EscapeForOutput(std::move(text));
    return text;
  } catch (const std::runtime_error& e) {
    return std::string("Error during conversion: ") + e.what();
  }
}

// The holder's concrete class always belongs to the type number asked for, which is what allows
// other code to check Type and then use a static_cast. A number without a class gives nullptr, so
// callers that cannot rule this out have to check the result.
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
  // There is no node to report on. Source and copy have the same type, so Assign has no conversion
  // to make.
  copy->Assign(holder, nullptr);
  return copy;
}

// Unknown is a code and not a type of its own, so it is carried by a special value holder.
TKivVarPtr NewUnknownVar() {
  auto holder = std::make_unique<TKivVar_SpecialValue>();
  holder->Code = KivCodeUnknown;
  return holder;
}
TKivVarPtr NewStringVar(const std::string& text) { return std::make_unique<TKivVar_String>(text); }
TKivVarPtr NewScopeVar() { return std::make_unique<TKivVar_Scope>(); }

// Not an exact inverse of the type table: a scope holder records the string data type, and that
// leads back to a string holder here. The result is never null, since whatever leaves the switch
// ends up as a double.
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
    // These kinds should not reach a value holder. They assert first and then share the double
    // fallback with the unlisted numbers, which get there without an assertion.
    case adtDeprecated0:
    case adtDeprecated1:
    case adtUnknown:
      LU_ASSERT(false);
      break;
    default:
      break;
  }
  // Numbers past the known kinds are doubles.
  return CreateVar(varDouble);
}

// Only the unknown code counts as not known. Null, error and circular reference are known
// outcomes, so this is no test for a usable value.
bool IsKnown(const TKivVarPtr& holder) {
  LU_ASSERT_MSG(holder != nullptr, "Object is nullptr");
  return holder->Code != KivCodeUnknown;
}

// Unknown counts as empty too. For strings so does any other negative code, for others only null
// does: a string holder with the error code gives true, a double holder with the same code gives
// false.
bool IsNullOrEmpty(const TKivVarPtr& holder) {
  if (!IsKnown(holder) || holder->Code == KivCodeNull) return true;
  if (holder->Type != varString) return false;
  // The code is tested before the text, so a string with a special code counts as empty whatever
  // text it still holds. The cast relies on the type check just above.
  return holder->Code < 0 || static_cast<const TKivVar_String&>(*holder).Value.empty();
}

}  // namespace DudizezAzevoz
