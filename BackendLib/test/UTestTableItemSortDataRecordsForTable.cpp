// The record order of a table's sort item: the first key decides, the next breaks its ties, every
// record appears once; a table without attributes keeps its one record.
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "tableitems/system/UTableItemSortDataRecordsForTable.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestTableItemSortDataRecordsForTable {

// Builds small tables, sorts their records by a list of key attributes and compares the resulting
// order with hand-made lists. Attributes become keys by their UID, the table's sort item is
// fetched for those keys, and values are read back through the record numbers it holds. Each test
// starts with a new application.
struct MyTester : TTester {
  static TTableItemRef KeyOf(const TTableItem* attribute) {
    TTableItemRef key;
    key.UID = attribute->UID();
    return key;
  }

  // The result is a reference into the sort item, not a copy, so it must not be used after that
  // item is gone.
  static const TMemoryMappedFileArray<int32_t>& SortedRecords(TTable& table, const std::vector<TTableItemRef>& keys) {
    TTableItemSortDataRecordsForTable* sort = GetSortDataRecordsForTableItem(table, keys, {});
    if (!sort->Initialized()) sort->Initialize();
    return sort->FSortedRecords;
  }

  void TestSortDataRecords() {
    NewApplication();
    StartSubTest("Test filter data records");
    TTable* table = CreateEditTable("T1", {});
    TTableItem* a1 = AddDataAttribute(table, "A1", {"1", "0", "0", "0"}, adtString);
    TTableItem* a2 = AddDataAttribute(table, "A2", {"0", "3", "2", "1"}, adtString);
    const TMemoryMappedFileArray<int32_t>& order = SortedRecords(*table, {KeyOf(a1), KeyOf(a2)});
    Check(order.size() == 4, "Sorting should not change the data record size");
    // The records (A1, A2) are (1,0), (0,3), (0,2), (0,1). A1 puts record 0 last, and A2 orders
    // the three ties, so the record order is 3, 2, 1, 0.
    const std::vector<std::string> expectedA1{"0", "0", "0", "1"};
    const std::vector<std::string> expectedA2{"1", "2", "3", "0"};
    for (int32_t i = 0; i < 4; ++i) Check(ValueTextOfRecord(a1, order[i]) == expectedA1[i]);
    for (int32_t i = 0; i < 4; ++i) Check(ValueTextOfRecord(a2, order[i]) == expectedA2[i]);
  }

  void TestSortEmptyTable() {
    NewApplication();
    StartSubTest("Test sorting an empty table");
    TTable* table = CreateEditTable("T1", {});
    Check(SortedRecords(*table, {}).size() == 1,
          "There should be no change in records when an empty tables without attributes are used.");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestSortDataRecords();
    tester.TestSortEmptyTable();
  });
}

}  // namespace DudizezAzevoz::UTestTableItemSortDataRecordsForTable
