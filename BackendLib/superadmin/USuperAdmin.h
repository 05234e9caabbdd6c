#pragma once

// The super administrator's console: the requests of the type "superadmin", checked and handed to
// the console's pages.

#include "UStreams.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "service/UGit.h"
#include "service/URequestUpdate.h"
#include "service/UUploadedFile.h"
#include "service/UWebResponse.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TApplicationMergeConflict;
struct TDiffBase;
class GitRepository;
class TCore;
class TSQLiteTransaction;

// The two folders the console's file browsers work on; they differ in what they audit.
enum TFilesRootKind { frkWorkspace, frkServerData };

// What the console does without a web session.
class TSuperAdminBase {
 public:
  explicit TSuperAdminBase(TCore* core) : FCore(core) {}
  virtual ~TSuperAdminBase() = default;
  TSuperAdminBase(const TSuperAdminBase&) = delete;
  TSuperAdminBase& operator=(const TSuperAdminBase&) = delete;

  // The full names ("<login in hexadecimal>/<name>") of the signed-in super administrator's
  // workspaces, in listing order; folders that are no plain workspace name are left out.
  std::vector<std::string> ListUserWorkspaces() const;
  // --- Creating workspaces, branches and applications ---
  // The signed-in super administrator's workspace "<user folder>/<name>" (the branch when the name is
  // empty) on the remote's branch, or on an empty commit for "lu-dummy:"; {"success":true}. A failure
  // once the folder exists moves the folder away and leaves no branch reference.
  TWebResponse CreateWorkspace(const std::string& name, const std::string& remote, const std::string& branch);
  // A new branch of one empty commit on the remote; {"success":true}. An existing one is refused.
  TWebResponse CreateBranch(const std::string& name, const std::string& remote);
  // A branch on the remote, its workspace and, unless the release is "lu-dummy:", the local release's
  // files in it, committed; {"success":true,"workspaceName":...}.
  TWebResponse CreateAppWithRelease(const std::string& name, const std::string& remote, const std::string& release);
  // A workspace for the remote's branch under the branch's name, or the first of "-1", "-2", ... free.
  TWebResponse OpenApp(const std::string& remote, const std::string& branch);
  // The workspace's last commit as the new branch of its remote, and its workspace when asked.
  TWebResponse ForkApp(const std::string& name, const std::string& workspace, bool createWorkspace);
  // The settings of a remote from "databases/remotes.json", or of "lulocal:<folder below the root>"
  // (made a bare repository when missing); empty for a name that names no remote.
  TStringMap GetRemoteSettings(const std::string& remote) const;
  // The names the remote advertises under the prefix, the prefix removed; none for empty settings.
  std::vector<std::string> ListRemoteReferences(const TStringMap& settings, const std::string& prefix) const;
  // --- Local releases ---
  // Display name to tag name ("lulocal/<id>") of every local release, by display name; a name two
  // releases share keeps the first of the tag listing. A release tag that is no annotated tag with
  // a JSON object as message throws.
  TStringMap LocalReleaseNames() const;
  // {display name, tag name} of the entry of LocalReleaseNames that names the tag; empty when none.
  std::vector<std::string> FindLocalRelease(const std::string& tagName) const;
  // The release metadata of the remote's release tag "lu/<branch>/<name>" (in the shared repository).
  std::string GetReleaseMetadata(const std::string& remote, const std::string& branch, const GitTag& tag) const;
  // The local release of the metadata, checked against the expected tree unless that is empty, and
  // its audit record under the task label. The reference is the last thing written.
  void CreateLocalRelease(const std::string& task, const std::string& metadata, const std::string& expectedTree);
  // The remote's release "<branch>/<name>" fetched and made a local release.
  void ImportReleaseFromRemote(const std::string& remote, const std::string& release);
  // A release archive (its files and ".git/lu/tag-metadata.txt") made a local release.
  void ImportReleaseFromDisk(TStream& archive);
  // {display name, node id} of the workspace's ".lu/baseapp.txt"; none without a file of two parts.
  // A display name this server holds no release of throws.
  std::optional<std::pair<std::string, std::string>> GetBaseApplicationRelease(const std::string& workspace) const;
  // Writes the build, whole, as the workspace's ".lu/buildver.txt".
  void SetWorkspaceBuild(const std::string& workspace, const std::string& build);
  // The commit a reference text names: "HEAD:" + workspace, "WORKSPACE:" + workspace (a new commit of
  // the working folder; the repository has that folder set), "EMPTY:" or a commit id.
  GitCommit ResolveCommitSpec(const GitRepository& repository, const std::string& text);
  // The signed-in super administrator as author.
  GitSignature CommitAuthorSignature() const;
  // Points the environment at the local release ("lulocal/<id>"). Without new data: the checks and,
  // when interactive, the preview {"oldmods","newmods","dbmods","verify"}; otherwise, or with new data
  // (the modifications document) and the preview's hash, the project rows, the environment tag, the
  // instance index and the audit record; {"success":true}. A hash that no longer matches the state
  // throws "Mid-air collision detected.".
  TJSONObject ActivateApplicationRelease(std::string environment, std::string releaseName, std::string tagId,
                                         std::string newData, std::string verify, bool interactive);

