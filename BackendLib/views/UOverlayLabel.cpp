/*
 * Implements the positioned overlay area and, on top of it, the text label with its font, margins,
 * colours and expressions. The storage, copy and compare methods of either layer call the layer
 * below first and then handle their own members. XML holds the settings by key and copes with
 * older formats; the binary form also carries working state such as the drawn positions and the
 * effective display settings. Compiled expressions are derived from their texts, so code that
 * changes a text must drop the compiled form. The size offsets are computed from those compiled
 * forms.
 */
#include "views/UOverlayLabel.h"

#include "UStreams.h"
#include "lu/assert_cast.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKiv.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <algorithm>

namespace DudizezAzevoz {

// Serves both as the initial text of ColorExpression and as the default of its XML key. Both uses
// have to share one text, so that a label without the key loads the same expression that a new
// label has.
const char* const LabelColorExpressionExample =
    "/*\n"
    " Return the desired value of the Color attribute of this overlay.\n"
    "\n"
    " Example:\n"
    " if (sum(records.<amount>) > 0, 'Positive', 'Negative')\n"
    "*/";

namespace {

// FAreaState holds 0, 1 or 2.
constexpr int32_t AreaStateCount = 3;
// Drawn positions reserved ahead of reading them: a damaged count then fails at the end of the data
// instead of allocating for it.
constexpr int32_t DrawnPositionsReservedAhead = 4096;
// Scale of the opacity members of old labels.
constexpr double LegacyOpacityScale = 255;

// Texts, any result, every scope, no markup.
TExpressionStringSettings TextSettings() {
  return {eslScalar, ertAny, TKivAvailableScopesSet::FromBits(63), genNoHTML};
}

// The node whose extent a label takes.
TExpressionStringSettings NodeSettings() {
  return {eslScalar, ertScope, TKivAvailableScopesSet::FromBits(63), genNoHTML};
}

}  // namespace

TOverlayArea::TOverlayArea(TViewLevel* level) : TOverlay(level), FDrawnPositions(8) {
  // With a maximum load factor of 1 the table grows once it would hold more positions than
  // buckets; the 8 above is the least number of buckets it starts with.
  FDrawnPositions.max_load_factor(1.0f);
}

TOverlayArea::~TOverlayArea() = default;

void TOverlayArea::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TOverlay::tofromXML(ToFrom, node);
  ToFrom.tofromEnum(node, PositionX, "PositionX", TDivisionLabelPositionX(lpxCenter));
  ToFrom.tofromEnum(node, PositionY, "PositionY", TDivisionLabelPositionY(lpyCenter));
}

void TOverlayArea::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TOverlay::tofromStream(ToFrom, stream);
  ToFrom.tofromBinaryEnum(stream, PositionX);
  ToFrom.tofromBinaryEnum(stream, PositionY);
  const int32_t count = ToFrom.tofromBinaryCount(stream, FDrawnPositions.size(), "Stream Read Error");
  if (ToFrom.isSaving()) {
    // The pair is copied because the stream methods take a variable they can write to, also when
    // saving.
    for (std::pair<int32_t, int32_t> position : FDrawnPositions) {
      ToFrom.tofromBinary32(stream, position.first);
      ToFrom.tofromBinary32(stream, position.second);
    }
  } else {
    FDrawnPositions.clear();
    // A count of 100 reserves room for 100 positions and a count of 10000 for 4096; beyond that
    // the table grows as positions really arrive.
    FDrawnPositions.reserve(static_cast<size_t>(std::min(count, DrawnPositionsReservedAhead)));
    for (int32_t i = 0; i < count; ++i) {
      std::pair<int32_t, int32_t> position;
      ToFrom.tofromBinary32(stream, position.first);
      ToFrom.tofromBinary32(stream, position.second);
      FDrawnPositions.insert(position);
    }
  }
  ToFrom.tofromBinaryBool(stream, FAreaFlag);
  FAreaState = ToFrom.tofromBinaryEnumNumber(stream, FAreaState, AreaStateCount);
}

void TOverlayArea::Assign(const TOverlay& source) {
  // The cast comes before the base copy, so a source of another kind is refused before this
  // overlay has changed.
  const auto& area = *lu::assert_cast<const TOverlayArea>(&source);
  TOverlay::Assign(source);
  if (&area == this) return;
  PositionX = area.PositionX;
  PositionY = area.PositionY;
}

TDashboardItemDifferencesSet TOverlayArea::GetDifferences(const TOverlay& other) const {
  TDashboardItemDifferencesSet result = TOverlay::GetDifferences(other);
  // This exit is what makes the cast below valid: the base sets diRenderAlways when the classes
  // differ, so past this line the other overlay has the same class as this one.
  if (result.Contains(diRenderAlways)) return result;
  const auto& area = static_cast<const TOverlayArea&>(other);
  if (PositionX != area.PositionX || PositionY != area.PositionY) result.Include(diRenderAlways);
  return result;
}

