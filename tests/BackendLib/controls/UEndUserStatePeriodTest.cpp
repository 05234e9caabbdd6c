/*
 * Tests the item that holds an end user's selection in a period filter. A selection arrives as a
 * state or as a list of texts, is fitted to the offered granularities and the data on request, and
 * is stored; a changed one de-initializes the item. The next output is computed from the stored
 * state, or from the default when none is stored. Refused texts leave the selection and add a
 * message that is logged at initialization, while a refused state throws. The other tests cover
 * the stream form, the output cache and the link between item and filter.
 */
#include "controls/UEndUserStatePeriod.h"

#include "DateUtils.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/PeriodFilter.h"
#include "fixtures/controls/SelectingControl.h"
#include "fixtures/tableitems/DataCacheTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/UInitializeError.h"
#include "storage/UStreamCollection.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CustomOf;
using lu_test::PeriodFilterFixture;
using lu_test::PeriodOf;
using testing::Contains;
using testing::HasSubstr;
using Texts = std::vector<std::string>;

const TLoadSave Save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
const TLoadSave Load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);

TDateTime D(uint16_t year, uint16_t month, uint16_t day) { return EncodeDate(year, month, day); }

// The selection without its message, to compare what is selected.
TPeriodState Selection(TPeriodState state) {
  state.Message.clear();
  return state;
}

// A filter on dates from 2020 to 2025, "now" well after them.
class EndUserStatePeriod : public PeriodFilterFixture {
 protected:
  TFilterPeriod* Filter = nullptr;
  TEndUserStatePeriod* Item = nullptr;

  void SetUp() override {
    PeriodFilterFixture::SetUp();
    // Now is in 2027 and the data end in 2025, so a default year of 2025 can only come from the
    // data.
    SetNow(2027, 6, 1, 9);
    Filter = PeriodOn(adtDate, {"2020-01-01", "2023-05-05", "2025-12-31"});
    Item = Filter->EndUserState(NoDependencyTracking);
  }
  // Asking for the output initializes the item when needed, and several tests call this for that
  // effect alone. The state is returned as a copy, which stays valid when a later store frees the
  // output.
  TPeriodState Output() { return Item->TypedInitializedOutput()->State; }
};

