/*
 * Builds the three predefined format records and implements the moves and accessors of
 * TFormatSettings. The presets are constructed during static initialization, so initializers of
 * globals in other translation units cannot rely on them being ready.
 */
#include "SysUtils.h"

#include "UAssert.h"

#include <utility>

namespace DudizezAzevoz {
namespace {

// DateTimeSeparator, FDurationFormat and DurationElements keep their member defaults. All
// arguments are plain strings, so a swapped pair would still compile.
TFormatSettings MakePreset(const char* thousand, const char* decimal, const char* arg, const char* currency,
                           const char* date, const char* time, const char* locale) {
  TFormatSettings s;
  s.CurrencyFormat = cfStringSpaceMinusVal;
  s.CurrencyDecimals = 2;
  s.ThousandSeparator = thousand;
  s.FDecimalSeparator = decimal;
  s.ArgSeparator = arg;
  s.CurrencyString = currency;
  s.DateFormat = date;
  s.TimeFormat = time;
  s.LocaleString = locale;
  return s;
}

}  // namespace

// Defined in this order on purpose: legacy, standard, new application.
const TFormatSettings LegacyFormatSettings = MakePreset(".", ",", ";", "E", "d/m/yyyy", "h:nn[:ss[[.zzz]]]", "en-us");
const TFormatSettings StandardFormatSettings =
    MakePreset("", ".", ",", "$", "yyyy-mm-dd", "hh:nn[:ss[[.zzz]]]", "en-us");
// The empty locale makes LanguageOrDefault answer "en" for this record.
const TFormatSettings NewApplicationFormatSettings = MakePreset(".", ",", "", "$", "d-M-yyyy", "h:nn[:ss[[.zzz]]]", "");

// A defaulted move would leave the source's strings unspecified; exchange makes them empty. The
// source then has no decimal separator, and DecimalSeparator() asserts on it until a new one is
// assigned. A new field must be added here and in the move assignment by hand, while copying and
// comparison pick it up themselves.
TFormatSettings::TFormatSettings(TFormatSettings&& o) noexcept
    : CurrencyFormat(o.CurrencyFormat),
      CurrencyDecimals(o.CurrencyDecimals),
      ThousandSeparator(std::exchange(o.ThousandSeparator, {})),
      FDecimalSeparator(std::exchange(o.FDecimalSeparator, {})),
      DateTimeSeparator(std::exchange(o.DateTimeSeparator, {})),
      ArgSeparator(std::exchange(o.ArgSeparator, {})),
      CurrencyString(std::exchange(o.CurrencyString, {})),
      DateFormat(std::exchange(o.DateFormat, {})),
      TimeFormat(std::exchange(o.TimeFormat, {})),
      FDurationFormat(std::exchange(o.FDurationFormat, {})),
      LocaleString(std::exchange(o.LocaleString, {})),
      DurationElements(o.DurationElements) {}

TFormatSettings& TFormatSettings::operator=(TFormatSettings&& o) noexcept {
  if (this != &o) {
    CurrencyFormat = o.CurrencyFormat;
    CurrencyDecimals = o.CurrencyDecimals;
    ThousandSeparator = std::exchange(o.ThousandSeparator, {});
    FDecimalSeparator = std::exchange(o.FDecimalSeparator, {});
    DateTimeSeparator = std::exchange(o.DateTimeSeparator, {});
    ArgSeparator = std::exchange(o.ArgSeparator, {});
    CurrencyString = std::exchange(o.CurrencyString, {});
    DateFormat = std::exchange(o.DateFormat, {});
    TimeFormat = std::exchange(o.TimeFormat, {});
    FDurationFormat = std::exchange(o.FDurationFormat, {});
    LocaleString = std::exchange(o.LocaleString, {});
    DurationElements = o.DurationElements;
  }
  return *this;
}

// The check runs before the reference is handed out, so an empty separator has to be filled
// through FDecimalSeparator, not through this accessor.
std::string& TFormatSettings::DecimalSeparator() {
  LU_ASSERT_AT(!FDecimalSeparator.empty(), 519, "");
  return FDecimalSeparator;
}

const std::string& TFormatSettings::DecimalSeparator() const {
  LU_ASSERT_AT(!FDecimalSeparator.empty(), 519, "");
  return FDecimalSeparator;
}

// StandardFormatSettings gives "yyyy-mm-dd hh:nn[:ss[[.zzz]]]", with the default blank between the
// parts.
std::string TFormatSettings::DateTimeFormat() const { return DateFormat + DateTimeSeparator + TimeFormat; }

const std::string& TFormatSettings::LanguageOrDefault() const {
  // Static because a reference to it is returned and must outlive the call.
  static const std::string English = "en";
  return LocaleString.empty() ? English : LocaleString;
}

}  // namespace DudizezAzevoz
