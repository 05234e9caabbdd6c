#pragma once

// The core object of the process: its kind, its configuration root with the server settings, the
// credential store and the two administration databases, the configuration mode that one selection
// fixes, the folders of that mode, the shared lock folder with the running lock, the build version
// of the applications, the designer's per-user storage, the user session, the audit log entry point,
// the process's telemetry and the cached translator.

#include "authentication/UUserSession.h"
#include "core/UServerSettings.h"
#include "database/USQLiteDatabase.h"
#include "database/USchedulerDatabase.h"
#include "json/UJSONRoutines.h"
#include "lu/constmapview.h"
#include "model/UApplicationModules.h"
#include "service/UTelemetry.h"
#include "service/UWebResponse.h"
#include "storage/streams/UHashStream.h"
#include "translation/UTranslator.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace OSApi {
class TFileUseLock;
}

namespace DudizezAzevoz {

class ICredentialStore;
class TCore;
class TCoreGit;
class TJSONObject;
class TTesterDatabase;
struct TApplicationIssue;

enum TApplicationType : int32_t { atNotSet = 0, atWebLive = 1, atDataServer = 2 };

// Where applications and their data come from: the old projects folder, a designer's git workspace,
// a released environment, or an end user's instance of an environment.
enum TConfigurationMode : int32_t { cmLegacy = 0, cmWorkspace = 1, cmEnvironment = 2, cmInstance = 3 };
// How a data folder relates to a dataset or an instance.
enum TDataPathMode : int32_t {
  dpmLegacy = 0,
  dpmCreateInstanceFromDataset = 1,
  dpmLoadAndMergeDataAndCreateCache = 2,
  dpmOpenWorkspaceWithInstanceData = 3,
};

// One application of the list a user chooses from.
struct TProjectInfo {
  // The session's organisation, and its user, have access.
  bool OrgAccess = false;
  bool UserAccess = false;
  // False for a module that has no row in the project table.
  bool InDatabase = true;
  // A plain text or a translation key.
  std::string Name;
  // The application (module) code.
  std::string Code;
  // The application file below the applications root.
  std::string Config;
  std::string Fallback;
  // The row's project id.
  std::string Id;
  // Usually a data URI.
  std::string Image;
  std::string Description;
  std::string MoreInformation;
};

// One module found by a scan, with the application file that defines it relative to the scanned root.
struct TScannedModule {
  TModuleSettings Module;
  std::string FileName;
};
// By module code.
using TScannedModules = std::map<std::string, TScannedModule>;

// Bits of the options of a project list.
inline constexpr int32_t ProjectListWithInactive = 1;
inline constexpr int32_t ProjectListWithModuleTexts = 2;

// The lower folders reach the core through ISchedulerContext and ITelemetryContext; nothing else is
// virtual. Neither copied nor moved. The mode is never stored: it follows from the selection members,
// which SetWorkspace, SetEnvironment and SetInstance fill once.
class TCore : public ISchedulerContext, public ITelemetryContext {
 public:
  // The configuration root is the installation root of the published layout. A settings text
  // replaces "databases/ServerSettings.json". Throws "Invalid ConfigRoot: '<root>'" for a missing
  // root.
  explicit TCore(TApplicationType applType, const std::optional<std::string>& serverSettingsText = std::nullopt);
  ~TCore() override;
  TCore(const TCore&) = delete;
  TCore& operator=(const TCore&) = delete;

  TApplicationType ApplType() const { return FApplType; }

