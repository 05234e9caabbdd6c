// The test command with a registry of its own: namespaces that pass, fail, log, throw, sleep,
// crash, hang or freeze, so that exit codes, summaries, documents and time limits are seen from
// outside with real processes. Every row may run 2 s; a frozen child is killed 1 s after that.
// RUNTESTS_HOST_CHILDREN sets how many children run at once (8 unless set).

#include "CommandLine.h"
#include "HandleRunTestsCommand.h"
#include "UInstallLayout.h"
#include "log/ULogging.h"
#include "storage/UDirectory.h"
#include "storage/USaveCacheThread.h"

#include <QCoreApplication>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr int32_t HostLimitSeconds = 2;

// The fixture of the named cases: the runner reads its test name.
struct NamedFixture {
  std::string FTestName;
  void PassingCase() { FTestName = "member passes"; }
  void FailingCase() {
    FTestName = "member fails";
    throw std::runtime_error("member failed");
  }
};

void Pass(TTestRunner& runner) {
  runner.RunTest([] {});
}

void Fail(TTestRunner& runner) {
  runner.RunTest([] { throw std::runtime_error("broken & <bad> \"quoted\""); });
}

void FailEmpty(TTestRunner& runner) {
  runner.RunTest([] { throw std::runtime_error(""); });
}

void Warn(TTestRunner& runner) {
  runner.RunTest([] { Log("Warning: a case's own warning"); });
}

void Err(TTestRunner& runner) {
  runner.RunTest([] { Log("Error: a case's own error"); });
}

void ThrowUnknown(TTestRunner& runner) {
  runner.RunTest([] { throw 42; });
}

void ThrowOutside(TTestRunner&) { throw std::runtime_error("outside the cases"); }

void Sleep(TTestRunner& runner) {
  runner.RunTest([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
}

// Abort, not a fault: the sanitizers turn a fault into an ordinary exit.
void Crash(TTestRunner&) { std::abort(); }

void Hang(TTestRunner& runner) {
  runner.RunTest([] {
    for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
  });
}

// Stopped, the child's own watchdog cannot run either: only the parent can end it.
void Freeze(TTestRunner&) { std::raise(SIGSTOP); }

// Names and failure texts with markup, a tab, line breaks, a Latin-1 byte, a control byte and the
// non-characters U+FFFE and U+FFFF.
void Names(TTestRunner& runner) {
  TestHelper<NamedFixture> helper(runner);
  helper([](NamedFixture& fixture) {
    fixture.FTestName = "tab\there & \"q\" <x> line\nbreak\rcr \xE9 \x01 \xEF\xBF\xBE";
  });
  helper([](NamedFixture& fixture) {
    fixture.FTestName = "failing 'case'";
    throw std::runtime_error("line one\nline two\tand \xE9 \xEF\xBF\xBF");
  });
  helper({&NamedFixture::PassingCase, &NamedFixture::FailingCase});
}

// Prints where the run's installation root is, with a temporary folder made in it.
void Root(TTestRunner& runner) {
  runner.RunTest([] {
    TTempDir temp("hostroot");
    std::cout << "root: " << GetInstallLayout().FInstallDir << "\ntemp: " << temp.Path() << "\n" << std::flush;
  });
}

constexpr TTestRegistryEntry HostRegistry[] = {
    {"HostPass", Pass, HostLimitSeconds},
    {"HostFail", Fail, HostLimitSeconds},
    {"HostFailEmpty", FailEmpty, HostLimitSeconds},
    {"HostWarning", Warn, HostLimitSeconds},
    {"HostError", Err, HostLimitSeconds},
    {"HostThrowUnknown", ThrowUnknown, HostLimitSeconds},
    {"HostThrowOutside", ThrowOutside, HostLimitSeconds},
    {"HostSleep1", Sleep, HostLimitSeconds},
    {"HostSleep2", Sleep, HostLimitSeconds},
    {"HostSleep3", Sleep, HostLimitSeconds},
    {"HostSleep4", Sleep, HostLimitSeconds},
    {"HostSleep5", Sleep, HostLimitSeconds},
    {"HostSleep6", Sleep, HostLimitSeconds},
    {"HostSleep7", Sleep, HostLimitSeconds},
    {"HostSleep8", Sleep, HostLimitSeconds},
    {"HostCrash", Crash, HostLimitSeconds},
    {"HostHang", Hang, HostLimitSeconds},
    {"HostFreeze", Freeze, HostLimitSeconds},
    {"HostNames", Names, HostLimitSeconds},
    {"HostRoot", Root, HostLimitSeconds},
};

TTestRunSettings HostSettings() {
  TTestRunSettings settings;
  settings.Registry = HostRegistry;
  settings.BackstopSeconds = 1;
  const char* children = std::getenv("RUNTESTS_HOST_CHILDREN");
  settings.MaxChildren = children ? std::atoi(children) : 8;
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  std::setlocale(LC_ALL, "C");
  SetInstallLayout(std::make_unique<TInstallLayout>());
  // Temporary folders are deleted in the background, as in the program.
  TSaveCacheThread fileJobs;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  if (arguments.empty()) {
    std::cerr << "usage: runtests_host -runtests [options and names]\n";
    return ExitFailed;
  }
  try {
    HandleRunTestsCommand(lu::CommandLineParams(arguments), HostSettings());
    return FinishCommand(true);
  } catch (const std::exception& e) {
    Log(std::string("Exception: ") + e.what());
    return ExitFailed;
  }
}
