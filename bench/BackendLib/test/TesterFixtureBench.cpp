// The costs that the built-in test namespaces pay per case: a fixture with its new deterministic
// application, ExpectTrue of a one-function expression (six compilations and evaluations) over 1,000
// generated expressions, and the temporary user databases. Every result is checked; the medians are
// printed beside their targets (5 ms, 2 ms, 50 ms).
#include "BenchTiming.h"
#include "UInstallLayout.h"
#include "fixtures/service/ServiceTesting.h"
#include "log/ULogging.h"
#include "test/UTestFramework.h"
#include "uid/UUID.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

constexpr int Rounds = 50;
constexpr int Expressions = 1000;

// One call of a function of the library on generated arguments, true when it holds.
std::string GeneratedExpression(int i) {
  switch (i % 4) {
    case 0:
      return "abs(" + std::to_string(-i) + ") = " + std::to_string(i);
    case 1:
      return "upper('v" + std::to_string(i) + "') = 'V" + std::to_string(i) + "'";
    case 2:
      return "lower('W" + std::to_string(i) + "') = 'w" + std::to_string(i) + "'";
    default:
      return "round(" + std::to_string(i) + ".4) = " + std::to_string(i);
  }
}

void CheckNoMessages(const char* phase) {
  const std::vector<std::string> messages = TakeCollectedLogMessages();
  if (!messages.empty()) lu_bench::Fail(std::string(phase) + " logged: " + messages.front());
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  SetUUIDSeed(FixedUUIDSeed());
  lu_test::EndProcessFileJobWorker();
  QTemporaryDir temp;
  const std::string root = temp.path().toStdString() + "/install/";
  std::filesystem::create_directories(root + "databases");
  std::ofstream(root + "databases/ServerSettings.json") << "{}";
  TInstallLayout layout = GetInstallLayout();
  layout.FInstallDir = root;
  const lu_test::TScopedInstallLayout published(std::move(layout));

  std::vector<double> construction;
  for (int round = 0; round < Rounds; ++round) {
    construction.push_back(lu_bench::TimeMs([] {
      TTester tester;
      tester.NewApplication();
      if (!tester.FApplication) lu_bench::Fail("no application");
    }));
  }
  CheckNoMessages("construction");

  TTester tester;
  tester.NewApplication();
  tester.StartTest("bench");
  tester.ExpectTrue("1 = 1");  // makes the table T1 outside the timing
  std::vector<double> expectTrue;
  for (int i = 0; i < Expressions; ++i) {
    const std::string text = GeneratedExpression(i);
    expectTrue.push_back(lu_bench::TimeMs([&] { tester.ExpectTrue(text); }));
  }
  CheckNoMessages("ExpectTrue");

  std::vector<double> databases;
  for (int round = 0; round < Rounds; ++round) {
    TTesterDatabase fixture;
    fixture.NewApplication();
    databases.push_back(lu_bench::TimeMs([&] { fixture.CreateTestDatabases(); }));
    if (fixture.FUser2Org2.Organization.Code != "org2") lu_bench::Fail("databases not filled");
  }
  CheckNoMessages("CreateTestDatabases");

  std::printf("TTester construction with NewApplication: median %.3f ms (target < 5 ms, %d rounds)\n",
              lu_bench::Median(construction), Rounds);
  std::printf("ExpectTrue of a one-function expression:  median %.3f ms (target < 2 ms, %d expressions)\n",
              lu_bench::Median(expectTrue), Expressions);
  std::printf("CreateTestDatabases:                       median %.3f ms (target < 50 ms, %d rounds)\n",
              lu_bench::Median(databases), Rounds);
  return 0;
}