// The text form of a selection, read over a current selection of June 2023 without comparison.
TEST(EndUserStatePeriodTexts, ReadOverTheCurrentSelection) {
  // Sub-periods count from 0, so 5 is June. The custom dates are set so that a reading that loses
  // them shows up in the comparison.
  TPeriodState current = PeriodOf(pcgMonth, 2023, 5, crNone);
  current.CustomBegin = D(2022, 1, 1);
  current.CustomEnd = D(2022, 1, 31);
  // Texts that give no custom range leave the custom dates alone, so the expected states take them
  // from the current selection.
  const auto with = [&](TPeriodState state) {
    state.CustomBegin = current.CustomBegin;
    state.CustomEnd = current.CustomEnd;
    return state;
  };
  TPeriodState timed = CustomOf(EncodeDateTime(2024, 1, 1, 8, 0, 0, 0), EncodeDateTime(2024, 1, 2, 10, 30, 0, 0), crNone);
  timed.HasTimeOfDay = true;
  // When the begin does not read, the current begin of 1 January 2022 is kept and only the end is
  // replaced.
  TPeriodState endOnly = CustomOf(current.CustomBegin, D(2024, 1, 31), crNone);
  struct Row {
    const char* Name;
    Texts In;
    TPeriodState Expected;
  };
  // Text numbers count from 1 and the stored ones from 0: month 3 becomes 2, while 0 and 1 both
  // become 0. A day becomes its place in the year: 10 March 2024 is 31 + 29 + 10 = day 70, stored
  // as 69. For last days the text is a number of days and the stored value an option's index, so
  // 30 becomes 2. An optional last text is the comparison, where 0 is the previous period and 1
  // the same period a year before.
  const Row rows[] = {
      {"a month a year before", {"Month", "2024", "3", "1"}, with(PeriodOf(pcgMonth, 2024, 2, crSameOneYearBefore))},
      {"0 is the first month, the kind kept", {"month", "2024", "0"}, with(PeriodOf(pcgMonth, 2024, 0, crNone))},
      {"1 is the first month too", {"month", "2024", "1"}, with(PeriodOf(pcgMonth, 2024, 0, crNone))},
      {"a year with nothing selected", {"year", "2024", "-1", "2"}, with(PeriodOf(pcgYear, 2024, -1, crNone))},
      {"nothing selected without a year", {"year", "0", "-1", "0"},
       with(PeriodOf(pcgYear, 0, -1, crPreviousSelectedPeriod))},
      {"the last quarter", {"quarter", "2024", "4"}, with(PeriodOf(pcgQuarter, 2024, 3, crNone))},
      {"week 0", {"week", "2024", "0", "2"}, with(PeriodOf(pcgWeek, 2024, 0, crNone))},
      {"week 6 is the sixth week", {"week", "2024", "6", "2"}, with(PeriodOf(pcgWeek, 2024, 5, crNone))},
      {"week 53 of a 53-week year", {"week", "2020", "53"}, with(PeriodOf(pcgWeek, 2020, 52, crNone))},
      {"a day", {"day", "2024-03-10", "0"}, with(PeriodOf(pcgDay, 2024, 69, crPreviousSelectedPeriod))},
      {"no day", {"day", "-1"}, with(PeriodOf(pcgDay, 2023, -1, crNone))},
      {"no day in the year form", {"day", "0", "-1", "1"}, with(PeriodOf(pcgDay, 2023, -1, crSameOneYearBefore))},
      {"the last 30 days", {"last", "30"}, with(PeriodOf(pcgLastXDays, 2023, 2, crNone))},
      {"no last days", {"last", "-1", "1"}, with(PeriodOf(pcgLastXDays, 2023, -1, crSameOneYearBefore))},
      {"no custom range", {"custom", "-1", "1"}, with(PeriodOf(pcgCustom, 2023, -1, crSameOneYearBefore))},
      {"a custom range of days", {"custom", "2024-01-01 00:00:00", "2024-01-31 00:00:00", "1"},
       CustomOf(D(2024, 1, 1), D(2024, 1, 31), crSameOneYearBefore)},
      {"a custom range with times", {"custom", "2024-01-01 08:00:00", "2024-01-02 10:30:00"}, timed},
      {"an unreadable begin stays", {"custom", "x", "2024-01-31 00:00:00"}, endOnly},
      // The date-time format reads no date without its time.
      {"a date without time does not read", {"custom", "2024-01-05", "2024-01-31 00:00:00"}, endOnly},
      {"a comparison kind outside the kinds is kept", {"month", "2024", "3", "7"},
       with(PeriodOf(pcgMonth, 2024, 2, crNone))},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TPeriodState expected = row.Expected;
    // A custom range does not touch the year, so the expected state takes the current 2023. The
    // row without a range has sub-period -1 and states 2023 itself.
    if (expected.granularity == pcgCustom && expected.SelectedSub == 0) expected.SelectedYear = current.SelectedYear;
    const TPeriodState read = TEndUserStatePeriod::StateFromTexts(row.In, StandardFormatSettings, current);
    EXPECT_EQ(read.Message, "");
    EXPECT_EQ(read, expected) << read.granularity << " " << read.SelectedYear << " " << read.SelectedSub << " "
                              << read.CompareRange;
  }
}

