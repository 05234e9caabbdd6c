#include "ukiv/optimizer/UAggregatorFunction.h"

#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "tableitems/UDependencyCallback.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "ukiv/optimizer/UAggregatorFunctionInstances.h"
#include "views/TreeBuildTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

constexpr double Infinity = std::numeric_limits<double>::infinity();

bool IsSpecial(int32_t v) { return v >= -4 && v <= -1; }

std::string Text(const TAggregateResult& result) {
  std::string text = std::to_string(result.Code) + " " + std::to_string(result.Value);
  if (result.HasInteger) text += " i" + std::to_string(result.Integer);
  return text;
}

// The answer of each aggregator over the records, computed record by record without the scan.
TAggregateResult BruteForce(int32_t aggregator, const std::vector<int32_t>& records, const int32_t* values,
                            const TTableItem& attribute) {
  TAggregateResult result;
  std::set<int32_t> distinct;
  double total = 0;
  int32_t count = 0;
  int32_t code = 0;
  bool truth = aggregator == oaForAll;
  double extreme = aggregator == oaMax ? -Infinity : Infinity;
  for (const int32_t r : records) {
    const int32_t v = values[r];
    const double x = attribute.NumericValue(v);
    distinct.insert(v);
    if (IsSpecial(v)) {
      code = std::min(code, v);
      if (aggregator == oaSum) total += x;
      continue;
    }
    total += x;
    ++count;
    if (aggregator == oaForAll) truth = truth && x != 0;
    if (aggregator == oaExists) truth = truth || x != 0;
    if (!std::isnan(x)) extreme = aggregator == oaMax ? std::max(extreme, x) : std::min(extreme, x);
  }
  switch (aggregator) {
    case oaSum:
      return {0, total};
    case oaAvg:
      return count == 0 ? TAggregateResult{-2, 0} : TAggregateResult{0, total / count};
    case oaExists:
      return {truth ? 0 : code, truth ? 1.0 : 0.0};
    case oaForAll:
      return {truth ? code : 0, truth ? 1.0 : 0.0};
    case oaCount:
      return {0, static_cast<double>(records.size())};
    case oaMin:
    case oaMax:
      return {count == 0 ? -2 : 0, extreme};
    default:
      return {0, static_cast<double>(distinct.size())};
  }
}

// Every aggregator and filter kind over trees of the table below, against a loop over the records
// that the node, its category or the table hold.
class OptimizedAggregation : public lu_test::TreeBuildFixture {
 protected:
  TAttributePlain* G = nullptr;
  TAttributePlain* H = nullptr;
  TAttributePlain* N = nullptr;
  TAttributePlain* S = nullptr;
  TAttributePlain* F1 = nullptr;
  TAttributePlain* F2 = nullptr;
  std::vector<std::string> Calls;
  TDependencyCallback Callback{[this](TUID uid) { Calls.push_back(uid.ToString()); }};

  void SetUp() override {
    TreeBuildFixture::SetUp();
    // The top four of G are a to d; the Rest node holds e (records 5 and 12), f and g.
    G = Attribute("G", {"a", "b", "a", "c", "d", "e", "c", "f", "", "b", "d", "g", "e", "a"});
    H = Attribute("H", {"x", "y", "x", "", "y", "x", "y", "x", "x", "y", "z", "x", "y", "x"});
    N = Attribute("N", {"5", "-3", "12", "", "7", "x", "0", "9", "7", "100", "", "2", "12", "1"}, adtInteger);
    // Non-decreasing per record, as the sorted unique count needs; the first four become -4 .. -1.
    S = Attribute("S", {"", "", "", "", "1", "1", "2", "3", "3", "3", "4", "5", "5", "6"}, adtInteger);
    F1 = Attribute("F1", {"p", "q", "p", "", "q", "p", "q", "p", "p", "q", "r", "p", "q", "r"});
    F2 = Attribute("F2", {"true", "false", "true", "true", "", "false", "true", "bad", "true", "false", "true",
                          "true", "false", "true"},
                   adtBoolean);
    Patch(N, {{3, -1}, {10, -4}});
    Patch(S, {{0, -4}, {1, -3}, {2, -2}, {3, -1}});
    Patch(F1, {{5, -1}, {12, -4}});
  }

