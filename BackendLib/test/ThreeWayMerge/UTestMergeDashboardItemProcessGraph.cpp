// Merges of process-graph dashboard items: created on one side or both, a setting of their graph
// changed on one side, the other or both, and their table changed next to a move of the item.
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "merge/UMergeConflict.h"
#include "processmining/UMinedGraph.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeDashboardItemProcessGraph {

// Runs table-driven checks of three-way merges of a process-graph item on dashboard D1. Each row
// of Cases pairs small deferred edits with the item lists and values expected in base, mine,
// theirs and merged. Run hands a row to MergeEditsOnD1, then compares the conflicts and, where the
// row asks for it, resolves everything as mine and as theirs. The edits and checks are closures
// that find view2 by name when they are called, so the same closure serves whichever version is
// current at that moment.
void RunTests(TTestRunner& runner);

namespace {

using TEdit = std::function<void()>;
using TList = std::vector<std::string>;

// One sub-test; an empty edit is not made, and a base edit is copied to mine and theirs first. The
// checks run on merged with D1 active.
struct TCase {
  std::string Name;
  TEdit Base;
  TEdit Mine;
  TEdit Theirs;
  // Expected items of D1 in each version, written as name:position, such as "view2:left". Run
  // passes the four lists on in this order.
  TList BaseList, MineList, TheirsList, MergedList;
  TEdit MergedCheck;
  // Not compared when absent.
  std::optional<std::vector<std::type_index>> Conflicts;
  // Resolved all as mine and as theirs when set.
  TEdit AllMine;
  TEdit AllTheirs;
};

class MyTester : public MergeTester {
 public:
  void TestDashboardItemProcessGraph() {
    BaseVariant = ttT1J1J2;
    NewApplication(nullptr);
    StartTest("Process Graph dashboard items");
    for (const TCase& row : Cases()) Run(row);
  }

 private:
  // The cast gives null both for a missing item and for an item of another type, so callers can't
  // tell the two apart.
  TDashboardItemProcessGraph* Graph(const std::string& name) {
    return dynamic_cast<TDashboardItemProcessGraph*>(FindDashboardItem(name));
  }
  // Fails the test before a null pointer can be dereferenced, which is why the setting edits and
  // checks below go through it.
  TDashboardItemProcessGraph* View2() {
    TDashboardItemProcessGraph* graph = Graph("view2");
    CheckNotNull(graph, "DashboardItem has wrong type");
    return graph;
  }

  // The name is captured by value because the closure outlives the argument, often a temporary
  // string.
  TEdit IsGraph(const std::string& name) {
    return [this, name] { Check(Graph(name) != nullptr, "DashboardItem has wrong type"); };
  }
  // Checks the type straight after creation, so a wrong item is reported here and not as a merge
  // failure later.
  TEdit Create(const std::string& name, TDashboardItemType position) {
    return [this, name, position] {
      NewItem("processgraph", name, "");
      ChangePosition(name, PositionName(position));
      IsGraph(name)();
    };
  }
  TEdit Move(TDashboardItemType position) {
    return [this, position] { ChangePosition("view2", PositionName(position)); };
  }
  TEdit SetMetric(TEdgeMetric metric) {
    return [this, metric] { View2()->Settings->DefaultEdgeMetricType = metric; };
  }
  // Looks the table up when the edit runs, in the version then being edited. The stored name is
  // cleared so the reference rests on the UID, which is what HasTable compares.
  TEdit SetTable(const std::string& table) {
    return [this, table] {
      View2()->Settings->TableName.UID = FindTable(nullptr, table)->UID();
      View2()->Settings->TableName.Name.clear();
    };
  }
  TEdit HasMetric(TEdgeMetric metric) {
    return [this, metric] { Check(View2()->Settings->DefaultEdgeMetricType == metric); };
  }
  TEdit HasTable(const std::string& table) {
    return [this, table] {
      Check(View2()->Settings->TableName.UID == FindTable(nullptr, table)->UID(), "Table not correct");
    };
  }
  // Chains edits in the given order. Every element must be callable: an empty TEdit inside the
  // list would throw std::bad_function_call, whereas a row may leave a whole edit empty.
  static TEdit Steps(std::vector<TEdit> edits) {
    return [edits] {
      for (const TEdit& edit : edits) edit();
    };
  }

