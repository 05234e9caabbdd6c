/*
 * Implements what the overlay kinds of a view level share: XML and binary storage, copying,
 * comparing, three-way merging and colour lookup. One registry, filled from UOverlayTypes.def,
 * ties a kind's class to its type tag and display name; saving, creating, cloning and merging look
 * kinds up in it. Kinds such as the label extend the virtual methods and call the base version
 * first, so the base members lead their stored forms. The UID stays with one overlay: the
 * constructor makes it, loading may replace it and Assign leaves it alone.
 */
#include "views/UOverlay.h"

#include "UAssert.h"
#include "UStreams.h"
#include "lu/exception.h"
#include "merge/UThreewayMerge.h"
#include "model/ULUColor.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKiv.h"
#include "views/UOverlayConflict.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <typeinfo>

namespace DudizezAzevoz {

namespace {

// Every scope may hide an overlay; the result is a condition per node.
TExpressionStringSettings VisibilityExpressionSettings() {
  return {eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(63), genNoHTML};
}

// A pass that hears the member names or the identity keys (the difference machinery) gets no type tag.
bool ReportsKeys(const TLoadSave& ToFrom) {
  const TLoadSaveContext* context = ToFrom.Context();
  return context != nullptr &&
         (static_cast<bool>(context->OnMemberName) || static_cast<bool>(context->IdentityKeyCallback));
}

// FExtraState holds 0, 1 or 2.
constexpr int32_t ExtraStateCount = 3;

}  // namespace

// The placeholders live in a namespace of their own, unnamed inside it: their names hide nothing that
// exists there, and no definition clashes with the class once it is built or with another unit's.
namespace unbuilt {
namespace {

#define DASH_OVERLAY_UNBUILT(Class)                                                                  \
  class Class final : public TOverlay {                                                              \
   public:                                                                                           \
    explicit Class(TViewLevel*) : TOverlay(lu::RefuseUnavailable<TViewLevel*>("overlay", #Class)) {} \
  };
#include "views/UOverlayTypes.def"

// The display names may repeat ("Line"); only the type tags are checked.
TOverlayRegistry BuildOverlayRegistry() {
  // UOverlayTypes.def is expanded twice, with another DASH_OVERLAY_TYPE for either list, so a kind
  // added there lands in both lists at the same position.
  TOverlayRegistry registry;
#define DASH_OVERLAY_TYPE(Class, tag, display) registry.TypeTags.List.emplace_back(lu::StringAndType<Class>(tag));
#include "views/UOverlayTypes.def"
#define DASH_OVERLAY_TYPE(Class, tag, display) \
  registry.OverlayTypeHumanNames.List.emplace_back(lu::StringAndType<Class>(display));
#include "views/UOverlayTypes.def"
  registry.TypeTags.CheckNames("OverlayTypeList");
  return registry;
}

}  // namespace
}  // namespace unbuilt

const TOverlayRegistry& OverlayRegistry() {
  // A function-local static is built once, on the first call, even with several threads. An
  // initialiser in another unit can therefore ask for the registry before OverlayRegistryChecked
  // has run.
  static const TOverlayRegistry registry = unbuilt::BuildOverlayRegistry();
  return registry;
}

namespace {

// Built and checked at start-up, before anything reads it.
[[maybe_unused]] const bool OverlayRegistryChecked = (OverlayRegistry(), true);

}  // namespace

TOverlay::TOverlay(TViewLevel* level) : FLevel(level), VisibilityExpression(VisibilityExpressionSettings(), "") {
  LU_ASSERT(FLevel != nullptr);
  FUID = TUID::CreateUnique();
}

TOverlay::~TOverlay() = default;

void WriteOverlayTypeTag(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node, const TOverlay& overlay) {
  if (ReportsKeys(ToFrom)) return;
  const TOverlayTypeList& tags = OverlayRegistry().TypeTags;
  ToFrom.SaveTypeName(node, tags.TypeNameOf(&overlay), tags);
}

void TOverlay::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  WriteOverlayTypeTag(ToFrom, node, *this);
  ToFrom.ReportMemberName("FUID");
  if (const TLoadSaveContext* context = ToFrom.Context(); context && context->IdentityKeyCallback)
    context->IdentityKeyCallback("FUID");
  ToFrom.tofromUID(node, FUID, "FUID");
  // A document whose format excludes MinorStoredOverlayUIDs gets a fresh UID in place of whatever
  // was read. This has to follow tofromUID, which would otherwise overwrite the new UID.
  if (ToFrom.isLoading() && ToFrom.excludesMinor(MinorStoredOverlayUIDs)) FUID = TUID::CreateUnique();
  // This default is not the member's initial value: a node without "Visibility" loads as vbNone,
  // while an overlay created by the program starts as vbAlways.
  ToFrom.tofromEnum(node, Visibility, "Visibility", TVisibility(vbNone));
  ToFrom.tofromActionRefNode(node, OnClickActionList, "OnClickActionList");
  ToFrom.tofromEnum(node, ExportState, "ExportState", TExportState(esAuto));
  ToFrom.tofromExpressionString(node, VisibilityExpression, "VisibilityExpression", "");
  ToFrom.tofromBool(node, RenderInBackground, "RenderInBackground", false);
  ToFrom.tofromString(node, Name, "Name", "");
}

// The binary form has no keys. The order of these calls is the layout for reading and writing
// alike, so moving or adding a member changes the format.
void TOverlay::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryUID(stream, FUID);
  ToFrom.tofromBinaryString(stream, VisibilityExpression.Text());
  // Loading writes straight into the expression's text, so a form compiled from the previous text
  // has to go.
  if (ToFrom.isLoading()) VisibilityExpressionObj.reset();
  ToFrom.tofromBinaryEnum(stream, Visibility);
  ToFrom.tofromBinaryUID(stream, OnClickActionList.UID);
  ToFrom.tofromBinaryString(stream, Name);
  ToFrom.tofromBinaryBool(stream, RenderInBackground);
  ToFrom.tofromBinaryEnum(stream, ExportState);
  FExtraState = ToFrom.tofromBinaryEnumNumber(stream, FExtraState, ExtraStateCount);
}

void TOverlay::Assign(const TOverlay& source) {
  // Without this exit, assigning an overlay to itself would throw away its compiled visibility
  // expression.
  if (&source == this) return;
  Visibility = source.Visibility;
  OnClickActionList = source.OnClickActionList;
  VisibilityExpression = source.VisibilityExpression;
  VisibilityExpressionObj.reset();
  Name = source.Name;
  RenderInBackground = source.RenderInBackground;
  ExportState = source.ExportState;
}

TDashboardItemDifferencesSet TOverlay::GetDifferences(const TOverlay& other) const {
  TDashboardItemDifferencesSet result;
  // typeid compares the exact dynamic classes. Kinds rely on that: when diRenderAlways is absent
  // from this result, they static_cast the other overlay to their own class.
  if (typeid(other) != typeid(*this)) {
    result.Include(diRenderAlways);
    // Scales and norm lines take part in the level's extents.
    if (dynamic_cast<const TOverlayScale*>(&other) != nullptr ||
        dynamic_cast<const TOverlayNormLine*>(&other) != nullptr) {
      // A label compared with a scale gives diRenderAlways, diScales and diSize; compared with a
      // kind that is neither scale nor norm line it gives diRenderAlways alone.
      result.Include(diScales);
      result.Include(diSize);
    }
  }
  if (Visibility != other.Visibility || OnClickActionList.UID != other.OnClickActionList.UID ||
      VisibilityExpression.Text() != other.VisibilityExpression.Text() || ExportState != other.ExportState ||
      RenderInBackground != other.RenderInBackground)
    result.Include(diRenderAlways);
  return result;
}

bool TOverlay::IsDecorated() const { return false; }

int32_t TOverlay::GetSizeOffset(TTreeLevel*) const { return 0; }

std::string TOverlay::GetDisplayName() const {
  if (!Name.empty()) return Name;
  return OverlayRegistry().TypeTags.TypeNameOf(this);
}

// The checks follow the path level, view, model in that order, because the later ones go through a
// pointer that an earlier one has tested.
uint32_t TOverlay::ResolveColor(const TLUColor& color) const {
  LU_ASSERT_MSG(FLevel != nullptr, "Reference to the parent level cannot be null");
  LU_ASSERT_REPORT(FLevel->View != nullptr, "FView != nullptr", __LINE__,
                   "Reference to the parent chart cannot be null");
  LU_ASSERT_REPORT(FLevel->View->HasModel(), "FLevel->View->FApplication != nullptr", __LINE__,
                   "Reference to the application cannot be null");
  return FLevel->View->ModelSettings()->ResolveColor(color);
}

void TOverlay::StartProfileTiming(std::optional<TProfileTiming>& timing) const {
  // The caller's optional owns the scope and decides how long it lasts; emplace first destroys a
  // timing that is already in it.
  timing.emplace("Overlay", "Start", ptcRenderOverlay, FUID, TProfileProperties{{"name", Name}});
}

void TOverlay::ThreewayMerge(const Pointers<TOverlay>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent) {
  LU_ASSERT_REPORT(ptrs.Mine && ptrs.Thrs, "ptrs.Mine && ptrs.Thrs", 1456, "");
  TMergeIgnoredKeys ignored;
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
    // An overlay new on both sides is listed against a new overlay of its kind, so that keys both
    // sides left at their defaults show no difference.
    const TOverlay* kind = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
    // The fresh overlay writes its members into the node that serves as the base. If both sides
    // add a label and leave "WrapLines" at false, the base holds false too and the key is no
    // difference. The name in this base is the kind's display name, set by
    // CreateOverlayByTypeName.
    DiffCreateFakeBaseNode(nodes, ignored, [&](const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
      const lu::owning_ptr<TOverlay> fresh =
          CreateOverlayByTypeName(OverlayRegistry().TypeTags.TypeNameOf(kind), ptrs.Mine->FLevel);
      fresh->tofromXML(ToFrom, node);
    });
  }
  nodes.MergeRemainingChildren(std::move(ignored), parent);
}

