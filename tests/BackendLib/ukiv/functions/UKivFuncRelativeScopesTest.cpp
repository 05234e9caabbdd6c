/*
 * Checks the expressions that move from one tree node to another or list nodes: neighbours,
 * children, ancestors, whole levels, categories and records. The first fixture supplies a
 * six-level tree whose shape is verified by the first test, because the later ones name nodes by
 * fixed positions in it. Results are compared as printed text, "node depth:position" with " rN"
 * added for a record, and lists are joined by " | ". Misuse is checked through the messages that
 * an expression leaves at a node. A second fixture builds small trees whose counts or visible
 * records a test then alters before it evaluates.
 */
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "fixtures/kiv/TreeExpressionFixture.h"
#include "tables/UTable.h"
#include "views/UTreeLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::KivTreeRow;
using testing::Contains;
using testing::HasSubstr;

// The result when there is no neighbour or the value is null: code -2 and no message. The trailing
// space belongs to the printed form and is compared too.
const std::string Empty = "Scope@-2 ";
// A failed navigation, code -3, as opposed to the quiet null above. Asking for a child where there
// is none gives this, asking for a sibling past the end does not.
const std::string Error = "Scope@-3 Error";

// One row per node of the level at depth, in level order.
std::vector<KivTreeRow> LevelRows(const std::string& expression, int32_t depth, const std::vector<std::string>& values) {
  std::vector<KivTreeRow> rows;
  // The index in values is the node's position, so a full check of a level needs one text for each
  // of its nodes; a shorter list leaves the last nodes unchecked.
  for (size_t i = 0; i < values.size(); ++i) rows.push_back({{depth, static_cast<int32_t>(i)}, expression, values[i]});
  return rows;
}

// Position is the place within level 5 and record the number in the table. They differ because the
// tree groups the records: position 2 holds record 0 and prints as "node 5:2 r0".
std::string Record(int32_t position, int32_t record) {
  return "node 5:" + std::to_string(position) + " r" + std::to_string(record);
}

class KivRelativeScopes : public lu_test::TreeExpressionFixture {};

// If this test fails, look here first: the expected positions in the other tests of this fixture
// follow from the shape.
TEST_F(KivRelativeScopes, FixtureTreeHasTheCheckedShape) {
  ASSERT_EQ(Tree->LevelCount(), 6);
  std::vector<int32_t> counts;
  for (int32_t depth = 0; depth < 6; ++depth) counts.push_back(Level(depth).LevelNodesCount);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 2, 10, 10, 14}));
  // The number in brackets counts the children of a node, not its records: a(5) has five children
  // but eight records.
  EXPECT_EQ(Describe(2), "a(5) b(5)");
  EXPECT_EQ(Describe(3), "q(1) x(1) y(1) yy(1) z(1) q(1) x(1) y(1) yy(1) z(1)");
  EXPECT_EQ(Describe(5), "6 7 0 1 2 3 4 5 12 11 8 9 10 13");
  std::vector<int32_t> records;
  for (int32_t i = 0; i < 10; ++i) records.push_back(Level(3).RecordCount(i));
  // Nodes 3 and 9 hold no records and serve as the empty nodes of later cases. The first five
  // counts belong to a (2+1+3+0+2 = 8, positions 0 to 7), the other five to b (6, positions 8 to
  // 13).
  EXPECT_EQ(records, (std::vector<int32_t>{2, 1, 3, 0, 2, 1, 1, 3, 1, 0}));
  RunRows({{{5, 2}, "bo1", "boolean True"}, {{5, 13}, "bo2", "boolean True"}, {{5, 3}, "datum", "date 2002-02-02"},
           {{5, 8}, "datum", "date@-2 "}, {{5, 9}, "A", "integer@-2 "}, {{5, 0}, "nr1", "double@-2 "},
           {{5, 5}, "nr2", "double 1.9"}, {{5, 10}, "Index", "integer 8"}});
}

