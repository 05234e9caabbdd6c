/*
 * Builds real folders on disk and checks how they are recognised as builds, labelled with what
 * uses them, and listed. A test makes builds with MakeBuild, then names some of them in the
 * "active" marker, the .bat files or web.config, and finally asks BuildVersion, BuildActivations
 * or the "getInfo" task. The listing carries the same labels that BuildActivations returns, so an
 * error while working out the labels also ends the listing. Everything has to be on disk before
 * the question is asked, and the test that reuses build names clears the folder between its rows.
 */
#include "dataserver/UInstalledBuilds.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/dataserver/InstalledBuildsTesting.h"
#include "storage/UJsonMarkedFile.h"

#include <QDateTime>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::WriteText;

// Shares the two steps that several tests need: naming the active build in the marker and asking
// for the listing as text.
class InstalledBuilds : public lu_test::InstalledBuildsTest {
 protected:
  // Expects a builds folder that has no "active" marker yet, so a test calls it once per fresh
  // folder. The ASSERT ends just this helper when it fails; the calling test runs on.
  void MarkActive(const std::string& build) const {
    CreateInitialJsonMarker(Builds(), "active");
    ASSERT_TRUE(MoveJsonMarker(Builds(), "active", build, ""));
  }
  std::string Listing(TCore& core) const {
    return HandleBuildsQuery({{"task", "getInfo"}}, &core, nullptr).Text();
  }
};

// BuildVersion returns the software id found in www/index.html, or "" when the folder does not
// count as a build. The program's file name may differ, but it must be a file and not a folder.
// The id begins at "lu~" where no letter stands before it ("flu~x" has none), the first one wins,
// and it ends at a second "~" or a slash: "a lu~first~b lu~second" gives "lu~first".
TEST_F(InstalledBuilds, OnlyAFolderWithProgramVersionAndStartPageIsABuild) {
  const struct {
    const char* name;
    // Changes the complete build in the folder.
    std::function<void(const std::string& folder)> change;
    // Empty when the changed folder must no longer count as a build.
    std::string version;
  } cases[] = {
      {"Complete", [](const std::string&) {}, "lu~2024.1-x_y"},
      {"ProgramWithoutItsLinuxName",
       [](const std::string& folder) { fs::rename(folder + "bin/Lumora", folder + "bin/Lumora.exe"); }, "lu~2024.1-x_y"},
      {"OtherProgramName", [](const std::string& folder) { fs::rename(folder + "bin/Lumora", folder + "bin/tarvex"); },
       "lu~2024.1-x_y"},
      {"NoProgram", [](const std::string& folder) { fs::remove(folder + "bin/Lumora"); }, ""},
      {"ProgramIsAFolder",
       [](const std::string& folder) {
         // The file has to go first, because a folder cannot be created under a name that a file
         // still holds.
         fs::remove(folder + "bin/Lumora");
         fs::create_directories(folder + "bin/Lumora");
       },
       ""},
      {"NoVersionFile", [](const std::string& folder) { fs::remove(folder + "version.txt"); }, ""},
      {"NoStartPage", [](const std::string& folder) { fs::remove(folder + "www/index.html"); }, ""},
      {"StartPageIsAFolder",
       [](const std::string& folder) {
         fs::remove(folder + "www/index.html");
         fs::create_directories(folder + "www/index.html");
       },
       ""},
      {"NoSoftwareId", [](const std::string& folder) { WriteText(folder + "www/index.html", "<html>flu~x</html>"); }, ""},
      {"FirstOfSeveral",
       [](const std::string& folder) { WriteText(folder + "www/index.html", "a lu~first~b lu~second"); }, "lu~first"},
      {"EndsAtASlash", [](const std::string& folder) { WriteText(folder + "www/index.html", "x/lu~v1.2/y"); }, "lu~v1.2"},
  };
  const auto core = SuperAdminCore();
  for (const auto& c : cases) {
    // The row's name is also the folder's name, so the rows do not disturb one another and need no
    // clearing in between.
    const std::string folder = MakeBuild(c.name, "lu~2024.1-x_y");
    c.change(folder);
    EXPECT_EQ(BuildVersion(*core, c.name), c.version) << c.name;
    EXPECT_EQ(BuildVersion(*core, folder), c.version) << c.name << " by its full path";
    // MakeBuild's path ends in a separator; cutting the last character gives the third accepted
    // form, after the bare name and the full path.
    EXPECT_EQ(BuildVersion(*core, folder.substr(0, folder.size() - 1)), c.version) << c.name << " without separator";
  }
}

