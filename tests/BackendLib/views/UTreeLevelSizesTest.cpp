/*
 * Checks how tree levels turn the records below their nodes into user sizes, category sizes,
 * render sizes and the value ranges of their children. The first fixture lays out a small tree by
 * hand, so that expected numbers can be written as literals; the last one builds a tree from table
 * columns and recomputes the expectations from those columns. Tests put the size method in the
 * shared view settings, run CalculateSizes from the top level and then read sizes or run the
 * render and range steps, which build on the user sizes. Some sizes are computed by that step and
 * others on first read, so the tests look at the calculated flags before they read a size. The
 * last tests of the hand-made tree cover the lock that a level's size computation holds and what a
 * cancelled step leaves behind.
 */
#include "UAssert.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "fixtures/views/TreeInvariants.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "service/UProgressIndicator.h"
#include "ukiv/UKiv.h"
#include "views/UTreeLevel.h"
#include "views/UViewSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TTreeBuilder;

// Copies the mapped array into a vector, so that a whole level can be compared with a literal
// list, length included.
std::vector<double> Doubles(const TMemoryMappedFileArray<double>& array) { return {array.begin(), array.end()}; }

// Two top nodes over four middle nodes over seven record nodes:
//   top 0: middle 0 (records 0, 1), middle 1 (an empty record node)
//   top 1: middle 2 (records 2, 3), middle 3 (records 4, 5)
// V: 5, 3, missing, missing, -2, -12. K: "a", "a", "b", empty, "a", "c".
// The middle level's categories are 0, 1, 0, 1.
class TreeLevelSizes : public lu_test::AttributeFixture {
 protected:
  // Replaced as a whole by each Build, so references to levels and anything set on them, such as
  // NValueIndex, do not survive a rebuild.
  std::optional<TTreeBuilder> Tree;
  // Levels keep a plain pointer to this object, so it has to be filled before Build takes its
  // address.
  std::optional<TViewSettings> Settings;
  TAttributePlain* V = nullptr;
  TAttributePlain* K = nullptr;
  // January 10th, January 20th, missing, January 30th, missing, missing for the six shown records;
  // the range tests use it as the start of Gantt bars.
  TAttributePlain* Day = nullptr;

  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(TableRecords());
    V = lu_test::AddPlainAttribute(Table, "V", adtDouble, Padded({"5", "3", "", "", "-2", "-12"}));
    K = lu_test::AddPlainAttribute(Table, "K", adtString, Padded({"a", "a", "b", "", "a", "c"}));
    Day = lu_test::AddPlainAttribute(Table, "Day", adtDate,
                                            Padded({"2020-01-10", "2020-01-20", "", "2020-01-30", "", ""}));
    Settings.emplace(nullptr);
    // The first list gives the children of each top node, the second those of each middle node.
    // Their 2 + 1 + 2 + 2 = 7 record nodes match the seven record numbers, where -1 stands for the
    // node without a record.
    Build({{2, 2}, {2, 1, 2, 2}}, {0, 1, -1, 2, 3, 4, 5});
    // Has to follow Build, which creates the level. The indices repeat across the two parents, so
    // middle nodes 0 and 2 form one category although they sit under different top nodes.
    Level(1).NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>{0, 1, 0, 1});
  }

  // The records of the table; the tree shows 6 of them.
  virtual int32_t TableRecords() const { return 24; }
  // An attribute gets one value per table record, so the six literals are filled up with empty,
  // that is missing, values. A list longer than the table would be cut off.
  std::vector<std::string> Padded(std::vector<std::string> values) const {
    values.resize(static_cast<size_t>(TableRecords()), "");
    return values;
  }
  // Wires the new levels to the shared settings and table. The flags and value indices of an
  // earlier tree are gone afterwards, so a test that needs categories sets them again.
  void Build(const std::vector<std::vector<int32_t>>& childCounts, std::vector<int32_t> records) {
    Tree.emplace(childCounts, std::move(records));
    for (const auto& level : Tree->Levels) {
      level->ViewSettings = &*Settings;
      level->Table = Table;
    }
  }
  // Changes the settings only. Sizes already computed stay in the levels until CalculateSizes or
  // ComputeUserSizes runs again.
  void SizeBy(TUserSizeMethod method, TTableItem* attribute) {
    Settings->UserSizeMethod = method;
    Settings->UserSizeAttributeItem = attribute;
  }
  TTreeLevel& Level(size_t depth) { return (*Tree)[depth]; }
  // Reads through UserSize, which computes sizes that are still missing and marks the level as
  // calculated. Flags therefore have to be checked before this call.
  std::vector<double> UserSizes(size_t depth) {
    std::vector<double> sizes;
    for (int32_t i = 0; i < Level(depth).LevelNodesCount; ++i) sizes.push_back(Level(depth).UserSize(i));
    return sizes;
  }
  std::string Invariants() const { return lu_test::TreeInvariantErrors(Tree->LevelPointers()); }
  // The two shared bodies live in the fixture so that the derived fixture can run them unchanged
  // over its larger table.
  void ExpectUserSizesFollowTheMethod();
  void ExpectCategorySizesAddUpTheNodesOfTheSameValue();
};

