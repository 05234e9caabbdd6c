/*
 * Checks the two structures that tell distinct expression values apart: the dynamic hash, which
 * numbers and counts them, and the value set, which only answers whether a value is new. Both are
 * set up from a sample holder, whose class picks the array or the kind of key. In the hash, a
 * value gets the next index at its first Add, later Adds raise its multiplicity, and Sort reorders
 * values and multiplicities together. The set keeps special codes as flags beside its values. The
 * two differ on doubles: the hash compares by value, the set by bit pattern. Cases are written as
 * holder literals that are parsed and printed back.
 */
#include "ukiv/UKivDynamicHash.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/kiv/KivHolderText.h"
#include "storage/streams/UHashStream.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <typeindex>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AssertionReport;
using lu_test::CaseLevel;
using lu_test::ParseHolder;
using lu_test::PrintHolder;
using testing::ElementsAreArray;
using testing::HasSubstr;

// A holder class that neither structure knows.
class TForeignHolder : public TKivVar {
 public:
  // The type given here is one that both structures support for their own text holder. That this
  // holder is still refused shows that the class decides, not the type.
  TForeignHolder() : TKivVar(varString) {}
  std::string ToString(const TDisplaySettings&) const override { return {}; }
  std::string ToStandardString(const TFormatSettings&) const override { return {}; }
  TFormatArg ToVariant(TKivExpression*) const override { return TFormatArg::None(); }
  void Clear() override {}
  void SetFromText(int32_t, std::string_view, const TFormatSettings&, TKivExpression*) override {}
};

// Special values are kept by their text, so they come back as texts.
TKivVarPtr TargetFor(const TKivVar& sample) {
  return CreateVar(sample.Type == varSpecialValue ? TKivVarType(varString) : sample.Type);
}

// Lists the elements in index order: by first appearance before Sort, by value after it. The
// sample only determines the type of holder that each element is written into.
std::vector<std::string> Elements(const TDynHashArray& array, const TKivVar& sample) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < array.FCount; ++i) {
    TKivVarPtr target = TargetFor(sample);
    array.WriteToVar(i, *target);
    texts.push_back(PrintHolder(*target));
  }
  return texts;
}

// The vector can be longer than the number of elements, so just its first FCount entries are read.
std::vector<int32_t> Multiplicities(const TDynHashArray& array) {
  return {array.FMultiplicity.begin(), array.FMultiplicity.begin() + array.FCount};
}

// The slots a lookup of element i visits, the home slot included.
int32_t ProbesToFind(TDynHashArray& array, int32_t i) {
  // Makes element i the search key, so that Hash gives the home slot of that element.
  array.SetKeyFromArray(array, i);
  uint32_t slot = array.Hash();
  int32_t probes = 1;
  // FKeys maps a slot to an element index. The loop has no stop at an empty slot, so i must be the
  // index of an element present in the array; otherwise it would not end.
  while (array.FKeys[slot] != i) {
    slot = (slot + static_cast<uint32_t>(array.FStep)) % array.FSize;
    ++probes;
  }
  return probes;
}

// Elements and Multiplicities run parallel, as do Sorted and SortedMultiplicities. The first
// literal of Added also serves as the sample that picks the array class.
struct TCountCase {
  const char* Name;
  std::vector<std::string> Added;
  std::vector<std::string> Elements;
  std::vector<int32_t> Multiplicities;
  std::vector<std::string> Sorted;
  std::vector<int32_t> SortedMultiplicities;
};

