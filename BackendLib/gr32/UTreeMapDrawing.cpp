/*
 * Turns layout geometry into point lists and hands them to a TRenderObject, and maps points and
 * bitmaps between a rectangular layout and a disc. Curves are cut into pieces after the coordinate
 * transform, so their smoothness is judged in the transformed picture. Connectors and frames
 * gather points through AddPoint and end in DrawPolygon, except for plain thin lines and
 * rectangles, which take shorter routes. DrawPolygon may move the points in place, so a list has
 * to be cleared or dropped once drawn. DrawRectangleOverlay sits on top and stacks fill, shadow,
 * gradient, glow and border in that order.
 */
#include "gr32/UTreeMapDrawing.h"

#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr float Pi = std::numbers::pi_v<float>;

// 2.5 becomes 3 and -2.5 becomes -3.
int32_t RoundHalfAway(float value) {
  return static_cast<int32_t>(value >= 0 ? std::trunc(value + 0.5f) : std::trunc(value - 0.5f));
}

TFloatRect Transposed(const TFloatRect& r) { return {r.Top, r.Left, r.Bottom, r.Right}; }

bool Finite(TFloatPoint p) { return std::isfinite(p.X) && std::isfinite(p.Y); }

// The straight piece between two points as DrawEdge and the frames add it: from parameter 1 to 0.
void AddStraightEdge(TFloatPoint from, TFloatPoint to, const TCoordinateTransform& transform, TPointList& points) {
  // A straight curve has its start at parameter 1, so running from 1 to 0 adds the points in the
  // order from, to. DrawFrame needs that order to chain its edges.
  AddTransformedCurve(from.X, to.X - from.X, from.Y, to.Y - from.Y, 1, 0, transform, points, 1, ltStraight);
}

}  // namespace

void PolarFromLayout(float x, float y, const TFloatRect& r, float& outX, float& outY) {
  const float a = (r.Right - r.Left) / 2;
  const float b = (r.Bottom - r.Top) / 2;
  // Too small for a disc; everything falls on the centre, which also avoids dividing by a zero
  // half size.
  if (std::min(a, b) <= 1) {
    outX = r.Left + a;
    outY = r.Top + b;
    return;
  }
  const float u = std::fabs((x - r.Left) / 2);
  // The smaller half size is the outer radius, so the disc fits into r in both directions.
  const float radius = b >= a ? std::sqrt(u * a) : std::sqrt(u / a) * b;
  const float angle = (y - r.Top) / b * Pi;
  outX = r.Left + a + std::sin(angle) * radius;
  outY = r.Top + b - std::cos(angle) * radius;
}

// The inverse of PolarFromLayout for points at least half a pixel inside the disc. On failure both
// outputs are -1, so a caller should go by the return value.
bool LayoutFromPolar(float x, float y, float& outX, float& outY, const TFloatRect& r) {
  const float a = (r.Right - r.Left) / 2;
  const float b = (r.Bottom - r.Top) / 2;
  const float dx = x - r.Left - a;
  const float dy = y - r.Top - b;
  const float d2 = dx * dx + dy * dy;
  const float inside = std::min(a, b) - 0.5f;
  // Also refuses a NaN point: nothing compares true with it.
  if (!(d2 <= inside * inside)) {
    outX = -1;
    outY = -1;
    return false;
  }
  float along = 0;
  if (dx > 0) {
    // atan covers just half a turn, so the sign of dx picks the half. For dx 35.36, dy 0 and b 50
    // this gives 25, the y that PolarFromLayout started from; the left half adds one more b.
    along = (std::atan(dy / dx) / Pi + 0.5f) * b;
  } else if (dx < 0) {
    along = (std::atan(dy / dx) / Pi + 1.5f) * b;
  } else {
    // Straight down is half a turn. Straight up, and the centre itself, count as the full turn and
    // not as 0.
    along = dy > 0 ? b : 2 * b;
  }
  outY = r.Top + along;
  if (a == 0 || b == 0) {
    outX = r.Left + x;
  } else if (b < a) {
    const float ratio = std::sqrt(d2) / b;
    outX = r.Left + ratio * ratio * 2 * a;
  } else {
    // Undoes the square root: a squared distance of 1250 with a 50 gives x 50 again.
    outX = r.Left + d2 * 2 / a;
  }
  return true;
}

// Swaps the axes of point, rectangle and results alike, so here x becomes the angle and y the
// distance.
bool LayoutFromPolarTransposed(float x, float y, float& outX, float& outY, const TFloatRect& r) {
  return LayoutFromPolar(y, x, outY, outX, Transposed(r));
}

