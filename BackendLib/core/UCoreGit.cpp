/*
 * Checks names before they become folders or references, and carries out the workspace operations
 * on one shared repository. A name passes its rule first, GetWorkspaceDirectory then turns it into
 * a prepared folder, and OpenWorkspaceRepository can bind that folder to the repository. Nothing
 * is kept between calls: paths come from the core behind the handle, and repository holders belong
 * to the caller or last for one call.
 */
#include "core/UCoreGit.h"

#include "SysUtils.h"
#include "core/UCore.h"
#include "database/UServerDataPaths.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "storage/UDirectory.h"
#include "text/UStringRoutines.h"

#include <QDir>
#include <QString>
#include <QStringList>
#include <boost/regex.hpp>
#include <git2.h>

namespace DudizezAzevoz {
namespace {

bool Matches(const std::string& text, const char* pattern) {
  const boost::regex expression(pattern, boost::regex::ECMAScript);
  // The pattern must cover the whole text, so a valid beginning followed by other characters does
  // not pass.
  return boost::regex_match(text, expression);
}

}  // namespace

bool IsValidPlainName(const std::string& name) {
  // The pattern has no slash and demands a letter or digit first, which keeps out "..", ".git" and
  // underscore names such as "_legacy".
  return IsValidServerDataPath(name) && Matches(name, "^[A-Za-z0-9][A-Za-z0-9_.-]*$");
}

bool IsValidWorkspaceName(const std::string& name) {
  // Only the first slash splits: "6A6F/demo" gives "6A6F" and "demo", while "a/b/c" fails because
  // "b/c" is no plain name.
  const size_t slash = name.find('/');
  if (slash == std::string::npos) return false;
  return Matches(name.substr(0, slash), "^[A-Za-z0-9%]+$") && IsValidPlainName(name.substr(slash + 1));
}

bool IsValidReleaseTagName(const std::string& name) {
  if (!IsValidServerDataPath(name) || !Matches(name, "^[A-Za-z0-9.!@#$&(){}=_+-]+$")) return false;
  EnsureLibGit2();
  // The present form of git_reference_is_valid_name: a failure of the check itself counts as invalid.
  int valid = 0;
  // The prefix matters: libgit2 refuses a one-level name such as "v1.0" unless it is all capitals
  // and underscores.
  return git_reference_name_is_valid(&valid, ("refs/" + name).c_str()) == 0 && valid != 0;
}

bool IsValidDatasetName(const std::string& name) {
  // No leading underscore is tested for here; SetWorkspace does that itself before it calls.
  return IsValidServerDataPath(name) && name.find('\\') == std::string::npos && name.find('/') == std::string::npos &&
         CompareText(name, "LUNCache") != 0;
}

std::string WorkspaceUserFolderOfLogin(const std::string& login) { return BytesToHex(login.data(), login.size()); }

std::string GetWorkspaceDirectory(const TCoreGit& git, const std::string& name, int mode) {
  if (!IsValidWorkspaceName(name)) throw lu::exception("Not a valid workspace name.");
  const std::string folder = git.Core().WorkspacePath(name);
  if (name.empty() || !DirectoryExists(folder)) throw lu::exception("Workspace doesn't exist: " + name);
  // Tested before the folders below are made, so a refused workspace stays unchanged.
  if (mode == 1 && FileExists(folder + ".git/lu/index-recovery"))
    throw lu::exception("Workspace has a recovery index due to an earlier failed operation.");
  // Parents stand before their children, so each CreateDir finds the level above in place.
  for (const char* sub : {".git/", ".git/lu/", ".git/lu/tmp/", ".lu/"}) {
    const std::string path = folder + sub;
    if (!DirectoryExists(path) && !CreateDir(path)) throw lu::exception("Unable to create directory.");
  }
  return folder;
}

void OpenWorkspaceRepository(const TCoreGit& git, GitRepository& repository, const std::string& name, int mode) {
  const std::string path = git.Core().ConfigRoot() + "repo.git/";
  if (DirectoryExists(path))
    repository.open(path);
  else
    repository.init(path);
  // With an empty name no work directory is set, which is enough for callers that touch only
  // references or remotes.
  if (!name.empty()) repository.set_workdir(GetWorkspaceDirectory(git, name, mode));
}

void DeleteWorkspaceCaches(const TCoreGit& git, const std::string& name) {
  // The name becomes part of a path to delete: "../.." would reach the data folder itself.
  if (!IsValidWorkspaceName(name)) throw lu::exception("Not a valid workspace name.");
  const std::string dataFolder = git.Core().ConfigRoot() + "datax/";
  TTempDir temp("delete-workspace-cache");
  const QStringList entries =
      QDir(QString::fromStdString(dataFolder)).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
  for (const QString& entry : entries) {
    // The name brings its own slash: for entry "main" and name "6A6F/demo" this is
    // "datax/main/_designer/6A6F/demo/".
    const std::string cache = dataFolder + entry.toStdString() + "/_designer/" + name + "/";
    if (DirectoryExists(cache)) (void)temp.MoveIntoForDeletion(cache);
  }
}

void DeleteWorkspace(const TCoreGit& git, const std::string& name) {
  // The folder is checked first and moved last: while it remains, the name is still accepted, so a
  // deletion that failed midway can be started again.
  const std::string folder = GetWorkspaceDirectory(git, name, 1);
  DeleteWorkspaceCaches(git, name);
  git.Core().ClearWorkspaceStorage(name);
  {
    GitRepository repository;
    OpenWorkspaceRepository(git, repository, "", 0);
    GitReference branch;
    {
      GitResult found = branch.lookup(repository, "refs/heads/" + name);
      found.ignore(GIT_ENOTFOUND);
    }  // any other failure throws here
    // The pointer is null when the lookup found no branch.
    if (branch.ptr()) branch.remove();
  }
  TTempDir temp("delete-workspace");
  if (!temp.MoveIntoForDeletion(folder)) throw lu::exception("Unable to delete the workspace directory.");
}

git_oid WorkspaceHeadId(const GitRepository& repository, const std::string& name) {
  GitReference branch;
  {
    GitResult found = branch.lookup(repository, "refs/heads/" + name);
    // Throwing here is possible because the ignored result no longer throws when its scope ends.
    if (found.ignore(GIT_ENOTFOUND)) throw lu::exception("No local reference for workspace.");
  }  // any other failure throws here
  // libgit2 returns null for a symbolic reference, which holds no commit id of its own.
  const git_oid* target = git_reference_target(branch.ptr());
  if (!target) throw lu::exception("No local reference for workspace.");
  // Returned as a copy, since the id belongs to the reference released on return.
  return *target;
}

int CheckRemoteBranchHead(const TCoreGit& git, const std::string& optionsJson, const std::string& branch,
                          const std::string& commit) {
  GitRepository repository;
  OpenWorkspaceRepository(git, repository, "", 0);
  GitRemote remote(repository, ParseJSONToStringMap(optionsJson));
  remote.connect(GitRemoteCallbacks());
  const git_oid expected = ParseGitOid(commit);
  const git_oid head = remote.find_head("refs/heads/" + branch);
  // A missing branch reads as the all-zero oid, which must not match a given all-zero id.
  if (git_oid_is_zero(&head)) return 102;
  return git_oid_equal(&expected, &head) ? 101 : 102;
}

std::set<std::string> EnvironmentApplicationCodes(const TCore& core, const std::string& environment) {
  const std::string release = LookupEnvironmentTagId(environment);
  // The marker must be caught before it is built into a path as if it were a tag.
  if (release == "<notfound>") return {};
  std::set<std::string> codes;
  for (const auto& entry : core.ScanApplications(std::string(GitPathPrefix) + "tag/" + release + "/"))
    codes.insert(entry.first);
  return codes;
}

}  // namespace DudizezAzevoz
