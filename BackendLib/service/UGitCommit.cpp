#include "service/UGit.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "service/UGitOidHash.h"
#include "service/UGitStatCache.h"
#include "service/UGitWorkdirWalk.h"

#include <git2.h>
#include <git2/sys/odb_backend.h>
#include <git2/sys/repository.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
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

struct TFolderHandle {
  explicit TFolderHandle(const std::string& path) : Handle(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) {}
  ~TFolderHandle() {
    if (Handle >= 0) ::close(Handle);
  }
  TFolderHandle(const TFolderHandle&) = delete;
  TFolderHandle& operator=(const TFolderHandle&) = delete;
  const int Handle;
};

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// The bytes of the blobs new to their object store that commits of working folders hashed, by id,
// within a bound. An object store in memory goes with its repository while the stat cache still names
// its blobs: a later commit puts such a blob back without reading and hashing the file again.
class TKeptBlobs {
 public:
  static TKeptBlobs& Process() {
    static TKeptBlobs kept;
    return kept;
  }

  void Keep(const git_oid& id, std::string bytes) {
    if (bytes.size() > Limit / 4) return;
    const std::lock_guard<std::mutex> lock(FLock);
    if (FBlobs.count(id) != 0) return;
    FBytes += bytes.size();
    FBlobs.emplace(id, std::make_shared<const std::string>(std::move(bytes)));
    FOrder.push_back(id);
    while (FBytes > Limit) {
      const auto oldest = FBlobs.find(FOrder.front());
      FBytes -= oldest->second->size();
      FBlobs.erase(oldest);
      FOrder.pop_front();
    }
  }

  std::shared_ptr<const std::string> Find(const git_oid& id) {
    const std::lock_guard<std::mutex> lock(FLock);
    const auto found = FBlobs.find(id);
    return found == FBlobs.end() ? nullptr : found->second;
  }

 private:
  static constexpr size_t Limit = size_t{32} << 20;
  std::mutex FLock;
  std::unordered_map<git_oid, std::shared_ptr<const std::string>, TGitOidHash, TGitOidEqual> FBlobs;
  std::deque<git_oid> FOrder;
  size_t FBytes = 0;
};

// Writes bytes known to hash to the object id where git_odb_write would put them: the first store, in
// the order of priority, that takes writes. False when that store refuses them.
bool PutKnownObject(git_odb* odb, const git_oid& id, const std::string& bytes, git_object_t type) {
  const size_t count = git_odb_num_backends(odb);
  for (size_t i = 0; i < count; ++i) {
    git_odb_backend* backend = nullptr;
    if (git_odb_get_backend(&backend, odb, i) < 0) break;
    if (backend->write == nullptr) continue;
    if (backend->write(backend, &id, bytes.data(), bytes.size(), type) == 0) return true;
    break;
  }
  git_error_clear();
  return false;
}

bool PutKeptBlob(git_odb* odb, const git_oid& id) {
  const std::shared_ptr<const std::string> bytes = TKeptBlobs::Process().Find(id);
  return bytes != nullptr && PutKnownObject(odb, id, *bytes, GIT_OBJECT_BLOB);
}

// A tree that a commit of a working folder through the stat cache built, with what decides it (Key:
// the working folder, the parent commit and each entry's path, mode and blob, before links are
// restored from the parent), the blobs the parent's tree lacks and the bytes of the trees it lacks.
struct TKeptTree {
  std::string Key;
  git_oid Tree{};
  std::vector<git_oid> NewBlobs;
  std::vector<std::pair<git_oid, std::string>> NewTrees;

  size_t Bytes() const {
    size_t bytes = Key.size() + NewBlobs.size() * sizeof(git_oid);
    for (const auto& [id, tree] : NewTrees) bytes += sizeof id + tree.size();
    return bytes;
  }
};

// The trees of the last commits of working folders, by their keys, within a bound: an unchanged
// folder's next commit takes its tree without reading the parent's trees and hashing its own again.
class TKeptTrees {
 public:
  static TKeptTrees& Process() {
    static TKeptTrees kept;
    return kept;
  }

