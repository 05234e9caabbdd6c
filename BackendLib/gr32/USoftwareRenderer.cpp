/*
 * Draws chart shapes onto one tile's bitmap by two routes: polygons and label text go through the
 * target's QPainter, while shadows and gradients work on single pixels and lines of a TBitmap32.
 * The drawing methods take the tile origin off first and then make whole pixels of the result,
 * mostly with the bounded helpers at the top. Left and Top therefore have to describe the target's
 * tile before a draw. DrawLabel passes its shadow on in chart coordinates, because DrawShadow
 * subtracts the origin itself. Between calls the renderer stores nothing; pen, brush and font
 * colour stay behind in the target.
 */
#include "gr32/USoftwareRenderer.h"

#include "gr32/UBitmap32.h"
#include "lu/assert_cast.h"
#include "model/UColorHSL.h"

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QPoint>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

// Pixel coordinates far beyond any tile stand for each other: they are held within this bound, so that
// no conversion overflows and no loop runs over pixels that no bitmap has. Not a number counts as 0.
constexpr double PixelBound = 1 << 24;

// The bound has to come before the cast, since converting a double outside the int32_t range is
// undefined. NaN is tested first because std::clamp would hand it back unchanged.
int32_t ToPixel(double value) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(value, -PixelBound, PixelBound));
}

// 2.3 truncates to 2, which is smaller, so the result is 3; -2.3 truncates to -2, which is already
// above it and stays. NaN fails the comparison below and ends as 0 in ToPixel.
int32_t Ceil(float value) {
  // Below 2^23 a float converts exactly and is whole or has a fraction that truncation drops.
  if (std::fabs(value) < 8388608.0f) {
    const auto whole = static_cast<int32_t>(value);
    return whole + (static_cast<float>(whole) < value ? 1 : 0);
  }
  return ToPixel(std::ceil(static_cast<double>(value)));
}

int32_t Round(double value) { return ToPixel(std::round(value)); }

// The steps k of [0, n) whose offset k + shift lies in [low, high].
std::pair<int32_t, int32_t> StepRange(int32_t n, int32_t shift, int64_t low, int64_t high) {
  // Solved for k the range is low - shift to high - shift. With n 10, shift -4, low 0 and high 3
  // it is steps 4 to 7, returned as {4, 8}.
  const int64_t from = std::max<int64_t>(0, low - shift);
  const int64_t to = std::min<int64_t>(n, high - shift + 1);
  // An empty result, also for a negative n, comes back with equal ends instead of reversed ones.
  return {static_cast<int32_t>(from), static_cast<int32_t>(std::max(from, to))};
}

// Replaces the colour's own alpha instead of multiplying by it; DrawShadow has already worked that
// alpha into u.
uint32_t WithAlpha(uint32_t colour, float alpha) {
  const auto a = static_cast<uint32_t>(std::clamp(std::lround(alpha), 0L, 255L));
  return (a << 24) | (colour & 0x00FFFFFFu);
}

// The transparency of step k of a shadow of n steps that starts at u.
float ShadowTransparency(int32_t u, float k, int32_t n) {
  // With a single step the division below would be by zero; 255 makes that step invisible.
  if (n < 2) return 255;
  // With u 124 and n 11, step 0 gives 124, step 5 gives 187 and step 10 gives 250. Distances in a
  // corner square can exceed n - 1, and the cap then holds them at 255, which is alpha 0.
  return std::min(255.0f, static_cast<float>(u) + static_cast<float>(250 - u) * k / static_cast<float>(n - 1));
}

}  // namespace

TRenderObject::~TRenderObject() = default;

// Not pure, so a renderer may leave it out; it then draws nothing where DrawFrame takes its
// shortcut for one pixel wide frames.
void TRenderObject::DrawRect(TBitmap32Base* /*target*/, double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/,
                             uint32_t /*colour*/, bool /*filled*/) {}

