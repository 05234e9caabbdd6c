#pragma once

#include "SysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

// Text <-> number conversions. Try forms never throw; plain forms throw lu::parse_error
// ("Cannot convert '<text>' to ..."); Def forms return the given default.
// Separators are whole strings and may be several bytes long.

// Decimal digits with an optional leading "-"; no blanks, no "+". With a non-empty
// thousand separator, groups of exactly three digits may be separated; an ungrouped
// number passes too. The out value is written only on success.
bool TryStrToInt64(std::string_view text, int64_t& out, std::string_view thousandSeparator = {});
// True only inside the signed 32-bit range.
bool TryStrToInt32(std::string_view text, int32_t& out);
int64_t StrToInt64(std::string_view text);
// A parsed value outside the 32-bit range throws the "(overflow)" message.
int32_t StrToInt32(std::string_view text);
int32_t StrToIntDef(std::string_view text, int32_t defaultValue);

// Fixed point "[-][int][D digits]" first; failing that, a text with "e"/"E" is read in
// exponent form (the decimal separator standing for "."). decimalSeparator must not be empty.
bool TryStrToFloatSep(std::string_view text, double& out, std::string_view decimalSeparator,
                      std::string_view thousandSeparator);
bool TryStrToFloatFmt(std::string_view text, double& out, const TFormatSettings& settings);
double StrToFloat(std::string_view text);
double StrToFloatFmt(std::string_view text, const TFormatSettings& settings);
double StrToFloatDef(std::string_view text, double defaultValue);
double StrToFloatDefFmt(std::string_view text, double defaultValue, const TFormatSettings& settings);
// Lenient parse of a number typed by a user: one "-" anywhere, the currency string and
// surrounding control characters and blanks are ignored; brackets are not accepted.
bool TryStrToFloat(std::string text, double& out, const TFormatSettings& settings);
double StrToFloatDefLenient(std::string text, double defaultValue, const TFormatSettings& settings);

// "0", "1", "true", "false" (any letter case); nothing else.
bool TryStrToBool(std::string_view text, bool& out);
bool StrToBool(std::string_view text);
bool StrToBoolDef(std::string_view text, bool defaultValue);
// "True"/"False" with words, else "1"/"0".
std::string BoolToStr(bool value, bool useWords);

// The integer writers replace *output and reuse its storage, so a reused buffer
// allocates nothing. The grouped forms need a non-empty separator (assertion otherwise).
void IntToStr(int64_t value, std::string* output);
void UIntToStr(uint64_t value, std::string* output);
void IntToStrSep(int64_t value, std::string* output, std::string_view thousandSeparator);
void UIntToStrSep(uint64_t value, std::string* output, std::string_view thousandSeparator);

inline std::string IntToStr(int64_t value) {
  std::string s;
  IntToStr(value, &s);
  return s;
}
inline std::string UIntToStr(uint64_t value) {
  std::string s;
  UIntToStr(value, &s);
  return s;
}

// Fixed notation with between minDecimals and maxDecimals fraction digits (trailing zeros
// beyond the minimum dropped), rounding the scaled fraction half up: 0.125 with two
// decimals is "0.13". NaN, infinities and magnitudes of 2^63 and more give the "%.17g"
// text. A maximum above 18 decimals is treated as 18.
std::string FloatToStrSep(double value, int minDecimals, int maxDecimals, std::string_view decimalSeparator,
                          std::string_view thousandSeparator);
std::string FloatToStrF(double value, const TFormatSettings& settings, int minDecimals, int maxDecimals);
// A layout outside TCurrencyFormat is an assertion.
std::string FormatCurrency(double value, std::string_view currencyString, TCurrencyFormat format, int decimals,
                           std::string_view decimalSeparator, std::string_view thousandSeparator, bool addPlusSign);

// Exactly `digits` upper-case hexadecimal digits, most significant first; higher digits
// that do not fit are dropped, and digits beyond the 16 of the value are zeros.
std::string IntToHex(uint64_t value, int digits);

}  // namespace DudizezAzevoz
