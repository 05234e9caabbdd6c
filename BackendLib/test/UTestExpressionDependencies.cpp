// Every consumer of an expression follows a change of it without a refresh: cycles between
// expression attributes and their healing, a filter's selection count across a moved attribute, a
// map's categories read through applymap, and type errors that break and heal a dependent value.
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "data/UTableEdit.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <string>

namespace DudizezAzevoz::UTestExpressionDependencies {

struct MyTester : TTester {
  // A new application with the edit table "T1" and its expression attribute "A1" (value "A1").
  TTableEdit* NewTableT1() { return CreateEditTable("T1", {"A1"}); }
  void Expect(const std::string& name, const std::string& value) { CheckAttributeValues(name, {value}); }

  void TestCircularReferences() {
    NewApplication();
    StartSubTest("test circular references");
    NewTableT1();
    AddExpressionAttribute("T1", "E1", "A1");
    Expect("T1:E1", "A1");
    // A member of a cycle logs its error when it is computed.
    ExpectLogMessage("Error:", "Circular reference", [&] {
      SetExpression(nullptr, "T1:E1", "E1");
      Expect("T1:E1", "Circular reference");
    });
    SetExpression(nullptr, "T1:E1", "A1");
    Expect("T1:E1", "A1");
    AddExpressionAttribute("T1", "E2", "E1");
    Expect("T1:E2", "A1");
    ExpectLogMessage("Error:", "Circular reference", [&] {
      SetExpression(nullptr, "T1:E1", "E2");
      Expect("T1:E1", "Circular reference");
      Expect("T1:E2", "Circular reference");
      SetExpression(nullptr, "T1:E1", "'VE1'");
      Expect("T1:E1", "VE1");
      Expect("T1:E2", "VE1");
    });
  }

  void TestMoveFilterToAnotherTable() {
    StartSubTest("Move Filter to Another table");
    NewApplication();
    NewTableT1();
    TTableEdit* t2 = CreateEditTable("T2", {"A1"});
    TAttributeExpression* x = AddExpressionAttribute("T1", "X", "A1");
    CreateListBoxFilter(x, "C1");
    TAttributeExpression* x2 = AddExpressionAttribute("T1", "X2", "count(Selected(C1))");
    CheckEqualText(ValueText(x2, 0), "0", "");
    ChangeAttributeTable(FindAttr("T1:A1"), t2);
    CheckEqualText(ValueText("T1:X2", 0), "0", "");
  }

  void TestMapSettingsDependencies() {
    NewApplication();
    StartTest(
        "test map attribute dependencies on settings, dependencies on map shouldn't re-use as map has changed");
    NewTableT1();
    NewAttribute("T1:A1", "A1_map", "map");
    ClearMapClusters("T1:A1_map");
    AddMapCluster("T1:A1_map", "Cat1");
    AddClusterStrings("T1:A1_map", "Cat1", "value1");
    FindAttr("T1:A1_map")->DeInitialize("change map");
    AddExpressionAttribute("T1", "E1", "applymap(uid(A1_map), 'value1') = 'Cat1'");
    Expect("T1:E1", "True");
    RemoveClusterString("T1:A1_map", "Cat1", "value1");
    AddClusterStrings("T1:A1_map", "Cat1", "value2");
    FindAttr("T1:A1_map")->DeInitialize("change map");
    Expect("T1:E1", "False");
  }

  void TestDependenciesWithErrors() {
    NewApplication();
    StartTest("test dependencies with errors");
    NewTableT1();
    AddExpressionAttribute("T1", "E1", "2");
    AddExpressionAttribute("T1", "E2", "3");
    AddExpressionAttribute("T1", "E3", "E1 * E2");
    Expect("T1:E3", "6");
    const std::string broken = "T1.E3 => " + IncompatibleTypesText("text", "integer");
    StartSubTest("break E3 by changing type of E1");
    ExpectLogMessage("Error:", "Incompatible types", [&] {
      SetExpression(nullptr, "T1:E1", "'2'");
      Expect("T1:E3", broken);
    });
    StartSubTest("fix E3 by restoring type of E1");
    SetExpression(nullptr, "T1:E1", "2");
    Expect("T1:E3", "6");
    StartSubTest("fix+break E3 without checking value inbetween");
    SetExpression(nullptr, "T1:E1", "'2'");
    SetExpression(nullptr, "T1:E1", "2");
    Expect("T1:E3", "6");
    StartSubTest("fix+break E3 without checking value inbetween (different value)");
    SetExpression(nullptr, "T1:E1", "'2'");
    SetExpression(nullptr, "T1:E1", "4");
    Expect("T1:E3", "12");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestCircularReferences();
    tester.TestMoveFilterToAnotherTable();
    tester.TestMapSettingsDependencies();
    tester.TestDependenciesWithErrors();
  });
}

}  // namespace DudizezAzevoz::UTestExpressionDependencies
