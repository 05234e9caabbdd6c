/*
 * Checks the calendar arithmetic behind a period selection: sub-periods of a year, selected and
 * compared ranges, limits of the data, and the way back from a range to a selection. A
 * TPeriodInputs carries now, the data's first and last date and the cut-off setting; a
 * TPeriodArithmetic built from it answers for one TPeriodState at a time. Sub-periods in a state
 * count from 0, with -1 for nothing selected, while FirstSub and LastSub number months, weeks and
 * days from 1. Period ends are inclusive last days, but ExclusiveEnd returns, and
 * PeriodStateFromRange takes, the end after them.
 */
#include "controls/UPeriodArithmetic.h"

#include "DateUtils.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/PeriodFilter.h"
#include "lu/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::CustomOf;
using lu_test::PeriodOf;
using testing::HasSubstr;

TDateTime D(uint16_t year, uint16_t month, uint16_t day) { return EncodeDate(year, month, day); }
TDateTime DT(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
  return EncodeDateTime(year, month, day, hour, minute, 0, 0);
}

// Dates as texts, so that a wrong row names the day it got.
std::string Text(TDateTime value) {
  // A value that is not finite has no calendar date, so it is named before floor and
  // FormatDateTime see it.
  if (!std::isfinite(value.Val())) return "not a number";
  // The fraction of a TDateTime is its time of day, 0.5 being noon. A whole date prints without a
  // time, so a stray fraction lengthens the text and fails the comparison with a plain date.
  const bool time = value.Val() != std::floor(value.Val());
  return FormatDateTime(value, time ? "yyyy-mm-dd hh:nn" : "yyyy-mm-dd", "en-us");
}

// Data from 2020 to 2025; the filter cuts at today.
TPeriodInputs Inputs(TDateTime now, bool cutOff = true, TDateTime min = D(2020, 1, 1), TDateTime max = D(2025, 12, 31)) {
  TPeriodInputs inputs;
  inputs.Now = now;
  // Ranges are worked out only with a date attribute; without one their begin and end are 0.
  inputs.HasDateAttribute = true;
  inputs.MinValue = min;
  inputs.MaxValue = max;
  // With the cut-off, a month that contains today ends on the day before today. Custom ranges are
  // left whole.
  inputs.CutOffAfterNow = cutOff;
  return inputs;
}

TEST(PeriodCalendar, WeeksInIsoYears) {
  struct Row {
    int32_t Year;
    int32_t Weeks;
  };
  // An ISO year has 53 weeks when 1 January is a Thursday, as in 2026 and 2015, or a Wednesday in
  // a leap year, as in 2020. The leap year 2024 starts on a Monday and has 52.
  for (const Row row : {Row{2020, 53}, Row{2026, 53}, Row{2021, 52}, Row{2024, 52}, Row{2015, 53}, Row{2004, 53},
                        Row{2022, 52}, Row{2000, 52}}) {
    EXPECT_EQ(WeeksInYear(row.Year), row.Weeks) << row.Year;
    EXPECT_EQ(SubPeriodCount(pcgWeek, row.Year), row.Weeks) << row.Year;
  }
  EXPECT_EQ(SubPeriodCount(pcgDay, 2024), 366);
  // 1900 divides by 100 but not by 400, so it has no leap day; 2000 divides by 400 and has one.
  EXPECT_EQ(SubPeriodCount(pcgDay, 1900), 365);
  EXPECT_EQ(SubPeriodCount(pcgDay, 2000), 366);
  // These are seven choices of length, not seven days: index 0 is the last 7 days and index 6 the
  // last 365.
  EXPECT_EQ(SubPeriodCount(pcgLastXDays, 2024), 7);
  // Starts at -1 so that the 0 expected below must come from the call. A custom range has no
  // sub-periods; asking for their number writes a report to stderr and still returns.
  int32_t custom = -1;
  const std::string report = lu_test::CapturedStderr([&] { custom = SubPeriodCount(pcgCustom, 2024); });
  EXPECT_EQ(custom, 0);
  EXPECT_THAT(report, HasSubstr("Not valid"));
}

