// Merges of the items of one dashboard: views added, deleted, moved to other panes, duplicated and
// reordered on one side or both, and an item deleted on one side while the other starts to refer to
// the dashboard in an expression.
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItemConflict.h"
#include "lu/assert_not_null.h"
#include "merge/UMergeConflict.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeDashboardItem {

// Runs a table of three-way merges on dashboard D1 and compares each outcome with expected item
// lines and conflict types. The static helpers build edits, closures that are stored in the rows
// and called later by the loop. For a row, the loop sets up the three sides anew, applies the base
// edit and copies its result to mine and theirs, and then edits those two. The inputs are compared
// before the merge and the merged dashboard after it. Two rows are recognised by their index, so
// the order of the table matters.
void RunTests(TTestRunner& runner);

namespace {

using Lines = std::vector<std::string>;
using Kinds = std::vector<std::type_index>;
using Edit = std::function<void(class MyTester&)>;

// One sub-test: the edits of base, mine and theirs (empty: none), the item lines of the three sides'
// "D1", and the merged lines and conflicts (none: not compared).
struct TItemRow {
  const char* Name;
  Edit Base;
  Edit Mine;
  Edit Theirs;
  Lines BaseLines;
  Lines MineLines;
  Lines ThrsLines;
  // An empty optional skips the comparison, while an empty list inside it demands a dashboard
  // without items. A bare {} in a row gives the former.
  std::optional<Lines> Merged;
  std::optional<Kinds> Conflicts;
};

class MyTester : public MergeTester {
 public:
  // The steps of one edit, after "D1" became the active dashboard.
  static Edit OnD1(std::function<void(MyTester&)> steps) {
    // The closure keeps its own copy of steps, because the loop calls the edit after this function
    // has returned; a captured reference would dangle.
    return [steps](MyTester& tester) {
      tester.ActivateDashboard("D1");
      steps(tester);
    };
  }
  void AddView(const std::string& name, std::optional<TDashboardItemType> position) {
    NewItem("view", name, "");
    // Without a position the pane stays as the new item got it: in ReplaceView1By the view is
    // alone on the dashboard and ends up in center.
    if (position) ChangePosition(name, PositionName(*position));
  }

  static Edit AddView2Left() {
    return OnD1([](MyTester& t) { t.AddView("view2", dtLeftPane); });
  }
  static Edit AddView3Right() {
    return OnD1([](MyTester& t) { t.AddView("view3", dtRightPane); });
  }
  static Edit AddView2ToView4Left() {
    return OnD1([](MyTester& t) {
      for (const char* name : {"view2", "view3", "view4"}) t.AddView(name, dtLeftPane);
    });
  }
  // Deleting one item can move another: from view1:center, view2:left, deleting view1 gives
  // view2:center. If theirs deletes view2 meanwhile, the merge keeps view2:center and reports a
  // TDashboardItemConflict.
  static Edit Delete(const std::string& name) {
    return OnD1([name](MyTester& t) { t.DeleteDashboardItem(name); });
  }
  // The new view takes no pane of its own.
  static Edit ReplaceView1By(const std::string& name) {
    return OnD1([name](MyTester& t) {
      t.DeleteDashboardItem("view1");
      t.AddView(name, std::nullopt);
    });
  }
  // If both sides choose a pane, mine stands: top against bottom gives view2:top with a conflict.
  // If mine deletes view2 instead, the move in theirs stands and view2:bottom is kept.
  static Edit View2To(TDashboardItemType position) {
    return OnD1([position](MyTester& t) { t.ChangePosition("view2", PositionName(position)); });
  }
  // The copy is listed under the same name, so view2:left appears twice. If theirs deletes view2,
  // one of the two remains, without a conflict.
  static Edit Duplicate(const std::string& name) {
    return OnD1([name](MyTester& t) { t.DuplicateDashboardItem(name); });
  }
  // Dragging view4 before view2 turns 1, 2, 3, 4 into 1, 4, 2, 3. If theirs drags view3 before
  // view2, giving 1, 3, 2, 4, the expected merge is 1, 4, 3, 2 without a conflict.
  static Edit DragBefore(const std::string& source, const std::string& target) {
    return OnD1([source, target](MyTester& t) { t.DragDashboardItem(source, target, "Before"); });
  }
  // Changes panes but not the order, so a drag in mine can be merged with it: the order then comes
  // from mine and the panes from theirs.
  static Edit SpreadPositions() {
    return OnD1([](MyTester& t) {
      t.ChangePosition("view2", "right");
      t.ChangePosition("view3", "top");
      t.ChangePosition("view4", "bottom");
    });
  }
  static Edit NoChange() {
    return [](MyTester&) {};
  }

