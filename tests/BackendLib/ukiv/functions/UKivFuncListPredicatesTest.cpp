#include "ukiv/functions/UKivFuncListPredicates.h"

#include "fixtures/kiv/KivTreeTesting.h"
#include "fixtures/kiv/TreeExpressionFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

class KivListPredicatesOverTree : public lu_test::TreeExpressionFixture {};

// "TF..." as the printed booleans.
std::vector<std::string> Truths(const std::string& letters) {
  std::vector<std::string> texts;
  for (char letter : letters) texts.push_back(letter == 'T' ? "boolean True" : "boolean False");
  return texts;
}

// The quantifier rows of the tree-expression checks; a node without records is true for forall and
// false for exists, and "A = null" finds the records whose A is missing.
TEST_F(KivListPredicatesOverTree, QuantifiersOverTheRecordsOfEveryNode) {
  struct TRow {
    const char* Text;
    const char* Top;
    const char* Level2;
    const char* Level3And4;
    const char* Records;
  };
  const TRow rows[] = {
      {"forall(records, A = 1)", "F", "FF", "FTFTFFFFFT", "TFTTFFFFFFTFFF"},
      {"forall(records, A = null)", "F", "FF", "FFFTFFTFFT", "FTFFFFTFFTFTFF"},
      {"exists(records, A = 1)", "T", "TT", "TTTFFFFTFF", "TFTTFFFFFFTFFF"},
      {"exists(records, A = null)", "T", "TT", "TFFFTFTTFF", "FTFFFFTFFTFTFF"},
  };
  for (const TRow& row : rows) {
    RunRows(lu_test::RowsAtLevels(row.Text, {{0, Truths(row.Top)},
                                             {1, Truths(row.Top)},
                                             {2, Truths(row.Level2)},
                                             {3, Truths(row.Level3And4)},
                                             {4, Truths(row.Level3And4)},
                                             {5, Truths(row.Records)}}));
  }
}

// Node "y" under "a" holds records 1, 2, 3 with A 1, 2, 3. A condition that divides by zero on the
// records it reaches after the first leaves its message only when the walk goes on past the first.
TEST_F(KivListPredicatesOverTree, QuantifiersStopAtTheDecidingRecord) {
  const std::string divides = "1 div (A - A) = 0";
  const std::vector<std::string> divided{"Intdiv is not defined when y = 0."};
  EXPECT_EQ(MessagesAt("exists(records, if(A = 1, true, " + divides + "))", {3, 2}), std::vector<std::string>{});
  EXPECT_EQ(MessagesAt("forall(records, if(A = 1, false, " + divides + "))", {3, 2}), std::vector<std::string>{});
  EXPECT_EQ(MessagesAt("exists(records, if(A = 3, true, " + divides + "))", {3, 2}), divided);
  EXPECT_EQ(MessagesAt("forall(records, if(A = 3, false, not(" + divides + ")))", {3, 2}), divided);
  // Special conditions decide nothing; an undecided answer takes their code.
  RunRows({
      {{3, 2}, "exists(records, if(A = 1, null, false))", "boolean@-2 "},
      {{3, 2}, "exists(records, if(A = 1, null, A = 3))", "boolean True"},
      {{3, 2}, "forall(records, if(A = 1, null, true))", "boolean@-2 "},
      {{3, 2}, "forall(records, if(A = 1, null, A = 2))", "boolean False"},
  });
}

// A node scope that finds no node is still one element, the null node, and the condition is read
// there; a value that is no node is refused.
TEST_F(KivListPredicatesOverTree, ANodeScopeWithoutANodeIsTheNullNode) {
  RunRows({
      {{2, 0}, "exists(prev, true)", "boolean True"},
      {{2, 0}, "forall(prev, false)", "boolean False"},
      {{2, 0}, "exists(prev, isfirstnodeinlevel)", "boolean False"},
      {{2, 1}, "exists(prev, isfirstnodeinlevel)", "boolean True"},
      {{2, 0}, "exists(null, true)", "boolean@-3 Error"},
      // The last node's next is the null node, whose pair (-1, false) counts beside (0, true).
      {{2, 1}, "correlation([prev, next], nodeindexinlevel, isfirstnodeinlevel)", "double 1"},
  });
  const std::vector<std::string> messages = MessagesAt("exists(null, true)", {2, 0});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Incompatible types"), std::string::npos) << messages[0];
}

// nr1 and nr2 are set in records 0 to 4 only; pairs with a missing value do not count.
TEST_F(KivListPredicatesOverTree, CorrelationOverTheRecords) {
  RunRows({
      {{2, 0}, "same(correlation(records, nr1, nr2), 0.9416049081101556, 1e-12)", "boolean True"},
      {{2, 0}, "correlation(records, nr1, nr1 * 2 + 1) = 1", "boolean True"},
      // An attribute with itself is exactly 1, not one rounding below.
      {{0, 0}, "correlation(records, A, A) = 1", "boolean True"},
      {{2, 1}, "correlation(records, nr1, nr2)", "double@-2 "},
      {{3, 3}, "correlation(records, nr1, nr2)", "double@-2 "},
      {{3, 1}, "correlation(records, nr1, nr2)", "double@-2 "},
      {{3, 2}, "correlation(records, nr1, Index * 0)", "double@-2 "},
  });
}

// The key of sort is read at each element, a record here, not at the node the list belongs to.
TEST_F(KivListPredicatesOverTree, SortReadsItsKeyAtTheElements) {
  RunRows({{{2, 0}, "listequal(sort(records, double(A)).A, [1, 1, 1, 2, 2, 3, null, null])", "boolean True"}});
}

TEST_F(KivListPredicatesOverTree, PositionsAndEmptinessOfLists) {
  RunRows({
      {{3, 2}, "indexof(3, records.A)", "integer 2"},
      {{3, 0}, "indexof(null, records.A)", "integer 1"},
      {{3, 0}, "indexof(5, records.A)", "integer@-2 "},
      {{3, 3}, "listisempty(records)", "boolean True"},
      {{3, 2}, "listisempty(records)", "boolean False"},
      {{3, 2}, "listisempty(filter(records, A > 3))", "boolean True"},
  });
}

class KivCorrelationFarFromZero : public lu_test::KivTreeFixture {};

// Three points offset by 1e8: the sums of squares of a plain one-pass formula lose every digit of the
// spread, the running co-moments keep them. Exact: 1 / sqrt(1 + 0.01 / 3).
TEST_F(KivCorrelationFarFromZero, KeepsTheDigitsOfTheSpread) {
  Attribute("X", {"100000001", "100000002", "100000003"}, adtDouble);
  Attribute("Y", {"100000001", "100000002.1", "100000003"}, adtDouble);
  MakeView({});
  Build();
  RunRows({
      {{0, 0}, "same(correlation(records, X, Y), 0.9983374884595827, 1e-8)", "boolean True"},
      {{0, 0}, "same(correlation(records, X, Y), 0.998, 5e-4)", "boolean True"},
      {{0, 0}, "same(correlation(records, X - 1e8, Y - 1e8), correlation(records, X, Y), 1e-8)", "boolean True"},
  });
}

}  // namespace
