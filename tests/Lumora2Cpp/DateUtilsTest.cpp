/*
 * Checks how format strings drive both the writing and the reading of dates and times, in good and
 * failing cases. Tables of rows feed parameterised tests for FormatDateTime and ScanDateTime, with
 * one table of results and one of error messages for each. ScanDateTime reports bad input by
 * throwing, and the same rows go through TryScanDateTime, which must return false and leave its
 * out value alone. The plain tests after them cover two-digit years, zero padding, the forms that
 * take their formats from settings, and a round trip through the standard form.
 */
#include "DateUtils.h"

#include "SysUtils.h"
#include "lu/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;

// A TDateTime counts days, so this is one millisecond as a fraction of a day. The tests use parts
// of it as tolerance, because times of day are seldom exact in binary.
constexpr double OneMs = 1.0 / 86400000;

struct FormatRow {
  const char* name;
  TDateTime value;
  const char* format;
  const char* expected;
};

class FormatDateTimeRows : public testing::TestWithParam<FormatRow> {};

TEST_P(FormatDateTimeRows, Writes) {
  const FormatRow& r = GetParam();
  // The language is fixed to English so that the expected day and month names do not depend on the
  // machine's locale.
  EXPECT_EQ(FormatDateTime(r.value, r.format, "en"), r.expected);
}

// Month, day, hour, minute, second and millisecond are 3, 4, 5, 6, 7 and 8, so two swapped fields
// show up in the text. The single digits also tell padded forms from plain ones.
const TDateTime Sample = EncodeDateTime(2021, 3, 4, 5, 6, 7, 8);

// The letters mm mean minutes right after hours and months elsewhere: "hh:mm" gives 05:06, but a
// bracket in between makes "hh[:mm]" give 05:03. The part in double brackets is dropped when the
// milliseconds are zero, while ":ss" in single brackets stays even at zero seconds. Weeks are ISO
// weeks: 3 Jan 2021 is in week 53, and 30 Dec 2024 already in week 1. Negative values run on
// linearly from 30 Dec 1899, so -0.25 is 18:00 on the day before. Year 10000 cannot be written
// with yyyy, but yy still gives 01 for year 10001.
INSTANTIATE_TEST_SUITE_P(
    DateUtils, FormatDateTimeRows,
    testing::Values(
        FormatRow{"AllFieldsPadded", Sample, "dd-mm-yyyy hh:nn:ss.zzz", "04-03-2021 05:06:07.008"},
        FormatRow{"AllFieldsPlain", Sample, "d/m/yy h:n:s.z", "4/3/21 5:6:7.8"},
        FormatRow{"UpperCaseLetters", Sample, "YYYY-MM-DD", "2021-03-04"},
        FormatRow{"MinutesAfterHours", Sample, "hh:mm", "05:06"},
        FormatRow{"MonthBeforeHours", Sample, "mm/dd hh", "03/04 05"},
        FormatRow{"MonthInsideBrackets", Sample, "hh[:mm]", "05:03"},
        FormatRow{"Names", Sample, "ddd dddd mmm mmmm", "Thu Thursday Mar March"},
        FormatRow{"IsoWeek", EncodeDate(2021, 1, 3), "w ww", "53 53"},
        FormatRow{"IsoWeekPadded", EncodeDate(2024, 12, 30), "ww", "01"},
        FormatRow{"MidnightAm", EncodeTime(0, 30, 0, 0), "hh:nn ampm", "12:30 AM"},
        FormatRow{"AfternoonPm", EncodeTime(13, 5, 0, 0), "hh:nn AMPM", "01:05 PM"},
        FormatRow{"NoonPlainHour", EncodeTime(12, 0, 0, 0), "h ampm", "12 PM"},
        FormatRow{"OptionalMsDropped", EncodeTime(12, 30, 0, 0), "hh:nn[:ss[[.zzz]]]", "12:30:00"},
        FormatRow{"OptionalMsKept", EncodeTime(12, 30, 0, 1), "hh:nn[:ss[[.zzz]]]", "12:30:00.001"},
        FormatRow{"OptionalMsKept120", EncodeTime(12, 30, 45, 120), "hh:nn[:ss[[.zzz]]]", "12:30:45.120"},
        FormatRow{"EscapedLetter", Sample, "\\d", "d"},
        FormatRow{"EscapedRunBreak", Sample, "d\\d", "4d"},
        FormatRow{"EscapedClosingBracketAtEnd", Sample, "dd\\]", "04"},
        FormatRow{"LiteralsKeepCase", Sample, "dd.Mm.yyyy T", "04.03.2021 T"},
        FormatRow{"NegativeLinear", -0.25, "yyyy-mm-dd hh:nn", "1899-12-29 18:00"},
        FormatRow{"YearOutOfRange", EncodeDate(9999, 12, 31) + 1, "dd yyyy", "<Unable to display date>"},
        FormatRow{"YearBeyondSpanTwoDigits", EncodeDate(9999, 12, 31) + 367, "yy", "01"}),
    [](const testing::TestParamInfo<FormatRow>& row) { return std::string(row.param.name); });

