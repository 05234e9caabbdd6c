// The core's configuration modes and the folders of applications and their data.

#include "core/UCore.h"

#include "SysUtils.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "UAssert.h"
#include "core/UCoreGit.h"
#include "lu/exception.h"
#include "storage/streams/UFileToString.h"

#include <utility>

namespace DudizezAzevoz {

std::string TCore::ConfigRoot() const { return IncludeTrailingPathDelimiter(FConfigRoot); }

std::string TCore::WorkspacePath(const std::string& name) const {
  LU_ASSERT_MSG(!name.empty(), "a user without a username cannot have a workspace");
  return ConfigRoot() + "workspaces/" + name + "/";
}

TCoreGit& TCore::CoreGit() const {
  LU_ASSERT_MSG(FCoreGit != nullptr, "FCoreGit");
  return *FCoreGit;
}

void TCore::ClearWorkspaceStorage(const std::string&) {}

std::string TCore::ApplicationsRoot() const {
  switch (FConfigurationMode) {
    case cmWorkspace:
      return IncludeTrailingPathDelimiter(FApplicationsRoot);
    case cmEnvironment:
    case cmInstance:
      return "lu-git://tag/" + FEnvTagID + "/";
    default:
      throw lu::exception("unknown configuration.");
  }
}

std::string TCore::Workspace() const {
  LU_ASSERT(FConfigurationMode == cmWorkspace);
  return FWorkspace;
}

std::string TCore::Dataset() const {
  if (FConfigurationMode == cmWorkspace ||
      (FConfigurationMode == cmEnvironment && FDataPathMode == dpmCreateInstanceFromDataset))
    return FDataset;
  throw lu::exception("Dataset only valid when using workspace.");
}

std::string TCore::Environment() const {
  LU_ASSERT(FConfigurationMode == cmEnvironment || FConfigurationMode == cmInstance);
  return FEnvironment;
}

std::string TCore::EnvTagID() const {
  LU_ASSERT(FConfigurationMode == cmEnvironment || FConfigurationMode == cmInstance);
  return FEnvTagID;
}

void TCore::SetEnvironment(std::string name, std::string tagId) {
  FEnvironment = std::move(name);
  FEnvTagID = std::move(tagId);
}

void TCore::SetInstanceFolder(std::string folder) { FInstanceFolder = IncludeTrailingPathDelimiter(folder); }

std::string TCore::InstanceDataPath() const {
  LU_ASSERT(FConfigurationMode == cmInstance);
  return ConfigRoot() + "datax/_instances/" + FEnvironment + "/" + OrganizationCode() + "/" + FInstanceFolder;
}

std::vector<TProjectInfo> TCore::GetProjectList(int32_t options) const {
  if (!FProjectListProvider) return {};
  return FProjectListProvider(options);
}

bool TCore::SavingAllowed() const {
  if (FApplicationType == atDataServer) return true;
  if (!DeveloperRights()) return false;
  switch (FConfigurationMode) {
    case cmLegacy:
    case cmEnvironment:
    case cmInstance:
      return false;
    case cmWorkspace:
      return !UserIsSuperAdmin() && FDataPathMode != dpmOpenWorkspaceWithInstanceData;
    default:
      throw lu::exception("unknown configuration.");
  }
}

void TCore::CheckWorkspaceBuild(const std::string& workspace) const {
  if (FConfigurationMode != cmWorkspace) return;
  LU_ASSERT(workspace.empty() || workspace == Workspace());
  const std::string file = ApplicationsRoot() + ".lu/buildver.txt";
  const std::string recorded = FileExists(file) ? FileToBytes(file) : std::string();
  if (recorded.empty() || FProgramBuild.empty() || recorded == FProgramBuild) return;
  throw lu::exception("Unable to save: Build was changed, reload your developer UI.\n\nTrying to save using build '" +
                      FProgramBuild + "' while workspace is configured to use '" + recorded + "'");
}

std::string TCore::ApplicationSetting(const std::string& key) const {
  const auto it = ApplicationSettings.find(key);
  return it == ApplicationSettings.end() ? std::string() : it->second;
}

std::unique_ptr<TStream> TCore::OpenPathStream(const std::string& path) const {
  if (path.starts_with("lu-git://")) {
    if (!VersionStoreReader) throw lu::exception("Reading from the version store is not available: " + path);
    return std::make_unique<TStringStream>(VersionStoreReader(path));
  }
  return std::make_unique<TFileStream>(path, fmOpenRead);
}

}  // namespace DudizezAzevoz
