// Reported bugs imported as workspaces of the super administrator: names, the organisation and
// application of the session log, the copies, the commit and the markers; and what is refused.

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/GitRemotes.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "log/ULogging.h"
#include "superadmin/USuperAdmin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::WriteText;
using testing::HasSubstr;

// The user part of the paths and branches that the tests expect: it names the folder below
// "workspaces/" and "_designer/", and the branch is "refs/heads/" + User + "/" + workspace.
const std::string User = "726F6F74";

// Each test gets its own core and console over a fresh server setup, with the bug share at Root()
// + "Bugs". A test writes a bug folder, imports it and then looks at the files and the repository
// instead of at the console's state.
class ImportBug : public lu_test::SeededUIDs, public lu_test::InstalledBuildsTest {
 protected:
  void SetUp() override {
    InstalledBuildsTest::SetUp();
    // The settings go to disk before the core is made. A test that needs other settings has to
    // write them and then make both the core and the console again.
    WriteServerSettings(R"({"DefaultEnvironment": "_legacy", "ReportBugPath": ")" + Root() + R"(Bugs"})");
    FCore = SuperAdminCore();
    FConsole = std::make_unique<TSuperAdmin>(FCore.get());
    // Drops what the start of the core logged, so that a test which counts messages sees only
    // those of its imports.
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    // The console was given a plain pointer to the core, so it has to go first.
    FConsole.reset();
    FCore.reset();
    TakeCollectedLogMessages();
    // Outside() is a sibling of Root(), not a folder below it, so it is removed separately. Where
    // a test never made it, remove_all does nothing.
    fs::remove_all(Outside());
    InstalledBuildsTest::TearDown();
  }
  // Root() ends with a slash, which is cut off before the suffix is added: "/tmp/a/" gives
  // "/tmp/a-outside/".
  std::string Outside() const { return Root().substr(0, Root().size() - 1) + "-outside/"; }
  std::string Bug(const std::string& name) const { return Root() + "Bugs/" + name + "/"; }
  // A bug folder as a report writes it, with the session log given.
  void WriteBug(const std::string& name, const std::string& sessionLog) const {
    const std::string folder = Bug(name);
    fs::create_directories(folder + "workspace/.git/lu");
    fs::create_directories(folder + "LUNCache");
    WriteText(folder + "workspace/notes.txt", "reporter's file");
    // Lies in the reporter's repository folder so that a test can tell whether the import carries
    // it over; it must not.
    WriteText(folder + "workspace/.git/lu/remote.txt", "https://remote");
    WriteText(folder + "LUNCache/Data.lun", "lun");
    WriteText(folder + "authentication.db", "db");
    WriteText(folder + "apps.lup", "BPLN application");
    WriteText(folder + "apps.lup.cache", "cache");
    WriteText(folder + "reportbuginfo.txt", "info");
    WriteText(folder + "screenshot.png", "png");
    WriteText(folder + "bugreport.snapshot", "snapshot");
    // An empty text leaves the file out altogether, which is how the case without a session log is
    // made.
    if (!sessionLog.empty()) WriteText(folder + "Sessionlog.txt", sessionLog);
  }
  std::string Import(const std::string& bug) { return FConsole->ImportBug(bug).Text(); }
  std::string Workdir(const std::string& name) const { return Root() + "workspaces/" + User + "/" + name + "/"; }
  // Asks the repository for the files at the head of the workspace's branch, with their full
  // paths. A file that was copied to the working folder but not committed is missing here.
  std::string Committed(const std::string& name) const {
    return lu_test::Git({"--git-dir", Root() + "repo.git", "ls-tree", "-r", "--name-only",
                         "refs/heads/" + User + "/" + name});
  }

  std::unique_ptr<TCore> FCore;
  std::unique_ptr<TSuperAdmin> FConsole;
};

// The first line supplies the organisation "north", the second the application "sales". Both end
// up as folder names in the expected paths.
const char* const SessionLog =
    "[2024-01-01 10:00:00.000][1] Info: GetSessionInfo: &user=1&org=north&\n"
    "[2024-01-01 10:00:01.000][1] Query: &type=.configure&module=sales&.\n";

