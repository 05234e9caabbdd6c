#pragma once

// The merge conflict of one dashboard item.

#include "dashboards/UDashboardItem.h"
#include "merge/UMergeConflict.h"

#include <string>

namespace DudizezAzevoz {

// One dashboard item that the merge could not take from a single version; it stays only while it has
// something to resolve.
class TDashboardItemConflict
    : public TMergeConflictPointersTemplate<TDashboardItemConflict, TDashboardItem, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  // The dashboard that holds the item.
  TUID DashboardUID;

  using TMergeConflictPointersTemplate::ItemTypeName;
  // The item's registered kind.
  std::string ItemTypeName(const TDashboardItem& item) const override;
  // The item merge; true when the conflict has children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TDashboardItem>& ptrs);
};

}  // namespace DudizezAzevoz
