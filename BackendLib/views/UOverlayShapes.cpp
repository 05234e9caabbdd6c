/*
 * Stores, copies and compares two overlays: a rectangle drawn around node geometry and a hint
 * shown for a node. A rectangle side consists of a position and an expression naming the node that
 * supplies the geometry, and loading XML translates two older ways of storing these sides into
 * that form. Expression texts are the stored truth, while their compiled objects are a cache that
 * binary loading drops. GetSizeOffset reads that cache, so its answer depends on the expressions
 * having been compiled since the last load. Each persistence, copy and comparison method handles
 * the TOverlay part before its own fields.
 */
#include "views/UOverlayShapes.h"

#include "UStreams.h"
#include "lu/assert_cast.h"
#include "lu/exception.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "ukiv/UKiv.h"
#include "views/UTreeLevel.h"

#include <algorithm>
#include <array>
#include <string>

namespace DudizezAzevoz {

namespace {

// A node expression names the node whose geometry gives a side, so its result is a scope.
TExpressionStringSettings NodeExpressionSettings() {
  return {eslScalar, ertScope, TKivAvailableScopesSet::FromBits(63), genNoHTML};
}

// Rectangle positions of data before major 111 used another numbering; the same table serves the
// horizontal and the vertical sides.
constexpr std::array<int32_t, 7> OldPositionCodes = {0, 2, 3, 4, 6, 3, 3};

// Looks the old code up by index: 1 becomes 2 and 4 becomes 6, while -1 and 7 throw. Old codes 2,
// 5 and 6 all become 3, so the conversion cannot be undone.
int32_t ConvertOldPositionCode(int32_t code) {
  // The range is tested while the code is still signed; after the cast to size_t a negative code
  // would turn into a huge index.
  if (code < 0 || code >= static_cast<int32_t>(OldPositionCodes.size())) throw lu::exception("Invalid enum value.");
  return OldPositionCodes[static_cast<std::size_t>(code)];
}

// A side position: its enumeration in current data; the number converted from the old codes before major 111,
// so that an old code out of range fails instead of loading the default.
template <class E, int N>
void tofromSidePosition(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node, enums::EnumValue<E, N>& value,
                        const std::string& name, E def) {
  // Saving takes this branch whatever the version, so the old numbering is read but not written.
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorRectanglePositionCodes)) {
    ToFrom.tofromEnum(node, value, name, enums::EnumValue<E, N>(def));
    return;
  }
  int32_t code = static_cast<int32_t>(def);
  ToFrom.tofromInt(node, code, name, code);
  value = static_cast<E>(ConvertOldPositionCode(code));
}

}  // namespace

// With "self" a new rectangle takes its four sides from the node it belongs to.
TOverlayRectangle::TOverlayRectangle(TViewLevel* level)
    : TOverlay(level),
      NodeExpressionLeft(NodeExpressionSettings(), "self"),
      NodeExpressionTop(NodeExpressionSettings(), "self"),
      NodeExpressionRight(NodeExpressionSettings(), "self"),
      NodeExpressionBottom(NodeExpressionSettings(), "self") {}

TOverlayRectangle::~TOverlayRectangle() = default;

