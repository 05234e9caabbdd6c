#pragma once

// Icons on nodes: the conversion that makes an icon's background transparent or tints it with the node
// colour, and the rectangle an icon takes in a node.

#include "gr32/UGeometry.h"
#include "gr32/UTreeMapDrawing.h"
#include "model/UOverlayKinds.h"

#include <cstdint>

class QImage;

namespace DudizezAzevoz {

class TIcon;

// A key colour matches a pixel whose red, green and blue each lie this close to the key's.
inline constexpr int32_t IconKeyTolerance = 19;

// The settings of an icon overlay that conversion and placement read.
struct TIconOverlaySettings {
  TIconTransparentMode TransparentMode = tmFromImage;
  // ARGB; transparent under tmCustom.
  uint32_t TransColor = 0xFFFFFFFFu;
  bool ColorAsNodeColor = false;
  TIconSizeMethod SizeMethod = smPercentOfNode;
  int32_t SizeOfNode = 50;
  bool LimitSize = true;
  bool SizeIsOfWholeNode = true;
  bool KeepAspectRatio = true;
  TIconSizeMethod HorMarginMethod = smPercentOfNode;
  int32_t HorMarginValue = 2;
  TIconSizeMethod VertMarginMethod = smPercentOfNode;
  int32_t VertMarginValue = 2;
  TDivisionLabelPositionX PositionX = lpxCenter;
  TDivisionLabelPositionY PositionY = lpyCenter;
  // Set by the level before each rendering when either position is one of the OfVisualization values.
  bool OfVisualization = false;
};

// What the placement asks the level tree about the node and its level.
class IIconNode {
 public:
  virtual ~IIconNode() = default;
  virtual bool LevelHasChildLevel() const = 0;
  // The level's or an ancestor's transformation is not the identity.
  virtual bool LevelTransformed() const = 0;
  // The value of the overlay's size expression for the node (smIExpression only).
  virtual double SizeExpressionValue() = 0;
  virtual bool NodeValueNegative() = 0;
};

// Per-pixel conversion of from (Format_ARGB32) into to (Format_ARGB32_Premultiplied, assertion; given
// from's size when it has another): pixels matching the key become transparent unless mode is tmNone,
// tmFromImage takes the picture's alpha. True when any pixel stays visible; false for an empty from.
bool ConvertIconImage(const QImage& from, QImage& to, uint32_t key, TIconTransparentMode mode, bool colorAsNode,
                      uint32_t nodeColour);

// Brings the icon's converted image in line with the overlay's transparency and tint; nothing when its
// cached conversion already matches. A key that leaves no pixel visible shows the picture opaque.
void UpdateTransparency(TIcon& icon, const TIconOverlaySettings& settings, uint32_t nodeColour);

// The area of the node the icon is placed in; automatic positions are resolved in place to the centre
// of a margin wider than 20 pixels. A margin method of smIExpression is a failed assertion.
TFloatRect IconArea(const TFloatRect& outer, const TFloatRect& inner, const TIconOverlaySettings& settings,
                    TDivisionLabelPositionX& positionX, TDivisionLabelPositionY& positionY, bool levelHasChildLevel,
                    int32_t bitmapWidth, int32_t bitmapHeight);

// The icon's rectangle in the node, through the transform on a transformed level; false when nothing is
// to be drawn (an empty image, or a size relative to a node without width or height).
bool PlaceIcon(IIconNode& node, int32_t bitmapWidth, int32_t bitmapHeight, const TIconOverlaySettings& settings,
               const TFloatRect& outer, const TFloatRect& inner, const TCoordinateTransform& transform,
               int32_t imageWidth, int32_t imageHeight, TRect& out);

}  // namespace DudizezAzevoz
