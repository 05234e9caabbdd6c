#include "service/UGit.h"

#include "SysUtils.h"
#include "UAssert.h"

#include <git2.h>
#include <git2/sys/repository.h>

#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

void ThrowOnError(int code) { GitResult result(code); }

// Links are checked out as files holding their targets; such a file, still unchanged, stays a link
// in the next commit, as git keeps it with "core.symlinks" false.
void KeepLinkModes(GitIndex& index, const GitTree& parentTree) {
  std::vector<git_index_entry> kept;
  std::vector<std::string> paths;
  for (const git_index_entry* entry : index.entries()) {
    if (entry->mode != GIT_FILEMODE_BLOB && entry->mode != GIT_FILEMODE_BLOB_EXECUTABLE) continue;
    GitTreeEntry before;
    const int code = git_tree_entry_bypath(before.slot(), parentTree.ptr(), entry->path);
    if (code == GIT_ENOTFOUND) continue;
    ThrowOnError(code);
    if (git_tree_entry_filemode(before.ptr()) != GIT_FILEMODE_LINK ||
        !git_oid_equal(git_tree_entry_id(before.ptr()), &entry->id))
      continue;
    kept.push_back(*entry);
    paths.emplace_back(entry->path);
  }
  for (size_t i = 0; i < kept.size(); ++i) {
    kept[i].path = paths[i].c_str();
    kept[i].mode = GIT_FILEMODE_LINK;
    ThrowOnError(git_index_add(index.ptr(), &kept[i]));
  }
}

}  // namespace

void GitCommit::create(const GitRepository& repository, const std::string& referenceName, const GitSignature& author,
                       const GitSignature& committer, const std::string& message, const GitTree& tree,
                       const std::vector<const GitCommit*>& parents) {
  LU_ASSERT(!ptr());
  std::vector<const git_commit*> parentCommits;
  parentCommits.reserve(parents.size());
  for (const GitCommit* parent : parents) parentCommits.push_back(parent->ptr());
  git_oid oid;
  ThrowOnError(git_commit_create(&oid, repository.ptr(), referenceName.empty() ? nullptr : referenceName.c_str(),
                                 author.ptr(), committer.ptr(), "UTF-8", message.c_str(), tree.ptr(),
                                 parentCommits.size(), parentCommits.data()));
  std::memcpy(FOid.data(), oid.id, FOid.size());
  ThrowOnError(git_commit_lookup(slot(), repository.ptr(), &oid));
}

void GitCommit::create(const GitRepository& repository, const std::string& referenceName,
                       const GitSignature& signature, const std::string& message, const GitTree& tree,
                       const std::vector<const GitCommit*>& parents) {
  create(repository, referenceName, signature, signature, message, tree, parents);
}

void GitCommit::create_from_workdir(const GitRepository& repository, const git_oid& parent,
                                    const GitSignature& signature, const std::string& message,
                                    const TWorkdirFilter& filter) {
  LU_ASSERT(!ptr());
  GitIndex index = GitIndex::create();
  ThrowOnError(git_repository_set_index(repository.ptr(), index.ptr()));
  const char* folder = git_repository_workdir(repository.ptr());
  if (!folder) throw lu::exception("Object is nullptr");
  const std::string workdir = IncludeTrailingPathDelimiter(folder);

  bool failed = false;
  std::vector<std::string> placeholders;
  std::string failure = "Something went wrong while committing, your commit has been aborted.";
  std::string fullPath = workdir;
  // Nothing of the filter escapes into libgit2's scan, so every file is still offered after a
  // failure; the commit fails once the scan is over.
  index.add_all({"*"}, [&](std::string_view path, std::string_view pathspec) -> int {
    int32_t answer = 0;
    try {
      fullPath.resize(workdir.size());
      fullPath += path;
      answer = filter(path, fullPath, pathspec);
    } catch (const std::exception& e) {
      failure = e.what();
      failed = true;
      return 1;
    } catch (...) {
      failed = true;
      return 1;
    }
    if (answer < 0) {
      failed = true;
      return 1;
    }
    if (answer <= 1) return answer;
    placeholders.push_back(std::string(path) + ":" + std::to_string(answer));
    return 1;
  });
  if (failed) throw lu::exception(failure);

  GitCommit parentCommit;
  parentCommit.lookup(repository, parent);
  KeepLinkModes(index, parentCommit.tree());
  for (const std::string& placeholder : placeholders) index.add_file(placeholder, "");
  git_oid treeId;
  ThrowOnError(git_index_write_tree(&treeId, index.ptr()));
  GitTree tree;
  tree.lookup(repository, treeId);
  create(repository, "", signature, message, tree, {&parentCommit});
}

}  // namespace DudizezAzevoz
