/*
 * Checks how a level divides the rectangles of its nodes among their children, and which nodes
 * count as visible in a given area. The fixture builds a three-level tree with given sizes and
 * puts the chart rectangle on the top node; the tests then choose divide methods, directions and
 * margins, and LayoutTree works from the top down. Results are compared with exact rectangles or
 * run through LayoutInvariantErrors. Build must come first in a test, because it replaces the tree
 * and with it all settings made on its levels.
 */
#include "UAssert.h"
#include "fixtures/views/LayoutInvariants.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "model/UDependencyCallback.h"
#include "uid/UUID.h"
#include "views/UOverlay.h"
#include "views/UOverlayScale.h"
#include "views/UTreeLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TTreeBuilder;

// A top node over middle nodes over leaves; the leaves' sizes are given, the middle nodes are as large
// as the sum of their children's absolute sizes. Rectangles and directions are sized for every node.
class TreeLevelLayout : public ::testing::Test {
 protected:
  std::optional<TTreeBuilder> Tree;
  const TDependencyCallback& Callback = NoDependencyTracking;

  // A fixed seed gives the same sequence of generated ids in each run.
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }

  // For {{1, 3}, {2}} the child counts are {2, 1}, the records 0 to 2, the middle sizes 4 and 2
  // and the total 6. References to levels of an earlier tree are invalid after this call.
  void Build(const std::vector<std::vector<double>>& leafSizes, TFloatRect chart = {0, 0, 400, 300}) {
    std::vector<int32_t> counts;
    std::vector<int32_t> records;
    for (const auto& sizes : leafSizes) {
      counts.push_back(static_cast<int32_t>(sizes.size()));
      for (size_t k = 0; k < sizes.size(); ++k) records.push_back(static_cast<int32_t>(records.size()));
    }
    Tree.emplace(std::vector<std::vector<int32_t>>{{static_cast<int32_t>(leafSizes.size())}, counts}, records);
    std::vector<double> leaves;
    std::vector<double> middles;
    for (const auto& sizes : leafSizes) {
      leaves.insert(leaves.end(), sizes.begin(), sizes.end());
      // Absolute values, so that negative sizes take up room as well: {-4, 2, -1} makes a middle
      // node of 7.
      middles.push_back(std::accumulate(sizes.begin(), sizes.end(), 0.0,
                                        [](double sum, double size) { return sum + std::fabs(size); }));
    }
    Level(2).SizeMethod = smConstantSize;
    Level(2).NRenderSize = TMemoryMappedFileArray<double>(std::vector<double>(leaves));
    Level(1).NRenderSize = TMemoryMappedFileArray<double>(std::vector<double>(middles));
    Level(1).NChildrenRenderSize = TMemoryMappedFileArray<double>(std::vector<double>(middles));
    Level(0).NChildrenRenderSize =
        TMemoryMappedFileArray<double>(std::vector<double>{std::accumulate(middles.begin(), middles.end(), 0.0)});
    for (auto& level : Tree->Levels) {
      const auto n = static_cast<uint64_t>(level->LevelNodesCount);
      level->NRect.SetLength(n);
      level->NInnerRect.SetLength(n);
      level->NDirection.SetLength(n);
    }
    // The only rectangle given from outside. LayoutTree derives the others from it, so it has to
    // be set before the layout runs.
    Level(0).NRect.WritableData()[0] = chart;
  }
  TTreeLevel& Level(size_t depth) { return (*Tree)[depth]; }
  // Level 0 is left out, since its single node is placed by the chart rectangle and not by a
  // divide method.
  void Method(TDivideMethod method) {
    Level(1).DivideMethod = method;
    Level(2).DivideMethod = method;
  }
  // Writes one entry per node into arrays that Build has sized, so it must follow Build.
  void Directions(TDirection direction) {
    for (auto& level : Tree->Levels) std::fill(level->NDirection.WritableData(),
                                                level->NDirection.WritableData() + level->NDirection.size(),
                                                direction);
  }
  TFloatRect Rect(size_t depth, int32_t index) { return Level(depth).NRect[static_cast<uint64_t>(index)]; }
  // An empty text means that no invariant is broken.
  std::string Errors() { return lu_test::LayoutInvariantErrors(Tree->LevelPointers()); }
};

struct LayoutCase {
  const char* Name;
  std::vector<std::vector<double>> Sizes;
};

