#include "tables/joins/UJoinGraph.h"

#include "data/UTableJoin.h"
#include "fixtures/tables/TableTesting.h"
#include "tables/joins/UTableLookupInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::IsEmpty;

// Join tables whose lookup trees join leaves over test tables.
class JoinGraph : public lu_test::TableSetFixture {
 protected:
  TTable* T1 = nullptr;
  TTable* T2 = nullptr;
  TTable* T3 = nullptr;
  int32_t NextUid = 0x100;

  void SetUp() override {
    TableSetFixture::SetUp();
    T1 = AddTestTable("T1", TUID(0x10, 1));
    T2 = AddTestTable("T2", TUID(0x10, 2));
    T3 = AddTestTable("T3", TUID(0x10, 3));
  }

  // A join table whose root (a join, or a union) has one leaf per table, in order; leaf i has the
  // path identity (0x77, 16 * the join's UID + i).
  TTableJoin* AddJoin(const std::string& name, const std::vector<TTable*>& leaves, bool unionRoot = false) {
    auto owned = std::make_unique<TTableJoin>();
    owned->FUID = TUID(0x30, static_cast<uint64_t>(NextUid++));
    owned->FName = name;
    auto* join = static_cast<TTableJoin*>(DataSet.AddTableWithoutNode(std::move(owned), true));
    TTableLookupInfo& lookup = join->Lookup();
    lookup.Clear();
    TTableLookupPathEntry& root = lookup.AddPathEntry();
    root.PathLabel = "?Root";
    root.isUnion = unionRoot;
    root.LeftOffset = 1;
    root.RightOffset = leaves.size() > 1 ? 2 : 0;
    for (size_t i = 0; i < leaves.size(); ++i) {
      TTableLookupPathEntry& leaf = lookup.AddPathEntry();
      leaf.PathLabel = i == 0 ? "?L" : "?R";
      leaf.ParentOffset = -static_cast<int32_t>(i + 1);
      leaf.TableName.UID = leaves[i]->UID();
      leaf.PathId = PathOf(*join, i);
    }
    return join;
  }
  TUID PathOf(const TTable& join, size_t leaf) const {
    return TUID(0x77, 16 * join.UID().p2 + leaf);
  }
};

TEST_F(JoinGraph, DownIsCheapAndUpIsDear) {
  TTableJoin* j = AddJoin("J", {T1, T2});
  const TJoinGraph graph(DataSet);
  EXPECT_EQ(graph.ShortestPathCost(j, T1), 1);
  EXPECT_EQ(graph.ShortestPathCost(T1, j), 1000);
  EXPECT_EQ(graph.ShortestPathCost(T1, T2), 1001);
  const TJoinPath path = graph.ShortestPath(T1, T2);
  // Last link first.
  EXPECT_THAT(path.Steps, ElementsAre(TJoinPathStep{j, T2, PathOf(*j, 1)}, TJoinPathStep{T1, j, PathOf(*j, 0)}));
  EXPECT_THAT(graph.TablesOnPath(T1, T2), ElementsAre(T1, j, T2));
}

TEST_F(JoinGraph, SameTableAndUnlinkedTables) {
  AddJoin("J", {T1, T2});
  const TJoinGraph graph(DataSet);
  EXPECT_EQ(graph.ShortestPathCost(T1, T1), 0);
  EXPECT_THAT(graph.ShortestPath(T1, T1).Steps, IsEmpty());
  EXPECT_THAT(graph.TablesOnPath(T1, T1), ElementsAre(T1));
  EXPECT_EQ(graph.ShortestPathCost(T1, T3), -1);
  EXPECT_THAT(graph.ShortestPath(T1, T3).Steps, IsEmpty());
  EXPECT_THAT(graph.TablesOnPath(T1, T3), ElementsAre(T1));
}

TEST_F(JoinGraph, ChainsOverSeveralJoinTables) {
  TTableJoin* j1 = AddJoin("J1", {T1, T2});
  TTableJoin* j2 = AddJoin("J2", {T1, T3});
  // A join over a join table: T1 reaches it through two upward links.
  TTableJoin* j3 = AddJoin("J3", {j1});
  const TJoinGraph graph(DataSet);
  EXPECT_EQ(graph.ShortestPathCost(j1, j2), 1001);
  EXPECT_EQ(graph.ShortestPathCost(T1, j3), 2000);
  EXPECT_THAT(graph.TablesOnPath(T1, j3), ElementsAre(T1, j1, j3));
  EXPECT_EQ(graph.ShortestPathCost(T2, T3), 2002);
  EXPECT_THAT(graph.TablesOnPath(T2, T3), ElementsAre(T2, j1, T1, j2, T3));
}

