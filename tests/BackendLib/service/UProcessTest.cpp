/*
 * Runs real child processes (shell scripts, a helper program and node.js) and checks what the
 * waiting functions relay, return and throw. Many tests create a TProcess, launch it with
 * StartProcess and block in WaitForProcess, whose watcher receives the output lines with a channel
 * number and is asked whether to cancel. The ProgressChild tests leave the watcher out, so lines
 * and the cancel request travel through the shared ProgressManager instead, which is used under
 * its lock. RunProcess and RunNodeScript cover start and wait in one call. Collected log messages
 * outlive a test, so tests that check them drain the collection first.
 */
#include "service/UProcess.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/ServiceTesting.h"
#include "log/ULogging.h"
#include "service/UProgressIndicator.h"

#include <QProcess>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::ProcessTestChild;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::Pair;
using testing::UnorderedElementsAreArray;

using TLines = std::vector<std::pair<std::string, int32_t>>;

// A watcher that keeps the relayed lines and never cancels.
TProcessWatcher Collect(TLines& lines) {
  // The lambda holds the vector by reference, so it has to outlive the wait. The empty second
  // initializer leaves the cancel callback unset.
  return {[&lines](const std::string& line, int32_t channel) { lines.emplace_back(line, channel); }, {}};
}

// Two children print their open descriptors. The plain QProcess is the control: it must show the
// extra file, or the TProcess result of 0, 1 and 2 would prove nothing.
TEST(ChildProcess, InheritsOnlyItsStandardHandles) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);  // inheritable on purpose, like a file opened without O_CLOEXEC
  const int file = open("/dev/null", O_RDONLY);
  ASSERT_GE(file, 0);

  QProcess plain;
  plain.start(QString::fromStdString(ProcessTestChild()), {"descriptors"});
  ASSERT_TRUE(plain.waitForFinished(-1));
  // The surrounding spaces make each number a whole word: a search for " 5 " finds the 5 in " 0 1
  // 5 " but not the one in " 15 ".
  const std::string plainSeen = " " + plain.readAllStandardOutput().trimmed().toStdString() + " ";
  EXPECT_THAT(plainSeen, HasSubstr(" " + std::to_string(file) + " ")) << "the probe must be inheritable";

  TProcess process(QProcess::SeparateChannels);
  StartProcess(process, ProcessTestChild(), {"descriptors"});
  TLines lines;
  EXPECT_EQ(WaitForProcess(process, Collect(lines)), 0);
  EXPECT_THAT(lines, ElementsAre(Pair("0 1 2", 1)));
  close(file);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

TEST(ChildProcess, WaitRelaysOutputLinesAndReturnsTheExitCode) {
  // Channel 1 is standard output and channel 0 standard error. In the first case "a" arrives
  // without its carriage return, and "b", which no line feed ends, is still delivered when the
  // output closes.
  const struct {
    const char* name;
    const char* script;
    TLines lines;
    int32_t exitCode;
  } cases[] = {
      {"line feed ends a line, one carriage return dropped, rest after the end",
       "printf 'a\\r\\nb'",
       {{"a", 1}, {"b", 1}},
       0},
      {"standard error has channel 0", "printf 'e1\\ne2\\n' >&2", {{"e1", 0}, {"e2", 0}}, 0},
      {"both channels", "echo out; echo err >&2; exit 0", {{"out", 1}, {"err", 0}}, 0},
      {"a line longer than one read",
       "head -c 3000 /dev/zero | tr '\\0' x; echo; echo next",
       {{std::string(3000, 'x'), 1}, {"next", 1}},
       0},
      {"empty lines are lines", "printf '\\n\\nz\\n'", {{"", 1}, {"", 1}, {"z", 1}}, 0},
      {"a non-zero exit code is no error", "echo before; exit 3", {{"before", 1}}, 3},
  };
  for (const auto& c : cases) {
    TProcess process(QProcess::SeparateChannels);
    StartProcess(process, "/bin/sh", {"-c", c.script});
    TLines lines;
    EXPECT_EQ(WaitForProcess(process, Collect(lines)), c.exitCode) << c.name;
    // The two streams are separate pipes, so "out" and "err" may be relayed in either order. The
    // pairs still have to match exactly, repeated ones included.
    EXPECT_THAT(lines, UnorderedElementsAreArray(c.lines)) << c.name;
  }
}

TEST(ChildProcess, WorkingDirectoryIsTheGivenFolder) {
  TProcess process(QProcess::SeparateChannels);
  // Has to come before the start, because a child gets its working directory when it is launched.
  SetProcessWorkingDirectory(process, "/usr/bin");
  StartProcess(process, "/bin/sh", {"-c", "pwd"});
  TLines lines;
  EXPECT_EQ(WaitForProcess(process, Collect(lines)), 0);
  EXPECT_THAT(lines, ElementsAre(Pair("/usr/bin", 1)));
}