// Except for ltRightAngle, parameter 0 is the far corner (x0 + width, y0 + height) and 1 is (x0,
// y0). The right angle runs the other way, from (x0, y0) at 0. Closed paths are unaffected, as
// they go through the range in both directions.
TFloatPoint CurvePoint(float x0, float width, float y0, float height, float t, TLineType type) {
  switch (type.ToInt()) {
    case ltQuarterEllips: {
      const float s = (1 - t) * Pi / 2;
      return {x0 + std::sin(s) * width, y0 + height - std::cos(s) * height};
    }
    case ltCosine:
      return {x0 + (std::cos(Pi * t) + 1) / 2 * width, y0 + height - height * t};
    case ltCosine2:
      return {x0 + width - width * t, y0 + (std::cos(Pi * t) + 1) / 2 * height};
    case ltRightAngle:
      // A quarter of the range goes to half the height, the middle half crosses the width, and the
      // last quarter finishes the height.
      if (t < 0.25f) return {x0, y0 + 2 * height * t};
      if (t < 0.75f) return {x0 + 2 * (t - 0.25f) * width, y0 + height / 2};
      return {x0 + width, y0 + height / 2 + 2 * (t - 0.75f) * height};
    default:
      return {x0 + (1 - t) * width, y0 + (1 - t) * height};
  }
}

// Halves the parameter range until the transformed midpoint is within half a pixel of the chord's
// middle. Depth starts at 1 and falls by one per level, which bounds the recursion even where the
// transform gives no number and no piece ever counts as flat.
void AddTransformedCurve(float x0, float width, float y0, float height, float t0, float t1,
                         const TCoordinateTransform& transform, TPointList& points, int32_t depth, TLineType type) {
  const float tm = (t0 + t1) / 2;
  const TFloatPoint p0 = CurvePoint(x0, width, y0, height, t0, type);
  const TFloatPoint p1 = CurvePoint(x0, width, y0, height, t1, type);
  const TFloatPoint pm = CurvePoint(x0, width, y0, height, tm, type);
  const TFloatPoint q0 = transform(p0.X, p0.Y);
  const TFloatPoint q1 = transform(p1.X, p1.Y);
  const TFloatPoint qm = transform(pm.X, pm.Y);
  const float ex = qm.X - (q0.X + q1.X) / 2;
  const float ey = qm.Y - (q0.Y + q1.Y) / 2;
  const bool flat = ex * ex + ey * ey <= 0.25f;
  // The first level is not accepted as flat, because an S-shaped cosine curve has its midpoint
  // exactly on the chord and would be drawn as a straight line.
  if ((flat && depth < 1) || depth <= 1 - MaxCurveLevels) {
    AddPoint(points, q0);
    AddPoint(points, q1);
    return;
  }
  // The midpoint fell on an end, so halving leads no further. A curve whose two ends coincide adds
  // no points this way, and callers have to cope with an empty list.
  if (pm == p1 || pm == p0) return;
  AddTransformedCurve(x0, width, y0, height, t0, tm, transform, points, depth - 1, type);
  // Both halves usually add this point too; DrawPolygon of the software renderer drops such
  // neighbouring repeats.
  AddPoint(points, qm);
  AddTransformedCurve(x0, width, y0, height, tm, t1, transform, points, depth - 1, type);
}

void AddCurve(TFloatPoint from, TFloatPoint to, const TCoordinateTransform& transform, TPointList& points,
              TLineType type) {
  AddTransformedCurve(from.X, to.X - from.X, from.Y, to.Y - from.Y, 0, 1, transform, points, 1, type);
}

void AddCurveBackward(TFloatPoint from, TFloatPoint to, const TCoordinateTransform& transform, TPointList& points,
                      TLineType type) {
  AddTransformedCurve(from.X, to.X - from.X, from.Y, to.Y - from.Y, 1, 0, transform, points, 1, type);
}

// Points that the transform could not place are skipped, so the line joins their neighbours
// directly.
void AddPoint(TPointList& points, TFloatPoint point) {
  if (Finite(point)) points.push_back(point);
}

TFloatRect ToRendererRect(const TRenderObject& renderer, const TFloatRect& rect) {
  const auto left = static_cast<float>(renderer.Left);
  const auto top = static_cast<float>(renderer.Top);
  return {rect.Left - left, rect.Top - top, rect.Right - left, rect.Bottom - top};
}

