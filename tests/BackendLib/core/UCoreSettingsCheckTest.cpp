/*
 * Checks how TCore treats deprecated, broken and overridden settings, both when it scans the files
 * for issues and when it loads them into Texts and MailTexts. A fixture test writes files below a
 * root folder, has WorkspaceWith build a core and select the workspace, then compares plain
 * strings: the issues Scan gathers, the loaded texts or the collected log. The load runs inside
 * WorkspaceWith, so a file written later is seen by the scan alone. The last tests need no core
 * and check the deprecation tables and the renaming done with them.
 */
#include "core/UCore.h"

#include "UAssert.h"
#include "core/USettingsDeprecations.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "log/ULogging.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "model/UApplicationIssue.h"

#include <rapidjson/document.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;
using testing::StartsWith;

// An issue as "<type>|<message>"; the references and the path must stay empty.
std::string IssueText(const TApplicationIssue& issue) {
  // These are EXPECT and not ASSERT because gtest allows ASSERT only in functions that return
  // void; after a failure the text is still built.
  EXPECT_EQ(issue.ItemPath, "");
  EXPECT_TRUE(issue.ItemRef.IsEmpty());
  EXPECT_TRUE(issue.AlternateRef.IsEmpty());
  return std::to_string(static_cast<int>(issue.Type)) + "|" + issue.Message;
}

class SettingsCheck : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    // The base class comes first. Taking the messages afterwards empties the collected log, so a
    // test that compares the log sees only what its own steps wrote.
    ConfigRootTest::SetUp();
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }
  // A workspace core whose resources folder holds the files (name to text).
  std::unique_ptr<TCore> WorkspaceWith(const std::vector<std::pair<std::string, std::string>>& resources,
                                       const std::string& workspace = "alice/ws1",
                                       const std::string& serverSettings = "{}") {
    // The files must be there before the core selects the workspace, because that step already
    // loads ApplicationSettings.json. By default l.png lands in
    // workspaces/alice/ws1/resources/l.png.
    for (const auto& [name, text] : resources) WriteRootFile("workspaces/" + workspace + "/resources/" + name, text);
    // These server settings go straight to the constructor. They are separate from the file that
    // WriteServerSettings puts on disk, which is the one the scan reports on.
    auto core = std::make_unique<TCore>(atWebLive, serverSettings);
    core->UserSession.SuperAdminUserName = "alice";
    lu_test::SelectWorkspace(*core, workspace);
    return core;
  }
  // The issues of the check, and the error that stopped it ("" when none).
  std::vector<std::string> Scan(const TCore& core, std::string* error = nullptr) {
    // The list lives outside the callback, so issues reported before an exception survive it.
    std::vector<std::string> issues;
    const std::string text = lu_test::ErrorText<lu::exception>(
        [&] { core.ScanSettingFilesForApplicationIssues([&](const TApplicationIssue& i) { issues.push_back(IssueText(i)); }); });
    // A caller that passes error gets an empty string for a scan that ran through and judges the
    // text itself. Without error an exception fails the test here, so a plain Scan(*core) also
    // proves that the check reached its end.
    if (error != nullptr) *error = text == "(no exception)" ? "" : text;
    else EXPECT_EQ(text, "(no exception)");
    return issues;
  }
};

constexpr int Error = pmGenericError;
constexpr int Warning = pmGenericWarning;
constexpr int Deprecated = pmDeprecated;

std::string Issue(int type, const std::string& message) { return std::to_string(type) + "|" + message; }

TEST_F(SettingsCheck, DeprecatedServerKeysInTableOrder) {
  // The file names ldap first, yet its issue is expected last: the order is that of
  // ServerSettingsDeprecations, where capitals sort before small letters. The values of the keys
  // play no part.
  WriteServerSettings(R"({"ldap": {}, "OverrideProductSettings": {"a": 1}})");
  const auto core = WorkspaceWith({});
  EXPECT_EQ(Scan(*core), (std::vector<std::string>{
                             Issue(Deprecated, "ServerSettings.json field 'OverrideProductSettings' is deprecated, use "
                                               "'OverrideApplicationSettings' instead."),
                             Issue(Warning, "ServerSettings.json field 'ldap' is no longer supported, please remove it."),
                         }));
}

TEST_F(SettingsCheck, ApplicationSettingsAndTheirTexts) {
  // Each row holds one settings file and the full list of its issues, in order. FieldsThenTexts
  // writes the texts object first, but the issue of the top-level key still leads.
  // NewKeyAlreadyThere reports the old key although the new one is present. NestedKeysStay also
  // makes texts a string, which is passed over.
  const struct {
    const char* Name;
    std::string Settings;
    std::vector<std::string> Issues;
  } rows[] = {
      {"TextsSubfield",
       R"({"texts": {"!!ProjectFooter": "f"}})",
       {Issue(Deprecated, "ApplicationSettings.json texts subfield '!!ProjectFooter' is deprecated, use "
                          "'!!ApplicationListFooterHtml' instead.")}},
      {"NewKeyAlreadyThere",
       R"({"viewerBackground": "red", "applicationBackground": "blue"})",
       {Issue(Deprecated, "ApplicationSettings.json field 'viewerBackground' is deprecated, use "
                          "'applicationBackground' instead.")}},
      {"FieldsThenTexts",
       R"({"texts": {"!!ProductPageTitle": "t"}, "projectBackground": 1})",
       {Issue(Deprecated, "ApplicationSettings.json field 'projectBackground' is deprecated, use 'mainBackground' "
                          "instead."),
        Issue(Deprecated, "ApplicationSettings.json texts subfield '!!ProductPageTitle' is deprecated, use "
                          "'!!ApplicationListHeader' instead.")}},
      // Only the top-level keys and those of "texts" are looked at.
      {"NestedKeysStay", R"({"MailTexts": {"projectBackground": 1}, "texts": "none"})", {}},
      {"CommentLinesAllowed", "// settings\n{\"a\": 1}\n", {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // Each row gets its own workspace, such as alice/TextsSubfield, so it cannot find the file of
    // an earlier row.
    const auto core = WorkspaceWith({{"ApplicationSettings.json", row.Settings}}, std::string("alice/") + row.Name);
    EXPECT_EQ(Scan(*core), row.Issues);
  }
}

TEST_F(SettingsCheck, OldProductSettingsAreReportedAndTheNewFileChecked) {
  const auto core = WorkspaceWith({{"ProductSettings.json", "{}"}, {"ApplicationSettings.json", R"({"ProjectPageIFrameURL": ""})"}});
  EXPECT_EQ(Scan(*core), (std::vector<std::string>{
                             Issue(Error, "Setting application settings in workspace file "
                                          "'resources/ProductSettings.json' is no longer supported. Rename it to "
                                          "'resources/ApplicationSettings.json' instead."),
                             Issue(Deprecated, "ApplicationSettings.json field 'ProjectPageIFrameURL' is deprecated, "
                                               "use 'ApplicationListIFrameUrl' instead."),
                         }));
}

TEST_F(SettingsCheck, BrokenFilesStopTheCheckKeepingEarlierIssues) {
  WriteServerSettings("// the installation\n{\"ldap\": 1}");
  auto core = WorkspaceWith({{"ProductSettings.json", "{}"}});
  // Written after the workspace was selected, so the load in WorkspaceWith does not meet the
  // array; the scan reads the files when it runs and does.
  WriteRootFile("workspaces/alice/ws1/resources/ApplicationSettings.json", "[1]");
  std::string error;
  // Two issues come before the stop: ldap from the server settings, whose comment line is
  // accepted, and the old ProductSettings.json.
  EXPECT_EQ(Scan(*core, &error).size(), 2u);
  EXPECT_EQ(error, "ApplicationSettings.json: Expected JSON object.");

  // The trailing comma breaks the first file of the scan, so nothing is reported before the
  // exception, not even ProductSettings.json, which is still there. The same core sees the new
  // text because each scan reads the file anew.
  WriteServerSettings(R"({"ldap": 1,})");
  EXPECT_EQ(Scan(*core, &error), std::vector<std::string>{});
  EXPECT_THAT(error, StartsWith("ServerSettings.json: JSON parsing failed at position "));
}

TEST_F(SettingsCheck, ServerSettingsProblemsAreErrors) {
  // One link gives two errors: a is linked to itself, and a then also counts as linked already.
  // Unlike a syntax error, these problems come as issues and the scan runs on to its end.
  WriteServerSettings(R"({"Environments": ["a"], "LinkedEnvironments": {"a": "a"}, "ReportBugPath": "/no/such/dir"})");
  const auto core = WorkspaceWith({});
  EXPECT_EQ(Scan(*core), (std::vector<std::string>{
                             Issue(Error, "ServerSettings.json: Cannot link environment 'a' to oneself."),
                             Issue(Error, "ServerSettings.json: Cannot link environment 'a' to 'a'. Environment 'a' "
                                          "is already linked to another environment."),
                             Issue(Error, "ServerSettings.json: 'ReportBugPath' directory /no/such/dir does not exists."),
                         }));
}

TEST_F(SettingsCheck, MissingFilesAndFoldersAreSkipped) {
  // A folder with the name of the settings file: the path exists but is no file, and it must count
  // as missing.
  std::filesystem::create_directories(Root() + "workspaces/alice/ws1/resources/ApplicationSettings.json");
  const auto core = WorkspaceWith({});
  EXPECT_EQ(Scan(*core), std::vector<std::string>{});
}

class ApplicationSettingsLoad : public SettingsCheck {};

TEST_F(ApplicationSettingsLoad, TopLevelMembersAndMailTexts) {
  const auto core = WorkspaceWith({{"ApplicationSettings.json",
                                    "// comment\n{\"ColorTheme\": {\"Hover\": \"red\", \"n\": [1, true]}, \"title\": "
                                    "\"T\", \"count\": 3, \"on\": false, \"MailTexts\": {\"subject\": \"S\", \"n\": 2}}"}});
  EXPECT_TRUE(core->ApplicationSettingsLoaded);
  // Texts holds strings. A JSON string loses its quotes, a number or boolean becomes its JSON
  // text, and an object is written as compact JSON, with the unknown key n still in it.
  EXPECT_EQ(core->Texts["ColorTheme"], R"({"Hover":"red","n":[1,true]})");
  EXPECT_EQ(core->Texts["title"], "T");
  EXPECT_EQ(core->Texts["count"], "3");
  EXPECT_EQ(core->Texts["on"], "false");
  EXPECT_EQ(core->MailTexts.map(), (TStringMap{{"n", "2"}, {"subject", "S"}}));
  // The load reads the client settings, whose building compiles the theme: the unknown theme key is
  // dropped there (the test programs' node.js compiles quietly).
  EXPECT_EQ(TakeCollectedLogMessages(), (std::vector<std::string>{"Warning: Ignoring unknown setting 'ColorTheme.n'."}));
}

TEST_F(ApplicationSettingsLoad, WithoutMailTextsOrFileOnlyTheServerPartIsLoaded) {
  const auto withFile = WorkspaceWith({{"ApplicationSettings.json", R"({"title": "T"})"}});
  EXPECT_TRUE(withFile->MailTexts.map().empty());
  std::vector<std::string> keys;
  for (const auto& [key, value] : withFile->Texts.map()) keys.push_back(key);
  // A development run compiles the default style sheet even without a theme.
  EXPECT_EQ(keys, (std::vector<std::string>{"_CssDir", "_ServerSettings", "title"}));

  // Without a settings file the client settings of an empty object are loaded; a legacy core adds
  // the default "favicon", embedded from the built-in pictures.
  auto legacy = lu_test::MakeLegacyCoreAt(Root(), atWebLive);
  EXPECT_TRUE(legacy->ApplicationSettingsLoaded);
  EXPECT_TRUE(legacy->MailTexts.map().empty());
  keys.clear();
  for (const auto& [key, value] : legacy->Texts.map()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"_CssDir", "_ServerSettings", "favicon"}));
  EXPECT_THAT(legacy->Texts["favicon"], StartsWith("data:image/png;base64,"));
  EXPECT_THAT(legacy->Texts["_ServerSettings"], StartsWith(R"({"HasSMTP":false,"SessionTimeout":)"));
}

