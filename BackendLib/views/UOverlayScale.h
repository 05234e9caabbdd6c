#pragma once

#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "model/UFontSettings.h"
#include "model/ULUColor.h"
#include "uid/UUIDAndName.h"
#include "views/UOverlay.h"
#include "views/UOverlayIndex.h"
#include "views/UOverlayLabel.h"

#include <array>
#include <cstdint>
#include <memory>

namespace DudizezAzevoz {

class TIcon;
class TKiv;
class TTableItem;
class TViewLevel;

// An image per node: chosen through an attribute map (per value or aggregated over the node's records), by
// an expression, or a picture stored in the overlay itself; sized and placed inside the node with margins.
class TOverlayIcon : public TOverlayArea {
 public:
  TTableItemRef ImageMap;
  TTableItemRef ImageAggragateMap;
  // The two attributes resolved by the renderer, kept for the binary form; not owned.
  TTableItem* FImageAttribute = nullptr;
  TTableItem* FAggregateAttribute = nullptr;
  TAggregatedColorMethod ImageMethod = acAuto;
  TExpressionString ImageMethodExpression;
  // Compiled by the renderer on first use; dropped by every binary load, never stored or copied.
  std::unique_ptr<TKiv> ImageMethodExpressionObj;
  std::unique_ptr<TKiv> SizeExpressionObj;
  // Render state, carried only by the binary form.
  TAggregatedColorMethod FIconMethodState = acAuto;
  bool FIconFlag = false;
  bool LimitSize = true;
  bool SizeIsOfWholeNode = true;
  TIconTransparentMode TransparentMode = tmFromImage;
  // ARGB, transparent under tmCustom.
  uint32_t TransColor = 0xFFFFFFFF;
  TIconSizeMethod HorMarginMethod = smPercentOfNode;
  int32_t HorMarginValue = 2;
  TIconSizeMethod VertMarginMethod = smPercentOfNode;
  int32_t VertMarginValue = 2;
  TIconSizeMethod SizeMethod = smPercentOfNode;
  // A percentage of the node under smPercentOfNode.
  int32_t SizeOfNode = 50;
  TExpressionString SizeExpression;
  bool KeepAspectRatio = true;
  bool ColorAsNodeColor = false;
  // The picture stored in the overlay; none when the icon comes from an attribute or expression.
  std::unique_ptr<TIcon> CustomIcon;

  explicit TOverlayIcon(TViewLevel* level);
  ~TOverlayIcon() override;

  // After the area. Enumerations are checked on load ("Invalid enum value: "); an attribute UID that the
  // data set of the view's table does not know is a failed cast. A presence byte of 0 removes the custom
  // icon.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  // After the area's keys; sizes and margins of data before major 91 were fractions. An ImageMethod of
  // acDeprecated fails "Icon method 'attribute icon' is deprecated." whether loading or saving. A missing
  // "CustomIcon" removes the custom icon.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // The source must be an icon (assertion). A custom icon with the stamp of the source's stays as it is.
  void Assign(const TOverlay& source) override;
  // Only diRenderAlways; custom icons compare by stamp.
  TDashboardItemDifferencesSet GetDifferences(const TOverlay& other) const override;

  // Replaces the custom icon with an empty one, for loading a picture into.
  void NewCustomIcon();
};

// Axis state computed by the renderer: 68 bytes in the binary form, in this order.
struct TScaleAxisState {
  std::array<uint8_t, 16> Raw{};
  std::array<double, 6> Values{};
  int32_t Integer = 0;
  bool operator==(const TScaleAxisState&) const = default;
};

// One axis step setting: a count and a unit (0 to 5).
struct TScaleAxisStep {
  int32_t Count = 0;
  int32_t Unit = 0;
  bool operator==(const TScaleAxisStep&) const = default;
};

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

// The axes of a chart level: axis lines, numbers (on several lines, or as a date axis with highlighted
// periods), a size axis, grid lines and a scribble, with the index of label placements that the level tree
// fills while laying out the level.
class TOverlayScale : public TOverlayArea {
 public:
  bool MultiLineAxisNumbers = true;
  // Runs along date categories; also picks the level's y (true) or x (false) axis slot.
  bool IsCategoryDateAxis = false;
  TScaleHiglight ScaleHiglight = shNone;
  TLUColor HighlightColor{TUID(), {}, 0x64c8c8c8u, cmCustom};
  // Render state, carried only by the binary form.
  TScaleAxisState FAxisState;
  // Copied and carried by the binary form, never compared.
  std::array<TScaleAxisStep, 4> FAxisSteps{{{1, 0}, {1, 2}, {1, 2}, {0, 3}}};
  bool ScaleInFront = false;
  bool AxisInFront = true;
  TFontSettings ScaleFont;
  bool DrawSizeAxis = true;
  TLUColor SizeAxisColor{TUID(), {}, 0xff000000u, cmCustom};
  TLUColor LineColor{TUID(), {}, 0xc8c8c8c8u, cmCustom};
  TLUColor AxisColor{TUID(), {}, 0xff000000u, cmCustom};
  TScaleEdge ScaleLeftEdge{1, vgLeft};
  TScaleEdge ScaleRightEdge{1, vgLeftDynamicMargin};
  TScaleEdge ScaleTopEdge{1, hgTopDynamicMargin};
  TScaleEdge ScaleBottomEdge{0, hgBottomDynamicMargin};
  // Filled by the level tree for every picture; never copied.
  TOverlayIndex FIndex;
  bool DrawScribble = true;

  explicit TOverlayScale(TViewLevel* level);
  ~TOverlayScale() override;

  // After the area; enumerations are checked on load ("Invalid enum value: "). Loading replaces the placements.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  // After the area's keys; "GridOpacity" of data before major 64 becomes LineColor's alpha.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // The settings, the axis steps and the four edges; never the axis state or the placements. The source
  // must be a scale (assertion).
  void Assign(const TOverlay& source) override;
  // diRenderAlways with diScales: axes are laid out again whenever anything is redrawn.
  TDashboardItemDifferencesSet GetDifferences(const TOverlay& other) const override;
};

}  // namespace DudizezAzevoz