// The record nodes of the navigation checks of the tree-expression suite; A of the nodes found is
// 1, 1, 1, -, null, 4, null, 1, 4, - for firstchild and null, 1, 3, -, 2, 4, null, 3, 4, - for lastchild.
TEST_F(KivRelativeScopes, FirstAndLastChildIncludeEmptyNodesAndFailWithoutChildren) {
  // Adding up the record counts gives the first child: node 4:2 follows nodes with 2 and 1
  // records, so its children are positions 3 to 5. Nodes 4:3 and 4:9 have no children and fail.
  RunRows(LevelRows("firstchild", 4,
                    {Record(0, 6), Record(2, 0), Record(3, 1), Error, Record(6, 4), Record(8, 12), Record(9, 11),
                     Record(10, 8), Record(13, 13), Error}));
  RunRows(LevelRows("lastchild", 4,
                    {Record(1, 7), Record(2, 0), Record(5, 3), Error, Record(7, 5), Record(8, 12), Record(9, 11),
                     Record(12, 10), Record(13, 13), Error}));
  // Node 3:9 has no records and is still the last child of 2:1. A record node has nothing below
  // it, so the same scope fails there.
  RunRows({{{2, 1}, "firstchild", "node 3:5"}, {{2, 1}, "lastchild", "node 3:9"}, {{5, 0}, "firstchild", Error}});
}

TEST_F(KivRelativeScopes, SiblingsStayUnderTheirParent) {
  // The gaps fall where a parent begins: positions 0, 2, 3, 6, 8, 9, 10 and 13 are first records
  // of their parents and have no previous sibling, even though the level has a node before most of
  // them.
  RunRows(LevelRows("prev", 5,
                    {Empty, Record(0, 6), Empty, Empty, Record(3, 1), Record(4, 2), Empty, Record(6, 4), Empty, Empty,
                     Empty, Record(10, 8), Record(11, 9), Empty}));
  RunRows(LevelRows("next", 5,
                    {Record(1, 7), Empty, Empty, Record(4, 2), Record(5, 3), Empty, Record(7, 5), Empty, Empty, Empty,
                     Record(11, 9), Record(12, 10), Empty, Empty}));
  // Node 3:5 is the first child of b, so prev does not step back to 3:4 under a. Node 4:3 is an
  // only child, and the root has no siblings.
  RunRows({{{3, 3}, "next", "node 3:4"}, {{3, 8}, "next", "node 3:9"}, {{3, 5}, "prev", Empty},
           {{0, 0}, "prev", Empty}, {{0, 0}, "next", Empty}, {{4, 3}, "next", Empty}});
}

TEST_F(KivRelativeScopes, NeighboursInLevelCrossParentsAndEndAtTheLevelEnds) {
  // Both lists take the record numbers from the level itself and shift them by one place in
  // opposite directions. At position 2, previnlevel gives "node 5:1 r7" and nextinlevel "node 5:3
  // r1".
  std::vector<std::string> previous{Empty}, following;
  for (int32_t i = 1; i < 14; ++i) previous.push_back(Record(i - 1, Level(5).NRecord[static_cast<uint64_t>(i - 1)].Index));
  for (int32_t i = 1; i < 14; ++i) following.push_back(Record(i, Level(5).NRecord[static_cast<uint64_t>(i)].Index));
  following.push_back(Empty);
  RunRows(LevelRows("previnlevel", 5, previous));
  RunRows(LevelRows("nextinlevel", 5, following));
  // Unlike prev and next, these cross from b to a: 3:5 steps back to 3:4, and 3:4 steps forward to
  // 3:5.
  RunRows({{{3, 5}, "previnlevel", "node 3:4"}, {{3, 4}, "nextinlevel", "node 3:5"}, {{0, 0}, "previnlevel", Empty},
           {{0, 0}, "nextinlevel", Empty}, {{2, 0}, "previnlevel", Empty}, {{2, 1}, "nextinlevel", Empty}});
}

