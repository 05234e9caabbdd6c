/*
 * Checks the passes that add or drop nodes on tree levels, and the pass that sets the direction of
 * each node's children. The tests before the last group link levels by hand through TLinkedLevels,
 * set switches on a level, run a pass and read the arrays it has written: parents, value indexes,
 * keep flags or directions. The last group runs the passes on trees from a full build, where
 * Regroup follows a dropping pass to restore the hierarchy. The passes change a tree in place, so
 * table-driven tests make a new one for each row.
 */
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "fixtures/views/TreeInvariants.h"
#include "model/UDependencyCallback.h"
#include "ukiv/UKiv.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// One grouping level below the top: each node's parent and value.
struct TLevelRows {
  // Indexes into the level directly above. The node count of the level is taken from this list
  // alone, so Values must have the same length.
  std::vector<int32_t> Parents;
  std::vector<TValueIndex> Values;
};

// Levels as a finished build leaves them: one top node, the given grouping levels, and a records level
// with one record per node of the deepest grouping level (record i under node i). Child and leaf
// counts follow from the parents.
class TLinkedLevels {
 public:
  // Owns the levels, top first and records last. Up, Down and Bottom are plain pointers into this
  // list, so no level may be removed or used after it is gone.
  std::vector<std::unique_ptr<TTreeLevel>> Levels;

  // Each parent index must exist on the level above, because CountChildren uses it unchecked to
  // index its arrays.
  explicit TLinkedLevels(const std::vector<TLevelRows>& groups) {
    Levels.push_back(TTreeLevel::OfRecords({}));
    // Nothing is above the top node, hence parent -1. It is written by hand because OfRecords gets
    // an empty list here.
    Levels[0]->NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{-1});
    Levels[0]->NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>{-1});
    Levels[0]->LevelNodesCount = 1;
    for (const TLevelRows& rows : groups) {
      Levels.push_back(TTreeLevel::OfRecords({}));
      TTreeLevel& level = *Levels.back();
      level.NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(rows.Parents));
      level.NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>(rows.Values));
      level.LevelNodesCount = static_cast<int32_t>(rows.Parents.size());
    }
    // Must be read before the records level is appended, as Levels.back() is a different level
    // afterwards. If the deepest grouping level has no nodes, this is 0 and the records level
    // stays empty too.
    const int32_t deepest = Levels.back()->LevelNodesCount;
    std::vector<int32_t> records(static_cast<size_t>(deepest));
    for (int32_t i = 0; i < deepest; ++i) records[static_cast<size_t>(i)] = i;
    Levels.push_back(TTreeLevel::OfRecords(records));
    // The same numbers serve as records and as parent indexes, which makes record i the only child
    // of node i.
    Levels.back()->NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(records));
    // Linking waits until the list is complete, because Down and Bottom point at levels that are
    // appended later.
    for (size_t d = 0; d < Levels.size(); ++d) {
      Levels[d]->Up = d > 0 ? Levels[d - 1].get() : nullptr;
      Levels[d]->Down = d + 1 < Levels.size() ? Levels[d + 1].get() : nullptr;
      Levels[d]->Bottom = Levels.back().get();
    }
    // Goes from the level above the records up to the top, since a leaf count is the sum of the
    // leaf counts one level down. The condition compares before it decrements, so the body sees 0
    // last and never a wrapped unsigned index.
    for (size_t d = Levels.size() - 1; d-- > 0;) CountChildren(*Levels[d]);
  }
  TTreeLevel& operator[](size_t depth) { return *Levels[depth]; }

  // The nodes of a level from index first on, as {parent, value} pairs.
  static std::vector<std::pair<int32_t, TValueIndex>> Nodes(const TTreeLevel& level, int32_t first) {
    std::vector<std::pair<int32_t, TValueIndex>> nodes;
    for (int32_t i = first; i < level.LevelNodesCount; ++i)
      nodes.emplace_back(level.NParent[static_cast<uint64_t>(i)], level.NValueIndex[static_cast<uint64_t>(i)]);
    return nodes;
  }

 private:
  // One walk over the level below fills all three arrays. For the parents {0, 0, 1, 3, 3} the
  // child counts are 2, 1, 0, 2 and the first children 0, 2, 0, 3. A node without children has 0
  // as its first child, so that entry means something only when the child count is above 0.
  static void CountChildren(TTreeLevel& level) {
    const auto n = static_cast<size_t>(level.LevelNodesCount);
    std::vector<int32_t> counts(n, 0);
    std::vector<int32_t> firsts(n, 0);
    std::vector<int32_t> leaves(n, 0);
    const TTreeLevel& down = *level.Down;
    for (int32_t c = 0; c < down.LevelNodesCount; ++c) {
      const auto p = static_cast<size_t>(down.NParent[static_cast<uint64_t>(c)]);
      if (counts[p]++ == 0) firsts[p] = c;
      // A record counts as one leaf, a group passes on the leaves it holds. The records level is
      // recognised by its null Down, so the links must be set before counting.
      leaves[p] += down.Down == nullptr ? 1 : down.NLeafCount[static_cast<uint64_t>(c)];
    }
    level.NChildCount = TMemoryMappedFileArray<int32_t>(std::move(counts));
    level.NFirstChild = TMemoryMappedFileArray<int32_t>(std::move(firsts));
    level.NLeafCount = TMemoryMappedFileArray<int32_t>(std::move(leaves));
  }
};