// A new label starts with the expression "value", but the default for a missing "Expression" key
// in tofromXML is the empty text. The two node expressions start as "self" in both cases.
TOverlayLabel::TOverlayLabel(TViewLevel* level)
    : TOverlayArea(level),
      Expression(TextSettings(), "value"),
      NodeHorizontalExpression(NodeSettings(), "self"),
      NodeVerticalExpression(NodeSettings(), "self"),
      ColorExpression(TextSettings(), LabelColorExpressionExample) {
  LabelFont.SetName("Roboto");
  LabelFont.SetSize(14);
}

TOverlayLabel::~TOverlayLabel() = default;

void TOverlayLabel::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TOverlayArea::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, DisplayTextShadow, "DisplayTextShadow", true);
  ToFrom.tofromBool(node, DisplayLabelOnlyIfFits, "DisplayLabelOnlyIfFits", true);
  ToFrom.tofromFont(node, LabelFont, "LabelFont");
  ToFrom.tofromBool(node, WrapLines, "WrapLines", false);
  ToFrom.tofromBool(node, WordEllipsisNEW, "WordEllipsisNEW", true);
  ToFrom.tofromEnum(node, Orientation, "Orientation", TLabelRotation(lrHorizontal));
  ToFrom.tofromBool(node, IsSortHeader, "IsSortHeader", false);
  // A stored lrUnused is turned into lrHorizontal, so a loaded label does not keep that value.
  if (Orientation == lrUnused) Orientation = lrHorizontal;
  ToFrom.tofromExpressionString(node, Expression, "Expression", "");
  ToFrom.tofromExpressionString(node, NodeHorizontalExpression, "NodeHorizontalExpression", "self");
  ToFrom.tofromExpressionString(node, NodeVerticalExpression, "NodeVerticalExpression", "self");
  ToFrom.tofromEnum(node, ColorMethod, "ColorMethod", TLineColoringMethod(lcFixed));
  ToFrom.tofromExpressionString(node, ColorExpression, "ColorExpression", LabelColorExpressionExample);
  ToFrom.tofromAttributeRefNode(node, ColorAttributeID, "ColorAttributeID");
  // Older documents store the opposite flag. "NoClipping" true becomes Clip false; when the key is
  // absent, noClipping stays false and Clip becomes true, the same default that the newer key has.
  // Saving writes the newer key.
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorOverlayLabelClip)) {
    ToFrom.tofromBool(node, Clip, "Clip", true);
  } else {
    bool noClipping = false;
    ToFrom.tofromBool(node, noClipping, "NoClipping", false);
    Clip = !noClipping;
  }
  ToFrom.tofromBool(node, DrawBackgroundRectangle, "DrawBackgroundRectangle", false);
  ToFrom.tofromBool(node, DrawClientShadow, "DrawClientShadow", false);
  ToFrom.tofromBool(node, DrawOutLineRectangle, "DrawOutLineRectangle", false);
  ToFrom.tofromColor(node, BackgroundRectangleColor, "BackgroundRectangleColor", 0xFFFFFFFFu);
  ToFrom.tofromColor(node, OutlineRectangleColor, "OutlineRectangleColor", 0xFF7F7F7Fu);
  ToFrom.tofromInt(node, LabelMarginLeft, "LabelMarginLeft", 3);
  ToFrom.tofromInt(node, LabelMarginTop, "LabelMarginTop", 3);
  ToFrom.tofromInt(node, LabelMarginRight, "LabelMarginRight", 3);
  ToFrom.tofromInt(node, LabelMarginBottom, "LabelMarginBottom", 3);
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorOverlayLabelDisplaySettings)) {
    // An element without the child loads the settings' defaults, like every other member.
    const std::shared_ptr<TBXMLNode> settings =
        ToFrom.isSaving() ? node->AddChild("DisplaySettings") : MemberChild(ToFrom, node, "DisplaySettings");
    DisplaySettings.tofromXML(ToFrom, settings);
  } else {
    // Older labels had no settings of their own: they override nothing.
    DisplaySettings.SetAllUseFlags(false);
  }
  // Opacity members of old files; the second "BGTransparancy" follows the first.
  TLUColor fontColor = LabelFont.Color;
  // These calls come after the font and both rectangle colours were read, because they work on
  // those colours; run earlier, their result would be overwritten. The font colour goes through a
  // copy that SetColor puts back.
  ToFrom.tofromLegacyAlpha(node, "Transparancy", fontColor, LegacyOpacityScale, -1, false);
  LabelFont.SetColor(fontColor);
  ToFrom.tofromLegacyAlpha(node, "BGTransparancy", BackgroundRectangleColor, LegacyOpacityScale, -1, false);
  ToFrom.tofromLegacyAlpha(node, "BGTransparancy", OutlineRectangleColor, LegacyOpacityScale, -1, false);
}