  std::shared_ptr<const TKeptTree> Find(const std::string& key) {
    const std::lock_guard<std::mutex> lock(FLock);
    for (const std::shared_ptr<const TKeptTree>& tree : FTrees) {
      if (tree->Key == key) return tree;
    }
    return nullptr;
  }

  void Keep(std::shared_ptr<const TKeptTree> tree) {
    const size_t bytes = tree->Bytes();
    if (bytes > Limit / 4) return;
    const std::lock_guard<std::mutex> lock(FLock);
    for (auto known = FTrees.begin(); known != FTrees.end(); ++known) {
      if ((*known)->Key != tree->Key) continue;
      FBytes -= (*known)->Bytes();
      FTrees.erase(known);
      break;
    }
    FBytes += bytes;
    FTrees.push_back(std::move(tree));
    while (FBytes > Limit || FTrees.size() > Count) {
      FBytes -= FTrees.front()->Bytes();
      FTrees.pop_front();
    }
  }

 private:
  static constexpr size_t Limit = size_t{32} << 20;
  static constexpr size_t Count = 16;
  std::mutex FLock;
  std::deque<std::shared_ptr<const TKeptTree>> FTrees;
  size_t FBytes = 0;
};

std::string KeptTreeKey(const std::string& workdir, const git_oid& parent,
                        const std::vector<git_index_entry>& entries) {
  std::string key = workdir;
  key.push_back('\0');
  key.append(reinterpret_cast<const char*>(parent.id), GIT_OID_RAWSZ);
  for (const git_index_entry& entry : entries) {
    key += entry.path;
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(&entry.mode), sizeof entry.mode);
    key.append(reinterpret_cast<const char*>(entry.id.id), GIT_OID_RAWSZ);
  }
  return key;
}

// Whether every object of the kept tree that its parent lacks is in the store, those missing put back
// (an object store in memory went with its repository); false leaves the tree to be built.
bool PutKeptTree(git_odb* odb, const TKeptTree& kept) {
  for (const git_oid& blob : kept.NewBlobs) {
    if (!git_odb_exists(odb, &blob) && !PutKeptBlob(odb, blob)) return false;
  }
  for (const auto& [id, bytes] : kept.NewTrees) {
    if (!git_odb_exists(odb, &id) && !PutKnownObject(odb, id, bytes, GIT_OBJECT_TREE)) return false;
  }
  return true;
}

using TTreeHolder = std::unique_ptr<git_tree, void (*)(git_tree*)>;

TTreeHolder LookupTree(const GitRepository& repository, const git_oid& id) {
  git_tree* tree = nullptr;
  ThrowOnError(git_tree_lookup(&tree, repository.ptr(), &id));
  return TTreeHolder(tree, git_tree_free);
}

// The bytes of the tree and of its subtrees that differ from the parent's tree at the same path (none:
// the parent has no tree there).
void CollectNewTrees(const GitRepository& repository, git_odb* odb, const git_oid& id, const git_tree* before,
                     std::vector<std::pair<git_oid, std::string>>& trees) {
  if (before != nullptr && git_oid_equal(git_tree_id(before), &id)) return;
  git_odb_object* read = nullptr;
  ThrowOnError(git_odb_read(&read, odb, &id));
  const std::unique_ptr<git_odb_object, void (*)(git_odb_object*)> object(read, git_odb_object_free);
  trees.emplace_back(id, std::string(static_cast<const char*>(git_odb_object_data(read)), git_odb_object_size(read)));
  const TTreeHolder tree = LookupTree(repository, id);
  const size_t count = git_tree_entrycount(tree.get());
  for (size_t i = 0; i < count; ++i) {
    const git_tree_entry* entry = git_tree_entry_byindex(tree.get(), i);
    if (git_tree_entry_type(entry) != GIT_OBJECT_TREE) continue;
    const git_tree_entry* old = before != nullptr ? git_tree_entry_byname(before, git_tree_entry_name(entry)) : nullptr;
    TTreeHolder oldTree(nullptr, git_tree_free);
    if (old != nullptr && git_tree_entry_type(old) == GIT_OBJECT_TREE)
      oldTree = LookupTree(repository, *git_tree_entry_id(old));
    CollectNewTrees(repository, odb, *git_tree_entry_id(entry), oldTree.get(), trees);
  }
}

