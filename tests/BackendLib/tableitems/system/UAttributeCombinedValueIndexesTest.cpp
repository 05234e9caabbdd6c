/*
 * Tests an attribute that numbers the distinct pairs of value indexes which two other attributes
 * give to each record. The fixture tests fill a table with plain attributes, request the combined
 * attribute by their UIDs, initialize it and check two directions: from a record to its pair
 * number, and from a pair number back to the two value indexes. A slow map-based numbering serves
 * as the independent reference for the larger inputs. One test calls the pairing function
 * directly, so that its dense and its hashed way run on the same data. The last test sends the
 * output and the whole attribute through a binary stream and loads the same bytes under other
 * version sets.
 */
#include "tableitems/system/UAttributeCombinedValueIndexes.h"

#include "UStreams.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddPlainAttribute;
using lu_test::AttributeFixture;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::ElementsAreArray;

constexpr const char* MissingText = "attribute for combined value indices missing.";

// Copies the whole array, including the entries for the special indexes -4 .. -1 that come before
// index 0. An array without any pairs therefore still gives four elements.
std::vector<TValueIndex> Elements(const TValueIndexedMemoryMappedFileArray<TValueIndex>& array) {
  return std::vector<TValueIndex>(array.begin(), array.end());
}

// The pairs numbered in the order they first occur, the slow way.
std::vector<TValueIndex> FirstOccurrenceNumbers(const std::vector<TValueIndex>& x, const std::vector<TValueIndex>& y) {
  std::map<std::pair<TValueIndex, TValueIndex>, TValueIndex> numbers;
  std::vector<TValueIndex> result;
  for (size_t r = 0; r < x.size(); ++r) {
    // The size is read before the insertion, so the first pair gets 0. For a pair already present
    // emplace changes nothing and returns the earlier entry: x = 5, 6, 5 with y = 1, 1, 1 gives 0,
    // 1, 0.
    const auto [it, added] = numbers.emplace(std::make_pair(x[r], y[r]), static_cast<TValueIndex>(numbers.size()));
    result.push_back(it->second);
  }
  return result;
}

class CombinedValueIndexes : public AttributeFixture {
 protected:
  // Fills in only the UIDs of the two references. Their order is part of the settings, so swapped
  // arguments ask for a different attribute, while a repeated call with the same arguments returns
  // the attribute that already exists.
  TAttributeCombinedValueIndexes* Combine(const TUID& first, const TUID& second) {
    TTableItemRef a0, a1;
    a0.UID = first;
    a1.UID = second;
    return TAttributeCombinedValueIndexes::Create(*Table, "AttributeMappingAttribute", taAttributeMappingAttribute,
                                                  aaPrivate, a0, a1);
  }
  // Takes the base class, so the same call reads the flat values of a plain input and of the
  // combined attribute.
  static std::vector<TValueIndex> RecordValues(TTableItem* item) { return item->UniqueValueOfDataRecords(); }
};

