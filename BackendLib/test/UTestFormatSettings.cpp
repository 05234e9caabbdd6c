// The texts the format settings produce and accept: currency symbols, durations under patterns,
// element limits and decimals, durations parsed back under custom separators, date ranges and the
// plus sign of positive durations.
#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "UEnumTables.h"
#include "UEnumerations.h"
#include "model/UDisplaySettings.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz::UTestFormatSettings {

namespace {

// Checks display texts against tables of expected results. Durations and dates are numbers of
// days, so H, M and S are an hour, a minute and a second as fractions of a day. Apart from the
// currency test, each test builds its own settings and hands them with rows of values and texts to
// a Check method, which formats or parses row by row. Within a test the settings carry over from
// table to table, so a changed pattern, element limit or separator holds until the next change.
constexpr double H = 1.0 / 24.0;
constexpr double M = 1.0 / 1440.0;
constexpr double S = 1.0 / 86400.0;

using TDurationTexts = std::vector<std::pair<double, std::string>>;
using TDurationParses = std::vector<std::pair<std::string, double>>;

struct TDateRangeRow {
  TDateTime Start;
  TDateTime End;
  std::string Text;
};

// Serves the failure messages; its fixed decimal point does not depend on the separators under
// test, which can be as unusual as "<,>".
std::string NumberText(double value) { return FloatToStrSep(value, 0, 15, ".", ""); }

}  // namespace

struct MyTester : TTester {
  // Asks for an exact match, spaces included. The caller must have put pattern, element limit and
  // decimals in place beforehand.
  void CheckDurationTexts(const TDisplaySettings& settings, const TDurationTexts& rows) {
    for (const auto& [value, expected] : rows) {
      const std::string text = FormatDurationForDisplay(value, 24, settings);
      Check(text == expected, text + " != " + expected);
    }
  }

  // Leaves the new pattern in the caller's settings; the element limit and the decimals stay as
  // the caller set them.
  void CheckZeroDuration(TDisplaySettings& settings, const std::string& pattern, const std::string& expected) {
    settings.Format.DurationFormat() = pattern;
    CheckDurationTexts(settings, {{0, expected}});
  }

  void CheckDurationParsing(const TDisplaySettings& settings, const TDurationParses& rows) {
    for (const auto& [text, expected] : rows) {
      double result = 0;
      Check(TryStrToDuration(text, result, settings.Format), "Could note parse: " + text);
      // The tolerance is relative: 4034.2 may be off by about 0.04, a second by a
      // hundred-thousandth of itself. Both comparisons are strict, so a row has to expect a
      // positive duration; with 0 the range would be empty and the check would fail.
      const double tolerance = expected * 1e-5;
      Check(result > expected - tolerance && result < expected + tolerance,
            text + "(" + NumberText(result) + ") != " + NumberText(expected));
    }
  }

  // The ends of whole-day rows are inclusive; a range with a time of day is taken as it stands.
  void CheckDateRangeTexts(const TDisplaySettings& settings, const std::vector<TDateRangeRow>& rows, bool wholeDays) {
    for (const TDateRangeRow& row : rows) {
      double end = row.End;
      // For positive dates the two fractions cannot cancel out, so a sum other than 0 means that
      // at least one end has a time of day. With wholeDays unset the question is not asked and
      // every end moves on by a day.
      const bool withTime = wholeDays && std::fmod(row.Start, 1.0) + std::fmod(row.End, 1.0) != 0;
      // DateRangeToStr gets an end that is no longer part of the range: 1 to 5 December is passed
      // as 1 December to midnight of the 6th and reads "1-5 Dec 2015". For the rows just past
      // midnight, 0.0000000115 of a day is about 0.994 ms and 0.0000000116 about 1.002 ms, which
      // is why just the latter shows times.
      if (!withTime) end += 1;
      const std::string text = DateRangeToStr(row.Start, end, settings.Format, "-", true);
      Check(text == row.Text, text + " != " + row.Text);
    }
  }

  void TestCurrencyStrings() {
    StartTest("Test currency strings");
    // Walks the enumeration by number up to Count, so a currency added there without a text in
    // CurrencyStringTexts fails the test.
    for (int32_t value = 0; value < static_cast<int32_t>(TCurrencyString::Count); ++value)
      Check(!CurrencyStringTexts.Lookup(TCurrencyString::FromInt(value)).empty());
  }

