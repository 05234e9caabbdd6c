/*
 * Compares the issues of the locale scan and of two dashboard configuration scans with exact
 * expected messages. The locale tests write settings and locale files into a temporary workspace,
 * let a core read them, and compare each issue as one line of text in the order of reporting. The
 * configuration tests need no such files: their fixture builds a table with two controls and a
 * dashboard with a process graph, and each test changes these objects before it scans.
 */
#include "checks/ULocaleChecks.h"

#include "application/document/UApplication.h"
#include "controls/UControlSelector.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "json/UJSONRoutines.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "translation/USoftwareLocales.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::IsEmpty;

// An issue as "<type>|<path>|<message>".
std::string Text(const TApplicationIssue& issue) {
  // The type is written as its number, so expected texts have to start with a number too, as Error
  // and Warning below do.
  return std::to_string(static_cast<int>(issue.Type)) + "|" + issue.ItemPath + "|" + issue.Message;
}

using TFiles = std::vector<std::pair<std::string, std::string>>;

// A core in the workspace "alice/ws1" whose resources folder holds the files (name to text) when the
// core reads its settings, and an application with a module on it.
struct WorkspaceApplication {
  // One instance stands for one folder on disk with the core and the application built on it, so
  // it is not to be copied.
  WorkspaceApplication(const WorkspaceApplication&) = delete;
  WorkspaceApplication& operator=(const WorkspaceApplication&) = delete;
  // The members are already built when the body runs, so the folder exists. The files must be
  // written before the workspace is selected, because the settings are read from then on. For
  // example, "locales/software/fr.json" ends up in
  // "workspaces/alice/ws1/resources/locales/software/fr.json" below Root.
  explicit WorkspaceApplication(const TFiles& files) {
    for (const auto& [name, text] : files) {
      const std::filesystem::path file(Root + "workspaces/alice/ws1/resources/" + name);
      // A name may contain subfolders, which opening a stream for writing does not create.
      std::filesystem::create_directories(file.parent_path());
      // The temporary stream is closed at the end of the statement, so the text is on disk before
      // the core looks for it. Binary mode keeps line ends as given.
      std::ofstream(file, std::ios::binary) << text;
    }
    Core->UserSession.SuperAdminUserName = "alice";
    lu_test::SelectWorkspace(*Core, "alice/ws1");
    // Loads the settings only if selecting the workspace has not already done so.
    if (!Core->ApplicationSettingsLoaded) Core->LoadApplicationSettings();
    // An application without modules gets an issue of its own, so one module keeps that issue out
    // of the tests that are about locales.
    App.Modules.Modules.push_back(TModuleSettings{TUID(1, 1), "M", "Main", "", "", ""});
  }
  std::vector<std::string> Scan() {
    std::vector<std::string> issues;
    ScanLocaleIssues(App, App, [&](const TApplicationIssue& issue) {
      // These issues concern the application and not an item, so both references must be empty.
      // The check sits here to cover every test that goes through Scan.
      EXPECT_TRUE(issue.ItemRef.IsEmpty() && issue.AlternateRef.IsEmpty());
      issues.push_back(Text(issue));
    });
    return issues;
  }

  // The order of these members matters: Root is taken from Folder, Core opens Root, and App is
  // built on Core. They are destroyed in reverse, so App goes before Core, and the folder is
  // removed last.
  QTemporaryDir Folder;
  std::string Root = Folder.path().toStdString() + "/";
  std::unique_ptr<TCore> Core = lu_test::MakeCoreAt(Root, atWebLive);
  TApplication App{Core.get()};
};

// Every English text of the program with one key of the template's own.
std::string CurrentTemplate() {
  TStringMap texts = BuiltInEnglishTexts();
  texts.emplace("own", "kept");
  return StringMapToJSON(texts);
}

// Builds a new workspace for each call, because the files must be in place before the core reads
// them. The list is taken by value so that the settings file can be appended. The workspace is
// gone on return, and only the issue texts remain.
std::vector<std::string> ScanWith(const std::string& settings, TFiles files = {}) {
  files.emplace_back("ApplicationSettings.json", settings);
  WorkspaceApplication workspace(files);
  return workspace.Scan();
}

const std::string Settings = "ApplicationSettings.json";
const std::string Error = std::to_string(pmGenericError);
const std::string Warning = std::to_string(pmGenericWarning);

TEST(LocaleChecks, ModulesAndRetiredKeys) {
  // The empty "TileServers" list is still reported, so the presence of the key counts and not its
  // content. The "fallbackLocale" brings no issue here because no "supportedLocales" are listed.
  WorkspaceApplication workspace(TFiles{
      {"ApplicationSettings.json", R"({"ProjectInfo": {"a": 1}, "TileServers": [], "fallbackLocale": "de"})"}});
  // Removes the module that the constructor added, which brings up the first expected issue.
  workspace.App.Modules.Modules.clear();
  EXPECT_THAT(workspace.Scan(),
              ElementsAre(Error + "|Modules|Having an application without modules is deprecated, go to the "
                                  "'Modules...' entry in the main menu (top left) to add one.",
                          Error + "|" + Settings +
                              "|Using the 'ProjectInfo' key in ApplicationSettings.json is no longer supported, use "
                              "modules instead.",
                          Error + "|" + Settings +
                              "|Using the 'TileServers' key in ApplicationSettings.json is no longer supported."));
}

// No fallback is set, so "en" is used and missed in the list, which gives the error. Then the
// locales follow in listed order: "de" is official and has no file, so it is fine; "fr" is
// official but has a file; "xx" is not official and has its file, so it is fine; "yy" and "zh-cn"
// have none.
TEST(LocaleChecks, ListedLocalesAgainstTheirOverrideFiles) {
  // "zh-cn" differs from an official code only in case, so it is not official.
  EXPECT_THAT(
      ScanWith(R"({"supportedLocales": ["de", "fr", "xx", "yy", "zh-cn"]})",
               {{"locales/software/fr.json", "{}"}, {"locales/software/xx.json", "{}"}}),
      ElementsAre(Error + "|" + Settings +
                      "|Locale \"en\" is used as fallback, but not present in the 'supportedLocales'. Did you set the "
                      "'fallbackLocale' setting correctly?",
                  Warning + "|" + Settings +
                      "|Locale \"fr\" is already supported in our software, please remove the file "
                      "\"resources/software/fr.json\" in your workspace.",
                  Warning + "|" + Settings +
                      "|Locale \"yy\" was indicated as supported, but no override was found. Did you forget to "
                      "press \"Generate translation\" files in the workspace?",
                  Warning + "|" + Settings +
                      "|Locale \"zh-cn\" was indicated as supported, but no override was found. Did you forget to "
                      "press \"Generate translation\" files in the workspace?"));
}