TEST_F(CombinedValueIndexes, NumberThePairsInTheOrderTheyFirstOccur) {
  MakeTable(5);
  TAttributePlain* outer = AddPlainAttribute(Table, "Outer", adtString, {"a", "b", "a", "a", "a"});
  TAttributePlain* inner = AddPlainAttribute(Table, "Inner", adtString, {"x", "x", "x", "y", ""});
  TAttributeCombinedValueIndexes* combined = Combine(outer->UID(), inner->UID());
  combined->EnsureInitialized();
  // The streamed text is evaluated only when the assertion fails, so begin() is not dereferenced
  // on an empty set.
  ASSERT_TRUE(combined->FFatalErrors.empty()) << *combined->FFatalErrors.begin();
  // The empty inner value forms a pair of its own.
  EXPECT_THAT(RecordValues(combined), ElementsAre(0, 1, 0, 2, 3));
  EXPECT_EQ(combined->UniqueValueCount(), 4);
  // The pairs stand for the inner values, so expressions over them show those.
  EXPECT_EQ(combined->DataType(), adtString);
  // Record 3 holds (a, y), which is pair 2, and the text shown is that of the inner value alone.
  EXPECT_EQ(combined->ValueToString(combined->ValueIndexOfRecord(3), StandardFormatSettings), "y");
  EXPECT_EQ(combined->TypeName(), "AttributeMappingAttribute");
  EXPECT_EQ(combined->DisplayName(), "AttributeMappingAttribute");
  EXPECT_EQ(combined->TempAttributeFor, taAttributeMappingAttribute);
  // The value indexes are read from records known to hold each text, so the expectations do not
  // depend on how the plain attributes number their values.
  const TValueIndex a = outer->ValueIndexOfRecord(0), b = outer->ValueIndexOfRecord(1);
  const TValueIndex x = inner->ValueIndexOfRecord(0), y = inner->ValueIndexOfRecord(3);
  // Listed by pair number, so the position in this vector is the combined value index. The last
  // pair comes from record 4, whose inner text is empty.
  const std::vector<std::pair<TValueIndex, TValueIndex>> expected = {{a, x}, {b, x}, {a, y}, {a, EmptyValueIndex}};
  for (TValueIndex c = 0; c < 4; ++c) {
    EXPECT_EQ(combined->OriginalValueIndex0(c), expected[static_cast<size_t>(c)].first) << c;
    EXPECT_EQ(combined->OriginalValueIndex1(c), expected[static_cast<size_t>(c)].second) << c;
  }
  // The special combined values stand for no pair.
  for (TValueIndex c = -4; c < 0; ++c) {
    EXPECT_EQ(combined->OriginalValueIndex0(c), -1) << c;
    EXPECT_EQ(combined->OriginalValueIndex1(c), -1) << c;
  }
  EXPECT_EQ(combined->Dependencies(), (std::set<TUID>{outer->UID(), inner->UID()}));
  const auto* output = combined->TypedOutput();
  // Counts the entries from index 0 upwards, one for each pair, without the four special ones.
  EXPECT_EQ(output->OriginalValueindex0.positive_size(), 4u);
  EXPECT_EQ(output->Attribute0.UID, outer->UID());
  EXPECT_EQ(output->Attribute1.UID, inner->UID());
  // Equal settings, the same attribute.
  EXPECT_EQ(Combine(outer->UID(), inner->UID()), combined);
  // With the roles exchanged the pairs map back to other originals, so sharing one attribute for
  // both orders would give wrong value indexes.
  EXPECT_NE(Combine(inner->UID(), outer->UID()), combined);
}

// The flat record values agree with the stored ones however often, and after however many
// initializations, they are asked for.
TEST_F(CombinedValueIndexes, TheRecordValuesAgreeWithTheStoredOnesEachTime) {
  MakeTable(6);
  // By record the pairs are ax, bx, ay, ax, bx, cx. Numbered at their first occurrence they give
  // 0, 1, 2, 0, 1, 3.
  TAttributePlain* outer = AddPlainAttribute(Table, "Outer", adtString, {"a", "b", "a", "a", "b", "c"});
  TAttributePlain* inner = AddPlainAttribute(Table, "Inner", adtString, {"x", "x", "y", "x", "x", "x"});
  TAttributeCombinedValueIndexes* combined = Combine(outer->UID(), inner->UID());
  for (int initialization = 0; initialization < 2; ++initialization) {
    SCOPED_TRACE(initialization);
    combined->EnsureInitialized();
    // The second request within one initialization must return the same values as the first,
    // whatever the first one left behind.
    for (int asked = 0; asked < 2; ++asked) EXPECT_THAT(RecordValues(combined), ElementsAre(0, 1, 2, 0, 1, 3));
    for (int32_t r = 0; r < 6; ++r) EXPECT_EQ(combined->ValueIndexOfRecord(r), RecordValues(combined)[static_cast<size_t>(r)]);
    // Ends the round without an initialized attribute, so that the next round has to build the
    // numbering again from the inputs.
    combined->DeInitialize("test");
  }
  // The loop has just de-initialized the attribute, and the record values are still expected in
  // full here, without an EnsureInitialized before the call.
  EXPECT_THAT(RecordValues(combined), ElementsAre(0, 1, 2, 0, 1, 3));
}

