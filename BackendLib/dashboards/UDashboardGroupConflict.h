#pragma once

// The merge conflicts of named groups: a menu or tab of the navigation.

#include "dashboards/UNavInfo.h"
#include "merge/UMergeConflict.h"

#include <string>

namespace DudizezAzevoz {

// A conflict about one named group; the group's UID is its item.
class TNamedGroupConflict : public TMergeConflict {
 public:
  using TMergeConflict::TMergeConflict;

  TUID GroupUID;

  TUID ItemUID() const override { return GroupUID; }
};

// One menu or tab that the merge could not take from a single version; it stays only while it has
// something to resolve.
class TDashboardGroupConflict
    : public TMergeConflictPointersTemplate<TDashboardGroupConflict, TNavInfoGroup, TNamedGroupConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TNavInfoGroup& group) const override;
  // The group's own properties, merged key by key; true when the conflict has children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TNavInfoGroup>& ptrs);
};

}  // namespace DudizezAzevoz
