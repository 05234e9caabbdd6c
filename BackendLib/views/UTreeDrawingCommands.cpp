/*
 * Builds the JSON from which the client draws the tree's interactive overlays. GetDrawingCommands
 * walks the levels and their overlays, writes a few common fields for each interactive one and
 * lets the branch for its concrete type add the rest. Colours go through ResolveOverlayColor,
 * which asks the table's model settings, and item actions are looked up through the table's model
 * reader. Without a table these fall back to the stored colour and to no action.
 */
#include "views/UTree.h"

#include "lu/exception.h"
#include "model/UActionItem.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "model/UTableItemKinds.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

namespace {

const IModelReader* ReaderOf(const TTree& tree) { return tree.FTable != nullptr ? tree.FTable->ModelReader() : nullptr; }

// Keeps the bits and changes only the sign, so opaque black 0xFF000000 is sent as -16777216.
int32_t SignedColor(uint32_t argb) { return static_cast<int32_t>(argb); }

// "" without an item action, "action" for one, "url" for one that opens a web site first.
std::string ActionKind(const TTree& tree, const TOverlay& overlay) {
  const IModelReader* context = ReaderOf(tree);
  // Both tests must precede the lookup, which dereferences the reader. An action that cannot be
  // found is treated like no action at all.
  if (overlay.OnClickActionList.UID.empty() || context == nullptr) return "";
  const IActionItem* action = context->MultiDataSet().GetActionItemByUID(overlay.OnClickActionList.UID);
  if (action == nullptr) return "";
  return action->HasUrlAction() ? "url" : "action";
}

std::string GradientDirection(TGradientStyle style) {
  switch (style) {
    case gsHorizontal: return "Horizontal";
    case gsVertical: return "Vertical";
    case gsRadial: return "Radial";
    // A style outside the three aborts the whole command list, even for a rectangle whose gradient
    // is switched off, since AddRectangle calls this regardless.
    default: throw lu::exception("Invalid enum value.");
  }
}

std::string TextAlign(TDivisionLabelPositionX position) {
  switch (position) {
    case lpxAuto:
    case lpxCenter:
    case lpxCenterOfVisualization:
    case lpxCenterOfLeftMargin:
    case lpxCenterOfRightMargin: return "center";
    case lpxRight:
    case lpxRightOfVisualization:
    case lpxRightOfLeftMargin:
    case lpxRightOfRightMargin:
    case lpxRightOfInner: return "right";
    // Takes every position not listed above; unlike GradientDirection, this function has no value
    // that throws.
    default: return "left";
  }
}

// -1 where the client cannot follow the layout's direction, else that of the first node of the level
// above (the top level's own for the top level).
int32_t LabelDirection(const TTreeLevel& level) {
  if (level.DivideMethod == divSquarify || level.DivideMethod == divMatrixSingleVar) return -1;
  const TTreeLevel& above = level.Up != nullptr ? *level.Up : level;
  // Node 0 is read only if the level has nodes and a direction stored for it. SizeLayoutArrays
  // gives NDirection a length only on levels that have another below them.
  if (above.LevelNodesCount <= 0 || !Covers(above.NDirection, 0)) return -1;
  return static_cast<int32_t>(above.NDirection[0]);
}

// Values are written whether or not their switch is on: the fill colour goes out even when
// FillRectangle is false, so the switches must be read along with them. The four sides form a
// nested object, separate from the overall border switch.
void AddRectangle(const TTree& tree, TJSONObject& json, const TOverlayRectangle& r) {
  TJSONObject borders;
  borders.Add("left", r.LineLeft).Add("top", r.LineTop).Add("right", r.LineRight).Add("bottom", r.LineBottom);
  json.Add("Rectangle", true)
      .Add("borders", r.DisplayBorder)
      .AddColor("color", tree.ResolveOverlayColor(r.RectangleColor))
      .AddObject("drawBorder", borders)
      .Add("width", r.RectangleWidth)
      .Add("FillRectangle", r.FillRectangle)
      .AddColor("filllColor", tree.ResolveOverlayColor(r.FillRectColor))
      .Add("gradient", r.DisplayGradient)
      .Add("gradientdirection", GradientDirection(r.GradientStyle))
      .Add("glow", r.DisplayGlow)
      .AddColor("glowColor", tree.ResolveOverlayColor(r.GlowColor))
      .Add("glowSize", r.GlowSize);
}

void AddLabel(const TTree& tree, TJSONObject& json, TOverlayLabel& label, TTreeLevel& level) {
  // Style is a set of bits, so a bold italic font sets both of those flags below.
  const int32_t style = label.LabelFont.Style;
  json.Add("Label", true)
      .Add("font", label.LabelFont.FontFamilyStyle().first)
      .Add("name", label.Name)
      .Add("fontsize", label.LabelFont.Size)
      .Add("rendervertical", static_cast<int32_t>(label.Orientation) == 2)
      .Add("fontbold", (style & fsBold) != 0)
      .Add("fontunderline", (style & fsUnderline) != 0)
      .Add("fontitalic", (style & fsItalic) != 0)
      .Add("fontlinethrough", (style & fsStrikeOut) != 0)
      .Add("PositionX", static_cast<int32_t>(label.PositionX))
      .Add("PositionY", static_cast<int32_t>(label.PositionY))
      .Add("XLevelsUp", label.GetDirectionSizeOffset(1, &level))
      .Add("YLevelsUp", label.GetDirectionSizeOffset(2, &level))
      .Add("Dir", LabelDirection(level))
      .Add("ShowsCategory", label.ShowsValueOrCategoryName())
      .Add("textalign", TextAlign(label.PositionX))
      .Add("showbackground", label.DrawBackgroundRectangle)
      .Add("showclientshadow", label.DrawClientShadow)
      .Add("backgroundcolor", SignedColor(tree.ResolveOverlayColor(label.BackgroundRectangleColor)))
      .Add("showoutline", label.DrawOutLineRectangle)
      .Add("outlinecolor", SignedColor(tree.ResolveOverlayColor(label.OutlineRectangleColor)));
}

void AddHint(const TTree& tree, TJSONObject& json, const TOverlayHint& hint) {
  json.Add("Hint", true)
      .Add("IncludeMargins", hint.IncludeMargins)
      .Add("usecustomstyle", hint.UseCustomStyle)
      .Add("hintdelay", hint.HintDelay)
      .Add("backgroundcolor", SignedColor(tree.ResolveOverlayColor(hint.BackgroundColor)))
      .Add("fontname", hint.Font.FontFamilyStyle().first)
      .Add("fontsize", hint.Font.Size)
      .Add("fontcolor", SignedColor(tree.ResolveOverlayColor(hint.Font.Color)));
}

void AddIcon(TJSONObject& json, const TOverlayIcon& icon) {
  // The client draws the values' own pictures only for an attribute whose data are pictures.
  const bool images = icon.ImageMethod != acAction && icon.ImageMethod != acCustom && icon.FImageAttribute != nullptr &&
                      icon.FImageAttribute->HasPictures();
  json.Add("Icon", true).Add("colorAsNodeColor", icon.ColorAsNodeColor).Add("dataContainsImages", images);
}

}  // namespace

