/*
 * Runs GenerateTranslations against a test config root whose builds are small shell scripts, so a
 * real child process is started and seen through the files it writes and the lines it logs. A test
 * first writes a build with AddBuild, then names it in the workspace's buildver.txt with
 * PinWorkspace, then makes the call. The outcomes fall into two kinds: what is wrong before the
 * child starts is thrown as an exception, while a child that runs and fails only leaves lines in
 * the log. The collected log is shared by the whole process, so the fixture empties it around each
 * test.
 */
#include "superadmin/UWorkspaceTranslations.h"

#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/service/ServiceTesting.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::HasSubstr;

// The running program an installed build "b1" of the root, with a workspace "alice/ws1".
class WorkspaceTranslations : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    // The core is made while the scoped layout is in place, and TearDown drops the core first, so
    // it never outlives the layout.
    FBuild.emplace(lu_test::LayoutAt(Root() + "builds/b1/bin/Lumora", Root()));
    FCore = std::make_unique<TCore>(atWebLive);
    MakeWorkspace("alice/ws1");
    // Drops what the setup logged, so that a test reads the lines of its own call only.
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    FCore.reset();
    FBuild.reset();
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }
  // A build whose program is the shell script.
  void AddBuild(const std::string& build, const std::string& script) const {
    const std::string program = "builds/" + build + "/bin/Lumora";
    WriteRootFile(program, "#!/bin/sh\n" + script);
    // The file is written as plain text; without the owner's execute bit the script could not be
    // started.
    std::filesystem::permissions(Root() + program, std::filesystem::perms::owner_all);
  }
  // The text is written byte for byte with no line end added, which lets a row below pin "b2\n" as
  // a name different from "b2".
  void PinWorkspace(const std::string& build) const { WriteRootFile("workspaces/alice/ws1/.lu/buildver.txt", build); }

  std::optional<lu_test::TScopedInstallLayout> FBuild;
  std::unique_ptr<TCore> FCore;
};

TEST_F(WorkspaceTranslations, TheChildGetsTheDataServerArguments) {
  EXPECT_THAT(GenerateTranslationsArguments("alice/ws1"),
              ElementsAre("-dataserver", "-skipmail", "-workspace", "alice/ws1", "", "-generatelocales"));
  // The child writes its arguments, one a line, where the test finds them.
  AddBuild("b2", "for a in \"$@\"; do echo \"[$a]\"; done > \"" + Root() + "arguments.txt\"\n");
  PinWorkspace("b2");
  GenerateTranslations(*FCore, "alice/ws1");
  // The brackets show where each argument starts and ends, so an empty or a split argument can't
  // go unnoticed.
  EXPECT_EQ(ReadFile(Root() + "arguments.txt"),
            "[-dataserver]\n[-skipmail]\n[-workspace]\n[alice/ws1]\n[]\n[-generatelocales]\n");
  for (const std::string& line : TakeCollectedLogMessages()) EXPECT_THAT(line, testing::Not(HasSubstr("Error")));
}

TEST_F(WorkspaceTranslations, AFailingChildIsLoggedNotReported) {
  AddBuild("b2", "echo 'Error: Supported locales should be strings.'\nexit 3\n");
  PinWorkspace("b2");
  GenerateTranslations(*FCore, "alice/ws1");
  const std::vector<std::string> log = TakeCollectedLogMessages();
  // The exit line is searched for, as other lines may come before it; what follows it must match
  // exactly. The child's own line already starts with "Error: " and gets the log's prefix as well,
  // hence the doubled word.
  const auto exit = std::find(log.begin(), log.end(), "Error: Generating translations exited with code: 3");
  ASSERT_NE(exit, log.end()) << testing::PrintToString(log);
  EXPECT_THAT(std::vector<std::string>(exit + 1, log.end()),
              ElementsAre("Error: Error: Supported locales should be strings.", "Error: Finished."));
}

TEST_F(WorkspaceTranslations, FailuresBeforeTheChildRuns) {
  struct Row {
    std::string Workspace;
    std::string Build;
    std::string Error;
  };
  // Only "b2" exists as a build, so the first two rows fail on the workspace name and the others
  // on the pinned text. The pin goes to alice/ws1 even where a row asks for another workspace.
  const std::vector<Row> rows = {
      {"", "b2", "Not a valid workspace name."},
      {"alice/missing", "b2", "Workspace doesn't exist: alice/missing"},
      {"alice/ws1", "b9", "No valid executable is found."},
      // The file's text is the build's name as it is: no folder of another name, no trimmed line end.
      {"alice/ws1", "../b2", "No valid executable is found."},
      {"alice/ws1", "", "No valid executable is found."},
      {"alice/ws1", "b2\n", "No valid executable is found."},
  };
  AddBuild("b2", "exit 0\n");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Workspace + " " + row.Build);
    PinWorkspace(row.Build);
    EXPECT_EQ(ErrorText<std::exception>([&] { GenerateTranslations(*FCore, row.Workspace); }), row.Error);
  }
}

}  // namespace
