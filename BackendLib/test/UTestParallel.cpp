/*
 * Runs namespaces of tests as child processes of this same program, each driven by its own
 * std::async task. Run queues a task, the task waits for one of a limited number of slots, starts
 * the child and collects its exit code and duration. Output lines go from the tasks into FLines
 * under FLinesLock, and a monitor task drains them into the log about every 10 ms. GetResults and
 * the destructor wait for the children first and relay afterwards, so lines queued after the
 * monitor's last pass still reach the log.
 */
#include "test/UTestParallel.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UInstallLayout.h"
#include "log/ULogging.h"
#include "service/UProcess.h"

#include <chrono>
#include <exception>
#include <thread>

namespace DudizezAzevoz {

namespace {

// A positive setting wins; otherwise the core count is used. hardware_concurrency may return 0
// when the count is unknown, and 1 is used then, since with no slot at all TakeSlot would wait for
// ever.
int32_t ChildrenAtOnce(const TTestRunSettings& settings) {
  if (settings.MaxChildren > 0) return settings.MaxChildren;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : static_cast<int32_t>(cores);
}

}  // namespace

TParallelTestHelper::TParallelTestHelper(const TTestRunSettings& settings, std::string resultFolder)
    : FEnvironment(ChildProcessEnvironment()),
      FExecutable(ApplicationFilePath()),
      FResultFolder(std::move(resultFolder)),
      FBackstopSeconds(settings.BackstopSeconds),
      FFreeSlots(ChildrenAtOnce(settings)) {
  if (!FResultFolder.empty()) ForceDirectories(FResultFolder);
  // Set before the monitor starts, because MonitorProgress leaves its loop as soon as it reads
  // false.
  FRunning = true;
  FMonitor = std::async(std::launch::async, [this] { MonitorProgress(); });
}

TParallelTestHelper::~TParallelTestHelper() {
  // Children already started are waited for, so that none outlives the command.
  for (auto& [name, result] : FResults)
    if (result.valid()) result.wait();
  // Cleared after the children have ended, so the monitor keeps relaying while the destructor
  // waits for them. The relay below picks up what came in after its last round.
  FRunning = false;
  FMonitor.wait();
  RelayQueuedLines();
}

void TParallelTestHelper::Run(const TTestRegistryEntry& entry) {
  const std::string testName = entry.Name;
  LU_ASSERT_REPORT(!FResults.contains(testName), "!lu::map_find(FResults, testName)", __LINE__, std::string());
  std::string outputFile;
  // The number of runs registered so far names the file, so the first namespace gets 0.xml and the
  // third 2.xml. This holds because the name is added to FResults further down.
  if (!FResultFolder.empty()) outputFile = FResultFolder + std::to_string(FResults.size()) + ".xml";
  FResultFiles[testName] = outputFile;
  const int32_t limit = entry.TimeLimitSeconds;
  // The name, limit and file are captured by value, as the task may still be waiting for a slot
  // when Run has returned.
  FResults[testName] = std::async(std::launch::async, [this, testName, limit, outputFile] {
    return RunTestProcess(testName, limit, outputFile);
  });
}

std::map<std::string, TParallelTestResult> TParallelTestHelper::GetResults() {
  std::map<std::string, TParallelTestResult> results;
  // get() leaves a future invalid, so a second call returns an empty map and the destructor has
  // nothing left to wait for.
  for (auto& [name, result] : FResults)
    if (result.valid()) results[name] = result.get();
  // Every child has ended: its last lines come before the summary.
  RelayQueuedLines();
  return results;
}

std::string TParallelTestHelper::ResultFile(const std::string& name) const {
  const auto found = FResultFiles.find(name);
  return found == FResultFiles.end() ? std::string() : found->second;
}

TParallelTestResult TParallelTestHelper::RunTestProcess(const std::string& name, int32_t limitSeconds,
                                                        const std::string& outputFile) {
  TakeSlot();
  // Gives the slot back on every way out of the method, an exception included; a lost slot would
  // lower the number of children for the rest of the run.
  struct TSlot {
    TParallelTestHelper& FHelper;
    ~TSlot() { FHelper.FreeSlot(); }
  } slot{*this};
  std::vector<std::string> arguments = {"-runtests", "-quiet", name};
  if (!outputFile.empty()) arguments.insert(arguments.end(), {"-output", outputFile});
  TProcess process(QProcess::SeparateChannels);
  process.setProcessEnvironment(FEnvironment);
  TParallelTestResult result;
  const auto start = std::chrono::steady_clock::now();
  // Time spent waiting for a slot doesn't count, as the start is taken after TakeSlot. A limit of
  // 60 s with a backstop of 30 s gives a deadline 90 s after it; the sum is made in 64 bits so
  // that it can't overflow.
  const auto deadline = start + std::chrono::seconds(int64_t{limitSeconds} + FBackstopSeconds);
  bool stopped = false;
  TProcessWatcher watcher;
  watcher.FOutputLine = [this](const std::string& line, int32_t) {
    std::lock_guard lock(FLinesLock);
    FLines.push_back(line);
  };
  // Keeps the reason for the cancellation in stopped, by which the handler below tells a time
  // limit from another failure.
  watcher.FCancelRequested = [&stopped, deadline] {
    stopped = std::chrono::steady_clock::now() >= deadline;
    return stopped;
  };
  try {
    StartProcess(process, FExecutable, arguments);
    result.ExitCode = WaitForProcess(process, watcher);
  } catch (const std::exception& e) {
    // The killed child's own watchdog did not get to say it.
    if (stopped)
      Log(TimeLimitMessage(name, limitSeconds));
    else
      Log(std::string("Error: Tests: ") + e.what() + ".");
    result.ExitCode = 42;
  }
  result.Duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  return result;
}

void TParallelTestHelper::MonitorProgress() {
  while (FRunning) {
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
    RelayQueuedLines();
  }
}

void TParallelTestHelper::RelayQueuedLines() {
  // One relay at a time, so that a batch the monitor took is logged before a later relay returns.
  std::lock_guard relay(FRelayLock);
  std::vector<std::string> lines;
  {
    std::lock_guard lock(FLinesLock);
    // Swapping empties the queue in one short step, so tasks that add lines don't wait while the
    // batch is logged.
    lines.swap(FLines);
  }
  for (const std::string& line : lines) Log("Log:" + line);
}

void TParallelTestHelper::TakeSlot() {
  std::unique_lock lock(FSlotLock);
  // The condition is tested again after each wake-up, so a spurious one, or a slot taken by
  // another task meanwhile, just leads to more waiting.
  FSlotFreed.wait(lock, [this] { return FFreeSlots > 0; });
  --FFreeSlots;
}

void TParallelTestHelper::FreeSlot() {
  {
    std::lock_guard lock(FSlotLock);
    ++FFreeSlots;
  }
  FSlotFreed.notify_one();
}

}  // namespace DudizezAzevoz
