/*
 * Sends parameter maps through `TSuperAdmin::HandleQuery` and compares the reply text, or the
 * message of the exception, with what the console should answer. The tests together pin down an
 * order: the dataset is checked first, then the session, then the task is matched by its exact
 * name, and what is left goes to the page named by "subtype". The core and the collected log are
 * shared state between queries. A task or page that fails takes the collected log lines into its
 * message and empties the log, so tests that compare whole messages depend on what was logged
 * before. Replies are compared as literal JSON text, which makes key order part of the
 * expectation.
 */
#include "superadmin/USuperAdmin.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "log/ULogging.h"
#include "superadmin/UDiskUsage.h"
#include "uid/UUID.h"
#include "ukiv/functions/UKivFuncLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionLine;
using lu_test::ErrorText;
namespace fs = std::filesystem;

class SuperAdminConsole : public lu_test::InstalledBuildsTest {
 protected:
  // The settings are written before the core is created, so the core starts with them. Emptying
  // the log comes last, otherwise messages from the start would be appended to the first failure a
  // test compares.
  void SetUp() override {
    InstalledBuildsTest::SetUp();
    WriteServerSettings(R"({"DefaultEnvironment": "_legacy"})");
    FCore = SuperAdminCore();
    TakeCollectedLogMessages();
  }
  // Builds a new console for each call on the same core, so whatever lasts from one query to the
  // next is not kept in the console object. Failures leave as exceptions.
  std::string Query(const TStringMap& params) {
    TSuperAdmin console(FCore.get());
    return console.HandleQuery(params, &FUpdates).Text();
  }

  // Held by pointer because a test that rewrites the server settings has to replace the core
  // afterwards.
  std::unique_ptr<TCore> FCore;
  TRequestUpdateSet FUpdates;
};

TEST_F(SuperAdminConsole, PagesAreChosenByTheirSubtype) {
  MakeBuild("b1", "lu~b1");
  EXPECT_EQ(Query({{"subtype", "builds"}, {"task", "getInfo"}, {"dataset", "ds1"}}),
            R"({"builds":[{"nodeid":"b1","name":"b1","date":"2024-05-06 07:08","active":""}]})");
  // Besides the reply, the query leaves a request in the caller's update set.
  EXPECT_TRUE(FUpdates.Contains(ruLogMessages));
  const struct {
    const char* name;
    TStringMap params;
    std::string error;
  } cases[] = {
      {"OtherLetterCase", {{"subtype", "Builds"}, {"task", "getInfo"}}, "Unknown query subtype: Builds"},
      {"NoSubtype", {{"task", "getInfo"}}, "Unknown query subtype: "},
      {"DatasetWithAFolder", {{"subtype", "builds"}, {"task", "getInfo"}, {"dataset", "a/b"}},
       "Invalid dataset for handle query"},
      {"CacheFolderAsDataset", {{"subtype", "builds"}, {"task", "getInfo"}, {"dataset", "LUNCache"}},
       "Invalid dataset for handle query"},
  };
  // These messages have no line break at the end, while a failing page's message has one even when
  // the log is empty. So they show that the query was refused before a page took over.
  for (const auto& c : cases) EXPECT_EQ(ErrorText([&] { Query(c.params); }), c.error) << c.name;
}

// The workspace page fails an unknown task by name; its file tasks, "Drag" ones by their prefix, are
// the file browser's, whatever follows the prefix.
TEST_F(SuperAdminConsole, TheWorkspacePageRefusesTasksItDoesNotKnow) {
  // "dragFiles" differs from the "Drag" prefix only in its first letter, and "GETINFO" only in
  // case, so both show that the comparison is exact. The line break in the expected start closes
  // the task name; log lines may follow it.
  for (const std::string task : {"", "GETINFO", "nothing", "dragFiles"}) {
    EXPECT_THAT(ErrorText([&] { Query({{"subtype", "workspace"}, {"task", task}}); }),
                ::testing::StartsWith("Unknown workspace task: " + task + "\n"))
        << task;
  }
}

// The console shows a failed page's message with what the log collected meanwhile.
TEST_F(SuperAdminConsole, APagesFailureCarriesTheCollectedLog) {
  Log("Warning: first");
  Log("Error: second");
  // The form is the message, a line break, then the log lines joined by line breaks with none at
  // the end.
  EXPECT_EQ(ErrorText([&] { Query({{"subtype", "builds"}, {"task", "nothing"}}); }),
            "Unknown builds task: nothing\nWarning: first\nError: second");
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
  // The first failure has emptied the log, so the same query now ends right after the line break.
  EXPECT_EQ(ErrorText([&] { Query({{"subtype", "builds"}, {"task", "nothing"}}); }), "Unknown builds task: nothing\n");
}

