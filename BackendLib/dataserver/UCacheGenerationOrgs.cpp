// "-ccdb": the cache generation over organisations. One operation calls itself on copies of its
// parameters, each call adding what the next stage needs (a global run id, a run id, one
// organisation, one application), until one organisation's application is generated.

#include "StringConvert.h"
#include "SysUtils.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "database/USchedulerDatabase.h"
#include "dataserver/UCacheGeneration.h"
#include "dataserver/UDataServer.h"
#include "dataserver/UDataServerFunctions.h"
#include "dataserver/UInstanceFolders.h"
#include "dataserver/URunRecords.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/UDirectory.h"
#include "storage/streams/UFileToString.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Everything was handed on: only the copies report what nobody used.
void Clear(lu::NamedCommandlineParams& params) { params.TakeAll(); }

// Splits at either character, so "a\r\nb" gives "a", "" and "b". The extra empty lines do no harm,
// as the caller searches for markers inside a line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find_first_of("\r\n", start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// Asks for the name and not the value, so that a parameter given with an empty or zero value still
// counts as given.
bool HasParam(const lu::NamedCommandlineParams& params, const std::string& name) {
  const std::vector<std::string> names = params.Names();
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The errors and warnings of a child's session log, but not the summaries of instances and of
// nested loops, which the child's own lines already count.
void RelogChildProblems(const std::string& log) {
  for (const std::string& line : SplitLines(log)) {
    // The bracket before the level anchors the match to the end of a log line's prefix. "...]
    // Error: no data" is repeated, while "...] Error: Instance: Async errors: 2." is skipped.
    if (line.find("] Error: ") != std::string::npos && line.find("] Error: Instance: ") == std::string::npos)
      Log("Error: " + line + ".");
    if (line.find("] Warning: ") != std::string::npos && line.find("] Warning: Instance: ") == std::string::npos)
      Log("Warning: " + line + ".");
  }
}

}  // namespace

// Old run records are deleted after all stages have returned. An exception that leaves the
// preparation skips that step.
void TDataServer::CreateCacheDatabase(const lu::CommandLineParams& arguments) {
  lu::NamedCommandlineParams params(arguments);
  Core.Telemetry.GenerateCache(params.FindParam({"app", "p", "project"}));
  GenerateCachesFromDBPrepare(params);
  if (Core.ConfigurationMode() == cmEnvironment) DeleteOldRunRecords();
}

// Runs the next stage on a copy and turns its exception into log lines, so one failing
// organisation or application does not stop the loop that called it. The caller gets no result:
// the "Error:" lines are the only sign of the failure.
void TDataServer::GenerateCachesWithParam(const lu::NamedCommandlineParams& params, const std::string& name,
                                          const std::string& value) {
  lu::NamedCommandlineParams copy = CopyOfParameters(params);
  copy.SetParam(name, value);
  try {
    GenerateCachesFromDBPrepare(copy);
  } catch (const std::exception& e) {
    Log("Error: Cache generation failed for " + name + "=" + value + ".");
    Log(std::string("Error: ") + e.what());
  }
}

