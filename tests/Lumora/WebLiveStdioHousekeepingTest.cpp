// The workspace page and the stale-user request through the program's pipe, and the clean-up that
// the program runs once a day when its input ends: the configuration root afterwards holds exactly
// the expected tree, files outside it behind links are intact, and a second run the same day
// changes nothing.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "fixtures/common/TreeListing.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/GitWorkspaces.h"
#include "fixtures/database/DatabaseTesting.h"
#include "fixtures/database/TableChanges.h"

#include <QDate>
#include <QDateTime>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace lu_test;

// Adds ways to plant files of a chosen age, to list the root before and after a run, and to end
// the program by closing its input, which is when the clean-up runs.
class WebLiveStdioHousekeeping : public WebLiveStdioDesigner {
 protected:
  // The outside folder is a sibling of the root, so removing the root would leave it behind.
  void TearDown() override {
    fs::remove_all(Outside());
    WebLiveStdioDesigner::TearDown();
  }
  std::string At(const std::string& path) const { return Root.string() + "/" + path; }
  // Appends to the root's own name: a root "/tmp/a" gives "/tmp/a-outside", which no walk of the
  // root meets except through a link.
  fs::path Outside() const { return Root.string() + "-outside"; }
  // The time is set after the content, because writing would make the file new again.
  void File(const std::string& path, int64_t secondsAgo, const std::string& content = "x") const {
    WriteText(At(path), content);
    TouchAt(At(path), QDateTime::currentSecsSinceEpoch() - secondsAgo);
  }
  // The folder name "delme-YYYY-MM-DD-..." of a day before today.
  static std::string DatedTemp(int daysAgo, const std::string& rest) {
    // An empty rest leaves the name ending in "-", which Listing uses as the prefix of all of
    // today's folders.
    return "delme-" + QDate::currentDate().addDays(-daysAgo).toString("yyyy-MM-dd").toStdString() + "-" + rest;
  }
  // The tree but for what the session writes as it goes: its logs, the databases (compared on
  // their own) and the folders that today's deletions use while they run.
  std::set<std::string> Listing() const {
    std::set<std::string> listing = WithoutPaths(TreeListing(Root), {"logs", "databases", "stderr.txt"});
    const std::string today = "datax/_temp/" + DatedTemp(0, "");
    for (auto at = listing.begin(); at != listing.end();)
      at = at->rfind(today, 0) == 0 ? listing.erase(at) : std::next(at);
    return listing;
  }
  static std::set<std::string> Names(const std::string& body) {
    rapidjson::Document document;
    document.Parse(body.c_str(), body.size());
    std::set<std::string> names;
    if (!document.IsObject() || !document.HasMember("data") || !document["data"].HasMember("workspaces")) {
      // The function returns a value, so a fatal assertion can't be used in it. It records the
      // failure and returns an empty set, which the caller's comparison then rejects too.
      ADD_FAILURE() << body;
      return names;
    }
    for (const auto& name : document["data"]["workspaces"].GetArray()) names.insert(name.GetString());
    EXPECT_EQ(document["data"]["builds"].GetArray().Size(), 0u) << body;
    EXPECT_FALSE(document["data"].HasMember("message")) << body;
    return names;
  }
  // Ends the program by closing its input; it answers nothing more and exits cleanly.
  void CloseSession(PipeClient& client) {
    // Reading to the end of the output comes before waiting for the exit, so the clean-up is over
    // when this returns and the tree can be listed.
    client.CloseInput();
    EXPECT_EQ(client.ReadToEnd(), "");
    EXPECT_EQ(client.WaitForExit(), 0) << lu_test::FileText((Root / "stderr.txt").string());
  }
};

