/*
 * Stores, copies and compares the settings of an icon overlay and a scale overlay. XML and binary
 * methods serve both directions: the same sequence of calls reads or writes, and the TLoadSave
 * object decides which. XML finds values by key, while the binary form depends on order alone and
 * also carries render state. These methods, Assign and GetDifferences start with the TOverlayArea
 * part and then handle their own fields. A new setting therefore needs a place in all four, and
 * its binary position must match in data already written.
 */
#include "views/UOverlayScale.h"

#include "UStreams.h"
#include "lu/assert_cast.h"
#include "lu/exception.h"
#include "model/UIcon.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "views/UView.h"

#include <cmath>
#include <string>

namespace DudizezAzevoz {

namespace {

// Shared by both icon expressions, which differ just in the return type: the image expression may
// yield any type, the size expression must yield something float-like.
TExpressionStringSettings IconExpressionSettings(TExprReturnType returnType) {
  return {eslScalar, returnType, TKivAvailableScopesSet::FromBits(63), genNoHTML};
}

// The icon method that read attribute icons is gone; documents holding it cannot be drawn.
void RefuseDeprecatedIconMethod(TAggregatedColorMethod method) {
  // Called from the XML path alone, at its end, once ImageMethod holds the value of the document.
  if (method == acDeprecated) throw lu::exception("Icon method 'attribute icon' is deprecated.");
}

// The step unit holds 0 to 5.
constexpr int32_t AxisStepUnitCount = 6;

}  // namespace

// These start values are not the XML defaults. A new icon has LimitSize and SizeIsOfWholeNode set
// to true through the member initialisers, while tofromXML passes false for both, so changing one
// set does not change the other.
TOverlayIcon::TOverlayIcon(TViewLevel* level)
    : TOverlayArea(level),
      ImageMethodExpression(IconExpressionSettings(ertAny), ""),
      SizeExpression(IconExpressionSettings(ertFloatLike), "") {
  Visibility = vbAlways;
}

// Defaulted here and not in the header, where TIcon and TKiv are merely declared: the unique_ptr
// members need the complete types to delete what they own.
TOverlayIcon::~TOverlayIcon() = default;

// Frees the previous icon at once, so a raw pointer taken from CustomIcon earlier is dangling
// after this call.
void TOverlayIcon::NewCustomIcon() { CustomIcon = std::make_unique<TIcon>(); }

void TOverlayIcon::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TOverlayArea::tofromXML(ToFrom, node);
  ToFrom.tofromAttributeRefNode(node, ImageMap, "ImageMap");
  ToFrom.tofromAttributeRefNode(node, ImageAggragateMap, "ImageAggragateMap");
  ToFrom.tofromPercentInt(node, SizeOfNode, "SizeOfNode", 50);
  ToFrom.tofromBool(node, LimitSize, "LimitSize", false);
  ToFrom.tofromBool(node, SizeIsOfWholeNode, "SizeIsOfWholeNode", false);
  ToFrom.tofromExpressionString(node, ImageMethodExpression, "ImageMethodExpression", "");
  ToFrom.tofromEnum(node, TransparentMode, "TransparentMode", TIconTransparentMode(tmFromImage));
  ToFrom.tofromColorValue(node, TransColor, "TransColor", 0xFFFFFFFF);
  ToFrom.tofromEnum(node, ImageMethod, "ImageMethod", TAggregatedColorMethod(acCategoryValue));
  ToFrom.tofromEnum(node, SizeMethod, "SizeMethod", TIconSizeMethod(smPercentOfNode));
  ToFrom.tofromEnum(node, HorMarginMethod, "HorMarginMethod", TIconSizeMethod(smPercentOfNode));
  ToFrom.tofromPercentInt(node, HorMarginValue, "HorMarginValue", 2);
  ToFrom.tofromEnum(node, VertMarginMethod, "VertMarginMethod", TIconSizeMethod(smPercentOfNode));
  ToFrom.tofromPercentInt(node, VertMarginValue, "VertMarginValue", 2);
  ToFrom.tofromBool(node, KeepAspectRatio, "KeepAspectRatio", true);
  ToFrom.tofromBool(node, ColorAsNodeColor, "ColorAsNodeColor", false);
  ToFrom.tofromExpressionString(node, SizeExpression, "SizeExpression", "");
  if (ToFrom.isSaving()) {
    // A missing child is how "no picture" is stored, so nothing is written for an empty pointer,
    // and the loading branch below turns the missing child back into an empty pointer.
    if (CustomIcon) CustomIcon->tofromXML(ToFrom, node->AddChild("CustomIcon"));
  } else if (ToFrom.State() != rtNone) {
    // Passes over the application do not visit pictures; replacing the icon would leave it empty.
  } else if (const std::shared_ptr<TBXMLNode> child = node->FindChild("CustomIcon")) {
    // Starts from an empty icon even if one exists, so nothing of the former picture can survive
    // beside the loaded keys. The binary load differs: it reads into an existing icon.
    NewCustomIcon();
    CustomIcon->tofromXML(ToFrom, child);
  } else {
    CustomIcon.reset();
  }
  // Runs last, so when it throws on loading, the other fields have already been replaced, and when
  // it throws on saving, the node has already been filled.
  RefuseDeprecatedIconMethod(ImageMethod);
}

