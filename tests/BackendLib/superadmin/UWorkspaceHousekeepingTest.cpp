// The workspace page's list, rename and close on workspaces made through the git layer, and the
// dependency export's workspace: what each task changes, and that a refused or failing one leaves
// every workspace whole.

#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TreeListing.h"
#include "fixtures/core/GitWorkspaces.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "log/ULogging.h"
#include "superadmin/USuperAdmin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::TreeListing;
using lu_test::WithoutPaths;

// The super administrator "root" owns the folder "726F6F74".
class WorkspaceHousekeeping : public lu_test::InstalledBuildsTest {
 protected:
  // The settings are written before the core is made. A test that needs other settings has to
  // write them and then replace FCore, as the one for DevDatasetPath does.
  void SetUp() override {
    InstalledBuildsTest::SetUp();
    WriteServerSettings(R"({"DefaultEnvironment": "_legacy"})");
    fs::create_directories(Root() + "datax/_temp");
    FCore = SuperAdminCore();
    // The console's session has chosen the legacy configuration.
    FCore->SetWorkspace("_none", "", "");
    // Drops what the set-up has logged, so it cannot mix with the messages of the test.
    TakeCollectedLogMessages();
  }
  // Each query gets a new console over the shared core, so whatever carries over from one task to
  // the next lies in the core or on disk, not in the console object.
  std::string Query(const TStringMap& params) {
    TSuperAdmin console(FCore.get());
    TRequestUpdateSet updates;
    return console.HandleQuery(params, &updates).Text();
  }
  // The error of a task, without the log lines the console appends.
  std::string Refusal(const TStringMap& params) {
    const std::string text = ErrorText([&] { Query(params); });
    // An error of one line has no line break; find then gives npos and the whole text is kept.
    return text.substr(0, text.find('\n'));
  }
  // The old name includes the owner's folder, as in "726F6F74/app1", while the new one is a bare
  // name such as "app3".
  std::string Rename(const std::string& name, const std::string& newName) {
    return Query({{"subtype", "workspace"}, {"task", "renameWorkspace"}, {"name", name}, {"newname", newName}});
  }
  std::string Close(const std::string& name) {
    return Query({{"subtype", "workspace"}, {"task", "closeWorkspace"}, {"name", name}});
  }
  // A workspace with a file, its designer cache and a stored setting.
  std::string Workspace(const std::string& name) {
    // Returns the commit of the new branch, which tests compare with Branch to see that a branch
    // was moved or left alone. The file, cache and setting below are the traces that a rename or
    // close must carry along or clear.
    const std::string commit = lu_test::MakeGitWorkspace(*FCore, name);
    WriteRootFile("workspaces/" + name + "/app.lup", "application of " + name);
    WriteRootFile("datax/_org/_designer/" + name + "/m/LUNCache/a.lun", "cache");
    FCore->SetWorkspaceStorageValue("workspace-dataset", name, "ds", false);
    return commit;
  }
  // Gives the empty text if there is no such branch.
  std::string Branch(const std::string& name) { return lu_test::GitWorkspaceBranch(*FCore, name); }
  // Without the repository (branches are asked for by name) and the stored settings (asked for by key).
  std::set<std::string> Listing() const {
    return WithoutPaths(TreeListing(Root()), {"repo.git", "databases", "workspaces/726F6F74/store.json"});
  }

  std::unique_ptr<TCore> FCore;
};

// Of the folders made here only app1 is listed: a leading dot, a blank in the name, a plain file
// and another owner's folder each rule an entry out. A user folder that does not exist yet gives
// an empty list, not an error.
TEST_F(WorkspaceHousekeeping, TheListHoldsTheOwnPlainNamedWorkspaces) {
  EXPECT_EQ(TSuperAdmin(FCore.get()).ListUserWorkspaces(), std::vector<std::string>{}) << "no user folder";
  for (const char* folder : {"app1", ".hidden", "my workspace"}) MakeWorkspace(std::string("726F6F74/") + folder);
  WriteRootFile("workspaces/726F6F74/file.txt", "");
  MakeWorkspace("616E6E/other");
  EXPECT_EQ(TSuperAdmin(FCore.get()).ListUserWorkspaces(), std::vector<std::string>{"726F6F74/app1"});
}

