/*
 * Stores and reloads, per path, the stat data and blob id of working files in one checked binary
 * file. The constructor loads the version Find answers from, BeginWrite opens a temporary file
 * whose time stamps the next version, Keep collects entries, and Commit writes them and renames
 * the file into place. BeginWrite has to come before the files are examined, and without it Keep
 * and Commit do nothing. Parsed versions are immutable and shared across the process through a
 * locked store.
 */
#include "service/UGitStatCache.h"

#include "SysUtils.h"
#include "UExceptions.h"
#include "lu/exception.h"
#include "storage/streams/UFileToString.h"

#include <git2.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {
namespace {

// "LUSC", the version, the write time, the count, the entries, and the blob id of all that as a check.
constexpr char Magic[4] = {'L', 'U', 'S', 'C'};
// To be raised whenever the fields change: Load and Commit must agree on their order and widths,
// and a file with another number is taken as empty.
constexpr uint32_t Version = 1;
constexpr size_t CheckSize = GIT_OID_RAWSZ;

// Lowest byte first, whatever the machine: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}
void PutU64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(value >> (8 * i));
}

// Reads the little-endian fields in order; any read past the end makes the whole reading fail.
class TFieldReader {
 public:
  // Only a view is held: the data must outlive the reader and the texts it returns.
  explicit TFieldReader(std::string_view data) : FData(data) {}
  bool Failed() const { return FFailed; }
  bool AtEnd() const { return FAt == FData.size(); }
  // Failure is sticky, so callers may read several fields and test once. The space left is found
  // by subtraction, which cannot overflow as FAt never passes the end. The cast to uint8_t keeps a
  // byte such as 0xff from being sign-extended over the higher ones.
  uint64_t Bytes(int count) {
    if (FFailed || FData.size() - FAt < static_cast<size_t>(count)) {
      FFailed = true;
      return 0;
    }
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint64_t{static_cast<uint8_t>(FData[FAt + i])} << (8 * i);
    FAt += static_cast<size_t>(count);
    return value;
  }
  uint32_t U32() { return static_cast<uint32_t>(Bytes(4)); }
  uint64_t U64() { return Bytes(8); }
  int64_t I64() { return static_cast<int64_t>(Bytes(8)); }
  // The length comes from the file and may be anything up to 4294967295; it is measured against
  // the bytes left before it is used.
  std::string_view Text(size_t length) {
    if (FFailed || FData.size() - FAt < length) {
      FFailed = true;
      return {};
    }
    const std::string_view text = FData.substr(FAt, length);
    FAt += length;
    return text;
  }

 private:
  std::string_view FData;
  size_t FAt = 0;
  bool FFailed = false;
};

git_oid CheckOf(std::string_view data) {
  git_oid check{};
  if (git_odb_hash(&check, data.data(), data.size(), GIT_OBJECT_BLOB) < 0) std::memset(&check, 0, sizeof check);
  return check;
}

// The versions of cache files last read or written, by path, within a bound. A version answers only
// for a file that holds exactly its bytes, so a file another process wrote is read as it is.
class TKeptVersions {
 public:
  static TKeptVersions& Process() {
    static TKeptVersions kept;
    return kept;
  }

  // The shared_ptr returned keeps a version usable after the store has dropped it. Keep leaves at
  // most one version per path, so the first match decides.
  std::shared_ptr<const TStatCacheVersion> Find(const std::string& path, const std::string& bytes) {
    const std::lock_guard<std::mutex> lock(FLock);
    for (const auto& [keptPath, version] : FVersions) {
      if (keptPath == path) return version->Bytes == bytes ? version : nullptr;
    }
    return nullptr;
  }

