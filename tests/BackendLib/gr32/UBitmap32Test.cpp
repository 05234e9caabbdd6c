/*
 * Draws on small bitmaps and compares single pixels, which pins the rounding, edge and blending
 * rules of TBitmap32 and TSoftwareRenderer to exact values. A table of cases runs the drawing
 * operations on a white bitmap; separate tests cover sizes, sampling, Assign, the painter-only
 * target TBitmap32Painter and the stream form, including damaged input. A bitmap ties together an
 * image, a painter active on it and the raw pointer Bits, so whatever replaces the image must
 * renew the other two, which the tests check after resizing, assigning and loading. The renderer
 * tests at the end add shadows, labels, null targets and coordinates that are huge or not numbers.
 */
#include "gr32/UBitmap32.h"

#include "UAssert.h"
#include "UStreams.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "gr32/USoftwareRenderer.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::storage::CurrentLoad;
using lu_test::storage::CurrentSave;

// Colours are 0xAARRGGBB, so the leading FF makes these three opaque.
constexpr uint32_t White = 0xFFFFFFFFu;
constexpr uint32_t Red = 0xFFFF0000u;
constexpr uint32_t Black = 0xFF000000u;

// Stride counts pixels, not bytes, because Bits points to 32-bit values, and it may be larger than
// the width. Nothing checks the range here, so x and y must lie on the bitmap.
uint32_t Pixel(const TBitmap32& bitmap, int32_t x, int32_t y) {
  return bitmap.Bits[static_cast<ptrdiff_t>(y) * bitmap.Stride + x];
}

struct TPixel {
  int32_t X;
  int32_t Y;
  uint32_t Value;
};

// Expected often pairs a painted pixel with its neighbour just past the edge, which catches a
// shape that is one pixel too large as well as one too small. Pixels that are not listed are not
// looked at.
struct TPixelCase {
  const char* Name;
  int32_t Width;
  int32_t Height;
  // Draws on a bitmap cleared to white, with a renderer whose tile starts at the chart's origin.
  std::function<void(TBitmap32&, TSoftwareRenderer&)> Draw;
  std::vector<TPixel> Expected;
};

// Grey 0x80 in every channel: lightness 128 / 255.
constexpr uint32_t Grey = 0xFF808080u;

