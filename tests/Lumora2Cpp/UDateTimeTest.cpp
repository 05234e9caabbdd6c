/*
 * Checks the arithmetic of TDateTime, a count of days from 1899-12-30 whose fraction is the time
 * of day, also for negative values. Small helpers decode a value into fields and text, so that
 * failures read as dates. One test walks the whole calendar and compares digests, table suites
 * cover valid and refused fields, and the rest cover month and hour steps, working days, Qt
 * conversion, the clock and file times. The clock test changes the time zone of the whole process
 * and has to put it back before it ends.
 */
#include "UDateTime.h"

#include "DateUtils.h"
#include "UDateTimeClock.h"
#include "fixtures/common/ErrorText.h"
#include "lu/exception.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>

namespace {

using namespace DudizezAzevoz;

// One millisecond as a part of a day: 24 * 60 * 60 * 1000 = 86400000.
constexpr double OneMs = 1.0 / 86400000;

// The members have the types that DecodeDate and DecodeTime write through their output parameters;
// the year is signed and wider because values can lie before year 1 or far after 9999.
struct Fields {
  int32_t Year;
  uint16_t Month, Day, Hour, Min, Sec, MSec;
};

Fields Decode(TDateTime v) {
  Fields f{};
  DecodeDate(v, f.Year, f.Month, f.Day);
  DecodeTime(v, f.Hour, f.Min, f.Sec, f.MSec);
  return f;
}

std::string Text(const Fields& f) {
  // Large enough for extreme fields too: an 11-character year, six 5-digit numbers and six
  // separators make 47 characters and the terminator.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u.%03u", f.Year, f.Month, f.Day, f.Hour, f.Min, f.Sec,
                f.MSec);
  return buf;
}

std::string DecodedText(TDateTime v) { return Text(Decode(v)); }

// Every day of 0001-01-01 .. 9999-12-31 against digests made with Python's
// datetime (data/make_calendar_digests.py): encoding, decoding, weekday, day
// of the year and ISO week.
TEST(DateTimeCalendar, EveryDayMatchesOutsideReference) {
  // The key is the year divided by 100, the value the digest of all days in those years. The
  // included text supplies the entries of this initializer list.
  const std::map<int, uint64_t> expected = {
#include "data/CalendarDigests.inc"
  };
  std::map<int, uint64_t> actual;
  const int64_t first = static_cast<int64_t>(EncodeDate(1, 1, 1).Val());
  const int64_t last = static_cast<int64_t>(EncodeDate(9999, 12, 31).Val());
  ASSERT_EQ(first, -693593);
  // Runs over 3652059 days, from -693593 to 2958465, stepping an integer so that no rounding error
  // builds up.
  for (int64_t serial = first; serial <= last; ++serial) {
    const TDateTime v = static_cast<double>(serial);
    int32_t y;
    uint16_t m, d;
    DecodeDate(v, y, m, d);
    char line[96];
    // These bytes are what the digest covers, so the order of the fields, the blanks and the line
    // end must stay in step with the reference script. The first day gives "-693593 1 1 1 1 1 1":
    // year, month, day, Monday, day 1, week 1.
    const int n = std::snprintf(line, sizeof line, "%lld %d %u %u %u %u %u\n", static_cast<long long>(serial), y, m, d,
                                DayOfTheWeek(v), DayOfTheYear(v), WeekOfTheYear(v));
    // The start value is stored only on the first day of a group; later days find the entry and
    // carry its digest on. Years 1 to 99 share key 0, and a mismatch in the final comparison thus
    // points to a span of years.
    auto [it, fresh] = actual.try_emplace(y / 100, 0xCBF29CE484222325ULL);
    for (int i = 0; i < n; ++i) it->second = (it->second ^ static_cast<unsigned char>(line[i])) * 0x100000001B3ULL;
    // The encoder is the inverse, and a time of day does not move the date.
    TDateTime encoded;
    // Fatal checks stop at the first bad day; otherwise one mistake could print millions of
    // failures.
    ASSERT_TRUE(TryEncodeDate(static_cast<uint16_t>(y), m, d, encoded)) << line;
    ASSERT_EQ(encoded.Val(), v.Val()) << line;
    int32_t y2;
    uint16_t m2, d2;
    // For negative serials this shows that the day is found by rounding down: -1 + 0.75 = -0.25
    // still belongs to day -1, where cutting off the fraction would give day 0.
    DecodeDate(v + 0.75, y2, m2, d2);
    ASSERT_TRUE(y2 == y && m2 == m && d2 == d) << line;
    // 25569 is the serial of 1970-01-01, so that day must give 0.
    ASSERT_EQ(DaysSinceUnixEpoch(v + 0.75), serial - 25569) << line;
  }
  // Comparing whole maps also catches a group of years that is missing on either side.
  EXPECT_EQ(actual, expected);
}

