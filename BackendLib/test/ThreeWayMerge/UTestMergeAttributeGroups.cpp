// Merges of a table's attribute tree: groups created on one side or on both over the same or over
// overlapping attributes, attributes and groups moved into and before each other, siblings reordered
// differently, a group renamed differently, and groups deleted, also while the other side moves an
// attribute into the deleted group. The join J1 over T1 shows T1's tree and is checked alike.
#include "merge/UMergeConflict.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeAttributeGroups {

// Plays table rows through a three-way merge: a row gives the starting attributes, the edits as
// closures and the expected trees and conflicts, and Run takes it from set-up to comparison. Base
// is edited first and copied again, so mine and theirs start from the same groups before their own
// edits. The versions live in the inherited tester and are set up anew for a row, so checks on a
// merged result must come before the next Run.
void RunTests(TTestRunner& runner);

namespace {

using TNames = std::vector<std::string>;
using TEdit = std::function<void()>;

class MyTester : public MergeTester {
 public:
  // A new group of the attributes, renamed from its default name.
  void MakeGroup(const std::string& name, const TNames& attributes) {
    // The group first carries the default name, and the rename finds it by that name. The two
    // steps must stay paired: twoGroupBase makes two groups in a row, and the first has to lose
    // the name before the second takes it.
    NewGroup(attributes);
    Rename("T1:New group", name);
  }

  void Edit(TApplication* application, const TEdit& edit) {
    // Calling an empty std::function throws, so a row's nullptr is caught here; it leaves that
    // version as it was copied.
    if (!edit) return;
    RunWithApplication(application, [&](TApplication*) { edit(); });
  }

  // T1 of one version and, where the structure has it, the join J1 that mirrors it.
  void CheckTree(TTable* t1, TTable* j1, const TNames& expected) {
    CheckAttributeList(t1, expected);
    // In a ttT1 row j1 is ignored, whatever it holds. BaseVariant must therefore still be the
    // row's own when this runs, also in the checks after a resolution.
    if (BaseVariant == ttT1J1) CheckAttributeList(j1, expected);
  }

  // Rows fill this by position. Neighbouring fields share types, so swapping Mine and Thrs, or two
  // of the expected lists, still compiles and changes what the row tests.
  struct TCase {
    std::string Name;
    TTestTableStructure Structure;
    TNames Attributes;
    TEdit Base;  // none: mine and theirs stay the set-up's copies
    TEdit Mine;
    TEdit Thrs;
    // Items between "+Group1" and "-Group1" lie in that group, and nested groups nest their marks.
    // An empty group still appears, as "+Group2" directly followed by "-Group2".
    TNames BaseList;
    TNames MineList;
    TNames ThrsList;
    TNames MergedList;
    std::vector<std::type_index> Conflicts;
  };

  void Run(const TCase& test) {
    StartSubTest(test.Name);
    BaseVariant = test.Structure;
    SetupBaseMineTheirs(test.Attributes, {"D1"});
    if (test.Base) {
      Edit(PBase.get(), test.Base);
      // The set-up made its copies before this edit. Without a second copy, mine and theirs would
      // lack the groups that their edits refer to, such as "T1:New group".
      CopyBaseToMineTheirs();
    }
    Edit(PMine.get(), test.Mine);
    Edit(PThrs.get(), test.Thrs);
    LookupItems();
    // The three inputs are compared before merging, so an edit that went astray fails here and is
    // not mistaken for a merge result.
    CheckTree(T1.Base, J1.Base, test.BaseList);
    CheckTree(T1.Mine, J1.Mine, test.MineList);
    CheckTree(T1.Thrs, J1.Thrs, test.ThrsList);
    Merge();
    CheckTree(T1.Merged, J1.Merged, test.MergedList);
    CheckConflicts(PMerged.get(), test.Conflicts);
  }

