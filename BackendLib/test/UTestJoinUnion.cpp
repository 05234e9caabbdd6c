// Designer edits that reach through joins and unions: merging attributes under unions and joins (each
// merge undone), union attributes that agree with their bases on being saved, switching a chart view
// to another table, deleting a union attribute, and join edits that once broke (a dropped alias another
// join depends on, two aliases mapped onto one table, an unchanged join text re-applied).
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UTableFilterAttribute.h"
#include "data/UAttributeUnion.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "model/UDashboardItemSettings.h"
#include "model/UExpressionString.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "test/UTestMergeTableMap.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <stdexcept>
#include <string>

namespace DudizezAzevoz::UTestJoinUnion {

// The fixture's join edits and view switches play the table-map dialog.
struct MyTester : TTester {
  // A new join table of the name, given its text through the join edit by that name.
  void MakeJoin(const std::string& name, const std::string& expression) {
    CreateJoinTable(name);
    EditJoin(name, expression);
  }

  using TValueRows = std::vector<std::pair<std::string, std::vector<std::string>>>;

  void CheckValues(const TValueRows& rows) {
    for (const auto& [name, values] : rows) CheckAttributeValues(name, values);
  }
  void CheckExpressions(const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& [name, text] : rows) CheckEqualText(GetExpression(name), text, "");
  }
  void MustNotExist(const std::string& name) {
    ExpectFailure("FindAttr", [this, name] { FindAttr(FApplication, name); });
  }
  // A union attribute's bases and its values, one row each.
  struct TUnionRow {
    std::string Name;
    std::vector<std::string> Bases;
    std::vector<std::string> Values;
  };
  void CheckUnions(const std::vector<TUnionRow>& rows) {
    for (const TUnionRow& row : rows) {
      CheckAttrUnion(row.Name, row.Bases);
      CheckAttributeValues(row.Name, row.Values);
    }
  }

  // Three tables of one record with a column each, a global table, and the A attributes that the
  // unions pair by name; T3's are made in another order so that the names can be swapped later.
  void MakeMergeTables() {
    NewApplication();
    for (const char* name : {"T1", "T2", "T3"}) CreateEditTable(name, {std::string("A") + name});
    CreateGlobalTable("G1", {});
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> attributes = {
        {"T1", {{"A1", "'T1A1'"}, {"A2", "'T1A2'"}, {"A3", "'T1A3'"}}},
        {"T2", {{"A1", "'T2A1'"}, {"A2", "'T2A2'"}, {"A3", "'T2A3'"}}},
        {"T3", {{"A3", "'T3A3'"}, {"A1", "'T3A2'"}, {"A2", "'T3A1'"}}},
        {"G1", {{"A1", "'G1A1'"}, {"A2", "'G1A2'"}, {"A3", "'G1A3'"}}},
    };
    for (const auto& [table, items] : attributes)
      for (const auto& [name, expression] : items) AddExpressionAttribute(FindTable(nullptr, table), name, expression);
  }

