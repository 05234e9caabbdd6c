#include "tables/UMultiDataSet.h"

#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

// The tables do not know their names, items and controls yet; until they do, no old name resolves.
TMultiDataSet::~TMultiDataSet() = default;

TTable* TMultiDataSet::GetTableByName(const std::string&) const { return nullptr; }

TTableItem* TMultiDataSet::FindTableItemByName(const std::string&) const { return nullptr; }

TTableItemControl* TMultiDataSet::FindControlByOldName(const std::string&, TTable*) const { return nullptr; }

TTableItemAction* TMultiDataSet::FindActionByOldName(const std::string&, TTable*) const { return nullptr; }

TTableItem* TMultiDataSet::GetAttributeByUIDNoCreate(const TUID& uid) const {
  const auto it = AttributeUIDCache.find(uid);
  return it == AttributeUIDCache.end() ? nullptr : it->second;
}

// The ghost that stands for broken references comes with the ghost item.
TTableItem* TMultiDataSet::GetAttributeByUID(const TUID& uid) const { return GetAttributeByUIDNoCreate(uid); }

void TMultiDataSet::RegisterAttribute(TTableItem* item) { AttributeUIDCache[item->UID()] = item; }

void TMultiDataSet::UnregisterAttribute(const TTableItem* item) {
  const auto it = AttributeUIDCache.find(item->UID());
  if (it != AttributeUIDCache.end() && it->second == item) AttributeUIDCache.erase(it);
}

}  // namespace DudizezAzevoz
