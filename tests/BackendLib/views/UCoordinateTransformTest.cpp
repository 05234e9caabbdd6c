#include "fixtures/common/SeededUIDs.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "gr32/USoftwareRenderer.h"
#include "views/UTreeLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TTreeBuilder;

// A top node over two middle nodes over three leaves, with rectangles that leave margins everywhere.
class CoordinateTransforms : public lu_test::SeededUIDs, public ::testing::Test {
 protected:
  TTreeBuilder Tree{{{2}, {2, 1}}, {0, 1, 2}};
  static constexpr TFloatRect TopInner{10, 10, 190, 90};
  static constexpr TFloatRect MiddleInner0{20, 20, 90, 80};
  static constexpr TFloatRect MiddleInner1{110, 20, 180, 80};

  void SetUp() override {
    Rects(0, {{0, 0, 200, 100}}, {TopInner});
    Rects(1, {{10, 10, 100, 90}, {100, 10, 190, 90}}, {MiddleInner0, MiddleInner1});
    Rects(2, {{20, 20, 60, 80}, {60, 20, 90, 80}, {110, 20, 180, 80}}, {});
  }
  void Rects(size_t depth, std::vector<TFloatRect> rects, std::vector<TFloatRect> inner) {
    Tree[depth].NRect = TMemoryMappedFileArray<TFloatRect>(std::move(rects));
    Tree[depth].NInnerRect = TMemoryMappedFileArray<TFloatRect>(std::move(inner));
  }
  TTreeLevel& Level(size_t depth) { return Tree[depth]; }
  TFloatPoint Map(size_t depth, int32_t node, float x, float y) {
    return Level(depth).TransFormCoordinatesRecord(node)(x, y);
  }
};

// The polar mapping written out: x the radius (equal areas for equal widths), y the angle clockwise
// from the top.
TFloatPoint PolarFormula(float x, float y, const TFloatRect& r) {
  const double hw = (r.Right - r.Left) / 2.0;
  const double hh = (r.Bottom - r.Top) / 2.0;
  const double angle = std::numbers::pi * (y - r.Top) / hh;
  const double radius = std::min(hw, hh) * std::sqrt(std::fabs(x - r.Left) / (2 * hw));
  return {static_cast<float>(r.Left + hw + radius * std::sin(angle)),
          static_cast<float>(r.Top + hh - radius * std::cos(angle))};
}

TFloatPoint MirrorXFormula(float x, float y, const TFloatRect& r) { return {r.Right - (x - r.Left) - 1, y}; }

TEST_F(CoordinateTransforms, IdentityKeepsEveryPointExactly) {
  const std::vector<TFloatPoint> points{{0, 0}, {-3.25f, 1e6f}, {123.456f, 78.9f}, {199.999f, -0.001f}};
  // The identity record ignores the level's own transformation and the node.
  for (auto& level : Tree.Levels) level->TransformationMethod = trPolarXtoR;
  for (const int32_t node : {-5, 0, 1, 99}) {
    const TCoordinateTransform identity = Level(1).TransFormIdentityRecord(node);
    EXPECT_EQ(identity.RecordIndex, node);
    for (const TFloatPoint& p : points) EXPECT_EQ(identity(p.X, p.Y), p) << node;
  }
  for (auto& level : Tree.Levels) level->TransformationMethod = trIdentity;
  for (size_t depth = 0; depth < 3; ++depth)
    for (const TFloatPoint& p : points) EXPECT_EQ(Map(depth, 0, p.X, p.Y), p) << depth;
}

TEST_F(CoordinateTransforms, MirrorSwapsTheFrameEdges) {
  Level(1).TransformationMethod = trMirrorX;
  EXPECT_EQ(Map(1, 0, MiddleInner0.Left, 33), (TFloatPoint{MiddleInner0.Right - 1, 33}));
  EXPECT_EQ(Map(1, 0, MiddleInner0.Right - 1, 33), (TFloatPoint{MiddleInner0.Left, 33}));
  // Each node mirrors within its own frame.
  EXPECT_EQ(Map(1, 1, MiddleInner1.Left, 40), (TFloatPoint{MiddleInner1.Right - 1, 40}));
  Level(1).TransformationMethod = trMirrorY;
  EXPECT_EQ(Map(1, 0, 50, MiddleInner0.Top), (TFloatPoint{50, MiddleInner0.Bottom - 1}));
  EXPECT_EQ(Map(1, 0, 50, MiddleInner0.Bottom - 1), (TFloatPoint{50, MiddleInner0.Top}));
}

