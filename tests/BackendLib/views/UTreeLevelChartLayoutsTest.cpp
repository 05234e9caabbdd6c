/*
 * Lays out small hand-made trees with DivideScatter, DivideGantt, DivideWaterfall and DivideBar,
 * and compares the child rectangles and axis transforms with numbers worked out by hand. Shape
 * builds parents, chart children and records and fills in what a layout reads. A test then adjusts
 * the levels, runs the layout on the parents' level for a given parent, and reads slots from the
 * chart level's NRect, bars from its NInnerRect and axes from the parents' NAxisTransform. Shape
 * replaces the whole tree, so changes to a level must come after it, while Settings lasts for the
 * whole test.
 */
#include "UAssert.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "model/UDependencyCallback.h"
#include "views/UOverlay.h"
#include "views/UOverlayScale.h"
#include "views/UTreeLevel.h"
#include "views/UViewSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TTreeBuilder;

// NaN marks an empty cell, in sizes as well as in values. It compares unequal even to itself, so
// it has to be tested with std::isnan, as Shape does.
constexpr double None = std::numeric_limits<double>::quiet_NaN();

// The edges come in the order of the TFloatRect initialisers, so a failure message can be held
// directly against the expected lists.
std::string Text(const TFloatRect& r) {
  std::ostringstream out;
  out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
  return out.str();
}

// True if inner has its edges in order and lies within outer widened by tolerance on each side. A
// height of 0 passes, which the flat bars of empty steps and missing starts need; a NaN edge makes
// a comparison false and so fails.
bool Inside(const TFloatRect& inner, const TFloatRect& outer, float tolerance) {
  return inner.Left >= outer.Left - tolerance && inner.Right <= outer.Right + tolerance &&
         inner.Top >= outer.Top - tolerance && inner.Bottom <= outer.Bottom + tolerance && inner.Left <= inner.Right &&
         inner.Top <= inner.Bottom;
}

// Parents on level 0 (each with its own inner rectangle and direction), their children on the chart
// level 1 (a size and a value of X each, None for no value), one record per child on level 2.
struct ChartShape {
  // One entry per parent, in order; 0 is a parent without children. With {1, 2} child 0 belongs to
  // the first parent and children 1 and 2 to the second.
  std::vector<int32_t> ChildCounts;
  // One rectangle per entry of ChildCounts, used both as the parent's outer and as its inner
  // rectangle, so no margin enters the expected numbers.
  std::vector<TFloatRect> Parents;
  // Shared by all parents of the shape. With dirX the slots of waterfalls and bars lie side by
  // side, with dirY one below the other; for a scatterplot it is the axis the values run along.
  TDirection Direction = dirX;
  // Its length sets the number of children and records, so it must equal the sum of ChildCounts.
  // Gantt takes a size as the duration, the waterfall as a step up or down, and the bar as the
  // length from the zero line.
  std::vector<double> Sizes;
  // The position on the axis for a scatterplot and the start for Gantt. Waterfall and bar cases
  // pass 1 throughout, as their expected rectangles follow from the sizes.
  std::vector<double> Values;
};

// Settings of a case beyond its shape, on the parents' level and the chart level.
using Prepare = std::function<void(TTreeLevel& parents, TTreeLevel& chart)>;

// A layout that writes slots and bars: the expected rectangles of every child.
struct BarCase {
  std::string Name;
  ChartShape Shape;
  // RunCases calls this unchecked, and an empty std::function throws when called, so a case with
  // nothing to set passes a lambda that does nothing.
  Prepare Setup;
  // In child order across the parents, as the chart level stores them.
  std::vector<TFloatRect> Rects;
  std::vector<TFloatRect> Bars;
};

using TLayout = void (TTreeLevel::*)(int32_t, const TDependencyCallback&);

