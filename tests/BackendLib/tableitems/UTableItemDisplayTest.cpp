/*
 * Checks what a table item offers for showing its values: display settings, frequencies, record
 * and value order, colours and column width. TValuesItem supplies hand-written values and one
 * value index per record, and ItemDisplay::Add puts it into the world's table. Frequencies, sort
 * order and colours come from helper items; the frequency and sort helpers are also reached
 * through pointers the item keeps, which can become null and be filled again. Negative indexes
 * from -1 to -4 stand for special values that have no entry among the numbers.
 */
#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "rendering/UTableItemColumnWidth.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionLine;
using lu_test::NameUID;
using lu_test::Quietly;
using lu_test::TItemWorld;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// An item with given sorted numbers as its values and a given value index per record.
class TValuesItem : public TTableItemDummy {
 public:
  // Indexed by value index, so the order given here is the value order the tests expect.
  std::vector<double> FNumbers;
  // One entry per record: a position in FNumbers, or a negative special index.
  std::vector<TValueIndex> FRecords;
  std::string FTextOfValues;  // when set, every value shows this text
  TTableItem* FStandsFor = nullptr;  // when set, the item stands for that one, as a join item does

  using TTableItemDummy::TTableItemDummy;
  std::string TypeName() const override { return "TValuesItem"; }
  int32_t UniqueValueCount() const override { return static_cast<int32_t>(FNumbers.size()); }
  int32_t ValueIndexOfRecord(int32_t record) const override { return FRecords[static_cast<size_t>(record)]; }
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override { return FRecords; }
  // Takes positions in FNumbers only. A negative special index would turn into a huge unsigned
  // position.
  double NumericValue(TValueIndex index) const override { return FNumbers[static_cast<size_t>(index)]; }
  TTableItem* ResolveForTable(TBaseOptions options, const TTable* table) override {
    return FStandsFor ? FStandsFor : TTableItemDummy::ResolveForTable(options, table);
  }
  // Without a fixed text the number is cut to its whole part, so 2.5 would show as "2".
  std::string ValueToString(TValueIndex index, const TFormatSettings&) const override {
    return FTextOfValues.empty() ? std::to_string(static_cast<int64_t>(NumericValue(index))) : FTextOfValues;
  }

 protected:
  // SetComputedDisplaySettings() is allowed only while the item initializes;
  // DisplaySettingsChangeOnlyWhenTheyDiffer checks that a call from outside is refused.
  void InitializeImpl() override { SetComputedDisplaySettings(CopyOfDisplaySettings()); }
};

class ItemDisplay : public testing::Test {
 protected:
  TItemWorld World;

  // Sets the record count of the whole table, so items that share the table need equally long
  // record lists. The UID is made from the name, which is why tests that add a second item clear
  // the table first or use another name.
  TValuesItem* Add(std::vector<double> numbers, std::vector<TValueIndex> records, const std::string& name = "V") {
    World.Table->FDataCount = static_cast<int32_t>(records.size());
    auto item = std::make_unique<TValuesItem>(nullptr);
    item->FNumbers = std::move(numbers);
    item->FRecords = std::move(records);
    item->SetUID(NameUID(name));
    item->SetName(name);
    item->FDisplayName = name;
    return static_cast<TValuesItem*>(World.Table->AddAttribute(std::move(item), false, false));
  }
};

