// Merges of the overlays of a chart view: overlays of every registered kind added, removed, renamed and
// edited on one side or on both, then label overlays dragged within a level, onto other levels, and
// together with deletions, edits and a moved level.
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"
#include "views/UOverlay.h"
#include "views/UOverlayConflict.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeOverlays {

// Applies edits to three copies of a chart view, merges them and compares the outcome with
// expected lists or variants, one table row per sub-test. Each edit is a closure over names that
// takes the view to change, so one and the same edit can serve base, mine or theirs. Prepare puts
// the edits on the views in V1, then a Run overload checks the inputs, calls Merge and checks the
// merged view, conflicts and resolutions. The rows share the fixture's V1 and PMerged, so a row
// has to be finished before the next one starts.
void RunTests(TTestRunner& runner);

namespace {

using TViewEdit = std::function<void(TView*)>;
using TList = std::vector<std::string>;

// A sub-test that states its expectations as overlay lists. An edit left empty is not made; a base
// edit is copied to mine and theirs before their edits.
struct TListCase {
  // The rows of RunKind begin with ": " because the overlay kind is put in front of them before
  // they run.
  std::string Name;
  TViewEdit Base;
  TViewEdit Mine;
  TViewEdit Theirs;
  // Each list is flat: a level's name, then the overlays on it, then the next level. {"root",
  // "O1", "O2", "records", "O3"} therefore has O3 on "records" and the other two on "root".
  TList BaseList, MineList, TheirsList, MergedList;
  // Checks after the merged list; run on the fixture.
  std::function<void()> AfterMerge;
  // Not compared when absent.
  std::optional<std::vector<std::type_index>> Conflicts;
  // The merged list after resolving all as mine and as theirs; not resolved when absent.
  std::optional<TList> AllMine;
  std::optional<TList> AllTheirs;
};

// A sub-test on the variant of one overlay K on "root": base has variant 1, a side variant 0 leaves it.
struct TVariantCase {
  std::string Name;
  // With 0 the side makes no edit and is expected to still show the base's variant 1, so 0 cannot
  // be used as a variant to test.
  int32_t Mine;
  int32_t Theirs;
  int32_t Merged;
  // False means that the conflicts are not looked at, not that one is required.
  bool CheckNoConflicts;
  // Both resolutions checked when set.
  std::optional<int32_t> AllMine;
  std::optional<int32_t> AllTheirs;
};

// The edits built here capture this and must not outlive the tester. They hold names rather than
// pointers, and find levels and overlays only when run, because the objects differ from view to
// view.
class MyTester : public MergeTester {
 public:
  // The kinds come from the registry, so a newly registered kind goes through RunKind without a
  // change here. The drags run once, with label overlays only.
  void TestMergeOverlays() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    StartTest("Merging overlays");
    for (const auto& entry : OverlayRegistry().TypeTags.List) RunKind(entry.name);
    RunLabelDrags();
  }

 private:
  TViewLevel* Level(TView* view, const std::string& level) { return FindLevel(view, level); }
  TOverlay* Overlay(TView* view, const std::string& name, const std::string& level) {
    return FindOverlay(Level(view, level), name);
  }

