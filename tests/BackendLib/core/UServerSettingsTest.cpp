/*
 * Checks TServerSettings from the loading of its JSON text to the getters that fill in secrets.
 * Load reads each known key into a member of its own type; a value that does not fit leaves the
 * default and logs a warning, and loading goes on. References to credentials are kept as written
 * while loading and are replaced when a getter is called with a credential store. Most tests
 * therefore load a text through LoadLogging and compare both the log lines and the members. Since
 * an object takes one load, each case works on a fresh object.
 */
#include "core/UServerSettings.h"

#include "UEnumTables.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UCredentialStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <type_traits>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// These three build the complete log lines, so the tests match them in full. A value from the
// settings that slipped into a line would make the comparison fail, which matters for keys that
// hold passwords.
std::string Invalid(const std::string& key) { return "Warning: ServerSettings.json: invalid value for '" + key + "'."; }
std::string Unrecognised(const std::string& key) {
  return "Warning: ServerSettings.json: unrecognised key '" + key + "'.";
}
std::string Forbidden(const std::string& key) {
  return "Error: Key '" + key + "' cannot be used with the Credential Store.";
}

// The log lines of one load of text into fresh settings.
std::vector<std::string> LoadLogging(TServerSettings& settings, const std::string& text, bool skipProviderChecks = true) {
  // Takes the lines left by earlier work and drops them, so that the result holds nothing but the
  // lines of this load. The default of skipProviderChecks leaves providers that are no objects
  // alone; a test of those checks has to pass false.
  TakeCollectedLogMessages();
  settings.Load(text, skipProviderChecks);
  return TakeCollectedLogMessages();
}

// A member's value as the table below writes it.
template <class T>
std::string Text(const T& v) {
  // Enums are recognised by having an EnumName overload, so a new enum needs no branch here. A
  // member of any other new type ends in the static_assert and does not compile until it gets a
  // branch of its own.
  if constexpr (requires { EnumName(v); }) {
    return EnumName(v);
  } else if constexpr (std::is_same_v<T, bool>) {
    return v ? "true" : "false";
  } else if constexpr (std::is_same_v<T, int32_t>) {
    return std::to_string(v);
  } else if constexpr (std::is_same_v<T, std::optional<bool>>) {
    // Keeps a third state apart from false, so that the table can tell a setting that was never
    // given from one that was switched off.
    return v ? Text(*v) : "unset";
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    // Brackets around each element keep the borders visible: one element "a b" and two elements
    // "a" and "b" give different texts.
    std::string text;
    for (const std::string& s : v) text += "[" + s + "]";
    return text;
  } else if constexpr (std::is_same_v<T, TStringMap>) {
    std::string text;
    for (const auto& [key, value] : v) text += key + "=" + value + ";";
    return text;
  } else {
    static_assert(std::is_same_v<T, std::string>);
    return v;
  }
}

// One key: a value of its type and what the member then holds, the member's default, and a value of
// another type, which must leave the default and warn.
struct TKeyCase {
  const char* key;
  std::string good;
  std::string goodText;
  std::string defaultText;
  std::string wrong;
  // A plain function pointer, which keeps the rows free of templates although the members differ
  // in type. It works because the lambdas in the table capture nothing.
  std::string (*member)(const TServerSettings&);
};

// Turns a member's name into a function that reads this member and formats it with Text, whose
// overload for the type is chosen at compile time. A misspelt member therefore fails to compile.
#define LU_MEMBER(Member) [](const TServerSettings& s) { return Text(s.Member); }

