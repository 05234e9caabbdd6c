/*
 * Encodes images as PNG in memory and can hand back the previous result when the same picture
 * comes again. The keeping encoder hashes the pixel rows, compares that hash and several image
 * properties with those stored at its last encoding, and encodes only on a difference.
 */
#include "gr32/UImageToPNG.h"

#include "gr32/UBitmap32.h"
#include "lu/exception.h"

#include <QBuffer>
#include <QByteArray>

namespace DudizezAzevoz {

std::string ImageToPNGBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) throw lu::exception("Cannot encode the image as PNG.");
  return bytes.toStdString();
}

std::string ImageToPNGBytes(const TBitmap32& bitmap) { return ImageToPNGBytes(bitmap.Image); }

namespace {

THash128 PixelHash(const QImage& image) {
  THashStream hash;
  // Each row without the padding at its end, which no drawing writes.
  const auto rowBytes = static_cast<uint64_t>((static_cast<int64_t>(image.width()) * image.depth() + 7) / 8);
  // A 24-bit row 3 pixels wide holds 9 bytes but takes 12 when aligned to 4, so it is hashed row
  // by row; unpadded rows go in one run.
  if (rowBytes == static_cast<uint64_t>(image.bytesPerLine())) {
    hash.Write(image.constBits(), rowBytes * static_cast<uint64_t>(image.height()));
  } else {
    for (int32_t y = 0; y < image.height(); ++y) hash.Write(image.constScanLine(y), rowBytes);
  }
  return hash.Finalize();
}

}  // namespace

std::string TKeptPNG::Encode(const QImage& image) {
  // Besides the pixels, the encoder writes the format's colour type, the resolution, the colour space
  // and the text entries.
  const THash128 pixels = PixelHash(image);
  const QString text = image.text();
  // The hash carries no dimensions: 2x8 and 4x4 images of 32-bit pixels can hold identical bytes.
  if (FKept && pixels == FPixels && image.format() == FFormat && image.width() == FWidth && image.height() == FHeight &&
      image.dotsPerMeterX() == FDotsPerMeterX && image.dotsPerMeterY() == FDotsPerMeterY &&
      image.colorSpace() == FColorSpace && text == FText)
    return FBytes;
  // If encoding throws, the earlier bytes and their properties stay matched, since nothing has
  // been assigned yet.
  FBytes = ImageToPNGBytes(image);
  ++FEncodings;
  FPixels = pixels;
  FFormat = image.format();
  FWidth = image.width();
  FHeight = image.height();
  FDotsPerMeterX = image.dotsPerMeterX();
  FDotsPerMeterY = image.dotsPerMeterY();
  FColorSpace = image.colorSpace();
  FText = text;
  FKept = true;
  return FBytes;
}

}  // namespace DudizezAzevoz
