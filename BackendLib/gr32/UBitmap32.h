#pragma once

// The drawing targets of every renderer: a bitmap that owns its pixels and a painter opened on them,
// and a target that draws through a painter shared with the owner of another paint device (a PDF page).

#include "gr32/UDrawText.h"
#include "gr32/UGeometry.h"
#include "model/UFontSettings.h"

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QPen>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelSettings;
class TLoadSave;
class TStream;

// The painter shared between a target and its users; the last reference ends painting on the device.
using TPainter = QPainter;

// How DrawImage scales.
enum TStretchFilter : int32_t { sfFast = 0, sfNice = 1 };

// Colours are 0xAARRGGBB throughout; rectangles are left, top, right, bottom with right and bottom
// exclusive unless an operation says otherwise.
class TBitmap32Base {
 public:
  // All drawing goes through it; empty while no painting is possible.
  std::shared_ptr<TPainter> painter;
  int32_t Width = 0;
  int32_t Height = 0;
  // Last set by SetPen; the brush is always no brush.
  QPen Pen;
  QBrush Brush;
  TFontSettings Font;
  TStretchFilter StretchFilter = sfFast;
  // Lent by a caller that measures a text and then draws it (a label): the text calls on this target keep
  // their line layouts there. Null otherwise; never owned, copied or stored.
  TTextLayouts* KeptLayouts = nullptr;
  // Carried by Assign and the stream form; nothing else reads them.
  int32_t Reserved1 = 0;
  int32_t Reserved2 = 0;
  int32_t Reserved3 = 0;
  int32_t Reserved4 = 0;

  TBitmap32Base() = default;
  TBitmap32Base(const TBitmap32Base&) = delete;
  TBitmap32Base& operator=(const TBitmap32Base&) = delete;

  virtual void Changed();
  // Binary modes only. A painter is required (assertion).
  virtual void tofromStream(const TLoadSave& ToFrom, TStream& stream) = 0;
  // No painter may be left (assertion).
  virtual ~TBitmap32Base();
  virtual void SetSize(int32_t width, int32_t height);
  virtual void Clear(uint32_t colour);
  // Antialiased unless horizontal or vertical.
  virtual void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
  virtual void SetPen(uint32_t colour, int32_t width, bool antialias);
  // Font, stretch filter, reserved values and size; not pen and brush.
  virtual void Assign(const TBitmap32Base& source);

  // Alpha included; nothing for an empty rectangle.
  void FillRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
  // A one-pixel outline of columns x1 to x2 - 1 and rows y1 to y2 - 1.
  void FrameRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
  // sfNice scales smoothly to the rectangle; sfFast covers it with right and bottom inclusive.
  void DrawImage(const QImage& image, const TRect& rect);
  // The pen in the font's colour, resolved through the context's colour catalogue (the custom value
  // without one), and the font when the record was applied.
  void SetFontColor(const IModelSettings* colors);
  // SetFontColor, then DrawTextRect on a copy of the rectangle.
  void Textout(const IModelSettings* colors, const TRect& rect, TDrawTextParams flags, const std::string& text,
               bool vertical = false, TRect* calcRect = nullptr, std::vector<std::string>* linesOut = nullptr);
  void Textout(const IModelSettings* colors, const std::string& text, TDrawTextParams flags, const TRect& rect);
  // In the record's font.
  int32_t TextWidth(const std::string& text);
  int32_t TextHeight();

 protected:
  // The part that both targets write: painter state, size, pen, brush, font, filter, reserved values.
  void tofromBase(const TLoadSave& ToFrom, TStream& stream);
};

// Owns its pixels and a painter open on them from construction (1 by 1) to destruction; Bits and Stride
// give the pixels directly and are taken again whenever Image is replaced.
class TBitmap32 : public TBitmap32Base {
 public:
  uint32_t* Bits = nullptr;
  // Pixels from one scan line to the next.
  int32_t Stride = 0;
  QImage::Format Format = QImage::Format_RGB32;
  QImage Image;

  // Layers are Format_RGB32, icons Format_ARGB32_Premultiplied.
  explicit TBitmap32(QImage::Format format = QImage::Format_RGB32);
  ~TBitmap32() override;

  void Changed() override;
  // Refuses sizes, formats and image data that do not belong to a bitmap before allocating.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  // Sizes of 0 or less count as 1; the old pixels stay at the top-left.
  void SetSize(int32_t width, int32_t height) override;
  // The raw value in every pixel.
  void Clear(uint32_t colour) override;
  // A line from a point to itself blends that pixel.
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) override;
  void SetPen(uint32_t colour, int32_t width, bool antialias) override;
  // The source must be a TBitmap32; the pixels are shared until either side writes.
  void Assign(const TBitmap32Base& source) override;

  // (0, 0, Width - 1, Height - 1).
  TRect BoundsRect() const;
  // Each of red, green and blue becomes (old * (255 - a) + new * a) >> 8; alpha becomes 255. Outside
  // positions are ignored.
  void BlendPixel(int32_t x, int32_t y, uint32_t colour);
  // Pixels outside read as white; the result is opaque.
  uint32_t SampleBilinear(float x, float y) const;

 private:
  // Opens the painter on Image and takes Bits and Stride again.
  void OpenPainter();
  void ClosePainter();
};

// Owns no pixels: draws through a painter shared with the owner of the paint device.
class TBitmap32Painter : public TBitmap32Base {
 public:
  TBitmap32Painter() = default;
  explicit TBitmap32Painter(std::shared_ptr<TPainter> shared);
  ~TBitmap32Painter() override;

  void Changed() override;
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  void SetSize(int32_t width, int32_t height) override;
  void Clear(uint32_t colour) override;
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) override;
  void SetPen(uint32_t colour, int32_t width, bool antialias) override;
  // The source must be a TBitmap32Painter; the painter becomes shared with it.
  void Assign(const TBitmap32Base& source) override;
};

// Toolkit values as length-prefixed blobs of their data-stream form.
void tofromPen(const TLoadSave& ToFrom, TStream& stream, QPen& pen);
void tofromBrush(const TLoadSave& ToFrom, TStream& stream, QBrush& brush);

}  // namespace DudizezAzevoz