TEST(PeriodCalendar, FirstDaysOfSubPeriods) {
  // From noon on, the day counts as complete and today is the next day, here 11 March. The last
  // 365 days therefore start on 12 March 2023.
  const TPeriodArithmetic rules(Inputs(DT(2024, 3, 10, 12, 0)));
  struct Row {
    const char* Name;
    int32_t Granularity;
    int32_t Year;
    // Counted from 0: week 52 is the 53rd week, quarter 3 starts in October, and day 365 is the
    // 366th day of a leap year.
    int32_t Sub;
    TDateTime First;
  };
  // ISO week 1 is the one with the year's first Thursday. In 2026 that is 1 January, so week 0
  // starts on the Monday before it, 29 December 2025, and its first day lies in another year than
  // the one selected.
  const Row rows[] = {
      {"week 0 of 2026 starts in 2025", pcgWeek, 2026, 0, D(2025, 12, 29)},
      {"week 0 of 2024 starts on 1 January", pcgWeek, 2024, 0, D(2024, 1, 1)},
      {"week 53 of 2020", pcgWeek, 2020, 52, D(2020, 12, 28)},
      {"fourth quarter", pcgQuarter, 2024, 3, D(2024, 10, 1)},
      {"December", pcgMonth, 2024, 11, D(2024, 12, 1)},
      {"last day of a leap year", pcgDay, 2024, 365, D(2024, 12, 31)},
      {"year", pcgYear, 2024, 0, D(2024, 1, 1)},
      {"last 365 days", pcgLastXDays, 0, 6, D(2024, 3, 11) - 365},
  };
  for (const Row& row : rows) EXPECT_EQ(Text(rules.BeginOfSub(row.Granularity, row.Year, row.Sub)), Text(row.First)) << row.Name;
}

