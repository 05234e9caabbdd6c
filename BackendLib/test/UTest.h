#pragma once

// The built-in test runner: the registry of test namespaces, the selection that "-runtests" makes
// of them, the runner that each namespace's RunTests receives, and the serial and parallel runs
// with their result document.

#include <array>
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TTestRunner;

// One registry row: the namespace's name, its entry, how long it may run, and whether the
// namespace exists yet (a stand-in that fails runs in its place until then).
struct TTestRegistryEntry {
  const char* Name;
  void (*RunTests)(TTestRunner&);
  int32_t TimeLimitSeconds = 300;
  bool Built = true;
};

// The product's namespaces in registry order (UTestRegistry.def).
std::span<const TTestRegistryEntry> TestRegistry();
// The names of the rows, in their order.
std::vector<std::string> availableTests(std::span<const TTestRegistryEntry> registry = TestRegistry());
// The first row of exactly this name, or null.
const TTestRegistryEntry* FindTestEntry(std::span<const TTestRegistryEntry> registry, const std::string& name);

// Group identifiers that the external-authentication tests share; both lists have five entries.
extern const std::array<std::string, 5> GroupAzureAd;
extern const std::array<std::string, 5> GroupIwa;

enum TRunTestsFlags : int32_t { rtParallel = 1, rtQuiet = 2 };

// What "-runtests" asked for.
struct TTestSelection {
  std::vector<std::string> Names;
  std::string OutputFile;
  int32_t Flags = 0;
  // "-list" came: print the names, run nothing.
  bool List = false;
};

// The test name an argument stands for: an optional "-" and decimal digits that fit 32 bits is
// an index (out of range fails the assertion with "No test for index ..."); anything else is
// returned as a name, unchecked.
std::string ResolveTestArgument(const std::string& argument, const std::vector<std::string>& availableTests);
// The parameters of "-runtests" (the command itself first) turned into the selection; broken
// arguments fail assertions. Arguments after "-list" are not looked at.
TTestSelection SelectTests(const std::vector<std::string>& parameters, const std::vector<std::string>& availableTests);

// What a run may differ in between the program and test hosts.
struct TTestRunSettings {
  std::span<const TTestRegistryEntry> Registry = TestRegistry();
  // Children of a parallel run at the same time; 0 for std::thread::hardware_concurrency().
  int32_t MaxChildren = 0;
  // How long past its limit a child may run before the parent kills it.
  int32_t BackstopSeconds = 30;
};

// Runs the named namespaces one after the other, or each in a child process of the program
// (rtParallel), inside a throw-away installation root. Throws "Test '<name>' does not exist." when
// a name's turn comes and no row has it; what ran before is in the result file all the same.
void RunSelectedTests(const std::vector<std::string>& names, const std::string& outputFile, int32_t flags,
                      const TTestRunSettings& settings = {});

// "hh:mm:ss.zzz" of a duration, wrapping at 24 hours.
std::string FormatElapsed(int64_t milliseconds);
// The text as a result-document attribute value: markup escaped, tab, line feed and carriage
// return as character references, malformed UTF-8 and the characters XML cannot carry (control
// characters, U+FFFE, U+FFFF) as U+FFFD.
std::string EscapeResultText(const std::string& text);

// What one namespace's RunTests receives: the current test-case name, whether every case so far
// passed, and the namespace's test-case lines for the result document.
class TTestRunner {
 public:
  std::string FTestCaseName = "unknown";
  bool FSuccess = true;
  std::string FOutput;

  // Runs one test case: its failure, an exception or a warning or error it logged, is recorded
  // here and never propagates; the warnings and errors collected before it are kept aside and put
  // back afterwards.
  void RunTest(const std::function<void()>& testCase);

  int32_t TestCount() const;
  int32_t FailureCount() const;
  // FOutput as it is now; the watchdog reads it from its own thread.
  std::string OutputSnapshot() const;

 private:
  void AddTestCaseLine(const std::string& failure, int64_t milliseconds);

  mutable std::mutex FOutputLock;
  int32_t FTestCount = 0;
  int32_t FFailureCount = 0;
};

// Runs test bodies on fresh fixtures through the runner. Each case builds its own Fixture, runs,
// and on the way out names the case after the fixture's FTestName, also when that is empty.
template <class Fixture>
class TestHelper {
 public:
  explicit TestHelper(TTestRunner& runner) : FRunner(runner) {}

  // Copies the fixture's test name into the runner when the scope ends. A failing copy
  // propagates only when no other exception is on its way.
  class ReportTestName {
   public:
    ReportTestName(TTestRunner& runner, const Fixture& fixture)
        : FRunner(runner), FFixture(fixture), FUncaught(std::uncaught_exceptions()) {}
    ReportTestName(const ReportTestName&) = delete;
    ReportTestName& operator=(const ReportTestName&) = delete;
    ~ReportTestName() noexcept(false) {
      if (std::uncaught_exceptions() > FUncaught) {
        try {
          Copy();
        } catch (...) {
        }
        return;
      }
      Copy();
    }

   private:
    void Copy() { FRunner.FTestCaseName = FFixture.FTestName; }
    TTestRunner& FRunner;
    const Fixture& FFixture;
    int FUncaught;
  };

  // One test case running the body on a new fixture.
  template <class Body>
    requires std::invocable<Body&, Fixture&>
  void operator()(Body body) {
    FRunner.RunTest([this, &body] {
      const auto fixture = std::make_unique<Fixture>();
      ReportTestName report(FRunner, *fixture);
      body(*fixture);
    });
  }

  // One test case on a new fixture that keeps the runner's case name: the body names the case through
  // the runner (or leaves it "unknown"), and the fixture's test name is not copied over it.
  template <class Body>
    requires std::invocable<Body&, Fixture&>
  void KeepingRunnerName(Body body) {
    FRunner.RunTest([&body] {
      const auto fixture = std::make_unique<Fixture>();
      body(*fixture);
    });
  }

  // One test case per member function, in order, each on a new fixture.
  void operator()(std::initializer_list<void (Fixture::*)()> cases) {
    for (void (Fixture::*testCase)() : cases) (*this)([testCase](Fixture& fixture) { (fixture.*testCase)(); });
  }

 private:
  TTestRunner& FRunner;
};

// Drops every character: the progress stream of a "-quiet" run.
class TNullStreamBuf : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

}  // namespace DudizezAzevoz
