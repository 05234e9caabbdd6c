// The records a list box on a view selects, read from the table's selected-records item: those whose
// value is selected, and after a new selection those of the new one, from the same item.
#include "controls/UFilterListBox.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "views/UView.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestTableItemFilterDataRecords {

struct MyTester : TTester {
  void CheckSelected(TTable* table, TTableItem* attribute, TTableItemPropagatedSelectedRecords* selected,
                     double value) {
    for (int32_t i = 0; i < table->DataCount(); ++i)
      CheckEqual(selected->IsRecordVisible(i), attribute->NumericValueOfRecord(i) == value, "");
  }

  void TestFilterDataRecords() {
    NewApplication();
    StartSubTest("Test sort data records for tables");
    TTable* table = CreateEditTable("T1", {});
    TTableItem* a1 = AddDataAttribute(table, "A1", {"1", "0", "3", "3"}, adtInteger);
    TFilterListBox* filter = CreateListBoxFilter(a1, "Filter");
    filter->SetSelectedValues({"3"}, StandardFormatSettings);
    TView* view = CreateDashboardWithView(FApplication, "", "", TUID()).second;
    TControlRef reference;
    reference.UID = filter->UID();
    view->Settings.ActiveFiltersList.push_back(reference);
    TTableItemPropagatedSelectedRecords* selected = TTableItemPropagatedSelectedRecords::Create(
        *table, fsfNotFilteredBySelectionFilters, {filter}, nullptr, view->Settings, *FNoDependencies);
    CheckSelected(table, a1, selected, 3.0);
    filter->SetSelectedValues({"0"}, StandardFormatSettings);
    CheckSelected(table, a1, selected, 0.0);
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestFilterDataRecords(); });
}

}  // namespace DudizezAzevoz::UTestTableItemFilterDataRecords
