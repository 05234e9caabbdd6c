// Creating workspaces from remote branches, branches on remotes, applications from local releases,
// and copies of an application as a new branch. Every workspace is a work directory of the shared
// repository "repo.git/" on its own branch "refs/heads/<user folder>/<name>".

#include "superadmin/UWorkspaceCreation.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "database/UServerDataPaths.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "service/UGit.h"
#include "storage/UDirectory.h"
#include "storage/streams/UFileToString.h"
#include "superadmin/UApplicationReleases.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceGit.h"
#include "text/UStringRoutines.h"

#include <git2.h>
#include <git2/odb_backend.h>
#include <git2/sys/odb_backend.h>
#include <git2/sys/repository.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

const char* const InvalidAppName =
    "App names must start with an alphanumeric character, and can contain hyphens (-), underscores (_), and full "
    "stops (.).";

void ThrowOnError(int code) { GitResult result(code); }

// Written whole or not at all.
void SaveText(const std::string& path, const std::string& text) {
  TSaveFileStream file(path);
  file.WriteBuffer(text.data(), text.size());
  file.Commit();
}

TWebResponse SuccessWithWorkspace(const std::string& name) {
  TJSONObject reply;
  reply.Add("success", true);
  reply.Add("workspaceName", name);
  return TWebResponse(std::move(reply));
}

// The commit with its history and everything they reach, copied object by object from the
// repository at the path on this disk, children before the trees and commits that name them, so
// that an object present means all it reaches is present. libgit2's own transport for local remotes
// packs the objects first and searches deltas on one core, which made a new workspace wait several
// times as long as git's clone.
void CopyLocalCommit(const GitRepository& repository, const std::string& path, const git_oid& commit) {
  GitRepository source;
  source.open(path);
  git_odb* from = nullptr;
  ThrowOnError(git_repository_odb(&from, source.ptr()));
  const lu::on_leave freeFrom([&] { git_odb_free(from); });
  git_odb* to = nullptr;
  ThrowOnError(git_repository_odb(&to, repository.ptr()));
  const lu::on_leave freeTo([&] { git_odb_free(to); });
  // Written fast: these objects are compressed again whenever git packs the repository.
  git_odb_backend* loose = nullptr;
  ThrowOnError(git_odb_backend_loose(&loose, (std::string(git_repository_path(repository.ptr())) + "objects").c_str(), 1, 0, 0, 0));
  if (const int added = git_odb_add_backend(to, loose, 1000); added < 0) {
    loose->free(loose);
    ThrowOnError(added);
  }
  // Straight into the loose store under the id read: reading checked that the content hashes to it,
  // so it is not hashed a second time.
  const auto copy = [&](const git_oid& id) {
    git_odb_object* object = nullptr;
    ThrowOnError(git_odb_read(&object, from, &id));
    const lu::on_leave freeObject([&] { git_odb_object_free(object); });
    ThrowOnError(loose->write(loose, &id, git_odb_object_data(object), git_odb_object_size(object),
                              git_odb_object_type(object)));
  };
  const std::function<void(const git_oid&)> copyTree = [&](const git_oid& id) {
    if (git_odb_exists(to, &id)) return;
    GitTree tree;
    tree.lookup(source, id);
    const size_t count = git_tree_entrycount(tree.ptr());
    for (size_t i = 0; i < count; ++i) {
      const git_tree_entry* entry = git_tree_entry_byindex(tree.ptr(), i);
      const git_object_t type = git_tree_entry_type(entry);
      if (type == GIT_OBJECT_TREE)
        copyTree(*git_tree_entry_id(entry));
      else if (type == GIT_OBJECT_BLOB && !git_odb_exists(to, git_tree_entry_id(entry)))
        copy(*git_tree_entry_id(entry));
    }
    copy(id);
  };
  git_revwalk* walk = nullptr;
  ThrowOnError(git_revwalk_new(&walk, source.ptr()));
  const lu::on_leave freeWalk([&] { git_revwalk_free(walk); });
  ThrowOnError(git_revwalk_sorting(walk, GIT_SORT_TOPOLOGICAL | GIT_SORT_REVERSE));
  ThrowOnError(git_revwalk_push(walk, &commit));
  for (git_oid id; git_revwalk_next(&id, walk) == 0;) {
    if (git_odb_exists(to, &id)) continue;
    GitCommit each;
    { GitResult found = each.lookup(source, id); }
    copyTree(*git_commit_tree_id(each.ptr()));
    copy(id);
  }
}

