// Removal of attribute groups: which attributes and groups go, depending on which attributes an
// expression still uses. Each removal runs on a fresh table twice, without and with the force flag,
// and must leave the same tree both times.
#include "application/document/UApplication.h"
#include "tables/UMultiDataSet.h"
#include "attributes/UAttributeExpression.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <algorithm>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestMultiDataSet {

// Builds one table with five data attributes, two expressions and nested groups, removes groups
// from it and compares the remaining tree. InUse is the switch between cases: Setup reads it to
// decide whether E1 and E2 refer to A2 and A3, so it must be changed before the removal that
// depends on it. Each removal calls Setup again, since the previous one has already altered the
// tree.
struct MyTester : TTester {
  TTable* T1 = nullptr;
  TTableItem* A1 = nullptr;
  TTableItem* A2 = nullptr;
  TTableItem* A3 = nullptr;
  TTableItem* A4 = nullptr;
  TTableItem* A5 = nullptr;
  TTableItem* E1 = nullptr;
  TTableItem* E2 = nullptr;
  // The attributes that E1 ("A2") and E2 ("A3") use; one left out makes its expression use nothing.
  std::vector<std::string> InUse{"A2", "A3"};

  bool IsInUse(const std::string& name) const { return std::find(InUse.begin(), InUse.end(), name) != InUse.end(); }

  TAttributeDatasource* AddIntegerAttribute(TTable* table, const std::string& name,
                                            const std::vector<int64_t>& values) {
    std::vector<std::string> texts;
    for (int64_t value : values) texts.push_back(std::to_string(value));
    return AddDataAttribute(table, name, texts, adtInteger);
  }

  // Starts a new application, so the pointers and groups of an earlier call must not be used
  // afterwards.
  void Setup() {
    NewApplication();
    T1 = CreateEditTable("T1", {});
    A1 = AddIntegerAttribute(T1, "A1", {0});
    A2 = AddIntegerAttribute(T1, "A2", {0});
    A3 = AddIntegerAttribute(T1, "A3", {0});
    A4 = AddIntegerAttribute(T1, "A4", {0});
    A5 = AddIntegerAttribute(T1, "A5", {0});
    // An empty expression refers to no attribute, which is how A2 or A3 becomes free to be
    // removed.
    E1 = AddExpressionAttribute(T1, "E1", IsInUse("A2") ? "A2" : "");
    E2 = AddExpressionAttribute(T1, "E2", IsInUse("A3") ? "A3" : "");
    // Each group is renamed at once, so that "T1:New group" again means the one created next.
    NewGroup({"T1:A3"});
    Rename("T1:New group", "Group1");
    NewGroup({"T1:A4"});
    Rename("T1:New group", "Group2");
    NewGroup({"T1:A4"});
    Rename("T1:New group", "Group3");
    // The drags give the final layout: Group2 holds A2, Group3 and A5, and Group3 holds A3 and A4.
    // Group1 was made around A3 and is left empty when A3 moves to Group3, which the empty-group
    // case needs.
    DragOver("T1:A2", "T1:Group2");
    DragOver("T1:Group3", "T1:Group2");
    DragOver("T1:A3", "T1:Group3");
    DragOver("T1:A4", "T1:Group3");
    DragOver("T1:A5", "T1:Group2");
  }

  // Must run after Setup, because the returned pointers belong to the groups of the current
  // application.
  std::vector<const TAttributeGroup*> FindGroups(const std::vector<std::string>& names) {
    std::vector<const TAttributeGroup*> groups;
    for (const std::string& name : names) {
      TAttributeGroup* group = FindAttributeGroup(name);
      Check(group != nullptr, "unexpected nullptr");
      groups.push_back(group);
    }
    return groups;
  }

  void TestRemoveGroups(const std::string& name, const std::vector<std::string>& groups,
                        const std::vector<std::string>& expected) {
    StartSubTest(name);
    // Both turns are compared with the same expected list, so force must not change which
    // attributes survive.
    for (bool force : {false, true}) {
      Setup();
      FApplication->MultiDataSet().AskRemoveAttributeGroups(FindGroups(groups), force);
      CheckAttributeList(T1, expected);
    }
  }

  void TestAskRemoveAttributeGroups() {
    StartTest("UTestMultiDataSet - TestAskRemoveAttributeGroups");
    TestRemoveGroups(
        "Deleting nothing, no confirmation.", {},
        {"A1", "+Group1", "-Group1", "+Group2", "A2", "+Group3", "A3", "A4", "-Group3", "A5", "-Group2", "E1", "E2"});
    TestRemoveGroups("Deleting empty group.", {"T1:Group1"},
                     {"A1", "+Group2", "A2", "+Group3", "A3", "A4", "-Group3", "A5", "-Group2", "E1", "E2"});
    // E2 uses A3, so A3 stays and keeps Group3 alive, while the unused A4 goes.
    TestRemoveGroups(
        "Deleting group with in use attribute.", {"T1:Group3"},
        {"A1", "+Group1", "-Group1", "+Group2", "A2", "+Group3", "A3", "-Group3", "A5", "-Group2", "E1", "E2"});
    // The removal reaches into the nested group: A4 and A5 go, while A2 and A3 stay together with
    // both groups around them.
    TestRemoveGroups("Deleting group recursive with in use attribute.", {"T1:Group2"},
                     {"A1", "+Group1", "-Group1", "+Group2", "A2", "+Group3", "A3", "-Group3", "-Group2", "E1", "E2"});
    // With nothing in use, a removed group disappears with its whole content, as the next two
    // cases show.
    InUse = {};
    TestRemoveGroups("Deleting group without in use attributes.", {"T1:Group3"},
                     {"A1", "+Group1", "-Group1", "+Group2", "A2", "A5", "-Group2", "E1", "E2"});
    TestRemoveGroups("Deleting group without in use attributes.", {"T1:Group2"},
                     {"A1", "+Group1", "-Group1", "E1", "E2"});
    InUse = {"A2"};
    // Only A2 is used, so Group2 stays for it alone. Group3 goes with A3 and A4 because nothing
    // inside it is needed any more.
    TestRemoveGroups("Deleting group with some in use attributes.", {"T1:Group2"},
                     {"A1", "+Group1", "-Group1", "+Group2", "A2", "-Group2", "E1", "E2"});
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestAskRemoveAttributeGroups(); });
}

}  // namespace DudizezAzevoz::UTestMultiDataSet
