// One standard merge sub-test as the merge namespaces run it: the base with T1 of 10 attributes and the
// dashboard D1, copies to mine and theirs, one edit on each side that conflicts, the merge with its
// three differences, the conflict check and one resolution in an undo block. Every round's result is
// checked; the median is printed beside its target (50 ms).
#include "BenchTiming.h"
#include "TesterBenchRoot.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "log/ULogging.h"
#include "merge/UMergeConflict.h"
#include "test/UTestMergeApplicationBase.h"

#include <QGuiApplication>

#include <cstdio>
#include <string>
#include <typeindex>
#include <vector>

using namespace DudizezAzevoz;

namespace {

constexpr int Rounds = 30;

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const lu_bench::TTesterBenchRoot root;

  MergeTester tester;
  tester.NewApplication();
  tester.StartTest("bench");
  // Undoing translates; the bench's installation root has no translation process.
  tester.FCore->SetTranslatorFactory(nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < 10; ++i) names.push_back("A" + std::to_string(i));
  std::vector<double> subTests;
  for (int round = 0; round < Rounds; ++round) {
    std::string resolved;
    subTests.push_back(lu_bench::TimeMs([&] {
      tester.SetupBaseMineTheirs(names, {"D1"});
      tester.D1.Mine->VisibilityExpression.SetText("false");
      tester.D1.Thrs->VisibilityExpression.SetText("true");
      tester.Merge();
      tester.CheckConflicts(tester.PMerged.get(), {typeid(TBasicXMLMergeConflict)});
      tester.CheckResolveAll(1, [&] { resolved = tester.D1.Merged->VisibilityExpression.Text(); });
    }));
    if (resolved != "true") lu_bench::Fail("resolution to theirs gave '" + resolved + "'");
  }
  const std::vector<std::string> messages = TakeCollectedLogMessages();
  if (!messages.empty()) lu_bench::Fail("the sub-test logged: " + messages.front());
  std::printf("Merge sub-test (T1 of 10 attributes):      median %.3f ms (target < 50 ms, %d rounds)\n",
              lu_bench::Median(subTests), Rounds);
  return 0;
}