TEST_F(CombinedValueIndexes, AnEmptyTableHasNoPairs) {
  MakeTable(0);
  TAttributePlain* first = AddPlainAttribute(Table, "First", adtString, {});
  TAttributePlain* second = AddPlainAttribute(Table, "Second", adtString, {});
  TAttributeCombinedValueIndexes* combined = Combine(first->UID(), second->UID());
  combined->EnsureInitialized();
  EXPECT_TRUE(combined->FFatalErrors.empty());
  EXPECT_EQ(combined->UniqueValueCount(), 0);
  // Even without pairs the arrays keep their entries for the indexes -4 .. -1, each set to -1. A
  // lookup of a special combined value thus works on an empty table too.
  EXPECT_THAT(Elements(combined->TypedOutput()->OriginalValueindex0), ElementsAre(-1, -1, -1, -1));
  EXPECT_THAT(Elements(combined->TypedOutput()->OriginalValueindex1), ElementsAre(-1, -1, -1, -1));
}

TEST_F(CombinedValueIndexes, AGlobalAttributeGivesEveryRecordItsValue) {
  MakeTable(3);
  // The single value in the global table counts for all three records of the other table. The
  // pairs are (only, x), (only, y), (only, x), so the inner value alone decides the numbering 0,
  // 1, 0.
  TAttributePlain* g = AddPlainAttribute(DataSet.GetGlobalTable(), "G", adtString, {"only"});
  TAttributePlain* inner = AddPlainAttribute(Table, "Inner", adtString, {"x", "y", "x"});
  TAttributeCombinedValueIndexes* combined = Combine(g->UID(), inner->UID());
  combined->EnsureInitialized();
  ASSERT_TRUE(combined->FFatalErrors.empty());
  EXPECT_THAT(RecordValues(combined), ElementsAre(0, 1, 0));
  // Pair 1 is (only, y), and the one value of the global attribute has index 0.
  EXPECT_EQ(combined->OriginalValueIndex0(1), 0);
}

TEST_F(CombinedValueIndexes, MissingOrForeignAttributesFailTheAttribute) {
  MakeTable(2);
  // The second MakeTable call makes Table point to the other table. The first one is kept and put
  // back below, because Combine creates its attribute in whatever Table refers to.
  lu_test::tables::TTestTable* here = Table;
  TAttributePlain* inner = AddPlainAttribute(here, "Inner", adtString, {"x", "y"});
  MakeTable(2, "Other");
  TAttributePlain* foreign = AddPlainAttribute(Table, "Foreign", adtString, {"x", "y"});
  Table = here;
  // Three ways to have no usable input: an empty UID, a UID that belongs to no item, and an
  // attribute that exists but lives in another table. All three end in the same error text.
  for (const TUID& missing : {TUID(), TUID(0x99, 0x99), foreign->UID()}) {
    // Each bad reference is tried in both positions, as either input alone must be enough to fail
    // the attribute.
    for (const bool first : {true, false}) {
      TAttributeCombinedValueIndexes* combined =
          first ? Combine(missing, inner->UID()) : Combine(inner->UID(), missing);
      combined->EnsureInitialized();
      EXPECT_EQ(combined->FFatalErrors, std::set<std::string>{MissingText}) << missing.ToString() << first;
    }
  }
}

// Pairs of value indexes -4 .. sizeX - 5 and -4 .. sizeY - 5, with repeats.
std::pair<std::vector<TValueIndex>, std::vector<TValueIndex>> RandomPairs(int32_t records, uint64_t sizeX,
                                                                          uint64_t sizeY) {
  // A fixed seed makes the pairs the same in each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::vector<TValueIndex> x, y;
  for (int32_t r = 0; r < records; ++r) {
    // Half the records repeat an earlier pair.
    if (r > 0 && random() % 2 == 0) {
      const size_t earlier = random() % x.size();
      x.push_back(x[earlier]);
      y.push_back(y[earlier]);
      continue;
    }
    // The cast to the signed index type has to come before the subtraction, since the remainder is
    // unsigned and 0 - 4 would wrap. With sizeX = 4096 the remainders 0 .. 4095 become -4 .. 4091.
    x.push_back(static_cast<TValueIndex>(random() % sizeX) - SpecialValueIndexCount);
    y.push_back(static_cast<TValueIndex>(random() % sizeY) - SpecialValueIndexCount);
  }
  // The corners of both ranges.
  x.insert(x.end(), {-4, static_cast<TValueIndex>(sizeX) - 5, -4, static_cast<TValueIndex>(sizeX) - 5});
  // Together with x this adds (low, low), (high, high), (low, high) and (high, low), the places
  // where a wrong offset or table size would show first. The result is four records longer than
  // asked for.
  y.insert(y.end(), {-4, static_cast<TValueIndex>(sizeY) - 5, static_cast<TValueIndex>(sizeY) - 5, -4});
  return {x, y};
}

TEST_F(CombinedValueIndexes, DenseAndHashedPairsAgreeAtTheLimit) {
  // 4096 * 8192 is the limit itself: the attribute would hash, the table of every pair still fits.
  const uint64_t sizeX = 4096, sizeY = 8192;
  // Both sizes include the four special indexes. 4096 is 2^12 and 8192 is 2^13, so the product is
  // 2^25, and a changed limit stops the test here.
  ASSERT_EQ(sizeX * sizeY, TAttributeCombinedValueIndexes::DensePairLimit);
  const auto [x, y] = RandomPairs(20000, sizeX, sizeY);
  // Counted from the vector, because RandomPairs appends its corner pairs: 20000 asked for gives
  // 20004.
  const auto records = static_cast<int32_t>(x.size());
  // The last argument selects the way: true for the table with a slot for every possible pair,
  // false for hashing. Both have to number by first occurrence, so all three result vectors must
  // match exactly.
  const TCombinedPairs dense = CombinePairs(x.data(), y.data(), records, sizeX, sizeY, true);
  const TCombinedPairs hashed = CombinePairs(x.data(), y.data(), records, sizeX, sizeY, false);
  EXPECT_EQ(dense.Records, FirstOccurrenceNumbers(x, y));
  EXPECT_EQ(hashed.Records, dense.Records);
  EXPECT_EQ(hashed.First0, dense.First0);
  EXPECT_EQ(hashed.First1, dense.First1);
  for (size_t r = 0; r < x.size(); ++r) {
    // Going from a record to its pair number and back through First0 and First1 must restore the
    // input. An ASSERT ends the loop at the first mismatch, which avoids thousands of similar
    // messages.
    ASSERT_EQ(dense.First0[static_cast<size_t>(dense.Records[r])], x[r]);
    ASSERT_EQ(dense.First1[static_cast<size_t>(dense.Records[r])], y[r]);
  }
}

TEST_F(CombinedValueIndexes, AttributesWhoseSizesReachTheLimitNumberAsTheDenseTableWould) {
  // 5800 values each: with the special ones 5804 * 5804 > 2^25 pairs could occur.
  const int32_t values = 5800, records = 2 * values;
  std::vector<std::string> first, second;
  for (int32_t r = 0; r < records; ++r) {
    first.push_back("f" + std::to_string(r % values));
    // 13 shares no factor with 5800, so the products run through all texts. Records 5800 apart
    // differ by 4 modulo 7, hence at most one of the two is emptied and every "s" text still
    // occurs.
    second.push_back(r % 7 == 3 ? "" : "s" + std::to_string((r * 13) % values));
  }
  MakeTable(records);
  TAttributePlain* a0 = AddPlainAttribute(Table, "First", adtString, first);
  TAttributePlain* a1 = AddPlainAttribute(Table, "Second", adtString, second);
  TAttributeCombinedValueIndexes* combined = Combine(a0->UID(), a1->UID());
  combined->EnsureInitialized();
  ASSERT_TRUE(combined->FFatalErrors.empty());
  // The count covers real values only; the four special indexes are added because they can be part
  // of a pair as well.
  const uint64_t size0 = static_cast<uint64_t>(a0->UniqueValueCount()) + 4;
  const uint64_t size1 = static_cast<uint64_t>(a1->UniqueValueCount()) + 4;
  // Guards the premise of the test: 5804 * 5804 is 33686416, above 2^25 = 33554432. With fewer
  // distinct values the test would still pass but no longer reach the limit.
  ASSERT_GE(size0 * size1, TAttributeCombinedValueIndexes::DensePairLimit);
  const std::vector<TValueIndex> x = RecordValues(a0), y = RecordValues(a1);
  const std::vector<TValueIndex> expected = FirstOccurrenceNumbers(x, y);
  EXPECT_EQ(RecordValues(combined), expected);
  // The numbers start at 0 and have no gaps, so the largest one plus 1 is the count of pairs.
  EXPECT_EQ(combined->UniqueValueCount(), *std::max_element(expected.begin(), expected.end()) + 1);
  // A step of 97 samples about 120 of the 11600 records for the way back to the originals.
  for (int32_t r = 0; r < records; r += 97) {
    EXPECT_EQ(combined->OriginalValueIndex0(expected[static_cast<size_t>(r)]), x[static_cast<size_t>(r)]);
    EXPECT_EQ(combined->OriginalValueIndex1(expected[static_cast<size_t>(r)]), y[static_cast<size_t>(r)]);
  }
}

