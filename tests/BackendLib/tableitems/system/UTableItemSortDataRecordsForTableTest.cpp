/*
 * Sorts a table's records by a list of key items and lists the value indexes of further,
 * instantiated items in that sorted order. Requests go through GetSortDataRecordsForTableItem,
 * which hands out the same item for equal requests; initializing it fills FSortedRecords and
 * FInstantiated, and ValueIndexesOf reads the latter. The tests follow this path through ordering,
 * sharing, recomputation and refusal. The last ones save the result to the attribute cache, read
 * it back, and let a second application take it from a shared data cache.
 */
#include "tableitems/system/UTableItemSortDataRecordsForTable.h"

#include "UStreams.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/DataCacheTesting.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddPlainAttribute;
using lu_test::AttributeFixture;
using lu_test::ErrorText;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::SizeIs;

// Copies the elements out, so the result can be compared with plain vectors and kept as a snapshot
// while the item is asked for again.
std::vector<int32_t> Elements(const TMemoryMappedFileArray<int32_t>& array) {
  return std::vector<int32_t>(array.begin(), array.end());
}

// Fills in the UID and leaves the name empty, which is enough because references are matched by
// UID.
TTableItemRef Ref(const TTableItem* item) {
  TTableItemRef ref;
  ref.UID = item->UID();
  return ref;
}

// Takes a bare UID so that tests can also refer to items that do not exist.
TTableItemRef Ref(const TUID& uid) {
  TTableItemRef ref;
  ref.UID = uid;
  return ref;
}

// An event log of eight records in no order: a case, a timestamp (empty in record 6) and an activity.
//   record:    0     1     2     3    4     5     6     7
//   case:      c2    c1    c2    -    c1    c2    c1    c1
//   time:      3     5     1     2    5     1     -     4
//   activity:  x     y     x     z    y     x     z     y
class SortDataRecordsItem : public AttributeFixture {
 protected:
  TAttributePlain* Case = nullptr;
  TAttributePlain* Time = nullptr;
  TAttributePlain* Activity = nullptr;

  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(8);
    Case = AddPlainAttribute(Table, "Case", adtString, {"c2", "c1", "c2", "", "c1", "c2", "c1", "c1"});
    Time = AddPlainAttribute(Table, "Time", adtInteger, {"3", "5", "1", "2", "5", "1", "", "4"});
    Activity = AddPlainAttribute(Table, "Activity", adtString, {"x", "y", "x", "z", "y", "x", "z", "y"});
  }

  // Keys are given most significant first. The item comes back already initialized, so its fields
  // and dependencies can be read directly; a refused request leaves its reasons in FFatalErrors.
  TTableItemSortDataRecordsForTable* Sorted(std::vector<TTableItemRef> keys, std::vector<TTableItemRef> items = {}) {
    TTableItemSortDataRecordsForTable* item = GetSortDataRecordsForTableItem(*Table, std::move(keys), items);
    item->EnsureInitialized();
    return item;
  }
};

TEST_F(SortDataRecordsItem, OrderByKeysWithTiesInRecordOrder) {
  const struct {
    const char* name;
    std::vector<const TTableItem*> keys;  // most significant first
    std::vector<int32_t> order;
  } rows[] = {
      {"NoKeys", {}, {0, 1, 2, 3, 4, 5, 6, 7}},
      // The empty case first, then c1 and c2, each in record order.
      {"Case", {Case}, {3, 1, 4, 6, 7, 0, 2, 5}},
      // Inside a case by time: the empty time first, equal times in record order.
      {"CaseThenTime", {Case, Time}, {3, 6, 7, 1, 4, 2, 5, 0}},
      {"TimeThenCase", {Time, Case}, {6, 2, 5, 3, 0, 7, 1, 4}},
  };
  // Traced for TimeThenCase: record 6 has the empty time and leads, records 2 and 5 tie on time 1
  // and case c2 and stay in record order, then come 3 (time 2), 0 (time 3), 7 (time 4), and last
  // the tie of 1 and 4 on time 5.
  for (const auto& row : rows) {
    std::vector<TTableItemRef> refs;
    for (const TTableItem* key : row.keys) refs.push_back(Ref(key));
    TTableItemSortDataRecordsForTable* item = Sorted(refs);
    EXPECT_TRUE(item->FFatalErrors.empty()) << row.name;
    EXPECT_THAT(Elements(item->FSortedRecords), ElementsAreArray(row.order)) << row.name;
    // The dependencies are exactly the keys, so a request without keys has none and gives the
    // records in their own order.
    std::set<TUID> dependencies;
    for (const TTableItem* key : row.keys) dependencies.insert(key->UID());
    EXPECT_EQ(item->Dependencies(), dependencies) << row.name;
  }
}