TEST_F(WebLiveStdioHousekeeping, TheConsoleTidiesWorkspacesAndUsersAndTheEndOfInputTheRoot) {
  const std::string super = At("databases/superadmin.db");
  const std::string users = At("databases/authentication.db");
  // Ann's last login is years old and Bob's is six days before the run, computed by SQLite so that
  // it stays recent whenever the test runs. Only Ann may be deactivated.
  Sqlite3(super,
          "insert into superadmin (id, username, displayName, externalLogin, isADGroup, active, lastLogin) values "
          "(2, 'ann', 'Ann', 'aadlogin:{a}', 0, 1, '2021-01-01T00:00:00Z'), "
          "(3, 'bob', 'Bob', 'aadlogin:{b}', 0, 1, strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-6 day'));");
  // Both users have the same old login and differ in extraCode: u2 has none and is deactivated, u3
  // has one and stays active.
  Sqlite3(users,
          "insert into user (id, organizationID, login, externalLogin, extraCode, active, lastLogin) values "
          "(2, 1, 'u2', 'aadlogin:{u2}', null, 1, '2021-01-01T00:00:00Z'), "
          "(3, 1, 'u3', 'aadlogin:{u3}', 'x', 1, '2021-01-01T00:00:00Z');");
  const std::string prefix = "526F6F74";  // "Root", as the account is named
  {
    // The core lives only in this block, so it is gone before the program starts on the same root.
    TCoreOnRoot core(Root.string() + "/", DudizezAzevoz::atWebLive);
    MakeGitWorkspace(*core, prefix + "/app1");
    MakeGitWorkspace(*core, prefix + "/app2");
  }
  // The tree the clean-up finds: a link to a folder outside in an old temporary folder and among
  // the designer folders, an old cache behind it.
  fs::create_directories(Outside());
  std::ofstream(Outside() / "a.cache") << "outside";
  // At 400 days the file is older than anything planted inside the root, so a clean-up that
  // followed a link would be expected to delete it.
  TouchAt((Outside() / "a.cache").string(), QDateTime::currentSecsSinceEpoch() - 400 * 86400);
  // Three kinds of temporary folder are planted: one dated ten days back, which must go with the
  // link inside it, one dated three days back and one without a date, which must both stay.
  const std::string oldTemp = "datax/_temp/" + DatedTemp(10, "x");
  fs::create_directories(At(oldTemp + "/inner"));
  fs::create_directory_symlink(Outside(), At(oldTemp + "/inner/link"));
  fs::create_directories(At("datax/_temp/delme-misc"));
  fs::create_directories(At("datax/_temp/" + DatedTemp(3, "y")));
  fs::create_directories(At("datax/_org/_designer"));
  fs::create_directory_symlink(Outside(), At("datax/_org/_designer/link"));
  // This dataset is what keeps the designer folder "Sales" below, although the case differs. The
  // folder "gone" is just as old but has no dataset, so it is removed.
  fs::create_directories(At("datax/_datasets/sales"));
  File("datax/_datasets/bug/importedbug.marker", 0, "");
  // The designer folder ROOT/ws has this workspace and stays, while ROOT/nows has none and goes.
  fs::create_directories(At("workspaces/ROOT/ws"));
  // The folder of the super administrator's stored settings.
  fs::create_directories(At("workspaces/Root"));
  const int64_t day = 86400;
  // In the cache folder age decides for each file: the one of 40 days goes, the one written now
  // stays.
  File("datax/_org/_designer/ROOT/ws/m/LUNCache/old.cache", 40 * day);
  File("datax/_org/_designer/ROOT/ws/m/LUNCache/new.cache", 0);
  File("datax/_org/_designer/ROOT/ws/m/Sales/kept", 2 * day);
  File("datax/_org/_designer/ROOT/ws/m/gone/old", 2 * day);
  File("datax/_org/_designer/ROOT/nows/old", 2 * day);
  // Neither stranger nor newcomer has a folder under "workspaces". The stranger's file is two days
  // old and its folder goes; the newcomer's is one hour old and stays.
  File("datax/_org/_designer/stranger/ws/old", 2 * day);
  File("datax/_org/_designer/newcomer/ws/new", 3600);
  // This one is removed by the closing of app2, not by the clean-up, so it must be gone before the
  // first listing is taken.
  File("datax/_org/_designer/" + prefix + "/app2/m/LUNCache/a", 2 * day);

  auto client = Start();
  const std::string page = "&type=superadmin&subtype=workspace&";
  // The same stale-user request is refused here and succeeds after the login, so the login alone
  // makes the difference.
  const TExchange start[] = {
      {"stale users before the login", "&type=Advanced&task=DeactivateStaleUsers&",
       R"({"error":"Unauthorized superadmin access."})", ""},
      SuperAdminLogin(),
  };
  for (const TExchange& step : start) Exchange(*client, step);
  // After the login, which records its time.
  fs::copy_file(super, At("superadmin-before.db"));
  // The copies stay in the root, so the listings before and after the clean-up both hold them.
  fs::copy_file(users, At("authentication-before.db"));
  // The two refused renames come first and must leave app1 as it is for the real one. The second
  // close of app2 shows that the first one removed it.
  const TExchange steps[] = {
      {"a blank in the new name", page + "task=renameWorkspace&name=" + prefix + "%2Fapp1&newname=my%20ws&",
       R"({"error":"Workspace names can only contain alphanumeric characters (spaces are not allowed).\n"})", ""},
      {"a missing workspace renamed", page + "task=renameWorkspace&name=" + prefix + "%2Fnone&newname=app4&",
       R"({"error":"Unable to rename the workspace directory.\n"})", ""},
      {"the rename", page + "task=renameWorkspace&name=" + prefix + "%2Fapp1&newname=app3&",
       R"({"data":{"success":true}})", ""},
      {"the close", page + "task=closeWorkspace&name=" + prefix + "%2Fapp2&", R"({"data":{"success":true}})", ""},
      {"closing it again", page + "task=closeWorkspace&name=" + prefix + "%2Fapp2&",
       R"({"error":"Workspace doesn't exist: )" + prefix + R"(\/app2\n"})", ""},
      {"stale users", "&type=Advanced&task=DeactivateStaleUsers&", R"({"data":"Consider it done."})", ""},
  };
  // Asked before the steps run. If the two workspaces aren't there, the test stops, since each
  // later answer depends on them.
  ASSERT_EQ(Names(AskJson(*client, "the workspaces", page + "task=getInfo&").body),
            (std::set<std::string>{prefix + "/app1", prefix + "/app2"}));
  for (const TExchange& step : steps) Exchange(*client, step);
  EXPECT_EQ(Names(AskJson(*client, "the workspaces left", page + "task=getInfo&").body),
            std::set<std::string>{prefix + "/app3"});
  // An entry is the row's id and the changed column, so exactly one field of one row may differ
  // from the copy.
  EXPECT_EQ(TableChanges(super, At("superadmin-before.db"), "superadmin"), std::vector<std::string>{"2:active"});
  EXPECT_EQ(TableChanges(users, At("authentication-before.db"), "user"), std::vector<std::string>{"2:active"});
  EXPECT_FALSE(fs::exists(At("datax/_org/_designer/" + prefix + "/app2"))) << "closed with its caches";

  // Taken after the last request, so whatever differs later is the work of the clean-up.
  const std::set<std::string> before = Listing();
  CloseSession(*client);
  const std::string today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
  // The exact set is compared, so one deletion too many fails as surely as one too few. Besides
  // the removals, only two marker files are new, one of them named after the day.
  std::set<std::string> expected = WithoutPaths(
      before, {oldTemp, "datax/_org/_designer/ROOT/ws/m/LUNCache/old.cache", "datax/_org/_designer/ROOT/ws/m/gone",
               "datax/_org/_designer/ROOT/nows", "datax/_org/_designer/stranger"});
  expected.insert("datax/_temp/" + today + ".cleanup.marker 0");
  expected.insert("datax/_temp/create.cleanup.marker.create 0");
  EXPECT_EQ(Listing(), expected);
  // Two links led to this file, one of them in a folder that was deleted, so links are removed or
  // passed over but not followed.
  EXPECT_EQ(FileText(Outside() / "a.cache"), "outside");
  EXPECT_EQ(SessionLogs().find("Error: DailyCleanup"), std::string::npos);

  // The day's clean-up has run: a second run finds nothing to do.
  File("datax/_org/_designer/stranger/ws/old", 2 * day);
  // The first run removed this very folder, so its survival now shows that the second run skipped
  // the work and did not merely find nothing old.
  const std::set<std::string> again = Listing();
  auto second = Start();
  CloseSession(*second);
  EXPECT_EQ(Listing(), again);
}

}  // namespace

