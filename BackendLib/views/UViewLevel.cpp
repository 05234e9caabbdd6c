/*
 * Holds one level in the chain that makes up a view: its attributes, sizing, sorting, margins,
 * colours and overlays. The same field list passes through four places: the binary stream, the XML
 * or JSON node, the copy in Assign and the comparison in GetDifferences, so a new setting has to
 * be considered in each. Loading and saving share one code path, with ToFrom deciding the
 * direction, and loaded XML is brought up to the present form as a last step. The query methods
 * walk outward through PreviousLevel, while a missing NextLevel marks the innermost level, the
 * tiles level, which takes its attribute from the view settings.
 */
#include "views/UViewLevel.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UStreams.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "service/UProfileTiming.h"
#include "tableitems/UTableItem.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

namespace DudizezAzevoz {

namespace {

// The value 63 sets the six lowest scope bits; the visibility filter is built with 31 instead, so
// it lacks the highest of these six.
TKivAvailableScopesSet AllViewScopes() { return TKivAvailableScopesSet::FromBits(63); }

// A relative margin of 100 % or more would divide by zero or turn negative in the conversion below,
// so it counts as 99 %.
constexpr double MaxRelativeMarginPercent = 99.0;

// The pixels of one margin: absolute as it is, relative converted against the node's fixed size.
double MarginPixels(double margin, TMarginSizeType sizeType, double nodeSize) {
  // Absolute margins leave before the 99 % limit is applied, so an absolute margin of 150 stays
  // 150 pixels.
  if (sizeType == stAbsolute) return margin;
  const double percent = margin >= 100.0 ? MaxRelativeMarginPercent : margin;
  // The percentage refers to node plus margin, not to the node alone: 20 % beside a node of 80
  // gives 20 * 80 / 80 = 20 pixels, which is 20 % of the resulting 100. At the limit of 99 % the
  // same node gets 99 * 80 / 1 = 7920 pixels.
  return percent * nodeSize / (100.0 - percent);
}

// One children margin: its size, the size used when it is automatic, and its unit.
struct TMarginSide {
  // The struct is filled by position in GetMarginSum, so the order of these fields is part of its
  // use; swapping Margin and Max would still compile.
  double Margin;
  double Max;
  bool Auto;
  TMarginSizeType SizeType;
};

// An automatic margin ignores both the stored margin and its unit: Max is taken as pixels even
// when SizeType is relative.
double SidePixels(const TMarginSide& side, double nodeSize) {
  return side.Auto ? side.Max : MarginPixels(side.Margin, side.SizeType, nodeSize);
}

// Covers the node size, fill and automatic size flags as well as the margins, because
// GetDifferences answers a change in any of them with the same diDivision. The numbers are
// compared exactly, without a tolerance.
bool MarginsDiffer(const TViewLevel& a, const TViewLevel& b) {
  return a.ChildrenMarginLeft != b.ChildrenMarginLeft || a.ChildrenMarginRight != b.ChildrenMarginRight ||
         a.ChildrenMarginTop != b.ChildrenMarginTop || a.ChildrenMarginDown != b.ChildrenMarginDown ||
         a.ChildrenMarginLeftMax != b.ChildrenMarginLeftMax || a.ChildrenMarginRightMax != b.ChildrenMarginRightMax ||
         a.ChildrenMarginTopMax != b.ChildrenMarginTopMax || a.ChildrenMarginDownMax != b.ChildrenMarginDownMax ||
         a.ChildrenMarginLeftSizeType != b.ChildrenMarginLeftSizeType ||
         a.ChildrenMarginRightSizeType != b.ChildrenMarginRightSizeType ||
         a.ChildrenMarginTopSizeType != b.ChildrenMarginTopSizeType ||
         a.ChildrenMarginBottomSizeType != b.ChildrenMarginBottomSizeType ||
         a.ChildrenMarginLeftFixed != b.ChildrenMarginLeftFixed ||
         a.ChildrenMarginRightFixed != b.ChildrenMarginRightFixed ||
         a.ChildrenMarginTopFixed != b.ChildrenMarginTopFixed ||
         a.ChildrenMarginDownFixed != b.ChildrenMarginDownFixed || a.ChildrenMarginLeftAuto != b.ChildrenMarginLeftAuto ||
         a.ChildrenMarginRightAuto != b.ChildrenMarginRightAuto || a.ChildrenMarginTopAuto != b.ChildrenMarginTopAuto ||
         a.ChildrenMarginDownAuto != b.ChildrenMarginDownAuto || a.HeightOfNode != b.HeightOfNode ||
         a.WidthOfNode != b.WidthOfNode || a.FillScreenHorz != b.FillScreenHorz ||
         a.FillScreenVert != b.FillScreenVert || a.FillParentHorz != b.FillParentHorz ||
         a.FillParentVert != b.FillParentVert || a.AutoWidth != b.AutoWidth || a.AutoHeight != b.AutoHeight;
}

// GUIDuplicableLevel counts here although it is a designer setting, so changing it is reported as
// diTree along with the options for empty nodes.
bool EmptyNodeOptionsDiffer(const TViewLevel& a, const TViewLevel& b) {
  return a.AddEmptyNodes != b.AddEmptyNodes || a.AddSpecialEmptyNodes != b.AddSpecialEmptyNodes ||
         a.AddOnlyEmptyNodesOfParent != b.AddOnlyEmptyNodesOfParent ||
         a.AddOnlyEmptyNodesinView != b.AddOnlyEmptyNodesinView || a.AddEmptyToEmpty != b.AddEmptyToEmpty ||
         a.ShowOuterEmptyNodes != b.ShowOuterEmptyNodes || a.BaseOuterOnWholeView != b.BaseOuterOnWholeView ||
         a.GUIDuplicableLevel != b.GUIDuplicableLevel;
}

// Compares the attribute, the fixed colour and the expression whatever BackgroundColorType
// selects, so a change in a source that is not selected still counts. The attribute is matched by
// UID, which means a different name alone is no difference.
bool BackgroundDiffers(const TViewLevel& a, const TViewLevel& b) {
  return a.BackgroundColorType != b.BackgroundColorType ||
         a.BackgroundColorAttribute.UID != b.BackgroundColorAttribute.UID ||
         a.BackgroundColor.UID != b.BackgroundColor.UID || a.BackgroundColor.Color != b.BackgroundColor.Color ||
         a.BackgroundColor.Type != b.BackgroundColor.Type ||
         a.BackgroundColorExpression.Text() != b.BackgroundColorExpression.Text();
}

// The kinds that keep the N first or last values (0x183FC00000 over TMapAttributeType).
bool IsTopBottom(TMapAttributeType type) {
  constexpr uint64_t topBottomKinds = 0x183FC00000;
  // Bit n of the mask stands for the kind whose ToInt() is n; set are 22 to 29, 35 and 36. Kind 22
  // therefore gives true and kind 21 false. The mask depends on the numbering of the enum and
  // needs 64 bits because of the two upper kinds; the shift requires a value from 0 to 63.
  return ((topBottomKinds >> type.ToInt()) & 1) != 0;
}

// Tells GetDifferences whether a change in the overlays can also affect the margins of this level.
bool HasAutoMargin(const TViewLevel& level) {
  return level.ChildrenMarginLeftAuto || level.ChildrenMarginRightAuto || level.ChildrenMarginTopAuto ||
         level.ChildrenMarginDownAuto;
}

// Along one axis, given by the fixed flags of its two margins: every outer level must keep both margins
// fixed, and a squarified level must not divide on an attribute.
bool CanAutoSize(const TViewLevel& level, bool TViewLevel::*nearFixed, bool TViewLevel::*farFixed) {
  // The tiles level has no children to size, and this check also guarantees below that
  // GetAttributeRef does not need the view settings.
  if (!level.NextLevel) return false;
  const TViewLevel* previous = level.PreviousLevel;
  // The recursion climbs to the outermost level and applies the squarify rule to each level on the
  // way. The margins of the level first asked about are not tested: in a chain A, B, C, asking C
  // checks the margins of A and B but not those of C.
  if (previous && !(CanAutoSize(*previous, nearFixed, farFixed) && previous->*nearFixed && previous->*farFixed))
    return false;
  // A squarified level without an attribute passes, since it has nothing to divide on; the other
  // divide methods pass with or without one.
  return level.DivideMethod != divSquarify || level.GetAttributeRef().UID.empty();
}

}  // namespace

// Delegates with an empty UID and then gives the new level an identity of its own; use the other
// constructor when the UID is already known.
TViewLevel::TViewLevel(TView* view) : TViewLevel(view, TUID()) { FUID = TUID::CreateUnique(); }

// Without a view, ViewSettings stays null. Such a level can be filled and copied, but
// GetGUIAttributeRef asserts when it is also the last in its chain.
TViewLevel::TViewLevel(TView* view, const TUID& uid)
    : ViewSettings(view ? &view->Settings : nullptr),
      SizeExpression({eslScalar, ertFloatLike, AllViewScopes(), genHTML}, ""),
      SortExpression({eslBoth, ertAny, AllViewScopes(), genHTML}, ""),
      BackgroundColorExpression({eslScalar, ertAny, AllViewScopes(), genHTML}, ""),
      VisibilityFilterExpression({eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(31), genHTML}, ""),
      View(view) {
  FUID = uid;
}

TViewLevel::~TViewLevel() = default;

// The binary form has no keys, so the order and width of the fields are the format. Moving,
// inserting or removing one shifts everything after it, and data written before the change can no
// longer be read correctly.
void TViewLevel::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryUID(stream, FUID);
  ToFrom.tofromBinaryUID(stream, GUIAttribute.UID);
  ToFrom.tofromBinary32(stream, Depth);
  ToFrom.tofromBinaryEnum(stream, DivideMethod);
  ToFrom.tofromBinaryEnum(stream, DirectionMethod);
  ToFrom.tofromBinaryUID(stream, InternalAttribute.UID);
  ToFrom.tofromBinaryUID(stream, LayoutAttribute.UID);
  ToFrom.tofromBinaryEnum(stream, SizeMethod);
  ToFrom.tofromBinaryString(stream, SizeExpression.Text());
  // The order inside these flag lists is part of the format too, one byte-sized entry per flag, so
  // a list must not be sorted or regrouped.
  for (bool* flag : {&AddEmptyNodes, &AddSpecialEmptyNodes, &AddOnlyEmptyNodesOfParent, &AddOnlyEmptyNodesinView,
                     &AddEmptyToEmpty, &ShowOuterEmptyNodes, &BaseOuterOnWholeView, &HideChildren})
    ToFrom.tofromBinary8(stream, *flag);
  ToFrom.tofromBinaryEnum(stream, SortMethod);
  ToFrom.tofromBinaryEnum(stream, SortDirection);
  ToFrom.tofromBinaryString(stream, SortExpression.Text());
  ToFrom.tofromBinaryEnum(stream, BackgroundColorType);
  ToFrom.tofromBinaryUID(stream, BackgroundColorAttribute.UID);
  ToFrom.tofromBinaryString(stream, BackgroundColorExpression.Text());
  ToFrom.tofromBinaryColor(stream, BackgroundColor);
  // The units run bottom, top, right, left, whereas the margins that follow run left, right, top,
  // down. Both orders are fixed by the format and must not be aligned with each other.
  for (TMarginSizeType* sizeType : {&ChildrenMarginBottomSizeType, &ChildrenMarginTopSizeType,
                                    &ChildrenMarginRightSizeType, &ChildrenMarginLeftSizeType})
    ToFrom.tofromBinaryEnum(stream, *sizeType);
  for (float* margin : {&ChildrenMarginLeft, &ChildrenMarginLeftMax, &ChildrenMarginRight, &ChildrenMarginRightMax,
                        &ChildrenMarginTop, &ChildrenMarginTopMax, &ChildrenMarginDown, &ChildrenMarginDownMax})
    ToFrom.tofromBinary32(stream, *margin);
  for (bool* flag : {&ChildrenMarginLeftFixed, &ChildrenMarginRightFixed, &ChildrenMarginTopFixed,
                     &ChildrenMarginDownFixed, &ChildrenMarginLeftAuto, &ChildrenMarginRightAuto,
                     &ChildrenMarginTopAuto, &ChildrenMarginDownAuto})
    ToFrom.tofromBinary8(stream, *flag);
  ToFrom.tofromBinary64(stream, HeightOfNode);
  ToFrom.tofromBinary64(stream, WidthOfNode);
  for (bool* flag : {&FillScreenHorz, &FillScreenVert, &FillParentHorz, &FillParentVert, &AutoWidth, &AutoHeight})
    ToFrom.tofromBinary8(stream, *flag);
  ToFrom.tofromBinaryEnum(stream, TransformationMethod);
  for (bool* flag : {&GUIVisible, &GUISizeVisible, &GUIUpdatesDivisionAttribute, &GUIDuplicableLevel,
                     &GUIHideOnNextNone})
    ToFrom.tofromBinary8(stream, *flag);
  ToFrom.tofromBinaryString(stream, GUICaption);
  ToFrom.tofromBinaryString(stream, GUIUpdatesAttributeName);
  // The set travels as a 32-bit number through a local variable. When saving, the local is just
  // the source; when loading, it has to be turned back into the set afterwards.
  int32_t acceptedTypes = static_cast<int32_t>(AcceptsDataTypes.Bits());
  ToFrom.tofromBinary32(stream, acceptedTypes);
  if (ToFrom.isLoading()) AcceptsDataTypes = TAttributeDataTypeSet::FromBits(static_cast<uint32_t>(acceptedTypes));
  for (bool* flag : {&MustHaveAttribute, &GUIOnlyKeepMarginsOnDeepestDuplicateableLevel, &GUIDoNotRenderOnNone,
                     &GUIDoNotAllowScale, &MustBin, &SetMapAttributeTypeAutomatically, &ShowRestOnTopXBinning})
    ToFrom.tofromBinary8(stream, *flag);
  tofromStreamMapAttributeType(ToFrom, stream, PreferredMapAttributeType);
  tofromStreamMapAttributeType(ToFrom, stream, MapAttributeType);
  ToFrom.tofromBinary32(stream, CustomBinCount);
  ToFrom.tofromBinary8(stream, UseVisibilityFilterExpression);
  ToFrom.tofromBinaryString(stream, VisibilityFilterExpression.Text());
  // The overlays come last and have a variable length, each one reading and writing its own part
  // of the stream.
  tofromStreamOverlays(ToFrom, stream);
}

