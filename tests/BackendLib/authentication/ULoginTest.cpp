/*
 * Sends login requests through HandleLoginRequest against two real SQLite files, then checks the
 * reply, the session, the audit entries and the stored rows. The first tests cover the parts it
 * rests on: password hashes, address patterns and the timestamp. The fixture makes both databases
 * with their accounts before each test. Request passes the parameters together with a context that
 * points at the fixture's session, databases and audit list, so the effects of a login can be read
 * there afterwards. Sql reads the files from outside and first ends the transaction that a login
 * can leave open.
 */
#include "authentication/ULogin.h"

#include "UBase64.h"
#include "USslCrypto.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/database/DatabaseTesting.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

// MatchesRegex compares the whole text, so the pattern needs no anchors and can be joined with
// others to describe complete query output.
const char* const Stamp = "[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z";

TEST(PasswordHash, MadeHashesMatchOnlyTheirPassword) {
  const auto [hash, salt] = MakePasswordHash("s3cret", "0");
  // The stored salt is the version, a colon and the Base64 form of 16 random bytes. Sixteen bytes
  // give 22 characters and two padding signs, and substr(2) below skips the "0:".
  EXPECT_THAT(salt, MatchesRegex("0:[A-Za-z0-9+/]{22}=="));
  EXPECT_EQ(Base64Decode(salt.substr(2), 0).size(), 16u);
  // The hash is PBKDF2 over the salt's random bytes, not over its text.
  const std::string bytes = Base64Decode(salt.substr(2), 0);
  EXPECT_EQ(hash, Base64Encode(
                      [&] {
                        const auto d = SslPbkdf2("s3cret", std::vector<uint8_t>(bytes.begin(), bytes.end()));
                        return std::string(d.begin(), d.end());
                      }(),
                      0));
  EXPECT_TRUE(PasswordMatches("s3cret", hash, salt));
  EXPECT_FALSE(PasswordMatches("s3cret ", hash, salt));
  EXPECT_FALSE(PasswordMatches("S3cret", hash, salt));
  EXPECT_FALSE(PasswordMatches("", hash, salt));
  // A second hash of the same password gets a salt of its own.
  EXPECT_NE(MakePasswordHash("s3cret", "0").second, salt);
}

TEST(PasswordHash, MalformedStoredFormsNeverMatch) {
  const auto [hash, salt] = MakePasswordHash("pw", "0");
  struct Case {
    const char* name;
    std::string hash;
    std::string salt;
  };
  // Each row spoils one part of a pair that would match. "other salt version" keeps the random
  // bytes and changes only the prefix, so the refusal comes from the version alone.
  const std::vector<Case> cases = {
      {"no hash", "", salt},
      {"no salt", hash, ""},
      {"other salt version", hash, "1:" + salt.substr(2)},
      {"version only", hash, "0:"},
      {"hash cut short", hash.substr(0, hash.size() - 1), salt},
  };
  for (const Case& c : cases) EXPECT_FALSE(PasswordMatches("pw", c.hash, c.salt)) << c.name;
  // Making a hash with an unknown version throws, while matching against one just answers false.
  EXPECT_EQ(lu_test::ErrorText([] { MakePasswordHash("pw", "1"); }), "Unsupported password salt version: 1");
}

