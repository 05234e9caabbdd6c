// The request-scoped temporary item: present in its table while its guard lives, initialized or
// not, and gone afterwards together with the items that came to depend on it; and the removal
// order of an item's dependants, the helpers first and the item last.
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "tableitems/UScopedTableItem.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"
#include "tables/UDependencyTracker.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "ukiv/UKivTokensText.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestScopedTableItem {

// The cases keep the UIDs of their items and not pointers to them, because the items are destroyed
// with the guard and a UID can still be looked up afterwards.
struct MyTester : TTester {
  // Belongs to the current application. NewTable replaces both, so each case calls it first.
  TTable* FTable = nullptr;

  void NewTable() {
    NewApplication();
    FTable = CreateEditTable("T1", {});
  }

  // A sort helper of the table, never saved, not yet in the table.
  std::unique_ptr<TAttributeExpression> MakeTemporaryExpression(const std::string& name, const std::string& expression) {
    auto item = std::make_unique<TAttributeExpression>(FTable);
    NameNewItem(*item, name);
    item->TempAttributeFor = taSortAttrFor;
    // An empty text leaves the item without any expression set, which is how the guarded items
    // here are made.
    if (!expression.empty()) item->SetExpression(expression);
    return item;
  }

  bool ExistsInTable(const TUID& uid) {
    // The search covers the whole application, so an item that ended up in another table has to be
    // told apart by its table.
    const TTableItem* item = FApplication->MultiDataSet().GetAttributeByUID(uid);
    return item != nullptr && item->Table() == FTable;
  }

  void TestScopedItemIsRemoved() {
    NewTable();
    TUID uid;
    {
      std::unique_ptr<TAttributeExpression> item = MakeTemporaryExpression("stackExpression", "");
      // The UID is read before the item is moved into the guard, since the local pointer is null
      // from then on.
      uid = item->UID();
      ScopedTableItem scoped(*FTable, std::move(item), *FNoDependencies);
      // Initializing inside the block makes the guard remove an item in use; the dependee case
      // leaves the guarded item without this call.
      if (!scoped->Initialized()) scoped->Initialize();
      Check(ExistsInTable(uid));
    }
    Check(!ExistsInTable(uid));
  }

  void TestScopedItemRemovesDependee() {
    NewTable();
    TUID scopedUID;
    TUID dependeeUID;
    {
      std::unique_ptr<TAttributeExpression> item = MakeTemporaryExpression("stackExpression", "");
      scopedUID = item->UID();
      ScopedTableItem scoped(*FTable, std::move(item), *FNoDependencies);
      Check(ExistsInTable(scopedUID));
      // The dependee is added to the table without a guard of its own. The reference in its
      // expression is its one tie to the guarded item, and by that tie it has to go as well.
      TTableItem* dependee = FTable->AddAttribute(
          MakeTemporaryExpression("dependeeExpression", AttributeReferenceText(*scoped.get(), true, 'A')), false, false);
      if (!dependee->Initialized()) dependee->Initialize();
      dependeeUID = dependee->UID();
      Check(ExistsInTable(dependeeUID));
    }
    Check(!ExistsInTable(scopedUID));
    Check(!ExistsInTable(dependeeUID));
  }

  void TestRemovalOrder() {
    NewTable();
    TTableItem* attribute =
        AddDataAttribute(FTable, "attr", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, adtInteger);
    // Asking for a frequency makes the attribute create its helper item, which accounts for the
    // second entry in the order.
    attribute->UniqueValueFrequency(0);
    const std::vector<TTableItemRef> order = DetermineRemovalOrder(attribute, &FApplication->MultiDataSet());
    CheckEqualNumber(static_cast<int32_t>(order.size()), 2, "");
    CheckEqual(order.back().UID, attribute->UID(), "");
    const TTableItem* helper = FTable->FindAttributeByUID(order.front().UID, loSearchCurrentTableOnly);
    // The cast gives null both for a helper that was not found and for an item of another type, so
    // one check covers both.
    CheckNotNull(dynamic_cast<const TTableItemUniqueValueFrequencies*>(helper), "unexpected nullptr");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestScopedItemIsRemoved();
    tester.TestScopedItemRemovesDependee();
    tester.TestRemovalOrder();
  });
}

}  // namespace DudizezAzevoz::UTestScopedTableItem
