// The scheduled profile of a profile run: the data server opens the module again from the cache it
// wrote, times the rendering of its visible dashboards and leaves the profile in the server data
// folder.

#include "dataserver/UProfileRun.h"

#include "dataserver/UProjectProfile.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/dataserver/ProfileRows.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/dataserver/CacheWorkspace.h"
#include "fixtures/dataserver/ProfiledDashboards.h"
#include "service/UTimings.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

class ScheduledProfile : public lu_test::CacheWorkspaceTest {};

TEST_F(ScheduledProfile, LeavesTheProfileOfTheVisibleDashboards) {
  MakeWorkspace();
  lu_test::WriteCacheApplication(ConfigRootTest::MakeWorkspace("alice/ws1") + "sales.lup", "sales", {}, dsNone,
                                 lu_test::AddProfiledDashboards);
  std::string error;
  lu_test::CapturedStderr([&] {
    lu::NamedCommandlineParams params{lu::CommandLineParams(
        {"app=sales", "o=org", "profiler=scheduled", "profilepath=" + At("profile")})};
    error = lu_test::ErrorText([&] { Server->GenerateCaches(params); });
  });
  EXPECT_EQ(error, "(no exception)");
  EXPECT_FALSE(Timings().Running());
  const std::string profile = lu_test::ReadText(Core->ServerDataPath() + "profiledata/_profile.csv");
  EXPECT_THAT(profile, HasSubstr("'Render dashboard item','Start'"));
  EXPECT_THAT(profile, HasSubstr("'Chart of Shown'"));
  // Generating the cache renders every dashboard once; of the profile's pass only the visible ones
  // follow, twice each.
  EXPECT_EQ(lu_test::DashboardRendersOfChart(profile, "Chart of Shown"), 3);
  EXPECT_EQ(lu_test::DashboardRendersOfChart(profile, "Chart of Hidden"), 1);
}

// A run that fails part way must not leave the process's timings on: every later request of a
// long-lived server would carry them.
TEST_F(ScheduledProfile, AFailedRunLeavesTheTimingsOff) {
  MakeWorkspace();
  for (const char* profiler : {"scheduled", ""}) {
    std::string error;
    lu_test::CapturedStderr([&] {
      lu::NamedCommandlineParams params{lu::CommandLineParams(
          {"app=nosuchmodule", "o=org", std::string("profiler=") + profiler, "profilepath=" + At("profile")})};
      error = lu_test::ErrorText([&] { Server->GenerateCaches(params); });
    });
    EXPECT_NE(error, "(no exception)") << profiler;
    EXPECT_FALSE(Timings().Running()) << profiler;
  }
}

class ProjectProfileRun : public lu_test::CacheWorkspaceTest {
 protected:
  // Runs the application's profile into "profile/"; error is "(no exception)" when it ran through.
  // The result is the text of the run's main file ("V1_TestsMain...").
  std::string RunAndReadMainFile(TApplication& application, std::string& error) {
    TProjectProfileRun run;
    run.Folder = At("profile/");
    run.RunId = "run";
    std::vector<std::string> lines;
    lu_test::CapturedStderr([&] { error = lu_test::ErrorText([&] { RunProjectProfile(application, run, lines); }); });
    std::string main;
    for (const auto& entry : std::filesystem::directory_iterator(run.Folder))
      if (entry.path().filename().string().starts_with("V1_TestsMain")) main = lu_test::ReadText(entry.path());
    return main;
  }
};

// In a data-server core the authentication database opens a connection per read; the issue scan may
// keep one open, and the run leaves none open. The summary names the session's user, and a session
// that is no super administrator's has no login name of its own.
TEST_F(ProjectProfileRun, TheScanMayKeepTheDatabaseOpenAndTheRunClosesIt) {
  MakeWorkspace();
  lu_test::WriteCacheApplication(ConfigRootTest::MakeWorkspace("alice/ws1") + "sales.lup", "sales", {}, dsNone,
                                 lu_test::AddProfiledDashboards);
  lu_test::WriteWorkspaceBranch(Root(), "alice/ws1", {{"sales.lup", "x"}});
  std::unique_ptr<TApplication> application = Open({"app=sales", "o=org", "userid=1"}, ldForceDataRefresh);
  ASSERT_FALSE(Core->UserIsSuperAdmin());
  const TApplicationIssueScanner scan = application->IssueScanner;
  application->IssueScanner = [&](TIssueScanStages stages, const TModelRoles& roles, TCore* core, THTMLwrite* writer,
                                  const TApplicationIssueCallback& report) {
    scan(stages, roles, core, writer, report);
    // A last stage that reads through a kept-open connection and leaves it to the run to close.
    core->AuthenticationDatabase.KeepOpen("scan stage");
  };
  std::string error;
  const std::string main = RunAndReadMainFile(*application, error);
  EXPECT_EQ(error, "(no exception)");
  EXPECT_FALSE(Core->AuthenticationDatabase.isActive());
  const std::vector<std::string> rows = lu_test::ProfileRows(main);
  ASSERT_EQ(rows.size(), 1u) << main;
  const std::vector<std::string> summary = lu_test::ProfileFields(rows[0]);
  ASSERT_EQ(summary.size(), 57u) << rows[0];
  EXPECT_EQ(summary[38], "user") << rows[0];
  EXPECT_EQ(summary[39], "") << rows[0];
  EXPECT_THAT(rows[0], HasSubstr(";'user';'';"));
  EXPECT_THAT(rows[0], Not(HasSubstr("Internal error"))) << rows[0];
}

// The summary's hash is of the application file's bytes: a carriage return and line feed pair in the
// file counts as both bytes.
TEST_F(ProjectProfileRun, TheSummaryHashesTheApplicationFileByteForByte) {
  MakeWorkspace();
  const std::string file = ConfigRootTest::MakeWorkspace("alice/ws1") + "sales.lup";
  lu_test::WriteCacheApplication(file, "sales", {}, dsNone, lu_test::AddProfiledDashboards);
  lu_test::WriteWorkspaceBranch(Root(), "alice/ws1", {{"sales.lup", "x"}});
  std::unique_ptr<TApplication> application = Open({"app=sales", "o=org"}, ldForceDataRefresh);
  lu_test::WriteText(file, lu_test::ReadText(file) + "\r\n");
  std::string error;
  const std::string main = RunAndReadMainFile(*application, error);
  ASSERT_EQ(error, "(no exception)");
  const std::vector<std::string> rows = lu_test::ProfileRows(main);
  ASSERT_EQ(rows.size(), 1u) << main;
  const std::vector<std::string> summary = lu_test::ProfileFields(rows[0]);
  ASSERT_GT(summary.size(), 3u) << rows[0];
  EXPECT_EQ(summary[2], application->FileName);
  EXPECT_EQ(summary[3], SHA1Hex(lu_test::ReadText(file)));
}

}  // namespace
