/*
 * Checks the text that DateRangeToStr writes for a start and an end, from single moments to ranges
 * of whole days, weeks, months, quarters and years. Rows in one table feed a parameterised test
 * that runs them under the same settings, so a new case is a new row. Whole-day ranges have an
 * exclusive end, which the Days helper works out from the last day. Two separate tests cover the
 * tolerance of CompareDateTime and month names in another language.
 */
#include "DateUtils.h"
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace DudizezAzevoz;

struct RangeRow {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  TDateTime start, end;
  // When false, days are not merged into larger units: 1 Jan to 31 Mar 2017 gives "1 Jan-31 Mar
  // 2017" where true gives "Q1 2017". The shared year is still written once.
  bool smart;
  const char* expected;
};

class DateRangeRows : public testing::TestWithParam<RangeRow> {};

TEST_P(DateRangeRows, Writes) {
  const RangeRow& r = GetParam();
  TFormatSettings s;
  // After hours, mm stands for minutes: 10:00 on 22 March must come out as "10:00", not as "10:03"
  // with the month.
  s.TimeFormat = "hh:mm";
  s.DateTimeSeparator = ", ";
  EXPECT_EQ(DateRangeToStr(r.start, r.end, s, "-", r.smart), r.expected);
}

// A range of whole days from its first to its last day (the end passed is the day after).
RangeRow Days(const char* name, TDateTime first, TDateTime last, const char* expected, bool smart = true) {
  // Without the added day a one-day range would have equal ends, and equal ends are written as a
  // moment with its time, as the OneMoment row shows.
  return {name, first, last + 1, smart, expected};
}

TDateTime D(uint16_t y, uint16_t m, uint16_t d) { return EncodeDate(y, m, d); }
TDateTime DT(uint16_t y, uint16_t m, uint16_t d, uint16_t h, uint16_t n) { return EncodeDateTime(y, m, d, h, n, 0, 0); }

