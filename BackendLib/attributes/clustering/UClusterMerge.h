#pragma once

// The merge conflict of one category of a map attribute.

#include "attributes/clustering/UCluster.h"
#include "merge/UMergeConflict.h"

#include <string>

namespace DudizezAzevoz {

// One category that the merge could not take from a single version; it stays only while it has
// something to resolve.
class TClusterConflict : public TMergeConflictPointersTemplate<TClusterConflict, TCluster, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TCluster& item) const override;
  // The category merge of the item's kind; true when the conflict has children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TCluster>& ptrs);
};

// A conflict "Category '<name>'" for the category's versions, added under parent when the merge
// result leaves something to resolve.
void AddClusterConflict(const Pointers<TCluster>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent);

}  // namespace DudizezAzevoz
