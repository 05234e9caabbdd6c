/*
 * Grants amounts of named resources by writing one entry per resource to the locks database that
 * the processes share. LockResources compares the request with the capacities and with the sum of
 * the entries already there, and either adds its own or signals a wait, after which the same
 * callback runs again. The returned object stands for those entries, and its destructor marks them
 * deleted. The lock id, stored as their runid, ties the two together.
 */
#include "database/UResourcesLock.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "database/USchedulerDatabase.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "log/ULogging.h"
#include "storage/streams/UFileToString.h"
#include "storage/UJsonMarkedFile.h"
#include "uid/UUID.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Logs the abort line when an exception leaves the scope that it guards.
class TAbortLogGuard {
 public:
  TAbortLogGuard() : FUncaught(std::uncaught_exceptions()) {}
  ~TAbortLogGuard() {
    // Counts are compared, not just tested for zero, so a guard created while another exception is
    // already unwinding does not log an abort of its own.
    if (std::uncaught_exceptions() > FUncaught) Log("Info: SchedulerLock: Abort");
  }
  TAbortLogGuard(const TAbortLogGuard&) = delete;
  TAbortLogGuard& operator=(const TAbortLogGuard&) = delete;

 private:
  int FUncaught;
};

}  // namespace

TResourcesLock::TResourcesLock(ISchedulerContext& core, std::string lockId) : FCore(core), FLockId(std::move(lockId)) {}

lu::owning_ptr<TResourcesLock> TResourcesLock::LockResources(ISchedulerContext& core, const std::string& request,
                                                              const std::string& description) {
  if (request.empty()) return nullptr;
  const std::string locksFolder = core.LocksPath();
  if (locksFolder.empty()) return nullptr;
  const std::string limitsFile = locksFolder + "../limits.json";
  if (!FileExists(limitsFile)) return nullptr;

  std::map<std::string, uint64_t> amounts;
  for (const auto& [name, amount] : ParseQueryParameters(request)) {
    // Amounts of a repeated name are not added up. A negative amount turns into a huge unsigned
    // one ("-1" into 18446744073709551615) and so fails the capacity check instead of lowering the
    // total.
    amounts[name] = static_cast<uint64_t>(StrToInt64(amount));
  }
  std::string requestLine = description + ":";
  for (const auto& [name, amount] : amounts) requestLine += name + "=" + UIntToStr(amount) + "&";
  Log("Info: SchedulerLock: Request: " + requestLine);

  // A new id per grant lets one process hold several grants and return each on its own.
  std::string lockId = "lock-" + TUID::CreateUnique().ToString();
  const TAbortLogGuard abortLog;
  const std::string procId = core.AcquireRunningLock();
  const std::string orgCode = core.LockOrganizationCode();
  const std::string installId = core.InstallId();
  // Lives outside the callback because it must survive the repeated runs that lengthen the pause.
  uint64_t attempt = 0;
  UpdateLocksDatabase(core, [&](SchedulerDatabaseEntries* db) {
    // Read anew on each attempt, so a waiting process sees changed limits.
    std::map<std::string, uint64_t> capacities;
    // Through the stream: an unreadable file fails the grant rather than reading as no capacity at all.
    for (const auto& [name, capacity] : ParseJSONToStringMap(FileToBytes(limitsFile))) {
      capacities[name] = static_cast<uint64_t>(StrToInt64(capacity));
    }
    for (const auto& [name, amount] : amounts) {
      const auto found = capacities.find(name);
      const uint64_t capacity = found == capacities.end() ? 0 : found->second;
      // Checked before the held amounts, as no release by others could ever make this request fit.
      if (capacity < amount) {
        throw lu::exception("Impossible resource lock requested: " + UIntToStr(amount) + " " + name + ", max " +
                            UIntToStr(capacity));
      }
      const std::string type = "lock-" + name;
      uint64_t held = 0;
      for (const SchedulerDatabaseEntry* entry :
           db->query(core, [&](const SchedulerDatabaseEntry& e) { return e.type == type; })) {
        const auto amountHeld = static_cast<uint64_t>(StrToInt64(entry->entity));
        // The sum stops at the maximum; wrapped round to a small number, it would make a full
        // resource look free.
        held = amountHeld > UINT64_MAX - held ? UINT64_MAX : held + amountHeld;
      }
      // capacity - amount cannot wrap here, amount + held could.
      if (held > capacity - amount) {
        // With capacity 8, amount 3 and 6 held, 6 > 5 means waiting. The factor doubles from 1 and
        // stays at 64 from the seventh attempt on.
        const uint64_t factor = uint64_t{1} << std::min<uint64_t>(attempt, 6);
        ++attempt;
        throw TimeOutSignal{720, static_cast<double>(factor)};
      }
      // Entries are added while later resources are still unchecked; the grant relies on a
      // callback left by an exception writing none of them.
      db->Entries.push_back({lockId, procId, orgCode, installId, type, UIntToStr(amount), false});
    }
  });
  // Created after the update has succeeded, so a failed request has no destructor run that would
  // try to release it.
  lu::owning_ptr<TResourcesLock> lock(new TResourcesLock(core, std::move(lockId)));
  Log("Info: SchedulerLock: Acquire");
  return lock;
}

TResourcesLock::~TResourcesLock() {
  try {
    const std::string procId = FCore.AcquireRunningLock();
    UpdateLocksDatabase(FCore, [&](SchedulerDatabaseEntries* db) {
      for (SchedulerDatabaseEntry* entry : db->query(
               FCore, [&](const SchedulerDatabaseEntry& e) { return e.procid == procId && e.runid == FLockId; })) {
        entry->deleted = true;
      }
    });
    Log("Info: SchedulerLock: Release");
  } catch (const std::exception&) {
    // A destructor cannot pass the failure on; the entries go when this process ends.
    Log("Info: SchedulerLock: Release Failed");
  }
}

}  // namespace DudizezAzevoz
