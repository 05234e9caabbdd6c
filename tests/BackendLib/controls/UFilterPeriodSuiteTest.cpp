// The period filter over the date tables of the built-in filter tests: which records a selection keeps,
// which days it and its comparison stand for, and how steps, granularity changes and previous periods
// move them.

#include "controls/UFilterPeriod.h"

#include "DateUtils.h"
#include "fixtures/controls/PeriodViewerTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::PeriodViewerFixture;
using Texts = std::vector<std::string>;
using Records = std::vector<int32_t>;

// One selection with the days it should stand for. Both day texts have the form begin .. end, with
// the last day included.
struct PeriodRow {
  Texts Selection;
  const char* Selected;
  // Null: not checked.
  const char* Compare;
};

// Shared by the tests below and the base of the fixture with two filters. The helpers read the
// table and date attribute of the base fixture, so a filter has to be built before they are used.
class FilterPeriodSuite : public PeriodViewerFixture {
 protected:
  // Selects each row in turn and checks its selected and compared days.
  template <size_t N>
  static void CheckRows(TFilterPeriod& filter, const PeriodRow (&rows)[N]) {
    // The rows run in order on the same filter, and what a row leaves out stays as it was. That is
    // how a comparison range set before the call reaches rows that name none.
    for (const PeriodRow& row : rows) {
      SCOPED_TRACE(testing::PrintToString(row.Selection));
      Select(filter, row.Selection);
      EXPECT_EQ(SelectedDays(filter), row.Selected);
      if (row.Compare != nullptr) {
        EXPECT_EQ(CompareDays(filter), row.Compare);
      }
    }
  }
  // The records whose value the filter's selection keeps, in record order.
  Records KeptRecords(TFilterPeriod& filter) {
    // The selection is asked by value index, so each record is first mapped to the index of its
    // date. Records are visited in ascending order, and the result can be compared directly with a
    // sorted list of record numbers.
    auto* selection = filter.SelectedValueIndexesPeriod(NoDependencyTracking);
    Records kept;
    for (int32_t r = 0; r < Values->DataCount(); ++r)
      if (selection->IsValueIndexSelected(Dates->ValueIndexOfRecord(r))) kept.push_back(r);
    return kept;
  }
  // The fixture of most rows: two dates and the fixed now of a new application.
  TFilterPeriod* TwoDates(const std::string& first = "2010-02-20", const std::string& second = "2015-01-31") {
    TFilterPeriod* filter = PeriodOn({first, second}, true);
    // The cut-off is on, but this moment lies after the dates that the tests pass in, so it does
    // not shorten their ranges. A test about the cut-off sets its own time afterwards.
    SetNow(EncodeDateTime(2020, 7, 20, 14, 33, 38, 880));
    return filter;
  }
  // Writes one digit per value index from 0 on and leaves out the negative indexes. The text is in
  // value order, so the tests that use it list distinct dates in ascending order to make each
  // digit line up with a date.
  static std::string Flags(const TValueIndexedMemoryMappedFileArray<bool_t>& mask) {
    std::string text;
    for (TValueIndex v = 0; v < static_cast<TValueIndex>(mask.positive_size()); ++v)
      text += std::string(text.empty() ? "" : " ") + (mask[v] != 0 ? "1" : "0");
    return text;
  }
};

