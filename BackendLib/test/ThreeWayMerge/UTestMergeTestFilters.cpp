// Merges of filter controls and of the places that show them: new combo-box filters, a dashboard's
// right and top filter lists, the controls that the dashboard's view shows, the attributes that an
// attribute selector offers, and a control's linked filters.
#include "application/document/UApplication.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterComboBox.h"
#include "merge/UMergeConflict.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"
#include "uid/UUIDAndName.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeTestFilters {

// Builds small applications as base, mine and theirs, edits and merges them, and checks where
// filter controls end up and which conflicts are reported. The dashboard cases are a table of
// closures that find their application by side when they run, because the table is built before
// any case has set up its applications. Run() takes a case through setup, base edits, the copy to
// mine and theirs, their own edits, checks, the merge and the final checks. The selector and
// linked-filter tests change TControlSelector objects directly, through pointers that
// LookupItems() renews.
void RunTests(TTestRunner& runner);

namespace {

using TNames = std::vector<std::string>;
using TStep = std::function<void()>;
using TSteps = std::vector<TStep>;

enum TSide { sBase, sMine, sThrs, sMerged };

class MyTester : public MergeTester {
 public:
  // Borrowed pointers into the four applications, renewed by LookupItems(). A pointer is null if
  // that version has no item named "ControlSelector" or has one of another type.
  TControlSelector* SelectorBase = nullptr;
  TControlSelector* SelectorMine = nullptr;
  TControlSelector* SelectorThrs = nullptr;
  TControlSelector* SelectorMerged = nullptr;

  // The base lookup runs first because the pointers under T1 are read right after it. The tests
  // use SelectorMine after CopyBaseToMineTheirs() and SelectorMerged after Merge() without calling
  // this themselves, so they depend on it having run by then.
  void LookupItems() override {
    MergeTester::LookupItems();
    const auto find = [](TTable* table) -> TControlSelector* {
      if (table == nullptr) return nullptr;
      return dynamic_cast<TControlSelector*>(table->FindAttribute(afPath, "ControlSelector", loSearchCurrentTableOnly));
    };
    SelectorBase = find(T1.Base);
    SelectorMine = find(T1.Mine);
    SelectorThrs = find(T1.Thrs);
    // Run() calls this before the merge too, so the merged table is looked at only when there is a
    // merged application.
    SelectorMerged = PMerged ? find(T1.Merged) : nullptr;
  }

  TApplication* App(TSide side) const {
    switch (side) {
      case sBase:
        return PBase.get();
      case sMine:
        return PMine.get();
      case sThrs:
        return PThrs.get();
      case sMerged:
        return PMerged.get();
    }
    // The switch has no default label, so a compiler that warns about unhandled enumerators can
    // point here when a side is added.
    return nullptr;
  }

  TTable* T1Of(TSide side) const {
    switch (side) {
      case sBase:
        return T1.Base;
      case sMine:
        return T1.Mine;
      case sThrs:
        return T1.Thrs;
      case sMerged:
        return T1.Merged;
    }
    return nullptr;
  }

  // Runs the whole list inside one RunWithApplication() call, because the edit steps name items by
  // path and act on the current application.
  void RunSteps(TSide side, const TSteps& steps) {
    if (steps.empty()) return;
    RunWithApplication(App(side), [&](TApplication*) {
      for (const TStep& step : steps) step();
    });
  }

  // --- Edit steps, on the current application ---
  TStep Create(const std::string& name) {
    // The name is captured by value, as the step is stored in a case and runs long after the
    // argument is gone.
    return [this, name] { NewAttribute("T1:A1", name, "LUComboBox"); };
  }
  TStep ToRight(const std::string& name) {
    return [this, name] { DragFilter("T1:" + name, "D1", "right"); };
  }
  TStep ToTop(const std::string& name) {
    return [this, name] { DragFilter("T1:" + name, "D1", "top"); };
  }
  TStep Remove(const std::string& name) {
    // Takes the control off the dashboard but leaves its attribute in the table: the cases still
    // expect FilterBase in the attribute list afterwards.
    return [this, name] { RemoveFilterFromDashboard("D1", "T1:" + name); };
  }
  TStep Show(const std::string& name, bool shown) {
    // Visibility in the view is kept apart from the right and top lists. When mine shows F1 and
    // theirs removes it, the merged right list is empty while the view still shows F1.
    return [this, name, shown] { SetFilterVisibleInView("T1:" + name, "D1", shown); };
  }
  // Create, drag to right, hide in the view: a right filter that the view does not show.
  TSteps ForTheView(const std::string& name) { return {Create(name), ToRight(name), Show(name, false)}; }
  TSteps AddTwoRightFilters() {
    TSteps steps = ForTheView("F1");
    const TSteps second = ForTheView("F2");
    steps.insert(steps.end(), second.begin(), second.end());
    return steps;
  }

