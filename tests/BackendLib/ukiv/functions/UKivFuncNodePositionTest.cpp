#include "fixtures/kiv/TreeExpressionFixture.h"
#include "ukiv/UKivEvaluate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::KivLevelValues;
using lu_test::KivTreeRow;
using lu_test::RowsAtLevels;
using testing::Contains;

const std::string True = "boolean True";
const std::string False = "boolean False";

std::string Int(int64_t value) { return "integer " + std::to_string(value); }

std::vector<std::string> Ints(const std::vector<int64_t>& values) {
  std::vector<std::string> texts;
  for (const int64_t v : values) texts.push_back(Int(v));
  return texts;
}

std::vector<std::string> Bools(const std::vector<bool>& values) {
  std::vector<std::string> texts;
  for (const bool v : values) texts.push_back(v ? True : False);
  return texts;
}

// Every scope but the deprecated form of isfirstunique.
TKivAvailableScopesSet UniqueScopes() {
  TKivAvailableScopesSet scopes = lu_test::AllScopes();
  scopes.Exclude(ssDeprecatedIsFirstUnique);
  return scopes;
}

class KivNodePosition : public lu_test::TreeExpressionFixture {};

// The check tree's level 3 holds q x y yy z under a and again under b; level 5 the records in the
// order 6 7 | 0 | 1 2 3 | 4 5 under a and 12 | 11 | 8 9 10 | 13 under b.
TEST_F(KivNodePosition, FirstAndLastAmongSiblings) {
  RunRows(RowsAtLevels("isfirstnode", {{0, Bools({true})},
                                       {3, Bools({true, false, false, false, false, true, false, false, false, false})},
                                       {5, Bools({true, false, true, true, false, false, true, false, true, true, true,
                                                  false, false, true})}}));
  RunRows(RowsAtLevels("islastnode", {{0, Bools({true})},
                                      {3, Bools({false, false, false, false, true, false, false, false, false, true})}}));
}

TEST_F(KivNodePosition, DepthArgumentAsksTheAncestorsToo) {
  RunRows({
      {{3, 0}, "isfirstnode(1)", True},
      // q under b is a first child, but b is not.
      {{3, 5}, "isfirstnode(1)", False},
      {{5, 2}, "isfirstnode(1)", True},
      // Two levels up from record 0 stands x, the second child of a.
      {{5, 2}, "isfirstnode(2)", False},
      {{3, 9}, "islastnode(1)", True},
      {{3, 4}, "islastnode(1)", False},
      {{3, 0}, "isfirstnode(0)", True},
  });
  EXPECT_THAT(MessagesAt("isfirstnode(5)", {2, 0}), Contains("No parent level at this depth."));
}

TEST_F(KivNodePosition, PlaceInTheLevel) {
  RunRows(RowsAtLevels("isfirstnodeinlevel",
                       {{0, Bools({true})}, {3, Bools({true, false, false, false, false, false, false, false, false, false})}}));
  RunRows(RowsAtLevels("islastnodeinlevel",
                       {{0, Bools({true})}, {3, Bools({false, false, false, false, false, false, false, false, false, true})}}));
  RunRows(RowsAtLevels("nodeindex", {{0, Ints({0})},
                                     {3, Ints({0, 1, 2, 3, 4, 0, 1, 2, 3, 4})},
                                     {5, Ints({0, 1, 0, 0, 1, 2, 0, 1, 0, 0, 0, 1, 2, 0})}}));
  RunRows(RowsAtLevels("nodeindexinlevel", {{2, Ints({0, 1})}, {3, Ints({0, 1, 2, 3, 4, 5, 6, 7, 8, 9})}}));
  RunRows({{{0, 0}, "levelindex", Int(0)}, {{3, 7}, "levelindex", Int(3)}, {{5, 13}, "levelindex", Int(5)}});
}

// At the null node the place in the level still has an answer; only the index among siblings has none.
TEST_F(KivNodePosition, PlaceInTheLevelAtTheNullNode) {
  const struct {
    const char* Expression;
    std::string Expected;
  } rows[] = {
      {"isfirstnodeinlevel", False},
      {"islastnodeinlevel", False},
      {"nodeindexinlevel", Int(-1)},
      {"nodeindex", "integer@-2 "},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Expression);
    auto kiv = CompileAt(row.Expression);
    Evaluate(*kiv, {3, 0});
    kiv->FRoot->EvaluateAt(NullNode, TKivEvalFWFlags{ffLoopReset});
    EXPECT_EQ(Printed(*kiv->FRoot->FEvalOut), row.Expected);
  }
  // A negative index on a level without nodes is no node either, not the last one.
  auto kiv = CompileAt("islastnodeinlevel");
  Evaluate(*kiv, {3, 0});
  TTreeLevel empty(nullptr, nullptr);
  kiv->FRoot->EvaluateAt({-1, &empty}, TKivEvalFWFlags{ffLoopReset});
  EXPECT_EQ(Printed(*kiv->FRoot->FEvalOut), False);
}