struct DateRow {
  const char* name;
  uint16_t y, m, d;
  bool valid;
  // Read only when valid is true; refused rows carry 0 as a filler.
  double value;
};

class EncodeDateRows : public testing::TestWithParam<DateRow> {};

TEST_P(EncodeDateRows, EncodesOrRejects) {
  const DateRow& r = GetParam();
  // A start value that no row expects, so a write to the output on failure would show.
  TDateTime out = 123.0;
  EXPECT_EQ(TryEncodeDate(r.y, r.m, r.d, out), r.valid);
  if (r.valid) {
    EXPECT_EQ(out.Val(), r.value);
    EXPECT_EQ(EncodeDate(r.y, r.m, r.d).Val(), r.value);
  } else {
    EXPECT_EQ(out.Val(), 123.0) << "output must stay untouched";
    try {
      EncodeDate(r.y, r.m, r.d);
      // FAIL returns from the test body without throwing, so the handler below sees only what
      // EncodeDate throws.
      FAIL() << "no throw";
    } catch (const lu::parse_error& e) {
      EXPECT_STREQ(e.what(), "invalid EncodeDate");
    }
    // Midnight is a valid time, so the date alone must cause this exception.
    EXPECT_THROW(EncodeDateTime(r.y, r.m, r.d, 0, 0, 0, 0), lu::parse_error);
  }
}

// 1900 is divisible by 100 but not by 400 and has no 29 February, while 2000 has one. Serial 0 and
// its neighbour -1 check the change of sign.
INSTANTIATE_TEST_SUITE_P(
    DateTime, EncodeDateRows,
    testing::Values(DateRow{"Zero", 1899, 12, 30, true, 0}, DateRow{"UnixEpoch", 1970, 1, 1, true, 25569},
                    DateRow{"LeapDay2000", 2000, 2, 29, true, 36585}, DateRow{"Before1900", 1899, 12, 29, true, -1},
                    DateRow{"LastYear", 9999, 12, 31, true, 2958465}, DateRow{"NoLeapDay1900", 1900, 2, 29, false, 0},
                    DateRow{"YearZero", 0, 1, 1, false, 0}, DateRow{"Month13", 2021, 13, 1, false, 0},
                    DateRow{"Month0", 2021, 0, 1, false, 0}, DateRow{"April31", 2021, 4, 31, false, 0},
                    DateRow{"Day0", 2021, 1, 0, false, 0}),
    [](const testing::TestParamInfo<DateRow>& row) { return std::string(row.param.name); });

struct TimeRow {
  const char* name;
  uint16_t h, n, s, z;
  bool valid;
  double value;
};

class EncodeTimeRows : public testing::TestWithParam<TimeRow> {};

