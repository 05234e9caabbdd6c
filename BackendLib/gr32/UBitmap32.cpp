/*
 * Implements drawing targets whose calls go through a painter and draw nothing without one: one
 * target owns an image, the other borrows a painter. The owning target keeps image, painter, raw
 * pixel pointer and size in step: SetSize, Assign and loading close the painter before the image
 * changes, then open a new one and take the pointer again. Code that kept the old painter or
 * pointer across those calls must fetch them anew. Saving and loading share one path, where the
 * direction decides whether each value is written or read.
 */
#include "gr32/UBitmap32.h"

#include "UAssert.h"
#include "UStreams.h"
#include "lu/assert_cast.h"
#include "lu/exception.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDataStream>
#include <QFontMetrics>
#include <QImageReader>
#include <QRect>
#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

namespace {

// The resolution that images carry, 96 dots per inch.
constexpr int DotsPerMeter = 3780;
// The most pixels a stored bitmap may declare: four times a 4K frame, far beyond any tile.
constexpr int64_t MaxStoredPixels = int64_t{1} << 26;

// The toolkit's names of its image formats, by value.
constexpr std::array<std::string_view, 30> FormatNames = {
    "Format_Invalid",
    "Format_Mono",
    "Format_MonoLSB",
    "Format_Indexed8",
    "Format_RGB32",
    "Format_ARGB32",
    "Format_ARGB32_Premultiplied",
    "Format_RGB16",
    "Format_ARGB8565_Premultiplied",
    "Format_RGB666",
    "Format_ARGB6666_Premultiplied",
    "Format_RGB555",
    "Format_ARGB8555_Premultiplied",
    "Format_RGB888",
    "Format_RGB444",
    "Format_ARGB4444_Premultiplied",
    "Format_RGBX8888",
    "Format_RGBA8888",
    "Format_RGBA8888_Premultiplied",
    "Format_BGR30",
    "Format_A2BGR30_Premultiplied",
    "Format_RGB30",
    "Format_A2RGB30_Premultiplied",
    "Format_Alpha8",
    "Format_Grayscale8",
    "Format_RGBX64",
    "Format_RGBA64",
    "Format_RGBA64_Premultiplied",
    "Format_Grayscale16",
    "Format_BGR888",
};

// A toolkit value through its data-stream form as a length-prefixed blob.
template <class T>
void tofromQtValue(const TLoadSave& ToFrom, TStream& stream, T& value) {
  QByteArray bytes;
  if (ToFrom.isSaving()) {
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    tofromQtBlob(ToFrom, stream, bytes);
  } else {
    tofromQtBlob(ToFrom, stream, bytes);
    QDataStream in(bytes);
    in >> value;
    if (in.status() != QDataStream::Ok) throw TLoadAttrCacheException("Stream Read Error");
  }
}

// The image of a stored bitmap: its declared size must be the bitmap's before anything is decoded.
QImage ReadStoredImage(const QByteArray& bytes, int32_t width, int32_t height) {
  QDataStream in(bytes);
  // An image in data-stream form begins with a 32-bit flag: 1 when picture data follows, 0 for a
  // null image, which is refused here.
  qint32 present = 0;
  in >> present;
  if (in.status() != QDataStream::Ok || present != 1) throw TLoadAttrCacheException("Stream Read Error");
  QByteArray encoded = bytes.mid(static_cast<int>(sizeof(qint32)));
  QBuffer buffer(&encoded);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "png");
  if (reader.size() != QSize(width, height)) throw TLoadAttrCacheException("Stream Read Error");
  QImage image;
  if (!reader.read(&image)) throw TLoadAttrCacheException("Stream Read Error");
  return image;
}

}  // namespace

void tofromPen(const TLoadSave& ToFrom, TStream& stream, QPen& pen) { tofromQtValue(ToFrom, stream, pen); }

void tofromBrush(const TLoadSave& ToFrom, TStream& stream, QBrush& brush) { tofromQtValue(ToFrom, stream, brush); }

// --- TBitmap32Base ---

TBitmap32Base::~TBitmap32Base() { LU_ASSERT(!painter); }

void TBitmap32Base::Changed() {}

void TBitmap32Base::SetSize(int32_t width, int32_t height) {
  Width = width;
  Height = height;
}

