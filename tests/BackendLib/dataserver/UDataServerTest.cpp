#include "dataserver/UDataServer.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dataserver/UDataServerOpenApplication.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/dataserver/MailSink.h"
#include "log/ULogging.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "uid/UUID.h"

#include <QDateTime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// A shell script that writes its arguments, one a line, to argv.txt beside itself and ends with
// the code.
std::string RecordingProgram(const std::string& folder, int exitCode) {
  const std::string path = folder + "/record.sh";
  std::ofstream(path, std::ios::binary) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/argv.txt\"\nexit "
                                        << exitCode << "\n";
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

class DataServerChildRuns : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }
};

TEST_F(DataServerChildRuns, RunExeAsyncAppendsNamedParametersInNameOrder) {
  const std::string program = RecordingProgram(At(""), 5);
  lu::NamedCommandlineParams named(lu::CommandLineParams({"o=org", "App=a", "b=2"}));
  bool finished = false;
  std::future<int32_t> result =
      TDataServer::RunExeAsync(program, {"-DataServer", "x y"}, named, [&finished] { finished = true; });
  EXPECT_EQ(result.get(), 5);
  EXPECT_TRUE(finished);
  EXPECT_EQ(ReadFile(At("argv.txt")), "-DataServer\nx y\napp=a\nb=2\no=org\n");
  // The child has them all: nothing is left over to be reported as unused.
  EXPECT_TRUE(named.Names().empty());
}

TEST_F(DataServerChildRuns, RunExeAsyncOfAMissingProgramIsAProcessError) {
  lu::NamedCommandlineParams named;
  bool finished = false;
  std::future<int32_t> result =
      TDataServer::RunExeAsync(At("nothing/here"), {}, named, [&finished] { finished = true; });
  EXPECT_THAT(ErrorText([&] { result.get(); }), testing::StartsWith("Process error: 0: "));
  EXPECT_FALSE(finished);
}

TEST_F(DataServerChildRuns, SeveralChildrenRunAtOnce) {
  // Every program is written before the first child starts: a child forked while the next script is
  // still open for writing keeps that descriptor, and the script could not be run ("Text file busy").
  std::vector<std::string> programs;
  for (int i = 0; i < 3; ++i) {
    fs::create_directories(At(std::to_string(i)));
    programs.push_back(RecordingProgram(At(std::to_string(i)), i));
  }
  std::vector<std::future<int32_t>> results;
  for (const std::string& program : programs) {
    lu::NamedCommandlineParams named;
    results.push_back(TDataServer::RunExeAsync(program, {"run"}, named, {}));
  }
  for (int i = 0; i < 3; ++i) EXPECT_EQ(results[static_cast<size_t>(i)].get(), i);
}