// One row of the user size table: the settings, the expected sizes per depth and the moment at
// which they are computed.
struct TSizeCase {
  const char* Name;
  TUserSizeMethod Method;
  TTableItem* Attribute;  // nullptr: no size attribute
  // Expected sizes of the two top, four middle and seven record nodes, in node order.
  std::vector<double> Top, Middle, Records;
  // Computed on first use, not by the size step.
  bool OnDemand;
  // What each node's records give agrees with the eager sums of children.
  bool SameOverRecords = true;
};

// Runs each method with the table set on the levels and again without it, and expects the same
// sizes both times. For the average of top node 1, records 2 and 3 have no V, so it is (-2 - 12) /
// 2 = -7 and not -14 / 4.
void TreeLevelSizes::ExpectUserSizesFollowTheMethod() {
  const TSizeCase cases[] = {
      {"count of records", usersizeCount, nullptr, {3, 4}, {2, 1, 2, 2}, {1, 1, 1, 1, 1, 1, 1}, false},
      // An empty record node is a node with no records: its sum and average are 0.
      {"sum", usersizeSum, V, {8, -14}, {8, 0, 0, -14}, {5, 3, 0, 0, 0, -2, -12}, false},
      {"sum without attribute", usersizeSum, nullptr, {3, 4}, {2, 1, 2, 2}, {1, 1, 1, 1, 1, 1, 1}, false},
      // Middle 2 has only missing values.
      {"average", usersizeAvg, V, {4, -7}, {4, 0, 0, -7}, {5, 3, 0, 0, 0, -2, -12}, false},
      // Computed per node, an average without attribute is a count of records.
      {"average without attribute", usersizeAvg, nullptr, {0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1}, false, false},
      // The same value counts once per node; the empty value counts as one value.
      {"distinct count", usersizeCount, K, {1, 4}, {1, 0, 2, 2}, {1, 1, 1, 1, 1, 1, 1}, true},
  };
  // The casts give both list elements the same pointer type, which the braced list needs to deduce
  // its own.
  for (TTable* table : {static_cast<TTable*>(Table), static_cast<TTable*>(nullptr)}) {
    for (const TSizeCase& row : cases) {
      SCOPED_TRACE(std::string(row.Name) + (table == nullptr ? " (levels without table)" : ""));
      for (const auto& level : Tree->Levels) level->Table = table;
      SizeBy(row.Method, row.Attribute);
      Level(0).CalculateSizes(NoDependencyTracking);
      // The flags come first, because the reads below would compute the on-demand sizes and set
      // them. Record nodes are calculated at once even for the distinct count.
      EXPECT_EQ(Level(0).UserSizeCalculated, !row.OnDemand);
      EXPECT_EQ(Level(1).UserSizeCalculated, !row.OnDemand);
      EXPECT_TRUE(Level(2).UserSizeCalculated);
      EXPECT_EQ(UserSizes(0), row.Top);
      EXPECT_EQ(UserSizes(1), row.Middle);
      EXPECT_EQ(UserSizes(2), row.Records);
      // CheckedUserSize does not compute anything on demand and fails on an uncalculated level, so
      // it relies on the UserSizes(1) call above.
      EXPECT_EQ(Level(1).CheckedUserSize(3), row.Middle[3]);
      // ComputeUserSizes works from the records of each node. For the average without attribute it
      // would give counts such as 3 and 4 where the size step leaves 0, so that row is left out.
      if (row.SameOverRecords) {
        EXPECT_EQ(Level(0).ComputeUserSizes(NoDependencyTracking), row.Top);
        EXPECT_EQ(Level(1).ComputeUserSizes(NoDependencyTracking), row.Middle);
      }
    }
  }
  EXPECT_EQ(Invariants(), "");
}

TEST_F(TreeLevelSizes, UserSizesFollowTheMethod) { ExpectUserSizesFollowTheMethod(); }

// A table many times larger than what the tree shows, as under a narrow filter: the sizes read the
// values of the shown records alone and come out the same.
class TreeLevelSizesOfAFewRecords : public TreeLevelSizes {
 protected:
  // SetUp asks for this through the virtual call, so the attributes get 64 values while the tree
  // still shows records 0 to 5.
  int32_t TableRecords() const override { return 64; }
};

TEST_F(TreeLevelSizesOfAFewRecords, UserSizesFollowTheMethod) { ExpectUserSizesFollowTheMethod(); }