// The values of A read at the nodes found, as the navigation checks of the tree-expression suite
// expect them level by level; "-" is null, which a missing value and a missing node both give.
TEST_F(KivRelativeScopes, NavigationReadsTheValuesOfTheNodesFound) {
  // One character stands for one node, so only single-digit values can be written this way.
  const auto values = [](const std::string& list) {
    std::vector<std::string> printed;
    for (const char c : list) printed.push_back(c == '-' ? "integer@-2 " : std::string("integer ") + c);
    return printed;
  };
  // Nodes 3 and 9 have no first child. The navigation alone is an error there, but reading A
  // through it gives null.
  RunRows(LevelRows("firstchild.A", 4, values("111--4-14-")));
  RunRows(LevelRows("lastchild.A", 4, values("-13-24-34-")));
  RunRows(LevelRows("prev.A", 5, values("-1--12-----1--")));
  RunRows(LevelRows("next.A", 5, values("---23-2----3--")));
  // Along level 5, A reads 1 - 1 1 2 3 - 2 4 - 1 - 3 4. This list is that row moved one place
  // right with a null in front, the next one is moved one place left with a null at the end.
  RunRows(LevelRows("previnlevel.A", 5, values("-1-1123-24-1-3")));
  RunRows(LevelRows("nextinlevel.A", 5, values("-1123-24-1-34-")));
}

TEST_F(KivRelativeScopes, ParentRootAndCurrent) {
  // Position 13 has parent 4:8 and not 4:9, since 4:9 holds no records. The root scope also works
  // at the root, where parent fails.
  RunRows({{{5, 0}, "parent", "node 4:0"}, {{5, 13}, "p", "node 4:8"}, {{1, 0}, "parent", "node 0:0"},
           {{5, 7}, "root", "node 0:0"}, {{0, 0}, "root", "node 0:0"}, {{3, 4}, "current", "node 3:4"}});
  EXPECT_EQ(EvaluateAt("parent", {0, 0}), Error);
  EXPECT_THAT(MessagesAt("parent", {0, 0}), Contains("Already at root level, parent scope not available."));
}

TEST_F(KivRelativeScopes, ChildFindsTheChildByItsLabel) {
  // The search stays among the children of the starting node: 'y' is 3:2 under a and 3:7 under b.
  // A label that no child has gives a null node without failing.
  RunRows({{{0, 0}, "child('')", "node 1:0"}, {{1, 0}, "child('b')", "node 2:1"}, {{2, 0}, "child('y')", "node 3:2"},
           {{2, 1}, "child('y')", "node 3:7"}, {{2, 1}, "child('abc')", "node null"},
           {{3, 3}, "child('1')", "node 4:3"}});
  EXPECT_THAT(MessagesAt("child('x')", {5, 0}),
              Contains("There is no child node under this scope. (This might be a scopeless expression)"));
}

TEST_F(KivRelativeScopes, AncestorIsOnTheLevelOfTheAttribute) {
  // A node that already lies on the level of the attribute is its own ancestor, as 2:1 is for
  // level2.
  RunRows({{{5, 3}, "ancestor(level2)", "node 2:0"}, {{4, 7}, "ancestor(level2)", "node 2:1"},
           {{5, 12}, "ancestor(l3base)", "node 3:7"}, {{2, 1}, "ancestor(level2)", "node 2:1"},
           // Above the attribute's level: the null value, which compares equal to null.
           {{2, 0}, "ancestor(l3base)", "Scope@-2 "}, {{1, 0}, "ancestor(level2) = null", "boolean True"}});
  EXPECT_THAT(MessagesAt("ancestor(1)", {2, 0}), Contains("'Ancestor' function expects an attribute as argument."));
}