// The sequence of calls is the format: there are no keys and no version checks here, so adding,
// removing or swapping a line shifts everything read after it. The order differs from that of the
// XML method and of the declarations.
void TOverlayIcon::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TOverlayArea::tofromStream(ToFrom, stream);
  // Just the UID of each reference passes through the stream; whatever else the reference holds is
  // left alone.
  ToFrom.tofromBinaryUID(stream, ImageMap.UID);
  ToFrom.tofromBinaryUID(stream, ImageAggragateMap.UID);
  tofromBinaryOverlayAttribute(ToFrom, stream, FImageAttribute, *this);
  tofromBinaryOverlayAttribute(ToFrom, stream, FAggregateAttribute, *this);
  ToFrom.tofromBinaryEnum(stream, ImageMethod);
  // Text() hands out the string itself, so loading overwrites it in place and the compiled object
  // has to be dropped separately below.
  ToFrom.tofromBinaryString(stream, ImageMethodExpression.Text());
  // The renderer compiles on first use, so a compiled object left here would go on evaluating the
  // old text. Dropping the size object before its text is read further down is fine, as the reset
  // does not depend on the text.
  if (ToFrom.isLoading()) {
    ImageMethodExpressionObj.reset();
    SizeExpressionObj.reset();
  }
  ToFrom.tofromBinaryEnum(stream, FIconMethodState);
  ToFrom.tofromBinaryBool(stream, FIconFlag);
  ToFrom.tofromBinaryBool(stream, LimitSize);
  ToFrom.tofromBinaryBool(stream, SizeIsOfWholeNode);
  ToFrom.tofromBinaryEnum(stream, TransparentMode);
  ToFrom.tofromBinary32(stream, TransColor);
  ToFrom.tofromBinaryEnum(stream, HorMarginMethod);
  ToFrom.tofromBinary32(stream, HorMarginValue);
  ToFrom.tofromBinaryEnum(stream, VertMarginMethod);
  ToFrom.tofromBinary32(stream, VertMarginValue);
  ToFrom.tofromBinaryEnum(stream, SizeMethod);
  ToFrom.tofromBinary32(stream, SizeOfNode);
  ToFrom.tofromBinaryString(stream, SizeExpression.Text());
  ToFrom.tofromBinaryBool(stream, KeepAspectRatio);
  ToFrom.tofromBinaryBool(stream, ColorAsNodeColor);
  // One byte announces the picture: with an icon the stream gets 1 followed by the icon's data,
  // without one it gets 0 and ends there. On loading, the initial value is overwritten by the byte
  // read.
  uint8_t present = CustomIcon ? 1 : 0;
  ToFrom.tofromBinary8(stream, present);
  if (ToFrom.isLoading() && present == 0) {
    CustomIcon.reset();
    return;
  }
  // Reached with 0 only when not loading, since a load with 0 has returned above.
  if (present == 0) return;
  if (!CustomIcon) NewCustomIcon();
  CustomIcon->tofromStream(ToFrom, stream);
}

// The resolved attributes, FIconMethodState and FIconFlag are not copied; the target keeps its
// own.
void TOverlayIcon::Assign(const TOverlay& source) {
  TOverlayArea::Assign(source);
  const auto* icon = lu::assert_cast<const TOverlayIcon>(&source);
  // Tested after the base call, so the area part runs even when an icon is assigned to itself.
  if (icon == this) return;
  ImageMap = icon->ImageMap;
  ImageAggragateMap = icon->ImageAggragateMap;
  TransparentMode = icon->TransparentMode;
  TransColor = icon->TransColor;
  ImageMethod = icon->ImageMethod;
  // Takes the target's compiled object along with its text. The source's compiled object is not
  // passed, so two overlays do not share one.
  AssignOverlayExpression(ImageMethodExpression, ImageMethodExpressionObj, icon->ImageMethodExpression);
  KeepAspectRatio = icon->KeepAspectRatio;
  ColorAsNodeColor = icon->ColorAsNodeColor;
  // The same stamp is the same picture: keeping it keeps what was decoded from it.
  if (!icon->CustomIcon) {
    CustomIcon.reset();
  } else if (!CustomIcon || CustomIcon->Id() != icon->CustomIcon->Id()) {
    // A copy of the object, because each overlay owns its picture through a unique_ptr; the
    // target's former icon is freed.
    CustomIcon = std::make_unique<TIcon>(*icon->CustomIcon);
  }
  SizeOfNode = icon->SizeOfNode;
  LimitSize = icon->LimitSize;
  SizeIsOfWholeNode = icon->SizeIsOfWholeNode;
  SizeMethod = icon->SizeMethod;
  HorMarginMethod = icon->HorMarginMethod;
  HorMarginValue = icon->HorMarginValue;
  VertMarginMethod = icon->VertMarginMethod;
  VertMarginValue = icon->VertMarginValue;
  AssignOverlayExpression(SizeExpression, SizeExpressionObj, icon->SizeExpression);
}

