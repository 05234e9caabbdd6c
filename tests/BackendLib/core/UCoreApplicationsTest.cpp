/*
 * Checks how the core turns application files, releases, database rows and active instances into
 * lists of projects. Each test lays out its files below the config root, creates a core, where
 * needed selects an environment, a workspace or an instance, and then scans or asks for the list.
 * The mode decides which source leads and which ones merely add to it, so the same rows give
 * different lists. Results are turned into short strings, which lets one check cover order, names
 * and flags together. Warnings go to a message list shared by the tests, which the fixture empties
 * before and after each one.
 */
#include "core/UCore.h"

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ApplicationFiles.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/ProjectDatabase.h"
#include "log/ULogging.h"
#include "storage/UJsonMarkedFile.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/streams/UFileToString.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Not;

// Settings with the environments prod and test, test linked to prod.
const std::string Settings =
    lu_test::SettingsWithEnvironments({"prod", "test"}, R"("LinkedEnvironments": {"test": "prod"})");

// The helpers write below the root and keep no state of their own, so a test can call them again
// to replace a file or an index while a core is in use.
class CoreApplications : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    // A fixed seed makes the generated ids repeatable from run to run.
    SetUUIDSeed(FixedUUIDSeed());
    // The messages are dropped on purpose: a warning left by an earlier test could otherwise
    // satisfy a Contains check in this one.
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }

  // The bytes of an application file whose modules have these codes, each with its name "Module "
  // + code, its description "About " + code, further text "More " + code and picture imagePrefix +
  // code + ".png".
  std::string AppFile(const std::vector<std::string>& codes, const std::string& imagePrefix = "") const {
    return lu_test::ApplicationFileWithModules(codes, At("made.lup"), imagePrefix);
  }
  // A document that is no application at all: no "ModulesInfo".
  std::string BareDocument() const {
    TBXMLDocumentPtr document = NewBXMLDocument();
    document->DocumentElementByName("LumoraProjectFile");
    const std::string path = At("bare.lup");
    {
      // The inner block closes the stream before the file is read back; without it the bytes
      // returned below could be incomplete.
      TFileStream file(path, fmCreate);
      WriteBXMLContainer(*document, file, "BPLN", "");
    }
    return FileToBytes(path);
  }

  // The session uses organisation 1 and user 1, the ids that the access rows of these tests refer
  // to. No mode is selected yet; tests that list projects do that on the returned core.
  std::unique_ptr<TCore> Core(TApplicationType type = atWebLive) const {
    auto core = std::make_unique<TCore>(type, Settings);
    core->UserSession.SuperAdminUserName = "admin";
    core->UserSession.OrganizationId = "1";
    core->UserSession.UserId = "1";
    return core;
  }
  std::string DbPath() const { return Root() + "databases/authentication.db"; }
  // The given SQL runs after the statements for one organisation and one user, so rows can refer
  // to id 1 of both. An empty text gives a database without projects.
  void WriteRows(const std::string& rows) const {
    lu_test::WriteAuthenticationDatabase(DbPath(), std::string(lu_test::OneOrganizationAndUser) + rows);
  }
  // The active instances of prod for the session's organisation ("_org"): key to instance folder.
  void WriteIndex(const std::string& environment, const std::map<std::string, std::string>& entries) const {
    const std::string folder = Root() + "datax/_instances/" + environment + "/_org/";
    fs::create_directories(folder);
    // The callback assigns the whole map, so a second call for the same environment keeps none of
    // the earlier keys.
    UpdateJsonMarkedFile(folder, "index", [&](std::map<std::string, std::string>& map) { map = entries; });
  }
};

// "code:config:name:flags" with the flags as O (organisation), U (user), D (in the database).
std::vector<std::string> Summary(const std::vector<TProjectInfo>& list) {
  // A project "hr" from a.lup named "Module hr", with organisation access and no row, reads
  // "hr:a.lup:Module hr:O". Without flags the line ends in the last colon.
  std::vector<std::string> lines;
  for (const TProjectInfo& p : list)
    lines.push_back(p.Code + ":" + p.Config + ":" + p.Name + ":" + (p.OrgAccess ? "O" : "") +
                    (p.UserAccess ? "U" : "") + (p.InDatabase ? "D" : ""));
  return lines;
}
// Gives "code:image|description|more information"; a project whose texts were not filled in reads
// "hr:||".
std::vector<std::string> Texts(const std::vector<TProjectInfo>& list) {
  std::vector<std::string> lines;
  for (const TProjectInfo& p : list) lines.push_back(p.Code + ":" + p.Image + "|" + p.Description + "|" + p.MoreInformation);
  return lines;
}

// The result is ordered by code and not by file: audit from b.lup comes before hr and sales from
// a.lup. The document without modules adds nothing and does not fail the scan.
TEST_F(CoreApplications, ScanGivesModulesByCodeWithTheirFile) {
  const std::string folder = MakeWorkspace("alice/ws1");
  WriteFile(folder + "a.lup", AppFile({"sales", "hr"}));
  WriteFile(folder + "b.lup", AppFile({"audit"}));
  WriteFile(folder + "c.lup", BareDocument());
  WriteFile(folder + "notes.txt", "not an application");
  // Only files of the root count.
  fs::create_directories(folder + "sub");
  WriteFile(folder + "sub/d.lup", AppFile({"deep"}));
  const auto core = Core();
  // The second root is the same folder without its final slash; both forms must give the same
  // modules and bare file names.
  for (const std::string& root : {folder, folder.substr(0, folder.size() - 1)}) {
    const TScannedModules modules = core->ScanApplications(root);
    std::vector<std::string> found;
    for (const auto& [code, entry] : modules)
      found.push_back(code + "@" + entry.FileName + ":" + entry.Module.Name + "|" + entry.Module.Description + "|" +
                      entry.Module.MoreInformation + "|" + entry.Module.Image);
    EXPECT_THAT(found, ElementsAre("audit@b.lup:Module audit|About audit|More audit|audit.png",
                                   "hr@a.lup:Module hr|About hr|More hr|hr.png",
                                   "sales@a.lup:Module sales|About sales|More sales|sales.png"))
        << root;
  }
}

// A name that begins with a dot still ends in ".lup": the folder is read as a release tree is.
TEST_F(CoreApplications, AnApplicationFileWhoseNameBeginsWithADotIsScannedAndListed) {
  const std::string folder = MakeWorkspace("alice/ws1");
  WriteFile(folder + ".e.lup", AppFile({"early"}));
  // This file has no modules, so the scan leaves it out, while the project list below still shows
  // it under its own name.
  WriteFile(folder + ".bare.lup", BareDocument());
  const auto core = Core();
  const TScannedModules modules = core->ScanApplications(folder);
  ASSERT_EQ(modules.size(), 1u);
  EXPECT_EQ(modules.at("early").FileName, ".e.lup");
  // The list is merged with the database, so a database without project rows is written first.
  // That is why neither line below carries a D.
  WriteRows("");
  lu_test::SelectWorkspace(*core, "alice/ws1");
  EXPECT_THAT(Summary(core->GetProjectList(0)),
              ElementsAre(".bare.lup:.bare.lup:.bare.lup (no modules!):O", "early:.e.lup:Module early:O"));
}

TEST_F(CoreApplications, ScanOfAReleaseTakesTheTagRootWithOrWithoutSlash) {
  // One module is expected from four files: X.LUP is passed over because the ending is matched
  // with its case, c.lup has no modules, and readme.txt is no application.
  const std::string tag = Release("prod", {{"a.lup", AppFile({"sales"})},
                                           {"X.LUP", AppFile({"upper"})},
                                           {"c.lup", BareDocument()},
                                           {"readme.txt", "text"}});
  const auto core = Core();
  // The env form names no tag and must lead to the release last made for prod, here the same one.
  for (const std::string& root : {"lu-git://tag/" + tag + "/", "lu-git://tag/" + tag, std::string("lu-git://env/prod")}) {
    const TScannedModules modules = core->ScanApplications(root);
    ASSERT_EQ(modules.size(), 1u) << root;
    EXPECT_EQ(modules.at("sales").FileName, "a.lup") << root;
  }
  // A folder below the tag root raises an error, so a caller cannot mistake it for a release
  // without applications.
  EXPECT_EQ(ErrorText([&] { core->ScanApplications("lu-git://tag/" + tag + "/sub/"); }),
            "Only root suported currently.");
}

TEST_F(CoreApplications, ScanRefusesRepeatedCodes) {
  const std::string folder = MakeWorkspace("alice/ws1");
  WriteFile(folder + "a.lup", AppFile({"sales"}));
  // The repeated code is the second one in b.lup; the module hr before it does not save the scan.
  // The message names both files, the one scanned first in front.
  WriteFile(folder + "b.lup", AppFile({"hr", "sales"}));
  const auto core = Core();
  EXPECT_EQ(ErrorText([&] { core->ScanApplications(folder); }),
            "Duplicate application codes in 'a.lup' and 'b.lup'.");
  // Within one file the module list itself refuses it.
  const std::string other = MakeWorkspace("alice/ws2");
  WriteFile(other + "one.lup", AppFile({"sales", "sales"}));
  EXPECT_EQ(ErrorText([&] { core->ScanApplications(other); }), "Duplicate code not allowed. (sales)");
  // A file that is no container fails the scan too.
  WriteFile(other + "one.lup", "garbage");
  // ErrorText gives "(no exception)" when nothing is thrown, so this accepts any error whatever
  // its text. The file was overwritten, so the repeated code is no longer the cause.
  EXPECT_NE(ErrorText<std::exception>([&] { core->ScanApplications(other); }), "(no exception)");
}

// The settings link test to prod, so a core in prod collects the codes of both releases in one
// sorted list.
TEST_F(CoreApplications, LinkedCodesOfTheGroupAreKeptOnlyWhenEveryReleaseWasScanned) {
  const std::string prodTag = Release("prod", {{"a.lup", AppFile({"sales"})}});
  // The linked release cannot be read the first time.
  Release("test", {{"t.lup", "garbage"}});
  const auto core = Core();
  core->SetEnvironment("prod", prodTag);
  // The failure must leave nothing behind: had the codes of prod been kept, the next call would
  // return just "sales".
  EXPECT_NE(ErrorText<std::exception>([&] { core->LinkedApplicationCodes(); }), "(no exception)");
  // Replaces the unreadable release, so the same core can now complete the scan it failed before.
  Release("test", {{"t.lup", AppFile({"hr", "test1"})}});
  EXPECT_THAT(core->LinkedApplicationCodes(), ElementsAre("hr", "sales", "test1"));
  // Kept: a later release is not scanned again.
  Release("test", {{"t.lup", AppFile({"other"})}});
  EXPECT_THAT(core->LinkedApplicationCodes(), ElementsAre("hr", "sales", "test1"));
}

TEST_F(CoreApplications, LinkedCodesOutsideEnvironmentsAndOfEmptyGroups) {
  // A workspace scans nothing: its releases could not even be read.
  Release("prod", {{"a.lup", "garbage"}});
  {
    const auto core = Core();
    lu_test::SelectWorkspace(*core, "alice/ws1");
    // The release of prod is unreadable, so an empty result without an error proves that it was
    // not opened.
    EXPECT_THAT(core->LinkedApplicationCodes(), IsEmpty());
  }
  // A group without modules leaves nothing cached: the next call scans again.
  const std::string tag = Release("prod", {{"a.lup", BareDocument()}});
  Release("test", {{"t.lup", BareDocument()}});
  const auto core = Core();
  core->SetEnvironment("prod", tag);
  // Empty here means that both releases were scanned and had no modules. The core cannot tell this
  // from "not scanned yet", which is why the release made next is noticed.
  EXPECT_THAT(core->LinkedApplicationCodes(), IsEmpty());
  Release("test", {{"t.lup", AppFile({"late"})}});
  EXPECT_THAT(core->LinkedApplicationCodes(), ElementsAre("late"));
}