void TOverlayRectangle::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TOverlay::tofromXML(ToFrom, node);
  // This and the three other colours must be read before the legacy transparency keys further
  // down, which change the alpha of a colour already loaded.
  ToFrom.tofromColor(node, RectangleColor, "RectangleColor", 0xFFFFFFFF);
  ToFrom.tofromInt(node, RectangleWidth, "RectangleWidth", 1);
  ToFrom.tofromBool(node, FillRectangle, "FillRectangle", false);
  ToFrom.tofromBool(node, DisplayShadow, "DisplayShadow", false);
  ToFrom.tofromColor(node, ShadowColor, "ShadowColor", 0xff000000);
  ToFrom.tofromInt(node, ShadowWidth, "ShadowWidth", 5);
  ToFrom.tofromInt(node, ShadowHeight, "ShadowHeight", 4);
  ToFrom.tofromBool(node, DisplayGradient, "DisplayGradient", false);
  ToFrom.tofromEnum(node, GradientScope, "GradientScope", TGradientScope(gsSelf));
  ToFrom.tofromEnum(node, GradientStyle, "GradientStyle", TGradientStyle(gsRadial));
  ToFrom.tofromInt(node, GradientTransparency, "GradientTransparency", 74);
  ToFrom.tofromBool(node, DisplayBorder, "DisplayBorder", true);
  ToFrom.tofromColor(node, FillRectColor, "FillRectColor", 0xFFFFFFFF);
  ToFrom.tofromBool(node, DisplayGlow, "DisplayGlow", false);
  ToFrom.tofromInt(node, GlowSize, "GlowSize", 10);
  ToFrom.tofromColor(node, GlowColor, "GlowColor", 0xffffff00);
  ToFrom.tofromBool(node, LineLeft, "LineLeft", true);
  ToFrom.tofromBool(node, LineRight, "LineRight", true);
  ToFrom.tofromBool(node, LineTop, "LineTop", true);
  ToFrom.tofromBool(node, LineBottom, "LineBottom", true);
  // Old files stored transparencies on a scale of 255.
  ToFrom.tofromLegacyAlpha(node, "Transparency", RectangleColor, 255, 0, true);
  ToFrom.tofromLegacyAlpha(node, "ShadowTransparency", ShadowColor, 255, 40, true);
  ToFrom.tofromLegacyAlpha(node, "FillRectTransparency", FillRectColor, 255, 79, true);
  ToFrom.tofromLegacyAlpha(node, "GlowTransparency", GlowColor, 255, 0, true);
  // There are three generations of side data. The newest stores enumeration values, the one before
  // it stores old codes in the same keys, which tofromSidePosition converts, and the oldest knows
  // no separate sides and falls through to the single IncludeMargins flag below.
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorRectangleSidePositions)) {
    tofromSidePosition(ToFrom, node, PositionLeft, "PositionLeft", rpxLeft);
    tofromSidePosition(ToFrom, node, PositionRight, "PositionRight", rpxRight);
    tofromSidePosition(ToFrom, node, PositionTop, "PositionTop", rpyTop);
    tofromSidePosition(ToFrom, node, PositionBottom, "PositionBottom", rpyBottom);
    ToFrom.tofromExpressionString(node, NodeExpressionLeft, "NodeExpressionLeft", "");
    ToFrom.tofromExpressionString(node, NodeExpressionTop, "NodeExpressionTop", "");
    ToFrom.tofromExpressionString(node, NodeExpressionRight, "NodeExpressionRight", "");
    ToFrom.tofromExpressionString(node, NodeExpressionBottom, "NodeExpressionBottom", "");
    return;
  }
  // One flag decides all four sides together: true gives the outer positions such as rpxLeft,
  // false the inner ones such as rpxLeftOfInner. The start value true matches the default passed
  // for a missing key.
  bool includeMargins = true;
  ToFrom.tofromBool(node, includeMargins, "IncludeMargins", true);
  PositionLeft = includeMargins ? rpxLeft : rpxLeftOfInner;
  PositionRight = includeMargins ? rpxRight : rpxRightOfInner;
  PositionTop = includeMargins ? rpyTop : rpyTopOfInner;
  PositionBottom = includeMargins ? rpyBottom : rpyBottomOfInner;
  // Data this old has no node expressions, so the sides are tied to the node itself, as in a new
  // rectangle. Without this, an object that is loaded into again would combine the new positions
  // with the nodes named by its former texts.
  for (TExpressionString* expression :
       {&NodeExpressionLeft, &NodeExpressionTop, &NodeExpressionRight, &NodeExpressionBottom})
    expression->SetText("self");
}