TEST(ClientAddress, PatternMustMatchTheWholeAddress) {
  struct Case {
    const char* address;
    const char* pattern;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", R"(127\.0\.0\.1|::1)", true},
      {"::1", R"(127\.0\.0\.1|::1)", true},
      {"127.0.0.10", R"(127\.0\.0\.1|::1)", false},
      {"x127.0.0.1", R"(127\.0\.0\.1|::1)", false},
      {"::1x", R"(127\.0\.0\.1|::1)", false},
      {"10.1.2.3", R"(10\..*)", true},
      {"", R"(10\..*)", false},
      {"10.1.2.3", "(", false},
      {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "(a|aa)*(a|aa)*c", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClientAddressAllowed(c.address, c.pattern), c.allowed) << c.address << " ~ " << c.pattern;
}

TEST(LoginTimestamp, IsUtcInSecondsWithZ) { EXPECT_THAT(LoginTimestamp(), MatchesRegex(Stamp)); }

// "superadmin.db" and "authentication.db" made by the database layer, with accounts whose stored
// passwords MakePasswordHash made.
class Login : public lu_test::DatabaseFolderTest {
 protected:
  void SetUp() override {
    DatabaseFolderTest::SetUp();
    // Make renames its finished files into this folder, so it has to exist first.
    std::filesystem::create_directories(At("databases"));
    // The accounts differ in what decides a login: 1 is a plain active one, 2 is inactive, 3 is a
    // group, 4 allows other addresses and 5 has a pattern that does not compile. All share one
    // password, so a refusal with "secret" points to the rule under test.
    Make(dbtSuperAdminInfo, "superadmin.db",
         {Row("insert into superadmin (id, username, displayName, passHash, passSalt, isADGroup, ip, active) values "
              "(1, 'Root', 'The root', ?, ?, 0, '127\\.0\\.0\\.1|::1', 1)",
              "secret"),
          Row("insert into superadmin (id, username, displayName, passHash, passSalt, isADGroup, ip, active) values "
              "(2, 'sleepy', 'Sleepy', ?, ?, 0, '.*', 0)",
              "secret"),
          Row("insert into superadmin (id, username, displayName, passHash, passSalt, isADGroup, ip, active) values "
              "(3, 'team', 'A group', ?, ?, 1, '.*', 1)",
              "secret"),
          Row("insert into superadmin (id, username, displayName, passHash, passSalt, isADGroup, ip, active) values "
              "(4, 'remote', 'Remote', ?, ?, 0, '10\\.0\\.0\\.[0-9]+', 1)",
              "secret"),
          Row("insert into superadmin (id, username, displayName, passHash, passSalt, isADGroup, ip, active) values "
              "(5, 'broken', 'Broken pattern', ?, ?, 0, '(', 1)",
              "secret")});
    // Login names belong to an organisation: ann, bob and ext are in north, cid in south. The
    // account ext has an external login and no password hash, so no password can match it.
    Make(dbtEndUserInfo, "authentication.db",
         {{"insert into organization (id, code, name, dataCheck, active) values (1, 'north', 'North', 'n', 1), "
           "(2, 'south', 'South', 's', 1)",
           {}},
          Row("insert into user (id, organizationID, login, name, passHash, passSalt, active) values "
              "(10, 1, 'ann', 'Ann', ?, ?, 1)",
              "pw"),
          Row("insert into user (id, organizationID, login, name, passHash, passSalt, active) values "
              "(11, 1, 'bob', 'Bob', ?, ?, 0)",
              "pw"),
          Row("insert into user (id, organizationID, login, name, passHash, passSalt, active) values "
              "(20, 2, 'cid', 'Cid', ?, ?, 1)",
              "pw"),
          {"insert into user (id, organizationID, login, name, externalLogin, active) values "
           "(12, 1, 'ext', 'External', 'aadlogin:{x}', 1)",
           {}}});
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    // A login can leave a transaction open on Auth. It is rolled back before the base class tears
    // down, and the check is needed because Sql may have closed it already.
    if (Auth.isActive()) Auth.RollbackKeptOpen();
    TakeCollectedLogMessages();
    DatabaseFolderTest::TearDown();
  }

  // The values fill the question marks of the statement in order; a statement without any has an
  // empty list.
  struct Statement {
    std::string sql;
    std::vector<std::string> values;
  };
  // Gives the hash first and the salt second, so the statement must name passHash before passSalt.
  // Each call draws a new salt, so accounts with the same password still have different hashes.
  static Statement Row(const std::string& sql, const std::string& password) {
    const auto [hash, salt] = MakePasswordHash(password, "0");
    return {sql, {hash, salt}};
  }
  // Builds the database under a temporary name and moves it into place once it is filled. The
  // inner block destroys the transaction and the database object before the rename, so the file is
  // no longer in use by them.
  void Make(TDatabaseInfoType type, const std::string& name, const std::vector<Statement>& statements) {
    const std::string made = At("LUTMPDatabase-" + name);
    {
      TSQLiteDatabase database(type, made);
      TSQLiteTransaction fill = database.BeginTransaction("fixture", dbModeReadWrite);
      for (const Statement& s : statements) {
        SqlParams params;
        for (const std::string& v : s.values) params.AddAnonymous(v);
        fill.Query(SqlQueryText::FromText(s.sql), params);
      }
      fill.Commit();
    }
    std::filesystem::rename(made, At("databases/" + name));
  }

  // The context is built anew for each request but refers to the fixture's session, so changes
  // stay visible to the test. With Selected false the end-user database is null, as in a session
  // that is not set up.
  std::string Request(const TStringMap& params) {
    TLoginContext context{
        Session, Super, Selected ? &Auth : nullptr, Totp, InstanceOrganization, [this](TJSONObject entry) {
          // Adds the superadmin name found in the session at the moment of the call. This shows
          // that a successful login fills the session before it writes its audit entry.
          Audits.push_back(entry.GetJSON() + " as " + Session.SuperAdminUserName);
        }};
    return HandleLoginRequest(params, context);
  }
  // Ends the kept-open transaction first, so that the rows written by the login can be read from
  // outside.
  std::string Sql(const std::string& db, const std::string& sql) {
    if (Auth.isActive()) Auth.CloseKeptOpen();
    return lu_test::Sqlite3(At("databases/" + db), sql);
  }

  TUserSession Session;
  // Members are constructed before SetUp runs, so these objects name files that Make only puts
  // there later.
  TSQLiteDatabase Super{dbtSuperAdminInfo, At("databases/superadmin.db")};
  TSQLiteDatabase Auth{dbtEndUserInfo, At("databases/authentication.db")};
  bool Selected = true;
  bool Totp = false;
  std::string InstanceOrganization;
  std::vector<std::string> Audits;
};

const std::string Accepted = R"({"success":true})";
// The key goes into the JSON text as it is, so it must not contain characters that need escaping.
std::string Refused(const std::string& key) { return R"({"success":false,"msg":")" + key + R"("})"; }

TEST_F(Login, SuperAdminRules) {
  struct Case {
    const char* name;
    const char* username;
    const char* pass;
    const char* address;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"name in another case", "rOOT", "secret", "127.0.0.1", true},
      {"second address of the pattern", "Root", "secret", "::1", true},
      {"wrong password", "Root", "Secret", "127.0.0.1", false},
      {"empty password", "Root", "", "127.0.0.1", false},
      {"unknown name", "nobody", "secret", "127.0.0.1", false},
      {"inactive", "sleepy", "secret", "127.0.0.1", false},
      {"group", "team", "secret", "127.0.0.1", false},
      {"address matching only in part", "Root", "secret", "127.0.0.10", false},
      {"address of another pattern", "remote", "secret", "10.0.0.7", true},
      {"address outside the pattern", "remote", "secret", "10.0.1.7", false},
      {"pattern Boost.Regex refuses", "broken", "secret", "127.0.0.1", false},
  };
  for (const Case& c : cases) {
    // Each case starts with an empty session apart from SessionUrl, which has to survive both an
    // accepted and a refused login.
    Session = TUserSession();
    Session.SessionUrl = "https://host/app";
    Audits.clear();
    const std::string reply =
        Request({{"task", "superadmin"}, {"username", c.username}, {"pass", c.pass}, {"clientaddress", c.address}});
    EXPECT_EQ(reply, c.accepted ? Accepted : Refused("!!ERROR_INVALID_LOGIN")) << c.name;
    EXPECT_EQ(Session.SuperAdminUserName.empty(), !c.accepted) << c.name;
    EXPECT_EQ(Session.ClientIp, c.accepted ? c.address : "") << c.name;
    EXPECT_EQ(Session.SessionUrl, "https://host/app") << c.name;
    const std::string success = c.accepted ? "true" : "false";
    const std::string who = c.accepted ? Session.SuperAdminUserName : "";
    // Every attempt leaves exactly one audit entry. After a refusal the part behind "as" is empty,
    // because no name was put into the session.
    EXPECT_EQ(Audits, std::vector<std::string>{R"({"category":"Authentication","task":"Superadmin login","success":)" +
                                               success + "} as " + who})
        << c.name;
  }
}