// Rows 1 to 4 in the ordering 2, 1, none, 1; row 4 inactive; access texts other than "1" count as none.
const std::string LegacyRows =
    "insert into project (id, name, code, config, fallback, ordering, active) values "
    "(1, 'One', 'one', 'one.lup', 'f1', 2, 1), (2, 'Two', 'two', 'folder/two', '', 1, 1), "
    "(3, 'Three', 'three', 'three.lup', '', NULL, 1), (4, 'Four', 'four', 'four.lup', '', 1, 0);"
    "insert into project_organization_access (projectID, organizationID, hasAccess) values "
    "(1, 1, 1), (2, 1, 2), (3, 1, 'true'), (4, 1, 1);"
    "insert into project_user_access (projectID, userID, hasAccess) values (1, 1, 1), (3, 1, 0);";

// Rows are sorted by ordering, then by id, and SQLite puts NULL first: three (NULL), two (1), four
// (1), one (2). An access value of 2 or 'true' gives no flag, so two and three show D alone, while
// one has 1 in both tables and shows OUD.
TEST_F(CoreApplications, LegacyListsTheRowsInTheOrderOfTheQuery) {
  WriteRows(LegacyRows);
  const auto core = Core();
  core->SetEnvironment("_legacy", "");
  EXPECT_THAT(Summary(core->GetProjectList(0)),
              ElementsAre("three:three.lup:Three:D", "two:folder/two:Two:D", "one:one.lup:One:OUD"));
  // The flag adds the inactive row four at its place in the order, between two and one, and not at
  // the end.
  const std::vector<TProjectInfo> all = core->GetProjectList(ProjectListWithInactive);
  EXPECT_THAT(Summary(all), ElementsAre("three:three.lup:Three:D", "two:folder/two:Two:D", "four:four.lup:Four:OD",
                                        "one:one.lup:One:OUD"));
  EXPECT_EQ(all.back().Id, "1");
  EXPECT_EQ(all.back().Fallback, "f1");
  // The outside reader runs the same query on the same file.
  const std::string rows = lu_test::Sqlite3(
      DbPath(),
      "select project.config, project.name, project.code, project.fallback, NULL, org_access.hasAccess, "
      "user_access.hasAccess, project.active, project.id  from project  left join (select * from "
      "project_organization_access where organizationID = 1) as org_access    on project.id = "
      "org_access.projectID  left join (select * from project_user_access where userID = 1) as user_access    on "
      "project.id = user_access.projectID  order by project.ordering, project.id;");
  // Just the codes and their order are compared. The query does not filter on active, so it has to
  // be held against the list that includes inactive rows.
  std::vector<std::string> codes, ours;
  std::istringstream lines(rows);
  for (std::string line; std::getline(lines, line);) {
    // config|name|code|...: the third field.
    std::istringstream fields(line);
    std::string field;
    // Each getline overwrites field, so after three rounds it holds the third:
    // "three.lup|Three|three|..." leaves "three".
    for (int i = 0; i < 3; ++i) std::getline(fields, field, '|');
    codes.push_back(field);
  }
  for (const TProjectInfo& p : all) ours.push_back(p.Code);
  EXPECT_EQ(ours, codes);
}

