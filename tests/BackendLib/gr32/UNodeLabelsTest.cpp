/*
 * Runs RenderLabel against a renderer that records label calls instead of drawing them, so that
 * placement, flags, colours and dropped labels can be read back as data. A test sets up the fake
 * node, builds settings with Label, renders and inspects the recorded calls. Expected rectangles
 * come mostly from Measure, which lays out the same text in the same font on the fixture's bitmap,
 * so they follow the real font metrics instead of fixed pixel sizes. Recorded calls add up over
 * the renders of a test, so a count is cumulative unless the list was cleared before.
 */
#include "gr32/UNodeLabels.h"

#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace DudizezAzevoz;

namespace {

// One call of DrawLabel as the renderer received it.
struct TLabelCall {
  std::string Text;
  TRect Rect;
  TDrawTextParams Flags;
  bool Box = false;
  bool Frame = false;
  bool Shadow = false;
  bool Vertical = false;
  uint32_t FontColour = 0;
  // The layouts the target carried for the call.
  TTextLayouts* KeptLayouts = nullptr;
};

// Stands in for a real renderer: DrawLabel stores its arguments and the other drawing calls do
// nothing, so shapes drawn around a label leave no trace here.
class TLabelRecordingRenderer : public TRenderObject {
 public:
  std::vector<TLabelCall> Labels;

  void DrawPolygon(std::vector<TFloatPoint>&, bool, uint32_t, int32_t, TBitmap32Base*) override {}
  void DrawShadow(const TFloatRect&, int32_t, int32_t, uint32_t, bool, float, float, TBitmap32Base*) override {}
  void DrawGradient(const TFloatRect&, const TFloatRect&, int32_t, int32_t, int32_t, float, float,
                    TBitmap32Base*) override {}
  int32_t DrawLabel(const IModelSettings*, const std::string& text, const TRect& textRect, TDrawTextParams flags,
                    TBitmap32Base* target, bool box, bool frame, uint32_t, uint32_t, bool shadow, uint32_t, int32_t,
                    int32_t, const TRect&, bool vertical) override {
    // The font colour and the layouts are state of the target, not arguments, and may change
    // before the test looks, so they are read during the call. The layouts are kept as a bare
    // pointer that may outlive what it points to: compare it, but do not dereference it.
    Labels.push_back({text, textRect, flags, box, frame, shadow, vertical, target->Font.Color.Color,
                      target->KeptLayouts});
    return 1;
  }
  void FillScaledRect(const TFloatRect&, uint32_t, uint32_t, bool, float, float, TBitmap32Base*) override {}
};

// A node whose answers are plain fields, so that a test can change what the label sees between two
// renders.
class TFakeLabelNode : public ILabelNode {
 public:
  std::string Text = "Label";
  bool Negative = false;
  std::optional<uint32_t> Colour;
  std::optional<std::pair<TFloatRect, TFloatRect>> Horizontal;

  // An extent is lent for the horizontal direction alone, and only once a test has set one.
  // Otherwise the method returns false and leaves both rectangles untouched, so the caller keeps
  // the node's own extent.
  bool ExtentNode(bool horizontal, TFloatRect& outer, TFloatRect& inner) override {
    if (!horizontal || !Horizontal) return false;
    outer = Horizontal->first;
    inner = Horizontal->second;
    return true;
  }
  bool NodeValueNegative() override { return Negative; }
  std::string LabelText() override { return Text; }
  std::optional<uint32_t> AttributeColour() override { return Colour; }
};

// The settings most tests start from: opaque text in a fixed font and size. The label margins stay
// at their default of 3, which is where expected values such as 103 for a node starting at 100
// come from.
TLabelOverlaySettings Label(TDivisionLabelPositionX x, TDivisionLabelPositionY y) {
  TLabelOverlaySettings label;
  label.PositionX = x;
  label.PositionY = y;
  label.LabelFont.Name = "Roboto";
  label.LabelFont.Size = 16;
  label.LabelFont.Color.Color = 0xFF102030u;
  label.LabelFont.ToQFont();
  label.LabelFont.Applied = true;
  return label;
}

class NodeLabels : public testing::Test {
 protected:
  // The visible area and the chart start out equal. Tests that need to tell the two apart change
  // one of them afterwards.
  void SetUp() override {
    FBitmap.SetSize(400, 300);
    FRenderer.Right = 400;
    FRenderer.Bottom = 300;
    FRenderer.ChartWidth = 400;
    FRenderer.ChartHeight = 300;
  }