TEST_P(EncodeTimeRows, EncodesOrRejects) {
  const TimeRow& r = GetParam();
  TDateTime out = 7.0;
  EXPECT_EQ(TryEncodeTime(r.h, r.n, r.s, r.z, out), r.valid);
  if (r.valid) {
    // Allows a few units in the last place, because the row's 1 - OneMs and the encoder's own sum
    // may round differently.
    EXPECT_DOUBLE_EQ(out.Val(), r.value);
    EXPECT_DOUBLE_EQ(EncodeTime(r.h, r.n, r.s, r.z).Val(), r.value);
  } else {
    EXPECT_EQ(out.Val(), 7.0);
    try {
      EncodeTime(r.h, r.n, r.s, r.z);
      FAIL() << "no throw";
    } catch (const lu::parse_error& e) {
      EXPECT_STREQ(e.what(), "invalid EncodeTime");
    }
    try {
      // The date is valid here, so the bad time is what fails, and the message names
      // EncodeDateTime rather than EncodeTime.
      EncodeDateTime(2021, 1, 1, r.h, r.n, r.s, r.z);
      FAIL() << "no throw";
    } catch (const lu::parse_error& e) {
      EXPECT_STREQ(e.what(), "invalid EncodeDateTime");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    DateTime, EncodeTimeRows,
    testing::Values(TimeRow{"Noon", 12, 0, 0, 0, true, 0.5}, TimeRow{"LastMs", 23, 59, 59, 999, true, 1 - OneMs},
                    TimeRow{"Hour24", 24, 0, 0, 0, false, 0}, TimeRow{"Minute60", 0, 60, 0, 0, false, 0},
                    TimeRow{"Second60", 0, 0, 60, 0, false, 0}, TimeRow{"Ms1000", 0, 0, 0, 1000, false, 0}),
    [](const testing::TestParamInfo<TimeRow>& row) { return std::string(row.param.name); });

TEST(DateTime, EncodeDateTimeAddsTheTimeOnTheLinearScale) {
  EXPECT_DOUBLE_EQ(EncodeDateTime(1970, 1, 1, 6, 0, 0, 0).Val(), 25569.25);
  // 1899-12-29 is -1 and 18:00 is 0.75, which add up to -0.25. The time is added for negative
  // dates as well, not subtracted.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 29, 18, 0, 0, 0).Val(), -0.25);
}

// The value is split by rounding down: -1.5 is day -2 plus 0.5, thus noon on 1899-12-28. Rounding
// to the millisecond comes before the split, so 0.4 ms before midnight becomes 00:00 of the next
// day with the date moved along, while 0.6 ms before it stays at 23:59:59.999.
TEST(DateTime, DecodeIsLinearAndRoundsToTheMillisecond) {
  struct Row {
    double value;
    const char* text;
  } rows[] = {
      {0, "1899-12-30 00:00:00.000"},
      {-0.25, "1899-12-29 18:00:00.000"},
      {-1.5, "1899-12-28 12:00:00.000"},
      {25569 + 0.5 + OneMs * 8, "1970-01-01 12:00:00.008"},
      {1 - OneMs * 0.4, "1899-12-31 00:00:00.000"},
      {1 - OneMs * 0.6, "1899-12-30 23:59:59.999"},
      {-OneMs * 0.4, "1899-12-30 00:00:00.000"},
      {-OneMs * 0.6, "1899-12-29 23:59:59.999"},
  };
  for (const Row& r : rows) EXPECT_EQ(DecodedText(r.value), r.text) << r.value;
}

TEST(DateTime, DecodeSurvivesValuesOutsideTheCalendar) {
  // In C++ converting such a double to an integer is undefined, so the decoders must bound it
  // first. Only the ranges of the fields are checked, since no date is right for these values.
  for (double v : {1e300, -1e300, std::nan(""), HUGE_VAL}) {
    Fields f = Decode(v);
    EXPECT_GE(f.Month, 1);
    EXPECT_LE(f.Month, 12);
    EXPECT_LE(f.Hour, 23);
    EXPECT_GE(DayOfTheWeek(v), 1);
    EXPECT_LE(DayOfTheWeek(v), 7);
  }
}

// Weekdays run from 1 for Monday to 7 for Sunday; 25569, a Thursday, gives 4. -0.25 lies on day -1
// and so is a Friday like -1 itself.
TEST(DateTime, DayOfTheWeekAroundTheEpochs) {
  struct Row {
    double value;
    uint16_t weekday;
  } rows[] = {{0, 6}, {25569, 4}, {-1, 5}, {-0.25, 5}, {25569 - 4, 7}, {25569 - 5, 6}, {25569 - 11, 7}};
  for (const Row& r : rows) EXPECT_EQ(DayOfTheWeek(r.value), r.weekday) << r.value;
}

TEST(DateTime, EncodeDateDayRunsOutsideTheYear) {
  // The day number is an offset from the start of the year and may overrun it: day 0 is the last
  // day of the year before, and day 366 of the 365-day 2021 is 1 January 2022.
  EXPECT_EQ(EncodeDateDay(2021, 0).Val(), EncodeDate(2020, 12, 31).Val());
  EXPECT_EQ(EncodeDateDay(2021, 1).Val(), EncodeDate(2021, 1, 1).Val());
  EXPECT_EQ(EncodeDateDay(2021, 366).Val(), EncodeDate(2022, 1, 1).Val());
  EXPECT_EQ(EncodeDateDay(2020, 366).Val(), EncodeDate(2020, 12, 31).Val());
  try {
    // Only the day may run over; year 0 is still refused.
    EncodeDateDay(0, 1);
    FAIL() << "no throw";
  } catch (const lu::parse_error& e) {
    EXPECT_STREQ(e.what(), "invalid EncodeDate");
  }
}

// The months are counted through from the year: May 2021 less 17 is December 2019. A day the
// target month lacks becomes its last day, so 31 January plus one month is 28 or 29 February. The
// time of day is carried over, also for -0.25, which is 18:00 on 1899-12-29.
TEST(DateTime, IncMonthClampsTheDayAndKeepsTheTime) {
  struct Row {
    TDateTime from;
    int32_t months;
    TDateTime to;
  } rows[] = {
      {EncodeDateTime(2021, 1, 31, 10, 0, 0, 0), 1, EncodeDateTime(2021, 2, 28, 10, 0, 0, 0)},
      {EncodeDate(2021, 3, 31), -1, EncodeDate(2021, 2, 28)},
      {EncodeDate(2020, 1, 31), 1, EncodeDate(2020, 2, 29)},
      {EncodeDateTime(2021, 11, 15, 23, 59, 59, 999), 2, EncodeDateTime(2022, 1, 15, 23, 59, 59, 999)},
      {EncodeDate(2021, 5, 5), -17, EncodeDate(2019, 12, 5)},
      {EncodeDate(2021, 3, 28) + 2.5 / 24, 12, EncodeDate(2022, 3, 28) + 2.5 / 24},
      {-0.25, 1, EncodeDateTime(1900, 1, 29, 18, 0, 0, 0)},
  };
  for (const Row& r : rows) {
    const TDateTime got = IncMonth(r.from, r.months);
    // 1e-9 of a day is about 0.09 ms, wide enough for rounding in the sums but far below one
    // millisecond.
    EXPECT_NEAR(got.Val(), r.to.Val(), 1e-9) << DecodedText(r.from) << " + " << r.months << " = " << DecodedText(got);
  }
}

TEST(DateTime, IncHourMovesByPartsOfADay) {
  const TDateTime moment = EncodeDateTime(2021, 3, 1, 6, 30, 0, 0);
  // Exact comparison works because these steps, 0, -0.5 and 1.5 days, have exact binary values.
  EXPECT_EQ(IncHour(moment, 0).Val(), moment.Val());
  EXPECT_EQ(IncHour(moment, -12).Val(), moment.Val() - 0.5);
  EXPECT_EQ(IncHour(moment, 36).Val(), moment.Val() + 1.5);
}

TEST(DateTime, IncMonthStaysWithinTheCalendar) {
  const std::string outside = "IncMonth: the value lies outside the calendar.";
  // Days of the toolkit's calendar, which has no year 0: the year before 1 is -1.
  const auto day = [](int year, int month, int dayOfMonth) {
    // Turns a Julian day number into a serial through its distance from the Unix epoch. Years such
    // as -1 or 178958991 don't fit the 16-bit year fields used for encoding above.
    return TDateTime(static_cast<double>(QDate(year, month, dayOfMonth).toJulianDay() - UnixEpochJulianDay +
                                         UnixDateDelta));
  };
  struct Row {
    const char* name;
    TDateTime from;
    // The extremes need a month count wider than 32 bits: January 2021 is month 24252 from year 0,
    // and INT32_MAX more makes 2147507899, which divided by 12 is year 178958991 with remainder 7,
    // thus August.
    int32_t months;
    std::string error;  // empty: the result is to
    TDateTime to;
  } rows[] = {
      {"LastMonth", EncodeDate(9999, 11, 30), 1, "", EncodeDate(9999, 12, 30)},
      {"FirstMonth", EncodeDate(1, 2, 28), -1, "", EncodeDate(1, 1, 28)},
      {"WholeCalendar", EncodeDate(1, 1, 31), 9999 * 12 - 1, "", EncodeDate(9999, 12, 31)},
      {"IntoYear10000", EncodeDate(9999, 12, 15) + 10.0 / 24, 1, "", day(10000, 1, 15) + 10.0 / 24},
      {"PastTheLastMonth", EncodeDate(9999, 12, 31), 2, "", day(10000, 2, 29)},
      {"BeforeTheFirstMonth", EncodeDate(1, 1, 15), -1, "", day(-1, 12, 15)},
      {"FromBeforeTheFirstYear", EncodeDate(1, 1, 1) - 1, 12, "", EncodeDate(1, 12, 31)},
      {"MostMonths", EncodeDate(2021, 1, 31), INT32_MAX, "", day(178958991, 8, 31)},
      {"FewestMonths", EncodeDate(2021, 3, 31), INT32_MIN, "", day(-178954951, 7, 31)},
      {"HugeDate", 1e300, 0, outside, 0},
      {"HugeNegativeDate", -1e300, 1, outside, 0},
      {"PastSixtyFourBitMilliseconds", 1.1e14, 1, outside, 0},
      {"Infinity", HUGE_VAL, 1, outside, 0},
      {"NaN", std::nan(""), 1, outside, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.error.empty()) {
      // For the far rows the tolerance amounts to equality: near 6.5e10 days neighbouring doubles
      // lie about 8e-6 apart.
      EXPECT_NEAR(IncMonth(r.from, r.months).Val(), r.to.Val(), 1e-9);
    } else {
      EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([&] { IncMonth(r.from, r.months); }), r.error);
    }
  }
}

TEST(DateTime, WorkDaysBetween) {
  // The working window is 8:00 to 17:00, so a full day counts as 1 and each hour as 1/9.
  const TDateTime a = 8.0 / 24, b = 17.0 / 24;
  const TDateTime monday = EncodeDate(2021, 3, 1);
  struct Row {
    const char* name;
    TDateTime start, end;
    // Monday 9:00 to Tuesday 17:00 gives 8/9 + 1. Friday noon to the Wednesday after the second
    // weekend gives 5/9 + 5 + 2 + 4/9 = 8. Time outside the window and on weekends adds nothing.
    double expected;
  } rows[] = {
      {"MondayToTuesday", monday + 9.0 / 24, monday + 1 + 17.0 / 24, 1 + 8.0 / 9},
      {"SaturdayToMonday", monday - 2 + 10.0 / 24, monday + 12.0 / 24, 4.0 / 9},
      {"WithinMonday", monday + 9.0 / 24, monday + 12.0 / 24, 3.0 / 9},
      {"SaturdayToSunday", monday - 2 + 9.0 / 24, monday - 1 + 12.0 / 24, 0},
      {"BeforeAndAfterWindow", monday + 6.0 / 24, monday + 4 + 20.0 / 24, 5},
      {"OverTwoWeekends", monday + 4 + 12.0 / 24, monday + 16 + 12.0 / 24, 8},
      // Before 1899-12-30 the day of a moment is its value rounded down: 1899-12-28 was a Thursday.
      {"ThursdayToFridayBefore1900", -2 + 9.0 / 24, -1 + 12.0 / 24, 12.0 / 9},
      {"ThursdayEveningToFridayMorningBefore1900", -2 + 18.0 / 24, -1 + 6.0 / 24, 0},
      {"WithinFridayBefore1900", -1 + 9.0 / 24, -1 + 12.0 / 24, 3.0 / 9},
  };
  for (const Row& r : rows) EXPECT_NEAR(WorkDaysBetween(r.start, r.end, a, b), r.expected, 1e-12) << r.name;
}

TEST(DateTime, QDateTimeConversionKeepsTheFields) {
  const TDateTime v = EncodeDateTime(2021, 3, 4, 5, 6, 7, 8);
  const QDateTime q = DateTimeToQDateTime(v);
  EXPECT_EQ(q.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(q.date(), QDate(2021, 3, 4));
  EXPECT_EQ(q.time(), QTime(5, 6, 7, 8));
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(q).Val(), v.Val());
  // Any time specification: the fields count, not the instant.
  const QDateTime utc(QDate(2021, 3, 4), QTime(5, 6, 7, 8), Qt::UTC);
  // Three hours east of UTC, thus another instant than the UTC value with the same fields, yet it
  // must convert to the same number.
  const QDateTime offset(QDate(2021, 3, 4), QTime(5, 6, 7, 8), Qt::OffsetFromUTC, 3 * 3600);
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(utc).Val(), v.Val());
  EXPECT_DOUBLE_EQ(QDateTimeToDateTime(offset).Val(), v.Val());
  EXPECT_EQ(DateTimeToQDateTime(-0.25).time(), QTime(18, 0));
}