 protected:
  // What a commit's push does when the remote branch has moved on: answer it, or throw the git error.
  enum TNonFastForwardPush { nfpAnswer, nfpRefuse };
  // Commits the workspace folder onto its head, pushes the commit to the workspace's remote branch
  // and moves the workspace's branch to it (reflog "commit"). Logs "Warning: No build selected." for
  // an empty ".lu/buildver.txt"; an unchanged tree throws "No modifications. Nothing to commit.".
  // False, with nothing moved, when the push was no fast-forward and that is to be answered.
  bool CommitWorkspaceToRemote(const std::string& workspace, const std::string& message, TNonFastForwardPush onPush);

  TCore* FCore;
};

// The application differences of one application file, kept from a difference listing so that single
// differences can be reverted afterwards.
struct TKeptDifference {
  TKeptDifference();
  TKeptDifference(TKeptDifference&&) noexcept;
  TKeptDifference& operator=(TKeptDifference&&) noexcept;
  // Releases the differences before the application they refer to.
  ~TKeptDifference();

  // Made where the application's type is known, so the deleter comes with it.
  std::unique_ptr<TApplication, void (*)(TApplication*)> Application{nullptr, nullptr};
  std::unique_ptr<TApplicationMergeConflict> Differences;
  // Relative to the workspace folder.
  std::string FilePath;
  // The listing's two commit references and the id of the file's listed (current) blob: a revert acts
  // only on what is still that file.
  std::string BaseReference;
  std::string CurrentReference;
  std::string BlobId;
  // What the next listing needs to hand out this comparison again while both blobs are unchanged: the
  // base blob's id (empty for a file the base lacks), the difference mode, whether the current version
  // held conflicts, how many identifiers a new comparison draws and at which of those draws each
  // difference (root first, then pre-order) takes its own. Not reusable once a difference was
  // resolved, or when the comparison's identifiers are not all of those draws.
  std::string BaseBlobId;
  bool Internal = false;
  bool HasConflicts = false;
  size_t IdDraws = 0;
  std::vector<uint32_t> DifferenceDraws;
  bool Reusable = false;
};

// The console of the web handler; one for its lifetime.
class TSuperAdmin : public TSuperAdminBase {
 public:
  explicit TSuperAdmin(TCore* core);
  ~TSuperAdmin() override;

  // Checks the "dataset" ("Invalid dataset for handle query"), then refuses a session without a super
  // administrator ("Unauthorized superadmin access."), then runs the task its "task" names or else
  // the page its "subtype" names; neither fails with "Unknown query subtype: " and the subtype. A
  // failure comes back with the log messages collected meanwhile, one a line, after its own text.
  // The uploads are the request's file, for the pages that take one.
  TWebResponse HandleQuery(const TStringMap& params, TRequestUpdateSet* updates,
                           IUploadedFileSource* uploads = nullptr);

