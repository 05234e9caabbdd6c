/*
 * Stores, loads, copies and compares the settings of two kinds of line overlay: one that runs from
 * a node to another anchor, and one that marks norm values. Both build the same four operations on
 * top of TOverlay, and the base part runs first in each. The document form finds values by name
 * and supplies defaults, the binary form relies on a fixed order, Assign copies the settings, and
 * GetDifferences turns changed settings into the kinds of redraw they need. Expressions live as
 * text with a compiled object beside them, which a binary load or an Assign drops because it
 * belongs to the previous text. A new setting has to be added to all four operations, or it is
 * lost or goes unnoticed in one of them.
 */
#include "views/UOverlayLines.h"

#include "UStreams.h"
#include "lu/assert_cast.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKiv.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <string>

namespace DudizezAzevoz {

namespace {

// Norm values are numbers per node, of any scope, without markup.
TExpressionStringSettings NormExpressionSettings() {
  return {eslScalar, ertFloatLike, TKivAvailableScopesSet::FromBits(63), genNoHTML};
}

// Differs from the norm settings only in the result type: ertAny instead of ertFloatLike, so a
// colour expression is not held to numeric results.
TExpressionStringSettings ColorExpressionSettings() {
  return {eslScalar, ertAny, TKivAvailableScopesSet::FromBits(63), genNoHTML};
}

// Repeats the colour that both classes give LineColor in the header. Changing only one of the two
// would make a document without a LineColor load in another colour than a newly created line has.
constexpr uint32_t DefaultLineColor = 0xff0000ff;

// The render state below holds 0 or 1.
constexpr int32_t NormStateCount = 2;

}  // namespace

// The text "50" is also what tofromXML falls back on when a document has neither "NormExpression"
// nor "Norm", so a new line and such a document share the same norm. The end expression starts
// empty.
TOverlayLine::TOverlayLine(TViewLevel* level)
    : TOverlay(level),
      NormExpression(NormExpressionSettings(), "50"),
      NormEndExpression(NormExpressionSettings(), "") {}

// Defined here because the header only forward-declares TKiv, and deleting the compiled
// expressions through unique_ptr needs the complete type.
TOverlayLine::~TOverlayLine() = default;

// The defaults passed here belong to the document format and are not the member initializers of
// the header. Transform, for example, is true here but false in a new object, PositionX is lpxAuto
// against lpxCenter, and UseAttributeColorNew is lcFixed against lcAuto. Aligning one with the
// other would change what documents lacking these values mean.
void TOverlayLine::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TOverlay::tofromXML(ToFrom, node);
  ToFrom.tofromEnum(node, lineToNodesType, "lineToNodesType", TLineToNodesType(lnToParent));
  ToFrom.tofromBool(node, Transform, "Transform", true);
  ToFrom.tofromEnum(node, PositionX, "PositionX", TDivisionLabelPositionX(lpxAuto));
  ToFrom.tofromEnum(node, PositionY, "PositionY", TDivisionLabelPositionY(lpyAuto));
  ToFrom.tofromEnum(node, PositionToX, "PositionToX", TDivisionLabelPositionX(lpxAuto));
  ToFrom.tofromEnum(node, PositionToY, "PositionToY", TDivisionLabelPositionY(lpyAuto));
  ToFrom.tofromInt(node, Width, "Width", 1);
  ToFrom.tofromColor(node, LineColor, "LineColor", DefaultLineColor);
  ToFrom.tofromEnum(node, LineToParentType, "LineToParentType", TLineType(ltStraight));
  ToFrom.tofromEnum(node, LineStyle, "LineStyle", TLineStyle(lsDefault));
  ToFrom.tofromEnum(node, EmptyLineStyle, "EmptyLineStyle", TLineStyle(lsStippleDefault));
  // The old numeric norm: always written as 50, read as the default of the norm expression. Its text
  // reads back as the same number: a norm that fifteen digits cannot hold would otherwise draw elsewhere.
  double norm = 50;
  ToFrom.tofromDouble(node, norm, "Norm", 50.0);
  // Has to follow the read of "Norm", since the number becomes the fallback text. A document with
  // Norm 75 and no "NormExpression" gets an expression text for 75, while a stored
  // "NormExpression" takes precedence.
  const std::string normText = ToFrom.isLoading() ? StoredDoubleText(norm) : std::string("50");
  ToFrom.tofromExpressionString(node, NormExpression, "NormExpression", normText);
  ToFrom.tofromExpressionString(node, NormEndExpression, "NormEndExpression", "");
  ToFrom.tofromAttributeRefNode(node, ColorAttributeName, "ColorAttributeName");
  ToFrom.tofromEnum(node, UseAttributeColorNew, "UseAttributeColorNew", TLineColoringMethod(lcFixed));
  // lcFixed is also the result when "UseAttributeColorNew" is absent, so only then is the old bool
  // consulted. True turns the method into lcAttribute; false leaves lcFixed. A stored lcAuto or
  // lcAttribute is never overridden.
  if (ToFrom.isLoading() && UseAttributeColorNew == lcFixed) {
    bool useAttributeColor = false;
    ToFrom.tofromBool(node, useAttributeColor, "UseAttributeColor", false);
    if (useAttributeColor) UseAttributeColorNew = lcAttribute;
  }
  ToFrom.tofromBool(node, StippleInMarginOnly, "StippleInMarginOnly", false);
  // The default depends on PositionX, which must therefore be read earlier: lpxAuto gives
  // ndirVertical, any other position gives ndirHorizontal.
  ToFrom.tofromEnum(node, NormDirection, "NormDirection",
                    TNormDirection(PositionX == lpxAuto ? ndirVertical : ndirHorizontal));
  // Works on LineColor, so it comes after the colour itself has been read; an earlier call would
  // have its result replaced by that read.
  ToFrom.tofromLegacyAlpha(node, "Opacity", LineColor, 1.0, -1.0, false);
}

