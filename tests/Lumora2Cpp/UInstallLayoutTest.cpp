/*
 * Checks how the paths of an installation are derived from the executable's path and an optional
 * .conf file next to it. Without that file the paths are joined onto the program folder; with it,
 * ten lines name a source checkout and its tools. Free functions such as BuildFolder and LogFolder
 * answer from one process-wide published layout, so the tests that replace it share a fixture that
 * restores it. The remaining tests cover reading .conf lines, recognising installed builds, the
 * start directory and machine names.
 */
#include "UInstallLayout.h"

#include "SysUtils.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"

#include <QDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Publishes layouts for a test and puts the one published before back afterwards.
class PublishedLayout : public lu_test::TempFolderTest {
 protected:
  // gtest runs this even when an ASSERT has ended the test early, so a changed layout doesn't leak
  // into the next test.
  void TearDown() override { SetInstallLayout(std::make_unique<TInstallLayout>(FPrevious)); }
  // Publishes a copy, so the caller can go on using its own layout object.
  static void Publish(const TInstallLayout& layout) { SetInstallLayout(std::make_unique<TInstallLayout>(layout)); }

  // Initialised when gtest constructs the fixture, before the test body can publish anything. It
  // is a value, not a reference, so it outlasts the replacement.
  TInstallLayout FPrevious = GetInstallLayout();
};

