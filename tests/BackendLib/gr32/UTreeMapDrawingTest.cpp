/*
 * Checks the drawing code by writing each request down as text and comparing the list with literal
 * strings. A recording renderer collects polygons, rectangles, shadows and gradients, while a
 * recording bitmap takes direct lines and appends them to the renderer's own list, so one list
 * shows the order across both. The mapping and curve tests need no recorder: they compare
 * coordinates within a tolerance, or the point list as text. The warp test instead uses a real
 * renderer and reads pixels back.
 */
#include "gr32/UTreeMapDrawing.h"

#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using testing::EndsWith;
using testing::StartsWith;

namespace {

// Eight hex digits and the terminating zero fill the nine bytes exactly; leading zeros are kept,
// so a colour with zero alpha still has its full width in the expected strings.
std::string Hex(uint32_t value) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// The %g format keeps six significant digits and drops trailing zeros, which is why whole
// coordinates appear as "50" and a midpoint as "29.5". Differences beyond six digits cannot fail a
// test that compares this text.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string RectText(const TFloatRect& r) {
  return Number(r.Left) + "," + Number(r.Top) + "," + Number(r.Right) + "," + Number(r.Bottom);
}

// Writes down what is asked of it instead of drawing.
class TRecordingRenderer : public TRenderObject {
 public:
  // One string per recorded call, in call order. Tests hand the address of this vector to the
  // recording bitmap, so the renderer must outlive any drawing on that bitmap.
  std::vector<std::string> Calls;

  // The text holds the fill flag, colour, width and every point, but not the bitmap. Tests that go
  // only through the renderer can therefore pass a null bitmap.
  void DrawPolygon(std::vector<TFloatPoint>& points, bool fill, uint32_t colour, int32_t lineWidth,
                   TBitmap32Base*) override {
    std::string text = std::string("polygon ") + (fill ? "filled " : "") + Hex(colour) + " w" +
                       std::to_string(lineWidth) + ":";
    for (const auto& p : points) text += " " + Number(p.X) + "," + Number(p.Y);
    Calls.push_back(text);
  }
  void DrawRect(TBitmap32Base*, double x1, double y1, double x2, double y2, uint32_t colour, bool filled) override {
    Calls.push_back(std::string("rect ") + (filled ? "filled " : "") + Hex(colour) + ": " + Number(x1) + "," +
                    Number(y1) + "," + Number(x2) + "," + Number(y2));
  }
  // The colour and both extents are recorded, so a glow, which arrives through this same call, can
  // be told from a shadow by its colour and by the missing "offset". The two float arguments are
  // left out of the text.
  void DrawShadow(const TFloatRect& rect, int32_t extentX, int32_t extentY, uint32_t colour, bool offset, float,
                  float, TBitmap32Base*) override {
    Calls.push_back("shadow " + Hex(colour) + " " + std::to_string(extentX) + "x" + std::to_string(extentY) +
                    (offset ? " offset" : "") + ": " + RectText(rect));
  }
  // Only the first rectangle is written down; the second one and the two floats are ignored, so an
  // expected string says nothing about them.
  void DrawGradient(const TFloatRect& rectA, const TFloatRect&, int32_t intensity, int32_t extentMode, int32_t kind,
                    float, float, TBitmap32Base*) override {
    Calls.push_back("gradient " + std::to_string(intensity) + " mode " + std::to_string(extentMode) + " kind " +
                    std::to_string(kind) + ": " + RectText(rectA));
  }
  // Labels and scaled fills are overridden without being recorded, so a test would not notice
  // either of them being drawn.
  int32_t DrawLabel(const IModelSettings*, const std::string&, const TRect&, TDrawTextParams, TBitmap32Base*, bool,
                    bool, uint32_t, uint32_t, bool, uint32_t, int32_t, int32_t, const TRect&, bool) override {
    return 1;
  }
  void FillScaledRect(const TFloatRect&, uint32_t, uint32_t, bool, float, float, TBitmap32Base*) override {}
};

