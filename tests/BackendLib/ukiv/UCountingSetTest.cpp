#include "ukiv/UCountingSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace DudizezAzevoz;

namespace {

TEST(CountingSet, CountsEachSlotOncePerPass) {
  TCountingSet set;
  set.Resize(6);
  EXPECT_EQ(set.Generation, 1u);
  EXPECT_TRUE(set.Add(4));
  EXPECT_FALSE(set.Add(4));
  EXPECT_TRUE(set.Add(0));
  EXPECT_EQ(set.Count, 2);
  set.Clear();
  EXPECT_EQ(set.Count, 0);
  EXPECT_TRUE(set.Add(4));
  EXPECT_EQ(set.Count, 1);
}

// Growing to a size the set has already keeps the pass: its marks, count and generation.
TEST(CountingSet, ResizeToSmallerOrEqualKeepsThePass) {
  TCountingSet set;
  set.Resize(5);
  set.Add(2);
  for (const uint32_t n : {5u, 3u, 0u}) {
    set.Resize(n);
    EXPECT_EQ(set.Stamps.size(), 5u);
    EXPECT_EQ(set.Generation, 1u);
    EXPECT_EQ(set.Count, 1);
    EXPECT_FALSE(set.Add(2));
  }
  set.Resize(8);
  EXPECT_EQ(set.Count, 0);
  EXPECT_EQ(set.Generation, 2u);
  EXPECT_TRUE(set.Add(2));
  EXPECT_TRUE(set.Add(7));
}

// Old stamps could equal a generation after the wrap: all of them are reset, so nothing counts as marked.
TEST(CountingSet, GenerationWrapResetsTheStamps) {
  TCountingSet set;
  set.Resize(3);
  set.Stamps = {1u, 0xFFFFFFFFu, 1u};
  set.Generation = 0xFFFFFFFFu;
  set.Resize(4);
  EXPECT_EQ(set.Generation, 1u);
  EXPECT_EQ(set.Stamps, (std::vector<uint32_t>{0u, 0u, 0u, 0u}));
  EXPECT_TRUE(set.Add(0));

  set.Generation = 0xFFFFFFFFu;
  set.Stamps[1] = 0xFFFFFFFFu;
  set.Clear();
  EXPECT_EQ(set.Generation, 1u);
  EXPECT_TRUE(set.Add(0));
  EXPECT_TRUE(set.Add(1));
}

}  // namespace