TEST_F(CombinedValueIndexes, TheCacheFormRoundTripsAndRefusesOlderCaches) {
  MakeTable(3);
  TAttributePlain* outer = AddPlainAttribute(Table, "Outer", adtString, {"a", "b", "a"});
  TAttributePlain* inner = AddPlainAttribute(Table, "Inner", adtString, {"x", "x", "y"});
  TAttributeCombinedValueIndexes* combined = Combine(outer->UID(), inner->UID());
  combined->EnsureInitialized();
  TAttributeCombinedValueIndexes::TOutput& output = *combined->TypedInitializedOutput();
  TStringStream saved;
  output.tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  // The bytes are kept in a string of their own because they are loaded again below, once here and
  // once for each version case.
  const std::string bytes = saved.TakeData();

  TAttributeCombinedValueIndexes::TOutput read;
  TStringStream in(bytes);
  read.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), in);
  EXPECT_EQ(Elements(read.OriginalValueindex0), Elements(output.OriginalValueindex0));
  EXPECT_EQ(Elements(read.OriginalValueindex1), Elements(output.OriginalValueindex1));
  EXPECT_EQ(read.Attribute0.UID, outer->UID());
  EXPECT_EQ(read.Attribute1.UID, inner->UID());
  // After loading, the reference is identified by its UID and carries no name.
  EXPECT_TRUE(read.Attribute0.Name.empty());

  // The whole attribute as the data cache keeps it.
  TStringStream record;
  combined->tofromAttrCacheChecked(
      TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), &record);
  std::unique_ptr<TTableItem> loaded = TTableItem::CreateByStoredTypeName("AttributeMappingAttribute", Table);
  // The pointer is borrowed: loaded owns the item and has to outlive every use of copy.
  auto* copy = dynamic_cast<TAttributeCombinedValueIndexes*>(loaded.get());
  ASSERT_NE(copy, nullptr);
  TStringStream recordIn(record.TakeData());
  copy->tofromAttrCacheChecked(
      TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), &recordIn);
  EXPECT_EQ(copy->FUniqueValueCount, 3);
  EXPECT_EQ(copy->UniqueValueOfDataRecord.Length(), 3);
  // The records hold ax, bx and ay, three different pairs, so each record's number equals its
  // position.
  for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(copy->UniqueValueOfDataRecord.Get(r), r) << r;
  ASSERT_NE(copy->TypedOutput(), nullptr);
  EXPECT_EQ(Elements(copy->TypedOutput()->OriginalValueindex1), Elements(output.OriginalValueindex1));

  struct TCase {
    const char* name;
    TVersionSet major;
    bool refused;
  };
  // The stored form belongs to version 168. Version 167 without extras is refused, while 160 that
  // lists 168 as an addition is accepted although its main number is lower.
  const TCase cases[] = {
      {"older", TVersionSet(167, {}), true},
      {"older with the form listed", TVersionSet(160, {168}), false},
      {"the form itself", TVersionSet(168, {}), false},
  };
  for (const TCase& c : cases) {
    // A new output and a new stream for each case, so that no read position or partly loaded state
    // carries over from the one before.
    TAttributeCombinedValueIndexes::TOutput old;
    TStringStream oldIn(bytes);
    const std::string error = ErrorText<TLoadAttrCacheException>(
        [&] { old.tofromStream(TLoadSave(lseLoadBinary, c.major, ApplicationCurrentMinorVersion), oldIn); });
    EXPECT_EQ(error, c.refused ? "attrcache too old/wrong branch" : "(no exception)") << c.name;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
