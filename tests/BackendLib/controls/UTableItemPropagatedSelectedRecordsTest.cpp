/*
 * Checks which records stay visible under root, filter and shown-complete marks set per record.
 * Marks go in through single setters or the bulk SetFilterExclusions and come out through
 * IsRecordVisible or a VisibilityScan. IsRecordVisible is the yardstick: the first test pins it to
 * a table of cases, and the next two hold the scan and the bulk call against it. Each test builds
 * its own selection, so no marks pass from one to another.
 */
#include "controls/UTableItemPropagatedSelectedRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace {

using namespace DudizezAzevoz;

TEST(PropagatedSelectedRecords, ARecordIsVisibleUnlessARootFilterOrAnotherFilterNotShownCompleteHidesIt) {
  struct Row {
    const char* Name;
    uint16_t Root;
    uint16_t Filters;
    bool ShowComplete;
    bool Visible;
  };
  const std::vector<Row> rows = {
      {"unmarked", 0, 0, false, true},
      {"a root filter", 1, 0, false, false},
      {"a root filter, shown complete", 2, 0, true, false},
      {"a filter", 0, 3, false, false},
      {"a filter, shown complete", 0, 1, true, true},
      {"both, shown complete", 1, 1, true, false},
  };
  TTableItemPropagatedSelectedRecords selection;
  for (size_t i = 0; i < rows.size(); ++i) {
    // The six rows take the odd records 1 to 11, which leaves an unmarked record beside each; row
    // 4, for example, marks record 9.
    const auto record = static_cast<int32_t>(2 * i + 1);
    selection.SetRootExclusion(record, rows[i].Root);
    selection.SetFilterExclusion(record, rows[i].Filters);
    if (rows[i].ShowComplete) selection.SetShowComplete(record, true);
  }
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].Name);
    EXPECT_EQ(selection.IsRecordVisible(static_cast<int32_t>(2 * i + 1)), rows[i].Visible);
  }
  // Records between and beyond the marked ones carry no marks.
  EXPECT_TRUE(selection.IsRecordVisible(0));
  EXPECT_TRUE(selection.IsRecordVisible(1000));
  EXPECT_FALSE(selection.IsRecordVisible(-1));
  // Marking a negative record must leave the selection without errors, just as asking for record
  // -1 simply answers hidden.
  selection.SetFilterExclusion(-1, 1);
  EXPECT_FALSE(selection.HasErrors());
}

