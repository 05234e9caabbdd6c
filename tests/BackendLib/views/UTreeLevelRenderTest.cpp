/*
 * Draws a small three-level tree into a 40 x 30 bitmap and compares single pixels with expected
 * colours. The fixture fills in by hand the rectangles, colours, directions and level links, so no
 * layout has to run first. Drawing starts at the top level; a transformed level gets a bitmap of
 * its own, and its content is expected back in the picture. A table of cases alters the ready tree
 * before one or both passes, while mirrored, polar, oversized and zero-size nodes have separate
 * tests. A transformation must be set before the first draw, which allocates the bitmaps and
 * computes the scales.
 */
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"
#include "model/UDependencyCallback.h"
#include "views/UTreeLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TTreeBuilder;

// Differs from every background and leaf colour below, so a pixel that still holds it was not
// painted at all.
constexpr uint32_t Untouched = 0xFF123456u;
constexpr uint32_t Bg0 = 0xFF101010u;
constexpr uint32_t Bg1 = 0xFF202020u;
constexpr uint32_t Bg2 = 0xFF303030u;
constexpr uint32_t Red = 0xFFFF0000u;
constexpr uint32_t Green = 0xFF00FF00u;
constexpr uint32_t Blue = 0xFF0000FFu;

// Eight digits and the terminating zero fill the nine characters exactly. Comparing text instead
// of numbers makes a failed check show alpha, red, green and blue as readable pairs.
std::string Hex(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// A 40 x 30 picture: a top node with 2-pixel margins over two middle nodes with 2-pixel margins, the
// first over two leaves (red above green), the second over one blue leaf. Every level has its own
// background; every node is visible.
class TreeLevelRender : public lu_test::SeededUIDs, public ::testing::Test {
 public:
  // The nested counts give the top node two children, and those two and one children. The
  // SeededUIDs base is constructed before this member, so its setup is done when the levels are
  // made.
  TTreeBuilder Tree{{{2}, {2, 1}}, {0, 1, 2}};
  TSoftwareRenderer Renderer;
  TBitmap32 Picture;

  void SetUp() override {
    // The first list holds the outer rectangles and the second the inner ones, which are smaller
    // by the margins. The leaves get no inner rectangles, so Inner(2, n) has no element to refer
    // to.
    Rects(0, {{0, 0, 40, 30}}, {{2, 2, 38, 28}});
    Rects(1, {{2, 2, 20, 28}, {20, 2, 38, 28}}, {{4, 4, 18, 26}, {22, 4, 36, 26}});
    Rects(2, {{4, 4, 18, 15}, {4, 15, 18, 26}, {22, 4, 36, 26}}, {});
    const uint32_t backgrounds[] = {Bg0, Bg1, Bg2};
    for (size_t d = 0; d < 3; ++d) {
      TTreeLevel& level = Level(d);
      level.NextLevel = d + 1 < 3 ? &Level(d + 1) : nullptr;
      level.PreviousLevel = d > 0 ? &Level(d - 1) : nullptr;
      level.BackgroundColorType = bgcFixed;
      level.BackgroundColor.Color = backgrounds[d];
      // These scales hold only until PrepareBitmaps, which overwrites them on each level.
      level.LevelScaleX = 1;
      level.LevelScaleY = 1;
      level.DivideMethod = divTraditional;
      level.ChildrenMarginLeftFixed = level.ChildrenMarginRightFixed = false;
      level.ChildrenMarginTopFixed = level.ChildrenMarginDownFixed = false;
      level.VisibleNodes.SetSize(level.LevelNodesCount, 0);
      level.VisibleNodes.Fill(true);
      // Only levels with children need a direction and a children's sum. The sum must not be zero
      // here, because a node whose children sum to zero normally shows just its background.
      if (level.Down != nullptr) {
        level.NDirection = TMemoryMappedFileArray<TDirection>(
            std::vector<TDirection>(static_cast<size_t>(level.LevelNodesCount), TDirection(dirY)));
        level.NChildrenRenderSize = TMemoryMappedFileArray<double>(
            std::vector<double>(static_cast<size_t>(level.LevelNodesCount), 1.0));
      }
    }
    // The order follows the leaf rectangles above: red and green under the first middle node, blue
    // under the second.
    Level(2).NColor = TMemoryMappedFileArray<TColor>(
        std::vector<TColor>{static_cast<TColor>(Red), static_cast<TColor>(Green), static_cast<TColor>(Blue)});
    Picture.SetSize(40, 30);
    Picture.Clear(Untouched);
  }
  void Rects(size_t depth, std::vector<TFloatRect> rects, std::vector<TFloatRect> inner) {
    Level(depth).NRect = TMemoryMappedFileArray<TFloatRect>(std::move(rects));
    Level(depth).NInnerRect = TMemoryMappedFileArray<TFloatRect>(std::move(inner));
  }
  TTreeLevel& Level(size_t depth) { return Tree[depth]; }
  // Returns a reference into the level's array, so a case can move one edge and leave the other
  // rectangles alone. It is meant for use at once, as Rects replaces the whole array.
  TFloatRect& Rect(size_t depth, int32_t node) { return Level(depth).NRect.WritableData()[node]; }
  TFloatRect& Inner(size_t depth, int32_t node) { return Level(depth).NInnerRect.WritableData()[node]; }
  // What the view renderer does before the passes, for levels whose own bitmap is asked for.
  void PrepareBitmaps() {
    // Runs from the top down because each level multiplies its own factor by the finished scale of
    // the level above and may take over that level's bitmap.
    for (size_t d = 0; d < 3; ++d) {
      TTreeLevel& level = Level(d);
      const auto [fx, fy] = level.GetPolarScale();
      const float upX = d > 0 ? Level(d - 1).LevelScaleX : 1.0f;
      const float upY = d > 0 ? Level(d - 1).LevelScaleY : 1.0f;
      level.LevelScaleX = static_cast<float>(fx) * upX;
      level.LevelScaleY = static_cast<float>(fy) * upY;
      // A level without transformation or scaling draws into the bitmap of the level above, or
      // into the picture at the top. With only the top mirrored, the lower levels therefore draw
      // into the top's own bitmap.
      if (level.TransformationMethod != trIdentity || fx != 1 || fy != 1) {
        level.TmpLevelBitmap = new TBitmap32();
        level.LevelBitmap = level.TmpLevelBitmap;
      } else {
        level.LevelBitmap = d > 0 ? Level(d - 1).LevelBitmap : &Picture;
      }
    }
  }
  void Draw(TRenderMode mode) {
    // A null bitmap at the top means that nothing is prepared yet. The second pass thus reuses the
    // bitmaps and scales of the first, and a case that has called PrepareBitmaps itself keeps the
    // scales it changed afterwards.
    if (Level(0).LevelBitmap == nullptr) PrepareBitmaps();
    Level(0).Render(Renderer, 0, &Picture, mode, NoDependencyTracking);
  }
  void DrawBoth() {
    Draw(TRenderMode{rmMargins});
    Draw(TRenderMode{rmNodes});
  }
  // Reads the final picture and not a level's bitmap, so transformed content is found only once it
  // has been copied back.
  uint32_t Pixel(int32_t x, int32_t y) const { return Picture.Image.pixel(x, y); }
};

struct Probe {
  int32_t X;
  int32_t Y;
  uint32_t Colour;
};

// Setup may be null, which leaves the tree as SetUp built it. Probes name only the pixels that
// matter to the case; the others go unchecked.
struct PictureCase {
  const char* Name;
  std::function<void(TreeLevelRender&)> Setup;
  // 1: margins pass only, 2: nodes pass only, 3: both.
  int32_t Passes;
  std::vector<Probe> Probes;
};

// Each case runs as a test with its own fixture object, so the changes of one Setup do not reach
// the next.
class TreeLevelRenderCases : public TreeLevelRender, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(TreeLevelRenderCases, DrawsThePixelsOfTheCase) {
  const PictureCase& c = GetParam();
  if (c.Setup) c.Setup(*this);
  // Passes is a bit mask: 3 has both bits set and runs the margins pass before the nodes pass.
  if ((c.Passes & 1) != 0) Draw(TRenderMode{rmMargins});
  if ((c.Passes & 2) != 0) Draw(TRenderMode{rmNodes});
  for (const Probe& p : c.Probes)
    EXPECT_EQ(Hex(Pixel(p.X, p.Y)), Hex(p.Colour)) << "at " << p.X << "," << p.Y;
}

// Probes: corners and bands of the top node, a band of the first middle node, each leaf.
const std::vector<Probe> PlainProbes{{0, 0, Bg0},  {39, 29, Bg0}, {1, 15, Bg0},  {39, 15, Bg0}, {20, 0, Bg0},
                                     {20, 29, Bg0}, {3, 10, Bg1},  {10, 3, Bg1},  {19, 27, Bg1}, {10, 8, Red},
                                     {10, 20, Green}, {30, 10, Blue}};

std::vector<PictureCase> PictureCases() {
  return {
        PictureCase{"MarginBandsCornersAndTiles", nullptr, 3, PlainProbes},
        PictureCase{"TheMarginsPassAloneAlsoPaintsTiles", nullptr, 1, PlainProbes},
        PictureCase{"TheNodesPassAloneDrawsNoMargins", nullptr, 2,
                    {{0, 0, Untouched}, {3, 10, Untouched}, {10, 8, Red}, {30, 10, Blue}}},
        PictureCase{"TranslucentColoursAreFilledOpaque",
                    [](TreeLevelRender& t) {
                      // Alpha 0x40 is expected to become 0xFF with the other channels unchanged,
                      // so 0x40FF8000 shows as 0xFFFF8000 and is not blended with what lies below.
                      // The background with alpha 0 likewise shows as Bg1.
                      t.Level(2).NColor.WritableData()[0] = static_cast<TColor>(0x40FF8000u);
                      t.Level(1).BackgroundColor.Color = 0x00202020u;
                    },
                    3, {{10, 8, 0xFFFF8000u}, {3, 10, Bg1}}},
        PictureCase{"AClearedVisibilityBitHidesTheNodeAndItsChildren",
                    [](TreeLevelRender& t) { t.Level(1).VisibleNodes.SetBit(0, false); }, 3,
                    {{3, 10, Untouched}, {10, 8, Untouched}, {10, 20, Untouched}, {1, 15, Bg0}, {30, 10, Blue}}},
        PictureCase{"ChildrenSummingToZeroLeaveTheBackground",
                    [](TreeLevelRender& t) { t.Level(1).NChildrenRenderSize.WritableData()[0] = 0; }, 3,
                    {{10, 8, Bg1}, {10, 20, Bg1}, {3, 10, Bg1}, {30, 10, Blue}}},
        PictureCase{"ChildrenSummingToZeroDrawNothingInTheNodesPass",
                    [](TreeLevelRender& t) { t.Level(1).NChildrenRenderSize.WritableData()[0] = 0; }, 2,
                    {{10, 8, Untouched}, {30, 10, Blue}}},
        PictureCase{"ChildrenSummingToZeroAreDrawnWithAllMarginsFixed",
                    [](TreeLevelRender& t) {
                      // A zero sum normally suppresses the children, but with all four margins
                      // fixed they are drawn. The next case leaves the bottom flag false, as SetUp
                      // set it, and gets the background again.
                      TTreeLevel& level = t.Level(1);
                      level.NChildrenRenderSize.WritableData()[0] = 0;
                      level.ChildrenMarginLeftFixed = level.ChildrenMarginRightFixed = true;
                      level.ChildrenMarginTopFixed = level.ChildrenMarginDownFixed = true;
                    },
                    3, {{10, 8, Red}, {10, 20, Green}, {3, 10, Bg1}}},
        PictureCase{"ThreeFixedMarginsAreNotEnough",
                    [](TreeLevelRender& t) {
                      TTreeLevel& level = t.Level(1);
                      level.NChildrenRenderSize.WritableData()[0] = 0;
                      level.ChildrenMarginLeftFixed = level.ChildrenMarginRightFixed = true;
                      level.ChildrenMarginTopFixed = true;
                    },
                    3, {{10, 8, Bg1}}},
        PictureCase{"HiddenChildrenLeaveTheBackground", [](TreeLevelRender& t) { t.Level(1).ChildrenHidden = true; },
                    3, {{10, 8, Bg1}, {30, 10, Bg1}, {1, 15, Bg0}}},
        PictureCase{"DivNoneDrawsOnlyTheLastChild", [](TreeLevelRender& t) { t.Level(2).DivideMethod = divNone; }, 3,
                    {{10, 8, Untouched}, {10, 20, Green}, {30, 10, Blue}}},
        PictureCase{"UniformLeavesAreOneFillOfTheInnerRectangle",
                    [](TreeLevelRender& t) {
                      // With both leaves red, the first middle node can be painted as one fill of
                      // 4,4 to 18,26. In the next case the second leaf stays green, and the same
                      // gap shows Bg1 at 10,15.
                      t.Level(2).NColor.WritableData()[1] = static_cast<TColor>(Red);
                      // A gap between the leaves that only the one fill covers.
                      t.Rect(2, 0).Bottom = 13;
                      t.Rect(2, 1).Top = 17;
                    },
                    3, {{10, 8, Red}, {10, 15, Red}, {10, 20, Red}, {3, 10, Bg1}}},
        PictureCase{"MixedLeavesAreDrawnOneByOne",
                    [](TreeLevelRender& t) {
                      t.Rect(2, 0).Bottom = 13;
                      t.Rect(2, 1).Top = 17;
                    },
                    3, {{10, 8, Red}, {10, 15, Bg1}, {10, 20, Green}}},
        PictureCase{"AClearedVisibilityBitHidesOneTile",
                    [](TreeLevelRender& t) { t.Level(2).VisibleNodes.SetBit(0, false); }, 3,
                    {{10, 8, Untouched}, {10, 20, Green}, {30, 10, Blue}}},
        // The lone blue leaf is its parent's one fill, at the parent's scale.
        PictureCase{"TilesAreFilledAtTheirOwnLevelsScale",
                    [](TreeLevelRender& t) {
                      // Has to come before the scales are changed, because Draw would otherwise
                      // prepare the bitmaps itself and overwrite the 0.5. At half scale the red
                      // leaf 4,4 to 18,15 covers 2,2 to 9,7.5, which is why 3,3 is red and 15,10
                      // stays untouched.
                      t.PrepareBitmaps();
                      t.Level(2).LevelScaleX = t.Level(2).LevelScaleY = 0.5f;
                    },
                    3, {{3, 3, Red}, {5, 10, Green}, {15, 10, Untouched}, {10, 20, Untouched}, {30, 10, Blue}}},
        PictureCase{"TilesThatFillTheirWholeRectangleFillItInTheBackgroundFirst",
                    [](TreeLevelRender& t) {
                      t.PrepareBitmaps();
                      // A bar level first fills the unscaled tile with its own background. 12,14
                      // lies in the red leaf's layout rectangle 4,4 to 18,15 but outside its
                      // half-size fill, so it shows Bg2.
                      t.Level(2).DivideMethod = divBar;
                      t.Level(2).LevelScaleX = t.Level(2).LevelScaleY = 0.5f;
                    },
                    3, {{3, 3, Red}, {12, 14, Bg2}, {15, 10, Bg2}, {30, 20, Blue}}},
        PictureCase{"TheScatterLevelDrawsNoBackgroundOfItsOwn",
                    [](TreeLevelRender& t) { t.Level(1).DivideMethod = divScatterplot; }, 3,
                    {{3, 10, Bg0}, {10, 3, Bg0}, {10, 8, Red}, {0, 0, Bg0}}},
        PictureCase{"ABarLevelFillsItsWholeRectangle",
                    [](TreeLevelRender& t) {
                      t.Level(1).DivideMethod = divBar;
                      t.Rect(2, 0).Bottom = 13;
                      t.Rect(2, 1).Top = 17;
                    },
                    3, {{3, 10, Bg1}, {10, 15, Bg1}, {10, 8, Red}}},
        PictureCase{"TheRemainingStripAcrossTakesTheChildLevelsBackground",
                    [](TreeLevelRender& t) {
                      // The strip lies after the last child in the direction of the top node,
                      // hence the change to dirX. With dirY, as in the next case, the last child
                      // already reaches the inner bottom at 28 and no strip is left.
                      t.Level(0).NDirection.WritableData()[0] = dirX;
                      // Child, inner rectangle and leaf all end at 34, which leaves 34 to 38 of
                      // the top's inner rectangle free. The strip takes Bg1 there, while 39,10 and
                      // 37,1 lie in the top's margin and keep Bg0.
                      t.Rect(1, 1).Right = t.Inner(1, 1).Right = t.Rect(2, 2).Right = 34;
                    },
                    1, {{35, 10, Bg1}, {37, 27, Bg1}, {39, 10, Bg0}, {37, 1, Bg0}}},
        PictureCase{"NoStripDownwardsWhenTheLastChildReachesTheBottom",
                    [](TreeLevelRender& t) { t.Rect(1, 1).Right = t.Inner(1, 1).Right = t.Rect(2, 2).Right = 34; }, 1,
                    {{35, 10, Bg0}, {37, 27, Bg0}}},
        PictureCase{"AZeroWidthNodeDrawsNothing",
                    [](TreeLevelRender& t) {
                      // Left and right are both 20. The probe at 20,10 would catch a fill that
                      // widens an empty rectangle to one pixel.
                      t.Rect(1, 1) = {20, 2, 20, 28};
                      t.Inner(1, 1) = {20, 4, 20, 26};
                      t.Rect(2, 2) = {20, 4, 20, 26};
                    },
                    3, {{20, 10, Bg0}, {30, 10, Bg0}, {21, 10, Bg0}}}};
}

// GoogleTest builds test names from this text, so case names must be unique and hold only letters,
// digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<PictureCase>& param) { return param.param.Name; }

INSTANTIATE_TEST_SUITE_P(Pictures, TreeLevelRenderCases, ::testing::ValuesIn(PictureCases()), CaseName);

TEST_F(TreeLevelRender, AMirroredLevelDrawsItsChildrenMirrored) {
  Level(0).TransformationMethod = trMirrorX;
  DrawBoth();
  // x becomes 2 + 38 - x - 1 within the top's inner rectangle.
  EXPECT_EQ(Hex(Pixel(29, 8)), Hex(Red));
  EXPECT_EQ(Hex(Pixel(29, 20)), Hex(Green));
  // Picture column 10 comes from layout column 2 + 38 - 10 - 1 = 29, inside the blue leaf from 22
  // to 36.
  EXPECT_EQ(Hex(Pixel(10, 10)), Hex(Blue));
  EXPECT_EQ(Hex(Pixel(0, 0)), Hex(Bg0));
  // The level's own bitmap grew by half again: 36 * 1.5 + 1 wide and 26 * 1.5 + 1 high.
  EXPECT_EQ(Level(0).LevelBitmap->Width, 55);
  EXPECT_EQ(Level(0).LevelBitmap->Height, 40);
  // The renderer's viewport is back.
  EXPECT_EQ(Renderer.Left, 0);
  EXPECT_EQ(Renderer.Top, 0);
  EXPECT_EQ(Renderer.Right, 0);
  EXPECT_EQ(Renderer.Bottom, 0);
}

// Computes for each picture pixel where it comes from in the layout and expects the colour of the
// leaf found there. Pixels near a leaf edge or the rim of the circle are left out.
TEST_F(TreeLevelRender, APolarLevelDrawsItsChildrenRound) {
  Level(0).TransformationMethod = trPolarXtoR;
  DrawBoth();
  const TFloatRect inner{2, 2, 38, 28};
  // Half the width and height of the inner rectangle, which put the centre at 20,15. The circle's
  // radius is the smaller half, 13.
  const double hw = 18;
  const double hh = 13;
  // Where a picture pixel comes from in the layout, written out: angle from the top clockwise, the
  // squared radius in proportion to the layout's x.
  const auto layoutOf = [&](double x, double y) {
    const double dx = x - inner.Left - hw;
    const double dy = y - inner.Top - hh;
    // Swapping the usual arguments and negating dy puts angle zero at the top and lets it grow
    // clockwise, as y runs downwards. The left half comes out negative and is moved up by a full
    // turn.
    double angle = std::atan2(dx, -dy);
    if (angle < 0) angle += 2 * std::numbers::pi;
    // Runs from 0 at the centre to 1 on the circle. For pixel 27,15 it is 49 / 169, or about 0.29,
    // which gives layout x 12.4; the quarter turn gives y 8.5, so the pixel must be red.
    const double g = (dx * dx + dy * dy) / (hh * hh);
    return TFloatPoint{static_cast<float>(inner.Left + g * 2 * hw),
                       static_cast<float>(inner.Top + angle / std::numbers::pi * hh)};
  };
  const auto leafAt = [&](TFloatPoint p) -> uint32_t {
    const uint32_t colours[] = {Red, Green, Blue};
    for (int32_t k = 0; k < 3; ++k) {
      const TFloatRect r = Rect(2, k);
      // Away from the edges by more than a source pixel: the copy interpolates between neighbours, and
      // the level's bitmap holds half a pixel per layout unit across and two down.
      if (p.X > r.Left + 3 && p.X < r.Right - 3 && p.Y > r.Top + 1 && p.Y < r.Bottom - 1) return colours[k];
    }
    // Zero marks a position too close to an edge or outside the leaves. It cannot be mistaken for
    // a leaf colour, since those are opaque.
    return 0;
  };
  int32_t checked = 0;
  for (int32_t y = 3; y < 28; ++y) {
    for (int32_t x = 3; x < 38; ++x) {
      const double dx = x - 20;
      const double dy = y - 15;
      // Stops 1.5 pixels short of the radius of 13, so the rim of the circle is not compared.
      if (dx * dx + dy * dy > 11.5 * 11.5) continue;
      const uint32_t expected = leafAt(layoutOf(x, y));
      if (expected == 0) continue;
      ++checked;
      EXPECT_EQ(Hex(Pixel(x, y)), Hex(expected)) << x << "," << y;
    }
  }
  // Guards against a test that passes because the two skips above have left out nearly every
  // pixel.
  EXPECT_GT(checked, 100);
  // Outside the circle the top's background remains.
  EXPECT_EQ(Hex(Pixel(3, 3)), Hex(Bg0));
}

// Growing by half again, the inner width of 8000 would need 8000 * 1.5 + 1 = 12001 pixels, and the
// cap is expected instead. The height, 8 * 1.5 + 1 = 13, is not limited.
TEST_F(TreeLevelRender, ALevelBitmapStopsGrowingAtItsCap) {
  Level(0).TransformationMethod = trMirrorY;
  Rect(0, 0) = {0, 0, 8004, 12};
  Inner(0, 0) = {2, 2, 8002, 10};
  Rect(1, 0) = {2, 2, 8002, 10};
  Inner(1, 0) = {2, 2, 8002, 10};
  // The second middle node and its leaf still have their old rectangles, so they are hidden to
  // keep them out of the picture.
  Level(1).VisibleNodes.SetBit(1, false);
  Rect(2, 0) = {2, 2, 8002, 6};
  Rect(2, 1) = {2, 6, 8002, 10};
  Draw(TRenderMode{rmNodes});
  EXPECT_EQ(Level(0).LevelBitmap->Width, MaxLevelBitmapSide);
  EXPECT_EQ(Level(0).LevelBitmap->Height, 13);
  // Mirrored upside down: green above red.
  EXPECT_EQ(Hex(Pixel(10, 3)), Hex(Green));
  // Rows are mirrored within 2 to 10, so picture row 8 shows layout row 2 + 10 - 8 - 1 = 3, which
  // lies in the red leaf from 2 to 6.
  EXPECT_EQ(Hex(Pixel(10, 8)), Hex(Red));
}

TEST_F(TreeLevelRender, AZeroSizeTransformedNodeDrawsNothingAndMapsNothing) {
  for (const TTransformationMethod method : {TTransformationMethod(trPolarXtoR), TTransformationMethod(trMirrorX)}) {
    SCOPED_TRACE(method.ToInt());
    Picture.Clear(Untouched);
    // Without the reset, Draw would find a bitmap and skip the preparation for the second method.
    // Both pointers are cleared because LevelBitmap refers to the same object; levels below that
    // share it are pointed to the new one by PrepareBitmaps.
    delete Level(0).TmpLevelBitmap;
    Level(0).TmpLevelBitmap = nullptr;
    Level(0).LevelBitmap = nullptr;
    Level(0).TransformationMethod = method;
    // Only the width is zero; the height of 20 remains, so the node is empty although one of its
    // sides is not.
    Rect(0, 0) = {5, 5, 5, 25};
    Inner(0, 0) = {5, 7, 5, 23};
    DrawBoth();
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(Hex(Pixel(x, y)), Hex(Untouched)) << x << "," << y;
  }
}

}  // namespace