  // --- Checks ---
  TStep T1Is(std::vector<TSide> sides, TNames expected) {
    // The expected names do not follow creation: FilterBase is made before FilterA1 yet listed
    // after it, while the right list has FilterBase first.
    return [this, sides, expected] {
      for (TSide side : sides) CheckAttributeList(T1Of(side), expected);
    };
  }
  TStep BarIs(const std::string& bar, std::vector<TSide> sides, TNames expected) {
    return [this, bar, sides, expected] {
      for (TSide side : sides) CheckFilterList(App(side), "D1:" + bar, expected);
    };
  }
  TStep RightIs(std::vector<TSide> sides, TNames expected) { return BarIs("right", sides, expected); }
  TStep TopIs(std::vector<TSide> sides, TNames expected) { return BarIs("top", sides, expected); }
  TStep IsComboBox(TSide side, const std::string& name) {
    return [this, side, name] {
      CheckNotNull(dynamic_cast<TFilterComboBox*>(FindAttr(App(side), "T1:" + name)), "unexpected nullptr");
    };
  }
  // Per version in order, the controls' states in the view of D1, in the order given.
  TStep ShownIs(std::vector<std::pair<TSide, std::vector<std::pair<std::string, bool>>>> states) {
    return [this, states] {
      // The visibility check works by path on the current application, so each version is checked
      // inside its own.
      for (const auto& [side, controls] : states)
        RunWithApplication(App(side), [&](TApplication*) {
          for (const auto& [name, shown] : controls) CheckFilterVisibleInView("T1:" + name, "D1", shown);
        });
    };
  }

  // The rows in TestFilters() are filled by position. Swapping two step lists here, such as Mine
  // and Thrs, would still compile and quietly exchange their roles.
  struct TCase {
    std::string Name;
    TSteps Base;
    TSteps Mine;
    TSteps Thrs;
    TSteps Before;
    TSteps After;
    // With std::nullopt the conflict check is skipped, while an empty list demands that the merge
    // reports no conflict.
    std::optional<std::vector<std::type_index>> Conflicts;
  };

  void Run(const TCase& test) {
    StartSubTest(test.Name);
    SetupBaseMineTheirs({"A1"}, {"D1"});
    if (!test.Base.empty()) {
      RunSteps(sBase, test.Base);
      // Base edits must reach mine and theirs before these get edits of their own. Otherwise
      // FilterBase would exist in base alone, and a step in mine that drags it would have nothing
      // to drag.
      CopyBaseToMineTheirs();
    }
    RunSteps(sMine, test.Mine);
    RunSteps(sThrs, test.Thrs);
    // The edits may have added items, so the cached pointers are renewed before the checks read
    // them.
    LookupItems();
    for (const TStep& check : test.Before) check();
    Merge();
    for (const TStep& check : test.After) check();
    if (test.Conflicts) CheckConflicts(PMerged.get(), *test.Conflicts);
  }