TEST_F(SortDataRecordsItem, InstantiatedItemsInSortedOrder) {
  // Time is both a key and an instantiated item, which is allowed, and Activity is listed twice on
  // purpose.
  TTableItemSortDataRecordsForTable* item = Sorted({Ref(Case), Ref(Time)}, {Ref(Activity), Ref(Time), Ref(Activity)});
  EXPECT_EQ(item->Name(), "sortDataRecords_" + item->UID().ToString());
  EXPECT_EQ(item->TempAttributeFor, taSortDataRecordsForTable);
  EXPECT_EQ(item->Availability(), aaPrivate);
  EXPECT_EQ(item->TypeName(), "TableItemSortDataRecordsForTable");
  EXPECT_EQ(item->HumanTypeName(), "Internal:TableItemSortDataRecordsForTable");
  // Stored least significant key first.
  EXPECT_EQ(item->FSortKeys[0].UID, Time->UID());
  EXPECT_EQ(item->FSortKeys[1].UID, Case->UID());
  // Sorted order 3 6 7 1 4 2 5 0.
  EXPECT_THAT(Elements(item->ValueIndexesOf(Ref(Activity))), ElementsAre(2, 2, 1, 1, 1, 0, 0, 0));
  // The indexes of Time follow the numbers, 1 to 5 becoming 0 to 4. Record 3 with time 2 gives 1,
  // record 6 has no time and gives EmptyValueIndex, record 7 with time 4 gives 3.
  EXPECT_THAT(Elements(item->ValueIndexesOf(Ref(Time))), ElementsAre(1, EmptyValueIndex, 3, 4, 4, 0, 0, 2));
  // An item listed twice has one entry.
  EXPECT_THAT(item->FInstantiated, SizeIs(2));
  // Being a sort key is not enough: Case orders the records here but was not asked for as an
  // instantiated item, so its indexes are refused.
  EXPECT_EQ(ErrorText([&] { item->ValueIndexesOf(Ref(Case)); }),
            "Cannot return value indices of table items that was not instantiated.");
}

TEST_F(SortDataRecordsItem, EqualRequestsShareOneItem) {
  TTableItemSortDataRecordsForTable* item = Sorted({Ref(Case), Ref(Time)}, {Ref(Activity)});
  const std::vector<int32_t> order = Elements(item->FSortedRecords);
  // Taken after the first request, so that a later equal request which added another item to the
  // table would show up as a higher count.
  const int32_t count = Table->AttributeCount();
  EXPECT_EQ(Sorted({Ref(Case), Ref(Time)}, {Ref(Activity)}), item);
  // Names are not part of the request: a reference counts by UID.
  TTableItemRef named = Ref(Case);
  named.Name = "Case";
  EXPECT_EQ(GetSortDataRecordsForTableItem(*Table, {named, Ref(Time)}, {Ref(Activity)}), item);
  // Create takes the keys in their stored order, least significant first, so Time before Case here
  // is the same request as Case before Time above.
  EXPECT_EQ(TTableItemSortDataRecordsForTable::Create(*Table, "sortDataRecords", taSortDataRecordsForTable, aaPrivate,
                                                      {Ref(Time), Ref(Case)}, {Ref(Activity)}),
            item);
  EXPECT_EQ(Table->AttributeCount(), count);
  EXPECT_EQ(Elements(item->FSortedRecords), order);
  // A different key order or a different item list is a different request. These two add items to
  // the table and therefore have to follow the check of the attribute count.
  EXPECT_NE(Sorted({Ref(Time), Ref(Case)}, {Ref(Activity)}), item);
  EXPECT_NE(Sorted({Ref(Case), Ref(Time)}), item);
}

