#include "service/UCrashHandler.h"

#include "TempFolder.h"
#include "service/ServiceTesting.h"
#include "service/UProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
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