// Fields are told apart by their place in the stream alone, so this sequence has to stay as it is
// for existing data. It is not the XML order: DisplayBorder comes first here, and the width
// follows its colour.
void TOverlayRectangle::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TOverlay::tofromStream(ToFrom, stream);
  ToFrom.tofromBinaryBool(stream, DisplayBorder);
  ToFrom.tofromBinaryColor(stream, RectangleColor);
  ToFrom.tofromBinary32(stream, RectangleWidth);
  ToFrom.tofromBinaryBool(stream, FillRectangle);
  ToFrom.tofromBinaryColor(stream, FillRectColor);
  ToFrom.tofromBinaryBool(stream, DisplayShadow);
  ToFrom.tofromBinaryColor(stream, ShadowColor);
  ToFrom.tofromBinary32(stream, ShadowWidth);
  ToFrom.tofromBinary32(stream, ShadowHeight);
  ToFrom.tofromBinaryBool(stream, DisplayGradient);
  ToFrom.tofromBinaryEnum(stream, GradientScope);
  ToFrom.tofromBinary32(stream, GradientTransparency);
  ToFrom.tofromBinaryEnum(stream, GradientStyle);
  ToFrom.tofromBinaryBool(stream, DisplayGlow);
  ToFrom.tofromBinary32(stream, GlowSize);
  ToFrom.tofromBinaryColor(stream, GlowColor);
  // Positions travel in the current enumeration; the conversion of old codes belongs to the XML
  // path and has no counterpart here.
  ToFrom.tofromBinaryEnum(stream, PositionLeft);
  ToFrom.tofromBinaryEnum(stream, PositionRight);
  ToFrom.tofromBinaryEnum(stream, PositionTop);
  ToFrom.tofromBinaryEnum(stream, PositionBottom);
  // The expressions go left, top, right, bottom, whereas the positions just above go left, right,
  // top, bottom. Making the two groups alike would swap two sides in existing data.
  ToFrom.tofromBinaryString(stream, NodeExpressionLeft.Text());
  ToFrom.tofromBinaryString(stream, NodeExpressionTop.Text());
  ToFrom.tofromBinaryString(stream, NodeExpressionRight.Text());
  ToFrom.tofromBinaryString(stream, NodeExpressionBottom.Text());
  ToFrom.tofromBinaryBool(stream, LineLeft);
  ToFrom.tofromBinaryBool(stream, LineRight);
  ToFrom.tofromBinaryBool(stream, LineTop);
  ToFrom.tofromBinaryBool(stream, LineBottom);
  // The texts were overwritten in place, so the compiled objects describe the old ones. If they
  // stayed, GetSizeOffset would go on measuring against levels that the new texts may not name.
  // Until the expressions are compiled again it returns 0.
  if (ToFrom.isLoading()) {
    NodeExpressionLeftObj.reset();
    NodeExpressionTopObj.reset();
    NodeExpressionRightObj.reset();
    NodeExpressionBottomObj.reset();
  }
}

void TOverlayRectangle::Assign(const TOverlay& source) {
  TOverlay::Assign(source);
  const auto* rectangle = lu::assert_cast<const TOverlayRectangle>(&source);
  // A rectangle assigned to itself stops here, after the base part has run.
  if (rectangle == this) return;
  DisplayBorder = rectangle->DisplayBorder;
  RectangleColor = rectangle->RectangleColor;
  RectangleWidth = rectangle->RectangleWidth;
  FillRectangle = rectangle->FillRectangle;
  FillRectColor = rectangle->FillRectColor;
  DisplayShadow = rectangle->DisplayShadow;
  ShadowColor = rectangle->ShadowColor;
  ShadowWidth = rectangle->ShadowWidth;
  ShadowHeight = rectangle->ShadowHeight;
  DisplayGradient = rectangle->DisplayGradient;
  GradientScope = rectangle->GradientScope;
  GradientTransparency = rectangle->GradientTransparency;
  GradientStyle = rectangle->GradientStyle;
  DisplayGlow = rectangle->DisplayGlow;
  GlowSize = rectangle->GlowSize;
  GlowColor = rectangle->GlowColor;
  PositionLeft = rectangle->PositionLeft;
  PositionRight = rectangle->PositionRight;
  PositionTop = rectangle->PositionTop;
  PositionBottom = rectangle->PositionBottom;
  // Text and compiled object must belong to the same side in each of these four calls; a
  // mismatched pair would leave a side with a compiled form that does not fit its text.
  AssignOverlayExpression(NodeExpressionLeft, NodeExpressionLeftObj, rectangle->NodeExpressionLeft);
  AssignOverlayExpression(NodeExpressionTop, NodeExpressionTopObj, rectangle->NodeExpressionTop);
  AssignOverlayExpression(NodeExpressionRight, NodeExpressionRightObj, rectangle->NodeExpressionRight);
  AssignOverlayExpression(NodeExpressionBottom, NodeExpressionBottomObj, rectangle->NodeExpressionBottom);
  LineLeft = rectangle->LineLeft;
  LineRight = rectangle->LineRight;
  LineTop = rectangle->LineTop;
  LineBottom = rectangle->LineBottom;
}