TEST(Bitmap32, PixelsOfTheDrawingOperations) {
  // In the first case alpha 0x80 is 128, which leaves the white a weight of 127. Red becomes 255 *
  // (128 + 127) / 256 = 254, or 0xFE, and green and blue become 255 * 127 / 256 = 126, or 0x7E,
  // with the fraction cut off.
  const std::vector<TPixelCase> cases = {
      {"a half-transparent red point on white divides by 256",
       8,
       8,
       [](TBitmap32& b, TSoftwareRenderer&) { b.Line(3, 3, 3, 3, 0x80FF0000u); },
       {{3, 3, 0xFFFE7E7Eu}, {2, 3, White}, {3, 4, White}}},
      {"a blend of alpha 0 keeps the colour and makes it opaque",
       4,
       4,
       [](TBitmap32& b, TSoftwareRenderer&) {
         // Clear stores the value as given, alpha 0 included. The untouched pixel at 0, 0
         // therefore shows that it was the blend that made 1, 1 opaque.
         b.Clear(0x00112233u);
         b.BlendPixel(1, 1, 0x00FF0000u);
       },
       {{1, 1, 0xFF112233u}, {0, 0, 0x00112233u}}},
      {"blends outside the bitmap are ignored",
       4,
       4,
       [](TBitmap32& b, TSoftwareRenderer&) {
         // Each point lies one step past a different side of the 4 by 4 bitmap, where an unchecked
         // index would reach another row or leave the image's memory.
         for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 4}}) b.BlendPixel(x, y, Red);
       },
       {{0, 0, White}, {3, 3, White}, {3, 0, White}, {0, 3, White}}},
      {"an empty FillRect draws nothing",
       12,
       12,
       [](TBitmap32& b, TSoftwareRenderer&) { b.FillRect(5, 5, 5, 10, Red); },
       {{5, 5, White}, {4, 7, White}}},
      {"FillRect excludes the right column and the bottom row",
       8,
       8,
       [](TBitmap32& b, TSoftwareRenderer&) { b.FillRect(2, 2, 5, 4, Red); },
       {{2, 2, Red}, {4, 3, Red}, {5, 3, White}, {4, 4, White}, {1, 2, White}}},
      {"FrameRect far beyond the bitmap outlines its border",
       100,
       100,
       [](TBitmap32& b, TSoftwareRenderer&) { b.FrameRect(0, 0, 1000, 1000, Black); },
       // Its right and bottom edges lie on column and row 100, outside.
       {{0, 0, Black}, {99, 0, Black}, {0, 99, Black}, {50, 0, Black}, {0, 50, Black}, {99, 99, White},
        {99, 50, White}, {50, 99, White}, {50, 50, White}}},
      {"a filled DrawRect rounds half away from zero and excludes right and bottom",
       30,
       30,
       [](TBitmap32& b, TSoftwareRenderer& r) { r.DrawRect(&b, 10.5, 10.5, 20.4, 20.4, Red, true); },
       {{11, 11, Red}, {19, 19, Red}, {10, 11, White}, {11, 10, White}, {20, 15, White}, {15, 20, White}}},
      {"an outlined DrawRect includes column and row 20",
       30,
       30,
       [](TBitmap32& b, TSoftwareRenderer& r) { r.DrawRect(&b, 10.5, 10.5, 20.4, 20.4, Red, false); },
       {{11, 11, Red}, {20, 11, Red}, {11, 20, Red}, {20, 20, Red}, {20, 15, Red}, {15, 15, White},
        {21, 15, White}, {10, 11, White}}},
      {"DrawRect takes chart coordinates",
       30,
       30,
       [](TBitmap32& b, TSoftwareRenderer& r) {
         // With the origin at 5, 7 the corners become 10.5, 10.5 and 20.4, 20.4, the same
         // rectangle as in the two cases before. They round to 11 and 20, and a filled rectangle
         // stops before 20, so 19 is the last red column.
         r.Left = 5;
         r.Top = 7;
         r.DrawRect(&b, 15.5, 17.5, 25.4, 27.4, Red, true);
       },
       {{11, 11, Red}, {19, 19, Red}, {10, 11, White}, {20, 15, White}}},
      {"FillScaledRect scales, rounds up and makes the colour opaque",
       12,
       12,
       [](TBitmap32& b, TSoftwareRenderer& r) {
         // Scaled by 2, the rectangle runs from 2, 2 to 6.4, 4. The right edge rounds up to 7 and
         // is itself excluded, so column 6 is painted and column 7 is not.
         r.FillScaledRect(TFloatRect{1, 1, 3.2f, 2}, 0x0000FF00u, 0x00FF0000u, false, 2, 2, &b);
       },
       {{2, 2, 0xFF00FF00u}, {6, 3, 0xFF00FF00u}, {7, 3, White}, {6, 4, White}, {1, 2, White}}},
      {"FillScaledRect can take the second colour",
       12,
       12,
       [](TBitmap32& b, TSoftwareRenderer& r) {
         // The flag true selects the second colour, and its alpha 0 is raised to opaque as well,
         // hence plain Red.
         r.FillScaledRect(TFloatRect{1, 1, 3, 3}, 0xFF00FF00u, 0x00FF0000u, true, 1, 1, &b);
       },
       {{1, 1, Red}, {2, 2, Red}, {3, 3, White}}},
      {"a gradient of intensity 255 changes nothing",
       10,
       10,
       [](TBitmap32& b, TSoftwareRenderer& r) {
         b.Clear(0xFF336699u);
         const TFloatRect all{0, 0, 10, 10};
         r.DrawGradient(all, all, 255, 0, 2, 1, 1, &b);
       },
       {{0, 0, 0xFF336699u}, {5, 5, 0xFF336699u}, {9, 9, 0xFF336699u}}},
      {"a vertical gradient lightens the top and darkens the bottom",
       10,
       10,
       [](TBitmap32& b, TSoftwareRenderer& r) {
         // In numbers, the top is 0.502 + 0.106 = 0.608, which times 255 gives 155, or 0x9B. The
         // last row is 0.608 - 0.191 = 0.417, which gives 106, or 0x6A.
         b.Clear(Grey);
         const TFloatRect all{0, 0, 10, 10};
         r.DrawGradient(all, all, 0, 0, 0, 1, 1, &b);
       },
       // Lightness 128/255 + 255/2400 at the top, less 9/10 of 255/1200 at the bottom.
       {{0, 0, 0xFF9B9B9Bu}, {9, 0, 0xFF9B9B9Bu}, {4, 9, 0xFF6A6A6Au}}},
      {"a gradient over a node leaves the pixels around it",
       20,
       20,
       [](TBitmap32& b, TSoftwareRenderer& r) {
         b.Clear(Grey);
         r.DrawGradient(TFloatRect{0, 0, 5, 5}, TFloatRect{4, 4, 8, 8}, 0, 2, 1, 1, 1, &b);
       },
       {{3, 5, Grey}, {8, 5, Grey}, {5, 8, Grey}, {4, 4, 0xFF9B9B9Bu}}},
      {"growing a bitmap keeps its pixels at the top-left",
       2,
       2,
       [](TBitmap32& b, TSoftwareRenderer&) {
         b.Bits[0] = 0xFF010203u;
         b.Bits[1] = 0xFF040506u;
         b.Bits[b.Stride] = 0xFF070809u;
         b.Bits[b.Stride + 1] = 0xFF0A0B0Cu;
         // The rows get longer here, so the second row has to move in memory: copying the old
         // block as one piece would put its pixels in the wrong place. The checks read through the
         // new Bits and Stride.
         b.SetSize(4, 4);
       },
       {{0, 0, 0xFF010203u}, {1, 0, 0xFF040506u}, {0, 1, 0xFF070809u}, {1, 1, 0xFF0A0B0Cu}}},
      {"SetSize to the same size keeps the pixels",
       3,
       3,
       [](TBitmap32& b, TSoftwareRenderer&) {
         // Three pixels of 4 bytes fill a row without padding, so index 4 is column 1 of row 1.
         b.Bits[4] = Red;
         b.SetSize(3, 3);
         b.FillRect(0, 0, 1, 1, Black);
       },
       {{1, 1, Red}, {0, 0, Black}, {2, 2, White}}},
      {"a horizontal polyline is drawn without antialiasing",
       12,
       12,
       [](TBitmap32& b, TSoftwareRenderer& r) {
         // The last point repeats the one before it, so the polyline ends in a segment of no
         // length, which must not disturb the result. Both end columns, 2 and 9, are painted.
         std::vector<TFloatPoint> points{{2, 5}, {9, 5}, {9, 5}};
         r.DrawPolygon(points, false, Red, 1, &b);
       },
       {{2, 5, Red}, {6, 5, Red}, {9, 5, Red}, {6, 4, White}, {6, 6, White}, {10, 5, White}}},
      {"a filled polygon covers its inside",
       12,
       12,
       [](TBitmap32& b, TSoftwareRenderer& r) {
         // The slanted side is the line x + y = 10: 2, 2 and 1, 6 lie inside it and 9, 9 lies well
         // outside.
         std::vector<TFloatPoint> points{{0, 0}, {10, 0}, {0, 10}};
         r.DrawPolygon(points, true, Red, 0, &b);
       },
       {{2, 2, Red}, {1, 6, Red}, {9, 9, White}}},
      {"sfNice scales an image into the rectangle",
       20,
       20,
       [](TBitmap32& b, TSoftwareRenderer&) {
         QImage red(2, 2, QImage::Format_RGB32);
         red.fill(Red);
         b.StretchFilter = sfNice;
         b.DrawImage(red, TRect{0, 0, 10, 10});
       },
       {{0, 0, Red}, {9, 9, Red}, {10, 5, White}, {5, 10, White}}},
      {"sfFast covers the rectangle with right and bottom",
       20,
       20,
       [](TBitmap32& b, TSoftwareRenderer&) {
         // The filter is not set here, so the case also relies on sfFast being the value a new
         // bitmap starts with. For the same rectangle it paints column and row 10 too, where
         // sfNice stops at 9.
         QImage red(2, 2, QImage::Format_RGB32);
         red.fill(Red);
         b.DrawImage(red, TRect{0, 0, 10, 10});
       },
       {{0, 0, Red}, {10, 10, Red}, {11, 5, White}, {5, 11, White}}},
  };
  for (const TPixelCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TBitmap32 bitmap;
    bitmap.SetSize(test.Width, test.Height);
    // Clearing after the resize covers the whole bitmap, which starts out as 1 by 1, so every case
    // begins on white only.
    bitmap.Clear(White);
    TSoftwareRenderer renderer;
    test.Draw(bitmap, renderer);
    for (const TPixel& pixel : test.Expected) {
      SCOPED_TRACE(std::to_string(pixel.X) + ", " + std::to_string(pixel.Y));
      EXPECT_EQ(Pixel(bitmap, pixel.X, pixel.Y), pixel.Value);
    }
  }
}