using TNodes = std::vector<std::pair<int32_t, TValueIndex>>;

// Two groups G under the top node; parents P under them (p0 and p1 in g0, p2 and p3 in g1) whose
// children D have the values p0: 3 7, p1: 1, p2: none, p3: 5 and the empty value. D's attribute has
// the ten values 0 to 9 and records with the empty value.
class EmptyNodes : public lu_test::AttributeFixture {
 protected:
  // Replaced by each Rebuild, which ends the life of the levels that Parents() and Children()
  // refer to.
  std::unique_ptr<TLinkedLevels> Tree;
  // Both attributes have the values 0 to 9 over eleven records. In the eleventh record Digits has
  // the empty value and Full a second 9, so only Digits has records with the empty value.
  TAttributePlain* Digits = nullptr;
  TAttributePlain* Full = nullptr;

  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(11);
    std::vector<std::string> digits{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    Full = lu_test::AddPlainAttribute(Table, "Full", adtInteger, [&] {
      auto values = digits;
      values.push_back("9");
      return values;
    }());
    // Appended after Full has copied the ten digits, so the empty text reaches Digits alone.
    digits.push_back("");
    Digits = lu_test::AddPlainAttribute(Table, "Digits", adtInteger, digits);
    Rebuild();
  }
  void Rebuild() {
    // The five children take the indexes 0 to 4, so whatever a pass appends starts at index 5,
    // where the tests begin to read. No child names parent 2, which leaves p2 without children and
    // without records.
    Tree = std::make_unique<TLinkedLevels>(std::vector<TLevelRows>{
        {{0, 0}, {0, 1}}, {{0, 0, 1, 1}, {0, 1, 2, 3}}, {{0, 0, 1, 3, 3}, {3, 7, 1, 5, EmptyValueIndex}}});
    Children().DivisionAttribute = Digits;
    // The qualified name is needed because TTreeLevel has a method of the same name that hides
    // this switch. The switch sits on the level that receives the nodes, while the method is
    // called on the level of their parents.
    Children().TViewLevel::AddEmptyNodes = true;
  }
  TTreeLevel& Parents() { return (*Tree)[2]; }
  TTreeLevel& Children() { return (*Tree)[3]; }
};

// The defaults are the settings of the first row, and the other rows name only what differs.
// Expected holds the added nodes in the order they are appended: parent by parent, the empty value
// first, then the values in ascending order.
struct TEmptyNodeCase {
  const char* Name;
  bool ShowOuter = true;
  bool BaseOuterOnWholeView = true;
  bool OnlyOfParent = false;
  bool OnlyInView = true;
  bool Special = true;
  bool EmptyToEmpty = false;
  TNodes Expected;
};

