/*
 * Starts child processes and waits for them in two ways. RunExeAsync does it on a worker thread
 * and hands the exit code or the failure over through a future. SpawnWithMailReport blocks its
 * caller, then turns the outcome into log lines and, through SendDataServerReport, a mail. In
 * both, the child writes straight to this process's output channels, and QProcess::UnknownError,
 * the value error() has when nothing went wrong, marks a normal run.
 */
#include "dataserver/UDataServer.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UInstallLayout.h"
#include "core/UCore.h"
#include "log/ULogging.h"
#include "service/UProcess.h"
#include "text/UStringRoutines.h"

#include <QDateTime>

#include <stdexcept>
#include <utility>

namespace DudizezAzevoz {
namespace {

TDateTime CurrentTime() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

// Qt gives 0 for a process that is not running, so callers read the id before they wait for the
// end.
int64_t ProcessIdOf(const QProcess& process) { return static_cast<int64_t>(process.processId()); }

}  // namespace

std::future<int32_t> TDataServer::RunExeAsync(const std::string& programFile, const std::vector<std::string>& arguments,
                                              lu::NamedCommandlineParams& named, std::function<void()> onFinished) {
  // The list is completed on the calling thread and moved into the lambda, so the worker never
  // touches the caller's map or vector.
  std::vector<std::string> all = arguments;
  for (const auto& [name, value] : named.TakeAll()) all.push_back(name + "=" + value);
  // The future of std::async waits in its destructor: a caller that drops it blocks here until the
  // child has ended.
  return std::async(std::launch::async, [programFile, all = std::move(all), onFinished = std::move(onFinished)] {
    TProcess process(QProcess::ForwardedChannels);
    Log("Info: RunExeAsync: Starting.");
    StartProcess(process, programFile, all);
    process.waitForStarted(30000);
    const int64_t pid = ProcessIdOf(process);
    Log("Info: RunExeAsync: Started: " + std::to_string(pid) + ".");
    process.waitForFinished(-1);
    const int32_t code = process.exitCode();
    Log("Info: RunExeAsync: Finished: " + std::to_string(pid) + ": " + std::to_string(code) + ".");
    // A non-zero exit code is no process error: it is returned as a value, while a throw here is
    // stored in the future and skips onFinished.
    if (process.error() != QProcess::UnknownError)
      throw std::runtime_error("Process error: " + std::to_string(pid) + ": " + process.errorString().toStdString());
    // Runs before the future becomes ready, so whoever gets the code can rely on its effects; if
    // it throws, the future delivers that instead of the code.
    if (onFinished) onFinished();
    return code;
  });
}

std::future<int32_t> TDataServer::RunExeAsync(const std::vector<std::string>& arguments,
                                              lu::NamedCommandlineParams& named, std::function<void()> onFinished) {
  return RunExeAsync(ApplicationFilePath(), arguments, named, std::move(onFinished));
}

bool TDataServer::SpawnWithMailReport(const lu::CommandLineParams& arguments) {
  if (Core.ServerSettings.SendMailReportTo.empty()) return false;
  SelectWorkspace("_none", "", "");
  std::vector<std::string> childArguments{"-dataserver", "-skipmail"};
  // The child needs the real arguments; masking is applied only to the mail text.
  childArguments.insert(childArguments.end(), arguments.begin(), arguments.end());
  TProcess process(QProcess::ForwardedChannels);
  const TDateTime start = CurrentTime();
  StartProcess(process, ReportProgram.empty() ? ApplicationFilePath() : ReportProgram, childArguments);
  // The id is known once the start is through; a start that failed shows in the error below.
  process.waitForStarted(-1);
  const int64_t pid = ProcessIdOf(process);
  Log("Log: Spawning dataserver (" + std::to_string(pid) + ").");
  process.waitForFinished(-1);
  Log("Log: Finished dataserver (" + std::to_string(pid) + ").");
  const TDateTime stop = CurrentTime();
  const int32_t code = process.exitCode();
  // The process error is tested first because the exit code means nothing without a normal end.
  // Then 99 must come before the general non-zero case: 99 mails "reported warnings", 3 mails
  // "reported errors (3)", and 0 mails only if SendMailReportOnSuccess is set.
  if (process.error() != QProcess::UnknownError) {
    SendDataServerReport("launch failed", pid, start, stop, arguments);
    Log("Error: Dataserver launch failed.");
  } else if (code == 99) {
    SendDataServerReport("reported warnings", pid, start, stop, arguments);
    Log("Warning: dataserver reported warnings.");
  } else if (code != 0) {
    SendDataServerReport("reported errors (" + std::to_string(code) + ")", pid, start, stop, arguments);
    Log("Error: Dataserver reported errors (" + std::to_string(code) + ").");
  } else if (Core.ServerSettings.SendMailReportOnSuccess) {
    SendDataServerReport("succeeded", pid, start, stop, arguments);
  }
  // True even after a failed launch: the command counts as handled.
  return true;
}

void TDataServer::SendDataServerReport(const std::string& status, int64_t processId, TDateTime start, TDateTime stop,
                                       const lu::CommandLineParams& arguments) {
  std::string parameters;
  // A mail is no place for a password: the same masking as the log line of the run.
  for (const std::string& argument : MaskedDataServerArguments(arguments.Arguments())) {
    if (!parameters.empty()) parameters += '\n';
    parameters += argument;
  }
  // The body is HTML, so the arguments are escaped, and "<pre>" keeps them one per line.
  const std::string body = "pid=" + std::to_string(processId) + "<br/>" +
                           "start=" + DateTimeToStr(start, StandardFormatSettings) + "<br/>" +
                           "stop=" + DateTimeToStr(stop, StandardFormatSettings) + "<br/>" +
                           "duration=" + DurationToStr(stop.Val() - start.Val(), StandardFormatSettings) + "<br/>" +
                           "parameters:<br/>" + "<pre>" + XMLEscape(parameters) + "</pre>";
  SendMailCommand(lu::CommandLineParams(
      {Core.ServerSettings.SendMailReportTo, "[" + Core.MailReportId() + "] Dataserver " + status, body}));
}

}  // namespace DudizezAzevoz
