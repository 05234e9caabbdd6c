#pragma once

// The merge conflict of a menu or tab of the navigation.

#include "dashboards/UNavInfo.h"
#include "merge/UItemConflict.h"
#include "merge/UMergeConflict.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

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
  std::unique_ptr<ISerializeBase> ItemSerializer() override;

 protected:
  // A new group at the top of the navigation, read from the node and put where the versions have it.
  void Recreate(const TBXMLNodePtr& node) override;
  // The group's node is removed as the designer removes it, confirmed; a group without a node stays.
  void RemoveItem() override;
};

}  // namespace DudizezAzevoz
