/*
 * Runs the developer side of the web front end: it either starts node.js against this program,
 * optionally with a browser driver and a test runner, or feeds the queries of a recorded log to a
 * request handler. RunWebLiveDeveloperMode picks the mode from the first argument and passes the
 * rest on. The node modes meet in RunNodeFrontEnd, which prepares the test files first, starts its
 * children through StartChild and blocks until they have ended. ReplayLog starts no process and
 * shares no state with the node modes.
 */
#include "WebLiveDevModes.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UInstallLayout.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UCommandLineParams.h"
#include "service/UProcess.h"
#include "weblive/UWebLive.h"

#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// The -1 lifts the time limit, so a false result means that the start failed, not that it was
// slow.
void WaitUntilStarted(TProcess& process, const std::string& program) {
  if (!process.waitForStarted(-1)) throw ProcessError("Failed to start process: " + program);
}

// The caller owns the running child. Forwarded channels send the child's output to this program's
// own output and error streams.
std::unique_ptr<TProcess> StartChild(const std::string& program, const std::vector<std::string>& arguments,
                                     const QProcessEnvironment& environment, const std::string& workingDirectory) {
  auto process = std::make_unique<TProcess>(QProcess::ForwardedChannels);
  // Environment and working directory take effect at launch, so both are set before StartProcess.
  // An empty directory leaves the child in the current one.
  process->setProcessEnvironment(environment);
  if (!workingDirectory.empty()) SetProcessWorkingDirectory(*process, workingDirectory);
  StartProcess(*process, program, arguments);
  WaitUntilStarted(*process, program);
  return process;
}

// One copy of the test configuration; the copy is skipped when its target is kept.
struct TSetupCopy {
  std::string Source;
  std::string Target;
  // Selects the directory functions instead of the file functions, for the check as well as for
  // the copy.
  bool Folder = false;
};

// The test configuration below the installation root. Everything is checked before anything is
// deleted: outside a source checkout, or with a copy source missing, the installation's own
// user database and settings stay as they are.
void PrepareTestConfiguration(const TInstallLayout& layout) {
  // Both roots are joined to relative paths without a separator, so they must end with one.
  const std::string& source = layout.FSourceRoot;
  const std::string& install = layout.FInstallDir;
  if (source.empty() || install.empty()) throw lu::exception("Setup failed");
  std::vector<TSetupCopy> copies = {
      {source + "tests/selenium/projects/testproject1/", install + "projects/testproject1/", true},
      {source + "ConfigExamples/authentication.db", install + "databases/authentication.db"},
      {source + "tests/ApplicationSettings.json", install + "resources/ApplicationSettings.json"},
  };
  // Existing server settings are kept: the file joins the list only when it is absent, and it is
  // not among the deletions below.
  if (!FileExists(install + "databases/ServerSettings.json"))
    copies.push_back({source + "tests/ServerSettings.json", install + "databases/ServerSettings.json"});
  for (const TSetupCopy& copy : copies) {
    if (!(copy.Folder ? DirectoryExists(copy.Source) : FileExists(copy.Source))) throw lu::exception("Setup failed");
  }

  // The old folder goes as a whole, so files that an earlier test run left in the project do not
  // mix with the fresh copy.
  RemoveDirRecursive(install + "projects/testproject1/");
  DeleteFile(install + "databases/authentication.db");
  DeleteFile(install + "resources/ApplicationSettings.json");
  for (const TSetupCopy& copy : copies) {
    const bool copied = copy.Folder ? CopyDirRecursive(copy.Source, copy.Target) : CopyFile(copy.Source, copy.Target);
    if (!copied) throw lu::exception("Setup failed");
  }
}

// Waits after the kill, so the process has really ended on return. One that has already ended is
// left alone.
void EndProcess(TProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.kill();
  process.waitForFinished(-1);
}

// Takes a copy because it lowers the letters in place. "TRUE" and "1" count as true; anything
// else, the empty text included, is false.
bool IsTrueText(std::string text) {
  // The unsigned char parameter matters: tolower is undefined for negative char values.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text == "1" || text == "true";
}

// Gives the empty string both for a missing marker and for a marker at the very end; ReplayLog
// treats the two alike.
std::string TextAfter(const std::string& line, const std::string& marker) {
  const size_t at = line.find(marker);
  return at == std::string::npos ? std::string() : line.substr(at + marker.size());
}

}  // namespace

