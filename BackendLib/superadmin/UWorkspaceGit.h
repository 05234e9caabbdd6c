#pragma once

// The console's git work on workspace folders: which files a commit of a working folder takes, the
// checkout that can roll itself back, the program's own signature, unified differences of texts, and
// blobs read as text.

#include "json/UJSONRoutines.h"
#include "service/UGit.h"
#include "service/UGitOidHash.h"

#include <git2/oid.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace DudizezAzevoz {

// Limits above which a file is not committed: application files (a path ending in ".lup", compared
// with case) and every other file.
inline constexpr int64_t ApplicationFileCommitLimit = 524288000;
inline constexpr int64_t OtherFileCommitLimit = 10485760;

// ".git/" and everything in it, "Thumbs.db" in any folder, names starting with "~".
bool IsIgnoredWorkspaceFile(const std::string& path);
bool IsInLuFolder(const std::string& path);
// Whether the path is a marker that a commit left for a file it could not take: ":" and digits at
// the end.
bool IsLeftOutMarker(const std::string& path);

// Per file of a working folder: 0 takes it, 1 leaves it out, 2 leaves it out as too large. The strict
// form throws instead of leaving a too-large file out, and refuses application files that are not
// plain, hold unresolved conflicts, or fail their reference check or a save and reload.
int32_t WorkdirCommitFilter(const std::string& relativePath, const std::string& absolutePath, bool strict);
// The same with the size of the file the path leads to (0 for no regular file) known.
int32_t WorkdirCommitFilter(const std::string& relativePath, const std::string& absolutePath, int64_t size,
                            bool strict);
int32_t StrictWorkdirFilter(const std::string& relativePath, const std::string& absolutePath);
int32_t LenientWorkdirFilter(const std::string& relativePath, const std::string& absolutePath);
// The filter in the form the git layer asks it.
GitCommit::TWorkdirFilter WorkdirFilter(bool strict);

// Writes the index into the repository's working folder, which holds currentTree now. The tree is
// first saved as the recovery index ".git/lu/index-recovery", so that a checkout failing half-way is
// rolled back and a crash leaves the mark; the files a commit leaves out stay untouched, and no
// marker entry is written as a file. Throws the checkout's error after a roll-back.
void CheckoutWithRecovery(const GitRepository& repository, GitIndex& index, const GitTree& currentTree);
// Writes the recovery index at the path into the working folder, forced, untracked files removed but
// the files a commit leaves out kept; the index file stays.
void CheckOutRecoveryIndex(const GitRepository& repository, const std::string& recoveryPath);

// The program's own signature ("*lu" as name and e-mail), now.
GitSignature ProgramSignature();

// Push and fetch options at libgit2's defaults; a libgit2 error throws its message.
GitPushOptions InitPushOptions();
GitFetchOptions InitFetchOptions();

// Per key of the base texts, in key order: the unified difference from the base text to the mine text
// (empty when mine lacks the key), patience algorithm, white-space changes and line-end blanks
// ignored; a negative context takes the default of three lines.
std::map<std::string, std::string> MakeUnifiedDiffs(const TStringMap& baseTexts, const TStringMap& mineTexts,
                                                    int32_t context);

// Puts an object store in memory in front of the repository's: what is written through it from now on
// lives only as long as the repository (and those that share its store).
void KeepNewObjectsInMemory(const GitRepository& repository);
// The other repository reads and writes through the repository's object store from now on.
void ShareObjectStore(const GitRepository& repository, const GitRepository& other);

// The empty tree, written to the repository's object store.
GitTree EmptyTree(const GitRepository& repository);

std::string ReadBlobText(const GitRepository& repository, const git_oid& blob);
// Remembered per blob id for the whole process: a listing asks the size of every file each time.
int64_t BlobSize(const GitRepository& repository, const git_oid& blob);

// What an object's content alone decides, remembered by the object's id, which names one content for
// good: the workspace page asks the same facts of the same unchanged files on every reload. At most
// Limit facts are kept; past it the memory starts anew. Safe across threads.
template <typename T, size_t Limit>
class TObjectFacts {
 public:
  template <typename Compute>
  T Get(const git_oid& id, Compute&& compute) {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      const auto found = FFacts.find(id);
      if (found != FFacts.end()) return found->second;
    }
    T fact = compute();
    const std::lock_guard<std::mutex> lock(FLock);
    if (FFacts.size() >= Limit) FFacts.clear();
    FFacts.emplace(id, fact);
    return fact;
  }

 private:
  std::mutex FLock;
  std::unordered_map<git_oid, T, TGitOidHash, TGitOidEqual> FFacts;
};

}  // namespace DudizezAzevoz