// The selected range and its comparison, [Begin, End] and [CompareBegin, CompareEnd].
TEST(PeriodRanges, SelectedAndComparedRanges) {
  struct Row {
    const char* Name;
    TPeriodState State;
    TPeriodInputs In;
    TDateTime Begin;
    TDateTime End;
    // By default this is the period just before the selected one. A selection cut at today is
    // compared with as many days: 1 to 14 March goes with 1 to 14 February, not with the whole
    // month.
    TDateTime CompareBegin;
    TDateTime CompareEnd;
  };
  // Late enough that the cut-off leaves the selected calendar periods of 2023, 2024 and 2026
  // whole.
  const TDateTime later = DT(2027, 6, 1, 9, 0);
  // One minute decides the first two rows: at 11:59 today is 10 March and the range ends on the
  // 9th, at 12:00 it ends on the 10th. With crNone the comparison starts at the selected begin; it
  // ends on now's date for the month containing now, and on the day before the begin for the past
  // year. Four whole custom months move back by four months, other custom ranges by their number
  // of days: 20 May to 10 June is 22 days, so the comparison starts on 28 April. With nothing
  // selected, the data's own dates are used without their times.
  const Row rows[] = {
      {"last 7 days at 11:59", PeriodOf(pcgLastXDays, 0, 0), Inputs(DT(2024, 3, 10, 11, 59)), D(2024, 3, 3),
       D(2024, 3, 9), D(2024, 2, 25), D(2024, 3, 2)},
      {"last 7 days at 12:00", PeriodOf(pcgLastXDays, 0, 0), Inputs(DT(2024, 3, 10, 12, 0)), D(2024, 3, 4),
       D(2024, 3, 10), D(2024, 2, 26), D(2024, 3, 3)},
      {"last 7 days without the cut-off setting", PeriodOf(pcgLastXDays, 0, 0),
       Inputs(DT(2024, 3, 10, 12, 0), false), D(2024, 3, 4), D(2024, 3, 10), D(2024, 2, 26), D(2024, 3, 3)},
      {"month containing today, cut off", PeriodOf(pcgMonth, 2024, 2), Inputs(DT(2024, 3, 15, 10, 0)),
       D(2024, 3, 1), D(2024, 3, 14), D(2024, 2, 1), D(2024, 2, 14)},
      {"month containing today, a year before", PeriodOf(pcgMonth, 2024, 2, crSameOneYearBefore),
       Inputs(DT(2024, 3, 15, 10, 0)), D(2024, 3, 1), D(2024, 3, 14), D(2023, 3, 1), D(2023, 3, 14)},
      {"month containing today, not cut", PeriodOf(pcgMonth, 2024, 2), Inputs(DT(2024, 3, 15, 10, 0), false),
       D(2024, 3, 1), D(2024, 3, 31), D(2024, 2, 1), D(2024, 2, 29)},
      {"month compared with nothing", PeriodOf(pcgMonth, 2024, 2, crNone), Inputs(DT(2024, 3, 15, 10, 0)),
       D(2024, 3, 1), D(2024, 3, 14), D(2024, 3, 1), D(2024, 3, 15)},
      {"first quarter a year before", PeriodOf(pcgQuarter, 2024, 0, crSameOneYearBefore), Inputs(later),
       D(2024, 1, 1), D(2024, 3, 31), D(2023, 1, 1), D(2023, 3, 31)},
      {"February a year before", PeriodOf(pcgMonth, 2024, 1, crSameOneYearBefore), Inputs(later), D(2024, 2, 1),
       D(2024, 2, 29), D(2023, 2, 1), D(2023, 2, 28)},
      {"previous year", PeriodOf(pcgYear, 2023, 0), Inputs(later), D(2023, 1, 1), D(2023, 12, 31), D(2022, 1, 1),
       D(2022, 12, 31)},
      {"year compared with nothing", PeriodOf(pcgYear, 2023, 0, crNone), Inputs(later), D(2023, 1, 1),
       D(2023, 12, 31), D(2023, 1, 1), D(2022, 12, 31)},
      {"week 0 of 2026", PeriodOf(pcgWeek, 2026, 0), Inputs(later), D(2025, 12, 29), D(2026, 1, 4),
       D(2025, 12, 22), D(2025, 12, 28)},
      {"leap day a year before", PeriodOf(pcgDay, 2024, 59, crSameOneYearBefore), Inputs(later), D(2024, 2, 29),
       D(2024, 2, 29), D(2023, 2, 28), D(2023, 2, 28)},
      {"custom whole months", CustomOf(D(2023, 11, 1), D(2024, 2, 29)), Inputs(later), D(2023, 11, 1),
       D(2024, 2, 29), D(2023, 7, 1), D(2023, 10, 31)},
      {"custom week", CustomOf(D(2024, 5, 3), D(2024, 5, 9)), Inputs(later), D(2024, 5, 3), D(2024, 5, 9),
       D(2024, 4, 26), D(2024, 5, 2)},
      {"custom week a year before", CustomOf(D(2024, 5, 3), D(2024, 5, 9), crSameOneYearBefore), Inputs(later),
       D(2024, 5, 3), D(2024, 5, 9), D(2023, 5, 3), D(2023, 5, 9)},
      {"custom range reaching past today is not cut", CustomOf(D(2027, 5, 20), D(2027, 6, 10)), Inputs(later),
       D(2027, 5, 20), D(2027, 6, 10), D(2027, 4, 28), D(2027, 5, 19)},
      {"nothing selected is the data", PeriodOf(pcgMonth, 2024, -1),
       Inputs(later, true, DT(2023, 3, 15, 8, 0), DT(2024, 1, 10, 17, 0)), D(2023, 3, 15), D(2024, 1, 10),
       D(2023, 3, 15), D(2024, 1, 10)},
      {"nothing selected, data after today", PeriodOf(pcgMonth, 2024, -1),
       Inputs(DT(2023, 6, 1, 9, 0), true, D(2023, 3, 15), D(2024, 1, 10)), D(2023, 3, 15), D(2023, 5, 31),
       D(2023, 3, 15), D(2023, 5, 31)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // The inputs are fixed at construction, so each row with its own now and data needs its own
    // object.
    const TPeriodArithmetic rules(row.In);
    EXPECT_EQ(Text(rules.PeriodBegin(row.State)), Text(row.Begin));
    EXPECT_EQ(Text(rules.PeriodEnd(row.State)), Text(row.End));
    EXPECT_EQ(Text(rules.CompareBegin(row.State)), Text(row.CompareBegin));
    EXPECT_EQ(Text(rules.CompareEnd(row.State)), Text(row.CompareEnd));
  }
}

TEST(PeriodRanges, WithoutADateAttributeEveryDateIsZero) {
  // HasDateAttribute keeps its default here, and the results below are those of a missing
  // attribute.
  TPeriodInputs inputs;
  inputs.Now = DT(2024, 3, 10, 12, 0);
  const TPeriodArithmetic rules(inputs);
  // The custom state brings its own dates and still gives 0, so the attribute is what decides, not
  // the selection.
  for (const TPeriodState& state :
       {PeriodOf(pcgMonth, 2024, 2), PeriodOf(pcgLastXDays, 0, 1), CustomOf(D(2024, 1, 1), D(2024, 1, 31)),
        PeriodOf(pcgYear, 2024, -1)}) {
    SCOPED_TRACE(state.granularity);
    EXPECT_EQ(rules.PeriodBegin(state).Val(), 0);
    EXPECT_EQ(rules.PeriodEnd(state).Val(), 0);
  }
  EXPECT_EQ(rules.FirstYear(pcgMonth), 0);
  EXPECT_EQ(rules.LastSub(pcgMonth), 0);
  // The rules of now still hold.
  EXPECT_EQ(Text(rules.Today()), "2024-03-11");
  // Noon on 10 March makes today 11 March, and seven days before that is the 4th.
  EXPECT_EQ(Text(rules.BeginOfSub(pcgLastXDays, 0, 0)), "2024-03-04");
}

TEST(PeriodRanges, WithoutADateAttributeComparisonsStartFromZero) {
  TPeriodInputs inputs;
  inputs.Now = DT(2024, 3, 10, 12, 0);
  const TPeriodArithmetic rules(inputs);
  // The comparison rules run from the zero dates, and those based on now still give now.
  EXPECT_EQ(rules.CompareBegin(PeriodOf(pcgLastXDays, 0, 0)).Val(), -7);
  // The selected begin is 0, so the seven days before it run from day -7 to day -1.
  EXPECT_EQ(rules.CompareEnd(PeriodOf(pcgLastXDays, 0, 0)).Val(), -1);
  EXPECT_EQ(rules.CompareBegin(PeriodOf(pcgMonth, 2024, 2, crNone)).Val(), 0);
  // This is the calendar date of now, 10 March, without the noon rule that moves Today to the
  // 11th.
  EXPECT_EQ(Text(rules.CompareEnd(PeriodOf(pcgMonth, 2024, 2, crNone))), "2024-03-10");
  // Nothing selected compares with the selected range itself.
  EXPECT_EQ(rules.CompareBegin(PeriodOf(pcgYear, 2024, -1)).Val(), 0);
  EXPECT_EQ(rules.CompareEnd(PeriodOf(pcgYear, 2024, -1)).Val(), 0);
}

TEST(PeriodRanges, CalendarEdges) {
  const TPeriodArithmetic rules(Inputs(DT(2024, 3, 10, 12, 0)));
  // The last period of the calendar ends without running past it.
  EXPECT_EQ(Text(rules.RawPeriodEnd(PeriodOf(pcgMonth, 9999, 11))), "9999-12-31");
  // The year 10000 cannot be encoded, so the end of the last year must not depend on the first day
  // of the next one.
  EXPECT_EQ(Text(rules.RawPeriodEnd(PeriodOf(pcgYear, 9999, 0))), "9999-12-31");
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([&] { rules.PeriodBegin(PeriodOf(pcgMonth, 10000, 0)); }),
            "invalid EncodeDate");
  // A fifth quarter would start in month 13, which EncodeDate refuses. The sub-period is not
  // clamped on the way there.
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([&] { rules.PeriodBegin(PeriodOf(pcgQuarter, 2024, 4)); }),
            "invalid EncodeDate");
  // A year back from the first year lands in the year before it, a leap year of 366 days.
  EXPECT_EQ(rules.CompareBegin(PeriodOf(pcgMonth, 1, 0, crSameOneYearBefore)).Val(), EncodeDate(1, 1, 1).Val() - 366);
}

