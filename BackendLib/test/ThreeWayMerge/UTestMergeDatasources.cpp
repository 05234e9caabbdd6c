// Merges of data-source tables: a table of the older kind added on one side and one reader setting per
// kind changed on one side, on both alike and on both differently; a generic table added and its
// connection string changed.
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "data/UTableDatasource.h"
#include "datasources/UDatasourceExcel.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceFile.h"
#include "datasources/UDatasourceText.h"
#include "lu/assert_cast.h"
#include "merge/UMergeConflict.h"
#include "tables/UMultiDataSet.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <memory>
#include <string>
#include <typeindex>

namespace DudizezAzevoz::UTestMergeDatasources {

// Merges tables that read from a data source, in an older form with one reader per kind and in a
// generic form with a connection string. The tables carry the fixed names DSO and DSG, by which
// LookupItems finds them again in each version. A sub-test sets up the versions, adds the table to
// base or to mine, copies base when the table belongs there, edits mine and theirs, merges, and
// reads the merged table through the refreshed pointers.
void RunTests(TTestRunner& runner);

namespace {

// Hands ownership of the table to the application and returns a plain pointer to the table in its
// data set. The pointer must not be deleted by the caller.
template <class T>
T* AddTable(TApplication* application, std::unique_ptr<T> table, const std::string& name) {
  table->FUID = TUID::CreateUnique();
  table->SetName(name);
  // Dropped onto the tree's root node, as the designer's "DragOver" does.
  return lu::assert_cast<T>(application->MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0));
}

// The chosen type is set before the table joins the data set. The name must stay "DSO", since
// LookupItems searches for exactly that.
TTableDatasourceOld* AddDatasourceOld(TApplication* application, TDatasourceType type) {
  auto table = std::make_unique<TTableDatasourceOld>();
  table->DataSource->ChosenType = type;
  return AddTable(application, std::move(table), "DSO");
}

TTableDatasourceGeneric* AddDatasourceGeneric(TApplication* application) {
  auto table = std::make_unique<TTableDatasourceGeneric>();
  // A known starting text, so that "Mine" and "Thrs" both count as changes against base.
  table->ConnectionString.SetText("Base");
  return AddTable(application, std::move(table), "DSG");
}

// The one setting per kind that these tests change: Excel's first row, the text quote, the native
// file's name as the number's text.
void SetDatasourceValue(TTableDatasourceOld* table, TDatasourceType type, int32_t value) {
  switch (type) {
    case dsExcel:
      table->DataSource->ExcelSource->OverrideFirstRow = value;
      return;
    case dsText:
      table->DataSource->TextSource->QuoteChar = value;
      return;
    case dsNative:
      table->DataSource->NativeSource->SetFilename(std::to_string(value));
      return;
    default:
      // Only the three kinds above have a setting here; a new kind passed by a test needs a case
      // in this switch and in CheckDatasourceValue.
      LU_ASSERT_MSG(false, "no longer used");
  }
}

class MyTester : public MergeTester {
 public:
  // Borrowed pointers into the four applications, null when the application or its table is
  // absent. They are valid only until the versions are rebuilt and are refreshed by LookupItems.
  TTableDatasourceOld* DSOBase = nullptr;
  TTableDatasourceOld* DSOMine = nullptr;
  TTableDatasourceOld* DSOThrs = nullptr;
  TTableDatasourceOld* DSOMerged = nullptr;
  TTableDatasourceGeneric* DSGBase = nullptr;
  TTableDatasourceGeneric* DSGMine = nullptr;
  TTableDatasourceGeneric* DSGThrs = nullptr;
  TTableDatasourceGeneric* DSGMerged = nullptr;

  // The tests read DSOMine or DSOMerged right after copying or merging without calling this
  // themselves, so they depend on the base class calling the override at those points.
  void LookupItems() override {
    MergeTester::LookupItems();
    const auto find = [](TApplication* application, TTableDatasourceOld*& old, TTableDatasourceGeneric*& generic) {
      // Gives null for a missing application, a missing table and a table of another class alike.
      old = application ? dynamic_cast<TTableDatasourceOld*>(application->MultiDataSet().GetTableByName("DSO"))
                        : nullptr;
      generic = application
                    ? dynamic_cast<TTableDatasourceGeneric*>(application->MultiDataSet().GetTableByName("DSG"))
                    : nullptr;
    };
    find(PBase.get(), DSOBase, DSGBase);
    find(PMine.get(), DSOMine, DSGMine);
    find(PThrs.get(), DSOThrs, DSGThrs);
    find(PMerged.get(), DSOMerged, DSGMerged);
  }

  void CheckDatasourceValue(TTableDatasourceOld* table, TDatasourceType type, int32_t value) {
    switch (type) {
      case dsExcel:
        Check(table->DataSource->ExcelSource->OverrideFirstRow == value);
        return;
      case dsText:
        Check(table->DataSource->TextSource->QuoteChar == value);
        return;
      case dsNative:
        // The native value is stored as text: SetDatasourceValue turns 1 into "1", and the source
        // name must come back as the same text.
        Check(table->DataSource->NativeSource->SourceName() == std::to_string(value));
        return;
      default:
        LU_ASSERT_MSG(false, "no longer used");
    }
  }