TEST_F(JoinGraph, DispreferredTablesAreTakenOnlyWithoutAnotherChain) {
  TTableJoin* j1 = AddJoin("J1", {T1, T2});
  TTableJoin* j2 = AddJoin("J2", {T1, T3});
  T1->FDispreferForPropagation = true;
  const TJoinGraph graph(DataSet);
  EXPECT_EQ(graph.ShortestPathCost(T1, j1), 1000000);
  EXPECT_EQ(graph.ShortestPathCost(j1, T1), 1000000);
  EXPECT_EQ(graph.ShortestPathCost(j1, j2), 2000000);
  EXPECT_EQ(graph.ShortestPathCost(j1, T2), 1);
  // Another join over T2 and T3 makes the dispreferred chain unnecessary.
  TTableJoin* j4 = AddJoin("J4", {T2, T3});
  EXPECT_EQ(TJoinGraph(DataSet).ShortestPathCost(j1, j2), 1 + 1000 + 1 + 1000);
  EXPECT_THAT(TJoinGraph(DataSet).TablesOnPath(j1, j2), ElementsAre(j1, T2, j4, T3, j2));
}

TEST_F(JoinGraph, BrokenLinksAndUnionsAddNoEdges) {
  struct TCase {
    const char* name;
    bool breakLeaf;
    bool breakRoot;
    bool unionRoot;
    double cost;
  };
  const TCase cases[] = {
      {"plain", false, false, false, 1},
      {"leaf breaks links", true, false, false, -1},
      {"ancestor breaks links", false, true, false, -1},
      {"union", false, false, true, -1},
  };
  uint64_t next = 0x40;
  for (const TCase& c : cases) {
    // Fresh tables per case, so that the joins of earlier cases link nothing here.
    TTable* a = AddTestTable(std::string("A ") + c.name, TUID(0x10, next++));
    TTable* b = AddTestTable(std::string("B ") + c.name, TUID(0x10, next++));
    TTableJoin* j = AddJoin(std::string("J ") + c.name, {a, b}, c.unionRoot);
    j->Lookup().Entry(0).BreaksLinks = c.breakRoot;
    j->Lookup().Entry(1).BreaksLinks = c.breakLeaf;
    const TJoinGraph graph(DataSet);
    EXPECT_EQ(graph.ShortestPathCost(j, a), c.cost) << c.name;
    EXPECT_EQ(graph.ShortestPathCost(a, j), c.cost < 0 ? -1 : 1000) << c.name;
    // The second leaf does not break links itself; only the root's flag or the union cut it.
    EXPECT_EQ(graph.ShortestPathCost(j, b), c.breakRoot || c.unionRoot ? -1 : 1) << c.name;
    EXPECT_EQ(graph.Edges(j) == nullptr, c.breakRoot || c.unionRoot) << c.name;
  }
}

TEST_F(JoinGraph, LeavesOfMissingTablesAreSkipped) {
  TTableJoin* j = AddJoin("J", {T1, T2});
  j->Lookup().Entry(2).TableName.UID = TUID(0x10, 99);
  const TJoinGraph graph(DataSet);
  EXPECT_EQ(graph.ShortestPathCost(j, T1), 1);
  EXPECT_EQ(graph.ShortestPathCost(j, T2), -1);
  ASSERT_NE(graph.Edges(j), nullptr);
  EXPECT_EQ(graph.Edges(j)->size(), 1u);
}

TEST_F(JoinGraph, EqualCostsKeepTheChainReachedFirst) {
  // A table joined twice gets one link pair per path; the first path stays.
  TTableJoin* twice = AddJoin("Twice", {T3, T3});
  // T1 reaches T2 equally over J1 and J2: the join table first in the data set carries the chain.
  TTableJoin* j1 = AddJoin("J1", {T1, T2});
  TTableJoin* j2 = AddJoin("J2", {T1, T2});
  const TJoinGraph graph(DataSet);
  ASSERT_NE(graph.Edges(twice), nullptr);
  EXPECT_EQ(graph.Edges(twice)->size(), 2u);
  EXPECT_THAT(graph.ShortestPath(twice, T3).Steps, ElementsAre(TJoinPathStep{twice, T3, PathOf(*twice, 0)}));
  EXPECT_EQ(graph.ShortestPathCost(T1, T2), 1001);
  EXPECT_THAT(graph.TablesOnPath(T1, T2), ElementsAre(T1, j1, T2));
  EXPECT_THAT(graph.TablesOnPath(T2, T1), ElementsAre(T2, j1, T1));
  (void)j2;
}

}  // namespace
