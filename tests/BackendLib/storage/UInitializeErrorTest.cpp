/*
 * Checks that JoinStringSet puts a separator between the sorted elements of a set, and that
 * InitializeError builds its message from such a set and hands the set out again.
 */
#include "storage/UInitializeError.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace DudizezAzevoz {
namespace {

TEST(JoinStringSet, ElementsInOrderWithTheSeparatorBetween) {
  EXPECT_EQ(JoinStringSet({"b", "a"}, ", "), "a, b");
  EXPECT_EQ(JoinStringSet({"a"}, ", "), "a");
  EXPECT_EQ(JoinStringSet({}, ", "), "");
  EXPECT_EQ(JoinStringSet({"a", "b"}, ""), "ab");
}

TEST(InitializeError, MessageJoinsTheTextsAndACopyKeepsThem) {
  const InitializeError error(std::set<std::string>{"T.B => x.", "T.A => y."});
  // Exceptions are copied when thrown by value, so a copy must keep both the message and the
  // separate texts.
  const InitializeError copy = error;
  EXPECT_STREQ(copy.what(), "Initialize Errors: T.A => y., T.B => x.");
  EXPECT_EQ(copy.Messages(), (std::set<std::string>{"T.A => y.", "T.B => x."}));
}

}  // namespace
}  // namespace DudizezAzevoz