TEST(DateUtils, FormatInLocaleLanguage) {
  EXPECT_EQ(FormatDateTime(Sample, "dddd d mmmm", "de"), "Donnerstag 4 März");
  // A tag with a region still finds the names of its language, and they keep that language's own
  // case, lower case here.
  EXPECT_EQ(FormatDateTime(Sample, "dddd d mmmm", "nl-nl"), "donderdag 4 maart");
}

struct ErrorRow {
  const char* name;
  const char* format;
  // The part after "At" is the run of letters or the sign that was refused, in lower case: "Y-mm"
  // is quoted as given but ends in "At y".
  const char* message;
};

class FormatDateTimeErrors : public testing::TestWithParam<ErrorRow> {};

TEST_P(FormatDateTimeErrors, Throw) {
  const ErrorRow& r = GetParam();
  try {
    FormatDateTime(Sample, r.format, "en");
    // Reached only if the call returns. FAIL records the failure and leaves the test, so the
    // missing exception cannot go unnoticed.
    FAIL() << "no throw";
  } catch (const lu::parse_error& e) {
    // Both sides are C strings, so EXPECT_STREQ is needed: EXPECT_EQ would compare the pointers.
    EXPECT_STREQ(e.what(), r.message);
  }
}

// A run of a known letter must have a permitted length: one or three y, five d and two z are
// refused. The last row's format ends in a single backslash, which has nothing to escape and gets
// a message of its own.
INSTANTIATE_TEST_SUITE_P(
    DateUtils, FormatDateTimeErrors,
    testing::Values(ErrorRow{"ThreeYearLetters", "yyy", "Invalid date/time format string: yyy. At yyy"},
                    ErrorRow{"OneYearLetter", "Y-mm", "Invalid date/time format string: Y-mm. At y"},
                    ErrorRow{"FiveDayLetters", "ddddd", "Invalid date/time format string: ddddd. At ddddd"},
                    ErrorRow{"TwoMsLetters", "ss.zz", "Invalid date/time format string: ss.zz. At zz"},
                    ErrorRow{"ClosingBracketInside", "hh]:nn", "Invalid date/time format string: hh]:nn. At ]"},
                    ErrorRow{"Braces", "dd{x}", "Invalid date/time format string: dd{x}. At {"},
                    ErrorRow{"TrailingBackslash", "dd\\", "not a valid date format"}),
    [](const testing::TestParamInfo<ErrorRow>& row) { return std::string(row.param.name); });

TEST(DateUtils, NegativeYearInTwoDigitYearIsInvalid) {
  try {
    // Going back 400 days from 1 Jan of year 1 crosses all 366 days of year 0 and ends in year -1.
    // Two digits cannot show a negative year, so this throws, unlike years above 9999.
    FormatDateTime(EncodeDate(1, 1, 1) - 400, "yy", "en");
    FAIL() << "no throw";
  } catch (const lu::parse_error& e) {
    EXPECT_STREQ(e.what(), "not a 'valid' date");
  }
}

struct ScanRow {
  const char* name;
  const char* text;
  const char* format;
  TDateTime expected;
};