  void Run(const TCase& row) {
    MergeEditsOnD1(row.Name, row.Base, row.Mine, row.Theirs,
                   {row.BaseList, row.MineList, row.TheirsList, row.MergedList}, row.MergedCheck);
    if (row.Conflicts) CheckConflicts(PMerged.get(), *row.Conflicts);
    // The check is wrapped in EditOnD1 because it looks up view2 on the current dashboard. The
    // captured row lives in the vector that the loop in TestDashboardItemProcessGraph iterates
    // over.
    if (row.AllMine) CheckResolveAll(0, [this, &row] { EditOnD1(PMerged.get(), row.AllMine); });
    if (row.AllTheirs) CheckResolveAll(1, [this, &row] { EditOnD1(PMerged.get(), row.AllTheirs); });
  }

  std::vector<TCase> Cases() {
    const std::string c = "view1:center";
    const TList left = {c, "view2:left"};
    const TList top = {c, "view2:top"};
    const TList bottom = {c, "view2:bottom"};
    // The base gets an explicit metric, so emMaxWT in mine and emAvgWT in theirs are both real
    // changes against emFreq.
    const TEdit metricBase = Steps({Create("view2", dtLeftPane), SetMetric(emFreq)});
    const TEdit tableBase = Steps({Create("view2", dtLeftPane), SetTable("T1")});
    // An empty list that is present demands zero conflicts; a row with {} in that place leaves the
    // optional absent and skips the comparison.
    const std::vector<std::type_index> none;
    const std::vector<std::type_index> oneProperty = {typeid(TBasicXMLMergeConflict)};
    // For the row where both sides move the item and change its table: top against bottom is one
    // conflict, J1 against J2 the other.
    const std::vector<std::type_index> twoProperties = {typeid(TBasicXMLMergeConflict), typeid(TBasicXMLMergeConflict)};
    // After a resolution both properties must come from the same side: top with J1 for mine,
    // bottom with J2 for theirs.
    const auto itemsAndTable = [this](const TList& items, const std::string& table) {
      return [this, items, table] {
        CheckDashboardItems(D1.Merged, items);
        HasTable(table)();
      };
    };
    return {
        {"Create Process Graph dashboard item in mine",
         {},
         Create("view2", dtLeftPane),
         {},
         {c},
         left,
         {c},
         left,
         IsGraph("view2"),
         none,
         {},
         {}},
        {"Create Process Graph dashboard item in both",
         {},
         Create("view2", dtLeftPane),
         Create("view3", dtTopPane),
         {c},
         left,
         {c, "view3:top"},
         {c, "view2:left", "view3:top"},
         Steps({IsGraph("view2"), IsGraph("view3")}),
         none,
         {},
         {}},
        {"Edit Process Graph dashboard item in mine",
         metricBase,
         SetMetric(emMaxWT),
         {},
         left,
         left,
         left,
         left,
         HasMetric(emMaxWT),
         none,
         {},
         {}},
        {"Edit Process Graph dashboard item in theirs",
         metricBase,
         Move(dtTopPane),
         SetMetric(emAvgWT),
         left,
         top,
         left,
         top,
         HasMetric(emAvgWT),
         none,
         {},
         {}},
        {"Conflicting Edit Process Graph dashboard item", metricBase, SetMetric(emMaxWT),
         Steps({SetMetric(emAvgWT), Move(dtTopPane)}), left, left, top, top, HasMetric(emMaxWT), oneProperty,
         HasMetric(emMaxWT), HasMetric(emAvgWT)},
        {"Change Process Graph dashboard item table in mine",
         tableBase,
         SetTable("J1"),
         Move(dtTopPane),
         left,
         left,
         top,
         top,
         HasTable("J1"),
         {},
         {},
         {}},
        {"Change Process Graph dashboard item table in theirs",
         tableBase,
         Move(dtTopPane),
         SetTable("J1"),
         left,
         top,
         left,
         top,
         HasTable("J1"),
         {},
         {},
         {}},
        {"Change Process Graph dashboard item table in both",
         tableBase,
         Steps({Move(dtTopPane), SetTable("J1")}),
         Steps({Move(dtBottomPane), SetTable("J2")}),
         left,
         top,
         bottom,
         top,
         {},
         twoProperties,
         itemsAndTable(top, "J1"),
         itemsAndTable(bottom, "J2")},
    };
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestDashboardItemProcessGraph});
}

}  // namespace DudizezAzevoz::UTestMergeDashboardItemProcessGraph