  // The accounts page: the tasks of superadmin/UAccountsTasks.def, "Unknown superadmin user task: " else.
  TWebResponse HandleSuperAdminsQuery(const TStringMap& params, TRequestUpdateSet* updates);

  // {"codes":[...]}: the project codes of the data set's authentication database, all for the
  // project "*", else those whose "./" + application file is the project.
  TJSONObject GetProjectCodes(const std::string& dataset, const std::string& organization,
                              const std::string& workspace, const std::string& project);
  // {"users":{<id>:<login>,...}} of the shared data sets' authentication database.
  TJSONObject GetUserInformation();
  // Deletes the ".cache" files of the designer folder of the organisation, workspace, module and data
  // set; {}. Values that would leave that folder fail with "Invalid parameters for deleting caches.".
  TJSONObject DeleteCurrentCaches(const std::string& dataset, const std::string& organization,
                                  const std::string& workspace, const std::string& module);

  // A read-only transaction on the database of the data set (may be empty) and organisation (external
  // code; empty or "*" for none): the organisation's "authentication.db" in the data set, else the data
  // set's own, else the server's. A data set or organisation that is no plain server-data path fails
  // with "invalid dataset for DBH" or "invalid ocode for DBH" before any file is looked at.
  TSQLiteTransaction BeginDatasetAuthenticationTransaction(const std::string& dataset, std::string organization,
                                                           const std::string& name);
  // {"datasets":[<folder names>],"current":<the data set stored for the workspace>}.
  TJSONObject GetAvailableDatasets(const std::string& workspace);
  // The organisations of the data set, one object per organisation {"nodeid","code","name","active",
  // "dataCheck"}; an unclosed array. Each sub-folder of the data set adds the organisation whose node
  // id is the folder's name from the database chosen for it; an empty data set lists the server's.
  TJSONArray ListOrganizations(const std::string& dataset);
  // {"users":[{"id","login","name","isadmin","access"}, ...]}: the organisation's active users without
  // directory groups, with their access to the application ("1" for all when no application is named).
  TJSONObject GetOrganizationInfo(const std::string& dataset, const std::string& organization,
                                  const std::string& applicationCode);