TEST(Bitmap32, ConstructionAndSizes) {
  TBitmap32 layer;
  EXPECT_EQ(layer.Format, QImage::Format_RGB32);
  EXPECT_EQ(layer.Width, 1);
  EXPECT_EQ(layer.Height, 1);
  ASSERT_TRUE(layer.painter);
  EXPECT_TRUE(layer.painter->isActive());
  // QImage::bits() copies the pixels first if they are shared with another image, so equal
  // pointers also show that this bitmap holds its pixels alone.
  EXPECT_EQ(layer.Bits, reinterpret_cast<uint32_t*>(layer.Image.bits()));

  TBitmap32 icon(QImage::Format_ARGB32_Premultiplied);
  EXPECT_EQ(icon.Image.format(), QImage::Format_ARGB32_Premultiplied);

  // A size below 1 is raised to 1 in each direction, because a QPainter cannot begin on an empty
  // image.
  layer.SetSize(0, -5);
  EXPECT_EQ(layer.Image.size(), QSize(1, 1));
  layer.SetSize(17, 3);
  EXPECT_EQ(layer.Width, 17);
  EXPECT_EQ(layer.Height, 3);
  EXPECT_GE(layer.Stride, 17);
  EXPECT_EQ(layer.Bits, reinterpret_cast<uint32_t*>(layer.Image.bits())) << "Bits follow the new image";
  EXPECT_TRUE(layer.painter->isActive());
  // The bounds include their last column and row: 17 by 3 pixels give 16 and 2. FillRect excludes
  // right and bottom, so passing it these bounds would miss the last column and row.
  EXPECT_EQ(layer.BoundsRect(), (TRect{0, 0, 16, 2}));
}