TEST_F(KivNodePosition, PlaceFunctionsNeedTheirScopes) {
  TKivAvailableScopesSet partialOnly;
  partialOnly.Include(ssTreePartial);
  EXPECT_THAT(MessagesAt("isfirstnodeinlevel", {3, 0}, partialOnly),
              Contains("Use of \"isfirstnodeinlevel\" scope not allowed here."));
  EXPECT_THAT(MessagesAt("levelindex", {3, 0}, partialOnly), Contains("Use of \"levelindex\" scope not allowed here."));
  EXPECT_THAT(MessagesAt("isfirstnode", {3, 0}, TKivAvailableScopesSet{}),
              Contains("Use of \"isfirstnode\" scope not allowed here."));
  EXPECT_EQ(EvaluateAt("nodeindex", {3, 6}, TKivAvailableScopesSet{}), Int(1));
}

TEST_F(KivNodePosition, RowNumberIsTheRecordOfATile) {
  RunRows(RowsAtLevels("rownumber", {{5, Ints({6, 7, 0, 1, 2, 3, 4, 5, 12, 11, 8, 9, 10, 13})}}));
  EXPECT_THAT(MessagesAt("rownumber", {3, 0}), Contains("Rownumber is not defined on non-leaf nodes."));
}

TEST_F(KivNodePosition, MaxAndMinNodeOfAScope) {
  RunRows({
      // Children of a hold 2, 1, 3, 0 and 2 records.
      {{2, 0}, "maxnode(children, recordcount)", "node 3:2"},
      {{2, 0}, "minnode(children, recordcount)", "node 3:3"},
      // Equal values keep the first node.
      {{2, 0}, "maxnode(children, 1)", "node 3:0"},
      {{2, 0}, "minnode(children, 1)", "node 3:0"},
      // A of records 1, 2 and 3 is 1, 2 and 3.
      {{4, 2}, "maxnode(children, A)", "node 5:5 r3"},
      {{4, 2}, "minnode(children, A)", "node 5:3 r1"},
      {{2, 1}, "maxnode(children, recordcount).nodeindex", Int(2)},
  });
}

TEST_F(KivNodePosition, MaxNodeOverNothingIsEmpty) {
  // yy under a has a child without records.
  EXPECT_EQ(EvaluateAt("maxnode(records, A)", {3, 3}), "Scope@-2 ");
  EXPECT_EQ(EvaluateAt("minnode(filter(children, false), 1)", {2, 0}), "Scope@-2 ");
  // The only element is the null node (no child with that label): no best node either.
  EXPECT_EQ(EvaluateAt("maxnode(child('none'), 1)", {2, 0}), "Scope@-2 ");
}

// The last record visited has an empty value; the answer is still the record with the largest value.
TEST_F(KivNodePosition, MaxNodeIsNotEmptiedByTheLastValue) {
  // q under a: records 6 (A 1) and 7 (A empty).
  EXPECT_EQ(EvaluateAt("maxnode(children, A)", {4, 0}), "node 5:0 r6");
  EXPECT_EQ(EvaluateAt("nooptimize(maxnode(children, A))", {4, 0}), "node 5:0 r6");
}

TEST_F(KivNodePosition, MaxNodeValueMustBeIntegerLike) {
  EXPECT_EQ(EvaluateAt("maxnode(children, datum)", {4, 2}), "node 5:5 r3");
  EXPECT_FALSE(MessagesAt("maxnode(children, nr1)", {4, 2}).empty());
  EXPECT_FALSE(MessagesAt("minnode(children, \"x\")", {4, 2}).empty());
}

TEST_F(KivNodePosition, FirstUniqueCountsDistinctCombinations) {
  // A holds 1, 2, 3, 4 and the empty value; with bo1 there are 8 combinations.
  EXPECT_EQ(EvaluateAt("counttrue(allrecords.isfirstunique(A))", {0, 0}, UniqueScopes()), Int(5));
  EXPECT_EQ(EvaluateAt("counttrue(allrecords.isfirstunique(level2))", {0, 0}, UniqueScopes()), Int(2));
  EXPECT_EQ(EvaluateAt("counttrue(allrecords.isfirstunique(A, bo1))", {0, 0}, UniqueScopes()), Int(9));
  // The values seen are forgotten only by the reset before a pass.
  auto kiv = CompileAt("counttrue(allrecords.isfirstunique(A))", UniqueScopes());
  EXPECT_EQ(Evaluate(*kiv, {0, 0}), Int(5));
  EXPECT_EQ(Evaluate(*kiv, {0, 0}), Int(0));
  kiv->Reset(0);
  EXPECT_EQ(Evaluate(*kiv, {0, 0}), Int(5));
}

TEST_F(KivNodePosition, FirstUniqueRefusals) {
  EXPECT_THAT(MessagesAt("isfirstunique(A)", {5, 0}),
              Contains("Use of \"isfirstunique\" function is not allowed here."));
  TKivAvailableScopesSet neither = UniqueScopes();
  neither.Exclude(ssIsFirstUnique);
  EXPECT_THAT(MessagesAt("isfirstunique(A)", {5, 0}, neither),
              Contains("Use of \"isfirstunique\" function not allowed here, try using the 'uniqueRecords' function "
                       "instead."));
  EXPECT_THAT(MessagesAt("isfirstunique(A)", {3, 0}, UniqueScopes()),
              Contains("isfirstunique Only works on records level."));
  EXPECT_THAT(MessagesAt("isfirstunique(1)", {5, 0}, UniqueScopes()),
              Contains("isfirstunique Only works when parameter is an attribute."));
}