// Texts that select nothing a date can show leave the selection and say why; a stored message goes.
TEST(EndUserStatePeriodTexts, RefusedListsKeepTheSelectionAndSayWhy) {
  TPeriodState current = PeriodOf(pcgMonth, 2023, 5, crNone);
  current.Message = "an older complaint";
  struct Row {
    Texts In;
    const char* Message;
  };
  // The message repeats the texts joined by commas. The limit of weeks depends on the year: 53 is
  // refused for 2024, yet the test above accepts it for 2020. Selecting nothing with -1 does not
  // excuse a year past the calendar, as the last row shows.
  const Row rows[] = {
      {{"last", "9"}, "Unable to set filter to 'last, 9', invalid number of days."},
      {{"custom", "5", "0"}, "Unable to set filter to 'custom, 5, 0'."},
      {{"custom", "2024-01-01"}, "Unable to set filter to 'custom, 2024-01-01'."},
      {{"bogus", "2024", "1"}, "Unable to set filter to 'bogus, 2024, 1'."},
      {{"month", "2024"}, "Unable to set filter to 'month, 2024'."},
      {{"day"}, "Unable to set filter to 'day'."},
      {{}, "Unable to set filter to ''."},
      // No sub-period of the year, or a year no date has.
      {{"month", "2024", "14"}, "Unable to set filter to 'month, 2024, 14'."},
      {{"month", "2024", "-2"}, "Unable to set filter to 'month, 2024, -2'."},
      {{"quarter", "2024", "5"}, "Unable to set filter to 'quarter, 2024, 5'."},
      {{"week", "2024", "53"}, "Unable to set filter to 'week, 2024, 53'."},
      {{"year", "2024", "2"}, "Unable to set filter to 'year, 2024, 2'."},
      {{"month", "10000", "1"}, "Unable to set filter to 'month, 10000, 1'."},
      {{"month", "0", "1"}, "Unable to set filter to 'month, 0, 1'."},
      {{"month", "2147483647", "-1"}, "Unable to set filter to 'month, 2147483647, -1'."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Message);
    const TPeriodState read = TEndUserStatePeriod::StateFromTexts(row.In, StandardFormatSettings, current);
    EXPECT_EQ(read.Message, row.Message);
    // Messages are stripped on both sides, since the old complaint gives way to the new one while
    // the rest must be equal.
    EXPECT_EQ(Selection(read), Selection(current));
  }
  // Numbers and days that do not read are the conversion's errors.
  EXPECT_NE(lu_test::ErrorText<lu::exception>([&] {
              TEndUserStatePeriod::StateFromTexts({"month", "x", "1"}, StandardFormatSettings, current);
            }),
            "(no exception)");
  EXPECT_NE(lu_test::ErrorText<lu::exception>([&] {
              TEndUserStatePeriod::StateFromTexts({"day", "2024-13-45"}, StandardFormatSettings, current);
            }),
            "(no exception)");
}

TEST_F(EndUserStatePeriod, AStoredStateDeInitializesOnlyWhenItChanges) {
  EXPECT_FALSE(Item->HasState());
  EXPECT_TRUE(Item->IsAtDefault(NoDependencyTracking));
  const TPeriodState byDefault = Output();
  // The first store de-initializes even when it equals the default; an equal second one does not.
  Store(*Filter, byDefault);
  EXPECT_FALSE(Item->Initialized());
  EXPECT_TRUE(Item->HasState());
  EXPECT_TRUE(Item->IsAtDefault(NoDependencyTracking));
  Output();
  // The held state equals the default already, so this store leaves the output computed, unlike
  // the first one, which turned no state into a held state.
  Store(*Filter, byDefault);
  EXPECT_TRUE(Item->Initialized());
  Store(*Filter, PeriodOf(pcgMonth, 2024, 2));
  EXPECT_FALSE(Item->Initialized());
  EXPECT_EQ(Output(), PeriodOf(pcgMonth, 2024, 2));
  EXPECT_FALSE(Item->IsAtDefault(NoDependencyTracking));
  Item->SetSelectionToDefault();
  EXPECT_FALSE(Item->HasState());
  EXPECT_EQ(Output(), byDefault);
  // The item's own output, which the store frees, as the state to store.
  Item->setEndUserState(Item->TypedInitializedOutput()->State, false, false);
  EXPECT_TRUE(Item->HasState());
  EXPECT_EQ(Output(), byDefault);
}

TEST_F(EndUserStatePeriod, TheStoredStateIsPartOfTheInputHash) {
  Output();
  const luhash_t none = Item->InputHash();
  Store(*Filter, PeriodOf(pcgMonth, 2024, 2));
  Output();
  const luhash_t march = Item->InputHash();
  // Same month, but no comparison in place of the previous-period one that PeriodOf gives by
  // default. The hash must cover that field too.
  Store(*Filter, PeriodOf(pcgMonth, 2024, 2, crNone));
  Output();
  EXPECT_NE(march, none);
  EXPECT_NE(Item->InputHash(), march);
  Store(*Filter, PeriodOf(pcgMonth, 2024, 2));
  Output();
  // Storing the first selection again gives the first hash back: it depends on the value and not
  // on how often something was stored.
  EXPECT_EQ(Item->InputHash(), march);
}