// The folder leads and the rows add to it. The rows gone and plain name files that are not there
// and drop out, and sales shows the module's name instead of "Sales row". Entries without a row
// still get O, so a new file can be opened before it is in the database.
TEST_F(CoreApplications, WorkspaceMergesModulesAndFilesWithTheRows) {
  WriteRows(
      "insert into project (id, name, code, config, ordering) values (1, 'Sales row', 'sales', 'a.lup', 1), "
      "(2, 'Gone', 'gone', 'x.lup', 2), (3, 'Old b', 'oldb', 'b.lup', 3), (4, 'Plain', 'plain', 'folder/p', 4);"
      "insert into project_organization_access (projectID, organizationID, hasAccess) values (1, 1, 1), (3, 1, 1);"
      "insert into project_user_access (projectID, userID, hasAccess) values (1, 1, 1);");
  const std::string folder = MakeWorkspace("alice/ws1");
  WriteFile(folder + "a.lup", AppFile({"sales", "hr"}));
  WriteFile(folder + "b.lup", BareDocument());
  WriteFile(folder + "c.lup", BareDocument());
  const auto core = Core();
  lu_test::SelectWorkspace(*core, "alice/ws1");
  // Texts of the files and no data URI yet.
  std::vector<TProjectInfo> list = core->GetProjectList(ProjectListWithModuleTexts);
  // The rows first, then the modules without a row in code order; a file without modules is listed
  // under the code of the row that names it, else under its own name.
  EXPECT_THAT(Summary(list), ElementsAre("sales:a.lup:Module sales:OUD", "oldb:b.lup:b.lup (no modules!):OD",
                                         "c.lup:c.lup:c.lup (no modules!):O", "hr:a.lup:Module hr:O"));
  EXPECT_THAT(Texts(list), ElementsAre("sales:sales.png|About sales|More sales", "oldb:||", "c.lup:||",
                                       "hr:hr.png|About hr|More hr"));
  // Without the flag the texts stay empty.
  EXPECT_THAT(Texts(core->GetProjectList(0)), Contains("sales:||"));
  // A picture of the resources folder arrives as a data URI.
  WriteFile(folder + "l.lup", AppFile({"logo"}, "ludata:resources/"));
  WriteRootFile("workspaces/alice/ws1/resources/logo.png", "PNGDATA");
  list = core->GetProjectList(ProjectListWithModuleTexts);
  // The module has no row and sorts after c.lup and hr, so it stands last. The check comes first
  // because the next line relies on that position.
  ASSERT_EQ(list.back().Code, "logo");
  // The seven bytes of "PNGDATA" make two groups of three and one byte left over, hence twelve
  // characters ending in "==".
  EXPECT_EQ(list.back().Image, "data:image/png;base64,UE5HREFUQQ==");
  // Another workspace by name, as the administration asks.
  const std::string other = MakeWorkspace("bob/ws2");
  WriteFile(other + "z.lup", AppFile({"zed"}));
  // The core still has alice/ws1 selected; the arguments decide which folder is read. The rows of
  // sales and oldb do not appear because bob/ws2 has neither of their files.
  EXPECT_THAT(Summary(core->GetProjectListForMode(cmWorkspace, "", "bob/ws2", 0)), ElementsAre("zed:z.lup:Module zed:O"));
}

// Here the name comes from the row, "Sales row", unlike in a workspace. The module hr has no row:
// it is listed without flags or texts and logged as a warning. The row gone matches no module and
// is left out.
TEST_F(CoreApplications, DataServerListsTheModulesOfTheRelease) {
  WriteRows(
      "insert into project (id, name, code, config, ordering) values (1, 'Sales row', 'sales', 'a.lup', 1), "
      "(2, 'Gone', 'gone', 'x.lup', 2);"
      "insert into project_organization_access (projectID, organizationID, hasAccess) values (1, 1, 1);");
  const std::string tag = Release("prod", {{"a.lup", AppFile({"sales", "hr"})}});
  const auto core = Core(atDataServer);
  core->SetEnvironment("prod", tag);
  const std::vector<TProjectInfo> list = core->GetProjectList(ProjectListWithModuleTexts);
  EXPECT_THAT(Summary(list), ElementsAre("sales:a.lup:Sales row:OD", "hr:a.lup:Module hr:"));
  EXPECT_THAT(Texts(list), ElementsAre("sales:sales.png|About sales|More sales", "hr:||"));
  EXPECT_THAT(TakeCollectedLogMessages(),
              Contains("Warning: Module defined in active release not found in database: hr (a.lup)."));
  // Another environment of a data server is refused.
  EXPECT_THAT(
      lu_test::AssertionLine([&] { core->GetProjectListForMode(cmEnvironment, "test", "", 0); }),
      testing::EndsWith(
          "Assertion failed: this->ConfigurationMode() == cmEnvironment && Environment == this->Environment()."));
}

