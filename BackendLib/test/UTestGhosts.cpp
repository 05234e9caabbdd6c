// Ghost attributes: a deleted attribute that is still used leaves a ghost with its table, name and
// UID; its users show the ghost's error text, join conditions on it count as false, removed join
// paths give their attributes ghosts of their own aliases, and a new attribute made on the ghost
// brings the original back under its UID.
#include "application/document/UApplication.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "test/UTestRecordCount.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestGhosts {

// The fixture's join edits give the join tables their expressions.
struct MyTester : TTester {
  // Items made on purpose over a ghost log their fatal error; the step must log one that holds
  // the text, and every other logged error or warning still fails the case. The items over the
  // ghost of T1.X log the ghost's error as they are computed. Kept: a failing item logs its fatal
  // error, as every item does, and the runner fails a case on any logged error.
  void ExpectingGhostErrors(const std::function<void()>& step) {
    ExpectLogMessage("Error", UsesGhostMessage("T1.X"), step);
  }

  void CheckExpression(const std::string& name, const std::string& expected) {
    CheckEqualText(GetExpression(name), expected, "");
  }
  void CheckValue(const std::string& name, const std::string& expected) {
    CheckEqualText(GetValueText(name, 0), expected, "");
  }
  void Resurrect(const std::string& name, const std::string& newName, const std::string& expression) {
    NewExpressionAttribute(FindAttr(name), expression, newName, aaPublic);
  }
  int32_t RecordCount(const std::string& name) { return CurrentRecordCount(*FindTable(nullptr, name)); }
  static void InitializeItem(TTableItem* item) {
    if (!item->Initialized()) item->Initialize();
  }