// A bitmap that writes its direct lines down.
class TLineRecordingBitmap : public TBitmap32 {
 public:
  // Must be set before anything is drawn on the bitmap, because Line follows it without a null
  // check. Pointing it at the renderer's list is what interleaves lines with polygons in true
  // order.
  std::vector<std::string>* Calls = nullptr;
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) override {
    Calls->push_back("line " + Hex(colour) + ": " + std::to_string(x1) + "," + std::to_string(y1) + " " +
                     std::to_string(x2) + "," + std::to_string(y2));
  }
};

// Joins points as "x,y" pairs with single spaces and no leading space, unlike the recorded polygon
// text, where a space comes before each point.
std::string PointsText(const TPointList& points) {
  std::string text;
  for (const auto& p : points) text += (text.empty() ? "" : " ") + Number(p.X) + "," + Number(p.Y);
  return text;
}

}  // namespace

// In the layout, x says how far out a point lies and y how far round it is, starting at the top
// and going clockwise. In the square of 100, y 25 lands on the right and y 50 at the bottom. The
// radius follows the square root of x, so x 50 gives about 35.36 rather than 25, and the point
// lies at y 14.64.
TEST(PolarMapping, PointsOfALayoutMapOntoTheDisc) {
  const TFloatRect square{0, 0, 100, 100};
  const struct {
    const char* name;
    TFloatRect r;
    float x, y;
    float outX, outY;
  } rows[] = {
      {"outer edge at the start is the top", square, 100, 0, 50, 0},
      {"outer edge half way round is the bottom", square, 100, 50, 50, 100},
      {"a quarter round is the right", square, 100, 25, 100, 50},
      {"x 0 is the centre", square, 0, 37, 50, 50},
      // u = 25, radius sqrt(25 * 50): equal widths cover equal areas.
      {"half the width covers half the disc's area", square, 50, 0, 50, 50 - std::sqrt(1250.0f)},
      {"a wide rect takes b as the outer radius", TFloatRect{0, 0, 200, 100}, 200, 50, 100, 100},
      {"a rect 2 pixels across maps to its centre", TFloatRect{10, 10, 12, 60}, 2, 30, 11, 35},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    float x = 0;
    float y = 0;
    PolarFromLayout(row.x, row.y, row.r, x, y);
    EXPECT_NEAR(x, row.outX, 1e-3);
    EXPECT_NEAR(y, row.outY, 1e-3);
  }
}

