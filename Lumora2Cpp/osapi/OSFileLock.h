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

// Tells whether a live process holds the lock file at path, without waiting. A file whose
// lock is free is a dead holder's leftover and is removed under our own lock, so that no
// other process can take it in between.
TLockFileState ProbeLockFile(const std::string& path);

// A lock on an existing file that marks what the file stands for (a build folder, an instance) as
// in use: shared by every user, exclusive for the one that wants to remove it. The file is neither
// created nor removed, and the descriptor is close-on-exec, so a child takes its own lock.
class TFileUseLock {
 public:
  // Waits until this process shares the file's lock; empty when the file cannot be opened or locked.
  static std::unique_ptr<TFileUseLock> AcquireShared(const std::string& path);
  // The file's lock for this process alone, without waiting; empty while anyone else holds it,
  // shared or exclusive, and when the file cannot be opened.
  static std::unique_ptr<TFileUseLock> TryExclusive(const std::string& path);
  ~TFileUseLock();
  TFileUseLock(const TFileUseLock&) = delete;
  TFileUseLock& operator=(const TFileUseLock&) = delete;

 private:
  explicit TFileUseLock(int fd) : FDescriptor(fd) {}
  static std::unique_ptr<TFileUseLock> Lock(const std::string& path, int operation);

  int FDescriptor;
};

}  // namespace OSApi