TEST_F(SortDataRecordsItem, ComputedAgainAfterAKeyOrAnInstantiatedItemChanges) {
  TTableItemSortDataRecordsForTable* item = Sorted({Ref(Case), Ref(Time)}, {Ref(Activity)});
  // The new times rise with the record number, so inside each case the order becomes plain record
  // order: 3, then 1 4 6 7, then 0 2 5.
  Time->SetValues(adtInteger, {"1", "2", "3", "4", "5", "6", "7", "8"});
  EXPECT_FALSE(item->Initialized());
  // No explicit initialization comes in between: ValueIndexesOf computes the item again on demand.
  // It has to run before FSortedRecords is read, since reading that field triggers nothing.
  EXPECT_THAT(Elements(item->ValueIndexesOf(Ref(Activity))), ElementsAre(2, 1, 1, 2, 1, 0, 0, 0));
  EXPECT_THAT(Elements(item->FSortedRecords), ElementsAre(3, 1, 4, 6, 7, 0, 2, 5));
  // Activity is not a key, so the order stays as it was. With eight distinct values in record
  // order each value index equals its record number, and the expected list is the sorted order
  // itself.
  Activity->SetValues(adtString, {"a", "b", "c", "d", "e", "f", "g", "h"});
  EXPECT_FALSE(item->Initialized());
  EXPECT_THAT(Elements(item->ValueIndexesOf(Ref(Activity))), ElementsAre(3, 1, 4, 6, 7, 0, 2, 5));
}

TEST_F(SortDataRecordsItem, RefusedKeysAndItems) {
  // The other table also has eight records, so a refusal cannot be explained by a differing record
  // count.
  TTable* other = AddTestTable("Other", TUID(0x77, 0x77), 8);
  TAttributePlain* foreign = AddPlainAttribute(other, "Foreign", adtString, {"a", "b", "a", "b", "a", "b", "a", "b"});
  TAttributePlain* global = AddPlainAttribute(DataSet.GetGlobalTable(), "G", adtString, {"g"});
  const struct {
    const char* name;
    std::vector<TTableItemRef> keys;
    std::vector<TTableItemRef> items;
    std::string error;
  } rows[] = {
      {"KeyOfAnotherTable", {Ref(foreign)}, {}, "Missing attribute for sorting table."},
      {"KeyThatDoesNotExist", {Ref(TUID(0x99, 0x99))}, {}, "Missing attribute for sorting table."},
      {"KeyOfTheGlobalTable", {Ref(global)}, {}, "Cannot sort on global table."},
      {"KeyIsTheBrokenReference", {Ref(TUID::BrokenReference())}, {}, "Cannot sort on global table."},
      {"ItemOfAnotherTable", {Ref(Case)}, {Ref(foreign)}, "Missing attribute for sorting table."},
      {"ItemOfTheGlobalTable", {Ref(Case)}, {Ref(global)}, "Cannot instantiate table items in a different table."},
      {"ItemIsTheBrokenReference",
       {},
       {Ref(TUID::BrokenReference())},
       "Cannot instantiate table items in a different table."},
  };
  for (const auto& row : rows) {
    // Requesting a bad key or item succeeds; the refusal comes at initialization, where it is
    // collected in FFatalErrors and not thrown.
    TTableItemSortDataRecordsForTable* item = GetSortDataRecordsForTableItem(*Table, row.keys, row.items);
    // Keeps the expected failure reports out of the test output. Each capture must be ended before
    // the next one starts.
    testing::internal::CaptureStderr();
    item->EnsureInitialized();
    testing::internal::GetCapturedStderr();
    // The ghost of the broken reference adds its own error.
    EXPECT_THAT(item->FFatalErrors, Contains(HasSubstr(row.error))) << row.name;
    // Whatever the item had computed when it failed is not handed out.
    const std::string thrown = ErrorText<InitializeError>([&] { item->ValueIndexesOf(Ref(Activity)); });
    EXPECT_THAT(thrown, HasSubstr(row.error)) << row.name;
  }
  // The messages of broken invariants name the check; refusals are the message alone.
  TTableItemSortDataRecordsForTable* missing = GetSortDataRecordsForTableItem(*Table, {Ref(foreign)}, {});
  testing::internal::CaptureStderr();
  missing->EnsureInitialized();
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(*missing->FFatalErrors.begin(), HasSubstr("Assertion failed: t."));
  TTableItemSortDataRecordsForTable* globalKey = GetSortDataRecordsForTableItem(*Table, {Ref(global)}, {});
  globalKey->EnsureInitialized();
  // Comparing the whole set shows that this refusal carries no text about a failed check, unlike
  // the one above.
  EXPECT_EQ(globalKey->FFatalErrors, std::set<std::string>{"Cannot sort on global table."});
}