  void TestAttributeGroups() {
    NewApplication(nullptr);
    StartTest("Test merges of attribute groups.");
    TestCreatingGroups();
    TestMovingGroups();
    TestRenamingAndDeletingGroups();
  }

  // New groups in mine, theirs or both.
  void TestCreatingGroups() {
    const std::type_index warning = typeid(TMergeWarning);
    const TNames three = {"A1", "A2", "A3"};
    const auto group = [this](const std::string& name, TNames attributes) {
      return [this, name, attributes] { MakeGroup(name, attributes); };
    };

    // Where both sides group the same attribute, mine's group gets it, theirs' group stays without
    // it, and there is one warning per such attribute. With A1 to A3 in both groups that makes
    // three warnings and an empty Group2; with {A1, A2} against {A2, A3} only A2 is disputed, so
    // Group2 keeps A3 and one warning remains.
    const std::vector<TCase> creating = {
        {"Create new group in mine",
         ttT1J1,
         three,
         nullptr,
         group("Group1", {"T1:A1", "T1:A2", "T1:A3"}),
         nullptr,
         three,
         {"+Group1", "A1", "A2", "A3", "-Group1"},
         three,
         {"+Group1", "A1", "A2", "A3", "-Group1"},
         {}},
        {"Create new group in theirs",
         ttT1J1,
         three,
         nullptr,
         nullptr,
         group("Group2", {"T1:A1", "T1:A2", "T1:A3"}),
         three,
         three,
         {"+Group2", "A1", "A2", "A3", "-Group2"},
         {"+Group2", "A1", "A2", "A3", "-Group2"},
         {}},
        {"Create non conflicting new groups in both",
         ttT1J1,
         three,
         nullptr,
         group("Group1", {"T1:A1"}),
         group("Group2", {"T1:A2"}),
         three,
         {"+Group1", "A1", "-Group1", "A2", "A3"},
         {"A1", "+Group2", "A2", "-Group2", "A3"},
         {"+Group1", "A1", "-Group1", "+Group2", "A2", "-Group2", "A3"},
         {}},
        {"Create conflicting new groups in both",
         ttT1J1,
         three,
         nullptr,
         group("Group1", {"T1:A1", "T1:A2", "T1:A3"}),
         group("Group2", {"T1:A1", "T1:A2", "T1:A3"}),
         three,
         {"+Group1", "A1", "A2", "A3", "-Group1"},
         {"+Group2", "A1", "A2", "A3", "-Group2"},
         {"+Group1", "A1", "A2", "A3", "-Group1", "+Group2", "-Group2"},
         {warning, warning, warning}},
        {"Create conflicting new groups in both (partial overlap)",
         ttT1J1,
         three,
         nullptr,
         group("Group1", {"T1:A1", "T1:A2"}),
         group("Group2", {"T1:A2", "T1:A3"}),
         three,
         {"+Group1", "A1", "A2", "-Group1", "A3"},
         {"A1", "+Group2", "A2", "A3", "-Group2"},
         {"+Group1", "A1", "A2", "-Group1", "+Group2", "A3", "-Group2"},
         {warning}},
    };
    for (const TCase& test : creating) Run(test);
  }