namespace {

using namespace lu_test;

class WebLiveStdioHousekeepingEndUser : public WebLiveStdioReleasedToEndUser {};

// Each "Advanced" task checks its own access: an end user reaches neither.
TEST_F(WebLiveStdioHousekeepingEndUser, AnEndUserReachesNoAdvancedTask) {
  auto client = Start();
  // The set-up of the instance has to precede the login. The first two tasks refuse with different
  // errors, one asking for a super administrator and the other for a designer, while an unknown
  // task is reported by its name.
  const TExchange steps[] = {
      {"the set-up of the instance", "&type=.init&environment=prod&instance=i1&orgcode=org&tag=e2e&",
       R"({"data":{"success":true}})", ""},
      {"the end user's login",
       "&type=login&task=enduser&orgcode=org&login=user&pass=" + std::string(UserPassword) +
           "&clientaddress=127.0.0.1&",
       R"({"data":{"success":true}})", ""},
      {"stale users", "&type=Advanced&task=DeactivateStaleUsers&", R"({"error":"Unauthorized superadmin access."})",
       ""},
      {"the favourite mapping", "&type=Advanced&task=FixUserFavorites&subtask=getmapping&",
       R"({"error":"Unauthorized designer request."})", ""},
      {"an unknown task", "&type=Advanced&task=Other&", R"({"error":"Invalid URL parameters: Advanced: Other"})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EndSession(*client);
}

}  // namespace
