// The local releases a server holds as the console lists them: display names, the environments that
// run each release, releases as commits, and the base release a workspace records.

#include "superadmin/ULocalReleaseCatalogue.h"

#include "fixtures/core/LocalReleases.h"
#include "fixtures/superadmin/ReleaseConsole.h"
#include "service/UGit.h"
#include "storage/UJsonMarkedFile.h"
#include "superadmin/UInstanceLogText.h"
#include "superadmin/USuperAdmin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::Git;

// Fixture for the release listing. An environment counts as running a release when two records
// agree: its environment tag, set with SetEnvironmentRelease, and the release id in its instances'
// index, set with ConfirmInstances. Tests move the two separately to show what happens when they
// differ.
class LocalReleaseCatalogue : public lu_test::ReleaseConsoleTest {
 protected:
  // Writes the same files twice and returns the second result, the one with a reference. The text
  // in moreMetadata is spliced in just before the closing brace, so it must be empty or start with
  // a comma.
  lu_test::TLocalRelease Release(const lu_test::TReleaseFiles& files, const std::string& name,
                                 const std::string& moreMetadata) const {
    // The tree id is known only once the files are written: a first tag without a reference gives it.
    const std::string tree = lu_test::WriteLocalRelease(Root(), files, "main", name, false).TreeId;
    // With the name "2" and a tag_time as extra text, the message holds branch, tag_name, tree_oid
    // and tag_time in that order. The order matters, because the listing is compared as text and
    // repeats it.
    return lu_test::WriteLocalRelease(Root(), files, "main", name, true,
                                      R"({"branch": "main", "tag_name": ")" + name + R"(", "tree_oid": ")" + tree +
                                          "\"" + moreMetadata + "}");
  }
  // Stores the id under one key of the environment's marked "index" file. A later call for the
  // same environment replaces the id, so the last confirmed release wins.
  void ConfirmInstances(const std::string& environment, const std::string& id) const {
    const std::string folder = Root() + "datax/_instances/" + environment + "/";
    std::filesystem::create_directories(folder);
    UpdateJsonMarkedFile(folder, "index", [&](std::map<std::string, std::string>& index) { index["envtagid-other"] = id; });
  }
};

TEST_F(LocalReleaseCatalogue, ListsEveryReleaseWithTheEnvironmentsThatRunIt) {
  // A repository without releases gives an empty array and an empty name map, not an error.
  EXPECT_EQ(FConsole->ListLocalReleases().GetJSON(), "[]");
  EXPECT_TRUE(FConsole->LocalReleaseNames().empty());

  // This release carries what the listing has to convert or pass through: a build version file
  // that ends in a line break, a time with seconds, a number and a nested object.
  const lu_test::TLocalRelease built =
      Release({{".lu/buildver.txt", "b9\n"}, {"a.lup", "x"}}, "1",
              R"(, "tag_time": "2024-05-06 07:08:09", "commit_revision": 5, "extra": {"k": [1]})");
  // The counterpart has no build version file and a time that cannot be read as one.
  const lu_test::TLocalRelease bare = Release({{"b.lup", "y"}}, "2", R"(, "tag_time": "not a time")");
  // For prod the tag and the index both name the first release. For test the index stays on the
  // first release while its tag moves on to the second, so neither release may list test as
  // active.
  lu_test::SetEnvironmentRelease(Root(), "prod", built.Id);
  ConfirmInstances("prod", built.Id);
  lu_test::SetEnvironmentRelease(Root(), "test", built.Id);
  ConfirmInstances("test", built.Id);
  // An environment whose instances still run an earlier release does not count.
  lu_test::SetEnvironmentRelease(Root(), "test", bare.Id);

  // The metadata members come first in their own order, then the members the console adds. The
  // time loses its seconds, from 07:08:09 to 07:08, while the line break in "b9\n" is kept.
  const std::string builtJson = R"({"branch":"main","tag_name":"1","tree_oid":")" + built.TreeId +
                                R"(","tag_time":"2024-05-06 07:08","commit_revision":5,"extra":{"k":[1]},)"
                                R"("nodeid":"lulocal/)" + built.Id +
                                R"(","parentid":"-1","active":"prod","buildver":"b9\n","release_name":"main/1"})";
  // A time that cannot be read is passed on unchanged, and a missing build version file shows as
  // "<None>" instead of an empty text.
  const std::string bareJson = R"({"branch":"main","tag_name":"2","tree_oid":")" + bare.TreeId +
                               R"(","tag_time":"not a time","nodeid":"lulocal/)" + bare.Id +
                               R"(","parentid":"-1","active":"","buildver":"<None>","release_name":"main/2"})";
  // In the order of the tag listing, which is by id.
  const bool builtFirst = built.Id < bare.Id;
  // The ids come from the written content, so the test works out which release sorts first and
  // does not fix one order.
  EXPECT_EQ(FConsole->ListLocalReleases().GetJSON(),
            "[" + (builtFirst ? builtJson + "," + bareJson : bareJson + "," + builtJson) + "]");

  // The index catches up with the second release, then tag and index move together to the first
  // one. Now both environments agree on it, which gives "prod, test" joined by a comma and a
  // space.
  ConfirmInstances("test", bare.Id);
  lu_test::SetEnvironmentRelease(Root(), "test", built.Id);
  ConfirmInstances("test", built.Id);
  const std::string listing = FConsole->ListLocalReleases().GetJSON();
  EXPECT_THAT(listing, testing::HasSubstr(R"("active":"prod, test")"));

  // The task embeds the same listing unchanged and adds the environment names, so the two calls
  // must give the same text.
  EXPECT_EQ(Task("", {{"subtype", "localApplicationReleases"}, {"task", "getInfo"}}),
            R"({"localApplicationReleases":)" + listing + R"(,"environments":["prod","test"]})");
}