TEST(Bitmap32, SampleBilinear) {
  TBitmap32 bitmap;
  bitmap.SetSize(2, 2);
  bitmap.Clear(Black);
  bitmap.Bits[1] = 0x00FFFFFFu;  // opaque in the sample whatever its alpha
  EXPECT_EQ(bitmap.SampleBilinear(0, 0), Black);
  EXPECT_EQ(bitmap.SampleBilinear(1, 0), White);
  // Half of the white outside the left edge.
  EXPECT_EQ(bitmap.SampleBilinear(-0.5f, 0), 0xFF7F7F7Fu);
  EXPECT_EQ(bitmap.SampleBilinear(0.5f, 0), 0xFF7F7F7Fu);
  // Everything outside reads as white.
  EXPECT_EQ(bitmap.SampleBilinear(-10, 50), White);
  // A quarter of the way from black to white is 63.75, so 63 shows that the fraction is cut;
  // rounding would give 64. The halves above work the same way: 127.5 becomes 127, or 0x7F.
  EXPECT_EQ(bitmap.SampleBilinear(0.25f, 0), 0xFF000000u | (63u << 16) | (63u << 8) | 63u) << "truncated";
}

TEST(Bitmap32, AssignSharesUntilWritten) {
  TBitmap32 source;
  source.SetSize(4, 4);
  source.Clear(Red);
  source.StretchFilter = sfNice;
  source.Reserved3 = 7;
  source.Font.SetName("Roboto Light");
  // The copy starts in another format, so the checks below show that Assign takes over the format
  // along with the size and the other fields.
  TBitmap32 copy(QImage::Format_ARGB32_Premultiplied);
  copy.Assign(source);
  EXPECT_EQ(copy.Format, QImage::Format_RGB32);
  EXPECT_EQ(copy.Width, 4);
  EXPECT_EQ(copy.StretchFilter, sfNice);
  EXPECT_EQ(copy.Reserved3, 7);
  EXPECT_EQ(copy.Font.Name, "Roboto Light");
  EXPECT_TRUE(copy.painter->isActive());
  // By now the copy has pixels of its own. This matters because writes through the raw pointer
  // Bits go past the copy-on-write of QImage and would otherwise show up in the source.
  EXPECT_NE(copy.Bits, source.Bits);
  EXPECT_EQ(Pixel(copy, 3, 3), Red);
  copy.BlendPixel(0, 0, Black);
  EXPECT_EQ(Pixel(copy, 0, 0), Black);
  EXPECT_EQ(Pixel(source, 0, 0), Red) << "writing the copy leaves the source";

  // A painter-only target and a bitmap with pixels cannot be assigned to each other, in either
  // direction. Between two painter-only targets, Assign hands over the same shared painter.
  TBitmap32Painter painterOnly(source.painter);
  EXPECT_THROW(copy.Assign(painterOnly), lu::AssertionFailure);
  TBitmap32Painter shared;
  shared.Assign(painterOnly);
  EXPECT_EQ(shared.painter, source.painter);
  EXPECT_THROW(shared.Assign(copy), lu::AssertionFailure);
}

