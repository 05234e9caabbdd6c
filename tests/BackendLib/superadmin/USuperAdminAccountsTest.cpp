// The accounts page of the console against a "superadmin.db" made by the database layer and read back
// with the sqlite3 tool.

#include "superadmin/USuperAdmin.h"

#include "authentication/UExternalAuthentication.h"
#include "authentication/ULogin.h"
#include "core/UCore.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/database/DatabaseTesting.h"
#include "fixtures/core/ProjectDatabase.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "superadmin/USuperAdminAccounts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::Sqlite3;

// Root (1) is logged in; ann (2) is a second local user, 3 an identity provider's account, 4 an old-style
// directory group, 5 a group of the Azure provider.
constexpr const char* Accounts =
    "insert into superadmin (id, username, displayName, passHash, passSalt, externalLogin, isADGroup, ip, active, "
    "verificationMethod) values "
    "(1, 'Root', 'The root', 'h', 's', NULL, 0, '.*', 1, 'totp:KEY'),"
    "(2, 'ann', 'Ann', 'h', 's', NULL, 0, '10\\.0\\..*', 1, 'grace-init:2000-01-01'),"
    "(3, 'bob', 'Bob', '', '', 'aadlogin:{bob@example.com}', 0, '.*', 0, 'totp:K2'),"
    "(4, 'admins', 'Admins', '', '', '', 1, '.*', 1, 'totp:K3'),"
    "(5, 'aadgroup:{g1}', 'Cloud admins', '', '', 'aadgroup:{g1}', 0, '.*', 1, 'totp:K4');";

// What the console appends to a refusal made inside a transaction.
const std::string RolledBack = "Warning: Database transaction rolled back.";

// Every test starts from the same five rows, with account 1 logged in, and acts through one
// console over one core. Results are read with the sqlite3 tool rather than through the console,
// so a wrong write cannot be hidden by an equally wrong read.
class SuperAdminAccounts : public lu_test::ConfigRootTest {
 protected:
  // The rows are written before the core and the console are made, so both start on the finished
  // database. The session's name and id must match row 1: the refusals to delete or deactivate
  // oneself compare against them.
  void SetUp() override {
    ConfigRootTest::SetUp();
    lu_test::WriteDatabase(Database(), dbtSuperAdminInfo, Accounts);
    FCore = std::make_unique<TCore>(atWebLive);
    FCore->UserSession.SuperAdminUserName = "Root";
    FCore->UserSession.SuperAdminUserId = "1";
    FConsole = std::make_unique<TSuperAdmin>(FCore.get());
    // An error's text ends with what the log has collected, so messages left from the set-up would
    // appear in the first error a test compares.
    TakeCollectedLogMessages();
  }
  // The collected messages are not tied to a console or a core; emptying them here keeps one
  // test's messages out of the errors of the next.
  void TearDown() override { TakeCollectedLogMessages(); }
  std::string Database() const { return Root() + "databases/superadmin.db"; }
  // Takes the parameters by value because it adds the subtype that leads to the accounts page. The
  // updates a request asks for are dropped, and an exception passes through to the caller, where
  // ErrorText or a catch turns it into text.
  std::string Query(TStringMap params) {
    params["subtype"] = "superadmins";
    TRequestUpdateSet updates;
    return FConsole->HandleQuery(params, &updates).Text();
  }
  // The tool prints a line for each row with "|" between the columns, and the order by id makes
  // two results comparable as plain text. Tests take it before and after a refused request to show
  // that nothing changed.
  std::string Rows(const std::string& columns = "id, username, isADGroup, ip, active") const {
    return Sqlite3(Database(), "select " + columns + " from superadmin order by id");
  }

  // The console holds a pointer to the core, so the core is declared first: members are destroyed
  // in reverse order, and the console goes before what it points to.
  std::unique_ptr<TCore> FCore;
  std::unique_ptr<TSuperAdmin> FConsole;
};

