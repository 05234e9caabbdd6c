/*
 * Checks how an icon's picture is turned into drawable pixels and where the icon is placed in its
 * node. The conversion is tested first on single pixels and then through UpdateTransparency, which
 * applies an overlay's settings to an icon and keeps the result until something relevant changes.
 * Placement is tested with a fake node that supplies the answers PlaceIcon asks for, so no real
 * visualization is needed. Expected pixels are the stored, premultiplied values.
 */
#include "gr32/UIconDrawing.h"

#include "UAssert.h"
#include "model/UIcon.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

// PNG keeps each pixel and its unmultiplied alpha exactly, so the icon decodes the values the test
// chose. The size is passed along because the data contains zero bytes.
std::string PngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// A picture whose pixels are the given straight-alpha ARGB values in one row.
std::unique_ptr<TIcon> IconOfRow(const std::vector<uint32_t>& pixels) {
  QImage image(static_cast<int>(pixels.size()), 1, QImage::Format_ARGB32);
  for (size_t x = 0; x < pixels.size(); ++x) image.setPixel(static_cast<int>(x), 0, pixels[x]);
  return TIcon::FromBytes(PngOf(image));
}

uint32_t ConvertedPixel(TIcon& icon, int x) {
  // Reads the stored 32 bits as they are, with the colour bytes already multiplied by alpha.
  return reinterpret_cast<const uint32_t*>(icon.ConvertedImage().constScanLine(0))[x];
}

// Returns fixed answers from its public fields, so a test sets just what its case depends on.
class TFakeIconNode : public IIconNode {
 public:
  bool HasChild = false;
  bool Transformed = false;
  double SizeValue = 0;
  bool Negative = false;

  bool LevelHasChildLevel() const override { return HasChild; }
  bool LevelTransformed() const override { return Transformed; }
  double SizeExpressionValue() override { return SizeValue; }
  bool NodeValueNegative() override { return Negative; }
};

}  // namespace

// The stored values match v * alpha / 256 rounded down, applied twice: an opaque 255 gives 254 and
// then 253 = 0xFD, and 0xEB = 235 gives 234 and then 233 = 0xE9. Under tmFromImage alpha is scaled
// once by 255, so 255 gives 254 and alpha 1 gives 0. The other modes store visible pixels with
// full alpha.
TEST(IconConversion, EachPixelIsKeyedTintedAndPremultiplied) {
  const struct {
    const char* name;
    uint32_t pixel;
    uint32_t key;
    TIconTransparentMode mode;
    bool colorAsNode;
    uint32_t stored;
    bool visible;
  } rows[] = {
      {"the key colour is transparent", 0xFFFFFFFFu, 0xFFFFFFFFu, tmLeftCorner, false, 0, false},
      {"19 away in every channel is still the key", 0xFFECECECu, 0xFFFFFFFFu, tmCustom, false, 0, false},
      {"20 away in one channel stays, premultiplied twice", 0xFFEBFFFFu, 0xFFFFFFFFu, tmCustom, false, 0xFFE9FDFDu,
       true},
      {"the key is compared without its alpha", 0x40FFFFFFu, 0x00FFFFFFu, tmCustom, false, 0, false},
      {"nothing is transparent under tmNone", 0xFFFFFFFFu, 0xFFFFFFFFu, tmNone, false, 0xFFFDFDFDu, true},
      {"a translucent pixel becomes opaque", 0x80FF0000u, 0xFF000000u, tmCustom, false, 0xFF7E0000u, true},
      {"the picture's alpha: white gives 254 and 252", 0xFFFFFFFFu, 0, tmFromImage, false, 0xFEFCFCFCu, true},
      {"the picture's alpha: alpha 1 is invisible", 0x01FFFFFFu, 0, tmFromImage, false, 0, false},
      {"the picture's alpha: half red is scaled twice", 0x80FF0000u, 0, tmFromImage, false, 0x7F3F0000u, true},
      {"the node colour tints white to itself before premultiplying", 0xFFFFFFFFu, 0, tmNone, true, 0xFF316497u,
       true},
      {"the key is compared with the untinted pixel", 0xFFFFFFFFu, 0xFFFFFFFFu, tmCustom, true, 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    QImage from(1, 1, QImage::Format_ARGB32);
    from.setPixel(0, 0, row.pixel);
    QImage to(1, 1, QImage::Format_ARGB32_Premultiplied);
    // The return value tells whether anything visible was stored; a caller can use it to detect a
    // picture that vanished completely.
    EXPECT_EQ(ConvertIconImage(from, to, row.key, row.mode, row.colorAsNode, 0xFF336699u), row.visible);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(to.constScanLine(0))[0], row.stored);
  }
}