// The list is spent afterwards: drawing it again would subtract the origin twice. The outline is
// an open polyline, so a caller that wants it closed repeats the first point, whereas the fill
// closes itself.
void TSoftwareRenderer::DrawPolygon(std::vector<TFloatPoint>& points, bool fill, uint32_t colour, int32_t lineWidth,
                                    TBitmap32Base* target) {
  if (!target) return;
  for (TFloatPoint& point : points) {
    point.X = std::ceil(point.X - static_cast<float>(Left));
    point.Y = std::ceil(point.Y - static_cast<float>(Top));
  }
  // Lines along an axis stay crisp; anything slanted is antialiased.
  const bool sameX = std::all_of(points.begin(), points.end(), [&](const TFloatPoint& p) { return p.X == points[0].X; });
  // An empty list is fine here, as the predicate that reads points[0] never runs. The whole list
  // has to share one coordinate, so the outline of an upright rectangle counts as slanted.
  const bool sameY = std::all_of(points.begin(), points.end(), [&](const TFloatPoint& p) { return p.Y == points[0].Y; });
  const bool antialias = !(sameX || sameY);
  QPolygon polygon;
  for (const TFloatPoint& point : points) {
    const QPoint corner(ToPixel(point.X), ToPixel(point.Y));
    // Subdivided curves repeat their shared points, and rounding lets close points fall on one
    // pixel. Just neighbours are compared, so a closing point equal to the first one survives.
    if (polygon.isEmpty() || polygon.last() != corner) polygon << corner;
  }
  if (lineWidth > 0) {
    target->SetPen(colour, lineWidth, antialias);
    if (target->painter) target->painter->drawPolyline(polygon);
  }
  if (fill && target->painter) {
    QPainter& painter = *target->painter;
    target->Brush = QBrush(QColor::fromRgba(colour), Qt::SolidPattern);
    painter.setBrush(target->Brush);
    QPen pen = painter.pen();
    // Without this the painter's current pen would add an outline to the fill. The style goes back
    // to solid below because the pen stays in the painter.
    pen.setStyle(Qt::NoPen);
    painter.setPen(pen);
    painter.drawPolygon(polygon, Qt::WindingFill);
    pen.setStyle(Qt::SolidLine);
    painter.setPen(pen);
  }
}

void TSoftwareRenderer::DrawRect(TBitmap32Base* target, double x1, double y1, double x2, double y2, uint32_t colour,
                                 bool filled) {
  if (!target) return;
  // Halves away from zero.
  const int32_t l = Round(x1 - Left);
  const int32_t t = Round(y1 - Top);
  const int32_t r = Round(x2 - Left);
  const int32_t b = Round(y2 - Top);
  if (filled)
    target->FillRect(l, t, r, b, colour);
  else
    target->FrameRect(l, t, r + 1, b + 1, colour);
}

// The origin comes off before scaling, as it is in unscaled chart pixels. All edges round up, so
// two rectangles that share an edge value get the same pixel for it. The alpha is forced to
// opaque.
void TSoftwareRenderer::FillScaledRect(const TFloatRect& rect, uint32_t colour, uint32_t secondColour, bool useSecond,
                                       float scaleX, float scaleY, TBitmap32Base* target) {
  if (!target) return;
  const auto left = static_cast<float>(Left);
  const auto top = static_cast<float>(Top);
  target->FillRect(Ceil((rect.Left - left) * scaleX), Ceil((rect.Top - top) * scaleY),
                   Ceil((rect.Right - left) * scaleX), Ceil((rect.Bottom - top) * scaleY),
                   (useSecond ? secondColour : colour) | 0xFF000000u);
}