GitPushOptions NewBranchPushOptions() {
  GitPushOptions options = InitPushOptions();
  options.only_new_reference();
  return options;
}

bool Contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::string WorkspaceUserFolder(const TCore& core) {
  return WorkspaceUserFolderOfLogin(core.UserSession.SuperAdminUserName);
}

std::string CommittedBuild(const GitRepository& repository, const GitCommit& commit) {
  const GitTree tree = commit.tree();
  GitTreeEntry entry;
  const int code = git_tree_entry_bypath(entry.slot(), tree.ptr(), ".lu/buildver.txt");
  if (code == GIT_ENOTFOUND) return std::string();
  ThrowOnError(code);
  return ReadBlobText(repository, *git_tree_entry_id(entry.ptr()));
}

// --- Remotes ---

TStringMap TSuperAdminBase::GetRemoteSettings(const std::string& remote) const {
  const std::string root = FCore->ConfigRoot();
  if (remote.starts_with("lulocal:")) {
    const std::string path = remote.substr(8);
    // Only a folder below the configuration root: a path that leaves it names no remote.
    if (path.empty() || !IsRelativePath(path) || !IsValidServerDataPath(path)) return {};
    std::string folder = root + path;
    if (!folder.ends_with('/') && !folder.ends_with('\\')) folder += '/';
    if (!DirectoryExists(folder)) {
      GitRepository created;
      created.init(folder);
    }
    return {{"url", "file://" + std::string(folder.starts_with('/') ? "" : "/") + folder}};
  }
  const std::string file = FCore->DatabasesPath() + "remotes.json";
  if (remote.empty() || !FileExists(file)) return {};
  rapidjson::Document document;
  ParseJson(document, StripJsonComments(FileToBytes(file)), JsonExpectArray, false);
  for (const rapidjson::Value& element : document.GetArray()) {
    if (element.IsString()) {
      if (remote == std::string_view(element.GetString(), element.GetStringLength())) return {{"url", remote}};
      continue;
    }
    const rapidjson::Value* url = JSONFindMember(element, "url");
    if (!url || JSONValueToString(*url) != remote) continue;
    TStringMap settings = JSONObjectToStringMap(element, "");
    for (const char* key : {"pubkey_file", "privkey_file"}) {
      const auto found = settings.find(key);
      if (found != settings.end() && IsRelativePath(found->second))
        found->second = FCore->DatabasesPath() + found->second;
    }
    return settings;
  }
  return {};
}

std::vector<std::string> TSuperAdminBase::ListRemoteReferences(const TStringMap& settings,
                                                               const std::string& prefix) const {
  std::vector<std::string> names;
  if (settings.empty()) return names;
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  GitRemote remote(repository, settings);
  remote.connect(GitRemoteCallbacks());
  for (const git_remote_head* head : remote.ls()) {
    const std::string_view name = head->name;
    if (name.starts_with(prefix)) names.emplace_back(name.substr(prefix.size()));
  }
  return names;
}

// --- Workspaces ---