// The wrong values sit close to the valid ones. 2147483648 is one more than a 32-bit integer
// holds, 7.0 is refused although it is whole, and enum names must match in case, so "Memory" fails
// where "memory" passes. One wrong element spoils a list: ["prod", 2] leaves Environments empty,
// not [prod]. Members that hold JSON keep it as compact text in the order of the file, whereas
// string maps come out sorted by key with numbers turned into text, as CustomData shows with level
// before support. A new setting needs a row here to be covered.
const TKeyCase KeyCases[] = {
    {"DefaultEnvironment", R"("test")", "test", "production", "1", LU_MEMBER(DefaultEnvironment)},
    {"Environments", R"(["prod", "test"])", "[prod][test]", "", R"(["prod", 2])", LU_MEMBER(Environments)},
    {"LinkedEnvironments", R"({"b": "a", "c": "a"})", "b=a;c=a;", "", R"({"b": ["a"]})",
     LU_MEMBER(LinkedEnvironments)},
    {"CredentialStore", R"({"Type": "File", "Retries": 2})", "Retries=2;Type=File;", "", R"("File")",
     LU_MEMBER(CredentialStore)},
    {"SharedDataRoot", R"("../shared")", "../shared", "", "true", LU_MEMBER(SharedDataRoot)},
    {"ServerScopePath", R"("/srv/scope")", "/srv/scope", "", "null", LU_MEMBER(ServerScopePath)},
    {"DevDatasetPath", R"("sets")", "sets", "", "{}", LU_MEMBER(DevDatasetPath)},
    {"ReportBugPath", R"("bugs/")", "bugs/", "", "[]", LU_MEMBER(ReportBugPath)},
    {"IssueTrackerIssueUrl", R"("http://t/rest/api/2/issue/")", "http://t/rest/api/2/issue/", "", "3",
     LU_MEMBER(IssueTrackerIssueUrl)},
    {"SendMailReportId", R"("east")", "east", "", "7", LU_MEMBER(SendMailReportId)},
    {"SendMailReportTo", R"("ops@example.org")", "ops@example.org", "", "false", LU_MEMBER(SendMailReportTo)},
    {"SendMailReportOnSuccess", "false", "false", "true", R"("false")", LU_MEMBER(SendMailReportOnSuccess)},
    {"MailSettings", R"({"SMTP": "mx", "port": 25})", R"({"SMTP":"mx","port":25})", "{}", R"("mx")",
     LU_MEMBER(MailSettings)},
    {"EnableAttrLog", "false", "false", "unset", "0", LU_MEMBER(EnableAttrLog)},
    {"SendTelemetryData", "false", "false", "true", "1", LU_MEMBER(SendTelemetryData)},
    {"TelemetryDestination", R"("memory")", "tdMemory", "tdServer", R"("Memory")", LU_MEMBER(TelemetryDestination)},
    {"TelemetryEnvironment", R"("dev")", "teDev", "teProduction", "0", LU_MEMBER(TelemetryEnvironment)},
    {"SharedDataMaxAgeHours", "0", "0", "12", "1.5", LU_MEMBER(SharedDataMaxAgeHours)},
    {"DelayCacheMinutes", "-3", "-3", "0", R"("5")", LU_MEMBER(DelayCacheMinutes)},
    {"KeepInstancesOk", "5", "5", "2", "2147483648", LU_MEMBER(KeepInstancesOk)},
    {"KeepInstancesError", "-1", "-1", "1", "true", LU_MEMBER(KeepInstancesError)},
    {"AutocleanStaleUsers", "true", "true", "false", "1", LU_MEMBER(AutocleanStaleUsers)},
    {"AutocleanWorkspaceCachesDays", "7", "7", "30", "7.0", LU_MEMBER(AutocleanWorkspaceCachesDays)},
    {"DisallowLargeDataExports", "true", "true", "false", R"("yes")", LU_MEMBER(DisallowLargeDataExports)},
    {"MaxPagesPDF", "3", "3", "150", "null", LU_MEMBER(MaxPagesPDF)},
    {"DisallowedExtensions", R"(["exe", "bat"])", "[exe][bat]", "", R"("exe")", LU_MEMBER(DisallowedExtensions)},
    {"GenericScriptHandlers", R"({"py": "/usr/bin/python3"})", "py=/usr/bin/python3;", "", R"({"py": 3})",
     LU_MEMBER(GenericScriptHandlers)},
    {"SessionTimeout", "30", "30", "0", R"("30")", LU_MEMBER(SessionTimeout)},
    {"FeatureMode", R"("beta")", "beta", "", "[]", LU_MEMBER(FeatureMode)},
    {"DeveloperMode", R"("wizard")", "dmWizard", "dmInternal", R"("dmWizard")", LU_MEMBER(DeveloperMode)},
    {"EndUserConsentMessageHtml", R"("<b>ok</b>")", "<b>ok</b>", "", "{}", LU_MEMBER(EndUserConsentMessageHtml)},
    {"SuperAdminTotpEnabled", "true", "true", "false", "1", LU_MEMBER(SuperAdminTotpEnabled)},
    {"AutoLogin", R"("both")", "alBoth", "alNone", R"("Both")", LU_MEMBER(AutoLogin)},
    {"UseEdgeActivitySliders", "true", "true", "false", R"("true")", LU_MEMBER(UseEdgeActivitySliders)},
    {"UseNonProductionBanner", "true", "true", "false", "null", LU_MEMBER(UseNonProductionBanner)},
    {"ShowExportApplicationStructure", "true", "true", "false", "0", LU_MEMBER(ShowExportApplicationStructure)},
    {"OverrideApplicationSettings", R"({"a": {"b": 1}})", R"({"a":{"b":1}})", "{}", R"("{}")",
     LU_MEMBER(OverrideApplicationSettings)},
    {"DefaultOrganizationCode", R"("org1")", "org1", "", "1", LU_MEMBER(DefaultOrganizationCode)},
    {"ExternalAuthenticationProviders", R"({"saml": {"url": "u"}})", R"({"saml":{"url":"u"}})", "{}", "[]",
     LU_MEMBER(ExternalAuthenticationProviders)},
    {"VentrixUrl", R"("https://tenant.example/")", "https://tenant.example/", "https://api.ventrix.io", "5",
     LU_MEMBER(VentrixUrl)},
    {"VentrixAppToken", R"({"credential": "ventrix"})", R"({"credential":"ventrix"})", "", "42",
     LU_MEMBER(VentrixAppToken)},
    {"CustomData", R"({"support": "help@example.org", "level": 2})", "level=2;support=help@example.org;", "",
     R"(["help"])", LU_MEMBER(CustomData)},
};