// Curves are added there and back, which gives a closed path without area. An untransformed
// straight connector needs just its two ends.
void AddConnector(TPointList& points, const TFloatRect& r, const TCoordinateTransform& transform, bool transformed,
                  TLineType type, TLineStyle style) {
  if (style == lsNone) return;
  const TFloatPoint from{r.Left, r.Top};
  const TFloatPoint to{r.Right, r.Bottom};
  if (transformed || type != ltStraight) {
    AddCurve(from, to, transform, points, type);
    AddCurveBackward(from, to, transform, points, type);
    return;
  }
  AddPoint(points, transform(to.X, to.Y));
  AddPoint(points, transform(from.X, from.Y));
}

void DrawConnector(TRenderObject& renderer, TBitmap32Base* bitmap, const TFloatRect& r,
                   const TCoordinateTransform& transform, uint32_t colour, int32_t width, bool transformed,
                   TLineType type, TLineStyle style) {
  if (style == lsNone) return;
  TPointList points;
  // A stippled connector goes one way and is drawn dashed: the outline path there and back has no dash,
  // so the stored default style of empty connectors would draw solid: a plainly wrong picture.
  if (style == lsStippleDefault) {
    // One way only: dashes drawn there and back along a curve would not line up.
    const TFloatPoint from{r.Left, r.Top};
    const TFloatPoint to{r.Right, r.Bottom};
    if (transformed || type != ltStraight) {
      AddCurve(from, to, transform, points, type);
    } else {
      AddPoint(points, transform(to.X, to.Y));
      AddPoint(points, transform(from.X, from.Y));
    }
  } else {
    AddConnector(points, r, transform, transformed, type, style);
  }
  DrawStyledPolyline(renderer, points, colour, width, style, bitmap);
}

// Walks along the points and alternates dashes and gaps of StippleDash each, which must be above
// zero or the inner loop would not end. What is left of a dash or gap carries over to the next
// segment, so the pattern does not restart at corners.
void DrawStyledPolyline(TRenderObject& renderer, TPointList& points, uint32_t colour, int32_t width, TLineStyle style,
                        TBitmap32Base* bitmap) {
  if (style == lsNone || points.empty()) return;
  if (style != lsStippleDefault) {
    renderer.DrawPolygon(points, false, colour, width, bitmap);
    return;
  }
  TPointList dash;
  bool drawing = true;
  float left = StippleDash;
  const auto finishDash = [&] {
    // A dash needs two points to be a line. The list is emptied after drawing because the renderer
    // may have moved its points.
    if (drawing && dash.size() >= 2) renderer.DrawPolygon(dash, false, colour, width, bitmap);
    dash.clear();
  };
  dash.push_back(points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    TFloatPoint from = points[i - 1];
    const TFloatPoint to = points[i];
    float length = std::hypot(to.X - from.X, to.Y - from.Y);
    while (length > left) {
      // Both from and length shrink with each cut, so t is a share of the remaining distance. A
      // segment of 2.5 dash lengths gives a dash, a gap and half a dash, and left keeps the other
      // half.
      const float t = left / length;
      from = {from.X + (to.X - from.X) * t, from.Y + (to.Y - from.Y) * t};
      length -= left;
      if (drawing) dash.push_back(from);
      finishDash();
      drawing = !drawing;
      left = StippleDash;
      if (drawing) dash.push_back(from);
    }
    left -= length;
    if (drawing) dash.push_back(to);
  }
  // The path may end in the middle of a dash, which is still waiting to be drawn.
  finishDash();
}

// With drawNow false the edge is added to points and the caller draws the list. The thin upright
// case is different: it goes onto the bitmap at once, whatever drawNow says, and leaves points as
// they were.
void DrawEdge(TRenderObject& renderer, TFloatPoint from, TFloatPoint to, bool drawNow, TBitmap32Base* bitmap,
              uint32_t colour, const TCoordinateTransform& transform, bool fill, TPointList& points, int32_t width,
              bool transformed) {
  const bool axisParallel = from.X == to.X || from.Y == to.Y;
  if (!transformed && axisParallel && width <= 1) {
    if (bitmap == nullptr) return;
    const auto left = static_cast<float>(renderer.Left);
    const auto top = static_cast<float>(renderer.Top);
    bitmap->Line(static_cast<int32_t>(from.X - left), static_cast<int32_t>(from.Y - top),
                 static_cast<int32_t>(to.X - left), static_cast<int32_t>(to.Y - top), colour);
    return;
  }
  AddStraightEdge(from, to, transform, points);
  if (!drawNow) return;
  renderer.DrawPolygon(points, fill, colour, width, bitmap);
  points.clear();
}