// The report run over a child program that ends as the case says, mailing to a sink.
TEST_F(DataServerChildRuns, ReportRunMirrorsTheChildAndMailsItsOutcome) {
  const lu_test::TMailSink sink(At(""));
  ASSERT_GT(sink.Port(), 0);
  const struct {
    const char* name;
    int exitCode;
    bool missingProgram;
    bool onSuccess;
    std::vector<std::string> logged;
    const char* subject;  // null: no mail
  } cases[] = {
      {"Succeeded", 0, false, true, {}, "Subject: [srv] Dataserver succeeded"},
      {"SucceededQuietly", 0, false, false, {}, nullptr},
      {"Warnings", 99, false, true, {"Warning: dataserver reported warnings."}, "Subject: [srv] Dataserver reported warnings"},
      {"OtherCode", 3, false, true, {"Error: Dataserver reported errors (3)."}, "Subject: [srv] Dataserver reported errors (3)"},
      {"LaunchFailed", 0, true, true, {"Error: Dataserver launch failed."}, "Subject: [srv] Dataserver launch failed"},
  };
  int mails = 0;
  for (const auto& c : cases) {
    const std::string folder = At(c.name);
    fs::create_directories(folder);
    const std::string settings = "{\"DefaultEnvironment\": \"_legacy\", " + sink.MailSettingsMember() +
                                 ", \"SendMailReportTo\": \"ops@example.com\", \"SendMailReportId\": \"srv\"" +
                                 (c.onSuccess ? "" : ", \"SendMailReportOnSuccess\": false") + "}";
    lu_test::TCoreOnRoot core(folder + "/root/", atDataServer, settings);
    TDataServer server(*core);
    server.ReportProgram = c.missingProgram ? folder + "/none" : RecordingProgram(folder, c.exitCode);
    EXPECT_TRUE(server.SpawnWithMailReport(lu::CommandLineParams({"-convert", "pass=secret"}))) << c.name;
    EXPECT_EQ(TakeCollectedLogMessages(), c.logged) << c.name;
    if (!c.missingProgram) {
      EXPECT_EQ(ReadFile(folder + "/argv.txt"), "-dataserver\n-skipmail\n-convert\npass=secret\n");
    }
    if (c.subject) ++mails;
    const std::string all = sink.Mails();
    EXPECT_EQ(static_cast<int>(std::count(all.begin(), all.end(), '\n')), mails) << c.name;
    if (c.subject) {
      const std::string last = all.substr(all.rfind('{'));
      EXPECT_THAT(last, HasSubstr(c.subject)) << c.name;
      EXPECT_THAT(last, HasSubstr("<pre>-convert\\r\\npass=**********</pre>")) << c.name;
      EXPECT_THAT(last, HasSubstr("\"to\": \"ops@example.com\"")) << c.name;
      const char* pid = c.missingProgram ? "pid=0<br/>" : "pid=[1-9][0-9]*<br/>";
      EXPECT_THAT(last, testing::ContainsRegex(std::string(pid) +
                                               "start=[0-9-]+ [0-9:.]+<br/>stop=[0-9-]+ [0-9:.]+<br/>duration=[^<]+<br/>"
                                               "parameters:<br/><pre>"))
          << c.name;
    }
  }
  EXPECT_THAT(sink.Mails(), Not(HasSubstr("secret")));
}

TEST_F(DataServerChildRuns, NoRecipientNoChild) {
  lu_test::TCoreOnRoot core(At("root/"), atDataServer, R"({"DefaultEnvironment": "_legacy"})");
  TDataServer server(*core);
  server.ReportProgram = RecordingProgram(At(""), 0);
  EXPECT_FALSE(server.SpawnWithMailReport(lu::CommandLineParams({"-convert"})));
  EXPECT_FALSE(fs::exists(At("argv.txt")));
  EXPECT_FALSE(core->HasSelection());
}

TEST_F(DataServerChildRuns, MailToAPortThatIsNoNumberGoesToPort25) {
  for (const char* port : {"\"smtp\"", "\"4294967296\""}) {
    lu_test::TCoreOnRoot core(At("root/"), atDataServer,
                              std::string(R"({"DefaultEnvironment": "_legacy", "MailSettings": {"SMTP": "127.0.0.1", "port": )") +
                                  port + "}}");
    core->SetWorkspace("_none", "", "");
    TDataServer server(*core);
    // Nothing listens on 25 here: the failure names the port.
    EXPECT_EQ(ErrorText([&] { server.SendMailCommand(lu::CommandLineParams({"a@example.com", "s", "b"})); }),
              "Sending mail failed.");
    const std::vector<std::string> logged = TakeCollectedLogMessages();
    ASSERT_FALSE(logged.empty());
    EXPECT_THAT(logged.front(), HasSubstr("Error: SendMail: "));
  }
}

