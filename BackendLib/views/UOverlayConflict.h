#pragma once

// The merge conflict of one overlay.

#include "merge/UMergeConflict.h"
#include "views/UOverlay.h"

#include <string>

namespace DudizezAzevoz {

// One overlay that the merge could not take from a single version; it stays only while it has
// something to resolve.
class TOverlayConflict : public TMergeConflictPointersTemplate<TOverlayConflict, TOverlay, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  // The overlay's UID; not stored with the conflict.
  TUID OverlayUID;

  TUID ItemUID() const override { return OverlayUID; }

  using TMergeConflictPointersTemplate::ItemTypeName;
  // The overlay's type tag.
  std::string ItemTypeName(const TOverlay& overlay) const override;
  // The overlay merge; mine and theirs must both be there. True when the conflict has children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TOverlay>& ptrs);
};

}  // namespace DudizezAzevoz
