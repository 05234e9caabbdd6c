#pragma once

// The ticks, labels, grid lines and bands of the scale overlays of a picture.

#include "SysUtils.h"
#include "UEnumerations.h"
#include "lu/enums.h"
#include "views/UOverlay.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace DudizezAzevoz {

class TBitmap32Base;
class TOverlayScale;
class TRenderObject;
class TTreeLevel;
struct TDependencyCallback;
struct TTreeMapNode;

// Whether the scale's visibility expression holds at its anchor node, by the rule of every overlay: a
// false result, or an evaluation error, hides it; without an expression it always shows.
bool VisibleAtAnchor(TOverlayScale& scale, const TTreeMapNode& anchor, const TDependencyCallback& callback);

// The passes a picture draws its scales in: behind the nodes, and over them.
enum TScalePass : int32_t { spNone = 0, spBackground = 1, spOverlay = 2 };

// The side of the axis rectangle its labels are drawn on.
LU_ENUM(TScaleLabelSide, slsDown, slsUp, slsRight, slsLeft)

// The nice intervals over [first, last] for the value kind, with at most maxCount and at least
// minCount intervals: {count, step, start}; equal ends give {0, 1, 0}. The attribute binning provides
// them; the level tree only asks.
struct TScaleIntervals {
  int32_t Count = 0;
  double Step = 0;
  double Start = 0;
};
using TNiceIntervalsFunction = TScaleIntervals (*)(double first, double last, TAttributeDataType kind,
                                                   int32_t maxCount, int32_t minCount);

// What choosing the ticks of one axis and writing their labels need: the value kind and range, the room,
// the measuring font and, once chosen, the intervals with their engineering scale.
struct TScaleTickContext {
  TAttributeDataType Kind = adtInteger;
  bool IsPercent = false;
  bool MultiLine = false;
  bool AlongX = false;
  double VFirst = 0;
  double VLast = 0;
  // Pixels the axis covers.
  double PixelLength = 0;
  // Measures the sample labels in the scale font; no measuring without it (every label 0 wide).
  TBitmap32Base* Canvas = nullptr;
  // The font's height, doubled on multi-line date, date-time and duration axes.
  int32_t LineHeight = 0;
  TFormatSettings Format;
  // Required by ChooseScaleIntervals.
  TNiceIntervalsFunction NiceIntervals = nullptr;

  // Chosen by ChooseScaleIntervals: the intervals, the step divided by Scale, and Scale as 10^Exponent.
  int32_t Count = 0;
  double Step = 0;
  double Start = 0;
  double ScaledStep = 0;
  double Scale = 1;
  int32_t Exponent = 0;
  std::string Suffix;
  int32_t Decimals = 0;
  // The ticks' capacity at the chosen step; above 1 every tick inside the axis is drawn.
  double Capacity = 0;
  int32_t StartYear = 1900;
  int32_t StartMonth = 1;
};

// How many labels fit along the axis at the given step (in values; days on date axes).
double TickCapacity(const TScaleTickContext& context, double step);
// The nice intervals over the context's range that fit its length, their engineering scale, the number
// of decimals and, on date axes, the year and month of the start.
void ChooseScaleIntervals(TScaleTickContext& context);
// The value of tick n of the ticks that start at first; none for a year or month tick that is no date
// (before year 1 or past 9999).
std::optional<double> TickValue(const TScaleTickContext& context, int32_t first, int32_t n);
// The two lines of a tick's label, without the suffix; the second is mostly empty.
std::pair<std::string, std::string> ScaleLabelText(const TScaleTickContext& context, double value);
// Where the highlight band after the one that starts at date ends; 1 for a period that is no band kind
// (assertion reported).
double NextHighlightPeriod(TScaleHiglight period, double date);

// Two short parallel strokes at (x, y) in chart pixels that mark an axis not starting at zero.
void DrawBreakMark(const TRenderObject& renderer, double x, double y, bool reversed, bool alongX,
                   TBitmap32Base& bitmap, uint32_t colour);
// The scale's font on the canvas; returns the font's colour as the colour manager resolves it.
uint32_t SetScaleFont(const TTreeLevel& level, TBitmap32Base& canvas, const TOverlayScale& scale);
// Every placement of every always-visible scale of the levels below level (level included when it has an
// Up level); pass spNone draws nothing.
void RenderScales(TTreeLevel& level, TRenderObject& renderer, TBitmap32Base& canvas, TScalePass pass,
                  TNiceIntervalsFunction nice, const TDependencyCallback& callback);
// One placement (index into the scale's placements in their stored order) of a scale of level.
void DrawScale(TTreeLevel& level, TRenderObject& renderer, TBitmap32Base& canvas, TOverlayScale& scale,
               int32_t placement, TScalePass pass, TNiceIntervalsFunction nice, const TDependencyCallback& callback);

}  // namespace DudizezAzevoz
