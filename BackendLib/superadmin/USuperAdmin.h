#pragma once

// The super administrator's console: the requests of the type "superadmin", checked and handed to
// the console's pages.

#include "UStreams.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "service/UGit.h"
#include "service/URequestUpdate.h"
#include "service/UWebResponse.h"

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TApplicationMergeConflict;
class GitRepository;
class TCore;

// The file a request uploaded: its name as the client sent it and its content, read as it arrives.
struct TUploadedFile {
  std::string FileName;
  std::unique_ptr<TStream> Stream;
};

// Where the console takes a request's uploaded file from; the request handling provides it.
class IUploadedFileSource {
 public:
  virtual ~IUploadedFileSource() = default;
  // The request's one uploaded file; none when it carries no file. Taken once.
  virtual std::optional<TUploadedFile> TakeUploadedFile() = 0;
};

// What the console does without a web session.
class TSuperAdminBase {
 public:
  explicit TSuperAdminBase(TCore* core) : FCore(core) {}
  virtual ~TSuperAdminBase() = default;
  TSuperAdminBase(const TSuperAdminBase&) = delete;
  TSuperAdminBase& operator=(const TSuperAdminBase&) = delete;

 protected:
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

  // The accounts page: "getInfo", "adduser", "addGroup", "delete", "changepassword", "editInfo".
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

  // The work folder (ending in "/") of the signed-in user's workspace "ExportDependencies", made from
  // an empty branch when missing, with its data set recorded.
  std::string GetDependencyExportDirectory();
  // The local releases page: "delete", "downloadApplicationRelease".
  TWebResponse HandleLocalApplicationReleasesQuery(const TStringMap& params, TRequestUpdateSet* updates);
  // Removes the "lulocal/" reference of every release that no environment, workspace base
  // application or instance uses, and makes the missing ones of those in use; {"success":true}. Each
  // removed release gets an audit entry, also when the task fails later.
  TWebResponse DeleteUnusedLocalReleases();
  // The workspace page: the tasks of superadmin/UWorkspaceTasks.def, "Unknown workspace task: " else.
  TWebResponse HandleWorkspaceQuery(const TStringMap& params, TRequestUpdateSet* updates);
  // The workspace file browser: the subtype "workspacefiles" and the workspace page's file tasks.
  TWebResponse HandleWorkspaceFilesQuery(const TStringMap& params, TRequestUpdateSet* updates);

  // --- Commits, history and differences of workspaces ---
  // The commit a reference text names: "HEAD:" + workspace, "WORKSPACE:" + workspace (a new commit of
  // the working folder; the repository has that folder set), "EMPTY:" or a commit id.
  GitCommit ResolveCommit(const GitRepository& repository, const std::string& text);
  // The id of the commit the text names, 40 hexadecimal digits; 40 zeros name the empty commit. A text
  // with ":" opens the workspace's repository for the call.
  std::string ResolveCommitId(const std::string& text);
  // The signed-in super administrator as author.
  GitSignature CommitAuthor() const;
  // The working folder's state, then the branch's commits down the line of first parents.
  TJSONArray GetCommitHistory(const std::string& workspace);
  // The files of both commits as a tree of nodes with their state (flags: 1 also the folders on disk,
  // 2 without unchanged files, 4 the difference form that keeps application differences, 8 with 4 the
  // internal difference mode). The second form reads the commits through the given repository, for
  // commits that live only in its memory.
  void WriteWorkspaceStatusTree(TJSONArray& output, const std::string& workspace, const std::string& baseId,
                                const std::string& currentId, int32_t flags, const std::string& workdir);
  void WriteWorkspaceStatusTree(const GitRepository& repository, TJSONArray& output, const std::string& workspace,
                                const std::string& baseId, const std::string& currentId, int32_t flags,
                                const std::string& workdir);
  // The status tree of a workspace's files against its head, with the folders on disk, as the workspace
  // page shows it; the working folder's commit lives only for the call.
  void WriteWorkspaceFileTree(TJSONArray& output, const std::string& workspace);
  // The difference tree between two commit references; the working folder's commit lives only for the
  // call.
  TJSONArray GetCommitDifferences(const std::string& baseReference, const std::string& currentReference, int32_t flags);
  // Puts the head versions of the named files back into the working folder.
  void RevertItemsToHead(const std::string& workspace, const std::vector<std::string>& nodeIds);

 private:
  void CollectEnvironmentReleaseIds(const GitRepository& repository, std::set<std::string>& ids);
  void CollectWorkspaceBaseReleaseIds(std::set<std::string>& ids);
  void CollectInstanceEnvTagIds(std::set<std::string>& ids);
#define SUPERADMIN_TASK(name, member) TWebResponse member(const TStringMap& params, TRequestUpdateSet* updates);
#include "superadmin/USuperAdminTasks.def"
#undef SUPERADMIN_TASK
  TWebResponse PageBuilds(const TStringMap& params, TRequestUpdateSet* updates);
  // ResolveCommitId over a repository whose object store the caller holds.
  std::string ResolveListingCommitId(const GitRepository& shared, const std::string& text);

  IUploadedFileSource* FUploads = nullptr;
  std::vector<TKeptDifference> FKeptDifferences;
};

}  // namespace DudizezAzevoz
