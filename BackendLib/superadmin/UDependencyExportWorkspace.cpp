// The workspace that the dependency export writes into.

#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceCreation.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "service/UGit.h"

#include <git2.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

namespace {

const char* const ExportWorkspace = "ExportDependencies";

// The workspace of the user folder on a new branch holding one empty commit, without remote: an
// existing folder or branch is refused.
void CreateEmptyWorkspace(TCore& core, const std::string& userFolder, const std::string& name) {
  const std::string fullName = userFolder + "/" + name;
  const std::string folder = core.ConfigRoot() + "workspaces/" + fullName;
  if (std::filesystem::exists(folder)) throw lu::exception("Workspace " + name + " already exists.");
  GitRepository repository;
  OpenWorkspaceRepository(core.CoreGit(), repository, "", 0);
  const std::string reference = "refs/heads/" + fullName;
  {
    GitReference existing;
    // Any failure but "not found" is thrown when the result goes.
    GitResult found = existing.lookup(repository, reference);
    if (!found.ignore(-3) && found.code() == 0) throw lu::exception("Workspace git reference already exists.");
  }
  if (!ForceDirectories(folder)) throw lu::exception("Unable to create workspace directory.");
  GitTreeBuilder builder(repository);
  git_oid treeId;
  builder.write(treeId);
  GitTree tree;
  tree.lookup(repository, treeId);
  GitSignature signature;
  signature.now(core.UserSession.SuperAdminUserName, "lumora@localhost");
  GitCommit commit;
  commit.create(repository, "", signature, "Created workspace " + name, tree, {});
  GitReference created;
  git_oid commitId;
  git_oid_cpy(&commitId, git_commit_id(commit.ptr()));
  created.create(repository, reference, commitId, false, "create workspace: create local reference : " + fullName);
}

}  // namespace

std::string TSuperAdmin::GetDependencyExportDirectory() {
  TCore& core = *FCore;
  // Developers sign in as super administrators.
  const std::string userFolder = WorkspaceUserFolder(core);
  const std::string workspace = userFolder + "/" + ExportWorkspace;
  if (!IsValidWorkspaceName(workspace)) throw lu::exception("Not a valid workspace name.");
  try {
    CreateEmptyWorkspace(core, userFolder, ExportWorkspace);
  } catch (const std::runtime_error&) {
    // Made by an earlier export: it is used as it is.
  }
  const std::string directory = core.GetWorkspaceDirectory(workspace, 1);
  ForceDirectories(core.ConfigRoot() + "datax/_datasets/" + ExportWorkspace + "/_org/LUNCache/");
  core.SetWorkspaceStorageValue("workspace-dataset", workspace, ExportWorkspace, false);
  return directory;
}

}  // namespace DudizezAzevoz
