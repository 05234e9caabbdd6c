// The table set's document form, the designer's table tree and the designer's edits of the table set.

#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "attributes/UAttributeUnion.h"
#include "data/UTableDatasource.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "lu/on_leave.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"

#include <algorithm>
#include <unordered_set>

namespace DudizezAzevoz {

void TMultiDataSet::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TableTree.tofromXML(ToFrom, node->GetOrAddChild("TableTree", lutArray));
  tofromGroupArray(ToFrom, node->GetOrAddChild("TableGroups", lutArray), TableGroups,
                   "Unable to load the table groups: a group has no UID or one used twice");

  if (ToFrom.isSaving()) {
    const TBXMLNodePtr tables = node->AddChild("Tables", lutArray);
    const TLoadSaveContext* context = ToFrom.Context();
    for (const auto& table : Tables) {
      if (context && context->Kind == rtListUsed && context->SkipUIDs.contains(table->FUID)) continue;
      LU_ASSERT_REPORT(table->MultiDataSet == this, "Table->MultiDataSet == this", __LINE__,
                       "Table in not in this multidataset?");
      const TBXMLNodePtr element = tables->AddChild("");
      element->AddChild("$type")->SetValue(table->TypeName());
      ToFrom.AddReference("table", table->FUID);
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
    if (dynamic_cast<TVirtualTableJoin*>(table.get())) {
      Log("Error: Unexpected temporary table ignored.");
      continue;
    }
    table->tofromXML(ToFrom, element);
    // Identities from the document are checked here, so that the data set's own checks never see them.
    if (table->FUID.empty() || GetTableByUID(table->FUID))
      throw lu::exception("Unable to load table: " + table->FName + ". Its UID is missing or used twice");
    for (const TTableItem* a : table->GetAttributes()) {
      if (!attributeUIDs.insert(a->FUID).second)
        throw lu::exception("Unable to load table: " + table->FName + ". Another table has an attribute with the UID " +
                            a->FUID.ToString());
    }
    AddTableWithoutNode(std::move(table), false);
  }
  RebuildAttributeUIDCache(false);
  if (ToFrom.excludesMinor(MinorGenericDatasourceTables)) ConvertOldDatasourceTables();
  DropDanglingTableTreeNodes();
  GetGlobalTable();
}

// The designer's table tree relies on every table and group node naming an existing table or group; a
// node that does not is dropped when the document loads instead of failing every later tree request.
void TMultiDataSet::DropDanglingTableTreeNodes() {
  DropDanglingNodes(
      TableTree,
      [&](const TSmallGroupedListItem& node) {
        return (node.Type != glTable || GetTableByUID(node.Item.UID)) &&
               (node.Type != glTableGroup || TableGroups.Find(node.Item.UID));
      },
      "Warning: the table tree node ", " names no table or table group and is removed.");
}

// Old data-source tables become connection-string tables with the same identity, node, attributes and
// tree; a table whose source cannot be expressed as a connection string stays as it is.
void TMultiDataSet::ConvertOldDatasourceTables() {
  bool converted = false;
  for (TTable* table : GetTables()) {
    const auto* old = dynamic_cast<const TTableDatasourceOld*>(table);
    if (!old) continue;
    auto generic = std::make_unique<TTableDatasourceGeneric>();
    if (!generic->BuildDriverConnectionString(*old)) continue;
    std::unique_ptr<TTable> removed = RemoveTable(table, true);
    generic->TakeStructureFrom(*removed);
    AddTableWithoutNode(std::move(generic), true);
    converted = true;
  }
  if (converted) RebuildAttributeUIDCache(false);
}

TTableGroup* TMultiDataSet::AddTableGroup(TUID& parentNodeId) {
  const TSmallGroupedListItem* parent = TableTree.FindChecked(parentNodeId);
  if (!parent || parent->Type != glTableGroup) parentNodeId = TUID::TreeRootId();
  auto group = std::make_unique<TTableGroup>();
  group->FUID = TUID::CreateUnique();
  group->Name = "Table Group";
  TTableGroup* added = TableGroups.Add(std::move(group));
  TSmallGroupedListItem* node = TableTree.AddNode(TUID::CreateUnique());
  node->Item = {added->FUID, ""};
  node->Parent = {parentNodeId, ""};
  node->Type = glTableGroup;
  return added;
}

namespace {

// The item a join item stands for, through any number of join tables; a source that cannot be found
// is the assertion "Object is nullptr".
TTableItem* ResolveJoinChain(TTableItem* item) {
  while (auto* join = dynamic_cast<TTableItemJoin*>(item)) item = join->GetOriginalAttribute();
  return item;
}

}  // namespace

std::string TMultiDataSet::RenameItem(TTableItem* item, const std::map<std::string, std::string>& params) {
  const auto param = [&](const char* key) {
    const auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
  };
  const std::string newName = param("newname");
  const std::string internalName = MakeValidIdentifier(param("internalname"), false, true, false);
  const bool linkNames = param("linknames") == "true";
  const bool autoRename = param("isautorename") == "true";
  const bool customDisplayName = param("usecustomdisplayname") == "true";

  std::vector<TAttributeUnion*> unions;
  for (TTable* table : GetTables())
    for (TTableItem* a : table->GetAttributes())
      if (auto* merged = dynamic_cast<TAttributeUnion*>(a)) unions.push_back(merged);
  std::unordered_map<TUID, std::string> unionDisplayNames;
  for (const TAttributeUnion* merged : unions) unionDisplayNames[merged->FUID] = merged->DisplayName();

  item = ResolveJoinChain(item);
  std::vector<TTableItem*> reported;
  const auto report = [&](TTableItem* a) {
    if (std::find(reported.begin(), reported.end(), a) == reported.end()) reported.push_back(a);
  };
  const auto setName = [&](const std::string& name) {
    if (item->Table()) {
      item->Table()->MakeUniqueAttributeName(item, name);
    } else {
      item->SetName(name);
    }
  };
  if (auto* merged = dynamic_cast<TAttributeUnion*>(item)) {
    if (!autoRename && !linkNames && Trim(newName).empty())
      throw lu::exception("The display name can't be empty.");
    if (!autoRename) merged->FLinkedName = linkNames;
    if (merged->FLinkedName) {
      // A linked union shows its first member's display name.
      merged->SetDisplayName("");
      const std::string target = autoRename || customDisplayName
                                     ? internalName
                                     : MakeValidIdentifier(merged->DisplayName(), false, true, true);
      if (merged->ShortName() != target) setName(target);
      if (merged->ShortName() != internalName) setName(internalName);
    } else {
      if (newName != merged->DisplayName()) merged->SetDisplayName(newName);
      if (merged->ShortName() != internalName) setName(internalName);
    }
    if (autoRename || customDisplayName) {
      for (const TOriginalAttribute& entry : merged->FOriginalAttributes) {
        TTableItem* member = ResolveJoinChain(lu::assert_not_null(GetAttributeByUID(entry.Attribute.UID)));
        if (member->ShortName() != merged->ShortName() || member->DisplayName() != merged->DisplayName())
          report(member);
      }
    }
  } else {
    if (Trim(newName).empty()) throw lu::exception("The display name can't be empty.");
    if (newName != item->DisplayName()) item->SetDisplayName(newName);
    if (!autoRename) item->FLinkedName = linkNames;
    item->SetUniqueName(internalName);
  }

  for (TAttributeUnion* merged : unions) {
    if (!merged->FLinkedName) continue;
    for (const TOriginalAttribute& entry : merged->FOriginalAttributes) {
      TTableItem* member = GetAttributeByUID(entry.Attribute.UID);
      if (!member || ResolveJoinChain(member) != item) continue;
      if (merged->ShortName() != item->ShortName() || item->DisplayName() != unionDisplayNames[merged->FUID])
        report(merged);
    }
  }

  TJSONArray answer;
  for (const TTableItem* a : reported) {
    TJSONObject object;
    object.Add("uid", a->FUID);
    object.Add("Name", (a->Table() ? a->Table()->Name() : std::string()) + "." + a->ListName());
    answer.AddObject(object);
  }
  return answer.GetJSON();
}

std::string TMultiDataSet::DisplayNameOfUID(const TUID& uid) const {
  if (const TTableItem* a = GetAttributeByUIDNoCreate(uid))
    return (a->Table() ? a->Table()->Name() : std::string()) + "." + a->Name();
  if (const TTable* table = GetTableByUID(uid)) return table->Name();
  if (const TTableGroup* group = TableGroups.FindChecked(uid)) return group->Name;
  return "";
}

std::vector<TUID> TMultiDataSet::TableUIDsInDependencyOrder() const {
  const std::vector<TTable*> tables = GetTables();
  std::vector<TUID> order;
  std::unordered_set<const TTable*> placed;
  for (bool progress = true; progress && placed.size() < tables.size();) {
    progress = false;
    for (TTable* table : tables) {
      if (placed.contains(table)) continue;
      const bool ready = std::all_of(tables.begin(), tables.end(), [&](const TTable* other) {
        return !table->UsesTable(other) || (other != table && placed.contains(other));
      });
      if (!ready) continue;
      placed.insert(table);
      order.push_back(table->UID());
      progress = true;
    }
  }
  for (TTable* table : tables)
    if (!placed.contains(table)) order.push_back(table->UID());
  return order;
}

std::string TMultiDataSet::TableTreeJson(bool addNoneEntry) {
  TJSONArray array;
  if (addNoneEntry) {
    TJSONObject none;
    none.Add("nodeid", 0);
    none.Add("parentid", TUID::TreeRootId());
    none.Add("name", "<none>");
    none.Add("type", "extranone");
    array.AddObject(none);
  }
  // The global table stands last in the tree, for this answer and from now on.
  if (const TTable* globals = GetTableByName("Globals"); globals && globals->IsGlobal()) {
    for (size_t i = 0; i < TableTree.size(); ++i) {
      if (TableTree[i]->Item.UID != globals->FUID) continue;
      TableTree.MoveBefore(i, TableTree.size());
      break;
    }
  }
  const IModelContext* context = ModelContext();
  for (size_t i = 0; i < TableTree.size(); ++i) {
    const TSmallGroupedListItem& node = *TableTree[i];
    LU_ASSERT_REPORT(!node.Parent.UID.empty(), "!TableTree[i]->ParentID.empty()", __LINE__, "");
    TJSONObject object;
    object.Add("itemid", node.Item.UID);
    object.Add("nodeid", node.NodeId);
    object.Add("parentid", node.Parent.UID);
    object.Add("opened", !(context && context->ItemCollapsed(node.NodeId)));
    if (node.Type == glTable) {
      TTable* table = lu::assert_not_null(GetTableByUID(node.Item.UID));
      table->MarkDuplicateNames();
      object.Add("type", "table");
      object.Add("subtype", table->TypeName());
      object.Add("isglobal", table->IsGlobal());
      object.Add("name", table->Name());
      table->JsonAttributeTreeChecked(array, node.NodeId);
    } else if (node.Type == glTableGroup) {
      const TTableGroup* group = lu::assert_not_null(TableGroups.Find(node.Item.UID));
      object.Add("type", "tablegroup");
      object.AddObject("name", ApplicationStringToJSON(group->Name));
    }
    array.AddObject(object);
  }
  for (const auto& table : Tables)
    if (dynamic_cast<const TVirtualTableJoin*>(table.get())) Log("Error: Unexpected temporary table still exists.");
  return array.GetJSON();
}

}  // namespace DudizezAzevoz
