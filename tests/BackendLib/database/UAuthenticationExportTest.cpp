// The authentication database as a dataset carries it: one organisation, no secrets, and still
// what the system tables read.

#include "database/UAuthenticationExport.h"

#include "data/UTableSystem.h"
#include "fixtures/data/AuthDatabaseTesting.h"
#include "service/UProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

class AuthenticationExport : public lu_test::AuthDatabaseTest {
 protected:
  // The rows of the query on the file, as the sqlite3 tool prints them.
  static std::string Sqlite(const std::string& path, const std::string& query) {
    const TProcessResult result = RunProcess("/usr/bin/sqlite3", {}, {path, query});
    EXPECT_EQ(result.FExitCode, 0) << result.FStdErr;
    return result.FStdOut;
  }
};

TEST_F(AuthenticationExport, OnlyTheOrganisationsRowsWithoutSecrets) {
  Commit();
  const std::string secrets =
      "update user set passHash = 'SECRET-hash', passSalt = 'SECRET-salt', passReset = 'SECRET-reset', "
      "externalLogin = 'SECRET-link-' || id, verificationMethod = 'SECRET-otp';"
      "update favorites set shareHash = 'SECRET-share-' || id;"
      "update organization set extraSettings = '{\"key\":\"SECRET-setting\"}', dataCheck = 'SECRET-check';"
      "insert into suborganization (id, organizationID, code, username, password, dbName, active) values "
      "(1, 1, 'sub', 'u', 'SECRET-password', 'db', 1);"
      "insert into db_log (tableName, recordRowID, field, oldValue, newValue, modified) values "
      "('user', 10, 'passHash', 'SECRET-old', 'SECRET-new', '2024-01-01');"
      "insert into login_log (id, dateTime, userID, organizationCode, userName, success, impersonate, userIP) "
      "values (1, '2024-01-01', 20, 'south', 'cid', 1, 0, '10.0.0.1');";
  Sqlite(DbPath(), secrets);
  const std::string bytes = ExportOrganizationAuthentication(*Database, "1");
  ASSERT_FALSE(bytes.empty());
  const std::string copy = At("copy.db");
  std::ofstream(copy, std::ios::binary) << bytes;
  EXPECT_EQ(Sqlite(copy, "select code from organization"), "north\n");
  EXPECT_EQ(Sqlite(copy, "select id, login from user order by id"), "10|ann\n11|bob\n");
  EXPECT_EQ(Sqlite(copy, "select code from department order by id"), "D1\nD2\nd1\n");
  EXPECT_EQ(Sqlite(copy, "select id from favorites order by id"), "100\n101\n102\n104\n");
  for (const char* table : {"suborganization", "db_log", "login_log", "project"})
    EXPECT_EQ(Sqlite(copy, std::string("select count(*) from ") + table), "0\n") << table;
  // Nowhere in the file's pages, not even in free ones.
  // The change log of the database keeps old values too (its triggers fire on every change here).
  for (const char* trace : {"SECRET", "south", "cid@"})
    EXPECT_EQ(bytes.find(trace), std::string::npos) << trace;

  // A reader of the copy still lists the organisation's users.
  Database->SetPath(copy);
  LogInAs("10", "1");
  auto* users = AddTable<TTableSystem>("Users");
  users->FTableScope = atsOrganizationUsers;
  ASSERT_TRUE(users->LoadDataFromSource());
  EXPECT_THAT(lu_test::ColumnsOf(*users->FData), testing::Contains("login=ann,bob"));
}

TEST_F(AuthenticationExport, NoDatabaseFileGivesNothing) {
  Commit();
  Database->SetPath(At("absent.db"));
  EXPECT_EQ(ExportOrganizationAuthentication(*Database, "1"), "");
}

}  // namespace