TDashboardItemDifferencesSet TOverlayRectangle::GetDifferences(const TOverlay& other) const {
  TDashboardItemDifferencesSet result = TOverlay::GetDifferences(other);
  // A full redraw already covers the background, so finer differences need not be looked for.
  if (result.Contains(diRenderAlways)) return result;
  // Requires the other overlay to be a rectangle; the cast itself checks nothing.
  const auto& o = static_cast<const TOverlayRectangle&>(other);
  // Colour and width of the line, whether the area is filled, and where the sides lie ask for a
  // full redraw. Expressions are compared by text, so two rectangles differing just in what has
  // been compiled count as equal.
  if (!SameOverlayColor(RectangleColor, o.RectangleColor) || RectangleWidth != o.RectangleWidth ||
      FillRectangle != o.FillRectangle || PositionLeft != o.PositionLeft || PositionRight != o.PositionRight ||
      PositionTop != o.PositionTop || PositionBottom != o.PositionBottom ||
      NodeExpressionLeft.Text() != o.NodeExpressionLeft.Text() ||
      NodeExpressionTop.Text() != o.NodeExpressionTop.Text() ||
      NodeExpressionRight.Text() != o.NodeExpressionRight.Text() ||
      NodeExpressionBottom.Text() != o.NodeExpressionBottom.Text() || LineBottom != o.LineBottom)
    result.Include(diRenderAlways);
  // Shadow, gradient, glow and fill colour ask for the background alone. Changing GlowSize from 10
  // to 12 yields diRenderBackGround without diRenderAlways, whereas switching FillRectangle is
  // caught by the test above. Both tests run, so a result can hold both flags.
  if (DisplayShadow != o.DisplayShadow || !SameOverlayColor(ShadowColor, o.ShadowColor) ||
      ShadowWidth != o.ShadowWidth || ShadowHeight != o.ShadowHeight || DisplayGradient != o.DisplayGradient ||
      GradientScope != o.GradientScope || GradientTransparency != o.GradientTransparency ||
      GradientStyle != o.GradientStyle || DisplayBorder != o.DisplayBorder ||
      !SameOverlayColor(FillRectColor, o.FillRectColor) || DisplayGlow != o.DisplayGlow || GlowSize != o.GlowSize ||
      !SameOverlayColor(GlowColor, o.GlowColor) || LineLeft != o.LineLeft || LineRight != o.LineRight ||
      LineTop != o.LineTop || LineBottom != o.LineBottom)
    result.Include(diRenderBackGround);
  return result;
}

// A border, a fill or a glow is enough. Shadow and gradient do not count by themselves, nor do the
// switches for the single lines.
bool TOverlayRectangle::IsDecorated() const { return DisplayBorder || FillRectangle || DisplayGlow; }

// Tells by how many levels the farthest node named by a side lies above the given level. It relies
// on the compiled expressions and their determined result levels: a side not compiled yet, or
// without a result level, contributes nothing. A null level gives 0.
int32_t TOverlayRectangle::GetSizeOffset(TTreeLevel* level) const {
  if (level == nullptr) return 0;
  int32_t offset = 0;
  for (const TKiv* compiled : {NodeExpressionLeftObj.get(), NodeExpressionTopObj.get(), NodeExpressionRightObj.get(),
                               NodeExpressionBottomObj.get()}) {
    // Type determination found the level whose nodes the expression names.
    const TTreeLevel* referred = compiled != nullptr && compiled->FRoot ? compiled->FRoot->FResultLevel : nullptr;
    // With the given level at depth 5 and sides referring to depths 3 and 5, the differences are 2
    // and 0 and the result is 2. A referred level of greater depth gives a negative difference,
    // which the maximum discards, so the result is at least 0.
    if (referred != nullptr) offset = std::max(offset, level->Depth - referred->Depth);
  }
  return offset;
}

