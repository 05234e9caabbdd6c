// The developer modes of "-weblive" run in this process against a source checkout of stand-ins: node
// scripts at the front end's and the test runner's paths and a shell script as the browser driver,
// each recording its arguments, so that arguments, order and exit codes show.

#include "WebLiveDevModes.h"

#include "PipeServer.h"
#include "UInstallLayout.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/ServiceTesting.h"
#include "service/UCommandLineParams.h"

#include <QStandardPaths>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
namespace fs = std::filesystem;

// A stand-in node script: one line "<name> <cwd> <script and arguments as JSON>" appended to the
// record, once the record holds a line that starts with "after" (given up after 10 s), so that the
// record shows the order of the starts; then, when it is to stay, running until it is killed.
std::string RecordingScript(const std::string& record, const std::string& name, bool stays,
                            const std::string& after = "") {
  // An empty "after" makes ready() true at once, so the script records without waiting.
  // Atomics.wait blocks the script for 20 ms between looks, and slice(1) drops the node executable
  // but keeps the script path. The added '/' gives the working directory the form of paths such as
  // At("src/"). The record's path goes unescaped into single-quoted literals, so it must hold no
  // quote or backslash.
  return "const fs = require('fs');\n"
         "const record = '" +
         record +
         "';\n"
         "const deadline = Date.now() + 10000;\n"
         "const ready = () => '" +
         after +
         "' === '' || (fs.existsSync(record) && "
         "fs.readFileSync(record, 'utf8').split('\\n').some(l => l.startsWith('" +
         after +
         "')));\n"
         "while (!ready() && Date.now() < deadline) Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 20);\n"
         "fs.appendFileSync(record, '" +
         name + " ' + process.cwd() + '/ ' + JSON.stringify(process.argv.slice(1)) + '\\n');\n" +
         (stays ? "setTimeout(() => fs.appendFileSync(record, 'ended by itself\\n'), 60000);\n" : "");
}

class WebLiveDevModes : public lu_test::TempFolderTest {
 protected:
  // Some tests call this again for each case to put back files that the case before removed or
  // that a failed set-up might have changed.
  void SetUp() override {
    TempFolderTest::SetUp();
    Node = QStandardPaths::findExecutable("node").toStdString();
    ASSERT_FALSE(Node.empty()) << "node.js must be on PATH";
    // Parent folders are made too. The settings files written below rely on this: src/tests exists
    // only as a parent of the test project.
    for (const char* folder :
         {"src/backend/build-node", "src/tests/selenium/projects/testproject1/sub", "src/ConfigExamples", "tools/bin",
          "install/bin", "install/databases", "install/resources", "install/projects/testproject1"})
      fs::create_directories(At(folder));
    // By default the front end records its start and ends, so a mode that waits for it returns
    // quickly.
    WriteFrontEnd(false);
    WriteFile(At("src/tests/selenium/projects/testproject1/sub/app.lu"), "checkout application");
    WriteFile(At("src/ConfigExamples/authentication.db"), "example users");
    WriteFile(At("src/tests/ApplicationSettings.json"), "{\"test\":1}");
    WriteFile(At("src/tests/ServerSettings.json"), "{\"server\":\"test\"}");
    // The runner records itself only after a "driver " line, so a runner line ahead of the
    // driver's means that the wait ran out.
    WriteFile(At("tools/runner.js"), RecordingScript(Record(), "runner", false, "driver "));
    // The driver waits for the front end's line for up to 500 rounds of 0.02 s, about 10 s like
    // the node scripts. It records PATH so that a test can see the added tools entry. With exec
    // the sleep takes over the shell's process, so ending that process leaves no child behind.
    WriteFile(At("tools/selenium.sh"), "#!/bin/sh\ni=0\nwhile ! grep -q '^frontend ' '" + Record() +
                                           "' 2>/dev/null && [ $i -lt 500 ]; do sleep 0.02; i=$((i+1)); done\n"
                                           "echo \"driver $PATH\" >> '" +
                                           Record() + "'\nexec sleep 30\n");
    // The execute permission lets the script be started by its own path.
    chmod(At("tools/selenium.sh").c_str(), 0755);
    // The installation's contents differ from the checkout's, so a file's text tells which side it
    // came from. old.lu exists only here: it disappears if the project folder is replaced and
    // stays if files are merely copied over it.
    WriteFile(At("install/databases/authentication.db"), "real users");
    WriteFile(At("install/resources/ApplicationSettings.json"), "{\"real\":1}");
    WriteFile(At("install/projects/testproject1/old.lu"), "old application");
  }

