// The scheduled profile of a profile run: the data server opens the module again from the cache it
// wrote, times the rendering of its visible dashboards and leaves the profile in the server data
// folder.

#include "dataserver/UProfileRun.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/CacheWorkspace.h"
#include "fixtures/dataserver/ProfiledDashboards.h"
#include "service/UTimings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
