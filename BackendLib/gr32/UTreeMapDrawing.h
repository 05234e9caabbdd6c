#pragma once

// The geometry of drawn views: the polar mappings of round views, connecting curves through a level's
// coordinate transform, frames and rectangle overlays, and the warping of a child image. Rectangles are
// chart pixels; drawing on a bitmap subtracts the renderer's Left and Top.

#include "gr32/UGeometry.h"
#include "model/UOverlayKinds.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace DudizezAzevoz {

class TBitmap32Base;
class TRenderObject;

// Maps a point of the untransformed layout of one record to the bitmap.
struct TCoordinateTransform {
  int32_t RecordIndex = -1;
  // No mapping is the identity.
  std::function<TFloatPoint(int32_t record, float x, float y)> Map;

  TFloatPoint operator()(float x, float y) const { return Map ? Map(RecordIndex, x, y) : TFloatPoint{x, y}; }
};

// The mapping that also takes the area and a flag and answers whether the point maps at all: the
// inverse mapping of a warped image.
using TAreaMapping =
    std::function<bool(int32_t record, float x, float y, const TFloatRect& area, bool flag, TFloatPoint& out)>;

using TPointList = std::vector<TFloatPoint>;

// The deepest subdivision of a curve: a transform that never flattens (NaN, infinite, wildly bent)
// still gives a bounded point list.
inline constexpr int32_t MaxCurveLevels = 12;

// The settings of a rectangle overlay that the drawing reads, colours resolved by the caller.
struct TRectangleDrawSettings {
  bool DisplayBorder = true;
  uint32_t RectangleColor = 0xff808080u;
  int32_t RectangleWidth = 1;
  bool FillRectangle = false;
  uint32_t FillRectColor = 0xFFFFFFFFu;
  bool DisplayShadow = false;
  uint32_t ShadowColor = 0xff000000u;
  int32_t ShadowWidth = 5;
  int32_t ShadowHeight = 4;
  bool DisplayGradient = false;
  int32_t GradientScope = 1;
  int32_t GradientStyle = 2;
  int32_t GradientTransparency = 74;
  bool DisplayGlow = false;
  int32_t GlowSize = 10;
  uint32_t GlowColor = 0xffffff00u;
  bool LineLeft = true;
  bool LineRight = true;
  bool LineTop = true;
  bool LineBottom = true;
};

// x runs outwards as the radius (equal widths cover equal areas of the disc), y once round the circle
// clockwise from the top. A rectangle at most 2 pixels across maps everything to its centre.
void PolarFromLayout(float x, float y, const TFloatRect& r, float& outX, float& outY);
// The inverse; false, with (-1, -1), for a point outside the circle.
bool LayoutFromPolar(float x, float y, float& outX, float& outY, const TFloatRect& r);
// The inverse of the variant in which y is the radius.
bool LayoutFromPolarTransposed(float x, float y, float& outX, float& outY, const TFloatRect& r);

// The point at t (0 to 1) of a curve in the box from (x0, y0) of that size. All but the right angle run
// from the far corner at 0 to (x0, y0) at 1; the right angle runs from (x0, y0) to the far corner.
TFloatPoint CurvePoint(float x0, float width, float y0, float height, float t, TLineType type);
// Appends the mapped curve between t0 and t1, split until each piece is within half a pixel of straight;
// a depth of 1 or more forces the first split. Neighbouring pieces repeat their shared points.
void AddTransformedCurve(float x0, float width, float y0, float height, float t0, float t1,
                         const TCoordinateTransform& transform, TPointList& points, int32_t depth, TLineType type);
// From parameter 0 to 1, and back.
void AddCurve(TFloatPoint from, TFloatPoint to, const TCoordinateTransform& transform, TPointList& points,
              TLineType type);
void AddCurveBackward(TFloatPoint from, TFloatPoint to, const TCoordinateTransform& transform, TPointList& points,
                      TLineType type);
// Points with a NaN or infinite coordinate are dropped: nothing can draw them.
void AddPoint(TPointList& points, TFloatPoint point);
TFloatRect ToRendererRect(const TRenderObject& renderer, const TFloatRect& rect);

// The line from r's top-left to its bottom-right corner; there and back along the curve unless it is a
// straight untransformed line.
void AddConnector(TPointList& points, const TFloatRect& r, const TCoordinateTransform& transform, bool transformed,
                  TLineType type, TLineStyle style);
void DrawConnector(TRenderObject& renderer, TBitmap32Base* bitmap, const TFloatRect& r,
                   const TCoordinateTransform& transform, uint32_t colour, int32_t width, bool transformed,
                   TLineType type, TLineStyle style);
// The polyline in the style: stippled as dashes of StippleDash pixels with gaps as long, the pattern
// running on across the corners; nothing for lsNone.
inline constexpr float StippleDash = 3.0f;
void DrawStyledPolyline(TRenderObject& renderer, TPointList& points, uint32_t colour, int32_t width, TLineStyle style,
                        TBitmap32Base* bitmap);
// A thin untransformed horizontal or vertical edge goes straight to the bitmap; any other joins points,
// which are drawn and emptied when drawNow is set.
void DrawEdge(TRenderObject& renderer, TFloatPoint from, TFloatPoint to, bool drawNow, TBitmap32Base* bitmap,
              uint32_t colour, const TCoordinateTransform& transform, bool fill, TPointList& points, int32_t width,
              bool transformed);
// A frame with the overlay's sides; untransformed frames stay inside the chart by their width.
void DrawFrame(TRenderObject& renderer, TBitmap32Base* bitmap, TFloatRect r, const TCoordinateTransform& transform,
               uint32_t colour, int32_t width, bool transformed, bool fill, const TRectangleDrawSettings& overlay);
// Fill, shadow, gradient, glow and border of a rectangle overlay, in that order.
void DrawRectangleOverlay(TRenderObject& renderer, TBitmap32Base* bitmap, const TRectangleDrawSettings& overlay,
                          const TCoordinateTransform& transform, const TFloatRect& r, int32_t defaultWidth,
                          bool transformed);
// Redraws the source image of area into the target through the inverse mapping; c and d are the source's
// pixels per layout unit, c / a and d / b the target's. Both must be TBitmap32, else nothing happens.
void WarpBitmap(const TRenderObject& renderer, int32_t recordIndex, const TBitmap32Base* source,
                TBitmap32Base* target, const TFloatRect& area, const TAreaMapping& inverse, float a, float b, float c,
                float d);

}  // namespace DudizezAzevoz
