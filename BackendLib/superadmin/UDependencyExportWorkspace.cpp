// The workspace that the dependency export writes into.

#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceCreation.h"

#include "SysUtils.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "lu/exception.h"

#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

namespace {

const char* const ExportWorkspace = "ExportDependencies";

}  // namespace

std::string TSuperAdmin::GetDependencyExportDirectory() {
  TCore& core = *FCore;
  // Developers sign in as super administrators.
  const std::string workspace = WorkspaceUserFolder(core) + "/" + ExportWorkspace;
  // Without a login the name would lack its user folder and land beside the users' folders.
  if (!IsValidWorkspaceName(workspace)) throw lu::exception("Not a valid workspace name.");
  try {
    CreateWorkspace(ExportWorkspace, NoRemote, "");
  } catch (const std::runtime_error&) {
    // Made by an earlier export: it is used as it is.
  }
  const std::string directory = core.GetWorkspaceDirectory(workspace, 1);
  // Under the data-set root that the workspace's opening reads, moved by "DevDatasetPath".
  ForceDirectories(core.DatasetsPath() + ExportWorkspace + "/_org/LUNCache/");
  core.SetWorkspaceStorageValue("workspace-dataset", workspace, ExportWorkspace, false);
  return directory;
}

}  // namespace DudizezAzevoz
