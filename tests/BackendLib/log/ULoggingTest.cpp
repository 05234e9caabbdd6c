#include "log/ULogging.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UInstallLayout.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::MatchesRegex;

TEST(LogLevel, LeadingWordWithColon) {
  const struct {
    const char* text;
    LogLevel level;
  } cases[] = {{"Log: x", llLog},          {"Progress: 5%", llLog},   {"Warning: w", llWarning},
               {"Error: e", llError},      {"Exception: e", llError}, {"Info: i", llNone},
               {"Query: &type=x", llNone}, {"Warn: w", llNone},       {"Error e", llNone},
               {"error: e", llNone},       {"Log", llNone},           {"", llNone}};
  for (const auto& c : cases) EXPECT_EQ(LogLevelOf(c.text), c.level) << c.text;
}

TEST(Log, EchoesAndCollectsWarningsAndErrors) {
  TakeCollectedLogMessages();
  testing::internal::CaptureStderr();
  Log("Warning: two\nlines");
  Log("Log: plain");
  Log("Query: &type=.InitializeUUIDSeed&seed=abc&");
  Log("Error: bad");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Warning: two lines\nLog: plain\nQuery: &type=.InitializeUUIDSeed&seed=abc&\nError: bad\n");
  EXPECT_EQ(TakeCollectedLogMessages(), (std::vector<std::string>{"Warning: two lines", "Error: bad"}));
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
}

TEST(Log, RequestLinesOnStandardErrorAreMaskedWhileNoSessionLogRuns) {
  testing::internal::CaptureStderr();
  Log("Query: &type=login&pass=hunter2&");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Query: &type=login&pass=**********&\n");
}

TEST(Log, PrependedMessagesComeFirst) {
  TakeCollectedLogMessages();
  testing::internal::CaptureStderr();
  Log("Warning: later");
  testing::internal::GetCapturedStderr();
  PrependCollectedLogMessages({"Error: first", "Warning: second"});
  EXPECT_EQ(CollectedLogMessageCount(), 3u);
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Error: first", "Warning: second", "Warning: later"));
  EXPECT_EQ(CollectedLogMessageCount(), 0u);
}

TEST(MaskPasswords, SecretValuesBecomeTenAsterisks) {
  const struct {
    const char* name;
    const char* line;
    const char* masked;
  } rows[] = {
      {"pass and newpassword", "Query: &type=chpw&user=bob&pass=old&newpassword=new&",
       "Query: &type=chpw&user=bob&pass=**********&newpassword=**********&"},
      {"empty value", "Query: &pass=&x=1&", "Query: &pass=**********&x=1&"},
      {"current password", "Query: &currentpassword=a b&", "Query: &currentpassword=**********&"},
      {"value up to the end of the line", "Query: &pass=abc.", "Query: &pass=**********"},
      {"every occurrence", "Query: &pass=1&pass=2&", "Query: &pass=**********&pass=**********&"},
      {"key found inside a value", "Query: &note=bypass=1&y=2&", "Query: &note=bypass=**********&y=2&"},
      {"no secrets", "Query: &type=.InitializeUUIDSeed&seed=abc&", "Query: &type=.InitializeUUIDSeed&seed=abc&"},
      {"bundle keeps what stands before its params", "Query: &type=json-bundle&params=[{\"pass\":\"x\"}]&more=1&",
       "Query: &type=json-bundle&"},
      {"bundle without params", "Query: &type=json-bundle&a=1", "Query: &type=json-bundle&a=1&"},
      {"bundle's own secrets", "Query: &type=json-bundle&token=t&params=[]",
       "Query: &type=json-bundle&token=**********&"},
      // Names that say they carry a secret, in any letter case.
      {"password in capitals", "Query: &Password=P&", "Query: &Password=**********&"},
      {"token", "Query: &access_token=abc&a=1&", "Query: &access_token=**********&a=1&"},
      {"secret", "Query: &clientSecret=s&", "Query: &clientSecret=**********&"},
      {"key at the end", "Query: &apiKey=k&key=v&", "Query: &apiKey=**********&key=**********&"},
      {"pwd and credential", "Query: &pwd=1&credentials=2&", "Query: &pwd=**********&credentials=**********&"},
      {"passphrase", "Query: &passphrase=a=b&", "Query: &passphrase=**********&"},
      {"first parameter without ampersand", "Query: password=x&a=1", "Query: password=**********&a=1"},
      {"key inside a name is no secret", "Query: &keyword=find&monkeys=3&", "Query: &keyword=find&monkeys=3&"},
      {"name without value", "Query: &token&a=1&", "Query: &token&a=1&"},
      // Names compared as the request parser reads them.
      {"escaped letter in pass", "Query: &p%61ss=secret&a=1&", "Query: &p%61ss=**********&a=1&"},
      {"escaped letters in password", "Query: &%50ASS%77ord=s&", "Query: &%50ASS%77ord=**********&"},
      {"plus inside an escaped name", "Query: &api+%4bey=k&", "Query: &api+%4bey=**********&"},
      {"escaped percent is no escape of a letter", "Query: &p%2561ss=v&", "Query: &p%2561ss=v&"},
      {"broken escape stays and is no secret", "Query: &p%6=v&x%=1&", "Query: &p%6=v&x%=1&"},
  };
  for (const auto& row : rows) EXPECT_EQ(MaskPasswords(row.line), row.masked) << row.name;
}

