// The daily clean-up over a configuration root in a temporary folder, with a clock the tests set:
// what each step removes and, above all, what it must leave alone; the once-a-day rule of the
// teardown; the deactivation of stale external users read back with the sqlite3 tool.

#include "core/UDailyCleanup.h"

#include "DateUtils.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TreeListing.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/GitWorkspaces.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/database/DatabaseTesting.h"
#include "fixtures/database/TableChanges.h"
#include "log/ULogging.h"
#include "storage/UJsonMarkedFile.h"

#include <QDateTime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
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

std::atomic<double> ClockValue{0};
TDateTime TestClock() { return ClockValue.load(); }

// Known to the clean-up: admin1 (local) and ann (external user); g1 and g2 are groups, by flag and
// by login form.
const char* const SuperAdmins =
    "insert into superadmin (id, username, displayName, isADGroup, active) values (1, 'admin1', 'A', 0, 1);"
    "insert into superadmin (id, username, displayName, externalLogin, isADGroup, active) values "
    "(2, 'ann', 'Ann', 'aadlogin:{1}', 0, 1);"
    "insert into superadmin (id, username, displayName, externalLogin, isADGroup, active) values "
    "(3, 'g1', 'G1', 'adlogin:{2}', 1, 1);"
    "insert into superadmin (id, username, displayName, externalLogin, isADGroup, active) values "
    "(4, 'g2', 'G2', 'aadgroup:{3}', 0, 1);";

class DailyCleanupTest : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    // Whole seconds, as the file times that touch sets.
    SetClock(std::floor(Now() * 86400.0) / 86400.0);
    SetCleanupClock(&TestClock);
    lu_test::WriteDatabase(Root() + "databases/superadmin.db", dbtSuperAdminInfo, SuperAdmins);
    fs::create_directories(Root() + "datax/_temp");
    FCore = std::make_unique<TCore>(atWebLive);
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    FCore.reset();
    SetCleanupClock(nullptr);
    ConfigRootTest::TearDown();
  }
  static void SetClock(double value) { ClockValue.store(value); }
  static double Clock() { return ClockValue.load(); }
  // A file below the root whose modification time lies the days before the clock.
  void File(const std::string& path, double daysAgo, const std::string& content = "x") const {
    WriteRootFile(path, content);
    SetAge(path, daysAgo);
  }
  void SetAge(const std::string& path, double daysAgo) const {
    lu_test::TouchAt(Root() + path, DateTimeToQDateTime(Clock() - daysAgo).toSecsSinceEpoch());
  }
  void Folder(const std::string& path) const { fs::create_directories(Root() + path); }
  // The tree without the databases (their journal files come and go) and the shared repository
  // (branches are asked for by name).
  std::set<std::string> Listing() const { return WithoutPaths(TreeListing(Root()), {"databases", "repo.git"}); }
  void Workspace(const std::string& name) const { lu_test::MakeGitWorkspace(*FCore, name); }
  bool HasBranch(const std::string& name) const { return !lu_test::GitWorkspaceBranch(*FCore, name).empty(); }
  // A folder outside the root, with an old cache file, that links in the tree point at.
  std::string OutsideFolder() const {
    const std::string outside = At("outside");
    fs::create_directories(outside);
    std::ofstream(outside + "/a.cache") << "keep";
    lu_test::TouchAt(outside + "/a.cache", DateTimeToQDateTime(Clock() - 400).toSecsSinceEpoch());
    return outside;
  }

  std::unique_ptr<TCore> FCore;
};

TEST_F(DailyCleanupTest, OldDatedTemporaryFoldersGoAtOnceAndLinksInThemAreNotFollowed) {
  const std::string outside = OutsideFolder();
  Folder("datax/_temp/delme-2024-01-01-x/inner");
  fs::create_directory_symlink(outside, Root() + "datax/_temp/delme-2024-01-01-x/inner/link");
  Folder("datax/_temp/delme-misc");
  Folder("datax/_temp/delme-2024-01-02-y");
  Folder("datax/_temp/other-2023-01-01-z");
  File("datax/_temp/delme-2023-01-01-file", 400);
  const std::set<std::string> before = Listing();
  const struct {
    const char* name;
    TDateTime now;
    std::set<std::string> removed;
  } cases[] = {
      {"exactly seven days later", EncodeDateTime(2024, 1, 8, 23, 59, 0, 0), {}},
      {"the day after", EncodeDateTime(2024, 1, 9, 0, 1, 0, 0), {"datax/_temp/delme-2024-01-01-x"}},
      {"years later",
       EncodeDateTime(2030, 1, 1, 0, 0, 0, 0),
       {"datax/_temp/delme-2024-01-01-x", "datax/_temp/delme-2024-01-02-y"}},
  };
  for (const auto& c : cases) {
    SetClock(c.now);
    FCore->CleanupTempFolders();
    EXPECT_EQ(Listing(), WithoutPaths(before, c.removed)) << c.name;
  }
  EXPECT_EQ(ReadFile(outside + "/a.cache"), "keep");
}

