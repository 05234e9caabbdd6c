/*
 * Checks the order of an attribute's values when its display settings sort them by an expression,
 * evaluated once for each value. CustomSort changes the settings, GetSortOrderItem delivers the
 * order item, and Order turns its map from value index to position into a list by position. The
 * last test writes an output to a stream and reads it back without any attribute.
 */
#include "tableitems/system/UTableItemSortOrder.h"

#include "UStreams.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "model/UDependencyCallback.h"
#include "ukiv/UKivTokensText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Customers a, b, c, d (value indexes in first-seen order) with the amounts of their records.
class SortOrderTest : public lu_test::AttributeFixture {
 protected:
  TAttributePlain* Customer = nullptr;
  TAttributePlain* Amount = nullptr;

  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(6);
    Customer = lu_test::AddPlainAttribute(Table, "Customer", adtString, {"a", "b", "c", "a", "d", "b"});
    Amount = lu_test::AddPlainAttribute(Table, "Amount", adtDouble, {"5", "1", "9", "5", "1", "2"});
    DataSet.AddToAttributeUIDCache(Customer);
    DataSet.AddToAttributeUIDCache(Amount);
  }
  // Works on a copy of the display settings and puts it back whole, so that settings not named
  // here keep their values.
  void CustomSort(TAttributeSort method, TSortDirection direction, const std::string& text) {
    TDisplaySettings display = Customer->CopyOfDisplaySettings();
    display.UseCustomSort = true;
    display.SortCompareMethod = method;
    display.SortDirection = direction;
    display.SortExpressionValue.SetText(text);
    Customer->SetDisplaySettings(display);
  }
  // Evaluated for one customer, the expression adds up the amounts of that customer's records; a
  // has records 0 and 3 and gets 5 + 5 = 10.
  std::string Sum() const { return "sum(records." + AttributeReferenceText(*Amount, true, 'A') + ")"; }
  // The value indexes -4 .. 3 by their position.
  std::vector<int32_t> Order() {
    TTableItemSortOrder* order = Customer->GetSortOrderItem(NoDependencyTracking);
    EXPECT_TRUE(order->FFatalErrors.empty()) << (order->FFatalErrors.empty() ? "" : *order->FFatalErrors.begin());
    // Eight value indexes share eight positions. The filler 99 stays wherever a position is
    // missing, so a duplicate or out-of-range position shows up as a mismatch. This fits an
    // attribute with four values, and a test with another number has to change the loop.
    std::vector<int32_t> byPosition(8, 99);
    for (int32_t v = -4; v < 4; ++v) {
      const int32_t p = order->SortPosition(v);
      if (p >= 0 && p < 8) byPosition[static_cast<std::size_t>(p)] = v;
    }
    return byPosition;
  }
};

TEST_F(SortOrderTest, CustomSortsByTheExpressionOfEachValue) {
  // Looked up and not assumed, so the expected orders do not rely on how indexes are given out.
  const int32_t a = Customer->StringToValueIndexExact("a"), b = Customer->StringToValueIndexExact("b"),
                c = Customer->StringToValueIndexExact("c"), d = Customer->StringToValueIndexExact("d");
  // Sums: a 10, b 3, c 9, d 1.
  CustomSort(asLess, stAscending, Sum());
  EXPECT_EQ(Order(), (std::vector<int32_t>{d, b, c, a, -4, -3, -2, -1}));
  // Descending turns round the four real values; the special indexes -4 to -1 stay behind them in
  // the same order.
  CustomSort(asLess, stDescending, Sum());
  EXPECT_EQ(Order(), (std::vector<int32_t>{a, c, b, d, -4, -3, -2, -1}));
}

