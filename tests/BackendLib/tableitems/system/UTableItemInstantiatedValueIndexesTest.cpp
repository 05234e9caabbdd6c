/*
 * Covers the item that stores, for each record of a table, the index of the value a based-on item
 * has there. GetInstantiatedValueIndexesItem creates or finds that item and returns it computed,
 * while Create alone leaves the computation to a later EnsureInitialized. The stored array follows
 * the based-on item: a change there empties it, and the next request fills it again. Further tests
 * cover global and missing based-on items, overrides, empty tables, a data set without an
 * application and the cache record.
 */
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"

#include "UStreams.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddPlainAttribute;
using lu_test::AttributeFixture;
using testing::Each;
using testing::ElementsAre;
using testing::IsEmpty;

// Copies the mapped array into a vector, which the matchers can compare and print.
std::vector<int32_t> Elements(const TMemoryMappedFileArray<int32_t>& array) {
  return std::vector<int32_t>(array.begin(), array.end());
}

class InstantiatedValueIndexes : public AttributeFixture {};

// Value indexes number the distinct values in sorted order: 10 gets 0 and 20 gets 1, so both
// records with 20 hold 1. The empty text and the non-numeric x get their special indexes and take
// no number.
TEST_F(InstantiatedValueIndexes, HoldTheValueIndexOfEveryRecord) {
  //                                       records: 0    1    2    3    4
  TAttributePlain* a = Plain(adtInteger, {"20", "", "10", "x", "20"});
  // Taken after the attribute exists, so the later comparisons count only what is added from here
  // on.
  const int32_t count = Table->AttributeCount();
  TTableItemInstantiatedValueIndexes* item = GetInstantiatedValueIndexesItem(*Table, a);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(item->Initialized());
  EXPECT_TRUE(item->FFatalErrors.empty());
  EXPECT_THAT(Elements(item->FRecordValueIndexes), ElementsAre(1, EmptyValueIndex, 0, ErrorValueIndex, 1));
  EXPECT_EQ(item->Table(), Table);
  EXPECT_EQ(item->TempAttributeFor, taInstantiatedValueIndexes);
  EXPECT_EQ(item->Availability(), aaPrivate);
  EXPECT_EQ(item->Name(), "InstantiatedValueIndexes_" + item->UID().ToString());
  EXPECT_EQ(item->DisplayName(), "InstantiatedValueIndexes");
  EXPECT_EQ(item->TypeName(), "TableItemInstantiatedValueIndexes");
  EXPECT_EQ(item->HumanTypeName(), "Internal:TTableItemInstantiatedValueIndexes");
  // The based-on item is the sole dependency, which is what makes a change of its values reset
  // this item.
  EXPECT_EQ(item->Dependencies(), std::set<TUID>{a->UID()});

  // One item per based-on item: asked again, the same one; for another attribute, another.
  EXPECT_EQ(GetInstantiatedValueIndexesItem(*Table, a), item);
  // Create also returns the existing item instead of adding a second one for the same attribute.
  EXPECT_EQ(TTableItemInstantiatedValueIndexes::Create(*Table, "InstantiatedValueIndexes", taInstantiatedValueIndexes,
                                                       aaPrivate, *a),
            item);
  TAttributePlain* b = AddPlainAttribute(Table, "B", adtString, {"q", "p", "q", "q", "p"});
  TTableItemInstantiatedValueIndexes* other = GetInstantiatedValueIndexesItem(*Table, b);
  EXPECT_NE(other, item);
  EXPECT_THAT(Elements(other->FRecordValueIndexes), ElementsAre(1, 0, 1, 1, 0));
  // The three additions are the item for a, the attribute B and the item for B. The repeated
  // requests added nothing.
  EXPECT_EQ(Table->AttributeCount(), count + 3);

  // A null based-on item is accepted and gives null, without adding anything to the table.
  EXPECT_EQ(GetInstantiatedValueIndexesItem(*Table, nullptr), nullptr);
  EXPECT_EQ(Table->AttributeCount(), count + 3);
}

