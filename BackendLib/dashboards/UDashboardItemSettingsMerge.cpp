/*
 * Merges the active filters by UID and leaves the other settings to the generic merge.
 */
#include "dashboards/UDashboardItemSettingsMerge.h"

#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"

namespace DudizezAzevoz {

void ThreewayMergeDashboardItemSettings(Nodes& nodes, TMergeConflict& parent, const TMergeIgnoredKeys& keys,
                                        std::vector<std::string> path) {
  // A copy, as the filter key is added to it: without that key the generic merge below would
  // handle the list a second time, and with regard to order.
  TMergeIgnoredKeys ignored = keys;
  if (nodes.HasChild("ActiveFiltersList")) {
    ignored.insert("ActiveFiltersList");
    Nodes filters = nodes.Child("ActiveFiltersList");
    filters.MergeUIDArray([](Nodes&, const TUID&, MergeResult) {}, "UID", uidmrIgnoreOrder, parent,
                          TUIDVectorMergeOptions{uvmoIgnoreDuplicates, uvmoDiffOnlyList});
  }
  nodes.MergeRemainingChildren(path, ignored, parent);
}

}  // namespace DudizezAzevoz
