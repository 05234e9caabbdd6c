// The diagnostics of a running server through the program's pipe: a super administrator downloads the
// process's audit log and the telemetry events it kept, which no one else may read, and the designer's
// profile store.

#include "fixtures/program/WebLiveStdioFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace lu_test;
using testing::MatchesRegex;

// This process's audit log file as the writer left it.
std::string AuditLogText(const fs::path& root) {
  std::string text;
  for (const auto& entry : fs::recursive_directory_iterator(root / "auditlogs"))
    if (entry.is_regular_file()) text += lu_test::ReadText(entry.path());
  return text;
}

// The value of "task" in the entry of every line of an audit log; "<not JSON>" for a line that is none.
std::vector<std::string> AuditTasks(const std::string& text) {
  std::vector<std::string> tasks;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    rapidjson::Document record;
    record.Parse(line.c_str(), line.size());
    const bool readable = !record.HasParseError() && record.IsObject() && record.HasMember("entry") &&
                          record["entry"].HasMember("task") && record["entry"]["task"].IsString();
    tasks.push_back(readable ? record["entry"]["task"].GetString() : "<not JSON>");
  }
  return tasks;
}

// The event names of the envelopes of a telemetry log; "<not an array>" when it is none.
std::vector<std::string> TelemetryEventNames(const std::string& text) {
  rapidjson::Document events;
  events.Parse(text.c_str(), text.size());
  if (events.HasParseError() || !events.IsArray()) return {"<not an array>"};
  std::vector<std::string> names;
  for (const rapidjson::Value& event : events.GetArray()) names.push_back(event["data"]["baseData"]["name"].GetString());
  return names;
}

class WebLiveStdioDiagnostics : public WebLiveStdioDesigner {
 protected:
  static constexpr const char* AuditLogRequest = "&type=Advanced&task=DownloadSessionAuditLog&";
  static constexpr const char* TelemetryRequest = "&type=Advanced&task=DownloadTelemetryLog&";
  static std::string SettingsSave(const std::string& oldText, const std::string& newText) {
    return "&type=superadmin&subtype=editfile&task=set&file=ServerSettings.json&old=" + Escaped(oldText) +
           "&new=" + Escaped(newText) + "&";
  }
};

TEST_F(WebLiveStdioDiagnostics, ASuperAdministratorDownloadsTheAuditLogAndTheKeptTelemetryEvents) {
  fs::create_directories(Root / "auditlogs");
  const std::string kept = R"({"DefaultEnvironment": "_legacy", "TelemetryDestination": "memory"})";
  const std::string off = R"({"DefaultEnvironment": "_legacy", "TelemetryDestination": "memory", )"
                          R"("SendTelemetryData": false})";
  std::ofstream(Root / "databases" / "ServerSettings.json") << kept;
  auto client = Start();
  LogIn(*client);
  {
    const ReplyFrame log = client->Request(AuditLogRequest);
    CheckFrame(log, "the audit log", "application/octet-stream", "");
    EXPECT_EQ(AuditTasks(log.body), (std::vector<std::string>{"Superadmin login"})) << log.body;
  }
  {
    const ReplyFrame events = client->Request(TelemetryRequest);
    CheckFrame(events, "no telemetry yet", "application/json", "");
    EXPECT_EQ(events.body, "[]");
  }
  // Switching telemetry off is the last event the server reports.
  Exchange(*client, {"the settings set-up", "&type=.init&workspace=_none&tag=t1&", R"({"data":{"success":true}})", ""});
  AskJson(*client, "telemetry off", SettingsSave(kept, off));
  {
    const ReplyFrame events = client->Request(TelemetryRequest);
    CheckFrame(events, "the kept events", "application/json", "");
    EXPECT_EQ(TelemetryEventNames(events.body), (std::vector<std::string>{"Telemetry.Off"})) << events.body;
  }
  const ReplyFrame log = client->Request(AuditLogRequest);
  EXPECT_EQ(AuditTasks(log.body), (std::vector<std::string>{"Superadmin login", "Change server settings"})) << log.body;
  EndSession(*client);
  EXPECT_EQ(AuditLogText(Root), log.body) << "the whole file as it stood";
}