class ScanDateTimeRows : public testing::TestWithParam<ScanRow> {};

TEST_P(ScanDateTimeRows, Reads) {
  const ScanRow& r = GetParam();
  // The expected value may be built in another way, as Sample minus 7.008 seconds is, so the last
  // bits can differ. A tenth of a millisecond allows for that and still catches an error of one
  // millisecond.
  EXPECT_NEAR(ScanDateTime(r.text, r.format, "en").Val(), r.expected.Val(), OneMs / 10);
  TDateTime out;
  EXPECT_TRUE(TryScanDateTime(r.text, out, r.format, "en"));
}

// With zzz the digits are read as a decimal fraction: ".5" is 500 ms, ".05" is 50 ms and ".123456"
// is cut to 123. With a single z they are a plain count, so ".45" is 45 ms. On the 12-hour clock
// 12:30 am becomes 0:30, 12:30 PM stays as it is and 1:05 PM becomes 13:05. Names match in any
// case, and optional parts in brackets may be absent from the text.
INSTANTIATE_TEST_SUITE_P(
    DateUtils, ScanDateTimeRows,
    testing::Values(
        ScanRow{"BlanksAround", " 4-3-2021 ", "d-m-yyyy", EncodeDate(2021, 3, 4)},
        ScanRow{"TwoDigitYear", "04-03-21", "dd-mm-yy", EncodeDate(2021, 3, 4)},
        ScanRow{"OptionalSecondsMissing", "12:30", "hh:nn[:ss[[.zzz]]]", EncodeTime(12, 30, 0, 0)},
        ScanRow{"OptionalMsScaled", "12:30:15.5", "hh:nn[:ss[[.zzz]]]", EncodeTime(12, 30, 15, 500)},
        ScanRow{"MsTwoDigits", "12:30:15.05", "hh:nn:ss.zzz", EncodeTime(12, 30, 15, 50)},
        ScanRow{"MsExtraDigitsSkipped", "12:30:15.123456", "hh:nn:ss.zzz", EncodeTime(12, 30, 15, 123)},
        ScanRow{"PlainMs", "1:2:3.45", "h:n:s.z", EncodeTime(1, 2, 3, 45)},
        ScanRow{"WeekdayMatches", "Thursday 04-03-2021", "dddd dd-mm-yyyy", EncodeDate(2021, 3, 4)},
        ScanRow{"ShortNamesAnyCase", "THU 4 mar 2021", "ddd d mmm yyyy", EncodeDate(2021, 3, 4)},
        ScanRow{"LongMonth", "4 march 2021", "d mmmm yyyy", EncodeDate(2021, 3, 4)},
        ScanRow{"AmPmMidnight", "12:30 am", "hh:nn ampm", EncodeTime(0, 30, 0, 0)},
        ScanRow{"AmPmNoon", "12:30 PM", "hh:nn ampm", EncodeTime(12, 30, 0, 0)},
        ScanRow{"AmPmAfternoon", "1:05 PM", "h:nn ampm", EncodeTime(13, 5, 0, 0)},
        ScanRow{"DateAndTime", "2021-03-04 05:06:07.008", "yyyy-mm-dd hh:nn:ss.zzz", Sample},
        ScanRow{"BlankLiteralNotSkipped", "2021-03-04 05:06", "yyyy-mm-dd hh:nn", Sample - (7.008 / 86400)},
        ScanRow{"BeforeZero", "1899-12-29 18:00", "yyyy-mm-dd hh:nn", -0.25}),
    [](const testing::TestParamInfo<ScanRow>& row) { return std::string(row.param.name); });

struct ScanErrorRow {
  const char* name;
  const char* text;
  const char* format;
  const char* message;
};

class ScanDateTimeErrors : public testing::TestWithParam<ScanErrorRow> {};

