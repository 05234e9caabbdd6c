/*
 * Checks MineEventLog, which turns columns of event records into cases sorted by time and groups
 * cases with equal activity sequences into variations. Small logs are written as rows of a
 * TTestLog and compared as text. Larger ones are generated, from fixed seeds where random, and
 * compared with a stable sort or with a second run that must give the same log, often byte by byte
 * through SavedBytes. The two runs differ in one respect, such as a reused workspace, packed
 * columns or absent marks. The rest covers streaming a log, step timings, the activity filter and
 * bounds.
 */
#include "processmining/UMineEventLog.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/processmining/EventLogTesting.h"
#include "fixtures/service/TimingsTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "processmining/UMinerWorkspace.h"
#include "storage/streams/UChunkedMemoryStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CasesOf;
using lu_test::CurrentLoad;
using lu_test::CurrentSave;
using lu_test::RecordsText;
using lu_test::TRow;
using lu_test::TTestLog;
using lu_test::VariationsText;
using testing::HasSubstr;

// Value indexes of the activities, which the expected texts print as the letters A to F. Negative
// indexes are special values: -2 is printed as (empty) and -3 as (error).
constexpr int32_t A = 0, B = 1, C = 2, D = 3, E = 4, F = 5;

// The invariants of a finished log: every case's events are its variation's activities, of its case,
// with the timestamps of their records, and the sorted arrays have one length.
void ExpectConsistent(const TMinedEventLog& log, const TTestLog& t) {
  // ASSERT rather than EXPECT, because the loops below index by these lengths. In a helper it ends
  // only the helper, and the calling test goes on.
  ASSERT_EQ(log.SortedTimestampByCase.size(), log.SortedCases.size());
  if (t.HasStart) {
    ASSERT_EQ(log.SortedTimestampStartByCase.size(), log.SortedCases.size());
  }
  if (t.HasSize) {
    ASSERT_EQ(log.SortedSizeAttrByCase.size(), log.SortedCases.size());
  }
  for (std::size_t p = 0; p < log.SortedCases.size(); ++p) {
    // SortedCases holds record numbers, so a sorted array can be checked against the table column
    // at that record.
    EXPECT_EQ(log.SortedTimestampByCase.data()[p], t.Times[static_cast<std::size_t>(log.SortedCases.data()[p])]);
  }
  for (const TVariation& v : log.Variations) {
    // The cases of a variation share one activity list, so the k-th record of each case has to
    // carry the k-th activity.
    const auto acts = ActivitiesOfVariation(log.VariationActivities, v.VariationActivitiesIndex);
    ASSERT_EQ(static_cast<int64_t>(acts.size()), v.CaseLength);
    for (const TCase& c : CasesOfVariation(log.AllVariationCases, v)) {
      const auto records = log.RecordsOfCase(c, v.CaseLength);
      for (std::size_t k = 0; k < acts.size(); ++k) {
        EXPECT_EQ(t.Activities[static_cast<std::size_t>(records[k])], acts[k]) << "case " << c.CaseId;
        EXPECT_EQ(t.Cases[static_cast<std::size_t>(records[k])], c.CaseId);
      }
    }
  }
}

// Variations reads as activities, number of cases and, in brackets, the case ids. A number after #
// holds the marks of a case: in the table 1 comes from a highlighted first event, 2 from process
// A, 4 from process B and 9 from a highlighted event under the compare reference. Records lists
// the record numbers in sorted order. Without RecordsItem both case counts are 0.
struct TLogCase {
  const char* Name;
  std::vector<TRow> Rows;
  bool RecordsItem;
  TMineEventLogOptions Options;
  const char* Variations;
  const char* Records;
  int32_t MinedCases;
  int32_t CasesInFilter;
};

TMineEventLogOptions Highlight() { return {.IsHighlight = true}; }
TMineEventLogOptions Compare(TPGraphShowAB showAB = pgabShowBoth) { return {.IsCompare = true, .ShowAB = showAB}; }
TMineEventLogOptions CompareRef() { return {.IsCompareRef = true}; }

TEST(MineEventLog, ScenarioTable) {
  // A row is case, activity, timestamp. In the first entry C has the earliest time while B and A
  // share one, so the records come as 2, 0, 1, followed by record 3 of the next case. Variations
  // with more cases come first, as A:2 and BA:2 do before AB:1 in the entry on variation order.
  const std::vector<TLogCase> cases = {
      {"TiesInTimestampsKeepRecordOrder",
       {{0, B, 1}, {0, A, 1}, {0, C, 0}, {1, A, 0}},
       true,
       {},
       "CBA:1 [0]; A:1 [1]",
       "2 0 1 3",
       2,
       2},
      {"SpecialCaseOrTimestampIsSkipped",
       {{-2, A, 0}, {0, A, -3}, {0, B, 1}, {-3, C, 2}},
       true,
       {},
       "B:1 [0]",
       "2",
       1,
       1},
      {"SpecialActivitiesAreEvents",
       {{0, -2, 0}, {0, A, 1}, {0, -3, 2}},
       true,
       {},
       "(empty)A(error):1 [0]",
       "0 1 2",
       1,
       1},
      {"FilteredRecordsAndCasesAreLeftOut",
       {{0, A, 0}, TRow(0, B, 1).Filter(1), TRow(1, A, 0).Filter(1), TRow(1, B, 1).Filter(2)},
       true,
       {},
       "A:1 [0]",
       "0",
       1,
       1},
      {"RepeatsStayWithRecordsItem", {{0, A, 0}, {0, A, 1}, {0, B, 2}}, true, {}, "AAB:1 [0]", "0 1 2", 1, 1},
      {"RepeatsCollapseWithoutRecordsItem", {{0, A, 0}, {0, A, 1}, {0, B, 2}}, false, {}, "AB:1 [0]", "0 2", 0, 0},
      // Each event is compared with the last kept event of its case: an excluded one neither drops
      // the next valid event nor splits a run.
      {"ExcludedEventNeverDropsTheNextOne",
       {{0, A, 0}, TRow(0, B, 1).Filter(1), {0, B, 2}},
       false,
       {},
       "AB:1 [0]",
       "0 2",
       0,
       0},
      {"ExcludedEventOfAnotherActivityMakesNoSelfLoop",
       {{0, A, 0}, {0, B, 1}, TRow(0, C, 2).Filter(1), {0, B, 3}},
       false,
       {},
       "AB:1 [0]",
       "0 1",
       0,
       0},
      {"ExcludedEventDoesNotSplitARun",
       {{0, A, 0}, TRow(0, B, 1).Filter(1), {0, A, 2}},
       false,
       {},
       "A:1 [0]",
       "0",
       0,
       0},
      {"RunAfterAnotherActivityCollapses", {{0, A, 0}, {0, B, 1}, {0, B, 2}}, false, {}, "AB:1 [0]", "0 1", 0, 0},
      // An event without a timestamp is left out, and the run test ignores it like any excluded one.
      {"AnEventWithoutTimestampIsIgnoredByTheRunTest",
       {{0, A, 0}, {0, A, -2}, {0, B, 1}},
       false,
       {},
       "AB:1 [0]",
       "0 2",
       0,
       0},
      {"SingleEventCasesAndVariationOrder",
       {{4, A, 1}, {0, A, 0}, {1, B, 0}, {1, A, 1}, {2, A, 0}, {3, A, 0}, {3, B, 1}, {4, B, 0}},
       true,
       {},
       "A:2 [0 2]; BA:2 [1 4]; AB:1 [3]",
       "1 2 3 4 5 6 7 0",
       5,
       5},
      {"EverythingFilteredIsEmpty", {TRow(0, A, 0).Filter(1), TRow(1, A, 0).Filter(1)}, true, {}, "", "", 0, 0},
      {"UnselectedRecordsAreLeftOut",
       {{0, A, 0}, TRow(0, B, 1).Unselected(), TRow(1, C, 0).Unselected()},
       true,
       {},
       "A:1 [0]",
       "0",
       1,
       2},
      {"CompareShowAWithoutProcessAIsEmpty", {TRow(0, A, 0).InProcessB()}, true, Compare(pgabShowA), "", "", 0, 0},
      {"CompareShowAMinesProcessBCasesToo",
       {TRow(0, A, 0).InProcessA(), TRow(1, B, 0).InProcessB()},
       true,
       Compare(pgabShowA),
       "A:1 [0#2]; B:1 [1#4]",
       "0 1",
       2,
       2},
      {"CompareLeavesOutRecordsInNeitherProcess",
       {TRow(0, A, 0).InProcessA(), {0, B, 1}},
       true,
       Compare(),
       "A:1 [0#2]",
       "0",
       1,
       1},
      {"CompareMarksByTheFirstEvent",
       {TRow(0, A, 0).InProcessB(), TRow(0, B, 1).InProcessA()},
       true,
       Compare(),
       "AB:1 [0#4]",
       "0 1",
       1,
       1},
      {"HighlightMarksByTheFirstEvent",
       {TRow(0, A, 0).Highlighted(), {0, B, 1}, {1, A, 0}, TRow(1, B, 1).Highlighted()},
       true,
       Highlight(),
       "AB:2 [0#1 1]",
       "0 1 2 3",
       2,
       2},
      {"CompareRefPullsInUnselectedHighlightedRecords",
       {TRow(0, A, 0).Unselected().Highlighted(), {0, B, 1}, TRow(1, A, 0).Unselected(), {1, C, 1}},
       true,
       CompareRef(),
       "AB:1 [0#9]; C:1 [1]",
       "0 1 3",
       2,
       2},
      // A reference case is taken whole: its events that the dashboard's filters leave out as well.
      {"CompareRefPullsInFilteredHighlightedRecords",
       {TRow(0, A, 0).Filter(1).Highlighted(), {0, B, 1}, TRow(1, A, 0).Filter(1), {1, C, 1}},
       true,
       CompareRef(),
       "AB:1 [0#9]; C:1 [1]",
       "0 1 3",
       2,
       2},
      {"CompareRefCaseOnlyPulledInIsNotInTheFilter",
       {TRow(0, A, 0).Filter(1).Highlighted(), {1, C, 1}},
       true,
       CompareRef(),
       "A:1 [0#9]; C:1 [1]",
       "0 1",
       2,
       1},
  };
  for (const TLogCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TTestLog t(c.Rows);
    const TMinedEventLog log = t.Mine(c.RecordsItem, c.Options);
    EXPECT_EQ(VariationsText(log), c.Variations);
    EXPECT_EQ(RecordsText(log), c.Records);
    // The two counts can part ways in both directions. A case whose records are merely unselected
    // is in the filter but not mined; a reference case made up of filtered records that were
    // pulled in is mined but not in the filter.
    EXPECT_EQ(log.NumberOfMinedCases, c.MinedCases);
    EXPECT_EQ(log.NumberOfCasesInFilter, c.CasesInFilter);
    ExpectConsistent(log, t);
  }
}

