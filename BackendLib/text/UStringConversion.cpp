/*
 * Builds display texts by handing a number and the separators of the format settings to
 * lower-level formatters. Grouping is switched off by passing an empty thousand separator, not by
 * a separate code path. SI prefixes come from two small tables, and no state is kept between
 * calls.
 */
#include "text/UStringConversion.h"

#include "StringConvert.h"
#include "UAssert.h"

#include <algorithm>

namespace DudizezAzevoz {

std::string SIPrefix(int32_t PowerOfTen) {
  LU_ASSERT_AT(PowerOfTen % 3 == 0, 16, "");
  // The recursion brings the exponent into -21 to 21, so the table index below is at most 7.
  if (PowerOfTen >= 24) return SIPrefix(PowerOfTen - 24) + "Y";
  if (PowerOfTen <= -24) return SIPrefix(PowerOfTen + 24) + "y";
  static const char* const Positive[] = {"", "k", "M", "G", "T", "P", "E", "Z"};
  static const char* const Negative[] = {"", "m", "\xC2\xB5", "n", "p", "f", "a", "z"};
  return PowerOfTen >= 0 ? Positive[PowerOfTen / 3] : Negative[-PowerOfTen / 3];
}

std::string DoubleToDisplayText(double x, const TFormatSettings& settings, int minDecimals, int maxDecimals,
                                bool groupDigits) {
  return FloatToStrSep(x, minDecimals, std::min(maxDecimals, 18), settings.DecimalSeparator(),
                       groupDigits ? std::string_view(settings.ThousandSeparator) : std::string_view());
}

std::string IntToDisplayText(int64_t value, const TFormatSettings& settings, bool groupDigits) {
  return IntToStrOptSep(value, groupDigits ? std::string_view(settings.ThousandSeparator) : std::string_view());
}

std::string CurrencyToDisplayText(double x, const TFormatSettings& settings, bool groupDigits) {
  return FormatCurrency(x, settings.CurrencyString, settings.CurrencyFormat, settings.CurrencyDecimals,
                        settings.DecimalSeparator(),
                        groupDigits ? std::string_view(settings.ThousandSeparator) : std::string_view(), false);
}

std::string IntToStrOptSep(int64_t value, std::string_view thousandSeparator) {
  if (value == 0) return "0";
  std::string out;
  // Comparing with both limits avoids negating the value, which would overflow for the smallest
  // int64_t.
  if (!thousandSeparator.empty() && (value >= 1000 || value <= -1000)) {
    IntToStrSep(value, &out, thousandSeparator);
  } else {
    IntToStr(value, &out);
  }
  return out;
}

}  // namespace DudizezAzevoz
