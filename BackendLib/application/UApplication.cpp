/*
 * Builds and tears down the application object and keeps the registry of callbacks that watch UIDs
 * for changes. A notification first collects the handles of the matching watches, then looks each
 * one up again before its call, so callbacks may alter the registry meanwhile. The other methods
 * read stored item state or work on the tables of the data set.
 */
#include "application/UApplication.h"

#include "SysUtils.h"
#include "application/UColorManager.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "data/UDataCache.h"
#include "tableitems/UDependencyCallback.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <vector>

namespace DudizezAzevoz {

TApplication::TApplication(TCore* core)
    : FCore(core),
      FMultiDataSet(std::make_unique<TMultiDataSet>(this)),
      FNavInfo(std::make_unique<TNavInfo>()),
      FColorManager(std::make_unique<TColorManager>()) {}

// The watchers may be gone already: the tables leave without notifying anyone.
TApplication::~TApplication() {
  FWatches.clear();
  // Members are destroyed in reverse order of declaration, so without this reset the colour
  // manager and the navigation would go before the tables.
  FMultiDataSet.reset();
}

int64_t TApplication::RegisterUIDChangedCallback(const TUID& watched, TUIDChangedCallback callback) {
  // Handles count up from 1 and are not reused, so a stale one cannot remove a later watch.
  const int64_t handle = FNextHandle++;
  FWatches.emplace(handle, TWatch{watched, std::move(callback)});
  return handle;
}

void TApplication::UnregisterUIDChangedCallback(int64_t handle) { FWatches.erase(handle); }

void TApplication::NotifyUIDChanged(const TUID& uid) { NotifyUIDsChanged({uid}); }

void TApplication::NotifyUIDsChanged(const std::set<TUID>& uids) {
  if (uids.empty()) return;
  std::vector<int64_t> handles;
  for (const auto& [handle, watch] : FWatches)
    if (uids.contains(watch.Watched)) handles.push_back(handle);
  for (const int64_t handle : handles) {
    // A callback may have unregistered this one meanwhile.
    const auto it = FWatches.find(handle);
    if (it == FWatches.end()) continue;
    // The copy keeps the callback alive when it unregisters itself during the call.
    const TWatch watch = it->second;
    watch.Callback(watch.Watched);
  }
}

void TApplication::DropBrokenNodeInfoColumns() {
  for (TTable* table : FMultiDataSet->GetTables()) {
    std::erase_if(table->FNodeInfoColumns, [](const auto& entry) { return entry.first == TUID::BrokenReference(); });
  }
}

bool TApplication::IsItemCollapsed(const TUID& itemId) const {
  const auto it = ItemCollapsedState.find(itemId.ToString());
  if (it == ItemCollapsedState.end()) return false;
  // Other text, such as "0" or "yes", reads as not collapsed, like a missing entry.
  return it->second == "1" || SameText(it->second, "true");
}

// Made anew on every call: the table gives back the one it holds under the same settings.
TTableItemLocale* TApplication::GetTableItemLocale(const TDependencyCallback& callback) {
  TTableItemLocale* item = AddCacheableTemporaryItem<TTableItemLocale>(*FMultiDataSet->GetGlobalTable(),
                                                                       "TableItemLocale", taLocale, aaPrivate);
  callback(item->UID());
  return item;
}

}  // namespace DudizezAzevoz
