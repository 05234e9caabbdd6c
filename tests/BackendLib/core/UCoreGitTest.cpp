/*
 * Holds the name checks, workspace folders, branches and remote-branch query of core/UCoreGit.h to
 * exact results. The name tables need no set-up. The other tests run on a TCore over a root folder
 * in which workspace folders and the shared repo.git are separate things: MakeWorkspace gives a
 * folder, CommitBranch gives a branch, and a test may have one without the other. The remote tests
 * add a second bare repository under a root of its own, so moving a branch there leaves the shared
 * one alone. Refusals are compared by error text, and what must survive a refusal is checked
 * afterwards.
 */
#include "core/UCoreGit.h"

#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "service/UGit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <git2.h>

#include <cctype>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

using namespace DudizezAzevoz;
using lu_test::ConfigRootTest;
using testing::StartsWith;

namespace {

namespace fs = std::filesystem;

// --- Name rules ---

struct TNameRow {
  // Printed when a row fails, since a loop over many rows would not otherwise tell which one
  // broke.
  const char* name;
  std::string text;
  bool valid;
};

// A workspace name has exactly two components, user and workspace. A blank in the user must arrive
// encoded: "a%20b/..." passes and "al ice/ws1" does not. Since the name becomes part of folder
// paths, ".." is refused on either side of the slash, and a final line feed is refused as well.
TEST(CoreGitNames, WorkspaceNames) {
  const TNameRow rows[] = {
      {"user and workspace", "alice/ws1", true},
      {"encoded user", "a%20b/Test_1.x-y", true},
      {"no slash", "alice", false},
      {"empty user", "/ws1", false},
      {"third component", "alice/ws1/x", false},
      {"hidden workspace", "alice/.ws", false},
      {"blank in user", "al ice/ws1", false},
      {"parent as workspace", "alice/..", false},
      {"parent as user", "../ws1", false},
      {"up twice", "../..", false},
      {"empty", "", false},
      {"empty workspace", "alice/", false},
      {"backslash", "alice/ws\\1", false},
      {"line feed", "alice/ws1\n", false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsValidWorkspaceName(row.text), row.valid) << row.name;
}

// A plain name starts with a letter or digit; dot, dash and underscore are allowed only after
// that. So "prod_2.x-y" passes while "-x" and ".hidden" fail.
TEST(CoreGitNames, PlainNames) {
  const TNameRow rows[] = {
      {"letters", "production", true},
      {"inner signs", "prod_2.x-y", true},
      {"digit first", "2024", true},
      {"dot first", ".hidden", false},
      {"dash first", "-x", false},
      {"parent", "..", false},
      {"slash", "a/b", false},
      {"blank", "a b", false},
      {"empty", "", false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsValidPlainName(row.text), row.valid) << row.name;
}

// Tag names may hold many more signs than plain names, but not the forms Git forbids in a
// reference: a ".lock" ending, two dots in a row, a final dot, or "@{".
TEST(CoreGitNames, ReleaseTagNamesFollowLibGit2sReferenceRules) {
  const TNameRow rows[] = {
      {"plain", "v1.0", true},
      {"signs", "rel!@#$&(){}=_+-1", true},
      {"lock suffix", "v1.lock", false},
      {"two dots", "v1..2", false},
      {"trailing dot", "v1.", false},
      {"at brace", "v@{1", false},
      {"lone at, valid below refs/", "@", true},
      {"slash", "a/b", false},
      {"blank", "a b", false},
      {"empty", "", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(IsValidReleaseTagName(row.text), row.valid) << row.name;
    // Whatever the pattern lets through, libgit2 must accept as a reference.
    if (row.valid) {
      int valid = 0;
      // The "refs/" prefix decides the row with the lone "@": by itself that is no reference name,
      // but "refs/@" is one. The return value 0 only says that the check ran; the verdict comes
      // back in valid.
      EXPECT_EQ(git_reference_name_is_valid(&valid, ("refs/" + row.text).c_str()), 0);
      EXPECT_TRUE(valid) << row.name;
    }
  }
}

// Unlike the other names, a dataset name may hold blanks. One whole word is reserved in whatever
// case it is written, so "lUnCaChE" is refused but "LUNCache2" is free.
TEST(CoreGitNames, DatasetNames) {
  const TNameRow rows[] = {
      {"plain", "sales 2024", true},
      {"instance", "_instance_abc", true},
      {"reserved", "LUNCache", false},
      {"reserved mixed case", "lUnCaChE", false},
      {"reserved with suffix", "LUNCache2", true},
      {"slash", "a/b", false},
      {"backslash", "a\\b", false},
      {"parent", "..", false},
      {"empty", "", false},
  };
  for (const auto& row : rows) EXPECT_EQ(IsValidDatasetName(row.text), row.valid) << row.name;
}

// --- Workspaces ---

class CoreGit : public ConfigRootTest {
 protected:
  // The base set-up comes before the core, so that the root is in place when the core is made.
  void SetUp() override {
    ConfigRootTest::SetUp();
    FCore = std::make_unique<TCore>(atWebLive);
  }
  const TCoreGit& Git() const { return FCore->CoreGit(); }
  // A commit of the files on the workspace's branch.
  std::string CommitBranch(const std::string& workspace) {
    // The workspace name is the file's content, which gives the commits of two workspaces
    // different trees.
    const std::string commit = lu_test::WriteCommit(Root(), {{"app.lumora", workspace}});
    GitRepository repository;
    // An empty workspace name opens the shared repository without binding a folder, so a branch
    // can be made for a workspace that has none.
    OpenWorkspaceRepository(Git(), repository, "", 0);
    GitReference branch;
    // The false is libgit2's force flag: an existing branch is not moved, so call this once per
    // workspace.
    branch.create(repository, "refs/heads/" + workspace, ParseGitOid(commit), false, "commit");
    return commit;
  }

  // Owns what Git() refers to; the reference is good only as long as this core lives.
  std::unique_ptr<TCore> FCore;
};

// The last argument decides about a leftover recovery index: with 1 it is an error, with 0 it is
// ignored. In both modes the name must be valid and the workspace must exist.
TEST_F(CoreGit, WorkspaceDirectoryPreparesItsFoldersOrRefuses) {
  const std::string folder = MakeWorkspace("alice/ws1");
  EXPECT_EQ(GetWorkspaceDirectory(Git(), "alice/ws1", 1), folder);
  for (const char* sub : {".git", ".git/lu", ".git/lu/tmp", ".lu"}) EXPECT_TRUE(fs::is_directory(folder + sub)) << sub;
  // Removing one folder and asking again shows that missing folders are made on every call, not
  // just on the first.
  fs::remove_all(folder + ".git/lu/tmp");
  EXPECT_EQ(GetWorkspaceDirectory(Git(), "alice/ws1", 1), folder);
  EXPECT_TRUE(fs::is_directory(folder + ".git/lu/tmp"));

  // The file is empty because its presence alone counts.
  WriteFile(folder + ".git/lu/index-recovery", "");
  EXPECT_EQ(GetWorkspaceDirectory(Git(), "alice/ws1", 0), folder);
  const struct {
    const char* name;
    std::string workspace;
    int mode;
    std::string error;
  } rows[] = {
      {"recovery index", "alice/ws1", 1, "Workspace has a recovery index due to an earlier failed operation."},
      {"missing", "alice/ws2", 0, "Workspace doesn't exist: alice/ws2"},
      {"invalid", "alice", 0, "Not a valid workspace name."},
      {"hostile", "../..", 0, "Not a valid workspace name."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { GetWorkspaceDirectory(Git(), row.workspace, row.mode); }),
              row.error)
        << row.name;
  // Asking for a missing workspace must not create it as a side effect.
  EXPECT_FALSE(fs::exists(Root() + "workspaces/alice/ws2"));
}

// Mode 0 skips the recovery check but still prepares the folders, so a plain file named .git makes
// the call fail instead of being replaced.
TEST_F(CoreGit, AFileInThePlaceOfAFolderCannotBeCreated) {
  const std::string folder = MakeWorkspace("alice/ws1");
  WriteFile(folder + ".git", "not a folder");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { GetWorkspaceDirectory(Git(), "alice/ws1", 0); }),
            "Unable to create directory.");
}

TEST_F(CoreGit, OpeningTheRepositoryCreatesItBareAndBindsTheWorkspace) {
  // The test is about creation, so a repository that already exists would make the rest
  // meaningless; hence ASSERT.
  ASSERT_FALSE(fs::exists(Root() + "repo.git"));
  {
    GitRepository repository;
    OpenWorkspaceRepository(Git(), repository, "", 0);
    EXPECT_TRUE(git_repository_is_bare(repository.ptr()));
    // libgit2 has no working folder to give for a bare repository, and the wrapper turns that null
    // into an exception.
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { repository.workdir(); }), "Object is nullptr");
  }
  EXPECT_TRUE(fs::is_directory(Root() + "repo.git/objects"));
  const std::string folder = MakeWorkspace("alice/ws1");
  GitRepository bound;
  OpenWorkspaceRepository(Git(), bound, "alice/ws1", 1);
  // Binding makes the workspace folder the working folder of this handle, although the objects
  // stay in the shared repo.git.
  EXPECT_EQ(bound.workdir(), folder);
  GitRepository refused;
  // The marker is written after a successful opening, so the refusal shows that each opening with
  // mode 1 looks for it again.
  WriteFile(folder + ".git/lu/index-recovery", "");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { OpenWorkspaceRepository(Git(), refused, "alice/ws1", 1); }),
            "Workspace has a recovery index due to an earlier failed operation.");
}

