// The snapshot's own data: its stored form and its comparison. Its members are defined here, beside the
// capture, because the filter entries are controls' descriptions, which the view layer does not know.

#include "controls/USnapshotFilter.h"
#include "processmining/items/UProcessGraphSettings.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/ULUSnapShot.h"

namespace DudizezAzevoz {

namespace {

// One function stores and reads the list, and loading replaces what it held. The elements are
// written without a name, so their order in the document is what identifies them.
void tofromBitArrays(const TLoadSave& ToFrom, const TBXMLNodePtr& node, const std::string& name,
                     std::vector<std::unique_ptr<TLUBitArray>>& list) {
  if (ToFrom.isSaving()) {
    const TBXMLNodePtr array = node->AddChild(name, lutArray);
    for (const std::unique_ptr<TLUBitArray>& bits : list) bits->tofromXML(ToFrom, array->AddChild(""));
    return;
  }
  const TBXMLNodePtr Node = node->GetOrAddChild(name, lutArray);
  // A document without this list yields a fresh empty node, which need not be an array, and the
  // list ends up empty.
  LU_ASSERT(Node->FChildNodes.empty() || Node->isArray());
  list.clear();
  list.reserve(Node->FChildNodes.size());
  for (const TBXMLNodePtr& element : Node->FChildNodes) {
    auto bits = std::make_unique<TLUBitArray>();
    bits->tofromXML(ToFrom, element);
    list.push_back(std::move(bits));
  }
}

template <class Record>
void tofromRecords(const TLoadSave& ToFrom, const TBXMLNodePtr& node, const std::string& name,
                   std::vector<Record>& list) {
  if (ToFrom.isSaving()) {
    const TBXMLNodePtr array = node->AddChild(name, lutArray);
    for (Record& record : list) record.tofromXML(ToFrom, array->AddChild(""));
    return;
  }
  // Emptied before the lookup, so that a document without the list leaves no entries of an earlier
  // state behind.
  list.clear();
  const TBXMLNodePtr array = node->FindChild(name);
  if (!array) return;
  // A record is filled in place right after it is appended; the reference is not kept, since the
  // next append may move the records.
  for (const TBXMLNodePtr& element : array->FChildNodes) list.emplace_back().tofromXML(ToFrom, element);
}

void tofromUIDs(const TLoadSave& ToFrom, const TBXMLNodePtr& node, const std::string& name, std::set<TUID>& set) {
  // The set passes through a vector, in the set's order when written. A UID that a document lists
  // twice is held once after loading, and saving leaves the set untouched.
  std::vector<TUID> list(set.begin(), set.end());
  ToFrom.tofromUIDVector(node, list, name);
  if (ToFrom.isLoading()) set = std::set<TUID>(list.begin(), list.end());
}

bool BitListsDiffer(const std::vector<std::unique_ptr<TLUBitArray>>& a,
                    const std::vector<std::unique_ptr<TLUBitArray>>& b) {
  // Equal sizes make b[i] valid in the loop, which compares by position. The entries must not be
  // null, as both are dereferenced.
  if (a.size() != b.size()) return true;
  for (size_t i = 0; i < a.size(); ++i)
    if (BitArraysDiffer(*a[i], *b[i])) return true;
  return false;
}

}  // namespace

// The keys are the graph's own end-user keys, written by the graph's writer.
void TSnapshotProcessGraphSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromDashboardItemRef(node->GetOrAddChild("DashelRef"), DashelRef, "DashelRef");
  // The values are matched by position alone: this list and the one that copies them back must
  // keep the same order, or two settings of compatible types would swap unnoticed.
  TProcessGraphEndUserSettings keys{SliderState.ActivityFreqPercentage,     SliderState.EdgeFreqPercentage,
                                    SliderState.AnimationsStartAtSameTime,  SliderState.AnimationDuration,
                                    SliderState.EdgeMetricType,             SliderState.ComplexitySliderPercentage,
                                    SliderState.ComplexitySliderAuto};
  TProcessGraphSettings::tofromXMLDefaults(keys, ToFrom, node);
  // When saving, keys was just a source for the writer, so there is nothing to copy back.
  if (ToFrom.isSaving()) return;
  SliderState = {keys.ActivityFreqPercentage, keys.EdgeFreqPercentage, keys.AnimationsStartAtSameTime,
                 keys.AnimationDuration,      keys.EdgeMetricType,     keys.ComplexitySliderPercentage,
                 keys.ComplexitySliderAuto};
}

TLUSnapShot::TLUSnapShot() = default;

TLUSnapShot::TLUSnapShot(TSnapshotType type) : FType(type) {}

TLUSnapShot::~TLUSnapShot() = default;

void TLUSnapShot::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // A capture of another type, such as the stUndoRedo one taken around a reload, must not be
  // stored through this method.
  LU_ASSERT(FType == stFavorite);
  ToFrom.tofromRefNode(node, DashboardRef, "DashboardRef");
  ToFrom.tofromDashboardItemRef(node->GetOrAddChild("ActiveDashel"), ActiveDashel, "ActiveDashel");
  ToFrom.tofromString(node, DashboardName, "DashboardName", "");
  ToFrom.tofromEnum(node, Scope, "Scope", TSnapshotVisibility(svPrivate));
  ToFrom.tofromString(node, ProjectVersionNumber, "ProjectVersionNumber", "");
  tofromBitArrays(ToFrom, node, "DrSelection", DrSelection);
  tofromBitArrays(ToFrom, node, "DrFiltered", DrFiltered);
  tofromRecords(ToFrom, node, "FiltersAndValues", FiltersAndValues);
  tofromUIDs(ToFrom, node, "VisibleDashels", VisibleDashels);
  tofromRecords(ToFrom, node, "ViewportSettingsList", ViewportSettingsList);
  tofromRecords(ToFrom, node, "ProcessGraphSettingsList", ProcessGraphSettingsList);
  // Before snapshots listed their charts, the one chart's sort lay on the snapshot itself.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorSnapshotViewportList))
    ViewportSettingsList.emplace_back().tofromXML(ToFrom, node);
  ToFrom.tofromString(node, LocaleString, "LocaleString", "");
  tofromUIDs(ToFrom, node, "CollapsedDashboardItems", CollapsedDashboardItems);
  ToFrom.tofromDouble(node, OverideDateTime, "OverideDateTime", 0);
}

// Looks at the dashboard, its visible items, the viewport and graph settings, the filter values
// and the records. A changed name, scope, locale, active item, override moment or set of collapsed
// items does not make two snapshots differ.
bool TLUSnapShot::Differs(const TLUSnapShot& other) const {
  if (DashboardRef.UID != other.DashboardRef.UID) return true;
  if (VisibleDashels != other.VisibleDashels) return true;
  if (ViewportSettingsList != other.ViewportSettingsList) return true;
  if (ProcessGraphSettingsList != other.ProcessGraphSettingsList) return true;
  // The filters are compared by position and by their values alone; the sizes must agree before
  // the loop indexes both lists.
  if (FiltersAndValues.size() != other.FiltersAndValues.size()) return true;
  for (size_t i = 0; i < FiltersAndValues.size(); ++i)
    if (FiltersAndValues[i].Values != other.FiltersAndValues[i].Values) return true;
  return BitListsDiffer(DrSelection, other.DrSelection) || BitListsDiffer(DrFiltered, other.DrFiltered);
}

}  // namespace DudizezAzevoz
