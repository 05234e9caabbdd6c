/*
 * Reserves run ids through files on disk and moves scheduler database records through the stages
 * of an organisation loop. The parent swaps its "started" record for "orgloop" records under its
 * own process id, a child puts its process id into the record of its organisation, and the parent
 * then deletes a record still under its own id. The id from AcquireRunningLock ties these steps
 * together, so they work only in the order open, take over, close.
 */
#include "dataserver/URunRecords.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UExceptions.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "database/USchedulerDatabase.h"
#include "dataserver/UInstanceFolders.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "osapi/OSApi.h"
#include "storage/UDirectory.h"
#include "storage/UJsonMarkedFile.h"

#include <filesystem>
#include <system_error>

namespace DudizezAzevoz {

namespace {

void WriteRunRecordFile(TCore& core, const std::string& path, TDateTime written) {
  TJSONObject record;
  record.Add("datetime", DateTimeToStr(written, StandardFormatSettings));
  record.Add("envtagid", core.EnvTagID());
  record.Add("logfile", SessionLogFileName());
  TSaveFileStream file(path);
  file.WriteString(record.GetJSON());
  file.Commit();
}

// Also a dangling link or anything else that holds the name.
bool NameTaken(const std::string& path) {
  // symlink_status does not follow links, so a dangling link counts as taken. With the error code
  // overload a failed lookup gives an unknown status, which exists reports as false; AllocateRunId
  // then throws instead of counting on.
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

void WriteRunRecord(TCore& core, const std::string& runId) {
  CheckRunId(runId);
  WriteRunRecordFile(core, InstancesEnvironmentFolder(core) + "run-" + runId + ".json", Now());
}

std::string AllocateRunId(TCore& core) {
  // The record is written once under a staging name and then only renamed, so a taken number costs
  // no second write.
  const TTempDir staging("gdatarun");
  const std::string staged = staging.CreatePath() + "gdatarun.json";
  // One clock reading serves both the record and the id, so they cannot fall on different days
  // around midnight. Written on 5 March 2024, the first id tried is "20240305-0", then
  // "20240305-1".
  const TDateTime written = Now();
  WriteRunRecordFile(core, staged, written);
  const std::string day = FormatDateTime(written, "yyyymmdd", "en");
  const std::string folder = InstancesEnvironmentFolder(core);
  // Only a taken name moves the counter on: any other failure (a missing folder, no write
  // access) would fail for every number alike.
  for (int64_t n = 0;; ++n) {
    const std::string runId = day + "-" + std::to_string(n);
    const std::string target = NormalizePath(folder + "run-" + runId + ".json");
    // The rename is both the test and the claim. Checking for a free name first would let two
    // processes settle on the same number.
    if (RenameFileNoReplace(NormalizePath(staged), target)) return runId;
    if (!NameTaken(target)) throw FileError("Failed to allocate run id: " + target);
  }
}

void OpenOrganizationLoop(TCore& core, const std::string& runId, const std::vector<std::string>& orgCodes) {
  std::vector<std::string> folders;
  folders.reserve(orgCodes.size());
  for (const std::string& code : orgCodes) folders.push_back(ListedOrganizationFolderName(code));
  const std::string procId = core.AcquireRunningLock();
  UpdateSchedulerDatabase(core, [&](SchedulerDatabaseEntries* db) {
    const std::vector<SchedulerDatabaseEntry*> e =
        db->query(core, [&](const SchedulerDatabaseEntry& entry) { return entry.procid == procId; });
    LU_ASSERT_REPORT(e.size() == 1 && e[0]->type == "started" && e[0]->orgcode == "*" && e[0]->runid == runId &&
                         e[0]->installid == core.InstallId(),
                     "e.size() == 1 && e[0]->type == \"started\" && e[0]->orgcode == \"*\" && e[0]->runid == grunid && "
                     "e[0]->installid == Core.InstallId()",
                     __LINE__, "");
    e[0]->deleted = true;
    // The new records carry the parent's process id, which the child must be given as parentProcId
    // to find its own. Two codes leave one deleted record and two new ones.
    for (const std::string& folder : folders)
      db->Entries.push_back({runId, procId, folder, core.InstallId(), "orgloop", "", false});
  });
}

void TakeOverOrganizationLoop(TCore& core, const std::string& orgCode, const std::string& parentProcId,
                              const lu::NamedCommandlineParams& params) {
  const std::string folder = OrganizationFolderName(orgCode);
  const std::string runId = params.PeekParam("datarun");
  const std::string procId = core.AcquireRunningLock();
  UpdateSchedulerDatabase(core, [&](SchedulerDatabaseEntries* db) {
    const std::vector<SchedulerDatabaseEntry*> e = db->query(core, [&](const SchedulerDatabaseEntry& entry) {
      return entry.orgcode == folder && entry.procid == parentProcId;
    });
    // Type, run and installation are checked here and not in the query, so a record that differs
    // in them fails the takeover instead of passing as absent.
    LU_ASSERT_REPORT(
        e.size() == 1 && e[0]->type == "orgloop" && e[0]->runid == runId && e[0]->installid == core.InstallId(),
        "e.size() == 1 && e[0]->type == \"orgloop\" && e[0]->runid == P.value_keep(\"datarun\") && "
        "e[0]->installid == Core.InstallId()",
        __LINE__, "");
    // From here on the parent's close, which searches by its own process id, no longer matches
    // this record.
    e[0]->procid = procId;
  });
}

void CloseOrganizationLoopAfterChild(TCore& core, const std::string& orgCode) {
  const std::string folder = OrganizationFolderName(orgCode);
  const std::string procId = core.AcquireRunningLock();
  UpdateSchedulerDatabase(core, [&](SchedulerDatabaseEntries* db) {
    const std::vector<SchedulerDatabaseEntry*> e = db->query(core, [&](const SchedulerDatabaseEntry& entry) {
      return entry.type == "orgloop" && entry.orgcode == folder && entry.procid == procId;
    });
    LU_ASSERT_REPORT(e.size() <= 1, "e.size() <= 1", __LINE__, "");
    // This is the normal outcome after a takeover: the signal leaves the callback before any entry
    // is changed.
    if (e.empty()) throw AbortSignal{};
    e[0]->deleted = true;
  });
}

}  // namespace DudizezAzevoz
