#include "storage/arrays/UHashedArray.h"

#include "fixtures/storage/StreamProbes.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UTableItemValues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

TEST(HashedArray, IndexesFollowFirstAppearance) {
  THashedArray<long long> a;
  EXPECT_EQ(a.AddOrFind(10), 0);
  EXPECT_EQ(a.AddOrFind(20), 1);
  EXPECT_EQ(a.AddOrFind(10), 0);
  EXPECT_EQ(a.Values(), (std::vector<long long>{10, 20}));
  EXPECT_EQ(a.TakeArray(), (std::vector<long long>{10, 20}));
}

TEST(HashedArray, ZeroCapacityGrowsOnTheFirstValue) {
  THashedArray<char> a(0);
  EXPECT_EQ(a.Index().TableSize(), 0u);
  EXPECT_EQ(a.AddOrFind('x'), 0);
  EXPECT_EQ(a.Index().TableSize(), 4u);
  EXPECT_EQ(a.AddOrFind('y'), 1);
  EXPECT_EQ(a.AddOrFind('x'), 0);
}

TEST(HashedArray, CapacityHoldsThatManyValuesBeforeGrowing) {
  THashedArray<long long> a(100);
  EXPECT_EQ(a.Index().TableSize(), 200u);
  for (long long v = 0; v < 100; ++v) a.AddOrFind(v * 7919);
  EXPECT_EQ(a.Index().TableSize(), 200u);
  a.AddOrFind(1);  // the growth check runs before every addition
  EXPECT_EQ(a.Index().TableSize(), 400u);
  EXPECT_EQ(a.AddOrFind(1), 100);
  for (long long v = 0; v < 100; ++v) EXPECT_EQ(a.AddOrFind(v * 7919), v);
}

// A NaN equals nothing, so every NaN added gets an index of its own; 0.0 and -0.0 are one value.
TEST(HashedArray, EveryNaNIsANewValueAndSignedZerosAreOne) {
  const double nan1 = std::numeric_limits<double>::quiet_NaN();
  const double nan2 = -std::numeric_limits<double>::quiet_NaN();
  const double nan3 = std::bit_cast<double>(0x7FF0000000000123ull);  // a NaN with a payload
  THashedArray<double> a;
  EXPECT_EQ(a.AddOrFind(nan1), 0);
  EXPECT_EQ(a.AddOrFind(nan1), 1);
  EXPECT_EQ(a.AddOrFind(1.5), 2);
  EXPECT_EQ(a.AddOrFind(nan2), 3);
  EXPECT_EQ(a.AddOrFind(nan3), 4);
  EXPECT_EQ(a.AddOrFind(0.0), 5);
  EXPECT_EQ(a.AddOrFind(-0.0), 5);
  EXPECT_EQ(a.AddOrFind(1.5), 2);
  EXPECT_EQ(a.UniqueValues(), 6);
  // Many NaNs among many values: each a value of its own, the others found again after every growth.
  for (int i = 0; i < 10000; ++i) {
    EXPECT_EQ(a.AddOrFind(i % 2 ? nan1 : nan3), 6 + 2 * i);
    EXPECT_EQ(a.AddOrFind(i + 0.25), 7 + 2 * i);
  }
  EXPECT_EQ(a.AddOrFind(0.25), 7);
  EXPECT_EQ(a.AddOrFind(-0.0), 5);
  EXPECT_EQ(a.UniqueValues(), 6 + 20000);
  EXPECT_TRUE(std::isnan(a.Values()[0]) && std::isnan(a.Values()[1]));

  THashedArray<TDateTime> dates;
  EXPECT_EQ(dates.AddOrFind(TDateTime(-0.0)), 0);
  EXPECT_EQ(dates.AddOrFind(TDateTime(0.0)), 0);
  EXPECT_EQ(dates.AddOrFind(TDateTime(nan1)), 1);
  EXPECT_EQ(dates.AddOrFind(TDateTime(nan1)), 2);
  EXPECT_EQ(dates.AddOrFind(TDateTime(nan2)), 3);
}

