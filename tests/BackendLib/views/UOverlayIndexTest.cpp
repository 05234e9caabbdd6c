/*
 * Feeds labels into an index that folds a new label into an existing entry when their rectangles
 * touch and both keys agree, and checks what is left. Labels go in through QueryNear and come out
 * through size and Entries, so insertion order matters: the first label's keys, node and level
 * stay, while later ones only grow the box and the counts. The same tofromStream call then saves
 * or loads the index, depending on the object passed to it, and the stream has to be rewound in
 * between. A load either replaces the whole content or throws and changes nothing.
 */
#include "views/UOverlayIndex.h"

#include "UStreams.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "lu/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoad;
using lu_test::CurrentSave;

// A node centred on the label: neither right of it nor below it.
constexpr TSingleRect Centred{0, 0, 10, 10};

// The part of a QueryNear call that varies between merge cases. It is filled by position, so the
// field order must match the tables.
struct TPlaced {
  TSingleRect Rect;
  double KeyA;
  double KeyB;
};

// Entries is the expected size after both labels: 1 means the second was merged, 2 that it got its
// own entry.
struct MergeCase {
  const char* Name;
  TPlaced First;
  TPlaced Second;
  size_t Entries;
};

// KeyA has a fixed tolerance of 0.1, KeyB one of 1 % of the new label's absolute value. With KeyB
// 200 stored, a new 201 differs by 1 and may differ by 2.01, so it merges; a new 203 differs by 3
// and may differ by 2.03, so it does not. A new KeyB of 0 leaves no tolerance.
TEST(OverlayIndex, QueryNearMergesTouchingLabelsWithMatchingKeys) {
  const MergeCase cases[] = {
      {"overlapping, keys within tolerance", {{0, 0, 10, 10}, 10.0, 200.0}, {{5, 5, 15, 15}, 10.05, 201.0}, 1},
      {"KeyA 0.2 apart", {{0, 0, 10, 10}, 10.0, 200.0}, {{5, 5, 15, 15}, 10.2, 200.0}, 2},
      {"KeyA exactly 0.1 apart", {{0, 0, 10, 10}, 10.0, 200.0}, {{5, 5, 15, 15}, 10.1, 200.0}, 1},
      {"KeyB beyond 1 % of b", {{0, 0, 10, 10}, 10.0, 200.0}, {{5, 5, 15, 15}, 10.0, 203.0}, 2},
      {"touching edges merge", {{0, 0, 10, 10}, 1, 1}, {{10, 0, 20, 10}, 1, 1}, 1},
      {"touching corners merge", {{0, 0, 10, 10}, 1, 1}, {{10, 10, 20, 20}, 1, 1}, 1},
      {"1e-3 apart stay apart", {{0, 0, 10, 10}, 1, 1}, {{10.001f, 0, 20, 10}, 1, 1}, 2},
      {"1e-3 apart vertically stay apart", {{0, 0, 10, 10}, 1, 1}, {{0, 10.001f, 10, 20}, 1, 1}, 2},
      {"equal keys, disjoint rectangles", {{0, 0, 10, 10}, 1, 1}, {{50, 50, 60, 60}, 1, 1}, 2},
      {"b = 0 merges an equal KeyB", {{0, 0, 10, 10}, 1, 0}, {{5, 0, 15, 10}, 1, 0}, 1},
      {"b = 0 refuses 1e-11", {{0, 0, 10, 10}, 1, 0}, {{5, 0, 15, 10}, 1, 1e-11}, 2},
      {"negative b: -201 is within 1 % of -200", {{0, 0, 10, 10}, 1, -201}, {{5, 0, 15, 10}, 1, -200}, 1},
      {"negative b: -203 is not", {{0, 0, 10, 10}, 1, -203}, {{5, 0, 15, 10}, 1, -200}, 2},
      // The tolerance is taken from the new label's b, not the entry's.
      {"tolerance of the new label: 1 % of 100", {{0, 0, 10, 10}, 1, 101}, {{5, 0, 15, 10}, 1, 100}, 1},
      {"tolerance of the new label: 1 % of 1", {{0, 0, 10, 10}, 1, 2}, {{5, 0, 15, 10}, 1, 1}, 2},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TOverlayIndex index;
    // Node and level differ between the two calls (7 and 2, then 8 and 3), so the checks below can
    // tell whose values the entry kept.
    index.QueryNear(c.First.Rect, c.First.KeyA, c.First.KeyB, Centred, 7, 2);
    index.QueryNear(c.Second.Rect, c.Second.KeyA, c.Second.KeyB, Centred, 8, 3);
    EXPECT_EQ(index.size(), c.Entries);
    // The remaining checks describe one merged entry, which does not exist when the labels stayed
    // apart.
    if (c.Entries != 1) continue;
    const TOverlayIndexValue entry = index.Entries().front();
    EXPECT_EQ(entry.Count, 2);
    EXPECT_EQ(entry.KeyA, c.First.KeyA) << "the first label's keys stay";
    EXPECT_EQ(entry.KeyB, c.First.KeyB);
    EXPECT_EQ(entry.NodeIndex, 7);
    EXPECT_EQ(entry.LevelIndex, 2);
    const TSingleRect& a = c.First.Rect;
    const TSingleRect& b = c.Second.Rect;
    // The merged box is the union: {0, 0, 10, 10} with {5, 5, 15, 15} gives {0, 0, 15, 15}.
    EXPECT_EQ(entry.Box, (TSingleRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                                      std::max(a.Bottom, b.Bottom)}));
  }
}

