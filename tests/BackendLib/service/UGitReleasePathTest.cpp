#include "service/UGit.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using lu_test::ConfigRootTest;
using testing::StartsWith;

namespace {

class ReleasePathTest : public ConfigRootTest {};

TEST_F(ReleasePathTest, ReadsAReleasedFileByEnvironmentTagAndCommit) {
  const std::string tag = Release("production", {{"app.lumora", "A"}, {"resources/style.css", "body{}"}});
  const std::string commit = lu_test::WriteCommit(Root(), {{"x/y.txt", "xy"}});
  EXPECT_EQ(OpenGitPathStream("env/production/app.lumora")->Data(), "A");
  EXPECT_EQ(OpenGitPathStream("tag/" + tag + "/resources/style.css")->Data(), "body{}");
  EXPECT_EQ(OpenGitPathStream("commit/" + commit + "/x/y.txt")->Data(), "xy");
  EXPECT_EQ(ListGitTreeFiles("tag/" + tag + "/"), (std::vector<std::string>{"app.lumora", "resources/style.css"}));
  EXPECT_EQ(LookupEnvironmentTagId("production"), tag);
  EXPECT_EQ(LookupEnvironmentTagId("test"), "<notfound>");
}

TEST_F(ReleasePathTest, MalformedPathsAreRefusedWithTheirTexts) {
  const std::string tag = Release("production", {{"app.lumora", "A"}, {"resources/style.css", "body{}"}});
  const struct {
    const char* name;
    std::string path;
    std::string error;
  } rows[] = {
      {"unknown kind", "branch/main/app.lumora", "Invalid filename: only 'env/', 'tag/' and 'commit/' supported for now."},
      {"kind without slash", "tag", "Invalid filename: only 'env/', 'tag/' and 'commit/' supported for now."},
      {"empty path", "", "Invalid filename: only 'env/', 'tag/' and 'commit/' supported for now."},
      {"upper-case kind", "TAG/" + tag + "/app.lumora",
       "Invalid filename: only 'env/', 'tag/' and 'commit/' supported for now."},
      {"id without slash", "tag/" + tag, "Invalid filename: no env/tag specified."},
      {"environment without slash", "env/production", "Invalid filename: no env/tag specified."},
      {"empty id", "tag//app.lumora", "Empty env/tag."},
      {"empty environment", "env//app.lumora", "Empty env/tag."},
      {"parent folder", "tag/" + tag + "/../app.lumora", "Invalid filename."},
      {"parent inside", "tag/" + tag + "/resources/../app.lumora", "Invalid filename."},
      {"absolute inside", "tag/" + tag + "//etc/passwd", "Invalid filename."},
      {"the root as a file", "tag/" + tag + "/", "Invalid filename."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { OpenGitPathStream(row.path); }), row.error) << row.name;
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { ListGitTreeFiles("tag/" + tag + "/resources"); }),
            "Only root suported currently.");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { ListGitTreeFiles("tag/" + tag + "/resources/"); }),
            "Only root suported currently.");
}

TEST_F(ReleasePathTest, MissingObjectsAndWrongIdsAreGitErrors) {
  const std::string tag = Release("production", {{"app.lumora", "A"}});
  const std::string commit = lu_test::WriteCommit(Root(), {{"c.txt", "c"}, {"x/y.txt", "y"}});
  const struct {
    const char* name;
    std::string path;
  } rows[] = {
      {"environment without release", "env/test/app.lumora"},
      {"short tag id", "tag/" + tag.substr(0, 39) + "/app.lumora"},
      {"unknown tag id", "tag/" + std::string(40, '0') + "/app.lumora"},
      {"commit id as tag", "tag/" + commit + "/c.txt"},
      {"tag id as commit", "commit/" + tag + "/app.lumora"},
      {"missing file", "tag/" + tag + "/none.lumora"},
      {"folder as file", "commit/" + commit + "/x"},
  };
  for (const auto& row : rows)
    EXPECT_THAT(lu_test::ErrorText<GitError>([&] { OpenGitPathStream(row.path); }), StartsWith("Error: Git: "))
        << row.name;
}

TEST_F(ReleasePathTest, ResolvingLeavesThePathInsideTheTree) {
  const std::string tag = Release("production", {{"resources/style.css", "body{}"}});
  const struct {
    const char* name;
    std::string path;
    std::string inside;
  } rows[] = {
      {"root", "tag/" + tag + "/", ""},
      {"file", "env/production/resources/style.css", "resources/style.css"},
      {"folder", "tag/" + tag + "/resources", "resources"},
  };
  for (const auto& row : rows) {
    GitTree tree;
    GitRepository repository;
    std::string path = row.path;
    ResolveGitTree(tree, repository, path);
    EXPECT_EQ(path, row.inside) << row.name;
    EXPECT_NE(tree.ptr(), nullptr) << row.name;
  }
}

TEST_F(ReleasePathTest, ZeroByteFilesAndSecondReleases) {
  const std::string first = Release("production", {{"empty.txt", ""}, {"app.lumora", "1"}});
  const std::unique_ptr<TStringStream> empty = OpenGitPathStream("env/production/empty.txt");
  EXPECT_EQ(empty->GetSize(), 0);
  EXPECT_EQ(empty->Position(), 0);
  const std::string second = Release("production", {{"app.lumora", "2"}});
  // The environment follows its newest release; the first stays readable by its tag.
  EXPECT_EQ(LookupEnvironmentTagId("production"), second);
  EXPECT_EQ(OpenGitPathStream("env/production/app.lumora")->Data(), "2");
  EXPECT_EQ(OpenGitPathStream("tag/" + first + "/app.lumora")->Data(), "1");
  const std::unique_ptr<TStringStream> stream = OpenGitPathStream("tag/" + second + "/app.lumora");
  EXPECT_EQ(stream->Position(), 0);
}

TEST_F(ReleasePathTest, WithoutARepositoryOnlyTheLookupAnswers) {
  ASSERT_FALSE(std::filesystem::exists(Root() + "repo.git"));
  EXPECT_EQ(LookupEnvironmentTagId("production"), "<notfound>");
  EXPECT_THAT(lu_test::ErrorText<GitError>([] { OpenGitPathStream("env/production/app.lumora"); }),
              StartsWith("Error: Git: -3/"));
  EXPECT_THAT(lu_test::ErrorText<GitError>([] { ListGitTreeFiles("env/production/"); }),
              StartsWith("Error: Git: -3/"));
  // Nothing is created on the way.
  EXPECT_FALSE(std::filesystem::exists(Root() + "repo.git"));
}

}  // namespace
