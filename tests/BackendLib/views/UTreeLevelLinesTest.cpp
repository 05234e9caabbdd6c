/*
 * Checks how a tree level places and draws overlay lines: the anchor points of a line, lines to
 * the parent, to siblings and through the record tiles, and norm lines and bands. The fixture
 * builds a small three-level tree with hand-set rectangles, so each expected coordinate can be
 * worked out from them. A test configures a line, calls one anchor or render method of a level,
 * and then compares the polygons kept by the recording renderer or the pixels painted on the
 * shared bitmap. Both outlive a single render call, so a test that draws several times clears
 * whichever of the two it compares.
 */
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/views/OverlayDrawingTesting.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "model/UDependencyCallback.h"
#include "ukiv/UKiv.h"
#include "views/UOverlayLines.h"
#include "views/UTreeLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TTreeBuilder;

// Opaque red with the alpha in the top byte. The polygon checks compare against this full value,
// while the pixel checks compare against 0xFF0000, without alpha.
constexpr uint32_t Red = 0xFFFF0000u;

// Callers have to name T, because a braced list passed to this parameter gives the compiler
// nothing to deduce it from.
template <class T>
TMemoryMappedFileArray<T> Array(std::vector<T> values) {
  return TMemoryMappedFileArray<T>(std::move(values));
}

// %g drops trailing zeros and keeps six significant digits, so 30 prints as "30" and 127.5 as
// "127.5", and float noise such as 29.99999 does not upset a text comparison.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Writes the points as "x,y" pairs with one space between them, in drawing order, so a wrong order
// or a doubled point shows up in the failure text. No points give an empty string.
std::string Points(const std::vector<TFloatPoint>& points) {
  std::string text;
  for (const TFloatPoint& p : points) text += (text.empty() ? "" : " ") + Number(p.X) + "," + Number(p.Y);
  return text;
}

// A top node over two middle nodes, the first with one record, the second with two. Every node has
// a margin of 10 pixels around its children (the records level has none); records fill the inner
// rectangles of their parents side by side.
class TreeLevelLines : public testing::Test {
 protected:
  // Declared first, so it exists before a tree, line or renderer is constructed and is destroyed
  // after them.
  lu_test::SeededUIDs Seeded;
  std::optional<TTreeBuilder> Tree;
  lu_test::TRecordingSoftwareRenderer Renderer{200, 100};
  TBitmap32 Bitmap;

  void SetUp() override {
    // The first argument lists the child counts level by level: the top has 2 children, and these
    // have 1 and 2. The second gives the records of the three deepest nodes. Tests that need
    // another shape call emplace again, which destroys this tree and the rectangles set below, so
    // they set their own.
    Tree.emplace(std::vector<std::vector<int32_t>>{{2}, {1, 2}}, std::vector<int32_t>{0, 1, 2});
    Top().NRect = Array<TFloatRect>({{0, 0, 200, 100}});
    Top().NInnerRect = Array<TFloatRect>({{10, 10, 190, 90}});
    Middle().NRect = Array<TFloatRect>({{10, 10, 100, 90}, {100, 10, 190, 90}});
    Middle().NInnerRect = Array<TFloatRect>({{20, 20, 90, 80}, {110, 20, 180, 80}});
    Records().NRect = Array<TFloatRect>({{20, 20, 90, 80}, {110, 20, 145, 80}, {145, 20, 180, 80}});
    // The bitmap has the same 200 by 100 size as the renderer and as the top node's outer
    // rectangle. The visualization anchors of 100 and 200 across and 50 and 100 down depend on
    // that.
    lu_test::ClearBitmap(Bitmap, 200, 100);
  }
  TTreeLevel& Top() { return (*Tree)[0]; }
  TTreeLevel& Middle() { return (*Tree)[1]; }
  TTreeLevel& Records() { return (*Tree)[2]; }
  // Hands the line to the level and returns a reference to it. The downcast holds because the
  // overlay just made is a TOverlayLine. Callers go on setting positions through the reference
  // after the line has been added.
  TOverlayLine& AddLine(TTreeLevel& level, TLineToNodesType type) {
    auto* line = static_cast<TOverlayLine*>(level.AddOverlay(std::make_unique<TOverlayLine>(&level)));
    line->lineToNodesType = type;
    line->LineColor.Color = Red;
    return *line;
  }
};

