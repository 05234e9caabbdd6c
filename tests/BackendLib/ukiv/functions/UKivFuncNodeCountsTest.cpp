#include "fixtures/kiv/TreeExpressionFixture.h"
#include "ukiv/UKivEvaluate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using lu_test::KivTreeRow;

class KivNodeCounts : public lu_test::TreeExpressionFixture {};

// The record counts of the check tree, level by level; empty nodes have none, a record node one.
TEST_F(KivNodeCounts, RecordCountIsTheRecordsBelowTheNode) {
  const std::vector<std::vector<int32_t>> counts = {
      {14}, {14}, {8, 6}, {2, 1, 3, 0, 2, 1, 1, 3, 1, 0}, {2, 1, 3, 0, 2, 1, 1, 3, 1, 0}, std::vector<int32_t>(14, 1)};
  std::vector<KivTreeRow> rows;
  for (size_t depth = 0; depth < counts.size(); ++depth) {
    for (size_t i = 0; i < counts[depth].size(); ++i)
      rows.push_back({{static_cast<int32_t>(depth), static_cast<int32_t>(i)}, "recordcount",
                      "integer " + std::to_string(counts[depth][i])});
  }
  RunRows(rows);
}

TEST_F(KivNodeCounts, RecordCountNeedsANode) {
  auto kiv = CompileAt("recordcount");
  EXPECT_EQ(Evaluate(*kiv, {5, 0}), "integer 1");
  // Outside a tree the expression stands at the one node of no record.
  EXPECT_EQ(DudizezAzevoz::EvaluateKivText("recordcount").Messages,
            std::vector<std::string>{"No node available, consider using 'allrecords'."});
}

// The parent of the root is no node; what is asked of it is typed without a level, and nothing below
// it is counted.
TEST_F(KivNodeCounts, ChildCountOfTheRootsParentIsTyped) {
  RunRows({{{0, 0}, "levelindex = 0 or p.childcount = 1", "boolean True"},
           {{1, 0}, "p.childcount", "integer 1"}});
}

}  // namespace