// Both ends must fall on a unit's boundary for that unit to be used: 1 Jan to 31 Mar 2017 arrives
// as 1 Jan and 1 Apr, both quarter starts, giving "Q1 2017", while Feb to May 2014 falls back to
// months. An end 0.4 ms past midnight still counts as midnight; at 1 ms past, both ends are
// written with times. NaN, infinite and extremely large values give a fixed text instead of an
// exception.
INSTANTIATE_TEST_SUITE_P(
    DateRange, DateRangeRows,
    testing::Values(
        Days("DifferentYears", D(2014, 3, 22), D(2017, 5, 14), "22 Mar 2014-14 May 2017"),
        Days("SameYear", D(2017, 3, 22), D(2017, 5, 14), "22 Mar-14 May 2017"),
        Days("OneDay", D(2015, 12, 1), D(2015, 12, 1), "1 Dec 2015"),
        Days("DaysOfAMonth", D(2015, 12, 1), D(2015, 12, 5), "1-5 Dec 2015"),
        Days("WholeMonth", D(2015, 12, 1), D(2015, 12, 31), "Dec 2015"),
        Days("WholeMonths", D(2014, 2, 1), D(2014, 5, 31), "Feb-May 2014"),
        Days("WholeMonthsOverYears", D(2014, 2, 1), D(2015, 5, 31), "Feb 2014-May 2015"),
        Days("WholeYear", D(2014, 1, 1), D(2014, 12, 31), "2014"),
        Days("WholeYears", D(2014, 1, 1), D(2015, 12, 31), "2014-2015"),
        Days("Quarter", D(2017, 1, 1), D(2017, 3, 31), "Q1 2017"),
        Days("Quarters", D(2017, 1, 1), D(2017, 6, 30), "Q1-Q2 2017"),
        Days("QuartersOverYears", D(2017, 7, 1), D(2018, 6, 30), "Q3 2017-Q2 2018"),
        Days("Week", D(2017, 6, 26), D(2017, 7, 2), "Week 26 2017"),
        Days("Weeks", D(2017, 6, 26), D(2017, 7, 9), "Week 26-Week 27 2017"),
        Days("WeeksOverYears", D(2017, 12, 25), D(2018, 1, 7), "Week 52 2017-Week 1 2018"),
        Days("Week53", D(2020, 12, 28), D(2021, 1, 3), "Week 53 2020"),
        // The week of Monday 2019-12-30 is week 1 of its ISO week-year 2020.
        Days("WeekOfTheNextWeekYear", D(2019, 12, 30), D(2020, 1, 5), "Week 1 2020"),
        Days("WeeksIntoTheNextWeekYear", D(2019, 12, 23), D(2020, 1, 5), "Week 52 2019-Week 1 2020"),
        Days("WeekOneStartingInDecember", D(2018, 12, 31), D(2019, 1, 6), "Week 1 2019"),
        Days("NoGroupingApplies", D(2016, 1, 1), D(2016, 1, 9), "1-9 Jan 2016"),
        Days("NoSmartGrouping", D(2017, 1, 1), D(2017, 3, 31), "1 Jan-31 Mar 2017", false),
        Days("NoSmartGroupingWeek", D(2017, 6, 26), D(2017, 7, 2), "26 Jun-2 Jul 2017", false),
        RangeRow{"EndJustAfterMidnight", D(2016, 1, 1), D(2016, 1, 10) + 0.4 / 86400000, true, "1-9 Jan 2016"},
        RangeRow{"OneMoment", DT(2017, 3, 22, 10, 0), DT(2017, 3, 22, 10, 0), true, "22 Mar 2017, 10:00"},
        RangeRow{"TimesOfADay", DT(2017, 3, 22, 10, 0), DT(2017, 3, 22, 11, 0), true, "22 Mar 2017, 10:00-11:00"},
        RangeRow{"MomentsOfTwoDays", DT(2017, 3, 22, 10, 0), DT(2017, 3, 23, 11, 30), true,
                 "22 Mar 2017, 10:00-23 Mar 2017, 11:30"},
        RangeRow{"MidnightToOneMsAfter", D(2016, 1, 1), D(2016, 1, 10) + 1.0 / 86400000, true,
                 "1 Jan 2016, 00:00-10 Jan 2016, 00:00"},
        RangeRow{"JustBeforeMidnightIsTimed", D(2016, 1, 1), D(2016, 1, 2) - 2.0 / 86400000, true,
                 "1 Jan 2016, 00:00-23:59"},
        Days("WholeCalendar", D(1, 1, 1), D(9999, 12, 31), "1-9999"),
        // Years outside 1 to 9999 are written as plain numbers too, the year before 1 as 0.
        RangeRow{"StartBeforeYearOne", D(1, 1, 1) - 1, D(2000, 1, 1), true, "31 Dec 0-31 Dec 1999"},
        Days("DayOfYear10000", D(9999, 12, 31) + 1, D(9999, 12, 31) + 1, "1 Jan 10000"),
        RangeRow{"EndAfterYear9999", D(2000, 1, 1), D(9999, 12, 31) + 2, true, "1 Jan 2000-1 Jan 10000"},
        RangeRow{"TimedEndAfterYear9999", D(2000, 1, 1), D(9999, 12, 31) + 1.5, true,
                 "1 Jan 2000, 00:00-1 Jan 10000, 12:00"},
        RangeRow{"FarFuture", 1e300, 1e300, true, "<Unable to display date>"},
        RangeRow{"FarPast", -1e300, D(2000, 1, 1), true, "<Unable to display date>"},
        RangeRow{"BeyondWholeDays", 1e17, 1e17 + 7, true, "<Unable to display date>"},
        RangeRow{"NaNStart", std::nan(""), D(2000, 1, 1), true, "<Unable to display date>"},
        RangeRow{"NaNEnd", D(2000, 1, 1), std::nan(""), false, "<Unable to display date>"},
        RangeRow{"InfiniteEnd", D(2000, 1, 1), HUGE_VAL, true, "<Unable to display date>"}),
    [](const testing::TestParamInfo<RangeRow>& row) { return std::string(row.param.name); });

TEST(DateRange, CompareDateTime) {
  const double ms = 1.0 / 86400000;
  // Moments less than a millisecond apart compare as equal in both directions; at 1.1 ms the sign
  // of the difference is returned.
  EXPECT_EQ(CompareDateTime(1, 1 + ms * 0.9), 0);
  EXPECT_EQ(CompareDateTime(1 + ms * 0.9, 1), 0);
  EXPECT_EQ(CompareDateTime(1, 1 + ms * 1.1), -1);
  EXPECT_EQ(CompareDateTime(1 + ms * 1.1, 1), 1);
  EXPECT_EQ(CompareDateTime(-5, 3), -1);
}

TEST(DateRange, MonthNamesOfTheLanguage) {
  TFormatSettings s;
  s.LocaleString = "de";
  // The end passed is 15 May and, being exclusive, is written as 14 May. Month names follow
  // LocaleString.
  EXPECT_EQ(DateRangeToStr(EncodeDate(2017, 3, 22), EncodeDate(2017, 5, 15), s, " - ", true), "22 März - 14 Mai 2017");
}

}  // namespace
