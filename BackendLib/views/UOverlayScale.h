#pragma once

#include "lu/enums.h"
#include "views/UOverlay.h"
#include "views/UOverlayIndex.h"

#include <cstdint>
#include <memory>

namespace DudizezAzevoz {

// Where on a node a scale's left or right edge lies: the outer edge, past the fixed margin, the children
// area's edge, then the same three from the right side inwards.
LU_ENUM(TVerticalGridLine, vgLeft, vgLeftFixedMargin, vgLeftDynamicMargin, vgRightDynamicMargin, vgRightFixedMargin,
        vgRight)
// The same for a scale's top or bottom edge.
LU_ENUM(THorizontalGridLine, hgTop, hgTopFixedMargin, hgTopDynamicMargin, hgBottomDynamicMargin, hgBottomFixedMargin,
        hgBottom)

// Which grid line of the node how many levels above the scale's level an edge of the axis rectangle
// takes; the grid line is a TVerticalGridLine for left and right, a THorizontalGridLine for top and bottom.
struct TScaleEdge {
  int32_t LevelsUp = 0;
  int32_t GridLine = 0;
  bool operator==(const TScaleEdge&) const = default;
};

// A value axis for the nodes of the level above its own: a size or value axis, or a date axis along
// date categories.
class TOverlayScale : public TOverlay {
 public:
  // Runs along date categories; also picks the level's y (true) or x (false) axis slot.
  bool IsCategoryDateAxis = false;
  TScaleEdge ScaleLeftEdge{1, vgLeft};
  TScaleEdge ScaleRightEdge{1, vgLeftDynamicMargin};
  TScaleEdge ScaleTopEdge{1, hgTopDynamicMargin};
  TScaleEdge ScaleBottomEdge{0, hgBottomDynamicMargin};
  // Filled by the level tree for every picture; never copied.
  TOverlayIndex FIndex;

  explicit TOverlayScale(TViewLevel* level);
  ~TOverlayScale() override;

  // Appends "IsCategoryDateAxis".
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // The setting and the four edges; never the placements.
  void Assign(const TOverlay& source) override;
};

}  // namespace DudizezAzevoz