TEST_F(DailyCleanupTest, DeveloperCachesGoOnceOlderThanTheDaysInEveryOrganisation) {
  const std::string outside = OutsideFolder();
  for (const std::string organization : {"_org", "testorg"})
    for (const int days : {0, 10, 12})
      File("datax/" + organization + "/_designer/U/ws/m/" + std::to_string(days) + ".cache", days);
  File("datax/_org/_designer/U/ws/m/12.cache.saving", 12);
  File("datax/_org/_designer/U/ws/m/12.cachex", 12);
  File("datax/_other/_designer/U/12.cache", 12);
  File("datax/_datasets/_designer/12.cache", 12);
  fs::create_directory_symlink(outside, Root() + "datax/_org/_designer/link");
  const std::set<std::string> before = Listing();
  const struct {
    const char* name;
    int32_t days;
    std::set<std::string> removed;
  } cases[] = {
      {"no age", 0, {}},
      {"a negative age", -5, {}},
      {"eleven days",
       11,
       {"datax/_org/_designer/U/ws/m/12.cache", "datax/testorg/_designer/U/ws/m/12.cache",
        "datax/_org/_designer/U/ws/m/12.cache.saving"}},
  };
  for (const auto& c : cases) {
    CleanupOldDeveloperCaches(c.days, Root());
    EXPECT_EQ(Listing(), WithoutPaths(before, c.removed)) << c.name;
  }
  EXPECT_EQ(ReadFile(outside + "/a.cache"), "keep");
}

TEST_F(DailyCleanupTest, DesignerFoldersOfUnknownUsersAndOfWhatIsGoneGoOnceIdleForTwelveHours) {
  const std::string designer = "datax/_org/_designer/";
  Folder("datax/_datasets/sales");
  Folder("workspaces/ADMIN1/ws");
  Folder("workspaces/ADMIN1/ws2");
  Folder("workspaces/61646D696E31/ws");
  Folder("workspaces/7A6F65/ws");
  const char* const oldFiles[] = {
      "ADMIN1/ws/m1/LUNCache/a.cache",      // the cache folder
      "ADMIN1/ws/m1/SALES/b",               // a data set in other letter case
      "ADMIN1/ws/m1/gone/c",                // a removed data set
      "ADMIN1/nows/x",                      // a designer workspace without its workspace
      "ADMIN1/WS2/x",                       // its workspace in other letter case
      "61646D696E31/ws/m1/LUNCache/a.lun",  // admin1 in hexadecimal
      "7A6F65/ws/m1/LUNCache/a",            // an unknown user in hexadecimal
      "616E6E/f",                           // ann in hexadecimal
      "ann/f",                              // ann as she is
      "someone%40example.com/f",            // a name with "@"
      "%zz/f",                              // no valid percent encoding
      "stranger/f",                         // nobody
      "g2/f",                               // a group
      "ABC/f",                              // odd hexadecimal, unknown as it stands
  };
  for (const char* file : oldFiles) File(designer + file, 2);
  File(designer + "fresh/f", 1.0 / 24.0);
  File(designer + "fresh/old", 5);
  Folder(designer + "emptyone");
  File("datax/_other/_designer/stranger/f", 2);
  File("datax/testorg/_designer/stranger/f", 2);
  const std::set<std::string> before = Listing();

  CleanupDesignerFolders(*FCore);

  EXPECT_EQ(Listing(),
            WithoutPaths(before, {designer + "ADMIN1/ws/m1/gone", designer + "ADMIN1/nows", designer + "7A6F65",
                                  designer + "%zz", designer + "stranger", designer + "g2", designer + "ABC",
                                  designer + "emptyone", "datax/testorg/_designer/stranger"}));
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
}

TEST_F(DailyCleanupTest, ADesignerFolderTouchedWithinTwelveHoursStaysUntilItIsIdle) {
  const std::string folder = "datax/_org/_designer/stranger/";
  File(folder + "ws/old", 3);
  File(folder + "ws/m/new", 11.0 / 24.0);
  const std::set<std::string> before = Listing();
  CleanupDesignerFolders(*FCore);
  EXPECT_EQ(Listing(), before);
  SetClock(Clock() + 2.0 / 24.0);
  CleanupDesignerFolders(*FCore);
  EXPECT_EQ(Listing(), WithoutPaths(before, {"datax/_org/_designer/stranger"}));
}