  void TestFilters() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    using TConflicts = std::vector<std::type_index>;
    const TConflicts none;
    // Leaves out sMerged, since this list serves the checks made before the merge.
    const std::vector<TSide> all = {sBase, sMine, sThrs};
    const TNames a1 = {"A1"};
    // Worked example, the conflicting drag: base has FilterA1 in neither list, mine drags it to
    // the right and theirs to the top. Merged keeps mine's place, so right holds FilterA1, top is
    // empty and one TMergeWarning is reported. If instead mine takes F1 off the right list, and
    // theirs takes it off and drags it to the top, F1 ends up at the top. When both sides add a
    // different filter to the right, mine's comes first.
    const std::vector<TCase> cases = {
        {"Add filter in mine",
         {},
         {Create("FilterA1")},
         {},
         {T1Is({sBase}, a1), T1Is({sMine}, {"A1", "FilterA1"}), T1Is({sThrs}, a1), IsComboBox(sMine, "FilterA1")},
         {T1Is({sMerged}, {"A1", "FilterA1"}), IsComboBox(sMerged, "FilterA1")},
         none},
        {"Add filter in theirs",
         {},
         {},
         {Create("FilterA1")},
         {T1Is({sBase}, a1), T1Is({sMine}, a1), T1Is({sThrs}, {"A1", "FilterA1"}), IsComboBox(sThrs, "FilterA1")},
         {T1Is({sMerged}, {"A1", "FilterA1"}), IsComboBox(sMerged, "FilterA1")},
         none},
        {"Add filter in mine, add filter to dashboard item",
         {},
         {Create("FilterA1"), ToRight("FilterA1")},
         {},
         {T1Is({sBase}, a1), T1Is({sMine}, {"A1", "FilterA1"}), T1Is({sThrs}, a1)},
         {T1Is({sMerged}, {"A1", "FilterA1"}), RightIs({sMerged}, {"FilterA1"})},
         none},
        {"Add filter in mine, existing filter in base",
         {Create("FilterBase"), ToRight("FilterBase")},
         {Create("FilterA1"), ToRight("FilterA1")},
         {},
         {T1Is({sBase}, {"A1", "FilterBase"}), T1Is({sMine}, {"A1", "FilterA1", "FilterBase"}),
          T1Is({sThrs}, {"A1", "FilterBase"}), RightIs({sBase}, {"FilterBase"}),
          RightIs({sMine}, {"FilterBase", "FilterA1"}), RightIs({sThrs}, {"FilterBase"})},
         {T1Is({sMerged}, {"A1", "FilterA1", "FilterBase"}), RightIs({sMerged}, {"FilterBase", "FilterA1"})},
         none},
        {"Add filter in theirs, add filter to dashboard item",
         {},
         {},
         {Create("FilterA1"), ToTop("FilterA1")},
         {T1Is({sBase}, a1), T1Is({sMine}, a1), T1Is({sThrs}, {"A1", "FilterA1"})},
         {T1Is({sMerged}, {"A1", "FilterA1"}), TopIs({sMerged}, {"FilterA1"})},
         none},
        {"Add existing filter in both",
         {Create("FilterBase")},
         {ToRight("FilterBase")},
         {ToRight("FilterBase")},
         {T1Is(all, {"A1", "FilterBase"}), RightIs({sBase}, {}), RightIs({sMine}, {"FilterBase"}),
          RightIs({sThrs}, {"FilterBase"})},
         {T1Is({sMerged}, {"A1", "FilterBase"}), RightIs({sMerged}, {"FilterBase"})},
         none},
        {"Add filter in both, add to right / top",
         {},
         {Create("FilterA1"), ToRight("FilterA1")},
         {Create("FilterA2"), ToTop("FilterA2")},
         {T1Is({sBase}, a1), T1Is({sMine}, {"A1", "FilterA1"}), T1Is({sThrs}, {"A1", "FilterA2"})},
         {T1Is({sMerged}, {"A1", "FilterA1", "FilterA2"}), RightIs({sMerged}, {"FilterA1"}),
          TopIs({sMerged}, {"FilterA2"})},
         none},
        {"Add filter in both, add filter to dashboard item",
         {},
         {Create("FilterA1"), ToRight("FilterA1")},
         {Create("FilterA2"), ToRight("FilterA2")},
         {T1Is({sBase}, a1), T1Is({sMine}, {"A1", "FilterA1"}), T1Is({sThrs}, {"A1", "FilterA2"})},
         {T1Is({sMerged}, {"A1", "FilterA1", "FilterA2"}), RightIs({sMerged}, {"FilterA1", "FilterA2"})},
         none},
        {"Drag filter to top and right (conflicting)",
         {Create("FilterA1")},
         {ToRight("FilterA1")},
         {ToTop("FilterA1")},
         {T1Is(all, {"A1", "FilterA1"})},
         {T1Is({sMerged}, {"A1", "FilterA1"}), RightIs({sMerged}, {"FilterA1"}), TopIs({sMerged}, {})},
         TConflicts{typeid(TMergeWarning)}},
        {"Remove filter out of right filter list in mine",
         {Create("FilterBase"), ToRight("FilterBase")},
         {Remove("FilterBase")},
         {},
         {RightIs({sBase}, {"FilterBase"}), RightIs({sMine}, {}), RightIs({sThrs}, {"FilterBase"}),
          T1Is(all, {"A1", "FilterBase"})},
         {T1Is({sMerged}, {"A1", "FilterBase"}), RightIs({sMerged}, {})},
         none},
        {"Remove filter out of right filter list in both",
         {Create("FilterBase"), ToRight("FilterBase")},
         {Remove("FilterBase")},
         {Remove("FilterBase")},
         {RightIs({sBase}, {"FilterBase"}), RightIs({sMine, sThrs}, {}), T1Is(all, {"A1", "FilterBase"})},
         {T1Is({sMerged}, {"A1", "FilterBase"}), RightIs({sMerged}, {})},
         none},
        {"Remove filter out of right filter list in mine, move to top in theirs",
         {Create("F1"), ToRight("F1")},
         {Remove("F1")},
         {Remove("F1"), ToTop("F1")},
         {TopIs({sBase, sMine}, {}), TopIs({sThrs}, {"F1"}), RightIs({sBase}, {"F1"}), RightIs({sMine, sThrs}, {}),
          T1Is(all, {"A1", "F1"})},
         {T1Is({sMerged}, {"A1", "F1"}), RightIs({sMerged}, {}), TopIs({sMerged}, {"F1"})},
         std::nullopt},
        {"Enable filters view in mine",
         ForTheView("F1"),
         {Show("F1", true)},
         {},
         {TopIs(all, {}), RightIs(all, {"F1"}), T1Is(all, {"A1", "F1"})},
         {T1Is({sMerged}, {"A1", "F1"}), RightIs({sMerged}, {"F1"}), TopIs({sMerged}, {}),
          ShownIs({{sBase, {{"F1", false}}},
                   {sMine, {{"F1", true}}},
                   {sThrs, {{"F1", false}}},
                   {sMerged, {{"F1", true}}}})},
         std::nullopt},
        {"Enable filters view in mine, remove filter in theirs",
         ForTheView("F1"),
         {Show("F1", true)},
         {Remove("F1")},
         {TopIs(all, {}), RightIs({sBase, sMine}, {"F1"}), RightIs({sThrs}, {}), T1Is(all, {"A1", "F1"})},
         {T1Is({sMerged}, {"A1", "F1"}), RightIs({sMerged}, {}), TopIs({sMerged}, {}),
          ShownIs({{sBase, {{"F1", false}}},
                   {sMine, {{"F1", true}}},
                   {sThrs, {{"F1", false}}},
                   {sMerged, {{"F1", true}}}})},
         none},
        {"Enable filters view in mine, Enable other filter filters view in thrs",
         AddTwoRightFilters(),
         {Show("F1", true)},
         {Show("F2", true)},
         {},
         {RightIs({sMerged}, {"F1", "F2"}), ShownIs({{sBase, {{"F1", false}, {"F2", false}}},
                                                     {sMine, {{"F1", true}, {"F2", false}}},
                                                     {sThrs, {{"F1", false}, {"F2", true}}},
                                                     {sMerged, {{"F1", true}, {"F2", true}}}})},
         none},
    };
    for (const TCase& test : cases) Run(test);
  }

