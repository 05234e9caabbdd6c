/*
 * Checks the optimized aggregators, each combined with two record filters and a scope, against
 * plain loops over the records. Fourteen records are set up with ordinary and special value
 * indexes, a tree is built over them, and the function's answer at a node is compared with
 * BruteForce over the records chosen by ExpectedRecords and Passes. Further tests pin exact
 * integers, the table of results per category and when it is renewed, the reported dependencies,
 * the factory's mapping and the assertions. The tree must be built before aggregating, and a Rest
 * node has to be made again after each build.
 */
#include "ukiv/optimizer/UAggregatorFunction.h"

#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "ukiv/optimizer/UAggregatorFunctionInstances.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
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

// The special values occupy -4 to -1. The index of a Rest node lies far below that range and is
// not special in this sense; ordinary values start at 0.
bool IsSpecial(int32_t v) { return v >= -4 && v <= -1; }

// Doubles are printed with six decimals, and the exact integer follows only when the result has
// one. For example, code 0 with the sum 17 reads "0 17.000000 i17".
std::string Text(const TAggregateResult& result) {
  std::string text = std::to_string(result.Code) + " " + std::to_string(result.Value);
  if (result.HasInteger) text += " i" + std::to_string(result.Integer);
  return text;
}

// The answer of each aggregator over the records, computed record by record without the scan.
TAggregateResult BruteForce(int32_t aggregator, const std::vector<int32_t>& records, const int32_t* values,
                            const TTableItem& attribute) {
  TAggregateResult result;
  // Filled before the special values are sorted out, so an empty or an error counts as one
  // distinct value of its own.
  std::set<int32_t> distinct;
  double total = 0;
  int32_t count = 0;
  // Keeps the lowest special value met. With an empty (-2) and an error (-3) among the records the
  // code becomes -3.
  int32_t code = 0;
  bool truth = aggregator == oaForAll;
  double extreme = aggregator == oaMax ? -Infinity : Infinity;
  for (const int32_t r : records) {
    const int32_t v = values[r];
    const double x = attribute.NumericValue(v);
    distinct.insert(v);
    if (IsSpecial(v)) {
      code = std::min(code, v);
      // A sum adds whatever number the attribute gives for a special value, while the average
      // leaves special values out of both total and count. The values 1, empty, 2 and error
      // therefore average 3 / 2 = 1.5.
      if (aggregator == oaSum) total += x;
      continue;
    }
    total += x;
    ++count;
    // NaN differs from 0, so it counts as true for both for-all and exists.
    if (aggregator == oaForAll) truth = truth && x != 0;
    if (aggregator == oaExists) truth = truth || x != 0;
    // NaN is counted above but cannot become the extreme. A maximum over NaN alone thus keeps -inf
    // with code 0, while a maximum over no ordinary values has -inf with code -2.
    if (!std::isnan(x)) extreme = aggregator == oaMax ? std::max(extreme, x) : std::min(extreme, x);
  }
  switch (aggregator) {
    case oaSum:
      return {0, total};
    case oaAvg:
      return count == 0 ? TAggregateResult{-2, 0} : TAggregateResult{0, total / count};
    case oaExists:
      // A true value decides exists whatever else was met, so its code is 0; only a false answer
      // carries the special code. For-all is the mirror image: a zero settles it, and only a true
      // answer carries the code.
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
  // The UIDs reported through Callback in the order of the calls, repetitions included, so that a
  // test can compare the exact sequence.
  std::vector<std::string> Calls;
  TDependencyCallback Callback{[this](TUID uid) { Calls.push_back(uid.ToString()); }};

  // The texts mix ordinary values, empties and texts that do not convert, such as "x" and "bad",
  // so that the aggregated and filter attributes contain special values. The patches come last,
  // because they write into the value indexes derived from these texts.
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
    // Record 3 of N was empty (-2) and becomes -1; record 10 becomes -4. Together with the error
    // in record 5, N then carries the special values -4 to -1.
    Patch(N, {{3, -1}, {10, -4}});
    Patch(S, {{0, -4}, {1, -3}, {2, -2}, {3, -1}});
    Patch(F1, {{5, -1}, {12, -4}});
  }

  TTableItemInstantiatedValueIndexes* ValuesItem(TTableItem* attribute) {
    // Patch writes into this item and the expected answers read from it through Values, so both
    // have to reach the same item as the aggregators do.
    return GetInstantiatedValueIndexesItem(*Table, attribute);
  }
  // Borrowed data: take the pointer again after the attribute's values are replaced, as Mismatches
  // does on each call.
  const int32_t* Values(TTableItem* attribute) { return ValuesItem(attribute)->FRecordValueIndexes.data(); }
  // Special value indexes that plain texts cannot give.
  void Patch(TTableItem* attribute, const std::vector<std::pair<int32_t, int32_t>>& records) {
    int32_t* values = ValuesItem(attribute)->FRecordValueIndexes.WritableData();
    for (const auto& [record, value] : records) values[record] = value;
  }

  // Records 2 and 11 end up hidden. Record 7 has a filter exclusion as well, but it is marked to
  // be shown complete and stays visible, so the mere presence of an exclusion does not decide
  // visibility.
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
    // Works on the tree as built, so it has to follow each Build. On G it leaves nodes for a to d,
    // moves e, f and g with their four records to the Rest node, and keeps the empty category as a
    // node of its own.
    Level(1).MapAttributeType = maTop5;
    Level(1).ShowRestOnTopXBinning = true;
    Level(0).ApplyTopXBinning();
    Regroup(true, false);
  }

  // Both filter attributes are set whatever the filter kinds are, so the callers can vary the
  // kinds freely. The defaults give constants of 0, the first value of each filter attribute.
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
    // The unique counts read S, because the sorted one needs values that do not fall from record
    // to record; the others read N. The range test relies on the unique kinds being adjacent in
    // the enumeration.
    return aggregator >= oaCountUniqueSorted && aggregator <= oaCountUniqueVector ? S : N;
  }

  // Covers the four kinds that Mismatches uses. Kinds below ofFilterattrisconst other than ofFalse
  // pass here, so another kind from that range would need its own case before it could be
  // compared.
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
    // A node without an entry gets NotFoundValueIndex. At a level without value indexes the nodes
    // therefore compare equal to each other, and the loop below takes in the whole level.
    const auto at = [&](int32_t n) {
      return static_cast<uint64_t>(n) < level.NValueIndex.size() ? level.NValueIndex[static_cast<uint64_t>(n)]
                                                                 : NotFoundValueIndex;
    };
    const int32_t value = at(node.NodeIndex);
    const bool rest = level.Up != nullptr && level.Down != nullptr && value == RestValueIndex;
    // Without visible data, and at a Rest node, the category scope is what the plain loop visits:
    // the records of the level's nodes of the same value.
    if (scope == osCategoryscopeRecords && (visible == nullptr || rest)) {
      // Nodes of one value can stand under several parents. With G over H, the category scope of x
      // collects the records of the x nodes under a, under e and so on, in node order.
      for (int32_t n = 0; n < level.LevelNodesCount; ++n)
        if (at(n) == value)
          for (const int32_t r : level.NodeRecords(n)) records.push_back(r);
      return records;
    }
    // A level without a parent or a dividing attribute has no category to restrict to, so the
    // category scope there means every visible record.
    const bool category = scope == osCategoryscopeRecords && level.Up != nullptr && level.DivisionAttribute != nullptr;
    if (all || scope == osCategoryscopeRecords) {
      const int32_t* categories = category ? Values(level.DivisionAttribute) : nullptr;
      // For all records the visibility test is skipped by the short circuit, which matters because
      // visible may be null then. In the category scope a null has already led to the return
      // above.
      for (int32_t r = 0; r < Table->DataCount(); ++r)
        if ((all || visible->IsRecordVisibleInitialized(r)) &&
            (categories == nullptr || categories[r] == level.NValueIndex[static_cast<uint64_t>(node.NodeIndex)]))
          records.push_back(r);
      return records;
    }
    // The node's own records, in the order the tree holds them. Below a Rest node this order is
    // not ascending.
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
      // This kind has no strategy and creating it raises an assertion, so it cannot take part in
      // the comparison.
      if (aggregator == oaCountUnique) continue;
      // One kind per filter class (the factory's test maps the other kinds); a false filter in either
      // position alone, since it decides every pair.
      for (const int32_t f1 : {ofTrue, ofFalse, ofFilterattrisconst, ofFilterattrnotisconst})
        for (const int32_t f2 : {ofTrue, ofFalse, ofFilterattrisconst, ofFilterattrnotisconst})
          for (const int32_t scope : {osRecords, osAllRecords, osCategoryscopeRecords}) {
            // Of the 16 filter pairs this drops five, namely those where a false filter meets
            // anything but a true one. The remaining 11 pairs times three scopes give 33 functions
            // per aggregator.
            if ((f1 == ofFalse && f2 != ofTrue) || (f2 == ofFalse && f1 != ofTrue)) continue;
            // One function serves all nodes of all levels in turn, so state left from an earlier
            // node or level would show up as a mismatch.
            auto made = Make(aggregator, f1, f2, scope, firstConst, secondConst);
            for (const auto& level : Tree->TreeLevels)
              for (int32_t i = 0; i < level->LevelNodesCount; ++i) {
                const TTreeMapNodeConst node = level->Node(i);
                std::vector<int32_t> records;
                for (const int32_t r : ExpectedRecords(scope, node, visible))
                  if (Passes(f1, first[r], firstConst) && Passes(f2, second[r], secondConst)) records.push_back(r);
                TAggregateResult result;
                made->Aggregate(result, node, Table, visible, 0, NoDependencyTracking);
                const TAggregateResult expected = BruteForce(aggregator, records, AggregatedBy(aggregator) == S ? sorted : numbers,
                                                             *AggregatedBy(aggregator));
                // Exact comparison is possible because N holds small whole numbers, whose sums do
                // not depend on the order of addition. The exact integer is not compared here; a
                // separate test pins it.
                if (result.Code != expected.Code || result.Value != expected.Value)
                  mismatches += "aggregator " + std::to_string(aggregator) + " filters " + std::to_string(f1) + "," +
                                std::to_string(f2) + " scope " + std::to_string(scope) + " node " +
                                std::to_string(level->Depth) + ":" + std::to_string(i) + ": " + Text(result) +
                                " instead of " + Text(expected) + "\n";
              }
          }
    }
    // Cut so that an error which affects many combinations still gives a readable message.
    return mismatches.substr(0, 4000);
  }

  void ExpectAllMatch(bool rest) {
    struct Constants {
      int32_t First;
      int32_t Second;
    };
    // Values of the filter attributes, special values, and a constant that no record carries.
    for (const Constants& constants : {Constants{0, -3}, Constants{-2, 1}, Constants{99, -1}}) {
      SCOPED_TRACE("constants " + std::to_string(constants.First) + ", " + std::to_string(constants.Second));
      Build();
      if (rest) BinTopFive();
      EXPECT_EQ(Mismatches(nullptr, constants.First, constants.Second), "") << "without visible data";
      TTableItemPropagatedSelectedRecords* visible = Selection();
      // The tree is built anew with the hidden records left out. That also discards the earlier
      // Rest node, which is why it is made again on the next line.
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
  // The two checks below establish what the comparison relies on: that a Rest node exists and that
  // its records come unsorted. Without them the test could pass without reaching that case.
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
  // Set after MakeView, which creates the view levels, and before the trees are built. Nodes
  // without records then occur, such as z under a, where an average must give -2 and a count 0.
  ViewLevel(2).AddEmptyNodes = true;
  ExpectAllMatch(false);
}

}  // namespace

