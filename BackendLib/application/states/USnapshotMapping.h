#pragma once

// The snapshot mapping: for the UID of an item that favourites refer to and the application no longer
// has, the problem record of the favourites test and the items a designer chose to use instead.

#include <map>
#include <memory>
#include <string>

#include "merge/UItemConflict.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "model/USnapshotUIDError.h"
#include "uid/UUID.h"

namespace DudizezAzevoz {

class TSnapshotMapping : public std::map<TUID, TSnapshotUIDError> {
 public:
  // Drops the entries that map to nothing once their empty UIDs are gone; an entry stays while a
  // mapped entry names it as its parent (a control's record depends on its attribute's).
  void RemoveEmptyMappings();
  // The section "SnapshotMapping" merged as a list keyed by "UID", one conflict per entry that the
  // two sides changed apart, all under one list conflict.
  static void ThreewayMerge(const Pointers<TSnapshotMapping>& mappings, Nodes& nodes, TMergeConflict& parent);
};

// One mapping entry that needs a decision: "Favorite UID mapping '<Name>'".
class TSnapshotMappingConflict
    : public TMergeConflictPointersTemplate<TSnapshotMappingConflict, TSnapshotUIDError, TItemConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TSnapshotUIDError& item) const override;
  // Every child of the entry merged generically; true when that left a conflict.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TSnapshotUIDError>& ptrs);
  std::unique_ptr<ISerializeBase> ItemSerializer() override;

 protected:
  std::string ItemJSONType() const override { return "snapshotUIDMapping"; }
  // Stored under its own UID, replacing an entry of that UID.
  void Recreate(const TBXMLNodePtr& node) override;
  void RemoveItem() override;
};

}  // namespace DudizezAzevoz
