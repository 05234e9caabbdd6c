#include "ukiv/optimizer/UAggregatorOptimizer.h"

#include "fixtures/kiv/TreeExpressionFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

class AggregatorOptimizer : public lu_test::TreeExpressionFixture {
 protected:
  std::string Optimized(const std::string& text) { return EvaluateAt("optimizedto(" + text + ")", {0, 0}); }

  // As written and inside nooptimize, at every node of every level.
  void ExpectPlainAnswers(const std::string& text) {
    for (int32_t depth = 0; depth < Tree->LevelCount(); ++depth) {
      for (int32_t index = 0; index < Level(depth).LevelNodesCount; ++index) {
        EXPECT_EQ(EvaluateAt(text, {depth, index}), EvaluateAt("nooptimize(" + text + ")", {depth, index}))
            << text << " at " << depth << ":" << index;
      }
    }
  }
};

// The filters in the order the node reads them (the outer condition first), comparisons by value index
// (17 is no value of A: -1), and each count of unique values with the strategy its tree allows: no
// visible data here, so never the sorted one.
TEST_F(AggregatorOptimizer, RecognizedAggregatesBecomeOneNodeThatAnswersAlike) {
  const struct {
    const char* text;
    const char* optimized;
  } rows[] = {
      {"avg(records.nr1)", "internal_optimized_agg(2, 0, 0, 1, 2, nr1, 0, -1, 0, -1)"},
      {"sum(records.A)", "internal_optimized_agg(1, 0, 0, 1, 1, A, 0, -1, 0, -1)"},
      {"listmax(allrecords.A)", "internal_optimized_agg(11, 0, 0, 2, 1, A, 0, -1, 0, -1)"},
      {"listmin(records.nr2)", "internal_optimized_agg(10, 0, 0, 1, 2, nr2, 0, -1, 0, -1)"},
      {"count(filter(records, A = 1))", "internal_optimized_agg(5, 3, 0, 1, 1, 0, A, 0, 0, -1)"},
      {"sum(filter(filter(records, A = 1), bo1 <> true).nr1)", "internal_optimized_agg(1, 4, 3, 1, 2, nr1, bo1, 1, A, 0)"},
      {"sum(filter(records, A = 1 and not bo2).A)", "internal_optimized_agg(1, 3, 6, 1, 1, A, A, 0, bo2, 0)"},
      {"count(filter(records, bo1))", "internal_optimized_agg(5, 5, 0, 1, 1, 0, bo1, 1, 0, -1)"},
      {"count(filter(records, A = 17))", "internal_optimized_agg(5, 3, 0, 1, 1, 0, A, -1, 0, -1)"},
      {"exists(records, bo1)", "internal_optimized_agg(3, 0, 0, 1, 12, bo1, 0, -1, 0, -1)"},
      {"forall(filter(records, true), bo2)", "internal_optimized_agg(4, 0, 0, 1, 12, bo2, 0, -1, 0, -1)"},
      {"count(unique(records.A))", "internal_optimized_agg(8, 0, 0, 1, 1, A, 0, -1, 0, -1)"},
      {"count(unique(records.Index))", "internal_optimized_agg(5, 0, 0, 1, 1, Index, 0, -1, 0, -1)"},
      {"count(filter(records, A = null))", "internal_optimized_agg(5, 3, 0, 1, 1, 0, A, -2, 0, -1)"},
      {"count(unique(allrecords.nrSorted))", "internal_optimized_agg(8, 0, 0, 2, 1, nrSorted, 0, -1, 0, -1)"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Optimized(row.text), std::string("text ") + row.optimized) << row.text;
    ExpectPlainAnswers(row.text);
  }
}

// An attribute that holds no value has a special-valued maximum and minimum; they are one node too,
// and answer as the loops do.
TEST_F(AggregatorOptimizer, TheExtremesOfAnAttributeWithoutValuesBecomeOneNode) {
  Attribute("none", std::vector<std::string>(14, ""), adtSpecialValue);
  const struct {
    const char* text;
    const char* optimized;
  } rows[] = {
      {"listmax(records.none)", "internal_optimized_agg(11, 0, 0, 1, 11, none, 0, -1, 0, -1)"},
      {"listmin(filter(allrecords, A = 1).none)", "internal_optimized_agg(10, 3, 0, 2, 11, none, A, 0, 0, -1)"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Optimized(row.text), std::string("text ") + row.optimized) << row.text;
    ExpectPlainAnswers(row.text);
  }
}

// A constant on the left, a third condition, conditions that are not attribute tests, text results,
// a comparison the optimizer keeps by value (1.00001 reads as A's text "1"), a category scope without
// visible data, and a number taken as a condition.
TEST_F(AggregatorOptimizer, OtherFormsStayLoops) {
  const char* rows[] = {
      "count(filter(records, 1 = A))",
      "sum(filter(filter(records, bo1), A = 1 and bo2).A)",
      "forall(records, A > 0)",
      "exists(records, A)",
      "listmax(records.level2)",
      "count(unique(records.A, false))",
      "count(records.A, false)",
      "sum(records.(A + 1))",
      "count(filter(records, A = 1.00001))",
      "count(filter(categoryscope.records, A = 1))",
      "count(filter(records, nr1))",
  };
  for (const char* text : rows) {
    EXPECT_THAT(Optimized(text), testing::Not(testing::HasSubstr("internal_optimized_agg"))) << text;
    ExpectPlainAnswers(text);
  }
}

}  // namespace
