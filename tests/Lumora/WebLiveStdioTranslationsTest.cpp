// The workspace page's "generateTranslations" through "Lumora -weblive stdio": a child data server of
// the workspace's build writes the locale files of two applications, a translation added by hand
// survives the next run, and the workspace's end user sees it through the translation process.

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;
using testing::HasSubstr;
using testing::Not;

class WebLiveStdioTranslations : public WebLiveStdioDesigner {
 protected:
  void SetUp() override {
    WebLiveStdioDesigner::SetUp();
    using namespace DudizezAzevoz;
    const fs::path workspace = Root / "workspaces" / "alice" / "ws1";
    {
      TApplication other(nullptr);
      other.InitNewApplication();
      other.Modules.Modules.push_back(TModuleSettings{TUID::CreateUnique(), "extra", "Extra", "", "", ""});
      other.NavInfo().AddDashboard("Extra board", "extra", TUID::TreeRootId(), TUID());
      TFileStream file((workspace / "more.lup").string(), fmCreate);
      other.WriteProjectDocument(file, "BPLN", "", nullptr);
    }
    lu_test::WriteAuthenticationDatabase((Root / "databases" / "authentication.db").string(),
                                         std::string(lu_test::OneOrganizationAndUser) +
                                             lu_test::AccessibleProjectRow(1, "sales", "apps.lup") +
                                             lu_test::AccessibleProjectRow(2, "extra", "more.lup"));
    std::ofstream(workspace / "resources" / "ApplicationSettings.json")
        << R"({"fallbackLocale": "nl", "supportedLocales": ["en", "nl", "xx"]})";
    fs::create_directories(workspace / ".lu");
    // A development build runs the program itself as the child.
    std::ofstream(workspace / ".lu" / "buildver.txt") << "dev\n";
  }
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TNavInfo& nav = application.NavInfo();
    TDashboard* board = nav.AddDashboard("Q1 overview", "overview", TUID::TreeRootId(), Overview);
    auto chart = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    chart->FView->Settings.TableName.UID = application.MultiDataSet().GetGlobalTable()->UID();
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
  }
  fs::path Locales() const { return Root / "workspaces" / "alice" / "ws1" / "resources" / "locales"; }
  void Generate(PipeClient& client, const char* name) {
    const ReplyFrame reply =
        client.Request("&type=superadmin&subtype=workspace&task=generateTranslations&workspace=alice/ws1&");
    CheckFrame(reply, name, "application/json", "");
    // The empty body; what the generation logged comes with it.
    EXPECT_EQ(JsonRaw(reply.body, {"data"}), "null") << name;
  }

  const DudizezAzevoz::TUID Overview{0xDA7A, 0xD0};
};

TEST_F(WebLiveStdioTranslations, GeneratedFilesKeepTranslationsThatTheEndUserSees) {
  {
    auto client = Start();
    LogIn(*client);
    Exchange(*client, {"without a workspace", "&type=superadmin&subtype=workspace&task=generateTranslations&",
                       R"({"error":"Not a valid workspace name.\n"})", ""});
    Generate(*client, "the first run");
    EndSession(*client);
  }
  const std::string english = FileText(Locales() / "en.json");
  for (const char* text : {"\"Q1 overview\": \"Q1 overview\"", "\"Extra board\": \"Extra board\"", "\"Chart\": \"Chart\""})
    EXPECT_THAT(english, HasSubstr(text));
  EXPECT_THAT(FileText(Locales() / "nl.json"), HasSubstr("\"Q1 overview\": \"\""));
  EXPECT_TRUE(fs::exists(Locales() / "software" / "xx.json"));
  EXPECT_TRUE(fs::exists(Locales() / "software" / "template.json"));
  EXPECT_FALSE(fs::exists(Locales() / "software" / "nl.json"));

  // A translator's work, then a second run.
  std::string dutch = FileText(Locales() / "nl.json");
  const std::string empty = "\"Q1 overview\": \"\"";
  dutch.replace(dutch.find(empty), empty.size(), "\"Q1 overview\": \"Q1 overzicht\"");
  std::ofstream(Locales() / "nl.json", std::ios::binary | std::ios::trunc) << dutch;
  {
    auto client = Start();
    LogIn(*client);
    Generate(*client, "the second run");
    EndSession(*client);
  }
  EXPECT_EQ(FileText(Locales() / "nl.json"), dutch);

  // The workspace's application in its fallback locale "nl".
  auto client = Start();
  LogIn(*client);
  Exchange(*client, {"the set-up", "&type=.init&workspace=alice/ws1&designer=true&tag=e2e&", R"({"data":{"success":true}})", ""});
  Exchange(*client, {"the application", "&type=.configure&app=hr&",
                     R"({"data":{"code":"hr","name":"People","AllowSaving":true}})", ""});
  const ReplyFrame board = client->Request("&type=changeDashboard&dashboard=" + Overview.ToString() + "&");
  CheckFrame(board, "the dashboard", "application/json", "");
  EXPECT_EQ(JsonText(board.body, {"dashboarddisplayname"}), "Q1 overzicht") << board.body;
  EndSession(*client);
}

// A line refused while a polled request runs leaves the cancel flag alone, also when it holds
// "cancel=true": the generation, whose child the flag would kill, ends normally. The program runs
// from an installed build here, so that the workspace's build "gated" is the child; that child ends
// once the gate file exists.
TEST_F(WebLiveStdioTranslations, ARefusedLineWithACancelLeavesThePolledRequestRunning) {
  const fs::path program = Root / "builds" / "run" / "bin" / "Lumora";
  fs::create_directories(program.parent_path());
  fs::create_hard_link(Root / "bin" / "Lumora", program);
  const fs::path child = Root / "builds" / "gated" / "bin" / "Lumora";
  const fs::path gate = Root / "gate";
  fs::create_directories(child.parent_path());
  std::ofstream(child) << "#!/bin/sh\nwhile [ ! -e '" + gate.string() + "' ]; do sleep 0.02; done\n";
  fs::permissions(child, fs::perms::owner_all);
  std::ofstream(Root / "workspaces" / "alice" / "ws1" / ".lu" / "buildver.txt", std::ios::trunc) << "gated";

  PipeClient client(program.string(), {"-weblive", "stdio"}, (Root / "stderr.txt").string());
  LogIn(client);
  const ReplyFrame started = client.Request(
      "&type=superadmin&subtype=workspace&task=generateTranslations&workspace=alice/ws1&polling=init&");
  ASSERT_TRUE(started.body.starts_with("{\"timeout\":true,")) << started.body;
  EXPECT_EQ(client.Request("&type=superadmin&cancel=true&").body, "\"429: too many requests\"");
  std::ofstream(gate) << "";
  ReplyFrame result;
  for (int i = 0; i < 400; ++i) {
    result = client.Request("polling=check");
    if (!result.body.starts_with("{\"timeout\":true,")) break;
  }
  EXPECT_EQ(JsonRaw(result.body, {"data"}), "null") << result.body;
  EndSession(client);
  EXPECT_THAT(SessionLogs(), Not(HasSubstr("Error: Process aborted.")));
}

}  // namespace