std::string TOverlayConflict::ItemTypeName(const TOverlay& overlay) const {
  return OverlayRegistry().TypeTags.TypeNameOf(&overlay);
}

bool TOverlayConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TOverlay>& ptrs) {
  LU_ASSERT_REPORT(ptrs.Mine != nullptr && ptrs.Thrs != nullptr, "false", 1184, "");
  TOverlay::ThreewayMerge(ptrs, nodes, result, *this);
  return !ChildConflicts.empty();
}

lu::owning_ptr<TOverlay> CreateOverlayByTypeName(const std::string& typeName, TViewLevel* level) {
  const TOverlayRegistry& registry = OverlayRegistry();
  lu::owning_ptr<TOverlay> overlay = registry.TypeTags.CreateByTypeName(typeName, level);
  // The second list is searched by the class just created, not by a name, since several kinds may
  // share one display name.
  overlay->Name = registry.OverlayTypeHumanNames.TypeNameOf(overlay.get());
  return overlay;
}

lu::owning_ptr<TOverlay> CloneOverlay(const TOverlay& source) {
  lu::owning_ptr<TOverlay> clone = OverlayRegistry().TypeTags.CreateByType(&source, source.FLevel);
  // Assign is virtual, so the settings of the kind itself are copied as well. The clone keeps the
  // UID from its constructor.
  clone->Assign(source);
  return clone;
}

