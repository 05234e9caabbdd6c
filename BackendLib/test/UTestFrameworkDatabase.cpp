// The fixture of tests that read the user databases: fresh files in a temporary folder, two
// organisations of two users each, the first user of the first the session's user; and the same
// folder as the configuration root of a core for the workspace tests.
#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "rendering/UHTMLwrite.h"
#include "storage/UDirectory.h"
#include "test/UTestFramework.h"

#include <memory>

namespace DudizezAzevoz {

namespace {

// The name under which the fixture keeps its connections open.
const std::string TestsConnection = "tests";
// No password matches these placeholders, so the test users cannot log in with one.
const std::string TestPasswordHash = "Hvox";
const std::string TestPasswordSalt = "Sqib";
const std::string TestEmailSuffix = "@example.invalid";

// The one remote of the workspace tests, a bare repository that the first use makes below the root.
const std::string LocalRemotes = R"([{"url":"lulocal:upstream.git"}])";

// Points the database at the file, with the options the core gives its own.
void PointAt(TSQLiteDatabase& database, const std::string& path) {
  if (database.isActive()) database.CloseKeptOpen();
  database = TSQLiteDatabase(database.InfoType(), path, true, true, true);
}

// Points the database at a new empty file of the folder.
void ReplaceByEmptyFile(TSQLiteDatabase& database, const std::string& path) {
  PointAt(database, path);
  TFileStream file(path, fmCreate);
}

}  // namespace

TTesterDatabase::TTesterDatabase() = default;

TTesterDatabase::~TTesterDatabase() {
  // The application may still write below its core's root, which can be the temporary folder.
  FHTMLwrite.reset();
  FApplication = nullptr;
  FOwnedApplication.reset();
}

TCore& TTesterDatabase::DatabaseCore() const {
  if (FApplication && FApplication->Core()) return *FApplication->Core();
  return *FCore;
}

void TTesterDatabase::CreateTestDatabases() {
  // Only a path holding this prefix may be an empty database file that gets its schema on opening.
  FTempDir = std::make_unique<TTempDir>("LUTMPDatabase");
  const std::string folder = FTempDir->CreatePath() + "databases/";
  CreateDir(folder);
  TCore& core = DatabaseCore();
  ReplaceByEmptyFile(core.AuthenticationDatabase, folder + "authentication.db");
  ReplaceByEmptyFile(core.SuperadminDatabase, folder + "superadmin.db");
  FOrganization1 = CreateOrganization("org1", "org1");
  FOrganization2 = CreateOrganization("org2", "org2");
  FUser1Org1 = CreateUser("user1", FOrganization1);
  FUser2Org1 = CreateUser("user2", FOrganization1);
  FUser1Org2 = CreateUser("user1", FOrganization2);
  FUser2Org2 = CreateUser("user2", FOrganization2);
  core.UserSession.UserId = FUser1Org1.ID;
  core.UserSession.OrganizationId = FUser1Org1.Organization.ID;
  core.UserSession.OrganizationCode = FUser1Org1.Organization.Code;
  core.AuthenticationDatabase.CloseKeptOpen();
  core.SuperadminDatabase.KeepOpen(TestsConnection);
  core.SuperadminDatabase.CloseKeptOpen();
}

TTestOrganization TTesterDatabase::CreateOrganization(const std::string& name, const std::string& code) {
  TSQLiteTransaction& transaction = DatabaseCore().AuthenticationDatabase.KeepOpen(TestsConnection);
  SqlParams params;
  params.AddAnonymous(code);
  params.AddAnonymous(name);
  params.AddAnonymous("1");
  params.AddAnonymous("");
  transaction.Query("insert into organization (code, name, active, dataCheck) VALUES (?1, ?2, ?3, ?4)", params);
  return TTestOrganization{std::to_string(transaction.LastInsertRowId()), code, name};
}

TTestUser TTesterDatabase::CreateUser(const std::string& login, const TTestOrganization& organization) {
  TSQLiteTransaction& transaction = DatabaseCore().AuthenticationDatabase.KeepOpen(TestsConnection);
  SqlParams params;
  params.AddAnonymous(organization.ID);
  params.AddAnonymous(login);
  params.AddAnonymous(login + TestEmailSuffix);
  params.AddAnonymous(login);
  params.AddAnonymous(TestPasswordHash);
  params.AddAnonymous(TestPasswordSalt);
  params.AddAnonymous("1");
  transaction.Query(
      "insert into \"user\" (organizationID, login, email, name, passHash, passSalt, active, isAdmin, "
      "mayPublishFavorites) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 0, 0)",
      params);
  return TTestUser{std::to_string(transaction.LastInsertRowId()), organization};
}

void TTesterDatabase::SetSessionUser(const TTestUser& user) {
  if (!FTempDir) {
    CreateTestDatabases();
    return;
  }
  TCore& core = DatabaseCore();
  core.AuthenticationDatabase.SetPath(TempDirPath() + "databases/authentication.db");
  core.UserSession.OrganizationId = user.Organization.ID;
  core.UserSession.OrganizationCode = user.Organization.Code;
  core.UserSession.UserId = user.ID;
}

void TTesterDatabase::SetCurrentUser(TTestIdentity identity) {
  switch (identity) {
    case TTestIdentity::Org1User1:
      return SetSessionUser(FUser1Org1);
    case TTestIdentity::Org1User2:
      return SetSessionUser(FUser2Org1);
    case TTestIdentity::Org2User1:
      return SetSessionUser(FUser1Org2);
    case TTestIdentity::Org2User2:
      return SetSessionUser(FUser2Org2);
  }
  LU_ASSERT_MSG(false, "unknown test identity");
}

void TTesterDatabase::SetupLocalRemote() {
  NewApplication();
  CreateTestDatabases();
  const std::string root = TempDirPath();
  {
    // The root already ends in "/"; the doubled separator is harmless.
    TFileStream remotes(root + "/databases/remotes.json", fmCreate);
    remotes.WriteBuffer(LocalRemotes.data(), LocalRemotes.size());
  }
  FCore->FConfigRoot = root;
  NewApplication();
}

int64_t TTesterDatabase::InsertProject(TSQLiteTransaction& transaction, const std::string& code,
                                       const std::string& name, const std::string& config, bool active) {
  SqlParams params;
  params.AddAnonymous(code);
  params.AddAnonymous(name);
  params.AddAnonymous(active);
  params.AddAnonymous(config);
  transaction.Query("insert into project (code, name, active, config)  VALUES (?1  , ?2  , ?3    , ?4    )", params);
  return transaction.LastInsertRowId();
}

}  // namespace DudizezAzevoz
