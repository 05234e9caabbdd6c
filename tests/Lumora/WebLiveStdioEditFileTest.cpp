// The console's file editor through the program's pipe: the server settings read, saved with effect
// at once on the attribute log, a stale copy answered "desync", a refused change, and the files the
// editor must not open.

#include "fixtures/program/WebLiveStdioFixture.h"

#include <gtest/gtest.h>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>

namespace {

using namespace lu_test;

class WebLiveStdioEditFile : public WebLiveStdioDesigner {
 protected:
  // The text as a JSON string.
  static std::string Quoted(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
  }
  static std::string Save(const std::string& oldText, const std::string& newText) {
    return "&type=superadmin&subtype=editfile&task=set&file=ServerSettings.json&old=" + Escaped(oldText) +
           "&new=" + Escaped(newText) + "&";
  }
};

TEST_F(WebLiveStdioEditFile, ASuperAdministratorEditsTheServerSettings) {
  fs::create_directories(Root / "auditlogs");
  const std::string original = FileText(Root / "databases" / "ServerSettings.json");
  const std::string saved = R"({"DefaultEnvironment": "_legacy", "EnableAttrLog": true})";
  const std::string refused = R"({"DefaultEnvironment": "_legacy", "ReportBugPath": "/no/such/folder"})";
  auto client = Start();
  const TExchange steps[] = {
      {"the login",
       "&type=login&task=superadmin&username=root&clientaddress=127.0.0.1&pass=" + std::string(Password) + "&",
       R"({"data":{"success":true}})", ""},
      {"the settings", "&type=superadmin&subtype=editfile&task=get&file=ServerSettings.json&",
       R"({"data":{"data":)" + Quoted(original) + R"(,"success":true}})", ""},
      {"the save", Save(original, saved), R"({"data":{"data":)" + Quoted(saved) + "}}", ""},
      {"a second save from the old copy", Save(original, saved),
       R"({"data":{"data":)" + Quoted(saved) + R"(,"message":"desync"}})", ""},
      {"a change the check refuses", Save(saved, refused),
       R"({"error":"'ReportBugPath' directory \/no\/such\/folder does not exists.\n"})", ""},
      {"the simple settings of a text file", "&type=superadmin&subtype=simplesettings&task=get&file=notes.txt&",
       R"({"error":"invalid file\n"})", ""},
      {"a database as a picture",
       "&type=superadmin&subtype=simplesettings&task=get&file=superadmin.db&fileType=image&",
       R"({"error":"invalid file\n"})", ""},
      {"a database in the editor", "&type=superadmin&subtype=editfile&task=get&file=superadmin.db&fileType=image&",
       R"({"error":"invalid file for edit file\n"})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  // The next request that opens a database is in the attribute log, which the saved settings switched on.
  AskJson(*client, "the accounts", "&type=superadmin&subtype=superadmins&task=getInfo&");
  EndSession(*client);

  EXPECT_EQ(FileText(Root / "databases" / "ServerSettings.json"), saved);
  EXPECT_FALSE(fs::exists(Root / "databases" / "ServerSettings.json.lock"));
  const std::string logs = SessionLogs();
  const size_t save = logs.find("task=set&file=ServerSettings.json");
  const size_t attribute = logs.find("Attr: Open database");
  ASSERT_NE(save, std::string::npos) << logs;
  ASSERT_NE(attribute, std::string::npos) << logs;
  EXPECT_GT(attribute, save) << logs;
  std::string audit;
  for (const auto& entry : fs::recursive_directory_iterator(Root / "auditlogs"))
    if (entry.is_regular_file()) audit += FileText(entry.path());
  EXPECT_NE(audit.find(R"("task":"Change server settings")"), std::string::npos) << audit;
  EXPECT_EQ(audit.find("ReportBugPath"), std::string::npos) << audit;
}

// Switching telemetry on is a telemetry event of the session itself: a set-up session has the id it
// is sent under, so the save answers as any other.
TEST_F(WebLiveStdioEditFile, SwitchingTelemetryOnInASetUpSessionSavesAndAnswers) {
  const std::string original = FileText(Root / "databases" / "ServerSettings.json");
  const std::string saved =
      R"({"DefaultEnvironment": "_legacy", "SendTelemetryData": true, "TelemetryDestination": "memory"})";
  auto client = StartDesignerSession();
  Exchange(*client, {"the save", Save(original, saved), R"({"data":{"data":)" + Quoted(saved) + "}}", ""});
  EndSession(*client);
  EXPECT_EQ(FileText(Root / "databases" / "ServerSettings.json"), saved);
}

// A console that never set up its tab has no session to name in the telemetry event of the switch:
// the save answers all the same, without the event.
TEST_F(WebLiveStdioEditFile, SwitchingTelemetryOffInATabNeverSetUpSavesAndAnswers) {
  const std::string original = FileText(Root / "databases" / "ServerSettings.json");
  const std::string saved =
      R"({"DefaultEnvironment": "_legacy", "SendTelemetryData": false, "TelemetryDestination": "memory"})";
  auto client = Start();
  LogIn(*client);
  Exchange(*client, {"the save", Save(original, saved), R"({"data":{"data":)" + Quoted(saved) + "}}", ""});
  EndSession(*client);
  EXPECT_EQ(FileText(Root / "databases" / "ServerSettings.json"), saved);
}

// The JSON check reads up to a zero byte; a text holding one is refused before anything is written,
// a missing file not even created, and the console goes on.
TEST_F(WebLiveStdioEditFile, AJsonTextWithAZeroByteIsRefused) {
  const std::string original = FileText(Root / "databases" / "ServerSettings.json");
  const std::string tail("\0{garbage", 9);
  const std::string refused = R"({"error":"Cannot save: the JSON text holds a zero byte.\n"})";
  const auto save = [](const char* subtype, const char* file, const std::string& oldText, const std::string& newText) {
    return "&type=superadmin&subtype=" + std::string(subtype) + "&task=set&file=" + file + "&old=" + Escaped(oldText) +
           "&new=" + Escaped(newText) + "&";
  };
  auto client = Start();
  LogIn(*client);
  const TExchange steps[] = {
      {"the simple settings", save("simplesettings", "ServerSettings.json", original, original + tail), refused, ""},
      {"the file editor", save("editfile", "ServerSettings.json", original, original + tail), refused, ""},
      {"a new file", save("editfile", "new.json", "", "{}" + tail), refused, ""},
      {"the settings still", "&type=superadmin&subtype=editfile&task=get&file=ServerSettings.json&",
       R"({"data":{"data":)" + Quoted(original) + R"(,"success":true}})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EndSession(*client);
  EXPECT_EQ(FileText(Root / "databases" / "ServerSettings.json"), original);
  EXPECT_FALSE(fs::exists(Root / "databases" / "new.json"));
}

}  // namespace
