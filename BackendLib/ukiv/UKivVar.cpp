/*
 * Implements the holders that store the typed result of an expression node, and the factories that
 * make them. Every setter of the base class drops its value and reports a type mismatch on the
 * calling node; a holder class overrides the ones it supports. Assign copies between holders: the
 * code is taken over in all cases, the value only when the kinds agree. The factories choose the
 * holder class from a holder type or an attribute data type, and cloning is creation by type
 * followed by Assign.
 */
#include "ukiv/UKivVar.h"

#include "UAssert.h"
#include "lu/enums.h"
#include "ukiv/UKiv.h"

#include <cmath>
#include <limits>

namespace DudizezAzevoz {

TKivVar::~TKivVar() = default;

// Without a node there is nowhere to report, so the mismatch passes silently and the caller sees
// no sign of it.
void TKivVar::Incompatible(const char* requested, TKivExpression* node) const {
  if (node != nullptr) node->ReportIncompatibleTypes(requested, KivVarTypeName(Type));
}

void TKivVar::SetNumber(double, TKivExpression* node) { Incompatible("integer", node); }
void TKivVar::SetDouble(double, TKivExpression* node) { Incompatible("double", node); }
// The string is taken by reference and not touched here, so after a refusal the caller still has
// its text.
void TKivVar::SetStringMove(std::string&, TKivExpression* node) { Incompatible("string", node); }
void TKivVar::SetBoolean(bool, TKivExpression* node) { Incompatible("boolean", node); }
void TKivVar::SetScope(TTreeMapNodeConst, TKivExpression* node) { Incompatible("scope", node); }
void TKivVar::SetCurrency(double, TKivExpression* node) { Incompatible("currency", node); }
void TKivVar::SetPercentage(double, TKivExpression* node) { Incompatible("percentage", node); }
void TKivVar::SetDateTime(double, TKivExpression* node) { Incompatible("datetime", node); }
void TKivVar::SetDate(double, TKivExpression* node) { Incompatible("date", node); }
void TKivVar::SetTime(double, TKivExpression* node) { Incompatible("time", node); }
void TKivVar::SetDuration(double, TKivExpression* node) { Incompatible("duration", node); }

void TKivVar::Assign(const TKivVar& source, TKivExpression* node) {
  // The code is copied before the mismatch is reported, so a null or error code still reaches a
  // holder of another type. A source with code -2 leaves this holder at -2 with its old value.
  Code = source.Code;
  if (node != nullptr) node->ReportIncompatibleTypes(KivVarTypeName(source.Type), KivVarTypeName(Type));
}

void TKivVar_Boolean::Assign(const TKivVar& source, TKivExpression* node) {
  const auto* other = dynamic_cast<const TKivVar_Boolean*>(&source);
  // The base version handles the mismatch, both the code copy and the report; the other overrides
  // fall back on it in the same way.
  if (other == nullptr) return TKivVar::Assign(source, node);
  Code = other->Code;
  Value = other->Value;
}

void TKivVar_Integer::SetNumber(double value, TKivExpression*) {
  // Out of range and NaN are not integers; the holder keeps its value rather than converting them.
  if (std::isnan(value) || value < -9.2233720368547758e18 || value >= 9.2233720368547758e18) return;
  // The cast cuts toward zero: 2.7 becomes 2 and -2.7 becomes -2. Code stays as it was, here and
  // on the early return.
  Value = static_cast<int64_t>(value);
}

void TKivVar_Integer::Assign(const TKivVar& source, TKivExpression* node) {
  const auto* other = dynamic_cast<const TKivVar_Integer*>(&source);
  if (other == nullptr) return TKivVar::Assign(source, node);
  Code = other->Code;
  Value = other->Value;
}

void TKivVar_Double::Assign(const TKivVar& source, TKivExpression* node) {
  const auto* other = dynamic_cast<const TKivVar_Double*>(&source);
  // The cast alone is not enough, because dates, times, durations, currencies and percentages all
  // derive from the double holder. Comparing Type keeps a date from being copied into a currency
  // as a bare number.
  if (other == nullptr || other->Type != Type) return TKivVar::Assign(source, node);
  Code = other->Code;
  Value = other->Value;
}

void TKivVar_String::Assign(const TKivVar& source, TKivExpression* node) {
  const auto* other = dynamic_cast<const TKivVar_String*>(&source);
  if (other == nullptr) return TKivVar::Assign(source, node);
  Code = other->Code;
  Value = other->Value;
}

void TKivVar_Scope::Assign(const TKivVar& source, TKivExpression* node) {
  const auto* other = dynamic_cast<const TKivVar_Scope*>(&source);
  if (other == nullptr) return TKivVar::Assign(source, node);
  Code = other->Code;
  Value = other->Value;
}

std::string KivVarTypeName(TKivVarType type, bool display) {
  // Indexed by the numeric value of the type, so the order must follow the enumeration; a type
  // inserted there needs its name at the same position here.
  static constexpr const char* Names[] = {"none",  "boolean",      "double",    "text",     "integer",
                                          "Scope", "SpecialValue", "date",      "datetime", "duration",
                                          "time",  "currency",     "percentage"};
  // This check must precede the lookup, since an invalid type would index outside the table.
  if (!type.IsValid()) enums::detail::ThrowInvalidEnumValue();
  if (type == varString && !display) return "string";
  return Names[type.ToInt()];
}

std::unique_ptr<TKivVar> CreateVar(TKivVarType type) {
  LU_ASSERT_MSG(type != varNone, "Wrong type duplicated");
  switch (type) {
    case varBool:
      return std::make_unique<TKivVar_Boolean>();
    case varDouble:
      return std::make_unique<TKivVar_Double>();
    case varString:
      return std::make_unique<TKivVar_String>();
    case varInt:
      return std::make_unique<TKivVar_Integer>();
    case varScope:
      return std::make_unique<TKivVar_Scope>();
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

std::unique_ptr<TKivVar> CloneVar(const TKivVar& holder) {
  std::unique_ptr<TKivVar> copy = CreateVar(holder.Type);
  // Both holders have the same type, so Assign finds no mismatch and needs no node to report to.
  // Code and value are both carried over.
  copy->Assign(holder, nullptr);
  return copy;
}

// No data type leads to a scope holder. A scope holder itself carries adtString as its DataType,
// so passing that here gives a string holder, not another scope; CloneVar keeps the kind because
// it goes by Type.
std::unique_ptr<TKivVar> CreateVarForDataType(TAttributeDataType dataType) {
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

}  // namespace DudizezAzevoz
