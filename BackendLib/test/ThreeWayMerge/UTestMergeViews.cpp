// Merges of the chart view of dashboard item V1: its own properties, the child margins of its root
// level, and its list of levels (added, removed and moved, and removed against an edit of the level).
#include "merge/UMergeConflict.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewMerge.h"

#include <functional>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace DudizezAzevoz::UTestMergeViews {

void RunTests(TTestRunner& runner);

namespace {

using TNames = std::vector<std::string>;
using TConflicts = std::vector<std::type_index>;
// One child margin of a level and its value; the values written are exact in binary, so the checks
// compare with ==.
using TMargin = std::pair<float TViewLevel::*, float>;
using TMargins = std::vector<TMargin>;
using TViewEdit = std::function<void(TView*)>;

// Pointers to members let a case table name a margin as data; SetMargins and CheckMargins apply
// them to whichever level they are given.
constexpr auto Left = &TViewLevel::ChildrenMarginLeft;
constexpr auto LeftMax = &TViewLevel::ChildrenMarginLeftMax;
constexpr auto Right = &TViewLevel::ChildrenMarginRight;
constexpr auto RightMax = &TViewLevel::ChildrenMarginRightMax;
constexpr auto Top = &TViewLevel::ChildrenMarginTop;
constexpr auto TopMax = &TViewLevel::ChildrenMarginTopMax;
constexpr auto Down = &TViewLevel::ChildrenMarginDown;
constexpr auto DownMax = &TViewLevel::ChildrenMarginDownMax;

// Most cases are rows of data that one of the two Run overloads carries through setup, edits,
// merge and checks. Cases that need other properties or extra checks are written out in the test
// methods.
class MyTester : public MergeTester {
 public:
  static TViewLevel* Root(TView* view) { return view->GetLevel(0); }

  // Margins that are not listed keep the value they had, so a case names just what it changes.
  static void SetMargins(TViewLevel* level, const TMargins& margins) {
    for (const auto& [member, value] : margins) level->*member = value;
  }

  // An empty list checks nothing, and unlisted margins may hold anything without failing the case.
  void CheckMargins(TViewLevel* level, const TMargins& margins) {
    for (const auto& [member, value] : margins) Check(level->*member == value);
  }

  void CheckViewsExist() {
    Check(V1.Mine != nullptr, "unexpected nullptr");
    Check(V1.Thrs != nullptr, "unexpected nullptr");
  }

  void Start(const std::string& name) {
    StartSubTest(name);
    SetupBaseMineTheirs({}, {"D1"});
  }

  // A margin edit of the root levels: mine's and theirs' values, the merged root level, and, where
  // there are conflicts, the root level after resolving all as mine and as theirs.
  struct TMarginCase {
    std::string Name;
    // When empty, the base stays as the setup made it and nothing is copied to mine and theirs.
    TMargins Base;
    TMargins Mine;
    TMargins Thrs;
    // Expected conflict types, one entry per conflict. An empty list also makes Run stop before
    // the two resolve checks, so AllMine and AllThrs are then unread.
    TConflicts Conflicts;
    TMargins Merged;
    TMargins AllMine;
    TMargins AllThrs;
  };

  // The root levels are looked up again at every step instead of being held in a variable, so the
  // checks follow whatever V1 points to after the copy, the merge and each resolve.
  void Run(const TMarginCase& test, bool checkViews) {
    Start(test.Name);
    if (checkViews) CheckViewsExist();
    if (!test.Base.empty()) {
      SetMargins(Root(V1.Base), test.Base);
      // Has to come before the edits of mine and theirs. Without it both would still have the old
      // margins, and the merge would see differences from the base that the case never meant.
      CopyBaseToMineTheirs();
    }
    SetMargins(Root(V1.Mine), test.Mine);
    SetMargins(Root(V1.Thrs), test.Thrs);
    Merge();
    CheckConflicts(PMerged.get(), test.Conflicts);
    CheckMargins(Root(V1.Merged), test.Merged);
    if (test.Conflicts.empty()) return;
    // Choice 0 resolves all conflicts as mine and choice 1 as theirs. The lambda reads V1.Merged
    // when it is called, not when it is created.
    CheckResolveAll(0, [&] { CheckMargins(Root(V1.Merged), test.AllMine); });
    CheckResolveAll(1, [&] { CheckMargins(Root(V1.Merged), test.AllThrs); });
  }

  // An edit of the level lists; no conflict check where Conflicts is absent.
  struct TLevelCase {
    std::string Name;
    // An edit given as nullptr becomes an empty function, which Run tests for and skips.
    TViewEdit Base;
    TViewEdit Mine;
    TViewEdit Thrs;
    TNames BaseList;
    TNames MineList;
    TNames ThrsList;
    TNames MergedList;
    // An empty list differs from an absent one: TConflicts{} demands that the merge reports no
    // conflicts, while std::nullopt leaves the conflicts unchecked.
    std::optional<TConflicts> Conflicts;
    // Swaps the order in which the two sides are edited; the expected lists do not depend on it.
    bool ThrsFirst = false;
  };