#undef LU_MEMBER

// Uses three objects for each key, because Load can't be repeated on one. The key is the only one
// in its text, so the empty log also proves that it is recognised, and the single warning can come
// from nothing but its value.
TEST(ServerSettings, EveryKeyReadsItsTypeAndWarnsOtherwise) {
  for (const TKeyCase& c : KeyCases) {
    const std::string key = c.key;
    TServerSettings fresh;
    EXPECT_EQ(c.member(fresh), c.defaultText) << key;

    TServerSettings good;
    EXPECT_THAT(LoadLogging(good, "{\"" + key + "\": " + c.good + "}"), IsEmpty()) << key;
    EXPECT_EQ(c.member(good), c.goodText) << key;

    TServerSettings wrong;
    EXPECT_THAT(LoadLogging(wrong, "{\"" + key + "\": " + c.wrong + "}"), ElementsAre(Invalid(key))) << key;
    EXPECT_EQ(c.member(wrong), c.defaultText) << key;
  }
}

// Warnings for unknown keys and for bad values share one sequence, that of the file. Neither kind
// stops the load: SessionTimeout is the last key, after four that were refused, and is still read.
// The value of the unknown password key does not appear in its warning.
TEST(ServerSettings, UnknownKeysWarnInFileOrderAndTheRestIsRead) {
  TServerSettings settings;
  // Keys compare exactly; a withdrawn key is as unknown as a typing error.
  EXPECT_THAT(LoadLogging(settings, R"({"ldap": {}, "DefaultEnvironment": "test", "maxpagespdf": 3,
                                        "password": "hunter2", "MaxPagesPDF": "x", "SessionTimeout": 5})"),
              ElementsAre(Unrecognised("ldap"), Unrecognised("maxpagespdf"), Unrecognised("password"),
                          Invalid("MaxPagesPDF")));
  EXPECT_EQ(settings.DefaultEnvironment, "test");
  EXPECT_EQ(settings.MaxPagesPDF, 150);
  EXPECT_EQ(settings.SessionTimeout, 5);
}