TEST(IconConversion, BadInputIsRefusedOrAdapted) {
  QImage to(1, 1, QImage::Format_ARGB32_Premultiplied);
  EXPECT_FALSE(ConvertIconImage(QImage(), to, 0, tmNone, false, 0)) << "an empty picture";
  QImage from(3, 2, QImage::Format_ARGB32);
  from.fill(0xFF102030u);
  EXPECT_TRUE(ConvertIconImage(from, to, 0, tmNone, false, 0));
  EXPECT_EQ(to.size(), from.size()) << "a target of another size takes the picture's";
  // The target must be premultiplied and the source must have unmultiplied alpha. Both sizes
  // already match here, so the format alone causes the refusal.
  QImage straight(3, 2, QImage::Format_ARGB32);
  EXPECT_THROW(ConvertIconImage(from, straight, 0, tmNone, false, 0), lu::AssertionFailure);
  QImage rgb(3, 2, QImage::Format_RGB32);
  EXPECT_THROW(ConvertIconImage(rgb, to, 0, tmNone, false, 0), lu::AssertionFailure);
}

// For tmLeftCorner the key is the first pixel and TransColor is ignored: the second row passes
// white, yet black disappears. Where a conversion leaves nothing visible, the picture is converted
// again as opaque. Colours are still scaled by the pixel's alpha then, so red with alpha 1 gives
// 255 * 1 / 256 = 0 and ends up black.
TEST(IconTransparency, TheOverlaysSettingsDecideTheConversion) {
  const struct {
    const char* name;
    std::vector<uint32_t> pixels;
    TIconTransparentMode mode;
    uint32_t transColor;
    std::vector<uint32_t> converted;
  } rows[] = {
      {"a white background from the left corner", {0xFFFFFFFFu, 0xFFECECECu, 0xFFEBFFFFu, 0xFF000000u}, tmLeftCorner,
       0, {0, 0, 0xFFE9FDFDu, 0xFF000000u}},
      {"the left corner need not be white", {0xFF000000u, 0xFFFFFFFFu}, tmLeftCorner, 0xFFFFFFFFu,
       {0, 0xFFFDFDFDu}},
      {"a custom colour", {0xFF00FF00u, 0xFFFF0000u}, tmCustom, 0xFF00FF00u, {0, 0xFFFD0000u}},
      {"only the key colour: shown opaque", {0xFF00FF00u, 0xFF00FF00u}, tmCustom, 0xFF00FF00u,
       {0xFF00FD00u, 0xFF00FD00u}},
      {"all transparent from the picture's alpha: shown opaque", {0x00FFFFFFu, 0x01FF0000u}, tmFromImage, 0,
       {0xFF000000u, 0xFF000000u}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto icon = IconOfRow(row.pixels);
    TIconOverlaySettings settings;
    settings.TransparentMode = row.mode;
    settings.TransColor = row.transColor;
    UpdateTransparency(*icon, settings, 0);
    EXPECT_FALSE(icon->Dirty);
    for (size_t x = 0; x < row.converted.size(); ++x)
      EXPECT_EQ(ConvertedPixel(*icon, static_cast<int>(x)), row.converted[x]) << "pixel " << x;
  }
}

// The steps build on each other: each one changes a single input against the call before it, so
// their order matters.
TEST(IconTransparency, TheConversionIsRedoneOnlyWhenItsSettingsChange) {
  const auto icon = IconOfRow({0xFFFFFFFFu, 0xFF808080u});
  TIconOverlaySettings settings;
  settings.TransparentMode = tmNone;
  settings.ColorAsNodeColor = false;
  // A pixel written behind the conversion's back shows whether it ran again.
  const auto mark = [&] { icon->ConvertedImage().setPixel(0, 0, 0x12345678u); };
  const auto remade = [&] { return ConvertedPixel(*icon, 0) != 0x12345678u; };

  UpdateTransparency(*icon, settings, 0xFF0000FFu);
  mark();
  UpdateTransparency(*icon, settings, 0xFF0000FFu);
  EXPECT_FALSE(remade()) << "the same settings";
  UpdateTransparency(*icon, settings, 0xFF00FF00u);
  EXPECT_FALSE(remade()) << "another node colour without the tint";

  settings.ColorAsNodeColor = true;
  UpdateTransparency(*icon, settings, 0xFF0000FFu);
  EXPECT_TRUE(remade()) << "the tint switched on";
  EXPECT_EQ(ConvertedPixel(*icon, 0), 0xFF0000FDu) << "white takes the node colour";
  mark();
  UpdateTransparency(*icon, settings, 0xFF0000FFu);
  EXPECT_FALSE(remade());
  // The node colour counts as a changed setting only while the tint is on; the same change was
  // ignored above.
  UpdateTransparency(*icon, settings, 0xFF00FF00u);
  EXPECT_TRUE(remade()) << "another node colour with the tint";
  EXPECT_EQ(ConvertedPixel(*icon, 0), 0xFF00FD00u);

  mark();
  // The mode is still tmNone, which uses no key, but a changed key colour triggers a new
  // conversion all the same.
  settings.TransColor = 0xFF000000u;
  UpdateTransparency(*icon, settings, 0xFF00FF00u);
  EXPECT_TRUE(remade()) << "another transparent colour";
  mark();
  settings.TransparentMode = tmFromImage;
  UpdateTransparency(*icon, settings, 0xFF00FF00u);
  EXPECT_TRUE(remade()) << "another mode";
  mark();
  // The flag forces a conversion even though the settings are equal; UpdateTransparency clears it
  // when done.
  icon->Dirty = true;
  UpdateTransparency(*icon, settings, 0xFF00FF00u);
  EXPECT_TRUE(remade()) << "marked dirty";
}

TEST(IconTransparency, ValuePicturesAndUndrawablePicturesAreLeftAsTheyAre) {
  const auto picture = IconOfRow({0xFFFFFFFFu, 0x80FF0000u});
  // Such a picture skips keying and double scaling: opaque white stays 0xFFFFFFFF where the usual
  // conversion would store 0xFFFDFDFD, and red at alpha 0x80 becomes 0x80.
  picture->IsValuePicture = true;
  TIconOverlaySettings settings;
  settings.TransparentMode = tmLeftCorner;
  UpdateTransparency(*picture, settings, 0);
  EXPECT_EQ(ConvertedPixel(*picture, 0), 0xFFFFFFFFu) << "no key for a value picture";
  EXPECT_EQ(ConvertedPixel(*picture, 1), 0x80800000u) << "only premultiplied";
  EXPECT_FALSE(picture->Dirty);

  // Bytes that do not decode still yield an icon object, and updating it must leave the converted
  // image null.
  const auto nothing = TIcon::FromBytes("not a picture");
  UpdateTransparency(*nothing, settings, 0);
  EXPECT_TRUE(nothing->ConvertedImage().isNull());
}

TEST(IconPlacement, TheIconsRectangleInItsNode) {
  const TFloatRect outer{0, 0, 100, 60};
  // The base of the table: a constant size, no margins, no size limit and centred both ways, so
  // that each row changes only what it tests.
  const auto constant = [](int32_t size) {
    TIconOverlaySettings s;
    s.SizeMethod = smConstant;
    s.SizeOfNode = size;
    s.HorMarginMethod = smConstant;
    s.HorMarginValue = 0;
    s.VertMarginMethod = smConstant;
    s.VertMarginValue = 0;
    s.LimitSize = false;
    s.PositionX = lpxCenter;
    s.PositionY = lpyCenter;
    return s;
  };
  // Takes the settings by value, so a change affects the returned copy and not the base.
  const auto with = [](TIconOverlaySettings s, auto change) {
    change(s);
    return s;
  };
  const TIconOverlaySettings auto10 =
      with(constant(10), [](auto& s) { s.PositionX = lpxAuto; });
  const TIconOverlaySettings percent = with(constant(50), [](auto& s) { s.SizeMethod = smPercentOfNode; });
  // Size 16 on a 32 by 16 picture gives 32 by 16, with left (100 - 32) / 2 = 34 and top (60 - 16)
  // / 2 = 22. Halves round up: a height of 25 in 60 runs from 17.5 to 42.5 and gives 18 and 43.
  // Centred in the left margin 0 to 10, a width of 30 would run from -10 to 20 and is moved to 0
  // to 30.
  const struct {
    const char* name;
    TIconOverlaySettings settings;
    TFloatRect inner;
    bool hasChild;
    bool transformed;
    bool negative;
    int32_t imageWidth, imageHeight;
    TRect expected;
  } rows[] = {
      {"automatic, left margin 30 and right 10: centred in the left margin", auto10, {30, 10, 90, 50}, true, false,
       false, 20, 10, {5, 25, 25, 35}},
      {"automatic, left margin 10 and right 30: centred in the right margin", auto10, {10, 10, 70, 50}, true, false,
       false, 20, 10, {75, 25, 95, 35}},
      {"automatic, margins of 15: centred in the inner area", auto10, {15, 10, 85, 50}, true, false, false, 20, 10,
       {40, 25, 60, 35}},
      {"automatic without a child level: centred in the node", auto10, {15, 10, 85, 50}, false, false, false, 20, 10,
       {40, 25, 60, 35}},
      {"constant 16 on a 32 by 16 picture", constant(16), {0, 0, 100, 60}, false, false, false, 32, 16,
       {34, 22, 66, 38}},
      {"constant 16 limited to a 16 by 8 picture", with(constant(16), [](auto& s) { s.LimitSize = true; }),
       {0, 0, 100, 60}, false, false, false, 16, 8, {42, 26, 58, 34}},
      {"half the node, a wide picture fits the width", percent, {0, 0, 100, 60}, false, false, false, 20, 10,
       {25, 18, 75, 43}},
      {"half the node, a tall picture fits the height", percent, {0, 0, 100, 60}, false, false, false, 10, 20,
       {43, 15, 58, 45}},
      {"half the node, the aspect ratio given up", with(percent, [](auto& s) { s.KeepAspectRatio = false; }),
       {0, 0, 100, 60}, false, false, false, 10, 20, {25, 15, 75, 45}},
      {"half of the area within margins of 10 percent",
       with(percent,
            [](auto& s) {
              // Margins of 10 percent leave 80 of the 100 pixels across. Half of that is 40, and
              // the 2 to 1 picture is then 20 high, so it lies at 30 to 70 and 20 to 40.
              s.SizeIsOfWholeNode = false;
              s.HorMarginMethod = smPercentOfNode;
              s.HorMarginValue = 10;
            }),
       {0, 0, 100, 60}, false, false, false, 20, 10, {30, 20, 70, 40}},
      {"right of the whole visualization", with(constant(10), [](auto& s) { s.PositionX = lpxRightOfVisualization; }),
       {0, 0, 100, 60}, false, false, false, 10, 10, {290, 25, 300, 35}},
      {"the bottom of the top margin flips for a negative value",
       with(constant(10), [](auto& s) { s.PositionY = lpyBottomOfTopMargin; }), {10, 10, 90, 50}, false, false, true,
       10, 10, {45, 50, 55, 60}},
      {"the bottom of the top margin", with(constant(10), [](auto& s) { s.PositionY = lpyBottomOfTopMargin; }),
       {10, 10, 90, 50}, false, false, false, 10, 10, {45, 0, 55, 10}},
      {"a margin position is kept inside the node",
       with(constant(30), [](auto& s) { s.PositionX = lpxCenterOfLeftMargin; }), {10, 10, 90, 50}, false, false,
       false, 10, 10, {0, 15, 30, 45}},
      {"a transformed level maps the centre", constant(16), {0, 0, 100, 60}, false, true, false, 32, 16,
       {134, 1022, 166, 1038}},
      {"a size from the expression", with(constant(0), [](auto& s) { s.SizeMethod = smIExpression; }),
       {0, 0, 100, 60}, false, false, false, 20, 10, {40, 25, 60, 35}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TFakeIconNode node;
    node.HasChild = row.hasChild;
    node.Transformed = row.transformed;
    node.Negative = row.negative;
    // Matters only to the row that takes its size from the expression; the others would show a
    // wrong size if it were used.
    node.SizeValue = 10;
    TCoordinateTransform shift;
    // The shift is large enough to be unmistakable. Only the transformed row expects it: its
    // centre (50, 30) maps to (150, 1030), and the size stays unscaled.
    shift.Map = [](int32_t, float x, float y) { return TFloatPoint{x + 100, y + 1000}; };
    TRect out;
    ASSERT_TRUE(PlaceIcon(node, 300, 200, row.settings, outer, row.inner, shift, row.imageWidth, row.imageHeight, out));
    EXPECT_EQ(out, row.expected) << out.Left << "," << out.Top << "," << out.Right << "," << out.Bottom;
  }
}

TEST(IconPlacement, NothingIsPlacedWithoutSizesAndExpressionMarginsAreRefused) {
  TFakeIconNode node;
  TIconOverlaySettings settings;
  TRect out;
  EXPECT_FALSE(PlaceIcon(node, 100, 100, settings, {0, 0, 50, 50}, {0, 0, 50, 50}, {}, 0, 10, out));
  EXPECT_FALSE(PlaceIcon(node, 100, 100, settings, {0, 0, 50, 50}, {0, 0, 50, 50}, {}, 10, 0, out));
  EXPECT_FALSE(PlaceIcon(node, 100, 100, settings, {10, 0, 10, 50}, {10, 0, 10, 50}, {}, 10, 10, out))
      << "a size relative to a node without width";
  settings.SizeMethod = smConstant;
  EXPECT_TRUE(PlaceIcon(node, 100, 100, settings, {10, 0, 10, 50}, {10, 0, 10, 50}, {}, 10, 10, out))
      << "a constant size needs no node size";

  settings.HorMarginMethod = smIExpression;
  EXPECT_THROW(PlaceIcon(node, 100, 100, settings, {0, 0, 50, 50}, {0, 0, 50, 50}, {}, 10, 10, out),
               lu::AssertionFailure);

  // Fresh settings, because the margin method set above would make the next calls throw.
  TIconOverlaySettings huge;
  huge.SizeMethod = smIExpression;
  // Far beyond the range of a 32-bit integer. Just the return value is checked here and for the
  // value that is no number; the rectangle's contents are left open.
  node.SizeValue = 1e30;
  EXPECT_TRUE(PlaceIcon(node, 100, 100, huge, {0, 0, 50, 50}, {0, 0, 50, 50}, {}, 10, 10, out));
  node.SizeValue = std::nan("");
  EXPECT_TRUE(PlaceIcon(node, 100, 100, huge, {0, 0, 50, 50}, {0, 0, 50, 50}, {}, 10, 10, out))
      << "a size expression without a number places a rectangle without crashing";
}
