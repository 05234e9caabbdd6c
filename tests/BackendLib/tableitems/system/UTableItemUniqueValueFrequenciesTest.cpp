/*
 * Checks an item that counts how many records hold each value index of another item in the same
 * table. The counts form one list: four slots for the special indexes -4 to -1, then one slot per
 * value, so index v is found at v + 4. For requests such an item by UID and Counts initializes it
 * and copies its list. The tests also cover counted items that are empty, failing, missing or in
 * another table, and the stored form.
 */
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"

#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <lu/exception.h>

#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddPlainAttribute;
using lu_test::AttributeFixture;
using lu_test::CurrentLoadSave;
using lu_test::Quietly;
using testing::ElementsAre;

constexpr const char* MissingText =
    "Unique value frequencies depend on attribute that does not exist in the table it is created on.";

// An item whose computation fails.
class TFailingItem : public TTableItemDummy {
 public:
  using TTableItemDummy::TTableItemDummy;
  std::string TypeName() const override { return "TFailingItem"; }
  // Reports three values although it fails, so the list of counts has 4 + 3 = 7 slots.
  int32_t UniqueValueCount() const override { return 3; }

 protected:
  void InitializeImpl() override { throw lu::exception("broken on purpose"); }
};

class UniqueValueFrequencies : public AttributeFixture {
 protected:
  // The UID need not belong to an existing item; a request for a missing one still gives an item,
  // which fails when it is initialized. Without a table argument the fixture's current table is
  // used.
  TTableItemUniqueValueFrequencies* For(const TUID& uid, TTable* table = nullptr) {
    TTableItemRef ref;
    ref.UID = uid;
    return GetUniqueValueFrequenciesItem(table ? *table : *Table, "UniqueValueFrequencies", taUniqueValueFrequencies,
                                         aaPrivate, ref);
  }
  static std::vector<int32_t> Counts(TTableItemUniqueValueFrequencies* item) {
    return item->TypedInitializedOutput()->FUniqueValueFrequencies;
  }
};

TEST_F(UniqueValueFrequencies, CountEveryValueIndexAndSumToTheRecordCount) {
  //                                        records: 0    1   2     3    4    5
  TAttributePlain* a = Plain(adtInteger, {"20", "", "10", "x", "20", "20"});
  // Not initialized yet: the count of its values is read only after it is.
  ASSERT_FALSE(a->Initialized());
  TTableItemUniqueValueFrequencies* item = For(a->UID());
  // The slots hold, from -4 on: none, the unreadable x, the empty record, none, then one 10 and
  // three 20s. Together they make up the six records.
  EXPECT_THAT(Counts(item), ElementsAre(0, 1, 1, 0, 1, 3));
  EXPECT_TRUE(item->FFatalErrors.empty());
  const std::vector<int32_t> counts = Counts(item);
  EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), Table->DataCount());
  EXPECT_EQ(item->Dependencies(), std::set<TUID>{a->UID()});
  EXPECT_EQ(item->DisplayName(), "UniqueValueFrequencies");
  EXPECT_EQ(item->TempAttributeFor, taUniqueValueFrequencies);
  EXPECT_EQ(item->Availability(), aaPrivate);

  // Through the item's own entry: the empty records, the last value.
  EXPECT_EQ(a->UniqueValueFrequency(EmptyValueIndex), 1);
  EXPECT_EQ(a->UniqueValueFrequency(a->UniqueValueCount() - 1), 3);
  // The attribute found the item requested above and did not make a second one.
  EXPECT_EQ(a->FUniqueValueFrequenciesItem, item);
}

TEST_F(UniqueValueFrequencies, EmptyTablesAndItemsWithoutValues) {
  MakeTable(0);
  TAttributePlain* none = AddPlainAttribute(Table, "None", adtString, {});
  // Without any values the four special slots remain, all zero.
  EXPECT_THAT(Counts(For(none->UID())), ElementsAre(0, 0, 0, 0));

  MakeTable(3, "U");
  TAttributePlain* empty = AddPlainAttribute(Table, "Empty", adtString, {"", "", ""});
  EXPECT_THAT(Counts(For(empty->UID())), ElementsAre(0, 0, 3, 0));
}

