#pragma once

#include "uid/UUID.h"

#include <map>
#include <set>
#include <string>

namespace DudizezAzevoz {

class TMultiDataSet;

// The reverse dependencies of all items of a data set: for each UID, the items whose last
// initialization read it. Entries may be stale; readers filter them.
class TDependencyTracker {
 public:
  explicit TDependencyTracker(TMultiDataSet* dataSet) : FDataSet(dataSet) {}

  void AddDependencies(const TUID& dependant, const std::set<TUID>& dependencies);
  // The dependants that still exist, are partially initialized and still depend on the UID.
  std::set<TUID> GetReverseDependencies(const TUID& uid) const;
  // De-initializes the current dependants with the reason and forgets the UID's entry.
  void NotifyChanged(const TUID& uid, const std::string& reason);
  void DependencyBecameAvailable(const TUID& uid);
  void DependencyRemoved(const TUID& uid);

 private:
  TMultiDataSet* FDataSet;
  std::map<TUID, std::set<TUID>> FReverseDependencies;
};

}  // namespace DudizezAzevoz
