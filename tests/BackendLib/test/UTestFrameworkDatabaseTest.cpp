// The fixture with temporary user databases, read back with SQL.
#include "TesterTesting.h"
#include "UInstallLayout.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "storage/streams/UFileToString.h"
#include "superadmin/USuperAdmin.h"

#include <gmock/gmock.h>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

class TesterDatabases : public lu_test::TesterTest<TTesterDatabase> {
 protected:
  TSqlRows Read(const SqlQueryText& sql) {
    TSQLiteTransaction reading(T->TempDirPath() + "databases/authentication.db", dbtEndUserInfo, false, dbModeReadOnly,
                               "read back");
    TSqlRows rows = reading.Query(sql);
    reading.Commit();
    return rows;
  }
};

TEST_F(TesterDatabases, TempDirPathNeedsTheDatabases) {
  EXPECT_THAT(FailureOf([&] { T->TempDirPath(); }), HasSubstr("TempDir"));
}

TEST_F(TesterDatabases, TwoOrganisationsOfTwoUsers) {
  T->NewApplication();
  T->CreateTestDatabases();
  EXPECT_THAT(T->TempDirPath(), HasSubstr("LUTMPDatabase"));
  EXPECT_EQ(
      Read("select id, code, name, active, dataCheck from organization order by id"),
      (TSqlRows{{T->FOrganization1.ID, "org1", "org1", "1", ""}, {T->FOrganization2.ID, "org2", "org2", "1", ""}}));
  EXPECT_EQ(Read("select organizationID, login, email, name, passHash, passSalt, active, isAdmin, "
                 "mayPublishFavorites from \"user\" order by id"),
            (TSqlRows{
                {T->FOrganization1.ID, "user1", "user1@example.invalid", "user1", "Hvox", "Sqib", "1", "0", "0"},
                {T->FOrganization1.ID, "user2", "user2@example.invalid", "user2", "Hvox", "Sqib", "1", "0", "0"},
                {T->FOrganization2.ID, "user1", "user1@example.invalid", "user1", "Hvox", "Sqib", "1", "0", "0"},
                {T->FOrganization2.ID, "user2", "user2@example.invalid", "user2", "Hvox", "Sqib", "1", "0", "0"},
            }));
  EXPECT_EQ(T->FUser2Org2.Organization.Code, "org2");
  EXPECT_EQ(T->FCore->UserId(), T->FUser1Org1.ID);
  EXPECT_EQ(T->FCore->OrganizationCode(), "org1");
  EXPECT_NE(T->FCore->SuperadminDatabase.Path().find("superadmin.db"), std::string::npos);
  T->SetSessionUser(T->FUser2Org2);
  EXPECT_EQ(T->FCore->UserId(), T->FUser2Org2.ID);
  EXPECT_EQ(T->FCore->OrganizationId(), T->FOrganization2.ID);
  EXPECT_EQ(T->FCore->OrganizationCode(), "org2");
}

TEST_F(TesterDatabases, CurrentUserFollowsTheIdentity) {
  T->CreateTestDatabases();
  const std::pair<TTestIdentity, const TTestUser*> identities[] = {
      {TTestIdentity::Org1User2, &T->FUser2Org1},
      {TTestIdentity::Org2User1, &T->FUser1Org2},
      {TTestIdentity::Org2User2, &T->FUser2Org2},
      {TTestIdentity::Org1User1, &T->FUser1Org1},
  };
  for (const auto& [identity, user] : identities) {
    T->SetCurrentUser(identity);
    EXPECT_EQ(T->FCore->UserId(), user->ID);
    EXPECT_EQ(T->FCore->OrganizationId(), user->Organization.ID);
  }
}

TEST_F(TesterDatabases, TemporaryDatabasesDoNotWaitForTheDisk) {
  T->CreateTestDatabases();
  EXPECT_EQ(Read("PRAGMA synchronous"), (TSqlRows{{"0"}}));
}

TEST_F(TesterDatabases, ProjectsKeepTheirActiveFlag) {
  T->CreateTestDatabases();
  TSQLiteTransaction& writing = T->FCore->AuthenticationDatabase.KeepOpen("tests");
  const int64_t id = T->InsertProject(writing, "p1", "Project", "{}", false);
  T->FCore->AuthenticationDatabase.CloseKeptOpen();
  EXPECT_EQ(Read("select id, code, name, active, config from project"),
            (TSqlRows{{std::to_string(id), "p1", "Project", "0", "{}"}}));
}

TEST_F(TesterDatabases, LocalRemoteRootsTheFixturesOwnCoreInTheTemporaryFolder) {
  const std::string installation = DudizezAzevoz::GetInstallDir();
  TCore* own = T->FCore.get();
  T->SetupLocalRemote();
  const std::string root = T->TempDirPath();
  EXPECT_EQ(FileToBytes(root + "databases/remotes.json"), R"([{"url":"lulocal:upstream.git"}])");
  // Only the core's root moves: the same core, and the installation as it was.
  ASSERT_EQ(T->FCore.get(), own);
  EXPECT_EQ(DudizezAzevoz::GetInstallDir(), installation);
  EXPECT_EQ(T->FCore->ConfigRoot(), root);
  EXPECT_EQ(T->FApplication->Core(), own);
  EXPECT_EQ(T->FCore->UserSession.SuperAdminUserName, "lutest");
  EXPECT_EQ(T->FCore->UserId(), T->FUser1Org1.ID);
  EXPECT_EQ(T->FCore->SuperadminDatabase.Path(), root + "databases/superadmin.db");
  EXPECT_EQ(T->FCore->AuthenticationDatabase.Path(), root + "databases/authentication.db");
  EXPECT_EQ(TSuperAdminBase(T->FCore.get()).GetRemoteSettings("lulocal:upstream.git").at("url"),
            "file://" + root + "upstream.git/");
  T.reset();
  EXPECT_EQ(DudizezAzevoz::GetInstallDir(), installation);
}

}  // namespace
