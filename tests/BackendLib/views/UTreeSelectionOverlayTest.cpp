/*
 * Checks the layer drawn over a sales chart to show which nodes are selected, both by its pixels
 * and by the overlays that drawing adds to the tree's levels. View levels hold the settings;
 * Render turns them into tree levels, whose nodes and rectangles the tests then read. A test
 * therefore changes view levels first, renders, selects nodes in the table's selected records, and
 * then calls DrawSelection. The last two tests go below that path: one hands norm lines straight
 * to TSelectionNormLineMaker, the other calls the rule that picks a copied line's norm expression.
 */
#include "views/UTreeSelectionOverlay.h"

#include "fixtures/common/SeededUIDs.h"
#include "fixtures/views/ChartDashboardTesting.h"
#include "lu/exception.h"
#include "tables/UTable.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayShapes.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// The top level's grey with the veil's alpha.
constexpr uint32_t Veil = 0x9EE8E8E8u;
// Opaque ARGB blue, the colour expected of generated outlines. The same value is handed to the
// norm line maker as its selection colour.
constexpr uint32_t Blue = 0xFF0000FFu;

// The layer holds premultiplied pixels.
bool Near(QRgb premultiplied, uint32_t expected) {
  // Premultiplying rounds each channel, so a colour doesn't come back exactly. The veil's alpha is
  // 0x9E = 158: a grey of 232 is stored as 232 * 158 / 255, about 144, and comes back as 144 * 255
  // / 158, about 232.4. The tolerance of 2 per channel absorbs this.
  const QRgb pixel = qUnpremultiply(premultiplied);
  const auto close = [](int a, int b) { return std::abs(a - b) <= 2; };
  return close(qAlpha(pixel), static_cast<int>(expected >> 24)) &&
         close(qRed(pixel), static_cast<int>((expected >> 16) & 0xFF)) &&
         close(qGreen(pixel), static_cast<int>((expected >> 8) & 0xFF)) &&
         close(qBlue(pixel), static_cast<int>(expected & 0xFF));
}

// Sales by region on a framed chart; each region's name is shown in its top margin.
class SelectionOverlay : public lu_test::ChartDashboardFixture {
 protected:
  // The tests render at the size the dashboard item was shown with, so node rectangles can be used
  // directly as pixel positions in the layer.
  static constexpr int32_t Width = 240;
  static constexpr int32_t Height = 120;

  void SetUp() override {
    ChartDashboardFixture::SetUp();
    MakeSales();
    MakeView({Region});
    Framed(8);
    // The label is centred in this margin, so its middle lies 16 / 2 = 8 pixels below the node's
    // top edge. The probe at outer.Top + 8 depends on it: change one and the other has to follow.
    ViewLevel(1).ChildrenMarginTop = 16;
    auto& label = *static_cast<TOverlayLabel*>(ViewLevel(1).AddOverlay(std::make_unique<TOverlayLabel>(&ViewLevel(1))));
    label.Expression.SetText("categoryname");
    label.PositionY = lpyCenterOfTopMargin;
    ShowOnDashboard(Width, Height);
    // Starts from an empty selection; the case that selects nothing expects every region to be
    // veiled after this call.
    Table->FSelectedRecords.ResetToTable();
  }