TEST(PeriodRanges, ExclusiveEndsAndComparisons) {
  TPeriodState state = CustomOf(DT(2024, 3, 1, 8, 0), DT(2024, 3, 1, 17, 0));
  state.HasTimeOfDay = true;
  // With a time of day the custom end is already exclusive and stays as it is.
  EXPECT_EQ(Text(TPeriodArithmetic::ExclusiveEnd(state, state.CustomEnd)), "2024-03-01 17:00");
  state.HasTimeOfDay = false;
  // A whole last day becomes the midnight after it, so that values during 9 March still fall
  // inside.
  EXPECT_EQ(Text(TPeriodArithmetic::ExclusiveEnd(state, D(2024, 3, 9))), "2024-03-10");
  EXPECT_TRUE(TPeriodArithmetic::HasComparePeriod(PeriodOf(pcgMonth, 2024, 2)));
  EXPECT_TRUE(TPeriodArithmetic::HasComparePeriod(PeriodOf(pcgMonth, 2024, 2, crSameOneYearBefore)));
  EXPECT_FALSE(TPeriodArithmetic::HasComparePeriod(PeriodOf(pcgMonth, 2024, 2, crNone)));
  // The comparison setting alone is not enough: with nothing selected there is no period to
  // compare.
  EXPECT_FALSE(TPeriodArithmetic::HasComparePeriod(PeriodOf(pcgMonth, 2024, -1)));
}