// Equal timestamps are ordered by the start value index, then by the event order, then by record;
// an empty start value index (-2) comes before every value.
TEST(MineEventLog, TiesInTimestampsFollowStartThenEventOrder) {
  const std::vector<int32_t> cases{0, 0, 0, 0, 0, 1, 1, 1};
  const std::vector<int32_t> acts{A, B, C, D, E, A, B, C};
  // In case 0 record 4 has the earlier time 4. The others tie at 5 and go by start -2, 1, 1, 3,
  // where records 1 and 2 share the start 1 and go by their event orders 2 and 1. That gives 4 3 2
  // 1 0. In case 1 record 6 has the lowest event order, and records 5 and 7 agree in all keys, so
  // they keep their table order.
  const std::vector<int32_t> times{5, 5, 5, 5, 4, 0, 0, 0};
  const std::vector<int32_t> starts{3, 1, 1, -2, 9, 0, 0, 0};
  const std::vector<int32_t> orders{0, 2, 1, 0, 0, 1, 0, 1};
  const std::vector<int16_t> filtered(cases.size(), 0);
  TEventLogColumns columns;
  columns.RecordCount = static_cast<int32_t>(cases.size());
  columns.CaseId = {cases, 2, true};
  columns.Activity = {acts, 5, true};
  columns.Timestamp = {times, 10, true};
  columns.TimestampStart = {starts, 10, true};
  columns.EventOrder = {orders, 3, true};
  const std::vector<uint8_t> all(cases.size(), 1), none(cases.size(), 0);
  const TEventLogSelection selection{all, none};
  const TMinedEventLog log = MineEventLog(columns, {}, filtered, &selection, {});
  EXPECT_EQ(VariationsText(log), "EDCBA:1 [0]; BAC:1 [1]");
  EXPECT_EQ(RecordsText(log), "4 3 2 1 0 6 5 7");
  // The start column has to move along with the records: these are the starts of the records 4 3 2
  // 1 0 6 5 7.
  EXPECT_EQ(std::vector<int32_t>(log.SortedTimestampStartByCase.begin(), log.SortedTimestampStartByCase.end()),
            (std::vector<int32_t>{9, -2, 1, 1, 3, 0, 0, 0}));
}

// A case longer than the short-case insertion sort keeps the records of equal keys in table order,
// with and without the event-order key.
TEST(MineEventLog, LongCasesKeepTableOrderAmongEqualKeys) {
  constexpr int32_t n = 90;
  std::vector<int32_t> cases(n, 0), acts(n), times(n), orders(n);
  for (int32_t r = 0; r < n; ++r) {
    acts[static_cast<std::size_t>(r)] = r % 5;
    // 90 records over 6 timestamps leave 15 with the same one, so the order within a timestamp has
    // to come from the table.
    times[static_cast<std::size_t>(r)] = (r * 7) % 6;
    orders[static_cast<std::size_t>(r)] = (r * 3) % 2;
  }
  const std::vector<int16_t> filtered(cases.size(), 0);
  for (const bool withOrder : {false, true}) {
    TEventLogColumns columns;
    columns.RecordCount = n;
    columns.CaseId = {cases, 1, true};
    columns.Activity = {acts, 5, true};
    columns.Timestamp = {times, 6, true};
    if (withOrder) columns.EventOrder = {orders, 2, true};
    std::vector<int32_t> expected(n);
    for (int32_t r = 0; r < n; ++r) expected[static_cast<std::size_t>(r)] = r;
    // The expected order begins as the record numbers in table order, and std::stable_sort leaves
    // equal keys where they are. Without the event order the second half of the key is a constant
    // 0 and decides nothing.
    std::stable_sort(expected.begin(), expected.end(), [&](int32_t x, int32_t y) {
      const auto key = [&](int32_t r) {
        return std::pair(times[static_cast<std::size_t>(r)], withOrder ? orders[static_cast<std::size_t>(r)] : 0);
      };
      return key(x) < key(y);
    });
    const TEventLogSelection selection{};
    const TMinedEventLog log = MineEventLog(columns, {}, filtered, &selection, {});
    EXPECT_EQ(std::vector<int32_t>(log.SortedCases.begin(), log.SortedCases.end()), expected)
        << (withOrder ? "with event order" : "timestamps only");
  }
}

