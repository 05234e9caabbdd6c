#pragma once

// The parallel run: one child process of the program per namespace, its output relayed to the
// log while it runs.

#include "test/UTest.h"

#include <QProcessEnvironment>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The line that reports a namespace stopped at its time limit.
std::string TimeLimitMessage(const std::string& name, int32_t limitSeconds);

// How one child ended: its exit code (42 when it could not be started or waited for, or was
// killed) and the whole milliseconds from just before its start to its end.
struct TParallelTestResult {
  int32_t ExitCode = 42;
  int64_t Duration = 0;
};

// Starts one child per namespace ("-runtests", "-quiet", the name, and "-output" with a file of
// its own when the run writes a document), at most the settings' number at a time, and logs each
// line a child writes as "Log:" and the line. A child still running 30 s (the settings'
// backstop) after its namespace's limit is killed.
class TParallelTestHelper {
 public:
  // resultFolder: where the children write their documents; empty when the run writes none.
  TParallelTestHelper(const TTestRunSettings& settings, std::string resultFolder);
  // Waits for every child that was started, then relays their last lines.
  ~TParallelTestHelper();
  TParallelTestHelper(const TParallelTestHelper&) = delete;
  TParallelTestHelper& operator=(const TParallelTestHelper&) = delete;

  // Starts the namespace's child and returns; a name given twice fails an assertion.
  void Run(const TTestRegistryEntry& entry);
  // Waits for every child and relays what is still queued; by name.
  std::map<std::string, TParallelTestResult> GetResults();
  // The document file the namespace's child was given, empty when none.
  std::string ResultFile(const std::string& name) const;

 private:
  TParallelTestResult RunTestProcess(const std::string& name, int32_t limitSeconds, const std::string& outputFile);
  void MonitorProgress();
  void RelayQueuedLines();
  void TakeSlot();
  void FreeSlot();

  QProcessEnvironment FEnvironment;
  std::string FExecutable;
  std::string FResultFolder;
  int32_t FBackstopSeconds;
  std::atomic<bool> FRunning{false};
  std::future<void> FMonitor;
  std::map<std::string, std::future<TParallelTestResult>> FResults;
  std::map<std::string, std::string> FResultFiles;

  std::mutex FRelayLock;
  std::mutex FLinesLock;
  std::vector<std::string> FLines;

  std::mutex FSlotLock;
  std::condition_variable FSlotFreed;
  int32_t FFreeSlots;
};

}  // namespace DudizezAzevoz