TEST(PropagatedSelectedRecords, TheScanVisitsTheVisibleRecordsInOrderBeforeAndBeyondTheMarks) {
  TTableItemPropagatedSelectedRecords selection;
  selection.SetRootExclusion(1, 1);
  selection.SetFilterExclusion(3, 1);
  selection.SetFilterExclusion(5, 1);
  selection.SetShowComplete(5, true);
  // A zero filter mark hides nothing, but it makes 8 the highest record set here, so the count of
  // 9 below ends right after it.
  selection.SetFilterExclusion(8, 0);
  // With 0 nothing may be visited, 4 stops among the marked records, and 12 runs past them into
  // unmarked, visible ones.
  for (const int32_t records : {0, 4, 9, 12}) {
    SCOPED_TRACE(records);
    std::vector<int32_t> expected;
    for (int32_t r = 0; r < records; ++r)
      if (selection.IsRecordVisible(r)) expected.push_back(r);
    std::vector<int32_t> visited;
    selection.VisibilityScan().ForEachVisible(records, [&](int32_t r) { visited.push_back(r); });
    EXPECT_EQ(visited, expected);
  }
  // The list is written out so that a mistake shared by the scan and IsRecordVisible still shows.
  // Only 1 (root) and 3 (filter) drop out; 5 has a filter mark too but is shown complete.
  std::vector<int32_t> visited;
  selection.VisibilityScan().ForEachVisible(12, [&](int32_t r) { visited.push_back(r); });
  EXPECT_EQ(visited, (std::vector<int32_t>{0, 2, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST(PropagatedSelectedRecords, BulkFilterMarksAndHiddenListsAgreeWithTheRecordByRecordOnes) {
  struct Row {
    const char* Name;
    // Marks set one by one before the bulk call, on both items alike.
    std::function<void(TTableItemPropagatedSelectedRecords&)> Before;
    int32_t Count;
    // The hidden list's length, below, at or beyond the marked records.
    size_t Records;
  };
  // Gives 0, 5, 6, 0, 5, 6 and so on from record 0, so every third record is left visible and the
  // others carry differing non-zero marks.
  const auto filterOf = [](int32_t r) { return static_cast<uint16_t>(r % 3 == 0 ? 0 : r % 3 + 4); };
  const std::vector<Row> rows = {
      {"filter marks only", [](TTableItemPropagatedSelectedRecords&) {}, 10, 10},
      {"hidden list beyond the marks", [](TTableItemPropagatedSelectedRecords&) {}, 6, 11},
      {"hidden list shorter than the marks", [](TTableItemPropagatedSelectedRecords&) {}, 10, 4},
      {"no records", [](TTableItemPropagatedSelectedRecords&) {}, 0, 5},
      {"marks kept beyond the count", [](TTableItemPropagatedSelectedRecords& s) { s.SetFilterExclusion(12, 2); }, 8,
       14},
      {"a root mark", [](TTableItemPropagatedSelectedRecords& s) { s.SetRootExclusion(3, 1); }, 9, 9},
      {"root marks beyond the filter marks", [](TTableItemPropagatedSelectedRecords& s) { s.SetRootExclusion(11, 1); },
       5, 13},
      {"shown complete", [](TTableItemPropagatedSelectedRecords& s) { s.SetShowComplete(4, true); }, 9, 9},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TTableItemPropagatedSelectedRecords bulk;
    TTableItemPropagatedSelectedRecords single;
    row.Before(bulk);
    row.Before(single);
    for (int32_t r = 0; r < row.Count; ++r) single.SetFilterExclusion(r, filterOf(r));
    bulk.SetFilterExclusions(row.Count, filterOf);
    std::vector<int16_t> expected(row.Records);
    for (size_t r = 0; r < row.Records; ++r) {
      EXPECT_EQ(bulk.IsRecordVisible(static_cast<int32_t>(r)), single.IsRecordVisible(static_cast<int32_t>(r))) << r;
      expected[r] = single.IsRecordVisible(static_cast<int32_t>(r)) ? 0 : 1;
    }
    // Prefilled with 7, which is neither 0 nor 1, so an element that WriteHidden leaves unwritten
    // shows up as a mismatch.
    std::vector<int16_t> hidden(row.Records, 7);
    bulk.VisibilityScan().WriteHidden(hidden);
    EXPECT_EQ(hidden, expected);
    // Where the filter marks alone tell, a non-zero mark is a hidden record.
    const std::span<const uint16_t> marks = bulk.VisibilityScan().SoleFilterMarks();
    if (!marks.empty()) {
      std::vector<int16_t> fromMarks(row.Records, 0);
      // The list can be shorter than the marks, as in the row with 10 marked records and a list of
      // 4, or longer; records past the marks keep the 0 of a visible one.
      for (size_t r = 0; r < std::min(marks.size(), row.Records); ++r) fromMarks[r] = marks[r] != 0 ? 1 : 0;
      EXPECT_EQ(fromMarks, expected);
    }
  }
}

TEST(PropagatedSelectedRecords, BulkFilterMarksGiveANewMarksGeneration) {
  TTableItemPropagatedSelectedRecords selection;
  const uint64_t before = selection.MarksGeneration();
  selection.SetFilterExclusions(3, [](int32_t) { return 1; });
  // Only a difference is required, not a particular step.
  EXPECT_NE(selection.MarksGeneration(), before);
}

}  // namespace
