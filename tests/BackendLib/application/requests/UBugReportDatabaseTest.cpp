// The authentication database a bug report carries: the reporter's user and organisation only,
// without personal details, logins, share links or logs, and no traces in the file's pages.

#include "application/requests/UBugReportDatabase.h"

#include "fixtures/data/AuthDatabaseTesting.h"
#include "fixtures/database/DatabaseTesting.h"
#include "storage/streams/UFileToString.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::Sqlite3;

class BugReportDatabase : public lu_test::AuthDatabaseTest {
 protected:
  void SetUp() override {
    AuthDatabaseTest::SetUp();
    Commit();
    // Every personal text is unique, so that a trace of it anywhere in the file is found.
    Sqlite3(DbPath(),
           "update user set login = 'LOGIN-' || id, name = 'NAME-' || id, email = 'MAIL-' || id || '@example', "
           "passHash = 'HASH-' || id, passSalt = 'SALT-' || id, passReset = 'RESET-' || id, "
           "externalLogin = 'LINK-' || id, verificationMethod = 'OTP-' || id, extraCode = 'EXTRA-' || id, "
           "acceptedConsent = 'CONSENT-' || id, isAdmin = 1 where 1;"
           "update user set isAdmin = 0 where id = 11;"
           "update favorites set shareHash = 'SHARE-' || id;"
           "update organization set name = 'ORGNAME-' || id, dataCheck = 'CHECK-' || id, features = 'FEAT-' || id, "
           "extraSettings = '{\"k\":\"SETTING-' || id || '\"}';"
           "update department set name = 'DEPNAME-' || id;"
           "insert into suborganization (id, organizationID, code, username, password, dbName, active) values "
           "(1, 1, 'sub', 'SUBUSER', 'SUBPASS', 'db', 1);"
           "insert into login_log (id, dateTime, userID, organizationCode, userName, success, impersonate, userIP) "
           "values (1, '2024-01-01', 20, 'south', 'LOGGEDNAME', 1, 0, '10.0.0.1');"
           "insert into persistent_table_user (entityID, attributeName, attributeValue, recordID, tableName) "
           "values (10, 'a', 'PERSIST-USER', 1, 't');"
           "insert into persistent_table_organization (entityID, attributeName, attributeValue, recordID, tableName) "
           "values (1, 'a', 'PERSIST-ORG', 1, 't');"
           "insert into persistent_table_server (entityID, attributeName, attributeValue, recordID, tableName) "
           "values (1, 'a', 'PERSIST-SERVER', 1, 't');"
           "insert into user_department_access (id, userID, departmentID, hasAccess) values (1, 10, 1, 1), "
           "(2, 11, 2, 1);");
  }

  std::string Stripped(const std::string& bytes) {
    const std::string copy = At("stripped.db");
    std::ofstream(copy, std::ios::binary | std::ios::trunc) << bytes;
    return copy;
  }
};

TEST_F(BugReportDatabase, OnlyTheReporterWithoutSecrets) {
  const std::string original = FileToBytes(DbPath());
  const std::string bytes = StripBugReportDatabase(*Core);
  ASSERT_FALSE(bytes.empty());
  const std::string copy = Stripped(bytes);

  EXPECT_EQ(Sqlite3(copy, "select id, organizationID, login, passHash, passSalt, passReset is null, name, email, "
                         "extraCode is null, isDesigner, externalLogin is null, verificationMethod, "
                         "acceptedConsent is null, isAdmin, active from user"),
            "10|1|bug-user-login|-|-|1|bug-user-name|bug-user-email|1||1||1|1|1\n");
  EXPECT_EQ(Sqlite3(copy, "select id, code, name, dataCheck, features, extraSettings from organization"),
            "1|north|north|-|-|{}\n");
  EXPECT_EQ(Sqlite3(copy, "select code, name from department order by id"), "D1|D1\nD2|D2\nd1|d1\n");
  EXPECT_EQ(Sqlite3(copy, "select id from favorites order by id"), "100\n104\n");
  EXPECT_EQ(Sqlite3(copy, "select count(*) from favorites where shareHash is not null"), "0\n");
  EXPECT_EQ(Sqlite3(copy, "select userID from user_department_access"), "10\n");
  for (const char* table : {"login_log", "db_log", "suborganization", "persistent_table_organization",
                            "persistent_table_server", "persistent_table_user"})
    EXPECT_EQ(Sqlite3(copy, std::string("select count(*) from ") + table), "0\n") << table;
  EXPECT_EQ(Sqlite3(copy, "pragma freelist_count"), "0\n");

  // Nowhere in the pages, not even in the change log's copies of old values.
  for (const char* trace : {"LOGIN-", "NAME-", "MAIL-", "HASH-", "SALT-", "RESET-", "LINK-", "OTP-", "EXTRA-",
                            "CONSENT-", "SHARE-", "ORGNAME-", "CHECK-", "FEAT-", "SETTING-", "DEPNAME-", "SUBUSER",
                            "SUBPASS", "LOGGEDNAME", "PERSIST-", "south", "South"})
    EXPECT_EQ(bytes.find(trace), std::string::npos) << trace;
  // The live database is only read.
  EXPECT_EQ(FileToBytes(DbPath()), original);
}

TEST_F(BugReportDatabase, NothingWithoutUserOrOrganisation) {
  const struct {
    const char* User;
    const char* Organization;
  } rows[] = {{"", "1"}, {"10", ""}, {"", ""}};
  for (const auto& row : rows) {
    LogInAs(row.User, row.Organization);
    EXPECT_EQ(StripBugReportDatabase(*Core), "") << row.User << "/" << row.Organization;
  }
  LogInAs("10", "1");
  Database->SetPath(At("absent.db"));
  EXPECT_EQ(StripBugReportDatabase(*Core), "");
}

}  // namespace
