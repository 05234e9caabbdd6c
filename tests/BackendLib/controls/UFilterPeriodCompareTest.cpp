/*
 * Checks how a period filter turns its selection into comparison flags, a range of previous
 * periods and a date binning. A filter test builds a table and a filter from day texts with
 * PeriodOn, fixes the current time with SetNow, selects through texts such as month, 2024, 3, and
 * reads the results back as vectors or day strings. In the flag results 0 means that the record
 * passes, and the caller's bit that it is left out. The current time matters where the cut-off is
 * on, as it then shortens what a selection covers.
 */
#include "controls/UFilterPeriod.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/PeriodViewerTesting.h"
#include "lu/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::PeriodViewerFixture;
using testing::HasSubstr;
using Texts = std::vector<std::string>;

class FilterPeriodCompare : public PeriodViewerFixture {
 protected:
  // Copies the flag array into a vector, so that it can be compared with a literal and printed on
  // failure. Index i is the flag of record i, in the order of the dates given to PeriodOn.
  static std::vector<TRecordState> Words(const TRecordStates& states) {
    return std::vector<TRecordState>(states.data(), states.data() + states.size());
  }
  // The end is printed as it stands. For a selected period it is the last day inside it, so March
  // 2024 reads 2024-03-01 .. 2024-03-31.
  static std::string RangeDays(const TPeriodRange& range) { return DayText(range.Begin) + " .. " + DayText(range.End); }
};

// The state asked for on records that fail the filter. It differs from 2, which the filter gives
// to unrelated records, so an expectation can tell the two apart.
constexpr TRecordState Bit = 8;

TEST_F(FilterPeriodCompare, CompareRecordFlagsLetTheComparisonThroughUnlessNone) {
  TFilterPeriod* filter = PeriodOn({"2024-02-10", "2024-03-05", "2024-03-31", "2024-04-01", "2023-03-15"}, false);
  SetNow(Day(2026, 1, 1));
  // The fourth text picks the comparison. With 0 it is the period before, so February 2024 passes
  // along with March and record 0 gets 0. With 1 it is the same month a year earlier, so
  // 2023-03-15 passes instead. With 2 there is no comparison and the two March records alone pass.
  Select(*filter, {"month", "2024", "3", "0"});
  EXPECT_EQ(Words(filter->CompareRecordFlags(Bit, NoDependencyTracking)),
            (std::vector<TRecordState>{0, 0, 0, Bit, Bit}));
  Select(*filter, {"month", "2024", "3", "1"});
  EXPECT_EQ(Words(filter->CompareRecordFlags(Bit, NoDependencyTracking)),
            (std::vector<TRecordState>{Bit, 0, 0, Bit, 0}));
  Select(*filter, {"month", "2024", "3", "2"});
  EXPECT_EQ(Words(filter->CompareRecordFlags(Bit, NoDependencyTracking)),
            (std::vector<TRecordState>{Bit, 0, 0, Bit, Bit}));
}

TEST_F(FilterPeriodCompare, CompareRecordFlagsWithNothingSelected) {
  TFilterPeriod* filter = PeriodOn({"2024-02-10", "2024-03-05", "2024-03-31"}, true);
  SetNow(Day(2024, 3, 20));
  // A period number of -1 means that nothing is selected, so the range is that of the data. The
  // cut-off still applies: with now at 2024-03-20, the record of 2024-03-31 is left out until the
  // cut-off is switched off.
  Select(*filter, {"month", "2024", "-1"});
  EXPECT_EQ(Words(filter->CompareRecordFlags(Bit, NoDependencyTracking)), (std::vector<TRecordState>{0, 0, Bit}));
  filter->SetCutOffAfterNow(false);
  EXPECT_EQ(Words(filter->CompareRecordFlags(Bit, NoDependencyTracking)), (std::vector<TRecordState>{0, 0, 0}));
}

