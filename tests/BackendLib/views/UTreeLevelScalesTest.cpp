#include "UAssert.h"
#include "attributes/UAttributeBin.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "attributes/clustering/UClusterEngine.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "tableitems/UTableItemDummy.h"
#include "uid/UUID.h"
#include "views/UOverlay.h"
#include "views/UOverlayIndex.h"
#include "views/UOverlayScale.h"
#include "views/UTreeLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using Mapping = TTreeLevel::TScaleMapping;

// A date attribute whose value index v stands for the day Days[v].
class TDaysItem : public TTableItemDummy {
 public:
  std::vector<double> Days;
  TAttributeDataType Type = adtDate;

  double NumericValue(TValueIndex index) const override { return Days.at(static_cast<size_t>(index)); }
  TAttributeDataType DataType() const override { return Type; }
  void InitializeImpl() override {}
};

// Two parents of three children each; child i of a parent is 10 pixels wide and starts at 10 i, the
// parents side by side 100 pixels apart. The scale sits on the children's level.
// Levels and overlays draw UIDs when they are made, before the fixture's body runs.
struct SeededUIDs {
  SeededUIDs() { SetUUIDSeed(FixedUUIDSeed()); }
};

class ScaleTree {
 public:
  SeededUIDs Seeded;
  lu_test::TTreeBuilder Tree{{{3, 3}}, {0, 1, 2, 3, 4, 5}};
  TTreeLevel& Parents = Tree[0];
  TTreeLevel& Children = Tree[1];
  TDaysItem Days;
  TOverlayScale* Scale = nullptr;

  ScaleTree() {
    Parents.NRect = TMemoryMappedFileArray<TFloatRect>(std::vector<TFloatRect>{{0, 0, 100, 200}, {100, 0, 200, 200}});
    Parents.NInnerRect =
        TMemoryMappedFileArray<TFloatRect>(std::vector<TFloatRect>{{20, 10, 100, 180}, {120, 10, 200, 180}});
    Parents.NDirection = TMemoryMappedFileArray<TDirection>(std::vector<TDirection>{dirX, dirX});
    std::vector<TFloatRect> rects;
    for (int32_t i = 0; i < 6; ++i) rects.push_back({10.0f * static_cast<float>(i), 50, 10.0f * static_cast<float>(i) + 10, 150});
    Children.NRect = TMemoryMappedFileArray<TFloatRect>(std::vector<TFloatRect>(rects));
    Children.NInnerRect = TMemoryMappedFileArray<TFloatRect>(std::move(rects));
    Children.NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>{0, 1, 2, 0, 1, 2});
    Days.Days = {100, 101, 102};
    Children.DivisionAttribute = &Days;
    Scale = static_cast<TOverlayScale*>(Children.AddOverlay(std::make_unique<TOverlayScale>(&Children)));
    Children.AxisScaleOverlays = {Scale, Scale};
  }

  void SetValueIndexes(std::vector<TValueIndex> values) {
    Children.NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::move(values));
  }
  // The mapping of one placement of parent 0 with the given rectangle and axis.
  Mapping MapPlacement(const TSingleRect& rect, double offset, double scale) {
    return Children.ScaleMapping(*Scale, TOverlayIndexValue{rect, offset, scale, 0, 0, 1, 0, 0});
  }
};

class TreeLevelScalesTest : public testing::Test, public ScaleTree {};

// A binning of days of a table of the application whose bin v stands for the day Days[v].
class TDayBins : public TAttributeBin {
 public:
  std::vector<double> Days;
  explicit TDayBins(TTable* table) : TAttributeBin(table) {}
  double NumericValue(TValueIndex index) const override { return Days.at(static_cast<size_t>(index)); }
  TAttributeDataType DataType() const override { return adtDate; }
};

class TreeLevelScaleBinsTest : public lu_test::AttributeFixture, public ScaleTree {};

