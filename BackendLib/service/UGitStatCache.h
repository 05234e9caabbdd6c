#pragma once

// What the commits of a working folder remember of its files, as git's index does: per path the file's
// stat data and the blob it hashed to, kept in ".git/lu/stat-cache" of the working folder.

#include <git2/oid.h>

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

// The stat data a cached entry must still match: git's choice (device, inode, mode, owner, size and
// both times to the nanosecond). A change that keeps size and modification time (set back) still
// moves the change time.
struct TFileStat {
  uint64_t Device = 0;
  uint64_t Inode = 0;
  uint32_t Mode = 0;
  uint32_t Owner = 0;
  uint32_t Group = 0;
  uint64_t Size = 0;
  int64_t ModifiedSeconds = 0;
  int64_t ModifiedNanoseconds = 0;
  int64_t ChangedSeconds = 0;
  int64_t ChangedNanoseconds = 0;

  bool operator==(const TFileStat&) const = default;
};

TFileStat FileStatOf(const struct stat& info);

struct TStatCacheEntry {
  TFileStat Stat;
  git_oid Blob{};
  uint32_t GitMode = 0;
};

// One version of a cache file: its bytes, when it began to be written, and its entries.
struct TStatCacheVersion {
  std::string Bytes;
  int64_t WrittenSeconds = 0;
  int64_t WrittenNanoseconds = 0;
  std::unordered_map<std::string, TStatCacheEntry> Entries;
};

// One use of the cache: read when made, the next version collected through Keep and written by
// Commit. An entry whose modification or change time is not older than the moment its cache began
// to be written is racy (the file may have changed again within the same tick of the clock, keeping
// its stat data) and is never taken: the file is hashed again, so the cache answers as a full hash
// does. A missing, damaged or foreign file is an empty cache; failing to write one costs only speed.
// The version last read or written of a file stays parsed for the process: a file that still holds
// its bytes exactly is not checked and parsed again.
class TWorkdirStatCache {
 public:
  explicit TWorkdirStatCache(std::string path);
  ~TWorkdirStatCache();
  TWorkdirStatCache(const TWorkdirStatCache&) = delete;
  TWorkdirStatCache& operator=(const TWorkdirStatCache&) = delete;

  // Starts the next version, before any file is looked at: its file's time, taken from the file
  // system that stamps the working files, is what the next use measures racy entries against.
  void BeginWrite();
  // The entry of the path when the file's stat data still match it and it is not racy.
  const TStatCacheEntry* Find(const std::string& path, const TFileStat& now) const;
  // The entry goes into the next version.
  void Keep(const std::string& path, const TStatCacheEntry& entry);
  // Writes the next version in place of the file unless it would hold the same entries as the file
  // read; false when writing failed (the file read stays).
  bool Commit();

  size_t Size() const { return FRead->Entries.size(); }

 private:
  void Load();
  void DropNext();
  bool Racy(const TFileStat& stat) const;

  std::string FPath;
  // The version read (an empty one when the file is missing or damaged).
  std::shared_ptr<const TStatCacheVersion> FRead;

  std::string FNextPath;
  int FNextFile = -1;
  int64_t FNextSeconds = 0;
  int64_t FNextNanoseconds = 0;
  // The kept entries: those the version read holds as they are (not racy), by their place in it, and
  // the others by path.
  std::vector<const std::pair<const std::string, TStatCacheEntry>*> FKeptUnchanged;
  std::unordered_map<std::string, TStatCacheEntry> FNext;
};

}  // namespace DudizezAzevoz
