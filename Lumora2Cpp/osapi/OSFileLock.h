#pragma once

// Lock files that prove a process is alive. A file lock (flock) belongs to the open file of the
// process that took it and ends with that process, however it ends, so another process can tell
// a live holder from one that died and left its file behind. Implemented in OSFileLockPosix.cpp.

#include <memory>
#include <string>
#include <utility>

namespace OSApi {

// An exclusive lock on a file, held while the object lives. The descriptor is close-on-exec,
// so a child process never inherits the lock and keeps it beyond its parent.
class TFileLock {
 public:
  // Creates the file when missing and waits until this process holds its lock; empty when
  // the file cannot be created or locked.
  static std::unique_ptr<TFileLock> Acquire(const std::string& path);
  // Removes the file while still holding its lock, then releases the lock.
  ~TFileLock();
  TFileLock(const TFileLock&) = delete;
  TFileLock& operator=(const TFileLock&) = delete;

  const std::string& Path() const { return FPath; }

 private:
  TFileLock(std::string path, int fd) : FPath(std::move(path)), FDescriptor(fd) {}

  std::string FPath;
  int FDescriptor;
};

enum class TLockFileState {
  // Nothing there, or a folder: no process holds it.
  lfsMissing,
  // A live process holds its lock; the file is left alone.
  lfsHeld,
  // A file whose holder has ended: it has been removed.
  lfsStaleRemoved,
};

// A lock that marks an existing file, and the folder it stands for, as in use by this process;
// the file stays when the lock ends. Users hold it shared for as long as they read; a process
// that wants to move or delete the folder takes it exclusively without waiting, which fails while
// any user holds it. Close-on-exec like TFileLock: a child takes its own.
class TFileUseLock {
 public:
  // Waits until this process holds a shared lock on the file; empty when the file is missing,
  // is no regular file, cannot be locked or was moved away while waiting. Never creates it.
  static std::unique_ptr<TFileUseLock> AcquireShared(const std::string& path);
  // The exclusive lock if it can be had at once; empty while another open of the file holds any
  // lock on it (in this process too), or when the file is missing or no regular file.
  static std::unique_ptr<TFileUseLock> TryExclusive(const std::string& path);
  ~TFileUseLock();
  TFileUseLock(const TFileUseLock&) = delete;
  TFileUseLock& operator=(const TFileUseLock&) = delete;

 private:
  explicit TFileUseLock(int fd) : FDescriptor(fd) {}

  int FDescriptor;
};

// Tells whether a live process holds the lock file at path, without waiting. A file whose
// lock is free is a dead holder's leftover and is removed under our own lock, so that no
// other process can take it in between.
TLockFileState ProbeLockFile(const std::string& path);

}  // namespace OSApi