TEST(Bitmap32Painter, DrawsThroughTheSharedPainter) {
  QImage page(20, 20, QImage::Format_RGB32);
  page.fill(White);
  {
    // The painter and the target that shares it live only in this block, so painting has ended
    // before the page is read below and before it is destroyed.
    auto painter = std::make_shared<TPainter>(&page);
    TBitmap32Painter target(painter);
    target.SetSize(20, 20);
    target.FillRect(1, 1, 3, 3, Red);
    target.Clear(Black);  // owns no pixels
    TSoftwareRenderer renderer;
    // The call asks for a shadow with extents of 3 and still returns 1, so a caller can use the
    // same arguments for either kind of target.
    EXPECT_EQ(renderer.DrawLabel(nullptr, "x", TRect{5, 5, 15, 15}, {}, &target, true, true, Red, Black, true,
                                 Black, 3, 3, TRect{5, 5, 15, 15}, false),
              1)
        << "a painter target draws labels, its shadow left out";
    // Asked for directly, a shadow on a painter-only target is an error and not skipped as it is
    // inside DrawLabel.
    EXPECT_THROW(renderer.DrawShadow(TFloatRect{1, 1, 5, 5}, 2, 2, Black, false, 1, 1, &target),
                 lu::AssertionFailure);
  }
  EXPECT_EQ(page.pixel(1, 1), Red);
  EXPECT_EQ(page.pixel(2, 2), Red);
  EXPECT_EQ(page.pixel(3, 2), White);
  // The label starts at 5, 5 and its box reaches 3 further left and 1 further up, to 2, 4. The
  // frame lies one pixel outside that, at 1, 3.
  EXPECT_EQ(page.pixel(2, 4), Red) << "the label's box";
  EXPECT_EQ(page.pixel(1, 3), Black) << "and its frame";
}

// --- The stream form ---

std::string Saved(TBitmap32& bitmap) {
  TStringStream stream;
  // One method serves both directions, and the first argument chooses between saving and loading.
  // The bitmap cannot be const, since saving also restarts its painter.
  bitmap.tofromStream(CurrentSave(), stream);
  return stream.Data();
}

void LoadInto(TBitmap32& bitmap, const std::string& bytes) {
  TStringStream stream(bytes);
  bitmap.tofromStream(CurrentLoad(), stream);
}

TEST(Bitmap32Stream, RoundTrip) {
  for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32}) {
    TBitmap32 bitmap(format);
    bitmap.SetSize(100, 100);
    bitmap.Clear(White);
    bitmap.FillRect(10, 20, 30, 40, 0xFF123456u);
    bitmap.StretchFilter = sfNice;
    bitmap.Reserved1 = 1;
    bitmap.Reserved4 = -4;
    bitmap.Font.SetName("Roboto Condensed");
    bitmap.SetPen(Red, 3, true);
    const std::string bytes = Saved(bitmap);
    EXPECT_TRUE(bitmap.painter->isActive()) << "saving paints on afterwards";

    TBitmap32 loaded;
    LoadInto(loaded, bytes);
    EXPECT_EQ(loaded.Format, format);
    EXPECT_EQ(loaded.Image.format(), format);
    EXPECT_EQ(loaded.Width, 100);
    EXPECT_EQ(loaded.Height, 100);
    EXPECT_EQ(loaded.Image, bitmap.Image);
    EXPECT_EQ(loaded.StretchFilter, sfNice);
    EXPECT_EQ(loaded.Reserved1, 1);
    EXPECT_EQ(loaded.Reserved4, -4);
    EXPECT_EQ(loaded.Font.Name, "Roboto Condensed");
    // The Pen field travels through the stream, but the painter's own pen does not: the loop below
    // finds it equal to that of a new bitmap.
    EXPECT_EQ(loaded.Pen.color(), QColor(Qt::red));
    // The painter begins again on the image: in the state of a new painter, after saving too.
    TBitmap32 fresh(format);
    fresh.SetSize(1, 1);
    for (const TBitmap32* after : {&loaded, &bitmap}) {
      EXPECT_EQ(after->painter->pen(), fresh.painter->pen());
      EXPECT_EQ(after->painter->font(), fresh.painter->font());
      EXPECT_FALSE(after->painter->testRenderHint(QPainter::Antialiasing));
    }
    EXPECT_EQ(loaded.Bits, reinterpret_cast<uint32_t*>(loaded.Image.bits()));
    EXPECT_EQ(Pixel(loaded, 15, 25), 0xFF123456u);
  }
}

struct TBadStreamCase {
  const char* Name;
  std::function<void(TBitmap32&)> Damage;
  const char* Message;
};