// By the timestamp alone, each case's events are ranked (short cases) or sorted by key (long
// ones); with an event order, by the comparison of events. A constant event order changes no
// order, so both give the stable sort by case and timestamp, for every case length around the
// switch between the two ways, in sorted, reversed and shuffled table order, with ties; and in
// case order but for the first record moved last, which the read finds out of case order only there.
TEST(MineEventLog, TimestampOnlySortMatchesTheComparedSort) {
  struct TOrderCase {
    const char* Name;
    // 1000 stands for times without ties, made from the position in the case; any other value is
    // the number of different times to draw from at random.
    int32_t TimeValues;
    bool Shuffled;
    bool Reversed;
    bool FirstLast = false;
  };
  const TOrderCase orders[] = {
      {"sorted, no ties", 1000, false, false},   {"sorted, ties", 3, false, false},
      {"reversed, no ties", 1000, false, true},  {"reversed, ties", 3, false, true},
      {"shuffled, no ties", 1000, true, false},  {"shuffled, ties", 3, true, false},
      {"shuffled, one time", 1, true, false},    {"sorted, first record last", 3, false, false, true},
  };
  // The fixed seed gives the same logs on each run, so a failure can be repeated.
  std::mt19937 random(2024);
  for (const TOrderCase& o : orders) {
    std::vector<int32_t> cases, acts, times;
    int32_t caseCount = 0;
    // Case 0 has one event and case 69 has 70, which makes 2485 records in 70 cases.
    for (int32_t length = 1; length <= 70; ++length, ++caseCount) {
      for (int32_t k = 0; k < length; ++k) {
        cases.push_back(caseCount);
        acts.push_back(static_cast<int32_t>(random() % 5));
        // Without ties the times are 0, 7, 14 and so on, up to 483 in the longest case, so they
        // rise within a case. The reversed order mirrors them as 999 - t, so that they fall.
        const auto t = o.TimeValues == 1000 ? k * 7 % 1000 : static_cast<int32_t>(random() % o.TimeValues);
        times.push_back(o.Reversed ? o.TimeValues - 1 - std::min(t, o.TimeValues - 1) : t);
      }
      // Random times are sorted within the case just added. The shuffled orders lose this again
      // further down, when the records are permuted.
      if (!o.Reversed && o.TimeValues != 1000) {
        std::sort(times.end() - length, times.end(), std::less<int32_t>());
      }
    }
    std::vector<int32_t> order(cases.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    if (o.Shuffled) std::shuffle(order.begin(), order.end(), random);
    // Moves the first record to the end and shifts the rest up by one. Case 0 has a single event,
    // so its record then stands behind the last case.
    if (o.FirstLast) std::rotate(order.begin(), order.begin() + 1, order.end());
    // One permutation for all three columns keeps the case, activity and time of a record
    // together.
    const auto permuted = [&](const std::vector<int32_t>& v) {
      std::vector<int32_t> out(v.size());
      for (std::size_t i = 0; i < order.size(); ++i) out[i] = v[static_cast<std::size_t>(order[i])];
      return out;
    };
    cases = permuted(cases);
    acts = permuted(acts);
    times = permuted(times);
    const auto n = static_cast<int32_t>(cases.size());
    std::vector<int32_t> expected(cases.size());
    for (int32_t r = 0; r < n; ++r) expected[static_cast<std::size_t>(r)] = r;
    std::stable_sort(expected.begin(), expected.end(), [&](int32_t x, int32_t y) {
      const auto key = [&](int32_t r) {
        return std::pair(cases[static_cast<std::size_t>(r)], times[static_cast<std::size_t>(r)]);
      };
      return key(x) < key(y);
    });
    const std::vector<int32_t> constantOrder(cases.size(), 0);
    const std::vector<int16_t> filtered(cases.size(), 0);
    const TEventLogSelection selection{};
    // Both runs below share this workspace, so the second one starts from whatever the first left
    // in it.
    TMinerWorkspace workspace;
    for (const bool withOrder : {false, true}) {
      TEventLogColumns columns;
      columns.RecordCount = n;
      columns.CaseId = {cases, caseCount, true};
      columns.Activity = {acts, 5, true};
      columns.Timestamp = {times, o.TimeValues, true};
      if (withOrder) columns.EventOrder = {constantOrder, 1, true};
      const TMinedEventLog log = MineEventLog(columns, {}, filtered, &selection, {}, &workspace);
      EXPECT_EQ(std::vector<int32_t>(log.SortedCases.begin(), log.SortedCases.end()), expected)
          << o.Name << (withOrder ? ", with event order" : ", timestamps only");
    }
  }
}

// Long cases in shuffled table order spread over several case blocks of the sort: the log's order
// is the stable sort by case and timestamp, with filtered records left out.
TEST(MineEventLog, CasesOfSeveralBlocksSortStably) {
  std::mt19937 random(31);
  std::vector<int32_t> cases, acts, times;
  std::vector<int16_t> filtered;
  // This makes 100000 records. The 100 events of a case draw from 50 times, so ties are frequent,
  // and about one record in five is filtered.
  for (int32_t c = 0; c < 1000; ++c) {
    for (int32_t k = 0; k < 100; ++k) {
      cases.push_back(c);
      acts.push_back(static_cast<int32_t>(random() % 5));
      times.push_back(static_cast<int32_t>(random() % 50));
      filtered.push_back(static_cast<int16_t>(random() % 5 == 0 ? 1 : 0));
    }
  }
  std::vector<int32_t> order(cases.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  // A generic lambda, since filtered has another element type than the rest. The const reference
  // is stripped from the type of v to get a vector that can be written to.
  const auto permuted = [&](const auto& v) {
    std::remove_cvref_t<decltype(v)> out(v.size());
    for (std::size_t i = 0; i < order.size(); ++i) out[i] = v[static_cast<std::size_t>(order[i])];
    return out;
  };
  cases = permuted(cases);
  acts = permuted(acts);
  times = permuted(times);
  filtered = permuted(filtered);
  std::vector<int32_t> expected;
  for (int32_t r = 0; r < static_cast<int32_t>(cases.size()); ++r) {
    // Filtered records are dropped before the sort, so expected has the length of the mined log
    // and not that of the table.
    if (filtered[static_cast<std::size_t>(r)] == 0) expected.push_back(r);
  }
  std::stable_sort(expected.begin(), expected.end(), [&](int32_t x, int32_t y) {
    const auto key = [&](int32_t r) {
      return std::pair(cases[static_cast<std::size_t>(r)], times[static_cast<std::size_t>(r)]);
    };
    return key(x) < key(y);
  });
  TEventLogColumns columns;
  columns.RecordCount = static_cast<int32_t>(cases.size());
  columns.CaseId = {cases, 1000, true};
  columns.Activity = {acts, 5, true};
  columns.Timestamp = {times, 50, true};
  const TEventLogSelection selection{};
  const TMinedEventLog log = MineEventLog(columns, {}, filtered, &selection, {});
  EXPECT_EQ(std::vector<int32_t>(log.SortedCases.begin(), log.SortedCases.end()), expected);
}

// Empty selection lists stand for every record selected and none selection-filtered: the log
// equals the one mined with those bytes spelled out.
TEST(MineEventLog, EmptySelectionListsSelectEveryRecord) {
  // Case 1 begins with a highlighted event, so the highlight and the reference runs below have a
  // case to mark.
  const TTestLog t({{0, A, 0}, {0, B, 1}, TRow(1, A, 0).Highlighted(), {1, C, 2}, {2, C, 0}, {2, C, 1}});
  const std::vector<uint8_t> all(t.Cases.size(), 1), none(t.Cases.size(), 0);
  const TEventLogSelection spelled{all, none};
  const TEventLogSelection empty{};
  for (const TMineEventLogOptions& options : {TMineEventLogOptions{}, Highlight(), CompareRef()}) {
    const TMinedEventLog a = MineEventLog(t.Columns(), t.Sets(), t.Filtered, &spelled, options);
    const TMinedEventLog b = MineEventLog(t.Columns(), t.Sets(), t.Filtered, &empty, options);
    EXPECT_EQ(RecordsText(b), RecordsText(a));
    EXPECT_EQ(VariationsText(b), VariationsText(a));
    // This map depends on the selection-filtered marks, which the two texts above do not show.
    EXPECT_EQ(b.ActivityToAnyDataRecord, a.ActivityToAnyDataRecord);
    EXPECT_EQ(b.NumberOfCasesInFilter, a.NumberOfCasesInFilter);
  }
}

TEST(MineEventLog, ActivityMapCountsAndAnyRecord) {
  // Case 1 is pulled in: its record is selection-filtered, so case 0's record stays the one for A.
  const TTestLog t({{0, -2, 0}, {0, A, 1}, {0, -3, 2}, TRow(1, A, 0).Unselected().Highlighted(), {2, C, 0}});
  const TMinedEventLog log = t.Mine(true, CompareRef());
  // The map lists the activities that occur, in rising order and so with the special ones first.
  // ActivityMapReverse below is its inverse, with -1 for an activity that does not occur.
  EXPECT_EQ(log.ActivityMap, (std::vector<int32_t>{-3, -2, A, C}));
  // Vectors indexed by activity have four slots for the indexes -4 to -1 in front of A. Read that
  // way, -3 and -2 occur once, A twice and C once; the pulled-in record of case 1 is counted.
  EXPECT_EQ(log.ActivityCounts, (std::vector<int32_t>{0, 1, 1, 0, 2, 0, 1}));
  EXPECT_EQ(log.ActivityMapReverse, (std::vector<int32_t>{-1, 0, 1, -1, 2, -1, 3}));
  EXPECT_EQ(log.ActivityToAnyDataRecord, (std::vector<int32_t>{-1, 2, 0, -1, 1, -1, 4}));
  // -4 + 1 is the special index -3: the second slot of the reverse vector, but the first entry of
  // the map.
  EXPECT_EQ(log.ToMappedIndex(-4 + 1), 0);
  EXPECT_EQ(log.ToActivityIndex(3), C);
  // B lies within the range but does not occur, so its reverse entry is -1. C + 1 below lies
  // beyond the vector and meets a different assertion.
  EXPECT_THAT(lu_test::AssertionLine([&] { log.ToMappedIndex(B); }),
              HasSubstr("Assertion failed: ActivityMapReverse[ActivityIndex] >= 0"));
  EXPECT_THAT(lu_test::AssertionLine([&] { log.ToMappedIndex(C + 1); }),
              HasSubstr("Assertion failed: ActivityIndex.Index < 0 || ActivityIndex.Index < "
                        "ActivityMapReverse.positive_size()"));
}

// A compare reference pulls in a case the filters exclude: its record is no record for the activity
// while a record that passes the filters has it.
TEST(MineEventLog, AFilteredPulledInRecordStandsForNoActivity) {
  const TTestLog t({{0, A, 0}, TRow(1, A, 0).Filter(1).Highlighted()});
  const TMinedEventLog log = t.Mine(true, CompareRef());
  // Makes sure that case 1 was pulled in at all; otherwise record 0 would be the answer for a
  // trivial reason.
  ASSERT_EQ(log.NumberOfMinedCases, 2);
  EXPECT_EQ(log.ActivityToAnyDataRecord[A], 0);
}

TEST(MineEventLog, WithoutRecordsItemNothingIsCountedOrMarked) {
  const TTestLog t({TRow(0, A, 0).Highlighted(), {0, B, 1}, {1, A, 0}});
  // The highlight option and a highlighted first event are both present, yet case 0 carries no
  // mark, since marks are set only along with a records item.
  const TMinedEventLog log = t.Mine(false, Highlight());
  EXPECT_EQ(VariationsText(log), "AB:1 [0]; A:1 [1]");
  EXPECT_TRUE(log.ActivityMap.empty());
  EXPECT_TRUE(log.ActivityCounts.empty());
  // The vector is still sized for access by value index: four special slots plus A and B, each
  // holding -1.
  EXPECT_EQ(log.ActivityToAnyDataRecord, (std::vector<int32_t>(6, -1)));
  EXPECT_EQ(log.NumberOfMinedCases, 0);
  EXPECT_EQ(log.NumberOfCasesInFilter, 0);
}

TEST(MineEventLog, StartAndSizeFlagsLookOnlyAtIncludedRecords) {
  // Record 0 has valid values but is filtered, and record 1 is included but holds special indexes,
  // so neither may set a flag.
  const TTestLog onlyFiltered({TRow(0, A, 0).StartAt(0).SizeOf(0).Filter(1), TRow(0, B, 1).StartAt(-3).SizeOf(-2)});
  TMinedEventLog log = onlyFiltered.Mine(true);
  EXPECT_FALSE(log.MinedCasesHasValidTimestampStart);
  EXPECT_FALSE(log.HasValidSizeAttr);
  // The start column exists, so its sorted array is filled even though it holds no valid value.
  EXPECT_EQ(log.SortedTimestampStartByCase.size(), 1u);

  // Index 0 is a valid value; it is the negative indexes that do not count.
  const TTestLog included({TRow(0, A, 0).StartAt(0).SizeOf(0)});
  log = included.Mine(true);
  EXPECT_TRUE(log.MinedCasesHasValidTimestampStart);
  EXPECT_TRUE(log.HasValidSizeAttr);
}

TEST(MineEventLog, ActivitySlider) {
  struct TSliderCase {
    const char* Name;
    std::vector<std::pair<std::vector<int32_t>, int>> Variations;
    int32_t Percentage;
    const char* Expected;
    int32_t Steps;
    int32_t MinedCases;
  };
  // Steps counts the activities outside the initial set, which in these rows is that of the most
  // frequent variation. The percentage says how many of the steps are kept. With AB in three
  // cases, C and D are the 2 steps: 50 % keeps one of them and 0 keeps none, while A and B stay in
  // either case.
  const std::vector<TSliderCase> cases = {
      {"EveryActivityAt100",
       {{{A, B}, 3}, {{A, B, C}, 1}, {{A, B, D}, 1}},
       100,
       "AB:3 [0 1 2]; ABC:1 [3]; ABD:1 [4]",
       2,
       5},
      // keep = 1: of C and D (one case each) the lower value index stays; equal runs are not merged.
      {"HalfKeepsTheFirstOfEqualCounts",
       {{{A, B}, 3}, {{A, B, C}, 1}, {{A, B, D}, 1}},
       50,
       "AB:3 [0 1 2]; ABC:1 [3]; AB:1 [4]",
       2,
       5},
      {"ZeroKeepsTheInitialSet",
       {{{A, B}, 3}, {{A, B, C}, 1}, {{A, B, D}, 1}},
       0,
       "AB:3 [0 1 2]; AB:1 [3]; AB:1 [4]",
       2,
       5},
      {"VariationWithoutActivitiesVanishes",
       {{{A, B}, 3}, {{A, B, C}, 1}, {{D}, 1}},
       50,
       "AB:3 [0 1 2]; ABC:1 [3]",
       2,
       4},
      // 5 steps at 50 %: 2.5 rounds to 3.
      {"KeepRoundsHalfAwayFromZero",
       {{{A}, 10}, {{B}, 5}, {{C}, 4}, {{D}, 3}, {{E}, 2}, {{F}, 1}},
       50,
       "A:10 [0 1 2 3 4 5 6 7 8 9]; B:5 [10 11 12 13 14]; C:4 [15 16 17 18]; D:3 [19 20 21]",
       5,
       22},
      // The special activities count as steps but are never removed, so the list is shorter than
      // keep: nothing is removed, and that is no broken invariant.
      {"SpecialActivitiesNeverAssert", {{{A}, 2}, {{-2, -3}, 1}}, 50, "A:2 [0 1]; (empty)(error):1 [2]", 2, 3},
  };
  for (const TSliderCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The activity count is given as 6, so each row of the table has the same range of indexes
    // whichever letters it uses.
    const TTestLog t(CasesOf(c.Variations), 6);
    const TMinedEventLog log = t.Mine(true, {.ActivityFreqPercentage = c.Percentage, .SliderType = pgstEdgeActivity});
    EXPECT_EQ(VariationsText(log), c.Expected);
    EXPECT_EQ(log.ActivitySliderSteps, c.Steps);
    // A case that loses all its events is no longer counted: where the variation D vanishes, 4 of
    // the 5 cases are left.
    EXPECT_EQ(log.NumberOfMinedCases, c.MinedCases);
    ExpectConsistent(log, t);
  }
}

TEST(MineEventLog, SliderRemovesEventsFromEverySortedArray) {
  const TTestLog t({TRow(0, A, 0).SizeOf(0), TRow(0, B, 1).SizeOf(1), TRow(1, A, 0).SizeOf(0), TRow(1, C, 1).SizeOf(2),
                    TRow(1, B, 2).SizeOf(3), TRow(2, A, 0).SizeOf(0), TRow(2, B, 1).SizeOf(1)});
  // At 0 % only A and B of the most frequent variation stay, so C disappears from the middle of
  // case 1. Record 3 goes, and its size index 2 has to go from the same position, or the later
  // sizes would belong to the wrong events. The shortened AB is not merged with the existing one.
  const TMinedEventLog log = t.Mine(true, {.ActivityFreqPercentage = 0, .SliderType = pgstEdgeActivity});
  EXPECT_EQ(VariationsText(log), "AB:2 [0 2]; AB:1 [1]");
  EXPECT_EQ(RecordsText(log), "0 1 2 4 5 6");
  EXPECT_EQ(std::vector<int32_t>(log.SortedSizeAttrByCase.begin(), log.SortedSizeAttrByCase.end()),
            (std::vector<int32_t>{0, 1, 0, 3, 0, 1}));
  ExpectConsistent(log, t);
  // ActivityMap and ActivityCounts still list the removed activity.
  EXPECT_EQ(log.ActivityMap, (std::vector<int32_t>{A, B, C}));
}

TEST(MineEventLog, TheDetailSliderLeavesStepsAtZero) {
  const TTestLog t(CasesOf({{{A, B}, 3}, {{A, C}, 1}}));
  // With this slider type the percentage of 0 removes nothing: C stays, and no steps are counted.
  const TMinedEventLog log = t.Mine(true, {.ActivityFreqPercentage = 0, .SliderType = pgstDetail});
  EXPECT_EQ(VariationsText(log), "AB:3 [0 1 2]; AC:1 [3]");
  EXPECT_EQ(log.ActivitySliderSteps, 0);
}

TEST(MineEventLog, MissingRequiredAttributeIsABrokenInvariant) {
  const TTestLog t({{0, A, 0}});
  TEventLogColumns columns = t.Columns();
  // A default column counts as absent. The case and activity columns are covered by one assertion,
  // so its text names both.
  columns.Activity = {};
  EXPECT_THAT(lu_test::AssertionLine([&] { MineEventLog(columns, t.Sets(), t.Filtered, nullptr, {}); }),
              HasSubstr("Assertion failed: columns.CaseId.Exists && columns.Activity.Exists"));
  // Asking an absent set attribute names it.
  const TCaseSetAttributes none;
  const TEventLogSelection selection = t.Selection();
  // The set attributes are optional as long as no option needs them, and other tests pass {} for
  // them. Here Compare asks for process A, which none does not have.
  EXPECT_THAT(lu_test::AssertionLine([&] { MineEventLog(t.Columns(), none, t.Filtered, &selection, Compare()); }),
              HasSubstr("Assertion failed: ProcessAAttr"));
}

class MineEventLogTimings : public lu_test::TimingsFixture {};

// The profiler sees the same steps under the same names, in order, whichever of them a run takes.
TEST_F(MineEventLogTimings, StepsAreTimedInOrder) {
  struct TTimingCase {
    const char* Name;
    std::vector<TRow> Rows;
    bool RecordsItem;
    TMineEventLogOptions Options;
    std::vector<std::string> Steps;
  };
  const std::vector<TRow> sliderRows = CasesOf({{{A, B}, 3}, {{A, B, C}, 1}, {{A, B, D}, 1}});
  const std::vector<std::string> upToVariations = {"Create cases: Start", "Read event log", "Sort records",
                                                   "Compute unique variations"};
  // Builds the expected list from the steps shared by the runs that include at least one record.
  // The middle part differs with the slider, and cases are counted only with a records item.
  auto stepsOf = [&](std::vector<std::string> middle, bool counted) {
    std::vector<std::string> steps = upToVariations;
    steps.insert(steps.end(), middle.begin(), middle.end());
    steps.push_back("Sort variations and their cases");
    steps.push_back("Determine ActivityToAnyDataRecord and Case.InSet");
    if (counted) steps.push_back("Count cases");
    steps.push_back("Finalize");
    return steps;
  };
  // The first four rows do less and less of the slider's work: removing an activity, finding
  // nothing to remove, stopping after the initial set, and building the counts alone. Without a
  // records item the whole middle part is skipped. With no record included, mining goes from the
  // sort straight to the end.
  const std::vector<TTimingCase> cases = {
      {"SliderRemovesAnActivity",
       sliderRows,
       true,
       {.ActivityFreqPercentage = 50, .SliderType = pgstEdgeActivity},
       stepsOf({"Build activity counts and map", "Compute initial activity set",
                "Compute records filtered by activity slider", "Apply activity slider filter"},
               true)},
      {"SliderRemovesNothing",
       {TRow(0, A, 0), {1, -2, 0}, {1, -3, 1}},
       true,
       {.ActivityFreqPercentage = 50, .SliderType = pgstEdgeActivity},
       stepsOf({"Build activity counts and map", "Compute initial activity set",
                "Compute records filtered by activity slider"},
               true)},
      {"SliderAtFullShare",
       sliderRows,
       true,
       {.SliderType = pgstEdgeActivity},
       stepsOf({"Build activity counts and map", "Compute initial activity set"}, true)},
      {"DetailSlider",
       sliderRows,
       true,
       {.ActivityFreqPercentage = 50},
       stepsOf({"Build activity counts and map"}, true)},
      {"WithoutRecordsItem", sliderRows, false, {.SliderType = pgstEdgeActivity}, stepsOf({}, false)},
      {"NothingIncluded",
       {TRow(0, A, 0).Filter(1)},
       true,
       {},
       {"Create cases: Start", "Read event log", "Sort records", "Finalize"}},
  };
  for (const TTimingCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Timings().Start();
    // Leaves only the events of the run below in the list, whatever the previous row recorded.
    ProfileTimingEvents().clear();
    TTestLog(c.Rows).Mine(c.RecordsItem, c.Options);
    std::vector<std::string> steps;
    for (const TProfileTimingEvent& e : ProfileTimingEvents()) {
      // A start event is written with its main activity, hence "Create cases: Start" as the first
      // step; a next event gives its own name alone. Events of other types are not steps.
      if (e.Type == pttStart) steps.push_back(e.MainActivity + ": " + e.SubActivity);
      if (e.Type == pttNext) steps.push_back(e.SubActivity);
    }
    EXPECT_EQ(steps, c.Steps);
    // The whole table runs inside one test, and googletest sets a fixture up and tears it down
    // once per test, so Reset has to be called between the rows.
    Reset();
  }
}

// Copies a mapped array into a vector, which == compares by content and a failing assertion can
// print.
template <typename T>
std::vector<T> Elements(const TMemoryMappedFileArray<T>& a) {
  return std::vector<T>(a.begin(), a.end());
}

TEST(MinedEventLogStream, RoundTripsEveryMember) {
  const TTestLog t({TRow(0, A, 0).StartAt(0).SizeOf(0), TRow(0, B, 1).SizeOf(1), TRow(1, -2, 0).StartAt(1)});
  TMinedEventLog log = t.Mine(true, {.SliderType = pgstEdgeActivity});
  // Set by hand, so that the member has something to lose if the stream leaves it out.
  log.NoDataError = "!!NO_DATA";
  TChunkedMemoryStream stream;
  // One method serves both directions, and its first argument decides which. Save and load share
  // the stream, so the position has to go back to 0 in between.
  log.tofromStream(CurrentSave(), stream);
  stream.SetPosition(0);
  TMinedEventLog read;
  read.tofromStream(CurrentLoad(), stream);
  EXPECT_EQ(read.MinedCasesHasValidTimestampStart, log.MinedCasesHasValidTimestampStart);
  EXPECT_EQ(read.HasValidSizeAttr, log.HasValidSizeAttr);
  EXPECT_EQ(read.ActivityMap, log.ActivityMap);
  EXPECT_EQ(read.ActivityCounts, log.ActivityCounts);
  EXPECT_EQ(read.ActivityMapReverse, log.ActivityMapReverse);
  EXPECT_EQ(read.ActivityToAnyDataRecord, log.ActivityToAnyDataRecord);
  EXPECT_EQ(read.ActivitySliderSteps, log.ActivitySliderSteps);
  EXPECT_EQ(read.NumberOfMinedCases, log.NumberOfMinedCases);
  EXPECT_EQ(read.NumberOfCasesInFilter, log.NumberOfCasesInFilter);
  EXPECT_EQ(lu_test::VariationsText(read), lu_test::VariationsText(log));
  EXPECT_EQ(Elements(read.SortedCases), Elements(log.SortedCases));
  EXPECT_EQ(Elements(read.SortedTimestampByCase), Elements(log.SortedTimestampByCase));
  EXPECT_EQ(Elements(read.SortedTimestampStartByCase), Elements(log.SortedTimestampStartByCase));
  EXPECT_EQ(Elements(read.SortedSizeAttrByCase), Elements(log.SortedSizeAttrByCase));
  EXPECT_EQ(read.NoDataError, "!!NO_DATA");
  // The load has to consume exactly what the save wrote; a member handled in one direction only
  // would leave bytes over or shift what follows it.
  EXPECT_EQ(stream.Position(), stream.GetSize());
}

// The stored form of a log, every member in it.
std::string SavedBytes(TMinedEventLog& log) {
  TChunkedMemoryStream stream;
  log.tofromStream(CurrentSave(), stream);
  std::string bytes(static_cast<std::size_t>(stream.GetSize()), '\0');
  stream.SetPosition(0);
  stream.Read(bytes.data(), bytes.size());
  return bytes;
}

// Random logs of up to 60 cases over 6 activities with ties, some records filtered, some
// unselected and highlighted (pulled in by the compare reference, then selection-filtered).
TTestLog RandomLog(std::mt19937& random) {
  std::vector<TRow> rows;
  const int cases = 1 + static_cast<int>(random() % 60);
  for (int c = 0; c < cases; ++c) {
    const int events = 1 + static_cast<int>(random() % 6);
    for (int e = 0; e < events; ++e) {
      // With only 8 timestamps for up to 6 events in a case, ties are common.
      TRow row(c, static_cast<int32_t>(random() % 6), static_cast<int32_t>(random() % 8));
      if (random() % 10 == 0) row = row.Filter(1);
      if (random() % 4 == 0) row = row.Unselected();
      if (random() % 2 == 0) row = row.Highlighted();
      rows.push_back(row);
    }
  }
  // The activity count is fixed at 6, so vectors indexed by activity keep their size even when a
  // log happens to miss the last activities.
  return TTestLog(rows, 6);
}

TEST(MineEventLog, AnyRecordIsTheLastCleanOneElseTheFirst) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const TTestLog t = RandomLog(random);
    const TMinedEventLog log = t.Mine(true, CompareRef());
    TValueIndexedVector<int32_t> expected(t.ActivityCount, -1);
    // Walks the log in its finished order, by variation, case and event, since first and last
    // refer to that order and not to the table.
    for (const TVariation& v : log.Variations) {
      const auto acts = ActivitiesOfVariation(log.VariationActivities, v.VariationActivitiesIndex);
      for (const TCase& c : CasesOfVariation(log.AllVariationCases, v)) {
        const auto records = log.RecordsOfCase(c, v.CaseLength);
        for (std::size_t k = 0; k < acts.size(); ++k) {
          const auto r = static_cast<std::size_t>(records[k]);
          const bool clean = t.Filtered[r] == 0 && t.SelectionFiltered[r] == 0;
          // The first record of an activity fills the empty slot, and a later one replaces it only
          // if it is clean. Records 4 (filtered), 7 (clean), 8 (filtered) and 9 (clean), met in
          // that order, give 9; with no clean one among them it would stay 4.
          if (expected[acts[k]] == -1 || clean) expected[acts[k]] = records[k];
        }
      }
    }
    ASSERT_EQ(log.ActivityToAnyDataRecord, expected) << "round " << round;
  }
}