// Without any module in the release the rows lead again: hr is listed although h.lup is not in the
// release, and new.lup, which no row names, follows under its own name. Both rows grant user
// access, but U is shown for sales alone, because hr has no active instance.
TEST_F(CoreApplications, DataServerWithoutModulesListsTheReleaseFiles) {
  WriteRows(lu_test::AccessibleProjectRow(1, "sales", "a.lup") + lu_test::AccessibleProjectRow(2, "hr", "h.lup"));
  const std::string tag = Release("prod", {{"a.lup", BareDocument()}, {"new.lup", BareDocument()}, {"n.txt", ""}});
  WriteIndex("prod", {{"instance-sales", "s1/"}});
  const auto core = Core(atDataServer);
  core->SetEnvironment("prod", tag);
  EXPECT_THAT(Summary(core->GetProjectList(0)),
              ElementsAre("sales:a.lup:Name of sales:OUD", "hr:h.lup:Name of hr:OD", "new.lup:new.lup:new.lup:D"));
  EXPECT_THAT(TakeCollectedLogMessages(),
              Contains("Warning: No modules defined in active release, falling back to old behavior."));
}

// The index decides what is listed. The row noinst has no entry and is missing, and the key
// "other" lacks the "instance-" prefix and is passed over. Neither hr nor ghost has an
// extrainfo.json: hr falls back to its row, while ghost has no row and is dropped with a warning.
TEST_F(CoreApplications, WebLiveEnvironmentListsTheActiveInstances) {
  WriteRows(lu_test::AccessibleProjectRow(1, "sales", "a.lup") + lu_test::AccessibleProjectRow(2, "hr", "h.lup") +
            lu_test::AccessibleProjectRow(3, "noinst", "n.lup") + lu_test::AccessibleProjectRow(4, "empty", "e.lup"));
  const std::string tag = Release("prod", {{"a.lup", AppFile({"sales"})}});
  const std::string instances = Root() + "datax/_instances/prod/_org/";
  WriteIndex("prod", {{"instance-sales", "s1/"}, {"instance-hr", "h1/"}, {"instance-ghost", "g1/"},
                      {"instance-dup", "d1/"}, {"instance-empty", "e1/"}, {"other", "o/"}});
  // The dbid ties the instance to row 1. The file name comes from here, sales-v2.lup instead of
  // a.lup, while the name still comes from the row.
  WriteRootFile("datax/_instances/prod/_org/s1/extrainfo.json",
                R"({"code": "sales", "config": "sales-v2.lup", "dbid": "1", "image": "pic", "description": "d"})");
  // Claims the id of sales under a code without a row: sales, a database code, wins.
  WriteRootFile("datax/_instances/prod/_org/d1/extrainfo.json", R"({"code": "dup", "config": "d.lup", "dbid": "1"})");
  // There is no dbid, so the instance is dropped although a row with its code exists; the warning
  // shows a blank where the id would be.
  WriteRootFile("datax/_instances/prod/_org/e1/extrainfo.json", R"({"code": "empty", "config": "e.lup"})");
  const auto core = Core();
  core->SetEnvironment("prod", tag);
  const std::vector<TProjectInfo> list = core->GetProjectList(0);
  EXPECT_THAT(Summary(list), ElementsAre("sales:sales-v2.lup:Name of sales:OUD", "hr:h.lup:Name of hr:OUD"));
  // The picture and the description of an instance are filled in although no flag asks for texts,
  // unlike in a workspace.
  EXPECT_EQ(list[0].Image, "pic");
  EXPECT_EQ(list[0].Description, "d");
  // Taking the messages empties the list, so they are kept in a variable for the four checks.
  const std::vector<std::string> log = TakeCollectedLogMessages();
  EXPECT_THAT(log, Contains("Warning: No modules found in instance for module with application code 'hr', falling "
                            "back to old behavior."));
  EXPECT_THAT(log, Contains("Warning: Active instance doesn't exist for module with application code 'ghost'."));
  EXPECT_THAT(log, Contains("Warning: Duplicate active module 1: sales/dup."));
  EXPECT_THAT(log, Contains("Warning: Invalid active module : empty."));

  // Another environment: its release's files, user access only with an active instance.
  Release("test", {{"a.lup", AppFile({"sales"})}, {"extra.lup", BareDocument()}});
  // An entry with an empty folder counts as no active instance, so hr loses its U below.
  WriteIndex("test", {{"instance-sales", "s1/"}, {"instance-hr", ""}});
  // A web live core in prod may ask for test, which a data server refuses. Rows without an active
  // instance stay in this list and just lack the U.
  EXPECT_THAT(Summary(core->GetProjectListForMode(cmEnvironment, "test", "", 0)),
              ElementsAre("sales:a.lup:Name of sales:OUD", "hr:h.lup:Name of hr:OD", "noinst:n.lup:Name of noinst:OD",
                          "empty:e.lup:Name of empty:OD", "extra.lup:extra.lup:extra.lup:D"));
}