// Nine nodes, more than are summed side by side, the last without records: each node's sum adds
// its records' sizes in their order, as one loop per node does, which the rounding of 1 + 1e16
// tells apart from any other order.
TEST_F(TreeLevelSizes, SumsOfManyNodesAddTheirRecordsInOrder) {
  // In double arithmetic 1 + 1e16 rounds back to 1e16, so 1, 1e16, -1e16 adds up to 0 in this
  // order, while 1e16, -1e16, 1 would give 1.
  const std::vector<std::string> numbers{"1",   "1e16", "-1e16", "0.1", "0.2",  "0.3",   "1",    "1e16",
                                         "-1e16", "2",  "3",     "5",   "1",    "1e16",  "-1e16", "0.7",
                                         "0.25", "1",   "1",     "1e16", "-1e16", "1e16", "1",     "-1e16"};
  TAttributePlain* w = lu_test::AddPlainAttribute(Table, "W", adtDouble, Padded(numbers));
  // Eight nodes of three records use up the 24 numbers; the ninth has no record node below it at
  // all, unlike the empty record node of the default tree.
  const std::vector<int32_t> counts{3, 3, 3, 3, 3, 3, 3, 3, 0};
  std::vector<int32_t> records(numbers.size());
  for (size_t r = 0; r < records.size(); ++r) records[r] = static_cast<int32_t>(r);
  Build({{static_cast<int32_t>(counts.size())}, counts}, records);
  SizeBy(usersizeSum, w);
  Level(0).CalculateSizes(NoDependencyTracking);
  std::vector<double> expected;
  size_t r = 0;
  // The reference result: one plain left-to-right loop per node, with r running on across the
  // nodes.
  for (const int32_t count : counts) {
    double sum = 0;
    for (int32_t k = 0; k < count; ++k) sum += std::stod(numbers[r++]);
    expected.push_back(sum);
  }
  // Guards the test data itself: the counts have to consume exactly the numbers listed, or the
  // expectations would belong to other records.
  ASSERT_EQ(r, numbers.size());
  EXPECT_EQ(UserSizes(1), expected);
  // Shows that the data really is sensitive to order; with exact arithmetic this sum would be 1.
  EXPECT_EQ(expected[0], 0.0);
}

// Custom sizes are computed on first read, level by level. A text result gives -1, while a broken
// or absent expression falls back to 1. The attribute V is set but has no influence.
TEST_F(TreeLevelSizes, CustomSizesAreTheExpressionsNumber) {
  SizeBy(usersizeCustom, V);
  const struct {
    const char* Name;
    const char* Text;  // nullptr: no expression
    double Expected;
  } rows[] = {{"number", "2.5", 2.5}, {"text", "\"x\"", -1}, {"error", "2 *", 1}, {"none", nullptr, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    for (const auto& level : Tree->Levels)
      level->UserSizeExpressionObj = row.Text != nullptr ? lu_test::CompileKiv(row.Text) : nullptr;
    // Also clears the flags that the reads of the previous row have set; without it the next row
    // would see the old expression's sizes.
    Level(0).CalculateSizes(NoDependencyTracking);
    for (size_t d = 0; d < 3; ++d) {
      EXPECT_FALSE(Level(d).UserSizeCalculated);
      // Reading a single node is enough to mark the whole level as calculated.
      EXPECT_EQ(Level(d).UserSize(1), row.Expected);
      EXPECT_TRUE(Level(d).UserSizeCalculated);
    }
  }
}

TEST_F(TreeLevelSizes, DeprecatedMethodsAndUncomputedReadsAreBrokenInvariants) {
  // Nothing has been computed at this point, so the checked read has no sizes to return and fails
  // instead of computing them.
  EXPECT_THROW(Level(1).CheckedUserSize(0), lu::AssertionFailure);
  // With an attribute set, the deprecated method is rejected by each of the three ways to a size:
  // the step, the computation per node and the category.
  SizeBy(usersizeDeprecatedMin, V);
  EXPECT_THROW(Level(0).CalculateSizes(NoDependencyTracking), lu::AssertionFailure);
  EXPECT_THROW(Level(1).ComputeUserSizes(NoDependencyTracking), lu::AssertionFailure);
  EXPECT_THROW(Level(1).CategorySize(0), lu::AssertionFailure);
  SizeBy(usersizeDeprecatedMax, nullptr);
  // Without a size attribute every method is a count of records.
  EXPECT_EQ(Level(1).ComputeUserSizes(NoDependencyTracking), (std::vector<double>{2, 1, 2, 2}));
}

TEST_F(TreeLevelSizes, SumsOverRecordsSkipEmptyNodesAndMissingValues) {
  // Count is the number of records that have a value, not the number of records: middle node 2 has
  // two records but counts 0.
  const struct {
    size_t Depth;
    int32_t Index;
    double Sum;
    int32_t Count;
  } rows[] = {{0, 1, -14, 2}, {1, 0, 8, 2}, {1, 1, 0, 0}, {1, 2, 0, 0}, {2, 0, 5, 1}, {2, 2, 0, 0}, {2, 3, 0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.Depth) + "/" + std::to_string(row.Index));
    EXPECT_EQ(Level(row.Depth).SumAttributeOverRecords(row.Index, V), std::make_pair(row.Sum, row.Count));
    // The guard mirrors the rule that an average over no values is 0 and not a division by zero.
    EXPECT_EQ(Level(row.Depth).AverageAttributeOverRecords(row.Index, V), row.Count > 0 ? row.Sum / row.Count : 0);
  }
  // A null attribute is accepted and counts as having no values.
  EXPECT_EQ(Level(1).SumAttributeOverRecords(0, nullptr), std::make_pair(0.0, 0));
  EXPECT_EQ(Level(1).AverageAttributeOverRecords(0, nullptr), 0.0);
}

