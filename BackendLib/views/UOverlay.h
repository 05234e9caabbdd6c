#pragma once

#include "UEnumerations.h"
#include "URect.h"
#include "lu/enums.h"
#include "lu/typelist.h"
#include "model/UExpressionString.h"
#include "service/UTimings.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TBXMLNode;
class TKiv;
class TLoadSave;
class TOverlay;
class TStream;
struct TLUColor;
class TViewLevel;

LU_ENUM(TVisibility, vbAlways, vbMouse, vbSelect, allnodesofthesamevalue, vbNone)
LU_ENUM(TExportState, esAuto, esExportOnly, esDoNotExport)
// Where on a node a scale's left or right edge lies: the outer edge, past the fixed margin, the children
// area's edge, then the same three from the right side inwards.
LU_ENUM(TVerticalGridLine, vgLeft, vgLeftFixedMargin, vgLeftDynamicMargin, vgRightDynamicMargin, vgRightFixedMargin,
        vgRight)
// The same for a scale's top or bottom edge.
LU_ENUM(THorizontalGridLine, hgTop, hgTopFixedMargin, hgTopDynamicMargin, hgBottomDynamicMargin, hgBottomFixedMargin,
        hgBottom)

// The overlay kinds by registered name; every creator takes the owning level.
using TOverlayTypeList = lu::TypeList<TOverlay, TViewLevel*>;

// The two name lists over the overlay kinds, in the same order: the type tags that documents
// store as "$type", and the names a new overlay starts with.
struct TOverlayRegistry {
  TOverlayTypeList TypeTags;
  TOverlayTypeList DisplayNames;
};

// The program's overlay kinds, built once from UOverlayTypes.def.
const TOverlayRegistry& OverlayRegistry();

// A drawable element that a view level puts in front of or behind its nodes; the level owns it.
class TOverlay : public TMixinUID {
 public:
  TViewLevel* FLevel = nullptr;
  TExpressionString VisibilityExpression;
  TVisibility Visibility = vbAlways;
  TActionRef OnClickActionList;
  std::string Name;
  bool RenderInBackground = false;
  TExportState ExportState = esAuto;
  // Carried only by the binary form.
  int32_t FExtraState = 0;
  // Compiled by the level tree for its table; never stored or copied.
  std::unique_ptr<TKiv> VisibilityExpressionObj;

  // A registered overlay always has its level (assertion); the UID is fresh.
  explicit TOverlay(TViewLevel* level);
  TOverlay(const TOverlay&) = delete;
  TOverlay& operator=(const TOverlay&) = delete;
  virtual ~TOverlay();

  // UID, visibility expression, Visibility, click action UID, Name, RenderInBackground, ExportState and
  // FExtraState. Loading refuses enumeration values out of range ("Invalid enum value: ") and keeps the
  // action's name as it was.
  virtual void tofromStream(const TLoadSave& ToFrom, TStream& stream);

  // "$type" when saving, "FUID", "Visibility", "OnClickActionList", "ExportState",
  // "VisibilityExpression", "RenderInBackground" and "Name"; kinds append their own keys.
  virtual void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // Copies the settings of the base; never the UID, the level or FExtraState.
  virtual void Assign(const TOverlay& source);
  // diRenderAlways for another kind or other base settings (Name aside).
  virtual TDashboardItemDifferencesSet GetDifferences(const TOverlay& other) const;

  // Name, or the type tag of the overlay's kind when the name is empty.
  std::string DisplayName() const;
  // The web client draws or handles it: shown on mouse-over, or shown always or on selection as a
  // hint or with an on-click action.
  bool IsClientOverlay() const;
};

// Where a label sits across and along its node, its margins and its inner area.
LU_ENUM(TDivisionLabelPositionX, lpxAuto, lpxLeft, lpxCenter, lpxRight, lpxLeftOfVisualization,
        lpxCenterOfVisualization, lpxRightOfVisualization, lpxLeftOfLeftMargin, lpxCenterOfLeftMargin,
        lpxRightOfLeftMargin, lpxLeftOfRightMargin, lpxCenterOfRightMargin, lpxRightOfRightMargin, lpxLeftOfInner,
        lpxRightOfInner)
LU_ENUM(TDivisionLabelPositionY, lpyAuto, lpyTop, lpyCenter, lpyBottom, lpyTopOfVisualization, lpyCenterOfVisualization,
        lpyBottomOfVisualization, lpyCenterOfTopMargin, lpyBottomOfTopMargin, lpyCenterOfBottomMargin,
        lpyTopOfBottomMargin, lpyTopOfTopMargin, lpyBottomOfBottomMargin, lpyTopOfInner, lpyBottomOfInner)

