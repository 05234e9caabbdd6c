#include "storage/UWriteCacheFileStream.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UStreams.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "osapi/OSApi.h"
#include "storage/document/UStreamLoadSave.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

std::mutex DeleteFunctionMutex;
TCacheFileDeleteFunction DeleteFunction;

bool DeleteCacheFile(const std::string& path) {
  TCacheFileDeleteFunction function;
  {
    const std::lock_guard lock(DeleteFunctionMutex);
    function = DeleteFunction;
  }
  return function ? function(path) : DeleteFile(path);
}

// Deletes the file in a save context; answers whether it still counts (it exists).
bool KeepsCounting(const std::string& path, bool saving) {
  if (!saving) return true;
  DeleteCacheFile(path);
  return FileExists(path);
}

// The number of a listed name "Name.N.cache" (N up to the next "."), or -1 for no numbered file.
int32_t NumberOfListedName(const std::string& listed, size_t nameLength) {
  const size_t start = nameLength + 1;
  const size_t end = listed.find('.', start);
  int32_t number = -1;
  if (end == std::string::npos || !TryStrToInt32(std::string_view(listed).substr(start, end - start), number))
    return -1;
  return number < 0 ? -1 : number;
}

bool WriteAll(int handle, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t wrote = ::write(handle, data, length);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += wrote;
    length -= static_cast<size_t>(wrote);
  }
  return true;
}

// The rename is durable only once the folder's entry is on the disk.
void SyncFolder(const std::string& folder) {
  const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  ::fsync(handle);
  ::close(handle);
}

[[noreturn]] void ConcurrentSave() { throw lu::exception("Concurrent save operation detected."); }

}  // namespace

TCacheFileDeleteFunction SetCacheFileDeleteFunction(TCacheFileDeleteFunction function) {
  const std::lock_guard lock(DeleteFunctionMutex);
  std::swap(DeleteFunction, function);
  return function;
}

std::string CacheFileName(const std::string& basePath, const TLoadSave& ls, int32_t offset) {
  if (basePath.empty()) return std::string();
  const std::string folder = IncludeTrailingPathDelimiter(ExtractFilePath(basePath));
  const std::string name = ExtractFileName(basePath);
  const bool saving = ls.isSaving();
  int64_t highest = -2;
  if (const std::string plain = folder + name + ".cache"; FileExists(plain) && KeepsCounting(plain, saving))
    highest = -1;

  // Names of the form Name + ".*.cache"; the listing follows the file system's case rules.
  const std::string suffix = ".cache";
  std::vector<std::string> listed;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string entry = it->path().filename().string();
    if (entry.size() < name.size() + 1 + suffix.size() || entry.compare(0, name.size(), name) != 0 ||
        entry[name.size()] != '.' || entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    listed.push_back(entry);
  }
  for (const std::string& entry : listed) {
    LU_ASSERT_MSG(SameText(name, entry.substr(0, name.size())), "SameText(CacheName, SRName.substr(0, NameLen))");
    LU_ASSERT_MSG(entry[name.size()] == '.', "SRName[NameLen] == '.'");
    const int32_t number = NumberOfListedName(entry, name.size());
    if (number < 0) continue;
    if (KeepsCounting(folder + entry, saving)) highest = std::max<int64_t>(highest, number);
  }

  int64_t number = 0;
  if (!saving) {
    if (highest == -2) return std::string();
    number = highest;
  } else {
    number = highest + offset + 1;
  }
  return folder + name + (number >= 0 ? "." + std::to_string(number) : std::string()) + ".cache";
}

TWriteCacheFileStream::TWriteCacheFileStream(std::string basePath)
    : FFilename(std::move(basePath)), FTempFilename(FFilename + ".cache.saving") {
  // Another writer may commit (rename away) the file between our open and our lock; the lock is
  // then on its committed file, and the name is opened again.
  for (int32_t attempt = 0; attempt < 10; ++attempt) {
    const int handle = ::open(FTempFilename.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (handle < 0) ConcurrentSave();
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
      ::close(handle);
      ConcurrentSave();
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(handle, &opened) == 0 && ::stat(FTempFilename.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && S_ISREG(opened.st_mode)) {
      // What a failed save left behind goes; the file is ours now.
      if (::ftruncate(handle, 0) != 0) {
        ::close(handle);
        ConcurrentSave();
      }
      FHandle = handle;
      return;
    }
    ::close(handle);
  }
  ConcurrentSave();
}

TWriteCacheFileStream::~TWriteCacheFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

const std::string& TWriteCacheFileStream::TempFilename() const {
  LU_ASSERT(!FTempFilename.empty());
  return FTempFilename;
}

void TWriteCacheFileStream::WriteFrom(TStream& stream) {
  LU_ASSERT(!FTempFilename.empty());
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const int64_t got = stream.Read(buffer.data(), buffer.size());
    if (got <= 0) break;
    if (!WriteAll(FHandle, buffer.data(), static_cast<size_t>(got)))
      throw lu::exception("Cannot write file " + FTempFilename + ": " + std::strerror(errno));
  }
}

void TWriteCacheFileStream::Commit() {
  LU_ASSERT(!FTempFilename.empty());
  // A reader that finds the file under its cache name must find all of it.
  if (::fsync(FHandle) != 0) throw lu::exception("Cannot write file " + FTempFilename + ": " + std::strerror(errno));
  const TLoadSave save(lseSaveBinary, TVersionSet(), TVersionSet());
  for (int32_t k = 0; k < 100; ++k) {
    const std::string target = CacheFileName(FFilename, save, k);
    if (RenameFileNoReplace(NormalizePath(FTempFilename), NormalizePath(target))) {
      SyncFolder(ExtractFilePath(target));
      FTempFilename.clear();
      // The lock goes with the handle; it was on the file that now has its cache name.
      ::close(FHandle);
      FHandle = -1;
      return;
    }
  }
  throw lu::exception("Failed to save cache file (rename failed)(x100).");
}

void WriteCacheFile(const std::string& basePath, TStream& snapshot, int64_t freeSpace) {
  snapshot.Seek(0, soBeginning);
  if (freeSpace >= 0 && snapshot.GetSize() > freeSpace) {
    Log("Error: Attrcache not saved because disk was full, free more disk space.");
    return;
  }
  // Under the writer's lock, so a save running elsewhere is refused before anything is removed.
  TWriteCacheFileStream writer(basePath);
  DeleteCacheFile(basePath + ".cache");
  writer.WriteFrom(snapshot);
  writer.Commit();
}

}  // namespace DudizezAzevoz
