#pragma once

// The core's handle into the git layer and the workspaces of the shared repository "repo.git/":
// each workspace is a folder under "workspaces/" that serves as a work directory of that
// repository, with its branch "refs/heads/" + name; the name rules of workspaces, environments,
// release tags and datasets.

#include <set>
#include <string>

struct git_oid;

namespace DudizezAzevoz {

class GitRepository;
class TCore;

// Made last by the core and owned by it; the first argument of every workspace operation.
class TCoreGit {
 public:
  explicit TCoreGit(TCore* core) : FCore(core) {}
  TCore& Core() const { return *FCore; }

 private:
  TCore* FCore;
};

// The user folder of a super administrator below "workspaces/", which holds the user's workspaces
// and store: the login as upper-case hexadecimal, two digits a byte.
std::string WorkspaceUserFolderOfLogin(const std::string& login);

// The workspace folder, ending in "/", with ".git/", ".git/lu/", ".git/lu/tmp/" and ".lu/" made
// when missing. Mode 1 prepares the folder for writing and refuses a workspace whose last operation
// left a recovery index behind; other modes allow it. Throws "Not a valid workspace name.",
// "Workspace doesn't exist: " + name, "Workspace has a recovery index due to an earlier failed
// operation." and "Unable to create directory.".
std::string GetWorkspaceDirectory(const TCoreGit& git, const std::string& name, int mode);

// Fills the holder with the shared repository "repo.git/" of the configuration root, made bare
// when missing, with an empty configuration. A non-empty name binds it to that workspace's folder
// (GetWorkspaceDirectory in the mode) as work directory.
void OpenWorkspaceRepository(const TCoreGit& git, GitRepository& repository, const std::string& name, int mode);

// Removes the workspace: its designer caches, its storage entries, its branch (a workspace never
// committed has none), and its folder, moved out of the way at once and deleted in the background.
// Refuses what GetWorkspaceDirectory refuses in mode 1; throws "Unable to delete the workspace
// directory." when the folder cannot be moved. Steps done before a failure stay done.
void DeleteWorkspace(const TCoreGit& git, const std::string& name);
// Moves "<data folder>/<D>/_designer/<name>/" of every D directly in "datax/" away for deletion; a
// failed move is ignored. A name that is no workspace name throws "Not a valid workspace name."
// before any folder is touched.
void DeleteWorkspaceCaches(const TCoreGit& git, const std::string& name);
// The commit the workspace's branch points at; "No local reference for workspace." without branch.
git_oid WorkspaceHeadId(const GitRepository& repository, const std::string& name);

// --- Workspace remotes and version descriptions ---

// The remote branch a workspace follows, from its ".git/lu/remote.txt" ("<branch>|<remote>").
struct WorkspaceRemote {
  std::string remote;
  std::string branch;
};

// Both parts empty without the file or without a "|" in it; the text around them is trimmed as a
// whole. The folder is found as GetWorkspaceDirectory finds it in mode 0, with its refusals.
WorkspaceRemote ReadWorkspaceRemote(const TCoreGit& git, const std::string& name);

// One line naming the opened application's version by the core's configuration mode: "legacy";
// "<workspace, percent-decoded>, r<number> @ <branch> (<remote>)"; "<tag name>, r<revision> @
// <branch> (<remote>)" from the environment's release tag; "TODO-instance". Throws "No local
// reference for workspace." for a workspace never committed, "unknown configuration." for any
// other mode, GitError for libgit2's failures.
std::string DescribeApplicationVersion(const TCoreGit& git);

// Whether the branch "refs/heads/" + branch of the remote that the options (a JSON object text, as
// GitRemote takes them) name points at the commit: 101 when it does, 102 when it does not or the
// remote has no such branch. Throws for options that are no JSON object, a commit id that is not 40
// hexadecimal digits and every failure to reach the remote (GitError).
int CheckRemoteBranchHead(const TCoreGit& git, const std::string& optionsJson, const std::string& branch,
                          const std::string& commit);

// "<user>/<workspace>": the user component URL-encoded (letters, digits, "%"), the second a plain name.
bool IsValidWorkspaceName(const std::string& name);
// A server-data path made of letters, digits, "_", "." and "-" that begins with a letter or digit.
bool IsValidPlainName(const std::string& name);
// A server-data path of the release tag characters that also makes a valid reference below "refs/".
bool IsValidReleaseTagName(const std::string& name);
// A server-data path without "\" or "/" that is not the cache folder's reserved name.
bool IsValidDatasetName(const std::string& name);

// The application codes of the release that "refs/tags/luenv/<environment>" points at, in
// ascending order; none when the environment has no such reference.
std::set<std::string> EnvironmentApplicationCodes(const TCore& core, const std::string& environment);

}  // namespace DudizezAzevoz