  // Must be called before the run it is meant for, as it replaces the script on disk. With stays
  // set, the front end runs for a minute unless it is ended from outside.
  void WriteFrontEnd(bool stays) {
    WriteFile(At("src/backend/build-node/app.js"), RecordingScript(Record(), "frontend", stays));
  }
  std::string Record() const { return At("record.txt"); }
  std::vector<std::string> RecordLines() const {
    std::istringstream in(ReadFile(Record()));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The development arrangement of the stand-ins, or an installed program without any checkout.
  TInstallLayout Layout(bool development = true) const {
    TInstallLayout layout = lu_test::LayoutAt(At("install/bin/Lumora"), At("install/"));
    layout.FNodeExe = Node;
    // The return comes before any source or tools path is set, so those fields keep what LayoutAt
    // gave them.
    if (!development) return layout;
    layout.FSourceRoot = At("src/");
    layout.FSourceBackendDir = At("src/backend/");
    layout.FToolsRoot = At("tools/");
    layout.FSeleniumScript = At("tools/selenium.sh");
    // The entry brings its own leading colon, so it can be put straight behind an existing PATH.
    layout.FTestToolsPathEntry = ":" + At("tools/bin/");
    layout.FTestRunnerScript = At("tools/runner.js");
    return layout;
  }

  // The front end's record line for these changing arguments.
  std::string FrontEndLine(const std::string& autosa, const std::string& singlebuild, const std::string& port) const {
    // This is the compact text that JSON.stringify gives, without spaces after commas. For
    // ("sales", "0", "81") the arguments include "autosa=sales" and "singlebuild=0" and end with
    // "port=81". Nothing is escaped here, so the paths must need no JSON escapes.
    return "frontend " + At("src/") + " [\"" + At("src/backend/build-node/app.js") +
           "\",\"debug=1\",\"autosa=" + autosa + "\",\"singlebuild=" + singlebuild +
           "\",\"wwwdir=" + At("src/typescript/www-rivevu/") + "\",\"pkgdir=" + At("tools/www/") +
           "\",\"cfgdir=" + At("install/") + "\",\"builds=" + At("install/builds/") +
           "\",\"exepath=" + At("install/bin/Lumora") + "\",\"port=" + port + "\"]";
  }

  // The arguments start with the mode's name. The code starts at -1, which differs from the 0 and
  // 1 that the tests expect, so a result that was never set shows up. The captured error output is
  // dropped.
  static int Run(const std::vector<std::string>& args) {
    int code = -1;
    lu_test::CapturedStderr([&] { code = WebLiveCommand(lu::CommandLineParams(args)); });
    return code;
  }

  std::string Node;
};

TEST_F(WebLiveDevModes, FrontEndModesPassTheirArguments) {
  const lu_test::TScopedInstallLayout layout(Layout());
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* autosa;
    const char* singlebuild;
    const char* port;
  };
  // debug-node always gives "*dev" and a single build, while dev-node takes both from its
  // parameters. singlebuild is the reverse of multibuild: "1" and "TrUe" give 0, whereas "false",
  // "yes" and a missing parameter give 1. Port 0 is passed on as it is.
  const std::vector<Case> cases = {
      {"debug-node with a port", {"debug-node", "8123"}, "*dev", "1", "8123"},
      {"debug-node ignores its middle argument", {"debug-node", "unused", "8124"}, "*dev", "1", "8124"},
      {"dev-node multibuild 1", {"dev-node", "port=81", "multibuild=1", "autosa=sales"}, "sales", "0", "81"},
      {"dev-node multibuild in any case", {"dev-node", "port=82", "multibuild=TrUe"}, "", "0", "82"},
      {"dev-node multibuild false", {"dev-node", "port=83", "multibuild=false"}, "", "1", "83"},
      {"dev-node multibuild no boolean", {"dev-node", "port=84", "multibuild=yes"}, "", "1", "84"},
      {"dev-node without multibuild", {"dev-node", "port=0"}, "", "1", "0"},
  };
  for (const Case& c : cases) {
    // The scripts append, so a line left from the case before would break the comparison with
    // exactly one line.
    fs::remove(Record());
    EXPECT_EQ(Run(c.args), 0) << c.name;
    // Exactly one line also means that neither driver nor runner was started.
    EXPECT_THAT(RecordLines(), ElementsAre(FrontEndLine(c.autosa, c.singlebuild, c.port))) << c.name;
  }
  // Without test suites the installation is left alone.
  EXPECT_EQ(ReadFile(At("install/databases/authentication.db")), "real users");
}

