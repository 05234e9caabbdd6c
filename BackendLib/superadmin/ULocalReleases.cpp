#include "superadmin/ULocalReleases.h"

#include "UAssert.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "log/ULogging.h"
#include "service/UGit.h"
#include "service/UTaskTable.h"
#include "superadmin/UApplicationReleases.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/UInstanceLogText.h"
#include "superadmin/USuperAdmin.h"

#include <git2.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace DudizezAzevoz {

namespace {

namespace fs = std::filesystem;

std::string WholeFile(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string LocalReference(const std::string& id) { return "refs/tags/" + std::string(LocalReleasePrefix) + id; }

}  // namespace

void DeleteUnusedReleaseReferences(const GitRepository& repository, const std::set<std::string>& used,
                                   const std::function<void(const std::string& id)>& deleted) {
  std::vector<git_oid> usedObjects;
  for (const std::string& id : used) usedObjects.push_back(ParseGitOid(id));
  for (const std::string& name : GitTag::list_match(repository, std::string(LocalReleasePrefix) + "*")) {
    const std::string id = name.substr(LocalReleasePrefix.size());
    if (used.contains(id)) continue;
    GitReference reference;
    GitResult(reference.lookup(repository, "refs/tags/" + name));
    reference.remove();
    deleted(id);
  }
  size_t i = 0;
  for (const std::string& id : used) {
    const git_oid& object = usedObjects[i++];
    GitReference reference;
    {
      GitResult found = reference.lookup(repository, LocalReference(id));
      if (!found.ignore(GIT_ENOTFOUND)) continue;  // present: left as it is
    }
    GitReference made;
    GitResult created = made.create(repository, LocalReference(id), object, false, "recreate local tag");
    if (created.ignore(GIT_EEXISTS)) Log("Error: Failed to recreate release: " + id + ".");
  }
}

TWebResponse TSuperAdmin::DeleteUnusedLocalReleases() {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  std::set<std::string> used;
  CollectEnvironmentReleaseIds(repository, used);
  CollectWorkspaceBaseReleaseIds(used);
  CollectInstanceEnvTagIds(used);
  std::set<std::string> removed;
  // The deleted releases are reported however the task ends; a failure of the report itself is
  // passed on only when no other failure is under way.
  const auto report = [&] {
    for (const std::string& id : removed) {
      TJSONObject release;
      release.Add("id", id);
      release.Add("name", ReleaseDisplayNameOfTag(repository, id));
      TJSONObject entry;
      entry.Add("category", "Release");
      entry.Add("task", "Delete application release");
      entry.AddObject("release", release);
      FCore->WriteAuditLogEntry(std::move(entry));
    }
  };
  try {
    DeleteUnusedReleaseReferences(repository, used, [&](const std::string& id) { removed.insert(id); });
  } catch (...) {
    try {
      report();
    } catch (const std::exception& error) {
      Log(std::string("Error: ") + error.what());
    }
    throw;
  }
  report();
  return SuccessReply();
}

void TSuperAdmin::CollectEnvironmentReleaseIds(const GitRepository& repository, std::set<std::string>& ids) {
  for (const std::string& environment : FCore->ServerSettings.Environments) {
    GitReference reference;
    {
      GitResult found = reference.lookup(repository, "refs/tags/luenv/" + environment);
      if (found.ignore(GIT_ENOTFOUND)) continue;
    }
    if (const git_oid* target = git_reference_target(reference.ptr())) ids.insert(GitOidToString(*target));
  }
}

void TSuperAdmin::CollectWorkspaceBaseReleaseIds(std::set<std::string>& ids) {
  const fs::path workspaces = fs::path(FCore->ConfigRoot()) / "workspaces";
  std::error_code error;
  if (!fs::is_directory(workspaces, error)) return;
  for (fs::recursive_directory_iterator it(workspaces, error), end; !error && it != end; it.increment(error)) {
    if (!it->path().string().ends_with("baseapp.txt") || !it->is_regular_file(error)) continue;
    // "<branch>/<tag name>:lulocal/<id>", the whole text as written.
    const std::vector<std::string> parts = SplitAtColonsAndSlashes(WholeFile(it->path()));
    LU_ASSERT_MSG(parts.size() == 4, "Base app should consist of name and reference to release");
    ids.insert(parts[3]);
  }
}

void TSuperAdmin::CollectInstanceEnvTagIds(std::set<std::string>& ids) {
  const fs::path instances = fs::path(FCore->ConfigRoot()) / "datax" / "_instances";
  std::error_code error;
  if (!fs::is_directory(instances, error)) return;
  for (fs::recursive_directory_iterator it(instances, error), end; !error && it != end; it.increment(error))
    if (it->path().filename() == "envtagid.txt" && it->is_regular_file(error)) ids.insert(WholeFile(it->path()));
}

namespace {

// The local releases page's tasks on one request.
struct TLocalReleasesTasks {
  TSuperAdmin& Admin;
  TCore& Core;
  IUploadedFileSource* Uploads;
  const TStringMap& Params;

  TWebResponse Delete() { return Admin.DeleteUnusedLocalReleases(); }
  TWebResponse Download() { return CreateApplicationReleaseZipFromTagId(RequestParameter(Params, "tagid"), Core); }
  TWebResponse GetInfo() {
    TJSONObject reply;
    reply.AddArray("localApplicationReleases", Admin.ListLocalReleases());
    reply.Add("environments", Core.ServerSettings.Environments);
    return TWebResponse(std::move(reply));
  }
  TWebResponse ImportRemote() {
    std::string remote = RequestParameter(Params, "remote");
    const std::string workspace = RequestParameter(Params, "workspacename");
    if (remote.empty() && !workspace.empty()) remote = ReadWorkspaceRemote(Core.CoreGit(), workspace).remote;
    Admin.ImportReleaseFromRemote(remote, RequestParameter(Params, "tag"));
    return SuccessReply();
  }
  TWebResponse Upload() {
    // Releases are named by their tag objects, so an archive never stands in for another release.
    if (RequestParameter(Params, "overwrite") == "check") {
      TJSONObject reply;
      reply.AddArray("exists", TJSONArray());
      return TWebResponse(std::move(reply));
    }
    std::optional<TUploadedFile> archive = Uploads ? Uploads->TakeUploadedFile() : std::nullopt;
    if (!archive) throw lu::exception("No release archive uploaded.");
    Admin.ImportReleaseFromDisk(*archive->Stream);
    return SuccessReply();
  }
  TWebResponse Activate() {
    return TWebResponse(Admin.ActivateApplicationRelease(RequestParameter(Params, "envname"), "",
                                                         RequestParameter(Params, "tagid"),
                                                         RequestParameter(Params, "newdata"),
                                                         RequestParameter(Params, "verify"), true));
  }
};

}  // namespace

TWebResponse TSuperAdmin::HandleLocalApplicationReleasesQuery(const TStringMap& params, TRequestUpdateSet*) {
  struct TTask {
    const char* Name;
    TWebResponse (TLocalReleasesTasks::*Member)();
  };
  static const TTask tasks[] = {
#define LOCAL_RELEASES_TASK(name, member, parameters) {name, &TLocalReleasesTasks::member},
#include "superadmin/ULocalReleasesTasks.def"
  };
  const std::string task = RequestParameter(params, "task");
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) throw lu::exception("Unknown localApplicationReleases task: " + task);
  TLocalReleasesTasks request{*this, *FCore, FUploads, params};
  return (request.*found->Member)();
}

}  // namespace DudizezAzevoz
