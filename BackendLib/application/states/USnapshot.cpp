// The snapshot's own data: its stored form and its comparison. Its members are defined here, beside the
// capture, because the filter entries are controls' descriptions, which the view layer does not know.

#include "controls/USnapshotFilter.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/ULUSnapShot.h"

namespace DudizezAzevoz {

namespace {

// Loads or saves a list of record sets as one array under the given name. An element is tied to
// its table only by its position, so both directions keep the order and carry empty sets too.
void tofromBitArrays(const TLoadSave& ToFrom, const TBXMLNodePtr& node, const std::string& name,
                     std::vector<std::unique_ptr<TLUBitArray>>& list) {
  if (ToFrom.isSaving()) {
    const TBXMLNodePtr array = node->AddChild(name, lutArray);
    for (const std::unique_ptr<TLUBitArray>& bits : list) bits->tofromXML(ToFrom, array->AddChild(""));
    return;
  }
  const TBXMLNodePtr Node = node->GetOrAddChild(name, lutArray);
  LU_ASSERT_REPORT(Node->FChildNodes.empty() || Node->isArray(), "Node->empty() || Node->isArray()", __LINE__, "");
  // Loading replaces what the list held; without the clear, a second load would append its sets
  // and shift them against the tables.
  list.clear();
  list.reserve(Node->FChildNodes.size());
  for (const TBXMLNodePtr& element : Node->FChildNodes) {
    auto bits = std::make_unique<TLUBitArray>();
    bits->tofromXML(ToFrom, element);
    list.push_back(std::move(bits));
  }
}

// Compares by position and by content: the lists own their sets through pointers, and comparing
// those would only compare addresses. The size test comes first so that b[i] exists for each i of
// a.
bool BitListsDiffer(const std::vector<std::unique_ptr<TLUBitArray>>& a,
                    const std::vector<std::unique_ptr<TLUBitArray>>& b) {
  if (a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (BitArraysDiffer(*a[i], *b[i])) return true;
  return false;
}

}  // namespace

TLUSnapShot::TLUSnapShot() = default;

TLUSnapShot::TLUSnapShot(TSnapshotType type) : FType(type) {}

TLUSnapShot::~TLUSnapShot() = default;

// One routine serves both directions, with ToFrom deciding whether a field is read or written. The
// assertion admits favourites only.
void TLUSnapShot::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  LU_ASSERT(FType == stFavorite);
  ToFrom.tofromRefNode(node, DashboardRef, "DashboardRef");
  ToFrom.tofromDashboardItemRef(node->GetOrAddChild("ActiveDashel"), ActiveDashel, "ActiveDashel");
  ToFrom.tofromString(node, DashboardName, "DashboardName", "");
  ToFrom.tofromEnum(node, Scope, "Scope", TSnapshotVisibility(svPrivate));
  ToFrom.tofromString(node, ProjectVersionNumber, "ProjectVersionNumber", "");
  tofromBitArrays(ToFrom, node, "DrSelection", DrSelection);
  tofromBitArrays(ToFrom, node, "DrFiltered", DrFiltered);
  ToFrom.tofromSnapshotFilterValuesList(ToFrom.tofromList(node, "FiltersAndValues"), FiltersAndValues);
  ToFrom.tofromUIDSet(ToFrom.tofromList(node, "VisibleDashels"), VisibleDashels);
  // Has to come before the step for older versions below, which appends its one entry to this
  // list.
  ToFrom.tofromSnapshotViewportList(ToFrom.tofromList(node, "ViewportSettingsList"), ViewportSettingsList);
  ToFrom.tofromSnapshotProcessGraphList(ToFrom.tofromList(node, "ProcessGraphSettingsList"), ProcessGraphSettingsList);
  // Before snapshots listed their charts, the one chart's sort lay on the snapshot itself.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorSnapshotViewportList))
    ViewportSettingsList.emplace_back().tofromXML(ToFrom, node);
  ToFrom.tofromString(node, LocaleString, "LocaleString", "");
  ToFrom.tofromUIDSet(ToFrom.tofromList(node, "CollapsedDashboardItems"), CollapsedDashboardItems);
  ToFrom.tofromDouble(node, OverideDateTime, "OverideDateTime", 0);
}

// Stops at the first difference found. Name, scope, active item, collapsed items, locale and date
// are not compared, so snapshots that differ only in those count as equal.
bool TLUSnapShot::Differs(const TLUSnapShot& other) const {
  if (DashboardRef.UID != other.DashboardRef.UID) return true;
  if (VisibleDashels != other.VisibleDashels) return true;
  if (ViewportSettingsList != other.ViewportSettingsList) return true;
  if (ProcessGraphSettingsList != other.ProcessGraphSettingsList) return true;
  // Filters are paired by position and compared by their values alone: {A},{B} against {B},{A}
  // differs. Equal sizes keep the index within both lists.
  if (FiltersAndValues.size() != other.FiltersAndValues.size()) return true;
  for (size_t i = 0; i < FiltersAndValues.size(); ++i)
    if (FiltersAndValues[i].Values != other.FiltersAndValues[i].Values) return true;
  return BitListsDiffer(DrSelection, other.DrSelection) || BitListsDiffer(DrFiltered, other.DrFiltered);
}

}  // namespace DudizezAzevoz
