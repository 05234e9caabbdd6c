#include "service/UGit.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "database/UServerDataPaths.h"

#include <boost/regex.hpp>
#include <git2/sys/repository.h>

#include <git2.h>

#include <array>
#include <cstring>
#include <set>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Once per process, never shut down: other threads may still hold repositories at exit.
void EnsureLibGit2() {
  static const int initialised = git_libgit2_init();
  (void)initialised;
}

using TOidKey = std::array<unsigned char, GIT_OID_RAWSZ>;

TOidKey KeyOf(const git_oid& oid) {
  TOidKey key;
  std::memcpy(key.data(), oid.id, key.size());
  return key;
}

std::string HexOf(const git_oid& oid) {
  char text[GIT_OID_HEXSZ + 1];
  git_oid_tostr(text, sizeof text, &oid);
  return text;
}

std::string HexOf(const TOidKey& key) {
  git_oid oid;
  std::memcpy(oid.id, key.data(), key.size());
  return HexOf(oid);
}

git_oid ParseOid(const std::string& text) {
  // A shorter text would be read as a prefix padded with zeros.
  if (text.size() != GIT_OID_HEXSZ) throw GitError("Error: Git: Invalid commit id '" + text + "'.");
  git_oid oid;
  GitResult(git_oid_fromstrn(&oid, text.data(), text.size())).check();
  return oid;
}

struct CommitFree {
  void operator()(git_commit* commit) const { git_commit_free(commit); }
};
using TCommitHolder = std::unique_ptr<git_commit, CommitFree>;

// The end of the chain of replacement references that starts at the commit.
git_oid FollowReplacements(git_repository* repository, const git_oid& start) {
  git_oid current = start;
  std::set<TOidKey> seen{KeyOf(start)};
  for (;;) {
    const std::string name = "refs/replace/" + HexOf(current);
    git_oid target;
    const int code = git_reference_name_to_id(&target, repository, name.c_str());
    if (code == GIT_ENOTFOUND) return current;
    GitResult(code).check();
    if (!seen.insert(KeyOf(target)).second)
      throw GitError("Error: Git: Replacement references form a cycle at " + HexOf(target) + ".");
    current = target;
  }
}

}  // namespace

GitResult::GitResult(int code) : FCode(code) {
  if (code >= 0) return;
  const git_error* error = git_error_last();
  FMessage = "Error: Git: " + std::to_string(code) + "/" + std::to_string(error ? error->klass : -1) + ": " +
             (error && error->message ? error->message : "?");
}

void GitResult::check() const {
  if (FCode < 0) throw GitError(FMessage);
}

void GitRepository::Free::operator()(git_repository* repository) const { git_repository_free(repository); }

GitRepository::GitRepository() = default;
GitRepository::~GitRepository() = default;
GitRepository::GitRepository(GitRepository&&) noexcept = default;
GitRepository& GitRepository::operator=(GitRepository&&) noexcept = default;

void GitRepository::open(const std::string& path) {
  LU_ASSERT(!ptr());
  EnsureLibGit2();
  git_repository* repository = nullptr;
  GitResult(git_repository_open(&repository, path.c_str())).check();
  FRepository.reset(repository);
  use_empty_config();
}

void GitRepository::use_empty_config() {
  LU_ASSERT_MSG(ptr(), "Object is nullptr");
  git_config* config = nullptr;
  GitResult(git_config_new(&config)).check();
  const int code = git_repository_set_config(FRepository.get(), config);
  git_config_free(config);
  GitResult(code).check();
}

std::map<std::string, uint64_t> ComputeGenerationNumbers(const GitRepository& repository, const std::string& commit,
                                                         uint32_t flags) {
  static const boost::regex svnLine("git-svn-id: svn://[^@]*@([0-9]+)", boost::regex::ECMAScript);
  LU_ASSERT_MSG(repository.ptr(), "Object is nullptr");
  const git_oid requested = ParseOid(commit);
  std::map<TOidKey, uint64_t> numbers;
  // Commits that wait for the numbers of their parents; meeting one as a parent again means
  // that replacements made the history cyclic, which would never end.
  std::set<TOidKey> waiting;
  std::vector<git_oid> stack{requested};
  while (!numbers.count(KeyOf(requested)) && !stack.empty()) {
    const git_oid current = stack.back();
    const TOidKey currentKey = KeyOf(current);
    if (numbers.count(currentKey)) {
      stack.pop_back();
      continue;
    }
    const git_oid resolved = FollowReplacements(repository.ptr(), current);
    git_commit* found = nullptr;
    GitResult(git_commit_lookup(&found, repository.ptr(), &resolved)).check();
    const TCommitHolder holder(found);
    uint64_t largest = 0;
    bool complete = true;
    const unsigned int parentCount = git_commit_parentcount(found);
    for (unsigned int i = 0; i < parentCount; ++i) {
      const git_oid parent = *git_commit_parent_id(found, i);
      const auto number = numbers.find(KeyOf(parent));
      if (number != numbers.end()) {
        largest = std::max(largest, number->second);
        continue;
      }
      if (waiting.count(KeyOf(parent)))
        throw GitError("Error: Git: The commit history is cyclic at " + HexOf(parent) + ".");
      stack.push_back(parent);
      complete = false;
    }
    if (!complete) {
      waiting.insert(currentKey);
      continue;
    }
    const char* text = git_commit_message(found);
    const std::string message = text ? text : "";
    uint64_t number = message.find("&lu-skiprev=1&") != std::string::npos ? largest : largest + 1;
    boost::smatch match;
    if ((flags & GitUseSvnRevisions) && message.find("git-svn-id: svn://") != std::string::npos &&
        boost::regex_search(message, match, svnLine))
      number = static_cast<uint64_t>(StrToInt64(match[1].str()));
    stack.pop_back();
    waiting.erase(currentKey);
    numbers[currentKey] = number;
  }
  std::map<std::string, uint64_t> result;
  for (const auto& [key, number] : numbers) result.emplace_hint(result.end(), HexOf(key), number);
  return result;
}