// The console checks the session itself, before any task runs.
TEST_F(SuperAdminConsole, OnlyASuperAdministratorMayAsk) {
  FCore->SetWorkspace("_none", "", "");
  // The query is complete, so only the session can be the reason for refusing it.
  const TStringMap store = {{"task", "setworkspacestorevalue"}, {"subtype", "c"}, {"key", "k"}, {"value", "v"}};
  FCore->UserSession.SuperAdminUserName.clear();
  FCore->UserSession.UserId = "u1";
  EXPECT_THAT(AssertionLine([&] { Query(store); }), testing::EndsWith("Assertion failed: Core->UserIsSuperAdmin()."))
      << "an end user";
  FCore->UserSession.UserId.clear();
  EXPECT_THAT(AssertionLine([&] { Query(store); }), testing::EndsWith("Assertion failed: Core->UserIsSuperAdmin()."))
      << "no session";
  // There is still no session here, yet the dataset message wins over the assertion.
  EXPECT_EQ(ErrorText([&] { Query({{"dataset", "a/b"}}); }), "Invalid dataset for handle query")
      << "the dataset is checked first";
  // The administrator is put back only to read the store: an empty value and no store file prove
  // that the refused queries wrote nothing.
  FCore->UserSession.SuperAdminUserName = "root";
  EXPECT_EQ(FCore->GetWorkspaceStorageValue("c", "k", false), "");
  EXPECT_FALSE(fs::exists(Root() + "workspaces/726F6F74/store.json"));
}

// "payloadBenchmark" answers although "builds" names a page. In another letter case it is no task
// any more, so it falls through to the page, which rejects it under its own message, or to the
// subtype check when there is no page.
TEST_F(SuperAdminConsole, TasksComeBeforePagesAndAreComparedExactly) {
  MakeBuild("b1", "lu~b1");
  FCore->SetWorkspace("_none", "", "");
  const struct {
    const char* name;
    TStringMap params;
    std::string reply;
  } cases[] = {
      {"TaskBeforePage", {{"task", "payloadBenchmark"}, {"subtype", "builds"}, {"download", "0"}},
       R"({"payload":""})"},
      {"TaskInAnotherCase", {{"task", "PayloadBenchmark"}, {"subtype", "builds"}},
       "Unknown builds task: PayloadBenchmark\n"},
      {"TaskInAnotherCaseWithoutPage", {{"task", "GETDISKDETAILS"}}, "Unknown query subtype: "},
      {"Neither", {}, "Unknown query subtype: "},
      {"UnknownPage", {{"subtype", "nothing"}}, "Unknown query subtype: nothing"},
  };
  for (const auto& c : cases) {
    std::string reply;
    try {
      reply = Query(c.params);
    } catch (const std::exception& e) {
      // Replies and error messages share one column of the table, so a case that fails instead of
      // answering is still compared with its expected text.
      reply = e.what();
    }
    EXPECT_EQ(reply, c.reply) << c.name;
  }
}

TEST_F(SuperAdminConsole, ATasksFailureCarriesTheCollectedLog) {
  Log("Warning: first");
  Log("Error: second");
  // "value" is left out, so the task fails on its parameters, and its message takes in the log
  // just as a page's does.
  const TStringMap empty = {{"task", "setworkspacestorevalue"}, {"subtype", "c"}, {"key", "k"}};
  EXPECT_EQ(ErrorText([&] { Query(empty); }),
            "Invalid parameters for setting workspace store values.\nWarning: first\nError: second");
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
}