struct MappingCase {
  const char* Name;
  std::function<void(ScaleTree&)> Arrange;
  TSingleRect Rect;
  double Offset;
  double PixelsPerValue;
  // Expected VFirst, VLast, Origin, P0, P1, P2; no mapping at all when Shown is false.
  bool Shown;
  double VFirst, VLast, Origin, P0, P1, P2;
  bool AlongX = false;
};

void Nothing(ScaleTree&) {}

const std::vector<MappingCase>& MappingCases() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  static const std::vector<MappingCase> cases = {
      {"VerticalValueAxis", Nothing, {0, 10, 20, 110}, 110, 2, true, 0, 50, 110, 10, 110, 10},
      {"ReversedVerticalAxis", [](auto& t) { t.Children.ChildrenMarginDownFixed = false; }, {0, 10, 20, 110}, 110, 2,
       true, 0, -50, 110, 110, 10, 10},
      {"HorizontalValueAxis", [](auto& t) { t.Parents.NDirection.WritableData()[0] = dirY; }, {0, 10, 200, 20}, 0, 2,
       true, 0, 100, 0, 0, 200, 200, true},
      {"ScatterTurnsTheAxis", [](auto& t) { t.Children.DivideMethod = divScatterplot; }, {0, 10, 200, 20}, 0, 2, true,
       0, 100, 0, 0, 200, 200, true},
      {"PercentBars", [](auto& t) { t.Children.DivideMethod = divBar; }, {0, 10, 20, 110}, 110, 2, true, 0, 100, 110,
       10, 110, 10},
      {"ScaleZeroHasNoValues", Nothing, {0, 10, 20, 110}, 110, 0, true, 0, 0, 110, 10, 110, 10},
      {"AxisOfLengthZero", Nothing, {0, 10, 20, 10}, 110, 2, false, 0, 0, 0, 0, 0, 0},
      {"OffsetNotFinite", Nothing, {0, 10, 20, 110}, inf, 2, false, 0, 0, 0, 0, 0, 0},
      {"TransformedPicture", [](auto& t) { t.Children.TransformationMask = 1 | (1 << trPolarXtoR); },
       {0, 10, 20, 110}, 110, 2, false, 0, 0, 0, 0, 0, 0},
      // The date axis runs along the categories: day 100 at the first child's left, day 102 at the third's.
      {"DateAxisAlongX", [](auto& t) { t.Scale->IsCategoryDateAxis = true; }, {0, 0, 30, 10}, 666, 666, true, 100,
       102, -1000, 0, 20, 30, true},
      {"DateAxisSkipsTrailingEmptyCategories",
       [](auto& t) {
         t.Scale->IsCategoryDateAxis = true;
         t.SetValueIndexes({0, 1, -2, 0, 1, 2});
       },
       {0, 0, 30, 10}, 666, 666, true, 100, 101, -1000, 0, 10, 30, true},
      {"DateAxisAcross",
       [](auto& t) {
         t.Scale->IsCategoryDateAxis = true;
         t.Parents.NDirection.WritableData()[0] = dirY;
         for (int32_t i = 0; i < 3; ++i) t.Children.NRect.WritableData()[i] = {0, 10.0f * static_cast<float>(i), 10, 10.0f * static_cast<float>(i) + 10};
       },
       {0, 0, 10, 30}, 666, 666, true, -100, -102, -980, 20, 0, 30},
      {"DateAxisOfText",
       [](auto& t) {
         t.Scale->IsCategoryDateAxis = true;
         t.Days.Type = adtString;
       },
       {0, 0, 30, 10}, 666, 666, false, 0, 0, 0, 0, 0, 0},
      // One category, or first and last on one day: no span to divide by, so no axis.
      {"DateAxisOfOneCategory",
       [](auto& t) {
         t.Scale->IsCategoryDateAxis = true;
         t.Parents.NChildCount.WritableData()[0] = 1;
       },
       {0, 0, 30, 10}, 666, 666, false, 0, 0, 0, 0, 0, 0},
      {"DateAxisOfOneDay",
       [](auto& t) {
         t.Scale->IsCategoryDateAxis = true;
         t.Days.Days = {100, 100, 100};
       },
       {0, 0, 30, 10}, 666, 666, false, 0, 0, 0, 0, 0, 0},
  };
  return cases;
}

