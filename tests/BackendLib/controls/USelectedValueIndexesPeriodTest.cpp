/*
 * Checks how a period filter turns its selection, the cut-off and the current day into a half-open
 * run of value indexes, and how that run decides which records are kept. Most tests build a filter
 * over dates given as text, fix the current time, apply a selection as a list of strings and
 * compare indexes, kept records or record states. Two of the later tests compare separate routes
 * to the same answer: the run itself, the selected-records item, and the visible count and scan of
 * an item. The last test needs no filter and sends an output through a stream and back.
 */
#include "controls/USelectedValueIndexesPeriod.h"

#include "UStreams.h"
#include "controls/URecordStates.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "controls/UTableItemSelectedRecords.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/PeriodViewerTesting.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::KeptRecords;
using lu_test::PeriodViewerFixture;
using Indexes = std::vector<TValueIndex>;

class SelectedValueIndexesPeriod : public PeriodViewerFixture {};

TEST_F(SelectedValueIndexesPeriod, NothingSelectedKeepsTheValuesBeforeTodayUnderTheCutOff) {
  TFilterPeriod* filter = PeriodOn({"2024-03-18", "2024-03-19", "2024-03-20", "2024-03-21"}, true);
  // The time is 06:00 on 20 March, yet index 2, which is 20 March itself, stays out of the first
  // expected list: the cut-off goes by the day, so only 18 and 19 March pass.
  SetNow(Day(2024, 3, 20) + 0.25);
  Select(*filter, {"month", "2024", "-1"});
  // The special value indexes pass exactly while nothing is selected.
  EXPECT_EQ(SelectedIndexes(*filter), (Indexes{-4, -3, -2, -1, 0, 1}));
  filter->SetCutOffAfterNow(false);
  EXPECT_EQ(SelectedIndexes(*filter), (Indexes{-4, -3, -2, -1, 0, 1, 2, 3}));
  // Month 3 is March and holds all four dates, so the run stays the same; what falls away are the
  // negative indexes, because something is now selected.
  Select(*filter, {"month", "2024", "3"});
  EXPECT_EQ(SelectedIndexes(*filter), (Indexes{0, 1, 2, 3}));
  EXPECT_TRUE(Selected(*filter).AnySelected);
  EXPECT_TRUE(Selected(*filter).HasDateAttribute);
}

TEST_F(SelectedValueIndexesPeriod, CustomRangesWithAndWithoutTimeOfDay) {
  TFilterPeriod* filter =
      PeriodOn({"2016-03-22 03:00:00", "2016-03-22 04:00:00", "2016-03-22 05:59:00", "2016-03-22 06:00:00",
                "2016-03-23 10:00:00"},
               false, adtDateTime);
  SetNow(Day(2026, 1, 1));
  // The end of a range with a time of day is exclusive: 04:00 and 05:59 pass, while index 3, at
  // exactly 06:00, does not.
  Select(*filter, {"custom", "2016-03-22 04:00:00", "2016-03-22 06:00:00"});
  EXPECT_EQ(SelectedIndexes(*filter), (Indexes{1, 2}));
  // A range of whole days holds its last day.
  Select(*filter, {"custom", "2016-03-22 00:00:00", "2016-03-23 00:00:00"});
  // Both bounds are at midnight here, so the range runs on to the end of 23 March and takes in
  // index 4, at 10:00 on that day.
  EXPECT_EQ(SelectedIndexes(*filter), (Indexes{0, 1, 2, 3, 4}));
}

TEST_F(SelectedValueIndexesPeriod, ASelectionAfterTheLastValueSelectsNothing) {
  TFilterPeriod* filter = PeriodOn({"2020-01-05", "2020-02-05"}, false);
  SetNow(Day(2026, 1, 1));
  Select(*filter, {"year", "2021", "0"});
  // Two values have the indexes 0 and 1, so a run behind them all starts and ends at 2. Equal ends
  // mean an empty run; 2 is a bound, not the index of a value.
  EXPECT_EQ(Selected(*filter).FirstValueIndex, 2);
  EXPECT_EQ(Selected(*filter).EndValueIndex, 2);
  EXPECT_EQ(SelectedIndexes(*filter), Indexes{});
}