TEST_F(ItemDisplay, DisplaySettingsChangeOnlyWhenTheyDiffer) {
  TValuesItem* v = Add({1}, {0});
  v->EnsureInitialized();
  v->SetDisplaySettings(v->CopyOfDisplaySettings());
  EXPECT_TRUE(v->Initialized());
  TDisplaySettings changed = v->CopyOfDisplaySettings();
  changed.UseTrueStr = true;
  changed.TrueStr = "yes";
  v->SetDisplaySettings(changed);
  EXPECT_FALSE(v->Initialized());
  // Reading the computed settings initializes the item again, as the next check shows.
  EXPECT_EQ(v->ComputedDisplaySettings().TrueStr, "yes");
  EXPECT_TRUE(v->Initialized());
  EXPECT_THAT(AssertionLine([&] { v->SetComputedDisplaySettings(TDisplaySettings()); }), HasSubstr("Initializing()"));
  // Settings made afresh, given twice: the second time they are the item's already.
  TDisplaySettings fresh;
  fresh.UseFalseStr = true;
  fresh.FalseStr = "no";
  v->SetDisplaySettings(fresh);
  v->EnsureInitialized();
  // The comparison is by content: the same settings given again leave the computed state alone.
  v->SetDisplaySettings(fresh);
  EXPECT_TRUE(v->Initialized());
}

TEST_F(ItemDisplay, FrequenciesComeFromOneHelper) {
  // Index 2 occurs twice, index 1 not at all, and -2 three times. Special values are counted like
  // ordinary ones, and -3, which no record has, gives 0.
  TValuesItem* v = Add({1, 2, 3}, {0, 2, 2, -1, -2, -2, -2, -4});
  EXPECT_EQ(v->UniqueValueFrequency(2), 2);
  EXPECT_EQ(v->UniqueValueFrequency(1), 0);
  const struct {
    TValueIndex index;
    int32_t count;
  } specials[] = {{-1, 1}, {-2, 3}, {-3, 0}, {-4, 1}};
  for (const auto& row : specials) EXPECT_EQ(v->UniqueValueFrequency(row.index), row.count) << row.index;
  TTableItemUniqueValueFrequencies* helper = v->FUniqueValueFrequenciesItem;
  ASSERT_NE(helper, nullptr);
  EXPECT_EQ(helper->TempAttributeFor, taUniqueValueFrequencies);
  EXPECT_EQ(helper->Availability(), aaPrivate);
  EXPECT_EQ(helper->Name(), "UniqueValueFrequencies_" + helper->UID().ToString());
  EXPECT_EQ(helper->TypeName(), "TableItemUniqueValueFrequencies");
  EXPECT_EQ(helper->HumanTypeName(), "Internal:TableItemUniqueValueFrequencies");
  // The item itself and its helper, which lives in the same table.
  EXPECT_EQ(World.Table->AttributeCount(), 2);
  // With three values the valid positions are 0 to 2, so 3 is the first one past the end.
  // RestValueIndex has no frequency either.
  for (const TValueIndex bad : {3, RestValueIndex})
    EXPECT_THAT(AssertionLine([&] { v->UniqueValueFrequency(bad); }),
                HasSubstr("index >= 0 && index < FUniqueValueFrequencies.size()"))
        << bad;
  // After a de-initialization the frequencies are looked up again, and the same helper is found.
  v->EnsureInitialized();
  v->DeInitialize("test");
  // De-initializing drops the item's pointer but leaves the helper in the table, so the count
  // stays 2 to the end.
  EXPECT_EQ(v->FUniqueValueFrequenciesItem, nullptr);
  EXPECT_EQ(v->UniqueValueFrequency(0), 1);
  EXPECT_EQ(v->UniqueValueFrequency(2), 2);
  EXPECT_EQ(v->FUniqueValueFrequenciesItem, helper);
  EXPECT_EQ(World.Table->AttributeCount(), 2);
}

// The answer is not simply whether all records share a value. With two values and records {1, 1,
// 1} it is true, but with three values and records {0, 0} it is false. Records that are all empty
// count as single-valued, while one value without any records does not.
TEST_F(ItemDisplay, SingleValued) {
  const struct {
    const char* name;
    std::vector<double> numbers;
    std::vector<TValueIndex> records;
    bool single;
  } rows[] = {
      {"OneValueNoRecords", {1}, {}, false},        {"TwoValuesOneUsed", {1, 2}, {1, 1, 1}, true},
      {"TwoValuesBothUsed", {1, 2}, {0, 1}, false}, {"ThreeValuesOneUsed", {1, 2, 3}, {0, 0}, false},
      {"EmptyValuesOnly", {}, {-2, -2}, true},
  };
  for (const auto& row : rows) {
    // Each row adds an item with the same default name and so the same UID, and with its own
    // record count.
    World.Table->RemoveAllAttributes();
    EXPECT_EQ(Add(row.numbers, row.records)->IsSingleValued(), row.single) << row.name;
  }
}

