// Activating a local release in an environment: the checks, the preview with its verification hash
// over everything examined, and the apply that moves the rows, the environment tag and the
// environment's instance index.

#include "SysUtils.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "dataserver/UDataServer.h"
#include "dataserver/UInstalledBuilds.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "storage/UJsonMarkedFile.h"
#include "superadmin/UApplicationReleases.h"
#include "superadmin/UDatasetAuthentication.h"
#include "superadmin/UProjectModifications.h"
#include "superadmin/USuperAdmin.h"
#include "text/UStringRoutines.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace DudizezAzevoz {
namespace {

// The target of the reference; nothing when it does not exist. Other failures throw.
std::optional<git_oid> ReferenceTarget(const GitRepository& repository, const std::string& name, bool mustExist) {
  GitReference reference;
  GitResult found = reference.lookup(repository, name);
  // With mustExist the ignore call is skipped, so a missing reference remains an error and throws
  // below like any other failure.
  if (!mustExist && found.ignore(GIT_ENOTFOUND)) return std::nullopt;
  // A failed lookup throws its message here, when the result is settled.
  { const GitResult settled(std::move(found)); }
  // Null for a symbolic reference, which names another reference instead of an object. The pointer
  // belongs to the reference object, so the id is returned as a copy.
  const git_oid* target = git_reference_target(reference.ptr());
  if (target == nullptr) throw GitError("Error: Git: reference is symbolic: " + name);
  return *target;
}

TJSONObject ModuleList(const TScannedModules& modules) {
  TJSONObject list;
  for (const auto& [code, module] : modules) {
    TJSONObject entry;
    entry.Add("Code", code).Add("Name", module.Module.Name).Add("Config", module.FileName);
    list.AddObject(code, entry);
  }
  return list;
}

// The current project rows of the server's database, the one that the activation then writes: its
// ids mean those rows only.
TProjectModifications ReadProjectModifications(const TCore& core, const TScannedModules& oldModules,
                                               const TScannedModules& newModules) {
  // Called with empty lists for the table as it stands, and with the modules of both releases for
  // the changes to make.
  TSQLiteTransaction transaction = BeginServerAuthenticationTransaction(core, "getUserInformation");
  TProjectModifications result = GetProjectModifications(transaction, oldModules, newModules);
  // Ends the read here, before ApplyProjectModifications opens its own writing transaction.
  transaction.Commit();
  return result;
}

// For an id "ab12" the path is GitPathPrefix followed by "tag/ab12/". The closing slash matters,
// as callers append file names directly.
std::string ReleaseRoot(const std::string& id) { return std::string(GitPathPrefix) + "tag/" + id + "/"; }

}  // namespace

