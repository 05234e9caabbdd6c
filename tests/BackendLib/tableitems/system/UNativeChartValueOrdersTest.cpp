/*
 * Tests the orders in which chart rows, cells and columns are sorted, together with the expression
 * cache and the limit on shown values. Small builders make cells and rows with just the keys a
 * comparison looks at. The tests then use the comparators directly or inside std::sort and check
 * the resulting order, with NaN, ties and missing keys as the main edge cases. Broken
 * preconditions are expected to surface as assertion failures whose text names the violated
 * condition.
 */
#include "tableitems/system/UNativeChartValueOrders.h"

#include "UAssert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Compares false with everything, itself included, so a plain < cannot order it and each
// comparator needs a rule for it.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// An entry holds its kind, a text, a double and an integer, in that order. These builders fill the
// slot that belongs to the kind and leave the other ones empty or 0.
TCellValueEntry Dbl(double v) { return {cvtDouble, "", v, 0}; }
TCellValueEntry Str(std::string s) { return {cvtString, std::move(s), 0, 0}; }
TCellValueEntry Int(int64_t v) { return {cvtInteger, "", 0, v}; }

// A row whose last cell holds the value under the key.
TChartRow Row(const std::string& key, TCellValueEntry value) {
  TChartRow row(2);
  row.front()["sizeDbl"] = Dbl(-1e9);  // only the last cell counts
  row.back()[key] = std::move(value);
  return row;
}
TChartRow Size(TCellValueEntry value) { return Row("sizeDbl", std::move(value)); }

// Uses CompareStacks as the less-than of std::sort and returns the sizes in the order the rows
// ended up in.
std::vector<double> SortedSizes(std::vector<double> sizes, THeaderSortDirection direction) {
  std::vector<TChartRow> rows;
  for (const double s : sizes) rows.push_back(Size(Dbl(s)));
  std::sort(rows.begin(), rows.end(),
            [&](const TChartRow& a, const TChartRow& b) { return CompareStacks(a, b, nccsSize, direction); });
  std::vector<double> out;
  for (const TChartRow& r : rows) out.push_back(r.back().at("sizeDbl").Double);
  return out;
}

// Results are compared as text because NaN != NaN: two equal-looking vectors that contain NaN
// would not compare equal.
std::string Text(const std::vector<double>& values) {
  std::string text;
  for (const double v : values) text += (std::isnan(v) ? std::string("nan") : std::to_string(static_cast<int>(v))) + " ";
  return text;
}

// One case of the parameterized test. The name becomes part of the test name, so it has to be
// unique and consist of letters, digits and underscores.
struct TRowCase {
  const char* name;
  THeaderSortDirection direction;
  std::vector<double> sizes;
  std::string expected;
};

// Without a direction the order is the descending one. NaN stays at the end for both directions,
// so descending is not simply ascending reversed.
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
  // The kind is compared before the content, which puts the text "zzz" ahead of the number -5.
  // Sorting by value reads the key "sortedIndex", sorting by size the key "sizeDbl".
  const TChartRow text = Row("sortedIndex", Str("zzz"));
  const TChartRow number = Row("sortedIndex", Dbl(-5));
  EXPECT_TRUE(CompareStacks(text, number, nccsValue, hsdAscending));
  EXPECT_FALSE(CompareStacks(number, text, nccsValue, hsdAscending));
  EXPECT_TRUE(CompareStacks(Row("sortedIndex", Str("a")), Row("sortedIndex", Str("b")), nccsValue, hsdAscending));
  EXPECT_TRUE(CompareStacks(Row("sortedIndex", Int(1)), Row("sortedIndex", Int(2)), nccsValue, hsdAscending));
  // Two entries of the stacks kind are not ordered by their double: 0 against 1 does not count as
  // less.
  EXPECT_FALSE(CompareStacks(Row("sortedIndex", {cvtStacks, "", 0, 0}), Row("sortedIndex", {cvtStacks, "", 1, 0}),
                            nccsValue, hsdAscending));
}

