/*
 * Encodes a small bitmap to PNG bytes and decodes them again with Qt to compare size and pixels,
 * then checks that an image without data throws.
 */
#include "rendering/UImageToPNG.h"

#include "gr32/UBitmap32.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace DudizezAzevoz {
namespace {

TEST(ImageToPNGBytes, BitmapRoundTripsThroughPNG) {
  TBitmap32 bitmap(QImage::Format_ARGB32_Premultiplied);
  bitmap.SetSize(3, 2);
  bitmap.Clear(0);
  bitmap.painter->end();
  bitmap.Image.setPixelColor(1, 1, QColor(10, 20, 30, 255));
  // Premultiplied storage scales the colour by its alpha, so blue 255 at alpha 128 is held as 128.
  bitmap.Image.setPixelColor(2, 0, QColor(0, 0, 255, 128));
  const std::string png = ImageToPNGBytes(bitmap);
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1A\n", 8));
  QImage back;
  ASSERT_TRUE(back.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
  EXPECT_EQ(back.size(), QSize(3, 2));
  EXPECT_EQ(back.pixelColor(1, 1), QColor(10, 20, 30, 255));
  EXPECT_EQ(back.pixelColor(0, 0).alpha(), 0);
  EXPECT_NEAR(back.pixelColor(2, 0).alpha(), 128, 1);
}

// A default-constructed QImage is null, and the failure must surface as an exception, not as an
// empty string.
TEST(ImageToPNGBytes, NullImageIsAnError) { EXPECT_THROW(ImageToPNGBytes(QImage()), std::runtime_error); }

}  // namespace
}  // namespace DudizezAzevoz