// The markers are born now: the clock moves instead.
TEST_F(DailyCleanupTest, ImportedBugsGoAMonthAfterTheirMarkersWereCreated) {
  WriteRootFile("datax/_datasets/bug1/importedbug.marker", "");
  WriteRootFile("datax/_datasets/bug1/data.lun", "data");
  Folder("datax/_datasets/bug2/importedbug.marker");
  Folder("datax/_datasets/plain");
  Workspace("ADMIN1/bugws");
  WriteRootFile("workspaces/ADMIN1/bugws/.git/lu/importedbug.marker", "");
  Folder("datax/_org/_designer/ADMIN1/bugws/m/LUNCache");
  // Only users with a designer folder count.
  Workspace("BOB/nodesigner");
  WriteRootFile("workspaces/BOB/nodesigner/.git/lu/importedbug.marker", "");
  const std::set<std::string> before = Listing();
  const double created = Clock();

  SetClock(created + 14);
  CleanupImportedBugs(*FCore);
  EXPECT_EQ(Listing(), before) << "two weeks";

  SetClock(created + 62);
  CleanupImportedBugs(*FCore);
  EXPECT_EQ(Listing(), WithoutPaths(before, {"datax/_datasets/bug1", "workspaces/ADMIN1/bugws",
                                             "datax/_org/_designer/ADMIN1/bugws"}))
      << "two months";
  EXPECT_FALSE(HasBranch("ADMIN1/bugws"));
  EXPECT_TRUE(HasBranch("BOB/nodesigner"));
}

// Moved by "DevDatasetPath", the data sets are those of the moved folder: a designer cache of one of
// them stays, and an imported bug's data set there goes after a month.
TEST_F(DailyCleanupTest, TheDataSetsAreThoseUnderTheDevDatasetPath) {
  WriteServerSettings(R"({"DevDatasetPath": "devsets"})");
  FCore = std::make_unique<TCore>(atWebLive);
  Folder("devsets/sales");
  WriteRootFile("devsets/bug1/importedbug.marker", "");
  Folder("workspaces/ADMIN1/ws");
  File("datax/_org/_designer/ADMIN1/ws/m1/sales/b", 2);
  const std::set<std::string> before = Listing();

  CleanupDesignerFolders(*FCore);
  EXPECT_EQ(Listing(), before);

  SetClock(Clock() + 62);
  CleanupImportedBugs(*FCore);
  EXPECT_EQ(Listing(), WithoutPaths(before, {"devsets/bug1"}));
}

TEST_F(DailyCleanupTest, FileCreatedBeforeTakesOnlyExistingRegularFiles) {
  const std::string outside = OutsideFolder();
  WriteRootFile("marker", "");
  Folder("folder");
  fs::create_symlink(Root() + "missing", Root() + "dangling");
  const TDateTime later = Clock() + 1;
  EXPECT_TRUE(FileCreatedBefore(Root() + "marker", later));
  EXPECT_FALSE(FileCreatedBefore(Root() + "marker", Clock() - 1));
  EXPECT_FALSE(FileCreatedBefore(Root() + "folder", later));
  EXPECT_FALSE(FileCreatedBefore(Root() + "dangling", later));
  EXPECT_FALSE(FileCreatedBefore(Root() + "nothing", later));
}