// Surrounds the rectangle with n fading steps: straight lines along the sides and rounded squares
// at the corners. With offset the shadow lies to the right and below, otherwise it goes all round,
// which is how DrawRectangleOverlay makes a glow. Pixels within X1 to X2 - 1 and Y1 to Y2 - 1 are
// left alone.
void TSoftwareRenderer::DrawShadow(const TFloatRect& rect, int32_t extentX, int32_t extentY, uint32_t colour,
                                   bool offset, float scaleX, float scaleY, TBitmap32Base* target) {
  if (!target) return;
  TBitmap32& bitmap = *lu::assert_cast<TBitmap32>(target);
  const float x1 = (rect.Left - static_cast<float>(Left)) * scaleX;
  const float x2 = (rect.Right - static_cast<float>(Left)) * scaleX;
  const float y1 = (rect.Top - static_cast<float>(Top)) * scaleY;
  const float y2 = (rect.Bottom - static_cast<float>(Top)) * scaleY;
  const int32_t m = std::min(Ceil(x2 - x1), Ceil(y2 - y1));
  // Extents are held far below the coordinate bound, so that the sums below stay in range.
  int32_t ex = std::clamp(Ceil(static_cast<float>(extentX) * scaleX), -(1 << 20), 1 << 20);
  int32_t ey = std::clamp(Ceil(static_cast<float>(extentY) * scaleY), -(1 << 20), 1 << 20);
  // The spare steps hide the strongest part under the rectangle. Extents 5 and 5 give n 8 and a
  // column shift of -2, so steps 0 and 1 are skipped and steps 2 to 7 fill the columns X2 to X2 +
  // 5.
  int32_t n = std::max(ex, ey) + 3;
  // A small node gets a shadow no deeper than itself.
  if (m < n) {
    n = m;
    ex = m - 2;
    ey = m - 3;
  }
  // Start transparency on a scale that ends at 250: alpha 255 gives 0, alpha 128 gives 250 * 127 /
  // 255, which is 124.
  const auto u = static_cast<int32_t>(250 * (255 - static_cast<int32_t>(colour >> 24)) / 255);
  const int32_t X1 = Ceil(x1);
  const int32_t X2 = Ceil(x2);
  const int32_t Y1 = Ceil(y1);
  const int32_t Y2 = Ceil(y2);
  const int32_t shiftX = offset ? 0 : ex;
  const int32_t shiftY = offset ? 0 : ey;

  const int32_t width = bitmap.Width;
  const int32_t height = bitmap.Height;
  // Steps whose lines lie outside the bitmap are left out: their pixels would be ignored.
  const int32_t columnShift = ex - n + 1;
  const int32_t rowShift = ey - n + 1;
  // Each pair of limits is the line's position solved for its offset c: X2 + c must lie in 0 to
  // width - 1, and so must X1 - 1 - c. The rows follow the same pattern with height.
  const auto [rightFrom, rightTo] = StepRange(n, columnShift, std::max<int64_t>(0, -int64_t{X2}), width - 1 - int64_t{X2});
  const auto [leftFrom, leftTo] = StepRange(n, columnShift, std::max<int64_t>(0, int64_t{X1} - width), int64_t{X1} - 1);
  const auto [bottomFrom, bottomTo] = StepRange(n, rowShift, std::max<int64_t>(0, -int64_t{Y2}), height - 1 - int64_t{Y2});
  const auto [topFrom, topTo] = StepRange(n, rowShift, std::max<int64_t>(0, int64_t{Y1} - height), int64_t{Y1} - 1);
  // Starts reversed so that include can just widen it. The result spans all sides, hence a step
  // may still be off the bitmap for one of them.
  int32_t kFrom = n;
  int32_t kTo = 0;
  const auto include = [&kFrom, &kTo](int32_t from, int32_t to) {
    if (from >= to) return;
    kFrom = std::min(kFrom, from);
    kTo = std::max(kTo, to);
  };
  include(rightFrom, rightTo);
  include(bottomFrom, bottomTo);
  if (!offset) {
    include(leftFrom, leftTo);
    include(topFrom, topTo);
  }
  for (int32_t k = kFrom; k < kTo; ++k) {
    const uint32_t step = WithAlpha(colour, 255.0f - ShadowTransparency(u, static_cast<float>(k), n));
    const int32_t c = k + columnShift;
    if (c >= 0) {
      // The straight part stops where the corner squares begin. With offset, Y1 10, Y2 40, ey 5
      // and n 8 it runs from 17 to 37, while the squares take 9 to 16 and 38 to 45. On a short
      // side the squares meet and from exceeds to.
      const int32_t from = Y1 - shiftY + n - 1;
      const int32_t to = Y2 + ey - n;
      if (from <= to) {
        bitmap.Line(X2 + c, from, X2 + c, to, step);
        if (!offset) bitmap.Line(X1 - 1 - c, from, X1 - 1 - c, to, step);
      }
    }
    const int32_t r = k + rowShift;
    if (r >= 0) {
      const int32_t from = X1 - shiftX + n - 1;
      const int32_t to = X2 + ex - n;
      if (from <= to) {
        bitmap.Line(from, Y2 + r, to, Y2 + r, step);
        if (!offset) bitmap.Line(from, Y1 - 1 - r, to, Y1 - 1 - r, step);
      }
    }
  }

  const int32_t cx = ex - n + 1;
  const int32_t cy = ey - n + 1;
  // The squares of the corners, n by n pixels (i, j) at (x0 + dx * i, y0 + dy * j); only the steps that
  // reach the bitmap in some square are visited.
  const auto span = [n](int32_t origin, int32_t direction, int32_t size) {
    // For direction -1, origin 258 and size 256 the first useful step is 3, which lands on pixel
    // 255.
    const int64_t o = origin;
    const int64_t from = direction > 0 ? std::max<int64_t>(0, -o) : std::max<int64_t>(0, o - size + 1);
    const int64_t to = direction > 0 ? std::min<int64_t>(n, size - o) : std::min<int64_t>(n, o + 1);
    return std::pair<int64_t, int64_t>{from, to};
  };
  const int32_t rightX = X2 + cx;
  const int32_t leftX = X1 - 1 - cx;
  const int32_t lowerLeftX = X1 - 1 - (shiftX - n + 1);
  const int32_t lowerY = Y2 + cy;
  const int32_t upperRightY = Y1 - shiftY + n - 2;
  const int32_t upperLeftY = Y1 - 1 - cy;
  int64_t iFrom = n;
  int64_t iTo = 0;
  int64_t jFrom = n;
  int64_t jTo = 0;
  const auto includeRange = [](std::pair<int64_t, int64_t> range, int64_t& from, int64_t& to) {
    if (range.first >= range.second) return;
    from = std::min(from, range.first);
    to = std::max(to, range.second);
  };
  includeRange(span(rightX, 1, width), iFrom, iTo);
  includeRange(span(lowerLeftX, -1, width), iFrom, iTo);
  includeRange(span(lowerY, 1, height), jFrom, jTo);
  includeRange(span(upperRightY, -1, height), jFrom, jTo);
  if (!offset) {
    includeRange(span(leftX, -1, width), iFrom, iTo);
    includeRange(span(upperLeftY, -1, height), jFrom, jTo);
  }
  for (auto i = static_cast<int32_t>(iFrom); i < iTo; ++i) {
    for (auto j = static_cast<int32_t>(jFrom); j < jTo; ++j) {
      // The distance from the inner corner plays the part of k, so the fade in the squares
      // continues that of the straight lines. The squares are summed in 64 bits because i * i can
      // pass the int32_t range.
      const float distance = std::sqrt(static_cast<float>(int64_t{i} * i + int64_t{j} * j)) + 0.1f;
      const uint32_t pixel = WithAlpha(colour, 255.0f - ShadowTransparency(u, distance, n));
      int32_t x = rightX + i;
      int32_t y = lowerY + j;
      if (x >= X2 || y >= Y2) bitmap.BlendPixel(x, y, pixel);
      y = upperRightY - j;
      // The last condition keeps this square off the rows of the lower right one, which starts at
      // Y2 + ey - n + 1. Pixels in both would be blended twice and come out too dark.
      if ((x >= X2 || y <= Y1 - 1) && y <= Y2 + ey - n) bitmap.BlendPixel(x, y, pixel);
      if (!offset) {
        x = leftX - i;
        y = upperLeftY - j;
        if (x <= X1 - 1 || y <= Y1 - 1) bitmap.BlendPixel(x, y, pixel);
      }
      x = lowerLeftX - i;
      y = lowerY + j;
      if (x <= X1 - 1 || y >= Y2) bitmap.BlendPixel(x, y, pixel);
    }
  }
}