namespace {

// The Rest node joins several categories, so its records and with them the values of S are not in
// order. Counting rises over 0, 4, 2 would give two, although there are three distinct values.
TEST_F(OptimizedAggregation, TheSortedUniqueCountCountsTheRestNodeAtDepthOne) {
  MakeView({G});
  TTableItemPropagatedSelectedRecords* visible = Selection();
  // The null is cast because the braced list needs elements of one type; a bare nullptr beside the
  // pointer would not compile here.
  for (TTableItemPropagatedSelectedRecords* data : {static_cast<TTableItemPropagatedSelectedRecords*>(nullptr), visible}) {
    Build(data);
    BinTopFive();
    auto made = Make(oaCountUniqueSorted, ofTrue, ofTrue, osRecords);
    TAggregateResult result;
    // Node 4 is the Rest node, since a to d take the nodes 0 to 3.
    made->Aggregate(result, Level(1).Node(4), Table, data, 0, NoDependencyTracking);
    // Records 5, 12, 7 (and 11 unless hidden) carry the value indexes 0, 4, 2 (and 4) of S.
    EXPECT_EQ(Text(result), "0 3.000000") << (data ? "with visible data" : "without visible data");
  }
}

TEST_F(OptimizedAggregation, ExtremesAndSumsOfIntegersStayExactBeyondTwoToTheFiftyThird) {
  struct Row {
    const char* Name;
    std::vector<std::string> Values;
    int32_t Aggregator;
    std::string Expected;
  };
  // Doubles cannot hold 9007199254740993 and round it to ...992, so two neighbouring values look
  // equal as doubles and only the integer part tells them apart. Trying both orders shows that an
  // equal double does not keep the earlier value. A sum outside the int64 range gives up its
  // integer and reports the double alone.
  const Row rows[] = {
      {"max, larger last", {"9007199254740992", "9007199254740993"}, oaMax, "0 9007199254740992.000000 i9007199254740993"},
      {"max, larger first", {"9007199254740993", "9007199254740992"}, oaMax, "0 9007199254740992.000000 i9007199254740993"},
      {"min, smaller last", {"9007199254740993", "9007199254740992"}, oaMin, "0 9007199254740992.000000 i9007199254740992"},
      {"min below -2^53", {"-9007199254740992", "-9007199254740993"}, oaMin,
       "0 -9007199254740992.000000 i-9007199254740993"},
      {"sum", {"9007199254740993", "9007199254740992", "1"}, oaSum, "0 18014398509481984.000000 i18014398509481986"},
      {"sum past int64 falls back to the doubles", {"9223372036854775807", "1"}, oaSum, "0 9223372036854775808.000000"},
      {"sum below the lowest int64 falls back to the doubles", {"-9223372036854775808", "-1"}, oaSum,
       "0 -9223372036854775808.000000"},
      {"sum of nothing", {"", ""}, oaSum, "0 0.000000 i0"},
      {"max of nothing", {"", ""}, oaMax, "-2 -inf"},
  };
  MakeView({});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> values = row.Values;
    // The remaining records become empty. Empties do not take part in the extremes and add nothing
    // to the sum, so the rows are decided by the values they list.
    values.resize(static_cast<size_t>(Table->DataCount()));
    N->SetValues(adtInteger, values);
    Build();
    auto made = Make(row.Aggregator, ofTrue, ofTrue, osRecords);
    TAggregateResult result;
    made->Aggregate(result, Level(0).Node(0), Table, nullptr, 0, NoDependencyTracking);
    EXPECT_EQ(Text(result), row.Expected);
  }
}

