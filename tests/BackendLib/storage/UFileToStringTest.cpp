/*
 * Checks that FileToString turns CR LF into LF while reading, and that a path it cannot read
 * raises a FileError whose text names the failing step and the path. The tests write their input
 * as raw bytes into a temporary folder, so the line ends on disk are exactly those given.
 */
#include "storage/UFileToString.h"

#include "ErrorText.h"
#include "UExceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace DudizezAzevoz {
namespace {

class FileToStringTest : public testing::Test {
 protected:
  // Opened without QIODevice::Text, so Qt leaves the line ends alone. The file is closed when f
  // goes out of scope, before the caller reads it.
  std::string Write(const char* name, const std::string& bytes) {
    const QString path = Dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    return path.toStdString();
  }
  static std::string ErrorOf(const std::string& path) {
    return lu_test::ErrorText<FileError>([&] { FileToString(path); });
  }
  QTemporaryDir Dir;
};

TEST_F(FileToStringTest, ReadsInTextMode) {
  // Just the CR directly before an LF is dropped; the lone CR between l2 and l3 stays.
  EXPECT_EQ(FileToString(Write("a.txt", "l1\r\nl2\rl3\n\r\n")), "l1\nl2\rl3\n\n");
  EXPECT_EQ(FileToString(Write("empty.txt", "")), "");
  const std::string big(200000, 'x');
  EXPECT_EQ(FileToString(Write("big.txt", big + "\r\n")), big + "\n");
}

TEST_F(FileToStringTest, FailuresAreErrorsNotEmptyTexts) {
  const std::string missing = Dir.filePath("missing.txt").toStdString();
  EXPECT_EQ(ErrorOf(missing), "File not found: " + missing);
  // A folder exists but is no file, and gets the same message as a missing path.
  EXPECT_EQ(ErrorOf(Dir.path().toStdString()), "File not found: " + Dir.path().toStdString());
  // The kernel refuses reads of unmapped memory: the open succeeds, the read fails.
  EXPECT_EQ(ErrorOf("/proc/self/mem"), "Failed to read file: /proc/self/mem");
}

TEST_F(FileToStringTest, UnreadableFileIsAnOpenError) {
  const std::string path = Write("locked.txt", "x");
  QFile::setPermissions(QString::fromStdString(path), QFileDevice::Permissions());
  QFile probe(QString::fromStdString(path));
  // A user such as root can open the file in spite of its empty permissions; the error cannot be
  // provoked then, so the test is skipped.
  if (probe.open(QIODevice::ReadOnly)) GTEST_SKIP() << "permissions do not apply to this user";
  EXPECT_EQ(ErrorOf(path), "Failed to open file: " + path);
}

}  // namespace
}  // namespace DudizezAzevoz