  // The level is looked up when the edit runs, so it may be one that an earlier step of the same
  // Steps creates, as with "level1" in the last drag row.
  TViewEdit Add(const std::string& kind, const std::string& name, const std::string& level = "root") {
    return [this, kind, name, level](TView* view) { AddOverlay(Level(view, level), TOverlayKind(kind), name); };
  }
  TViewEdit Delete(const std::string& name) {
    return [this, name](TView* view) { DeleteOverlay(Level(view, "root"), name); };
  }
  // Lookup goes by name, so steps that follow in the same view have to use newName.
  TViewEdit RenameTo(const std::string& name, const std::string& newName) {
    return [this, name, newName](TView* view) { Overlay(view, name, "root")->Name = newName; };
  }
  TViewEdit Edit(const std::string& name, int32_t variant, const std::string& level = "root") {
    return [this, name, variant, level](TView* view) { EditOverlay(Level(view, level), name, variant); };
  }
  // The drop target is an overlay's UID here and a level's UID in DragOver. It is read from the
  // view being edited, and both overlays are looked up on "root".
  TViewEdit DragBefore(const std::string& source, const std::string& target) {
    return [this, source, target](TView* view) {
      DragOverlays(view, {Overlay(view, source, "root")}, Overlay(view, target, "root")->UID(), "DragBefore");
    };
  }
  // Here target names the level to drop on, while level is the one the overlay comes from:
  // DragOver("O2", "level2", "level1") takes O2 from level1 to level2.
  TViewEdit DragOver(const std::string& source, const std::string& target, const std::string& level = "root") {
    return [this, source, target, level](TView* view) {
      DragOverlays(view, {Overlay(view, source, level)}, Level(view, target)->UID(), "DragOver");
    };
  }
  TViewEdit NewLevel(const std::string& name, int32_t index) {
    return [this, name, index](TView* view) { AddLevel(view, name, index); };
  }
  TViewEdit LevelToSecond(const std::string& name) {
    return [this, name](TView* view) { MoveLevel(view, name); };
  }
  // Runs the edits in the given order, each seeing the result of those before it. An empty edit is
  // not skipped here as it is in Prepare; calling it would throw std::bad_function_call.
  static TViewEdit Steps(std::vector<TViewEdit> edits) {
    return [edits](TView* view) {
      for (const TViewEdit& edit : edits) edit(view);
    };
  }

  // Base, its copies and the edits of mine and theirs.
  void Prepare(const std::string& name, const TViewEdit& base, const TViewEdit& mine, const TViewEdit& theirs) {
    StartSubTest(name);
    SetupBaseMineTheirs({}, {"D1"});
    // The copy comes before the edits of the sides, so that both start from the edited base and
    // differ from it only by their own edits.
    if (base) {
      base(V1.Base);
      CopyBaseToMineTheirs();
    }
    if (mine) mine(V1.Mine);
    if (theirs) theirs(V1.Thrs);
  }

  void Run(const TListCase& row) {
    Prepare(row.Name, row.Base, row.Mine, row.Theirs);
    // The three inputs are checked before the merge, so a failed edit shows up there and not as a
    // wrong merge result.
    CheckOverlayList(V1.Base, row.BaseList);
    CheckOverlayList(V1.Mine, row.MineList);
    CheckOverlayList(V1.Thrs, row.TheirsList);
    Merge();
    CheckOverlayList(V1.Merged, row.MergedList);
    if (row.AfterMerge) row.AfterMerge();
    if (row.Conflicts) CheckConflicts(PMerged.get(), *row.Conflicts);
    // Resolving comes last because it can change the merged view, which the checks above need as
    // Merge left it.
    if (row.AllMine) CheckResolveAll(0, [this, &row] { CheckOverlayList(V1.Merged, *row.AllMine); });
    if (row.AllTheirs) CheckResolveAll(1, [this, &row] { CheckOverlayList(V1.Merged, *row.AllTheirs); });
  }

  // For the row 2, 3, 2 the base has variant 1, mine 2 and theirs 3. The merged view shows 2
  // before resolving, 2 after resolving as mine and 3 after resolving as theirs.
  void Run(const std::string& kind, const TVariantCase& row) {
    // The empty edit returned for 0 is one that Prepare leaves out.
    const auto side = [this, &kind](int32_t variant) { return variant == 0 ? TViewEdit() : Edit(kind, variant); };
    // The overlay is named after its kind, so kind serves as both arguments of Add and as the name
    // for Edit.
    Prepare(kind + row.Name, Steps({Add(kind, kind), Edit(kind, 1)}), side(row.Mine), side(row.Theirs));
    CheckOverlay(Level(V1.Base, "root"), kind, 1);
    CheckOverlay(Level(V1.Mine, "root"), kind, row.Mine == 0 ? 1 : row.Mine);
    CheckOverlay(Level(V1.Thrs, "root"), kind, row.Theirs == 0 ? 1 : row.Theirs);
    Merge();
    CheckOverlay(Level(V1.Merged, "root"), kind, row.Merged);
    if (row.CheckNoConflicts) CheckConflicts(PMerged.get(), {});
    if (row.AllMine)
      CheckResolveAll(0, [this, &kind, &row] { CheckOverlay(Level(V1.Merged, "root"), kind, *row.AllMine); });
    if (row.AllTheirs)
      CheckResolveAll(1, [this, &kind, &row] { CheckOverlay(Level(V1.Merged, "root"), kind, *row.AllTheirs); });
  }

