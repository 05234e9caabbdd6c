// Merges of dashboard item containers and the items in them: containers created and deleted, items
// added to or moved into a container, and the cases the merge settles with a warning: one item moved
// into two containers, two containers moved into each other, and an item put into a container that the
// other side deleted.
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItemConflict.h"
#include "dashboards/UDashboardItemContainer.h"
#include "merge/UMergeConflict.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeDashboardItemContainer {

// Runs a table of merges on dashboard D1 with containers, handing each row to MergeEditsOnD1 and
// then comparing the conflicts. The small factory methods return closures that hold the tester and
// copies of the names, so Cases only describes edits and no dashboard changes until Run. The
// expected lists write a container as a "+" line and a "-" line with its content in between, which
// makes nesting readable in a flat list.
void RunTests(TTestRunner& runner);

namespace {

using TEdit = std::function<void()>;
using TList = std::vector<std::string>;

// One sub-test; an empty edit is not made, and a base edit is copied to mine and theirs first.
struct TCase {
  std::string Name;
  TEdit Base;
  TEdit Mine;
  TEdit Theirs;
  // Run on merged.
  TEdit MergedCheck;
  // Rows fill these by position, and as the four types are equal, a swapped pair still compiles.
  TList BaseList, MineList, TheirsList, MergedList;
  // Compared for every row; an empty list states that no conflict is expected.
  std::vector<std::type_index> Conflicts;
};

class MyTester : public MergeTester {
 public:
  void TestDashboardItemContainers() {
    BaseVariant = ttT1J1J2;
    NewApplication(nullptr);
    StartTest("Container dashboard items");
    // The temporary vector lives until the loop ends. Its edits point back to this tester, so they
    // must not outlive it.
    for (const TCase& row : Cases()) Run(row);
  }

 private:
  void CheckIsContainer(const std::string& name) {
    // A cast of null gives null, so a name that is not found fails here with the same message as
    // an item of another type.
    Check(dynamic_cast<TDashboardItemContainer*>(FindDashboardItem(name)) != nullptr, "DashboardItem has wrong type");
  }
  TEdit Container(const std::string& name) {
    return [this, name] {
      NewItem("container", name, "");
      ChangePosition(name, "left");
    };
  }
  TEdit CheckedContainer(const std::string& name) {
    return [this, name] {
      // Container only builds the edit; the second pair of parentheses runs it, so the item exists
      // before its type is checked.
      Container(name)();
      CheckIsContainer(name);
    };
  }
  // No position is set, and the view becomes the centre item of its container while view1 keeps
  // the centre of the root. If mine adds view2 and theirs view3 this way, both stay in center
  // without a conflict.
  TEdit ViewIn(const std::string& name, const std::string& container) {
    return [this, name, container] { NewItem("view", name, container); };
  }
  TEdit Delete(const std::string& name) {
    return [this, name] { DeleteDashboardItem(name); };
  }
  // The source moves into the target and keeps its pane: view2:left is still left inside
  // container1. Two drags can exclude each other: with container2 put into container1 in mine and
  // the reverse in theirs, applying both would leave each inside the other and neither under the
  // root. The nesting of mine is expected, with a warning.
  TEdit DragOver(const std::string& source, const std::string& target) {
    return [this, source, target] { DragDashboardItem(source, target, "Over"); };
  }
  // The order of creation fixes the list l2: after view1 come container1, container2 and view2,
  // all three in the left pane.
  TEdit ThreeItems() {
    return [this] {
      Container("container1")();
      Container("container2")();
      NewItem("view", "view2", "");
      ChangePosition("view2", "left");
    };
  }
  TEdit AreContainers(std::vector<std::string> names) {
    return [this, names] {
      for (const std::string& name : names) CheckIsContainer(name);
    };
  }

  void Run(const TCase& row) {
    MergeEditsOnD1(row.Name, row.Base, row.Mine, row.Theirs,
                   {row.BaseList, row.MineList, row.TheirsList, row.MergedList}, row.MergedCheck);
    // Must follow MergeEditsOnD1, so that PMerged holds the result of this row.
    CheckConflicts(PMerged.get(), row.Conflicts);
  }