void TBitmap32Base::Clear(uint32_t /*colour*/) {}

void TBitmap32Base::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  // Horizontal and vertical lines stay sharp; a slanted one such as (0, 0) to (5, 3) is smoothed.
  // SetPen is virtual, so a derived target's own version runs.
  SetPen(colour, 1, !(x1 == x2 || y1 == y2));
  if (painter) painter->drawLine(x1, y1, x2, y2);
}

void TBitmap32Base::SetPen(uint32_t colour, int32_t width, bool antialias) {
  Pen = QPen(QColor::fromRgba(colour));
  if (antialias)
    Pen.setWidthF(width);
  else
    Pen.setWidth(width);
  Brush = QBrush(Qt::NoBrush);
  if (width > 1) Pen.setJoinStyle(Qt::RoundJoin);
  // Without a painter the pen and brush are still recorded in the members, but a painter opened
  // later does not take them over.
  if (!painter) return;
  painter->setBrush(Brush);
  painter->setRenderHint(QPainter::Antialiasing, antialias);
  painter->setRenderHint(QPainter::SmoothPixmapTransform, antialias);
  painter->setPen(Pen);
}

// Drops this target's reference to its painter without ending it for other holders; the derived
// versions attach their own painter afterwards.
void TBitmap32Base::Assign(const TBitmap32Base& source) {
  if (&source != this) {
    painter.reset();
    Font = source.Font;
    StretchFilter = source.StretchFilter;
    Reserved1 = source.Reserved1;
    Reserved2 = source.Reserved2;
    Reserved3 = source.Reserved3;
    Reserved4 = source.Reserved4;
    Width = source.Width;
    Height = source.Height;
  }
  Changed();
}

void TBitmap32Base::FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  if (!painter || x2 - x1 <= 0 || y2 - y1 <= 0) return;
  painter->fillRect(x1, y1, x2 - x1, y2 - y1, QColor::fromRgba(colour));
}

void TBitmap32Base::FrameRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  SetPen(colour, 1, false);
  if (!painter) return;
  // Caps a far edge just past the target: with Width 100 and x2 = 5000, right is 101 and the right
  // side falls on column 100, one beyond the last, so it stays hidden.
  const int32_t right = std::min(x2, Width + 1);
  const int32_t bottom = std::min(y2, Height + 1);
  // A one-pixel outline covers one column and row more than the size passed, hence the minus one:
  // x1 = 2 and x2 = 6 give a width of 3 and columns 2 to 5.
  painter->drawRect(x1, y1, right - x1 - 1, bottom - y1 - 1);
}

