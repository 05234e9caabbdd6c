/*
 * Generates locale files from a set of text keys and checks their names, contents and the errors
 * for unusable settings. A test sets up a temporary workspace, writes ApplicationSettings.json and
 * any files that should already exist, calls GenerateLocales and reads the results back. What lies
 * on disk beforehand matters, since existing translations are merged into the new files. The last
 * test has Python parse and write the same object again and compares the bytes.
 */
#include "dataserver/ULocaleGeneration.h"

#include "core/UCore.h"
#include "json/UJSONRoutines.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "translation/USoftwareLocales.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::HasSubstr;

// A core in the workspace "alice/ws1"; files are read and written below its resources folder.
struct TLocaleWorkspace {
  TLocaleWorkspace() {
    Core->UserSession.SuperAdminUserName = "alice";
    lu_test::SelectWorkspace(*Core, "alice/ws1");
    std::filesystem::create_directories(Resources());
  }
  std::string Resources() const { return Core->ResourcesPath(); }
  // Creates missing parent folders, so "locales/software/xx.json" can be the first file written,
  // and replaces an existing file. Binary mode keeps the bytes as given.
  void Write(const std::string& name, const std::string& text) const {
    const std::filesystem::path file(Resources() + name);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Resources() + name); }
  // A missing file reads as "", just like an empty one; use Exists where the difference matters.
  std::string Read(const std::string& name) const {
    std::ifstream in(Resources() + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Takes the members without the braces: "" gives "{}", an object that lacks supportedLocales.
  void Settings(const std::string& locales) const { Write("ApplicationSettings.json", "{" + locales + "}"); }

  // The order of these three members matters: Root is built from Folder and Core from Root. They
  // are destroyed in reverse, so the core is gone before the temporary folder is removed.
  QTemporaryDir Folder;
  std::string Root = Folder.path().toStdString() + "/";
  std::unique_ptr<TCore> Core = lu_test::MakeCoreAt(Root, atWebLive);
};

// The values are empty, so a text such as "Bye" in a generated en.json can only come from the key.
const TLocaleTexts HelloBye = {{"Bye", ""}, {"Hello", ""}};

TEST(LocaleGeneration, BadSettingsFailInOrderAndKeepEarlierFiles) {
  struct Row {
    std::string Settings;
    std::string Error;
    // The locale files expected afterwards. With ["en", 3, "nl"], en.json is already written when
    // the 3 is met, and nl.json is never reached; a bad code such as "../x" fails before en.json
    // is written.
    std::vector<std::string> Written;
  };
  const std::vector<Row> rows = {
      {"", "Cannot generate translations if 'supportedLocales' is not defined in application settings.", {}},
      {R"("supportedLocales": "en")", "Supported locales should be an array", {}},
      {R"("supportedLocales": [])", "There should be at least one supported locale in your application settings.", {}},
      {R"("supportedLocales": ["en", 3, "nl"])", "Supported locales should be strings.", {"locales/en.json"}},
      // Codes become file names: all are checked before anything is written.
      {R"("supportedLocales": ["en", "../x"])", "Invalid locale code: ../x", {}},
      {R"("supportedLocales": ["en", "a/b"])", "Invalid locale code: a/b", {}},
      {R"("supportedLocales": ["en", ""])", "Invalid locale code: ", {}},
      {R"("supportedLocales": ["pt-BR", "zz_1"])", "(no exception)", {"locales/pt-BR.json", "locales/zz_1.json"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Settings);
    // A new workspace for each row, so files of an earlier row cannot be mistaken for this one's.
    TLocaleWorkspace workspace;
    workspace.Settings(row.Settings);
    EXPECT_EQ(ErrorText([&] { GenerateLocales(*workspace.Core, HelloBye); }), row.Error);
    for (const char* file : {"locales/en.json", "locales/nl.json", "locales/pt-BR.json", "locales/zz_1.json"}) {
      const bool expected = std::find(row.Written.begin(), row.Written.end(), file) != row.Written.end();
      EXPECT_EQ(workspace.Exists(file), expected) << file;
    }
    EXPECT_FALSE(std::filesystem::exists(workspace.Root + "workspaces/alice/x.json"));
  }
}

// The core hands over settings that are missing or no JSON object as an empty object.
TEST(LocaleGeneration, SettingsThatAreNoObjectHaveNoLocales) {
  // A null pointer stands for no settings file at all. The list type is spelled out because string
  // literals of different lengths and nullptr have no common type to deduce.
  for (const char* settings : std::initializer_list<const char*>{"[1]", "not json", nullptr}) {
    TLocaleWorkspace workspace;
    if (settings != nullptr) workspace.Write("ApplicationSettings.json", settings);
    EXPECT_EQ(ErrorText([&] { GenerateLocales(*workspace.Core, HelloBye); }),
              "Cannot generate translations if 'supportedLocales' is not defined in application settings.");
    EXPECT_FALSE(workspace.Exists("locales"));
  }
}

TEST(LocaleGeneration, TranslationsSurviveAndUnusedKeysGo) {
  TLocaleWorkspace workspace;
  workspace.Settings(R"("supportedLocales": ["en", "nl"])");
  // Starting without files, English takes the key as its text, while Dutch gets an empty text to
  // be filled in.
  GenerateLocales(*workspace.Core, HelloBye);
  EXPECT_EQ(workspace.Read("locales/en.json"), "{\n    \"Bye\": \"Bye\",\n    \"Hello\": \"Hello\"\n}");
  EXPECT_EQ(workspace.Read("locales/nl.json"), "{\n    \"Bye\": \"\",\n    \"Hello\": \"\"\n}");
  // The official locales have no software file.
  EXPECT_FALSE(workspace.Exists("locales/software"));

  // By hand: Dutch for Hello, an English wording of its own; then Bye is no longer used.
  workspace.Write("locales/nl.json", "{\n    // translated by hand\n    \"Bye\": \"Doei\",\n    \"Hello\": \"Hallo\"\n}");
  workspace.Write("locales/en.json", R"({"Bye": "Bye", "Hello": "Hi"})");
  // Bye is dropped although it had a translation. Hello keeps "Hallo" and "Hi", so the English key
  // does not overwrite a changed wording. The comment line in nl.json is accepted on reading but
  // not written back.
  GenerateLocales(*workspace.Core, {{"Hello", ""}});
  EXPECT_EQ(workspace.Read("locales/nl.json"), "{\n    \"Hello\": \"Hallo\"\n}");
  EXPECT_EQ(workspace.Read("locales/en.json"), "{\n    \"Hello\": \"Hi\"\n}");
}

TEST(LocaleGeneration, LocalesTheProgramDoesNotTranslateGetSoftwareFiles) {
  TLocaleWorkspace workspace;
  // The files for "en" and "EN" differ only in case, so this test needs a file system that tells
  // them apart.
  workspace.Settings(R"("supportedLocales": ["en", "xx", "EN"])");
  // One key the program knows, already translated, and one it does not know.
  workspace.Write("locales/software/xx.json", R"({"!!NOT_LOGGED_IN": "Xnot logged in", "gone": "old"})");
  GenerateLocales(*workspace.Core, HelloBye);
  const TLocaleTexts english = BuiltInEnglishTexts();
  // Guards the comparisons below, which would mean little with an empty map.
  ASSERT_FALSE(english.empty());
  // Only "en" exactly fills in the keys; "EN" is a locale of its own that the program does not translate.
  EXPECT_EQ(workspace.Read("locales/EN.json"), "{\n    \"Bye\": \"\",\n    \"Hello\": \"\"\n}");
  EXPECT_FALSE(workspace.Exists("locales/software/en.json"));
  const TLocaleTexts xx = ParseJSONToStringMap(workspace.Read("locales/software/xx.json"));
  const TLocaleTexts capitals = ParseJSONToStringMap(workspace.Read("locales/software/EN.json"));
  const TLocaleTexts templ = ParseJSONToStringMap(workspace.Read("locales/software/template.json"));
  EXPECT_EQ(templ, english);
  // Equal sizes show that "gone" was removed and the missing keys were added; those come without a
  // text, as "!!ERROR_NO_ACCESS" shows.
  ASSERT_EQ(xx.size(), english.size());
  EXPECT_EQ(xx.at("!!NOT_LOGGED_IN"), "Xnot logged in");
  EXPECT_EQ(xx.at("!!ERROR_NO_ACCESS"), "");
  EXPECT_EQ(capitals.size(), english.size());
}

TEST(LocaleGeneration, AnExistingFileThatIsNoObjectFails) {
  TLocaleWorkspace workspace;
  workspace.Settings(R"("supportedLocales": ["nl"])");
  workspace.Write("locales/nl.json", "[\"Hello\"]");
  EXPECT_EQ(ErrorText<std::exception>([&] { GenerateLocales(*workspace.Core, HelloBye); }), "Expected JSON object.");
  // The failure comes before the file is rewritten, so its content is kept.
  EXPECT_EQ(workspace.Read("locales/nl.json"), "[\"Hello\"]");
}

// What Python's json module writes for the same object: sorted keys, four blanks, no ASCII escapes.
TEST(LocaleGeneration, FilesAreWhatPythonWritesWithoutTheFinalLineFeed) {
  TLocaleWorkspace workspace;
  workspace.Settings(R"("supportedLocales": ["en"])");
  // Keys with a quote, a backslash, a tab and two-byte characters. The sorted order is Z, a, b,
  // then the accented key; byte order in UTF-8 equals Python's order by code point, so both sides
  // agree.
  GenerateLocales(*workspace.Core, {{"b \"quoted\"", ""}, {"Z", ""}, {"\xc3\xa9t\xc3\xa9", ""}, {"a\\b\tc", ""}});
  QProcess python;
  // The script checks the key order, then dumps the parsed object again and compares it with the
  // raw bytes. The count is printed only if both assertions hold; otherwise the reason is on
  // standard error.
  python.start("/usr/bin/python3",
               {"-c",
                "import json,sys\n"
                "raw = open(sys.argv[1], 'rb').read()\n"
                "d = json.loads(raw.decode('utf-8'))\n"
                "assert list(d) == sorted(d), list(d)\n"
                "assert raw == json.dumps(d, indent=4, ensure_ascii=False).encode('utf-8'), raw\n"
                "print(len(d))\n",
                QString::fromStdString(workspace.Resources() + "locales/en.json")});
  // Also false when the program could not be started, so a machine without /usr/bin/python3 fails
  // here. The limit is 30 seconds.
  ASSERT_TRUE(python.waitForFinished(30000));
  EXPECT_EQ(python.readAllStandardOutput().trimmed().toStdString(), "4") << python.readAllStandardError().toStdString();
  EXPECT_EQ(python.exitCode(), 0);
}

}  // namespace