  TTableItemInstantiatedValueIndexes* ValuesItem(TTableItem* attribute) {
    return GetInstantiatedValueIndexesItem(*Table, attribute);
  }
  const int32_t* Values(TTableItem* attribute) { return ValuesItem(attribute)->FRecordValueIndexes.data(); }
  // Special value indexes that plain texts cannot give.
  void Patch(TTableItem* attribute, const std::vector<std::pair<int32_t, int32_t>>& records) {
    int32_t* values = ValuesItem(attribute)->FRecordValueIndexes.WritableData();
    for (const auto& [record, value] : records) values[record] = value;
  }

  TTableItemPropagatedSelectedRecords* Selection() {
    auto* selection = static_cast<TTableItemPropagatedSelectedRecords*>(
        Table->AddAttribute(std::make_unique<TTableItemPropagatedSelectedRecords>(Table), false, false));
    selection->SetFilterExclusion(2, 1);
    selection->SetFilterExclusion(7, 1);
    selection->SetShowComplete(7, true);
    selection->SetRootExclusion(11, 1);
    return selection;
  }

  // Keeps the first four children of each node at depth 1 and collects the others in a Rest node.
  void BinTopFive() {
    Level(1).MapAttributeType = maTop5;
    Level(1).ShowRestOnTopXBinning = true;
    Level(0).ApplyTopXBinning();
    Regroup(true, false);
  }

  std::unique_ptr<IOptimizedAggregatorFunction> Make(int32_t aggregator, int32_t first, int32_t second,
                                                     int32_t scope, int32_t firstConst = 0, int32_t secondConst = 0) {
    std::unique_ptr<IOptimizedAggregatorFunction> made =
        CreateOptimizedAggregatorFunction(aggregator, first, second, scope);
    made->SetAttr(AggregatedBy(aggregator), NoDependencyTracking);
    made->SetFilter(0, F1, firstConst);
    made->SetFilter(1, F2, secondConst);
    return made;
  }
  TAttributePlain* AggregatedBy(int32_t aggregator) const {
    return aggregator >= oaCountUniqueSorted && aggregator <= oaCountUniqueVector ? S : N;
  }

  static bool Passes(int32_t kind, int32_t value, int32_t constant) {
    if (kind == ofFalse) return false;
    if (kind == ofFilterattrnotisconst) return value != constant;
    return kind < ofFilterattrisconst || value == constant;
  }

  // The records that the node's answer covers: all, the visible ones of its category, or its own.
  std::vector<int32_t> ExpectedRecords(int32_t scope, TTreeMapNodeConst node,
                                       const TTableItemPropagatedSelectedRecords* visible) {
    std::vector<int32_t> records;
    const TTreeLevel& level = *node.TreeLevel;
    const bool all = scope == osAllRecords;
    const bool category = scope == osCategoryscopeRecords && level.Up != nullptr && level.DivisionAttribute != nullptr;
    if (all || scope == osCategoryscopeRecords) {
      const int32_t* categories = category ? Values(level.DivisionAttribute) : nullptr;
      for (int32_t r = 0; r < Table->DataCount(); ++r)
        if ((all || visible->IsRecordVisible(r)) &&
            (categories == nullptr || categories[r] == level.NValueIndex[static_cast<uint64_t>(node.NodeIndex)]))
          records.push_back(r);
      return records;
    }
    const std::span<const int32_t> own = level.NodeRecords(node.NodeIndex);
    return {own.begin(), own.end()};
  }

