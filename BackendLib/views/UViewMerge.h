#pragma once

// The merge conflict of one view level.

#include "merge/UMergeConflict.h"
#include "views/UViewLevel.h"

#include <string>

namespace DudizezAzevoz {

// One level that the merge could not take from a single version, with the conflicts of the overlays
// it holds as children; it stays while it has something to resolve or carries an overlay conflict.
class TViewlevelConflict : public TMergeConflictPointersTemplate<TViewlevelConflict, TViewLevel, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  // The level's FUID; not stored with the conflict.
  TUID LevelUID;

  TUID ItemUID() const override { return LevelUID; }
  using TMergeConflictPointersTemplate::ItemTypeName;
  // Levels have one kind.
  std::string ItemTypeName(const TViewLevel& level) const override;
  // The level's own keys, one by one; nothing for mrSucces, where the node merge already decided. True
  // when the conflict has children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TViewLevel>& ptrs);
};

}  // namespace DudizezAzevoz
