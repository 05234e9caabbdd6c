/*
 * Lets installs that share a lock folder agree on one run id and start together. A process shows
 * that it lives by holding a lock file, and the entries of the shared JSON maps name their owner
 * by that file's procid, so a query can drop what dead processes left behind. Changes to the
 * entries happen inside an update callback that works on a decoded copy of the map. Starting a run
 * passes through several such updates in a fixed order: join, publish the run id, see that the
 * listed installs have joined, see that none is still starting.
 */
#include "database/USchedulerDatabase.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "database/UServerDataPaths.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "osapi/OSFileLock.h"
#include "storage/streams/UFileToString.h"
#include "storage/UJsonMarkedFile.h"

#include <QCoreApplication>

#include <array>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {

ISchedulerContext::~ISchedulerContext() = default;

TProcessLock::TProcessLock() = default;
TProcessLock::TProcessLock(TProcessLock&&) noexcept = default;
TProcessLock& TProcessLock::operator=(TProcessLock&&) noexcept = default;
TProcessLock::~TProcessLock() = default;

namespace {

constexpr std::string_view LockFileSuffix = ".proc.lock";

// Paired by position with EntryFieldNames, so a new field goes to the same place in both. The
// deleted flag is left out because deleted entries are not stored.
constexpr std::array<std::string SchedulerDatabaseEntry::*, 6> EntryFields = {
    &SchedulerDatabaseEntry::runid,     &SchedulerDatabaseEntry::procid, &SchedulerDatabaseEntry::orgcode,
    &SchedulerDatabaseEntry::installid, &SchedulerDatabaseEntry::type,   &SchedulerDatabaseEntry::entity};
constexpr std::array<std::string_view, 6> EntryFieldNames = {"runid",     "procid", "orgcode",
                                                             "installid", "type",   "entity"};

// An exception thrown by update skips the assignment back to map, so whatever the callback had
// changed in its entries is dropped. The start-up steps below rely on this.
void UpdateDatabase(ISchedulerContext& context, const std::string& subfolder, const TSchedulerDatabaseUpdate& update) {
  UpdateJsonMarkedFile(context.SharedLockDir(subfolder), "db", [&](TStringMap& map) {
    SchedulerDatabaseEntries entries = SchedulerDatabaseEntries::FromStringMap(map);
    update(&entries);
    map = entries.ToStringMap();
  });
}

}  // namespace

TProcessLock AcquireProcessLock(const std::string& folderText) {
  const int64_t pid = QCoreApplication::applicationPid();
  const std::string folder = IncludeTrailingPathDelimiter(folderText);
  const std::string path = CreateUniqueFile(folder + "XXXXXXXX-" + IntToStr(pid) + std::string(LockFileSuffix));
  TProcessLock lock;
  const std::string name = ExtractFileName(path);
  // The procid is the file name without its suffix: "ab12cd34-4711.proc.lock" gives
  // "ab12cd34-4711". IsSchedulerProcessAlive appends the suffix again to find the file.
  lock.ProcId = name.substr(0, name.size() - LockFileSuffix.size());
  // The file is held with a file lock rather than kept open alone: on Linux another process
  // may delete an open file, so only the lock tells that its owner lives.
  lock.LockFile = OSApi::TFileLock::Acquire(path);
  if (!lock.LockFile) throw lu::exception("Fatal error acquiring lock: " + folderText);
  return lock;
}

bool IsSchedulerProcessAlive(ISchedulerContext& context, const std::string& procid) {
  // The process's own id counts as alive without a probe of its lock file.
  if (procid == context.AcquireRunningLock()) return true;
  // Only names this system writes lead to a file; anything else names no live process.
  if (procid.empty() || procid.find_first_of("/\\") != std::string::npos || procid == "." || procid == "..") {
    return false;
  }
  // The name is appended directly, so SharedLockDir has to return a path ending in a delimiter.
  const std::string path = context.SharedLockDir("running") + procid + std::string(LockFileSuffix);
  return OSApi::ProbeLockFile(path) == OSApi::TLockFileState::lfsHeld;
}