TEST_P(ScanDateTimeErrors, ThrowWithMessage) {
  const ScanErrorRow& r = GetParam();
  try {
    ScanDateTime(r.text, r.format, "en");
    FAIL() << "no throw";
  } catch (const lu::parse_error& e) {
    EXPECT_STREQ(e.what(), r.message);
  }
  // A start value that no row could produce, so that a write to out on failure is seen.
  TDateTime out = 42.0;
  EXPECT_FALSE(TryScanDateTime(r.text, out, r.format, "en"));
  EXPECT_EQ(out.Val(), 42.0);
}

// Padded fields take a fixed number of characters: dd takes "4x" and quotes it, and nn takes "-1",
// a number that then fails as a time. A plain d stops at the first non-digit, so "x-03" leaves it
// an empty text. "Friday" is a valid name but contradicts the date, a Thursday, and fails for
// that. "Fri" does not match dddd and consumes nothing, so the blank after it in the format is
// what is reported missing. Week numbers can be written but not read.
INSTANTIATE_TEST_SUITE_P(
    DateUtils, ScanDateTimeErrors,
    testing::Values(
        ScanErrorRow{"NoDay", "2021-03", "yyyy-mm", "invalid EncodeDate"},
        ScanErrorRow{"NoYear", "04-03", "dd-mm", "invalid EncodeDate"},
        ScanErrorRow{"February31", "31-02-2021", "dd-mm-yyyy", "invalid EncodeDate"},
        ScanErrorRow{"YearZero", "01-01-0000", "dd-mm-yyyy", "invalid EncodeDate"},
        ScanErrorRow{"WrongLiteral", "04/03/2021", "dd-mm-yyyy", "literal not found: -"},
        ScanErrorRow{"TextTooShort", "04-03-21", "dd-mm-yyyy", "parse error"},
        ScanErrorRow{"NoDigits", "x-03-2021", "d-mm-yyyy", "Cannot convert '' to int32"},
        ScanErrorRow{"NotDigits", "4x-03-2021", "dd-mm-yyyy", "Cannot convert '4x' to int32"},
        ScanErrorRow{"NoMsDigits", "12:30:15.", "hh:nn:ss.zzz", "Cannot convert '' to int32"},
        ScanErrorRow{"Unparsed", "12:30 x", "hh:nn", "unparsed characters: x"},
        ScanErrorRow{"WrongWeekday", "Friday 04-03-2021", "dddd dd-mm-yyyy", "Error"},
        ScanErrorRow{"UnmatchedWeekdayConsumesNothing", "Fri 04-03-2021", "dddd dd-mm-yyyy",
                     "literal not found:  "},
        ScanErrorRow{"BadAmPm", "12:30 xm", "hh:nn ampm", "invalid ampm token: xm"},
        ScanErrorRow{"Hour25", "25:00", "hh:nn", "invalid EncodeTime"},
        ScanErrorRow{"NegativeMinutes", "10:-1", "hh:nn", "invalid EncodeTime"},
        ScanErrorRow{"WeekNotReadable", "1", "w", "Invalid date/time format string: w. At w"},
        ScanErrorRow{"TwoMsLetters", "1", "zz", "Invalid date/time format string: zz. At zz"},
        ScanErrorRow{"TrailingBackslash", "1", "d\\", "not a valid date format"}),
    [](const testing::TestParamInfo<ScanErrorRow>& row) { return std::string(row.param.name); });

// The result lies between 50 years before the reference and 49 years after it. For 2026 that is
// 1976 to 2075, so 75 becomes 2075 and 76 becomes 1976. The rows sit on both sides of that edge
// and cover references at the start and in the middle of a century.
TEST(DateUtils, ExpandTwoDigitYear) {
  struct Row {
    int32_t twoDigits, reference, expected;
  } rows[] = {{0, 2026, 2000}, {75, 2026, 2075}, {76, 2026, 1976}, {99, 2026, 1999},
              {49, 2000, 2049}, {50, 2000, 1950}, {0, 2050, 2000}, {99, 2050, 2099}};
  for (const Row& r : rows) EXPECT_EQ(ExpandTwoDigitYear(r.twoDigits, r.reference), r.expected) << r.twoDigits;
  // Keeps anything the failing assertion prints to stderr out of the test's own output.
  testing::internal::CaptureStderr();
  try {
    ExpandTwoDigitYear(100, 2026);
    FAIL() << "no throw";
  } catch (const std::runtime_error& e) {
    // The expected text holds the source line of the assertion, so moving that code in
    // DateUtils.cpp means changing the number here. Matching a part leaves the rest of the message
    // free.
    EXPECT_THAT(std::string(e.what()), HasSubstr("DateUtils.cpp(817): Assertion failed: twoDigitYear >= 0"))
        << e.what();
  }
  // Ends the capture and drops its text. gtest allows one stderr capture at a time, so a later one
  // could not start without this.
  testing::internal::GetCapturedStderr();
}