// As in the base, the order of the calls is the layout. The texts, flags and colours here have to
// stay in step with tofromXML and Assign when a setting is added.
void TOverlayLabel::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TOverlayArea::tofromStream(ToFrom, stream);
  ToFrom.tofromBinaryBool(stream, DisplayLabelOnlyIfFits);
  ToFrom.tofromBinaryBool(stream, DisplayTextShadow);
  DisplaySettings.tofromStream(ToFrom, stream);
  FEffectiveDisplaySettings.tofromStream(ToFrom, stream);
  // The flag travels with the effective settings stored just before it, so a loaded label knows
  // whether they may be used as they are.
  ToFrom.tofromBinaryBool(stream, FEffectiveValid);
  ToFrom.tofromBinaryString(stream, Expression.Text());
  ToFrom.tofromBinaryString(stream, NodeHorizontalExpression.Text());
  ToFrom.tofromBinaryString(stream, NodeVerticalExpression.Text());
  ToFrom.tofromBinaryString(stream, ColorExpression.Text());
  // The four texts above were overwritten in place, so what was compiled from the old ones no
  // longer fits.
  if (ToFrom.isLoading()) {
    ExpressionObj.reset();
    NodeHorizontalExpressionObj.reset();
    NodeVerticalExpressionObj.reset();
    ColorExpressionObj.reset();
  }
  ToFrom.tofromBinaryUID(stream, ColorAttributeID.UID);
  tofromBinaryOverlayAttribute(ToFrom, stream, FColorAttribute, *this);
  ToFrom.tofromBinaryFont(stream, LabelFont);
  ToFrom.tofromBinary32(stream, LabelMarginLeft);
  ToFrom.tofromBinary32(stream, LabelMarginTop);
  ToFrom.tofromBinary32(stream, LabelMarginRight);
  ToFrom.tofromBinary32(stream, LabelMarginBottom);
  // The order in this list is part of the binary layout; sorting it would make flags change places
  // when existing data is read.
  for (bool* flag : {&WrapLines, &WordEllipsisNEW, &Clip, &DrawBackgroundRectangle, &DrawClientShadow,
                     &DrawOutLineRectangle})
    ToFrom.tofromBinaryBool(stream, *flag);
  ToFrom.tofromBinaryColor(stream, BackgroundRectangleColor);
  ToFrom.tofromBinaryColor(stream, OutlineRectangleColor);
  ToFrom.tofromBinaryEnum(stream, Orientation);
  ToFrom.tofromBinaryBool(stream, IsSortHeader);
  ToFrom.tofromBinary128(stream, FLabelCache);
}

void TOverlayLabel::Assign(const TOverlay& source) {
  const auto& label = *lu::assert_cast<const TOverlayLabel>(&source);
  TOverlayArea::Assign(source);
  // The base versions return early by themselves for a self-assignment, but their return does not
  // end this method. Without this line FEffectiveValid would be cleared for nothing.
  if (&label == this) return;
  PositionX = label.PositionX;
  PositionY = label.PositionY;
  LabelMarginLeft = label.LabelMarginLeft;
  LabelMarginTop = label.LabelMarginTop;
  LabelMarginRight = label.LabelMarginRight;
  LabelMarginBottom = label.LabelMarginBottom;
  Orientation = label.Orientation;
  IsSortHeader = label.IsSortHeader;
  DisplayLabelOnlyIfFits = label.DisplayLabelOnlyIfFits;
  WrapLines = label.WrapLines;
  WordEllipsisNEW = label.WordEllipsisNEW;
  Clip = label.Clip;
  DrawBackgroundRectangle = label.DrawBackgroundRectangle;
  DrawClientShadow = label.DrawClientShadow;
  DrawOutLineRectangle = label.DrawOutLineRectangle;
  BackgroundRectangleColor = label.BackgroundRectangleColor;
  OutlineRectangleColor = label.OutlineRectangleColor;
  DisplayTextShadow = label.DisplayTextShadow;
  // A compiled form survives here when its text stays the same, whereas TOverlay::Assign drops the
  // one for visibility in either case.
  AssignOverlayExpression(Expression, ExpressionObj, label.Expression);
  AssignOverlayExpression(NodeHorizontalExpression, NodeHorizontalExpressionObj, label.NodeHorizontalExpression);
  AssignOverlayExpression(NodeVerticalExpression, NodeVerticalExpressionObj, label.NodeVerticalExpression);
  AssignOverlayExpression(ColorExpression, ColorExpressionObj, label.ColorExpression);
  ColorMethod = label.ColorMethod;
  ColorAttributeID = label.ColorAttributeID;
  DisplaySettings = label.DisplaySettings;
  LabelFont = label.LabelFont;
  // The effective settings are not copied. Clearing the flag marks those of this label as
  // outdated, since they belong to the settings it had before.
  FEffectiveValid = false;
}

