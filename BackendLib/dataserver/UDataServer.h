#pragma once

// The data server: the "-dataserver" command of the program, its table of functions, the runs
// it hands to child processes and the operations its functions share.

#include "UDateTime.h"
#include "service/UStderrTrace.h"
#include "service/UCommandLineParams.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TBXMLNode;
class TCore;
class TLoadSave;
class TStream;
struct TUID;

// The operations of the data-server functions on the process's core object.
class TDataServer {
 public:
  explicit TDataServer(TCore& core) : Core(core) {}

  // The core selects the environment at the tag id; an empty tag id stands for the tag the
  // environment currently points to.
  void SelectEnvironment(const std::string& environment, const std::string& tagId);
  // The core selects the workspace with the dataset; an empty organisation becomes "_org".
  void SelectWorkspace(const std::string& workspace, const std::string& dataset, const std::string& organization);

  // The program file of an installed build (in the development setting the running program). A
  // version that is not one folder name (see IsBuildFolderName) or names no build with a program
  // fails with "No valid executable is available for version: '<version>'".
  std::string GetExecutableForVersion(const std::string& version) const;

  // Runs the action here, unless the release names another installed build than the running one:
  // then that build's program runs the full command line and its exit code is logged as this
  // run's outcome ("Info"/"Warning"/"Error" + ": RunExeAsync: Exitcode <code>").
  void RunInReleaseBuild(const lu::CommandLineParams& fullCommandLine, const std::function<void()>& action);

  // Starts the program with the arguments followed by name=value of every named parameter in
  // name order (the map is left empty) on a worker thread. The future gives the child's exit
  // code, or throws "Process error: <pid>: <text>" when it could not be started, crashed or
  // timed out; the on-finished operation runs on the worker thread after a normal end.
  static std::future<int32_t> RunExeAsync(const std::string& programFile, const std::vector<std::string>& arguments,
                                          lu::NamedCommandlineParams& named, std::function<void()> onFinished);
  // The same with the running program's own file.
  static std::future<int32_t> RunExeAsync(const std::vector<std::string>& arguments, lu::NamedCommandlineParams& named,
                                          std::function<void()> onFinished);

  // Fills the instance folder (organisation "o"/"organization", "_org" when empty; instance id
  // "<run id>/<folder>/") with a child data server of the build and records its outcome there:
  // "start.txt", "stop.txt", the status "ok" (exit 0 or 99, with "warn.marker" for 99) or
  // "error" with "errcode.txt". Every parameter goes to the child; the map is left empty.
  // Throws "Invalid instance dir" (bad id or no such folder), "No valid executable is
  // available for version: '<version>'", or "Launch failed: <n>" when the child could not run.
  void RunInstanceProcess(std::string instanceId, std::string envTagId, std::string buildVersion,
                          lu::NamedCommandlineParams& params);
  // Keeps, per status class of the module's instances, the newest "KeepInstancesOk" ok/fixed,
  // "KeepInstancesError" error/blocked and one unknown one, and moves the rest away for
  // deletion in the background, except what any index version names or a process holds in
  // use (logged as a warning, tried again next time).
  void DeleteOldInstances(std::string environmentFolder, std::string orgCode, std::string module);
  // Removes the environment's run records older than seven days by file age and by
  // "datetime", except those an instance's "runid.txt" names.
  void DeleteOldRunRecords();

  // False when no report recipient is configured; otherwise runs the command in a child
  // ("-dataserver", "-skipmail", the arguments), mails the report and logs the outcome so that
  // this process ends as the child did, and answers true.
  bool SpawnWithMailReport(const lu::CommandLineParams& arguments);
  // The report mail of a child run with the status ("succeeded", "reported warnings",
  // "reported errors (<code>)", "launch failed"); the arguments masked as the first log line.
  void SendDataServerReport(const std::string& status, int64_t processId, TDateTime start, TDateTime stop,
                            const lu::CommandLineParams& arguments);
  // Recipient, subject, HTML body and an optional file appended in "<pre>": "Expected 3
  // parameters for sending mail." for another count, "Sending mail failed." when it fails.
  void SendMailCommand(const lu::CommandLineParams& arguments);

  // Writes the debugger's display file of the identifiers of one application's tables,
  // attributes and groups.
  void GenerateDebugVisualizer(const lu::CommandLineParams& arguments);

  // Marks this run's telemetry event as a test, sent when the run ends.
  void TestTelemetry(const lu::CommandLineParams& arguments);

  // Runs the statements on the authentication database (read-only unless "writemode") and
  // writes the rows of the last one as a JSON array to "out" or standard output.
  void QueryAuthenticationDatabase(const lu::CommandLineParams& arguments);