TEST_F(Login, SuperAdminSessionAndLastLogin) {
  // Stands for an earlier end-user login in the same session, which the superadmin login has to
  // clear.
  Session.EndUserId = "10";
  EXPECT_EQ(Request({{"task", "superadmin"}, {"username", "root"}, {"pass", "secret"}, {"clientaddress", "::1"}}),
            Accepted);
  // The row's spelling of the name, not the typed one; an earlier end user is gone.
  EXPECT_EQ(Session.SuperAdminUserName, "Root");
  EXPECT_EQ(Session.SuperAdminUserId, "1");
  EXPECT_EQ(Session.SuperAdminDisplayName, "The root");
  EXPECT_EQ(Session.EndUserId, "");
  // A row that never logged in prints nothing after the bar, so only account 1 may show a
  // timestamp.
  const std::string stamps = Sql("superadmin.db", "select id, lastLogin from superadmin order by id;");
  EXPECT_THAT(stamps, MatchesRegex(std::string("1\\|") + Stamp + "\n2\\|\n3\\|\n4\\|\n5\\|\n"));
}

TEST_F(Login, SuperAdminWithSecondFactorIsRefused) {
  // Name, password and address are all right here, so the second factor alone causes the refusal.
  // The attempt is still audited, but it sets neither the session nor lastLogin.
  Totp = true;
  EXPECT_EQ(Request({{"task", "superadmin"}, {"username", "Root"}, {"pass", "secret"}, {"clientaddress", "::1"}}),
            Refused("!!ERROR_TOTP_INTERNAL_PROBLEM"));
  EXPECT_EQ(Session.SuperAdminUserName, "");
  EXPECT_EQ(Audits.size(), 1u);
  EXPECT_EQ(Sql("superadmin.db", "select count(*) from superadmin where lastLogin is not null;"), "0\n");
}

