/*
 * Encodes through an in-memory buffer; the bitmap overload passes its Image on to the other one.
 */
#include "rendering/UImageToPNG.h"

#include "lu/exception.h"
#include "gr32/UBitmap32.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace DudizezAzevoz {

std::string ImageToPNGBytes(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // save reports failure only by its return value, so it is turned into an exception here.
  if (!image.save(&buffer, "PNG")) throw lu::exception("Cannot encode the image as PNG.");
  return bytes.toStdString();
}

std::string ImageToPNGBytes(const TBitmap32& bitmap) { return ImageToPNGBytes(bitmap.Image); }

}  // namespace DudizezAzevoz
