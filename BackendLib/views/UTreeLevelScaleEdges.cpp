#include "views/UTreeLevel.h"

#include "views/UOverlayScale.h"
#include "views/UViewSettings.h"

#include <cstdint>

namespace DudizezAzevoz {

namespace {

// Axis labels need this many pixels across a vertical axis, and along a horizontal one; a date axis
// along its categories needs less above or below them.
constexpr float VerticalAxisMargin = 40;
constexpr float HorizontalAxisMargin = 15;
constexpr float DateAxisMargin = 20;

// Only margins in pixels can host labels: a margin relative to the cushion changes with the node.
bool Hosts(float margin, TMarginSizeType type, float threshold) { return type == stAbsolute && margin >= threshold; }

TDirection FirstUpDirection(const TTreeLevel& level) {
  const TTreeLevel* up = level.Up;
  if (up == nullptr || up->LevelNodesCount <= 0 || !Covers(up->NDirection, 0)) return dirX;
  return up->NDirection[0];
}

// Whether the search for a margin may keep a level as the fallback host: a parent with at most one
// node, normalized or capped sizes, or a parent without division give every parent the same axis.
bool MayBeCandidate(const TTreeLevel& level) {
  const TTreeLevel* up = level.Up;
  if (up != nullptr && (up->LevelNodesCount <= 1 || up->DivideMethod == divNone)) return false;
  if (level.ViewSettings != nullptr &&
      (level.ViewSettings->UserSizeNormalize || level.ViewSettings->UserSizeUseMaxExpression))
    return false;
  return !(level.DivisionAttribute == nullptr && up != nullptr);
}

void PrepareScatterEdges(const TTreeLevel& level, TOverlayScale& scale) {
  const bool vertical = level.DirectionMethod == dirmVertical;
  if (level.DirectionMethod == dirmHorizontal) {
    scale.ScaleTopEdge.GridLine = hgTopFixedMargin;
    scale.ScaleBottomEdge.GridLine = hgBottomFixedMargin;
  } else {
    scale.ScaleLeftEdge.GridLine = vgLeftFixedMargin;
    scale.ScaleRightEdge.GridLine = vgRightFixedMargin;
  }
  const bool upIsScatter = level.Up != nullptr && level.Up->DivideMethod == divScatterplot;
  if (level.Up != nullptr && !upIsScatter) {
    if (vertical)
      scale.ScaleTopEdge.GridLine = hgBottomFixedMargin;
    else
      scale.ScaleRightEdge.GridLine = vgLeftFixedMargin;
    return;
  }
  if (vertical) {
    scale.ScaleTopEdge.GridLine = hgBottomFixedMargin;
    scale.ScaleTopEdge.LevelsUp = scale.ScaleBottomEdge.LevelsUp = 2;
  } else {
    scale.ScaleRightEdge.GridLine = vgLeftFixedMargin;
    scale.ScaleLeftEdge.LevelsUp = scale.ScaleRightEdge.LevelsUp = 2;
  }
}

void PrepareDateAxisEdges(const TTreeLevel& level, TOverlayScale& scale, TDirection direction) {
  TScaleEdge& left = scale.ScaleLeftEdge;
  TScaleEdge& right = scale.ScaleRightEdge;
  TScaleEdge& top = scale.ScaleTopEdge;
  TScaleEdge& bottom = scale.ScaleBottomEdge;
  if (direction == dirX) {
    if (Hosts(level.ChildrenMarginTop, level.ChildrenMarginTopSizeType, DateAxisMargin)) {
      left.LevelsUp = right.LevelsUp = 1;
      top.LevelsUp = bottom.LevelsUp = 0;
      bottom.GridLine = hgTopFixedMargin;
    } else if (Hosts(level.ChildrenMarginDown, level.ChildrenMarginBottomSizeType, DateAxisMargin)) {
      left.LevelsUp = right.LevelsUp = 1;
      top.LevelsUp = bottom.LevelsUp = 0;
      top.GridLine = hgBottomFixedMargin;
    }
    return;
  }
  if (Hosts(level.ChildrenMarginLeft, level.ChildrenMarginLeftSizeType, VerticalAxisMargin)) {
    left.LevelsUp = right.LevelsUp = 0;
    top.LevelsUp = bottom.LevelsUp = 1;
    right.GridLine = vgLeftDynamicMargin;
  } else if (Hosts(level.ChildrenMarginRight, level.ChildrenMarginRightSizeType, VerticalAxisMargin)) {
    left.LevelsUp = right.LevelsUp = 0;
    left.GridLine = vgRightFixedMargin;
    top.LevelsUp = bottom.LevelsUp = 1;
  }
}

// One side pair of a value axis: the two margins that may host it, in the order they are tried; both
// edges across the axis climb to the host, and the hosting margin sets one grid line.
struct TAxisSides {
  float TTreeLevel::*FirstMargin;
  TMarginSizeType TTreeLevel::*FirstType;
  float TTreeLevel::*SecondMargin;
  TMarginSizeType TTreeLevel::*SecondType;
  float Threshold;
  TScaleEdge TOverlayScale::*FirstEdge;
  int32_t FirstGridLine;
  TScaleEdge TOverlayScale::*SecondEdge;
  int32_t SecondGridLine;
};

void SearchValueAxisHost(const TTreeLevel& level, TOverlayScale& scale, const TAxisSides& sides) {
  bool candidate = false;
  for (const TTreeLevel* at = &level; at != nullptr; at = at->Up) {
    if (at->GUIDoNotAllowScale) continue;
    const int32_t delta = level.Depth - at->Depth;
    TScaleEdge& firstEdge = scale.*sides.FirstEdge;
    TScaleEdge& secondEdge = scale.*sides.SecondEdge;
    if (Hosts(at->*sides.FirstMargin, at->*sides.FirstType, sides.Threshold)) {
      firstEdge.LevelsUp = secondEdge.LevelsUp = delta;
      firstEdge.GridLine = sides.FirstGridLine;
      return;
    }
    if (Hosts(at->*sides.SecondMargin, at->*sides.SecondType, sides.Threshold)) {
      firstEdge.LevelsUp = secondEdge.LevelsUp = delta;
      secondEdge.GridLine = sides.SecondGridLine;
      return;
    }
    if (candidate) {
      firstEdge.LevelsUp = secondEdge.LevelsUp = delta;
      return;
    }
    candidate = MayBeCandidate(*at);
  }
}

}  // namespace

// The scale keeps no axis values between pictures (its axis is computed afresh by every placement), so
// only the edges are reset here.
void TTreeLevel::PrepareScaleEdges(TOverlayScale& scale) {
  const int32_t levelsUp = DivideMethod == divScatterplot || DivideMethod == divGanttChart ? 1 : 0;
  scale.ScaleLeftEdge = {levelsUp, vgLeft};
  scale.ScaleRightEdge = {levelsUp, vgRight};
  scale.ScaleTopEdge = {levelsUp, hgTop};
  scale.ScaleBottomEdge = {levelsUp, hgBottom};
  if (DivideMethod == divScatterplot) {
    PrepareScatterEdges(*this, scale);
    return;
  }
  const TDirection direction = FirstUpDirection(*this);
  if (scale.IsCategoryDateAxis) {
    PrepareDateAxisEdges(*this, scale, direction);
    return;
  }
  if (direction == dirX) {
    scale.ScaleTopEdge.GridLine = hgTopFixedMargin;
    scale.ScaleBottomEdge.GridLine = hgBottomFixedMargin;
    SearchValueAxisHost(*this, scale,
                        {&TTreeLevel::ChildrenMarginLeft, &TTreeLevel::ChildrenMarginLeftSizeType,
                         &TTreeLevel::ChildrenMarginRight, &TTreeLevel::ChildrenMarginRightSizeType,
                         VerticalAxisMargin, &TOverlayScale::ScaleRightEdge, vgLeftDynamicMargin,
                         &TOverlayScale::ScaleLeftEdge, vgRightDynamicMargin});
  } else {
    scale.ScaleLeftEdge.GridLine = vgLeftFixedMargin;
    scale.ScaleRightEdge.GridLine = vgRightFixedMargin;
    SearchValueAxisHost(*this, scale,
                        {&TTreeLevel::ChildrenMarginDown, &TTreeLevel::ChildrenMarginBottomSizeType,
                         &TTreeLevel::ChildrenMarginTop, &TTreeLevel::ChildrenMarginTopSizeType,
                         HorizontalAxisMargin, &TOverlayScale::ScaleTopEdge, hgBottomDynamicMargin,
                         &TOverlayScale::ScaleBottomEdge, hgTopDynamicMargin});
  }
}

void TTreeLevel::PrepareScales() {
  for (TTreeLevel* level = this; level != nullptr; level = level->Down) {
    if (level->LevelNodesCount <= 0) continue;
    for (const auto& overlay : level->Overlays)
      if (auto* scale = dynamic_cast<TOverlayScale*>(overlay.get())) level->PrepareScaleEdges(*scale);
  }
}

}  // namespace DudizezAzevoz