// An item of its own values has each among its records; one that stands for another counts those its
// records have.
TEST_F(ItemDisplay, OccurringValues) {
  TValuesItem* own = Add({1, 2, 3}, {0, 0, 2});
  // Value index 1 has no record but is counted all the same. Once the item stands for another,
  // only indexes 0 and 2 count.
  EXPECT_EQ(own->OccurringValueCount(), 3);
  own->FStandsFor = World.Add("Original", {});
  EXPECT_EQ(own->OccurringValueCount(), 2);
}

TEST_F(ItemDisplay, RecordsOrderedByValue) {
  //                         records: 0   1  2   3  4  5   6  7   8   9
  TValuesItem* v = Add({-3, -1, 2, 5}, {3, 0, 1, -2, 2, 1, -1, 0, -4, -3});
  // By value -3, -1, 2, 5 the records are 1 and 7, 2 and 5, 4, 0; records with equal values keep
  // their record order. The special ones follow in the order -2, -3, -1, -4, which gives records
  // 3, 9, 6, 8.
  EXPECT_THAT(v->RecordsOrderedByValue(false), ElementsAre(1, 7, 2, 5, 4, 0, 3, 9, 6, 8));
  // With true the absolute values decide: -1, 2, -3, 5. The special values stay at the end in the
  // same order.
  EXPECT_THAT(v->RecordsOrderedByValue(true), ElementsAre(2, 5, 4, 1, 7, 0, 3, 9, 6, 8));
  World.Table->RemoveAllAttributes();
  TValuesItem* w = Add({-1, 1}, {1, 0, 1, 0}, "W");
  // -1 and 1 are equal in absolute value, yet their records are not mixed: those of -1 come first,
  // then those of 1.
  EXPECT_THAT(w->RecordsOrderedByValue(true), ElementsAre(1, 3, 0, 2));
}

TEST_F(ItemDisplay, SortOrderWithoutCustomSort) {
  TValuesItem* v = Add({10, 20, 30}, {2, -1, 0, -4, 1, 0});
  std::set<TUID> reported;
  const TDependencyCallback callback([&](TUID uid) { reported.insert(uid); });
  // Here the special values follow in the order -1 to -4, unlike in RecordsOrderedByValue().
  EXPECT_THAT(v->RecordsInSortOrder(callback), ElementsAre(2, 5, 4, 0, 1, 3));
  EXPECT_THAT(v->ValueIndexesInSortOrder(), ElementsAre(0, 1, 2, -1, -2, -3, -4));
  TTableItemSortOrder* order = v->FSortOrderItem;
  ASSERT_NE(order, nullptr);
  // The caller learns of a single dependency, the sort order helper.
  EXPECT_EQ(reported, std::set<TUID>{order->UID()});
  EXPECT_EQ(v->GetSortOrderItem(callback), order);
  const struct {
    TValueIndex index;
    int32_t position;
  } rows[] = {{0, 0}, {2, 2}, {-1, 3}, {-2, 4}, {-3, 5}, {-4, 6}, {RestValueIndex, 5}};
  for (const auto& row : rows) EXPECT_EQ(order->SortPosition(row.index), row.position) << row.index;
  // One past the last value and one below the last special index.
  for (const TValueIndex bad : {3, -5})
    EXPECT_THAT(AssertionLine([&] { order->SortPosition(bad); }), HasSubstr("Index >= -SpecialValueIndexCount")) << bad;
}