// The inverse reports success through its result and the layout point through its two reference
// arguments. Centre, outside, rim and NaN are checked first, then round trips through both
// mappings.
TEST(PolarMapping, TheInverseReturnsToTheLayoutAndRefusesOutsideTheDisc) {
  const TFloatRect square{0, 0, 100, 100};
  float x = 0;
  float y = 0;
  // At the centre the angle has no meaning, so this fixes which value is returned: the full turn,
  // 0 + 2 * 50 = 100, and not 0.
  ASSERT_TRUE(LayoutFromPolar(50, 50, x, y, square));
  EXPECT_FLOAT_EQ(x, 0);
  EXPECT_FLOAT_EQ(y, 100) << "the centre is (r.left, r.top + 2b)";
  // The corner is about 70.7 from the centre, beyond the radius of 50. A refusal also overwrites
  // both outputs with -1, so a caller cannot go on using the values of an earlier success.
  EXPECT_FALSE(LayoutFromPolar(100, 100, x, y, square));
  EXPECT_EQ(x, -1);
  EXPECT_EQ(y, -1);
  // This point is 49.8 from the centre. With a radius of 50 the limit is 49.5, so it is refused
  // although it lies inside the circle itself.
  EXPECT_FALSE(LayoutFromPolar(50, 0.2f, x, y, square)) << "within half a pixel of the rim is outside";
  EXPECT_FALSE(LayoutFromPolar(std::numeric_limits<float>::quiet_NaN(), 50, x, y, square));

  // The samples stay away from x 0, where the angle is lost, and from the refused rim: even x 95
  // in the square gives a radius of about 48.7, under the limit of 49.5.
  const struct {
    const char* name;
    TFloatRect r;
    float x, y;
  } rows[] = {
      {"square, a quarter round", square, 80, 25},
      {"square, past half way", square, 60, 70},
      {"square, before the top again", square, 95, 95},
      {"wide rect", TFloatRect{10, 20, 210, 120}, 150, 60},
      {"tall rect", TFloatRect{0, 0, 80, 300}, 40, 200},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    float px = 0;
    float py = 0;
    PolarFromLayout(row.x, row.y, row.r, px, py);
    ASSERT_TRUE(LayoutFromPolar(px, py, x, y, row.r));
    EXPECT_NEAR(x, row.x, 0.01);
    EXPECT_NEAR(y, row.y, 0.01);
    // The transposed variant takes y as the radius.
    ASSERT_TRUE(LayoutFromPolarTransposed(py, px, y, x, TFloatRect{row.r.Top, row.r.Left, row.r.Bottom, row.r.Right}));
    // The transposed call swaps the point, the outputs and the rectangle's axes alike, so the same
    // layout point is expected again. It has overwritten x and y, which makes these checks
    // independent of the ones before.
    EXPECT_NEAR(x, row.x, 0.01);
    EXPECT_NEAR(y, row.y, 0.01);
  }
}

// The arguments are left, width, top and height, so the box runs from 10,20 to 110,60. Right angle
// starts at the near corner for t 0, while the other types start at the far one; code that joins
// curves of different types has to allow for that. At t 0.2 it has gone 16 of the 40 units down
// and nothing across.
TEST(Curves, CurvePointsRunBetweenTheCornersOfTheirBox) {
  const struct {
    const char* name;
    TLineType type;
    float t;
    float x, y;
  } rows[] = {
      {"straight at 0 is the far corner", ltStraight, 0, 110, 60},
      {"straight at 1 is the near corner", ltStraight, 1, 10, 20},
      {"straight half way", ltStraight, 0.5f, 60, 40},
      {"quarter ellipse at 0", ltQuarterEllips, 0, 110, 60},
      {"quarter ellipse at 1", ltQuarterEllips, 1, 10, 20},
      {"quarter ellipse half way", ltQuarterEllips, 0.5f, 10 + 100 * std::sqrt(0.5f), 60 - 40 * std::sqrt(0.5f)},
      {"cosine at 0", ltCosine, 0, 110, 60},
      {"cosine half way", ltCosine, 0.5f, 60, 40},
      {"cosine at 1", ltCosine, 1, 10, 20},
      {"second cosine at 0", ltCosine2, 0, 110, 60},
      {"second cosine at 1", ltCosine2, 1, 10, 20},
      {"right angle at 0 is the near corner", ltRightAngle, 0, 10, 20},
      {"right angle half way is the centre", ltRightAngle, 0.5f, 60, 40},
      {"right angle at a fifth goes down first", ltRightAngle, 0.2f, 10, 36},
      {"right angle at 1 is the far corner", ltRightAngle, 1, 110, 60},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TFloatPoint p = CurvePoint(10, 100, 20, 40, row.t, row.type);
    EXPECT_NEAR(p.X, row.x, 1e-3);
    EXPECT_NEAR(p.Y, row.y, 1e-3);
  }
}

