/*
 * Runs one data-server command: it logs the masked arguments, creates the core, strips the leading
 * options, selects an environment or workspace and calls the function named by the next argument.
 * Functions are found in a table built from a definition file, which also says whether one must
 * run in the build that the selected release requires. In that case the same command line may be
 * handed to another executable, whose exit code is logged. Telemetry is closed by a scope object
 * however the run ends.
 */
#include "dataserver/UDataServer.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "core/UCore.h"
#include "database/UExportAuditLog.h"
#include "database/UServerDataPaths.h"
#include "dataserver/UDataServerFunctions.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "lu/lock_guarded.h"
#include "log/ULogging.h"
#include "service/UCredentialStore.h"
#include "service/UProgressIndicator.h"
#include "service/UTelemetry.h"
#include "text/UStringRoutines.h"

#include <exception>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {
namespace {

// The fixed length also hides how long the password was.
constexpr std::string_view Mask = "**********";

enum TDataServerWhere { dsHere, dsReleaseBuild };

struct TDataServerFunctionRow {
  std::string_view Name;
  TDataServerWhere Where;
  TDataServerFunction Handler;  // null: not built yet
  std::string_view Capability;
};

// The definition file is included with both macros set, so each entry becomes one row: either with
// a handler and no capability, or with a null handler and the capability to name in the error.
constexpr TDataServerFunctionRow Functions[] = {
#define DATASERVER_FUNCTION(name, where, handler) {name, where, handler, {}},
#define DATASERVER_UNAVAILABLE(name, where, capability) {name, where, nullptr, capability},
#include "dataserver/UDataServerFunctions.def"
};

// Compares exactly while RunFunction passes a lower-case name, so a row can be found only if its
// name in the table is in lower case.
const TDataServerFunctionRow* FindFunction(std::string_view name) {
  for (const TDataServerFunctionRow& row : Functions)
    if (row.Name == name) return &row;
  return nullptr;
}

// A function whose capability is not built yet answers so instead of pretending to have run.
struct FunctionUnavailableError : lu::exception {
  explicit FunctionUnavailableError(const std::string& message) : lu::exception(message) {}
};

// Changes only A to Z, so the result does not depend on the locale.
std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Ends the run's telemetry however Dataserver is left; the collected messages stay for the
// exit code.
class TTelemetryScope {
 public:
  // Remembers how many exceptions were already in flight, so that the destructor can tell whether
  // a new one is unwinding this scope.
  explicit TTelemetryScope(TCore& core) : FCore(core), FUncaught(std::uncaught_exceptions()) {}
  TTelemetryScope(const TTelemetryScope&) = delete;
  TTelemetryScope& operator=(const TTelemetryScope&) = delete;
  // May throw, unlike an ordinary destructor, so that a telemetry failure is reported after a
  // normal run. During unwinding a second exception would end the process, so it is swallowed
  // there.
  ~TTelemetryScope() noexcept(false) {
    const bool unwinding = std::uncaught_exceptions() > FUncaught;
    try {
      std::vector<std::string> messages = TakeCollectedLogMessages();
      bool errors = false;
      for (const std::string& message : messages) errors = errors || message.starts_with("Error:");
      // Taking the messages emptied the collection, so they have to go back before anything else
      // can fail.
      PrependCollectedLogMessages(std::move(messages));
      if (errors) FCore.Telemetry.SetHasErrors();
      FCore.Telemetry.Stop();
    } catch (const std::exception&) {
      // The run's own exception is the one that tells what went wrong.
      if (!unwinding) throw;
    }
  }

 private:
  TCore& FCore;
  int FUncaught;
};

void RunFunction(TDataServer& server, const lu::CommandLineParams& fullCommandLine, lu::CommandLineParams rest) {
  const std::string name = AsciiLower(rest.empty() ? std::string() : rest[0]);
  std::vector<std::string> arguments = rest.Arguments();
  if (!arguments.empty()) arguments.erase(arguments.begin());
  const TDataServerFunctionRow* row = FindFunction(name);
  if (!row) {
    // An unknown name is logged as an error and returns normally; no exception is thrown.
    Log("Error: Function '" + name + "' not found, use -? for a list of functions.");
    return;
  }
  TDataServerCall call{server, fullCommandLine, lu::CommandLineParams(std::move(arguments)), name};
  const auto run = [&] {
    // Tested inside the action and not before it, so a function without a handler here can still
    // run when the release's own build is started instead.
    if (!row->Handler) throw FunctionUnavailableError(std::string(row->Capability) + " unavailable: " + name);
    row->Handler(call);
  };
  if (row->Where == dsReleaseBuild)
    server.RunInReleaseBuild(fullCommandLine, run);
  else
    run();
}

}  // namespace

