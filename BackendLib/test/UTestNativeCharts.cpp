// A native bar chart whose x axis is an attribute of a table is computed on that table, through
// the chart's data items, even though the chart itself stands on the global table.
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNativeChartSettings.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "lu/assert_cast.h"
#include "tableitems/charts/UTableItemNativeChartDataAndValues.h"
#include "tableitems/charts/UTableItemNativeChartValues.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <string>

namespace DudizezAzevoz::UTestNativeCharts {

struct MyTester : TTester {
  void TestNativeCharts() {
    NewApplication();
    StartTest("Test native charts");

    StartSubTest("set-up table");
    TTable* table = CreateEditTable("T1", {});
    TTableItem* attribute = AddDataAttribute(table, "A1", {"1", "0", "3", "3"}, adtInteger);

    StartSubTest("set-up chart");
    TDashboardItemNativeChart* chart = CreateDashboardWithNativeChart("", "", TUID());
    chart->Settings.SetChartSettings(NativeChartSettingsRegistry().CreateByTypeName("nctBarChart"));
    lu::assert_cast<TBarChartSettings>(&chart->Settings.ChartSettings())->XAxisAttribute =
        TTableItemRef{{attribute->UID(), std::string()}};

    StartSubTest("Validate chart values");
    TTableItemNativeChartDataAndValues* data =
        GetNativeChartDataAndValuesItem(*table, TDashboardItemRef{{chart->UID(), std::string()}}, chart->Settings);
    const TUID valuesUID = data->TypedInitializedOutput()->NativeChartValues.UID;
    TTableItem* valuesItem = FApplication->MultiDataSet().GetAttributeByUID(valuesUID);
    // An item of another table is as wrong as a missing one.
    auto* values = lu::assert_cast<TTableItemNativeChartValues>(
        valuesItem != nullptr && valuesItem->Table() == table ? valuesItem : nullptr);
    CheckEqualNumber(static_cast<int32_t>(values->TypedInitializedOutput()->Rows.size()), 3, "");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestNativeCharts(); });
}

}  // namespace DudizezAzevoz::UTestNativeCharts