TEST_F(LocalReleaseCatalogue, ADisplayNameTwoReleasesShareNamesTheFirstOfTheListing) {
  // Different file content makes two releases with separate ids, although both have the display
  // name main/1.
  const lu_test::TLocalRelease one = Release({{"a.lup", "1"}}, "1", "");
  const lu_test::TLocalRelease two = Release({{"a.lup", "2"}}, "1", "");
  // A branch_display member takes the place of the branch in the display name, so this release is
  // shown/7 and not feature/7.
  const lu_test::TLocalRelease other = lu_test::WriteLocalRelease(
      Root(), {{"a.lup", "3"}}, "", "", true, R"({"branch": "feature", "branch_display": "shown", "tag_name": "7"})");
  // The listing is ordered by id, so the smaller id is the one that keeps the shared name.
  const std::string first = std::min(one.Id, two.Id), second = std::max(one.Id, two.Id);
  EXPECT_EQ(FConsole->LocalReleaseNames(),
            (TStringMap{{"main/1", "lulocal/" + first}, {"shown/7", "lulocal/" + other.Id}}));
  // A release is found by its node id through the name map. The second main/1 is therefore not
  // found even by its own id, just like an id that does not exist.
  EXPECT_EQ(FConsole->FindLocalRelease("lulocal/" + first), (std::vector<std::string>{"main/1", "lulocal/" + first}));
  EXPECT_TRUE(FConsole->FindLocalRelease("lulocal/" + second).empty());
  EXPECT_TRUE(FConsole->FindLocalRelease("lulocal/0000").empty());

  // Metadata that is valid JSON but no object fails the whole lookup; the tag is not skipped.
  lu_test::WriteLocalRelease(Root(), {{"b.lup", "b"}}, "", "", true, "[1]");
  EXPECT_EQ(ErrorText([&] { FConsole->LocalReleaseNames(); }), "Expected JSON object.");
}

TEST_F(LocalReleaseCatalogue, AReleaseTakesTheFormOfACommitOnTheParentsGiven) {
  const lu_test::TLocalRelease release = Release({{"a.lup", "1"}, {"d/b.txt", "2"}}, "1", "");
  GitRepository repository;
  repository.open(RepoGit());
  // The same release is turned into a commit twice, first without parents and then on top of the
  // first commit, so only the parents given decide the history.
  const GitCommit base = CreateReleaseCommit(repository, "lulocal/" + release.Id, {});
  const GitCommit next = CreateReleaseCommit(repository, "lulocal/" + release.Id, {&base});
  const std::string id = GitOidToString(*git_commit_id(next.ptr()));
  // The commit points at the release's own tree, including the subfolder d, so both ids must be
  // equal.
  EXPECT_EQ(Git({"--git-dir", RepoGit(), "rev-parse", id + "^{tree}"}), release.TreeId + "\n");
  // The fields are parents, author, committer and message. Nothing follows the last bar but the
  // line end, so the message is empty.
  EXPECT_EQ(Git({"--git-dir", RepoGit(), "log", "--format=%P|%an <%ae>|%cn|%B", "-1", id}),
            GitOidToString(*git_commit_id(base.ptr())) + "|*lu <*lu>|*lu|\n");

  // A release tag on a commit is no release.
  Git({"--git-dir", RepoGit(), "tag", "-a", "-m", "{}", "lulocal/oncommit", id});
  EXPECT_THAT(ErrorText([&] { CreateReleaseCommit(repository, "lulocal/oncommit", {}); }),
              testing::StartsWith("Error: Git: "));
  EXPECT_THAT(ErrorText([&] { CreateReleaseCommit(repository, "lulocal/missing", {}); }),
              testing::StartsWith("Error: Git: "));
}

