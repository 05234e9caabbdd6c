#include "dataserver/UDataServer.h"

#include "application/UApplication.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/dataserver/CacheWorkspace.h"
#include "log/ULogging.h"
#include "views/ULUSnapShot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::HasSubstr;

// Users of "org": 1 (favourites on a dashboard that is gone), 2 (the same, inactive), 3 (none);
// user 4 of "two" has one too.
class FavouritesCheck : public lu_test::CacheWorkspaceTest {
 protected:
  void SetUp() override {
    CacheWorkspaceTest::SetUp();
    MakeWorkspace({}, "A\tN\nx\t1\n",
                  "insert into user (id, organizationID, login, name, active) values (2, 1, 'old', 'Old', 0);"
                  "insert into user (id, organizationID, login, name) values (3, 1, 'none', 'None');"
                  "insert into organization (id, code, name, dataCheck) values (2, 'two', 'Two', 't');"
                  "insert into user (id, organizationID, login, name) values (4, 2, 'four', 'Four');"
                  "insert into project_organization_access (projectID, organizationID, hasAccess) values (1, 2, 1);");
    fs::create_directories(Root() + "datax/two/_designer/alice/ws1/sales/");
    fs::copy_file(DataFolder() + "data.csv", Root() + "datax/two/_designer/alice/ws1/sales/data.csv");
  }
  void AddFavourites() {
    std::unique_ptr<TApplication> application = Open({"app=sales", "o=org"}, ldForceDataRefresh);
    TLUSnapShot snapshot;
    snapshot.DashboardRef.UID = Gone;
    snapshot.DashboardRef.Name = "Gone";
    const std::string payload = application->Favorites.EncodeFavoritePayload(snapshot);
    int32_t id = 1;
    Core->AuthenticationDatabase.MayKeepConnectionOpen = true;
    for (const char* user : {"1", "2", "4"}) {
      SqlParams row;
      row.AddAnonymous(std::to_string(id++));
      row.AddAnonymous(std::string(user));
      row.AddAnonymous(payload);
      Core->AuthenticationDatabase.KeepOpen("fixture").Query(
          "insert into favorites (id, projectCode, userID, isPublic, isGroup, parentID, name, ordering, data) "
          "values (?, 'sales', ?, 0, 0, -1, 'On gone', 1, ?)",
          row);
    }
    Core->AuthenticationDatabase.CloseKeptOpen();
    // As in the data server.
    Core->AuthenticationDatabase.MayKeepConnectionOpen = false;
  }
  std::pair<std::string, std::vector<std::string>> Check(std::vector<std::string> args) {
    TakeCollectedLogMessages();
    std::string error;
    lu_test::CapturedStderr(
        [&] { error = ErrorText([&] { Server->CheckFavorites(lu::CommandLineParams(std::move(args))); }); });
    return {error, TakeCollectedLogMessages()};
  }
  std::string Out() const { return At("result.json"); }

  const TUID Gone = TUID::CreateFixed(0x60E, 1);
};

TEST_F(FavouritesCheck, OneUserOrEveryActiveUserWithFavourites) {
  AddFavourites();
  const struct {
    const char* name;
    std::vector<std::string> args;
    size_t problems;
  } cases[] = {
      {"OneUser", {"app=sales", "o=org", "userid=1"}, 1},
      {"UserWithout", {"app=sales", "o=org", "userid=3"}, 0},
      {"EveryUser", {"app=sales", "o=org", "userid=*"}, 1},
      {"EveryUserOfTheOther", {"app=sales", "organization=two", "userid=*"}, 1},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("out=" + Out());
    const auto [error, logged] = Check(args);
    EXPECT_EQ(error, "(no exception)") << c.name;
    const std::string result = lu_test::ReadText(Out());
    EXPECT_THAT(result, testing::StartsWith("{\"LumoraVersionInfo\":")) << c.name;
    size_t count = 0;
    for (size_t at = result.find("\"UID\":\"" + Gone.ToString() + "\""); at != std::string::npos;
         at = result.find("\"UID\":\"" + Gone.ToString() + "\"", at + 1))
      ++count;
    EXPECT_EQ(count, c.problems) << c.name << ": " << result;
    EXPECT_THAT(result, HasSubstr("\"Favorites\":{\"Filters\":[")) << c.name;
    fs::remove(Out());
  }
}

TEST_F(FavouritesCheck, NoUserWithFavouritesGivesAnEmptyList) {
  const auto [error, logged] = Check({"app=sales", "o=org", "userid=*", "out=" + Out()});
  EXPECT_EQ(error, "(no exception)");
  EXPECT_THAT(lu_test::ReadText(Out()), HasSubstr("\"Favorites\":{\"Filters\":[]}"));
}

TEST_F(FavouritesCheck, BadArgumentsWriteNothing) {
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {"NoOut", {"app=sales", "o=org", "userid=1"}, "Need out parameter"},
      {"EmptyOut", {"app=sales", "o=org", "userid=1", "out="}, "Need out parameter"},
      {"NeitherAllNorList", {"app=sales", "o=*org", "out=" + Out()}, "TODO"},
      {"NoEnvironment", {"app=sales", "o=*", "out=" + Out()}, "Invalid environment"},
      {"UnknownEnvironment", {"app=sales", "o=*|org", "env=nowhere", "out=" + Out()}, "Invalid environment"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Check(c.args).first, c.error) << c.name;
    EXPECT_FALSE(fs::exists(Out())) << c.name;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