TWebResponse TSuperAdminBase::CreateWorkspace(const std::string& plainName, const std::string& remoteName,
                                              const std::string& branch) {
  TCore& core = *FCore;
  const std::string name = plainName.empty() ? branch : plainName;
  if (!IsValidPlainName(name))
    throw lu::exception("Workspace names can only contain alphanumeric characters (spaces are not allowed).");
  const bool noRemote = remoteName == NoRemote;
  const TStringMap settings = GetRemoteSettings(remoteName);
  if (settings.empty() && !noRemote) throw lu::exception("Repository not found.");

  const std::string root = core.ConfigRoot() + "workspaces/";
  if (!DirectoryExists(root) && !CreateDir(root)) throw lu::exception("Unable to create workspace directory.");
  const std::string user = WorkspaceUserFolder(core);
  if (!DirectoryExists(root + user) && !CreateDir(root + user))
    throw lu::exception("Unable to create workspace user directory.");
  const std::string fullName = user + "/" + name;
  const std::string folder = root + fullName;
  const std::string referenceName = "refs/heads/" + fullName;
  const std::string logMessage = "create workspace: create local reference : " + fullName;
  std::error_code error;
  if (std::filesystem::exists(std::filesystem::symlink_status(folder, error)))
    throw lu::exception("Workspace " + name + " already exists.");

  GitRepository repository;
  OpenWorkspaceRepository(core.CoreGit(), repository, "", 0);
  {
    GitReference existing;
    GitResult found = existing.lookup(repository, referenceName);
    if (!found.ignore(GIT_ENOTFOUND) && found.code() == 0)
      throw lu::exception("Workspace git reference already exists.");
  }

  if (noRemote) {
    if (!CreateDir(folder)) throw lu::exception("Unable to create workspace directory.");
    const GitCommit empty = ResolveCommitSpec(repository, "EMPTY:");
    GitReference created;
    { GitResult made = created.create(repository, referenceName, *git_commit_id(empty.ptr()), false, logMessage); }
    return SuccessReply();
  }

  GitRemote remote(repository, settings);
  remote.connect(GitRemoteCallbacks());
  const git_oid head = remote.find_head("refs/heads/" + branch);
  const std::string& url = settings.at("url");
  if (url.starts_with("file://") && !git_oid_is_zero(&head)) {
    CopyLocalCommit(repository, url.substr(7), head);
  } else {
    const GitFetchOptions fetchOptions = InitFetchOptions();
    GitResult downloaded = remote.download({"refs/heads/" + branch}, &fetchOptions);
  }
  GitCommit commit;
  { GitResult found = commit.lookup(repository, head); }
  GitIndex index = GitIndex::create();
  ThrowOnError(git_repository_set_index(repository.ptr(), index.ptr()));
  index.read_tree(commit.tree());

  // Made before the guarded block: the creation also fails when the folder exists, one another
  // process may have made since the check above, and the clean-up would move that folder away for
  // deletion, losing its data.
  if (!CreateDir(folder)) throw lu::exception("Unable to create workspace directory.");
  // From here on a failure takes the folder away again; the reference comes last, so none is left.
  try {
    GetWorkspaceDirectory(core.CoreGit(), fullName, 1);
    SaveText(folder + "/.git/lu/remote.txt", branch + "|" + remoteName);
    repository.set_workdir(folder);
    CheckoutWithRecovery(repository, index, EmptyTree(repository));
    GitReference created;
    GitResult made = created.create(repository, referenceName, *git_commit_id(commit.ptr()), false, logMessage);
  } catch (...) {
    try {
      TTempDir trash("create-workspace-fail");
      if (!trash.MoveIntoForDeletion(folder))
        Log("Error: Cleanup deletion failed after operation failed: " + folder + ".");
    } catch (const std::exception&) {
      Log("Error: Cleanup deletion failed after operation failed: " + folder + ".");
    }
    throw;
  }
  return SuccessReply();
}

TWebResponse TSuperAdminBase::CreateBranch(const std::string& name, const std::string& remoteName) {
  if (!IsValidPlainName(name))
    throw lu::exception(
        "Branch names must start with an alphanumeric character, and can contain hyphens (-), underscores (_), and "
        "full stops (.).");
  const TStringMap settings = GetRemoteSettings(remoteName);
  if (settings.empty()) throw lu::exception("Repository not found.");
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  GitRemote remote(repository, settings);
  GitCommit commit;
  commit.create(repository, "", CommitAuthorSignature(), "Created new branch: " + name, EmptyTree(repository), {});
  GitResult pushed =
      remote.push_commit(repository, *git_commit_id(commit.ptr()), "refs/heads/" + name, NewBranchPushOptions());
  if (pushed.ignore(GIT_ENONFASTFORWARD) || pushed.ignore(GIT_EUSER))
    throw lu::exception("Branch already exists in repository. Please choose another name.");
  return SuccessReply();
}