TEST_F(WorkspaceHousekeeping, TheInformationNamesAMisreportedProgramPath) {
  MakeBuild("b1", "lu~b1");
  MakeWorkspace("726F6F74/app1");
  // The closing brace is left off, so the same text serves for the plain answer and for the one
  // with a message appended.
  const std::string listed =
      R"({"workspaces":["726F6F74\/app1"],"builds":[{"nodeid":"b1","name":"b1","date":"2024-05-06 07:08","active":""}])";
  const TStringMap getInfo{{"subtype", "workspace"}, {"task", "getInfo"}};
  RunFromBuild("b1");
  EXPECT_EQ(Query(getInfo), listed + "}");
  // A program name that does not exist at all gets the same message as one with other capitals, so
  // the message alone does not prove that only the case is wrong.
  for (const std::string program : {"bin/lumora", "bin/Missing"}) {
    const lu_test::TScopedInstallLayout layout(lu_test::LayoutAt(Builds() + "b1/" + program, Root()));
    EXPECT_EQ(Query(getInfo),
              listed + R"(,"message":"Executable path reported with wrong case, the webserver root is probably )"
                       R"(misconfigured."})")
        << program;
  }
}

TEST_F(WorkspaceHousekeeping, ARenameMovesFolderAndBranchAndForgetsCachesAndSettings) {
  // The branch must still point at this commit under the new name; a rename that made a new commit
  // would show here.
  const std::string commit = Workspace("726F6F74/app1");
  EXPECT_EQ(Rename("726F6F74/app1", "app3"), R"({"success":true})");
  EXPECT_EQ(ReadFile(Root() + "workspaces/726F6F74/app3/app.lup"), "application of 726F6F74/app1");
  EXPECT_FALSE(fs::exists(Root() + "workspaces/726F6F74/app1"));
  // The folder passes through a temporary name ending in ".ren" on its way, which must not stay
  // behind after success.
  EXPECT_FALSE(fs::exists(Root() + "workspaces/726F6F74/app1.ren"));
  EXPECT_EQ(Branch("726F6F74/app3"), commit);
  EXPECT_EQ(Branch("726F6F74/app1"), "");
  EXPECT_FALSE(fs::exists(Root() + "datax/_org/_designer/726F6F74/app1"));
  EXPECT_EQ(FCore->GetWorkspaceStorageValue("workspace-dataset", "726F6F74/app1", false), "");

  // Another owner's workspace lands under the renaming super administrator's folder, made if need be.
  fs::remove_all(Root() + "workspaces/726F6F74");
  const std::string other = Workspace("616E6E/ws");
  // The last part of the name stays "ws"; only the owner's folder changes, and that still has to
  // count as a rename.
  EXPECT_EQ(Rename("616E6E/ws", "ws"), R"({"success":true})");
  EXPECT_EQ(Branch("726F6F74/ws"), other);
  EXPECT_EQ(ReadFile(Root() + "workspaces/726F6F74/ws/app.lup"), "application of 616E6E/ws");
}