  // --- The attribute selector ---
  void StartSelector(const std::string& name) {
    // Starts without a selector. A test that needs one in all three versions creates it in base
    // and then copies base, so that the merge sees one item and not three separate ones.
    StartSubTest(name);
    SetupBaseMineTheirs({"A1", "A2", "A3"}, {"D1"});
  }
  void CreateSelector(TSide side) {
    RunSteps(side, {[this] { NewAttribute("T1:A1", "ControlSelector", "LUControlSwitch"); }});
  }
  void CheckSelector(const TControlSelector* selector) { Check(selector != nullptr, "unexpected nullptr"); }
  // Keeps the input order and expects no null in it. UIDs make versions comparable: an attribute
  // of mine is offered, and its counterpart in merged is expected to have the same UID.
  std::vector<TUID> UIDs(const std::vector<TTableItem*>& attributes) {
    std::vector<TUID> uids;
    for (const TTableItem* attribute : attributes) uids.push_back(attribute->UID());
    return uids;
  }
  void Offer(TControlSelector* selector, const std::vector<TTableItem*>& attributes) {
    CheckSelector(selector);
    selector->SetAvailableAttributes(UIDs(attributes), {});
  }
  void CheckOffered(const std::vector<TTableItem*>& attributes) {
    // The null test comes first, so a lost selector fails the check without being dereferenced.
    // Order counts: A1 from mine has to precede A2 from theirs.
    Check(SelectorMerged != nullptr && SelectorMerged->AvailableAttributeUIDs() == UIDs(attributes));
  }
  void Link(TControlSelector* selector, const TTableItem* attribute) {
    CheckSelector(selector);
    TControlRef entry;
    entry.UID = attribute->UID();
    selector->FLinkedFilters.push_back(entry);
  }
  // Compares without regard to order. Equal sizes, with each expected UID found, leave no room for
  // an extra entry as long as the expected UIDs differ. If both sides link A1, one entry is
  // expected, so a merge that kept two would fail on size, 2 against 1.
  void CheckLinked(const std::vector<TTableItem*>& attributes) {
    bool same = SelectorMerged != nullptr && SelectorMerged->FLinkedFilters.size() == attributes.size();
    for (const TUID& uid : UIDs(attributes)) {
      // Also guards the lines below: same is false from the start if SelectorMerged is null.
      if (!same) break;
      const std::vector<TControlRef>& linked = SelectorMerged->FLinkedFilters;
      same = std::any_of(linked.begin(), linked.end(), [&](const TControlRef& entry) { return entry.UID == uid; });
    }
    Check(same);
  }