TEST_F(FilterPeriodSuite, SelectionsByGranularityOverTheDateTable) {
  TFilterPeriod* filter = PeriodOn({"2002-12-29", "2016-09-22", "2016-09-23", "2016-09-25", "2016-02-11", "2016-03-13",
                                    "2016-04-18", "2016-04-19", "2016-04-20", "1986-05-14", "2011-06-11", "1980-01-18",
                                    "2014-03-22"},
                                   true);
  // With now at midnight on 26 September, the last 7 days are the 19th to the 25th. They hold
  // records 1, 2 and 3.
  SetNow(Day(2016, 9, 26));
  struct Row {
    Texts Selection;
    Records Kept;
  };
  // Record numbers of this table are those of the suite's table less its record 1 (a year past 9999),
  // which a date attribute does not hold.
  const Row rows[] = {
      {{"year", "1986", "0", "0"}, {9}},
      {{"month", "1", "-1", "0"}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {{"year", "2016", "0", "0"}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {{"quarter", "2016", "2", "0"}, {6, 7, 8}},
      {{"month", "2016", "4", "0"}, {6, 7, 8}},
      {{"week", "2016", "6", "0"}, {4}},
      {{"day", "2016-09-25", "0"}, {3}},
      {{"day", "2016-05-26", "0"}, {}},
      {{"last", "7", "0"}, {1, 2, 3}},
      {{"last", "365", "0"}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {{"custom", "1979-03-22 00:00:00", "2017-01-28 00:00:00", "0"}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {{"custom", "1986-04-14 00:00:00", "1986-06-14 00:00:00", "0"}, {9}},
      {{"custom", "1980-01-19 00:00:00", "2016-04-18 00:00:00", "0"}, {0, 4, 5, 6, 9, 10, 12}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Selection));
    Select(*filter, row.Selection);
    EXPECT_EQ(KeptRecords(*filter), row.Kept);
    // The texts come back as they were given, with the comparison as the last one. This is the
    // form in which a selection can be stored and applied again.
    EXPECT_EQ(filter->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking), row.Selection);
  }
  // The last days are counted from now and not from the last value in the data. Two years later
  // the same selection covers no record, and the result is empty rather than the whole table.
  SetNow(Day(2018, 9, 26));
  Select(*filter, {"last", "7", "0"});
  EXPECT_EQ(KeptRecords(*filter), Records{});
}

TEST_F(FilterPeriodSuite, SelectionRanges) {
  TFilterPeriod* filter = TwoDates();
  // Before any selection the range runs from the first value to the last.
  EXPECT_EQ(SelectedDays(*filter), "2010-02-20 .. 2015-01-31");
  // The month and week rows cover a February with and without a leap day, and a week that crosses
  // into the next month. Weeks run from Monday to Sunday: week 1 of 2012 starts on 2 January, so
  // week 9 starts 56 days later, on 27 February.
  const PeriodRow rows[] = {
      {{"year", "2011", "1"}, "2011-01-01 .. 2011-12-31", nullptr},
      {{"quarter", "2011", "1"}, "2011-01-01 .. 2011-03-31", nullptr},
      {{"month", "2011", "2"}, "2011-02-01 .. 2011-02-28", nullptr},
      {{"month", "2012", "2"}, "2012-02-01 .. 2012-02-29", nullptr},
      {{"week", "2012", "9"}, "2012-02-27 .. 2012-03-04", nullptr},
      {{"day", "2012-02-29"}, "2012-02-29 .. 2012-02-29", nullptr},
      {{"custom", "2012-01-03 00:00:00", "2012-02-29 00:00:00"}, "2012-01-03 .. 2012-02-29", nullptr},
  };
  CheckRows(*filter, rows);
}

TEST_F(FilterPeriodSuite, GranularityChanges) {
  TFilterPeriod* filter = TwoDates();
  // Each row starts from the state that the row before left, so the order of the rows is part of
  // the test.
  struct Row {
    const char* Name;
    Texts Selection;  // empty: a granularity request instead
    int32_t Granularity;
    const char* Days;
  };
  // Changing the granularity with nothing selected leaves all the data in range. A change to
  // custom cuts the year 2015 to its last value, 31 January. From the quarter the filter widens to
  // the full year and narrows again to the first quarter and January. After the custom range to 31
  // March, the week is that of the last value and not of the range's end: 31 January is a
  // Saturday, so the week is 26 January to 1 February.
  const Row rows[] = {
      {"year on nothing selected", {}, pcgYear, "2010-02-20 .. 2015-01-31"},
      {"select 2015", {"year", "2015", "1"}, 0, "2015-01-01 .. 2015-12-31"},
      {"custom: cut to the data", {}, pcgCustom, "2015-01-01 .. 2015-01-31"},
      {"quarter", {}, pcgQuarter, "2015-01-01 .. 2015-03-31"},
      {"year", {}, pcgYear, "2015-01-01 .. 2015-12-31"},
      {"quarter again", {}, pcgQuarter, "2015-01-01 .. 2015-03-31"},
      {"month", {}, pcgMonth, "2015-01-01 .. 2015-01-31"},
      {"select a custom range", {"custom", "2015-01-01 00:00:00", "2015-03-31 00:00:00"}, 0, "2015-01-01 .. 2015-03-31"},
      {"week of the data's last day", {}, pcgWeek, "2015-01-26 .. 2015-02-01"},
      {"day", {}, pcgDay, "2015-01-31 .. 2015-01-31"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // A row without selection texts sends only a granularity request. The granularity 0 in the
    // other rows is a filler and is not read.
    if (row.Selection.empty()) {
      filter->SetFilterValue("{\"granularity\": " + std::to_string(row.Granularity) + "}");
    } else {
      Select(*filter, row.Selection);
    }
    EXPECT_EQ(SelectedDays(*filter), row.Days);
  }
}

TEST_F(FilterPeriodSuite, CompareRanges) {
  TFilterPeriod* filter = TwoDates();
  filter->SetCompareRange(crSameOneYearBefore);
  // The year before is found by calendar date. The end of February stays the end of February, so
  // 2012-02-29 becomes 2011-02-28 and the month of February 2013 becomes 1 to 29 February 2012. A
  // week keeps its dates too, and its comparison therefore does not start on a Monday.
  const PeriodRow yearBefore[] = {
      {{"year", "2011", "1"}, "2011-01-01 .. 2011-12-31", "2010-01-01 .. 2010-12-31"},
      {{"quarter", "2011", "1"}, "2011-01-01 .. 2011-03-31", "2010-01-01 .. 2010-03-31"},
      {{"month", "2012", "2"}, "2012-02-01 .. 2012-02-29", "2011-02-01 .. 2011-02-28"},
      {{"month", "2013", "2"}, "2013-02-01 .. 2013-02-28", "2012-02-01 .. 2012-02-29"},
      {{"week", "2012", "9"}, "2012-02-27 .. 2012-03-04", "2011-02-27 .. 2011-03-04"},
      {{"day", "2012-02-29"}, "2012-02-29 .. 2012-02-29", "2011-02-28 .. 2011-02-28"},
      {{"custom", "2012-01-03 00:00:00", "2012-03-01 00:00:00"}, "2012-01-03 .. 2012-03-01", "2011-01-03 .. 2011-03-01"},
  };
  CheckRows(*filter, yearBefore);
  filter->SetCompareRange(crPreviousSelectedPeriod);
  filter->SetSelectionToDefault();
  // A custom range of full months compares with full months: 1 to 31 March gives 1 to 28 February.
  // One that starts a day later is 30 days long and compares with the 30 days before it, 31
  // January to 1 March. In the same way 13 to 23 March, 11 days, compares with 2 to 12 March.
  const PeriodRow before[] = {
      {{"year", "2011", "0"}, "2011-01-01 .. 2011-12-31", "2010-01-01 .. 2010-12-31"},
      {{"quarter", "2011", "0"}, "2011-01-01 .. 2011-03-31", "2010-10-01 .. 2010-12-31"},
      {{"month", "2012", "3"}, "2012-03-01 .. 2012-03-31", "2012-02-01 .. 2012-02-29"},
      {{"week", "2012", "1"}, "2012-01-02 .. 2012-01-08", "2011-12-26 .. 2012-01-01"},
      {{"day", "2012-03-01"}, "2012-03-01 .. 2012-03-01", "2012-02-29 .. 2012-02-29"},
      {{"custom", "2012-03-13 00:00:00", "2012-03-23 00:00:00"}, "2012-03-13 .. 2012-03-23", "2012-03-02 .. 2012-03-12"},
      {{"custom", "2011-03-01 00:00:00", "2011-03-31 00:00:00"}, "2011-03-01 .. 2011-03-31", "2011-02-01 .. 2011-02-28"},
      {{"custom", "2011-03-02 00:00:00", "2011-03-31 00:00:00"}, "2011-03-02 .. 2011-03-31", "2011-01-31 .. 2011-03-01"},
  };
  CheckRows(*filter, before);
}

TEST_F(FilterPeriodSuite, SelectionRangesWithNow) {
  TFilterPeriod* filter = TwoDates("2015-01-20", "2017-04-17");
  // At 11:00 the current day does not count yet, so ranges end on 13 April, also when nothing is
  // selected and the data goes on to the 17th.
  SetNow(EncodeDateTime(2017, 4, 14, 11, 0, 0, 0));
  EXPECT_EQ(SelectedDays(*filter), "2015-01-20 .. 2017-04-13");
  filter->SetCompareRange(crSameOneYearBefore);
  // A period that is cut has its comparison cut at the same point, so 2017 up to 13 April is set
  // against 2016 up to 13 April and not against the whole year. The custom range lies in the past
  // and is left as it is.
  const PeriodRow at11[] = {
      {{"year", "2017", "0"}, "2017-01-01 .. 2017-04-13", "2016-01-01 .. 2016-04-13"},
      {{"quarter", "2017", "2"}, "2017-04-01 .. 2017-04-13", "2016-04-01 .. 2016-04-13"},
      {{"week", "2017", "15"}, "2017-04-10 .. 2017-04-13", "2016-04-10 .. 2016-04-13"},
      {{"last", "7"}, "2017-04-07 .. 2017-04-13", "2016-04-07 .. 2016-04-13"},
      {{"custom", "2012-01-03 00:00:00", "2012-02-29 00:00:00"}, "2012-01-03 .. 2012-02-29", "2011-01-03 .. 2011-02-28"},
  };
  CheckRows(*filter, at11);
  filter->SetCompareRange(crPreviousSelectedPeriod);
  // The previous period is cut to the same number of days. The second quarter has 13 days so far,
  // so it compares with 1 to 13 January. Week 15 has four, so it compares with 3 to 6 April.
  const PeriodRow previousAt11[] = {
      {{"quarter", "2017", "2"}, "2017-04-01 .. 2017-04-13", "2017-01-01 .. 2017-01-13"},
      {{"month", "2017", "4"}, "2017-04-01 .. 2017-04-13", "2017-03-01 .. 2017-03-13"},
      {{"week", "2017", "15"}, "2017-04-10 .. 2017-04-13", "2017-04-03 .. 2017-04-06"},
      {{"last", "14"}, "2017-03-31 .. 2017-04-13", "2017-03-17 .. 2017-03-30"},
  };
  CheckRows(*filter, previousAt11);
  // At 13:00 the current day counts as well. Each range, and its comparison, gets one day longer
  // or moves by one day, with the last 7 days now 8 to 14 April.
  SetNow(EncodeDateTime(2017, 4, 14, 13, 0, 0, 0));
  const PeriodRow previousAt13[] = {
      {{"month", "2017", "4"}, "2017-04-01 .. 2017-04-14", "2017-03-01 .. 2017-03-14"},
      {{"week", "2017", "15"}, "2017-04-10 .. 2017-04-14", "2017-04-03 .. 2017-04-07"},
      {{"last", "7"}, "2017-04-08 .. 2017-04-14", "2017-04-01 .. 2017-04-07"},
  };
  CheckRows(*filter, previousAt13);
  filter->SetSelectionToDefault();
  // Without the cut-off a period reaches its calendar end, even past now. The last 7 days still
  // end on 13 April at 11:00, because they are defined by the current time and not by the cut.
  filter->SetCutOffAfterNow(false);
  SetNow(EncodeDateTime(2017, 4, 14, 11, 0, 0, 0));
  EXPECT_EQ(SelectedDays(*filter), "2015-01-20 .. 2017-04-17");
  const PeriodRow uncut[] = {
      {{"year", "2017", "0"}, "2017-01-01 .. 2017-12-31", "2016-01-01 .. 2016-12-31"},
      {{"week", "2017", "15"}, "2017-04-10 .. 2017-04-16", "2017-04-03 .. 2017-04-09"},
      {{"last", "7"}, "2017-04-07 .. 2017-04-13", "2017-03-31 .. 2017-04-06"},
  };
  CheckRows(*filter, uncut);
}

TEST_F(FilterPeriodSuite, PrevAndNextMoveByWholeUnits) {
  TFilterPeriod* filter = TwoDates();
  struct Row {
    Texts Selection;
    const char* Selected;
    const char* Previous;
  };
  // Full months move by months, so January and February 2012 go back to November and December
  // 2011. The custom range from 2 to 29 February is 28 days long and moves by 28 days, to 5
  // January. Week 1 and 1 January check that a step crosses the year.
  const Row rows[] = {
      {{"year", "2011", "0"}, "2011-01-01 .. 2011-12-31", "2010-01-01 .. 2010-12-31"},
      {{"quarter", "2011", "1"}, "2011-01-01 .. 2011-03-31", "2010-10-01 .. 2010-12-31"},
      {{"month", "2011", "3"}, "2011-03-01 .. 2011-03-31", "2011-02-01 .. 2011-02-28"},
      {{"month", "2012", "3"}, "2012-03-01 .. 2012-03-31", "2012-02-01 .. 2012-02-29"},
      {{"week", "2012", "9"}, "2012-02-27 .. 2012-03-04", "2012-02-20 .. 2012-02-26"},
      {{"week", "2012", "1"}, "2012-01-02 .. 2012-01-08", "2011-12-26 .. 2012-01-01"},
      {{"day", "2012-01-30"}, "2012-01-30 .. 2012-01-30", "2012-01-29 .. 2012-01-29"},
      {{"day", "2012-01-01"}, "2012-01-01 .. 2012-01-01", "2011-12-31 .. 2011-12-31"},
      {{"custom", "2012-01-01 00:00:00", "2012-02-29 00:00:00"}, "2012-01-01 .. 2012-02-29", "2011-11-01 .. 2011-12-31"},
      {{"custom", "2012-02-02 00:00:00", "2012-02-29 00:00:00"}, "2012-02-02 .. 2012-02-29", "2012-01-05 .. 2012-02-01"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.Selection));
    Select(*filter, row.Selection);
    EXPECT_EQ(SelectedDays(*filter), row.Selected);
    filter->SetFilterValue(R"({"prev": true})");
    EXPECT_EQ(SelectedDays(*filter), row.Previous);
    // The step forward has to restore the exact selection. For months of different length this
    // fails if the step is taken in days: from February 2011, 28 days forward would not give all
    // of March.
    filter->SetFilterValue(R"({"next": true})");
    EXPECT_EQ(SelectedDays(*filter), row.Selected);
  }
  Select(*filter, {"custom", "2016-03-22 04:00:00", "2016-03-22 06:00:00"});
  // A range with times of day moves by its exact length, here two hours, and the new range starts
  // where the old one ended. No day is added, unlike for ranges of whole days. The steps build on
  // each other: forward once, then back twice.
  const std::pair<const char*, Texts> steps[] = {
      {R"({"next": true})", {"custom", "2016-03-22 06:00:00", "2016-03-22 08:00:00", "0"}},
      {R"({"prev": true})", {"custom", "2016-03-22 04:00:00", "2016-03-22 06:00:00", "0"}},
      {R"({"prev": true})", {"custom", "2016-03-22 02:00:00", "2016-03-22 04:00:00", "0"}},
  };
  for (const auto& [request, texts] : steps) {
    filter->SetFilterValue(request);
    EXPECT_EQ(filter->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking), texts);
  }
}

TEST_F(FilterPeriodSuite, LinkedFiltersFollowSelectionsAndSteps) {
  TFilterPeriod* filter = TwoDates();
  auto* linked = lu_test::AddControlOn<TFilterPeriod>(*Values, "FilterA1_linked", Dates);
  // The link holds no more than a UID, so the linked filter is put into the data set's UID cache
  // before the first filter refers to it.
  DataSet.AddToAttributeUIDCache(linked);
  TControlRef link;
  link.UID = linked->UID();
  filter->FLinkedFilters.push_back(link);
  EXPECT_EQ(SelectedDays(*linked), "2010-02-20 .. 2015-01-31");
  Select(*filter, {"quarter", "2011", "1"});
  // The test passes the selection on itself after each change, and the linked filter is checked
  // after that call. A step reaches it as the resulting period, so both filters show the same
  // days.
  filter->PropagateToLinkedFilters();
  EXPECT_EQ(SelectedDays(*filter), "2011-01-01 .. 2011-03-31");
  EXPECT_EQ(SelectedDays(*linked), "2011-01-01 .. 2011-03-31");
  filter->SetFilterValue(R"({"prev": true})");
  filter->PropagateToLinkedFilters();
  EXPECT_EQ(SelectedDays(*linked), "2010-10-01 .. 2010-12-31");
  filter->SetFilterValue(R"({"next": true})");
  filter->PropagateToLinkedFilters();
  EXPECT_EQ(SelectedDays(*linked), "2011-01-01 .. 2011-03-31");
}

TEST_F(FilterPeriodSuite, PreviousPeriodsOfYearsAndMonths) {
  TFilterPeriod* filter = PeriodOn(
      {"2006-12-24", "2006-12-25", "2006-12-31", "2007-01-01", "2016-02-28", "2016-03-01", "2016-11-04", "2016-12-04"},
      true);
  SetNow(EncodeDateTime(2020, 7, 21, 14, 30, 0, 0));
  // The custom range is the whole of 2016. Ten such periods reach back to 2007-01-01, which keeps
  // that day and drops 2006-12-31.
  filter->SetFilterValue(R"({"granularity": 6, "CustomBegin": "2016-01-01", "CustomEnd": "2016-12-31"})");
  EXPECT_EQ(Flags(filter->PreviousPeriodsValueMask(10, NoDependencyTracking)), "0 0 0 1 1 1 1 1");
  // The end given here is exclusive, so 1 January 2017 stands for a period up to 31 December 2016.
  // The filter recognises a full year, and the mask has to match that of the custom range above.
  filter->SetSelectedRange(Day(2016, 1, 1), Day(2017, 1, 1));
  ASSERT_EQ(State(*filter).granularity, pcgYear);
  EXPECT_EQ(Flags(filter->PreviousPeriodsValueMask(10, NoDependencyTracking)), "0 0 0 1 1 1 1 1");
  // December 2016 and the nine months before it start on 1 March, so 2016-03-01 is kept and
  // 2016-02-28 is not.
  filter->SetSelectedRange(Day(2016, 12, 1), Day(2017, 1, 1));
  ASSERT_EQ(State(*filter).granularity, pcgMonth);
  EXPECT_EQ(Flags(filter->PreviousPeriodsValueMask(10, NoDependencyTracking)), "0 0 0 0 0 1 1 1");
  const auto begin = [&](int32_t n) { return DayText(filter->PreviousPeriodsRange(n, NoDependencyTracking).Begin); };
  // With nothing selected, the count runs back from the period of the last value, in 2016, but the
  // start is never later than the period of the first value. Ten years would start in 2007, so
  // 2006 is used, while 20 years start in 1997. By month, 240 start in January 1997 and 241 a
  // month earlier.
  Select(*filter, {"year", "2000", "-1"});
  EXPECT_EQ(begin(1), "2006-01-01");
  EXPECT_EQ(begin(10), "2006-01-01");
  EXPECT_EQ(begin(20), "1997-01-01");
  Select(*filter, {"month", "2000", "-1"});
  EXPECT_EQ(begin(1), "2006-12-01");
  EXPECT_EQ(begin(10), "2006-12-01");
  EXPECT_EQ(begin(240), "1997-01-01");
  EXPECT_EQ(begin(241), "1996-12-01");
}

TEST_F(FilterPeriodSuite, PreviousPeriodsOfCustomMonthRanges) {
  TFilterPeriod* filter = PeriodOn({"2016-09-30", "2016-10-01", "2016-11-01", "2016-12-01", "2016-12-31", "2017-01-01",
                                    "2017-01-03", "2017-02-01", "2017-02-28"},
                                   true);
  SetNow(EncodeDateTime(2020, 7, 20, 14, 33, 38, 880));
  // Two periods of full months must be counted in months. Counted in days, February 2017 would go
  // back 28 days to 4 January and lose the first two January dates. December and January together
  // have 62 days, and going back that far would start on 30 September and wrongly take in the
  // first date.
  filter->SetFilterValue(R"({"granularity": 6, "CustomBegin": "2017-02-01", "CustomEnd": "2017-02-28"})");
  EXPECT_EQ(Flags(filter->PreviousPeriodsValueMask(2, NoDependencyTracking)), "0 0 0 0 0 1 1 1 1");
  filter->SetFilterValue(R"({"granularity": 6, "CustomBegin": "2016-12-01", "CustomEnd": "2017-01-31"})");
  EXPECT_EQ(Flags(filter->PreviousPeriodsValueMask(2, NoDependencyTracking)), "0 1 1 1 1 1 1 0 0");
}

TEST_F(FilterPeriodSuite, SetRangeFindsTheGranularity) {
  TFilterPeriod* filter = TwoDates("2010-02-20", "2017-05-12");
  const auto at = [](int32_t y, int32_t m, int32_t d, int32_t h = 0, int32_t n = 0) {
    return EncodeDateTime(static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d),
                          static_cast<uint16_t>(h), static_cast<uint16_t>(n), 0, 0);
  };
  struct Row {
    // The begin and exclusive end that are passed in, against the granularity and end that the
    // filter keeps. A whole-day end is kept as the last day inside the range, so 2017-01-01
    // becomes 2016-12-31. An end with a time of day is kept unchanged.
    TDateTime Begin;
    TDateTime End;  // exclusive
    int32_t Granularity;
    TDateTime KeptEnd;
  };
  // A named granularity needs a range that fits the calendar exactly. Seven days from Monday 11
  // January are a week, but seven days from Tuesday the 12th are custom. Two full months are
  // custom too, since no granularity covers them. The week from 28 December 2015 shows that a week
  // may cross the year.
  const Row rows[] = {
      {at(2016, 1, 1), at(2017, 1, 1), pcgYear, at(2016, 12, 31)},
      {at(2016, 1, 1), at(2017, 1, 2), pcgCustom, at(2017, 1, 1)},
      {at(2016, 1, 1, 10, 10), at(2016, 12, 31, 20, 10), pcgCustom, at(2016, 12, 31, 20, 10)},
      {at(2016, 1, 1), at(2016, 4, 1), pcgQuarter, at(2016, 3, 31)},
      {at(2016, 1, 1), at(2016, 2, 1), pcgMonth, at(2016, 1, 31)},
      {at(2016, 1, 1), at(2016, 1, 31), pcgCustom, at(2016, 1, 30)},
      {at(2016, 1, 1), at(2016, 3, 1), pcgCustom, at(2016, 2, 29)},
      {at(2016, 1, 11), at(2016, 1, 18), pcgWeek, at(2016, 1, 17)},
      {at(2016, 1, 12), at(2016, 1, 19), pcgCustom, at(2016, 1, 18)},
      {at(2016, 1, 12), at(2016, 1, 18), pcgCustom, at(2016, 1, 17)},
      {at(2016, 1, 11), at(2016, 1, 19), pcgCustom, at(2016, 1, 18)},
      {at(2015, 12, 28), at(2016, 1, 4), pcgWeek, at(2016, 1, 3)},
      {at(2016, 3, 22), at(2016, 3, 23), pcgDay, at(2016, 3, 22)},
      {at(2016, 3, 22, 10, 20), at(2016, 3, 22, 10, 30), pcgCustom, at(2016, 3, 22, 10, 30)},
      {at(2016, 3, 22), at(2016, 3, 22, 9, 30), pcgCustom, at(2016, 3, 22, 9, 30)},
      {at(2016, 3, 22), at(2016, 3, 24), pcgCustom, at(2016, 3, 23)},
  };
  // The same periods reach a linked filter through the text form.
  auto* linked = lu_test::AddControlOn<TFilterPeriod>(*Values, "FilterA1_linked", Dates);
  DataSet.AddToAttributeUIDCache(linked);
  TControlRef link;
  link.UID = linked->UID();
  filter->FLinkedFilters.push_back(link);
  for (const Row& row : rows) {
    SCOPED_TRACE(DateTimeToStr(row.Begin, StandardFormatSettings) + " to " + DateTimeToStr(row.End, StandardFormatSettings));
    filter->SetSelectedRange(row.Begin, row.End);
    filter->PropagateToLinkedFilters();
    // Both filters must end up with the same granularity and bounds. The comparison goes through
    // CompareDateTime, which gives 0 for the same moment, because the linked filter's bounds have
    // been through text.
    for (TFilterPeriod* period : {filter, linked}) {
      EXPECT_EQ(State(*period).granularity, row.Granularity);
      EXPECT_EQ(CompareDateTime(Selected(*period).SelectedBegin, row.Begin), 0);
      EXPECT_EQ(CompareDateTime(Selected(*period).SelectedEnd, row.KeptEnd), 0);
    }
  }
}