TEST(HashedStringArray, TextsAreBinaryAndCaseSensitive) {
  THashedStringArray a;
  EXPECT_EQ(a.AddOrFind("a"), 0);
  EXPECT_EQ(a.AddOrFind("A"), 1);
  EXPECT_EQ(a.AddOrFind(""), 2);
  EXPECT_EQ(a.AddOrFind(std::string_view("a\0b", 3)), 3);
  EXPECT_EQ(a.AddOrFind("a"), 0);
  EXPECT_EQ(a.AddOrFind(""), 2);
  for (int i = 0; i < 5000; ++i) a.AddOrFind("v" + std::to_string(i));
  EXPECT_EQ(a.AddOrFind("v1234"), 4 + 1234);
  TMemoryMappedStrings taken = a.TakeArray();
  ASSERT_EQ(taken.Count(), 5004u);
  EXPECT_EQ(taken.Get(1), "A");
  EXPECT_EQ(taken.Get(3), std::string_view("a\0b", 3));
  EXPECT_EQ(taken.Get(5003), "v4999");
}

// A table sized to be filled (backed by huge pages where offered, over several of them here)
// holds its capacity without growing and finds every value after it grows.
TEST(HashedStringArray, ATableSizedToBeFilledHoldsItsCapacity) {
  constexpr int32_t Capacity = 600'000;
  THashedStringArray a(Capacity, true);
  EXPECT_EQ(a.Index().TableSize(), 2u * Capacity);
  std::vector<std::string> texts;
  for (int32_t i = 0; i <= Capacity; ++i) texts.push_back("id" + std::to_string(int64_t{i} * 7919));
  std::vector<int32_t> indexes(texts.size());
  std::vector<std::string_view> views(texts.begin(), texts.end());
  a.AddOrFindAll(std::span(views).first(Capacity), indexes);
  EXPECT_EQ(a.Index().TableSize(), 2u * Capacity);
  EXPECT_EQ(a.AddOrFind(views.back()), Capacity);
  EXPECT_EQ(a.Index().TableSize(), 4u * Capacity);
  a.AddOrFindAll(views, indexes);
  for (int32_t i = 0; i <= Capacity; ++i) ASSERT_EQ(indexes[static_cast<size_t>(i)], i);
  EXPECT_EQ(a.UniqueValues(), Capacity + 1);
}