TEST_F(ApplicationSettingsLoad, TheTextsAreThoseTheClientGets) {
  // The server settings given to the core override the workspace file, so title goes from T to O.
  // The texts objects are merged key by key: h from the file and o from the override both arrive,
  // each under its new name.
  const auto core = WorkspaceWith(
      {{"ApplicationSettings.json",
        R"({"title": "T", "projectBackground": "p", "viewerBackground": "v", "applicationBackground": "a",)"
        R"( "logo": "ludata:resources/l.png", "texts": {"!!ProjectPageTitle": "h"}})"},
       {"l.png", "PNG"}},
      "alice/ws1", R"({"OverrideApplicationSettings": {"title": "O", "texts": {"!!ProjectFooter": "o"}}})");
  std::vector<std::string> keys;
  for (const auto& [key, value] : core->Texts.map()) keys.push_back(key);
  // Both old background keys are gone: projectBackground became mainBackground, and
  // viewerBackground was dropped because applicationBackground was there already.
  EXPECT_EQ(keys, (std::vector<std::string>{"_CssDir", "_ServerSettings", "applicationBackground", "logo",
                                            "mainBackground", "texts", "title"}));
  EXPECT_EQ(core->Texts["title"], "O");
  EXPECT_EQ(core->Texts["mainBackground"], "p");
  // The new key written beside the old one keeps its own value.
  EXPECT_EQ(core->Texts["applicationBackground"], "a");
  // The reference is replaced by the content of the file: the three bytes PNG are UE5H in base64.
  EXPECT_EQ(core->Texts["logo"], "data:image/png;base64,UE5H");
  EXPECT_EQ(core->Texts["texts"], R"({"!!ApplicationHeader":"h","!!ApplicationListFooterHtml":"o"})");
  EXPECT_EQ(core->Texts.map().count("projectBackground"), 0u);
}

