// Exchanging a workspace's changes with its remote branch (commit, update), carrying them over to a
// newer release (upgrade), and taking it back to an earlier state (file revert, revert to a commit,
// recovery after a broken-off checkout). The local branch only ever moves by compare-and-set against
// the commit the operation started from.

#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/streams/UFileToString.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/ULocalReleaseCatalogue.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceGit.h"
#include "superadmin/UWorkspaceMerge.h"

#include <git2.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// For libgit2 calls none of whose error codes is expected. Elsewhere a GitResult is kept in a
// variable so that ignore() can accept one code before the object is destroyed.
void ThrowOnError(int code) { GitResult result(code); }

const git_oid& IdOf(const GitCommit& commit) { return *git_commit_id(commit.ptr()); }

// Tree ids are hashes of the content, so equal ids mean identical files, whatever the message,
// author or parents of the two commits.
bool SameTree(const GitCommit& a, const GitCommit& b) {
  return git_oid_equal(git_commit_tree_id(a.ptr()), git_commit_tree_id(b.ptr())) != 0;
}

bool HasVisibleCharacter(const std::string& text) {
  for (const char c : text) {
    // The cast matters where char is signed: the UTF-8 byte 0xC3 would compare as -61 and a
    // message written only in such letters would count as blank.
    if (static_cast<unsigned char>(c) > 32) return true;
  }
  return false;
}

GitIndex IndexOfTree(const GitCommit& commit) {
  GitIndex index = GitIndex::create();
  index.read_tree(commit.tree());
  return index;
}

// Whether ancestor is the commit itself or one of its ancestors.
bool IsAncestorOrSelf(const GitRepository& repository, const git_oid& ancestor, const git_oid& commit) {
  git_oid base;
  GitResult found(git_merge_base(&base, repository.ptr(), &ancestor, &commit));
  // No merge base means the two commits share no history, which is an ordinary "no" here and not
  // an error.
  if (found.ignore(GIT_ENOTFOUND)) return false;
  // The merge base of a commit and its descendant is the older commit itself. With A-B-C, the base
  // of A and C is A, so A is an ancestor; for B and D both made from A the base is A, not B, so
  // the answer is false.
  return git_oid_equal(&base, &ancestor) != 0;
}

// 0 when the walk from the remote commit back to the head never meets a merge; else -1.
int32_t CountNewCommits(const GitRepository& repository, const git_oid& head, const git_oid& remote) {
  int32_t count = 0;
  git_oid current = remote;
  // With head A and the line A-B-C on the remote, the walk visits C and B and returns 2. The
  // caller has already checked that head is an ancestor, so a line without merges does reach it.
  while (git_oid_equal(&current, &head) == 0) {
    ++count;
    GitCommit commit;
    { GitResult found = commit.lookup(repository, current); }
    const std::vector<git_oid> parents = commit.parent_ids();
    // A merge has several parents and a root commit has none; in both cases there is no single
    // line left to count.
    if (parents.size() != 1) return -1;
    current = parents.front();
  }
  return count;
}

// {"id": tag, "name": its display name}; a tag outside the local releases has an empty name.
TJSONObject ReleaseAuditMember(const std::vector<std::string>& found, const std::string& tag) {
  TJSONObject release;
  release.Add("id", tag);
  // A lookup that succeeds yields two strings, the display name and then the reference.
  release.Add("name", found.size() == 2 ? found[0] : std::string());
  return release;
}

}  // namespace

// The commit object is made first, then pushed, and only then does the local branch move, so a
// push that fails leaves the branch where it was. The result is false only when the remote refuses
// a non-fast-forward push and onPush is nfpAnswer.
bool TSuperAdminBase::CommitWorkspaceToRemote(const std::string& workspace, const std::string& message,
                                              TNonFastForwardPush onPush) {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 1);
  const std::string buildFile = repository.workdir() + ".lu/buildver.txt";
  if (FileExists(buildFile) && FileToBytes(buildFile).empty()) Log("Warning: No build selected.");
  const GitCommit head = ResolveCommitSpec(repository, "HEAD:" + workspace);
  GitCommit commit;
  commit.create_from_workdir(repository, IdOf(head), CommitAuthorSignature(), message, WorkdirFilter(true));
  // Checked before the remote is contacted, so an unchanged folder never leads to an empty commit
  // on the branch.
  if (SameTree(commit, head)) throw lu::exception("No modifications. Nothing to commit.");

  const WorkspaceRemote link = ReadWorkspaceRemote(FCore->CoreGit(), workspace);
  const TStringMap settings = GetRemoteSettings(link.remote);
  if (settings.empty()) throw lu::exception("Repository or branch not found.");
  GitRemote remote(repository, settings);
  {
    GitResult pushed = remote.push_commit(repository, IdOf(commit), "refs/heads/" + link.branch, InitPushOptions());
    // ignore() runs only for nfpAnswer. In the other mode the refusal stays in the result and is
    // thrown at the end of this block, before the branch below can move.
    if (onPush == nfpAnswer && pushed.ignore(GIT_ENONFASTFORWARD)) return false;
  }
  GitReference branch;
  branch.create_matching(repository, "refs/heads/" + workspace, IdOf(commit), IdOf(head), "commit");
  return true;
}

