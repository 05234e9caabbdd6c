/*
 * Checks the sorting of record numbers by several columns of value indexes, and the test whether
 * one column is already in order. The sort returns record numbers, not values, and each key column
 * comes with the upper limit of its value indexes.
 */
#include "tableitems/USortDataRecords.h"

#include "fixtures/common/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

namespace DudizezAzevoz {
namespace {

TEST(SortDataRecords, StableByKeysMostSignificantFirst) {
  const std::vector<int32_t> cases{1, 0, 1, -2, 0, 1};
  const std::vector<int32_t> times{2, 1, 0, 5, 1, 0};
  // Record 3 comes first with -2. Records 1 and 4 tie on both keys and keep their order. Records
  // 2, 5 and 0 share 1, and their times 0, 0 and 2 decide.
  const std::vector<TSortKeyColumn> keys{{cases, 2}, {times, 6}};
  EXPECT_EQ(SortDataRecords(6, keys), (std::vector<int32_t>{3, 1, 4, 2, 5, 0}));
  // Without keys all records are equal, so they stay in their original order.
  EXPECT_EQ(SortDataRecords(3, {}), (std::vector<int32_t>{0, 1, 2}));
}

TEST(SortDataRecords, ValueIndexOutsideItsRangeIsABrokenInvariant) {
  const std::vector<int32_t> values{0, 2};
  // The limit is exclusive: with 2 the highest valid index is 1, so the value 2 is refused.
  const std::vector<TSortKeyColumn> keys{{values, 2}};
  EXPECT_THAT(lu_test::AssertionLine([&] { SortDataRecords(2, keys); }), testing::HasSubstr("Assertion failed"));
}

TEST(AreValueIndexesSorted, EqualNeighboursAreSortedOneDecreaseIsNot) {
  EXPECT_TRUE(AreValueIndexesSorted({}));
  EXPECT_TRUE(AreValueIndexesSorted(std::vector<int32_t>{-4, -2, 0, 0, 3}));
  EXPECT_FALSE(AreValueIndexesSorted(std::vector<int32_t>{0, 1, 3, 2, 4}));
}

}  // namespace
}  // namespace DudizezAzevoz