void RunNodeFrontEnd(const std::string& port, const std::string& autoStartApplication, bool multiBuild,
                     const std::string& testSuites, std::chrono::milliseconds driverWait) {
  const TInstallLayout layout = GetInstallLayout();
  // Comes before the front end starts, because that process receives the same installation folder
  // as its "cfgdir".
  if (!testSuites.empty()) PrepareTestConfiguration(layout);

  // The front end gets the path of this executable as "exepath". The multi-build flag is passed
  // inverted, so true becomes "singlebuild=0".
  const std::unique_ptr<TProcess> frontEnd = StartChild(
      layout.FNodeExe,
      {layout.FSourceBackendDir + "build-node/app.js", "debug=1", "autosa=" + autoStartApplication,
       multiBuild ? "singlebuild=0" : "singlebuild=1", "wwwdir=" + layout.FSourceRoot + "typescript/www-rivevu/",
       "pkgdir=" + layout.FToolsRoot + "www/", "cfgdir=" + layout.FInstallDir,
       "builds=" + layout.FInstallDir + "builds/", "exepath=" + ApplicationFilePath(), "port=" + port},
      NodeProcessEnvironment(), layout.FSourceRoot);
  // Declared outside the block, so that the driver can still be ended after the wait for the front
  // end.
  std::unique_ptr<TProcess> driver;
  std::unique_ptr<TProcess> runner;
  if (!testSuites.empty()) {
    QProcessEnvironment driverEnvironment = ChildProcessEnvironment();
    // The entry is appended to PATH as it is, so it must bring its own leading separator.
    driverEnvironment.insert("PATH", driverEnvironment.value("PATH") + Q(layout.FTestToolsPathEntry));
    driver = StartChild(layout.FSeleniumScript, {}, driverEnvironment, "");
    // A plain pause gives the driver time to come up; nothing here asks whether it is ready.
    std::this_thread::sleep_for(driverWait);
    const std::string host = LoopbackHostName;
    runner =
        StartChild(layout.FNodeExe,
                   {layout.FTestRunnerScript, "config=InternConfig.js", "lu-baseurl=http://" + host + ":" + port + "/",
                    "lu-tunnelhost=" + host, "lu-testsuites=" + testSuites},
                   NodeProcessEnvironment(), layout.FSourceRoot + "tests/selenium/");
    runner->waitForFinished(-1);
    std::cerr << "DONE: GUITESTS\n" << std::flush;
    // The front end is a server that would go on running after the tests. Ending it here lets the
    // wait below return; without test suites that wait lasts until the front end ends by itself.
    frontEnd->kill();
  }
  frontEnd->waitForFinished(-1);
  if (driver) EndProcess(*driver);
}

// The port goes through a number and back, so text that is no 32-bit integer fails before any
// process starts.
void DevNodeCommand(const lu::CommandLineParams& args) {
  lu::NamedCommandlineParams named(args);
  const int32_t port = StrToInt32(named.GetParam("port"));
  const std::string autoStart = named.GetParam("autosa");
  const bool multiBuild = IsTrueText(named.GetParam("multibuild"));
  const std::string testSuites = named.GetParam("testsuites");
  RunNodeFrontEnd(std::to_string(port), autoStart, multiBuild, testSuites);
}

// One handler answers all requests of the log in their order. An empty factory selects a plain
// TWebLive.
void ReplayLog(const std::string& path, const TWebLiveFactory& createWebLive) {
  std::unique_ptr<TWebLive> webLive = createWebLive ? createWebLive() : std::make_unique<TWebLive>();
  // Counts answered requests, not lines, so skipped lines leave no gaps in the file numbers.
  int64_t counter = 0;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    // Logs with CRLF line ends leave a carriage return that would otherwise become part of the
    // query.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string query = TextAfter(line, "] Query: ");
    if (query.empty()) query = TextAfter(line, "] Query-Bundled: ");
    if (query.empty()) continue;
    Log("Query: " + query + ".");
    // The requests of a bundle follow as lines of their own.
    if (query.find("&type=json-bundle&") != std::string::npos) continue;
    const std::string body = webLive->doGet(query).TakeText();
    const bool picture = query.find("&content-type=image%2Fpng&") != std::string::npos;
    // Binary mode writes the bytes of a picture unchanged.
    std::ofstream(("replaylog/replaylog-" + std::to_string(counter) + (picture ? ".png" : ".txt")).c_str(),
                  std::ios::binary)
        << body;
    ++counter;
  }
  webLive.reset();
}

// Reads args[0] at once, so the caller must pass at least one argument.
bool RunWebLiveDeveloperMode(const lu::CommandLineParams& args, const TWebLiveFactory& createWebLive) {
  const std::string& mode = args[0];
  if (mode == "debug-node" && (args.size() == 2 || args.size() == 3)) {
    // The port is the last argument in both forms; with three arguments the middle one is ignored.
    RunNodeFrontEnd(args[args.size() - 1], "*dev", false, "");
    return true;
  }
  if (mode == "dev-node") {
    // Drops the mode name, so that the named parameters start at the first element.
    DevNodeCommand(lu::CommandLineParams(std::vector<std::string>(args.begin() + 1, args.end())));
    return true;
  }
  if (mode == "replaylog" && args.size() == 2) {
    const std::string& target = args[1];
    if (!DirectoryExists(target)) {
      ReplayLog(target, createWebLive);
      return true;
    }
    // The list is complete before the first replay, so reply files written meanwhile as ".txt" are
    // not taken for logs.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(target)) {
      const std::string name = entry.path().filename().string();
      // Case-sensitive, a platform matter: on Linux "a.TXT" is another name than "a.txt".
      if (entry.is_regular_file() && name.ends_with(".txt")) files.push_back(entry.path().string());
    }
    // A directory iterator promises no order; sorting makes the replay repeatable.
    std::sort(files.begin(), files.end());
    for (const std::string& file : files) ReplayLog(file, createWebLive);
    return true;
  }
  return false;
}

}  // namespace DudizezAzevoz