// A text drawn at the nodes of its level or in the margins of a level above. It carries what the
// measurement of automatic margins reads: where the text sits, its room and its font.
class TOverlayLabel : public TOverlay {
 public:
  TExpressionString Expression;
  TDivisionLabelPositionX PositionX = lpxAuto;
  TDivisionLabelPositionY PositionY = lpyAuto;
  int32_t LabelMarginLeft = 0;
  int32_t LabelMarginTop = 0;
  int32_t LabelMarginRight = 0;
  int32_t LabelMarginBottom = 0;
  bool DisplayLabelOnlyIfFits = false;
  bool WrapLines = false;
  bool Clip = false;
  std::string LabelFontFamily = "DejaVu Sans";
  int32_t LabelFontPixelSize = 12;
  // How many levels above the label's own level its horizontal and vertical placement are evaluated;
  // 0 places it on its own level.
  int32_t HorizontalPlacementLevelsUp = 0;
  int32_t VerticalPlacementLevelsUp = 0;

  explicit TOverlayLabel(TViewLevel* level);
  ~TOverlayLabel() override;

  void Assign(const TOverlay& source) override;
};

// A tool tip over the nodes of its level.
class TOverlayHint : public TOverlay {
 public:
  TExpressionString Expression;
  // Compiled by the level tree for its table; never stored or copied.
  std::unique_ptr<TKiv> ExpressionObj;

  explicit TOverlayHint(TViewLevel* level);
  ~TOverlayHint() override;
};

// One axis of a scale: the axis rectangle, where value 0 lies (KeyA, pixels) and the pixels per value (KeyB)
// of the children of the parent node that first showed it, and how many parents share it.
struct TOverlayIndexValue {
  TSingleRect Box;
  double KeyA = 0;
  double KeyB = 0;
  // Of the merged parents: how many have their rectangle's centre right of, or below, the box's centre.
  int32_t RightCount = 0;
  int32_t BelowCount = 0;
  int32_t Count = 0;
  int32_t NodeIndex = -1;
  int32_t LevelIndex = 0;
};

// The axis placements of a scale, in the order they were first added.
class TOverlayIndex {
 public:
  // Merges into the first entry whose offset lies within 0.1 and whose scale agrees within 1 %: the
  // axes coincide, so one axis is drawn over the joined rectangles. Otherwise a new entry.
  void AddPlacement(const TSingleRect& rect, double offset, double scale, const TSingleRect& nodeRect,
                    int32_t nodeIndex, int32_t depth);
  void Clear() { FValues.clear(); }
  std::size_t size() const { return FValues.size(); }
  bool empty() const { return FValues.empty(); }
  const TOverlayIndexValue& operator[](std::size_t index) const { return FValues[index]; }
  std::vector<TOverlayIndexValue>::const_iterator begin() const { return FValues.begin(); }
  std::vector<TOverlayIndexValue>::const_iterator end() const { return FValues.end(); }

 private:
  std::vector<TOverlayIndexValue> FValues;
};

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

// A new overlay of the kind registered under the type tag, on the level and named with its kind's
// display name; lu::unknown_type_name for a tag that no kind has.
lu::owning_ptr<TOverlay> CreateOverlayByTypeName(const std::string& typeName, TViewLevel* level);

// A new overlay of the source's kind on the source's level with a UID of its own, assigned from the
// source; an unregistered kind is a broken invariant ("Type unknown").
lu::owning_ptr<TOverlay> CloneOverlay(const TOverlay& source);

// The binary form of an enumeration value: an int32. Saving writes number and returns it; loading returns
// the number read and refuses one outside 0 to count - 1 ("Invalid enum value: " and the number).
int32_t tofromStreamEnumNumber(const TLoadSave& ToFrom, TStream& stream, int32_t number, int32_t count);
template <class E, int N>
void tofromStreamEnum(const TLoadSave& ToFrom, TStream& stream, enums::EnumValue<E, N>& value) {
  value = static_cast<E>(tofromStreamEnumNumber(ToFrom, stream, value.ToInt(), N));
}
// The colour's UID, ARGB value and kind; loading clears the name, which the binary form does not carry.
void tofromStreamUIDColor(const TLoadSave& ToFrom, TStream& stream, TLUColor& color);

}  // namespace DudizezAzevoz
