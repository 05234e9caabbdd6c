// The cache generation of one application of one organisation: in this process (legacy and
// workspace mode, and the child of an environment's instance), or as the environment's parent
// that has a child fill a new instance folder and activates it.

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UExceptions.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "database/UInstances.h"
#include "dataserver/UCacheGeneration.h"
#include "dataserver/UCacheSave.h"
#include "dataserver/UDataServer.h"
#include "dataserver/UDataServerOpenApplication.h"
#include "dataserver/UInstanceFolders.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/UJsonMarkedFile.h"
#include "storage/streams/UFileToString.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The whole text at a path, which may name a file of a release; empty when it cannot be opened.
std::string PathText(const std::string& path) {
  // A null stream becomes an empty text, so to the callers a file that cannot be opened looks the
  // same as an empty one. GenerateCaches relies on this when it stops on an empty buildver.txt
  // with its own message.
  const std::unique_ptr<TStream> stream = OpenPathStream(path, false);
  return stream ? StreamToString(*stream) : std::string();
}

// The whole text at a path of a release; a file that cannot be read fails the caller with the git layer's error.
std::string ReleaseFileText(const std::string& path) { return StreamToString(*OpenPathStream(path)); }

// Text that cannot be read as a boolean counts as false here instead of raising an error, which is
// why GenerateCaches compares with "both" separately.
bool IsTrueBool(const std::string& text) {
  bool value = false;
  return TryStrToBool(text, value) && value;
}

// Guards the switches of DataPathMode in GenerateCaches: the mode may leave dpmLegacy once, and a
// second switch in the same process fails here instead of silently replacing the first.
void AssertLegacyDataPath(const TCore& core) {
  LU_ASSERT_MSG(core.DataPathMode == dpmLegacy, "Core.DataPathMode == dpmLegacy");
}

}  // namespace

// The rows are fetched and the read-only transaction is committed before the codes are returned,
// so this transaction does not stay open while a caller spends a long time on each organisation.
std::vector<std::string> ActiveOrganizationCodes(TCore& core) {
  TSQLiteTransaction transaction = core.AuthenticationDatabase.BeginTransaction("loop organizations", dbModeReadOnly);
  const TSqlRows rows = transaction.Query(" select organization.code from organization where organization.active = 1");
  transaction.Commit();
  std::vector<std::string> codes;
  for (const TSqlRow& row : rows) codes.push_back(row.empty() ? std::string() : row[0]);
  return codes;
}

// Peeks at the values and leaves the source map as it is, so a loop can copy the same parameters
// again for its next step.
lu::NamedCommandlineParams CopyOfParameters(const lu::NamedCommandlineParams& params) {
  lu::NamedCommandlineParams copy;
  for (const std::string& name : params.Names()) copy.SetParam(name, params.PeekParam(name));
  return copy;
}

// The piece after the last bar is pushed before returning, so the result has at least one entry:
// "" gives one empty code, and "a|" gives "a" and "".
std::vector<std::string> SplitCodesAtBars(const std::string& text) {
  std::vector<std::string> codes;
  size_t start = 0;
  for (;;) {
    const size_t bar = text.find('|', start);
    codes.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (bar == std::string::npos) return codes;
    start = bar + 1;
  }
}