// The viewer's actions are events of the end user's application: each names the application, the
// session and the dashboard shown when its request ends.
TEST_F(WebLiveStdioDiagnostics, TheViewersActionsAreKeptAsEventsOfTheApplication) {
  std::ofstream(Root / "databases" / "ServerSettings.json")
      << R"({"DefaultEnvironment": "_legacy", "TelemetryDestination": "memory"})";
  auto client = StartDesignerSession();
  AskJson(*client, "a dashboard shown", "&type=changeDashboard&");
  AskJson(*client, "every filter reset", "&type=dofilter&dofilter=*filter*&value=resetall&");
  AskJson(*client, "another language", "&type=projectinfo&locale=de&");
  AskJson(*client, "the same language again", "&type=projectinfo&locale=de&");
  // Each request of a bundle reports as a request of its own.
  const std::string resets = R"(["&type=dofilter&dofilter=*filter*&value=resetall&",)"
                             R"("&type=dofilter&dofilter=*filter*&value=resetall&"])";
  AskJson(*client, "two resets in one bundle", "&type=json-bundle&params=" + Escaped(resets) + "&");
  const ReplyFrame events = client->Request(TelemetryRequest);
  CheckFrame(events, "the kept events", "application/json", "");
  EXPECT_EQ(TelemetryEventNames(events.body),
            (std::vector<std::string>{"Dashboard.View", "Dashboard.ResetFilters", "Localization.ChangeLanguage",
                                      "Dashboard.ResetFilters", "Dashboard.ResetFilters"}))
      << events.body;
  rapidjson::Document parsed;
  parsed.Parse(events.body.c_str(), events.body.size());
  ASSERT_TRUE(parsed.IsArray() && parsed.Size() == 5u) << events.body;
  for (const rapidjson::Value& event : parsed.GetArray()) {
    const rapidjson::Value& properties = event["data"]["baseData"]["properties"];
    for (const char* name : {"OpenedApp", "LocalUserId", "SessionId", "DashboardName", "DashboardId", "ProcessGraphs"})
      EXPECT_TRUE(properties.HasMember(name)) << name << ": " << events.body;
  }
  const rapidjson::Value& language = parsed[2]["data"]["baseData"]["properties"];
  EXPECT_STREQ(language["ProductLanguageNew"].GetString(), "de") << events.body;
  EndSession(*client);
}

TEST_F(WebLiveStdioDiagnostics, WithoutAnAuditLogFolderThereIsNothingToDownload) {
  auto client = Start();
  LogIn(*client);
  Exchange(*client, {"the audit log", AuditLogRequest, R"({"error":"This process writes no audit log."})", ""});
  EndSession(*client);
}

// The profile of the timings is the super administrator's own: a designer is told where the profiler
// runs and, while timings are off, the link that opens it on that profile.
TEST_F(WebLiveStdioDiagnostics, TheDesignersProfileStoreComesWithTheSettingsStores) {
  std::ofstream(Root / "databases" / "ServerSettings.json")
      << R"({"DefaultEnvironment": "_legacy", "Environments": ["prod", "VI-Vadedide"],)"
         R"( "MailSettings": {"BaseUrlOverride": "https://bi.example/lumora"}})";
  auto client = StartDesignerSession();
  const ReplyFrame listed = AskJson(*client, "a request that changes no settings", "&type=projectinfo&");
  EXPECT_EQ(JsonRaw(listed.body, {"stores", "profile"}), "<missing>") << listed.body;

  const ReplyFrame changed = AskJson(*client, "a change of the settings", "&type=DeleteUnusedReferences&");
  // The profile file's name is encoded once more as the link's parameter.
  const std::string profile = JsonRaw(changed.body, {"stores", "profile"});
  EXPECT_THAT(profile,
              MatchesRegex(R"(\{"timings":false,"hasProfilerEnvironment":true,)"
                           R"("start":"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}",)"
                           R"("profilerUrl":"https://bi\.example/lumora/\?impersonate=&viewer=1&)"
                           R"(environment=VI-Vadedide&profiler-file=1%5Fprofile%2Ecsv&module=VI-Vadedide"\})"))
      << changed.body;
  EndSession(*client);
}

// An end user may neither read every user's actions nor the server's telemetry; the refusal ends
// the session.
class WebLiveStdioDiagnosticsRefused : public WebLiveStdioReleasedToEndUser {};

TEST_F(WebLiveStdioDiagnosticsRefused, AnEndUserGetsNeitherDownload) {
  fs::create_directories(Root / "auditlogs");
  for (const char* task : {"DownloadSessionAuditLog", "DownloadTelemetryLog"}) {
    auto client = Start();
    LogInEndUser(*client);
    const TExchange steps[] = {
        {"the download", "&type=Advanced&task=" + std::string(task) + "&",
         R"({"error":"Unauthorized superadmin access."})", ""},
        {"the session afterwards", "&type=applicationlist&", R"({"error":"Invalid Session"})", "410"},
    };
    for (const TExchange& step : steps) Exchange(*client, step);
    EndSession(*client);
  }
  auto anonymous = Start();
  Exchange(*anonymous, {"no login", "&type=Advanced&task=DownloadSessionAuditLog&",
                        R"({"error":"Unauthorized superadmin access."})", ""});
  EndSession(*anonymous);
}

}  // namespace
