/*
 * Allocates the pixel buffer and clears it, since QImage leaves new pixels uninitialised.
 */
#include "rendering/UBitmap32.h"

namespace DudizezAzevoz {

TBitmap32::TBitmap32(int32_t width, int32_t height) : FImage(width, height, QImage::Format_ARGB32_Premultiplied) {
  FImage.fill(Qt::transparent);
}

}  // namespace DudizezAzevoz
