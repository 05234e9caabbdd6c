// The list members of a dashboard-state snapshot and of a grouped list: each walks the list's array
// node, one unnamed element per entry.

#include "controls/USnapshotFilter.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/ULUSnapShot.h"

#include <algorithm>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Saving appends one element for each entry, loading replaces the list. The callback gets a
// reference into the vector that the next emplace_back may invalidate, so it must use it at once.
template <class Entry, class TofromEntry>
void tofromEntries(const TLoadSave& ToFrom, const TBXMLNodePtr& array, std::vector<Entry>& list,
                   TofromEntry&& tofromEntry) {
  if (ToFrom.isSaving()) {
    for (Entry& entry : list) tofromEntry(entry, array->AddChild(""));
    return;
  }
  list.clear();
  for (const TBXMLNodePtr& element : ChildNodesOf(array)) tofromEntry(list.emplace_back(), element);
}

}  // namespace

// Returns the array to hand to the list members below. An existing array is reused as it is, and
// saving adds to it, so one key should be saved once per node. When loading, a missing key yields
// a new, empty array and thus an empty list.
TBXMLNodePtr TLoadSave::tofromList(const TBXMLNodePtr& node, const std::string& key) const {
  if (TBXMLNodePtr array = node->FindChild(key)) return array;
  return node->AddChild(key, lutArray);
}

void TLoadSave::tofromSnapshotFilterValuesList(const TBXMLNodePtr& array, std::vector<TSnapshotFilter>& list) const {
  tofromEntries(*this, array, list, [&](TSnapshotFilter& entry, const TBXMLNodePtr& node) { entry.tofromXML(*this, node); });
}

// Saving works on copies because the elements of a std::set are const. On loading, a UID that
// occurs twice ends up in the set once.
void TLoadSave::tofromUIDSet(const TBXMLNodePtr& array, std::set<TUID>& set) const {
  if (isSaving()) {
    // The set's order is the UIDs' (first half, then second, both unsigned).
    for (TUID uid : set) uid.tofromXML(*this, array->AddChild(""));
    return;
  }
  set.clear();
  for (const TBXMLNodePtr& element : ChildNodesOf(array)) {
    TUID uid;
    uid.tofromXML(*this, element);
    set.insert(uid);
  }
}

void TLoadSave::tofromSnapshotViewportList(const TBXMLNodePtr& array,
                                           std::vector<TSnapshotViewportSettings>& list) const {
  tofromEntries(*this, array, list,
                [&](TSnapshotViewportSettings& entry, const TBXMLNodePtr& node) { entry.tofromXML(*this, node); });
}

void TLoadSave::tofromSnapshotProcessGraphList(const TBXMLNodePtr& array,
                                               std::vector<TSnapshotProcessGraphSettings>& list) const {
  // The entry's fields need regrouping before they fit the document, so this goes through a method
  // of its own instead of the entry's tofromXML.
  tofromEntries(*this, array, list, [&](TSnapshotProcessGraphSettings& entry, const TBXMLNodePtr& node) {
    tofromSnapshotProcessGraphSettings(node, entry);
  });
}

void TLoadSave::tofromSnapshotProcessGraphSettings(const TBXMLNodePtr& node, TSnapshotProcessGraphSettings& entry) const {
  tofromDashboardItemRef(node->GetOrAddChild("DashelRef"), entry.DashelRef, "DashelRef");
  TProcessGraphSliderState& state = entry.SliderState;
  // Both structures are filled by position, here and in the assignment back. The seven values must
  // keep the same order as the fields, or a percentage would silently land in another setting.
  TProcessGraphEndUserSettings keys{state.ActivityFreqPercentage,    state.EdgeFreqPercentage,
                                    state.AnimationsStartAtSameTime, state.AnimationDuration,
                                    state.EdgeMetricType,            state.ComplexitySliderPercentage,
                                    state.ComplexitySliderAuto};
  // The current slider values go in as the starting point; on loading, keys then holds what was
  // read.
  TProcessGraphSettings::tofromXMLDefaults(keys, *this, node);
  // Saving needs nothing copied back, so the entry's slider state stays untouched.
  if (isSaving()) return;
  state = {keys.ActivityFreqPercentage, keys.EdgeFreqPercentage, keys.AnimationsStartAtSameTime,
           keys.AnimationDuration,      keys.EdgeMetricType,     keys.ComplexitySliderPercentage,
           keys.ComplexitySliderAuto};
}

void TLoadSave::tofromGroupedListItems(const TBXMLNodePtr& array, TGroupedList& list) const {
  if (isSaving()) {
    // Has its own loop because these elements are added as lutKeyValueList, whereas tofromEntries
    // adds them with the default type.
    for (TGroupedListItem& item : list.Items) item.tofromXML(*this, array->AddChild("", lutKeyValueList));
    return;
  }
  list.Items.clear();
  for (const TBXMLNodePtr& element : ChildNodesOf(array)) list.Items.emplace_back().tofromXML(*this, element);
}

// Builds the context for reading a document of the front end, taking the version from the document
// itself.
TLoadSave FrontEndLoadContext(const TBXMLDocument& document, TLoadSaveEnum mode) {
  TLoadSave load(mode, TVersionSet(), TVersionSet());
  load.FromVersionInfo(document);
  // A document whose versions are both empty is treated as one of the current version. Otherwise
  // it would count as very old, and tofromRef, for instance, would take each reference for a name.
  if (load.isExactly(TVersionSet(0, {}), TVersionSet(0, {}))) {
    load.SetMajorVersion(ApplicationCurrentMajorVersion);
    load.SetMinorVersion(ApplicationCurrentMinorVersion);
  }
  // Set last, so that the context has the caller's mode whatever the steps above did to it.
  load.SetMode(mode);
  return load;
}

}  // namespace DudizezAzevoz