TEST_F(ImportBug, NamesCopiesCommitAndMarkers) {
  const struct {
    const char* Folder;
    const char* Workspace;
  } rows[] = {{"SW-1234", "SW-1234"}, {"PM-77", "PM-77"}, {"51234", "Bug51234"}};
  // A name with a letter prefix is kept as the workspace name, while one of digits only gets "Bug"
  // in front: "51234" becomes "Bug51234".
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Folder);
    WriteBug(row.Folder, SessionLog);
    EXPECT_EQ(Import(row.Folder), std::string(R"({"workspace":")") + row.Workspace + "\"}");
    const std::string workdir = Workdir(row.Workspace);
    const std::string dataset = Root() + "datax/_datasets/" + row.Workspace + "/";
    // The files are spread over three places: the working folder, the data set under the
    // organisation, and the designer folder for the cache. For "51234" the last path is
    // "datax/north/_designer/" + User + "/Bug51234/sales/Bug51234/apps.lup.cache".
    for (const std::string& file :
         {workdir + "notes.txt", workdir + "apps.lup", workdir + "buginfo/reportbuginfo.txt",
          workdir + "buginfo/screenshot.png", workdir + "buginfo/bugreport.snapshot",
          workdir + ".git/lu/importedbug.marker", dataset + "importedbug.marker", dataset + "north/authentication.db",
          dataset + "north/LUNCache/Data.lun",
          Root() + "datax/north/_designer/" + User + "/" + row.Workspace + "/sales/" + row.Workspace +
              "/apps.lup.cache"})
      EXPECT_TRUE(fs::is_regular_file(file)) << file;
    EXPECT_FALSE(fs::exists(workdir + ".git/lu/remote.txt"));
    // The imported files are the branch's head.
    EXPECT_THAT(Committed(row.Workspace), HasSubstr("buginfo/reportbuginfo.txt"));
    EXPECT_THAT(Committed(row.Workspace), HasSubstr("apps.lup"));
    EXPECT_THAT(Committed(row.Workspace), HasSubstr("notes.txt"));
  }
}

// The bug's data set lies where "DevDatasetPath" puts the data sets that a workspace opens on.
TEST_F(ImportBug, TheDataSetLiesUnderTheDevDatasetPath) {
  WriteServerSettings(R"({"DefaultEnvironment": "_legacy", "ReportBugPath": ")" + Root() +
                      R"(Bugs", "DevDatasetPath": "devsets"})");
  // The console goes before the core it points to is replaced; the new core then starts with the
  // settings just written.
  FConsole.reset();
  FCore = SuperAdminCore();
  FConsole = std::make_unique<TSuperAdmin>(FCore.get());
  WriteBug("SW-9", SessionLog);
  Import("SW-9");
  const std::string dataset = Root() + "devsets/SW-9/";
  for (const std::string& file :
       {dataset + "importedbug.marker", dataset + "north/authentication.db", dataset + "north/LUNCache/Data.lun"})
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  // The default place must stay empty, otherwise the data set would have been written twice.
  EXPECT_FALSE(fs::exists(Root() + "datax/_datasets/SW-9"));
}

TEST_F(ImportBug, OrganisationAndApplicationFromTheSessionLog) {
  // Where the log yields no usable value, the organisation falls back to "_org" and the
  // application to "_error". A later query overrides an earlier one, even with an empty value:
  // "sales" followed by "app=" gives "_error", not "sales".
  const struct {
    const char* Name;
    std::string Log;
    const char* Organization;
    const char* Application;
  } rows[] = {
      {"module and app", std::string(SessionLog) + "[t][1] Query: &type=.configure&app=hr&.\n", "north", "hr"},
      // Only one "&" may stand before "type=".
      {"a query logged with two ampersands",
       "[t][1] Info: GetSessionInfo: &user=1&org=north&\n[t][1] Query: &&type=.configure&app=hr&.\n", "north",
       "_error"},
      {"only a query with two ampersands", "[t][1] Query: &&type=.configure&app=X&.\n", "_org", "_error"},
      {"module after three ampersands", "[t][1] Query: &&&type=.configure&module=sales&.\n", "_org", "_error"},
      {"a path as organisation",
       "[t][1] Info: GetSessionInfo: &user=1&org=..%2F..%2Fx&\n[t][1] Query: &type=.configure&app=a%2Fb&.\n", "_org",
       "_error"},
      {"an empty app after a module",
       "[t][1] Query: &type=.configure&module=sales&.\n[t][1] Query: &type=.configure&app=&.\n", "_org", "_error"},
      {"no session log", "", "_org", "_error"},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // Each row gets a bug of its own, "SW-1" and so on, because a data set outlives a second
    // import and would let one row's files satisfy another.
    const std::string name = "SW-" + std::to_string(++n);
    WriteBug(name, row.Log);
    Import(name);
    EXPECT_TRUE(fs::is_regular_file(Root() + "datax/_datasets/" + name + "/" + row.Organization +
                                    "/authentication.db"));
    EXPECT_TRUE(fs::is_directory(Root() + "datax/" + row.Organization + "/_designer/" + User + "/" + name + "/" +
                                 row.Application + "/" + name));
    // Taking the messages also empties the collection, so the count belongs to this row alone.
    const std::vector<std::string> logged = TakeCollectedLogMessages();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), "Error: No 'SessionLog.txt' file found."),
              row.Log.empty() ? 1 : 0);
  }
  EXPECT_FALSE(fs::exists(Root() + "x"));
  // Joined to "datax/_datasets/SW-5/", the decoded organisation "../../x" would end here.
  EXPECT_FALSE(fs::exists(Root() + "datax/x"));
}

