/*
 * Checks QuickSortIndexed, which sorts a range of keys in place and moves an array of positions
 * along with them. SortAll starts the positions at 0, 1, 2 and so on, so afterwards entry k tells
 * where the key now at k stood before. The tests cover integers, doubles and texts, the order of
 * ties, NaN, random input and partial ranges.
 */
#include "UQuickSortIndexed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

template <class T>
std::vector<int32_t> SortAll(std::vector<T>& keys) {
  std::vector<int32_t> positions(keys.size());
  std::iota(positions.begin(), positions.end(), 0);
  // The upper bound is inclusive, hence the size minus one.
  QuickSortIndexed(0, static_cast<int32_t>(keys.size()) - 1, keys, positions);
  return positions;
}

TEST(QuickSortIndexed, IntegersCarryTheirPositions) {
  std::vector<int64_t> keys{3, 1, 2};
  // Key 1 came from place 1, key 2 from place 2 and key 3 from place 0.
  EXPECT_EQ(SortAll(keys), (std::vector<int32_t>{1, 2, 0}));
  EXPECT_EQ(keys, (std::vector<int64_t>{1, 2, 3}));
  std::vector<int64_t> extremes{INT64_MAX, -1, INT64_MIN, 0};
  EXPECT_EQ(SortAll(extremes), (std::vector<int32_t>{2, 1, 3, 0}));
}

TEST(QuickSortIndexed, EqualKeysExchangePlaces) {
  // The tie order is visible to users: two equal keys swap, and their positions with them.
  std::vector<int64_t> keys{5, 5};
  EXPECT_EQ(SortAll(keys), (std::vector<int32_t>{1, 0}));
  std::vector<double> doubles{2.0, 2.0};
  EXPECT_EQ(SortAll(doubles), (std::vector<int32_t>{1, 0}));
}

TEST(QuickSortIndexed, TextsCaselessThenDescendingBytes) {
  std::vector<std::string> keys{"B", "a", "A", "b"};
  const auto positions = SortAll(keys);
  // Case is ignored first; texts equal that way are ordered by descending bytes, so "a" (97) comes
  // before "A" (65).
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "A", "b", "B"}));
  EXPECT_EQ(positions, (std::vector<int32_t>{1, 2, 3, 0}));
  std::vector<std::string> prefixes{"ab", "a", "", "a_", "aZ"};
  SortAll(prefixes);
  // "aZ" before "a_" shows that letters compare as upper case: Z is 90 and the underscore 95,
  // whereas a lower-case z would be 122.
  EXPECT_EQ(prefixes, (std::vector<std::string>{"", "a", "ab", "aZ", "a_"}));
}

// NaN compares false with every number, so no sorted order is expected, only that the sort ends
// and each key keeps its position.
TEST(QuickSortIndexed, DoublesWithNaNTerminate) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> keys{3, nan, 1, nan, 2, -1, nan, 0.5};
  const std::vector<double> original = keys;
  const auto positions = SortAll(keys);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const double from = original[static_cast<std::size_t>(positions[k])];
    EXPECT_TRUE(from == keys[k] || (std::isnan(from) && std::isnan(keys[k]))) << k;
  }
  std::vector<double> allNaN(9, nan);
  SortAll(allNaN);
}

TEST(QuickSortIndexed, RandomInputSortsAndStaysAPermutation) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    std::vector<int64_t> keys(static_cast<std::size_t>(2 + round * 37));
    // Just 50 different values, from -25 to 24, force many duplicates in the longer rounds. The
    // cast comes before the subtraction because the generator's result is unsigned and would wrap
    // below zero.
    for (auto& k : keys) k = static_cast<int64_t>(rng() % 50) - 25;
    const std::vector<int64_t> original = keys;
    const auto positions = SortAll(keys);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    auto seen = positions;
    // Once sorted, the positions must be exactly 0 to n-1, which rules out lost or repeated
    // entries.
    std::sort(seen.begin(), seen.end());
    for (std::size_t k = 0; k < keys.size(); ++k) {
      EXPECT_EQ(seen[k], static_cast<int32_t>(k));
      EXPECT_EQ(original[static_cast<std::size_t>(positions[k])], keys[k]);
    }
  }
}

TEST(QuickSortIndexed, SubRangeLeavesTheRestAlone) {
  std::vector<int64_t> keys{9, 4, 3, 2, 0};
  std::vector<int32_t> positions{0, 1, 2, 3, 4};
  // Both bounds are inclusive: places 1 to 3 are sorted, while 9 and 0 stay at the ends although
  // they are out of order.
  QuickSortIndexed(1, 3, keys, positions);
  EXPECT_EQ(keys, (std::vector<int64_t>{9, 2, 3, 4, 0}));
  EXPECT_EQ(positions, (std::vector<int32_t>{0, 3, 2, 1, 4}));
}

}  // namespace
}  // namespace DudizezAzevoz