// Besides ordinary sizes these cover single children, sizes of zero next to others, totals of
// zero, where no proportion exists, and negative sizes.
const std::vector<LayoutCase> LayoutCases = {
    {"single", {{5}}},
    {"even", {{1, 1, 1}, {1, 1}}},
    {"skewed", {{100, 1, 1, 1}, {50, 25, 12, 6, 3, 2, 1}, {7}}},
    {"zeros among sizes", {{0, 3, 0, 2}, {4, 0}}},
    {"all zero", {{0, 0, 0}, {0, 0}}},
    {"negative", {{-4, 2, -1}, {-3, -3}}},
    {"many", {std::vector<double>(37, 2.5), {9, 8, 7, 6, 5, 4, 3, 2, 1, 0.5}}},
};

TEST_F(TreeLevelLayout, EveryTileLayoutKeepsChildrenInsideApartAndInProportion) {
  // Seven size sets, five methods, two directions and two margins give 140 layouts, each on a new
  // tree.
  const TDivideMethod methods[] = {divTraditional, divSquarify, divStrip, divMatrixSingleVar, divNone};
  const TDirection directions[] = {dirY, dirX};
  const float margins[] = {0, 3};
  for (const LayoutCase& c : LayoutCases)
    for (const TDivideMethod method : methods)
      for (const TDirection direction : directions)
        for (const float margin : margins) {
          SCOPED_TRACE(std::string(c.Name) + " method " + std::to_string(method) + " direction " +
                       std::to_string(direction) + " margin " + std::to_string(margin));
          Build(c.Sizes);
          Method(method);
          Directions(direction);
          Level(1).ChildrenMarginLeft = Level(1).ChildrenMarginTop = margin;
          Level(1).ChildrenMarginRight = Level(1).ChildrenMarginDown = margin;
          Level(0).LayoutTree(Callback);
          EXPECT_EQ(Errors(), "");
        }
}

TEST_F(TreeLevelLayout, SliceFollowsTheDirectionAndGivesEqualLengthsForATotalOfZero) {
  struct Row {
    std::vector<double> Sizes;
    TDirection Direction;
    TFloatRect First;
    TFloatRect Second;
  };
  // In the first row the sizes 1 and 3 share a width of 400 as 100 and 300. In the second the
  // total is 0, so no share can be computed and the height of 300 is split evenly at 150.
  const Row rows[] = {{{1, 3}, dirX, {0, 0, 100, 300}, {100, 0, 400, 300}},
                      {{0, 0}, dirY, {0, 0, 400, 150}, {0, 150, 400, 300}}};
  for (const Row& row : rows) {
    Build({row.Sizes});
    Method(divTraditional);
    Directions(row.Direction);
    Level(0).LayoutTree(Callback);
    EXPECT_EQ(Rect(2, 0), row.First);
    EXPECT_EQ(Rect(2, 1), row.Second);
  }
}

TEST_F(TreeLevelLayout, SliceWritesBackItsDirectionAndRefusesOthers) {
  Build({{1, 1}});
  // The two children of size 1 are measured against the total of 2, so each gets half of the 10
  // units of width. The direction passed in is also stored for the node.
  Level(1).SliceChildren(0, {0, 0, 10, 10}, std::vector<int32_t>{0, 1}, 2, dirX);
  EXPECT_EQ(Level(1).NDirection[0], dirX);
  EXPECT_EQ(Rect(2, 1), (TFloatRect{5, 0, 10, 10}));
  EXPECT_THROW(Level(1).SliceChildren(0, {0, 0, 10, 10}, std::vector<int32_t>{0, 1}, 2,
                                      TDirection(static_cast<TDirectionDef>(7))),
               lu::exception);
}

// Closed rows take the far end of the area (the right of a wide one), their children reversed; the
// last row keeps its order.
TEST_F(TreeLevelLayout, SquarifyLaysClosedRowsAtTheFarEndInReverse) {
  // The sizes add up to 24 on an area of 240000, so one unit takes 10000. The two sixes form the
  // first row: 120000 at a height of 400 is 300 wide, placed at the right, with child 1 above
  // child 0 because of the reversal. Child 3 lies left of child 2 for the same reason, and the
  // last child stays in the left half.
  Build({{6, 6, 4, 3, 2, 2, 1}}, {0, 0, 600, 400});
  Method(divSquarify);
  Level(0).LayoutTree(Callback);
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(Rect(1, 0), (TFloatRect{0, 0, 600, 400}));
  EXPECT_EQ(Rect(2, 0), (TFloatRect{300, 200, 600, 400}));
  EXPECT_EQ(Rect(2, 1), (TFloatRect{300, 0, 600, 200}));
  EXPECT_LT(Rect(2, 3).Left, Rect(2, 2).Left);
  EXPECT_LT(Rect(2, 6).Right, 300.0f);

  Build({{9}});
  Method(divSquarify);
  Level(0).LayoutTree(Callback);
  EXPECT_EQ(Rect(2, 0), (TFloatRect{0, 0, 400, 300}));
}