TEST_F(FilterPeriodCompare, AFilterWithoutDateAttributeMarksEveryRecordUnrelated) {
  // An integer attribute has no days to compare. The filter then marks each record with 2 and
  // ignores the bit it was given, in both flag methods.
  TFilterPeriod* filter = PeriodOn({"1", "2", "3"}, false, adtInteger);
  SetNow(Day(2026, 1, 1));
  EXPECT_EQ(Words(filter->CompareRecordFlags(Bit, NoDependencyTracking)), (std::vector<TRecordState>{2, 2, 2}));
  EXPECT_EQ(Words(filter->PreviousPeriodsRecordFlags(3, Bit, NoDependencyTracking)),
            (std::vector<TRecordState>{2, 2, 2}));
  // Without dates the range is unbounded at both ends, from minus to plus infinity, rather than
  // empty or zero. The value mask still has its full size, which is one more than the three
  // values.
  const TPeriodRange range = filter->PreviousPeriodsRange(3, NoDependencyTracking);
  EXPECT_TRUE(std::isinf(range.Begin) && range.Begin < 0);
  EXPECT_TRUE(std::isinf(range.End) && range.End > 0);
  EXPECT_EQ(filter->PreviousPeriodsValueMask(3, NoDependencyTracking).size(), 4u);
}

TEST_F(FilterPeriodCompare, PreviousPeriodsRanges) {
  TFilterPeriod* filter = PeriodOn({"2023-02-10", "2024-06-01"}, false);
  SetNow(Day(2026, 1, 1));
  struct Row {
    const char* Name;
    Texts Selection;
    int32_t N;
    const char* Range;
  };
  // The count includes the selected period, so 1 gives the selection back and 3 from March starts
  // in January. A custom range of whole months steps by months: January to March, twice, starts on
  // 2023-10-01. Other custom ranges step by their length in days: 3 to 9 May is 7 days, so twice
  // starts on 2024-04-26. With nothing selected, the start goes back to the month of the first
  // value, although three months would begin later.
  const Row rows[] = {
      {"March 2024, three months", {"month", "2024", "3"}, 3, "2024-01-01 .. 2024-03-31"},
      {"March 2024, one month is the selection", {"month", "2024", "3"}, 1, "2024-03-01 .. 2024-03-31"},
      {"quarter 2 of 2024, two quarters", {"quarter", "2024", "2"}, 2, "2024-01-01 .. 2024-06-30"},
      {"year 2024, two years", {"year", "2024", "0"}, 2, "2023-01-01 .. 2024-12-31"},
      {"a week, three weeks", {"week", "2024", "10"}, 3, "2024-02-19 .. 2024-03-10"},
      {"a day, five days", {"day", "2024-03-01"}, 5, "2024-02-26 .. 2024-03-01"},
      {"custom January to March, twice", {"custom", "2024-01-01 00:00:00", "2024-03-31 00:00:00"}, 2,
       "2023-10-01 .. 2024-03-31"},
      {"custom 3 to 9 May, twice", {"custom", "2024-05-03 00:00:00", "2024-05-09 00:00:00"}, 2,
       "2024-04-26 .. 2024-05-09"},
      {"nothing selected by month: from the month of the first value", {"month", "2024", "-1"}, 3,
       "2023-02-01 .. 2024-06-02"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Select(*filter, row.Selection);
    EXPECT_EQ(RangeDays(filter->PreviousPeriodsRange(row.N, NoDependencyTracking)), row.Range);
  }
}

TEST_F(FilterPeriodCompare, PreviousPeriodsRangeIsCutAtTodayUnderTheCutOff) {
  TFilterPeriod* filter = PeriodOn({"2023-02-10", "2024-06-01"}, true);
  // Now is midnight at the start of 20 March, so the last day kept is the 19th. The cut shortens
  // the end only; the start is still two months before March.
  SetNow(Day(2024, 3, 20));
  Select(*filter, {"month", "2024", "3"});
  EXPECT_EQ(RangeDays(filter->PreviousPeriodsRange(3, NoDependencyTracking)), "2024-01-01 .. 2024-03-19");
}

// A designer's count of years that reaches past the calendar names no first day; it must not wrap
// onto another year.
TEST_F(FilterPeriodCompare, PreviousYearsPastTheCalendarDoNotEncode) {
  TFilterPeriod* filter = PeriodOn({"2023-02-10", "2024-06-01"}, false);
  SetNow(Day(2026, 1, 1));
  Select(*filter, {"year", "2024", "0"});
  // The first year is 2024 - n + 1. For 60000 that is -57975 and for -70000 it is 72025; cut to 16
  // bits they would become 7561 and 6489, years that encode without complaint. For 2025 the result
  // is year 0, which has no date either.
  for (const int32_t n : {60000, -70000, 2025}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([&] { filter->PreviousPeriodsRange(n, NoDependencyTracking); }),
              "invalid EncodeDate");
  }
  // The largest count that still works from 2024: 2024 - 2024 + 1 is year 1. The year is printed
  // without leading zeros.
  EXPECT_EQ(RangeDays(filter->PreviousPeriodsRange(2024, NoDependencyTracking)), "1-01-01 .. 2024-12-31");
  // A year past 9999 is still a date the encoder makes.
  EXPECT_EQ(filter->PreviousPeriodsRange(-8000, NoDependencyTracking).Begin, Day(10025, 1, 1));
}

