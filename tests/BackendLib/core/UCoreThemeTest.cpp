/*
 * Checks how CompileThemeCss turns colour settings into a folder with a compiled style sheet. A
 * theme becomes less variables, these and some facts about the installation are hashed into a
 * folder name, and node.js runs a script that fills the folder unless it exists already. The
 * ThemeCss fixture publishes an installation whose script records its arguments and writes the
 * variables back as lu.css. It computes the expected name and run line on its own, and the tests
 * compare them with the returned name, the runs, the folder and the log.
 */
#include "core/UCore.h"

#include "DateUtils.h"
#include "UDateTime.h"
#include "UInstallLayout.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using TTheme = std::map<std::string, std::string>;

// Stands in for the web client's "lutheme.js": records its arguments as one JSON line per run,
// writes a style sheet into "dstDir=", and fails as "fail.txt" beside it says: "always" with exit
// code 3, "themed" with 4 whenever it is given more than the font path.
constexpr const char* StandInScript = R"(
const fs = require('fs');
const path = require('path');
const args = process.argv.slice(1);
fs.appendFileSync(path.join(__dirname, 'runs.txt'), JSON.stringify(args) + '\n');
const named = {};
for (const a of args.slice(1)) named[a.slice(0, a.indexOf('='))] = a.slice(a.indexOf('=') + 1);
const failFile = path.join(__dirname, 'fail.txt');
const fail = fs.existsSync(failFile) ? fs.readFileSync(failFile, 'utf8') : '';
if (fail === 'always') process.exit(3);
if (fail === 'themed' && Object.keys(JSON.parse(named.lessVariables)).length > 1) process.exit(4);
fs.writeFileSync(path.join(named.dstDir, 'lu.css'), named.lessVariables);
)";

// An installation in a temporary folder with its fonts, style sheets and node.js scripts, run as a
// development program or as an installed build.
class ThemeCss : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    fs::create_directories(Root() + "nodejs");
    fs::create_directories(Root() + "styles");
    WriteFile(Root() + "nodejs/lutheme.js", StandInScript);
    // Written as b before a, with a file of another extension beside them: the hash must list
    // a.less first and leave notes.css out, as FolderName does.
    WriteFile(Root() + "styles/b.less", "@x: 1;");
    WriteFile(Root() + "styles/a.less", "@y: 2;");
    WriteFile(Root() + "styles/notes.css", "ignored");
    // Read before RunAs replaces the layout, so that a test can return to the development run
    // later.
    FProgram = ApplicationFilePath();
    RunAs(FProgram);
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    TakeCollectedLogMessages();
    FLayout.reset();
    ConfigRootTest::TearDown();
  }
  // Publishes the installation as if the program were the executable, with node.js from the PATH
  // unless a node program is given.
  void RunAs(const std::string& executable, const std::string& node = "") {
    // Ends the earlier scoped layout before the next one is built, so that the two do not overlap.
    FLayout.reset();
    TInstallLayout layout = TInstallLayout::Unpublished();
    layout.FExecutable = executable;
    layout.FNodeExe = node;
    layout.FInstallDir = Root();
    layout.FNodeScriptsDir = Root() + "nodejs/";
    layout.FStylesDir = Root() + "styles/";
    layout.FFontsDir = Root() + "fonts/";
    FLayout.emplace(std::move(layout));
  }
  void RunFromBuild(const std::string& build) { RunAs(Root() + "builds/" + build + "/bin/Lumora"); }
  std::vector<std::string> Runs() const {
    return fs::exists(Root() + "nodejs/runs.txt") ? SplitLines(ReadFile(Root() + "nodejs/runs.txt")) : std::vector<std::string>();
  }
  static std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      // A newline at the very end adds no empty line: a\nb\n gives a and b. Without it, the rest
      // of the text is the last line.
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }
  // The finished less variables with the installation's font path (the JSON writer escapes "/").
  std::string Variables(const std::string& members) const {
    std::string fonts;
    for (const char c : Root() + "fonts/") fonts += c == '/' ? std::string("\\/") : std::string(1, c);
    // The path stands in single quotes inside the JSON string. A comma follows only when there are
    // members, so an empty argument gives the font path alone.
    return R"({"themeFontPath":"')" + fonts + "'\"" + (members.empty() ? "" : "," + members) + "}";
  }
  // The folder name computed from its parts: the date, the hash input and the build name.
  std::string FolderName(const std::string& variables, bool development, const std::string& build) const {
    TJSONObject input;
    input.AddRaw("lessVariables", variables);
    // In a development run the times of the less files belong to the hash, so an edited source
    // gives a new folder. An installed build has its build name behind the JSON instead.
    if (development) {
      input.Add("a.less", static_cast<double>(FileAge(Root() + "styles/a.less")));
      input.Add("b.less", static_cast<double>(FileAge(Root() + "styles/b.less")));
    }
    return "delme-" + FormatDateTime(Now(), "yyyy-mm-dd", "en") + "-theme-css-" + SHA1Hex(input.GetJSON() + build);
  }
  // The arguments of one run as the stand-in records them (JSON.stringify escapes only quotes and
  // backslashes).
  std::string RunLine(const std::string& variables, bool development) const {
    const auto quoted = [](const std::string& text) {
      std::string result = "\"";
      for (const char c : text) result += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
      return result + "\"";
    };
    return "[" + quoted(Root() + "nodejs/lutheme.js") + "," + quoted("srcDir=" + Root() + "styles/") + "," +
           quoted("dstDir=<staging>") + "," + quoted("lessVariables=" + variables) + "," +
           quoted(std::string("isDevBuild=") + (development ? "True" : "False")) + "]";
  }
  // A run line with its staging folder, different every run, replaced by "<staging>".
  static std::string WithoutStaging(std::string line) {
    const size_t start = line.find("\"dstDir=");
    if (start == std::string::npos) return line;
    // Searching from start + 1 skips the opening quote and finds the closing one, which replace
    // leaves in place.
    const size_t end = line.find('"', start + 1);
    return line.replace(start, end - start, "\"dstDir=<staging>");
  }
  std::vector<std::string> RunLines() const {
    std::vector<std::string> lines = Runs();
    for (std::string& line : lines) line = WithoutStaging(line);
    return lines;
  }
  std::string Compiled(const std::string& name) const { return ReadFile(Root() + "datax/_temp/" + name + "/lu.css"); }
  std::string Compile(const TTheme& theme, TApplicationType type = atWebLive) const {
    // Each call has a new core, so a result that is reused comes from the folder on disk and not
    // from the core.
    TCore core(type, std::string("{}"));
    return core.CompileThemeCss(theme);
  }

  // The test program itself: a development run.
  std::string FProgram;
  std::optional<lu_test::TScopedInstallLayout> FLayout;
};

