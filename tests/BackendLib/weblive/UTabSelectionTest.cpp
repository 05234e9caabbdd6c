/*
 * Checks how a web-live tab or a data server's command line turns into one selection on a TCore:
 * legacy, workspace, environment or instance. The fixture builds a configuration root on disk;
 * SelectTabConfiguration or SelectDataServerConfiguration then reads the names, and the tests ask
 * the core for its mode, folders, authentication database and settings. A selection is made once
 * per core, so a fresh core is built for each case. Refused names must leave the core without a
 * selection, and the large table also compares the folder tree before and after to show that
 * selecting makes no files.
 */
#include "weblive/UTabSelection.h"

#include "core/UCore.h"
#include "dataserver/UDataServerSelection.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/core/ConfigRootTesting.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;

// Every path below the folder, so that a test sees what a selection read or made.
// The folder's tree without its temporary folder, where a web core's reading of its client settings
// compiles the theme style sheet.
std::set<std::string> TreeOf(const std::string& folder) {
  // A set gives an order independent of the directory iteration, so two trees can be compared
  // directly.
  std::set<std::string> paths;
  const std::string temporary = (fs::path(folder) / "datax" / "_temp").string();
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    if (!path.starts_with(temporary)) paths.insert(path);
  }
  return paths;
}

// A configuration root with the workspace "alice/ws1", the releases of "prod" and "linked" (linked
// to "prod"), the instance "inst1" of "prod" for "north", and datasets with their own
// authentication databases.
class Selection : public lu_test::ConfigRootTest {
 protected:
  // The base class goes first, since the files below are written under the root it prepares. The
  // workspaces "_x" and "*x" really exist here, so their refusal in the table comes from the rule
  // on names and not from a missing folder. The two fallback locales differ, "nl" in the workspace
  // and "de" in the release, so that a test can tell which settings file was loaded.
  void SetUp() override {
    ConfigRootTest::SetUp();
    MakeWorkspace("alice/ws1");
    MakeWorkspace("_x");
    MakeWorkspace("*x");
    WriteRootFile("workspaces/alice/ws1/resources/ApplicationSettings.json", R"({"fallbackLocale": "nl"})");
    Tag = Release("prod", {{"resources/ApplicationSettings.json", R"({"fallbackLocale": "de"})"}});
    LinkedTag = Release("linked", {{"resources/x.txt", "x"}});
    WriteRootFile("datax/_instances/prod/north/inst1/envtagid.txt", Tag);
    // As the data server names them: run id, then the percent-encoded module and a random suffix.
    WriteRootFile("datax/_instances/prod/north/20270101-1/p2p.nJdeoJ/envtagid.txt", Tag);
    // "%5F" is the percent-encoded underscore, so this folder checks that an encoded module name
    // passes as an instance step.
    WriteRootFile("datax/_instances/prod/north/20270101-2/p%5F2p.Xy12ab/envtagid.txt", Tag);
    // An instance made directly in the organisation folder.
    WriteRootFile("datax/_instances/prod/south/envtagid.txt", Tag);
    // ds1 has a database of its own and one for "north", while ds2 has only its own. Asking for
    // "north" must therefore find ds1/north/authentication.db in the first and fall back to
    // ds2/authentication.db in the second.
    WriteRootFile("datax/_datasets/ds1/authentication.db", "db");
    WriteRootFile("datax/_datasets/ds1/north/authentication.db", "db");
    WriteRootFile("datax/_datasets/ds2/authentication.db", "db");
  }
  // "{root}", "{tag}" and "{linked}" in an expected text.
  std::string Expand(std::string text) const {
    // The search starts again from the front after each replacement, so a value must not contain
    // its own mark or the inner loop would not end. Text without marks comes back unchanged, which
    // lets the table pass all its expected paths through here.
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"{root}", Root()}, {"{tag}", Tag}, {"{linked}", LinkedTag}}) {
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
        text.replace(at, mark.size(), value);
    }
    return text;
  }

  // The release tags are known only after SetUp has made the releases, which is why the table
  // writes "{tag}" and "{linked}" instead of the values.
  std::string Tag;
  std::string LinkedTag;
};

// "../outside" is listed on purpose: its refusal then has to come from the check of the name, not
// from its absence in the list. "norelease" is listed but SetUp makes no release for it. The text
// must end with the outer closing brace, because the table test inserts a further key just before
// it.
const char* const Settings =
    R"({"Environments": ["prod", "linked", "norelease", "../outside"], "LinkedEnvironments": {"linked": "prod"}})";

// Both kinds of program share one table, because they should reach the same modes and folders by
// different input. They differ in places: for "linked", web-live keeps the environment name
// "linked", while "-env linked" on a data server gives the environment "prod" with the release of
// "linked". A missing release is an error in web-live, but gives the tag "<notfound>" on a data
// server.
TEST_F(Selection, TabsAndCommandLinesSelectTheModeAndItsFolders) {
  // The fields have initializers so that a row names only what differs from the common case.
  // Designated initializers must follow the order of declaration, so a new field has to be placed
  // where the rows can still name it in order.
  struct TRow {
    const char* name = {};
    TApplicationType type = {};
    // Web-live: the tab; a data server: its arguments and named parameters.
    TStringMap tab = {};
    // The option comes first and its values follow, as in "-envtag", "linked", "{tag}". Marks are
    // replaced in these values but not in the named parameters.
    std::vector<std::string> arguments = {};
    TStringMap named = {};
    // True by default, so that a refusal in a row comes from its names. The rows that test the
    // right itself switch it off: web-live then refuses "alice/ws1", while a data server opens it
    // without a superadmin.
    bool superAdmin = true;
    bool superAdminPage = false;
    // Replaces the settings' "DefaultEnvironment" when given.
    std::string defaultEnvironment = {};
    // Either the error, or what the selection gives.
    std::string error = {};
    // The mode and the fields after it are compared only when error is empty. The environment is
    // compared only for the environment and instance modes, so a legacy or workspace row may leave
    // it out.
    TConfigurationMode mode = cmLegacy;
    std::string environment = {};
    std::string applications = {};
    std::string resources = {};
    // The database of the root is the default. Web-live keeps it even for dataset "ds1" when no
    // organization is given, whereas a data server then takes ds1's own database.
    std::string authentication = "{root}databases/authentication.db";
  };
  // Both prefixes end in a slash, so a row can append "resources/" directly. They still hold
  // marks, which are replaced at the comparison.
  const std::string workspace = "{root}workspaces/alice/ws1/";
  const std::string release = "lu-git://tag/{tag}/";
  // The refusals pin down the instance names. "inst1" and "inst1/" both work, as does "./" for an
  // instance lying in the organization folder itself. Names of two steps need the final slash:
  // "20270101-1/p2p.nJdeoJ/" is accepted and "a/b" is not. An empty name, an empty step, an
  // absolute path, a dot step inside a longer name and any ".." in these rows are refused, with
  // the name repeated in the error as it was given.
  const TRow rows[] = {
      {.name = "SuperAdminPage", .type = atWebLive, .superAdminPage = true, .applications = "{root}"},
      {.name = "LegacyTab", .type = atWebLive, .tab = {{"environment", "_legacy"}}, .applications = "{root}"},
      {.name = "NoTabLegacyDefault", .type = atWebLive, .defaultEnvironment = "_legacy", .applications = "{root}"},
      {.name = "NoTabDefaultIsProductionWhichIsNotConfigured", .type = atWebLive,
       .error = "Invalid environment: production"},
      {.name = "NoTabDefaultWithoutRelease", .type = atWebLive, .defaultEnvironment = "prod",
       .error = "No release selected for environment: prod"},
      {.name = "NoneWorkspaceNeedsNoSuperAdmin", .type = atWebLive, .tab = {{"workspace", "_none"}},
       .superAdmin = false, .defaultEnvironment = "_legacy", .applications = "{root}"},
      {.name = "Workspace", .type = atWebLive, .tab = {{"workspace", "alice/ws1"}}, .mode = cmWorkspace,
       .applications = workspace, .resources = workspace + "resources/"},
      {.name = "WorkspaceDatasetOfTheOrganization", .type = atWebLive,
       .tab = {{"workspace", "alice/ws1"}, {"dataset", "ds1"}, {"orgcode", "north"}}, .mode = cmWorkspace,
       .applications = workspace, .resources = workspace + "resources/",
       .authentication = "{root}datax/_datasets/ds1/north/authentication.db"},
      {.name = "WorkspaceDatasetWithoutTheOrganizationsDatabase", .type = atWebLive,
       .tab = {{"workspace", "alice/ws1"}, {"dataset", "ds2"}, {"orgcode", "north"}}, .mode = cmWorkspace,
       .applications = workspace, .resources = workspace + "resources/",
       .authentication = "{root}datax/_datasets/ds2/authentication.db"},
      {.name = "WorkspaceDatasetWithoutOrganization", .type = atWebLive,
       .tab = {{"workspace", "alice/ws1"}, {"dataset", "ds1"}}, .mode = cmWorkspace, .applications = workspace,
       .resources = workspace + "resources/"},
      {.name = "WorkspaceOnInstanceData", .type = atWebLive, .tab = {{"workspace", "alice/ws1"}, {"dataset", "_instance_"}},
       .mode = cmWorkspace, .applications = workspace, .resources = workspace + "resources/"},
      {.name = "WorkspaceWithoutSuperAdmin", .type = atWebLive, .tab = {{"workspace", "alice/ws1"}}, .superAdmin = false,
       .error = "Only superadmins may open workspaces."},
      {.name = "WorkspaceAndEnvironment", .type = atWebLive,
       .tab = {{"workspace", "alice/ws1"}, {"environment", "prod"}, {"envtagid", "{tag}"}},
       .error = "Need exactly 1 of workspace,environment"},
      {.name = "Environment", .type = atWebLive, .tab = {{"environment", "prod"}, {"envtagid", "{tag}"}},
       .mode = cmEnvironment, .environment = "prod", .applications = release, .resources = release + "resources/"},
      {.name = "EnvironmentWithoutRelease", .type = atWebLive, .tab = {{"environment", "prod"}},
       .error = "No release selected for environment: prod"},
      {.name = "EnvironmentNotConfigured", .type = atWebLive, .tab = {{"environment", "other"}, {"envtagid", "{tag}"}},
       .error = "Invalid environment: other"},
      {.name = "LinkedEnvironmentKeepsItsNameInWebLive", .type = atWebLive,
       .tab = {{"environment", "linked"}, {"envtagid", "{linked}"}}, .mode = cmEnvironment, .environment = "linked",
       .applications = "lu-git://tag/{linked}/", .resources = "lu-git://tag/{linked}/resources/"},
      {.name = "Instance", .type = atWebLive, .tab = {{"instance", "inst1"}, {"environment", "prod"}, {"orgcode", "north"}},
       .mode = cmInstance, .environment = "prod", .applications = release, .resources = release + "resources/"},
      {.name = "InstanceOfTheDefaultEnvironment", .type = atWebLive, .tab = {{"instance", "inst1/"}, {"orgcode", "north"}},
       .defaultEnvironment = "prod", .mode = cmInstance, .environment = "prod", .applications = release,
       .resources = release + "resources/"},
      {.name = "InstanceOfARunAsTheIndexNamesIt", .type = atWebLive,
       .tab = {{"instance", "20270101-1/p2p.nJdeoJ/"}, {"environment", "prod"}, {"orgcode", "north"}},
       .mode = cmInstance, .environment = "prod", .applications = release, .resources = release + "resources/"},
      {.name = "InstanceOfAnEncodedModule", .type = atWebLive,
       .tab = {{"instance", "20270101-2/p%5F2p.Xy12ab/"}, {"environment", "prod"}, {"orgcode", "north"}},
       .mode = cmInstance, .environment = "prod", .applications = release, .resources = release + "resources/"},
      {.name = "InstanceInTheOrganizationFolder", .type = atWebLive,
       .tab = {{"instance", "./"}, {"environment", "prod"}, {"orgcode", "south"}}, .mode = cmInstance,
       .environment = "prod", .applications = release, .resources = release + "resources/"},
      {.name = "InstanceOfTheParent", .type = atWebLive,
       .tab = {{"instance", ".."}, {"environment", "prod"}, {"orgcode", "north"}}, .error = "Invalid instance: .."},
      {.name = "InstanceWithAnEmptyStep", .type = atWebLive,
       .tab = {{"instance", "a//b/"}, {"environment", "prod"}, {"orgcode", "north"}}, .error = "Invalid instance: a//b/"},
      {.name = "InstanceAbsolute", .type = atWebLive,
       .tab = {{"instance", "/abs/"}, {"environment", "prod"}, {"orgcode", "north"}}, .error = "Invalid instance: /abs/"},
      {.name = "InstanceOfTwoStepsWithoutTheFinalSlash", .type = atWebLive,
       .tab = {{"instance", "a/b"}, {"environment", "prod"}, {"orgcode", "north"}}, .error = "Invalid instance: a/b"},
      {.name = "InstanceEmpty", .type = atWebLive,
       .tab = {{"instance", ""}, {"environment", "prod"}, {"orgcode", "north"}}, .error = "Invalid instance: "},
      {.name = "InstanceWithADotStep", .type = atWebLive,
       .tab = {{"instance", "20270101-1/./"}, {"environment", "prod"}, {"orgcode", "north"}},
       .error = "Invalid instance: 20270101-1/./"},
      {.name = "InstanceClimbingOutOfTheRun", .type = atWebLive,
       .tab = {{"instance", "20270101-1/../../south/"}, {"environment", "prod"}, {"orgcode", "north"}},
       .error = "Invalid instance: 20270101-1/../../south/"},
      {.name = "InstanceOfLegacy", .type = atWebLive,
       .tab = {{"instance", "inst1"}, {"environment", "_legacy"}, {"orgcode", "north"}},
       .error = "_legacy not compatible with instances"},
      {.name = "DataServerWithoutSelection", .type = atDataServer, .defaultEnvironment = "_legacy", .applications = "{root}"},
      {.name = "DataServerDefaultEnvironmentLooksUpItsRelease", .type = atDataServer, .defaultEnvironment = "prod",
       .mode = cmEnvironment, .environment = "prod", .applications = release, .resources = release + "resources/"},
      {.name = "DataServerEnv", .type = atDataServer, .arguments = {"-env", "prod"}, .mode = cmEnvironment,
       .environment = "prod", .applications = release, .resources = release + "resources/"},
      {.name = "DataServerLinkedEnvReadsItsOwnReleaseAndTheTargetsData", .type = atDataServer,
       .arguments = {"-env", "linked"}, .mode = cmEnvironment, .environment = "prod",
       .applications = "lu-git://tag/{linked}/", .resources = "lu-git://tag/{linked}/resources/"},
      {.name = "DataServerEnvWithoutRelease", .type = atDataServer, .arguments = {"-env", "norelease"},
       .mode = cmEnvironment, .environment = "norelease", .applications = "lu-git://tag/<notfound>/",
       .resources = "lu-git://tag/<notfound>/resources/"},
      {.name = "DataServerEnvTag", .type = atDataServer, .arguments = {"-envtag", "linked", "{tag}"},
       .mode = cmEnvironment, .environment = "linked", .applications = release, .resources = release + "resources/"},
      {.name = "DataServerWorkspace", .type = atDataServer, .arguments = {"-workspace", "alice/ws1", "ds1"},
       .named = {{"organization", "north"}}, .superAdmin = false, .mode = cmWorkspace, .applications = workspace,
       .resources = workspace + "resources/", .authentication = "{root}datax/_datasets/ds1/north/authentication.db"},
      {.name = "DataServerWorkspaceWithoutOrganization", .type = atDataServer,
       .arguments = {"-workspace", "alice/ws1", "ds1"}, .superAdmin = false, .mode = cmWorkspace,
       .applications = workspace, .resources = workspace + "resources/",
       .authentication = "{root}datax/_datasets/ds1/authentication.db"},
      // Names that would lead outside their folders.
      {.name = "WorkspaceLeavingTheFolder", .type = atWebLive, .tab = {{"workspace", "../databases"}},
       .error = "Invalid workspace: ../databases"},
      {.name = "WorkspaceClimbingOut", .type = atWebLive, .tab = {{"workspace", "alice/../../databases"}},
       .error = "Invalid workspace: alice/../../databases"},
      {.name = "WorkspaceOfAnUnderscore", .type = atWebLive, .tab = {{"workspace", "_x"}}, .error = "Invalid workspace: _x"},
      {.name = "WorkspaceOfAnAsterisk", .type = atWebLive, .tab = {{"workspace", "*x"}}, .error = "Invalid workspace: *x"},
      {.name = "WorkspaceWithoutItsUser", .type = atWebLive, .tab = {{"workspace", "alice"}},
       .error = "Invalid workspace: alice"},
      {.name = "WorkspaceThatDoesNotExist", .type = atWebLive, .tab = {{"workspace", "alice/gone"}},
       .error = "Invalid workspace: alice/gone"},
      {.name = "DatasetLeavingTheFolder", .type = atWebLive,
       .tab = {{"workspace", "alice/ws1"}, {"dataset", "../../databases"}, {"orgcode", "north"}},
       .error = "Invalid dataset: ../../databases"},
      {.name = "DatasetOfAnUnderscore", .type = atWebLive, .tab = {{"workspace", "alice/ws1"}, {"dataset", "_secret"}},
       .error = "Invalid dataset: _secret"},
      {.name = "InstanceDatasetLeavingTheFolder", .type = atWebLive,
       .tab = {{"workspace", "alice/ws1"}, {"dataset", "_instance_../../x"}}, .error = "Invalid dataset: _instance_../../x"},
      {.name = "OrganizationLeavingTheFolder", .type = atWebLive,
       .tab = {{"workspace", "alice/ws1"}, {"dataset", "ds1"}, {"orgcode", "../../../databases"}},
       .error = "Invalid organization: ../../../databases"},
      {.name = "EnvironmentLeavingTheFolder", .type = atWebLive,
       .tab = {{"environment", "../outside"}, {"envtagid", "{tag}"}}, .error = "Invalid environment: ../outside"},
      {.name = "InstanceLeavingTheFolder", .type = atWebLive,
       .tab = {{"instance", "../../../databases"}, {"environment", "prod"}, {"orgcode", "north"}},
       .error = "Invalid instance: ../../../databases"},
      {.name = "InstanceOfAnOrganizationLeavingTheFolder", .type = atWebLive,
       .tab = {{"instance", "inst1"}, {"environment", "prod"}, {"orgcode", "../../prod/north"}},
       .error = "Invalid organization: ../../prod/north"},
      {.name = "InstanceOfAnEnvironmentLeavingTheFolder", .type = atWebLive,
       .tab = {{"instance", "inst1"}, {"environment", "../_instances/prod"}, {"orgcode", "north"}},
       .error = "Invalid environment: ../_instances/prod"},
      {.name = "DataServerWorkspaceLeavingTheFolder", .type = atDataServer,
       .arguments = {"-workspace", "../databases", ""}, .error = "Invalid workspace: ../databases"},
  };
  // Taken once for the whole table, after SetUp and before the first selection, so a file made by
  // any row shows up in the comparison after the loop.
  const std::set<std::string> before = TreeOf(Root());
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.name);
    // A copy, since the default environment of one row must not reach the next.
    std::string settings = Settings;
    // Inserting at size minus one puts the new key before the outer closing brace: {... {"linked":
    // "prod"}} becomes {... {"linked": "prod"}, "DefaultEnvironment": "prod"}. Without a default
    // in the row the key stays absent, and the selection falls back to "production", which is not
    // in the list.
    if (!row.defaultEnvironment.empty())
      settings.insert(settings.size() - 1, ", \"DefaultEnvironment\": \"" + row.defaultEnvironment + "\"");
    TCore core(row.type, settings);
    // The user name is what makes the session a superadmin's; without it the session stays as the
    // core created it.
    if (row.superAdmin) core.UserSession.SuperAdminUserName = "alice";
    TStringMap tab;
    for (const auto& [key, value] : row.tab) tab[key] = Expand(value);
    std::vector<std::string> arguments;
    for (const std::string& argument : row.arguments) arguments.push_back(Expand(argument));
    // Kept as a callable so that the error branch and the success branch can run the same
    // selection, each once. A second run on the same core could be refused for being a second
    // selection.
    const auto select = [&] {
      if (row.type == atWebLive)
        SelectTabConfiguration(core, tab, row.superAdminPage);
      else
        SelectDataServerConfiguration(core, arguments, row.named);
    };
    if (!row.error.empty()) {
      EXPECT_EQ(lu_test::ErrorText(select), row.error);
      // A refusal must not leave half a selection behind: neither a mode nor a path to an
      // authentication database may have been set before the error came.
      EXPECT_FALSE(core.HasSelection());
      EXPECT_EQ(core.AuthenticationDatabase.Path(), "");
      continue;
    }
    // An unexpected exception ends the whole test here, since the queries below make no sense
    // without a selection. The remaining rows and the final tree comparison are then not run.
    ASSERT_NO_THROW(select());
    EXPECT_EQ(core.ConfigurationMode(), row.mode);
    // Environment() raises an assertion on a workspace core, so it is asked only in the modes that
    // have one.
    if (row.mode == cmEnvironment || row.mode == cmInstance) {
      EXPECT_EQ(core.Environment(), row.environment);
    }
    EXPECT_EQ(core.ApplicationsRoot(), Expand(row.applications));
    // A legacy row expects an empty resources path, although its applications root is the root
    // folder.
    EXPECT_EQ(core.ResourcesPath(), Expand(row.resources));
    EXPECT_EQ(core.AuthenticationDatabase.Path(), Expand(row.authentication));
    EXPECT_TRUE(core.ApplicationSettingsLoaded);
  }
  // Nothing was made, wherever the names pointed.
  EXPECT_EQ(TreeOf(Root()), before);
}

