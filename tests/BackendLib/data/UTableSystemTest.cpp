/*
 * Checks how system tables fill their records from the current session, the settings, the page
 * address and the authentication database, and how a session is itself read from that database.
 * One fixture sets a scope on a newly added table, and the tests then load it directly, through
 * the logging road, or after a prefetch. A derived fixture adds access rows, so that a session
 * read by GetSessionInfo can be compared field by field and then shown through the tables. Table
 * names carry a running number that appears in expected error texts, so the order in which a test
 * creates its tables matters.
 */
#include "data/UTableSystem.h"

#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/AuthDatabaseTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UJSONRoutines.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UInitializationState.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ColumnsOf;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::IsEmpty;

// A system table whose datasource attributes the test names (attribute name, column).
class TReadingSystemTable : public TTableSystem {
 public:
  // Handed out by DatasourceColumns below. A test may replace the list between two loads of the
  // same table, and the next load follows the new list.
  std::vector<TDatasourceColumnUse> Reads;
  // Whether the table's configuration declines reading its own sources.
  bool Shared = false;
  // Decides whether a data set prefetches this table: with true, even a table marked for reloading
  // is passed over.
  bool UsesSharedData() override { return Shared; }
  // Saved as the system table it stands for.
  std::string TypeName() const override { return "XMLTableAuthentication"; }

 protected:
  std::vector<TDatasourceColumnUse> DatasourceColumns() const override { return Reads; }
};

// Builds on a database in which users 10 and 11 and departments 1 to 3 belong to organisation 1,
// and user 20 and department 4 to organisation 2. The expected columns throughout depend on these
// rows.
class SystemTables : public lu_test::AuthDatabaseTest {
 protected:
  // Adds a table under the next free name, System0 first, and gives it the scope directly, without
  // going through the settings. The caller gets a plain pointer and must not delete it.
  TReadingSystemTable* Table(TSystemTableScope scope) {
    auto* table = AddTable<TReadingSystemTable>("System" + std::to_string(Count++));
    table->FTableScope = scope;
    // Set along with the scope because this shortcut skips the JSON load, after which IsGlobal is
    // expected to agree with the scope.
    table->FMayBeGlobal = IsSingleRecordScope(scope);
    return table;
  }
  // The columns the table loads in the current session.
  std::vector<std::string> Load(TSystemTableScope scope) {
    // Every call adds a new table, so nothing from an earlier load can leak into the columns
    // returned.
    TTableSystem* table = Table(scope);
    EXPECT_TRUE(table->LoadDataFromSource());
    return ColumnsOf(*table->FData);
  }
  // Starts at 0 for each test, since GoogleTest builds a new fixture object per test. Error texts
  // such as "System2" rely on that.
  int Count = 0;
};