TEST_F(ThemeCss, ThePrimaryBackgroundColoursTheSecondaryToo) {
  const std::string date = FormatDateTime(Now(), "yyyy-mm-dd", "en");
  const std::string name = Compile({{"PrimaryBackground", "#003366"}});
  // The date is part of the folder name. If midnight falls between the compilation and this line,
  // FolderName would compute another day, so the test is skipped.
  if (FormatDateTime(Now(), "yyyy-mm-dd", "en") != date) GTEST_SKIP() << "the day changed during the test";
  const std::string variables = Variables(R"("lutPrimaryAccentColor":"#003366","lutSecondaryAccentColor":"#003366")");
  EXPECT_EQ(name, FolderName(variables, true, ""));
  EXPECT_THAT(RunLines(), ElementsAre(RunLine(variables, true)));
  EXPECT_EQ(Compiled(name), variables);
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());

  EXPECT_EQ(Compile({{"PrimaryBackground", "#003366"}}), name) << "the same day and theme";
  EXPECT_EQ(Runs().size(), 1u) << "the folder exists: no process is started";
  EXPECT_EQ(Compile({{"PrimaryBackground", "#003366"}, {"Secondary", "red"}}),
            FolderName(Variables(R"("lutPrimaryAccentColor":"#003366","lutSecondaryAccentColor":"red")"), true, ""))
      << "an own secondary colour stays";
}

TEST_F(ThemeCss, EveryKeyInTableOrder) {
  const std::string name = Compile({{"Secondary", "rgb(1, 2, 3)"}, {"PrimaryText", "white"},
                                    {"PrimaryBackground", "#fff"}, {"Hover", "hsla(10, 20.5, 30, .5)"}});
  // The delimiter j is needed because the text holds )" after the colour functions, which would
  // end a plain raw string. The theme is given in another order than the variables come out, and
  // spaces, commas and decimal points pass unchanged.
  const std::string variables =
      Variables(R"j("lutHoverColor":"hsla(10, 20.5, 30, .5)","lutPrimaryAccentColor":"#fff",)j"
                R"j("lutPrimaryAccentTextColor":"white","lutSecondaryAccentColor":"rgb(1, 2, 3)")j");
  EXPECT_EQ(name, FolderName(variables, true, ""));
  EXPECT_EQ(Compiled(name), variables);
}

TEST_F(ThemeCss, BadValuesAndUnknownKeysAreLoggedAndLeftOut) {
  const struct {
    const char* name;
    std::string value;
  } invalid[] = {
      {"SemicolonAndBrace", "red;}"}, {"Quotes", "'red'"},   {"DoubleQuotes", "\"red\""}, {"OpeningBrace", "a{b"},
      {"Empty", ""},                  {"Colon", "red:blue"}, {"Slash", "red/**/"},
  };
  for (const auto& row : invalid) {
    // PrimaryText is valid in every row, so all seven calls end at the same folder and only the
    // first starts a process.
    const std::string name = Compile({{"Hover", row.value}, {"PrimaryText", "white"}});
    const std::string variables = Variables(R"("lutPrimaryAccentTextColor":"white")");
    EXPECT_EQ(name, FolderName(variables, true, "")) << row.name;
    EXPECT_THAT(TakeCollectedLogMessages(),
                ElementsAre("Error: Invalid value in ApplicationSettings.json: 'ColorTheme.Hover': '" + row.value + "'."))
        << row.name;
  }
  EXPECT_THAT(RunLines(), ElementsAre(RunLine(Variables(R"("lutPrimaryAccentTextColor":"white")"), true)))
      << "the compilation runs without the bad value";

  // Keys are matched with their case, so primarybackground is unknown. Neither key leaves a
  // variable, and the warnings follow the sorted map, capital A before small p.
  const std::string name = Compile({{"primarybackground", "red"}, {"Accent", "blue"}});
  EXPECT_EQ(name, FolderName(Variables(""), true, ""));
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: Ignoring unknown setting 'ColorTheme.Accent'.",
                                                      "Warning: Ignoring unknown setting 'ColorTheme.primarybackground'."));
}

TEST_F(ThemeCss, WithoutColoursOnlyADevelopmentRunCompiles) {
  RunFromBuild("b1");
  EXPECT_EQ(Compile({}), "");
  EXPECT_THAT(Runs(), IsEmpty());
  EXPECT_EQ(Compile({{"Accent", "blue"}}), FolderName(Variables(""), false, "b1"))
      << "a theme with an unknown key alone still compiles the default colours";
  EXPECT_THAT(RunLines(), ElementsAre(RunLine(Variables(""), false)));

  const std::string variables = Variables(R"("lutHoverColor":"red")");
  EXPECT_EQ(Compile({{"Hover", "red"}}), FolderName(variables, false, "b1")) << "no less sources in the hash";
  RunFromBuild("b2");
  EXPECT_EQ(Compile({{"Hover", "red"}}), FolderName(variables, false, "b2")) << "another build, another folder";

  RunAs(FProgram);
  // Forgets the runs of the installed builds, so that the list below holds the development run
  // alone.
  fs::remove(Root() + "nodejs/runs.txt");
  const std::string name = Compile({});
  EXPECT_EQ(name, FolderName(Variables(""), true, ""));
  EXPECT_THAT(RunLines(), ElementsAre(RunLine(Variables(""), true)));
}

TEST_F(ThemeCss, AChangedLessSourceGivesANewFolderInADevelopmentRun) {
  const std::string first = Compile({{"Hover", "red"}});
  // The hash takes the time itself and does not ask which is newer, so an older file counts as
  // changed too. Thirty hours is far beyond a coarse step of file times.
  fs::last_write_time(Root() + "styles/a.less", fs::last_write_time(Root() + "styles/a.less") - std::chrono::hours(30));
  const std::string second = Compile({{"Hover", "red"}});
  EXPECT_NE(second, first);
  EXPECT_EQ(second, FolderName(Variables(R"("lutHoverColor":"red")"), true, ""));
  EXPECT_EQ(Runs().size(), 2u);
}

// Every name that matches "*.less" counts, a hidden one and one that is only the extension too.
TEST_F(ThemeCss, EveryNameEndingInTheLessExtensionCountsInADevelopmentRun) {
  WriteFile(Root() + "styles/.less", "@z: 3;");
  WriteFile(Root() + "styles/.c.less", "@w: 4;");
  TJSONObject input;
  input.AddRaw("lessVariables", Variables(""));
  // The names go into the hash in byte order: the dot before the letters, and .c.less before
  // .less.
  for (const char* name : {".c.less", ".less", "a.less", "b.less"})
    input.Add(name, static_cast<double>(FileAge(Root() + "styles/" + name)));
  EXPECT_EQ(Compile({}), "delme-" + FormatDateTime(Now(), "yyyy-mm-dd", "en") + "-theme-css-" + SHA1Hex(input.GetJSON()));
}

TEST_F(ThemeCss, OnlyAWebLiveProcessCompiles) {
  EXPECT_EQ(Compile({{"Hover", "red"}}, atDataServer), "");
  // In a web live process this development run would compile even the empty theme.
  EXPECT_EQ(Compile({}, atDataServer), "");
  EXPECT_EQ(Compile({{"Hover", "red"}}, atNotSet), "");
  EXPECT_THAT(Runs(), IsEmpty());
}

TEST_F(ThemeCss, AFailedCompilationFallsBackToTheDefaultColoursOnce) {
  // The themed run has two variables, font path and hover colour, and ends with code 4; the second
  // run has only the font path and succeeds.
  WriteFile(Root() + "nodejs/fail.txt", "themed");
  const std::string themed = Variables(R"("lutHoverColor":"red")");
  const std::string name = Compile({{"Hover", "red"}});
  EXPECT_EQ(name, FolderName(themed, true, "")) << "named by the theme asked for";
  EXPECT_THAT(RunLines(), ElementsAre(RunLine(themed, true), RunLine(Variables(""), true)));
  EXPECT_EQ(Compiled(name), Variables(""));
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: Theme less compilation failed. Please check the ColorTheme application setting."));

  fs::remove(Root() + "nodejs/runs.txt");
  WriteFile(Root() + "nodejs/fail.txt", "always");
  // Another colour is needed: the folder for red exists by now, and the call would return it
  // without a run.
  const std::string blue = Variables(R"("lutHoverColor":"blue")");
  EXPECT_EQ(Compile({{"Hover", "blue"}}), "");
  EXPECT_THAT(RunLines(), ElementsAre(RunLine(blue, true), RunLine(Variables(""), true)));
  // Only the failure of the second run is logged, with its exit code; the message about the
  // ColorTheme setting belongs to a fallback that worked.
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: Internal error: theme less compilation failed. Exit code: 3"));
  EXPECT_FALSE(fs::exists(Root() + "datax/_temp/" + FolderName(blue, true, ""))) << "no folder for a failure";
}

// An installation without the script still runs node.js on it: the run fails, the default colours
// fail as well, and there is no theme. The node program here records its script and variables and
// fails as node.js does on a missing script, without being node.js.
TEST_F(ThemeCss, WithoutTheScriptBothRunsFailAndNoFolderIsMade) {
  fs::remove(Root() + "nodejs/lutheme.js");
  fs::create_directories(Root() + "bin");
  WriteFile(Root() + "bin/node",
            "#!/bin/sh\n"
            "printf '%s %s\\n' \"$1\" \"$4\" >> \"$(dirname \"$0\")/runs.txt\"\n"
            "exit 5\n");
  // Without the execute permission the program could not be started, and no exit code 5 would come
  // back.
  fs::permissions(Root() + "bin/node", fs::perms::owner_all);
  RunAs(FProgram, Root() + "bin/node");
  const std::string script = Root() + "nodejs/lutheme.js";
  EXPECT_EQ(Compile({{"Hover", "red"}}), "");
  EXPECT_THAT(SplitLines(ReadFile(Root() + "bin/runs.txt")),
              ElementsAre(script + " lessVariables=" + Variables(R"("lutHoverColor":"red")"),
                          script + " lessVariables=" + Variables("")));
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: Internal error: theme less compilation failed. Exit code: 5"));
  EXPECT_FALSE(fs::exists(Root() + "datax/_temp/" + FolderName(Variables(R"("lutHoverColor":"red")"), true, "")));
}

TEST_F(ThemeCss, TheClientSettingsNameTheFolder) {
  TCore core(atWebLive, std::string("{}"));
  core.UserSession.SuperAdminUserName = "alice";
  const std::string folder = lu_test::SelectWorkspace(core, "alice/ws1");
  fs::create_directories(folder + "resources");
  // Written after the workspace was selected; GetResourceText reads it and adds the server part
  // and the folder name.
  WriteFile(folder + "resources/ApplicationSettings.json", R"({"ColorTheme": {"PrimaryBackground": "#003366"}})");
  const std::string name =
      FolderName(Variables(R"("lutPrimaryAccentColor":"#003366","lutSecondaryAccentColor":"#003366")"), true, "");
  const std::string settings = core.GetResourceText("ApplicationSettings.json");
  // The members of _ServerSettings are left open, but _CssDir must be the last member and name the
  // folder of this very theme.
  EXPECT_THAT(settings, testing::StartsWith(R"({"ColorTheme":{"PrimaryBackground":"#003366"},"_ServerSettings":{)"));
  EXPECT_THAT(settings, testing::EndsWith(R"(},"_CssDir":")" + name + "\"}"));
}

}  // namespace
}  // namespace DudizezAzevoz