// The type follows from two columns: isADGroup 1 gives "ldap" (row 4), an "aadgroup:" login gives
// "azureAd" with the text between the braces as its identifier (row 5), and the others are users.
// An "aadlogin:" login marks row 3 as provisioned automatically. Of "totp:KEY" only the part
// before the colon is sent, so the key stays out of the reply.
TEST_F(SuperAdminAccounts, TheListShowsEachAccountWithItsType) {
  const std::string users =
      R"({"nodeid":"1","name":"Root","displayName":"The root","ip":".*","type":"user","active":true,)"
      R"("verificationMethod":"totp","isAutoProvisioned":false},)"
      R"({"nodeid":"2","name":"ann","displayName":"Ann","ip":"10\\.0\\..*","type":"user","active":true,)"
      R"("verificationMethod":"expired","isAutoProvisioned":false},)"
      R"({"nodeid":"3","name":"bob","displayName":"Bob","ip":".*","type":"user","active":false,)"
      R"("verificationMethod":"totp","isAutoProvisioned":true},)"
      R"({"nodeid":"4","name":"admins","displayName":"Admins","ip":".*","type":"ldap","active":true,)"
      R"("verificationMethod":"totp","isAutoProvisioned":false})";
  const std::string group =
      R"({"nodeid":"5","name":"aadgroup:{g1}","displayName":"Cloud admins","ip":".*","type":"azureAd",)"
      R"("active":true,"verificationMethod":"totp","isAutoProvisioned":false,"identifier":"g1"})";
  // A group of a provider that is not configured is left out.
  EXPECT_EQ(Query({{"task", "getInfo"}}), R"({"superadmins":[)" + users + "]}");
  // The same console now shows row 5, so the provider setting is looked up for each request and
  // not kept from the console's creation.
  FCore->ServerSettings.ExternalAuthenticationProviders = R"({"azureAd":{"tenant":"t"},"saml":{}})";
  EXPECT_EQ(Query({{"task", "getInfo"}}), R"({"superadmins":[)" + users + "," + group + "]}");
}

// A row no console writes stops the list with the rule it breaks.
TEST_F(SuperAdminAccounts, TheListRefusesARowWithAnExternalLoginItsKindCannotHave) {
  // Each rule is the text of the failed condition, a blank line and the explanation. Rewording the
  // condition in the console's code therefore changes the text expected here, even when its
  // meaning stays the same.
  const struct {
    const char* name;
    const char* row;
    std::string rule;
  } cases[] = {
      {"a directory group with an external login", "(6, 'x', 'X', '', '', 'aadlogin:{x}', 1, '.*', 1, '')",
       "row[qExternalLogin].empty().\n\nExternallogin column must be empty for old-style ad groups"},
      {"a user with an entry of no known kind", "(6, 'y', 'Y', '', '', 'ldap:y', 0, '.*', 1, '')",
       "row[qExternalLogin].empty() || IsExternalAuthenticationLoginEntry(row[qExternalLogin]).\n\n"
       "Externallogin must be empty (normal user) or an external authentication user"},
  };
  for (const auto& c : cases) {
    // Both cases use id 6, so the row of the previous case is deleted first. Without that the
    // insert would clash, and the earlier broken row would go on stopping the list.
    Sqlite3(Database(), "delete from superadmin where id = 6; insert into superadmin (id, username, displayName, "
                        "passHash, passSalt, externalLogin, isADGroup, ip, active, verificationMethod) values " +
                            std::string(c.row) + ";");
    EXPECT_THAT(ErrorText([&] { Query({{"task", "getInfo"}}); }), testing::HasSubstr("Assertion failed: " + c.rule))
        << c.name;
  }
}