TEST_F(SortDataRecordsItem, CacheRecordRoundTrip) {
  // Three instantiated items, with Case and Time also serving as keys, give the record several
  // entries whose order matters.
  TTableItemSortDataRecordsForTable* item = Sorted({Ref(Case), Ref(Time)}, {Ref(Activity), Ref(Time), Ref(Case)});
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  TStringStream saved;
  item->tofromAttrCacheChecked(save, &saved);
  // Kept in a string because the bytes are needed twice, to load the copy and to compare with what
  // the copy writes.
  const std::string bytes = saved.TakeData();

  // Builds an empty item from its stored type name, the same text that TypeName returns. The
  // unique pointer owns it, and the typed pointer below merely borrows it.
  std::unique_ptr<TTableItem> made = TTableItem::CreateByStoredTypeName("TableItemSortDataRecordsForTable", Table);
  auto* copy = dynamic_cast<TTableItemSortDataRecordsForTable*>(made.get());
  ASSERT_NE(copy, nullptr);
  TStringStream in(bytes);
  copy->tofromAttrCacheChecked(load, &in);
  // The copy is not initialized by the test, so its fields can only hold what was loaded. They are
  // read directly for that reason, since ValueIndexesOf might compute them.
  EXPECT_EQ(Elements(copy->FSortedRecords), Elements(item->FSortedRecords));
  ASSERT_THAT(copy->FInstantiated, SizeIs(3));
  for (const TTableItem* a :
       {static_cast<TTableItem*>(Activity), static_cast<TTableItem*>(Time), static_cast<TTableItem*>(Case)}) {
    const auto it = copy->FInstantiated.find(Ref(a));
    ASSERT_NE(it, copy->FInstantiated.end()) << a->Name();
    // The cache record keeps UIDs and no names, so a loaded reference has an empty name.
    EXPECT_TRUE(it->first.Name.empty());
    EXPECT_EQ(Elements(it->second), Elements(item->ValueIndexesOf(Ref(a)))) << a->Name();
  }
  // Entries in order of UID: the bytes do not depend on the order the map keeps them in.
  TStringStream again;
  // Written from the copy, whose map was filled while loading and may hold its entries in another
  // order than the source.
  copy->tofromAttrCacheChecked(save, &again);
  EXPECT_EQ(again.TakeData(), bytes);
}

