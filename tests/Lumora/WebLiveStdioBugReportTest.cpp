// A bug reported by an end user through the program's pipe against a stand-in issue tracker, then
// imported by a super administrator in another run, who opens it and restores the reporter's
// dashboard state.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "fixtures/database/DatabaseTesting.h"
#include "fixtures/service/LocalHttpServer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace lu_test;
using testing::HasSubstr;

// Checks a bug report's whole journey by running the program three times over one directory tree.
// The first run files the report as an end user, the second imports it as a super administrator,
// and the third opens the imported workspace. The runs share only what lies on disk below Root, so
// each block depends on the files the block before it left. The tracker's issue key, PM-77, ties
// them together: it names the report's folder, the data set and the workspace.
class WebLiveStdioBugReport : public WebLiveStdioReleasedToEndUser {
 protected:
  void SetUp() override {
    WebLiveStdioReleasedToEndUser::SetUp();
    // The folder has to exist first, because an ofstream creates a file but not its parent
    // directories.
    fs::create_directories(Bugs());
    std::ofstream(Bugs() / "CorvellJiraApiKey.txt") << "reporter:secret";
    // Opening the stream truncates, so these settings replace any file of that name from the base
    // set-up. Tracker is a member and already constructed when SetUp runs, which is why its URL
    // can be written here. The temporary stream closes at the end of the statement, before any run
    // starts.
    std::ofstream(Root / "databases" / "ServerSettings.json")
        << R"({"DefaultEnvironment": "_legacy", "Environments": ["prod"], "ReportBugPath": ")" + Bugs().string() +
               R"(", "IssueTrackerIssueUrl": ")" + Tracker.Url("/rest/api/2/issue/") + R"("})";
  }
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    fs::create_directories(Root / "serverdata");
    // Tab-separated text: the header names columns A and B, and the two rows are (x, Register) and
    // (y, Pay). The table's attributes below use the same column names.
    std::ofstream(Root / "serverdata" / "events.csv") << "A\tB\nx\tRegister\ny\tPay\n";
    (void)workspace;
    AddServerTextTable(application, DataTable, "Data", "events.csv",
                       {{"A", AttributeA, idtString}, {"B", AttributeB, idtString}});
    // The first session asks for this dashboard by name with "dashboard=Board".
    application.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
  }
  fs::path Bugs() const { return Root / "Bugs"; }

  // Only the exact issue path is answered as a creation, with the key PM-77. Requests to other
  // paths get 200 and an empty object, so further calls about the issue succeed too.
  LocalHttpServer Tracker{[](const TSeenRequest& request) -> std::optional<std::string> {
    if (request.Path == "/rest/api/2/issue/") return LocalHttpServer::Reply(201, "Created", R"({"key":"PM-77"})");
    return LocalHttpServer::Reply(200, "OK", "{}");
  }};
};