TEST_F(EmptyNodes, RangesAndCandidatesChooseTheMissingValues) {
  const TValueIndex e = EmptyValueIndex;
  // The level holds 1, 3, 5, 7 and the empty value. With these as candidates p0, which has 3 and
  // 7, gets the empty value, 1 and 5, while p2 has no records and is skipped. Without candidates
  // the whole range 0 to 9 counts, so p0 gets nine nodes. A range per parent runs from its own
  // lowest to its own highest value: 3 to 7 for p0, but just 1 for p1, which leaves p1 only the
  // empty value. Over the whole level the range is 1 to 7.
  const TEmptyNodeCase cases[] = {
      {.Name = "outer range, candidates in view",
       .Expected = {{0, e}, {0, 1}, {0, 5}, {1, e}, {1, 3}, {1, 5}, {1, 7}, {3, 1}, {3, 3}, {3, 7}}},
      {.Name = "outer range without candidates",
       .OnlyInView = false,
       .Expected = {{0, e}, {0, 0}, {0, 1}, {0, 2}, {0, 4}, {0, 5}, {0, 6}, {0, 8}, {0, 9},
                    {1, e}, {1, 0}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}, {1, 8}, {1, 9},
                    {3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 6}, {3, 7}, {3, 8}, {3, 9}}},
      {.Name = "range per parent",
       .ShowOuter = false, .BaseOuterOnWholeView = false, .OnlyInView = false,
       .Expected = {{0, e}, {0, 4}, {0, 5}, {0, 6}, {1, e}}},
      {.Name = "range per parent, no special nodes: 3 and 7 give 4, 5 and 6",
       .ShowOuter = false, .BaseOuterOnWholeView = false, .OnlyInView = false, .Special = false,
       .Expected = {{0, 4}, {0, 5}, {0, 6}}},
      {.Name = "range over the whole level",
       .ShowOuter = false, .OnlyInView = false, .Special = false,
       .Expected = {{0, 1}, {0, 2}, {0, 4}, {0, 5}, {0, 6}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7},
                    {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 6}, {3, 7}}},
      {.Name = "only values of the parent's siblings; the empty value is no candidate in g0",
       .OnlyOfParent = true,
       .Expected = {{0, 1}, {1, 3}, {1, 7}}},
      {.Name = "empty parent with AddEmptyToEmpty",
       .EmptyToEmpty = true,
       .Expected = {{0, e}, {0, 1}, {0, 5}, {1, e}, {1, 3}, {1, 5}, {1, 7},
                    {2, e}, {2, 1}, {2, 3}, {2, 5}, {2, 7}, {3, 1}, {3, 3}, {3, 7}}},
      {.Name = "empty parent with AddEmptyToEmpty, only of parent: g1 offers 5 and the empty value",
       .OnlyOfParent = true, .EmptyToEmpty = true,
       .Expected = {{0, 1}, {1, 3}, {1, 7}, {2, e}, {2, 5}}},
  };
  for (const TEmptyNodeCase& row : cases) {
    SCOPED_TRACE(row.Name);
    Rebuild();
    Children().ShowOuterEmptyNodes = row.ShowOuter;
    Children().BaseOuterOnWholeView = row.BaseOuterOnWholeView;
    Children().AddOnlyEmptyNodesOfParent = row.OnlyOfParent;
    Children().AddOnlyEmptyNodesinView = row.OnlyInView;
    Children().AddSpecialEmptyNodes = row.Special;
    // Unlike the switches above, this one is read from the level of the parents.
    Parents().AddEmptyToEmpty = row.EmptyToEmpty;
    // Starting at 7 instead of 0 shows that the pass adds to the caller's count and does not
    // overwrite it.
    int64_t count = 7;
    const int32_t added = Parents().AddEmptyNodes(count);
    EXPECT_EQ(TLinkedLevels::Nodes(Children(), 5), row.Expected);
    EXPECT_EQ(added, static_cast<int32_t>(row.Expected.size()));
    EXPECT_EQ(count, 7 + added);
    // An added node needs an entry in each per-node array. An array that was not extended would be
    // read past its end by later passes.
    EXPECT_EQ(Children().NParent.size(), Children().NValueIndex.size());
    EXPECT_EQ(Children().NLeafCount.size(), static_cast<uint64_t>(Children().LevelNodesCount));
  }
}

// The ranges are those of the row "range per parent", so p0 gets 4, 5 and 6. Full has no record
// with the empty value, and therefore neither p0 nor p1 gets an empty node.
TEST_F(EmptyNodes, TheEmptyValueNeedsRecordsWithIt) {
  Children().DivisionAttribute = Full;
  Children().ShowOuterEmptyNodes = false;
  Children().BaseOuterOnWholeView = false;
  Children().AddOnlyEmptyNodesinView = false;
  int64_t count = 0;
  Parents().AddEmptyNodes(count);
  EXPECT_EQ(TLinkedLevels::Nodes(Children(), 5), (TNodes{{0, 4}, {0, 5}, {0, 6}}));
}

TEST_F(EmptyNodes, WithoutAttributeOnlyParentsWithoutChildrenGetTheEmptyNode) {
  // Without an attribute there is no range of values to fill, which leaves the empty value as the
  // one candidate. The first call adds nothing, so the second works on the same tree with only
  // AddEmptyToEmpty changed.
  Children().DivisionAttribute = nullptr;
  int64_t count = 0;
  EXPECT_EQ(Parents().AddEmptyNodes(count), 0) << "p2, the only parent without children, has no records";
  Parents().AddEmptyToEmpty = true;
  EXPECT_EQ(Parents().AddEmptyNodes(count), 1);
  EXPECT_EQ(TLinkedLevels::Nodes(Children(), 5), (TNodes{{2, EmptyValueIndex}}));
  EXPECT_EQ(count, 1);
}