  // --- Small accessors ---
  // The configuration root, ending in "/".
  std::string ConfigRoot() const { return FConfigRoot; }
  // The configuration root cleaned, without the trailing "/"; identifies the installation.
  std::string CleanConfigRoot() const;
  std::string DatabasesPath() const { return FConfigRoot + "databases/"; }
  // The "ReportBugPath" setting ending in "/"; empty when not set.
  std::string ReportBugPath() const;
  // The "SendMailReportId" setting, else the configuration root's last folder name.
  std::string MailReportId() const;
  // The session's organisation code, "_org" when it has none.
  std::string OrganizationCode() const;
  std::string OrganizationId() const { return UserSession.OrganizationId; }
  std::string UserId() const { return UserSession.UserId; }
  std::string UserLogin() const { return UserSession.Login; }
  std::string ClientAddress() const { return UserSession.ClientIp; }
  // The session belongs to a superadmin: its superadmin login is set.
  bool UserIsSuperAdmin() const { return !UserSession.SuperAdminUserName.empty(); }
  // The session may use the designer: designer mode and a superadmin session.
  bool DeveloperRights() const { return DesignerMode && UserIsSuperAdmin(); }
  // The core's handle into the git layer.
  TCoreGit& CoreGit() const;
  // The authentication database once a selection has set its path, else null.
  TSQLiteDatabase* SelectedAuthenticationDatabase() const {
    return AuthenticationDatabase.Path().empty() ? nullptr : &AuthenticationDatabase;
  }
  // The store chosen from the "CredentialStore" setting; never null.
  ICredentialStore& CredentialStore() const { return *FCredentialStore; }

  // --- Configuration modes ---
  // Whether a selection has been made.
  bool HasSelection() const { return !FWorkspace.empty() || !FEnvironment.empty(); }
  // Derived from the selection members; asserts that they are consistent. An unselected core throws
  // "No workspace, environment or instance is selected.".
  TConfigurationMode ConfigurationMode() const;
  // The open workspace; "Only superadmins may open workspaces." unless the session is a superadmin's
  // or the process is a data server.
  std::string Workspace() const;
  // The environment's name and release tag id (environment and instance modes).
  std::string Environment() const;
  std::string EnvTagID() const;
  // In workspace mode, or in environment mode with dpmCreateInstanceFromDataset; else
  // "Dataset only valid when using workspace.".
  std::string Dataset() const;
  // A data server's cache generation: an environment process carries a dataset.
  void SetDataset(const std::string& dataset);
  // "_none" selects the default environment ("_legacy": legacy mode). Otherwise a workspace folder
  // under "workspaces/", with a dataset ("_instance_..." runs on instance data) and an organisation
  // code that choose the authentication database.
  void SetWorkspace(const std::string& name, const std::string& dataset, const std::string& organization);
  // "_legacy" selects legacy mode; other names must be configured environments. Without tag id a
  // data server looks up the environment's current release.
  void SetEnvironment(const std::string& environment, const std::string& tagId);
  // An instance folder ("<name>/") of an environment (empty: the default one) and organisation;
  // the release tag comes from the folder's "envtagid.txt".
  void SetInstance(const std::string& environment, const std::string& organization, const std::string& instance);
  // The environments that share the data of the given one: its link target first, then every
  // environment linked to that target.
  std::vector<std::string> EnvironmentGroup(const std::string& environment) const;
  // Fills Texts and MailTexts from the applications' "ApplicationSettings.json"; once per core.
  void LoadApplicationSettings();
  // Reports the problems and deprecated keys of "ServerSettings.json", an old "ProductSettings.json"
  // and "ApplicationSettings.json" of the resources folder; missing files are skipped. A file that is
  // no JSON object stops the check with "<file name>: " and the parser's message, issues already
  // reported kept.
  void ScanSettingFilesForApplicationIssues(const std::function<void(const TApplicationIssue&)>& report) const;

