/*
 * Keeps the edges from a read item to its readers and de-initializes those readers when the item
 * changes, appears or goes away.
 */
#include "tableitems/UDependencyTracker.h"

#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"

namespace DudizezAzevoz {

void TDependencyTracker::AddDependencies(const TUID& dependant, const std::set<TUID>& dependencies) {
  for (const TUID& u : dependencies) FReverseDependencies[u].insert(dependant);
}

std::set<TUID> TDependencyTracker::GetReverseDependencies(const TUID& uid) const {
  std::set<TUID> result;
  const auto it = FReverseDependencies.find(uid);
  if (it == FReverseDependencies.end()) return result;
  for (const TUID& d : it->second) {
    const TTableItem* item = FDataSet->GetAttributeByUIDNoCreate(d);
    // An edge is not withdrawn when its reader is computed again with other inputs, so the
    // reader's present dependency set decides whether it still counts.
    if (item && item->PartiallyInitialized() && item->FInitializationState.FDependencies.contains(uid)) {
      result.insert(d);
    }
  }
  return result;
}

void TDependencyTracker::NotifyChanged(const TUID& uid, const std::string& reason) {
  // A copy: the de-initializations below re-enter this tracker.
  for (const TUID& d : GetReverseDependencies(uid)) {
    // Looked up again for each UID, since de-initializing an earlier reader may have removed this
    // one.
    if (TTableItem* item = FDataSet->GetAttributeByUIDNoCreate(d)) item->DeInitialize(reason);
  }
  FReverseDependencies.erase(uid);
}

void TDependencyTracker::DependencyBecameAvailable(const TUID& uid) {
  NotifyChanged(uid, "dependency (" + uid.ToString() + ") became available");
}

void TDependencyTracker::DependencyRemoved(const TUID& uid) {
  NotifyChanged(uid, "dependency (" + uid.ToString() + ") was removed");
}

}  // namespace DudizezAzevoz