// Whether libgit2 would store the working folder's files as their bytes: no line-ending conversion
// configured and no attributes file that could name a filter or a conversion for them. Then a file is
// hashed and added here, and libgit2's attribute files are not looked up once per file.
class TPlainBlobs {
 public:
  TPlainBlobs(const GitRepository& repository, const std::string& workdir, const GitIndex& index)
      : FWorkdir(workdir) {
    // An index that ignores case or file modes builds its entries its own way.
    if (git_index_caps(index.ptr()) != 0) return;
    git_config* snapshot = nullptr;
    if (git_repository_config_snapshot(&snapshot, repository.ptr()) < 0) {
      git_error_clear();
      return;
    }
    const std::unique_ptr<git_config, void (*)(git_config*)> config(snapshot, git_config_free);
    int autocrlf = 0;
    const int crlf = git_config_get_bool(&autocrlf, config.get(), "core.autocrlf");
    if (crlf != GIT_ENOTFOUND && (crlf < 0 || autocrlf != 0)) {
      git_error_clear();
      return;
    }
    git_error_clear();
    std::vector<std::string> files = {std::string(git_repository_path(repository.ptr())) + "info/attributes",
                                      std::string(git_repository_commondir(repository.ptr())) + "info/attributes"};
    git_buf configured = GIT_BUF_INIT;
    const int own = git_config_get_path(&configured, config.get(), "core.attributesfile");
    if (own == 0) {
      files.emplace_back(configured.ptr ? configured.ptr : "");
    } else if (own == GIT_ENOTFOUND) {
      for (const std::string& folder : GitSearchPath(GIT_CONFIG_LEVEL_XDG))
        files.push_back(folder.empty() ? folder : folder + "attributes");
    } else {
      git_error_clear();
      return;
    }
    git_buf_dispose(&configured);
    git_error_clear();
    for (const std::string& folder : GitSearchPath(GIT_CONFIG_LEVEL_SYSTEM))
      files.push_back(folder.empty() ? folder : folder + "gitattributes");
    for (const std::string& file : files) {
      if (file.empty() || Exists(file)) return;
    }
    FPlain = true;
  }

  // Hashes the regular file into the object store and tells its blob and mode as git_index_add_bypath
  // would store them; false leaves the file to libgit2.
  // With keepNew, a blob the store did not hold yet is kept for the process (TKeptBlobs).
  bool Add(git_odb* odb, std::string_view path, const std::string& fullPath, const struct stat& info, bool keepNew,
           git_oid& blob, uint32_t& mode) {
    if (!FPlain || !S_ISREG(info.st_mode) || !OrdinaryPath(path) || AttributesAbove(path)) return false;
    std::string bytes;
    if (!ReadExactly(fullPath, static_cast<size_t>(info.st_size), bytes)) return false;
    bool known = true;
    if (keepNew) {
      ThrowOnError(git_odb_hash(&blob, bytes.data(), bytes.size(), GIT_OBJECT_BLOB));
      known = git_odb_exists(odb, &blob) != 0;
    }
    ThrowOnError(git_odb_write(&blob, odb, bytes.data(), bytes.size(), GIT_OBJECT_BLOB));
    if (!known) TKeptBlobs::Process().Keep(blob, std::move(bytes));
    mode = (info.st_mode & S_IXUSR) != 0 ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
    return true;
  }