// Compares category sizes of the middle level, where nodes 0 and 2 form one category and nodes 1
// and 3 the other. The weighted averages are (4 * 2 + 0 * 2) / 4 = 2 and (0 * 1 - 7 * 2) / 3 = -14
// / 3. The distinct count is taken over the joined records, so for nodes 1 and 3 it is 2.
void TreeLevelSizes::ExpectCategorySizesAddUpTheNodesOfTheSameValue() {
  const struct {
    const char* Name;
    TUserSizeMethod Method;
    TTableItem* Attribute;
    double Category0, Category1;
  } rows[] = {
      {"records", usersizeCount, nullptr, 4, 3},
      {"sum", usersizeSum, V, 8, -14},
      // Averages weighted by the nodes' record counts.
      {"average", usersizeAvg, V, 2, -14.0 / 3},
      // Over the records of all nodes of the category: a, a, b, empty / a, c.
      {"distinct count", usersizeCount, K, 3, 2},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    SizeBy(row.Method, row.Attribute);
    Level(0).CalculateSizes(NoDependencyTracking);
    EXPECT_DOUBLE_EQ(Level(1).CategorySize(0), row.Category0);
    // Nodes 0 and 2 have to agree, since the size belongs to the category and not to the node
    // asked.
    EXPECT_DOUBLE_EQ(Level(1).CategorySize(2), row.Category0);
    EXPECT_DOUBLE_EQ(Level(1).CategorySize(3), row.Category1);
    // The top level has no category above it: its own size.
    EXPECT_EQ(Level(0).CategorySize(1), Level(0).UserSize(1));
  }
  // With the custom method the category has an expression of its own, separate from the user size
  // expression, and again falls back to 1 without one.
  SizeBy(usersizeCustom, V);
  Level(1).CategorySizeExpressionObj = lu_test::CompileKiv("4");
  EXPECT_EQ(Level(1).CategorySize(0), 4);
  Level(1).CategorySizeExpressionObj = nullptr;
  EXPECT_EQ(Level(1).CategorySize(0), 1);
}

TEST_F(TreeLevelSizes, CategorySizesAddUpTheNodesOfTheSameValue) { ExpectCategorySizesAddUpTheNodesOfTheSameValue(); }

TEST_F(TreeLevelSizesOfAFewRecords, CategorySizesAddUpTheNodesOfTheSameValue) {
  ExpectCategorySizesAddUpTheNodesOfTheSameValue();
}

TEST_F(TreeLevelSizes, DistinctCountsOfACategoryCoverAllItsNodes) {
  // One top node over ten nodes of one category, two records each; K cycles through three values.
  std::vector<std::string> cycle;
  // Filled to the full 24 records because the list is passed on without Padded; the tree shows the
  // first 20.
  for (int32_t r = 0; r < 24; ++r) cycle.push_back(std::string(1, static_cast<char>('a' + r % 3)));
  TTableItem* cycling = lu_test::AddPlainAttribute(Table, "Cycle", adtString, cycle);
  std::vector<int32_t> records;
  for (int32_t r = 0; r < 20; ++r) records.push_back(r);
  Build({{10}, std::vector<int32_t>(10, 2)}, records);
  // The rebuild dropped the indices set in SetUp, so the single category is assigned here.
  Level(1).NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>(10, 0));
  SizeBy(usersizeCount, cycling);
  Level(0).CalculateSizes(NoDependencyTracking);
  EXPECT_EQ(UserSizes(1), std::vector<double>(10, 2));
  // Two neighbouring records always differ, so each node counts 2. Adding these up would give 20,
  // but the category holds just the three values a, b and c.
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(Level(1).CategorySize(i), 3);
  EXPECT_EQ(Invariants(), "");
}

