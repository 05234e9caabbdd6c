#include "attributes/UAttributeMergeConflict.h"

#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "attributes/UAttributeLookup.h"
#include "attributes/UAttributeUnion.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "merge/UMergeSerializers.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"

#include <memory>
#include <set>
#include <string>

namespace DudizezAzevoz {

// The item's own TypeName is the registered name for every registered class.
std::string TAttributeMergeConflict::ItemTypeName(const TTableItem& item) const { return item.TypeName(); }

bool TAttributeMergeConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result,
                                                    const Pointers<TTableItem>& ptrs) {
  if (result == mrSucces) return false;
  TMergeIgnoredKeys ignored;
  if (!ThreewayMergeAttributeMap(ptrs, nodes, result, *this, ignored) &&
      !TAttributeUnion::ThreewayMerge(ptrs, nodes, result, *this, ignored) &&
      !TAttributeLookup::ThreewayMerge(ptrs, nodes, result, *this, ignored) &&
      !TAttributeAggregate::ThreewayMerge(ptrs, nodes, result, *this, ignored) &&
      !TControlSelector::ThreewayMerge(ptrs, nodes, result, *this, ignored) &&
      !TTableItemControl::ThreewayMerge(ptrs, nodes, result, *this, ignored) &&
      !TTableItemAction::ThreewayMerge(ptrs, nodes, result, *this, ignored))
    TTableItem::ThreewayMergeProperties(ptrs, nodes, result, *this, ignored);
  return !ChildConflicts.empty();
}

void TTableItem::ThreewayMergeProperties(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                         TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  LU_ASSERT(ptrs.Mine && ptrs.Thrs);
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
    // Compared with a default item of the class, only what the user set shows as a difference.
    const TTableItem* source = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
    const std::unique_ptr<TTableItem> fresh = TypeList().CreateByType(source, source->Table());
    DiffCreateFakeBaseNode<TTableItem>(nodes, ignored, *fresh);
    ignored.insert("ViewlevelID");
  }
  const std::set<std::string> names{"Name", "DisplayName", "LinkedName"};
  if (nodes.MergePropertyGroup(ignored, names, "Attribute names", parent)) {
    const size_t before = parent.ChildConflicts.size();
    nodes.MergeNamedChildren(names, parent);
    LU_ASSERT_MSG(parent.ChildConflicts.size() <= before + 1, "Add at most one conflict");
  }
  nodes.MergeRemainingChildren(ignored, parent);
}

template <>
void DiffCreateFakeBaseNode<TTableItem>(Nodes& nodes, TMergeIgnoredKeys& ignored, TTableItem& fresh) {
  DiffCreateFakeBaseNode(nodes, ignored,
                         TFakeBaseSerializer([&fresh](const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
                           const TLoadSave copy = ToFrom;
                           fresh.tofromXML(copy, node);
                         }));
}

}  // namespace DudizezAzevoz
