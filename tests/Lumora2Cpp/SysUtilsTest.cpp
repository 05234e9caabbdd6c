/*
 * Pins the values of a fresh TFormatSettings and of the legacy, standard and new application
 * presets, both singly and in a table. Further tests cover equality, what a move leaves in its
 * source, and the exception raised for an empty decimal separator. The presets are shared objects,
 * so the tests that change settings work on their own copies or records.
 */
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using namespace DudizezAzevoz;

TEST(FormatSettings, DefaultsOfAFreshRecord) {
  const TFormatSettings s;
  EXPECT_EQ(s.CurrencyFormat, cfMinusValString);
  EXPECT_EQ(s.CurrencyDecimals, 2);
  EXPECT_EQ(s.DecimalSeparator(), ".");
  EXPECT_EQ(s.DateTimeSeparator, " ");
  EXPECT_TRUE(s.ThousandSeparator.empty());
  EXPECT_EQ(s.LanguageOrDefault(), "en");
  EXPECT_EQ(s.DurationElements, 0);
}

TEST(FormatSettings, Presets) {
  // The date format, the date-time separator and the time format joined: yyyy-mm-dd, a space, then
  // hh:nn with its optional parts.
  EXPECT_EQ(StandardFormatSettings.DateTimeFormat(), "yyyy-mm-dd hh:nn[:ss[[.zzz]]]");
  EXPECT_EQ(StandardFormatSettings.ArgSeparator, ",");
  EXPECT_EQ(StandardFormatSettings.CurrencyFormat, cfStringSpaceMinusVal);
  EXPECT_EQ(LegacyFormatSettings.DecimalSeparator(), ",");
  EXPECT_EQ(LegacyFormatSettings.ThousandSeparator, ".");
  EXPECT_EQ(LegacyFormatSettings.CurrencyString, "E");
  EXPECT_EQ(LegacyFormatSettings.LanguageOrDefault(), "en-us");
  EXPECT_EQ(NewApplicationFormatSettings.DateFormat, "d-M-yyyy");
  EXPECT_EQ(NewApplicationFormatSettings.LanguageOrDefault(), "en");
  EXPECT_EQ(NewApplicationFormatSettings.DateTimeSeparator, " ");
}

TEST(FormatSettings, PresetsRowByRow) {
  const TFormatSettings defaults;
  const struct {
    const char* Name;
    const TFormatSettings& Preset;
    const char* Thousand;
    const char* Decimal;
    // A std::string, unlike its neighbours, because one row takes the value from defaults instead
    // of a literal; the same goes for Locale.
    std::string Arg;
    const char* Currency;
    const char* Date;
    const char* Time;
    std::string Locale;
  } rows[] = {
      {"legacy", LegacyFormatSettings, ".", ",", ";", "E", "d/m/yyyy", "h:nn[:ss[[.zzz]]]", "en-us"},
      {"standard", StandardFormatSettings, "", ".", ",", "$", "yyyy-mm-dd", "hh:nn[:ss[[.zzz]]]", "en-us"},
      {"new application", NewApplicationFormatSettings, ".", ",", defaults.ArgSeparator, "$", "d-M-yyyy",
       "h:nn[:ss[[.zzz]]]", defaults.LocaleString},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const TFormatSettings& s = row.Preset;
    // 2 is the number behind cfStringSpaceMinusVal, which the test above expects of the standard
    // preset.
    EXPECT_EQ(s.CurrencyFormat, 2);
    EXPECT_EQ(s.CurrencyDecimals, 2);
    EXPECT_EQ(s.ThousandSeparator, row.Thousand);
    EXPECT_EQ(s.DecimalSeparator(), row.Decimal);
    EXPECT_EQ(s.ArgSeparator, row.Arg);
    EXPECT_EQ(s.CurrencyString, row.Currency);
    EXPECT_EQ(s.DateFormat, row.Date);
    EXPECT_EQ(s.TimeFormat, row.Time);
    EXPECT_EQ(s.LocaleString, row.Locale);
    // The fields no preset names keep the record's defaults.
    EXPECT_EQ(s.DateTimeSeparator, defaults.DateTimeSeparator);
    EXPECT_EQ(s.DurationFormat(), defaults.DurationFormat());
    EXPECT_EQ(s.DurationElements, defaults.DurationElements);
  }
}

TEST(FormatSettings, EqualityIncludesArgSeparator) {
  TFormatSettings a = StandardFormatSettings;
  TFormatSettings b = StandardFormatSettings;
  EXPECT_EQ(a, b);
  // The standard preset uses a comma here, so this single field now differs.
  b.ArgSeparator = ";";
  EXPECT_NE(a, b);
}

TEST(FormatSettings, MoveEmptiesSourceTexts) {
  TFormatSettings a = LegacyFormatSettings;
  TFormatSettings b = std::move(a);
  EXPECT_EQ(b, LegacyFormatSettings);
  // For a moved-from std::string the language promises only a valid, unspecified value, so these
  // checks ask for more than that.
  EXPECT_TRUE(a.CurrencyString.empty());
  EXPECT_TRUE(a.TimeFormat.empty());
}

TEST(FormatSettings, EmptyDecimalSeparatorIsAnAssertion) {
  // The failed check writes its report to standard error; the capture keeps it out of the test
  // output and has to be closed again at the end.
  testing::internal::CaptureStderr();
  TFormatSettings s;
  s.FDecimalSeparator.clear();
  try {
    s.DecimalSeparator();
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    // rfind with position 0 can match only at the start, so this is a prefix test. The number 519
    // is part of the compared text.
    EXPECT_EQ(std::string(e.what()).rfind("SysUtils.cpp(519): Assertion failed: !FDecimalSeparator.empty().", 0), 0u);
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
