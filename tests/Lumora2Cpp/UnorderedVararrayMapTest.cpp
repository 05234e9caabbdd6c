/*
 * Checks a map from integer arrays of any length to values, which packs its keys into one flat
 * array and reports each key's offset there, first with three small keys and then with twenty
 * thousand.
 */
#include "lu/unordered_vararray_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(UnorderedVararrayMap, StoresEachKeyOnceInInsertionOrder) {
  lu::unordered_vararray_map map(0);
  const std::vector<int32_t> ab{1, 2}, abc{1, 2, 3}, empty{};
  auto r = map.insert(ab, 0);
  EXPECT_TRUE(r.inserted);
  EXPECT_EQ(r.offset, 0);
  r = map.insert(abc, 1);
  EXPECT_TRUE(r.inserted);
  EXPECT_EQ(r.offset, 3);
  r = map.insert(ab, 7);
  EXPECT_FALSE(r.inserted);
  EXPECT_EQ(r.value, 0);
  EXPECT_EQ(r.offset, 0);
  r = map.insert(empty, 2);
  EXPECT_TRUE(r.inserted);
  EXPECT_EQ(map.size(), 3u);
  // Each key lies as its length followed by its elements: {1, 2} takes indexes 0 to 2, {1, 2, 3}
  // takes 3 to 6, and the empty key is the lone 0 at 7.
  EXPECT_EQ(map.keys(), (std::vector<int32_t>{2, 1, 2, 3, 1, 2, 3, 0}));
  EXPECT_EQ(map.release_keys().size(), 8u);
}

TEST(UnorderedVararrayMap, ManyKeysSurviveGrowth) {
  lu::unordered_vararray_map map(0);
  for (int32_t i = 0; i < 20000; ++i) {
    const std::vector<int32_t> key{i % 7, i, -i};
    ASSERT_TRUE(map.insert(key, i).inserted);
  }
  for (int32_t i = 0; i < 20000; i += 97) {
    const std::vector<int32_t> key{i % 7, i, -i};
    const auto r = map.insert(key, -1);
    ASSERT_FALSE(r.inserted);
    EXPECT_EQ(r.value, i);
  }
  EXPECT_EQ(map.keys().size(), 20000u * 4);
}

}  // namespace
