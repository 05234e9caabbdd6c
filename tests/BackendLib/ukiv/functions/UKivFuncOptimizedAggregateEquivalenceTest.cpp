#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "fixtures/kiv/KivTreeTesting.h"
#include "ukiv/optimizer/UAggregatorFunction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// An optimized aggregate and the plain expression it stands for; both must print the same at every
// node of every level above the records.
struct EquivalenceRow {
  std::string Optimized;
  std::string Plain;
};

// Twelve records with empty and erroneous values, grouped by G ("a", "b", "c" and an empty value) and
// below it by H, whose empty nodes the three-level tree shows.
class KivOptimizedAggregateEquivalence : public lu_test::KivTreeFixture {
 protected:
  void SetUp() override {
    KivTreeFixture::SetUp();
    G = Attribute("G", {"a", "a", "a", "a", "a", "b", "b", "b", "b", "c", "c", ""});
    H = Attribute("H", {"x", "y", "y", "z", "z", "x", "x", "y", "", "x", "y", "x"});
    Nr = Attribute("nr", {"3.8", "3.1", "", "2.5", "3.3", "", "7", "1", "4", "x", "2", "5"}, adtDouble);
    K = Attribute("K", {"k1", "k2", "k2", "k3", "k4", "k5", "k6", "k7", "k1", "k6", "k7", "k2"});
    Sorted = Attribute("sorted", {"1", "1", "2", "3", "3", "4", "5", "5", "6", "7", "7", "8"}, adtDouble);
    A = Attribute("A", {"1", "1", "2", "3", "", "2", "1", "", "1", "", "3", "4"}, adtInteger);
    Bo1 = Attribute("bo1",
                    {"True", "False", "True", "True", "False", "False", "True", "True", "False", "False", "", "True"},
                    adtBoolean);
    Bo2 = Attribute(
        "bo2", {"False", "True", "True", "False", "False", "True", "True", "False", "False", "False", "True", "False"},
        adtBoolean);
    Visible = static_cast<TTableItemPropagatedSelectedRecords*>(
        Table->AddAttribute(std::make_unique<TTableItemPropagatedSelectedRecords>(Table), false, false));
  }

  void BuildTwoLevels() {
    MakeView({G});
    Build(Visible);
  }
  void BuildThreeLevels() {
    MakeView({G, H});
    ViewLevel(2).AddEmptyNodes = true;
    Build(Visible);
  }

  // Top-5 binning of K leaves four nodes and a Rest node that holds the records of the other values.
  void BuildWithRest() {
    MakeView({K});
    Build(Visible);
    Level(1).MapAttributeType = maTop5;
    Level(0).ApplyTopXBinning();
    Regroup(true, false);
  }

  // Every aggregator with every filter kind over every optimizable scope.
  std::vector<EquivalenceRow> AllShapes() const {
    struct Form {
      int32_t Aggregator;
      int32_t DataType;
      std::string Attribute;
      std::string Before;
      std::string After;
    };
    const std::vector<Form> forms = {
        {oaSum, adtDouble, "nr", "sum(", ".nr)"},
        {oaAvg, adtDouble, "nr", "average(", ".nr)"},
        {oaExists, adtBoolean, "bo2", "exists(", ", bo2)"},
        {oaForAll, adtBoolean, "bo2", "forall(", ", bo2)"},
        {oaCount, adtInteger, "nr", "count(", ".nr)"},
        {oaCount, adtInteger, "0", "count(", ")"},
        {oaCountUniqueSorted, adtInteger, "sorted", "count(unique(", ".sorted))"},
        {oaCountUniqueCountingSet, adtInteger, "nr", "count(unique(", ".nr))"},
        {oaCountUniqueVector, adtInteger, "nr", "count(unique(", ".nr))"},
        {oaMin, adtDouble, "nr", "listmin(", ".nr)"},
        {oaMax, adtDouble, "nr", "listmax(", ".nr)"},
    };
    struct Filter {
      int32_t Kind;
      std::string Attribute;
      int32_t Constant;
      std::string Condition;
    };
    const std::vector<Filter> filters = {
        {ofNone, "0", -1, ""},
        {ofTrue, "0", -1, "true"},
        {ofFalse, "0", -1, "false"},
        {ofFilterattrisconst, "A", A->ValueIndexOfRecord(0), "A = 1"},
        {ofFilterattrnotisconst, "A", A->ValueIndexOfRecord(0), "A <> 1"},
        {ofBoolattribute, "bo1", Bo1->ValueIndexOfRecord(0), "bo1"},
        {ofNotboolattribute, "bo1", Bo1->ValueIndexOfRecord(1), "not bo1"},
    };
    const std::vector<std::pair<int32_t, std::string>> scopes = {
        {osRecords, "records"}, {osAllRecords, "allrecords"}, {osCategoryscopeRecords, "categoryscope.records"}};
    std::vector<EquivalenceRow> rows;
    for (const Filter& filter : filters) {
      for (const auto& [scope, scopeText] : scopes) {
        const std::string x =
            filter.Condition.empty() ? scopeText : "filter(" + scopeText + ", " + filter.Condition + ")";
        for (const Form& form : forms) {
          rows.push_back({"internal_optimized_agg(" + std::to_string(form.Aggregator) + ", " +
                              std::to_string(filter.Kind) + ", 0, " + std::to_string(scope) + ", " +
                              std::to_string(form.DataType) + ", " + form.Attribute + ", " + filter.Attribute + ", " +
                              std::to_string(filter.Constant) + ", 0, -1)",
                          form.Before + x + form.After});
        }
      }
    }
    // Both filter positions at once, and the second alone.
    const std::string a = std::to_string(A->ValueIndexOfRecord(0));
    const std::string t = std::to_string(Bo1->ValueIndexOfRecord(0));
    rows.push_back({"internal_optimized_agg(1, 4, 5, 1, 2, nr, A, " + a + ", bo1, " + t + ")",
                    "sum(filter(filter(records, A <> 1), bo1).nr)"});
    rows.push_back({"internal_optimized_agg(5, 0, 3, 3, 1, 0, 0, -1, A, " + a + ")",
                    "count(filter(categoryscope.records, A = 1))"});
    return rows;
  }

