#include "tableitems/UTableItemDummy.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/TableItemTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionLine;
using lu_test::tableitems::TTestTable;
using testing::EndsWith;
using testing::IsEmpty;

class TNoValuesItem : public TTableItemDummy {
 public:
  using TTableItemDummy::TTableItemDummy;

 protected:
  void InitializeImpl() override {}
};

// Read as an attribute, an item without values shows the error value everywhere and finds no text.
TEST(TableItemDummy, AnswersWithoutValues) {
  TTestTable table;
  table.FDataCount = 3;
  const TNoValuesItem item(&table);
  EXPECT_EQ(item.UniqueValueOfDataRecords(), std::vector<TValueIndex>(3, ErrorValueIndex));
  EXPECT_EQ(item.ValueIndexOfRecord(0), ErrorValueIndex);
  EXPECT_EQ(item.ValueIndexOfRecord(-4), ErrorValueIndex);
  EXPECT_EQ(item.StringToValueIndex("", 0), ErrorValueIndex);
  EXPECT_EQ(item.StringToValueIndexExact("x"), ErrorValueIndex);
  EXPECT_EQ(item.UniqueValueCount(), 0);
  EXPECT_EQ(item.ValueStringOfRecord(1), "");
  EXPECT_EQ(item.ValueToString(0, StandardFormatSettings), "");
  EXPECT_EQ(item.ValueToDisplayString(0, TDisplaySettings()), "");
  EXPECT_EQ(item.NumericValueOfRecord(2), 0.0);
  EXPECT_EQ(item.NumericValue(5), 0.0);
  EXPECT_EQ(item.MinValue(), 0.0);
  EXPECT_EQ(item.MaxValue(), 0.0);
  EXPECT_EQ(item.DataType(), adtString);
  EXPECT_EQ(item.Palette(), nullptr);

  const TNoValuesItem loose(nullptr);
  EXPECT_THAT(loose.UniqueValueOfDataRecords(), IsEmpty());
}

TEST(TableItemDummy, RefusesADataType) {
  TTestTable table;
  TNoValuesItem item(&table);
  EXPECT_THAT(AssertionLine([&] { item.SetDataType(adtInteger); }), EndsWith("Assertion failed: false."));
  EXPECT_EQ(item.DataType(), adtString);
}

}  // namespace
}  // namespace DudizezAzevoz