TEST_F(Login, EndUserRules) {
  struct Case {
    const char* name;
    const char* orgcode;
    const char* login;
    const char* pass;
    const char* instanceOrganization;
    const char* refusal;  // empty: accepted
  };
  // The password is checked before the account's state: bob learns that he is inactive only with
  // the right password, and with a wrong one gets the same answer as an unknown user. The
  // instance's organisation matters only when it is set.
  const std::vector<Case> cases = {
      {"login in another case", "north", "ANN", "pw", "", ""},
      {"wrong password", "north", "ann", "pW", "", "!!ERROR_INVALID_LOGIN"},
      {"unknown organisation", "west", "ann", "pw", "", "!!ERROR_INVALID_LOGIN"},
      {"user of another organisation", "south", "ann", "pw", "", "!!ERROR_INVALID_LOGIN"},
      {"unknown user", "north", "zed", "pw", "", "!!ERROR_INVALID_LOGIN"},
      {"external account has no password", "north", "ext", "", "", "!!ERROR_INVALID_LOGIN"},
      {"inactive with the right password", "north", "bob", "pw", "", "!!ERROR_USER_INACTIVE"},
      {"inactive with a wrong password", "north", "bob", "px", "", "!!ERROR_INVALID_LOGIN"},
      {"organisation other than the instance's", "south", "cid", "pw", "north", "!!ERROR_NO_ACCESS"},
      {"organisation of the instance", "north", "ann", "pw", "north", ""},
  };
  for (const Case& c : cases) {
    Session = TUserSession();
    Session.SessionUrl = "u";
    InstanceOrganization = c.instanceOrganization;
    const std::string reply = Request(
        {{"task", "enduser"}, {"orgcode", c.orgcode}, {"login", c.login}, {"pass", c.pass}, {"clientaddress", "::1"}});
    const bool accepted = std::string(c.refusal).empty();
    EXPECT_EQ(reply, accepted ? Accepted : Refused(c.refusal)) << c.name;
    EXPECT_EQ(Session.UserId, accepted ? "10" : "") << c.name;
    EXPECT_EQ(Session.SessionUrl, "u") << c.name;
  }
  // End-user attempts go to the login_log table and not to the audit callback. The table keeps the
  // login as typed, so the first row says ANN although the account is ann.
  EXPECT_TRUE(Audits.empty());
  // One row per attempt; the user only where one was found.
  EXPECT_EQ(Sql("authentication.db",
                "select userID, organizationCode, userName, success, impersonate, userIP from login_log order by id;"),
            "10|north|ANN|1|0|::1\n10|north|ann|0|0|::1\n|west|ann|0|0|::1\n|south|ann|0|0|::1\n"
            "|north|zed|0|0|::1\n12|north|ext|0|0|::1\n11|north|bob|0|0|::1\n11|north|bob|0|0|::1\n"
            "20|south|cid|0|0|::1\n10|north|ann|1|0|::1\n");
  EXPECT_THAT(Sql("authentication.db", "select dateTime from login_log limit 1;"),
              MatchesRegex(Stamp + std::string("\n")));
  // Only user 10 gets a lastLogin. User 20 gave the right password but belongs to another
  // organisation than the instance, and that refusal leaves no stamp.
  EXPECT_THAT(Sql("authentication.db", "select id, lastLogin from user order by id;"),
              MatchesRegex(std::string("10\\|") + Stamp + "\n11\\|\n12\\|\n20\\|\n"));
}

