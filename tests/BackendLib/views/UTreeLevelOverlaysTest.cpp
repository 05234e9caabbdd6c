/*
 * Exercises how a tree level draws its overlays: lines, labels, icons, rectangles and hints. Most
 * tests build a three-level tree by hand, with rectangles in whole pixels, call one drawing method
 * on a level and then look at the polygons and labels a recording renderer kept, or at pixels of a
 * 200 by 100 bitmap. The renderer keeps adding to its lists, so a test that counts per case has to
 * clear them first. Many tests are tables of rows run in a loop, with the row's name traced into
 * any failure. The last test draws whole pictures of a view built over a table instead.
 */
#include "views/UTreeLevelOverlays.h"

#include "application/document/UApplication.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/views/OverlayDrawingTesting.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "fixtures/views/TreePictureTesting.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "model/UIcon.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "ukiv/UKiv.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TTreeBuilder;

// Opaque, with the alpha byte in front. The pixel checks below compare with 0xFF0000 instead,
// since they read colours without alpha.
constexpr uint32_t Red = 0xFFFF0000u;

// Takes the vector by value and moves it on, so callers can pass a braced list of values directly.
template <class T>
TMemoryMappedFileArray<T> Array(std::vector<T> values) {
  return TMemoryMappedFileArray<T>(std::move(values));
}

// Within a few steps of the colour in every channel: smooth scaling rounds.
bool NearColour(uint32_t rgb, uint32_t expected) {
  // Shifts 0, 8 and 16 cover the three colour bytes; the alpha byte is not compared.
  for (int shift = 0; shift <= 16; shift += 8) {
    const int a = static_cast<int>((rgb >> shift) & 0xFF);
    const int b = static_cast<int>((expected >> shift) & 0xFF);
    // A difference of 4 still passes and 5 fails, so 0xFB0000 counts as near 0xFF0000 but 0xFA0000
    // does not.
    if (std::abs(a - b) > 4) return false;
  }
  return true;
}

// The bytes of a PNG of the size in one colour.
std::string PngBytes(int32_t width, int32_t height, uint32_t colour) {
  QImage image(width, height, QImage::Format_ARGB32);
  image.fill(colour);
  QByteArray bytes;
  // The buffer writes into the byte array above and does not own it, so the array has to be
  // declared first and outlive it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  // The size is given explicitly because PNG data contains zero bytes; building the string from
  // the pointer alone would cut it off at the first one.
  return {bytes.constData(), static_cast<size_t>(bytes.size())};
}

// A top node 200 by 100 over two middle nodes side by side (the first with a record, the second
// with two), their records filling them.
class TreeLevelOverlays : public lu_test::AttributeFixture {
 protected:
  // Optional so that the tree can be built in SetUp and replaced by a later Build.
  std::optional<TTreeBuilder> Tree;
  lu_test::TRecordingSoftwareRenderer Renderer{200, 100};
  TBitmap32 Bitmap;

