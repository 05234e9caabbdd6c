// The request "login" through the request handler: the session it fills is the one the access
// checks of the next requests see.

#include "authentication/ULogin.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "log/ULogging.h"
#include "weblive/UWebLive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace DudizezAzevoz;

// A legacy installation with the superadmin "Root" and, in "north", the end user "ann".
class WebLiveLogin : public lu_test::ConfigRootTest {
 protected:
  // The handler is made last, once the settings, the workspace and both databases are in place,
  // and the log messages gathered up to then are taken away.
  void SetUp() override {
    ConfigRootTest::SetUp();
    WriteServerSettings(R"({"DefaultEnvironment": "_legacy"})");
    MakeWorkspace("alice/ws1");
    std::filesystem::create_directories(Root() + "databases");
    // A single statement without a semicolon, so Make runs it whole with the hash and salt bound.
    // The ip pattern admits ::1, the client address the test logs in from.
    Make(dbtSuperAdminInfo, "superadmin.db",
         "insert into superadmin (id, username, displayName, passHash, passSalt, ip, active) "
         "values (1, 'Root', 'Root', ?, ?, '127\\.0\\.0\\.1|::1', 1)",
         "secret");
    // The organization goes in through the script part, the user through the last statement, which
    // carries the placeholders and must not end in a semicolon. The user's id 10 is what UserId()
    // has to answer after the login.
    Make(dbtEndUserInfo, "authentication.db",
         "insert into organization (id, code, name, dataCheck, active) values (1, 'north', 'North', 'n', 1);"
         "insert into user (id, organizationID, login, name, passHash, passSalt, active) values "
         "(10, 1, 'ann', 'Ann', ?, ?, 1)",
         "pw");
    WebLive = std::make_unique<TWebLive>();
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    WebLive.reset();
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }
  // Fills the database under a temporary name and then moves it to "databases/", so that directory
  // must exist before the call. The inner scope closes the connection ahead of the rename.
  void Make(TDatabaseInfoType type, const std::string& name, const std::string& script, const std::string& password) {
    const std::string made = Root() + "LUTMPDatabase-" + name;
    {
      TSQLiteDatabase database(type, made);
      TSQLiteTransaction fill = database.BeginTransaction("fixture", dbModeReadWrite);
      const auto [hash, salt] = MakePasswordHash(password, "0");
      // The last semicolon parts the script: "A; B" runs "A;" as a script and " B" as the query
      // with parameters. Without a semicolon the whole text is the query.
      const size_t split = script.rfind(';');
      if (split != std::string::npos) fill.RunQueryScript(script.substr(0, split + 1));
      SqlParams params;
      // Anonymous parameters fill the question marks in the order they are added, so a statement
      // has to name passHash before passSalt.
      params.AddAnonymous(hash);
      params.AddAnonymous(salt);
      fill.Query(SqlQueryText::FromText(split == std::string::npos ? script : script.substr(split + 1)), params);
      fill.Commit();
    }
    std::filesystem::rename(made, Root() + "databases/" + name);
  }
  std::string Get(const std::string& query) { return WebLive->doGet(query).TakeText(); }

  std::unique_ptr<TWebLive> WebLive;
};

TEST_F(WebLiveLogin, SuperadminLoginOpensTheWorkspace) {
  EXPECT_EQ(Get("&type=.init&workspace=alice/ws1&"), R"({"error":"Only superadmins may open workspaces."})");
  // A wrong password is a normal answer with success false, not an error reply, and it leaves the
  // session without a superadmin.
  EXPECT_EQ(Get("&type=login&task=superadmin&username=root&pass=wrong&clientaddress=::1&"),
            R"({"data":{"success":false,"msg":"!!ERROR_INVALID_LOGIN"}})");
  EXPECT_FALSE(WebLive->Core().UserIsSuperAdmin());
  // The name "root" finds the stored "Root", and "p%61ss" decodes to "pass": parameter names are
  // unescaped like values.
  EXPECT_EQ(Get("&type=login&task=superadmin&username=root&p%61ss=secret&clientaddress=::1&"),
            R"({"data":{"success":true}})");
  EXPECT_TRUE(WebLive->Core().UserIsSuperAdmin());
  EXPECT_EQ(WebLive->Core().ClientAddress(), "::1");
  EXPECT_EQ(Get("&type=.init&workspace=alice/ws1&designer=true&"), R"({"data":{"success":true}})");
  EXPECT_TRUE(WebLive->DeveloperRights());
  // A login refused for a missing parameter does not end the login that already stands.
  EXPECT_EQ(Get("&type=login&task=superadmin&username=root&clientaddress=::1&"),
            R"({"error":"Missing parameter: pass"})");
  EXPECT_TRUE(WebLive->Core().UserIsSuperAdmin());
}

// Unlike the superadmin, an end user can log in only after .init, and .init alone does not yet
// make a valid session for the application list.
TEST_F(WebLiveLogin, EndUserLoginNeedsTheSetUp) {
  const std::string login = "&type=login&task=enduser&orgcode=north&login=ann&pass=pw&clientaddress=10.0.0.1&";
  EXPECT_EQ(Get(login), R"({"error":"Session not set up."})");
  EXPECT_EQ(Get("&type=.init&"), R"({"data":{"success":true}})");
  EXPECT_EQ(Get("&type=applicationlist&"), R"({"error":"Invalid Session"})");
  EXPECT_EQ(Get(login), R"({"data":{"success":true}})");
  EXPECT_EQ(WebLive->Core().UserId(), "10");
  EXPECT_EQ(WebLive->Core().OrganizationCode(), "north");
  EXPECT_FALSE(WebLive->Core().UserIsSuperAdmin());
  // The attempt rows were committed after the request.
  EXPECT_FALSE(WebLive->Core().AuthenticationDatabase.isActive());
}

}  // namespace