TEST_F(InstantiatedValueIndexes, FollowTheBasedOnItemWhenItChanges) {
  TAttributePlain* a = Plain(adtString, {"b", "a", "b"});
  TTableItemInstantiatedValueIndexes* item = GetInstantiatedValueIndexesItem(*Table, a);
  EXPECT_THAT(Elements(item->FRecordValueIndexes), ElementsAre(1, 0, 1));
  // Kept to compare with the hash after the values have changed and then been restored.
  const luhash_t first = item->OutputHash();
  a->SetValues(adtString, {"a", "", "c"});
  EXPECT_FALSE(item->Initialized());
  // The reset also drops the array, so indexes of the old values cannot be read by mistake. The
  // pointer to the item itself stays valid.
  EXPECT_TRUE(item->FRecordValueIndexes.empty());
  EXPECT_EQ(GetInstantiatedValueIndexesItem(*Table, a), item);
  // The distinct values are now a and c, so c gets index 1, although that index meant b before.
  EXPECT_THAT(Elements(item->FRecordValueIndexes), ElementsAre(0, EmptyValueIndex, 1));
  // The output is identified by the inputs' outputs: other values, another hash; the same again, the same.
  EXPECT_NE(item->OutputHash(), first);
  a->SetValues(adtString, {"b", "a", "b"});
  // Restoring the values brings the first hash back, so the hash depends on the content and not on
  // how often the item was computed.
  EXPECT_EQ(GetInstantiatedValueIndexesItem(*Table, a)->OutputHash(), first);
}

// The global attribute has a single record while the table has four. The array takes its length
// from the table and repeats index 0.
TEST_F(InstantiatedValueIndexes, AGlobalItemGivesEveryRecordItsOneValue) {
  MakeTable(4);
  TTable* global = DataSet.GetGlobalTable();
  TAttributePlain* g = AddPlainAttribute(global, "G", adtString, {"b"});
  TTableItemInstantiatedValueIndexes* item = GetInstantiatedValueIndexesItem(*Table, g);
  EXPECT_TRUE(item->FFatalErrors.empty());
  EXPECT_EQ(item->Table(), Table);
  EXPECT_THAT(Elements(item->FRecordValueIndexes), ElementsAre(0, 0, 0, 0));
}

// No records is a valid case: the array is empty and no error is recorded.
TEST_F(InstantiatedValueIndexes, AnEmptyTableGivesAnEmptyArray) {
  MakeTable(0);
  TAttributePlain* a = AddPlainAttribute(Table, "A", adtString, {});
  TTableItemInstantiatedValueIndexes* item = GetInstantiatedValueIndexesItem(*Table, a);
  EXPECT_TRUE(item->FFatalErrors.empty());
  EXPECT_THAT(Elements(item->FRecordValueIndexes), IsEmpty());
}

TEST_F(InstantiatedValueIndexes, AnOverrideGivesEveryRecordTheValue) {
  TAttributePlain* a = Plain(adtString, {"b", "a", "b"});
  TTableItemInstantiatedValueIndexes* item = GetInstantiatedValueIndexesItem(*Table, a);
  // Replaces the computed indexes 1, 0, 1 with one value for the whole table and leaves the item
  // initialized.
  item->OverrideInitialized(CircularReferenceValueIndex);
  // Each also matches an empty array, so the length is checked separately.
  EXPECT_EQ(item->FRecordValueIndexes.size(), 3u);
  EXPECT_THAT(Elements(item->FRecordValueIndexes), Each(CircularReferenceValueIndex));
  EXPECT_TRUE(item->Initialized());
}

