// What a selected item of the designer's trees stands for in the model, the per-user open and closed
// state of tree nodes, and the designer's re-initialisation of items and tables.

#include "StringConvert.h"
#include "application/document/UApplication.h"
#include "actions/UTableItemAction.h"
#include "core/UCore.h"
#include "dashboards/UNavInfo.h"
#include "data/UDataCache.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Writing and reading the collapsed state both go through this one category; a different text in
// either place would lose what was stored.
const char* const CollapsedStateCategory = "ItemCollapsedState";

// The node of the table's attribute tree that stands for the UID; the given id when none does.
TUID NodeOfItemIn(const TTable& table, const TUID& itemUID, const TUID& otherwise) {
  const TSmallGroupedListItem* node = table.AttributeTree.FindNode(itemUID);
  return node ? node->NodeId : otherwise;
}

// Compares the group's address, not just its UID: a table that holds a different group under the
// same UID is passed over. Null when no table holds this very group.
TTable* FirstTableHoldingGroup(const TMultiDataSet& dataSet, const TAttributeGroup* group) {
  for (TTable* table : dataSet.GetTables())
    if (table->FAttributeGroups.Find(group->UID()) == group) return table;
  return nullptr;
}

// The join attribute's chain back to the attribute it shows; stops at an original that is missing.
TTableItem* FollowJoinAttributes(TTableItem* item) {
  while (auto* join = dynamic_cast<TTableItemJoin*>(item)) {
    TTableItem* original = join->GetOriginalAttribute();
    // An original that is the item itself also ends the walk; without that test the loop would
    // never leave such an item.
    if (!original || original == item) break;
    item = original;
  }
  return item;
}

}  // namespace

// Mode 0 keeps the item as selected, mode 1 resolves it through ResolveForTable, and mode 2
// follows join attributes back to what they show. The steps run in order and later ones overwrite
// earlier results, so moving one changes which table or node wins.
TApplication::TListItemContext TApplication::GetListItemContext(const TSmallGroupedListItem& item, int32_t mode) {
  TMultiDataSet& dataSet = MultiDataSet();
  TListItemContext context;
  context.NodeId = item.NodeId;
  context.Table = GetTableOfListItem(item);
  context.Item = GetTableItemOfListItem(item);
  context.Group = GetAttributeGroupOfListItem(item);

  // An item's own table takes precedence over the one found from the list item. The search by
  // group runs only when neither an item nor a table was found.
  if (context.Item)
    context.Table = context.Item->Table();
  else if (item.Type == glAttributeGroup && !context.Table && context.Group)
    context.Table = FirstTableHoldingGroup(dataSet, context.Group);

  if ((mode == 1 || mode == 2) && context.Group && context.Table)
    context.NodeId = NodeOfItemIn(*context.Table, context.Group->UID(), context.NodeId);

  // The first join that knows the path wins. Mode 0 answers that join; the other modes answer the
  // table the path leads to, or still the join if that table is not found.
  if (item.Type == glSubTable && !context.Table) {
    for (TTable* table : dataSet.GetTables()) {
      auto* join = dynamic_cast<TTableJoin*>(table);
      const TTableLookupPathEntry* path = join ? join->GetPathInfo(item.Item.UID) : nullptr;
      if (!path) continue;
      context.Table = join;
      if (mode != 0)
        if (TTable* reached = dataSet.Tables.Find(path->TableName.UID)) context.Table = reached;
      break;
    }
  }

  if (context.Item) {
    if (mode == 1) {
      if (TTableItem* resolved = context.Item->ResolveForTable(0, nullptr)) context.Item = resolved;
    } else if (mode == 2) {
      context.Item = FollowJoinAttributes(context.Item);
    }
    // The item may have changed above, so table and node are taken from it again. For example, in
    // mode 2 a join attribute of table A showing an attribute of table B gives B's attribute,
    // table B and its node in B's tree; without such a node the earlier id stays.
    if (context.Item->Table()) context.Table = context.Item->Table();
    if (context.Table) context.NodeId = NodeOfItemIn(*context.Table, context.Item->UID(), context.NodeId);
  }

  // The table of the first view having this overlay or level replaces whatever table was found
  // before.
  if (item.Type == glOverlay || item.Type == glOverlayLevel) {
    for (const TView* view : NavInfo().FDashboards.GetAllViewItems()) {
      if (!view->FindOverlay(item.Item.UID) && !view->FindLevel(item.Item.UID)) continue;
      context.Table = view->GetTable();
      break;
    }
  }
  if (item.Type == glSubAction)
    if (const TTableItemAction* action = FindActionOfStep(dataSet, item.Item.UID)) context.Table = action->Table();

  // Comes after the node lookups so that a temporary item ends at the tree root whatever they
  // found.
  if (context.Item && context.Item->TempAttributeFor != taNone) context.NodeId = TUID::TreeRootId();
  if (!context.Table) context.Table = dataSet.GetGlobalTable();
  return context;
}

// Not shared between workspaces: in a workspace the core puts the workspace's name before the key.
void TApplication::SetItemCollapsedState(const TSmallGroupedListItem& node, bool collapsed) {
  if (!FCore) return;
  // Keyed by the item's UID, not the NodeId, so nodes showing the same item share one state.
  FCore->SetWorkspaceStorageValue(CollapsedStateCategory, node.Item.UID.ToString(), collapsed ? "1" : "", false);
}

bool TApplication::GetItemCollapsedState(const TSmallGroupedListItem& node) const {
  if (!FCore) return false;
  bool collapsed = false;
  // Stored text that does not parse as a boolean counts as not collapsed.
  return TryStrToBool(FCore->GetWorkspaceStorageValue(CollapsedStateCategory, node.Item.UID.ToString(), false),
                      collapsed) &&
         collapsed;
}

// With mode 1 the temporary items this one depends on are re-initialised too, and theirs in turn,
// because the recursion passes 1 again. Other modes touch this item alone.
void TApplication::ReinitializeTableItem(TTableItem& item, int32_t mode) {
  // The hashes of a state saved in the data cache become known, so that its stored output is found.
  item.LoadFromDataCache(1);
  if (item.InitializationState().HasHashes()) {
    std::vector<TTableItem*> temporaries;
    if (mode == 1) {
      const std::set<TUID> dependencies = item.InitializationState().Dependencies();
      for (const TUID& uid : dependencies) {
        TTableItem* dependency = MultiDataSet().GetAttributeByUIDNoCreate(uid);
        // Ordinary dependencies keep their state; a temporary reached through two UIDs is listed
        // once.
        if (dependency && dependency->TempAttributeFor != taNone &&
            std::ranges::find(temporaries, dependency) == temporaries.end())
          temporaries.push_back(dependency);
      }
    }
    // The output hash is read while the state still has its hashes, hence before DeInitialize
    // below.
    if (DataCache) DataCache->RemoveItemOutput(item.UID(), item.OutputHash());
    for (TTableItem* temporary : temporaries) ReinitializeTableItem(*temporary, 1);
  }
  item.DeInitialize("ReinitializeTableItem");
}

void TApplication::ReinitializeTable(TTable& table) {
  if (DataCache) {
    const TUID uid = table.UID();
    for (const std::unique_ptr<TStreamCollection>& collection : DataCache->Collections())
      if (collection->Contains(skTableStream, uid, THash128()))
        collection->DeleteStream(skTableStream, uid, THash128());
  }
  // Runs with or without a data cache; the cached table streams are deleted first when there is
  // one.
  table.ClearInitializationState();
}

}  // namespace DudizezAzevoz