  // The work folder (ending in "/") of the signed-in user's workspace "ExportDependencies", made from
  // an empty branch when missing, with its data set recorded.
  std::string GetDependencyExportDirectory();
  // The local releases page: the tasks of superadmin/ULocalReleasesTasks.def, "Unknown
  // localApplicationReleases task: " else.
  TWebResponse HandleLocalApplicationReleasesQuery(const TStringMap& params, TRequestUpdateSet* updates);
  // Removes the "lulocal/" reference of every release that no environment, workspace base
  // application or instance uses, and makes the missing ones of those in use; {"success":true}. Each
  // removed release gets an audit entry, also when the task fails later.
  TWebResponse DeleteUnusedLocalReleases();
  // The workspace page: the tasks of superadmin/UWorkspaceTasks.def, "Unknown workspace task: " else.
  TWebResponse HandleWorkspaceQuery(const TStringMap& params, TRequestUpdateSet* updates);
  // The workspace file browser: the subtype "workspacefiles" and the workspace page's file tasks.
  TWebResponse HandleWorkspaceFilesQuery(const TStringMap& params, TRequestUpdateSet* updates);
  // The editor of server files: "get" and "set" of a file of the databases folder, the server data
  // folder ("workspace" "*:serverdata") or a workspace; "Unknown file edit task: " else.
  TWebResponse HandleEditFileQuery(const TStringMap& params, TRequestUpdateSet* updates);
  // The same for a "file" ending in ".json" only ("invalid file" else).
  TWebResponse HandleSimpleSettingsQuery(const TStringMap& params, TRequestUpdateSet* updates);
  // What a saved "ServerSettings.json" changes at once: the attribute-log switch, the one-time-code
  // grace period when those codes were switched on, the telemetry reason when telemetry was switched.
  void ApplyServerSettingsChange(const std::string& oldText, const std::string& newText);
  // Puts every super administrator (no directory group) in grace or without verification method into
  // a new grace period; a failure is only logged.
  void StartTotpGracePeriod();
  // The server-data file browser: the subtype "serverdatafiles".
  TWebResponse HandleServerDataFilesQuery(const TStringMap& params, TRequestUpdateSet* updates);
  // A file task of either browser on the root folder: the tasks of superadmin/UFilesTasks.def,
  // "Unknown files task: " else. Every path a request names must stay below the root, links followed.
  TWebResponse HandleFilesTask(const std::string& root, const TStringMap& params, TFilesRootKind kind);
  // The file operations; each answers {"success":true} unless said otherwise.
  TWebResponse DeleteFiles(const std::string& root, const std::vector<TStringMap>& items, TFilesRootKind kind);
  TWebResponse RenameFile(const std::string& root, const TStringMap& item, const std::string& newName,
                          TFilesRootKind kind);
  TWebResponse DuplicateFile(const std::string& root, const TStringMap& item, TFilesRootKind kind);
  TWebResponse CreateFolder(const std::string& root, const TStringMap& item, const std::string& folderName);
  // {"exists":[...]} for the mode "check".
  TWebResponse UploadFiles(const std::string& root, const TStringMap& item, const std::vector<std::string>& names,
                           const std::string& overwrite, TFilesRootKind kind);
  // The file's bytes, streamed as they are read.
  TWebResponse DownloadFile(const std::string& root, const TStringMap& item);
  TWebResponse UnzipFile(const std::string& root, const TStringMap& item);
  // {"exists":true,"files":[...]} when files would be replaced and overwrite is false.
  TWebResponse DragFiles(const std::string& root, const std::vector<TStringMap>& items, const TStringMap& target,
                         const std::string& task, bool overwrite);
  // "generateTranslations": the workspace's locale files regenerated by a child data server; the empty body.
  TWebResponse HandleGenerateTranslationsTask(const TStringMap& params, TRequestUpdateSet* updates);
  // {"workspaces":[...],"builds":[...]}, with "message" when the program's path is reported in other
  // letter case than the file system stores (a misconfigured web server root).
  TJSONObject GetWorkspacesInfo();
  // Moves the workspace (folder and branch) to "<own login in hexadecimal>/<new name>"; its data caches
  // and stored settings go. A failure leaves it whole under its old name.
  void RenameWorkspace(const std::string& name, const std::string& newName);
  // Removes the workspace for good: branch, folder, caches, stored settings.
  void CloseWorkspace(const std::string& name);
  // The data-sets page: the tasks of superadmin/UDatasetsTasks.def, "Unknown datasets task: " else.
  TWebResponse HandleDatasetsQuery(const TStringMap& params, TRequestUpdateSet* updates);

  // --- Commits, history and differences of workspaces ---
  // The id of the commit the text names, 40 hexadecimal digits; 40 zeros name the empty commit. A text
  // with ":" opens the workspace's repository for the call.
  std::string ResolveCommitId(const std::string& text);
  // The working folder's state, then the branch's commits down the line of first parents.
  TJSONArray GetCommitHistory(const std::string& workspace);
  // The files of both commits as a tree of nodes with their state (flags: 1 also the folders on disk,
  // 2 without unchanged files, 4 the difference form that keeps application differences, 8 with 4 the
  // internal difference mode). The second form reads the commits through the given repository, for
  // commits that live only in its memory.
  void WriteWorkspaceStatusTree(TJSONArray& output, const std::string& workspace, const std::string& baseId,
                                const std::string& currentId, int32_t flags, const std::string& workdir);
  // walkedFolders: the folders that this call's commit of the working folder found (TakeWalkedFolders),
  // listed with flag 1 in place of a walk of their own.
  void WriteWorkspaceStatusTree(const GitRepository& repository, TJSONArray& output, const std::string& workspace,
                                const std::string& baseId, const std::string& currentId, int32_t flags,
                                const std::string& workdir, const std::vector<std::string>* walkedFolders = nullptr);
  // The status tree of a workspace's files against its head, with the folders on disk, as the workspace
  // page shows it; the working folder's commit lives only for the call.
  void WriteWorkspaceFileTree(TJSONArray& output, const std::string& workspace);
  // The difference tree between two commit references; the working folder's commit lives only for the
  // call.
  TJSONArray GetCommitDifferences(const std::string& baseReference, const std::string& currentReference, int32_t flags);
  // The items ("./" + path; a path ending in "/" is skipped) get their head version back, a file only
  // in the folder goes; an invalid item anywhere refuses the whole list before anything is written.
  // The empty body.
  TWebResponse RevertWorkspaceItems(const std::string& workspace, const std::vector<std::string>& items);