// Holds the tree under test together with what its levels point to: the settings, the attribute X
// and the axis scale. SetUp makes the lasting parts once per test; Shape can then be called
// repeatedly within it.
class ChartLayouts : public lu_test::AttributeFixture {
 protected:
  // Empty until Shape runs. Each Shape destroys the previous tree, so references taken from
  // Parents() or Chart() before it must not be used afterwards.
  std::optional<TTreeBuilder> Tree;
  // Not renewed by Shape: a flag such as UserSizeNormalize stays set for the later cases of the
  // same test.
  std::optional<TViewSettings> Settings;
  TAttributePlain* X = nullptr;
  // Parents keep their axes only while the chart level has an x-axis scale.
  std::optional<TTreeLevel> ScaleLevel;
  // Declared after ScaleLevel, whose address it is built with, so it is destroyed first.
  std::unique_ptr<TOverlayScale> Scale;

  // X has the ends -10 and 40 and two empty cells. The range of 50 decides how far a scatterplot
  // of equal values widens, so a change of these texts changes expected rectangles.
  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(8);
    X = lu_test::AddPlainAttribute(Table, "X", adtDouble, {"-10", "0", "5", "10", "20", "40", "", ""});
    Settings.emplace(nullptr);
    ScaleLevel.emplace(nullptr, nullptr);
    Scale = std::make_unique<TOverlayScale>(&*ScaleLevel);
  }

  TTreeLevel& Parents() { return (*Tree)[0]; }
  TTreeLevel& Chart() { return (*Tree)[1]; }

  // Builds three levels: the parents, the chart children and one record per child. Child k gets
  // record k, so the records level reads row k of X; with three children these are -10, 0 and 5.
  void Shape(TDivideMethod method, const ChartShape& shape) {
    std::vector<int32_t> records(shape.Sizes.size());
    for (size_t k = 0; k < records.size(); ++k) records[k] = static_cast<int32_t>(k);
    Tree.emplace(std::vector<std::vector<int32_t>>{shape.ChildCounts, std::vector<int32_t>(records.size(), 1)},
                 records);
    // Settings is one object for all levels, so a test can change it after Shape and the layout
    // still sees the change.
    for (TTreeLevel* level : Tree->LevelPointers()) level->ViewSettings = &*Settings;
    Parents().NRect = TMemoryMappedFileArray<TFloatRect>(std::vector<TFloatRect>(shape.Parents));
    Parents().NInnerRect = TMemoryMappedFileArray<TFloatRect>(std::vector<TFloatRect>(shape.Parents));
    // The single direction of the shape is repeated for each parent, because the layouts read it
    // per node.
    Parents().NDirection =
        TMemoryMappedFileArray<TDirection>(std::vector<TDirection>(shape.Parents.size(), shape.Direction));
    Chart().DivideMethod = method;
    // The scale is set anew here because the chart level is a new object after each emplace.
    Chart().AxisScaleOverlays[0] = Scale.get();
    Chart().DivisionAttribute = X;
    Chart().NUserSize = TMemoryMappedFileArray<double>(std::vector<double>(shape.Sizes));
    // The sizes are filled in by hand, so they are marked as calculated to stand as they are.
    Chart().UserSizeCalculated = true;
    std::vector<TValueIndex> values;
    // The level stores value indexes, not numbers. The values that decide an expected position (0,
    // 5, 10 and 20) all occur in X, so the closest match gives them back exactly; NaN becomes the
    // empty index instead of being looked up.
    for (const double v : shape.Values)
      values.push_back(std::isnan(v) ? EmptyValueIndex : X->DoubleToValueIndex(v, maClosest));
    Chart().NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::move(values));
  }

  // Bars may not leave their slot, and slots (within a band's half width) not their parent.
  void ExpectInsideParents(bool withBars, float tolerance) {
    const TTreeLevel& chart = Chart();
    for (int32_t k = 0; k < chart.LevelNodesCount; ++k) {
      const auto i = static_cast<uint64_t>(k);
      // NParent leads from the child to its own parent, so with several parents each child is held
      // against the right rectangle.
      const TFloatRect parent = Parents().NRect[static_cast<uint64_t>(chart.NParent[i])];
      EXPECT_TRUE(Inside(chart.NRect[i], parent, tolerance))
          << "child " << k << " " << Text(chart.NRect[i]) << " in " << Text(parent);
      if (withBars) {
        // No tolerance here: even where a slot may reach past its parent, its bar has to stay
        // within the slot.
        EXPECT_TRUE(Inside(chart.NInnerRect[i], chart.NRect[i], 0))
            << "bar " << k << " " << Text(chart.NInnerRect[i]) << " in " << Text(chart.NRect[i]);
      }
    }
  }

  // Each case on a fresh tree, every parent laid out, then checked against its rectangles.
  void RunCases(TDivideMethod method, TLayout layout, const std::vector<BarCase>& cases) {
    for (const BarCase& c : cases) {
      SCOPED_TRACE(c.Name);
      Shape(method, c.Shape);
      // Setup has to run between Shape and the layout: Shape would discard its changes, and some
      // setups read the direction that Shape has just stored.
      c.Setup(Parents(), Chart());
      // The layout handles one parent per call, so the loop is needed before the rectangles of all
      // children are there.
      for (int32_t n = 0; n < Parents().LevelNodesCount; ++n) (Parents().*layout)(n, NoDependencyTracking);
      ExpectRects(Chart().NRect, c.Rects, "slot");
      ExpectRects(Chart().NInnerRect, c.Bars, "bar");
      ExpectInsideParents(true, 0);
    }
  }

  static void ExpectRects(const TMemoryMappedFileArray<TFloatRect>& actual, const std::vector<TFloatRect>& expected,
                          const std::string& what) {
    // The array may be longer than the list; only the first expected.size() entries are compared.
    // A failure here leaves this helper alone, and the calling test goes on.
    ASSERT_GE(actual.size(), expected.size()) << what;
    for (size_t k = 0; k < expected.size(); ++k) {
      const TFloatRect& a = actual[k];
      const TFloatRect& e = expected[k];
      // The rectangles are floats, so they are compared with a margin. A NaN edge makes the
      // comparison false and is reported as a difference.
      const bool same = std::fabs(a.Left - e.Left) < 1e-3 && std::fabs(a.Top - e.Top) < 1e-3 &&
                        std::fabs(a.Right - e.Right) < 1e-3 && std::fabs(a.Bottom - e.Bottom) < 1e-3;
      EXPECT_TRUE(same) << what << " " << k << ": " << Text(a) << ", expected " << Text(e);
    }
  }
};