  // Every node of every level, every aggregator, filter pair and scope; the mismatches, one a line.
  std::string Mismatches(TTableItemPropagatedSelectedRecords* visible, int32_t firstConst, int32_t secondConst) {
    std::string mismatches;
    const int32_t* first = Values(F1);
    const int32_t* second = Values(F2);
    const int32_t* numbers = Values(N);
    const int32_t* sorted = Values(S);
    for (int32_t aggregator = oaSum; aggregator <= oaMax; ++aggregator) {
      if (aggregator == oaCountUnique) continue;
      // One kind per filter class; the factory's test maps the other kinds.
      for (const int32_t f1 : {ofTrue, ofFalse, ofFilterattrisconst, ofFilterattrnotisconst})
        for (const int32_t f2 : {ofTrue, ofFalse, ofFilterattrisconst, ofFilterattrnotisconst})
          for (const int32_t scope : {osRecords, osAllRecords, osCategoryscopeRecords}) {
            if (scope == osCategoryscopeRecords && visible == nullptr) continue;
            auto made = Make(aggregator, f1, f2, scope, firstConst, secondConst);
            for (const auto& level : Tree->TreeLevels)
              for (int32_t i = 0; i < level->LevelNodesCount; ++i) {
                const TTreeMapNodeConst node = level->Node(i);
                if (scope == osCategoryscopeRecords && level->Up && level->Down &&
                    level->NValueIndex[static_cast<uint64_t>(i)] == RestValueIndex)
                  continue;
                std::vector<int32_t> records;
                for (const int32_t r : ExpectedRecords(scope, node, visible))
                  if (Passes(f1, first[r], firstConst) && Passes(f2, second[r], secondConst)) records.push_back(r);
                TAggregateResult result;
                made->Aggregate(result, node, Table, visible, 0, NoDependencyTracking);
                const TAggregateResult expected = BruteForce(aggregator, records, AggregatedBy(aggregator) == S ? sorted : numbers,
                                                             *AggregatedBy(aggregator));
                if (result.Code != expected.Code || result.Value != expected.Value)
                  mismatches += "aggregator " + std::to_string(aggregator) + " filters " + std::to_string(f1) + "," +
                                std::to_string(f2) + " scope " + std::to_string(scope) + " node " +
                                std::to_string(level->Depth) + ":" + std::to_string(i) + ": " + Text(result) +
                                " instead of " + Text(expected) + "\n";
              }
          }
    }
    return mismatches.substr(0, 4000);
  }

  void ExpectAllMatch(bool rest) {
    struct Constants {
      int32_t First;
      int32_t Second;
    };
    // A value of each filter attribute, special values, and constants that no record carries.
    for (const Constants& constants : {Constants{0, 1}, Constants{-2, -3}, Constants{99, -1}, Constants{-4, -5}}) {
      SCOPED_TRACE("constants " + std::to_string(constants.First) + ", " + std::to_string(constants.Second));
      Build();
      if (rest) BinTopFive();
      EXPECT_EQ(Mismatches(nullptr, constants.First, constants.Second), "") << "without visible data";
      TTableItemPropagatedSelectedRecords* visible = Selection();
      Build(visible);
      if (rest) BinTopFive();
      EXPECT_EQ(Mismatches(visible, constants.First, constants.Second), "") << "with visible data";
    }
  }
};

TEST_F(OptimizedAggregation, EveryAggregatorAndFilterMatchesTheRecordLoopOnOneLevel) {
  MakeView({G});
  ExpectAllMatch(false);
}

TEST_F(OptimizedAggregation, EveryAggregatorAndFilterMatchesTheRecordLoopWithARestNode) {
  MakeView({G});
  Build();
  BinTopFive();
  ASSERT_EQ(Describe(1), "a(3) b(2) c(2) d(2) <-1337>(4) <-2>(1)");
  ASSERT_EQ(Describe(2), "0 2 13 1 9 3 6 4 10 5 12 7 11 8") << "the Rest node's records are not ascending";
  ExpectAllMatch(true);
}

TEST_F(OptimizedAggregation, EveryAggregatorAndFilterMatchesTheRecordLoopOnTwoLevelsWithARestNode) {
  MakeView({G, H});
  ExpectAllMatch(true);
}

TEST_F(OptimizedAggregation, EveryAggregatorAndFilterMatchesTheRecordLoopOnTwoLevelsWithEmptyNodes) {
  MakeView({G, H});
  ViewLevel(2).AddEmptyNodes = true;
  ExpectAllMatch(false);
}

}  // namespace