  // --- Exchanging changes with the remote branch, reverts and recovery ---
  // Pushes a commit of the working folder to the remote branch, then moves the local branch to it;
  // {"success":true}, or {"success":false,"needsupdate":true} when the remote branch moved on.
  TWebResponse CommitWorkspace(const std::string& workspace, const std::string& message);
  // Merges the remote branch's new commits with the working folder's changes and moves the local
  // branch to the remote head; {"success":true,"numcommits":<n>}, -1 when a merge lies on the way.
  TWebResponse UpdateWorkspace(const std::string& workspace);
  // The same update; the number of commits it brought.
  int32_t UpdateWorkspaceCommits(const std::string& workspace);
  // The reply of an update that brought that many commits.
  static TWebResponse UpdateReply(int32_t commits);
  // Moves the local branch back to the commit (the head or one of its ancestors) and makes the working
  // folder its content; {"success":true}.
  TWebResponse RevertWorkspaceTo(const std::string& workspace, const std::string& commitText);
  // Writes the working folder back from the recovery index a failed checkout left and removes it;
  // {"success":true}. Without the index nothing is touched.
  TWebResponse RecoverWorkspace(const std::string& workspace);
  // Merges the new release into the working folder as uncommitted changes, with the base release as
  // the common ancestor and the folder as the other side, and names the new release in
  // ".lu/baseapp.txt"; the branch stays. {"success":true}.
  TWebResponse UpgradeWorkspace(const std::string& workspace, const std::string& baseTag, const std::string& newTag);
  // The workspace page's summary of a workspace: its files with their git state, whether it needs a
  // recovery, its remote, branch, revision, and its build in the folder and in the last commit; {}
  // for the empty name.
  TWebResponse WorkspaceInfo(const std::string& workspace);

  // --- Releases ---
  // Whether the working folder differs from the head of the workspace's branch.
  bool HasLocalModifications(const std::string& workspace);
  // Every local release with its metadata, "nodeid", "parentid", "active", "tag_time", "buildver"
  // and "release_name", in the order of the tag listing.
  TJSONArray ListLocalReleases();
  // The workspace's head as the release tag "lu/<branch>/<name>" on its remote, then as a local
  // release; the empty body. Nothing is written before every check passed.
  TWebResponse CreateApplicationRelease(const std::string& workspace, const std::string& releaseName);
  // The local release of a release tag object already in the shared repository.
  void CreateLocalReleaseFromTag(const std::string& remote, const std::string& branch, const std::string& tagId);
  // The URLs of "remotes.json" as a JSON array, in byte order.
  std::string GetRemoteList() const;
  // {"branches":[...]} of the remote, in its order.
  TWebResponse GetRemoteBranchList(const std::string& remote);
  // {"branchtags":[{"branch":...,"tags":[...]},...]}: branches in byte order, tags newest first.
  TWebResponse GetRemoteApplicationReleaseList(const std::string& remote);

