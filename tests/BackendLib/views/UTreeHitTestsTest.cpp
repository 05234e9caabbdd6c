#include "fixtures/common/SeededUIDs.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "fixtures/views/TreeShapeTesting.h"
#include "gr32/USoftwareRenderer.h"
#include "model/UDependencyCallback.h"
#include "tables/URecordSelection.h"
#include "ukiv/UKiv.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "tableitems/UTableItemDummy.h"
#include "views/UTreeLevel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

namespace DudizezAzevoz {
inline void PrintTo(const TNodeHit& hit, std::ostream* os) {
  *os << "{node " << hit.Node.Index << " at depth " << (hit.Node.TreeLevel ? hit.Node.TreeLevel->Depth : -1) << ", "
      << static_cast<int32_t>(hit.Horizontal) << ", " << static_cast<int32_t>(hit.Vertical) << "}";
}
}  // namespace DudizezAzevoz

namespace {

using namespace DudizezAzevoz;
using lu_test::tables::TTestTable;
namespace uids = lu_test::uids;

TMemoryMappedFileArray<TFloatRect> Rects(std::vector<TFloatRect> rects) {
  return TMemoryMappedFileArray<TFloatRect>(std::move(rects));
}

// A top node 100 x 100 with margins of 5 (left, right) and 10 (top, bottom) pixels and an inner
// rectangle from (10, 20) to (90, 80); two groups side by side; the first group's two records overlap
// between y 40 and 50. Records 10, 11 and 12 of a table of 16.
class HitTree : public testing::Test {
 protected:
  lu_test::SeededUIDs Seeded;
  lu_test::TTreeBuilder Tree{{{2}, {2, 1}}, {10, 11, 12}};
  TTreeLevel& Top = Tree[0];
  TTreeLevel& Groups = Tree[1];
  TTreeLevel& Records = Tree[2];
  TTestTable Table{"T", uids::T1, 16};
  TRecordSelection Selection{&Table};

  HitTree() {
    Selection.ResetToTable();
    Top.ChildrenMarginLeft = Top.ChildrenMarginRight = 5;
    Top.ChildrenMarginTop = Top.ChildrenMarginDown = 10;
    Top.NRect = Rects({{0, 0, 100, 100}});
    Top.NInnerRect = Rects({{10, 20, 90, 80}});
    Groups.NRect = Groups.NInnerRect = Rects({{10, 20, 50, 80}, {50, 20, 90, 80}});
    Records.NRect = Records.NInnerRect = Rects({{10, 20, 50, 50}, {10, 40, 50, 80}, {50, 20, 90, 80}});
    Top.NLeafCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{3});
    Groups.NLeafCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{2, 1});
    Top.NSelectedCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{0});
    Groups.NSelectedCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{0, 0});
  }

  std::vector<int32_t> SelectedRecords() const {
    std::vector<int32_t> records;
    for (int32_t r = 0; r < Selection.Size(); ++r)
      if (Selection.IsSelected(r)) records.push_back(r);
    return records;
  }
};

