#include "tableitems/system/UNativeChartValueOrders.h"

#include "UAssert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

TCellValue Dbl(double v) { return {cvtDouble, "", v, 0}; }
TCellValue Str(std::string s) { return {cvtString, std::move(s), 0, 0}; }
TCellValue Int(int64_t v) { return {cvtInteger, "", 0, v}; }

// A row whose last cell holds the value under the key.
TChartRow Row(const std::string& key, TCellValue value) {
  TChartRow row(2);
  row.front()["sizeDbl"] = Dbl(-1e9);  // only the last cell counts
  row.back()[key] = std::move(value);
  return row;
}
TChartRow Size(TCellValue value) { return Row("sizeDbl", std::move(value)); }

std::vector<double> SortedSizes(std::vector<double> sizes, THeaderSortDirection direction) {
  std::vector<TChartRow> rows;
  for (const double s : sizes) rows.push_back(Size(Dbl(s)));
  std::sort(rows.begin(), rows.end(),
            [&](const TChartRow& a, const TChartRow& b) { return ChartRowLess(a, b, nccsSize, direction); });
  std::vector<double> out;
  for (const TChartRow& r : rows) out.push_back(r.back().at("sizeDbl").Double);
  return out;
}

std::string Text(const std::vector<double>& values) {
  std::string text;
  for (const double v : values) text += (std::isnan(v) ? std::string("nan") : std::to_string(static_cast<int>(v))) + " ";
  return text;
}

struct TRowCase {
  const char* name;
  THeaderSortDirection direction;
  std::vector<double> sizes;
  std::string expected;
};

const TRowCase RowCases[] = {
    {"AscendingSmallestFirst", hsdAscending, {3, 1, 2}, "1 2 3 "},
    {"DescendingLargestFirst", hsdDescending, {3, 1, 2}, "3 2 1 "},
    {"NoneLargestFirst", hsdNone, {3, 1, 2}, "3 2 1 "},
    {"NaNLastAscending", hsdAscending, {NaN, 3, NaN, 1, 2}, "1 2 3 nan nan "},
    {"NaNLastDescending", hsdDescending, {NaN, 3, NaN, 1, 2}, "3 2 1 nan nan "},
};

class ChartRowOrder : public testing::TestWithParam<TRowCase> {};