// A damaged cache that holds one item twice: the first entry read is the one kept.
TEST_F(SortDataRecordsItem, CacheEntryOfAnItemReadTwiceKeepsTheFirst) {
  TTableItemSortDataRecordsForTable* item = Sorted({Ref(Case)}, {Ref(Activity), Ref(Time)});
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  TStringStream saved;
  item->tofromAttrCacheChecked(save, &saved);
  std::string bytes = saved.TakeData();
  const std::string activity = Activity->UID().ToString(), time = Time->UID().ToString();
  // Equal lengths let one UID replace the other without moving any byte behind it, so the rest of
  // the record stays readable.
  ASSERT_EQ(activity.size(), time.size());
  // The search runs from the end and finds the last mention of each UID, which is taken to be its
  // entry.
  const size_t atActivity = bytes.rfind(activity), atTime = bytes.rfind(time);
  ASSERT_NE(atActivity, std::string::npos);
  ASSERT_NE(atTime, std::string::npos);
  // The entry written second names the item of the first.
  const bool activityFirst = atActivity < atTime;
  // Names the item whose entry is read first, whichever of the two UIDs happens to sort lower.
  const TTableItem* first = activityFirst ? static_cast<TTableItem*>(Activity) : static_cast<TTableItem*>(Time);
  bytes.replace(activityFirst ? atTime : atActivity, activity.size(), activityFirst ? activity : time);

  std::unique_ptr<TTableItem> made = TTableItem::CreateByStoredTypeName("TableItemSortDataRecordsForTable", Table);
  auto* copy = dynamic_cast<TTableItemSortDataRecordsForTable*>(made.get());
  ASSERT_NE(copy, nullptr);
  TStringStream in(bytes);
  copy->tofromAttrCacheChecked(load, &in);
  // Two entries were read under one UID, so the map ends up with a single one.
  ASSERT_THAT(copy->FInstantiated, SizeIs(1));
  const auto it = copy->FInstantiated.find(Ref(first));
  ASSERT_NE(it, copy->FInstantiated.end());
  // Guards the next check: if both lists were equal, it could not tell which entry had been kept.
  ASSERT_NE(Elements(item->ValueIndexesOf(Ref(Activity))), Elements(item->ValueIndexesOf(Ref(Time))));
  EXPECT_EQ(Elements(it->second), Elements(item->ValueIndexesOf(Ref(first))));
}

// A second application with the same data takes the sorting from the data cache without sorting.
TEST(SortDataRecordsItemCache, ASecondApplicationLoadsTheResult) {
  // Shared by both worlds and held here, so its contents outlive the first application.
  auto store = std::make_shared<lu_test::TDataCacheStore>();
  struct TWorld {
    TApplication App{nullptr};
    // Declared after App, and therefore destroyed before it, because it was given App's data cache
    // to work with.
    std::optional<lu_test::TLentDataCache> Lent;
    TTable* Table = nullptr;
    TTableItemSortDataRecordsForTable* Item = nullptr;
    explicit TWorld(const std::shared_ptr<lu_test::TDataCacheStore>& shared) {
      App.Opened = true;
      // The cache is lent before the table and its items exist, so nothing is computed without it.
      Lent.emplace(shared, App.DataCache);
      Table = App.MultiDataSet().AddTableWithoutNode(std::make_unique<lu_test::tables::TTestTable>("T", TUID(0x10, 0x10), 4),
                                                     true);
      auto plain = [&](const char* name, uint64_t uid, std::vector<std::string> values) {
        auto a = std::make_unique<TAttributePlain>(nullptr, name, adtString, std::move(values));
        // Fixed UIDs make the data of both worlds identical, so that the sort item, too, gets the
        // same UID in each.
        a->SetUID(TUID(0x20, uid));
        return Table->AddAttribute(std::move(a), false, false);
      };
      TTableItem* key = plain("Key", 1, {"b", "a", "b", "a"});
      TTableItem* value = plain("Value", 2, {"p", "q", "r", "s"});
      Item = GetSortDataRecordsForTableItem(*Table, {Ref(key)}, {Ref(value)});
    }
  };
  // Copied out of the inner block because the first world and its item are gone when the block
  // ends.
  TUID firstUID;
  {
    TWorld first(store);
    // Key a stands in records 1 and 3, key b in 0 and 2. The values p, q, r, s are distinct and in
    // record order, so their indexes repeat the record numbers.
    EXPECT_THAT(Elements(first.Item->ValueIndexesOf(Ref(TUID(0x20, 2)))), ElementsAre(1, 3, 0, 2));
    // Nothing was loaded yet, which shows that the first world computed its result.
    EXPECT_EQ(store->OutputLoads(), 0);
    firstUID = first.Item->UID();
  }
  TWorld second(store);
  EXPECT_EQ(second.Item->UID(), firstUID);
  EXPECT_THAT(Elements(second.Item->ValueIndexesOf(Ref(TUID(0x20, 2)))), ElementsAre(1, 3, 0, 2));
  EXPECT_THAT(Elements(second.Item->FSortedRecords), ElementsAre(1, 3, 0, 2));
  // Equal results alone would not prove that the store was used; the count of loads does.
  EXPECT_GE(store->OutputLoads(), 1);
}

}  // namespace
}  // namespace DudizezAzevoz
