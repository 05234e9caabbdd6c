#include "service/UProcess.h"

#include "UInstallLayout.h"
#include "log/ULogging.h"
#include "service/UProgressIndicator.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

namespace DudizezAzevoz {
namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

std::string ErrorCode(const QProcess& process) { return std::to_string(static_cast<int>(process.error())); }

// Reads at most 1,024 bytes of one channel into text, after waiting up to 100 ms when none
// are there; the number of bytes read.
int64_t ReadChunk(QProcess& process, QProcess::ProcessChannel channel, std::string& text) {
  process.setReadChannel(channel);
  if (process.bytesAvailable() == 0) process.waitForReadyRead(100);
  char buffer[1024];
  const int64_t available = std::min<int64_t>(static_cast<int64_t>(sizeof buffer), process.bytesAvailable());
  if (available <= 0) return 0;
  const int64_t got = process.read(buffer, available);
  if (got > 0) text.append(buffer, static_cast<size_t>(got));
  return got;
}

void Relay(const TProcessWatcher& watcher, const std::string& line, int32_t channel) {
  if (watcher.FOutputLine) watcher.FOutputLine(line, channel);
}

// Hands every complete line of text to the watcher and keeps the unterminated rest.
void RelayLines(const TProcessWatcher& watcher, std::string& text, int32_t channel) {
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Relay(watcher, line, channel);
    start = end + 1;
  }
  text.erase(0, start);
}

}  // namespace

TProcess::TProcess(QProcess::ProcessChannelMode mode) { setProcessChannelMode(mode); }

TProcessWatcher ProgressProcessWatcher() {
  return {[](const std::string& line, int32_t channel) {
            TProgressManager& manager = ProgressManager();
            const auto lock = manager.Lock();
            manager.AddProcessOutputLine(lock, line, channel);
          },
          [] { return IsCancelRequested(); }};
}

TNodeRuntime InstalledNodeRuntime() {
  const TInstallLayout layout = GetInstallLayout();
  // Installations here carry no node.js of their own; the one on the PATH stands in for a missing one.
  std::string node = layout.FNodeExe;
  if (node.empty() || !QFileInfo(Q(node)).isExecutable()) node = QStandardPaths::findExecutable("node").toStdString();
  std::string pathEntry = layout.FNodePathEntry;
  if (pathEntry.empty())
    pathEntry = QString(QDir::listSeparator()).toStdString() + layout.FInstallDir + "nodejs/node_modules/";
  return {node, pathEntry};
}

void StartProcess(TProcess& process, const std::string& program, const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& argument : arguments) list.append(Q(argument));
  process.start(Q(program), list, QIODevice::ReadWrite);
}

void SetProcessWorkingDirectory(TProcess& process, const std::string& folder) {
  process.setWorkingDirectory(Q(folder));
}

QProcessEnvironment ChildProcessEnvironment() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LUMORA_EXECUTABLE", Q(GetInstallLayout().FExecutable));
  return environment;
}

QProcessEnvironment NodeProcessEnvironment() {
  QProcessEnvironment environment = ChildProcessEnvironment();
  environment.remove("NODE_CHANNEL_FD");
  return environment;
}

namespace {

// A node.js child with its environment, not started yet.
std::unique_ptr<TProcess> NodeProcess(QProcess::ProcessChannelMode mode, const std::string& tempDir,
                                      const TNodeRuntime& runtime) {
  QProcessEnvironment environment = NodeProcessEnvironment();
  if (!tempDir.empty()) environment.insert("TARVEX_TEMPDIR", Q(tempDir));
  environment.insert("NODE_PATH", environment.value("NODE_PATH") + Q(runtime.FNodePathEntry));
  auto process = std::make_unique<TProcess>(mode);
  process->setProcessEnvironment(environment);
  return process;
}

}  // namespace