  // --- Folders and locks ---
  // ConfigRoot + "workspaces/" + name + "/".
  std::string WorkspacePath(const std::string& name) const;
  // The configuration root in legacy mode, the workspace folder, or "lu-git://tag/<tag id>/".
  std::string ApplicationsRoot() const;
  // ApplicationsRoot + "resources/"; empty in legacy mode.
  std::string ResourcesPath() const;
  // ConfigRoot + "datax/_instances/<environment>/<organisation code>/<instance>/".
  std::string InstancePath() const;
  // The "DevDatasetPath" setting, else "datax/_datasets/"; relative to the configuration root.
  std::string DatasetsPath() const;
  // The "ServerScopePath" setting (which must exist), else ConfigRoot + "serverdata/" (made when
  // missing).
  std::string ServerDataPath() const;
  // "" the environment's own data folder, any other name the shared data root; only "*" passes in
  // every mode.
  std::string DataRoot(const std::string& shareName) const;
  // The shared data root's "_all/" + sub + "/" (made when missing); "no shared lockdir" without it.
  std::string SharedLockDir(const std::string& sub) override;
  std::string LocksPath() override;
  // The first call takes the process lock in "running" and keeps it until the core ends.
  std::string AcquireRunningLock() override;
  // The program of an installed build under "builds/".
  std::string BuildExecutable(const std::string& build) const;
  // The workspace folder as the git layer prepares it.
  std::string GetWorkspaceDirectory(const std::string& name, int mode) const;
  // One line naming the opened application's version in the configuration mode, from the git layer.
  std::string DescribeApplicationVersion() const;
  // Whether the remote branch the options name points at the commit: 101 when it does, else 102.
  int GitCheck(const std::string& optionsJson, const std::string& branch, const std::string& commit) const;

  // --- Resources and client settings ---
  // The prepared text of folder (ending in "/", a file-system or "lu-git://" path) + path, else of the
  // built-in resource ":/www-lucustom/" + path, else empty: ".json" without its comment lines,
  // "ApplicationSettings.json" as the client settings, ".html", ".css" and the client settings with
  // their resource references rewritten; anything else byte for byte. "Invalid path." for a path with
  // one of :*|<>?, a line break or a ".." step, and for a file whose real location lies outside a
  // file-system folder (a link). An empty folder reads the built-in resources only.
  std::string GetProductSettingsJson(const std::string& folder, const std::string& path) const;
  // GetProductSettingsJson of the resources folder of the current mode.
  std::string GetResourceText(const std::string& path) const;
  // GetResourceText as a reply whose content type follows the path's lower-cased extension.
  TWebResponse GetResourceResponse(const std::string& path) const;
  // RewriteResourceUrls against the resources folder of the current mode.
  std::string InlineResourceUrls(const std::string& text) const;
  // Every quoted "ludata:" reference becomes a data URI of the file in folder, every "luurl:" one a
  // relative address under "resources/". A missing file, or one already being embedded on the way
  // here (a file embedding itself), leaves an empty reference and logs an error; an unterminated
  // reference stays as written.
  std::string RewriteResourceUrls(const std::string& text, const std::string& folder) const;
  // The folder name below "datax/_temp/" of the style sheet compiled with the theme's colours, made
  // by node.js "lutheme.js" when missing; empty without a theme (in an installed build), outside a
  // web-live process, or when the compilation failed with the default colours too.
  std::string CompileThemeCss(std::map<std::string, std::string> theme) const;
  // The base address of links back to the server ("MailSettings" "BaseUrlOverride", else the
  // session's URL up to its "?"), ending in "/"; empty when neither is known.
  std::string BaseUrlOverride() const;

  // --- Build versions ---
  // The applications' ".lu/buildver.txt"; empty when it cannot be opened.
  std::string RequiredBuildVersion() const;
  // Refuses applications of another installed build than the running one.
  void CheckBuildVersion() const;
  // Refuses to save a workspace whose ".lu/buildver.txt" names another build than the running one.
  void CheckWorkspaceBuild(const std::string& workspace) const;

  // --- Workspace storage ---
  // "store.json" in the signed-in superadmin's user folder below "workspaces/"
  // (`WorkspaceUserFolderOfLogin`); empty without a superadmin.
  std::string WorkspaceStoragePath() const;
  // Where a store of the login lay before it moved into the user folder: the folder of the
  // percent-encoded login; empty when that name is also a hexadecimal user folder (of the login it
  // decodes to), whose "store.json" may be that login's own.
  std::string LegacyWorkspaceStoragePath(const std::string& login) const;
  // An empty value removes the entry. Never fails: errors are logged.
  void SetWorkspaceStorageValue(const std::string& category, const std::string& key, const std::string& value,
                                bool global);
  std::string GetWorkspaceStorageValue(const std::string& category, const std::string& key, bool global);
  // Removes every entry of the workspace.
  void ClearWorkspaceStorage(const std::string& workspace);

