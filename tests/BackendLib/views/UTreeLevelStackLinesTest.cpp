/*
 * Checks the norm lines that an overlay draws across the nodes of a tree level: where their points
 * lie, how missing values and stacking change them, which colour they take and what they add to
 * the value extents. Each fixture's Build makes a small table, a tree with hand-set rectangles and
 * value axis, and a fresh Line with a compiled expression, so a test sets its line options after
 * Build. RenderStackedNormLine then either collects the points as TStackLine or draws, and the
 * recording renderer keeps the polygons. Drawing marks the stack node in the line, so a test that
 * draws again calls ClearPointBuffer first.
 */
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/views/OverlayDrawingTesting.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "ukiv/UKiv.h"
#include "views/UOverlayLines.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelOverlays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TTreeBuilder;

// The value of the node's records, and no value (null) for 0.
constexpr const char* NullForZero = "if(sum(records.V) = 0, null, sum(records.V))";

// The vector comes by value: Build can pass the same bars for several arrays, each getting its own
// copy, while a temporary is only moved. Callers name T because a nested brace list gives the
// compiler nothing to deduce it from.
template <class T>
TMemoryMappedFileArray<T> Array(std::vector<T> values) {
  return TMemoryMappedFileArray<T>(std::move(values));
}

// %g drops trailing zeros and keeps six significant digits, so 80.0f becomes "80". That lets the
// expected strings below be written with plain whole numbers.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

// Every polyline of PointsUp in brackets.
std::string Polylines(const TStackLine& line) {
  // One polyline reads "[5,80 25,60]" and two read "[5,80][25,60]", so a break in the line shows
  // in the text. A line without polylines gives an empty string.
  std::string text;
  for (const auto& polyline : line.PointsUp) {
    text += "[";
    for (size_t i = 0; i < polyline.size(); ++i)
      text += (i > 0 ? " " : "") + Number(polyline[i].X) + "," + Number(polyline[i].Y);
    text += "]";
  }
  return text;
}

// A bar chart: a top node 30 pixels wide and 200 high over bars of 10 pixels, one record each. The
// top node's value axis puts 0 at y = 100 and 10 pixels per unit, values growing upwards.
class StackedNormLines : public lu_test::AttributeFixture {
 protected:
  // Empty until Build fills it, so Top(), Bars() and Collect() may be used only after Build.
  std::optional<TTreeBuilder> Tree;
  lu_test::TRecordingSoftwareRenderer Renderer{30, 200};
  TBitmap32 Bitmap;
  std::unique_ptr<TOverlayNormLine> Line;

  void SetUp() override {
    AttributeFixture::SetUp();
    lu_test::ClearBitmap(Bitmap, 30, 200);
  }
  // Numbers the tables across the Build calls of one test. A test that loops over three rows gets
  // T1, T2 and T3 rather than one name three times.
  int32_t FTables = 0;

