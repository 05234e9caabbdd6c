// Table items: where each temporary use is kept (application, memory cache, disk cache, nowhere),
// which value index a number matches under each rule, and that an item whose dependency went away
// finds it again when it comes back.
#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "attributes/UAttributeExpression.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestTableItem {

// The uses that no save rule claims: they are made and dropped without being kept anywhere.
bool ShouldNotAppearInSaveIn(const TTableItem& item) {
  // The test below walks through all uses up to Count, so a use that no save rule accepts must be
  // listed here, or the test reports it as not handled.
  static constexpr std::array kUnclaimed{taTableJoin,         taTableFilter, taTmpMerge,    taParseJoinExpression,
                                         taExpressionEditorOldStyle, taDeprecated, taUserFilter, taForJoinEdit,
                                         taBrokenReferenceAttribute, taQSAction, taBaseForUserFilter, taSortAction};
  const TTmpAttributeUse use = item.TempAttributeFor;
  return use != taNone && std::find(kUnclaimed.begin(), kUnclaimed.end(), use) != kUnclaimed.end();
}

// One number and the index expected under each rule, in the order maClosest, maFirstViBelow,
// maFirstViAbove, luFirstViBelowUnclamped, luFirstViAboveUnclamped.
struct TMatchRow {
  double X;
  // Position i belongs to kRules[i] in CheckMatches, so the two orders have to change together.
  std::array<int32_t, 5> Expected;
};

struct MyTester : TTester {
  // One expression attribute is given each use in turn and asked the four save questions again.
  // Nothing else about it changes, so differing answers come from the use alone.
  void TestTempAttributeFor() {
    StartTest("TestTempAttributeFor");
    NewApplication();
    StartSubTest("Test temporary table item save conditions");
    TTable* table = CreateEditTable("T1", {});
    AddDataAttribute(table, "attr1", {"value1", "value2", "value1", "value4"}, adtString);
    TAttributeExpression* sortExpr = AddExpressionAttribute(table, "sortExpr", "key");
    for (int32_t u = 0; u < TTmpAttributeUse::Count; ++u) {
      sortExpr->TempAttributeFor = TTmpAttributeUse::FromInt(u);
      const std::string p = "Temporary-table-item use case #" + std::to_string(u);
      const bool ordinary = u == taNone;
      const bool application = sortExpr->SaveInApplication();
      const bool memory = sortExpr->SaveInMemoryCache();
      const bool disk = sortExpr->SaveInDiskCache();
      const bool nowhere = sortExpr->SaveNowhere();
      // The application keeps an item exactly when it has no temporary use, so this compares for
      // equality and fails in both directions.
      CheckEqual(application, ordinary, p + " should be saved in the application, but it's not");
      // The disk cache may only hold what the memory cache holds too; memory without disk is
      // allowed.
      Check(!disk || memory, p + " is saved in the disk cache, but not in the memory cache?");
      Check(memory || !disk, p + " is not saved in the memory cache, but _is_ saved in the disk cache");
      Check(!(nowhere && ordinary), p + " is not supposed to be saved, but it is saved in the application");
      Check(!(nowhere && memory), p + " is not supposed to be saved, but it is saved in the memory cache");
      Check(!(nowhere && disk), p + " is not supposed to be saved, but it is saved in the disk cache");
      // A listed use must answer no to all four questions, including the one about being saved
      // nowhere; any other use must answer yes to at least one.
      if (ShouldNotAppearInSaveIn(*sortExpr))
        Check(!ordinary && !memory && !disk && !nowhere, p + " should not appear in SaveIn...()");
      else
        Check(ordinary || memory || disk || nowhere, p + " is not handled");
    }
    // The loop leaves its last use on the item, so it is turned back into an ordinary one.
    sortExpr->TempAttributeFor = taNone;
  }

  void CheckMatches(const TAttribute& attribute, const std::vector<TMatchRow>& rows) {
    static constexpr std::array kRules{maClosest, maFirstViBelow, maFirstViAbove, luFirstViBelowUnclamped,
                                       luFirstViAboveUnclamped};
    for (const TMatchRow& row : rows)
      for (size_t rule = 0; rule < kRules.size(); ++rule)
        CheckEqual(attribute.DoubleToValueIndex(row.X, kRules[rule]), row.Expected[rule]);
  }

  // Each call creates a table of its own, which is why the callers pass different table names
  // within one application.
  const TAttribute& DataAttribute(const std::string& tableName, const std::string& name,
                                  const std::vector<std::string>& values, TAttributeDataType dataType) {
    TTableItem* item = AddDataAttribute(CreateEditTable(tableName, {}), name, values, dataType);
    return *lu::assert_cast<TAttribute>(item);
  }