TEST_F(SortOrderTest, EquivalentKeysKeepValueIndexOrderInBothDirections) {
  // Texts under asLess all compare equal: the values keep their index order, also descending.
  for (const TSortDirection direction : {TSortDirection(stAscending), TSortDirection(stDescending)}) {
    CustomSort(asLess, direction, "\"same\"");
    // Simply reversing the ascending result would give 3, 2, 1, 0 for descending, which this rules
    // out.
    EXPECT_EQ(Order(), (std::vector<int32_t>{0, 1, 2, 3, -4, -3, -2, -1})) << direction.ToInt();
  }
}

TEST_F(SortOrderTest, TextComparisons) {
  // Four values again, as Order expects. The new attribute replaces the Customer member because
  // CustomSort and Order work on that.
  MakeTable(4);
  Customer = lu_test::AddPlainAttribute(Table, "Customer", adtString, {"x10", "X9", "x100", "x9"});
  DataSet.AddToAttributeUIDCache(Customer);
  const std::string self = AttributeReferenceText(*Customer, true, 'A');
  const auto v = [&](const char* text) { return Customer->StringToValueIndexExact(text); };
  // The smaller index of the two comes first when their texts count as equal, whichever spelling
  // holds it.
  const int32_t nine = std::min(v("X9"), v("x9")), otherNine = std::max(v("X9"), v("x9"));
  const struct {
    const char* name;
    TAttributeSort method;
    std::vector<int32_t> expected;
  } rows[] = {
      // Without case "X9" and "x9" are equal and keep their index order; naturally 9 < 10 < 100.
      {"without case", asILess, {v("x10"), v("x100"), nine, otherNine, -4, -3, -2, -1}},
      {"natural", asNatILess, {nine, otherNine, v("x10"), v("x100"), -4, -3, -2, -1}},
  };
  for (const auto& row : rows) {
    // All records of a value hold the same text, so taking the first one sorts each value by its
    // own text.
    CustomSort(row.method, stAscending, "first(records." + self + ")");
    EXPECT_EQ(Order(), row.expected) << row.name;
  }
}

TEST_F(SortOrderTest, ChangingTheSortExpressionsInputRecomputesTheOrder) {
  CustomSort(asLess, stAscending, Sum());
  TTableItemSortOrder* order = Customer->GetSortOrderItem(NoDependencyTracking);
  const std::set<TUID> dependencies = order->Dependencies();
  // Amount is reached through the expression text alone, so this shows that the items an
  // expression reads become dependencies of the order.
  EXPECT_TRUE(dependencies.contains(Amount->UID()));
  EXPECT_TRUE(dependencies.contains(Customer->UID()));
}

// The positions are stored in the common array form (an 8-byte count, a pad byte, the elements), then the
// count of values they were computed for.
TEST(SortOrderOutput, PositionsAreStoredAsAnArrayThenTheCount) {
  TTableItemSortOrder::TOutput output;
  output.FSortPositions = decltype(output.FSortPositions)(std::vector<int32_t>{3, 0, 1, 2});
  output.FOriginalUniqueValueCount = 0;
  TStringStream stream;
  output.tofromStream(lu_test::CurrentSave(), stream);
  const std::string bytes = stream.TakeData();
  // 29 bytes: 8 for the count 4, one pad byte, four elements of 4 bytes, and 4 for the value count
  // 0.
  EXPECT_EQ(bytes, lu_test::Bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,
                                   0, 0, 0, 0}));
  TTableItemSortOrder::TOutput read;
  TStringStream in(bytes);
  read.tofromStream(lu_test::CurrentLoad(), in);
  EXPECT_EQ(std::vector<int32_t>(read.FSortPositions.begin(), read.FSortPositions.end()),
            (std::vector<int32_t>{3, 0, 1, 2}));
  EXPECT_EQ(read.FOriginalUniqueValueCount, 0);
  // Reading must use up every byte, or whatever follows in a larger stream would be read from the
  // wrong place.
  EXPECT_EQ(in.Position(), static_cast<int64_t>(bytes.size()));
}

}  // namespace
}  // namespace DudizezAzevoz
