#include "service/UCrashHandler.h"

#include "fixtures/common/TempFolder.h"
#include "fixtures/service/ServiceTesting.h"
#include "service/UProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

constexpr const char* SessionLog = "/var/log/lumora/2024-06-20/session_2024-06-20_10-00-00_1234.txt";

class CrashReporting : public lu_test::TempFolderTest {
 protected:
  // The names in folder, sorted.
  static std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Whether the process has ended, else how many of its threads are inside a handler of
  // SIGSEGV (which blocks that signal while it runs).
  static bool Ended(int64_t pid, int& threadsInHandler) {
    threadsInHandler = 0;
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream status(folder + "/status");
    std::string line;
    bool zombie = !status;
    while (std::getline(status, line)) zombie = zombie || line.rfind("State:\tZ", 0) == 0;
    if (zombie) return true;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(folder + "/task", error)) {
      std::ifstream taskStatus(task.path() / "status");
      while (std::getline(taskStatus, line)) {
        if (line.rfind("SigBlk:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (SIGSEGV - 1) & 1) != 0)
          ++threadsInHandler;
      }
    }
    return false;
  }
};

TEST_F(CrashReporting, ACrashLeavesADumpAndTheSessionLogNameAndEndsWith100) {
  const struct {
    const char* how;
    const char* reason;
  } cases[] = {
      {"segfault", "signal 11 (SIGSEGV)"},
      {"abort", "signal 6 (SIGABRT)"},
      {"exception", "std::terminate: unhandled exception: thrown on purpose"},
      {"thread-exception", "std::terminate: unhandled exception: thrown on a thread"},
      {"pure-virtual", "std::terminate without an exception (a pure virtual call or a direct call)"},
      {"stack-overflow", "signal 11 (SIGSEGV)"},
  };
  for (const auto& c : cases) {
    const std::string folder = At(std::string(c.how) + "-dumps/");
    const TProcessResult result = RunProcess(lu_test::ProcessTestChild(), {}, {"crash", c.how, folder, SessionLog});
    EXPECT_EQ(result.FExitCode, CrashExitCode) << c.how;
    const std::vector<std::string> names = Entries(folder);
    ASSERT_EQ(names.size(), 2u) << c.how;
    const std::string id = names[0].substr(0, names[0].size() - 4);
    EXPECT_THAT(id, MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")) << c.how;
    EXPECT_THAT(names, ElementsAre(id + ".dmp", id + ".txt")) << c.how;
    EXPECT_THAT(result.FStdErr, HasSubstr("Written crash dump: 1\nid: " + id + "\n")) << c.how;
    EXPECT_EQ(ReadFile(folder + id + ".txt"), std::string(SessionLog) + "\n") << c.how;
    const std::string dump = ReadFile(folder + id + ".dmp");
    EXPECT_THAT(dump, HasSubstr("reason: " + std::string(c.reason) + "\n")) << c.how;
    EXPECT_THAT(dump, HasSubstr("\nbacktrace:\n")) << c.how;
    EXPECT_THAT(dump, HasSubstr("process_test_child")) << c.how;
  }
}

TEST_F(CrashReporting, AThreadThatFaultsDuringTheDumpWaitsForIt) {
  const std::string folder = At("dumps/");
  TProcess process(QProcess::SeparateChannels);
  StartProcess(process, lu_test::ProcessTestChild(), {"crash", "two-threads", folder, SessionLog});
  // No Qt wait yet: it would read standard error, and the first thread's report must stay held
  // until the second thread has faulted.
  int threadsInHandler = 0;
  // Only a bound against a hang, not a measurement.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!Ended(process.processId(), threadsInHandler) && threadsInHandler < 2 &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(threadsInHandler, 2);
  ASSERT_TRUE(process.waitForFinished(-1));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), CrashExitCode);
  const std::vector<std::string> names = Entries(folder);
  ASSERT_EQ(names.size(), 2u);
  const std::string id = names[0].substr(0, names[0].size() - 4);
  EXPECT_THAT(names, ElementsAre(id + ".dmp", id + ".txt"));
  EXPECT_THAT(process.readAllStandardError().toStdString(), HasSubstr("Written crash dump: 1\nid: " + id + "\n"));
}

TEST_F(CrashReporting, WithoutItsFolderTheCrashIsLeftAlone) {
  WriteFile(At("plain"), "");
  const struct {
    const char* name;
    std::string folder;
  } cases[] = {
      // Refused whoever runs the test.
      {"below a regular file", At("plain/crashdumps/")},
      {"parent missing: one level only", At("missing/crashdumps/")},
  };
  for (const auto& c : cases) {
    TProcess process(QProcess::SeparateChannels);
    StartProcess(process, lu_test::ProcessTestChild(), {"crash", "segfault", c.folder, SessionLog});
    ASSERT_TRUE(process.waitForFinished(-1)) << c.name;
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit) << c.name;
    EXPECT_EQ(process.readAllStandardError().toStdString(), "Failed to initialize crash reporting: " + c.folder + "\n")
        << c.name;
    EXPECT_FALSE(std::filesystem::exists(c.folder)) << c.name;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
