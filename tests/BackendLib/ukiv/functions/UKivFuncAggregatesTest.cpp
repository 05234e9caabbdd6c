#include "ukiv/functions/UKivFuncAggregates.h"

#include "tableitems/UDependencyCallback.h"
#include "ukiv/KivCaseRunner.h"
#include "ukiv/KivTreeTesting.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

TEST(KivFunctionCases, Aggregates) {
  lu_test::RunKivCaseFile("KivAggregates.cases", 60,
                          [](const lu_test::KivCase&, const std::string& text) { return EvaluateKivText(text); });
}

class KivAggregatesTree : public lu_test::KivTreeFixture {
 protected:
  // An evaluation as a caller that continues at the node makes it: without ffLoopReset.
  std::string Continued(TKiv& kiv, lu_test::KivTreeNode at) {
    kiv.EvaluateAtNode(NodeAt(at), false, &NoDependencyTracking, TKivEvalFWFlags{});
    return Printed(*kiv.FEvalOut);
  }

  // Drops the records-level node at index, as the visibility filter does, and compacts the tree.
  void DropRecordNode(int32_t depth, int32_t index) {
    for (int32_t d = 1; d < Tree->LevelCount(); ++d)
      Level(d).NKeep = TMemoryMappedFileArray<bool_t>(
          std::vector<bool_t>(static_cast<size_t>(Level(d).LevelNodesCount), bool_t{1}));
    Level(depth).NKeep.WritableData()[index] = 0;
    Regroup(true, false);
  }
};

// After the filter compacts the tree, the node of the same level object and index is another record;
// the result that the previous evaluation run kept for that node must not answer for it.
TEST_F(KivAggregatesTree, KeptResultsDoNotOutliveTheEvaluationRun) {
  Attribute("A", {"1", "2", "4"}, adtInteger);
  MakeView({});
  Build();
  const lu_test::KivTreeNode second{1, 1};
  for (const char* text : {"sum([A, 10])", "listmax([A, 0])", "variance([A, 0])", "count([A], A > 2)"}) {
    SCOPED_TRACE(text);
    auto kiv = CompileAt(text);
    ASSERT_TRUE(kiv->Errors.empty());
    const std::string before = Continued(*kiv, second);
    EXPECT_EQ(Continued(*kiv, second), before) << "the same data gives the same answer";
    const std::string fresh = EvaluateAt(text, second);
    EXPECT_EQ(before, fresh);
  }
  const std::vector<std::string> texts{"sum([A, 10])", "listmax([A, 0])"};
  std::vector<std::unique_ptr<TKiv>> kivs;
  for (const std::string& text : texts) {
    kivs.push_back(CompileAt(text));
    EXPECT_EQ(Continued(*kivs.back(), second), text == texts[0] ? "integer 12" : "integer 2");
  }
  DropRecordNode(1, 0);
  ASSERT_EQ(Describe(1), "1 2");
  EXPECT_EQ(Continued(*kivs[0], second), "integer 14");
  EXPECT_EQ(Continued(*kivs[1], second), "integer 4");
}

}  // namespace
