#include "storage/document/UVersionSet.h"

#include "ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
