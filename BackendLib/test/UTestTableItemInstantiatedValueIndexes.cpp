// The instantiated value indexes of an attribute: one value index per record, the attribute's own,
// so that equal texts share one index.
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

namespace DudizezAzevoz::UTestTableItemInstantiatedValueIndexes {

struct MyTester : TTester {
  void TestInstantiatedValueIndexes() {
    NewApplication();
    StartSubTest("Test table item instantiated value indices");
    TTable* table = CreateEditTable("T1", {});
    TTableItem* attribute = AddDataAttribute(table, "attr1", {"value1", "value2", "value1", "value4"}, adtString);
    TTableItemInstantiatedValueIndexes* indexes = GetInstantiatedValueIndexesItem(*table, attribute);
    // Without the helper, or with fewer indexes than records, the reads below would dereference a null
    // pointer or read past the end of the array.
    CheckNotNull(indexes, "unexpected nullptr");
    const TMemoryMappedFileArray<int32_t>& values = indexes->FRecordValueIndexes;
    Check(values.size() == static_cast<uint64_t>(table->DataCount()));
    for (int32_t record = 0; record < table->DataCount(); ++record)
      Check(values[static_cast<size_t>(record)] == attribute->ValueIndexOfRecord(record));
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestInstantiatedValueIndexes(); });
}

}  // namespace DudizezAzevoz::UTestTableItemInstantiatedValueIndexes