// StartProcess runs outside the checked lambda, so the error has to come from the wait and not
// from the start. The 0 in the texts equals QProcess::FailedToStart; RunNodeScript reports the
// same code with its own wording.
TEST(ChildProcess, FailedStartIsAFailure) {
  TProcess process(QProcess::SeparateChannels);
  StartProcess(process, "/nonexistent/program", {});
  TLines lines;
  EXPECT_EQ(ErrorText<ProcessError>([&] { WaitForProcess(process, Collect(lines)); }), "Failed to start process: 0");
  EXPECT_EQ(ErrorText<ProcessError>([] { RunProcess("/nonexistent/program", {}, {}); }), "Failed to start process: 0");
  EXPECT_EQ(ErrorText<ProcessError>([] {
              RunNodeScript({"script.js"}, "", {"/nonexistent/node", ""});
            }),
            "Launch failed: 0");
  EXPECT_TRUE(lines.empty());
}

// A child held between fork and exec until Release, so that its failed start shows only after
// the first short wait for the start.
class TLateStartingProcess : public QProcess {
 public:
  TLateStartingProcess() {
    // If no pipe can be made, both ends become -1, Holds returns false and the test stops at its
    // assertion before starting a child.
    if (pipe(FGate) != 0) FGate[0] = FGate[1] = -1;
  }
  ~TLateStartingProcess() override {
    // Lets a child that is still blocked in setupChildProcess go on before the base class
    // destructor runs.
    Release();
    ::close(FGate[0]);
  }
  bool Holds() const { return FGate[0] >= 0; }
  // Closing the parent's write end is the signal: the blocked read in the child then returns end
  // of file. The -1 makes a second call, such as the destructor's, do nothing, where closing again
  // could hit a descriptor number that has been reused.
  void Release() {
    if (FGate[1] < 0) return;
    ::close(FGate[1]);
    FGate[1] = -1;
  }

 protected:
  // Qt calls this in the child, after fork and before exec. The child's own copy of the write end
  // must be closed first, since read reports no end of file while any write end is open.
  void setupChildProcess() override {
    // In the child: the end of the pipe's data comes once the parent has closed its write end.
    ::close(FGate[1]);
    char byte;
    // A read interrupted by a signal is repeated; a return value of 0, the end of file, leaves the
    // loop.
    while (::read(FGate[0], &byte, 1) < 0 && errno == EINTR) {
    }
  }

 private:
  // Read end at index 0, write end at index 1. A write end of -1 means released or never opened.
  int FGate[2];
};

TEST(ChildProcess, AStartThatFailsAfterTheFirstWaitIsAFailedStart) {
  TLateStartingProcess process;
  ASSERT_TRUE(process.Holds());
  process.start("/nonexistent/program", QStringList());
  int passes = 0;
  // The gate opens at the first cancel query, so exec fails while WaitForProcess is already
  // polling. A pass count above 1 shows that the wait went on after that query.
  const TProcessWatcher watcher{{}, [&] {
                                  if (++passes == 1) process.Release();
                                  return false;
                                }};
  EXPECT_EQ(ErrorText<ProcessError>([&] { WaitForProcess(process, watcher); }), "Failed to start process: 0");
  EXPECT_GT(passes, 1);
}

TEST(ChildProcess, CancelKillsTheChildOnce) {
  // Drops messages left by earlier tests, so that the check below sees just the ones logged here.
  TakeCollectedLogMessages();
  TProcess process(QProcess::SeparateChannels);
  StartProcess(process, ProcessTestChild(), {"hang"});
  TLines lines;
  int cancelChecks = 0;
  // Cancel once the child is known to run, and keep asking for it afterwards.
  const TProcessWatcher watcher{[&](const std::string& line, int32_t channel) { lines.emplace_back(line, channel); },
                                [&] {
                                  ++cancelChecks;
                                  return !lines.empty();
                                }};
  testing::internal::CaptureStderr();
  // The 1 equals QProcess::Crashed, which is how Qt reports a child ended by a signal.
  EXPECT_EQ(ErrorText<ProcessError>([&] { WaitForProcess(process, watcher); }), "Process error: 1");
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(lines, ElementsAre(Pair("waiting", 1)));
  // One entry, although the callback goes on answering true after the first cancel.
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Error: Process aborted."));
  EXPECT_GT(cancelChecks, 0);
  EXPECT_EQ(process.state(), QProcess::NotRunning);
}