TWebResponse TSuperAdmin::CommitWorkspace(const std::string& workspace, const std::string& message) {
  if (!HasVisibleCharacter(message)) throw lu::exception("Please enter a commit message.");
  // A refused push means the remote has commits this branch lacks. It is answered with
  // "needsupdate" and not with an exception, so that the caller can tell it from a real failure.
  if (!CommitWorkspaceToRemote(workspace, message, nfpAnswer)) {
    TJSONObject reply;
    reply.Add("success", false);
    reply.Add("needsupdate", true);
    return TWebResponse(std::move(reply));
  }
  return SuccessReply();
}

// The count is 0 when the workspace was already up to date and -1 when the new commits could not
// be counted along a single line.
TWebResponse TSuperAdmin::UpdateReply(int32_t commits) {
  TJSONObject reply;
  reply.Add("success", true);
  reply.Add("numcommits", commits);
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::UpdateWorkspace(const std::string& workspace) {
  return UpdateReply(UpdateWorkspaceCommits(workspace));
}

// Takes the remote's commits into the folder while local edits stay uncommitted: the edits are
// merged into the files, but the branch is set to the remote commit itself and no merge commit is
// made.
int32_t TSuperAdmin::UpdateWorkspaceCommits(const std::string& workspace) {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 1);
  const WorkspaceRemote link = ReadWorkspaceRemote(FCore->CoreGit(), workspace);
  const TStringMap settings = GetRemoteSettings(link.remote);
  if (settings.empty()) throw lu::exception("Repository or branch not found.");
  const std::string remoteBranch = "refs/heads/" + link.branch;
  git_oid remoteId;
  {
    GitRemote remote(repository, settings);
    const GitFetchOptions fetchOptions = InitFetchOptions();
    remote.connect(fetchOptions.callbacks);
    remoteId = remote.find_head(remoteBranch);
    GitResult downloaded = remote.download({remoteBranch}, &fetchOptions);
  }
  GitCommit remoteCommit;
  { GitResult found = remoteCommit.lookup(repository, remoteId); }
  const GitCommit head = ResolveCommitSpec(repository, "HEAD:" + workspace);
  // Nothing new on the remote: the folder and its local edits are not touched.
  if (git_oid_equal(&IdOf(head), &remoteId)) return 0;
  // The branch is about to jump to the remote commit. Local commits that the remote does not have
  // would drop off it, so only a move straight forward is accepted.
  if (!IsAncestorOrSelf(repository, IdOf(head), remoteId))
    throw lu::exception("Your local commit is not an ancestor of the remote commit.");

  GitCommit premerge;
  // A snapshot of the folder with head as its parent. Head is thereby the common ancestor in the
  // merge below, and only the uncommitted edits count as the local side. No branch ever points to
  // it.
  premerge.create_from_workdir(repository, IdOf(head), ProgramSignature(), "premerge", WorkdirFilter(true));
  if (SameTree(premerge, head)) Log("Log: No local changes.");
  GitIndex merged = MergeWorkspaceCommits(*FCore, repository, premerge, remoteCommit, DefaultMergeOptions());
  // The last argument is the tree the folder holds now, against which the checkout tells what has
  // to be written.
  CheckoutWithRecovery(repository, merged, premerge.tree());
  GitReference branch;
  // Moved after the checkout, so a checkout that throws leaves the branch at the old head.
  branch.create_matching(repository, "refs/heads/" + workspace, remoteId, IdOf(head), "update");
  return CountNewCommits(repository, IdOf(head), remoteId);
}