 private:
  // Paths that libgit2 checks against the names git reserves (".git" and its other spellings, the
  // link and short-name forms of its own files) stay with libgit2, which refuses them its own way.
  static bool OrdinaryPath(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
      const size_t end = std::min(path.find('/', start), path.size());
      const std::string_view part = path.substr(start, end - start);
      if (part.empty() || part.back() == '.' || part.back() == ' ') return false;
      const char first = static_cast<char>(std::tolower(static_cast<unsigned char>(part[0])));
      const char second = part.size() > 1 ? static_cast<char>(std::tolower(static_cast<unsigned char>(part[1]))) : 0;
      if ((first == '.' && second == 'g') || (first == 'g' && second == 'i')) return false;
      start = end + 1;
    }
    return path.find_first_of("\\:") == std::string_view::npos;
  }

  // Whether one of the folders from the working folder down to the file holds an attributes file.
  bool AttributesAbove(std::string_view path) {
    size_t slash = 0;
    for (size_t end = 0;; end = slash + 1) {
      const std::string folder(path.substr(0, end));
      auto known = FFolders.find(folder);
      if (known == FFolders.end()) known = FFolders.emplace(folder, Exists(FWorkdir + folder + ".gitattributes")).first;
      if (known->second) return true;
      slash = path.find('/', end);
      if (slash == std::string_view::npos) return false;
    }
  }

  // The file's bytes when it still holds as many as its stat data said.
  static bool ReadExactly(const std::string& path, size_t size, std::string& bytes) {
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (file < 0) return false;
    bytes.resize(size + 1);
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(file, bytes.data() + done, bytes.size() - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    ::close(file);
    if (done != size) return false;
    bytes.resize(size);
    return true;
  }

  bool FPlain = false;
  std::string FWorkdir;
  // Per folder ("" for the working folder itself, else ending in "/"): whether it holds an attributes file.
  std::unordered_map<std::string, bool> FFolders;
};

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

// The new entries: those libgit2 read and the others, in the order of paths. The paths point into
// the index and the list, valid until either changes.
std::vector<git_index_entry> WorkdirEntries(const GitIndex& index,
                                            const std::vector<std::pair<std::string, TStatCacheEntry>>& cached) {
  std::vector<git_index_entry> entries;
  entries.reserve(git_index_entrycount(index.ptr()) + cached.size());
  for (const git_index_entry* entry : index.entries()) entries.push_back(*entry);
  for (const auto& [path, entry] : cached) entries.push_back(EntryOf(path.c_str(), entry));
  std::sort(entries.begin(), entries.end(),
            [](const git_index_entry& a, const git_index_entry& b) { return std::strcmp(a.path, b.path) < 0; });
  return entries;
}

// A file the stat cache answered for, its blob not yet known to be in the store.
struct TUncheckedFile {
  size_t Cached;
  struct stat Info;
};

// Hashes again each unchecked file whose blob neither the parent, nor the store, nor the process's kept
// bytes hold: through the plain path or libgit2 (then its stat data go to hashed and it leaves
// cached). Whether any entry changed.
bool HashMissingBlobs(git_odb* odb, const GitIndex& parentIndex, GitIndex& index, TPlainBlobs& plain,
                      const std::string& workdir, const std::vector<TUncheckedFile>& unchecked,
                      std::vector<std::pair<std::string, TStatCacheEntry>>& cached,
                      std::vector<std::pair<std::string, TFileStat>>& hashed) {
  std::vector<bool> dropped(cached.size(), false);
  bool changed = false;
  for (const TUncheckedFile& file : unchecked) {
    auto& [path, entry] = cached[file.Cached];
    const git_index_entry* inParent = git_index_get_bypath(parentIndex.ptr(), path.c_str(), 0);
    if ((inParent != nullptr && git_oid_equal(&inParent->id, &entry.Blob)) || git_odb_exists(odb, &entry.Blob) ||
        PutKeptBlob(odb, entry.Blob))
      continue;
    changed = true;
    TStatCacheEntry read{FileStatOf(file.Info), {}, 0};
    if (plain.Add(odb, path, workdir + path, file.Info, true, read.Blob, read.GitMode)) {
      entry = read;
      continue;
    }
    ThrowOnError(git_index_add_bypath(index.ptr(), path.c_str()));
    hashed.emplace_back(path, read.Stat);
    dropped[file.Cached] = true;
  }
  if (!changed) return false;
  std::vector<std::pair<std::string, TStatCacheEntry>> kept;
  kept.reserve(cached.size());
  for (size_t i = 0; i < cached.size(); ++i) {
    if (!dropped[i]) kept.push_back(std::move(cached[i]));
  }
  cached = std::move(kept);
  return true;
}