TEST_F(FilterPeriodCompare, PreviousPeriodsFlagsTheRunOfPeriods) {
  TFilterPeriod* filter =
      PeriodOn({"2023-12-31", "2024-01-01", "2024-02-29", "2024-03-31", "2024-04-01"}, false);
  SetNow(Day(2026, 1, 1));
  // Three months up to March run from 2024-01-01 to 2024-03-31. The dates on both sides of each
  // bound are in the table, so a bound that is off by one day changes a flag.
  Select(*filter, {"month", "2024", "3"});
  EXPECT_EQ(Words(filter->PreviousPeriodsRecordFlags(3, Bit, NoDependencyTracking)),
            (std::vector<TRecordState>{Bit, 0, 0, 0, Bit}));
  // The mask is indexed by value, not by record. Its non-negative part has one entry per distinct
  // date, and the entries at negative indexes must stay 0, so that they never count as part of the
  // periods.
  const TValueIndexedMemoryMappedFileArray<bool_t> mask = filter->PreviousPeriodsValueMask(3, NoDependencyTracking);
  ASSERT_EQ(mask.positive_size(), 5u);
  for (TValueIndex v = -4; v < 0; ++v) EXPECT_EQ(mask[v], 0);
}

// A dashboard item that compares with its period filter keeps the records of the comparison range or
// of the previous periods, not only those of the current selection.
TEST_F(FilterPeriodCompare, AComparingItemKeepsTheRecordsOfItsComparison) {
  constexpr TRecordState First = 4;  // the first control's bit
  struct TCase {
    const char* name;
    std::vector<std::string> days;
    std::vector<std::string> selection;
    TPeriodFilterPrevious type;
    const char* periods;
    std::vector<TRecordState> flags;
  };
  // The first two cases have the same dates and selection, including the comparison with the year
  // before. They differ in the type of the item alone, which shows that 2023-03-15 passes because
  // the item compares and not because the filter has a comparison set.
  const std::vector<TCase> cases{
      {"no comparison", {"2024-02-10", "2024-03-05", "2024-03-31", "2024-04-01", "2023-03-15"},
       {"month", "2024", "3", "1"}, pfpNone, "", {First, 0, 0, First, First}},
      {"comparison range", {"2024-02-10", "2024-03-05", "2024-03-31", "2024-04-01", "2023-03-15"},
       {"month", "2024", "3", "1"}, pfpCompare, "", {First, 0, 0, First, 0}},
      {"previous periods", {"2023-12-31", "2024-01-01", "2024-02-29", "2024-03-31", "2024-04-01"},
       {"month", "2024", "3"}, pfpXPrevious, "3", {First, 0, 0, 0, First}},
  };
  SetNow(Day(2026, 1, 1));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TFilterPeriod* filter = PeriodOn(c.days, false);
    Select(*filter, c.selection);
    TDashboardItemSettingsWithPreviousPeriods settings;
    settings.PeriodPreviousType = c.type;
    settings.NumPeriodPreviousExpression.SetText(c.periods);
    // The item is created after its settings are filled in. Its flags use the bit that belongs to
    // the filter's place in the list, here the first.
    TTableItemPropagatedSelectedRecords* item = TTableItemPropagatedSelectedRecords::Create(
        *Values, fsfFilteredBySelectionFilters, {filter}, nullptr, settings, NoDependencyTracking);
    EXPECT_EQ(Words(item->SelectionFilterFlags()), c.flags);
  }
}

