/*
 * Checks how an attribute, a column of values over the records of a table, turns stored texts into
 * sorted unique values and gives every record an index into them. Tests usually have the fixture
 * build a plain attribute from texts and then query it by value index, by record or by number;
 * small attribute kinds defined here reach the paths that plain data cannot, such as
 * self-reference and cancelling. Values are computed on initialization, so tests that change a
 * field directly call DeInitialize before they expect a new result. The later tests use the
 * computed state for palettes, cache records, output hashes and pictures. The cancel flag is
 * shared by the whole process and must be lowered again by the test that raises it.
 */
#include "attributes/UAttribute.h"

#include "Palette/UPalette.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "model/UIcon.h"
#include "service/UProgressIndicator.h"
#include "storage/arrays/UDataRecord.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AttributeFixture;
using lu_test::AssertionLine;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

// The false asks for texts without thousand separators, so that they can be compared with the
// texts the values were stored as.
std::vector<std::string> Texts(const TAttribute& a) {
  std::vector<std::string> texts;
  for (int32_t v = 0; v < a.UniqueValueCount(); ++v) texts.push_back(a.ValueToString(v, StandardFormatSettings, false));
  return texts;
}

// One entry for each record, in record order: an index into the sorted unique values, or a special
// index for an empty or unreadable text.
std::vector<int32_t> Indexes(const TAttribute& a) { return a.UniqueValueOfDataRecords(); }

// One data type with its input. Sorted and Numbers run parallel, entry v of both describing unique
// value v, while Values has one entry per record and may repeat.
struct TConversionCase {
  const char* Name;
  TAttributeDataType Type;
  std::vector<std::string> Values;
  // The unique values in order, as stored texts.
  std::vector<std::string> Sorted;
  // The numbers of the unique values.
  std::vector<double> Numbers;
};

// The fixture supplies the table and Plain, the parameter interface supplies GetParam. The other
// parameterized classes below are put together in the same way.
class AttributeConversions : public AttributeFixture, public testing::WithParamInterface<TConversionCase> {};

// Values given as stored texts sort, read back as the same texts, and find their own index again.
TEST_P(AttributeConversions, TextsNumbersAndIndexesAgree) {
  const TConversionCase& c = GetParam();
  TAttributePlain* a = Plain(c.Type, c.Values);
  EXPECT_THAT(Texts(*a), ElementsAreArray(c.Sorted));
  // An ASSERT, because the loop below indexes Numbers and Sorted by v and would read past them if
  // the attribute had more values than expected.
  ASSERT_EQ(a->UniqueValueCount(), static_cast<int32_t>(c.Numbers.size()));
  for (int32_t v = 0; v < a->UniqueValueCount(); ++v) {
    EXPECT_DOUBLE_EQ(a->NumericValue(v), c.Numbers[static_cast<size_t>(v)]) << v;
    EXPECT_EQ(a->StringToValueIndex(c.Sorted[static_cast<size_t>(v)], maClosest), v) << c.Sorted[v];
    EXPECT_EQ(a->StringToValueIndexExact(c.Sorted[static_cast<size_t>(v)]), v);
    // Texts are left out because each text has the number 1, so a number cannot tell which text is
    // meant.
    if (c.Type != adtString) {
      EXPECT_EQ(a->DoubleToValueIndex(c.Numbers[static_cast<size_t>(v)], maClosest), v);
    }
  }
  // The way back from record to text. It holds only for inputs already written in the standard
  // form: a boolean given as "1" would read back as "True".
  for (size_t r = 0; r < c.Values.size(); ++r) {
    EXPECT_EQ(a->ValueStringOfRecord(static_cast<int32_t>(r), StandardFormatSettings), c.Values[r]) << r;
  }
  // A text attribute reports 0 for both ends of its range although NumericValue gives 1 for each
  // of its texts. For the other types the ends are the first and the last unique value.
  EXPECT_EQ(a->MinValue(), c.Numbers.empty() || c.Type == adtString ? 0.0 : c.Numbers.front());
  EXPECT_EQ(a->MaxValue(), c.Numbers.empty() || c.Type == adtString ? 0.0 : c.Numbers.back());
}

// The text row shows that spellings differing only in case stay separate values, lower case first:
// abc, Abc, ABC. The numbers of dates count days: 2020-12-31 to 2021-03-01 is 31 + 28 + 1 = 60
// days, and 44256 - 44196 = 60. OnlyTrue shows that the number of a boolean is not its index: True
// has number 1 but index 0 when no record is False.
INSTANTIATE_TEST_SUITE_P(
    DataTypes, AttributeConversions,
    testing::Values(
        TConversionCase{"Text",
                        adtString,
                        {"b", "abc", "ABC", "Abc", "a", "aa", "b"},
                        {"a", "aa", "abc", "Abc", "ABC", "b"},
                        {1, 1, 1, 1, 1, 1}},
        TConversionCase{"Integer", adtInteger, {"12", "-5", "3", "12"}, {"-5", "3", "12"}, {-5, 3, 12}},
        TConversionCase{"Double", adtDouble, {"2.25", "-0.5", "2.25", "10"}, {"-0.5", "2.25", "10"}, {-0.5, 2.25, 10}},
        TConversionCase{"Percentage", adtPercentage, {"12.5%", "3%"}, {"3%", "12.5%"}, {3, 12.5}},
        TConversionCase{"Date", adtDate, {"2021-03-01", "2020-12-31"}, {"2020-12-31", "2021-03-01"}, {44196, 44256}},
        TConversionCase{"Boolean", adtBoolean, {"True", "False", "True"}, {"False", "True"}, {0, 1}},
        TConversionCase{"OnlyTrue", adtBoolean, {"True", "True"}, {"True"}, {1}}),
    [](const auto& row) { return std::string(row.param.Name); });

// Works on a copy, so StandardFormatSettings, which the other tests format with, stays unchanged.
// Both separators are swapped together; with only one changed, grouping and decimals would share a
// character.
TFormatSettings CommaDecimals() {
  TFormatSettings format = StandardFormatSettings;
  format.DecimalSeparator() = ",";
  format.ThousandSeparator = ".";
  return format;
}