// The text is taken as a whole or not at all: in several cases DefaultEnvironment is complete
// before the error and still keeps its default. Positions count from zero. The truncated text has
// 69 characters, so position 69 is just past its end, where the closing brace was expected; in
// trailingComma, position 31 is the brace after the comma and the line break. The duplicate-key
// message names the key and not its value.
TEST(ServerSettings, TextThatIsNoObjectWarnsOnceAndKeepsTheDefaults) {
  const struct {
    const char* name;
    std::string text;
    std::string warning;
  } cases[] = {
      {"truncated", R"({"DefaultEnvironment": "test", "MailSettings": {"password": "hunter2")",
       "Warning: ServerSettings.json: JSON parsing failed at position 69: Missing a comma or '}' after an object "
       "member. The defaults apply."},
      {"array", R"(["DefaultEnvironment"])",
       "Warning: ServerSettings.json: Expected JSON object. The defaults apply."},
      {"text", R"("hunter2")", "Warning: ServerSettings.json: Expected JSON object. The defaults apply."},
      {"trailingComma", "{\"DefaultEnvironment\": \"test\",\n}",
       "Warning: ServerSettings.json: JSON parsing failed at position 31: Missing a name for object member. The "
       "defaults apply."},
      {"repeatedKey", R"({"DefaultEnvironment": "test", "DefaultEnvironment": "hunter2"})",
       "Warning: ServerSettings.json: JSON parsing failed, cannot have duplicate keys: DefaultEnvironment. The "
       "defaults apply."},
  };
  for (const auto& c : cases) {
    TServerSettings settings;
    EXPECT_THAT(LoadLogging(settings, c.text), ElementsAre(c.warning)) << c.name;
    EXPECT_EQ(settings.DefaultEnvironment, "production") << c.name;
    EXPECT_EQ(settings.MailSettings, "{}") << c.name;
    // The text is kept even when nothing could be read from it, so a caller can still get at what
    // the file contained.
    EXPECT_EQ(settings.OriginalJsonText(), c.text) << c.name;
  }
}

// A text with nothing left after its comments are removed means that nothing is configured. It
// must be told apart from a broken text, as both leave the defaults but only the broken one warns.
TEST(ServerSettings, EmptyOrCommentOnlyTextIsNoWarning) {
  for (const std::string text : {"", " \r\n", "// nothing configured yet\r\n"}) {
    TServerSettings settings;
    EXPECT_THAT(LoadLogging(settings, text), IsEmpty()) << text;
    EXPECT_EQ(settings.DefaultEnvironment, "production");
  }
}

TEST(ServerSettings, CommentLinesAreIgnoredAndTheOriginalTextKept) {
  // Covers line breaks with a carriage return, comments before and inside the object, and a double
  // slash within a value. Bogus would give a warning if its line were read, so the empty log shows
  // that it is skipped.
  const std::string text =
      "// installation east\r\n"
      "{\r\n"
      "  // \"DefaultEnvironment\": \"old\",\r\n"
      "  \"DefaultEnvironment\": \"test\",\r\n"
      "\t// \"Bogus\": 1,\r\n"
      "  \"VentrixUrl\": \"https://tenant.example//api\"\r\n"
      "}\r\n";
  TServerSettings settings;
  EXPECT_THAT(LoadLogging(settings, text), IsEmpty());
  EXPECT_EQ(settings.DefaultEnvironment, "test");
  EXPECT_EQ(settings.VentrixUrl, "https://tenant.example//api");
  EXPECT_EQ(settings.OriginalJsonText(), text);
}

// The stored original text serves as the mark of an earlier load, and the assertion looks at it
// before anything is changed. That is why the value from the first load is still there after the
// refused second one.
TEST(ServerSettings, LoadsOncePerObject) {
  TServerSettings settings;
  LoadLogging(settings, R"({"DefaultEnvironment": "test"})");
  EXPECT_THAT(lu_test::AssertionLine([&] { settings.Load("{}", true); }),
              HasSubstr("Assertion failed: FOriginalJsonText.empty()"));
  EXPECT_EQ(settings.DefaultEnvironment, "test");
}