// A bundle is known as the dispatcher knows it, its type and the name of its params decoded, at
// every level: a bundle inside a bundle is logged again as a "Query-Bundled:" line of its own.
TEST(MaskPasswords, BundlesInEveryFormLoseTheirRequests) {
  const struct {
    const char* name;
    const char* line;
    const char* masked;
  } rows[] = {
      {"escaped type", "Query: &type=json%2Dbundle&params=%5B%22%26type%3Dlogin%26pass%3Dx%22%5D&.",
       "Query: &type=json%2Dbundle&"},
      {"escaped name of params", "Query: &type=json-bundle&p%61rams=%5B%22%26pass%3Dx%22%5D&.",
       "Query: &type=json-bundle&"},
      {"escaped type last, with the line's full stop", "Query: &params=%5B%22%26pass%3Dx%22%5D&type=json%2dbundle.",
       "Query: &"},
      {"an escaped letter in the type", "Query: &token=t&type=%6Ason-bundle&params=x&",
       "Query: &token=**********&type=%6Ason-bundle&"},
      {"a bundled bundle without a leading ampersand",
       "Query-Bundled: type=json-bundle&params=%5B%22%26type%3Dlogin%26pass%3Dy%22%5D",
       "Query-Bundled: type=json-bundle&"},
      {"a bundle sent as JSON",
       R"(Query-Bundled: {"type":"json-bundle","params":["\u0026type=login\u0026p\u0061ss=z"]})",
       R"(Query-Bundled: {"type":"json-bundle","params":"**********"})"},
      {"an escaped type in JSON", R"(Query: {"params":"[\"&pass=z\"]","type":"json\u002Dbundle"}.)",
       R"(Query: {"params":"**********","type":"json\u002Dbundle"}.)"},
      {"no bundle: another type", "Query: &type=json-bundles&params=a&", "Query: &type=json-bundles&params=a&"},
      {"no bundle: params of a nested object", R"(Query: {"type":"x","o":{"type":"json-bundle","params":1}})",
       R"(Query: {"type":"x","o":{"type":"json-bundle","params":1}})"},
  };
  for (const auto& row : rows) EXPECT_EQ(MaskPasswords(row.line), row.masked) << row.name;
}