// Two period filters on the same records: which periods of FilterID hold a record that FilterA1's
// period leaves, by FilterID's granularity, as the bins of its description tell.
class FilterPeriodGrayValues : public FilterPeriodSuite {
 protected:
  // Both attributes hold the same dates, so a record has the same day in either filter. What
  // FilterA1 keeps can then be read directly as days in the bins of FilterID.
  void SetUpFilters(const std::vector<std::string>& dates) {
    Values = AddKivTable("G", {{"ID", adtDate, dates}, {"A1", adtDate, dates}});
    Dates = AttributeOf(Values, "A1");
    FilterID = lu_test::AddControlOn<TFilterPeriod>(*Values, "FilterID", AttributeOf(Values, "ID"));
    FilterA1 = lu_test::AddControlOn<TFilterPeriod>(*Values, "FilterA1", Dates);
    DataSet.AddToAttributeUIDCache(FilterID);
    DataSet.AddToAttributeUIDCache(FilterA1);
    // Lets FilterA1 act on FilterID. The tests then change the period of FilterA1 and look at the
    // effect on the bins of FilterID.
    ShowOnItem(*FilterID, {FilterA1});
    DayList = dates;
  }
  // One flag per date: whether the bin of FilterID that holds it is available.
  std::string GrayFlags() {
    // Called for its effect on BinRanges, which is read right after it; the written text is not
    // used. Without this call after each change, the bins would be those of an earlier state.
    FilterID->WriteJSON(NoDependencyTracking);
    const std::vector<TPeriodBinRange>& bins = FilterID->BinRanges;
    std::string flags;
    for (const std::string& text : DayList) {
      const TDateTime day = StrToDate(text, StandardFormatSettings);
      // Looks for the last bin that begins on or before the day, which relies on the bins being in
      // ascending order. A day before the first bin falls into the first, and a day after the last
      // begin falls into the last. With no bins at all the flag is 0.
      size_t at = 0;
      while (at + 1 < bins.size() && bins[at + 1].Begin <= day) ++at;
      flags += std::string(flags.empty() ? "" : " ") + (!bins.empty() && bins[at].Available ? "1" : "0");
    }
    return flags;
  }

