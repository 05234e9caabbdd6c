// The bug report request on a real report share: what is refused before anything is written, and
// what the bug folder holds per data sensitivity.

#include "application/requests/UBugReportRequest.h"

#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "fixtures/common/FileText.h"
#include "data/UTableDatasource.h"
#include "fixtures/data/AuthDatabaseTesting.h"
#include "fixtures/service/LocalHttpServer.h"
#include "log/ULogging.h"
#include "json/UJSONRoutines.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

namespace {

using namespace DudizezAzevoz;
namespace fs = std::filesystem;
using lu_test::ReadText;
using testing::HasSubstr;

class BugReportRequest : public lu_test::AuthDatabaseTest {
 protected:
  void SetUp() override {
    AuthDatabaseTest::SetUp();
    fs::create_directories(Share());
    fs::create_directories(At("workspaces/alice/ws1"));
    std::ofstream(At("workspaces/alice/ws1/notes.txt")) << "workspace file";
  }
  std::string Share() const { return At("share/"); }
  TBugReportContext Context(bool loaded) {
    App->Opened = loaded;
    // As an opened application has it.
    if (loaded) App->GetTableItemOverrideDateTime(NoDependencyTracking)->setInput(TDateTime(45000.0));
    return TBugReportContext{Core.get(), App.get(), Share(), R"({"status":{"user":"Ann","count":2,"flag":true}})",
                             ""};
  }
  static TRequestParameters Report(const std::string& sensitivity, const std::string& bugnumber = "123") {
    return {{"dataSensitivity", sensitivity}, {"bugnumber", bugnumber}, {"description", "It broke"},
            {"url", "http://host/app"},       {"callbackinfo", "cb"},   {"allowapi", "false"}};
  }
  // Every path below the folder, relative to it.
  static std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      names.insert(fs::relative(entry.path(), folder).string());
    return names;
  }
};

TEST_F(BugReportRequest, RefusedBeforeAnythingIsWritten) {
  const struct {
    const char* Name;
    TRequestParameters Params;
    std::string Reply;
  } rows[] = {
      {"no description", {{"dataSensitivity", "metadata"}, {"bugnumber", "1"}, {"allowapi", "false"}},
       R"({"result":false,"message":"Bug report failed. One of the mandatory fields was empty."})"},
      {"no bug number", {{"dataSensitivity", "metadata"}, {"description", "d"}, {"allowapi", "0"}},
       R"({"result":false,"message":"Bug report failed. One of the mandatory fields was empty."})"},
      {"a parent step", Report("metadata", ".."), R"({"result":false,"message":"Invalid bug number."})"},
      {"a path", Report("metadata", "a/b"), R"({"result":false,"message":"Invalid bug number."})"},
      {"out of the share", Report("metadata", "../x"), R"({"result":false,"message":"Invalid bug number."})"},
      {"no credentials",
       {{"dataSensitivity", "metadata"}, {"allowapi", "true"}, {"requester", "r"}, {"subject", "s"}, {"description", "d"}},
       R"({"result":false,"message":"Bug report failed. No credentials where found to report bug with."})"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(HandleReportBug(Context(true), row.Params), row.Reply) << row.Name;
    EXPECT_THAT(Listing(Share()), testing::IsEmpty()) << row.Name;
  }
  EXPECT_FALSE(fs::exists(At("x")));

  std::ofstream(Share() + "CorvellJiraApiKey.txt") << "u:p";
  EXPECT_EQ(HandleReportBug(Context(true), {{"dataSensitivity", "metadata"}, {"allowapi", "1"}, {"description", "d"}}),
            R"({"result":false,"message":"Bug report failed. One of the mandatory fields was empty."})");
  std::remove((Share() + "CorvellJiraApiKey.txt").c_str());

  EXPECT_EQ(lu_test::ErrorText([&] { HandleReportBug(Context(true), Report("secret")); }), "Invalid data sensitivity");
  TRequestParameters maybe = Report("metadata");
  maybe["allowapi"] = "maybe";
  EXPECT_FALSE(lu_test::ErrorText([&] { HandleReportBug(Context(true), maybe); }).empty());
  // The parameter is no optional one: its absence is no boolean either.
  maybe.erase("allowapi");
  EXPECT_EQ(lu_test::ErrorText([&] { HandleReportBug(Context(true), maybe); }), "Cannot convert '' to bool");
  EXPECT_THAT(Listing(Share()), testing::IsEmpty());

  TBugReportContext missing = Context(true);
  missing.ReportFolder = "";
  EXPECT_EQ(HandleReportBug(missing, Report("metadata")),
            R"({"result":false,"message":"Report bug path () does not exist, please create it or change the path )"
            R"(in ServerSettings.json"})");
}