// Draws the outline or, with fill, the area. The overlay's side switches count for outlines; a
// fill uses all four corners.
void DrawFrame(TRenderObject& renderer, TBitmap32Base* bitmap, TFloatRect r, const TCoordinateTransform& transform,
               uint32_t colour, int32_t width, bool transformed, bool fill, const TRectangleDrawSettings& overlay) {
  if (!transformed) {
    // Keeps a thick line within the chart: with a width of 3 and a chart 200 wide, Left is at
    // least 3 and Right at most 197. Transformed rectangles are not clamped, as their coordinates
    // are not yet positions on the chart.
    const auto inset = static_cast<float>(width);
    r.Left = std::max(std::ceil(r.Left), inset);
    r.Top = std::max(std::ceil(r.Top), inset);
    r.Right = std::min(std::ceil(r.Right), static_cast<float>(renderer.ChartWidth) - inset);
    r.Bottom = std::min(std::ceil(r.Bottom), static_cast<float>(renderer.ChartHeight) - inset);
  }
  const bool allSides = fill || (overlay.LineLeft && overlay.LineRight && overlay.LineTop && overlay.LineBottom);
  if (allSides && !transformed && width == 1) {
    // Clamping can turn the rectangle round: at width 1 a Left of -10 becomes 1 while a Right of
    // -5 stays. Sorting gives DrawRect its corners in order.
    const float left = std::ceil(std::min(r.Left, r.Right));
    const float right = std::ceil(std::max(r.Left, r.Right));
    const float top = std::ceil(std::min(r.Top, r.Bottom));
    const float bottom = std::ceil(std::max(r.Top, r.Bottom));
    renderer.DrawRect(bitmap, left, top, right, bottom, colour, fill);
    return;
  }
  const TFloatPoint topLeft{r.Left, r.Top};
  const TFloatPoint topRight{r.Right, r.Top};
  const TFloatPoint bottomLeft{r.Left, r.Bottom};
  const TFloatPoint bottomRight{r.Right, r.Bottom};
  TPointList points;
  // The four edges run round the rectangle into one list that ends where it began, so the outline
  // is closed and can be filled.
  if (allSides) {
    DrawEdge(renderer, topRight, bottomRight, false, bitmap, colour, transform, fill, points, width, transformed);
    DrawEdge(renderer, bottomRight, bottomLeft, false, bitmap, colour, transform, fill, points, width, transformed);
    DrawEdge(renderer, bottomLeft, topLeft, false, bitmap, colour, transform, fill, points, width, transformed);
    DrawEdge(renderer, topLeft, topRight, false, bitmap, colour, transform, fill, points, width, transformed);
    if (!points.empty()) renderer.DrawPolygon(points, fill, colour, width, bitmap);
    return;
  }
  // Without a bottom or right line the remaining sides end one pixel earlier. The corners are
  // taken again below because of this.
  if (!overlay.LineBottom) r.Bottom -= 1;
  if (!overlay.LineRight) r.Right -= 1;
  const TFloatPoint tl{r.Left, r.Top};
  const TFloatPoint tr{r.Right, r.Top};
  const TFloatPoint bl{r.Left, r.Bottom};
  const TFloatPoint br{r.Right, r.Bottom};
  // Sides are drawn one by one here; in a shared list a missing side would be bridged by a line.
  if (overlay.LineRight) DrawEdge(renderer, tr, br, true, bitmap, colour, transform, fill, points, width, transformed);
  if (overlay.LineBottom) DrawEdge(renderer, br, bl, true, bitmap, colour, transform, fill, points, width, transformed);
  if (overlay.LineLeft) DrawEdge(renderer, bl, tl, true, bitmap, colour, transform, fill, points, width, transformed);
  if (overlay.LineTop) DrawEdge(renderer, tl, tr, true, bitmap, colour, transform, fill, points, width, transformed);
}

void DrawRectangleOverlay(TRenderObject& renderer, TBitmap32Base* bitmap, const TRectangleDrawSettings& overlay,
                          const TCoordinateTransform& transform, const TFloatRect& r, int32_t defaultWidth,
                          bool transformed) {
  // An overlay width of 0 means the default, held to 3, so a default of 8 draws 3 wide. If the
  // result is still 0, nothing is drawn, not even fill or shadow.
  const int32_t width = overlay.RectangleWidth != 0 ? overlay.RectangleWidth : std::min(defaultWidth, 3);
  if ((r.Left == r.Right && r.Top == r.Bottom) || width == 0) return;
  if (overlay.FillRectangle)
    DrawFrame(renderer, bitmap, r, transform, overlay.FillRectColor, width, transformed, true, overlay);
  // These effects work on upright rectangles and are left out under a transform. The gradient
  // follows the fill because it alters existing pixels, and the border comes last so that neither
  // gradient nor glow covers it. Glow does not depend on the renderer's shadow setting.
  if (!transformed) {
    if (overlay.DisplayShadow && renderer.DisplayShadows)
      renderer.DrawShadow(r, overlay.ShadowWidth, overlay.ShadowHeight, overlay.ShadowColor, true, 1, 1, bitmap);
    if (overlay.DisplayGradient && renderer.DisplayGradients)
      renderer.DrawGradient(r, r, overlay.GradientTransparency, overlay.GradientScope, overlay.GradientStyle, 1, 1,
                            bitmap);
    if (overlay.DisplayGlow)
      renderer.DrawShadow(r, overlay.GlowSize, overlay.GlowSize, overlay.GlowColor, false, 1, 1, bitmap);
  }
  if (overlay.DisplayBorder)
    DrawFrame(renderer, bitmap, r, transform, overlay.RectangleColor, width, transformed, false, overlay);
}

