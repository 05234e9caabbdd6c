/*
 * Checks that the index-based iterator walks a vector in order, and that comparing iterators of
 * different containers, or an outdated end, gives an assertion.
 */
#include "fixtures/common/ErrorText.h"
#include "lu/container_iterator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Iter = lu::container_iterator<std::vector<int>>;

std::string AssertionOf(const Iter& a, const Iter& b) {
  return lu_test::AssertionLine([&] { (void)(a == b); });
}

TEST(ContainerIterator, WalksByIndex) {
  std::vector<int> v{3, 5, 7};
  std::vector<int> seen;
  for (Iter it = Iter::begin(v); it != Iter::end(v); ++it) seen.push_back(*it);
  EXPECT_EQ(seen, v);
  std::vector<int> empty;
  EXPECT_TRUE(Iter::begin(empty) == Iter::end(empty));
}

TEST(ContainerIterator, MisuseIsReported) {
  std::vector<int> v{1, 2};
  std::vector<int> w{1, 2};
  EXPECT_EQ(AssertionOf(Iter::begin(v), Iter::begin(w)),
            "container_iterator.h(40): Assertion failed: Container == O.Container.");
  // Taken at size 2. After the push_back the size is 3, so this end is outdated. It is compared
  // from both sides because each operand has its own assertion.
  const Iter end = Iter::end(v);
  v.push_back(3);
  EXPECT_EQ(AssertionOf(Iter::begin(v), end),
            "container_iterator.h(41): Assertion failed: !O.isEnd || O.Index == O.Container->size().");
  EXPECT_EQ(AssertionOf(end, Iter::begin(v)),
            "container_iterator.h(42): Assertion failed: !isEnd || Index == Container->size().");
}

}  // namespace