TDashboardItemDifferencesSet TOverlayLabel::GetDifferences(const TOverlay& other) const {
  TDashboardItemDifferencesSet result = TOverlayArea::GetDifferences(other);
  if (result.Contains(diRenderAlways)) return result;
  const auto& o = static_cast<const TOverlayLabel&>(other);
  // A changed client shadow alone gives just diRenderMouse. If a margin differs as well, the
  // result holds both diRenderMouse and diRenderAlways.
  if (DrawClientShadow != o.DrawClientShadow) result.Include(diRenderMouse);
  // Expressions compare by text, the colour attribute by UID and the font member by member, with
  // its colour through SameOverlayColor. A new setting that affects drawing has to be added here,
  // or changing it goes unnoticed.
  const bool drawnDiffers =
      LabelMarginLeft != o.LabelMarginLeft || LabelMarginTop != o.LabelMarginTop ||
      LabelMarginRight != o.LabelMarginRight || LabelMarginBottom != o.LabelMarginBottom ||
      IsSortHeader != o.IsSortHeader || Orientation != o.Orientation || WrapLines != o.WrapLines ||
      WordEllipsisNEW != o.WordEllipsisNEW || Clip != o.Clip || DrawBackgroundRectangle != o.DrawBackgroundRectangle ||
      DrawOutLineRectangle != o.DrawOutLineRectangle || DisplayTextShadow != o.DisplayTextShadow ||
      DisplayLabelOnlyIfFits != o.DisplayLabelOnlyIfFits ||
      !SameOverlayColor(BackgroundRectangleColor, o.BackgroundRectangleColor) ||
      !SameOverlayColor(OutlineRectangleColor, o.OutlineRectangleColor) || LabelFont.Name != o.LabelFont.Name ||
      !SameOverlayColor(LabelFont.Color, o.LabelFont.Color) || LabelFont.Style != o.LabelFont.Style ||
      LabelFont.Size != o.LabelFont.Size || Expression.Text() != o.Expression.Text() ||
      NodeHorizontalExpression.Text() != o.NodeHorizontalExpression.Text() ||
      NodeVerticalExpression.Text() != o.NodeVerticalExpression.Text() ||
      ColorExpression.Text() != o.ColorExpression.Text() || ColorMethod != o.ColorMethod ||
      ColorAttributeID.UID != o.ColorAttributeID.UID || !(DisplaySettings == o.DisplaySettings);
  if (drawnDiffers) result.Include(diRenderAlways);
  return result;
}

int32_t TOverlayLabel::GetDirectionSizeOffset(int32_t direction, TTreeLevel* level) const {
  // Direction 1 is horizontal; other values select the vertical expression. An expression that was
  // not compiled counts as no offset.
  TKiv* compiled = direction == 1 ? NodeHorizontalExpressionObj.get() : NodeVerticalExpressionObj.get();
  if (compiled == nullptr || level == nullptr) return 0;
  // The compiled expression keeps the level its result lies on for the level it was typed at.
  if (!compiled->FTypesDetermined || compiled->TypeDeterminedLevel != level) compiled->DetermineTypes(level);
  const TTreeLevel* target = compiled->FRoot ? compiled->FRoot->FResultLevel : nullptr;
  // The offset is a number of tree levels. At depth 5, an expression whose result lies on an
  // ancestor at depth 3 gives 2, and one that stays on its own level gives 0; a result on a deeper
  // level gives a negative number.
  return target != nullptr ? level->Depth - target->Depth : 0;
}

int32_t TOverlayLabel::GetSizeOffset(TTreeLevel* level) const {
  // The larger direction wins: 2 horizontally and 0 vertically give 2.
  return std::max(GetDirectionSizeOffset(1, level), GetDirectionSizeOffset(2, level));
}

bool TOverlayLabel::ShowsValueOrCategoryName() const {
  // The initial expression of a new label is "value", the first of the two texts tested.
  return Expression.IsSameExpression(nullptr, "value") || Expression.IsSameExpression(nullptr, "categoryname");
}

}  // namespace DudizezAzevoz