// One combination of size and divide method, with the render sizes expected for the four middle
// nodes.
struct TRenderCase {
  const char* Name;
  TSizeMethod SizeMethod;
  TDivideMethod DivideMethod;
  std::vector<double> Expected;  // empty: every node counts 1
};

TEST_F(TreeLevelSizes, RenderSizesFollowTheSizeMethod) {
  // The signed sums of V. Render sizes taken straight from them keep the sign, while those summed
  // from children are built from absolute values.
  const std::vector<double> userSizes{8, 0, 0, -14};
  const TRenderCase cases[] = {
      {"sum of children", smSumOfChildren, divSquarify, {8, 0, 0, 14}},
      {"variable", smVariable, divSquarify, userSizes},
      {"number of children", smNumberOfChildren, divSquarify, {2, 1, 2, 2}},
      {"sum of real children", smSumOfRealChildren, divSquarify, userSizes},
      {"category size", smCategorySize, divSquarify, {8, -14, 8, -14}},
      {"constant", smConstantSize, divSquarify, {}},
      {"average of children", smAvgOfChildren, divSquarify, {}},
      {"constant unless sum", smConstantUnlesSum, divSquarify, {}},
      {"scatterplot", smVariable, divScatterplot, {}},
      {"waterfall", smVariable, divWaterfall, {}},
      {"bar", smVariable, divBar, {}},
      {"Gantt chart", smVariable, divGanttChart, {}},
  };
  SizeBy(usersizeSum, V);
  // The category size row depends on this attribute; the end of the test clears it and gets the
  // nodes' own sizes instead.
  Level(1).DivisionAttribute = K;
  // Run once for all rows: the render step reads the user sizes and leaves them as they are, so
  // only the methods change between rows.
  Level(0).CalculateSizes(NoDependencyTracking);
  for (const TRenderCase& row : cases) {
    SCOPED_TRACE(row.Name);
    Level(1).SizeMethod = row.SizeMethod;
    Level(1).DivideMethod = row.DivideMethod;
    Level(0).UpdateRenderSizes(NoDependencyTracking);
    // The record nodes' render sizes are their absolute user sizes.
    EXPECT_EQ(Doubles(Level(1).NChildrenRenderSize), (std::vector<double>{8, 0, 0, 14}));
    EXPECT_EQ(Doubles(Level(1).NRenderSize), row.Expected);
    // A parent adds up its children's absolute render sizes, or 1 per child when the level stores
    // none. For the category row that is 8 + 14 = 22 under both top nodes, for the constant rows 2
    // and 2.
    const auto abs = [&](int32_t i) { return row.Expected.empty() ? 1.0 : std::fabs(row.Expected[i]); };
    EXPECT_EQ(Doubles(Level(0).NChildrenRenderSize), (std::vector<double>{abs(0) + abs(1), abs(2) + abs(3)}));
    EXPECT_TRUE(Level(2).NRenderSize.empty());
  }
  // Without a division attribute a category is the node's own size.
  Level(1).SizeMethod = smCategorySize;
  Level(1).DivideMethod = divSquarify;
  Level(1).DivisionAttribute = nullptr;
  Level(0).UpdateRenderSizes(NoDependencyTracking);
  EXPECT_EQ(Doubles(Level(1).NRenderSize), userSizes);
}

TEST_F(TreeLevelSizes, ExpressionRenderSizesAreOneWhenTheyFailAndMinusOneForText) {
  const struct {
    const char* Name;
    const char* Text;
    double Expected;
  } rows[] = {{"number", "3", 3}, {"text", "\"x\"", -1}, {"error", "3 +", 1}, {"none", nullptr, 1}};
  Level(0).CalculateSizes(NoDependencyTracking);
  // The expression replaces the render size only; the user sizes computed above stay record
  // counts.
  Level(1).SizeMethod = smExpression;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    Level(1).SizeExpressionObj = row.Text != nullptr ? lu_test::CompileKiv(row.Text) : nullptr;
    Level(0).UpdateRenderSizes(NoDependencyTracking);
    EXPECT_EQ(Doubles(Level(1).NRenderSize), std::vector<double>(4, row.Expected));
  }
}