// A broken rule leaves the page like any other failure: its report, then what the log collected.
TEST_F(SuperAdminAccounts, AFailedRuleCarriesTheCollectedLog) {
  // Row 4 is an old-style directory group, whose external login must be empty, so this update is
  // enough to make the next list fail.
  Sqlite3(Database(), "update superadmin set externalLogin = 'aadlogin:{x}' where id = 4;");
  Log("Warning: first");
  Log("Error: second");
  std::string error;
  // Standard error is captured while the rule fails, and the message leaves the inner lambda
  // through the captured string. ErrorText is given the exception type here, since a broken rule
  // is expected to arrive as lu::exception.
  lu_test::CapturedStderr([&] { error = ErrorText<lu::exception>([&] { Query({{"task", "getInfo"}}); }); });
  EXPECT_THAT(error, testing::HasSubstr(
                         "Assertion failed: row[qExternalLogin].empty().\n\nExternallogin column must be empty"));
  EXPECT_THAT(error, testing::EndsWith("\nWarning: first\nError: second"));
  // Building the error has taken the messages out of the collection, so they are reported once and
  // do not turn up again with a later failure.
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{});
}

TEST_F(SuperAdminAccounts, VerificationStatesByTheirDeadline) {
  // The day given is 2026-12-31, and a deadline's own day still counts: that same date leaves 1
  // day, 2027-01-09 lies nine days on and leaves 10, and 2026-12-30 is over. A deadline that is no
  // date and an empty state both count as expired.
  const struct {
    const char* stored;
    const char* status;
  } cases[] = {
      {"totp:ABC", "totp"},          {"grace:2026-12-31", "grace:1"}, {"grace-init:2027-01-09", "grace:10"},
      {"grace:2026-12-30", "expired"}, {"grace:soon", "expired"},     {"", "expired"},
  };
  for (const auto& c : cases) EXPECT_EQ(VerificationMethodStatus(c.stored, "2026-12-31"), c.status) << c.stored;
}

TEST_F(SuperAdminAccounts, AddingAUserChecksItBeforeAnythingIsStored) {
  const std::string before = Rows();
  // "ROOT" differs from the stored "Root" in case alone, so names are compared without regard to
  // case. The errors are matched by their beginning because the regex library's own explanation
  // follows the one for a broken address pattern.
  const struct {
    const char* name;
    TStringMap params;
    std::string error;
  } refused[] = {
      {"NoPassword", {{"isadgroup", "false"}, {"username", "cid"}, {"ip", ".*"}}, "Password can't be empty.\n"},
      {"ExistingName", {{"isadgroup", "false"}, {"username", "ROOT"}, {"pass", "p"}, {"ip", ".*"}},
       "Cannot add a user with an existing name.\n"},
      {"EmptyName", {{"isadgroup", "false"}, {"username", ""}, {"pass", "p"}, {"ip", ".*"}},
       "User name can't be empty.\n"},
      {"BrokenAddressPattern", {{"isadgroup", "false"}, {"username", "cid"}, {"pass", "p"}, {"ip", "10.(0"}},
       "Changing of the superadmin IP failed because of a regex error: "},
      {"NoBoolean", {{"isadgroup", "maybe"}, {"username", "cid"}, {"pass", "p"}, {"ip", ".*"}},
       "Cannot convert 'maybe' to bool"},
  };
  for (const auto& c : refused) {
    TStringMap params = c.params;
    params["task"] = "adduser";
    EXPECT_THAT(ErrorText([&] { Query(params); }), testing::StartsWith(c.error)) << c.name;
  }
  // One comparison after the loop covers all the refusals, since a row written by any of them
  // would still be there.
  EXPECT_EQ(Rows(), before);

  EXPECT_EQ(Query({{"task", "adduser"}, {"isadgroup", "false"}, {"username", "cid"}, {"pass", "s3cret"}, {"ip", ".*"}}),
            R"({"success":true})");
  // A directory group needs no password, while the same request for a user was refused above. Its
  // hash and salt are stored empty, which the last two columns of the next query show as 1.
  EXPECT_EQ(Query({{"task", "adduser"}, {"isadgroup", "true"}, {"username", "staff"}, {"ip", "10\\..*"}}),
            R"({"success":true})");
  EXPECT_EQ(Sqlite3(Database(), "select username, displayName, externalLogin is null, isADGroup, ip, active, "
                                "passHash = '', passSalt = '' from superadmin where id > 5 order by id"),
            "cid|cid|1|0|.*|1|0|0\nstaff|staff|1|1|10\\..*|1|1|1\n");
  // The password is kept only as its hash.
  const std::string stored = Sqlite3(Database(), "select passHash || char(10) || passSalt from superadmin where "
                                                 "username = 'cid'");
  // The query joins hash and salt with a newline and the tool adds another at the end. The salt's
  // length is therefore the total less the hash and 2: with a hash of 4 and a salt of 3 characters
  // the output has 9, and 9 - 4 - 2 = 3.
  const std::string hash = stored.substr(0, stored.find('\n'));
  const std::string salt = stored.substr(hash.size() + 1, stored.size() - hash.size() - 2);
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  EXPECT_TRUE(PasswordMatches("s3cret", hash, salt));
  EXPECT_TRUE(salt.starts_with("0:")) << salt;
}