TEST(MineEventLog, AReusedWorkspaceMinesAsAFreshOne) {
  std::mt19937 random(11);
  TMinerWorkspace workspace;
  const TMineEventLogOptions options[] = {{}, CompareRef(), Highlight(), Compare(pgabShowA),
                                          {.ActivityFreqPercentage = 40, .SliderType = pgstEdgeActivity}};
  for (int round = 0; round < 100; ++round) {
    const TTestLog t = RandomLog(random);
    // The rounds cycle through five option sets, and one round in seven mines without a records
    // item. As 5 and 7 share no divisor, each option set also meets the missing item within 35
    // rounds.
    const TMineEventLogOptions& o = options[round % std::size(options)];
    const bool recordsItem = round % 7 != 0;
    const TEventLogSelection selection = t.Selection();
    const TEventLogSelection* item = recordsItem ? &selection : nullptr;
    TMinedEventLog fresh = MineEventLog(t.Columns(), t.Sets(), t.Filtered, item, o);
    // This workspace carries leftovers from earlier rounds, whose logs had other sizes and
    // options; none of that may show in the result.
    TMinedEventLog reused = MineEventLog(t.Columns(), t.Sets(), t.Filtered, item, o, &workspace);
    ASSERT_EQ(SavedBytes(reused), SavedBytes(fresh)) << "round " << round;
  }
}