// Writes the tree of the entries (sorted by path) from the parent's index, which becomes the
// repository's index; with kept, what the next commit of the same folder needs to take the tree.
git_oid WriteWorkdirTree(const GitRepository& repository, git_odb* odb, GitIndex& parentIndex,
                         const GitCommit* parentCommit, std::vector<git_index_entry>& entries, TKeptTree* kept) {
  if (kept != nullptr) {
    for (const git_index_entry& entry : entries) {
      const git_index_entry* before = git_index_get_bypath(parentIndex.ptr(), entry.path, 0);
      if (before == nullptr || !git_oid_equal(&before->id, &entry.id)) kept->NewBlobs.push_back(entry.id);
    }
  }
  for (git_index_entry& entry : entries) entry.mode = ModeKeepingLinks(entry, parentIndex);
  ApplyEntries(parentIndex, entries);
  // The parent's index, now the new one, is the repository's from here on.
  ThrowOnError(git_repository_set_index(repository.ptr(), parentIndex.ptr()));
  git_oid treeId;
  ThrowOnError(git_index_write_tree(&treeId, parentIndex.ptr()));
  if (kept != nullptr && parentCommit != nullptr) {
    kept->Tree = treeId;
    const GitTree before = parentCommit->tree();
    CollectNewTrees(repository, odb, treeId, before.ptr(), kept->NewTrees);
  }
  return treeId;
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

  // The parent is looked up before the scan: the stat cache's answers are checked against its tree. A
  // parent the repository lacks is reported only once the files are in, after a failure of the
  // filter: the scan then runs without the cache, over an empty tree.
  GitCommit parentCommit;
  GitIndex parentIndex = GitIndex::create();
  std::exception_ptr missingParent;
  try {
    parentCommit.lookup(repository, parent);
  } catch (const GitError&) {
    missingParent = std::current_exception();
    statCache = false;
  }
  git_odb* objects = nullptr;
  ThrowOnError(git_repository_odb(&objects, repository.ptr()));
  const std::unique_ptr<git_odb, void (*)(git_odb*)> odb(objects, git_odb_free);
  std::unique_ptr<TWorkdirStatCache> cache;
  if (statCache) {
    cache = std::make_unique<TWorkdirStatCache>(workdir + ".git/lu/stat-cache");
    cache->BeginWrite();
  }
  // Files the cache answered for or hashed here, and the stat data of those libgit2 read as they were
  // before it read them. Whether the store holds the blobs the cache named is settled after the scan.
  std::vector<std::pair<std::string, TStatCacheEntry>> cached;
  std::vector<std::pair<std::string, TFileStat>> hashed;
  std::vector<TUncheckedFile> unchecked;

  TPlainBlobs plain(repository, workdir, index);
  // The files are looked at relative to the working folder: a shorter walk per file.
  const TFolderHandle workdirHandle(workdir);
  const int folderHandle = workdirHandle.Handle;
  bool failed = false;
  std::vector<std::string> placeholders;
  std::string failure = "Something went wrong while committing, your commit has been aborted.";
  std::string fullPath = workdir;
  // Nothing of the filter escapes into the scan, so every file is still offered after a failure; the
  // commit fails once the scan is over. A file comes with its stat data when the walk took them.
  const auto offer = [&](std::string_view path, const struct stat* walked) -> int {
    int32_t answer = 0;
    // One stat call per file serves the filter's size and the stat cache.
    struct stat info {};
    fullPath.resize(workdir.size());
    fullPath += path;
    bool statted = walked != nullptr;
    if (walked != nullptr)
      info = *walked;
    else
      statted = folderHandle >= 0
                    ? ::fstatat(folderHandle, fullPath.c_str() + workdir.size(), &info, AT_SYMLINK_NOFOLLOW) == 0
                    : ::lstat(fullPath.c_str(), &info) == 0;
    try {
      answer = filter(path, fullPath, "*", FollowedFileSize(fullPath, statted ? &info : nullptr));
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
    if (answer == 0 && !failed && statted) {
      if (cache) {
        const TFileStat now = FileStatOf(info);
        std::string name(path);
        if (const TStatCacheEntry* entry = cache->Find(name, now)) {
          unchecked.push_back({cached.size(), info});
          cached.emplace_back(std::move(name), *entry);
          return 1;
        }
        hashed.emplace_back(std::move(name), now);
      }
      TStatCacheEntry read{FileStatOf(info), {}, 0};
      if (plain.Add(odb.get(), path, fullPath, info, cache != nullptr, read.Blob, read.GitMode)) {
        if (cache) hashed.pop_back();
        cached.emplace_back(std::string(path), read);
        return 1;
      }
    }
    if (answer <= 1) return answer;
    placeholders.push_back(std::string(path) + ":" + std::to_string(answer));
    return 1;
  };
  std::vector<TWorkdirFile> walked;
  if (ListWorkdirFiles(repository.ptr(), index.ptr(), folderHandle, walked)) {
    for (const TWorkdirFile& file : walked) {
      const int answer = offer(file.Path, &file.Info);
      if (answer < 0) ThrowOnError(answer);
      if (answer == 0) ThrowOnError(git_index_add_bypath(index.ptr(), file.Path.c_str()));
    }
  } else {
    AddWorkdirFiles(repository, index, [&](std::string_view path, std::string_view) { return offer(path, nullptr); });
  }
  if (failed) throw lu::exception(failure);
  for (const std::string& placeholder : placeholders) index.add_file(placeholder, "");

  // The same folder as a kept commit's, on the same parent, has its tree; the index that the scan
  // filled stays the repository's then.
  std::vector<git_index_entry> entries = WorkdirEntries(index, cached);
  std::shared_ptr<const TKeptTree> known;
  if (cache) {
    known = TKeptTrees::Process().Find(KeptTreeKey(workdir, parent, entries));
    if (known != nullptr && !PutKeptTree(odb.get(), *known)) known = nullptr;
  }
  if (known == nullptr && !missingParent) {
    parentIndex.read_tree(parentCommit.tree());
    if (cache && HashMissingBlobs(odb.get(), parentIndex, index, plain, workdir, unchecked, cached, hashed))
      entries = WorkdirEntries(index, cached);
  }

  for (const auto& [path, stat] : hashed) {
    const git_index_entry* entry = git_index_get_bypath(index.ptr(), path.c_str(), 0);
    if (entry != nullptr) cache->Keep(path, TStatCacheEntry{stat, entry->id, entry->mode});
  }
  if (cache) {
    for (const auto& [path, entry] : cached) cache->Keep(path, entry);
    (void)cache->Commit();
  }

  git_oid treeId;
  if (known != nullptr) {
    treeId = known->Tree;
  } else {
    std::shared_ptr<TKeptTree> kept;
    if (cache) {
      kept = std::make_shared<TKeptTree>();
      kept->Key = KeptTreeKey(workdir, parent, entries);
    }
    treeId = WriteWorkdirTree(repository, odb.get(), parentIndex, missingParent ? nullptr : &parentCommit, entries,
                              kept.get());
    if (kept) TKeptTrees::Process().Keep(std::move(kept));
  }
  GitTree tree;
  tree.lookup(repository, treeId);
  if (missingParent) std::rethrow_exception(missingParent);
  create(repository, "", signature, message, tree, {&parentCommit});
}

}  // namespace DudizezAzevoz