// Returns live entries that match the predicate, and marks matching ones with a dead owner as
// deleted. Entries the predicate rejects are not probed, so dead ones among them stay unmarked.
// The pointers lead into Entries and become invalid when it grows.
std::vector<SchedulerDatabaseEntry*> SchedulerDatabaseEntries::query(ISchedulerContext& context,
                                                                     const TSchedulerEntryPredicate& predicate) {
  std::vector<SchedulerDatabaseEntry*> result;
  for (SchedulerDatabaseEntry& entry : Entries) {
    if (entry.deleted || (predicate && !predicate(entry))) continue;
    if (IsSchedulerProcessAlive(context, entry.procid)) {
      result.push_back(&entry);
    } else {
      entry.deleted = true;
    }
  }
  return result;
}

// Decodes keys of the form "3:type", here the type field of entry 3. An index without keys below a
// used one becomes an entry with empty fields.
SchedulerDatabaseEntries SchedulerDatabaseEntries::FromStringMap(const TStringMap& map) {
  SchedulerDatabaseEntries result;
  for (const auto& [key, value] : map) {
    const size_t colon = key.find(':');
    if (colon == std::string::npos) throw lu::exception("invalid");
    const int64_t index = StrToInt64(std::string_view(key).substr(0, colon));
    // Checked before the resize below, so a stray huge index cannot make the vector allocate that
    // much.
    if (index < 0 || index >= MaxSchedulerDatabaseEntries) throw lu::exception("invalid");
    const std::string_view field = std::string_view(key).substr(colon + 1);
    size_t f = 0;
    while (f < EntryFieldNames.size() && EntryFieldNames[f] != field) ++f;
    if (f == EntryFieldNames.size()) throw lu::exception("Object is nullptr");
    const auto i = static_cast<size_t>(index);
    if (result.Entries.size() <= i) result.Entries.resize(i + 1);
    result.Entries[i].*EntryFields[f] = value;
  }
  return result;
}

// Numbers the remaining entries afresh: when entry 1 of 0, 1 and 2 is deleted, entry 2 is written
// as 1. An index therefore does not identify an entry from one update to the next.
TStringMap SchedulerDatabaseEntries::ToStringMap() const {
  TStringMap map;
  int64_t i = 0;
  for (const SchedulerDatabaseEntry& entry : Entries) {
    if (entry.deleted) continue;
    const std::string prefix = IntToStr(i) + ":";
    for (size_t f = 0; f < EntryFields.size(); ++f)
      map[prefix + std::string(EntryFieldNames[f])] = entry.*EntryFields[f];
    ++i;
  }
  return map;
}

void UpdateLocksDatabase(ISchedulerContext& context, const TSchedulerDatabaseUpdate& update) {
  UpdateDatabase(context, "locks", update);
}

void UpdateSchedulerDatabase(ISchedulerContext& context, const TSchedulerDatabaseUpdate& update) {
  UpdateDatabase(context, "scheduler", update);
}

std::string IssueSchedulerRunId(const std::string& schedulerSubfolder, const std::string& date) {
  std::string runId;
  UpdateJsonMarkedFile(schedulerSubfolder, "runid", [&](TStringMap& map) {
    for (auto it = map.begin(); it != map.end();) {
      // Ids of other dates are forgotten, which keeps the map small and starts the count at 0
      // again for a new date.
      it = it->first.compare(0, date.size(), date) == 0 ? std::next(it) : map.erase(it);
    }
    for (int64_t n = 0;; ++n) {
      runId = date + "-g" + IntToStr(n);
      // emplace fails for an id already present: with -g0 and -g1 stored for the date, the third
      // attempt issues -g2.
      if (map.emplace(runId, "1").second) return;
    }
  });
  return runId;
}

