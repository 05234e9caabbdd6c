// The costs that the built-in test namespaces pay per case: a fixture with its new deterministic
// application, ExpectTrue of a one-function expression (six compilations and evaluations) over 1,000
// generated expressions, the temporary user databases, and the designer's helpers that the merge
// namespaces call thousands of times: a copy of an application of 10 attributes and one dashboard, a
// new dashboard with a view, and the attribute-list check of 100 attributes. Every result is checked;
// the medians are printed beside their targets (5 ms, 2 ms, 50 ms, 2 ms, 2 ms, 1 ms).
#include "BenchTiming.h"
#include "TesterBenchRoot.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UTableEdit.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestFramework.h"

#include <QGuiApplication>

#include <cstdio>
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
  const lu_bench::TTesterBenchRoot root;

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

  TTester designer;
  designer.NewApplication();
  designer.StartTest("bench");
  // Rendering and naming translate; the bench's installation root has no translation process.
  designer.FCore->SetTranslatorFactory(nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("A" + std::to_string(i));
  designer.CreateEditTable("Small", names);
  designer.CreateDashboardWithView(nullptr, "D", TUID());
  std::vector<double> clones;
  for (int round = 0; round < Rounds; ++round) {
    clones.push_back(lu_bench::TimeMs([&] {
      if (designer.CloneApplication(designer.FApplication)->MultiDataSet().GetTableByName("Small") == nullptr)
        lu_bench::Fail("copy without its table");
    }));
  }
  std::vector<double> dashboards;
  for (int round = 0; round < Rounds; ++round) {
    dashboards.push_back(lu_bench::TimeMs([&] {
      if (designer.CreateDashboardWithView(nullptr, "V", TUID()).second == nullptr) lu_bench::Fail("no view");
    }));
  }
  names.clear();
  for (int i = 0; i < 100; ++i) names.push_back("B" + std::to_string(i));
  TTableEdit* large = designer.CreateEditTable("Large", names);
  std::vector<double> lists;
  for (int round = 0; round < Rounds; ++round)
    lists.push_back(lu_bench::TimeMs([&] { designer.CheckAttributeList(large, names); }));
  CheckNoMessages("designer helpers");

  std::printf("TTester construction with NewApplication: median %.3f ms (target < 5 ms, %d rounds)\n",
              lu_bench::Median(construction), Rounds);
  std::printf("ExpectTrue of a one-function expression:  median %.3f ms (target < 2 ms, %d expressions)\n",
              lu_bench::Median(expectTrue), Expressions);
  std::printf("CreateTestDatabases:                       median %.3f ms (target < 50 ms, %d rounds)\n",
              lu_bench::Median(databases), Rounds);
  std::printf("CloneApplication of 10 attributes:         median %.3f ms (target < 2 ms, %d rounds)\n",
              lu_bench::Median(clones), Rounds);
  std::printf("CreateDashboardWithView:                   median %.3f ms (target < 2 ms, %d rounds)\n",
              lu_bench::Median(dashboards), Rounds);
  std::printf("CheckAttributeList of 100 attributes:      median %.3f ms (target < 1 ms, %d rounds)\n",
              lu_bench::Median(lists), Rounds);
  return 0;
}
