#include "ukiv/UKivBatch.h"

#include "fixtures/kiv/KivTableTesting.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numeric>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Integers with an empty value, a zero and numbers beyond what a double holds exactly; doubles with
// NaN, an infinity, a zero and an empty value; texts with an empty value.
const std::vector<lu_test::KivColumn> Columns = {
    {"A", adtInteger, {"1", "6", "0", "", "-12", "3", "4000000000", "9007199254740993", "7", "-1"}},
    {"B", adtInteger, {"2", "3", "5", "4", "5", "0", "4000000000", "1", "-9223372036854775807", "2"}},
    {"D", adtDouble, {"1.5", "NaN", "0", "3", "", "-2.25", "1e308", "0.1", "4", "-0"}},
    {"S", adtString, {"x", "y", "", "x", "X", "y", "x", "z", "x", "y"}},
    // Consecutive integers, read without their store: within a double's exact integers (R, L), and one
    // past them (M), which the holder refuses.
    {"R", adtInteger, {"12", "10", "", "14", "11", "13", "16", "15", "17", "18"}},
    {"L", adtInteger,
     {"9007199254740990", "9007199254740992", "9007199254740991", "9007199254740990", "9007199254740992",
      "9007199254740991", "9007199254740990", "9007199254740992", "9007199254740991", "9007199254740990"}},
    {"M", adtInteger,
     {"9007199254740991", "9007199254740993", "9007199254740992", "9007199254740991", "9007199254740993",
      "9007199254740992", "9007199254740991", "9007199254740993", "9007199254740992", "9007199254740991"}},
};

struct TBatchCase {
  const char* Name;
  // Over the columns' references.
  std::string (*Text)(const std::function<std::string(const std::string&)>& ref);
  // Whether the batch evaluator covers it.
  bool Covered;
  // Records that the batch must leave to the tree (special values, overflows, division by zero).
  std::vector<int32_t> LeftToTheTree;
};

class KivBatchEvaluation : public lu_test::KivTableFixture, public testing::WithParamInterface<TBatchCase> {};