// The data's first and last years and sub-periods, as the viewer's limits and the bins use them.
TEST(PeriodDataLimits, YearsAndSubPeriodsOfTheData) {
  const TDateTime min = DT(2023, 3, 15, 8, 0);
  const TDateTime max = DT(2024, 1, 10, 17, 0);
  // The cut-off is off and now is later than the data, so the limits come from min and max alone.
  const TPeriodArithmetic uncut(Inputs(DT(2027, 1, 1, 9, 0), false, min, max));
  EXPECT_EQ(uncut.FirstYear(pcgMonth), 2023);
  EXPECT_EQ(uncut.LastYear(pcgMonth), 2024);
  // March is 3 here, while a state selects it as 2. Code that turns one into the other has to
  // subtract 1.
  EXPECT_EQ(uncut.FirstSub(pcgMonth), 3);
  EXPECT_EQ(uncut.LastSub(pcgMonth), 1);
  EXPECT_EQ(uncut.FirstSub(pcgQuarter), 1);
  // 31 days of January, 28 of February and 15 of March 2023 make day 74.
  EXPECT_EQ(uncut.FirstSub(pcgDay), 74);
  EXPECT_EQ(uncut.FirstSub(pcgWeek), 11);
  EXPECT_EQ(uncut.FirstSub(pcgYear), 0);
  // Cut at the day before today.
  const TPeriodArithmetic cut(Inputs(DT(2023, 12, 1, 9, 0), true, min, max));
  EXPECT_EQ(Text(cut.MaxShown(pcgMonth)), "2023-11-30");
  EXPECT_EQ(Text(cut.MaxShown(pcgCustom)), "2024-01-10");
  EXPECT_EQ(cut.LastYear(pcgMonth), 2023);
  EXPECT_EQ(cut.LastSub(pcgMonth), 11);
  // Weeks count in their week-numbering year: 1 January 2021 lies in week 53 of 2020.
  const TPeriodArithmetic weeks(Inputs(DT(2027, 1, 1, 9, 0), false, D(2021, 1, 1), D(2021, 12, 31)));
  EXPECT_EQ(weeks.FirstYear(pcgWeek), 2020);
  EXPECT_EQ(weeks.FirstSub(pcgWeek), 53);
  // Months go by the calendar year, so the same 1 January 2021 belongs to 2021 here and to 2020
  // for weeks.
  EXPECT_EQ(weeks.FirstYear(pcgMonth), 2021);
  EXPECT_EQ(weeks.LastYear(pcgWeek), 2021);
  EXPECT_EQ(weeks.LastSub(pcgWeek), 52);
}