TDashboardItemDifferencesSet TOverlayIcon::GetDifferences(const TOverlay& other) const {
  TDashboardItemDifferencesSet result = TOverlayArea::GetDifferences(other);
  // Nothing stronger can be added to a full redraw, so the field comparison is skipped.
  if (result.Contains(diRenderAlways)) return result;
  // Precondition: the other overlay is an icon too. The cast does not check it, unlike the one in
  // Assign.
  const auto& o = static_cast<const TOverlayIcon&>(other);
  // Expressions count as equal when their texts are, whether compiled or not. For the picture this
  // tests presence alone: one side with an icon and the other without gives true != false, a
  // difference.
  const bool differs =
      ImageMap.UID != o.ImageMap.UID || ImageAggragateMap.UID != o.ImageAggragateMap.UID ||
      ColorAsNodeColor != o.ColorAsNodeColor || KeepAspectRatio != o.KeepAspectRatio || SizeOfNode != o.SizeOfNode ||
      SizeMethod != o.SizeMethod || HorMarginMethod != o.HorMarginMethod || HorMarginValue != o.HorMarginValue ||
      VertMarginMethod != o.VertMarginMethod || VertMarginValue != o.VertMarginValue || TransColor != o.TransColor ||
      TransparentMode != o.TransparentMode || SizeIsOfWholeNode != o.SizeIsOfWholeNode || LimitSize != o.LimitSize ||
      ImageMethod != o.ImageMethod || ImageMethodExpression.Text() != o.ImageMethodExpression.Text() ||
      SizeExpression.Text() != o.SizeExpression.Text() || (CustomIcon != nullptr) != (o.CustomIcon != nullptr);
  // Stamps can be read only when both icons exist, hence the two pointer tests before the Id
  // calls.
  if (differs || (CustomIcon && o.CustomIcon && CustomIcon->Id() != o.CustomIcon->Id())) result.Include(diRenderAlways);
  return result;
}

// The text colour 0xff000000 is alpha 255 with red, green and blue at 0: opaque black.
TOverlayScale::TOverlayScale(TViewLevel* level) : TOverlayArea(level) {
  ScaleFont.SetName("Roboto");
  ScaleFont.SetSize(10);
  ScaleFont.SetColor({TUID(), {}, 0xff000000u, cmCustom});
}

TOverlayScale::~TOverlayScale() = default;

// The axis state, the axis steps, the four edges and the label placements have no key here. The
// colour defaults are an opaque mid grey (0x7f in each channel), not the colours a newly built
// scale has.
void TOverlayScale::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TOverlayArea::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, MultiLineAxisNumbers, "MultiLineAxisNumbers", false);
  ToFrom.tofromBool(node, IsCategoryDateAxis, "IsCategoryDateAxis", false);
  ToFrom.tofromColor(node, HighlightColor, "HighlightColor", 0xff7f7f7f);
  ToFrom.tofromEnum(node, ScaleHiglight, "ScaleHiglight", TScaleHiglight(shNone));
  // Has to be read before the GridOpacity step at the end, which puts an old opacity into this
  // colour's alpha; in the other order this line would overwrite it.
  ToFrom.tofromColor(node, LineColor, "LineColor", 0xff7f7f7f);
  ToFrom.tofromColor(node, AxisColor, "AxisColor", 0xff7f7f7f);
  ToFrom.tofromFont(node, ScaleFont, "ScaleFont");
  ToFrom.tofromBool(node, DrawSizeAxis, "DrawSizeAxis", false);
  ToFrom.tofromColor(node, SizeAxisColor, "SizeAxisColor", 0xff7f7f7f);
  ToFrom.tofromBool(node, ScaleInFront, "ScaleInFront", false);
  ToFrom.tofromBool(node, AxisInFront, "AxisInFront", true);
  ToFrom.tofromBool(node, DrawScribble, "DrawScribble", true);
  // Old files stored the grid's opacity on a scale of 1.
  ToFrom.tofromLegacyAlpha(node, "GridOpacity", LineColor, 1.0, -1, false);
}