// Writes the type names of the overlays as one list and then their contents in the same order. The
// names must come first because loading has to create an object of the right type before that
// object can read its own data.
void TViewLevel::tofromStreamOverlays(const TLoadSave& ToFrom, TStream& stream) {
  const TOverlayTypeList& tags = OverlayRegistry().TypeTags;
  std::vector<std::string> typeNames;
  // Loading drops the present overlays first, so reading into a level that already has some
  // replaces them instead of adding to them.
  if (ToFrom.isSaving())
    for (const auto& overlay : Overlays) typeNames.push_back(tags.TypeNameOf(overlay.get()));
  else
    Overlays.Clear();
  // Carries the names in both directions: filled above when saving, and filled here from the
  // stream when loading.
  tofromStreamStringVector(ToFrom, stream, typeNames);
  if (ToFrom.isSaving()) {
    for (const auto& overlay : Overlays) overlay->tofromStream(ToFrom, stream);
    return;
  }
  for (const std::string& typeName : typeNames) {
    lu::owning_ptr<TOverlay> overlay = CreateOverlayByTypeName(typeName, this);
    overlay->tofromStream(ToFrom, stream);
    // Added after its content was read, since the UID by which the list finds it comes from the
    // stream.
    AddOverlay(std::move(overlay));
  }
}