  void Setup() { SetupBaseMineTheirs({}, {"D1"}); }

  // The base table of the kind with the value 0, copied to mine and theirs.
  void SetupOld(TDatasourceType type) {
    // The table goes into base before the copy. Added after it, mine and theirs would lack the
    // table and DSOMine would be null in the tests.
    Setup();
    SetDatasourceValue(AddDatasourceOld(PBase.get(), type), type, 0);
    CopyBaseToMineTheirs();
  }

  void CheckMergedOld(TDatasourceType type, int32_t value) {
    // A merge that lost the table fails here instead of reading through a null pointer below.
    CheckNotNull(DSOMerged, "unexpected nullptr");
    CheckDatasourceValue(DSOMerged, type, value);
    // Catches a merge that keeps the setting but switches the table to another kind of reader.
    Check(DSOMerged->DataSource->ChosenType == type);
  }

  void TestMergeDatasources() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    StartTest("Merging datasources");

    StartSubTest("Add");
    Setup();
    // Base and theirs lack the table, so this is an addition on one side and must merge without
    // conflict.
    AddDatasourceOld(PMine.get(), dsExcel);
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckNotNull(DSOMerged, "unexpected nullptr");

    StartSubTest("change both non conflicting");
    Setup();
    AddDatasourceOld(PBase.get(), dsExcel);
    CopyBaseToMineTheirs();
    // Mine changes the row and theirs the column of the same reader. Both values must arrive in
    // merged, which shows that settings are merged one by one and not as a whole reader.
    DSOMine->DataSource->ExcelSource->OverrideFirstRow = 1;
    DSOThrs->DataSource->ExcelSource->OverrideFirstColumn = 1;
    Merge();
    CheckConflicts(PMerged.get(), {});
    // A merge that lost the table fails here instead of reading through a null pointer below.
    CheckNotNull(DSOMerged, "unexpected nullptr");
    CheckEqualNumber(DSOMerged->DataSource->ExcelSource->OverrideFirstRow, 1, "");
    CheckEqualNumber(DSOMerged->DataSource->ExcelSource->OverrideFirstColumn, 1, "");

    // Three kinds with three sub-tests each give nine merges, and each starts again from a base
    // value of 0.
    for (const TDatasourceType type : {dsExcel, dsText, dsNative}) {
      StartSubTest("change mine");
      SetupOld(type);
      SetDatasourceValue(DSOMine, type, 1);
      Merge();
      CheckConflicts(PMerged.get(), {});
      CheckMergedOld(type, 1);

      StartSubTest("change thrs");
      SetupOld(type);
      SetDatasourceValue(DSOThrs, type, 1);
      Merge();
      CheckConflicts(PMerged.get(), {});
      CheckMergedOld(type, 1);

      StartSubTest("change both conflicting");
      SetupOld(type);
      SetDatasourceValue(DSOMine, type, 1);
      // Base 0, mine 1 and theirs 2 give one conflict: merged holds 1 at first, stays 1 when
      // resolved as mine and becomes 2 when resolved as theirs.
      SetDatasourceValue(DSOThrs, type, 2);
      Merge();
      CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
      CheckMergedOld(type, 1);
      CheckResolveAll(0, [this, type] { CheckMergedOld(type, 1); });
      CheckResolveAll(1, [this, type] { CheckMergedOld(type, 2); });
    }
  }

  void CheckMergedConnection(const std::string& expected) {
    // A merge that lost the table fails here instead of reading through a null pointer below.
    CheckNotNull(DSGMerged, "unexpected nullptr");
    Check(DSGMerged->ConnectionString.Text() == expected);
  }

  // Same order as SetupOld: base gets its table first, then the copy spreads it to both sides.
  void SetupGeneric() {
    Setup();
    AddDatasourceGeneric(PBase.get());
    CopyBaseToMineTheirs();
  }

  void TesGenericDatasources() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    StartTest("Merging generic datasources");

    StartSubTest("Add");
    Setup();
    AddDatasourceGeneric(PMine.get());
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckNotNull(DSGMerged, "unexpected nullptr");

    StartSubTest("Change mine");
    SetupGeneric();
    DSGMine->ConnectionString.SetText("Mine");
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckMergedConnection("Mine");

    StartSubTest("Change both non conflicting");
    SetupGeneric();
    DSGMine->ConnectionString.SetText("Mine");
    // Both sides make the same change from "Base" to "Mine", so there is nothing to decide and no
    // conflict may appear.
    DSGThrs->ConnectionString.SetText("Mine");
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckMergedConnection("Mine");

    StartSubTest("Change both conflicting");
    SetupGeneric();
    DSGMine->ConnectionString.SetText("Mine");
    DSGThrs->ConnectionString.SetText("Thrs");
    Merge();
    CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
    CheckMergedConnection("Mine");
    CheckResolveAll(0, [this] { CheckMergedConnection("Mine"); });
    CheckResolveAll(1, [this] { CheckMergedConnection("Thrs"); });
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // A test method runs only when it is listed here.
  helper({&MyTester::TestMergeDatasources, &MyTester::TesGenericDatasources});
}

}  // namespace DudizezAzevoz::UTestMergeDatasources