// A secret named for a reader that shows or sends its values as written must not be handed to it.
TEST(ServerSettings, CredentialReferencesOnlyUnderTheirKeys) {
  TServerSettings settings;
  // Whether a reference is allowed depends on the key that holds it, at any depth: password,
  // clientIdentifier and bindCredentials may have one, while SMTP and tenant may not. The log line
  // names the innermost key, and the lines follow the order of the file. A reference under an
  // allowed key whose own value is no text, like the 7 here, counts as an invalid value instead.
  EXPECT_THAT(LoadLogging(settings, R"({
      "SendMailReportTo": {"credential": "to"},
      "MailSettings": {"SMTP": {"credential": "smtp"}, "password": {"credential": "mail"}, "from": "a@b"},
      "CustomData": {"api": {"credential": "api-key"}, "api2": "credential:api-key"},
      "Environments": ["prod", {"credential": "env"}],
      "ExternalAuthenticationProviders": {"azureAd": {"clientIdentifier": {"credential": "aad"},
                                                      "tenant": {"credential": "tenant"}},
                                          "ldap": {"bindCredentials": {"credential": "bind"}}},
      "VentrixAppToken": {"credential": "ventrix"},
      "CredentialStore": {"Type": "File", "password": {"credential": 7}}
    })"),
              ElementsAre(Forbidden("SendMailReportTo"), Forbidden("SMTP"), Forbidden("api"),
                          Forbidden("Environments"), Forbidden("tenant"), Invalid("password")));
  // A refused reference is removed and the rest of its parent stays, so MailSettings loses SMTP
  // but keeps password and from. Where the reference was the whole value, the member keeps its
  // default.
  EXPECT_EQ(settings.SendMailReportTo, "");
  EXPECT_EQ(settings.MailSettings, R"({"password":{"credential":"mail"},"from":"a@b"})");
  // A reference is an object with the key credential. The text "credential:api-key" merely looks
  // like one and is kept as an ordinary string.
  EXPECT_EQ(settings.CustomData, (TStringMap{{"api2", "credential:api-key"}}));
  // The reference alone is dropped from the list and prod stays, unlike an element of a wrong
  // type, which costs the whole list.
  EXPECT_THAT(settings.Environments, ElementsAre("prod"));
  EXPECT_EQ(settings.ExternalAuthenticationProviders,
            R"({"azureAd":{"clientIdentifier":{"credential":"aad"}},"ldap":{"bindCredentials":{"credential":"bind"}}})");
  EXPECT_EQ(settings.VentrixAppToken, R"({"credential":"ventrix"})");
  // A key that is no text names no secret: the reference is dropped rather than shown as the secret.
  EXPECT_EQ(settings.CredentialStore, (TStringMap{{"Type", "File"}}));
}

// The token's key names the integration whatever its value, which the test never reads; a value
// refused when the settings were read still counts.
TEST(ServerSettings, TheVentrixAppTokenIsTheKeyWhateverItsValue) {
  const struct {
    const char* name;
    const char* text;
    bool has;
  } rows[] = {
      {"EmptyText", R"({"VentrixAppToken": ""})", true},
      {"Number", R"({"VentrixAppToken": 5})", true},
      {"Null", R"({"VentrixAppToken": null})", true},
      {"CommentedOut", "{\n// \"VentrixAppToken\": \"x\"\n}", false},
      {"NoKey", "{}", false},
      {"Nothing", "", false},
      {"NoObject", R"(["VentrixAppToken"])", false},
  };
  // The log is ignored here on purpose, since the rows with a number and with an array do give
  // warnings. In the array the name is an element and not a key, so it does not count, nor does a
  // key inside a comment.
  for (const auto& row : rows) {
    TServerSettings settings;
    LoadLogging(settings, row.text);
    EXPECT_EQ(settings.HasVentrixAppToken(), row.has) << row.name;
  }
}

// With the checks on, a provider that is no object is removed and reported under its dotted path,
// while its neighbour azureAd stays. With the checks skipped, the same text passes through
// unchanged and without a warning.
TEST(ServerSettings, ProviderChecksDropProvidersThatAreNoObject) {
  const std::string text = R"({"ExternalAuthenticationProviders": {"saml": "on", "azureAd": {"tenant": "t"}}})";
  TServerSettings checked;
  EXPECT_THAT(LoadLogging(checked, text, false), ElementsAre(Invalid("ExternalAuthenticationProviders.saml")));
  EXPECT_EQ(checked.ExternalAuthenticationProviders, R"({"azureAd":{"tenant":"t"}})");
  TServerSettings skipped;
  EXPECT_THAT(LoadLogging(skipped, text, true), IsEmpty());
  EXPECT_EQ(skipped.ExternalAuthenticationProviders, R"({"saml":"on","azureAd":{"tenant":"t"}})");
}

