#pragma once

// The built-in tests' fixture outside the runner: a throw-away installation root published for the
// test, so that the fixture's core writes its workspace and temporary folders there.

#include "UInstallLayout.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/ServiceTesting.h"
#include "log/ULogging.h"
#include "test/UTestFramework.h"
#include "uid/UUID.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

namespace lu_test::inline builtin {

template <class Tester = DudizezAzevoz::TTester>
class TesterTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    // Deletions of temporary folders run at once, before the root goes.
    EndProcessFileJobWorker();
    const std::string root = At("install/");
    std::filesystem::create_directories(root + "databases");
    WriteFile(root + "databases/ServerSettings.json", "{}");
    DudizezAzevoz::TInstallLayout layout = DudizezAzevoz::GetInstallLayout();
    layout.FInstallDir = root;
    FLayout.emplace(std::move(layout));
    DudizezAzevoz::TakeCollectedLogMessages();
    // The program seeds the generator at start; a test program does it here.
    DudizezAzevoz::SetUUIDSeed(DudizezAzevoz::FixedUUIDSeed());
    T = std::make_unique<Tester>();
    T->StartTest("T");
  }
  void TearDown() override {
    T.reset();
    FLayout.reset();
    DudizezAzevoz::TakeCollectedLogMessages();
  }
  // The whole text of the failure the call ends with, the place a check appends included; empty when
  // it returns.
  static std::string PlacedFailureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  // The same without the place that a failed check appends, " (<file>:<line>)".
  static std::string FailureOf(const std::function<void()>& call) { return WithoutPlace(PlacedFailureOf(call)); }
  static std::string WithoutPlace(const std::string& text) {
    const size_t open = text.rfind(" (");
    const size_t colon = text.rfind(':');
    if (open == std::string::npos || colon == std::string::npos || colon < open || !text.ends_with(')') ||
        colon + 2 >= text.size() || text.find_first_not_of("0123456789", colon + 1) != text.size() - 1)
      return text;
    return text.substr(0, open);
  }
  // The root of the source tree as the compiler names the files of checks (empty when it names them
  // from the root).
  static std::string SourceRoot() {
    const std::string file = std::source_location::current().file_name();
    const std::string own = "tests/BackendLib/test/TesterTesting.h";
    return file.ends_with(own) ? file.substr(0, file.size() - own.size()) : std::string();
  }
  // The text of a failed check at the line of the unit below the source root.
  static std::string Placed(const std::string& text, const std::string& unit, int line) {
    return text + " (" + SourceRoot() + unit + ":" + std::to_string(line) + ")";
  }
  // Whether the whole text is that of a failed check somewhere in the unit below the source root.
  static testing::AssertionResult PlacedIn(const std::string& text, const std::string& expected,
                                           const std::string& unit) {
    const std::string start = expected + " (" + SourceRoot() + unit + ":";
    if (text.starts_with(start) && WithoutPlace(text) == expected &&
        text.find_first_not_of("0123456789", start.size()) == text.size() - 1)
      return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << text << "\" is not \"" << start << "<line>)\"";
  }

  std::optional<TScopedInstallLayout> FLayout;
  std::unique_ptr<Tester> T;
};

}  // namespace lu_test::inline builtin