TEST_F(OptimizedAggregation, TheCategoryTableFollowsTheSelectionTheAttributesAndTheFilters) {
  MakeView({G});
  TTableItemPropagatedSelectedRecords* visible = Selection();
  Build(visible);
  // The value p of F1 first: of the records 0, 2 and 13 of category a, 2 is hidden and 13 is r.
  auto made = Make(oaSum, ofFilterattrisconst, ofTrue, osRecords, 0);
  // Looks for the node whose value index is 0, which is category a because a is the first value of
  // G. The loop has no other end, so it needs a tree in which a has a node.
  const auto sumOfA = [&] {
    const TTreeLevel& level = Level(1);
    int32_t node = 0;
    while (level.NValueIndex[static_cast<uint64_t>(node)] != 0) ++node;
    TAggregateResult result;
    made->Aggregate(result, level.Node(node), Table, visible, 0, NoDependencyTracking);
    return Text(result);
  };
  EXPECT_EQ(sumOfA(), "0 5.000000 i5");
  // A second call with nothing changed must give the same sum; adding the records to kept totals
  // once more would give 10.
  EXPECT_EQ(sumOfA(), "0 5.000000 i5") << "from the table";
  // The tree is not built again in this test. Record 2 has p in F1 and 12 in N, so showing it
  // raises the sum from 5 to 17, and the function has to notice the change by itself.
  visible->SetFilterExclusion(2, 0);
  EXPECT_EQ(sumOfA(), "0 17.000000 i17") << "record 2 shown";
  // Only record 0 changes, from 5 to 50, and 50 + 12 = 62.
  N->SetValues(adtInteger, {"50", "-3", "12", "", "7", "x", "0", "9", "7", "100", "", "2", "12", "1"});
  EXPECT_EQ(sumOfA(), "0 62.000000 i62") << "record 0 changed";
  // Value index 2 of F1 is r, after p and q. Within category a only record 13 carries it, with the
  // value 1, so sums collected for the previous constant must be dropped.
  made->SetFilter(0, F1, 2);
  EXPECT_EQ(sumOfA(), "0 1.000000 i1") << "the filter takes r";
}