TEST_F(CoreGit, HeadIdIsTheBranchsCommit) {
  MakeWorkspace("alice/ws1");
  GitRepository repository;
  OpenWorkspaceRepository(Git(), repository, "", 0);
  // A workspace folder alone brings no branch; the head exists only after the first commit.
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { WorkspaceHeadId(repository, "alice/ws1"); }),
            "No local reference for workspace.");
  const std::string commit = CommitBranch("alice/ws1");
  // The branch was made through another handle, yet the one opened earlier finds it.
  EXPECT_EQ(GitOidToString(WorkspaceHeadId(repository, "alice/ws1")), commit);
}

// Designer caches lie in datax/<folder>/_designer/<user>/<workspace>, so one workspace can have
// caches under several folders, and all of them must go. The second workspace of the same user
// shows that the user's folder is not removed as a whole.
TEST_F(CoreGit, DeletingRemovesFolderCachesAndBranch) {
  const std::string folder = MakeWorkspace("alice/ws1");
  MakeWorkspace("alice/ws2");
  CommitBranch("alice/ws1");
  CommitBranch("alice/ws2");
  WriteRootFile("datax/_org/_designer/alice/ws1/cache.bin", "c");
  WriteRootFile("datax/acme/_designer/alice/ws1/cache.bin", "c");
  WriteRootFile("datax/acme/_designer/alice/ws2/cache.bin", "other workspace");
  WriteRootFile("datax/acme/data.bin", "data");

  DeleteWorkspace(Git(), "alice/ws1");
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(fs::exists(Root() + "datax/_org/_designer/alice/ws1"));
  EXPECT_FALSE(fs::exists(Root() + "datax/acme/_designer/alice/ws1"));
  EXPECT_TRUE(fs::exists(Root() + "datax/acme/_designer/alice/ws2/cache.bin"));
  EXPECT_TRUE(fs::exists(Root() + "datax/acme/data.bin"));
  EXPECT_TRUE(fs::exists(Root() + "workspaces/alice/ws2"));
  GitRepository repository;
  OpenWorkspaceRepository(Git(), repository, "", 0);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { WorkspaceHeadId(repository, "alice/ws1"); }),
            "No local reference for workspace.");
  EXPECT_NO_THROW(WorkspaceHeadId(repository, "alice/ws2"));
}

