#include "fixtures/common/CapturedStderr.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "fixtures/views/TreeShapeTesting.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UValueLookups.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UTimings.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::Elements;
using Order = std::vector<TValueIndex>;

// Eight records under a top node, a level by G and the records level. The records' numbers V have
// one missing value, their texts T hold comma lists.
class TreeLevelSort : public lu_test::TreeBuildFixture {
 protected:
  TAttributePlain* G = nullptr;
  TAttributePlain* V = nullptr;
  TAttributePlain* T = nullptr;
  // The expressions' table must outlive them.
  lu_test::KivOptions Compiling;

  void SetUp() override {
    TreeBuildFixture::SetUp();
    G = Attribute("G", {"a", "b", "c", "a", "b", "c", "a", "b"});
    V = Attribute("V", {"5", "", "-3", "10", "1", "10", "7", "2"}, adtDouble);
    T = Attribute("T", {"b,a", "b", "a,c", "B,a", "c", "a", "a,c", "x"});
    Compiling.DataSet = Table->MultiDataSet;
    Compiling.Tables = {Table};
  }

  // The tree of the view over G with its levels filled by hand: the top node's children are the
  // level-1 nodes with the given value indexes of G, each with the given number of records.
  TTree& MakeTree(const std::vector<TValueIndex>& values, const std::vector<int32_t>& recordCounts,
                  const std::vector<int32_t>& records) {
    MakeView({G});
    Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Table, nullptr, false);
    lu_test::ShapeTree(*Tree, {{{static_cast<int32_t>(values.size())}, {0}}, {recordCounts, values}}, records);
    return *Tree;
  }
  // Level 1 with the values, each over one record.
  TTree& MakeFlatTree(const std::vector<TValueIndex>& values) {
    std::vector<int32_t> records;
    for (size_t i = 0; i < values.size(); ++i) records.push_back(static_cast<int32_t>(i));
    return MakeTree(values, std::vector<int32_t>(values.size(), 1), records);
  }
  // Two parents over the records 0-2 and 3-5.
  TTree& MakeRecordsTree() { return MakeTree({0, 1}, {3, 3}, {0, 1, 2, 3, 4, 5}); }

  void SortBy(int32_t depth, TSortMethod method, TSortDirection direction, const std::string& expression = {}) {
    TTreeLevel& level = Level(depth);
    level.SortMethod = method;
    level.SortDirection = direction;
    if (!expression.empty()) level.SortExpressionObj = lu_test::CompileKiv(expression, Compiling);
  }
  Order Sorted(int32_t depth) {
    Level(0).UpdateSortValue(NoDependencyTracking);
    return Elements(Level(depth).NSortOrder);
  }
  void CustomSort(TTableItem* item, TAttributeSort method, TSortDirection direction, const std::string& text) {
    TDisplaySettings display = item->CopyOfDisplaySettings();
    display.UseCustomSort = true;
    display.SortCompareMethod = method;
    display.SortDirection = direction;
    display.SortExpressionValue.SetText(text);
    item->SetDisplaySettings(display);
  }
};

