#pragma once

// Values as the texts users see: SI prefixes and display formatting under a format record.

#include "SysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

// The prefix of 10^PowerOfTen: "k", "M", ... "Z", "m", "µ" (U+00B5), ... "z"; beyond +-24 composed with the
// largest unit last (27 "kY", -27 "my"); 0 gives the empty text. Not a multiple of 3 is a broken invariant.
std::string SIPrefix(int32_t PowerOfTen);

// The settings' separators; the thousand separator only when grouping. More than 18 decimals write as 18.
std::string DoubleToDisplayText(double x, const TFormatSettings& settings, int minDecimals, int maxDecimals,
                                bool groupDigits);
std::string IntToDisplayText(int64_t value, const TFormatSettings& settings, bool groupDigits);
// The settings' currency layout; never a plus sign.
std::string CurrencyToDisplayText(double x, const TFormatSettings& settings, bool groupDigits);
// Grouped only with a non-empty separator and a magnitude of 1000 or more.
std::string IntToStrOptSep(int64_t value, std::string_view thousandSeparator);

}  // namespace DudizezAzevoz
