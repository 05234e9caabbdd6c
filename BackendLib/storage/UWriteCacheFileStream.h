#pragma once

// The files of a data cache: their names and numbering, and the one way a new cache file comes into
// place (written under a temporary name, flushed, renamed without replacing anything).

#include <cstdint>
#include <functional>
#include <string>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;

// Removes one old cache file; false when it stays. Tests replace it to stand for a file that
// another program still holds.
using TCacheFileDeleteFunction = std::function<bool(const std::string& path)>;
// Installs the deleter (none restores the file system's); answers the previous one.
TCacheFileDeleteFunction SetCacheFileDeleteFunction(TCacheFileDeleteFunction function);

// The cache file of a base path: in a load context the current one (the highest number, a numbered
// file above the plain "Name.cache"; empty when there is none); in a save context the name to write,
// after deleting every old cache file of the name that can go, offset numbers above the highest that
// stayed. Names whose number is not a non-negative 32-bit integer are no cache files. An empty base
// path gives the empty text.
std::string CacheFileName(const std::string& basePath, const TLoadSave& ls, int32_t offset);

// One cache file being written under Name + ".cache.saving" and moved into place by Commit. The
// temporary file is held under an exclusive flock from construction until the object goes, so a
// second writer of the same base path, in this process or another, is refused instead of removing
// a file that is still being written.
class TWriteCacheFileStream {
 public:
  // Takes the temporary file and empties what a failed save left in it. Another writer holding it
  // (or a temporary name that cannot be used as a file) throws "Concurrent save operation detected.".
  explicit TWriteCacheFileStream(std::string basePath);
  ~TWriteCacheFileStream();
  TWriteCacheFileStream(const TWriteCacheFileStream&) = delete;
  TWriteCacheFileStream& operator=(const TWriteCacheFileStream&) = delete;

  const std::string& TempFilename() const;
  // Appends the rest of the stream to the temporary file.
  void WriteFrom(TStream& stream);
  // Flushes the temporary file to the disk and renames it to the next free cache file name, trying
  // 100 offsets; then "Failed to save cache file (rename failed)(x100)." and the temporary file stays.
  void Commit();

 private:
  std::string FFilename;
  std::string FTempFilename;
  int FHandle = -1;
};

// The save job of an application's cache snapshot: refuses (with a log line) when the disk has less
// room than the snapshot, removes the plain cache file when it can, and writes the snapshot from its
// start through a TWriteCacheFileStream. freeSpace -1 stands for unknown room.
void WriteCacheFile(const std::string& basePath, TStream& snapshot, int64_t freeSpace);

}  // namespace DudizezAzevoz