void TBitmap32Base::DrawImage(const QImage& image, const TRect& rect) {
  if (!painter || image.isNull()) return;
  if (StretchFilter == sfNice) {
    const int32_t width = rect.Right - rect.Left;
    const int32_t height = rect.Bottom - rect.Top;
    if (width <= 0 || height <= 0) return;
    painter->drawImage(QPoint(rect.Left, rect.Top),
                       image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  } else {
    // Built from two corner points, this rectangle includes its right and bottom: Left 0 and Right
    // 9 cover ten columns, where sfNice covers nine.
    painter->drawImage(QRect(QPoint(rect.Left, rect.Top), QPoint(rect.Right, rect.Bottom)), image);
  }
}

void TBitmap32Base::SetFontColor(const IModelSettings* colors) {
  SetPen(colors ? colors->ResolveColor(Font.Color) : Font.Color.Color, 1, false);
  if (!Font.Applied || !painter) return;
  painter->setRenderHint(QPainter::TextAntialiasing, true);
  painter->setFont(Font.QtFont);
}

void TBitmap32Base::Textout(const IModelSettings* colors, const TRect& rect, TDrawTextParams flags,
                            const std::string& text, bool vertical, TRect* calcRect,
                            std::vector<std::string>* linesOut) {
  SetFontColor(colors);
  // Leaving here keeps calcRect and linesOut as the caller passed them, so a caller that reads
  // them needs initial values.
  if (!painter) return;
  // DrawTextRect moves the edges of the rectangle it gets to fit the lines, which must not reach
  // the caller's constant one.
  TRect r = rect;
  DrawTextRect(*painter, r, flags, text, vertical, calcRect, linesOut, KeptLayouts);
}

void TBitmap32Base::Textout(const IModelSettings* colors, const std::string& text, TDrawTextParams flags,
                            const TRect& rect) {
  Textout(colors, rect, flags, text);
}

int32_t TBitmap32Base::TextWidth(const std::string& text) {
  if (!painter) return 0;
  painter->setFont(Font.QtFont);
  return painter->fontMetrics().horizontalAdvance(QString::fromStdString(text));
}

int32_t TBitmap32Base::TextHeight() {
  if (!painter) return 0;
  painter->setFont(Font.QtFont);
  return painter->fontMetrics().height();
}

void TBitmap32Base::tofromBase(const TLoadSave& ToFrom, TStream& stream) {
  LU_ASSERT(painter);
  LU_ASSERT(painter->isActive());
  // The painter's state passes through local copies, which saving writes out and loading fills.
  // The order of the steps is the stream's layout, so both directions have to keep it.
  QBrush brush = painter->brush();
  QFont font = painter->font();
  QPen pen = painter->pen();
  qint32 hints = static_cast<qint32>(painter->renderHints());
  tofromBrush(ToFrom, stream, brush);
  tofromQFont(ToFrom, stream, font);
  tofromPen(ToFrom, stream, pen);
  tofromQtValue(ToFrom, stream, hints);
  if (ToFrom.isLoading()) {
    painter->setBrush(brush);
    painter->setFont(font);
    painter->setPen(pen);
    painter->setRenderHints(QPainter::RenderHints(hints), true);
  }
  ToFrom.tofromBinary32(stream, Width);
  ToFrom.tofromBinary32(stream, Height);
  tofromPen(ToFrom, stream, Pen);
  tofromBrush(ToFrom, stream, Brush);
  ToFrom.tofromBinaryFont(stream, Font);
  auto filter = static_cast<int32_t>(StretchFilter);
  ToFrom.tofromBinary32(stream, filter);
  // Checked before the cast, so that StretchFilter gets 0 or 1 and nothing else. The members above
  // are already overwritten by then: a throw leaves the target partly loaded.
  if (filter < sfFast || filter > sfNice) throw std::runtime_error("Invalid enum value: " + std::to_string(filter));
  StretchFilter = static_cast<TStretchFilter>(filter);
  ToFrom.tofromBinary32(stream, Reserved1);
  ToFrom.tofromBinary32(stream, Reserved2);
  ToFrom.tofromBinary32(stream, Reserved3);
  ToFrom.tofromBinary32(stream, Reserved4);
}

// --- TBitmap32 ---

TBitmap32::TBitmap32(QImage::Format format) : Format(format) { SetSize(0, 0); }

TBitmap32::~TBitmap32() {
  // The painter has to end before its image goes, and the base destructor asserts that no painter
  // is left.
  ClosePainter();
  LU_ASSERT(!Image.paintingActive());
  Image = QImage();
  LU_ASSERT(!Image.paintingActive());
}

void TBitmap32::OpenPainter() {
  painter = std::make_shared<TPainter>(&Image);
  // The painter has made the pixels this image's own; only now is their address stable.
  Bits = reinterpret_cast<uint32_t*>(Image.bits());
  // Counts in pixels of four bytes, the unit of Bits: a scan line of 400 bytes gives a stride of
  // 100.
  Stride = static_cast<int32_t>(Image.bytesPerLine() / 4);
}

void TBitmap32::ClosePainter() {
  // Users may still hold the painter; it must stop painting on the image all the same.
  if (painter && painter->isActive()) painter->end();
  painter.reset();
}

void TBitmap32::Changed() {}

void TBitmap32::SetSize(int32_t width, int32_t height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  // Closed even when the size stays the same, so the caller ends up with a painter in its default
  // state: a pen, font or clipping set on it before is gone.
  ClosePainter();
  if (!Image.isNull() && Image.width() == width && Image.height() == height) {
    OpenPainter();
  } else {
    // Holds on to the old pixels while Image is replaced. The new image starts uninitialised:
    // growing from 10 by 10 to 20 by 10 leaves the right half undefined until it is cleared or
    // drawn.
    const QImage old = Image;
    Image = QImage(width, height, Format);
    OpenPainter();
    if (!old.isNull()) {
      // Copied as they are, transparent pixels included.
      painter->setCompositionMode(QPainter::CompositionMode_Source);
      painter->drawImage(0, 0, old);
      painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }
  Width = width;
  Height = height;
}

void TBitmap32::Clear(uint32_t colour) {
  for (int32_t y = 0; y < Height; ++y) std::fill_n(Bits + static_cast<ptrdiff_t>(y) * Stride, Width, colour);
}

void TBitmap32::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  if (x1 == x2 && y1 == y2) {
    BlendPixel(x1, y1, colour);
    return;
  }
  TBitmap32Base::Line(x1, y1, x2, y2, colour);
}

void TBitmap32::SetPen(uint32_t colour, int32_t width, bool antialias) {
  TBitmap32Base::SetPen(colour, width, antialias);
  // Setting the same resolution again would still detach the image; the pixels must stay where Bits is.
  if (Image.dotsPerMeterX() != DotsPerMeter) Image.setDotsPerMeterX(DotsPerMeter);
  if (Image.dotsPerMeterY() != DotsPerMeter) Image.setDotsPerMeterY(DotsPerMeter);
}

void TBitmap32::Assign(const TBitmap32Base& source) {
  if (&source == this) {
    Changed();
    return;
  }
  // Ends painting outright, where the base version merely drops a reference: a painter held
  // elsewhere would otherwise still be active on the image replaced below.
  ClosePainter();
  TBitmap32Base::Assign(source);
  const auto* bitmap = lu::assert_cast<const TBitmap32>(&source);
  Format = bitmap->Format;
  // The pixels are shared at this point; asking for writable bits in OpenPainter gives this bitmap
  // its own copy.
  Image = bitmap->Image;
  OpenPainter();
}

void TBitmap32::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  // A refused stream leaves the bitmap its own size, which the pixel operations rely on.
  const auto keepSize = [this] {
    Width = Image.width();
    Height = Image.height();
  };
  try {
    tofromBase(ToFrom, stream);
  } catch (...) {
    keepSize();
    throw;
  }
  if (ToFrom.isLoading()) {
    // Refused before the image's bytes are read or decoded.
    const int64_t pixels = int64_t{Width} * Height;
    // The product is taken in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and pass the
    // limit. 8192 by 8192 is exactly the limit and is accepted.
    if (Width <= 0 || Height <= 0 || pixels > MaxStoredPixels) {
      keepSize();
      throw TLoadAttrCacheException("Stream Read Error");
    }
  }
  // The painter begins again on the image read or written: in its default state, as after SetSize.
  const auto reopen = [&] { OpenPainter(); };
  ClosePainter();
  try {
    std::string formatName;
    if (ToFrom.isSaving()) {
      // The stream carries the name and not the number: value 4 is written as Format_RGB32. The
      // table's order therefore has to follow the enum's values.
      const auto index = static_cast<size_t>(Format);
      formatName = index < FormatNames.size() ? std::string(FormatNames[index]) : std::string();
    }
    ToFrom.tofromBinaryString(stream, formatName);
    QByteArray bytes;
    if (ToFrom.isSaving()) {
      QDataStream out(&bytes, QIODevice::WriteOnly);
      out << Image;
      tofromQtBlob(ToFrom, stream, bytes);
    } else {
      // Starts after entry 0, so that Format_Invalid counts as not found. The position found is
      // the enum value again, 6 for Format_ARGB32_Premultiplied.
      const auto* found = std::find(FormatNames.begin() + 1, FormatNames.end(), formatName);
      if (found == FormatNames.end()) throw TLoadAttrCacheException("cache too old");
      const auto format = static_cast<QImage::Format>(found - FormatNames.begin());
      tofromQtBlob(ToFrom, stream, bytes);
      // Decoded into a local image; Format and Image change only after that succeeds, so a refused
      // stream leaves the old picture in place.
      QImage image = ReadStoredImage(bytes, Width, Height);
      Format = format;
      // The PNG reader chooses a pixel format by the file's content, which can differ from the
      // stored one.
      Image = image.format() == format ? std::move(image) : image.convertToFormat(format);
    }
  } catch (...) {
    keepSize();
    // The painter was closed above and has to be open again before the exception leaves, since
    // drawing and Bits depend on it.
    reopen();
    throw;
  }
  reopen();
}