// The expected side follows from the centres. Node {2, 0, 10, 10} has its centre at (6, 5), right
// of (5, 5) but level with it, so only the right count rises. A centre to the left or above adds
// to neither count.
TEST(OverlayIndex, QueryNearCountsTheSideOfEachNode) {
  struct Case {
    const char* Name;
    TSingleRect Node;
    int32_t Right;
    int32_t Below;
  };
  // The label is {0, 0, 10, 10}; its centre is (5, 5).
  const Case cases[] = {
      {"centred", {0, 0, 10, 10}, 0, 0},
      {"right", {2, 0, 10, 10}, 1, 0},
      {"below", {0, 2, 10, 10}, 0, 1},
      {"right and below", {4, 4, 20, 20}, 1, 1},
      {"left and above", {-4, -4, 10, 10}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOverlayIndex index;
    index.QueryNear({0, 0, 10, 10}, 1, 1, c.Node, 0, 0);
    TOverlayIndexValue entry = index.Entries().front();
    EXPECT_EQ(entry.RightCount, c.Right);
    EXPECT_EQ(entry.BelowCount, c.Below);
    // A merged label adds its own side.
    index.QueryNear({0, 0, 10, 10}, 1, 1, c.Node, 1, 0);
    // The earlier entry is a copy, so it must be fetched again to see the merge.
    entry = index.Entries().front();
    EXPECT_EQ(entry.Count, 2);
    EXPECT_EQ(entry.RightCount, 2 * c.Right);
    EXPECT_EQ(entry.BelowCount, 2 * c.Below);
  }
}

TEST(OverlayIndex, MergedBoxTakesLaterLabelsThatOnlyTouchTheGrownBox) {
  TOverlayIndex index;
  // Each label touches the previous one only, so each merge relies on the grown box.
  for (int32_t i = 0; i < 40; ++i)
    index.QueryNear({10.0f * static_cast<float>(i), 0, 10.0f * static_cast<float>(i) + 10, 10}, 5, 5, Centred, i, 0);
  // A separate run of entries with other keys among them, never merged.
  for (int32_t i = 0; i < 40; ++i)
    index.QueryNear({10.0f * static_cast<float>(i), 0, 10.0f * static_cast<float>(i) + 10, 10}, 100.0 + i, 5, Centred,
                    100 + i, 0);
  // The first run collapses into one entry. In the second run KeyA grows by 1 per label, far
  // beyond 0.1, so its 40 labels stay separate: 1 + 40.
  ASSERT_EQ(index.size(), 41u);
  const std::vector<TOverlayIndexValue> entries = index.Entries();
  // Searched by key, so the test does not depend on the order in which Entries returns them.
  const auto merged = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.KeyA == 5; });
  ASSERT_NE(merged, entries.end());
  EXPECT_EQ(merged->Count, 40);
  EXPECT_EQ(merged->NodeIndex, 0);
  EXPECT_EQ(merged->Box, (TSingleRect{0, 0, 400, 10}));
}

