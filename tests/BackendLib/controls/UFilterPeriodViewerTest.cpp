/*
 * Checks the period filter as a viewer sees it: the JSON description it sends, the JSON requests
 * it takes and the texts it shows. A test usually sets a state with Select, asks for the
 * description with JSONMembers or sends a request with SetFilterValue, and then reads the outcome
 * through State or SelectedDays. JSONMembers also fills BinRanges, and later steps to the next or
 * previous period use those bins, so the order of the calls changes the result. Months count from
 * 1 in selection texts but from 0 in the state, in SelectedSub and in the keys of the bins.
 */
#include "controls/UFilterPeriod.h"

#include "DateUtils.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "lu/on_leave.h"
#include "fixtures/controls/PeriodViewerTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::PeriodViewerFixture;
using testing::HasSubstr;
using testing::Not;
using Texts = std::vector<std::string>;

class FilterPeriodViewer : public PeriodViewerFixture {
 protected:
  // Data from 15 March 2023 to 10 January 2024 with values in March, July and December 2023 and in
  // January 2024; "now" long after, so nothing is cut off.
  TFilterPeriod* MonthsWithGaps(bool cutOff = false) {
    // The cut-off is off unless a test asks for it. The gaps between the four months matter to the
    // tests of the bins, because a step has to jump over them.
    TFilterPeriod* filter = PeriodOn({"2023-03-15", "2023-07-04", "2023-12-24", "2024-01-10"}, cutOff);
    SetNow(Day(2026, 6, 1));
    ShowOnItem(*filter);
    return filter;
  }
};

TEST_F(FilterPeriodViewer, MonthBinsOfTheDataAndTheirLimits) {
  TFilterPeriod* filter = MonthsWithGaps();
  // July is "7" in the selection text and comes out as SelectedSub 6. The limits minsub and maxsub
  // count from 1 instead, so "3" is March 2023 and "1" is January 2024.
  Select(*filter, {"month", "2023", "7"});
  const TStringMap json = JSONMembers(*filter);
  EXPECT_EQ(Member(json, "type"), "period");
  EXPECT_EQ(Member(json, "granularity"), "2");
  EXPECT_EQ(Member(json, "SelectedYear"), "2023");
  EXPECT_EQ(Member(json, "SelectedSub"), "6");
  EXPECT_EQ(Member(json, "minyear"), "2023");
  EXPECT_EQ(Member(json, "maxyear"), "2024");
  EXPECT_EQ(Member(json, "minsub"), "3");
  EXPECT_EQ(Member(json, "maxsub"), "1");
  // Keys count from 0: 2023 runs from "2", March, to "11", December, and 2024 holds only "0".
  // Months between the limits appear even without a value, as false, which lets a viewer gray
  // them.
  EXPECT_EQ(Member(json, "hasvalues"),
            R"({"2023":{"2":true,"3":false,"4":false,"5":false,"6":true,"7":false,"8":false,"9":false,)"
            R"("10":false,"11":true},"2024":{"0":true}})");
  EXPECT_EQ(Member(json, "datemin"), "2023-03-15");
  EXPECT_EQ(Member(json, "datemax"), "2024-01-10");
  EXPECT_EQ(Member(json, "ShowAll"), "false");
  EXPECT_EQ(Member(json, "ShowComparePeriod"), "false");
  // The comparison kind is written only when something shown compares with this filter, and no
  // item here does.
  EXPECT_EQ(Member(json, "CompareRange"), "<missing>");
  EXPECT_EQ(Member(json, "granularities"), "[0,1,2,3,4,5,6]");
  // July has a bin with a value on both sides, March before it and December after it, so neither
  // flag is written. An available step is expressed by the absence of its flag, not by "false".
  EXPECT_EQ(Member(json, "noprev"), "<missing>");
  EXPECT_EQ(Member(json, "nonext"), "<missing>");
  EXPECT_EQ(Member(json, "CustomBegin"), "<missing>");
  EXPECT_EQ(Member(json, "lastxdays"), "<missing>");
  // Ten months of 2023 and one of 2024. A bin begins with its whole month, so the first starts on
  // 1 March although the data starts on the 15th.
  ASSERT_EQ(filter->BinRanges.size(), 11u);
  EXPECT_EQ(filter->BinRanges.front().Begin, Day(2023, 3, 1));
  EXPECT_EQ(filter->BinRanges.back().Begin, Day(2024, 1, 1));
}