// Children waited for with the default watcher, as requests wait for them; the process's progress
// manager holds no lines and no cancel before and after each test.
class ProgressChild : public testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    TProgressManager& manager = ProgressManager();
    // The lock is held for both changes, since the manager's state is also reached from other
    // threads.
    const auto lock = manager.Lock();
    manager.Messages.clear();
    manager.CancelFlag = false;
  }
  // A poll's answer, as the pipe's I/O thread gets it.
  static std::string Report(std::string_view query = "&polling=check&") {
    TProgressManager& manager = ProgressManager();
    const auto lock = manager.Lock();
    // The lock is passed as an argument, so the caller has to hold it while the report is built.
    return manager.ProgressReport(lock, query).GetJSON();
  }
};

TEST_F(ProgressChild, OutputLinesReachTheProgressReport) {
  const struct {
    const char* name;
    const char* script;
    const char* messages;
  } cases[] = {
      {"standard output, the rest after the end", "printf 'a\\r\\nb'", R"("messages":["[out] a","[out] b"]})"},
      {"standard error", "printf 'e1\\ne2\\n' >&2", R"("messages":["[err] e1","[err] e2"]})"},
  };
  for (const auto& c : cases) {
    TProcess process(QProcess::SeparateChannels);
    StartProcess(process, "/bin/sh", {"-c", c.script});
    EXPECT_EQ(WaitForProcess(process), 0) << c.name;
    // The expected suffix includes the opening bracket of the list, so the second case also shows
    // that the first case's lines are no longer reported.
    EXPECT_THAT(Report(), EndsWith(c.messages)) << c.name;
  }
}

TEST_F(ProgressChild, CancelThroughTheProgressManagerKillsTheChild) {
  TakeCollectedLogMessages();
  TProcess process(QProcess::SeparateChannels);
  StartProcess(process, ProcessTestChild(), {"hang"});
  // Once the start is confirmed, processId is valid. It is copied before the thread begins, so the
  // poller can signal the child by number without touching the QProcess object from another
  // thread.
  ASSERT_TRUE(process.waitForStarted(-1));
  const pid_t child = static_cast<pid_t>(process.processId());
  // Atomic because the test thread sets it while the poller reads it.
  std::atomic<bool> waited{false};
  // The pipe's I/O thread: polls until the child's line has come, then asks for the cancel.
  std::string polled;
  std::thread poller([&polled, &waited, child] {
    // Only bounds against a hang, not measurements.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (polled.find("[out] waiting") == std::string::npos && std::chrono::steady_clock::now() < end) {
      // Answers are appended, so the child's line stays available for the check after the join,
      // whichever poll delivered it.
      polled += Report();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Report("&polling=check&cancel=true&");
    TickCounter.fetch_add(1);  // what the tick thread does every 100 ms
    end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!waited && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // A cancel that was not seen: end the child so that the wait returns, without the log line.
    if (!waited) ::kill(child, SIGKILL);
  });
  testing::internal::CaptureStderr();
  EXPECT_EQ(ErrorText<ProcessError>([&] { WaitForProcess(process); }), "Process error: 1");
  // Must be set before the join. Otherwise the poller would wait out its 60 seconds and then
  // signal a pid whose process has already ended.
  waited = true;
  testing::internal::GetCapturedStderr();
  poller.join();
  EXPECT_THAT(polled, HasSubstr(R"("messages":["[out] waiting"])"));
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Error: Process aborted."));
  EXPECT_EQ(process.state(), QProcess::NotRunning);
}

TEST(ChildProcess, RunProcessGivesExitCodeAndBothOutputs) {
  // The layout supplies the path the child sees as LUMORA_EXECUTABLE. The second run shows that an
  // entry given by the caller takes precedence over it.
  const lu_test::TScopedInstallLayout layout(lu_test::LayoutAt("/opt/lumora/bin/Lumora", "/opt/lumora/"));
  const TProcessResult result =
      RunProcess("/bin/sh", {{"EXTRA", "value"}},
                 {"-c", "printf '%s|%s' \"$EXTRA\" \"$LUMORA_EXECUTABLE\"; printf err >&2; exit 4"});
  EXPECT_EQ(result.FExitCode, 4);
  EXPECT_EQ(result.FStdOut, "value|/opt/lumora/bin/Lumora");
  EXPECT_EQ(result.FStdErr, "err");

  const TProcessResult replaced =
      RunProcess("/bin/sh", {{"LUMORA_EXECUTABLE", "replaced"}}, {"-c", "printf '%s' \"$LUMORA_EXECUTABLE\""});
  EXPECT_EQ(replaced.FStdOut, "replaced");
}

TEST(ChildProcess, RunProcessReportsAKilledChild) {
  // Killed by a signal, a child has no exit code; 0 would read as success.
  EXPECT_EQ(ErrorText<ProcessError>([] {
              // The shell expands $$ to its own pid, so it kills itself.
              RunProcess("/bin/sh", {}, {"-c", "kill -9 $$"});
            }),
            "Failed to finish process: 1");
}

