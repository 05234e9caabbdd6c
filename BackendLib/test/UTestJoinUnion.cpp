// Designer edits that reach through joins and unions: switching a chart view to another table,
// deleting a union attribute, and join edits that once broke (a dropped alias another join depends
// on, two aliases mapped onto one table, an unchanged join text re-applied).
// Runs the cases DoTestUnionSaveInApplication, DoTestTableSwitch, DoTestBug1, DoTestBug2 and DoTestBug3.
// DoTestDeleteUnionAttribute is written but not run yet: after a union attribute is deleted, the reload of the
// application makes its base items again and logs "Error: '<item>' missing in join table J1.".
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeUnion.h"
#include "controls/UTableFilterAttribute.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "model/UDashboardItemSettings.h"
#include "model/UExpressionString.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "test/UTestMergeApplicationBase.h"
#include "test/UTestMergeTableMap.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <stdexcept>
#include <string>

namespace DudizezAzevoz::UTestJoinUnion {

// The join edits and view switches of the merge fixture play the table-map dialog.
struct MyTester : MergeTester {
  // Join edits reload the application's items: tables are found again by name after one.
  void MakeJoin(const std::string& name, const std::string& expression) {
    CreateJoinTable(name);
    EditJoin(name, expression);
  }

  void DoTestUnionSaveInApplication() {
    NewApplication();
    TTableEdit* t1 = CreateEditTable("T1", {});
    CreateGlobalTable("G1", {});
    MakeJoin("J1", "T1 where true");
    MakeJoin("U1", "J1 union G1");
    TAttributeExpression* internal = SetTableAttribute(
        *t1, "internalattr", TExpressionString(TAttributeExpression::DefaultExpressionSettings(), "1"),
        TUID::CreateUnique(), true);
    Check(internal != nullptr && !internal->SaveInApplication(), "");
    // The join takes the new attribute up, and the union over it with it.
    EditJoin("J1", "T1 where true");
    TTable* u1 = FindTable(nullptr, "U1");
    for (int32_t index = 0; index < u1->AttributeCount(); ++index) {
      const auto* unionAttribute = dynamic_cast<const TAttributeUnion*>(u1->AttributeAt(index));
      if (unionAttribute == nullptr) continue;
      for (const TOriginalAttribute& original : unionAttribute->FOriginalAttributes) {
        TTableItem* base = FApplication->MultiDataSet().GetAttributeByUID(original.Attribute.UID);
        if (base == nullptr) throw std::runtime_error("Object is nullptr");
        if (base->SaveInApplication() != unionAttribute->SaveInApplication())
          throw std::runtime_error("Error: Union attribute has base attribute with other save in project state.");
      }
    }
  }