// Works in three ways. Interactive without newData, it checks the release and returns a preview
// with a hash, changing no row and no tag. With newData, the caller's document is applied if its
// hash still matches. Without newData and not interactive, the changes are worked out here and
// applied at once.
TJSONObject TSuperAdminBase::ActivateApplicationRelease(std::string environment, std::string /*releaseName*/,
                                                        std::string tagId, std::string newData, std::string verify,
                                                        bool interactive) {
  const std::vector<std::string>& environments = FCore->ServerSettings.Environments;
  // The name becomes part of a tag name and of a directory path below, so it has to be one of the
  // configured environments.
  if (std::find(environments.begin(), environments.end(), environment) == environments.end())
    throw lu::exception("Invalid environment: " + environment);
  if (!tagId.starts_with(LocalReleasePrefix)) throw lu::exception("Invalid tagid: " + tagId);

  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  // A missing tag is no error here: the environment has no release yet, and oldRef becomes
  // "<empty>". The release's own tag must exist, so the next lookup returns a target or throws and
  // can be dereferenced directly.
  const std::optional<git_oid> environmentTarget =
      ReferenceTarget(repository, "refs/tags/luenv/" + environment, false);
  const git_oid releaseTarget = *ReferenceTarget(repository, "refs/tags/" + tagId, true);
  const std::string newRef = GitOidToString(releaseTarget);
  const std::string oldRef = environmentTarget ? GitOidToString(*environmentTarget) : std::string("<empty>");

  const std::string buildVersion = StreamToString(*OpenPathStream(ReleaseRoot(newRef) + ".lu/buildver.txt"));
  // The release may come from anywhere: a name that is not one folder below "builds/" is never made
  // a path and counts as a build that is not installed.
  const bool installed = IsBuildFolderName(buildVersion) &&
                         !BuildVersion(*FCore, FCore->ConfigRoot() + "builds/" + buildVersion).empty();
  if (!installed) {
    // A development build goes on without the installed build and still writes the version text
    // into the index at the end.
    if (!IsDevBuild()) throw lu::exception("Build version needed for release missing or invalid.");
    if (interactive && !newData.empty())
      Log("Warning: Build version needed for release missing or invalid. (devmode override).");
  }

  // Read with empty lists, so no state is changed and no creation entry appears. Its document goes
  // into the hash, and its IdToCode decides later which row ids are accepted.
  TProjectModifications current = ReadProjectModifications(*FCore, {}, {});

  TStringMap linkedTags;
  // The environment itself is skipped, since its target is already in oldref. A linked environment
  // without a release adds nothing.
  for (const std::string& linked : FCore->EnvironmentGroup(environment)) {
    if (linked == environment) continue;
    const std::optional<git_oid> target = ReferenceTarget(repository, "refs/tags/luenv/" + linked, false);
    if (target) linkedTags[linked] = GitOidToString(*target);
  }

  // The hash covers what the decision rests on: both releases, the project rows and the releases
  // of the linked environments. If somebody renames a project between preview and apply, dbmods
  // has another text, the hash differs and the apply is refused.
  TJSONObject state;
  state.Add("oldref", oldRef).Add("newref", newRef).AddObject("dbmods", current.Document);
  state.Add("ltags", StringMapToJSON(linkedTags));
  const std::string hash = SHA1Hex(state.GetJSON());

  std::string modifications = newData;
  if (!newData.empty()) {
    if (verify != hash) throw lu::exception("Mid-air collision detected.");
  } else {
    // Scanned when no document was handed in. With newData the matching hash already says that the
    // release ids and linked tags are those of the preview.
    TScannedModules oldModules;
    // Without an earlier release the list stays empty, and no row is switched off.
    if (environmentTarget) oldModules = FCore->ScanApplications(ReleaseRoot(oldRef));
    const TScannedModules newModules = FCore->ScanApplications(ReleaseRoot(newRef));
    if (newModules.empty()) throw lu::exception("Cannot activate release without any modules in it.");
    // Linked environments must not hold the same application twice: if a linked "test" already
    // runs "shop", a new release containing "shop" is refused here.
    for (const auto& [linked, id] : linkedTags)
      for (const auto& entry : FCore->ScanApplications(ReleaseRoot(id)))
        if (newModules.contains(entry.first))
          throw lu::exception("Duplicate application code: '" + entry.first +
                              "' already exists in linked environment '" + linked + "'");
    if (interactive) {
      TJSONObject preview;
      preview.AddObject("oldmods", ModuleList(oldModules)).AddObject("newmods", ModuleList(newModules));
      preview.AddObject("dbmods", current.Document).Add("verify", hash);
      return preview;
    }
    // Reads the rows a second time, now with both module lists. A row added since the first read
    // is missing from current.IdToCode, and ApplyProjectModifications then refuses the document.
    modifications = ReadProjectModifications(*FCore, oldModules, newModules).Document.GetJSON();
  }

  rapidjson::Document document;
  ParseJson(document, modifications, JsonExpectObject, false);

  // The directory and both display names are settled before the apply, so that a failure in one of
  // them leaves rows and tag as they were.
  const std::string instances = FCore->ConfigRoot() + "datax/_instances/" + environment + "/";
  ForceDirectories(instances);
  const std::string oldName = environmentTarget ? ReleaseDisplayNameOfTag(repository, oldRef) : std::string();
  const std::string newName = ReleaseDisplayNameOfTag(repository, newRef);

  ApplyProjectModifications(document, current.IdToCode, ServerAuthenticationDatabasePath(*FCore), environment,
                            repository, releaseTarget, environmentTarget);

  // Follows the apply, so that the index names the release once its rows and tag are in place. The
  // callback sets two entries and leaves the others in the map alone.
  UpdateJsonMarkedFile(instances, "index", [&](std::map<std::string, std::string>& index) {
    index["build-other"] = buildVersion;
    index["envtagid-other"] = newRef;
  });

  TJSONObject oldRelease, newRelease, audit;
  oldRelease.Add("id", oldRef).Add("name", oldName);
  newRelease.Add("id", newRef).Add("name", newName);
  audit.Add("category", "Release").Add("task", "Activate application release").Add("environment", environment);
  audit.AddObject("old", oldRelease).AddObject("new", newRelease);
  FCore->WriteAuditLogEntry(std::move(audit));

  TJSONObject reply;
  reply.Add("success", true);
  return reply;
}

}  // namespace DudizezAzevoz
