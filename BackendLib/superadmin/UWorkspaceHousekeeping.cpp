// The workspace page's list of the signed-in super administrator's workspaces with the installed
// builds, and renaming and closing a workspace.

#include "superadmin/USuperAdmin.h"

#include "SysUtils.h"
#include "UInstallLayout.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "dataserver/UInstalledBuilds.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "osapi/OSApi.h"
#include "service/UGit.h"
#include "storage/UFindFiles.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/UWorkspaceCreation.h"
#include "text/UStringRoutines.h"

#include <git2.h>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Whether the program's path is the one the file system stores; Linux keeps names exactly as
// written, so an existing path is its own stored form and a missing one has none.
bool ExecutablePathStoredAsReported() {
  const std::string executable = GetInstallLayout().FExecutable;
  const std::string stored = FileExists(executable) ? AbsolutePathName(executable) : std::string();
  return NormalizePath(executable) == NormalizePath(stored);
}

// The branch of the workspace, moved to the new name without replacing one; its target is kept
// for moving it back.
git_oid RenameBranch(const GitRepository& repository, const std::string& from, const std::string& to) {
  GitReference branch;
  {
    GitResult found = branch.lookup(repository, "refs/heads/" + from);
    if (found.ignore(GIT_ENOTFOUND)) throw lu::exception("Cannot find workspace reference");
  }  // any other failure throws here
  const git_oid target = *git_reference_target(branch.ptr());
  GitReference renamed;
  {
    const GitResult result(
        git_reference_rename(renamed.slot(), branch.ptr(), ("refs/heads/" + to).c_str(), 0, "rename workspace"));
  }
  return target;
}

// Moves the branch back while it still points where the rename left it.
void RenameBranchBack(const GitRepository& repository, const std::string& from, const std::string& to,
                      const git_oid& target) {
  GitReference branch;
  { GitResult found = branch.lookup(repository, "refs/heads/" + from); }
  const git_oid* now = git_reference_target(branch.ptr());
  if (now == nullptr || !git_oid_equal(now, &target)) throw lu::exception("Workspace reference changed meanwhile");
  GitReference restored;
  const GitResult result(
      git_reference_rename(restored.slot(), branch.ptr(), ("refs/heads/" + to).c_str(), 0, "rename workspace"));
}

}  // namespace

std::vector<std::string> TSuperAdminBase::ListUserWorkspaces() const {
  const std::string prefix = WorkspaceUserFolder(*FCore);
  std::vector<std::string> names;
  for (const std::string& folder : FindFiles(FCore->WorkspacePath(prefix), TFindKind::Folders, false))
    if (IsValidPlainName(folder)) names.push_back(prefix + "/" + folder);
  // In name order, as the folder listing the console was made for gives them, not the file system's.
  std::sort(names.begin(), names.end());
  return names;
}

TJSONObject TSuperAdmin::GetWorkspacesInfo() {
  TJSONObject reply;
  reply.Add("workspaces", ListUserWorkspaces());
  reply.AddArray("builds", InstalledBuildsJson(*FCore));
  if (!ExecutablePathStoredAsReported())
    reply.Add("message", "Executable path reported with wrong case, the webserver root is probably misconfigured.");
  return reply;
}

void TSuperAdmin::RenameWorkspace(const std::string& name, const std::string& newName) {
  TCore& core = *FCore;
  if (!IsValidPlainName(newName))
    throw lu::exception("Workspace names can only contain alphanumeric characters (spaces are not allowed).");
  // The old name becomes part of paths that move: "../x" or a bare folder must never get that far.
  if (!IsValidWorkspaceName(name)) throw lu::exception("Not a valid workspace name.");
  const std::string folder = core.WorkspacePath(name);
  if (!DirectoryExists(folder)) throw lu::exception("Workspace doesn't exist: " + name);
  const std::string newFullName = WorkspaceUserFolder(core) + "/" + newName;
  const std::string staging = core.WorkspacePath(name + ".ren");
  const std::string target = core.WorkspacePath(newFullName);
  if (!RenameFileWithRetries(folder, staging)) throw lu::exception("Unable to rename the workspace directory.");
  const auto folderBack = [&] { (void)RenameFileWithRetries(staging, folder); };
  GitRepository repository;
  git_oid head;
  try {
    OpenWorkspaceRepository(core.CoreGit(), repository, "", 0);
    head = RenameBranch(repository, name, newFullName);
  } catch (...) {
    folderBack();
    throw;
  }
  // The owner folder of a workspace taken over from another owner may not exist yet.
  if (!ForceDirectories(ExtractFilePath(NormalizePath(target))) || !RenameFileWithRetries(staging, target)) {
    // Branch and folder go back together, so the workspace stays whole under its old name.
    try {
      RenameBranchBack(repository, newFullName, name, head);
    } catch (const std::exception&) {
      // The folder goes back all the same; the error below is the one the user acts on.
    }
    folderBack();
    throw lu::exception("Unable to rename the temporary workspace directory.");
  }
  // The caches go only once the workspace has its new name: a failed rename keeps them.
  DeleteWorkspaceCaches(core.CoreGit(), name);
  core.ClearWorkspaceStorage(name);
}

void TSuperAdmin::CloseWorkspace(const std::string& name) { DeleteWorkspace(FCore->CoreGit(), name); }

TWebResponse TSuperAdmin::WorkspaceTaskGetInfo(const TStringMap&, TRequestUpdateSet*) {
  return TWebResponse(GetWorkspacesInfo());
}

TWebResponse TSuperAdmin::WorkspaceTaskRename(const TStringMap& params, TRequestUpdateSet*) {
  RenameWorkspace(RequestParameter(params, "name"), RequestParameter(params, "newname"));
  return SuccessReply();
}

TWebResponse TSuperAdmin::WorkspaceTaskClose(const TStringMap& params, TRequestUpdateSet*) {
  CloseWorkspace(RequestParameter(params, "name"));
  return SuccessReply();
}

}  // namespace DudizezAzevoz