TEST_F(KivRelativeScopes, ListScopesYieldTheirNodesInOrder) {
  // A category joins the nodes of one level that share a value, across parents: 3:2 and 3:7 are
  // both y. A record node lists itself as its records, and descendants of a node's own level is
  // the node itself.
  RunRows({{{2, 1}, "children", "node 3:5 | node 3:6 | node 3:7 | node 3:8 | node 3:9"},
           {{3, 3}, "c", "node 4:3"},
           {{3, 2}, "records", Record(3, 1) + " | " + Record(4, 2) + " | " + Record(5, 3)},
           {{3, 3}, "records", "<empty>"},
           {{5, 4}, "records", Record(4, 2)},
           {{1, 0}, "descendants(l3base)",
            "node 3:0 | node 3:1 | node 3:2 | node 3:3 | node 3:4 | node 3:5 | node 3:6 | node 3:7 | node 3:8 | "
            "node 3:9"},
           {{2, 1}, "descendants(level4)", "node 4:5 | node 4:6 | node 4:7 | node 4:8 | node 4:9"},
           {{2, 1}, "descendants(level2)", "node 2:1"},
           {{4, 1}, "wholelevel", "node 4:0 | node 4:1 | node 4:2 | node 4:3 | node 4:4 | node 4:5 | node 4:6 | "
                                  "node 4:7 | node 4:8 | node 4:9"},
           {{3, 2}, "categoryscope", "node 3:2 | node 3:7"},
           {{3, 9}, "categoryscope", "node 3:4 | node 3:9"},
           {{2, 1}, "children.records",
            Record(8, 12) + " | " + Record(9, 11) + " | " + Record(10, 8) + " | " + Record(11, 9) + " | " +
                Record(12, 10) + " | " + Record(13, 13)},
           {{4, 2}, "records.A", "integer 1 | integer 2 | integer 3"}});
  // The value is just an empty list; that the record level has no children is told by a message,
  // which a later test checks.
  EXPECT_EQ(EvaluateAt("children", {5, 0}), "<empty>");
}

// A record node has no category and no children: categoryscope fails there and gives no element, and
// what reads it gives no element or the error, inside nooptimize as written (filter with a true
// condition is optimized away as written and runs inside nooptimize).
TEST_F(KivRelativeScopes, ScopesAtRecordNodes) {
  // Two kinds of empty differ once they are aggregated: count(children) is 0 because the list is
  // validly empty, while count(categoryscope) is an error because the scope itself failed.
  // Stepping to the parent first makes the category available again.
  RunRows({{{5, 0}, "categoryscope", "<empty>"},
           {{5, 13}, "categoryscope", "<empty>"},
           {{5, 0}, "categoryscope.A", "<empty>"},
           {{5, 7}, "categoryscope.records", "<empty>"},
           {{5, 7}, "filter(categoryscope, true)", "<empty>"},
           {{5, 0}, "count(categoryscope)", "integer@-3 Error"},
           {{5, 0}, "sum(categoryscope.A)", "integer@-3 Error"},
           {{5, 0}, "first(categoryscope)", Error},
           {{5, 0},
            "parent.categoryscope",
            "node 4:0 | node 4:1 | node 4:2 | node 4:3 | node 4:4 | node 4:5 | node 4:6 | node 4:7 | node 4:8 | "
            "node 4:9"},
           {{5, 0}, "children", "<empty>"},
           {{5, 0}, "descendants(level4)", "<empty>"},
           {{5, 0}, "count(children)", "integer 0"},
           {{5, 0}, "records", Record(0, 6)},
           {{5, 0}, "lastchild", Error}});
  for (const std::string text : {"categoryscope", "nooptimize(categoryscope)"}) {
    EXPECT_THAT(MessagesAt(text, {5, 0}), Contains("\"WholeCategory\" is not defined on tiles level.")) << text;
  }
}

TEST_F(KivRelativeScopes, AllRecordsIsEveryRecordOfTheTableAnywhere) {
  std::string all;
  // The nodes carry depth 0 and a position equal to the record number, since they come from the
  // table's own record level and not from the tree.
  for (int32_t r = 0; r < 14; ++r) all += (r > 0 ? " | node 0:" : "node 0:") + std::to_string(r) + " r" + std::to_string(r);
  RunRows({{{0, 0}, "allrecords", all}, {{5, 9}, "allrecords", all}, {{3, 3}, "allrecords(T.level2)", all}});
  // The same level object has to survive a change of the record count and follow it: after the
  // count is set to 3 the list stops at r2.
  TTreeLevel* level = RecordLevelOf(*Table);
  Table->Records = 3;
  EXPECT_EQ(RecordLevelOf(*Table), level) << "compiled expressions keep the level";
  EXPECT_EQ(EvaluateAt("allrecords", {0, 0}), "node 0:0 r0 | node 0:1 r1 | node 0:2 r2");
}