  // Unlike the margin overload, this one does no resolving. It leaves the merged application in
  // place, so a caller can go on with CheckResolveAll.
  void Run(const TLevelCase& test) {
    Start(test.Name);
    if (test.Base) {
      test.Base(V1.Base);
      CopyBaseToMineTheirs();
    }
    if (test.ThrsFirst && test.Thrs) test.Thrs(V1.Thrs);
    if (test.Mine) test.Mine(V1.Mine);
    if (!test.ThrsFirst && test.Thrs) test.Thrs(V1.Thrs);
    // The three inputs are checked before the merge, so an edit that went wrong shows up here and
    // not as a wrong merge result.
    CheckLevelList(V1.Base, test.BaseList);
    CheckLevelList(V1.Mine, test.MineList);
    CheckLevelList(V1.Thrs, test.ThrsList);
    Merge();
    CheckLevelList(V1.Merged, test.MergedList);
    if (test.Conflicts) CheckConflicts(PMerged.get(), *test.Conflicts);
  }

  void TestMergeViews() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    StartTest("Merging views");
    const std::type_index basic = typeid(TBasicXMLMergeConflict);

    Start("Non conflicting changes in View");
    CheckViewsExist();
    // Mine and theirs change different properties, so both changes are expected in the merged view
    // without a conflict.
    V1.Mine->NoTilesMessage = "Mine";
    V1.Thrs->Settings.UserSizeMaxExpression.SetText("10");
    Merge();
    CheckConflicts(PMerged.get(), {});
    Check(V1.Merged->NoTilesMessage == "Mine");
    Check(V1.Merged->Settings.UserSizeMaxExpression.Text() == "10");

    Start("Conflicting changes in View");
    V1.Mine->NoTilesMessage = "Mine";
    V1.Thrs->NoTilesMessage = "Thrs";
    Merge();
    CheckConflicts(PMerged.get(), {basic});
    // Until a conflict is resolved, the merged view shows mine's value.
    Check(V1.Merged->NoTilesMessage == "Mine");
    CheckResolveAll(0, [this] { Check(V1.Merged->NoTilesMessage == "Mine"); });
    CheckResolveAll(1, [this] { Check(V1.Merged->NoTilesMessage == "Thrs"); });

    // Serves as both the merged and the all-mine result of the third case. Left comes from mine
    // and Right from theirs without dispute; Top and TopMax are disputed and hold mine's 100 and
    // 150. Resolving as theirs changes just these two, to 200 and 250, hence two conflicts.
    const TMargins merged5 = {{Top, 100}, {TopMax, 150}, {Left, 100}, {LeftMax, 150}, {Right, 200}, {RightMax, 250}};
    const std::vector<TMarginCase> margins = {
        {"Non conflicting changes in Level",
         {{Down, 0}, {DownMax, 50}, {Top, 0}, {TopMax, 50}},
         {{Down, 100}, {DownMax, 150}},
         {{Top, 100}, {TopMax, 150}},
         {},
         {{Down, 100}, {Top, 100}},
         {},
         {}},
        {"Conflicting changes in Level",
         {},
         {{Top, 100}},
         {{Top, 200}},
         {basic},
         {{Top, 100}},
         {{Top, 100}},
         {{Top, 200}}},
        {"Conflicting and non-conflicting changes in Level",
         {},
         {{Left, 100}, {LeftMax, 150}, {Top, 100}, {TopMax, 150}},
         {{Top, 200}, {TopMax, 250}, {Right, 200}, {RightMax, 250}},
         {basic, basic},
         merged5,
         merged5,
         {{Top, 200}, {TopMax, 250}, {Left, 100}, {LeftMax, 150}, {Right, 200}, {RightMax, 250}}},
    };
    for (const TMarginCase& test : margins) Run(test, false);

