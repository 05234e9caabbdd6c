/*
 * Checks on which level and grid line each of the four edges of a scale overlay is placed. Every
 * case starts from a new tree, changes margins, directions, divide methods or settings, lets the
 * bars' level compute the edges and compares them with the table. The cases cover vertical and
 * horizontal value axes, date axes along the categories and scatter plots. Separate tests cover
 * Gantt charts and the call from the top level that reaches the scales of the levels below.
 */
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "tableitems/UTableItemDummy.h"
#include "views/UOverlayScale.h"
#include "views/UTreeLevel.h"
#include "views/UViewSettings.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace DudizezAzevoz {
// Named edges in failure messages.
inline void PrintTo(const TScaleEdge& edge, std::ostream* os) {
  *os << "{" << edge.LevelsUp << " up, line " << edge.GridLine << "}";
}
}  // namespace DudizezAzevoz

namespace {

using namespace DudizezAzevoz;

// Has no behaviour of its own beyond an empty InitializeImpl; cases assign it to the bars to make
// them count as divided.
class TDivision : public TTableItemDummy {
 public:
  void InitializeImpl() override {}
};

// A top node over two groups of two bars; the scale sits on the bars (depth 2), whose groups lie side by
// side (direction dirX) unless a case turns them.
struct EdgeTree {
  // The member order matters: the seed comes before the tree, the level references need the tree,
  // and the scale needs the bars.
  lu_test::SeededUIDs Seeded;
  lu_test::TTreeBuilder Tree{{{2}, {2, 2}}, {0, 1, 2, 3}};
  TTreeLevel& Top = Tree[0];
  TTreeLevel& Groups = Tree[1];
  TTreeLevel& Bars = Tree[2];
  TViewSettings Settings{nullptr};
  TDivision Division;
  // The bars' level receives ownership through the unique_ptr, and the reference only keeps access
  // to the overlay it returned.
  TOverlayScale& Scale = *static_cast<TOverlayScale*>(Bars.AddOverlay(std::make_unique<TOverlayScale>(&Bars)));

