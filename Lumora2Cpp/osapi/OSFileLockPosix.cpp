#include "osapi/OSFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace OSApi {

namespace {

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NOFOLLOW, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int FlockRetrying(int fd, int operation) {
  int result = -1;
  do {
    result = ::flock(fd, operation);
  } while (result != 0 && errno == EINTR);
  return result;
}

bool IsRegularFile(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the path still names the file open on fd: a prober may have removed a file that
// was not locked yet.
bool PathNamesDescriptor(const std::string& path, int fd) {
  struct stat byPath {};
  struct stat byDescriptor {};
  return ::stat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byDescriptor) == 0 &&
         byPath.st_dev == byDescriptor.st_dev && byPath.st_ino == byDescriptor.st_ino;
}

}  // namespace

std::unique_ptr<TFileLock> TFileLock::Acquire(const std::string& path) {
  // Each attempt that finds the path replaced has waited for a holder's release, so the bound is
  // no spin guard: it only ends a wait that cannot end. A holder that writes again at once takes
  // the new lock file first as often as the scheduler lets it, so a small bound starves a second
  // writer under load.
  for (int attempt = 0; attempt < 100'000; ++attempt) {
    const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd < 0) return nullptr;
    if (!IsRegularFile(fd) || FlockRetrying(fd, LOCK_EX) != 0) {
      ::close(fd);
      return nullptr;
    }
    if (PathNamesDescriptor(path, fd)) return std::unique_ptr<TFileLock>(new TFileLock(path, fd));
    ::close(fd);
  }
  return nullptr;
}

TFileLock::~TFileLock() {
  // Removed before the lock ends: a prober that opened the file meanwhile still finds it held.
  ::unlink(FPath.c_str());
  ::close(FDescriptor);
}

std::unique_ptr<TFileUseLock> TFileUseLock::AcquireShared(const std::string& path) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return nullptr;
  // A remover that held the file meanwhile has moved it away: what was meant is gone.
  if (!IsRegularFile(fd) || FlockRetrying(fd, LOCK_SH) != 0 || !PathNamesDescriptor(path, fd)) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TFileUseLock>(new TFileUseLock(fd));
}

std::unique_ptr<TFileUseLock> TFileUseLock::TryExclusive(const std::string& path) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY, 0);
  if (fd < 0) return nullptr;
  // flock conflicts between open file descriptions, so a user's shared lock in this very
  // process refuses the exclusive one as well as another process's.
  if (!IsRegularFile(fd) || FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return nullptr;
  }
  return std::unique_ptr<TFileUseLock>(new TFileUseLock(fd));
}

TFileUseLock::~TFileUseLock() { ::close(FDescriptor); }

TLockFileState ProbeLockFile(const std::string& path) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY, 0);
  if (fd < 0) {
    // A file that exists but cannot be opened cannot be proven dead.
    return errno == ENOENT || errno == ENOTDIR ? TLockFileState::lfsMissing : TLockFileState::lfsHeld;
  }
  if (!IsRegularFile(fd)) {
    ::close(fd);
    return TLockFileState::lfsMissing;
  }
  if (FlockRetrying(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return TLockFileState::lfsHeld;
  }
  ::unlink(path.c_str());
  ::close(fd);
  return TLockFileState::lfsStaleRemoved;
}

}  // namespace OSApi