  void TestGetApproximateValueIndex() {
    StartTest("TestGetApproximateValueIndex");
    NewApplication();
    StartSubTest("Test GetApproximateValueIndex");
    // The values equal their indexes here. 2.5 lies halfway and the closest rule takes 3, while
    // below gives 2 and above gives 3. Outside the range the clamped rules stop at the ends, 0 and
    // 4; the unclamped ones step past them, so -0.1 gives -1 from below and 4.1 gives 5 from
    // above.
    CheckMatches(DataAttribute("T1", "attr1", {"0.0", "1.0", "2.0", "3.0", "4.0"}, adtDouble),
                 {{2.0, {2, 2, 2, 2, 2}},
                  {2.1, {2, 2, 3, 2, 3}},
                  {2.5, {3, 2, 3, 2, 3}},
                  {2.9, {3, 2, 3, 2, 3}},
                  {-0.1, {0, 0, 0, -1, 0}},
                  {-0.9, {0, 0, 0, -1, 0}},
                  {4.1, {4, 4, 4, 4, 5}},
                  {4.9, {4, 4, 4, 4, 5}}});
    CheckMatches(DataAttribute("T2", "attr2", {"false", "true"}, adtBoolean),
                 {{0.0, {0, 0, 0, 0, 0}}, {1.0, {1, 1, 1, 1, 1}}});
    // False counts as 0 and true as 1, whatever their index. With only false present, 1.0 lies
    // above the last value, so the unclamped rule from above returns 1, the number of values.
    CheckMatches(DataAttribute("T3", "attr2", {"false"}, adtBoolean), {{0.0, {0, 0, 0, 0, 0}}, {1.0, {0, 0, 0, 0, 1}}});
    // Here index 0 stands for true, so 0.0 lies before the first value and the unclamped rule from
    // below returns -1.
    CheckMatches(DataAttribute("T4", "attr2", {"true"}, adtBoolean), {{0.0, {0, 0, 0, -1, 0}}, {1.0, {0, 0, 0, 0, 0}}});
    // Without values there is no index to clamp to, so even the clamped rules return -1. The
    // unclamped rule from above returns 0, which is again the number of values.
    CheckMatches(DataAttribute("T5", "attr", {}, adtDouble), {{1.0, {-1, -1, -1, -1, 0}}});
  }

  // Takes an attribute away from an item that depends on it, initializes that item without it,
  // puts the attribute back and expects the link to be restored. The link is followed by UID, so
  // the same attribute object is used throughout.
  void TestReInitializeAfterMissingDependency() {
    StartTest("TestReInitializeAfterMissingDependency");
    StartSubTest("set up");
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    AddDataAttribute(table, "attr1", {"0.0", "1.0", "2.0", "3.0", "4.0"}, adtDouble);
    TTableItem* dependedOn = AddExpressionAttribute(table, "dependedOn", "attr1");
    const TUID uid = dependedOn->UID();
    TTableItem* helper = GetInstantiatedValueIndexesItem(*table, dependedOn);
    // Without the helper the steps below would dereference a null pointer.
    CheckNotNull(helper, "unexpected nullptr");
    if (!helper->Initialized()) helper->Initialize();
    // The test never initializes dependedOn itself; it must be ready once the helper that depends
    // on it is.
    Check(dependedOn->Initialized());
    Check(helper->Initialized());
    Check(helper->Dependencies().contains(uid));

    // Holding the removed item keeps it alive with its UID, so that it can be put back later as
    // the same dependency.
    std::unique_ptr<TTableItem> removed = table->RemoveAttributeNoGhost(uid);
    // The helper was initialized while the attribute was still there, so it is reset to make it
    // look for its dependencies again.
    helper->DeInitialize("test");
    helper->Initialize();
    // A missing dependency does not stop initialization. The UID stays among the dependencies and
    // the gap is recorded separately, which leaves the helper something to look for later.
    Check(helper->Initialized());
    Check(!helper->MissingDependencies().empty());
    Check(helper->Dependencies().contains(uid));

    // Ownership goes back to the table, so removed must not be used after this.
    table->AddAttributeWithNode(std::move(removed), false, false, TUID::TreeRootId(), 0);
    // The helper is not reset by hand this time. Whether or not adding the attribute has already
    // done so, it must end up initialized with nothing missing.
    if (!helper->Initialized()) helper->Initialize();
    Check(helper->Initialized());
    Check(helper->Dependencies().contains(uid));
    Check(helper->MissingDependencies().empty(), "Table item should have found it's dependency again");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestTempAttributeFor();
    tester.TestGetApproximateValueIndex();
    tester.TestReInitializeAfterMissingDependency();
  });
}

}  // namespace DudizezAzevoz::UTestTableItem