TEST(DateUtils, IntToStrPadded) {
  EXPECT_EQ(IntToStrPadded(7, 3), "007");
  EXPECT_EQ(IntToStrPadded(123, 3), "123");
  EXPECT_EQ(IntToStrPadded(0, 1), "0");
  // A value must fit its width: zero digits are refused even for 0, and 1234 in three digits
  // throws instead of being widened or cut.
  EXPECT_THROW(IntToStrPadded(0, 0), lu::parse_error);
  EXPECT_THROW(IntToStrPadded(1234, 3), lu::parse_error);
}

TEST(DateUtils, SettingsForms) {
  TFormatSettings s;
  s.DateFormat = "dd.mm.yyyy";
  s.TimeFormat = "hh:nn";
  s.DateTimeSeparator = ", ";
  // TimeFormat has no seconds, so the 7.008 seconds of Sample are lost here; the value read back
  // below is compared with 05:06:00 for that reason.
  EXPECT_EQ(DateTimeToStr(Sample, s), "04.03.2021, 05:06");
  EXPECT_EQ(DateToStr(Sample, s), "04.03.2021");
  EXPECT_EQ(TimeToStr(Sample, s), "05:06");
  TDateTime out;
  ASSERT_TRUE(TryStrToDateTime("04.03.2021, 05:06", out, s));
  EXPECT_NEAR(out.Val(), EncodeDateTime(2021, 3, 4, 5, 6, 0, 0).Val(), OneMs / 10);
  ASSERT_TRUE(TryStrToDate("04.03.2021", out, s));
  // Dates without a time are whole numbers of days, which a double holds exactly, so no tolerance
  // is needed.
  EXPECT_EQ(out.Val(), EncodeDate(2021, 3, 4).Val());
  EXPECT_EQ(StrToDate("04.03.2021", s).Val(), EncodeDate(2021, 3, 4).Val());
  ASSERT_TRUE(TryStrToTime("05:06", out, s));
  EXPECT_FALSE(TryStrToTime("05-06", out, s));
  // Without settings the text is read in the standard form, year first. Seconds may be missing,
  // but a date in the dotted form of the settings above is refused.
  EXPECT_NEAR(StrToDateTime("2021-03-04 05:06:07.008").Val(), Sample.Val(), OneMs / 10);
  EXPECT_NEAR(StrToDateTime("2021-03-04 05:06").Val(), EncodeDateTime(2021, 3, 4, 5, 6, 0, 0).Val(), OneMs / 10);
  EXPECT_THROW(StrToDateTime("04.03.2021"), lu::parse_error);
}

// Writing and reading back the standard form over a spread of moments.
TEST(DateUtils, StandardFormRoundTrips) {
  // The step of roughly 997 days gives about 3,660 moments over the whole calendar, and its
  // fraction moves the time of day at each step.
  for (double v = EncodeDate(1, 1, 1); v < EncodeDate(9999, 12, 31); v += 997.1234567) {
    // The text goes down to milliseconds, so the value is rounded to a whole one first. Otherwise
    // up to half a millisecond would be lost in writing, more than the quarter allowed below. Near
    // the year 9999 neighbouring doubles are about 0.04 ms apart, which still fits in that limit.
    const TDateTime exact = std::round(v * 86400000) / 86400000;
    const std::string text = DateTimeToStr(exact, StandardFormatSettings);
    ASSERT_NEAR(StrToDateTime(text).Val(), exact.Val(), OneMs / 4) << text;
  }
}

}  // namespace