void TViewLevel::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // Pushes this level onto the reference path while its settings are visited, so that what is
  // found below can be attributed to it.
  ToFrom.AddReference("level", FUID);
  // Runs on every way out, including the exception that ConvertLoadedXML can throw; otherwise the
  // path would keep a stale entry for whatever is visited next.
  const lu::on_leave popReference([&ToFrom] { ToFrom.RemoveLastReference(); });
  if (ToFrom.isJson()) {
    // Facts for the front end, recomputed from the chain on every save.
    bool isTilesLevel = NextLevel == nullptr;
    // Goes through a local variable, so the level itself cannot be changed by whatever the node
    // holds under this key.
    ToFrom.tofromBool(node, isTilesLevel, "IsTilesLevel", false);
    bool overrideAddAllNodes = MustAddAllNodes();
    ToFrom.tofromBool(node, overrideAddAllNodes, "OverrideAddAllNodes", false);
  }
  // Names the identity key just before it is passed, so the callback knows about it by the time
  // FUID is handled.
  if (TLoadSaveContext* context = ToFrom.Context(); context && context->IdentityKeyCallback)
    context->IdentityKeyCallback("FUID");
  ToFrom.tofromUID(node, FUID, "FUID");
  // Levels of such data carry no usable identity.
  if (ToFrom.isLoading() && ToFrom.excludesMinor(MinorStoredLevelUIDs)) FUID = TUID::CreateUnique();
  ToFrom.tofromEnum(node, DivideMethod, "divideMethod", TDivideMethod(divSquarify));
  ToFrom.tofromEnum(node, SortDirection, "SortDirection3", TSortDirection(stAscending));
  ToFrom.tofromEnum(node, SortMethod, "SortMethod4", TSortMethod(soValue));
  // A reference scan that leaves out inactive settings skips the expressions the level does not use.
  const TLoadSaveContext* scan = ToFrom.Context();
  // False when there is no context, so a plain load or save passes every expression. In a scan for
  // used items a level sorted by soValue skips SortExpression, while with smExpression it still
  // visits SizeExpression. Each method or flag is handled before the expression it guards, so the
  // test sees its current value.
  const bool scansActiveOnly = scan != nullptr && scan->Kind == rtListUsed && !scan->VisitInactiveSettings;
  if (!(scansActiveOnly && SortMethod != soExpression))
    ToFrom.tofromExpressionString(node, SortExpression, "SortExpression", "");
  ToFrom.tofromEnum(node, SizeMethod, "SizeMethod", TSizeMethod(smSumOfChildren));
  if (!(scansActiveOnly && SizeMethod != smExpression))
    ToFrom.tofromExpressionString(node, SizeExpression, "SizeExpression", "");
  ToFrom.tofromEnum(node, DirectionMethod, "DirectionMethod", TDirectionMethod(dirmAuto));
  ToFrom.tofromBool(node, AddEmptyNodes, "AddEmptyNodes", false);
  ToFrom.tofromBool(node, AddOnlyEmptyNodesOfParent, "AddOnlyEmptyNodesOfParent", true);
  ToFrom.tofromBool(node, AddOnlyEmptyNodesinView, "AddOnlyEmptyNodesinView", false);
  ToFrom.tofromBool(node, AddEmptyToEmpty, "AddEmptyToEmpty", false);
  ToFrom.tofromBool(node, ShowOuterEmptyNodes, "ShowOuterEmptyNodes", true);
  ToFrom.tofromBool(node, BaseOuterOnWholeView, "BaseOuterOnWholeView", false);
  ToFrom.tofromBool(node, HideChildren, "HideChildren", false);
  tofromXMLMargins(ToFrom, node);
  ToFrom.tofromAttributeRefNode(node, BackgroundColorAttribute, "BackgroundColorAttributeName");
  ToFrom.tofromExpressionString(node, BackgroundColorExpression, "BackgroundColorExpression", "");
  ToFrom.tofromColor(node, BackgroundColor, "BackgroundColor", 0xFFFFFFFFu);
  // Saving writes the enum in any case. Loading takes the other branch for data from before the
  // enum existed.
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorBackgroundColorType)) {
    ToFrom.tofromEnum(node, BackgroundColorType, "BackgroundColorType", TBackgroundColorType(bgcFromDashboardItem));
  } else {
    // Such data knew just a yes or no: true becomes bgcExpression and false bgcFixed. The enum's
    // default, bgcFromDashboardItem, cannot result from it.
    bool useExpression = false;
    ToFrom.tofromBool(node, useExpression, "BackgroundColorUseExpression", false);
    BackgroundColorType = useExpression ? bgcExpression : bgcFixed;
  }
  // Has to precede the filter expression, because the condition after it depends on this flag.
  ToFrom.tofromBool(node, UseVisibilityFilterExpression, "UseVisibilityFilterExpression", false);
  if (!(scansActiveOnly && !UseVisibilityFilterExpression))
    ToFrom.tofromExpressionString(node, VisibilityFilterExpression, "VisibilityFilterExpression", "");
  tofromXMLDesignerSettings(ToFrom, node);
  ToFrom.tofromDouble(node, HeightOfNode, "HeightOfNode", 0);
  ToFrom.tofromDouble(node, WidthOfNode, "WidthOfNode", 0);
  ToFrom.tofromBool(node, FillScreenHorz, "FillScreenHorz", true);
  ToFrom.tofromBool(node, FillScreenVert, "FillScreenVert", true);
  ToFrom.tofromBool(node, FillParentHorz, "FillParentHorz", false);
  ToFrom.tofromBool(node, FillParentVert, "FillParentVert", false);
  ToFrom.tofromBool(node, AutoWidth, "AutoWidth", false);
  ToFrom.tofromBool(node, AutoHeight, "AutoHeight", false);
  // Has to be last: the conversion tests MapAttributeType, the node sizes and the fill flags,
  // which must already hold their loaded values.
  if (ToFrom.isLoading()) ConvertLoadedXML(ToFrom, node);
}