TEST_F(ApplicationSettingsLoad, ExtraSettingsAreWarnedAboutAndALoadIsOnce) {
  const auto core = WorkspaceWith({{"ApplicationSettings.json", R"({"ExtraSettings": {"a": 1}})"}});
  EXPECT_EQ(TakeCollectedLogMessages(),
            std::vector<std::string>{"Warning: ExtraSettings in the application settings are no longer supported, you "
                                     "can use the 'texts' property in the application settings instead."});
  EXPECT_THAT(lu_test::ErrorText<lu::AssertionFailure>([&] { core->LoadApplicationSettings(); }),
              HasSubstr("!ApplicationSettingsLoaded"));
}

TEST(SettingsDeprecations, TablesRowByRow) {
  // Turns each row into old>new, or old>(none) without a successor, and checks on the way that it
  // has no flags and no message. Adding a row to a table therefore means extending the list below.
  const auto rows = [](const TDeprecationTable& table) {
    std::vector<std::string> result;
    for (const auto& [oldKey, actions] : table) {
      EXPECT_EQ(actions.Flags, 0) << oldKey;
      EXPECT_FALSE(actions.Message.has_value()) << oldKey;
      result.push_back(oldKey + ">" + actions.NewName.value_or("(none)"));
    }
    return result;
  };
  EXPECT_EQ(rows(ServerSettingsDeprecations()),
            (std::vector<std::string>{"DesignerOverride>(none)", "DeveloperOverride>(none)",
                                      "OverrideProductSettings>OverrideApplicationSettings",
                                      "VentrixEnvironment>(none)", "ldap>(none)"}));
  EXPECT_EQ(rows(ApplicationSettingsDeprecations()),
            (std::vector<std::string>{"ProjectPageIFrameStyle>ApplicationListIFrameStyle",
                                      "ProjectPageIFrameURL>ApplicationListIFrameUrl",
                                      "projectBackground>mainBackground", "viewerBackground>applicationBackground"}));
  EXPECT_EQ(rows(ApplicationTextsDeprecations()),
            (std::vector<std::string>{"!!ProductPageTitle>!!ApplicationListHeader",
                                      "!!ProjectBrowserTitle>!!ApplicationBrowserTitle",
                                      "!!ProjectFooter>!!ApplicationListFooterHtml",
                                      "!!ProjectPageTitle>!!ApplicationHeader"}));
}

TEST(SettingsDeprecations, RenamingKeepsTheNewKeyAndDropsTheOld) {
  // Parses, renames in place and writes back, so the result also shows the order of the members.
  // New names and members need the allocator of the document they live in.
  const auto renamed = [](const char* json, const TDeprecationTable& table) {
    rapidjson::Document document;
    ParseJson(document, json, JsonExpectObject, false);
    ApplyDeprecations(document, document.GetAllocator(), table);
    return JSONToString(document);
  };
  EXPECT_EQ(renamed(R"({"viewerBackground":{"c":[1]},"x":1})", ApplicationSettingsDeprecations()),
            R"({"applicationBackground":{"c":[1]},"x":1})");
  EXPECT_EQ(renamed(R"({"projectBackground":"old","mainBackground":"new"})", ApplicationSettingsDeprecations()),
            R"({"mainBackground":"new"})");
  EXPECT_EQ(renamed(R"({"!!ProjectPageTitle":"T"})", ApplicationTextsDeprecations()), R"({"!!ApplicationHeader":"T"})");
  // A key without a new name is dropped.
  EXPECT_EQ(renamed(R"({"ldap":{},"a":1})", ServerSettingsDeprecations()), R"({"a":1})");

  // This row, unlike those of the built-in tables, keeps the old key. The new key is added at the
  // end with the same value, but only when it is missing: an existing 2 is not overwritten by the
  // 1.
  TDeprecationTable keeping{{"old", TDeprecationActions{2, "new", std::nullopt}}};
  EXPECT_EQ(renamed(R"({"old":1})", keeping), R"({"old":1,"new":1})");
  EXPECT_EQ(renamed(R"({"old":1,"new":2})", keeping), R"({"old":1,"new":2})");
}

}  // namespace
}  // namespace DudizezAzevoz
