// How far a table item reaches beyond its table, and the ghosts that keep references valid when that
// changes.

#include "UAssert.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "model/UModelReader.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The hidden item moves to a new UID; a ghost takes the old one, so every reference made before now
// finds the ghost. The ghost keeps the item's tree node and the hidden item's node follows it.
TUID HideBehindGhost(TTableItem& item, AttributeAvailability old) {
  TTable& table = *item.Table();
  auto ghost = std::make_unique<TTableItemGhost>(&table, &item, catUnknown);
  ghost->FAvailability = old;
  ghost->SetUID(TUID::CreateUnique());
  const TUID uid = item.UID();
  const TSmallGroupedListItem* node = table.AttributeTree.FindNode(uid);
  const TUID nodeId = node ? node->UID() : TUID();
  TTableItem* added = table.AddAttribute(std::move(ghost), false, false);
  const TUID newUid = added->UID();
  table.SwapUIDs(uid, newUid, false);
  try {
    const TUID treeNodeId = TUID::CreateUnique();
    TSmallGroupedListItem* created = table.AttributeTree.AddNode(treeNodeId);
    created->Type = glAttribute;
    created->Parent.UID = TUID::TreeRootId();
    table.AttributeTree.DragNode(treeNodeId, nodeId.empty() ? TUID::TreeRootId() : nodeId, "DragAfter");
    created = lu::assert_not_null(table.AttributeTree.Find(treeNodeId));
    created->Item = {nodeId.empty() ? uid : newUid, ""};
  } catch (const lu::exception& e) {
    throw lu::AbandonChangesError(std::string("Set availability: ") + e.what());
  }
  return uid;
}

}  // namespace

void TTableItem::SetAvailability(AttributeAvailability value) {
  const AttributeAvailability old = FAvailability;
  if (value == old) return;
  LU_ASSERT(old.ToInt() >= 0 && old.ToInt() < AttributeAvailability::Count);
  LU_ASSERT(value.ToInt() >= 0 && value.ToInt() < AttributeAvailability::Count);
  FAvailability = value;
  TTable* table = Table();
  if (!table) return;
  TMultiDataSet& dataSet = *lu::assert_not_null(table->MultiDataSet);

  std::vector<TUID> ghosts;
  if (old == aaPublic && value == aaPrivate) {
    for (TTable* other : dataSet.GetTables()) {
      if (!other->UsesTable(table)) continue;
      for (const TUID& uid : other->RemoveJoinAttributesFor(this)) ghosts.push_back(uid);
    }
  } else if (value == aaHidden) {
    ghosts.push_back(HideBehindGhost(*this, old));
  } else if (value == aaPublic) {
    for (TTable* other : dataSet.GetTables())
      if (other->UsesTable(table)) other->PropagateNewAttribute(this);
  }
  if (ghosts.empty()) return;

  const std::set<TUID> used = lu::assert_not_null(table->ModelReader())->UsedItems(ghosts);
  for (const TUID& uid : ghosts) {
    auto* ghost = lu::assert_cast<TTableItemGhost>(dataSet.GetAttributeByUID(uid));
    TTable* ghostTable = ghost->Table();
    if (used.contains(uid)) {
      Log("Warning: Added ghost: " + ghostTable->Name() + "." + ghost->Name() + ".");
    } else {
      ghostTable->RemoveAttribute(ghost, adRemoveUnusedAttributeAndDescendents, catUnknown);
    }
  }
}

bool TTableItem::IsExportedColumn(bool skipPrivate, int32_t namesMode) const {
  if (TempAttributeFor != taNone || Category() != catBasic) return false;
  if (FAvailability == aaHidden || (skipPrivate && FAvailability == aaPrivate)) return false;
  // Names mode 1 takes the source column, which only datasource attributes have.
  return namesMode != 1 || HasSourceColumn();
}

}  // namespace DudizezAzevoz