TEST(Bitmap32Stream, DamagedStreamsAreRefusedAndTheBitmapPaintsOn) {
  const std::vector<TBadStreamCase> cases = {
      {"a negative width", [](TBitmap32& b) { b.Width = -3; }, "Stream Read Error"},
      {"a zero height", [](TBitmap32& b) { b.Height = 0; }, "Stream Read Error"},
      {"60000 by 60000 pixels, refused before allocating",
       [](TBitmap32& b) {
         // At 4 bytes a pixel this would be 14.4 GB, and the pixel count of 3.6 billion no longer
         // fits a signed 32-bit integer.
         b.Width = 60000;
         b.Height = 60000;
       },
       "Stream Read Error"},
      {"a size that is not the image's", [](TBitmap32& b) { b.Width = 50; }, "Stream Read Error"},
      {"a format without a name", [](TBitmap32& b) { b.Format = QImage::NImageFormats; }, "cache too old"},
  };
  for (const TBadStreamCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TBitmap32 source;
    source.SetSize(8, 8);
    source.Clear(White);
    // The damage changes only the public fields while the image stays 8 by 8, so the saved size or
    // format contradicts the pixels saved with it.
    test.Damage(source);
    const std::string bytes = Saved(source);
    TBitmap32 target;
    // The size 3 by 2 differs both from the source and from a new bitmap's 1 by 1, so a load that
    // gave up halfway or reset the target would show in the checks after the catch.
    target.SetSize(3, 2);
    try {
      LoadInto(target, bytes);
      ADD_FAILURE() << "loaded";
    } catch (const TLoadAttrCacheException& e) {
      EXPECT_EQ(std::string(e.what()), test.Message);
    }
    EXPECT_EQ(target.Width, 3);
    EXPECT_EQ(target.Height, 2);
    EXPECT_TRUE(target.painter->isActive());
    target.FillRect(0, 0, 1, 1, Red);
    EXPECT_EQ(Pixel(target, 0, 0), Red);
  }

  TBitmap32 source;
  source.SetSize(8, 8);
  // The value 2 has no name in the enum and is reported with a message of its own. Saving and
  // loading both happen inside the try, so the exception may come from either of them.
  source.StretchFilter = static_cast<TStretchFilter>(2);
  TBitmap32 target;
  try {
    LoadInto(target, Saved(source));
    ADD_FAILURE() << "loaded";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Invalid enum value: 2");
  }

  // The filter has to be valid again, or its own error would hide the effect of cutting the
  // stream.
  source.StretchFilter = sfFast;
  source.Clear(White);
  const std::string whole = Saved(source);
  // The cuts fall near the start, in the middle and one byte before the end, so even a single
  // missing byte must raise an exception, and the painter must be active afterwards each time.
  for (const size_t keep : {size_t{3}, whole.size() / 2, whole.size() - 1}) {
    SCOPED_TRACE(keep);
    TBitmap32 cut;
    EXPECT_THROW(LoadInto(cut, whole.substr(0, keep)), lu::exception);
    EXPECT_TRUE(cut.painter->isActive());
  }
}

// --- The software renderer's shadows, labels and missing targets ---

TEST(SoftwareRenderer, ShadowRampFromOpaqueToAlmostClear) {
  TBitmap32 bitmap;
  bitmap.SetSize(40, 40);
  bitmap.Clear(White);
  TSoftwareRenderer renderer;
  // Extents 2: n = 5 steps of alpha 255, 193, 130, 68, 5; the first two would lie inside the node.
  renderer.DrawShadow(TFloatRect{10, 10, 20, 20}, 2, 2, Black, true, 1, 1, &bitmap);
  // Black with alpha a over white leaves 255 - a in each channel: 130 gives 125, 68 gives 187 and
  // 5 gives 250.
  const auto grey = [](uint32_t v) { return 0xFF000000u | (v << 16) | (v << 8) | v; };
  EXPECT_EQ(Pixel(bitmap, 19, 15), White) << "inside the node";
  EXPECT_EQ(Pixel(bitmap, 20, 15), grey(125));
  EXPECT_EQ(Pixel(bitmap, 21, 15), grey(187));
  EXPECT_EQ(Pixel(bitmap, 22, 15), grey(250)) << "the outermost line has alpha 5";
  EXPECT_EQ(Pixel(bitmap, 23, 15), White);
  EXPECT_EQ(Pixel(bitmap, 15, 22), grey(250));
  EXPECT_EQ(Pixel(bitmap, 9, 15), White) << "an offset shadow has no left edge";
  EXPECT_EQ(Pixel(bitmap, 15, 9), White) << "nor a top edge";

  // Without offset the shadow goes round the node.
  bitmap.Clear(White);
  renderer.DrawShadow(TFloatRect{10, 10, 20, 20}, 2, 2, Black, false, 1, 1, &bitmap);
  // Counted outward from the node, column 9 has alpha 130 and column 7 alpha 5, the mirror image
  // of columns 20 and 22 above.
  EXPECT_EQ(Pixel(bitmap, 9, 15), grey(125));
  EXPECT_EQ(Pixel(bitmap, 7, 15), grey(250));
  EXPECT_EQ(Pixel(bitmap, 15, 7), grey(250));

  // A transparent colour: every step has alpha 5.
  bitmap.Clear(White);
  renderer.DrawShadow(TFloatRect{10, 10, 20, 20}, 2, 2, 0x00000000u, true, 1, 1, &bitmap);
  EXPECT_EQ(Pixel(bitmap, 20, 15), grey(250));
  EXPECT_EQ(Pixel(bitmap, 22, 15), grey(250));
}

