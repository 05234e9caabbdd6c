/*
 * Checks the smallest size that a tree node needs and the value range that its norm lines add. For
 * sizes, a test sets margins, cell sizes and divide methods on a three-level tree, and
 * MatrixDimensions works from the records upwards, returning the minimum of one node and storing
 * those of the nodes on the way. For ranges, UpdateExtents asks a fake renderer what the norm
 * lines of each level report, spreads the answers between the levels, and AdjustMin and AdjustMax
 * then apply them to given bounds. The second fixture builds on the first, so both groups use the
 * same tree.
 */
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "model/UDependencyCallback.h"
#include "ukiv/UKiv.h"
#include "views/UOverlay.h"
#include "views/UOverlayShapes.h"
#include "views/UTreeLevel.h"
#include "views/UViewSettings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TTreeBuilder;

// Copies the array into a vector so that it can be compared with a literal list and printed on
// failure.
std::vector<float> Floats(const TMemoryMappedFileArray<float>& array) { return {array.begin(), array.end()}; }

// Sets the left and right margins only; the top and bottom ones keep their defaults.
void SetMargins(TTreeLevel& level, TMarginSizeType firstType, float first, TMarginSizeType secondType, float second) {
  level.ChildrenMarginLeftSizeType = firstType;
  level.ChildrenMarginLeft = first;
  level.ChildrenMarginRightSizeType = secondType;
  level.ChildrenMarginRight = second;
}

// A top node over two middle nodes over records: middle 0 has three records, middle 1 one. Records
// are 15 by 8 pixels.
class TreeLevelMinSizesTest : public lu_test::AttributeFixture {
 public:
  std::optional<TTreeBuilder> Tree;
  // BuildTree points every level at this one object, so a flag set here applies to the whole tree.
  TViewSettings Settings{nullptr};

  void SetUp() override {
    AttributeFixture::SetUp();
    BuildTree();
  }
  // Kept apart from SetUp so that a table of cases can start each row with an unchanged tree.
  // Levels obtained before a call belong to the destroyed tree, so the accessors below have to be
  // called again.
  void BuildTree() {
    Tree.emplace(std::vector<std::vector<int32_t>>{{2}, {3, 1}}, std::vector<int32_t>{0, 1, 2, 3});
    for (const auto& level : Tree->Levels) level->ViewSettings = &Settings;
    Records().WidthOfNode = 15;
    Records().HeightOfNode = 8;
    // MatrixDimensions stores a minimum under the node's index, so the arrays get one slot per
    // node beforehand.
    for (TTreeLevel* level : {&Top(), &Middle(), &Records()}) {
      level->NFixedWidth.SetLength(static_cast<uint64_t>(level->LevelNodesCount));
      level->NFixedHeight.SetLength(static_cast<uint64_t>(level->LevelNodesCount));
    }
  }
  TTableItem* AnAttribute() { return Plain(adtString, {"a", "b", "c", "d"}); }
  TTreeLevel& Top() { return (*Tree)[0]; }
  TTreeLevel& Middle() { return (*Tree)[1]; }
  TTreeLevel& Records() { return (*Tree)[2]; }
  // The method belongs to the level but the direction is kept per node, so the direction is
  // repeated for each node the level has.
  void Direct(TTreeLevel& level, TDivideMethod method, TDirection direction) {
    level.DivideMethod = method;
    level.NDirection = TMemoryMappedFileArray<TDirection>(
        std::vector<TDirection>(static_cast<size_t>(level.LevelNodesCount), direction));
  }
  std::pair<float, float> TopMinimum(bool honourWidth, bool honourHeight) {
    // Starting at -1, a size that no case expects, makes an output that was not written stand out,
    // even where the expected minimum is 0. The node is offered 1000 by 1000 pixels.
    std::pair<float, float> size{-1, -1};
    Top().MatrixDimensions(0, size.first, size.second, 1000, 1000, honourWidth, honourHeight);
    return size;
  }
};