TEST_F(TreeLevelLayout, MatrixPicksColumnsAndRowsAndFillsByDirection) {
  struct Row {
    int32_t Children;
    TDirection Direction;
    TFloatRect Second;
    TFloatRect Last;
  };
  // A square of 120: 7 children in 2 columns and 4 rows, 9 in 3 and 3.
  const Row rows[] = {{7, dirY, {60, 0, 120, 30}, {0, 90, 60, 120}},
                      {7, dirX, {0, 30, 60, 60}, {60, 60, 120, 90}},
                      {9, dirY, {40, 0, 80, 40}, {80, 80, 120, 120}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Children);
    Build({std::vector<double>(static_cast<size_t>(row.Children), 1)}, {0, 0, 120, 120});
    Method(divMatrixSingleVar);
    Directions(row.Direction);
    Level(0).LayoutTree(Callback);
    EXPECT_EQ(Errors(), "");
    EXPECT_EQ(Rect(2, row.Children - 1), row.Last);
    EXPECT_EQ(Rect(2, 1), row.Second);
  }
}

// A matrix of fixed shape measures its node again; a node of the Rest value has no automatic width of
// its own, and the measurement must not read one at the Rest index.
TEST_F(TreeLevelLayout, AFixedMatrixMeasuresItsNodeWithoutAnAutoWidthForTheRest) {
  struct Row {
    TValueIndex Value;
    bool AutoWidthApplies;
  };
  for (const Row row : {Row{RestValueIndex, false}, Row{0, true}, Row{-1, true}}) {
    SCOPED_TRACE(row.Value);
    Build({{1, 1, 1}}, {0, 0, 120, 120});
    Method(divMatrixSingleVar);
    Level(2).MatrixColumns = 3;
    Level(2).MatrixRows = 1;
    Level(1).AutoWidth = true;
    Level(1).AutoWidthPerValue.SetLength(8);
    // A width of 500 is far more than the 120 of the chart, so a fixed width of at least 500 shows
    // that the automatic width was used.
    std::fill(Level(1).AutoWidthPerValue.WritableData(), Level(1).AutoWidthPerValue.WritableData() + 8, 500.0f);
    Level(1).NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>{row.Value});
    Level(1).NFixedWidth.SetLength(1);
    Level(0).LayoutTree(Callback);
    EXPECT_EQ(Level(1).NFixedWidth[0] >= 500, row.AutoWidthApplies);
    EXPECT_EQ(Errors(), "");
  }
}

TEST_F(TreeLevelLayout, FreeMarginsGiveTheChildrenOfAllParentsOneDensity) {
  Build({{1, 1, 2}, {1}}, {0, 0, 400, 200});
  Method(divTraditional);
  Directions(dirX);
  Level(1).ChildrenMarginTopFixed = Level(1).ChildrenMarginDownFixed = false;
  Level(1).ChildrenMarginLeftFixed = Level(1).ChildrenMarginRightFixed = false;
  // Equal render sizes give both middle nodes 200 by 200, while the user sizes 4 and 1 decide how
  // much of that their children fill. The first node is the densest and keeps its whole area. The
  // second needs a quarter, 10000, which is 100 by 100 in the middle of its own rectangle.
  Level(1).NRenderSize = TMemoryMappedFileArray<double>(std::vector<double>{1, 1});
  Level(0).NChildrenRenderSize = TMemoryMappedFileArray<double>(std::vector<double>{2});
  Level(1).NUserSize = TMemoryMappedFileArray<double>(std::vector<double>{4, 1});
  Level(1).UserSizeCalculated = true;
  Level(0).LayoutTree(Callback);
  EXPECT_EQ(Level(1).NInnerRect[0], (TFloatRect{0, 0, 200, 200}));
  // A quarter of the size in a quarter of the area, shrunk evenly from all sides.
  EXPECT_EQ(Level(1).NInnerRect[1], (TFloatRect{250, 50, 350, 150}));
  EXPECT_EQ(Errors(), "");
}