TWebResponse TSuperAdminBase::CreateAppWithRelease(const std::string& name, const std::string& remoteName,
                                                   const std::string& release) {
  TCore& core = *FCore;
  if (!IsValidPlainName(name)) throw lu::exception(InvalidAppName);
  const TStringMap settings = GetRemoteSettings(remoteName);
  if (Contains(ListRemoteReferences(settings, "refs/heads/"), name))
    throw lu::exception("An app with this name already exists in the repository. Please choose another name");

  if (remoteName != NoRemote) CreateBranch(name, remoteName);
  CreateWorkspace(name, remoteName, name);
  const std::string workspace = WorkspaceUserFolder(core) + "/" + name;
  if (release != NoRemote) {
    git_oid tagId{};
    std::string tagMessage;
    {
      // A release that cannot be read leaves the branch and the workspace; the workspace can be filled
      // or closed by hand.
      GitRepository repository;
      OpenWorkspaceRepository(core.CoreGit(), repository, workspace, 1);
      GitReference reference;
      { GitResult found = reference.lookup(repository, "refs/tags/" + release); }
      const GitTag tag = GitTag::lookup(repository, *git_reference_target(reference.ptr()));
      tagId = *git_tag_id(tag.ptr());
      tagMessage = tag.message();
      GitTree tree;
      tree.lookup(repository, *git_tag_target_id(tag.ptr()));
      GitIndex index = GitIndex::create();
      index.read_tree(tree);
      // The folder of the new workspace holds the empty tree: every file of the release is written. With
      // the release tree as its baseline a safe checkout would write none of them, and the app would stay empty.
      CheckoutWithRecovery(repository, index, EmptyTree(repository));
    }
    const std::vector<std::string> nameAndReference = FindLocalRelease(release);
    if (nameAndReference.size() != 2) throw lu::exception("Release not found: " + release);
    const std::string& displayName = nameAndReference[0];
    SaveText(GetWorkspaceDirectory(core.CoreGit(), workspace, 1) + ".lu/baseapp.txt",
             displayName + ":" + nameAndReference[1]);
    // A push the remote refuses fails the creation: the commit's answer is dropped here, and a
    // refusal would be reported as success.
    if (remoteName != NoRemote)
      CommitWorkspaceToRemote(workspace, "Added files from release '" + displayName + "'", nfpRefuse);
    TJSONObject releaseEntry;
    releaseEntry.Add("id", GitOidToString(tagId));
    releaseEntry.Add("name", ReleaseDisplayNameFromMessage(tagMessage));
    TJSONObject target;
    target.Add("remote", remoteName);
    target.Add("branch", name);
    target.Add("author", core.UserSession.SuperAdminUserName);
    TJSONObject entry;
    entry.Add("category", "Release");
    entry.Add("task", "New app with release");
    entry.AddObject("release", releaseEntry);
    entry.AddObject("target", target);
    core.WriteAuditLogEntry(std::move(entry));
  }
  return SuccessWithWorkspace(name);
}

TWebResponse TSuperAdminBase::OpenApp(const std::string& remoteName, const std::string& branch) {
  const std::vector<std::string> workspaces = ListUserWorkspaces();
  const std::string user = WorkspaceUserFolder(*FCore) + "/";
  std::string name = branch;
  for (int suffix = 1; Contains(workspaces, user + name); ++suffix) name = branch + "-" + std::to_string(suffix);
  CreateWorkspace(name, remoteName, branch);
  TJSONObject reply;
  reply.Add("success", true);
  reply.Add("workspaceName", name);
  if (name != branch)
    reply.Add("message", "App with this name already exists. \n Created \"" + name + "\" instead");
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdminBase::ForkApp(const std::string& name, const std::string& workspace, bool createWorkspace) {
  TCore& core = *FCore;
  if (!IsValidPlainName(name)) throw lu::exception(InvalidAppName);
  const WorkspaceRemote source = ReadWorkspaceRemote(core.CoreGit(), workspace);
  const TStringMap settings = GetRemoteSettings(source.remote);
  if (settings.empty()) throw lu::exception("Repository or app not found.");
  {
    GitRepository repository;
    OpenWorkspaceRepository(core.CoreGit(), repository, workspace, 1);
    // The branch's last commit: changes not committed stay behind.
    const GitCommit head = ResolveCommitSpec(repository, "HEAD:" + workspace);
    GitRemote remote(repository, settings);
    GitResult pushed =
        remote.push_commit(repository, *git_commit_id(head.ptr()), "refs/heads/" + name, NewBranchPushOptions());
    if (pushed.ignore(GIT_ENONFASTFORWARD) || pushed.ignore(GIT_EUSER))
      throw lu::exception("App already exists in repository. Please choose another name.");
  }
  if (createWorkspace) CreateWorkspace(name, source.remote, name);
  return SuccessWithWorkspace(name);
}

}  // namespace DudizezAzevoz