// One sequence serves both reading and writing, and the values carry no names. Moving, adding or
// removing a line changes the layout, and data written before would be read into the wrong
// members. The order is independent of the one in tofromXML.
void TOverlayLine::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TOverlay::tofromStream(ToFrom, stream);
  ToFrom.tofromBinaryString(stream, NormExpression.Text());
  ToFrom.tofromBinaryString(stream, NormEndExpression.Text());
  if (ToFrom.isLoading()) {
    NormExpressionObj.reset();
    NormEndExpressionObj.reset();
  }
  ToFrom.tofromBinaryEnum(stream, NormDirection);
  ToFrom.tofromBinaryEnum(stream, lineToNodesType);
  ToFrom.tofromBinaryBool(stream, Transform);
  ToFrom.tofromBinaryEnum(stream, PositionX);
  ToFrom.tofromBinaryEnum(stream, PositionY);
  ToFrom.tofromBinaryEnum(stream, PositionToX);
  ToFrom.tofromBinaryEnum(stream, PositionToY);
  ToFrom.tofromBinary32(stream, Width);
  ToFrom.tofromBinaryEnum(stream, UseAttributeColorNew);
  ToFrom.tofromBinaryColor(stream, LineColor);
  // Only the UID of the reference is stored here; the resolved attribute follows as a separate
  // entry.
  ToFrom.tofromBinaryUID(stream, ColorAttributeName.UID);
  tofromBinaryOverlayAttribute(ToFrom, stream, FColorAttribute, *this);
  ToFrom.tofromBinaryEnum(stream, LineToParentType);
  ToFrom.tofromBinaryEnum(stream, LineStyle);
  ToFrom.tofromBinaryEnum(stream, EmptyLineStyle);
  ToFrom.tofromBinaryBool(stream, StippleInMarginOnly);
}

// The cast comes first, as the source must be a TOverlayLine. The compiled expressions are reset,
// not copied: unique_ptr allows one owner, and the old objects were compiled from the text just
// replaced.
void TOverlayLine::Assign(const TOverlay& source) {
  const auto& line = *lu::assert_cast<const TOverlayLine>(&source);
  TOverlay::Assign(source);
  if (&line == this) return;
  lineToNodesType = line.lineToNodesType;
  Transform = line.Transform;
  PositionX = line.PositionX;
  PositionY = line.PositionY;
  PositionToX = line.PositionToX;
  PositionToY = line.PositionToY;
  LineToParentType = line.LineToParentType;
  ColorAttributeName = line.ColorAttributeName;
  UseAttributeColorNew = line.UseAttributeColorNew;
  StippleInMarginOnly = line.StippleInMarginOnly;
  LineStyle = line.LineStyle;
  EmptyLineStyle = line.EmptyLineStyle;
  Width = line.Width;
  LineColor = line.LineColor;
  NormExpression = line.NormExpression;
  NormEndExpression = line.NormEndExpression;
  NormExpressionObj.reset();
  NormEndExpressionObj.reset();
  NormDirection = line.NormDirection;
}