TEST_F(TreeLevelMinSizesTest, MarginTotalsAddAbsoluteMarginsAndTheShareOfPercentages) {
  struct Row {
    const char* Name;
    TMarginSizeType FirstType;
    float First;
    TMarginSizeType SecondType;
    float Second;
    float Content;
    float Total;
  };
  // With absolute margins A and percentages adding up to P, the total is (content + A) / (1 - P /
  // 100) - content, as the percentages refer to the size including margins. For 85 with 10 % and 5
  // pixels that is 90 / 0.9 - 85 = 15. From 100 % on there is no such size and the total is 0.
  const Row rows[] = {
      {"TenPercentEachAroundEighty", stRelativeToCushion, 10, stRelativeToCushion, 10, 80, 20},
      {"AbsoluteOnly", stAbsolute, 5, stAbsolute, 7, 80, 12},
      {"MixedAroundEightyFive", stRelativeToCushion, 10, stAbsolute, 5, 85, 15},
      {"HundredPercentLeavesNoRoom", stRelativeToCushion, 40, stRelativeToCushion, 60, 80, 0},
      {"OverHundredPercentIsNotNegative", stRelativeToCushion, 60, stRelativeToCushion, 60, 10, 0},
      {"DeprecatedCountsInNeither", stDeprecatedRelativeToCompleteBitmap, 30, stAbsolute, 4, 80, 4},
      {"NoMargins", stAbsolute, 0, stAbsolute, 0, 80, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Both constructor arguments are null, so the total has to come from the level's own margins
    // and the content size passed in, without a tree around it.
    TTreeLevel horizontal(nullptr, nullptr);
    SetMargins(horizontal, row.FirstType, row.First, row.SecondType, row.Second);
    EXPECT_NEAR(horizontal.ChildrenMarginsTotal(row.Content, 1000).Horizontal, row.Total, 1e-4);
    EXPECT_EQ(horizontal.ChildrenMarginsTotal(row.Content, 1000).Vertical, 0);

    TTreeLevel vertical(nullptr, nullptr);
    vertical.ChildrenMarginTopSizeType = row.FirstType;
    vertical.ChildrenMarginTop = row.First;
    vertical.ChildrenMarginBottomSizeType = row.SecondType;
    vertical.ChildrenMarginDown = row.Second;
    EXPECT_NEAR(vertical.ChildrenMarginsTotal(1000, row.Content).Vertical, row.Total, 1e-4);
    EXPECT_EQ(vertical.ChildrenMarginsTotal(1000, row.Content).Horizontal, 0);
  }
}

// A matrix of cells counts whole cells per pixel of the width its node has.
TEST_F(TreeLevelMinSizesTest, MatrixLevelsGetTheFewestRowsThatTheWidthAllows) {
  struct Row {
    const char* Name;
    int32_t Children;
    float CellWidth;
    float Available;
    float LeftMargin;
    int32_t Columns;
    int32_t Rows;
  };
  // The columns that fit are capped at the number of children, the rows follow by rounding up, and
  // the columns then shrink to what those rows need. Five cells of 30 in 130 pixels: four fit,
  // which takes two rows, and two rows need three columns. The last cases agree with a cell width
  // cut to whole pixels first: 1.5 counts as 1, so two fit into 2 pixels, and 0.5 counts as 0,
  // which leaves one column.
  const Row rows[] = {
      {"SevenCellsOfThirtyInAHundred", 7, 30, 100, 0, 3, 3}, {"ColumnsShrinkToTheRowsNeeded", 5, 30, 130, 0, 3, 2},
      {"AtMostOneColumnPerChild", 2, 10, 1000, 0, 2, 1},     {"CellWiderThanTheNode", 3, 200, 100, 0, 1, 3},
      {"MarginsTakeFromTheWidth", 7, 30, 100, 20, 2, 4},     {"CellNarrowerThanAPixel", 4, 0.5f, 100, 0, 1, 4},
      {"CellOfAPixelAndAHalf", 4, 1.5f, 2, 0, 2, 2},         {"NoChildren", 0, 30, 100, 0, 0, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TTreeBuilder tree({{row.Children}}, std::vector<int32_t>(static_cast<size_t>(row.Children), 0));
    TTreeLevel& cells = tree[1];
    cells.DivideMethod = divMatrixSingleVar;
    cells.WidthOfNode = row.CellWidth;
    cells.HeightOfNode = 10;
    tree[0].ChildrenMarginLeft = row.LeftMargin;
    tree[0].NFixedWidth.SetLength(1);
    tree[0].NFixedHeight.SetLength(1);
    float width = -1;
    float height = -1;
    tree[0].MatrixDimensions(0, width, height, row.Available, 100, false, false);
    EXPECT_EQ(cells.MatrixColumns, row.Columns);
    EXPECT_EQ(cells.MatrixRows, row.Rows);
    // The size uses the exact cell width, so two cells of 1.5 need 3 pixels although 2 were
    // available. Without children the matrix has no size, even though MatrixRows is 1.
    const float matrixWidth = row.Children > 0 ? static_cast<float>(row.Columns) * row.CellWidth : 0;
    const float matrixHeight = row.Children > 0 ? static_cast<float>(row.Rows) * 10 : 0;
    EXPECT_FLOAT_EQ(width, matrixWidth + row.LeftMargin);
    EXPECT_FLOAT_EQ(height, matrixHeight);
    // The stored minimum includes the margin, exactly like the returned one.
    EXPECT_EQ(Floats(tree[0].NFixedWidth), std::vector<float>{width});
    EXPECT_EQ(Floats(tree[0].NFixedHeight), std::vector<float>{height});
  }
}

TEST_F(TreeLevelMinSizesTest, NodeMinimaFollowTheSettingsOfTheLevelsBelow) {
  struct Row {
    const char* Name;
    // The setups reach the tree through a reference to the fixture type. Protected members could
    // not be used that way from the derived test class, which is why the fixture's members are
    // public.
    std::function<void(TreeLevelMinSizesTest&)> Setup;
    bool HonourWidth;
    bool HonourHeight;
    float Width;
    float Height;
  };
  // By default a node takes the largest child, 15 by 8. Dividing along an axis adds the children
  // up on that axis alone: three records along x give 45 by 8. On two levels along y, the middle
  // nodes need 24 and 8, so the top needs 32.
  const Row rows[] = {
      {"UnchainedChildrenTakeTheLargest", [](auto&) {}, false, false, 15, 8},
      {"TraditionalAlongXAddsWidths", [](auto& t) { t.Direct(t.Middle(), divTraditional, TDirection(dirX)); }, false,
       false, 45, 8},
      {"BarAlongYAddsHeights", [](auto& t) { t.Direct(t.Middle(), divBar, TDirection(dirY)); }, false, false, 15, 24},
      {"AddingUpOnTwoLevels",
       [](auto& t) {
         t.Direct(t.Middle(), divPie, TDirection(dirY));
         t.Direct(t.Top(), divWaterfall, TDirection(dirY));
       },
       false, false, 15, 32},
      {"NodeSizesHonoured",
       [](auto& t) {
         t.Middle().WidthOfNode = 50;
         t.Middle().HeightOfNode = 30;
       },
       true, true, 50, 30},
      {"NodeSizesNotAskedFor",
       [](auto& t) {
         t.Middle().WidthOfNode = 50;
         t.Middle().HeightOfNode = 30;
       },
       false, false, 15, 8},
      {"NodeWidthNotHonouredBelowAMovingMargin",
       [](auto& t) {
         // The moving right margin belongs to the top level and affects the width alone: the
         // asked-for 50 gives way to the children's 15, while the height of 30 is still honoured.
         t.Middle().WidthOfNode = 50;
         t.Middle().HeightOfNode = 30;
         t.Top().ChildrenMarginRightFixed = false;
       },
       true, true, 15, 30},
      {"MarginsAroundTheChildren", [](auto& t) { SetMargins(t.Middle(), stAbsolute, 5, stRelativeToCushion, 10); },
       false, false, (5 + 15) / 0.9f, 8},
      {"AutomaticWidthOfTheNodesValue",
       [](auto& t) {
         t.Middle().AutoWidth = true;
         t.Middle().ChildrenMarginLeft = 10;
         // The entries for the values follow four leading ones, hence the 4 in the length and in
         // the index. The 70 exceeds the children's 15 + 10 and is taken as the whole width,
         // without adding the margin again.
         t.Middle().AutoWidthPerValue.SetLength(4 + 2);
         t.Middle().AutoWidthPerValue.WritableData()[4 + 1] = 70;
       },
       false, false, 70, 8},
      {"AutomaticHeightIsNotBelowTheChildren",
       [](auto& t) {
         t.Middle().AutoHeight = true;
         t.Middle().AutoHeightPerValue.SetLength(4 + 2);
         // An automatic height of 3 is less than the 8 that the records need, so the children's
         // minimum wins.
         t.Middle().AutoHeightPerValue.WritableData()[4 + 0] = 3;
       },
       false, false, 15, 8},
      {"MatrixCellsTakeTheLargestChildsMinimum",
       [](auto& t) {
         // The middle nodes are now cells without a set width, so a cell takes its node's minimum
         // of 15 + 5 = 20. Both fit into one row of the 1000 pixels, which gives 40 by 8.
         t.Middle().DivideMethod = divMatrixSingleVar;
         t.Middle().ChildrenMarginLeft = 5;
       },
       false, false, 2 * 20, 8},
      {"RecordsInAFreeLayoutSetNoMinimum",
       [](auto& t) {
         t.Records().DivisionAttribute = t.AnAttribute();
         t.Records().DivideMethod = divStrip;
       },
       false, false, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Discards what the previous row set on the levels; otherwise the settings of the rows would
    // add up.
    BuildTree();
    row.Setup(*this);
    const auto [width, height] = TopMinimum(row.HonourWidth, row.HonourHeight);
    EXPECT_FLOAT_EQ(width, row.Width);
    EXPECT_FLOAT_EQ(height, row.Height);
    EXPECT_EQ(Floats(Top().NFixedWidth), std::vector<float>{width});
    EXPECT_EQ(Floats(Top().NFixedHeight), std::vector<float>{height});
  }
}

TEST_F(TreeLevelMinSizesTest, EveryNodeOnTheWayStoresItsMinimumButRecordsDoNot) {
  Direct(Middle(), divTraditional, TDirection(dirX));
  Middle().ChildrenMarginLeft = 2;
  TopMinimum(false, false);
  // Three records of 15 and the margin of 2 give 47, one record gives 17. The heights do not add
  // up along x.
  EXPECT_EQ(Floats(Middle().NFixedWidth), (std::vector<float>{47, 17}));
  EXPECT_EQ(Floats(Middle().NFixedHeight), (std::vector<float>{8, 8}));
  EXPECT_EQ(Floats(Records().NFixedWidth), (std::vector<float>(4, 0)));

  float width = 0;
  float height = 0;
  // Asked directly, a record returns its size as well but still leaves its stored slot at 0, so
  // code that needs the minimum of a record cannot read it from these arrays.
  Records().MatrixDimensions(0, width, height, 1000, 1000, false, false);
  EXPECT_EQ(width, 15);
  EXPECT_EQ(height, 8);
  EXPECT_EQ(Floats(Records().NFixedWidth), (std::vector<float>(4, 0)));
}

TEST_F(TreeLevelMinSizesTest, ChildrenShareTheWidthLeftByTheMarginsWhenTheyAddUp) {
  Direct(Top(), divTraditional, TDirection(dirX));
  Top().ChildrenMarginLeft = 200;
  Middle().DivideMethod = divTraditional;
  Records().DivideMethod = divMatrixSingleVar;
  // Each middle node has (1000 - 200) / 2 pixels: middle 0's three records fit in one row.
  TopMinimum(false, false);
  // With 400 pixels each, 26 cells of 15 would fit, so the three records of node 0 stand side by
  // side as 45 by 8.
  EXPECT_EQ(Floats(Middle().NFixedWidth), (std::vector<float>{45, 15}));
  EXPECT_EQ(Floats(Middle().NFixedHeight), (std::vector<float>{8, 8}));

  // 20 pixels each: one record per row, where the whole 40 would hold two.
  Top().ChildrenMarginLeft = 1000 - 2 * 20;
  TopMinimum(false, false);
  EXPECT_EQ(Floats(Middle().NFixedWidth), (std::vector<float>{15, 15}));
  EXPECT_EQ(Floats(Middle().NFixedHeight), (std::vector<float>{24, 8}));
}

TEST_F(TreeLevelMinSizesTest, ANodeWithoutChildrenTakesTheSizesOfTheLevelsBelow) {
  // The top node has no children and the levels below have no nodes, so the sizes must come from
  // the level settings. The records' 12 plus the margin of 3 beats the middle level's own 5, and
  // its height of 20 beats 8. The 10 % margin turns 15 into 15 / 0.9. The top's own width of 100
  // is not asked for and does not count.
  Tree.emplace(std::vector<std::vector<int32_t>>{{0}, {}}, std::vector<int32_t>{});
  Records().WidthOfNode = 12;
  Records().HeightOfNode = 8;
  Middle().WidthOfNode = 5;
  Middle().HeightOfNode = 20;
  Middle().ChildrenMarginLeft = 3;
  Top().WidthOfNode = 100;
  SetMargins(Top(), stAbsolute, 0, stRelativeToCushion, 10);
  const auto [width, height] = TopMinimum(false, false);
  EXPECT_FLOAT_EQ(width, 15 / 0.9f);
  EXPECT_FLOAT_EQ(height, 20);
}

// A norm-line renderer for the tests: the overlays it knows as norm lines report the extent the test
// gives for their level's node.
class TFakeExtentRenderer : public TTreeLevel::TExtentRenderer {
 public:
  std::set<const TOverlay*> NormLines;
  // The key is a line and the node index it is run at. The extent stored for it names its own
  // level and node, which may be different ones.
  std::map<std::pair<const TOverlay*, int32_t>, TTreeLevel::TNodeExtent> Reports;
  std::map<const TOverlay*, int32_t> Cleared;
  int32_t Runs = 0;

  bool IsNormLine(const TOverlay& overlay) const override { return NormLines.contains(&overlay); }
  bool NormLineExtent(TTreeLevel&, int32_t index, TOverlay& line, const TDependencyCallback&,
                      TTreeLevel::TNodeExtent& extent) override {
    // Counted before the lookup, so runs without a report count too. In that case the method
    // returns false and leaves the extent as it was.
    ++Runs;
    const auto found = Reports.find({&line, index});
    if (found == Reports.end()) return false;
    extent = found->second;
    return true;
  }
  void ClearPointBuffer(TOverlay& line) override { ++Cleared[&line]; }
};

class TreeLevelExtents : public TreeLevelMinSizesTest {
 protected:
  TFakeExtentRenderer Renderer;

  TOverlay& NormLine(TTreeLevel& level) {
    // The overlay type does not matter here, because the fake renderer recognises a norm line by
    // its address in NormLines.
    TOverlay* line = level.AddOverlay(std::make_unique<TOverlayHint>(&level));
    Renderer.NormLines.insert(line);
    return *line;
  }
  // The index at is where the line is run; level and node say whose range it reports. Most tests
  // use the same node for both.
  void Report(const TOverlay& line, int32_t at, TTreeLevel& level, int32_t node, float min, float max) {
    Renderer.Reports[{&line, at}] = {&level, node, min, max};
  }
  void Update(bool keep) { Top().UpdateExtents(Renderer, keep, NoDependencyTracking); }
  // Pairs the two arrays up to the shorter one, so a level whose extents have been emptied gives
  // an empty list and not zeros.
  static std::vector<std::pair<float, float>> Extents(const TTreeLevel& level) {
    std::vector<std::pair<float, float>> extents;
    for (uint64_t i = 0; i < level.NMinExtent.size() && i < level.NMaxExtent.size(); ++i)
      extents.emplace_back(level.NMinExtent[i], level.NMaxExtent[i]);
    return extents;
  }
  using Ranges = std::vector<std::pair<float, float>>;
};

TEST_F(TreeLevelExtents, WithoutNormLinesExtentsAreEmptiedOrZeroed) {
  // A leftover range, which the update must remove even though no norm line reports anything.
  Top().NMinExtent = TMemoryMappedFileArray<float>(std::vector<float>{-9});
  Top().NMaxExtent = TMemoryMappedFileArray<float>(std::vector<float>{9});
  Update(false);
  for (TTreeLevel* level : {&Top(), &Middle(), &Records()}) EXPECT_EQ(Extents(*level), Ranges{});

  // With true the top and middle levels get a zero range per node where false empties them. The
  // records level stays empty in both cases.
  Update(true);
  EXPECT_EQ(Extents(Top()), (Ranges{{0, 0}}));
  EXPECT_EQ(Extents(Middle()), (Ranges{{0, 0}, {0, 0}}));
  EXPECT_EQ(Extents(Records()), Ranges{});
}

TEST_F(TreeLevelExtents, NormLineExtentsSpreadToParentsAndChildren) {
  const TOverlay& middleLine = NormLine(Middle());
  Report(middleLine, 0, Middle(), 0, -1, 10);
  Report(middleLine, 1, Middle(), 1, -2, 20);
  const TOverlay& topLine = NormLine(Top());
  Report(topLine, 0, Top(), 0, -5, 4);
  Update(true);
  // The top takes the lowest minimum and highest maximum of its own line and its children, -5 and
  // 20. The children take over the -5 of the top's line, but node 0 keeps its maximum of 10: the
  // 20 that the top got from node 1 is not passed on to its sibling.
  EXPECT_EQ(Extents(Top()), (Ranges{{-5, 20}}));
  EXPECT_EQ(Extents(Middle()), (Ranges{{-5, 10}, {-5, 20}}));
  EXPECT_EQ(Renderer.Cleared, (std::map<const TOverlay*, int32_t>{{&middleLine, 1}, {&topLine, 1}}));
}

TEST_F(TreeLevelExtents, ALineMayReportForANodeOfAnotherLevel) {
  const TOverlay& line = NormLine(Middle());
  // The line sits on the middle level and is run at node 1, but reports for the top node. The
  // range then reaches both middle nodes from there.
  Report(line, 1, Top(), 0, -3, 30);
  Update(true);
  EXPECT_EQ(Extents(Top()), (Ranges{{-3, 30}}));
  EXPECT_EQ(Extents(Middle()), (Ranges{{-3, 30}, {-3, 30}}));
}

TEST_F(TreeLevelExtents, OnlyAlwaysVisibleLinesVisibleAtTheNodeCount) {
  TOverlay& hidden = NormLine(Middle());
  hidden.VisibilityExpressionObj = lu_test::CompileKiv("1 > 2");
  Report(hidden, 0, Middle(), 0, -1, 10);
  TOverlay& onMouse = NormLine(Middle());
  onMouse.Visibility = vbMouse;
  Report(onMouse, 1, Middle(), 1, -2, 20);
  TOverlay& shown = NormLine(Middle());
  shown.VisibilityExpressionObj = lu_test::CompileKiv("1 < 2");
  Report(shown, 1, Middle(), 1, -7, 7);
  // A visibility expression that fails hides the line, as it does when the line is drawn.
  TOverlay& failing = NormLine(Middle());
  failing.VisibilityExpressionObj = lu_test::CompileKiv("error");
  Report(failing, 0, Middle(), 0, -4, 40);
  // With false the range of the middle level stays there: the top has no norm line of its own and
  // its extents end up empty.
  Update(false);
  EXPECT_EQ(Extents(Middle()), (Ranges{{0, 0}, {-7, 7}}));
  EXPECT_EQ(Extents(Top()), Ranges{});
  // The shown line is run at both middle nodes, and at node 0 it has no report, which leaves 0 and
  // 0. The other three lines are not run at all.
  EXPECT_EQ(Renderer.Runs, 2);
  // Every norm line of the level drops its points, shown or not.
  EXPECT_EQ(Renderer.Cleared.size(), 4u);
}

TEST_F(TreeLevelExtents, BoundsWidenToTheExtentsUnlessTheViewsExpressionsSet) {
  double low = 2;
  double high = 3;
  // No extents have been computed yet, so the bounds must come back unchanged.
  Middle().AdjustMin(1, low, NoDependencyTracking);
  Middle().AdjustMax(1, high, NoDependencyTracking);
  EXPECT_EQ(low, 2);
  EXPECT_EQ(high, 3);

  Report(NormLine(Middle()), 1, Middle(), 1, -2, 20);
  Update(false);
  Middle().AdjustMin(1, low, NoDependencyTracking);
  Middle().AdjustMax(1, high, NoDependencyTracking);
  EXPECT_EQ(low, -2);
  EXPECT_EQ(high, 20);
  // These bounds already enclose -2 to 20. The extents may widen a bound but must not narrow it.
  low = -30;
  high = 30;
  Middle().AdjustMin(1, low, NoDependencyTracking);
  Middle().AdjustMax(1, high, NoDependencyTracking);
  EXPECT_EQ(low, -30);
  EXPECT_EQ(high, 30);

  struct Row {
    const char* Name;
    const char* Expression;
    double Bound;
  };
  const Row rows[] = {{"Number", "1.5 * 4", 6}, {"NoExpression", nullptr, 1}, {"Text", "\"a\"", -1}};
  // From here on the expressions take over: they replace the bounds outright, so -30 and 30 both
  // become 6 in the first row, and the norm line's extents no longer count. A missing expression
  // gives 1 and a text result gives -1.
  Settings.UserSizeUseMinExpression = true;
  Settings.UserSizeUseMaxExpression = true;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // The expressions are set on the records level but used for the middle one, as a level reads
    // them from the level below it.
    Records().UserSizeMinExpressionObj = row.Expression ? lu_test::CompileKiv(row.Expression) : nullptr;
    Records().UserSizeMaxExpressionObj = row.Expression ? lu_test::CompileKiv(row.Expression) : nullptr;
    low = -30;
    high = 30;
    Middle().AdjustMin(1, low, NoDependencyTracking);
    Middle().AdjustMax(1, high, NoDependencyTracking);
    EXPECT_EQ(low, row.Bound);
    EXPECT_EQ(high, row.Bound);
  }
  // The deepest level has no Down level whose expressions could apply.
  Records().AdjustMin(0, low, NoDependencyTracking);
  Records().AdjustMax(0, high, NoDependencyTracking);
  EXPECT_EQ(low, -1);
  EXPECT_EQ(high, -1);
}

}  // namespace