  std::vector<TCase> Cases() {
    const TList l0 = {"view1:center"};
    const TList l1 = {"view1:center", "+container1:left", "-container1:left"};
    const TList l2 = {"view1:center",     "+container1:left", "-container1:left",
                      "+container2:left", "-container2:left", "view2:left"};
    const TList view2In1 = {"view1:center", "+container1:left", "view2:center", "-container1:left"};
    // Also the merged list when theirs drags view2 into container2: the view ends up in one
    // container, the one chosen by mine.
    const TList view2MovedIn1 = {"view1:center",     "+container1:left", "view2:left",
                                 "-container1:left", "+container2:left", "-container2:left"};
    // Moving view1 away leaves the root without a centre item, so the container, first at the root,
    // takes the centre pane: theirs changes the container that mine deletes.
    const TList view1In1 = {"+container1:center", "view1:center", "-container1:center"};
    const std::vector<std::type_index> none;
    // Where mine deletes container1 and theirs adds view2 to it, the deletion gives way: container
    // and view are both kept, as view2In1 shows. Dragging view1 in instead also changes the pane
    // of the container from left to center, and that row expects a TDashboardItemConflict.
    const std::vector<std::type_index> warning = {typeid(TMergeWarning)};
    return {
        {"Create container dashboard item in mine",
         {},
         CheckedContainer("container1"),
         {},
         AreContainers({"container1"}),
         l0,
         l1,
         l0,
         l1,
         none},
        {"Create container dashboard item in both",
         {},
         CheckedContainer("container1"),
         CheckedContainer("container2"),
         AreContainers({"container1", "container2"}),
         l0,
         l1,
         {"view1:center", "+container2:left", "-container2:left"},
         {"view1:center", "+container1:left", "-container1:left", "+container2:left", "-container2:left"},
         none},
        {"Delete container dashboard item in theirs",
         Container("container1"),
         {},
         Delete("container1"),
         {},
         l1,
         l1,
         l0,
         l0,
         none},
        {"Delete container dashboard item in both",
         Container("container1"),
         Delete("container1"),
         Delete("container1"),
         {},
         l1,
         l0,
         l0,
         l0,
         none},
        // Theirs puts the existing view1 into the container that mine deletes, and so changes it.
        {"Delete container dashboard item in mine, insert in theirs",
         Container("container1"),
         Delete("container1"),
         DragOver("view1", "container1"),
         {},
         l1,
         l0,
         view1In1,
         view1In1,
         {typeid(TDashboardItemConflict)}},
        {"Add dashboard item to container in mine",
         Container("container1"),
         ViewIn("view2", "container1"),
         {},
         {},
         l1,
         view2In1,
         l1,
         view2In1,
         none},
        {"Add dashboard item to container in both",
         Container("container1"),
         ViewIn("view2", "container1"),
         ViewIn("view3", "container1"),
         {},
         l1,
         view2In1,
         {"view1:center", "+container1:left", "view3:center", "-container1:left"},
         {"view1:center", "+container1:left", "view2:center", "view3:center", "-container1:left"},
         none},
        {"Move dashboard item to container in mine",
         ThreeItems(),
         DragOver("view2", "container1"),
         {},
         {},
         l2,
         view2MovedIn1,
         l2,
         view2MovedIn1,
         none},
        {"Move dashboard item to container in both (conflicting)",
         ThreeItems(),
         DragOver("view2", "container1"),
         DragOver("view2", "container2"),
         {},
         l2,
         view2MovedIn1,
         {"view1:center", "+container1:left", "-container1:left", "+container2:left", "view2:left", "-container2:left"},
         view2MovedIn1,
         warning},
        {"Add dashboard item to container in theirs, delete container in mine",
         Container("container1"),
         Delete("container1"),
         ViewIn("view2", "container1"),
         {},
         l1,
         l0,
         view2In1,
         view2In1,
         warning},
        {"Move containers to eachother (conflicting)",
         ThreeItems(),
         DragOver("container2", "container1"),
         DragOver("container1", "container2"),
         {},
         l2,
         {"view1:center", "+container1:left", "+container2:left", "-container2:left", "-container1:left", "view2:left"},
         {"view1:center", "+container2:left", "+container1:left", "-container1:left", "-container2:left", "view2:left"},
         {"view1:center", "+container1:left", "+container2:left", "-container2:left", "-container1:left", "view2:left"},
         warning},
    };
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // A new case needs only a row in Cases, as this one function runs them all.
  helper({&MyTester::TestDashboardItemContainers});
}

}  // namespace DudizezAzevoz::UTestMergeDashboardItemContainer