// Data within one year: the bins run from its first month to the end of that year.
TEST_F(FilterPeriodViewer, BinsOfOneYearRunToItsEnd) {
  TFilterPeriod* filter = PeriodOn({"2023-03-15", "2023-05-10"}, false);
  SetNow(Day(2026, 6, 1));
  ShowOnItem(*filter);
  Select(*filter, {"month", "2023", "5"});
  const TStringMap json = JSONMembers(*filter);
  // The limit stays at May, the last month with data, even though the bins go on after it.
  EXPECT_EQ(Member(json, "maxsub"), "5");
  EXPECT_EQ(Member(json, "hasvalues"),
            R"({"2023":{"2":true,"3":false,"4":true,"5":false,"6":false,"7":false,"8":false,"9":false,)"
            R"("10":false,"11":false}})");
  // March to December makes ten bins. The seven after May hold no value, which is why May has no
  // next period below in spite of the bins that follow it.
  ASSERT_EQ(filter->BinRanges.size(), 10u);
  EXPECT_EQ(filter->BinRanges.back().Begin, Day(2023, 12, 1));
  // The last month with data still has no next one.
  EXPECT_EQ(Member(json, "nonext"), "true");
  EXPECT_EQ(Member(json, "noprev"), "<missing>");
}

TEST_F(FilterPeriodViewer, NoPrevAndNoNextAtTheEndsOfTheBins) {
  TFilterPeriod* filter = MonthsWithGaps();
  // March 2023 is the first bin and January 2024 the last, so each of the two selections loses
  // exactly one direction.
  Select(*filter, {"month", "2023", "3"});
  TStringMap json = JSONMembers(*filter);
  EXPECT_EQ(Member(json, "noprev"), "true");
  EXPECT_EQ(Member(json, "nonext"), "<missing>");
  Select(*filter, {"month", "2024", "1"});
  json = JSONMembers(*filter);
  EXPECT_EQ(Member(json, "noprev"), "<missing>");
  EXPECT_EQ(Member(json, "nonext"), "true");
  // Nothing selected: neither flag is written.
  Select(*filter, {"month", "2023", "-1"});
  json = JSONMembers(*filter);
  EXPECT_EQ(Member(json, "ShowAll"), "true");
  EXPECT_EQ(Member(json, "noprev"), "<missing>");
  EXPECT_EQ(Member(json, "nonext"), "<missing>");
}

TEST_F(FilterPeriodViewer, ShowAllModeWritesNoBinsAndEmptiesThem) {
  TFilterPeriod* filter = MonthsWithGaps();
  Select(*filter, {"month", "2023", "7"});
  // Called for its side effect: it fills the bins that the second description has to remove again.
  JSONMembers(*filter);
  ASSERT_FALSE(filter->BinRanges.empty());
  // In this mode the description leaves out the bins. They must be emptied too and not merely go
  // unwritten, since a later step would otherwise follow outdated ones. The limits of the data are
  // still sent.
  filter->FUnavailableHidden = uhShowAll;
  const TStringMap json = JSONMembers(*filter);
  EXPECT_EQ(Member(json, "hasvalues"), "<missing>");
  EXPECT_TRUE(filter->BinRanges.empty());
  EXPECT_EQ(Member(json, "minyear"), "2023");
}