// The comparator must be a strict weak order on every value, NaN and infinities included, in every
// direction: std::sort relies on it and runs past the ends of the range otherwise.
TEST(ChartRowOrderKinds, IsAStrictWeakOrderWithNaN) {
  // NaN appears twice so that two separate entries with it are compared, and both zeros are
  // present because -0.0 == 0.0. The other kinds go under the size key too, which mixes kinds
  // within a single order.
  const std::vector<TCellValueEntry> values{Dbl(NaN), Dbl(-0.0), Dbl(0.0), Dbl(1), Dbl(-Inf), Dbl(Inf), Dbl(NaN),
                                       Str(""),  Str("a"),  Int(3),   Int(-3), {cvtStacks, "", 0, 0}};
  for (const THeaderSortDirection direction : {hsdAscending, hsdDescending, hsdNone}) {
    const auto less = [&](const TCellValueEntry& a, const TCellValueEntry& b) {
      return CompareStacks(Size(a), Size(b), nccsSize, direction);
    };
    // Neither sorts before the other. This is how std::sort sees a tie.
    const auto equivalent = [&](const TCellValueEntry& a, const TCellValueEntry& b) { return !less(a, b) && !less(b, a); };
    for (const TCellValueEntry& a : values) {
      // An element never precedes itself. A comparison written with <= would fail here.
      EXPECT_FALSE(less(a, a));
      for (const TCellValueEntry& b : values) {
        EXPECT_FALSE(less(a, b) && less(b, a));
        for (const TCellValueEntry& c : values) {
          // Being less must carry over from a to c through b.
          if (less(a, b) && less(b, c)) { EXPECT_TRUE(less(a, c)); }
          // Ties must carry over as well. This is where a bare < fails: NaN would tie with 1 and
          // with 2, yet 1 is less than 2.
          if (equivalent(a, b) && equivalent(b, c)) { EXPECT_TRUE(equivalent(a, c)); }
        }
      }
    }
  }
  // Many NaNs among numbers: the sort stays within the rows and ends ordered.
  std::mt19937 random(7);
  std::vector<double> sizes;
  // About a third of the sizes are NaN and the rest lie in 0 .. 49, so 2000 rows contain many ties
  // as well.
  for (int i = 0; i < 2000; ++i) sizes.push_back(random() % 3 == 0 ? NaN : static_cast<double>(random() % 50));
  for (const THeaderSortDirection direction : {hsdAscending, hsdDescending}) {
    const std::vector<double> sorted = SortedSizes(sizes, direction);
    const auto firstNaN = std::find_if(sorted.begin(), sorted.end(), [](double v) { return std::isnan(v); });
    // From the first NaN onwards there must be nothing else, which leaves the part before it free
    // of NaN and fit for is_sorted.
    EXPECT_TRUE(std::all_of(firstNaN, sorted.end(), [](double v) { return std::isnan(v); }));
    // An equal count shows that the sort neither lost nor duplicated a NaN.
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
  // Returns the text of the assertion failure, or "no failure" when f returns normally, so a check
  // that does not fire shows up as a text mismatch. Other exceptions pass through. The expected
  // parts are the source text of the conditions, so renaming a variable in one of them changes the
  // message.
  const auto message = [](auto&& f) {
    try {
      f();
    } catch (const lu::AssertionFailure& e) {
      return std::string(e.what());
    }
    return std::string("no failure");
  };
  EXPECT_THAT(message([] { CompareStacks({}, Size(Dbl(1)), nccsSize, hsdAscending); }),
              testing::HasSubstr("!value1.empty() && !value2.empty()"));
  // The first row has a last cell, but it holds "x" and no size.
  EXPECT_THAT(message([] { CompareStacks(Row("x", Dbl(1)), Size(Dbl(1)), nccsSize, hsdAscending); }),
              testing::HasSubstr("size1 && size2"));
  // Sorting by value needs "sortedIndex" in both last cells, and these rows carry only a size.
  EXPECT_THAT(message([] { CompareStacks(Size(Dbl(1)), Size(Dbl(1)), nccsValue, hsdAscending); }),
              testing::HasSubstr("order1 && order2"));
  EXPECT_THAT(message([] { CompareCellEntries({cvtMetrics, "", 0, 0}, {cvtMetrics, "", 0, 0}); }),
              testing::HasSubstr("ould sort on size instead."));
  EXPECT_THAT(message([] { CompareCellEntries({}, {}); }), testing::HasSubstr("false"));
  // A sort column beyond either row: each row has its own check.
  EXPECT_THAT(message([] { CompareRows(TChartSortColumn{2, false}, -1, Size(Dbl(1)), Size(Dbl(1))); }),
              testing::HasSubstr("column.first < row1.size()"));
  TChartRow two = Size(Dbl(1));
  // The third cell makes index 2 valid for the first row. Its check passes and the failure has to
  // come from the check of the second row.
  two.push_back(two.front());
  EXPECT_THAT(message([&] { CompareRows(TChartSortColumn{2, false}, -1, two, Size(Dbl(1))); }),
              testing::HasSubstr("column.first < row2.size()"));
}

TEST(ChartColumnOrder, FollowsTheSortOrderOrTheSizeTotals) {
  // Value indexes 0, 1, 2 with sort positions 2, 0, 1 and size totals 5, 9, NaN (at index + 4).
  const auto position = [](TValueIndex v) { return std::vector<int32_t>{2, 0, 1}[static_cast<size_t>(v)]; };
  // The first four places belong to the special value indexes, so the total of value v is at v +
  // 4, and value 0 has the 5.
  const std::vector<double> totals{0, 0, 0, 0, 5, 9, NaN};
  const auto sorted = [&](TNativeChartColumnSorting sorting, THeaderSortDirection direction) {
    std::vector<TValueIndex> columns{0, 1, 2};
    std::sort(columns.begin(), columns.end(), [&](TValueIndex a, TValueIndex b) {
      return ChartColumnLess(a, b, sorting, direction, position, totals);
    });
    return columns;
  };
  // Position 0 belongs to value 1, position 1 to value 2 and position 2 to value 0, which gives 1,
  // 2, 0.
  EXPECT_EQ(sorted(nccsValue, hsdAscending), (std::vector<TValueIndex>{1, 2, 0}));
  EXPECT_EQ(sorted(nccsValue, hsdDescending), (std::vector<TValueIndex>{0, 2, 1}));
  // The totals 9, 5, NaN give 1, 0, 2. Ascending they are 5, 9, NaN and give 0, 1, 2, so value 2
  // with its NaN is last both times.
  EXPECT_EQ(sorted(nccsSize, hsdDescending), (std::vector<TValueIndex>{1, 0, 2}));
  EXPECT_EQ(sorted(nccsSize, hsdAscending), (std::vector<TValueIndex>{0, 1, 2}));
}

TEST(ChartExpressions, CompileOncePerLevelAndText) {
  struct TLevel {};
  TLevel first, second;
  // An entry is found by the address of the level together with the text of the expression.
  TNativeChartExpressionCache<TLevel, std::string> cache;
  int compiled = 0;
  const auto compile = [&](const std::string& text) {
    ++compiled;
    return std::make_unique<std::string>("compiled " + text);
  };
  EXPECT_EQ(cache.Get(&first, "sum(x)", compile), "compiled sum(x)");
  // The address is kept to show that a further request returns the stored object and not an equal
  // new one.
  std::string* stored = &cache.Get(&first, "sum(x)", compile);
  EXPECT_EQ(&cache.Get(&first, "sum(x)", compile), stored);
  cache.Get(&second, "sum(x)", compile);
  cache.Get(&first, "count()", compile);
  // Five requests but three different keys: "sum(x)" on the first level, the same text on the
  // second, and "count()" on the first.
  EXPECT_EQ(compiled, 3);
  EXPECT_EQ(cache.Size(), 3u);

  const TExpressionStringSettings requested(eslList, ertAny, TKivAvailableScopesSet{ssAllRecords, ssTreeComplete},
                                            genHTML);
  // Only the scope for the complete tree is taken out; the other scope, the return form and the
  // HTML setting pass through.
  const TExpressionStringSettings used = ChartExpressionSettings(requested);
  EXPECT_FALSE(used.AllowedScopes.Contains(ssTreeComplete));
  EXPECT_TRUE(used.AllowedScopes.Contains(ssAllRecords));
  EXPECT_EQ(used.FReturnScalarOrList, eslList);
  EXPECT_EQ(used.GenHTML, genHTML);
}


TCellValue CellWith(std::initializer_list<std::pair<const std::string, TCellValueEntry>> entries) { return TCellValue(entries); }

TEST(ChartCellOrder, DecidesByTheFirstSortKeyEitherCellHolds) {
  const struct {
    const char* name;
    TCellValue a, b;
    // The result for (a, b): -1 when a sorts first, 1 when b does, 0 for a tie. The number of
    // entries decides before any value, so one entry with size 9 precedes two entries with size 1.
    // Next comes the size: 3 against 2 gives 1 although the sorted indexes 0 and 9 point the other
    // way.
    int expected;
  } rows[] = {
      {"FewerEntriesFirst", CellWith({{"sizeDbl", Dbl(9)}}), CellWith({{"sizeDbl", Dbl(1)}, {"size", Str("1")}}), -1},
      {"BySize", CellWith({{"sizeDbl", Dbl(1)}, {"vi", Int(5)}}), CellWith({{"sizeDbl", Dbl(2)}, {"vi", Int(0)}}), -1},
      {"SizeBeforeSortedIndex", CellWith({{"sizeDbl", Dbl(3)}, {"sortedIndex", Int(0)}}),
       CellWith({{"sizeDbl", Dbl(2)}, {"sortedIndex", Int(9)}}), 1},
      {"BySortedIndex", CellWith({{"sortedIndex", Int(2)}, {"label", Str("a")}}),
       CellWith({{"sortedIndex", Int(1)}, {"label", Str("b")}}), 1},
      {"ByContext", CellWith({{"contextDbl", Dbl(1)}}), CellWith({{"contextDbl", Dbl(1)}}), 0},
      // Texts only (a label without selection index, an expression error): equal, whatever the texts.
      {"TextsOnlyAreEqual", CellWith({{"label", Str("a")}}), CellWith({{"label", Str("b")}}), 0},
      {"EmptyCellsAreEqual", TCellValue(), TCellValue(), 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(CompareCells(row.a, row.b), row.expected) << row.name;
    // Exchanging the cells must flip the sign, and a tie must stay a tie.
    EXPECT_EQ(CompareCells(row.b, row.a), -row.expected) << row.name;
  }
  try {
    // Both cells have one entry, so the count does not decide, and a size in just one of them
    // violates the rule that both cells have the same layout.
    CompareCells(CellWith({{"sizeDbl", Dbl(1)}}), CellWith({{"sortedIndex", Int(1)}}));
    ADD_FAILURE() << "cells of different layouts compared";
  } catch (const lu::AssertionFailure& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("size1 && size2"));
  }
}

// Rows of a label and a size cell; sizes with ties, rows without a size cell's key, NaN.
std::vector<TChartRow> MixedRows() {
  std::vector<TChartRow> rows;
  // The position in this list becomes the row's id. Size 3 is held by the ids 0, 3 and 7, and NaN
  // by 4 and 8.
  const double sizes[] = {3, 1, 2, 3, NaN, 1, 2, 3, NaN, 0};
  int id = 0;
  for (const double size : sizes) {
    TChartRow row(2);
    row[0]["id"] = Int(id++);
    row[1]["sizeDbl"] = Dbl(size);
    rows.push_back(row);
  }
  // Two rows whose size cell holds nothing to sort on.
  for (int k = 0; k < 2; ++k) {
    TChartRow row(2);
    // These get the ids 10 and 11, and their second cell stays an empty map.
    row[0]["id"] = Int(id++);
    rows.push_back(row);
  }
  return rows;
}

// Rows with equal sizes can be told apart only by their id, so the ids show whether ties kept
// their order.
std::vector<int64_t> Ids(const std::vector<TChartRow>& rows) {
  std::vector<int64_t> ids;
  for (const TChartRow& row : rows) ids.push_back(row[0].at("id").Integer);
  return ids;
}

TEST(ChartRowSort, IsAStrictWeakOrderThatKeepsTiesInTheirOrder) {
  // Cell 1 is the sort column, and false means that its own size is used and not that of a stack
  // inside it.
  const TChartSortColumn column{1, false};
  for (const bool descending : {false, true}) {
    // Sorted from two different shuffles, the rows of each key end in the same set; in the computed
    // order the ties keep their order.
    std::vector<TChartRow> computed = MixedRows();
    SortRows(computed, column, -1, descending);
    const std::vector<int64_t> ids = Ids(computed);
    if (!descending) {
      // Rows without a size come first, then 0, the ones, the twos, the threes and NaN at the end.
      // Within each group the ids rise as they did in the input.
      EXPECT_EQ(ids, (std::vector<int64_t>{10, 11, 9, 1, 5, 2, 6, 0, 3, 7, 4, 8}));
    } else {
      // The groups are reversed and the ids within them are not. NaN comes first here, unlike with
      // CompareStacks, which keeps it last in both directions.
      EXPECT_EQ(ids, (std::vector<int64_t>{4, 8, 0, 3, 7, 2, 6, 1, 5, 9, 10, 11}));
    }
    std::mt19937 random(descending ? 11 : 5);
    for (int round = 0; round < 2; ++round) {
      std::vector<TChartRow> shuffled = MixedRows();
      std::shuffle(shuffled.begin(), shuffled.end(), random);
      SortRows(shuffled, column, -1, descending);
      std::vector<double> keys, expected;
      for (const TChartRow& row : shuffled) keys.push_back(row[1].empty() ? -1e300 : row[1].at("sizeDbl").Double);
      for (const TChartRow& row : computed) expected.push_back(row[1].empty() ? -1e300 : row[1].at("sizeDbl").Double);
      // After a shuffle the ties start in another order, so only the sequence of sizes can be
      // compared and not the ids.
      EXPECT_EQ(Text(keys), Text(expected)) << descending << round;
    }
  }
  // Index -1: the rows keep their order.
  std::vector<TChartRow> kept = MixedRows();
  SortRows(kept, TChartSortColumn{}, -1, true);
  EXPECT_EQ(Ids(kept), Ids(MixedRows()));
}

TEST(ChartRowSort, InStacksSortsOnTheStackOfTheValue) {
  // Each pair is a value index with its size and becomes a stack row of a single cell. An empty
  // list still stores the "stacks" key, which differs from a row that lacks it.
  const auto row = [](int64_t id, std::vector<std::pair<int64_t, double>> stacks) {
    TChartRow result(2);
    result[0]["id"] = Int(id);
    std::vector<TChartRow> list;
    for (const auto& [vi, size] : stacks) list.push_back({CellWith({{"vi", Int(vi)}, {"sizeDbl", Dbl(size)}})});
    result[1]["stacks"] = TCellValueEntry::OfStacks(std::move(list));
    return result;
  };
  std::vector<TChartRow> rows{row(0, {{1, 5}, {2, 1}}), row(1, {{2, 9}}), row(2, {{1, 2}}), row(3, {})};
  TChartRow noStacks(2);
  noStacks[0]["id"] = Int(4);
  rows.push_back(noStacks);
  // The argument 1 after the column is the value index whose stack is looked up. Row 4 has no
  // stacks, rows 1 and 3 lack the value and keep their order, then row 2 with size 2 precedes row
  // 0 with size 5.
  SortRows(rows, TChartSortColumn{1, true}, 1, false);
  // Without the stacks first, then without the value, then by the value's size.
  EXPECT_EQ(Ids(rows), (std::vector<int64_t>{4, 1, 3, 2, 0}));
  SortRows(rows, TChartSortColumn{1, true}, 1, true);
  // Rows 1 and 3 tie, so they stay in that order when the groups are reversed.
  EXPECT_EQ(Ids(rows), (std::vector<int64_t>{0, 2, 1, 3, 4}));
  // A stack cell without "vi" is a broken invariant.
  std::vector<TChartRow> broken{row(0, {{1, 1}}), row(1, {{1, 2}})};
  broken[1][1]["stacks"].Stacks[0][0].erase("vi");
  EXPECT_THROW(SortRows(broken, TChartSortColumn{1, true}, 1, false), lu::AssertionFailure);
}

TEST(ChartValueLimit, FiftyAreKeptAndTheMessageComesOnce) {
  // The limit itself, the first count above it and one well above.
  for (const size_t count : {size_t{50}, size_t{51}, size_t{80}}) {
    std::vector<TValueIndex> values(count);
    for (size_t i = 0; i < count; ++i) values[i] = static_cast<TValueIndex>(i);
    std::vector<TChartRow> stacks(count);
    // One set collects the messages of both calls. Equal texts merge in it, so cutting the values
    // and the stacks still gives a single message.
    std::set<std::string> messages;
    LimitColumnValues(values, messages);
    LimitStacks(stacks, messages);
    EXPECT_EQ(values.size(), std::min<size_t>(count, 50)) << count;
    // The values equal their positions, so a last value of 49 shows that the first 50 were kept.
    EXPECT_EQ(values.back(), static_cast<TValueIndex>(std::min<size_t>(count, 50) - 1)) << count;
    EXPECT_EQ(stacks.size(), std::min<size_t>(count, 50)) << count;
    EXPECT_EQ(messages.size(), count > 50 ? 1u : 0u) << count;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