TEST(DateTime, TodayIsTheDateOfNow) {
  const TDateTime today = Today();
  const TDateTime now = Now();
  // Today is read again after Now: if both dates agree, Now fell on that day and the comparisons
  // below hold. Without this, a run across midnight could fail.
  if (Today().Val() != today.Val()) GTEST_SKIP() << "midnight passed";
  EXPECT_EQ(today.Val(), std::floor(today.Val()));
  EXPECT_GE(now.Val(), today.Val());
  EXPECT_LT(now.Val(), today.Val() + 1);
}

// A start kept as a clock reading is turned into the local time of that instant: the zone's wall clock on
// either side of a daylight-saving change, as the local time read then would have been.
TEST(DateTime, AClockReadingBecomesTheLocalTimeOfItsInstant) {
  const char* zone = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer that getenv returned; from here on zone
  // serves only to tell whether the variable was set.
  const std::string saved = zone ? zone : "";
  setenv("TZ", "Europe/Berlin", 1);
  // Makes the C library read the changed variable; the same call is needed again after it is
  // restored.
  tzset();
  struct Row {
    const char* name;
    int64_t utcMs;
    TDateTime local;
  };
  // Builds the instants in UTC, so they don't depend on the zone under test.
  const auto at = [](int y, int mo, int d, int h, int mi, int s, int ms) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
  };
  // Berlin is one hour ahead of UTC in winter and two in summer, and both changes fall at 01:00
  // UTC. In spring the clock jumps from 02:00 to 03:00; in autumn it goes from 03:00 back to
  // 02:00, so the last row's later instant has the smaller local value.
  const Row rows[] = {
      {"winter", at(2026, 1, 15, 11, 30, 0, 250), EncodeDateTime(2026, 1, 15, 12, 30, 0, 250)},
      {"before spring change", at(2026, 3, 29, 0, 59, 59, 999), EncodeDateTime(2026, 3, 29, 1, 59, 59, 999)},
      {"after spring change", at(2026, 3, 29, 1, 0, 0, 0), EncodeDateTime(2026, 3, 29, 3, 0, 0, 0)},
      {"before autumn change", at(2026, 10, 25, 0, 59, 59, 999), EncodeDateTime(2026, 10, 25, 2, 59, 59, 999)},
      {"after autumn change", at(2026, 10, 25, 1, 0, 0, 0), EncodeDateTime(2026, 10, 25, 2, 0, 0, 0)},
  };
  for (const Row& r : rows) {
    // The checks in this loop must not be fatal: an early return would leave the changed zone to
    // later tests.
    EXPECT_DOUBLE_EQ(LocalDateTimeAt(r.utcMs).Val(), r.local.Val()) << r.name;
    EXPECT_DOUBLE_EQ(LocalDateTimeAt(r.utcMs).Val(),
                     QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(r.utcMs).toLocalTime()).Val())
        << r.name;
  }
  // An empty TZ is not the same as an unset one, so a variable that was missing before is removed
  // again.
  if (zone) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(DateTime, FileAge) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("a.txt");
  // 0 stands for "no file time", and a directory gets it as well.
  EXPECT_EQ(FileAge(path.toStdString()).Val(), 0.0) << "missing file";
  EXPECT_EQ(FileAge(dir.path().toStdString()).Val(), 0.0) << "directory";
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("x");
  // The data must reach the file before its time is set; a buffered write at close would stamp it
  // with the current time.
  ASSERT_TRUE(file.flush());
  ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9)), QFileDevice::FileModificationTime));
  file.close();
  // The time set above is local, and so is the result; one millisecond is left for rounding.
  EXPECT_NEAR(FileAge(path.toStdString()).Val(), EncodeDateTime(2020, 5, 6, 7, 8, 9, 0).Val(), OneMs);
}

}  // namespace