// Returns a copy for the log and leaves the real arguments alone. After -addencryptedpassword the
// second following argument is hidden and the key stays readable; "pass=abc" becomes
// "pass=**********". Both names match in any letter case.
std::vector<std::string> MaskedDataServerArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> masked = arguments;
  for (size_t i = 0; i < masked.size(); ++i) {
    if (SameText(arguments[i], "-addencryptedpassword") && i + 2 < masked.size()) masked[i + 2] = Mask;
    const size_t equals = arguments[i].find('=');
    if (equals != std::string::npos && SameText(std::string_view(arguments[i]).substr(0, equals), "pass"))
      masked[i] = arguments[i].substr(0, equals + 1) + std::string(Mask);
  }
  return masked;
}

// A valid relative path may still contain subfolders; without a slash it names one folder directly
// below "builds/".
bool IsBuildFolderName(const std::string& name) {
  return IsValidServerDataPath(name) && name.find('/') == std::string::npos;
}

std::string WorkspaceBuildProgram(const TCore& core, const std::string& build) {
  // Only a name that would lead out of "builds/" is refused; any installed folder may hold the build.
  if (!IsDevBuild() && !IsBuildFolderName(build)) throw lu::exception("No valid executable is found.");
  return core.BuildExecutable(build);
}

void TDataServer::SelectEnvironment(const std::string& environment, const std::string& tagId) {
  Core.SetEnvironment(environment, tagId);
}

void TDataServer::SelectWorkspace(const std::string& workspace, const std::string& dataset,
                                  const std::string& organization) {
  Core.SetWorkspace(workspace, dataset, organization.empty() ? "_org" : organization);
}

std::string TDataServer::GetExecutableForVersion(const std::string& version) const {
  const std::string failure = "No valid executable is available for version: '" + version + "'";
  // The name comes from a release, which may come from anywhere: where it becomes a path (outside
  // the development setting) it must stay one folder below "builds/".
  if (!IsDevBuild() && !IsBuildFolderName(version)) throw lu::exception(failure);
  // A build that is not found gives the same message as a refused name, so the caller always
  // learns which version was wanted.
  try {
    return Core.BuildExecutable(version);
  } catch (const std::runtime_error&) {
    throw lu::exception(failure);
  }
}

void TDataServer::RunInReleaseBuild(const lu::CommandLineParams& fullCommandLine,
                                    const std::function<void()>& action) {
  const std::string required = Core.RequiredBuildVersion();
  const std::string running = ParseExecutablePath(1);
  // Without a required version, or when the program's own path names no build, there is nothing to
  // compare and the action runs here. So does a matching build, which is also what ends the
  // hand-over in the started program.
  if (required.empty() || running.empty() || required == running) {
    action();
    return;
  }
  const std::string program = GetExecutableForVersion(required);
  lu::NamedCommandlineParams none;
  // Waits for the other program, which gets the complete command line and repeats the option
  // parsing itself. Its failure does not throw: code 0 is logged as Info, 99 as Warning and
  // anything else as Error.
  const int32_t code = RunExeAsync(program, fullCommandLine.Arguments(), none, {}).get();
  const std::string level = code == 0 ? "Info" : code == 99 ? "Warning" : "Error";
  Log(level + ": RunExeAsync: Exitcode " + std::to_string(code));
}

void TDataServer::TestTelemetry(const lu::CommandLineParams& arguments) {
  SetTelemetryDebug(true);
  lu::NamedCommandlineParams named(arguments);
  Core.Telemetry.SetTelemetryFilePath(named.TakeParam({"out"}));
  // Asserts the started event.
  Core.Telemetry.Test();
}

