/*
 * Carries a change of one item to the items that read it. Two maps mirror each other, dependants
 * by UID and UIDs by dependant: AddDependencies fills both, while NotifyChanged and
 * RemoveDependant each clear pairs from their own side. Since registrations go stale,
 * GetReverseDependencies tests each against the live item before it is used. Items still computing
 * are kept apart, between BeginInitializing and EndInitializing.
 */
#include "tables/UDependencyTracker.h"

#include "UAssert.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"

#include <algorithm>
#include <unordered_set>

namespace DudizezAzevoz {

void TDependencyTracker::AddDependencies(const TUID& dependant, const std::set<TUID>& dependencies) {
  for (const TUID& uid : dependencies) {
    // This lookup may create or restore the item, unlike the NoCreate lookups of the walks below.
    if (TTableItem* item = FMultiDataSet->GetAttributeByUID(uid)) {
      item->OutputHash();
      LU_ASSERT_MSG(item->PartiallyInitialized(),
                    "dependency tracking requires that reverse-dependencies can be (actively) deinitialized");
    }
    FReverseDependencies[uid].insert(dependant);
    FRegisteredUnder[dependant].insert(uid);
  }
}

std::set<TUID> TDependencyTracker::GetReverseDependencies(const TUID& uid) const {
  std::set<TUID> result;
  const auto entry = FReverseDependencies.find(uid);
  if (entry == FReverseDependencies.end()) return result;
  for (const TUID& dependant : entry->second) {
    const TTableItem* item = FMultiDataSet->GetAttributeByUIDNoCreate(dependant);
    // A registration outlives the initialization that made it: the item may since be gone,
    // de-initialized, or computed again without reading this UID.
    if (item && item->PartiallyInitialized() && item->InitializationState().Dependencies().contains(uid))
      result.insert(dependant);
  }
  return result;
}

void TDependencyTracker::NotifyChanged(const TUID& uid, const std::string& reason) {
  NotifyInitializing(uid, reason);
  const std::set<TUID> dependants = GetReverseDependencies(uid);
  // The frame holds a copy of the dependants, because a nested notification can erase map entries
  // while this one is still being walked.
  FPending.push_back({uid, reason, std::vector<TUID>(dependants.begin(), dependants.end()), 0});
  // A notification made while one is walked is walked by that walk, depth first.
  if (FNotifying) return;
  // However the walk ends, the tracker is ready for the next one.
  struct TWalk {
    TDependencyTracker& Tracker;
    ~TWalk() {
      Tracker.FPending.clear();
      Tracker.FNotifying = false;
    }
  } walk{*this};
  FNotifying = true;
  while (!FPending.empty()) {
    TPendingNotification& top = FPending.back();
    if (top.Next == top.Dependants.size()) {
      // With its dependants done, the UID leaves both maps together; a pair left in one only would
      // break the mirror.
      if (const auto entry = FReverseDependencies.find(top.Changed); entry != FReverseDependencies.end()) {
        for (const TUID& dependant : entry->second) {
          if (const auto under = FRegisteredUnder.find(dependant); under != FRegisteredUnder.end())
            under->second.erase(top.Changed);
        }
        FReverseDependencies.erase(entry);
      }
      FPending.pop_back();
      continue;
    }
    // Next is advanced and the UID and reason are copied before DeInitialize, because a nested
    // NotifyChanged pushes onto FPending and may reallocate it, leaving top dangling. If B and C
    // read A, D reads B, and each DeInitialize notifies in turn, the order is B, D, C.
    const TUID dependant = top.Dependants[top.Next++];
    const std::string dependantReason = top.Reason;
    if (TTableItem* item = FMultiDataSet->GetAttributeByUIDNoCreate(dependant)) item->DeInitialize(dependantReason);
  }
}

void TDependencyTracker::NotifyInitializing(const TUID& uid, const std::string& reason) {
  if (FInitializing.empty()) return;
  // Walks a copy, so that the loop stays valid if a DeInitialize changes FInitializing.
  for (const TUID& computing : std::vector<TUID>(FInitializing)) {
    TTableItem* item = FMultiDataSet->GetAttributeByUIDNoCreate(computing);
    if (item && item->Initializing() && item->InitializationState().Dependencies().contains(uid))
      item->DeInitialize(reason);
  }
}

void TDependencyTracker::DependencyBecameAvailable(const TUID& uid) {
  NotifyChanged(uid, "dependency (" + uid.ToString() + ") became available");
}

void TDependencyTracker::DependencyRemoved(const TUID& uid) {
  NotifyChanged(uid, "dependency (" + uid.ToString() + ") was removed");
}

void TDependencyTracker::RemoveDependant(const TUID& dependant) {
  const auto under = FRegisteredUnder.find(dependant);
  if (under == FRegisteredUnder.end()) return;
  for (const TUID& uid : under->second) {
    const auto entry = FReverseDependencies.find(uid);
    if (entry == FReverseDependencies.end()) continue;
    entry->second.erase(dependant);
    // An emptied set goes too, or the map would keep a key for UIDs without dependants.
    if (entry->second.empty()) FReverseDependencies.erase(entry);
  }
  FRegisteredUnder.erase(under);
}

void TDependencyTracker::BeginInitializing(const TUID& uid) { FInitializing.push_back(uid); }

void TDependencyTracker::EndInitializing(const TUID& uid) {
  // The search starts at the innermost entry, so a UID entered twice loses its later one. A
  // reverse iterator's base() lies one past its element, hence std::next before it.
  const auto it = std::find(FInitializing.rbegin(), FInitializing.rend(), uid);
  LU_ASSERT(it != FInitializing.rend());
  FInitializing.erase(std::next(it).base());
}

std::size_t TDependencyTracker::RegisteredDependantCount(const TUID& uid) const {
  const auto entry = FReverseDependencies.find(uid);
  return entry == FReverseDependencies.end() ? 0 : entry->second.size();
}

std::set<TUID> TDependencyTracker::RegisteredDependants(const TUID& uid) const {
  const auto entry = FReverseDependencies.find(uid);
  return entry == FReverseDependencies.end() ? std::set<TUID>() : entry->second;
}

// If B and C depend on A, and D on B, the result is D, B, C, A: an item is written only when its
// frame has no dependants left.
std::vector<TTableItemRef> DetermineRemovalOrder(TTableItem* item, TMultiDataSet* dataSet) {
  // Post-order over the dependants with a set of items already entered: each item once, after
  // everything that depends on it; a cycle stops at the item already on the path.
  struct TFrame {
    TUID UID;
    std::vector<TUID> Dependants;
    std::size_t Next = 0;
  };
  std::vector<TTableItemRef> order;
  std::unordered_set<TUID> entered;
  std::vector<TFrame> path;
  const auto enter = [&](const TUID& uid) {
    entered.insert(uid);
    const std::set<TUID> dependants = dataSet->DependencyTracker.GetReverseDependencies(uid);
    path.push_back({uid, std::vector<TUID>(dependants.begin(), dependants.end()), 0});
  };
  enter(item->UID());
  while (!path.empty()) {
    TFrame& top = path.back();
    if (top.Next == top.Dependants.size()) {
      TTableItemRef ref;
      ref.UID = top.UID;
      order.push_back(ref);
      path.pop_back();
      continue;
    }
    // Copied out of the frame, since enter may reallocate path and invalidate top.
    const TUID dependant = top.Dependants[top.Next++];
    if (!entered.contains(dependant) && dataSet->GetAttributeByUIDNoCreate(dependant)) enter(dependant);
  }
  return order;
}

}  // namespace DudizezAzevoz
