/*
 * Removes installed builds that nothing names any more, and lets a running program protect its own
 * build. BuildsInUse gathers build names from git tags, instance files, workspaces and activations
 * into one set, and HandleTaskDeleteBuilds moves away the folders missing from it. Running
 * programs are covered separately by a lock on the build's "version.txt": HoldRunningBuild shares
 * it, and deletion needs it exclusively. The set is complete before the first folder moves, so an
 * exception while gathering leaves all builds in place.
 */
#include "dataserver/UBuildDeletion.h"

#include "SysUtils.h"
#include "UExceptions.h"
#include "UInstallLayout.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "dataserver/UInstalledBuilds.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "storage/UDirectory.h"
#include "storage/UFindFiles.h"
#include "storage/streams/UFileToString.h"

#include <git2/oid.h>
#include <git2/refs.h>
#include <git2/strarray.h>
#include <git2/tag.h>

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The leading "/" lets it be appended directly to a tag id, a commit id or a workspace path.
constexpr std::string_view BuildVersionFile = "/.lu/buildver.txt";

// The ids of the release and environment tags' targets, as 40 hexadecimal digits.
void AddTagTargets(const GitRepository& repository, std::set<std::string>& ids) {
  for (const char* pattern : {"lulocal/*", "lulocal-template/*", "luenv/*"}) {
    git_strarray names{};
    GitResult(git_tag_list_match(&names, pattern, repository.ptr()));
    // Copied so that the git array can be released before the lookups below, which may throw.
    std::vector<std::string> list(names.strings, names.strings + names.count);
    git_strarray_dispose(&names);
    for (const std::string& name : list) {
      GitReference reference;
      // The list holds bare tag names, while a reference lookup needs the full "refs/tags/" form.
      reference.lookup(repository, "refs/tags/" + name);
      ids.insert(GitOidToString(*git_reference_target(reference.ptr())));
    }
  }
}

// The whole content of a build reference in a release path; nothing when it cannot be opened.
void AddReleasedBuild(const std::string& path, std::set<std::string>& inUse) {
  // The content is taken unchanged and later compared with folder names, so it counts only when it
  // equals one exactly.
  if (const std::unique_ptr<TStream> stream = OpenPathStream(path, false)) inUse.insert(StreamToString(*stream));
}

// The builds that the releases, environments, instances, workspaces, services and instance indexes name.
std::set<std::string> BuildsInUse(TCore& core) {
  const std::string root = core.ConfigRoot();
  const std::string instances = root + "datax/_instances/";
  GitRepository repository;
  OpenWorkspaceRepository(core.CoreGit(), repository, "", 0);
  // A set, so that a commit carrying several tags is read only once.
  std::set<std::string> ids;
  AddTagTargets(repository, ids);
  for (const std::string& path : FindFiles(instances, TFindKind::Files, true))
    if (ExtractFileName(path) == "envtagid.txt") ids.insert(FileToBytes(instances + path));
  std::set<std::string> inUse;
  for (const std::string& id : ids) AddReleasedBuild("lu-git://tag/" + id + std::string(BuildVersionFile), inUse);

  const std::string workspaces = root + "workspaces/";
  for (const std::string& path : FindFiles(workspaces, TFindKind::Files, true)) {
    if (!path.ends_with(BuildVersionFile)) continue;
    // Both the file in the workspace and the one in its head commit count, as the two may name
    // different builds.
    inUse.insert(FileToBytes(workspaces + path));
    // For "team/ws1/.lu/buildver.txt" this cuts the 17 characters of the suffix and leaves
    // "team/ws1".
    const std::string workspace = path.substr(0, path.size() - BuildVersionFile.size());
    const git_oid head = WorkspaceHeadId(repository, workspace);
    AddReleasedBuild("lu-git://commit/" + GitOidToString(head) + std::string(BuildVersionFile), inUse);
  }

  for (const auto& [build, labels] : BuildActivations(core)) inUse.insert(build);

  for (const std::string& path : FindFiles(instances, TFindKind::Files, true)) {
    if (!ExtractFileName(path).ends_with(".index.json")) continue;
    TStringMap index;
    try {
      index = ParseJSONToStringMap(FileToBytes(instances + path));
    } catch (const lu::exception&) {
      // An index being rewritten or damaged names nothing it could be trusted for.
      continue;
    } catch (const FileError&) {
      continue;
    }
    for (const auto& [key, value] : index)
      if (key.starts_with("build-")) inUse.insert(value);
  }
  return inUse;
}

}  // namespace

// The caller must keep the returned lock, as destroying it ends the protection. Being shared, it
// allows several programs of one build at a time.
std::unique_ptr<OSApi::TFileUseLock> HoldRunningBuild() {
  const std::string folder = BuildFolder();
  if (folder.empty()) return nullptr;
  return OSApi::TFileUseLock::AcquireShared(folder + "version.txt");
}

TWebResponse HandleTaskDeleteBuilds(TCore* core) {
  const std::string builds = core->ConfigRoot() + "builds/";
  // Listed before the names in use are gathered: a build installed in the meantime is no candidate
  // and cannot be removed as unused.
  std::vector<std::string> candidates = FindFiles(builds, TFindKind::Folders, false);
  // Uploads keep their lock files in this folder; it is not a build.
  std::erase(candidates, "temp");
  const std::set<std::string> inUse = BuildsInUse(*core);
  TTempDir deletion("build-delete");
  for (const std::string& name : candidates) {
    if (inUse.contains(name)) continue;
    // A running program of the build shares this lock; Linux would rename its folder all the same.
    const std::string versionFile = builds + name + "/version.txt";
    // Held until the end of this pass of the loop, so it also covers the move below.
    const std::unique_ptr<OSApi::TFileUseLock> unused = OSApi::TFileUseLock::TryExclusive(versionFile);
    // A null lock stops the deletion only if "version.txt" exists; a folder without that file has
    // nothing to lock and is moved anyway. When the lock is refused, the move is not even tried.
    if ((FileExists(versionFile) && !unused) || !deletion.MoveIntoForDeletion(builds + name))
      Log("Warning: Failed to delete: " + name + ". This build might still be in use.");
  }
  TJSONObject reply;
  // Reported even when some builds had to stay; those appear only in the log.
  reply.Add("success", true);
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz
