#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "fixtures/kiv/KivTreeTesting.h"
#include "ukiv/functions/UKivFuncOptimizedAggregate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Eight records under Region a (0, 1, 3), b (2, 4, 5) and c (6, 7); Amount has an empty value (record
// 4) and a conversion error (record 6); Kind is p, q or empty.
class KivOptimizedAggregate : public lu_test::KivTreeFixture {
 protected:
  void SetUp() override {
    KivTreeFixture::SetUp();
    Region = Attribute("Region", {"a", "a", "b", "a", "b", "b", "c", "c"});
    Amount = Attribute("Amount", {"1", "2", "3", "4", "", "6", "x", "8"}, adtInteger);
    Kind = Attribute("Kind", {"p", "q", "p", "q", "p", "", "p", "q"});
    Flag = Attribute("Flag", {"True", "False", "False", "True", "False", "False", "False", "False"}, adtBoolean);
    MakeView({Region});
    Visible = static_cast<TTableItemPropagatedSelectedRecords*>(
        Table->AddAttribute(std::make_unique<TTableItemPropagatedSelectedRecords>(Table), false, false));
    Build(Visible);
  }

  // The node with the arguments after the first five, which are given as text.
  static std::string Node(const std::string& kinds, const std::string& rest = "Amount, 0, -1, 0, -1") {
    return "internal_optimized_agg(" + kinds + ", " + rest + ")";
  }

  TAttributePlain* Region = nullptr;
  TAttributePlain* Amount = nullptr;
  TAttributePlain* Kind = nullptr;
  TAttributePlain* Flag = nullptr;
  TTableItemPropagatedSelectedRecords* Visible = nullptr;
};

struct ConstructionCase {
  const char* Name;
  std::string Expression;
  std::string Message;
};

// Users may type the internal name: arguments that describe no aggregation stop the node with a
// message, and the expression is not evaluated.
TEST_F(KivOptimizedAggregate, ArgumentsThatDescribeNoAggregationAreConstructionErrors) {
  const std::string invalid = "Invalid value for enum.";
  const std::string attributeExpected = "Attribute expected.";
  const std::vector<ConstructionCase> cases = {
      {"aggregator above its range", Node("12, 0, 0, 1, 1"), invalid},
      {"no aggregator", Node("0, 0, 0, 1, 1"), invalid},
      {"count unique without a strategy", Node("6, 0, 0, 1, 1"), invalid},
      {"filter above its range", Node("1, 7, 0, 1, 1"), invalid},
      {"second filter above its range", Node("1, 0, 9, 1, 1"), invalid},
      {"scope above its range", Node("1, 0, 0, 4, 1"), invalid},
      {"data type above its range", Node("1, 0, 0, 1, 14"), invalid},
      {"deprecated data type", Node("1, 0, 0, 1, 9"), invalid},
      {"unknown data type", Node("1, 0, 0, 1, 13"), invalid},
      {"scope not a constant", Node("1, 0, 0, Amount, 1"), "Agument should be const int representation for an enum."},
      {"aggregator not a constant", Node("Amount + 1, 0, 0, 1, 1"),
       "Agument should be const int representation for an enum."},
      {"sum without attribute", Node("1, 0, 0, 1, 1", "0, 0, -1, 0, -1"), attributeExpected},
      {"equality filter without attribute", Node("5, 3, 0, 1, 1", "0, 0, 1, 0, -1"), attributeExpected},
      {"boolean filter without attribute", Node("5, 0, 6, 1, 1", "0, 0, -1, 7, 1"), attributeExpected},
  };
  for (const ConstructionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<std::string> messages = MessagesAt(c.Expression, {1, 0});
    EXPECT_NE(std::find(messages.begin(), messages.end(), c.Message), messages.end())
        << ::testing::PrintToString(messages);
    EXPECT_EQ(EvaluateAt(c.Expression, {1, 0}), "<not evaluated>");
  }
}

// An argument that is no constant reads as 0 and the node is still built: a scope written as an
// attribute makes an aggregation over osNone.
TEST_F(KivOptimizedAggregate, AnEnumArgumentThatIsNoConstantReadsAsZero) {
  auto kiv = CompileAt(Node("1, 0, 0, Amount, 1"));
  kiv->DetermineTypes(&Level(1));
  auto* node = dynamic_cast<TKivFunc_OptimizedAggregator*>(kiv->FRoot.get());
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(kiv->Errors.Contains("Agument should be const int representation for an enum."));
  EXPECT_NE(node->FAggregatorFunc, nullptr);
}

