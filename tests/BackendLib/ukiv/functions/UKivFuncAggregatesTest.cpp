#include "ukiv/functions/UKivFuncAggregates.h"

#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivTreeTesting.h"
#include "fixtures/kiv/TreeExpressionFixture.h"
#include "model/UDependencyCallback.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

TEST(KivFunctionCases, Aggregates) {
  lu_test::RunKivCaseFile("KivAggregates.cases", 60,
                          [](const lu_test::KivCase&, const std::string& text) { return EvaluateKivText(text); });
}

class KivAggregatesTree : public lu_test::KivTreeFixture {
 protected:
  // An evaluation as a caller that continues at the node makes it: without ffLoopReset.
  std::string Continued(TKiv& kiv, lu_test::KivTreeNode at) {
    kiv.EvaluateAtNode(NodeAt(at), false, &NoDependencyTracking, TKivEvalFWFlags{});
    return Printed(*kiv.FEvalOut);
  }

  // Drops the node at index of the level at depth, as the visibility filter does, and compacts the tree.
  void DropNode(int32_t depth, int32_t index) {
    for (int32_t d = 1; d < Tree->LevelCount(); ++d)
      Level(d).NKeep = TMemoryMappedFileArray<bool_t>(
          std::vector<bool_t>(static_cast<size_t>(Level(d).LevelNodesCount), bool_t{1}));
    Level(depth).NKeep.WritableData()[index] = 0;
    Regroup(true, false);
  }
};

// After the filter compacts the tree, the node of the same level object and index covers other
// records; the result that the previous evaluation run kept for that node must not answer for it.
TEST_F(KivAggregatesTree, KeptResultsDoNotOutliveTheEvaluationRun) {
  TTableItem* group = Attribute("G", {"g", "g", "g"});
  Attribute("A", {"1", "2", "4"}, adtInteger);
  MakeView({group});
  Build();
  struct TRow {
    const char* Text;
    const char* Before;
    const char* After;
  };
  const TRow rows[] = {
      {"sum(records.A)", "integer 7", "integer 6"},
      {"listmin(records.A)", "integer 1", "integer 2"},
      {"nooptimize(count(records))", "integer 3", "integer 2"},
      {"variance(records.A)", "double 2.333333", "double 2"},
      {"exists(records, A = 1)", "boolean True", "boolean False"},
  };
  const lu_test::KivTreeNode groupNode{1, 0};
  std::vector<std::unique_ptr<TKiv>> kivs;
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Text);
    kivs.push_back(CompileAt(row.Text));
    ASSERT_TRUE(kivs.back()->Errors.empty());
    EXPECT_EQ(Continued(*kivs.back(), groupNode), row.Before);
    EXPECT_EQ(Continued(*kivs.back(), groupNode), row.Before) << "the same data gives the same answer";
  }
  DropNode(2, 0);
  ASSERT_EQ(Describe(2), "1 2");
  for (size_t i = 0; i < kivs.size(); ++i) {
    SCOPED_TRACE(rows[i].Text);
    EXPECT_EQ(Continued(*kivs[i], groupNode), rows[i].After);
  }
}

// The product of a node without factors is the integer 1, whatever the list holds; the next node
// with factors multiplies in the list's own kind again.
TEST_F(KivAggregatesTree, TheEmptyProductIsTheInteger1) {
  TTableItem* group = Attribute("G", {"a", "a", "b"});
  TTableItem* sub = Attribute("S", {"x", "x", "y"});
  Attribute("Price", {"1.5", "2", "4"}, adtDouble);
  MakeView({group, sub});
  ViewLevel(2).AddEmptyNodes = true;
  Build();
  ASSERT_EQ(Describe(2), "x(2) y(0) y(1) x(0)");
  auto kiv = CompileAt("prod(records.Price)");
  ASSERT_TRUE(kiv->Errors.empty());
  Continued(*kiv, {2, 1});
  EXPECT_EQ(Printed(*kiv->FRoot->FEvalOut), "integer 1") << "no records";
  Continued(*kiv, {2, 0});
  EXPECT_EQ(Printed(*kiv->FRoot->FEvalOut), "double 3") << "records 1.5 and 2";
  Continued(*kiv, {2, 3});
  EXPECT_EQ(Printed(*kiv->FRoot->FEvalOut), "integer 1") << "no records again";
  Continued(*kiv, {2, 2});
  EXPECT_EQ(Printed(*kiv->FRoot->FEvalOut), "double 4") << "record 4";
}

class KivAggregatesOverTree : public lu_test::TreeExpressionFixture {};

std::vector<std::string> Integers(const std::vector<int>& values) {
  std::vector<std::string> texts;
  for (int value : values) texts.push_back("integer " + std::to_string(value));
  return texts;
}

std::vector<std::string> Times(size_t count, int value) { return Integers(std::vector<int>(count, value)); }