// The organisation's own state and the instance's organisation, in the codes' two forms: the
// database's empty code of the default organisation is the instance folder "_org".
TEST_F(Login, EndUserOrganisationRules) {
  // One hash and salt serve both new users. Their Base64 text and the "0:" prefix contain no
  // quotes, so they can be joined straight into the statement.
  const auto [hash, salt] = MakePasswordHash("pw", "0");
  Sql("authentication.db",
      "insert into organization (id, code, name, dataCheck, active) values (3, 'off', 'Off', 'o', 0), "
      "(4, '', 'Default', 'd', 1);"
      "insert into user (id, organizationID, login, name, passHash, passSalt, active) values "
      "(30, 3, 'dan', 'Dan', '" + hash + "', '" + salt + "', 1), (40, 4, 'eve', 'Eve', '" + hash + "', '" + salt +
          "', 1);");
  // An inactive organisation is refused even on its own instance, and again only after the
  // password has matched. For the default organisation, the code "" belongs to the instance
  // "_org", so eve gets in there but not on north.
  const struct {
    const char* name;
    const char* orgcode;
    const char* login;
    const char* pass;
    const char* instanceOrganization;
    const char* refusal;  // empty: accepted
    const char* userId;
  } cases[] = {
      {"active user of an inactive organisation", "off", "dan", "pw", "", "!!ERROR_USER_INACTIVE", ""},
      {"inactive organisation, wrong password", "off", "dan", "px", "", "!!ERROR_INVALID_LOGIN", ""},
      {"inactive organisation on its own instance", "off", "dan", "pw", "off", "!!ERROR_USER_INACTIVE", ""},
      {"default organisation on its instance", "", "eve", "pw", "_org", "", "40"},
      {"default organisation on another's instance", "", "eve", "pw", "north", "!!ERROR_NO_ACCESS", ""},
      {"an organisation on the default organisation's instance", "north", "ann", "pw", "_org", "!!ERROR_NO_ACCESS",
       ""},
  };
  for (const auto& c : cases) {
    Session = TUserSession();
    InstanceOrganization = c.instanceOrganization;
    const std::string reply = Request(
        {{"task", "enduser"}, {"orgcode", c.orgcode}, {"login", c.login}, {"pass", c.pass}, {"clientaddress", "::1"}});
    EXPECT_EQ(reply, std::string(c.refusal).empty() ? Accepted : Refused(c.refusal)) << c.name;
    EXPECT_EQ(Session.UserId, c.userId) << c.name;
  }
  // A user who was found is logged even when refused, which is why user 30 appears three times.
  EXPECT_EQ(Sql("authentication.db", "select userID, organizationCode, success from login_log order by id;"),
            "30|off|0\n30|off|0\n30|off|0\n40||1\n40||0\n10|north|0\n");
}

