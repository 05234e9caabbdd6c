#pragma once

// PNG file bytes of an image, for replies and stored images.

#include "storage/streams/UHashStream.h"

#include <QColorSpace>
#include <QImage>
#include <QString>

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

class TBitmap32;

// With the image library's default quality and compression. An image that cannot be encoded (a null
// image) is the runtime error "Cannot encode the image as PNG.".
std::string ImageToPNGBytes(const QImage& image);
std::string ImageToPNGBytes(const TBitmap32& bitmap);

// The PNG of the last image encoded through it, handed out again for an image of the same pixels and the
// same properties that the encoder writes: a render that drew nothing new costs a hash of its pixels, not
// an encoding. The bytes are those ImageToPNGBytes gives.
class TKeptPNG {
 public:
  std::string Encode(const QImage& image);
  // How often Encode encoded rather than handed out the kept bytes.
  int64_t Encodings() const { return FEncodings; }

 private:
  bool FKept = false;
  THash128 FPixels;
  QImage::Format FFormat = QImage::Format_Invalid;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FDotsPerMeterX = 0;
  int32_t FDotsPerMeterY = 0;
  QColorSpace FColorSpace;
  QString FText;
  std::string FBytes;
  int64_t FEncodings = 0;
};

}  // namespace DudizezAzevoz
