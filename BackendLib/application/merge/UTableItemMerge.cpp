// The merge of one table item as a whole. It sits with the application: whether an item that one side
// deleted went to another table there only the versions' applications tell.

#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeLookup.h"
#include "attributes/UAttributeMergeConflict.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "data/UAttributeUnion.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

bool HoldsItem(const TApplication* application, const TTableItem* item) {
  return application && item && application->MultiDataSet().GetAttributeByUIDNoCreate(item->UID()) != nullptr;
}

// An item that one side took out of this table while that side's application still has it went to
// another table there.
bool MovedToAnotherTable(const Pointers<TTableItem>& ptrs, const TMergeConflict& parent) {
  TApplicationMergeConflict* root = parent.AllConflicts;
  if (!root) return false;
  if (!ptrs.Mine && HoldsItem(root->VersionApplication(mroMine), ptrs.Thrs ? ptrs.Thrs : ptrs.Base)) return true;
  return !ptrs.Thrs && HoldsItem(root->VersionApplication(mroTheirs), ptrs.Mine ? ptrs.Mine : ptrs.Base);
}

}  // namespace

void TTableItem::ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                               TMergeConflict& parent) {
  auto conflict = std::make_unique<TAttributeMergeConflict>(&parent);
  const TTableItem* described = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
  LU_ASSERT(described);
  conflict->FMessage = "Attribute '" + described->ListName() + "'";
  conflict->AttrID = described->UID();
  if (described->Table()) conflict->TableID = described->Table()->UID();
  if (!conflict->ProcessMergeResult(nodes, result, ptrs)) return;
  if (conflict->DeletedButPossiblyUsed) {
    if (MovedToAnotherTable(ptrs, parent)) {
      nodes.MarkResultDeleted();
      return;
    }
    // Join and union items follow their originals: they go when those go.
    if (described->Typeid == attJoin || described->Typeid == attUnion) return;
  }
  parent.AddChildConflict(std::move(conflict));
}

bool ThreewayMergeUpperItemKinds(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                 TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  return TAttributeUnion::ThreewayMerge(ptrs, nodes, result, parent, ignored) ||
         TAttributeLookup::ThreewayMerge(ptrs, nodes, result, parent, ignored) ||
         TAttributeAggregate::ThreewayMerge(ptrs, nodes, result, parent, ignored) ||
         TControlSelector::ThreewayMerge(ptrs, nodes, result, parent, ignored) ||
         TTableItemControl::ThreewayMerge(ptrs, nodes, result, parent, ignored) ||
         TTableItemAction::ThreewayMerge(ptrs, nodes, result, parent, ignored);
}

}  // namespace DudizezAzevoz
