// The core's configuration modes: the mode derived from the selection members, the three
// selections that fill them once, the environment group and the application settings that a
// selection loads.

#include "core/UCore.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "core/UCoreGit.h"
#include "database/UInstances.h"
#include "database/UServerDataPaths.h"
#include "json/UParseJson.h"
#include <rapidjson/document.h>
#include "log/ULogging.h"
#include "lu/exception.h"
#include "osapi/OSFileLock.h"
#include "service/UGit.h"
#include "storage/streams/UFileToString.h"

#include <algorithm>

namespace DudizezAzevoz {

namespace {

// A plain name that the settings' "Environments" list; the name becomes a folder name.
bool IsConfiguredEnvironment(const TServerSettings& settings, const std::string& name) {
  return IsValidPlainName(name) &&
         std::find(settings.Environments.begin(), settings.Environments.end(), name) != settings.Environments.end();
}

// The refusal names the environment only; an installation whose settings say nothing about it
// needs to know which key chose it. Install scripts look for this text.
constexpr const char* DefaultEnvironmentHint =
    "Log: The environment comes from \"DefaultEnvironment\" in \"databases/ServerSettings.json\", which must "
    "name one of its \"Environments\" or be \"_legacy\".";

// Tab values name folders below the configuration root: each is checked before any path is made
// of it, so that no value reaches outside its folder.
void CheckOrganization(const std::string& organization) {
  if (!organization.empty() && organization != "_org" && !IsValidPlainName(organization))
    throw lu::exception("Invalid organization: " + organization);
}

}  // namespace

TConfigurationMode TCore::ConfigurationMode() const {
  // Requests of the console run before any tab has chosen a mode; one that reaches a mode query is
  // refused with its reason rather than as a broken invariant.
  if (!HasSelection()) throw lu::exception("No workspace, environment or instance is selected.");
  if (!FEnvironment.empty()) {
    LU_ASSERT_MSG(FWorkspace.empty(), "FWorkspace.empty()");
    LU_ASSERT_MSG(FDataset.empty() || DataPathMode == dpmCreateInstanceFromDataset,
                  "FDataset.empty() || DataPathMode == dpmCreateInstanceFromDataset");
    LU_ASSERT_MSG(!FEnvTagID.empty(), "!FEnvTagID.empty()");
    return FInstance.empty() ? cmEnvironment : cmInstance;
  }
  if (FWorkspace == "_none") {
    LU_ASSERT_MSG(FEnvTagID.empty(), "FEnvTagID.empty()");
    LU_ASSERT_MSG(FDataset.empty(), "FDataset.empty()");
    return cmLegacy;
  }
  LU_ASSERT_MSG(FEnvTagID.empty(), "FEnvTagID.empty()");
  LU_ASSERT_MSG(!FWorkspace.empty(), "!FWorkspace.empty()");
  return cmWorkspace;
}

std::string TCore::Workspace() const {
  LU_ASSERT_MSG(ConfigurationMode() == cmWorkspace, "ConfigurationMode() == cmWorkspace");
  if (!UserIsSuperAdmin() && FApplType != atDataServer) throw lu::exception("Only superadmins may open workspaces.");
  return FWorkspace;
}

std::string TCore::Environment() const {
  const TConfigurationMode mode = ConfigurationMode();
  LU_ASSERT_MSG(mode == cmEnvironment || mode == cmInstance, "ConfigurationMode() & (cmEnvironment | cmInstance)");
  return FEnvironment;
}

std::string TCore::EnvTagID() const {
  const TConfigurationMode mode = ConfigurationMode();
  LU_ASSERT_MSG(mode == cmEnvironment || mode == cmInstance, "ConfigurationMode() & (cmEnvironment | cmInstance)");
  return FEnvTagID;
}

std::string TCore::Dataset() const {
  const TConfigurationMode mode = ConfigurationMode();
  if (mode == cmWorkspace || (mode == cmEnvironment && DataPathMode == dpmCreateInstanceFromDataset)) return FDataset;
  throw lu::exception("Dataset only valid when using workspace.");
}

void TCore::SetDataset(const std::string& dataset) {
  LU_ASSERT_MSG(ConfigurationMode() == cmEnvironment && DataPathMode == dpmCreateInstanceFromDataset,
                "ConfigurationMode() == cmEnvironment && DataPathMode == dpmCreateInstanceFromDataset");
  if (!dataset.empty() && !IsValidDatasetName(dataset)) throw lu::exception("Invalid dataset: " + dataset);
  FDataset = dataset;
}

void TCore::SetAuthenticationDatabasePath(const std::string& path) { AuthenticationDatabase.SetPath(path); }

void TCore::SetWorkspace(const std::string& name, const std::string& dataset, const std::string& organization) {
  LU_ASSERT_MSG(!name.empty(), "!wsname.empty()");
  LU_ASSERT_MSG(FEnvironment.empty(), "FEnvironment.empty()");
  if (name == FWorkspace) return;
  LU_ASSERT_MSG(FWorkspace.empty(), "FWorkspace.empty()");
  if (name == "_none") {
    const std::string& environment = ServerSettings.DefaultEnvironment;
    if (environment != "_legacy" && !IsConfiguredEnvironment(ServerSettings, environment)) Log(DefaultEnvironmentHint);
    SetEnvironment(environment, "");
    return;
  }
  if (name.starts_with("_") || name.starts_with("*") || !IsValidWorkspaceName(name) ||
      !DirectoryExists(WorkspacePath(name)))
    throw lu::exception("Invalid workspace: " + name);
  const bool instanceData = dataset.starts_with("_instance_");
  if (instanceData) {
    const std::string rest = dataset.substr(std::string_view("_instance_").size());
    if (!rest.empty() && !IsValidServerDataPath(rest)) throw lu::exception("Invalid dataset: " + dataset);
  } else if (!dataset.empty() && (dataset.starts_with("_") || !IsValidDatasetName(dataset))) {
    throw lu::exception("Invalid dataset: " + dataset);
  }
  CheckOrganization(organization);

  if (instanceData) {
    LU_ASSERT_MSG(DataPathMode == dpmLegacy, "DataPathMode == dpmLegacy");
    DataPathMode = dpmOpenWorkspaceWithInstanceData;
  }
  FWorkspace = name;
  FDataset = dataset;
  LU_ASSERT_MSG(ConfigurationMode() == cmWorkspace, "ConfigurationMode() == cmWorkspace");

  std::string database = DatabasesPath() + "authentication.db";
  if (!dataset.empty() && !organization.empty()) {
    const std::string folder = DatasetsPath() + dataset + "/";
    if (FileExists(folder + organization + "/authentication.db"))
      database = folder + organization + "/authentication.db";
    else if (FileExists(folder + "authentication.db"))
      database = folder + "authentication.db";
  }
  SetAuthenticationDatabasePath(database);
  LoadApplicationSettings();
  CheckBuildVersion();
}

void TCore::SetEnvironment(const std::string& environment, const std::string& tagId) {
  LU_ASSERT_MSG(FWorkspace.empty(), "FWorkspace.empty()");
  LU_ASSERT_MSG(FEnvironment.empty(), "FEnvironment.empty()");
  if (environment == "_legacy") {
    FWorkspace = "_none";
    LU_ASSERT_MSG(ConfigurationMode() == cmLegacy, "ConfigurationMode() == cmLegacy");
    LoadApplicationSettings();
    SetAuthenticationDatabasePath(DatabasesPath() + "authentication.db");
    return;
  }
  if (!IsConfiguredEnvironment(ServerSettings, environment))
    throw lu::exception("Invalid environment: " + environment);
  // A web-live tab without a release cannot be served; only a data server looks one up.
  if (tagId.empty() && FApplType != atDataServer)
    throw lu::exception("No release selected for environment: " + environment);
  std::string target = environment;
  if (FApplType == atDataServer && tagId.empty()) {
    const auto link = ServerSettings.LinkedEnvironments.find(environment);
    if (link != ServerSettings.LinkedEnvironments.end()) target = link->second;
  }
  // A linked environment reads its applications from its own release and its data from the target.
  const std::string tag = tagId.empty() ? LookupEnvironmentTagId(environment) : tagId;
  FEnvironment = target;
  FEnvTagID = tag;
  LoadApplicationSettings();
  SetAuthenticationDatabasePath(DatabasesPath() + "authentication.db");
  const TConfigurationMode mode = ConfigurationMode();
  LU_ASSERT_MSG(mode == cmLegacy || mode == cmWorkspace || mode == cmEnvironment, "check asserts in ConfigurationMode()");
}

void TCore::SetInstance(const std::string& environment, const std::string& organization, const std::string& instance) {
  LU_ASSERT_MSG(FWorkspace.empty(), "FWorkspace.empty()");
  LU_ASSERT_MSG(FEnvironment.empty(), "FEnvironment.empty()");
  LU_ASSERT_MSG(FInstance.empty(), "FInstance.empty()");
  const std::string name = environment.empty() ? ServerSettings.DefaultEnvironment : environment;
  if (name == "_legacy") throw lu::exception("_legacy not compatible with instances");
  LU_ASSERT_MSG(!instance.empty() && instance != "/" && instance.back() == '/',
                "!instance.empty() && instance != \"/\" && instance.back() == '/'");
  if (!IsValidPlainName(name)) throw lu::exception("Invalid environment: " + name);
  // An instance id is "<run id>/<folder>/" below the organisation folder; the folder name holds
  // the percent-encoded module, so the steps are server-data path steps rather than plain names.
  // "./" is an instance made directly in the organisation folder.
  if (instance != "./" && (!IsValidServerDataPath(instance) || instance.starts_with("./")))
    throw lu::exception("Invalid instance: " + instance);
  CheckOrganization(organization);
  const std::string folder = FConfigRoot + "datax/_instances/" + name + "/" + organization + "/" + instance;
  // Taken before anything is read: a folder that a clean-up moved meanwhile fails the read below.
  FInstanceInUse = LockInstanceInUse(folder);
  const std::string tag = FileToBytes(folder + "envtagid.txt");
  FEnvTagID = tag;
  FEnvironment = name;
  FInstance = instance;
  LoadApplicationSettings();
  SetAuthenticationDatabasePath(DatabasesPath() + "authentication.db");
  LU_ASSERT_MSG(ConfigurationMode() == cmInstance, "ConfigurationMode() == cmInstance");
  LU_ASSERT_MSG(FApplType == atWebLive, "ApplType() == atWebLive");
  CheckBuildVersion();
}

std::vector<std::string> TCore::EnvironmentGroup(const std::string& environment) const {
  std::map<std::string, std::vector<std::string>> groups;
  for (const std::string& name : ServerSettings.Environments) groups[name] = {name};
  for (const auto& [linked, target] : ServerSettings.LinkedEnvironments) {
    if (linked != target) groups[target].push_back(linked);
  }
  std::string name = environment;
  const auto link = ServerSettings.LinkedEnvironments.find(environment);
  if (link != ServerSettings.LinkedEnvironments.end()) name = link->second;
  const auto group = groups.find(name);
  return group == groups.end() ? std::vector<std::string>() : group->second;
}

void TCore::LoadApplicationSettings() {
  LU_ASSERT(!ApplicationSettingsLoaded);
  ApplicationSettingsLoaded = true;
  // The core reads what the client reads: new key names, the server's facts and its override.
  const std::string text = GetProductSettingsJson(ResourcesPath(), "ApplicationSettings.json");
  if (text.empty()) return;
  rapidjson::Document document;
  ParseJson(document, text, JsonExpectObject, false);
  FTexts = JSONObjectToStringMap(document, "");
  FMailTexts = JSONObjectToStringMap(document, "MailTexts");
  if (document.HasMember("ExtraSettings"))
    Log("Warning: ExtraSettings in the application settings are no longer supported, you can use the 'texts' "
        "property in the application settings instead.");
}

}  // namespace DudizezAzevoz