  // The tables keep one row per line.
  // clang-format off
  void TestDurations() {
    TDisplaySettings settings;
    // With the settings as constructed, whole days are written in words with singular and plural,
    // and shorter durations as hours, minutes and seconds of two digits each.
    CheckDurationTexts(settings, {{400, "400 days"},
                                  {2, "2 days"},
                                  {1, "1 day"},
                                  {0.5, "12:00:00"},
                                  {0.25, "06:00:00"},
                                  {H, "01:00:00"},
                                  {2 * M, "00:02:00"},
                                  {24 * S, "00:00:24"},
                                  {S, "00:00:01"}});

    // In a pattern, the text in braces follows the number of the unit before it: "nnn{m }" writes
    // 2 minutes as "2m ". The expected texts show that the blank after the last unit is dropped.
    settings.Format.DurationFormat() = "nnn{m }sss{s }z{ms }";
    settings.MaxDecimals = 1;
    settings.MinDecimals = 0;
    settings.Format.DurationElements = 3;
    // Units of zero are left out at the start and the end but kept in between: 2 minutes and 0.02
    // seconds need the "0s" in "2m 0s 20ms", while 3.2 seconds begin with "3s".
    CheckDurationTexts(settings, {{2 * M + 2 * S, "2m 2s"},
                                  {3.2 * S, "3s 200ms"},
                                  {3.0001 * S, "3s"},
                                  {2 * M + 0.02 * S, "2m 0s 20ms"}});

    // Two elements reach from minutes to seconds. The 20 ms fall away, the seconds are then a
    // trailing zero, and "2m" remains.
    settings.Format.DurationElements = 2;
    CheckDurationTexts(settings, {{2 * M + 0.02 * S, "2m"}});

    // The value is about 36 minutes and 7.04 seconds. A year or a month as the first unit of the
    // pattern must make no difference to such a short duration.
    for (const char* pattern : {"y{y }dd{d }hhh{h }nnn{m }sss{s }", "m{m }dd{d }hhh{h }nnn{m }sss{s }"}) {
      settings.Format.DurationFormat() = pattern;
      CheckDurationTexts(settings, {{0.025081469902943354, "36m 7s"}});
    }

    settings.Format.DurationFormat() = "dd{d }hhh{h }nnn{m }sss{s}";
    // Zero sets no limit on the elements: 1.356 days give all four units, since 0.356 days are
    // 8.544 hours, 0.544 hours are 32.64 minutes, and 0.64 minutes are 38.4 seconds.
    settings.Format.DurationElements = 0;
    CheckDurationTexts(settings, {{400 + 2 * M, "400d 0h 2m"},
                                  {400, "400d"},
                                  {2, "2d"},
                                  {1.356, "1d 8h 32m 38.4s"},
                                  {1, "1d"},
                                  {0.75, "18h"},
                                  {0.65, "15h 36m"},
                                  {0.5, "12h"},
                                  {0.356, "8h 32m 38.4s"},
                                  {0.35557, "8h 32m 1.2s"},
                                  {0.25, "6h"},
                                  {0.1245, "2h 59m 16.8s"},
                                  {0.1, "2h 24m"},
                                  {H, "1h"},
                                  {2 * M, "2m"},
                                  {24 * S, "24s"},
                                  {0.00025, "21.6s"},
                                  {1.3 * S, "1.3s"},
                                  {S, "1s"},
                                  {0, "0s"},
                                  {7 * H, "7h"}});

    // With the limit of 2, the last unit shown takes up the rest by rounding: 1.356 days are 1 day
    // and 8.544 hours, hence "1d 9h", and 0.356 days are 8 hours and 32.64 minutes, hence "8h
    // 33m". Counting starts at the first unit that is not zero, so 0.65 days still show hours and
    // minutes.
    settings.Format.DurationElements = 2;
    CheckDurationTexts(settings, {{400 + 2 * M, "400d"},
                                  {400, "400d"},
                                  {2, "2d"},
                                  {1.356, "1d 9h"},
                                  {1, "1d"},
                                  {0.75, "18h"},
                                  {0.65, "15h 36m"},
                                  {0.5, "12h"},
                                  {0.356, "8h 33m"},
                                  {0.25, "6h"},
                                  {0.1245, "2h 59m"},
                                  {0.1, "2h 24m"},
                                  {H, "1h"},
                                  {2 * M, "2m"},
                                  {24 * S, "24s"},
                                  {0.00025, "22s"},
                                  {1.3 * S, "1.3s"},
                                  {S, "1s"},
                                  {0, "0s"},
                                  {7 * H, "7h"}});

    // The limit is an upper bound and not a fixed count: 400 days and 2 minutes have no seconds to
    // show, so three elements appear although four are allowed.
    settings.Format.DurationElements = 4;
    CheckDurationTexts(settings, {{400 + 2 * M, "400d 0h 2m"}});

    // A single element has to carry the whole value, so decimals show up in larger units: 1.356
    // days become "1.4d" and 0.1 days "2.4h". They are not kept throughout, as 0.65 days, or 15.6
    // hours, read "16h".
    settings.Format.DurationElements = 1;
    CheckDurationTexts(settings, {{400 + 2 * M, "400d"},
                                  {400, "400d"},
                                  {2, "2d"},
                                  {1.356, "1.4d"},
                                  {1, "1d"},
                                  {0.75, "18h"},
                                  {0.65, "16h"},
                                  {0.5, "12h"},
                                  {0.356, "9h"},
                                  {0.25, "6h"},
                                  {0.1245, "3h"},
                                  {0.1, "2.4h"},
                                  {H, "1h"},
                                  {2 * M, "2m"},
                                  {24 * S, "24s"},
                                  {0.00025, "22s"},
                                  {1.3 * S, "1.3s"},
                                  {S, "1s"},
                                  {0, "0s"}});

    settings.Format.DurationFormat() = "yy{y }mm{mo }ww{w }dd{d }hhh{h }nnn{m }sss{s}";
    settings.Format.DurationElements = 3;
    // The largest unit that fits comes first: 7 days are a week, 29.53 days a month and 365 days a
    // year. A week and an hour read "1w 0d 1h", where the zero days count as one of the three
    // elements.
    CheckDurationTexts(settings, {{1, "1d"},
                                  {7, "1w"},
                                  {10, "1w 3d"},
                                  {7 + H, "1w 0d 1h"},
                                  {14, "2w"},
                                  {29.53, "1mo"},
                                  {365, "1y"}});

    // A zero duration is 0 of the pattern's smallest unit.
    settings.Format.DurationElements = 2;
    CheckZeroDuration(settings, "d{d, }h{h, }n{m}", "0m");
    CheckZeroDuration(settings, "dd{d, }hhh{h, }nnn{m }sss{s}", "0s");
    CheckZeroDuration(settings, "dd{d, }hhh{h, }nnn{m}", "0m");
    CheckZeroDuration(settings, "dd{d, }hhh{h}", "0h");
    CheckZeroDuration(settings, "dd{d}", "0d");
    CheckZeroDuration(settings, "yy{y}", "0y");

    // The unit texts begin with a blank here, yet rows such as "24<.>034<,>2days" leave it out, so
    // parsing must not insist on it.
    settings.Format.DurationFormat() = "mm{ months }ww{ weeks } dd{ days }hhh{ hours }nnn{ minutes }sss{ seconds}";
    // Separators of several characters show that parsing compares whole strings: "4<.>034<,>2" is
    // 4034.2.
    settings.Format.DecimalSeparator() = "<,>";
    settings.Format.ThousandSeparator = "<.>";
    // Text in front of the number is skipped, even when it has a digit of its own: in
    // "3Test4<.>034<,>2 days" the 3 does not count towards the result.
    CheckDurationParsing(settings, {{"a4<.>034<,>2 days", 4034.2},
                                    {"24<.>034<,>2days", 24034.2},
                                    {"4<.>034<,>2days", 4034.2},
                                    {"4<.>034<,>2 days", 4034.2},
                                    {"3Test4<.>034<,>2 days", 4034.2}});

    // The comma is now the decimal separator and also part of the unit texts "y, ", "mth, " and
    // "w, ". "1w, " must still parse as 7 days, without the comma being taken for the start of
    // decimals.
    settings.Format.DecimalSeparator() = ",";
    settings.Format.ThousandSeparator = ".";
    settings.Format.DurationFormat() = "yy{y, }mm{mth, }ww{w, }dd{d }hhh{h }nnn{m }sss{s}";
    // Blanks before, after and between number and unit do not matter, and a unit text may lack its
    // closing blank. The last row adds up its parts, 365 + 29.53 + 7 + 4 = 405.53, which lies
    // within the tolerance of about 0.004.
    CheckDurationParsing(settings, {{"1d", 1},
                                    {"1 d", 1},
                                    {"4d", 4},
                                    {"1w, ", 7},
                                    {"1mth,", 29.53},
                                    {"1y,", 365},
                                    {"1h", H},
                                    {"1m", M},
                                    {"1s", S},
                                    {" 1y,  ", 365},
                                    {"1y, 1mth, 1w, 4d", 405.530694}});
  }