// In the development setting every build is the running program: the name becomes no path.
TEST_F(DataServerChildRuns, InTheDevelopmentSettingEveryVersionIsTheRunningProgram) {
  lu_test::TCoreOnRoot core(At("root/"), atDataServer, R"({"DefaultEnvironment": "_legacy"})");
  const TDataServer server(*core);
  for (const char* version : {"nobuild", "_old", "a/b"}) {
    EXPECT_EQ(server.GetExecutableForVersion(version), ApplicationFilePath()) << version;
    EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{"Warning: using dev version for dataserver."})
        << version;
  }
}

TEST(DataServerDebugVisualizer, DisplayLineShowsBothHalvesAsDecimalAndEscapesTheText) {
  TStringStream stream("");
  WriteUIDDisplayString(stream, TUID(0x0123456789abcdefull, 0xfedcba9876543210ull), "A:t.a&<b>");
  EXPECT_EQ(stream.Data(),
            "<DisplayString Condition=\"p1 == 81985529216486895ull &amp;&amp; p2 == 18364758544493064720ull\">"
            "A:t.a&amp;&lt;b&gt;</DisplayString>\n");
}

// Apostrophes stay as they are; a text that already reads like an entity is escaped once more, and
// control bytes that XML cannot carry become U+FFFD.
TEST(DataServerDebugVisualizer, ApostrophesStayAndControlBytesAreReplaced) {
  const struct {
    const char* name;
    std::string text;
    std::string shown;
  } cases[] = {
      {"Apostrophes", "A:o'neil's", "A:o'neil's"},
      {"EntityText", "a&#39;b'", "a&amp;#39;b'"},
      {"ControlByte", std::string("a\x01'", 3), "a\xEF\xBF\xBD'"},
  };
  for (const auto& c : cases) {
    TStringStream stream("");
    WriteUIDDisplayString(stream, TUID(0x0123456789abcdefull, 0xfedcba9876543210ull), c.text);
    EXPECT_EQ(stream.Data(),
              "<DisplayString Condition=\"p1 == 81985529216486895ull &amp;&amp; p2 == 18364758544493064720ull\">" +
                  c.shown + "</DisplayString>\n")
        << c.name;
  }
}

// One workspace application "sales", and organisations: "org" (id 1, with user 1), "gone"
// (inactive) and, when asked for, one with the empty code.
class DataServerOpenApplication : public lu_test::ConfigRootTest, public lu_test::SeededUIDs {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    TakeCollectedLogMessages();
    const std::string folder = MakeWorkspace("alice/ws1");
    TApplication source(nullptr);
    source.InitNewApplication();
    source.Modules.Modules.push_back(TModuleSettings{TUID::CreateUnique(), "sales", "Name of sales", "", "", ""});
    TFileStream file(folder + "sales.lup", fmCreate);
    source.WriteProjectDocument(file, "BPLN", "", nullptr);
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  void WriteDatabase(bool withEmptyCode) const {
    std::string script = std::string(lu_test::OneOrganizationAndUser) +
                         "insert into organization (id, code, name, dataCheck, active) values (2, 'gone', 'Gone', 'g', 0);" +
                         lu_test::AccessibleProjectRow(1, "sales", "sales.lup");
    if (withEmptyCode)
      script += "insert into organization (id, code, name, dataCheck) values (3, '', 'Root', 'r');";
    lu_test::WriteAuthenticationDatabase(Root() + "databases/authentication.db", script);
  }

  // Opens with the parameters; the error text, or "(no exception)". Each use of the database opens
  // its own connection, as in the data server.
  std::string Open(TCore& core, std::vector<std::string> args, TLoadData load, TApplication* keep = nullptr) {
    core.AuthenticationDatabase.MayKeepConnectionOpen = false;
    lu::NamedCommandlineParams params{lu::CommandLineParams(std::move(args))};
    TApplication application(&core);
    return ErrorText([&] { OpenOrganizationApplication(keep ? *keep : application, core, params, load, 0); });
  }
};