TEST(TreeLevelScales, MapsValuesToPixels) {
  for (const MappingCase& c : MappingCases()) {
    SCOPED_TRACE(c.Name);
    ScaleTree t;
    c.Arrange(t);
    const Mapping m = t.MapPlacement(c.Rect, c.Offset, c.PixelsPerValue);
    for (const double number : {m.VFirst, m.VLast, m.Origin, m.P0, m.P1, m.P2}) EXPECT_TRUE(std::isfinite(number));
    if (!c.Shown) {
      EXPECT_TRUE(m.Anchor.IsNull());
      EXPECT_EQ(m.Origin, 0);
      EXPECT_EQ(m.P0, m.P1);
      continue;
    }
    EXPECT_EQ(m.Anchor, TTreeMapNode(&t.Parents, 0));
    EXPECT_EQ(m.AlongX, c.AlongX);
    EXPECT_DOUBLE_EQ(m.VFirst, c.VFirst);
    EXPECT_DOUBLE_EQ(m.VLast, c.VLast);
    EXPECT_DOUBLE_EQ(m.Origin, c.Origin);
    EXPECT_DOUBLE_EQ(m.P0, c.P0);
    EXPECT_DOUBLE_EQ(m.P1, c.P1);
    EXPECT_DOUBLE_EQ(m.P2, c.P2);
    EXPECT_EQ(m.AxisRect, c.Rect);
  }
}

TEST_F(TreeLevelScalesTest, PlacementOfAnUnknownParentHasNoMapping) {
  for (const int32_t parent : {-1, 2}) {
    SCOPED_TRACE(parent);
    EXPECT_TRUE(Children.ScaleMapping(*Scale, TOverlayIndexValue{{0, 10, 20, 150}, 0, 1, 0, 0, 1, parent, 1})
                    .Anchor.IsNull());
  }
}

TEST_F(TreeLevelScalesTest, AnchorClimbsTheLargestLevelsUp) {
  EXPECT_EQ(Children.ScaleAnchorNode(*Scale, 1), TTreeMapNode(&Parents, 1));
  // The parents are the top level: nothing lies above them.
  Scale->ScaleTopEdge.LevelsUp = 2;
  EXPECT_TRUE(Children.ScaleAnchorNode(*Scale, 1).IsNull());
  EXPECT_TRUE(Children.ScaleAnchorNode(*Scale, 5).IsNull());
}

TEST_F(TreeLevelScalesTest, DateAxisPlacementsArePerParent) {
  Scale->IsCategoryDateAxis = true;
  Parents.ComputeScales();
  std::vector<TOverlayIndexValue> entries = Scale->FIndex.Entries();
  ASSERT_EQ(entries.size(), 2u);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.NodeIndex < b.NodeIndex; });
  for (int32_t j = 0; j < 2; ++j) {
    const TOverlayIndexValue& entry = entries[static_cast<size_t>(j)];
    EXPECT_EQ(entry.KeyA, j + 666);
    EXPECT_EQ(entry.KeyB, 666);
    EXPECT_EQ(entry.NodeIndex, j);
    EXPECT_EQ(entry.LevelIndex, Parents.Depth);
    EXPECT_EQ(entry.Count, 1);
  }
  // Left: the parent's outer left; right: its inner left; top: its inner top; bottom: the first child's
  // inner bottom.
  EXPECT_EQ(entries[0].Box, (TSingleRect{0, 10, 20, 150}));
  EXPECT_EQ(entries[1].Box, (TSingleRect{100, 10, 120, 150}));
  // A second picture replaces the placements.
  Parents.ComputeScales();
  EXPECT_EQ(Scale->FIndex.size(), 2u);
}