TEST_F(CoordinateTransforms, LevelsApplyInnermostFirstAndTheWalkStopsAtAParentlessNode) {
  Level(1).TransformationMethod = trMirrorX;
  Level(0).TransformationMethod = trPolarXtoR;
  for (const TFloatPoint p : {TFloatPoint{120, 30}, TFloatPoint{150.5f, 71}, TFloatPoint{179, 20}}) {
    const TFloatPoint mirrored = MirrorXFormula(p.X, p.Y, MiddleInner1);
    const TFloatPoint expected = PolarFormula(mirrored.X, mirrored.Y, TopInner);
    const TFloatPoint got = Map(1, 1, p.X, p.Y);
    EXPECT_NEAR(got.X, expected.X, 1e-3);
    EXPECT_NEAR(got.Y, expected.Y, 1e-3);
    // The other order would give another point.
    const TFloatPoint swapped = MirrorXFormula(PolarFormula(p.X, p.Y, TopInner).X, p.Y, MiddleInner1);
    EXPECT_GT(std::fabs(swapped.X - got.X) + std::fabs(swapped.Y - got.Y), 1);
    // TransformPoint walks the same way.
    const TFloatPoint point = Level(1).TransformPoint(1, p.X, p.Y);
    EXPECT_EQ(point, got);
  }
  // A node without a parent ends the walk before the polar top level.
  Level(1).NParent.WritableData()[1] = -1;
  EXPECT_EQ(Map(1, 1, 120, 30), MirrorXFormula(120, 30, MiddleInner1));
}

TEST_F(CoordinateTransforms, PolarRingsHaveEqualAreasAndAnglesRunClockwiseFromTheTop) {
  Level(0).TransformationMethod = trPolarXtoR;
  const TFloatRect& r = TopInner;
  const float cx = (r.Left + r.Right) / 2;
  const float cy = (r.Top + r.Bottom) / 2;
  // The left edge is the centre.
  EXPECT_EQ(Map(0, 0, r.Left, 47), (TFloatPoint{cx, cy}));
  const double outer = 40;  // the smaller half side
  for (int32_t k = 1; k <= 4; ++k) {
    const float x = r.Left + r.Width() * static_cast<float>(k) / 4;
    const TFloatPoint up = Map(0, 0, x, r.Top);
    // The disc up to ring k covers k quarters of the whole disc's area.
    const double radius = std::hypot(up.X - cx, up.Y - cy);
    EXPECT_NEAR(radius * radius / (outer * outer), k / 4.0, 1e-4) << k;
    EXPECT_NEAR(up.X, cx, 1e-4);
    EXPECT_LT(up.Y, cy);
    const TFloatPoint quarter = Map(0, 0, x, r.Top + r.Height() / 4);  // a quarter turn: to the right
    EXPECT_NEAR(quarter.Y, cy, 1e-4);
    EXPECT_GT(quarter.X, cx);
  }
  // With the axes exchanged, y is the radius.
  Level(0).TransformationMethod = trPolarYtoR;
  const TFloatPoint swapped = Map(0, 0, 60, r.Top + r.Height() / 2);
  const TFloatPoint formula = PolarFormula(r.Top + r.Height() / 2, 60, {r.Top, r.Left, r.Bottom, r.Right});
  EXPECT_NEAR(swapped.X, formula.Y, 1e-4);
  EXPECT_NEAR(swapped.Y, formula.X, 1e-4);
}

TEST_F(CoordinateTransforms, InverseMappingUndoesThePolarMappingInsideTheCircle) {
  TSoftwareRenderer renderer;
  for (const TTransformationMethod method : {TTransformationMethod(trPolarXtoR), TTransformationMethod(trPolarYtoR)}) {
    Level(0).TransformationMethod = method;
    const TAreaMapping inverse = Level(0).InverseTransformMapping(renderer);
    int32_t checked = 0;
    for (float x = 15; x < 185; x += 7.3f) {
      for (float y = 12; y < 88; y += 5.9f) {
        const TFloatPoint picture = Map(0, 0, x, y);
        TFloatPoint back;
        if (!inverse(0, picture.X, picture.Y, TopInner, false, back)) continue;
        ++checked;
        // Both ways in the layout: radius and angle come back.
        EXPECT_NEAR(back.X, x, 1e-4) << method.ToInt() << " " << x << "," << y;
        EXPECT_NEAR(back.Y, y, 1e-4) << method.ToInt() << " " << x << "," << y;
      }
    }
    EXPECT_GT(checked, 100);
  }
}