  void Keep(const std::string& path, std::shared_ptr<const TStatCacheVersion> version) {
    const std::lock_guard<std::mutex> lock(FLock);
    // The old version goes first, even when the new one proves too large to keep. The erase
    // invalidates the iterator, hence the break.
    for (auto known = FVersions.begin(); known != FVersions.end(); ++known) {
      if (known->first != path) continue;
      FBytes -= known->second->Bytes.size();
      FVersions.erase(known);
      break;
    }
    // A larger file is parsed on every use, as before any was kept.
    if (version->Bytes.size() > Limit / 4) return;
    FBytes += version->Bytes.size();
    FVersions.emplace_back(path, std::move(version));
    // Drops the versions kept longest ago. With four files of 8 MiB the 32 MiB are full; a fifth
    // makes 40 and pushes out the first. The newest, at most a quarter of the limit, is never
    // dropped here.
    while (FBytes > Limit || FVersions.size() > Count) {
      FBytes -= FVersions.front().second->Bytes.size();
      FVersions.pop_front();
    }
  }

 private:
  // The bytes of the files kept; their parsed entries take about twice as much.
  static constexpr size_t Limit = size_t{32} << 20;
  static constexpr size_t Count = 8;
  std::mutex FLock;
  std::deque<std::pair<std::string, std::shared_ptr<const TStatCacheVersion>>> FVersions;
  size_t FBytes = 0;
};

const std::shared_ptr<const TStatCacheVersion>& EmptyVersion() {
  static const std::shared_ptr<const TStatCacheVersion> empty = std::make_shared<const TStatCacheVersion>();
  return empty;
}

// Strictly older: equal times give false, which Racy relies on to treat a tie as racy.
bool OlderThan(int64_t seconds, int64_t nanoseconds, int64_t thanSeconds, int64_t thanNanoseconds) {
  return seconds < thanSeconds || (seconds == thanSeconds && nanoseconds < thanNanoseconds);
}

}  // namespace

// Access time is left out, since merely reading a file can move it and would spoil the match.
TFileStat FileStatOf(const struct stat& info) {
  TFileStat stat;
  stat.Device = static_cast<uint64_t>(info.st_dev);
  stat.Inode = static_cast<uint64_t>(info.st_ino);
  stat.Mode = static_cast<uint32_t>(info.st_mode);
  stat.Owner = static_cast<uint32_t>(info.st_uid);
  stat.Group = static_cast<uint32_t>(info.st_gid);
  stat.Size = static_cast<uint64_t>(info.st_size);
  stat.ModifiedSeconds = info.st_mtim.tv_sec;
  stat.ModifiedNanoseconds = info.st_mtim.tv_nsec;
  stat.ChangedSeconds = info.st_ctim.tv_sec;
  stat.ChangedNanoseconds = info.st_ctim.tv_nsec;
  return stat;
}

// FRead starts as the shared empty version and so is never null, whichever way Load returns.
TWorkdirStatCache::TWorkdirStatCache(std::string path) : FPath(std::move(path)), FRead(EmptyVersion()) { Load(); }

TWorkdirStatCache::~TWorkdirStatCache() { DropNext(); }