  // The value of record 0 of the attribute, through the item a ghost resolves to.
  std::string FirstValue(const std::string& name) {
    TTableItem* item = FindAttr(name);
    // A null from FindAttr fails this cast, so it skips the resolving step and reaches the
    // assertion below.
    if (dynamic_cast<TTableItemGhost*>(item)) item = item->ResolveForTable(0, nullptr);
    return lu::assert_not_null(item)->ValueStringOfRecord(0);
  }
  // Fits the theirs column only, since it names PThrs itself, whatever application RunOn was
  // given.
  static void AddAdash(MyTester& t) {
    t.NewExpressionAttribute(t.PThrs.get(), "T1:A1", "dashboard(D1)", "Adash", aaPrivate);
    t.Check(t.FirstValue("T1:A1") == "A1");
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, the D would become part of the number.
    t.Check(t.FirstValue("T1:Adash")
                .starts_with("\x1b"
                             "D"));
  }

  void RunOn(TApplication* application, const Edit& edit) {
    if (edit) RunWithApplication(application, [&](TApplication*) { edit(*this); });
  }

  void TestDashboardItems() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    StartTest("DashboardItems merge");
    const Lines v1 = {"view1:center"};
    const Lines v12 = {"view1:center", "view2:left"};
    const Lines v1234 = {"view1:center", "view2:left", "view3:left", "view4:left"};
    const Lines v1423 = {"view1:center", "view4:left", "view2:left", "view3:left"};
    const Kinds none;
    const std::vector<TItemRow> rows = {
        {"Add View in mine", {}, AddView2Left(), {}, v1, v12, v1, v12, none},
        {"Add View in both",
         {},
         AddView2Left(),
         AddView3Right(),
         v1,
         v12,
         {"view1:center", "view3:right"},
         Lines{"view1:center", "view2:left", "view3:right"},
         none},
        {"Delete view in mine", AddView2Left(), Delete("view2"), {}, v12, v1, v12, v1, none},
        {"Delete view in both", AddView2Left(), Delete("view2"), Delete("view2"), v12, v1, v1, v1, none},
        {"Delete different views in both, leaving an empty dashboard",
         AddView2Left(),
         Delete("view1"),
         Delete("view2"),
         v12,
         {"view2:center"},
         v1,
         Lines{"view2:center"},
         Kinds{typeid(TDashboardItemConflict)}},
        {"Delete view in mine, change view in theirs",
         AddView2Left(),
         Delete("view2"),
         View2To(dtBottomPane),
         v12,
         v1,
         {"view1:center", "view2:bottom"},
         Lines{"view1:center", "view2:bottom"},
         Kinds{typeid(TDashboardItemConflict)}},
        {"Add View in mine, delete center in theirs",
         {},
         AddView2Left(),
         Delete("view1"),
         v1,
         v12,
         {},
         std::nullopt,
         none},
        {"Create views in mine and theirs resulting in two center dashboard items",
         {},
         ReplaceView1By("view2"),
         ReplaceView1By("view3"),
         v1,
         {"view2:center"},
         {"view3:center"},
         std::nullopt,
         std::nullopt},
        {"Conflicting changes of dashboard item positions",
         AddView2Left(),
         View2To(dtTopPane),
         View2To(dtBottomPane),
         v12,
         {"view1:center", "view2:top"},
         {"view1:center", "view2:bottom"},
         Lines{"view1:center", "view2:top"},
         Kinds{typeid(TBasicXMLMergeConflict)}},
        {"Duplicate / delete of same dashboard item",
         AddView2Left(),
         Duplicate("view2"),
         Delete("view2"),
         v12,
         {"view1:center", "view2:left", "view2:left"},
         v1,
         v12,
         none},
        {"Drag dashboard item in mine", AddView2ToView4Left(), DragBefore("view4", "view2"), NoChange(), v1234, v1423,
         v1234, v1423, none},
        {"Drag dashboard item in theirs", AddView2ToView4Left(), NoChange(), DragBefore("view4", "view2"), v1234, v1234,
         v1423, v1423, none},
        {"Drag dashboard item in both", AddView2ToView4Left(), DragBefore("view4", "view2"),
         DragBefore("view4", "view2"), v1234, v1423, v1423, v1423, none},
        {"Drag dashboard item in both",
         AddView2ToView4Left(),
         DragBefore("view4", "view2"),
         DragBefore("view3", "view2"),
         v1234,
         v1423,
         {"view1:center", "view3:left", "view2:left", "view4:left"},
         Lines{"view1:center", "view4:left", "view3:left", "view2:left"},
         none},
        {"Drag dashboard item in mine, change in theirs",
         AddView2ToView4Left(),
         DragBefore("view4", "view2"),
         SpreadPositions(),
         v1234,
         v1423,
         {"view1:center", "view2:right", "view3:top", "view4:bottom"},
         Lines{"view1:center", "view4:bottom", "view2:right", "view3:top"},
         none},
        {"Delete dashboard item in mine, add reference in expression theirs", AddView2Left(), Delete("view2"), AddAdash,
         v12, v1, v12, v1, none},
    };
    // The row with AddAdash is found as the last one. With another row after it, it would run
    // without A1, which AddAdash looks up.
    const size_t withReference = rows.size() - 1;
    // Counted from 0, this is the row that replaces view1 on both sides. Its Base is empty, so the
    // copy inside the if is skipped and the one after it is made instead. A row inserted above
    // shifts the index.
    const size_t copiedTwice = 7;
    for (size_t index = 0; index < rows.size(); ++index) {
      const TItemRow& row = rows[index];
      StartSubTest(row.Name);
      SetupBaseMineTheirs(index == withReference ? Lines{"A1"} : Lines{}, {"D1"});
      if (row.Base) {
        RunOn(PBase.get(), row.Base);
        CopyBaseToMineTheirs();
      }
      if (index == copiedTwice) CopyBaseToMineTheirs();
      RunOn(PMine.get(), row.Mine);
      RunOn(PThrs.get(), row.Theirs);
      CheckDashboardItemList(D1.Base, row.BaseLines);
      CheckDashboardItemList(D1.Mine, row.MineLines);
      CheckDashboardItemList(D1.Thrs, row.ThrsLines);
      if (index == withReference) {
        CheckAttributeList(T1.Base, {"A1"});
        CheckAttributeList(T1.Mine, {"A1"});
        CheckAttributeList(T1.Thrs, {"A1", "Adash"});
      }
      Merge();
      // The row with two center views has neither merged lines nor conflicts to compare; it tests
      // that Merge gets through such input.
      if (row.Merged) CheckDashboardItemList(D1.Merged, *row.Merged);
      // The expression names the dashboard and not view2, so Adash is expected to survive although
      // mine deletes that view.
      if (index == withReference) CheckAttributeList(T1.Merged, {"A1", "Adash"});
      if (row.Conflicts) CheckConflicts(PMerged.get(), *row.Conflicts);
    }
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestDashboardItems});
}

}  // namespace DudizezAzevoz::UTestMergeDashboardItem