// In the first case 5 3 5 7 3 5 gives the elements 5, 3, 7 with counts 3, 2, 1; sorted they are 3,
// 5, 7, and the counts move along to 2, 3, 1. In the signed zero case 0, -0 and 0 form one element
// with count 3, which keeps the form added first.
const std::vector<TCountCase> CountCases = {
    {"integer",
     {"integer:5", "integer:3", "integer:5", "integer:7", "integer:3", "integer:5"},
     {"integer:5", "integer:3", "integer:7"},
     {3, 2, 1},
     {"integer:3", "integer:5", "integer:7"},
     {2, 3, 1}},
    // -1 and 0 share the home slot; the extremes cannot overflow a comparison.
    {"integer_extremes",
     {"integer:-1", "integer:9223372036854775807", "integer:0", "integer:-9223372036854775808", "integer:-1"},
     {"integer:-1", "integer:9223372036854775807", "integer:0", "integer:-9223372036854775808"},
     {2, 1, 1, 1},
     {"integer:-9223372036854775808", "integer:-1", "integer:0", "integer:9223372036854775807"},
     {1, 2, 1, 1}},
    {"double_signed_zero_is_one_value",
     {"double:2.5", "double:0", "double:-0", "double:-1", "double:1e300", "double:0"},
     {"double:2.5", "double:0", "double:-1", "double:1.0000000000000001e+300"},
     {1, 3, 1, 1},
     {"double:-1", "double:0", "double:2.5", "double:1.0000000000000001e+300"},
     {1, 3, 1, 1}},
    {"date",
     {"date:45001", "date:45000", "date:45001"},
     {"date:45001", "date:45000"},
     {2, 1},
     {"date:45000", "date:45001"},
     {1, 2}},
    {"currency",
     {"currency:9.5", "currency:9.5", "currency:-3"},
     {"currency:9.5", "currency:-3"},
     {2, 1},
     {"currency:-3", "currency:9.5"},
     {1, 2}},
    // Letters without regard to case first, so B falls between a and c; lower case before upper case.
    {"text_caseless_then_lower_first",
     {"text:\"b\"", "text:\"a\"", "text:\"B\"", "text:\"b\"", "text:\"\"", "text:\"\\xe4\"", "text:\"c\""},
     {"text:\"b\"", "text:\"a\"", "text:\"B\"", "text:\"\"", "text:\"\\xe4\"", "text:\"c\""},
     {2, 1, 1, 1, 1, 1},
     {"text:\"\"", "text:\"a\"", "text:\"b\"", "text:\"B\"", "text:\"c\"", "text:\"\\xe4\""},
     {1, 1, 2, 1, 1, 1}},
    {"boolean_false_before_true",
     {"boolean:true", "boolean:true", "boolean:false"},
     {"boolean:true", "boolean:false"},
     {2, 1},
     {"boolean:false", "boolean:true"},
     {1, 2}},
    {"boolean_one_value", {"boolean:true", "boolean:true"}, {"boolean:true"}, {2}, {"boolean:true"}, {2}},
    {"special_values_count_as_one_text",
     {"SpecialValue@-2", "SpecialValue@-3", "SpecialValue@-1337"},
     {"text:\"\""},
     {3},
     {"text:\"\""},
     {3}},
};

class DynamicHashCounts : public testing::TestWithParam<TCountCase> {};

TEST_P(DynamicHashCounts, KeepFirstAppearanceAndSortCarriesMultiplicities) {
  const TCountCase& c = GetParam();
  std::vector<TKivVarPtr> added;
  for (const std::string& literal : c.Added) added.push_back(ParseHolder(literal));
  auto hash = CreateDynamicHash(*added.front());
  for (const TKivVarPtr& holder : added) hash->Add(*holder);
  // Taken after the last Add, so the test holds no reference to the array while it may grow.
  TDynHashArray& array = hash->Array();
  // FTotal counts the Adds, repeated values included, while FCount counts distinct values: 6
  // against 3 in the first case.
  EXPECT_EQ(array.FTotal, static_cast<int32_t>(c.Added.size()));
  EXPECT_THAT(Elements(array, *added.front()), ElementsAreArray(c.Elements));
  EXPECT_THAT(Multiplicities(array), ElementsAreArray(c.Multiplicities));
  // True means that the array could be sorted; the array of scopes answers false.
  ASSERT_TRUE(array.Sort());
  EXPECT_THAT(Elements(array, *added.front()), ElementsAreArray(c.Sorted));
  EXPECT_THAT(Multiplicities(array), ElementsAreArray(c.SortedMultiplicities));
}

INSTANTIATE_TEST_SUITE_P(Types, DynamicHashCounts, testing::ValuesIn(CountCases),
                         [](const testing::TestParamInfo<TCountCase>& row) { return row.param.Name; });

// Sorting needs a strict order: only equal texts compare 0, the sign flips with the arguments, and
// the order is transitive, over every text of up to two bytes from letters in both cases, a byte
// between the cases ("_") and a digit.
TEST(DynamicHash, TextOrderIsAStrictTotalOrder) {
  // The empty text, 6 texts of one byte and 36 of two make 43 texts, few enough to try every
  // triple.
  std::vector<std::string> texts{""};
  const std::string bytes = "aAbB_1";
  for (const char c : bytes) texts.emplace_back(1, c);
  for (const char c : bytes)
    for (const char d : bytes) texts.push_back(std::string{c, d});
  // Only the sign of a comparison has a meaning, so results are reduced to -1, 0 or 1 before they
  // are compared.
  const auto sign = [](int32_t r) { return (r > 0) - (r < 0); };
  for (const std::string& x : texts) {
    for (const std::string& y : texts) {
      const int32_t xy = sign(CompareKivTexts(x, y));
      ASSERT_EQ(xy == 0, x == y) << x << " " << y;
      ASSERT_EQ(xy, -sign(CompareKivTexts(y, x))) << x << " " << y;
      // Transitivity is checked from x < y only. A pair in the other order needs no check here, as
      // the loops also reach it with x and y exchanged.
      if (xy >= 0) continue;
      for (const std::string& z : texts) {
        if (CompareKivTexts(y, z) < 0) {
          ASSERT_LT(CompareKivTexts(x, z), 0) << x << " " << y << " " << z;
        }
      }
    }
  }
  EXPECT_LT(CompareKivTexts("a", "A"), 0);
  EXPECT_LT(CompareKivTexts("A", "b"), 0);
  EXPECT_LT(CompareKivTexts("aB", "Ab"), 0) << "the first letter that differs decides";
  EXPECT_LT(CompareKivTexts("Ab", "ac"), 0) << "letters without case decide before case";
}

TEST(DynamicHash, AddAnswersTheExistingIndexAndClearStartsAgain) {
  TKivDynamicHashInteger hash;
  std::vector<int32_t> answers;
  for (const int64_t v : {5, 3, 5, 7, 3, 5}) {
    TKivVar_Integer holder;
    holder.Value = v;
    answers.push_back(hash.Add(holder));
  }
  // Add answers -1 for a new value and otherwise the index it already has: 5, 3 and 7 get the
  // indexes 0, 1 and 2, so the repeated 5, 3 and 5 answer 0, 1 and 0.
  EXPECT_THAT(answers, ElementsAreArray({-1, -1, 0, -1, 1, 0}));

  TDynHashArray& array = hash.Array();
  array.Clear();
  EXPECT_EQ(array.FCount, 0);
  EXPECT_EQ(array.FTotal, 0);
  // 7 was an element before the Clear. It must now be unknown, count as new and start at
  // multiplicity 1; an old slot or count left behind would show here.
  TKivVar_Integer seven;
  seven.Value = 7;
  EXPECT_EQ(array.Find(seven), -1);
  EXPECT_EQ(hash.Add(seven), -1);
  EXPECT_THAT(Multiplicities(array), ElementsAreArray({1}));
}

// NaN is unequal to itself, so a lookup never matches and each Add appends an element. Sort must
// still finish with such elements, for which no comparison gives an order.
TEST(DynamicHash, NaNIsNeverFoundAgain) {
  TKivDynamicHashDouble hash;
  TKivVar_Double nan;
  nan.Value = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(hash.Add(nan), -1);
  EXPECT_EQ(hash.Add(nan), -1);
  EXPECT_EQ(hash.Array().FCount, 2);
  EXPECT_TRUE(hash.Array().Sort());
}