TEST(Curves, SubdivisionSplitsOnceAndThenUntilHalfAPixel) {
  TPointList points;
  // The curve starts at its second point, because t 0 is the far corner, and ends at the first.
  // The repeated middle is part of the expected result, so removing duplicates in the subdivision
  // would change this and the frame strings too.
  AddCurve({0, 0}, {100, 40}, TCoordinateTransform{}, points, ltStraight);
  EXPECT_EQ(PointsText(points), "100,40 50,20 50,20 50,20 0,0")
      << "a straight line under the identity: the ends and the middle three times";

  // AddCurve and AddCurveBackward append to the list, so it has to be emptied before each new
  // curve.
  points.clear();
  AddCurveBackward({0, 0}, {100, 40}, TCoordinateTransform{}, points, ltStraight);
  EXPECT_EQ(PointsText(points), "0,0 50,20 50,20 50,20 100,40");

  // A bent curve needs more points, each piece within half a pixel of straight.
  points.clear();
  AddCurve({0, 0}, {200, 200}, TCoordinateTransform{}, points, ltQuarterEllips);
  // A straight piece already gives five points, so more than five shows that the bend caused
  // further splits, and the upper limit shows that splitting stops once the pieces are flat
  // enough.
  EXPECT_GT(points.size(), 5u);
  EXPECT_LT(points.size(), 200u);

  // A polar transform bends a straight layout line.
  const TFloatRect disc{0, 0, 400, 400};
  TCoordinateTransform polar;
  // The lambda refers to the disc by reference, so the transform must not be used after the disc
  // is gone.
  polar.Map = [&](int32_t, float x, float y) {
    TFloatPoint p;
    PolarFromLayout(x, y, disc, p.X, p.Y);
    return p;
  };
  points.clear();
  // Both ends of this line map to the top of the disc, 200,0, so the ends alone would look like a
  // piece of no length. The first, unconditional split finds the middle at the bottom, 200,400,
  // and from there the rim is followed.
  AddCurve({400, 0}, {400, 400}, polar, points, ltStraight);
  EXPECT_GT(points.size(), 20u) << "the rim of the disc";
  for (const auto& p : points) EXPECT_NEAR(std::hypot(p.X - 200, p.Y - 200), 200, 0.5);
}

// A mapping that gives NaN, infinity or an ever-changing value may never meet the flatness test.
// These rows require that the subdivision still ends, with a limited list that holds finite points
// only.
TEST(Curves, ATransformWithoutNumbersGivesABoundedList) {
  const struct {
    const char* name;
    std::function<TFloatPoint(int32_t, float, float)> map;
    // An upper bound and not an exact count. With 0 the list has to be empty; 4 * 4096 allows
    // 16384 points where some part of the line can still be mapped.
    size_t most;
  } rows[] = {
      {"NaN everywhere", [](int32_t, float, float) { return TFloatPoint{NAN, NAN}; }, 0},
      {"infinite everywhere", [](int32_t, float, float) { return TFloatPoint{INFINITY, 0}; }, 0},
      {"NaN on one half",
       [](int32_t, float x, float y) { return x < 50 ? TFloatPoint{NAN, y} : TFloatPoint{x, y}; }, 4 * 4096},
      {"never flat", [](int32_t, float x, float y) { return TFloatPoint{x, y + 1000 * std::sin(x * 1e4f)}; },
       4 * 4096},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TCoordinateTransform transform;
    transform.Map = row.map;
    TPointList points;
    AddCurve({0, 0}, {100, 100}, transform, points, ltStraight);
    EXPECT_LE(points.size(), row.most);
    for (const auto& p : points) EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
  }
}