  // What a merge of T1's A1 (and A3) into A2 must leave: v is the survivor's value, a3 that of T1's
  // branch of the A3 union attributes.
  void CheckAfterMergeIntoT1A2(const std::string& v, const std::string& a3, const TUID& survivorUID) {
    MustNotExist("T1:A1");
    CheckValues({{"T1:E1", {v}}, {"T1:E2", {v}}});
    CheckExpressions({{"T1:E1", "A2"}, {"T1:E2", "A2"}});
    Check(FindAttr("T1:A2")->UID() == survivorUID, "");
    CheckValues({{"U1:?U.A1", {"", "T2A1"}},
                 {"U1:?U.A2", {v, "T2A2"}},
                 {"U1:?U.A3", {a3, "T2A3"}},
                 {"U2:?U.A1", {"", "T3A2"}},
                 {"U2:?U.A2", {v, "T3A1"}},
                 {"U2:?U.A3", {a3, "T3A3"}},
                 {"U3:?U.A1", {"", "T3A2", "T3A1"}},
                 {"U3:?U.A2", {v, "T3A1", "T3A2"}},
                 {"U3:?U.A3", {a3, "T3A3", "T3A3"}}});
    MustNotExist("U4:?U.A1");
    if (a3.empty()) {
      MustNotExist("U4:?U.A3");
    } else {
      CheckValues({{"U4:?U.A3", {a3, a3}}});
    }
    CheckValues({{"U4:U4E1", {v, v}}, {"U4:U4E2", {v, v}}});
    CheckExpressions({{"U4:U4E1", "A2"}, {"U4:U4E2", "A2"}});
    MustNotExist("J1:U4.A1");
    CheckValues({{"J1:J1U1E1", {"", "", "T2A1", "T2A1"}},
                 {"J1:J1U1E2", {v, v, "T2A2", "T2A2"}},
                 {"J1:J1U4E1", {v, v, v, v}},
                 {"J1:J1U4E2", {v, v, v, v}}});
    CheckExpressions({{"J1:J1U4E1", "U4.A2"}, {"J1:J1U4E2", "U4.A2"}});
    MustNotExist("J2:T1.A1");
    CheckValues({{"J2:J2T1E1", {v}}, {"J2:J2T1E2", {v}}, {"J2:J2T2E1", {"T2A1"}}, {"J2:J2T2E2", {"T2A2"}}});
    CheckExpressions({{"J2:J2T1E1", "T1.A2"}, {"J2:J2T1E2", "T1.A2"}});
  }