TEST_F(SuperAdminAccounts, GroupsOfAKnownProviderAreAdded) {
  const std::string guid = "0b1c2d3e-4f50-6172-8394-a5b6c7d8e9f0";
  const std::string group = R"({"type":"azureAd","name":"Ops","identifier":")" + guid + "\"}";
  // An unknown group type is answered with success false and a message, not with an exception as
  // the refusals further down are.
  EXPECT_EQ(Query({{"task", "addGroup"}, {"group", R"({"type":"ldap","name":"x","identifier":"y"})"}}),
            R"({"success":false,"message":"unknown group type 'ldap'"})");
  EXPECT_EQ(Query({{"task", "addGroup"}, {"group", group}}), R"({"success":true,"id":"6"})");
  // The GUID rule is seen for the Azure type. The first two refusals carry no rollback warning, so
  // they are made outside a transaction; the existing group is found inside one. It is the group
  // added just above, with the same identifier.
  const struct {
    const char* name;
    std::string group;
    std::string error;
  } refused[] = {
      {"NoGuid", R"({"type":"azureAd","name":"Ops","identifier":"g2"})", "Group identifier is not a valid GUID.\n"},
      {"NoName", R"({"type":"saml","identifier":"g2"})", "Display name is required.\n"},
      {"Existing", group, "AAD group already exists\nWarning: Database transaction rolled back."},
  };
  for (const auto& c : refused)
    EXPECT_EQ(ErrorText([&] { Query({{"task", "addGroup"}, {"group", c.group}}); }), c.error) << c.name;
  // The login text is stored both as user name and as external login, and isADGroup stays 0
  // because that flag marks old-style directory groups alone. The single row also shows that the
  // refused groups left nothing behind.
  EXPECT_EQ(Sqlite3(Database(), "select username, displayName, externalLogin, ip, isADGroup from superadmin where id "
                                "> 5"),
            "aadgroup:{" + guid + "}|Ops|aadgroup:{" + guid + "}|.*|0\n");
}