// No CommitBranch here: the missing reference must not stop the deletion.
TEST_F(CoreGit, DeletingAWorkspaceWithoutBranchStillMovesItsFolder) {
  const std::string folder = MakeWorkspace("alice/fresh");
  WriteFile(folder + "app.lumora", "A");
  DeleteWorkspace(Git(), "alice/fresh");
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(CoreGit, DeletingIsRefusedForRecoveringMissingOrHostileWorkspaces) {
  const std::string folder = MakeWorkspace("alice/ws1");
  CommitBranch("alice/ws1");
  // Creates .git/lu, the folder the marker is then written to.
  GetWorkspaceDirectory(Git(), "alice/ws1", 0);
  WriteFile(folder + ".git/lu/index-recovery", "");
  WriteRootFile("datax/acme/_designer/alice/ws1/cache.bin", "c");
  const struct {
    const char* name;
    std::string workspace;
    std::string error;
  } rows[] = {
      {"recovery index", "alice/ws1", "Workspace has a recovery index due to an earlier failed operation."},
      {"missing", "alice/none", "Workspace doesn't exist: alice/none"},
      {"hostile", "../..", "Not a valid workspace name."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { DeleteWorkspace(Git(), row.workspace); }), row.error)
        << row.name;
  // Nothing was touched: folder, cache and branch are all there.
  EXPECT_TRUE(fs::exists(folder + "app.lumora") || fs::exists(folder + ".git/lu/index-recovery"));
  // The refusal has to come before the first removal, or a workspace awaiting recovery would lose
  // its caches.
  EXPECT_TRUE(fs::exists(Root() + "datax/acme/_designer/alice/ws1/cache.bin"));
  GitRepository repository;
  OpenWorkspaceRepository(Git(), repository, "", 0);
  EXPECT_NO_THROW(WorkspaceHeadId(repository, "alice/ws1"));
}

// The cache deletion checks the name itself. Joined to datax/acme/_designer/, the name "../.."
// would mean the whole of datax, ".." all of acme, and "alice" the caches of every workspace of
// that user.
TEST_F(CoreGit, CachesOfAHostileNameAreRefusedAndTheDataFolderStays) {
  WriteRootFile("datax/acme/data.bin", "data");
  WriteRootFile("datax/acme/_designer/alice/ws1/cache.bin", "c");
  for (const std::string name : {"../..", "..", "", "alice", "alice/..", "../datax"})
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { DeleteWorkspaceCaches(Git(), name); }),
              "Not a valid workspace name.")
        << name;
  EXPECT_TRUE(fs::exists(Root() + "datax/acme/data.bin"));
  EXPECT_TRUE(fs::exists(Root() + "datax/acme/_designer/alice/ws1/cache.bin"));
  // A workspace without caches has nothing to move.
  EXPECT_NO_THROW(DeleteWorkspaceCaches(Git(), "bob/none"));
  DeleteWorkspaceCaches(Git(), "alice/ws1");
  EXPECT_FALSE(fs::exists(Root() + "datax/acme/_designer/alice/ws1"));
  EXPECT_TRUE(fs::exists(Root() + "datax/acme/data.bin"));
}