  void TestDateRanges() {
    TDisplaySettings settings;
    // These two settings appear in the rows with a time of day, as in "22 Mar 2017, 10:00".
    settings.Format.TimeFormat = "hh:mm";
    settings.Format.DateTimeSeparator = ", ";
    auto date = [](uint16_t year, uint16_t month, uint16_t day) { return EncodeDate(year, month, day); };
    // A range that fills calendar units exactly is named by them: years before quarters, quarters
    // before months. January to March 2017 is therefore "Q1 2017", February to May 2014 "Feb-May
    // 2014". Weeks run from Monday to Sunday and take the year of their ISO number, so 28 December
    // 2020 to 3 January 2021 is "Week 53 2020". Other ranges name a shared month or year once, at
    // the end.
    CheckDateRangeTexts(settings,
                        {{date(2014, 3, 22), date(2017, 5, 14), "22 Mar 2014-14 May 2017"},
                         {date(2017, 3, 22), date(2017, 5, 14), "22 Mar-14 May 2017"},
                         {date(2015, 12, 1), date(2015, 12, 1), "1 Dec 2015"},
                         {date(2015, 12, 1), date(2015, 12, 5), "1-5 Dec 2015"},
                         {date(2015, 11, 1), date(2015, 12, 5), "1 Nov-5 Dec 2015"},
                         {date(2014, 11, 1), date(2015, 12, 5), "1 Nov 2014-5 Dec 2015"},
                         {date(2014, 11, 1), date(2015, 12, 1), "1 Nov 2014-1 Dec 2015"},
                         {date(2014, 12, 1), date(2015, 12, 1), "1 Dec 2014-1 Dec 2015"},
                         {date(2014, 2, 1), date(2014, 5, 31), "Feb-May 2014"},
                         {date(2014, 2, 1), date(2015, 5, 31), "Feb 2014-May 2015"},
                         {date(2014, 1, 1), date(2015, 12, 31), "2014-2015"},
                         {date(2014, 1, 1), date(2014, 12, 31), "2014"},
                         {date(2017, 6, 26), date(2017, 7, 2), "Week 26 2017"},
                         {date(2017, 6, 26), date(2017, 7, 9), "Week 26-Week 27 2017"},
                         {date(2017, 12, 25), date(2017, 12, 31), "Week 52 2017"},
                         {date(2018, 1, 1), date(2018, 1, 7), "Week 1 2018"},
                         {date(2017, 12, 25), date(2018, 1, 7), "Week 52 2017-Week 1 2018"},
                         {date(2020, 12, 28), date(2021, 1, 3), "Week 53 2020"},
                         {date(2020, 12, 21), date(2021, 1, 3), "Week 52-Week 53 2020"},
                         {date(2017, 1, 1), date(2017, 3, 31), "Q1 2017"},
                         {date(2017, 1, 1), date(2017, 6, 30), "Q1-Q2 2017"},
                         {date(2017, 7, 1), date(2017, 12, 31), "Q3-Q4 2017"},
                         {date(2017, 7, 1), date(2018, 6, 30), "Q3 2017-Q2 2018"}},
                        true);

    // An end less than a millisecond past midnight still counts as a whole day.
    CheckDateRangeTexts(settings,
                        {{42370.0, 42378.0, "1-9 Jan 2016"},
                         {42370.0, 42378.0000000115, "1-9 Jan 2016"},
                         {42370.0, 42378.0000000116, "1 Jan 2016, 00:00-10 Jan 2016, 00:00"}},
                        false);

    // Starting at 10:00 gives each row a time of day, so the ends are passed on unchanged. Equal
    // ends read as one moment, two times on one day share the date, and ends on different days are
    // written out in full, even when exactly 24 hours apart.
    const TDateTime start = EncodeDateTime(2017, 3, 22, 10, 0, 0, 0);
    CheckDateRangeTexts(
        settings,
        {{start, EncodeDateTime(2017, 3, 22, 10, 0, 0, 0), "22 Mar 2017, 10:00"},
         {start, EncodeDateTime(2017, 3, 22, 11, 0, 0, 0), "22 Mar 2017, 10:00-11:00"},
         {start, EncodeDateTime(2017, 3, 23, 11, 30, 0, 0), "22 Mar 2017, 10:00-23 Mar 2017, 11:30"},
         {start, EncodeDateTime(2018, 3, 23, 11, 0, 0, 0), "22 Mar 2017, 10:00-23 Mar 2018, 11:00"},
         {start, EncodeDateTime(2017, 3, 23, 10, 0, 0, 0), "22 Mar 2017, 10:00-23 Mar 2017, 10:00"},
         {start, EncodeDateTime(2017, 4, 22, 10, 0, 0, 0), "22 Mar 2017, 10:00-22 Apr 2017, 10:00"}},
        true);
  }