TEST_F(SuperAdminAccounts, DeletingRemovesTheAccountsAndTheirWorkspaces) {
  // ann's user folder is her login in hexadecimal.
  const std::string folder = MakeWorkspace("616E6E/ws1");
  // A second workspace and a loose file beside them show that the whole user folder goes, not just
  // one known workspace. The folder names are the bytes of the login: "ann" is 61 6E 6E and "Root"
  // is 52 6F 6F 74.
  MakeWorkspace("616E6E/ws2");
  WriteRootFile("workspaces/616E6E/stray.txt", "x");
  WriteRootFile("workspaces/526F6F74/ws1/keep.txt", "x");
  // Her store where an earlier version kept it, which she never opened since.
  WriteRootFile("workspaces/ann/store.json", "{}");
  const std::string before = Rows();
  // Two of the lists start with account 2, which could be deleted, before the entry that is
  // refused. Neither its row nor its folder may be gone afterwards, so the whole list must be
  // checked before any folder is removed: a rollback would restore the row but not the files.
  const struct {
    const char* name;
    std::string users;
    std::string error;
  } refused[] = {
      {"Oneself", R"(["2","1"])", "You cannot delete the currently logged in user.\n" + RolledBack},
      {"NoSuchAccount", R"(["2","99"])", "User not found.\n" + RolledBack},
      {"NoNumber", R"(["x"])", "User not found.\n" + RolledBack},
  };
  for (const auto& c : refused)
    EXPECT_EQ(ErrorText([&] { Query({{"task", "delete"}, {"users", c.users}}); }), c.error) << c.name;
  EXPECT_FALSE(ErrorText([&] { Query({{"task", "delete"}, {"users", "2"}}); }).empty()) << "no JSON array";
  EXPECT_EQ(Rows(), before);
  EXPECT_TRUE(fs::exists(folder));

  // Account 5 is a group without a workspace folder, and its deletion still succeeds beside that
  // of a user who has one.
  EXPECT_EQ(Query({{"task", "delete"}, {"users", R"(["2","5"])"}}), R"({"success":true})");
  EXPECT_EQ(Sqlite3(Database(), "select id from superadmin order by id"), "1\n3\n4\n");
  EXPECT_FALSE(fs::exists(Root() + "workspaces/616E6E"));
  EXPECT_FALSE(fs::exists(Root() + "workspaces/ann"));
  EXPECT_TRUE(fs::exists(Root() + "workspaces/526F6F74/ws1/keep.txt"));
}

// Another process renames the account while its workspaces are being removed: no row is deleted, and
// the removed folder stays removed.
TEST_F(SuperAdminAccounts, AnAccountChangedMeanwhileIsNotDeleted) {
  MakeWorkspace("616E6E/ws1");
  const std::string before = Sqlite3(Database(), "select id from superadmin order by id");
  // The callback runs between the reading of the accounts and the deletion of their rows. It does
  // the usual removal and then renames account 2, so the name read earlier no longer fits the row.
  // Account 3 stays too, because the list is deleted as a whole or not at all.
  EXPECT_EQ(ErrorText([&] {
              DeleteSuperAdmins(*FCore, {"2", "3"}, [&](const std::string& username) {
                DeleteSuperAdminUserFolder(*FCore, username);
                Sqlite3(Database(), "update superadmin set username = 'anna' where id = 2");
              });
            }),
            "Race condition detected, reload and try again.");
  // Only the ids are compared, since the callback itself has changed a user name.
  EXPECT_EQ(Sqlite3(Database(), "select id from superadmin order by id"), before);
  EXPECT_FALSE(fs::exists(Root() + "workspaces/616E6E"));
}

TEST_F(SuperAdminAccounts, PasswordsAreChangedOnlyWithAPassword) {
  // Without the password parameter the request is not taken as a password change at all and ends
  // in the message for an unknown task.
  EXPECT_EQ(ErrorText([&] { Query({{"task", "changepassword"}, {"userid", "2"}}); }),
            "Unknown superadmin user task: changepassword\n");
  const std::string before = Rows("id, passHash, passSalt");
  // An id that no account has, or that is no number, is answered with success although no row is
  // touched. A caller cannot tell from the reply that a password was changed.
  for (const char* id : {"99", "x"})
    EXPECT_EQ(Query({{"task", "changepassword"}, {"userid", id}, {"pass", "n3w"}}), R"({"success":true})") << id;
  EXPECT_EQ(Rows("id, passHash, passSalt"), before);
  EXPECT_EQ(Query({{"task", "changepassword"}, {"userid", "2"}, {"pass", "n3w"}}), R"({"success":true})");
  const std::string stored = Sqlite3(Database(), "select passHash || char(10) || passSalt from superadmin where id = 2");
  const std::string hash = stored.substr(0, stored.find('\n'));
  EXPECT_TRUE(PasswordMatches("n3w", hash, stored.substr(hash.size() + 1, stored.size() - hash.size() - 2)));
}