// Shifts the lightness of pixels already on the bitmap, so whatever it shades has to be drawn
// first.
void TSoftwareRenderer::DrawGradient(const TFloatRect& rectA, const TFloatRect& rectB, int32_t intensity,
                                     int32_t extentMode, int32_t kind, float scaleX, float scaleY,
                                     TBitmap32Base* target) {
  if (!target) return;
  TBitmap32& bitmap = *lu::assert_cast<TBitmap32>(target);
  const float K = static_cast<float>(255 - intensity) / 1200.0f;
  // Without darkening every pixel would come back as it was.
  if (K == 0) return;
  const auto toTile = [this](TFloatRect rect) {
    rect.Left -= static_cast<float>(Left);
    rect.Right -= static_cast<float>(Left);
    rect.Top -= static_cast<float>(Top);
    rect.Bottom -= static_cast<float>(Top);
    return rect;
  };
  const TFloatRect a = toTile(rectA);
  const TFloatRect b = toTile(rectB);
  int32_t wg = bitmap.Width;
  int32_t hg = bitmap.Height;
  int32_t ox = 0;
  int32_t oy = 0;
  // The ramp stretches over the whole bitmap for 0, over rectA for 1 and over rectB for other
  // values. This sets just its scale and start; the pixels touched are chosen by area below.
  if (extentMode != 0) {
    const TFloatRect& e = extentMode == 1 ? a : b;
    wg = Ceil(e.Right * scaleX - e.Left * scaleX);
    hg = Ceil(e.Bottom * scaleY - e.Top * scaleY);
    ox = Ceil(e.Left * scaleX);
    oy = Ceil(e.Top * scaleY);
  }
  // An empty extent has no gradient (and would divide by zero).
  if (wg <= 0 || hg <= 0) return;
  // Half the range is added back so that the middle keeps its lightness. Intensity 135 gives K
  // 0.1, and a linear ramp then goes from +0.05 at its start to -0.05 at its end.
  const float P = kind == 2 ? std::sqrt(1.3f) * K * 0.5f : K * 0.5f;
  const bool wholeA = a.Left == 0 && a.Top == 0 && a.Right == static_cast<float>(bitmap.Width) &&
                      a.Bottom == static_cast<float>(bitmap.Height);
  const TFloatRect& area = wholeA ? a : b;
  // Clamping to the bitmap is what keeps the direct writes through Bits in range.
  const int32_t fromX = std::max(Ceil(area.Left * scaleX), 0);
  const int32_t toX = std::min(Ceil(area.Right * scaleX), bitmap.Width);
  const int32_t fromY = std::max(Ceil(area.Top * scaleY), 0);
  const int32_t toY = std::min(Ceil(area.Bottom * scaleY), bitmap.Height);
  const auto fw = static_cast<float>(wg);
  const auto fh = static_cast<float>(hg);
  for (int32_t y = fromY; y < toY; ++y) {
    uint32_t* line = bitmap.Bits + static_cast<ptrdiff_t>(y) * bitmap.Stride;
    const float dy = static_cast<float>(y - oy) / fh;
    for (int32_t x = fromX; x < toX; ++x) {
      const float dx = static_cast<float>(x - ox) / fw;
      float d = 0;
      if (kind == 1)
        d = dx * K;
      else if (kind == 0)
        d = dy * K;
      else
        d = K * std::sqrt(1.3f * dy * dy + dx * dx);
      const THSL hsl = RGBToHSL(line[x]);
      // The result is opaque, whatever alpha the pixel had.
      line[x] = HSLToRGB(hsl.Hue, hsl.Saturation, std::clamp(hsl.Lightness - d + P, 0.0f, 1.0f)) | 0xFF000000u;
    }
  }
}