TEST_F(FilterPeriodViewer, LastXDaysBinsByTheFirstOptionThatHoldsAValue) {
  // A value 20 days before today: the options from 30 days on hold it.
  SetNow(Day(2024, 5, 21));
  TFilterPeriod* filter = PeriodOn({"2024-05-01"}, true);
  SetNow(Day(2024, 5, 21));
  ShowOnItem(*filter);
  Select(*filter, {"last", "7"});
  const TStringMap json = JSONMembers(*filter);
  // The keys are positions in lastxdays. The value lies 20 days back, so 7 and 14 days miss it,
  // while 30 days at position 2 and all longer options include it.
  EXPECT_EQ(Member(json, "hasvalues"),
            R"({"0":{"0":false,"1":false,"2":true,"3":true,"4":true,"5":true,"6":true}})");
  EXPECT_EQ(Member(json, "lastxdays"), "[7,14,30,60,90,180,365]");
  EXPECT_EQ(Member(json, "noprev"), "true");
  EXPECT_EQ(Member(json, "nonext"), "true");
}

TEST_F(FilterPeriodViewer, CustomRangeTextsAndCompactDisplay) {
  TFilterPeriod* filter = MonthsWithGaps();
  // The end text names the last included day. Internally the range ends a day later, at 1 March
  // 00:00, and this exclusive end is what the display text is built from. The date also covers the
  // leap day.
  Select(*filter, {"custom", "2023-11-01 00:00:00", "2024-02-29 00:00:00"});
  const TStringMap json = JSONMembers(*filter);
  EXPECT_EQ(Member(json, "CustomBegin"), "2023-11-01");
  EXPECT_EQ(Member(json, "CustomEnd"), "2024-02-29");
  EXPECT_EQ(Member(json, "hasvalues"), "<missing>");
  EXPECT_NE(Member(json, "selrangediscompact"), "<missing>");
  EXPECT_EQ(Member(json, "selectedrangedisplay"),
            DateRangeToStr(Day(2023, 11, 1), Day(2024, 3, 1), filter->ComputedDisplaySettings().Format, "-", false));
}

// A custom period set from two moments reads back as the texts of that custom range, with the
// comparison kind kept.
TEST_F(FilterPeriodViewer, CustomPeriodFromTwoMoments) {
  TFilterPeriod* filter = MonthsWithGaps();
  // Both moments are midnights, so they are taken as days and the last day, 29 February, belongs
  // to the range.
  filter->SetCustomPeriod(Day(2023, 11, 1), Day(2024, 2, 29));
  EXPECT_EQ(filter->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
            (Texts{"custom", "2023-11-01 00:00:00", "2024-02-29 00:00:00", "0"}));
  EXPECT_EQ(SelectedDays(*filter), "2023-11-01 .. 2024-02-29");
  EXPECT_FALSE(State(*filter).HasTimeOfDay);
  // A quarter of a day is 06:00 and half a day is 12:00. With a time of day the end is kept as a
  // moment, not widened to the whole day. The final text "0" is the comparison kind, which
  // survives both calls.
  filter->SetCustomPeriod(Day(2023, 12, 24) + 0.25, Day(2023, 12, 24) + 0.5);
  EXPECT_EQ(filter->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
            (Texts{"custom", "2023-12-24 06:00:00", "2023-12-24 12:00:00", "0"}));
  EXPECT_TRUE(State(*filter).HasTimeOfDay);
}

TEST_F(FilterPeriodViewer, GranularityTwoSelectsTheMonthOfThePeriodsEnd) {
  TFilterPeriod* filter = PeriodOn({"2024-01-05", "2024-12-20"}, false);
  SetNow(Day(2026, 1, 1));
  // The ISO week 10 to 16 June 2024 is week 24.
  Select(*filter, {"week", "2024", "24"});
  ASSERT_EQ(SelectedDays(*filter), "2024-06-10 .. 2024-06-16");
  filter->SetFilterValue(R"({"granularity": 2})");
  EXPECT_EQ(SelectedDays(*filter), "2024-06-01 .. 2024-06-30");
  // Begins in February and ends in April. The month of the last day wins, so the result is April
  // and not the month in which the range starts.
  Select(*filter, {"custom", "2024-02-10 00:00:00", "2024-04-03 00:00:00"});
  filter->SetFilterValue(R"({"granularity": 2})");
  EXPECT_EQ(SelectedDays(*filter), "2024-04-01 .. 2024-04-30");
}