// Returns the stored Color unchanged when there is no table or the table has no model settings.
uint32_t TTree::ResolveOverlayColor(const TLUColor& color) const {
  const IModelSettings* context = FTable != nullptr ? FTable->ModelSettings() : nullptr;
  return context != nullptr ? context->ResolveColor(color) : color.Color;
}

TJSONObject TTree::GetDrawingCommands() {
  TJSONArray levels;
  for (size_t i = 0; i < TreeLevels.size(); ++i) {
    TTreeLevel& level = *TreeLevels[i];
    TJSONArray overlays;
    // Skipped overlays are counted too, so the index sent is the position in level.Overlays: if
    // the middle one of three is not interactive, the indices are 0 and 2.
    int32_t index = 0;
    for (const auto& owned : level.Overlays) {
      TOverlay& overlay = *owned;
      const int32_t position = index++;
      if (!overlay.IsInteractive()) continue;
      TJSONObject json;
      json.Add("action", ActionKind(*this, overlay))
          .Add("level", static_cast<int32_t>(i))
          .Add("index", position)
          .Add("ismouse", overlay.Visibility == vbMouse);
      // The first matching type wins, so a class derived from one tested earlier would need its
      // test placed before that one. An overlay of no listed type is still sent, with just the
      // four common fields.
      if (const auto* rectangle = dynamic_cast<const TOverlayRectangle*>(&overlay))
        AddRectangle(*this, json, *rectangle);
      else if (auto* label = dynamic_cast<TOverlayLabel*>(&overlay))
        AddLabel(*this, json, *label, level);
      else if (const auto* hint = dynamic_cast<const TOverlayHint*>(&overlay))
        AddHint(*this, json, *hint);
      else if (const auto* icon = dynamic_cast<const TOverlayIcon*>(&overlay))
        AddIcon(json, *icon);
      else if (const auto* line = dynamic_cast<const TOverlayLine*>(&overlay))
        json.Add("Line", true).Add("width", line->Width).Add("color", SignedColor(ResolveOverlayColor(line->LineColor)));
      overlays.AddObject(json);
    }
    // Added even when it is empty, so that a position in the outer array equals the level's index
    // in TreeLevels.
    levels.AddArray(overlays);
  }
  TJSONObject result;
  result.AddArray("level", levels);
  return result;
}

}  // namespace DudizezAzevoz