// A log mined again after each filter change with the last result's lists recycled, in the order
// larger, smaller, larger: recycled lists that are too small, larger than needed, or none.
TEST(MineEventLog, RecycledResultsMineAsFreshOnes) {
  struct TStep {
    const char* Name;
    // Records r with r % Keep != 0 filtered out; 0 filters every record out.
    int Keep;
    TMineEventLogOptions Options;
  };
  const TStep steps[] = {
      {"every record", 1, {}},
      {"every record once more", 1, {}},
      {"a quarter", 4, {}},
      {"every record again", 1, CompareRef()},
      {"half with the activity slider", 2, {.ActivityFreqPercentage = 40, .SliderType = pgstEdgeActivity}},
      {"none", 0, {}},
      {"every record after none", 1, Highlight()},
      {"a third", 3, Compare(pgabShowA)},
  };
  std::mt19937 random(17);
  // Logs are drawn until one has at least 150 records, so that the shares in the table give lists
  // of clearly different lengths.
  TTestLog t = RandomLog(random);
  while (t.Cases.size() < 150) t = RandomLog(random);
  TMinerWorkspace workspace;
  // Empty at first, so the first step recycles a log that has no lists to give.
  TMinedEventLog last;
  int reused = 0;
  int renewed = 0;
  for (const TStep& step : steps) {
    for (std::size_t r = 0; r < t.Filtered.size(); ++r) {
      // Replaces the random filter marks of the log. Keep is compared with 0 first, which also
      // keeps the remainder from dividing by zero. With 4 the records 0, 4, 8 and so on stay; with
      // 1 all of them do.
      t.Filtered[r] = static_cast<int16_t>(step.Keep == 0 || r % static_cast<std::size_t>(step.Keep) != 0);
    }
    const TEventLogSelection selection = t.Selection();
    TMinedEventLog fresh = MineEventLog(t.Columns(), t.Sets(), t.Filtered, &selection, step.Options);
    // Taken before recycling, which empties the log. The address is compared later but not read
    // through.
    const int32_t* recycledCases = last.SortedCases.data();
    RecycleEventLog(last, workspace);
    EXPECT_TRUE(last.SortedCases.empty() && last.Variations.empty()) << step.Name;
    TMinedEventLog mined = MineEventLog(t.Columns(), t.Sets(), t.Filtered, &selection, step.Options, &workspace);
    ASSERT_EQ(SavedBytes(mined), SavedBytes(fresh)) << step.Name;
    // An equal address means that the new log took over the recycled list. The counts at the end
    // require both outcomes, since otherwise the steps would exercise only one of the two ways.
    if (recycledCases && !mined.SortedCases.empty()) ++(mined.SortedCases.data() == recycledCases ? reused : renewed);
    last = std::move(mined);
  }
  EXPECT_GT(reused, 0);
  EXPECT_GT(renewed, 0);
}