// Which records each scope shows to which session: nobody sees the users, departments or private
// favourites of another organisation, and the lists over the whole server need a super administrator.
TEST_F(SystemTables, ScopesShowOnlyWhatTheSessionMaySee) {
  // An empty error means the load must succeed. Each expected column is its name followed by one
  // value per record in record order, so "extraCode=A," stands for two records of which the second
  // has an empty code.
  const struct {
    const char* name;
    TSystemTableScope scope;
    const char* user;
    const char* organization;
    bool superAdmin;
    std::vector<std::string> columns;
    const char* error;
  } cases[] = {
      {"users of north", atsOrganizationUsers, "10", "1", false,
       {"UserID=10,11", "login=ann,bob", "active=1,1", "isAdmin=1,0", "name=Ann,Bob", "email=ann@north,bob@north",
        "extraCode=A,", "OrganizationID=1,1"},
       ""},
      {"users of south", atsOrganizationUsers, "20", "2", false,
       {"UserID=20", "login=cid", "active=1", "isAdmin=0", "name=Cid", "email=cid@south", "extraCode=C",
        "OrganizationID=2"},
       ""},
      {"all users, end user", atsAllUsers, "10", "1", false, {},
       "Only super administrators may list all users: System2"},
      {"all users, super admin", atsAllUsers, "10", "1", true,
       {"UserID=10,11,20", "login=ann,bob,cid", "active=1,1,1", "isAdmin=1,0,0", "name=Ann,Bob,Cid",
        "email=ann@north,bob@north,cid@south", "extraCode=A,,C", "OrganizationID=1,1,2"},
       ""},
      {"all organizations, end user", atsAllOrganizations, "20", "2", false, {},
       "Only super administrators may list all organizations: System4"},
      {"all organizations, super admin", atsAllOrganizations, "20", "2", true,
       {"id=1,2", "code=north,south", "name=North,South", "active=1,1"}, ""},
      {"departments of south", atsOrganizationDepartments, "20", "2", false,
       {"id=4", "code=S1", "name=South dep", "active=1", "access=0"}, ""},
      {"favourites of ann", atsFavorites, "10", "1", false,
       {"id=100,101", "name=mine,shared", "user=10,11", "project=app,app"}, ""},
      {"favourites of bob", atsFavorites, "11", "1", false,
       {"id=101,102", "name=shared,private", "user=11,11", "project=app,app"}, ""},
      {"favourites of cid", atsFavorites, "20", "2", false,
       {"id=103", "name=other org", "user=20", "project=app"}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The session must be in place before the load, which takes the user, the organisation and the
    // super administrator right from it.
    LogInAs(c.user, c.organization, false, c.superAdmin);
    // One table per row makes the number in its name equal to the row index: the refused rows
    // stand at index 2 and 4 and expect System2 and System4. Inserting a row above them changes
    // those texts.
    TTableSystem* table = Table(c.scope);
    if (*c.error) {
      EXPECT_EQ(ErrorText<lu::exception>([&] { table->LoadDataFromSource(); }), c.error);
      // A refused load throws before any data is installed, so not even an empty data set is left.
      // LoadData behaves differently, as the last test shows.
      EXPECT_FALSE(table->dataLoaded());
      continue;
    }
    ASSERT_TRUE(table->LoadDataFromSource());
    EXPECT_EQ(ColumnsOf(*table->FData), c.columns);
  }
}

TEST_F(SystemTables, DepartmentAccessComesFromTheExactCodesOfTheAuthList) {
  // Blanks around a code and the empty entry between the commas must not matter, but case does: D1
  // and D2 get access 1, while d1 gets 0. The inactive d1 is still listed.
  Core->UserSession.AuthList = " D1 ,, D2 ";
  EXPECT_THAT(Load(atsOrganizationDepartments),
              ElementsAre("id=1,2,3", "code=D1,D2,d1", "name=Dep one,Dep two,Dep lower", "active=1,1,0",
                          "access=1,1,0"));
}

TEST_F(SystemTables, UrlParametersBecomeColumnsInKeyOrder) {
  // The parameters come in the order b, a, x.y and are expected as a, b, x_y: sorted by key, with
  // the dot turned into an underscore.
  Core->UserSession.SessionUrl = "https://host/app?b=2&a=1&x.y=3";
  TTableSystem* table = Table(atsUrlParams);
  ASSERT_TRUE(table->LoadDataFromSource());
  EXPECT_EQ(table->FData->FRecordCount, 1);
  EXPECT_THAT(ColumnsOf(*table->FData), ElementsAre("a=1", "b=2", "x_y=3"));
  Core->UserSession.SessionUrl = "https://host/app";
  TTableSystem* plain = Table(atsUrlParams);
  ASSERT_TRUE(plain->LoadDataFromSource());
  // An address without parameters still gives one record, but one without columns, so loading
  // succeeds and is not treated as missing data.
  EXPECT_EQ(plain->FData->FRecordCount, 1);
  EXPECT_THAT(plain->FData->FColumns, IsEmpty());
}

// Custom data is shown as the settings hold it: a text that names a secret of the credential store
// stays that text, for every session.
TEST_F(SystemTables, CustomDataIsShownAsWrittenAndNeverResolved) {
  // The blank in "support mail" becomes an underscore in the column name, while the values stay
  // untouched.
  Core->ServerSettings.CustomData = {{"support mail", "help@example.org"}, {"api", "credential:api-key"}};
  EXPECT_THAT(Load(atsCustomData), ElementsAre("api=credential:api-key", "support_mail=help@example.org"));
}

TEST_F(SystemTables, UserColumnsFollowTheSessionAndTheAttributes) {
  TUserSession& session = Core->UserSession;
  session.AuthType = "vestiging";
  session.AuthList = "D1";
  session.IsAdmin = true;
  session.UserName = "Ann";
  session.UserCode = "A";
  session.Email = "ann@north";
  session.Login = "ann";
  session.OrganizationName = "North";
  session.OrganizationFeatures = "f";
  session.DataCheckValue = "n1";
  TReadingSystemTable* table = Table(atsUser);
  // Each pair is an attribute name and the column it reads. The second one is what brings
  // ProjectCode into the result; ActiveApplicationCode appears without being asked for.
  table->Reads = {{"Name", "Name"}, {"Project", "ProjectCode"}};
  ASSERT_TRUE(table->LoadDataFromSource());
  EXPECT_THAT(ColumnsOf(*table->FData),
              ElementsAre("AuthType=vestiging", "AuthList=D1", "IsAdmin=1", "mayPublishFavorites=0", "Name=Ann",
                          "ID=10", "Code=A", "Email=ann@north", "Login=ann", "OrganizationName=North",
                          "OrganizationCode=north", "OrganizationFeatures=f", "DataCheckValue=n1", "ProjectCode=app",
                          "ActiveApplicationCode=app", "isSuperAdmin=False"));

  // Without an attribute on it there is no "ProjectCode"; a column name in another case still reads.
  table->Reads = {{"Lower", "name"}};
  ASSERT_TRUE(table->LoadDataFromSource());
  // The table was loaded before with ProjectCode present, so a null here also shows that a new
  // load replaces the old columns instead of adding to them.
  EXPECT_EQ(table->FData->FindAttributeValues("ProjectCode"), nullptr);
  EXPECT_NE(table->FData->FindAttributeValues("ActiveApplicationCode"), nullptr);

  // A column the user record does not have stops an end user's load; a designer loads the table.
  table->Reads = {{"Phone", "Phone"}};
  // The message names the attribute first and the column, after a blank, between the brackets.
  EXPECT_EQ(ErrorText<lu::exception>([&] { table->LoadDataFromSource(); }),
            "No user info for attribute: Phone ( Phone)");
  // The third argument makes this a designer session. The unknown Phone column is still requested,
  // and now it no longer stops the load.
  LogInAs("10", "1", true);
  EXPECT_TRUE(table->LoadDataFromSource());

  // Missing user information fails even for the designer session that was just allowed to load.
  Core->UserSession.HasUserInfo = false;
  EXPECT_EQ(ErrorText<lu::exception>([&] { table->LoadDataFromSource(); }), "Must have userinfo for user table.");
}

// The session read from the authentication database. Ann has access rows for D2, D1, a refused
// one for d1 and one for a department of the other organisation, which must not count.
class SessionInfo : public SystemTables {
 protected:
  // The base fixture must run first, because it provides the Database used here.
  void SetUp() override {
    SystemTables::SetUp();
    TSQLiteTransaction fill = Database->BeginTransaction("fixture", dbModeReadWrite);
    // Department 2 is granted to user 10 before department 1, so the expected "D1,D2" shows that
    // the list does not follow insertion order. User 11 gets nothing but a refused row, which must
    // leave that user's list empty.
    fill.RunQueryScript(
        "update organization set features = 'dash' where id = 1;"
        "update user set mayPublishFavorites = 1 where id = 10;"
        "insert into user_department_access (userID, departmentID, hasAccess) values "
        "(10, 2, 1), (10, 1, 1), (10, 3, 0), (10, 4, 1), (11, 3, 0);");
    // Ends the write transaction with its rows kept, before a test reads the session.
    fill.Commit();
  }
};

TEST_F(SessionInfo, TheSessionComesFromTheUserAndTheOrganization) {
  // With "*sa" as the user id, the user is taken from parameter u; with a real id, u is ignored.
  // The expected AuthType goes with the list: "vestiging" where a granted department remains,
  // "instelling" where the list is empty.
  const struct {
    const char* name;
    const char* userId;
    TStringMap params;
    const char* login;
    const char* code;
    bool admin;
    bool mayPublish;
    const char* authList;
    const char* authType;
  } cases[] = {
      {"own id", "10", {}, "ann", "A", true, true, "D1,D2", "vestiging"},
      {"on behalf", "*sa", {{"u", "11"}}, "bob", "", false, false, "", "instelling"},
      {"own id wins over u", "10", {{"u", "11"}}, "ann", "A", true, true, "D1,D2", "vestiging"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TUserSession session = GetSessionInfo(Core->AuthenticationDatabase, c.userId, c.params);
    EXPECT_TRUE(session.HasUserInfo);
    EXPECT_EQ(session.Login, c.login);
    EXPECT_EQ(session.UserCode, c.code);
    EXPECT_EQ(session.IsAdmin, c.admin);
    EXPECT_EQ(session.MayPublishFavorites, c.mayPublish);
    EXPECT_EQ(session.AuthList, c.authList);
    EXPECT_EQ(session.AuthType, c.authType);
    EXPECT_EQ(session.OrganizationId, "1");
    EXPECT_EQ(session.OrganizationCode, "north");
    EXPECT_EQ(session.OrganizationName, "North");
    EXPECT_EQ(session.OrganizationFeatures, "dash");
    EXPECT_EQ(session.DataCheckValue, "n1");
    EXPECT_TRUE(session.SuperAdminUserId.empty()) << "acting for a user grants no server rights";
  }
  // The organisation follows from the user found, not from the caller: user 20 brings in
  // organisation 2.
  const TUserSession south = GetSessionInfo(Core->AuthenticationDatabase, "*sa", {{"u", "20"}});
  EXPECT_EQ(south.UserName, "Cid");
  EXPECT_EQ(south.OrganizationCode, "south");
  EXPECT_EQ(south.AuthType, "instelling");
}

TEST_F(SessionInfo, AMissingUserOrDatabaseFails) {
  // A missing u and an empty u must end in the same error, before any user is looked up.
  EXPECT_EQ(ErrorText<lu::exception>([&] { GetSessionInfo(Core->AuthenticationDatabase, "*sa", {}); }),
            "No user given for the session.");
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              GetSessionInfo(Core->AuthenticationDatabase, "*sa", {{"u", ""}});
            }),
            "No user given for the session.");
  EXPECT_EQ(ErrorText<lu::exception>([&] { GetSessionInfo(Core->AuthenticationDatabase, "99", {}); }),
            "Unknown user: 99");
  // The id is compared as one whole value. Text that merely begins with the existing id 10
  // therefore matches nobody, and the message repeats it in full.
  EXPECT_EQ(ErrorText<lu::exception>([&] { GetSessionInfo(Core->AuthenticationDatabase, "10 or 1=1", {}); }),
            "Unknown user: 10 or 1=1");
  Commit();
  // A core that selected nothing has no authentication database yet.
  const auto unselected = lu_test::MakeCoreAt(At(""), atWebLive);
  // Id 10 would be found in a selected database, so the error can come from the absent database
  // alone.
  EXPECT_EQ(ErrorText<lu::exception>([&] { GetSessionInfo(unselected->AuthenticationDatabase, "10", {}); }),
            "No authentication database.");
}