// Without a default value the data's last year with nothing selected, its dates the data's range.
TEST_F(EndUserStatePeriod, TheDefaultComesFromTheDataOrTheDefaultValue) {
  TPeriodState expected = PeriodOf(pcgMonth, 2025, -1);
  expected.CustomBegin = D(2020, 1, 1);
  expected.CustomEnd = D(2025, 12, 31);
  EXPECT_EQ(Output(), expected);
  EXPECT_EQ(Item->DefaultState(NoDependencyTracking), expected);

  // With nothing stored, changing the expression is enough to change the output. The texts are
  // read like an end user's, so month "3" becomes sub-period 2.
  Filter->setDefaultValueExpression("[\"month\", \"2024\", \"3\", \"1\"]");
  EXPECT_EQ(Output(), PeriodOf(pcgMonth, 2024, 2, crSameOneYearBefore));
  EXPECT_TRUE(Item->IsDefaultValues({"month", "2024", "3", "1"}, NoDependencyTracking));
  EXPECT_FALSE(Item->IsDefaultValues({"month", "2024", "4", "1"}, NoDependencyTracking));
  // A default that fails is the blank state.
  Filter->setDefaultValueExpression("[\"month\", nosuchfunction()]");
  EXPECT_EQ(Output(), TPeriodState());
  TakeCollectedLogMessages();
}

TEST_F(EndUserStatePeriod, TheDefaultWithoutDatesIsNowsYear) {
  SetNow(2024, 3, 10, 13);
  TFilterPeriod* bare = AddPeriod(*Values, nullptr, "Bare");
  TPeriodState expected = PeriodOf(pcgMonth, 2024, -1);
  const TDateTime now = EncodeDateTime(2024, 3, 10, 13, 0, 0, 0);
  // A date counts in days, so now - 1 is the same time a day earlier, 9 March 2024 at 13:00.
  expected.CustomBegin = now - 1;
  expected.CustomEnd = now;
  EXPECT_EQ(State(*bare), expected);
  // The default depends on now.
  SetNow(2025, 1, 2, 8);
  EXPECT_EQ(State(*bare).SelectedYear, 2025);
  // Only the year granularity offered: the default is brought to it.
  bare->FAvailableGranularities = TPeriodGranularities{pcgYear};
  EXPECT_EQ(EndUser(*bare).DefaultState(NoDependencyTracking).granularity, pcgYear);
}