  // Level 0 is the top node, level 1 the regions and level 2 the records, in the view and in the
  // tree alike.
  TTreeLevel& Regions() { return Level(1); }
  // Finds a node by its displayed value, because the index depends on how the level is ordered. It
  // reads the rendered tree, so it needs a Render first.
  int32_t RegionNode(const std::string& name) {
    for (int32_t i = 0; i < Regions().LevelNodesCount; ++i)
      if (Regions().DivisionAttribute->ValueToString(Regions().NValueIndex[static_cast<uint64_t>(i)],
                                                     StandardFormatSettings) == name)
        return i;
    // A fatal ASSERT can't be used in a function that returns a value. The failure is recorded and
    // the test goes on with node 0, so later failures may just follow from this one.
    ADD_FAILURE() << name;
    return 0;
  }
  // The outer rectangle takes in the margin that holds the label, the inner one leaves it out.
  // Outlines are looked for at the outer edge, the veil at the middle of the inner area.
  TFloatRect Outer(int32_t node) { return Regions().NRect[static_cast<uint64_t>(node)]; }
  TFloatRect Inner(int32_t node) { return Regions().NInnerRect[static_cast<uint64_t>(node)]; }
  static QRgb At(const QImage& image, float x, float y) {
    return image.pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
  }
  // Whether a pixel near the middle of the node's top edge has the colour: the regions lie side by
  // side, so no neighbour's outline comes near it.
  static bool Outlined(const QImage& image, const TFloatRect& r, uint32_t colour) {
    // Scans four rows, since the edge may fall between pixels and lines differ in width: a top of
    // 20.6 is cut to 20 and rows 19 to 22 are read. The lower bound of 0 keeps a node at the
    // image's upper edge inside the image.
    const int x = static_cast<int>((r.Left + r.Right) / 2), top = static_cast<int>(r.Top);
    for (int y = std::max(top - 1, 0); y <= top + 2; ++y)
      if (Near(image.pixel(x, y), colour)) return true;
    return false;
  }
};

TEST_F(SelectionOverlay, UnselectedNodesAreVeiledBesideTheirLabelsAndTheSelectionOutlined) {
  struct Case {
    const char* Name;
    std::set<std::string> Selected;
  };
  const std::vector<Case> cases = {{"North", {"North"}}, {"NorthAndWest", {"North", "West"}}, {"Nothing", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The table outlives each case, so the previous case's selection has to be dropped before the
    // next one is made.
    Table->FSelectedRecords.ResetToTable();
    Render(Width, Height);
    // Counted after Render and before DrawSelection, so that this number is also the index of the
    // outline that drawing appends.
    const size_t overlaysBefore = Regions().Overlays.size();
    // Selections add up: with North and West, both regions must end up clear and outlined.
    for (const std::string& name : c.Selected) Regions().SelectNode(RegionNode(name), Table->FSelectedRecords);
    const QImage layer = DrawSelection(&Regions());
    // The top level's margins take the veil: its background with the veil's alpha.
    EXPECT_TRUE(Near(layer.pixel(2, Height / 2), Veil)) << std::hex << layer.pixel(2, Height / 2);
    for (const char* name : {"North", "South", "East", "West"}) {
      SCOPED_TRACE(name);
      const int32_t node = RegionNode(name);
      const TFloatRect inner = Inner(node), outer = Outer(node);
      const float cx = (inner.Left + inner.Right) / 2, cy = (inner.Top + inner.Bottom) / 2;
      const bool selected = c.Selected.count(name) > 0;
      if (selected) {
        // A selected node is left fully transparent so that the chart shows through. A
        // premultiplied pixel of alpha 0 has no colour left, so an exact comparison with 0 works
        // here.
        EXPECT_EQ(At(layer, cx, cy), 0u);
      } else {
        EXPECT_TRUE(Near(At(layer, cx, cy), Veil)) << std::hex << At(layer, cx, cy);
      }
      // The band of the label stays clear on every node.
      EXPECT_EQ(At(layer, cx, outer.Top + 8), 0u);
      // Tests both directions: a selected region must have the blue edge and an unselected one
      // must not.
      EXPECT_EQ(Outlined(layer, outer, Blue), selected);
    }
    // The generated outline stays on the level: twice as wide as a plain one, in the selection colour.
    ASSERT_EQ(Regions().Overlays.size(), overlaysBefore + 1);
    auto* outline = dynamic_cast<TOverlayRectangle*>(Regions().Overlays[overlaysBefore]);
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->Visibility, vbSelect);
    EXPECT_EQ(outline->RectangleWidth, 2);
    EXPECT_EQ(outline->RectangleColor.Color, Blue);
    EXPECT_EQ(outline->PositionTop, rpyTop);
  }
}

