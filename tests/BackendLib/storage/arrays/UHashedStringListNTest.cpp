/*
 * Exercises a list of unique strings that finds each text's current position by hash. Positions
 * are not fixed: inserting and deleting shift the later strings, so lookups have to follow every
 * move. The bucket count is a power of two that doubles before the strings pass half of it, and a
 * requested size above 2^30 is refused with a message.
 */
#include "storage/arrays/UHashedStringListN.h"

#include "fixtures/storage/StreamProbes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

using lu_test::MessageOf;

TEST(HashedStringListN, CaseModes) {
  THashedStringListN insensitive(0, false);
  EXPECT_EQ(insensitive.Add("Abc"), 0);
  EXPECT_EQ(insensitive.Add("aBC"), 0);
  EXPECT_EQ(insensitive.IndexOf("ABC"), 0);
  EXPECT_EQ(insensitive.Add("\xC3\xA9"), 1);
  EXPECT_EQ(insensitive.IndexOf("\xC3\x89"), -1);  // only ASCII letters fold
  // The spelling added first is kept; adding "aBC" only found it.
  EXPECT_EQ(insensitive[0], "Abc");

  THashedStringListN sensitive(0, true);
  EXPECT_EQ(sensitive.Add("Abc"), 0);
  EXPECT_EQ(sensitive.Add("abc"), 1);
  EXPECT_EQ(sensitive.IndexOf("ABC"), -1);
  EXPECT_EQ(sensitive.IndexOf(""), -1);
  EXPECT_EQ(sensitive.Add(""), 2);
}

TEST(HashedStringListN, InsertAndDeleteMovePositions) {
  THashedStringListN list(4, true);
  for (const char* s : {"a", "x", "b"}) list.Add(s);
  // "x" is already at position 1, so Insert moves it to the front instead of adding a second copy.
  list.Insert(0, "x");
  EXPECT_EQ(list.Strings(), (std::vector<std::string>{"x", "a", "b"}));
  EXPECT_EQ(list.IndexOf("b"), 2);
  EXPECT_EQ(list.IndexOf("x"), 0);
  list.Insert(1, "new");
  EXPECT_EQ(list.Strings(), (std::vector<std::string>{"x", "new", "a", "b"}));
  EXPECT_EQ(list.IndexOf("a"), 2);
  // Position 4 equals the count, so this appends.
  list.Insert(4, "end");
  EXPECT_EQ(list.IndexOf("end"), 4);

  THashedStringListN abc(0, true);
  for (const char* s : {"a", "b", "c"}) abc.Add(s);
  abc.Delete(1);
  // Delete ignores an index below zero, while Insert reports it.
  abc.Delete(-1);
  EXPECT_EQ(abc.Strings(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(abc.IndexOf("c"), 1);
  EXPECT_EQ(abc.IndexOf("b"), -1);
  EXPECT_EQ(abc.Add("b"), 2);
  EXPECT_THAT(MessageOf([&] { abc.Insert(-1, "z"); }), HasSubstr("Index >= 0"));
}

TEST(HashedStringListN, GrowsBeforeHalfFull) {
  THashedStringListN list(1000, false);
  EXPECT_EQ(list.BucketCount(), 1024);
  for (int i = 0; i < 512; ++i) list.Add("s" + std::to_string(i));
  EXPECT_EQ(list.BucketCount(), 1024);
  // 512 strings are exactly half of 1024 buckets; the 513th makes the table double.
  list.Add("s512");
  EXPECT_EQ(list.BucketCount(), 2048);
  for (int i = 0; i < 513; ++i) ASSERT_EQ(list.IndexOf("S" + std::to_string(i)), i);
  THashedStringListN tiny(0, true);
  EXPECT_EQ(tiny.BucketCount(), 2);
}

// Above 2^30 the doubling of the bucket count overflowed and never ended.
TEST(HashedStringListN, RequestedSizeAboveTheBucketLimitIsRefused) {
  for (const int32_t size : {(int32_t{1} << 30) + 1, INT32_MAX}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(MessageOf([&] { THashedStringListN list(size, true); }),
              "Hashed string list: the requested size " + std::to_string(size) + " is above the limit of 1073741824.");
  }
  // A negative size is accepted and, like the 0 above, gives 2 buckets.
  THashedStringListN negative(-5, true);
  EXPECT_EQ(negative.BucketCount(), 2);
}

}  // namespace
}  // namespace DudizezAzevoz