// The top level takes no candidate mode and its node is never skipped, even without records.
TEST_F(EmptyNodes, TheTopNodeIsNeverSkipped) {
  // The grouping level has no nodes, so the top node has a leaf count of 0, for which p2 is
  // skipped in the tests above. Full lacks the empty value, so exactly the ten digits are added.
  TLinkedLevels tree(std::vector<TLevelRows>{TLevelRows{}});
  tree[1].DivisionAttribute = Full;
  tree[1].TViewLevel::AddEmptyNodes = true;
  int64_t count = 0;
  EXPECT_EQ(tree[0].AddEmptyNodes(count), 10);
  EXPECT_EQ(TLinkedLevels::Nodes(tree[1], 0),
            (TNodes{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}}));
}

TEST_F(EmptyNodes, NothingIsAddedWhereTheLevelDoesNotAsk) {
  struct Row {
    const char* Name;
    bool Asked;
    int32_t Count;
    // Depth 2 is the level of the parents. Depth 3 is the level of the children, whose next level
    // down is the records level.
    size_t ParentDepth;
  };
  const Row rows[] = {
      {"Down level does not ask", false, 0, 2},
      {"count already past the limit", true, MaxEmptyNodes + 1, 2},
      {"Down level is the records level", true, 0, 3},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Rebuild();
    // Switched on for the children and for the records alike, so that in the third row the refusal
    // comes from the level being the records level and not from a switch that is off.
    Children().TViewLevel::AddEmptyNodes = row.Asked;
    (*Tree)[4].TViewLevel::AddEmptyNodes = row.Asked;
    int64_t count = row.Count;
    EXPECT_EQ((*Tree)[row.ParentDepth].AddEmptyNodes(count), 0);
    EXPECT_EQ(count, row.Count);
    EXPECT_EQ(Children().LevelNodesCount, 5);
  }
}