TEST_F(LocalReleaseCatalogue, TheBaseReleaseIsReadFromTheWorkspace) {
  // Needed only so that main/1 is a name the server knows; its id is not used by the rows.
  const lu_test::TLocalRelease release = Release({{"a.lup", "1"}}, "1", "");
  const std::string workspace = "alice/ws1";
  const std::string folder = lu_test::ConfigRootTest::MakeWorkspace(workspace);
  // A reference counts when it has exactly two non-empty parts around one colon; everything else
  // gives an empty object. The id itself is not looked up: "lulocal/x\n" comes back as it stands,
  // line break included. An unknown name such as gone/1 is an error.
  const struct {
    const char* text;  // null: no file
    std::string reply;
  } rows[] = {
      {nullptr, "{}"},
      {"", "{}"},
      {"main/1", "{}"},
      {"main/1:a:b", "{}"},
      {"main/1::b", "{}"},
      {"main/1:lulocal/x\n", R"({"release_name":"main\/1","nodeid":"lulocal\/x\n"})"},
      {"gone/1:lulocal/x", "Base app release 'gone/1' is not present on the current server."},
  };
  for (const auto& row : rows) {
    // Each row starts without the file, so the row with a null text sees none. Removing a file
    // that does not exist is no error here.
    std::filesystem::remove(folder + ".lu/baseapp.txt");
    if (row.text) WriteRootFile("workspaces/" + workspace + "/.lu/baseapp.txt", row.text);
    std::string reply;
    try {
      reply = Task("getWorkspaceBaseApp", {{"workspace", workspace}});
    } catch (const std::exception& error) {
      // A thrown message lands in the same variable as a reply, so one check serves both kinds of
      // row.
      reply = error.what();
    }
    EXPECT_THAT(reply, testing::StartsWith(row.reply)) << (row.text ? row.text : "(none)");
  }
  (void)release;
}

TEST(InstanceLogText, OnlyAnInstancesOwnReportIsDemoted) {
  // The four lines combine both levels with and without the "Instance:" mark. Each function drops
  // its own level word from the marked line, so "[1] Error: Instance: a" becomes "[1] Instance:
  // a", and leaves the other three lines as they are.
  const std::string log = "[1] Error: Instance: a\n[2] Error: b\n[3] Warning: Instance: c\n[4] Warning: d\n";
  EXPECT_EQ(DemoteInstanceErrors(log), "[1] Instance: a\n[2] Error: b\n[3] Warning: Instance: c\n[4] Warning: d\n");
  EXPECT_EQ(DemoteInstanceWarnings(log), "[1] Error: Instance: a\n[2] Error: b\n[3] Instance: c\n[4] Warning: d\n");
  EXPECT_EQ(DemoteInstanceErrors(""), "");
}

// Colons and slashes are treated alike, so the parts no longer tell where the name ends. With
// folders in the branch the count grows: feat/x/v1:lulocal/abc gives five parts, and the id is the
// last one.
TEST(InstanceLogText, ABaseAppReferenceSplitsAtEveryRunOfColonsAndSlashes) {
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> parts;
  };
  const Row rows[] = {
      {"one of each", "a:b/c", {"a", "b", "c"}},
      {"runs count as one", "a::b//c", {"a", "b", "c"}},
      {"a branch with folders", "feat/x/v1:lulocal/abc", {"feat", "x", "v1", "lulocal", "abc"}},
      {"a mixed run", "a:/b", {"a", "b"}},
      {"no separator", "abc", {"abc"}},
  };
  for (const auto& row : rows) EXPECT_EQ(SplitAtColonsAndSlashes(row.text), row.parts) << row.name;
}

}  // namespace
}  // namespace DudizezAzevoz