TEST_F(WebLiveDevModes, BadDevNodeParametersEndWithExitCodeOne) {
  const lu_test::TScopedInstallLayout layout(Layout());
  // In turn: no port, an empty port, a word, a number too large for 32 bits, and a parameter
  // without "=".
  const std::vector<std::vector<std::string>> cases = {
      {"dev-node"},
      {"dev-node", "port="},
      {"dev-node", "port=eighty"},
      {"dev-node", "port=99999999999"},
      {"dev-node", "port=80", "autosa"},
  };
  for (const auto& args : cases) EXPECT_EQ(Run(args), 1) << args.back();
  // The record is not removed between the cases, so one look at the end covers them all.
  EXPECT_FALSE(fs::exists(Record()));
}

TEST_F(WebLiveDevModes, TestSuitesPrepareTheConfigurationAndRunDriverThenRunner) {
  const lu_test::TScopedInstallLayout layout(Layout());
  // A front end that stays shows that the call itself ends it. If the call waited out the minute
  // instead, "ended by itself" would be a fourth line in the record.
  WriteFrontEnd(true);
  std::string err;
  // The third argument asks for multiple builds: true comes out as singlebuild=0 in the front
  // end's line below.
  err = lu_test::CapturedStderr(
      [] { RunNodeFrontEnd("8130", "*dev", true, "smoke,login", std::chrono::milliseconds(0)); });
  EXPECT_THAT(err, HasSubstr("DONE: GUITESTS\n"));
  // Three starts in order; the front end was ended after the runner instead of running its minute.
  const std::vector<std::string> lines = RecordLines();
  // Stops the test here if a start is missing, because the checks below index the lines.
  ASSERT_EQ(lines.size(), 3u) << ReadFile(Record());
  EXPECT_EQ(lines[0], FrontEndLine("*dev", "0", "8130"));
  EXPECT_THAT(lines[1], testing::StartsWith("driver "));
  // The tools folder comes last in PATH, behind the entries that were there before.
  EXPECT_THAT(lines[1], testing::EndsWith(":" + At("tools/bin/")));
  // The runner works in the selenium folder, and the front end's port returns in its base address.
  EXPECT_EQ(lines[2], "runner " + At("src/tests/selenium/") + " [\"" + At("tools/runner.js") +
                          "\",\"config=InternConfig.js\",\"lu-baseurl=http://localhost:8130/\","
                          "\"lu-tunnelhost=localhost\",\"lu-testsuites=smoke,login\"]");
  // The test configuration replaced the installation's.
  EXPECT_FALSE(fs::exists(At("install/projects/testproject1/old.lu")));
  // The file lies in a subfolder, so this also shows that the project is copied with its whole
  // tree.
  EXPECT_EQ(ReadFile(At("install/projects/testproject1/sub/app.lu")), "checkout application");
  EXPECT_EQ(ReadFile(At("install/databases/authentication.db")), "example users");
  EXPECT_EQ(ReadFile(At("install/resources/ApplicationSettings.json")), "{\"test\":1}");
  // The installation had no server settings before, so they came from the checkout. They go to
  // databases, while the application settings go to resources.
  EXPECT_EQ(ReadFile(At("install/databases/ServerSettings.json")), "{\"server\":\"test\"}");

  // Server settings of the installation are kept.
  WriteFrontEnd(false);
  WriteFile(At("install/databases/ServerSettings.json"), "{\"own\":true}");
  // With the checkout's copy gone, the run shows that it is not needed when the installation has
  // its own settings.
  fs::remove(At("src/tests/ServerSettings.json"));
  lu_test::CapturedStderr([] { RunNodeFrontEnd("8131", "*dev", false, "smoke", std::chrono::milliseconds(0)); });
  EXPECT_EQ(ReadFile(At("install/databases/ServerSettings.json")), "{\"own\":true}");
}