TEST_F(WebLiveStdioBugReport, ReportedImportedAndRestored) {
  {
    // The front end's request lines, as the session log records them for the import.
    auto client = Start();
    const TExchange session[] = {
        {"the set-up of the instance", "type=.init&environment=prod&instance=i1&orgcode=org&tag=e2e&",
         R"({"data":{"success":true}})", ""},
        {"the end user's login",
         "type=login&task=enduser&orgcode=org&login=user&pass=" + std::string(UserPassword) + "&clientaddress=127.0.0.1&",
         R"({"data":{"success":true}})", ""},
        {"the application", "type=.configure&app=sales&",
         R"({"data":{"code":"sales","name":"Name of sales","AllowSaving":false}})", ""},
    };
    for (const TExchange& step : session) Exchange(*client, step);
    CheckFrame(client->Request("&type=changeDashboard&dashboard=Board&"), "the dashboard", "application/json", "");
    // The order goes from refusals to success. Leaving out allowapi gives the '' that cannot
    // become a bool. The missing workspace is reported inside "data" with result false, not as an
    // "error". Only the last request yields a ticket, and its id is the key the tracker sent.
    const TExchange steps[] = {
        {"the report paths", "&type=checkreportbugpath&", R"({"data":{"hasvalidpath":true,"hasapi":true}})", ""},
        {"a key outside the table", "&type=reportbug&dataSensitivity=secret&bugnumber=1&description=d&",
         R"({"error":"Invalid data sensitivity"})", ""},
        {"no answer on the issue", "&type=reportbug&dataSensitivity=metadata&bugnumber=1&description=d&",
         R"({"error":"Cannot convert '' to bool"})", ""},
        {"a workspace that does not exist",
         "&type=reportbug&dataSensitivity=sensitiveData&allowapi=false&bugnumber=w1&description=d&"
         "workspace=41%2Fmissing&",
         R"({"data":{"result":false,"message":"Unexpected error: Workspace doesn't exist: 41\/missing","ticketid":""}})",
         ""},
        {"an end user naming a workspace",
         "&type=reportbug&dataSensitivity=sensitiveData&allowapi=true&requester=u-17&subject=Broken&"
         "description=It%20broke&url=http%3A%2F%2Fhost%2Fapp&img=data%3Aimage%2Fpng%3Bbase64%2CiVBORw0K&"
         "callbackinfo=cb&workspace=alice%2Fws1&",
         R"({"data":{"result":true,"ticketid":"PM-77"}})", ""},
    };
    for (const TExchange& step : steps) Exchange(*client, step);
    EndSession(*client);
  }
  // The folder carries the tracker's key; the successful request sent no bugnumber.
  const fs::path bug = Bugs() / "PM-77";
  for (const char* name : {"reportbuginfo.txt", "Sessionlog.txt", "screenshot.png", "authentication.db",
                           "LUNCache/overridenow.txt", "LUNCache/Data.lun", "apps.lup", "bugreport.snapshot",
                           "apps.lup.cache", "timings.txt"})
    EXPECT_TRUE(fs::is_regular_file(bug / name)) << name;
  // Whoever reports names the workspace to copy.
  EXPECT_TRUE(fs::is_regular_file(bug / "workspace" / "resources" / "ApplicationSettings.json"));
  EXPECT_FALSE(fs::exists(bug / "apps.lup.orig"));
  // These six bytes are what the eight base64 characters after the comma of the img parameter
  // stand for. The hex escape ends at 89 because P is no hex digit.
  EXPECT_EQ(FileText(bug / "screenshot.png"), "\x89PNG\r\n");
  const std::string info = FileText(bug / "reportbuginfo.txt");
  // With position 0, rfind can match only at the start, so this is a prefix test. The prefix stops
  // after "buildnr:" and its tab, leaving the build number itself unchecked.
  EXPECT_EQ(info.rfind("http://host/app\r\n\r\ndescription:\r\nIt broke\r\n\r\nbuildnr:\t", 0), 0u) << info;
  EXPECT_THAT(info, HasSubstr("dataSensitivity:\tsensitiveData (Sensitive information)\r\n\r\ndashboardname:\t"));
  // The callbackinfo value closes the file, with no line break after it.
  EXPECT_THAT(info, testing::EndsWith("\r\n\r\ncb"));
  // The copied database holds one user under a substitute login with "-" as hash, not the login
  // "user" that reported, and one organisation.
  EXPECT_EQ(Sqlite3((bug / "authentication.db").string(),
                    "select login, passHash from user; select count(*) from organization"),
            "bug-user-login|-\n1\n");

  {
    auto client = Start();
    // Decoded, the refused name is "../Bugs/PM-77", which from the share leads back to the very
    // folder that exists. The refusal therefore comes from the form of the name and not from a
    // missing report.
    const TExchange steps[] = {
        {"the login",
         "&type=login&task=superadmin&username=root&clientaddress=127.0.0.1&pass=" + std::string(Password) + "&",
         R"({"data":{"success":true}})", ""},
        {"a path out of the share", "&type=superadmin&task=importbug&bug=..%2FBugs%2FPM-77&",
         R"({"error":"bug not found\n"})", ""},
        {"the import", "&type=superadmin&task=importbug&bug=PM-77&", R"({"data":{"workspace":"PM-77"}})", ""},
    };
    for (const TExchange& step : steps) Exchange(*client, step);
    EndSession(*client);
  }
  // A super administrator's session works as the organisation "_org": the reporter's organisation
  // folder of the data set is given that name here, as a developer does by hand.
  fs::copy(Root / "datax" / "_datasets" / "PM-77" / "org", Root / "datax" / "_datasets" / "PM-77" / "_org",
           fs::copy_options::recursive);
  {
    // The developer opens the imported workspace on its data set.
    auto client = Start();
    // The .init names both results of the import, the workspace and the data set, so it can only
    // follow the second run and the folder copy above.
    const TExchange steps[] = {
        {"the login",
         "&type=login&task=superadmin&username=root&clientaddress=127.0.0.1&pass=" + std::string(Password) + "&",
         R"({"data":{"success":true}})", ""},
        {"the imported workspace", "&type=.init&workspace=526F6F74%2FPM-77&dataset=PM-77&orgcode=org&designer=true&tag=e2e&",
         R"({"data":{"success":true}})", ""},
        // The module that no project row of the data set names: its access is the designer's.
        {"its application", "&type=.configure&app=hr&", R"({"data":{"code":"hr","name":"People","AllowSaving":true}})",
         ""},
        {"the reporter's state", "&type=Advanced&task=openprojectsnapshot&", R"({"data":{"succes":true}})", ""},
    };
    for (const TExchange& step : steps) Exchange(*client, step);
    EndSession(*client);
  }
  const fs::path dataset = Root / "datax" / "_datasets" / "PM-77";
  EXPECT_TRUE(fs::is_regular_file(dataset / "importedbug.marker"));
  EXPECT_TRUE(fs::is_regular_file(dataset / "org" / "LUNCache" / "Data.lun"));
  // The path contains "sales", the application the reporter had open, although the session above
  // configured "hr".
  EXPECT_TRUE(fs::is_regular_file(Root / "datax" / "org" / "_designer" / "526F6F74" / "PM-77" / "sales" / "PM-77" /
                                  "apps.lup.cache"));
  const fs::path imported = Root / "workspaces" / "526F6F74" / "PM-77";
  for (const char* name : {"apps.lup", "buginfo/reportbuginfo.txt", "buginfo/bugreport.snapshot",
                           "buginfo/screenshot.png", ".git/lu/importedbug.marker"})
    EXPECT_TRUE(fs::is_regular_file(imported / name)) << name;
  // In SQLite, freelist_count is the number of unused pages in the file. Zero means no freed page
  // remains that could still hold deleted rows, which empty log tables alone would not show.
  EXPECT_EQ(Sqlite3((dataset / "org" / "authentication.db").string(),
                    "select login, passHash, email from user; select count(*) from login_log; "
                    "select count(*) from db_log; pragma freelist_count"),
            "bug-user-login|-|bug-user-email\n0\n0\n0\n");
}

}  // namespace
