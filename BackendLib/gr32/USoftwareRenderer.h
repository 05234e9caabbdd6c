#pragma once

// The drawing back end of the level tree: polygons, rectangles, soft shadows, lightness gradients and
// boxed labels on a layer bitmap. Callers give chart coordinates; the bitmap covers one tile, so every
// operation first subtracts Left and Top.

#include "gr32/UDrawText.h"
#include "gr32/UGeometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelSettings;
class TBitmap32Base;

class TRenderObject {
 public:
  // The tile in chart pixels, and the whole chart.
  int32_t Left = 0;
  int32_t Right = 0;
  int32_t Top = 0;
  int32_t Bottom = 0;
  int32_t ChartWidth = 0;
  int32_t ChartHeight = 0;
  // The application's settings; callers draw shadows and gradients only when they are set.
  bool DisplayShadows = false;
  bool DisplayGradients = false;

  TRenderObject() = default;
  TRenderObject(const TRenderObject&) = default;
  TRenderObject& operator=(const TRenderObject&) = default;
  virtual ~TRenderObject();

  // Every operation does nothing without a target. The points are moved to tile pixels in place.
  virtual void DrawPolygon(std::vector<TFloatPoint>& points, bool fill, uint32_t colour, int32_t lineWidth,
                           TBitmap32Base* target) = 0;
  virtual void DrawRect(TBitmap32Base* target, double x1, double y1, double x2, double y2, uint32_t colour,
                        bool filled);
  // The pixel operations need a TBitmap32 (assertion).
  virtual void DrawShadow(const TFloatRect& rect, int32_t extentX, int32_t extentY, uint32_t colour, bool offset,
                          float scaleX, float scaleY, TBitmap32Base* target) = 0;
  virtual void DrawGradient(const TFloatRect& rectA, const TFloatRect& rectB, int32_t intensity, int32_t extentMode,
                            int32_t kind, float scaleX, float scaleY, TBitmap32Base* target) = 0;
  // 1, or -1 without a target. The font colour resolves through the context's colour catalogue.
  virtual int32_t DrawLabel(const IModelSettings* colors, const std::string& text, const TRect& textRect,
                            TDrawTextParams flags, TBitmap32Base* target, bool box, bool frame, uint32_t boxColour,
                            uint32_t frameColour, bool shadow, uint32_t shadowColour, int32_t shadowExtentX,
                            int32_t shadowExtentY, const TRect& boxRect, bool vertical) = 0;
  virtual void FillScaledRect(const TFloatRect& rect, uint32_t colour, uint32_t secondColour, bool useSecond,
                              float scaleX, float scaleY, TBitmap32Base* target) = 0;
};

class TSoftwareRenderer : public TRenderObject {
 public:
  void DrawPolygon(std::vector<TFloatPoint>& points, bool fill, uint32_t colour, int32_t lineWidth,
                   TBitmap32Base* target) override;
  void DrawRect(TBitmap32Base* target, double x1, double y1, double x2, double y2, uint32_t colour,
                bool filled) override;
  void DrawShadow(const TFloatRect& rect, int32_t extentX, int32_t extentY, uint32_t colour, bool offset,
                  float scaleX, float scaleY, TBitmap32Base* target) override;
  void DrawGradient(const TFloatRect& rectA, const TFloatRect& rectB, int32_t intensity, int32_t extentMode,
                    int32_t kind, float scaleX, float scaleY, TBitmap32Base* target) override;
  int32_t DrawLabel(const IModelSettings* colors, const std::string& text, const TRect& textRect,
                    TDrawTextParams flags, TBitmap32Base* target, bool box, bool frame, uint32_t boxColour,
                    uint32_t frameColour, bool shadow, uint32_t shadowColour, int32_t shadowExtentX,
                    int32_t shadowExtentY, const TRect& boxRect, bool vertical) override;
  void FillScaledRect(const TFloatRect& rect, uint32_t colour, uint32_t secondColour, bool useSecond, float scaleX,
                      float scaleY, TBitmap32Base* target) override;
};

}  // namespace DudizezAzevoz
