// Merges of the order of a table's attribute list: drags on one side or both, attributes created or
// deleted on one side while the other reorders, and attributes moved into join tables while the other
// side adds uses of them, removes the target table or edits them.
#include "application/document/UApplication.h"
#include "attributes/UAttributeMergeConflict.h"
#include "data/UTableMergeConflict.h"
#include "merge/UMergeConflict.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeAttributeDrags {

// Reorders attributes of T1 in mine and theirs, merges, and compares the resulting order in T1 and
// in the joins built on it. The pure reorderings are rows of a table: each holds edits as
// functions that take the tester, RunOn applies them to one side, and the lists are checked before
// and after the merge. Moves between tables, a removed table and resolutions are written out one
// by one, since they need a second join or steps that do not fit a row. BaseVariant selects the
// tables and is set before each setup.
void RunTests(TTestRunner& runner);

namespace {

using Names = std::vector<std::string>;
using Edit = std::function<void(class MyTester&)>;

// One drag row: the base attributes of T1, the edits of mine and theirs (empty: none) and the lists
// of T1 (and of J1, which shows the same) that mine, theirs and the merge give.
struct TDragRow {
  const char* Name;
  Names Base;
  // Takes the tester as an argument instead of capturing it, so the static functions below can
  // build it without one.
  Edit Mine;
  Edit Theirs;
  Names MineList;
  Names ThrsList;
  Names Merged;
};

class MyTester : public MergeTester {
 public:
  // The drags of one side, each "source before target", in order.
  static Edit Before(std::vector<std::pair<std::string, std::string>> drags) {
    // The drags are captured by value, because the returned function runs long after the argument
    // is gone.
    return [drags](MyTester& tester) {
      // Every drag works on the order the one before it left: {A2, A1} and then {A3, A2} turn A1,
      // A2, A3 into A2, A1, A3 and then A3, A2, A1.
      for (const auto& [source, target] : drags) tester.DragAttributeBefore("T1:" + source, "T1:" + target);
    };
  }
  static Edit Delete(Names names) {
    return [names](MyTester& tester) {
      for (const std::string& name : names) tester.DeleteAttribute("T1:" + name);
    };
  }
  // B1 to B5 after A1, each after the one before, made in theirs directly.
  static void CreateB1ToB5(MyTester& tester) {
    std::string after = "A1";
    for (const std::string name : {"B1", "B2", "B3", "B4", "B5"}) {
      // Anchoring each attribute at the previous one gives B1 to B5 in rising order; with A1 as
      // the anchor throughout, each would push the earlier ones back. They are public because J1
      // must list them too. Theirs is named directly, so this edit fits no other side.
      tester.NewExpressionAttribute(tester.PThrs.get(), "T1:" + after, "1", name, aaPublic);
      after = name;
    }
  }

  void RunOn(TApplication* application, const Edit& edit) {
    // A row gives {} for a side without edits, and calling that empty function would throw.
    if (edit) RunWithApplication(application, [&](TApplication*) { edit(*this); });
  }

  // One expected list serves both tables, so a drag in T1 must show in the join in the same order.
  void CheckT1J1(TMergeVersions<TTable>& t1, TMergeVersions<TTable>& j1, TTable* TMergeVersions<TTable>::*side,
                 const Names& expected) {
    CheckAttributeList(t1.*side, expected);
    CheckAttributeList(j1.*side, expected);
  }