// FRead changes only once a whole version is accepted; each early return leaves the cache empty,
// never half filled.
void TWorkdirStatCache::Load() {
  if (!FileExists(FPath)) return;
  std::string data;
  try {
    data = FileToBytes(FPath);
  } catch (const lu::exception&) {
    // Unreadable is as good as absent: the files are hashed.
    return;
  } catch (const FileError&) {
    return;
  }
  if (std::shared_ptr<const TStatCacheVersion> kept = TKeptVersions::Process().Find(FPath, data)) {
    FRead = std::move(kept);
    return;
  }
  // Room for the magic and the check at least; otherwise the subtraction below would wrap around.
  if (data.size() < sizeof Magic + CheckSize) return;
  const std::string_view body(data.data(), data.size() - CheckSize);
  const git_oid check = CheckOf(body);
  if (std::memcmp(check.id, data.data() + body.size(), CheckSize) != 0) return;
  TFieldReader reader(body);
  if (reader.Text(sizeof Magic) != std::string_view(Magic, sizeof Magic) || reader.U32() != Version) return;
  const int64_t writtenSeconds = reader.I64();
  const int64_t writtenNanoseconds = reader.I64();
  const uint32_t count = reader.U32();
  auto version = std::make_shared<TStatCacheVersion>();
  std::unordered_map<std::string, TStatCacheEntry>& entries = version->Entries;
  // The count is only an upper bound for the loop: nothing is reserved from it, and a count too
  // high ends in a failed read.
  for (uint32_t i = 0; i < count && !reader.Failed(); ++i) {
    const std::string path(reader.Text(reader.U32()));
    TStatCacheEntry entry;
    const std::string_view blob = reader.Text(GIT_OID_RAWSZ);
    // Must come before the copy: after a failure blob is empty and has no bytes to give.
    if (reader.Failed()) break;
    std::memcpy(entry.Blob.id, blob.data(), GIT_OID_RAWSZ);
    entry.GitMode = reader.U32();
    TFileStat& stat = entry.Stat;
    stat.Device = reader.U64();
    stat.Inode = reader.U64();
    stat.Mode = reader.U32();
    stat.Owner = reader.U32();
    stat.Group = reader.U32();
    stat.Size = reader.U64();
    stat.ModifiedSeconds = reader.I64();
    stat.ModifiedNanoseconds = reader.I64();
    stat.ChangedSeconds = reader.I64();
    stat.ChangedNanoseconds = reader.I64();
    entries.insert_or_assign(path, entry);
  }
  // Bytes left over after the last entry also make the file invalid.
  if (reader.Failed() || !reader.AtEnd()) return;
  version->WrittenSeconds = writtenSeconds;
  version->WrittenNanoseconds = writtenNanoseconds;
  // Moved only now, because body and reader look into data.
  version->Bytes = std::move(data);
  TKeptVersions::Process().Keep(FPath, version);
  FRead = std::move(version);
}