// A dispatcher is labelled "(LU)" or "(TX)" only when the two .bat files name different builds,
// and gets no label on the active build. The web server's build is labelled "Dispatcher" even when
// it is the active one, with "OUTDATED" added when its server-multi.js differs in content from the
// active build's.
TEST_F(InstalledBuilds, LabelsTellWhatUsesEachBuild) {
  const struct {
    const char* name;
    // An empty string here or in the next three fields means that the marker or file is not
    // written at all.
    std::string active;
    std::string lumoraBat;
    std::string tarvexBat;
    std::string webConfig;
    // Compared as a whole map: a build that nothing uses must be absent, not present with an empty
    // list.
    TBuildActivations labels;
  } cases[] = {
      {"Nothing", "", "", "", "", {}},
      {"ActiveOnly", "b1", "", "", "", {{"b1", {"Superadmin"}}}},
      {"BothDispatchersOnOneBuild",
       "b1",
       "start ./b2/bin/Lumora.exe",
       "start ./b2/bin/tarvex.exe",
       "",
       {{"b1", {"Superadmin"}}, {"b2", {"Data Server Dispatcher"}}}},
      {"DispatchersOnTwoBuilds",
       "b1",
       "start ./b2/bin/Lumora.exe",
       "start ./b3/bin/tarvex.exe",
       "",
       {{"b1", {"Superadmin"}}, {"b2", {"Data Server Dispatcher (LU)"}}, {"b3", {"Data Server Dispatcher (TX)"}}}},
      {"OnlyTheSecondDispatcher", "b1", "", "start ./b3/bin/tarvex", "",
       {{"b1", {"Superadmin"}}, {"b3", {"Data Server Dispatcher"}}}},
      {"DispatcherOnTheActiveBuild", "b1", "start ./b1/bin/Lumora.exe", "", "", {{"b1", {"Superadmin"}}}},
      {"DispatcherWithoutActiveBuild", "", "start ./b2/bin/Lumora.exe", "", "", {{"b2", {"Data Server Dispatcher"}}}},
      {"WebServerOnTheActiveBuild", "b1", "", "", "<a href=\"./b1/nodejs/server-multi.js\"/>",
       {{"b1", {"Superadmin", "Dispatcher"}}}},
      {"WebServerWithTheSameScript", "b1", "", "", "<a href=\"./b2/nodejs/server-multi.js\"/>",
       {{"b1", {"Superadmin"}}, {"b2", {"Dispatcher"}}}},
      {"WebServerWithAnotherScript", "b1", "", "", "<a href=\"./b4/nodejs/server-multi.js\"/>",
       {{"b1", {"Superadmin"}}, {"b4", {"Dispatcher", "OUTDATED"}}}},
  };
  for (const auto& c : cases) {
    // Rows skip the files they leave empty, so a marker, .bat file or web.config from the row
    // before would otherwise still count.
    fs::remove_all(Builds());
    for (const char* build : {"b1", "b2", "b3", "b4"}) MakeBuild(build, std::string("lu~") + build);
    // Gives b4 a script unlike the one MakeBuild writes, while b1 and b2 keep equal scripts. That
    // difference is what separates the last two rows.
    WriteText(Builds() + "b4/nodejs/server-multi.js", "// another server\n");
    if (!c.active.empty()) MarkActive(c.active);
    if (!c.lumoraBat.empty()) WriteText(Builds() + "lumora.bat", c.lumoraBat);
    if (!c.tarvexBat.empty()) WriteText(Builds() + "tarvex.bat", c.tarvexBat);
    if (!c.webConfig.empty()) WriteText(Builds() + "web.config", c.webConfig);
    EXPECT_EQ(BuildActivations(*SuperAdminCore()), c.labels) << c.name;
  }
}

TEST_F(InstalledBuilds, AWebServerScriptThatCannotBeReadFailsTheLabels) {
  MakeBuild("b1", "lu~b1");
  MakeBuild("b2", "lu~b2");
  MarkActive("b1");
  // The bare path is enough to tie the web server to b2; no surrounding link element is needed.
  WriteText(Builds() + "web.config", "./b2/nodejs/");
  // b1 keeps its script, so the path in the error shows that it is the web server's build that
  // could not be read.
  fs::remove(Builds() + "b2/nodejs/server-multi.js");
  const auto core = SuperAdminCore();
  EXPECT_EQ(ErrorText([&] { BuildActivations(*core); }), "Failed to open file: " + Builds() + "b2/nodejs/server-multi.js");
  EXPECT_EQ(ErrorText([&] { Listing(*core); }), "Failed to open file: " + Builds() + "b2/nodejs/server-multi.js");
}

// No active build: the web server's script is compared with one directly under the builds folder,
// which a server does not have, so the labels and the listing fail.
TEST_F(InstalledBuilds, AWebServerWithoutActiveBuildFailsTheListing) {
  MakeBuild("b2", "lu~b2");
  WriteText(Builds() + "web.config", "./b2/nodejs/");
  const auto core = SuperAdminCore();
  // Builds() ends in "/" and the active build's name is empty, so the joined path has two slashes
  // in a row.
  const std::string missing = "Failed to open file: " + Builds() + "/nodejs/server-multi.js";
  EXPECT_EQ(ErrorText([&] { BuildActivations(*core); }), missing);
  EXPECT_EQ(ErrorText([&] { Listing(*core); }), missing);
}

// The time of the file's last change as the listing writes it, read through another library.
std::string ModificationTime(const std::string& path) {
  // Without an am/pm mark in the format, Qt's "hh" is the 24-hour clock. Seconds are dropped, as
  // in the listing.
  return QFileInfo(QString::fromStdString(path)).lastModified().toString("yyyy-MM-dd hh:mm").toStdString();
}

// The date comes from the second line of version.txt. A timestamp is cut to the minute, so
// "2024-05-06 07:08:09" shows as "2024-05-06 07:08", and other text is shown as it stands. A
// missing or empty second line gives the file's modification time instead; a5 shows that the third
// line is not used in its place.
TEST_F(InstalledBuilds, TheListingShowsEveryBuildWithItsDateAndUses) {
  MakeBuild("a1", "lu~a1", {}, "21.10\n2024-05-06 07:08:09\n4711\n");
  MakeBuild("a2", "lu~a2", {}, "21.10\r\n2023-12-31 23:59\r\n4711\r\n");
  MakeBuild("a3", "lu~a3", {}, "21.10\nnightly\n");
  MakeBuild("a4", "lu~a4", {}, "21.10\n");
  MakeBuild("a5", "lu~a5", {}, "21.10\n\n4711\n");
  // The line ends at its first carriage return, whatever follows it.
  MakeBuild("a6", "lu~a6", {}, "21.10\nnightly\rbuild 7\n");
  // Complete apart from its name: the leading underscore keeps it out of the listing, while
  // "broken" is left out for its missing version.txt.
  MakeBuild("_old", "lu~old");
  MakeBuild("broken", "lu~broken");
  fs::remove(Builds() + "broken/version.txt");
  fs::create_directories(Builds() + "temp");
  WriteText(Builds() + "temp/lu~a9.lock", "");
  WriteText(Builds() + "lumora.bat", "./a3/bin/");
  MarkActive("a1");
  const auto core = SuperAdminCore();
  // In the order the folder listing gives them.
  std::string expected;
  // The iteration order is unspecified, so the expected text is put together by walking the same
  // folder instead of from a fixed order.
  for (const auto& entry : fs::directory_iterator(Builds())) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_directory() || name == "_old" || name == "broken" || name == "temp") continue;
    // The lookup with at() below throws for a folder that has no row, so a build added above needs
    // its row here too.
    const std::map<std::string, std::string> rows = {
        {"a1", R"("date":"2024-05-06 07:08","active":"Superadmin")"},
        {"a2", R"("date":"2023-12-31 23:59","active":"")"},
        {"a3", R"("date":"nightly","active":"Data Server Dispatcher")"},
        {"a4", R"("date":")" + ModificationTime(Builds() + "a4/version.txt") + R"(","active":"")"},
        {"a5", R"("date":")" + ModificationTime(Builds() + "a5/version.txt") + R"(","active":"")"},
        {"a6", R"("date":"nightly","active":"")"},
    };
    // The comma goes before a row, and not before the first, so no trailing comma has to be
    // removed. The folder name serves as both "nodeid" and "name".
    expected += std::string(expected.empty() ? "" : ",") + R"({"nodeid":")" + name + R"(","name":")" + name + "\"," +
                rows.at(name) + "}";
  }
  EXPECT_EQ(Listing(*core), R"({"builds":[)" + expected + "]}");
}

// Neither letter case nor a trailing space is forgiven, and a missing "task" is reported like an
// unknown one with an empty name.
TEST_F(InstalledBuilds, TasksAreNamedExactly) {
  const auto core = SuperAdminCore();
  const struct {
    const char* name;
    TStringMap params;
    std::string error;
  } cases[] = {
      {"OtherLetterCase", {{"task", "GetInfo"}}, "Unknown builds task: GetInfo"},
      {"NoTask", {}, "Unknown builds task: "},
      {"Unknown", {{"task", "getinfo "}}, "Unknown builds task: getinfo "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorText([&] { HandleBuildsQuery(c.params, core.get(), nullptr); }), c.error) << c.name;
  // With no build made, the answer is an empty array and not an error.
  EXPECT_EQ(HandleBuildsQuery({{"task", "getInfo"}}, core.get(), nullptr).Text(), R"({"builds":[]})");
}

}  // namespace
}  // namespace DudizezAzevoz