class NodeProcess : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    FRuntime = InstalledNodeRuntime();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with an empty
    // program path.
    ASSERT_FALSE(FRuntime.FNodeExe.empty()) << "node.js must be on PATH";
    // Begins with a colon because it is appended to an existing NODE_PATH: "/usr/lib/node" becomes
    // "/usr/lib/node:/opt/lumora/nodejs/node_modules/". Without one, the entry is used as it
    // stands, colon included.
    FRuntime.FNodePathEntry = ":/opt/lumora/nodejs/node_modules/";
  }
  // Runs a script with the given lines of JavaScript and returns what it printed.
  TLines RunScript(const std::string& code, const std::string& tempDir) {
    // The name is fixed, so a second call in the same test overwrites the earlier script.
    WriteFile(At("script.js"), code);
    const std::unique_ptr<TProcess> process =
        StartNodeProcess({At("script.js"), "arg1"}, QProcess::SeparateChannels, tempDir, FRuntime);
    TLines lines;
    EXPECT_EQ(WaitForProcess(*process, Collect(lines)), 0);
    return lines;
  }

  TNodeRuntime FRuntime;
};

TEST_F(NodeProcess, ChildEnvironment) {
  const lu_test::TScopedInstallLayout layout(lu_test::LayoutAt("/opt/lumora/bin/Lumora", "/opt/lumora/"));
  // Set in the parent so that "(unset)" in the child proves its removal. Node.js takes this
  // variable as the descriptor of an IPC channel to its parent.
  const lu_test::TScopedEnvironmentVariable channel("NODE_CHANNEL_FD", "3");
  // The "in" check tells a missing variable from an empty one. The first two entries of argv, the
  // node program and the script path, are cut off.
  const std::string script =
      "const e = process.env;\n"
      "for (const name of ['LUMORA_EXECUTABLE', 'NODE_CHANNEL_FD', 'TARVEX_TEMPDIR', 'NODE_PATH'])\n"
      "  console.log(name + '=' + (name in e ? e[name] : '(unset)'));\n"
      "console.log('args=' + process.argv.slice(2).join(','));\n";
  const struct {
    const char* name;
    std::optional<std::string> nodePath;
    std::string tempDir;
    std::string expectedTempDir;
    std::string expectedNodePath;
  } cases[] = {
      {"no temporary folder, no NODE_PATH", std::nullopt, "", "(unset)", ":/opt/lumora/nodejs/node_modules/"},
      {"temporary folder, NODE_PATH extended", "/usr/lib/node", "/opt/lumora/datax/_temp/t/",
       "/opt/lumora/datax/_temp/t/", "/usr/lib/node:/opt/lumora/nodejs/node_modules/"},
  };
  for (const auto& c : cases) {
    const lu_test::TScopedEnvironmentVariable nodePath("NODE_PATH", c.nodePath);
    EXPECT_THAT(RunScript(script, c.tempDir),
                ElementsAre(Pair("LUMORA_EXECUTABLE=/opt/lumora/bin/Lumora", 1), Pair("NODE_CHANNEL_FD=(unset)", 1),
                            Pair("TARVEX_TEMPDIR=" + c.expectedTempDir, 1), Pair("NODE_PATH=" + c.expectedNodePath, 1),
                            Pair("args=arg1", 1)))
        << c.name;
  }
}

TEST_F(NodeProcess, RunNodeScriptReturnsTheExitCode) {
  // A non-zero code is returned as it is; an exception is expected just for a failed launch or a
  // crash.
  WriteFile(At("exit.js"), "process.exit(7);\n");
  EXPECT_EQ(RunNodeScript({At("exit.js")}, "", FRuntime), 7);
}

// Nothing writes to the script: reading its input gives an end of file at once.
TEST_F(NodeProcess, RunNodeScriptGivesTheScriptAnEndOfFile) {
  // The exit code tells the outcomes apart: 4 means the end event came after no bytes, a larger
  // value that input was read, and 0 that the script finished without the event.
  WriteFile(At("read.js"),
            "let n = 0;\nprocess.stdin.on('data', (c) => { n += c.length; });\n"
            "process.stdin.on('end', () => { process.exitCode = 4 + n; });\n");
  EXPECT_EQ(RunNodeScript({At("read.js")}, "", FRuntime), 4);
}

TEST_F(NodeProcess, RunNodeScriptReportsACrash) {
  WriteFile(At("crash.js"), "process.kill(process.pid, 'SIGKILL');\n");
  EXPECT_EQ(ErrorText<ProcessError>([&] { RunNodeScript({At("crash.js")}, "", FRuntime); }), "Launch failed: 1");
}

}  // namespace
}  // namespace DudizezAzevoz