  // A table of its own for every build, whose records hold the values of V.
  void Build(const std::vector<std::string>& values) {
    const auto count = static_cast<int32_t>(values.size());
    MakeTable(count, "T" + std::to_string(++FTables));
    lu_test::AddPlainAttribute(Table, "V", adtDouble, values);
    std::vector<int32_t> records(values.size());
    for (int32_t r = 0; r < count; ++r) records[static_cast<size_t>(r)] = r;
    // The outer list holds the child counts per level. Three values give {{3}, {1, 1, 1}}: one top
    // node with three bars, each bar over one record, so sum(records.V) at a bar is just that
    // record's V.
    Tree.emplace(std::vector<std::vector<int32_t>>{{count}, std::vector<int32_t>(values.size(), 1)}, records);
    std::vector<TFloatRect> bars;
    // Bars span 0-10, 10-20 and 20-30. Their middles give the x values 5, 15 and 25 that the
    // expected points use.
    for (int32_t i = 0; i < count; ++i)
      bars.push_back({10.0f * static_cast<float>(i), 0, 10.0f * static_cast<float>(i + 1), 200});
    for (TTreeLevel* level : Tree->LevelPointers()) level->Table = Table;
    Top().NRect = Array<TFloatRect>({{0, 0, 30, 200}});
    Top().NInnerRect = Top().NRect;
    Top().NDirection = Array<TDirection>({TDirection(dirX)});
    // A value v lies at y = 100 - 10 * v: 2 is at 80, -3 at 130 and 4 at 60. All expected heights
    // in these tests follow from this pair.
    Top().NAxisTransform = {{100, 10}};
    Bars().NRect = Array<TFloatRect>(bars);
    Bars().NInnerRect = Array<TFloatRect>(bars);
    Bars().DivideMethod = divBar;
    (*Tree)[2].NRect = Array<TFloatRect>(bars);
    Line = std::make_unique<TOverlayNormLine>(&Bars());
    Line->LineColor.Color = 0xFF0000FFu;
    // Comes last because Expression writes into Line and compiles against Table, both of which
    // must be the new ones.
    Expression("sum(records.V)");
  }
  // Replaces the expression of the current Line, setting the text and the compiled object together
  // so that they agree. Build sets its own expression, so a test that wants another one calls this
  // after Build.
  void Expression(const char* text) {
    lu_test::KivOptions options;
    options.DataSet = &DataSet;
    options.Tables = {Table};
    options.Settings = lu_test::AnyResultInTree();
    Line->NormExpression.SetText(text);
    Line->NormExpressionObj = lu_test::CompileKiv(text, options);
  }
  TTreeLevel& Top() { return (*Tree)[0]; }
  TTreeLevel& Bars() { return (*Tree)[1]; }
  // The lines the overlay has at the bar, without drawing them.
  std::vector<TStackLine> Collect(int32_t bar, TTreeLevel::TStackBounds* bounds = nullptr) {
    std::vector<TStackLine> lines;
    // slmCollect fills the vector instead of drawing. The returned bounds name the stack node and
    // the smallest and largest value the line reaches.
    const TTreeLevel::TStackBounds b = Bars().RenderStackedNormLine(
        &Renderer, bar, &Bitmap, *Line, TTreeLevel::slmCollect, NoDependencyTracking, &lines);
    if (bounds != nullptr) *bounds = b;
    return lines;
  }
};

// Stacked, each point adds the absolute value to the sum before it: 2, then 2 + 3 = 5, then 5 + 4
// = 9, at y = 80, 50 and 10. The smallest bound is then the first point's 2, not 0. Unstacked, -3
// keeps its sign and lies below the origin at 130.
TEST_F(StackedNormLines, StackingAddsTheMagnitudesSoFar) {
  struct Row {
    const char* Name;
    bool Stack;
    std::string Points;
    double Min;
    double Max;
  };
  const Row rows[] = {
      {"stacked: 2, -3 and 4 lie at 2, 5 and 9", true, "[5,80 15,50 25,10]", 2, 9},
      {"unstacked: at the values themselves", false, "[5,80 15,130 25,60]", -3, 4},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Build({"2", "-3", "4"});
    Line->StackLines = row.Stack;
    TTreeLevel::TStackBounds bounds;
    const std::vector<TStackLine> lines = Collect(0, &bounds);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Polylines(lines[0]), row.Points);
    EXPECT_EQ(bounds.Min, row.Min);
    EXPECT_EQ(bounds.Max, row.Max);
    EXPECT_EQ(bounds.Level, &Top()) << "the stack node is the bars' parent";
    EXPECT_EQ(bounds.Node, 0);
    EXPECT_TRUE(Renderer.Polygons.empty()) << "collecting draws nothing";
  }
}

// After the picture is drawn (every stack node marked), a point on the line hits it, one beside it not.
TEST_F(StackedNormLines, APointOnTheLineHitsTheNormLine) {
  Build({"2", "-3", "4"});
  // The level takes over the line and the fixture's Line becomes null, so the test goes on with
  // the raw pointer. FindOverlayAt is passed no overlay, so the line has to belong to the level to
  // be found.
  auto* line = static_cast<TOverlayNormLine*>(Bars().AddOverlay(std::move(Line)));
  Bars().RenderStackedNormLine(&Renderer, 0, &Bitmap, *line, TTreeLevel::slmDraw, NoDependencyTracking);
  ASSERT_EQ(Renderer.Polygons.size(), 1u);
  const auto hitAt = [&](float x, float y) {
    return Bars().FindOverlayAt(false, Renderer, 1, &Bitmap, x, y, true, 2, NoDependencyTracking, 0xFFFFFFFFu);
  };
  // The line runs through (5, 80), (15, 130) and (25, 60).
  const TOverlayHit on = hitAt(10, 105);
  EXPECT_EQ(on.Overlay, line);
  EXPECT_EQ(on.Area, 1000);
  EXPECT_EQ(hitAt(0.2f, 107).Overlay, nullptr) << "10 pixels beside the line";
}

