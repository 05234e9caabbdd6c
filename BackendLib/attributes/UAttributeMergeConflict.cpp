#include "attributes/UAttributeMergeConflict.h"

#include "attributes/UAttributeUnion.h"
#include "merge/UMergeSerializers.h"
#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

// The item's own TypeName is the registered name for every registered class.
std::string TAttributeMergeConflict::ItemTypeName(const TTableItem& item) const { return item.TypeName(); }

bool TAttributeMergeConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result,
                                                    const Pointers<TTableItem>& ptrs) {
  if (result == mrSucces) return false;
  TMergeIgnoredKeys ignored;
  if (!ThreewayMergeAttributeMap(ptrs, nodes, result, *this, ignored) &&
      !TAttributeUnion::ThreewayMerge(ptrs, nodes, result, *this, ignored))
    TTableItem::ThreewayMergeProperties(ptrs, nodes, result, *this, ignored);
  return !ChildConflicts.empty();
}

}  // namespace DudizezAzevoz