TEST(PeriodDataLimits, PositionsAmongTheDatasSubPeriods) {
  // The data starts in March, so that month has position 0 and the two months before it in 2023
  // are negative.
  const TPeriodArithmetic months(Inputs(DT(2027, 1, 1, 9, 0), false, D(2023, 3, 15), D(2025, 6, 1)));
  struct Row {
    const char* Name;
    TPeriodState State;
    int64_t Index;
  };
  // Positions run on across years: January 2025 is two years of 12 months less the two before
  // March, 22. December 2022 is -12 + 11 - 2 = -3. Positions outside the data are returned as they
  // are, not clamped.
  const Row rows[] = {
      {"the first month of the data", PeriodOf(pcgMonth, 2023, 2), 0},
      {"the first year's last month", PeriodOf(pcgMonth, 2023, 11), 9},
      {"the next year's first month", PeriodOf(pcgMonth, 2024, 0), 10},
      {"two years on", PeriodOf(pcgMonth, 2025, 0), 22},
      {"the month before the data", PeriodOf(pcgMonth, 2023, 1), -1},
      {"a year before the data", PeriodOf(pcgMonth, 2022, 11), -3},
      {"years count from the first", PeriodOf(pcgYear, 2025, 0), 2},
      {"the last x days by their option", PeriodOf(pcgLastXDays, 0, 4), 4},
  };
  for (const Row& row : rows) EXPECT_EQ(months.SubIndex(row.State), row.Index) << row.Name;
  const TPeriodArithmetic weeks(Inputs(DT(2027, 1, 1, 9, 0), false, D(2021, 1, 1), D(2021, 12, 31)));
  EXPECT_EQ(weeks.SubIndex(PeriodOf(pcgWeek, 2020, 52)), 0);
  // The step over the new year uses the real length of 2020, 53 weeks: 53 + 0 - 52 = 1. With 52
  // weeks both states would get position 0.
  EXPECT_EQ(weeks.SubIndex(PeriodOf(pcgWeek, 2021, 0)), 1);
}

TEST(PeriodDataLimits, YearsOutsideTheDataBecomeItsFirstYear) {
  const TPeriodArithmetic rules(Inputs(DT(2027, 1, 1, 9, 0), false, D(2023, 3, 15), D(2024, 1, 10)));
  struct Row {
    int32_t Year;
    int32_t Clamped;
  };
  // A year past the end also goes to the first year, not to the nearest one: 2030 becomes 2023
  // although the data ends in 2024.
  for (const Row row : {Row{2030, 2023}, Row{2019, 2023}, Row{2024, 2024}, Row{2023, 2023}}) {
    TPeriodState state = PeriodOf(pcgMonth, row.Year, 0);
    // Changes the state in place.
    rules.ClampYear(state);
    EXPECT_EQ(state.SelectedYear, row.Clamped) << row.Year;
  }
  // Without a date attribute every year stays.
  TPeriodState state = PeriodOf(pcgMonth, 1990, 0);
  TPeriodArithmetic(TPeriodInputs()).ClampYear(state);
  EXPECT_EQ(state.SelectedYear, 1990);
}

