/*
 * Builds cores over a temporary config root and checks what they read from settings and files,
 * which folders and stores they choose, and when they refuse to work. A test writes its files and
 * settings first, builds the core, selects a workspace, environment or instance where that
 * matters, and then compares results, error texts and log messages. ErrorText turns a call into
 * its exception message, or into "(no exception)", so paths and failures can be compared as plain
 * strings. The log collector is shared state that is emptied by taking from it, so messages are
 * taken right where they are expected. The later tests cover a user's workspace storage, including
 * its file keys, its in-memory copy and the move from an older folder.
 */
#include "core/UCore.h"

#include "SysUtils.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "log/ULogging.h"
#include "service/UCredentialStore.h"
#include "service/UKeyVaultCredentialStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::Contains;
using testing::IsEmpty;

// Common ground for the tests: the base fixture supplies the root folder and its file helpers, and
// this class adds a clean log collector, a choice of running build and a ready workspace core.
class CoreOnConfigRoot : public lu_test::ConfigRootTest {
 protected:
  // Messages collected up to the end of the base setup are dropped, because many tests compare the
  // complete list of messages and would fail on a leftover one.
  void SetUp() override {
    ConfigRootTest::SetUp();
    TakeCollectedLogMessages();
  }
  // Building a core publishes its attribute log setting outside the core, so the setting would
  // outlive the test. It goes back to the default here, before the base fixture tears down the
  // root.
  void TearDown() override {
    SetEnableAttrLogServerSetting(ealssDefault);
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }
  // The program runs from the installed build of that name.
  void RunFromBuild(const std::string& build) {
    // The old layout has to end first. With emplace alone, Root() and LayoutAt would be evaluated
    // while the previous layout was still in force.
    FBuild.reset();
    // The build is recognised by the path of the executable: "b1" gives "builds/b1/bin/Lumora"
    // below the root, while the config root itself stays the same.
    FBuild.emplace(lu_test::LayoutAt(Root() + "builds/" + build + "/bin/Lumora", Root()));
  }
  // The superadmin is named before the workspace is selected, so the selection already runs as
  // alice. Exceptions from the selection pass through to the caller, which the build version test
  // uses to catch a wrong build on opening.
  std::unique_ptr<TCore> InWorkspace(const std::string& settings = "{}") const {
    auto core = std::make_unique<TCore>(atWebLive, settings);
    core->UserSession.SuperAdminUserName = "alice";
    lu_test::SelectWorkspace(*core, "alice/ws1");
    return core;
  }

  // Empty until RunFromBuild is called, and in that state the tests run as a developer build.
  // Resetting it in the middle of a test returns to that state.
  std::optional<lu_test::TScopedInstallLayout> FBuild;
};

// A settings text passed to the constructor is used in place of the file in the root, as the two
// ids "given" and "from the file" show.
TEST_F(CoreOnConfigRoot, TheSettingsTextReplacesTheFile) {
  WriteServerSettings(R"({"SendMailReportId": "from the file"})");
  EXPECT_EQ(TCore(atWebLive, std::string(R"({"SendMailReportId": "given"})")).MailReportId(), "given");
  EXPECT_EQ(TCore(atWebLive).MailReportId(), "from the file");
  // Without the setting the root's last folder names the server.
  const lu_test::TCoreOnRoot named(Root() + "config/", atWebLive);
  EXPECT_EQ(named->MailReportId(), "config");
  // ConfigRoot keeps its trailing slash, so file names can be appended directly. CleanConfigRoot
  // is the normalized form without it, and it doubles as the install id.
  EXPECT_EQ(named->ConfigRoot(), Root() + "config/");
  EXPECT_EQ(named->CleanConfigRoot(), NormalizePath(Root() + "config"));
  EXPECT_EQ(named->InstallId(), named->CleanConfigRoot());
  EXPECT_EQ(named->DatabasesPath(), Root() + "config/databases/");
  EXPECT_EQ(named->SuperadminDatabase.Path(), Root() + "config/databases/superadmin.db");
  // The superadmin database has a default place under the root, but the authentication database
  // has none and its path stays empty here.
  EXPECT_EQ(named->AuthenticationDatabase.Path(), "");
}

// The check happens in the constructor, so no half-usable core comes out of a wrong root. The
// scoped layout has to stay alive while the core is built, since it is what points to the missing
// folder.
TEST_F(CoreOnConfigRoot, AMissingRootBuildsNoCore) {
  const lu_test::TScopedInstallLayout gone(lu_test::LayoutAt("", Root() + "gone/"));
  EXPECT_EQ(ErrorText([] { TCore core(atWebLive); }), "Invalid ConfigRoot: '" + Root() + "gone/'");
}