TEST_F(SuperAdminConsole, StoreValuesBelongToTheOpenWorkspace) {
  const auto value = [&](const char* category, const char* key) {
    return Query({{"task", "getworkspacestorevalue"}, {"subtype", category}, {"key", key}});
  };
  const auto store = [&](const char* category, const char* key, const char* text) {
    return Query({{"task", "setworkspacestorevalue"}, {"subtype", category}, {"key", key}, {"value", text}});
  };
  FCore->SetWorkspace("_none", "", "");
  EXPECT_EQ(store("panel", "width", "120"), "");
  EXPECT_EQ(value("panel", "width"), R"({"value":"120"})");
  // Outside a workspace the key in the file is the category and the key joined by "::", here
  // "panel::width".
  const std::string file = Root() + "workspaces/726F6F74/store.json";
  EXPECT_EQ(ParseJSONToStringMap(lu_test::ReadText(file)), (TStringMap{{"panel::width", "120"}}));

  // A second core over the same installation, this time with a workspace selected. It uses the
  // same store file, but puts the workspace in front of the key.
  auto inWorkspace = SuperAdminCore();
  lu_test::SelectWorkspace(*inWorkspace, "726F6F74/ws1");
  TSuperAdmin console(inWorkspace.get());
  TRequestUpdateSet updates;
  const auto ask = [&](const TStringMap& params) { return console.HandleQuery(params, &updates).Text(); };
  // There is no fallback to the 120 stored outside the workspace. A key that was never stored
  // reads as an empty value and is no error.
  EXPECT_EQ(ask({{"task", "getworkspacestorevalue"}, {"subtype", "panel"}, {"key", "width"}}), R"({"value":""})");
  EXPECT_EQ(ask({{"task", "setworkspacestorevalue"}, {"subtype", "panel"}, {"key", "width"}, {"value", "80"}}), "");
  EXPECT_EQ(ask({{"task", "getworkspacestorevalue"}, {"subtype", "panel"}, {"key", "width"}}), R"({"value":"80"})");
  EXPECT_EQ(ParseJSONToStringMap(lu_test::ReadText(file)),
            (TStringMap{{"726F6F74/ws1::panel::width", "80"}, {"panel::width", "120"}}));

  const struct {
    const char* name;
    TStringMap params;
    const char* error;
  } refused[] = {
      {"EmptyValue", {{"task", "setworkspacestorevalue"}, {"subtype", "c"}, {"key", "k"}, {"value", ""}},
       "Invalid parameters for setting workspace store values.\n"},
      {"NoKey", {{"task", "setworkspacestorevalue"}, {"subtype", "c"}, {"value", "v"}},
       "Invalid parameters for setting workspace store values.\n"},
      {"NoCategory", {{"task", "getworkspacestorevalue"}, {"key", "k"}},
       "Invalid parameters for getting workspace store values.\n"},
      {"NoKeyToRead", {{"task", "getworkspacestorevalue"}, {"subtype", "c"}},
       "Invalid parameters for getting workspace store values.\n"},
  };
  // An empty value is refused like an absent one, so this task cannot be used to blank a stored
  // value.
  for (const auto& c : refused) EXPECT_EQ(ErrorText([&] { Query(c.params); }), c.error) << c.name;
}

TEST_F(SuperAdminConsole, PayloadsAreMadeOnlyOfAPlausibleSize) {
  // "download" counts units of 1024 characters, so 2 gives 2048.
  EXPECT_EQ(Query({{"task", "payloadBenchmark"}, {"download", "2"}}), R"({"payload":")" + std::string(2048, 'a') + "\"}");
  EXPECT_EQ(Query({{"task", "payloadBenchmark"}}), "") << "an upload is only measured";
  // The largest size allowed. The 14 are the characters around the payload: 12 for {"payload":"
  // and 2 for the closing quote and brace.
  EXPECT_EQ(Query({{"task", "payloadBenchmark"}, {"download", "102400"}}).size(), size_t{102400} * 1024 + 14);
  // One below and one above the range 0 to 102400, and a number whose product with 1024 would not
  // fit into 32 bits.
  for (const char* size : {"-1", "102401", "2147483647"})
    EXPECT_EQ(ErrorText([&] { Query({{"task", "payloadBenchmark"}, {"download", size}}); }),
              std::string("Invalid payload size: ") + size + "\n");
  EXPECT_THAT(ErrorText([&] { Query({{"task", "payloadBenchmark"}, {"download", "x"}}); }),
              testing::StartsWith("Cannot convert 'x'"));
}

