#pragma once

#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

class TMultiDataSet;
class TTableItem;

// The reverse of what the items of one data set read: for each UID, the UIDs of the items whose
// last initialization depended on it. Through it a change travels to every item that read the
// changed one. Entries name items by UID only and may be stale; readers filter them.
class TDependencyTracker {
 public:
  explicit TDependencyTracker(TMultiDataSet* dataSet) : FMultiDataSet(dataSet) {}
  TDependencyTracker(const TDependencyTracker&) = delete;
  TDependencyTracker& operator=(const TDependencyTracker&) = delete;

  // Registers the dependant under each dependency, also one that no item has yet. An existing
  // dependency is brought to its hashes first, so that it can de-initialize its dependants.
  void AddDependencies(const TUID& dependant, const std::set<TUID>& dependencies);
  // The dependants that exist, are partially initialized and still depend on the UID.
  std::set<TUID> GetReverseDependencies(const TUID& uid) const;
  // De-initializes the current dependants with the reason, depth first, and forgets the UID's
  // entry. The walk keeps its own stack: a chain of any length costs no recursion.
  void NotifyChanged(const TUID& uid, const std::string& reason);
  void DependencyBecameAvailable(const TUID& uid);
  void DependencyRemoved(const TUID& uid);
  // Erases an item that leaves its data set from the sets of everything it registered under, so
  // that a server that makes and drops items per request keeps its sets bounded.
  void RemoveDependant(const TUID& dependant);

  // The items that are computing right now, innermost last. They hear of a change of anything they
  // have reported so far, because their own registration comes only at the end.
  void BeginInitializing(const TUID& uid);
  void EndInitializing(const TUID& uid);

  // The registrations kept for the UID, stale ones included.
  std::size_t RegisteredDependantCount(const TUID& uid) const;
  std::set<TUID> RegisteredDependants(const TUID& uid) const;

  TMultiDataSet* MultiDataSet() const { return FMultiDataSet; }

 private:
  struct TPendingNotification {
    TUID Changed;
    std::string Reason;
    std::vector<TUID> Dependants;
    std::size_t Next = 0;
  };

  void NotifyInitializing(const TUID& uid, const std::string& reason);

  TMultiDataSet* FMultiDataSet;
  std::map<TUID, std::set<TUID>> FReverseDependencies;
  // For each dependant, every dependency it registered under since it joined.
  std::unordered_map<TUID, std::set<TUID>> FRegisteredUnder;
  std::vector<TUID> FInitializing;
  std::vector<TPendingNotification> FPending;
  bool FNotifying = false;
};

// The item and every item that depends on it, directly or not, each once and after all items that
// depend on it; the names are empty. A cycle is walked once.
std::vector<TTableItemRef> DetermineRemovalOrder(TTableItem* item, TMultiDataSet* dataSet);

}  // namespace DudizezAzevoz
