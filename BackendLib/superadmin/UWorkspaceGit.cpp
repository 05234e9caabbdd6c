#include "superadmin/UWorkspaceGit.h"

#include "SysUtils.h"
#include "application/document/UWorkspaceApplications.h"
#include "log/ULogging.h"
#include "lu/exception.h"

#include <git2/sys/mempack.h>
#include <git2/sys/odb_backend.h>
#include <git2/sys/repository.h>

#include <git2.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace DudizezAzevoz {
namespace {

void ThrowOnError(int code) { GitResult result(code); }

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int64_t SizeOrZero(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<int64_t>(size);
}

bool EndsWith(const std::string& text, const char* end) {
  const size_t n = std::strlen(end);
  return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw lu::exception("Cannot open file: " + path);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string FileStart(const std::string& path, size_t count) {
  std::ifstream file(path, std::ios::binary);
  std::string start(count, '\0');
  file.read(start.data(), static_cast<std::streamsize>(count));
  start.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
  return start;
}

void CheckApplicationFile(const std::string& relativePath, const std::string& absolutePath) {
  if (FileStart(absolutePath, 4) != "BPLN")
    throw lu::exception("Operation aborted, compressed application in " + relativePath +
                        ". Please save your application again.");
  switch (CheckApplicationForCommit(ReadWholeFile(absolutePath))) {
    case TApplicationCommitCheck::Conflicts:
      throw lu::exception("Operation aborted, there are unresolved conflicts in " + relativePath);
    case TApplicationCommitCheck::BrokenReferences:
      throw lu::exception("Operation aborted, internal errors in " + relativePath);
    case TApplicationCommitCheck::Fine:
      break;
  }
}

// One ignore rule that matches exactly this path from the top of the working folder.
std::string ExactIgnoreRule(const std::string& path) {
  std::string rule = "/";
  for (const char c : path) {
    if (std::strchr("*?[\\!# ", c) != nullptr) rule += '\\';
    rule += c;
  }
  return rule;
}

// The files of the working folder that a commit leaves out, as paths relative to it.
// A folder that cannot be read fails the scan: its files would be left unprotected.
std::vector<std::string> LeftOutFiles(const std::string& workdir) {
  namespace fs = std::filesystem;
  std::vector<std::string> paths;
  std::error_code error;
  fs::recursive_directory_iterator it(workdir, fs::directory_options::none, error), end;
  for (; !error && it != end; it.increment(error)) {
    const std::string absolute = it->path().string();
    const std::string relative = absolute.substr(std::min(workdir.size(), absolute.size()));
    std::error_code typeError;
    if (it->is_directory(typeError)) {
      if (relative == ".git") it.disable_recursion_pending();
      continue;
    }
    if (LenientWorkdirFilter(relative, absolute) != 0) paths.push_back(relative);
  }
  if (error) throw lu::exception("Cannot read the working folder: " + error.message());
  return paths;
}

// Rules that keep the left-out files out of the checkout's reach while it runs.
class TScopedIgnoreRules {
 public:
  TScopedIgnoreRules(const GitRepository& repository, const std::vector<std::string>& paths) : FRepository(repository) {
    std::string rules;
    for (const std::string& path : paths) rules += ExactIgnoreRule(path) + "\n";
    if (!rules.empty()) ThrowOnError(git_ignore_add_rule(repository.ptr(), rules.c_str()));
  }
  ~TScopedIgnoreRules() { git_ignore_clear_internal_rules(FRepository.ptr()); }
  TScopedIgnoreRules(const TScopedIgnoreRules&) = delete;
  TScopedIgnoreRules& operator=(const TScopedIgnoreRules&) = delete;

 private:
  const GitRepository& FRepository;
};

// Marker entries stand for files left out of a commit and are never files of their own.
void RemoveMarkerEntries(GitIndex& index) {
  std::vector<std::string> markers;
  for (const git_index_entry* entry : index.entries()) {
    if (IsLeftOutMarker(entry->path)) markers.emplace_back(entry->path);
  }
  for (const std::string& path : markers) ThrowOnError(git_index_remove(index.ptr(), path.c_str(), 0));
}

// Without a baseline libgit2 takes the tree of the repository's head.
git_checkout_options CheckoutOptions(const GitTree* baseline, unsigned int strategy) {
  git_checkout_options options;
  ThrowOnError(git_checkout_options_init(&options, GIT_CHECKOUT_OPTIONS_VERSION));
  options.checkout_strategy = GIT_CHECKOUT_DONT_UPDATE_INDEX | strategy;
  if (baseline) options.baseline = baseline->ptr();
  return options;
}

// The recovery index at the path written into the working folder, forced, untracked files removed.
void ForceRecoveryIndex(const GitRepository& repository, const std::string& recoveryPath, const GitTree* baseline) {
  GitIndex recovery = GitIndex::open(recoveryPath);
  RemoveMarkerEntries(recovery);
  ThrowOnError(git_repository_set_index(repository.ptr(), recovery.ptr()));
  const git_checkout_options options = CheckoutOptions(baseline, GIT_CHECKOUT_FORCE | GIT_CHECKOUT_REMOVE_UNTRACKED);
  ThrowOnError(git_checkout_index(repository.ptr(), recovery.ptr(), &options));
}

void RollBack(const GitRepository& repository, const std::string& recoveryPath, const GitTree& currentTree) {
  // Files the failed checkout already wrote differ from the baseline; a safe checkout would keep them.
  ForceRecoveryIndex(repository, recoveryPath, &currentTree);
  if (!DeleteFile(recoveryPath)) throw lu::exception("Deletion of recovery index failed (recover).");
}

}  // namespace

bool IsIgnoredWorkspaceFile(const std::string& path) {
  if ((path + "/").rfind(".git/", 0) == 0) return true;
  const std::string name = FileNameOf(path);
  return name == "Thumbs.db" || (!name.empty() && name[0] == '~');
}

bool IsInLuFolder(const std::string& path) { return (path + "/").rfind(".lu/", 0) == 0; }

bool IsLeftOutMarker(const std::string& path) {
  size_t i = path.size();
  while (i > 0 && std::isdigit(static_cast<unsigned char>(path[i - 1]))) --i;
  return i < path.size() && i > 1 && path[i - 1] == ':';
}

int32_t WorkdirCommitFilter(const std::string& relativePath, const std::string& absolutePath, bool strict) {
  return WorkdirCommitFilter(relativePath, absolutePath, SizeOrZero(absolutePath), strict);
}

int32_t WorkdirCommitFilter(const std::string& relativePath, const std::string& absolutePath, int64_t size,
                            bool strict) {
  if (IsIgnoredWorkspaceFile(relativePath)) return 1;
  const bool application = EndsWith(relativePath, ".lup");
  const int64_t limit = application ? ApplicationFileCommitLimit : OtherFileCommitLimit;
  if (size > limit) {
    if (strict) throw lu::exception("Operation aborted, file too large: " + relativePath);
    return 2;
  }
  if (!strict) return 0;
  if (application) CheckApplicationFile(relativePath, absolutePath);
  return 0;
}

int32_t StrictWorkdirFilter(const std::string& relativePath, const std::string& absolutePath) {
  return WorkdirCommitFilter(relativePath, absolutePath, true);
}

int32_t LenientWorkdirFilter(const std::string& relativePath, const std::string& absolutePath) {
  return WorkdirCommitFilter(relativePath, absolutePath, false);
}

GitCommit::TWorkdirFilter WorkdirFilter(bool strict) {
  return [strict](std::string_view path, std::string_view fullPath, std::string_view, int64_t size) {
    return WorkdirCommitFilter(std::string(path), std::string(fullPath), size, strict);
  };
}

void CheckoutWithRecovery(const GitRepository& repository, GitIndex& index, const GitTree& currentTree) {
  const std::string workdir = repository.workdir();
  RemoveMarkerEntries(index);
  // The checkout reads the repository's index unless it is the one checked out.
  ThrowOnError(git_repository_set_index(repository.ptr(), index.ptr()));
  const git_checkout_options dryRun = CheckoutOptions(&currentTree, 0);
  ThrowOnError(git_checkout_index(repository.ptr(), index.ptr(), &dryRun));

  const std::string recoveryPath = workdir + ".git/lu/index-recovery";
  if (FileExists(recoveryPath)) throw lu::exception("Recovery index already there for checkout.");
  const std::vector<std::string> leftOut = LeftOutFiles(workdir);
  {
    GitIndex recovery = GitIndex::open(recoveryPath);
    recovery.read_tree(currentTree);
    ThrowOnError(git_index_write(recovery.ptr()));
  }

  const TScopedIgnoreRules ignored(repository, leftOut);
  const git_checkout_options options = CheckoutOptions(&currentTree, GIT_CHECKOUT_SAFE | GIT_CHECKOUT_REMOVE_UNTRACKED);
  const int code = git_checkout_index(repository.ptr(), index.ptr(), &options);
  if (code < 0) {
    GitResult failure(code);
    const std::string message = failure.message();
    (void)failure.ignore(code);
    try {
      RollBack(repository, recoveryPath, currentTree);
      Log("Warning: Operation aborted.");
    } catch (const std::exception& e) {
      Log(std::string("Error: Operation aborted, recovery failed: ") + e.what());
    }
    throw GitError(message);
  }
  if (!DeleteFile(recoveryPath)) throw lu::exception("Deletion of recovery index failed");
}

void CheckOutRecoveryIndex(const GitRepository& repository, const std::string& recoveryPath) {
  const TScopedIgnoreRules ignored(repository, LeftOutFiles(repository.workdir()));
  ForceRecoveryIndex(repository, recoveryPath, nullptr);
}

GitSignature ProgramSignature() {
  GitSignature signature;
  signature.now("*lu", "*lu");
  return signature;
}

GitPushOptions InitPushOptions() { return GitPushOptions(); }

GitFetchOptions InitFetchOptions() { return GitFetchOptions(); }

std::map<std::string, std::string> MakeUnifiedDiffs(const TStringMap& baseTexts, const TStringMap& mineTexts,
                                                    int32_t context) {
  EnsureLibGit2();
  git_diff_options options;
  ThrowOnError(git_diff_options_init(&options, GIT_DIFF_OPTIONS_VERSION));
  options.flags |= GIT_DIFF_PATIENCE | GIT_DIFF_IGNORE_WHITESPACE_CHANGE | GIT_DIFF_IGNORE_WHITESPACE_EOL;
  if (context >= 0) options.context_lines = static_cast<uint32_t>(context);
  std::map<std::string, std::string> result;
  for (const auto& [key, base] : baseTexts) {
    const auto mine = mineTexts.find(key);
    const std::string& mineText = mine == mineTexts.end() ? std::string() : mine->second;
    GitPatch patch;
    ThrowOnError(git_patch_from_buffers(patch.slot(), base.data(), base.size(), "buf1", mineText.data(),
                                        mineText.size(), "buf2", &options));
    result[key] = GitPatch::to_string(patch);
  }
  return result;
}

namespace {

// The repository's object store, released when the scope ends.
class TObjectStore {
 public:
  explicit TObjectStore(const GitRepository& repository) { ThrowOnError(git_repository_odb(&FOdb, repository.ptr())); }
  ~TObjectStore() { git_odb_free(FOdb); }
  TObjectStore(const TObjectStore&) = delete;
  TObjectStore& operator=(const TObjectStore&) = delete;
  git_odb* ptr() const { return FOdb; }