// Without visible records the category is the nodes of the level with the node's value, as the
// plain loop reads it.
TEST_F(KivOptimizedAggregate, CategoryScopeWithoutVisibleRecordsAnswersAsThePlainLoop) {
  Build();
  const std::string expression = Node("5, 0, 0, 3, 1", "0, 0, -1, 0, -1");
  RunRows({
      {{1, 0}, expression, "integer 3"},
      {{1, 1}, expression, "integer 3"},
      {{1, 2}, expression, "integer 2"},
      {{0, 0}, expression, "integer 8"},
  });
  EXPECT_TRUE(MessagesAt(expression, {1, 0}).empty());
  for (int32_t node = 0; node < 3; ++node)
    EXPECT_EQ(EvaluateAt(expression, {1, node}), EvaluateAt("nooptimize(count(categoryscope.records))", {1, node}));
}

TEST_F(KivOptimizedAggregate, TheResultTakesTheHolderOfTheDataType) {
  RunRows({
      {{0, 0}, Node("5, 0, 0, 1, 1", "0, 0, -1, 0, -1"), "integer 8"},
      {{1, 0}, Node("5, 0, 0, 1, 1", "0, 0, -1, 0, -1"), "integer 3"},
      {{1, 2}, Node("5, 0, 0, 1, 1", "0, 0, -1, 0, -1"), "integer 2"},
      {{1, 0}, Node("3, 0, 0, 1, 12", "Flag, 0, -1, 0, -1"), "boolean True"},
      {{1, 1}, Node("3, 0, 0, 1, 12", "Flag, 0, -1, 0, -1"), "boolean False"},
      {{1, 0}, Node("5, 0, 0, 1, 2", "0, 0, -1, 0, -1"), "double 3"},
  });
}

// A constant that is no value index of the filter attribute matches no record, not the records whose
// value is Unknown; a filter value that is not a constant stands for Unknown.
TEST_F(KivOptimizedAggregate, AFilterConstantOutsideTheValuesMatchesNoRecord) {
  TAttributePlain* unknown = Attribute("U", {});
  unknown->OverrideInitialized(UnknownValueIndex);
  const std::string p = std::to_string(Kind->ValueIndexOfRecord(0));
  RunRows({
      {{0, 0}, Node("5, 3, 0, 1, 1", "0, Kind, " + p + ", 0, -1"), "integer 4"},
      {{0, 0}, Node("5, 4, 0, 1, 1", "0, Kind, " + p + ", 0, -1"), "integer 4"},
      {{0, 0}, Node("5, 3, 0, 1, 1", "0, Kind, 99, 0, -1"), "integer 0"},
      {{0, 0}, Node("5, 4, 0, 1, 1", "0, Kind, 99, 0, -1"), "integer 8"},
      {{0, 0}, Node("5, 0, 3, 1, 1", "0, 0, -1, Kind, 2"), "integer 0"},
      {{0, 0}, Node("5, 3, 0, 1, 1", "0, U, 0, 0, -1"), "integer 0"},
      {{0, 0}, Node("5, 3, 0, 1, 1", "0, U, Amount, 0, -1"), "integer 8"},
      {{0, 0}, Node("5, 4, 0, 1, 1", "0, U, Amount, 0, -1"), "integer 0"},
  });
}

// The first level below the root is answered from one pass over the visible records; a change of the
// visible records reaches the next evaluation of the same compiled expression.
TEST_F(KivOptimizedAggregate, ResultsFollowAChangeOfTheVisibleRecords) {
  auto kiv = CompileAt(Node("5, 0, 0, 1, 1", "0, 0, -1, 0, -1"));
  EXPECT_EQ(Evaluate(*kiv, {1, 0}), "integer 3");
  EXPECT_EQ(Evaluate(*kiv, {1, 1}), "integer 3");
  Visible->SetFilterExclusion(0, 1);
  Visible->SetFilterExclusion(4, 1);
  Visible->DeInitialize("selection changed");
  EXPECT_EQ(Evaluate(*kiv, {1, 0}), "integer 2");
  EXPECT_EQ(Evaluate(*kiv, {1, 1}), "integer 2");
  EXPECT_EQ(EvaluateAt(Node("5, 0, 0, 1, 1", "0, 0, -1, 0, -1"), {0, 0}), "integer 6");
}

}  // namespace