// The type is matched with its case: "File" gives the file store, "file" gives the dummy store and
// a warning. An empty type and a missing section both lead to the invalid store, without a
// warning.
TEST_F(CoreOnConfigRoot, TheStoreTypeChoosesTheCredentialStore) {
  const struct {
    const char* name;
    std::string settings;
    // Looks at the dynamic type of the store, and for the two stores kept in files also at the
    // path below "databases/".
    std::function<bool(ICredentialStore&)> isChosen;
    std::vector<std::string> messages;
  } rows[] = {
      {"File", R"({"CredentialStore": {"Type": "File"}})",
       [&](ICredentialStore& s) {
         auto* file = dynamic_cast<TCredentialStoreFile*>(&s);
         return file && file->Path() == Root() + "databases/credential_store.json";
       },
       {}},
      {"Encrypted", R"({"CredentialStore": {"Type": "Encrypted"}})",
       [&](ICredentialStore& s) {
         auto* encrypted = dynamic_cast<TCredentialStoreEncrypted*>(&s);
         return encrypted && encrypted->Path() == Root() + "databases/credential_store.enc";
       },
       {}},
      {"AzureKeyVault", R"({"CredentialStore": {"Type": "AzureKeyVault", "VaultName": "v"}})",
       [](ICredentialStore& s) { return dynamic_cast<TCredentialStoreAzureKeyVault*>(&s) != nullptr; }, {}},
      {"EmptyType", R"({"CredentialStore": {"Type": ""}})",
       [](ICredentialStore& s) { return dynamic_cast<TCredentialStoreInvalid*>(&s) != nullptr; }, {}},
      {"NoStore", "{}", [](ICredentialStore& s) { return dynamic_cast<TCredentialStoreInvalid*>(&s) != nullptr; },
       {}},
      // A type that names no store is warned about; every secret then reads as an empty text.
      {"LowerCaseFile", R"({"CredentialStore": {"Type": "file"}})",
       [](ICredentialStore& s) { return dynamic_cast<TCredentialStoreDummy*>(&s) != nullptr; },
       {"Warning: Invalid credential store setting: file"}},
      {"UnknownType", R"({"CredentialStore": {"Type": "Vault"}})",
       [](ICredentialStore& s) { return dynamic_cast<TCredentialStoreDummy*>(&s) != nullptr; },
       {"Warning: Invalid credential store setting: Vault"}},
  };
  for (const auto& row : rows) {
    // Starts the row with an empty collector, so that the messages compared below stem from
    // building this core and asking for its store.
    TakeCollectedLogMessages();
    TCore core(atWebLive, row.settings);
    EXPECT_TRUE(row.isChosen(core.CredentialStore())) << row.name;
    EXPECT_EQ(TakeCollectedLogMessages(), row.messages) << row.name;
  }
  // An installation without a store fails its lookups later, with the store's own message.
  TCore none(atWebLive);
  // Choosing the store did not throw, so a server without credentials can start. The failure comes
  // with the first lookup.
  EXPECT_EQ(ErrorText([&] { none.CredentialStore().GetCredentials({{"a", "key"}}); }),
            "No credential store configured. Please set one in the server settings.");
}

// The configured names are compared with the folders on disk while the core is built. A warning
// needs a folder that matches a configured name in everything but case and has no exact match in
// the list.
TEST_F(CoreOnConfigRoot, EnvironmentFoldersWhoseCaseDiffersAreWarnedAbout) {
  fs::create_directories(Root() + "datax/_instances/prod");
  fs::create_directories(Root() + "datax/_instances/test");
  const std::string warning =
      "Warning: Case mismatch in environment name: 'Prod' in 'ServerSettings.json' but 'prod' on disk, this "
      "environment will not work properly until this is fixed.";
  // With both "Prod" and "prod" configured, the folder "prod" has its exact match and nothing is
  // logged. In the last row the folder "test" is not configured at all, which is no case mismatch
  // either.
  const struct {
    const char* name;
    std::string settings;
    std::vector<std::string> messages;
  } rows[] = {
      {"ConfiguredInOtherCase", R"({"Environments": ["Prod", "test"]})", {warning}},
      {"BothCases", R"({"Environments": ["Prod", "prod", "test"]})", {}},
      {"SameCase", R"({"Environments": ["prod"]})", {}},
  };
  for (const auto& row : rows) {
    TCore core(atWebLive, row.settings);
    // Taking the messages also empties the collector, so the next row starts without those of this
    // one.
    EXPECT_EQ(TakeCollectedLogMessages(), row.messages) << row.name;
  }
}

TEST_F(CoreOnConfigRoot, TheAttributeLogSettingIsPublished) {
  // The option is set opposite to the setting, so the false below can come from the setting alone.
  SetAttrLogOption(true);
  TCore off(atWebLive, std::string(R"({"EnableAttrLog": false})"));
  EXPECT_FALSE(IsAttrLogEnabled());
  // A core without the setting publishes that absence too. It replaces the false of the core
  // before it, which is still alive, and the option counts again.
  TCore absent(atWebLive);
  EXPECT_TRUE(IsAttrLogEnabled()) << "the option decides while the setting is absent";
  // Now the option is off, and a true result proves that the setting overrides it in this
  // direction as well.
  SetAttrLogOption(false);
  TCore on(atWebLive, std::string(R"({"EnableAttrLog": true})"));
  EXPECT_TRUE(IsAttrLogEnabled());
}

// On a web server, saving needs designer mode, a superadmin, no read-only flag, workspace mode and
// a dataset other than "_instance_". The data server rows are allowed in every mode, even with the
// read-only flag and "_instance_" set.
TEST_F(CoreOnConfigRoot, OnlyADesignersSuperadminSessionSavesAWorkspace) {
  // One text serves the three modes: "prod" is the environment that the environment rows select.
  const std::string settings = R"({"Environments": ["prod"], "DefaultEnvironment": "_legacy"})";
  // The six refused rows each change a single condition of the "Designer" row, so a failing row
  // points to the condition that is no longer checked.
  const struct {
    const char* name;
    TApplicationType type;
    bool designer;
    bool superAdmin;
    bool readOnly;
    TConfigurationMode mode;
    std::string dataset;
    bool allowed;
  } rows[] = {
      {"Designer", atWebLive, true, true, false, cmWorkspace, "", true},
      {"ReadOnlyDesigner", atWebLive, true, true, true, cmWorkspace, "", false},
      {"NoDesigner", atWebLive, false, true, false, cmWorkspace, "", false},
      {"NoSuperAdmin", atWebLive, true, false, false, cmWorkspace, "", false},
      {"InstanceData", atWebLive, true, true, false, cmWorkspace, "_instance_", false},
      {"Legacy", atWebLive, true, true, false, cmLegacy, "", false},
      {"Environment", atWebLive, true, true, false, cmEnvironment, "", false},
      {"DataServerLegacy", atDataServer, false, false, false, cmLegacy, "", true},
      {"DataServerWorkspace", atDataServer, false, false, true, cmWorkspace, "_instance_", true},
      {"DataServerEnvironment", atDataServer, false, false, false, cmEnvironment, "", true},
  };
  for (const auto& row : rows) {
    TCore core(row.type, settings);
    core.DesignerMode = row.designer;
    core.DesignerReadOnly = row.readOnly;
    // The name is set before the selection below, as in a real session, and rows without a
    // superadmin leave it empty.
    if (row.superAdmin) core.UserSession.SuperAdminUserName = "alice";
    // Exactly one of these three selections runs per row. The workspace name "_none" stands for
    // legacy mode.
    if (row.mode == cmWorkspace) lu_test::SelectWorkspace(core, "alice/ws1", row.dataset);
    if (row.mode == cmLegacy) core.SetWorkspace("_none", "", "");
    if (row.mode == cmEnvironment) core.SetEnvironment("prod", "tag");
    EXPECT_EQ(core.AllowSaving(), row.allowed) << row.name;
  }
}

// Relative paths are resolved against the config root and absolute ones are kept. The result ends
// in a single slash whether or not the setting had one, which the "Absolute" row shows by writing
// one path with it and the other without.
TEST_F(CoreOnConfigRoot, ServerDataAndDatasetsFollowTheirSettings) {
  fs::create_directories(Root() + "scope");
  fs::create_directories(Root() + "elsewhere");
  const struct {
    const char* name;
    std::string settings;
    // Holds the expected path, or the expected error text when the folder cannot be used.
    std::string serverData;
    std::string datasets;
  } rows[] = {
      {"Defaults", "{}", Root() + "serverdata/", Root() + "datax/_datasets/"},
      {"Relative", R"({"ServerScopePath": "scope", "DevDatasetPath": "sets"})", Root() + "scope/", Root() + "sets/"},
      {"Absolute",
       R"({"ServerScopePath": ")" + Root() + R"(elsewhere/", "DevDatasetPath": ")" + Root() + R"(elsewhere"})",
       Root() + "elsewhere/", Root() + "elsewhere/"},
      {"Missing", R"({"ServerScopePath": "gone"})", "'ServerScopePath' directory doesn't exist.",
       Root() + "datax/_datasets/"},
  };
  for (const auto& row : rows) {
    const TCore core(atWebLive, row.settings);
    // This first call is made for its error, and in the "Defaults" row it also creates the folder.
    // The path is asked for again below only if nothing was thrown.
    const std::string error = ErrorText([&] { core.ServerDataPath(); });
    EXPECT_EQ(error == "(no exception)" ? core.ServerDataPath() : error, row.serverData) << row.name;
    // The dataset folder is not checked for existence: "sets" is never created by this test, yet
    // its path is answered.
    EXPECT_EQ(core.DatasetsPath(), row.datasets) << row.name;
  }
  EXPECT_TRUE(fs::is_directory(Root() + "serverdata")) << "the default folder is made";
  // A configured folder that is missing is reported and not created, unlike the default one, so a
  // mistyped setting leaves no stray folder behind.
  EXPECT_FALSE(fs::exists(Root() + "gone"));
  // This path gets its trailing slash but is not placed below the root. Without the setting it
  // stays empty instead of becoming "/".
  EXPECT_EQ(TCore(atWebLive, std::string(R"({"ReportBugPath": "bugs"})")).ReportBugPath(), "bugs/");
  EXPECT_EQ(TCore(atWebLive).ReportBugPath(), "");
}

// The share "*" asks for the shared root and works in all three modes. An empty or named share
// depends on the mode: an environment answers its own data for "" and the shared root for "S",
// while a workspace refuses "".
TEST_F(CoreOnConfigRoot, DataRootsPerModeAndTheSharedLockFolder) {
  fs::create_directories(Root() + "shared");
  const std::string shared = R"({"Environments": ["prod"], "DefaultEnvironment": "_legacy", "SharedDataRoot": "shared"})";
  const auto legacy = [&](const std::string& settings) {
    auto core = std::make_unique<TCore>(atWebLive, settings);
    core->SetWorkspace("_none", "", "");
    return core;
  };
  const auto environment = [&](const std::string& settings) {
    auto core = std::make_unique<TCore>(atWebLive, settings);
    core->SetEnvironment("prod", "tag");
    return core;
  };
  const auto workspace = [&](const std::string& settings) {
    auto core = std::make_unique<TCore>(atWebLive, settings);
    lu_test::SelectWorkspace(*core, "alice/ws1");
    return core;
  };
  const std::string noShare = R"({"Environments": ["prod"], "DefaultEnvironment": "_legacy"})";
  const std::string missing = R"({"Environments": ["prod"], "SharedDataRoot": "gone"})";
  const struct {
    const char* name;
    // A factory rather than a core, so each core is built and selected when its row runs and is
    // gone before the next one.
    std::function<std::unique_ptr<TCore>()> core;
    std::string share;
    std::string result;
  } rows[] = {
      {"StarInLegacy", [&] { return legacy(shared); }, "*", Root() + "shared/"},
      {"StarInWorkspace", [&] { return workspace(shared); }, "*", Root() + "shared/"},
      {"StarInEnvironment", [&] { return environment(shared); }, "*", Root() + "shared/"},
      {"OwnDataOfAnEnvironment", [&] { return environment(shared); }, "", Root() + "datax/"},
      {"NamedShareOfAnEnvironment", [&] { return environment(shared); }, "S", Root() + "shared/"},
      {"OwnDataOfAWorkspace", [&] { return workspace(shared); }, "", "Shared data root only supported for environments."},
      {"StarWithoutSetting", [&] { return legacy(noShare); }, "*", "Invalid shared data root."},
      {"StarOfAMissingRoot", [&] { return environment(missing); }, "*", "Invalid shared data root, it doesn't exist."},
  };
  for (const auto& row : rows) {
    const std::unique_ptr<TCore> core = row.core();
    // The same two steps as for the server data: one call to catch the error text, a second for
    // the path if there was none.
    const std::string error = ErrorText([&] { core->DataRoot(row.share); });
    EXPECT_EQ(error == "(no exception)" ? core->DataRoot(row.share) : error, row.result) << row.name;
  }

  TCore locks(atWebLive, shared);
  // The core is built before "_all" exists, and the same core finds the folder further down. The
  // lookup is therefore made per call and not remembered from construction.
  EXPECT_EQ(ErrorText([&] { locks.SharedLockDir("running"); }), "no shared lockdir") << "no _all folder yet";
  // Without a shared root there is no place for locks, and the path is empty rather than an error.
  EXPECT_EQ(TCore(atWebLive, noShare).LocksPath(), "");
  fs::create_directories(Root() + "shared/_all");
  // A named lock folder is created below "_all" on request, but "_all" itself has to be there
  // already. An empty name answers "_all" itself.
  EXPECT_EQ(locks.SharedLockDir("running"), Root() + "shared/_all/running/");
  EXPECT_TRUE(fs::is_directory(Root() + "shared/_all/running"));
  EXPECT_EQ(locks.SharedLockDir(""), Root() + "shared/_all/");
  // One running lock per core, however often it is asked for.
  const std::string name = locks.AcquireRunningLock();
  // The second call hands back the lock already held. The folder listing below confirms it, since
  // a second lock would show up as a second file.
  EXPECT_EQ(locks.AcquireRunningLock(), name);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(Root() + "shared/_all/running")) files.push_back(entry.path().filename());
  // The returned name is the file name without its ".proc.lock" ending.
  EXPECT_EQ(files, std::vector<std::string>{name + ".proc.lock"});
}

// Build b2 has one of the two executables and b3 has both, which shows the order of preference:
// Lumora.exe is taken before tarvex.exe.
TEST_F(CoreOnConfigRoot, InstalledBuildsNameTheirExecutables) {
  WriteRootFile("builds/b2/bin/tarvex.exe", "");
  WriteRootFile("builds/b3/bin/Lumora.exe", "");
  WriteRootFile("builds/b3/bin/tarvex.exe", "");
  // The core is created once, before the layout changes, so its later answers depend on the build
  // running at the time of the call.
  const TCore core(atWebLive);
  // A developer build runs itself.
  EXPECT_TRUE(IsDevBuild());
  // The requested build is ignored in a developer build, and the log says so. Tests of the
  // installed lookup therefore have to call RunFromBuild first.
  EXPECT_EQ(core.BuildExecutable("b2"), NormalizePath(ApplicationFilePath()));
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Warning: using dev version for dataserver."));
  RunFromBuild("b1");
  EXPECT_FALSE(IsDevBuild());
  EXPECT_EQ(core.BuildExecutable("b2"), NormalizePath(Root() + "builds/b2/bin/tarvex.exe"));
  EXPECT_EQ(core.BuildExecutable("b3"), NormalizePath(Root() + "builds/b3/bin/Lumora.exe"));
  // A build without either executable is an error, not an empty path that a caller might try to
  // start.
  EXPECT_EQ(ErrorText([&] { core.BuildExecutable("b9"); }), "No valid executable is found.");
}

TEST_F(CoreOnConfigRoot, PathStreamsReadFilesAndReleases) {
  WriteRootFile("a.txt", "on disk");
  WriteRootFile("empty.txt", "");
  // The released a.txt differs in content from the one on disk, so a mix-up of the two sources
  // would show in the result.
  const std::string tag = Release("prod", {{"apps/a.txt", "released"}, {"apps/empty.txt", ""}});
  const struct {
    const char* name;
    std::string path;
    std::string content;
  } rows[] = {
      {"File", Root() + "a.txt", "on disk"},
      {"EmptyFile", Root() + "empty.txt", ""},
      {"Release", "lu-git://tag/" + tag + "/apps/a.txt", "released"},
      {"EmptyReleasedFile", "lu-git://tag/" + tag + "/apps/empty.txt", ""},
      {"ReleaseOfTheEnvironment", "lu-git://env/prod/apps/a.txt", "released"},
  };
  for (const auto& row : rows) {
    const std::unique_ptr<TStream> stream = OpenPathStream(row.path);
    // Stops the test on null, since the stream is dereferenced next. An empty file must give a
    // stream as well, because null is reserved for a path that cannot be opened.
    ASSERT_NE(stream, nullptr) << row.name;
    EXPECT_EQ(StreamToString(*stream), row.content) << row.name;
  }
  // A missing file, a missing entry in an existing release and an address with neither a tag nor
  // an environment are treated alike: null when the second argument is false, an exception by
  // default.
  for (const std::string& missing : {Root() + "gone.txt", "lu-git://tag/" + tag + "/gone.txt", std::string("lu-git://x")}) {
    EXPECT_EQ(OpenPathStream(missing, false), nullptr) << missing;
    EXPECT_THROW(OpenPathStream(missing), std::exception) << missing;
  }
}

TEST_F(CoreOnConfigRoot, AnOutputOfADashAndItsExtensionIsStandardOutput) {
  // The child's output goes through a file because EXPECT_EXIT matches standard error only. Exit
  // code 2 would tell that the redirection failed, as opposed to a fault in the stream.
  const std::string captured = Root() + "stdout.txt";
  // In a child process whose standard output goes to a file. The forked child ends without exit
  // handlers: those of Qt's network threads, which an earlier test in the process may have started,
  // wait for threads the child does not have. So the stream must flush what it wrote by itself.
  EXPECT_EXIT(
      {
        if (std::freopen(captured.c_str(), "w", stdout) == nullptr) std::_Exit(2);
        OpenOutputStream("-.csv")->WriteString("a;b\n");
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadFile(captured), "a;b\n");
  // A single dash, and a dash with an extension in a folder, are files.
  const std::string folder = Root() + "out/";
  fs::create_directories(folder);
  OpenOutputStream(folder + "-")->WriteString("dash");
  OpenOutputStream(folder + "-.csv")->WriteString("csv");
  EXPECT_EQ(ReadFile(folder + "-"), "dash");
  EXPECT_EQ(ReadFile(folder + "-.csv"), "csv");
  // An existing file is written from its start.
  OpenOutputStream(folder + "-")->WriteString("x");
  // The old "dash" is cut off and not just overwritten in place, which would have left "xash".
  EXPECT_EQ(ReadFile(folder + "-"), "x");
}

// The file ".lu/buildver.txt" names the build a workspace needs. It is compared when the workspace
// is opened and again before saving, because the file can change while the workspace is open, and
// the two checks have different messages.
TEST_F(CoreOnConfigRoot, BuildVersionsOnOpeningAndSaving) {
  const std::string folder = MakeWorkspace("alice/ws1");
  // Without a file any build opens and saves.
  RunFromBuild("b1");
  {
    const auto core = InWorkspace();
    EXPECT_EQ(core->RequiredBuildVersion(), "");
    EXPECT_NO_THROW(core->CheckWorkspaceBuild(""));
  }
  WriteRootFile("workspaces/alice/ws1/.lu/buildver.txt", "b2");
  // The selection inside InWorkspace throws, so the caller gets no core for a workspace of another
  // build.
  EXPECT_EQ(ErrorText([&] { InWorkspace(); }), "Opening application with wrong build, need: b2, using: b1");
  {
    // Outside a workspace the named one is checked.
    const auto core = std::make_unique<TCore>(atWebLive, std::string(R"({"DefaultEnvironment": "_legacy"})"));
    // Selecting no workspace passes although the file asks for b2. The check is made once the
    // workspace is named below.
    core->SetWorkspace("_none", "", "");
    EXPECT_EQ(ErrorText([&] { core->CheckWorkspaceBuild("alice/ws1"); }),
              "Unable to save: Build was changed, reload your developer UI.\n\nTrying to save using build 'b1' while "
              "workspace is configured to use 'b2'");
  }
  // A developer build opens with a warning and saves without a word.
  FBuild.reset();
  // Clears the collector so that the exact list compared below holds just the warning from
  // opening.
  TakeCollectedLogMessages();
  {
    const auto core = InWorkspace();
    EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{"Warning: ignoring buildver for dev: b2."});
    EXPECT_NO_THROW(core->CheckWorkspaceBuild(""));
    EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
    // With a workspace open, the name may be empty or that of the open workspace, as the calls in
    // this test show. Naming a different one is a programming error and raises an assertion.
    EXPECT_THROW(core->CheckWorkspaceBuild("alice/other"), lu::AssertionFailure);
  }
  // The whole content is the build's name: a line end is part of it.
  WriteRootFile("workspaces/alice/ws1/.lu/buildver.txt", "b1\n");
  RunFromBuild("b1");
  EXPECT_EQ(ErrorText([&] { InWorkspace(); }), "Opening application with wrong build, need: b1\n, using: b1");
  WriteRootFile("workspaces/alice/ws1/.lu/buildver.txt", "b1");
  EXPECT_NO_THROW(InWorkspace()->CheckWorkspaceBuild("alice/ws1"));
  // Saving prepares the workspace folder for writing and refuses one left with a recovery index.
  EXPECT_TRUE(fs::is_directory(folder + ".git/lu/tmp"));
  // An empty file is enough: its presence marks the earlier failure, so writing on top of a
  // half-finished operation is refused even though the build matches.
  WriteRootFile("workspaces/alice/ws1/.git/lu/index-recovery", "");
  EXPECT_EQ(ErrorText([&] { InWorkspace()->CheckWorkspaceBuild(""); }),
            "Workspace has a recovery index due to an earlier failed operation.");
  // Outside a workspace an empty name leaves nothing to check.
  TCore legacy(atWebLive, std::string(R"({"DefaultEnvironment": "_legacy"})"));
  legacy.SetWorkspace("_none", "", "");
  EXPECT_NO_THROW(legacy.CheckWorkspaceBuild(""));
}

// An instance takes its required build from the release it is tied to, not from a workspace
// folder.
TEST_F(CoreOnConfigRoot, AnInstanceReadsTheBuildVersionOfItsRelease) {
  const std::string tag = Release("prod", {{".lu/buildver.txt", "b9"}});
  // Ties the instance to the release by storing the tag in its folder. Without it the instance
  // would not lead to the b9 file.
  WriteRootFile("datax/_instances/prod/_org/inst/envtagid.txt", tag);
  RunFromBuild("b1");
  TCore core(atWebLive, std::string(R"({"Environments": ["prod"]})"));
  EXPECT_EQ(ErrorText([&] { core.SetInstance("prod", "_org", "inst/"); }),
            "Opening application with wrong build, need: b9, using: b1");
  // The version can still be read after the selection threw, so a caller can find out which build
  // to start instead.
  EXPECT_EQ(core.RequiredBuildVersion(), "b9");
  RunFromBuild("b9");
  TCore matching(atWebLive, std::string(R"({"Environments": ["prod"]})"));
  EXPECT_NO_THROW(matching.SetInstance("prod", "_org", "inst/"));
}

// The storage file of the superadmin "a.b" (user folder "612E62") read back with the JSON reader.
class WorkspaceStorage : public CoreOnConfigRoot {
 protected:
  // Reads the file itself and not the core's copy, so it proves what was really written.
  TStringMap Stored() const { return ParseJSONToStringMap(ReadFile(StorePath())); }
  // The user folder is the login in hexadecimal bytes: "a" is 61, "." is 2E and "b" is 62, giving
  // "612E62".
  std::string StorePath() const { return Root() + "workspaces/612E62/store.json"; }
  // Makes the workspace folder and opens it as "a.b". Each call returns a new core with nothing
  // read yet, which lets a test see what another core finds in the file.
  std::unique_ptr<TCore> Designer(const std::string& workspace = "612E62/W") const {
    MakeWorkspace(workspace);
    auto core = std::make_unique<TCore>(atWebLive);
    core->UserSession.SuperAdminUserName = "a.b";
    lu_test::SelectWorkspace(*core, workspace);
    return core;
  }
};

// The last argument decides the key. With false the entry belongs to the open workspace and its
// name goes in front, with true the key is just section and name, so both values can exist side by
// side.
TEST_F(WorkspaceStorage, EntriesOfTheWorkspaceAndGlobalOnes) {
  const auto core = Designer();
  EXPECT_EQ(core->WorkspaceStoragePath(), StorePath());
  core->SetWorkspaceStorageValue("collapsedstate", "node7", "1", false);
  core->SetWorkspaceStorageValue("collapsedstate", "node7", "g", true);
  EXPECT_EQ(Stored(), (TStringMap{{"612E62/W::collapsedstate::node7", "1"}, {"collapsedstate::node7", "g"}}));
  EXPECT_EQ(core->GetWorkspaceStorageValue("collapsedstate", "node7", false), "1");
  EXPECT_EQ(core->GetWorkspaceStorageValue("collapsedstate", "node7", true), "g");
  // An empty value removes the entry.
  core->SetWorkspaceStorageValue("collapsedstate", "node7", "", false);
  EXPECT_EQ(Stored(), (TStringMap{{"collapsedstate::node7", "g"}}));
  EXPECT_EQ(core->GetWorkspaceStorageValue("collapsedstate", "node7", false), "");
  // Another core of the user reads the file once.
  const auto other = Designer();
  EXPECT_EQ(other->GetWorkspaceStorageValue("collapsedstate", "node7", true), "g");
  // Changes the file behind the core's back. The answer stays "g" because the values were already
  // loaded by the read above.
  WriteFile(StorePath(), R"({"collapsedstate::node7": "changed"})");
  EXPECT_EQ(other->GetWorkspaceStorageValue("collapsedstate", "node7", true), "g");
}

TEST_F(WorkspaceStorage, BeforeAnySelectionEntriesTakeTheirPlainKey) {
  // The console's first requests come before ".init" chose a workspace or environment.
  MakeWorkspace("612E62");
  TCore core(atWebLive);
  core.UserSession.SuperAdminUserName = "a.b";
  // With nothing selected there is no workspace name to put in front, and the read answers empty
  // instead of failing.
  EXPECT_EQ(core.GetWorkspaceStorageValue("collapsedstate-serverdata", "./r/", false), "");
  core.SetWorkspaceStorageValue("collapsedstate-serverdata", "./r/", "Open", false);
  EXPECT_EQ(core.GetWorkspaceStorageValue("collapsedstate-serverdata", "./r/", false), "Open");
  EXPECT_EQ(Stored(), (TStringMap{{"collapsedstate-serverdata::./r/", "Open"}}));
  // Once a workspace is chosen, its own entries carry its name in front.
  lu_test::SelectWorkspace(core, "612E62/W");
  // The lookup now uses "612E62/W::collapsedstate-serverdata::./r/", which does not exist. The
  // earlier entry is still reachable as a global one, because its plain key is the same as a
  // global key.
  EXPECT_EQ(core.GetWorkspaceStorageValue("collapsedstate-serverdata", "./r/", false), "");
  EXPECT_EQ(core.GetWorkspaceStorageValue("collapsedstate-serverdata", "./r/", true), "Open");
}

// Without a superadmin there is no user folder, so the storage path is empty and values live in
// memory alone.
TEST_F(WorkspaceStorage, WithoutASuperadminNothingIsWritten) {
  MakeWorkspace("alice/ws1");
  TCore core(atDataServer);
  core.SetWorkspace("alice/ws1", "", "");
  EXPECT_EQ(core.WorkspaceStoragePath(), "");
  core.SetWorkspaceStorageValue("workspace-dataset", "alice/ws1", "ds1", true);
  EXPECT_EQ(core.GetWorkspaceStorageValue("workspace-dataset", "alice/ws1", true), "ds1");
  core.ClearWorkspaceStorage("alice/ws1");
  // Neither the common folder nor alice's folder may receive a file, which would happen if an
  // empty user name were joined into a path.
  EXPECT_FALSE(fs::exists(Root() + "workspaces/store.json"));
  EXPECT_FALSE(fs::exists(Root() + "workspaces/alice/store.json"));
}

// Entries that start with "W::" go, and so do global collapsedstate and workspace-dataset entries
// whose second part begins with "W". Entries 3, 8 and 9 stay: "Wide::" is another workspace, and
// "W" at the end of a nodeinfo key or of X's entry does not count.
TEST_F(WorkspaceStorage, ClearingAWorkspaceRemovesItsEntries) {
  const auto core = Designer();
  // Written before the core has read its storage, so the clearing works on these entries.
  WriteFile(StorePath(), R"({"W::collapsedstate::a": "1", "W::nodeinfo::columns::b": "2", "Wide::collapsedstate::c": "3",
    "collapsedstate::W-node": "4", "collapsedstate::Wide-node": "5", "workspace-dataset::W": "6",
    "workspace-dataset::Wide": "7", "nodeinfo::columns::W": "8", "X::collapsedstate::W": "9"})");
  core->ClearWorkspaceStorage("W");
  EXPECT_EQ(Stored(), (TStringMap{{"Wide::collapsedstate::c", "3"}, {"nodeinfo::columns::W", "8"},
                                  {"X::collapsedstate::W", "9"}}));
  EXPECT_EQ(core->GetWorkspaceStorageValue("collapsedstate", "c", true), "");
  // Section and name are simply joined with "::", so the name "columns::W" leads to the key
  // "nodeinfo::columns::W".
  EXPECT_EQ(core->GetWorkspaceStorageValue("nodeinfo", "columns::W", true), "8");
}

// Reading, updating and clearing each log one warning and do not throw, so damaged storage does
// not stop the console.
TEST_F(WorkspaceStorage, ACorruptFileAnswersEmptyAndStaysAsItIs) {
  const auto core = Designer();
  WriteFile(StorePath(), "{not json");
  EXPECT_EQ(core->GetWorkspaceStorageValue("collapsedstate", "node7", true), "");
  const std::vector<std::string> read = TakeCollectedLogMessages();
  // The next line uses the first element, so the test has to end here if the list is empty.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_THAT(read[0], testing::StartsWith("Warning: Failed to read workspace storage: "));
  core->SetWorkspaceStorageValue("collapsedstate", "node7", "1", true);
  EXPECT_THAT(TakeCollectedLogMessages(),
              testing::ElementsAre(testing::StartsWith("Warning: Failed to update workspace storage: ")));
  EXPECT_EQ(core->GetWorkspaceStorageValue("collapsedstate", "node7", true), "1") << "the process keeps the value";
  core->ClearWorkspaceStorage("W");
  EXPECT_THAT(TakeCollectedLogMessages(),
              testing::ElementsAre(testing::StartsWith("Warning: Failed to clear workspace storage: ")));
  // The file is not replaced by a fresh one, which would destroy whatever could still be recovered
  // from it by hand.
  EXPECT_EQ(ReadFile(StorePath()), "{not json");
}

TEST_F(WorkspaceStorage, TheUserFolderIsMadeForTheFirstValue) {
  // A superadministrator without any workspace yet, before any selection.
  TCore core(atWebLive);
  core.UserSession.SuperAdminUserName = "a.b";
  core.SetWorkspaceStorageValue("collapsedstate-serverdata", "./r/", "Open", false);
  EXPECT_THAT(TakeCollectedLogMessages(), testing::IsEmpty());
  EXPECT_EQ(Stored(), (TStringMap{{"collapsedstate-serverdata::./r/", "Open"}}));
  // A second core has no values in memory, so "Open" can only come from the file the first one
  // created.
  TCore later(atWebLive);
  later.UserSession.SuperAdminUserName = "a.b";
  EXPECT_EQ(later.GetWorkspaceStorageValue("collapsedstate-serverdata", "./r/", false), "Open");
}

// A store that an earlier version kept in the folder of the percent-encoded login moves into the
// user folder when the user's store is first read, unless the user folder has one already or the
// encoded login is itself the user folder of another login.
TEST_F(WorkspaceStorage, AStoreOfTheLegacyFolderMovesIntoTheUserFolder) {
  // The old folder name is the percent-encoded login: "a.b" becomes "a%2Eb", while "root" has
  // nothing to encode and stays "root". The new one is hexadecimal, "612E62" and "726F6F74".
  const struct {
    const char* name;
    std::string login;
    std::map<std::string, std::string> before;  // relative to "workspaces/"
    std::string read;                           // the value of "k::x" the login reads
    std::map<std::string, std::string> after;   // those files afterwards; empty text: gone
    std::vector<std::string> foldersGone;
  } cases[] = {
      {"a percent-encoded login",
       "a.b",
       {{"a%2Eb/store.json", R"({"k::x": "old"})"}},
       "old",
       {{"a%2Eb/store.json", ""}, {"612E62/store.json", R"({"k::x": "old"})"}},
       {"a%2Eb"}},
      {"a login of letters",
       "root",
       {{"root/store.json", R"({"k::x": "old"})"}},
       "old",
       {{"root/store.json", ""}, {"726F6F74/store.json", R"({"k::x": "old"})"}},
       {"root"}},
      {"a legacy folder holding more",
       "a.b",
       {{"a%2Eb/store.json", R"({"k::x": "old"})"}, {"a%2Eb/ws/app.lup", "x"}},
       "old",
       {{"a%2Eb/store.json", ""}, {"a%2Eb/ws/app.lup", "x"}},
       {}},
      {"a store in the user folder already",
       "a.b",
       {{"a%2Eb/store.json", R"({"k::x": "old"})"}, {"612E62/store.json", R"({"k::x": "new"})"}},
       "new",
       {{"a%2Eb/store.json", R"({"k::x": "old"})"}, {"612E62/store.json", R"({"k::x": "new"})"}},
       {}},
  };
  for (const auto& c : cases) {
    // Three cases share the login "a.b", so the folders of the previous case have to go or its
    // store would be found in the next one.
    fs::remove_all(Root() + "workspaces");
    for (const auto& [file, text] : c.before) WriteRootFile("workspaces/" + file, text);
    // A new core per case, since a core that has read its storage does not look at the files
    // again.
    TCore core(atWebLive);
    core.UserSession.SuperAdminUserName = c.login;
    // This read triggers the move, so the file checks have to follow it.
    EXPECT_EQ(core.GetWorkspaceStorageValue("k", "x", true), c.read) << c.name;
    EXPECT_THAT(TakeCollectedLogMessages(), testing::IsEmpty()) << c.name;
    for (const auto& [file, text] : c.after) {
      const std::string path = Root() + "workspaces/" + file;
      if (text.empty())
        EXPECT_FALSE(fs::exists(path)) << c.name << ": " << file;
      else
        EXPECT_EQ(ReadFile(path), text) << c.name << ": " << file;
    }
    // The old folder is removed when the move leaves it empty. In the third case it still holds a
    // workspace file and is kept, so no folder is listed there.
    for (const std::string& folder : c.foldersGone)
      EXPECT_FALSE(fs::exists(Root() + "workspaces/" + folder)) << c.name << ": " << folder;
  }
}

// "726F6F74" encodes to itself, and that is root's user folder: root's store stays root's.
TEST_F(WorkspaceStorage, ALoginThatIsAnothersUserFolderKeepsItsOwnStore) {
  // Root's own store, in the folder that the other login would have as its old one. Moving it
  // would hand root's values to another user.
  WriteRootFile("workspaces/726F6F74/store.json", R"({"k::x": "root's"})");
  TCore other(atWebLive);
  other.UserSession.SuperAdminUserName = "726F6F74";
  // The empty answer shows that root's entry was not picked up through the shared folder name.
  EXPECT_EQ(other.GetWorkspaceStorageValue("k", "x", true), "");
  other.SetWorkspaceStorageValue("k", "x", "mine", true);
  // The second login is encoded once more: "7" is 37, "2" is 32, "6" is 36, "F" is 46 and "4" is
  // 34. The two users therefore never share a folder.
  EXPECT_EQ(ParseJSONToStringMap(ReadFile(Root() + "workspaces/3732364636463734/store.json")),
            (TStringMap{{"k::x", "mine"}}));
  TCore root(atWebLive);
  root.UserSession.SuperAdminUserName = "root";
  // Read by a new core after the other user has saved, so it shows that root's file was neither
  // moved nor overwritten.
  EXPECT_EQ(root.GetWorkspaceStorageValue("k", "x", true), "root's");
}

}  // namespace
}  // namespace DudizezAzevoz
