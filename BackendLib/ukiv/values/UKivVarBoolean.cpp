// The boolean holder, also the result of every comparison.

#include "SysUtils.h"
#include "model/UDisplaySettings.h"
#include "ukiv/values/UKivVar.h"
#include "ukiv/values/UKivVarInternal.h"

namespace DudizezAzevoz {

using namespace KivVarInternal;

// The wording for users comes from the display settings, while the standard form below is fixed.
// Neither looks at Code, so a holder with a negative code still yields the text of its Value.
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
// The code goes over first, so a code that the target's setter writes itself is not overwritten.
// With a negative code the setter is skipped and the target keeps its old value: code -2 arrives
// as -2 with the number untouched.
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
// "TRUE" with code 0 gives true; "1" gives code -3 and leaves Value as it was. A negative code
// returns before the text is looked at, so it causes no parse message.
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
// A source with a negative code is not asked for its boolean, so a null of another type gives code
// -2 and false without a type report on the node.
void TKivVar_Boolean::Assign(const TKivVar& source, TKivExpression* node) {
  Code = source.Code;
  Value = source.Code < 0 ? false : source.AsBoolean(node);
}
void TKivVar_Boolean::Not(TKivExpression*) { Value = !Value; }
void TKivVar_Boolean::And(const TKivVar& other, TKivExpression* node) { Value = Value && other.AsBoolean(node); }
void TKivVar_Boolean::Or(const TKivVar& other, TKivExpression* node) { Value = Value || other.AsBoolean(node); }
// False ranks below true, so the larger of two booleans is their Or and the smaller their And.
void TKivVar_Boolean::Max(const TKivVar& other, TKivExpression* node) { Or(other, node); }
void TKivVar_Boolean::Min(const TKivVar& other, TKivExpression* node) { And(other, node); }
// Once either code is negative only the codes count: null against null (-2, -2) is equal, null
// against a plain false (-2, 0) is not. The other operand's AsBoolean is then not called.
void TKivVar_Boolean::Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  if (Code < 0 || other.Code < 0)
    SetComparison(result, Code == other.Code);
  else
    SetComparison(result, Value == other.AsBoolean(node));
}
void TKivVar_Boolean::NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  SetComparison(result, Value != other.AsBoolean(node));
}

}  // namespace DudizezAzevoz