    // Builds an edit that inserts levels in the order given. The list is captured by value because
    // the returned function outlives the parameter. Index 0 is the root, so {"level1", 1} lands
    // directly below it, giving root, level1, records.
    const auto add = [this](std::vector<std::pair<std::string, int32_t>> levels) {
      return [this, levels](TView* view) {
        for (const auto& [caption, index] : levels) AddLevel(view, caption, index);
      };
    };
    const auto remove = [this](const std::string& caption) {
      return [this, caption](TView* view) { RemoveLevel(view, caption); };
    };
    // The level goes directly below the root, not one step up: level3 moves from index 3 to index
    // 1, which turns level1, level2, level3 into level3, level1, level2.
    const auto moveUp = [this](const std::string& caption) {
      return [this, caption](TView* view) { MoveLevel(view, caption); };
    };
    const TViewEdit addLevel1 = add({{"level1", 1}});
    const TViewEdit addThree = add({{"level1", 1}, {"level2", 2}, {"level3", 3}});
    const TNames two = {"root", "records"};
    const TNames withLevel1 = {"root", "level1", "records"};
    const TNames withThree = {"root", "level1", "level2", "level3", "records"};
    const TNames level3First = {"root", "level3", "level1", "level2", "records"};
    // When both sides insert at index 1, mine's level is expected first: level1 from mine, then
    // level2 from theirs. In the last case mine puts level2 ahead of level1 and theirs removes
    // level1, which leaves root, level2, records.
    const std::vector<TLevelCase> lists = {
        {"Add level in mine", nullptr, addLevel1, nullptr, two, withLevel1, two, withLevel1, std::nullopt},
        {"Add level in theirs", nullptr, nullptr, addLevel1, two, two, withLevel1, withLevel1, std::nullopt},
        {"Add level in both",
         nullptr,
         addLevel1,
         add({{"level2", 1}}),
         two,
         withLevel1,
         {"root", "level2", "records"},
         {"root", "level1", "level2", "records"},
         std::nullopt},
        {"Remove level in mine", addLevel1, remove("level1"), nullptr, withLevel1, two, withLevel1, two, std::nullopt},
        {"Remove level in theirs", addLevel1, nullptr, remove("level1"), withLevel1, withLevel1, two, two,
         std::nullopt},
        {"Remove level in both", addLevel1, remove("level1"), remove("level1"), withLevel1, two, two, two, std::nullopt,
         true},
        {"Remove level in thrs, add level in mine",
         addLevel1,
         add({{"level2", 1}}),
         remove("level1"),
         withLevel1,
         {"root", "level2", "level1", "records"},
         two,
         {"root", "level2", "records"},
         std::nullopt},
    };
    for (const TLevelCase& test : lists) Run(test);

    // Kept out of the table because the resolve checks below need the merged state that this run
    // leaves behind. The base sets the margin to 100 so that mine's 200 is a real edit against
    // theirs' removal; the level stays in the merged list while the conflict is open.
    Run(TLevelCase{"Remove level in thrs, edit level in mine",
                   [this, addLevel1](TView* view) {
                     addLevel1(view);
                     FindLevel(view, "level1")->ChildrenMarginLeft = 100;
                   },
                   [this](TView* view) { FindLevel(view, "level1")->ChildrenMarginLeft = 200; }, remove("level1"),
                   withLevel1, withLevel1, two, withLevel1, TConflicts{typeid(TViewlevelConflict)}});
    CheckResolveAll(0, [this] { Check(FindLevel(V1.Merged, "level1")->ChildrenMarginLeft == 200); });
    // Choosing theirs carries out the removal, so level1 disappears from the merged list.
    CheckResolveAll(1, [this, two] { CheckLevelList(V1.Merged, two); });

    // With moves on both sides, the expected list equals theirs' move applied to mine's order:
    // mine has level2, level1, level3, and taking level3 to the top gives level3, level2, level1.
    // No conflict is expected, and here that is checked.
    const std::vector<TLevelCase> reorders = {
        {"Reorder levels in mine", addThree, moveUp("level3"), nullptr, withThree, level3First, withThree, level3First,
         TConflicts{}},
        {"Reorder levels in theirs", addThree, nullptr, moveUp("level3"), withThree, withThree, level3First,
         level3First, TConflicts{}},
        {"Reorder levels in both",
         addThree,
         moveUp("level2"),
         moveUp("level3"),
         withThree,
         {"root", "level2", "level1", "level3", "records"},
         level3First,
         {"root", "level3", "level2", "level1", "records"},
         TConflicts{}},
    };
    for (const TLevelCase& test : reorders) Run(test);
  }

  void TestMergeViewLevels() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    StartTest("Merging view level appearances");
    // Both cases leave Base empty, so the edits start from the margins that the setup provides.
    // Down from mine and Top from theirs merge side by side; two values for Down conflict, and 16
    // from mine stands until resolved.
    const std::vector<TMarginCase> margins = {
        {"Non conflicting changes", {}, {{Down, 42}}, {{Top, 666}}, {}, {{Down, 42}, {Top, 666}}, {}, {}},
        {"conflicting changes",
         {},
         {{Down, 16}},
         {{Down, 666}},
         {typeid(TBasicXMLMergeConflict)},
         {{Down, 16}},
         {{Down, 16}},
         {{Down, 666}}},
    };
    // Passing true makes Run check the views of mine and theirs for null before it reaches into
    // their root levels.
    for (const TMarginCase& test : margins) Run(test, true);
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestMergeViews, &MyTester::TestMergeViewLevels});
}

}  // namespace DudizezAzevoz::UTestMergeViews