// Starts from the folder's present state, replaces just the named entries with those of the last
// commit and checks the result out, so changes to other files survive.
TWebResponse TSuperAdmin::RevertWorkspaceItems(const std::string& workspace, const std::vector<std::string>& items) {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 1);
  const GitCommit now = ResolveCommitSpec(repository, "WORKSPACE:" + workspace);
  const GitCommit head = ResolveCommitSpec(repository, "HEAD:" + workspace);
  GitIndex working = IndexOfTree(now);
  const GitIndex committed = IndexOfTree(head);
  // Every item is examined before anything is written.
  for (const std::string& item : items) {
    // Items are relative to the workspace root: "./skins/a.css" becomes the index path
    // "skins/a.css".
    if (item.rfind("./", 0) != 0) throw lu::exception("Invalid item: " + item);
    const std::string path = item.substr(2);
    // The index holds files only, so a folder item has no entry of its own to restore.
    if (!path.empty() && path.back() == '/') continue;
    // The pointer belongs to the committed index, which is never changed here, so it stays valid
    // while the working index is edited.
    const git_index_entry* inHead = git_index_get_bypath(committed.ptr(), path.c_str(), 0);
    const git_index_entry* inFolder = git_index_get_bypath(working.ptr(), path.c_str(), 0);
    if (inHead) {
      // Replaces a changed entry and also brings back a file that was deleted from the folder.
      ThrowOnError(git_index_add(working.ptr(), inHead));
    } else if (inFolder) {
      // The file was never committed, so its earlier state is not to exist.
      ThrowOnError(git_index_remove(working.ptr(), path.c_str(), 0));
    } else {
      throw lu::exception("Invalid entry: " + path);
    }
  }
  CheckoutWithRecovery(repository, working, now.tree());
  return TWebResponse(std::string());
}

// Takes both branch and folder back to the target. Commits after it leave the branch, and
// uncommitted changes are not carried over, since the index is filled from the target's tree
// alone.
TWebResponse TSuperAdmin::RevertWorkspaceTo(const std::string& workspace, const std::string& commitText) {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 1);
  const GitCommit now = ResolveCommitSpec(repository, "WORKSPACE:" + workspace);
  const GitCommit head = ResolveCommitSpec(repository, "HEAD:" + workspace);
  const GitCommit target = ResolveCommitSpec(repository, commitText);
  if (!IsAncestorOrSelf(repository, IdOf(target), IdOf(head)))
    throw lu::exception("Revert to target not ancestor of current head.");
  GitIndex index = IndexOfTree(target);
  GitReference branch;
  // Here the branch moves before the folder: if something else has moved it since head was read,
  // this throws before any file is written.
  branch.create_matching(repository, "refs/heads/" + workspace, IdOf(target), IdOf(head), "revertto");
  CheckoutWithRecovery(repository, index, now.tree());
  return SuccessReply();
}

TWebResponse TSuperAdmin::RecoverWorkspace(const std::string& workspace) {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 0);
  const std::string recoveryPath = repository.workdir() + ".git/lu/index-recovery";
  // Without the file the index would open empty, and the forced checkout would delete every file.
  if (!FileExists(recoveryPath)) throw lu::exception("Failed to delete recovery index.");
  CheckOutRecoveryIndex(repository, recoveryPath);
  // Deleted only after the checkout has succeeded, so a recovery that fails can be tried again
  // from the same file.
  if (!DeleteFile(recoveryPath)) throw lu::exception("Failed to delete recovery index.");
  return SuccessReply();
}

