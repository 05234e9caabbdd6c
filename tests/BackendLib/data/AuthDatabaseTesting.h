#pragma once

// A fixture for the tables over the authentication database: a real database file in a temporary
// folder with two organisations, their users, departments and favourites, a core whose session the
// test chooses, and an opened application whose tables find the core.

#include "application/UApplication.h"
#include "core/UCore.h"
#include "database/DatabaseTesting.h"
#include "database/USQLiteDatabase.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace auth_test {

using namespace DudizezAzevoz;

// Organisation 1 ("north") has users 10 and 11 and departments D1, D2 and d1; organisation 2
// ("south") has user 20 and department S1. Favourites: 100 (user 10, own), 101 (user 11, public),
// 102 (user 11, private), 103 (user 20, public, the other organisation), 104 (user 10, a group).
inline const char* const AuthFixtureRows =
    "insert into organization (id, code, name, dataCheck, active) values (1, 'north', 'North', 'n1', 1), "
    "(2, 'south', 'South', 's1', 1);"
    "insert into user (id, organizationID, login, name, email, extraCode, isAdmin) values "
    "(10, 1, 'ann', 'Ann', 'ann@north', 'A', 1), (11, 1, 'bob', 'Bob', 'bob@north', NULL, 0), "
    "(20, 2, 'cid', 'Cid', 'cid@south', 'C', 0);"
    "insert into department (id, organizationID, code, name, active) values (1, 1, 'D1', 'Dep one', 1), "
    "(2, 1, 'D2', 'Dep two', 1), (3, 1, 'd1', 'Dep lower', 0), (4, 2, 'S1', 'South dep', 1);"
    "insert into favorites (id, projectCode, userID, isPublic, isGroup, parentID, name, ordering, data) values "
    "(100, 'app', 10, 0, 0, 0, 'mine', 1, x''), (101, 'app', 11, 1, 0, 0, 'shared', 2, x''), "
    "(102, 'app', 11, 0, 0, 0, 'private', 3, x''), (103, 'app', 20, 1, 0, 0, 'other org', 4, x''), "
    "(104, 'app', 10, 0, 1, 0, 'group', 5, x'');";

class AuthDatabaseTest : public lu_test::DatabaseFolderTest {
 protected:
  void SetUp() override {
    DatabaseFolderTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    Database = std::make_unique<TSQLiteDatabase>(dbtEndUserInfo, DbPath());
    {
      TSQLiteTransaction fill = Database->BeginTransaction("fixture", dbModeReadWrite);
      fill.RunQueryScript(AuthFixtureRows);
      fill.Commit();
    }
    Core = std::make_unique<TCore>(atWebLive, At(""), "");
    Core->SetAuthenticationDatabase(Database.get());
    App = std::make_unique<TApplication>(Core.get());
    App->Opened = true;
    App->ApplicationCode = "app";
    LogInAs("10", "1");
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    App.reset();
    Commit();
    Core.reset();
    Database.reset();
    TakeCollectedLogMessages();
    DatabaseFolderTest::TearDown();
  }

  std::string DbPath() const { return At("LUTMPDatabase-auth.db"); }

  // A session of the user in the organisation; a designer's when designer is set.
  void LogInAs(const std::string& userId, const std::string& organizationId, bool designer = false,
               bool superAdmin = false) {
    TUserSession& session = Core->UserSession();
    session = TUserSession();
    session.UserId = userId;
    session.OrganizationId = organizationId;
    session.OrganizationCode = organizationId == "1" ? "north" : "south";
    session.HasUserInfo = true;
    if (superAdmin) session.SuperAdminUserId = "1";
    Core->SetDeveloperSession(designer);
  }

  // Commits what the tables wrote through the kept-open transaction, so that the file shows it.
  void Commit() {
    if (Database->isActive()) Database->CloseKeptOpen();
  }

  template <class T>
  T* AddTable(const std::string& name) {
    auto table = std::make_unique<T>();
    table->FName = name;
    table->FUID = TUID::CreateUnique();
    // As a table read from a document without the key: it reads its source at every load.
    table->FLiveData = true;
    return static_cast<T*>(App->MultiDataSet().AddTableWithoutNode(std::move(table), false));
  }

  std::unique_ptr<TSQLiteDatabase> Database;
  std::unique_ptr<TCore> Core;
  std::unique_ptr<TApplication> App;
};

// Column name to the texts of every record, in column order, as "name=v1,v2".
inline std::vector<std::string> ColumnsOf(const TVisualizationDataSet& data) {
  std::vector<std::string> columns;
  for (const auto& column : data.FColumns) {
    std::string text = column->Name + "=";
    for (int32_t r = 0; r < data.FRecordCount; ++r) {
      if (r > 0) text += ",";
      text += std::string(column->Values.ValueString(r));
    }
    columns.push_back(text);
  }
  return columns;
}

}  // namespace auth_test
