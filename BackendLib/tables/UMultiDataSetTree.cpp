// The table set's document form, the designer's table tree and the designer's edits of the table set.

#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "lu/on_leave.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"

#include <algorithm>
#include <unordered_set>

namespace DudizezAzevoz {

// Saving writes the tree, the groups and then each table. Loading reads them in the same order, so
// the tree's nodes can be checked only at the end, once the tables they name exist.
void TMultiDataSet::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TableTree.tofromXML(ToFrom, node->GetOrAddChild("TableTree", lutArray));
  tofromGroupArray(ToFrom, node->GetOrAddChild("TableGroups", lutArray), TableGroups,
                   "Unable to load the table groups: a group has no UID or one used twice");

  if (ToFrom.isSaving()) {
    const TBXMLNodePtr tables = node->AddChild("Tables", lutArray);
    const TLoadSaveContext* context = ToFrom.Context();
    for (const auto& table : Tables) {
      // When used items are being listed, a skipped table is left out whole, so the references it
      // holds are not visited.
      if (context && context->Kind == rtListUsed && context->SkipUIDs.contains(table->FUID)) continue;
      LU_ASSERT_REPORT(table->MultiDataSet == this, "Table->MultiDataSet == this", __LINE__,
                       "Table in not in this multidataset?");
      const TBXMLNodePtr element = tables->AddChild("");
      element->AddChild("$type")->SetValue(table->TypeName());
      ToFrom.AddReference("table", table->FUID);
      // The entry is taken off even when the table's own saving throws; otherwise the next table
      // would be reported below this one.
      lu::on_leave leave([&] { ToFrom.RemoveLastReference(); });
      table->tofromXML(ToFrom, element);
    }
    return;
  }

  LU_ASSERT_REPORT(Tables.size() == 0, "size() == 0", __LINE__, "");
  std::unordered_set<TUID> attributeUIDs;
  for (const TBXMLNodePtr& element : ChildNodesOf(node->FindChild("Tables"))) {
    const TBXMLNodePtr typeNode = element->FindChild("$type");
    std::unique_ptr<TTable> table = TTable::TypeList().CreateByTypeName(typeNode ? typeNode->FValue : "");
    // This is decided before the element is read, so the UIDs in an ignored table do not count as
    // used.
    if (table->IsTemporaryJoin()) {
      Log("Error: Unexpected temporary table ignored.");
      continue;
    }
    table->tofromXML(ToFrom, element);
    // Identities from the document are checked here: an empty or repeated UID read from a file would
    // otherwise reach the data set's own assertions.
    if (table->FUID.empty() || GetTableByUID(table->FUID))
      throw lu::exception("Unable to load table: " + table->FName + ". Its UID is missing or used twice");
    // The set spans all tables read so far, because the attribute cache has room for one item per
    // UID. On a throw the current table is destroyed with its pointer, while those added earlier
    // stay in the data set.
    for (const TTableItem* a : table->GetAttributes()) {
      if (!attributeUIDs.insert(a->FUID).second)
        throw lu::exception("Unable to load table: " + table->FName + ". Another table has an attribute with the UID " +
                            a->FUID.ToString());
    }
    // The stored name is kept as it is, and no node is made because the loaded tree already brings
    // its own.
    AddTableWithoutNode(std::move(table), false);
  }
  // Adding the tables did not enter their attributes, so lookups by UID work only from here on.
  RebuildAttributeUIDCache(false);
  if (ToFrom.excludesMinor(MinorGenericDatasourceTables)) ConvertOldDatasourceTables();
  DropDanglingTableTreeNodes();
  GetGlobalTable();
}

// The designer's table tree relies on every table and group node naming an existing table or group; a
// node that does not is dropped when the document loads instead of failing every later tree request.
void TMultiDataSet::DropDanglingTableTreeNodes() {
  // Nodes of other types are kept unchecked. The node of a temporary join ignored while loading,
  // for instance, goes here.
  DropDanglingNodes(
      TableTree,
      [&](const TSmallGroupedListItem& node) {
        return (node.Type != glTable || GetTableByUID(node.Item.UID)) &&
               (node.Type != glTableGroup || TableGroups.Find(node.Item.UID));
      },
      "Warning: the table tree node ", " names no table or table group and is removed.");
}

TTableGroup* TMultiDataSet::AddTableGroup(TUID& parentNodeId) {
  const TSmallGroupedListItem* parent = TableTree.FindChecked(parentNodeId);
  if (!parent || parent->Type != glTableGroup) parentNodeId = TUID::TreeRootId();
  auto group = std::make_unique<TTableGroup>();
  group->FUID = TUID::CreateUnique();
  group->Name = "Table Group";
  TTableGroup* added = TableGroups.Add(std::move(group));
  // The node has a UID of its own; its item carries the group's UID, which is how the two are
  // linked.
  TSmallGroupedListItem* node = TableTree.AddNode(TUID::CreateUnique());
  node->Item = {added->FUID, ""};
  node->Parent = {parentNodeId, ""};
  node->Type = glTableGroup;
  return added;
}

std::string TMultiDataSet::DisplayNameOfUID(const TUID& uid) const {
  if (const TTableItem* a = GetAttributeByUIDNoCreate(uid))
    return (a->Table() ? a->Table()->Name() : std::string()) + "." + a->Name();
  if (const TTable* table = GetTableByUID(uid)) return table->Name();
  if (const TTableGroup* group = TableGroups.FindChecked(uid)) return group->Name;
  return "";
}

// Repeated passes place each table whose used tables are all placed. With A using B and B using C,
// in that order, the first pass places C, the second B and the third A. A pass that places nothing
// ends the loop.
std::vector<TUID> TMultiDataSet::TableUIDsInDependencyOrder() const {
  const std::vector<TTable*> tables = GetTables();
  std::vector<TUID> order;
  std::unordered_set<const TTable*> placed;
  for (bool progress = true; progress && placed.size() < tables.size();) {
    progress = false;
    for (TTable* table : tables) {
      if (placed.contains(table)) continue;
      const bool ready = std::all_of(tables.begin(), tables.end(), [&](const TTable* other) {
        // A table that uses itself is never ready, so it counts as a cycle.
        return !table->UsesTable(other) || (other != table && placed.contains(other));
      });
      if (!ready) continue;
      placed.insert(table);
      order.push_back(table->UID());
      progress = true;
    }
  }
  // Besides the tables on a cycle, this appends those that use one, directly or through others.
  for (TTable* table : tables)
    if (!placed.contains(table)) order.push_back(table->UID());
  return order;
}

}  // namespace DudizezAzevoz