TEST_F(Login, EndUserSessionComesFromTheDatabase) {
  Session.SuperAdminUserName = "Root";
  std::string reply;
  // The login runs inside the lambda so that its log line is captured, and the reply is carried
  // out through the reference.
  const std::string log = lu_test::CapturedStderr([&] {
    reply = Request(
        {{"task", "enduser"}, {"orgcode", "north"}, {"login", "Ann"}, {"pass", "pw"}, {"clientaddress", "10.1.1.1"}});
  });
  EXPECT_EQ(reply, Accepted);
  EXPECT_THAT(log, HasSubstr("Info: GetSessionInfo: &user=10&org=north&\n"));
  EXPECT_EQ(Session.UserId, "10");
  EXPECT_EQ(Session.EndUserId, "10");
  // The typed name was "Ann"; the session takes the spelling stored in the database.
  EXPECT_EQ(Session.Login, "ann");
  EXPECT_EQ(Session.EndUserName, "ann");
  EXPECT_EQ(Session.OrganizationId, "1");
  EXPECT_EQ(Session.EndUserOrganizationId, "1");
  EXPECT_EQ(Session.OrganizationCode, "north");
  EXPECT_EQ(Session.ClientIp, "10.1.1.1");
  EXPECT_TRUE(Session.HasUserInfo);
  // An end-user login never carries superadmin rights over.
  EXPECT_EQ(Session.SuperAdminUserName, "");
}

TEST_F(Login, BadRequestsFailAndKeepTheSession) {
  // The session starts filled, so a failing request that cleared or changed it would be noticed.
  Session.SuperAdminUserName = "Root";
  Session.ClientIp = "::1";
  struct Case {
    const char* name;
    TStringMap params;
    bool selected;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"superadmin without pass", {{"task", "superadmin"}, {"username", "Root"}}, true, "Missing parameter: pass"},
      {"end user without pass",
       {{"task", "enduser"}, {"orgcode", "north"}, {"login", "ann"}},
       true,
       "Missing parameter: pass"},
      {"no task", {{"username", "Root"}, {"pass", "secret"}}, true, "Missing parameter: task"},
      {"other task", {{"task", "autologin"}, {"pass", "x"}}, true, "Unknown login task: autologin"},
      {"end user before set-up",
       {{"task", "enduser"}, {"orgcode", "north"}, {"login", "ann"}, {"pass", "pw"}},
       false,
       "Session not set up."},
  };
  for (const Case& c : cases) {
    Selected = c.selected;
    // These requests end in an exception rather than in a JSON refusal, and they fail before
    // anything is audited or logged.
    EXPECT_EQ(lu_test::ErrorText([&] { Request(c.params); }), c.error) << c.name;
    EXPECT_EQ(Session.SuperAdminUserName, "Root") << c.name;
    EXPECT_EQ(Session.ClientIp, "::1") << c.name;
  }
  EXPECT_TRUE(Audits.empty());
  EXPECT_EQ(Sql("authentication.db", "select count(*) from login_log;"), "0\n");
}

}  // namespace
}  // namespace DudizezAzevoz