// Only the default environment comes from the settings file; its refusal is followed by the hint,
// a named one's is not.
TEST_F(Selection, AnUnusableDefaultEnvironmentSaysWhereItComesFrom) {
  // The hint goes to stderr and not into the exception, so the error text is the same with or
  // without it.
  const std::string hint =
      "Log: The environment comes from \"DefaultEnvironment\" in \"databases/ServerSettings.json\", which must "
      "name one of its \"Environments\" or be \"_legacy\".";
  // The hint belongs to a default that cannot be used as a name: missing, unlisted or not plain.
  // "../prod" is even listed here and still refused. A listed default that merely lacks a release
  // gets no hint, because changing the settings file is not what that error is about.
  const struct {
    const char* name;
    std::string settings;
    TStringMap tab;
    std::string error;
    bool hinted;
  } rows[] = {
      {"no default, so production", Settings, {}, "Invalid environment: production", true},
      {"a default the settings do not list", R"({"DefaultEnvironment": "test", "Environments": ["prod"]})", {},
       "Invalid environment: test", true},
      {"a default that is no plain name", R"({"DefaultEnvironment": "../prod", "Environments": ["../prod"]})", {},
       "Invalid environment: ../prod", true},
      {"a listed default without a release", R"({"DefaultEnvironment": "prod", "Environments": ["prod"]})", {},
       "No release selected for environment: prod", false},
      {"an environment the tab names", Settings, {{"environment", "other"}, {"envtagid", Tag}},
       "Invalid environment: other", false},
  };
  for (const auto& row : rows) {
    TCore core(atWebLive, row.settings);
    std::string error;
    // ErrorText sits inside the capture and turns the exception into text, so the capture ends
    // normally. The error leaves through the variable outside and the log through the return
    // value.
    const std::string logged = lu_test::CapturedStderr(
        [&] { error = lu_test::ErrorText([&] { SelectTabConfiguration(core, row.tab, false); }); });
    EXPECT_EQ(error, row.error) << row.name;
    // Comparing the search result with the flag checks both directions: a wanted hint must be
    // there and an unwanted one must not. The added line feed makes sure that the hint ends its
    // line.
    EXPECT_EQ(logged.find(hint + "\n") != std::string::npos, row.hinted) << row.name << "\n" << logged;
  }
}

// The application settings come with the selection: the workspace's file, or the release's.
TEST_F(Selection, TheSelectionLoadsTheApplicationSettingsOfItsApplications) {
  // A data server needs no superadmin for a workspace, so no user name is set.
  TCore workspace(atDataServer, Settings);
  workspace.SetWorkspace("alice/ws1", "", "");
  EXPECT_EQ(workspace.Texts["fallbackLocale"], "nl");
  // A text the settings do not have reads as empty instead of raising an error.
  EXPECT_EQ(workspace.Texts["absent"], "");
  TCore environment(atWebLive, Settings);
  environment.SetEnvironment("prod", Tag);
  EXPECT_EQ(environment.Texts["fallbackLocale"], "de");
  // A selection happens once.
  EXPECT_THROW(environment.SetEnvironment("prod", Tag), lu::AssertionFailure);
  // The first selection also blocks a different kind: an environment core cannot turn into a
  // workspace core.
  EXPECT_THROW(environment.SetWorkspace("alice/ws1", "", ""), lu::AssertionFailure);
}

// The mode follows from the selection; what belongs to another mode is refused.
TEST_F(Selection, QueriesOfAnotherModeAreRefused) {
  TCore unselected(atWebLive, Settings);
  // A request that reaches a mode query before any selection gets the reason, not a broken invariant.
  EXPECT_EQ(lu_test::ErrorText([&] { unselected.ConfigurationMode(); }),
            "No workspace, environment or instance is selected.");
  EXPECT_EQ(lu_test::ErrorText([&] { unselected.ResourcesPath(); }),
            "No workspace, environment or instance is selected.");
  TCore workspace(atWebLive, Settings);
  // Needed for the Workspace() query below, which checks the right of the session.
  workspace.UserSession.SuperAdminUserName = "alice";
  workspace.SetWorkspace("alice/ws1", "ds1", "");
  // The same workspace again does nothing.
  workspace.SetWorkspace("alice/ws1", "ds1", "");
  EXPECT_EQ(workspace.Workspace(), "alice/ws1");
  EXPECT_EQ(workspace.Dataset(), "ds1");
  EXPECT_THROW(workspace.Environment(), lu::AssertionFailure);
  // The dataset of a workspace is fixed by SetWorkspace and cannot be exchanged afterwards.
  EXPECT_THROW(workspace.SetDataset("ds2"), lu::AssertionFailure);
  // The right is checked at the query and not remembered from the selection: once the session is
  // reset, the same core refuses to name the workspace it has just named.
  workspace.UserSession.Reset();
  EXPECT_EQ(lu_test::ErrorText([&] { workspace.Workspace(); }), "Only superadmins may open workspaces.");
  TCore environment(atDataServer, Settings);
  // With an empty tag the data server looks up the release of "prod" itself, which must be the one
  // SetUp made.
  environment.SetEnvironment("prod", "");
  EXPECT_EQ(environment.EnvTagID(), Tag);
  EXPECT_EQ(lu_test::ErrorText([&] { environment.Dataset(); }), "Dataset only valid when using workspace.");
  // An environment has a dataset only in this mode, where a new instance is made from one. The
  // refused "../x" leaves no trace, so "ds1" can still be set after it.
  environment.DataPathMode = dpmCreateInstanceFromDataset;
  EXPECT_EQ(lu_test::ErrorText([&] { environment.SetDataset("../x"); }), "Invalid dataset: ../x");
  environment.SetDataset("ds1");
  EXPECT_EQ(environment.Dataset(), "ds1");
  TCore instanceData(atWebLive, Settings);
  // The special name "_instance_" is no dataset folder; it switches the data path mode. No
  // superadmin is set here, which shows that SetWorkspace itself goes through without one.
  instanceData.SetWorkspace("alice/ws1", "_instance_", "");
  EXPECT_EQ(instanceData.DataPathMode, dpmOpenWorkspaceWithInstanceData);
}

TEST_F(Selection, AnInstanceNeedsItsFolderAndATrailingSlash) {
  TCore missing(atWebLive, Settings);
  // Checks only that some error comes, not its text.
  EXPECT_NE(lu_test::ErrorText([&] { missing.SetInstance("prod", "north", "gone/"); }), "(no exception)");
  EXPECT_FALSE(missing.HasSelection());
  TCore unslashed(atWebLive, Settings);
  // SetInstance expects its caller to add the slash. A tab may say just "inst1", as the table
  // above shows, so the tab selection has to complete the name before it gets here.
  EXPECT_THROW(unslashed.SetInstance("prod", "north", "inst1"), lu::AssertionFailure);
  TCore instance(atWebLive, Settings);
  instance.UserSession.OrganizationCode = "north";
  instance.SetInstance("prod", "north", "inst1/");
  // No tag was passed in; this is the one SetUp wrote to envtagid.txt in the instance's folder.
  EXPECT_EQ(instance.EnvTagID(), Tag);
  EXPECT_EQ(instance.InstancePath(), Root() + "datax/_instances/prod/north/inst1/");
}

TEST_F(Selection, AnEnvironmentGroupIsTheTargetAndWhatIsLinkedToIt) {
  // Each link goes from an environment to its target, so "b" and "c" both point to "a". Neither
  // "x", "y" nor "a2" is among the environments, which covers links that the list does not back.
  TCore core(atWebLive, R"({"Environments": ["a", "b", "c"], "LinkedEnvironments": {"b": "a", "c": "a", "x": "y", "a2": "a2"}})");
  // The group is the same from whichever member it is asked: "c" leads to its target "a", and from
  // there to "a", "b" and "c", with the target first. For "x" and "y" the group is only "x",
  // without the unlisted target "y". An unknown name and "a2", which is linked to itself, give an
  // empty group and no error.
  const struct {
    const char* environment;
    std::vector<std::string> group;
  } rows[] = {
      {"a", {"a", "b", "c"}}, {"b", {"a", "b", "c"}}, {"c", {"a", "b", "c"}},
      {"x", {"x"}},           {"y", {"x"}},           {"unknown", {}},
      {"a2", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(core.EnvironmentGroup(row.environment), row.group) << row.environment;
}

}  // namespace
}  // namespace DudizezAzevoz