class KivNodeCountsOfTree : public lu_test::TreeExpressionFixture {};

TEST_F(KivNodeCountsOfTree, ChildCountSkipsEmptyChildrenWhereTheLevelAddsThem) {
  RunRows(RowsAtLevels("childcount", {{1, Ints({2})},
                                      // Level 3 adds empty nodes: yy under a and z under b have no records.
                                      {2, Ints({4, 4})},
                                      {3, Ints({1, 1, 1, 0, 1, 1, 1, 1, 1, 0})},
                                      {5, Ints({0})}}));
}

TEST_F(KivNodeCountsOfTree, ChildCountIsEveryChildWhereNoneCanBeEmpty) {
  ViewLevel(3).AddEmptyNodes = false;
  ViewLevel(4).AddEmptyNodes = false;
  Build();
  Level(0).UpdateSortValue(NoDependencyTracking);
  Tree->CreateSortedTree();
  RunRows(RowsAtLevels("childcount", {{2, Ints({4, 4})}, {3, Ints({1, 1, 1, 1, 1, 1, 1, 1})}}));
}

TEST_F(KivNodeCountsOfTree, EmptyNodes) {
  RunRows(RowsAtLevels("isemptynode", {{3, Bools({false, false, false, true, false, false, false, false, false, true})},
                                       {4, Bools({false, false, false, true, false, false, false, false, false, true})},
                                       {5, Bools({false, false})}}));
}

TEST_F(KivNodeCountsOfTree, AnyRecordsAndSmallestRecord) {
  RunRows({{{3, 0}, "anyrecords", "node 5:0 r6"},
           {{2, 1}, "anyrecords", "node 5:8 r12"},
           {{5, 4}, "anyrecords", "node 5:4 r2"},
           {{3, 3}, "anyrecords", "node null"},
           {{3, 2}, "anyrecords.rownumber", Int(1)}});
  RunRows(RowsAtLevels("internal_minrownumber",
                       {{2, Ints({0, 8})}, {3, Ints({6, 0, 1, 2147483647, 4, 12, 11, 8, 13, 2147483647})}, {5, Ints({6, 7})}}));
}

TEST_F(KivNodeCountsOfTree, AllRecordCountOfATable) {
  RunRows({{{3, 0}, "allrecordcount", Int(14)}, {{5, 0}, "allrecordcount(T)", Int(14)},
           {{5, 0}, "allrecordcount(t)", Int(14)}});
  EXPECT_THAT(MessagesAt("allrecordcount(Nowhere)", {5, 0}), Contains("Table Nowhere not found."));
  EXPECT_EQ(CompileAt("allrecordcount(T)")->ExportText({}), "allrecordcount(T)");
}

TEST_F(KivNodeCountsOfTree, AttributeValueCount) {
  RunRows({{{5, 0}, "attributevaluecount(A)", Int(4)},
           // Some records of A are empty, none of level2.
           {{5, 0}, "attributevaluecount(A, true)", Int(5)},
           {{5, 0}, "attributevaluecount(A, false)", Int(4)},
           {{5, 0}, "attributevaluecount(level2, true)", Int(2)},
           {{3, 0}, "attributevaluecount(l3base, recordcount > 1)", Int(5)}});
  EXPECT_THAT(MessagesAt("attributevaluecount(1)", {5, 0}), Contains("Param should be an attribute."));
}

// The category scopes and extreme nodes of the tree-expression suite; a node without children has no
// extreme node.
TEST_F(KivNodeCountsOfTree, CategoryScopesAndExtremeNodes) {
  const std::string none = "integer@-2 ";
  RunRows(RowsAtLevels("sum(categoryscope.recordcount)",
                       {{0, Ints({14})}, {1, Ints({14})}, {2, Ints({8, 6})},
                        {3, Ints({3, 2, 6, 1, 2, 3, 2, 6, 1, 2})}, {4, Ints({14, 14, 14, 14, 14, 14, 14, 14, 14, 14})}}));
  std::vector<std::string> minAtLevel4 = Ints({0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  minAtLevel4[3] = minAtLevel4[9] = none;
  RunRows(RowsAtLevels("minnode(c, recordcount).nodeindex",
                       {{0, Ints({0})}, {1, Ints({1})}, {2, Ints({3, 4})},
                        {3, Ints({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}, {4, minAtLevel4}}));
  std::vector<std::string> maxAtLevel4 = Ints({0, 0, 2, 0, 1, 0, 0, 2, 0, 0});
  maxAtLevel4[3] = maxAtLevel4[9] = none;
  RunRows(RowsAtLevels("maxnode(c, sum(records.A)).nodeindex",
                       {{0, Ints({0})}, {1, Ints({1})}, {2, Ints({2, 0})},
                        {3, Ints({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}, {4, maxAtLevel4}}));
}

}  // namespace