void TWorkdirStatCache::BeginWrite() {
  DropNext();
  ForceDirectories(ExtractFilePath(FPath));
  // A name of this process's own: another process may be writing its version at the same time.
  FNextPath = FPath + "." + std::to_string(::getpid()) + ".tmp";
  FNextFile = ::open(FNextPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  struct stat info {};
  // On failure nothing stays open and FNextFile is -1, so Keep ignores its entries and Commit
  // returns false.
  if (FNextFile < 0 || ::fstat(FNextFile, &info) != 0) {
    DropNext();
    return;
  }
  FNextSeconds = info.st_mtim.tv_sec;
  FNextNanoseconds = info.st_mtim.tv_nsec;
  FKeptUnchanged.reserve(FRead->Entries.size());
}

// Removes the temporary file only while it is open; Commit sets FNextFile to -1 before the rename,
// so a finished file is out of reach here.
void TWorkdirStatCache::DropNext() {
  if (FNextFile >= 0) {
    ::close(FNextFile);
    ::unlink(FNextPath.c_str());
  }
  FNextFile = -1;
  FKeptUnchanged.clear();
  FNext.clear();
}

// Either time is enough. For a version begun at 100 s 500 ns, a file changed at 100 s 500 ns is
// racy; one with both times at 100 s 499 ns is not.
bool TWorkdirStatCache::Racy(const TFileStat& stat) const {
  const int64_t seconds = FRead->WrittenSeconds, nanoseconds = FRead->WrittenNanoseconds;
  return !OlderThan(stat.ModifiedSeconds, stat.ModifiedNanoseconds, seconds, nanoseconds) ||
         !OlderThan(stat.ChangedSeconds, stat.ChangedNanoseconds, seconds, nanoseconds);
}

// The entry belongs to FRead, which stays the same after construction, even through Commit, so the
// pointer lasts as long as this object.
const TStatCacheEntry* TWorkdirStatCache::Find(const std::string& path, const TFileStat& now) const {
  const auto found = FRead->Entries.find(path);
  if (found == FRead->Entries.end() || !(found->second.Stat == now) || Racy(now)) return nullptr;
  return &found->second;
}

void TWorkdirStatCache::Keep(const std::string& path, const TStatCacheEntry& entry) {
  if (FNextFile < 0) return;
  const auto old = FRead->Entries.find(path);
  // A racy entry counts as changed even if all its fields are equal: in FNext it forces a new file
  // with a later write time, against which it may no longer be racy.
  const bool unchanged = old != FRead->Entries.end() && old->second.Stat == entry.Stat &&
                         git_oid_equal(&old->second.Blob, &entry.Blob) && old->second.GitMode == entry.GitMode &&
                         !Racy(entry.Stat);
  // The last entry kept for a path is the one written.
  if (unchanged) {
    FKeptUnchanged.push_back(&*old);
    // An earlier, different entry for the path would otherwise win in Commit, where emplace does
    // not overwrite.
    if (!FNext.empty()) FNext.erase(path);
  } else {
    FNext.insert_or_assign(path, entry);
  }
}

bool TWorkdirStatCache::Commit() {
  if (FNextFile < 0) return false;
  // A path kept twice appears twice, and the count below needs distinct entries: of three entries
  // read, keeping a, a and b gives three pointers but only two paths, so the file must be
  // rewritten without the third.
  std::sort(FKeptUnchanged.begin(), FKeptUnchanged.end(), std::less<>());
  FKeptUnchanged.erase(std::unique(FKeptUnchanged.begin(), FKeptUnchanged.end()), FKeptUnchanged.end());
  // Nothing new and nothing gone: the version read answers as well, and its write time stays.
  if (FNext.empty() && FKeptUnchanged.size() == FRead->Entries.size()) {
    DropNext();
    return true;
  }
  FNext.reserve(FNext.size() + FKeptUnchanged.size());
  // A path kept unchanged and then otherwise has its later entry in FNext already.
  for (const auto* kept : FKeptUnchanged) FNext.emplace(kept->first, kept->second);
  FKeptUnchanged.clear();
  std::string data(Magic, sizeof Magic);
  PutU32(data, Version);
  // The time at which BeginWrite made the file, not the present: files changed in between must
  // count as racy.
  PutU64(data, static_cast<uint64_t>(FNextSeconds));
  PutU64(data, static_cast<uint64_t>(FNextNanoseconds));
  PutU32(data, static_cast<uint32_t>(FNext.size()));
  for (const auto& [path, entry] : FNext) {
    PutU32(data, static_cast<uint32_t>(path.size()));
    data += path;
    data.append(reinterpret_cast<const char*>(entry.Blob.id), GIT_OID_RAWSZ);
    PutU32(data, entry.GitMode);
    const TFileStat& stat = entry.Stat;
    PutU64(data, stat.Device);
    PutU64(data, stat.Inode);
    PutU32(data, stat.Mode);
    PutU32(data, stat.Owner);
    PutU32(data, stat.Group);
    PutU64(data, stat.Size);
    PutU64(data, static_cast<uint64_t>(stat.ModifiedSeconds));
    PutU64(data, static_cast<uint64_t>(stat.ModifiedNanoseconds));
    PutU64(data, static_cast<uint64_t>(stat.ChangedSeconds));
    PutU64(data, static_cast<uint64_t>(stat.ChangedNanoseconds));
  }
  const git_oid check = CheckOf(data);
  data.append(reinterpret_cast<const char*>(check.id), CheckSize);
  size_t written = 0;
  // A write may take only part of the data; an error ends the loop and shows as a short count
  // below.
  while (written < data.size()) {
    const ssize_t put = ::write(FNextFile, data.data() + written, data.size() - written);
    if (put <= 0) break;
    written += static_cast<size_t>(put);
  }
  // Closed before the rename because close can still report a failed write. The rename then swaps
  // the file in one step, so readers find the old version or the new one, never a part.
  const bool closed = ::close(FNextFile) == 0;
  FNextFile = -1;
  if (written != data.size() || !closed || ::rename(FNextPath.c_str(), FPath.c_str()) != 0) {
    ::unlink(FNextPath.c_str());
    FNext.clear();
    return false;
  }
  // The next use reads what was written here without parsing it.
  auto version = std::make_shared<TStatCacheVersion>();
  version->Bytes = std::move(data);
  version->WrittenSeconds = FNextSeconds;
  version->WrittenNanoseconds = FNextNanoseconds;
  version->Entries = std::move(FNext);
  TKeptVersions::Process().Keep(FPath, std::move(version));
  FNext.clear();
  return true;
}

}  // namespace DudizezAzevoz
