#pragma once

// Shared by the holder units of UKivVar: the node services and the rules several holders follow.

#include "SysUtils.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace DudizezAzevoz::KivVarInternal {

inline const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

// The node services the holders use, in one place; a null node stays silent.
inline void ReportIncompatible(TKivExpression* node, const std::string& requested, const std::string& own) {
  if (node) node->ReportIncompatibleTypes(requested, own);
}
inline void ReportCast(TKivExpression* node, const std::string& from, const std::string& to) {
  if (node) node->ReportInvalidTypecast(from, to);
}
inline void ReportOperator(TKivExpression* node, const char* op, const std::string& own) {
  if (node) node->ReportOperatorNotDefined(op, own);
}
inline void ReportFunction(TKivExpression* node, const char* function, const std::string& own) {
  if (node) node->ReportFunctionNotDefined(function, own);
}
inline void Info(TKivExpression* node, const char* text) {
  if (node) node->AddInfo(text);
}
inline void ReportError(TKivExpression* node, int32_t flag, const std::string& text) {
  if (node) node->AddError(flag, text);
}
inline void ReturnFlags(TKivExpression* node, std::initializer_list<TKivEvalReturnFlagsEnum::enum_type> flags) {
  if (node) node->AddReturnFlags(TKivEvalFlags(flags), true);
}
inline void ParseFailed(TKivExpression* node, std::string_view text, const char* ending) {
  if (!node || node->HasEvalInfo()) return;
  std::string message = "Unable to cast the string value \"";
  message += text;
  message += "\"";
  message += ending;
  node->SetEvalInfo(message);
}
inline const TFormatSettings& FormatOf(TKivExpression* node) {
  const TFormatSettings* settings = node ? node->Context() : nullptr;
  return settings ? *settings : StandardFormatSettings;
}

// The fraction of a day count; day counts beyond 32 bits lose their integer part in floating point, not in an
// undefined conversion.
inline double DayFraction(double days) {
  if (std::isfinite(days) && std::fabs(days) < 2147483648.0) return days - static_cast<int32_t>(days);
  return days - std::trunc(days);
}

// An exponent counts as integral only inside the 32-bit range.
inline bool IsInt32Integral(double value) {
  if (!(value >= -2147483648.0 && value < 2147483648.0)) return false;
  return value == static_cast<int32_t>(value);
}

// Integer sums wrap around as in two's complement.
inline int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// Bits of abs(v) - 1: a product whose widths add up to 62 or less fits in an int64.
inline int IntegerBitWidth(int64_t v) {
  if (v == std::numeric_limits<int64_t>::min()) return 64;
  if (v == 0) return 0;
  const uint64_t a = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  return static_cast<int>(std::bit_width(a - 1));
}

// The integer product as the integer holder forms it: wrapped where the widths allow it or a factor
// is 1, a factor of -1 as a wrapping negation; false for the overflow that it reports.
inline bool IntegerProductFits(int64_t x, int64_t y, int64_t& product) {
  if (IntegerBitWidth(x) + IntegerBitWidth(y) <= 62 || x == 1 || y == 1) {
    product = static_cast<int64_t>(static_cast<uint64_t>(x) * static_cast<uint64_t>(y));
  } else if (x == -1 || y == -1) {
    product = static_cast<int64_t>(0 - static_cast<uint64_t>(x == -1 ? y : x));
  } else {
    return false;
  }
  return true;
}

inline int32_t PlusCode(int32_t code, int32_t other) {
  if (code == KivCodeError || other == KivCodeError) return KivCodeError;
  return std::max(code, other);
}

inline void SetComparison(TKivVar_Boolean& result, bool value) { result.Value = value; }

// The rules that doubles, integers and texts share; ReadAs gives the other operand in the receiver's type.
template <class T>
T ReadAs(const TKivVar& other, TKivExpression* node);
template <>
inline double ReadAs<double>(const TKivVar& other, TKivExpression* node) {
  return other.AsDouble(node);
}
template <>
inline int64_t ReadAs<int64_t>(const TKivVar& other, TKivExpression* node) {
  return other.AsInteger(node);
}
template <>
inline std::string ReadAs<std::string>(const TKivVar& other, TKivExpression* node) {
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
inline void CastNumber(int32_t code, double value, TKivVar& target, TDoubleSetter set, TKivExpression* node) {
  target.Code = code;
  if (code >= 0) (target.*set)(value, node);
}

// A refused mathematical argument: the receiver turns into an error, the target gets 0.
inline void Refuse(TKivVar& receiver, TKivVar& target, TKivExpression* node, const char* message) {
  Info(node, message);
  receiver.Code = KivCodeError;
  target.SetDouble(0, node);
}

}  // namespace DudizezAzevoz::KivVarInternal
