#pragma once

// The core object of the process: its kind, its configuration root and shared data root, the
// current user session, the process lock of the scheduler, the audit log entry point and the
// process's telemetry with its settings.

#include "core/UServerSettings.h"
#include "database/USchedulerDatabase.h"
#include "service/UTelemetry.h"
#include "storage/streams/UHashStream.h"
#include "translation/UTranslator.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TCore;
class TCoreGit;
class TJSONObject;
class TTableItemLocale;

enum TApplicationType : int32_t { atNotSet = 0, atWebLive = 1, atDataServer = 2 };

// Where applications and their data come from: the old projects folder, a designer's git workspace,
// a released environment (data-server runs), or an end user's instance of an environment.
enum TConfigurationMode : int32_t { cmLegacy = 0, cmWorkspace = 1, cmEnvironment = 2, cmInstance = 3 };
// How a data folder relates to a dataset or an instance.
enum TDataPathMode : int32_t {
  dpmLegacy = 0,
  dpmCreateInstanceFromDataset = 1,
  dpmLoadAndMergeDataAndCreateCache = 2,
  dpmOpenWorkspaceWithInstanceData = 3,
};

class TSQLiteDatabase;

// One application row of the project list.
struct TProjectInfo {
  bool OrganizationAccess = false;
  bool UserAccess = false;
  bool Reserved = false;
  std::string name;
  std::string code;
  // The project file below the applications root.
  std::string config;
  std::string fallback;
  std::string dbid;
  std::string image;
  std::string description;
  std::string moreinformation;
};

// Who the current request acts for; all texts are empty when nobody is logged in.
struct TUserSession {
  std::string ClientIp;
  std::string EndUserId;
  std::string EndUserName;
  std::string EndUserOrganizationId;
  // The organisation's code as given; "_org" stands for an empty one where a name is needed.
  std::string OrganizationCode;
  std::string SuperAdminUserId;
  std::string SuperAdminUserName;
  std::string SuperAdminDisplayName;
  std::string UserId;
  // What the login read of the user and the organisation; the system tables show it.
  bool HasUserInfo = false;
  std::string SessionUrl;
  std::string OrganizationId;
  std::string OrganizationName;
  std::string OrganizationFeatures;
  std::string DataCheckValue;
  std::string Login;
  std::string UserName;
  std::string Email;
  std::string UserCode;
  bool IsAdmin = false;
  bool MayPublishFavorites = false;
  // The codes of the departments the user has access to, comma-separated.
  std::string AuthList;
  std::string AuthType;
};

// The session of a user read from the authentication database: the user, the organisation and
// the codes of the departments the user has access to. userId names the user, or is "*sa" for the
// server acting on behalf of the user whose id the parameter "u" holds. Super-administrator and
// designer rights are never derived from it. "No authentication database.", "No user given for the
// session." and "Unknown user: " + id fail the call.
TUserSession GetSessionInfo(const TCore& core, const std::string& userId,
                            const std::map<std::string, std::string>& params);

class TCore : public ISchedulerContext, public ITelemetryContext {
 public:
  // sharedDataRoot is the server setting "SharedDataRoot": empty when the installation shares
  // nothing, relative values count from the configuration root.
  TCore(TApplicationType applicationType, std::string configRoot, std::string sharedDataRoot);
  ~TCore() override;
  TCore(const TCore&) = delete;
  TCore& operator=(const TCore&) = delete;

  TApplicationType ApplicationType() const { return FApplicationType; }
  TUserSession& UserSession() { return FUserSession; }
  const TUserSession& UserSession() const { return FUserSession; }
  // The session's organisation code, "_org" when it has none.
  std::string OrganizationCode() const;

  // "Invalid shared data root, it doesn't exist." when the shared data root is no folder;
  // "no shared lockdir" when the setting is empty or the root has no folder "_all".
  std::string SchedulerPath(const std::string& subfolder) override;
  std::string LocksPath() override;
  // The first call takes the process lock in "running" and keeps it until the core ends.
  std::string AcquireRunningLock() override;
  std::string InstallId() const override;
  std::string LockOrganizationCode() const override;