// An instance lists at most the one application it was made for. That application is found by the
// code in module.txt or by the dbid in extrainfo.json, and the row it leads to supplies the name.
TEST_F(CoreApplications, InstanceModeKeepsTheInstancesApplication) {
  WriteRows(lu_test::AccessibleProjectRow(1, "sales", "a.lup") + lu_test::AccessibleProjectRow(2, "hr", "h.lup"));
  const std::string tag = Release("prod", {{"a.lup", AppFile({"sales"})}});
  const std::string folder = Root() + "datax/_instances/prod/_org/inst1/";
  // An empty moduleText or extraInfo means that the file is not written at all.
  struct TCase {
    const char* name;
    std::string moduleText;
    std::string extraInfo;
    std::vector<std::string> expected;
  };
  // The text of module.txt is compared as it stands: "sales" finds the row, "sales" with a line
  // break finds none and gives an empty list. With dbid 2 the row hr supplies the name, while the
  // code hr2 and the file h2.lup come from the instance. A dbid without a row gives an empty list
  // and no error.
  const TCase cases[] = {
      {"ModuleText", "sales", "", {"sales:a.lup:Name of sales:OUD"}},
      {"TrailingLineBreak", "sales\n", "", {}},
      {"ExtraInfo", "", R"({"dbid": "2", "code": "hr2", "config": "h2.lup"})", {"hr2:h2.lup:Name of hr:OUD"}},
      {"ExtraInfoOfNoRow", "", R"({"dbid": "9", "code": "x"})", {}},
  };
  for (const TCase& c : cases) {
    // Removes the files of the case before; a leftover module.txt or extrainfo.json could
    // otherwise decide the result of this one.
    fs::remove_all(folder);
    const auto core = Core();
    lu_test::SelectInstance(*core, "prod", "inst1", tag);
    if (!c.moduleText.empty()) WriteFile(folder + "module.txt", c.moduleText);
    if (!c.extraInfo.empty()) WriteFile(folder + "extrainfo.json", c.extraInfo);
    EXPECT_EQ(Summary(core->GetProjectList(0)), c.expected) << c.name;
  }
  // Without either file the missing "module.txt" fails the list.
  fs::remove_all(folder);
  const auto core = Core();
  lu_test::SelectInstance(*core, "prod", "inst1", tag);
  EXPECT_NE(ErrorText<std::exception>([&] { core->GetProjectList(0); }), "(no exception)");
}

}  // namespace
}  // namespace DudizezAzevoz