// A connector is normally a closed outline: out along the curve and back along the same points,
// ten points for a straight one that has been split. Without a transform, a straight connector
// needs just its two corners.
TEST(Connectors, ConnectorsRunThereAndBackUnlessStraightAndUntransformed) {
  const TFloatRect r{10, 20, 50, 60};
  TPointList points;
  AddConnector(points, r, TCoordinateTransform{}, false, ltStraight, lsDefault);
  EXPECT_EQ(PointsText(points), "50,60 10,20") << "the two corners, bottom-right first";
  points.clear();
  AddConnector(points, r, TCoordinateTransform{}, true, ltStraight, lsDefault);
  EXPECT_EQ(PointsText(points), "50,60 30,40 30,40 30,40 10,20 10,20 30,40 30,40 30,40 50,60");
  points.clear();
  AddConnector(points, r, TCoordinateTransform{}, false, ltCosine, lsNone);
  EXPECT_TRUE(points.empty());

  TRecordingRenderer renderer;
  DrawConnector(renderer, nullptr, r, TCoordinateTransform{}, 0xff112233u, 2, false, ltStraight, lsNone);
  EXPECT_TRUE(renderer.Calls.empty());
  // The box is 40 by 40, so its diagonal is about 56.6 pixels long. The null bitmap is fine here
  // because the recorder ignores it.
  DrawConnector(renderer, nullptr, r, TCoordinateTransform{}, 0xff112233u, 2, false, ltStraight, lsStippleDefault);
  // A stippled connector is drawn in dashes: about 57 pixels make ten of them.
  ASSERT_EQ(renderer.Calls.size(), 10u);
  // The first dash starts at the bottom-right corner and the last one ends at the top-left, so the
  // dashes run along the line once and do not come back.
  EXPECT_THAT(renderer.Calls[0], StartsWith("polygon ff112233 w2: 50,60 "));
  EXPECT_THAT(renderer.Calls[9], EndsWith(" 10,20"));
}

