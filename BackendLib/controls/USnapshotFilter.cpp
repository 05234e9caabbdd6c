/*
 * Fills a snapshot's filter entry and moves it to or from a document through one routine for both
 * directions, then completes entries from older formats.
 */
#include "controls/USnapshotFilter.h"

#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

TSnapshotFilter::TSnapshotFilter() : TUserFilterSettings(TTableItemRef(), ufNormal) {}

TSnapshotFilter::TSnapshotFilter(const TUserFilterSettings& settings) : TUserFilterSettings(settings) {}

void TSnapshotFilter::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // Saving takes the full form whatever the format version, so the short form below is for loading
  // alone.
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorSnapshotFilterSettings)) {
    TUserFilterSettings::tofromXML(ToFrom, node);
  } else {
    ToFrom.tofromAttributeRefNode(node, AttributeName, "AttributeName");
    ToFrom.tofromEnum(node, Type, "FilterType", TUserFilterType(ufNormal));
  }
  ToFrom.tofromControlRefNode(node, FilterName, "FilterName");
  ToFrom.tofromString(node, FilterDisplayName, "FilterDisplayName", "");
  ToFrom.tofromBool(node, ValuesAreDefault, "ValuesAreDefault", false);
  ToFrom.tofromStringList(node, Values, "Values");
  ToFrom.tofromStringList(node, DisplayableValues, "DisplayableValues");
  ToFrom.tofromBool(node, IsOnCurrentDashboard, "IsOnCurrentDashboard", true);
  ToFrom.tofromTableRefNode(node, FilterTable, "FilterTable");
  ToFrom.tofromBool(node, SelectedValuesHveBeenSet, "SelectedValuesHveBeenSet", true);
  if (!ToFrom.isLoading()) return;
  // Has to come after Values is read, since it copies that list over whatever DisplayableValues
  // received.
  if (ToFrom.excludesMinor(MinorFavoriteDisplayableValues)) DisplayableValues = Values;
  // A stored name is kept; an empty one falls back to the control's name read above.
  if (ToFrom.excludesMinor(MinorSnapshotFilterDisplayName) && FilterDisplayName.empty())
    FilterDisplayName = FilterName.Name;
}

}  // namespace DudizezAzevoz