// The value indexes as an attribute's packed store holds them, compacted.
TArrayOfValueIndexPacked Packed(const std::vector<int32_t>& values) {
  TArrayOfValueIndexPacked packed;
  // Special indexes are negative, so a column holding nothing else is sized for the value 0. The
  // list must not be empty, because the iterator to its maximum is dereferenced.
  packed.SetBitsFor(std::max(0, *std::max_element(values.begin(), values.end())));
  packed.SetLength(static_cast<int32_t>(values.size()));
  packed.SetRun(0, values.data(), static_cast<int32_t>(values.size()));
  // Compacting settles the stored form, which the test below checks: psZero for a column of zeros
  // and psRange for the one with a long leading run.
  packed.Compact();
  return packed;
}

// Columns read in place from packed stores mine as their flat arrays do: logs of several
// thousand records (many stretches of the passes over the records), in case order and shuffled,
// with a store of one value, one with a long leading run and narrow and wide ones, ties of
// timestamps broken by the start and the event order.
TEST(MineEventLog, PackedColumnsMineAsFlatOnes) {
  std::mt19937 random(29);
  std::vector<TRow> rows;
  for (int32_t c = 0; rows.size() < 9000; ++c) {
    const int events = 1 + static_cast<int>(random() % 12);
    for (int e = 0; e < events; ++e) {
      TRow row(c, static_cast<int32_t>(random() % 40), static_cast<int32_t>(random() % 300));
      row = row.SizeOf(static_cast<int32_t>(random() % 3));
      if (random() % 10 == 0) row = row.Filter(1);
      if (random() % 7 == 0) row = row.Unselected();
      if (random() % 2 == 0) row = row.Highlighted();
      rows.push_back(row);
    }
  }
  std::vector<TRow> shuffled = rows;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  std::vector<TRow> oneActivity = shuffled;
  for (TRow& row : oneActivity) row.Activity = 0;
  // The first records have no start: a leading run of one value.
  for (std::vector<TRow>* log : {&rows, &shuffled, &oneActivity}) {
    // Set by position and after the shuffle, so that in each of the three logs the first 5000
    // records have no start. Set before it, the run would be scattered over the shuffled logs.
    for (std::size_t r = 5000; r < log->size(); ++r) (*log)[r].Start = static_cast<int32_t>(random() % 300);
  }
  struct TCase {
    const char* Name;
    // A reference and not a copy, since the check for the zero store compares its address with
    // that of oneActivity.
    const std::vector<TRow>& Rows;
  };
  for (const TCase& c : {TCase{"case order", rows}, TCase{"shuffled", shuffled}, TCase{"one activity", oneActivity}}) {
    SCOPED_TRACE(c.Name);
    const TTestLog t(c.Rows);
    std::vector<int32_t> eventOrder(t.Cases.size());
    for (int32_t& v : eventOrder) v = static_cast<int32_t>(random() % 5);
    TEventLogColumns flat = t.Columns();
    flat.EventOrder = {eventOrder, 5, true};
    const TArrayOfValueIndexPacked cases = Packed(t.Cases), activities = Packed(t.Activities), times = Packed(t.Times),
                                   starts = Packed(t.Starts), sizes = Packed(t.Sizes), orders = Packed(eventOrder);
    // These two checks guard the test itself: if the stores took other forms, the comparison below
    // would no longer cover the reads it is meant for.
    EXPECT_EQ(starts.State(), psRange);
    EXPECT_EQ(activities.State() == psZero, &c.Rows == &oneActivity);
    TEventLogColumns packed = flat;
    const std::pair<TEventLogColumn*, const TArrayOfValueIndexPacked*> stores[] = {
        {&packed.CaseId, &cases},          {&packed.Activity, &activities}, {&packed.Timestamp, &times},
        {&packed.TimestampStart, &starts}, {&packed.Size, &sizes},          {&packed.EventOrder, &orders}};
    for (const auto& [column, store] : stores) {
      // With the flat values emptied, the indexes can come from the store alone. The number of
      // values and the Exists flag stay as copied from flat.
      column->ValueIndexes = {};
      column->Packed = store;
    }
    const TEventLogSelection selection = t.Selection();
    // The cast gives both list elements the same type, without which the type of the braced list
    // could not be deduced.
    for (const TEventLogSelection* recordsItem : {&selection, static_cast<const TEventLogSelection*>(nullptr)}) {
      for (const TMineEventLogOptions& options : {TMineEventLogOptions{}, CompareRef()}) {
        TMinedEventLog expected = MineEventLog(flat, t.Sets(), t.Filtered, recordsItem, options);
        TMinedEventLog mined = MineEventLog(packed, t.Sets(), t.Filtered, recordsItem, options);
        // Two empty logs would be equal as well, so the comparison is worth something only if
        // there are variations.
        ASSERT_FALSE(expected.Variations.empty());
        ASSERT_EQ(SavedBytes(mined), SavedBytes(expected));
      }
    }
  }
}