// The tables show the session that the login read.
TEST_F(SessionInfo, SystemTablesShowTheSessionRead) {
  // Follows the access rows all the way: they become the text "D1,D2" in the session, and the
  // departments table turns that text back into access 1,1,0.
  Core->UserSession = GetSessionInfo(Core->AuthenticationDatabase, "10", {});
  EXPECT_THAT(
      Load(atsUser),
      ElementsAre("AuthType=vestiging", "AuthList=D1,D2", "IsAdmin=1", "mayPublishFavorites=1", "Name=Ann", "ID=10",
                  "Code=A", "Email=ann@north", "Login=ann", "OrganizationName=North", "OrganizationCode=north",
                  "OrganizationFeatures=dash", "DataCheckValue=n1", "ActiveApplicationCode=app", "isSuperAdmin=False"));
  EXPECT_THAT(
      Load(atsOrganizationDepartments),
      ElementsAre("id=1,2,3", "code=D1,D2,d1", "name=Dep one,Dep two,Dep lower", "active=1,1,0", "access=1,1,0"));
}

TEST_F(SystemTables, LoadingTheScopeDecidesWhetherTheTableIsGlobal) {
  TTableSystem* table = Table(atsUser);
  // The same table goes through all four scopes, so the flag has to be switched on for 7, stay on
  // for 4 and be cleared again for 6.
  for (const auto& [scope, global] : {std::pair{1, false}, std::pair{7, true}, std::pair{4, true}, std::pair{6, false}}) {
    auto node = MakeBXMLNode("root");
    // Saving first fills the node with the table's complete settings. The scope is then the single
    // value that differs when the node is loaded back.
    table->tofromXML(lu_test::CurrentLoadSave(lseSaveJson), node);
    node->GetOrAddChild("TableScope")->SetValue(std::to_string(scope));
    table->tofromXML(lu_test::CurrentLoadSave(lseLoadJson), node);
    EXPECT_EQ(table->FTableScope.ToInt(), scope);
    EXPECT_EQ(table->IsGlobal(), global) << scope;
  }
  auto node = MakeBXMLNode("root");
  table->tofromXML(lu_test::CurrentLoadSave(lseSaveJson), node);
  ASSERT_NE(node->FindChild("TableScope-$type"), nullptr);
  // An enumeration is saved with a sibling node that describes its type. Size 8 agrees with the
  // next test, where 8 is a number that no scope has.
  EXPECT_EQ(node->FindChild("TableScope-$type")->FindChild("name")->Value(), "TSystemTableScope");
  EXPECT_EQ(node->FindChild("TableScope-$type")->FindChild("size")->Value(), "8");
}