// The limit is checked after each parent: the parent that passes it adds all its nodes, the walk ends
// there, and the count is left past the limit so that the chart reports too many empty nodes.
TEST_F(EmptyNodes, TheLimitStopsAfterTheParentThatPassesIt) {
  struct Row {
    const char* Name;
    int32_t Limit;
    int64_t Count;
    TNodes Expected;
    int64_t ExpectedCount;
  };
  const TValueIndex e = EmptyValueIndex;
  // From 100, p0 adds 3 nodes, p1 adds 4 and p3 adds 3, so the count runs 103, 107, 110. With the
  // limit 104 the count of 103 is not past it, so p1 is still handled as a whole and the walk ends
  // at 107. With the limit 101 it already ends at 103.
  const Row rows[] = {
      {"all fit exactly", 110, 100, {{0, e}, {0, 1}, {0, 5}, {1, e}, {1, 3}, {1, 5}, {1, 7}, {3, 1}, {3, 3}, {3, 7}},
       110},
      {"second parent passes it", 104, 100, {{0, e}, {0, 1}, {0, 5}, {1, e}, {1, 3}, {1, 5}, {1, 7}}, 107},
      {"first parent passes it", 101, 100, {{0, e}, {0, 1}, {0, 5}}, 103},
      {"a count one below the limit", 10, 9, {{0, e}, {0, 1}, {0, 5}}, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Rebuild();
    int64_t count = row.Count;
    Parents().AddEmptyNodes(count, row.Limit);
    EXPECT_EQ(TLinkedLevels::Nodes(Children(), 5), row.Expected);
    EXPECT_EQ(count, row.ExpectedCount);
  }
}

TEST_F(EmptyNodes, TheBuildLimitIsCountedAcrossLevels) {
  // No limit is passed here, so MaxEmptyNodes applies. The three nodes of p0 take the count from
  // two below it to one above it.
  int64_t count = MaxEmptyNodes - 2;
  EXPECT_EQ(Parents().AddEmptyNodes(count), 3) << "the first parent passes the limit";
  EXPECT_GT(count, MaxEmptyNodes);
  EXPECT_EQ(Children().LevelNodesCount, 8);
  // Only the count carried over from the first call stops this one, as p1 and p3 still lack
  // values.
  EXPECT_EQ(Parents().AddEmptyNodes(count), 0) << "a count past the limit adds nothing";
}

// Reads one flag per node, so NKeep must be filled. A pass that has nothing to drop may leave it
// empty, which has to be checked before calling this.
std::vector<int32_t> Kept(const TTreeLevel& level) {
  std::vector<int32_t> kept;
  for (int32_t i = 0; i < level.LevelNodesCount; ++i)
    if (level.NKeep[static_cast<uint64_t>(i)] != 0) kept.push_back(i);
  return kept;
}

// Four top-level groups of one record each; record i has the value i of V.
class VisibilityFilter : public lu_test::AttributeFixture {
 protected:
  std::unique_ptr<TLinkedLevels> Tree;

  void SetUp() override {
    AttributeFixture::SetUp();
    Plain(adtInteger, {"0", "1", "2", "3"}, "V");
    Rebuild();
  }
  // The new levels carry no filter and no keep flags from the row before. Depth 1 holds the four
  // groups and depth 2 their records.
  void Rebuild() { Tree = std::make_unique<TLinkedLevels>(std::vector<TLevelRows>{{{0, 0, 0, 0}, {0, 1, 2, 3}}}); }
  TTreeLevel& Records() { return (*Tree)[2]; }
  // Compiles the text against the fixture's data set and table, which is how V is found, and
  // switches the filter on. Texts with errors, such as "1 +", pass through here as well.
  void Filter(TTreeLevel& level, const char* text) {
    lu_test::KivOptions options;
    options.DataSet = &DataSet;
    options.Tables = {Table};
    level.UseVisibilityFilterExpression = true;
    level.VisibilityFilterExpressionObj = lu_test::CompileKiv(text, options);
  }
};

TEST_F(VisibilityFilter, FalseResultsDropNodesAndErrorsKeepThem) {
  struct Row {
    const char* Name;
    const char* Filter;  // null: no compiled filter
    bool Use;
    std::vector<int32_t> Kept;
  };
  // In "if(V = 2, error, V = 0)" record 0 gives true and stays, records 1 and 3 give false and are
  // dropped, and record 2 gives an error and stays, hence {0, 2}. Only a clear false drops a node.
  const Row rows[] = {
      {"drops the nodes that give false", "V <> 1", true, {0, 2, 3}},
      {"all true", "V >= 0", true, {0, 1, 2, 3}},
      {"an error result keeps the node", "if(V = 2, error, V = 0)", true, {0, 2}},
      {"a text is no condition: evaluation errors keep every node", "'a'", true, {0, 1, 2, 3}},
      {"a construction error keeps every node", "1 +", true, {0, 1, 2, 3}},
      {"filter switched off", "false", false, {0, 1, 2, 3}},
      {"no compiled filter", nullptr, true, {0, 1, 2, 3}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Rebuild();
    if (row.Filter != nullptr) Filter(Records(), row.Filter);
    // Filter() has just switched the filter on, so the row's own setting must be written after it.
    Records().UseVisibilityFilterExpression = row.Use;
    // Called one level above the records: the pass goes down and filters the levels below as well.
    const bool dropped = (*Tree)[1].ApplyVisibilityFilter(NoDependencyTracking);
    EXPECT_EQ(dropped, row.Kept.size() < 4);
    EXPECT_TRUE(Records().VisibilityFilterApplied);
    // NKeep may be empty when all nodes stay. For such a row the return value above is the check.
    if (!Records().NKeep.empty()) {
      EXPECT_EQ(Kept(Records()), row.Kept);
    }
    // The evaluations leave no error behind that would block the next pass.
    if (Records().VisibilityFilterExpressionObj && row.Kept.size() < 4) {
      // In the row with an error result, record 2 fails while others are dropped, so its error
      // must have been cleared by now.
      EXPECT_TRUE(Records().VisibilityFilterExpressionObj->Errors.empty());
    }
  }
}

TEST_F(VisibilityFilter, ALevelBelowThatDropsLeavesTheLevelToTheNextPass) {
  // Records 2 and 3 fail "V < 2", and that ends the first call before the groups are looked at.
  // The second call returns true for another reason: "false" drops all four groups.
  Filter(Records(), "V < 2");
  Filter((*Tree)[1], "false");
  EXPECT_TRUE((*Tree)[1].ApplyVisibilityFilter(NoDependencyTracking));
  EXPECT_FALSE((*Tree)[1].VisibilityFilterApplied);
  EXPECT_TRUE(Records().VisibilityFilterApplied);
  EXPECT_EQ(Kept(Records()), (std::vector<int32_t>{0, 1}));
  EXPECT_TRUE((*Tree)[1].NKeep.empty()) << "the level was not evaluated yet";
  // The next pass finds the level below applied and filters the level itself.
  EXPECT_TRUE((*Tree)[1].ApplyVisibilityFilter(NoDependencyTracking));
  EXPECT_TRUE((*Tree)[1].VisibilityFilterApplied);
  EXPECT_EQ(Kept((*Tree)[1]), std::vector<int32_t>{});
}

// One top node, one parent with eight children (values 0 to 7), each with two records; one more parent
// with two children keeps both under every cut.
class TopXBinning : public testing::Test {
 protected:
  std::unique_ptr<TLinkedLevels> Tree;

  void SetUp() override {
    // Nodes 0 to 7 belong to the first parent, nodes 8 and 9 to the second. Node i has the nodes
    // 2i and 2i + 1 below it, so their parent entries show where a cut has moved them.
    std::vector<int32_t> middle(8, 0);
    middle.insert(middle.end(), {1, 1});
    std::vector<int32_t> below;
    for (int32_t i = 0; i < 10; ++i) below.insert(below.end(), {i, i});
    std::vector<TValueIndex> values{0, 1, 2, 3, 4, 5, 6, 7, 0, 1};
    Tree = std::make_unique<TLinkedLevels>(
        std::vector<TLevelRows>{{{0, 0}, {0, 1}}, {middle, values}, {below, std::vector<TValueIndex>(20, 0)}});
  }
  TTreeLevel& Binned() { return (*Tree)[2]; }
  std::vector<int32_t> ParentsBelow() {
    const TTreeLevel& below = (*Tree)[3];
    return {below.NParent.begin(), below.NParent.end()};
  }
};

TEST_F(TopXBinning, CutsEachParentsChildrenAndCollectsTheRest) {
  const TValueIndex r = RestValueIndex;
  struct Row {
    const char* Name;
    TMapAttributeType Type;
    bool ShowRest;
    std::vector<int32_t> Kept;
    std::vector<TValueIndex> Values;
    std::vector<int32_t> ParentsBelow;
  };
  // In the first row nodes 4 to 7 have the nodes 8 to 15 below them, and all eight end up under
  // node 4, the rest. In the second row node 5 collects 10 to 15 but is itself not kept, so they
  // will go with it. A dropped node is only flagged: its old value stays in the array, as 6 and 7
  // do here.
  const Row rows[] = {
      {"top 5 with the rest node: 4 kept, the fifth carries children 5 to 8", maTop5, true,
       {0, 1, 2, 3, 4, 8, 9}, {0, 1, 2, 3, r, 5, 6, 7, 0, 1},
       {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 8, 8, 9, 9}},
      {"top 5 without the rest node: the sixth is a dropped rest node", maTop5, false,
       {0, 1, 2, 3, 4, 8, 9}, {0, 1, 2, 3, 4, r, 6, 7, 0, 1},
       {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 5, 5, 8, 8, 9, 9}},
      {"bottom 5 with the rest node: the last 4 kept, the first is the rest", maBottom5, true,
       {0, 4, 5, 6, 7, 8, 9}, {r, 1, 2, 3, 4, 5, 6, 7, 0, 1},
       {0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // The pass overwrites value indexes and parents in place, so each row needs a new tree.
    SetUp();
    Binned().MapAttributeType = row.Type;
    Binned().ShowRestOnTopXBinning = row.ShowRest;
    (*Tree)[1].ApplyTopXBinning();
    EXPECT_EQ(Kept(Binned()), row.Kept);
    EXPECT_EQ(std::vector<TValueIndex>(Binned().NValueIndex.begin(), Binned().NValueIndex.end()), row.Values);
    EXPECT_EQ(ParentsBelow(), row.ParentsBelow);
  }
}

TEST_F(TopXBinning, SpecialNodesAndSmallLevelsAreKept) {
  // Node 5 now has the empty value. It lies behind the cut and still stays as a node of its own,
  // while node 4 becomes the rest and nodes 6 and 7 are dropped.
  std::vector<TValueIndex> values{0, 1, 2, 3, 4, EmptyValueIndex, 6, 7, 0, 1};
  Binned().NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::move(values));
  Binned().MapAttributeType = maTop5;
  // Started on the binned level itself, whereas the test above starts one level higher. The cut is
  // made either way.
  Binned().ApplyTopXBinning();
  EXPECT_EQ(Kept(Binned()), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 8, 9}));
  EXPECT_EQ(Binned().NValueIndex[4], RestValueIndex);
  EXPECT_EQ(Binned().NValueIndex[5], EmptyValueIndex);

  SetUp();
  Binned().MapAttributeType = maTop10;
  Binned().ApplyTopXBinning();
  EXPECT_TRUE(Binned().NKeep.empty()) << "ten nodes on the level are not more than ten";
}

// Without the rest option, a single parent with exactly N + 1 children, the last with records, keeps
// them all: a rest node for one value would hide it for nothing.
TEST(TopXBinningSingleParent, ExactlyOneMoreChildThanTheCutKeepsAll) {
  std::vector<int32_t> below;
  for (int32_t i = 0; i < 6; ++i) below.push_back(i);
  // With eight children the sixth became a dropped rest node in the test above. Here the sixth is
  // also the last, so it stays and keeps its value 5.
  TLinkedLevels tree({{std::vector<int32_t>(6, 0), {0, 1, 2, 3, 4, 5}}, {below, std::vector<TValueIndex>(6, 0)}});
  tree[1].MapAttributeType = maTop5;
  tree[1].ShowRestOnTopXBinning = false;
  tree[1].ApplyTopXBinning();
  EXPECT_EQ(Kept(tree[1]), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(tree[1].NValueIndex[5], 5);
}

TEST(Directions, FollowTheDivideAndDirectionMethods) {
  struct Row {
    const char* Name;
    TDivideMethod DownDivide;
    TDirectionMethod DownDirection;
    TDivideMethod LevelDivide;
    TTransformationMethod Transformation;
    TDirection Expected;
  };
  // Several rows set a losing rule next to the winning one. The Gantt chart wins over
  // dirmVertical, a fixed direction over the polar transformation, and the matrix over
  // trPolarYtoR, which by itself gives dirX. Note that dirmHorizontal results in dirY and
  // dirmVertical in dirX.
  const Row rows[] = {
      {"Gantt chart below", divGanttChart, dirmVertical, divSquarify, trIdentity, TDirection(dirY)},
      {"horizontal", divSquarify, dirmHorizontal, divSquarify, trPolarYtoR, TDirection(dirY)},
      {"vertical", divSquarify, dirmVertical, divSquarify, trPolarXtoR, TDirection(dirX)},
      {"auto on a matrix", divSquarify, dirmAuto, divMatrixSingleVar, trPolarYtoR, TDirection(dirY)},
      {"auto, polar x to r", divSquarify, dirmAuto, divSquarify, trPolarXtoR, TDirection(dirY)},
      {"auto, polar y to r", divSquarify, dirmAuto, divSquarify, trPolarYtoR, TDirection(dirX)},
      {"auto follows the level two above", divSquarify, dirmAuto, divSquarify, trIdentity, TDirection(dirX)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TLinkedLevels tree({{{0, 0}, {0, 1}}, {{0, 1, 1}, {0, 0, 1}}, {{0, 1, 2}, {0, 0, 0}}});
    // Only the top level holds dirX. In the last row the result dirX can thus come from two levels
    // above but not from the level directly above.
    tree[0].FillDirections(dirX);
    tree[1].FillDirections(dirY);
    tree[2].FillDirections(dirY);
    // How a node's children are directed is asked of the level the children are on, so these two
    // are set on level 3, while the matrix and the transformation are set on level 2 itself.
    tree[3].DivideMethod = row.DownDivide;
    tree[3].DirectionMethod = row.DownDirection;
    tree[2].DivideMethod = row.LevelDivide;
    tree[2].TransformationMethod = row.Transformation;
    tree[2].UpdateDirections();
    EXPECT_EQ(std::vector<TDirection>(tree[2].NDirection.begin(), tree[2].NDirection.end()),
              std::vector<TDirection>(3, row.Expected));
    EXPECT_EQ(tree[3].NDirection.size(), 3u);
    EXPECT_TRUE(tree[4].NDirection.empty()) << "the records level has no children to direct";
  }
}

TEST(Directions, TheTopAndTheLevelBelowItStartVertical) {
  // One call on the top also handles the levels below. Neither the top nor level 1 has a level two
  // above to follow, so both begin with dirY.
  TLinkedLevels tree({{{0, 0}, {0, 1}}, {{0, 1, 1}, {0, 0, 1}}});
  tree[0].UpdateDirections();
  EXPECT_EQ(tree[0].NDirection[0], TDirection(dirY));
  EXPECT_EQ(std::vector<TDirection>(tree[1].NDirection.begin(), tree[1].NDirection.end()),
            std::vector<TDirection>(2, TDirection(dirY)));
  EXPECT_EQ(tree[2].NDirection.size(), 3u);
}

// The passes over built trees, with the hierarchy restored by the tree afterwards.
class FiltersOnBuiltTrees : public lu_test::TreeBuildFixture {};

TEST_F(FiltersOnBuiltTrees, EmptyNodesFollowTheirSiblings) {
  // Describe gives each node with its number of children. Group x has 1 and 3 and lacks 2, y has 2
  // and lacks 1 and 3, which makes three added nodes. They show (0), stand behind the siblings
  // that have records, and leave the records level as it was.
  TAttributePlain* group = Attribute("G", {"x", "x", "y"});
  TAttributePlain* digit = Attribute("D", {"1", "3", "2"});
  MakeView({group, digit});
  ViewLevel(2).AddEmptyNodes = true;
  Build();
  EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
  EXPECT_EQ(Describe(1), "x(3) y(3)");
  EXPECT_EQ(Describe(2), "1(1) 3(1) 2(0) 2(1) 1(0) 3(0)");
  EXPECT_EQ(Describe(3), "0 1 2");
  EXPECT_EQ(Tree->FEmptyNodeCount, 3);
}

TEST_F(FiltersOnBuiltTrees, TheEmptyNodeLimitLeavesASoundTreeAndTheMessage) {
  TAttributePlain* group = Attribute("G", {"x", "x", "y"});
  TAttributePlain* digit = Attribute("D", {"1", "3", "2"});
  MakeView({group, digit});
  ViewLevel(2).AddEmptyNodes = true;
  // The tree is made by hand because the count must be close to the limit before BuildTree runs.
  // Group x adds one node and reaches MaxEmptyNodes - 1, then y adds two and ends one past the
  // limit.
  Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Table, nullptr, false);
  Tree->FEmptyNodeCount = MaxEmptyNodes - 2;
  TTreeMapNode root;
  Tree->BuildTree(View.get(), root);
  EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
  EXPECT_EQ(Describe(2), "1(1) 3(1) 2(0) 2(1) 1(0) 3(0)") << "y takes the count past the limit";
  EXPECT_EQ(Tree->GetMessage(NoDependencyTracking), TooManyEmptyNodesMessage);
}

TEST_F(FiltersOnBuiltTrees, TopXBinningKeepsTheRecordsOfTheRest) {
  struct Row {
    const char* Name;
    bool ShowRest;
    std::string Binned;
    std::string Records;
  };
  // With the rest node, e to h are joined and keep their four records. Without it, f, g and h are
  // dropped and the records 5, 6 and 7 go with them.
  const Row rows[] = {
      {"with the rest node", true, "a(1) b(1) c(1) d(1) <-1337>(4)", "0 1 2 3 4 5 6 7"},
      {"without the rest node", false, "a(1) b(1) c(1) d(1) e(1)", "0 1 2 3 4"},
  };
  TAttributePlain* letter = Attribute("A", {"a", "b", "c", "d", "e", "f", "g", "h"});
  MakeView({letter});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Build();
    // Set on the built level, after Build, so the cut is made only by the explicit call below.
    Level(1).MapAttributeType = maTop5;
    Level(1).ShowRestOnTopXBinning = row.ShowRest;
    Level(0).ApplyTopXBinning();
    // The binning only flags nodes and moves children. Regroup then takes the flagged nodes out,
    // so the descriptions below are valid only after it.
    Regroup(true, false);
    EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
    EXPECT_EQ(Describe(1), row.Binned);
    EXPECT_EQ(Describe(2), row.Records);
  }
}

TEST_F(FiltersOnBuiltTrees, DroppedRecordsLeaveTheirGroups) {
  TAttributePlain* group = Attribute("G", {"x", "x", "y"});
  MakeView({group});
  Build();
  lu_test::KivOptions options;
  options.DataSet = &DataSet;
  options.Tables = {Table};
  // Level 2 is the records level here, so the filter judges single records: 0 and 1 have x and
  // stay, 2 has y and goes.
  Level(2).UseVisibilityFilterExpression = true;
  Level(2).VisibilityFilterExpressionObj = lu_test::CompileKiv("G = 'x'", options);
  EXPECT_TRUE(Level(0).ApplyVisibilityFilter(NoDependencyTracking));
  Regroup(true, false);
  EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
  // Regroup with these arguments leaves a group in place that has lost its last record, hence
  // y(0).
  EXPECT_EQ(Describe(1), "x(2) y(0)");
  EXPECT_EQ(Describe(2), "0 1");
}

}  // namespace