TEST_F(FilterPeriodCompare, DateBinnings) {
  TFilterPeriod* filter = PeriodOn({"2024-01-01", "2024-07-19"}, false);
  SetNow(Day(2024, 8, 1));
  struct Row {
    const char* Name;
    Texts Selection;
    TDateBinning Binning;
    double Count;
  };
  // The two dates are 200 days apart, and with nothing selected both custom and last days fall
  // back to one month. A custom range from 1 January to 31 March is three whole months. Starting
  // on 2 January breaks that, and the count becomes 30 + 29 + 31 = 90 days.
  const Row rows[] = {
      {"nothing selected over 200 days of data, custom", {"custom", "-1"}, dbMonth, 1},
      {"nothing selected over 200 days of data, last days", {"last", "-1"}, dbMonth, 1},
      {"the last 30 days", {"last", "30"}, dbDay, 30},
      {"a month", {"month", "2024", "3"}, dbMonth, 1},
      {"a week", {"week", "2024", "3"}, dbWeek, 1},
      {"nothing selected by quarter", {"quarter", "2024", "-1"}, dbQuarter, 1},
      {"custom of whole months", {"custom", "2024-01-01 00:00:00", "2024-03-31 00:00:00"}, dbMonth, 3},
      {"custom of days", {"custom", "2024-01-02 00:00:00", "2024-03-31 00:00:00"}, dbDay, 90},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Select(*filter, row.Selection);
    const TPeriodDateBinning binning = filter->DateBinning(NoDependencyTracking);
    EXPECT_EQ(binning.Binning, row.Binning);
    EXPECT_EQ(binning.Count, row.Count);
  }
}

TEST_F(FilterPeriodCompare, GranularitiesAndBinnings) {
  // These five pairs map both ways. The last days and custom granularities share one binning,
  // which maps back to custom, so the last days granularity does not survive a round trip. A
  // binning by hour and an unknown granularity number both end in an assertion.
  const std::pair<int32_t, TDateBinning> pairs[] = {
      {pcgYear, dbYear}, {pcgQuarter, dbQuarter}, {pcgMonth, dbMonth}, {pcgWeek, dbWeek}, {pcgDay, dbDay}};
  for (const auto& [granularity, binning] : pairs) {
    EXPECT_EQ(GranularityToDateBinning(granularity), binning);
    EXPECT_EQ(DateBinningToGranularity(binning), granularity);
  }
  EXPECT_EQ(GranularityToDateBinning(pcgLastXDays), dbCustom);
  EXPECT_EQ(GranularityToDateBinning(pcgCustom), dbCustom);
  EXPECT_EQ(DateBinningToGranularity(dbCustom), pcgCustom);
  EXPECT_THAT(lu_test::AssertionReport([] { DateBinningToGranularity(dbHour); }), HasSubstr("No mapping available"));
  EXPECT_THAT(lu_test::AssertionLine([] { GranularityToDateBinning(9); }), HasSubstr("false"));
}

}  // namespace
}  // namespace DudizezAzevoz
