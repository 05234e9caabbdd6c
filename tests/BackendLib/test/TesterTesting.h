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
  // The text of the failure the call ends with; empty when it returns.
  static std::string FailureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }

  std::optional<TScopedInstallLayout> FLayout;
  std::unique_ptr<Tester> T;
};

}  // namespace lu_test::inline builtin
