// The authentication database chosen for a data set and organisation, and the console's listings of
// data sets, organisations and users.

#include "superadmin/UDatasetAuthentication.h"

#include "authentication/UOrganizationCode.h"
#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/ProjectDatabase.h"
#include "log/ULogging.h"
#include "superadmin/USuperAdmin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;

// One organisation whose name says which file it came from.
std::string MarkedOrganization(const std::string& code, const std::string& mark) {
  // The mark goes into both the name and dataCheck: code "org1" with mark "own" gives the name
  // "own" and the check "dc-own". Any listing therefore shows which database file a row was read
  // from.
  return "insert into organization (code, name, active, dataCheck) values ('" + code + "', '" + mark + "', 1, 'dc-" +
         mark + "');";
}

// Sets up a console over a live core and a server database with three organisations, all marked
// "server". Tests then add data set folders and files below datax/_datasets and see whether these
// or the server answer.
class DatasetAuthentication : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    FCore = std::make_unique<TCore>(atWebLive);
    FCore->UserSession.SuperAdminUserName = "root";
    FConsole = std::make_unique<TSuperAdmin>(FCore.get());
    // The script begins by deleting organisations, so the marked rows are the whole table whatever
    // the helper put there.
    lu_test::WriteAuthenticationDatabase(Root() + "databases/authentication.db",
                                         "delete from organization;" + MarkedOrganization("", "server") +
                                             MarkedOrganization("org1", "server") +
                                             MarkedOrganization("org2", "server"));
  }
  void TearDown() override { TakeCollectedLogMessages(); }
  // Sends a request through the console's own dispatcher and returns the response text; the
  // collected updates are dropped.
  std::string Query(const TStringMap& params) {
    TRequestUpdateSet updates;
    return FConsole->HandleQuery(params, &updates).Text();
  }
  // The path is relative to datax/_datasets: "ds/authentication.db" belongs to the whole data set,
  // "ds/org1/authentication.db" to one organisation in it.
  void WriteDatasetDatabase(const std::string& path, const std::string& script) {
    lu_test::WriteAuthenticationDatabase(Root() + "datax/_datasets/" + path, "delete from organization;" + script);
  }
  // The names of the organisations that the chosen database holds.
  std::string Answering(const std::string& dataset, const std::string& organization) {
    // Each file used with this helper marks its rows with one name, so distinct gives a single row
    // that identifies the file. "several" stands for any other row count, including none.
    TSQLiteTransaction transaction = FConsole->BeginDatasetAuthenticationTransaction(dataset, organization, "test");
    const TSqlRows rows = transaction.Query("select distinct name from organization");
    transaction.Commit();
    return rows.size() == 1 ? rows[0][0] : "several";
  }

  // The console holds a plain pointer to the core. Members are destroyed in reverse order, so the
  // core must stay declared first.
  std::unique_ptr<TCore> FCore;
  std::unique_ptr<TSuperAdmin> FConsole;
};

