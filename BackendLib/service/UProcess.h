#pragma once

// The one way to start and wait for child programs: the program itself, node.js,
// dot. Children inherit only their standard input, output and error.

#include "lu/exception.h"
#include "osapi/OSApiProcess.h"

#include <QProcessEnvironment>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// A child that failed to start, crashed, was killed or could not be waited for.
struct ProcessError : lu::exception {
  using lu::exception::exception;
};

// A child process that inherits no descriptor of the program but its three standard ones.
class TProcess : public OSApi::TStandardHandlesProcess {
 public:
  explicit TProcess(QProcess::ProcessChannelMode mode);
};

// What a child's exit code and output were, each output read completely after the end.
struct TProcessResult {
  int32_t FExitCode = 0;
  std::string FStdOut;
  std::string FStdErr;
};

// What WaitForProcess reports to and asks of the running request. Either part may be
// empty: lines are then dropped, and the child is never cancelled.
struct TProcessWatcher {
  // One output line without its line end; channel 1 is standard output, 0 standard error.
  std::function<void(const std::string& line, int32_t channel)> FOutputLine;
  // Asked once per pass, also in the last passes after the child's end, until it answers true;
  // that answer kills the child (once).
  std::function<bool()> FCancelRequested;
};

// The watcher of a child run for the running request: each line goes to the progress
// manager (under its lock) for the next progress report, and a cancel of the request
// (IsCancelRequested) kills the child.
TProcessWatcher ProgressProcessWatcher();

// Where node.js children come from.
struct TNodeRuntime {
  std::string FNodeExe;
  // Appended as it is to NODE_PATH, list separator first.
  std::string FNodePathEntry;
};
// The node.js program found on PATH (empty when there is none) and the installation's
// node_modules folder.
TNodeRuntime InstalledNodeRuntime();

// Starts program with the arguments, opened for reading and writing; does not wait, so a
// failed start shows in the waits (WaitForProcess, RunProcess).
void StartProcess(TProcess& process, const std::string& program, const std::vector<std::string>& arguments);
// Takes effect at the next start.
void SetProcessWorkingDirectory(TProcess& process, const std::string& folder);

// The program's environment with LUMORA_EXECUTABLE naming the running program.
QProcessEnvironment ChildProcessEnvironment();
// ChildProcessEnvironment without NODE_CHANNEL_FD, which would make node.js expect an IPC channel.
QProcessEnvironment NodeProcessEnvironment();

// A started node.js child running arguments[0] with the rest as its arguments. TARVEX_TEMPDIR
// names tempDir unless it is empty; NODE_PATH gets the runtime's entry appended.
std::unique_ptr<TProcess> StartNodeProcess(const std::vector<std::string>& arguments, QProcess::ProcessChannelMode mode,
                                           const std::string& tempDir,
                                           const TNodeRuntime& runtime = InstalledNodeRuntime());
// What a script run by RunNodeScript reads as its standard input: an end of file at once, or the
// program's own standard input (the "-nodejs" command; /dev/null when the program got none).
enum TNodeScriptInput : int32_t { niEndOfFile, niProgramInput };
// Runs a node.js script with forwarded output until it ends and returns its exit code. Throws
// ProcessError "Launch failed: <code>" with Qt's process error code when node.js did not
// start (0) or crashed (1).
int32_t RunNodeScript(const std::vector<std::string>& arguments, const std::string& tempDir,
                      const TNodeRuntime& runtime = InstalledNodeRuntime(), TNodeScriptInput input = niEndOfFile);

// Runs program with the extra variables set over ChildProcessEnvironment and waits for its end.
// Throws ProcessError "Failed to start process: <code>" or "Failed to finish process: <code>".
TProcessResult RunProcess(const std::string& program, const std::map<std::string, std::string>& environment,
                          const std::vector<std::string>& arguments);

// Waits for a started child with separate channels, handing its output line by line to the
// watcher (a last unterminated line after the end) and killing it when a cancel is requested.
// Returns the exit code, non-zero ones included. Throws ProcessError "Failed to start process:
// <code>" when it never ran (also when the failure shows only after the first wait) and
// "Process error: <code>" when it crashed or was killed. With the progress watcher the caller
// must hold no lu::lock_guard: each line takes the progress manager's.
int32_t WaitForProcess(QProcess& process, const TProcessWatcher& watcher = ProgressProcessWatcher());

}  // namespace DudizezAzevoz
