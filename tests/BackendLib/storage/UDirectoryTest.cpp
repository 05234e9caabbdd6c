/*
 * Checks a temporary folder in which new content is staged under "create/" and then moved to its
 * final place, and which takes in old content so that it is deleted along with the folder. Each
 * test works below an installation root of its own. Many keep the object in an inner block,
 * because its destructor does the deleting and the result can be checked only after the block.
 */
#include "storage/UDirectory.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/ServiceTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

namespace fs = std::filesystem;

// An installation root in the test folder. The program's file-job worker has ended, so a
// temporary folder is deleted before its destructor returns.
class TempDir : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    lu_test::EndProcessFileJobWorker();
    FLayout.emplace(lu_test::LayoutAt("", At("")));
  }

  // Optional, so that a test can end this layout and put one with another root in its place.
  std::optional<lu_test::TScopedInstallLayout> FLayout;
};

TEST_F(TempDir, IsADatedFolderBelowTheDataFolderWithAStagingFolder) {
  std::string first;
  std::string second;
  {
    const TTempDir a("nodejs-exec");
    // Both folders have the same date and prefix at the same time; the six characters at the end
    // of the name keep them apart.
    const TTempDir b("nodejs-exec");
    first = a.Path();
    second = b.Path();
    EXPECT_THAT(first, StartsWith(At("datax/_temp/delme-")));
    EXPECT_THAT(first.substr(At("datax/_temp/").size()),
                MatchesRegex("delme-[0-9]{4}-[0-9]{2}-[0-9]{2}-nodejs-exec\\.[A-Za-z0-9]{6}/"));
    EXPECT_EQ(a.CreatePath(), first + "create/");
    EXPECT_TRUE(fs::is_directory(a.CreatePath()));
    EXPECT_NE(first, second);
  }
  EXPECT_FALSE(fs::exists(first));
  EXPECT_FALSE(fs::exists(second));
}