TEST_F(BugReportRequest, MetadataHoldsTheTextAndTimings) {
  EXPECT_EQ(HandleReportBug(Context(true), Report("metadata")), R"({"result":true,"ticketid":""})");
  EXPECT_EQ(Listing(Share()), (std::set<std::string>{"123", "123/reportbuginfo.txt", "123/timings.txt"}));
  const std::string info = ReadText(Share() + "123/reportbuginfo.txt");
  EXPECT_EQ(info.rfind("http://host/app\r\n\r\ndescription:\r\nIt broke\r\n\r\nbuildnr:\t", 0), 0u) << info;
  EXPECT_THAT(info, testing::EndsWith("dataSensitivity:\tmetadata (Metadata)\r\n\r\n"
                                      "user\tAnn\r\ncount\t2\r\nflag\ttrue\r\n\r\ncb"));
  std::istringstream timings(ReadText(Share() + "123/timings.txt"));
  std::vector<std::string> steps;
  for (std::string line; std::getline(timings, line);) {
    ASSERT_TRUE(line.ends_with("\r")) << line;
    steps.push_back(line.substr(line.find(": ") + 2, line.size() - line.find(": ") - 3));
  }
  EXPECT_THAT(steps, testing::ElementsAre("Collect buginfo", "Create ticket", "Save text files", "Save LUN files"));

  // Without an application: the text only.
  EXPECT_EQ(HandleReportBug(Context(false), Report("metadata", "124")), R"({"result":true,"ticketid":""})");
  EXPECT_EQ(Listing(Share() + "124"), (std::set<std::string>{"reportbuginfo.txt"}));
}

TEST_F(BugReportRequest, TheScreenshotAsDecodedOrRawText) {
  TRequestParameters params = Report("applicationAndScreenshot", "7");
  for (const auto& [img, stored] : {std::pair<std::string, std::string>{"data:image/png;base64,aGVsbG8=", "hello"},
                                    {"raw text", "raw text"}}) {
    params["img"] = img;
    EXPECT_EQ(HandleReportBug(Context(false), params), R"({"result":true,"ticketid":""})");
    EXPECT_EQ(ReadText(Share() + "7/screenshot.png"), stored) << img;
  }
  // The application's sensitivity carries no screenshot.
  params = Report("application", "8");
  params["img"] = "raw text";
  HandleReportBug(Context(false), params);
  EXPECT_FALSE(fs::exists(Share() + "8/screenshot.png"));
}

