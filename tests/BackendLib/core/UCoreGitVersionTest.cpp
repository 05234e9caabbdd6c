/*
 * Pins the one-line description of the application version for each way a core can be set up:
 * legacy, workspace, environment and instance. A workspace's line joins its decoded name, the
 * number of commits on its branch and the contents of remote.txt; an environment's line comes from
 * the JSON message of its release tag. The fixture builds these sources with libgit2 directly in
 * the shared repository. Because a core selects once, a test that needs several selections makes
 * several cores.
 */
#include "UAssert.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "service/UGit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <git2.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

using namespace DudizezAzevoz;
using lu_test::ConfigRootTest;
using lu_test::SettingsWithEnvironments;
using testing::StartsWith;

namespace {

namespace fs = std::filesystem;

class VersionDescriptions : public ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    FCore = NewCore();
  }
  const TCoreGit& Git() const { return FCore->CoreGit(); }
  // A core on the root that knows the environment "production" and has selected nothing yet; a
  // core selects once, so each selection takes its own.
  static std::unique_ptr<TCore> NewCore() {
    auto core = std::make_unique<TCore>(atWebLive, SettingsWithEnvironments({"production"}));
    core->UserSession.SuperAdminUserName = "alice";
    return core;
  }

  // A linear history of n commits on the workspace's branch; the head's id.
  std::string CommitHistory(const std::string& workspace, int n) {
    // The revision in a description counts commits, so n is the number expected after the "r". It
    // must be at least 1, since the head is read from the last commit made.
    GitRepository repository;
    OpenWorkspaceRepository(Git(), repository, "", 0);
    GitSignature signature;
    signature.now("Tester", "tester@example.org");
    git_oid treeId;
    // A builder without entries writes the empty tree; all commits share it, as only their number
    // matters.
    GitTreeBuilder(repository).write(treeId);
    GitTree tree;
    tree.lookup(repository, treeId);
    GitCommit previous;
    for (int i = 1; i <= n; ++i) {
      GitCommit next;
      // The first commit has no parent, because previous is still empty then. No reference is
      // named here; the branch is set once, on the last commit.
      next.create(repository, "", signature, "commit " + std::to_string(i), tree,
                  previous.ptr() ? std::vector<const GitCommit*>{&previous} : std::vector<const GitCommit*>{});
      previous = std::move(next);
    }
    // Copied by value, since libgit2's pointer is valid only as long as the commit object.
    git_oid head = *git_commit_id(previous.ptr());
    GitReference branch;
    branch.create(repository, "refs/heads/" + workspace, head, false, "test");
    return GitOidToString(head);
  }

  // An annotated tag with the message on an empty tree; the tag's id.
  std::string TagWithMessage(const std::string& name, const std::string& message) {
    GitRepository repository;
    OpenWorkspaceRepository(Git(), repository, "", 0);
    GitSignature tagger;
    tagger.now("Release", "release@example.org");
    git_oid treeId;
    GitTreeBuilder(repository).write(treeId);
    git_oid tag;
    // The id returned is that of the tag object, not of the tree it points to; the message can
    // only be read from the tag.
    GitTag::create_annotation(tag, repository, treeId, name, message, tagger);
    return GitOidToString(tag);
  }

  std::unique_ptr<TCore> FCore;
};

// The file holds "branch|remote". Blanks and line ends around it are cut off, and the first bar
// splits it: "main|a|b" gives "main" and "a|b". Without a bar both parts are empty, so a lone
// branch name is not taken for a branch.
TEST_F(VersionDescriptions, WorkspaceRemoteFileRows) {
  const std::string folder = MakeWorkspace("alice/ws1");
  const struct {
    const char* name;
    const char* content;  // null: no file
    const char* branch;
    const char* remote;
  } rows[] = {
      {"no file", nullptr, "", ""},
      {"branch and remote", "main|origin-url", "main", "origin-url"},
      {"surrounding blanks and line end", " \tmain|https://example.org/r.git\r\n", "main", "https://example.org/r.git"},
      {"no bar", "main origin-url\n", "", ""},
      {"split at the first bar", "main|a|b", "main", "a|b"},
      {"empty branch", "|origin-url", "", "origin-url"},
      {"empty file", "", "", ""},
  };
  for (const auto& row : rows) {
    // Clears the previous row's file, so that the row without content really finds none; removing
    // an absent file is no error.
    fs::remove(folder + ".git/lu/remote.txt");
    // Null and "" differ: the first leaves the file out, the second writes an empty one.
    if (row.content) WriteRootFile("workspaces/alice/ws1/.git/lu/remote.txt", row.content);
    const WorkspaceRemote remote = ReadWorkspaceRemote(Git(), "alice/ws1");
    EXPECT_EQ(remote.branch, row.branch) << row.name;
    EXPECT_EQ(remote.remote, row.remote) << row.name;
  }
  // A recovery index does not stop the reading; a missing workspace does.
  WriteRootFile("workspaces/alice/ws1/.git/lu/remote.txt", "main|origin-url");
  WriteRootFile("workspaces/alice/ws1/.git/lu/index-recovery", "");
  EXPECT_EQ(ReadWorkspaceRemote(Git(), "alice/ws1").remote, "origin-url");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { ReadWorkspaceRemote(Git(), "alice/none"); }),
            "Workspace doesn't exist: alice/none");
}