TEST_F(TempDir, MovedContentStaysAndTheFolderGoes) {
  std::string path;
  {
    TTempDir temp("move");
    path = temp.Path();
    WriteFile(temp.CreatePath() + "file", "new");
    temp.MoveToFinalLocation(At("final"));
    // The staging folder itself is moved, not a copy of its files, so it no longer exists here.
    // The destructor then has only the emptied folder to delete and must not touch the final one.
    EXPECT_FALSE(fs::exists(temp.CreatePath()));
  }
  EXPECT_EQ(ReadFile(At("final/file")), "new");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(TempDir, ReplacedContentIsDeletedWithTheFolder) {
  fs::create_directories(At("final"));
  WriteFile(At("final/old"), "old");
  std::string path;
  {
    TTempDir temp("replace");
    path = temp.Path();
    WriteFile(temp.CreatePath() + "new", "new");
    // The old folder is first moved to "delete/" inside the temporary folder, and then "create/"
    // takes its place. The old content can therefore still be read until the object ends.
    temp.ReplaceFinalLocation(At("final"));
    EXPECT_EQ(ReadFile(At("final/new")), "new");
    EXPECT_FALSE(fs::exists(At("final/old")));
    EXPECT_EQ(ReadFile(path + "delete/old"), "old");
    // "delete/" is taken now: a second replacement moves nothing.
    EXPECT_EQ(ErrorText<TempDirError>([&] { temp.ReplaceFinalLocation(At("final")); }),
              "Failed to move old location into TempDir.");
    EXPECT_EQ(ReadFile(At("final/new")), "new");
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(TempDir, ReplacingAMissingFinalLocationKeepsTheStagingFolder) {
  TTempDir temp("replace-missing");
  WriteFile(temp.CreatePath() + "new", "new");
  // The first step, moving the old folder aside, has nothing to move. The call stops there, before
  // the staged content is touched, so a caller can still use it.
  EXPECT_EQ(ErrorText<TempDirError>([&] { temp.ReplaceFinalLocation(At("absent")); }),
            "Failed to move old location into TempDir.");
  EXPECT_EQ(ReadFile(temp.CreatePath() + "new"), "new");
  EXPECT_FALSE(fs::exists(At("absent")));
}

TEST_F(TempDir, FoldersAndFilesMovedInForDeletionShareOneCounter) {
  fs::create_directories(At("folder1/sub"));
  fs::create_directories(At("folder2"));
  WriteFile(At("file"), "f");
  std::string path;
  {
    TTempDir temp("deletions");
    path = temp.Path();
    EXPECT_TRUE(temp.MoveIntoForDeletion(At("folder1")));
    EXPECT_TRUE(temp.MoveFileIntoForDeletion(At("file")));
    // A failed move uses up its number too: the folder gets 0, the file 1, the missing file 2 and
    // the second folder 3, so "delete-2" never appears.
    EXPECT_FALSE(temp.MoveFileIntoForDeletion(At("no-such-file")));
    EXPECT_TRUE(temp.MoveIntoForDeletion(At("folder2")));
    EXPECT_TRUE(fs::is_directory(path + "delete-0/sub"));
    EXPECT_EQ(ReadFile(path + "delete-1"), "f");
    EXPECT_FALSE(fs::exists(path + "delete-2"));
    EXPECT_TRUE(fs::is_directory(path + "delete-3"));
    EXPECT_FALSE(fs::exists(At("folder1")));
  }
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(TempDir, ANewFileNeverReplacesAnExistingEntry) {
  TTempDir temp("no-replace");
  // The counter starts at 0, so this file occupies the first name the object will try. The move
  // must report false and leave both files as they were.
  WriteFile(temp.Path() + "delete-0", "taken");
  WriteFile(At("file"), "f");
  EXPECT_FALSE(temp.MoveFileIntoForDeletion(At("file")));
  EXPECT_EQ(ReadFile(temp.Path() + "delete-0"), "taken");
  EXPECT_EQ(ReadFile(At("file")), "f");
}

TEST_F(TempDir, AReleasedFolderStays) {
  std::string path;
  {
    TTempDir temp("release");
    path = temp.Path();
    WriteFile(temp.CreatePath() + "kept", "k");
    // After the release the object no longer has a folder: asking for its path is an assertion
    // failure, and the destructor deletes nothing.
    temp.Release();
    EXPECT_THAT(lu_test::AssertionLine([&] { temp.Path(); }), HasSubstr("Assertion failed: qdir."));
  }
  EXPECT_EQ(ReadFile(path + "create/kept"), "k");
}

TEST_F(TempDir, AnInstallationRootThatIsNoFolderIsRefused) {
  // Below a regular file nothing can be created, whoever runs the test.
  WriteFile(At("plain"), "");
  // The old layout is ended before the new one is made, so the two never overlap.
  FLayout.reset();
  FLayout.emplace(lu_test::LayoutAt("", At("plain/")));
  EXPECT_EQ(ErrorText<TempDirError>([] { TTempDir temp("p"); }), "Failed to create tempdir (p)");
}

TEST_F(TempDir, AStagingFolderThatCannotBeMadeTakesTheFolderAlong) {
  // An installation root so deep that the temporary folder's path just fits the system's limit
  // and "create" inside it no longer does.
  constexpr size_t InstallDirLength = 3900;
  std::string installDir = At("");
  while (InstallDirLength - installDir.size() > 201) installDir.append(199, 'd').append(1, '/');
  // The loop adds 200 characters at a time and stops with 2 to 201 still missing. This last name
  // fills the rest, so the path is exactly 3900 long and no single name exceeds 200 characters.
  installDir.append(InstallDirLength - installDir.size() - 1, 'e').append(1, '/');
  // This adds 12 characters, giving 3912. The prefix then gets 4092 - 3912 - 5 - 12 - 7 = 156,
  // which makes the temporary folder's path 4092 long. With "/create" it would be 4099, beyond the
  // 4096 that Linux allows.
  const std::string base = installDir + "datax/_temp/";
  // "delme", "-yyyy-mm-dd-", the prefix and ".XXXXXX"
  const std::string prefix(4092 - base.size() - 5 - 12 - 7, 'p');
  FLayout.reset();
  FLayout.emplace(lu_test::LayoutAt("", installDir));
  EXPECT_EQ(ErrorText<TempDirError>([&] { TTempDir temp(prefix); }), "Failed to create tempsubdir (" + prefix + ")");
  ASSERT_TRUE(fs::is_directory(base));
  // No destructor runs for an object whose constructor throws, so the constructor itself must have
  // removed the folder it had already made.
  EXPECT_TRUE(fs::is_empty(base));
}

}  // namespace
}  // namespace DudizezAzevoz
