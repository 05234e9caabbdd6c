#pragma once

#include "merge/UThreewayMerge.h"
#include "uid/UUID.h"

#include <string>

namespace DudizezAzevoz {

class TTableItem;

// The conflict of one table item in the conflict tree of a merge; it stays in the tree only while it
// has something to resolve.
class TAttributeMergeConflict
    : public TMergeConflictPointersTemplate<TAttributeMergeConflict, TTableItem, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  TUID AttrID;
  TUID TableID;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TTableItem& item) const override;
  // The merge of the item's keys where mine and theirs both hold it; nothing for mrSucces, where the
  // node merge already decided. True when the conflict has a child conflict.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TTableItem>& ptrs);
};

}  // namespace DudizezAzevoz