  void TestAttributeSelector() {
    BaseVariant = ttT1;
    NewApplication(nullptr);

    StartSelector("Add filter in mine");
    // The copy comes before the selector is made, so that it exists in mine alone and must reach
    // merged as an addition.
    CopyBaseToMineTheirs();
    CreateSelector(sMine);
    Merge();
    CheckSelector(SelectorMerged);
    CheckConflicts(PMerged.get(), {});

    StartSelector("Add filter choices in mine");
    CreateSelector(sBase);
    CopyBaseToMineTheirs();
    CheckSelector(SelectorMine);
    Offer(SelectorMine, {A1.Mine});
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckOffered({A1.Merged});

    StartSelector("Add filter choices in both");
    CreateSelector(sBase);
    CopyBaseToMineTheirs();
    Offer(SelectorMine, {A1.Mine});
    Offer(SelectorThrs, {A2.Thrs});
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckOffered({A1.Merged, A2.Merged});
  }

  void TestLinkedFilters() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    struct TLinkCase {
      std::string Name;
      TNames Mine;
      TNames Thrs;
      TNames Merged;
    };
    const std::vector<TLinkCase> cases = {
        {"Add linked filter", {"A1"}, {}, {"A1"}},
        {"Add same linked filter in both", {"A1"}, {"A1"}, {"A1"}},
        {"Add linked filter in both", {"A1"}, {"A2"}, {"A1", "A2"}},
    };
    // Names other than "A1" lead to A2, so a third attribute in the table would need a further
    // branch here.
    const auto version = [this](const std::string& name) -> TMergeVersions<TTableItem>& {
      return name == "A1" ? A1 : A2;
    };
    for (const TLinkCase& test : cases) {
      StartSelector(test.Name);
      CreateSelector(sBase);
      CopyBaseToMineTheirs();
      for (const std::string& attribute : test.Mine) Link(SelectorMine, version(attribute).Mine);
      for (const std::string& attribute : test.Thrs) Link(SelectorThrs, version(attribute).Thrs);
      Merge();
      CheckConflicts(PMerged.get(), {});
      // Filled after the merge, because the merged attributes do not exist before it.
      std::vector<TTableItem*> expected;
      for (const std::string& attribute : test.Merged) expected.push_back(version(attribute).Merged);
      CheckLinked(expected);
    }
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // The three tests do not build on each other: each sets BaseVariant and opens a new application
  // itself.
  helper({&MyTester::TestFilters, &MyTester::TestAttributeSelector, &MyTester::TestLinkedFilters});
}

}  // namespace DudizezAzevoz::UTestMergeTestFilters