TEST_F(KivRelativeScopes, MessagesOfTheTypeDetermination) {
  struct Case {
    lu_test::KivTreeNode Node;
    std::string Expression;
    std::string Message;
  };
  const std::vector<Case> cases{
      {{5, 0}, "children", "Already at record level, this level has no children."},
      {{2, 0}, "categoryscope", "Uses categoryscope without categorycache."},
      {{5, 0}, "categoryscope", "\"WholeCategory\" is not defined on tiles level."},
      {{2, 0}, "descendants(1)", "'Descendants' function expects an attribute as argument."},
      {{2, 0}, "descendants(level4, A)", "'Descendants' function expects a constant as second argument."},
      {{2, 0}, "ismember(children, 1)", "List encountered where a scalar was expected."},
      {{2, 0}, "ismember(allrecords, 1)", "List encountered where a scalar was expected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Expression);
    // Other messages may accompany the expected one, but its text has to match in full.
    EXPECT_THAT(MessagesAt(c.Expression, c.Node), Contains(c.Message));
  }
}

// Evaluated for no record, as an expression outside a tree is, the scopes have no node to start from;
// current and allrecords need none.
TEST_F(KivRelativeScopes, ScopesOutsideATreeAskForAllRecords) {
  for (const std::string text : {"parent", "prev", "firstchild", "root", "children", "wholelevel", "records"}) {
    auto kiv = CompileAt(text);
    kiv->EvaluateForRecord(-1, false, &NoDependencyTracking);
    // Each scope gets a newly compiled expression, so an error left by one cannot satisfy the
    // check of the next.
    EXPECT_TRUE(kiv->Errors.Contains("No node available, consider using 'allrecords'.")) << text;
  }
  for (const std::string text : {"current", "allrecords"}) {
    auto kiv = CompileAt(text);
    kiv->EvaluateForRecord(-1, false, &NoDependencyTracking);
    EXPECT_TRUE(kiv->Errors.empty()) << text;
  }
}

TEST_F(KivRelativeScopes, EachScopeNamesTheScopesItNeeds) {
  using Scopes = TKivAvailableScopesSet;
  const Scopes none;
  // A set with the single bit of ssTreePartial, shifted to the place of its enum value.
  const Scopes partial = Scopes::FromBits(1u << TKivAvailableScopes(ssTreePartial).ToInt());
  struct Case {
    std::string Expression;
    Scopes Allowed;
    std::string Message;
  };
  // The first eight scopes are refused even with ssTreePartial and so need more than it; the other
  // eight are refused when nothing is allowed. The wording differs between scopes ("Next",
  // "Records", "the \"scope\" scope") and is compared as it is.
  const std::vector<Case> refused{
      {"parent", partial, "Use of \"parent\" scope not allowed here."},
      {"ancestor(level2)", partial, "Use of \"ancestor\" scope not allowed here."},
      {"child('a')", partial, "Use of \"child\" scope not allowed here."},
      {"previnlevel", partial, "Use of \"previnlevel\" scope not allowed here."},
      {"lastchild", partial, "Use of \"lastchild\" scope not allowed here."},
      {"children", partial, "Use of \"children\" scope not allowed here."},
      {"wholelevel", partial, "Use of \"wholelevel\" scope not allowed here."},
      {"categoryscope", partial, "Use of \"categoryscope\" scope not allowed here."},
      {"prev", none, "Use of \"prev\" scope not allowed here."},
      {"descendants(level2)", none, "Use of \"descendants\" scope not allowed here."},
      {"next", none, "Use of \"Next\" scope not allowed here."},
      {"nextinlevel", none, "Use of \"nextinlevel\" scope not allowed here."},
      {"firstchild", none, "Use of \"firstchild\" scope not allowed here."},
      {"records", none, "Use of \"Records\" scope not allowed here."},
      {"current", none, "Use of the \"scope\" scope not allowed here."},
      {"allrecords", none, "\"AllRecords\" scope not allowed here."},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.Expression);
    EXPECT_THAT(MessagesAt(c.Expression, {2, 0}, c.Allowed), Contains(c.Message));
  }
  // These were refused with the empty set and must run with ssTreePartial alone. Only the fact
  // that they are evaluated is checked, not the result.
  for (const std::string allowed : {"prev", "next", "nextinlevel", "firstchild", "records", "descendants(level2)"})
    EXPECT_NE(EvaluateAt(allowed, {2, 0}, partial), "<not evaluated>") << allowed;
  // The root scope asks for no permission and works with the empty set.
  EXPECT_EQ(EvaluateAt("root", {2, 0}, none), "node 0:0");
}