// A scatterplot case has no bars and no parent rectangle of its own: the test picks 100 x 50 for
// dirX and 50 x 100 for dirY, so the axis is 100 pixels long either way.
struct ScatterCase {
  std::string Name;
  TDirection Direction;
  std::vector<double> Values;
  std::vector<TFloatRect> Rects;
};

// A band reaches one pixel to either side of its value: 10 in the range 0 to 20 lies at pixel 50
// and gives 49 to 51. Along y the position counts from the bottom, so 0 lies at 100. A child
// without value is not centred on the edge but lies wholly inside, from 0 to 2 or from 98 to 100.
TEST_F(ChartLayouts, ScatterPlacesBandsAtTheValues) {
  const TFloatRect wide{0, 0, 100, 50};
  const TFloatRect tall{0, 0, 50, 100};
  const std::vector<ScatterCase> cases = {
      {"along x the range runs from the least to the largest value",
       dirX,
       {0, 10, 20},
       {{-1, 0, 1, 50}, {49, 0, 51, 50}, {99, 0, 101, 50}}},
      {"a child without value sits at the left edge",
       dirX,
       {None, 10, 20},
       {{0, 0, 2, 50}, {-1, 0, 1, 50}, {99, 0, 101, 50}}},
      {"values upward along y", dirY, {0, 10, 20}, {{0, 99, 50, 101}, {0, 49, 50, 51}, {0, -1, 50, 1}}},
      {"a child without value sits at the bottom edge",
       dirY,
       {None, 0, 20},
       {{0, 98, 50, 100}, {0, 99, 50, 101}, {0, -1, 50, 1}}},
      // The attribute spans -10 to 40, so the range widens by 2.5 on each side.
      {"equal values spread by a twentieth of the attribute's range",
       dirX,
       {10, 10},
       {{49, 0, 51, 50}, {49, 0, 51, 50}}},
  };
  for (const ScatterCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TFloatRect parent = c.Direction == dirX ? wide : tall;
    Shape(divScatterplot, {{static_cast<int32_t>(c.Values.size())},
                           {parent},
                           c.Direction,
                           std::vector<double>(c.Values.size(), 1.0),
                           c.Values});
    Parents().DivideScatter(0, NoDependencyTracking);
    ExpectRects(Chart().NRect, c.Rects, "rect");
    // The bands at both ends of the range stick out of the parent by their half width, hence the
    // tolerance of 1.
    ExpectInsideParents(false, 1);
  }
}