  void DoTestMergeAttributes() {
    MakeMergeTables();
    {
      UndoBlock undo(FApplication);
      SetAvailability(nullptr, "T1:A1", aaPrivate);
      ExpectFailure("Visibilities of all selected attributes should be the same", [this] {
        MergeAttributes({"G1:A1", "T1:A1"}, "G1:A1", "G1:A1");
      });
    }

    for (const char* name : {"U1", "U2", "U3", "U4", "J1", "J2"}) CreateJoinTable(name);
    const std::vector<std::pair<std::string, std::string>> joins = {
        {"U1", "T1 union T2"},
        {"U2", "T1 union T3"},
        {"U3", "T1 union T3"},
        {"U4", "T1 union T1"},
        {"J1", "U1 U1 left join U4 U4 on true"},
        {"J2", "T1 T1 left join T2 T2 on true"},
    };
    for (const auto& [name, text] : joins) EditJoin(name, text);
    // The unions made so far keep the bases they had; only the new third branch pairs by the new names.
    RenameAttribute("T3:A1", "tmp");
    RenameAttribute("T3:A2", "A1");
    RenameAttribute("T3:tmp", "A2");
    EditJoin("U3", "T1 union T3 union T3");

    CheckValues({{"T3:A1", {"T3A1"}}, {"T3:A2", {"T3A2"}}});
    CheckUnions({
        {"U1:?U.A1", {"T1:A1", "T2:A1"}, {"T1A1", "T2A1"}},
        {"U1:?U.A2", {"T1:A2", "T2:A2"}, {"T1A2", "T2A2"}},
        {"U1:?U.A3", {"T1:A3", "T2:A3"}, {"T1A3", "T2A3"}},
        {"U1:?U.AT1", {"T1:AT1"}, {"AT1", ""}},
        {"U1:?U.AT2", {"T2:AT2"}, {"", "AT2"}},
        {"U2:?U.A1", {"T1:A1", "T3:A2"}, {"T1A1", "T3A2"}},
        {"U2:?U.A2", {"T1:A2", "T3:A1"}, {"T1A2", "T3A1"}},
        {"U2:?U.A3", {"T1:A3", "T3:A3"}, {"T1A3", "T3A3"}},
        {"U2:?U.AT1", {"T1:AT1"}, {"AT1", ""}},
        {"U2:?U.AT3", {"T3:AT3"}, {"", "AT3"}},
        {"U3:?U.A1", {"T1:A1", "T3:A2", "T3:A1"}, {"T1A1", "T3A2", "T3A1"}},
        {"U3:?U.A2", {"T1:A2", "T3:A1", "T3:A2"}, {"T1A2", "T3A1", "T3A2"}},
        {"U3:?U.A3", {"T1:A3", "T3:A3", "T3:A3"}, {"T1A3", "T3A3", "T3A3"}},
        {"U3:?U.AT1", {"T1:AT1"}, {"AT1", "", ""}},
        {"U3:?U.AT3", {"T3:AT3", "T3:AT3"}, {"", "AT3", "AT3"}},
        {"U4:?U.A1", {"T1:A1", "T1:A1"}, {"T1A1", "T1A1"}},
        {"U4:?U.A2", {"T1:A2", "T1:A2"}, {"T1A2", "T1A2"}},
        {"U4:?U.A3", {"T1:A3", "T1:A3"}, {"T1A3", "T1A3"}},
        {"U4:?U.AT1", {"T1:AT1", "T1:AT1"}, {"AT1", "AT1"}},
    });

    const TUID survivorUID = FindAttr("T1:A2")->UID();
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> derived = {
        {"T1", {{"E1", "A1"}, {"E2", "A2"}}},
        {"U4", {{"U4E1", "A1"}, {"U4E2", "A2"}}},
        {"J1", {{"J1U1E1", "U1.A1"}, {"J1U1E2", "U1.A2"}, {"J1U4E1", "U4.A1"}, {"J1U4E2", "U4.A2"}}},
        {"J2", {{"J2T1E1", "T1.A1"}, {"J2T1E2", "T1.A2"}, {"J2T2E1", "T2.A1"}, {"J2T2E2", "T2.A2"}}},
    };
    for (const auto& [table, items] : derived)
      for (const auto& [name, expression] : items) AddExpressionAttribute(table, name, expression);
    CheckValues({{"T1:E1", {"T1A1"}},
                 {"T1:E2", {"T1A2"}},
                 {"U4:U4E1", {"T1A1", "T1A1"}},
                 {"U4:U4E2", {"T1A2", "T1A2"}},
                 {"J1:J1U1E1", {"T1A1", "T1A1", "T2A1", "T2A1"}},
                 {"J1:J1U1E2", {"T1A2", "T1A2", "T2A2", "T2A2"}},
                 {"J1:J1U4E1", {"T1A1", "T1A1", "T1A1", "T1A1"}},
                 {"J1:J1U4E2", {"T1A2", "T1A2", "T1A2", "T1A2"}},
                 {"J2:J2T1E1", {"T1A1"}},
                 {"J2:J2T1E2", {"T1A2"}},
                 {"J2:J2T2E1", {"T2A1"}},
                 {"J2:J2T2E2", {"T2A2"}}});

    ExpectFailure("Merge on multiple tables not possible.", [this] {
      MergeAttributes({"T1:A1", "T2:A1"}, "T1:A1", "T1:A1");
    });

    struct TPass {
      std::vector<std::string> Items;
      std::string ChoiceValue;
      std::string Value;
      std::string A3;
    };
    const TPass passes[] = {
        {{"T1:A2", "T1:A1"}, "T1:A1", "T1A1", "T1A3"},
        {{"T1:A2", "T1:A1"}, "T1:A2", "T1A2", "T1A3"},
        {{"T1:A2", "T1:A1", "T1:A3"}, "T1:A1", "T1A1", ""},
        {{"T1:A2", "T1:A1", "T1:A3"}, "T1:A2", "T1A2", ""},
        {{"T1:A2", "T1:A1", "T1:A3"}, "T1:A3", "T1A3", ""},
    };
    for (const TPass& pass : passes) {
      UndoBlock undo(FApplication);
      MergeAttributes(pass.Items, "T1:A2", pass.ChoiceValue);
      CheckAfterMergeIntoT1A2(pass.Value, pass.A3, survivorUID);
    }

    {
      UndoBlock self(FApplication);
      // The union attributes only T1 fed have nothing left to stand for.
      EditJoin("U3", "T3 union T3")
          .MapAttr(FindAttr("U3:?U.E1"), "?Ghost.?Auto.")
          .MapAttr(FindAttr("U3:?U.E2"), "?Ghost.?Auto.")
          .MapAttr(FindAttr("U3:?U.AT1"), "?Ghost.?Auto.");
      CheckUnions({
          {"U3:?U.A1", {"T3:A2", "T3:A1"}, {"T3A2", "T3A1"}},
          {"U3:?U.A2", {"T3:A1", "T3:A2"}, {"T3A1", "T3A2"}},
          {"U3:?U.A3", {"T3:A3", "T3:A3"}, {"T3A3", "T3A3"}},
          {"U3:?U.AT3", {"T3:AT3", "T3:AT3"}, {"AT3", "AT3"}},
      });
      // Each of T3's A1 and A2 feeds both union attributes, in different branches.
      for (const auto& [choiceValue, w] : {std::pair{"T3:A2", "T3A2"}, {"T3:A1", "T3A1"}}) {
        UndoBlock undo(FApplication);
        MergeAttributes({"T3:A2", "T3:A1"}, "T3:A2", choiceValue);
        CheckUnions({{"U3:?U.A1", {"T3:A2"}, {w, ""}}, {"U3:?U.A2", {"T3:A2"}, {"", w}}});
      }
      // Both bases of one union attribute go into one attribute: the union attribute stays as a ghost.
      ExpectLogMessage("Warning", "ghost: U3.A3.", [this] { MergeAttributes({"T3:A2", "T3:A3"}, "T3:A2", "T3:A2"); });
    }

    UndoBlock global(FApplication);
    MergeAttributes({"G1:A1", "T1:A1"}, "G1:A1", "G1:A1");
    CheckValues({{"U1:?U.A1", {"", "T2A1"}}, {"U2:?U.A1", {"", "T3A2"}}, {"U3:?U.A1", {"", "T3A2", "T3A1"}}});
    MustNotExist("U4:?U.A1");
    CheckValues({{"T1:E1", {"G1A1"}}, {"U4:U4E1", {"G1A1", "G1A1"}}});
    // The text stays as written: A1 now finds the global attribute.
    CheckExpressions({{"T1:E1", "A1"}, {"U4:U4E1", "A1"}});
    MustNotExist("J1:U4.A1");
    CheckValues({{"J1:J1U1E1", {"", "", "T2A1", "T2A1"}}, {"J1:J1U4E1", {"G1A1", "G1A1", "G1A1", "G1A1"}}});
    CheckExpressions({{"J1:J1U4E1", "G1.A1"}});
    MustNotExist("J2:T1.A1");
    CheckValues({{"J2:J2T1E1", {"G1A1"}}, {"J2:J2T2E1", {"T2A1"}}});
    CheckExpressions({{"J2:J2T1E1", "G1.A1"}});
  }