TEST_F(VersionDescriptions, LegacyTouchesNoRepository) {
  FCore->SetEnvironment("_legacy", "");
  ASSERT_EQ(FCore->ConfigurationMode(), cmLegacy);
  EXPECT_EQ(DescribeApplicationVersion(Git()), "legacy");
  EXPECT_EQ(FCore->DescribeApplicationVersion(), "legacy");
  // Opening the repository would create it, so its absence proves that neither description opened
  // it.
  EXPECT_FALSE(fs::exists(Root() + "repo.git"));
}

TEST_F(VersionDescriptions, WorkspaceGivesItsDecodedNameRevisionBranchAndRemote) {
  WriteRootFile("workspaces/a%20b/ws1/.git/lu/remote.txt", "main|git@example.org:team/app.git\n");
  // Selecting a workspace works without a branch; only describing it needs one, as the next check
  // shows.
  lu_test::SelectWorkspace(*FCore, "a%20b/ws1");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { DescribeApplicationVersion(Git()); }),
            "No local reference for workspace.");
  CommitHistory("a%20b/ws1", 12);
  // "%20" is decoded for display, the twelve commits give r12, and the line feed at the end of
  // remote.txt is gone.
  EXPECT_EQ(DescribeApplicationVersion(Git()), "a b/ws1, r12 @ main (git@example.org:team/app.git)");
  // Without a remote file both parts stay empty.
  const std::unique_ptr<TCore> other = NewCore();
  lu_test::SelectWorkspace(*other, "bob/ws2");
  CommitHistory("bob/ws2", 1);
  // The fixed parts of the line stay when their values are empty, which leaves two blanks after
  // the "@".
  EXPECT_EQ(DescribeApplicationVersion(other->CoreGit()), "bob/ws2, r1 @  ()");
}

TEST_F(VersionDescriptions, EnvironmentReadsItsTagMessage) {
  // The release tag the environment is opened on.
  const auto described = [](const std::string& tag) {
    const std::unique_ptr<TCore> core = NewCore();
    core->SetEnvironment("production", tag);
    return DescribeApplicationVersion(core->CoreGit());
  };
  const struct {
    const char* name;
    std::string message;
    std::string description;
  } rows[] = {
      {"every key",
       R"({"tag_name":"release-7","commit_revision":"1234","branch":"main","remote":"https://example.org/r.git"})",
       "release-7, r1234 @ main (https://example.org/r.git)"},
      {"absent keys are empty", R"({"tag_name":"t"})", "t, r @  ()"},
  };
  // Numbers the tags, so each row gets a name of its own.
  int n = 0;
  for (const auto& row : rows) {
    EXPECT_EQ(described(TagWithMessage("t" + std::to_string(++n), row.message)), row.description) << row.name;
  }
  const std::string broken = TagWithMessage("broken", "not json");
  // The kind of exception is left open; it only matters that a message that is no JSON does not
  // give a description. ErrorText returns "(no exception)" when nothing is thrown.
  EXPECT_NE(lu_test::ErrorText<std::exception>([&] { described(broken); }), "(no exception)");
  // A well-formed id that no object has. The -3 is libgit2's GIT_ENOTFOUND.
  EXPECT_THAT(lu_test::ErrorText<GitError>([&] { described("0123456789012345678901234567890123456789"); }),
              StartsWith("Error: Git: -3/"));
}

TEST_F(VersionDescriptions, InstancesAndUnknownModes) {
  // A core that selected nothing has no mode: the mode's own check refuses it.
  EXPECT_EQ(lu_test::ErrorText([&] { DescribeApplicationVersion(Git()); }),
            "No workspace, environment or instance is selected.");
  // The refusal above selected nothing, so this core still has its one selection left.
  lu_test::SelectInstance(*FCore, "production", "inst", "0123456789012345678901234567890123456789");
  ASSERT_EQ(FCore->ConfigurationMode(), cmInstance);
  EXPECT_EQ(DescribeApplicationVersion(Git()), "TODO-instance");
}

}  // namespace