// With the bottom fixed and the top free, positive nodes grow up from a shared baseline and negative
// nodes down from it, on one scale.
TEST_F(TreeLevelLayout, OneFixedSideSplitsPositiveAndNegativeNodesAtOneBaseline) {
  Build({{1, 2}, {1}}, {0, 0, 400, 200});
  Method(divTraditional);
  Directions(dirX);
  Level(1).ChildrenMarginTopFixed = false;
  Level(1).NRenderSize = TMemoryMappedFileArray<double>(std::vector<double>{1, 1});
  Level(0).NChildrenRenderSize = TMemoryMappedFileArray<double>(std::vector<double>{2});
  Level(1).NUserSize = TMemoryMappedFileArray<double>(std::vector<double>{3, -1});
  Level(1).UserSizeCalculated = true;
  // The level takes ownership of the overlay. The raw pointer only borrows it and is entered for
  // both axes, so it is valid no longer than the level.
  auto* scale = static_cast<TOverlayScale*>(Level(1).AddOverlay(std::make_unique<TOverlayScale>(&Level(1))));
  Level(1).AxisScaleOverlays = {scale, scale};
  Level(0).LayoutTree(Callback);
  // The values 3 and -1 span 4 units on a height of 200, so one unit is 50 pixels and the baseline
  // lies at 3 * 50 = 150. The positive node takes 0 to 150, the negative one 150 to 200.
  EXPECT_EQ(Level(1).NInnerRect[0], (TFloatRect{0, 0, 200, 150}));
  EXPECT_EQ(Level(1).NInnerRect[1], (TFloatRect{200, 150, 400, 200}));
  EXPECT_EQ(Errors(), "");
  // The baseline and the pixels per unit of the value axis, shared by both nodes.
  ASSERT_EQ(Level(0).NAxisTransform.size(), 1u);
  EXPECT_EQ(Level(0).NAxisTransform[0], (TAxisTransform{150, 50}));
}

TEST_F(TreeLevelLayout, MarginsLargerThanTheNodeLeaveNoRoomAndAnInvertedInnerRectanglePlacesNoChild) {
  Build({{1, 1}});
  Method(divTraditional);
  // Together the margins take 600 of a width of 400. The inner width must stop at 0, as a negative
  // one would invert the children's rectangles.
  Level(1).ChildrenMarginLeft = 300;
  Level(1).ChildrenMarginRight = 300;
  Level(0).LayoutTree(Callback);
  EXPECT_EQ(Level(1).NInnerRect[0].Width(), 0.0f);
  EXPECT_EQ(Rect(2, 1).Width(), 0.0f);
  EXPECT_EQ(Errors(), "");

  // A chart level's rectangles come from its parent's layout, which may leave them inverted.
  Build({{1, 1}});
  Method(divTraditional);
  Level(1).DivideMethod = divBar;
  // A marker that no layout of this area would produce, so finding it unchanged proves that the
  // child was not written.
  const TFloatRect untouched{-1, -1, -1, -1};
  Level(2).NRect.WritableData()[0] = untouched;
  Level(1).NInnerRect.WritableData()[0] = {10, 10, 5, 20};
  Level(1).DivideNode(0, Callback);
  EXPECT_EQ(Rect(2, 0), untouched);
}

TEST_F(TreeLevelLayout, DividingTheDeepestLevelIsABrokenInvariant) {
  // Level 2 is the last level and has no children to place, so the call must fail with an
  // assertion.
  Build({{1}});
  EXPECT_THROW(Level(2).DivideNode(0, Callback), lu::AssertionFailure);
}

TEST_F(TreeLevelLayout, VisibleNodesAreThoseMeetingTheArea) {
  Build({{1, 1}, {1, 1}});
  Method(divTraditional);
  Directions(dirX);
  Level(0).LayoutTree(Callback);
  // Each of the four leaves is 100 wide. The area ends at 150 and so meets leaves 0 and 1 and
  // their parent, while leaf 2 starts at 200.
  Level(0).CalculateVisibleNodes(0, 0, 150, 300);
  EXPECT_EQ(Level(0).VisibleNodesCount, 1);
  EXPECT_EQ(Level(1).VisibleNodesCount, 1);
  EXPECT_EQ(Level(2).VisibleNodesCount, 2);
  EXPECT_TRUE(Level(2).VisibleNodes[1]);
  EXPECT_FALSE(Level(2).VisibleNodes[2]);

  // For a transformed level the rectangles no longer decide, so all four leaves count as visible
  // for the same area.
  Level(2).NodesTransformed = true;
  Level(0).CalculateVisibleNodes(0, 0, 150, 300);
  EXPECT_EQ(Level(2).VisibleNodesCount, 4);
}

}  // namespace