// A refused rename changes nothing. One that fails once the names are checked has lost the old
// workspace's caches, but folder and branch stay under the old name, also when the last move fails.
TEST_F(WorkspaceHousekeeping, ARefusedOrFailedRenameLeavesEveryWorkspaceWhole) {
  // Both commits are kept to show that no case moves either branch, not even the one whose new
  // name collides with app2.
  const std::string app1 = Workspace("726F6F74/app1");
  const std::string app2 = Workspace("726F6F74/app2");
  // A folder without branch that the last step cannot replace.
  WriteRootFile("workspaces/726F6F74/blocked/keep.txt", "keep");
  // Only app1's cache is watched. For rows with another old name, such as the missing workspace,
  // it stays simply because it is not theirs.
  const std::string cache = "datax/_org/_designer/726F6F74/app1/m/LUNCache/a.lun";
  // The datax tree is left out because some cases delete the cache there; the loop checks that
  // file by itself.
  const auto workspaces = [&] { return WithoutPaths(Listing(), {"datax"}); };
  const std::set<std::string> before = workspaces();
  const std::string alphanumeric = "Workspace names can only contain alphanumeric characters (spaces are not allowed).";
  // The flag cachesGone shows how far a rename got. It is false where the names or the source
  // folder stop it, and true for the two that fail later, at the new branch or at the last folder
  // move. Those two must bring the folder back from its temporary name. The "blocked" row must
  // also take back the branch: the target folder is not empty, so the system refuses to replace
  // it.
  const struct {
    const char* name;
    std::string old;
    std::string newName;
    std::string error;
    bool cachesGone;
  } cases[] = {
      {"a blank", "726F6F74/app1", "my ws", alphanumeric, false},
      {"a leading dot", "726F6F74/app1", ".ws", alphanumeric, false},
      {"a leading dash", "726F6F74/app1", "-ws", alphanumeric, false},
      {"no new name", "726F6F74/app1", "", alphanumeric, false},
      {"a path as the new name", "726F6F74/app1", "a/b", alphanumeric, false},
      {"a parent step", "726F6F74/../x", "ws", "Not a valid workspace name.", false},
      {"no owner", "app1", "ws", "Not a valid workspace name.", false},
      {"a missing workspace", "726F6F74/none", "ws", "Unable to rename the workspace directory.", false},
      {"onto an existing workspace", "726F6F74/app1", "app2",
       "Error: Git: -4/4: failed to write reference 'refs/heads/726F6F74/app2': a reference with that name already "
       "exists.",
       true},
      {"onto a folder without branch", "726F6F74/app1", "blocked",
       "Unable to rename the temporary workspace directory.", true},
  };
  for (const auto& c : cases) {
    // Written again for each case, since an earlier one may have removed it and the check below
    // would then prove nothing.
    WriteRootFile(cache, "cache");
    EXPECT_EQ(Refusal({{"subtype", "workspace"}, {"task", "renameWorkspace"}, {"name", c.old}, {"newname", c.newName}}),
              c.error)
        << c.name;
    EXPECT_EQ(workspaces(), before) << c.name;
    EXPECT_EQ(fs::exists(Root() + cache), !c.cachesGone) << c.name;
    EXPECT_EQ(Branch("726F6F74/app1"), app1) << c.name;
    EXPECT_EQ(Branch("726F6F74/app2"), app2) << c.name;
    // A branch under this name would mean that the last move failed without the branch step being
    // undone.
    EXPECT_EQ(Branch("726F6F74/blocked"), "") << c.name;
    // Unlike the caches, the stored setting must survive a failure: it is given up only by a
    // rename that succeeds.
    EXPECT_EQ(FCore->GetWorkspaceStorageValue("workspace-dataset", "726F6F74/app1", false), "ds") << c.name;
  }
}