TEST_F(OptimizedAggregation, PrepareScopeSizesTheSlotsForTheLevelAttributesValues) {
  MakeView({G});
  Build();
  // The concrete template is used instead of the factory because the test reads and sets the slots
  // directly.
  TAggregatorFunction<TAggregatorForAll, TFilterTrue, TFilterTrue> made(osRecords);
  ASSERT_EQ(H->UniqueValueCount(), 3);
  // The slot is the value index plus 4, which makes room for the special values -4 to -1. The
  // three values of H therefore need 3 + 4 = 7 slots.
  made.BindCategory(H, Callback);
  EXPECT_EQ(made.FCategoryStates.size(), 7u) << "slot 0 for -4, slot 4 for value index 0";
  EXPECT_EQ(Calls, std::vector<std::string>{ValuesItem(H)->UID().ToString()});
  // A recognizable state that an empty for-all would not have, so the later checks can tell a kept
  // slot from a fresh one.
  made.FCategoryStates[4] = {false, -3};
  made.FCategoryStatesFilled = true;
  Calls.clear();
  made.BindCategory(H, Callback);
  EXPECT_TRUE(Calls.empty()) << "the same attribute again";
  EXPECT_FALSE(made.FCategoryStates[4].Value);
  EXPECT_TRUE(made.FCategoryStatesFilled);

  // G has the seven values a to g, so 11 slots are expected: the seven existing ones stay as they
  // are and four new ones are appended.
  const auto more = static_cast<size_t>(G->UniqueValueCount()) + 4;
  ASSERT_GT(more, 7u);
  made.BindCategory(G, Callback);
  ASSERT_EQ(made.FCategoryStates.size(), more);
  EXPECT_EQ(made.FCategoryStates[4].Code, -3) << "kept";
  EXPECT_TRUE(made.FCategoryStates[more - 1].Value) << "new slots start as the empty for-all";
  EXPECT_EQ(made.FCategoryStates[more - 1].Code, 0);
  made.BindCategory(H, Callback);
  EXPECT_EQ(made.FCategoryStates.size(), 7u) << "surplus slots dropped";
  // Without an attribute there are no category values to read, and five slots remain: four for the
  // special values and one for value index 0.
  made.BindCategory(nullptr, Callback);
  EXPECT_EQ(made.FCategoryStates.size(), 5u);
  EXPECT_EQ(made.FCategoryValues, nullptr);
}