TEST(Frames, FramesDrawTheirSidesInOrder) {
  // Sets the four side flags and leaves the other settings at their defaults, so the rows differ
  // only in which sides are drawn.
  const auto sides = [](bool left, bool right, bool top, bool bottom) {
    TRectangleDrawSettings s;
    s.LineLeft = left;
    s.LineRight = right;
    s.LineTop = top;
    s.LineBottom = bottom;
    return s;
  };
  const TRectangleDrawSettings all = sides(true, true, true, true);
  // With a chart of 200 by 100 and width 1, the oversized rectangle is held to 1,1,199,99. When
  // all sides are wide they share one polygon of 20 points, five per side. A lone top side stops
  // one pixel short, at 49, so its middle is 29.5.
  const struct {
    const char* name;
    TFloatRect r;
    int32_t width;
    bool transformed;
    bool fill;
    TRectangleDrawSettings overlay;
    std::vector<std::string> calls;
  } rows[] = {
      {"all sides of width 1 are one rectangle, edges rounded up", {10.2f, 20.5f, 50.1f, 60}, 1, false, false, all,
       {"rect ff0000ff: 11,21,51,60"}},
      {"a fill is one filled rectangle", {10, 20, 50, 60}, 1, false, true, sides(false, false, false, false),
       {"rect filled ff0000ff: 10,20,50,60"}},
      {"kept inside the chart by the width", {-5, -5, 500, 400}, 1, false, false, all,
       {"rect ff0000ff: 1,1,199,99"}},
      {"only the left and top end one pixel short", {10, 20, 50, 60}, 1, false, false,
       sides(true, false, true, false), {"line ff0000ff: 10,59 10,20", "line ff0000ff: 10,20 49,20"}},
      {"only the right and bottom keep their edges", {10, 20, 50, 60}, 1, false, false,
       sides(false, true, false, true), {"line ff0000ff: 50,20 50,60", "line ff0000ff: 50,60 10,60"}},
      {"wide sides go through the polygon, right, bottom, left, top", {10, 20, 50, 60}, 3, false, false, all,
       {"polygon ff0000ff w3: 50,20 50,40 50,40 50,40 50,60 50,60 30,60 30,60 30,60 10,60 10,60 10,40 10,40 10,40 "
        "10,20 10,20 30,20 30,20 30,20 50,20"}},
      {"wide single sides are drawn one by one", {10, 20, 50, 60}, 3, false, false, sides(false, false, true, false),
       {"polygon ff0000ff w3: 10,20 29.5,20 29.5,20 29.5,20 49,20"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TRecordingRenderer renderer;
    renderer.ChartWidth = 200;
    renderer.ChartHeight = 100;
    TLineRecordingBitmap bitmap;
    // Width-1 single sides go straight to the bitmap and wide ones to the renderer; sharing the
    // list lets one expected vector cover both routes.
    bitmap.Calls = &renderer.Calls;
    DrawFrame(renderer, &bitmap, row.r, TCoordinateTransform{}, 0xff0000ffu, row.width, row.transformed, row.fill,
              row.overlay);
    EXPECT_EQ(renderer.Calls, row.calls);
  }
}

// The bitmap holds one tile, so a line drawn directly on it needs tile coordinates: x 110 - 100 =
// 10, y 60 - 50 = 10 and 90 - 50 = 40. The polygon for the slanted edge still starts at 110, so
// chart coordinates are what the renderer is given.
TEST(Frames, ThinEdgesSubtractTheTileOrigin) {
  TRecordingRenderer renderer;
  renderer.Left = 100;
  renderer.Top = 50;
  renderer.ChartWidth = 1000;
  renderer.ChartHeight = 1000;
  TLineRecordingBitmap bitmap;
  bitmap.Calls = &renderer.Calls;
  TPointList points;
  DrawEdge(renderer, {110, 60}, {110, 90}, true, &bitmap, 0xff000000u, TCoordinateTransform{}, false, points, 1,
           false);
  DrawEdge(renderer, {110, 60}, {140, 90}, true, &bitmap, 0xff000000u, TCoordinateTransform{}, false, points, 1,
           false);
  ASSERT_EQ(renderer.Calls.size(), 2u);
  EXPECT_EQ(renderer.Calls[0], "line ff000000: 10,10 10,40");
  EXPECT_EQ(renderer.Calls[1].substr(0, 24), "polygon ff000000 w1: 110") << "a slanted edge is a polygon";
  EXPECT_TRUE(points.empty()) << "drawn and emptied";
}

// The expected order is fill, shadow, gradient, glow and then border, so the border stays on top.
// The glow is recorded as a second shadow without offset, and it remains when the application's
// shadows and gradients are switched off.
TEST(RectangleOverlays, TheLayersComeInOrderWithTheirSettings) {
  TRectangleDrawSettings everything;
  // An own width of 0 hands the choice to the default width passed in: 5 gives borders 3 wide, and
  // 1 gives plain rectangles. The plain overlay keeps its own width and draws a thin border even
  // with a default of 5.
  everything.RectangleWidth = 0;
  everything.FillRectangle = true;
  everything.FillRectColor = 0xff00ff00u;
  everything.DisplayShadow = true;
  everything.DisplayGradient = true;
  everything.DisplayGlow = true;
  TRectangleDrawSettings plain;
  const struct {
    const char* name;
    TRectangleDrawSettings overlay;
    int32_t defaultWidth;
    bool shadowsAndGradients;
    bool transformed;
    std::vector<std::string> calls;
  } rows[] = {
      {"width 0 and a default of 5 draw 3-pixel borders", everything, 5, true, false,
       {"polygon filled ff00ff00 w3: 50,20 50,40 50,40 50,40 50,60 50,60 30,60 30,60 30,60 10,60 10,60 10,40 10,40 "
        "10,40 10,20 10,20 30,20 30,20 30,20 50,20",
        "shadow ff000000 5x4 offset: 10,20,50,60", "gradient 74 mode 1 kind 2: 10,20,50,60",
        "shadow ffffff00 10x10: 10,20,50,60",
        "polygon ff808080 w3: 50,20 50,40 50,40 50,40 50,60 50,60 30,60 30,60 30,60 10,60 10,60 10,40 10,40 10,40 "
        "10,20 10,20 30,20 30,20 30,20 50,20"}},
      {"shadows and gradients only where the application shows them", everything, 1, false, false,
       {"rect filled ff00ff00: 10,20,50,60", "shadow ffffff00 10x10: 10,20,50,60", "rect ff808080: 10,20,50,60"}},
      {"a plain border", plain, 5, true, false, {"rect ff808080: 10,20,50,60"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TRecordingRenderer renderer;
    renderer.ChartWidth = 200;
    renderer.ChartHeight = 100;
    renderer.DisplayShadows = row.shadowsAndGradients;
    renderer.DisplayGradients = row.shadowsAndGradients;
    TLineRecordingBitmap bitmap;
    bitmap.Calls = &renderer.Calls;
    DrawRectangleOverlay(renderer, &bitmap, row.overlay, TCoordinateTransform{}, {10, 20, 50, 60}, row.defaultWidth,
                         row.transformed);
    EXPECT_EQ(renderer.Calls, row.calls);
  }

  // A rectangle whose corners coincide draws nothing, and neither does an overlay whose own width
  // and default width are both 0. Both run against one recorder, so a single check covers the two.
  TRecordingRenderer renderer;
  DrawRectangleOverlay(renderer, nullptr, plain, TCoordinateTransform{}, {10, 20, 10, 20}, 5, false);
  TRectangleDrawSettings noWidth;
  noWidth.RectangleWidth = 0;
  DrawRectangleOverlay(renderer, nullptr, noWidth, TCoordinateTransform{}, {10, 20, 50, 60}, 0, false);
  EXPECT_TRUE(renderer.Calls.empty()) << "a single point, and a width of 0";
}

TEST(Warping, TargetPixelsTakeTheSourceThroughTheInverseMapping) {
  TBitmap32 source(QImage::Format_ARGB32_Premultiplied);
  source.SetSize(20, 10);
  // Each source pixel stores its own position, y in the green byte and x in the blue one, so a
  // copied pixel tells where it came from: 0x0405 is x 5, y 4. No source pixel equals the blue
  // background or the red marker.
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x) source.Bits[y * source.Stride + x] = 0xFF000000u | uint32_t(y << 8) | uint32_t(x);
  TBitmap32 target(QImage::Format_ARGB32_Premultiplied);
  // The target is larger than the 20 by 10 area being warped, which leaves a border to the right
  // and below where an overrun would show.
  target.SetSize(30, 12);
  target.Clear(0xFF0000FFu);
  TSoftwareRenderer renderer;
  // The area's left half maps to itself, its right half has no source, one column does not map.
  const TAreaMapping inverse = [](int32_t, float x, float y, const TFloatRect&, bool, TFloatPoint& out) {
    if (x == 3) return false;
    out = {x < 10 ? x : x + 100, y};
    return true;
  };
  WarpBitmap(renderer, 0, &source, &target, TFloatRect{0, 0, 20, 10}, inverse, 1, 1, 1, 1);
  // Reads the target at the moment of the call, so it also sees what later warps have written.
  const auto pixel = [&](int x, int y) { return target.Bits[y * target.Stride + x]; };
  EXPECT_EQ(pixel(0, 0), 0xFF000000u) << "on the edge the nearest source pixel is copied";
  EXPECT_EQ(pixel(5, 4), 0xFF000405u) << "inside, bilinear sampling at a whole position is the pixel";
  EXPECT_EQ(pixel(3, 4), 0xFF0000FFu) << "a point that does not map leaves the pixel";
  EXPECT_EQ(pixel(15, 4), 0xFFFF0000u) << "a source position past the source is red";
  EXPECT_EQ(pixel(25, 4), 0xFF0000FFu) << "outside the area nothing changes";
  EXPECT_EQ(pixel(5, 11), 0xFF0000FFu);

  TBitmap32Painter painter;
  WarpBitmap(renderer, 0, &painter, &target, TFloatRect{0, 0, 20, 10}, inverse, 1, 1, 1, 1);
  WarpBitmap(renderer, 0, &source, &target, TFloatRect{0, 0, 20, 10}, inverse, 0, 0, 1, 1);
  EXPECT_EQ(pixel(25, 4), 0xFF0000FFu) << "no bitmap of pixels, and no scale, do nothing";
}