TEST_P(ChartRowOrder, SortsBySizeOfTheLastCell) {
  EXPECT_EQ(Text(SortedSizes(GetParam().sizes, GetParam().direction)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Edges, ChartRowOrder, testing::ValuesIn(RowCases),
                         [](const testing::TestParamInfo<TRowCase>& param) { return std::string(param.param.name); });

TEST(ChartRowOrderKinds, LowerKindsSortFirstWhateverTheirValues) {
  const TChartRow text = Row("sortedIndex", Str("zzz"));
  const TChartRow number = Row("sortedIndex", Dbl(-5));
  EXPECT_TRUE(ChartRowLess(text, number, nccsValue, hsdAscending));
  EXPECT_FALSE(ChartRowLess(number, text, nccsValue, hsdAscending));
  EXPECT_TRUE(ChartRowLess(Row("sortedIndex", Str("a")), Row("sortedIndex", Str("b")), nccsValue, hsdAscending));
  EXPECT_TRUE(ChartRowLess(Row("sortedIndex", Int(1)), Row("sortedIndex", Int(2)), nccsValue, hsdAscending));
  EXPECT_FALSE(ChartRowLess(Row("sortedIndex", {cvtStacks, "", 0, 0}), Row("sortedIndex", {cvtStacks, "", 1, 0}),
                            nccsValue, hsdAscending));
}

// The comparator must be a strict weak order on every value, NaN and infinities included, in every
// direction: std::sort relies on it and runs past the ends of the range otherwise.
TEST(ChartRowOrderKinds, IsAStrictWeakOrderWithNaN) {
  const std::vector<TCellValue> values{Dbl(NaN), Dbl(-0.0), Dbl(0.0), Dbl(1), Dbl(-Inf), Dbl(Inf), Dbl(NaN),
                                       Str(""),  Str("a"),  Int(3),   Int(-3), {cvtStacks, "", 0, 0}};
  for (const THeaderSortDirection direction : {hsdAscending, hsdDescending, hsdNone}) {
    const auto less = [&](const TCellValue& a, const TCellValue& b) {
      return ChartRowLess(Size(a), Size(b), nccsSize, direction);
    };
    const auto equivalent = [&](const TCellValue& a, const TCellValue& b) { return !less(a, b) && !less(b, a); };
    for (const TCellValue& a : values) {
      EXPECT_FALSE(less(a, a));
      for (const TCellValue& b : values) {
        EXPECT_FALSE(less(a, b) && less(b, a));
        for (const TCellValue& c : values) {
          if (less(a, b) && less(b, c)) { EXPECT_TRUE(less(a, c)); }
          if (equivalent(a, b) && equivalent(b, c)) { EXPECT_TRUE(equivalent(a, c)); }
        }
      }
    }
  }
  // Many NaNs among numbers: the sort stays within the rows and ends ordered.
  std::mt19937 random(7);
  std::vector<double> sizes;
  for (int i = 0; i < 2000; ++i) sizes.push_back(random() % 3 == 0 ? NaN : static_cast<double>(random() % 50));
  for (const THeaderSortDirection direction : {hsdAscending, hsdDescending}) {
    const std::vector<double> sorted = SortedSizes(sizes, direction);
    const auto firstNaN = std::find_if(sorted.begin(), sorted.end(), [](double v) { return std::isnan(v); });
    EXPECT_TRUE(std::all_of(firstNaN, sorted.end(), [](double v) { return std::isnan(v); }));
    EXPECT_EQ(std::count_if(sorted.begin(), sorted.end(), [](double v) { return std::isnan(v); }),
              std::count_if(sizes.begin(), sizes.end(), [](double v) { return std::isnan(v); }));
    if (direction == hsdAscending) {
      EXPECT_TRUE(std::is_sorted(sorted.begin(), firstNaN));
    } else {
      EXPECT_TRUE(std::is_sorted(sorted.begin(), firstNaN, std::greater<>()));
    }
  }
}

TEST(ChartRowOrderKinds, BrokenInvariantsAreReported) {
  const auto message = [](auto&& f) {
    try {
      f();
    } catch (const lu::AssertionFailure& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  EXPECT_THAT(message([] { ChartRowLess({}, Size(Dbl(1)), nccsSize, hsdAscending); }),
              testing::HasSubstr("!value1.empty() && !value2.empty()"));
  EXPECT_THAT(message([] { ChartRowLess(Row("x", Dbl(1)), Size(Dbl(1)), nccsSize, hsdAscending); }),
              testing::HasSubstr("size1 && size2"));
  EXPECT_THAT(message([] { ChartRowLess(Size(Dbl(1)), Size(Dbl(1)), nccsValue, hsdAscending); }),
              testing::HasSubstr("order1 && order2"));
  EXPECT_THAT(message([] { CompareCellValues({cvtMetrics, "", 0, 0}, {cvtMetrics, "", 0, 0}); }),
              testing::HasSubstr("ould sort on size instead."));
  EXPECT_THAT(message([] { CompareCellValues({}, {}); }), testing::HasSubstr("false"));
}

TEST(ChartColumnOrder, FollowsTheSortOrderOrTheSizeTotals) {
  // Value indexes 0, 1, 2 with sort positions 2, 0, 1 and size totals 5, 9, NaN (at index + 4).
  const auto position = [](TValueIndex v) { return std::vector<int32_t>{2, 0, 1}[static_cast<size_t>(v)]; };
  const std::vector<double> totals{0, 0, 0, 0, 5, 9, NaN};
  const auto sorted = [&](TNativeChartColumnSorting sorting, THeaderSortDirection direction) {
    std::vector<TValueIndex> columns{0, 1, 2};
    std::sort(columns.begin(), columns.end(), [&](TValueIndex a, TValueIndex b) {
      return ChartColumnLess(a, b, sorting, direction, position, totals);
    });
    return columns;
  };
  EXPECT_EQ(sorted(nccsValue, hsdAscending), (std::vector<TValueIndex>{1, 2, 0}));
  EXPECT_EQ(sorted(nccsValue, hsdDescending), (std::vector<TValueIndex>{0, 2, 1}));
  EXPECT_EQ(sorted(nccsSize, hsdDescending), (std::vector<TValueIndex>{1, 0, 2}));
  EXPECT_EQ(sorted(nccsSize, hsdAscending), (std::vector<TValueIndex>{0, 1, 2}));
}

TEST(ChartExpressions, CompileOncePerLevelAndText) {
  struct TLevel {};
  TLevel first, second;
  TChartExpressionCache<TLevel, std::string> cache;
  int compiled = 0;
  const auto compile = [&](const std::string& text) {
    ++compiled;
    return std::make_unique<std::string>("compiled " + text);
  };
  EXPECT_EQ(cache.Get(&first, "sum(x)", compile), "compiled sum(x)");
  std::string* stored = &cache.Get(&first, "sum(x)", compile);
  EXPECT_EQ(&cache.Get(&first, "sum(x)", compile), stored);
  cache.Get(&second, "sum(x)", compile);
  cache.Get(&first, "count()", compile);
  EXPECT_EQ(compiled, 3);
  EXPECT_EQ(cache.Size(), 3u);

  const TExpressionStringSettings requested(eslList, ertAny, TKivAvailableScopesSet{ssAllRecords, ssTreeComplete},
                                            genHTML);
  const TExpressionStringSettings used = ChartExpressionSettings(requested);
  EXPECT_FALSE(used.AllowedScopes.Contains(ssTreeComplete));
  EXPECT_TRUE(used.AllowedScopes.Contains(ssAllRecords));
  EXPECT_EQ(used.FReturnScalarOrList, eslList);
  EXPECT_EQ(used.GenHTML, genHTML);
}

}  // namespace
}  // namespace DudizezAzevoz