TRect TBitmap32::BoundsRect() const { return TRect{0, 0, Width - 1, Height - 1}; }

void TBitmap32::BlendPixel(int32_t x, int32_t y, uint32_t colour) {
  if (x < 0 || y < 0 || x >= Width || y >= Height) return;
  uint32_t& pixel = Bits[static_cast<ptrdiff_t>(y) * Stride + x];
  const uint32_t a = colour >> 24;
  // Nothing to mix in: dividing by 256 would darken every channel by one.
  if (a == 0) {
    pixel |= 0xFF000000u;
    return;
  }
  const uint32_t keep = 255 - a;
  const auto channel = [&](int shift) {
    return ((((pixel >> shift) & 0xFF) * keep + ((colour >> shift) & 0xFF) * a) >> 8) << shift;
  };
  // With a = 128, an old channel of 100 and a new one of 200 give (100 * 127 + 200 * 128) >> 8 =
  // 149.
  pixel = 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// Mixes the four pixels around the point, first down the left and right columns by fy, then across
// by fx. At whole coordinates floor and ceil meet, both fractions are 0 and the pixel's own colour
// comes back.
uint32_t TBitmap32::SampleBilinear(float x, float y) const {
  const auto x0 = static_cast<int32_t>(std::floor(x));
  const auto x1 = static_cast<int32_t>(std::ceil(x));
  const auto y0 = static_cast<int32_t>(std::floor(y));
  const auto y1 = static_cast<int32_t>(std::ceil(y));
  const auto at = [this](int32_t px, int32_t py) -> uint32_t {
    if (px < 0 || py < 0 || px >= Width || py >= Height) return 0xFFFFFFFFu;
    return Bits[static_cast<ptrdiff_t>(py) * Stride + px];
  };
  const uint32_t p00 = at(x0, y0);
  const uint32_t p10 = at(x1, y0);
  const uint32_t p01 = at(x0, y1);
  const uint32_t p11 = at(x1, y1);
  const float fy = y - static_cast<float>(y0);
  const float fx = x - static_cast<float>(x0);
  uint32_t result = 0xFF000000u;
  for (int shift = 0; shift <= 16; shift += 8) {
    const auto c = [shift](uint32_t p) { return static_cast<float>((p >> shift) & 0xFF); };
    const auto left = static_cast<float>(static_cast<int32_t>(c(p00) * (1 - fy) + c(p01) * fy));
    const auto right = static_cast<float>(static_cast<int32_t>(c(p10) * (1 - fy) + c(p11) * fy));
    // Both columns are already cut to whole numbers: 100 on the left, 201 on the right and fx =
    // 0.25 give 125.25, stored as 125.
    const auto value = static_cast<int32_t>(left * (1 - fx) + right * fx);
    result |= static_cast<uint32_t>(std::clamp(value, 0, 255)) << shift;
  }
  return result;
}

// --- TBitmap32Painter ---

TBitmap32Painter::TBitmap32Painter(std::shared_ptr<TPainter> shared) { painter = std::move(shared); }

// Gives up this share before the base destructor's assertion; the painter lives on while the
// device's owner still holds it.
TBitmap32Painter::~TBitmap32Painter() { painter.reset(); }

void TBitmap32Painter::Changed() {}

void TBitmap32Painter::tofromStream(const TLoadSave& ToFrom, TStream& stream) { tofromBase(ToFrom, stream); }

void TBitmap32Painter::SetSize(int32_t width, int32_t height) { TBitmap32Base::SetSize(width, height); }

// Has no effect, as there are no pixels here to fill; a background has to be drawn with FillRect.
void TBitmap32Painter::Clear(uint32_t colour) { TBitmap32Base::Clear(colour); }

void TBitmap32Painter::Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
  TBitmap32Base::Line(x1, y1, x2, y2, colour);
}

void TBitmap32Painter::SetPen(uint32_t colour, int32_t width, bool antialias) {
  TBitmap32Base::SetPen(colour, width, antialias);
}

void TBitmap32Painter::Assign(const TBitmap32Base& source) {
  if (&source == this) {
    Changed();
    return;
  }
  // Comes before the painter is taken over, because the base version resets the painter and would
  // drop the new one.
  TBitmap32Base::Assign(source);
  painter = lu::assert_cast<const TBitmap32Painter>(&source)->painter;
}

}  // namespace DudizezAzevoz