namespace {

// The hint shows any result, of any scope, with markup.
TExpressionStringSettings HintExpressionSettings() {
  return {eslScalar, ertAny, TKivAvailableScopesSet::FromBits(63), genHTML};
}

}  // namespace

// The text colour 0xdeffffff is white with alpha 0xde, 222 of 255, so about 87 percent opaque. The
// expression starts out empty.
TOverlayHint::TOverlayHint(TViewLevel* level) : TOverlay(level), Expression(HintExpressionSettings(), "") {
  Font.SetName("Roboto Regular");
  Font.SetSize(11);
  Font.SetColor({TUID(), {}, 0xdeffffffu, cmCustom});
}

TOverlayHint::~TOverlayHint() = default;

void TOverlayHint::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  // Has to come first: Visibility is not handled among the keys below, and the correction at the
  // end works on the value the base part leaves. That correction turns vbAlways into vbMouse for
  // older data, keeps other values, and does not touch a hint being saved.
  TOverlay::tofromXML(ToFrom, node);
  ToFrom.tofromExpressionString(node, Expression, "Expression", "");
  ToFrom.tofromBool(node, IncludeMargins, "IncludeMargins", false);
  ToFrom.tofromBool(node, UseCustomStyle, "UseCustomStyle", false);
  ToFrom.tofromInt(node, HintDelay, "HintDelay", 600);
  ToFrom.tofromColor(node, BackgroundColor, "BackgroundColor", 0xFFFFFFFF);
  ToFrom.tofromFont(node, Font, "Font");
  // Older clients showed an always-visible hint only on mouse-over anyway.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorHintAlwaysVisible) && Visibility == vbAlways)
    Visibility = vbMouse;
}

// Unlike in XML, the expression and the margin flag follow the style fields here, and readers
// depend on that order.
void TOverlayHint::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TOverlay::tofromStream(ToFrom, stream);
  ToFrom.tofromBinaryBool(stream, UseCustomStyle);
  ToFrom.tofromBinary32(stream, HintDelay);
  ToFrom.tofromBinaryColor(stream, BackgroundColor);
  ToFrom.tofromBinaryFont(stream, Font);

  ToFrom.tofromBinaryString(stream, Expression.Text());
  ToFrom.tofromBinaryBool(stream, IncludeMargins);
  // The compiled hint belongs to the text just replaced; keeping it would show the old content.
  if (ToFrom.isLoading()) ExpressionObj.reset();
}

void TOverlayHint::Assign(const TOverlay& source) {
  TOverlay::Assign(source);
  const auto* hint = lu::assert_cast<const TOverlayHint>(&source);
  // The base part has been applied by now even if source and target are the same hint.
  if (hint == this) return;
  // The compiled object passed is the target's own, which must not outlive the text it was built
  // from.
  AssignOverlayExpression(Expression, ExpressionObj, hint->Expression);
  IncludeMargins = hint->IncludeMargins;
  UseCustomStyle = hint->UseCustomStyle;
  HintDelay = hint->HintDelay;
  BackgroundColor = hint->BackgroundColor;
  Font = hint->Font;
}

TDashboardItemDifferencesSet TOverlayHint::GetDifferences(const TOverlay& other) const {
  TDashboardItemDifferencesSet result = TOverlay::GetDifferences(other);
  // Once the base part demands a full redraw, the weaker mouse flag would add nothing.
  if (result.Contains(diRenderAlways)) return result;
  const auto& o = static_cast<const TOverlayHint&>(other);
  // The hint's own settings call for diRenderMouse and not for a redraw of the whole picture: a
  // new text or delay matters when the pointer meets the node. Stronger flags can come from the
  // base part alone.
  if (Expression.Text() != o.Expression.Text() || IncludeMargins != o.IncludeMargins ||
      UseCustomStyle != o.UseCustomStyle || HintDelay != o.HintDelay ||
      !SameOverlayColor(BackgroundColor, o.BackgroundColor) || Font.Name != o.Font.Name ||
      !SameOverlayColor(Font.Color, o.Font.Color) || Font.Size != o.Font.Size)
    result.Include(diRenderMouse);
  return result;
}

}  // namespace DudizezAzevoz