TEST_F(ImportBug, TwiceReplacesTheWorkspaceAndKeepsTheDataSet) {
  WriteBug("PM-5", SessionLog);
  Import("PM-5");
  // One extra file goes into the workspace and one into the data set, to show that the second
  // import treats the two differently.
  WriteText(Workdir("PM-5") + "later.txt", "made after the import");
  WriteText(Root() + "datax/_datasets/PM-5/north/kept.txt", "kept");
  Import("PM-5");
  EXPECT_FALSE(fs::exists(Workdir("PM-5") + "later.txt"));
  EXPECT_TRUE(fs::exists(Workdir("PM-5") + "notes.txt"));
  EXPECT_TRUE(fs::exists(Root() + "datax/_datasets/PM-5/north/kept.txt"));
}

TEST_F(ImportBug, OnlyTheFirstApplicationFile) {
  WriteBug("PM-6", SessionLog);
  WriteText(Bug("PM-6") + "other.lup", "BPLN other");
  Import("PM-6");
  // The two results add up to 1 whichever file was taken, so the test does not depend on which one
  // counts as the first.
  EXPECT_EQ(fs::exists(Workdir("PM-6") + "apps.lup") + fs::exists(Workdir("PM-6") + "other.lup"), 1);
}

TEST_F(ImportBug, RefusedFolders) {
  WriteBug("PM-7", SessionLog);
  fs::create_directories(Outside() + "Bugs/x");
  const struct {
    const char* Name;
    std::string Bug;
    const char* Message;
  } rows[] = {{"a parent step", "../x", "bug not found"},
              {"out of the share", "../" + fs::path(Outside()).parent_path().filename().string() + "/Bugs/x",
               "bug not found"},
              {"a path inside", "PM-7/workspace", "bug not found"},
              {"no such bug", "PM-8", "bug not found"},
              {"no such folder", Root() + "absent", "path not found"}};
  // A name relative to the share fails with "bug not found", an absolute folder that does not
  // exist with "path not found".
  for (const auto& row : rows) EXPECT_EQ(ErrorText([&] { Import(row.Bug); }), row.Message) << row.Name;
  // A refusal comes before anything is created, so not even the user's folder is there.
  EXPECT_FALSE(fs::exists(Root() + "workspaces/" + User));
  // An absolute folder is taken as it is.
  EXPECT_EQ(Import(Bug("PM-7")), R"({"workspace":"PM-7"})");
}

TEST_F(ImportBug, LinksInTheBugFolderAreNotFollowed) {
  WriteBug("PM-9", SessionLog);
  WriteText(Outside() + "secret/passwords.txt", "outside");
  fs::create_directory_symlink(Outside() + "secret", Bug("PM-9") + "workspace/linked");
  // The regular file has to go first, since create_symlink fails on a name that is taken.
  fs::remove(Bug("PM-9") + "screenshot.png");
  fs::create_symlink(Outside() + "secret/passwords.txt", Bug("PM-9") + "screenshot.png");
  Import("PM-9");
  EXPECT_TRUE(fs::exists(Workdir("PM-9") + "notes.txt"));
  // fs::exists follows links and the target does exist, so false means that neither a copy nor the
  // link itself arrived.
  EXPECT_FALSE(fs::exists(Workdir("PM-9") + "linked"));
  EXPECT_FALSE(fs::exists(Workdir("PM-9") + "buginfo/screenshot.png"));
}

}  // namespace
}  // namespace DudizezAzevoz