TEST_F(ChartLayouts, ScatterUnderScatterTakesTheRangeItsParentStored) {
  // Children with the values 0 and 10 over records with the values -10 and 0.
  Shape(divScatterplot, {{2}, {{0, 0, 100, 50}}, dirX, {1, 1}, {0, 10}});
  // The records level becomes a scatterplot too, before the first layout call, since laying out
  // the parents is what stores the range for the level below the chart.
  TTreeLevel& records = *Chart().Down;
  records.DivideMethod = divScatterplot;
  records.DivisionAttribute = X;
  Parents().DivideScatter(0, NoDependencyTracking);
  ASSERT_EQ(Parents().DownMaxdivisionSize.size(), 1u);
  // The range covers the records of both chart children. Taken alone, each child would hold a
  // single value and the range would be widened around it.
  EXPECT_EQ(Parents().DownMaxdivisionSize[0], 0.0f);
  EXPECT_EQ(Parents().DownMindivisionSize[0], -10.0f);

  // The chart level now plays the parent, so it gets the inner rectangles and directions that
  // Shape gives only to the top level.
  Chart().NInnerRect = TMemoryMappedFileArray<TFloatRect>(std::vector<TFloatRect>{{0, 0, 50, 10}, {50, 0, 100, 10}});
  Chart().NDirection = TMemoryMappedFileArray<TDirection>(std::vector<TDirection>{dirX, dirX});
  for (int32_t k = 0; k < 2; ++k) Chart().DivideScatter(k, NoDependencyTracking);
  // Record 0 has -10, the low end, and sits at the left edge of the first child; record 1 has 0,
  // the high end, and sits at the right edge of the second.
  ExpectRects(records.NRect, {{-1, 0, 1, 10}, {99, 0, 101, 10}}, "record");
}

TEST_F(ChartLayouts, ScatterUnderScatterReportsAParentWithoutRange) {
  Shape(divScatterplot, {{2}, {{0, 0, 100, 50}}, dirX, {1, 1}, {0, 10}});
  // This level was never laid out, so its DownMaxdivisionSize is empty and parent index 0 is
  // already out of range.
  TTreeLevel top(nullptr, nullptr);
  top.LevelNodesCount = 1;
  Parents().Up = &top;
  Parents().NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{0});
  Parents().DivideMethod = divScatterplot;
  Parents().DivisionAttribute = X;
  try {
    Parents().DivideScatter(0, NoDependencyTracking);
    ADD_FAILURE() << "no assertion";
  } catch (const lu::AssertionFailure& failure) {
    // The text of the condition is compared, so that another assertion failing on the way does not
    // pass for this one.
    EXPECT_NE(std::string(failure.what()).find("NParent[Ni] < Up->DownMaxdivisionSize.size()"), std::string::npos);
  }
  // top is a local object and dies before the fixture's tree, so the link must not outlive this
  // test.
  Parents().Up = nullptr;
}

