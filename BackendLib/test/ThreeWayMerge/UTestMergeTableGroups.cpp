// Merges of the table tree: table groups made on one side, on both over the same or overlapping
// tables, tables and groups moved, a group renamed differently on both sides, and a group deleted
// on one side while the other moves a table into it.
#include "application/document/UApplication.h"
#include "merge/UMergeConflict.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeTableGroups {

// Drives three-way merges of the table tree from a table of cases. Each case starts from the same
// small application, optionally edits the base, edits mine and theirs separately, then compares
// the flattened trees of the three versions and of the merge result. Conflicts are compared by
// their kinds, and where a case lists resolved trees the result is also resolved to mine and to
// theirs. The edits are plain functions that take the tester, since they act on whichever
// application is current while they run.
void RunTests(TTestRunner& runner);

namespace {

using TNames = std::vector<std::string>;
using TKinds = std::vector<std::type_index>;

class MyTester;
using TGroupEdit = void (*)(MyTester&);

// One sub-test: the base edit (copied to mine and theirs), the two edits (null: none), the flattened
// table tree of each version and the conflicts.
struct TGroupCase {
  const char* Name;
  TGroupEdit Base;
  TGroupEdit Mine;
  TGroupEdit Thrs;
  TNames BaseTables;
  TNames MineTables;
  TNames ThrsTables;
  TNames MergedTables;
  TKinds Conflicts = {};
  // Left empty, this skips both resolution checks, so cases that end in nothing but warnings need
  // no resolved trees.
  TNames ResolvedMine = {};
  TNames ResolvedThrs = {};
};

class MyTester : public MergeTester {
 public:
  // The rename finds the fresh group by the name "Table Group", so no other group may still carry
  // that name. TwoGroups can call this twice because the first group has already become Group1
  // when the second is made.
  void Group(const TNames& tables, const std::string& name) {
    NewTableGroup(tables);
    RenameTableGroup("Table Group", name);
  }
  static void GroupAllAs1(MyTester& t) { t.Group({"T1", "J1", "J2"}, "Group1"); }
  static void GroupAllAs2(MyTester& t) { t.Group({"T1", "J1", "J2"}, "Group2"); }
  static void GroupT1As1(MyTester& t) { t.Group({"T1"}, "Group1"); }
  static void GroupJ1As2(MyTester& t) { t.Group({"J1"}, "Group2"); }
  static void GroupT1J1As1(MyTester& t) { t.Group({"T1", "J1"}, "Group1"); }
  static void GroupJ1J2As2(MyTester& t) { t.Group({"J1", "J2"}, "Group2"); }
  static void TwoGroups(MyTester& t) {
    GroupT1J1As1(t);
    t.Group({"J2"}, "Group2");
  }

  void Edit(TApplication* application, TGroupEdit edit) {
    if (edit) RunWithApplication(application, [this, edit](TApplication*) { edit(*this); });
  }

  // The base edit must come before the copy and the copy before the side edits, so that both sides
  // inherit the base groups and differ just by their own edit.
  void RunGroupCase(const TGroupCase& c) {
    StartSubTest(c.Name);
    Mode = ttT1J1J2;
    SetupBaseMineTheirs({"A1", "A2", "A3"}, {"D1"});
    if (c.Base) {
      Edit(PBase.get(), c.Base);
      CopyBaseToMineTheirs();
    }
    Edit(PMine.get(), c.Mine);
    Edit(PThrs.get(), c.Thrs);
    // Checking the inputs before merging separates an edit that went wrong from a merge that went
    // wrong.
    CheckTableList(PBase.get(), c.BaseTables, false);
    CheckTableList(PMine.get(), c.MineTables, false);
    CheckTableList(PThrs.get(), c.ThrsTables, false);
    Merge();
    CheckTableList(PMerged.get(), c.MergedTables, false);
    CheckConflicts(PMerged.get(), c.Conflicts);
    if (c.ResolvedMine.empty()) return;
    // Side 0 resolves to mine and side 1 to theirs; the callback looks at the merged tree while
    // that choice is in effect.
    CheckResolveAll(0, [this, &c] { CheckTableList(PMerged.get(), c.ResolvedMine, false); });
    CheckResolveAll(1, [this, &c] { CheckTableList(PMerged.get(), c.ResolvedThrs, false); });
  }