  // Both pointers are null until SetUpFilters runs, so a test calls it first.
  TFilterPeriod* FilterID = nullptr;
  TFilterPeriod* FilterA1 = nullptr;
  std::vector<std::string> DayList;
};

TEST_F(FilterPeriodGrayValues, PeriodsOfTheOtherFilter) {
  SetUpFilters({"2015-01-01", "2015-12-31", "2016-01-01", "2016-02-12", "2016-02-22", "2016-02-28", "2016-04-01",
                "2016-12-31"});
  SetNow(EncodeDateTime(2020, 7, 20, 14, 33, 38, 880));
  struct Row {
    TDateTime Begin;
    TDateTime End;  // exclusive
    int32_t Granularity;
    // By FilterID's granularity: year, quarter, month, week, day; null where the row is not run.
    const char* Flags[5];
  };
  // A bin is available as soon as one of its records is left, so coarse bins light up dates
  // outside the period of FilterA1. The week from 28 December 2015 holds both 2015-12-31 and
  // 2016-01-01, so selecting 2015 also marks the first day of 2016, and selecting 2016 the last
  // day of 2015. No record lies on 2016-03-22, so that row is 0 throughout.
  const Row rows[] = {
      {Day(2015, 1, 1), Day(2016, 1, 1), pcgYear,
       {"1 1 0 0 0 0 0 0", "1 1 0 0 0 0 0 0", "1 1 0 0 0 0 0 0", "1 1 1 0 0 0 0 0", "1 1 0 0 0 0 0 0"}},
      {Day(2016, 1, 1), Day(2017, 1, 1), pcgYear,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 1 1", "0 0 1 1 1 1 1 1", "0 1 1 1 1 1 1 1", "0 0 1 1 1 1 1 1"}},
      {Day(2016, 1, 1), Day(2016, 4, 1), pcgQuarter,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 0 0", "0 0 1 1 1 1 0 0", "0 1 1 1 1 1 0 0", "0 0 1 1 1 1 0 0"}},
      {Day(2016, 2, 1), Day(2016, 3, 1), pcgMonth,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 0 0", "0 0 0 1 1 1 0 0", "0 0 0 1 1 1 0 0", "0 0 0 1 1 1 0 0"}},
      {Day(2016, 3, 22), Day(2016, 3, 23), pcgDay,
       {"0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0"}},
      {Day(2016, 4, 1), Day(2016, 4, 2), pcgDay,
       {"0 0 1 1 1 1 1 1", "0 0 0 0 0 0 1 0", "0 0 0 0 0 0 1 0", "0 0 0 0 0 0 1 0", "0 0 0 0 0 0 1 0"}},
      {Day(2016, 2, 28), Day(2016, 2, 29), pcgDay,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 0 0", "0 0 0 1 1 1 0 0", "0 0 0 0 1 1 0 0", "0 0 0 0 0 1 0 0"}},
      {Day(2016, 2, 28), Day(2016, 4, 1), pcgCustom,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 0 0", "0 0 0 1 1 1 0 0", "0 0 0 0 1 1 0 0", "0 0 0 0 0 1 0 0"}},
      {Day(2016, 2, 28), Day(2016, 4, 2), pcgCustom,
       {nullptr, "0 0 1 1 1 1 1 0", "0 0 0 1 1 1 1 0", "0 0 0 0 1 1 1 0", "0 0 0 0 0 1 1 0"}},
      {Day(2016, 2, 22), Day(2016, 2, 29), pcgWeek,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 0 0", "0 0 0 1 1 1 0 0", "0 0 0 0 1 1 0 0", "0 0 0 0 1 1 0 0"}},
  };
  // The granularity number is also the index into Flags, so the values from year to day must stay
  // consecutive, start at 0 and keep the order of the columns.
  for (int32_t g = pcgYear; g <= pcgDay; ++g) {
    FilterID->SetFilterValue("{\"granularity\": " + std::to_string(g) + "}");
    for (const Row& row : rows) {
      if (row.Flags[g] == nullptr) continue;
      SCOPED_TRACE("FilterID granularity " + std::to_string(g) + ", FilterA1 from " + DayText(row.Begin));
      FilterA1->SetSelectedRange(row.Begin, row.End);
      // Checked first, because the flags below are expected for this kind of period. The filter
      // derives it from the range alone.
      EXPECT_EQ(State(*FilterA1).granularity, row.Granularity);
      EXPECT_EQ(GrayFlags(), row.Flags[g]);
    }
  }
}

TEST_F(FilterPeriodGrayValues, LastXDaysOfTheOtherFilter) {
  SetUpFilters({"2016-09-30", "2016-11-14", "2016-11-15", "2016-11-16", "2017-03-22", "2017-04-30", "2017-05-01",
                "2017-05-07", "2017-05-08", "2017-05-13", "2017-05-14"});
  struct Row {
    // Hour of the day with a decimal fraction: 13.5833 is about 13:35. The rows use one time
    // before and one after the point at which the current day starts to count.
    double Hour;
    int32_t Granularity;
    // The last 7, 14, 30, 180 and 365 days.
    const char* Flags[5];
  };
  // At 13:35 the last 7 days are 8 to 14 May, exactly one week from Monday to Sunday. At 11:35
  // they are 7 to 13 May, and since the 7th is a Sunday, the week from 1 May becomes available
  // too. By day, 180 days start on 16 November in the first case and on the 15th in the second,
  // which moves one flag.
  const Row rows[] = {
      {13.5833, pcgYear,
       {"0 0 0 0 1 1 1 1 1 1 1", "0 0 0 0 1 1 1 1 1 1 1", "0 0 0 0 1 1 1 1 1 1 1", "1 1 1 1 1 1 1 1 1 1 1",
        "1 1 1 1 1 1 1 1 1 1 1"}},
      {13.5833, pcgQuarter,
       {"0 0 0 0 0 1 1 1 1 1 1", "0 0 0 0 0 1 1 1 1 1 1", "0 0 0 0 0 1 1 1 1 1 1", "0 1 1 1 1 1 1 1 1 1 1",
        "1 1 1 1 1 1 1 1 1 1 1"}},
      {13.5833, pcgMonth,
       {"0 0 0 0 0 0 1 1 1 1 1", "0 0 0 0 0 0 1 1 1 1 1", "0 0 0 0 0 1 1 1 1 1 1", "0 1 1 1 1 1 1 1 1 1 1",
        "1 1 1 1 1 1 1 1 1 1 1"}},
      {13.5833, pcgWeek,
       {"0 0 0 0 0 0 0 0 1 1 1", "0 0 0 0 0 0 1 1 1 1 1", "0 0 0 0 0 1 1 1 1 1 1", "0 1 1 1 1 1 1 1 1 1 1",
        "1 1 1 1 1 1 1 1 1 1 1"}},
      {13.5833, pcgDay,
       {"0 0 0 0 0 0 0 0 1 1 1", "0 0 0 0 0 0 1 1 1 1 1", "0 0 0 0 0 1 1 1 1 1 1", "0 0 0 1 1 1 1 1 1 1 1",
        "1 1 1 1 1 1 1 1 1 1 1"}},
      {11.5833, pcgWeek,
       {"0 0 0 0 0 0 1 1 1 1 1", "0 0 0 0 0 1 1 1 1 1 1", "0 0 0 0 0 1 1 1 1 1 1", "0 1 1 1 1 1 1 1 1 1 1",
        "1 1 1 1 1 1 1 1 1 1 1"}},
      {11.5833, pcgDay,
       {"0 0 0 0 0 0 0 1 1 1 1", "0 0 0 0 0 1 1 1 1 1 1", "0 0 0 0 0 1 1 1 1 1 1", "0 0 1 1 1 1 1 1 1 1 1",
        "1 1 1 1 1 1 1 1 1 1 1"}},
  };
  // In the order of the columns of Flags; the index i below is used for both.
  const char* days[] = {"7", "14", "30", "180", "365"};
  for (const Row& row : rows) {
    // A date time counts in days, so the hour is divided by 24. The time is set before the
    // selection, since the last days are counted back from it.
    SetNow(Day(2017, 5, 14) + row.Hour / 24);
    FilterID->SetFilterValue("{\"granularity\": " + std::to_string(row.Granularity) + "}");
    for (size_t i = 0; i < 5; ++i) {
      SCOPED_TRACE("FilterID granularity " + std::to_string(row.Granularity) + ", the last " + days[i] +
                   " days at hour " + std::to_string(row.Hour));
      Select(*FilterA1, {"last", days[i]});
      EXPECT_EQ(GrayFlags(), row.Flags[i]);
    }
  }
}

}  // namespace
}  // namespace DudizezAzevoz