  EdgeTree() {
    Groups.NDirection = TMemoryMappedFileArray<TDirection>(std::vector<TDirection>{dirX, dirX});
    // The levels share a pointer to one settings object, so a case can change Settings later and
    // each level sees it.
    for (TTreeLevel* level : Tree.LevelPointers()) level->ViewSettings = &Settings;
  }
};

// Arrange changes a new EdgeTree. In the expected edges the first number counts levels up from the
// bars: 0 is the bars, 1 the groups and 2 the top node. The second names the grid line on that
// level.
struct EdgeCase {
  const char* Name;
  std::function<void(EdgeTree&)> Arrange;
  TScaleEdge Left, Right, Top, Bottom;
};

// Turns the first group only, which is enough to make the value axis horizontal in the cases that
// use it.
void Turn(EdgeTree& t) { t.Groups.NDirection.WritableData()[0] = dirY; }

const std::vector<EdgeCase>& EdgeCases() {
  static const std::vector<EdgeCase> cases = {
      // A vertical value axis.
      {"OwnLeftMarginOf40", [](auto& t) { t.Bars.ChildrenMarginLeft = 40; }, {0, vgLeft}, {0, vgLeftDynamicMargin},
       {0, hgTopFixedMargin}, {0, hgBottomFixedMargin}},
      {"MarginOf39_9IsPassedForTheParents40",
       [](auto& t) {
         // Just below the 40 pixels a vertical axis needs, so the search goes on to the groups,
         // whose 40 suffice. Both edges then lie one level up.
         t.Bars.ChildrenMarginLeft = 39.9f;
         t.Groups.ChildrenMarginLeft = 40;
       },
       {1, vgLeft}, {1, vgLeftDynamicMargin}, {0, hgTopFixedMargin}, {0, hgBottomFixedMargin}},
      {"RightMargin", [](auto& t) { t.Groups.ChildrenMarginRight = 55; }, {1, vgRightDynamicMargin}, {1, vgRight},
       {0, hgTopFixedMargin}, {0, hgBottomFixedMargin}},
      {"LeftMarginBeforeRight",
       [](auto& t) {
         // Both sides are wide enough, and the left one wins.
         t.Bars.ChildrenMarginLeft = 40;
         t.Bars.ChildrenMarginRight = 40;
       },
       {0, vgLeft}, {0, vgLeftDynamicMargin}, {0, hgTopFixedMargin}, {0, hgBottomFixedMargin}},
      {"RelativeMarginIsNeverUsed",
       [](auto& t) {
         // Even 500 does not count when the size type is relative, so left and right stay on the
         // bars' own outer lines.
         t.Bars.ChildrenMarginLeft = 500;
         t.Bars.ChildrenMarginLeftSizeType = stRelativeToCushion;
         t.Groups.ChildrenMarginRight = 500;
         t.Groups.ChildrenMarginRightSizeType = stDeprecatedRelativeToCompleteBitmap;
       },
       {0, vgLeft}, {0, vgRight}, {0, hgTopFixedMargin}, {0, hgBottomFixedMargin}},
      {"LevelThatAllowsNoScaleIsPassedOver",
       [](auto& t) {
         // Wide enough by itself, but the flag below excludes the groups, and the axis moves on to
         // the top node's 60, two levels up.
         t.Groups.ChildrenMarginLeft = 40;
         t.Groups.GUIDoNotAllowScale = true;
         t.Top.ChildrenMarginLeft = 60;
       },
       {2, vgLeft}, {2, vgLeftDynamicMargin}, {0, hgTopFixedMargin}, {0, hgBottomFixedMargin}},
      // Without a wide margin, the bars (divided, under several groups) are noted and the next level up
      // takes the axis with the grid lines as they were.
      {"CandidateMovesTheAxisOneLevelUp", [](auto& t) { t.Bars.DivisionAttribute = &t.Division; }, {1, vgLeft},
       {1, vgRight}, {0, hgTopFixedMargin}, {0, hgBottomFixedMargin}},
      {"NormalizedSizesNoteNoCandidate",
       [](auto& t) {
         // The same division moves the axis one level up in the case before; normalized sizes keep
         // it on the bars.
         t.Bars.DivisionAttribute = &t.Division;
         t.Settings.UserSizeNormalize = true;
       },
       {0, vgLeft}, {0, vgRight}, {0, hgTopFixedMargin}, {0, hgBottomFixedMargin}},
      {"CappedSizesNoteNoCandidate",
       [](auto& t) {
         t.Bars.DivisionAttribute = &t.Division;
         t.Settings.UserSizeUseMaxExpression = true;
       },
       {0, vgLeft}, {0, vgRight}, {0, hgTopFixedMargin}, {0, hgBottomFixedMargin}},
      {"UndividedParentNotesNoCandidate",
       [](auto& t) {
         t.Bars.DivisionAttribute = &t.Division;
         // The bars are divided, but their parent is not, so the axis stays at level 0.
         t.Groups.DivideMethod = divNone;
       },
       {0, vgLeft}, {0, vgRight}, {0, hgTopFixedMargin}, {0, hgBottomFixedMargin}},
      // A horizontal value axis: 15 pixels suffice, the bottom margin first.
      {"HorizontalAxisInOwnBottomMargin",
       [](auto& t) {
         // Both margins reach the 15 pixels, and the bottom one is taken.
         Turn(t);
         t.Bars.ChildrenMarginDown = 15;
         t.Bars.ChildrenMarginTop = 15;
       },
       {0, vgLeftFixedMargin}, {0, vgRightFixedMargin}, {0, hgBottomDynamicMargin}, {0, hgBottom}},
      {"HorizontalAxisInParentsTopMargin",
       [](auto& t) {
         Turn(t);
         // A tenth below the limit of 15, so the bars' bottom margin is passed over and the
         // groups' top margin takes the axis.
         t.Bars.ChildrenMarginDown = 14.9f;
         t.Groups.ChildrenMarginTop = 15;
       },
       {0, vgLeftFixedMargin}, {0, vgRightFixedMargin}, {1, hgTop}, {1, hgTopDynamicMargin}},
      {"HorizontalAxisCandidate",
       [](auto& t) {
         // For a horizontal axis the candidate moves the top and bottom edges up a level, while
         // left and right stay with the bars.
         Turn(t);
         t.Bars.DivisionAttribute = &t.Division;
       },
       {0, vgLeftFixedMargin}, {0, vgRightFixedMargin}, {1, hgTop}, {1, hgBottom}},
      // Date axes along their categories look at the level's own margins only.
      {"DateAxisAboveTheBars",
       [](auto& t) {
         // With 20 pixels on both sides a date axis goes above the bars, whereas a horizontal
         // value axis prefers the bottom.
         t.Scale.IsCategoryDateAxis = true;
         t.Bars.ChildrenMarginTop = 20;
         t.Bars.ChildrenMarginDown = 20;
       },
       {1, vgLeft}, {1, vgRight}, {0, hgTop}, {0, hgTopFixedMargin}},
      {"DateAxisBelowTheBars",
       [](auto& t) {
         t.Scale.IsCategoryDateAxis = true;
         // Just under the 20 pixels needed above, so the margin below is used.
         t.Bars.ChildrenMarginTop = 19.9f;
         t.Bars.ChildrenMarginDown = 20;
       },
       {1, vgLeft}, {1, vgRight}, {0, hgBottomFixedMargin}, {0, hgBottom}},
      {"DateAxisIgnoresTheParents",
       [](auto& t) {
         t.Scale.IsCategoryDateAxis = true;
         // Would be ample for the axis, but the parent's margin is not considered and the edges
         // stay on the bars' outer lines.
         t.Groups.ChildrenMarginTop = 80;
       },
       {0, vgLeft}, {0, vgRight}, {0, hgTop}, {0, hgBottom}},
      {"TurnedDateAxisInLeftMargin",
       [](auto& t) {
         Turn(t);
         t.Scale.IsCategoryDateAxis = true;
         t.Bars.ChildrenMarginLeft = 40;
       },
       {0, vgLeft}, {0, vgLeftDynamicMargin}, {1, hgTop}, {1, hgBottom}},
      {"TurnedDateAxisInRightMargin",
       [](auto& t) {
         Turn(t);
         t.Scale.IsCategoryDateAxis = true;
         // One pixel short of the 40 needed at the left, which leaves the right margin.
         t.Bars.ChildrenMarginLeft = 39;
         t.Bars.ChildrenMarginRight = 40;
       },
       {0, vgRightFixedMargin}, {0, vgRight}, {1, hgTop}, {1, hgBottom}},
      // Scatter plots use the fixed margins of their parent, whatever the margins hold.
      {"ScatterUnderAPlainParent",
       [](auto& t) {
         t.Bars.DivideMethod = divScatterplot;
         // Would hold a value axis, yet the scatter plot ignores it: left and right both land on
         // the parent's left fixed margin.
         t.Bars.ChildrenMarginLeft = 40;
       },
       {1, vgLeftFixedMargin}, {1, vgLeftFixedMargin}, {1, hgTop}, {1, hgBottom}},
      {"VerticalScatterUnderAScatter",
       [](auto& t) {
         t.Bars.DivideMethod = divScatterplot;
         // With a scatter parent as well, the top and bottom edges move up to the top node, two
         // levels above the bars.
         t.Groups.DivideMethod = divScatterplot;
         t.Bars.DirectionMethod = dirmVertical;
       },
       {1, vgLeftFixedMargin}, {1, vgRightFixedMargin}, {2, hgBottomFixedMargin}, {2, hgBottom}},
      {"HorizontalScatterUnderAPlainParent",
       [](auto& t) {
         t.Bars.DivideMethod = divScatterplot;
         // Here the axis spans the parent's fixed left margin, from its outer line to the line
         // where that margin ends.
         t.Bars.DirectionMethod = dirmHorizontal;
       },
       {1, vgLeft}, {1, vgLeftFixedMargin}, {1, hgTopFixedMargin}, {1, hgBottomFixedMargin}},
  };
  return cases;
}

TEST(TreeLevelScaleEdges, EdgesFollowTheMargins) {
  for (const EdgeCase& c : EdgeCases()) {
    SCOPED_TRACE(c.Name);
    // A new tree for each case keeps the changes of one Arrange from reaching the next.
    EdgeTree t;
    c.Arrange(t);
    // Whatever a previous picture left is replaced.
    t.Scale.ScaleLeftEdge = t.Scale.ScaleRightEdge = t.Scale.ScaleTopEdge = t.Scale.ScaleBottomEdge = {7, 3};
    t.Bars.PrepareScaleEdges(t.Scale);
    EXPECT_EQ(t.Scale.ScaleLeftEdge, c.Left);
    EXPECT_EQ(t.Scale.ScaleRightEdge, c.Right);
    EXPECT_EQ(t.Scale.ScaleTopEdge, c.Top);
    EXPECT_EQ(t.Scale.ScaleBottomEdge, c.Bottom);
  }
}

// Without a wide margin a Gantt axis starts on the groups, whereas an ordinary value axis starts
// on the bars.
TEST(TreeLevelScaleEdges, GanttAxisStartsOneLevelUp) {
  EdgeTree t;
  t.Bars.DivideMethod = divGanttChart;
  t.Bars.PrepareScaleEdges(t.Scale);
  EXPECT_EQ(t.Scale.ScaleLeftEdge, (TScaleEdge{1, vgLeft}));
  EXPECT_EQ(t.Scale.ScaleTopEdge, (TScaleEdge{1, hgTopFixedMargin}));
  // A wide margin still moves it.
  t.Bars.ChildrenMarginLeft = 40;
  // The second call works on edges already set by the first. Left and right return to level 0 for
  // the new margin, while the top edge stays one level up.
  t.Bars.PrepareScaleEdges(t.Scale);
  EXPECT_EQ(t.Scale.ScaleLeftEdge, (TScaleEdge{0, vgLeft}));
  EXPECT_EQ(t.Scale.ScaleRightEdge, (TScaleEdge{0, vgLeftDynamicMargin}));
  EXPECT_EQ(t.Scale.ScaleTopEdge, (TScaleEdge{1, hgTopFixedMargin}));
}

TEST(TreeLevelScaleEdges, PictureSetsTheScalesOfLevelsWithNodes) {
  EdgeTree t;
  t.Bars.ChildrenMarginLeft = 40;
  TOverlayScale* onBars = &t.Scale;
  // The groups count as empty although the bars below still have nodes, so the call from the top
  // has to pass an empty level to reach the bars.
  t.Groups.LevelNodesCount = 0;
  auto* onEmpty = static_cast<TOverlayScale*>(t.Groups.AddOverlay(std::make_unique<TOverlayScale>(&t.Groups)));
  // Taken before the call, since an overlay on a level without nodes must keep the edge it had.
  const TScaleEdge stored = onEmpty->ScaleLeftEdge;
  t.Top.PrepareScales();
  EXPECT_EQ(onBars->ScaleRightEdge, (TScaleEdge{0, vgLeftDynamicMargin}));
  EXPECT_EQ(onEmpty->ScaleLeftEdge, stored);
}

}  // namespace