TEST_F(FilterPeriodViewer, NextOnDecemberWithAndWithoutBins) {
  TFilterPeriod* filter = PeriodOn({"2023-03-15", "2023-12-24", "2024-03-10"}, false);
  SetNow(Day(2026, 1, 1));
  ShowOnItem(*filter);
  Select(*filter, {"month", "2023", "12"});
  // No description has been made yet, so the filter knows no bins and the step simply follows the
  // calendar, to January, whether or not it holds data.
  ASSERT_TRUE(filter->BinRanges.empty());
  filter->SetFilterValue(R"({"next": true})");
  EXPECT_EQ(SelectedDays(*filter), "2024-01-01 .. 2024-01-31");
  // Goes back to December, so that both variants start from the same period.
  Select(*filter, {"month", "2023", "12"});
  // Fills the bins. January and February 2024 are empty, so the same request now jumps to March,
  // and the step back from there lands on December again.
  JSONMembers(*filter);
  ASSERT_FALSE(filter->BinRanges.empty());
  filter->SetFilterValue(R"({"next": true})");
  EXPECT_EQ(SelectedDays(*filter), "2024-03-01 .. 2024-03-31");
  filter->SetFilterValue(R"({"prev": true})");
  EXPECT_EQ(SelectedDays(*filter), "2023-12-01 .. 2023-12-31");
}

