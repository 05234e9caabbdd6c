/*
 * Fixes the edge cases of RectMatches in its matching modes and the way RectFrame cuts a border
 * into bands. Coordinates are given as left, top, right, bottom, with y growing downwards.
 */
#include "URect.h"

#include <gtest/gtest.h>

namespace DudizezAzevoz {
namespace {

// Touching counts on one side only: a rectangle starting at R's bottom edge, y 20, matches, but
// one ending at its top edge, y 10, doesn't.
TEST(RectMatches, IntersectsCountsOnlyBottomAndRightEdges) {
  const TSingleRect R{10, 10, 20, 20};
  struct Row {
    const char* name;
    TSingleRect O;
    bool match;
  };
  const Row rows[] = {
      {"overlap", {15, 15, 30, 30}, true},      {"sharesRBottom", {10, 20, 20, 30}, true},
      {"sharesRRight", {20, 10, 30, 20}, true}, {"sharesRTop", {10, 0, 20, 10}, false},
      {"sharesRLeft", {0, 10, 10, 20}, false},  {"apart", {30, 30, 40, 40}, false},
  };
  for (const Row& r : rows) EXPECT_EQ(RectMatches(R, r.O, rmIntersects), r.match) << r.name;
}

TEST(RectMatches, QuarterOverlapAndNear) {
  const TSingleRect O{0, 0, 100, 100};
  // The quarter applies to each side, not to the area: 25 by 25 passes, while 24 by 100 in the
  // next check fails.
  EXPECT_TRUE(RectMatches({75, 75, 200, 200}, O, rmQuarterOverlap));
  EXPECT_FALSE(RectMatches({76, 0, 200, 200}, O, rmQuarterOverlap));
  EXPECT_FALSE(RectMatches({200, 200, 300, 300}, O, rmQuarterOverlap));  // no overlap counts as 0
  // O is grown by its own size on each side, to -100 up to 200, so 199 is inside and 201 outside.
  EXPECT_TRUE(RectMatches({199, 199, 250, 250}, O, rmNear));
  EXPECT_FALSE(RectMatches({201, 0, 250, 50}, O, rmNear));
  EXPECT_TRUE(RectMatches({0, -150, 50, -100}, O, rmNear));  // touches the grown top with its bottom
  EXPECT_FALSE(RectMatches({0, 200, 50, 250}, O, rmNear));   // touches the grown bottom with its top
  // The grown bottom comes from the larger of top and bottom.
  EXPECT_TRUE(RectMatches({0, 150, 50, 160}, {0, 100, 100, 0}, rmNear));
  EXPECT_FALSE(RectMatches({0, 0, 10, 10}, O, static_cast<TRectMatchMode>(2)));
}

TEST(RectFrame, FourBandsAroundTheInnerRectangle) {
  // The top and bottom bands take the full width and the side bands only y 3 to 7, so no corner is
  // covered twice.
  const auto bands = RectFrame({0, 0, 10, 10}, {2, 3, 6, 7});
  ASSERT_EQ(bands.size(), 4u);
  EXPECT_EQ(bands[0], (TSingleRect{0, 0, 10, 3}));
  EXPECT_EQ(bands[1], (TSingleRect{0, 7, 10, 10}));
  EXPECT_EQ(bands[2], (TSingleRect{0, 3, 2, 7}));
  EXPECT_EQ(bands[3], (TSingleRect{6, 3, 10, 7}));
}

}  // namespace
}  // namespace DudizezAzevoz