// Distinct values of one holder type, the i-th from i.
struct TGrowthType {
  // Make must give the same value for the same i and different values for different i, because the
  // test uses it both to add element i and to look it up again.
  const char* Name;
  std::function<TKivVarPtr(int32_t)> Make;
};

// The integers lie 1000003 apart and reach about 10^10 at i = 9999, so the product needs the
// 64-bit factor.
const std::vector<TGrowthType> GrowthTypes = {
    {"integer", [](int32_t i) { return ParseHolder("integer:" + std::to_string(i * 1000003LL)); }},
    {"double", [](int32_t i) { return ParseHolder("double:" + std::to_string(i)); }},
    {"date", [](int32_t i) { return ParseHolder("date:" + std::to_string(45000 + i)); }},
    {"text", [](int32_t i) { return ParseHolder("text:\"v" + std::to_string(i) + "\""); }},
};

class DynamicHashGrowth : public testing::TestWithParam<TGrowthType> {};

TEST_P(DynamicHashGrowth, KeepsIndexesAndMultiplicities) {
  const TGrowthType& t = GetParam();
  auto hash = CreateDynamicHash(*t.Make(0));
  // Element i occurs i % 3 + 1 times.
  auto addDistinct = [&](int32_t from, int32_t to) {
    // New values arrive in the order of i, so element i also gets index i, which the lookups below
    // rely on.
    for (int32_t i = from; i < to; ++i)
      for (int32_t n = 0; n <= i % 3; ++n) hash->Add(*t.Make(i));
  };
  // These are 355 Adds but 178 distinct values. That the array still has 256 slots shows that
  // repeats do not bring growth nearer; the 179th distinct value then doubles it.
  addDistinct(0, 178);
  EXPECT_EQ(hash->Array().FSize, 256u);
  addDistinct(178, 179);
  EXPECT_EQ(hash->Array().FSize, 512u);
  // The probe step depends on the number of slots and has to be renewed with it. A step sharing a
  // factor with the size would visit only part of the slots.
  EXPECT_EQ(hash->Array().FStep, CoprimeStep(512));
  addDistinct(179, 10000);

  TDynHashArray& array = hash->Array();
  EXPECT_EQ(array.FSize, 16384u);
  EXPECT_EQ(array.FCount, 10000);
  // Each three consecutive elements occur 1 + 2 + 3 = 6 times. 10000 elements make 3333 such
  // groups and one more element, 9999, that occurs once: 19999 Adds in all.
  EXPECT_EQ(array.FTotal, 10000 / 3 * 6 + 1);
  // Growth moves elements to other slots, but their indexes and multiplicities must survive each
  // doubling from 256 to 16384.
  for (int32_t i = 0; i < array.FCount; ++i) {
    ASSERT_EQ(array.Find(*t.Make(i)), i) << i;
    ASSERT_EQ(array.FMultiplicity[static_cast<size_t>(i)], i % 3 + 1) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Types, DynamicHashGrowth, testing::ValuesIn(GrowthTypes),
                         [](const testing::TestParamInfo<TGrowthType>& row) { return row.param.Name; });

// Sets the key directly and adds nothing, so the result depends on the hash function and the 256
// slots alone, not on collisions or growth.
std::set<uint32_t> HomeSlots(const std::vector<double>& values) {
  TDynHashArrayDouble array(256);
  std::set<uint32_t> homes;
  for (const double v : values) {
    array.FKey = v;
    homes.insert(array.Hash());
  }
  return homes;
}

// Whole numbers and dates have zero low bits; unmixed, all of them would share one home slot.
TEST(DynamicHash, WholeDoublesAndDatesSpreadOverTheSlots) {
  std::vector<double> whole, dates;
  for (int32_t i = 1; i <= 179; ++i) {
    whole.push_back(i);
    dates.push_back(45000 + i);
  }
  // An even random spread of 179 values over 256 slots would reach about 129 different ones. The
  // bound of 100 leaves room for chance but fails when the values crowd together.
  EXPECT_GT(HomeSlots(whole).size(), 100u);
  EXPECT_GT(HomeSlots(dates).size(), 100u);

  TKivDynamicHashDouble hash;
  TKivVar_Double holder;
  for (int32_t i = 1; i <= 20000; ++i) {
    holder.Value = i;
    hash.Add(holder);
  }
  TDynHashArray& array = hash.Array();
  int64_t probes = 0;
  for (int32_t i = 0; i < array.FCount; ++i) probes += ProbesToFind(array, i);
  // The home slot counts as the first probe, so a mean below 2 means less than one further step
  // per lookup, measured after the array has grown for 20000 values.
  EXPECT_LT(static_cast<double>(probes) / array.FCount, 2.0);
}

// Two slots suffice for the two possible values, so this array may be completely full, and its
// address and size must stay as they were. The loop adds 500 of each to the 2 and 1 before it,
// hence 502 and 501.
TEST(DynamicHash, BooleanArrayNeverGrows) {
  TKivDynamicHashBool hash;
  const TDynHashArray* first = &hash.Array();
  TKivVar_Boolean yes, no;
  yes.Value = true;
  hash.Add(yes);
  hash.Add(yes);
  hash.Add(no);
  for (int32_t i = 0; i < 1000; ++i) hash.Add(i % 2 == 0 ? yes : no);
  EXPECT_EQ(&hash.Array(), first);
  EXPECT_EQ(hash.Array().FSize, 2u);
  EXPECT_EQ(hash.Array().FCount, 2);
  EXPECT_THAT(Multiplicities(hash.Array()), ElementsAreArray({502, 501}));
}

// The elements are, in order, value 0 (twice), value 2, no value (node 1 and the null node),
// record 8 and record 7. Records are counted apart from value indexes.
TEST(DynamicHash, ScopesCountByValueOrRecordIndex) {
  const TTreeLevel& grouping = CaseLevel();  // value indexes 0, -1, 2, 3, 4
  const auto records = TTreeLevel::OfRecords({7, 8, 7});
  TKivDynamicHashScope hash;
  TKivVar_Scope holder;
  // Node 1 has no value, like the null node.
  for (const TTreeMapNodeConst node : {grouping.Node(0), grouping.Node(2), grouping.Node(0), grouping.Node(1), NullNode,
                                       records->Node(1), records->Node(2)}) {
    holder.SetScope(node, nullptr);
    hash.Add(holder);
  }
  TDynHashArray& array = hash.Array();
  EXPECT_THAT(Multiplicities(array), ElementsAreArray({2, 1, 2, 1, 1}));
  // Scopes have no order here: Sort declines with false, and reading one back into a holder breaks
  // an assertion, so this array is good for counting only.
  EXPECT_FALSE(array.Sort());
  TKivVar_Scope target;
  EXPECT_THAT(AssertionReport([&] { array.WriteToVar(0, target); }),
              HasSubstr("Error: KIV: DynHashArrayScope: Loading of scope values not supported."));
}

// Slots is the size at the start, before anything is added.
struct TClassCase {
  TKivVarType Type;
  std::type_index Array;
  uint32_t Slots;
  TKivValueSet::TValueKind Kind;
};

// Dates, times, durations, currencies and percentages share the array and the kind of doubles.
// Special values part ways: the hash counts them in the text array, while the set gives them a
// kind of their own.
const std::vector<TClassCase> ClassCases = {
    {varBool, typeid(TDynHashArrayBoolean), 2, TKivValueSet::vkBoolean},
    {varDouble, typeid(TDynHashArrayDouble), 256, TKivValueSet::vkDouble},
    {varString, typeid(TDynHashArrayString), 256, TKivValueSet::vkText},
    {varInt, typeid(TDynHashArrayInteger), 256, TKivValueSet::vkInteger},
    {varScope, typeid(TDynHashArrayScope), 256, TKivValueSet::vkScope},
    {varSpecialValue, typeid(TDynHashArrayString), 256, TKivValueSet::vkSpecialValue},
    {varDate, typeid(TDynHashArrayDouble), 256, TKivValueSet::vkDouble},
    {varDateTime, typeid(TDynHashArrayDouble), 256, TKivValueSet::vkDouble},
    {varDuration, typeid(TDynHashArrayDouble), 256, TKivValueSet::vkDouble},
    {varTime, typeid(TDynHashArrayDouble), 256, TKivValueSet::vkDouble},
    {varCurrency, typeid(TDynHashArrayDouble), 256, TKivValueSet::vkDouble},
    {varPercentage, typeid(TDynHashArrayDouble), 256, TKivValueSet::vkDouble},
};

TEST(DynamicHash, EveryHolderClassHasItsArrayAndKind) {
  for (const TClassCase& c : ClassCases) {
    SCOPED_TRACE(KivVarTypeName(c.Type));
    const TKivVarPtr sample = CreateVar(c.Type);
    const auto hash = CreateDynamicHash(*sample);
    // typeid is applied to a reference to the base class and so gives the class of the actual
    // array.
    EXPECT_EQ(std::type_index(typeid(hash->Array())), c.Array);
    EXPECT_EQ(hash->Array().FSize, c.Slots);
    EXPECT_EQ(TKivValueSet::ValueKind(*sample), c.Kind);
  }
}

TEST(DynamicHash, ForeignHolderClassesAreBrokenInvariants) {
  const TForeignHolder foreign;
  EXPECT_THAT(AssertionReport([&] { CreateDynamicHash(foreign); }),
              HasSubstr("KIV internal error: dynamic hash: variable type not implemented."));
  EXPECT_THAT(AssertionReport([&] { TKivValueSet set(foreign, 0); }),
              HasSubstr("KIV internal error: variable type not implemented."));
}

// Answers holds one character per literal of Inserted, in the same order.
struct TSetCase {
  const char* Name;
  std::vector<std::string> Inserted;
  std::string Answers;  // per insert: "+" new, "=" present
};

// For doubles 0, -0 and NaN are three new values, and the second NaN and second 0 are present,
// unlike in the hash, where 0 and -0 are one and NaN is never found. A date and a datetime can
// share a set, as both are kept as doubles: 45000 and 45000.5 differ by their fraction. In the
// last case five codes and the value 0 are new, and the four repeats are present.
const std::vector<TSetCase> SetCases = {
    {"text_by_case", {"text:\"a\"", "text:\"A\"", "text:\"a\"", "text:\"\""}, "++=+"},
    {"double_bit_patterns", {"double:0", "double:-0", "double:nan", "double:nan", "double:0"}, "+++=="},
    {"date_fraction", {"date:45000", "datetime:45000.5", "date:45000"}, "++="},
    {"integer", {"integer:5", "integer:-5", "integer:5"}, "++="},
    // The sets keep the keys that mark their empty slots apart; these are ordinary values.
    {"integer_marking_empty_slots", {"integer:-9223372036854775807", "integer:0", "integer:-9223372036854775807"}, "++="},
    {"text_marking_empty_slots", {"text:\"\\xff\\xfe\"", "text:\"\"", "text:\"\\xff\\xfe\""}, "++="},
    {"boolean", {"boolean:true", "boolean:false", "boolean:true", "boolean:false"}, "++=="},
    {"scope", {"Scope:0", "Scope:2", "Scope:0", "Scope:1"}, "++=+"},
    {"special_value_kind", {"SpecialValue", "SpecialValue"}, "+="},
    {"null_twice", {"text@-2", "text@-2"}, "+="},
    // Every special code has its own flag, the value with the same number apart from them.
    {"every_special_code",
     {"integer@-1", "integer@-2", "integer@-3", "integer@-4", "integer@-1337", "integer:0", "integer@-4", "integer@-1337",
      "integer@-1", "integer:0"},
     "++++++===="},
};

class ValueSetInsert : public testing::TestWithParam<TSetCase> {};

TEST_P(ValueSetInsert, AnswersWhetherNew) {
  const TSetCase& c = GetParam();
  std::vector<TKivVarPtr> holders;
  for (const std::string& literal : c.Inserted) holders.push_back(ParseHolder(literal));
  TKivValueSet set(*holders.front(), 16);
  const auto insertAll = [&] {
    std::string answers;
    for (const TKivVarPtr& holder : holders) answers += set.Insert(*holder) ? "+" : "=";
    return answers;
  };
  EXPECT_EQ(insertAll(), c.Answers);
  const auto contained = [&](bool expected) {
    for (const TKivVarPtr& holder : holders) {
      // Holders with a negative code are kept as flags, which HasSpecial answers for, so Contains
      // is asked about ordinary values only.
      if (holder->Code < 0) continue;
      EXPECT_EQ(set.Contains(*holder), expected) << PrintHolder(*holder);
    }
  };
  contained(true);
  set.Clear();
  contained(false);
  // The same answers once more show that Clear removed the values and the special flags alike; a
  // flag left over would turn a "+" into "=".
  EXPECT_EQ(insertAll(), c.Answers);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ValueSetInsert, testing::ValuesIn(SetCases),
                         [](const testing::TestParamInfo<TSetCase>& row) { return row.param.Name; });

TEST(ValueSet, SpecialFlagsStayApartAndClear) {
  TKivVar_Integer holder;
  TKivValueSet set(holder, 0);
  holder.Code = KivCodeCircular;
  set.Insert(holder);
  EXPECT_TRUE(set.HasSpecial(KivCodeCircular));
  for (const int32_t code : {KivCodeUnknown, KivCodeNull, KivCodeError, KivCodeRest})
    EXPECT_FALSE(set.HasSpecial(code)) << code;
  // The code has to be reset first: with a negative code Insert would record the flag again and
  // not the value 4.
  holder.Code = 0;
  holder.Value = 4;
  set.Insert(holder);
  set.Clear();
  EXPECT_FALSE(set.HasSpecial(KivCodeCircular));
  EXPECT_FALSE(set.Contains(holder));
  EXPECT_TRUE(set.Insert(holder));
}

// The codes tried lie right beside defined ones, -5 next to -4 and -1336 next to -1337, so neither
// Insert nor HasSpecial may treat the codes as a range.
TEST(ValueSet, UndefinedCodesAreBrokenInvariants) {
  TKivVar_Integer holder;
  TKivValueSet set(holder, 0);
  holder.Code = -5;
  EXPECT_THAT(AssertionReport([&] { set.Insert(holder); }), HasSubstr("KIV internal error: special code not implemented."));
  EXPECT_THAT(AssertionReport([&] { set.HasSpecial(-1336); }), HasSubstr("special code not implemented."));
}

// A record index and a value index of the same number are different nodes.
TEST(ValueSet, RecordAndValueIndexKeysDiffer) {
  lu_test::HandTree tree;
  const TTreeLevel& grouping = tree.Group(nullptr, {7});
  const auto records = TTreeLevel::OfRecords({7});
  TKivVar_Scope holder;
  TKivValueSet set(holder, 0);
  // Both nodes carry the number 7, here as value index and below as record index. The key must
  // include which of the two it is, or the second Insert would answer that the node is present.
  holder.SetScope(grouping.Node(0), nullptr);
  EXPECT_TRUE(set.Insert(holder));
  holder.SetScope(records->Node(0), nullptr);
  EXPECT_FALSE(set.Contains(holder));
  EXPECT_TRUE(set.Insert(holder));
}

}  // namespace