// Six records: Region a (records 0, 1, 3) and b (2, 4, 5), City below it, then the records.
class KivRecordsOfTrees : public lu_test::KivTreeFixture {
 protected:
  // Prepares the attributes only; each test makes its own view, as the number of levels differs
  // between them.
  void SetUp() override {
    KivTreeFixture::SetUp();
    Region = Attribute("Region", {"a", "a", "b", "a", "b", "b"});
    City = Attribute("City", {"k", "l", "k", "k", "m", "k"});
  }
  TAttributePlain* Region = nullptr;
  TAttributePlain* City = nullptr;
};

TEST_F(KivRecordsOfTrees, UnsortedTreeIsAnErrorOfTheNode) {
  MakeView({Region});
  Build();
  // The counts must be in memory before they can be overwritten. Node 1, Region b, then claims 4
  // leaves while it has three records (2, 4 and 5).
  Level(1).NLeafCount.EnsureInMemory();
  Level(1).NLeafCount.WritableData()[1] = 4;
  // The count of node 0 is untouched, so its records are still listed; the mismatch is reported
  // only at the node that has it.
  EXPECT_EQ(EvaluateAt("records", {1, 0}), "node 2:0 r0 | node 2:1 r1 | node 2:2 r3");
  EXPECT_THAT(MessagesAt("records", {1, 1}), Contains(HasSubstr("tree is not sorted")));
}

TEST_F(KivRecordsOfTrees, FastChartTreeTakesTheRecordsOfTheCategoryFromTheTable) {
  MakeView({Region});
  Build();
  // The tree admits what its visible-data item shows; here the item hides record 3 only from records.
  TTableItemPropagatedSelectedRecords visible;
  // Set after Build, so the tree itself still covers all six records and the exclusion acts only
  // when records are listed.
  visible.SetFilterExclusion(3, 1);
  Tree->FSelectedRecords = &visible;
  Tree->MarkFastChartTree();
  // Region a has records 0, 1 and 3, and 3 is hidden. The nodes print as "0:record" because they
  // come from the table's record level; in an ordinary tree of this view they would be on level 2.
  EXPECT_EQ(EvaluateAt("records", {1, 0}), "node 0:0 r0 | node 0:1 r1");
  EXPECT_EQ(EvaluateAt("records", {1, 1}), "node 0:2 r2 | node 0:4 r4 | node 0:5 r5");
  EXPECT_EQ(EvaluateAt("records", {0, 0}), "node 0:0 r0 | node 0:1 r1 | node 0:2 r2 | node 0:4 r4 | node 0:5 r5");
}

TEST_F(KivRecordsOfTrees, FastChartTreeRefusesRecordsBelowItsFirstLevel) {
  MakeView({Region, City});
  Build();
  Tree->MarkFastChartTree();
  // With two attributes the City nodes are on level 2, below the root and the Region level, where
  // a fast chart tree still answers.
  EXPECT_THAT(MessagesAt("records", {2, 0}),
              Contains("Records are only available on the first two levels of a fast chart tree."));
}

// A variable that holds a record node is typed at the records level, where rownumber is defined.
TEST_F(KivRelativeScopes, MembersOfANodeInAVariableAreReadAtItsLevel) {
  // Node 2:0 is a, with records 0 to 7, and 0 + 1 + ... + 7 = 28. The variable is set anew for
  // each record; a single row number kept for all eight would give another sum.
  RunRows({{{2, 0}, "sum(records.(var x := current; (x).rownumber))", "integer 28"}});
}

}  // namespace