 private:
  git_odb* FOdb = nullptr;
};

}  // namespace

void KeepNewObjectsInMemory(const GitRepository& repository) {
  const TObjectStore store(repository);
  git_odb_backend* memory = nullptr;
  ThrowOnError(git_mempack_new(&memory));
  // Above the loose and packed stores, so that every write lands here; the store owns it from now on.
  const GitResult added(git_odb_add_backend(store.ptr(), memory, 999));
  if (added.code() < 0) memory->free(memory);
}

void ShareObjectStore(const GitRepository& repository, const GitRepository& other) {
  const TObjectStore store(repository);
  ThrowOnError(git_repository_set_odb(other.ptr(), store.ptr()));
}

GitTree EmptyTree(const GitRepository& repository) {
  GitTreeBuilder builder(repository);
  git_oid id;
  builder.write(id);
  GitTree tree;
  tree.lookup(repository, id);
  return tree;
}

std::string ReadBlobText(const GitRepository& repository, const git_oid& blob) {
  GitBlob holder;
  holder.lookup(repository, blob);
  const auto size = static_cast<size_t>(git_blob_rawsize(holder.ptr()));
  if (size == 0) return std::string();
  return std::string(static_cast<const char*>(git_blob_rawcontent(holder.ptr())), size);
}

int64_t BlobSize(const GitRepository& repository, const git_oid& blob) {
  static TObjectFacts<int64_t, 500000> sizes;
  return sizes.Get(blob, [&] {
    // The object's header alone.
    const TObjectStore store(repository);
    size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    ThrowOnError(git_odb_read_header(&size, &type, store.ptr(), &blob));
    if (type != GIT_OBJECT_BLOB) throw GitError("Error: Git: -3/11: the object is no blob: " + GitOidToString(blob));
    return static_cast<int64_t>(size);
  });
}

}  // namespace DudizezAzevoz
