// Application releases: the release tag on a workspace's remote, the release metadata, and the
// local release of the server, an annotated tag on the release tree whose bytes depend only on the
// metadata, so that the same release gets the same id on every server.

#include "superadmin/UReleaseCreation.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "UStreams.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "storage/streams/UFileToString.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "service/URequestUpdate.h"
#include "superadmin/UApplicationReleases.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceGit.h"

#include <git2.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

const char* const NoPrefixMatch = "Branch name doesn't start with 'BranchOverridePrefix' from 'ApplicationSettings.json'.";

// A git time as the metadata writes times: UTC, the offset dropped.
std::string ReleaseTimeText(git_time_t seconds) {
  // Date values count days, with 1970 at UnixDateDelta: 43200 seconds become UnixDateDelta + 0.5,
  // noon on 1 January 1970. ReleaseTimeSeconds turns the text back.
  return DateTimeToStr(static_cast<double>(seconds) / 86400.0 + UnixDateDelta, StandardFormatSettings);
}

std::string Replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

}  // namespace

// Read as committed: the console's core opens no workspace whose client settings the file would be
// merged with.
std::string BranchOverridePrefix(const std::string& commitId) {
  const std::string path = "commit/" + commitId + "/resources/ApplicationSettings.json";
  // The search relies on ListGitTreeFiles giving its names in ascending order. Looking first makes
  // a commit without the file yield an empty prefix instead of an attempt to open it.
  if (!std::ranges::binary_search(ListGitTreeFiles("commit/" + commitId + "/"), "resources/ApplicationSettings.json"))
    return {};
  return RequestParameter(ParseJSONToStringMap(StripJsonComments(StreamToString(*OpenGitPathStream(path)))),
                 "BranchOverridePrefix");
}

std::string ReleaseNamingError(const std::string& prefix, const std::string& branch, const std::string& releaseName) {
  // Without a prefix there are no naming rules, and on the branch named exactly like the prefix
  // every release name passes.
  if (prefix.empty() || branch == prefix) return {};
  if (!branch.starts_with(prefix)) return NoPrefixMatch;
  // For the prefix "app" and the branch "app-2.1" this is "-2.1". A branch "apple" also starts
  // with "app", but its postfix "le" lacks the "-" and is refused.
  const std::string postfix = branch.substr(prefix.size());
  if (!postfix.starts_with('-') || !releaseName.starts_with('v'))
    return "Branch postfix must start with '-' and release name must start with 'v'.";
  // The trailing "_" makes the postfix match whole components only: "2.1" continues into "2.1.0"
  // but not into "2.10".
  const std::string branchPart = Replaced(postfix.substr(1), '.', '_') + "_";
  // In the name both "." and "-" separate components. "v2.1-rc1" becomes "2_1_rc1_", which starts
  // with the "2_1_" of the postfix "-2.1"; "v2.10" becomes "2_10_" and does not.
  const std::string namePart = Replaced(Replaced(releaseName.substr(1), '.', '_'), '-', '_') + "_";
  if (!namePart.starts_with(branchPart)) return "Release name must start with branch postfix.";
  return {};
}

std::vector<std::string> NewestTagsFirst(std::vector<std::string> tags) {
  // "Greater than" puts the highest first, "v1.10" before "v1.9". It must stay strict, as a sort
  // predicate may not hold for equal elements. Tags that compare equal, such as those differing in
  // case alone, keep their given order.
  std::stable_sort(tags.begin(), tags.end(), [](const std::string& a, const std::string& b) {
    return NaturalCompare(a, b, [](std::string_view x, std::string_view y) { return CompareText(x, y); }) > 0;
  });
  return tags;
}

int64_t ReleaseTimeSeconds(const std::string& text) {
  // A fraction of a day seldom holds a whole second exactly. Cutting it off could lose a second,
  // and because this time goes into the local tag, the release would get another id.
  return std::llround((StrToDateTime(text) - UnixDateDelta) * 86400.0);
}

