/*
 * Stores the sort of one chart in XML and compares captured states: chart sorts, process graph
 * sliders and record sets held as bit arrays.
 */
#include "views/ULUSnapShot.h"

#include <cstring>

#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

// The same calls load and save, with ToFrom deciding the direction. The names are the stored keys,
// so a renamed one no longer finds values stored before.
void TSnapshotViewportSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromDashboardItemRef(node->GetOrAddChild("DashelRef"), DashelRef, "DashelRef");
  ToFrom.tofromChartRef(node->GetOrAddChild("ViewInternalName"), ViewInternalName, "ViewInternalName");
  ToFrom.tofromString(node, SortOverlayName, "SortOverlayName", "");
  ToFrom.tofromBool(node, SortOverlayDirAsc, "SortOverlayDirAsc", false);
}

bool TSnapshotViewportSettings::operator==(const TSnapshotViewportSettings& other) const {
  return DashelRef.UID == other.DashelRef.UID && ViewInternalName.UID == other.ViewInternalName.UID &&
         SortOverlayName == other.SortOverlayName && SortOverlayDirAsc == other.SortOverlayDirAsc;
}

bool TSnapshotProcessGraphSettings::operator==(const TSnapshotProcessGraphSettings& other) const {
  return SliderState == other.SliderState && DashelRef.UID == other.DashelRef.UID;
}

bool BitArraysDiffer(const TLUBitArray& a, const TLUBitArray& b) {
  if (a.NegativeSize() != b.NegativeSize() || a.PositiveSize() != b.PositiveSize()) return true;
  // Equal byte sizes are what lets memcmp below use the length of a for both arrays.
  if (a.ByteSize() != b.ByteSize()) return true;
  // Empty arrays are settled here, since data() of an empty container may be null, which memcmp
  // does not permit.
  if (a.ByteSize() == 0) return false;
  return std::memcmp(a.Bits().data(), b.Bits().data(), static_cast<size_t>(a.ByteSize())) != 0;
}

}  // namespace DudizezAzevoz