TEST_F(SelectionOverlay, WithoutASelectionLevelTheRecordsAreOutlinedFaintly) {
  Render(Width, Height);
  Regions().SelectNode(RegionNode("South"), Table->FSelectedRecords);
  TTreeLevel& records = Level(2);
  const size_t before = records.Overlays.size();
  // With no level given, the outline goes to the records, the lowest level, although a region was
  // selected.
  const QImage layer = DrawSelection(nullptr);
  // The regions' margins are veiled on the way down to the records.
  const TFloatRect north = Outer(RegionNode("North"));
  EXPECT_TRUE(Near(At(layer, (north.Left + north.Right) / 2, north.Bottom - 2), Veil));
  ASSERT_EQ(records.Overlays.size(), before + 1);
  auto* outline = dynamic_cast<TOverlayRectangle*>(records.Overlays[before]);
  ASSERT_NE(outline, nullptr);
  EXPECT_EQ(outline->RectangleWidth, 1);
  // Keeps the blue and replaces the alpha with 0x32 = 50, giving 0x320000FF, about a fifth of full
  // opacity.
  EXPECT_EQ(outline->RectangleColor.Color, (Blue & 0x00FFFFFFu) | 0x32000000u);
  // The records show no value label: their outline runs along the whole node.
  EXPECT_EQ(outline->PositionLeft, rpxLeft);
  EXPECT_EQ(outline->PositionRight, rpxRight);
  EXPECT_EQ(outline->PositionTop, rpyTop);
  EXPECT_EQ(outline->PositionBottom, rpyBottom);
  // The one overlay is the name label added in SetUp.
  EXPECT_EQ(Regions().Overlays.size(), 1u) << "the regions keep their own overlays";
}

TEST_F(SelectionOverlay, ALevelWithItsOwnSelectionOverlayGetsNoOutlineAndNoVeil) {
  auto& own =
      *static_cast<TOverlayRectangle*>(ViewLevel(1).AddOverlay(std::make_unique<TOverlayRectangle>(&ViewLevel(1))));
  // Visibility vbSelect is what makes this the level's own selection overlay. It then stands in
  // for the generated outline, and unselected nodes stay clear as well.
  own.Visibility = vbSelect;
  own.RectangleColor.Color = 0xFF00C000u;
  own.RectangleWidth = 2;
  Render(Width, Height);
  const size_t before = Regions().Overlays.size();
  const int32_t north = RegionNode("North");
  Regions().SelectNode(north, Table->FSelectedRecords);
  const QImage layer = DrawSelection(&Regions());
  EXPECT_EQ(Regions().Overlays.size(), before);
  const TFloatRect south = Inner(RegionNode("South"));
  EXPECT_EQ(At(layer, (south.Left + south.Right) / 2, (south.Top + south.Bottom) / 2), 0u);
  EXPECT_TRUE(Outlined(layer, Outer(north), 0xFF00C000u));
  // The level's own overlay is drawn on the selected node but not on its unselected neighbour.
  EXPECT_FALSE(Outlined(layer, Outer(RegionNode("South")), 0xFF00C000u));
}