  // The size a label takes for the text in its font: the measured block, one pixel wider so that
  // the ellipsis never shortens a text drawn at its own width.
  std::pair<int32_t, int32_t> Measure(const TLabelOverlaySettings& label, const std::string& text,
                                      TDrawTextParams flags = {dtEXPANDTABS, dtNOPREFIX, dtNOCLIP}) {
    // Measuring leaves the label's font set on the shared bitmap. The rectangle of 1000 by 1000 is
    // far larger than the texts used, so it does not limit their size.
    FBitmap.Font = label.LabelFont;
    TRect calc;
    FBitmap.Textout(nullptr, TRect{0, 0, 1000, 1000}, flags, text, false, &calc, nullptr);
    return {calc.Right - calc.Left + 1, calc.Bottom - calc.Top};
  }

  TLabelDrawResult Render(TLabelOverlaySettings& label, TFloatRect rect, TFloatRect inner = {},
                          TLabelRenderSetting flags = {}, const TLabelLevel& level = {},
                          const TCoordinateTransform& transform = {}) {
    // An inner rectangle of all zeros stands for the node itself, so a test cannot pass a truly
    // empty inner rectangle through this helper.
    if (inner == TFloatRect{}) inner = rect;
    return RenderLabel(FRenderer, &FBitmap, nullptr, label, FNode, transform, rect, inner, TNodeMargins{},
                       TFloatPoint{}, level, flags);
  }

  TLabelRecordingRenderer FRenderer;
  TBitmap32 FBitmap;
  TFakeLabelNode FNode;
};

}  // namespace