std::string TSuperAdminBase::GetReleaseMetadata(const std::string& remote, const std::string& branch,
                                                const GitTag& tag) const {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  // The tag has to point at a commit: its target is looked up as one, and a failed lookup throws
  // when the result is destroyed at the end of its block.
  GitCommit commit;
  { GitResult found = commit.lookup(repository, *git_tag_target_id(tag.ptr())); }
  const std::string commitId = GitOidToString(*git_commit_id(commit.ptr()));
  // The name stored inside the tag object must belong to the requested branch. For the branch
  // "app-2.1", "lu/app-2.1/v2.1.0" passes and leaves "v2.1.0" as tag_name.
  const std::string tagPrefix = "lu/" + branch + "/";
  const std::string tagName = git_tag_name(tag.ptr());
  if (!tagName.starts_with(tagPrefix)) throw lu::exception("Release is not valid.");
  const std::string prefix = BranchOverridePrefix(commitId);
  // An empty prefix lets every branch through, since any text starts with the empty string.
  if (!branch.starts_with(prefix))
    throw lu::exception("Release name doesn't start with 'BranchOverridePrefix' from 'ApplicationSettings.json'.");

  // A git tag may lack a tagger, and then its time and author are written as empty texts. Commits
  // have a committer, so that one is used without a check.
  const git_signature* tagger = git_tag_tagger(tag.ptr());
  const git_signature* committer = git_commit_committer(commit.ptr());
  const std::string committerName = committer->name, committerMail = committer->email;
  const char* tagMessage = git_tag_message(tag.ptr());
  const char* commitMessage = git_commit_message(commit.ptr());
  // This text becomes the message of the local tag in CreateLocalRelease. A member added, dropped
  // or renamed here therefore gives the same release another id.
  TJSONObject metadata;
  metadata.Add("version", 7);
  metadata.Add("tree_oid", GitOidToString(*git_commit_tree_id(commit.ptr())));
  metadata.Add("remote", remote);
  metadata.Add("branch", branch);
  metadata.Add("branch_display", prefix);
  metadata.Add("tag_name", tagName.substr(tagPrefix.size()));
  metadata.Add("tag_time", tagger ? ReleaseTimeText(tagger->when.time) : std::string());
  metadata.Add("tag_author", tagger ? std::string(tagger->name) : std::string());
  metadata.Add("tag_message", tagMessage ? tagMessage : "");
  metadata.Add("commit_oid", commitId);
  metadata.Add("commit_time", ReleaseTimeText(committer->when.time));
  // Where the name is just the mail address, it is written once instead of as "a <a>".
  metadata.Add("commit_author",
               committerName == committerMail ? committerName : committerName + " <" + committerMail + ">");
  metadata.Add("commit_message", commitMessage ? commitMessage : "");
  metadata.Add("commit_revision", static_cast<int64_t>(GenerationNumber(repository, *git_commit_id(commit.ptr()), 0)));
  return metadata.GetJSON();
}

// Both the new releases and the two imports end here. The metadata is parsed for the tag's fields
// but stored exactly as received, because its bytes go into the id.
void TSuperAdminBase::CreateLocalRelease(const std::string& task, const std::string& metadata,
                                         const std::string& expectedTree) {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  const TStringMap values = ParseJSONToStringMap(metadata);
  const std::string tree = RequestParameter(values, "tree_oid");
  // Callers that derived the metadata from a commit pass an empty expectedTree and skip the
  // comparison. The archive import passes the tree that it built from the files.
  if (!expectedTree.empty() && expectedTree != tree) throw lu::exception("Tree mismatch when creating local release.");
  const git_oid treeId = ParseGitOid(tree);
  // A fixed name, the time from the metadata and offset 0: the current time or the local user
  // would give each server a different id for the same release.
  GitSignature tagger;
  const int64_t tagTime = ReleaseTimeSeconds(RequestParameter(values, "tag_time"));
  { GitResult made(git_signature_new(tagger.slot(), "*lu", "*lu", tagTime, 0)); }

  git_oid tagId;
  // Writes the tag object without a reference. The id exists only after this step, and the
  // reference created below carries it in its name.
  GitTag::create_annotation(tagId, repository, treeId, "lulocal/tree/" + tree, metadata, tagger);
  const std::string id = GitOidToString(tagId);
  GitReference reference;
  {
    // As the id follows from the content, an existing reference of this name means the same
    // release is already here. Other errors are not ignored and throw when the result is destroyed
    // at the end of the block.
    GitResult created = reference.create(repository, "refs/tags/" + std::string(LocalReleasePrefix) + id, tagId,
                                         false, "create local tag");
    if (created.ignore(GIT_EEXISTS)) throw lu::exception("Local release already exists.");
  }

  // The audit entry is built after the reference was made, so a refused or duplicate release
  // leaves none.
  TJSONObject release;
  release.Add("id", id);
  release.Add("name", ReleaseDisplayNameFromMessage(metadata));
  TJSONObject source;
  source.Add("remote", RequestParameter(values, "remote"));
  source.Add("branch", RequestParameter(values, "branch"));
  source.Add("revision", RequestParameter(values, "commit_revision"));
  source.Add("author", RequestParameter(values, "tag_author"));
  TJSONObject entry;
  entry.Add("category", "Release");
  entry.Add("task", task);
  entry.AddObject("release", release);
  entry.AddObject("source", source);
  FCore->WriteAuditLogEntry(std::move(entry));
}