TEST(PeriodWholeMonths, ShiftByTheirOwnLength) {
  // The length counts both end months: November to February is 12 + 2 - 11 + 1 = 4, so both ends
  // move by four months.
  const TShiftedRange back = ShiftWholeMonthRange(D(2023, 11, 1), D(2024, 2, 29), false);
  ASSERT_TRUE(back.Ok);
  EXPECT_EQ(Text(back.Begin), "2023-07-01");
  EXPECT_EQ(Text(back.End), "2023-10-31");
  const TShiftedRange forward = ShiftWholeMonthRange(D(2023, 11, 1), D(2024, 2, 29), true);
  ASSERT_TRUE(forward.Ok);
  EXPECT_EQ(Text(forward.Begin), "2024-03-01");
  EXPECT_EQ(Text(forward.End), "2024-06-30");
  const TShiftedRange oneMonth = ShiftWholeMonthRange(D(2024, 1, 1), D(2024, 1, 31), true);
  // The end goes to the last day of its new month, so 31 January becomes 29 February.
  EXPECT_EQ(Text(oneMonth.End), "2024-02-29");
  // A range that starts after the 1st or stops before the month's last day is not made of whole
  // months and is refused.
  EXPECT_FALSE(ShiftWholeMonthRange(D(2024, 1, 2), D(2024, 1, 31), true).Ok);
  EXPECT_FALSE(ShiftWholeMonthRange(D(2024, 1, 1), D(2024, 1, 30), true).Ok);
  // An end before the begin still has a length: from March back to January is -1 month, so a backward shift
  // moves one month later.
  const TShiftedRange reversed = ShiftWholeMonthRange(D(2024, 3, 1), D(2024, 1, 31), false);
  ASSERT_TRUE(reversed.Ok);
  EXPECT_EQ(Text(reversed.Begin), "2024-04-01");
  EXPECT_EQ(Text(reversed.End), "2024-02-29");
  // From February to January is a length of 0: nothing moves.
  EXPECT_FALSE(ShiftWholeMonthRange(D(2024, 2, 1), D(2024, 1, 31), true).Ok);
  EXPECT_TRUE(IsWholeMonthRange(D(2024, 2, 1), D(2024, 2, 29)));
  // The last day depends on the year: 28 in February 2023, so the 27th falls one day short.
  EXPECT_FALSE(IsWholeMonthRange(D(2023, 2, 1), D(2023, 2, 27)));
}