TEST_F(WorkspaceHousekeeping, ClosingRemovesTheWorkspaceForGoodUnlessItHasARecoveryIndex) {
  Workspace("726F6F74/app1");
  const std::string kept = Workspace("726F6F74/app2");
  // The file that a checkout leaves when its roll-back fails. Even an empty one blocks closing,
  // because the folder may still need it for repair.
  WriteRootFile("workspaces/726F6F74/app2/.git/lu/index-recovery", "");
  const std::set<std::string> before = Listing();
  EXPECT_EQ(Refusal({{"subtype", "workspace"}, {"task", "closeWorkspace"}, {"name", "726F6F74/app2"}}),
            "Workspace has a recovery index due to an earlier failed operation.");
  EXPECT_EQ(Refusal({{"subtype", "workspace"}, {"task", "closeWorkspace"}, {"name", "726F6F74/none"}}),
            "Workspace doesn't exist: 726F6F74/none");
  EXPECT_EQ(Refusal({{"subtype", "workspace"}, {"task", "closeWorkspace"}, {"name", "726F6F74/.."}}),
            "Not a valid workspace name.");
  // Compared once after all three refusals, so a change made by any of them shows up here.
  EXPECT_EQ(Listing(), before);
  EXPECT_EQ(Branch("726F6F74/app2"), kept);

  EXPECT_EQ(Close("726F6F74/app1"), R"({"success":true})");
  EXPECT_FALSE(fs::exists(Root() + "workspaces/726F6F74/app1"));
  EXPECT_FALSE(fs::exists(Root() + "datax/_org/_designer/726F6F74/app1"));
  EXPECT_EQ(Branch("726F6F74/app1"), "");
  EXPECT_EQ(FCore->GetWorkspaceStorageValue("workspace-dataset", "726F6F74/app1", false), "");
  // Closing one workspace must not touch the branch of its neighbour in the shared repository.
  EXPECT_EQ(Branch("726F6F74/app2"), kept);
}

// The first call makes folder, branch, data set and setting; a second one must find them and leave
// folder and branch as they are. Only the setting is written on both calls.
TEST_F(WorkspaceHousekeeping, TheExportWorkspaceIsMadeOnceWithItsDataSet) {
  TSuperAdmin console(FCore.get());
  const std::string folder = console.GetDependencyExportDirectory();
  EXPECT_EQ(folder, Root() + "workspaces/726F6F74/ExportDependencies/");
  EXPECT_TRUE(fs::is_directory(Root() + "datax/_datasets/ExportDependencies/_org/LUNCache"));
  const std::string branch = Branch("726F6F74/ExportDependencies");
  EXPECT_NE(branch, "");
  EXPECT_EQ(FCore->GetWorkspaceStorageValue("workspace-dataset", "726F6F74/ExportDependencies", false),
            "ExportDependencies");
  // A wrong value is stored on purpose: if the second call merely returned the folder, "other"
  // would still be there at the end.
  FCore->SetWorkspaceStorageValue("workspace-dataset", "726F6F74/ExportDependencies", "other", false);
  const std::set<std::string> before = Listing();

  EXPECT_EQ(console.GetDependencyExportDirectory(), folder);
  EXPECT_EQ(Listing(), before);
  EXPECT_EQ(Branch("726F6F74/ExportDependencies"), branch);
  EXPECT_EQ(FCore->GetWorkspaceStorageValue("workspace-dataset", "726F6F74/ExportDependencies", false),
            "ExportDependencies");
}

// Its data set lies where "DevDatasetPath" puts the data sets that a workspace opens on.
TEST_F(WorkspaceHousekeeping, TheExportWorkspacesDataSetLiesUnderTheDevDatasetPath) {
  WriteServerSettings(R"({"DefaultEnvironment": "_legacy", "DevDatasetPath": "devsets"})");
  // The core from SetUp was made under the old settings, so a new one replaces it, and the
  // session's choice of configuration has to be made again on it.
  FCore = SuperAdminCore();
  FCore->SetWorkspace("_none", "", "");
  TSuperAdmin console(FCore.get());
  console.GetDependencyExportDirectory();
  EXPECT_TRUE(fs::is_directory(Root() + "devsets/ExportDependencies/_org/LUNCache"));
  // The data set must lie in one place only: with the setting given, the default folder is not
  // even created.
  EXPECT_FALSE(fs::exists(Root() + "datax/_datasets"));
}

}  // namespace
}  // namespace DudizezAzevoz