  const TTelemetrySettings& TelemetrySettings() const override { return FTelemetrySettings; }
  void SetTelemetrySettings(const TTelemetrySettings& settings) { FTelemetrySettings = settings; }
  std::string SessionSuperAdminUserId() const override { return FUserSession.SuperAdminUserId; }
  std::string SessionUserId() const override { return FUserSession.UserId; }
  // The one telemetry of the process.
  TTelemetry& Telemetry() { return FTelemetry; }

  // The folder of the resources that the applications share: "resources/" under the applications
  // root; empty in the legacy configuration mode, which has no applications root.
  std::string ResourcesPath() const;
  // Empty selects the legacy mode.
  void SetApplicationsRoot(std::string root) { FApplicationsRoot = std::move(root); }

  // Records one audit entry with the current session and time; never fails.
  void WriteAuditLogEntry(TJSONObject entry);

  // Makes the translator of a language from the text of its locale file.
  using TTranslatorFactory =
      std::function<std::unique_ptr<TTranslator>(const std::string& language, const std::string& localeJson)>;
  void SetTranslatorFactory(TTranslatorFactory factory);
  // The text in the locale item's language. The core keeps one translator and makes it again from the
  // item's initialized output whenever the item's output hash has changed. Without a locale item or a
  // translator factory the text comes back with its placeholders filled. The factory starts as the one that
  // reads the locale file's texts.
  std::string Translate(const std::string& text, TTableItemLocale* locale, const TTranslationVariables& variables = {});
  // The English text of a "!!" key the back end writes itself, with its {{name}} placeholders filled;
  // any other text unchanged. A "!!" key the map does not hold is a broken invariant.
  static std::string TranslateKey(const std::string& key, const TTranslationVariables& arguments = {});