// A table opened with room for many values reserves its slots as values come, never more than
// half full, and still counts as full and doubles at the count it was opened for; every value
// is found after each step.
TEST(HashedArray, SlotsAreReservedAsValuesComeAndTheRoomDoublesWhenFull) {
  struct Case {
    const char* name;
    int32_t capacity;
  };
  const Case cases[] = {
      {"room below the first reservation", 20},
      {"room that no doubling reaches exactly", 100},
      {"a loaded column's room", 1'048'576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t room = 2u * static_cast<uint32_t>(c.capacity);
    THashedArray<long long> a(c.capacity);
    EXPECT_EQ(a.Index().TableSize(), room);
    EXPECT_LE(a.Index().SlotCount(), std::min(room, 64u)) << "a few reserved to begin with";
    std::vector<long long> added;
    uint32_t reserved = a.Index().SlotCount();
    const auto addNext = [&] {
      const long long v = static_cast<long long>(added.size()) * 2654435761LL % 4294967311LL;
      ASSERT_EQ(a.AddOrFind(v), static_cast<int32_t>(added.size()));
      added.push_back(v);
      ASSERT_GE(a.Index().SlotCount(), 2 * added.size()) << "at most half full";
      if (a.Index().SlotCount() == reserved) return;
      reserved = a.Index().SlotCount();
      for (size_t k = 0; k < added.size(); ++k) ASSERT_EQ(a.AddOrFind(added[k]), static_cast<int32_t>(k));
    };
    while (added.size() < static_cast<size_t>(c.capacity)) {
      addNext();
      if (testing::Test::HasFatalFailure()) return;
      ASSERT_EQ(a.Index().TableSize(), room) << "after " << added.size() << " values";
    }
    EXPECT_EQ(a.Index().SlotCount(), room);
    addNext();
    EXPECT_EQ(a.Index().TableSize(), 2 * room);
    EXPECT_EQ(a.Index().SlotCount(), 2 * room);
    EXPECT_EQ(a.UniqueValues(), c.capacity + 1);
  }
}

TEST(HashedStringArray, ReservingTakesTheSlotsAtOnceWithinTheRoom) {
  THashedStringArray a(1000);
  for (int i = 0; i < 10; ++i) a.AddOrFind("t" + std::to_string(i));
  a.Reserve(300);
  EXPECT_EQ(a.Index().SlotCount(), 600u);
  a.Reserve(10);
  EXPECT_EQ(a.Index().SlotCount(), 600u) << "never fewer";
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.AddOrFind("t" + std::to_string(i)), i);
  a.Reserve(5000);
  EXPECT_EQ(a.Index().SlotCount(), 2000u) << "the room";
  EXPECT_EQ(a.Index().TableSize(), 2000u);
  for (int i = 10; i < 1000; ++i) a.AddOrFind("t" + std::to_string(i));
  EXPECT_EQ(a.Index().SlotCount(), 2000u);
  EXPECT_EQ(a.AddOrFind("one more"), 1000);
  EXPECT_EQ(a.Index().TableSize(), 4000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(a.AddOrFind("t" + std::to_string(i)), i);
}

// Widening makes room for more values at once, the values held keeping their indexes; it never
// makes the table smaller.
TEST(HashedStringArray, WideningMakesRoomAndKeepsTheIndexes) {
  THashedStringArray a(100);
  for (int i = 0; i < 10; ++i) a.AddOrFind("t" + std::to_string(i));
  a.Widen(3000);
  EXPECT_EQ(a.Index().TableSize(), 6000u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.AddOrFind("t" + std::to_string(i)), i);
  a.Widen(10);
  EXPECT_EQ(a.Index().TableSize(), 6000u) << "never smaller";
  for (int i = 10; i < 3000; ++i) a.AddOrFind("t" + std::to_string(i));
  EXPECT_EQ(a.Index().TableSize(), 6000u);
  EXPECT_EQ(a.AddOrFind("one more"), 3000);
  EXPECT_EQ(a.Index().TableSize(), 12000u);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(a.AddOrFind("t" + std::to_string(i)), i);
}

// The short-text comparison by overlapping reads agrees with memcmp at every length round the
// read widths, for a difference at each position; and texts that differ in one byte only stay
// apart in the array.
TEST(HashedStringArray, ShortTextComparisonAgreesWithMemcmp) {
  using Traits = THashedValueTraits<std::string_view>;
  for (size_t n = 0; n <= 40; ++n) {
    SCOPED_TRACE("length " + std::to_string(n));
    std::string base;
    for (size_t i = 0; i < n; ++i) base += static_cast<char>('a' + i % 26);
    THashedStringArray a;
    EXPECT_EQ(a.AddOrFind(base), 0);
    EXPECT_TRUE(Traits::SameBytes(base.data(), std::string(base).data(), n));
    for (size_t at = 0; at < n; ++at) {
      for (const char flip : {'\x01', '\x80'}) {
        std::string other = base;
        other[at] = static_cast<char>(other[at] ^ flip);
        EXPECT_EQ(Traits::SameBytes(base.data(), other.data(), n), std::memcmp(base.data(), other.data(), n) == 0);
        EXPECT_FALSE(Traits::SameBytes(base.data(), other.data(), n));
        const int32_t index = a.AddOrFind(other);
        EXPECT_EQ(index, a.UniqueValues() - 1) << "at " << at;
        EXPECT_EQ(a.AddOrFind(other), index);
      }
    }
    EXPECT_EQ(a.AddOrFind(base), 0);
  }
}

// Adds one by one and in bulk, the bulk call in pieces between single calls;
// both ways must give the same indexes and the same unique values.
template <typename TArray, typename TValue>
void ExpectBulkAsSingle(const std::vector<TValue>& values) {
  TArray single;
  std::vector<int32_t> expected;
  for (const TValue& v : values) expected.push_back(single.AddOrFind(v));

  TArray bulk;
  std::vector<int32_t> got(values.size(), -2);
  const size_t third = values.size() / 3;
  bulk.AddOrFindAll(std::span(values).first(third), std::span(got).first(third));
  if (third < values.size()) got[third] = bulk.AddOrFind(values[third]);
  const size_t rest = values.size() - std::min(values.size(), third + 1);
  bulk.AddOrFindAll(std::span(values).last(rest), std::span(got).last(rest));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(bulk.UniqueValues(), single.UniqueValues());
}

TEST(HashedArray, BulkAddsGiveTheIndexesOfSingleAdds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> values;
  };
  std::vector<double> many;  // several growths, past the size from which bulk adds look ahead
  for (int64_t i = 0; i < 400000; ++i) many.push_back(static_cast<double>((i * 7919) % 160000) * 0.5);
  std::vector<double> zerosAndNaNs;
  for (int i = 0; i < 300; ++i) zerosAndNaNs.push_back(i % 3 == 0 ? -0.0 : i % 3 == 1 ? nan : 0.0);
  std::vector<double> manyNaNs;  // each a value of its own, none slowing the next down
  for (int64_t i = 0; i < 400000; ++i) manyNaNs.push_back(i % 2 ? nan : static_cast<double>(i % 1000));
  const Case cases[] = {
      {"empty", {}},
      {"one", {1.5}},
      {"few with repeats", {10, 20, 10, 30, 20}},
      {"signed zeros and NaNs", zerosAndNaNs},
      {"many NaNs", manyNaNs},
      {"many", many},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectBulkAsSingle<THashedArray<double>>(c.values);
  }
}

