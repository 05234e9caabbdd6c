#pragma once

// Coordination of the processes that share one shared data root, through the files of its
// scheduler folder "_all": a process lock file per live process in "running", the locks and
// scheduler databases (marked JSON files "db" in "locks" and "scheduler"), the installs list
// "installs.json" and the run ids of the day ("runid" in "scheduler").

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace OSApi {
class TFileLock;
}

namespace DudizezAzevoz {

// What the scheduler needs from the core object of its process.
class ISchedulerContext {
 public:
  virtual ~ISchedulerContext();
  // The subfolder of the shared lock folder with a trailing "/", created when missing; the
  // empty name gives the shared lock folder itself. Throws when there is no shared data root.
  virtual std::string SharedLockDir(const std::string& subfolder) = 0;
  // SharedLockDir("locks") when a shared data root is set, else the empty text.
  virtual std::string LocksPath() = 0;
  // The ProcId of this process's lock in "running", taken on the first call.
  virtual std::string AcquireRunningLock() = 0;
  // Identifies the installation: its normalised configuration root.
  virtual std::string InstallId() const = 0;
  // The organisation code of the current user session as lock entries record it: empty
  // when there is no session.
  virtual std::string LockOrganizationCode() const = 0;
};

// A held process lock: the file "<8 random characters>-<pid>.proc.lock" in the given folder.
struct TProcessLock {
  std::unique_ptr<OSApi::TFileLock> LockFile;
  // The file name without ".proc.lock"; names this process in every entry it writes.
  std::string ProcId;

  TProcessLock();
  TProcessLock(TProcessLock&&) noexcept;
  TProcessLock& operator=(TProcessLock&&) noexcept;
  ~TProcessLock();
};

// Creates a new lock file in the folder and holds it; "Fatal error acquiring lock: " and the
// folder when it cannot be held.
TProcessLock AcquireProcessLock(const std::string& folder);

// Whether the process that wrote entries under procid is alive: always for the own ProcId;
// otherwise while a live process holds its lock file in "running". The file of a process that
// ended without removing it is removed here.
bool IsSchedulerProcessAlive(ISchedulerContext& context, const std::string& procid);

// One entry of a scheduler database; deleted entries are dropped when the list is written.
struct SchedulerDatabaseEntry {
  std::string runid;
  std::string procid;
  std::string orgcode;
  std::string installid;
  std::string type;
  std::string entity;
  bool deleted = false;
};

// More entries than any set of live processes writes: a stored index beyond it is damage.
constexpr int64_t MaxSchedulerDatabaseEntries = 100000;

using TSchedulerEntryPredicate = std::function<bool(const SchedulerDatabaseEntry&)>;

// The ordered entries of one database file.
class SchedulerDatabaseEntries {
 public:
  // The live entries that the predicate accepts (all live ones without a predicate), in list
  // order. Entries of dead writers that it inspects are marked deleted instead.
  std::vector<SchedulerDatabaseEntry*> query(ISchedulerContext& context,
                                             const TSchedulerEntryPredicate& predicate = {});

  // Members named "<index>:<field>": "invalid" for a name without ":" or an index below 0 or
  // from MaxSchedulerDatabaseEntries on, "Object is nullptr" for an unknown field; missing
  // entries below the highest index are empty.
  static SchedulerDatabaseEntries FromStringMap(const std::map<std::string, std::string>& map);
  // All six fields of every entry not deleted, numbered from 0 without gaps.
  std::map<std::string, std::string> ToStringMap() const;

  std::vector<SchedulerDatabaseEntry> Entries;
};

using TSchedulerDatabaseUpdate = std::function<void(SchedulerDatabaseEntries*)>;

// Read-modify-write of the locks database ("locks/db") and of the scheduler database
// ("scheduler/db"). The function may run several times; it throws TimeOutSignal to wait and
// try again, AbortSignal to end without writing; any other exception leaves the file as it was.
void UpdateLocksDatabase(ISchedulerContext& context, const TSchedulerDatabaseUpdate& update);
void UpdateSchedulerDatabase(ISchedulerContext& context, const TSchedulerDatabaseUpdate& update);

// Issues the next run id of the day in the scheduler folder's "runid" file: the date
// (yyyymmdd), "-g" and the smallest number not issued on that date. Ids of other days are
// dropped.
std::string IssueSchedulerRunId(const std::string& schedulerSubfolder, const std::string& date);

// The start-of-run handshake: joins the run of the listed installs, obtains its run id when
// this install came first, and returns once every install has joined and none is starting.
std::string InitializeSchedulerRunId(ISchedulerContext& context, const std::string& self,
                                     const std::set<std::string>& installs);
// Reads the installs of "installs.json" (this install alone without it) and runs the handshake.
std::string InitializeSchedulerRun(ISchedulerContext& context);

}  // namespace DudizezAzevoz
