/*
 * Checks how the undo history stores view states: which pushes add an entry, which are ignored,
 * and what is lost. Each state is a snapshot with a single selected record, so a whole history can
 * be compared as a list of record numbers. The history keeps 31 entries at most, and pushing after
 * a step back discards the entries that followed. CurrentIndex also counts the entries dropped
 * from the front, so a position in Entries is CurrentIndex minus DroppedCount.
 */
#include "views/USnapshotHistory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A state told apart from others by the one record it selects.
std::unique_ptr<TLUSnapShot> State(int32_t record) {
  auto snapshot = std::make_unique<TLUSnapShot>(stBackForward);
  snapshot->DrSelection.push_back(std::make_unique<TLUBitArray>());
  snapshot->DrSelection.back()->SetSize(64, 0);
  snapshot->DrSelection.back()->SetBit(record, true);
  return snapshot;
}

// Reads back the record that State selected, from the first bit array; -1 means that none of its
// 64 bits is set.
int32_t RecordOf(const TLUSnapShot& snapshot) {
  for (int32_t record = 0; record < 64; ++record)
    if ((*snapshot.DrSelection[0])[record]) return record;
  return -1;
}

std::vector<int32_t> Records(const TSnapshotHistory& history) {
  std::vector<int32_t> records;
  for (const auto& entry : history.Entries) records.push_back(RecordOf(*entry));
  return records;
}

TEST(SnapshotHistory, PushTable) {
  struct Case {
    std::string Name;
    std::vector<int32_t> Pushes;
    // Where the current index is set back before the last push; -1: not moved.
    int32_t BackTo;
    std::vector<int32_t> Entries;
    int64_t Dropped;
    int32_t Current;
  };
  std::vector<int32_t> many;
  for (int32_t i = 0; i < 33; ++i) many.push_back(i);
  const std::vector<Case> cases = {
      {"first", {5}, -1, {5}, 0, 0},
      {"equal to the current state", {5, 5}, -1, {5}, 0, 0},
      {"a new state", {5, 6}, -1, {5, 6}, 0, 1},
      {"equal to an earlier but not the current state", {5, 6, 5}, -1, {5, 6, 5}, 0, 2},
      {"after going back", {1, 2, 3, 4}, 1, {1, 2, 4}, 0, 2},
      {"after going back to the start", {1, 2, 3, 4}, 0, {1, 4}, 0, 1},
      {"equal to the state gone back to", {1, 2, 3, 2}, 1, {1, 2, 3}, 0, 1},
      {"the 31st", std::vector<int32_t>(many.begin(), many.begin() + 31), -1,
       std::vector<int32_t>(many.begin(), many.begin() + 31), 0, 30},
      {"the 32nd and 33rd drop the oldest", many, -1, std::vector<int32_t>(many.begin() + 2, many.end()), 2, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSnapshotHistory history;
    for (size_t i = 0; i < c.Pushes.size(); ++i) {
      // Steps back just before the last push. With pushes 1, 2, 3, 4 and BackTo 1, the current
      // state is 2 again, so pushing 4 discards 3 and leaves 1, 2, 4.
      if (c.BackTo >= 0 && i + 1 == c.Pushes.size()) history.CurrentIndex = c.BackTo;
      history.Push(State(c.Pushes[i]));
    }
    EXPECT_EQ(Records(history), c.Entries);
    EXPECT_EQ(history.DroppedCount, c.Dropped);
    EXPECT_EQ(history.CurrentIndex, c.Current);
  }
}

TEST(SnapshotHistory, GoingBackAfterDroppingCountsFromTheDroppedEntries) {
  TSnapshotHistory history;
  // Of 40 states the last 31 remain, records 9 to 39, so 9 are dropped while the index goes on to
  // 39.
  for (int32_t i = 0; i < 40; ++i) history.Push(State(i));
  EXPECT_EQ(history.DroppedCount, 9);
  EXPECT_EQ(history.CurrentIndex, 39);
  // Back to absolute index 20, which is position 11 of the list.
  history.CurrentIndex = 20;
  history.Push(State(63));
  EXPECT_EQ(history.CurrentIndex, 21);
  // Positions 0 to 11 survive the step back and the new state is added behind them, which makes
  // 13.
  ASSERT_EQ(history.Entries.size(), 13u);
  EXPECT_EQ(RecordOf(*history.Entries[11]), 20);
  EXPECT_EQ(RecordOf(*history.Entries[12]), 63);
  history.Clear();
  EXPECT_TRUE(history.Entries.empty());
  EXPECT_EQ(history.CurrentIndex, -1);
  EXPECT_EQ(history.DroppedCount, 0);
}

}  // namespace