TEST_F(DataServerOpenApplication, SessionOfTheOrganisationOrTheUser) {
  const struct {
    const char* name;
    bool emptyCode;
    std::vector<std::string> args;
    std::string error;
    std::string userId;
    std::string organizationName;
  } cases[] = {
      {"Organisation", false, {"app=sales", "o=org"}, "(no exception)", "-1", "Org"},
      {"LongNames", false, {"project=sales", "organization=org"}, "(no exception)", "-1", "Org"},
      {"NoOrganisation", false, {"app=sales"}, "No organization code given.", "marker", ""},
      {"OrganisationWithTheEmptyCode", true, {"p=sales"}, "(no exception)", "-1", "Root"},
      {"UnderscoreOrg", true, {"app=sales", "o=_org"}, "(no exception)", "-1", "Root"},
      {"UnderscoreOrgWithoutOne", false, {"app=sales", "o=_org"}, "Organization not found: _org", "marker", ""},
      {"Inactive", false, {"app=sales", "o=gone"}, "Organization not found: gone", "marker", ""},
      {"User", false, {"app=sales", "o=org", "userid=1"}, "(no exception)", "1", "Org"},
      {"UnknownUser", false, {"app=sales", "userid=7"}, "Unknown user: 7", "marker", ""},
      {"NoApplication", false, {"o=org"}, "No application code given.", "marker", ""},
      {"BadDate", false, {"app=sales", "o=org", "overridenow=yesterday"}, "Given date for 'overridenow' is not valid.",
       "marker", ""},
  };
  for (const auto& c : cases) {
    WriteDatabase(c.emptyCode);
    lu_test::TCoreOnRoot core(Root(), atDataServer);
    core->SetWorkspace("alice/ws1", "", "_org");
    core->UserSession.UserId = "marker";
    EXPECT_EQ(Open(*core, c.args, ldForceDataRefresh), c.error) << c.name;
    EXPECT_EQ(core->UserSession.UserId, c.userId) << c.name;
    EXPECT_EQ(core->UserSession.OrganizationName, c.organizationName) << c.name;
    if (c.error == "(no exception)") {
      EXPECT_EQ(core->CurrentApplicationCode, "sales") << c.name;
    }
    TakeCollectedLogMessages();
  }
}

TEST_F(DataServerOpenApplication, WithoutDataTheSessionStays) {
  WriteDatabase(false);
  lu_test::TCoreOnRoot core(Root(), atDataServer);
  core->SetWorkspace("alice/ws1", "", "_org");
  core->UserSession.UserId = "marker";
  TApplication application(&*core);
  EXPECT_EQ(Open(*core, {"app=sales", "o=nobody"}, ldDoNotLoadData, &application), "(no exception)");
  EXPECT_EQ(core->UserSession.UserId, "marker");
  EXPECT_TRUE(application.Opened);
}

TEST_F(DataServerOpenApplication, TheMomentTheApplicationTakesForNow) {
  WriteDatabase(false);
  const auto now = [&](std::vector<std::string> args, TLoadData load) {
    lu_test::TCoreOnRoot core(Root(), atDataServer);
    core->SetWorkspace("alice/ws1", "", "_org");
    TApplication application(&*core);
    EXPECT_EQ(Open(*core, std::move(args), load, &application), "(no exception)");
    return application.GetTableItemOverrideDateTime(NoDependencyTracking)->Input().value_or(TDateTime(0)).Val();
  };
  EXPECT_EQ(now({"app=sales", "o=org", "overridenow=2024-03-01 10:30"}, ldForceDataRefresh),
            EncodeDateTime(2024, 3, 1, 10, 30, 0, 0).Val());
  const double before = QDateTimeToDateTime(QDateTime::currentDateTime()).Val();
  const double fixed = now({"app=sales", "o=org"}, ldRefreshAndInvalidateLUNCaches);
  EXPECT_GE(fixed, before - 1e-9);
  EXPECT_LE(fixed, QDateTimeToDateTime(QDateTime::currentDateTime()).Val() + 1e-9);
}

}  // namespace
}  // namespace DudizezAzevoz