  // Attributes and groups moved into groups and before each other.
  void TestMovingGroups() {
    const std::type_index warning = typeid(TMergeWarning);
    const TNames three = {"A1", "A2", "A3"};
    const TNames six = {"A1", "A2", "A3", "A4", "A5", "A6"};
    const TNames twoGroupList = {"+Group1", "A1", "A2", "-Group1", "A3", "+Group2", "A4", "A5", "-Group2", "A6"};
    const TEdit twoGroupBase = [this] {
      MakeGroup("Group1", {"T1:A1", "T1:A2"});
      MakeGroup("Group2", {"T1:A4", "T1:A5"});
    };
    // Moves run in the given order and may build on each other. Dropping before an item inside a
    // group also enters that group: A6 before A1 and later A5 before A6 turn Group1 into A5, A6,
    // A1 once A2 has left it.
    const auto drag = [this](std::vector<std::pair<std::string, std::string>> moves) {
      return [this, moves] {
        for (const auto& [source, target] : moves) DragItemBefore(source, target);
      };
    };
    const auto group = [this](const std::string& name, TNames attributes) {
      return [this, name, attributes] { MakeGroup(name, attributes); };
    };

    // Result of dropping Group2 before A2, which lies in Group1: the whole group moves in with A4
    // and A5.
    const TNames group2InGroup1 = {"+Group1", "A1", "+Group2", "A4", "A5", "-Group2", "A2", "-Group1", "A3", "A6"};
    // Moves of different items combine, even when one side moves the group that the other side
    // moves an attribute into. Mine wins with a warning where both cannot hold: A2, A1, A3 against
    // A1, A3, A2, or two groups moved into each other, which would form a cycle. In the last row
    // membership comes from mine and order from theirs, giving A3, A2 inside Group1.
    const std::vector<TCase> moving = {
        {"Non conflicting move attribute to group and move group to group",
         ttT1J1,
         six,
         twoGroupBase,
         drag({{"T1:A6", "T1:A1"}}),
         drag({{"T1:Group2", "T1:A2"}}),
         twoGroupList,
         {"+Group1", "A6", "A1", "A2", "-Group1", "A3", "+Group2", "A4", "A5", "-Group2"},
         group2InGroup1,
         {"+Group1", "A6", "A1", "+Group2", "A4", "A5", "-Group2", "A2", "-Group1", "A3"},
         {}},
        // No base edit, but base is copied to mine and theirs once more.
        {"Impossible to automerge ordering conflict.",
         ttT1J1,
         three,
         [] {},
         drag({{"T1:A2", "T1:A1"}}),
         drag({{"T1:A3", "T1:A2"}}),
         three,
         {"A2", "A1", "A3"},
         {"A1", "A3", "A2"},
         {"A2", "A1", "A3"},
         {warning}},
        {"Non conflicting move attribute to group and move group to group",
         ttT1J1,
         six,
         twoGroupBase,
         drag({{"T1:A6", "T1:A5"}}),
         drag({{"T1:Group2", "T1:A2"}}),
         twoGroupList,
         {"+Group1", "A1", "A2", "-Group1", "A3", "+Group2", "A4", "A6", "A5", "-Group2"},
         group2InGroup1,
         {"+Group1", "A1", "+Group2", "A4", "A6", "A5", "-Group2", "A2", "-Group1", "A3"},
         {}},
        {"Non conflicting move attributes to groups and move group before group",
         ttT1J1,
         six,
         twoGroupBase,
         drag({{"T1:A6", "T1:A1"}, {"T1:A2", "T1:A4"}, {"T1:A5", "T1:A6"}}),
         drag({{"T1:Group2", "T1:Group1"}}),
         twoGroupList,
         {"+Group1", "A5", "A6", "A1", "-Group1", "A3", "+Group2", "A2", "A4", "-Group2"},
         {"+Group2", "A4", "A5", "-Group2", "+Group1", "A1", "A2", "-Group1", "A3", "A6"},
         {"+Group2", "A2", "A4", "-Group2", "+Group1", "A5", "A6", "A1", "-Group1", "A3"},
         {}},
        {"Conflicting moves: move groups to each other",
         ttT1J1,
         six,
         twoGroupBase,
         drag({{"T1:Group1", "T1:A5"}}),
         drag({{"T1:Group2", "T1:A2"}}),
         twoGroupList,
         {"A3", "+Group2", "A4", "+Group1", "A1", "A2", "-Group1", "A5", "-Group2", "A6"},
         group2InGroup1,
         {"A3", "+Group2", "A4", "+Group1", "A1", "A2", "-Group1", "A5", "-Group2", "A6"},
         {warning}},
        {"Create new group in mine, drag in theirs",
         ttT1J1,
         {"A1", "A2", "A3", "A4"},
         nullptr,
         group("Group1", {"T1:A2", "T1:A3"}),
         drag({{"T1:A3", "T1:A2"}}),
         {"A1", "A2", "A3", "A4"},
         {"A1", "+Group1", "A2", "A3", "-Group1", "A4"},
         {"A1", "A3", "A2", "A4"},
         {"A1", "+Group1", "A3", "A2", "-Group1", "A4"},
         {}},
    };
    for (const TCase& test : moving) Run(test);
  }