TEST_F(InstantiatedValueIndexes, AMissingBasedOnItemFailsTheItem) {
  TAttributePlain* a = Plain(adtString, {"b", "a"});
  // Create is used because it does not compute the item, so its first computation happens after
  // the attribute is gone.
  TTableItemInstantiatedValueIndexes* item = TTableItemInstantiatedValueIndexes::Create(
      *Table, "InstantiatedValueIndexes", taInstantiatedValueIndexes, aaPrivate, *a);
  // Read before the removal, since the attribute is not to be used afterwards.
  const TUID uid = a->UID();
  testing::internal::CaptureStderr();
  Table->RemoveAttribute(a, adRemoveUnusedAttributeAndDescendents, catUnknown);
  testing::internal::GetCapturedStderr();
  // The item must outlive the attribute it is based on; otherwise the calls below would use a
  // dangling pointer.
  ASSERT_EQ(DataSet.GetAttributeByUIDNoCreate(item->UID()), item);
  item->EnsureInitialized();
  EXPECT_EQ(item->FFatalErrors, std::set<std::string>{"based-on table item not found or of wrong type."});
  // The dependency is there before the failure, so that the item computes again once the UID exists.
  EXPECT_EQ(item->Dependencies(), std::set<TUID>{uid});
  // A failed item still has an entry for each of the two records, so readers can index it as
  // usual.
  EXPECT_THAT(Elements(item->FRecordValueIndexes), ElementsAre(ErrorValueIndex, ErrorValueIndex));
}

// An item that reports fewer value indexes than its table has records, so that the length check fails too.
struct TShortItem : lu_test::tables::TTestItem {
  using TTestItem::TTestItem;
  // One index for a table of three records, which would break the length check if the computation
  // got that far.
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override { return {0}; }
};

// The item belongs to an application's model: in a data set of none that is the broken invariant reported,
// before the array's length is compared with a record count that no application vouches for.
TEST(InstantiatedValueIndexesWithoutApplication, FailTheItemBeforeTheLengthIsChecked) {
  // There is no fixture here to set the seed, so the test fixes it before it creates its UIDs.
  SetUUIDSeed(FixedUUIDSeed());
  TMultiDataSet dataSet;
  TTable* table =
      dataSet.AddTableWithoutNode(std::make_unique<lu_test::tables::TTestTable>("T", TUID::CreateUnique(), 3), true);
  TTableItem* a = table->AddAttribute(std::make_unique<TShortItem>("A", TUID::CreateUnique()), false, false);
  // Filled as if by an application, so that only the item's own checks are left.
  table->FInitialized = true;
  testing::internal::CaptureStderr();
  TTableItemInstantiatedValueIndexes* item = GetInstantiatedValueIndexesItem(*table, a);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(item, nullptr);
  EXPECT_THAT(log, testing::HasSubstr("Assertion failed: Table() && Table()->Application()")) << log;
  // The assertion on the length must not show up. It would if the length were compared before the
  // application is checked.
  EXPECT_THAT(log, testing::Not(testing::HasSubstr("FRecordValueIndexes.size()"))) << log;
  EXPECT_THAT(item->FFatalErrors, testing::Not(IsEmpty()));
}

TEST_F(InstantiatedValueIndexes, CacheRecordRoundTrip) {
  TAttributePlain* a = Plain(adtString, {"b", "", "a", "b"});
  TTableItemInstantiatedValueIndexes* item = GetInstantiatedValueIndexesItem(*Table, a);
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  TStringStream saved;
  item->tofromAttrCacheChecked(save, &saved);
  // The stored name has no leading T, the same as TypeName() returns. The object is only created
  // for the table and not added to it, so it stays owned here.
  std::unique_ptr<TTableItem> loaded = TTableItem::CreateByStoredTypeName("TableItemInstantiatedValueIndexes", Table);
  auto* copy = dynamic_cast<TTableItemInstantiatedValueIndexes*>(loaded.get());
  ASSERT_NE(copy, nullptr);
  TStringStream in(saved.TakeData());
  copy->tofromAttrCacheChecked(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                               &in);
  // The copy was never computed, so these indexes can only come from the stream: a is 0, b is 1
  // and the empty text keeps its special index.
  EXPECT_THAT(Elements(copy->FRecordValueIndexes), ElementsAre(1, EmptyValueIndex, 0, 1));
}

}  // namespace
}  // namespace DudizezAzevoz