TEST_F(TreeLevelLines, AnchorsFollowTheOuterAndInnerRectanglesAndTheBitmap) {
  struct Row {
    const char* Name;
    TDivisionLabelPositionX X;
    float ExpectedX;
    TDivisionLabelPositionY Y;
    float ExpectedY;
  };
  // The node: outer 10..100 by 10..90, inner 20..90 by 20..80, on a bitmap of 200 by 100.
  const Row rows[] = {
      {"automatic start is the outer top left", lpxAuto, 10, lpyAuto, 10},
      {"outer edges", lpxLeft, 10, lpyTop, 10},
      {"centres", lpxCenter, 55, lpyCenter, 50},
      {"far outer edges", lpxRight, 100, lpyBottom, 90},
      {"start of the visualization", lpxLeftOfVisualization, 0, lpyTopOfVisualization, 0},
      {"centre of the visualization", lpxCenterOfVisualization, 100, lpyCenterOfVisualization, 50},
      {"end of the visualization", lpxRightOfVisualization, 200, lpyBottomOfVisualization, 100},
      {"outer edge of the near margin", lpxLeftOfLeftMargin, 10, lpyTopOfTopMargin, 10},
      {"middle of the near margin", lpxCenterOfLeftMargin, 15, lpyCenterOfTopMargin, 15},
      {"inner edge of the near margin", lpxRightOfLeftMargin, 20, lpyBottomOfTopMargin, 20},
      {"inner edge of the far margin", lpxLeftOfRightMargin, 90, lpyTopOfBottomMargin, 80},
      {"middle of the far margin", lpxCenterOfRightMargin, 95, lpyCenterOfBottomMargin, 85},
      {"outer edge of the far margin", lpxRightOfRightMargin, 100, lpyBottomOfBottomMargin, 90},
      {"near inner edge", lpxLeftOfInner, 20, lpyTopOfInner, 20},
      {"far inner edge", lpxRightOfInner, 90, lpyBottomOfInner, 80},
  };
  // One line serves all the rows, since each row overwrites both positions and the anchors are
  // computed afresh by each call. A margin centre is the mean of the outer and inner edges, for
  // example (90 + 100) / 2 = 95 on the right and (80 + 90) / 2 = 85 at the bottom.
  TOverlayLine line(&Middle());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    line.PositionX = row.X;
    line.PositionY = row.Y;
    // The arguments are the node's index, the size of the bitmap along this axis, the line, and
    // whether the end of the line is wanted instead of its start.
    EXPECT_EQ(Middle().AnchorX(0, 200, line, false, NoDependencyTracking), row.ExpectedX);
    EXPECT_EQ(Middle().AnchorY(0, 100, line, false, NoDependencyTracking), row.ExpectedY);
  }
}

TEST_F(TreeLevelLines, ANegativeNodeTurnsTheFarMarginAnchorsToTheNearMargin) {
  TOverlayLine line(&Middle());
  line.PositionX = lpxLeftOfRightMargin;
  line.PositionY = lpyBottomOfTopMargin;
  // The sign is looked up per node: node 0 is negative and mirrors its margin anchors, so x goes
  // from 90 to 20 and y from 20 to 80. Node 1 is positive and keeps 180 and 20, which are its own
  // inner edges.
  Middle().NUserSize = Array<double>({-5, 5});
  EXPECT_EQ(Middle().AnchorX(0, 200, line, false, NoDependencyTracking), 20) << "right of the left margin";
  EXPECT_EQ(Middle().AnchorY(0, 100, line, false, NoDependencyTracking), 80) << "top of the bottom margin";
  EXPECT_EQ(Middle().AnchorX(1, 200, line, false, NoDependencyTracking), 180) << "a positive node keeps its anchor";
  EXPECT_EQ(Middle().AnchorY(1, 100, line, false, NoDependencyTracking), 20);
}