// Merges the changes made since the base release with those of the new one and leaves the result
// in the folder uncommitted; the workspace branch does not move.
TWebResponse TSuperAdmin::UpgradeWorkspace(const std::string& workspace, const std::string& baseTag,
                                           const std::string& newTag) {
  if (HasLocalModifications(workspace))
    throw lu::exception("Can't upgrade to a release because of uncommitted local changes.");
  const std::string baseFile = GetWorkspaceDirectory(FCore->CoreGit(), workspace, 0) + ".lu/baseapp.txt";
  if (FileExists(baseFile)) {
    const std::string text = FileToBytes(baseFile);
    if (!text.empty()) {
      // The file reads "name:reference". For "Shop:v2" the colon is at 4 and the rest, "v2", must
      // equal baseTag. A second colon would leave the split unclear and fails the assertion; an
      // empty file means no base is recorded.
      const size_t colon = text.find(':');
      LU_ASSERT_MSG(colon != std::string::npos && text.find(':', colon + 1) == std::string::npos,
                    "Base app should consist of name and reference to release");
      LU_ASSERT_MSG(text.substr(colon + 1) == baseTag,
                    "If a base release is configured, it always should be used as a base to upgrade from");
    }
  }
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 1);
  // The base release becomes the parent of both commits below. That gives the merge a common
  // ancestor, so it compares base to folder with base to new release, though the workspace's own
  // history need not contain either release.
  const GitCommit base = CreateReleaseCommit(repository, baseTag, {});
  GitCommit localChanges;
  localChanges.create_from_workdir(repository, IdOf(base), ProgramSignature(), "localChanges", WorkdirFilter(true));
  const GitCommit release = CreateReleaseCommit(repository, newTag, {&base});
  GitIndex merged = MergeWorkspaceCommits(*FCore, repository, localChanges, release, DefaultMergeOptions());
  CheckoutWithRecovery(repository, merged, localChanges.tree());

  const std::vector<std::string> newRelease = FindLocalRelease(newTag);
  {
    // A tag outside the local releases leaves the file empty, which the check at the start of the
    // next upgrade accepts as no recorded base.
    const std::string text = newRelease.size() == 2 ? newRelease[0] + ":" + newRelease[1] : std::string();
    TSaveFileStream file(GetWorkspaceDirectory(FCore->CoreGit(), workspace, 1) + ".lu/baseapp.txt");
    file.WriteBuffer(text.data(), text.size());
    file.Commit();
  }
  const WorkspaceRemote link = ReadWorkspaceRemote(FCore->CoreGit(), workspace);
  TJSONObject target;
  target.Add("remote", link.remote);
  target.Add("branch", link.branch);
  target.Add("author", FCore->UserSession.SuperAdminUserName);
  TJSONObject entry;
  entry.Add("category", "Release");
  entry.Add("task", "Upgrade app to new application release");
  entry.AddObject("old", ReleaseAuditMember(FindLocalRelease(baseTag), baseTag));
  entry.AddObject("new", ReleaseAuditMember(newRelease, newTag));
  entry.AddObject("target", target);
  // Written last, so the log records only upgrades whose files and base entry are in place.
  FCore->WriteAuditLogEntry(std::move(entry));
  return SuccessReply();
}

// --- Tasks ---

TWebResponse TSuperAdmin::WorkspaceGitCommit(const TStringMap& params, TRequestUpdateSet*) {
  return CommitWorkspace(RequestParameter(params, "name"), RequestParameter(params, "message"));
}

// The tasks that rewrite a working folder ask for the open application to be read again, before
// they run: one that fails part-way may have written files already.

TWebResponse TSuperAdmin::WorkspaceGitUpdate(const TStringMap& params, TRequestUpdateSet* updates) {
  updates->Include(ruReloadApplication);
  return UpdateWorkspace(RequestParameter(params, "name"));
}

TWebResponse TSuperAdmin::WorkspaceGitRecover(const TStringMap& params, TRequestUpdateSet* updates) {
  updates->Include(ruReloadApplication);
  return RecoverWorkspace(RequestParameter(params, "name"));
}

TWebResponse TSuperAdmin::WorkspaceGitRevert(const TStringMap& params, TRequestUpdateSet* updates) {
  updates->Include(ruReloadApplication);
  // The items arrive as the text of a JSON array, such as ["./a.txt", "./b.txt"].
  return RevertWorkspaceItems(RequestParameter(params, "wsname"),
                              ParseJSONStringArray(RequestParameter(params, "items")));
}

TWebResponse TSuperAdmin::WorkspaceUpgrade(const TStringMap& params, TRequestUpdateSet*) {
  return UpgradeWorkspace(RequestParameter(params, "workspaceName"), RequestParameter(params, "baseRelease"),
                          RequestParameter(params, "newRelease"));
}

TWebResponse TSuperAdmin::TaskGitRevertTo(const TStringMap& params, TRequestUpdateSet* updates) {
  updates->Include(ruReloadApplication);
  // The commit text is resolved by the same function that reads the "HEAD:" and "WORKSPACE:"
  // forms.
  return RevertWorkspaceTo(RequestParameter(params, "wsname"), RequestParameter(params, "commit"));
}

}  // namespace DudizezAzevoz
