#pragma once

// PNG file bytes of an image, for replies and stored images.

#include <string>

class QImage;

namespace DudizezAzevoz {

class TBitmap32;

// With the image library's default quality and compression. An image that cannot be encoded (a null
// image) is the runtime error "Cannot encode the image as PNG.".
std::string ImageToPNGBytes(const QImage& image);
std::string ImageToPNGBytes(const TBitmap32& bitmap);

}  // namespace DudizezAzevoz