TEST_F(FilterPeriodViewer, StepsOfCustomRangesAndLastXDays) {
  TFilterPeriod* filter = PeriodOn({"2010-01-01", "2020-01-01"}, false);
  SetNow(Day(2026, 1, 1));
  struct Row {
    const char* Name;
    Texts Selection;
    const char* Request;
    const char* Days;
  };
  // A custom range of whole months moves by its number of months: January and February 2012 become
  // November and December 2011. Another range moves by its number of days: 2 to 29 February are 28
  // days, so it goes back to 5 January to 1 February. Steps also cross the year, as with week 1 of
  // 2012, which starts on 2 January and is preceded by the week from 26 December. No description
  // is made here, so these are pure calendar steps.
  const Row rows[] = {
      {"whole months back", {"custom", "2012-01-01 00:00:00", "2012-02-29 00:00:00"}, R"({"prev": 1})",
       "2011-11-01 .. 2011-12-31"},
      {"whole months forward", {"custom", "2012-01-01 00:00:00", "2012-02-29 00:00:00"}, R"({"next": 1})",
       "2012-03-01 .. 2012-04-30"},
      {"days back", {"custom", "2012-02-02 00:00:00", "2012-02-29 00:00:00"}, R"({"prev": 1})",
       "2012-01-05 .. 2012-02-01"},
      {"days forward", {"custom", "2012-02-02 00:00:00", "2012-02-29 00:00:00"}, R"({"next": 1})",
       "2012-03-01 .. 2012-03-28"},
      {"year back", {"year", "2015", "0"}, R"({"prev": 1})", "2014-01-01 .. 2014-12-31"},
      {"first week back into the year before", {"week", "2012", "1"}, R"({"prev": 1})", "2011-12-26 .. 2012-01-01"},
      {"1 January back", {"day", "2012-01-01"}, R"({"prev": 1})", "2011-12-31 .. 2011-12-31"},
      {"31 December forward", {"day", "2011-12-31"}, R"({"next": 1})", "2012-01-01 .. 2012-01-01"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Select(*filter, row.Selection);
    filter->SetFilterValue(row.Request);
    EXPECT_EQ(SelectedDays(*filter), row.Days);
  }
  // The options for the last days form a ring of seven. One step back from position 0 leads to
  // position 6, and one step forward from there returns to 0.
  Select(*filter, {"last", "7"});
  filter->SetFilterValue(R"({"prev": 1})");
  EXPECT_EQ(State(*filter).SelectedSub, 6);
  filter->SetFilterValue(R"({"next": 1})");
  EXPECT_EQ(State(*filter).SelectedSub, 0);
  // A range with a time of day moves by its length in time.
  Select(*filter, {"custom", "2016-03-22 04:00:00", "2016-03-22 06:00:00"});
  filter->SetFilterValue(R"({"next": 1})");
  EXPECT_EQ(filter->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
            (Texts{"custom", "2016-03-22 06:00:00", "2016-03-22 08:00:00", "0"}));
}

TEST_F(FilterPeriodViewer, CustomEndsThroughRequests) {
  TFilterPeriod* filter = MonthsWithGaps();
  // The state is custom with nothing selected. The granularity has to be custom already, as a
  // request for a custom end is rejected otherwise.
  Select(*filter, {"custom", "-1", "0"});
  ASSERT_EQ(State(*filter).granularity, pcgCustom);
  // Nothing selected: the other end becomes the data's last (first) day.
  filter->SetFilterValue(R"({"CustomBegin": "2023-05-01"})");
  EXPECT_EQ(SelectedDays(*filter), "2023-05-01 .. 2024-01-10");
  // The new end lies before the begin of 1 May. The begin is pulled along to the same day, which
  // leaves a range of one day and never a reversed one.
  filter->SetFilterValue(R"({"CustomEnd": "2023-04-01"})");
  EXPECT_EQ(SelectedDays(*filter), "2023-04-01 .. 2023-04-01");
  // With both ends in one request the result is exactly the given range, even though it lies
  // before the first value of 15 March 2023.
  filter->SetFilterValue(R"({"CustomBegin": "2023-02-01", "CustomEnd": "2023-02-10"})");
  EXPECT_EQ(SelectedDays(*filter), "2023-02-01 .. 2023-02-10");
}

TEST_F(FilterPeriodViewer, BadRequestsLeaveTheState) {
  TFilterPeriod* filter = MonthsWithGaps();
  Select(*filter, {"month", "2023", "7", "0"});
  // A copy of the whole state. The rows compare against it after each failure, so a request that
  // changes one member before throwing would be noticed.
  const TPeriodState before = State(*filter);
  struct Row {
    const char* Name;
    const char* Request;
    const char* Error;
  };
  // Sub -5 is combined with 2024 on purpose: in 2023, the first year of the data, it would be
  // raised to the first month instead of being refused. The two bad years cover the largest 32-bit
  // integer and the first year with five digits.
  const Row rows[] = {
      {"granularity 9", R"({"granularity": 9})", "Invalid granularity"},
      {"a sub-period below -1 after the data's first year", R"({"Year": 2024, "Sub": -5})", "Invalid sub-period"},
      {"a year no date encodes", R"({"Year": 2147483647})", "Invalid year"},
      {"a year after 9999", R"({"Year": 10000})", "Invalid year"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_THAT(lu_test::ErrorText<std::exception>([&] { filter->SetFilterValue(row.Request); }),
                HasSubstr(row.Error));
    EXPECT_TRUE(State(*filter) == before);
    // Checks the derived range besides the state, since the range is what the data is filtered by.
    EXPECT_EQ(SelectedDays(*filter), "2023-07-01 .. 2023-07-31");
  }
  // The state is still a month here. A custom end only makes sense for a custom range, and this is
  // guarded by an assertion, not by an error message for the viewer.
  EXPECT_THAT(lu_test::AssertionLine([&] { filter->SetFilterValue(R"({"CustomBegin": "2024-01-01"})"); }),
              HasSubstr("state.granularity == pcgCustom"));
  EXPECT_TRUE(State(*filter) == before);
  EXPECT_ANY_THROW(filter->SetFilterValue("not json"));
  EXPECT_TRUE(State(*filter) == before);
  // Texts that are no number change nothing.
  filter->SetFilterValue(R"({"granularity": "x", "Sub": "y", "Year": "z", "CompareRange": "w"})");
  EXPECT_TRUE(State(*filter) == before);
  // The clamping stays: a sub-period above the year's count is lowered, a year below 1 raised.
  filter->SetFilterValue(R"({"Sub": 40})");
  EXPECT_EQ(State(*filter).SelectedSub, 11);
  JSONMembers(*filter);  // an ordinary description afterwards
}

// In the data's first year the store's clamp raises a sub-period below -1 to the data's first month.
TEST_F(FilterPeriodViewer, ASubPeriodBelowTheFirstYearsDataIsClamped) {
  TFilterPeriod* filter = MonthsWithGaps();
  Select(*filter, {"month", "2023", "7", "0"});
  filter->SetFilterValue(R"({"Sub": -5})");
  EXPECT_EQ(State(*filter).SelectedYear, 2023);
  // Position 2 is March, the month of the first value, 15 March 2023. The same -5 is an error in a
  // later year.
  EXPECT_EQ(State(*filter).SelectedSub, 2);
  EXPECT_EQ(SelectedDays(*filter), "2023-03-01 .. 2023-03-31");
}

TEST_F(FilterPeriodViewer, CompareRangeTakesOnlyTheComparisonKinds) {
  TFilterPeriod* filter = MonthsWithGaps();
  Select(*filter, {"month", "2023", "7", "0"});
  // 7 is none of the comparison kinds. The request is accepted without an error and the kind
  // chosen before stays.
  filter->SetFilterValue(R"({"CompareRange": 7})");
  EXPECT_EQ(State(*filter).CompareRange, crPreviousSelectedPeriod);
  filter->SetFilterValue(R"({"CompareRange": 1})");
  EXPECT_EQ(State(*filter).CompareRange, crSameOneYearBefore);
  // The compared range is the same month a year earlier. It lies wholly before the data and is not
  // clamped to it.
  EXPECT_EQ(CompareDays(*filter), "2022-07-01 .. 2022-07-31");
}

TEST_F(FilterPeriodViewer, BadCustomDateTextSetsItsErrorAndKeepsTheRange) {
  TFilterPeriod* filter = MonthsWithGaps();
  Select(*filter, {"custom", "2023-04-01 00:00:00", "2023-06-30 00:00:00"});
  // There is no month 13. An unreadable date does not throw; it raises the flag for its own end
  // only, so a viewer can mark that field while the old range stays in force.
  filter->SetFilterValue(R"({"CustomBegin": "2024-13-01"})");
  EXPECT_TRUE(State(*filter).CustomBeginError);
  EXPECT_FALSE(State(*filter).CustomEndError);
  EXPECT_EQ(SelectedDays(*filter), "2023-04-01 .. 2023-06-30");
  TStringMap json = JSONMembers(*filter);
  EXPECT_EQ(Member(json, "CustomBeginError"), "true");
  // The next request clears the flags.
  filter->SetFilterValue(R"({"CustomEnd": "2023-06-29"})");
  EXPECT_FALSE(State(*filter).CustomBeginError);
  json = JSONMembers(*filter);
  EXPECT_EQ(Member(json, "CustomBeginError"), "false");
}

TEST_F(FilterPeriodViewer, LogsEveryRequest) {
  TFilterPeriod* filter = MonthsWithGaps();
  // The log line holds the UID and the display name of the filter as well as the request itself,
  // all URL-encoded, so quotes and braces in the JSON cannot break up its fields.
  const std::string logged = lu_test::CapturedStderr([&] { filter->SetFilterValue(R"({"next":1})"); });
  EXPECT_THAT(logged, HasSubstr("Info: SetFilterValue: &filtername=" + URLEncode(filter->UID().ToString()) +
                                "&displayname=" + URLEncode(filter->DisplayName()) + "&newvalue=" +
                                URLEncode(R"({"next":1})")));
}

TEST_F(FilterPeriodViewer, SelectedValueTexts) {
  TFilterPeriod* filter = PeriodOn({"2023-01-01", "2025-01-01"}, false);
  SetNow(Day(2026, 1, 1));
  struct Row {
    const char* Name;
    Texts Selection;
    Texts Expected;
  };
  // The last text of each row is the comparison kind. The number of texts before it depends on the
  // granularity: three for a week, a month or a custom range, two for a day or the last days. A
  // reader of these texts has to look at the first one before using the others.
  const Row rows[] = {
      {"week 0 of 2024", {"week", "2024", "1", "2"}, {"week", "2024", "0", "2"}},
      {"week 5 of 2024", {"week", "2024", "6", "2"}, {"week", "2024", "6", "2"}},
      {"nothing selected", {"month", "2024", "-1", "0"}, {"month", "2024", "-1", "0"}},
      {"a day", {"day", "2024-02-29", "1"}, {"day", "2024-02-29", "1"}},
      {"the last 30 days", {"last", "30", "0"}, {"last", "30", "0"}},
      {"a custom range", {"custom", "2024-01-03 00:00:00", "2024-02-29 00:00:00", "0"},
       {"custom", "2024-01-03 00:00:00", "2024-02-29 00:00:00", "0"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Select(*filter, row.Selection);
    EXPECT_EQ(filter->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking), row.Expected);
  }
}

TEST_F(FilterPeriodViewer, DisplayTextsAndEmptyRange) {
  TFilterPeriod* filter = MonthsWithGaps();
  Select(*filter, {"month", "2023", "7", "0"});
  const TFormatSettings& format = filter->ComputedDisplaySettings().Format;
  EXPECT_EQ(filter->GetSelectedValueDisplayTexts(NoDependencyTracking),
            Texts{DateRangeToStr(Day(2023, 7, 1), Day(2023, 8, 1), format, "-", false)});
  // The begin lies one day after the end, so there are no days to name and a fixed text takes the
  // place of the dates.
  EXPECT_EQ(filter->DateRangeText(Day(2023, 7, 2), Day(2023, 7, 1), NoDependencyTracking, false), "Empty range");
}

// A visible item of the current dashboard that compares with the filter: the description then
// carries the comparison, and the display text names the compared range after the selected one.
TEST_F(FilterPeriodViewer, AComparingItemShowsTheComparePeriod) {
  TFilterPeriod* filter = MonthsWithGaps();
  Select(*filter, {"month", "2023", "7", "0"});
  TDashboard board(&App);
  App.NavInfo().FDashboards.ActiveDashboard = &board;
  // Declared after the board, so it runs before the board is destroyed, also when an exception
  // leaves the test. Otherwise the application would keep a pointer to a dead local object.
  const lu::on_leave restore([&] { App.NavInfo().FDashboards.ActiveDashboard = nullptr; });
  auto owned = std::make_unique<TDashboardItemHTMLExpression>(&board, "Chart", dtCenterPane, Values->UID());
  TControlRef ref;
  ref.UID = filter->UID();
  // Two settings tie the item to the filter: the filter is in its list of active filters, and its
  // period type asks for a comparison. They are made while the item is still held here, since the
  // next step hands it over.
  owned->Settings.ActiveFiltersList = {ref};
  owned->Settings.PeriodPreviousType = pfpCompare;
  // The board owns the item from here on; the returned pointer is only used to make it visible.
  TDashboardItem* item = board.AddDashboardItem(std::move(owned), TUID::TreeRootId());
  board.MakeItemVisible(*item);
  TStringMap json = JSONMembers(*filter);
  EXPECT_EQ(Member(json, "ShowComparePeriod"), "true");
  EXPECT_EQ(Member(json, "CompareRange"), "0");
  const TFormatSettings& format = filter->ComputedDisplaySettings().Format;
  // The kind "0" compares with the period just before the selected one, so July 2023 is set
  // against June. The end is exclusive, hence 1 July.
  const std::string june = DateRangeToStr(Day(2023, 6, 1), Day(2023, 7, 1), format, "-", false);
  EXPECT_EQ(Member(json, "selectedcomparerangedisplay"), june);
  // A comparison alone does not send the colours. They follow once the filter is told to show
  // them, as checked further down.
  EXPECT_EQ(Member(json, "CurrentRangeColor"), "<missing>");
  EXPECT_EQ(filter->GetSelectedValueDisplayTexts(NoDependencyTracking),
            Texts{DateRangeToStr(Day(2023, 7, 1), Day(2023, 8, 1), format, "-", false) + " (" + june + ")"});
  filter->FShowPeriodColors = true;
  json = JSONMembers(*filter);
  EXPECT_EQ(Member(json, "CurrentRangeColor"), std::to_string(TFilterPeriod::DefaultPeriodRangeColor));
  // Without a comparison kind the display text is the selected range alone.
  filter->SetFilterValue(R"({"CompareRange": 2})");
  EXPECT_EQ(filter->GetSelectedValueDisplayTexts(NoDependencyTracking),
            Texts{DateRangeToStr(Day(2023, 7, 1), Day(2023, 8, 1), format, "-", false)});
}

TEST_F(FilterPeriodViewer, AStateOutsideTheBinsDisablesBothStepsAndWarns) {
  TFilterPeriod* filter = MonthsWithGaps();
  // March 2025 lies after the last bin, January 2024. No bin matches and none follows, so both
  // directions are closed and the warning tells that state and data do not fit together.
  Select(*filter, {"month", "2025", "3", "0"});
  TStringMap json;
  const std::string logged = lu_test::CapturedStderr([&] { json = JSONMembers(*filter); });
  EXPECT_EQ(Member(json, "noprev"), "true");
  EXPECT_EQ(Member(json, "nonext"), "true");
  EXPECT_THAT(logged, HasSubstr("Warning: Period filter (" + filter->ListName() + ") seems to be in the wrong state. "));
}

TEST_F(FilterPeriodViewer, AWeekBelowTheFirstSubPeriodIsStored) {
  TFilterPeriod* filter = MonthsWithGaps();
  Select(*filter, {"week", "2024", "1"});
  ASSERT_EQ(State(*filter).granularity, pcgWeek);
  // The exception is caught and turned into a text, so a failure shows its message and the checks
  // of the state still run.
  std::string error = "none";
  try {
    // The number is given as a text, which is accepted like a plain number. For weeks of 2024 the
    // value is stored as it stands, while the same kind of request for months of that year is
    // refused.
    filter->SetFilterValue(R"({"Sub": "-3"})");
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "none");
  EXPECT_EQ(State(*filter).SelectedYear, 2024);
  EXPECT_EQ(State(*filter).SelectedSub, -3);
  JSONMembers(*filter);  // an ordinary description afterwards
}

TEST_F(FilterPeriodViewer, AStateBeforeTheBinsStepsOnlyForward) {
  TFilterPeriod* filter = MonthsWithGaps();
  Select(*filter, {"month", "2023", "3"});
  // Builds the bins first, so that the request below moves the state to a place before bins that
  // already exist.
  JSONMembers(*filter);
  // January 2022 is a valid period without data, and the year is stored as given, not raised to
  // 2023.
  filter->SetFilterValue(R"({"Year": "2022", "Sub": "0"})");
  ASSERT_EQ(State(*filter).SelectedYear, 2022);
  ASSERT_EQ(State(*filter).SelectedSub, 0);
  TStringMap json;
  const std::string logged = lu_test::CapturedStderr([&] { json = JSONMembers(*filter); });
  // Nothing lies before this state, but all bins lie after it, so only the way back is closed.
  // That counts as an ordinary situation and must not log the warning that a state after the last
  // bin causes.
  EXPECT_EQ(Member(json, "noprev"), "true");
  EXPECT_EQ(Member(json, "nonext"), "<missing>");
  EXPECT_THAT(logged, Not(HasSubstr("seems to be in the wrong state")));
}

}  // namespace
}  // namespace DudizezAzevoz