// --- The remote-branch check ---

class CoreGitRemoteCheck : public CoreGit {
 protected:
  void SetUp() override {
    CoreGit::SetUp();
    // The remote: a bare repository of its own, reached by a file:// URL.
    FRemoteRoot = At("remote") + "/";
    fs::create_directories(FRemoteRoot);
    // Both commits exist in the remote, but only the second gets a branch, so the first stands for
    // a valid id that is not the head.
    FFirst = lu_test::WriteCommit(FRemoteRoot, {{"app.lumora", "1"}});
    FSecond = lu_test::WriteCommit(FRemoteRoot, {{"app.lumora", "2"}});
    GitRepository remote;
    remote.open(FRemoteRoot + "repo.git/");
    GitReference branch;
    { GitResult created = branch.create(remote, "refs/heads/main", ParseGitOid(FSecond), false, "test"); }
  }
  std::string Options() const { return "{\"url\":\"file://" + FRemoteRoot + "repo.git\"}"; }

  // Ends in a slash, as the paths appended to it expect.
  std::string FRemoteRoot;
  std::string FFirst;
  std::string FSecond;
};

// The answer is 101 when the branch is at the commit and 102 otherwise, whether the branch is
// elsewhere or absent. An absent branch must not pass for one at the zero id, and "mai" must not
// match "main".
TEST_F(CoreGitRemoteCheck, AnswersWhetherTheRemoteBranchIsAtTheCommit) {
  const struct {
    const char* name;
    std::string branch;
    std::string commit;
    int answer;
  } rows[] = {
      {"at the commit", "main", FSecond, 101},
      {"upper-case id", "main", [&] {
         std::string upper = FSecond;
         // std::toupper is undefined for negative values, which a plain char can have; hence the
         // cast to unsigned char.
         for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
         return upper;
       }(), 101},
      {"at another commit", "main", FFirst, 102},
      {"no such branch", "other", FSecond, 102},
      {"the zero id and no such branch", "other", std::string(40, '0'), 102},
      {"a branch name is no prefix", "mai", FSecond, 102},
  };
  for (const auto& row : rows) EXPECT_EQ(CheckRemoteBranchHead(Git(), Options(), row.branch, row.commit), row.answer) << row.name;
  // The check itself moves no reference of the shared repository.
  GitRepository repository;
  OpenWorkspaceRepository(Git(), repository, "", 0);
  GitReference any;
  GitResult found = any.lookup(repository, "refs/heads/main");
  // The lookup must end in "not found": the remote's main has not become a branch here.
  EXPECT_TRUE(found.ignore(GIT_ENOTFOUND));
}

// The commit id must have exactly 40 hexadecimal digits. With 39 it would be an abbreviation,
// which is refused like one of 41.
TEST_F(CoreGitRemoteCheck, BadInputIsAClearError) {
  const struct {
    const char* name;
    std::string options;
    std::string commit;
    std::string error;
  } rows[] = {
      {"options no JSON object", "[\"url\"]", FSecond, "Expected JSON object."},
      {"options no JSON", "url=x", FSecond, "JSON parsing failed at position 0: "},
      {"no URL", "{}", FSecond, "Error: Git: "},
      {"unreachable remote", "{\"url\":\"file://" + At("missing") + "\"}", FSecond, "Error: Git: "},
      {"short commit id", Options(), FSecond.substr(0, 39), "Error: Git: "},
      {"long commit id", Options(), FSecond + "0", "Error: Git: "},
      {"no hexadecimal digits", Options(), std::string(40, 'g'), "Error: Git: "},
  };
  for (const auto& row : rows) {
    // JSON and Git errors are caught through their common base. Only the start of the text is
    // compared, because the rest comes from the libraries.
    EXPECT_THAT(lu_test::ErrorText<std::exception>([&] { CheckRemoteBranchHead(Git(), row.options, "main", row.commit); }),
                StartsWith(row.error))
        << row.name;
  }
}

}  // namespace