TDashboardItemDifferencesSet TOverlayLine::GetDifferences(const TOverlay& other) const {
  TDashboardItemDifferencesSet result = TOverlay::GetDifferences(other);
  // Leaving early also protects the cast below, and loses nothing, because diRenderAlways is the
  // only difference this method could add.
  if (result.Contains(diRenderAlways)) return result;
  // The base reports another kind, so the other is a line.
  const auto& line = static_cast<const TOverlayLine&>(other);
  // Expressions are compared by text, so it does not matter whether either side has been compiled
  // yet. The colour attribute is compared by UID alone.
  if (Width != line.Width || PositionX != line.PositionX || PositionY != line.PositionY ||
      PositionToX != line.PositionToX || PositionToY != line.PositionToY || Transform != line.Transform ||
      lineToNodesType != line.lineToNodesType || !SameOverlayColor(LineColor, line.LineColor) ||
      LineToParentType != line.LineToParentType || NormExpression.Text() != line.NormExpression.Text() ||
      NormEndExpression.Text() != line.NormEndExpression.Text() || NormDirection != line.NormDirection ||
      StippleInMarginOnly != line.StippleInMarginOnly || EmptyLineStyle != line.EmptyLineStyle ||
      LineStyle != line.LineStyle || UseAttributeColorNew != line.UseAttributeColorNew ||
      ColorAttributeName.UID != line.ColorAttributeName.UID)
    result.Include(diRenderAlways);
  return result;
}

// Unlike TOverlayLine, a new norm line has no norm value: all three expressions start empty,
// matching the defaults in tofromXML.
TOverlayNormLine::TOverlayNormLine(TViewLevel* level)
    : TOverlay(level),
      NormExpression(NormExpressionSettings(), ""),
      NormEndExpression(NormExpressionSettings(), ""),
      ColorExpression(ColorExpressionSettings(), "") {}

TOverlayNormLine::~TOverlayNormLine() = default;

// As with TOverlayLine, some defaults differ from a new object: LineToParentWidth is 1 here and 2
// in the header, LevelsUp 0 here and 1 there.
void TOverlayNormLine::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TOverlay::tofromXML(ToFrom, node);
  ToFrom.tofromExpressionString(node, NormExpression, "NormExpression", "");
  ToFrom.tofromExpressionString(node, NormEndExpression, "NormEndExpression", "");
  ToFrom.tofromInt(node, BarMargin, "BarMargin", 0);
  ToFrom.tofromInt(node, LineToParentWidth, "LineToParentWidth", 1);
  ToFrom.tofromColor(node, LineColor, "LineColor", DefaultLineColor);
  ToFrom.tofromEnum(node, LineToParentType, "LineToParentType", TLineType(ltStraight));
  ToFrom.tofromAttributeRefNode(node, ColorAttributeName, "ColorAttributeName");
  ToFrom.tofromExpressionString(node, ColorExpression, "ColorExpression", "");
  ToFrom.tofromEnum(node, UseAttributeColor, "UseAttributeColor", TLineColoringMethod(lcAuto));
  ToFrom.tofromBool(node, StackLines, "StackLines", false);
  ToFrom.tofromBool(node, FillStack, "FillStack", false);
  ToFrom.tofromBool(node, OutlineArea, "OutlineArea", false);
  ToFrom.tofromEnum(node, EmptyLineStyle, "EmptyLineStyle", TEmptyLinestyle(elsZero));
  ToFrom.tofromInt(node, LevelsUp, "LevelsUp", 0);
  ToFrom.tofromLegacyAlpha(node, "Opacity", LineColor, 1.0, -1.0, false);
}