TEST_F(UniqueValueFrequencies, AFailedItemCountsEveryRecordAsAnError) {
  MakeTable(5);
  auto owned = std::make_unique<TFailingItem>(nullptr);
  owned->SetUID(TUID(0x55, 0x66));
  owned->SetName("Failing");
  owned->FDisplayName = "Failing";
  // The table takes ownership of the item, and the returned pointer is used from here on.
  TTableItem* failing = Table->AddAttribute(std::move(owned), false, false);
  TTableItemUniqueValueFrequencies* item = For(failing->UID());
  Quietly([&] { item->EnsureInitialized(); });
  // The counts stand; the framework passes the input's failure on to every reader, this one included.
  ASSERT_NE(item->TypedOutput(), nullptr);
  // All five records fall into the second slot, index -3, the same one that counted the unreadable
  // x above; the slots of the three values stay at zero.
  EXPECT_THAT(item->TypedOutput()->FUniqueValueFrequencies, ElementsAre(0, 5, 0, 0, 0, 0, 0));
  EXPECT_EQ(item->FFatalErrors, std::set<std::string>{"T.Failing => broken on purpose."});
}

TEST_F(UniqueValueFrequencies, AMissingItemIsADependencyBeforeItFails) {
  TAttributePlain* a = Plain(adtString, {"b", "a", "b"});
  // Copied now, because the attribute must not be used after it is removed.
  const TUID uid = a->UID();
  TTableItemUniqueValueFrequencies* item = For(uid);
  testing::internal::CaptureStderr();
  Table->RemoveAttribute(a, adRemoveUnusedAttributeAndDescendents, catUnknown);
  testing::internal::GetCapturedStderr();
  // The removal may take dependent items along, so this makes sure that the pointer still refers
  // to a living item of the data set.
  ASSERT_EQ(DataSet.GetAttributeByUIDNoCreate(item->UID()), item);
  item->EnsureInitialized();
  EXPECT_EQ(item->FFatalErrors, std::set<std::string>{MissingText});
  // Registered before the failure: the attribute's arrival counts again.
  EXPECT_EQ(item->Dependencies(), std::set<TUID>{uid});

  auto again = std::make_unique<TAttributePlain>(nullptr, "A", adtString, std::vector<std::string>{"c", "", "c"});
  // The same UID makes the new attribute the one the item was waiting for, although its values
  // differ.
  again->SetUID(uid);
  Table->AddAttribute(std::move(again), false, false);
  ASSERT_EQ(DataSet.GetAttributeByUIDNoCreate(item->UID()), item);
  // Nobody resets the item by hand: the arrival of its dependency is enough for a new count, one
  // empty record and two of c.
  EXPECT_THAT(Counts(item), ElementsAre(0, 0, 1, 0, 2));
  EXPECT_TRUE(item->FFatalErrors.empty());
}

TEST_F(UniqueValueFrequencies, AnItemOfAnotherTableIsRefused) {
  MakeTable(2);
  // Remembered because MakeTable below switches the fixture to the new table.
  TTable* here = Table;
  TTable* global = DataSet.GetGlobalTable();
  TAttributePlain* g = AddPlainAttribute(global, "G", adtString, {"b"});
  MakeTable(2, "Other");
  TAttributePlain* other = AddPlainAttribute(Table, "O", adtString, {"b", "c"});
  // An item of the global table, one of another table and a UID that nothing has are refused
  // alike, with the same message, and each is still recorded as a dependency.
  for (const TUID& uid : {g->UID(), other->UID(), TUID(0x99, 0x99)}) {
    TTableItemUniqueValueFrequencies* item = For(uid, here);
    item->EnsureInitialized();
    EXPECT_EQ(item->FFatalErrors, std::set<std::string>{MissingText}) << uid.ToString();
    EXPECT_EQ(item->Dependencies(), std::set<TUID>{uid}) << uid.ToString();
  }
}

TEST_F(UniqueValueFrequencies, TheCountedItemIsStoredAsForTableItem) {
  TAttributePlain* a = Plain(adtString, {"b"});
  TTableItemUniqueValueFrequencies* item = For(a->UID());
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  item->tofromXML(CurrentLoadSave(lseSaveXML), node);
  // The reference is written under this name in place of the general one, so the loader has to
  // look for the same name.
  EXPECT_NE(node->FindChild("ForTableItem"), nullptr);
  EXPECT_EQ(node->FindChild("BasedOnTableItemRef"), nullptr);
  // A separate item that starts without a reference, so the UID checked below can only come from
  // the node.
  TTableItemUniqueValueFrequencies read(Table);
  read.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read.FBasedOnTableItemRef.UID, a->UID());
}

}  // namespace
}  // namespace DudizezAzevoz