TEST_F(WebLiveDevModes, SetupThatCannotSucceedDeletesNothing) {
  struct Case {
    const char* name;
    bool development;
    const char* missingSource;
  };
  // Each case lacks something that the set-up needs. Server settings count as missing in the last
  // one because the installation made by SetUp has none either.
  const std::vector<Case> cases = {
      {"installed program", false, ""},
      {"checkout without the test project", true, "src/tests/selenium/projects/testproject1"},
      {"checkout without the example users", true, "src/ConfigExamples/authentication.db"},
      {"checkout without the test settings", true, "src/tests/ApplicationSettings.json"},
      {"checkout without server settings to copy", true, "src/tests/ServerSettings.json"},
  };
  for (const Case& c : cases) {
    SetUp();
    // remove_all takes both kinds of entry named in the table, whole folders and single files.
    if (*c.missingSource) fs::remove_all(At(c.missingSource));
    const lu_test::TScopedInstallLayout layout(Layout(c.development));
    std::string err;
    int code = -1;
    err = lu_test::CapturedStderr([&] {
      // The testsuites parameter is what brings in the set-up; without it, dev-node only starts
      // the front end.
      code = WebLiveCommand(lu::CommandLineParams({"dev-node", "port=8140", "testsuites=smoke"}));
    });
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_THAT(err, HasSubstr("Setup failed")) << c.name;
    // The old contents must all survive, so a missing source has to be noticed before anything is
    // deleted or overwritten.
    EXPECT_EQ(ReadFile(At("install/databases/authentication.db")), "real users") << c.name;
    EXPECT_EQ(ReadFile(At("install/resources/ApplicationSettings.json")), "{\"real\":1}") << c.name;
    EXPECT_TRUE(fs::exists(At("install/projects/testproject1/old.lu"))) << c.name;
    EXPECT_FALSE(fs::exists(Record())) << c.name;
  }
}

// A copy into a folder that the installation lacks fails like any other copy: the set-up makes no
// folder of its own.
TEST_F(WebLiveDevModes, SetupIntoAnInstallationWithoutItsFoldersFails) {
  // All sources exist here, so the failure comes from the copying. What happens to the rest of the
  // installation is left open.
  for (const char* missing : {"install/resources", "install/databases"}) {
    SetUp();
    fs::remove_all(At(missing));
    const lu_test::TScopedInstallLayout layout(Layout());
    int code = -1;
    const std::string err = lu_test::CapturedStderr([&] {
      code = WebLiveCommand(lu::CommandLineParams({"dev-node", "port=8142", "testsuites=smoke"}));
    });
    EXPECT_EQ(code, 1) << missing;
    EXPECT_THAT(err, HasSubstr("Setup failed")) << missing;
    EXPECT_FALSE(fs::exists(At(missing))) << missing;
    EXPECT_FALSE(fs::exists(Record())) << missing;
  }
}

// Runs the call with the folder as the current directory.
template <class F>
void InFolder(const std::string& folder, F&& call) {
  // The current directory belongs to the whole process, so it must be put back for the tests that
  // follow.
  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  // The guard is set up after the change, so a folder that cannot be entered throws with the
  // directory unchanged. From here on, the old directory returns even when the call throws.
  const lu::on_leave back([&] { fs::current_path(previous); });
  call();
}

// Without test suites an installed program starts the front end too, with the layout's paths as they
// are: the script is looked for below the current directory.
TEST_F(WebLiveDevModes, AnInstalledProgramStartsTheFrontEndWithoutTestSuites) {
  const lu_test::TScopedInstallLayout installed(Layout(false));
  int code = -1;
  // src/backend serves only as a folder that has build-node/app.js below it.
  InFolder(At("src/backend"), [&] { code = Run({"debug-node", "8141"}); });
  EXPECT_EQ(code, 0);
  const std::vector<std::string> lines = RecordLines();
  ASSERT_EQ(lines.size(), 1u) << ReadFile(Record());
  // Node makes its script argument absolute, so a relative path shows up in full here. The folder
  // arguments in the middle of the line are not compared.
  EXPECT_THAT(lines[0], testing::StartsWith("frontend " + At("src/backend/") + " [\"" +
                                            At("src/backend/build-node/app.js") +
                                            "\",\"debug=1\",\"autosa=*dev\",\"singlebuild=1\","));
  EXPECT_THAT(lines[0], testing::EndsWith(",\"port=8141\"]"));
  EXPECT_EQ(ReadFile(At("install/databases/authentication.db")), "real users");
}