TEST_F(SelectedValueIndexesPeriod, NoDateAttributeSelectsNoValue) {
  TFilterPeriod* filter = PeriodOn({"1", "2"}, false, adtInteger);
  SetNow(Day(2026, 1, 1));
  // No selection is made here, but unlike in the first test not even the negative indexes pass
  // when there is no date attribute.
  EXPECT_FALSE(Selected(*filter).HasDateAttribute);
  EXPECT_EQ(SelectedIndexes(*filter), Indexes{});
}

// The records a selection keeps, by their value indexes against the run's ends; a record without a
// date only while nothing is selected.
TEST_F(SelectedValueIndexesPeriod, SelectedRecordsByTheRunOfValues) {
  // Positions in this list are record numbers and are not in date order. February 2024 covers
  // 02-01 and 02-29, hence records 3 and 4; record 1 has no date.
  TFilterPeriod* filter = PeriodOn({"2024-03-05", "", "2024-01-31", "2024-02-01", "2024-02-29", "2024-03-01"}, false);
  SetNow(Day(2026, 1, 1));
  Select(*filter, {"month", "2024", "-1", "0"});
  EXPECT_EQ(KeptRecords(*filter), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  Select(*filter, {"month", "2024", "2", "0"});
  EXPECT_EQ(KeptRecords(*filter), (std::vector<int32_t>{3, 4}));
  Select(*filter, {"year", "2025", "0", "0"});
  EXPECT_EQ(KeptRecords(*filter), std::vector<int32_t>{});
  // Under the cut-off nothing selected still filters: the values before today, and no date.
  filter->SetCutOffAfterNow(true);
  // With 15 February as today, 31 January and 1 February lie before it, which gives records 2 and
  // 3; record 1 passes for having no date.
  SetNow(Day(2024, 2, 15));
  Select(*filter, {"month", "2024", "-1", "0"});
  EXPECT_EQ(KeptRecords(*filter), (std::vector<int32_t>{1, 2, 3}));
}

// By records the filter's states come from its run of values in one pass: the same records as its
// selected records keep, and the date attribute among the dependencies.
TEST_F(SelectedValueIndexesPeriod, RecordStatesByTheRunAgreeWithTheSelectedRecords) {
  struct Row {
    const char* Name;
    std::vector<std::string> Selection;
    bool CutOff;
    TAttributeDataType Type;
  };
  const Row rows[] = {
      {"a month", {"month", "2024", "2", "0"}, false, adtDate},
      {"nothing selected", {"month", "2024", "-1", "0"}, false, adtDate},
      {"nothing selected under the cut-off", {"month", "2024", "-1", "0"}, true, adtDate},
      {"a year after the values", {"year", "2025", "0", "0"}, false, adtDate},
      {"no date attribute", {"month", "2024", "2", "0"}, false, adtInteger},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // The integer row needs texts that are numbers and has four records instead of six; both lists
    // have a record without a value at position 1.
    const std::vector<std::string> texts =
        row.Type == adtDate ? std::vector<std::string>{"2024-03-05", "", "2024-01-31", "2024-02-01", "2024-02-29",
                                                       "2024-03-01"}
                            : std::vector<std::string>{"3", "", "1", "2"};
    TFilterPeriod* filter = PeriodOn(texts, row.CutOff, row.Type);
    SetNow(Day(2024, 2, 15));
    Select(*filter, row.Selection);
    std::set<TUID> reported;
    // The callback gathers the UIDs that the calculation reports, and the set absorbs repeats, so
    // the check at the end only asks whether the attribute is among them.
    const TDependencyCallback deps{[&](TUID uid) { reported.insert(uid); }};
    // The states are made from the filter first; the selected-records item is initialized
    // afterwards and serves as the reference. Both conversions get the same 16, so their results
    // can be compared element by element.
    const TRecordStates states = RecordStatesForControl(16, *filter, true, deps);
    TTableItemSelectedRecords* records = filter->GetSelectedRecords(NoDependencyTracking);
    records->EnsureInitialized();
    const TRecordStates expected = RecordStatesFromSelectedRecords(records->TypedInitializedOutput()->FSelected, 16);
    EXPECT_EQ(std::vector<TRecordState>(states.begin(), states.end()),
              std::vector<TRecordState>(expected.begin(), expected.end()));
    // This holds for the integer row too: the attribute is reported even when it turns out not to
    // be a date.
    EXPECT_TRUE(reported.contains(Dates->UID()));
  }
}

// The visible count of an item over the filter alone comes from the pass that made the states; beside a
// second filter the item counts its merged states. Both agree with the records the scan visits.
TEST_F(SelectedValueIndexesPeriod, AnItemCountsTheRecordsItsFiltersKeep) {
  TFilterPeriod* filter =
      PeriodOn({"2024-03-05", "", "2024-01-31", "2024-02-01", "2024-02-29", "2024-03-01", "2024-02-10"}, false);
  SetNow(Day(2024, 2, 15));
  // Nothing selected under the cut-off: the days before today, and no date.
  auto* second = lu_test::controls::AddControlOn<TFilterPeriod>(*Values, "Second", Dates);
  DataSet.AddToAttributeUIDCache(second);
  second->SetCutOffAfterNow(true);
  Select(*filter, {"month", "2024", "2", "0"});
  Select(*second, {"month", "2024", "-1", "0"});
  struct Row {
    const char* Name;
    std::vector<TTableItem*> Controls;
    std::vector<int32_t> Visible;
  };
  // February holds records 3, 4 and 6. The second filter alone would keep 1, 2, 3 and 6, so both
  // together leave 3 and 6; record 4, 29 February, falls to the cut-off.
  const Row rows[] = {
      {"the filter alone", {filter}, {3, 4, 6}},
      {"with a second filter", {filter, second}, {3, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const TDashboardItemSettings settings;
    TTableItemPropagatedSelectedRecords* item = TTableItemPropagatedSelectedRecords::Create(
        *Values, fsfFilteredBySelectionFilters, row.Controls, nullptr, settings, NoDependencyTracking);
    // The count is asked for before the scan runs, so it does not rest on the records having been
    // visited.
    EXPECT_EQ(item->VisibleRecordCount(), static_cast<int32_t>(row.Visible.size()));
    std::vector<int32_t> visited;
    item->VisibilityScan().ForEachVisible(Values->DataCount(), [&](int32_t r) { visited.push_back(r); });
    EXPECT_EQ(visited, row.Visible);
  }
}

TEST_F(SelectedValueIndexesPeriod, StreamFormRoundTrip) {
  TSelectedValueIndexesPeriod::TOutput output;
  // The dates differ from one another, so reading them back in the wrong order would show, and the
  // .5 would be lost if an end were stored as a whole number.
  output.SelectedBegin = 45000;
  output.SelectedEnd = 45030.5;
  output.CompareRangeBegin = 44970;
  output.CompareRangeEnd = 44999;
  output.HasDateAttribute = true;
  output.AnySelected = true;
  output.FirstValueIndex = 3;
  output.EndValueIndex = 9;
  TStringStream saved;
  output.tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  // Four dates of 8 bytes, two flags of 1 byte and two indexes of 4 bytes make 42 bytes. Adding or
  // widening a stored field breaks this check.
  EXPECT_EQ(saved.Data().size(), 4u * 8 + 2 + 2 * 4);
  TStringStream in(saved.Data());
  TSelectedValueIndexesPeriod::TOutput loaded;
  loaded.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), in);
  EXPECT_EQ(loaded.SelectedEnd, 45030.5);
  EXPECT_EQ(loaded.CompareRangeBegin, 44970);
  EXPECT_TRUE(loaded.HasDateAttribute && loaded.AnySelected);
  EXPECT_EQ(loaded.FirstValueIndex, 3);
  EXPECT_EQ(loaded.EndValueIndex, 9);
}

}  // namespace
}  // namespace DudizezAzevoz