// The nearest file wins. For "both", org1 has its own file, while org2 has none and falls back to
// the data set's file. "orgonly" has a file just for "_org", so org1 and "*" go on to the server.
// A data set that does not exist also ends at the server instead of failing.
TEST_F(DatasetAuthentication, TheOrganisationFileThenTheDatasetFileThenTheServer) {
  WriteDatasetDatabase("both/org1/authentication.db", MarkedOrganization("org1", "org-file"));
  WriteDatasetDatabase("both/authentication.db", MarkedOrganization("org1", "dataset-file"));
  WriteDatasetDatabase("orgonly/_org/authentication.db", MarkedOrganization("", "org-file"));
  fs::create_directories(Root() + "datax/_datasets/neither/org1");
  // A folder named like the file does not count.
  fs::create_directories(Root() + "datax/_datasets/folder/org1/authentication.db");
  const struct {
    const char* dataset;
    const char* organization;
    const char* answer;
  } cases[] = {
      {"both", "org1", "org-file"},      {"both", "org2", "dataset-file"}, {"both", "", "dataset-file"},
      {"both", "*", "dataset-file"},     {"orgonly", "_org", "org-file"},  {"orgonly", "org1", "server"},
      {"orgonly", "*", "server"},        {"neither", "org1", "server"},    {"folder", "org1", "server"},
      {"missing", "org1", "server"},     {"", "", "server"},               {"", "org1", "server"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Answering(c.dataset, c.organization), c.answer) << c.dataset << " / " << c.organization;

  // Names that climb with ".." or begin at the root are refused before any fallback to the server.
  // "both/.." would resolve to the _datasets folder itself, and "org1/../.." inside "both" would
  // reach the same place. The message tells which of the two names was wrong.
  const struct {
    const char* dataset;
    const char* organization;
    const char* error;
  } refused[] = {
      {"..", "org1", "invalid dataset for DBH"},     {"both/..", "", "invalid dataset for DBH"},
      {"/tmp", "", "invalid dataset for DBH"},       {"both", "..", "invalid ocode for DBH"},
      {"both", "org1/../..", "invalid ocode for DBH"}, {"both", "/etc", "invalid ocode for DBH"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(ErrorText([&] { Answering(c.dataset, c.organization); }), c.error)
        << c.dataset << " / " << c.organization;
}

TEST_F(DatasetAuthentication, OrganisationCodesInTheirInternalForm) {
  // "_org" is the outside name of the default organisation, whose code in the database is empty.
  // An empty outside code is thus an error and does not mean the default.
  EXPECT_EQ(ToInternalOrganizationCode("_org"), "");
  EXPECT_EQ(ToInternalOrganizationCode("org1"), "org1");
  EXPECT_NE(ErrorText([] { ToInternalOrganizationCode(""); }).find("Externally the organization code can never be empty."),
            std::string::npos);
}

TEST_F(DatasetAuthentication, DatasetsAndTheCurrentOneOfAWorkspace) {
  // The _datasets folder does not exist yet, which gives an empty list and no error.
  EXPECT_EQ(Query({{"task", "getAvailableDatasets"}, {"workspace", "41/ws"}}), R"({"datasets":[],"current":""})");
  fs::create_directories(Root() + "datax/_datasets/sales");
  // A plain file among the data set folders must not be listed.
  WriteRootFile("datax/_datasets/notes.txt", "not a data set");
  // "current" is the organisation chosen in the data set, none yet; the data set is the workspace's
  // own value, which the data sets' listing reads as the same key while no workspace is open.
  EXPECT_EQ(Query({{"task", "getOrganizations"}, {"dataset", "sales"}, {"workspace", "41/ws"}}),
            R"({"organizations":[],"current":""})");
  // Asking for the organisations of "sales" above also stored it as the choice of workspace 41/ws,
  // so a listing request has a lasting effect here.
  EXPECT_EQ(Query({{"task", "getAvailableDatasets"}, {"workspace", "41/ws"}}),
            R"({"datasets":["sales"],"current":"sales"})");
  // The choice is kept per workspace, so another one still has no current data set.
  EXPECT_EQ(Query({{"task", "getAvailableDatasets"}, {"workspace", "41/other"}}),
            R"({"datasets":["sales"],"current":""})");
}

TEST_F(DatasetAuthentication, OrganisationsOneFolderAtATime) {
  // The server's organisations without a data set, the default one as "_org".
  EXPECT_EQ(Query({{"task", "getOrganizations"}}),
            R"({"organizations":[)"
            R"({"nodeid":"_org","code":"","name":"server","active":true,"dataCheck":"dc-server"},)"
            R"({"nodeid":"org1","code":"org1","name":"server","active":true,"dataCheck":"dc-server"},)"
            R"({"nodeid":"org2","code":"org2","name":"server","active":true,"dataCheck":"dc-server"}],"current":""})");
  // A data set with its own file for org1 and one at its root: each folder lists its own organisation
  // only; "LUNCache" names none.
  WriteDatasetDatabase("ds/org1/authentication.db",
                       MarkedOrganization("org1", "own") + MarkedOrganization("org2", "own"));
  // org3 is inactive and has no folder of its own, so it must not appear although the data set's
  // file holds it.
  WriteDatasetDatabase("ds/authentication.db", MarkedOrganization("org2", "root") +
                                                   "insert into organization (code, name, active, dataCheck) "
                                                   "values ('org3', 'root', 0, '');");
  // This folder has no file, so org2 is looked up in the data set's file and shows the mark
  // "root". The org2 row marked "own" in org1's file must not be used for it.
  fs::create_directories(Root() + "datax/_datasets/ds/org2");
  fs::create_directories(Root() + "datax/_datasets/ds/LUNCache");
  std::string listed = Query({{"task", "getOrganizations"}, {"dataset", "ds"}});
  // Entries are searched for one by one, which leaves their order in the list open.
  for (const char* entry : {R"({"nodeid":"org1","code":"org1","name":"own","active":true,"dataCheck":"dc-own"})",
                            R"({"nodeid":"org2","code":"org2","name":"root","active":true,"dataCheck":"dc-root"})"})
    EXPECT_NE(listed.find(entry), std::string::npos) << listed;
  EXPECT_EQ(listed.find("org3"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("LUNCache"), std::string::npos) << listed;
  // Once the data set has a file at its root, the server's rows must not show through.
  EXPECT_EQ(listed.find(R"("name":"server")"), std::string::npos) << listed;
  // Without any file the server answers, each folder filtered to its own code.
  fs::create_directories(Root() + "datax/_datasets/plain/org2");
  // The server has no organisation "other", so this folder yields no entry, and org1, which the
  // server does have, is missing because it has no folder here.
  fs::create_directories(Root() + "datax/_datasets/plain/other");
  EXPECT_EQ(Query({{"task", "getOrganizations"}, {"dataset", "plain"}}),
            R"({"organizations":[{"nodeid":"org2","code":"org2","name":"server","active":true,)"
            R"("dataCheck":"dc-server"}],"current":""})");
}

TEST_F(DatasetAuthentication, UsersOfAnOrganisationWithTheirAccess) {
  // Each user covers one rule. Ann is an administrator with access to the project, and Bob signs
  // in externally but still has a login. Group has no login and Old is inactive, so neither is
  // listed. Cid belongs to the second organisation.
  WriteDatasetDatabase(
      "ds/authentication.db",
      "insert into organization (id, code, name, dataCheck) values (1, '', 'Default', '');"
      "insert into organization (id, code, name, dataCheck) values (2, 'org1', 'One', '');"
      "insert into user (id, organizationID, login, name, isAdmin) values (10, 1, 'ann', 'Ann', 1);"
      "insert into user (id, organizationID, login, name, externalLogin) values (11, 1, 'bob', 'Bob', "
      "'aadlogin:{\"x\":1}');"
      "insert into user (id, organizationID, login, name, externalLogin) values (12, 1, null, 'Group', "
      "'aadgroup:{\"g\":1}');"
      "insert into user (id, organizationID, login, name, active) values (13, 1, 'old', 'Old', 0);"
      "insert into user (id, organizationID, login, name) values (14, 2, 'cid', 'Cid');"
      "insert into project (id, name, code, config) values (5, 'Sales', 'sales', 'sales.lup');"
      "insert into project_user_access (projectID, userID, hasAccess) values (5, 10, 1);");
  // The application code is sent even when empty, which asks for the users without regard to one
  // application.
  const auto users = [&](const std::string& organization, const std::string& application) {
    return Query({{"task", "getOrganizationInfo"}, {"dataset", "ds"}, {"ocode", organization},
                  {"modcode", application}});
  };
  // Without an application, each listed user has access 1.
  EXPECT_EQ(users("_org", ""), R"({"users":[{"id":"10","login":"ann","name":"Ann","isadmin":"1","access":"1"},)"
                               R"({"id":"11","login":"bob","name":"Bob","isadmin":"0","access":"1"}]})");
  // With an application, access comes from project_user_access: Ann has a row for project 5 and
  // Bob has none.
  EXPECT_EQ(users("_org", "sales"), R"({"users":[{"id":"10","login":"ann","name":"Ann","isadmin":"1","access":"1"},)"
                                    R"({"id":"11","login":"bob","name":"Bob","isadmin":"0","access":"0"}]})");
  // No project has this code, so access is 0 even for Ann; being an administrator does not grant
  // it.
  EXPECT_EQ(users("_org", "none"), R"({"users":[{"id":"10","login":"ann","name":"Ann","isadmin":"1","access":"0"},)"
                                   R"({"id":"11","login":"bob","name":"Bob","isadmin":"0","access":"0"}]})");
  EXPECT_EQ(users("org1", ""), R"({"users":[{"id":"14","login":"cid","name":"Cid","isadmin":"0","access":"1"}]})");
  // An unknown organisation gives an empty list, not an error.
  EXPECT_EQ(users("org9", ""), R"({"users":[]})");
}

}  // namespace
}  // namespace DudizezAzevoz
