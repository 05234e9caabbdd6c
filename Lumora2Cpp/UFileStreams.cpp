#include "UFileStreams.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UExceptions.h"
#include "UInstallLayout.h"
#include "UQIODeviceTStreamWriter.h"
#include "lu/exception.h"
#include "osapi/OSApi.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>

namespace DudizezAzevoz {

namespace {

QString Q(const std::string& path) { return QString::fromUtf8(path.data(), static_cast<int>(path.size())); }

// Opens target on a duplicate of source's descriptor: an independent file
// object on the same open file, so mapping never moves source's position.
bool DuplicateHandle(QFile& source, QFile& target, bool writable) {
  const int fd = source.handle();
  if (fd < 0) return false;
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  // Read-write for the writable copy: a shared writable mapping needs a descriptor open for reading too.
  if (!target.open(copy, writable ? QIODevice::ReadWrite : QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    close(copy);
    return false;
  }
  return true;
}

// The shared mapping procedure: any failure gives no owner and a null address.
std::shared_ptr<QFile> MapThrough(QFile& file, std::shared_ptr<QFile>& mapFile, int64_t offset, int64_t length,
                                  uint8_t*& address) {
  address = nullptr;
  try {
    if (!mapFile) {
      auto created = std::make_shared<QFile>();
      if (!DuplicateHandle(file, *created, false)) throw FileError("Failed to duplicate handle");
      mapFile = std::move(created);
    }
    // Qt only warns about a view past the end of the file; touching it would crash.
    if (offset < 0 || length <= 0 || offset > mapFile->size() - length) throw FileError("Failed to memory map file");
    uchar* view = mapFile->map(offset, length);
    if (view == nullptr) throw FileError("Failed to memory map file");
    address = view;
    return mapFile;
  } catch (const lu::AssertionFailure&) {
    throw;  // a broken invariant is no failed mapping
  } catch (const std::exception&) {
    mapFile.reset();
    address = nullptr;
    return nullptr;
  }
}

// Creates an empty file at path, failing when it exists, also when another
// process creates it at the same moment: a unique temporary file beside it is
// renamed into place without replacing.
void CreateExclusively(const std::string& path) {
  if (FileExists(path)) throw FileError("Create exclusive failed: File already exists: " + path);
  const std::string temporary = CreateUniqueFile(path + ".XXXXXXXX.deleteme");
  if (!RenameFileNoReplace(NormalizePath(temporary), NormalizePath(path))) {
    DeleteFile(temporary);
    throw FileError("Create exclusive failed: rename temp file failed: " + path);
  }
}

}  // namespace

int64_t QIODeviceStream::Read(void* buffer, uint64_t count) {
  const qint64 n = FDevice->read(static_cast<char*>(buffer), static_cast<qint64>(count));
  if (n < 0) throw FileError("error while reading data from qfile");
  return n;
}

int64_t QIODeviceStream::Write(const void* buffer, uint64_t count) {
  const qint64 n = FDevice->write(static_cast<const char*>(buffer), static_cast<qint64>(count));
  if (n < 0) throw FileError("error while writing data to qfile (disk may be full)");
  return n;
}

int64_t QIODeviceStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int64_t target = ComputeSeekPosition(offset, origin, FDevice->pos(), FDevice->size());
  if (!FDevice->seek(target)) throw FileError("seek failed");
  return target;
}

int64_t QIODeviceStream::GetSize() { return FDevice->size(); }

QFileStream::QFileStream() : FFile(std::make_unique<QFile>()) { FDevice = FFile.get(); }

QFileStream::~QFileStream() = default;

TFileStream::TFileStream(std::string filename, TFileMode mode) : FFileName(std::move(filename)) {
  if (FFileName.empty()) throw FileError("Failed to open file: <empty filename>");
  LU_ASSERT_REPORT(FFileName[0] != ':', "filename[0] != ':'", 331, "Use TResourceStream for resources");
  LU_ASSERT_REPORT(mode >= fmCreate && mode <= fmReadWrite, "Mode.is_valid()", 333, "unsupported file mode");

  QIODevice::OpenMode openMode = QIODevice::ReadOnly;
  switch (mode) {
    case fmCreate:
      openMode = QIODevice::WriteOnly | QIODevice::Truncate;
      break;
    case fmCreateExclusive:
      openMode = QIODevice::WriteOnly;
      break;
    case fmOpenRead:
    case fmOpenReadCaseCheck:
      openMode = QIODevice::ReadOnly;
      break;
    case fmWrite:
      openMode = QIODevice::WriteOnly;
      break;
    case fmReadWrite:
      openMode = QIODevice::ReadWrite;
      break;
  }
  // Writes go straight to the file: a buffered QFile would only meet a full disk
  // in the flush at close, where the failure can no longer reach the caller.
  // Callers that write in small pieces put a buffered writer in front.
  if (openMode & QIODevice::WriteOnly) openMode |= QIODevice::Unbuffered;
  if (mode == fmCreateExclusive) CreateExclusively(FFileName);
  // Linux refuses to open a path with other letter case at all, so the
  // casing check comes first to give its own message.
  if (mode == fmOpenReadCaseCheck) CheckCasingAndDisk();
  FFile->setFileName(Q(FFileName));
  if (!FFile->open(openMode)) throw FileError("Failed to open file: " + FFileName);
  if (mode == fmCreateExclusive && FFile->size() != 0)
    throw FileError("Create exclusive failed: nonzero size: " + FFileName);
  if (mode == fmOpenReadCaseCheck) {
    const std::string requested = NormalizePath(FFileName);
    const std::string installDir = GetInstallLayout().FInstallDir;
    QFile installEntry(Q(installDir));
    if (!installDir.empty() && installEntry.open(QIODevice::ReadOnly)) {
      const std::string installFinal = FinalPathOfHandle(installEntry.handle());
      const std::string i = NormalizePath(ExtractFilePath(installFinal));
      const std::string o = NormalizePath(FinalPathOfHandle(FFile->handle()));
      installEntry.close();
      if (!installFinal.empty() && !o.empty() && !i.empty() && i[0] != o[0])
        throw FileError("Open file failed: '" + requested +
                        "' is on a different disk as the installation directory ('" + i + "'), which is unsupported.");
    }
  }
}

void TFileStream::CheckCasingAndDisk() {
  const std::string d = NormalizePath(AbsolutePathName(FFileName));
  const std::string r = NormalizePath(FFileName);
  if (d == r) return;
  const size_t n = std::min(d.size(), r.size());
  size_t at = 0;
  while (at < n && d[at] == r[at]) ++at;
  const std::string detail = at < n ? "casing differs at character #" + std::to_string(at + 1) + ", '" + d[at] +
                                          "' \xE2\x89\xA0 '" + r[at] + "'."
                                    : std::string("paths are of different length.");
  throw FileError("Open file failed: casing of '" + d + "' doesn't match '" + r +
                  "' (this will break published releases). Note: " + detail);
}

TFileStream::~TFileStream() {
  FMapFile.reset();
  FFile->close();
}

std::unique_ptr<TStream> TFileStream::CreateReadOnlyDuplicate() {
  return std::make_unique<TFileStream>(FFileName, fmOpenRead);
}

std::shared_ptr<QFile> TFileStream::MapRegion(int64_t offset, int64_t length, uint8_t*& address) {
  FFile->flush();
  return MapThrough(*FFile, FMapFile, offset, length, address);
}

TResourceStream::TResourceStream(const std::string& filename) {
  LU_ASSERT_AT(!filename.empty() && filename[0] == ':', 302, "Use Qt resource path here");
  FFile->setFileName(Q(filename));
  if (!FFile->open(QIODevice::ReadOnly)) throw FileError("Failed to open resource: " + filename);
}

TSaveFileStream::TSaveFileStream(const std::string& path) : FFile(std::make_unique<QSaveFile>()), FPath(path) {
  FDevice = FFile.get();
  FFile->setFileName(Q(path));
  if (!FFile->open(QIODevice::WriteOnly)) throw FileError("Failed to open savefile: " + path);
}

TSaveFileStream::~TSaveFileStream() {
  if (!FCommitted) FFile->cancelWriting();
}

void TSaveFileStream::Commit() {
  LU_ASSERT_MSG(!FCommitted, "the save file was committed already");
  FCommitted = true;
  if (!FFile->commit()) throw FileError("Failed to commit savefile: " + FPath);
}

qint64 QIODeviceTStreamWriter::readData(char*, qint64) { LU_ASSERT_AT(false, 266, ""); }

qint64 QIODeviceTStreamWriter::writeData(const char* data, qint64 maxSize) {
  return FStream->Write(data, static_cast<uint64_t>(maxSize));
}

TMappableWriteStream::TMappableWriteStream(const std::string& path) : FFile(std::make_unique<QFile>()) {
  CreateExclusively(path);
  FFile->setFileName(Q(path));
  if (!FFile->open(QIODevice::ReadWrite)) throw FileError("Failed to open file: " + path);
}

TMappableWriteStream::TMappableWriteStream(const std::string& path, TExistingEmptyFile)
    : FFile(std::make_unique<QFile>()) {
  FFile->setFileName(Q(path));
  if (!FFile->exists() || !FFile->open(QIODevice::ReadWrite)) throw FileError("Failed to open file: " + path);
  if (FFile->size() != 0) throw FileError("Existing file is not empty: " + path);
}

TMappableWriteStream::~TMappableWriteStream() {
  if (!Truncate()) std::cerr << "~TWriteCacheFileStream: Failed to truncate file." << std::endl;
  FReadMapFile.reset();
  FFile->close();
}

int64_t TMappableWriteStream::Read(void*, uint64_t) { throw lu::exception("Read not supported"); }

int64_t TMappableWriteStream::Write(const void* buffer, uint64_t count) {
  LU_ASSERT_MSG(!FTruncated, "TMappableWriteStream must not be written after Truncate");
  if (count == 0) return 0;
  if (FCapacity == FPosition) {
    FReadMapFile.reset();
    const int64_t current = FFile->size();
    FCapacity = static_cast<int64_t>((static_cast<double>(count) + static_cast<double>(FCapacity) + 134217728.0) * 1.5);
    // Allocating the blocks now makes a full disk fail here and not in a later write.
    if (posix_fallocate(FFile->handle(), 0, FCapacity) != 0)
      throw FileError("Resize failed, disk full? (" + std::to_string(current) + " -> " + std::to_string(FCapacity) +
                      ")");
    if (!FFile->flush()) throw FileError("Flush failed");
  }
  // Written by the system and not through a mapped window: a page written whole is then neither
  // faulted in nor zeroed first, which over a large file costs several times the copy. It also keeps a
  // failing write from being a crash: on copy-on-write file systems (ZFS, btrfs with snapshots or
  // reflinks) the allocation above reserves no room for the overwrite, and a mapped store that the
  // file system cannot back (a full disk, an I/O error) raises SIGBUS, where this write fails with
  // "Write failed". Pieces of up to 1 GiB, within the room allocated.
  const int64_t k = std::min<int64_t>({FCapacity - FPosition, static_cast<int64_t>(count), 1073741824});
  ssize_t written;
  do {
    written = pwrite(FFile->handle(), buffer, static_cast<size_t>(k), FPosition);
  } while (written < 0 && errno == EINTR);
  if (written <= 0) throw FileError("Write failed");
  FPosition += written;
  return written;
}

int64_t TMappableWriteStream::Seek(int64_t offset, TSeekOrigin origin) {
  if (origin == soCurrent || offset == 0) return FPosition;
  throw lu::exception("Unsupported seek.");
}

std::shared_ptr<QFile> TMappableWriteStream::MapRegion(int64_t offset, int64_t length, uint8_t*& address) {
  if (offset < 0 || length < 0 || offset > FPosition - length) {
    address = nullptr;
    return nullptr;
  }
  return MapThrough(*FFile, FReadMapFile, offset, length, address);
}

bool TMappableWriteStream::Truncate() {
  FTruncated = true;
  FReadMapFile.reset();
  return FFile->resize(FPosition);
}

}  // namespace DudizezAzevoz
