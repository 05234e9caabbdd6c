// The graph along which filters and selections travel between tables: which join tables a table
// links to, the cost of the cheapest chain, and tables dispreferred for propagation, which make
// chains through them expensive without cutting them.
#include "application/document/UApplication.h"
#include "data/UTableEdit.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/joins/UJoinGraph.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <algorithm>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestTableGraph {

// The fixture's join edits give the join tables their expressions.
struct MyTester : TTester {
  TTable* Table(const std::string& name) { return FindTable(nullptr, name); }

  static bool HasEdge(const TJoinGraph& graph, TTable* from, TTable* to) {
    const std::vector<TJoinGraphEdge>* edges = graph.Edges(from);
    return edges != nullptr &&
           std::any_of(edges->begin(), edges->end(), [to](const TJoinGraphEdge& edge) { return edge.Target == to; });
  }

  int32_t Cost(TTable* from, TTable* to) {
    const TJoinGraph graph(FApplication->MultiDataSet());
    return static_cast<int32_t>(graph.ShortestPathCost(from, to));
  }

  void TestPropagation() {
    StartTest("Propagation tests");
    NewApplication();
    TTable* t1 = CreateEditTable("T1", {});
    AddDataAttribute(t1, "A1", {"1", "2", "3", "4"}, adtInteger);
    for (const char* name : {"J1", "J2", "J3", "J4"}) CreateJoinTable(name);
    EditJoin("J1", "T1 where true");
    EditJoin("J2", "T1 where true");
    EditJoin("J3", "J2 where true");
    EditJoin("J4", "J1 inner join J3 on J1.A1 = J3.A1");
    TTable* j1 = Table("J1");
    TTable* j2 = Table("J2");
    TTable* j3 = Table("J3");
    TTable* j4 = Table("J4");

    StartSubTest("Check table graph");
    {
      const TJoinGraph graph(FApplication->MultiDataSet());
      Check(HasEdge(graph, t1, j1));
      Check(HasEdge(graph, t1, j2));
      Check(!HasEdge(graph, t1, j3));
      Check(HasEdge(graph, j3, j4));
      Check(HasEdge(graph, j1, j4));
      Check(graph.ShortestPath(j2, j4).Cost >= 0);
      Check(graph.ShortestPath(t1, j3).Cost >= 0);
      CheckEqualNumber(static_cast<int32_t>(graph.ShortestPathCost(t1, j4)), 2000, "");
    }

    StartSubTest("Check prevent propagation");
    j1->FDispreferForPropagation = true;
    CheckEqualNumber(Cost(t1, j4), 3000, "");

    StartSubTest("Check propagation works even if is disprefered");
    j3->FDispreferForPropagation = true;
    CheckEqualNumber(Cost(t1, j4), 2000000, "");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestPropagation(); });
}

}  // namespace DudizezAzevoz::UTestTableGraph
