#include "osapi/OSFileLock.h"

#include "fixtures/common/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace {

using OSApi::ProbeLockFile;
using OSApi::TFileLock;
using OSApi::TFileUseLock;
using OSApi::TLockFileState;

class FileLock : public lu_test::TempFolderTest {};

TEST_F(FileLock, HeldUntilDestroyedAndThenRemoved) {
  const std::string path = At("p.proc.lock");
  {
    const auto lock = TFileLock::Acquire(path);
    ASSERT_TRUE(lock);
    EXPECT_EQ(ProbeLockFile(path), TLockFileState::lfsHeld);
    // Probing a held file leaves it in place, however often.
    EXPECT_EQ(ProbeLockFile(path), TLockFileState::lfsHeld);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(ProbeLockFile(path), TLockFileState::lfsMissing);
}

TEST_F(FileLock, LeftoverOfAnEndedHolderIsRemoved) {
  const std::string path = At("p.proc.lock");
  // A child takes the lock and ends without cleaning up, as a killed process would; between
  // fork and exit only async-signal-safe calls.
  const char* name = path.c_str();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(name, O_RDWR | O_CREAT, 0666);
    _exit(fd >= 0 && flock(fd, LOCK_EX) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ProbeLockFile(path), TLockFileState::lfsStaleRemoved);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FileLock, WhatIsNoLockFile) {
  std::filesystem::create_directory(At("folder.proc.lock"));
  EXPECT_EQ(ProbeLockFile(At("folder.proc.lock")), TLockFileState::lfsMissing);
  EXPECT_TRUE(std::filesystem::is_directory(At("folder.proc.lock")));
  EXPECT_FALSE(TFileLock::Acquire(At("folder.proc.lock")));
  // Below a regular file nothing can be created, for root too.
  WriteFile(At("file"), "");
  EXPECT_FALSE(TFileLock::Acquire(At("file/p.proc.lock")));
  EXPECT_EQ(ProbeLockFile(At("file/p.proc.lock")), TLockFileState::lfsMissing);
}

// Users share a file; a remover gets it only when nobody uses it, in this process too, and the
// file stays whatever happens.
TEST_F(FileLock, UseLocksAreSharedAndKeepOutTheRemover) {
  const std::string path = At("instance.marker");
  WriteFile(path, "");
  {
    const auto first = TFileUseLock::AcquireShared(path);
    const auto second = TFileUseLock::AcquireShared(path);
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(TFileUseLock::TryExclusive(path));
  }
  {
    const auto remover = TFileUseLock::TryExclusive(path);
    ASSERT_TRUE(remover);
    EXPECT_FALSE(TFileUseLock::TryExclusive(path));
  }
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(TFileUseLock::TryExclusive(path));

  // Nothing to lock: no file is made.
  EXPECT_FALSE(TFileUseLock::AcquireShared(At("missing")));
  EXPECT_FALSE(TFileUseLock::TryExclusive(At("missing")));
  EXPECT_FALSE(std::filesystem::exists(At("missing")));
  std::filesystem::create_directory(At("folder"));
  EXPECT_FALSE(TFileUseLock::AcquireShared(At("folder")));
  EXPECT_FALSE(TFileUseLock::TryExclusive(At("folder")));
}

// A user that waits while the remover moves the file away gets nothing: what it meant is gone.
TEST_F(FileLock, AUserWaitingForAMovedFileGetsNothing) {
  const std::string path = At("instance.marker");
  WriteFile(path, "");
  auto remover = TFileUseLock::TryExclusive(path);
  ASSERT_TRUE(remover);
  std::unique_ptr<TFileUseLock> user;
  std::thread waiting([&] { user = TFileUseLock::AcquireShared(path); });
  std::filesystem::rename(path, At("moved"));
  remover.reset();
  waiting.join();
  EXPECT_FALSE(user);
}

}  // namespace