TEST(HashedStringArray, BulkAddsGiveTheIndexesOfSingleAdds) {
  std::vector<std::string> storage;
  for (int i = 0; i < 100; ++i) storage.push_back("");
  for (int64_t i = 0; i < 150000; ++i) storage.push_back("k" + std::to_string((i * 7919) % 90000));
  for (int i = 0; i < 100; ++i)
    storage.push_back(i % 2 ? "" : "new");  // the newest text empty, at the end of the bytes
  std::string longA(70000, 'x'), longB(70000, 'x');
  longB.back() = 'y';
  for (int i = 0; i < 60; ++i) storage.push_back(i % 2 ? longA : longB);
  storage.push_back(std::string("a\0b", 3));
  storage.push_back("a");
  std::vector<std::string_view> values(storage.begin(), storage.end());
  ExpectBulkAsSingle<THashedStringArray>(values);
}

// Growth places every slot again: after each one, every value so far is found
// at its index and nothing is added.
TEST(HashedArray, EveryValueIsFoundAfterEachGrowth) {
  THashedArray<long long> numbers;
  THashedStringArray texts;
  std::vector<long long> added;
  uint32_t tableSize = numbers.Index().TableSize();
  for (long long i = 0; i < 40000; ++i) {
    const long long v = (i * 2654435761LL) % 1000003;  // distinct, in scattered order
    ASSERT_EQ(numbers.AddOrFind(v), static_cast<int32_t>(i));
    ASSERT_EQ(texts.AddOrFind(std::to_string(v)), static_cast<int32_t>(i));
    added.push_back(v);
    if (numbers.Index().TableSize() == tableSize) continue;
    tableSize = numbers.Index().TableSize();
    for (size_t k = 0; k < added.size(); ++k) {
      ASSERT_EQ(numbers.AddOrFind(added[k]), static_cast<int32_t>(k)) << "table " << tableSize;
      ASSERT_EQ(texts.AddOrFind(std::to_string(added[k])), static_cast<int32_t>(k)) << "table " << tableSize;
    }
    ASSERT_EQ(numbers.UniqueValues(), static_cast<int32_t>(added.size()));
    ASSERT_EQ(texts.UniqueValues(), static_cast<int32_t>(added.size()));
  }
}

