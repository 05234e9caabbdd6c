// Putting a "where true" join table in the place of a table, and folding one back into its base.

#include "application/requests/UJoinBetween.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/document/USerializationVisitors.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKivTokensText.h"

#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The table that the tree item of the request names; none when its UID names no table.
TTable* RequestedTable(const TMultiDataSet& dataSet, const TRequestParameters& params) {
  rapidjson::Document document;
  ParseJson(document, RequestParameter(params, "item"), JsonExpectObject, false);
  const TBXMLNodePtr node = MakeBXMLNode("item");
  JSONToBXML(document, node);
  TSmallGroupedListItem item;
  item.tofromXML(TLoadSave(lseLoadFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  return dataSet.Tables.Find(item.Item.UID);
}

bool IsExactlyDatasource(const TTableItem& item) { return typeid(item) == typeid(TAttributeDatasource); }

// Data-source, join and union attributes hold the base's own data and stay with it.
bool StaysInBase(const TTableItem& item) {
  return dynamic_cast<const TAttributeDatasource*>(&item) != nullptr ||
         dynamic_cast<const TTableItemJoin*>(&item) != nullptr || item.Typeid == attUnion;
}

void RemoveTemporaryItems(TTable& table) {
  for (TTableItem* item : table.GetAttributes()) {
    // Removing one may take dependent temporaries along: an item gone is not read again.
    if (table.IndexOfAttribute(item) >= 0 && item->TempAttributeFor != taNone)
      table.RemoveAttribute(item, adRemoveUnusedAttributeAndDescendents, catUnknown);
  }
}

// The attribute of the table that a referenced UID names, the broken-reference ghost included.
TTableItem* AttributeOfTable(const TTable& table, const TUID& uid) {
  return table.FindAttributeByUID(uid, loSearchCurrentTableOnly);
}

// With the attributes kept, nothing outside the table may use a private one: the join cannot offer it.
void CheckPrivateAttributesUnused(TApplication& application, const TTable& table) {
  std::optional<std::string> refusal;
  const auto onUse = [&](const TUID& uid, std::string&, TListUsedType, const std::string&, TLoadSaveContext*) {
    if (refusal) return;
    const TTableItem* used = AttributeOfTable(table, uid);
    if (used != nullptr && used->Availability() == aaPrivate)
      refusal =
          "Private attribute '" + used->ListName() + "' cannot be added to the join table (make it public instead)";
  };
  ScanSerializedObjectWithCallback(application, MakeISerialize(application), onUse, {}, {table.FUID});
  if (refusal) throw lu::exception(*refusal);
}

// Without the attributes kept, a data-source column stays in the base while what it uses would move.
void CheckColumnsUseNoMovedAttribute(TApplication& application, const TTable& table) {
  for (TTableItem* column : table.GetAttributes()) {
    if (!IsExactlyDatasource(*column)) continue;
    std::optional<std::string> refusal;
    const auto onUse = [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&, TLoadSaveContext*) {
      if (refusal || kind != ltAttribute) return;
      const TTableItem* used = AttributeOfTable(table, uid);
      if (used != nullptr && !IsExactlyDatasource(*used))
        refusal = "Attribute '" + column->ListName() + "' uses attribute '" + used->ListName() +
                  "' which will be moved to the other table.";
    };
    ScanSerializedObjectWithCallback(application, std::make_unique<ISerializableToFrom<TTableItem>>(column), onUse, {},
                                     {});
    if (refusal) throw lu::exception(*refusal);
  }
}

// The join text "<table> where true" must compile and must not lead back to the table. Found out before
// the tables change: a refusal after the exchange would leave the application half restructured.
void CheckWhereTrueJoinOver(TMultiDataSet& dataSet, const TTable& table) {
  const auto* join = dynamic_cast<const TTableJoin*>(&table);
  if (join != nullptr && !join->FindLookupPathsTo(table.FUID).empty())
    throw lu::exception("Invalid join expression: this table is recursive.");
  TTableJoin scratch;
  scratch.FUID = TUID::TempId();
  scratch.MultiDataSet = &dataSet;
  const lu::on_leave outside([&scratch] { scratch.MultiDataSet = nullptr; });
  scratch.FJoinExpression.SetText(TableReferenceText(table) + " where true");
  if (!scratch.ValidateJoinExpression(scratch.FUID)) throw lu::exception("Invalid join expression.");
}

// The item gets a new UID in the data set's cache, its tracker and the tree node that showed it.
void RenameUID(TMultiDataSet& dataSet, TTable& table, TTableItem& item, const TUID& uid) {
  const TUID old = item.UID();
  dataSet.DependencyTracker.DependencyRemoved(old);
  dataSet.RemoveFromAttributeUIDCache(&item);
  item.SetUID(uid);
  if (TSmallGroupedListItem* node = table.AttributeTree.FindNode(old)) {
    node->Item.UID = uid;
    node->Item.Name.clear();
  }
  dataSet.AddToAttributeUIDCache(&item);
  dataSet.DependencyTracker.DependencyBecameAvailable(uid);
}

// The reload clears the model table by table, which calls the watchers of every item with the item
// still in its new table: the watchers of the moved items need no call of their own before it.
std::string Succeeded(TApplication& application, TRequestUpdateSet& updates) {
  application.ReloadKeepingState([&] { ReloadApplicationThroughDocument(application); });
  updates.Include(ruClearRenderViews);
  updates.Include(ruSettings);
  updates.Include(ruRerender);
  TJSONObject reply;
  reply.Add("success", true);
  return reply.GetJSON();
}

// The application the data set belongs to; a data set of no application has nothing to reload.
TApplication& ApplicationOf(const TMultiDataSet& dataSet) {
  if (dataSet.Application() == nullptr) throw lu::exception("The data set belongs to no application.");
  return *dataSet.Application();
}

}  // namespace

void ReloadApplicationThroughDocument(TApplication& application) {
  const TBXMLDocumentPtr document = application.WriteApplicationDocument(nullptr);
  TLoadSave load(lseLoadXML, TVersionSet(), TVersionSet());
  load.FromVersionInfo(*document);
  application.LoadFromDocument(load, document->DocumentElement());
}

std::string TMultiDataSet::InsertTableBetween(const TRequestParameters& params, TRequestUpdateSet& updates) {
  TApplication& application = ApplicationOf(*this);
  TMultiDataSet& dataSet = *this;
  const bool keep = StrToBool(RequestParameter(params, "KeepAttributes"));
  TTable* base = RequestedTable(dataSet, params);
  if (base == nullptr) return Succeeded(application, updates);

  RemoveTemporaryItems(*base);
  if (keep) {
    CheckPrivateAttributesUnused(application, *base);
  } else {
    CheckColumnsUseNoMovedAttribute(application, *base);
  }
  CheckWhereTrueJoinOver(dataSet, *base);
  std::vector<std::unique_ptr<TTableItem>> moving;
  if (!keep) {
    for (TTableItem* item : base->GetAttributes()) {
      if (!StaysInBase(*item)) moving.push_back(base->RemoveAttributeNoGhost(item->UID()));
    }
  }

  auto created = std::make_unique<TTableJoin>();
  created->FUID = base->FUID;
  created->FName = base->FName;
  auto* join = created.get();
  std::unique_ptr<TTable> owned = dataSet.ReplaceTable(base, std::move(created));
  owned->FUID = TUID::CreateUnique();
  const TSmallGroupedListItem* joinNode = dataSet.TableTree.FindNode(join->FUID);
  LU_ASSERT_MSG(joinNode != nullptr, "the join table shows in the table's tree node");
  // A copy: adding the base's node may move the tree's nodes.
  const TUID joinNodeId = joinNode->NodeId;
  base = dataSet.AddTable(std::move(owned), joinNodeId, 1);

  join->FJoinExpression.SetText(TableReferenceText(*base) + " where true");
  if (!join->ValidateJoinExpression(join->FUID)) throw lu::exception("Invalid join expression.");
  for (std::unique_ptr<TTableItem>& item : moving)
    join->AddAttributeWithNode(std::move(item), false, false, TUID::TreeRootId(), 0);

  // The base is the last entry of a "where true" join.
  const TUID basePath = join->Lookup().Entry(join->Lookup().size() - 1).PathId;
  std::map<TUID, TUID> mapping;
  for (TTableItem* item : base->GetAttributes()) {
    if (base->IndexOfAttribute(item) < 0) continue;
    if (item->TempAttributeFor != taNone) {
      base->RemoveAttribute(item, adRemoveUnusedAttributeAndDescendents, catUnknown);
      continue;
    }
    const TUID old = item->UID();
    const AttributeAvailability former = item->Availability();
    // A kept control keeps its UID: dashboards and linked filters name it as a control, which a join
    // attribute in its place is not. The join offers it under a UID of its own.
    if (keep && item->AsControl() != nullptr) {
      if (former == aaPublic) join->UpdateAddAttribute(item, basePath, TTableJoin::aaAddNewFromBaseNoPropagate, TUID());
      continue;
    }
    RenameUID(dataSet, *base, *item, TUID::CreateUnique());
    mapping[old] = item->UID();
    if (!keep) item->FAvailability = aaPublic;
    if (former != aaPublic && keep) continue;
    TTableItem* made = join->UpdateAddAttribute(item, basePath, TTableJoin::aaAddNewFromBaseNoPropagate, old);
    LU_ASSERT_MSG(made != nullptr && made->UID() == old, "AJ->UID() == OldAId");
    if (!keep) {
      made->FAvailability = former;
      if (former != aaPublic) dataSet.RemoveItemsDependingOn(made, adRemoveUnusedAttributeAndDescendents);
    }
  }
  // What refers to the base from outside keeps the old UIDs, which now name the join's attributes.
  if (keep) {
    ReplaceUIDs(application, std::make_unique<ISerializableToFrom<TTable>>(base), mapping, {});
  } else {
    for (TTableItem* item : base->GetAttributes())
      ReplaceUIDs(application, std::make_unique<ISerializableToFrom<TTableItem>>(item), mapping, {});
  }
  for (const TTableLookupPathEntry* leaf : join->Lookup().Entry(0).Leaves()) {
    TSmallGroupedListItem* node = join->AttributeTree.AddNode(TUID::CreateUnique());
    node->Parent = TUIDAndName{TUID::TreeRootId(), ""};
    node->Item = TUIDAndName{leaf->PathId, ""};
    node->Type = glSubTable;
  }
  if (!keep) {
    join->FViewerAttributesList = std::exchange(base->FViewerAttributesList, {});
    join->FNodeInfoColumns = std::exchange(base->FNodeInfoColumns, {});
    join->FOutputInDataServer = base->FOutputInDataServer;
  }
  return Succeeded(application, updates);
}

std::string TMultiDataSet::CollapseWhereTrue(const TRequestParameters& params, TRequestUpdateSet& updates) {
  TApplication& application = ApplicationOf(*this);
  TMultiDataSet& dataSet = *this;
  TTable* table = RequestedTable(dataSet, params);
  if (table == nullptr) return Succeeded(application, updates);

  auto* join = dynamic_cast<TTableJoin*>(table);
  if (join == nullptr) throw lu::exception("Table is not a join table");
  if (join->Lookup().size() != 2) throw lu::exception("Table is not a where join.");
  const std::string& text = join->FJoinExpression.Text();
  if (text.size() < 10 || CompareText(text.substr(text.size() - 10), "where true") != 0)
    throw lu::exception("Join expression does not end with 'where true'.");
  TTable* base = dataSet.Tables.Find(join->Lookup().Entry(1).TableName.UID);
  if (base == nullptr) throw lu::exception("Object is nullptr");
  for (const TTable* other : dataSet.GetTables()) {
    if (other != join && other->UsesTable(base)) throw lu::exception("Other tables depend on base.");
  }

  RemoveTemporaryItems(*base);
  RemoveTemporaryItems(*join);
  std::map<TUID, TUID> mapping{{base->FUID, join->FUID}};
  std::vector<TUID> moved;
  for (TTableItem* item : join->GetAttributes()) {
    LU_ASSERT_MSG(item->TempAttributeFor == taNone, "Should have been removed");
    const TUID uid = item->UID();
    moved.push_back(uid);
    auto* joinItem = dynamic_cast<TTableItemJoin*>(item);
    if (joinItem == nullptr) {
      base->AddAttributeWithNode(join->RemoveAttributeNoGhost(uid), false, false, TUID::TreeRootId(), 0);
      continue;
    }
    TTableItem* original = joinItem->GetOriginalAttribute();
    LU_ASSERT_MSG(original->Table() == base, "A->Table() == Input");
    const AttributeAvailability availability = joinItem->Availability();
    mapping[original->UID()] = uid;
    // The join item goes first, so that its UID names one attribute at a time.
    join->RemoveAttributeNoGhost(uid);
    RenameUID(dataSet, *base, *original, uid);
    original->FAvailability = availability;
  }
  base->FViewerAttributesList.insert(base->FViewerAttributesList.end(), join->FViewerAttributesList.begin(),
                                     join->FViewerAttributesList.end());
  base->FNodeInfoColumns.insert(base->FNodeInfoColumns.end(), join->FNodeInfoColumns.begin(),
                                join->FNodeInfoColumns.end());
  base->FOutputInDataServer = base->FOutputInDataServer || join->FOutputInDataServer;

  const TUID baseUID = base->FUID;
  const TUID joinUID = join->FUID;
  const std::string joinName = join->FName;
  const std::unique_ptr<TTable> removedJoin = dataSet.RemoveTable(join, false);
  std::unique_ptr<TTable> ownedBase = dataSet.RemoveTable(base, true);
  ownedBase->FName = joinName;
  ownedBase->FUID = joinUID;
  if (TSmallGroupedListItem* node = dataSet.TableTree.FindNode(baseUID)) node->Item.UID = joinUID;
  dataSet.AddTableWithoutNode(std::move(ownedBase), true);
  dataSet.RebuildAttributeUIDCache(false);
  ReplaceUIDs(application, MakeISerialize(application), mapping, {});
  return Succeeded(application, updates);
}

}  // namespace DudizezAzevoz