int32_t TSoftwareRenderer::DrawLabel(const IModelSettings* colors, const std::string& text, const TRect& textRect,
                                     TDrawTextParams flags, TBitmap32Base* target, bool box, bool frame,
                                     uint32_t boxColour, uint32_t frameColour, bool shadow, uint32_t shadowColour,
                                     int32_t shadowExtentX, int32_t shadowExtentY, const TRect& boxRect,
                                     bool vertical) {
  // A shadow is blended into pixels: a target that only shares a painter (a PDF page) has none to blend.
  if (shadow && box && dynamic_cast<TBitmap32*>(target) != nullptr) {
    // The same margins as the frame below, so the shadow starts at the frame's edge. It has to be
    // drawn before the box.
    const TFloatRect around{static_cast<float>(boxRect.Left - 4), static_cast<float>(boxRect.Top - 2),
                            static_cast<float>(boxRect.Right + 3), static_cast<float>(boxRect.Bottom + 3)};
    DrawShadow(around, shadowExtentX, shadowExtentY, shadowColour, true, 1, 1, target);
  }
  if (!target) return -1;
  // A call that just measures text must not paint a box.
  if (box && !flags.Contains(dtCALCRECT)) {
    const int32_t l = boxRect.Left - Left;
    const int32_t t = boxRect.Top - Top;
    const int32_t r = boxRect.Right - Left;
    const int32_t b = boxRect.Bottom - Top;
    target->FillRect(l - 3, t - 1, r + 2, b + 2, boxColour);
    if (frame) target->FrameRect(l - 4, t - 2, r + 3, b + 3, frameColour | 0xFF000000u);
  }
  target->SetFontColor(colors);
  // Box and frame are already on the target by now; without a painter just the text is left out,
  // and the result is still 1.
  if (!target->painter) return 1;
  TRect tile{textRect.Left - Left, textRect.Top - Top, textRect.Right - Left, textRect.Bottom - Top};
  DrawTextRect(*target->painter, tile, flags, text, vertical, nullptr, nullptr, target->KeptLayouts);
  return 1;
}

}  // namespace DudizezAzevoz
