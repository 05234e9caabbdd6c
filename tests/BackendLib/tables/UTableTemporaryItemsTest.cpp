/*
 * Tests how a table shares and expires its cacheable temporary items. Requests with equal settings
 * meet in one item, and the helpers vary the offset to get equal or different ones.
 * FTemporaryItemExpiry carries the state between calls: it counts the expiry passes since an
 * item's last use, and the passes first de-initialize the item and later remove it.
 */
#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "tableitems/UWithOutput.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionLine;
using lu_test::Quietly;
using lu_test::TItemWorld;
using lu_test::tableitems::TTestItem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

std::unique_ptr<TSettingsBase> Offset(int32_t offset) {
  auto settings = std::make_unique<TTestItem::TSettings>();
  settings->Offset = offset;
  return settings;
}

// The offset and the use vary between tests; the name is only a prefix, to which the item's UID is
// appended.
TTestItem* Temporary(TTable& table, int32_t offset, TTmpAttributeUse use = taUniqueValueFrequencies) {
  return AddCacheableTemporaryItem<TTestItem>(table, "Helper", use, aaPrivate, Offset(offset));
}

// Runs expiry passes over the table and says whether the item of that UID is still in it.
bool InTable(TTable& table, const TUID& uid) {
  // Compares UIDs instead of item pointers, so it can be called after the item has been removed.
  for (TTableItem* item : table.GetAttributes())
    if (item->FUID == uid) return true;
  return false;
}

TEST(TemporaryItems, EqualSettingsGiveTheSameItem) {
  TItemWorld world;
  TTestItem* first = Temporary(*world.Table, 1);
  EXPECT_EQ(first->Name(), "Helper_" + first->UID().ToString());
  // Creating the item does not enter it in the expiry list; the second request does, with a count
  // of 0.
  EXPECT_FALSE(world.Table->FTemporaryItemExpiry.contains(first->UID()));
  EXPECT_EQ(Temporary(*world.Table, 1), first);
  EXPECT_EQ(world.Table->FTemporaryItemExpiry.at(first->UID()), 0u);
  EXPECT_NE(Temporary(*world.Table, 2), first);
  EXPECT_EQ(world.Table->AttributeCount(), 2);
}

// The UID of a temporary is its settings hash, which covers its table: equal settings elsewhere are
// another item.
TEST(TemporaryItems, EqualSettingsInTwoTablesAreTwoItems) {
  TItemWorld world;
  TTable* other = world.AddTable("U", TUID(0xAB, 0xCE));
  TTestItem* here = Temporary(*world.Table, 1);
  TTestItem* there = Temporary(*other, 1);
  EXPECT_NE(here->UID(), there->UID());
  EXPECT_EQ(here->Table(), world.Table);
  EXPECT_EQ(there->Table(), other);
  EXPECT_EQ(world.DataSet.GetAttributeByUIDNoCreate(there->UID()), there);
}

