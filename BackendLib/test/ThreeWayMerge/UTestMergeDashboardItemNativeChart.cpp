// Merges of native-chart dashboard items: a chart created on one side keeps its kind, the same
// attribute of its chart changed differently on both sides conflicts, and different attributes changed
// on the two sides merge, each next to a move of the item.
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNativeChartSettings.h"
#include "lu/assert_cast.h"
#include "merge/UMergeConflict.h"
#include "model/USerializableToFrom.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <functional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeDashboardItemNativeChart {

void RunTests(TTestRunner& runner);

namespace {

// Sets one reference of the object through its own document form, so that the object reads it as it
// reads a stored one; every other member keeps its value.
void SetSettingAttributeRef(ISerializeBase& object, const std::string& property, TTableItemRef reference) {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("LumoraProjectFile");
  const TLoadSave save = WriteVersionInfo(*document, lseSaveXML);
  object.tofrom(save, root);
  save.tofromAttributeRef(root->GetOrAddChild(property), reference, property);
  TLoadSave load(lseLoadXML, TVersionSet(), TVersionSet());
  load.FromVersionInfo(*document);
  object.tofrom(load, root);
}

// Which reference of the bar chart a side sets, and to which attribute of its own version.
struct TReferenceEdit {
  std::string Property;
  std::string Attribute;
};

class MyTester : public MergeTester {
 public:
  void TestDashboardItemNativeChartType() {
    NewApplication(nullptr);
    StartTest("Native charts dashboard items");
    StartSubTest("Create Native Chart dashit in mine");
    SetupBaseMineTheirs({}, {"D1"});
    EditOnD1(PMine.get(), [this] {
      NewItem("nativechart", "view2", "");
      ChangePosition("view2", "right");
      View2()->Settings.SetChartSettings(NativeChartSettingsRegistry().CreateByTypeName("nctBarChart"));
    });
    CheckDashboardItems(D1.Base, {"view1:center"});
    CheckDashboardItems(D1.Mine, {"view1:center", "view2:right"});
    CheckDashboardItems(D1.Thrs, {"view1:center"});
    Merge();
    CheckDashboardItems(D1.Merged, {"view1:center", "view2:right"});
    EditOnD1(PMerged.get(),
             [this] { Check(View2()->Settings.ChartSettings().ChartType() == nctBarChart, "Not equal mismatch. "); });
    CheckConflicts(PMerged.get(), {});
  }

  void TestNativeChartMergeEditSameSetting() {
    EditBothSides("Conflicting Edit Native Chart dashit", {"ColumnAttribute", A2Name}, {"ColumnAttribute", B2Name},
                  {typeid(TBasicXMLMergeConflict)});
  }

  void TestNativeChartMergeEditDifferentSettings() {
    EditBothSides("Different settings native charts merge", {"RowAttribute", A2Name}, {"ColorAttribute", B2Name}, {});
  }

 private:
  TDashboardItemNativeChart* View2() { return lu::assert_cast<TDashboardItemNativeChart>(FindDashboardItem("view2")); }

  // The reference to the attribute of the qualified name in the current application.
  void SetReference(const TReferenceEdit& edit) {
    auto* chart = lu::assert_cast<TBarChartSettings>(&View2()->Settings.ChartSettings());
    ISerializableToFrom<TBarChartSettings> adapter(chart);
    SetSettingAttributeRef(adapter, edit.Property, {{FindAttr(edit.Attribute)->UID(), ""}});
  }

  // A chart on the left in base whose column is A1; mine and theirs each set one reference, and theirs
  // moves the chart to the top.
  void EditBothSides(const std::string& name, const TReferenceEdit& mine, const TReferenceEdit& theirs,
                     const std::vector<std::type_index>& conflicts) {
    StartSubTest(name);
    NewApplication(nullptr);
    const std::vector<std::string> attributes = {"A1", "A2", "B2"};
    SetupBaseMineTheirs(attributes, {"D1"});
    CheckAttributeList(T1.Base, attributes);
    CheckAttributeList(T1.Mine, attributes);
    CheckAttributeList(T1.Thrs, attributes);
    EditOnD1(PBase.get(), [this] {
      NewItem("nativechart", "view2", "");
      ChangePosition("view2", "left");
      SetReference({"ColumnAttribute", A1Name});
    });
    CopyBaseToMineTheirs();
    EditOnD1(PMine.get(), [this, &mine] { SetReference(mine); });
    EditOnD1(PThrs.get(), [this, &theirs] {
      SetReference(theirs);
      ChangePosition("view2", "top");
    });
    CheckDashboardItems(D1.Base, {"view1:center", "view2:left"});
    CheckDashboardItems(D1.Mine, {"view1:center", "view2:left"});
    CheckDashboardItems(D1.Thrs, {"view1:center", "view2:top"});
    Merge();
    CheckDashboardItems(D1.Merged, {"view1:center", "view2:top"});
    CheckConflicts(PMerged.get(), conflicts);
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // The three functions share one fixture and report as one case.
  helper([](MyTester& tester) {
    tester.TestDashboardItemNativeChartType();
    tester.TestNativeChartMergeEditSameSetting();
    tester.TestNativeChartMergeEditDifferentSettings();
  });
}

}  // namespace DudizezAzevoz::UTestMergeDashboardItemNativeChart