TEST(SoftwareRenderer, ShadowOfASmallNodeIsNoDeeperThanTheNode) {
  TBitmap32 bitmap;
  bitmap.SetSize(40, 40);
  bitmap.Clear(White);
  TSoftwareRenderer renderer;
  // A node 4 pixels high with extents 5: n = 4, extents 2 and 1, so the bottom edge has two rows
  // (alpha 88 and 5) and the right edge, shorter than the node, none.
  renderer.DrawShadow(TFloatRect{10, 10, 30, 14}, 5, 5, Black, true, 1, 1, &bitmap);
  EXPECT_EQ(Pixel(bitmap, 20, 13), White);
  // The node ends before row 14, so its shadow begins there: alpha 88 leaves 255 - 88 = 167, or
  // 0xA7, and alpha 5 leaves 250, or 0xFA, in the row below.
  EXPECT_EQ(Pixel(bitmap, 20, 14), 0xFFA7A7A7u);
  EXPECT_EQ(Pixel(bitmap, 20, 15), 0xFFFAFAFAu);
  EXPECT_EQ(Pixel(bitmap, 20, 16), White);
}

TEST(SoftwareRenderer, ShadowsOfHugeOrBrokenNodesStayOnTheTile) {
  TBitmap32 bitmap;
  bitmap.SetSize(40, 40);
  bitmap.Clear(White);
  TSoftwareRenderer renderer;
  // A node far larger than the tile with a huge extent: only the pixels of the tile are visited.
  renderer.DrawShadow(TFloatRect{-1e9f, -1e9f, 20, 1e9f}, 2000000000, 2000000000, Black, false, 1, 1, &bitmap);
  // Widening the left edge of -1e9 by an extent of 2000000000 gives a value that no 32-bit integer
  // holds, so limits computed that way would overflow.
  EXPECT_EQ(Pixel(bitmap, 19, 20), White) << "inside the node";
  EXPECT_NE(Pixel(bitmap, 20, 20), White) << "its right edge is on the tile";
  // Coordinates that are no numbers draw nothing sensible but end.
  renderer.DrawShadow(TFloatRect{NAN, 0, INFINITY, 10}, 5, 5, Black, false, 1, 1, &bitmap);
  // Converting NaN, infinity or 1e300 straight to an integer is undefined in C++, so such values
  // need handling before they become pixel positions. This call is only expected to return.
  renderer.DrawRect(&bitmap, NAN, -INFINITY, 1e300, 5, Red, true);
  renderer.FillScaledRect(TFloatRect{-1e30f, 0, 1e30f, 2}, Red, Red, false, 1, 1, &bitmap);
  // The rectangle reaches far past both sides but is only 2 high, so after limiting it to the tile
  // it still covers rows 0 and 1 in full.
  EXPECT_EQ(Pixel(bitmap, 30, 1), Red);
  std::vector<TFloatPoint> points{{NAN, 1}, {1e30f, 2}, {3, 3}};
  renderer.DrawPolygon(points, true, Red, 2, &bitmap);
}

