/*
 * Checks how a TFormatSettingsManager turns its choices into a TFormatSettings record. It holds
 * two sets of choices, the user's and the detected ones, and AutoDetect decides which set
 * GetFormatSettings reads. Choices stored as enum values are translated to their text at that
 * point. The remaining tests cover copying between managers, resetting, and filling separators
 * into date patterns.
 */
#include "UFormatSettingsManager.h"

#include "UEnumTables.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace DudizezAzevoz;

// AutoDetect is not set here, so the user's set applies. The currency format, its decimals and the
// time format come from the manager without having been chosen. The yen sign is expected as its
// two UTF-8 bytes.
TEST(FormatSettingsManager, UserChoicesBecomeTheFormatRecord) {
  TFormatSettingsManager m;
  m.UserDecimalSeparator = decSepComma;
  m.UserThousandSeparator = tsDot;
  m.CurrencyString = csYen;
  m.UserShortDateFormat = "YYYY-M-D";
  m.UserLocale = "nl";
  const TFormatSettings f = m.GetFormatSettings();
  EXPECT_EQ(f.DecimalSeparator(), ",");
  EXPECT_EQ(f.ThousandSeparator, ".");
  EXPECT_EQ(f.CurrencyString, "\xC2\xA5");
  EXPECT_EQ(f.CurrencyFormat, cfStringSpaceMinusVal);
  EXPECT_EQ(f.CurrencyDecimals, 2);
  EXPECT_EQ(f.DateFormat, "YYYY-M-D");
  EXPECT_EQ(f.TimeFormat, "h:nn[:ss[[.zzz]]]");
  EXPECT_EQ(f.LocaleString, "nl");
  EXPECT_EQ(f.DurationFormat(), "");
}

TEST(FormatSettingsManager, AutoDetectUsesTheDetectedChoices) {
  TFormatSettingsManager m;
  m.AutoDetect = true;
  m.DetectedDecimalSeparator = decSepComma;
  m.DetectedThousandSeparator = tsNone;
  m.DetectedCurrencyString = csPound;
  m.DetectedShortDateFormat = "D.M.YYYY";
  m.DetectedDateTimeSeparator = "T";
  const TFormatSettings f = m.GetFormatSettings();
  EXPECT_EQ(f.DecimalSeparator(), ",");
  EXPECT_EQ(f.ThousandSeparator, "");
  EXPECT_EQ(f.CurrencyString, "\xC2\xA3");
  EXPECT_EQ(f.DateFormat, "D.M.YYYY");
  EXPECT_EQ(f.DateTimeSeparator, "T");
  // DecimalSeparatorChoice follows the same switch but returns the enum value instead of its text.
  EXPECT_EQ(m.DecimalSeparatorChoice(), decSepComma);
}

TEST(FormatSettingsManager, AChoiceOutsideItsTableIsRefused) {
  TFormatSettingsManager m;
  // Assigning the value raises nothing; it is refused when GetFormatSettings looks up its text.
  m.UserThousandSeparator = static_cast<TThousandSeparatorDef>(4);
  EXPECT_THROW(
      {
        try {
          m.GetFormatSettings();
        } catch (const std::exception& e) {
          EXPECT_STREQ(e.what(), "Invalid enum value.");
          // Rethrowing is needed because EXPECT_THROW must still see the exception after its
          // message has been compared.
          throw;
        }
      },
      std::exception);
}

TEST(FormatSettingsManager, CopySettingsFromByMode) {
  TFormatSettingsManager source;
  source.AutoDetect = true;
  source.UserDecimalSeparator = decSepComma;
  source.UserLocale = "de";
  source.DetectedDecimalSeparator = decSepComma;
  source.DetectedThousandSeparator = tsComma;
  source.DetectedShortDateFormat = "M/D/YY";
  source.DetectedCurrencyString = csPound;
  source.DetectedLocale = "en-gb";

  // Mode 0 takes over AutoDetect, the user's choices and the detected ones.
  TFormatSettingsManager m0;
  m0.CopySettingsFrom(source, 0);
  EXPECT_TRUE(m0.AutoDetect);
  EXPECT_EQ(m0.UserDecimalSeparator, decSepComma);
  EXPECT_EQ(m0.UserLocale, "de");
  EXPECT_EQ(m0.DetectedShortDateFormat, "M/D/YY");
  EXPECT_EQ(m0.DetectedLocale, "") << "the detected locale is not copied";

  // Mode 1 takes over the detected choices and leaves AutoDetect and the user's choices of the
  // target alone.
  TFormatSettingsManager m1;
  m1.CopySettingsFrom(source, 1);
  EXPECT_FALSE(m1.AutoDetect);
  EXPECT_EQ(m1.UserLocale, "");
  EXPECT_EQ(m1.DetectedThousandSeparator, tsComma);

  // Mode 2 turns the source's detected choices, here including the locale, into the target's user
  // choices. AutoDetect is switched on first to show that the copy switches it off, so that those
  // choices take effect.
  TFormatSettingsManager m2;
  m2.AutoDetect = true;
  m2.CopySettingsFrom(source, 2);
  EXPECT_FALSE(m2.AutoDetect);
  EXPECT_EQ(m2.UserThousandSeparator, tsComma);
  EXPECT_EQ(m2.UserShortDateFormat, "M/D/YY");
  EXPECT_EQ(m2.UserLocale, "en-gb");
  EXPECT_EQ(m2.CurrencyString, csPound);
}

// The reset covers AutoDetect and the user's choices, apart from the separator between date and
// time, which keeps its "T".
TEST(FormatSettingsManager, ResetToStandardKeepsDetectedChoices) {
  TFormatSettingsManager m;
  m.AutoDetect = true;
  m.UserDateTimeSeparator = "T";
  m.DetectedShortDateFormat = "D.M.YYYY";
  m.ResetToStandard();
  EXPECT_FALSE(m.AutoDetect);
  EXPECT_EQ(m.UserThousandSeparator, tsSpace);
  EXPECT_EQ(m.UserShortDateFormat, "YYYY-M-D");
  EXPECT_EQ(m.CurrencyString, csDollar);
  EXPECT_EQ(m.UserLocale, "en-us");
  EXPECT_EQ(m.UserDateTimeSeparator, "T");
  EXPECT_EQ(m.DetectedShortDateFormat, "D.M.YYYY");
}

// Each question mark in a pattern stands for the separator and is replaced by all of its
// characters, so "h?mm" with a dot and a space grows by one character. A pattern without question
// marks comes back unchanged.
TEST(FormatSettingsManager, QuestionMarksTakeTheWholeSeparator) {
  EXPECT_EQ(ReplaceQuestionMarks(ShortDateFormatPatterns.Lookup(sdfYYYYsMMsDD), "."), "YYYY.M.D");
  EXPECT_EQ(ReplaceQuestionMarks("h?mm", ". "), "h. mm");
  EXPECT_EQ(ReplaceQuestionMarks("YYMMDD", "-"), "YYMMDD");
}

}  // namespace