  // --- Configuration modes and the paths of applications ---
  TConfigurationMode ConfigurationMode() const { return FConfigurationMode; }
  void SetConfigurationMode(TConfigurationMode mode) { FConfigurationMode = mode; }
  TDataPathMode DataPathMode() const { return FDataPathMode; }
  void SetDataPathMode(TDataPathMode mode) { FDataPathMode = mode; }
  // The configuration root, ending with "/".
  std::string ConfigRoot() const;
  // ConfigRoot + "workspaces/" + name + "/"; a user without a name has no workspace.
  std::string WorkspacePath(const std::string& name) const;
  // The core's handle into the git layer.
  TCoreGit& CoreGit() const;
  // Removes every stored designer choice of the workspace (the storage is not built yet).
  void ClearWorkspaceStorage(const std::string& workspace);
  // The workspace folder in cmWorkspace; "lu-git://tag/<tag id>/" in cmEnvironment and cmInstance;
  // "unknown configuration." otherwise.
  std::string ApplicationsRoot() const;
  // The open workspace (asserts cmWorkspace).
  std::string Workspace() const;
  void SetWorkspace(std::string name) { FWorkspace = std::move(name); }
  // Only in cmWorkspace, or in cmEnvironment with dpmCreateInstanceFromDataset; else
  // "Dataset only valid when using workspace.".
  std::string Dataset() const;
  void SetDataset(std::string name) { FDataset = std::move(name); }
  // The environment's name and release tag id (assert cmEnvironment or cmInstance).
  std::string Environment() const;
  std::string EnvTagID() const;
  void SetEnvironment(std::string name, std::string tagId);
  // ConfigRoot + "datax/_instances/" + environment + "/" + organisation code + "/" + the instance
  // folder (asserts cmInstance).
  std::string InstanceDataPath() const;
  // The instance folder name; "/" is appended when missing.
  void SetInstanceFolder(std::string folder);
  const std::string& RunId() const { return FRunId; }
  // The server data folder, ending with "/"; empty until the server's configuration sets it.
  std::string ServerDataPath() const { return FServerDataPath; }
  void SetServerDataPath(std::string path) { FServerDataPath = std::move(path); }
  // The folder of shared organisation data, ending with "/": for an empty share id the configuration
  // root + "datax/"; otherwise the shared data root setting (relative to the configuration root),
  // which must be a folder. Throws "Shared data root only supported for environments." (a share id
  // other than "*" outside cmEnvironment), "Invalid shared data root." (no setting) and "Invalid
  // shared data root, it doesn't exist.".
  std::string SharedDataRoot(const std::string& shareId) const;
  // The session's organisation code as a folder name ("_org" when it has none).
  std::string UserOrganizationCodeDir() const { return OrganizationCode(); }
  // The oldest shared data an organisation union accepts, in hours: the per-process override when it
  // is 0 or more, else the server setting "SharedDataMaxAgeHours"; 0 or less accepts any age.
  int32_t SharedDataMaxAgeHoursOverride = -1;
  int32_t SharedDataMaxAgeHoursSetting = 0;
  int32_t SharedDataMaxAgeHours() const {
    return SharedDataMaxAgeHoursOverride >= 0 ? SharedDataMaxAgeHoursOverride : SharedDataMaxAgeHoursSetting;
  }
  void SetRunId(std::string runId) { FRunId = std::move(runId); }
  // The applications visible in the current mode; the option bits belong to the provider. Without a
  // provider the list is empty.
  using TProjectListProvider = std::function<std::vector<TProjectInfo>(int32_t options)>;
  std::vector<TProjectInfo> GetProjectList(int32_t options) const;
  void SetProjectListProvider(TProjectListProvider provider) { FProjectListProvider = std::move(provider); }
  // The session has developer rights: its developer flag is set and a user is logged in.
  bool DeveloperRights() const { return FDeveloperSession && !FUserSession.UserId.empty(); }
  void SetDeveloperSession(bool developer) { FDeveloperSession = developer; }
  bool UserIsSuperAdmin() const { return !FUserSession.SuperAdminUserId.empty(); }
  // Whether the project file may be written.
  bool SavingAllowed() const;
  // Refuses to save when the workspace's ".lu/buildver.txt" names a build other than the running one.
  void CheckWorkspaceBuild(const std::string& workspace) const;
  // The build folder name of the running program; empty outside an installation.
  void SetProgramBuild(std::string build) { FProgramBuild = std::move(build); }
  // The application settings; a missing key reads as empty.
  std::map<std::string, std::string> ApplicationSettings;
  std::string ApplicationSetting(const std::string& key) const;
  TServerSettings ServerSettings;
  // The authentication database; none until one is attached.
  TSQLiteDatabase* AuthenticationDatabase() const { return FAuthenticationDatabase; }
  void SetAuthenticationDatabase(TSQLiteDatabase* database) { FAuthenticationDatabase = database; }
  // Reads a whole file of the version store ("lu-git://..."); none until the git layer is attached.
  std::function<std::string(const std::string& path)> VersionStoreReader;
  // A read stream for a path: "lu-git://" paths through VersionStoreReader ("Reading from the
  // version store is not available: <path>" without one), others as files.
  std::unique_ptr<TStream> OpenPathStream(const std::string& path) const;

 private:
  TConfigurationMode FConfigurationMode = cmLegacy;
  TDataPathMode FDataPathMode = dpmLegacy;
  std::string FWorkspace;
  std::string FDataset;
  std::string FEnvironment;
  std::string FEnvTagID;
  std::string FInstanceFolder;
  std::string FRunId;
  std::string FServerDataPath;
  std::string FProgramBuild;
  bool FDeveloperSession = false;
  TProjectListProvider FProjectListProvider;
  TSQLiteDatabase* FAuthenticationDatabase = nullptr;

  TApplicationType FApplicationType;
  std::string FConfigRoot;
  std::string FSharedDataRoot;
  std::string FApplicationsRoot;
  TUserSession FUserSession;
  std::unique_ptr<TProcessLock> FRunningLock;
  TTelemetrySettings FTelemetrySettings;
  TTelemetry FTelemetry{*this};
  TTranslatorFactory FTranslatorFactory;
  std::unique_ptr<TTranslator> FTranslator;
  THash128 FTranslatorHash{};
  std::unique_ptr<TCoreGit> FCoreGit;
};

}  // namespace DudizezAzevoz