TEST(TemporaryItems, ExpiryDeInitializesAfterSevenPassesAndRemovesAfterEleven) {
  TItemWorld world;
  TTable& table = *world.Table;
  TTestItem* helper = Temporary(table, 1);
  TTestItem* locale = Temporary(table, 2, taLocale);
  // Copied now, because the helper is gone from the table by the time its UID is looked up.
  const TUID helperUID = helper->UID(), localeUID = locale->UID();
  helper->EnsureInitialized();
  locale->EnsureInitialized();
  // Six passes leave both items initialized, and the seventh de-initializes them.
  for (int pass = 1; pass <= 6; ++pass) table.ExpireCacheableTemporaryTableItems();
  EXPECT_TRUE(helper->Initialized());
  EXPECT_TRUE(locale->Initialized());
  table.ExpireCacheableTemporaryTableItems();
  EXPECT_FALSE(helper->Initialized());
  EXPECT_FALSE(locale->Initialized());
  for (int pass = 8; pass <= 10; ++pass) table.ExpireCacheableTemporaryTableItems();
  EXPECT_TRUE(InTable(table, helperUID));
  // The eleventh pass goes through the data set, which shows that its expiry reaches the table's
  // items too.
  world.DataSet.ExpireTemporaryItems();
  EXPECT_FALSE(InTable(table, helperUID));
  EXPECT_FALSE(table.FTemporaryItemExpiry.contains(helperUID));
  // The system items stay and only leave the list.
  EXPECT_TRUE(InTable(table, localeUID));
  EXPECT_FALSE(table.FTemporaryItemExpiry.contains(localeUID));
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

TEST(TemporaryItems, AUseStartsTheCountAgain) {
  TItemWorld world;
  TTable& table = *world.Table;
  TTestItem* helper = Temporary(table, 1);
  const TUID uid = helper->UID();
  helper->EnsureInitialized();
  // Ten passes de-initialize the helper but stop one short of removing it.
  for (int pass = 1; pass <= 10; ++pass) table.ExpireCacheableTemporaryTableItems();
  EXPECT_FALSE(helper->Initialized());
  // Initializing again is a use and sets the count to 0. The item then outlives ten more passes,
  // twenty in all, and goes with the eleventh after this use.
  helper->EnsureInitialized();
  EXPECT_EQ(table.FTemporaryItemExpiry.at(uid), 0u);
  for (int pass = 1; pass <= 10; ++pass) table.ExpireCacheableTemporaryTableItems();
  EXPECT_TRUE(InTable(table, uid));
  table.ExpireCacheableTemporaryTableItems();
  EXPECT_FALSE(InTable(table, uid));
}

TEST(TemporaryItems, LostEntriesAreReported) {
  TItemWorld world;
  TTable& table = *world.Table;
  const TUID vanished(0x77, 0x77);
  // An entry whose UID matches no item in the table.
  table.FTemporaryItemExpiry[vanished] = 0;
  for (int pass = 1; pass <= 12; ++pass) table.ExpireCacheableTemporaryTableItems();
  // Every pass logs one message and still counts, so the entry reaches 12 and is not dropped at
  // eleven.
  EXPECT_EQ(TakeCollectedLogMessages().size(), 12u);
  EXPECT_EQ(table.FTemporaryItemExpiry.at(vanished), 12u);

  // Constructed for the table but never added to it, so marking it as used logs an error and
  // creates no entry.
  TTestItem loose(&table);
  loose.FUID = TUID(0x78, 0x78);
  table.MarkCacheableTemporaryTableItemAsUsed(&loose);
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: BUG: Trying to add table item to expiration list that can't be found."));
  EXPECT_FALSE(table.FTemporaryItemExpiry.contains(loose.FUID));
}

TEST(TemporaryItems, OnlyNewTemporaryItemsAreAdded) {
  TItemWorld world;
  // Each row trips a different assertion: a UID that is already fixed, an item without a temporary
  // use, and a use that is not cacheable.
  const struct {
    const char* name;
    TUID uid;
    TTmpAttributeUse use;
    const char* expression;
  } rows[] = {
      {"NotTempId", TUID(0x79, 0x79), taUniqueValueFrequencies, "basedOn->UID() == TUID::TempId()"},
      {"SavedInApplication", TUID::TempId(), taNone, "!basedOn->SaveInApplication()"},
      {"OldStyle", TUID::TempId(), taLookupAttribute, "basedOn->IsCacheableTemporary()"},
  };
  for (const auto& row : rows) {
    auto item = std::make_unique<TTestItem>(nullptr, Offset(1));
    item->FUID = row.uid;
    item->TempAttributeFor = row.use;
    EXPECT_THAT(AssertionLine([&] { world.Table->AddCacheableTemporaryTableItem(std::move(item)); }),
                HasSubstr(row.expression))
        << row.name;
    // The assertion comes before the item is added, so the table stays empty after each row.
    EXPECT_EQ(world.Table->AttributeCount(), 0) << row.name;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