// The field names and keys mix two words for one side: ChildrenMarginDown belongs with
// ChildrenMarginBottomSizeType. The Max values, 300 by default, are the sizes that SidePixels uses
// when the Auto flag of that side is set.
void TViewLevel::tofromXMLMargins(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromFloat(node, ChildrenMarginLeft, "ChildrenMarginLeft2", 0);
  ToFrom.tofromFloat(node, ChildrenMarginLeftMax, "ChildrenMarginLeftMax", 300);
  ToFrom.tofromFloat(node, ChildrenMarginRight, "ChildrenMarginRight2", 0);
  ToFrom.tofromFloat(node, ChildrenMarginRightMax, "ChildrenMarginRightMax", 300);
  ToFrom.tofromFloat(node, ChildrenMarginTop, "ChildrenMarginTop2", 0);
  ToFrom.tofromFloat(node, ChildrenMarginTopMax, "ChildrenMarginTopMax", 300);
  ToFrom.tofromFloat(node, ChildrenMarginDown, "ChildrenMarginDown2", 0);
  ToFrom.tofromFloat(node, ChildrenMarginDownMax, "ChildrenMarginDownMax", 300);
  const TMarginSizeType absolute = stAbsolute;
  ToFrom.tofromEnum(node, ChildrenMarginLeftSizeType, "ChildrenMarginLeftSizeType", absolute);
  ToFrom.tofromEnum(node, ChildrenMarginRightSizeType, "ChildrenMarginRightSizeType", absolute);
  ToFrom.tofromEnum(node, ChildrenMarginTopSizeType, "ChildrenMarginTopSizeType", absolute);
  ToFrom.tofromEnum(node, ChildrenMarginBottomSizeType, "ChildrenMarginBottomSizeType", absolute);
  ToFrom.tofromBool(node, ChildrenMarginLeftFixed, "ChildrenMarginLeftFixed", true);
  ToFrom.tofromBool(node, ChildrenMarginRightFixed, "ChildrenMarginRightFixed", true);
  ToFrom.tofromBool(node, ChildrenMarginTopFixed, "ChildrenMarginTopFixed", true);
  ToFrom.tofromBool(node, ChildrenMarginDownFixed, "ChildrenMarginDownFixed", true);
  ToFrom.tofromBool(node, ChildrenMarginLeftAuto, "ChildrenMarginLeftAuto", false);
  ToFrom.tofromBool(node, ChildrenMarginRightAuto, "ChildrenMarginRightAuto", false);
  ToFrom.tofromBool(node, ChildrenMarginTopAuto, "ChildrenMarginTopAuto", false);
  ToFrom.tofromBool(node, ChildrenMarginDownAuto, "ChildrenMarginDownAuto", false);
}