TEST_F(OptimizedAggregation, ALevelAttributeThatGainsValuesInPlaceIsCountedAgain) {
  MakeView({G});
  TTableItemPropagatedSelectedRecords* visible = Selection();
  Build(visible);
  // The same function is kept across both builds. Its slots first fit the seven values of G and
  // must grow for nine, or h and i would have no slot.
  auto made = Make(oaCount, ofTrue, ofTrue, osCategoryscopeRecords);
  const auto countOf = [&](const std::string& value) {
    const TTreeLevel& level = Level(1);
    // The node is searched by its displayed text, since value indexes may differ after the
    // attribute is initialized again. Negative indexes, which are special values or Rest, are
    // skipped before the conversion. If nothing matches, the returned text makes the comparison
    // fail legibly.
    for (int32_t node = 0; node < level.LevelNodesCount; ++node)
      if (const TValueIndex v = level.NValueIndex[static_cast<uint64_t>(node)];
          v >= 0 && G->ValueToString(v, StandardFormatSettings) == value) {
        TAggregateResult result;
        made->Aggregate(result, level.Node(node), Table, visible, 0, NoDependencyTracking);
        return Text(result);
      }
    return std::string("no node");
  };
  EXPECT_EQ(countOf("a"), "0 2.000000") << "records 0 and 13; 2 is hidden";
  // The same attribute, re-initialized with two values more than its slots.
  G->SetValues(adtString, {"a", "b", "a", "c", "d", "e", "c", "f", "", "b", "d", "g", "h", "i"});
  Build(visible);
  EXPECT_EQ(countOf("h"), "0 1.000000");
  EXPECT_EQ(countOf("i"), "0 1.000000");
  EXPECT_EQ(countOf("a"), "0 1.000000") << "record 13 is i now";
}

}  // namespace

namespace {

// Turns an assertion into its message so that tests can match it. A call that returns normally
// gives "no assertion", and other kinds of exception pass through to the test framework.
std::string AssertionOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const lu::AssertionFailure& failure) {
    return failure.what();
  }
  return "no assertion";
}

