/*
 * Checks which item UIDs end up in the set that InitializedItemsRecord of the data set points to
 * while items are computed. The tests attach a local set, read or initialize items, and detach the
 * set again before comparing. The pointer is shared state of the world's data set, so what an
 * attached set gains depends on the items that really compute in that span. The cases cover the
 * temporary uses, an item that its table does not hold, and results that are kept or invalidated.
 */
#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::NameUID;
using lu_test::TItemWorld;

// An item of each temporary use, computed through a reader of its own, with the record attached.
struct TUseRow {
  std::string name;
  TTmpAttributeUse use;
  // Whether the UID of the initialized item is expected in the record; the item itself must be
  // initialized in either case.
  bool recorded;
};

// An item of that use under the UID that a temporary item takes from its settings.
TTableItem* AddItemOfUse(TItemWorld& world, TTmpAttributeUse use) {
  TTableItem* added = world.Add("X", {}, 1, use);
  // Other items keep the UID that Add gave them.
  if (!added->IsCacheableTemporary()) return added;
  // The hash is taken while the item is still in its table, and its two halves become the two
  // halves of the new UID.
  const luhash_t hash = added->CalcSettingsHash();
  // The removal hands over ownership, so the same item can go back into the table under its new
  // UID instead of being destroyed.
  std::unique_ptr<TTableItem> item = world.Table->RemoveAttributeNoGhost(added->UID());
  item->SetUID(TUID(hash.FFirst, hash.FSecond));
  return world.Table->AddAttribute(std::move(item), false, false);
}

TEST(InitializedItemsRecord, RecordsTheItemsOfEveryUseSavedSomewhere) {
  const std::vector<TUseRow> rows = {
      {"no temporary use", taNone, true},
      {"bin information", taBinInfo, true},
      {"join filter", taJoinFilter, false},
      {"lookup attribute", taLookupAttribute, false},
      {"sort attribute", taSortAttrFor, false},
      {"filter attribute", taFilterAttrFor, false},
      {"render object", taRenderObject, false},
      {"scoped unique value frequencies", taUniqueValueFrequenciesScoped, false},
  };
  for (const TUseRow& row : rows) {
    // A fresh world for each row, so no item or kept result of an earlier use can influence the
    // record.
    TItemWorld world;
    TTableItem* item = AddItemOfUse(world, row.use);
    std::set<TUID> record;
    world.DataSet.InitializedItemsRecord = &record;
    static_cast<void>(item->InitializedOutput());
    // The record is declared after the world and so is destroyed before it; detaching here leaves
    // no pointer to a dead set.
    world.DataSet.InitializedItemsRecord = nullptr;
    EXPECT_TRUE(item->Initialized()) << row.name;
    EXPECT_EQ(record, row.recorded ? std::set<TUID>{item->UID()} : std::set<TUID>{}) << row.name;
  }
}

// An item that its table does not hold is refused before anything is recorded of it.
TEST(InitializedItemsRecord, NothingOfAnItemOutsideItsTable) {
  TItemWorld world;
  auto* loose = new lu_test::tableitems::TTestItem(world.Table);
  loose->SetUID(NameUID("L"));
  loose->FName = loose->FDisplayName = "L";
  // The world owns the item from here on, as no table does.
  world.Loose.reset(loose);
  std::set<TUID> record;
  world.DataSet.InitializedItemsRecord = &record;
  EXPECT_THAT(lu_test::AssertionLine([&] { loose->Initialize(); }),
              testing::HasSubstr("this == Table()->GetAttributeByUIDNoCreate(UID())"));
  world.DataSet.InitializedItemsRecord = nullptr;
  EXPECT_EQ(record, std::set<TUID>{});
}

TEST(InitializedItemsRecord, HoldsWhatInitializesWhileAttachedOnly) {
  TItemWorld world;
  world.Add("A", {}, 1);
  world.Add("B", {"A"}, 10);
  world.Add("C", {}, 100);
  EXPECT_EQ(world.DataSet.InitializedItemsRecord, nullptr);
  // C is computed before a record is attached, so its later read finds a kept result and its UID
  // stays out of the first set.
  world.Item("C")->Value();

  std::set<TUID> first;
  world.DataSet.InitializedItemsRecord = &first;
  world.Item("B")->Value();
  world.Item("C")->Value();
  // Only B and C were read, but computing B also initialized its input A.
  EXPECT_EQ(first, (std::set<TUID>{NameUID("A"), NameUID("B")}));

  // Kept results initialize nothing again; a change does, from the item changed on.
  std::set<TUID> second;
  world.DataSet.InitializedItemsRecord = &second;
  world.Item("B")->Value();
  EXPECT_TRUE(second.empty());
  // Changing the offset of A invalidates A and its reader B, so reading B computes both again and
  // both UIDs enter the second set.
  world.Item("A")->MutableTypedSettings().Offset = 2;
  world.Item("B")->Value();
  world.DataSet.InitializedItemsRecord = nullptr;
  EXPECT_EQ(second, (std::set<TUID>{NameUID("A"), NameUID("B")}));

  world.Item("A")->MutableTypedSettings().Offset = 3;
  world.Item("B")->Value();
  // This last change recomputed items with no record attached, so the second set still has its two
  // entries.
  EXPECT_EQ(second.size(), 2u);
}

}  // namespace
}  // namespace DudizezAzevoz
