#pragma once

// The records the overlay drawing of a tree level hands out: the lines of a stacked norm line, the
// label overlays the web view draws itself with their placements, and the extent measurement that
// lets value axes take in what norm lines draw.

#include "gr32/UGeometry.h"
#include "gr32/UNodeLabels.h"
#include "gr32/UTreeMapDrawing.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

class TOverlayLabel;
class TOverlayNormLine;

// One line of a stacked norm line while it is drawn: the points of the value expression and of the
// second (band) expression, each split into polylines where the line breaks.
struct TStackLine {
  bool Broken = true;
  uint32_t Color = 0;
  std::vector<std::vector<TFloatPoint>> PointsUp;
  std::vector<std::vector<TFloatPoint>> PointsDown;
};

// Whether an overlay with this visibility expression shows at the node: a false result, or an
// evaluation error, hides it; without an expression it always shows.
bool VisibleByExpression(TTreeLevel& level, int32_t index, TKiv* expression, const TDependencyCallback& callback);

// A label overlay of a level and its position in the level's overlay list.
struct TLabelOverlayRef {
  TOverlayLabel* Label = nullptr;
  int32_t Index = -1;
};

// One label placed at one node; kept by LabelResults when it has lines.
struct TLabelResult {
  TLabelDrawResult Placement;
  // The label's position in its level's overlay list.
  int32_t OverlayIndex = -1;
  // Shortened by an ellipsis: the client shows the whole text.
  bool NeedsClient = false;
};

// Appends the curve of the line type from one point to the other, in that order: the curve
// parameter runs from the far end for every type but the right angle.
void AppendCurve(TFloatPoint from, TFloatPoint to, const TCoordinateTransform& transform,
                 std::vector<TFloatPoint>& points, TLineType type);

// The extent seam of the minimum sizes implemented by the stacked norm lines in measure mode.
class TNormLineExtentRenderer : public TTreeLevel::TExtentRenderer {
 public:
  bool IsNormLine(const TOverlay& overlay) const override;
  bool NormLineExtent(TTreeLevel& level, int32_t index, TOverlay& line, const TDependencyCallback& callback,
                      TTreeLevel::TNodeExtent& extent) override;
  // Forgets which stack nodes were measured, so that the picture draws every one of them.
  void ClearPointBuffer(TOverlay& line) override;
};

// Points the level's two axis slots (value axis, category date axis) at its present scale overlays.
// Updating the levels replaces their overlays, so every render and check sets the slots anew.
void AssignAxisScaleOverlays(TTreeLevel& level);

}  // namespace DudizezAzevoz