// Rectangles are given as left, top, right, bottom, so {0, 0, 8, 12} is 8 wide and 12 high, the
// smallest node here that still gets its label. A mouse-over label escapes the limit, as 100 by 10
// shows, but not for a node without any height.
TEST_F(NodeLabels, OnlyIfFitsNeedsTwelveByEightPixels) {
  const struct {
    const char* name;
    TFloatRect node;
    TVisibility visibility;
    bool drawn;
  } rows[] = {
      {"12 by 8", {0, 0, 8, 12}, vbAlways, true},
      {"11.9 high", {0, 0, 8, 11.9f}, vbAlways, false},
      {"7.9 wide", {0, 0, 7.9f, 12}, vbAlways, false},
      {"10 high", {0, 0, 100, 10}, vbAlways, false},
      {"10 high on mouse-over", {0, 0, 100, 10}, vbMouse, true},
      {"no height at all, even on mouse-over", {0, 0, 100, 0}, vbMouse, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FRenderer.Labels.clear();
    TLabelOverlaySettings label = Label(lpxLeft, lpyTop);
    label.DisplayLabelOnlyIfFits = true;
    label.Visibility = row.visibility;
    // Clipped, so that only the node's size decides.
    label.Clip = true;
    // With the default margins of 3 on both sides, a node 8 pixels wide would have 2 left for the
    // text, and the margins would take part in the decision.
    label.LabelMarginLeft = label.LabelMarginTop = label.LabelMarginRight = label.LabelMarginBottom = 0;
    const TLabelDrawResult result = Render(label, row.node);
    EXPECT_EQ(FRenderer.Labels.size(), row.drawn ? 1u : 0u);
    EXPECT_EQ(result.Drawn, row.drawn);
  }
}

TEST_F(NodeLabels, ATextThatDoesNotFitIsDroppedOnlyWhenAsked) {
  TLabelOverlaySettings label = Label(lpxLeft, lpyTop);
  // Without the ellipsis the text cannot be shortened to fit, so the width of 50 is really
  // exceeded.
  label.WordEllipsisNEW = false;
  FNode.Text = "a text far wider than its node";
  const TFloatRect node{10, 10, 60, 60};
  Render(label, node);
  ASSERT_EQ(FRenderer.Labels.size(), 1u) << "runs past its node";
  // From here on the counts are cumulative: the dropped label leaves the count at 1, and the
  // mouse-over label raises it to 2.
  label.DisplayLabelOnlyIfFits = true;
  Render(label, node);
  EXPECT_EQ(FRenderer.Labels.size(), 1u) << "dropped";
  label.Visibility = vbMouse;
  Render(label, node);
  EXPECT_EQ(FRenderer.Labels.size(), 2u) << "a mouse-over label is not dropped";
}

TEST_F(NodeLabels, PlacementInTheNodeByPosition) {
  const std::string text = "Label";
  const TFloatRect node{100, 50, 300, 150};
  // The expected rectangles are plain function pointers, so their lambdas cannot capture the node
  // and repeat its numbers: 100 to 300 across and 50 to 150 down, less margins of 3, gives 103 to
  // 297 and 53 to 147.
  const struct {
    const char* name;
    TDivisionLabelPositionX x;
    TDivisionLabelPositionY y;
    TLabelLevel level;
    // The expected rectangle from the text's width w and height h.
    TRect (*expected)(int32_t w, int32_t h);
    // The alignment flags the call must carry besides the rectangle, since a text could be aligned
    // differently inside a rectangle of the right size.
    DrawTextParamFlags horizontal;
    DrawTextParamFlags vertical;
  } rows[] = {
      {"left and top within the label margins", lpxLeft, lpyTop, {},
       [](int32_t w, int32_t h) { return TRect{103, 53, 103 + w, 53 + h}; }, dtLEFT, dtTOP},
      {"right and bottom", lpxRight, lpyBottom, {},
       [](int32_t w, int32_t h) { return TRect{297 - w, 147 - h, 297, 147}; }, dtRIGHT, dtBOTTOM},
      {"automatic is the centre", lpxAuto, lpyAuto, {},
       [](int32_t w, int32_t h) {
         // Rounding differs by direction: the left edge is cut off while the other three edges
         // round up. A text of 41 by 19 gives 179.5 to 220.5 across, which becomes 179 to 221 and
         // so one pixel wider than the text, and 90.5 to 109.5 down, which becomes 91 to 110 and
         // keeps the height of 19.
         const double cy = 100;
         return TRect{static_cast<int32_t>(200 - w / 2.0), static_cast<int32_t>(std::ceil(cy - h / 2.0)),
                      static_cast<int32_t>(std::ceil(200 + w / 2.0)), static_cast<int32_t>(std::ceil(cy + h / 2.0))};
       },
       dtHCENTER, dtVCENTER},
      {"automatic under a polar x-to-radius level is right-aligned", lpxAuto, lpyTop,
       TLabelLevel{true, false, trPolarXtoR, 40, 0, false, false, false},
       [](int32_t w, int32_t h) { return TRect{297 - w, 53, 297, 53 + h}; }, dtRIGHT, dtTOP},
      {"automatic under a polar y-to-radius level is at the bottom", lpxLeft, lpyAuto,
       TLabelLevel{false, false, trPolarYtoR, 0, 0, false, false, false},
       [](int32_t w, int32_t h) { return TRect{103, 147 - h, 103 + w, 147}; }, dtLEFT, dtBOTTOM},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FRenderer.Labels.clear();
    TLabelOverlaySettings label = Label(row.x, row.y);
    const auto [w, h] = Measure(label, text, {dtEXPANDTABS, dtNOPREFIX, dtNOCLIP, dtWORD_ELLIPSIS});
    ASSERT_GT(w, 0);
    FNode.Text = text;
    Render(label, node, {}, {}, row.level);
    ASSERT_EQ(FRenderer.Labels.size(), 1u);
    const TLabelCall& call = FRenderer.Labels[0];
    const TRect expected = row.expected(w, h);
    EXPECT_EQ(call.Rect, expected) << call.Rect.Left << "," << call.Rect.Top << "," << call.Rect.Right << ","
                                   << call.Rect.Bottom;
    EXPECT_TRUE(call.Flags.Contains(row.horizontal));
    EXPECT_TRUE(call.Flags.Contains(row.vertical));
    EXPECT_TRUE(call.Flags.Contains(dtNOCLIP)) << "not clipped";
    EXPECT_FALSE(call.Vertical);
    EXPECT_EQ(call.FontColour, 0xFF102030u) << "the label font's colour";
  }
}

TEST_F(NodeLabels, PositionsOfTheWholeVisualizationIgnoreTheNode) {
  // The node passed below lies in the top left corner, so a label placed by it would end up far
  // from the chart's centre at 200.
  TLabelOverlaySettings label = Label(lpxCenterOfVisualization, lpyTopOfVisualization);
  FNode.Text = "Centred";
  const auto [w, h] = Measure(label, FNode.Text, {dtEXPANDTABS, dtNOPREFIX, dtNOCLIP, dtWORD_ELLIPSIS});
  Render(label, {10, 10, 40, 40});
  ASSERT_EQ(FRenderer.Labels.size(), 1u);
  // Centred in 5 .. ChartWidth - 5 with margins of 3: the centre of the chart.
  EXPECT_EQ(FRenderer.Labels[0].Rect,
            (TRect{static_cast<int32_t>(200 - w / 2.0), 5, static_cast<int32_t>(std::ceil(200 + w / 2.0)), 5 + h}));
}

// A centred label of the whole visualization may run past the chart, as the test whether it fits is
// off for it: it is pulled back inside the chart's right edge.
TEST_F(NodeLabels, ACentredLabelOfTheVisualizationIsPulledInsideTheChart) {
  TLabelOverlaySettings label = Label(lpxCenter, lpyTopOfVisualization);
  label.OfVisualization = true;
  label.DisplayLabelOnlyIfFits = true;
  label.Clip = false;
  label.Visibility = vbAlways;
  FNode.Text = "Sixty pixels";
  const auto [w, h] = Measure(label, FNode.Text, {dtEXPANDTABS, dtNOPREFIX, dtNOCLIP, dtWORD_ELLIPSIS});
  // The node's centre is 10 pixels left of the chart's right edge at 400.
  Render(label, {300, 10, 480, 40});
  ASSERT_EQ(FRenderer.Labels.size(), 1u);
  // For a text measured at 60 the rectangle runs from 335 to 398. It is 63 wide, three more than
  // the text, so moving the label in does not cut it.
  EXPECT_EQ(FRenderer.Labels[0].Rect.Left, 400 - w - 5);
  EXPECT_EQ(FRenderer.Labels[0].Rect.Right, 398);
}

TEST_F(NodeLabels, ATextWiderThanTheChartIsLaidOutAcrossItWithBreakAndEllipsis) {
  // Only the chart gets narrower, while the visible area still reaches to 400. The limit under
  // test is therefore the chart's width.
  FRenderer.ChartWidth = 60;
  TLabelOverlaySettings label = Label(lpxLeft, lpyTop);
  label.WrapLines = false;
  label.WordEllipsisNEW = false;
  label.Clip = false;
  FNode.Text = "a one-line label much wider than the whole chart";
  Render(label, {10, 10, 50, 200});
  ASSERT_EQ(FRenderer.Labels.size(), 1u);
  const TLabelCall& call = FRenderer.Labels[0];
  EXPECT_EQ(call.Rect.Left, 0);
  EXPECT_EQ(call.Rect.Right, 60);
  // Both flags are expected although the settings above turn wrapping and the ellipsis off: the
  // width of the chart overrules them, as the text could not be shown in one line.
  EXPECT_TRUE(call.Flags.Contains(dtWORDBREAK));
  EXPECT_TRUE(call.Flags.Contains(dtWORD_ELLIPSIS));

  FRenderer.Labels.clear();
  FNode.Text = "short";
  const auto [w, h] = Measure(label, FNode.Text);
  // The label starts at 50 + 3 = 53. With a measured width of 30 it would end at 83, past the
  // chart's 60, so its left edge moves to 60 - 30 - 2 = 28 and its right edge stays at 83.
  Render(label, {50, 10, 58, 200});
  ASSERT_EQ(FRenderer.Labels.size(), 1u);
  EXPECT_EQ(FRenderer.Labels[0].Rect.Left, 60 - w - 2) << "a text running past the chart moves back in";
  EXPECT_GT(FRenderer.Labels[0].Rect.Right, 60 - 2) << "its right edge stays where it was placed";
  EXPECT_FALSE(FRenderer.Labels[0].Flags.Contains(dtWORDBREAK));
}

TEST_F(NodeLabels, DuplicatesAtTheSameCornerAreDrawnOnce) {
  const struct {
    const char* name;
    TVisibility visibility;
    TLabelRenderSetting flags;
    // How many of two labels with the same corner get drawn: 1 means that the second was dropped
    // as a duplicate.
    size_t drawn;
  } rows[] = {
      {"always visible", vbAlways, {}, 1},
      {"the check skipped", vbAlways, {lrsSkipDuplicateCheck}, 2},
      {"on mouse-over", vbMouse, {}, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FRenderer.Labels.clear();
    // Claimed corners belong to one row. A set shared by the rows would make the first label of a
    // later row look like a duplicate.
    std::set<std::pair<int32_t, int32_t>> drawn;
    TLabelOverlaySettings label = Label(lpxLeft, lpyTop);
    label.Visibility = row.visibility;
    // Inserting reports true for a new corner and false for one already taken, and that answer
    // tells RenderLabel whether the position is still free.
    label.ClaimDrawnPosition = [&](int32_t x, int32_t y) { return drawn.insert({x, y}).second; };
    // Both corners round up to (14, 14).
    Render(label, {10.2f, 10.1f, 100, 100}, {}, row.flags);
    Render(label, {10.9f, 10.6f, 100, 100}, {}, row.flags);
    EXPECT_EQ(FRenderer.Labels.size(), row.drawn);
    // The left corner is now 20 + 3 = 23, which nobody has claimed, so one more label appears
    // whatever the row's settings are.
    Render(label, {20, 10, 100, 100}, {}, row.flags);
    EXPECT_EQ(FRenderer.Labels.size(), row.drawn + 1) << "another corner";
  }
}

TEST_F(NodeLabels, AVerticalLabelIsPlacedTransposed) {
  TLabelOverlaySettings label = Label(lpxLeft, lpyTop);
  label.Orientation = lrVertial;
  // Without margins the label's corner is the node's own corner, so the expected rectangle shows
  // nothing but the exchange of width and height.
  label.LabelMarginLeft = label.LabelMarginTop = label.LabelMarginRight = label.LabelMarginBottom = 0;
  FNode.Text = "Upwards";
  const auto [w, h] = Measure(label, FNode.Text, {dtEXPANDTABS, dtNOPREFIX, dtNOCLIP, dtWORD_ELLIPSIS});
  Render(label, {10, 20, 110, 220});
  ASSERT_EQ(FRenderer.Labels.size(), 1u);
  const TLabelCall& call = FRenderer.Labels[0];
  EXPECT_TRUE(call.Vertical);
  // A text measured as 50 by 19 gets a rectangle 19 wide and 50 high. The corner itself is not
  // exchanged and stays at (10, 20).
  EXPECT_EQ(call.Rect, (TRect{10, 20, 10 + h, 20 + w})) << "as wide as a line is high, as high as the text is long";
  EXPECT_TRUE(call.Flags.Contains(dtRIGHT)) << "left and right exchanged";
  EXPECT_FALSE(call.Flags.Contains(dtLEFT));
}

TEST_F(NodeLabels, OnATransformedLevelTheCentreIsMapped) {
  TLabelOverlaySettings label = Label(lpxCenter, lpyCenter);
  FNode.Text = "Round";
  const auto [w, h] = Measure(label, FNode.Text, {dtEXPANDTABS, dtNOCLIP, dtWORD_ELLIPSIS});
  TLabelLevel level;
  level.Transformed = true;
  TCoordinateTransform shift;
  // The node's centre (150, 100) is mapped to (200, 120), and the label is laid out around that
  // point. The map moves the centre and does not stretch the label.
  shift.Map = [](int32_t, float x, float y) { return TFloatPoint{x + 50, y + 20}; };
  Render(label, {100, 50, 200, 150}, {}, {}, level, shift);
  ASSERT_EQ(FRenderer.Labels.size(), 1u);
  const auto width = static_cast<float>(w);
  // All four edges round up here, unlike the centred label on a level that is not transformed. A
  // width of 41 gives 179.5 to 220.5, which becomes 180 to 221 and keeps the 41 pixels.
  EXPECT_EQ(FRenderer.Labels[0].Rect,
            (TRect{static_cast<int32_t>(std::ceil(200 - width / 2)), static_cast<int32_t>(std::ceil(120 - h / 2.0)),
                   static_cast<int32_t>(std::ceil(200 + width / 2)), static_cast<int32_t>(std::ceil(120 + h / 2.0))}));

  // Pushed back inside the chart by the label margins, not shrunk.
  FRenderer.Labels.clear();
  // The centre now lands at x = -850, far left of the chart. The left edge has to come back to the
  // margin of 3 and the right edge has to follow by the full width.
  shift.Map = [](int32_t, float x, float y) { return TFloatPoint{x - 1000, y}; };
  Render(label, {100, 50, 200, 150}, {}, {}, level, shift);
  ASSERT_EQ(FRenderer.Labels.size(), 1u);
  EXPECT_EQ(FRenderer.Labels[0].Rect.Left, 3);
  EXPECT_EQ(FRenderer.Labels[0].Rect.Right, static_cast<int32_t>(std::ceil(3 + width)));

  // The colour method is for labels on screen: here the label keeps its font's colour.
  FRenderer.Labels.clear();
  label.ColorMethod = lcAttribute;
  FNode.Colour = 0xFF00AA00u;
  Render(label, {100, 50, 200, 150}, {}, {}, level, shift);
  ASSERT_EQ(FRenderer.Labels.size(), 1u);
  EXPECT_EQ(FRenderer.Labels[0].FontColour, 0xFF102030u);
  label.ColorMethod = lcFixed;

  // Too big for its clipping rectangle when it must fit.
  FRenderer.Labels.clear();
  label.DisplayLabelOnlyIfFits = true;
  // A node of 10 by 20 less the margins of 3 leaves 4 by 14, too little for the word at this font
  // size.
  Render(label, {100, 50, 110, 70}, {}, {}, level, shift);
  EXPECT_TRUE(FRenderer.Labels.empty());
}

// On a polar level an automatic position centres the label in the node's left margin, yet the label
// is judged against the whole node less the label margins: it fits there, though not in the margin.
TEST_F(NodeLabels, AnAutomaticPositionInAMarginLeavesTheClippingRectangleTheNodes) {
  TLabelOverlaySettings label = Label(lpxAuto, lpyAuto);
  label.DisplayLabelOnlyIfFits = true;
  label.Visibility = vbAlways;
  FNode.Text = "A label of some length";
  const auto [w, h] = Measure(label, FNode.Text, {dtEXPANDTABS, dtNOCLIP});
  const float area = static_cast<float>(w) * static_cast<float>(h) * 0.785375f;
  // The node less the label margins of 3 is 194 by 94; the margin left of the children half as wide as
  // the label's box would need.
  const TFloatRect node{100, 50, 300, 150};
  // Half the width that a strip 94 high would need to hold the label's area. For a label of 150 by
  // 19 the area is about 2238, the strip would need 23.8 pixels, and the margin becomes 11. That
  // offers 1034 square pixels, against 18236 in the node, so judging by the margin would drop the
  // label.
  const float inMargin = std::floor(area / 94 / 2);
  ASSERT_GT(inMargin, 8) << "the margin is the wider side of the node's ring";
  ASSERT_LT(area, 194.0f * 94.0f);
  // The children start after the label margin and the strip, at 100 + 3 + inMargin. The node
  // margins below state the same distance measured from the node's edge, so the two have to change
  // together.
  const TFloatRect inner{103 + inMargin, 53, 297, 147};
  const TNodeMargins margins{3 + inMargin, 0, 0, 0};
  TLabelLevel level;
  level.HasChildLevel = true;
  level.Transformed = true;
  level.PolarMethod = trPolarYtoR;
  level.ChildrenMarginLeft2 = 1;
  TCoordinateTransform identity;
  // Points stay where they are, so the outcome depends on which rectangle the label is judged
  // against and not on the mapping.
  identity.Map = [](int32_t, float x, float y) { return TFloatPoint{x, y}; };
  // Called directly because the fixture's Render passes empty node margins, and this case needs a
  // real one.
  RenderLabel(FRenderer, &FBitmap, nullptr, label, FNode, identity, node, inner, margins, TFloatPoint{}, level, {});
  EXPECT_EQ(FRenderer.Labels.size(), 1u);
}

TEST_F(NodeLabels, MeasuringFillsTheResultWithoutDrawing) {
  TLabelOverlaySettings label = Label(lpxLeft, lpyTop);
  label.WordEllipsisNEW = true;
  label.Clip = true;
  FNode.Text = "Short";
  // With these flags the label is laid out and the result filled, but the renderer gets no call. A
  // caller can thus learn the lines, the font size and the colour before anything is drawn.
  TLabelDrawResult result = Render(label, {0, 0, 200, 100}, {}, {lrsCalculateResult, lrsFindoutIfTextFits});
  EXPECT_TRUE(FRenderer.Labels.empty());
  EXPECT_EQ(result.Lines, std::vector<std::string>{"Short"});
  EXPECT_TRUE(result.Fits);
  EXPECT_EQ(result.FontSize, 16);
  EXPECT_EQ(result.Orientation, 1);
  EXPECT_EQ(result.TextColor, 0xFF102030u);
  // RenderLabel also writes to the settings it is given: the rectangle is stored in the label, so
  // one settings object carries the outcome of its latest render.
  EXPECT_EQ(label.LastLabelRect, result.Rect);

  FNode.Text = "Averyveryverylongword";
  // The node leaves 40 - 6 = 34 pixels, and a single word has no place to break, so it is
  // shortened. Lines then holds the text with the ellipsis and FullLines the whole word, and a
  // shortened text counts as not fitting.
  result = Render(label, {0, 0, 40, 100}, {}, {lrsCalculateResult, lrsFindoutIfTextFits});
  ASSERT_EQ(result.Lines.size(), 1u);
  EXPECT_NE(result.Lines[0].find(TextEllipsis), std::string::npos) << result.Lines[0];
  EXPECT_EQ(result.FullLines, std::vector<std::string>{"Averyveryverylongword"});
  EXPECT_FALSE(result.Fits);
}

TEST_F(NodeLabels, NothingIsDrawnWithoutTextFontOrRoom) {
  const struct {
    const char* name;
    // Each row breaks one condition for drawing by changing the settings, the node, the renderer
    // or the flags just before the render.
    void (*change)(TLabelOverlaySettings&, TFakeLabelNode&, TRenderObject&, TLabelRenderSetting&);
  } rows[] = {
      {"no text", [](auto&, auto& node, auto&, auto&) { node.Text.clear(); }},
      {"a font of size 0", [](auto& label, auto&, auto&, auto&) { label.LabelFont.Size = 0; }},
      {"off screen, checked",
       [](auto&, auto&, auto& renderer, auto& flags) {
         // The visible area moves to 1000 to 1400, away from the node at 10 to 100. The flag goes
         // with it because the test for being on screen has to be asked for.
         renderer.Left = 1000;
         renderer.Right = 1400;
         flags.Include(lrsOnScreenCheck);
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TLabelOverlaySettings label = Label(lpxLeft, lpyTop);
    TLabelRenderSetting flags;
    // The node belongs to the fixture and the first row clears its text, so it is set again for
    // every row. Without this the later rows would pass merely for want of a text.
    FNode.Text = "Label";
    // A renderer of its own for each row keeps the moved visible area from reaching the next one.
    TLabelRecordingRenderer renderer;
    renderer.Right = 400;
    renderer.Bottom = 300;
    renderer.ChartWidth = 400;
    renderer.ChartHeight = 300;
    row.change(label, FNode, renderer, flags);
    const TLabelDrawResult result = RenderLabel(renderer, &FBitmap, nullptr, label, FNode, {}, {10, 10, 100, 100},
                                                {10, 10, 100, 100}, {}, {}, {}, flags);
    EXPECT_TRUE(renderer.Labels.empty());
    EXPECT_FALSE(result.Drawn);
    EXPECT_TRUE(result.Lines.empty());
  }
  TLabelOverlaySettings label = Label(lpxLeft, lpyTop);
  // A missing bitmap is a valid call that ends with nothing drawn, even though text, font and room
  // are all there.
  const TLabelDrawResult result =
      RenderLabel(FRenderer, nullptr, nullptr, label, FNode, {}, {10, 10, 100, 100}, {10, 10, 100, 100}, {}, {}, {}, {});
  EXPECT_FALSE(result.Drawn) << "no bitmap";
}

TEST_F(NodeLabels, ColoursAndTheTextShadow) {
  TLabelOverlaySettings label = Label(lpxLeft, lpyTop);
  label.ColorMethod = lcAttribute;
  FNode.Colour = 0xFF00AA00u;
  Render(label, {10, 10, 200, 100});
  // With the attribute method and no attribute colour, the label does not fall back to its font's
  // colour, 0xFF102030, but to black.
  FNode.Colour.reset();
  Render(label, {10, 10, 200, 100});
  ASSERT_EQ(FRenderer.Labels.size(), 2u);
  EXPECT_EQ(FRenderer.Labels[0].FontColour, 0xFF00AA00u) << "the attribute's colour";
  EXPECT_EQ(FRenderer.Labels[1].FontColour, 0xFF000000u) << "without one, opaque black";

  FRenderer.Labels.clear();
  label.ColorMethod = lcFixed;
  label.DisplayTextShadow = true;
  Render(label, {10, 10, 200, 100});
  // One label with a text shadow makes two calls. Their order matters, as the text has to be
  // painted over its shadow, which lies one pixel to the right and one down.
  ASSERT_EQ(FRenderer.Labels.size(), 2u);
  EXPECT_EQ(FRenderer.Labels[0].FontColour, 0xFF000000u) << "the shadow text first, in black";
  EXPECT_EQ(FRenderer.Labels[0].Rect.Left, FRenderer.Labels[1].Rect.Left + 1);
  EXPECT_EQ(FRenderer.Labels[0].Rect.Top, FRenderer.Labels[1].Rect.Top + 1);
  EXPECT_EQ(FRenderer.Labels[1].FontColour, 0xFF102030u);
  EXPECT_TRUE(FRenderer.Labels[1].Shadow);

  FRenderer.Labels.clear();
  // The text shadow stays switched on. With a background rectangle the separate shadow call must
  // still disappear, leaving the one call for box and text.
  label.DrawBackgroundRectangle = true;
  Render(label, {10, 10, 200, 100});
  ASSERT_EQ(FRenderer.Labels.size(), 1u) << "a box has its own shadow";
  EXPECT_TRUE(FRenderer.Labels[0].Box);
}

// The text calls of one label (its shadow and the text) share the layouts lent for it, which are gone from
// the bitmap after the label, whatever the label ends with.
TEST_F(NodeLabels, TheLabelsTextCallsShareLayoutsLentForTheLabelOnly) {
  // Stands for layouts that another caller has lent to the bitmap. Only its address matters: the
  // label must neither use it nor lose it.
  TTextLayouts outer;
  const struct {
    const char* name;
    TTextLayouts* before;
    std::string text;
    size_t calls;
  } rows[] = {
      {"nothing lent before", nullptr, "Label", 2},
      {"another caller's layouts lent before", &outer, "Label", 2},
      {"a text too wide to be drawn", nullptr, "a text far wider than its node", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FRenderer.Labels.clear();
    TLabelOverlaySettings label = Label(lpxLeft, lpyTop);
    label.DisplayTextShadow = true;
    label.DisplayLabelOnlyIfFits = true;
    label.WordEllipsisNEW = false;
    FNode.Text = row.text;
    // Whatever is on the bitmap now has to be there again after the render, also in the last row,
    // where the label ends early without a single text call.
    FBitmap.KeptLayouts = row.before;
    Render(label, {10, 10, 120, 100});
    ASSERT_EQ(FRenderer.Labels.size(), row.calls);
    if (row.calls > 0) {
      // During the call the bitmap carries layouts that are neither missing nor the other
      // caller's. The shadow and the text must see the same ones, or the text would be laid out
      // twice.
      EXPECT_NE(FRenderer.Labels[0].KeptLayouts, nullptr);
      EXPECT_NE(FRenderer.Labels[0].KeptLayouts, row.before);
      EXPECT_EQ(FRenderer.Labels[1].KeptLayouts, FRenderer.Labels[0].KeptLayouts);
    }
    EXPECT_EQ(FBitmap.KeptLayouts, row.before);
  }
  // The bitmap belongs to the fixture and outlives the local layouts, so no pointer to them may
  // stay behind.
  FBitmap.KeptLayouts = nullptr;
}

TEST_F(NodeLabels, ANodeExpressionLendsItsExtent) {
  TLabelOverlaySettings label = Label(lpxLeft, lpyTop);
  // The lent extent shares no pixel with the node's own 10 to 100 across, so the label's left edge
  // tells which was used: 200 + 3 = 203 or 10 + 3 = 13.
  FNode.Horizontal = std::make_pair(TFloatRect{200, 0, 300, 10}, TFloatRect{200, 0, 300, 10});
  Render(label, {10, 10, 100, 100});
  ASSERT_EQ(FRenderer.Labels.size(), 1u);
  EXPECT_EQ(FRenderer.Labels[0].Rect.Left, 203) << "the other node's horizontal extent";
  EXPECT_EQ(FRenderer.Labels[0].Rect.Top, 13) << "its own vertical extent";
  // The flag makes the label ignore the lent extent although the node still offers it, so the left
  // edge returns to 13.
  Render(label, {10, 10, 100, 100}, {}, {lrsIgnoreNodeSizes});
  ASSERT_EQ(FRenderer.Labels.size(), 2u);
  EXPECT_EQ(FRenderer.Labels[1].Rect.Left, 13);
}