  void RunKind(const std::string& kind) {
    const std::string& k = kind;
    const std::string k2 = kind + "2";
    const std::vector<std::type_index> none;
    const TList empty = {"root", "records"};
    const TList withK = {"root", k, "records"};
    const TList withK2 = {"root", k2, "records"};
    // In the last three columns {} gives an empty optional, which skips the check, whereas none is
    // a present but empty list and requires that there are no conflicts. In the delete against
    // rename row the merge keeps the renamed overlay and reports one conflict; resolving as mine
    // removes the overlay, resolving as theirs keeps it.
    const TListCase lists[] = {
        {": add overlay in mine", {}, Add(k, k), {}, empty, withK, empty, withK, {}, none, {}, {}},
        {": add overlay in theirs", {}, {}, Add(k, k), empty, empty, withK, withK, {}, none, {}, {}},
        {": add overlay in both",
         {},
         Add(k, k),
         Add(k, k2),
         empty,
         withK,
         withK2,
         {"root", k, k2, "records"},
         {},
         none,
         {},
         {}},
        {": Remove overlays in both (non conflicting)",
         Steps({Add(k, k), Add(k, k2)}),
         Delete(k),
         Delete(k2),
         {"root", k, k2, "records"},
         withK2,
         withK,
         empty,
         {},
         none,
         {},
         {}},
        {": Remove overlays in both (non conflicting)",
         Add(k, k),
         Delete(k),
         Delete(k),
         withK,
         empty,
         empty,
         empty,
         {},
         none,
         {},
         {}},
        {": Remove overlays in mine, edit in theirs",
         Add(k, k),
         Delete(k),
         RenameTo(k, k2),
         withK,
         empty,
         withK2,
         withK2,
         {},
         std::vector<std::type_index>{typeid(TOverlayConflict)},
         empty,
         withK2},
    };
    // Taken by value because the array is const and the name gets its prefix here.
    for (TListCase row : lists) {
      row.Name = kind + row.Name;
      Run(row);
    }
    const TVariantCase variants[] = {
        {": Edit overlays in mine (non conflicting)", 2, 0, 2, true, {}, {}},
        {": Same edit overlays in both (non conflicting)", 2, 2, 2, true, {}, {}},
        {": Edit overlays in both (conflicting)", 2, 3, 2, false, 2, 3},
    };
    for (const TVariantCase& row : variants) Run(kind, row);
  }