void Dataserver(lu::CommandLineParams arguments) {
  {
    TJSONArray params;
    for (const std::string& argument : MaskedDataServerArguments(arguments.Arguments())) params.Add(argument);
    TJSONObject line;
    line.AddArray("params", params);
    Log("Info: DataServer: " + line.GetJSON());
  }
  // A help that needed an installation would help nobody: it is answered before the core reads one,
  // so it makes no core, starts no telemetry and selects no workspace. Answered after them, "-?" on a
  // built tree without an installation would end with "Invalid environment" and exit code 2.
  if (arguments[arguments[0] == "-skipmail" ? 1 : 0] == "-?") {
    WriteDataServerHelp();
    return;
  }
  {
    // The flag belongs to a shared progress manager and is changed only under its mutex.
    TProgressManager& progress = ProgressManager();
    const lu::lock_guard lock(progress.Mutex);
    progress.LogChildOutput = true;
  }
  // Declared before the server and the telemetry scope, which hold references to it and are
  // destroyed first.
  TCore core(atDataServer);
  core.AuthenticationDatabase.MayKeepConnectionOpen = false;
  TDataServer server(core);
  core.Telemetry.Start();
  const TTelemetryScope telemetry(core);

  // The arguments arrive without "-DataServer", which a newly started program needs in front to
  // get back here.
  std::vector<std::string> full{"-DataServer"};
  full.insert(full.end(), arguments.begin(), arguments.end());
  const lu::CommandLineParams fullCommandLine(std::move(full));

  std::vector<std::string> rest = arguments.Arguments();
  // Gives an empty text past the end, so the option tests need no size check of their own. The
  // reference points into rest and is invalid after drop.
  const auto at = [&rest](size_t i) -> const std::string& {
    static const std::string none;
    return i < rest.size() ? rest[i] : none;
  };
  const auto drop = [&rest](size_t count) { rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(count)); };

  if (at(0) == "-skipmail") {
    drop(1);
  } else if (at(0) != "-?" && server.SpawnWithMailReport(arguments)) {
    return;
  }
  if (at(0) == "-savelogpath" && rest.size() >= 2) {
    // Stores the path of this session's log, not its text, and does so before the function runs,
    // so a parent can find the log after a failure.
    TSaveFileStream file(rest[1]);
    const std::string path = SessionLogFileName();
    file.WriteString(path);
    file.Commit();
    drop(2);
  }
  // An option with too few values is not recognised: the run then selects the workspace "_none",
  // and "-env" itself is looked up as a function and reported as not found.
  if (at(0) == "-env" && rest.size() >= 2) {
    server.SelectEnvironment(rest[1], "");
    drop(2);
  } else if (at(0) == "-envtag" && rest.size() >= 3) {
    server.SelectEnvironment(rest[1], rest[2]);
    drop(3);
  } else if (at(0) == "-workspace" && rest.size() >= 3) {
    // Copied before drop, which shifts the elements of rest.
    const std::string workspace = rest[1];
    const std::string dataset = rest[2];
    drop(3);
    std::string organization;
    {
      // Read from a copy: the function still gets "o" itself.
      std::vector<std::string> after;
      // Skips the function name, so only its parameters are searched for the organisation.
      if (rest.size() > 1) after.assign(rest.begin() + 1, rest.end());
      lu::NamedCommandlineParams named{lu::CommandLineParams(std::move(after))};
      organization = named.TakeParam({"o", "organization"});
      // Empties the copy, so that it does not report parameters that the function will still use.
      named.TakeAll();
    }
    server.SelectWorkspace(workspace, dataset, organization);
  } else {
    server.SelectWorkspace("_none", "", "");
  }
  RunFunction(server, fullCommandLine, lu::CommandLineParams(std::move(rest)));
}

// --- Functions of this unit ---

void DataServerAddEncryptedPassword(TDataServerCall& call) {
  if (call.Arguments.size() != 2)
    throw lu::exception("Expected 2 parameters 'key' and 'password' for adding entry to encrypted credential store.");
  // Only the encrypted store can add entries here; with another kind the cast gives null and the
  // command stops.
  auto* store = dynamic_cast<TCredentialStoreEncrypted*>(&call.Server.Core.CredentialStore());
  if (!store) throw lu::exception("Credential store is not set to encrypted.");
  store->AddCredential(call.Arguments[0], call.Arguments[1]);
}

void DataServerExportAuditLogs(TDataServerCall& call) {
  lu::NamedCommandlineParams named(call.Arguments);
  const std::string out = named.TakeParam({"out"});
  if (out.empty()) throw lu::exception("Need 'out' parameter.");
  ExportAuditLogs(out);
}

void DataServerTestTelemetry(TDataServerCall& call) { call.Server.TestTelemetry(call.Arguments); }

}  // namespace DudizezAzevoz