TEST(PeriodFromRange, BestFittingSelections) {
  struct Row {
    const char* Name;
    TDateTime Begin;
    // Exclusive: the week that ends on Sunday 4 January 2026 is given with 5 January.
    TDateTime End;
    TPeriodState Expected;
  };
  TPeriodState timed = CustomOf(DT(2024, 3, 10, 10, 0), DT(2024, 3, 11, 9, 0));
  // With a time of day the custom end stays the exclusive end it was given; without one it is the
  // last whole day, such as 31 July for an end of 1 August.
  timed.HasTimeOfDay = true;
  // A range becomes a calendar period only when it fills one exactly. May to July is three months
  // but no quarter, and seven days from a Tuesday are no ISO week, which starts on Monday; both
  // stay custom. 10 March 2024 is day 31 + 29 + 10 = 70, index 69.
  const Row rows[] = {
      {"week 0 of 2026", D(2025, 12, 29), D(2026, 1, 5), PeriodOf(pcgWeek, 2026, 0)},
      {"week 53 of 2020", D(2020, 12, 28), D(2021, 1, 4), PeriodOf(pcgWeek, 2020, 52)},
      {"second quarter", D(2024, 4, 1), D(2024, 7, 1), PeriodOf(pcgQuarter, 2024, 1)},
      {"May to July", D(2024, 5, 1), D(2024, 8, 1), CustomOf(D(2024, 5, 1), D(2024, 7, 31))},
      {"one day", D(2024, 3, 10), D(2024, 3, 11), PeriodOf(pcgDay, 2024, 69)},
      {"a whole year", D(2024, 1, 1), D(2025, 1, 1), PeriodOf(pcgYear, 2024, 0)},
      {"February", D(2024, 2, 1), D(2024, 3, 1), PeriodOf(pcgMonth, 2024, 1)},
      {"two months", D(2024, 1, 1), D(2024, 3, 1), CustomOf(D(2024, 1, 1), D(2024, 2, 29))},
      {"seven days from a Tuesday", D(2024, 1, 2), D(2024, 1, 9), CustomOf(D(2024, 1, 2), D(2024, 1, 8))},
      {"December to January", D(2023, 12, 1), D(2024, 2, 1), CustomOf(D(2023, 12, 1), D(2024, 1, 31))},
      {"with a time of day", DT(2024, 3, 10, 10, 0), DT(2024, 3, 11, 9, 0), timed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TPeriodState expected = row.Expected;
    // A converted custom range has year 0, so the expected state gets the same before the two are
    // compared.
    if (expected.granularity == pcgCustom) expected.SelectedYear = 0;
    EXPECT_EQ(PeriodStateFromRange(row.Begin, row.End), expected)
        << PeriodStateFromRange(row.Begin, row.End).granularity;
  }
  // A reversed range is reported and still converted.
  TPeriodState reversed;
  // The failed check only writes to stderr and execution goes on, so the result can be tested
  // after it.
  const std::string report =
      lu_test::CapturedStderr([&] { reversed = PeriodStateFromRange(D(2024, 3, 10), D(2024, 3, 9)); });
  EXPECT_THAT(report, HasSubstr("Begin <= EndDate"));
  EXPECT_EQ(reversed.granularity, pcgCustom);
}

TEST(PeriodStoring, StatesThatNoDateEncodesAreNamed) {
  // An empty text means the state can be stored. -1 is the regular value for nothing selected;
  // lower ones are errors for the granularities below.
  EXPECT_STREQ(PeriodStateStoreError(PeriodOf(pcgMonth, 2024, -1)), "");
  EXPECT_STREQ(PeriodStateStoreError(PeriodOf(pcgLastXDays, 0, -5)), "Invalid sub-period");
  EXPECT_STREQ(PeriodStateStoreError(PeriodOf(pcgQuarter, 2024, -2)), "Invalid sub-period");
  EXPECT_STREQ(PeriodStateStoreError(PeriodOf(pcgMonth, 2024, -2)), "Invalid sub-period");
  // Weeks, days and years compute a date from any sub-period, and a custom range does not use it.
  for (const int32_t g : {pcgWeek, pcgDay, pcgYear, pcgCustom}) {
    SCOPED_TRACE(g);
    EXPECT_STREQ(PeriodStateStoreError(PeriodOf(g, 2024, -3)), "");
  }
  EXPECT_STREQ(PeriodStateStoreError(PeriodOf(pcgMonth, 10000, 0)), "Invalid year");
  // The largest int32_t is refused like 10000, so a year this high must not overflow before it is
  // checked.
  EXPECT_STREQ(PeriodStateStoreError(PeriodOf(pcgMonth, 2147483647, 0)), "Invalid year");
  // December 9999 can be stored although the month after it has no date.
  EXPECT_STREQ(PeriodStateStoreError(PeriodOf(pcgMonth, 9999, 11)), "");
}

}  // namespace
}  // namespace DudizezAzevoz