  void TestAttributeDrags() {
    NewApplication(nullptr);
    StartTest("Test drag/drops in attribute list.");
    // In the rows with a deletion, the deletion wins over a drag of the same attribute: A2 moved
    // before A1 on one side and deleted on the other leaves A1, A3.
    const Names abc = {"A1", "A2", "A3"};
    // Attributes created behind another one travel with it: with A1 dragged before A4 and B1 to B5
    // created after A1, the merge gives A2, A3, A1, B1 to B5, A4.
    const Names a4 = {"A1", "A2", "A3", "A4"};
    // Drags of different attributes are combined. In row (2) mine puts C1 before B1 and theirs
    // puts B1 before D1, so the merge has C1 right after A1 and B1 right before D1.
    const Names letters = {"A1", "B1", "A2", "A3", "C1", "A4", "D1", "A5"};
    // When both sides drag the same attribute, mine decides without a conflict: A3 before A1 in
    // mine and before A2 in theirs gives A3, A1, A2. When both put different ones before A1, both
    // drags survive, as A3, A2, A1.
    const std::vector<TDragRow> rows = {
        {"Drag in mine", abc, Before({{"A2", "A1"}}), {}, {"A2", "A1", "A3"}, abc, {"A2", "A1", "A3"}},
        {"Drag in theirs", abc, {}, Before({{"A2", "A1"}}), abc, {"A2", "A1", "A3"}, {"A2", "A1", "A3"}},
        {"Drag in both",
         abc,
         Before({{"A2", "A1"}}),
         Before({{"A2", "A1"}}),
         {"A2", "A1", "A3"},
         {"A2", "A1", "A3"},
         {"A2", "A1", "A3"}},
        {"Create in theirs drag in mine",
         a4,
         Before({{"A4", "A3"}}),
         CreateB1ToB5,
         {"A1", "A2", "A4", "A3"},
         {"A1", "B1", "B2", "B3", "B4", "B5", "A2", "A3", "A4"},
         {"A1", "B1", "B2", "B3", "B4", "B5", "A2", "A4", "A3"}},
        {"Create in theirs drag in mine",
         a4,
         Before({{"A1", "A4"}}),
         CreateB1ToB5,
         {"A2", "A3", "A1", "A4"},
         {"A1", "B1", "B2", "B3", "B4", "B5", "A2", "A3", "A4"},
         {"A2", "A3", "A1", "B1", "B2", "B3", "B4", "B5", "A4"}},
        {"Sorting attributes",
         {"A1", "A2", "A3", "A4", "A5", "B1", "B2", "B3", "B4", "B5"},
         Before({{"A2", "A1"}, {"A3", "A2"}, {"A4", "A3"}, {"A5", "A4"}}),
         Before({{"B2", "B1"}, {"B3", "B2"}, {"B4", "B3"}, {"B5", "B4"}}),
         {"A5", "A4", "A3", "A2", "A1", "B1", "B2", "B3", "B4", "B5"},
         {"A1", "A2", "A3", "A4", "A5", "B5", "B4", "B3", "B2", "B1"},
         {"A5", "A4", "A3", "A2", "A1", "B5", "B4", "B3", "B2", "B1"}},
        {"Sorting attributes (2)",
         letters,
         Before({{"C1", "B1"}}),
         Before({{"B1", "D1"}}),
         {"A1", "C1", "B1", "A2", "A3", "A4", "D1", "A5"},
         {"A1", "A2", "A3", "C1", "A4", "B1", "D1", "A5"},
         {"A1", "C1", "A2", "A3", "A4", "B1", "D1", "A5"}},
        {"Sorting attributes (3)",
         letters,
         Before({{"C1", "B1"}, {"D1", "C1"}}),
         Before({{"B1", "D1"}}),
         {"A1", "D1", "C1", "B1", "A2", "A3", "A4", "A5"},
         {"A1", "A2", "A3", "C1", "A4", "B1", "D1", "A5"},
         {"A1", "D1", "C1", "A2", "A3", "A4", "B1", "A5"}},
        {"Sorting attributes (4)",
         letters,
         Before({{"C1", "B1"}}),
         Before({{"A1", "D1"}}),
         {"A1", "C1", "B1", "A2", "A3", "A4", "D1", "A5"},
         {"B1", "A2", "A3", "C1", "A4", "A1", "D1", "A5"},
         {"C1", "B1", "A2", "A3", "A4", "A1", "D1", "A5"}},
        {"Sorting attributes (5)",
         letters,
         Before({{"C1", "D1"}}),
         Before({{"B1", "C1"}}),
         {"A1", "B1", "A2", "A3", "A4", "C1", "D1", "A5"},
         {"A1", "A2", "A3", "B1", "C1", "A4", "D1", "A5"},
         {"A1", "A2", "A3", "B1", "A4", "C1", "D1", "A5"}},
        {"Conflicting drags",
         abc,
         Before({{"A3", "A1"}}),
         Before({{"A3", "A2"}}),
         {"A3", "A1", "A2"},
         {"A1", "A3", "A2"},
         {"A3", "A1", "A2"}},
        {"Possibly conflicting drags (2)",
         abc,
         Before({{"A2", "A1"}}),
         Before({{"A3", "A1"}}),
         {"A2", "A1", "A3"},
         {"A3", "A1", "A2"},
         {"A3", "A2", "A1"}},
        {"Delete in mine drag in theirs",
         abc,
         Before({{"A2", "A1"}}),
         Delete({"A2"}),
         {"A2", "A1", "A3"},
         {"A1", "A3"},
         {"A1", "A3"}},
        {"Delete in theirs drag in mine",
         abc,
         Delete({"A1", "A2"}),
         Before({{"A1", "A3"}, {"A3", "A1"}}),
         {"A3"},
         {"A2", "A3", "A1"},
         {"A3"}},
        {"Delete in theirs drag in mine (delete all)",
         abc,
         Delete({"A1", "A2", "A3"}),
         Before({{"A1", "A3"}, {"A3", "A1"}}),
         {},
         {"A2", "A3", "A1"},
         {}},
    };
    // The position is needed as well as the row, because the conflict checks below depend on it.
    for (size_t index = 0; index < rows.size(); ++index) {
      const TDragRow& row = rows[index];
      StartSubTest(row.Name);
      BaseVariant = ttT1J1;
      SetupBaseMineTheirs(row.Base, {"D1"});
      RunOn(PMine.get(), row.Mine);
      RunOn(PThrs.get(), row.Theirs);
      // The three inputs are compared before the merge, so an edit that went wrong is not mistaken
      // for a merge result.
      CheckT1J1(T1, J1, &TMergeVersions<TTable>::Base, row.Base);
      CheckT1J1(T1, J1, &TMergeVersions<TTable>::Mine, row.MineList);
      CheckT1J1(T1, J1, &TMergeVersions<TTable>::Thrs, row.ThrsList);
      Merge();
      // The first row leaves the conflicts out; the next two compare them first.
      if (index == 1 || index == 2) CheckConflicts(PMerged.get(), {});
      CheckT1J1(T1, J1, &TMergeVersions<TTable>::Merged, row.Merged);
      if (index > 2) CheckConflicts(PMerged.get(), {});
    }
  }

