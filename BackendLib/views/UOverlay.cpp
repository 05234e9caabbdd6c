#include "views/UOverlay.h"

#include "UAssert.h"
#include "UStreams.h"
#include "lu/exception.h"
#include "model/ULUColor.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "ukiv/UKiv.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"

#include <typeinfo>

namespace DudizezAzevoz {

namespace {

// Every scope may hide an overlay; the result is a condition per node.
TExpressionStringSettings VisibilityExpressionSettings() {
  return {eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(63), genNoHTML};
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
  TOverlayRegistry registry;
#define DASH_OVERLAY_TYPE(Class, tag, display) registry.TypeTags.List.emplace_back(lu::StringAndType<Class>(tag));
#include "views/UOverlayTypes.def"
#define DASH_OVERLAY_TYPE(Class, tag, display) \
  registry.DisplayNames.List.emplace_back(lu::StringAndType<Class>(display));
#include "views/UOverlayTypes.def"
  registry.TypeTags.CheckNames("OverlayTypeList");
  return registry;
}

}  // namespace
}  // namespace unbuilt

const TOverlayRegistry& OverlayRegistry() {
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

void TOverlay::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  // A reporting pass hears the member names instead of the type tag.
  const bool reportsMembers = ToFrom.Context() && static_cast<bool>(ToFrom.Context()->OnMemberName);
  if (!reportsMembers) {
    const TOverlayTypeList& tags = OverlayRegistry().TypeTags;
    ToFrom.SaveTypeName(node, tags.TypeNameOf(this), tags);
  }
  ToFrom.ReportMemberName("FUID");
  ToFrom.tofromUID(node, FUID, "FUID");
  if (ToFrom.isLoading() && ToFrom.excludesMinor(MinorStoredOverlayUIDs)) FUID = TUID::CreateUnique();
  ToFrom.tofromEnum(node, Visibility, "Visibility", TVisibility(vbNone));
  ToFrom.tofromActionRefNode(node, OnClickActionList, "OnClickActionList");
  ToFrom.tofromEnum(node, ExportState, "ExportState", TExportState(esAuto));
  ToFrom.tofromExpressionString(node, VisibilityExpression, "VisibilityExpression", "");
  ToFrom.tofromBool(node, RenderInBackground, "RenderInBackground", false);
  ToFrom.tofromString(node, Name, "Name", "");
}

void TOverlay::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinaryUID(stream, FUID);
  ToFrom.tofromBinaryString(stream, VisibilityExpression.Text());
  tofromStreamEnum(ToFrom, stream, Visibility);
  ToFrom.tofromBinaryUID(stream, OnClickActionList.UID);
  ToFrom.tofromBinaryString(stream, Name);
  ToFrom.tofromBinary8(stream, RenderInBackground);
  tofromStreamEnum(ToFrom, stream, ExportState);
  FExtraState = tofromStreamEnumNumber(ToFrom, stream, FExtraState, ExtraStateCount);
}

void TOverlay::Assign(const TOverlay& source) {
  if (&source == this) return;
  Visibility = source.Visibility;
  OnClickActionList = source.OnClickActionList;
  VisibilityExpression = source.VisibilityExpression;
  Name = source.Name;
  RenderInBackground = source.RenderInBackground;
  ExportState = source.ExportState;
}

TDashboardItemDifferencesSet TOverlay::GetDifferences(const TOverlay& other) const {
  TDashboardItemDifferencesSet result;
  if (typeid(other) != typeid(*this)) result.Include(diRenderAlways);
  if (Visibility != other.Visibility || OnClickActionList.UID != other.OnClickActionList.UID ||
      VisibilityExpression.Text() != other.VisibilityExpression.Text() || ExportState != other.ExportState ||
      RenderInBackground != other.RenderInBackground)
    result.Include(diRenderAlways);
  return result;
}

std::string TOverlay::DisplayName() const {
  if (!Name.empty()) return Name;
  return OverlayRegistry().TypeTags.TypeNameOf(this);
}

lu::owning_ptr<TOverlay> CreateOverlayByTypeName(const std::string& typeName, TViewLevel* level) {
  const TOverlayRegistry& registry = OverlayRegistry();
  lu::owning_ptr<TOverlay> overlay = registry.TypeTags.CreateByTypeName(typeName, level);
  overlay->Name = registry.DisplayNames.TypeNameOf(overlay.get());
  return overlay;
}

lu::owning_ptr<TOverlay> CloneOverlay(const TOverlay& source) {
  lu::owning_ptr<TOverlay> clone = OverlayRegistry().TypeTags.CreateByType(&source, source.FLevel);
  clone->Assign(source);
  return clone;
}

int32_t tofromStreamEnumNumber(const TLoadSave& ToFrom, TStream& stream, int32_t number, int32_t count) {
  ToFrom.tofromBinary32(stream, number);
  // Compared unsigned, so negative numbers are refused too.
  if (ToFrom.isLoading() && static_cast<uint32_t>(number) >= static_cast<uint32_t>(count))
    throw lu::exception("Invalid enum value: " + std::to_string(number));
  return number;
}

void tofromStreamUIDColor(const TLoadSave& ToFrom, TStream& stream, TLUColor& color) {
  ToFrom.tofromBinaryUID(stream, color.UID);
  ToFrom.tofromBinary32(stream, color.Color);
  tofromStreamEnum(ToFrom, stream, color.Type);
  if (ToFrom.isLoading()) color.Name.clear();
}

bool TOverlay::IsClientOverlay() const {
  if (Visibility == vbMouse) return true;
  if (Visibility != vbAlways && Visibility != vbSelect) return false;
  return dynamic_cast<const TOverlayHint*>(this) != nullptr || dynamic_cast<const TOverlayLabel*>(this) != nullptr ||
         !OnClickActionList.UID.empty();
}

}  // namespace DudizezAzevoz