// The getters over a plain store file, as an installation with "Type": "File" has it.
class ServerSettingsGetters : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // The store's file may carry comment lines as well. The escaped quotes in mail test that a
    // secret is decoded before it is handed out, and count holds a number so that the refusal of
    // values that are no strings can be reached.
    WriteFile(At("credential_store.json"),
              "// the test installation's secrets\n"
              R"({"mail": "s3cret \"pw\"", "aad": "client-7", "bind": "cn=x", "count": 3})");
    FStore.SetPath(At("credential_store.json"));
    // The log stays empty although one reference names a key that the store lacks and another
    // names a number. Loading is given no store, so such mistakes surface only when a getter asks
    // for the value.
    EXPECT_THAT(LoadLogging(FSettings, R"({
        "MailSettings": {"SMTP": "mx.example.org", "port": 587, "tls": true, "password": {"credential": "mail"},
                         "BaseUrlOverride": "https://lumora.example/"},
        "ExternalAuthenticationProviders": {
          "azureAd": {"tenant": "t", "clientIdentifier": {"credential": "aad"}, "groups": ["a", "b"]},
          "ldap": {"servers": [{"bindCredentials": {"credential": "bind"}}]},
          "saml": {"url": "https://idp.example/"},
          "broken": {"password": {"credential": "missing"}},
          "numeric": {"password": {"credential": "count"}}
        }})"),
                IsEmpty());
  }

  TCredentialStoreFile FStore;
  TServerSettings FSettings;
};

// The settings come back as a flat map of strings, with 587 and true turned into text and the
// password replaced by the secret itself, its quotes unescaped.
TEST_F(ServerSettingsGetters, MailSettingsResolveTheirReferences) {
  EXPECT_EQ(FSettings.GetMailSettings(FStore), (TStringMap{{"BaseUrlOverride", "https://lumora.example/"},
                                                           {"SMTP", "mx.example.org"},
                                                           {"password", "s3cret \"pw\""},
                                                           {"port", "587"},
                                                           {"tls", "true"}}));
  // Without mail settings nothing is asked of the store, so even no store at all answers.
  TServerSettings none;
  // Stands for an installation without a usable store: it answers a request with an exception.
  // Passing it in thus shows whether a getter asked the store at all.
  TCredentialStoreInvalid invalid;
  EXPECT_EQ(none.GetMailSettings(invalid), TStringMap{});
  EXPECT_EQ(ErrorText<lu::exception>([&] { FSettings.GetMailSettings(invalid); }),
            "No credential store configured. Please set one in the server settings.");
}

// The replacement reaches through objects and arrays: the reference below ldap sits in an object
// inside a list. Everything that is no reference keeps its place and its type. A provider that is
// not configured gives an empty object instead of an error, and names compare exactly, so AZUREAD
// finds nothing.
TEST_F(ServerSettingsGetters, ProvidersResolveTheirReferencesAtAnyDepth) {
  const struct {
    const char* name;
    std::string json;
  } cases[] = {
      {"azureAd", R"({"tenant":"t","clientIdentifier":"client-7","groups":["a","b"]})"},
      {"ldap", R"({"servers":[{"bindCredentials":"cn=x"}]})"},
      {"saml", R"({"url":"https://idp.example/"})"},
      {"integratedWindowsAuthentication", "{}"},
      {"AZUREAD", "{}"},
  };
  for (const auto& c : cases) EXPECT_EQ(FSettings.GetExternalAuthenticationProvider(c.name, FStore), c.json) << c.name;
  // The store's refusals reach the caller, naming the key and never a secret.
  EXPECT_EQ(ErrorText<lu::exception>([&] { FSettings.GetExternalAuthenticationProvider("broken", FStore); }),
            "Credential for 'missing' not loaded because it does not exist in the key store file.");
  EXPECT_EQ(ErrorText<lu::exception>([&] { FSettings.GetExternalAuthenticationProvider("numeric", FStore); }),
            "Credential for 'count' not loaded because it is not a string value.");
  // A provider without references needs no store.
  TCredentialStoreInvalid invalid;
  // References are resolved for the requested provider alone, so the ones that fail under broken
  // and numeric do not get in the way of saml.
  EXPECT_EQ(FSettings.GetExternalAuthenticationProvider("saml", invalid), R"({"url":"https://idp.example/"})");
}

}  // namespace
}  // namespace DudizezAzevoz
