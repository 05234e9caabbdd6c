#include "dataserver/UDataServer.h"

#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/dataserver/CacheWorkspace.h"
#include "log/ULogging.h"
#include "model/USnapshotUIDError.h"
#include "storage/UJsonMarkedFile.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/ULUSnapShot.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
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

// Several organisations: one child a time of the workspace's build on the organisation's active
// instance, each writing its own result file, merged into one.
class FavouritesCheckOrganisations : public FavouritesCheck {
 protected:
  void SetUp() override {
    FavouritesCheck::SetUp();
    Server.reset();
    Core.reset();
    Layout.emplace(lu_test::LayoutAt(Root() + "builds/b0/bin/Lumora", Root()));
    Core.emplace(Root(), atDataServer, lu_test::SettingsWithEnvironments({"prod"}));
    Core->SetWorkspace("alice/ws1", "", "org");
    Core->AuthenticationDatabase.MayKeepConnectionOpen = false;
    Server = std::make_unique<TDataServer>(*Core);
    lu_test::WriteText(Root() + "workspaces/alice/ws1/.lu/buildver.txt", "b1");
    // The child answers one problem named after its organisation; "quiet" writes no file.
    TSnapshotUIDError problem;
    problem.type = fetDashboardMissing;
    problem.UID = Gone;
    problem.Name = "NAME";
    problem.FavoriteIds = {7};
    const TBXMLNodePtr node = MakeBXMLNode("");
    problem.tofromXML(TLoadSave(lseSaveFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                      node);
    std::string element = node->WriteJSONText();
    element.replace(element.find("NAME"), 4, "'\"$o\"'");
    const std::string program = Root() + "builds/b1/bin/Lumora";
    fs::create_directories(fs::path(program).parent_path());
    lu_test::WriteText(program,
                       "#!/bin/sh\n"
                       "dir=$(dirname \"$0\")\n"
                       "{ printf '%s\\n' \"$@\"; echo ---; } >> \"$dir/argv.txt\"\n"
                       "for a in \"$@\"; do case \"$a\" in out=*) out=${a#out=};; o=*) o=${a#o=};; esac; done\n"
                       "[ \"$o\" = quiet ] && exit 3\n"
                       "printf '%s' '{\"Favorites\":{\"Filters\":[" + element + "]}}' > \"$out\"\n"
                       "exit 0\n");
    fs::permissions(program, fs::perms::owner_all);
  }
  void TearDown() override {
    Server.reset();
    Core.reset();
    Layout.reset();
    FavouritesCheck::TearDown();
  }
  void Activate(const std::string& organization) const {
    fs::create_directories(Root() + "datax/_instances/prod/" + organization);
    UpdateJsonMarkedFile(Root() + "datax/_instances/prod/" + organization + "/", "index",
                         [](std::map<std::string, std::string>& index) { index["instance-sales"] = "run1/sales.abc/"; });
  }
  std::optional<lu_test::TScopedInstallLayout> Layout;
};

TEST_F(FavouritesCheckOrganisations, ChildrenResultsAreMerged) {
  Activate("org");
  Activate("two");
  Activate("quiet");
  fs::create_directories(Root() + "datax/_instances/prod/none");
  const auto [error, logged] =
      Check({"app=sales", "o=*|org|none|quiet|two", "env=prod", "userid=1", "out=" + Out()});
  EXPECT_EQ(error, "(no exception)");
  EXPECT_THAT(logged, testing::ElementsAre("Warning: Skipping organization: none."));
  const std::string result = lu_test::ReadText(Out());
  const size_t org = result.find("\"Name\":\"org\"");
  const size_t two = result.find("\"Name\":\"two\"");
  ASSERT_NE(org, std::string::npos) << result;
  ASSERT_NE(two, std::string::npos) << result;
  EXPECT_LT(org, two);
  EXPECT_THAT(result, testing::Not(HasSubstr("quiet")));
  // One temporary file served every child and is gone.
  EXPECT_FALSE(fs::exists(Out() + ".temp"));
  const std::string argv = lu_test::ReadText(Root() + "builds/b1/bin/argv.txt");
  EXPECT_THAT(argv, HasSubstr("-DataServer\n-skipmail\n-workspace\nalice/ws1\n_instance_prod/org/run1/sales.abc/\n"
                              "-CheckFavorites\napp=sales\no=org\nout=" + Out() + ".temp\nuserid=1\n---\n"));
  EXPECT_THAT(argv, testing::Not(HasSubstr("o=none")));
}

// The listed code "_org" is the organisation of the empty code, whose folder the index is kept in.
TEST_F(FavouritesCheckOrganisations, TheEmptyCodesOrganisationIsCheckedByItsFolderName) {
  Activate("_org");
  const auto [error, logged] = Check({"app=sales", "o=*|_org", "env=prod", "userid=1", "out=" + Out()});
  EXPECT_EQ(error, "(no exception)");
  EXPECT_THAT(logged, testing::IsEmpty());
  const std::string argv = lu_test::ReadText(Root() + "builds/b1/bin/argv.txt");
  EXPECT_THAT(argv, HasSubstr("_instance_prod/_org/run1/sales.abc/\n-CheckFavorites\napp=sales\no=_org\n"));
  EXPECT_EQ(argv.find("---\n"), argv.size() - 4) << "one child: " << argv;
  EXPECT_THAT(lu_test::ReadText(Out()), HasSubstr("\"Name\":\"_org\""));
}

TEST_F(FavouritesCheckOrganisations, WithoutBuildVersionEveryOrganisationIsSkipped) {
  Activate("org");
  fs::remove(Root() + "workspaces/alice/ws1/.lu/buildver.txt");
  const auto [error, logged] = Check({"app=sales", "o=*", "env=prod", "out=" + Out()});
  EXPECT_EQ(error, "(no exception)");
  EXPECT_THAT(logged, testing::ElementsAre("Warning: Skipping organization: org.", "Warning: Skipping organization: two."));
  EXPECT_THAT(lu_test::ReadText(Out()), HasSubstr("\"Filters\":[]"));
}

}  // namespace
}  // namespace DudizezAzevoz
