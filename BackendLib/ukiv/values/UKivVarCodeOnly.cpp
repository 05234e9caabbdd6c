// The special-value holder: only a code, which casts hand on unchanged.

#include "StringConvert.h"
#include "ukiv/values/UKivVar.h"
#include "ukiv/values/UKivVarInternal.h"

#include <algorithm>

namespace DudizezAzevoz {

using namespace KivVarInternal;

// Writes the bare number, so null reads "-2"; the worded forms come from ToStandardText and
// ToText.
std::string TKivVar_SpecialValue::ToString(const TDisplaySettings&) const { return IntToStr(Code); }
std::string TKivVar_SpecialValue::ToStandardString(const TFormatSettings&) const { return IntToStr(Code); }
TFormatArg TKivVar_SpecialValue::ToVariant(TKivExpression*) const { return TFormatArg::Int(Code); }
// This and the casts below hand over the code without calling a setter, so the target's value
// stays what it was and must not be read while the code is negative.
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
// The text is ignored, so this parse cannot fail and leaves no message on the node.
void TKivVar_SpecialValue::SetFromText(int32_t code, std::string_view, const TFormatSettings&, TKivExpression*) {
  Code = code;
}
// Takes a source of any type, since every holder has a Code; the source's value is dropped.
void TKivVar_SpecialValue::Assign(const TKivVar& source, TKivExpression*) { Code = source.Code; }
// The lowest code wins: unknown plus null is min(-1, -2) = -2, and an error (-3) outranks both.
// Adding an ordinary value with code 0 leaves a negative code as it is, and the other operand's
// value is not read.
void TKivVar_SpecialValue::Plus(const TKivVar& other, TKivExpression*) { Code = std::min(Code, other.Code); }
// Compares codes alone, so the other holder's type does not matter and nothing is reported on the
// node: null equals a text holder with code -2.
void TKivVar_SpecialValue::Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression*) const {
  SetComparison(result, Code == other.Code);
}
void TKivVar_SpecialValue::NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression*) const {
  SetComparison(result, Code != other.Code);
}

}  // namespace DudizezAzevoz