  void TestTableGroups();
};

void MyTester::TestTableGroups() {
  NewApplication();
  StartTest("Test merges of table groups.");
  const TNames plain = {"T1", "J1", "J2", "Globals"};
  // "+Name" opens a group and "-Name" closes it, so nesting shows as one pair inside another and
  // an empty group as two adjacent entries.
  const TNames all1 = {"+Group1", "T1", "J1", "J2", "-Group1", "Globals"};
  const TNames two = {"+Group1", "T1", "J1", "-Group1", "+Group2", "J2", "-Group2", "Globals"};
  const TNames pair1 = {"+Group1", "T1", "J1", "-Group1", "J2", "Globals"};
  const TNames theirsGroup2InGroup1 = {"+Group1", "T1", "+Group2", "J2", "-Group2", "J1", "-Group1", "Globals"};
  const TNames mineT1J1X = {"+GroupX", "T1", "J1", "-GroupX", "J2", "Globals"};
  const TNames mineT1J1Y = {"+GroupY", "T1", "J1", "-GroupY", "J2", "Globals"};
  const TKinds warning = {typeid(TMergeWarning)};
  // Where both sides group the same table, mine's group keeps it and a warning is expected. With
  // full overlap T1, J1 and J2 stay in Group1, Group2 arrives empty and there are three warnings,
  // one per table. With partial overlap just J1 is claimed twice: Group1 holds T1 and J1, Group2
  // holds J2, and one warning remains.
  const std::vector<TGroupCase> cases = {
      {"Create new group in mine", nullptr, GroupAllAs1, nullptr, plain, all1, plain, all1},
      {"Create new group in theirs", nullptr, nullptr, GroupAllAs1, plain, plain, all1, all1},
      {"Create non conflicting new groups in both",
       nullptr,
       GroupT1As1,
       GroupJ1As2,
       plain,
       {"+Group1", "T1", "-Group1", "J1", "J2", "Globals"},
       {"T1", "+Group2", "J1", "-Group2", "J2", "Globals"},
       {"+Group1", "T1", "-Group1", "+Group2", "J1", "-Group2", "J2", "Globals"}},
      {"Create conflicting new groups in both",
       nullptr,
       GroupAllAs1,
       GroupAllAs2,
       plain,
       all1,
       {"+Group2", "T1", "J1", "J2", "-Group2", "Globals"},
       {"+Group1", "T1", "J1", "J2", "-Group1", "+Group2", "-Group2", "Globals"},
       {typeid(TMergeWarning), typeid(TMergeWarning), typeid(TMergeWarning)}},
      {"Create conflicting new groups in both (partial overlap)",
       nullptr,
       GroupT1J1As1,
       GroupJ1J2As2,
       plain,
       pair1,
       {"T1", "+Group2", "J1", "J2", "-Group2", "Globals"},
       two,
       warning},
      {"Non conflicting move attribute to group and move group to group",
       TwoGroups,
       [](MyTester& t) { t.DragTableBefore("J2", "T1"); },
       [](MyTester& t) { t.DragGroupAfterTable("Group2", "T1"); },
       two,
       {"+Group1", "J2", "T1", "J1", "-Group1", "+Group2", "-Group2", "Globals"},
       theirsGroup2InGroup1,
       {"+Group1", "J2", "T1", "+Group2", "-Group2", "J1", "-Group1", "Globals"}},
      {"Conflicting moves: move groups to each other",
       TwoGroups,
       [](MyTester& t) { t.DragGroupAfterTable("Group1", "J2"); },
       [](MyTester& t) { t.DragGroupAfterTable("Group2", "T1"); },
       two,
       {"+Group2", "J2", "+Group1", "T1", "J1", "-Group1", "-Group2", "Globals"},
       theirsGroup2InGroup1,
       {"+Group2", "J2", "+Group1", "T1", "J1", "-Group1", "-Group2", "Globals"},
       warning},
      {"Create new group in mine, drag in theirs",
       nullptr,
       GroupT1J1As1,
       [](MyTester& t) { t.DragTableBefore("J1", "T1"); },
       plain,
       pair1,
       {"J1", "T1", "J2", "Globals"},
       {"+Group1", "J1", "T1", "-Group1", "J2", "Globals"}},
      {"Conflicting rename attribute group",
       GroupT1J1As1,
       [](MyTester& t) { t.RenameTableGroup("Group1", "GroupX"); },
       [](MyTester& t) { t.RenameTableGroup("Group1", "GroupY"); },
       pair1,
       mineT1J1X,
       mineT1J1Y,
       mineT1J1X,
       {typeid(TBasicXMLMergeConflict)},
       mineT1J1X,
       mineT1J1Y},
      {"Move table to group in mine, delete in theirs",
       GroupT1As1,
       [](MyTester& t) { t.DragTableBefore("J1", "T1"); },
       [](MyTester& t) {
         // T1 leaves the group before the group is deleted, which gives theirs the plain order.
         // The merge still keeps Group1, because mine put J1 into it, while T1 follows theirs out
         // of the group; no conflict is expected.
         t.DragTableBefore("T1", "J1");
         t.DeleteTableGroup(t.PThrs.get(), "Group1");
       },
       {"+Group1", "T1", "-Group1", "J1", "J2", "Globals"},
       {"+Group1", "J1", "T1", "-Group1", "J2", "Globals"},
       plain,
       {"+Group1", "J1", "-Group1", "T1", "J2", "Globals"}},
  };
  for (const TGroupCase& c : cases) RunGroupCase(c);
}

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestTableGroups});
}

}  // namespace DudizezAzevoz::UTestMergeTableGroups
