/*
 * Checks how a version text is derived from the build constants and where the generation number in
 * it comes from. The remote branch decides the form: a version branch combines its number with
 * stage and patch, while other branches yield a test build that ends in the generation number.
 * That number is passed in as a callback, so the naming rules run here without files or git. The
 * tests on a temporary folder cover the real sources: the version file of an installed build, or
 * the commit history of a checkout with a cache file beside it.
 */
#include "service/UVersionInfo.h"

#include "SysUtils.h"
#include "UExceptions.h"
#include "UInstallLayout.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/GitTestRepository.h"
#include "service/UGit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

using testing::StartsWith;

// Fills the constants in the order branch, type, stage, patch. The platform defaults to "windows",
// which adds no suffix to the version text, so rows about other rules need not mention it.
TBuildConstants Constants(std::string ref, std::string type, std::string stage, std::string patch,
                          std::string platform = "windows") {
  TBuildConstants constants;
  constants.BuildBranchRef = std::move(ref);
  constants.ReleaseType = std::move(type);
  constants.ReleaseStage = std::move(stage);
  constants.ReleasePatch = std::move(patch);
  constants.PlatformName = std::move(platform);
  return constants;
}

std::string Generation() { return "4711"; }

// The remote may have any name, and the path keeps its leading slash. Local branches, a remote
// without a path and an empty ref all give "Unknown".
TEST(BuildBranch, TheBranchPathWithoutItsRemote) {
  EXPECT_EQ(BuildBranch("refs/remotes/origin/version/21.10"), "/version/21.10");
  EXPECT_EQ(BuildBranch("refs/remotes/upstream/dev"), "/dev");
  EXPECT_EQ(BuildBranch("refs/heads/version/21.10"), "Unknown");
  EXPECT_EQ(BuildBranch("refs/remotes/origin"), "Unknown");
  EXPECT_EQ(BuildBranch(""), "Unknown");
}