TEST_F(TreeLevelSort, ValueSortFollowsSortPositionsWithSpecialValuesLast) {
  struct Row {
    const char* Name;
    TSortMethod Method;
    TSortDirection Direction;
    Order Expected;
  };
  // Values 2, Unknown, 0, 1, 0: the sort order puts -1 after the three values.
  const Row rows[] = {
      {"ascending, equal values in index order", soValue, stAscending, {2, 4, 3, 0, 1}},
      {"descending reverses positions, equal values still in index order", soValue, stDescending, {1, 0, 3, 2, 4}},
      {"do not sort", soDoNotSort, stDescending, {0, 1, 2, 3, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    MakeFlatTree({2, -1, 0, 1, 0});
    SortBy(1, row.Method, row.Direction);
    EXPECT_EQ(Sorted(1), row.Expected);
    // Only a level with an expression sort orders the records.
    EXPECT_EQ(Sorted(2), (Order{0, 1, 2, 3, 4}));
  }
}

TEST_F(TreeLevelSort, ValueSortFollowsValueOrderWhereTheSortOrderGivesNoPositions) {
  // A custom sort by the value's text under asLess compares every key equal: the values keep their
  // index order.
  CustomSort(G, asLess, stAscending, "value");
  MakeFlatTree({2, -1, 0, 1, 0});
  SortBy(1, soValue, stAscending);
  EXPECT_EQ(Sorted(1), (Order{2, 4, 3, 0, 1}));
}

TEST_F(TreeLevelSort, AFailedSortOrderLeavesTheValuesInTheirNodeOrder) {
  // A custom sort that does not compile leaves the sort order without positions: every value is at 0.
  CustomSort(G, asLess, stAscending, "value +");
  MakeFlatTree({2, -1, 0, 1, 0});
  ASSERT_TRUE(G->SortPositions(NoDependencyTracking)->SortOrderFailed());
  for (const TSortDirection direction : {stAscending, stDescending}) {
    SortBy(1, soValue, direction);
    EXPECT_EQ(Sorted(1), (Order{0, 1, 2, 3, 4})) << direction;
  }
}

TEST_F(TreeLevelSort, LapsOfEachLevelAreTimedWhileTheTimingsRun) {
  const auto stop = lu::on_leave([] {
    Timings().Stop({}, nullptr, false);
    Timings().Lines.clear();
    ProfileTimingEvents().clear();
  });
  MakeFlatTree({2, -1, 0, 1, 0});
  SortBy(1, soValue, stAscending);
  Timings().Start();
  Timings().Lines.clear();
  Level(0).UpdateSortValue(NoDependencyTracking);
  std::vector<std::string> laps;
  for (const std::string& line : Timings().Lines)
    if (line.find("1 => 5") != std::string::npos) laps.push_back(line);
  const std::vector<std::string> expected{"Start", "After calculating expression sort values",
                                          "After sorting based on expression", "End"};
  ASSERT_EQ(laps.size(), expected.size());
  for (size_t i = 0; i < laps.size(); ++i) {
    EXPECT_NE(laps[i].find("Render\tSort\t" + expected[i]), std::string::npos) << laps[i];
  }
}

TEST_F(TreeLevelSort, LevelWithoutAttributeKeepsIndexOrder) {
  MakeView({nullptr});
  Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Table, nullptr, false);
  lu_test::ShapeTree(*Tree, {{{3}, {0}}, {{1, 1, 1}, {2, 1, 0}}}, {0, 1, 2});
  ASSERT_EQ(Level(1).DivisionAttribute, nullptr);
  SortBy(1, soValue, stDescending);
  EXPECT_EQ(Sorted(1), (Order{0, 1, 2}));
}

TEST_F(TreeLevelSort, SizeSortPutsNaNLastInBothDirections) {
  for (const TSortDirection direction : {stAscending, stDescending}) {
    SCOPED_TRACE(direction == stAscending ? "ascending" : "descending");
    MakeFlatTree({0, 1, 2, 0, 1});
    Level(1).NUserSize = TMemoryMappedFileArray<double>(
        std::vector<double>{3, std::numeric_limits<double>::quiet_NaN(), -1, 7, 3});
    Level(1).UserSizeCalculated = true;
    SortBy(1, soSize, direction);
    EXPECT_EQ(Sorted(1), direction == stAscending ? Order({2, 0, 4, 3, 1}) : Order({3, 0, 4, 2, 1}));
  }
}

TEST_F(TreeLevelSort, ExpressionSortPutsFailedNodesAfterNumbersAscendingAndBeforeDescending) {
  struct Row {
    const char* Name;
    TSortDirection Direction;
    Order Expected;
  };
  // V of records 0-2: 5, missing, -3; of records 3-5: 10, 1, 10.
  const Row rows[] = {
      {"ascending", stAscending, {2, 0, 1, 4, 3, 5}},
      {"descending", stDescending, {1, 0, 2, 3, 5, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    MakeRecordsTree();
    SortBy(2, soExpression, row.Direction, "V");
    EXPECT_EQ(Sorted(2), row.Expected);
  }
}

TEST_F(TreeLevelSort, FailureCodesOrderFailedNodesAmongThemselves) {
  // Six records under one parent: 0.125, 1/3, null (-2, division by zero), error (-3), 0.25, error.
  for (const TSortDirection direction : {stAscending, stDescending}) {
    SCOPED_TRACE(direction == stAscending ? "ascending" : "descending");
    MakeTree({0}, {6}, {0, 1, 2, 3, 4, 5});
    SortBy(2, soExpression, direction, "if(V > 8, double(T), 1 / (V + 3))");
    // The further a code lies from 0, the nearer its nodes to the numbers.
    EXPECT_EQ(Sorted(2), direction == stAscending ? Order({0, 4, 1, 3, 5, 2}) : Order({2, 3, 5, 1, 4, 0}));
  }
}

TEST_F(TreeLevelSort, ListSortsOrderItemByItem) {
  struct Row {
    const char* Name;
    const char* Expression;
    TSortDirection Direction;
    Order Expected;
  };
  // T of records 0-3: "b,a", "b", "a,c", "B,a"; of records 4-7: "c", "a", "a,c", "x".
  const Row rows[] = {
      {"texts ascending: a prefix first, equal lists (case ignored) in index order", "split(T, ',')", stAscending,
       {2, 1, 0, 3, 5, 6, 4, 7}},
      {"texts descending: the exact reverse, a prefix last", "split(T, ',')", stDescending, {0, 3, 1, 2, 7, 4, 6, 5}},
      {"a single text is a list of one", "T", stAscending, {2, 1, 0, 3, 5, 6, 4, 7}},
      {"numbers ascending, a missing item last", "[V, 1]", stAscending, {2, 0, 3, 1, 4, 7, 6, 5}},
      {"numbers descending, a missing item first", "[V, 1]", stDescending, {1, 3, 0, 2, 5, 6, 7, 4}},
      {"numbers ascending: a proper prefix first", "if(V > 4, [1], [1, V])", stAscending, {0, 3, 2, 1, 5, 6, 4, 7}},
      {"numbers descending: a proper prefix still first", "if(V > 4, [1], [1, V])", stDescending,
       {0, 3, 1, 2, 5, 6, 7, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    MakeTree({0, 1}, {4, 4}, {0, 1, 2, 3, 4, 5, 6, 7});
    SortBy(2, soExpression, row.Direction, row.Expression);
    EXPECT_EQ(Sorted(2), row.Expected);
  }
}

TEST_F(TreeLevelSort, CustomSortDirectionsAndMissingValues) {
  struct Row {
    const char* Name;
    TSortDirection LevelDirection;
    TSortDirection CustomDirection;
    const char* CustomText;
    Order Expected;
  };
  // V of records 0-2: 5, missing, -3; of records 3-5: 10, 1, 10.
  const Row rows[] = {
      {"equal directions: largest first, missing first", stAscending, stAscending, "Value", {1, 0, 2, 3, 5, 4}},
      {"different directions: smallest first, missing last", stAscending, stDescending, "value", {2, 0, 1, 4, 3, 5}},
      {"both descending are equal directions", stDescending, stDescending, "value", {1, 0, 2, 3, 5, 4}},
      {"the custom text computes on the value", stAscending, stDescending, "-value", {0, 2, 1, 3, 5, 4}},
      {"a custom text without value", stAscending, stDescending, "1", {0, 1, 2, 3, 4, 5}},
      {"a custom text that does not compile leaves the number sort", stDescending, stAscending, "value +",
       {1, 0, 2, 3, 5, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    CustomSort(V, asLess, row.CustomDirection, row.CustomText);
    MakeRecordsTree();
    SortBy(2, soExpression, row.LevelDirection, "V");
    EXPECT_EQ(Sorted(2), row.Expected);
  }
}

TEST_F(TreeLevelSort, CustomSortComparesTextsByTheChosenMethod) {
  struct Row {
    const char* Name;
    TAttributeSort Method;
    Order Expected;
  };
  // T of records 0-3: "b,a", "b", "a,c", "B,a"; of records 4-7: "c", "a", "a,c", "x".
  const Row rows[] = {
      {"bytewise: upper case first, a prefix first", asLess, {3, 2, 1, 0, 5, 6, 4, 7}},
      {"without case: equal texts in index order", asILess, {2, 1, 0, 3, 5, 6, 4, 7}},
      {"natural without case", asNatILess, {2, 1, 0, 3, 5, 6, 4, 7}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    CustomSort(T, row.Method, stDescending, "value");
    MakeTree({0, 1}, {4, 4}, {0, 1, 2, 3, 4, 5, 6, 7});
    SortBy(2, soExpression, stAscending, "T");
    EXPECT_EQ(Sorted(2), row.Expected);
  }
}

TEST_F(TreeLevelSort, CustomTextOfAnotherTableThatCannotBeCarriedOverSortsByTheValue) {
  // The level by V sorts by a global attribute whose custom text also reads V: carried from the global
  // table into the level's table through V, that reference has no counterpart. As written, the text
  // would put the largest V first.
  TAttributePlain* rate = lu_test::AddPlainAttribute(DataSet.GetGlobalTable(), "Rate", adtDouble, {"0.5"});
  DataSet.AddToAttributeUIDCache(rate);
  CustomSort(rate, asLess, stDescending, "value - " + AttributeReferenceText(*V, true, 'A'));
  MakeView({V});
  Build();
  SortBy(1, soExpression, stAscending, "Rate");
  TakeCollectedLogMessages();
  const std::string logged = lu_test::CapturedStderr([&] { EXPECT_EQ(Sorted(1), (Order{0, 1, 2, 3, 4, 5, 6})); });
  EXPECT_THAT(TakeCollectedLogMessages(),
              testing::ElementsAre("Warning: Sort expression in the wrong table " + V->LogName() +
                                   ": Original attribute " + V->LogName() + " not found!"));
  EXPECT_THAT(logged, testing::HasSubstr("Warning: Sort expression in the wrong table "));
}

TEST_F(TreeLevelSort, ParentWithOneChildKeepsIt) {
  MakeView({G, G});
  Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Table, nullptr, false);
  // Level 2: one child under the first node, three under the second.
  lu_test::ShapeTree(*Tree, {{{2}, {0}}, {{1, 3}, {0, 1}}, {{1, 1, 1, 1}, {2, 0, 2, 1}}}, {0, 1, 2, 3});
  SortBy(2, soValue, stDescending);
  EXPECT_EQ(Sorted(2), (Order{0, 2, 3, 1}));
}

TEST_F(TreeLevelSort, BrokenSortExpressionNamesTheLevelNearestTheTop) {
  struct Row {
    const char* Name;
    bool FirstBroken;
    std::string Expected;
  };
  const Row rows[] = {
      {"the deeper level alone", false, "Level 2's sort expression is broken."},
      {"both levels", true, "Level 1's sort expression is broken."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    MakeRecordsTree();
    Tree->FSortErrors = "earlier text";
    SortBy(1, soExpression, stDescending, row.FirstBroken ? "1 +" : "2");
    SortBy(2, soExpression, stAscending, "V +");
    EXPECT_EQ(Sorted(2), (Order{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(Tree->FSortErrors, row.Expected);
  }
}

}  // namespace
