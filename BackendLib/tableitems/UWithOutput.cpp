/*
 * Does the table and data set work for the templates in the header: looking up items by UID, with
 * or without letting the data set create one, and preparing a temporary item before the table
 * takes it over.
 */
#include "tableitems/UWithOutput.h"

#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <memory>
#include <string>
#include <utility>

namespace DudizezAzevoz {
namespace with_output_detail {

TTableItem* DataSetItem(const TTableItem& item, const TUID& uid) {
  TMultiDataSet* dataSet = item.Table() ? item.Table()->MultiDataSet : nullptr;
  return dataSet ? dataSet->GetAttributeByUID(uid) : nullptr;
}

TTableItem* ExistingDataSetItem(const TTableItem& item, const TUID& uid) {
  TMultiDataSet* dataSet = item.Table() ? item.Table()->MultiDataSet : nullptr;
  return dataSet ? dataSet->GetAttributeByUIDNoCreate(uid) : nullptr;
}

TTableItem* KeepCacheableTemporary(TTable& table, std::unique_ptr<TTableItem> item, const std::string& name,
                                   TTmpAttributeUse use, AttributeAvailability availability) {
  item->SetUID(TUID::TempId());
  item->TempAttributeFor = use;
  item->SetName(name);
  item->SetDisplayName(name);
  // A new item outside any table: no ghost or join item can depend on its availability yet.
  item->FAvailability = availability;
  // Ownership passes to the table, which may answer with an equal item it already holds, so
  // callers must use only the returned pointer.
  return table.AddCacheableTemporaryTableItem(std::move(item));
}

}  // namespace with_output_detail
}  // namespace DudizezAzevoz
