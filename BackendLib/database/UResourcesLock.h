#pragma once

// Amounts of named resources shared by every process of a shared data root, within the
// capacities of the scheduler folder's "limits.json".

#include "lu/typelist.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

class ISchedulerContext;

// A grant of resources; destroying it returns them. The entries of a process that ends
// without returning them are dropped by the next process that looks at them.
class TResourcesLock {
 public:
  // Waits, in pauses that grow from 1-2 s to 64-128 s for at most 12 hours, until every
  // resource of the request ("name=amount&...") fits beside what live processes hold, and
  // takes them all at once. Empty for an empty request, without a shared data root, or
  // without "limits.json". An amount above its capacity (0 for a resource the file does not
  // name) fails at once with "Impossible resource lock requested: ".
  static lu::owning_ptr<TResourcesLock> LockResources(ISchedulerContext& core, const std::string& request,
                                                       const std::string& description);
  // A failure to return the resources is only logged.
  ~TResourcesLock();
  TResourcesLock(const TResourcesLock&) = delete;
  TResourcesLock& operator=(const TResourcesLock&) = delete;

  // "lock-" and a new UID: the runid of this grant's entries.
  const std::string& LockId() const { return FLockId; }

 private:
  TResourcesLock(ISchedulerContext& core, std::string lockId);

  ISchedulerContext& FCore;
  std::string FLockId;
};

}  // namespace DudizezAzevoz