TEST_F(TreeLevelSizes, ChildrenRangesFollowTheDivideMethod) {
  // The largest 32-bit signed integer, expected as the earliest start when no child supplies a
  // date.
  constexpr double noStart = 2147483647.0;
  const double jan10 = Day->NumericValueOfRecord(0);
  const double jan20 = Day->NumericValueOfRecord(1);
  // Max and Min are the range of the children's values, MaxEnd and MinStart that of the Gantt
  // bars. For the dated row the sizes 8, 0, 0, -14 give the ends January 10th + 8, January 20th,
  // January 10th and January 20th - 14, of which only the first two can be the latest.
  const struct {
    const char* Name;
    TDivideMethod Method;
    TTableItem* Attribute;
    bool ChildrenHidden;
    double Max, Min, MaxEnd, MinStart;
  } rows[] = {
      // Running sums 8, 8, 8, -6.
      {"waterfall", divWaterfall, nullptr, false, 8, -6, -1, -1},
      {"squarified", divSquarify, nullptr, false, 8, -14, -1, -1},
      {"squarified with hidden children", divSquarify, nullptr, true, 0, 0, -1, -1},
      // Middle nodes by day: 0 and 2 on January 10th, 1 and 3 on January 20th.
      {"Gantt chart by date", divGanttChart, Day, false, 0, 0, std::max(jan10 + 8, jan20), jan10},
      {"Gantt chart by number", divGanttChart, V, false, 0, 0, 0, noStart},
      {"Gantt chart without attribute", divGanttChart, nullptr, false, 0, 0, 0, noStart},
  };
  SizeBy(usersizeSum, V);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // Clears the range flag that the previous row has set, as the next check confirms.
    Level(0).CalculateSizes(NoDependencyTracking);
    EXPECT_FALSE(Level(0).DownMinMaxCalculated);
    // Markers to show which fields are written: only the Gantt rows replace the -1, the others
    // leave both fields alone.
    Level(0).DownMaxEnd = Level(0).DownMinStart = -1;
    Level(1).DivideMethod = row.Method;
    Level(1).DivisionAttribute = row.Attribute;
    Level(1).ChildrenHidden = row.ChildrenHidden;
    Level(0).ComputeDownMinMax(NoDependencyTracking);
    EXPECT_TRUE(Level(0).DownMinMaxCalculated);
    EXPECT_EQ(Level(0).DownMaxValue, row.Max);
    EXPECT_EQ(Level(0).DownMinValue, row.Min);
    EXPECT_EQ(Level(0).DownMaxEnd, row.MaxEnd);
    EXPECT_EQ(Level(0).DownMinStart, row.MinStart);
  }
  // Record nodes are the lowest level, so there are no children to take a range from.
  EXPECT_THROW(Level(2).ComputeDownMinMax(NoDependencyTracking), lu::AssertionFailure);
}

TEST_F(TreeLevelSizes, GanttRangesOverRecordNodesTakeTheRecordsDays) {
  SizeBy(usersizeSum, V);
  Level(0).CalculateSizes(NoDependencyTracking);
  Level(2).DivideMethod = divGanttChart;
  Level(2).DivisionAttribute = Day;
  // The range of a level is stored on the parent, here the middle level, while the divide method
  // and the attribute are read from the level below it.
  Level(1).ComputeDownMinMax(NoDependencyTracking);
  // Records 0, 1 and 3 have days; record 3 (January 30th) has no value of V, so its size is 0.
  const double jan10 = Day->NumericValueOfRecord(0);
  EXPECT_EQ(Level(1).DownMinStart, jan10);
  EXPECT_EQ(Level(1).DownMaxEnd, std::max({jan10 + 5, Day->NumericValueOfRecord(1) + 3, Day->NumericValueOfRecord(3)}));
}

TEST_F(TreeLevelSizes, ExtentsWidenTheChildrenRange) {
  SizeBy(usersizeSum, V);
  Level(0).CalculateSizes(NoDependencyTracking);
  // The sizes alone range from -14 to 8. The 20 and -30 widen that range, while node 0's extent of
  // 1 lies inside it and changes nothing.
  Level(1).NMaxExtent = TMemoryMappedFileArray<float>(std::vector<float>{1, 20, 0, 0});
  Level(1).NMinExtent = TMemoryMappedFileArray<float>(std::vector<float>{0, -30, 0, 0});
  Level(0).ComputeDownMinMax(NoDependencyTracking);
  EXPECT_EQ(Level(0).DownMaxValue, 20);
  EXPECT_EQ(Level(0).DownMinValue, -30);
}

TEST_F(TreeLevelSizes, ASecondHoldOfALevelsSizesIsRefused) {
  {
    // Held until the end of the inner block, so the checks after it see the level released.
    const TTreeLevel::TUserSizesLock lock(Level(1));
    // Another level's sizes may be computed meanwhile, as the eager step does top down.
    EXPECT_NO_THROW(TTreeLevel::TUserSizesLock{Level(2)});
    try {
      // The constructor throws, so no second lock object exists and no destructor of it runs; the
      // first hold stays in place until its own scope ends.
      TTreeLevel::TUserSizesLock again(Level(1));
      ADD_FAILURE() << "a second hold was granted";
    } catch (const TTreeLevel::UserSizeReentryError& e) {
      EXPECT_STREQ(e.what(),
                   "The sizes of level 1 are being computed: an expression of that level cannot ask for them.");
    }
  }
  // The refusal leaves the level free.
  EXPECT_NO_THROW(TTreeLevel::TUserSizesLock{Level(1)});
  EXPECT_NO_THROW(Level(0).CalculateSizes(NoDependencyTracking));
}

