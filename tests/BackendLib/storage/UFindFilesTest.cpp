/*
 * Checks which paths FindFiles returns for a small folder tree, and in which order. The fixture
 * builds the tree with nested folders, an empty one, and symbolic links to a folder and to a file.
 * Results are relative to the folder searched; most checks compare them as sets, while the last
 * test compares the order with that of the system's find program.
 */
#include "storage/UFindFiles.h"

#include "fixtures/common/TempFolder.h"
#include "service/UProcess.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;

class FindFilesTest : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    for (const char* file : {"a.txt", "sub/b.txt", "sub/deep/c.txt", "other/d.txt"}) {
      fs::create_directories(fs::path(At(file)).parent_path());
      WriteFile(At(file), "x");
    }
    fs::create_directories(At("empty"));
    fs::create_directories(At("outside"));
    WriteFile(At("outside/e.txt"), "x");
    // If the walk followed this link, outside/e.txt would turn up a second time as sub/link/e.txt.
    fs::create_directory_symlink(At("outside"), At("sub/link"));
    fs::create_symlink(At("a.txt"), At("sub/file-link"));
  }
  // For checks in which the order does not matter. A set also swallows duplicates, so those show
  // up just in the comparison of whole lists below.
  static std::set<std::string> Set(const std::vector<std::string>& list) { return {list.begin(), list.end()}; }
};

TEST_F(FindFilesTest, ListsFilesOrFoldersWithoutFollowingLinks) {
  const std::string root = At("");
  EXPECT_EQ(Set(FindFiles(root, TFindKind::Files, true)),
            (std::set<std::string>{"a.txt", "sub/b.txt", "sub/deep/c.txt", "other/d.txt", "outside/e.txt"}));
  EXPECT_EQ(Set(FindFiles(root, TFindKind::Files, false)), std::set<std::string>{"a.txt"});
  EXPECT_EQ(Set(FindFiles(root, TFindKind::Folders, false)), (std::set<std::string>{"sub", "other", "empty", "outside"}));
  // The link in sub points to a folder, yet it is not listed as one.
  EXPECT_EQ(Set(FindFiles(At("sub"), TFindKind::Folders, true)), std::set<std::string>{"deep"});
  EXPECT_EQ(FindFiles(At("missing"), TFindKind::Files, true), std::vector<std::string>{});
  // A root that is missing or is itself a file gives an empty list, not an error.
  EXPECT_EQ(FindFiles(At("a.txt"), TFindKind::Files, true), std::vector<std::string>{});
}

// The order of the folder walk is the one "find" gives, so that an archive of a folder lists its files
// as the tools do.
TEST_F(FindFilesTest, ARecursiveWalkGoesInTheOrderOfFind) {
  const std::string root = At("");
  const TProcessResult find = RunProcess("/usr/bin/find", {}, {root, "-type", "f"});
  ASSERT_EQ(find.FExitCode, 0) << find.FStdErr;
  std::vector<std::string> expected;
  std::istringstream lines(find.FStdOut);
  // The tool prints each path with the root it was given in front; cutting that off leaves the
  // relative form FindFiles returns.
  for (std::string line; std::getline(lines, line);) expected.push_back(line.substr(root.size()));
  EXPECT_EQ(FindFiles(root, TFindKind::Files, true), expected);
}

}  // namespace
}  // namespace DudizezAzevoz