// A stored scope that no value names is kept: the table is not global, its load fails with the unknown
// scope, and a save writes the number back.
TEST_F(SystemTables, AnUnknownStoredScopeIsKeptAndFailsTheLoad) {
  LogInAs("10", "1");
  TTableSystem* table = Table(atsUser);
  auto node = MakeBXMLNode("root");
  table->tofromXML(lu_test::CurrentLoadSave(lseSaveJson), node);
  node->GetOrAddChild("TableScope")->SetValue("8");
  table->tofromXML(lu_test::CurrentLoadSave(lseLoadJson), node);
  EXPECT_EQ(table->FTableScope.ToInt(), 8);
  EXPECT_FALSE(table->IsGlobal());
  // LoadData catches the error, logs it and returns false, whereas LoadDataFromSource would let it
  // through. The logged line names the table twice, once from the logging prefix and once from the
  // message itself.
  EXPECT_FALSE(table->LoadData());
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: System0: Failed to load data: Unknown table scope for table: System0"));
  // A new node is used so that the 8 must come from the table and cannot be left over from the
  // node edited above.
  auto saved = MakeBXMLNode("root");
  table->tofromXML(lu_test::CurrentLoadSave(lseSaveJson), saved);
  EXPECT_EQ(saved->FindChild("TableScope")->Value(), "8");
}