// A bar starts at (start - 0) x 5 pixels and is duration x 5 pixels wide: start 10 with duration 4
// runs from 50 to 70. A duration of 0 or an empty one would give no width and is drawn one pixel
// wide.
TEST_F(ChartLayouts, GanttBarsRunFromStartOverDuration) {
  // The range 0 to 20 over 100 pixels: 5 pixels per unit.
  const auto range = [](TTreeLevel& parents, TTreeLevel&) {
    parents.DownMinStart = 0;
    parents.DownMaxEnd = 20;
    parents.DownMinMaxCalculated = true;
  };
  const TFloatRect row{0, 0, 100, 20};
  // Both ends are equal, so there is no pixel-per-unit factor to compute; the case covers that
  // division by zero.
  const auto emptyRange = [](TTreeLevel& parents, TTreeLevel&) {
    parents.DownMinStart = 10;
    parents.DownMaxEnd = 10;
    parents.DownMinMaxCalculated = true;
  };
  RunCases(divGanttChart, &TTreeLevel::DivideGantt,
           {
               {"bars side by side",
                {{2}, {row}, dirX, {10, 10}, {0, 10}},
                range,
                {{0, 0, 50, 20}, {50, 0, 100, 20}},
                {{0, 0, 50, 20}, {50, 0, 100, 20}}},
               {"a child without start is a flat line at the bottom",
                {{2}, {row}, dirX, {5, 10}, {None, 10}},
                range,
                {{0, 20, 100, 20}, {50, 0, 100, 20}},
                {{0, 20, 100, 20}, {50, 0, 100, 20}}},
               {"a bar is at least one pixel wide",
                {{1}, {row}, dirX, {0}, {10}},
                range,
                {{50, 0, 51, 20}},
                {{50, 0, 51, 20}}},
               {"an empty range gives every child the whole row",
                {{2}, {row}, dirX, {5, 10}, {10, 10}},
                emptyRange,
                {row, row},
                {row, row}},
               {"an empty duration counts none",
                {{2}, {row}, dirX, {None, 4}, {0, 10}},
                range,
                {{0, 0, 1, 20}, {50, 0, 70, 20}},
                {{0, 0, 1, 20}, {50, 0, 70, 20}}},
           });
}

// A bar spans the total before its step and the total after it. With 5, -2, 3 at 10 pixels per
// unit and zero at pixel 60, the second runs from total 5 (pixel 10) to total 3 (pixel 30). The
// range includes 0: for -3, 1 the totals are -3 and -2, the range is [-3, 0], and zero lies at the
// top.
TEST_F(ChartLayouts, WaterfallBarsRunBetweenRunningTotals) {
  const TFloatRect wide{0, 0, 90, 60};
  const TFloatRect tall{0, 0, 60, 90};
  const Prepare none = [](TTreeLevel&, TTreeLevel&) {};
  RunCases(divWaterfall, &TTreeLevel::DivideWaterfall,
           {
               // Totals 5, 3, 6: the range [0, 6] over 60 pixels.
               {"steps up and down",
                {{3}, {wide}, dirX, {5, -2, 3}, {1, 1, 1}},
                none,
                {{0, 0, 30, 60}, {30, 0, 60, 60}, {60, 0, 90, 60}},
                {{0, 10, 30, 60}, {30, 10, 60, 30}, {60, 0, 90, 30}}},
               {"only negative steps hang from the top",
                {{2}, {wide}, dirX, {-3, 1}, {1, 1}},
                none,
                {{0, 0, 45, 60}, {45, 0, 90, 60}},
                {{0, 0, 45, 60}, {45, 40, 90, 60}}},
               {"an empty step adds nothing",
                {{3}, {wide}, dirX, {4, None, 2}, {1, 1, 1}},
                none,
                {{0, 0, 30, 60}, {30, 0, 60, 60}, {60, 0, 90, 60}},
                {{0, 20, 30, 60}, {30, 20, 60, 20}, {60, 0, 90, 20}}},
               {"stacked along y grows to the right",
                {{3}, {tall}, dirY, {5, -2, 3}, {1, 1, 1}},
                none,
                {{0, 0, 60, 30}, {0, 30, 60, 60}, {0, 60, 60, 90}},
                {{0, 0, 50, 30}, {30, 30, 50, 60}, {30, 60, 60, 90}}},
           });
}