// Goes over the target pixels and asks the inverse mapping where each one comes from, so the
// warped picture has no holes between pixels.
void WarpBitmap(const TRenderObject& renderer, int32_t recordIndex, const TBitmap32Base* source,
                TBitmap32Base* target, const TFloatRect& area, const TAreaMapping& inverse, float a, float b, float c,
                float d) {
  const auto* from = dynamic_cast<const TBitmap32*>(source);
  auto* to = dynamic_cast<TBitmap32*>(target);
  if (from == nullptr || to == nullptr || !inverse) return;
  // A zero scale gives an end row or column of 0, so the loops do not run and the divisions by sx
  // and sy are not reached.
  const float sx = a > 0 ? c / a : 0;
  const float sy = b > 0 ? d / b : 0;
  const auto left = static_cast<float>(renderer.Left);
  const auto top = static_cast<float>(renderer.Top);
  // Computed in double: a huge area must clamp to the target, not overflow the int.
  const auto firstRow = static_cast<int32_t>(std::max(0.0, std::ceil(double(area.Top - top) * sy)));
  const auto endRow = static_cast<int32_t>(std::min(double(to->Height), std::ceil(double(area.Bottom - top) * sy)));
  const auto firstColumn = static_cast<int32_t>(std::max(0.0, std::ceil(double(area.Left - left) * sx)));
  const auto endColumn =
      static_cast<int32_t>(std::min(double(to->Width), std::ceil(double(area.Right - left) * sx)));
  const TFloatRect rendererArea = ToRendererRect(renderer, area);
  // Last source column of the area. Taking off 0.01 makes an exact half round down: width 100.5
  // counts as 100, which with c 1 gives 99.
  const float lastX = static_cast<float>(RoundHalfAway(area.Width() - 0.01f)) * c - 1;
  const float lastY = static_cast<float>(RoundHalfAway(area.Height() - 0.01f)) * d - 1;
  const auto sourceWidth = static_cast<float>(from->Width);
  const auto sourceHeight = static_cast<float>(from->Height);
  for (int32_t i = firstRow; i < endRow; ++i) {
    uint32_t* row = to->Bits + static_cast<std::ptrdiff_t>(i) * to->Stride;
    for (int32_t j = firstColumn; j < endColumn; ++j) {
      TFloatPoint mapped;
      if (!inverse(recordIndex, static_cast<float>(j) / sx, static_cast<float>(i) / sy, rendererArea, false, mapped))
        continue;
      // The mapping answers in tile coordinates; adding the tile origin and taking off the area's
      // corner gives a position within the source.
      const float l = (left + mapped.X - area.Left) * c;
      const float m = (top + mapped.Y - area.Top) * d;
      // A mapping that answers with no number leaves the pixel as it is, like one that does not map.
      if (!std::isfinite(l) || !std::isfinite(m)) continue;
      if (l + 1 > sourceWidth || m + 1 > sourceHeight) {
        row[j] = 0xFFFF0000u;
      } else if (l - 1 > 0 && m - 1 > 0 && l + 1 <= lastX && m + 1 <= lastY) {
        row[j] = from->SampleBilinear(l, m);
      } else {
        // A very narrow area can make lastX or lastY negative, hence the check of both bounds
        // before Bits is read. The 64-bit index keeps y * Stride from overflowing.
        const auto x = static_cast<int64_t>(std::ceil(std::min(std::max(l, 0.0f), lastX)));
        const auto y = static_cast<int64_t>(std::ceil(std::min(std::max(m, 0.0f), lastY)));
        const bool inside = x >= 0 && y >= 0 && x < from->Width && y < from->Height;
        row[j] = inside ? from->Bits[y * from->Stride + x] : 0xFFFFFFFFu;
      }
    }
  }
}

}  // namespace DudizezAzevoz
