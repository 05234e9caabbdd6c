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

TEST(FormatSettings, EqualityIncludesArgSeparator) {
  TFormatSettings a = StandardFormatSettings;
  TFormatSettings b = StandardFormatSettings;
  EXPECT_EQ(a, b);
  b.ArgSeparator = ";";
  EXPECT_NE(a, b);
}

TEST(FormatSettings, MoveEmptiesSourceTexts) {
  TFormatSettings a = LegacyFormatSettings;
  TFormatSettings b = std::move(a);
  EXPECT_EQ(b, LegacyFormatSettings);
  EXPECT_TRUE(a.CurrencyString.empty());
  EXPECT_TRUE(a.TimeFormat.empty());
}

TEST(FormatSettings, EmptyDecimalSeparatorIsAnAssertion) {
  testing::internal::CaptureStderr();
  TFormatSettings s;
  s.FDecimalSeparator.clear();
  try {
    s.DecimalSeparator();
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("SysUtils.cpp(519): Assertion failed: !FDecimalSeparator.empty().", 0), 0u);
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
