#pragma once

#include "lu/enums.h"
#include "model/UDisplaySettings.h"
#include "model/ULUColor.h"
#include "model/UExpressionString.h"
#include "model/UFontSettings.h"
#include "uid/UUIDAndName.h"
#include "views/UOverlay.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>

namespace DudizezAzevoz {

class TKiv;
class TTableItem;
class TTreeLevel;

// Mixes both halves: labels on a diagonal (x, x) and mirrored pairs must not share buckets.
struct TDrawnPositionHash {
  std::size_t operator()(const std::pair<int32_t, int32_t>& position) const {
    uint64_t h = (static_cast<uint64_t>(static_cast<uint32_t>(position.first)) << 32) |
                 static_cast<uint32_t>(position.second);
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return static_cast<std::size_t>(h);
  }
};

// The integer spots at which the renderer has drawn an element of an area overlay in the current render.
using TDrawnPositions = std::unordered_set<std::pair<int32_t, int32_t>, TDrawnPositionHash>;

// The common base of the overlays that occupy a rectangle placed relative to a node: labels, icons and
// scales. Never created by name.
class TOverlayArea : public TOverlay {
 public:
  TDivisionLabelPositionX PositionX = lpxAuto;
  TDivisionLabelPositionY PositionY = lpyAuto;
  // Render state: kept in memory and in the binary form, never in documents.
  TDrawnPositions FDrawnPositions;
  bool FAreaFlag = false;
  // 0, 1 or 2.
  int32_t FAreaState = 0;

  explicit TOverlayArea(TViewLevel* level);
  ~TOverlayArea() override;

  // PositionX and PositionY, then the render state. Loading replaces the drawn positions.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  // "PositionX" and "PositionY" (lpxCenter and lpyCenter when absent).
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  void Assign(const TOverlay& source) override;
  // diRenderAlways for another anchor.
  TDashboardItemDifferencesSet GetDifferences(const TOverlay& other) const override;
};

// A text per node of its level, from an expression, formatted with its own display settings, in its own
// font, colour, orientation, margins, background and outline: value labels, category names and sort
// headers of charts.
class TOverlayLabel : public TOverlayArea {
 public:
  bool DisplayLabelOnlyIfFits = false;
  bool DisplayTextShadow = false;
  TDisplaySettings DisplaySettings;
  // Render state (binary form only): the settings after combining with the shown attribute's.
  TDisplaySettings FEffectiveDisplaySettings;
  bool FEffectiveValid = false;
  TExpressionString Expression;
  // Which node gives the label its horizontal and its vertical extent ("self", "parent", ...).
  TExpressionString NodeHorizontalExpression;
  TExpressionString NodeVerticalExpression;
  TExpressionString ColorExpression;
  TTableItemRef ColorAttributeID;
  // Resolved by the level tree when it prepares a render; not owned.
  TTableItem* FColorAttribute = nullptr;
  TFontSettings LabelFont;
  int32_t LabelMarginLeft = 3;
  int32_t LabelMarginTop = 3;
  int32_t LabelMarginRight = 3;
  int32_t LabelMarginBottom = 3;
  bool WrapLines = false;
  bool WordEllipsisNEW = true;
  bool Clip = false;
  bool DrawBackgroundRectangle = false;
  bool DrawClientShadow = false;
  bool DrawOutLineRectangle = false;
  TLUColor BackgroundRectangleColor{TUID(), std::string(), 0xFFFFFFFFu, cmCustom};
  TLUColor OutlineRectangleColor{TUID(), std::string(), 0xFF7F7F7Fu, cmCustom};
  // lrUnused until the first document read or write makes it lrHorizontal.
  TLabelRotation Orientation = lrUnused;
  bool IsSortHeader = false;
  // Render state carried only by the binary form.
  std::array<uint8_t, 16> FLabelCache{};
  TLineColoringMethod ColorMethod = lcFixed;
  // The compiled expressions, made by the level tree on first use; dropped by every binary load.
  std::unique_ptr<TKiv> ExpressionObj;
  std::unique_ptr<TKiv> NodeHorizontalExpressionObj;
  std::unique_ptr<TKiv> NodeVerticalExpressionObj;
  std::unique_ptr<TKiv> ColorExpressionObj;

  explicit TOverlayLabel(TViewLevel* level);
  ~TOverlayLabel() override;

  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // Everything but the render state; clears FEffectiveValid.
  void Assign(const TOverlay& source) override;
  // diRenderMouse for another client shadow only; diRenderAlways for any other drawn setting.
  TDashboardItemDifferencesSet GetDifferences(const TOverlay& other) const override;
  // The larger of the two directions' offsets.
  int32_t GetSizeOffset(TTreeLevel* level) const override;
  // How many levels above the level the node of one direction's expression lies (1 horizontal, any
  // other vertical); 0 when that expression is not compiled or names no level.
  int32_t GetDirectionSizeOffset(int32_t direction, TTreeLevel* level) const;
  // Whether the label shows the node's value or its category name: the renderers treat those alike.
  bool ShowsValueOrCategoryName() const;
};

// The text of the colour expression of a new label: a commented example.
extern const char* const LabelColorExpressionExample;

}  // namespace DudizezAzevoz