// Large tables live in mappings of their own and grow by remapping: past the step from a small
// block to a mapping and through several remaps, every value keeps its index; a table opened to be
// filled starts in a mapping.
TEST(HashedArray, LargeTablesKeepEveryValueAsTheyGrow) {
  THashedArray<long long> numbers;
  std::vector<long long> added;
  uint32_t tableSize = numbers.Index().TableSize();
  for (long long i = 0; i < 1200000; ++i) {
    const long long v = (i * 2654435761LL) % 1000000007;
    ASSERT_EQ(numbers.AddOrFind(v), static_cast<int32_t>(i));
    added.push_back(v);
    if (numbers.Index().TableSize() == tableSize) continue;
    tableSize = numbers.Index().TableSize();
    if (numbers.Index().Bytes() < (uint64_t{2} << 20)) continue;
    for (size_t k = 0; k < added.size(); ++k)
      ASSERT_EQ(numbers.AddOrFind(added[k]), static_cast<int32_t>(k)) << "table " << tableSize;
    ASSERT_EQ(numbers.UniqueValues(), static_cast<int32_t>(added.size()));
  }
  ASSERT_GE(numbers.Index().Bytes(), uint64_t{32} << 20);

  THashedStringArray filled(1 << 20, true);
  EXPECT_EQ(filled.Index().SlotCount(), 2u << 20);
  for (int32_t i = 0; i < 300000; ++i) ASSERT_EQ(filled.AddOrFind("t" + std::to_string(i)), i);
  for (int32_t i = 0; i < 300000; ++i) ASSERT_EQ(filled.AddOrFind("t" + std::to_string(i)), i);
  EXPECT_EQ(filled.UniqueValues(), 300000);
}

// A table item whose value indexes come from a vector.
class FakeItem : public TTableItemDummy {
 public:
  explicit FakeItem(std::vector<int32_t> v) : FValues(std::move(v)) {}
  int32_t ValueIndexOfRecord(int32_t record) const override { return FValues[static_cast<size_t>(record)]; }
  void InitializeImpl() override {}
  std::string TypeName() const override { return "FakeItem"; }

 private:
  std::vector<int32_t> FValues;
};

TEST(ValueIndexCombinations, SeenCombinationReturnsFirstSlot) {
  const std::vector<int32_t> a = {0, 1, 0, -1, 0};
  const std::vector<int32_t> b = {5, 5, 5, 5, 6};
  TValueIndexCombinations c(2);
  const int32_t* columns[] = {a.data(), b.data()};
  auto [slot0, added0] = c.AddOrFind(0, columns);
  EXPECT_TRUE(added0);
  *slot0 = 100;
  EXPECT_TRUE(c.AddOrFind(1, columns).second);
  const size_t keys = c.Keys().size();
  auto [again, addedAgain] = c.AddOrFind(2, columns);
  EXPECT_FALSE(addedAgain);
  EXPECT_EQ(*again, 100);
  EXPECT_EQ(c.Keys().size(), keys);
  EXPECT_TRUE(c.AddOrFind(3, columns).second);  // -1 is a value index like any other
  EXPECT_TRUE(c.AddOrFind(4, columns).second);
  EXPECT_EQ(c.Count(), 4u);

  FakeItem ia(a), ib(b);
  TTableItem* items[] = {&ia, &ib};
  TValueIndexCombinations viaItems(2);
  for (int32_t r = 0; r < 5; ++r) EXPECT_EQ(AddOrFindCombination(viaItems, r, items).second, r != 2);
  EXPECT_EQ(viaItems.Keys(), c.Keys());
}

TEST(ValueIndexCombinations, ManyCombinations) {
  const int32_t n = 100000;
  std::vector<int32_t> a(n), b(n), c(n);
  for (int32_t i = 0; i < n; ++i) {
    a[static_cast<size_t>(i)] = i % 97;
    b[static_cast<size_t>(i)] = i % 89;
    c[static_cast<size_t>(i)] = (i / 7) % 3;
  }
  const int32_t* columns[] = {a.data(), b.data(), c.data()};
  TValueIndexCombinations combos(3);
  int64_t added = 0;
  for (int32_t r = 0; r < n; ++r) {
    auto [slot, isNew] = combos.AddOrFind(r, columns);
    if (isNew) *slot = r;
    added += isNew;
    const int64_t first = *slot;
    EXPECT_EQ(a[static_cast<size_t>(first)], a[static_cast<size_t>(r)]);
    EXPECT_EQ(b[static_cast<size_t>(first)], b[static_cast<size_t>(r)]);
    EXPECT_EQ(c[static_cast<size_t>(first)], c[static_cast<size_t>(r)]);
  }
  EXPECT_EQ(static_cast<size_t>(added), combos.Count());
  EXPECT_EQ(combos.Keys().size(), combos.Count() * 3);
}

}  // namespace
}  // namespace DudizezAzevoz