// The keys are fixed by stored data and do not always match the fields: GUIDuplicableLevel is kept
// as "GUIDuplicateableLevel" and GUIAttribute as "GUIAttributeName". Correcting a key's spelling
// would lose the setting in existing data.
void TViewLevel::tofromXMLDesignerSettings(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromBool(node, GUIVisible, "GUIVisible", true);
  ToFrom.tofromBool(node, GUISizeVisible, "GUISizeVisible", true);
  ToFrom.tofromString(node, GUICaption, "GUICaption", "");
  ToFrom.tofromBool(node, GUIUpdatesDivisionAttribute, "GUIUpdatesDivisionAttribute", true);
  ToFrom.tofromAttributeRefNode(node, GUIAttribute, "GUIAttributeName");
  ToFrom.tofromBool(node, GUIOnlyKeepMarginsOnDeepestDuplicateableLevel,
                    "GUIOnlyKeepMarginsOnDeepestDuplicateableLevel", false);
  // The default is a bit mask over the data types, so it depends on their numbering just as the
  // mask in IsTopBottom depends on that of the attribute types.
  ToFrom.tofromDataTypeSet(node, AcceptsDataTypes, "AcceptsDataTypes", TAttributeDataTypeSet::FromBits(0x39FF));
  ToFrom.tofromBool(node, MustHaveAttribute, "MustHaveAttribute", false);
  ToFrom.tofromBool(node, GUIDoNotRenderOnNone, "GUIDoNotRenderOnNone", false);
  ToFrom.tofromBool(node, GUIDoNotAllowScale, "GUIDoNotAllowScale", false);
  ToFrom.tofromString(node, GUIUpdatesAttributeName, "GUIUpdatesAttributeName", "");
  ToFrom.tofromBool(node, GUIDuplicableLevel, "GUIDuplicateableLevel", false);
  ToFrom.tofromBool(node, GUIHideOnNextNone, "GUIHideOnNextNone", false);
  ToFrom.tofromEnum(node, PreferredMapAttributeType, "PreferredMapAttributeType", TMapAttributeType(maAll));
  ToFrom.tofromBool(node, MustBin, "MustBin", false);
  ToFrom.tofromEnum(node, MapAttributeType, "MapAttributeType", TMapAttributeType(maAll));
  ToFrom.tofromInt(node, CustomBinCount, "CustomBinCount", -1);
  ToFrom.tofromBool(node, ShowRestOnTopXBinning, "ShowRestOnTopXBinning", false);
  ToFrom.tofromBool(node, SetMapAttributeTypeAutomatically, "SetMapAttributeTypeAutomatically", false);
}

// Brings data of older versions to the present meaning, each step guarded by its own version test.
// The steps work on fields that tofromXML has already filled and must not run when saving.
void TViewLevel::ConvertLoadedXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // In data from before the flag's version it survives just for the kinds that keep first or last
  // values; for any other kind it is switched off, whatever the node said.
  if (ToFrom.excludesMinor(MinorRestOnTopXBinningFlag) && !IsTopBottom(MapAttributeType))
    ShowRestOnTopXBinning = false;
  // Overlays are read from the level's node for older data alone; for newer data this method
  // leaves the list untouched.
  if (ToFrom.excludesMajor(MajorOverlaysInView)) {
    Overlays.Clear();
    // A node without overlays simply gives an empty loop, but GetOrAddChild may then add an empty
    // "Overlays" child to the node being read.
    for (const TBXMLNodePtr& child : ChildNodesOf(node->GetOrAddChild("Overlays"))) {
      // The type is stored beside the overlay's settings and must be known before the object
      // exists; without it the factory is asked for an empty type name.
      const TBXMLNodePtr typeNode = child->FindChild("$type");
      lu::owning_ptr<TOverlay> created = CreateOverlayByTypeName(typeNode ? typeNode->Value() : std::string(), this);
      // Read before it is appended: the list indexes overlays by the UID they have when added.
      created->tofromXML(ToFrom, child);
      AddOverlay(std::move(created));
    }
  }
  // Older data filled the screen along an axis even without a node size there.
  if (ToFrom.excludesMinor(MinorFillScreenNeedsNodeSize)) {
    // Each axis is decided by its own size: with a height of 0 and a width of 120, FillScreenVert
    // is cleared and FillScreenHorz keeps its loaded value.
    if (HeightOfNode == 0) FillScreenVert = false;
    if (WidthOfNode == 0) FillScreenHorz = false;
  }
  // The mere presence of this child rejects the level, whatever it contains. The exception leaves
  // the level partly converted with its fields already filled, so the caller should not go on
  // using it.
  if (node->FindChild("MapAttribute")) throw lu::exception("View level uses 'Map attribute'");
}

