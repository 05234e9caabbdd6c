#pragma once

#include "UStreams.h"

#include <cstdint>
#include <memory>
#include <string>

class QFile;
class QIODevice;
class QSaveFile;

namespace DudizezAzevoz {

// A stream over a Qt I/O device that a subclass sets and owns. Device errors
// throw FileError.
class QIODeviceStream : public TStream {
 public:
  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t GetSize() override;

 protected:
  QIODevice* FDevice = nullptr;
};

// A stream over a QFile that it owns.
class QFileStream : public QIODeviceStream {
 public:
  ~QFileStream() override;

 protected:
  QFileStream();
  std::unique_ptr<QFile> FFile;
};

enum TFileMode : int32_t {
  fmCreate = 0,
  // Fails when the file exists, also against another process creating it at once.
  fmCreateExclusive = 1,
  fmOpenRead = 2,
  // Read-only, refusing a path whose letter case differs from the names on
  // disk, since such a path breaks published releases.
  fmOpenReadCaseCheck = 3,
  // Write-only; empties an existing file.
  fmWrite = 4,
  fmReadWrite = 5,
};

// A file opened in one of the six modes; it cannot be reopened.
class TFileStream : public QFileStream, public IMappableStream {
 public:
  TFileStream(std::string filename, TFileMode mode);
  ~TFileStream() override;
  // The same file in fmOpenRead.
  std::unique_ptr<TStream> CreateReadOnlyDuplicate() override;
  // Maps through a duplicate of the file's handle, so the stream's own
  // position is never disturbed.
  std::shared_ptr<QFile> MapRegion(int64_t offset, int64_t length, uint8_t*& address) override;
  const std::string& FileName() const { return FFileName; }

 private:
  void CheckCasingAndDisk();

  std::string FFileName;
  std::shared_ptr<QFile> FMapFile;
};

// A read-only resource compiled into the program (path beginning with ":").
class TResourceStream : public QFileStream {
 public:
  explicit TResourceStream(const std::string& filename);
};

// Writes into a temporary file beside the target, which only Commit replaces
// atomically. Without Commit (an exception, an early return) the target stays
// as it was. The commit is an explicit call rather than the destructor's, so
// that a failed replacement (a full disk) reaches the caller as an error.
class TSaveFileStream : public QIODeviceStream {
 public:
  explicit TSaveFileStream(const std::string& path);
  // Discards the written data unless committed.
  ~TSaveFileStream() override;
  // Replaces the target; throws FileError "Failed to commit savefile: <path>"
  // when that fails (a write error or a full disk before it included). A
  // second Commit is a broken invariant; writing after it throws FileError.
  void Commit();

 private:
  std::unique_ptr<QSaveFile> FFile;
  std::string FPath;
  bool FCommitted = false;
};

// A new file, created exclusively, written in pieces of up to 1 GiB whose
// written part can be mapped meanwhile. The file grows in large steps
// (allocated on disk, so a full disk is an error) and is cut to the data by
// Truncate or destruction. Write may take fewer bytes than asked (at the end
// of the room allocated, or of a piece).
class TMappableWriteStream : public TStream, public IMappableStream {
 public:
  explicit TMappableWriteStream(const std::string& path);
  // Writes into a file that exists and is empty, such as a temporary file that its creator holds
  // under a lock of its own: the file is neither created nor locked here.
  struct TExistingEmptyFile {};
  TMappableWriteStream(const std::string& path, TExistingEmptyFile);
  ~TMappableWriteStream() override;
  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;
  // Only tells the position: soCurrent or offset 0; anything else throws "Unsupported seek.".
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  // The written part can be mapped while writing goes on.
  std::shared_ptr<QFile> MapRegion(int64_t offset, int64_t length, uint8_t*& address) override;
  // Drops the mappings and cuts the file to the written size; the stream must
  // not be written afterwards. False when the cut fails.
  bool Truncate();

 private:
  std::unique_ptr<QFile> FFile;
  int64_t FCapacity = 0;
  int64_t FPosition = 0;
  std::shared_ptr<QFile> FReadMapFile;
  bool FTruncated = false;
};

}  // namespace DudizezAzevoz