TEST_F(TreeLevelScalesTest, CoincidingAxesShareOnePlacement) {
  // Apart, equal axes stay two placements.
  Parents.SetAxisTransform(0, 150, 2);
  Parents.SetAxisTransform(1, 150, 2);
  Parents.ComputeScales();
  EXPECT_EQ(Scale->FIndex.size(), 2u);

  // Each axis reaches the parent's outer right edge: the two rectangles touch at 100.
  Scale->ScaleRightEdge = {1, vgRight};
  Parents.SetAxisTransform(1, 150.05, 2.01);
  Parents.ComputeScales();
  ASSERT_EQ(Scale->FIndex.size(), 1u);
  const TOverlayIndexValue merged = Scale->FIndex.Entries().front();
  EXPECT_EQ(merged.Count, 2);
  EXPECT_EQ(merged.NodeIndex, 0);
  EXPECT_EQ(merged.Box, (TSingleRect{0, 10, 200, 150}));

  Parents.SetAxisTransform(1, 150.2, 2);
  Parents.ComputeScales();
  EXPECT_EQ(Scale->FIndex.size(), 2u);
  Parents.SetAxisTransform(1, 150, 2.1);
  Parents.ComputeScales();
  EXPECT_EQ(Scale->FIndex.size(), 2u);
}

TEST_F(TreeLevelScalesTest, AxisTransforms) {
  Parents.SetAxisTransform(0, 40, 3);
  // A later scale of 0 keeps what was reported.
  Parents.SetAxisTransform(0, 70, 0);
  EXPECT_EQ(Parents.NAxisTransform[0], (TAxisTransform{40, 3}));
  EXPECT_EQ(Parents.NAxisTransform[1], (TAxisTransform{}));
  Parents.SetAxisTransform(1, 70, 0);
  EXPECT_EQ(Parents.NAxisTransform[1], (TAxisTransform{70, 0}));
  Parents.SetAxisTransform(7, 70, 1);
  EXPECT_EQ(Parents.NAxisTransform.size(), 2u);

  // Without an x-axis scale below nothing is kept.
  Parents.NAxisTransform.clear();
  Children.AxisScaleOverlays = {nullptr, Scale};
  Parents.SetAxisTransform(0, 40, 3);
  EXPECT_TRUE(Parents.NAxisTransform.empty());
}

TEST_F(TreeLevelScalesTest, EmptyAxisSlotIsABrokenInvariant) {
  Children.AxisScaleOverlays = {nullptr, nullptr};
  EXPECT_THROW(Parents.ComputeScales(), lu::AssertionFailure);
  // Scales that are not always shown are not placed.
  Scale->Visibility = vbMouse;
  EXPECT_NO_THROW(Parents.ComputeScales());
}

TEST_F(TreeLevelScalesTest, LinearDateCategories) {
  Scale->IsCategoryDateAxis = true;
  Parents.ComputeScales();
  ASSERT_EQ(Scale->FIndex.size(), 2u);
  TOverlayIndexValue first;
  for (const TOverlayIndexValue& entry : Scale->FIndex.Entries())
    if (entry.NodeIndex == 0) first = entry;
  ASSERT_EQ(first.NodeIndex, 0);
  EXPECT_TRUE(Children.IsLinearScale(*Scale, first));
  Days.Days = {100, 101, 105};
  EXPECT_FALSE(Children.IsLinearScale(*Scale, first));
  // Values within a relative 1e-12 count as on the line.
  Days.Days = {1e6, 1e6 + 1, 1e6 + 2 + 1e-7};
  EXPECT_TRUE(Children.IsLinearScale(*Scale, first));
  SetValueIndexes({-2, -2, -2, 0, 1, 2});
  EXPECT_TRUE(Children.IsLinearScale(*Scale, first));
  TOverlayIndexValue unknownParent = first;
  unknownParent.NodeIndex = 5;
  EXPECT_TRUE(Children.IsLinearScale(*Scale, unknownParent));
}

