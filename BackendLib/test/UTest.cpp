// The built-in test runner.
#include "test/UTest.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UInstallLayout.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "storage/UDirectory.h"
#include "storage/USaveCacheThread.h"
#include "test/URestoreCollectedMessages.h"
#include "test/UTestParallel.h"
#include "test/UTestResultDocument.h"
#include "text/UStringRoutines.h"

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <climits>
#include <clocale>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iomanip>
#include <iostream>
#include <limits>
#include <sstream>
#include <string_view>
#include <thread>

namespace DudizezAzevoz {

// The entries of the namespaces that are built; the others get a stand-in below.
#define LUMORA_TEST_NAMESPACE(name, state, limit) LUMORA_TEST_DECLARE_##state(name)
#define LUMORA_TEST_DECLARE_Built(name) \
  namespace name {                      \
  void RunTests(TTestRunner& runner);   \
  }
#define LUMORA_TEST_DECLARE_NotBuilt(name)
#include "test/UTestRegistry.def"
#undef LUMORA_TEST_DECLARE_Built
#undef LUMORA_TEST_DECLARE_NotBuilt

namespace {

struct NamespaceNotBuilt : lu::exception {
  using lu::exception::exception;
};

// One case named after the namespace that fails: a run of everything cannot pass while a
// namespace is missing.
void RunNotBuiltNamespace(TTestRunner& runner, const std::string& name) {
  runner.RunTest([&runner, &name] {
    runner.FTestCaseName = name;
    throw NamespaceNotBuilt("Namespace not built yet: " + name);
  });
}

namespace NotBuilt {
#define LUMORA_TEST_NAMESPACE(name, state, limit) LUMORA_TEST_STANDIN_##state(name)
#define LUMORA_TEST_STANDIN_Built(name)
#define LUMORA_TEST_STANDIN_NotBuilt(name) \
  void name(TTestRunner& runner) { RunNotBuiltNamespace(runner, #name); }
#include "test/UTestRegistry.def"
#undef LUMORA_TEST_STANDIN_Built
#undef LUMORA_TEST_STANDIN_NotBuilt
}  // namespace NotBuilt

constexpr TTestRegistryEntry Registry[] = {
#define LUMORA_TEST_NAMESPACE(name, state, limit) \
  {#name, LUMORA_TEST_ENTRY_##state(name), limit, LUMORA_TEST_BUILT_##state},
#define LUMORA_TEST_ENTRY_Built(name) &name::RunTests
#define LUMORA_TEST_ENTRY_NotBuilt(name) &NotBuilt::name
#define LUMORA_TEST_BUILT_Built true
#define LUMORA_TEST_BUILT_NotBuilt false
#include "test/UTestRegistry.def"
#undef LUMORA_TEST_ENTRY_Built
#undef LUMORA_TEST_ENTRY_NotBuilt
#undef LUMORA_TEST_BUILT_Built
#undef LUMORA_TEST_BUILT_NotBuilt
};
static_assert(std::size(Registry) == 103, "one row per test namespace");

std::string TwoDigits(uint16_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The number of the argument when it is an optional "-" and decimal digits that fit 32 bits.
bool ParseIndex(const std::string& argument, int64_t& index) {
  const size_t first = !argument.empty() && argument[0] == '-' ? 1 : 0;
  if (first == argument.size()) return false;
  int64_t value = 0;
  for (size_t i = first; i < argument.size(); ++i) {
    if (argument[i] < '0' || argument[i] > '9') return false;
    value = value * 10 + (argument[i] - '0');
    // Beyond every 32-bit value: a name, however many digits follow.
    if (value > static_cast<int64_t>(INT32_MAX) + 1) return false;
  }
  if (first == 1) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  index = value;
  return true;
}

// Numbers and texts of the run are converted locale-neutrally and as UTF-8; "en-US.UTF-8" does
// not exist on Linux, where setlocale would fail without a word.
void SetTestLocale() {
  static const bool set = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
  LU_ASSERT_MSG(set, "the locale C.UTF-8 is missing");
}

// The installation layout of the running program with a new, empty installation root under the
// system's temporary folder, published for the life of the object: fixtures read settings and
// databases of the root and create workspaces in it, which must never be the live installation.
// The program paths (node.js, fonts, styles) stay those of the real layout.
class TTestInstallationRoot {
 public:
  TTestInstallationRoot()
      : FPrevious(GetInstallLayout()), FDir(std::make_unique<QTemporaryDir>(QDir::tempPath() + "/lutests-XXXXXX")) {
    if (!FDir->isValid()) throw TempDirError("Failed to create the tests' installation root");
    auto layout = std::make_unique<TInstallLayout>(FPrevious);
    layout->FInstallDir = FDir->path().toStdString() + "/";
    FPath = layout->FInstallDir;
    SetInstallLayout(std::move(layout));
  }
  TTestInstallationRoot(const TTestInstallationRoot&) = delete;
  TTestInstallationRoot& operator=(const TTestInstallationRoot&) = delete;
  // Lets the background deletions of temporary folders inside the root finish, then puts the
  // real layout back and removes the root.
  ~TTestInstallationRoot() {
    WaitForFileJobs();
    SetInstallLayout(std::make_unique<TInstallLayout>(FPrevious));
    FDir.reset();
  }

  const std::string& Path() const { return FPath; }
  // For a process that ends at once: removes the root without waiting for anything.
  void RemoveNow() noexcept { FDir->remove(); }

 private:
  void WaitForFileJobs() {
    if (!TSaveCacheThread::Started()) return;
    try {
      auto done = std::make_shared<std::promise<void>>();
      std::future<void> finished = done->get_future();
      TSaveCacheThread::EnqueueWork(FPath + "file-jobs-done", [done] { done->set_value(); });
      finished.wait();
    } catch (const std::exception& e) {
      Log(std::string("Warning: Tests: the file jobs of the run were not waited for: ") + e.what() + ".");
    }
  }

  TInstallLayout FPrevious;
  std::unique_ptr<QTemporaryDir> FDir;
  std::string FPath;
};

// Stops a serial run whose namespace runs past its limit: logs why, writes what the result
// document has and ends the process with exit code 2, so that a hanging case never hangs CI.
class TSerialWatchdog {
 public:
  TSerialWatchdog(TTestResultDocument& document, TTestInstallationRoot& root)
      : FDocument(document), FRoot(root), FThread([this] { Watch(); }) {}
  TSerialWatchdog(const TSerialWatchdog&) = delete;
  TSerialWatchdog& operator=(const TSerialWatchdog&) = delete;
  ~TSerialWatchdog() {
    {
      std::lock_guard lock(FMutex);
      FStop = true;
    }
    FCondition.notify_all();
    FThread.join();
  }

  void Arm(const TTestRegistryEntry& entry, const TTestRunner& runner) {
    {
      std::lock_guard lock(FMutex);
      FEntry = &entry;
      FRunner = &runner;
      FDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(entry.TimeLimitSeconds);
    }
    FCondition.notify_all();
  }
  void Disarm() {
    std::lock_guard lock(FMutex);
    FEntry = nullptr;
    FRunner = nullptr;
  }

 private:
  void Watch() {
    std::unique_lock lock(FMutex);
    while (!FStop) {
      if (!FEntry) {
        FCondition.wait(lock);
        continue;
      }
      if (FCondition.wait_until(lock, FDeadline) == std::cv_status::timeout && FEntry &&
          std::chrono::steady_clock::now() >= FDeadline)
        Stop();
    }
  }

  [[noreturn]] void Stop() {
    const std::string message = TimeLimitMessage(FEntry->Name, FEntry->TimeLimitSeconds);
    Log(message);
    try {
      // The case that hangs never writes its line: the namespace stands in for it.
      constexpr std::string_view prefix = "Error: Tests: ";
      FDocument.Write(FRunner->OutputSnapshot() + TestCaseLine(FEntry->Name, message.substr(prefix.size()),
                                                               FEntry->TimeLimitSeconds * int64_t{1000}));
    } catch (const std::exception& e) {
      Log(std::string("Error: Tests: ") + e.what() + ".");
    }
    FRoot.RemoveNow();
    std::cerr << std::flush;
    std::cout << std::flush;
    // The test thread is stuck: no destructor can run.
    std::_Exit(2);
  }

  TTestResultDocument& FDocument;
  TTestInstallationRoot& FRoot;
  std::mutex FMutex;
  std::condition_variable FCondition;
  bool FStop = false;
  const TTestRegistryEntry* FEntry = nullptr;
  const TTestRunner* FRunner = nullptr;
  std::chrono::steady_clock::time_point FDeadline;
  std::thread FThread;
};

int64_t MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

std::string PositionText(size_t position, size_t count) {
  std::ostringstream text;
  text << "[" << std::setw(2) << position << "/" << count << "] ";
  return text.str();
}

std::string OutcomeText(bool success, int64_t milliseconds) {
  return std::string(success ? "Success" : "FAILED") + " (" + FormatElapsed(milliseconds) + ")\n";
}

// Runs one namespace in this process and adds its test cases to the document.
void RunSerially(const TTestRegistryEntry& entry, std::ostream& progress, TTestResultDocument& document,
                 TSerialWatchdog& watchdog) {
  TTestRunner runner;
  const auto start = std::chrono::steady_clock::now();
  watchdog.Arm(entry, runner);
  try {
    entry.RunTests(runner);
  } catch (const std::exception& e) {
    Log(std::string("Error: Tests: ") + e.what() + ".");
  } catch (...) {
    // As in a test case: let through, an exception outside the standard family would crash the program.
    Log("Error: Tests: Unknown exception.");
  }
  watchdog.Disarm();
  const int64_t elapsed = MillisecondsSince(start);
  progress << OutcomeText(runner.FSuccess, elapsed) << std::flush;
  document.Add(runner.OutputSnapshot());
}

// The summary of a parallel run, in selection order, and the children's test cases gathered.
void Summarize(const std::vector<std::string>& names, TParallelTestHelper& helper, std::ostream& progress,
               TTestResultDocument& document) {
  const std::map<std::string, TParallelTestResult> results = helper.GetResults();
  for (size_t k = 0; k < names.size(); ++k) {
    const auto found = results.find(names[k]);
    if (found == results.end()) continue;
    const TParallelTestResult& result = found->second;
    progress << PositionText(k + 1, names.size()) << names[k] << "... " << OutcomeText(result.ExitCode == 0, result.Duration)
             << std::flush;
    if (result.ExitCode != 0)
      Log("Error: Test '" + names[k] + "': failed. Code: " + std::to_string(result.ExitCode));
  }
  if (!document.Enabled()) return;
  for (const std::string& name : names) {
    const auto found = results.find(name);
    if (found == results.end()) continue;
    document.AddChildCases(name, helper.ResultFile(name), found->second.ExitCode, found->second.Duration);
  }
}

void RunAll(const std::vector<std::string>& names, int32_t flags, const TTestRunSettings& settings,
            std::ostream& progress, TTestResultDocument& document, TTestInstallationRoot& root) {
  const auto start = std::chrono::steady_clock::now();
  progress << "Running " << names.size() << " tests...\n";
  std::unique_ptr<TParallelTestHelper> helper;
  std::unique_ptr<TSerialWatchdog> watchdog;
  if (flags & rtParallel) {
    progress << "(Note: running tests in parallel mode will show summary only once all tests complete.)\n";
    helper = std::make_unique<TParallelTestHelper>(settings, document.Enabled() ? root.Path() + "results/" : "");
  } else {
    watchdog = std::make_unique<TSerialWatchdog>(document, root);
  }
  progress << std::flush;
  for (size_t k = 0; k < names.size(); ++k) {
    const TTestRegistryEntry* entry = FindTestEntry(settings.Registry, names[k]);
    if (!entry) throw lu::exception("Test '" + names[k] + "' does not exist.");
    if (helper) {
      helper->Run(*entry);
      continue;
    }
    progress << PositionText(k + 1, names.size()) << names[k] << "... " << std::flush;
    RunSerially(*entry, progress, document, *watchdog);
  }
  if (helper) Summarize(names, *helper, progress, document);
  progress << "Tests finished in " << FormatElapsed(MillisecondsSince(start)) << "\n" << std::flush;
}

}  // namespace

std::string TimeLimitMessage(const std::string& name, int32_t limitSeconds) {
  return "Error: Tests: Test '" + name + "' ran longer than " + std::to_string(limitSeconds) + " s and was stopped.";
}

std::span<const TTestRegistryEntry> TestRegistry() { return Registry; }

std::vector<std::string> availableTests(std::span<const TTestRegistryEntry> registry) {
  std::vector<std::string> names;
  names.reserve(registry.size());
  for (const TTestRegistryEntry& entry : registry) names.emplace_back(entry.Name);
  return names;
}

const TTestRegistryEntry* FindTestEntry(std::span<const TTestRegistryEntry> registry, const std::string& name) {
  for (const TTestRegistryEntry& entry : registry)
    if (name == entry.Name) return &entry;
  return nullptr;
}

const std::array<std::string, 5> GroupAzureAd = {
    "0565c685-20c9-4a2d-b9b9-29734f09a948", "3ec41c7d-5b21-4231-965c-8cdee868eb03",
    "5fe44e73-e8b3-40bb-9d04-bde38b8da60b", "65a4f3d3-8967-42a3-9538-5e0d5f181f01",
    "fa4e33d5-ed4f-4afc-a1f7-84bb2cfeb661"};

// The last one keeps the escaped carriage return "\0D" of its distinguished name as written.
const std::array<std::string, 5> GroupIwa = {
    "CN=Odo Pellam,OU=Sales,DC=Brackenholt,DC=COM", "CN=Ilse Varnow,CN=admin,DC=corp,DC=Brackenholt,DC=COM",
    "CN=Sorrelwick,OU=Docs Dunmarrow,DC=Brackenholt,DC=COM",
    "CN=Before After,OU=Test1,DC=North America,DC=Brackenholt,DC=COM",
    "CN=Before\\0DAfter,OU=Test2,DC=North America,DC=Brackenholt,DC=COM"};

std::string ResolveTestArgument(const std::string& argument, const std::vector<std::string>& availableTests) {
  int64_t i = 0;
  if (!ParseIndex(argument, i)) return argument;
  const int64_t count = static_cast<int64_t>(availableTests.size());
  LU_ASSERT_REPORT(0 <= i && i < count, "0 <= i && i < availableTests.size()", __LINE__,
                   "No test for index " + argument + " (should be between 0 and " + std::to_string(count) + ")");
  return availableTests[static_cast<size_t>(i)];
}

TTestSelection SelectTests(const std::vector<std::string>& parameters, const std::vector<std::string>& availableTests) {
  LU_ASSERT(!parameters.empty());
  LU_ASSERT(parameters[0] == "-runtests");
  TTestSelection selection;
  bool skipping = false;
  for (size_t i = 1; i < parameters.size(); ++i) {
    const std::string& parameter = parameters[i];
    if (parameter == "-list") {
      selection.List = true;
      return selection;
    }
    if (parameter.starts_with("-output")) {
      LU_ASSERT(++i < parameters.size());
      selection.OutputFile = parameters[i];
    } else if (parameter == "-parallel") {
      selection.Flags |= rtParallel;
    } else if (parameter == "-quiet") {
      selection.Flags |= rtQuiet;
    } else if (parameter == "-skip") {
      // Skipping from an empty selection skips from all.
      if (selection.Names.empty()) selection.Names = availableTests;
      skipping = true;
    } else {
      const std::string name = ResolveTestArgument(parameter, availableTests);
      if (skipping)
        std::erase(selection.Names, name);
      else
        selection.Names.push_back(name);
    }
  }
  if (!skipping && selection.Names.empty()) selection.Names = availableTests;
  selection.Names.erase(std::unique(selection.Names.begin(), selection.Names.end()), selection.Names.end());
  return selection;
}

std::string FormatElapsed(int64_t milliseconds) {
  uint16_t hours = 0, minutes = 0, seconds = 0, millis = 0;
  DecodeTime(TDateTime(static_cast<double>(milliseconds) / MSecsPerDay), hours, minutes, seconds, millis);
  std::string text = TwoDigits(hours) + ":" + TwoDigits(minutes) + ":" + TwoDigits(seconds) + ".";
  if (millis < 100) text += '0';
  if (millis < 10) text += '0';
  return text + std::to_string(millis);
}

std::string EscapeResultText(const std::string& text) {
  // The result document is an XML file that other programs parse: the document scope, as for the
  // debugger's file. That scope keeps these three raw, and an attribute value turns them into blanks.
  const std::string escaped = XMLEscape(ReplaceCharactersXMLForbids(text), esDocument);
  std::string result;
  result.reserve(escaped.size());
  for (const char c : escaped) {
    if (c == '\t')
      result += "&#9;";
    else if (c == '\n')
      result += "&#10;";
    else if (c == '\r')
      result += "&#13;";
    else
      result += c;
  }
  return result;
}

void TTestRunner::RunTest(const std::function<void()>& testCase) {
  FTestCaseName = "unknown";
  const auto start = std::chrono::steady_clock::now();
  std::string failure;
  bool failed = false;
  try {
    RestoreCollectedMessages kept(TakeCollectedLogMessages());
    bool logged = false;
    {
      // The case's own messages go, whether it ends normally or not: a case's own errors and warnings
      // never reach the run's exit code, only its verdict does.
      const lu::on_leave takeNew([&logged] { logged = !TakeCollectedLogMessages().empty(); });
      testCase();
    }
    if (logged) throw lu::exception("unexpected errors/warnings during test.");
  } catch (const std::exception& e) {
    failed = true;
    failure = e.what();
  } catch (...) {
    // Outside the standard family. Nothing above the command catches it, so let through it would end
    // the program in std::terminate, a crash with no verdict: the case fails instead.
    failed = true;
    failure = "Unknown exception.";
  }
  if (failed) {
    if (failure.empty()) failure = "*";
    FSuccess = false;
    Log("Warning: Tests: " + FTestCaseName + ": " + failure + ".");
  }
  AddTestCaseLine(failure, MillisecondsSince(start));
}

void TTestRunner::AddTestCaseLine(const std::string& failure, int64_t milliseconds) {
  std::string line = TestCaseLine(FTestCaseName, failure, milliseconds);
  std::lock_guard lock(FOutputLock);
  FOutput += line;
  ++FTestCount;
  if (!failure.empty()) ++FFailureCount;
}

int32_t TTestRunner::TestCount() const {
  std::lock_guard lock(FOutputLock);
  return FTestCount;
}

int32_t TTestRunner::FailureCount() const {
  std::lock_guard lock(FOutputLock);
  return FFailureCount;
}

std::string TTestRunner::OutputSnapshot() const {
  std::lock_guard lock(FOutputLock);
  return FOutput;
}

void RunSelectedTests(const std::vector<std::string>& names, const std::string& outputFile, int32_t flags,
                      const TTestRunSettings& settings) {
  SetTestLocale();
  TNullStreamBuf nothing;
  std::ostream quiet(&nothing);
  std::ostream& progress = (flags & rtQuiet) ? quiet : std::cerr;
  TTestInstallationRoot root;
  // Made before anything runs, so that a result file that cannot be written fails at once.
  TTestResultDocument document(outputFile);
  try {
    RunAll(names, flags, settings, progress, document, root);
  } catch (...) {
    // What ran is reported even when the run ends early.
    document.WriteNoThrow();
    throw;
  }
  document.Write();
}

}  // namespace DudizezAzevoz