// The filter's granularities and the data's sub-periods bound a state that is normalized.
TEST_F(EndUserStatePeriod, NormalizingBringsTheStateWithinTheFilterAndTheData) {
  struct Row {
    const char* Name;
    TPeriodState In;
    bool Fix;
    bool Clamp;
    TPeriodState Expected;
  };
  // Limits are zero-based: 3 for quarters, 11 for months, 51 for the weeks of 2021, 365 for the
  // days of leap year 2024 and 364 for 2023. Year 0 is raised to 1 and not to the data's first
  // year, 2020. Sub-period -1 means nothing selected and leaves even year 0 alone, and for year
  // and custom the sub-period is not limited.
  const Row rows[] = {
      {"quarter past the year", PeriodOf(pcgQuarter, 2024, 9), false, true, PeriodOf(pcgQuarter, 2024, 3)},
      {"month past the year", PeriodOf(pcgMonth, 2024, 20), false, true, PeriodOf(pcgMonth, 2024, 11)},
      {"week of a 52-week year", PeriodOf(pcgWeek, 2021, 60), false, true, PeriodOf(pcgWeek, 2021, 51)},
      {"day of a leap year", PeriodOf(pcgDay, 2024, 400), false, true, PeriodOf(pcgDay, 2024, 365)},
      {"day of another year", PeriodOf(pcgDay, 2023, 400), false, true, PeriodOf(pcgDay, 2023, 364)},
      {"last days past the options", PeriodOf(pcgLastXDays, 0, 9), false, true, PeriodOf(pcgLastXDays, 1, 6)},
      {"year zero", PeriodOf(pcgYear, 0, 3), false, true, PeriodOf(pcgYear, 1, 3)},
      {"nothing selected stays", PeriodOf(pcgMonth, 0, -1), false, true, PeriodOf(pcgMonth, 0, -1)},
      {"custom keeps its sub", PeriodOf(pcgCustom, 2024, 4), false, true, PeriodOf(pcgCustom, 2024, 4)},
      {"no clamp", PeriodOf(pcgMonth, 2024, 20), false, false, PeriodOf(pcgMonth, 2024, 20)},
      {"an offered granularity is not clamped", PeriodOf(pcgMonth, 2024, 20), true, false,
       PeriodOf(pcgMonth, 2024, 20)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const TPeriodState out = Item->NormalizeState(row.In, row.Fix, row.Clamp, NoDependencyTracking);
    EXPECT_EQ(out, row.Expected) << out.SelectedYear << " " << out.SelectedSub;
  }
  // A granularity not offered becomes the lowest offered one and is clamped anyway.
  Filter->FAvailableGranularities = TPeriodGranularities{pcgMonth, pcgQuarter};
  // Week 40 turns into quarter 40 and is then cut to 3, the fourth quarter. Without that cut the
  // switched state would point past the year, so it happens although clamping was not asked for.
  EXPECT_EQ(Item->NormalizeState(PeriodOf(pcgWeek, 2024, 40), true, false, NoDependencyTracking),
            PeriodOf(pcgQuarter, 2024, 3));
  EXPECT_EQ(Item->NormalizeState(PeriodOf(pcgWeek, 2024, 40), false, false, NoDependencyTracking),
            PeriodOf(pcgWeek, 2024, 40));
  // None offered: nothing to fix.
  Filter->FAvailableGranularities = TPeriodGranularities();
  EXPECT_EQ(Item->NormalizeState(PeriodOf(pcgWeek, 2024, 40), true, false, NoDependencyTracking).granularity,
            pcgWeek);
}

// Data from 15 March 2023 to 10 January 2024: a selection of the first year before the data's first
// month, or of the last year after its last, is moved into the data only when clamped.
TEST_F(EndUserStatePeriod, TheDatasFirstAndLastMonthsBoundAClampedSelection) {
  TFilterPeriod* filter = PeriodOn(adtDate, {"2023-03-15", "2023-07-01", "2024-01-10"});
  // January 2023 moves up to March, the month of the first date, and the June 2024 stored next
  // moves back to January, the month of the last date.
  Store(*filter, PeriodOf(pcgMonth, 2023, 0), false, true);
  EXPECT_EQ(State(*filter), PeriodOf(pcgMonth, 2023, 2));
  Store(*filter, PeriodOf(pcgMonth, 2024, 5), false, true);
  EXPECT_EQ(State(*filter), PeriodOf(pcgMonth, 2024, 0));
  // The text form does not clamp.
  filter->SetSelectedValues({"month", "2023", "1", "0"}, StandardFormatSettings);
  EXPECT_EQ(State(*filter), PeriodOf(pcgMonth, 2023, 0));
}

TEST_F(EndUserStatePeriod, TextsSwitchToAnOfferedGranularityKeepingTheRest) {
  Store(*Filter, PeriodOf(pcgMonth, 2023, 5));
  Filter->FAvailableGranularities = TPeriodGranularities{pcgMonth, pcgYear};
  Filter->SetSelectedValues({"week", "2024", "6", "1"}, StandardFormatSettings);
  // Week text 6 is read as sub-period 5 first. Year is the lower of the two offered granularities
  // and takes over that 5 unchanged, along with the year and the comparison.
  EXPECT_EQ(State(*Filter), PeriodOf(pcgYear, 2024, 5, crSameOneYearBefore));
}

// A selection that no date can show is never stored: the request fails and the selection stays.
TEST_F(EndUserStatePeriod, StatesWithoutDatesAreRefusedAndTheSelectionStays) {
  Store(*Filter, PeriodOf(pcgMonth, 2024, 2));
  // Initializes the item, so the check in the loop can show that a refused store does not
  // de-initialize it.
  Output();
  struct Row {
    const char* Name;
    TPeriodState In;
    const char* Error;
  };
  // Clamping is on for these stores and still does not rescue them. The sub-period may be -1 but
  // not lower, and year 10000 is already too late. Year 1 alone would do, but its comparison a
  // year earlier falls in year 0.
  const Row rows[] = {
      {"last days below nothing selected", PeriodOf(pcgLastXDays, 0, -5), "Invalid sub-period"},
      {"a month below nothing selected", PeriodOf(pcgMonth, 2024, -5), "Invalid sub-period"},
      {"the largest year", PeriodOf(pcgMonth, 2147483647, 3), "Invalid year"},
      {"a year after the calendar", PeriodOf(pcgYear, 10000, 0), "Invalid year"},
      {"a comparison before the calendar", PeriodOf(pcgMonth, 1, 0, crSameOneYearBefore), "Invalid year"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { Store(*Filter, row.In, false, true); }), row.Error);
    EXPECT_TRUE(Item->Initialized());
    EXPECT_EQ(Output(), PeriodOf(pcgMonth, 2024, 2));
  }
  // The text form reports its own refusal instead and keeps the selection.
  for (const Texts& texts : {Texts{"month", "2024", "14"}, Texts{"month", "2147483647", "3"}}) {
    Filter->SetSelectedValues(texts, StandardFormatSettings);
    EXPECT_EQ(Selection(Output()), PeriodOf(pcgMonth, 2024, 2));
    EXPECT_THAT(Output().Message, HasSubstr("Unable to set filter to '"));
  }
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Warning: Period: Unable to set filter to 'month, 2024, 14'."));
}