// Bins that get every empty bin between their first and last one have a category per step, even when
// the bins' values are not evenly spaced; restricting the empty bins takes that away.
TEST_F(TreeLevelScaleBinsTest, BinsWithAllEmptyBinsCountAsLinear) {
  Scale->IsCategoryDateAxis = true;
  Parents.ComputeScales();
  TOverlayIndexValue first;
  for (const TOverlayIndexValue& entry : Scale->FIndex.Entries())
    if (entry.NodeIndex == 0) first = entry;
  MakeTable(6);
  TDayBins bins(Table);
  bins.Days = {100, 101, 105};
  Children.DivisionAttribute = &bins;
  struct Row {
    const char* Name;
    bool AddEmpty;
    bool OfParent;
    bool InView;
    bool Linear;
  };
  const Row rows[] = {
      {"all empty bins", true, false, false, true},
      {"no empty bins", false, false, false, false},
      {"only the parent's", true, true, false, false},
      {"only those in view", true, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Children.TViewLevel::AddEmptyNodes = row.AddEmpty;
    Children.AddOnlyEmptyNodesOfParent = row.OfParent;
    Children.AddOnlyEmptyNodesinView = row.InView;
    EXPECT_EQ(Children.IsLinearScale(*Scale, first), row.Linear);
  }
  // Another attribute with the same settings is judged by its values alone.
  Days.Days = {100, 101, 105};
  Children.DivisionAttribute = &Days;
  Children.TViewLevel::AddEmptyNodes = true;
  Children.AddOnlyEmptyNodesOfParent = false;
  Children.AddOnlyEmptyNodesinView = false;
  EXPECT_FALSE(Children.IsLinearScale(*Scale, first));
}

class TreeLevelScaleMapsTest : public lu_test::AttributeFixture, public ScaleTree {};

// A map over texts takes its categories' values from the numbers they hold: a date axis along them
// runs from the first category's number to the last one's; categories without a number give no axis.
TEST_F(TreeLevelScaleMapsTest, ADateAxisAlongAMapOfTextsTakesTheNumbersOfItsCategories) {
  Scale->IsCategoryDateAxis = true;
  struct Row {
    const char* Name;
    std::vector<std::string> Categories;
    bool Shown;
    double VFirst, VLast, Origin;
  };
  const Row rows[] = {
      {"numbered categories", {"2019", "2020", "2021"}, true, 2019, 2021, -2019.0 * 20 / 2},
      {"categories without a number", {"a", "b", "c"}, false, 0, 0, 0},
  };
  MakeTable(3);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TAttributePlain* texts = lu_test::AddPlainAttribute(Table, row.Name, adtString, row.Categories);
    auto* map =
        static_cast<TAttributeMap*>(Table->AddAttribute(std::make_unique<TAttributeMap>(nullptr), false, false));
    map->ClusterEngine().SetInputAttribute(texts);
    for (const std::string& text : row.Categories) {
      auto category = std::make_unique<TStringsTypeCluster>();
      category->FUniqueStringsInCluster.Add(text);
      category->Name = text;
      category->GenerateName = false;
      map->ClusterEngine().AddCluster(std::move(category));
    }
    map->ClusterEngine().RenumberClusters();
    ASSERT_EQ(map->DataType(), adtString);
    Children.DivisionAttribute = map;
    const Mapping m = MapPlacement({0, 0, 30, 10}, 666, 666);
    if (!row.Shown) {
      EXPECT_TRUE(m.Anchor.IsNull());
      EXPECT_EQ(m.Origin, 0);
      continue;
    }
    EXPECT_EQ(m.Anchor, TTreeMapNode(&Parents, 0));
    EXPECT_DOUBLE_EQ(m.VFirst, row.VFirst);
    EXPECT_DOUBLE_EQ(m.VLast, row.VLast);
    EXPECT_DOUBLE_EQ(m.Origin, row.Origin);
    EXPECT_DOUBLE_EQ(m.P0, 0);
    EXPECT_DOUBLE_EQ(m.P1, 20);
    EXPECT_DOUBLE_EQ(m.P2, 30);
  }
}

}  // namespace