TEST_F(TreeLevelLines, AnAutomaticEndTakesTheStartOrTheLinesToTheParent) {
  TOverlayLine line(&Middle());
  line.PositionX = lpxRight;
  line.PositionY = lpyBottom;
  // The end positions are left as constructed here. With no line to the parent on the level yet,
  // the end falls back to the line's own start, the right edge at 100 and the bottom at 90.
  EXPECT_EQ(Middle().AnchorX(0, 200, line, true, NoDependencyTracking), 100) << "the start position";
  EXPECT_EQ(Middle().AnchorY(0, 100, line, true, NoDependencyTracking), 90);

  AddLine(Middle(), lnToParent).PositionX = lpxLeftOfInner;
  TOverlayLine& last = AddLine(Middle(), lnToParent);
  last.PositionX = lpxCenter;
  last.PositionY = lpyTopOfInner;
  // Added last on purpose: if the type were ignored, this sibling line would win and x would be
  // 90, the right inner edge, instead of 55, the centre set by the second line to the parent.
  AddLine(Middle(), lnToSiblings).PositionX = lpxRightOfInner;
  EXPECT_EQ(Middle().AnchorX(0, 200, line, true, NoDependencyTracking), 55) << "the last line to the parent wins";
  EXPECT_EQ(Middle().AnchorY(0, 100, line, true, NoDependencyTracking), 20);

  // The top level keeps the start unless its frame has no number.
  TOverlayLine top(&Top());
  top.PositionX = lpxRight;
  top.PositionY = lpyBottom;
  EXPECT_EQ(Top().AnchorX(0, 200, top, true, NoDependencyTracking), 200);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Only the left inner edge is made NaN, yet both axes change: x moves from 200 to the outer left
  // at 0, and y from the bottom to the centre at 50. One missing edge therefore switches the
  // fallback for the whole top node.
  Top().NInnerRect = Array<TFloatRect>({{nan, 10, 190, 90}});
  EXPECT_EQ(Top().AnchorX(0, 200, top, true, NoDependencyTracking), 0) << "no left edge: the outer left";
  EXPECT_EQ(Top().AnchorY(0, 100, top, true, NoDependencyTracking), 50) << "no left edge: the centre";
}