  // The base fixture is set up first, then the default tree: one record under the first middle
  // node and two under the second.
  void SetUp() override {
    AttributeFixture::SetUp();
    Build({1, 2});
  }
  // Takes the number of records per middle node and numbers the records consecutively, so {1, 2}
  // gives records 0, 1 and 2. A test may call it again for another shape; that destroys the
  // previous tree, and with it any level or overlay reference taken before.
  void Build(const std::vector<int32_t>& recordsPerMiddle) {
    std::vector<int32_t> records;
    for (const int32_t count : recordsPerMiddle)
      for (int32_t r = 0; r < count; ++r) records.push_back(static_cast<int32_t>(records.size()));
    // The first list holds the children per node for the top level and the middle level: one top
    // node with as many children as there are counts, two in these tests, then the records under
    // each of those.
    Tree.emplace(std::vector<std::vector<int32_t>>{{2}, recordsPerMiddle}, records);
    Top().NRect = Array<TFloatRect>({{0, 0, 200, 100}});
    // The inner rectangle starts 10 pixels down, which is where the middle nodes begin. Theirs
    // starts 20 pixels further down at 30, leaving a margin band from 10 to 30 that the rectangle
    // tests rely on.
    Top().NInnerRect = Array<TFloatRect>({{0, 10, 200, 100}});
    Middle().NRect = Array<TFloatRect>({{0, 10, 100, 100}, {100, 10, 200, 100}});
    Middle().NInnerRect = Array<TFloatRect>({{0, 30, 100, 100}, {100, 30, 200, 100}});
    // Each middle node's records side by side in its inner rectangle.
    std::vector<TFloatRect> leaves;
    for (size_t m = 0; m < recordsPerMiddle.size(); ++m) {
      // The maximum with 1 avoids a division by zero for a middle node without records; the loop
      // below then adds no rectangle for it.
      const float width = 100.0f / static_cast<float>(std::max(recordsPerMiddle[m], 1));
      for (int32_t r = 0; r < recordsPerMiddle[m]; ++r) {
        // With {1, 2} the first node's record spans 0 to 100 and the second node's two records
        // span 100 to 150 and 150 to 200.
        const float left = 100.0f * static_cast<float>(m) + width * static_cast<float>(r);
        leaves.push_back({left, 30, left + width, 100});
      }
    }
    Records().NRect = Array<TFloatRect>(leaves);
    lu_test::ClearBitmap(Bitmap, 200, 100);
  }
  // The three accessors look the level up in the current tree, so they stay right after another
  // Build, unlike a stored reference.
  TTreeLevel& Top() { return (*Tree)[0]; }
  TTreeLevel& Middle() { return (*Tree)[1]; }
  TTreeLevel& Records() { return (*Tree)[2]; }
  // A line from the node's top centre to its parent's: one polygon wherever it is drawn.
  TOverlayLine& AddParentLine(TTreeLevel& level) {
    // The level takes ownership through the unique pointer and hands back a plain pointer. The
    // cast is sound because the object was created as this very type on the same line.
    auto* line = static_cast<TOverlayLine*>(level.AddOverlay(std::make_unique<TOverlayLine>(&level)));
    line->LineColor.Color = Red;
    line->Width = 2;
    // The first pair of positions is the end at the node, the second the end at the parent. For
    // the second middle node that is 150,10 and 100,100.
    line->PositionX = lpxCenter;
    line->PositionY = lpyTop;
    line->PositionToX = lpxCenter;
    line->PositionToY = lpyBottom;
    return *line;
  }
  TOverlayLabel& AddLabel(TTreeLevel& level, const char* text) {
    auto* label = static_cast<TOverlayLabel*>(level.AddOverlay(std::make_unique<TOverlayLabel>(&level)));
    label->Expression.SetText(text);
    // The compiled expression is set by hand next to its text, because these tests call the
    // drawing methods directly on a tree built without a view.
    label->ExpressionObj = lu_test::CompileKiv(text);
    label->LabelFont.Name = "Roboto";
    // The font is fixed and marked as applied here, so measuring and drawing a label use this
    // font.
    label->LabelFont.Size = 9;
    label->LabelFont.ToQFont();
    label->LabelFont.Applied = true;
    return *label;
  }
  TOverlayIcon& AddIcon(TTreeLevel& level, uint32_t colour) {
    auto* icon = static_cast<TOverlayIcon*>(level.AddOverlay(std::make_unique<TOverlayIcon>(&level)));
    icon->ImageMethod = acCustom;
    // The icon goes through real PNG bytes, so it is decoded like an image from outside. Being 8
    // by 8 it may be scaled when drawn, which is why its pixels are compared with NearColour.
    icon->CustomIcon = TIcon::FromBytes(PngBytes(8, 8, colour));
    icon->TransparentMode = tmNone;
    // Both positions refer to the whole visualization and not to the node, so the icons of
    // different nodes land on the same spot. The tests on drawing once per position and on drawing
    // order depend on that.
    icon->PositionX = lpxCenterOfVisualization;
    icon->PositionY = lpyCenterOfVisualization;
    return *icon;
  }
};

