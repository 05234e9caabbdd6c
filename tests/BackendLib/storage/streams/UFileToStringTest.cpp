#include "storage/streams/UFileToString.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace DudizezAzevoz {
namespace {

class FileToStringTest : public testing::Test {
 protected:
  std::string Write(const char* name, const std::string& bytes) {
    const QString path = Dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path.toStdString();
  }
  QTemporaryDir Dir;
};

TEST_F(FileToStringTest, ReadsInTextMode) {
  EXPECT_EQ(FileToString(Write("a.txt", "l1\r\nl2\rl3\n\r\n")), "l1\nl2\rl3\n\n");
  EXPECT_EQ(FileToString(Write("empty.txt", "")), "");
  const std::string big(200000, 'x');
  EXPECT_EQ(FileToString(Write("big.txt", big + "\r\n")), big + "\n");
}

// A path that gives no text: how the test makes it.
struct UnreadableCase {
  const char* name;
  const char* file;  // written first unless nullptr
  const char* path;  // inside the folder; absolute when it starts with '/'; empty: the folder itself
  enum Kind { Plain, Locked, Socket } kind;
};

class UnreadablePath : public FileToStringTest, public testing::WithParamInterface<UnreadableCase> {
 protected:
  // A bound Unix socket: a name that exists and is no folder, yet no user can open it.
  void BindSocket(const std::string& path) {
    FSocket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(FSocket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  }
  void TearDown() override {
    if (FSocket >= 0) ::close(FSocket);
  }
  int FSocket = -1;
};

TEST_P(UnreadablePath, GivesTheEmptyText) {
  const UnreadableCase& c = GetParam();
  if (c.file) Write(c.file, "x");
  const std::string path = c.path[0] == '/' ? c.path : (*c.path ? Dir.filePath(c.path) : Dir.path()).toStdString();
  if (c.kind == UnreadableCase::Locked) {
    QFile::setPermissions(QString::fromStdString(path), QFileDevice::Permissions());
    QFile probe(QString::fromStdString(path));
    if (probe.open(QIODevice::ReadOnly)) GTEST_SKIP() << "permissions do not apply to this user";
  }
  if (c.kind == UnreadableCase::Socket) BindSocket(path);
  EXPECT_EQ(FileToString(path), "");
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UnreadablePath,
    testing::Values(
        UnreadableCase{"Missing", nullptr, "missing.txt", UnreadableCase::Plain},
        UnreadableCase{"Folder", nullptr, "", UnreadableCase::Plain},
        UnreadableCase{"BelowARegularFile", "plain.txt", "plain.txt/inner", UnreadableCase::Plain},
        UnreadableCase{"LockedFile", "locked.txt", "locked.txt", UnreadableCase::Locked},
        UnreadableCase{"Socket", nullptr, "socket", UnreadableCase::Socket},
        // The kernel refuses reads of unmapped memory: the open succeeds, the read fails.
        UnreadableCase{"UnmappedMemory", nullptr, "/proc/self/mem", UnreadableCase::Plain}),
    [](const testing::TestParamInfo<UnreadableCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace DudizezAzevoz