  // Releases and applications; the release work itself is the super-administrator layer's.
  void ImportRelease(const lu::CommandLineParams& arguments);
  void CreateApp(const lu::CommandLineParams& arguments);
  void ActivateRelease(const lu::CommandLineParams& arguments);
  // Merges "mine" and "theirs" against "base" into the file "result", replaced only when the
  // whole merged application was written.
  void MergeApplications(const lu::CommandLineParams& arguments);
  void ExportApplicationStructure(const lu::CommandLineParams& arguments);

  // Data files: one source into the format of the output's extension, several files into one,
  // and the marked tables of an application as native data files.
  void Convert(const lu::CommandLineParams& arguments);
  void MergeFiles(const lu::CommandLineParams& arguments);
  void ExportTables(const lu::CommandLineParams& arguments);

  // --- Cache generation ---
  // "-ccdb": the caches of one, several or all organisations' applications, here or in children.
  void CreateCacheDatabase(const lu::CommandLineParams& arguments);
  // Runs the first stage that the parameters call for; a fan-out calls itself on copies.
  void GenerateCachesFromDBPrepare(lu::NamedCommandlineParams& params);
  // GenerateCachesFromDBPrepare on a copy with the parameter set; what it throws is logged.
  void GenerateCachesWithParam(const lu::NamedCommandlineParams& params, const std::string& name,
                               const std::string& value);
  // The caches of one application of one organisation, by the configuration mode.
  void GenerateCaches(lu::NamedCommandlineParams& params);
  // Computes every attribute of the opened application and writes its cache under the "cache"
  // resource, then reports the invariants that fail; the application is freed on every path and
  // the old cache file stays unless the new one was written whole.
  static void SaveCache(TCore& core, std::unique_ptr<TApplication> application);
  // Measures the cache generation and the opening from the cache, then profiles the dashboards.
  void ProfileProject(const std::string& profilePath, lu::NamedCommandlineParams& params);

  // "-checkfavorites": every problem of the favourites of one user, of every user of an
  // organisation, or of several organisations, into the JSON file "out".
  void CheckFavorites(const lu::CommandLineParams& arguments);
  // The favourites of the user the parameters name, appended to the "Filters" element.
  void CheckUserFavorites(const TLoadSave& save, const std::shared_ptr<TBXMLNode>& filters,
                          lu::NamedCommandlineParams params);

  TCore& Core;
  // The program that report runs start; empty for this program.
  std::string ReportProgram;
  // How long DeleteOldInstances lets superseded index versions age when only one ok instance is
  // kept, so that every reader of the old active one has moved on.
  std::chrono::steady_clock::duration InstanceIndexSettleTime = std::chrono::seconds(90);
};

// One call of a function of the table: the server, the command line as received (for a
// forwarding to another build) and the arguments after the function's name.
struct TDataServerCall {
  TDataServer& Server;
  const lu::CommandLineParams& FullCommandLine;
  lu::CommandLineParams Arguments;
  // The function's name as looked up (lower-cased).
  std::string Name;
};

// The operation of one function of the table (see UDataServerFunctions.def).
using TDataServerFunction = void (*)(TDataServerCall& call);

// Runs one data-server command: the arguments after "-dataserver". Its outcome is what it logs;
// what a function throws leaves it.
void Dataserver(lu::CommandLineParams arguments);

// The help text of "-?", with its last line end.
const std::string& DataServerHelpText();
// Writes the help text and one more line end to standard error.
void WriteDataServerHelp();

// The arguments as logs and report mails show them: the second argument after
// "-addencryptedpassword" (any letter case) and the value of every "pass=" argument (name in
// any letter case) become "**********". Named parameters are read in any letter case, so
// "PASS=" carries the same password and must not be logged in the clear either.
std::vector<std::string> MaskedDataServerArguments(const std::vector<std::string>& arguments);

// One harmless folder name below "builds/": one valid server-data path component without control
// characters. Whether the folder holds a build is for the program lookup to answer.
bool IsBuildFolderName(const std::string& name);

// The program of the installed build a workspace names, the name taken as it is; in a development
// run the running program. A name that is not one folder name (see IsBuildFolderName) fails as a
// build without a program does, with "No valid executable is found.", before it becomes a path
// outside "builds/".
std::string WorkspaceBuildProgram(const TCore& core, const std::string& build);

// One display line of the debugger's file for the identifier, with the text XML-escaped.
void WriteUIDDisplayString(TStream& stream, const TUID& uid, const std::string& text);

// A named scope that writes ">>>" + name to standard error when it starts and "<<<" + name +
// ": " + the elapsed whole milliseconds when it ends.
using TConsoleTimingScope = TStderrTrace;

}  // namespace DudizezAzevoz