TEST_F(EndUserStatePeriod, OnlyTheComparisonKindsChangeTheComparison) {
  Store(*Filter, PeriodOf(pcgMonth, 2024, 2));
  Filter->SetCompareRange(7);
  EXPECT_EQ(State(*Filter).CompareRange, crPreviousSelectedPeriod);
  Filter->SetCompareRange(-1);
  EXPECT_EQ(State(*Filter).CompareRange, crPreviousSelectedPeriod);
  Filter->SetCompareRange(1);
  EXPECT_EQ(State(*Filter).CompareRange, crSameOneYearBefore);
}

TEST_F(EndUserStatePeriod, AMessageIsLoggedWhenTheItemInitializes) {
  Filter->SetSelectedValues({"last", "9"}, StandardFormatSettings);
  // Empties the log first, so a match below can only come from the initialization in Output().
  TakeCollectedLogMessages();
  Output();
  EXPECT_THAT(TakeCollectedLogMessages(),
              Contains("Warning: Period: Unable to set filter to 'last, 9', invalid number of days."));
}

// The cached form: 35 bytes before the message; numbers outside the enumerations are refused.
TEST(EndUserStatePeriodStream, RoundTripAndRefusedNumbers) {
  TPeriodState state = CustomOf(D(2024, 1, 1), D(2024, 1, 31), crNone);
  state.CustomEndError = true;
  state.HasTimeOfDay = true;
  state.Message = "why";
  TStringStream saved;
  state.tofromStream(Save, saved);
  const std::string bytes = saved.Data();
  // 35 fixed bytes, 4 that go with the message and the 3 characters of "why" make 42. A changed
  // layout fails here before the offsets used below become misleading.
  ASSERT_EQ(bytes.size(), 35u + 4u + 3u);
  TPeriodState read;
  TStringStream in(bytes);
  read.tofromStream(Load, in);
  EXPECT_EQ(read, state);

  struct Row {
    size_t At;
    char Value;
    const char* Error;
  };
  for (const Row row : {Row{0, 9, "Invalid enum value: 9"}, Row{30, 3, "Invalid enum value: 3"},
                        Row{0, -1, "Invalid enum value: -1"}}) {
    std::string damaged = bytes;
    // Writes the number as four bytes, lowest first, with the sign carried on: 9 becomes 09 00 00
    // 00 and -1 becomes FF FF FF FF.
    for (size_t i = 0; i < 4; ++i) damaged[row.At + i] = i == 0 ? row.Value : (row.Value < 0 ? char(-1) : char(0));
    TStringStream bad(damaged);
    TPeriodState target;
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { target.tofromStream(Load, bad); }), row.Error);
  }
}