std::string InitializeSchedulerRunId(ISchedulerContext& context, const std::string& self,
                                     const std::set<std::string>& installs) {
  if (installs.count(self) == 0) throw lu::exception("Scheduler: self install not in install list.");
  const std::string procId = context.AcquireRunningLock();
  const TimeOutSignal retryShortly{2, 1};

  std::string runId;
  UpdateSchedulerDatabase(context, [&](SchedulerDatabaseEntries* db) {
    // A run id of "*" belongs to a process that has joined but not yet published the real id, so
    // there is nothing to copy yet.
    if (!db->query(context, [](const SchedulerDatabaseEntry& e) { return e.runid == "*"; }).empty()) {
      throw retryShortly;
    }
    const std::vector<SchedulerDatabaseEntry*> live = db->query(context);
    // The first to join takes "*" and issues the id below; later ones copy the id of the run they
    // find.
    runId = live.empty() ? "*" : live.front()->runid;
    for (const SchedulerDatabaseEntry* e : live) {
      if (e->runid == "*") throw retryShortly;
      if (e->installid == self) throw lu::exception("run in progress (self)");
      if (installs.count(e->installid) == 0) throw lu::exception("run in progress (not listed in installs.json)");
      if (e->type != "starting") throw lu::exception("run in progress (other)");
      if (e->runid != runId) throw lu::exception("multiple runs?");
      // The entity field carries the protocol version here: "ver-2.7" would be accepted, "ver-3.0"
      // is refused.
      if (e->entity.compare(0, 6, "ver-2.") != 0) throw lu::exception("different ipc protocol detected");
    }
    // Comes last because push_back may invalidate the pointers in live.
    db->Entries.push_back({runId, procId, "*", self, "starting", "ver-2.1", false});
  });

  // The id is issued between two updates while the "*" entry holds the others back. Should this
  // process die here, its entry no longer counts as live and another can begin.
  if (runId == "*") {
    runId = IssueSchedulerRunId(context.SharedLockDir("scheduler"), FormatDateTime(Now(), "yyyymmdd", "en"));
    UpdateSchedulerDatabase(context, [&](SchedulerDatabaseEntries* db) {
      const std::vector<SchedulerDatabaseEntry*> own =
          db->query(context, [&](const SchedulerDatabaseEntry& e) { return e.procid == procId; });
      if (own.size() != 1 || own.front()->runid != "*" || own.front()->installid != self ||
          own.front()->type != "starting") {
        throw lu::exception("logic error");
      }
      own.front()->runid = runId;
    });
  }

  UpdateSchedulerDatabase(context, [&](SchedulerDatabaseEntries* db) {
    std::set<std::string> joined;
    for (SchedulerDatabaseEntry* e : db->query(context, [](const SchedulerDatabaseEntry& entry) {
           return entry.type == "starting" || entry.type == "started";
         })) {
      if (!joined.insert(e->installid).second) throw lu::exception("Duplicate installid");
      // Stored only if the callback returns normally. While an install is missing, the throw below
      // discards it and the entry stays "starting", which the join check demands of every live
      // entry.
      if (e->installid == self) e->type = "started";
    }
    // With installs A and B listed and only A joined, the sets differ and the step ends in
    // retryShortly.
    if (joined != installs) throw retryShortly;
  });

  UpdateSchedulerDatabase(context, [&](SchedulerDatabaseEntries* db) {
    if (!db->query(context, [](const SchedulerDatabaseEntry& e) { return e.type == "starting"; }).empty()) {
      throw retryShortly;
    }
    // This step only looks: leaving by exception skips the conversion of the entries back into the
    // map.
    throw AbortSignal{};
  });
  return runId;
}

std::string InitializeSchedulerRun(ISchedulerContext& context) {
  const std::string folder = context.SharedLockDir("");
  const std::string installsFile = folder + "installs.json";
  std::set<std::string> installs;
  if (FileExists(installsFile)) {
    // Through the stream: a list that cannot be read fails the run instead of reading as no installs.
    for (const TStringMap& install : ParseJSONArrayOfStringMaps(FileToBytes(installsFile))) {
      const auto it = install.find("path");
      const std::string path = it == install.end() ? std::string() : it->second;
      // Relative paths are taken from the shared folder. The result must be spelled exactly like
      // InstallId(), since InitializeSchedulerRunId compares the strings and refuses a list
      // without its own install.
      const std::string resolved = NormalizePath(IncludeTrailingPathDelimiter(ResolveRelativePath(path, folder)));
      if (!DirectoryExists(resolved)) {
        throw lu::exception("Scheduler: Invalid install in installs.json: " + path + ": " + resolved);
      }
      installs.insert(resolved);
    }
  } else {
    // Without a list the run consists of this install alone, and its own entry completes the set.
    installs.insert(context.InstallId());
  }
  return InitializeSchedulerRunId(context, context.InstallId(), installs);
}

}  // namespace DudizezAzevoz
