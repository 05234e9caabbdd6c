#include "controls/USelectedValueIndexesPeriod.h"

#include "UStreams.h"
#include "controls/UTableItemSelectedRecords.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/PeriodViewerTesting.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::PeriodViewerFixture;
using Indexes = std::vector<TValueIndex>;

class SelectedValueIndexesPeriod : public PeriodViewerFixture {
 protected:
  // The records of the filter's table that its selected records keep.
  static std::vector<int32_t> KeptRecords(TFilterPeriod& filter) {
    TTableItemSelectedRecords* records = filter.GetSelectedRecords(NoDependencyTracking);
    records->EnsureInitialized();
    std::vector<int32_t> kept;
    for (int32_t r = 0; r < filter.Table()->DataCount(); ++r)
      if (records->ValueIndexOfRecord(r) == 1) kept.push_back(r);
    return kept;
  }
};

TEST_F(SelectedValueIndexesPeriod, NothingSelectedKeepsTheValuesBeforeTodayUnderTheCutOff) {
  TFilterPeriod* filter = PeriodOn({"2024-03-18", "2024-03-19", "2024-03-20", "2024-03-21"}, true);
  SetNow(Day(2024, 3, 20) + 0.25);
  Select(*filter, {"month", "2024", "-1"});
  // The special value indexes pass exactly while nothing is selected.
  EXPECT_EQ(SelectedIndexes(*filter), (Indexes{-4, -3, -2, -1, 0, 1}));
  filter->SetCutOffAfterNow(false);
  EXPECT_EQ(SelectedIndexes(*filter), (Indexes{-4, -3, -2, -1, 0, 1, 2, 3}));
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
  Select(*filter, {"custom", "2016-03-22 04:00:00", "2016-03-22 06:00:00"});
  EXPECT_EQ(SelectedIndexes(*filter), (Indexes{1, 2}));
  // A range of whole days holds its last day.
  Select(*filter, {"custom", "2016-03-22 00:00:00", "2016-03-23 00:00:00"});
  EXPECT_EQ(SelectedIndexes(*filter), (Indexes{0, 1, 2, 3, 4}));
}

TEST_F(SelectedValueIndexesPeriod, ASelectionAfterTheLastValueSelectsNothing) {
  TFilterPeriod* filter = PeriodOn({"2020-01-05", "2020-02-05"}, false);
  SetNow(Day(2026, 1, 1));
  Select(*filter, {"year", "2021", "0"});
  EXPECT_EQ(Selected(*filter).FirstValueIndex, 2);
  EXPECT_EQ(Selected(*filter).EndValueIndex, 2);
  EXPECT_EQ(SelectedIndexes(*filter), Indexes{});
}

TEST_F(SelectedValueIndexesPeriod, NoDateAttributeSelectsNoValue) {
  TFilterPeriod* filter = PeriodOn({"1", "2"}, false, adtInteger);
  SetNow(Day(2026, 1, 1));
  EXPECT_FALSE(Selected(*filter).HasDateAttribute);
  EXPECT_EQ(SelectedIndexes(*filter), Indexes{});
}

// The records a selection keeps, by their value indexes against the run's ends; a record without a
// date only while nothing is selected.
TEST_F(SelectedValueIndexesPeriod, SelectedRecordsByTheRunOfValues) {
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
  SetNow(Day(2024, 2, 15));
  Select(*filter, {"month", "2024", "-1", "0"});
  EXPECT_EQ(KeptRecords(*filter), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(SelectedValueIndexesPeriod, StreamFormRoundTrip) {
  TSelectedValueIndexesPeriod::TOutput output;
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