  // A group renamed or deleted, and its resolutions.
  void TestRenamingAndDeletingGroups() {
    const std::type_index warning = typeid(TMergeWarning);
    const TNames three = {"A1", "A2", "A3"};
    const auto drag = [this](std::vector<std::pair<std::string, std::string>> moves) {
      return [this, moves] {
        for (const auto& [source, target] : moves) DragItemBefore(source, target);
      };
    };

    // The base of the rest: A1 alone in a group under its default name.
    const TEdit defaultGroup = [this] { NewGroup({"T1:A1"}); };
    const TNames defaultList = {"+New group", "A1", "-New group", "A2", "A3"};
    // Fits only as a Mine edit, since DeleteItem names PMine. A1 is dragged out first, so the
    // group is empty when it is deleted and A1 survives; the list is A1, A2, A3 again.
    const TEdit deleteEmptied = [this] {
      DragItemBefore("T1:A1", "T1:A2");
      DeleteItem(PMine.get(), "T1:New group");
    };
    // The rename row must stay first, because it is run and resolved on its own below. In the last
    // row theirs drops A3 into the group that mine deletes: the merge keeps the group with A3
    // alone, leaves A1 outside as mine put it, and warns once.
    const std::vector<TCase> renaming = {
        {"Conflicting rename attribute group",
         ttT1J1,
         three,
         defaultGroup,
         [this] { Rename("T1:New group", "Group1"); },
         [this] { Rename("T1:New group", "Group2"); },
         defaultList,
         {"+Group1", "A1", "-Group1", "A2", "A3"},
         {"+Group2", "A1", "-Group2", "A2", "A3"},
         {"+Group1", "A1", "-Group1", "A2", "A3"},
         {typeid(TBasicXMLMergeConflict)}},
        {"Delete group in mine",
         ttT1,
         three,
         defaultGroup,
         deleteEmptied,
         nullptr,
         defaultList,
         three,
         defaultList,
         three,
         {}},
        {"Delete group and attribute in mine",
         ttT1,
         three,
         defaultGroup,
         [this] {
           DeleteAttribute("T1:A1");
           DeleteItem(PMine.get(), "T1:New group");
         },
         nullptr,
         defaultList,
         {"A2", "A3"},
         defaultList,
         {"A2", "A3"},
         {}},
        {"Delete group, move attribute to group",
         ttT1,
         three,
         defaultGroup,
         deleteEmptied,
         drag({{"T1:A3", "T1:A1"}}),
         defaultList,
         three,
         {"+New group", "A3", "A1", "-New group", "A2"},
         {"+New group", "A3", "-New group", "A1", "A2"},
         {warning}},
    };
    // Run by itself because the resolutions below act on its merged result, which the next Run
    // would replace.
    Run(renaming.front());
    const auto resolved = [this](const TNames& expected) {
      return [this, expected] { CheckTree(T1.Merged, J1.Merged, expected); };
    };
    // 0 resolves for mine and 1 for theirs. The unresolved merge already shows mine's name, so the
    // second call is the one that changes the tree.
    CheckResolveAll(0, resolved({"+Group1", "A1", "-Group1", "A2", "A3"}));
    CheckResolveAll(1, resolved({"+Group2", "A1", "-Group2", "A2", "A3"}));
    for (size_t k = 1; k < renaming.size(); ++k) Run(renaming[k]);
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestAttributeGroups});
}

}  // namespace DudizezAzevoz::UTestMergeAttributeGroups