  // Whether the session may save the application.
  bool AllowSaving() const;

  // --- Translation ---
  // Makes the translator of a language from the text of its locale file.
  using TTranslatorFactory =
      std::function<std::unique_ptr<TTranslator>(const std::string& language, const std::string& localeJson)>;
  void SetTranslatorFactory(TTranslatorFactory factory);
  // The text in the locale's language. The core keeps one translator and makes it again from the
  // locale's texts whenever the locale's hash has changed. Without a locale or a
  // translator factory the text comes back with its placeholders filled. The factory starts as the one that
  // reads the locale file's texts.
  std::string Translate(const std::string& text, ITranslationLocale* locale,
                        const TTranslationVariables& variables = {});

  // --- What lower folders ask ---
  std::string InstallId() const override { return CleanConfigRoot(); }
  std::string LockOrganizationCode() const override { return UserSession.OrganizationCode; }
  // From the server settings' telemetry keys.
  TTelemetrySettings TelemetrySettings() const override {
    return {ServerSettings.SendTelemetryData, ServerSettings.TelemetryDestination, ServerSettings.TelemetryEnvironment};
  }
  std::string SessionSuperAdminUserId() const override { return UserSession.SuperAdminUserId; }
  std::string SessionUserId() const override { return UserSession.UserId; }

  // Records one audit entry with the current session and time; never fails.
  void WriteAuditLogEntry(TJSONObject entry);

  // The oldest shared data an organisation union accepts, in hours: SharedDataMaxAgeHoursOverride
  // when it is 0 or more, else the "SharedDataMaxAgeHours" setting; 0 or less accepts any age.
  int32_t SharedDataMaxAgeHours() const;
  // The session's organisation code as a folder name ("_org" when it has none).
  std::string UserOrganizationCodeDir() const { return OrganizationCode(); }

  // --- Applications ---
  // The modules of every application file at the root of a folder or of a "lu-git://" release, by
  // code. Two modules of one code throw "Duplicate application codes in '<first file>' and
  // '<second file>'." and give nothing.
  TScannedModules ScanApplications(std::string root) const;
  // The module codes of every release of the current environment's group; empty outside
  // environment mode. Kept once every release of the group was scanned.
  std::set<std::string> LinkedApplicationCodes();
  // The applications the session's user may choose from in the current mode (ProjectList* bits).
  std::vector<TProjectInfo> GetProjectList(int32_t options) const;
  // The same for the mode and its environment or workspace, in a read-only transaction of the
  // authentication database.
  std::vector<TProjectInfo> GetProjectListForMode(TConfigurationMode mode, const std::string& environment,
                                                  const std::string& workspace, int32_t options) const;
  // The rows of the open transaction merged with the workspace, release or instances of the mode.
  std::vector<TProjectInfo> ReadProjectList(TSQLiteTransaction& transaction, TConfigurationMode mode,
                                            const std::string& environment, const std::string& workspace,
                                            int32_t options) const;

  // --- Housekeeping of the configuration root (core/UDailyCleanup) ---
  // Marks the superadmin rows and the user rows of external logins inactive whose last sign-in lies
  // more than seven days back; directory-service logins, groups and users with an extra code stay.
  // Each database changes in its own transaction, the superadmin one first; errors are thrown.
  void DeactivateStaleUsers();
  // The clean-up steps in order, the stale users last when the settings ask; the first error ends
  // the run and is thrown.
  void DailyCleanup();
  // Removes the "delme-YYYY-MM-DD-..." folders of "datax/_temp/" dated more than seven days before today.
  void CleanupTempFolders();
  // DeleteWorkspace for each, in order; the first failure is thrown.
  void DeleteWorkspaces(const std::set<std::string>& workspaces);