// Every record the batch computes has the tree's value and type; the others are the tree's to give.
TEST_P(KivBatchEvaluation, GivesTheTreesValuesOrLeavesTheRecordToTheTree) {
  const TBatchCase& c = GetParam();
  TTable* table = AddKivTable("T", Columns);
  const auto ref = [table](const std::string& name) {
    return AttributeReferenceText(*AttributeOf(table, name), true, 'A');
  };
  const std::string text = c.Text(ref);
  auto kiv = Compile(text, {table});
  ASSERT_TRUE(kiv->Errors.empty()) << text;
  const auto level = RecordLevel(table);
  const int32_t n = table->DataCount();
  std::vector<std::unique_ptr<TKivVar>> tree;
  for (int32_t r = 0; r < n; ++r) {
    kiv->EvaluateAtNode(level->Node(r), false, &NoDependencyTracking);
    tree.push_back(CreateVar(kiv->FEvalOut->Type));
    tree.back()->Assign(*kiv->FEvalOut, nullptr);
    tree.back()->Code = kiv->FEvalOut->Code;
  }
  const std::unique_ptr<TKivBatchEvaluator> batch = TKivBatchEvaluator::Compile(*kiv, *table);
  ASSERT_EQ(batch != nullptr, c.Covered) << text;
  if (!batch) return;
  EXPECT_EQ(batch->IntegerResult(), kiv->FEvalOut->Type == varInt);
  std::vector<int32_t> records(static_cast<size_t>(n));
  std::iota(records.begin(), records.end(), 0);
  // Backwards, so that no record relies on its neighbour.
  std::reverse(records.begin(), records.end());
  std::vector<int64_t> integers(records.size(), -77);
  std::vector<double> doubles(records.size(), -77);
  std::vector<uint8_t> ok(records.size(), 9);
  batch->Evaluate(records, integers.data(), doubles.data(), ok.data());
  std::vector<int32_t> left;
  for (size_t j = 0; j < records.size(); ++j) {
    const int32_t r = records[j];
    const TKivVar& expected = *tree[static_cast<size_t>(r)];
    if (ok[j] == 0) {
      left.push_back(r);
      continue;
    }
    ASSERT_EQ(ok[j], 1);
    ASSERT_GE(expected.Code, 0) << text << " record " << r;
    if (batch->IntegerResult()) {
      EXPECT_EQ(integers[j], expected.AsInteger(nullptr)) << text << " record " << r;
    } else {
      // Bit for bit: NaN stays NaN, -0 stays -0.
      const double want = expected.AsDouble(nullptr);
      EXPECT_EQ(std::bit_cast<uint64_t>(doubles[j]), std::bit_cast<uint64_t>(want))
          << text << " record " << r << ": " << doubles[j] << " vs " << want;
    }
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, c.LeftToTheTree) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KivBatchEvaluation,
    testing::Values(
        // Record 3 has no A; records 7 and 8 have numbers beyond a double's exact integers, which the
        // holder refuses.
        TBatchCase{"IntegerArithmetic", [](const auto& ref) { return ref("A") + " * 2 + " + ref("B"); }, true, {3, 7, 8}},
        // Sums wrap as the holder's do; record 8's product overflows and is the tree's to report.
        TBatchCase{"WrappingSumsAndOverflowingProducts",
                   [](const auto& ref) { return ref("B") + " - " + ref("A") + " - 3 + " + ref("A") + " * " + ref("B"); },
                   true,
                   {3, 6, 7, 8}},
        TBatchCase{"MixedTypesAreDoubles", [](const auto& ref) { return ref("D") + " * 1.5 + " + ref("A"); }, true, {3, 4, 7}},
        // Division by zero (records 2, 9's -0) gives null in the tree.
        TBatchCase{"DivisionByZero", [](const auto& ref) { return ref("A") + " / " + ref("D"); }, true, {2, 3, 4, 7, 9}},
        TBatchCase{"NaNAndInfinity", [](const auto& ref) { return ref("D") + " * " + ref("D") + " - " + ref("D"); }, true, {4}},
        // The text comparison is the holder's: case counts, an empty text is a special value. Only the
        // branch taken counts: record 7's A is refused, but its B is taken.
        TBatchCase{"IfOverATextComparison",
                   [](const auto& ref) { return "if(" + ref("S") + " = 'x', " + ref("A") + ", " + ref("B") + ")"; },
                   true,
                   {2, 3}},
        TBatchCase{"IfOverANegatedComparisonMixesTypes",
                   [](const auto& ref) { return "if(" + ref("S") + " <> 'x', " + ref("D") + ", " + ref("A") + ")"; },
                   true,
                   {2, 3, 4}},
        TBatchCase{"NumberComparison",
                   [](const auto& ref) { return "if(" + ref("B") + " = 5, " + ref("A") + ", 0 - " + ref("B") + ")"; },
                   true,
                   {8}},
        TBatchCase{"ConsecutiveIntegers", [](const auto& ref) { return ref("R") + " * 3 - " + ref("A"); }, true, {2, 3, 7}},
        TBatchCase{"ConsecutiveIntegersUpToTheExactLimit", [](const auto& ref) { return ref("L") + " - " + ref("A"); }, true, {3, 7}},
        TBatchCase{"ConsecutiveIntegersPastTheExactLimit",
                   [](const auto& ref) { return ref("M") + " - " + ref("R"); },
                   true,
                   {1, 2, 4, 7}},
        TBatchCase{"UncoveredOperator", [](const auto& ref) { return ref("A") + " mod 3 + 1"; }, false, {}},
        TBatchCase{"UncoveredTextResult",
                   [](const auto& ref) { return "if(" + ref("S") + " = 'x', 'a', 'b')"; },
                   false,
                   {}},
        TBatchCase{"UncoveredOrdering", [](const auto& ref) { return "if(" + ref("A") + " > 2, 1, 2)"; }, false, {}}),
    [](const auto& row) { return std::string(row.param.Name); });

// Over whole blocks of consecutive records, the loops of fixed length: N consecutive (read without its
// store), G gapped (read from its store) and empty for every seventh record, and past 2000 wide enough
// that a product overflows, so that one block is partly left to the tree and one all.
struct TWholeBlocksCase {
  const char* Name;
  std::string (*Text)(const std::function<std::string(const std::string&)>& ref);
  bool (*LeftToTheTree)(int32_t record);
};

class KivBatchWholeBlocks : public lu_test::KivTableFixture, public testing::WithParamInterface<TWholeBlocksCase> {};