class ReplayLogTest : public lu_test::TempFolderTest {
 protected:
  std::vector<std::string> ReplyFiles() const {
    std::vector<std::string> names;
    // Iterating over a missing folder would throw; a replay without its folder counts as having no
    // replies.
    if (!fs::exists(At("run/replaylog"))) return names;
    for (const auto& entry : fs::directory_iterator(At("run/replaylog")))
      names.push_back(entry.path().filename().string() + "=" + ReadFile(entry.path().string()));
    // Directory iteration has no fixed order, so the names are sorted for the exact comparisons.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Three of these lines are replayed: first, inner and picture, numbered 0, 1 and 2. The bundle
// line takes no number, as its inner query has a line of its own. The image content type makes the
// last reply a .png, the others .txt. The dot ending a line stays in the last parameter, so
// "type=picture." is answered with "picture." but "type=first&x=1." with "first"; the carriage
// return is dropped.
const char* const FirstLog =
    "[2024-01-01 10:00:00.000][7] Info: buildver: \n"
    "[2024-01-01 10:00:00.001][7] Query: type=first&x=1.\n"
    "[2024-01-01 10:00:00.002][7] Log: no query here\n"
    "[2024-01-01 10:00:00.003][7] Query: session=1&type=json-bundle&params=%5B%5D.\n"
    "[2024-01-01 10:00:00.004][7] Query-Bundled: type=inner&y=2.\n"
    "[2024-01-01 10:00:00.005][7] Query: a=1&content-type=image%2Fpng&type=picture.\r\n";
const char* const SecondLog = "[2024-01-02 09:00:00.000][8] Query: type=second.\n";

TEST_F(ReplayLogTest, FolderFilesReplayInNameOrder) {
  fs::create_directories(At("run/replaylog"));
  fs::create_directories(At("logs"));
  // b.txt is written before a.txt, so replaying in order of creation would leave a different file
  // 0.
  WriteFile(At("logs/b.txt"), SecondLog);
  WriteFile(At("logs/a.txt"), FirstLog);
  // This name sorts last, so if .log files were taken, its reply would overwrite file 0.
  WriteFile(At("logs/c.log"), "[x][9] Query: type=notreplayed.\n");
  int code = -1;
  // Replies go to replaylog below the current directory, so the replay has to run inside "run".
  InFolder(At("run"), [&] {
    lu_test::CapturedStderr([&] { code = WebLiveCommand(lu::CommandLineParams({"replaylog", At("logs")})); });
  });
  EXPECT_EQ(code, 0);
  // The later file's first reply overwrites the earlier one's; the bundle line itself is not run.
  EXPECT_THAT(ReplyFiles(), ElementsAre(R"(replaylog-0.txt={"error":"Unknown request type: second."})",
                                        R"(replaylog-1.txt={"error":"Unknown request type: inner"})",
                                        R"(replaylog-2.png={"error":"Unknown request type: picture."})"));
}

TEST_F(ReplayLogTest, OneFileAndItsEdges) {
  WriteFile(At("one.txt"), FirstLog);
  fs::create_directories(At("run"));
  // Without the folder nothing is written, and the replay still ends normally.
  int code = -1;
  InFolder(At("run"), [&] {
    lu_test::CapturedStderr([&] { code = WebLiveCommand(lu::CommandLineParams({"replaylog", At("one.txt")})); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(ReplyFiles().empty());
  fs::create_directories(At("run/replaylog"));
  InFolder(At("run"), [&] {
    // A log that does not exist is no error for the exit code; it just yields no replies.
    lu_test::CapturedStderr([&] { code = WebLiveCommand(lu::CommandLineParams({"replaylog", At("missing.txt")})); });
  });
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(ReplyFiles().empty());
  // Calling the function directly replays the file as the command does. With no second file, reply
  // 0 stays the one to "first".
  InFolder(At("run"), [&] { lu_test::CapturedStderr([&] { ReplayLog(At("one.txt")); }); });
  EXPECT_THAT(ReplyFiles(), ElementsAre(R"(replaylog-0.txt={"error":"Unknown request type: first"})",
                                        R"(replaylog-1.txt={"error":"Unknown request type: inner"})",
                                        R"(replaylog-2.png={"error":"Unknown request type: picture."})"));
}

}  // namespace
}  // namespace DudizezAzevoz