// The counting rows of the tree-expression checks: records and children of empty nodes, and null values.
TEST_F(KivAggregatesOverTree, CountsOfRecordsChildrenAndValues) {
  const std::vector<int> recordsPerNode{2, 1, 3, 0, 2, 1, 1, 3, 1, 0};
  // The optimizer makes count(records) the record count of the node; the loop is read inside nooptimize.
  RunRows(lu_test::RowsAtLevels("nooptimize(count(records))", {{0, Integers({14})},
                                                   {1, Integers({14})},
                                                   {2, Integers({8, 6})},
                                                   {3, Integers(recordsPerNode)},
                                                   {4, Integers(recordsPerNode)},
                                                   {5, Times(14, 1)}}));
  RunRows(lu_test::RowsAtLevels("count(children)", {{0, Integers({1})},
                                                    {1, Integers({2})},
                                                    {2, Integers({4, 4})},
                                                    {3, Integers({1, 1, 1, 0, 1, 1, 1, 1, 1, 0})},
                                                    {4, Integers(recordsPerNode)},
                                                    {5, Times(14, 0)}}));
  RunRows(lu_test::RowsAtLevels("countempty(children)", {{0, Integers({0})},
                                                         {1, Integers({0})},
                                                         {2, Integers({1, 1})},
                                                         {3, Integers({0, 0, 0, 1, 0, 0, 0, 0, 0, 1})},
                                                         {4, Times(10, 0)},
                                                         {5, Times(14, 0)}}));
  const std::vector<int> distinct{1, 1, 3, 0, 1, 1, 0, 2, 1, 0};
  RunRows(lu_test::RowsAtLevels("count(unique(records.A, false))",
                                {{0, Integers({4})},
                                 {1, Integers({4})},
                                 {2, Integers({3, 3})},
                                 {3, Integers(distinct)},
                                 {4, Integers(distinct)},
                                 {5, Integers({1, 0, 1, 1, 1, 1, 0, 1, 1, 0, 1, 0, 1, 1})}}));
  RunRows(lu_test::RowsAtLevels("count(unique(records.A, true))", {{0, Integers({5})},
                                                                   {1, Integers({5})},
                                                                   {2, Integers({4, 4})},
                                                                   {3, Integers(recordsPerNode)},
                                                                   {4, Integers(recordsPerNode)},
                                                                   {5, Times(14, 1)}}));
  RunRows(lu_test::RowsAtLevels("count(unique(children.A, false))", {{4, Integers(distinct)}}));
  RunRows(lu_test::RowsAtLevels("count(unique(children.A, true))", {{4, Integers(recordsPerNode)}}));
}

// A of the records: a [0-7] 1, 1, 2, 3, null, 2, 1, null; b [8-13] 1, null, 3, null, 4, 4.
TEST_F(KivAggregatesOverTree, AggregatesOfAttributesOverScopes) {
  RunRows({
      {{0, 0}, "sum(records.A)", "integer 22"},
      {{2, 0}, "sum(records.A)", "integer 10"},
      {{2, 1}, "sum(records.A)", "integer 12"},
      {{3, 3}, "sum(records.A)", "integer 0"},
      {{4, 2}, "avg(children.A)", "double 2"},
      {{3, 3}, "avg(records.A)", "double@-2 "},
      {{0, 0}, "count(filter(records, A = 1))", "integer 4"},
      {{2, 1}, "count(filter(records, A = 1))", "integer 1"},
      {{0, 0}, "counttrue(records.(A = 1))", "integer 4"},
      {{2, 0}, "listmax(records.A)", "integer 3"},
      {{3, 0}, "listmin(records.A)", "integer 1"},
      {{3, 2}, "prod(records.A)", "integer 6"},
      {{5, 1}, "prod(records.A)", "integer 1"},
      {{3, 2}, "variance(records.A)", "double 1"},
      {{2, 1}, "standarddeviation(records.A)", "double 1.414214"},
      {{2, 1}, "count(records.A)", "integer 6"},
      {{2, 1}, "count(records.A, false)", "integer 4"},
  });
}

// The messages of type determination, each at the aggregate.
TEST_F(KivAggregatesOverTree, ListsOfNodesAreRefusedWhereValuesAreFolded) {
  struct TRow {
    const char* Text;
    const char* Message;
  };
  const TRow rows[] = {
      {"sum(records)", "Sum of scope."},
      {"avg(children)", "Mean is not defined on scopes."},
      {"listmax(records)", "Listmax of scopes is not defined."},
      {"listmin(records)", "Listmin of scopes is not defined."},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Text);
    EXPECT_EQ(MessagesAt(row.Text, {2, 0}), std::vector<std::string>{row.Message});
  }
  // A product of nodes is typed as the integer 1, but a first node cannot be copied into it; without
  // nodes the 1 stands.
  EXPECT_EQ(MessagesAt("prod(records)", {2, 0}),
            std::vector<std::string>{"<prod(records)> Incompatible types: \"integer\" and \"Scope\"."});
  EXPECT_EQ(EvaluateAt("prod(records)", {2, 0}), "integer@-3 Error");
  EXPECT_EQ(EvaluateAt("prod(filter(records, false))", {2, 0}), "integer 1");
}

}  // namespace