TEST_P(KivBatchWholeBlocks, GiveTheTreesValuesBlockByBlock) {
  const TWholeBlocksCase& c = GetParam();
  constexpr int32_t n = 2500;
  lu_test::KivColumn consecutive{"N", adtInteger, {}};
  lu_test::KivColumn gapped{"G", adtInteger, {}};
  for (int32_t r = 0; r < n; ++r) {
    consecutive.Values.push_back(std::to_string(r));
    gapped.Values.push_back(r % 7 == 0 ? "" : std::to_string(r < 2000 ? int64_t{r} * 3 : (int64_t{1} << 40) + r));
  }
  TTable* table = AddKivTable("T", {consecutive, gapped});
  const auto ref = [table](const std::string& name) {
    return AttributeReferenceText(*AttributeOf(table, name), true, 'A');
  };
  const std::string text = c.Text(ref);
  auto kiv = Compile(text, {table});
  ASSERT_TRUE(kiv->Errors.empty()) << text;
  const auto level = RecordLevel(table);
  std::vector<int64_t> tree;
  for (int32_t r = 0; r < n; ++r) {
    kiv->EvaluateAtNode(level->Node(r), false, &NoDependencyTracking);
    tree.push_back(kiv->FEvalOut->Code >= 0 ? kiv->FEvalOut->AsInteger(nullptr) : -1);
  }
  const std::unique_ptr<TKivBatchEvaluator> batch = TKivBatchEvaluator::Compile(*kiv, *table);
  ASSERT_NE(batch, nullptr) << text;
  ASSERT_TRUE(batch->IntegerResult());
  std::vector<int32_t> records(n);
  std::iota(records.begin(), records.end(), 0);
  for (size_t first = 0; first < records.size(); first += TKivBatchEvaluator::Block) {
    const size_t m = std::min(TKivBatchEvaluator::Block, records.size() - first);
    std::vector<int64_t> integers(m, -77);
    std::vector<uint8_t> ok(m, 9);
    const bool all = batch->Evaluate(std::span<const int32_t>(records).subspan(first, m), integers.data(), nullptr, ok.data());
    EXPECT_EQ(all, std::all_of(ok.begin(), ok.end(), [](uint8_t f) { return f == 1; })) << "block at " << first;
    for (size_t j = 0; j < m; ++j) {
      const auto r = static_cast<int32_t>(first + j);
      ASSERT_EQ(ok[j], c.LeftToTheTree(r) ? 0 : 1) << text << " record " << r;
      if (ok[j] == 1) {
        ASSERT_EQ(integers[j], tree[static_cast<size_t>(r)]) << text << " record " << r;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KivBatchWholeBlocks,
    testing::Values(
        TWholeBlocksCase{"ConsecutiveAndGapped",
                         [](const auto& ref) { return ref("N") + " * 2 + " + ref("G"); },
                         [](int32_t r) { return r % 7 == 0; }},
        TWholeBlocksCase{"ProductsOverflowingInPartOfABlock",
                         [](const auto& ref) { return ref("G") + " * 8388608 + " + ref("N"); },
                         [](int32_t r) { return r % 7 == 0 || r >= 2000; }},
        // A factor that is no power of two, negative: a product, not a shift, with the same test.
        TWholeBlocksCase{"NegativeFactorsOverflowingInPartOfABlock",
                         [](const auto& ref) { return ref("N") + " - " + ref("G") + " * (0 - 5000001)"; },
                         [](int32_t r) { return r % 7 == 0 || r >= 2000; }}),
    [](const auto& row) { return std::string(row.param.Name); });

// An attribute referenced by its name warns when evaluated; the batch leaves such trees to the tree.
using KivBatchReferences = lu_test::KivTableFixture;

TEST_F(KivBatchReferences, ByNameAreLeftToTheTree) {
  TTable* table = AddKivTable("T", Columns);
  auto kiv = Compile("A * 2", {table});
  ASSERT_TRUE(kiv->Errors.empty());
  const auto level = RecordLevel(table);
  kiv->EvaluateAtNode(level->Node(0), false, &NoDependencyTracking);
  EXPECT_EQ(TKivBatchEvaluator::Compile(*kiv, *table), nullptr);
}

}  // namespace