// Whoever reports names the workspace; the folder lookup refuses what it refuses, with the ticket.
TEST_F(BugReportRequest, TheNamedWorkspaceIsCopiedOrItsLookupFailsTheReport) {
  const struct {
    const char* Name;
    bool SuperAdmin;
    const char* Workspace;
    const char* Reply;
  } rows[] = {{"an end user", false, "alice/ws1", R"({"result":true,"ticketid":""})"},
              {"a super administrator", true, "alice/ws1", R"({"result":true,"ticketid":""})"},
              {"an invalid name", false, "../alice",
               R"({"result":false,"message":"Unexpected error: Not a valid workspace name.","ticketid":""})"},
              {"a missing workspace", false, "41/missing",
               R"({"result":false,"message":"Unexpected error: Workspace doesn't exist: 41\/missing","ticketid":""})"}};
  int n = 0;
  for (const auto& row : rows) {
    LogInAs("10", "1", false, row.SuperAdmin);
    const std::string bug = "w" + std::to_string(n++);
    TRequestParameters params = Report("sensitiveData", bug);
    params["workspace"] = row.Workspace;
    EXPECT_EQ(HandleReportBug(Context(true), params), row.Reply) << row.Name;
    const bool copied = std::string(row.Reply).find("true") != std::string::npos;
    EXPECT_EQ(fs::exists(Share() + bug + "/workspace/notes.txt"), copied) << row.Name;
    for (const std::string& name : Listing(Share() + bug)) EXPECT_FALSE(name.ends_with(".orig")) << row.Name;
  }
}

TEST_F(BugReportRequest, ASecondReportReplacesTheTextAndKeepsTheCopies) {
  fs::create_directories(Share() + "9");
  std::ofstream(Share() + "9/Sessionlog.txt") << "older log";
  std::ofstream(Share() + "9/reportbuginfo.txt") << "older text";
  EXPECT_EQ(HandleReportBug(Context(false), Report("sensitiveData", "9")), R"({"result":true,"ticketid":""})");
  EXPECT_EQ(ReadText(Share() + "9/Sessionlog.txt"), "older log");
  EXPECT_THAT(ReadText(Share() + "9/reportbuginfo.txt"), HasSubstr("It broke"));
}

TEST_F(BugReportRequest, ATableNameThatIsNoFileNameIsLeftOut) {
  AddTable<TTableDatasourceOld>("../x");
  TakeCollectedLogMessages();
  EXPECT_EQ(HandleReportBug(Context(true), Report("sensitiveData", "t")), R"({"result":true,"ticketid":""})");
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains("Error: Table name is not a file name: ../x"));
  EXPECT_FALSE(fs::exists(Share() + "t/x.lun"));
  EXPECT_FALSE(fs::exists(Share() + "x.lun"));
  EXPECT_TRUE(fs::exists(Share() + "t/LUNCache/overridenow.txt"));
}

TEST_F(BugReportRequest, AnIssueKeyThatIsNoFolderName) {
  lu_test::LocalHttpServer tracker([](const lu_test::TSeenRequest& request) -> std::optional<std::string> {
    if (request.Path == "/rest/api/2/issue/") return lu_test::LocalHttpServer::Reply(201, "Created", R"({"key":"../x"})");
    return lu_test::LocalHttpServer::Reply(200, "OK", "{}");
  });
  std::ofstream(Share() + "CorvellJiraApiKey.txt") << "u:p";
  TBugReportContext context = Context(false);
  context.IssueTrackerUrl = tracker.Url("/rest/api/2/issue/");
  TRequestParameters params = Report("metadata", "");
  params["allowapi"] = "true";
  params["requester"] = "r";
  params["subject"] = "s";
  EXPECT_EQ(HandleReportBug(context, params), R"({"result":false,"message":"Invalid bug number.","ticketid":"..\/x"})");
  EXPECT_EQ(Listing(Share()), (std::set<std::string>{"CorvellJiraApiKey.txt"}));
  EXPECT_FALSE(fs::exists(At("x")));
}

// A table whose load leaves it without data: asking for its data breaks an invariant.
struct TTableWithoutData : TTableDatasourceOld {
  bool LoadData() override { return false; }
};

// Once the ticket exists every failure, a broken invariant too, is answered with its key.
TEST_F(BugReportRequest, AFailureWhileTheFolderIsWrittenNamesTheTicket) {
  lu_test::LocalHttpServer tracker([](const lu_test::TSeenRequest& request) -> std::optional<std::string> {
    if (request.Path == "/rest/api/2/issue/") return lu_test::LocalHttpServer::Reply(201, "Created", R"({"key":"PM-1"})");
    return lu_test::LocalHttpServer::Reply(200, "OK", "{}");
  });
  std::ofstream(Share() + "CorvellJiraApiKey.txt") << "u:p";
  AddTable<TTableWithoutData>("NoData");
  TBugReportContext context = Context(true);
  context.IssueTrackerUrl = tracker.Url("/rest/api/2/issue/");
  TRequestParameters params = Report("sensitiveData", "");
  params["allowapi"] = "true";
  params["requester"] = "r";
  params["subject"] = "s";
  std::string reply;
  EXPECT_EQ(lu_test::ErrorText([&] { reply = HandleReportBug(context, params); }), "(no exception)");
  EXPECT_THAT(reply, testing::StartsWith(R"({"result":false,"message":"Unexpected error: )"));
  EXPECT_THAT(reply, testing::EndsWith(R"(","ticketid":"PM-1"})"));
  EXPECT_TRUE(fs::exists(Share() + "PM-1/reportbuginfo.txt"));
}

TEST_F(BugReportRequest, CheckReportBugPath) {
  EXPECT_EQ(HandleCheckReportBugPath(Share()), R"({"hasvalidpath":true,"hasapi":false})");
  std::ofstream(Share() + "CorvellJiraApiKey.txt") << "u:p";
  EXPECT_EQ(HandleCheckReportBugPath(Share()), R"({"hasvalidpath":true,"hasapi":true})");
  EXPECT_EQ(HandleCheckReportBugPath(At("absent/")), R"({"hasvalidpath":false,"hasapi":false})");
  EXPECT_EQ(HandleCheckReportBugPath(""), R"({"hasvalidpath":false,"hasapi":false})");
}

TEST_F(BugReportRequest, SnapshotFileAndItsAbsence) {
  App->FileName = At("ws/apps.lup");
  fs::create_directories(At("ws"));
  EXPECT_EQ(OpenProjectSnapshot(*App), R"({"succes":false,"reason":"no snapshot file found"})");
  fs::create_directories(At("ws/buginfo"));
  std::ofstream(At("ws/buginfo/notes.txt")) << "x";
  EXPECT_EQ(FindSnapshotFile(At("ws/buginfo/")), "");
  EXPECT_EQ(OpenProjectSnapshot(*App), R"({"succes":false,"reason":"no snapshot file found"})");
  std::ofstream(At("ws/buginfo/bugreport.snapshot")) << "no container";
  EXPECT_EQ(FindSnapshotFile(At("ws/buginfo/")), "bugreport.snapshot");
  EXPECT_FALSE(lu_test::ErrorText([&] { OpenProjectSnapshot(*App); }).empty());
  EXPECT_EQ(FindSnapshotFile(At("absent/")), "");
}

}  // namespace

namespace {

using namespace DudizezAzevoz;

class BugInformation : public lu_test::WebItemsFixture {};

// The controls listed are those of the dashboard's filters that affect it: a filter that selects
// nothing restricts nothing.
TEST_F(BugInformation, ListsTheControlsOfTheFiltersThatAffectTheDashboard) {
  AddView("Chart", {"TYP"});
  auto* types = lu_test::AddControlOn<TFilterListBox>(*T1, "Types", Column("TYP"));
  types->SetSelectedValues({"num"}, StandardFormatSettings);
  auto* values = lu_test::AddControlOn<TFilterListBox>(*T1, "Values", Column("VAL"));
  Board->FiltersRight.FiltersList.push_back({{types->UID(), types->Name()}});
  Board->FiltersRight.FiltersList.push_back({{values->UID(), values->Name()}});
  App.Opened = true;
  const std::string info = BugInformationText(&App, {{"dataSensitivity", "metadata"}}, "{}");
  const size_t controls = info.find("Controls:\r\n");
  ASSERT_NE(controls, std::string::npos) << info;
  const std::string lines = info.substr(controls, info.find("\r\n\r\n", controls) - controls);
  EXPECT_EQ(lines.substr(0, lines.find('\t')), "Controls:\r\n" + types->ListName() + ":") << info;
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << info;
}

}  // namespace