// Files of chosen sizes in every counted folder, and in the root beside them.
TEST_F(SuperAdminConsole, DiskUsageIsCountedPerPartOfTheInstallation) {
  // The sizes below are distinct powers of two, so a wrong sum tells which file was counted or
  // left out: the 6 for the caches is 2 from "_designer" plus 4 from "_org".
  const auto write = [&](const std::string& path, size_t size) { WriteRootFile(path, std::string(size, 'x')); };
  write("workspaces/a/ws/f", 1);
  write("datax/org1/_designer/f", 2);
  write("datax/_org/f", 4);
  write("datax/_other/f", 8);
  write("datax/_datasets/d/f", 16);
  write("datax/_instances/i/f", 32);
  write("builds/b/f", 64);
  write("serverdata/f", 128);
  write("repo.git/f", 256);
  write("databases/f", 512);
  write("datax/_temp/f", 1024);
  write("logs/f", 2048);
  write("rest", 4096);
  // Following this link would count the 2048 bytes of the logs a second time.
  fs::create_symlink(Root() + "logs", Root() + "link-to-logs");
  // Every regular file below the folder, walked by another library, links not followed.
  const auto bytes = [](const std::string& folder) {
    int64_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && !entry.is_symlink()) total += static_cast<int64_t>(entry.file_size());
    return total;
  };
  // Measured instead of assumed to be 512, because the installation keeps files of its own in this
  // folder, the server settings among them.
  const int64_t databases = bytes(Root() + "databases/");
  const int64_t counted = 1 + 6 + 16 + 32 + 64 + 128 + 256 + databases + 1024 + 2048;
  EXPECT_EQ(Query({{"task", "getDiskDetails"}}),
            R"({"DiskUsageWorkspaces":1,"DiskUsageWorkspaceCaches":6,"DiskUsageDevelopmentData":16,)"
            R"("DiskUsageReleasedData":32,"DiskUsageBuilds":64,"DiskUsageServerData":128,)"
            R"("DiskUsageInternalRepository":256,"DiskUsageInternalDatabases":)" +
                std::to_string(databases) + R"(,"DiskUsageTemporaryFiles":1024,"DiskUsageLogFiles":2048,)" +
                R"("DiskUsageOther":)" + std::to_string(bytes(Root()) - counted) + "}");
  // "rest" with 4096 bytes and "datax/_other" with 8 belong to no named part, so the remainder is
  // at least their sum.
  EXPECT_GE(bytes(Root()) - counted, 4096 + 8);
  EXPECT_EQ(DirectorySize(Root() + "missing/"), 0);

  // A server-data folder elsewhere still counts against the rest.
  const std::string elsewhere = At("../elsewhere-" + std::to_string(::getpid()) + "/");
  lu_test::WriteText(elsewhere + "f", std::string(10000, 'y'));
  WriteServerSettings(R"({"DefaultEnvironment": "_legacy", "ServerScopePath": ")" + elsewhere + "\"}");
  // Rewriting the settings changes the size of "databases/", which the expected remainder has to
  // allow for.
  const int64_t settingsGrowth = bytes(Root() + "databases/") - databases;
  auto moved = SuperAdminCore();
  TSuperAdmin console(moved.get());
  TRequestUpdateSet updates;
  const std::string movedReply = console.HandleQuery({{"task", "getDiskDetails"}}, &updates).Text();
  EXPECT_THAT(movedReply, testing::HasSubstr(R"("DiskUsageServerData":10000,)"));
  // The 128 bytes in the old "serverdata/" now fall to the rest, and the 10000 bytes outside the
  // root are subtracted in their place.
  EXPECT_THAT(movedReply,
              testing::EndsWith(R"("DiskUsageOther":)" + std::to_string(bytes(Root()) - counted - settingsGrowth + 128 - 10000) + "}"));
  fs::remove_all(elsewhere);
}

// The development data is the data-set folder that "DevDatasetPath" moves; the folder it replaces is
// only the rest.
TEST_F(SuperAdminConsole, TheDevelopmentDataIsTheMovedDataSetFolder) {
  WriteServerSettings(R"({"DefaultEnvironment": "_legacy", "DevDatasetPath": "devsets"})");
  // The core from `SetUp` was started with the earlier settings, so it is replaced. Counting both
  // folders would give 19 instead of 16.
  FCore = SuperAdminCore();
  WriteRootFile("devsets/d/f", std::string(16, 'x'));
  WriteRootFile("datax/_datasets/old/f", std::string(3, 'x'));
  EXPECT_THAT(Query({{"task", "getDiskDetails"}}), testing::HasSubstr(R"("DiskUsageDevelopmentData":16,)"));
}

// The benchmark's series is longer than the limit on series that users write; the limit stays.
TEST_F(SuperAdminConsole, TheExpressionBenchmarkReportsItsTime) {
  SetUUIDSeed(FixedUUIDSeed());
  // Read before and after the benchmark, so a limit that was raised for the run and not put back
  // would show.
  const int64_t limit = LinSeriesElementLimit();
  EXPECT_THAT(Query({{"task", "expressionBenchmark"}}), testing::MatchesRegex(R"(\{"time":[0-9]+\})"));
  EXPECT_EQ(LinSeriesElementLimit(), limit);
}

TEST_F(SuperAdminConsole, ServerUsageReportsEveryFigure) {
  const std::string reply = Query({{"task", "getServerUsage"}});
  // The time and memory figures differ from run to run, so only the keys are compared, with the
  // quote that opens each value as a string.
  for (const char* key : {R"({"memory":{"physMemUsed":")", R"("physMemUsedByMe":")", R"("totalPhysMem":")",
                          R"("totalVirtualMem":")", R"("virtualMemUsed":")", R"("virtualMemUsedByMe":")",
                          R"("cpu":{"usage":")", R"("system":{"CPUCount":")", R"("disk":{"free":")", R"("total":")"})
    EXPECT_THAT(reply, testing::HasSubstr(key));
}

}  // namespace
}  // namespace DudizezAzevoz