  // clang-format on

  void TestDurationAddPlusToPositiveNumbers() {
    StartTest("Test Duration AddPlusToPositiveNumbers");
    TDisplaySettings settings;
    struct TVariant {
      const char* SubTest;
      const char* Pattern;
      bool AddPlus;
      // Needs one text for each entry of values, in the same order, because the loop below uses
      // one index for both.
      std::vector<std::string> Texts;
    };
    // The values lie symmetrically around zero, so each positive text has its negative
    // counterpart, and zero shows that it gets no sign in either mode.
    const std::vector<double> values = {-2.5, -1, -0.5, 0, 0.5, 1, 2.5};
    // The space after the sign depends on the format: without a pattern it is "+ 1 day", with
    // "ddd{d}" it is "+1d". Negative texts are the same whether or not the plus is asked for.
    const std::vector<TVariant> variants = {
        {"Test AddPlusToPositiveNumbers not set and no custom format set",
         "",
         false,
         {"- 2 days, 12:00:00", "- 1 day", "- 12:00:00", "00:00:00", "12:00:00", "1 day", "2 days, 12:00:00"}},
        {"Test AddPlusToPositiveNumbers and no custom format set",
         "",
         true,
         {"- 2 days, 12:00:00", "- 1 day", "- 12:00:00", "00:00:00", "+ 12:00:00", "+ 1 day", "+ 2 days, 12:00:00"}},
        {"Test AddPlusToPositiveNumbers not set and custom format set",
         "ddd{d}",
         false,
         {"-2.5d", "-1d", "-0.5d", "0d", "0.5d", "1d", "2.5d"}},
        {"Test AddPlusToPositiveNumbers and custom format set",
         "ddd{d}",
         true,
         {"-2.5d", "-1d", "-0.5d", "0d", "+0.5d", "+1d", "+2.5d"}},
    };
    for (const TVariant& variant : variants) {
      StartSubTest(variant.SubTest);
      // All variants share one settings object, so both the pattern and the plus flag are set each
      // time; an empty pattern brings back the built-in wording.
      settings.Format.DurationFormat() = variant.Pattern;
      settings.AddPlusToPositiveNumbers = variant.AddPlus;
      TDurationTexts rows;
      for (size_t i = 0; i < values.size(); ++i) rows.emplace_back(values[i], variant.Texts[i]);
      CheckDurationTexts(settings, rows);
    }
  }
};

// The tests do not depend on their order, since those that use settings construct their own.
void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestCurrencyStrings();
    tester.TestDurations();
    tester.TestDateRanges();
    tester.TestDurationAddPlusToPositiveNumbers();
  });
}

}  // namespace DudizezAzevoz::UTestFormatSettings