  void RunLabelDrags() {
    const std::string label = "OverlayLabel";
    // The lambda refers to label, but Add copies the strings, so the returned edits do not depend
    // on it.
    const auto three = [this, &label](const std::string& level) {
      return Steps({Add(label, "O1", level), Add(label, "O2", level), Add(label, "O3", level)});
    };
    const TViewEdit rootThree = three("root");
    // Indexes 1 and 2 place the new levels between "root" and "records", as the base lists of the
    // last two rows show.
    const TViewEdit twoLevels = Steps({NewLevel("level1", 1), NewLevel("level2", 2)});
    const std::vector<std::type_index> none;
    const TList base = {"root", "O1", "O2", "O3", "records"};
    const TList o3First = {"root", "O3", "O1", "O2", "records"};
    const TList o3Down = {"root", "O1", "O2", "records", "O3"};
    const TList o3Gone = {"root", "O1", "O2", "records"};
    const auto theirsO3 = [this] { CheckOverlay(Level(V1.Thrs, "root"), "O3", 3); };
    // When both sides drag different overlays, both moves are kept: O3 before O1 in mine and O2
    // before O1 in theirs give O3, O2, O1. When both drag O3 to different levels, mine's level1
    // and variant 2 are expected. In the last row the level order and O2's variant 2 come from
    // mine, but O2's new level from theirs.
    const TListCase rows[] = {
        {"Drag overlay in mine within level",
         rootThree,
         DragBefore("O3", "O1"),
         {},
         base,
         o3First,
         base,
         o3First,
         {},
         none,
         {},
         {}},
        {"Drag overlay in both within level",
         rootThree,
         DragBefore("O3", "O1"),
         DragBefore("O2", "O1"),
         base,
         o3First,
         {"root", "O2", "O1", "O3", "records"},
         {"root", "O3", "O2", "O1", "records"},
         {},
         none,
         {},
         {}},
        {"Drag overlay in mine within level delete in theirs",
         rootThree,
         DragBefore("O3", "O1"),
         Delete("O3"),
         base,
         o3First,
         o3Gone,
         o3Gone,
         {},
         none,
         {},
         {}},
        {"Drag overlay in mine within level edit in theirs",
         Steps({rootThree, Edit("O3", 1)}),
         DragBefore("O3", "O1"),
         Edit("O3", 3),
         base,
         o3First,
         base,
         o3First,
         theirsO3,
         none,
         {},
         {}},
        {"Drag overlay in mine to another level",
         rootThree,
         DragOver("O3", "records"),
         {},
         base,
         o3Down,
         base,
         o3Down,
         {},
         none,
         {},
         {}},
        {"Drag overlay in both to another level",
         rootThree,
         DragOver("O3", "records"),
         DragOver("O2", "records"),
         base,
         o3Down,
         {"root", "O1", "O3", "records", "O2"},
         {"root", "O1", "records", "O3", "O2"},
         {},
         none,
         {},
         {}},
        {"Drag overlay in mine to another level delete in theirs",
         rootThree,
         DragOver("O3", "records"),
         Delete("O3"),
         base,
         o3Down,
         o3Gone,
         o3Gone,
         {},
         {},
         {},
         {}},
        {"Drag overlay in mine to another level edit in theirs",
         Steps({rootThree, Edit("O3", 1)}),
         DragOver("O3", "records"),
         Edit("O3", 3),
         base,
         o3Down,
         base,
         o3Down,
         theirsO3,
         none,
         {},
         {}},
        {"Drag overlay to two different levels",
         Steps({twoLevels, rootThree, Edit("O3", 1)}),
         Steps({Edit("O3", 2), DragOver("O3", "level1")}),
         Steps({Edit("O3", 3), DragOver("O3", "level2")}),
         {"root", "O1", "O2", "O3", "level1", "level2", "records"},
         {"root", "O1", "O2", "level1", "O3", "level2", "records"},
         {"root", "O1", "O2", "level1", "level2", "O3", "records"},
         {"root", "O1", "O2", "level1", "O3", "level2", "records"},
         [this] { CheckOverlay(Level(V1.Merged, "level1"), "O3", 2); },
         {},
         {},
         {}},
        {"Drag overlay to moved level, edit in mine",
         Steps({twoLevels, three("level1"), Edit("O2", 1, "level1")}),
         Steps({Edit("O2", 2, "level1"), LevelToSecond("level2")}),
         DragOver("O2", "level2", "level1"),
         {"root", "level1", "O1", "O2", "O3", "level2", "records"},
         {"root", "level2", "level1", "O1", "O2", "O3", "records"},
         {"root", "level1", "O1", "O3", "level2", "O2", "records"},
         {"root", "level2", "O2", "level1", "O1", "O3", "records"},
         [this] { CheckOverlay(Level(V1.Merged, "level2"), "O2", 2); },
         none,
         {},
         {}},
    };
    for (const TListCase& row : rows) Run(row);
  }
};

}  // namespace

// The tester is in the unnamed namespace, so other source files can reach these tests only through
// this function.
void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestMergeOverlays});
}

}  // namespace DudizezAzevoz::UTestMergeOverlays