// The template is compared with the built-in English texts. The test above writes no template and
// expects no warning about one, so a missing template is not an outdated one.
TEST(LocaleChecks, TemplateComparedOncePerListedLocale) {
  const std::string outdated = Warning + "|" + Settings +
                               "|The \"resources/software/template.json\" is out of date. Did you forget to "
                               "press \"Generate translation\" in the workspace?";
  std::string changed = CurrentTemplate();
  const std::string english = "\"Not logged in.\"";
  // Changes one text and leaves all keys alone, so only the value can give the mismatch. If the
  // text were not found, replace would throw for the invalid position, and the test could not go
  // on with an unchanged template.
  changed.replace(changed.find(english), english.size(), "\"Logged out.\"");
  // Two locales are listed, "en" and "de", so an outdated template gives the same warning twice.
  // Keys beyond the built-in ones do no harm, while a missing key or a changed text does.
  const struct {
    const char* name;
    std::string templateText;
    std::vector<std::string> issues;
  } rows[] = {
      {"CurrentWithKeysOfItsOwn", CurrentTemplate(), {}},
      {"MissingKey", R"({"!!NOT_LOGGED_IN": "Not logged in."})", {outdated, outdated}},
      {"ChangedText", changed, {outdated, outdated}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ScanWith(R"({"supportedLocales": ["en", "de"]})", {{"locales/software/template.json", row.templateText}}),
              row.issues)
        << row.name;
}

TEST(LocaleChecks, NoLocaleFindingWithoutTheKeyOrOutsideAWorkspace) {
  // The fallback "xx" would be missing from any usual list, but without "supportedLocales" there
  // is nothing to compare it with.
  EXPECT_THAT(ScanWith(R"({"fallbackLocale": "xx"})"), IsEmpty());
  // Legacy mode has no workspace whose locales could be checked.
  QTemporaryDir folder;
  // Built by hand, since WorkspaceApplication always selects a workspace.
  auto legacy = lu_test::MakeLegacyCoreAt(folder.path().toStdString() + "/", atWebLive);
  TApplication application(legacy.get());
  // Keeps out the issue about missing modules, so that an empty result speaks for the locales
  // alone.
  application.Modules.Modules.push_back(TModuleSettings{TUID(1, 1), "M", "Main", "", "", ""});
  std::vector<std::string> issues;
  ScanLocaleIssues(application, application, [&](const TApplicationIssue& issue) { issues.push_back(Text(issue)); });
  EXPECT_THAT(issues, IsEmpty());
}

// A string in place of the locale list, or an array in place of the template's object, must end in
// an exception and not in an issue or an empty result.
TEST(LocaleChecks, MalformedLocaleListOrTemplateStopsWithTheParserError) {
  EXPECT_ANY_THROW(ScanWith(R"({"supportedLocales": "de"})"));
  EXPECT_ANY_THROW(ScanWith(R"({"supportedLocales": ["en"]})", {{"locales/software/template.json", "[1]"}}));
}

// An application with a table, a selector, two end-user filters and a dashboard.
class ConfigurationChecks : public lu_test::TableSetFixture {
 protected:
  // The base fixture goes first because the table is added to what it sets up. Both controls
  // belong to the table "Cases", which gives the paths "Cases.Pick" and "Cases.Region". Only the
  // first of them is a TControlSelector, and the selector check depends on that difference.
  void SetUp() override {
    TableSetFixture::SetUp();
    Table = AddTestTable("Cases", lu_test::uids::T1);
    Selector = AddControl(std::make_unique<TControlSelector>(Table), "Pick", TUID(0x5E, 1));
    Plain = AddControl(std::make_unique<lu_test::TTestControl>("Region"), "Region", TUID(0xC0, 2));
    Board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    App.NavInfo().FDashboards.SetActiveDashboard(Board);
    Graph = static_cast<TDashboardItemProcessGraph*>(Board->AddDashboardItem(
        std::make_unique<TDashboardItemProcessGraph>(Board, "Flow", dtCenterPane, Table->UID()),
        TUID::TreeRootId()));
  }
  // The UID is set before the control is entered in the UID cache, which is done by hand here. The
  // table owns the control afterwards, so callers must not delete the returned pointer.
  TTableItemControl* AddControl(std::unique_ptr<TTableItemControl> owned, const std::string& name, TUID uid) {
    owned->SetUID(uid);
    owned->SetName(name);
    owned->FDisplayName = name;
    auto* control = static_cast<TTableItemControl*>(Table->AddAttribute(std::move(owned), false, false));
    DataSet.AddToAttributeUIDCache(control);
    return control;
  }
  // The parameter list of the check passed in selects between the two overloads, so a test writes
  // Scan(check) in either case.
  std::vector<TApplicationIssue> Scan(void (*check)(IModelReader&, const TApplicationIssueCallback&)) {
    std::vector<TApplicationIssue> issues;
    check(App, [&](const TApplicationIssue& issue) { issues.push_back(issue); });
    return issues;
  }
  // For checks that take a model reader and a session: the same application serves as both.
  std::vector<TApplicationIssue> Scan(void (*check)(IModelReader&, IModelSession&, const TApplicationIssueCallback&)) {
    std::vector<TApplicationIssue> issues;
    check(App, App, [&](const TApplicationIssue& issue) { issues.push_back(issue); });
    return issues;
  }

  // These pointers do not own anything. SetUp fills them anew for each test, and the objects
  // belong to the table set and the dashboard.
  lu_test::TTestTable* Table = nullptr;
  TTableItemControl* Selector = nullptr;
  TTableItemControl* Plain = nullptr;
  TDashboard* Board = nullptr;
  TDashboardItemProcessGraph* Graph = nullptr;
};

TEST_F(ConfigurationChecks, SelectorsAsFiltersThenTheInteractionSettings) {
  // Both controls filter the graph, but only the selector may be reported. The two settings below
  // then form the one unsupported combination, so two issues are expected in all.
  Graph->Settings->ActiveFiltersList = {{{Selector->UID(), "Pick"}}, {{Plain->UID(), "Region"}}};
  Graph->Settings->AllowSelections = true;
  Graph->Settings->AllowUserFilters = false;
  std::vector<TApplicationIssue> issues = Scan(ScanSelectorsAndInteractionSettings);
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].Type, pmDeprecated);
  EXPECT_EQ(issues[0].Message, "Selectors which filter dashboard items are deprecated: Cases.Pick");
  // Both ids at the start are the graph's own UID, and the reported selector appears only in the
  // message. The "rootfilter" tag is what sets this reference apart from that of the settings
  // issue below.
  EXPECT_EQ(issues[0].ItemRef.GetJSON(), "{\"itemid\":\"" + Graph->UID().ToString() + "\",\"dashboardItemId\":\"" +
                                             Graph->UID().ToString() + "\",\"dashboardid\":\"" +
                                             Board->UID().ToString() + "\",\"xmltag\":\"rootfilter\"}");
  EXPECT_EQ(issues[1].Type, pmDashboardItemSettingsError);
  EXPECT_EQ(issues[1].Message,
            "Allowing selections while disallowing end-user filters is unsupported: change to a different "
            "combination in the interaction settings of the process graph.");
  EXPECT_EQ(issues[1].ItemRef.GetJSON(), "{\"itemid\":\"" + Graph->UID().ToString() + "\",\"dashboardItemId\":\"" +
                                             Graph->UID().ToString() + "\",\"dashboardid\":\"" +
                                             Board->UID().ToString() + "\"}");
  EXPECT_EQ(issues[0].ItemPath, issues[1].ItemPath);
  EXPECT_THAT(issues[0].ItemPath, testing::EndsWith("Flow"));
}

// The dashboard is named by its path in the menus, as messages name it, and the item below it by "/".
TEST_F(ConfigurationChecks, AnItemIsNamedByItsDashboardsMenuPathThenItsOwnPath) {
  TNavInfo& nav = App.NavInfo();
  // A parent is given as the id of a tree node and not as the group's FUID, so each new group is
  // first looked up in the tree.
  const TUID menu = nav.FTree.FindNode(nav.AddGroup("M", niDashboardMenu, TUID::TreeRootId())->FUID)->NodeId;
  const TUID tab = nav.FTree.FindNode(nav.AddGroup("T", niDashboardTab, menu)->FUID)->NodeId;
  TDashboard* inMenu = nav.AddDashboard("Used", "used", tab, TUID(0xD3, 1));
  nav.AddDashboard("Other", "other", tab, TUID(0xD3, 2));
  auto* graph = static_cast<TDashboardItemProcessGraph*>(inMenu->AddDashboardItem(
      std::make_unique<TDashboardItemProcessGraph>(inMenu, "Flow", dtCenterPane, Table->UID()), TUID::TreeRootId()));
  graph->Settings->AllowSelections = true;
  graph->Settings->AllowUserFilters = false;
  std::vector<std::string> paths;
  // The scan also covers the graph that SetUp placed on "Board", so only issues that refer to the
  // new graph are kept.
  for (const TApplicationIssue& issue : Scan(ScanSelectorsAndInteractionSettings))
    if (TJSONObject(issue.ItemRef).GetJSON().find(graph->UID().ToString()) != std::string::npos)
      paths.push_back(issue.ItemPath);
  // Menu, tab and dashboard are joined by " / " with spaces, while the item follows after a plain
  // "/".
  EXPECT_EQ(paths, std::vector<std::string>{"M / T / Used/Flow"});
}

TEST_F(ConfigurationChecks, InteractionSettingsThatAreSupported) {
  // These are the three remaining combinations. The fourth, selections without end-user filters,
  // is the one reported in the tests above.
  const struct {
    const char* name;
    bool selections;
    bool userFilters;
  } rows[] = {{"Both", true, true}, {"Neither", false, false}, {"OnlyUserFilters", false, true}};
  for (const auto& row : rows) {
    // The same graph is used for all rows, so both settings are written each time and nothing
    // carries over from the row before.
    Graph->Settings->AllowSelections = row.selections;
    Graph->Settings->AllowUserFilters = row.userFilters;
    EXPECT_THAT(Scan(ScanSelectorsAndInteractionSettings), IsEmpty()) << row.name;
  }
}

TEST_F(ConfigurationChecks, OnlyLinkedEndUserFiltersAreWarnedAbout) {
  // Each control covers one case: "Year" has a link but is no end-user filter, "Pick" is an
  // end-user filter without links, and "Region" is both. Only "Region" may be reported, so being
  // the target of a link, as "Pick" is, does not count.
  auto* linkedOnly = AddControl(std::make_unique<lu_test::TTestControl>("Year"), "Year", TUID(0xC0, 3));
  linkedOnly->FLinkedFilters = {{{Plain->UID(), "Region"}}};
  Selector->FIsUserFilter = true;  // an end-user filter without links
  Plain->FIsUserFilter = true;
  Plain->FLinkedFilters = {{{Selector->UID(), "Pick"}}};
  std::vector<TApplicationIssue> issues = Scan(ScanLinkedEndUserFilters);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].Type, pmFilterWarning);
  EXPECT_EQ(issues[0].ItemPath, "Cases.Region");
  EXPECT_EQ(issues[0].ItemRef.GetJSON(), "{\"itemid\":\"" + Plain->UID().ToString() + "\"}");
  EXPECT_EQ(issues[0].Message,
            "Filter marked as end-user filter, is linked to other filter on the same dashboard. This can cause "
            "unexpected behavior. Set Linked Controls to <none> to resolve this warning.");
}

}  // namespace
