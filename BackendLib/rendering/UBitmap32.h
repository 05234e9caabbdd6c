#pragma once

// The drawing surface of the renderer: a 32-bit ARGB image with premultiplied alpha.

#include <QImage>

#include <cstdint>

namespace DudizezAzevoz {

class TBitmap32 {
 public:
  TBitmap32() = default;
  // A transparent bitmap of that size.
  TBitmap32(int32_t width, int32_t height);

  QImage& Image() { return FImage; }
  const QImage& Image() const { return FImage; }

 private:
  QImage FImage;
};

}  // namespace DudizezAzevoz