TEST_F(HitTree, NodeAtPoint) {
  struct Case {
    const char* Name;
    float X, Y;
    TNodeHit Expected;
  };
  const auto at = [](TTreeLevel& level, int32_t index, int32_t h, int32_t v) {
    return TNodeHit{TTreeMapNode(&level, index), THorizontalNodePosition::FromInt(h), TVerticalNodePosition::FromInt(v)};
  };
  const std::vector<Case> cases = {
      {"LeftFixedMargin", 2, 50, at(Top, 0, 1, 3)},
      {"LeftAutomaticMargin", 7, 50, at(Top, 0, 2, 3)},
      {"RightAutomaticMargin", 92, 50, at(Top, 0, 4, 3)},
      {"RightFixedMargin", 97, 50, at(Top, 0, 5, 3)},
      {"TopFixedMargin", 50, 10, at(Top, 0, 3, 1)},
      {"TopAutomaticMargin", 50, 15, at(Top, 0, 3, 2)},
      {"BottomAutomaticMargin", 50, 85, at(Top, 0, 3, 4)},
      {"BottomFixedMargin", 50, 95, at(Top, 0, 3, 5)},
      {"Corner", 2, 95, at(Top, 0, 1, 5)},
      {"LastOfOverlappingChildrenWins", 30, 45, at(Records, 1, 3, 3)},
      {"OnlyTheFirstChild", 30, 30, at(Records, 0, 3, 3)},
      {"RightEdgeBelongsToTheNeighbour", 50, 30, at(Records, 2, 3, 3)},
      {"OutsideEveryNode", 150, 50, {}},
      {"RightEdgeOfTheTopIsOutside", 100, 50, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(Top.NodeAtPoint(0, c.X, c.Y), c.Expected);
  }
}

TEST_F(HitTree, MarginsAreResolvedWithoutTheTransformation) {
  Top.TransformationMethod = trPolarXtoR;
  EXPECT_EQ(Top.NodeAtPoint(0, 2, 50), (TNodeHit{TTreeMapNode(&Top, 0), hnLeftFixedMargin, vnChildCoordinates}));
  EXPECT_EQ(Top.NodeAtPoint(0, 97, 95), (TNodeHit{TTreeMapNode(&Top, 0), hnRightFixedMargin, vnBottomFixedMargin}));
}

TEST_F(HitTree, DegenerateNodesAreMisses) {
  Records.NRect = Records.NInnerRect = Rects({{10, 20, 10, 50}, {10, 40, 50, 40}, {50, 20, 90, 80}});
  EXPECT_EQ(Records.NodeAtPoint(0, 10, 30), TNodeHit{});
  EXPECT_EQ(Records.NodeAtPoint(1, 20, 40), TNodeHit{});
  EXPECT_TRUE(Records.ChildAtPoint(0, 10, 30).IsNull());
  Groups.NRect = Groups.NInnerRect = Rects({{10, 20, 10, 80}, {50, 20, 90, 80}});
  EXPECT_EQ(Groups.NodeAtPoint(0, 10, 30), TNodeHit{});
}

TEST_F(HitTree, ChildAtPoint) {
  // The first of the overlapping children wins here, and coordinates are truncated first.
  EXPECT_EQ(Groups.ChildAtPoint(0, 30.9f, 45.5f), TTreeMapNode(&Records, 0));
  EXPECT_EQ(Groups.ChildAtPoint(0, 30, 55), TTreeMapNode(&Records, 1));
  EXPECT_EQ(Records.ChildAtPoint(2, 60, 30), TTreeMapNode(&Records, 2));
  EXPECT_TRUE(Groups.ChildAtPoint(0, 60, 30).IsNull());
  EXPECT_TRUE(Groups.ChildAtPoint(7, 30, 30).IsNull());
  // A node without records answers for itself.
  Groups.NLeafCount.WritableData()[0] = 0;
  EXPECT_EQ(Groups.ChildAtPoint(0, 30, 30), TTreeMapNode(&Groups, 0));
}

TEST_F(HitTree, SelectingNodesSelectsTheirRecords) {
  Groups.SelectNode(0, Selection);
  EXPECT_EQ(SelectedRecords(), (std::vector<int32_t>{10, 11}));
  EXPECT_EQ(Groups.SelectedCount(0), 2);
  EXPECT_TRUE(Records.SelectedLeaves[0]);
  EXPECT_TRUE(Records.SelectedLeaves[1]);
  EXPECT_FALSE(Records.SelectedLeaves[2]);

  // Flag 2 toggles: the fully selected group is deselected, the top node (one of three) selected.
  Groups.ToggleNodeSelection(0, Selection, 2);
  EXPECT_EQ(SelectedRecords(), (std::vector<int32_t>{}));
  EXPECT_EQ(Groups.SelectedCount(0), 0);
  Records.SelectNode(2, Selection);
  Top.SetSelectedCount(0, 1);
  Top.ToggleNodeSelection(0, Selection, 2);
  EXPECT_EQ(SelectedRecords(), (std::vector<int32_t>{10, 11, 12}));
  // Flag 4 deselects, also when a toggle would select; no flag selects.
  Records.ToggleNodeSelection(2, Selection, 4);
  EXPECT_EQ(SelectedRecords(), (std::vector<int32_t>{10, 11}));
  Records.ToggleNodeSelection(2, Selection, 4);
  EXPECT_EQ(SelectedRecords(), (std::vector<int32_t>{10, 11}));
  Records.ToggleNodeSelection(0, Selection, 0);
  EXPECT_EQ(SelectedRecords(), (std::vector<int32_t>{10, 11}));
  Top.DeselectNode(0, Selection);
  EXPECT_EQ(SelectedRecords(), (std::vector<int32_t>{}));
  EXPECT_EQ(Top.SelectedCount(0), 0);
  EXPECT_FALSE(Records.SelectedLeaves[1]);
}

TEST_F(HitTree, RubberBandNeedsAQuarterOfATile) {
  struct Case {
    const char* Name;
    TFloatRect Band;
    std::vector<int32_t> Records;
  };
  // Record 12 is 40 wide and 60 high: a quarter is 10 by 15.
  const std::vector<Case> cases = {
      {"TwentyFourPercentOfTheWidth", {80.4f, 0, 200, 200}, {}},
      {"TwentyFivePercentOfTheWidth", {80, 0, 200, 200}, {12}},
      {"TwentyFourPercentOfTheHeight", {50, 65.6f, 200, 200}, {}},
      {"TwentyFivePercentOfTheHeight", {50, 65, 200, 200}, {12}},
      {"Everything", {0, 0, 100, 100}, {10, 11, 12}},
      {"Nothing", {200, 200, 300, 300}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Selection.Clear();
    Records.SelectedLeaves.Fill(false);
    EXPECT_EQ(Top.SelectNodesInRect(0, c.Band, Selection, 0), static_cast<int32_t>(c.Records.size()));
    EXPECT_EQ(SelectedRecords(), c.Records);
  }
}

TEST_F(HitTree, HiddenChildrenSelectTheWholeParent) {
  Groups.ChildrenHidden = true;
  // Only record 10 lies under the band, but its group is taken as a whole.
  EXPECT_EQ(Top.SelectNodesInRect(0, {10, 20, 30, 30}, Selection, 2), 1);
  EXPECT_EQ(SelectedRecords(), (std::vector<int32_t>{10, 11}));
}

TEST_F(HitTree, SnapToNodeEdges) {
  constexpr float Far = std::numeric_limits<float>::max();
  struct Case {
    const char* Name;
    TFloatRect Dragged;
    bool SkipLast;
    TFloatRect Snapped;
  };
  // The records level has no edges of its own to snap to; squarified levels are not descended into.
  Groups.DivideMethod = divTraditional;
  const std::vector<Case> cases = {
      // The top node scores its distances without a depth term: 12 pixels to its left edge beat the
      // group's 2 pixels scored 25 + 2.
      {"SidesWithinTwentyPixels", {12, 25, 45, 70}, false, {0, 20, 49, 79}},
      {"TooFarAway", {-25, -25, 125, 125}, false, {-1, -1, -1, -1}},
      {"ShallowerLevelWins", {3, 3, 97, 97}, false, {0, 0, 99, 99}},
      // Skipping the last child: only right and bottom move, and only outwards.
      {"SkipLastMovesOnlyFarSides", {12, 25, 60, 90}, true, {-1, -1, 49, 79}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFloatRect snapped{-1, -1, -1, -1};
    TFloatRect best{Far, Far, Far, Far};
    Top.SnapToNodeEdges(0, snapped, best, c.Dragged, false, c.SkipLast);
    EXPECT_EQ(snapped, c.Snapped);
  }
}

TEST_F(HitTree, SelectionCountsFromTheSelectedRecords) {
  TLUBitArray selected;
  selected.SetSize(16, 0);
  selected.SetBit(10, true);
  selected.SetBit(12, true);
  selected.SetBit(15, true);
  Top.UpdateSelectionCounts(selected);
  EXPECT_TRUE(Records.SelectedLeaves[0]);
  EXPECT_FALSE(Records.SelectedLeaves[1]);
  EXPECT_TRUE(Records.SelectedLeaves[2]);
  EXPECT_EQ(lu_test::Elements(Groups.NSelectedCount), (std::vector<int32_t>{1, 1}));
  EXPECT_EQ(lu_test::Elements(Top.NSelectedCount), (std::vector<int32_t>{2}));
  // Nothing selected clears what was counted; records outside the bits count as not selected.
  TLUBitArray none;
  none.SetSize(11, 0);
  Top.UpdateSelectionCounts(none);
  EXPECT_FALSE(Records.SelectedLeaves[0]);
  EXPECT_EQ(lu_test::Elements(Top.NSelectedCount), (std::vector<int32_t>{0}));
}

// Three scales of the groups whose placements overlap at (10, 10): the middle one is the smallest,
// the last one as small.
class OverlayHits : public HitTree {
 protected:
  TSoftwareRenderer Renderer;
  TOverlayScale* Scales[3] = {};

  OverlayHits() {
    const TSingleRect boxes[] = {{0, 0, 50, 50}, {0, 0, 20, 20}, {5, 5, 25, 25}};
    for (int32_t i = 0; i < 3; ++i) {
      Scales[i] = static_cast<TOverlayScale*>(Groups.AddOverlay(std::make_unique<TOverlayScale>(&Groups)));
      Scales[i]->FIndex.QueryNear(boxes[i], 0, 1, {0, 0, 100, 100}, 0, 0);
    }
  }
  TOverlayHit At(float x, float y, bool allKinds, int32_t pass, uint32_t mask = 1u << vbAlways) {
    return Top.FindOverlayAt(false, Renderer, 0, nullptr, x, y, allKinds, pass, NoDependencyTracking, mask);
  }
};

TEST_F(OverlayHits, SmallerAreaWinsAndTiesKeepTheEarlier) {
  const TOverlayHit hit = At(10, 10, true, 2);
  EXPECT_EQ(hit.Overlay, Scales[1]);
  EXPECT_EQ(hit.Position, 1);
  EXPECT_EQ(hit.Area, 400);
  EXPECT_EQ(hit.Kind, 2);
  EXPECT_EQ(hit.Node, TTreeMapNode(&Groups, 0));
  EXPECT_EQ(At(40, 40, true, 2).Overlay, Scales[0]);
  EXPECT_EQ(At(60, 60, true, 2).Overlay, nullptr);
}

TEST_F(OverlayHits, PassesKindsAndVisibility) {
  // Only labels unless every kind is asked for.
  EXPECT_EQ(At(10, 10, false, 2).Overlay, nullptr);
  // The click pass counts overlays with a click action only, and carries the action.
  EXPECT_EQ(At(10, 10, true, 1).Overlay, nullptr);
  Scales[0]->OnClickActionList.UID = TUID(0x5, 0x5);
  const TOverlayHit click = At(10, 10, true, 1);
  EXPECT_EQ(click.Overlay, Scales[0]);
  EXPECT_EQ(click.Kind, 1);
  EXPECT_EQ(click.ActionUID, TUID(0x5, 0x5));
  // Overlays of a visibility outside the mask, and export-only ones, are passed over.
  Scales[1]->Visibility = vbMouse;
  Scales[2]->ExportState = esExportOnly;
  EXPECT_EQ(At(10, 10, true, 2).Overlay, Scales[0]);
  EXPECT_EQ(At(10, 10, true, 2, 1u << vbMouse).Overlay, Scales[1]);
}

// A scale is hit where it is drawn: a visibility expression that is false, or that cannot be evaluated,
// leaves only its zero tick and is not hit.
TEST_F(OverlayHits, AScaleIsHitWhereItsVisibilityShowsIt) {
  Scales[0]->Visibility = vbMouse;
  Scales[2]->Visibility = vbMouse;
  struct Row {
    const char* Name;
    const char* Visibility;
    bool Hit;
  };
  const Row rows[] = {
      {"true", "1 = 1", true},
      {"false", "1 = 2", false},
      {"not evaluable", "1 +", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Scales[1]->VisibilityExpressionObj = lu_test::CompileKiv(row.Visibility);
    EXPECT_EQ(At(10, 10, true, 2).Overlay, row.Hit ? Scales[1] : nullptr);
  }
  Scales[1]->VisibilityExpressionObj.reset();
}

TEST_F(HitTree, SelectionLayerCollectsLinesAndIconsBelow) {
  const auto add = [](TTreeLevel& level, auto overlay) { return level.AddOverlay(std::move(overlay)); };
  auto* groupsLine = static_cast<TOverlayNormLine*>(add(Groups, std::make_unique<TOverlayNormLine>(&Groups)));
  auto* stacked = static_cast<TOverlayNormLine*>(add(Groups, std::make_unique<TOverlayNormLine>(&Groups)));
  stacked->StackLines = true;
  auto* onMouse = static_cast<TOverlayNormLine*>(add(Records, std::make_unique<TOverlayNormLine>(&Records)));
  onMouse->Visibility = vbMouse;
  auto* recordsLine = static_cast<TOverlayNormLine*>(add(Records, std::make_unique<TOverlayNormLine>(&Records)));
  auto* topLine = static_cast<TOverlayNormLine*>(add(Top, std::make_unique<TOverlayNormLine>(&Top)));
  auto* icon = static_cast<TOverlayIcon*>(add(Records, std::make_unique<TOverlayIcon>(&Records)));
  EXPECT_EQ(Groups.CollectNormLineOverlays(vbAlways), (std::vector<TOverlayNormLine*>{groupsLine, recordsLine}));
  EXPECT_EQ(Top.CollectNormLineOverlays(vbAlways),
            (std::vector<TOverlayNormLine*>{topLine, groupsLine, recordsLine}));
  EXPECT_EQ(Top.CollectNormLineOverlays(vbMouse), (std::vector<TOverlayNormLine*>{onMouse}));
  EXPECT_EQ(Groups.CollectIconOverlays(vbAlways), (std::vector<TOverlayIcon*>{icon}));
  EXPECT_TRUE(Groups.CollectIconOverlays(vbSelect).empty());
}

}  // namespace