void TOverlayScale::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TOverlayArea::tofromStream(ToFrom, stream);
  ToFrom.tofromBinaryBool(stream, MultiLineAxisNumbers);
  ToFrom.tofromBinaryBool(stream, IsCategoryDateAxis);
  ToFrom.tofromBinaryEnum(stream, ScaleHiglight);
  ToFrom.tofromBinaryColor(stream, HighlightColor);
  // The axis state takes 16 raw bytes, then 6 doubles of 8 bytes and one 4-byte integer: 16 + 48 +
  // 4 = 68.
  ToFrom.tofromBinary128(stream, FAxisState.Raw);
  for (double& value : FAxisState.Values) ToFrom.tofromBinary64(stream, value);
  ToFrom.tofromBinary32(stream, FAxisState.Integer);
  for (TScaleAxisStep& step : FAxisSteps) {
    ToFrom.tofromBinary32(stream, step.Count);
    // Unit is a plain integer and not an enumeration type, so the number of valid values has to be
    // passed along; the result is assigned back.
    step.Unit = ToFrom.tofromBinaryEnumNumber(stream, step.Unit, AxisStepUnitCount);
  }
  ToFrom.tofromBinaryBool(stream, ScaleInFront);
  ToFrom.tofromBinaryBool(stream, AxisInFront);
  ToFrom.tofromBinaryFont(stream, ScaleFont);
  ToFrom.tofromBinaryBool(stream, DrawSizeAxis);
  ToFrom.tofromBinaryColor(stream, SizeAxisColor);
  ToFrom.tofromBinaryColor(stream, LineColor);
  ToFrom.tofromBinaryColor(stream, AxisColor);
  // The index lies before the last flag, so DrawScribble is read correctly only if the index
  // consumes exactly what it wrote.
  FIndex.tofromStream(ToFrom, stream);
  ToFrom.tofromBinaryBool(stream, DrawScribble);
}

void TOverlayScale::Assign(const TOverlay& source) {
  TOverlayArea::Assign(source);
  const auto* scale = lu::assert_cast<const TOverlayScale>(&source);
  if (scale == this) return;
  ScaleFont = scale->ScaleFont;
  MultiLineAxisNumbers = scale->MultiLineAxisNumbers;
  IsCategoryDateAxis = scale->IsCategoryDateAxis;
  HighlightColor = scale->HighlightColor;
  ScaleHiglight = scale->ScaleHiglight;
  FAxisSteps = scale->FAxisSteps;
  LineColor = scale->LineColor;
  AxisColor = scale->AxisColor;
  DrawSizeAxis = scale->DrawSizeAxis;
  SizeAxisColor = scale->SizeAxisColor;
  ScaleInFront = scale->ScaleInFront;
  AxisInFront = scale->AxisInFront;
  DrawScribble = scale->DrawScribble;
  // Edges count levels upwards from the scale's own level, so a copy placed in another level
  // refers to the levels above that one.
  ScaleLeftEdge = scale->ScaleLeftEdge;
  ScaleRightEdge = scale->ScaleRightEdge;
  ScaleTopEdge = scale->ScaleTopEdge;
  ScaleBottomEdge = scale->ScaleBottomEdge;
}

TDashboardItemDifferencesSet TOverlayScale::GetDifferences(const TOverlay& other) const {
  TDashboardItemDifferencesSet result = TOverlayArea::GetDifferences(other);
  // diScales is added on this early exit too, so callers find it beside diRenderAlways on both
  // paths.
  if (result.Contains(diRenderAlways)) return result.Include(diScales);
  const auto& o = static_cast<const TOverlayScale&>(other);
  if (IsCategoryDateAxis != o.IsCategoryDateAxis || MultiLineAxisNumbers != o.MultiLineAxisNumbers ||
      !SameOverlayColor(HighlightColor, o.HighlightColor) || ScaleHiglight != o.ScaleHiglight ||
      ScaleFont.Name != o.ScaleFont.Name || !SameOverlayColor(ScaleFont.Color, o.ScaleFont.Color) ||
      ScaleFont.Style != o.ScaleFont.Style || ScaleFont.Size != o.ScaleFont.Size ||
      !SameOverlayColor(LineColor, o.LineColor) || DrawSizeAxis != o.DrawSizeAxis ||
      !SameOverlayColor(AxisColor, o.AxisColor) || !SameOverlayColor(SizeAxisColor, o.SizeAxisColor) ||
      DrawScribble != o.DrawScribble || AxisInFront != o.AxisInFront || ScaleInFront != o.ScaleInFront)
    result.Include(diRenderAlways);
  // Covers differences found by the area part alone: they gain diScales as well, while an empty
  // result stays empty and asks for no new layout.
  if (!result.Empty()) result.Include(diScales);
  return result;
}

}  // namespace DudizezAzevoz