TEST_F(ChartLayouts, WaterfallBarsTakeTheSharedRangeAsItIs) {
  // The shared range sums across both parents (totals -5, -2, -8), which leaves out the second
  // parent's own first total 3.
  Settings->UserSizeNormalize = true;
  // The bars are checked one by one and not with ExpectInsideParents, because here a bar does
  // leave its slot.
  Shape(divWaterfall, {{1, 2}, {{0, 0, 40, 60}, {50, 0, 90, 60}}, dirX, {-5, 3, -6}, {1, 1, 1}});
  for (int32_t n = 0; n < 2; ++n) Parents().DivideWaterfall(n, NoDependencyTracking);
  EXPECT_EQ(Parents().DownMinValue, -8.0);
  EXPECT_EQ(Parents().DownMaxValue, 0.0);
  // The range [-8, 0] over 60 pixels puts the zero line at the top; the second parent's first total 3
  // rises above it.
  EXPECT_NEAR(Parents().NAxisTransform[1].Offset, 0, 1e-4);
  EXPECT_NEAR(Parents().NAxisTransform[1].Scale, 7.5, 1e-4);
  // Child 1 is the second parent's first: total 3 at 7.5 pixels per unit lies 22.5 pixels above
  // the zero line at 0.
  EXPECT_NEAR(Chart().NInnerRect[1].Top, -22.5, 1e-4);
}

