#include "storage/document/UVersionSet.h"

#include "fixtures/common/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;

using lu_test::ErrorText;

TEST(VersionSet, ExtrasMustLieAboveBasePlusOne) {
  EXPECT_THAT(ErrorText([] { TVersionSet(75, {76}); }), HasSubstr("Increase 'base' by one"));
  EXPECT_THAT(ErrorText([] { TVersionSet(75, {75}); }), HasSubstr("(Like 75)"));
  EXPECT_THAT(ErrorText([] { TVersionSet(75, {80, 3}); }), HasSubstr("(Like 3)"));
  const TVersionSet v(75, {77});
  EXPECT_TRUE(v.includes(77));
  EXPECT_FALSE(v.includes(76));
  EXPECT_TRUE(v.includes(75));
}

// Damaged files reach the constructor with any base; the largest leaves no number above it.
TEST(VersionSet, EdgesOfTheBase) {
  struct Row {
    const char* name;
    int32_t base;
    std::set<int32_t> extra;
    std::string error;  // empty: built
  };
  constexpr int32_t Largest = std::numeric_limits<int32_t>::max();
  constexpr int32_t Smallest = std::numeric_limits<int32_t>::min();
  const Row rows[] = {
      {"LargestBase", Largest, {}, ""},
      {"LargestBaseWithAnExtra", Largest, {7}, "(Like 7)"},
      {"LargestBaseWithItselfAsExtra", Largest, {Largest}, "(Like 2147483647)"},
      {"SmallestBase", Smallest, {Smallest + 2}, ""},
      {"SmallestBaseWithTheNextAsExtra", Smallest, {Smallest + 1}, "Increase 'base' by one"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.error.empty()) {
      EXPECT_THAT(ErrorText([&] { TVersionSet(row.base, row.extra); }), HasSubstr(row.error));
      continue;
    }
    const TVersionSet v(row.base, row.extra);
    EXPECT_EQ(v.FBase, row.base);
    EXPECT_TRUE(v.includes(row.base));
    EXPECT_TRUE(v.isSupportedBy(v));
  }
}

TEST(VersionSet, SupportAndEquality) {
  const TVersionSet data(100, {105, 110});
  EXPECT_TRUE(data.isSupportedBy(TVersionSet(110, {})));
  EXPECT_TRUE(data.isSupportedBy(TVersionSet(106, {110})));
  EXPECT_FALSE(data.isSupportedBy(TVersionSet(106, {})));
  EXPECT_FALSE(data.isSupportedBy(TVersionSet(99, {105, 110})));
  EXPECT_EQ(data, TVersionSet(100, {110, 105}));
  EXPECT_NE(data, TVersionSet(100, {105}));
  EXPECT_NE(data, TVersionSet(101, {105, 110}));
}

}  // namespace