uint64_t CommitGenerationNumber(const GitRepository& repository, const std::string& commit, uint32_t flags) {
  const std::map<std::string, uint64_t> numbers = ComputeGenerationNumbers(repository, commit, flags);
  std::string key = commit;
  for (char& c : key)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return numbers.at(key);
}

}  // namespace DudizezAzevoz

// A plain first reading of release paths; the repository is opened anew on every call.
namespace DudizezAzevoz {
namespace {

std::string ReleaseRepositoryPath() { return IncludeTrailingPathDelimiter(GetInstallLayout().FInstallDir) + "repo.git/"; }

struct TreeFree {
  void operator()(git_tree* tree) const { git_tree_free(tree); }
};
using TTreeHolder = std::unique_ptr<git_tree, TreeFree>;

// The tree that the release path names; path keeps only the part inside the tree.
TTreeHolder ResolveReleaseTree(const GitRepository& repository, std::string& path) {
  if (!path.starts_with("env/") && !path.starts_with("tag/") && !path.starts_with("commit/"))
    throw lu::exception("Invalid filename: only 'env/', 'tag/' and 'commit/' supported for now.");
  const size_t kindEnd = path.find('/');
  const std::string kind = path.substr(0, kindEnd);
  const std::string rest = path.substr(kindEnd + 1);
  const size_t idEnd = rest.find('/');
  if (idEnd == std::string::npos) throw lu::exception("Invalid filename: no env/tag specified.");
  const std::string id = rest.substr(0, idEnd);
  if (id.empty()) throw lu::exception("Empty env/tag.");
  path = rest.substr(idEnd + 1);
  git_oid treeId;
  if (kind == "commit") {
    git_commit* commit = nullptr;
    const git_oid commitId = ParseOid(id);
    GitResult(git_commit_lookup(&commit, repository.ptr(), &commitId)).check();
    const TCommitHolder holder(commit);
    treeId = *git_commit_tree_id(commit);
  } else {
    git_oid tagId;
    if (kind == "env") {
      GitResult(git_reference_name_to_id(&tagId, repository.ptr(), ("refs/tags/luenv/" + id).c_str())).check();
    } else {
      tagId = ParseOid(id);
    }
    git_tag* tag = nullptr;
    GitResult(git_tag_lookup(&tag, repository.ptr(), &tagId)).check();
    treeId = *git_tag_target_id(tag);
    git_tag_free(tag);
  }
  git_tree* tree = nullptr;
  GitResult(git_tree_lookup(&tree, repository.ptr(), &treeId)).check();
  return TTreeHolder(tree);
}

}  // namespace

std::unique_ptr<TStringStream> OpenGitPathStream(const std::string& releasePath) {
  GitRepository repository;
  repository.open(ReleaseRepositoryPath());
  std::string path = releasePath;
  const TTreeHolder tree = ResolveReleaseTree(repository, path);
  if (!IsValidServerDataPath(path)) throw lu::exception("Invalid filename.");
  git_tree_entry* entry = nullptr;
  GitResult(git_tree_entry_bypath(&entry, tree.get(), path.c_str())).check();
  git_blob* blob = nullptr;
  const int code = git_blob_lookup(&blob, repository.ptr(), git_tree_entry_id(entry));
  git_tree_entry_free(entry);
  GitResult(code).check();
  std::string bytes(static_cast<const char*>(git_blob_rawcontent(blob)), static_cast<size_t>(git_blob_rawsize(blob)));
  git_blob_free(blob);
  return std::make_unique<TStringStream>(std::move(bytes));
}

std::vector<std::string> ListGitTreeFiles(const std::string& releasePath) {
  GitRepository repository;
  repository.open(ReleaseRepositoryPath());
  std::string path = releasePath;
  const TTreeHolder tree = ResolveReleaseTree(repository, path);
  if (!path.empty()) throw lu::exception("Only root suported currently.");
  git_index* index = nullptr;
  GitResult(git_index_new(&index)).check();
  const int code = git_index_read_tree(index, tree.get());
  std::vector<std::string> files;
  if (code >= 0) {
    const size_t count = git_index_entrycount(index);
    for (size_t i = 0; i < count; ++i) files.emplace_back(git_index_get_byindex(index, i)->path);
  }
  git_index_free(index);
  GitResult(code).check();
  return files;
}

std::string LookupEnvironmentTagId(const std::string& environment) {
  const std::string path = ReleaseRepositoryPath();
  if (!DirectoryExists(path)) return "<notfound>";
  GitRepository repository;
  repository.open(path);
  git_oid tagId;
  const int code = git_reference_name_to_id(&tagId, repository.ptr(), ("refs/tags/luenv/" + environment).c_str());
  if (code == GIT_ENOTFOUND) return "<notfound>";
  GitResult(code).check();
  return HexOf(tagId);
}

}  // namespace DudizezAzevoz