TEST(SoftwareRenderer, LabelBoxFrameAndText) {
  TBitmap32 bitmap;
  bitmap.SetSize(60, 40);
  bitmap.Clear(White);
  bitmap.Font.SetName("Roboto");
  bitmap.Font.SetSize(20);
  TSoftwareRenderer renderer;
  renderer.Left = 100;
  renderer.Top = 100;
  // Less the origin of 100, 100 the label covers 10, 10 to 40, 25 on the tile, and the pixel
  // checks count from there.
  const TRect rect{110, 110, 140, 125};
  EXPECT_EQ(renderer.DrawLabel(nullptr, "Hi", rect, {}, &bitmap, true, true, 0xFF00FF00u, 0x000000FFu, false, Black,
                               0, 0, rect, false),
            1);
  EXPECT_EQ(Pixel(bitmap, 7, 9), 0xFF00FF00u) << "the box reaches 3 left and 1 up";
  EXPECT_EQ(Pixel(bitmap, 6, 8), 0xFF0000FFu) << "the frame is opaque, 4 left and 2 up";
  EXPECT_EQ(Pixel(bitmap, 42, 27), 0xFF0000FFu);
  EXPECT_EQ(Pixel(bitmap, 41, 26), 0xFF00FF00u);
  EXPECT_EQ(Pixel(bitmap, 5, 7), White);
  // Counts the pixels in the label's rectangle whose green channel is below 0x80. The green box
  // and a white background both have 0xFF there, so only the black text counts.
  int dark = 0;
  for (int y = 10; y < 25; ++y)
    for (int x = 10; x < 40; ++x) dark += (Pixel(bitmap, x, y) & 0xFF00) < 0x8000 ? 1 : 0;
  EXPECT_GT(dark, 10) << "the text is drawn in black over the box";

  bitmap.Clear(White);
  // With dtCALCRECT the return value is still 1, so the caller cannot tell from it that box and
  // frame were left out.
  EXPECT_EQ(renderer.DrawLabel(nullptr, "Hi", rect, {dtCALCRECT}, &bitmap, true, true, 0xFF00FF00u, 0xFF0000FFu,
                               false, Black, 0, 0, rect, false),
            1);
  EXPECT_EQ(Pixel(bitmap, 7, 9), White) << "measuring flags draw no box";
  dark = 0;
  for (int y = 10; y < 25; ++y)
    for (int x = 10; x < 40; ++x) dark += (Pixel(bitmap, x, y) & 0xFF00) < 0x8000 ? 1 : 0;
  EXPECT_GT(dark, 10) << "but still the text";
}

TEST(SoftwareRenderer, NoTargetDrawsNothing) {
  TSoftwareRenderer renderer;
  std::vector<TFloatPoint> points{{1.5f, 2.5f}};
  renderer.DrawPolygon(points, true, Red, 1, nullptr);
  // With a target, DrawPolygon rewrites the points in place. Without one it has to return before
  // that step, so the point keeps its fractions.
  EXPECT_EQ(points[0], (TFloatPoint{1.5f, 2.5f}));
  renderer.DrawRect(nullptr, 0, 0, 5, 5, Red, true);
  renderer.DrawShadow(TFloatRect{0, 0, 5, 5}, 2, 2, Red, false, 1, 1, nullptr);
  renderer.DrawGradient(TFloatRect{0, 0, 5, 5}, TFloatRect{0, 0, 5, 5}, 0, 0, 2, 1, 1, nullptr);
  renderer.FillScaledRect(TFloatRect{0, 0, 5, 5}, Red, Red, false, 1, 1, nullptr);
  // The result -1 sets a null target apart from a drawn label, which returns 1 in the tests above.
  EXPECT_EQ(renderer.DrawLabel(nullptr, "x", TRect{}, {}, nullptr, true, true, Red, Red, true, Red, 2, 2, TRect{},
                               false),
            -1);
}

TEST(SoftwareRenderer, PolygonPointsMoveToTheTileInPlace) {
  TBitmap32 bitmap;
  bitmap.SetSize(10, 10);
  TSoftwareRenderer renderer;
  renderer.Left = 10;
  renderer.Top = 20;
  std::vector<TFloatPoint> points{{12.2f, 21.0f}, {15.0f, 25.5f}};
  // The origin is subtracted and the rest rounded up: 12.2 - 10 = 2.2 becomes 3, and 25.5 - 20 =
  // 5.5 becomes 6. The caller's vector then holds tile coordinates, so drawing it a second time
  // would shift the points again.
  renderer.DrawPolygon(points, false, Red, 1, &bitmap);
  EXPECT_EQ(points[0], (TFloatPoint{3, 1}));
  EXPECT_EQ(points[1], (TFloatPoint{5, 6}));
  EXPECT_TRUE(bitmap.painter->testRenderHint(QPainter::Antialiasing)) << "a slanted line is antialiased";
}

}  // namespace
}  // namespace DudizezAzevoz
