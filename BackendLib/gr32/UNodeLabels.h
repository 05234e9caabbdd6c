#pragma once

// One label of one node: where its text goes in the node, its margins or across the whole chart, whether
// it fits, whether it repeats a label already drawn, and then drawing it or only measuring it.

#include "gr32/UDrawText.h"
#include "gr32/UGeometry.h"
#include "gr32/UTreeMapDrawing.h"
#include "lu/enums.h"
#include "model/UFontSettings.h"
#include "model/UOverlayKinds.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelSettings;
class TBitmap32Base;
class TRenderObject;

// How RenderLabel runs; as a set, value k is bit 1 << k (lrsIgnoreNodeSizes is 1, lrsOnScreenCheck 64).
enum TLabelRenderSettingDef : int32_t {
  lrsIgnoreNodeSizes,
  lrsCalculateResult,
  lrsSkipDuplicateCheck,
  lrsOnlyOfVisualization,
  lrsOnlyAction,
  lrsFindoutIfTextFits,
  lrsOnScreenCheck,
};
using TLabelRenderSetting = enums::EnumSet<TLabelRenderSettingDef, lrsOnScreenCheck + 1>;

// The settings of a label overlay that the placement reads, colours resolved by the caller, with the
// overlay's render state it updates.
struct TLabelOverlaySettings {
  TVisibility Visibility = vbAlways;
  TDivisionLabelPositionX PositionX = lpxAuto;
  TDivisionLabelPositionY PositionY = lpyAuto;
  bool DisplayLabelOnlyIfFits = false;
  bool DisplayTextShadow = false;
  TLineColoringMethod ColorMethod = lcFixed;
  TFontSettings LabelFont;
  int32_t LabelMarginLeft = 3;
  int32_t LabelMarginTop = 3;
  int32_t LabelMarginRight = 3;
  int32_t LabelMarginBottom = 3;
  bool WrapLines = false;
  bool WordEllipsisNEW = true;
  bool Clip = false;
  bool DrawBackgroundRectangle = false;
  bool DrawOutLineRectangle = false;
  uint32_t BackgroundRectangleColor = 0xFFFFFFFFu;
  uint32_t OutlineRectangleColor = 0xFF7F7F7Fu;
  TLabelRotation Orientation = lrHorizontal;
  // Set by the level before each rendering when either position is one of the OfVisualization values.
  bool OfVisualization = false;
  // The overlay's drawn positions: true when the position was free and is now taken. None: every
  // position is free.
  std::function<bool(int32_t x, int32_t y)> ClaimDrawnPosition;
  // Written with the rounded-up rectangle of every label placed.
  TRect LastLabelRect;
};

// What the placement reads of the node's level.
struct TLabelLevel {
  bool HasChildLevel = false;
  // The level's or an ancestor's transformation is not the identity.
  bool Transformed = false;
  // The level's own polar transformation, else its nearest ancestor's; trIdentity for none.
  TTransformationMethod PolarMethod = trIdentity;
  float ChildrenMarginLeft2 = 0;
  float ChildrenMarginRight2 = 0;
  bool ChildrenMarginLeftFixed = false;
  bool ChildrenMarginRightFixed = false;
  bool ChildrenMarginTopFixed = false;
};

// The sizes of the node's margins around its children.
struct TNodeMargins {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
};

// What the placement asks the level tree about the node, with its expression context.
class ILabelNode {
 public:
  virtual ~ILabelNode() = default;
  // The node that the overlay's horizontal (or vertical) node expression names, when it is set, is not
  // "self" and yields a node: its outer and inner rectangles.
  virtual bool ExtentNode(bool horizontal, TFloatRect& outer, TFloatRect& inner) = 0;
  virtual bool NodeValueNegative() = 0;
  // The overlay's expression for the node, formatted.
  virtual std::string LabelText() = 0;
  // The colour of a label whose colour does not come from its font: the colour attribute's for the
  // node's value when the overlay has both a colour expression and a colour attribute, else none.
  virtual std::optional<uint32_t> AttributeColour() = 0;
};

// What RenderLabel answers; empty lists and zeros when nothing was drawn.
struct TLabelDrawResult {
  // As drawn, with ellipses; and measured without ellipsis (lrsFindoutIfTextFits only).
  std::vector<std::string> Lines;
  std::vector<std::string> FullLines;
  int32_t FontSize = 0;
  // 1 horizontal, 2 vertical; 0 when nothing was drawn.
  int32_t Orientation = 0;
  int32_t TextWidth = 0;
  TRect Rect;
  bool Fits = false;
  uint32_t TextColor = 0xFF000000u;
  bool Drawn = false;
};

// Places one label of a node (rect and inner are the node's outer and inner rectangles) and draws it
// through the renderer, or with lrsCalculateResult only fills the result. reference is the point whose
// distances decide whether a label on a transformed level has room.
TLabelDrawResult RenderLabel(TRenderObject& renderer, TBitmap32Base* bitmap, const IModelSettings* colors,
                             TLabelOverlaySettings& label, ILabelNode& node, const TCoordinateTransform& transform,
                             TFloatRect rect, TFloatRect inner, const TNodeMargins& margins, TFloatPoint reference,
                             const TLabelLevel& level, TLabelRenderSetting flags);

}  // namespace DudizezAzevoz