 private:
  void SetAuthenticationDatabasePath(const std::string& path);
  // Reads the store, first moving the user's store of the legacy place into the user folder when the
  // user folder has none; a failed move throws.
  void ReadWorkspaceStorageFile(TStringMap& map) const;
  void WriteWorkspaceStorageFile(const TStringMap& map) const;
  std::string WorkspaceStorageKey(const std::string& category, const std::string& key, bool global) const;
  // The files being embedded on the current chain of "ludata" references.
  using TEmbeddingChain = std::vector<std::string>;
  std::string PrepareResource(const std::string& folder, const std::string& path, TEmbeddingChain& chain) const;
  std::string RewriteResourceUrls(const std::string& text, const std::string& folder, TEmbeddingChain& chain) const;
  std::string ClientSettingsJson(const std::string& settingsText) const;

  // The workspace tests of the built-in suite point the root of their core at a temporary folder.
  friend class TTesterDatabase;

  // In the order of construction.
  TApplicationType FApplType;
  std::unique_ptr<TCoreGit> FCoreGit;
  std::unique_ptr<TTranslator> FTranslator;
  THash128 FTranslatorHash{};
  std::unique_ptr<TProcessLock> FRunningLock;
  std::string FConfigRoot;
  std::string FWorkspace;
  std::string FEnvironment;
  std::string FEnvTagID;
  std::string FDataset;
  std::string FInstance;
  // Holds the selected instance folder in use, so that no clean-up moves it while it is read.
  std::unique_ptr<OSApi::TFileUseLock> FInstanceInUse;

 public:
  TServerSettings ServerSettings;

 private:
  std::unique_ptr<ICredentialStore> FCredentialStore;
  TStringMap FMailTexts;
  TStringMap FWorkspaceStorage;
  TStringMap FTexts;
  std::set<std::string> FLinkedApplicationCodes;

 public:
  // Set by a data server from its "shareddatamaxagehours" parameter; -1: not set.
  int32_t SharedDataMaxAgeHoursOverride = -1;
  // 0 follows the "DisallowLargeDataExports" setting, negative disallows, positive allows.
  int32_t LargeDataExportsOverride = 0;
  bool ApplicationSettingsLoaded = false;
  TDataPathMode DataPathMode = dpmLegacy;
  // Its path is set by the selection; empty before. Readers of a const core open it too.
  mutable TSQLiteDatabase AuthenticationDatabase{dbtEndUserInfo, ""};
  TSQLiteDatabase SuperadminDatabase{dbtSuperAdminInfo, ""};
  TTelemetry Telemetry{*this};
  // The web client's "designer" parameter: true for a true value or "ro".
  bool DesignerMode = false;
  bool DesignerReadOnly = false;
  TUserSession UserSession;
  // Every top-level member of the application settings as text; an absent key reads as empty.
  const lu::constmapview Texts{FTexts};
  const lu::constmapview MailTexts{FMailTexts};
  std::string FClientTag;
  // The data run of an opened instance application.
  std::string RunId;
  // The code of the application a data-server function opened for its organisation.
  std::string CurrentApplicationCode;

 private:
  TTranslatorFactory FTranslatorFactory;
};

// Paths that begin with it name files of a release in the shared repository.
inline constexpr std::string_view GitPathPrefix = "lu-git://";
// A read stream for a path: "lu-git://" paths from the release repository, others as files. With
// mustExist false, a path that cannot be opened gives null.
std::unique_ptr<TStream> OpenPathStream(const std::string& path, bool mustExist = true);
// "-" followed by the path's own extension (such as "-.csv") is standard output; any other path,
// "-" alone included, a file written from its start.
std::unique_ptr<TStream> OpenOutputStream(const std::string& path);
// The running program is not an installed build.
bool IsDevBuild();
// The program in the build folder (ending in "/"): "bin/Lumora" or "bin/tarvex", ".exe" first; the
// running executable in a developer build.
std::string FindProgramExecutable(const std::string& buildFolder);

}  // namespace DudizezAzevoz
