/*
 * Checks the file, folder and path helpers of SysUtils, partly on a real file system and partly
 * with tables of path strings. The disk tests derive from TempFolderTest: each one builds its own
 * small tree through At and WriteFile, runs a helper, and then inspects what is on disk. Most
 * helpers report refusal by returning false, while CreateUniqueFile throws std::runtime_error. The
 * path tests need no folder and compare each returned string or flag with a literal expectation.
 */
#include "SysUtils.h"
#include "fixtures/common/TempFolder.h"
#include <QTemporaryFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

using testing::HasSubstr;
using testing::Not;

namespace {

using namespace DudizezAzevoz;

class FileFunctions : public lu_test::TempFolderTest {};

TEST_F(FileFunctions, ExistenceAndSize) {
  WriteFile(At("a.txt"), "12345");
  ForceDirectories(At("dir"));
  EXPECT_TRUE(FileExists(At("a.txt")));
  EXPECT_FALSE(FileExists(At("dir")));
  EXPECT_FALSE(FileExists(At("missing")));
  EXPECT_TRUE(DirectoryExists(At("dir")));
  EXPECT_FALSE(DirectoryExists(At("a.txt")));
  EXPECT_EQ(FileSize(At("a.txt")), 5);
  // A missing file also gives 0, so a zero size alone does not tell an empty file from an absent
  // one.
  EXPECT_EQ(FileSize(At("missing")), 0);
  EXPECT_TRUE(DeleteFile(At("a.txt")));
  EXPECT_FALSE(DeleteFile(At("a.txt")));
}

TEST_F(FileFunctions, CopyAndRenameNeverReplace) {
  WriteFile(At("a"), "first");
  WriteFile(At("b"), "second");
  // Both targets exist, so both calls must refuse. The two reads that follow prove that neither
  // file was truncated or moved on the way to the refusal.
  EXPECT_FALSE(CopyFile(At("a"), At("b")));
  EXPECT_FALSE(RenameFile(At("a"), At("b")));
  EXPECT_EQ(ReadFile(At("a")), "first");
  EXPECT_EQ(ReadFile(At("b")), "second");
  EXPECT_FALSE(CopyFile(At("missing"), At("c")));
  EXPECT_FALSE(RenameFile(At("missing"), At("c")));
  // A failed copy must not leave an empty target behind, as it would if the target were created
  // before the source had been opened.
  EXPECT_FALSE(FileExists(At("c")));

  EXPECT_TRUE(CopyFile(At("a"), At("c")));
  EXPECT_EQ(ReadFile(At("c")), "first");
  // Another spelling of the same folder still reaches the files.
  EXPECT_TRUE(RenameFile(At("c"), At("./sub/../d")));
  // This test never creates sub, so the rename above works only if the .. is resolved in the text
  // of the path; the system itself would fail on the absent folder.
  EXPECT_FALSE(FileExists(At("c")));
  EXPECT_EQ(ReadFile(At("d")), "first");
}

TEST_F(FileFunctions, RenameWithRetriesSucceedsOrGivesUpAfterTenAttempts) {
  WriteFile(At("a"), "x");
  EXPECT_TRUE(RenameFileWithRetries(At("a"), At("b")));
  EXPECT_TRUE(FileExists(At("b")));
  // A steady clock is not moved by changes of the wall clock. Only a lower bound is checked, so a
  // slow machine cannot fail the test.
  const auto start = std::chrono::steady_clock::now();
  // The source never appears, so the call uses up all its attempts and waits before it returns
  // false; this makes the test last about two seconds.
  EXPECT_FALSE(RenameFileWithRetries(At("missing"), At("c")));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
}

TEST_F(FileFunctions, Directories) {
  EXPECT_FALSE(CreateDir(At("x/y")));  // parent missing
  // Unlike CreateDir just above, this makes the missing parents x and x/y on the way to z.
  EXPECT_TRUE(ForceDirectories(At("x/y/z")));
  EXPECT_TRUE(CreateDir(At("x/w")));
  EXPECT_FALSE(CreateDir(At("x/w")));  // exists
  WriteFile(At("x/y/z/f"), "data");
  EXPECT_FALSE(RemoveDir(At("x/y/z")));  // not empty
  EXPECT_TRUE(RemoveDir(At("x/w")));
  // A regular file in the way fails even for root.
  WriteFile(At("plain"), "");
  EXPECT_FALSE(CreateDir(At("plain/sub")));
  EXPECT_FALSE(ForceDirectories(At("plain/sub")));
  // The doubled and the trailing slash must not matter. The folder still holds z with the file f,
  // so a nested, non-empty tree is removed.
  EXPECT_TRUE(RemoveDirRecursive(At("x//y/")));
  EXPECT_FALSE(DirectoryExists(At("x/y")));
  EXPECT_TRUE(DirectoryExists(At("x")));
}

TEST_F(FileFunctions, CopyDirRecursive) {
  ForceDirectories(At("src/inner/deep"));
  WriteFile(At("src/a"), "A");
  WriteFile(At("src/inner/b"), "B");
  WriteFile(At("src/inner/deep/c"), "C");
  // The target does not exist yet, so the copy has to create dst as well as the folders inside it.
  EXPECT_TRUE(CopyDirRecursive(At("src"), At("dst")));
  EXPECT_EQ(ReadFile(At("dst/a")), "A");
  EXPECT_EQ(ReadFile(At("dst/inner/b")), "B");
  EXPECT_EQ(ReadFile(At("dst/inner/deep/c")), "C");

  // A file already in the target is not overwritten and fails the copy.
  ForceDirectories(At("dst2"));
  WriteFile(At("dst2/a"), "old");
  EXPECT_FALSE(CopyDirRecursive(At("src"), At("dst2")));
  EXPECT_EQ(ReadFile(At("dst2/a")), "old");
}

TEST_F(FileFunctions, CreateUniqueFile) {
  // The run of X stands in the middle, so the suffix behind it must survive the replacement.
  const std::string templ = At("target.XXXXXXXX.deleteme");
  const std::string a = CreateUniqueFile(templ);
  const std::string b = CreateUniqueFile(templ);
  EXPECT_NE(a, b);
  EXPECT_TRUE(FileExists(a));
  EXPECT_TRUE(FileExists(b));
  EXPECT_EQ(FileSize(a), 0);
  // ExtractFilePath keeps the trailing slash, so the two sides match only because At("") ends in
  // one too.
  EXPECT_EQ(ExtractFilePath(a), At(""));
  EXPECT_EQ(ExtractFileExt(a), ".deleteme");
  EXPECT_THAT(a, Not(HasSubstr("XXXXXXXX")));
  try {
    CreateUniqueFile(At("missing/f.XXXXXX"));
    FAIL() << "no folder, no file";
  } catch (const std::runtime_error& e) {
    // The message names the temporary file, which Qt leaves without a name when it was never created.
    QTemporaryFile unopened(QString::fromStdString(At("missing/f.XXXXXX")));
    EXPECT_FALSE(unopened.open());
    // The first comparison ties the text to what Qt reports for an unopened file, the second to a
    // literal that ends after the space because that name is empty.
    EXPECT_EQ(std::string(e.what()), "CreateUniqueFile failed for " + unopened.fileName().toStdString());
    EXPECT_EQ(std::string(e.what()), "CreateUniqueFile failed for ");
  }
}

// A place where no entry can be made, removed or renamed: a folder locked by its mode (which root
// ignores) or a regular file, below which nothing exists for any user.
struct NoPermissionCase {
  const char* name;
  // True makes the place a folder of mode 0500, false makes it a regular file.
  bool lockedFolder;
};

class FileFunctionsNoPermission : public lu_test::TempFolderTest,
                                  public testing::WithParamInterface<NoPermissionCase> {};

TEST_P(FileFunctionsNoPermission, EveryChangeIsRefused) {
  const std::string place = At("place");
  if (GetParam().lockedFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root ignores permissions";
    ForceDirectories(place);
    // The file has to be written before the mode changes, since afterwards nothing can be created
    // in the folder.
    WriteFile(place + "/f", "x");
    // Mode 0500 leaves the owner reading and searching but not writing, and creating, deleting or
    // renaming an entry needs write permission on its folder. If chmod fails, the checks below
    // would mean nothing, so the test stops.
    ASSERT_EQ(chmod(place.c_str(), 0500), 0);
  } else {
    WriteFile(place, "x");
  }
  EXPECT_FALSE(CreateDir(place + "/sub"));
  EXPECT_FALSE(DeleteFile(place + "/f"));
  // The target lies outside the locked place, so the refusal comes from the source side: moving an
  // entry out also changes the folder it leaves.
  EXPECT_FALSE(RenameFile(place + "/f", At("g")));
  EXPECT_THROW(CreateUniqueFile(place + "/u.XXXXXX"), std::runtime_error);
  // Without write permission the file inside could not be deleted when the folder is cleaned up.
  // The checks above are EXPECT, which carry on after a failure, so this line is still reached.
  if (GetParam().lockedFolder) chmod(place.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Places, FileFunctionsNoPermission,
                         testing::Values(NoPermissionCase{"LockedFolder", true},
                                         NoPermissionCase{"BelowARegularFile", false}),
                         [](const testing::TestParamInfo<NoPermissionCase>& row) {
                           // The text becomes part of the test name, so gtest needs it unique and
                           // made of letters, digits and underscores.
                           return std::string(row.param.name);
                         });

struct PathCase {
  const char* name;
  const char* path;
  const char* expected;
};

class NormalizePathCases : public testing::TestWithParam<PathCase> {};
TEST_P(NormalizePathCases, Normalizes) { EXPECT_EQ(NormalizePath(GetParam().path), GetParam().expected); }
// In the first row the backslashes turn into slashes, the doubled one and the dot vanish, y and ..
// cancel out, and the drive letter becomes C. The long path prefix is dropped before a drive but
// kept before UNC. In UncShare the .. removes share, while the two leading slashes stay.
INSTANTIATE_TEST_SUITE_P(
    Paths, NormalizePathCases,
    testing::Values(PathCase{"Backslashes", "c:\\Data\\\\x\\.\\y\\..\\File.txt", "C:/Data/x/File.txt"},
                    PathCase{"LongPathPrefix", "\\\\?\\d:\\Data\\", "D:/Data"},
                    PathCase{"UncLongPathKeepsPrefix", "//?/UNC/server/share/x", "//?/UNC/server/share/x"},
                    PathCase{"Posix", "/tmp//a/./b/../c/", "/tmp/a/c"},
                    PathCase{"UncShare", "\\\\server\\share\\..\\x", "//server/x"},
                    PathCase{"KeepsOtherCase", "C:/MiXeD", "C:/MiXeD"}, PathCase{"Empty", "", ""}),
    [](const testing::TestParamInfo<PathCase>& row) { return std::string(row.param.name); });

struct ExtractCase {
  const char* name;
  const char* path;
  // Keeps its trailing slash, and is ./ when the path names no folder.
  const char* filePath;
  const char* fileName;
  const char* baseName;
  // Starts with the last dot, so arch.tar.gz gives .gz and leaves arch.tar as the base name. A
  // name without a dot gives a lone dot.
  const char* ext;
};

class ExtractCases : public testing::TestWithParam<ExtractCase> {};
TEST_P(ExtractCases, Parts) {
  const ExtractCase& c = GetParam();
  EXPECT_EQ(ExtractFilePath(c.path), c.filePath);
  EXPECT_EQ(ExtractFileName(c.path), c.fileName);
  EXPECT_EQ(ExtractFileBaseName(c.path), c.baseName);
  EXPECT_EQ(ExtractFileExt(c.path), c.ext);
}
INSTANTIATE_TEST_SUITE_P(Paths, ExtractCases,
                         testing::Values(ExtractCase{"TwoSuffixes", "/a/b/arch.tar.gz", "/a/b/", "arch.tar.gz",
                                                     "arch.tar", ".gz"},
                                         ExtractCase{"NoSuffix", "/a/README", "/a/", "README", "README", "."},
                                         ExtractCase{"BareName", "file.txt", "./", "file.txt", "file", ".txt"},
                                         ExtractCase{"WindowsSeparators", "C:\\x\\y.lu", "C:/x/", "y.lu", "y", ".lu"},
                                         ExtractCase{"AtRoot", "/f.txt", "/", "f.txt", "f", ".txt"}),
                         [](const testing::TestParamInfo<ExtractCase>& row) { return std::string(row.param.name); });

TEST(PathFunctions, IncludeTrailingPathDelimiter) {
  // An empty path stays empty, since a slash added to it would name the root.
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a"), "a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a/"), "a/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("a\\"), "a\\");
}

TEST(PathFunctions, IsRelativePath) {
  for (const char* path : {"a/b", "", "LU-GIT://x", "a"}) EXPECT_TRUE(IsRelativePath(path)) << path;
  // The last two entries show that one letter and a colon are enough to make a path absolute, with
  // no slash after them.
  for (const char* path : {"C:/x", "/x", "\\\\server\\share", "lu-git://tag/x", "c:", "a:b"})
    EXPECT_FALSE(IsRelativePath(path)) << path;
}

}  // namespace