std::unique_ptr<TProcess> StartNodeProcess(const std::vector<std::string>& arguments, QProcess::ProcessChannelMode mode,
                                           const std::string& tempDir, const TNodeRuntime& runtime) {
  std::unique_ptr<TProcess> process = NodeProcess(mode, tempDir, runtime);
  StartProcess(*process, runtime.FNodeExe, arguments);
  return process;
}

int32_t RunNodeScript(const std::vector<std::string>& arguments, const std::string& tempDir,
                      const TNodeRuntime& runtime, TNodeScriptInput input) {
  const std::unique_ptr<TProcess> process = NodeProcess(QProcess::ForwardedChannels, tempDir, runtime);
  // Nobody writes to the child: an open pipe of ours would leave a script that reads its input
  // waiting for ever.
  if (input == niProgramInput) process->setInputChannelMode(QProcess::ForwardedInputChannel);
  StartProcess(*process, runtime.FNodeExe, arguments);
  if (input == niEndOfFile) process->closeWriteChannel();
  process->waitForFinished(-1);
  if (process->error() != QProcess::UnknownError) throw ProcessError("Launch failed: " + ErrorCode(*process));
  return process->exitCode();
}

TProcessResult RunProcess(const std::string& program, const std::map<std::string, std::string>& environment,
                          const std::vector<std::string>& arguments) {
  QProcessEnvironment childEnvironment = ChildProcessEnvironment();
  for (const auto& [name, value] : environment) childEnvironment.insert(Q(name), Q(value));
  TProcess process(QProcess::SeparateChannels);
  process.setProcessEnvironment(childEnvironment);
  StartProcess(process, program, arguments);
  if (!process.waitForStarted(-1) && process.state() == QProcess::NotRunning)
    throw ProcessError("Failed to start process: " + ErrorCode(process));
  // A child killed by a signal has no exit code; Qt would report 0, which reads as success.
  if (!process.waitForFinished(-1) || process.exitStatus() == QProcess::CrashExit)
    throw ProcessError("Failed to finish process: " + ErrorCode(process));
  TProcessResult result;
  result.FExitCode = process.exitCode();
  result.FStdOut = process.readAllStandardOutput().toStdString();
  result.FStdErr = process.readAllStandardError().toStdString();
  return result;
}

int32_t WaitForProcess(QProcess& process, const TProcessWatcher& watcher) {
  if (!process.waitForStarted(100) && process.state() == QProcess::NotRunning)
    throw ProcessError("Failed to start process: " + ErrorCode(process));
  std::string out;
  std::string err;
  bool aborted = false;
  int endedPasses = 0;
  // Only passes that read nothing after the child ended count, so output that arrives with
  // the end is still read.
  while (endedPasses < 3) {
    const int64_t gotOut = ReadChunk(process, QProcess::StandardOutput, out);
    const int64_t gotErr = ReadChunk(process, QProcess::StandardError, err);
    RelayLines(watcher, out, 1);
    RelayLines(watcher, err, 0);
    if (!aborted && watcher.FCancelRequested && watcher.FCancelRequested()) {
      Log("Error: Process aborted.");
      process.kill();
      aborted = true;
    }
    if (gotOut <= 0 && gotErr <= 0) {
      if (process.state() == QProcess::NotRunning || process.waitForFinished(100)) ++endedPasses;
    }
  }
  if (!out.empty()) Relay(watcher, out, 1);
  if (!err.empty()) Relay(watcher, err, 0);
  if (process.state() != QProcess::NotRunning) throw ProcessError("Failed to wait for process exit.");
  // The start may fail after the first short wait (a loaded machine); that is still a failed
  // start, never an exit code.
  if (process.error() == QProcess::FailedToStart) throw ProcessError("Failed to start process: " + ErrorCode(process));
  const bool clean = process.error() == QProcess::UnknownError || process.error() == QProcess::Timedout;
  if (clean && process.exitStatus() == QProcess::NormalExit) return process.exitCode();
  throw ProcessError("Process error: " + ErrorCode(process));
}

}  // namespace DudizezAzevoz
