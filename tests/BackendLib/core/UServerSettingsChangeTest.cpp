/*
 * Checks the messages that ValidateServerSettingsChange returns for an old and a new settings
 * text, and the comparison of one key by SettingChanged. The fixture sets up a configuration root,
 * then a TCore on it, and Validate passes both texts on together with that core. Tests about
 * application codes first put releases into the root, since the check reads them from there.
 * Findings about the settings come back as a list whose order matters, while unreadable texts or
 * releases end the call with an exception.
 */
#include "core/UServerSettingsChange.h"

#include "UInstallLayout.h"
#include "core/UCore.h"
#include "core/UServerSettings.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ApplicationFiles.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/GitRemotes.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::StartsWith;
using Messages = std::vector<std::string>;

const std::string SelfLink = "Cannot link environment 'a' to oneself.";
const std::string SelfLinked =
    "Cannot link environment 'a' to 'a'. Environment 'a' is already linked to another environment.";
const std::string Providers = "'ExternalAuthenticationProviders': at most one provider can be used at the same time.";

class ServerSettingsChange : public lu_test::ConfigRootTest {
 protected:
  // The core is created after the base class has set up the configuration root. The log lines
  // collected up to then are taken and dropped, so that none of them is left over for the test.
  void SetUp() override {
    ConfigRootTest::SetUp();
    Core = std::make_unique<TCore>(atWebLive, "{}");
    TakeCollectedLogMessages();
  }
  // Runs in the reverse order of SetUp: the core goes before the base class takes down the root it
  // was created on, and the log lines collected by then are dropped before the next test.
  void TearDown() override {
    Core.reset();
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }
  Messages Validate(const std::string& oldText, const std::string& newText) {
    return ValidateServerSettingsChange(*Core, oldText, newText);
  }
  // The installation folder is on that drive while the scope lives.
  void InstallOnDrive(const std::string& folder) {
    // Starts from the current layout and replaces just the installation folder, so the other paths
    // stay valid for the core. The scope is held by the fixture, not by this function, and so
    // lasts until the fixture is destroyed, after TearDown.
    TInstallLayout layout = GetInstallLayout();
    layout.FInstallDir = folder;
    FDrive.emplace(std::move(layout));
  }

  std::unique_ptr<TCore> Core;
  std::optional<lu_test::TScopedInstallLayout> FDrive;
};

// A bad value that is the same in both texts gives no message; the same value counts once its key
// is new. Messages come in the order of the checks, not of the keys: the links are reported before
// ReportBugPath although the text names them after it. Removing a key is a change too, and its
// default is then checked. A self link gives two messages, as 'a' is both a linked environment and
// a target. A provider with an empty object does not count towards the limit of one.
TEST_F(ServerSettingsChange, OnlyTheChangedKeysAreChecked) {
  const std::string missingBugPath = R"("ReportBugPath": "/no/such/folder")";
  const std::string selfLinked = R"("LinkedEnvironments": {"a": "a"})";
  const struct {
    const char* Name;
    std::string Old;
    std::string New;
    Messages Expected;
  } rows[] = {
      {"OtherKeysOnly", "{" + missingBugPath + ", " + selfLinked + "}",
       "{" + missingBugPath + ", " + selfLinked + R"(, "DefaultEnvironment": "x"})", {}},
      {"AtStartUpEveryKeyCounts", "{}", "{" + missingBugPath + ", " + selfLinked + "}",
       {SelfLink, SelfLinked, "'ReportBugPath' directory /no/such/folder does not exists."}},
      {"EnvironmentsChangedChecksTheLinks", R"({"Environments": ["a"], )" + selfLinked + "}",
       R"({"Environments": ["a", "b"], )" + selfLinked + "}", {SelfLink, SelfLinked}},
      {"CommentLinesAreNoChange", "{" + selfLinked + "}", "// links\n{" + selfLinked + "}", {}},
      {"AnExistingBugFolderPasses", "{}", "{\"ReportBugPath\": \"" + Root() + "\"}", {}},
      // No folder has an empty name.
      {"AnEmptyBugFolder", "{}", R"({"ReportBugPath": ""})", {"'ReportBugPath' directory  does not exists."}},
      {"RemovedBugFolderChecksTheDefault", "{" + missingBugPath + "}", "{}",
       {"'ReportBugPath' directory  does not exists."}},
      {"AChain", "{}", R"({"LinkedEnvironments": {"a": "b", "b": "c"}})",
       {"Cannot link environment 'b' to 'c'. Environment 'b' is already linked to another environment."}},
      {"NoLinks", R"({"LinkedEnvironments": {"a": "b"}})", R"({"LinkedEnvironments": {}})", {}},
      {"TwoProvidersOneEmpty", "{}",
       R"({"ExternalAuthenticationProviders": {"ldap": {"host": "h"}, "saml": {}}})", {}},
      {"TwoProviders", "{}",
       R"({"ExternalAuthenticationProviders": {"azureAd": {"tenant": "t"}, "saml": {"idp": "i"}}})", {Providers}},
      {"OtherProvidersAreNotCounted", "{}",
       R"({"ExternalAuthenticationProviders": {"openid": {"a": 1}, "saml": {"idp": "i"}}})", {}},
      {"ProvidersUnchanged", R"({"ExternalAuthenticationProviders": {"azureAd": {"t": 1}, "saml": {"i": 1}}})",
       R"({"ExternalAuthenticationProviders": {"azureAd": {"t": 1}, "saml": {"i": 1}}, "X": 1})", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(Validate(row.Old, row.New), row.Expected) << row.Name;
}

// Codes are compared within a group, which is a target and the environments linked to it. For test
// and acc linked to prod, acc comes first and holds hr and test1; prod then meets hr again and
// adds sales; test meets sales from prod and test1 from acc. That gives three messages, each
// naming the environment that held the code first. In TwoGroups, sales is in both prod and test
// without a message for that pair, because they belong to different groups.
TEST_F(ServerSettingsChange, LinkedEnvironmentsMayNotShareAnApplicationCode) {
  SetUUIDSeed(FixedUUIDSeed());
  const auto app = [&](const std::vector<std::string>& codes) {
    return lu_test::ApplicationFileWithModules(codes, At("made.lup"));
  };
  Release("prod", {{"p.lup", app({"hr", "sales"})}});
  Release("test", {{"t.lup", app({"sales", "test1"})}});
  Release("acc", {{"a1.lup", app({"hr"})}, {"a2.lup", app({"test1"})}});
  Release("solo", {{"s.lup", app({"sales"})}});
  // The environment that meets the code again, then the one that ran it first.
  const auto shared = [](const std::string& again, const std::string& first, const std::string& code) {
    return "Cannot link environments '" + again + "' and '" + first +
           "'. This would cause a duplicate application code: '" + code + "'";
  };
  const struct {
    const char* Name;
    std::string Links;
    Messages Expected;
  } rows[] = {
      {"CodeOfTheTarget", R"({"test": "prod"})", {shared("test", "prod", "sales")}},
      // A group is visited by name, its target included: acc, prod, test.
      {"CodesOfTwoLinked", R"({"test": "prod", "acc": "prod"})",
       {shared("prod", "acc", "hr"), shared("test", "prod", "sales"), shared("test", "acc", "test1")}},
      // Groups in ascending order of their targets.
      {"TwoGroups", R"({"test": "solo", "acc": "prod"})",
       {shared("prod", "acc", "hr"), shared("test", "solo", "sales")}},
      {"DistinctCodes", R"({"acc": "solo"})", {}},
      // An environment without a release has no applications yet.
      {"NoReleaseYet", R"({"new": "prod", "test": "none"})", {}},
      // A self link shares nothing: only its own message.
      {"SelfLink", R"({"prod": "prod"})",
       {"Cannot link environment 'prod' to oneself.",
        "Cannot link environment 'prod' to 'prod'. Environment 'prod' is already linked to another environment."}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    const Messages messages = Validate("{}", R"({"LinkedEnvironments": )" + row.Links + "}");
    // Must be an ASSERT: the loop below indexes row.Expected by the number of messages, so a
    // surplus message would read past its end.
    ASSERT_EQ(messages.size(), row.Expected.size());
    // Compares the beginning only, so the text that may follow the quoted code is left open.
    for (size_t i = 0; i < messages.size(); ++i) EXPECT_THAT(messages[i], StartsWith(row.Expected[i])) << i;
  }
  // The releases are read only when the links or the environments change.
  const std::string links = R"({"LinkedEnvironments": {"test": "prod"}})";
  // With equal texts even links that do share a code give no message. The next call leaves the
  // links as they are and adds Environments, which is enough to have them checked again.
  EXPECT_EQ(Validate(links, links), Messages{});
  EXPECT_EQ(Validate(links, R"({"Environments": ["prod", "test"], "LinkedEnvironments": {"test": "prod"}})"),
            Messages{shared("test", "prod", "sales")});
}

// A linked environment whose release cannot be read ends the check with the reading's error.
TEST_F(ServerSettingsChange, AReleaseThatCannotBeReadFailsTheCheck) {
  SetUUIDSeed(FixedUUIDSeed());
  const auto app = [&](const std::vector<std::string>& codes) {
    return lu_test::ApplicationFileWithModules(codes, At("made.lup"));
  };
  Release("solo", {{"s.lup", app({"sales"})}});
  // Both files carry the code x inside one release. That is an error of the release itself and is
  // thrown, unlike a code shared between two environments, which becomes a message in the list.
  Release("twice", {{"x.lup", app({"x"})}, {"y.lup", app({"x"})}});
  // The environment's reference names a commit, not a release's tag.
  const std::string commit = lu_test::WriteCommit(Root(), {{"c.lup", app({"c"})}});
  lu_test::Git({"--git-dir", Root() + "repo.git", "update-ref", "refs/tags/luenv/notag", commit});
  const struct {
    const char* Name;
    std::string Links;
    std::string Error;
  } rows[] = {
      {"NotARelease", R"({"notag": "solo"})", "Error: Git: "},
      {"CodeTwiceInOneRelease", R"({"twice": "solo"})", "Duplicate application codes in 'x.lup' and 'y.lup'."},
  };
  for (const auto& row : rows) {
    EXPECT_THAT(
        lu_test::ErrorText<std::exception>([&] { Validate("{}", R"({"LinkedEnvironments": )" + row.Links + "}"); }),
        StartsWith(row.Error))
        << row.Name;
  }
}

// The drive letter decides and its case does not matter: c:\scope matches C:/lumora/, while
// D:/scope does not. The prefix //?/ is taken off before the comparison, as it would otherwise
// hide the drive. An empty path passes, so the key can be removed again.
TEST_F(ServerSettingsChange, TheScopePathMustBeOnTheInstallationDisk) {
  InstallOnDrive("C:/lumora/");
  const std::string disk = "'ServerScopePath' must be on the same disk as the installation directory ('C:/lumora/')";
  const struct {
    const char* Name;
    std::string Old;
    std::string New;
    Messages Expected;
  } rows[] = {
      {"OtherDrive", "{}", R"({"ServerScopePath": "D:/scope"})", {disk}},
      {"SameDriveInLowerCase", "{}", R"({"ServerScopePath": "c:\\scope"})", {}},
      {"LongPathPrefixRemoved", "{}", R"({"ServerScopePath": "//?/C:/scope"})", {}},
      {"Unchanged", R"({"ServerScopePath": "D:/scope"})", R"({"ServerScopePath": "D:/scope"})", {}},
      // Removing the key checks the default, which is empty.
      {"Removed", R"({"ServerScopePath": "D:/scope"})", "{}", {}},
  };
  for (const auto& row : rows) EXPECT_EQ(Validate(row.Old, row.New), row.Expected) << row.Name;
}

// A text that cannot be parsed throws instead of adding a message, and the old text is held to
// this as strictly as the new one: in the second call it is the old text that is an array.
TEST_F(ServerSettingsChange, TextsThatAreNoObjectsThrow) {
  EXPECT_THAT(lu_test::ErrorText<JsonError>([&] { Validate("{}", "{\"a\": 1,}"); }),
              StartsWith("JSON parsing failed at position "));
  EXPECT_EQ(lu_test::ErrorText<JsonError>([&] { Validate("[]", "{}"); }), "Expected JSON object.");
}

// Values are compared after parsing, so spacing and comment lines make no difference, and presence
// counts by itself. A key that both texts lack is unchanged, even when the texts differ elsewhere.
TEST(SettingChanged, PresenceAndText) {
  const struct {
    const char* Name;
    std::string Old;
    std::string New;
    bool Changed;
  } rows[] = {
      {"Added", "{}", R"({"k": 1})", true},
      {"Removed", R"({"k": 1})", "{}", true},
      {"Same", R"({"k": [1, 2]})", R"({ "k" : [1,2] })", false},
      {"OtherValue", R"({"k": "1"})", R"({"k": "2"})", true},
      // Compared as texts: the string "1" and the number 1 read the same.
      {"StringAndNumber", R"({"k": "1"})", R"({"k": 1})", false},
      {"AbsentInBoth", R"({"a": 1})", R"({"b": 2})", false},
      {"CommentLines", "// old\n{\"k\": 1}", "{\n  // new\n  \"k\": 1\n}", false},
  };
  for (const auto& row : rows) EXPECT_EQ(SettingChanged("k", row.Old, row.New), row.Changed) << row.Name;
}

}  // namespace
}  // namespace DudizezAzevoz
