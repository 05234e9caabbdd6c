#include "osapi/OSApi.h"

#include <QFile>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace DudizezAzevoz;

class OSApiFiles : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
  std::string At(const std::string& name) const { return FTemp.path().toStdString() + "/" + name; }
  static void Write(const std::string& path, const std::string& content) { std::ofstream(path) << content; }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  QTemporaryDir FTemp;
};

TEST_F(OSApiFiles, RenameNoReplace) {
  Write(At("a"), "A");
  Write(At("b"), "B");
  EXPECT_FALSE(RenameFileNoReplace(At("a"), At("b")));
  EXPECT_EQ(Read(At("a")), "A");
  EXPECT_EQ(Read(At("b")), "B");
  EXPECT_FALSE(RenameFileNoReplace(At("missing"), At("c")));
  EXPECT_TRUE(RenameFileNoReplace(At("a"), At("c")));
  EXPECT_EQ(Read(At("c")), "A");
  EXPECT_FALSE(QFile::exists(QString::fromStdString(At("a"))));
}

TEST_F(OSApiFiles, FinalPathOfHandle) {
  Write(At("f.txt"), "x");
  QDir().mkpath(QString::fromStdString(At("sub")));
  QFile file(QString::fromStdString(At("sub/../f.txt")));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  char resolved[PATH_MAX];
  ASSERT_NE(realpath(At("f.txt").c_str(), resolved), nullptr);
  EXPECT_EQ(FinalPathOfHandle(file.handle()), resolved);
  EXPECT_EQ(FinalPathOfHandle(-1), "");
}

TEST_F(OSApiFiles, AbsolutePathNameRestoresStoredCasing) {
  QDir().mkpath(QString::fromStdString(At("Data/Sub")));
  Write(At("Data/Sub/File.TXT"), "x");
  EXPECT_EQ(AbsolutePathName(At("data/SUB/file.txt")), At("Data/Sub/File.TXT"));
  EXPECT_EQ(AbsolutePathName(At("Data/Sub/File.TXT")), At("Data/Sub/File.TXT"));
  // The part that does not exist stays as typed.
  EXPECT_EQ(AbsolutePathName(At("data/Missing/x")), At("Data/Missing/x"));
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
  const std::string probe = " " + std::to_string(fds[0]) + " ";

  QProcess plain;
  EXPECT_NE(ChildDescriptors(plain).find(probe), std::string::npos) << "the probe must be inheritable";

  OSApi::TStandardHandlesProcess restricted;
  const std::string seen = ChildDescriptors(restricted);
  EXPECT_EQ(seen.find(probe), std::string::npos) << seen;
  EXPECT_NE(seen.find(" 1 "), std::string::npos) << seen;
  EXPECT_EQ(restricted.exitCode(), 0);
  // The parent's descriptor is untouched.
  EXPECT_EQ(fcntl(fds[0], F_GETFD) & FD_CLOEXEC, 0);
  close(fds[0]);
  close(fds[1]);
}

TEST(OSApiProcess, FailedStartIsStillReported) {
  OSApi::TStandardHandlesProcess process;
  process.start("/nonexistent/program", QStringList());
  EXPECT_FALSE(process.waitForStarted(10000));
  EXPECT_EQ(process.error(), QProcess::FailedToStart);
}

}  // namespace
