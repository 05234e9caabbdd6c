/*
 * Checks how durations, held as a double counting days, are written as text and read back. Both
 * directions have two modes: a default text such as "2 days, 12:00:00", and a text laid out by the
 * DurationFormat of the settings, whose letters stand for units and whose braces hold labels. The
 * format is first split into tokens, which are tested on their own. Tables of rows then drive the
 * writing and parsing, each row with its own settings where the format matters.
 */
#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "lu/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace DudizezAzevoz;

// One second as a fraction of a day, so that a row can say 3.2 * Second.
constexpr double Second = 1.0 / 86400;

TEST(Duration, DefaultText) {
  TFormatSettings en;
  TFormatSettings nl;
  // Mixed case and with a region, yet it must select Dutch just as the plain "nl" does further
  // down.
  nl.LocaleString = "NL-be";
  struct Row {
    double value;
    // A reference, so the settings must outlive the table; both are declared before it.
    const TFormatSettings& settings;
    const char* expected;
  } rows[] = {
      {1, en, "1 day"},
      {2.5, en, "2 days, 12:00:00"},
      {-1, en, "- 1 day"},
      {-0.5, en, "- 12:00:00"},
      {0, en, "00:00:00"},
      {1.0 / 86400000, en, "00:00:00.001"},
      {1 + 1.0 / 86400000 / 4, en, "1 day"},
      {4294967295.0, en, "4294967295 days"},
      {2, nl, "2 dagen"},
      {-1, nl, "- 1 dag"},
      // Half a millisecond or less before a whole day is that day.
      {2 - 0.4 / 86400000, en, "2 days"},
      {1.9999999999, en, "2 days"},
      // Less than a millisecond after whole days writes no time, also when it rounds up to one.
      {1 + 0.7 / 86400000, en, "1 day"},
      {-(1 + 0.7 / 86400000), en, "- 1 day"},
      {1 + 1.2 / 86400000, en, "1 day, 00:00:00.001"},
      {10 + 1.0 / 86400000, en, "10 days, 00:00:00.001"},
      // Beyond 4294967295 days there is no default text.
      {4294967296.5, en, ""},
      {-4294967296.0, en, ""},
      {-1e19, en, ""},
      {std::nan(""), en, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(DurationToStr(r.value, r.settings), r.expected) << r.value;
}

// Both 1 and -1 take the singular, and 0 takes the plural.
TEST(Duration, DayUnitText) {
  TFormatSettings s;
  EXPECT_STREQ(DayUnitText(1, s), "day");
  EXPECT_STREQ(DayUnitText(-1, s), "day");
  EXPECT_STREQ(DayUnitText(0, s), "days");
  s.LocaleString = "nl";
  EXPECT_STREQ(DayUnitText(-1, s), "dag");
  EXPECT_STREQ(DayUnitText(3, s), "dagen");
}

TEST(Duration, Tokenize) {
  using T = TDurationToken;
  // A token packs the length of a run above the low byte and the letter in lower case below it:
  // "hhh" is (3 << 8) | 'h', and "Nnn" gives the same token as "nnn". The label in braces is kept
  // with the run before it. A colon, in contrast, is stored as its bare character.
  EXPECT_EQ(TokenizeDurationFormat("dd{d }hhh{h }Nnn{m }"),
            (std::vector<T>{{(2 << 8) | 'd', "d "}, {(3 << 8) | 'h', "h "}, {(3 << 8) | 'n', "m "}}));
  // "m" after an "h" run means minutes; a label between them makes it months.
  EXPECT_EQ(TokenizeDurationFormat("h:mm"), (std::vector<T>{{(1 << 8) | 'h', ""}, {':', ""}, {(2 << 8) | 'n', ""}}));
  EXPECT_EQ(TokenizeDurationFormat("hh{h }mm{m}"), (std::vector<T>{{(2 << 8) | 'h', "h "}, {(2 << 8) | 'm', "m"}}));
  // Labels before any unit are dropped; brackets stay tokens.
  EXPECT_EQ(TokenizeDurationFormat("{x}d]]"), (std::vector<T>{{(1 << 8) | 'd', ""}, {(2 << 8) | ']', ""}}));
}

struct FormatRow {
  const char* name;
  const char* format;
  double value;
  // The greatest number of units to write, counted from the first one that is not zero; 0 sets no
  // limit. With a limit of 2, 0.356 days gives "8h 33m", so the absent days do not count.
  uint8_t limit;
  // The decimals belong to the last unit written, as in "38.4s" or "1.4d".
  int minDecimals, maxDecimals;
  bool allowShort;
  const char* expected;
};

class FormatDurationRows : public testing::TestWithParam<FormatRow> {};

TEST_P(FormatDurationRows, Writes) {
  const FormatRow& r = GetParam();
  TFormatSettings s;
  s.DurationFormat() = r.format;
  s.DurationElements = r.limit;
  EXPECT_EQ(FormatDuration(r.value, s, 24, r.minDecimals, r.maxDecimals, r.allowShort), r.expected);
}

// For hours, minutes and seconds a run of three letters writes the bare number, and a run of two
// pads it to two digits, as the TwoDigitUnits row shows with "01:05:07".
constexpr const char* Ms = "nnn{m }sss{s }z{ms }";
constexpr const char* Dhms = "dd{d }hhh{h }nnn{m }sss{s}";
// "mm" means months here because no "h" run stands directly before it; minutes are spelled "nnn"
// to keep them apart.
constexpr const char* All = "yy{y }mm{mo }ww{w }dd{d }hhh{h }nnn{m }sss{s}";

// Take 1.356 days: 1 day leaves 8.544 hours, so 8 hours, 32 minutes and 38.4 seconds. A limit of 2
// stops at the hours and rounds 8.544 to 9. Zero units are written between two units that are
// shown and dropped at the end, so 400 days and 2 minutes is "400d 0h 2m", but "400d" once the
// limit cuts the minutes. Under a limit, 1.4d and 2.4h keep their decimal, while 15.6 hours and
// 21.6 seconds become 16h and 22s.
INSTANTIATE_TEST_SUITE_P(
    Duration, FormatDurationRows,
    testing::Values(
        FormatRow{"SecondsAndMs", Ms, 3.2 * Second, 0, 0, 0, false, "3s 200ms"},
        FormatRow{"ZeroBetweenShown", Ms, 120.02 * Second, 0, 0, 0, false, "2m 0s 20ms"},
        FormatRow{"TrailingZeroDropped", Ms, 122 * Second, 0, 0, 0, false, "2m 2s"},
        FormatRow{"OnlySeconds", Ms, 3 * Second, 0, 0, 0, false, "3s"},
        FormatRow{"AllElements", Dhms, 1.356, 0, 0, 1, true, "1d 8h 32m 38.4s"},
        FormatRow{"TwoElementsRounded", Dhms, 1.356, 2, 0, 1, true, "1d 9h"},
        FormatRow{"TwoElementsBelowADay", Dhms, 0.356, 2, 0, 1, true, "8h 33m"},
        FormatRow{"OneElementDays", Dhms, 1.356, 1, 0, 1, true, "1.4d"},
        FormatRow{"OneElementHours", Dhms, 0.1, 1, 0, 1, true, "2.4h"}, FormatRow{"Week", All, 7, 3, 0, 1, false, "1w"},
        FormatRow{"WeekAndDays", All, 10, 3, 0, 1, false, "1w 3d"},
        FormatRow{"WeekZeroDaysHour", All, 7 + 1.0 / 24, 3, 0, 1, false, "1w 0d 1h"},
        FormatRow{"TwoWeeks", All, 14, 3, 0, 1, false, "2w"}, FormatRow{"Month", All, 29.53, 3, 0, 1, false, "1mo"},
        FormatRow{"Year", All, 365, 3, 0, 1, false, "1y"},
        FormatRow{"ZeroHoursWritten", Dhms, 400 + 2.0 / 1440, 0, 0, 1, true, "400d 0h 2m"},
        FormatRow{"ZeroHoursWrittenLimit4", Dhms, 400 + 2.0 / 1440, 4, 0, 1, true, "400d 0h 2m"},
        FormatRow{"LimitCutsZeros", Dhms, 400 + 2.0 / 1440, 2, 0, 1, true, "400d"},
        FormatRow{"DecimalSecondsNoLimit", Dhms, 0.00025, 0, 0, 1, true, "21.6s"},
        FormatRow{"DecimalSecondsRoundedLimit2", Dhms, 0.00025, 2, 0, 1, true, "22s"},
        FormatRow{"DecimalSecondsRoundedLimit1", Dhms, 0.00025, 1, 0, 1, true, "22s"},
        FormatRow{"HoursMinutesLimit2", Dhms, 0.65, 2, 0, 1, true, "15h 36m"},
        FormatRow{"HoursLimit1", Dhms, 0.65, 1, 0, 1, true, "16h"},
        FormatRow{"WholeHourNoLimit", Dhms, 1.0 / 24, 0, 0, 1, true, "1h"},
        FormatRow{"WholeHourLimit1", Dhms, 1.0 / 24, 1, 0, 1, true, "1h"},
        FormatRow{"SevenHoursNoLimit", Dhms, 7.0 / 24, 0, 0, 1, true, "7h"},
        FormatRow{"SevenHoursLimit2", Dhms, 7.0 / 24, 2, 0, 1, true, "7h"},
        FormatRow{"ZeroShowsLastUnit", Dhms, 0, 0, 0, 1, true, "0s"},
        FormatRow{"ZeroYears", "yy{y}", 0, 0, 0, 1, true, "0y"},
        FormatRow{"Negative", "ddd{d}", -2.5, 0, 0, 1, true, "-2.5d"},
        FormatRow{"TwoDigitUnits", "hh{:}nn{:}ss", 1.0 / 24 + 5.0 / 1440 + 7 * Second, 0, 0, 0, false, "01:05:07"},
        FormatRow{"TrailingCommaRemoved", "ww{w, }dd{d, }", 7, 0, 0, 1, false, "1w"}),
    [](const testing::TestParamInfo<FormatRow>& row) { return std::string(row.param.name); });

TEST(Duration, FormatUsesTheSettingsSeparatorsAndHoursPerDay) {
  TFormatSettings s;
  // 0.0625 days of 24 hours are 1.5 hours, written with the separator from the settings and
  // without the second decimal that maxDecimals would allow.
  s.DurationFormat() = "hhh{h}";
  s.FDecimalSeparator = ",";
  EXPECT_EQ(FormatDuration(0.0625, s, 24, 0, 2, false), "1,5h");
  s.DurationFormat() = "d{d }hhh{h}";
  // A working day of 8 hours: 1.25 days are 1 day and 2 hours.
  EXPECT_EQ(FormatDuration(1.25, s, 8, 0, 1, false), "1d 2h");
}

// The position counts tokens, not characters: in "d{d}zz" the run "zz" is token 1, after "d" with
// its label. A blank outside braces is a token of its own and is refused, so spacing between units
// has to be part of a label.
TEST(Duration, FormatRejectsTokensItDoesNotKnow) {
  struct Row {
    const char* format;
    const char* message;
  } rows[] = {
      {"dd{d} hh{h}", "Invalid duration format string: dd{d} hh{h}. At   (position 1)"},
      {"yyy", "Invalid duration format string: yyy. At yyy (position 0)"},
      {"d{d}zz", "Invalid duration format string: d{d}zz. At zz (position 1)"},
      {"d[", "Invalid duration format string: d[. At [ (position 1)"},
  };
  for (const Row& r : rows) {
    TFormatSettings s;
    s.DurationFormat() = r.format;
    try {
      FormatDuration(1, s, 24, 0, 1, false);
      FAIL() << r.format;
    } catch (const lu::parse_error& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
}

struct ParseRow {
  const char* name;
  // Not owned. The round trip passes the c_str() of a temporary, which lives until the call to
  // ExpectParses has ended.
  const char* text;
  double expected;
};

void ExpectParses(const TFormatSettings& s, const ParseRow& r) {
  // No row expects -99, so a parse that reports success without storing a result is noticed.
  double value = -99;
  ASSERT_TRUE(TryStrToDuration(r.text, value, s)) << r.name;
  // The tolerance is in days: 1e-9 of a day is about 0.09 milliseconds, finer than the smallest
  // unit of the default text.
  EXPECT_NEAR(value, r.expected, 1e-9) << r.name;
}

struct UnitParseRow {
  const char* name;
  const char* format;
  // The separators may be longer than one character: the rows with "<,>" and "<.>" make sure that
  // they are matched as whole strings.
  const char* decimal;
  const char* thousand;
  const char* text;
  double expected;
};

class ParseDurationUnits : public testing::TestWithParam<UnitParseRow> {};

TEST_P(ParseDurationUnits, Reads) {
  const UnitParseRow& r = GetParam();
  TFormatSettings s;
  s.DurationFormat() = r.format;
  s.FDecimalSeparator = r.decimal;
  s.ThousandSeparator = r.thousand;
  ExpectParses(s, {r.name, r.text, r.expected});
}

// These labels end in blanks and commas that the texts may leave out or vary: "1d", "1 d" and
// "1mth," all match.
constexpr const char* Labelled = "yy{y, }mm{mth, }ww{w, }dd{d }hhh{h }nnn{m }sss{s}";
constexpr const char* Words = "mm{ months }ww{ weeks } dd{ days }hhh{ hours }nnn{ minutes }sss{ seconds}";
constexpr const char* DaysHours = "dd{d }hhh{h}";

// A number is found by walking back from its label over digits and separators. In
// "3Test4<.>034<,>2 days" the walk ends at the "t", giving 4034.2 and ignoring the 3. A label with
// no number before it counts as 0 and does not fail the parse. The units add up: 1y, 1mth, 1w, 4d
// is 365 + 29.53 + 7 + 4 = 405.53 days.
INSTANTIATE_TEST_SUITE_P(
    Duration, ParseDurationUnits,
    testing::Values(UnitParseRow{"Day", Labelled, ",", ".", "1d", 1},
                    UnitParseRow{"DayWithBlank", Labelled, ",", ".", "1 d", 1},
                    UnitParseRow{"Week", Labelled, ",", ".", "1w, ", 7},
                    UnitParseRow{"Month", Labelled, ",", ".", "1mth,", 29.53},
                    UnitParseRow{"YearWithBlanks", Labelled, ",", ".", " 1y,  ", 365},
                    UnitParseRow{"Hour", Labelled, ",", ".", "1h", 1.0 / 24},
                    UnitParseRow{"Minute", Labelled, ",", ".", "1m", 1.0 / 1440},
                    UnitParseRow{"Second", Labelled, ",", ".", "1s", 1.0 / 86400},
                    UnitParseRow{"Sum", Labelled, ",", ".", "1y, 1mth, 1w, 4d", 365 + 29.53 + 7 + 4},
                    UnitParseRow{"DecimalComma", Labelled, ",", ".", "1,5d", 1.5},
                    UnitParseRow{"LabelAtStartCountsNothing", Labelled, ",", ".", "d", 0},
                    UnitParseRow{"Grouped", Words, "<,>", "<.>", "24<.>034<,>2days", 24034.2},
                    UnitParseRow{"GroupedWithBlank", Words, "<,>", "<.>", "4<.>034<,>2 days", 4034.2},
                    UnitParseRow{"LetterBefore", Words, "<,>", "<.>", "a4<.>034<,>2 days", 4034.2},
                    UnitParseRow{"WordBefore", Words, "<,>", "<.>", "3Test4<.>034<,>2 days", 4034.2},
                    UnitParseRow{"DayAndHours", DaysHours, ".", ",", "1d 2.5h", 1 + 2.5 / 24},
                    UnitParseRow{"ThousandsAfterDecimal", DaysHours, ".", ",", "1,234.5h", 1234.5 / 24},
                    UnitParseRow{"NoNumber", DaysHours, ".", ",", "xh", 0},
                    // Without a thousand separator the walk back ends at the first non-digit.
                    UnitParseRow{"NoThousandSeparator", DaysHours, ".", "", "1,234.5h", 234.5 / 24}),
    [](const testing::TestParamInfo<UnitParseRow>& row) { return std::string(row.param.name); });

// A number that the walk takes but that does not convert fails the whole parse.
TEST(Duration, ParseUnitsBadNumberFails) {
  TFormatSettings s;
  s.DurationFormat() = DaysHours;
  s.FDecimalSeparator = ",";
  s.ThousandSeparator = ".";
  double value = 7;
  EXPECT_FALSE(TryStrToDuration("1d 1.2.3,5h", value, s));
  // The "1d" in front is valid by itself, yet the value stays 7: nothing is stored unless the
  // whole text parses.
  EXPECT_EQ(value, 7);
}

// A format record without a decimal separator is a broken invariant, not a text that fails to parse.
TEST(Duration, BrokenFormatRecordIsReportedNotNotADuration) {
  TFormatSettings s;
  s.DurationFormat() = DaysHours;
  s.FDecimalSeparator.clear();
  double value = 7;
  // Keeps the assertion's own output out of the test log; the captured text is dropped, as the
  // type of the exception is what counts.
  testing::internal::CaptureStderr();
  EXPECT_THROW(TryStrToDuration("1.5", value, s), lu::AssertionFailure);
  testing::internal::GetCapturedStderr();
}

TEST(Duration, ParseDefaultText) {
  TFormatSettings s;
  // The brackets mark optional parts, so "12:00" is read as well as "12:00:00" and a time with
  // milliseconds. No DurationFormat is set in this test, which selects the default text.
  s.TimeFormat = "h:nn[:ss[[.zzz]]]";
  s.DateFormat = "yyyy-mm-dd";
  // Hours may exceed a day when no days are given: 25:30 is 1 + 1.5 / 24 = 1.0625. After a day
  // count they may not, so "1 day, 25:00" is among the refused texts below.
  const ParseRow rows[] = {
      {"DaysAndTime", "2 days, 12:00:00", 2.5},
      {"NegativeDay", "- 1 day", -1},
      {"HoursOverADay", "25:30:00", 1.0625},
      {"Time", "12:00:00", 0.5},
      {"Days", "3 days", 3},
      {"Blanks", "  4 days  ", 4},
      {"NegativeTime", "-12:00", -0.5},
  };
  for (const ParseRow& r : rows) ExpectParses(s, r);
  // The default text round-trips.
  for (double v : {0.0, 1.0, 2.5, -0.75, 100.0 + 1.0 / 86400000 * 5})
    ExpectParses(s, {"RoundTrip", DurationToStr(v, s).c_str(), v});

  // Shared by all the refused texts and checked once after the loop, so a failed parse that stored
  // something would show.
  double value = 7;
  for (const char* bad : {"", "x days", "1 day, 25:00", "3000000000 days", "abc", "1:xx"})
    EXPECT_FALSE(TryStrToDuration(bad, value, s)) << bad;
  EXPECT_EQ(value, 7);

  // The word for days follows the locale when reading too, and the seconds may be left out after
  // it.
  s.LocaleString = "nl";
  ExpectParses(s, {"Dutch", "2 dagen, 12:00", 2.5});
}

}  // namespace