// A prefetched data set is installed by the next load without asking the database again, unless
// settings were loaded from JSON in between.
TEST_F(SystemTables, PrefetchedDataIsUsedOnceAndDroppedByAJsonLoad) {
  TTableSystem* table = Table(atsOrganizationUsers);
  // Prefetch sets the records aside in FPrefetchedData. The table does not count as loaded until a
  // load installs them.
  table->Prefetch();
  EXPECT_FALSE(table->dataLoaded());
  ASSERT_NE(table->FPrefetchedData, nullptr);
  // Ends the open transaction before the file is written from outside. In SQLite an open
  // transaction can block another writer, or keep its own reader on the older state.
  Commit();
  // The extra user makes the source of the records visible: two mean the prefetched set, three
  // mean a fresh read.
  lu_test::Sqlite3(DbPath(), "insert into user (id, organizationID, login) values (12, 1, 'dan');");
  ASSERT_TRUE(table->LoadDataFromSource());
  EXPECT_EQ(table->FData->FRecordCount, 2) << "the prefetched users";
  EXPECT_EQ(table->FPrefetchedData, nullptr);

  // Drops the installed records so that the second half starts from an unloaded table again.
  table->SetDataSet(nullptr);
  table->Prefetch();
  auto node = MakeBXMLNode("root");
  table->tofromXML(lu_test::CurrentLoadSave(lseSaveJson), node);
  table->tofromXML(lu_test::CurrentLoadSave(lseLoadJson), node);
  EXPECT_EQ(table->FPrefetchedData, nullptr);
  ASSERT_TRUE(table->LoadDataFromSource());
  EXPECT_EQ(table->FData->FRecordCount, 3) << "read again";
}