// An internal attribute takes precedence over the one chosen in the designer and is decided by its
// UID, not by its name.
TTableItemRef TViewLevel::GetAttributeRef() const {
  if (!InternalAttribute.UID.empty()) return InternalAttribute;
  return GetGUIAttributeRef();
}

TTableItemRef TViewLevel::GetGUIAttributeRef() const {
  // The tiles level ignores its own GUIAttribute and shares the size attribute of the view
  // settings, which therefore must be present.
  if (NextLevel) return GUIAttribute;
  LU_ASSERT(ViewSettings != nullptr);
  return ViewSettings->UserSizeAttribute;
}

// On the tiles level just an empty reference is acceptable, because GetGUIAttributeRef would never
// return a value stored there. The check comes before the move, which may leave value empty.
void TViewLevel::SetGUIAttribute(TTableItemRef value) {
  if (!NextLevel)
    LU_ASSERT_REPORT(value.UID.empty(), "value.empty()", __LINE__,
                     "Setting this on records level has no meaning, tiles level gui attribute is used as "
                     "viewsetting's size attribute");
  GUIAttribute = std::move(value);
}

// Sets the attribute that overrides the designer's choice in GetAttributeRef. The item must not be
// null.
void TViewLevel::SetInternalAttribute(TTableItem* item, const TDependencyCallback& callback) {
  LU_ASSERT_REPORT(item != nullptr, "a", __LINE__, "");
  InternalAttribute.UID = item->UID();
  // The old name would belong to a different item than the new UID, so it is dropped rather than
  // kept.
  InternalAttribute.Name.clear();
  // Reports the new dependency once the reference is in place.
  callback(InternalAttribute.UID);
}

// Compares the first seven characters without regard to case, so "stackedBy" qualifies, while
// "Stack" is already too short.
bool TViewLevel::IsStackedLevel() const {
  constexpr std::string_view stacked = "Stacked";
  return GUIUpdatesAttributeName.size() >= stacked.size() &&
         CompareText(std::string_view(GUIUpdatesAttributeName).substr(0, stacked.size()), stacked) == 0;
}

// Starts with this level and moves outward; the nearest stacked level decides, even if its
// attribute is empty. The result is also empty when no level in the chain is stacked.
TUID TViewLevel::GetStackedAttributeUID() const {
  for (const TViewLevel* level = this; level; level = level->PreviousLevel)
    if (level->IsStackedLevel()) return level->GetAttributeRef().UID;
  return TUID();
}

// An empty caption is inherited from the nearest outer level that has one; when none has, the
// result is empty.
std::string TViewLevel::GetEffectiveCaption() const {
  if (!GUICaption.empty()) return GUICaption;
  return PreviousLevel ? PreviousLevel->GetEffectiveCaption() : std::string();
}

// The two factors are reciprocal, so their product stays 1. This looks at the level's own method
// and does not take a polar transformation from an outer level.
std::pair<double, double> TViewLevel::GetPolarScale() const {
  if (TransformationMethod == trPolarXtoR) return {0.5, 2.0};
  if (TransformationMethod == trPolarYtoR) return {2.0, 0.5};
  return {1.0, 1.0};
}

// The nearest polar transformation wins, counted from this level outward. Any other method is
// passed over like no transformation at all, so a chain without a polar level gives trIdentity.
TTransformationMethod TViewLevel::GetEffectiveTransformation() const {
  if (TransformationMethod == trPolarXtoR || TransformationMethod == trPolarYtoR) return TransformationMethod;
  return PreviousLevel ? PreviousLevel->GetEffectiveTransformation() : TTransformationMethod(trIdentity);
}

bool TViewLevel::CanAutoSizeHorizontally() const {
  return CanAutoSize(*this, &TViewLevel::ChildrenMarginLeftFixed, &TViewLevel::ChildrenMarginRightFixed);
}

bool TViewLevel::CanAutoSizeVertically() const {
  return CanAutoSize(*this, &TViewLevel::ChildrenMarginTopFixed, &TViewLevel::ChildrenMarginDownFixed);
}

// Tests the four margins of this level itself, unlike CanAutoSize, which tests those of the outer
// levels.
bool TViewLevel::AllMarginsFixed() const {
  return ChildrenMarginLeftFixed && ChildrenMarginRightFixed && ChildrenMarginTopFixed && ChildrenMarginDownFixed;
}

double TViewLevel::GetMarginSum(const TViewLevel& binned, const TViewLevel& level) {
  // The far side's unit is read from the binned level, the near side's from the level itself.
  const TViewLevel& l = level;
  // A vertical level adds left and right; every other direction, including dirmAuto, adds top and
  // down. A left margin of 20 % at a width of 80 gives 20 pixels, and an automatic right margin
  // with a maximum of 300 gives 300, together 320.
  if (binned.DirectionMethod == dirmVertical)
    return SidePixels({l.ChildrenMarginLeft, l.ChildrenMarginLeftMax, l.ChildrenMarginLeftAuto,
                       l.ChildrenMarginLeftSizeType}, l.WidthOfNode) +
           SidePixels({l.ChildrenMarginRight, l.ChildrenMarginRightMax, l.ChildrenMarginRightAuto,
                       binned.ChildrenMarginRightSizeType}, l.WidthOfNode);
  return SidePixels({l.ChildrenMarginTop, l.ChildrenMarginTopMax, l.ChildrenMarginTopAuto, l.ChildrenMarginTopSizeType},
                    l.HeightOfNode) +
         SidePixels({l.ChildrenMarginDown, l.ChildrenMarginDownMax, l.ChildrenMarginDownAuto,
                     binned.ChildrenMarginBottomSizeType}, l.HeightOfNode);
}