TEST(InstallLayout, InstalledArrangementConcatenatesFromTheProgramFolder) {
  const struct {
    const char* name;
    const char* executable;
    // The expected prefix of the joined paths, with "bin/../" left unresolved: /inst/bin/Lumora
    // gives "/inst/bin/../bin/node". Only installDir is expected in resolved form.
    const char* root;
    const char* installDir;
  } rows[] = {
      {"bin folder steps up", "/inst/bin/Lumora", "/inst/bin/../", "/inst/"},
      {"other folder stays", "/inst/app/Lumora", "/inst/app/", "/inst/app/"},
      {"bin test is case-sensitive", "/inst/Bin/Lumora", "/inst/Bin/", "/inst/Bin/"},
      {"installed build keeps its data beside builds", "/inst/builds/21.10/bin/Lumora", "/inst/builds/21.10/bin/../",
       "/inst/"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TInstallLayout layout(row.executable);
    const std::string r = row.root;
    EXPECT_EQ(layout.FExecutable, row.executable);
    EXPECT_EQ(layout.FInstallDir, row.installDir);
    EXPECT_EQ(layout.FNodeExe, r + "bin/node");
    EXPECT_EQ(layout.FDotExe, r + "bin/dot/dot");
    EXPECT_EQ(layout.FPhantomJsExe, r + "bin/phantomjs/phantomjs");
    EXPECT_EQ(layout.FNodeScriptsDir, r + "nodejs/");
    EXPECT_EQ(layout.FNodeBackendDir, r + "nodejs/backend/");
    EXPECT_EQ(layout.FDataScriptsDir, r + "datascripts/");
    // Starts with a colon so that it can be appended directly to an existing path list.
    EXPECT_EQ(layout.FNodePathEntry, ":" + r + "nodejs/node_modules/");
    EXPECT_EQ(layout.FStylesDir, r + "www/lu/styles/");
    EXPECT_EQ(layout.FFontsDir, r + "www/fonts/");
    // The root already ends in a slash, so the expected text holds two in a row, as in
    // "/inst/app//bin/libOstrel.so". The comparison is by exact text.
    EXPECT_EQ(layout.FSapBridgeLibrary, r + "/bin/libOstrel.so");
    // These paths come only from a .conf file and stay empty in an installed arrangement.
    for (const std::string* devOnly : {&layout.FSourceBackendDir, &layout.FSourceRoot, &layout.FToolsRoot,
                                       &layout.FSeleniumScript, &layout.FTestToolsPathEntry, &layout.FTestRunnerScript})
      EXPECT_EQ(*devOnly, "");
  }
}

class DevelopmentLayout : public lu_test::TempFolderTest {
 protected:
  // Only the .conf file is written in these tests; the layout needs the executable's path, not the
  // program itself.
  std::string Executable() const { return At("Lumora"); }
  void WriteConf(const std::string& content) const { WriteFile(Executable() + ".conf", content); }
};

TEST_F(DevelopmentLayout, TenLinesNameTheCheckoutAndTheTools) {
  // The order of the lines carries their meaning: backend folder, source root, tools root, then
  // folder names for node, selenium, test tools, test runner, dot and phantomjs, and last the
  // bridge library. The six names are looked up below "tools/" in the tools root, so "node20"
  // becomes "/tools/tools/node20/node". The library path is used as written.
  WriteConf("/src/backend/\n/src/\n/tools/\nnode20\nselenium3 \nbin\nintern\ngraphviz\nphantom\n/lib/libOstrel.so\n");
  const TInstallLayout layout(Executable());
  EXPECT_EQ(layout.FSourceBackendDir, "/src/backend/../");
  EXPECT_EQ(layout.FSourceRoot, "/src/");
  EXPECT_EQ(layout.FToolsRoot, "/tools/");
  EXPECT_EQ(layout.FNodeExe, "/tools/tools/node20/node");
  // A blank at a line's end is part of the line.
  EXPECT_EQ(layout.FSeleniumScript, "/tools/tools/selenium3 /selenium.sh");
  EXPECT_EQ(layout.FTestToolsPathEntry, ":/tools/tools/bin/");
  EXPECT_EQ(layout.FTestRunnerScript, "/tools/tools/intern/bin/intern-runner.js");
  EXPECT_EQ(layout.FDotExe, "/tools/tools/graphviz/dot");
  EXPECT_EQ(layout.FPhantomJsExe, "/tools/tools/phantom/phantomjs");
  EXPECT_EQ(layout.FNodeScriptsDir, "/src/backend/../build-node/");
  // Built on FSourceBackendDir, which already ends in "../", so this path climbs two levels from
  // the first line's folder.
  EXPECT_EQ(layout.FNodeBackendDir, "/src/backend/../../typescript/backend-translations/webpack/");
  EXPECT_EQ(layout.FDataScriptsDir, "/src/datascripts/");
  EXPECT_EQ(layout.FNodePathEntry, ":/src/node_modules/");
  EXPECT_EQ(layout.FStylesDir, "/src/typescript/www-rivevu/lu/styles/");
  EXPECT_EQ(layout.FFontsDir, "/tools/www/fonts/");
  EXPECT_EQ(layout.FSapBridgeLibrary, "/lib/libOstrel.so");
  // Even with a .conf file, the install folder follows from the executable's place and not from
  // the ten lines.
  EXPECT_EQ(layout.FInstallDir, IncludeTrailingPathDelimiter(NormalizePath(FTemp.path().toStdString())));
}

TEST_F(DevelopmentLayout, EmptyOptionalLinesLeaveTheirPathsEmpty) {
  // Lines five to seven are empty but still count; dropping them would shift the dot, phantomjs
  // and library lines. An empty name must give an empty path, not one that points at the bare
  // tools folder.
  WriteConf("/b/\n/s/\n/t/\nnode\n\n\n\ndot\nphantom\n/o.so\n");
  const TInstallLayout layout(Executable());
  EXPECT_EQ(layout.FSeleniumScript, "");
  EXPECT_EQ(layout.FTestToolsPathEntry, "");
  EXPECT_EQ(layout.FTestRunnerScript, "");
  EXPECT_EQ(layout.FNodeExe, "/t/tools/node/node");
}

TEST_F(DevelopmentLayout, CrLfLineEndsGiveTheSameLayout) {
  const std::string lines[] = {"/b/", "/s/", "/t/", "node", "sel", "bin", "run", "dot", "ph", "/o.so"};
  std::string lf, crlf;
  for (const std::string& line : lines) {
    lf += line + "\n";
    crlf += line + "\r\n";
  }
  WriteConf(lf);
  const TInstallLayout fromLf(Executable());
  // Overwrites the same file, so the first layout has to be constructed before this step.
  WriteConf(crlf);
  const TInstallLayout fromCrLf(Executable());
  EXPECT_EQ(fromCrLf.FSeleniumScript, fromLf.FSeleniumScript);
  // The last line is used without a suffix, so a carriage return left at its end would show here
  // directly.
  EXPECT_EQ(fromCrLf.FSapBridgeLibrary, "/o.so");
  EXPECT_EQ(fromCrLf.FTestRunnerScript, "/t/tools/run/bin/intern-runner.js");
}

// The two messages differ: a file without a single line gives "Invalid .conf file.", while a wrong
// number of lines gives "Invalid config file.". A lone line feed counts as one empty line and so
// falls under the second.
TEST_F(DevelopmentLayout, BadConfFilesAreRefused) {
  const struct {
    const char* name;
    const char* content;
    const char* error;
  } rows[] = {
      {"empty", "", "Invalid .conf file."},
      {"nine lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", "Invalid config file."},
      {"eleven lines", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n", "Invalid config file."},
      {"one empty line", "\n", "Invalid config file."},
  };
  for (const auto& row : rows) {
    WriteConf(row.content);
    // The layout variable needs its name. Without it the statement would declare a function called
    // Executable and construct nothing.
    EXPECT_EQ(lu_test::ErrorText<InstallLayoutError>([&] { TInstallLayout layout(Executable()); }), row.error)
        << row.name;
  }
}

TEST_F(DevelopmentLayout, ConfDirectoryIsIgnored) {
  // ASSERT, because without the directory the test would pass without having tried the case.
  ASSERT_TRUE(CreateDir(Executable() + ".conf"));
  const TInstallLayout layout(Executable());
  EXPECT_EQ(layout.FSourceRoot, "");
  // With no .conf file to read, the installed arrangement applies, and as the temporary folder
  // isn't called "bin" there is no step up.
  EXPECT_EQ(layout.FNodeScriptsDir, IncludeTrailingPathDelimiter(FTemp.path().toStdString()) + "nodejs/");
}

class ConfLines : public lu_test::TempFolderTest {};

// A carriage return is dropped only directly before a line feed; one inside a line stays, as do
// blanks at either end. A final line feed ends the last line and doesn't open another.
TEST_F(ConfLines, SplitAtLineFeedsAndKeepEverythingElse) {
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
  } rows[] = {
      {"no final line feed", "a\nb", {"a", "b"}},
      {"final line feed adds no line", "a\nb\n", {"a", "b"}},
      {"carriage return and line feed", "a\r\n b \r\n", {"a", " b "}},
      {"lone carriage return stays", "a\rb\n", {"a\rb"}},
      {"empty lines count", "\n\nc\n", {"", "", "c"}},
      {"empty file", "", {}},
  };
  for (const auto& row : rows) {
    WriteFile(At("f.conf"), row.content);
    EXPECT_EQ(ReadConfLines(At("f.conf")), row.lines) << row.name;
  }
  // A missing file reads like an empty one, so the result alone can't tell the two apart.
  EXPECT_TRUE(ReadConfLines(At("missing.conf")).empty());
}

// The path must end in builds/<build>/bin/<program>, with exactly one folder between "builds" and
// "bin" and something before "builds/". Part 0 is the root and part 1 the build; other part
// numbers give an empty string. With nested "builds" folders the last one counts, so
// /a/builds/b/builds/c/bin/Lumora gives the root /a/builds/b/ and the build c. Program names are
// case-sensitive.
TEST(ParseExecutablePath, MatchesOnlyInstalledBuilds) {
  const struct {
    const char* executable;
    const char* root;
    const char* build;
  } rows[] = {
      {"/inst/builds/21.10/bin/Lumora.exe", "/inst/", "21.10"},
      {"/inst/builds/21.10/bin/Lumora", "/inst/", "21.10"},
      {"/inst/builds/x/bin/tarvex", "/inst/", "x"},
      {"/a/builds/b/builds/c/bin/Lumora", "/a/builds/b/", "c"},
      {"/inst/builds/x/bin/lumora.exe", "", ""},
      {"/inst/build/x/bin/Lumora.exe", "", ""},
      {"/inst/builds/x/y/bin/Lumora", "", ""},
      {"/inst/builds/x/bin/Lumora.exe2", "", ""},
      {"builds/x/bin/Lumora", "", ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ParseExecutablePath(row.executable, 0), row.root) << row.executable;
    EXPECT_EQ(ParseExecutablePath(row.executable, 1), row.build) << row.executable;
  }
  EXPECT_EQ(ParseExecutablePath("/inst/builds/x/bin/Lumora", 2), "");
  EXPECT_EQ(ParseExecutablePath("/inst/builds/x/bin/Lumora", -1), "");
}

TEST_F(PublishedLayout, InstalledBuildFindsItsFolderAndLogsBesideBuilds) {
  const std::string temp = FTemp.path().toStdString();
  ASSERT_TRUE(ForceDirectories(temp + "/inst/builds/21.10/bin"));
  Publish(TInstallLayout(temp + "/inst/builds/21.10/bin/Lumora"));
  EXPECT_EQ(BuildFolderName(), "21.10");
  EXPECT_EQ(BuildFolder(), temp + "/inst/builds/21.10/");
  EXPECT_EQ(ProgramFolder(), temp + "/inst/builds/21.10/bin/");
  EXPECT_EQ(GetInstallDir(), temp + "/inst/");
  // The three steps lead from bin over 21.10 and builds to inst. The returned text keeps them
  // unresolved.
  EXPECT_EQ(LogFolder(), temp + "/inst/builds/21.10/bin/../../../logs/");
  // The test never creates this folder itself; it exists because the LogFolder call above made it,
  // so the order of the two checks matters.
  EXPECT_TRUE(DirectoryExists(temp + "/inst/logs"));
}

TEST_F(PublishedLayout, LogFolderOfOtherArrangements) {
  const std::string temp = FTemp.path().toStdString();
  ASSERT_TRUE(ForceDirectories(temp + "/inst/bin"));
  Publish(TInstallLayout(temp + "/inst/bin/Lumora"));
  EXPECT_EQ(BuildFolderName(), "");
  EXPECT_EQ(BuildFolder(), "");
  // Outside a builds folder, the logs go directly below the install folder.
  EXPECT_EQ(LogFolder(), temp + "/inst/logs/");
  EXPECT_TRUE(DirectoryExists(temp + "/inst/logs"));

  // Without a known root the fallback beside the program folder is not created.
  TInstallLayout rootless = TInstallLayout::Unpublished();
  rootless.FExecutable = temp + "/inst/bin/Lumora";
  Publish(rootless);
  // The first half of the test left this folder behind. It must be gone before the next call, or
  // the check that nothing is created would fail.
  ASSERT_TRUE(RemoveDir(temp + "/inst/logs"));
  EXPECT_EQ(LogFolder(), temp + "/inst/bin/../logs/");
  EXPECT_FALSE(DirectoryExists(temp + "/inst/logs"));
  EXPECT_EQ(GetInstallDir(), "");
}

TEST_F(PublishedLayout, PublishingAgainReplacesTheLayout) {
  Publish(TInstallLayout("/first/Lumora"));
  // Copied by value, so publishing again must not change it.
  const TInstallLayout copy = GetInstallLayout();
  Publish(TInstallLayout("/second/bin/Lumora"));
  EXPECT_EQ(copy.FInstallDir, "/first/");
  EXPECT_EQ(GetInstallLayout().FInstallDir, "/second/");
  EXPECT_EQ(ApplicationFilePath(), "/second/bin/Lumora");
}

class WorkingDirectory : public lu_test::TempFolderTest {};

TEST_F(WorkingDirectory, StartDirectoryIgnoresLaterChanges) {
  const std::string before = StartDirectory();
  // The current directory belongs to the whole process, so it is remembered here and set back
  // before the checks.
  const QString current = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(FTemp.path()));
  const std::string after = StartDirectory();
  QDir::setCurrent(current);
  EXPECT_EQ(after, before);
  EXPECT_EQ(before.back(), '/');
}

// The dot is added only when both parts are present, so a lone host or domain stands without a
// stray dot.
TEST(MachineName, JoinsHostAndDomain) {
  EXPECT_EQ(MachineName("host", "example.org"), "host.example.org");
  EXPECT_EQ(MachineName("host", ""), "host");
  EXPECT_EQ(MachineName("", "example.org"), "example.org");
  EXPECT_EQ(MachineName("", ""), "");
}

}  // namespace