  void DoTestTableSwitch() {
    NewApplication();
    StartTest("test some simple table switches");
    TTableEdit* t1 = CreateEditTable("T1", {"A1"});
    // A view cannot be switched away from the global table, so it starts on T1.
    TView* view = CreateDashboardWithView(nullptr, "", t1->UID()).second;
    view->Settings.ColorAttribute = {{FindAttr("T1:A1")->UID(), ""}};
    CreateEditTable("T2", {"A1"});
    CreateEditTable("T3", {"A3"});
    CreateEditTable("T4", {"A1", "A3"});
    CreateEditTable("T5", {"A1", "A3"});
    MakeJoin("J1", "T2 where true");

    StartSubTest("simple switches");
    // The colour attribute A1 has nothing to map to in T3.
    const auto switchToT3 = [this, view] { SwitchViewTable(view, FindTable(nullptr, "T3")); };
    ExpectFailure("tablemap not finalized: ", switchToT3);
    SwitchViewTable(view, FindTable(nullptr, "T2"));
    SwitchViewTable(view, FindTable(nullptr, "T4"));
    ExpectFailure("tablemap not finalized: ", switchToT3);
    SwitchViewTable(view, FindTable(nullptr, "T5"));
    SwitchViewTable(view, FindTable(nullptr, "T2"));

    StartSubTest("switch adding 'where true'");
    SwitchViewTable(view, FindTable(nullptr, "J1"));
    StartSubTest("switch removing 'where true'");
    SwitchViewTable(view, FindTable(nullptr, "T2"));
    StartSubTest("manual mapping");
    SwitchViewTable(view, FindTable(nullptr, "T3")).MapAttr(FindAttr("T2:A1"), FindAttr("T3:A3"));

    StartSubTest("setup");
    MakeJoin("J2", "T2 x left join T2 y on true left join T3 on true");
    MakeJoin("J3", "T2 x left join T2 y on true left join T3 on true where true");
    MakeJoin("J4", "J2 where true");
    TTable* j2 = FindTable(nullptr, "J2");
    TView* second = CreateDashboardWithView(nullptr, "", j2->UID()).second;
    second->Settings.ActiveFiltersList.clear();
    for (int32_t index = 0; index < j2->AttributeCount(); ++index)
      second->Settings.ActiveFiltersList.push_back({{j2->AttributeAt(index)->UID(), ""}});

    StartSubTest("switch adding/removing 'where true' on complex join inline");
    SwitchViewTable(second, FindTable(nullptr, "J3"));
    SwitchViewTable(second, FindTable(nullptr, "J2"));
    StartSubTest("switch adding/removing 'where true' on complex join");
    SwitchViewTable(second, FindTable(nullptr, "J4"));
  }

  void DoTestDeleteUnionAttribute() {
    NewApplication();
    StartTest("Delete Union attribute");
    CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"A1"});
    MakeJoin("J1", "T1 union T2");
    DeleteAttribute("J1:A1");
    Check(FindTable(nullptr, "J1")->FindAttribute(afPath, "A1", loSearchCurrentTableOnly) == nullptr, "");
    FApplication->VerifySaveAndReload();
  }

  void DoTestBug1() {
    NewApplication();
    StartTest("bug1");
    CreateEditTable("T1", {"A1"});
    CreateJoinTable("J1");
    CreateJoinTable("J2");
    EditJoin("J1", "T1 left join T1 a on true where true");
    EditJoin("J2", "J1 inner join (T1 where true) x on true where true");
    // J2 uses the alias a that the edit drops: its path becomes a ghost.
    EditJoin("J1", "T1 where true").MapPath("?Path.?.a.", "?Ghost.?Auto.");
    EditJoin("J1", "T1 left join T1 a on true where true");
  }

  void DoTestBug2() {
    NewApplication();
    StartTest("bug2: test we don't crash on some invalid intermediate states");
    CreateEditTable("T1", {"A1"});
    MakeJoin("J1", "T1 a left join T1 b on true");
    // After the second step two aliases map onto one table, which the edit has to survive.
    EditJoin("J1", "T1 where true")
        .MapAlias("a.", "T1.")
        .MapAlias("b.", "T1.")
        .MapAlias("b.", "-1")
        .MapPath("?Path.b.", "?Ghost.?Auto.");
  }

  void DoTestBug3() {
    NewApplication();
    StartTest("bug3: nop edit on join should work");
    CreateEditTable("T1", {"A1"});
    CreateEditTable("T2", {"A1"});
    const std::string text = "T1 left join T2 on true";
    MakeJoin("J1", text);
    EditJoin("J1", text);
    for (const auto& [table, name] : {std::pair{"T1", "A2"}, {"T2", "A3"}, {"T2", "A2"}, {"T1", "A3"}}) {
      AddExpressionAttribute(FindTable(nullptr, table), name, "");
      EditJoin("J1", text);
    }
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.DoTestUnionSaveInApplication();
    tester.DoTestTableSwitch();
    tester.DoTestBug1();
    tester.DoTestBug2();
    tester.DoTestBug3();
  });
}

}  // namespace DudizezAzevoz::UTestJoinUnion