// A request sent as a JSON object: every member named like a secret, at any depth and of any kind
// of value, with the names read as the parser reads them; a cut line is masked as far as it goes.
TEST(MaskPasswords, JsonRequestsLoseTheirSecretMembers) {
  const struct {
    const char* name;
    const char* line;
    const char* masked;
  } rows[] = {
      {"a password", R"(Query: {"type":"login","pass":"x"}.)", R"(Query: {"type":"login","pass":"**********"}.)"},
      {"as the pipe's line wraps it", R"(Query: &{"pass":"x"}&.)", R"(Query: &{"pass":"**********"}&.)"},
      {"every kind of value at any depth",
       R"(Query: {"user":"bob","Password":"a,\"b}","apiKey":12,"o":{"token":{"x":[1,"]"]}},"l":[{"pwd":null}]})",
       R"(Query: {"user":"bob","Password":"**********","apiKey":"**********","o":{"token":"**********"},)"
       R"("l":[{"pwd":"**********"}]})"},
      {"blanks around the colon", "Query-Bundled: { \"secret\" :\t\"s\" }",
       "Query-Bundled: { \"secret\" :\t\"**********\" }"},
      {"escaped names", R"(Query: {"p\u0061ss":"x","\"pwd\"":"y"})",
       R"(Query: {"p\u0061ss":"**********","\"pwd\"":"**********"})"},
      {"texts that only look like names stay", R"(Query: {"k":"token","v":["pass",{"x":"secret:"}]})",
       R"(Query: {"k":"token","v":["pass",{"x":"secret:"}]})"},
      {"a line cut inside the value", R"(Query: {"a":1,"credential":"abc... (70000 bytes).)",
       R"(Query: {"a":1,"credential":"**********")"},
      {"a line cut inside an object value", R"(Query: {"token":{"a":"}")", R"(Query: {"token":"**********")"},
  };
  for (const auto& row : rows) EXPECT_EQ(MaskPasswords(row.line), row.masked) << row.name;
  // Deep or long hostile texts are walked once, without recursion.
  const std::string deep = "Query: " + std::string(1000000, '[') + R"({"pass":"x"})";
  EXPECT_EQ(MaskPasswords("Query: {" + deep.substr(7)),
            "Query: {" + std::string(1000000, '[') + R"({"pass":"**********"})");
  std::string members = "Query: {", masked = "Query: {";
  for (int i = 0; i < 100000; ++i) {
    members += R"("o":{"token":{"a":{"b":1}}},)";
    masked += R"("o":{"token":"**********"},)";
  }
  EXPECT_EQ(MaskPasswords(members), masked);
}

// Lines a hostile client can send: each would keep a quadratic masking busy for minutes.
TEST(MaskPasswords, LongLinesAreMaskedInOnePass) {
  const std::string ampersands = "Query: " + std::string(4 << 20, '&');
  EXPECT_EQ(MaskPasswords(ampersands), ampersands);

  std::string secrets = "Query: ", masked = "Query: ";
  for (int i = 0; i < 200000; ++i) {
    secrets += "&pass=" + std::to_string(i) + "&token=t";
    masked += "&pass=**********&token=**********";
  }
  secrets += "&";
  masked += "&";
  EXPECT_EQ(MaskPasswords(secrets), masked);
}

TEST(LogFileName, FolderPrefixTimeAndProcessId) {
  const TDateTime time = EncodeDateTime(2021, 3, 4, 10, 11, 12, 345);
  const std::string pid = std::to_string(LogProcessId());
  EXPECT_EQ(LogFileName("/logs", "session_", time), "/logs/session_2021-03-04_10-11-12_" + pid + ".txt");
  EXPECT_EQ(LogFileName("/logs/", "auditlog_", time), "/logs/auditlog_2021-03-04_10-11-12_" + pid + ".txt");
  EXPECT_EQ(LogFileName("", "session_", time), "");
  EXPECT_EQ(LogProcessTag(), "[" + pid + "]");
}

class LogFolders : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    lu_test::TempFolderTest::SetUp();
    if (const char* value = std::getenv("LUMORA_LOGDIR")) FPreviousLogDir = value;
    unsetenv("LUMORA_LOGDIR");
  }
  void TearDown() override {
    if (FPreviousLogDir)
      setenv("LUMORA_LOGDIR", FPreviousLogDir->c_str(), 1);
    else
      unsetenv("LUMORA_LOGDIR");
    SetInstallLayout(std::make_unique<TInstallLayout>(FPreviousLayout));
  }
  std::string Temp() const { return FTemp.path().toStdString(); }

  std::optional<std::string> FPreviousLogDir;
  TInstallLayout FPreviousLayout = GetInstallLayout();
};