// Sorting by node makes two indexes comparable whatever their inner order. FillThree leaves the
// distinct nodes 0, 2 and 3, so the order is unambiguous.
std::vector<TOverlayIndexValue> SortedEntries(const TOverlayIndex& index) {
  std::vector<TOverlayIndexValue> entries = index.Entries();
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.NodeIndex < b.NodeIndex; });
  return entries;
}

// Three entries, one of them merged from two labels.
void FillThree(TOverlayIndex& index) {
  index.QueryNear({0, 0, 10, 10}, 1.5, 2.5, {0, 0, 30, 30}, 0, 4);
  // Overlaps the first label with equal keys and merges into box {0, 0, 20, 12}. Its node's centre
  // (5, 5) is left of and above the label's centre (12.5, 8.5), so both side counts stay at the 1
  // from the first label.
  index.QueryNear({5, 5, 20, 12}, 1.5, 2.5, {0, 0, 10, 10}, 1, 4);
  index.QueryNear({100, 0, 110, 10}, -3, 0, {0, 0, 10, 10}, 2, 5);
  index.QueryNear({200, 0, 210, 10}, 7, 1e9, {0, 0, 10, 10}, 3, 6);
}

TEST(OverlayIndex, StreamOfThreeEntries) {
  TOverlayIndex index;
  FillThree(index);
  ASSERT_EQ(index.size(), 3u);
  TMemoryStream stream;
  index.tofromStream(CurrentSave(), stream);
  // The count and three entries of 16 + 8 + 8 + 5 * 4 bytes.
  EXPECT_EQ(stream.GetSize(), 4 + 3 * 52);

  TOverlayIndex loaded;
  // What the index held before is replaced.
  for (int32_t i = 0; i < 20; ++i) loaded.QueryNear({1000.0f * static_cast<float>(i), 0, 1, 1}, i, 1, Centred, 50 + i, 0);
  // Saving left the position at the end; without the rewind the load would find no data.
  stream.SetPosition(0);
  loaded.tofromStream(CurrentLoad(), stream);
  EXPECT_EQ(SortedEntries(loaded), SortedEntries(index));
  const TOverlayIndexValue merged = SortedEntries(loaded).front();
  EXPECT_EQ(merged.Box, (TSingleRect{0, 0, 20, 12}));
  EXPECT_EQ(merged.Count, 2);
  EXPECT_EQ(merged.RightCount, 1);
  EXPECT_EQ(merged.BelowCount, 1);
  EXPECT_EQ(merged.LevelIndex, 4);

  // The reloaded tree merges like the original.
  loaded.QueryNear({105, 5, 120, 10}, -3, 0, Centred, 9, 9);
  EXPECT_EQ(loaded.size(), 3u);
}

TEST(OverlayIndex, DamagedStreamsAreRefused) {
  TOverlayIndex index;
  FillThree(index);
  TMemoryStream good;
  index.tofromStream(CurrentSave(), good);
  const std::vector<uint8_t> bytes(good.Data().begin(), good.Data().end());
  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
  };
  // The count is the first four bytes of the stream, so overwriting them leaves the entries
  // themselves intact.
  auto withCount = [&](int32_t count) {
    std::vector<uint8_t> b = bytes;
    std::copy_n(reinterpret_cast<const uint8_t*>(&count), 4, b.begin());
    return b;
  };
  const Case cases[] = {
      {"negative count", withCount(-1)},
      {"count beyond the data", withCount(1 << 30)},
      {"last entry cut short", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1)},
      {"no count", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TOverlayIndex loaded;
    // The index must hold something before the load, or a partly applied load could not be told
    // from an untouched index.
    loaded.QueryNear({0, 0, 1, 1}, 1, 1, Centred, 42, 0);
    TMemoryStream stream(c.Bytes);
    try {
      loaded.tofromStream(CurrentLoad(), stream);
      // Reached only when the load returned without throwing.
      ADD_FAILURE() << "loaded";
    } catch (const lu::exception& e) {
      EXPECT_STREQ(e.what(), "Stream Read Error");
    }
    // A refused stream leaves the index as it was.
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded.Entries().front().NodeIndex, 42);
  }
}

}  // namespace