// A workspace with a recovery index among the imported bugs ends the run there; what was moved
// before is gone, the rest stays, and once the index is dealt with the next day's run finishes.
TEST_F(DailyCleanupTest, AFailureHalfWayKeepsWhatFollowsForTheNextDay) {
  WriteRootFile("datax/_datasets/bug1/importedbug.marker", "");
  for (const std::string name : {"bugA", "bugB", "bugC"}) {
    Workspace("ADMIN1/" + name);
    WriteRootFile("workspaces/ADMIN1/" + name + "/.git/lu/importedbug.marker", "");
    WriteRootFile("datax/_org/_designer/ADMIN1/" + name + "/m/LUNCache/a", "a");
  }
  WriteRootFile("workspaces/ADMIN1/bugB/.git/lu/index-recovery", "");
  SetClock(Clock() + 40);
  RunDailyCleanupOncePerDay(*FCore);
  EXPECT_EQ(TakeCollectedLogMessages(),
            std::vector<std::string>{
                "Error: DailyCleanup: Workspace has a recovery index due to an earlier failed operation."});
  EXPECT_FALSE(fs::exists(Root() + "datax/_datasets/bug1"));
  EXPECT_FALSE(fs::exists(Root() + "workspaces/ADMIN1/bugA"));
  EXPECT_FALSE(HasBranch("ADMIN1/bugA"));
  for (const std::string name : {"bugB", "bugC"}) {
    EXPECT_TRUE(fs::exists(Root() + "workspaces/ADMIN1/" + name + "/.git/lu/importedbug.marker")) << name;
    EXPECT_TRUE(fs::exists(Root() + "datax/_org/_designer/ADMIN1/" + name + "/m/LUNCache/a")) << name;
    EXPECT_TRUE(HasBranch("ADMIN1/" + name)) << name;
  }

  fs::remove(Root() + "workspaces/ADMIN1/bugB/.git/lu/index-recovery");
  RunDailyCleanupOncePerDay(*FCore);
  EXPECT_TRUE(fs::exists(Root() + "workspaces/ADMIN1/bugB")) << "one run a day";
  SetClock(Clock() + 1);
  RunDailyCleanupOncePerDay(*FCore);
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(Root() + "workspaces/ADMIN1/bugB"));
  EXPECT_FALSE(fs::exists(Root() + "workspaces/ADMIN1/bugC"));
}

TEST_F(DailyCleanupTest, TheTeardownRunsTheCleanupOnceADayForAllProcesses) {
  const std::string temp = Root() + "datax/_temp/";
  TCore other(atWebLive);
  const struct {
    const char* name;
    TDateTime now;
    TCore* core;
    // The marker's version is set to this first; empty: left as the last step left it.
    std::string version;
    bool runs;
    std::string marker;
  } steps[] = {
      {"the first of the day", EncodeDateTime(2024, 3, 5, 10, 0, 0, 0), FCore.get(), "", true, "2024-03-05"},
      {"another process that day", EncodeDateTime(2024, 3, 5, 23, 0, 0, 0), &other, "", false, "2024-03-05"},
      {"the next day", EncodeDateTime(2024, 3, 6, 0, 30, 0, 0), &other, "", true, "2024-03-06"},
      {"a version that is no date", EncodeDateTime(2024, 3, 6, 1, 0, 0, 0), FCore.get(), "someday", true, "2024-03-06"},
      {"a clock set back", EncodeDateTime(2024, 3, 1, 12, 0, 0, 0), FCore.get(), "", false, "2024-03-06"},
  };
  for (const auto& step : steps) {
    if (!step.version.empty()) {
      const std::vector<std::string> markers = ListJsonMarkers(temp, "cleanup");
      ASSERT_EQ(markers.size(), 1u) << step.name;
      fs::rename(temp + markers.front(), temp + step.version + ".cleanup.marker");
    }
    Folder("datax/_temp/delme-2000-01-01-x");
    SetClock(step.now);
    RunDailyCleanupOncePerDay(*step.core);
    EXPECT_EQ(fs::exists(temp + "delme-2000-01-01-x"), !step.runs) << step.name;
    EXPECT_EQ(ListJsonMarkers(temp, "cleanup"), std::vector<std::string>{step.marker + ".cleanup.marker"}) << step.name;
  }
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
}

// --- Stale external users ---