// The timing lives in the caller's optional, so the caller controls when it ends. A timing already
// held there is destroyed before the new one is built.
void TViewLevel::StartRenderTiming(std::optional<TProfileTiming>& timing, const std::string& activity) const {
  const std::string depth = std::to_string(Depth);
  timing.emplace("Level", activity, ptcRenderLevel, FUID, TProfileProperties{{"name", "level_" + depth}, {"depth", depth}});
}

// Takes ownership and returns a plain pointer for use while the list keeps the overlay. The link
// back to the level is set before the overlay enters the list.
TOverlay* TViewLevel::AddOverlay(lu::owning_ptr<TOverlay> overlay) {
  LU_ASSERT(overlay != nullptr);
  overlay->FLevel = this;
  return Overlays.Add(std::move(overlay));
}

void TViewLevel::RemoveOverlayAt(std::size_t index) {
  // The index is checked first because the next line already reads the overlay at that position to
  // get its UID.
  LU_ASSERT_MSG(index < Overlays.size(), "Overlay index out of range");
  Overlays.Extract(Overlays[index]->UID());
}

// Looks for the very same object, not one with equal settings, and does nothing when it is absent.
// It returns right after the removal, so the loop never continues over shifted positions.
void TViewLevel::RemoveOverlay(const TOverlay* overlay) {
  for (std::size_t i = 0; i < Overlays.size(); ++i)
    if (Overlays[i] == overlay) return RemoveOverlayAt(i);
}

TOverlay* TViewLevel::FindOverlay(const TUID& uid) const { return Overlays.FindChecked(uid); }

void TViewLevel::Assign(const TViewLevel& other, TViewLevelAssignMode mode) {
  // Copying a level onto itself would delete the overlays it is about to clone.
  if (&other == this) return;
  // Duplicating takes over the identity of the source; in the other modes this level keeps its own
  // UID. Depth, InternalAttribute, the view and the links to the neighbouring levels are not
  // copied in any mode, so the level stays where it is in its chain.
  if (mode == lamDuplicate) FUID = other.UID();
  // With lamKeepBinning the three settings below keep their present values, while the rest is
  // copied as in the other modes.
  if (mode != lamKeepBinning) {
    CustomBinCount = other.CustomBinCount;
    MapAttributeType = other.MapAttributeType;
    ShowRestOnTopXBinning = other.ShowRestOnTopXBinning;
  }
  PreferredMapAttributeType = other.PreferredMapAttributeType;
  SetMapAttributeTypeAutomatically = other.SetMapAttributeTypeAutomatically;
  SizeMethod = other.SizeMethod;
  SizeExpression = other.SizeExpression;
  DivideMethod = other.DivideMethod;
  SortMethod = other.SortMethod;
  SortExpression = other.SortExpression;
  SortDirection = other.SortDirection;
  DirectionMethod = other.DirectionMethod;
  TransformationMethod = other.TransformationMethod;
  HideChildren = other.HideChildren;
  AddEmptyNodes = other.AddEmptyNodes;
  AddSpecialEmptyNodes = other.AddSpecialEmptyNodes;
  AddOnlyEmptyNodesOfParent = other.AddOnlyEmptyNodesOfParent;
  AddOnlyEmptyNodesinView = other.AddOnlyEmptyNodesinView;
  AddEmptyToEmpty = other.AddEmptyToEmpty;
  ShowOuterEmptyNodes = other.ShowOuterEmptyNodes;
  BaseOuterOnWholeView = other.BaseOuterOnWholeView;
  MustBin = other.MustBin;
  ChildrenMarginLeft = other.ChildrenMarginLeft;
  ChildrenMarginLeftMax = other.ChildrenMarginLeftMax;
  ChildrenMarginRight = other.ChildrenMarginRight;
  ChildrenMarginRightMax = other.ChildrenMarginRightMax;
  ChildrenMarginTop = other.ChildrenMarginTop;
  ChildrenMarginTopMax = other.ChildrenMarginTopMax;
  ChildrenMarginDown = other.ChildrenMarginDown;
  ChildrenMarginDownMax = other.ChildrenMarginDownMax;
  ChildrenMarginBottomSizeType = other.ChildrenMarginBottomSizeType;
  ChildrenMarginTopSizeType = other.ChildrenMarginTopSizeType;
  ChildrenMarginRightSizeType = other.ChildrenMarginRightSizeType;
  ChildrenMarginLeftSizeType = other.ChildrenMarginLeftSizeType;
  ChildrenMarginLeftFixed = other.ChildrenMarginLeftFixed;
  ChildrenMarginRightFixed = other.ChildrenMarginRightFixed;
  ChildrenMarginTopFixed = other.ChildrenMarginTopFixed;
  ChildrenMarginDownFixed = other.ChildrenMarginDownFixed;
  ChildrenMarginLeftAuto = other.ChildrenMarginLeftAuto;
  ChildrenMarginRightAuto = other.ChildrenMarginRightAuto;
  ChildrenMarginTopAuto = other.ChildrenMarginTopAuto;
  ChildrenMarginDownAuto = other.ChildrenMarginDownAuto;
  HeightOfNode = other.HeightOfNode;
  WidthOfNode = other.WidthOfNode;
  FillScreenHorz = other.FillScreenHorz;
  FillScreenVert = other.FillScreenVert;
  FillParentHorz = other.FillParentHorz;
  FillParentVert = other.FillParentVert;
  AutoWidth = other.AutoWidth;
  AutoHeight = other.AutoHeight;
  GUIVisible = other.GUIVisible;
  GUISizeVisible = other.GUISizeVisible;
  GUICaption = other.GUICaption;
  GUIUpdatesDivisionAttribute = other.GUIUpdatesDivisionAttribute;
  // Assigned directly and not through SetGUIAttribute, so a tiles level can be the target of a
  // source that has an attribute; GetGUIAttributeRef ignores the value there.
  GUIAttribute = other.GUIAttribute;
  AcceptsDataTypes = other.AcceptsDataTypes;
  MustHaveAttribute = other.MustHaveAttribute;
  GUIUpdatesAttributeName = other.GUIUpdatesAttributeName;
  GUIDuplicableLevel = other.GUIDuplicableLevel;
  GUIHideOnNextNone = other.GUIHideOnNextNone;
  GUIOnlyKeepMarginsOnDeepestDuplicateableLevel = other.GUIOnlyKeepMarginsOnDeepestDuplicateableLevel;
  GUIDoNotRenderOnNone = other.GUIDoNotRenderOnNone;
  GUIDoNotAllowScale = other.GUIDoNotAllowScale;
  BackgroundColorAttribute = other.BackgroundColorAttribute;
  BackgroundColorType = other.BackgroundColorType;
  BackgroundColorExpression = other.BackgroundColorExpression;
  BackgroundColor = other.BackgroundColor;
  UseVisibilityFilterExpression = other.UseVisibilityFilterExpression;
  VisibilityFilterExpression = other.VisibilityFilterExpression;

  // The list is replaced as a whole, so pointers to the former overlays of this level must not be
  // used after the call.
  Overlays.Clear();
  for (const auto& source : other.Overlays) {
    lu::owning_ptr<TOverlay> clone = CloneOverlay(*source);
    clone->FLevel = this;
    // The UID must be set before the overlay is added, because the list finds it by the UID it has
    // at that moment.
    if (mode == lamDuplicate) clone->FUID = source->UID();
    Overlays.Add(std::move(clone));
  }
  LayoutAttribute = other.LayoutAttribute;
}