// A random log of at least the given size: cases of 1 to maxEvents events over the given number of
// activities, some filtered, unselected or highlighted; in case order and shuffled.
std::pair<std::vector<TRow>, std::vector<TRow>> RandomCaseLog(uint32_t seed, size_t size, int maxEvents,
                                                              int activities) {
  // The seed comes from the caller, so each test has a log of its own and gets the same one on
  // each run.
  std::mt19937 random(seed);
  std::vector<TRow> rows;
  for (int32_t c = 0; rows.size() < size; ++c) {
    const int events = 1 + static_cast<int>(random() % static_cast<uint32_t>(maxEvents));
    for (int e = 0; e < events; ++e) {
      TRow row(c, static_cast<int32_t>(random() % static_cast<uint32_t>(activities)),
               static_cast<int32_t>(random() % 200));
      if (random() % 10 == 0) row = row.Filter(1);
      if (random() % 5 == 0) row = row.Unselected();
      if (random() % 2 == 0) row = row.Highlighted();
      rows.push_back(row);
    }
  }
  std::vector<TRow> shuffled = rows;
  std::shuffle(shuffled.begin(), shuffled.end(), random);
  // Moved explicitly, because a pair built from two named vectors would copy them.
  return {std::move(rows), std::move(shuffled)};
}

