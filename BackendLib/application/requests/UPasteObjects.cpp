#include "application/requests/UPasteObjects.h"

#include "UAssert.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "attributes/UAttributeLookup.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "lu/exception.h"
#include "model/UUIDColor.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

namespace {

// Gives an attribute of a source table a new UID: the table's index may not see the change, so the
// item leaves the table and comes back, keeping its tree node.
void RenewAttributeUID(TTableItem* item, TPasteUIDMap& map) {
  TTable* table = item->Table();
  const TUID old = item->UID();
  const TUID renewed = TUID::CreateUnique();
  if (!table) {
    item->SetUID(renewed);
  } else {
    // The tree node is re-pointed first: the removal drops the node of the old UID, and the
    // attribute would then be pasted without a place in its table's tree.
    if (TSmallGroupedListItem* node = table->AttributeTree.FindNode(old)) node->Item.UID = renewed;
    std::unique_ptr<TTableItem> detached = table->RemoveAttributeNoGhost(old);
    detached->SetUID(renewed);
    table->AddAttribute(std::move(detached), false, false);
  }
  map[old] = renewed;
}

}  // namespace

TTable* LookupMappedTable(const TPasteTableMap& map, const TUID& sourceTable, bool mustExist) {
  const auto it = map.find(sourceTable);
  if (it != map.end()) return it->second;
  LU_ASSERT_MSG(!mustExist, "!mustExist");
  return nullptr;
}

std::unique_ptr<TTable> LoadTableFromString(const std::string& text, TLoadSaveEnum mode) {
  TStringStream stream(text);
  const TBXMLDocumentPtr document = ReadBXMLContainer(stream, "");
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  TLoadSave ToFrom(mode, TVersionSet(), TVersionSet());
  ToFrom.FromVersionInfo(*document);
  ToFrom.SetMode(mode);
  TBXMLNodePtr type = root->FindChild("$type");
  if (!type) type = root->AddChild("$type", lutString);
  std::unique_ptr<TTable> table = TTable::TypeList().CreateByTypeName(type->FValue);
  table->tofromXML(ToFrom, root);
  return table;
}

// --- Tables ---

std::string TPasteTable::Name() const { return FObject->Name(); }

void TPasteTable::AssignNewUID(TApplication&, TPasteUIDMap& map) {
  const TUID old = FObject->UID();
  const TUID renewed = TUID::CreateUnique();
  if (FObject->MultiDataSet) FObject->MultiDataSet->Tables.ChangeUID(old, renewed);
  FObject->FUID = renewed;
  map[old] = renewed;
  // Its parts are renewed too; the paste then points every reference to them at the new UIDs.
  FObject->RenewUIDs(map);
}

bool TPasteTable::PasteInto(TApplication& target, const TPasteTableMap&, TUID pasteTarget) {
  TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  TLoadSave ToFrom = WriteVersionInfo(*document, lseSaveXML);
  FObject->tofromXML(ToFrom, root);
  TStringStream text;
  WriteBXMLContainer(*document, text, "BPLN", "");
  std::unique_ptr<TTable> table = LoadTableFromString(text.TakeData(), lseLoadXML);
  TMultiDataSet& dataSet = target.MultiDataSet();
  TUID group = TUID::TreeRootId();
  if (const TSmallGroupedListItem* node = dataSet.TableTree.FindNode(pasteTarget)) {
    if (node->Type == glTableGroup) {
      group = node->NodeId;
    } else {
      for (const auto& [candidate, depth] : dataSet.TableTree.PreOrder())
        if (candidate->NodeId == node->Parent.UID && candidate->Type == glTableGroup) group = candidate->NodeId;
    }
  }
  TTable* added = dataSet.AddTable(std::move(table), group, 0);
  added->AnnounceAttributes();
  return true;
}

TJSONObject TPasteTable::TypeInfoJSON() const {
  TJSONObject json;
  json.Add("type", "table").Add("subtype", FObject->TypeName());
  return json;
}

// --- Attributes ---

std::string TPasteAttribute::Name() const { return FObject->ListName(); }

void TPasteAttribute::AssignNewUID(TApplication& target, TPasteUIDMap& map) {
  if (target.MultiDataSet().GetAttributeByUIDNoCreate(FObject->UID())) RenewAttributeUID(FObject, map);
}

bool TPasteAttribute::PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) {
  TMultiDataSet& dataSet = target.MultiDataSet();
  const TTable* source = FObject->Table();
  TTable* table = source ? LookupMappedTable(tables, source->UID(), false) : nullptr;
  if (!table && source) table = dataSet.GetTableByUID(source->UID());
  if (!table && source) table = dataSet.GetTableByName(source->Name());
  if (!table) table = dataSet.GetGlobalTable();
  LU_ASSERT_MSG(!dataSet.GetAttributeByUIDNoCreate(FObject->UID()), "!P->MultiDataSet.GetAttributeByUID(Attribute->UID())");
  std::unique_ptr<TTableItem> copy = FObject->CreateNewOfSameType(true);
  // A lookup table the target lacks: the lookup looks up in the table it lands in.
  if (auto* lookup = dynamic_cast<TAttributeLookup*>(copy.get());
      lookup && !dataSet.GetTableByUID(lookup->OriginalTableName.UID))
    lookup->OriginalTableName = {{table->UID(), ""}};
  const bool virtualItem = dynamic_cast<TTableItemJoin*>(copy.get()) || dynamic_cast<TAttributeUnion*>(copy.get());
  if (virtualItem && !dynamic_cast<TTableJoin*>(table))
    throw lu::exception("Unable to paste virtual attribute in non-virtual table. " + lu::BugReportHint());
  TUID node = TUID::TreeRootId();
  int32_t dropKind = 0;
  if (const TSmallGroupedListItem* at = table->AttributeTree.FindNode(pasteTarget)) {
    node = at->NodeId;
    dropKind = at->Type == glTableGroup || at->Type == glAttributeGroup ? 0 : 1;
  }
  table->AddAttributeWithNode(std::move(copy), true, true, node, dropKind);
  return true;
}

TJSONObject TPasteAttribute::TypeInfoJSON() const {
  TJSONObject json;
  FObject->AddInfoToJSON(json, true);
  return json;
}

// --- Colours ---

std::string TPasteColor::Name() const { return FObject->Name; }

void TPasteColor::AssignNewUID(TApplication&, TPasteUIDMap& map) {
  const TUID old = FObject->FUID;
  FObject->FUID = TUID::CreateUnique();
  map[old] = FObject->FUID;
}

bool TPasteColor::PasteInto(TApplication& target, const TPasteTableMap&, TUID pasteTarget) {
  TColorManager& colors = target.ColorManager();
  const TSmallGroupedListItem* node = colors.ColorTree.FindNode(pasteTarget);
  const bool into = node && !colors.ColorTree.Children(node->NodeId).empty();
  colors.SetColor(*FObject, node ? node->NodeId : TUID::TreeRootId(), into ? 0 : ColorNodeDragAfter);
  return true;
}

TJSONObject TPasteColor::TypeInfoJSON() const { return PasteTypeJSON("color"); }

template class TPasteObjectOf<TTable>;
template class TPasteObjectOf<TTableItem>;
template class TPasteObjectOf<TUIDColor>;

}  // namespace DudizezAzevoz