// Collects which parts of an item are affected when its level changes from one state to the other.
// The result can depend on the direction: NextLevel and the automatic margins are taken from this
// level, not from the other.
TDashboardItemDifferencesSet TViewLevel::GetDifferences(const TViewLevel& other) const {
  TDashboardItemDifferencesSet result;
  if (SizeMethod != other.SizeMethod || SizeExpression.Text() != other.SizeExpression.Text()) result.Include(diSize);
  // The order of the nodes depends on how they are divided, so a new method counts as a change of
  // both.
  if (DivideMethod != other.DivideMethod) result.Include(diSort).Include(diDivision);
  // The sort expression is compared just when there is a next level, so on the tiles level a
  // changed text alone gives no diSort.
  if (SortMethod != other.SortMethod || SortDirection != other.SortDirection ||
      (NextLevel && SortExpression.Text() != other.SortExpression.Text()))
    result.Include(diSort);
  if (EmptyNodeOptionsDiffer(*this, other)) result.Include(diTree);
  if (TransformationMethod != other.TransformationMethod || DirectionMethod != other.DirectionMethod)
    result.Include(diDivision);
  if (MarginsDiffer(*this, other)) result.Include(diDivision);
  if (BackgroundDiffers(*this, other)) result.Include(diColor);
  if (UseVisibilityFilterExpression != other.UseVisibilityFilterExpression ||
      ShowRestOnTopXBinning != other.ShowRestOnTopXBinning ||
      VisibilityFilterExpression.Text() != other.VisibilityFilterExpression.Text() ||
      GUIDoNotRenderOnNone != other.GUIDoNotRenderOnNone)
    result.Include(diRecords);
  if (HideChildren != other.HideChildren) result.Include(diRenderBackGround);
  // The attribute is compared by UID, so renaming it leaves the tree as it is.
  if (MapAttributeType != other.MapAttributeType || GUIAttribute.UID != other.GUIAttribute.UID ||
      MustHaveAttribute != other.MustHaveAttribute ||
      GUIOnlyKeepMarginsOnDeepestDuplicateableLevel != other.GUIOnlyKeepMarginsOnDeepestDuplicateableLevel ||
      AcceptsDataTypes != other.AcceptsDataTypes)
    result.Include(diTree);
  if (GUIDoNotAllowScale != other.GUIDoNotAllowScale) result.Include(diScales);
  // A differing count is reported here, since the pairwise comparison below does not reach the
  // surplus overlays.
  if (Overlays.size() != other.Overlays.size()) result.Include(diSize).Include(diRenderAlways).Include(diScales);
  const std::size_t common = std::min(Overlays.size(), other.Overlays.size());
  // Overlays are paired by position, not by UID, so two that swap places are compared crosswise.
  // With three against two, the first two pairs are compared and the third is covered by the count
  // above.
  for (std::size_t i = 0; i < common; ++i)
    result = TDashboardItemDifferencesSet::FromBits(result.Bits() | Overlays[i]->GetDifferences(*other.Overlays[i]).Bits());
  // Has to follow the overlays, because they can contribute diRenderAlways. With an automatic
  // margin such a change can alter the space the margin needs, so the division counts as changed
  // too.
  if (result.Contains(diRenderAlways) && HasAutoMargin(*this)) result.Include(diDivision);
  return result;
}

void tofromStreamMapAttributeType(const TLoadSave& ToFrom, TStream& stream, TMapAttributeType& value) {
  ToFrom.tofromBinaryEnum(stream, value);
}

// Stores the number of entries and then the strings. Loading replaces the contents of the list; a
// stored count of zero leaves it empty.
void tofromStreamStringVector(const TLoadSave& ToFrom, TStream& stream, std::vector<std::string>& list) {
  int32_t count = static_cast<int32_t>(list.size());
  // When loading, this overwrites the count taken from the list, so the loop below follows the
  // stream and not the former size.
  ToFrom.tofromBinary32(stream, count);
  if (ToFrom.isSaving()) {
    for (std::string& text : list) ToFrom.tofromBinaryString(stream, text);
    return;
  }
  list.clear();
  // Each string is read straight into the element just appended, which emplace_back returns by
  // reference.
  for (int32_t i = 0; i < count; ++i) ToFrom.tofromBinaryString(stream, list.emplace_back());
}

}  // namespace DudizezAzevoz