// Rows of every kind: lastLogin NULL, long ago, far ahead, and just over and under the week;
// active and inactive. The rows expected to change are noted while they are written.
class StaleUsersTest : public DailyCleanupTest {
 protected:
  void SetUp() override {
    DailyCleanupTest::SetUp();
    lu_test::WriteDatabase(SuperDb(), dbtSuperAdminInfo, "");
    lu_test::WriteAuthenticationDatabase(UserDb(),
                                         "insert into organization (id, code, name, dataCheck) values "
                                         "(1, 'org', 'Org', 'o');");
    std::string superadmins;
    std::string users;
    int id = 0;
    const struct {
      const char* value;
      bool stale;
    } logins[] = {
        {"null", false},
        {"'2021-01-01T00:00:00Z'", true},
        {"'2121-01-01T00:00:00Z'", false},
        {"strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-7 day', '-10 seconds')", true},
        {"strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-6 day')", false},
    };
    // The external login of a kind, unique by the row's id; "" for a local account.
    const auto external = [](const std::string& prefix, const std::string& n) {
      return prefix.empty() ? std::string("null") : "'" + prefix + "{" + n + "}'";
    };
    for (const auto& lastLogin : logins) {
      for (const int active : {1, 0}) {
        // Local accounts, directory-service groups, external users and external groups.
        const struct {
          const char* prefix;
          int group;
        } superKinds[] = {{"", 0}, {"adlogin:", 1}, {"aadlogin:", 0}, {"aadgroup:", 1}};
        for (const auto& kind : superKinds) {
          const std::string n = std::to_string(++id);
          superadmins +=
              "insert into superadmin (id, username, displayName, externalLogin, isADGroup, active, "
              "lastLogin) values (" +
              n + ", 's" + n + "', 'S', " + external(kind.prefix, n) + ", " + std::to_string(kind.group) + ", " +
              std::to_string(active) + ", " + lastLogin.value + ");\n";
          if (std::string(kind.prefix) == "aadlogin:" && active == 1 && lastLogin.stale)
            FExpectedSuper.push_back(n + ":active");
        }
        for (const std::string prefix : {"", "adlogin:", "aadlogin:", "aadgroup:"}) {
          for (const char* extraCode : {"null", "'x'"}) {
            const std::string n = std::to_string(++id);
            users +=
                "insert into user (id, organizationID, login, externalLogin, extraCode, active, lastLogin) "
                "values (" +
                n + ", 1, 'u" + n + "', " + external(prefix, n) + ", " + extraCode + ", " + std::to_string(active) +
                ", " + lastLogin.value + ");\n";
            if (prefix == "aadlogin:" && std::string(extraCode) == "null" && active == 1 && lastLogin.stale)
              FExpectedUsers.push_back(n + ":active");
          }
        }
      }
    }
    lu_test::Sqlite3(SuperDb(), superadmins);
    lu_test::Sqlite3(UserDb(), users);
    fs::copy_file(SuperDb(), At("superadmin-before.db"));
    fs::copy_file(UserDb(), At("authentication-before.db"));
  }
  std::string SuperDb() const { return Root() + "databases/superadmin.db"; }
  std::string UserDb() const { return Root() + "databases/authentication.db"; }
  static std::vector<std::string> Changes(const std::string& db, const std::string& before, const std::string& table) {
    return lu_test::TableChanges(db, before, table);
  }
  void Reload(const std::string& settings) {
    WriteServerSettings(settings);
    FCore = std::make_unique<TCore>(atWebLive);
  }

  std::vector<std::string> FExpectedSuper;
  std::vector<std::string> FExpectedUsers;
};

// Exactly one row per database of each stale time changes, in column active only: the matching
// directory-service user and the external user with an extra code stay active.
TEST_F(StaleUsersTest, ExactlyTheActiveExternalUsersNotSeenForAWeekBecomeInactive) {
  ASSERT_EQ(FExpectedSuper.size(), 2u);
  ASSERT_EQ(FExpectedUsers.size(), 2u);
  FCore->DeactivateStaleUsers();
  EXPECT_EQ(Changes(SuperDb(), At("superadmin-before.db"), "superadmin"), FExpectedSuper);
  EXPECT_EQ(Changes(UserDb(), At("authentication-before.db"), "user"), FExpectedUsers);
  // A second run finds nothing more to do.
  FCore->DeactivateStaleUsers();
  EXPECT_EQ(Changes(SuperDb(), At("superadmin-before.db"), "superadmin"), FExpectedSuper);
}

TEST_F(StaleUsersTest, TheCleanupDeactivatesOnlyWhenTheSettingIsOn) {
  Reload(R"({"AutocleanStaleUsers": false})");
  FCore->DailyCleanup();
  EXPECT_EQ(Changes(SuperDb(), At("superadmin-before.db"), "superadmin"), std::vector<std::string>{});
  EXPECT_EQ(Changes(UserDb(), At("authentication-before.db"), "user"), std::vector<std::string>{});
  Reload(R"({"AutocleanStaleUsers": true})");
  FCore->DailyCleanup();
  EXPECT_EQ(Changes(SuperDb(), At("superadmin-before.db"), "superadmin"), FExpectedSuper);
  EXPECT_EQ(Changes(UserDb(), At("authentication-before.db"), "user"), FExpectedUsers);
}

// The superadmin change is committed before the users' database is opened.
TEST_F(StaleUsersTest, AFailingUsersDatabaseKeepsTheSuperadminChange) {
  fs::remove(UserDb());
  std::ofstream(UserDb()) << "no database";
  EXPECT_THAT(ErrorText([&] { FCore->DeactivateStaleUsers(); }), ::testing::HasSubstr("not a database"));
  EXPECT_EQ(Changes(SuperDb(), At("superadmin-before.db"), "superadmin"), FExpectedSuper);
  EXPECT_EQ(ReadFile(UserDb()), "no database");
}

}  // namespace
}  // namespace DudizezAzevoz