// The same fixed-order rule applies as for TOverlayLine, with render state interleaved between the
// settings. FNormStateB, for instance, precedes EmptyLineStyle and FNormStateA follows it, so
// grouping the members differently would break the layout.
void TOverlayNormLine::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TOverlay::tofromStream(ToFrom, stream);
  FNormBits.tofromStream(ToFrom, stream);
  ToFrom.tofromBinaryString(stream, NormExpression.Text());
  ToFrom.tofromBinaryString(stream, NormEndExpression.Text());
  if (ToFrom.isLoading()) {
    NormExpressionObj.reset();
    NormEndExpressionObj.reset();
  }
  ToFrom.tofromBinary32(stream, LineToParentWidth);
  ToFrom.tofromBinary32(stream, BarMargin);
  ToFrom.tofromBinaryColor(stream, LineColor);
  ToFrom.tofromBinaryUID(stream, ColorAttributeName.UID);
  tofromBinaryOverlayAttribute(ToFrom, stream, FColorAttribute, *this);
  ToFrom.tofromBinaryString(stream, ColorExpression.Text());
  if (ToFrom.isLoading()) ColorExpressionObj.reset();
  ToFrom.tofromBinaryBool(stream, StackLines);
  ToFrom.tofromBinaryBool(stream, FillStack);
  ToFrom.tofromBinaryBool(stream, OutlineArea);
  ToFrom.tofromBinary32(stream, LevelsUp);
  ToFrom.tofromBinaryBool(stream, FNormFlag);
  // The number is passed by value and the result assigned back, unlike the neighbouring calls that
  // update their argument. NormStateCount is a count, so the highest valid state is 1.
  FNormStateB = ToFrom.tofromBinaryEnumNumber(stream, FNormStateB, NormStateCount);
  ToFrom.tofromBinaryEnum(stream, EmptyLineStyle);
  FNormStateA = ToFrom.tofromBinaryEnumNumber(stream, FNormStateA, NormStateCount);
  ToFrom.tofromBinaryEnum(stream, UseAttributeColor);
  ToFrom.tofromBinaryEnum(stream, LineToParentType);
}

// Copies the settings only. The bits, the flag and the two state numbers stay those of the target,
// as they belong to its own rendering.
void TOverlayNormLine::Assign(const TOverlay& source) {
  const auto& line = *lu::assert_cast<const TOverlayNormLine>(&source);
  TOverlay::Assign(source);
  if (&line == this) return;
  NormExpression = line.NormExpression;
  NormEndExpression = line.NormEndExpression;
  BarMargin = line.BarMargin;
  LineToParentType = line.LineToParentType;
  ColorAttributeName = line.ColorAttributeName;
  ColorExpression = line.ColorExpression;
  UseAttributeColor = line.UseAttributeColor;
  LineToParentWidth = line.LineToParentWidth;
  LineColor = line.LineColor;
  StackLines = line.StackLines;
  EmptyLineStyle = line.EmptyLineStyle;
  FillStack = line.FillStack;
  OutlineArea = line.OutlineArea;
  LevelsUp = line.LevelsUp;
  NormExpressionObj.reset();
  NormEndExpressionObj.reset();
  ColorExpressionObj.reset();
}

TDashboardItemDifferencesSet TOverlayNormLine::GetDifferences(const TOverlay& other) const {
  TDashboardItemDifferencesSet result = TOverlay::GetDifferences(other);
  // A differing base, which includes another kind of overlay, ends the comparison here, before the
  // cast.
  if (result.Contains(diRenderAlways)) {
    // The norm lines take part in the level's extents.
    result.Include(diScales);
    result.Include(diSize);
    return result;
  }
  const auto& line = static_cast<const TOverlayNormLine&>(other);
  // These three affect the extents as well as the drawing, so diSize is added. Switching
  // StackLines yields diRenderAlways and diSize; changing just LineColor yields diRenderAlways
  // alone, from the next test.
  if (NormExpression.Text() != line.NormExpression.Text() ||
      NormEndExpression.Text() != line.NormEndExpression.Text() || StackLines != line.StackLines) {
    result.Include(diRenderAlways);
    result.Include(diSize);
  }
  if (LineToParentWidth != line.LineToParentWidth || BarMargin != line.BarMargin ||
      LineToParentType != line.LineToParentType || !SameOverlayColor(LineColor, line.LineColor) ||
      ColorAttributeName.UID != line.ColorAttributeName.UID || ColorExpression.Text() != line.ColorExpression.Text() ||
      UseAttributeColor != line.UseAttributeColor || FillStack != line.FillStack || OutlineArea != line.OutlineArea ||
      LevelsUp != line.LevelsUp || EmptyLineStyle != line.EmptyLineStyle || FNormStateB != line.FNormStateB)
    result.Include(diRenderAlways);
  return result;
}

}  // namespace DudizezAzevoz