  // --- Instances ---
  // The instances page ("subtype" "instances"): the tasks of superadmin/UInstancesTasks.def,
  // "unhandled instances query" else.
  TWebResponse HandleInstancesQuery(const TStringMap& params, TRequestUpdateSet* updates);
  // Rebuilds the caches of one application for an environment or a workspace through a child data
  // server; its warnings and errors are only logged.
  void GenerateCache(const TStringMap& params);

  // A reported bug's folder as the signed-in super administrator's workspace "<SW-/PM- name or
  // Bug + name>" with a data set of that name, committed; {"workspace": <name>}. A relative bug is
  // one folder of the report share.
  TWebResponse ImportBug(const std::string& bug);

 private:
  // The release ids in use, added to ids. Environments: the targets of "refs/tags/luenv/<name>", a
  // missing one skipped. Workspaces: the fourth part of every file below "workspaces/" whose path ends
  // with "baseapp.txt", split at ":" and "/"; a file of another number of parts fails the assertion
  // "Base app should consist of name and reference to release". Instances: the whole text of every
  // "envtagid.txt" below "datax/_instances/".
  void CollectEnvironmentReleaseIds(const GitRepository& repository, std::set<std::string>& ids);
  void CollectWorkspaceBaseReleaseIds(std::set<std::string>& ids);
  void CollectInstanceEnvTagIds(std::set<std::string>& ids);
#define SUPERADMIN_TASK(name, member, parameters) \
  TWebResponse member(const TStringMap& params, TRequestUpdateSet* updates);
#include "superadmin/USuperAdminTasks.def"
#undef SUPERADMIN_TASK
  TWebResponse PageBuilds(const TStringMap& params, TRequestUpdateSet* updates);
  // The workspace page's "getInfo", "renameWorkspace" ("name", "newname") and "closeWorkspace" ("name").
  TWebResponse WorkspaceTaskGetInfo(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceTaskRename(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceTaskClose(const TStringMap& params, TRequestUpdateSet* updates);
  // The workspace page's tasks that create workspaces, applications, files and builds.
  TWebResponse WorkspaceCreateWorkspace(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceCreateApp(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceOpenApp(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceForkApp(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceNewProject(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceNewApplicationSettings(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceSetBuild(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspacePreviousReleaseName(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceBranchName(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceBranchOverridePrefix(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceCreateRelease(const TStringMap& params, TRequestUpdateSet* updates);
  // "git-commit" ("name", "message"), "git-update" ("name"), "git-recover" ("name"), "git-revert"
  // ("wsname", "items").
  TWebResponse WorkspaceGitCommit(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceGitUpdate(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceGitRecover(const TStringMap& params, TRequestUpdateSet* updates);
  TWebResponse WorkspaceGitRevert(const TStringMap& params, TRequestUpdateSet* updates);
  // "upgradeWorkspace" ("workspaceName", "baseRelease", "newRelease").
  TWebResponse WorkspaceUpgrade(const TStringMap& params, TRequestUpdateSet* updates);
  // The tasks of the instances page.
  TJSONObject InstanceInfo(const std::string& environment);
  TJSONObject InstanceLogs(const std::string& environment, const std::vector<std::string>& instances);
  TJSONObject RunLog(const std::string& environment, const std::string& runId);
  TJSONObject MarkInstances(const std::string& environment, const std::vector<std::string>& instances, bool fixed);
  TWebResponse ExportInstances(const std::string& environment, const std::vector<std::string>& instances);
  TWebResponse ExportInstancesToDataset(const std::string& environment, const std::vector<std::string>& instances,
                                        const std::string& dataset);
  // ResolveCommitId over a repository whose object store the caller holds.
  std::string ResolveListingCommitId(const GitRepository& shared, const std::string& text);

  IUploadedFileSource* FUploads = nullptr;
  std::vector<TKeptDifference> FKeptDifferences;
  // The parsed base versions of the last difference listing's applications, by blob id: what the next
  // listing would read again when its base side is unchanged.
  std::unordered_map<std::string, std::shared_ptr<TDiffBase>> FDiffBases;
};

}  // namespace DudizezAzevoz
