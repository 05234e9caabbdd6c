#include "service/UGit.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "service/UGitStatCache.h"

#include <git2.h>
#include <git2/sys/repository.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

void ThrowOnError(int code) { GitResult result(code); }

// Links are checked out as files holding their targets; such a file, still unchanged, stays a link
// in the next commit, as git keeps it with "core.symlinks" false.
uint32_t ModeKeepingLinks(const git_index_entry& entry, const GitIndex& parentIndex) {
  if (entry.mode != GIT_FILEMODE_BLOB && entry.mode != GIT_FILEMODE_BLOB_EXECUTABLE) return entry.mode;
  const git_index_entry* before = git_index_get_bypath(parentIndex.ptr(), entry.path, 0);
  const bool link = before != nullptr && before->mode == GIT_FILEMODE_LINK && git_oid_equal(&before->id, &entry.id);
  return link ? static_cast<uint32_t>(GIT_FILEMODE_LINK) : entry.mode;
}

// Turns the parent's index into the new one (its entries sorted by path), entry by entry, so that its
// cached subtrees stay valid wherever nothing below them changed and writing the tree hashes only the
// changed folders.
void ApplyEntries(GitIndex& parentIndex, const std::vector<git_index_entry>& after) {
  const std::vector<const git_index_entry*> before = parentIndex.entries();
  std::vector<std::string> removed;
  std::vector<const git_index_entry*> added;
  size_t i = 0, j = 0;
  while (i < before.size() || j < after.size()) {
    const int order = i == before.size()  ? 1
                      : j == after.size() ? -1
                                          : std::strcmp(before[i]->path, after[j].path);
    if (order < 0) {
      removed.emplace_back(before[i++]->path);
    } else if (order > 0) {
      added.push_back(&after[j++]);
    } else {
      if (before[i]->mode != after[j].mode || !git_oid_equal(&before[i]->id, &after[j].id)) added.push_back(&after[j]);
      ++i;
      ++j;
    }
  }
  for (const std::string& path : removed) ThrowOnError(git_index_remove(parentIndex.ptr(), path.c_str(), 0));
  for (const git_index_entry* entry : added) ThrowOnError(git_index_add(parentIndex.ptr(), entry));
}

// Offers each file of the work directory to the callback and adds those it takes (0; positive skips,
// negative fails with GitError): the files, flags and order of git_index_add_all on the empty index
// with the pathspec "*", without the patch that libgit2's walk over the differences builds per file.
void AddWorkdirFiles(const GitRepository& repository, GitIndex& index,
                     const std::function<int(std::string_view path, std::string_view pathspec)>& callback) {
  git_diff_options options;
  ThrowOnError(git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION));
  options.flags = GIT_DIFF_INCLUDE_TYPECHANGE | GIT_DIFF_INCLUDE_UNTRACKED | GIT_DIFF_RECURSE_UNTRACKED_DIRS;
  git_diff* made = nullptr;
  ThrowOnError(git_diff_index_to_workdir(&made, repository.ptr(), index.ptr(), &options));
  const std::unique_ptr<git_diff, void (*)(git_diff*)> diff(made, git_diff_free);
  const size_t count = git_diff_num_deltas(diff.get());
  for (size_t i = 0; i < count; ++i) {
    const git_diff_delta* delta = git_diff_get_delta(diff.get(), i);
    const int answer = callback(delta->old_file.path, "*");
    if (answer > 0) continue;
    if (answer < 0) ThrowOnError(answer);
    if ((delta->new_file.flags & GIT_DIFF_FLAG_EXISTS) == 0)
      ThrowOnError(git_index_remove_bypath(index.ptr(), delta->old_file.path));
    else
      ThrowOnError(git_index_add_bypath(index.ptr(), delta->new_file.path));
  }
}

// The size of the regular file that the path leads to, through a link, from its lstat data (none: it
// has none); 0 for anything else.
int64_t FollowedFileSize(const std::string& path, const struct stat* own) {
  if (own == nullptr) return 0;
  if (S_ISREG(own->st_mode)) return static_cast<int64_t>(own->st_size);
  struct stat target {};
  if (!S_ISLNK(own->st_mode) || ::stat(path.c_str(), &target) != 0 || !S_ISREG(target.st_mode)) return 0;
  return static_cast<int64_t>(target.st_size);
}