  void MoveToTable(TApplication* application, const std::string& attribute, const std::string& table) {
    // Attribute and table are both looked up in the given application, so the move stays inside it
    // and no application has to be current.
    ChangeAttributeTable(application, FindAttr(application, attribute),
                         application->MultiDataSet().GetTableByName(table));
  }

  void TestAttributeChangeTable() {
    NewApplication(nullptr);
    StartTest("Move attributes in merges");
    const Names a12 = {"A1", "A2"};

    StartSubTest("Move attributes conflicting, wrong comparison criteria");
    BaseVariant = ttT1J1;
    SetupBaseMineTheirs({"A1", "A2", "A3"}, {"D1"});
    RunOn(PMine.get(), Before({{"A2", "A1"}}));
    RunOn(PThrs.get(), Before({{"A3", "A2"}}));
    CheckAttributeList(T1.Base, {"A1", "A2", "A3"});
    CheckAttributeList(T1.Mine, {"A2", "A1", "A3"});
    CheckAttributeList(T1.Thrs, {"A1", "A3", "A2"});
    CheckAttributeList(J1.Base, {"A1", "A2", "A3"});
    CheckAttributeList(J1.Mine, {"A2", "A1", "A3"});
    CheckAttributeList(J1.Thrs, {"A1", "A3", "A2"});
    Merge();
    // The two drags share A2, as source in mine and as target in theirs. Mine's order is kept,
    // theirs' drag of A3 has no effect, and one warning tells of it.
    CheckAttributeList(T1.Merged, {"A2", "A1", "A3"});
    CheckAttributeList(J1.Merged, {"A2", "A1", "A3"});
    CheckConflicts(PMerged.get(), {typeid(TMergeWarning)});

    StartSubTest("Move attribute in mine, add dependencies in theirs");
    BaseVariant = ttT1J1J2;
    SetupBaseMineTheirs(a12, {"D1"});
    // J2 is built on J1, so after the move A2 is gone from T1 and J1 while J2 still lists it, now
    // as its own attribute.
    MoveToTable(PMine.get(), "T1:A2", "J2");
    NewExpressionAttribute(PThrs.get(), "T1:A2", "A2 + A2", "J1depA2", aaPublic);
    NewExpressionAttribute(PThrs.get(), "T1:A2", "A2 + A2", "J2depA2", aaPublic);
    // Both attributes were created in T1, where A2 can be read, and then moved. One use of A2 thus
    // sits in J1 and one in J2.
    MoveToTable(PThrs.get(), "T1:J1depA2", "J1");
    MoveToTable(PThrs.get(), "T1:J2depA2", "J2");
    Merge();
    for (TTable* table : {T1.Base, J1.Base, J2.Base}) CheckAttributeList(table, a12);
    CheckAttributeList(T1.Mine, {"A1"});
    CheckAttributeList(J1.Mine, {"A1"});
    CheckAttributeList(J2.Mine, a12);
    CheckAttributeList(T1.Thrs, a12);
    CheckAttributeList(J1.Thrs, {"A1", "A2", "J1depA2"});
    CheckAttributeList(J2.Thrs, {"A1", "A2", "J1depA2", "J2depA2"});
    // J1depA2 reads A2 in J1, which A2 would no longer reach from J2, so T1 has to keep it despite
    // mine's move.
    CheckAttributeList(T1.Merged, a12);
    CheckAttributeList(J1.Merged, {"A1", "A2", "J1depA2"});
    // J2 now has two attributes called A2, the one inherited through J1 and the one mine moved
    // here. The inherited one is listed as J1.A2 to tell them apart.
    CheckAttributeList(J2.Merged, {"A1", "J1.A2", "J1depA2", "A2", "J2depA2"});
    CheckEqualText(GetExpression(PMerged.get(), "T1:A2"), "'A2'", "");
    CheckConflicts(PMerged.get(), {typeid(TAttributeMergeConflict), typeid(TMergeWarning)});

    StartSubTest("Move attribute in mine, remove target table in theirs");
    BaseVariant = ttT1J1J2;
    SetupBaseMineTheirs(a12, {"D1"});
    MoveToTable(PMine.get(), "T1:A2", "J2");
    {
      TMultiDataSet& tables = PThrs->MultiDataSet();
      TTable* j2 = tables.GetTableByName("J2");
      // Removing no table would dereference a null pointer.
      CheckNotNull(j2, "");
      tables.RemoveTable(j2, false);
    }
    // The cache still points at the removed table until it is looked up again.
    LookupItems();
    Merge();
    for (TTable* table : {T1.Base, J1.Base, J2.Base}) CheckAttributeList(table, a12);
    CheckAttributeList(T1.Mine, {"A1"});
    CheckAttributeList(J1.Mine, {"A1"});
    CheckAttributeList(J2.Mine, a12);
    // J2 is left out for theirs, because the table no longer exists there.
    CheckAttributeList(T1.Thrs, a12);
    CheckAttributeList(J1.Thrs, a12);
    const Names all = {"T1", "J1", "J2", "Globals"};
    const Names withoutJ2 = {"T1", "J1", "Globals"};
    CheckTableList(PBase.get(), all, false);
    CheckTableList(PMine.get(), all, false);
    CheckTableList(PThrs.get(), withoutJ2, false);
    // Mine's move put A2 into the table that theirs removed, so the merge keeps J2 for now and
    // reports one conflict for the whole table.
    CheckTableList(PMerged.get(), all, false);
    CheckAttributeList(T1.Merged, {"A1"});
    CheckAttributeList(J1.Merged, {"A1"});
    CheckConflicts(PMerged.get(), {typeid(TWholeTableMergeConflict)});
    // Taking mine keeps J2, and with it the moved A2.
    CheckResolveAll(0, [&] {
      CheckTableList(PMerged.get(), all, false);
      CheckAttributeList(T1.Merged, {"A1"});
      CheckAttributeList(J1.Merged, {"A1"});
      CheckAttributeList(J2.Merged, a12);
    });
    // Taking theirs removes J2 and A2 with it: A2 does not return to T1, whose list stays {A1}. J2
    // is not compared, since the table is gone.
    CheckResolveAll(1, [&] {
      CheckTableList(PMerged.get(), withoutJ2, false);
      CheckAttributeList(T1.Merged, {"A1"});
      CheckAttributeList(J1.Merged, {"A1"});
    });

    StartSubTest("Move attribute in mine, edit in theirs");
    BaseVariant = ttT1J1;
    SetupBaseMineTheirs(a12, {"D1"});
    RunOn(PMine.get(), Before({{"A2", "A1"}}));
    // Theirs changes what A2 computes while mine changes where it stands. These are separate
    // properties of one attribute, so the merge below must keep both without a conflict.
    SetExpression(PThrs.get(), "T1:A2", "'theirs'");
    Merge();
    CheckAttributeList(T1.Base, a12);
    CheckAttributeList(J1.Base, a12);
    CheckAttributeList(T1.Mine, {"A2", "A1"});
    CheckAttributeList(J1.Mine, {"A2", "A1"});
    CheckAttributeList(T1.Thrs, a12);
    CheckAttributeList(J1.Thrs, a12);
    CheckAttributeList(T1.Merged, {"A2", "A1"});
    CheckAttributeList(J1.Merged, {"A2", "A1"});
    // The lists show mine's order alone, so theirs' edit needs this check of the expression.
    CheckEqualText(GetExpression(PMerged.get(), "T1:A2"), "'theirs'", "");
    CheckConflicts(PMerged.get(), {});
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // Both tests start with a new application and set BaseVariant themselves, so neither relies on
  // what the other leaves behind.
  helper({&MyTester::TestAttributeDrags, &MyTester::TestAttributeChangeTable});
}

}  // namespace DudizezAzevoz::UTestMergeAttributeDrags
