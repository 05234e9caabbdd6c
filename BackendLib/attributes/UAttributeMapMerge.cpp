/*
 * Merges two versions of a map attribute: the engine's own merge takes the clusters under "Map",
 * and the general item merge takes the other properties. False means that mine or theirs is no map
 * attribute and nothing was touched.
 */
#include "merge/UMergeSerializers.h"

#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UClusterEngine.h"
#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

bool ThreewayMergeAttributeMap(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                               TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  const auto* mine = dynamic_cast<const TAttributeMap*>(ptrs.Mine);
  const auto* thrs = dynamic_cast<const TAttributeMap*>(ptrs.Thrs);
  if (!mine || !thrs) return false;
  const auto* base = dynamic_cast<const TAttributeMap*>(ptrs.Base);
  // Added before the general merge runs, which would otherwise merge "Map" a second time.
  ignored.insert("Map");
  Nodes map = nodes.Child("Map");
  TClusterEngine::ThreewayMerge(
      {base ? &base->ClusterEngine() : nullptr, &mine->ClusterEngine(), &thrs->ClusterEngine()}, map, parent, {"Map"});
  TTableItem::ThreewayMergeProperties(ptrs, nodes, result, parent, ignored);
  return true;
}

}  // namespace DudizezAzevoz