// For version branches "stable" is left out, an empty stage becomes "internal", and the patch
// brings its own dot: 21.10, stable and .4 make 21.10.4. On other branches the slashes turn into
// dots after "dev", so feature/a/b gives dev.feature.a.b.4711, but the prefix "branch/" is
// dropped. The text adds the platform first and "-preview" after it.
TEST(VersionFromBranch, VersionBranchesAndOthers) {
  const struct {
    const char* name;
    TBuildConstants constants;
    const char* version;
    const char* text;
    bool preview;
    bool testBuild;
  } rows[] = {
      {"final release", Constants("refs/remotes/origin/version/21.10", "LTS", "stable", ".4"), "21.10.4", "21.10.4",
       false, false},
      {"empty stage counts as internal", Constants("refs/remotes/origin/version/21.10", "FTS", "", ""),
       "21.10.internal", "21.10.internal", false, false},
      {"beta patch", Constants("refs/remotes/origin/version/22.4", "LA", "beta", ".1"), "22.4.beta.1", "22.4.beta.1",
       false, false},
      {"other remote on linux", Constants("refs/remotes/upstream/version/23.1", "LA", "rc", "", "linux"), "23.1.rc",
       "23.1.rc-linux", false, false},
      {"preview", Constants("refs/remotes/origin/version/24.1", "Preview", "stable", "", "linux"), "24.1",
       "24.1-linux-preview", true, false},
      {"dev branch", Constants("refs/remotes/origin/dev", "", "", ""), "dev.4711", "dev.4711", false, true},
      {"branch prefix", Constants("refs/remotes/origin/branch/fix-x", "", "", ""), "dev.fix-x.4711", "dev.fix-x.4711",
       false, true},
      {"feature path", Constants("refs/remotes/origin/feature/a/b", "", "", ""), "dev.feature.a.b.4711",
       "dev.feature.a.b.4711", false, true},
      {"users path", Constants("refs/remotes/origin/users/ann/x", "LTS", "", ""), "dev.users.ann.x.4711",
       "dev.users.ann.x.4711", false, true},
      {"unknown prefix", Constants("refs/remotes/origin/hotfix/x", "", "", ""), "unknown.4711", "unknown.4711", false,
       true},
      {"ref outside the remotes", Constants("refs/heads/main", "", "", ""), "unknown.4711", "unknown.4711", false,
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(VersionFromBranch(row.constants, Generation), row.version);
    EXPECT_EQ(GetVersionText(row.constants, Generation), row.text);
    EXPECT_EQ(IsPreviewRelease(row.constants), row.preview);
    EXPECT_EQ(IsTestBuild(row.constants), row.testBuild);
  }
}

// Obtaining the number can mean reading files or running through git history, so it is requested
// just when the version needs it.
TEST(VersionFromBranch, VersionBranchesNeverAskForTheGenerationNumber) {
  int asked = 0;
  // Captures the counter by reference; a copy would leave the outer variable at zero.
  const auto counting = [&] {
    ++asked;
    return std::string("1");
  };
  VersionFromBranch(Constants("refs/remotes/origin/version/21.10", "LTS", "stable", ""), counting);
  EXPECT_EQ(asked, 0);
  VersionFromBranch(Constants("refs/remotes/origin/dev", "", "", ""), counting);
  // Still the total of both calls: none from the version branch, one from dev.
  EXPECT_EQ(asked, 1);
}

// A version branch needs a release type in its exact spelling, so "lts" is refused where "LTS"
// passes. Stage and patch belong to version branches alone, and setting either elsewhere raises
// BuildVersionError.
TEST(VersionFromBranch, ContradictingConstantsAreRefused) {
  const struct {
    const char* name;
    TBuildConstants constants;
    const char* error;
  } rows[] = {
      {"version branch without release type", Constants("refs/remotes/origin/version/21.10", "", "stable", ""),
       "Release type cannot be empty for version branch."},
      {"release type in other case", Constants("refs/remotes/origin/version/21.10", "lts", "stable", ""),
       "Invalid release type 'lts' for version branch."},
      {"stage on other branch", Constants("refs/remotes/origin/dev", "", "stable", ""),
       "Invalid stage 'stable' for non-version branch."},
      {"patch on other branch", Constants("refs/remotes/origin/feature/x", "", "", ".1"),
       "Invalid patch '.1' for non-version branch."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(lu_test::ErrorText<BuildVersionError>([&] { VersionFromBranch(row.constants, Generation); }), row.error)
        << row.name;
}

TEST(VersionFromBranch, BuiltInConstantsHaveTheirForm) {
  const TBuildConstants& constants = BuiltInBuildConstants();
  // Ties this test to a Linux build; on another platform this check and the next would fail.
  EXPECT_EQ(constants.PlatformName, "linux");
  EXPECT_EQ(PlatformSuffix(), "-linux");
  EXPECT_EQ(BuildCommitId(), BuildCommitHash());
  // A build outside git has no commit; one inside has 40 lower-case digits.
  if (!BuildCommitHash().empty()) {
    // The pattern has to match the whole text, so a shortened hash fails as well.
    EXPECT_THAT(BuildCommitHash(), testing::MatchesRegex("[0-9a-f]{40}"));
  }
}

// Gives each test its own folder, so a version or cache file of one cannot influence another.
class GenerationNumberFiles : public lu_test::TempFolderTest {
 protected:
  // The trailing slash is part of the form in which the folders are passed to the code under test.
  std::string Folder() const { return FTemp.path().toStdString() + "/"; }
};

// Lines end at the line feed alone, which is why a file with Windows line ends yields "4711\r". A
// missing or empty third line is "Unknown", whereas a missing file is an error that names it.
TEST_F(GenerationNumberFiles, InstalledBuildReadsTheThirdLineOfItsVersionFile) {
  const struct {
    const char* name;
    const char* content;
    const char* number;
  } rows[] = {
      {"three lines", "21.10\nLTS\n4711\n", "4711"},
      {"carriage return stays", "21.10\r\nLTS\r\n4711\r\n", "4711\r"},
      {"more lines", "a\nb\n12\nd", "12"},
      {"two lines", "21.10\nLTS\n", "Unknown"},
      {"empty third line", "a\nb\n\nd\n", "Unknown"},
  };
  const TInstallLayout layout = TInstallLayout::Unpublished();
  for (const auto& row : rows) {
    WriteFile(At("version.txt"), row.content);
    // The commit plays no part here: an installed build takes its number from the file.
    EXPECT_EQ(ComputeGenerationNumber(layout, Folder(), "ignored"), row.number) << row.name;
  }
  ASSERT_TRUE(DeleteFile(At("version.txt")));
  EXPECT_THAT(lu_test::ErrorText<FileError>([&] { ComputeGenerationNumber(layout, Folder(), ""); }),
              testing::HasSubstr("version.txt"));
}

TEST_F(GenerationNumberFiles, NeitherInstalledNorCheckoutIsUnknown) {
  // An empty install folder together with a layout that names no source folders leaves nothing to
  // read from.
  EXPECT_EQ(ComputeGenerationNumber(TInstallLayout::Unpublished(), "", "ignored"), "Unknown");
}

// The number counts the commits up to and including the given one, so the third of the chain gives
// 3 and the second 2. The cache holds a single entry of the form commit:number.
TEST_F(GenerationNumberFiles, CheckoutComputesOnceAndCachesPerCommit) {
  lu_test::GitTestRepository git(At("src"));
  const auto commits = git.Chain({"one", "two", "three"});
  TInstallLayout layout = TInstallLayout::Unpublished();
  // The two folders have separate roles: the repository is looked up in the source root, the cache
  // file is kept in the backend folder.
  layout.FSourceRoot = At("src/");
  layout.FSourceBackendDir = Folder();
  const std::string cache = At("generationNumber.txt");

  EXPECT_EQ(ComputeGenerationNumber(layout, "", commits[2]), "3");
  EXPECT_EQ(ReadFile(cache), commits[2] + ":3");
  // The cache is trusted while its key is the build's commit...
  WriteFile(cache, commits[2] + ":42");
  // 42 cannot come from a chain of three commits, so it proves that the file was read and the
  // history not counted again.
  EXPECT_EQ(ComputeGenerationNumber(layout, "", commits[2]), "42");
  // ...and rewritten for another commit.
  EXPECT_EQ(ComputeGenerationNumber(layout, "", commits[1]), "2");
  // The new entry replaces the old one, so switching back to the former commit means computing
  // again.
  EXPECT_EQ(ReadFile(cache), commits[1] + ":2");

  // The cache still has an entry for commits[1], yet the call fails: a matching entry does not
  // make up for a missing repository.
  layout.FSourceRoot = At("no-repo/");
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { ComputeGenerationNumber(layout, "", commits[1]); }),
              StartsWith("Error: Git: "));
}

}  // namespace
}  // namespace DudizezAzevoz
