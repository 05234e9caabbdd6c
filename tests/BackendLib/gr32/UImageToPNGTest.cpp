/*
 * Checks that an image turned into PNG bytes decodes back to the same picture, and that a kept
 * encoding is reused until the image changes. The last test compares TKeptPNG with a fresh
 * ImageToPNGBytes of the same image, so stale bytes show as a difference and a needless encoding
 * shows in the count.
 */
#include "gr32/UImageToPNG.h"

#include "gr32/UBitmap32.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

TEST(ImageToPNGBytes, BitmapRoundTripsThroughPNG) {
  TBitmap32 bitmap(QImage::Format_ARGB32_Premultiplied);
  bitmap.SetSize(3, 2);
  bitmap.Clear(0);
  // Painting on the image has to end before its pixels are set directly, as a QImage must not be
  // changed behind an active QPainter.
  bitmap.painter->end();
  bitmap.Image.setPixelColor(1, 1, QColor(10, 20, 30, 255));
  bitmap.Image.setPixelColor(2, 0, QColor(0, 0, 255, 128));
  const std::string png = ImageToPNGBytes(bitmap);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
  QImage back;
  ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
  EXPECT_EQ(back.size(), QSize(3, 2));
  EXPECT_EQ(back.pixelColor(1, 1), QColor(10, 20, 30, 255));
  EXPECT_EQ(back.pixelColor(0, 0).alpha(), 0);
  // Premultiplied storage rounds half-transparent colours (blue 255 at alpha 128 is stored as
  // 128), so this pixel is checked by its alpha with a tolerance of one.
  EXPECT_NEAR(back.pixelColor(2, 0).alpha(), 128, 1);
}

TEST(ImageToPNGBytes, NullImageIsAnError) { EXPECT_THROW(ImageToPNGBytes(QImage()), std::runtime_error); }

// An image that is changed in place after its bytes were kept, as a render's layer is.
TEST(KeptPNG, TheSameImageIsNotEncodedAgainAndAnyChangeTheEncoderSeesIsEncoded) {
  struct TCase {
    const char* Name;
    std::function<void(QImage&)> Change;
    bool Encodes;
  };
  // The changes are as small as they can be: (39, 29) is the last pixel of the 40 by 30 image and
  // its blue differs by one, while the new format, resolution and text entry leave the pixel bits
  // alone.
  const std::vector<TCase> cases = {
      {"nothing changed", [](QImage&) {}, false},
      {"the same colour drawn again", [](QImage& image) { image.setPixel(5, 3, 0xFF336699u); }, false},
      {"one pixel", [](QImage& image) { image.setPixel(39, 29, 0xFF336698u); }, true},
      {"the size", [](QImage& image) { image = image.copy(0, 0, 40, 29); }, true},
      {"the format", [](QImage& image) { image.reinterpretAsFormat(QImage::Format_ARGB32); }, true},
      {"the resolution", [](QImage& image) { image.setDotsPerMeterX(5000); }, true},
      {"a text entry", [](QImage& image) { image.setText("Title", "Sales"); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(0xFF336699u);
    TKeptPNG kept;
    const std::string first = kept.Encode(image);
    EXPECT_EQ(first, ImageToPNGBytes(image));
    c.Change(image);
    const std::string second = kept.Encode(image);
    EXPECT_EQ(second, ImageToPNGBytes(image)) << "the bytes are always those of the image given";
    // The first call accounts for one encoding, so a count of 2 means that the second call encoded
    // again.
    EXPECT_EQ(kept.Encodings(), c.Encodes ? 2 : 1);
    EXPECT_EQ(second == first, !c.Encodes);
  }
}

}  // namespace
}  // namespace DudizezAzevoz