git_index_entry EntryOf(const char* path, const TStatCacheEntry& cached) {
  git_index_entry entry;
  std::memset(&entry, 0, sizeof entry);
  entry.path = path;
  entry.id = cached.Blob;
  entry.mode = cached.GitMode;
  const TFileStat& stat = cached.Stat;
  entry.ctime.seconds = static_cast<int32_t>(stat.ChangedSeconds);
  entry.ctime.nanoseconds = static_cast<uint32_t>(stat.ChangedNanoseconds);
  entry.mtime.seconds = static_cast<int32_t>(stat.ModifiedSeconds);
  entry.mtime.nanoseconds = static_cast<uint32_t>(stat.ModifiedNanoseconds);
  entry.dev = static_cast<uint32_t>(stat.Device);
  entry.ino = static_cast<uint32_t>(stat.Inode);
  entry.uid = stat.Owner;
  entry.gid = stat.Group;
  entry.file_size = static_cast<uint32_t>(stat.Size);
  return entry;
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
                                    const TWorkdirFilter& filter, bool statCache) {
  LU_ASSERT(!ptr());
  GitIndex index = GitIndex::create();
  ThrowOnError(git_repository_set_index(repository.ptr(), index.ptr()));
  const char* folder = git_repository_workdir(repository.ptr());
  if (!folder) throw lu::exception("Object is nullptr");
  const std::string workdir = IncludeTrailingPathDelimiter(folder);

  // The parent is read before the scan: the new index is built from its tree, and the stat cache
  // checks its blobs. A parent the repository lacks thus fails the commit before any file is offered
  // to the filter.
  GitCommit parentCommit;
  parentCommit.lookup(repository, parent);
  GitIndex parentIndex = GitIndex::create();
  parentIndex.read_tree(parentCommit.tree());
  git_odb* objects = nullptr;
  ThrowOnError(git_repository_odb(&objects, repository.ptr()));
  const std::unique_ptr<git_odb, void (*)(git_odb*)> odb(objects, git_odb_free);
  std::unique_ptr<TWorkdirStatCache> cache;
  if (statCache) {
    cache = std::make_unique<TWorkdirStatCache>(workdir + ".git/lu/stat-cache");
    cache->BeginWrite();
  }
  // Files the cache answered for, and the stat data of the others as they were before libgit2 read them.
  std::vector<std::pair<std::string, TStatCacheEntry>> cached;
  std::vector<std::pair<std::string, TFileStat>> hashed;

  bool failed = false;
  std::vector<std::string> placeholders;
  std::string failure = "Something went wrong while committing, your commit has been aborted.";
  std::string fullPath = workdir;
  // Nothing of the filter escapes into libgit2's scan, so every file is still offered after a
  // failure; the commit fails once the scan is over.
  AddWorkdirFiles(repository, index, [&](std::string_view path, std::string_view pathspec) -> int {
    int32_t answer = 0;
    // One stat call per file serves the filter's size and the stat cache.
    struct stat info {};
    fullPath.resize(workdir.size());
    fullPath += path;
    const bool statted = ::lstat(fullPath.c_str(), &info) == 0;
    try {
      answer = filter(path, fullPath, pathspec, FollowedFileSize(fullPath, statted ? &info : nullptr));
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
    if (answer == 0 && cache && !failed) {
      if (statted) {
        const TFileStat now = FileStatOf(info);
        std::string name(path);
        const TStatCacheEntry* entry = cache->Find(name, now);
        // A blob of an earlier listing may have lived in memory only: then the file is read again. The
        // parent's own blobs are there.
        const git_index_entry* inParent =
            entry != nullptr ? git_index_get_bypath(parentIndex.ptr(), name.c_str(), 0) : nullptr;
        if (entry != nullptr && ((inParent != nullptr && git_oid_equal(&inParent->id, &entry->Blob)) ||
                                 git_odb_exists(odb.get(), &entry->Blob))) {
          cached.emplace_back(std::move(name), *entry);
          return 1;
        }
        hashed.emplace_back(std::move(name), now);
      }
    }
    if (answer <= 1) return answer;
    placeholders.push_back(std::string(path) + ":" + std::to_string(answer));
    return 1;
  });
  if (failed) throw lu::exception(failure);

  for (const auto& [path, stat] : hashed) {
    const git_index_entry* entry = git_index_get_bypath(index.ptr(), path.c_str(), 0);
    if (entry != nullptr) cache->Keep(path, TStatCacheEntry{stat, entry->id, entry->mode});
  }
  for (const auto& [path, entry] : cached) cache->Keep(path, entry);
  if (cache) (void)cache->Commit();
  for (const std::string& placeholder : placeholders) index.add_file(placeholder, "");

  // The new entries: those read now and those the cache answered for, in the order of paths.
  std::vector<git_index_entry> entries;
  entries.reserve(git_index_entrycount(index.ptr()) + cached.size());
  for (const git_index_entry* entry : index.entries()) entries.push_back(*entry);
  for (const auto& [path, entry] : cached) entries.push_back(EntryOf(path.c_str(), entry));
  std::sort(entries.begin(), entries.end(),
            [](const git_index_entry& a, const git_index_entry& b) { return std::strcmp(a.path, b.path) < 0; });
  for (git_index_entry& entry : entries) entry.mode = ModeKeepingLinks(entry, parentIndex);
  ApplyEntries(parentIndex, entries);
  // The parent's index, now the new one, is the repository's from here on.
  ThrowOnError(git_repository_set_index(repository.ptr(), parentIndex.ptr()));
  git_oid treeId;
  ThrowOnError(git_index_write_tree(&treeId, parentIndex.ptr()));
  GitTree tree;
  tree.lookup(repository, treeId);
  create(repository, "", signature, message, tree, {&parentCommit});
}

}  // namespace DudizezAzevoz