// Each row draws one line overlay for the first middle node and expects either one polygon or
// none. As the rows show, pass flag 1 asks for background overlays, 2 for foreground ones and 3
// for both, while a mouse overlay ignores the distinction.
TEST_F(TreeLevelOverlays, RenderOverlayDrawsByPassVisibilityAndExportState) {
  struct Row {
    const char* Name;
    bool Background;
    TVisibility Visibility;
    TExportState Export;
    int32_t PassFlags;
    const char* VisibilityExpression;  // null: none
    bool ClearVisibleBit;
    // The level the drawing is asked for. The middle level is number 1: with 1 the node's
    // visibility bit is not looked at, with 0 it is, as the last two rows show with the same
    // cleared bit.
    int32_t LevelNumber;
    bool Drawn;
  };
  const Row rows[] = {
      {"a foreground overlay in the foreground pass", false, vbAlways, esAuto, 2, nullptr, false, 1, true},
      {"a foreground overlay in the background pass", false, vbAlways, esAuto, 1, nullptr, false, 1, false},
      {"a background overlay in the background pass", true, vbAlways, esAuto, 1, nullptr, false, 1, true},
      {"a background overlay in the foreground pass", true, vbAlways, esAuto, 2, nullptr, false, 1, false},
      {"a mouse overlay is not filtered by the pass", true, vbMouse, esAuto, 2, nullptr, false, 1, true},
      {"both passes at once", true, vbAlways, esAuto, 3, nullptr, false, 1, true},
      {"export only is never drawn in a picture", false, vbAlways, esExportOnly, 3, nullptr, false, 1, false},
      {"not for export is drawn", false, vbAlways, esDoNotExport, 2, nullptr, false, 1, true},
      {"a false visibility expression", false, vbAlways, esAuto, 2, "1 = 2", false, 1, false},
      {"a true visibility expression", false, vbAlways, esAuto, 2, "1 = 1", false, 1, true},
      {"a failing visibility expression hides", false, vbAlways, esAuto, 2, "error", false, 1, false},
      {"a cleared visibility bit", false, vbAlways, esAuto, 2, nullptr, true, 0, false},
      {"the own level number tests no visibility", false, vbAlways, esAuto, 2, nullptr, true, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Without this the count would include the polygons of earlier rows.
    Renderer.Polygons.clear();
    TOverlayLine line(&Middle());
    line.LineColor.Color = Red;
    line.RenderInBackground = row.Background;
    line.Visibility = row.Visibility;
    line.ExportState = row.Export;
    if (row.VisibilityExpression != nullptr)
      line.VisibilityExpressionObj = lu_test::CompileKiv(row.VisibilityExpression);
    // Both bits are set anew for every row, so a bit cleared by one row cannot hide the line of
    // the next.
    Middle().VisibleNodes.SetSize(2, 0);
    Middle().VisibleNodes.Fill(true);
    if (row.ClearVisibleBit) Middle().VisibleNodes.SetBit(0, false);
    Middle().RenderOverlay(Renderer, 0, &Bitmap, line, row.PassFlags, 0, row.LevelNumber, NoDependencyTracking);
    EXPECT_EQ(Renderer.Polygons.size(), row.Drawn ? 1u : 0u);
  }
}

// The polygon count is not cleared between the steps, so after the sibling line adds the one
// polygon, each later check for 1 shows that the step before it drew nothing.
TEST_F(TreeLevelOverlays, RenderOverlayDispatchesByKindAndRefusesScales) {
  // A target without pixels draws nothing.
  TBitmap32Painter empty;
  TOverlayLine& line = AddParentLine(Middle());
  Middle().RenderOverlay(Renderer, 0, &empty, line, 3, 0, 1, NoDependencyTracking);
  EXPECT_TRUE(Renderer.Polygons.empty());

  // Sibling lines are drawn by the parent level for the node's parent; tile lines only from the top.
  TOverlayLine siblings(&Middle());
  siblings.lineToNodesType = lnToSiblings;
  siblings.EmptyLineStyle = lsDefault;
  // Node 1 of the record level is the first record of the second middle node. Drawing the sibling
  // line for it yields a single polygon joining that node's two records.
  Records().RenderOverlay(Renderer, 1, &Bitmap, siblings, 2, 0, 2, NoDependencyTracking);
  EXPECT_EQ(Renderer.Polygons.size(), 1u) << "the second middle node's two records";
  TOverlayLine tiles(&Middle());
  tiles.lineToNodesType = lnTiles;
  Middle().RenderOverlay(Renderer, 0, &Bitmap, tiles, 2, 0, 1, NoDependencyTracking);
  EXPECT_EQ(Renderer.Polygons.size(), 1u) << "not below the top level";

  TOverlayScale scale(&Middle());
  // The call is expected to run into an assertion, whose text is captured and compared. The
  // polygon count checked after the hint also covers this call.
  const std::string report = lu_test::AssertionReport(
      [&] { Middle().RenderOverlay(Renderer, 0, &Bitmap, scale, 3, 0, 1, NoDependencyTracking); });
  EXPECT_NE(report.find("!dynamic_cast<TOverlayScale*>(Overlay)"), std::string::npos) << report;

  // A hint has nothing to draw in a picture.
  TOverlayHint hint(&Middle());
  Middle().RenderOverlay(Renderer, 0, &Bitmap, hint, 3, 0, 1, NoDependencyTracking);
  // Still the one sibling line: neither the scale nor the hint has added a polygon.
  EXPECT_EQ(Renderer.Polygons.size(), 1u);
  EXPECT_TRUE(Renderer.Labels.empty());
}

// Checks the smallest node size that still gets a label which is only shown if it fits. The
// heights are 21 - 10 = 11, refused, and 22 - 10 = 12, accepted; a width of 7 is refused although
// the node is 90 high.
TEST_F(TreeLevelOverlays, LabelsThatMustFitNeedEightByTwelvePixels) {
  struct Row {
    const char* Name;
    TFloatRect Node;
    bool OnlyIfFits;
    TVisibility Visibility;
    bool Drawn;
  };
  const Row rows[] = {
      {"11 pixels high is too low", {0, 10, 100, 21}, true, vbAlways, false},
      {"12 pixels high fits", {0, 10, 100, 22}, true, vbAlways, true},
      {"7 pixels wide is too narrow", {0, 10, 7, 100}, true, vbAlways, false},
      {"too low but not asked to fit", {0, 10, 100, 21}, false, vbAlways, true},
      {"a mouse label is drawn anyway", {0, 10, 100, 21}, true, vbMouse, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Renderer.Labels.clear();
    // Only the first node's rectangle changes from row to row; the second keeps its usual place.
    Middle().NRect = Array<TFloatRect>({row.Node, {100, 10, 200, 100}});
    TOverlayLabel label(&Middle());
    label.ExpressionObj = lu_test::CompileKiv("'ab'");
    label.LabelFont.Name = "Roboto";
    label.LabelFont.Size = 6;
    label.LabelFont.ToQFont();
    label.LabelFont.Applied = true;
    // Zero margins leave the whole node to the text, and the small font keeps the text itself from
    // being what fails to fit, so the outcome depends on the node's size limits.
    label.LabelMarginLeft = label.LabelMarginTop = label.LabelMarginRight = label.LabelMarginBottom = 0;
    label.WordEllipsisNEW = false;
    label.DisplayLabelOnlyIfFits = row.OnlyIfFits;
    label.Visibility = row.Visibility;
    Middle().RenderLabel(Renderer, 0, &Bitmap, label, NoDependencyTracking, 0);
    EXPECT_EQ(Renderer.Labels.size(), row.Drawn ? 1u : 0u);
  }
}

// A label that serves as a sort header gets an arrow and a space in front of its text, up or down
// by the sort direction. The headers are pairs of a label and a value text.
TEST_F(TreeLevelOverlays, LabelTextsShowInfinityEmptyAndSortHeadersWithTheirArrow) {
  TViewSettings settings(nullptr);
  TViewLevel viewLevel(nullptr);
  viewLevel.ViewSettings = &settings;
  TTree tree(&viewLevel, &settings, nullptr, nullptr, false);
  Middle().Tree = &tree;
  Middle().ViewSettings = &settings;
  // The first node stands for the value a and the second for b, which is what the value texts in
  // the rows are matched against.
  Middle().DivisionAttribute = Plain(adtString, {"a", "b"});
  Middle().NValueIndex = Array<TValueIndex>({0, 1});
  // Both labels have the same text, so the row with the other label shows that a header is
  // recognised by the overlay itself and not by what it displays.
  TOverlayLabel& header = AddLabel(Middle(), "'x'");
  TOverlayLabel& other = AddLabel(Middle(), "'x'");

  struct Row {
    const char* Name;
    std::vector<std::pair<TOverlayLabel*, std::string>> Headers;
    bool Ascending;
    std::string First;
    std::string Second;
  };
  // The arrows are spelled as UTF-8 bytes, including the trailing space that separates them from
  // the text.
  const std::string up = "\xE2\x96\xB2 ";
  const std::string down = "\xE2\x96\xBC ";
  const Row rows[] = {
      {"no header", {}, true, "", ""},
      {"an empty value text marks every node", {{&header, ""}}, true, up, up},
      {"descending", {{&header, ""}}, false, down, down},
      {"a value text marks its node only", {{&header, "b"}}, true, "", up},
      {"a header of another label", {{&other, ""}}, true, "", ""},
      {"every matching entry adds its arrow", {{&header, ""}, {&header, "a"}}, true, up + up, up},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    tree.FHeaderOverlays = row.Headers;
    settings.SortOverlayDirIsAsc = row.Ascending;
    // The expected strings are this plain text with the row's prefix. In the last row two entries
    // match the first node, giving two arrows, but only one matches b, so the second node gets
    // one.
    const std::string text = Middle().GetNodeText(0, header, NoDependencyTracking);
    EXPECT_EQ(Middle().NodeLabelText(0, header, NoDependencyTracking), row.First + text);
    EXPECT_EQ(Middle().NodeLabelText(1, header, NoDependencyTracking), row.Second + text);
  }
  // The tree is a local variable and is destroyed at the end of the test, before the fixture's
  // levels, so the level must not keep pointing to it.
  Middle().Tree = nullptr;
}

// Only the exact texts INF and -INF turn into an empty label. The comparison covers the whole text
// and heeds case, so INFO and inf are shown as they are.
TEST_F(TreeLevelOverlays, InfinityIsShownEmpty) {
  struct Row {
    const char* Expression;
    std::string Text;
  };
  const Row rows[] = {{"'INF'", ""}, {"'-INF'", ""}, {"'INFO'", "INFO"}, {"'inf'", "inf"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Expression);
    TOverlayLabel& label = AddLabel(Middle(), row.Expression);
    EXPECT_EQ(Middle().NodeLabelText(0, label, NoDependencyTracking), row.Text);
  }
}

// First checks the area worked out from the two vertical positions, then that filling it touches
// no pixel outside. The centre is that of the inner area: (30 + 100) / 2 = 65, not the 55 that the
// outer rectangle would give.
TEST_F(TreeLevelOverlays, RectanglesInAMarginBandAreDrawnInTheParentsCoordinates) {
  struct Row {
    const char* Name;
    TRectanglePositionY Top;
    TRectanglePositionY Bottom;
    TFloatRect Expected;
  };
  // The first middle node: outer 0..100 by 10..100, inner from y = 30.
  const Row rows[] = {
      {"the top margin band", rpyTop, rpyTopOfInner, {0, 10, 100, 30}},
      {"the whole node", rpyTop, rpyBottom, {0, 10, 100, 100}},
      {"the inner area", rpyTopOfInner, rpyBottomOfInner, {0, 30, 100, 100}},
      {"centre to bottom", rpyCenter, rpyBottom, {0, 65, 100, 100}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TOverlayRectangle rectangle(&Middle());
    rectangle.PositionTop = row.Top;
    rectangle.PositionBottom = row.Bottom;
    EXPECT_EQ(Middle().OverlayAreaRect(0, rectangle, NoDependencyTracking), row.Expected);
  }

  // Filled, without border: the band's pixels only.
  TOverlayRectangle band(&Middle());
  band.PositionTop = rpyTop;
  band.PositionBottom = rpyTopOfInner;
  // Without the border, the pixels read below can only come from the fill.
  band.DisplayBorder = false;
  band.FillRectangle = true;
  band.FillRectColor.Color = Red;
  Middle().RenderRectangle(Renderer, 0, &Bitmap, band, NoDependencyTracking);
  // The three points lie in the band of the first node, in its inner area below the band, and in
  // the band of the second node, which was not drawn.
  EXPECT_EQ(lu_test::Rgb(Bitmap, 50, 20), 0xFF0000u);
  EXPECT_EQ(lu_test::Rgb(Bitmap, 50, 50), 0xFFFFFFu);
  EXPECT_EQ(lu_test::Rgb(Bitmap, 150, 20), 0xFFFFFFu);
}

// A rectangle without a width of its own is drawn as wide as the depth of its level allows: its fill shows.
TEST_F(TreeLevelOverlays, ARectangleWithoutAWidthIsDrawnByItsLevelsDepth) {
  // The drawn width depends on the level's depth once the rectangle has none of its own, so the
  // test first makes sure that the depth is the one it assumes.
  ASSERT_EQ(Records().Depth, 2);
  TOverlayRectangle rectangle(&Records());
  rectangle.PositionTop = rpyTopOfInner;
  rectangle.PositionBottom = rpyBottomOfInner;
  rectangle.RectangleWidth = 0;
  rectangle.DisplayBorder = false;
  rectangle.FillRectangle = true;
  rectangle.FillRectColor.Color = Red;
  // The first record fills the first middle node's inner area, from y = 30.
  Records().RenderRectangle(Renderer, 0, &Bitmap, rectangle, NoDependencyTracking);
  EXPECT_EQ(lu_test::Rgb(Bitmap, 50, 60), 0xFF0000u);
  EXPECT_EQ(lu_test::Rgb(Bitmap, 150, 60), 0xFFFFFFu);
}

// With the once-per-position setting, the second node's icon is left out because the first was
// drawn on the same spot. Pass 2 and overlays shown on selection are exempt, since there each
// node's icon counts.
TEST_F(TreeLevelOverlays, IconsAtOnePositionAreDrawnOncePerPicture) {
  struct Row {
    const char* Name;
    bool OncePerPosition;
    TVisibility Visibility;
    int32_t Pass;
    std::vector<bool> Drawn;
  };
  const Row rows[] = {
      {"once per position", true, vbAlways, 0, {true, false}},
      {"every node without the setting", false, vbAlways, 0, {true, true}},
      {"pass 2 draws every node", true, vbAlways, 2, {true, true}},
      {"overlays shown on selection draw every node", true, vbSelect, 0, {true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // A new icon for each row, because an icon remembers the positions it was drawn at and would
    // otherwise carry them into the next row.
    TOverlayIcon& icon = AddIcon(Middle(), Red);
    icon.FAreaFlag = row.OncePerPosition;
    icon.Visibility = row.Visibility;
    std::vector<bool> drawn;
    for (int32_t node = 0; node < 2; ++node)
      drawn.push_back(
          Middle().RenderIcon(Renderer, node, &Bitmap, icon, NoDependencyTracking, row.Pass, nullptr, false));
    EXPECT_EQ(drawn, row.Drawn);
  }
  TOverlayIcon& icon = AddIcon(Middle(), Red);
  TRect placement;
  // The placement is handed back by the call, so the pixel to read is the middle of where the icon
  // really went, with no need to repeat the layout here.
  ASSERT_TRUE(Middle().RenderIcon(Renderer, 0, &Bitmap, icon, NoDependencyTracking, 0, &placement, true));
  EXPECT_TRUE(NearColour(
      lu_test::Rgb(Bitmap, (placement.Left + placement.Right) / 2, (placement.Top + placement.Bottom) / 2), 0xFF0000u));
}

// UpdateOverlayOrientation derives from an area's positions whether it is drawn once per position,
// and along which axis: 0 for a horizontal visualization position, 1 for a vertical one or both, 2
// for neither. It also forgets the positions drawn so far, so it has to run before each picture.
TEST_F(TreeLevelOverlays, AreasOnTheVisualizationAreDrawnOncePerPositionInEachPicture) {
  struct Row {
    const char* Name;
    TDivisionLabelPositionX X;
    TDivisionLabelPositionY Y;
    bool OncePerPosition;
    int32_t OncePerAxis;
  };
  const Row rows[] = {
      {"in the node", lpxCenter, lpyCenter, false, 2},
      {"across the visualization", lpxLeftOfVisualization, lpyCenter, true, 0},
      {"down the visualization", lpxAuto, lpyBottomOfVisualization, true, 1},
      {"both: the vertical position decides", lpxRightOfVisualization, lpyTopOfVisualization, true, 1},
      {"margins are no visualization position", lpxLeftOfLeftMargin, lpyCenterOfTopMargin, false, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TOverlayIcon& icon = AddIcon(Middle(), Red);
    TOverlayLabel& label = AddLabel(Middle(), "'x'");
    for (TOverlayArea* area : {static_cast<TOverlayArea*>(&icon), static_cast<TOverlayArea*>(&label)}) {
      area->PositionX = row.X;
      area->PositionY = row.Y;
      // A leftover position, as if from an earlier picture, which the update has to remove.
      area->FDrawnPositions.insert({1, 2});
    }
    Middle().UpdateOverlayOrientation();
    for (const TOverlayArea* area : {static_cast<TOverlayArea*>(&icon), static_cast<TOverlayArea*>(&label)}) {
      EXPECT_EQ(area->FAreaFlag, row.OncePerPosition);
      EXPECT_EQ(area->FAreaState, row.OncePerAxis);
      EXPECT_TRUE(area->FDrawnPositions.empty()) << "a new picture has drawn nothing yet";
    }
  }
  // The icons of the last row at the centre of the visualization: the second node's is left out.
  TOverlayIcon& icon = AddIcon(Middle(), Red);
  Middle().UpdateOverlayOrientation();
  EXPECT_TRUE(Middle().RenderIcon(Renderer, 0, &Bitmap, icon, NoDependencyTracking, 0, nullptr, false));
  EXPECT_FALSE(Middle().RenderIcon(Renderer, 1, &Bitmap, icon, NoDependencyTracking, 0, nullptr, false));
  // Starting the next picture empties the remembered positions, so the second node's icon, refused
  // just before, is now drawn.
  Middle().UpdateOverlayOrientation();
  EXPECT_TRUE(Middle().RenderIcon(Renderer, 1, &Bitmap, icon, NoDependencyTracking, 0, nullptr, false))
      << "drawn again in the next picture";
}

// Both middle nodes put their icon on the same spot, so the one drawn last is the one seen. The
// first node has no records and hence no colour, and its icon stays white; in plain node order the
// second node's red icon would cover it.
TEST_F(TreeLevelOverlays, IconsColouredAsTheirNodesDrawNodesWithoutRecordsLast) {
  // The first middle node has no records; the second's records are red.
  Build({0, 2});
  Records().NColor = Array<TColor>({static_cast<TColor>(0xFFFF0000u), static_cast<TColor>(0xFFFF0000u)});
  lu_test::ClearBitmap(Bitmap, 200, 100);
  // A black ground differs from both the white and the red icon, so a picture without any icon
  // cannot pass.
  Bitmap.Clear(0xFF000000u);
  TOverlayIcon& icon = AddIcon(Middle(), 0xFFFFFFFFu);
  icon.ColorAsNodeColor = true;
  TRect placement;
  // This call is made for the placement; the pass after it draws over the same spot.
  ASSERT_TRUE(Middle().RenderIcon(Renderer, 1, &Bitmap, icon, NoDependencyTracking, 0, &placement, true));
  Top().RenderOverlays(Renderer, &Bitmap, vbAlways, 2, NoDependencyTracking);
  // Both icons sit at the centre of the picture; the node without a colour comes last.
  EXPECT_TRUE(NearColour(
      lu_test::Rgb(Bitmap, (placement.Left + placement.Right) / 2, (placement.Top + placement.Bottom) / 2), 0xFFFFFFu));
}

// The call on the top level goes down through the levels below and draws only overlays of the
// visibility asked for. The mouse and selection lines on the middle level therefore add nothing to
// the five polygons of the first pass.
TEST_F(TreeLevelOverlays, RenderOverlaysDrawsTheRequestedVisibilityOnEveryLevel) {
  TOverlayLine& always = AddParentLine(Middle());
  TOverlayLine& leaves = AddParentLine(Records());
  TOverlayLine& mouse = AddParentLine(Middle());
  mouse.Visibility = vbMouse;
  TOverlayLine& selection = AddParentLine(Middle());
  selection.Visibility = vbSelect;
  selection.LineColor.Color = 0xFF00FF00u;
  // Gives the second middle node selected records and leaves the first without, so the selection
  // pass draws one line.
  Middle().SetSelectedCount(1, 1);

  Top().RenderOverlays(Renderer, &Bitmap, vbAlways, 2, NoDependencyTracking);
  EXPECT_EQ(Renderer.Polygons.size(), 2u + 3u) << "two middle nodes and three records";
  for (const auto& polygon : Renderer.Polygons) EXPECT_EQ(polygon.Colour, Red);

  Renderer.Polygons.clear();
  Top().RenderOverlays(Renderer, &Bitmap, vbSelect, 3, NoDependencyTracking);
  ASSERT_EQ(Renderer.Polygons.size(), 1u) << "only the node with selected records";
  EXPECT_EQ(Renderer.Polygons[0].Colour, 0xFF00FF00u);
  // The parent's bottom centre is 200 / 2 = 100 at y = 100; the node's top centre is (100 + 200) /
  // 2 = 150 at y = 10.
  EXPECT_EQ(lu_test::PointsText(Renderer.Polygons[0].Points), "100,100 150,10");

  // Nodes out of view are skipped.
  Renderer.Polygons.clear();
  // Clearing all bits of the middle level drops its two lines but does not stop the descent: the
  // three records still draw theirs.
  Middle().VisibleNodes.SetSize(2, 0);
  Middle().VisibleNodes.Fill(false);
  Top().RenderOverlays(Renderer, &Bitmap, vbAlways, 2, NoDependencyTracking);
  EXPECT_EQ(Renderer.Polygons.size(), 3u) << "the records only";
  (void)always;
  (void)leaves;
}

// The norm line comes first in the list, so an error that ended the loop would lose the ordinary
// line added after it. Two polygons, one per middle node, show that the pass went on.
TEST_F(TreeLevelOverlays, ANormLineThatFailsLeavesTheOtherOverlaysDrawn) {
  auto* norm = static_cast<TOverlayLine*>(Middle().AddOverlay(std::make_unique<TOverlayLine>(&Middle())));
  norm->lineToNodesType = lnNormLine;
  norm->NormExpression.SetText("1 / ");
  norm->NormExpressionObj = lu_test::CompileKiv("1 / ");
  // Guards the premise: if this text compiled without errors, the test would prove nothing.
  ASSERT_FALSE(norm->NormExpressionObj->Errors.empty());
  AddParentLine(Middle());
  Top().RenderOverlays(Renderer, &Bitmap, vbAlways, 2, NoDependencyTracking);
  EXPECT_EQ(Renderer.Polygons.size(), 2u);
}

// A cancelled pass leaves by exception from inside nested timing scopes. As many end events as
// start events show that the scopes opened on the way down were closed while it unwound.
TEST_F(TreeLevelOverlays, ACancelEndsThePassWithItsScopesClosed) {
  AddParentLine(Middle());
  Timings().Start();
  // Emptied so that the counts below hold only events of this pass.
  ProfileTimingEvents().clear();
  ProgressManager().CancelFlag = true;
  TickCounter.fetch_add(1);
  // The cancel flag and the timings are shared beyond this test, so they are put back on leaving,
  // however the test ends. A flag left set would cancel drawing in later tests.
  const lu::on_leave reset([] {
    ProgressManager().CancelFlag = false;
    Timings().Stop({}, nullptr, false);
    Timings().Lines.clear();
    ProfileTimingEvents().clear();
  });
  EXPECT_THROW(Top().RenderOverlays(Renderer, &Bitmap, vbAlways, 2, NoDependencyTracking), QueryCanceledException);
  const auto count = [](TProfileTimingType type) {
    return std::count_if(ProfileTimingEvents().begin(), ProfileTimingEvents().end(),
                         [type](const TProfileTimingEvent& e) { return e.Type == type; });
  };
  EXPECT_GE(count(pttStart), 2) << "the top level's and the middle level's scopes";
  EXPECT_EQ(count(pttStart), count(pttEnd));
  // The cancel takes effect before the middle level's line is drawn.
  EXPECT_TRUE(Renderer.Polygons.empty());
}

// LabelResults works out the placement of the given labels and keeps those that the client has to
// handle itself. With flag 16, meaning on screen as the row names put it, a mouse label is
// dropped, while a label with a click action or with a shortened text stays.
TEST_F(TreeLevelOverlays, LabelResultsKeepTheLabelsTheClientNeeds) {
  struct Row {
    const char* Name;
    TVisibility Visibility;
    bool ClickAction;
    const char* Text;
    const char* VisibilityExpression;  // null: none
    int32_t Flags;
    bool Kept;
  };
  // The middle node is 100 pixels wide; the long text needs about twice that.
  const Row rows[] = {
      {"a mouse label", vbMouse, false, "'ab'", nullptr, 0, true},
      {"a mouse label on screen", vbMouse, false, "'ab'", nullptr, 16, false},
      {"a label with a click action", vbAlways, true, "'ab'", nullptr, 16, true},
      {"a label that fits", vbAlways, false, "'ab'", nullptr, 16, false},
      {"a label shortened by its ellipsis", vbAlways, false, "'abcdefghijklmnopqrstuvwxyz abcdefghijklmnopqrstuvwxyz'",
       nullptr, 16, true},
      {"hidden by its visibility expression", vbMouse, false, "'ab'", "1 = 2", 0, false},
      {"an empty text has no lines", vbMouse, false, "''", nullptr, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    AddParentLine(Middle());
    TOverlayLabel& label = AddLabel(Middle(), row.Text);
    label.Visibility = row.Visibility;
    // A fresh identifier is enough to make the label count as having a click action.
    if (row.ClickAction) label.OnClickActionList.UID = TUID::CreateUnique();
    if (row.VisibilityExpression != nullptr)
      label.VisibilityExpressionObj = lu_test::CompileKiv(row.VisibilityExpression);
    // The label was added last, after a line, so its index is the last one. Counting only labels
    // would give a different number, which the check on OverlayIndex would catch.
    const int32_t index = static_cast<int32_t>(Middle().Overlays.size()) - 1;
    const std::vector<TLabelResult> results =
        Middle().LabelResults({{&label, index}}, Renderer, 0, &Bitmap, row.Flags, NoDependencyTracking);
    // Has to stop the test on a mismatch, since the first result is read below.
    ASSERT_EQ(results.size(), row.Kept ? 1u : 0u);
    if (row.Kept) {
      EXPECT_EQ(results[0].OverlayIndex, index);
      EXPECT_FALSE(results[0].Placement.Lines.empty());
    }
  }
  // The renderer is not cleared between the rows, so this one check covers them all.
  EXPECT_TRUE(Renderer.Labels.empty()) << "placing draws nothing";
}

// LabelOverlaysForWeb chooses labels from their settings alone, before any placing: a label that
// may be shortened is listed whether or not its text would fit. Flag 8 narrows the list to labels
// not confined to their own node, by a negative margin, a visualization position or a size taken
// from another node.
TEST_F(TreeLevelOverlays, LabelOverlaysForTheWebAreTheInteractiveAndTheShortenedOnes) {
  struct Row {
    const char* Name;
    TVisibility Visibility;
    bool ClickAction;
    bool Ellipsis;
    int32_t Margin;
    TDivisionLabelPositionX X;
    const char* Vertical;
    int32_t Flags;
    bool Listed;
  };
  const Row rows[] = {
      {"a mouse label", vbMouse, false, false, 3, lpxAuto, "", 0, true},
      {"a mouse label on screen, without ellipsis", vbMouse, false, false, 3, lpxAuto, "", 16, false},
      {"a label with a click action", vbAlways, true, false, 3, lpxAuto, "", 16, true},
      {"a label that may be shortened", vbAlways, false, true, 3, lpxAuto, "", 16, true},
      {"a plain label", vbAlways, false, false, 3, lpxAuto, "", 0, false},
      {"a selection label", vbSelect, true, true, 3, lpxAuto, "", 0, false},
      {"only free labels: one in its node", vbAlways, false, true, 3, lpxAuto, "", 8, false},
      {"only free labels: a negative margin", vbAlways, false, true, -1, lpxAuto, "", 8, true},
      {"only free labels: across the visualization", vbAlways, false, true, 3, lpxCenterOfVisualization, "", 8, true},
      {"only free labels: sized by another node", vbAlways, false, true, 3, lpxAuto, "parent", 8, true},
      {"only free labels: sized by itself", vbAlways, false, true, 3, lpxAuto, "self", 8, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // A new small tree per row, so the list can hold only this row's label and its index is 0.
    TTreeBuilder tree({{1}}, {0});
    TOverlayLabel& label = *static_cast<TOverlayLabel*>(tree[1].AddOverlay(std::make_unique<TOverlayLabel>(&tree[1])));
    // An overlay that is not a label, there to show that it is passed over.
    tree[1].AddOverlay(std::make_unique<TOverlayLine>(&tree[1]));
    label.Visibility = row.Visibility;
    if (row.ClickAction) label.OnClickActionList.UID = TUID::CreateUnique();
    label.WordEllipsisNEW = row.Ellipsis;
    label.LabelMarginLeft = row.Margin;
    label.PositionX = row.X;
    label.NodeVerticalExpression.SetText(row.Vertical);
    const std::vector<TLabelOverlayRef> listed = tree[1].LabelOverlaysForWeb(row.Flags);
    ASSERT_EQ(listed.size(), row.Listed ? 1u : 0u);
    if (row.Listed) {
      EXPECT_EQ(listed[0].Label, &label);
      EXPECT_EQ(listed[0].Index, 0);
    }
  }
}

}  // namespace

namespace {

// Whole pictures of a view built over a small table, drawn through every pass.
class OverlayPictures : public lu_test::TreePictureFixture {};

// Two overlays share a failing expression: the norm line and the label. The ordinary line between
// them has to be drawn in both rounds, while the label's error text appears only with the setting
// on, once for each of the four regions.
TEST_F(OverlayPictures, AFailingNormLineLeavesTheOtherOverlaysAndErrorTextsShowOnlyWhenAsked) {
  MakeSales();
  MakeView({Region});
  SizedAndColoured();
  Framed(12);
  TViewLevel& regions = ViewLevel(1);
  auto* norm = static_cast<TOverlayLine*>(regions.AddOverlay(std::make_unique<TOverlayLine>(&regions)));
  norm->lineToNodesType = lnNormLine;
  norm->NormExpression.SetText("todouble(\"x\")");
  auto* line = static_cast<TOverlayLine*>(regions.AddOverlay(std::make_unique<TOverlayLine>(&regions)));
  line->UseAttributeColorNew = lcFixed;
  // A colour used for this line only in the test, so its polygons can be told apart from others in
  // the picture.
  line->LineColor.Color = 0xFF123456u;
  line->Width = 3;
  auto* label = static_cast<TOverlayLabel*>(regions.AddOverlay(std::make_unique<TOverlayLabel>(&regions)));
  label->Expression.SetText("todouble(\"x\")");
  // Keeps the node's size from hiding the label; otherwise a missing error text could simply mean
  // that it did not fit.
  label->DisplayLabelOnlyIfFits = false;
  for (const bool show : {false, true}) {
    SCOPED_TRACE(show ? "errors shown" : "errors hidden");
    // Set before Prepare, so that the preparation and the drawing both run under the setting being
    // tested.
    App.Settings.ShowExpressionError = show;
    Prepare(320, 240);
    // A new renderer and bitmap per round, so the second round's counts start from nothing.
    lu_test::TRecordingSoftwareRenderer renderer(320, 240);
    TBitmap32 bitmap;
    lu_test::ClearBitmap(bitmap, 320, 240);
    Tree->DrawPicture(renderer, &bitmap, NoDependencyTracking);
    const auto lines = std::count_if(renderer.Polygons.begin(), renderer.Polygons.end(),
                                     [](const lu_test::TDrawnPolygon& p) { return p.Colour == 0xFF123456u; });
    EXPECT_EQ(lines, 4) << "a line from every region to the top";
    std::vector<std::string> texts;
    for (const auto& drawn : renderer.Labels) texts.push_back(drawn.Text);
    // Compares the complete list of texts, so the failing norm line must not add an error text of
    // its own either.
    EXPECT_EQ(texts, show ? std::vector<std::string>(4, "Error in expression.") : std::vector<std::string>{});
  }
}

}  // namespace