TEST_F(SuperAdminAccounts, SingleFieldsAreEditedWithTheirRules) {
  // The cases run in order on one database, and each row text is the state after all the cases so
  // far: the address set by the first is still there in the last. A case inserted in the middle
  // changes the expected rows of those after it. Of the values for isadgroup, "true" sets the flag
  // and "1" clears it.
  const struct {
    const char* name;
    TStringMap params;
    std::string reply;  // or the error
    std::string rows;   // ann, bob and admins afterwards: id|isADGroup|ip|active
  } cases[] = {
      {"Address", {{"field", "ip"}, {"value", "192\\..*"}, {"id", "2"}}, R"({"success":true})",
       "2|0|192\\..*|1\n3|0|.*|0\n4|1|.*|1\n"},
      {"BrokenAddress", {{"field", "ip"}, {"value", "(1"}, {"id", "2"}},
       "Changing of the superadmin IP failed because of a regex error: ", "2|0|192\\..*|1\n3|0|.*|0\n4|1|.*|1\n"},
      {"ExternalAccountAsGroup", {{"field", "isadgroup"}, {"value", "true"}, {"id", "3"}},
       "Cannot make an externally authenticated account an old-style directory group.\n" + RolledBack,
       "2|0|192\\..*|1\n3|0|.*|0\n4|1|.*|1\n"},
      {"LocalUserAsGroup", {{"field", "isadgroup"}, {"value", "true"}, {"id", "2"}}, R"({"success":true})",
       "2|1|192\\..*|1\n3|0|.*|0\n4|1|.*|1\n"},
      {"NoLongerAGroup", {{"field", "isadgroup"}, {"value", "1"}, {"id", "4"}}, R"({"success":true})",
       "2|1|192\\..*|1\n3|0|.*|0\n4|0|.*|1\n"},
      {"DeactivateOneself", {{"field", "active"}, {"value", "false"}, {"id", "1"}},
       R"({"msg":"You cannot set the currently logged in user to inactive."})", "2|1|192\\..*|1\n3|0|.*|0\n4|0|.*|1\n"},
      {"DeactivateAnother", {{"field", "active"}, {"value", "false"}, {"id", "2"}}, R"({"success":true})",
       "2|1|192\\..*|0\n3|0|.*|0\n4|0|.*|1\n"},
      {"Activate", {{"field", "active"}, {"value", "true"}, {"id", "3"}}, R"({"success":true})",
       "2|1|192\\..*|0\n3|0|.*|1\n4|0|.*|1\n"},
      {"UnknownField", {{"field", "name"}, {"value", "x"}, {"id", "2"}}, "Unknown superadmin user task: editInfo\n",
       "2|1|192\\..*|0\n3|0|.*|1\n4|0|.*|1\n"},
      {"NoSuchAccount", {{"field", "active"}, {"value", "false"}, {"id", "99"}}, R"({"success":true})",
       "2|1|192\\..*|0\n3|0|.*|1\n4|0|.*|1\n"},
  };
  for (const auto& c : cases) {
    TStringMap params = c.params;
    params["task"] = "editInfo";
    std::string reply;
    // Some refusals come as a reply and others as an exception, so both end in the same string.
    // Refusals with library text behind them are the reason for matching the beginning.
    try {
      reply = Query(params);
    } catch (const std::exception& e) {
      reply = e.what();
    }
    EXPECT_THAT(reply, testing::StartsWith(c.reply)) << c.name;
    EXPECT_EQ(Sqlite3(Database(), "select id, isADGroup, ip, active from superadmin where id between 2 and 4"), c.rows)
        << c.name;
  }
  // The edits have turned account 2 into a directory group and account 4 into a user; had one of
  // them broken a rule on external logins, the list would stop with an assertion instead of
  // showing the accounts.
  EXPECT_THAT(Query({{"task", "getInfo"}}), testing::HasSubstr(R"("nodeid":"1","name":"Root")"))
      << "the list still reads every account";
  EXPECT_EQ(ErrorText([&] { Query({{"task", "rename"}}); }), "Unknown superadmin user task: rename\n");
}

}  // namespace
}  // namespace DudizezAzevoz