void TSuperAdmin::CreateLocalReleaseFromTag(const std::string& remote, const std::string& branch,
                                            const std::string& tagId) {
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  // Takes the id of a tag object that is already in the repository, as after the push in
  // CreateApplicationRelease. No tree is passed for comparison, since the metadata is derived from
  // the tag's own commit.
  const GitTag tag = GitTag::lookup(repository, ParseGitOid(tagId));
  CreateLocalRelease("Create application release", GetReleaseMetadata(remote, branch, tag), "");
}

// The checks come first, then the tag object, the push to the remote and last the local release. A
// refused push therefore leaves no local release behind.
TWebResponse TSuperAdmin::CreateApplicationRelease(const std::string& workspace, const std::string& releaseName) {
  if (!IsValidReleaseTagName(releaseName)) {
    std::string message = releaseName.empty() ? "The empty string" : releaseName;
    message.append(" is not a valid release name.");
    throw lu::exception(message);
  }
  const WorkspaceRemote source = ReadWorkspaceRemote(FCore->CoreGit(), workspace);
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 1);
  // ActivateApplicationRelease reads the same file from the release to find the build it needs, so
  // a workspace without a chosen build is stopped here.
  const std::string buildFile = repository.workdir() + ".lu/buildver.txt";
  if (!FileExists(buildFile) || FileToBytes(buildFile).empty())
    throw lu::exception("Need to choose a build in order to create a release.");
  const GitCommit head = ResolveCommitSpec(repository, "HEAD:" + workspace);
  const git_oid headId = *git_commit_id(head.ptr());
  const std::string commitId = GitOidToString(headId);
  // The tag will point at the HEAD commit. Uncommitted changes would be missing from the release
  // although the workspace shows them.
  if (HasLocalModifications(workspace))
    throw lu::exception("Can't create release because of uncommitted local changes.");
  // Scans the commit, not the working directory, because the commit is what gets released.
  // Activation refuses a release without modules as well.
  std::string commitRoot(GitPathPrefix);
  commitRoot.append("commit/").append(commitId).append("/");
  if (FCore->ScanApplications(commitRoot).empty())
    throw lu::exception("Cannot create release without any modules in it.");
  if (const std::string refusal = ReleaseNamingError(BranchOverridePrefix(commitId), source.branch, releaseName);
      !refusal.empty())
    throw lu::exception(refusal);
  const TStringMap settings = GetRemoteSettings(source.remote);
  if (settings.empty()) throw lu::exception("Repository or branch not found.");
  GitRemote remote(repository, settings);
  GitPushOptions options = InitPushOptions();
  options.only_new_reference();

  const std::string tagName = "lu/" + source.branch + "/" + releaseName;
  git_oid tagId;
  // Creates the object alone; the push below passes its id together with the name that it is to
  // have on the remote.
  GitTag::create_annotation(tagId, repository, headId, tagName, "create tag", CommitAuthorSignature());
  GitResult pushed = remote.push_tag(repository, tagId, tagName, options);
  // The message is taken before the result is settled with ignore. Left unsettled, the result
  // would throw its own error on destruction, and the clearer one for an existing name could not
  // be chosen.
  if (const int code = pushed.code(); code < 0) {
    const std::string message = pushed.message();
    pushed.ignore(code);
    // Refused by the negotiation or by the remote: most often the release exists already.
    if (code == GIT_EUSER || code == GIT_ERROR) {
      const std::vector<std::string> existing = ListRemoteReferences(settings, "refs/tags/lu/");
      // The listed names come without "refs/tags/lu/", so the comparison uses
      // "<branch>/<release>". If the name is not among them, the refusal had another cause and the
      // remote's message is thrown.
      if (std::find(existing.begin(), existing.end(), source.branch + "/" + releaseName) != existing.end())
        throw lu::exception("Release name already exists in repository. Please choose a new name.");
    }
    throw GitError(message);
  }
  CreateLocalReleaseFromTag(source.remote, source.branch, GitOidToString(tagId));
  return TWebResponse(std::string());
}

TWebResponse TSuperAdmin::WorkspaceCreateRelease(const TStringMap& params, TRequestUpdateSet*) {
  // The request's event says a release was asked for, also when the release is refused. A console
  // that never set up its tab has no session to name in the event; its release is made all the same.
  if (FCore->Telemetry.HasSession()) FCore->Telemetry.CreateRelease();
  // The parameter "name" is the workspace; the release name comes in "tagname".
  return CreateApplicationRelease(RequestParameter(params, "name"), RequestParameter(params, "tagname"));
}

}  // namespace DudizezAzevoz