TEST_F(ItemDisplay, AFailedSortOrderAnswersZero) {
  TValuesItem* v = Add({10, 20}, {1, 0});
  TDisplaySettings custom = v->CopyOfDisplaySettings();
  custom.UseCustomSort = true;
  // A sort expression that does not compile fails the sort attribute, and with it the order.
  custom.SortExpressionValue.SetText("1 +");
  v->SetDisplaySettings(custom);
  TTableItemSortOrder* order = v->GetSortOrderItem(NoDependencyTracking);
  Quietly([&] {
    // A failed order gives every index the same position instead of asserting, and the value
    // indexes then come in plain numeric order, special ones first.
    for (const TValueIndex index : {-4, -1, 0, 1}) EXPECT_EQ(order->SortPosition(index), 0) << index;
    EXPECT_THAT(v->ValueIndexesInSortOrder(), ElementsAre(-4, -3, -2, -1, 0, 1));
  });
  EXPECT_TRUE(order->HasFatalErrors());
}

TEST_F(ItemDisplay, ItemsThatAreNoAttributesHaveNoColours) {
  TValuesItem* v = Add({1, 2}, {0, 1});
  TTableItemUniqueValueColors* colors = v->GetUniqueValueColorsItem(NoDependencyTracking);
  EXPECT_EQ(colors->TypeName(), "TableItemUniqueValueColors");
  // Index 2 lies past the two values and still gets the same colour, so no range is checked here.
  for (const TValueIndex index : {0, 1, 2, -1, -3, -4}) EXPECT_EQ(colors->ValueColor(index), 0xFFFFFFFFu) << index;
}

TEST_F(ItemDisplay, HelpersAreFoundAgainAfterTheyWent) {
  TValuesItem* v = Add({1, 2}, {0, 1});
  TTableItemSortOrder* order = v->GetSortOrderItem(NoDependencyTracking);
  // Copied now, so that the comparison below does not have to touch the removed helper.
  const TUID uid = order->UID();
  Quietly([&] { World.Table->RemoveAttribute(order, adRemoveUnusedAttributeAndDescendents, catUnknown); });
  // Removing the helper must also clear the item's pointer, which would otherwise lead to a
  // removed item. The next request yields a helper with the same UID.
  EXPECT_EQ(v->FSortOrderItem, nullptr);
  EXPECT_EQ(v->GetSortOrderItem(NoDependencyTracking)->UID(), uid);
}

TEST_F(ItemDisplay, ColumnWidth) {
  TValuesItem* v = Add({1, 2}, {0, 1}, "A");
  // A short text comes out at 50 and one of 300 wide letters at 400, whatever the text itself
  // would need.
  EXPECT_EQ(v->CalcColumnWidth(14, false, 20), 50);
  v->FTextOfValues = std::string(300, 'W');
  EXPECT_EQ(v->CalcColumnWidth(14, false, 20), 400);
  v->FTextOfValues.clear();
  v->FDisplayName = std::string(20, 'W');
  const int32_t byDisplayName = v->CalcColumnWidth(14, false, 20);
  EXPECT_GT(byDisplayName, 50);
  // With true as second argument the long display name no longer counts, and the width is back at
  // 50.
  EXPECT_EQ(v->CalcColumnWidth(14, true, 20), 50);
}

// Columns are measured in the toolkit's default font; only its size follows the column's.
TEST(ColumnWidthFont, IsTheDefaultFontAtTheColumnsSize) {
  QFont sized;
  sized.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::PreferMatch));
  sized.setStretch(100);
  // A column size of 14 gives 8.75 points. At size 1 the default font comes back unchanged.
  sized.setPointSizeF(8.75);
  EXPECT_EQ(ColumnWidthFont(14), sized);
  EXPECT_EQ(ColumnWidthFont(1), QFont());
}

}  // namespace
}  // namespace DudizezAzevoz