// A cached state whose granularity is no granularity is a miss: the item computes its state again.
TEST_F(EndUserStatePeriod, ACachedStateThatDoesNotReadIsAMiss) {
  App.DataCache = std::make_unique<lu_test::TCountingDataCache>();
  auto& cache = static_cast<lu_test::TCountingDataCache&>(*App.DataCache);
  Store(*Filter, PeriodOf(pcgMonth, 2024, 2));
  Output();
  // The cached record is found by the item's UID and its output hash; the hash is kept because the
  // damaged record must go under the same key.
  const luhash_t hash = Item->InitializationState().OutputHash();
  ASSERT_TRUE(cache.MemoryCollection().Contains(skAttributeStream, Item->UID(), hash));
  std::string record;
  {
    auto stream = cache.MemoryCollection().OpenStream(lsmLoad, skAttributeStream, Item->UID(), hash);
    record.resize(static_cast<size_t>(stream->GetSize()));
    stream->ReadBuffer(record.data(), record.size());
  }
  TStringStream form;
  TPeriodState state = PeriodOf(pcgMonth, 2024, 2);
  state.tofromStream(Save, form);
  // The state's own bytes are searched for in the record, since their position in it is not fixed
  // here. Their first byte belongs to the granularity, so 9 written there gives a number that
  // names none.
  const size_t at = record.find(form.Data());
  ASSERT_NE(at, std::string::npos);
  record[at] = 9;
  cache.RemoveItemOutput(Item->UID(), hash);
  {
    auto stream = cache.MemoryCollection().OpenStream(lsmSave, skAttributeStream, Item->UID(), hash);
    ASSERT_NE(stream, nullptr);
    stream->WriteBuffer(record.data(), static_cast<int64_t>(record.size()));
  }
  // Read again: the damaged record is refused and the state computed from the stored selection.
  Item->DeInitialize("test");
  // The count must stay the same: a record that fails to read is not counted as a load, and the
  // right output then shows that it was computed.
  const int32_t loads = cache.OutputLoads;
  TakeCollectedLogMessages();
  EXPECT_EQ(Output(), PeriodOf(pcgMonth, 2024, 2));
  EXPECT_EQ(cache.OutputLoads, loads);
  EXPECT_THAT(TakeCollectedLogMessages(), Contains(HasSubstr("Invalid enum value: 9")));
}

TEST_F(EndUserStatePeriod, IsTheGlobalTablesCompanionOfOneFilter) {
  EXPECT_EQ(Item->Table(), DataSet.GetGlobalTable());
  EXPECT_EQ(Item->DisplayName(), "ControlEndUserStatePeriod");
  EXPECT_EQ(Item->TempAttributeFor, taEndUserState);
  EXPECT_EQ(Item->Availability(), aaPrivate);
  EXPECT_EQ(Item->FilterPeriod(NoDependencyTracking), Filter);
  EXPECT_EQ(Filter->GetEndUserState(NoDependencyTracking), Item);
  TFilterPeriod* other = AddPeriod(*Values, AttributeOf(Values, "V"), "Other");
  EXPECT_NE(other->EndUserState(NoDependencyTracking), Item);
  // The state goes to the other filter's companion, so this item must stay without one.
  Store(*other, PeriodOf(pcgYear, 2024, 0));
  EXPECT_FALSE(Item->HasState());

  // Create finds the existing companion of the filter and returns it instead of adding a second.
  EXPECT_EQ(TEndUserStatePeriod::Create(*DataSet.GetGlobalTable(), *Filter), Item);
  // This one is based on a control that is no period filter. Making it works; the error comes as
  // an InitializeError when the output is asked for.
  TEndUserStatePeriod* wrong = AddCacheableTemporaryBasedOnItem<TEndUserStatePeriod>(
      *DataSet.GetGlobalTable(), "ControlEndUserStatePeriod", taEndUserState, aaPrivate,
      *lu_test::AddSelectingControl(*Values, "S", nullptr));
  EXPECT_THAT(lu_test::ErrorText<InitializeError>([&] { wrong->InitializedOutput(); }),
              HasSubstr("based-on table item not found or of wrong type"));
}

}  // namespace
}  // namespace DudizezAzevoz