bool TOverlay::IsInteractive() const {
  if (Visibility == vbMouse) return true;
  // With vbAlways or vbSelect, the kind or the click action decides. An overlay that is neither
  // hint nor label gives false with an empty action UID and true with a filled one; the remaining
  // Visibility values give false even with an action.
  if (Visibility != vbAlways && Visibility != vbSelect) return false;
  return dynamic_cast<const TOverlayHint*>(this) != nullptr || dynamic_cast<const TOverlayLabel*>(this) != nullptr ||
         !OnClickActionList.UID.empty();
}

void AssignOverlayExpression(TExpressionString& to, std::unique_ptr<TKiv>& compiled, const TExpressionString& from) {
  // The comparison has to come before the copy: afterwards the texts would be equal and a compiled
  // form of the old text would stay.
  if (to.Text() != from.Text()) compiled.reset();
  to = from;
}

bool SameOverlayColor(const TLUColor& a, const TLUColor& b) {
  return a.Type == b.Type && a.UID == b.UID && a.Color == b.Color;
}

void tofromBinaryOverlayAttribute(const TLoadSave& ToFrom, TStream& stream, TTableItem*& item, const TOverlay& overlay) {
  const TView* view = overlay.FLevel != nullptr ? overlay.FLevel->View : nullptr;
  const TMultiDataSet* dataSet = view != nullptr && view->HasModel() ? &view->ModelReader()->MultiDataSet() : nullptr;
  tofromBinaryTableItem(ToFrom, stream, item, dataSet);
}

}  // namespace DudizezAzevoz