TEST_F(SelectionOverlay, SelectionCopiesOfNormLines) {
  auto& source =
      *static_cast<TOverlayNormLine*>(ViewLevel(2).AddOverlay(std::make_unique<TOverlayNormLine>(&ViewLevel(2))));
  source.NormExpression.SetText("1");
  source.UseAttributeColor = lcAttribute;
  source.LineColor.Color = 0xFF123456u;
  Render(Width, Height);
  TTreeLevel& records = Level(2);
  // The tree's counterpart of the source line is the last overlay of the level, as the source was
  // added last to the view level.
  auto& line = *dynamic_cast<TOverlayNormLine*>(records.Overlays[records.Overlays.size() - 1]);
  TBitmap32 layer(QImage::Format_ARGB32_Premultiplied);
  layer.SetSize(Width, Height);
  layer.Clear(0);
  const TDependencyCallback& callback = NoDependencyTracking;
  // Captured is the level given to the maker; Attach and Second are passed on to the call. Added
  // tells whether a copy is expected back, and Colour and Method are read just for those cases.
  struct Case {
    const char* Name;
    TTreeLevel* Captured;
    bool Attach;
    bool Second;
    bool Added;
    uint32_t Colour;
    TLineColoringMethod Method;
  };
  // In the unattached case 50 << 24 is 0x32000000, so the expected colour is 0x320000FF. The
  // second colour leaves the source's 0xFF123456 and its colouring by attribute untouched, where
  // the other copies switch to a fixed colour.
  const std::vector<Case> cases = {
      {"AttachedInTheSelectionColour", &Regions(), true, false, true, Blue, lcFixed},
      {"UnattachedBelowHalfTransparent", &Regions(), false, false, true, (Blue & 0xFFFFFFu) | (50u << 24), lcFixed},
      {"SecondColourKeepsTheSourceColours", &Regions(), true, true, true, 0xFF123456u, lcAttribute},
      // Drawn at once as the veil over every node's line and not kept.
      {"UnattachedOnTheCapturedLevel", &records, false, false, false, 0, lcFixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TSelectionNormLineMaker maker(*Tree, *c.Captured, Renderer, &layer, callback, Blue, Veil);
    // The tree isn't rendered again between cases, so earlier copies stay on the level and the
    // count must be taken anew each time.
    const size_t before = records.Overlays.size();
    TOverlayNormLine* made = maker.MakeSelectionNormLine(line, c.Attach, c.Second);
    ASSERT_EQ(made != nullptr, c.Added);
    EXPECT_EQ(records.Overlays.size(), before + (c.Added ? 1 : 0));
    if (!c.Added) continue;
    // The returned pointer refers to the overlay held by the level; the caller doesn't own it.
    EXPECT_EQ(made, records.Overlays[records.Overlays.size() - 1]);
    // The copy needs an identifier of its own, or a lookup by FUID couldn't tell it from its
    // source.
    EXPECT_NE(made->FUID, line.FUID);
    EXPECT_EQ(made->Visibility, vbSelect);
    EXPECT_EQ(made->LineColor.Color, c.Colour);
    EXPECT_EQ(made->UseAttributeColor, c.Method);
    EXPECT_EQ(made->NormExpression.Text(), "1");
    EXPECT_EQ(line.Visibility, vbAlways) << "the source stays as it was";
  }
  // A line of a view level, outside every tree, is no line to copy into a selection.
  TOverlayNormLine outside(&ViewLevel(2));
  TSelectionNormLineMaker maker(*Tree, records, Renderer, &layer, callback, Blue, Veil);
  try {
    maker.MakeSelectionNormLine(outside, true, false);
    FAIL() << "no assertion";
  } catch (const lu::AssertionFailure& e) {
    // The first letter is left out of the searched text, so it matches with either a capital or a
    // small one.
    EXPECT_NE(std::string(e.what()).find("nvalid cast: wrong type or null"), std::string::npos) << e.what();
  }
  TakeCollectedLogMessages();
}

TEST_F(SelectionOverlay, SelectionNormExpressionKeepsSelfAndNodesAbove) {
  Render(Width, Height);
  const TExpressionStringSettings settings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(127), genNoHTML);
  struct Case {
    const char* Text;
    const char* Expected;
  };
  // Text that is just self or parent is kept exactly, including its spaces and capitals. A
  // constant such as 1 + 2, or a sum over the records below, is replaced by self, and empty text
  // stays empty.
  const std::vector<Case> cases = {{"", ""},
                                   {"self", "self"},
                                   {" SELF ", " SELF "},
                                   {"parent", "parent"},
                                   {"1 + 2", "self"},
                                   {"sum(records.Amount)", "self"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    const TExpressionString result = TTreeLevel::SelectionNormExpression(Level(2), TExpressionString(settings, c.Text));
    EXPECT_EQ(result.Text(), c.Expected);
    // The return type must survive even where the text was replaced.
    EXPECT_EQ(result.Settings().FReturnType, ertAny);
  }
}

}  // namespace