// A records item without selection-filter marks keeps no clean mark per event: it mines as one
// whose marks are all zero, in case order and shuffled (the sort by case blocks), with sets.
TEST(MineEventLog, NoSelectionFilterMarksMineAsMarksOfZero) {
  const auto [rows, shuffled] = RandomCaseLog(31, 6000, 9, 30);
  for (const std::vector<TRow>* log : {&rows, &shuffled}) {
    SCOPED_TRACE(log == &rows ? "case order" : "shuffled");
    const TTestLog t(*log);
    const std::vector<uint8_t> zeros(t.Cases.size(), 0);
    // Both selections share the selected marks and differ only in the second list, so a difference
    // in the bytes has to come from there.
    const TEventLogSelection withZeros{t.Selected, zeros};
    const TEventLogSelection without{t.Selected, {}};
    for (const TMineEventLogOptions& options : {TMineEventLogOptions{}, CompareRef(), Highlight()}) {
      TMinedEventLog expected = MineEventLog(t.Columns(), t.Sets(), t.Filtered, &withZeros, options);
      TMinedEventLog mined = MineEventLog(t.Columns(), t.Sets(), t.Filtered, &without, options);
      ASSERT_FALSE(expected.Variations.empty());
      ASSERT_EQ(SavedBytes(mined), SavedBytes(expected));
    }
  }
}

// An activity attribute of more values than 16 bits hold keeps the sorted events' activities in 32
// bits: the same events mine as with an attribute of few values, in case order and shuffled, with
// the activity slider and the compare reference.
TEST(MineEventLog, ActivitiesBeyondSixteenBitsMineAsFewOnes) {
  const auto [rows, shuffled] = RandomCaseLog(37, 5000, 8, 50);
  const TMineEventLogOptions options[] = {
      {}, CompareRef(), {.ActivityFreqPercentage = 40, .SliderType = pgstEdgeActivity}};
  for (const std::vector<TRow>* log : {&rows, &shuffled}) {
    SCOPED_TRACE(log == &rows ? "case order" : "shuffled");
    const TTestLog few(*log, 50);
    // The activities in the rows stay below 50. Only the declared number of values grows, past the
    // 32767 that a signed 16-bit index can reach.
    const TTestLog many(*log, 40000);
    for (const bool withRecordsItem : {true, false}) {
      for (const TMineEventLogOptions& o : options) {
        const TMinedEventLog expected = few.Mine(withRecordsItem, o);
        const TMinedEventLog mined = many.Mine(withRecordsItem, o);
        ASSERT_FALSE(expected.Variations.empty());
        // The logs are compared member by member and not through SavedBytes, because a vector
        // indexed by activity has a slot for each declared value and so differs in length between
        // the two.
        EXPECT_EQ(lu_test::VariationsText(mined), lu_test::VariationsText(expected));
        EXPECT_EQ(Elements(mined.SortedCases), Elements(expected.SortedCases));
        EXPECT_EQ(Elements(mined.SortedTimestampByCase), Elements(expected.SortedTimestampByCase));
        EXPECT_EQ(mined.ActivityMap, expected.ActivityMap);
        EXPECT_EQ(mined.ActivitySliderSteps, expected.ActivitySliderSteps);
        EXPECT_EQ(mined.NumberOfMinedCases, expected.NumberOfMinedCases);
        // Covers the part the two vectors have in common, from the lowest special index -4 to the
        // last declared activity of the smaller log.
        for (int32_t a = -4; a < 50; ++a) {
          ASSERT_EQ(mined.ActivityToAnyDataRecord[a], expected.ActivityToAnyDataRecord[a]) << a;
          // Without a records item ActivityCounts is empty, so there is nothing to index.
          if (withRecordsItem) {
            ASSERT_EQ(mined.ActivityCounts[a], expected.ActivityCounts[a]) << a;
          }
        }
      }
    }
  }
}

TEST(MinedEventLogStream, DamagedListCountIsRefused) {
  TChunkedMemoryStream stream;
  // The stream begins like a saved log, with two flags and then the length of the first list, but
  // it ends there. The length promises 2^30 elements of 4 bytes each, 4 GiB that the stream does
  // not have.
  const uint8_t flags[2] = {0, 0};
  stream.WriteBuffer(flags, 2);
  const int32_t count = 1 << 30;
  stream.WriteBuffer(&count, sizeof count);
  stream.SetPosition(0);
  TMinedEventLog read;
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { read.tofromStream(CurrentLoad(), stream); }), "Stream Read Error");
  // The failed load must not leave a list of the promised length behind.
  EXPECT_TRUE(read.ActivityMap.empty());
}

TEST(FilterVariationActivities, RemovesActivitiesAndEmptiesVariations) {
  // A run is its length followed by its activities: 3 with 5, 6, 7, then 1 with 5. A variation is
  // written as case length, index of its run, index of its first case and number of cases, so the
  // run of the second one starts at 4.
  TMemoryMappedFileArray<int32_t> runs(std::vector<int32_t>{3, 5, 6, 7, 1, 5});
  TMemoryMappedFileArray<TVariation> variations(std::vector<TVariation>{{3, 0, 0, 2}, {1, 4, 2, 1}});
  std::vector<uint8_t> removed(12, 0);
  // The marks use the same offset of 4 for the special indexes, so this removes activity 5. The 12
  // entries reach up to activity 7.
  removed[5 + 4] = 1;
  FilterVariationActivities(runs, removed, variations);
  // The first run shrinks to 6, 7 under the new length 2. The second loses its only activity and
  // vanishes together with its length.
  EXPECT_EQ(std::vector<int32_t>(runs.begin(), runs.end()), (std::vector<int32_t>{2, 6, 7}));
  EXPECT_EQ(variations.data()[0].CaseLength, 2);
  EXPECT_EQ(variations.data()[0].VariationActivitiesIndex, 0);
  EXPECT_EQ(variations.data()[0].NumberOfCases, 2);
  EXPECT_EQ(variations.data()[1].NumberOfCases, 0);
  // An emptied variation is recognised by its 0 cases. Its case length keeps the old value 1 and
  // no longer describes a run.
  EXPECT_EQ(variations.data()[1].CaseLength, 1);
  // A run beyond the variations is refused.
  TMemoryMappedFileArray<int32_t> extra(std::vector<int32_t>{1, 6, 1, 7});
  // Two runs, but a single variation to own them.
  TMemoryMappedFileArray<TVariation> one(std::vector<TVariation>{{1, 0, 0, 1}});
  EXPECT_THAT(lu_test::AssertionLine([&] { FilterVariationActivities(extra, removed, one); }),
              HasSubstr("Assertion failed: variationNumber < Variations->size()"));
}

TEST(CasesOfVariation, BoundsAreChecked) {
  const TMemoryMappedFileArray<TCase> cases(std::vector<TCase>(10, TCase{0, 0, 0}));
  // 7 + 3 = 10 ends exactly behind the last of the ten cases and is allowed; the 7 + 4 = 11 below
  // is refused.
  EXPECT_EQ(CasesOfVariation(cases, {1, 0, 7, 3}).data(), cases.data() + 7);
  EXPECT_THAT(lu_test::AssertionLine([&] {
                CasesOfVariation(cases, {1, 0, 7, 4});
              }),
              HasSubstr("Assertion failed: variation.VariationCasesIndex.Index + variation.NumberOfCases"));
}

}  // namespace
}  // namespace DudizezAzevoz