// The order of the tests is the order of the stages, and each added parameter keeps the next call
// out of the branch just left. In an environment, "o=** p=*" first gains gdatarun, then datarun,
// then starts one child per organisation. A child enters with datarun and "scheduler=pid:...",
// takes over its loop, then expands p=* into one call per application, each ending in
// GenerateCaches.
void TDataServer::GenerateCachesFromDBPrepare(lu::NamedCommandlineParams& params) {
  const std::string organization = params.FindParam({"o", "organization"});
  const std::string dataRun = params.FindParam({"datarun"});
  const bool environment = Core.ConfigurationMode() == cmEnvironment;

  // Global run start: every installation of the scheduler joins one run.
  if (organization.starts_with("**") && dataRun.empty() && params.FindParam({"gdatarun"}).empty()) {
    const std::string globalRun = InitializeSchedulerRun(Core);
    GenerateCachesWithParam(params, "gdatarun", globalRun);
    Clear(params);
    return;
  }

  // Run record of the environment.
  if (dataRun.empty() && params.FindParam({"instance"}).empty() && environment) {
    const std::string folder = InstancesEnvironmentFolder(Core);
    ForceDirectories(folder);
    if (Core.EnvTagID() == "<notfound>")
      throw lu::exception("Unable to generate caches because there is no release active on environment: " +
                          Core.Environment());
    const std::string globalRun = params.TakeParam({"gdatarun"});
    // A global run id is reused as this environment's run id and gets its record here; without one
    // a new id is allocated. GenerateCaches later refuses a run whose record file does not exist.
    std::string runId = globalRun;
    if (!globalRun.empty()) {
      WriteRunRecord(Core, globalRun);
    } else {
      runId = AllocateRunId(Core);
    }
    GenerateCachesWithParam(params, "datarun", runId);
    Clear(params);
    return;
  }

  if (organization == "*") {
    // A single star works through the organisations one after another in this process, all under
    // the run id chosen above.
    for (const std::string& code : ActiveOrganizationCodes(Core)) GenerateCachesWithParam(params, "o", code);
    Clear(params);
    return;
  }

  if (organization.starts_with("**")) {
    const std::string runId = dataRun;
    // Taken under either name, so the copies below carry only the "o" set for their own child and
    // not the pattern as well.
    const std::string all = params.TakeParam({"o", "organization"});
    std::vector<std::string> codes;
    if (all == "**") {
      codes = ActiveOrganizationCodes(Core);
    } else if (all.starts_with("**|")) {
      // "**|a|b" limits the run to a and b. Other text after the two stars is refused, so a
      // mistyped list does not run for everybody.
      codes = SplitCodesAtBars(all.substr(3));
    } else {
      throw lu::exception("Invalid organization argument.");
    }
    OpenOrganizationLoop(Core, runId, codes);

    int32_t delay = Core.ServerSettings.DelayCacheMinutes;
    // A given parameter wins over the server setting, so delaycacheminutes=0 switches off a
    // configured delay. The wait blocks this thread after the loop was opened and before a child
    // starts.
    if (HasParam(params, "delaycacheminutes")) delay = StrToInt32(params.TakeParam({"delaycacheminutes"}));
    if (delay > 0) std::this_thread::sleep_for(std::chrono::minutes(delay));

    // LogPathFile names a small file in which the child stores the path of its session log, not
    // the log itself.
    struct TChild {
      std::string LogPathFile;
      std::future<int32_t> ExitCode;
    };
    std::vector<TChild> children;
    TTempDir logs("tlog");
    const std::string lock = Core.AcquireRunningLock();
    for (const std::string& code : codes) {
      const std::string logPathFile = logs.CreatePath() + (code.empty() ? std::string("_org") : code) + ".txt";
      lu::NamedCommandlineParams copy = CopyOfParameters(params);
      copy.SetParam("o", code);
      copy.SetParam("scheduler", "pid:" + lock);
      // The options stand in the order in which Dataserver strips them: -skipmail, -savelogpath,
      // -envtag, then the function. Passing the tag along with the environment keeps the children
      // on this process's release. The callback closes the loop of this organisation after its
      // child and uses this server, which therefore has to outlive the children.
      std::future<int32_t> exitCode =
          RunExeAsync({"-DataServer", "-skipmail", "-savelogpath", logPathFile, "-envtag", Core.Environment(),
                       Core.EnvTagID(), "-CCDB"},
                      copy, [this, code] { CloseOrganizationLoopAfterChild(Core, code); });
      children.push_back({logPathFile, std::move(exitCode)});
      Clear(copy);
    }
    Clear(params);

    uint32_t warnings = 0;
    uint32_t errors = 0;
    for (TChild& child : children) {
      int32_t code = 0;
      try {
        code = child.ExitCode.get();
        // The inner read gives the path the child stored, the outer one the log at that path. If
        // either fails, the child counts as an error even when its exit code was 99.
        if (code != 0) RelogChildProblems(FileToBytes(FileToBytes(child.LogPathFile)));
      } catch (const std::exception& e) {
        Log(std::string("Error: ") + e.what());
        ++errors;
        continue;
      }
      // Exit code 99 means warnings only. Children ending with 0, 99 and 1 give one warning and
      // one error in the summary.
      if (code == 99) {
        ++warnings;
      } else if (code != 0) {
        ++errors;
      }
    }
    if (warnings != 0) Log("Warning: Instance: Async warnings: " + std::to_string(warnings) + ".");
    if (errors != 0) Log("Error: Instance: Async errors: " + std::to_string(errors) + ".");
    return;
  }

  if (params.FindParam({"scheduler"}).starts_with("pid:")) {
    // Strips "pid:", so "pid:x1" gives "x1". The next call gets an empty "scheduler", which no
    // longer matches this branch and goes on to the applications.
    const std::string parent = params.TakeParam({"scheduler"}).substr(4);
    std::string code = params.FindParam({"o", "organization"});
    if (code.empty()) code = "_org";
    TakeOverOrganizationLoop(Core, code, parent, params);
    GenerateCachesWithParam(params, "scheduler", "");
    Clear(params);
    return;
  }

  if (params.FindParam({"app", "p", "project"}) == "*") {
    params.TakeParam({"app", "p", "project"});
    const std::string code = params.FindParam({"o", "organization"});
    TSQLiteTransaction transaction = Core.AuthenticationDatabase.BeginTransaction(
        "loop applications - find organization.id", dbModeReadOnly);
    SqlParams query;
    // The default organisation is called "_org" on the command line but has an empty code in the
    // database. Anything but exactly one active match ends the stage.
    query.AddAnonymous(code == "_org" ? std::string() : code);
    const TSqlRows rows = transaction.Query(
        " select organization.id from organization where organization.active = 1 and organization.code = ?", query);
    transaction.Commit();
    if (rows.size() != 1 || rows[0].size() != 1) throw lu::exception("organization not found: " + code);
    // Set before the project list is requested, whose OrgAccess flags then decide which
    // applications are generated.
    Core.UserSession.OrganizationId = rows[0][0];
    for (const TProjectInfo& project : Core.GetProjectList(0))
      if (project.OrgAccess) GenerateCachesWithParam(params, "p", project.Code);
    Clear(params);
    return;
  }

  GenerateCaches(params);
}

// --- Functions of this unit ---

void DataServerCreateCacheDatabase(TDataServerCall& call) { call.Server.CreateCacheDatabase(call.Arguments); }

}  // namespace DudizezAzevoz