// With an environment and no "instance", this process is the parent: it makes the instance folder,
// has RunInstanceProcess fill it, activates it and returns. With "instance" it first checks that
// the folder belongs to this run and then goes on to the part shared with the other modes, which
// opens the application and saves its cache.
void TDataServer::GenerateCaches(lu::NamedCommandlineParams& params) {
  const TConsoleTimingScope scope("Generate caches");
  const TConfigurationMode mode = Core.ConfigurationMode();
  if (mode == cmInstance) throw lu::exception("invalid configuration for cache generation.");

  if (mode == cmEnvironment) {
    if (IsTrueBool(params.FindParam({"refreshshareddata"})))
      throw lu::exception("refreshshareddata is not supported anymore");
    const std::string refresh = params.FindParam({"refreshluncaches"});
    // An environment run needs a source for its data: "both", a true value, or a dataset. "only"
    // is therefore refused here unless a dataset is given.
    if (refresh != "both" && !IsTrueBool(refresh) && params.FindParam({"dataset"}).empty())
      throw lu::exception("only refreshluncaches=true/both supported for now");
    std::string organization = params.FindParam({"o", "organization"});
    if (organization.empty()) organization = "_org";
    const std::string environmentFolder = InstancesEnvironmentFolder(Core);
    const std::string organizationFolder = environmentFolder + OrganizationFolderName(organization) + "/";
    const std::string instance = params.FindParam({"instance"});

    if (instance.empty()) {
      // Taken out of the map rather than read, so the run id is no longer among the parameters
      // passed to RunInstanceProcess.
      const std::string runId = params.TakeParam({"datarun"});
      if (runId.empty()) throw lu::exception("need datarun parameter");
      // The id becomes part of a file name just below, so it has to be checked before the path is
      // built.
      CheckRunId(runId);
      // A run without its record fails before any folder is made.
      const std::string recordFile = environmentFolder + "run-" + runId + ".json";
      if (!FileExists(recordFile)) throw FileError("File not found: " + recordFile);
      const TStringMap record = ParseJSONToStringMap(FileToBytes(recordFile));
      const auto tag = record.find("envtagid");
      const std::string envTagId = tag == record.end() ? std::string() : tag->second;
      const std::string module = params.FindParam({"app", "p", "project"});
      const TCreatedInstance created = CreateInstanceFolder(environmentFolder, organization, runId, module, envTagId);
      // A record without "envtagid" leaves the tag empty. The build version is read from the
      // release of that tag, and a run without one stops before a process is started.
      const std::string buildVersion = PathText("lu-git://tag/" + envTagId + "/.lu/buildver.txt");
      if (buildVersion.empty()) throw lu::exception("need buildversion for cache generation.");
      RunInstanceProcess(created.Id, envTagId, buildVersion, params);
      // The status in the folder decides, not a result of the process call: only "ok" leads to
      // activation. Another instance may still end up active, which is logged as a warning and
      // does not fail the run.
      if (GetJsonMarkedFileVersion(created.Folder, "status") == "ok") {
        const std::string active = UpdateActiveInstance(environmentFolder, organization, module, ReleaseFileText);
        if (active != created.Id) Log("Warning: new instance wasn't activated after successful creation.");
      }
      // Runs whether or not the new instance succeeded, so failed attempts do not keep old folders
      // from being considered for deletion.
      DeleteOldInstances(environmentFolder, organization, module);
      return;
    }

    const std::string instanceId = CheckedInstanceId(instance);
    if (const std::string hours = params.TakeParam({"shareddatamaxagehours"}); !hours.empty())
      Core.SharedDataMaxAgeHoursOverride = StrToInt32(hours);
    const std::string instanceFolder = organizationFolder + instanceId;
    // The folder has to carry the same tag, organisation and module as this command line;
    // otherwise the cache of one application could be written into the instance of another.
    if (PathText(instanceFolder + "envtagid.txt") != Core.EnvTagID()) throw lu::exception("instance tag mismatch");
    if (PathText(instanceFolder + "orgcode.txt") != organization) throw lu::exception("instance org mismatch");
    if (PathText(instanceFolder + "module.txt") != params.FindParam({"app", "p", "project"}))
      throw lu::exception("instance module mismatch");
    const std::string applicationBuild = PathText(Core.ApplicationsRoot() + ".lu/buildver.txt");
    const std::string programBuild = ParseExecutablePath(1);
    // An empty program build stands for a development program, which has no build to compare and
    // only warns. Any other program must match the build version of the applications exactly.
    if (programBuild.empty()) {
      Log("Warning: ignoring instance buildver for dev cache generation: " + applicationBuild + ".");
    } else if (programBuild != applicationBuild) {
      throw lu::exception("Build mismatch");
    }
    if (const std::string dataset = params.TakeParam({"dataset"}); !dataset.empty()) {
      AssertLegacyDataPath(Core);
      // Happens before the "both" step below, which asserts the legacy mode again. An instance run
      // given both a dataset and refreshluncaches=both therefore fails there.
      Core.DataPathMode = dpmCreateInstanceFromDataset;
      Core.SetDataset(dataset);
    }
  }

  if (params.FindParam({"refreshluncaches"}) == "both") {
    AssertLegacyDataPath(Core);
    Core.DataPathMode = dpmLoadAndMergeDataAndCreateCache;
    // Rewritten so that the common parsing below reads a plain boolean: "both" ends with refresh
    // and writeCaches both true, while "only" refreshes and skips the cache file.
    params.SetParam("refreshluncaches", "true");
  }
  const std::string refreshText = params.TakeParam({"refreshluncaches"});
  bool refresh = false;
  bool writeCaches = true;
  if (refreshText == "only") {
    Log("Warning: Parameter refreshluncaches=only is deprecated, use refreshluncaches=both instead.");
    refresh = true;
    writeCaches = false;
  } else if (!refreshText.empty()) {
    refresh = StrToBool(refreshText);
  }

  // A profile run leaves here, before the audit entry is written and before an application is
  // opened.
  if (const std::string profilePath = params.TakeParam({"profilepath"}); !profilePath.empty()) {
    ProfileProject(IncludeTrailingPathDelimiter(profilePath), params);
    return;
  }

  TJSONObject audit;
  audit.Add("category", "Data access")
      .Add("task", "Generate cache")
      .Add("application", params.FindParam({"app", "project", "p"}))
      .Add("organization", params.FindParam({"organization", "o"}))
      .Add("loadData", refresh);
  if (mode == cmEnvironment) {
    TJSONObject release;
    release.Add("id", Core.EnvTagID());
    audit.Add("environment", Core.Environment()).AddObject("release", release);
    if (Core.DataPathMode == dpmCreateInstanceFromDataset) audit.Add("dataset", Core.Dataset());
  } else if (mode == cmWorkspace) {
    audit.Add("workspace", Core.Workspace()).Add("dataset", Core.Dataset());
  }
  // Written before the application is opened, so an attempt that fails while loading has its entry
  // too.
  Core.WriteAuditLogEntry(std::move(audit));

  auto application = std::make_unique<TApplication>(&Core);
  OpenOrganizationApplication(*application, Core, params, refresh ? ldRefreshAndInvalidateLUNCaches : ldForceDataRefresh,
                              0);
  // SaveCache takes ownership, so the application must not be used after the move. Without a cache
  // file to write, the data source tables are still initialised, because otherwise the refresh
  // would skip tables that opening left unloaded.
  if (writeCaches) {
    SaveCache(Core, std::move(application));
  } else {
    InitializeDatasourceTables(*application);
  }
}

}  // namespace DudizezAzevoz
