// The text holder: casts to other types parse the text.

#include "SysUtils.h"
#include "ukiv/values/UKivVar.h"
#include "ukiv/values/UKivVarInternal.h"

#include <functional>
#include <string>
#include <typeinfo>
#include <utility>

namespace DudizezAzevoz {

using namespace KivVarInternal;

std::string TKivVar_String::ToString(const TDisplaySettings&) const { return Value; }
std::string TKivVar_String::ToStandardString(const TFormatSettings&) const { return Value; }
TFormatArg TKivVar_String::ToVariant(TKivExpression*) const {
  // Cuts the text at its first zero character: ab, zero, cd gives ab. Without one, find gives npos
  // and substr takes the whole text.
  return TFormatArg::String(Value.substr(0, Value.find('\0')));
}
// Returns a reference, so for a code of 0 or more the result is tied to this holder's Value and
// changes with it. A negative code reads as the empty text, whatever Value contains.
const std::string& TKivVar_String::AsString(TKivExpression*) const { return Code < 0 ? EmptyText() : Value; }
void TKivVar_String::Clear() { Value.clear(); }
void TKivVar_String::SetStringMove(std::string& value, TKivExpression*) {
  Value = std::move(value);
  // A moved-from string has unspecified content, so it is emptied explicitly for the caller.
  value.clear();
}
void TKivVar_String::SetString(const std::string& value, TKivExpression*) { Value = value; }

// The casts to types other than text end here: the target parses the text itself, under the
// standard format, and gets the code along with it.
void TKivVar_String::CastByParsing(TKivVar& target, TKivExpression* node) const {
  target.SetFromText(Code, Value, StandardFormatSettings, node);
}
void TKivVar_String::CastToInteger(TKivVar& target, TKivExpression* node) const { CastByParsing(target, node); }
void TKivVar_String::CastToDouble(TKivVar& target, TKivExpression* node) const { CastByParsing(target, node); }
void TKivVar_String::CastToString(TKivVar& target, TKivExpression* node) const {
  // Set separately, since SetString of a text holder leaves the code alone.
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
// Any text is valid for this holder, so nothing is parsed and no error is reported.
void TKivVar_String::SetFromText(int32_t code, std::string_view text, const TFormatSettings&, TKivExpression*) {
  Code = code;
  Value = text;
}
void TKivVar_String::AppendText(std::string_view text, TKivExpression*) {
  Value += text;
  // The result is an ordinary value even if the holder had a negative code before.
  Code = 0;
}
void TKivVar_String::Assign(const TKivVar& source, TKivExpression* node) {
  Code = source.Code;
  // The source is nearly always another text holder: its text is then read without the virtual call.
  if (source.Code < 0) {
    // Plus and AppendText add to Value without looking at the code, so old text left here would
    // turn up in a later result.
    Value.clear();
  } else if (typeid(source) == typeid(TKivVar_String)) {
    // The exact type match is what permits this cast; a class derived from the text holder takes
    // the virtual call instead.
    Value = static_cast<const TKivVar_String&>(source).Value;
  } else {
    Value = source.AsString(node);
  }
}
void TKivVar_String::Plus(const TKivVar& other, TKivExpression* node) {
  // A text holder with a negative code adds nothing, as its AsString then gives the empty text.
  Value += other.AsString(node);
  Code = 0;
}
void TKivVar_String::Minus(const TKivVar& other, TKivExpression* node) {
  const std::string& y = other.AsString(node);
  if (y.empty()) return;
  const size_t at = Value.find(y);
  // Removes the first occurrence only: banana minus an gives bana. The code stays as it was.
  if (at != std::string::npos) Value.erase(at, y.size());
}
void TKivVar_String::Max(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::greater<>());
}
void TKivVar_String::Min(const TKivVar& other, TKivExpression* node) {
  TakeBetter(Value, Code, other, node, std::less<>());
}
// In the four order comparisons this holder counts as the empty text when its code is negative,
// because it is read through AsString and not through Value.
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
  // Compares texts alone, so a negative code here against an empty text gives false.
  SetComparison(result, AsString(node) != other.AsString(node));
}

}  // namespace DudizezAzevoz