// The style decides what happens at x = 15. Splitting gives two polylines of one point each,
// interpolating gives one polyline that skips the bar, and zeroing gives one polyline with a point
// on the origin at y = 100. The last row uses an error rather than null, so zeroing is shown for
// failed values too.
TEST_F(StackedNormLines, EmptyLineStylesBreakBridgeOrZeroAMissingValue) {
  struct Row {
    const char* Name;
    TEmptyLinestyle Style;
    std::vector<std::string> Values;
    const char* Expression;
    std::string Points;
  };
  // The middle bar has no value (null), or an error of the expression.
  const Row rows[] = {
      {"none splits the line at a null value", elsNone, {"2", "0", "4"}, NullForZero, "[5,80][25,60]"},
      {"interpolate joins the neighbours directly", elsInterpolate, {"2", "0", "4"}, NullForZero, "[5,80 25,60]"},
      {"zero puts a failed value at 0",
       elsZero,
       {"2", "3", "4"},
       "if(sum(records.V) = 3, error, sum(records.V))",
       "[5,80 15,100 25,60]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Build(row.Values);
    Line->EmptyLineStyle = row.Style;
    // With Build's own expression the middle bar's 0 would be an ordinary value drawn at y = 100.
    // NullForZero makes it a missing one.
    Expression(row.Expression);
    const std::vector<TStackLine> lines = Collect(0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(Polylines(lines[0]), row.Points);
  }
}

// The three draw calls start at bars 1, 0 and 2, but all of these share stack node 0. Whichever
// bar comes first draws the whole line, and the others draw nothing until the marks are cleared.
TEST_F(StackedNormLines, AStackNodeIsDrawnOncePerPicture) {
  Build({"2", "-3", "4"});
  Line->StackLines = true;
  Bars().RenderStackedNormLine(&Renderer, 1, &Bitmap, *Line, TTreeLevel::slmDraw, NoDependencyTracking);
  ASSERT_EQ(Renderer.Polygons.size(), 1u) << "the second bar draws the line of the whole stack";
  EXPECT_EQ(Renderer.Polygons[0].Colour, 0xFF0000FFu);
  EXPECT_EQ(Renderer.Polygons[0].Width, Line->LineToParentWidth);
  EXPECT_FALSE(Renderer.Polygons[0].Fill);
  const uint32_t passing = lu_test::Rgb(Bitmap, 15, 50);
  // A cleared pixel is white and has full blue as well, so the low red part is what shows that the
  // blue line covers it. (15, 50) is the stacked second point, 2 + 3 = 5.
  EXPECT_TRUE((passing & 0xFFu) == 0xFFu && (passing >> 16) < 0x40u) << "the line passes the second point";
  const std::vector<TFloatPoint>& points = Renderer.Polygons[0].Points;
  ASSERT_FALSE(points.empty());
  // Only the end points and the left-to-right order are checked, so the test does not depend on
  // how many points the drawn line has between them.
  EXPECT_EQ(lu_test::PointsText({points.front(), points.back()}), "5,80 25,10") << "from the first bar to the last";
  for (size_t i = 1; i < points.size(); ++i) EXPECT_LE(points[i - 1].X, points[i].X) << "never back";

  const TTreeLevel::TStackBounds again =
      Bars().RenderStackedNormLine(&Renderer, 0, &Bitmap, *Line, TTreeLevel::slmDraw, NoDependencyTracking);
  EXPECT_TRUE(again.Empty());
  EXPECT_EQ(Renderer.Polygons.size(), 1u) << "the stack node's bit is set";

  TNormLineExtentRenderer().ClearPointBuffer(*Line);
  Bars().RenderStackedNormLine(&Renderer, 2, &Bitmap, *Line, TTreeLevel::slmDraw, NoDependencyTracking);
  EXPECT_EQ(Renderer.Polygons.size(), 2u) << "a new picture draws it again";
}

// With one bar there is no second point to connect to. The value 3 lies at y = 70, and the drawn
// mark runs from the bar's middle at x = 5 to x = 7.
TEST_F(StackedNormLines, ASinglePointIsAShortMarkOrAMarkAcrossTheStackNode) {
  Build({"3"});
  Bars().RenderStackedNormLine(&Renderer, 0, &Bitmap, *Line, TTreeLevel::slmDraw, NoDependencyTracking);
  ASSERT_EQ(Renderer.Polygons.size(), 1u);
  EXPECT_EQ(lu_test::PointsText(Renderer.Polygons[0].Points), "5,70 7,70") << "two pixels from the point";

  // On the stack level itself every node gives a line across it, at anchors 0 and 2.
  Line->LevelsUp = 0;
  // The draw above marked node 0 of the top level. With LevelsUp 0 the stack node is bar 0, which
  // has the same index, so the marks are cleared before going on.
  TNormLineExtentRenderer().ClearPointBuffer(*Line);
  const std::vector<TStackLine> lines = Collect(0);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(Polylines(lines[0]), "[0,70 10,70]");
}

TEST_F(StackedNormLines, FilledStacksCloseAlongTheOriginAndOutlinesAreNotFilled) {
  struct Row {
    const char* Name;
    bool Outline;
    bool Filled;
  };
  const Row rows[] = {{"filled", false, true}, {"outlined", true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Build({"2", "-3", "4"});
    // Renderer and Bitmap outlive the loop pass and Build resets neither. Without clearing, the
    // second row would count two polygons and find the first row's fill under the tested pixel.
    Renderer.Polygons.clear();
    lu_test::ClearBitmap(Bitmap, 30, 200);
    Line->StackLines = true;
    Line->FillStack = true;
    Line->OutlineArea = row.Outline;
    Bars().RenderStackedNormLine(&Renderer, 0, &Bitmap, *Line, TTreeLevel::slmDraw, NoDependencyTracking);
    ASSERT_EQ(Renderer.Polygons.size(), 1u);
    EXPECT_EQ(Renderer.Polygons[0].Fill, row.Filled);
    const std::vector<TFloatPoint>& points = Renderer.Polygons[0].Points;
    ASSERT_GE(points.size(), 2u);
    EXPECT_EQ(lu_test::PointsText({points.end() - 2, points.end()}), "25,100 5,100") << "back along the origin";
    // At x = 15 the stacked line is at y = 50 and the origin at y = 100, so y = 80 lies between
    // them: blue when filled, still white when only outlined.
    EXPECT_EQ(lu_test::Rgb(Bitmap, 15, 80), row.Filled ? 0x0000FFu : 0xFFFFFFu) << "inside the area";
  }
}

// Months under a top node, two categories (A, B) per month, one record each; the lines run per category.
class StackedCategoryLines : public lu_test::AttributeFixture {
 protected:
  std::optional<TTreeBuilder> Tree;
  lu_test::TRecordingSoftwareRenderer Renderer{30, 200};
  TBitmap32 Bitmap;
  std::unique_ptr<TOverlayNormLine> Line;

  void Build(const std::vector<std::string>& values) {
    TAttributePlain* category = Plain(adtString, {"A", "B", "A", "B", "A", "B"}, "C");
    lu_test::AddPlainAttribute(Table, "V", adtDouble, values);
    // Three months, two categories in each and one record per category. The records alternate A,
    // B, so the values 1, 2, 3, 2, 5, 2 give A the series 1, 3, 5 and B the series 2, 2, 2.
    Tree.emplace(std::vector<std::vector<int32_t>>{{3}, {2, 2, 2}, {1, 1, 1, 1, 1, 1}},
                 std::vector<int32_t>{0, 1, 2, 3, 4, 5});
    for (TTreeLevel* level : Tree->LevelPointers()) level->Table = Table;
    const std::vector<TFloatRect> months{{0, 0, 10, 200}, {10, 0, 20, 200}, {20, 0, 30, 200}};
    (*Tree)[0].NRect = Array<TFloatRect>({{0, 0, 30, 200}});
    (*Tree)[0].NInnerRect = (*Tree)[0].NRect;
    (*Tree)[0].NDirection = Array<TDirection>({TDirection(dirX)});
    (*Tree)[0].NAxisTransform = {{100, 10}};
    (*Tree)[1].DivideMethod = divBar;
    (*Tree)[1].NRect = Array<TFloatRect>(months);
    (*Tree)[1].NInnerRect = Array<TFloatRect>(months);
    TTreeLevel& categories = (*Tree)[2];
    categories.DivisionAttribute = category;
    // Index 0 is A and 1 is B. These indexes tell which nodes of different months belong to the
    // same line.
    categories.NValueIndex = Array<TValueIndex>({0, 1, 0, 1, 0, 1});
    // Both categories of a month get the month's whole rectangle, so their points share the x
    // values 5, 15 and 25 and can be stacked on each other.
    categories.NRect = Array<TFloatRect>({months[0], months[0], months[1], months[1], months[2], months[2]});
    Line = std::make_unique<TOverlayNormLine>(&categories);
    // Two levels up from the categories is the top node, so a line runs through all the months
    // instead of staying inside one.
    Line->LevelsUp = 2;
    lu_test::KivOptions options;
    options.DataSet = &DataSet;
    options.Tables = {Table};
    options.Settings = lu_test::AnyResultInTree();
    Line->NormExpression.SetText(NullForZero);
    Line->NormExpressionObj = lu_test::CompileKiv(NullForZero, options);
  }
};

TEST_F(StackedCategoryLines, EachCategoryIsALineThroughTheMonthsStackedOnTheOnesBefore) {
  Build({"1", "2", "3", "2", "5", "2"});
  Line->StackLines = true;
  Line->EmptyLineStyle = elsZero;
  std::vector<TStackLine> lines;
  (*Tree)[2].RenderStackedNormLine(&Renderer, 0, &Bitmap, *Line, TTreeLevel::slmCollect, NoDependencyTracking, &lines);
  // The special values' lines come first, at indexes 0 to 3, and the categories follow, which puts
  // A at 4 and B at 5. B's points are its own 2 added to A's 1, 3 and 5.
  ASSERT_EQ(lines.size(), 6u) << "two categories and the four special values";
  EXPECT_EQ(Polylines(lines[4]), "[5,90 15,70 25,50]") << "A: 1, 3, 5";
  EXPECT_EQ(Polylines(lines[5]), "[5,70 15,50 25,30]") << "B on A: 3, 5, 7";
  // The special values have no child in any month: zeroed, they run along the origin.
  for (size_t special = 0; special < 4; ++special)
    EXPECT_EQ(Polylines(lines[special]), "[5,100 15,100 25,100]") << special;
}

// Only zeroing fills the special values' lines; under any other style the line below the first category
// is empty, so filling refuses even complete data.
TEST_F(StackedCategoryLines, FillingWithoutZeroingIsRefusedEvenOnCompleteData) {
  Build({"1", "2", "3", "2", "5", "2"});
  Line->StackLines = true;
  Line->FillStack = true;
  Line->EmptyLineStyle = elsInterpolate;
  std::string report = lu_test::AssertionReport([&] {
    (*Tree)[2].RenderStackedNormLine(&Renderer, 0, &Bitmap, *Line, TTreeLevel::slmDraw, NoDependencyTracking);
  });
  // The expected text is written in lower case, so the whole report is lowered before searching.
  // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF.
  std::transform(report.begin(), report.end(), report.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_NE(report.find("stacklines needs whole line below, use linemethod = zeroifnull"), std::string::npos) << report;
}

TEST_F(StackedCategoryLines, FillingOverABrokenLowerLineIsRefusedWithItsMessage) {
  // A has no value in the middle month, which breaks it under elsNone.
  Build({"1", "2", "0", "2", "3", "2"});
  Line->StackLines = true;
  Line->FillStack = true;
  Line->EmptyLineStyle = elsNone;
  std::string report = lu_test::AssertionReport([&] {
    (*Tree)[2].RenderStackedNormLine(&Renderer, 0, &Bitmap, *Line, TTreeLevel::slmDraw, NoDependencyTracking);
  });
  // The report starts its sentences with a capital.
  std::transform(report.begin(), report.end(), report.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_NE(report.find("stacklines needs whole line below, use linemethod = zeroifnull"), std::string::npos) << report;
  // The failed condition asks for exactly one polyline in the line below. A broken line has more:
  // A alone would be [5,90][25,70]. An empty line has none and fails it as well.
  EXPECT_NE(report.find("polygons[i - 1].pointsup.size() == 1"), std::string::npos) << report;
  // The count further down is to cover only the repeated draw, whatever the refused one recorded.
  Renderer.Polygons.clear();

  // Zeroing the missing value keeps the lower line whole.
  Line->EmptyLineStyle = elsZero;
  // Makes the stack node count as not yet drawn, whatever mark the refused draw left. A marked
  // node would be skipped.
  TNormLineExtentRenderer().ClearPointBuffer(*Line);
  (*Tree)[2].RenderStackedNormLine(&Renderer, 0, &Bitmap, *Line, TTreeLevel::slmDraw, NoDependencyTracking);
  ASSERT_EQ(Renderer.Polygons.size(), 6u) << "one filled area per category, four of them along the origin";
  EXPECT_TRUE(Renderer.Polygons[5].Fill);
}

TEST_F(StackedNormLines, ValueExtentsTakeInWhatTheNormLinesDraw) {
  Build({"2", "-3", "4"});
  Line->StackLines = true;
  auto* line = static_cast<TOverlayNormLine*>(Bars().AddOverlay(std::move(Line)));
  TNormLineExtentRenderer extents;
  Top().UpdateExtents(extents, true, NoDependencyTracking);
  ASSERT_EQ(Top().NMaxExtent.size(), 1u);
  EXPECT_EQ(Top().NMaxExtent[0], 9) << "the top of the stack";
  // The line itself reaches only from 2 to 9, yet the extent starts at 0.
  EXPECT_EQ(Top().NMinExtent[0], 0);
  ASSERT_EQ(Bars().NMaxExtent.size(), 3u);
  EXPECT_EQ(Bars().NMaxExtent[2], 9) << "spread down to the bars";
  EXPECT_EQ(line->FNormBits.Size(), 0) << "measuring leaves every stack node to be drawn";

  // Confirms the check before it by behaviour: had measuring marked the stack node, this call
  // would add no polygon.
  Bars().RenderStackedNormLine(&Renderer, 0, &Bitmap, *line, TTreeLevel::slmDraw, NoDependencyTracking);
  EXPECT_EQ(Renderer.Polygons.size(), 1u);
}

}  // namespace

namespace {

TEST_F(StackedCategoryLines, AutomaticColoursOfLinesStackedHigherComeFromTheirOwnLevel) {
  Build({"1", "2", "3", "2", "5", "2"});
  TTableItem* category = (*Tree)[2].DivisionAttribute;
  (*Tree)[0].DivisionAttribute = category;
  TLUColor reference;
  reference.Color = 0x80123456u;
  // The colour of "A", the category of record 0, as the attribute itself assigns it. The test
  // compares with this rather than with a fixed colour.
  const uint32_t colour =
      category->GetUniqueValueColorsItem(NoDependencyTracking)->ValueColor(category->ValueIndexOfRecord(0));
  const auto months = [&] {
    // Asks the months' level for a colour although Line was made for the categories. LevelsUp on
    // the line then decides which level's attribute is used.
    return static_cast<uint32_t>((*Tree)[1].LineColor(0, lcAuto, nullptr, reference, nullptr, Line.get(), nullptr));
  };
  Line->LevelsUp = 1;
  // The red, green and blue parts come from the category and the opacity 0x80 from the reference
  // colour. In the second case the reference colour comes back unchanged.
  EXPECT_EQ(months(), 0x80000000u | (colour & 0xFFFFFFu)) << "the category of a level above";
  Line->LevelsUp = 2;
  EXPECT_EQ(months(), 0x80123456u) << "the months have no category of their own";
}

}  // namespace