TEST_F(LogFolders, DatedFolderIsCreatedOneLevelDeep) {
  const TDateTime time = EncodeDateTime(2021, 3, 4, 10, 11, 12, 345);
  EXPECT_EQ(DatedLogFolder(Temp() + "/", time), Temp() + "/2021-03-04/");
  EXPECT_TRUE(DirectoryExists(Temp() + "/2021-03-04"));
  EXPECT_EQ(DatedLogFolder(Temp() + "/missing/", time), Temp() + "/missing/2021-03-04/");
  EXPECT_FALSE(DirectoryExists(Temp() + "/missing"));
  EXPECT_EQ(DatedLogFolder("", time), "");
}

TEST_F(LogFolders, EnvironmentFolderIsUsedAsItIs) {
  setenv("LUMORA_LOGDIR", Temp().c_str(), 1);
  SetUpLogFiles();
  const std::string pid = std::to_string(LogProcessId());
  EXPECT_THAT(
      SessionLogFileName(),
      MatchesRegex(Temp() + "/session_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}_" + pid + "\\.txt"));
}

TEST_F(LogFolders, DefaultFolderGetsADateFolderAndAuditLogsOnlyWhenTheirFolderExists) {
  ASSERT_TRUE(ForceDirectories(Temp() + "/inst/bin"));
  SetInstallLayout(std::make_unique<TInstallLayout>(Temp() + "/inst/bin/Lumora"));
  const std::string dated = "[0-9]{4}-[0-9]{2}-[0-9]{2}/";

  SetUpLogFiles();
  EXPECT_THAT(SessionLogFileName(), MatchesRegex(Temp() + "/inst/logs/" + dated + "session_.*\\.txt"));
  EXPECT_TRUE(DirectoryExists(ExtractFilePath(SessionLogFileName())));
  EXPECT_THAT(AuditLogFileName(), MatchesRegex(Temp() + "/inst/auditlogs/" + dated + "auditlog_.*\\.txt"));
  EXPECT_FALSE(DirectoryExists(Temp() + "/inst/auditlogs"));

  ASSERT_TRUE(CreateDir(Temp() + "/inst/auditlogs"));
  SetUpLogFiles();
  EXPECT_TRUE(DirectoryExists(ExtractFilePath(AuditLogFileName())));
}

// A running session log in a temporary folder.
class SessionLog : public LogFolders {
 protected:
  void SetUp() override {
    LogFolders::SetUp();
    setenv("LUMORA_LOGDIR", Temp().c_str(), 1);
    SetUpLogFiles();
    TakeCollectedLogMessages();
  }
  // The messages of the session log's lines, checking the time and process tag in front.
  std::vector<std::string> Messages() const {
    std::vector<std::string> messages;
    const std::string content = ReadFile(SessionLogFileName());
    const auto stamped = MatchesRegex("\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}\\]\\[" +
                                      std::to_string(LogProcessId()) + "\\] .*");
    size_t start = 0;
    for (size_t end = content.find('\n'); end != std::string::npos; end = content.find('\n', start)) {
      const std::string line = content.substr(start, end - start);
      EXPECT_THAT(line, stamped);
      messages.push_back(line.substr(line.find("] ") + 2));
      start = end + 1;
    }
    EXPECT_EQ(start, content.size()) << "last line without line feed";
    return messages;
  }
};

TEST_F(SessionLog, LinesReachTheFileAndOnlyLogWarningAndErrorLinesTheConsole) {
  TLogging logging;
  testing::internal::CaptureStderr();
  StartLogging(logging);
  Log("Warning: Disk: low");
  Log("Log: two\nwords");
  Log("Info: started");
  Log("Query: &type=login&user=bob&pass=secret&token=t&");
  Log("Error: Auth: failed");
  StopLogging(logging);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Disk: low\nLog: two words\nError: Auth: failed\n");
  EXPECT_THAT(Messages(),
              ElementsAre("Info: buildver: ", "Warning: Disk: low", "Log: two words", "Info: started",
                          "Query: &type=login&user=bob&pass=**********&token=**********&", "Error: Auth: failed"));
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: Disk: low", "Error: Auth: failed"));
}