  void DoTestUnionSaveInApplication() {
    NewApplication();
    TTableEdit* t1 = CreateEditTable("T1", {});
    CreateGlobalTable("G1", {});
    MakeJoin("J1", "T1 where true");
    MakeJoin("U1", "J1 union G1");
    // Not saved in the application.
    SetTableAttribute(*t1, "internalattr", TExpressionString(TAttributeExpression::DefaultExpressionSettings(), "1"),
                      TUID::CreateUnique(), true);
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
    TView* view = CreateDashboardWithView(nullptr, "", TUID()).second;
    SwitchViewTable(view, t1);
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
    TView* second = CreateDashboardWithView(nullptr, "", TUID()).second;
    SwitchViewTable(second, j2);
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
    // A union attribute's path name is "?U.A1": it answers to the name A1 by its user name.
    Check(FindTable(nullptr, "J1")->FindAttribute(afUser, "A1", loSearchCurrentTableOnly) == nullptr, "");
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
    tester.DoTestMergeAttributes();
    tester.DoTestUnionSaveInApplication();
    tester.DoTestTableSwitch();
    tester.DoTestDeleteUnionAttribute();
    tester.DoTestBug1();
    tester.DoTestBug2();
    tester.DoTestBug3();
  });
}

}  // namespace DudizezAzevoz::UTestJoinUnion
