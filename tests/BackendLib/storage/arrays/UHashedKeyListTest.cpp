/*
 * Tests a hash list keyed by sequences of int32 values. A key takes the next index when it is
 * first added and keeps it while the buckets double. The constructor's flag decides whether adding
 * a present key returns its entry or trips an assertion.
 */
#include "storage/arrays/UHashedKeyList.h"

#include "fixtures/common/ErrorText.h"
#include "storage/streams/UHashStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace DudizezAzevoz;

TEST(HashedKeyList, StepsFollowTheBucketCount) {
  const struct {
    int32_t buckets;
    int32_t step;
  } rows[] = {{1024, 33}, {2048, 47}, {4096, 65}};
  for (const auto& row : rows) EXPECT_EQ(THashedKeyList(row.buckets, true).Step(), row.step) << row.buckets;
}

TEST(HashedKeyList, KeysAreListsComparedByLengthAndElements) {
  THashedKeyList list(1024, true);
  const std::vector<int32_t> a{1, 2};
  const std::vector<int32_t> b{2, 1};
  const std::vector<int32_t> c{1, 2, 0};
  EXPECT_EQ(list.Add(a, 7), 0);
  EXPECT_EQ(list.Add(b, 8), 1);
  EXPECT_EQ(list.Add(c, 9), 2);
  EXPECT_EQ(list.Add(a, 10), 0) << "a present key gives its entry";
  // The second Add passed 10 for this key; the value from the first one stays.
  EXPECT_EQ(list.Value(0), 7);
  EXPECT_EQ(list.IndexOf(c), 2);
  EXPECT_EQ(list.IndexOf(std::vector<int32_t>{1}), -1);
  // The first element is multiplied by 65599 before the second is added: 1 * 65599 + 2.
  EXPECT_EQ(THashedKeyList::Hash(a), 65599u + 2u);
}

// Half full, the list doubles, and every key keeps its index.
TEST(HashedKeyList, GrowsWhenHalfFullAndKeepsTheIndexes) {
  THashedKeyList list(1024, true);
  for (int32_t i = 0; i < 3000; ++i) ASSERT_EQ(list.Add(std::vector<int32_t>{i, -i}, i), i);
  // 4096 buckets are half full at 2048 keys, so 3000 keys take three doublings from 1024.
  EXPECT_EQ(list.BucketCount(), 8192);
  EXPECT_EQ(list.Step(), CoprimeStep(8192));
  for (int32_t i = 0; i < 3000; ++i) ASSERT_EQ(list.IndexOf(std::vector<int32_t>{i, -i}), i);
}

TEST(HashedKeyList, BrokenUsesAreAssertions) {
  EXPECT_THAT(lu_test::AssertionReport([] { THashedKeyList list(1000, true); }),
              testing::HasSubstr("FHashN must be a power of 2!"));
  // With the flag false, adding {5} again asserts instead of returning index 0.
  THashedKeyList list(1024, false);
  list.Add(std::vector<int32_t>{5}, 0);
  EXPECT_THAT(lu_test::AssertionReport([&] { list.Add(std::vector<int32_t>{5}, 1); }),
              testing::HasSubstr("Data[FHashList[h]].key != key"));
}

}  // namespace