TEST_F(TreeLevelLines, LinesToTheParentJoinTheAnchorsWithTheWidthRule) {
  struct Row {
    const char* Name;
    bool OnRecords;
    int32_t Width;
    TLineStyle Style;
    int32_t ExpectedWidth;  // -1: nothing drawn
  };
  // Width 1 means automatic: the middle level has one level below it and gets 1, the records level
  // has none and gets 0. A larger width is drawn one thinner, so 4 becomes 3. An expected 0 still
  // means that a polygon is recorded, which is why -1 marks the row without one.
  const Row rows[] = {
      {"automatic width is the number of levels below", false, 1, lsDefault, 1},
      {"automatic width on the deepest level is 0", true, 1, lsDefault, 0},
      {"a set width draws one less", false, 4, lsDefault, 3},
      {"no line style draws nothing", false, 4, lsNone, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Renderer.Polygons.clear();
    TTreeLevel& level = row.OnRecords ? Records() : Middle();
    TOverlayLine line(&level);
    line.LineColor.Color = Red;
    line.Width = row.Width;
    line.LineStyle = row.Style;
    line.PositionX = lpxCenter;
    line.PositionY = lpyTop;
    line.PositionToX = lpxCenter;
    line.PositionToY = lpyBottom;
    level.RenderLineToParent(Renderer, 0, &Bitmap, line, NoDependencyTracking);
    if (row.ExpectedWidth < 0) {
      EXPECT_TRUE(Renderer.Polygons.empty());
      continue;
    }
    ASSERT_EQ(Renderer.Polygons.size(), 1u);
    EXPECT_EQ(Renderer.Polygons[0].Width, row.ExpectedWidth);
    EXPECT_EQ(Renderer.Polygons[0].Colour, Red);
    // The first point belongs to the parent. For middle node 0 that is the top node's bottom
    // centre (100, 100), followed by the node's top centre (55, 10). For record 0 the parent is
    // middle node 0, whose bottom centre is (55, 90).
    const std::string expected = row.OnRecords ? "55,90 55,20" : "100,100 55,10";
    EXPECT_EQ(Points(Renderer.Polygons[0].Points), expected) << "from the node's top centre to the parent's bottom";
  }
}

TEST_F(TreeLevelLines, AStippledLineIsDrawnInDashesWithGapsAsLong) {
  TOverlayLine line(&Records());
  line.LineColor.Color = Red;
  line.Width = 3;
  line.LineStyle = lsStippleDefault;
  line.PositionX = lpxCenter;
  line.PositionY = lpyTop;
  line.PositionToX = lpxCenter;
  line.PositionToY = lpyBottom;
  Records().RenderLineToParent(Renderer, 0, &Bitmap, line, NoDependencyTracking);
  // 70 pixels from (55, 90) up to (55, 20): twelve dashes of 3, the last one cut short.
  ASSERT_EQ(Renderer.Polygons.size(), 12u);
  // Dash and gap are 3 pixels each, so dash i starts at y = 90 - 6 * i: dash 1 at 84 and dash 11
  // at 24. A thirteenth would start at 18, beyond the end at 20.
  EXPECT_EQ(Points(Renderer.Polygons[0].Points), "55,90 55,87");
  EXPECT_EQ(Points(Renderer.Polygons[1].Points), "55,84 55,81");
  EXPECT_EQ(Points(Renderer.Polygons[11].Points), "55,24 55,21");
  // Width 3 is drawn as 2 by the same one-less rule as for a solid line.
  for (const auto& dash : Renderer.Polygons) EXPECT_EQ(dash.Width, 2);
  EXPECT_EQ(lu_test::Rgb(Bitmap, 55, 88), 0xFF0000u);
  EXPECT_EQ(lu_test::Rgb(Bitmap, 55, 85), 0xFFFFFFu) << "a gap";
}

TEST_F(TreeLevelLines, ALineToTheParentIsPaintedAndANodeWithoutAreaDrawsNone) {
  TOverlayLine line(&Middle());
  line.LineColor.Color = Red;
  line.Width = 2;
  line.PositionX = lpxCenter;
  line.PositionY = lpyTop;
  line.PositionToX = lpxCenter;
  line.PositionToY = lpyTop;
  // Node 1 now has equal left and right edges but keeps its height, so a zero width alone must be
  // enough to suppress the line. Node 0 keeps its area for the second half of the test.
  Middle().NRect = Array<TFloatRect>({{10, 10, 100, 90}, {100, 10, 100, 90}});
  Middle().RenderLineToParent(Renderer, 1, &Bitmap, line, NoDependencyTracking);
  EXPECT_EQ(lu_test::PaintedPixels(Bitmap), 0) << "a node of width 0";
  line.PositionToX = lpxLeft;
  Middle().RenderLineToParent(Renderer, 0, &Bitmap, line, NoDependencyTracking);
  // From (55, 10) to the parent's top left (0, 0): a slanted, antialiased line.
  EXPECT_GT(lu_test::PaintedPixels(Bitmap), 40);
  EXPECT_EQ(lu_test::Rgb(Bitmap, 150, 80), 0xFFFFFFu);
}

TEST_F(TreeLevelLines, NormLinesAndBandsLieAtTheirPercentageOfTheNode) {
  struct Row {
    const char* Name;
    TNormDirection Direction;
    const char* Norm;
    const char* End;  // null: a line
    std::vector<int32_t> PaintedColumns;
    std::vector<int32_t> WhiteColumns;
  };
  // The middle node spans columns 10 to 100.
  const Row rows[] = {
      {"a vertical line at 0 % is on the left edge", ndirVertical, "0", nullptr, {10}, {11, 54, 99}},
      {"a vertical line at 50 %", ndirVertical, "50", nullptr, {55}, {10, 54, 56}},
      {"a band from 20 to 80 % fills the middle three fifths",
       ndirVertical,
       "20",
       "80",
       {28, 60, 81},
       {10, 26, 83, 99}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Paint from the previous row would otherwise fail the white columns of this one. The recorded
    // polygons may pile up, as only pixels are read here.
    lu_test::ClearBitmap(Bitmap, 200, 100);
    TOverlayLine line(&Middle());
    line.lineToNodesType = lnNormLine;
    line.NormDirection = row.Direction;
    line.LineColor.Color = Red;
    line.Width = 2;
    line.NormExpressionObj = lu_test::CompileKiv(row.Norm);
    // Without an end expression the norm expression gives the position of a single line; with one,
    // the two expressions bound a filled band.
    if (row.End != nullptr) {
      line.NormEndExpression.SetText(row.End);
      line.NormEndExpressionObj = lu_test::CompileKiv(row.End);
    }
    Middle().RenderNormLine(Renderer, 0, &Bitmap, line, NoDependencyTracking);
    for (const int32_t x : row.PaintedColumns) EXPECT_EQ(lu_test::Rgb(Bitmap, x, 50), 0xFF0000u) << "column " << x;
    for (const int32_t x : row.WhiteColumns) EXPECT_EQ(lu_test::Rgb(Bitmap, x, 50), 0xFFFFFFu) << "column " << x;
  }
}

TEST_F(TreeLevelLines, AHorizontalNormLineRunsAcrossAndAFailingExpressionDrawsNothing) {
  TOverlayLine line(&Middle());
  line.lineToNodesType = lnNormLine;
  line.NormDirection = ndirHorizontal;
  line.LineColor.Color = Red;
  line.Width = 2;
  line.NormExpressionObj = lu_test::CompileKiv("25");
  Middle().RenderNormLine(Renderer, 0, &Bitmap, line, NoDependencyTracking);
  ASSERT_EQ(Renderer.Polygons.size(), 1u);
  // The percentage counts from the top: 10 + 25 % of the height of 80 is 30. The line runs across
  // the whole outer rectangle, starting at its right edge.
  EXPECT_EQ(Points(Renderer.Polygons[0].Points), "100,30 10,30");
  EXPECT_EQ(lu_test::Rgb(Bitmap, 50, 30), 0xFF0000u);

  // Stippled in the margin only: from the inner right edge to the outer right edge, in dashes.
  Renderer.Polygons.clear();
  line.LineStyle = lsStippleDefault;
  line.StippleInMarginOnly = true;
  Middle().RenderNormLine(Renderer, 0, &Bitmap, line, NoDependencyTracking);
  // The margin is 10 pixels wide, from 100 back to 90, which leaves room for dashes at 100 and 94.
  // They are 3 long although this line's Width is 2, as they are for the line of Width 3 to the
  // parent, so dash length does not follow the width in these cases.
  ASSERT_EQ(Renderer.Polygons.size(), 2u);
  EXPECT_EQ(Points(Renderer.Polygons[0].Points), "100,30 97,30");
  EXPECT_EQ(Points(Renderer.Polygons[1].Points), "94,30 91,30");

  Renderer.Polygons.clear();
  // One expression breaks off after its operator, the other is the word error. Both calls come
  // before the single check, so a polygon from either of them fails it.
  line.NormExpressionObj = lu_test::CompileKiv("1 / ");
  Middle().RenderNormLine(Renderer, 0, &Bitmap, line, NoDependencyTracking);
  line.NormExpressionObj = lu_test::CompileKiv("error");
  Middle().RenderNormLine(Renderer, 0, &Bitmap, line, NoDependencyTracking);
  EXPECT_TRUE(Renderer.Polygons.empty());
}

TEST_F(TreeLevelLines, SiblingLinesSkipEmptyChildrenUnlessTheEmptyStyleIsTheDefault) {
  // Three middle nodes under the top; the second has no records.
  Tree.emplace(std::vector<std::vector<int32_t>>{{3}, {1, 0, 1}}, std::vector<int32_t>{0, 1});
  Top().NRect = Array<TFloatRect>({{0, 0, 200, 100}});
  Top().NInnerRect = Array<TFloatRect>({{0, 0, 200, 100}});
  Middle().NRect = Array<TFloatRect>({{0, 0, 60, 100}, {60, 0, 120, 100}, {120, 0, 180, 100}});
  // Equal rectangles mean no margins, so the sibling anchors are simply the centres at x = 30, 90
  // and 150.
  Middle().NInnerRect = Middle().NRect;
  // The leaf counts are set by hand to match the tree. The 0 is what marks the second node as
  // empty, as its rectangle is as large as the others.
  Middle().NLeafCount = Array<int32_t>({1, 0, 1});
  struct Row {
    const char* Name;
    TLineStyle EmptyStyle;
    std::vector<std::string> Polylines;
  };
  // Each joined pair contributes both of its ends to one polyline, so with the default style the
  // middle centre (90, 50) appears twice. With another style the empty node drops out and a single
  // pair remains.
  const Row rows[] = {
      {"the default style joins every pair", lsDefault, {"30,50 90,50 90,50 150,50"}},
      {"another style bridges from the first to the third", lsStippleDefault, {"30,50 150,50"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Renderer.Polygons.clear();
    TOverlayLine line(&Middle());
    line.lineToNodesType = lnToSiblings;
    line.LineColor.Color = Red;
    line.PositionX = lpxCenter;
    line.PositionY = lpyCenter;
    line.EmptyLineStyle = row.EmptyStyle;
    // The call goes to the parent level with the parent's index, while the line itself belongs to
    // the level of the children being joined.
    Top().RenderLineToSiblings(Renderer, 0, &Bitmap, line, NoDependencyTracking);
    std::vector<std::string> drawn;
    for (const auto& polygon : Renderer.Polygons) {
      drawn.push_back(Points(polygon.Points));
      EXPECT_EQ(polygon.Width, 1) << "automatic width: one level below, at least 1";
    }
    EXPECT_EQ(drawn, row.Polylines);
  }
}

TEST_F(TreeLevelLines, CurvedSegmentsRunFromEachChildToTheNext) {
  Tree.emplace(std::vector<std::vector<int32_t>>{{3}, {1, 1, 1}}, std::vector<int32_t>{0, 1, 2});
  Top().NRect = Array<TFloatRect>({{0, 0, 200, 100}});
  Top().NInnerRect = Array<TFloatRect>({{0, 0, 200, 100}});
  // The second child is only 40 high, so its centre is (90, 20) and the segments slope. On a level
  // row of centres the line types would have no height difference to bridge.
  Middle().NRect = Array<TFloatRect>({{0, 0, 60, 100}, {60, 0, 120, 40}, {120, 0, 180, 100}});
  Middle().NInnerRect = Middle().NRect;
  for (const TLineType type : {ltStraight, ltQuarterEllips, ltCosine, ltCosine2, ltRightAngle}) {
    SCOPED_TRACE(type.ToInt());
    Renderer.Polygons.clear();
    TOverlayLine line(&Middle());
    line.lineToNodesType = lnToSiblings;
    line.Transform = true;
    line.LineToParentType = type;
    line.PositionX = lpxCenter;
    line.PositionY = lpyCenter;
    line.EmptyLineStyle = lsDefault;
    Top().RenderLineToSiblings(Renderer, 0, &Bitmap, line, NoDependencyTracking);
    ASSERT_EQ(Renderer.Polygons.size(), 1u);
    const std::vector<TFloatPoint>& points = Renderer.Polygons[0].Points;
    // Two segments with two ends each give at least four points, and a curved type may add more in
    // between. The shared joint appears twice, so the x check below has to allow equal neighbours.
    ASSERT_GE(points.size(), 4u);
    EXPECT_EQ(Points({points.front()}), "30,50") << "from the first child";
    EXPECT_EQ(Points({points.back()}), "150,50") << "to the last";
    for (size_t i = 1; i < points.size(); ++i) EXPECT_LE(points[i - 1].X, points[i].X) << "never back";
  }
}

TEST_F(TreeLevelLines, TileLinesJoinTheNodesInRecordOrderAndSkipNodesWithoutARecord) {
  struct Row {
    const char* Name;
    std::vector<int32_t> Records;  // of the three records-level nodes
    std::string Expected;          // empty: nothing drawn
  };
  // The records-level nodes are centred at x = 55, 127.5 and 162.5.
  const Row rows[] = {
      {"in the order of the records", {2, 0, 1}, "127.5,50 162.5,50 162.5,50 55,50"},
      {"an empty node is left out", {1, -1, 0}, "162.5,50 55,50"},
      {"only empty nodes", {-1, -1, -1}, ""},
      {"the placeholder record of an empty chart", {-4, -1, -4}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Renderer.Polygons.clear();
    std::vector<TDataRecord> records;
    for (const int32_t r : row.Records) records.emplace_back(r);
    Records().NRecord = Array<TDataRecord>(records);
    // Every row adds another line to the top level and the earlier ones stay there. Finding a
    // single polygon below also shows that just the line passed in is drawn.
    TOverlayLine& line = AddLine(Top(), lnTiles);
    line.PositionX = lpxCenter;
    line.PositionY = lpyCenter;
    line.Width = 3;
    Top().RenderTileLines(Renderer, &Bitmap, line, NoDependencyTracking);
    if (row.Expected.empty()) {
      EXPECT_TRUE(Renderer.Polygons.empty());
      continue;
    }
    ASSERT_EQ(Renderer.Polygons.size(), 1u) << "one polyline for all the tiles";
    EXPECT_EQ(Points(Renderer.Polygons[0].Points), row.Expected);
    // Tile lines use Width as it is, unlike lines to the parent, where a Width of 4 is drawn as 3.
    EXPECT_EQ(Renderer.Polygons[0].Width, 3) << "the width unchanged";
    EXPECT_EQ(Renderer.Polygons[0].Colour, Red);
  }
}

TEST_F(TreeLevelLines, TileLinesOverAnEmptyChartDrawNothing) {
  // The empty chart: a top node over one placeholder node whose record is -4.
  TTreeBuilder empty({{1}}, std::vector<int32_t>{-4});
  empty[0].NRect = Array<TFloatRect>({{0, 0, 200, 100}});
  empty[0].NInnerRect = Array<TFloatRect>({{0, 0, 200, 100}});
  // The placeholder gets a full-size rectangle, so it is its record of -4 and not a lack of area
  // that keeps the line from being drawn.
  empty[1].NRect = Array<TFloatRect>({{0, 0, 200, 100}});
  TOverlayLine line(&empty[0]);
  line.lineToNodesType = lnTiles;
  empty[0].RenderTileLines(Renderer, &Bitmap, line, NoDependencyTracking);
  EXPECT_TRUE(Renderer.Polygons.empty());
  EXPECT_EQ(lu_test::PaintedPixels(Bitmap), 0);
}

}  // namespace