TEST_F(TreeLevelSizes, ASizeExpressionAskingForItsOwnLevelIsRefused) {
  SizeBy(usersizeCustom, nullptr);
  lu_test::KivOptions options;
  options.DataSet = Table->MultiDataSet;
  options.Tables = {Table};
  Level(2).UserSizeExpressionObj = lu_test::CompileKiv("[V] + 1", options);
  // What the size function of expressions does: hold the level, then read its sizes.
  int32_t asked = 0;
  // Called while the expression is evaluated, which puts the request for the level's sizes in the
  // middle of computing them.
  const TDependencyCallback askOwnLevel([&](TUID) {
    ++asked;
    const TTreeLevel::TUserSizesLock lock(Level(2));
    Level(2).UserSize(0);
  });
  EXPECT_THROW(Level(2).ComputeUserSizes(askOwnLevel), TTreeLevel::UserSizeReentryError);
  // Proves that the callback ran, so the refusal came from the nested request and not from
  // somewhere else.
  EXPECT_GT(asked, 0);
  EXPECT_FALSE(Level(2).UserSizeCalculated);
  // Nothing stays held: the sizes are computed as soon as the expression stops asking.
  EXPECT_EQ(Level(2).UserSize(0), 6);
}

TEST_F(TreeLevelSizes, ACancelledStepSetsNoFlagsAndHoldsNoLevel) {
  SizeBy(usersizeSum, V);
  Level(1).DivideMethod = divWaterfall;
  ProgressManager().CancelFlag = true;
  // The progress state outlives this test, so the flag is reset on each way out, including an
  // exception; otherwise later tests would be cancelled too.
  const lu::on_leave reset([] { ProgressManager().CancelFlag = false; });
  TickCounter.fetch_add(1);
  EXPECT_THROW(Level(0).CalculateSizes(NoDependencyTracking), QueryCanceledException);
  for (size_t d = 0; d < 3; ++d) EXPECT_FALSE(Level(d).UserSizeCalculated);
  EXPECT_THROW(Level(0).ComputeDownMinMax(NoDependencyTracking), QueryCanceledException);
  EXPECT_FALSE(Level(0).DownMinMaxCalculated);
  EXPECT_THROW(Level(0).UpdateRenderSizes(NoDependencyTracking), QueryCanceledException);
  // A level still held would refuse this lock, so each level is probed after all three steps have
  // been interrupted.
  for (size_t d = 0; d < 3; ++d) EXPECT_NO_THROW(TTreeLevel::TUserSizesLock{Level(d)});
}

// A tree built over a table, its sizes checked against the records that carry each node's values.
class BuiltTreeSizes : public lu_test::TreeBuildFixture {
 protected:
  // The four lists are parallel, one entry per record. Region E has only records without an
  // amount, and one record of region S has an empty tag.
  const std::vector<std::string> Regions{"N", "S", "N", "N", "S", "E", "N", "S", "E", "N", "S", "N"};
  const std::vector<std::string> Cities{"a", "b", "a", "c", "b", "d", "c", "e", "d", "a", "b", "c"};
  const std::vector<std::string> Amounts{"4", "", "2.5", "-1", "7", "", "3", "10", "", "8", "-4", "6"};
  const std::vector<std::string> Tags{"x", "y", "x", "z", "", "x", "x", "y", "y", "w", "y", "z"};
  TTableItem* Amount = nullptr;
  TTableItem* Tag = nullptr;

