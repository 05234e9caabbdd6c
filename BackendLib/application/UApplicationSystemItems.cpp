// The application's requests on the system items of its global table and on its items' names.

#include "UAssert.h"
#include "application/UApplication.h"
#include "controls/UTableItemControl.h"
#include "json/UJSONBuilder.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UDependencyCallback.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemActiveSelectionFilters.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <map>
#include <vector>

namespace DudizezAzevoz {

// A null object asks with an empty UID as the dashboard item. The callback is told the item's UID
// before the output is read, so the caller can record what it depends on. The returned reference
// leads into that item's output and is not a copy.
const std::vector<TControlRef>& TApplication::GetTableItemActiveSelectionFilters(const TMixinUID* object,
                                                                                const TDependencyCallback& callback) {
  const TUID dashboardItem = object ? object->UID() : TUID();
  TTableItemActiveSelectionFilters* item = TTableItemActiveSelectionFilters::Create(
      *FMultiDataSet->GetGlobalTable(), "TableItemActiveSelectionFilters", taActiveSelectionFilters, aaPrivate,
      dashboardItem);
  callback(item->UID());
  return item->TypedInitializedOutput()->Filters;
}

const std::vector<TControlRef>& TApplication::GetSelectionFilters(const TDependencyCallback& callback) {
  return GetTableItemSelectionFilters(callback)->TypedInitializedOutput()->Filters;
}

std::pair<TUID, int32_t> TApplication::GetActiveDashboardItemRef(const TDependencyCallback& callback) {
  const auto* output = GetTableItemActiveDashboardItem(callback)->TypedInitializedOutput();
  return {output->ItemId, static_cast<int32_t>(output->ItemType)};
}

// Compares the UID alone; the item type in the second half of the pair plays no part.
bool TApplication::IsActiveDashboardItem(const TUID& uid, const TDependencyCallback& callback) {
  return GetActiveDashboardItemRef(callback).first == uid;
}

TDateTime TApplication::GetOverrideDateTime(const TDependencyCallback& callback) {
  return GetTableItemOverrideDateTime(callback)->TypedInitializedOutput()->Moment;
}

// Does nothing when the UID is unknown or names an attribute that is not a control.
void TApplication::RemoveUserFilterByUID(const TUID& uid) {
  TTableItem* item = FMultiDataSet->GetAttributeByUIDNoCreate(uid);
  if (!item) return;
  const auto* control = dynamic_cast<const TTableItemControl*>(item);
  if (!control) return;
  RemoveUserFilter(*control);
}

// Builds a JSON array with the UID and list name of each attribute in two passes over the tables.
// The first finds the short names whose cached list names are out of date, the second writes the
// reply and fills the gaps in the cache.
std::string TApplication::GetUniqueAttrNames() {
  const std::vector<TTable*> tables = FMultiDataSet->GetTables();
  // The list names of a short name are worked out again only when the set of qualified names that
  // share it changed.
  std::map<std::string, std::vector<THash128>> qualified;
  for (TTable* table : tables)
    for (TTableItem* item : table->GetAttributes()) {
      const std::string text = table->Name() + "." + item->Name();
      // Two attributes that share a short name put two hashes under one key, in table order.
      qualified[std::string(item->ShortName())].push_back(HashBytes(text.data(), static_cast<int32_t>(text.size())));
    }
  for (const auto& [shortName, hashes] : qualified) {
    // Hashing the hashes in sequence makes the order count too: the same qualified names in
    // another order are taken as a change.
    const THash128 hash =
        HashBytes(hashes.data(), static_cast<int32_t>(hashes.size() * sizeof(THash128)));
    const auto it = ListNameHashes.find(shortName);
    if (it == ListNameHashes.end() || !(it->second == hash)) {
      ListNameHashes[shortName] = hash;
      // The names of all attributes sharing the short name go together, so a newcomer also renews
      // the entries of those already there.
      ListNameCache.erase(shortName);
    }
  }
  std::string reply = "[";
  for (TTable* table : tables)
    for (TTableItem* item : table->GetAttributes()) {
      // The lookup creates an empty text for an attribute not cached yet. Empty therefore means
      // "not worked out", which is why a list name must not be empty.
      std::string& name = ListNameCache[std::string(item->ShortName())][item->UID()];
      if (name.empty()) {
        name = item->ListName();
        LU_ASSERT_MSG(!name.empty(), "!uname.empty()");
      }
      TJSONObject entry;
      entry.Add("uid", item->UID().ToString()).Add("name", name);
      reply += entry.GetJSON() + ",";
    }
  // Each entry leaves a comma behind and the last one is dropped here. With no attributes the text
  // is still "[", so the reply becomes "[]".
  if (reply.back() == ',') reply.pop_back();
  return reply + "]";
}

}  // namespace DudizezAzevoz
