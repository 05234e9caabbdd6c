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

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
using testing::Not;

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
  const auto rendersOf = [&](const std::string& chart) {
    const size_t at = profile.find("'" + chart + "'");
    if (at == std::string::npos) return -1;
    const size_t start = profile.rfind('\n', at) + 1;
    std::vector<std::string> fields;
    std::stringstream line(profile.substr(start, profile.find('\n', at) - start));
    for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
    const std::string rows = "'Render dashboard','Render dashboard items'," + fields.at(9);
    int32_t count = 0;
    for (size_t found = profile.find(rows); found != std::string::npos; found = profile.find(rows, found + 1)) ++count;
    return count;
  };
  EXPECT_EQ(rendersOf("Chart of Shown"), 3);
  EXPECT_EQ(rendersOf("Chart of Hidden"), 1);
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