// The range is the shared one, or the running totals, through the bounds and nothing else: the axis
// spans |lo| + hi units.
TEST_F(ChartLayouts, TheWaterfallAxisSpansItsRangeFromTheLowEnd) {
  const struct {
    const char* Name;
    double Low;
    double High;
    TAxisTransform Axis;
  } rows[] = {
      // Totals 5, 3, 6 above the bound 4: 60 / 4 pixels per unit, zero at the bottom.
      {"a bound below the totals", 0, 4, {60, 15}},
      // A range starting above 0: 60 / (2 + 6) pixels per unit, zero 2 units above the bottom.
      {"a range above zero", 2, 6, {45, 7.5}},
      // Ends that cancel out leave no unit.
      {"ends that cancel out", 3, -3, {60, 0}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    Settings->UserSizeNormalize = true;
    Shape(divWaterfall, {{3}, {{0, 0, 90, 60}}, dirX, {5, -2, 3}, {1, 1, 1}});
    Parents().DownMinValue = row.Low;
    Parents().DownMaxValue = row.High;
    // Marks the range as calculated, so the layout takes the bounds set above instead of the
    // totals 5, 3 and 6.
    Parents().DownMinMaxCalculated = true;
    Parents().DivideWaterfall(0, NoDependencyTracking);
    ASSERT_FALSE(Parents().NAxisTransform.empty());
    EXPECT_NEAR(Parents().NAxisTransform[0].Offset, row.Axis.Offset, 1e-4);
    EXPECT_NEAR(Parents().NAxisTransform[0].Scale, row.Axis.Scale, 1e-4);
  }
}

TEST_F(ChartLayouts, BarsGrowFromTheZeroLine) {
  const TFloatRect tall{0, 0, 40, 100};
  const TFloatRect wide{0, 0, 100, 40};
  // near is the bottom for dirX and the left for dirY, far the top or the right, so the same
  // setups serve both directions.
  const auto fixed = [](bool near, bool far) {
    return [near, far](TTreeLevel& parents, TTreeLevel& chart) {
      const bool alongX = parents.NDirection[0] == dirX;
      (alongX ? chart.ChildrenMarginDownFixed : chart.ChildrenMarginLeftFixed) = near;
      (alongX ? chart.ChildrenMarginTopFixed : chart.ChildrenMarginRightFixed) = far;
    };
  };
  // With both margins fixed the length no longer comes from the child's own size but from whether
  // a node below has a render size: 2 fills the first slot, 0 leaves the second flat at the zero
  // line.
  const auto fullWithOneSizedChild = [fixed](TTreeLevel& parents, TTreeLevel& chart) {
    fixed(true, true)(parents, chart);
    chart.Down->SizeMethod = smConstantSize;
    chart.Down->NRenderSize = TMemoryMappedFileArray<double>(std::vector<double>{2, 0});
  };
  // Sizes 3 and -1: the range [-1, 3] over 100 pixels, 25 pixels per unit.
  RunCases(divBar, &TTreeLevel::DivideBar,
           {
               {"only the bottom fixed: up from |lo| x t above the bottom",
                {{2}, {tall}, dirX, {3, -1}, {1, 1}},
                fixed(true, false),
                {{0, 0, 20, 100}, {20, 0, 40, 100}},
                {{0, 0, 20, 75}, {20, 75, 40, 100}}},
               {"only the top fixed: down from the top",
                {{2}, {tall}, dirX, {3, -1}, {1, 1}},
                fixed(false, true),
                {{0, 0, 20, 100}, {20, 0, 40, 100}},
                {{0, 25, 20, 100}, {20, 0, 40, 25}}},
               {"neither fixed: centred at half the unit",
                {{2}, {tall}, dirX, {3, -1}, {1, 1}},
                fixed(false, false),
                {{0, 0, 20, 100}, {20, 0, 40, 100}},
                {{0, 12.5f, 20, 87.5f}, {20, 37.5f, 40, 62.5f}}},
               {"both fixed: full height where a child below has a size",
                {{2}, {tall}, dirX, {3, -1}, {1, 1}},
                fullWithOneSizedChild,
                {{0, 0, 20, 100}, {20, 0, 40, 100}},
                {{0, 0, 20, 100}, {20, 100, 40, 100}}},
               {"a size of 0 has no height at the zero line",
                {{2}, {tall}, dirX, {2, 0}, {1, 1}},
                fixed(true, false),
                {{0, 0, 20, 100}, {20, 0, 40, 100}},
                {{0, 0, 20, 100}, {20, 100, 40, 100}}},
               {"an empty size counts 0",
                {{2}, {tall}, dirX, {2, None}, {1, 1}},
                fixed(true, false),
                {{0, 0, 20, 100}, {20, 0, 40, 100}},
                {{0, 0, 20, 100}, {20, 100, 40, 100}}},
               {"fixed widths take the place of equal shares",
                {{2}, {tall}, dirX, {3, -1}, {1, 1}},
                [fixed](TTreeLevel& parents, TTreeLevel& chart) {
                  fixed(true, false)(parents, chart);
                  // The widths add up to the parent's 40 pixels, so the slots still fill it: 0 to
                  // 10 and 10 to 40 in place of 20 each.
                  chart.NFixedWidth = TMemoryMappedFileArray<float>(std::vector<float>{10, 30});
                },
                {{0, 0, 10, 100}, {10, 0, 40, 100}},
                {{0, 0, 10, 75}, {10, 75, 40, 100}}},
               // The bottom limit 80 gives 20 pixels per unit and the zero line at 60.
               {"the children's bottom margin lifts the bottom limit",
                {{2}, {tall}, dirX, {3, -1}, {1, 1}},
                [fixed](TTreeLevel& parents, TTreeLevel& chart) {
                  fixed(true, false)(parents, chart);
                  // Only the bars shrink; the slots keep the full height of 100.
                  chart.ChildrenMarginDown = 20;
                },
                {{0, 0, 20, 100}, {20, 0, 40, 100}},
                {{0, 0, 20, 60}, {20, 60, 40, 80}}},
               {"only the left fixed: right-growing",
                {{2}, {wide}, dirY, {3, -1}, {1, 1}},
                fixed(true, false),
                {{0, 0, 100, 20}, {0, 20, 100, 40}},
                {{25, 0, 100, 20}, {0, 20, 25, 40}}},
               {"only the right fixed: left-growing",
                {{2}, {wide}, dirY, {3, -1}, {1, 1}},
                fixed(false, true),
                {{0, 0, 100, 20}, {0, 20, 100, 40}},
                {{0, 0, 75, 20}, {75, 20, 100, 40}}},
           });
}

struct AxisCase {
  std::string Name;
  TDivideMethod Method;
  TLayout Layout;
  ChartShape Shape;
  Prepare Setup;
  // Offset is the pixel of value 0 and Scale the pixels per unit. Offset may lie outside the
  // parent when the range does not contain 0.
  TAxisTransform Axis;
};

TEST_F(ChartLayouts, AxesPutValueZeroAtTheOriginWithPixelsPerUnit) {
  const TFloatRect wide{0, 0, 90, 60};
  const TFloatRect tall{0, 0, 40, 100};
  const Prepare none = [](TTreeLevel&, TTreeLevel&) {};
  // Both margins count as fixed unless changed, as the full bar row without setup shows, so
  // clearing the top one leaves only the bottom fixed.
  const Prepare bottomFixed = [](TTreeLevel&, TTreeLevel& chart) { chart.ChildrenMarginTopFixed = false; };
  // Starting at 2 instead of 0 separates the offset from the parent's left edge: 90 / 18 gives 5
  // pixels per unit, and value 0 lies 2 x 5 pixels left of it, at -10.
  const Prepare ganttRange = [](TTreeLevel& parents, TTreeLevel&) {
    parents.DownMinStart = 2;
    parents.DownMaxEnd = 20;
    parents.DownMinMaxCalculated = true;
  };
  // Only parent 0 is laid out and checked. The rows with child counts {0, 1} make it the one
  // without children, while the second parent keeps the chart level from being empty.
  const std::vector<AxisCase> cases = {
      {"scatter along x",
       divScatterplot,
       &TTreeLevel::DivideScatter,
       {{3}, {{0, 0, 100, 50}}, dirX, {1, 1, 1}, {0, 10, 20}},
       none,
       {0, 5}},
      {"Gantt from the least start",
       divGanttChart,
       &TTreeLevel::DivideGantt,
       {{1}, {{0, 0, 90, 20}}, dirX, {1}, {5}},
       ganttRange,
       {-10, 5}},
      {"waterfall zero line at the bottom",
       divWaterfall,
       &TTreeLevel::DivideWaterfall,
       {{3}, {wide}, dirX, {5, -2, 3}, {1, 1, 1}},
       none,
       {60, 10}},
      {"waterfall without children",
       divWaterfall,
       &TTreeLevel::DivideWaterfall,
       {{0, 1}, {wide, wide}, dirX, {1}, {1}},
       none,
       {0, 0}},
      {"bar growing up", divBar, &TTreeLevel::DivideBar, {{2}, {tall}, dirX, {3, -1}, {1, 1}}, bottomFixed, {75, 25}},
      {"full bar: the whole extent per unit",
       divBar,
       &TTreeLevel::DivideBar,
       {{2}, {tall}, dirX, {3, -1}, {1, 1}},
       none,
       {100, 100}},
      {"bar parent without children keeps an axis",
       divBar,
       &TTreeLevel::DivideBar,
       {{0, 1}, {tall, tall}, dirX, {1}, {1}},
       bottomFixed,
       {100, 0}},
  };
  for (const AxisCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Shape(c.Method, c.Shape);
    c.Setup(Parents(), Chart());
    (Parents().*c.Layout)(0, NoDependencyTracking);
    ASSERT_FALSE(Parents().NAxisTransform.empty());
    EXPECT_NEAR(Parents().NAxisTransform[0].Offset, c.Axis.Offset, 1e-4);
    EXPECT_NEAR(Parents().NAxisTransform[0].Scale, c.Axis.Scale, 1e-4);
  }
}

}  // namespace