// A message may quote a damaged file: what reaches the terminal or the file is one line without
// control bytes, while the collected text stays as it was logged.
TEST_F(SessionLog, ControlBytesAreWrittenAsEscapes) {
  {
    TLogging logging;
    testing::internal::CaptureStderr();
    StartLogging(logging);
    Log("Warning: tag \x1B[31m\r\x7F\tend");
    Log(std::string("Info: nul ") + '\0' + " bell \x07 csi \xC2\x9B");
    StopLogging(logging);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: tag \\x1B[31m\\x0D\\x7F\tend\n");
  }
  EXPECT_THAT(Messages(), ElementsAre("Info: buildver: ", "Warning: tag \\x1B[31m\\x0D\\x7F\tend",
                                      "Info: nul \\x00 bell \\x07 csi \\x9B"));
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: tag \x1B[31m\r\x7F\tend"));
  // Without a running session log every line goes to standard error, escaped alike.
  testing::internal::CaptureStderr();
  Log("Info: \x1B]0;title\x07");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Info: \\x1B]0;title\\x07\n");
}

TEST_F(SessionLog, StopWritesEveryQueuedLineFromEveryThread) {
  // More lines than the queue holds, so producers wait for the writer.
  constexpr int threads = 4;
  constexpr int perThread = 6000;
  TLogging logging;
  StartLogging(logging);
  std::vector<std::thread> producers;
  for (int t = 0; t < threads; ++t)
    producers.emplace_back([t] {
      for (int i = 0; i < perThread; ++i) Log("Info: " + std::to_string(t) + " " + std::to_string(i));
    });
  for (std::thread& producer : producers) producer.join();
  StopLogging(logging);
  const std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), 1u + threads * perThread);
  std::vector<int> next(threads, 0);
  for (size_t m = 1; m < messages.size(); ++m) {
    int t = 0, i = 0;
    ASSERT_EQ(std::sscanf(messages[m].c_str(), "Info: %d %d", &t, &i), 2) << messages[m];
    ASSERT_EQ(i, next[static_cast<size_t>(t)]++) << "lines of one thread out of order";
  }
}

TEST_F(SessionLog, AfterStopLinesGoToStandardErrorOnly) {
  {
    TLogging logging;
    StartLogging(logging);
    Log("Info: inside");
    StopLogging(logging);
  }
  testing::internal::CaptureStderr();
  Log("Info: outside");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Info: outside\n");
  EXPECT_THAT(Messages(), ElementsAre("Info: buildver: ", "Info: inside"));
}

TEST_F(SessionLog, DestroyingWithoutStopStillWritesEverything) {
  {
    TLogging logging;
    StartLogging(logging);
    Log("Info: last words");
  }
  EXPECT_THAT(Messages(), ElementsAre("Info: buildver: ", "Info: last words"));
}

TEST_F(SessionLog, ASecondRunningLogIsRefused) {
  TLogging first, second;
  StartLogging(first);
  EXPECT_THAT(lu_test::AssertionLine([&] { StartLogging(second); }),
              testing::HasSubstr("Assertion failed: !GlobalLoggingState()."));
  StopLogging(first);
  StopLogging(second);
}

TEST_F(SessionLog, UnwritableLogLosesLinesButStillEchoesAndCollects) {
  setenv("LUMORA_LOGDIR", (Temp() + "/missing").c_str(), 1);
  SetUpLogFiles();
  TLogging logging;
  testing::internal::CaptureStderr();
  StartLogging(logging);
  Log("Info: lost");
  Log("Warning: kept");
  StopLogging(logging);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: kept\n");
  EXPECT_FALSE(FileExists(SessionLogFileName()));
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: kept"));
}

TEST(LogAttr, ServerSettingOverridesTheCommandLineOption) {
  const struct {
    const char* name;
    std::optional<bool> setting;
    bool option;
    bool logged;
  } rows[] = {
      {"setting on", true, false, true},
      {"setting off", false, true, false},
      {"no setting, option on", std::nullopt, true, true},
      {"no setting, option off", std::nullopt, false, false},
  };
  for (const auto& row : rows) {
    SetEnableAttrLogServerSetting(EnableAttrLogServerSettingOf(row.setting));
    SetAttrLogOption(row.option);
    testing::internal::CaptureStderr();
    LogAttr("Table: loaded");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.logged ? "Attr: Table: loaded\n" : "") << row.name;
  }
  SetEnableAttrLogServerSetting(ealssDefault);
  SetAttrLogOption(false);
}

}  // namespace
}  // namespace DudizezAzevoz
