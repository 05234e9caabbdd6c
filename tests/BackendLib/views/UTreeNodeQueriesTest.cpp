/*
 * Puts questions about single nodes to one small tree of three levels: descendants, records,
 * aggregated values, expressions, colours and selection by controls. Many tests loop over rows
 * that name a node by depth and index and give the answer worked out by hand. The fixture pairs
 * the tree with two numeric attributes, one with the numbers to aggregate and one with the
 * expected results, because an aggregate comes back as a value index of the attribute asked for
 * and not as a number. Tests set attributes, settings and tables on the levels directly, so a
 * level may point to objects that end before the tree.
 */
#include "SysUtils.h"
#include "UDateTime.h"
#include "UAssert.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "attributes/clustering/UClusterEngine.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterRange.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "ukiv/UKiv.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

using lu_test::TTreeBuilder;

// Two top nodes. The first has four children: a (records 0, 1), b (no children), c (an empty record
// node, then records 2 and 3) and d (only an empty record node); the second has one child without
// children.
class TreeNodeQueries : public lu_test::AttributeFixture {
 protected:
  // Optional because the builder gets its shape on construction, which happens in SetUp. Depth 0
  // is the top and depth 2 holds the records nodes.
  std::optional<TTreeBuilder> Tree;
  TAttributePlain* Values = nullptr;
  // Its values are the aggregates that the nodes should give, and a lowest value, which the most
  // negative double finds.
  TAttributePlain* Results = nullptr;

  void SetUp() override {
    AttributeFixture::SetUp();
    // Child counts of the two upper levels, then the record of each records node, -1 for none. The
    // counts 2, 0, 3, 1, 0 make six records nodes: a has nodes 0 and 1, c has 2 to 4, d has 5. The
    // second top node's child is middle node 4.
    Tree.emplace(std::vector<std::vector<int32_t>>{{4, 1}, {2, 0, 3, 1, 0}}, std::vector<int32_t>{0, 1, -1, 2, 3, -1});
    MakeTable(16);
    std::vector<std::string> values{"5", "", "-3", "10"};
    // The tree refers to records 0 to 3; the other twelve stay empty.
    values.resize(16, "");
    Values = lu_test::AddPlainAttribute(Table, "V", adtDouble, values);
    // An expected aggregate needs a value here to be turned into an index, so a new number in the
    // rows needs an entry too. The padding repeats 0 and adds no new value.
    std::vector<std::string> results{"-1000", "0", "5", "2", "1", "7", "3.5", "-3", "10", "3", "12", "4", "6"};
    results.resize(16, "0");
    Results = lu_test::AddPlainAttribute(Table, "R", adtDouble, results);
  }
  TTreeLevel& Level(size_t depth) { return (*Tree)[depth]; }
  // The number that a result value index stands for.
  double Number(TValueIndex v) const { return Results->NumericValue(v); }
  // Where the result attribute puts a number: by its text, so +infinity, which has no number text,
  // lands where an unreadable text does.
  TValueIndex ResultIndex(double x) const { return static_cast<const TTableItem*>(Results)->DoubleToValueIndex(x, 0); }
};

// The index counts through the whole level, not within the parent.
struct TNodeRef {
  size_t Depth;
  int32_t Index;
};

TEST_F(TreeNodeQueries, FirstDescendantFollowsTheFirstChildThatHasARecordsNode) {
  struct Row {
    const char* Name;
    TNodeRef Node;
    int32_t Depth;
    int32_t ExpectedDepth;  // -1: the null node
    int32_t ExpectedIndex;
  };
  // Depth -1 and a depth the walk never meets both lead down to the records nodes; a depth met on
  // the way stops the walk there. From middle node 2, depth 0 lies above, so the walk ends at
  // records node 2, its first child. Top node 1 shows the difference: its child 4 has no children,
  // so there is no records node to find, but depth 1 is reached.
  const Row rows[] = {
      {"top to records", {0, 0}, -1, 2, 0},
      {"top to middle", {0, 0}, 1, 1, 0},
      {"own depth", {0, 0}, 0, 0, 0},
      {"depth below all levels", {0, 0}, 7, 2, 0},
      {"depth above the level is never matched", {1, 2}, 0, 2, 2},
      {"records level for any depth", {2, 3}, -1, 2, 3},
      {"records level at a depth above", {2, 3}, 0, 2, 3},
      {"middle node without children", {1, 1}, -1, -1, -1},
      {"children all without records", {0, 1}, -1, -1, -1},
      {"children without records reach the middle level", {0, 1}, 1, 1, 4},
      {"empty records node is a descendant", {1, 3}, -1, 2, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const TTreeMapNode found = Level(row.Node.Depth).FirstDescendant(row.Node.Index, row.Depth);
    // Two functions answer the same question and have to agree in each row, the null node
    // included.
    EXPECT_EQ(found, Level(row.Node.Depth).FindFirstDescendant(row.Node.Index, row.Depth));
    if (row.ExpectedDepth < 0) {
      EXPECT_TRUE(found.IsNull());
    } else {
      EXPECT_EQ(found.TreeLevel, &Level(static_cast<size_t>(row.ExpectedDepth)));
      EXPECT_EQ(found.Index, row.ExpectedIndex);
    }
  }
}

TEST_F(TreeNodeQueries, RecordsAndCountsOfNodes) {
  struct Row {
    const char* Name;
    TNodeRef Node;
    std::vector<int32_t> Records;
  };
  // The records of a node are one unbroken stretch of the bottom level. An empty records node is
  // in it as -1 and is counted, so c gives -1, 2, 3 and a count of 3.
  const Row rows[] = {
      {"top node", {0, 0}, {0, 1, -1, 2, 3, -1}},
      {"top node without records", {0, 1}, {}},
      {"middle node", {1, 0}, {0, 1}},
      {"middle node without children", {1, 1}, {}},
      {"empty records node first", {1, 2}, {-1, 2, 3}},
      {"only an empty records node", {1, 3}, {-1}},
      {"records node", {2, 3}, {2}},
      {"empty records node", {2, 5}, {-1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TTreeLevel& level = Level(row.Node.Depth);
    const std::span<const int32_t> records = level.NodeRecords(row.Node.Index);
    EXPECT_EQ(std::vector<int32_t>(records.begin(), records.end()), row.Records);
    EXPECT_EQ(level.RecordCount(row.Node.Index), static_cast<int32_t>(row.Records.size()));
  }
}

TEST_F(TreeNodeQueries, RecordCountsAreRebuiltFromTheChildCounts) {
  // The first top node sums its children, 2 + 0 + 3 + 1 = 6; the second has a single child with 0.
  EXPECT_EQ(std::vector<int32_t>(Level(0).NLeafCount.begin(), Level(0).NLeafCount.end()), (std::vector<int32_t>{6, 0}));
  EXPECT_EQ(std::vector<int32_t>(Level(1).NLeafCount.begin(), Level(1).NLeafCount.end()),
            (std::vector<int32_t>{2, 0, 3, 1, 0}));
  // A level that keeps no counts has none to give: its parents count nothing from it.
  Level(1).NLeafCount = TMemoryMappedFileArray<int32_t>();
  // The top level stores its own counts, so it is this call that brings in the loss of the counts
  // below.
  Level(0).UpdateRecordCounts(0);
  EXPECT_EQ(Level(0).NLeafCount[0], 0);
  EXPECT_EQ(Level(1).RecordCount(0), 0);
  EXPECT_TRUE(Level(1).NodeRecords(0).empty());
  // A records node still counts as one, whatever happened to the level above it.
  EXPECT_EQ(Level(2).RecordCount(0), 1);
}

TEST_F(TreeNodeQueries, AggregatedValuesOverRecords) {
  // A minimum over nothing comes out as infinity and a maximum over nothing as the lowest double,
  // so the rows of nodes without values expect these two.
  constexpr double inf = std::numeric_limits<double>::infinity();
  constexpr double lowest = std::numeric_limits<double>::lowest();
  struct Row {
    const char* Name;
    TNodeRef Node;
    double Sum, Mean, Min, Max, Count;
  };
  // Empty values count 0 in min and max (they have a record) but not in the sum; empty nodes are
  // skipped by every method.
  const Row rows[] = {
      {"top node", {0, 0}, 12, 4, -3, 10, 6},
      {"top node without records", {0, 1}, 0, 0, inf, lowest, 0},
      {"record and empty value", {1, 0}, 5, 5, 0, 5, 2},
      {"no children", {1, 1}, 0, 0, inf, lowest, 0},
      {"empty records node first", {1, 2}, 7, 3.5, -3, 10, 3},
      {"only an empty records node", {1, 3}, 0, 0, inf, lowest, 1},
      {"records node", {2, 0}, 5, 5, 5, 5, 1},
      {"records node with the empty value", {2, 1}, 0, 0, 0, 0, 1},
      {"empty records node", {2, 2}, 0, 0, inf, lowest, 1},
  };
  // The top node's records hold 5, empty, -3 and 10. The sum is 12 and the mean 12 / 3 = 4, since
  // the empty value is left out of the divisor as well, while the count of 6 takes in the two
  // empty records nodes. In node a the empty value counts as 0, so the minimum is 0 and not 5.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TTreeLevel& level = Level(row.Node.Depth);
    // The numbers come from Values while the index returned belongs to Results. The item
    // aggregated over is passed by reference and may be replaced, so each call starts with a fresh
    // variable and checks that a given item is kept.
    const auto aggregate = [&](TAggregatedColorMethod method) {
      TTableItem* over = Values;
      const TValueIndex v = level.AggregatedValueIndex(row.Node.Index, Results, method, over, nullptr, nullptr);
      EXPECT_EQ(over, Values);
      return v;
    };
    EXPECT_EQ(aggregate(acSum), ResultIndex(row.Sum));
    EXPECT_EQ(aggregate(acMean), ResultIndex(row.Mean));
    EXPECT_EQ(aggregate(acMin), ResultIndex(row.Min));
    EXPECT_EQ(aggregate(acMax), ResultIndex(row.Max));
    EXPECT_EQ(aggregate(acCount), ResultIndex(row.Count));
  }
}

TEST_F(TreeNodeQueries, CategoryValueIsTheFirstRecordsValue) {
  const TValueIndex first = Values->ValueIndexOfRecord(0);
  struct Row {
    const char* Name;
    TNodeRef Node;
    TValueIndex Expected;
  };
  // The first records node decides alone: c starts with an empty one and gives -1, although
  // records 2 and 3 follow.
  const Row rows[] = {
      {"top node", {0, 0}, first},
      {"middle node", {1, 0}, first},
      {"records node", {2, 3}, Values->ValueIndexOfRecord(2)},
      // An empty node has no record to ask and no cluster of the empty value.
      {"no children", {1, 1}, -1},
      {"first records node is empty", {1, 2}, -1},
      {"empty records node", {2, 5}, -1},
      {"children all without records", {0, 1}, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    for (const TAggregatedColorMethod method : {acCategoryValue, acAuto}) {
      TTableItem* over = nullptr;
      EXPECT_EQ(Level(row.Node.Depth).AggregatedValueIndex(row.Node.Index, Values, method, over, nullptr, nullptr),
                row.Expected);
    }
  }
}

// An empty node holds the empty value: a map shows it in the category that lists the empty marker,
// and keeps the empty value when no category does.
TEST_F(TreeNodeQueries, AnEmptyNodeOnAMapTakesTheCategoryOfTheEmptyValue) {
  // Builds a map over Values with a category for 5 and, if asked, one that lists the empty marker.
  // Ownership of the map moves into the table, so the returned pointer must not be deleted.
  const auto addMap = [&](bool withEmptyCategory) {
    auto* map =
        static_cast<TAttributeMap*>(Table->AddAttribute(std::make_unique<TAttributeMap>(nullptr), false, false));
    map->ClusterEngine().SetInputAttribute(Values);
    const auto add = [&](const std::string& name, const std::string& value) {
      auto category = std::make_unique<TStringsTypeCluster>();
      category->FUniqueStringsInCluster.Add(value);
      category->Name = name;
      category->GenerateName = false;
      map->ClusterEngine().AddCluster(std::move(category));
    };
    add("Five", "5");
    if (withEmptyCategory) add("Nothing", NullClusterMarker);
    // Numbers are given once the categories are all in: Five becomes 0 and Nothing 1, the numbers
    // expected below.
    map->ClusterEngine().RenumberClusters();
    return map;
  };
  TAttributeMap* withEmpty = addMap(true);
  TAttributeMap* without = addMap(false);
  for (const TAggregatedColorMethod method : {acCategoryValue, acAuto}) {
    TTableItem* over = nullptr;
    // Node b of the first top node has no children.
    EXPECT_EQ(Level(1).AggregatedValueIndex(1, withEmpty, method, over, nullptr, nullptr), 1);
    // A plain attribute gives -1 for a node without records, as the test before shows; a map
    // without a fitting category gives the empty value instead.
    EXPECT_EQ(Level(1).AggregatedValueIndex(1, without, method, over, nullptr, nullptr), EmptyValueIndex);
    // A node with records keeps its first record's category.
    EXPECT_EQ(Level(1).AggregatedValueIndex(0, withEmpty, method, over, nullptr, nullptr), 0);
  }
}

TEST_F(TreeNodeQueries, AggregationsWithoutRecordsOrValues) {
  TTableItem* over = nullptr;
  // Without an attribute: the node's own value, none on the records level.
  EXPECT_EQ(Level(1).AggregatedValueIndex(3, nullptr, acSum, over, nullptr, nullptr), 3);
  EXPECT_EQ(Level(2).AggregatedValueIndex(3, nullptr, acSum, over, nullptr, nullptr), -1);
  EXPECT_EQ(over, nullptr);
  for (const TAggregatedColorMethod method : {acAction, acCustom}) {
    EXPECT_EQ(Level(0).AggregatedValueIndex(0, Results, method, over, nullptr, nullptr), 0);
  }
  // Without an expression there is nothing to evaluate: an error, never unknown.
  EXPECT_EQ(Level(1).AggregatedValueIndex(0, Results, acExpression, over, nullptr, nullptr), -3);
  // A try block instead of EXPECT_THROW, because the text of the assertion matters too. FAIL()
  // returns from the test and does not throw, so the handler cannot take it for the assertion.
  try {
    Level(1).AggregatedValueIndex(0, Results, acDeprecated, over, nullptr, nullptr);
    FAIL() << "no assertion";
  } catch (const lu::AssertionFailure& e) {
    EXPECT_NE(std::string(e.what()).find("Aggregated not defined"), std::string::npos) << e.what();
  }
}

TEST_F(TreeNodeQueries, TheItemAggregatedOverIsResolvedAndWrittenBack) {
  TViewSettings settings(nullptr);
  // Its values are all 1, so summing node a over it would give 2, which is neither of the expected
  // numbers.
  TTableItem* none = lu_test::AddPlainAttribute(Table, "None", adtDouble, std::vector<std::string>(16, "1"));
  struct Row {
    const char* Name;
    bool Named;
    TTableItem* ColorAttribute;
    TTableItem* DivisionAttribute;
    TTableItem* Expected;
  };
  // The colour attribute of the view settings goes first, then the level's division attribute,
  // then the attribute that was asked for. An item named None is treated as if no item had been
  // given.
  const Row rows[] = {
      {"the given attribute", false, nullptr, nullptr, Results},
      {"the division attribute", false, nullptr, Values, Values},
      {"the colour attribute first", false, Values, Results, Values},
      {"an item named None", true, Values, nullptr, Values},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    settings.ColorAttributeItem = row.ColorAttribute;
    Level(1).ViewSettings = &settings;
    Level(1).DivisionAttribute = row.DivisionAttribute;
    TTableItem* over = row.Named ? none : nullptr;
    const TValueIndex v = Level(1).AggregatedValueIndex(0, Results, acSum, over, nullptr, nullptr);
    EXPECT_EQ(over, row.Expected);
    // The index is read as a value of Results, whichever item was summed. Node a has records 0 and
    // 1: over Values that is 5 and an empty value, over Results -1000 + 0.
    EXPECT_EQ(Number(v), row.Expected == Values ? 5 : -1000);
  }
  // The settings are a local that ends before the fixture's tree, so the level must not keep the
  // pointer.
  Level(1).ViewSettings = nullptr;
}

TEST_F(TreeNodeQueries, NodeNumbersOfExpressions) {
  struct Row {
    const char* Name;
    const char* Text;  // null: no expression
    double Number;
    TValueIndex Code;
  };
  // The number alone does not tell success from failure: a missing expression, a syntax error and
  // the true comparison give 1 alike. The code does, with -3 for an error and 0 otherwise. A text
  // counts as evaluated, with -1 as its number.
  const Row rows[] = {
      {"no expression", nullptr, 1.0, -3},
      {"number", "1 + 1.5", 2.5, 0},
      {"integer", "7", 7.0, 0},
      {"boolean", "1 < 2", 1.0, 0},
      {"text is no number", "'a'", -1.0, 0},
      {"syntax error", "1 +", 1.0, -3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::unique_ptr<TKiv> kiv = row.Text != nullptr ? lu_test::CompileKiv(row.Text) : nullptr;
    // A start value that no row expects, so a code left unwritten fails the comparison.
    TValueIndex code = 99;
    EXPECT_EQ(Level(1).EvaluateNodeNumber(0, kiv.get(), nullptr, &code), row.Number);
    EXPECT_EQ(code, row.Code);
    // The value is released after each evaluation; the next one reads the same.
    EXPECT_EQ(Level(1).EvaluateNodeNumber(2, kiv.get(), nullptr), row.Number);
  }
  // An expression's value becomes the attribute's value; an error stays an error, never unknown.
  const std::unique_ptr<TKiv> ten = lu_test::CompileKiv("10");
  // Results has 10 among its values, so the number has an index there. Asking directly and asking
  // through acExpression have to give the same one.
  EXPECT_EQ(Level(1).ExpressionValueIndex(0, Results, ten.get(), nullptr), ResultIndex(10));
  TTableItem* over = nullptr;
  EXPECT_EQ(Level(1).AggregatedValueIndex(0, Results, acExpression, over, ten.get(), nullptr), ResultIndex(10));
  EXPECT_EQ(Level(1).ExpressionValueIndex(0, Results, nullptr, nullptr), -3);
}

// A map gives the category that holds the value (a number: the range around it), else the category of
// that name; an empty or an error value goes to the category that lists its marker.
TEST_F(TreeNodeQueries, AnExpressionOnAMapGivesTheCategoryThatTakesItsValue) {
  // The categories are moved into the map one at a time, so the caller gives up its vector with
  // std::move. Their order in the vector decides their numbers.
  const auto addMap = [&](TTableItem* input, std::vector<std::unique_ptr<TCluster>> categories) {
    auto* map =
        static_cast<TAttributeMap*>(Table->AddAttribute(std::make_unique<TAttributeMap>(nullptr), false, false));
    map->ClusterEngine().SetInputAttribute(input);
    for (std::unique_ptr<TCluster>& category : categories) map->ClusterEngine().AddCluster(std::move(category));
    map->ClusterEngine().RenumberClusters();
    return map;
  };
  const auto texts = [](const std::string& name, std::vector<std::string> values) {
    auto category = std::make_unique<TStringsTypeCluster>();
    for (const std::string& value : values) category->FUniqueStringsInCluster.Add(value);
    category->Name = name;
    category->GenerateName = false;
    return category;
  };
  // The order gives the numbers in the rows: Vowels 0, Empty 1, Bad 2. The vector is filled by
  // push_back because an initializer list would have to copy the unique pointers.
  std::vector<std::unique_ptr<TCluster>> letters;
  letters.push_back(texts("Vowels", {"a", "e"}));
  letters.push_back(texts("Empty", {NullClusterMarker}));
  letters.push_back(texts("Bad", {ErrorClusterMarker}));
  TAttributeMap* byLetter = addMap(lu_test::AddPlainAttribute(Table, "L", adtString, {"a", "e", ""}), std::move(letters));
  // Teens runs from 10 to 20 and becomes 0, Hundred becomes 1. Neither 15 nor 100 occurs in
  // Values, so a match cannot rest on a value that the attribute already has.
  std::vector<std::unique_ptr<TCluster>> ranges;
  auto teens = std::make_unique<TRangeTypeCluster>();
  teens->SetMinText("10");
  teens->SetMaxText("20");
  teens->Name = "Teens";
  teens->GenerateName = false;
  ranges.push_back(std::move(teens));
  ranges.push_back(texts("Hundred", {"100"}));
  TAttributeMap* byNumber = addMap(Values, std::move(ranges));
  struct Row {
    const char* Name;
    TAttributeMap* Map;
    const char* Text;
    TValueIndex Expected;
  };
  // Category 2 is reached in two ways, by its name Bad and by the error marker it lists. When no
  // category takes the value, a text becomes an error, -3, while an empty value stays empty, -2.
  const Row rows[] = {
      {"a listed text", byLetter, "'e'", 0},          {"a category's name", byLetter, "'Bad'", 2},
      {"the empty value", byLetter, "null", 1},       {"the error value", byLetter, "error", 2},
      {"a text no category takes", byLetter, "'zz'", -3}, {"a number in a range", byNumber, "15", 0},
      {"a listed number", byNumber, "100", 1},         {"a range's name", byNumber, "'Teens'", 0},
      {"no category for the empty value", byNumber, "null", -2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const std::unique_ptr<TKiv> kiv = lu_test::CompileKiv(row.Text);
    EXPECT_EQ(Level(1).ExpressionValueIndex(0, row.Map, kiv.get(), nullptr), row.Expected);
  }
}

TEST_F(TreeNodeQueries, ExpressionTextsAtNodes) {
  struct Row {
    const char* Name;
    std::string Text;
    bool Plain;
    std::string Expected;
    bool Error;
  };
  const Row rows[] = {
      {"no expression", "", false, "", false},
      {"text", "'a' + 'b'", false, "ab", false},
      {"number as plain text", "1.5", true, "1.5", false},
      {"syntax error", "1 +", false, "", true},
      // The node's own records are in scope, as in a label on the node.
      {"records of the node", "count(records)", true, "2", false},
      // Compiled, but failing when evaluated: the application shows expression errors.
      {"error while evaluating", "count(filter(records, activeperiodfilter))", true, "", true},
  };
  // The level's table is the application's, whose settings show expression errors.
  Level(1).Table = Table;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // The stale text shows that a successful evaluation clears the message, even when there is no
    // expression to evaluate. A failed one returns an empty text and leaves its message here.
    std::string error = "stale";
    EXPECT_EQ(Level(1).EvaluateNodeExpression(0, error, row.Text, row.Plain, nullptr), row.Expected);
    EXPECT_EQ(!error.empty(), row.Error) << error;
  }
  TValueIndex code = 0;
  // Takes the expression as text but keeps to the results of EvaluateNodeNumber: 6 with code 0
  // here, and 1.0 with -3 for a text that does not compile.
  EXPECT_EQ(Level(1).EvaluateNodeExpressionNumber(0, "2 * 3", nullptr, &code), 6.0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Level(1).EvaluateNodeExpressionNumber(0, "2 *", nullptr, &code), 1.0);
  EXPECT_EQ(code, -3);
}

TEST_F(TreeNodeQueries, ChildrenAreFoundByTheirValueText) {
  // Middle node 1 has value index 1, so the text of that value has to lead to it.
  const std::string second = Values->ValueToString(1, StandardFormatSettings);
  Level(1).DivisionAttribute = Values;
  // The question goes to the parent, but the texts come from the division attribute of the level
  // below.
  EXPECT_EQ(Level(0).FindChildByText(0, second), TTreeMapNode(&Level(1), 1));
  EXPECT_TRUE(Level(0).FindChildByText(0, "no such value").IsNull());
  // Children are searched only under the node: the second top node's child has value 4.
  EXPECT_TRUE(Level(0).FindChildByText(1, second).IsNull());
  // Records nodes have no children, so not even the empty text finds one.
  EXPECT_TRUE(Level(2).FindChildByText(0, "").IsNull());
  // Without an attribute every child reads as the empty text.
  Level(1).DivisionAttribute = nullptr;
  // The children all match the empty text then, and the first one is taken.
  EXPECT_EQ(Level(0).FindChildByText(0, ""), TTreeMapNode(&Level(1), 0));
}

TEST_F(TreeNodeQueries, ChildTextsAreWrittenInTheApplicationsFormats) {
  std::vector<std::string> values{"2.5", "7.25"};
  // The padding adds no third value, and both values have a fraction, so value 1 is written
  // differently with a comma whichever of the two it is.
  values.resize(16, "2.5");
  TTableItem* decimals = lu_test::AddPlainAttribute(Table, "W", adtDouble, values);
  Level(0).Table = Table;
  Level(1).DivisionAttribute = decimals;
  // Has to be set before the shown text is made, as the lookup compares with texts in the format
  // that is current when it runs.
  App.DisplaySettings.Format.DecimalSeparator() = ",";
  const std::string standard = decimals->ValueToString(1, StandardFormatSettings);
  const std::string shown = decimals->ValueToString(1, App.DisplaySettings.Format);
  // If both texts were the same, the two lookups below would contradict each other, so the test
  // stops here.
  ASSERT_NE(standard, shown);
  EXPECT_EQ(Level(0).FindChildByText(0, shown), TTreeMapNode(&Level(1), 1));
  EXPECT_TRUE(Level(0).FindChildByText(0, standard).IsNull());
}

TEST_F(TreeNodeQueries, NodeColorsComeFromTheAggregatedValue) {
  TTableItemUniqueValueColors* colors = Values->GetUniqueValueColorsItem(NoDependencyTracking);
  TTreeLevel& records = Level(2);
  EXPECT_EQ(records.NodeColor(0, Values, colors, acCategoryValue, nullptr, nullptr),
            static_cast<TColor>(colors->ValueColor(Values->ValueIndexOfRecord(0))));
  // An empty records node has no value and no colour.
  EXPECT_EQ(records.NodeColor(2, Values, colors, acCategoryValue, nullptr, nullptr), -1);
  // Without a colour attribute the level's background colour.
  records.BackgroundColor.Color = 0xFF123456u;
  // The method plays no part here: acSum is passed, but with no attribute the background is
  // returned unchanged, alpha included.
  EXPECT_EQ(records.NodeColor(0, nullptr, nullptr, acSum, nullptr, nullptr), static_cast<TColor>(0xFF123456u));
  // An attribute needs its colours item; leaving it out is an assertion and not a fallback to the
  // background.
  EXPECT_THROW(records.NodeColor(0, Values, nullptr, acCategoryValue, nullptr, nullptr), lu::AssertionFailure);
}

// Every value colour of a palette-less attribute is white; the empty value's is black (0).
TEST_F(TreeNodeQueries, LineColorsKeepTheReferencesAlpha) {
  // The top byte is the alpha. 0x80 differs from the 0xFF of the background set below, so a colour
  // that kept its own alpha would be noticed.
  constexpr TColor reference = static_cast<TColor>(0x80123456u);
  constexpr TColor white = static_cast<TColor>(0x80FFFFFFu);
  // The category colours of the attribute's values (the first record's, and the empty value's), with
  // the reference's alpha.
  TTableItemUniqueValueColors* colors = Values->GetUniqueValueColorsItem(NoDependencyTracking);
  // Keeps the lower 24 bits and puts the reference's alpha above them: 0xFF00AA00 becomes
  // 0x8000AA00.
  const auto withAlpha = [](uint32_t argb) { return static_cast<TColor>((argb & 0xFFFFFFu) | 0x80000000u); };
  const TColor category = withAlpha(colors->ValueColor(Values->ValueIndexOfRecord(0)));
  const TColor empty = withAlpha(colors->ValueColor(EmptyValueIndex));
  Level(0).DivisionAttribute = Values;
  // The first top node gets value 0 and the second the empty value, which decides its colour as it
  // has no records.
  Level(0).NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>{0, EmptyValueIndex});
  Level(2).BackgroundColor.Color = 0xFF00AA00u;
  struct Row {
    const char* Name;
    TNodeRef Node;
    TLineColoringMethod Method;
    TTableItem* Attribute;
    TColor Expected;
  };
  // lcAuto looks upwards for a level with a division attribute, here the top one, but takes the
  // value from the node's own first record: records node 1 lies under the top node with value 0
  // and still gets the empty value's colour. A node without records falls back to its own
  // category, or to its parent when an attribute is given. With neither the result is -1, and no
  // alpha is mixed in.
  const Row rows[] = {
      {"fixed is the reference", {2, 0}, lcFixed, Values, reference},
      {"auto takes the category of a level above", {2, 0}, lcAuto, nullptr, category},
      {"empty value of the first record", {2, 1}, lcAuto, nullptr, empty},
      {"empty records node has the empty value", {1, 3}, lcAuto, nullptr, empty},
      {"node without records takes its category's colour", {0, 1}, lcAuto, nullptr, empty},
      {"node without records takes its parent's colour", {1, 1}, lcAttribute, Values, category},
      {"no records and no parent: no colour", {0, 1}, lcAttribute, Results, -1},
      {"attribute missing is the reference", {2, 0}, lcAttribute, nullptr, reference},
      {"expression without an expression is an error", {2, 0}, lcExpression, Values, white},
      {"expression without any item takes the background", {2, 0}, lcExpression, nullptr,
       static_cast<TColor>(0x8000AA00u)},
  };
  TLUColor color;
  color.Color = static_cast<uint32_t>(reference);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Level(row.Node.Depth).LineColor(row.Node.Index, row.Method, row.Attribute, color, nullptr, nullptr,
                                              nullptr),
              row.Expected);
  }
  // Without a category on any level there is no item: the reference.
  Level(0).DivisionAttribute = nullptr;
  EXPECT_EQ(Level(2).LineColor(0, lcAuto, nullptr, color, nullptr, nullptr, nullptr), reference);
}

TEST_F(TreeNodeQueries, BackgroundColorsByType) {
  TTreeLevel& level = Level(1);
  level.BackgroundColor.Color = 0xFF00AA00u;
  // The order matters: bgcExpression runs last and stays set for the checks after the loop. As
  // long as the level has no attribute, it gives the background just like bgcFixed.
  for (const TBackgroundColorType type : {bgcFixed, bgcExpression}) {
    SCOPED_TRACE(type.ToInt());
    level.BackgroundColorType = type;
    EXPECT_EQ(level.NodeBackgroundColor(0, nullptr), static_cast<TColor>(0xFF00AA00u));
  }
  // By an expression the node takes the colour of the expression's value of the background attribute,
  // an error without an expression.
  level.BackgroundColorAttribute = Values;
  // White is what the error value gets, with full alpha as no reference colour is involved. Once
  // an attribute is set, the level's own background no longer steps in.
  EXPECT_EQ(level.NodeBackgroundColor(0, nullptr), static_cast<TColor>(0xFFFFFFFFu));
  level.BackgroundColorAttribute = nullptr;
  level.DivisionAttribute = Values;
  // With no background attribute the level's division attribute takes its place, so the result is
  // white again and not the background colour.
  EXPECT_EQ(level.NodeBackgroundColor(0, nullptr), static_cast<TColor>(0xFFFFFFFFu));
}

// The dashboard item's background is its own colour, when it paints one; the level's does not stand in.
TEST_F(TreeNodeQueries, ABackgroundFromTheDashboardItemIsTheItemsOwnOrNone) {
  TDashboard* board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
  auto* item = static_cast<TDashboardItemView*>(board->AddDashboardItem(
      std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
  item->BackgroundColor.Color = 0xFF123456u;
  TTreeLevel& level = Level(1);
  // The level gets a colour of its own so that a fallback to it would show up in the checks below.
  level.BackgroundColor.Color = 0xFF00AA00u;
  level.BackgroundColorType = bgcFromDashboardItem;
  EXPECT_EQ(level.NodeBackgroundColor(0, nullptr), static_cast<TColor>(-1)) << "no view";
  // The settings are the level's way to the item, so before this line there is no item to ask and
  // the result is -1.
  level.ViewSettings = &item->FView->Settings;
  EXPECT_EQ(level.NodeBackgroundColor(0, nullptr), static_cast<TColor>(-1)) << "the item paints no background";
  // The item has had its colour from the start; this flag alone decides whether it counts.
  item->usebackground = true;
  EXPECT_EQ(level.NodeBackgroundColor(0, nullptr), static_cast<TColor>(0xFF123456u));
  // Leaves no pointer into the dashboard item's view on the level.
  level.ViewSettings = nullptr;
}

// A control whose selection the test sets.
class TSelectingControl : public TTableItemControl {
 public:
  // Null stands for a control that filters no attribute.
  TTableItem* FilterAttribute = nullptr;
  // Value indexes of FilterAttribute. An empty list means no selection, which is not the same as
  // selecting everything: such a control selects no node.
  std::vector<TValueIndex> Selected;

  // The callback goes unused, as the answer depends on Selected alone.
  bool HasAnySelectedValue(const TDependencyCallback&) const override { return !Selected.empty(); }
  TTableItem* FindFilterAttribute() const override { return FilterAttribute; }
  bool IsValueIndexSelected(TValueIndex v) const override {
    return std::find(Selected.begin(), Selected.end(), v) != Selected.end();
  }
  // The remaining overrides complete the class so that it can be created. Constants and empty
  // bodies will do, since the selection is set directly by the test.
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  int32_t UniqueValueCount() const override { return 0; }
  void OverrideInitialized(int32_t) override {}
  void InitializeImpl() override {}
};

TEST_F(TreeNodeQueries, NodesSelectedByControls) {
  // Values divides the top level and Results the middle one, so the attribute of a control tells
  // which level it filters.
  Level(0).DivisionAttribute = Values;
  Level(1).DivisionAttribute = Results;
  Level(1).NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>{0, 1, 2, 3, RestValueIndex});
  struct Control {
    int32_t FiltersLevel;  // whose category it filters; -1: none
    std::vector<TValueIndex> Selected;
  };
  struct Row {
    const char* Name;
    TNodeRef Node;
    std::vector<Control> Controls;
    bool Expected;
  };
  // A node is selected when there is at least one control and each of them selects the node's
  // value or that of a node above it. Middle node 2 has value 2 and a parent with value 0, so a
  // control on {0} above and one on {2, 3} agree, while one on {3} spoils it. The rest value is
  // refused even though the control itself reports it as selected.
  const Row rows[] = {
      {"no controls", {1, 2}, {}, false},
      {"the node's value is selected", {1, 2}, {{1, {2}}}, true},
      {"another value is selected", {1, 0}, {{1, {2}}}, false},
      {"a parent's value is selected", {1, 3}, {{0, {0}}}, true},
      {"a records node through its grandparent", {2, 4}, {{0, {0}}}, true},
      {"a parent's other value is selected", {1, 0}, {{0, {1}}}, false},
      {"every control selects", {1, 2}, {{0, {0}}, {1, {2, 3}}}, true},
      {"one control does not select", {1, 2}, {{0, {0}}, {1, {3}}}, false},
      {"a control on no attribute", {1, 2}, {{-1, {2}}}, false},
      {"a control without a selection", {1, 2}, {{1, {}}}, false},
      {"the rest is never selected", {1, 4}, {{1, {RestValueIndex}}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Keeps the controls alive while the second list points to them. Each is allocated on its own,
    // so its address holds when the vector grows.
    std::vector<std::unique_ptr<TSelectingControl>> owned;
    std::vector<IValueSelection*> controls;
    for (const Control& control : row.Controls) {
      owned.push_back(std::make_unique<TSelectingControl>());
      owned.back()->FilterAttribute =
          control.FiltersLevel >= 0 ? Level(static_cast<size_t>(control.FiltersLevel)).DivisionAttribute : nullptr;
      owned.back()->Selected = control.Selected;
      controls.push_back(owned.back().get());
    }
    EXPECT_EQ(Level(row.Node.Depth).IsNodeSelectedByControl(row.Node.Index, controls, nullptr), row.Expected);
  }
}

// Period and range controls select the nodes whose category number they hold (just above it, so a
// period's last day and a range's lower bound count), and through them the nodes below.
TEST_F(TreeNodeQueries, PeriodAndRangeControlsSelectNodesByNumber) {
  // The two dates lie on either side of the end of March 2024, the month that the period control
  // selects below.
  std::vector<std::string> days{"2024-03-31", "2024-04-01"};
  days.resize(16, "");
  TAttributePlain* dates = lu_test::AddPlainAttribute(Table, "D", adtDate, days);
  auto* period = lu_test::AddControlOn<TFilterPeriod>(*Table, "P", dates);
  // A fixed present later than both dates keeps the result independent of the day the test runs.
  App.SetOverrideDateTime(EncodeDate(2026, 1, 1));
  period->SetCutOffAfterNow(false);
  period->SetSelectedValues({"month", "2024", "3"}, StandardFormatSettings);
  auto* range = lu_test::AddControlOn<TFilterRange>(*Table, "R", Values);
  // Of the numbers in Values, 5 lies between 4 and 6 and 10 lies above, which gives one row each
  // way.
  range->SetSelectedValues({"4", "6"}, StandardFormatSettings);
  for (size_t depth = 0; depth < 3; ++depth) Level(depth).Table = Table;
  // Looks up the value index by text, so the rows do not depend on how an attribute numbers its
  // values.
  const auto index = [](TTableItem* item, const std::string& text) {
    return item->ValueIndexOfString(text, StandardFormatSettings);
  };
  struct Row {
    const char* Name;
    TTableItem* Category;
    std::vector<TValueIndex> TopValues;
    IValueSelection* Control;
    TNodeRef Node;
    bool Expected;
  };
  // TopValues holds the categories of the two top nodes, and middle node 2 is selected through its
  // parent, the first of them. The period filters the dates, so it selects nothing when Values
  // divides the top level.
  const Row rows[] = {
      {"the period's last day", dates, {index(dates, "2024-03-31"), index(dates, "2024-04-01")}, period, {0, 0}, true},
      {"the day after the period", dates, {index(dates, "2024-03-31"), index(dates, "2024-04-01")}, period, {0, 1}, false},
      {"below a node of the period", dates, {index(dates, "2024-03-31"), index(dates, "2024-04-01")}, period, {1, 2},
       true},
      {"the empty value", dates, {EmptyValueIndex, index(dates, "2024-03-31")}, period, {0, 0}, false},
      {"a number in the range", Values, {index(Values, "5"), index(Values, "10")}, range, {0, 0}, true},
      {"a number above the range", Values, {index(Values, "5"), index(Values, "10")}, range, {0, 1}, false},
      {"a period over another category", Values, {index(Values, "5"), index(Values, "10")}, period, {0, 0}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // The rows share one tree, so attribute and value indexes are set together each time; an index
    // has no meaning without the attribute it belongs to.
    Level(0).DivisionAttribute = row.Category;
    Level(0).NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>(row.TopValues));
    EXPECT_EQ(Level(row.Node.Depth).IsNodeSelectedByControl(row.Node.Index, {row.Control}, nullptr), row.Expected);
  }
}

}  // namespace
