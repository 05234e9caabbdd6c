/*
 * Checks file and process helpers against a real temporary folder and real child processes. The
 * file tests cover renaming without overwriting, finding the path behind an open descriptor and
 * restoring the stored casing of a path. The process tests start a shell that lists its open
 * descriptors, and compare a plain QProcess with one that passes on only the standard handles.
 */
#include "osapi/OSApi.h"

#include "fixtures/common/TempFolder.h"
#include "osapi/OSApiProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

using testing::HasSubstr;
using testing::Not;

namespace {

using namespace DudizezAzevoz;

class OSApiFiles : public lu_test::TempFolderTest {};

TEST_F(OSApiFiles, RenameNoReplace) {
  WriteFile(At("a"), "A");
  WriteFile(At("b"), "B");
  // A refused rename must leave both files as they were, since the caller may still need either.
  EXPECT_FALSE(RenameFileNoReplace(At("a"), At("b")));
  EXPECT_EQ(ReadFile(At("a")), "A");
  EXPECT_EQ(ReadFile(At("b")), "B");
  EXPECT_FALSE(RenameFileNoReplace(At("missing"), At("c")));
  EXPECT_TRUE(RenameFileNoReplace(At("a"), At("c")));
  EXPECT_EQ(ReadFile(At("c")), "A");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(At("a"))));
}

TEST_F(OSApiFiles, FinalPathOfHandle) {
  WriteFile(At("f.txt"), "x");
  QDir().mkpath(QString::fromStdString(At("sub")));
  // The file is opened by a detour, so the result cannot be just the name it was opened with.
  // realpath gives the expected value because the temporary folder may itself lie behind a link.
  QFile file(QString::fromStdString(At("sub/../f.txt")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(At("f.txt").c_str(), resolved), nullptr);
  EXPECT_EQ(FinalPathOfHandle(file.handle()), resolved);
  EXPECT_EQ(FinalPathOfHandle(-1), "");
}

TEST_F(OSApiFiles, AbsolutePathNameRestoresStoredCasing) {
  QDir().mkpath(QString::fromStdString(At("Data/Sub")));
  WriteFile(At("Data/Sub/File.TXT"), "x");
  EXPECT_EQ(AbsolutePathName(At("data/SUB/file.txt")), At("Data/Sub/File.TXT"));
  EXPECT_EQ(AbsolutePathName(At("Data/Sub/File.TXT")), At("Data/Sub/File.TXT"));
  // The part that does not exist stays as typed.
  EXPECT_EQ(AbsolutePathName(At("data/Missing/x")), At("Data/Missing/x"));
  // Empty and dot parts drop out, "sub/.." cancels itself, and what remains is matched against the
  // stored names.
  EXPECT_EQ(AbsolutePathName(At("data//./sub/../Sub")), At("Data/Sub"));
  EXPECT_EQ(AbsolutePathName(""), "");
}

// The descriptor numbers that a child started by process sees open.
std::string ChildDescriptors(QProcess& process) {
  process.start("/bin/sh", {"-c", "ls /proc/self/fd"});
  EXPECT_TRUE(process.waitForFinished(10000));
  return " " + process.readAllStandardOutput().replace('\n', ' ').toStdString();
}

TEST(OSApiProcess, ChildInheritsOnlyStandardHandles) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);  // inheritable on purpose
  // The spaces on both sides keep a descriptor 3 from being found inside 13; the child's list is
  // joined with spaces for the same reason.
  const std::string probe = " " + std::to_string(fds[0]) + " ";

  // The control run: without it, a probe that no child ever inherits would let the restricted case
  // pass for nothing.
  QProcess plain;
  EXPECT_THAT(ChildDescriptors(plain), HasSubstr(probe)) << "the probe must be inheritable";

  OSApi::TStandardHandlesProcess restricted;
  const std::string seen = ChildDescriptors(restricted);
  EXPECT_THAT(seen, Not(HasSubstr(probe)));
  EXPECT_THAT(seen, HasSubstr(" 1 "));
  EXPECT_EQ(restricted.exitCode(), 0);
  // The parent's descriptor is untouched.
  EXPECT_EQ(fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);
  close(fds[0]);
  close(fds[1]);
}

TEST(OSApiProcess, FailedStartIsStillReported) {
  OSApi::TStandardHandlesProcess process;
  // Closing handles in the child must not cost the parent the news that the program could not be
  // run.
  process.start("/nonexistent/program", QStringList());
  EXPECT_FALSE(process.waitForStarted(10000));
  EXPECT_EQ(process.error(), QProcess::FailedToStart);
}

}  // namespace
