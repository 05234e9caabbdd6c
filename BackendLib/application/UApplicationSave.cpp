// Saving an application: the project file with its guards, the autosave with its attribute-cache
// throttle, the attribute cache file itself, and the save-and-reload check.

#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "application/UApplication.h"
#include "core/UCore.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "merge/UThreewayMerge.h"
#include "storage/USaveCacheThread.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The first text of an attribute cache stream; a stream without it is not read.
const std::string AttrCacheTag = "LumoraAttrCache";

std::mutex FreeSpaceMutex;
TFreeSpaceFunction FreeSpaceOverride;

int64_t SystemFreeSpace(const std::string& path) {
  struct statvfs info {};
  if (::statvfs(path.c_str(), &info) != 0) return -1;
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

// The folder a file will be written to; the current folder for a bare name.
std::string FolderOf(const std::string& path) {
  const std::string folder = ExtractFilePath(path);
  return folder.empty() ? std::string("./") : folder;
}

// Writes the whole stream to a new file and forces it to the disk; the file must not exist.
void WriteNewFileDurably(const std::string& path, TStream& stream) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) throw lu::exception("Cannot create file " + path + ": " + std::strerror(errno));
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  std::string failure;
  for (;;) {
    const int64_t got = stream.Read(buffer.data(), buffer.size());
    if (got <= 0) break;
    int64_t done = 0;
    while (done < got) {
      const ssize_t wrote = ::write(fd, buffer.data() + done, static_cast<size_t>(got - done));
      if (wrote < 0) {
        if (errno == EINTR) continue;
        ok = false;
        failure = std::strerror(errno);
        break;
      }
      done += wrote;
    }
    if (!ok) break;
  }
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    failure = std::strerror(errno);
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = std::strerror(errno);
  }
  if (!ok) {
    ::unlink(path.c_str());
    throw lu::exception("Cannot write file " + path + ": " + failure);
  }
}

}  // namespace

void SetFreeSpaceFunction(TFreeSpaceFunction function) {
  const std::lock_guard lock(FreeSpaceMutex);
  FreeSpaceOverride = std::move(function);
}

int64_t FreeSpaceAt(const std::string& path) {
  {
    const std::lock_guard lock(FreeSpaceMutex);
    if (FreeSpaceOverride) return FreeSpaceOverride(path);
  }
  return SystemFreeSpace(path);
}