  void SetUp() override {
    TreeBuildFixture::SetUp();
    TTableItem* region = Attribute("Region", Regions);
    TTableItem* city = Attribute("City", Cities);
    Amount = Attribute("Amount", Amounts, adtDouble);
    Tag = Attribute("Tag", Tags);
    MakeView({region, city});
  }
  // Sets the size method, builds the tree and runs the steps in the order they depend on: settings
  // before the build, user sizes before render sizes. The attribute goes in as a reference of UID
  // and name, and an empty reference means none.
  void BuildSizedBy(TUserSizeMethod method, TTableItem* attribute) {
    Settings().UserSizeMethod = method;
    Settings().UserSizeAttribute =
        attribute != nullptr ? TTableItemRef{{attribute->UID(), attribute->Name()}} : TTableItemRef();
    Build();
    // The leaf counts, which the render passes keep from the filter step on.
    for (const auto& level : Tree->TreeLevels)
      if (level->Down != nullptr) level->NLeafCount.SetLength(static_cast<uint64_t>(level->LevelNodesCount));
    Level(0).UpdateRecordCounts(0);
    Level(0).CalculateSizes(NoDependencyTracking);
    Level(0).UpdateRenderSizes(NoDependencyTracking);
  }
  // The table's records whose region (and city, below the regions) are the node's.
  std::vector<int32_t> RecordsOf(int32_t depth, int32_t index) {
    std::vector<std::string> path;
    for (TTreeMapNodeConst node = Level(depth).Node(index); node.TreeLevel->Up != nullptr;
         node = node.TreeLevel->ParentNode(node.NodeIndex))
      path.insert(path.begin(),
                  node.TreeLevel->DivisionAttribute->ValueToString(
                      node.TreeLevel->NValueIndex[static_cast<uint64_t>(node.NodeIndex)], StandardFormatSettings));
    std::vector<int32_t> records;
    for (int32_t r = 0; r < static_cast<int32_t>(Regions.size()); ++r)
      if ((path.empty() || Regions[r] == path[0]) && (path.size() < 2 || Cities[r] == path[1])) records.push_back(r);
    return records;
  }
};

TEST_F(BuiltTreeSizes, UserSizesAreThoseOfTheNodesRecords) {
  // Returns the sum together with the number of records that have an amount. Region S gives 7 + 10
  // - 4 = 13 over 3 values, though it has 4 records.
  const auto amounts = [&](const std::vector<int32_t>& records, bool absolute) {
    std::pair<double, int32_t> sum{0, 0};
    for (const int32_t r : records) {
      if (Amounts[r].empty()) continue;
      sum.first += absolute ? std::fabs(std::stod(Amounts[r])) : std::stod(Amounts[r]);
      ++sum.second;
    }
    return sum;
  };
  const struct {
    const char* Name;
    TUserSizeMethod Method;
    TTableItem* Attribute;
    std::function<double(const std::vector<int32_t>&)> Expected;
  } rows[] = {
      {"count", usersizeCount, nullptr, [](const auto& records) { return static_cast<double>(records.size()); }},
      {"sum", usersizeSum, Amount, [&](const auto& records) { return amounts(records, false).first; }},
      {"average", usersizeAvg, Amount,
       [&](const auto& records) {
         const auto sum = amounts(records, false);
         // Region E has no amounts at all, so its average is 0.
         return sum.second > 0 ? sum.first / sum.second : 0.0;
       }},
      {"distinct count", usersizeCount, Tag,
       [&](const auto& records) {
         // The empty tag counts as a value of its own: region S has y, empty, y, y and so 2
         // distinct tags.
         std::set<std::string> tags;
         for (const int32_t r : records) tags.insert(Tags[r]);
         return static_cast<double>(tags.size());
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    BuildSizedBy(row.Method, row.Attribute);
    // Root, region, city and records. The loops below cover the first three, which RecordsOf can
    // describe by region and city.
    ASSERT_EQ(Tree->TreeLevels.size(), 4u);
    EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
    for (int32_t depth = 0; depth < 3; ++depth)
      for (int32_t i = 0; i < Level(depth).LevelNodesCount; ++i)
        EXPECT_DOUBLE_EQ(Level(depth).UserSize(i), row.Expected(RecordsOf(depth, i))) << depth << "/" << i;
  }
}

TEST_F(BuiltTreeSizes, RenderSizesAddUpTheRecordsSizes) {
  // Absolute values keep a negative amount from shrinking its parent: region N, city c has -1, 3
  // and 6 and is drawn with 10, not 8.
  const auto absoluteAmounts = [&](const std::vector<int32_t>& records) {
    double sum = 0;
    for (const int32_t r : records) sum += Amounts[r].empty() ? 0 : std::fabs(std::stod(Amounts[r]));
    return sum;
  };
  for (const bool bySum : {false, true}) {
    SCOPED_TRACE(bySum ? "sum" : "count");
    // Records are drawn by their own size only when sized by a sum of the attribute.
    ViewLevel(3).SizeMethod = smConstantUnlesSum;
    BuildSizedBy(bySum ? usersizeSum : usersizeCount, bySum ? Amount : nullptr);
    for (int32_t i = 0; i < Level(2).LevelNodesCount; ++i) {
      const std::vector<int32_t> records = RecordsOf(2, i);
      EXPECT_DOUBLE_EQ(Level(2).NRenderSize[static_cast<uint64_t>(i)],
                       bySum ? absoluteAmounts(records) : static_cast<double>(records.size()));
    }
    // The root's children together have to account for all records: 12 by count, or 45.5 as the
    // sum of the absolute amounts.
    EXPECT_DOUBLE_EQ(Level(0).NChildrenRenderSize[0], bySum ? absoluteAmounts(RecordsOf(0, 0)) : 12.0);
  }
}

}  // namespace
