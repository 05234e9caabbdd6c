// The data server's release and application functions: their argument checks, the releases they
// hand over to, and the three-way merge of application files.

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "dataserver/UReleaseConsole.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/ApplicationVersions.h"
#include "fixtures/dataserver/CacheWorkspace.h"
#include "fixtures/dataserver/DataServerTesting.h"
#include "fixtures/export/ExportReading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TDataServerOperation;
using testing::HasSubstr;

class DataServerReleases : public lu_test::DataServerCoreTest {
 protected:
  // Returns the full path, ready to be put into an argument. The module codes are what the merge
  // tests below tell the versions apart by.
  std::string WriteApplication(const std::string& name, const std::vector<std::string>& codes) {
    lu_test::WriteModulesApplication(At(name), codes);
    return At(name);
  }
  std::string WriteConflictedApplication(const std::string& name) {
    lu_test::WriteConflictedApplication(At(name));
    return At(name);
  }
  std::vector<std::string> ModuleCodes(const std::string& path) {
    TApplication app(Core.get());
    TDateTime none(0);
    // Opens without data, since the module settings are all that is read and the test applications
    // need no data folder. The codes come back in stored order.
    app.OpenApplicationFromPath(path, ldDoNotLoadData, 0, none);
    std::vector<std::string> codes;
    for (const TModuleSettings& module : app.Modules.Modules) codes.push_back(module.Code);
    return codes;
  }
};

// An import is told apart by its first argument. If that is an existing file, it must stand alone;
// anything else, a folder included, is taken for a repository and needs a release beside it. Cases
// with a valid count get past the checks, which shows in errors from further on, such as "Zip: not
// a zip archive" for a file that holds just "tag".
TEST_F(DataServerReleases, ArgumentsAreCheckedBeforeAnyHandOver) {
  WriteFile(At("release.lutag"), "tag");
  std::filesystem::create_directories(At("folder"));
  const struct {
    const char* name;
    TDataServerOperation operation;
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {"ImportNothing", &TDataServer::ImportRelease, {}, "Expected 1 or 2 parameters for release importing."},
      {"ImportMissingPathAlone",
       &TDataServer::ImportRelease,
       {At("none.lutag")},
       "Expected 2 parameters for importing a release from repository."},
      {"ImportFolderAlone",
       &TDataServer::ImportRelease,
       {At("folder")},
       "Expected 2 parameters for importing a release from repository."},
      {"ImportFileWithSecond",
       &TDataServer::ImportRelease,
       {At("release.lutag"), "x"},
       "Expected 1 parameter for importing a release from file."},
      {"ImportThree",
       &TDataServer::ImportRelease,
       {"repo", "b/v", "x"},
       "Expected 2 parameters for importing a release from repository."},
      {"ImportFile",
       &TDataServer::ImportRelease,
       {At("release.lutag")},
       "Zip: not a zip archive"},
      {"ImportFromRepository",
       &TDataServer::ImportRelease,
       {"repo", "b/v"},
       "Unknown remote."},
      {"CreateThree",
       &TDataServer::CreateApp,
       {"root", "app", "lu-dummy:"},
       "Expected 4 or 5 parameters for creating an app from the commandline."},
      {"CreateSix",
       &TDataServer::CreateApp,
       {"root", "app", "lu-dummy:", "b/v", "build", "x"},
       "Expected 4 or 5 parameters for creating an app from the commandline."},
      {"CreateFour",
       &TDataServer::CreateApp,
       {"root", "app", "lu-dummy:", "b/v"},
       "b/v not found."},
      {"CreateFive",
       &TDataServer::CreateApp,
       {"root", "app", "lu-dummy:", "b/v", "build"},
       "b/v not found."},
      {"ActivateOne", &TDataServer::ActivateRelease, {"prod"}, "Expected 2 parameters for release activation."},
      {"ActivateThree",
       &TDataServer::ActivateRelease,
       {"prod", "b/v", "x"},
       "Expected 2 parameters for release activation."},
      {"Activate", &TDataServer::ActivateRelease, {"prod", "b/v"}, "b/v not found."},
      {"StructureWithoutOut",
       &TDataServer::ExportApplicationStructure,
       {},
       "The -ExportApplicationStructure function requires an 'out' parameter."},
      {"StructurePositional",
       &TDataServer::ExportApplicationStructure,
       {"x.xlsx"},
       "Argument 'x.xlsx' is not a valid parameter, perhaps you forgot the '=' ?"},
      {"Structure",
       &TDataServer::ExportApplicationStructure,
       {"out=" + At("s.xlsx")},
       "Authentication database not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(Call(c.operation, c.arguments).Error, c.error) << c.name;
  // The missing database is found before the workbook is made, so no file is left.
  EXPECT_FALSE(std::filesystem::exists(At("s.xlsx")));
}

TEST_F(DataServerReleases, TheStructureExportRefusesAWorkspace) {
  // The server is made from the core, so after replacing the core it has to be made anew before
  // the next call.
  Core = lu_test::MakeCoreAt(At(""), atDataServer, R"({"DefaultEnvironment": "_legacy"})");
  std::filesystem::create_directories(At("workspaces/alice/ws1"));
  Core->SetWorkspace("alice/ws1", "", "_org");
  Server = std::make_unique<TDataServer>(*Core);
  // Makes sure that the workspace is really in use; otherwise the refusal below could have another
  // cause.
  ASSERT_EQ(Core->ConfigurationMode(), cmWorkspace);
  EXPECT_EQ(Call(&TDataServer::ExportApplicationStructure, {"out=" + At("s.xlsx")}).Error,
            "The -ExportApplicationStructure is only supported for the current active release. Use this function "
            "without -workspace");
}

// A switched-off application is not opened: the overview covers the active applications only.
TEST_F(DataServerReleases, TheStructureExportLeavesOutAnInactiveApplication) {
  // The file old.lup is not written anywhere in this test, so an attempt to open it would fail.
  // The empty error text therefore shows that the application was passed over.
  lu_test::WriteAuthenticationDatabase(At("databases/authentication.db"),
                                       std::string(lu_test::OneOrganizationAndUser) +
                                           lu_test::AccessibleProjectRow(1, "old", "old.lup") +
                                           "update project set active = 0 where code = 'old';");
  const std::string out = At("s.xlsx");
  EXPECT_EQ(Call(&TDataServer::ExportApplicationStructure, {"out=" + out}).Error, "");
  // Row 0 holds the headings, so a blank first cell in row 1 means that the sheet has no entries.
  EXPECT_EQ(lu_test::ReadWorkbook(out).At("Attributes", 1, 0).Type, ' ');
}

// The release of "prod" with the applications "stock.lup" and "sales.lup", both listed for the organisation.
class DataServerStructureExport : public lu_test::CacheWorkspaceTest {
 protected:
  // "stock" comes before "sales" in the list and in the database ids, the reverse of the file
  // names. A test can thus tell sorting by file name from the order in which they were added.
  void SetUp() override {
    CacheWorkspaceTest::SetUp();
    lu_test::TReleaseFiles files;
    for (const char* code : {"stock", "sales"}) {
      const std::string file = At(std::string(code) + ".lup");
      lu_test::WriteCacheApplication(file, code);
      // The release is built from texts, so each application is first written to a plain file and
      // read back under its file name.
      files[std::string(code) + ".lup"] = lu_test::ReadText(file);
    }
    Tag = Release("prod", files);
    lu_test::WriteAuthenticationDatabase(Root() + "databases/authentication.db",
                                         std::string(lu_test::OneOrganizationAndUser) +
                                             lu_test::AccessibleProjectRow(1, "stock", "stock.lup") +
                                             lu_test::AccessibleProjectRow(2, "sales", "sales.lup"));
    // The order matters: the new core must know "prod" from its settings before the release is set
    // for it, and the server is made last because it works on this core.
    Core.emplace(Root(), atDataServer,
                 lu_test::SettingsWithEnvironments({"prod"}, R"("DefaultEnvironment": "_legacy")"));
    Core->SetEnvironment("prod", Tag);
    Core->AuthenticationDatabase.MayKeepConnectionOpen = false;
    Server = std::make_unique<TDataServer>(*Core);
  }
};

// Every application of the release goes into the same eight sheets, in the order of the file names.
TEST_F(DataServerStructureExport, EveryApplicationOfTheReleaseIsAppendedToOneWorkbook) {
  const std::string out = At("structure.xlsx");
  // This fixture is not based on the one that has Call, so the server is called directly. An
  // exception is not turned into a text here and would fail the test.
  lu_test::CapturedStderr([&] { Server->ExportApplicationStructure(lu::CommandLineParams({"out=" + out})); });
  const lu_test::TWorkbook book = lu_test::ReadWorkbook(out);
  EXPECT_EQ(book.SheetNames, (std::vector<std::string>{"Tables", "Attributes", "Metrics", "Filters", "Selectors",
                                                       "DashboardItems", "DashboardFilters", "Messages"}));
  // Each application has the table "Data" with the attributes A and N.
  std::vector<std::string> files;
  // Two applications with two attributes each fill rows 1 to 4, below the headings in row 0.
  for (int row = 1; row <= 4; ++row) files.push_back(book.At("Attributes", row, 0).Text);
  EXPECT_EQ(files, (std::vector<std::string>{"sales.lup", "sales.lup", "stock.lup", "stock.lup"}));
  EXPECT_EQ(book.At("Attributes", 0, 0).Text, "Application file");
  // Row 3 is the first of the second application. Finding attribute A there shows that the
  // headings are not repeated between applications.
  EXPECT_EQ(book.At("Attributes", 3, 4).Text, "A");
  // Row 4 is the attribute N of stock.lup, so the later application's own details are written as
  // well.
  EXPECT_EQ(book.At("Attributes", 4, 8).Text, "Integer");
  // Nothing follows the four attributes.
  EXPECT_EQ(book.At("Attributes", 5, 0).Type, ' ');
}

TEST_F(DataServerReleases, CreatingAnAppActsForTheNamedSuperAdministrator) {
  // The outcome is not checked, because the release "b/v" is unknown and the call fails. The user
  // name is set before the release is looked up, so it is there even then.
  Call(&TDataServer::CreateApp, {"root", "app", "lu-dummy:", "b/v"});
  EXPECT_EQ(Core->UserSession.SuperAdminUserName, "root");
}

// What a side has beyond the base counts as its change. With base {a}, mine {a, b} and theirs {a},
// module b was added by mine and is kept, giving {a, b}. In the case without a base, both sides
// add the same modules to nothing, and each appears once in the result.
TEST_F(DataServerReleases, MergeTakesEachSidesChangeIntoTheResult) {
  const std::string base = WriteApplication("base.lup", {"a"});
  const std::string mineChanged = WriteApplication("mine.lup", {"a", "b"});
  const std::string theirsChanged = WriteApplication("theirs.lup", {"a", "c"});
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> codes;
  } cases[] = {
      {"MineChanged", {"base=" + base, "mine=" + mineChanged, "theirs=" + base}, {"a", "b"}},
      {"TheirsChanged", {"base=" + base, "mine=" + base, "theirs=" + theirsChanged}, {"a", "c"}},
      {"NothingChanged", {"base=" + base, "mine=" + base, "theirs=" + base}, {"a"}},
      // Without a base the versions are merged against an empty application.
      {"NoBase", {"mine=" + mineChanged, "theirs=" + mineChanged}, {"a", "b"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    // All cases write to the same path, so each merge after the first has to replace an existing
    // result.
    arguments.push_back("result=" + At("r.lup"));
    const lu_test::TDataServerOutcome merged = Call(&TDataServer::MergeApplications, arguments);
    EXPECT_EQ(merged.Error, "") << c.name;
    // A merge without conflicts logs nothing, which also means that every given argument was used
    // and that a missing base is not worth a message.
    EXPECT_EQ(merged.Logged, std::vector<std::string>{}) << c.name;
    // The result is opened again from disk, so the check covers a file that can be loaded and not
    // just the merge in memory.
    EXPECT_EQ(ModuleCodes(At("r.lup")), c.codes) << c.name;
  }
}

// The result is written after all versions have been read and merged. A conflict left in either
// side, or a version that is not there, stops the merge before that.
TEST_F(DataServerReleases, AFailedMergeLeavesTheResultUntouched) {
  const std::string plain = WriteApplication("plain.lup", {"a"});
  const std::string conflicted = WriteConflictedApplication("conflicted.lup");
  // Plain text instead of an application, so any write to the file would show.
  WriteFile(At("r.lup"), "before");
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {"ConflictedMine",
       {"base=" + plain, "mine=" + conflicted, "theirs=" + plain},
       "Cannot merge conflicted applications."},
      {"ConflictedTheirs",
       {"base=" + plain, "mine=" + plain, "theirs=" + conflicted},
       "Cannot merge conflicted applications."},
      {"MissingVersion", {"base=" + plain, "mine=" + At("none.lup"), "theirs=" + plain}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("result=" + At("r.lup"));
    const lu_test::TDataServerOutcome outcome = Call(&TDataServer::MergeApplications, arguments);
    EXPECT_THAT(outcome.Error, HasSubstr(c.error)) << c.name;
    // The merge has to fail in each case, whatever its message says.
    EXPECT_NE(outcome.Error, "") << c.name;
    EXPECT_EQ(ReadFile(At("r.lup")), "before") << c.name;
  }
  // Writes to another path and gives a misspelt name, which the log reports instead of dropping it
  // silently.
  const lu_test::TDataServerOutcome unused =
      Call(&TDataServer::MergeApplications, {"mine=" + plain, "theirs=" + plain, "result=" + At("u.lup"), "thiers=x"});
  EXPECT_TRUE(unused.LoggedLine("Error: Argument 'thiers' is not used."));
}


namespace handover {

// What the release functions asked of the console, one line a call; the console knows one release.
std::vector<std::string> ConsoleCalls;

// The data server gets its console from a plain function and owns what that returns, so a test has
// no hold on the object. The calls are therefore noted in the list outside the class.
class TRecordingConsole : public IReleaseConsole {
 public:
  // Knows "b/v" under the id "lulocal/7". Any other name is missing from the map, which leads to
  // the "x/y not found." error. The lookup is noted too, so that the cases can check it comes
  // first.
  TStringMap LocalReleaseNames() const override {
    ConsoleCalls.push_back("names");
    return {{"b/v", "lulocal/7"}};
  }
  void ImportReleaseFromRemote(const std::string& remote, const std::string& release) override {
    ConsoleCalls.push_back("remote " + remote + " " + release);
  }
  void ImportReleaseFromDisk(TStream& archive) override {
    // The text is given its full length first, because the stream reads straight into its memory.
    // A file with "tag bytes" is noted as "disk tag bytes".
    std::string bytes(static_cast<size_t>(archive.GetSize()), '\0');
    archive.ReadBuffer(bytes.data(), bytes.size());
    ConsoleCalls.push_back("disk " + bytes);
  }
  // The release arrives here as the id that was looked up, "lulocal/7", and not as the name the
  // user gave.
  void CreateAppWithRelease(const std::string& name, const std::string& remote, const std::string& release) override {
    ConsoleCalls.push_back("create " + name + " " + remote + " " + release);
  }
  // Called after the app has been created, and just when a fifth argument names a build.
  void SetUserWorkspaceBuild(const std::string& name, const std::string& build) override {
    ConsoleCalls.push_back("build " + name + " " + build);
  }
  // Gets both the name the user gave and the id found for it.
  void ActivateRelease(const std::string& environment, const std::string& releaseName,
                       const std::string& tagId) override {
    ConsoleCalls.push_back("activate " + environment + " " + releaseName + " " + tagId);
  }
};

// The core is not needed, but the parameter has to stay: the signature is the one that registering
// a maker asks for.
std::unique_ptr<IReleaseConsole> MakeRecordingConsole(TCore&) { return std::make_unique<TRecordingConsole>(); }

}  // namespace handover

// The data server knows the console only through the interface the program registers: each function
// hands its arguments over as they were given, and a release name is looked up first.
TEST_F(DataServerReleases, TheReleaseFunctionsHandOverToTheRegisteredConsole) {
  // The file has to exist, because that is what makes the import take its argument for a file and
  // not for a repository.
  WriteFile(At("release.lutag"), "tag bytes");
  const struct {
    const char* name;
    TDataServerOperation operation;
    std::vector<std::string> arguments;
    std::vector<std::string> calls;
    std::string error;
  } cases[] = {
      {"ImportFromDisk", &TDataServer::ImportRelease, {At("release.lutag")}, {"disk tag bytes"}, ""},
      {"ImportFromRemote", &TDataServer::ImportRelease, {"origin", "lu/main/v1"}, {"remote origin lu/main/v1"}, ""},
      {"CreateApp",
       &TDataServer::CreateApp,
       {"root", "app", "origin", "b/v"},
       {"names", "create app origin lulocal/7"},
       ""},
      {"CreateAppWithBuild",
       &TDataServer::CreateApp,
       {"root", "app", "origin", "b/v", "build-3"},
       {"names", "create app origin lulocal/7", "build app build-3"},
       ""},
      {"CreateAppOfUnknownRelease",
       &TDataServer::CreateApp,
       {"root", "app", "origin", "x/y"},
       {"names"},
       "x/y not found."},
      {"Activate", &TDataServer::ActivateRelease, {"prod", "b/v"}, {"names", "activate prod b/v lulocal/7"}, ""},
      {"ActivateUnknownRelease", &TDataServer::ActivateRelease, {"prod", "x/y"}, {"names"}, "x/y not found."},
  };
  // The maker is shared by the whole process and stays in place until it is set again, so this
  // test has to restore it at the end.
  SetReleaseConsoleMaker(&handover::MakeRecordingConsole);
  for (const auto& c : cases) {
    // Emptied for each case, since the list would otherwise still hold the calls of the cases
    // before.
    handover::ConsoleCalls.clear();
    EXPECT_EQ(Call(c.operation, c.arguments).Error, c.error) << c.name;
    // Checked for the failing cases too: after an unknown release nothing but the lookup may have
    // happened, so no app is created and nothing is activated.
    EXPECT_EQ(handover::ConsoleCalls, c.calls) << c.name;
  }
  // Without a registered console a release function is a broken program, not a user's error.
  SetReleaseConsoleMaker(nullptr);
  // Two arguments that name no file pass the checks of the import, so the call gets as far as
  // asking for a console. The report of the failed assertion is read, as this is not an error
  // handed to the user.
  EXPECT_THAT(lu_test::AssertionReport([&] { Server->ImportRelease(lu::CommandLineParams({"origin", "v1"})); }),
              HasSubstr("No release console is registered for the data server."));
  // Puts the program's own console back for tests that run later in the same process; the argument
  // checks above rely on it. The checks in this test go on after a failure, so a failed one does
  // not skip this line.
  RegisterDataServerConsole();
}

}  // namespace