void SaveAttributeCache(const std::string& path, std::unique_ptr<TStream> stream) {
  LU_ASSERT_MSG(stream != nullptr, "Object is nullptr");
  const std::string target = path + ".cache";
  const std::string temporary = path + ".cache.saving";
  try {
    const int64_t free = FreeSpaceAt(FolderOf(target));
    if (free >= 0 && stream->GetSize() > free) {
      Log("Error: Attrcache not saved because disk was full, free more disk space.");
      return;
    }
  } catch (const std::exception&) {
    // Without a free-space figure the cache is written anyway.
  }
  // Whatever holds the temporary name (a file of an interrupted save, or anything else) must go first.
  std::error_code error;
  if (std::filesystem::symlink_status(temporary, error).type() != std::filesystem::file_type::not_found &&
      !std::filesystem::remove(temporary, error))
    throw lu::exception("Concurrent save operation detected.");
  stream->Seek(0, soBeginning);
  // The old cache stays until the new one is complete on disk; the rename replaces it in one step.
  WriteNewFileDurably(temporary, *stream);
  for (int32_t attempt = 0;; ++attempt) {
    if (std::rename(temporary.c_str(), target.c_str()) == 0) break;
    if (attempt >= 99) {
      const std::string reason = std::strerror(errno);
      DeleteFile(temporary);
      throw lu::exception("Cannot rename " + temporary + " to " + target + ": " + reason);
    }
    ::usleep(10'000);
  }
}

std::unique_ptr<TChunkedMemoryStream> TApplication::SaveAttributeCacheToStream(int32_t /*options*/) {
  auto stream = std::make_unique<TChunkedMemoryStream>();
  const TLoadSave ToFrom(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  std::string tag = AttrCacheTag;
  ToFrom.tofromBinaryString(*stream, tag);
  int32_t major = ApplicationCurrentMajorVersion.FBase;
  int32_t minor = ApplicationCurrentMinorVersion.FBase;
  ToFrom.tofromBinary32(*stream, major);
  ToFrom.tofromBinary32(*stream, minor);
  const std::vector<TTable*> tables = FMultiDataSet->GetTables();
  int32_t count = static_cast<int32_t>(tables.size());
  ToFrom.tofromBinary32(*stream, count);
  for (TTable* table : tables) {
    // Each table's block carries its length, so a reader can pass over a table it does not know.
    TChunkedMemoryStream block;
    table->tofromCacheChecked(ToFrom, block);
    TUID uid = table->UID();
    ToFrom.tofromBinaryUID(*stream, uid);
    int64_t length = block.GetSize();
    ToFrom.tofromBinary64(*stream, length);
    block.Seek(0, soBeginning);
    stream->CopyFrom(block);
  }
  stream->Seek(0, soBeginning);
  return stream;
}

void TApplication::LoadAttributeCache(const std::string& cacheFile) {
  AttrCacheSize = 0;
  AttrCacheDate = TDateTime(0);
  if (!FileExists(cacheFile)) return;
  try {
    TFileStream file(cacheFile, fmOpenRead);
    const TLoadSave ToFrom(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    std::string tag;
    ToFrom.tofromBinaryString(file, tag);
    int32_t major = 0;
    int32_t minor = 0;
    ToFrom.tofromBinary32(file, major);
    ToFrom.tofromBinary32(file, minor);
    if (tag != AttrCacheTag || major != ApplicationCurrentMajorVersion.FBase ||
        minor != ApplicationCurrentMinorVersion.FBase)
      throw lu::exception("The attribute cache was written by another version.");
    int32_t count = 0;
    ToFrom.tofromBinary32(file, count);
    if (count < 0) throw lu::exception("Stream Read Error");
    for (int32_t i = 0; i < count; ++i) {
      TUID uid;
      ToFrom.tofromBinaryUID(file, uid);
      int64_t length = 0;
      ToFrom.tofromBinary64(file, length);
      if (length < 0) throw lu::exception("Stream Read Error");
      const int64_t start = file.Seek(0, soCurrent);
      TTable* table = nullptr;
      for (TTable* candidate : FMultiDataSet->GetTables())
        if (candidate->UID() == uid) table = candidate;
      if (table) table->tofromCacheChecked(ToFrom, file);
      file.Seek(start + length, soBeginning);
    }
    AttrCacheSize = FileSize(cacheFile);
    AttrCacheDate = FileAge(cacheFile);
  } catch (const std::exception& e) {
    Log("Error: Loading attribute cache " + cacheFile + " failed: " + e.what());
  }
}

void TApplication::SaveProjectFile(std::string formatTag, TBXMLDocumentPtr document) {
  LU_ASSERT_MSG(FCore != nullptr, "Core");
  if (!FCore->SavingAllowed()) throw lu::exception("Saving is not allowed.");
  if (ProjectFileDate(FileName) != FileDate) throw lu::exception("File on disk is newer than expected.");
  // Written to memory first: a disk without room for the whole file is refused before the old
  // file is touched.
  TMemoryStream memory;
  WriteProjectDocument(memory, formatTag, std::move(document));
  const int64_t free = FreeSpaceAt(FolderOf(FileName));
  if (free >= 0 && static_cast<int64_t>(memory.Data().size()) > free)
    throw lu::exception("Not enough disk space to save the application.");
  {
    TSaveFileStream file(FileName);
    file.WriteBuffer(memory.Data().data(), memory.Data().size());
    file.Commit();
  }
  FileDate = ProjectFileDate(FileName);
}

bool TApplication::AutoSave(TBXMLDocumentPtr document) {
  LU_ASSERT_MSG(FCore != nullptr, "Core");
  if (!FCore->SavingAllowed() || FCore->ConfigurationMode() != cmWorkspace) return false;
  try {
    FCore->CheckWorkspaceBuild("");
    SaveProjectFile("BPLN", std::move(document));
  } catch (const std::exception& e) {
    Log(std::string("Error: AutoSave: ") + e.what());
    return false;
  }
  // A steady clock: a wall clock set back would stop the cache writes for as long.
  const auto now = SteadyNow();
  if (!FLastAttrCacheSaveSteady || now - *FLastAttrCacheSaveSteady > std::chrono::minutes(1)) {
    FLastAttrCacheSaveSteady = now;
    LastAttrCacheSave = Now();
    std::unique_ptr<TStream> stream = SaveAttributeCacheToStream(0);
    if (AttrCacheJobSink)
      AttrCacheJobSink(CacheFileName, std::move(stream));
    else
      TSaveCacheThread::Enqueue(fjSaveApplication, CacheFileName, std::move(stream));
  }
  return true;
}

void TApplication::VerifySaveAndReload() {
  TMemoryStream stream;
  WriteProjectDocument(stream, "BPLN", nullptr);
  stream.Seek(0, soBeginning);
  TApplication copy(FCore);
  copy.ReadFromStream(stream);
}

void TApplication::RedoMerge() {
  if (!MergeConflict) throw lu::exception("No conflicts, cannot redo merge.");
  // The conflict does not keep the base version of the merge yet, so it cannot be merged again.
  throw lu::exception("Redoing the merge needs the stored base version, which this merge did not keep.");
}

}  // namespace DudizezAzevoz
