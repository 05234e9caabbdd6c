#pragma once

// The merge conflict of one element of a view layout.

#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "views/UViewLayout.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// One layout element that the merge could not take from a single version; it stays while it has
// something to resolve.
class TViewLayoutElemConflict
    : public TMergeConflictPointersTemplate<TViewLayoutElemConflict, TViewlayoutElem, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  // The element's ViewlevelID and the tags from the layout node down; neither is stored.
  TUID ElemUID;
  std::vector<std::string> Path;

  TUID ItemUID() const override { return ElemUID; }
  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TViewlayoutElem& elem) const override;
  // The element's own keys, one by one; nothing for mrSucces, where the node merge already decided.
  // True when the conflict has children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TViewlayoutElem>& ptrs);

  // The conflict of the element with that ViewlevelID, shown by the name, added under parent when the
  // merge result leaves something to resolve.
  static void Create(const Pointers<TViewLayout>& layouts, const std::vector<std::string>& path,
                     TMergeConflict& parent, Nodes& elem, const TUID& uid, MergeResult result,
                     const std::string& name);
};

}  // namespace DudizezAzevoz