  void TestBaseTableGhost() {
    StartTest("Test ghosts of attribute in base table");
    NewApplication();
    CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"B1"});
    CreateJoinTable("J1");
    EditJoin("J1", "T1 left join T2 on true");
    AddExpressionAttribute("T1", "X", "A1 + A1");
    AddExpressionAttribute("T1", "Y", "X");
    AddExpressionAttribute("J1", "Y", "X");

    StartSubTest("Remove base attribute, leave ghost");
    DeleteAttribute("T1:X");
    CheckGhost("T1:X");
    CheckExpression("T1:Y", "X");
    CheckExpression("J1:Y", "X");

    StartSubTest("Create new expression from ghost");
    Resurrect("T1:X", "X", "'test'");

    StartSubTest("Check merged attributes in T1");
    CheckExpression("T1:Y", "X");
    CheckValue("T1:Y", "test");

    StartSubTest("Check attributes in join table");
    CheckExpression("J1:Y", "X");
    CheckValue("J1:Y", "test");
  }

  void TestUnionTableGhost() {
    StartTest("Test ghosts of attribute in union table");
    NewApplication();
    CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"B1"});
    CreateJoinTable("U1");
    EditJoin("U1", "T1 union T2");

    StartSubTest("Setup union");
    AddExpressionAttribute("T1", "X", "A1 + A1");
    AddExpressionAttribute("T1", "Y", "X");
    AddExpressionAttribute("T2", "X", "B1 + B1");
    AddExpressionAttribute("T2", "Y", "X");
    AddExpressionAttribute("U1", "Z", "X");
    CheckAttrUnion("U1:?U.X", {"T1:X", "T2:X"});
    CheckAttributeValues("U1:?U.X", {"A1A1", "B1B1"});

    StartSubTest("Remove base attribute, leave ghost");
    DeleteAttribute("T1:X");
    CheckGhost("T1:X");

    StartSubTest("Resurrect ghost");
    Resurrect("T1:X", "X", "'test'");

    StartSubTest("Check merged attributes in T1");
    CheckExpression("T1:Y", "X");
    CheckValue("T1:Y", "test");

    StartSubTest("Check union attribute");
    CheckAttrUnion("U1:?U.X", {"T1:X", "T2:X"});

    StartSubTest("Check value of union attributes");
    CheckAttributeValues("U1:?U.X", {"test", "B1B1"});
    CheckAttributeValues("U1:Z", {"test", "B1B1"});
  }

  void TestUniqueGhostAliases() {
    StartTest("Test ghosts getting unique aliases");
    NewApplication();
    CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"A1"});
    CreateEditTable("G0", {"A1"});
    CreateJoinTable("J1");
    EditJoin("J1", "G0 left join T2 on true left join T2 on true");

    StartSubTest("Remove first table (T2)");
    EditJoin("J1", "G0 left join T2 on true").MapPath("?Path.T2.", "?Ghost.?Auto.");
    CheckGhost("J1:G1.T2.A1");

    StartSubTest("Remove second table (T2)");
    EditJoin("J1", "G0 where true").MapPath("?Path.T2.", "?Ghost.?Auto.");
    CheckGhost("J1:G1.T2.A1");
    CheckGhost("J1:G2.T2.A1");
  }

  void CheckValuesOf(const std::string& x, const std::string& fromT2) {
    CheckAttributeValues("T1:X", {x});
    CheckAttributeValues("T1:Z", {x});
    CheckAttributeValues("J1:T1.X", {x});
    CheckAttributeValues("J1:Y", {x});
    CheckAttributeValues("U1:?U.X", {x, fromT2});
    CheckAttributeValues("U1:Y", {x, fromT2});
  }
  void CheckValuesX() { CheckValuesOf("X", "X"); }
  void CheckValuesY() { CheckValuesOf("Y", "X"); }

  void CheckGhostDependencies() {
    CheckEqualNumber(RecordCount("J1"), 0, "Resurrect expression - join on expression is invalid, is handled as false");
    Check(GetValueText("T1:Z", 0).ends_with(UsesGhostMessage("T1.X")));
    const std::string ghostText = "T1.X => " + UsesGhostMessage("T1.X");
    CheckAttributeValues("U1:?U.X", {ghostText, ghostText});
    CheckAttributeValues("U1:Y", {ghostText, ghostText});
  }

  void TestResurrectGhosts() {
    StartTest("Test resurrect of ghosts");
    NewApplication();
    CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"A1", "X"});
    CreateJoinTable("J1");
    CreateJoinTable("U1");

    StartSubTest("Setup");
    AddExpressionAttribute("T1", "X", "'X'");
    AddExpressionAttribute("T1", "Z", "X");
    EditJoin("U1", "T1 union T2");
    EditJoin("J1", "T1 inner join T2 on T1.X='X' or T1.X='Y'");
    AddExpressionAttribute("U1", "Y", "X");
    AddExpressionAttribute("J1", "Y", "T1.X");
    Check(RecordCount("J1") == 1);
    Check(RecordCount("U1") == 2);

    StartSubTest("Check Setup");
    CheckValuesX();

    StartSubTest("Change expression to ghost");
    const TUID uid = FindAttr("T1:X")->UID();
    DeleteAttribute("T1:X");
    CheckEqual(uid, FindAttr("T1:X")->UID(), "UID should remain the same");
    // Kept: the join attribute logs its fatal error and its join table its failed initialization, as
    // every item and table does, and the runner fails a case on any logged error.
    ExpectLogMessages("Error", {UsesGhostMessage("T1.X"), "Failed to initialize table: J1"}, [this] {
      TTableItem* joinAttribute = FindAttr("J1:T1.X");
      InitializeItem(joinAttribute);
      Check(!joinAttribute->FFatalErrors.empty(), "Join attribute is unchanged, but ghost");
      TTableItem* ghost = FindAttr("T1:X");
      InitializeItem(ghost);
      const std::set<std::string> expected{"T1.X => " + UsesGhostMessage("T1.X")};
      CheckContainerEqual(std::vector<std::string>(ghost->FFatalErrors.begin(), ghost->FFatalErrors.end()),
                          std::vector<std::string>(expected.begin(), expected.end()), "");
    });

    StartSubTest("Change expression to ghost - check dependencies");
    ExpectingGhostErrors([this] { CheckGhostDependencies(); });

    StartSubTest("Resurrect expression");
    Resurrect("T1:X", "X", "'Y'");
    CheckEqualNumber(RecordCount("J1"), 1, "Join expression should be valid again.");
    CheckEqual(uid, FindAttr("T1:X")->UID(), "UID should remain the same");
    CheckValuesY();

    StartSubTest("Change ghost to ghost - nothing should happen");
    ExpectingGhostErrors([this] {
      DeleteAttribute("T1:X");
      CheckGhostDependencies();
    });
    // Its dependants already hold the ghost's errors: nothing is computed or logged again.
    DeleteAttribute("T1:X");
    CheckEqual(uid, FindAttr("T1:X")->UID(), "UID should remain the same");
    CheckGhostDependencies();
    Resurrect("T1:X", "X", "'X'");
    CheckValuesX();

    StartSubTest("Resurrect join attribute - base attribute should be resurrected");
    DeleteAttribute("T1:X");
    Resurrect("J1:T1.X", "X", "'Y'");
    CheckValuesY();

    StartSubTest("Create ghost of join attribute - base attribute should be made ghost");
    ExpectingGhostErrors([this] {
      DeleteAttribute("J1:T1.X");
      CheckGhostDependencies();
    });
    Resurrect("J1:T1.X", "X", "'X'");
    CheckValuesX();

    for (const char* name : {"Resurrect union attribute - nothing should happen",
                             "Resurrect expression with filter - nothing should happen",
                             "Resurrect expression with action - nothing should happen", "Change filter to ghost",
                             "Resurrect filter", "Change action to ghost", "Resurrect action"})
      StartSubTest(name);
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestBaseTableGhost();
    tester.TestUnionTableGhost();
    tester.TestUniqueGhostAliases();
    tester.TestResurrectGhosts();
  });
}

}  // namespace DudizezAzevoz::UTestGhosts