TEST_F(CoordinateTransforms, InverseMappingRefusesPointsOutsideTheInscribedCircle) {
  TSoftwareRenderer renderer;
  Level(0).TransformationMethod = trPolarXtoR;
  const TAreaMapping inverse = Level(0).InverseTransformMapping(renderer);
  const float cx = 100;
  const float cy = 50;
  const float limit = 40 - 0.5f;
  TFloatPoint out;
  EXPECT_TRUE(inverse(0, cx + limit - 0.01f, cy, TopInner, false, out));
  EXPECT_FALSE(inverse(0, cx + limit + 0.01f, cy, TopInner, false, out));
  EXPECT_EQ(out, (TFloatPoint{-1, -1}));
  EXPECT_FALSE(inverse(0, cx, cy - limit - 0.01f, TopInner, false, out));
  EXPECT_EQ(out, (TFloatPoint{-1, -1}));
  TFloatPoint point;
  EXPECT_FALSE(Level(0).InverseTransformPoint(0, cx - limit - 0.01f, cy, point));
  EXPECT_EQ(point, (TFloatPoint{-1, -1}));
}

TEST_F(CoordinateTransforms, InverseMappingWithClipRefusesPointsOutsideTheNodesInnerRectangle) {
  TSoftwareRenderer renderer;
  renderer.Left = 5;
  renderer.Top = 7;
  Level(1).TransformationMethod = trMirrorX;
  const TAreaMapping inverse = Level(1).InverseTransformMapping(renderer);
  struct Case {
    const char* Name;
    TFloatPoint Point;
    bool Clip;
    bool Result;
    TFloatPoint Out;
  };
  const std::vector<Case> cases{
      // Shifted by the viewport origin the point lies left of the inner rectangle: refused, shifted.
      {"outside, clipped", {10, 40}, true, false, {15, 47}},
      // The bounds count as inside; the mirror then works on the unshifted point.
      {"on the bound", {15, 13}, true, true, {MiddleInner0.Right - (15 - MiddleInner0.Left) - 1, 13}},
      {"outside, not clipped", {10, 40}, false, true, {MiddleInner0.Right - (10 - MiddleInner0.Left) - 1, 40}},
  };
  for (const Case& c : cases) {
    TFloatPoint out;
    EXPECT_EQ(inverse(0, c.Point.X, c.Point.Y, MiddleInner0, c.Clip, out), c.Result) << c.Name;
    EXPECT_EQ(out, c.Out) << c.Name;
  }
  // The top node has no parent: nothing is clipped there.
  TFloatPoint out;
  EXPECT_TRUE(Level(0).InverseTransformMapping(renderer)(0, -500, -500, TopInner, true, out));
  EXPECT_EQ(out, (TFloatPoint{-500, -500}));
}

TEST_F(CoordinateTransforms, InverseTransformPointOfEachMethod) {
  struct Case {
    const char* Name;
    TTransformationMethod Method;
  };
  for (const Case& c : std::vector<Case>{{"identity", trIdentity},
                                         {"mirror x", trMirrorX},
                                         {"mirror y", trMirrorY},
                                         {"polar x", trPolarXtoR},
                                         {"polar y", trPolarYtoR}}) {
    Level(1).TransformationMethod = c.Method;
    Level(0).TransformationMethod = trIdentity;
    const TFloatPoint picture = Level(1).TransformPoint(0, 47, 52);
    TFloatPoint back;
    EXPECT_TRUE(Level(1).InverseTransformPoint(0, picture.X, picture.Y, back)) << c.Name;
    EXPECT_NEAR(back.X, 47, 1e-3) << c.Name;
    EXPECT_NEAR(back.Y, 52, 1e-3) << c.Name;
  }
  // A node of no width (or no height) has nothing to map into.
  Level(1).TransformationMethod = trMirrorX;
  TFloatPoint out;
  Level(1).NInnerRect.WritableData()[0] = {20, 20, 20, 80};
  EXPECT_FALSE(Level(1).InverseTransformPoint(0, 20, 30, out));
  Level(1).NInnerRect.WritableData()[0] = {20, 20, 90, 20};
  EXPECT_FALSE(Level(1).InverseTransformPoint(0, 20, 30, out));
}

TEST_F(CoordinateTransforms, NodeCentreIsThatOfTheNearestTransformedLevel) {
  // Nothing transformed: the top's (0, 0) for every node.
  for (size_t depth = 0; depth < 3; ++depth) EXPECT_EQ(Level(depth).NodeCentre(0), (TFloatPoint{0, 0})) << depth;
  // A transformed top: its inner rectangle's centre, not mapped.
  Level(0).TransformationMethod = trPolarXtoR;
  EXPECT_EQ(Level(0).NodeCentre(0), (TFloatPoint{100, 50}));
  EXPECT_EQ(Level(2).NodeCentre(2), (TFloatPoint{100, 50}));
  // A transformed middle level: its node's inner centre, mapped through the levels above.
  Level(0).TransformationMethod = trMirrorX;
  Level(1).TransformationMethod = trPolarXtoR;
  const TFloatPoint expected = MirrorXFormula(145, 50, TopInner);
  EXPECT_EQ(Level(1).NodeCentre(1), expected);
  EXPECT_EQ(Level(2).NodeCentre(2), expected);
}

}  // namespace