  // Each row compiled once per level and evaluated at its nodes in order, as a chart does.
  // Only the Rest nodes, where onlyRestNodes is set.
  void ExpectAgreement(const std::vector<EquivalenceRow>& rows, bool onlyRestNodes = false) {
    for (const EquivalenceRow& row : rows) {
      for (int32_t depth = 0; depth + 1 < Tree->LevelCount(); ++depth) {
        SCOPED_TRACE(row.Optimized + " against " + row.Plain + " at depth " + std::to_string(depth));
        auto optimized = CompileAt(row.Optimized);
        auto plain = CompileAt("nooptimize(" + row.Plain + ")");
        for (int32_t index = 0; index < Level(depth).LevelNodesCount; ++index) {
          if (onlyRestNodes && (depth == 0 || Level(depth).NValueIndex[static_cast<uint64_t>(index)] != RestValueIndex))
            continue;
          const std::string expected = Evaluate(*plain, {depth, index});
          EXPECT_NE(expected, "<not evaluated>")
              << ::testing::PrintToString(MessagesAt("nooptimize(" + row.Plain + ")", {depth, index}));
          EXPECT_EQ(Evaluate(*optimized, {depth, index}), expected) << "node " << index;
        }
      }
    }
  }

  // Each plain form as written, which the optimizer recognises where the node answers it.
  std::vector<EquivalenceRow> RecognizedShapes() const {
    std::vector<EquivalenceRow> rows;
    for (const EquivalenceRow& row : AllShapes()) rows.push_back({row.Plain, row.Plain});
    return rows;
  }

  TAttributePlain* G = nullptr;
  TAttributePlain* H = nullptr;
  TAttributePlain* K = nullptr;
  TAttributePlain* Nr = nullptr;
  TAttributePlain* Sorted = nullptr;
  TAttributePlain* A = nullptr;
  TAttributePlain* Bo1 = nullptr;
  TAttributePlain* Bo2 = nullptr;
  TTableItemPropagatedSelectedRecords* Visible = nullptr;
};

TEST_F(KivOptimizedAggregateEquivalence, TwoLevels) {
  BuildTwoLevels();
  ExpectAgreement(AllShapes());
}

TEST_F(KivOptimizedAggregateEquivalence, ThreeLevelsWithEmptyNodes) {
  BuildThreeLevels();
  ExpectAgreement(AllShapes());
}

TEST_F(KivOptimizedAggregateEquivalence, ARestNode) {
  BuildWithRest();
  ASSERT_EQ(Describe(1), "k1(2) k2(3) k3(1) k4(1) <-1337>(5)");
  ExpectAgreement(AllShapes());
}

// Top-5 binning below the first level makes a Rest node per parent; the category of each is all of them.
// Elsewhere on that level a category holds records that other parents keep in their Rest nodes:
// the recognizer leaves those forms to the loop.
TEST_F(KivOptimizedAggregateEquivalence, RestNodesUnderEveryParent) {
  TAttributePlain* parity = Attribute("P", {"p", "q", "p", "q", "p", "q", "p", "q", "p", "q", "p", "q"});
  MakeView({parity, K});
  Build(Visible);
  Level(2).MapAttributeType = maTop5;
  Level(1).ApplyTopXBinning();
  Regroup(true, false);
  ASSERT_EQ(Describe(1), "p(5) q(5)");
  ASSERT_EQ(std::count(Level(2).NValueIndex.begin(), Level(2).NValueIndex.end(), RestValueIndex), 2);
  ExpectAgreement(AllShapes(), true);
  ExpectAgreement(RecognizedShapes());
}

// Without visible data the category scope is read from the nodes of the level.
TEST_F(KivOptimizedAggregateEquivalence, NoVisibleData) {
  MakeView({K});
  Build();
  Level(1).MapAttributeType = maTop5;
  Level(0).ApplyTopXBinning();
  Regroup(true, false);
  ExpectAgreement(AllShapes());
}

// With visible data the category scope and the sorted count are chosen; with a Rest node as well.
TEST_F(KivOptimizedAggregateEquivalence, RecognizedFormsAnswerAsTheirLoops) {
  BuildTwoLevels();
  ExpectAgreement(RecognizedShapes());
  BuildThreeLevels();
  ExpectAgreement(RecognizedShapes());
  BuildWithRest();
  ExpectAgreement(RecognizedShapes());
  EXPECT_EQ(Evaluate(*CompileAt("optimizedto(count(unique(categoryscope.records.sorted)))"), {1, 0}),
            "text internal_optimized_agg(7, 0, 0, 3, 1, sorted, 0, -1, 0, -1)");
}

}  // namespace
