// The console's tasks on the users of the shared data sets and on the designer's caches.

#include "superadmin/USuperAdmin.h"

#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/ProjectDatabase.h"
#include "log/ULogging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;

// Sends tasks to a console through HandleQuery and looks at the files they leave on disk.
class DesignerCaches : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    FCore = std::make_unique<TCore>(atWebLive);
    FCore->UserSession.SuperAdminUserName = "root";
    FConsole = std::make_unique<TSuperAdmin>(FCore.get());
  }
  void TearDown() override { TakeCollectedLogMessages(); }
  // Each query gets its own update set, so nothing carries over from one query to the next except
  // through the console and the core.
  std::string Query(const TStringMap& params) {
    TRequestUpdateSet updates;
    return FConsole->HandleQuery(params, &updates).Text();
  }
  // The names of the files below the folder, relative to it.
  std::set<std::string> Files(const std::string& folder) const {
    std::set<std::string> names;
    // Only regular files count, so folders left empty do not show. The iterator throws when the
    // folder does not exist, so callers may pass only folders that are there.
    for (const auto& entry : fs::recursive_directory_iterator(Root() + folder))
      if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), Root() + folder).string());
    return names;
  }

  // The console holds a plain pointer to the core. Members are destroyed in reverse order, so the
  // core must stay declared before the console to outlive it.
  std::unique_ptr<TCore> FCore;
  std::unique_ptr<TSuperAdmin> FConsole;
};

TEST_F(DesignerCaches, OnlyTheCacheFilesOfTheChosenFolderGo) {
  // The path is built from the request: organisation, _designer, workspace, module and data set.
  // Without an "o" parameter the organisation folder is _org.
  const std::string folder = "datax/_org/_designer/616E6E/ws1/sales/ds1/";
  // Two of the five files match. The others show that the name must end in .cache and that
  // subfolders are not searched.
  for (const char* name : {"a.cache", "b.cache", "notes.txt", "a.cache.bak", "sub/c.cache"})
    WriteRootFile(folder + name, "x");
  // The same path below another organisation must survive the first query and go with the second
  // one.
  WriteRootFile("datax/org2/_designer/616E6E/ws1/sales/ds1/d.cache", "x");
  const TStringMap params = {{"task", "deleteCurrentCaches"}, {"dataset", "ds1"}, {"workspace", "616E6E/ws1"},
                             {"module", "sales"}};
  EXPECT_EQ(Query(params), "{}");
  EXPECT_EQ(Files(folder), (std::set<std::string>{"notes.txt", "a.cache.bak", "sub/c.cache"}));
  EXPECT_EQ(Files("datax/org2/"), std::set<std::string>{"_designer/616E6E/ws1/sales/ds1/d.cache"});
  TStringMap other = params;
  other["o"] = "org2";
  EXPECT_EQ(Query(other), "{}");
  // The folder itself stays after its last cache file is deleted, or listing it would throw.
  EXPECT_TRUE(Files("datax/org2/").empty());
  other["module"] = "missing";
  EXPECT_EQ(Query(other), "{}") << "a missing folder is no failure";
}

TEST_F(DesignerCaches, ValuesThatLeaveTheDesignerFolderAreRefused) {
  // One cache file each in the designer folder, the organisation folder and the root, all outside
  // the folder that the valid parameters name. None of them may disappear.
  WriteRootFile("datax/_org/_designer/x.cache", "x");
  WriteRootFile("datax/_org/x.cache", "x");
  WriteRootFile("x.cache", "x");
  // A valid request in itself; each case replaces a single value, so that value alone causes the
  // refusal.
  const TStringMap base = {{"task", "deleteCurrentCaches"}, {"dataset", "ds1"}, {"workspace", "616E6E/ws1"},
                           {"module", "sales"}, {"o", ""}};
  const std::string refused = "Invalid parameters for deleting caches.\n";
  // A data set with a folder in it is refused before any task.
  const std::string notADataset = "Invalid dataset for handle query";
  // A workspace may contain a slash, as the valid one does, but may not climb, be absolute or be a
  // single dot. Module and organisation may not contain a folder at all.
  const struct {
    const char* name;
    const char* key;
    const char* value;
    std::string error;
  } cases[] = {
      {"ModuleUp", "module", "..", refused},
      {"ModuleWithAFolder", "module", "a/b", refused},
      {"ModuleWithABackslash", "module", "a\\b", refused},
      {"DatasetUp", "dataset", "../../..", notADataset},
      {"DatasetItself", "dataset", ".", notADataset},
      {"WorkspaceUp", "workspace", "a/../../..", refused},
      {"WorkspaceFromTheRoot", "workspace", "/tmp", refused},
      {"WorkspaceItself", "workspace", ".", refused},
      {"OrganisationUp", "o", "..", refused},
      {"OrganisationWithAFolder", "o", "_org/..", refused},
      {"OrganisationWithADrive", "o", "C:x", refused},
  };
  for (const auto& c : cases) {
    TStringMap params = base;
    params[c.key] = c.value;
    EXPECT_EQ(ErrorText([&] { Query(params); }), c.error) << c.name;
  }
  // The two files planted below datax are still there; the third lies in the root and is checked
  // by itself.
  EXPECT_EQ(Files("datax/").size(), 2u);
  EXPECT_TRUE(fs::exists(Root() + "x.cache"));
}

TEST_F(DesignerCaches, UsersOfTheSharedDataSets) {
  lu_test::WriteAuthenticationDatabase(Root() + "datax/_datasets/authentication.db", "");
  // A database without users gives an empty object, not an error.
  EXPECT_EQ(Query({{"task", "getUserInformation"}, {"users", "ignored"}}), R"({"users":{}})");
  lu_test::WriteAuthenticationDatabase(
      Root() + "datax/_datasets/authentication.db",
      std::string(lu_test::OneOrganizationAndUser) +
          "insert into user (id, organizationID, login, name) values (7, 1, 'ann@example.com', 'Ann');");
  // The reply is parsed twice, since the value of "users" is an object again. It maps the user's
  // id to the login and not to the name, so 7 gives the address and not "Ann".
  EXPECT_EQ(ParseJSONToStringMap(ParseJSONToStringMap(Query({{"task", "getUserInformation"}}))["users"]),
            (TStringMap{{"1", "user"}, {"7", "ann@example.com"}}));
}

TEST_F(DesignerCaches, OrganisationsOfTheProjectCodesStayBelowTheirFolder) {
  // Climbing at once, climbing after a folder and an absolute path all end in the same message.
  for (const char* code : {"..", "a/../..", "/etc"})
    EXPECT_EQ(ErrorText([&] { Query({{"task", "getProjectCodes"}, {"orgcode", code}, {"project", "*"}}); }),
              "invalid ocode for DBH\n")
        << code;
}

}  // namespace
}  // namespace DudizezAzevoz