TEST(OptimizedAggregationFactory, KindsMapToTheirClassesAndOthersToNull) {
  using TMaxTrueTrue = TAggregatorFunction<TAggregatorMax, TFilterTrue, TFilterTrue>;
  using TSumEqualNotEqual = TAggregatorFunction<TAggregatorSum, TFilterAttrEqualsConst, TFilterAttrNotEqualsConst>;
  using TCountFalseEqual = TAggregatorFunction<TAggregatorCount, TFilterFalse, TFilterAttrEqualsConst>;
  using TVectorEqualEqual =
      TAggregatorFunction<TAggregatorCountUniqueVector, TFilterAttrEqualsConst, TFilterAttrEqualsConst>;
  // Several filter kinds share a class: ofNone acts like ofTrue here, and the two boolean
  // attribute kinds become comparisons with a constant. The dynamic casts pin the class chosen for
  // both filter positions.
  const auto made = CreateOptimizedAggregatorFunction(oaMax, ofTrue, ofNone, osRecords);
  EXPECT_NE(dynamic_cast<TMaxTrueTrue*>(made.get()), nullptr);
  const auto sum = CreateOptimizedAggregatorFunction(oaSum, ofNotboolattribute, ofFilterattrnotisconst, osAllRecords);
  ASSERT_NE(dynamic_cast<TSumEqualNotEqual*>(sum.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TSumEqualNotEqual*>(sum.get())->Scope, osAllRecords);
  EXPECT_NE(dynamic_cast<TCountFalseEqual*>(CreateOptimizedAggregatorFunction(oaCount, ofFalse, ofFilterattrisconst, 1).get()),
            nullptr);
  EXPECT_NE(
      dynamic_cast<TVectorEqualEqual*>(CreateOptimizedAggregatorFunction(oaCountUniqueVector, ofBoolattribute, 3, 1).get()),
      nullptr);
  // The scope is stored as given and not checked by the factory, so even 5 comes back unchanged.
  const auto unscoped = CreateOptimizedAggregatorFunction(oaMin, ofTrue, ofTrue, 5);
  using TMinTrueTrue = TAggregatorFunction<TAggregatorMin, TFilterTrue, TFilterTrue>;
  EXPECT_EQ(dynamic_cast<TMinTrueTrue*>(unscoped.get())->Scope, 5);

  // Numbers outside the known kinds give null and no assertion, for either an aggregator or a
  // filter. A caller must therefore check the result before using it.
  EXPECT_EQ(CreateOptimizedAggregatorFunction(oaCountUniqueVector, ofTrue, 7, osRecords), nullptr);
  EXPECT_EQ(CreateOptimizedAggregatorFunction(oaSum, 7, ofTrue, osRecords), nullptr);
  EXPECT_EQ(CreateOptimizedAggregatorFunction(12, ofTrue, ofTrue, osRecords), nullptr);
  EXPECT_EQ(CreateOptimizedAggregatorFunction(-1, ofTrue, ofTrue, osRecords), nullptr);
  // Goes through every pair of filter kinds for every aggregator that has a strategy, so a kind
  // added without a mapping is reported with its numbers.
  for (int32_t aggregator = oaSum; aggregator <= oaMax; ++aggregator)
    for (int32_t first = 0; first < TOptimizerFilter::Count; ++first)
      for (int32_t second = 0; second < TOptimizerFilter::Count; ++second) {
        if (aggregator == oaCountUnique) continue;
        EXPECT_NE(CreateOptimizedAggregatorFunction(aggregator, first, second, osRecords), nullptr)
            << aggregator << " " << first << " " << second;
      }
}

TEST(OptimizedAggregationFactory, AggregatorKindsWithoutAStrategyAreBrokenInvariants) {
  // The aggregator is judged before the filters: 9 is no filter kind, yet the call asserts instead
  // of returning null.
  EXPECT_THAT(AssertionOf([] { CreateOptimizedAggregatorFunction(oaNone, 9, 9, 0); }),
              HasSubstr("Assertion failed: false."));
  // Runs up to 7, a filter number that gives null with other aggregators, to show that
  // oaCountUnique asserts regardless of the filter.
  for (int32_t filter = 0; filter <= 7; ++filter)
    EXPECT_THAT(AssertionOf([&] { CreateOptimizedAggregatorFunction(oaCountUnique, filter, ofTrue, osRecords); }),
                HasSubstr("Assertion failed: false."));
}

TEST_F(OptimizedAggregation, BrokenCallsAreAssertionsWithTheirMessages) {
  MakeView({G});
  Build();
  TAggregateResult result;
  // The maximum reads its attribute and the first filter compares one, so a null is refused for
  // both. The second filter is constantly true and needs no attribute, which is why a null is
  // accepted there.
  auto made = CreateOptimizedAggregatorFunction(oaMax, ofFilterattrisconst, ofTrue, osRecords);
  EXPECT_THAT(AssertionOf([&] { made->SetAttr(nullptr, NoDependencyTracking); }),
              HasSubstr("Assertion failed: t.\n\nObject is nullptr."));
  EXPECT_THAT(AssertionOf([&] { made->SetFilter(0, nullptr, 1); }), HasSubstr("Object is nullptr."));
  EXPECT_THAT(AssertionOf([&] { made->SetFilter(2, F1, 1); }),
              HasSubstr("Assertion failed: false.\n\nOnly 2 filters implemented."));
  EXPECT_EQ(AssertionOf([&] { made->SetFilter(1, nullptr, -1); }), "no assertion") << "the second filter is true";
  EXPECT_EQ(AssertionOf([] {
              // A count does not read values, so it accepts a missing attribute.
              CreateOptimizedAggregatorFunction(oaCount, ofTrue, ofTrue, osRecords)->SetAttr(nullptr, NoDependencyTracking);
            }),
            "no assertion");
  // With the attribute and the filter now set, the assertion that follows can come only from the
  // node without a level.
  made->SetAttr(N, NoDependencyTracking);
  made->SetFilter(0, F1, 0);
  EXPECT_THAT(AssertionOf([&] { made->Aggregate(result, {0, nullptr}, Table, nullptr, 0, NoDependencyTracking); }),
              HasSubstr("Assertion failed: node.TreeLevel."));
}

TEST_F(OptimizedAggregation, SetAttrAndTheFirstAggregateReportTheItemsRead) {
  MakeView({G});
  Build();
  const std::string n = N->UID().ToString();
  const std::string nValues = ValuesItem(N)->UID().ToString();
  const std::string gValues = ValuesItem(G)->UID().ToString();
  struct Row {
    int32_t Aggregator;
    std::vector<std::string> Expected;
  };
  // The maximum reports the attribute and its value indexes, the two unique counts report the
  // attribute a second time, and the count reports nothing because it reads no values.
  for (const Row& row : {Row{oaMax, {n, nValues}}, Row{oaCountUniqueVector, {n, nValues, n}},
                         Row{oaCountUniqueCountingSet, {n, nValues, n}}, Row{oaCount, {}}}) {
    SCOPED_TRACE(row.Aggregator);
    Calls.clear();
    auto made = CreateOptimizedAggregatorFunction(row.Aggregator, ofTrue, ofTrue, osRecords);
    made->SetAttr(N, Callback);
    made->SetFilter(0, F1, 0);
    EXPECT_EQ(Calls, row.Expected);
    // Cleared so that the next check sees only what aggregating reports, apart from what SetAttr
    // reported. The second Aggregate asks for another node of the same level and must not report
    // the values again.
    Calls.clear();
    TAggregateResult result;
    made->Aggregate(result, Level(1).Node(1), Table, nullptr, 0, Callback);
    made->Aggregate(result, Level(1).Node(2), Table, nullptr, 0, Callback);
    EXPECT_EQ(Calls, std::vector<std::string>{gValues}) << "the level attribute's values, once";
  }
}

TEST_F(OptimizedAggregation, NodeValuesWithoutASlotFallBackToTheRecords) {
  MakeView({G});
  TTableItemPropagatedSelectedRecords* visible = Selection();
  Build(visible);
  TTreeLevel& level = Level(1);
  // With the seven values of G there are slots 0 to 10. The index 500 would be slot 504 and -6
  // would be slot -2, both outside, and a Rest node stands for several values and has no slot of
  // its own.
  for (const int32_t value : {500, -6, RestValueIndex}) {
    SCOPED_TRACE(value);
    // Changes only the value index and leaves the node's records alone, so the record scope still
    // has a definite answer to fall back to.
    level.NValueIndex.WritableData()[1] = value;
    TAggregateResult result;
    Make(oaCount, ofTrue, ofTrue, osRecords)->Aggregate(result, level.Node(1), Table, visible, 0, NoDependencyTracking);
    EXPECT_EQ(Text(result), "0 " + std::to_string(static_cast<double>(level.NodeRecords(1).size())));
    // At a Rest node the category scope means the records of the nodes with that same value, so
    // the expected zero below would not hold for it.
    if (value == RestValueIndex) continue;
    Make(oaCount, ofTrue, ofTrue, osCategoryscopeRecords)
        ->Aggregate(result, level.Node(1), Table, visible, 0, NoDependencyTracking);
    EXPECT_EQ(Text(result), "0 0.000000") << "no record carries the value";
  }
}

TEST_F(OptimizedAggregation, AConstantThatNoRecordCarriesMatchesNoRecordAndPassesAll) {
  MakeView({G});
  Build();
  struct Row {
    int32_t Filter;
    int32_t Constant;
    std::string Expected;
  };
  // The root holds all 14 records. In F1 only record 5 carries -1 and only record 3 is empty (-2),
  // hence 1 match and 14 - 1 = 13 others. The constants 99, -5 and the Rest index occur in no
  // record, so equality finds none; the unequal filter, tried with 99 and -5, passes all 14.
  const Row rows[] = {
      {ofFilterattrisconst, 99, "0 0.000000"},    {ofFilterattrnotisconst, 99, "0 14.000000"},
      {ofFilterattrisconst, -5, "0 0.000000"},    {ofFilterattrnotisconst, -5, "0 14.000000"},
      {ofFilterattrisconst, -1, "0 1.000000"},    {ofFilterattrnotisconst, -2, "0 13.000000"},
      {ofFilterattrisconst, RestValueIndex, "0 0.000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.Filter) + " " + std::to_string(row.Constant));
    TAggregateResult result;
    Make(oaCount, row.Filter, ofTrue, osRecords, row.Constant)
        ->Aggregate(result, Level(0).Node(0), Table, nullptr, 0, NoDependencyTracking);
    EXPECT_EQ(Text(result), row.Expected);
  }
}

// One aggregator over the records of one attribute, at the root of a tree without levels.
class OptimizedAggregationValues : public lu_test::TreeBuildFixture {};

TEST_F(OptimizedAggregationValues, SpecialValuesNaNAndKindsFoldAsTheirAggregatorSays) {
  struct Row {
    const char* Name;
    TAttributeDataType Type;
    std::vector<std::string> Values;
    int32_t Aggregator;
    std::string Expected;
  };
  // The expected text gives the code before the value, so "-3 1.000000" is a true for-all that met
  // an error. The date is a day number counted from 1899-12-30, which makes 2021-03-04 the day
  // 44259. In the sorted row the empty value comes first, followed by 0, 2 and 5, and the repeated
  // 2 adds nothing, so four are counted.
  const Row rows[] = {
      {"max skips specials", adtDouble, {"3", "7", "7", ""}, oaMax, "0 7.000000"},
      {"min skips specials", adtDouble, {"3", "7", "x", ""}, oaMin, "0 3.000000"},
      {"max of errors is empty", adtDouble, {"x", "y"}, oaMax, "-2 -inf"},
      {"max of NaN is not empty", adtDouble, {"NaN"}, oaMax, "0 -inf"},
      {"min of NaN is not empty", adtDouble, {"NaN"}, oaMin, "0 inf"},
      {"max of dates is the latest", adtDate, {"2020-01-02", "2021-03-04", "2019-05-06"}, oaMax, "0 44259.000000"},
      {"max of booleans", adtBoolean, {"false", "true"}, oaMax, "0 1.000000"},
      {"sum of empties", adtDouble, {"", ""}, oaSum, "0 0.000000"},
      {"average skips specials", adtDouble, {"1", "", "2", "x"}, oaAvg, "0 1.500000"},
      {"average of empties is empty", adtDouble, {"", ""}, oaAvg, "-2 0.000000"},
      {"for-all: a zero beats an error", adtDouble, {"0", "x", "1"}, oaForAll, "0 0.000000"},
      {"for-all: an error without a zero", adtDouble, {"1", "x", ""}, oaForAll, "-3 1.000000"},
      {"for-all: NaN is true", adtDouble, {"NaN"}, oaForAll, "0 1.000000"},
      {"exists: a one beats an error", adtDouble, {"0", "x", "1"}, oaExists, "0 1.000000"},
      {"exists: an error without a one", adtDouble, {"0", "x", ""}, oaExists, "-3 0.000000"},
      {"exists: NaN is true", adtDouble, {"NaN", "0"}, oaExists, "0 1.000000"},
      {"count counts specials", adtDouble, {"", "x", "1"}, oaCount, "0 3.000000"},
      {"unique vector counts the empty value", adtInteger, {"2", "0", "2", "", "5"}, oaCountUniqueVector, "0 4.000000"},
      {"unique set counts the empty value", adtInteger, {"2", "0", "2", "", "5"}, oaCountUniqueCountingSet,
       "0 4.000000"},
      {"unique sorted counts rises", adtInteger, {"", "0", "2", "2", "5"}, oaCountUniqueSorted, "0 4.000000"},
      {"unique of nothing", adtInteger, {}, oaCountUniqueVector, "0 0.000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // The rows list between none and five values, so each starts without a table and does not
    // inherit the record count of the row before.
    Table = nullptr;
    TAttributePlain* attribute = Attribute("A", row.Values, row.Type);
    MakeView({});
    Build();
    // Both filters are true, so no SetFilter call is needed before aggregating.
    auto made = CreateOptimizedAggregatorFunction(row.Aggregator, ofTrue, ofTrue, osRecords);
    made->SetAttr(attribute, NoDependencyTracking);
    TAggregateResult result;
    made->Aggregate(result, Level(0).Node(0), Table, nullptr, 0, NoDependencyTracking);
    // Twice on one instance: a pass leaves nothing behind for the next.
    made->Aggregate(result, Level(0).Node(0), Table, nullptr, 0, NoDependencyTracking);
    EXPECT_EQ(Text(result), row.Expected);
  }
}

}  // namespace