// Stored is written with a decimal point whatever the output format is. Separators switches only
// the grouping: 1234.5 becomes "1.234,5" with it and "1234,5" without it, the decimal comma
// staying in both.
struct TLocaleCase {
  const char* Name;
  TAttributeDataType Type;
  const char* Stored;
  bool Separators;
  const char* Expected;
};

class AttributeLocaleTexts : public AttributeFixture, public testing::WithParamInterface<TLocaleCase> {};

// A stored value shown under other separators, with or without the thousand separator.
TEST_P(AttributeLocaleTexts, UseTheSeparatorsOfTheFormat) {
  TAttributePlain* a = Plain(GetParam().Type, {GetParam().Stored});
  EXPECT_EQ(a->ValueToString(0, CommaDecimals(), GetParam().Separators), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, AttributeLocaleTexts,
                         testing::Values(TLocaleCase{"IntegerGrouped", adtInteger, "1234567", true, "1.234.567"},
                                         TLocaleCase{"IntegerPlain", adtInteger, "1234567", false, "1234567"},
                                         TLocaleCase{"DoubleGrouped", adtDouble, "1234.5", true, "1.234,5"},
                                         TLocaleCase{"DoublePlain", adtDouble, "1234.5", false, "1234,5"},
                                         TLocaleCase{"Percentage", adtPercentage, "12.5%", false, "12,5%"},
                                         TLocaleCase{"BooleanIgnoresLocale", adtBoolean, "1", true, "True"}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(AttributeFixture, NonFiniteMomentsHaveNoText) {
  TAttributePlain* a = Plain(adtDateTime, {"NaN", "2021-01-01 12:30"});
  // The NaN moment sorts after the real one although it comes first in the records, so index 1 is
  // the NaN, with an empty text, and index 0 is the moment of 2021.
  ASSERT_EQ(a->UniqueValueCount(), 2);
  EXPECT_EQ(a->ValueToString(1, StandardFormatSettings, false), "");
  EXPECT_NE(a->ValueToString(0, StandardFormatSettings, false), "");
}

// Low and High are bounds on the number of the value, not on its index. An exclusive flag shuts
// out a value equal to that bound.
struct TRangeCase {
  const char* Name;
  double Low;
  double High;
  bool LowExclusive;
  bool HighExclusive;
  bool Expected;
};

class AttributeValueInRange : public AttributeFixture, public testing::WithParamInterface<TRangeCase> {};

// The value 20 of the values 10, 20, 30 against bounds.
TEST_P(AttributeValueInRange, ComparesWithTheBounds) {
  // The values are given in ascending order, so value index 1 in the call below is the number 20.
  TAttributePlain* a = Plain(adtInteger, {"10", "20", "30"});
  const TRangeCase& c = GetParam();
  EXPECT_EQ(a->ValueInRange(1, c.Low, c.High, c.LowExclusive, c.HighExclusive), c.Expected);
}

// The two flags work separately: 20 is inside 20 to 30 when the low bound is inclusive, even with
// an exclusive high bound. In NearlyOnInclusiveHigh the bound is a few representable steps above
// 20, so 20 still lies inside.
INSTANTIATE_TEST_SUITE_P(Bounds, AttributeValueInRange,
                         testing::Values(TRangeCase{"Inside", 10, 30, true, true, true},
                                         TRangeCase{"OnInclusiveLow", 20, 30, false, true, true},
                                         TRangeCase{"OnExclusiveLow", 20, 30, true, true, false},
                                         TRangeCase{"OnExclusiveHigh", 10, 20, false, true, false},
                                         TRangeCase{"NearlyOnInclusiveHigh", 10, 20 + 1e-14, false, false, true},
                                         TRangeCase{"Below", 21, 30, false, false, false}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(AttributeFixture, TextsHaveNoRange) {
  TAttributePlain* a = Plain(adtString, {"x"});
  // A negative index is answered with false before the data type matters; only a real value index
  // of a text attribute, as in the call further down, runs into the assertion.
  EXPECT_FALSE(a->ValueInRange(-2, 0, 1, false, false));
  // The capture keeps the expected assertion message out of the test output. It must be ended by
  // GetCapturedStderr, whose text is dropped because the report itself comes from ErrorText.
  testing::internal::CaptureStderr();
  const std::string report = lu_test::ErrorText([&] { a->ValueInRange(0, 0, 1, false, false); });
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(report, HasSubstr("Assertion failed: false."));
  EXPECT_THAT(report, HasSubstr("o doublerange to defie."));
}

// A kind that reads its own values while it computes them.
struct TSelfReadingAttribute : TAttribute {
  // Starts at -1 so that the 0 expected by the test can only have been written by InitializeImpl.
  int32_t SeenCount = -1;
  int32_t SeenIndex = 0;

  TSelfReadingAttribute() {
    FName = "S";
    FDisplayName = "S";
    FSettings = std::make_unique<TSettingsBase>();
  }
  std::string TypeName() const override { return "TestSelfReadingAttribute"; }

 protected:
  // Both reads happen while the attribute is still being computed. They must return at once, the
  // count as 0 and the index as the circular reference, instead of starting the same computation
  // again.
  void InitializeImpl() override {
    SeenCount = UniqueValueCount();
    SeenIndex = ValueIndexOfRecord(0);
    SetComputedDisplaySettings(TDisplaySettings());
  }
};

TEST_F(AttributeFixture, ReadingItsOwnValuesWhileComputingIsACircularReference) {
  // One record is enough, and it is needed: InitializeImpl asks for record 0, which therefore
  // exists, so the answer comes from the circular read and not from a missing record.
  MakeTable(1);
  // The attribute is handed over as a unique_ptr, and the pointer kept here does not own it. The
  // cast is needed to reach the fields that only this kind has.
  auto* a =
      static_cast<TSelfReadingAttribute*>(Table->AddAttribute(std::make_unique<TSelfReadingAttribute>(), false, false));
  a->EnsureInitialized();
  EXPECT_EQ(a->SeenCount, 0);
  EXPECT_EQ(a->SeenIndex, CircularReferenceValueIndex);
  // The circular reference is not just a passing answer: the record still gives it once the
  // computation has ended.
  EXPECT_EQ(a->ValueIndexOfRecord(0), CircularReferenceValueIndex);
}

TEST_F(AttributeFixture, RecordsPointIntoTheSortedValues) {
  TAttributePlain* a = Plain(adtInteger, {"30", "10", "", "x", "20", "10"});
  // The unique values are 10, 20, 30, so the record with 30 gets index 2 and both records with 10
  // get 0. The empty text and the unreadable "x" get special indexes and add no unique value.
  EXPECT_THAT(Indexes(*a), ElementsAre(2, 0, EmptyValueIndex, ErrorValueIndex, 1, 0));
  EXPECT_EQ(a->ValueIndexOfRecord(-4), -1);
  EXPECT_EQ(a->ValueIndexesOfRecords({TDataRecord(-1), TDataRecord(1), TDataRecord(4)}),
            (std::vector<int32_t>{EmptyValueIndex, 0, 1}));
  // The records are 0 to 5, so 6 is the first one past the end. Asked for singly, such a record is
  // an assertion, whereas a negative record is answered with -1.
  EXPECT_THAT(AssertionLine([&] { a->ValueIndexOfRecord(6); }), HasSubstr("Assertion failed: false."));
}

// A run of records gives what the list of the same records gives, records before and past the
// stored ones included.
TEST_F(AttributeFixture, ARunOfRecordsGivesTheValuesOfItsRecords) {
  TAttributePlain* a = Plain(adtInteger, {"30", "10", "", "x", "20", "10"});
  // With six records, the run from 4 of length 5 covers records 4 to 8 and leaves the table at 6,
  // the run from -2 enters it at 0, and the run from 7 lies wholly outside. The last run is empty
  // and must write nothing.
  const struct {
    int32_t First, Count;
  } runs[] = {{0, 6}, {2, 3}, {4, 5}, {-2, 4}, {7, 2}, {3, 0}};
  for (const auto& run : runs) {
    std::vector<TDataRecord> records;
    for (int32_t r = run.First; r < run.First + run.Count; ++r) records.emplace_back(r);
    // The filler 1234 is no index of this attribute, so an entry that ValueIndexesOfRun fails to
    // write shows up in the comparison.
    std::vector<TValueIndex> values(static_cast<size_t>(run.Count), 1234);
    a->ValueIndexesOfRun(run.First, run.Count, values.data());
    EXPECT_EQ(values, a->ValueIndexesOfRecords(records)) << run.First << " + " << run.Count;
  }
}

// A NaN equals nothing: every NaN record is a value of its own, after the numbers, in the order of
// the records, under the quicksort and under the radix sort of many values alike.
TEST_F(AttributeFixture, EveryNaNIsAValueOfItsOwn) {
  // One count on each side of the point where the sort changes its method, so that both are held
  // to the same order.
  for (const int32_t count : {6, 5000}) {
    SCOPED_TRACE(count);
    // The count goes into the name, giving each round a table of its own. The table is made before
    // Plain so that its records match the number of values.
    MakeTable(count, "T" + std::to_string(count));
    std::vector<std::string> values(static_cast<size_t>(count), "NaN");
    // The larger number comes first in the records, so the two numbers really have to be sorted:
    // record 4 gets index 0 and record 1 gets index 1.
    values[1] = "2";
    values[4] = "1";
    TAttributePlain* a = Plain(adtDouble, values);
    ASSERT_EQ(a->UniqueValueCount(), count);
    EXPECT_EQ(a->NumericValue(0), 1.0);
    EXPECT_EQ(a->NumericValue(1), 2.0);
    EXPECT_EQ(a->ValueIndexOfRecord(4), 0);
    EXPECT_EQ(a->ValueIndexOfRecord(1), 1);
    // With two numbers, the NaN records are numbered from 2 on in record order. For six records
    // these are 0, 2, 3 and 5, with indexes 2, 3, 4 and 5, so the last record has the last index,
    // count - 1.
    EXPECT_EQ(a->ValueIndexOfRecord(0), 2);
    EXPECT_EQ(a->ValueIndexOfRecord(2), 3);
    EXPECT_EQ(a->ValueIndexOfRecord(count - 1), count - 1);
    EXPECT_TRUE(std::isnan(a->NumericValue(count - 1)));
    // No NaN is found, and a number is matched among the numbers only.
    EXPECT_EQ(a->DoubleToValueIndex(std::nan(""), maClosest), -1);
    EXPECT_EQ(a->DoubleToValueIndex(9, maClosest), 1);
    EXPECT_EQ(a->MaxValue(), 2.0);
  }
}

// Many values (past the count from which the sort is a radix sort) sort as std::sort orders them,
// whether they come in order, nearly in order or not at all; equal numbers are one value, and a NaN
// a value after all numbers.
TEST_F(AttributeFixture, ManyNumbersSortAsTheirOrderGives) {
  constexpr int32_t Count = 5000;
  const double nan = std::nan("");
  struct TCase {
    const char* Name;
    TAttributeDataType Type;
    // The text of record i and a number in the order of its value (NaN for NaN).
    std::function<std::pair<std::string, double>(int32_t)> Record;
  };
  // Text and key are made from the same integer, so the key can serve as the value the attribute
  // should have read.
  const auto number = [](int64_t v) { return std::pair<std::string, double>(std::to_string(v), static_cast<double>(v)); };
  // Two decimals are exact for the quarters and halves used below, so the text reads back as the
  // very number in the key. A finer step would be rounded and could merge values that the keys
  // keep apart.
  const auto fraction = [](double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return std::pair<std::string, double>(text, v);
  };
  // Runs from -7000 to 7997 in steps of 3. The two cases that break the order at one end use -7001
  // and 9000000, which lie outside this range, so the odd record has to move across all the
  // others.
  const auto ascending = [&](int32_t i) { return number(i * 3 - 7000); };
  // Each row differs in how far the input is from sorted. With i / 2 there are 2500 values for
  // 5000 records. In the row through zero, record 2500 is "0.00" and record 2501 is "-0"; both
  // have the key 0.0 and must share one value, leaving 4999.
  const std::vector<TCase> cases = {
      {"ascending integers", adtInteger, ascending},
      {"ascending but the last", adtInteger, [&](int32_t i) { return i == Count - 1 ? number(-7001) : ascending(i); }},
      {"ascending but the first", adtInteger, [&](int32_t i) { return i == 0 ? number(9000000) : ascending(i); }},
      {"ascending with repeats", adtInteger, [&](int32_t i) { return number(i / 2); }},
      {"descending integers", adtInteger, [&](int32_t i) { return number(Count - i); }},
      {"ascending doubles through zero", adtDouble,
       [&](int32_t i) { return i == 2501 ? std::pair<std::string, double>("-0", 0.0) : fraction((i - 2500) * 0.25); }},
      {"ascending doubles with a NaN", adtDouble,
       [&](int32_t i) { return i == 10 ? std::pair<std::string, double>("NaN", nan) : fraction(i * 0.5); }},
      {"ascending date-times", adtDateTime,
       [](int32_t i) {
         // The largest i is 4999, which is 01:23:19, so all moments stay within one day. The key
         // is the second of the day and not the number of the moment; that is enough, because only
         // the order of the keys is used.
         char text[32];
         std::snprintf(text, sizeof text, "2024-01-01 %02d:%02d:%02d", i / 3600, i / 60 % 60, i % 60);
         return std::pair<std::string, double>(text, i);
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeTable(Count, c.Name);
    std::vector<std::string> texts;
    std::vector<double> keys;
    for (int32_t i = 0; i < Count; ++i) {
      auto [text, key] = c.Record(i);
      texts.push_back(std::move(text));
      keys.push_back(key);
    }
    TAttributePlain* a = Plain(c.Type, texts);
    std::vector<double> order;
    // NaN keys stay out of the list: a NaN compares false with everything, which breaks the
    // ordering that std::sort and lower_bound rely on.
    for (const double k : keys) {
      if (!std::isnan(k)) order.push_back(k);
    }
    std::sort(order.begin(), order.end());
    // std::unique drops only neighbouring duplicates, so the sort must come first.
    order.erase(std::unique(order.begin(), order.end()), order.end());
    // A single extra value is right only because no case has more than one NaN record. Every NaN
    // is a value of its own, so a case with two would need two more.
    const bool withNaN = std::any_of(keys.begin(), keys.end(), [](double k) { return std::isnan(k); });
    const auto distinct = static_cast<int32_t>(order.size());
    ASSERT_EQ(a->UniqueValueCount(), distinct + (withNaN ? 1 : 0));
    // Strictly ascending, which also proves that no number is stored twice. The loop stops before
    // the NaN, since a comparison with it would fail.
    for (int32_t v = 1; v < distinct; ++v) ASSERT_LT(a->NumericValue(v - 1), a->NumericValue(v)) << v;
    for (int32_t r = 0; r < Count; ++r) {
      const double k = keys[static_cast<size_t>(r)];
      // The position of a key in the list without duplicates is the expected value index. With
      // repeats, record 7 has the key 3 and thus index 3. The NaN comes right after the numbers,
      // at index distinct.
      const int32_t expected = std::isnan(k) ? distinct
                                             : static_cast<int32_t>(std::lower_bound(order.begin(), order.end(), k) -
                                                                    order.begin());
      ASSERT_EQ(a->ValueIndexOfRecord(r), expected) << r << ": " << texts[static_cast<size_t>(r)];
    }
  }
}

// The numbers of many value indexes read at once are those read one by one, for every kind of
// store, with indexes past the values (no number) and NaN.
TEST_F(AttributeFixture, NumericValuesAreTheSingleNumbers) {
  struct TCase {
    const char* Name;
    TAttributeDataType Type;
    std::vector<std::string> Values;
  };
  const std::vector<TCase> cases = {
      {"integers", adtInteger, {"30", "-10", "", "20"}},
      {"doubles with NaN", adtDouble, {"2.5", "NaN", "-1e300", "0"}},
      {"date-times", adtDateTime, {"2024-01-02 03:04:05", "1999-12-31"}},
      {"booleans", adtBoolean, {"true", "false"}},
      {"texts", adtString, {"b", "a"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeTable(static_cast<int32_t>(c.Values.size()), c.Name);
    TAttributePlain* a = Plain(c.Type, c.Values);
    // Two indexes more than there are values, so that reading past the end is compared as well.
    // The integers have three unique values, the empty text being none, and are asked for five.
    const int32_t count = a->UniqueValueCount() + 2;
    // One entry more than is asked for, filled with -7.0. It must still hold this at the end,
    // which shows that NumericValues writes exactly count numbers.
    std::vector<double> numbers(static_cast<std::size_t>(count) + 1, -7.0);
    a->NumericValues(count, numbers.data());
    for (int32_t v = 0; v < count; ++v) {
      const double one = a->NumericValue(v);
      const double many = numbers[static_cast<std::size_t>(v)];
      // A NaN is not equal to itself, so a pair of NaN needs its own test to count as agreement.
      EXPECT_TRUE(one == many || (std::isnan(one) && std::isnan(many))) << v << ": " << one << " " << many;
    }
    EXPECT_EQ(numbers.back(), -7.0);
  }
}

// The NaN values after the numbers take no part in matching a number: they are no neighbours of any.
TEST_F(AttributeFixture, NumbersAreMatchedAmongTheNumbersBeforeTheNaN) {
  TAttributePlain* a = Plain(adtDouble, {"NaN", "1", "2", "NaN"});
  // The values are 1, 2 and two NaN, at indexes 0 to 3. The number 5 therefore has to end at index
  // 1, the last number, and not at 2 or 3.
  ASSERT_EQ(a->UniqueValueCount(), 4);
  EXPECT_EQ(a->DoubleToValueIndex(5, maClosest), 1);
  EXPECT_EQ(a->DoubleToValueIndex(5, maFirstViBelow), 1);
  EXPECT_EQ(a->DoubleToValueIndex(1.5, maFirstViAbove), 1);
  EXPECT_EQ(a->DoubleToValueIndex(5, luFirstViBelowUnclamped), 1);
  EXPECT_EQ(a->StringToValueIndex("5", maClosest), 1);
}

// Expected is a value index, but the unclamped rules may also give -1 or the number of values,
// which are not indexes of a value.
struct TMatchCase {
  const char* Name;
  double X;
  TUVMatch Match;
  int32_t Expected;
};

class AttributeDoubleMatch : public AttributeFixture, public testing::WithParamInterface<TMatchCase> {};

// Values 10, 20, 30: how a number between or beyond them is matched.
TEST_P(AttributeDoubleMatch, MatchesByRule) {
  TAttributePlain* a = Plain(adtDouble, {"30", "10", "20"});
  EXPECT_EQ(a->DoubleToValueIndex(GetParam().X, GetParam().Match), GetParam().Expected);
}

// 13 is 3 away from 10 and 7 from 20, so the closest is index 0, while the first above is 1. An
// exact hit wins under a directional rule too: 20 gives its own index 1 with first below. Beyond
// the ends, the unclamped rules give 3 for 35 and -1 for 5, where closest stays at the last value,
// 2. Callers of an unclamped rule have to check the range before using the result.
INSTANTIATE_TEST_SUITE_P(Rules, AttributeDoubleMatch,
                         testing::Values(TMatchCase{"ExactHit", 20, maFirstViBelow, 1},
                                         TMatchCase{"ClosestBelow", 13, maClosest, 0},
                                         TMatchCase{"ClosestAbove", 17, maClosest, 1},
                                         TMatchCase{"FirstBelow", 17, maFirstViBelow, 0},
                                         TMatchCase{"FirstAbove", 13, maFirstViAbove, 1},
                                         TMatchCase{"AboveUnclampedPastEnd", 35, luFirstViAboveUnclamped, 3},
                                         TMatchCase{"BelowUnclampedBeforeStart", 5, luFirstViBelowUnclamped, -1},
                                         TMatchCase{"ClosestBeyondEnd", 99, maClosest, 2}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(AttributeFixture, EmptyAttributeMatchesNothing) {
  // Made first so that the attribute stands in a table without records, matching its empty list of
  // values.
  MakeTable(0);
  TAttributePlain* a = Plain(adtDouble, {});
  // Zero is the number of values here, one past the end, as the unclamped rule gives above the
  // last value. The closest value does not exist, which gives -1.
  EXPECT_EQ(a->DoubleToValueIndex(1, luFirstViAboveUnclamped), 0);
  EXPECT_EQ(a->DoubleToValueIndex(1, maClosest), -1);
  EXPECT_EQ(a->MinValue(), 0.0);
}

TEST_F(AttributeFixture, BooleanWithOneStoredValue) {
  TAttributePlain* a = Plain(adtBoolean, {"True"});
  // True is the only value, so it has index 0 although its number is 1. The number 0 lies below it
  // and gives -1 unclamped. Unlike in an attribute of doubles, a NaN finds a value here.
  EXPECT_EQ(a->DoubleToValueIndex(1, maClosest), 0);
  EXPECT_EQ(a->DoubleToValueIndex(0, luFirstViBelowUnclamped), -1);
  EXPECT_EQ(a->DoubleToValueIndex(std::nan(""), maClosest), 0);
}

TEST_F(AttributeFixture, SpecialValueTexts) {
  TAttributePlain* a = Plain(adtString, {"x", ""});
  EXPECT_EQ(a->ValueToString(RestValueIndex, StandardFormatSettings, false), "Rest");
  EXPECT_EQ(a->ValueToString(CircularReferenceValueIndex, StandardFormatSettings, false), "Circular reference");
  EXPECT_EQ(a->ValueToString(-1, StandardFormatSettings, false), "Value not in input");
  EXPECT_EQ(a->ValueToString(-5, StandardFormatSettings, false), "");
  EXPECT_EQ(a->ValueToString(ErrorValueIndex, StandardFormatSettings, false), "Error");
  // The only unique value is "x" at index 0, so index 1 is past the end. ValueToString answers
  // this with an empty text, but ValueToDisplayString below treats the same index as an assertion.
  EXPECT_EQ(a->ValueToString(1, StandardFormatSettings, false), "");
  EXPECT_THAT(AssertionLine([&] { a->ValueToDisplayString(1, TDisplaySettings()); }),
              HasSubstr("Assertion failed: V.Index < FUniqueValueCount."));
  // The texts of the empty value and of the error find their special indexes.
  EXPECT_EQ(a->StringToValueIndex("", maClosest), EmptyValueIndex);
  EXPECT_EQ(a->StringToValueIndex("Error", maClosest), ErrorValueIndex);
}

TEST_F(AttributeFixture, GlobalTableAnswersEveryRecordWithRecordZero) {
  TTable* global = DataSet.GetGlobalTable();
  TAttributePlain* a = lu_test::AddPlainAttribute(global, "G", adtInteger, {"7"});
  // The table has the single value 7 and its record 0 stands for every record, so records 5 and 3
  // are valid although they were never stored.
  EXPECT_EQ(a->ValueIndexOfRecord(5), 0);
  EXPECT_EQ(a->NumericValueOfRecord(3), 7.0);
}

TEST_F(AttributeFixture, PaletteMidPoints) {
  TAttributePlain* a = Plain(adtInteger, {"10", "20", "30", "40"});
  TColorPalette palette;
  palette.setTyp(ptDiv);
  palette.SetColorCount(4);
  palette.DivPal().Continuous = true;
  a->ApplyPaletteMidPoint(palette, mtMedian, nullptr);
  // The mid point is a position on the palette and not a value, so the expected 25 goes through
  // RelativeValue first. Median (20 + 30) / 2 and mean 100 / 4 are both 25; only the check of
  // MidPointType at the end tells that the second call was applied.
  EXPECT_DOUBLE_EQ(palette.DivPal().MidPoint, a->RelativeValue(TColorPalette(), 25));
  a->ApplyPaletteMidPoint(palette, mtMean, nullptr);
  EXPECT_DOUBLE_EQ(palette.DivPal().MidPoint, a->RelativeValue(TColorPalette(), 25));
  EXPECT_EQ(palette.DivPal().MidPointType, mtMean);
}

// Values above the range get the top colour, continuous palette or not.
TEST_F(AttributeFixture, ValuesAboveTheRangeAreAtTheTop) {
  TAttributePlain* a = Plain(adtInteger, {"10", "20", "30", "40"});
  ASSERT_TRUE(a->PaletteFlag());
  EXPECT_EQ(a->RelativeValue(TColorPalette(), 40), 1.0);
  TColorPalette palette;
  EXPECT_EQ(palette.ActivePalette().ColorAt(a->RelativeValue(TColorPalette(), 99), true), palette.ActivePalette().ColorAt(1.0, true));
  TPaletteSettings discrete;
  // A palette set by the user that is not continuous turns PaletteFlag off, which sends
  // RelativeValue along its other path. The assertions on the flag make sure that both paths are
  // tested.
  discrete.SetByUser = true;
  discrete.Continuous = false;
  a->SetPalette(discrete);
  ASSERT_FALSE(a->PaletteFlag());
  // 15 lies half a step above 10, and there are three steps from 10 to 40, which gives 0.5 / 3.
  // Numbers outside the values are held at the ends: 5 gives 0 and 99 gives 1.
  EXPECT_EQ(a->RelativeValue(TColorPalette(), 15), 0.5 / 3);
  EXPECT_EQ(a->RelativeValue(TColorPalette(), 40), 1.0);
  EXPECT_EQ(a->RelativeValue(TColorPalette(), 99), 1.0);
  EXPECT_EQ(a->RelativeValue(TColorPalette(), 5), 0.0);
  palette.SetColorCount(4);
  // With four colours the last index is 3, and a larger index such as 9 gets that same last
  // colour.
  EXPECT_EQ(palette.ActivePalette().ColorOfIndex(9), palette.ActivePalette().ColorOfIndex(3));
}

// The NaN value after the numbers is no end of their range.
TEST_F(AttributeFixture, TheRangeEndsAtTheLastNumberBeforeTheNaN) {
  TAttributePlain* a = Plain(adtDouble, {"3", "NaN", "1", "2"});
  ASSERT_EQ(a->UniqueValueCount(), 4);
  EXPECT_EQ(a->MaxValue(), 3.0);
  ASSERT_TRUE(a->PaletteFlag());
  // The range is 1 to 3, so 2 is in the middle. Were the NaN taken as the upper end, neither this
  // nor the discrete positions below could be computed.
  EXPECT_EQ(a->RelativeValue(TColorPalette(), 2), 0.5);
  TPaletteSettings discrete;
  discrete.SetByUser = true;
  discrete.Continuous = false;
  a->SetPalette(discrete);
  ASSERT_FALSE(a->PaletteFlag());
  // 2.5 is one and a half of the two steps from 1 to 3: 1.5 / 2 = 0.75.
  EXPECT_EQ(a->RelativeValue(TColorPalette(), 2.5), 0.75);
  EXPECT_EQ(a->RelativeValue(TColorPalette(), 5), 1.0);
}

// Records of the NaN value take no part in the mean or the median of the numbers.
TEST_F(AttributeFixture, PaletteMidPointsLeaveTheNaNOut) {
  // Half of the records are NaN, enough to shift both results if they were counted. Of the numbers
  // 10, 20 and 40 the mean is 70 / 3 and the median 20, so here the two mid points differ.
  TAttributePlain* a = Plain(adtDouble, {"NaN", "NaN", "NaN", "10", "20", "40"});
  TColorPalette palette;
  palette.setTyp(ptDiv);
  palette.SetColorCount(4);
  palette.DivPal().Continuous = true;
  a->ApplyPaletteMidPoint(palette, mtMean, nullptr);
  EXPECT_DOUBLE_EQ(palette.DivPal().MidPoint, a->RelativeValue(TColorPalette(), 70.0 / 3));
  a->ApplyPaletteMidPoint(palette, mtMedian, nullptr);
  EXPECT_DOUBLE_EQ(palette.DivPal().MidPoint, a->RelativeValue(TColorPalette(), 20));
}

// An attribute whose records all hold no value has all-zero frequencies: the middle, no index -1.
TEST_F(AttributeFixture, AllZeroFrequenciesGiveTheMiddle) {
  TAttributePlain* source = Plain(adtInteger, {"", ""}, "Source");
  TAttributePlain* a = Plain(adtInteger, {"1", "2"});
  for (const TMidPointType type : {TMidPointType(mtMedian), TMidPointType(mtMean)}) {
    TColorPalette palette;
    palette.setTyp(ptDiv);
    palette.SetColorCount(2);
    palette.DivPal().Continuous = true;
    // Starts away from the middle, so that 0.5 afterwards shows that the mid point was written and
    // not just left alone.
    palette.DivPal().MidPoint = 0.9;
    a->ApplyPaletteMidPoint(palette, type, source);
    EXPECT_EQ(palette.DivPal().MidPoint, 0.5);
  }
}

TEST_F(AttributeFixture, AttributeCacheRoundTrip) {
  TAttributePlain* a = Plain(adtString, {"b", "a", "", "b"});
  // Comes before the saving, because the cache record holds the computed arrays: the unique values
  // and the index of each record.
  a->EnsureInitialized();
  TChunkedMemoryStream stream;
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  a->tofromAttrCacheChecked(save, &stream);
  // Created with another data type and no values, so everything checked below must have come from
  // the stream, the type included. It is a local object and is never added to the table.
  TAttributePlain copy(Table, "Copy", adtInteger, {});
  // Saving leaves the position at the end of the stream. The same method then reads, as the
  // direction is part of the TLoadSave passed in.
  stream.Seek(0, soBeginning);
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  copy.tofromAttrCacheChecked(load, &stream);
  EXPECT_EQ(copy.FDataType, adtString);
  // Two values, "a" and "b", for four records: the empty text is kept only as the special index of
  // record 2, and "b" is stored once for records 0 and 3.
  EXPECT_EQ(copy.FUniqueValueCount, 2);
  EXPECT_EQ(copy.UniqueValuesString.Get(1), "b");
  EXPECT_EQ(copy.UniqueValueOfDataRecord.Get(2), EmptyValueIndex);
  EXPECT_EQ(copy.UniqueValueOfDataRecord.Get(3), 1);
}

struct TCacheDamage {
  const char* Name;
  // Bytes kept of the good record; the rest is cut off.
  double KeptFraction;
  const char* Message;
};

class AttributeCacheDamage : public AttributeFixture, public testing::WithParamInterface<TCacheDamage> {};

TEST_P(AttributeCacheDamage, IsRefusedWithAClearError) {
  TAttributePlain* a = Plain(adtDouble, {"1.5", "2.5", "1.5"});
  a->EnsureInitialized();
  TStringStream stream;
  a->tofromAttrCacheChecked(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                            &stream);
  std::string bytes = stream.Data();
  // The conversion rounds down, so 0.99 always cuts at least one byte and, for a record of up to
  // 100 bytes, exactly one. Even such a small loss must be noticed and not read as a shorter
  // record.
  bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * GetParam().KeptFraction));
  TStringStream damaged(bytes);
  TAttributePlain copy(Table, "Copy", adtInteger, {});
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { copy.tofromAttrCacheChecked(load, &damaged); }),
            GetParam().Message);
}

INSTANTIATE_TEST_SUITE_P(Cuts, AttributeCacheDamage,
                         testing::Values(TCacheDamage{"Half", 0.5, "Stream Read Error"},
                                         TCacheDamage{"AllButLastByte", 0.99, "Stream Read Error"}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(AttributeFixture, ValueArraysRefuseAnUnknownDataType) {
  TStringStream stream;
  // The value arrays begin with the data type as a four-byte integer. A number that is no known
  // type is refused with the same message as a record that is cut short.
  int32_t type = 99;
  stream.WriteBuffer(&type, 4);
  stream.Seek(0, soBeginning);
  TAttributePlain copy(nullptr, "Copy", adtInteger, {});
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { copy.tofromValueArrays(load, stream); }), "Stream Read Error");
}

// Keeps, for each output hash it gives, the block the hash must be made of: the item's base hash and
// the digest of the value arrays and the attribute's own display fields, written field by field.
class TRecordedHashAttribute : public TAttributePlain {
 public:
  using TAttributePlain::TAttributePlain;
  std::string TypeName() const override { return "TRecordedHashAttribute"; }
  // Given comes from the code under test, while Expected is put together again here by hand. A
  // field added to the attribute's hash, or moved within it, has to be changed here in the same
  // way.
  luhash_t HashOutput(const luhash_t& settingsHash) override {
    Given = TAttributePlain::HashOutput(settingsHash);
    // The qualified call goes past the override of TAttributePlain and gives the part of the hash
    // that belongs to the base.
    Base = TTableItem::HashOutput(settingsHash);
    THashStream stream;
    tofromValueArrays(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                      stream);
    // The length goes before the bytes so that neighbouring texts cannot run together: "ab" then
    // "c" differs from "a" then "bc".
    const auto text = [&stream](const std::string& bytes) {
      const auto length = static_cast<int32_t>(bytes.size());
      stream.WriteBuffer(&length, 4);
      stream.WriteBuffer(bytes.data(), bytes.size());
    };
    // Writes as many bytes as the type of the argument has, which is why the calls below name a
    // fixed-width type. The braces there also refuse a narrowing conversion.
    const auto raw = [&stream](auto value) { stream.WriteBuffer(&value, sizeof(value)); };
    // The digest covers a plain run of bytes, so the order of these writes and the width of each
    // are part of the result.
    text(EmptyValueColor.UID.ToString());
    raw(uint32_t{EmptyValueColor.Color});
    raw(int32_t{EmptyValueColor.Type.ToInt()});
    raw(uint8_t{ValueIsColorValue ? uint8_t{1} : uint8_t{0}});
    text(FDrilldownAttribute.UID.ToString());
    raw(int32_t{FColumnWidth});
    Expected = HashList({Base, stream.Finalize()});
    return Given;
  }
  luhash_t Given, Base, Expected;
};

TEST_F(AttributeFixture, OutputHashFollowsValues) {
  MakeTable(2);
  auto* recorded = static_cast<TRecordedHashAttribute*>(Table->AddAttribute(
      std::make_unique<TRecordedHashAttribute>(nullptr, "R", adtInteger, std::vector<std::string>{"1", "2"}), false,
      false));
  // All the fields that enter the digest are given values of their own before the initialization,
  // since Given and Expected are formed when the hash is computed.
  recorded->EmptyValueColor = TLUColor{TUID(0x5, 0x6), "", 0xFF102030u, cmNormal};
  recorded->ValueIsColorValue = true;
  recorded->FDrilldownAttribute.UID = TUID(0x7, 0x8);
  recorded->FColumnWidth = 9;
  recorded->EnsureInitialized();
  EXPECT_EQ(recorded->Given, recorded->Expected);
  // The palette enters once, through the base's display hash, and not again as a term of its own.
  const luhash_t base = recorded->Base;
  // A changed copy is handed to SetPalette instead of changing the palette in place. The next
  // EnsureInitialized then forms the hashes again, which the changed Base proves.
  TPaletteSettings shown = *recorded->Palette();
  shown.SetByUser = true;
  shown.NumColors = 7;
  recorded->SetPalette(shown);
  recorded->EnsureInitialized();
  EXPECT_NE(recorded->Base, base);
  EXPECT_EQ(recorded->Given, recorded->Expected);

  TAttributePlain* a = Plain(adtInteger, {"1", "2"}, "A");
  TAttributePlain* b = Plain(adtInteger, {"1", "2"}, "B");
  TAttributePlain* c = Plain(adtInteger, {"1", "3"}, "C");
  const luhash_t ha = a->OutputHash();
  EXPECT_FALSE(HashIsEmpty(ha));
  EXPECT_NE(ha, c->OutputHash());
  // The field is written directly, so DeInitialize has to drop the computed state before
  // OutputHash can take the new width into account. SetPalette further down needs no such call.
  b->FColumnWidth = 7;
  b->DeInitialize("test");
  EXPECT_NE(b->OutputHash(), c->OutputHash());
  // The palette colours the values: the colour items that read it must see a change.
  TPaletteSettings palette = *a->Palette();
  palette.SetByUser = true;
  palette.NumColors = 7;
  a->SetPalette(palette);
  EXPECT_NE(a->OutputHash(), ha);
}

// An attribute that shows another palette than its own, as a union shows its branches' palette.
class TShownPaletteAttribute : public TAttributePlain {
 public:
  using TAttributePlain::TAttributePlain;
  std::string TypeName() const override { return "TShownPaletteAttribute"; }
  // Returns the address of a member, so the pointer lives only as long as the attribute, and a
  // change to FShown is seen by the next reader at once.
  const TPaletteSettings* Palette() const override { return &FShown; }
  TPaletteSettings FShown;
};

TEST_F(AttributeFixture, ThePaletteFlagIsThatOfThePaletteShown) {
  MakeTable(2);
  auto* a = static_cast<TShownPaletteAttribute*>(Table->AddAttribute(
      std::make_unique<TShownPaletteAttribute>(nullptr, "A", adtDouble, std::vector<std::string>{"1", "2"}), false,
      false));
  EXPECT_TRUE(a->PaletteFlag());
  a->FShown.SetByUser = true;
  a->FShown.Type = ptFixed;
  a->FShown.FixedColors = {0xFF000000u, 0xFFFFFFFFu};
  // The attribute's own palette was never touched, so the flag can only have changed because it is
  // read through the overridden Palette.
  EXPECT_FALSE(a->PaletteFlag());
}

TEST_F(AttributeFixture, PicturesComeFromTheTextsOrThePlaceholder) {
  TAttributePlain* a = Plain(adtString, {"not a picture", ""});
  a->FHasPasfotos = true;
  // The flag is set directly on the field, so the state is dropped and the pictures are built at
  // the next use with the flag on.
  a->DeInitialize("pictures");
  const TIcon* placeholder = a->GetValuePicture(-1);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_FALSE(placeholder->Empty());
  // An index without a value, negative or past the end, gives the one shared placeholder, which
  // has an image. A text that is no picture gives an icon too, but an empty one, so callers have
  // to check Empty and not only for null.
  EXPECT_EQ(a->GetValuePicture(5), placeholder);
  const TIcon* undecodable = a->GetValuePicture(0);
  ASSERT_NE(undecodable, nullptr);
  EXPECT_TRUE(undecodable->Empty());
  a->FHasPasfotos = false;
  // Without the flag there is no picture at all, not even the placeholder, and the caller gets
  // null.
  EXPECT_EQ(a->GetValuePicture(0), nullptr);
}

// A kind that ends its initialization with one text, as a cancel does.
struct TConstantAttribute : TAttribute {
  TConstantAttribute() {
    FName = "K";
    FDisplayName = "K";
    FSettings = std::make_unique<TSettingsBase>();
  }
  // Test classes are not in the product's class registry.
  std::string TypeName() const override { return "TestConstantAttribute"; }

 protected:
  void InitializeImpl() override {
    InitializeToValue("User cancelled");
    SetComputedDisplaySettings(TDisplaySettings());
  }
};

TEST_F(AttributeFixture, InitializeToValueOnAnEmptyTableKeepsTheTextButNoCount) {
  MakeTable(0);
  auto* a = static_cast<TConstantAttribute*>(Table->AddAttribute(std::make_unique<TConstantAttribute>(), false, false));
  // No record can refer to the text, so the count is 0 while the list of texts still has one
  // entry. Code must go by UniqueValueCount and not by the size of that list.
  EXPECT_EQ(a->UniqueValueCount(), 0);
  EXPECT_EQ(a->UniqueValuesString.Count(), 1u);
}

// A kind that checks for a cancel between its phases.
struct TCancellingAttribute : TAttribute {
  TCancellingAttribute() {
    FName = "C";
    FDisplayName = "C";
    FSettings = std::make_unique<TSettingsBase>();
  }
  std::string TypeName() const override { return "TestCancellingAttribute"; }

 protected:
  // The check comes first, so a request made before the initialization is met before anything has
  // been computed.
  void InitializeImpl() override {
    CheckCancel();
    SetComputedDisplaySettings(TDisplaySettings());
  }
};

void SetCancelRequest(bool value) {
  // The flag is changed under the manager's lock, which the inner block releases before the tick
  // is raised. TickCounter is atomic and needs no lock.
  TProgressManager& manager = ProgressManager();
  {
    auto lock = manager.Lock();
    manager.CancelFlag = value;
  }
  TickCounter.fetch_add(1);
}

TEST_F(AttributeFixture, ACancelEndsTheComputationWithUserCancelled) {
  MakeTable(2);
  auto* a =
      static_cast<TCancellingAttribute*>(Table->AddAttribute(std::make_unique<TCancellingAttribute>(), false, false));
  // The table is initialized while no cancel is requested, so the request raised next meets only
  // the computation of the attribute.
  Table->Initialize();
  SetCancelRequest(true);
  a->EnsureInitialized();
  // Lowered before the checks, because the progress manager outlives this test and a flag left up
  // would cancel computations in later ones.
  SetCancelRequest(false);
  EXPECT_TRUE(a->CancelledInitializing());
  EXPECT_THAT(a->ErrorText(), ElementsAre(HasSubstr("User cancelled")));
  EXPECT_THAT(a->ValueStringOfRecord(1), HasSubstr("User cancelled"));
}

TEST_F(AttributeFixture, SetDataTypeDeInitializes) {
  TAttributePlain* a = Plain(adtInteger, {"1"});
  a->EnsureInitialized();
  // Setting the type it already has must keep the computed values; only a real change of type
  // drops them.
  a->SetDataType(adtInteger);
  EXPECT_TRUE(a->Initialized());
  a->SetDataType(adtDouble);
  EXPECT_FALSE(a->Initialized());
}

}  // namespace