TEST_F(SystemTables, TheDataSetPrefetchesItsLiveDatabaseTables) {
  // A table is expected to be prefetched when it is live or marked for reloading, and does not
  // read shared data. The last row is marked and still stays out because of its configuration.
  const struct {
    const char* Name;
    bool Live;
    bool MarkedForReloading;
    bool Shared;
    bool Prefetched;
  } rows[] = {
      {"live", true, false, false, true},
      {"marked for reloading", false, true, false, true},
      {"neither", false, false, false, false},
      {"marked, but its configuration reads shared data", false, true, true, false},
  };
  // Filled in the order of the rows, so that index i refers to the same case in both lists below.
  std::vector<TReadingSystemTable*> tables;
  for (const auto& row : rows) {
    TReadingSystemTable* table = Table(atsOrganizationUsers);
    table->FLiveData = row.Live;
    table->FForceReload = row.MarkedForReloading;
    table->Shared = row.Shared;
    tables.push_back(table);
  }
  // False asks for no reload: tables that are already initialized are left alone.
  App->MultiDataSet().LoadDataForDatabaseTables(false);
  for (size_t i = 0; i < tables.size(); ++i)
    EXPECT_EQ(tables[i]->FPrefetchedData != nullptr, rows[i].Prefetched) << rows[i].Name;
  TTableSystem* live = tables[0];

  // Without a reload an initialized table keeps its data; with one it is loaded again.
  live->Initialize();
  ASSERT_TRUE(live->Initialized());
  EXPECT_EQ(live->DataCount(), 2);
  App->MultiDataSet().LoadDataForDatabaseTables(false);
  // Initialize used up the first prefetched set, so a null here means that the second pass did not
  // fetch for the initialized table.
  EXPECT_EQ(live->FPrefetchedData, nullptr);
  // As a table with stored hashes keeps them after its initialization.
  live->FSettingsHash.FFirst = 1;
  // True takes the table back to uninitialized, empties its settings hash and prefetches its
  // records again.
  App->MultiDataSet().LoadDataForDatabaseTables(true);
  EXPECT_FALSE(live->Initialized());
  EXPECT_NE(live->FPrefetchedData, nullptr);
  EXPECT_TRUE(HashIsEmpty(live->FSettingsHash)) << "the next initialization reads the table again";
}

TEST_F(SystemTables, TheLoadRoadLogsAFailedLoad) {
  // An ordinary session without the super administrator right, so listing all users is bound to be
  // refused.
  LogInAs("10", "1");
  TTableSystem* table = Table(atsAllUsers);
  EXPECT_FALSE(table->LoadData());
  // The road leaves an empty data set behind a failed load.
  ASSERT_TRUE(table->dataLoaded());
  // Code that runs after a failed LoadData thus finds a data set with zero records, not a null
  // pointer. The return value and the log tell this apart from a table that is really empty.
  EXPECT_EQ(table->FData->FRecordCount, 0);
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: System0: Failed to load data: Only super administrators may list all users: System0"));
}

}  // namespace
