#include "attributes/UAttributeExpression.h"

#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AddPlainAttribute;
using lu_test::AttributeFixture;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

void SetCancelRequest(bool value) {
  TProgressManager& manager = ProgressManager();
  {
    auto lock = manager.Lock();
    manager.CancelFlag = value;
  }
  TickCounter.fetch_add(1);
}

// An input whose unique values far outnumber the records that use them, as a category list may.
struct TWideAttribute : TAttribute {
  TWideAttribute(const std::string& name, int32_t values, int32_t used) : FValues(values), FUsed(used) {
    FName = name;
    FDisplayName = name;
    FSettings = std::make_unique<TSettingsBase>();
  }
  // Test classes are not in the product's class registry.
  std::string TypeName() const override { return "TestWideAttribute"; }

 protected:
  void InitializeImpl() override {
    SetDataType(adtInteger);
    std::vector<int64_t> values(static_cast<size_t>(FValues));
    for (int32_t i = 0; i < FValues; ++i) values[static_cast<size_t>(i)] = i;
    UniqueValuesInt64 = TMemoryMappedFileArray<int64_t>(std::move(values));
    FUniqueValueCount = FValues;
    const int32_t records = Table()->DataCount();
    UniqueValueOfDataRecord.SetLength(records);
    UniqueValueOfDataRecord.SetBitsFor(FValues);
    for (int32_t r = 0; r < records; ++r) UniqueValueOfDataRecord.Set(r, r % FUsed);
    SetComputedDisplaySettings(TDisplaySettings());
  }

 private:
  int32_t FValues;
  int32_t FUsed;
};

// A plain input that asks for a cancel once its values exist, so that the request meets the record loop.
struct TCancellingInput : TAttributePlain {
  using TAttributePlain::TAttributePlain;
  std::string TypeName() const override { return "TestCancellingInput"; }

 protected:
  void InitializeImpl() override {
    TAttributePlain::InitializeImpl();
    SetCancelRequest(true);
  }
};

class ExpressionAttributeFixture : public AttributeFixture {
 protected:
  void TearDown() override {
    SetCancelRequest(false);
    AttributeFixture::TearDown();
  }

  // The marked reference of a table's attribute, as the designer writes it.
  std::string Ref(const std::string& name) const {
    return AttributeReferenceText(*Table->AttributeAt(Table->IndexOfAttributeName(afUser, name)), true, 'A');
  }
  TAttributeExpression* Expr(const std::string& text, const std::string& name = "E", TTable* table = nullptr) {
    auto made = std::make_unique<TAttributeExpression>(nullptr);
    made->SetName(name);
    made->FDisplayName = name;
    made->SetExpression(text);
    return static_cast<TAttributeExpression*>((table ? table : Table)->AddAttribute(std::move(made), false, false));
  }
  // Initializes the attribute with the timings on and gives the sub-activities of its computation.
  static std::vector<std::string> Paths(TAttributeExpression* a) {
    Timings().Start();
    ProfileTimingEvents().clear();
    a->EnsureInitialized();
    std::vector<std::string> paths;
    for (const TProfileTimingEvent& e : ProfileTimingEvents()) {
      if (e.Type == pttNext && e.SubActivity.rfind("Calculate", 0) == 0) paths.push_back(e.SubActivity);
    }
    Timings().Stop({}, nullptr, false);
    Timings().Lines.clear();
    ProfileTimingEvents().clear();
    return paths;
  }
  static std::vector<std::string> RecordTexts(const TAttribute& a) {
    std::vector<std::string> texts;
    for (int32_t r = 0; r < a.Table()->DataCount(); ++r) texts.push_back(a.ValueStringOfRecord(r));
    return texts;
  }
  static std::vector<std::string> Column(int32_t n, int32_t (*value)(int32_t)) {
    std::vector<std::string> texts;
    for (int32_t r = 0; r < n; ++r) texts.push_back(std::to_string(value(r)));
    return texts;
  }
  static std::vector<std::string> Messages(const TKivMessageList& list) {
    std::vector<std::string> texts;
    for (const TKivMessage& m : list) texts.push_back(m.Text);
    return texts;
  }
};

struct TPathCase {
  const char* Name;
  int32_t Records;
  // Plain integer inputs "I0", "I1", ... with these values per record.
  std::vector<int32_t (*)(int32_t)> Inputs;
  // Over the inputs, written with their references.
  std::string (*Text)(const std::vector<std::string>& refs);
  const char* Path;
  // At most this many evaluations of the expression (-1: any number).
  int32_t MaxDistinct;
};

class ExpressionAttributePaths : public ExpressionAttributeFixture, public testing::WithParamInterface<TPathCase> {};

// Each path is chosen where its case lies, and gives what the expression gives when evaluated on every
// record: a unique input added with a zero factor forces that.
TEST_P(ExpressionAttributePaths, ChooseTheirPathAndAgreeWithThePerRecordPath) {
  const TPathCase& c = GetParam();
  MakeTable(c.Records);
  std::vector<std::string> refs;
  for (size_t j = 0; j < c.Inputs.size(); ++j) {
    AddPlainAttribute(Table, "I" + std::to_string(j), adtInteger, Column(c.Records, c.Inputs[j]));
    refs.push_back(Ref("I" + std::to_string(j)));
  }
  AddPlainAttribute(Table, "U", adtInteger, Column(c.Records, [](int32_t r) { return r; }));
  const std::string text = c.Text(refs);
  TAttributeExpression* a = Expr(text);
  TAttributeExpression* reference = Expr("(" + text + ") + 0 * " + Ref("U"), "Reference");
  EXPECT_THAT(Paths(a), ElementsAre(c.Path));
  EXPECT_THAT(Paths(reference), ElementsAre("Calculate expression for each record"));
  EXPECT_TRUE(a->FFatalErrors.empty()) << *a->FFatalErrors.begin();
  EXPECT_EQ(RecordTexts(*a), RecordTexts(*reference));
  EXPECT_EQ(a->UniqueValueCount(), reference->UniqueValueCount());
  EXPECT_EQ(a->DataType(), reference->DataType());
  if (c.MaxDistinct >= 0) {
    EXPECT_LE(a->UniqueValueCount(), c.MaxDistinct);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ExpressionAttributePaths,
    testing::Values(
        TPathCase{"Constant", 40, {}, [](const auto&) { return std::string("1 + 1"); }, "Calculate constant value", 1},
        TPathCase{"DirectTable",
                  300,
                  {[](int32_t r) { return r % 3; }, [](int32_t r) { return (r / 3) % 5; }},
                  [](const auto& refs) { return refs[0] + " * 10 + " + refs[1]; },
                  "Calculate expression per unique value combination of input attributes",
                  15},
        TPathCase{"HashMap",
                  200,
                  {[](int32_t r) { return r % 50; }, [](int32_t r) { return (r / 4) % 50; },
                   [](int32_t r) { return (r * 7) % 50; }},
                  [](const auto& refs) { return "if(" + refs[0] + " > 20, " + refs[1] + ", " + refs[2] + " * 2)"; },
                  "Calculate expression per unique value combination of less than 5 input attributes",
                  -1},
        // More results than one block of collected results, many of them negative.
        TPathCase{"HashMapManyResults",
                  12000,
                  {[](int32_t r) { return r % 3000; }, [](int32_t r) { return (r * 7) % 2999; }},
                  [](const auto& refs) { return refs[0] + " * 3000 - " + refs[1] + " * 7"; },
                  "Calculate expression per unique value combination of less than 5 input attributes",
                  -1},
        TPathCase{"FiveInputs",
                  120,
                  {[](int32_t r) { return r % 10; }, [](int32_t r) { return (r / 10) % 10; },
                   [](int32_t r) { return (r * 3) % 10; }, [](int32_t r) { return (r * 7) % 10; },
                   [](int32_t r) { return (r / 3) % 10; }},
                  [](const auto& refs) {
                    return refs[0] + " + " + refs[1] + " * 2 + " + refs[2] + " * 3 + " + refs[3] + " + " + refs[4];
                  },
                  "Calculate expression per record",
                  -1},
        TPathCase{"NearlyUnique",
                  100,
                  {[](int32_t r) { return r * 2; }},
                  [](const auto& refs) { return refs[0] + " + 1"; },
                  "Calculate expression for each record",
                  -1}),
    [](const auto& row) { return std::string(row.param.Name); });

// Expressions of number columns that the attribute evaluates in blocks of records, beside the same
// expression times a factor 1 that reads a unique input through an operator outside the blocks, so
// that the tree evaluates every record of it. Empty values, NaN, division by zero, numbers beyond a
// double's exact integers and products that overflow reach the tree in both.
struct TBatchedCase {
  const char* Name;
  std::string (*Text)(const std::function<std::string(const std::string&)>& ref);
  const char* Path;
  // The warnings are those of one evaluation per record only when both evaluate every record.
  bool SameWarnings;
};

class ExpressionAttributeBatches : public ExpressionAttributeFixture,
                                   public testing::WithParamInterface<TBatchedCase> {};

TEST_P(ExpressionAttributeBatches, AgreeWithTheTree) {
  const TBatchedCase& c = GetParam();
  // Not a multiple of 32: the last packed word holds fewer records than it has room for.
  constexpr int32_t n = 3001;
  MakeTable(n);
  const auto column = [](const std::function<std::string(int32_t)>& value) {
    std::vector<std::string> texts;
    for (int32_t r = 0; r < n; ++r) texts.push_back(value(r));
    return texts;
  };
  AddPlainAttribute(Table, "U", adtInteger, column([](int32_t r) { return std::to_string(r); }));
  AddPlainAttribute(Table, "W", adtInteger, column([](int32_t r) { return std::to_string(int64_t{r} * 1000003); }));
  AddPlainAttribute(Table, "I", adtInteger,
                    column([](int32_t r) { return r % 50 == 7 ? std::string() : std::to_string((r * 37) % 1000 - 500); }));
  AddPlainAttribute(Table, "Z", adtInteger, column([](int32_t r) { return std::to_string(r % 10); }));
  AddPlainAttribute(Table, "D", adtDouble, column([](int32_t r) {
                      return r % 100 == 3 ? std::string("NaN") : r % 100 == 5 ? std::string() : std::to_string((r % 40) * 0.25 - 3);
                    }));
  AddPlainAttribute(Table, "S", adtString,
                    column([](int32_t r) { return r % 3 == 0 ? std::string("x") : r % 3 == 1 ? std::string("y") : std::string(); }));
  AddPlainAttribute(Table, "Big", adtInteger, column([](int32_t r) {
                      return r % 500 == 1 ? std::string("9007199254740993") : std::to_string(r);
                    }));
  // Beyond 32 bits only from the third block of records on.
  AddPlainAttribute(Table, "G", adtInteger, column([](int32_t r) {
                      return std::to_string(r < 2500 ? int64_t{r} : int64_t{r} * 1000000);
                    }));
  AddPlainAttribute(Table, "H1", adtInteger, column([](int32_t r) { return std::to_string(r % 1000); }));
  AddPlainAttribute(Table, "H2", adtInteger,
                    column([](int32_t r) { return r % 97 == 0 ? std::string() : std::to_string((r * 7) % 999); }));
  AddPlainAttribute(Table, "H3", adtInteger, column([](int32_t r) { return std::to_string((r * 13) % 998); }));
  const std::string text = c.Text([this](const std::string& name) { return Ref(name); });
  TAttributeExpression* a = Expr(text);
  TAttributeExpression* tree = Expr("(" + text + ") * (1 + 0 * (" + Ref("U") + " mod 7))", "Tree");
  EXPECT_THAT(Paths(a), ElementsAre(c.Path));
  EXPECT_THAT(Paths(tree), ElementsAre("Calculate expression for each record"));
  ASSERT_TRUE(a->FFatalErrors.empty()) << *a->FFatalErrors.begin();
  EXPECT_EQ(a->DataType(), tree->DataType());
  EXPECT_EQ(a->UniqueValueCount(), tree->UniqueValueCount());
  EXPECT_EQ(RecordTexts(*a), RecordTexts(*tree));
  EXPECT_EQ(a->UniqueValueOfDataRecords(), tree->UniqueValueOfDataRecords());
  // The stored words are those that packing the record values one run at a time gives, which the
  // saved files and the output hash hold.
  TArrayOfValueIndexPacked packed;
  const std::vector<TValueIndex> values = a->UniqueValueOfDataRecords();
  packed.SetBitsFor(a->UniqueValueCount());
  packed.SetLength(n);
  packed.SetRun(0, values.data(), n);
  packed.Compact();
  const TArrayOfValueIndexPacked& stored = a->UniqueValueOfDataRecord;
  EXPECT_EQ(stored.State(), packed.State());
  EXPECT_EQ(stored.ValBits(), packed.ValBits());
  EXPECT_EQ(stored.Length(), packed.Length());
  EXPECT_EQ(stored.RangeStart(), packed.RangeStart());
  EXPECT_EQ(stored.RangeEnd(), packed.RangeEnd());
  EXPECT_EQ(stored.FillValue(), packed.FillValue());
  EXPECT_EQ(std::vector<uint32_t>(stored.PackedData().begin(), stored.PackedData().end()),
            std::vector<uint32_t>(packed.PackedData().begin(), packed.PackedData().end()));
  if (c.SameWarnings) {
    EXPECT_EQ(Messages(a->Warnings), Messages(tree->Warnings));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionAttributeBatches,
    testing::Values(
        TBatchedCase{"PerRecordIntegers", [](const auto& ref) { return ref("W") + " * 2 + " + ref("I"); },
                     "Calculate expression for each record", true},
        // Few results of a unique input: packed narrower than the records' count would need.
        TBatchedCase{"PerRecordFewResults", [](const auto& ref) { return ref("W") + " * 0 + " + ref("Z"); },
                     "Calculate expression for each record", true},
        // Integers too far apart for a bitmap of their range go to the collectors.
        TBatchedCase{"PerRecordWideIntegers", [](const auto& ref) { return ref("W") + " * 100000000 + " + ref("I"); },
                     "Calculate expression for each record", true},
        TBatchedCase{"PerRecordWidenedMidway", [](const auto& ref) { return ref("G") + " * 2 - " + ref("I"); },
                     "Calculate expression for each record", true},
        TBatchedCase{"PerRecordTextGuard",
                     [](const auto& ref) { return "if(" + ref("S") + " = 'x', " + ref("W") + ", " + ref("I") + ")"; },
                     "Calculate expression for each record", true},
        TBatchedCase{"PerRecordDoublesDividedByZero",
                     [](const auto& ref) { return ref("D") + " / " + ref("Z") + " + " + ref("W"); },
                     "Calculate expression for each record", true},
        // The tree refuses the numbers beyond a double's exact integers, with a message.
        TBatchedCase{"PerRecordTooLargeIntegers", [](const auto& ref) { return ref("Big") + " * 3 - 1"; },
                     "Calculate expression for each record", true},
        // The products of the largest values overflow; the tree reports them.
        TBatchedCase{"PerRecordOverflow", [](const auto& ref) { return ref("W") + " * " + ref("W") + " * " + ref("W"); },
                     "Calculate expression for each record", true},
        TBatchedCase{"DirectTable", [](const auto& ref) { return ref("I") + " * 3 - " + ref("Z"); },
                     "Calculate expression per unique value combination of input attributes", false},
        TBatchedCase{"DirectTableDoubles", [](const auto& ref) { return ref("D") + " / " + ref("Z"); },
                     "Calculate expression per unique value combination of input attributes", false},
        TBatchedCase{"HashMap",
                     [](const auto& ref) {
                       return ref("H1") + " * 1000 + " + ref("H2") + " - " + ref("H3") + " * if(" + ref("S") + " = 'y', 1, 2)";
                     },
                     "Calculate expression per unique value combination of less than 5 input attributes", false},
        TBatchedCase{"FiveInputs",
                     [](const auto& ref) {
                       return ref("H1") + " + " + ref("H2") + " * 2 + " + ref("H3") + " * 3 + " + ref("I") + " - " + ref("Z");
                     },
                     "Calculate expression per record", false}),
    [](const auto& row) { return std::string(row.param.Name); });

// Two inputs whose unique values far outnumber a small table's records: their 25 million
// combinations would need a table of 100 MB, so the combinations go into the hash map.
TEST_F(ExpressionAttributeFixture, ManyCombinationsOnFewRecordsUseTheHashMap) {
  MakeTable(100);
  auto* x = Table->AddAttribute(std::make_unique<TWideAttribute>("X", 5000, 10), false, false);
  auto* y = Table->AddAttribute(std::make_unique<TWideAttribute>("Y", 5000, 7), false, false);
  TAttributeExpression* a = Expr(AttributeReferenceText(*x, true, 'A') + " * 100 + " + AttributeReferenceText(*y, true, 'A'));
  EXPECT_THAT(Paths(a), ElementsAre("Calculate expression per unique value combination of less than 5 input attributes"));
  EXPECT_EQ(a->ValueStringOfRecord(23), "302");
  EXPECT_EQ(a->UniqueValueCount(), 70);
}

// An input whose value counts are known already is judged by them: many values, few of them used,
// and one value used per record.
TEST_F(ExpressionAttributeFixture, KnownValueCountsDecideWhetherAnInputIsNearlyUnique) {
  MakeTable(100);
  auto* x = Table->AddAttribute(std::make_unique<TWideAttribute>("X", 5000, 10), false, false);
  auto* y = Table->AddAttribute(std::make_unique<TWideAttribute>("Y", 5000, 7), false, false);
  TAttributePlain* u = AddPlainAttribute(Table, "U", adtInteger, Column(100, [](int32_t r) { return r * 3; }));
  for (TTableItem* input : {x, y, static_cast<TTableItem*>(u)}) {
    input->EnsureInitialized();
    EXPECT_GE(input->UniqueValueFrequency(0), 0);
    ASSERT_NE(input->FUniqueValueFrequenciesItem, nullptr);
  }
  TAttributeExpression* few = Expr(AttributeReferenceText(*x, true, 'A') + " * 100 + " + AttributeReferenceText(*y, true, 'A'));
  EXPECT_THAT(Paths(few), ElementsAre("Calculate expression per unique value combination of less than 5 input attributes"));
  EXPECT_EQ(few->ValueStringOfRecord(23), "302");
  TAttributeExpression* each = Expr(Ref("U") + " + 1", "Each");
  EXPECT_THAT(Paths(each), ElementsAre("Calculate expression for each record"));
  EXPECT_EQ(each->ValueStringOfRecord(99), "298");
}

// Inputs of 70,000 values each: the packed combinations of three need 64 bits, those of four would not
// fit in 64 bits; either way every record gets its own combination's value.
TEST_F(ExpressionAttributeFixture, CombinationsOfWideInputsFindEachOther) {
  MakeTable(300);
  std::vector<std::string> refs;
  for (const int32_t used : {10, 7, 3, 11}) {
    auto* input = Table->AddAttribute(std::make_unique<TWideAttribute>("W" + std::to_string(used), 70000, used), false, false);
    refs.push_back(AttributeReferenceText(*input, true, 'A'));
  }
  TAttributeExpression* four =
      Expr(refs[0] + " + " + refs[1] + " * 100 + " + refs[2] + " * 10000 + " + refs[3] + " * 1000000", "Four");
  TAttributeExpression* three = Expr(refs[0] + " + " + refs[1] + " * 100 + " + refs[3] + " * 1000000", "Three");
  for (TAttributeExpression* a : {four, three}) {
    SCOPED_TRACE(a->Name());
    EXPECT_THAT(Paths(a), ElementsAre("Calculate expression per unique value combination of less than 5 input attributes"));
    for (int32_t r = 0; r < 300; ++r) {
      const int64_t expected = r % 10 + (r % 7) * 100 + (a == four ? (r % 3) * 10000 : 0) + (r % 11) * 1000000;
      ASSERT_EQ(a->ValueStringOfRecord(r), std::to_string(expected)) << r;
    }
  }
  EXPECT_EQ(four->UniqueValueCount(), 300);
  EXPECT_EQ(three->UniqueValueCount(), 300);
}

// Thousands of unique numbers, negative and positive, come out in ascending order, and every record
// keeps its own value.
TEST_F(ExpressionAttributeFixture, ManyUniqueNumbersSortAscending) {
  constexpr int32_t n = 9000;
  MakeTable(n);
  AddPlainAttribute(Table, "I", adtInteger, Column(n, [](int32_t r) { return (r * 7919) % n; }));
  const struct {
    const char* Text;
    double Factor;
  } cases[] = {{" - 4500", 1.0}, {" * 0.25 - 1125", 0.25}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TAttributeExpression* a = Expr(Ref("I") + c.Text, std::string("E") + c.Text);
    a->EnsureInitialized();
    ASSERT_EQ(a->UniqueValueCount(), n);
    for (int32_t v = 1; v < n; ++v) ASSERT_LT(a->NumericValue(v - 1), a->NumericValue(v)) << v;
    for (int32_t r = 0; r < n; ++r)
      ASSERT_EQ(a->NumericValue(a->ValueIndexOfRecord(r)), ((r * 7919) % n - 4500) * c.Factor) << r;
  }
}

// uid of a reference is a constant text, so the attribute it names is found while evaluating.
TEST_F(ExpressionAttributeFixture, AnAttributeNamedByItsUIDIsReadOnEveryRecord) {
  MakeTable(3);
  AddPlainAttribute(Table, "B", adtString, {"x", "y", "x"});
  EXPECT_THAT(RecordTexts(*Expr("unsortedindex(uid(" + Ref("B") + "))")), ElementsAre("0", "1", "0"));
}

// The record number reads no attribute, yet differs on every record; so do the expressions around it.
TEST_F(ExpressionAttributeFixture, RownumberIsEvaluatedOnEveryRecord) {
  MakeTable(4);
  EXPECT_THAT(RecordTexts(*Expr("rownumber")), ElementsAre("0", "1", "2", "3"));
  EXPECT_THAT(RecordTexts(*Expr("rownumber * 2 + 1", "F")), ElementsAre("1", "3", "5", "7"));
}

TEST_F(ExpressionAttributeFixture, AnEmptyTableOnlyDeterminesTheType) {
  MakeTable(0);
  AddPlainAttribute(Table, "A", adtDouble, {});
  TAttributeExpression* a = Expr(Ref("A") + " * 2");
  EXPECT_THAT(Paths(a), IsEmpty());
  EXPECT_EQ(a->UniqueValueCount(), 0);
  EXPECT_EQ(a->DataType(), adtDouble);
}

// A NaN equals nothing: every NaN result is a value of its own, after the numbers.
TEST_F(ExpressionAttributeFixture, EveryNaNResultIsAValueOfItsOwn) {
  MakeTable(2000);
  std::vector<std::string> values;
  for (int32_t r = 0; r < 2000; ++r) values.push_back(r % 2 == 0 ? std::to_string(r) : "NaN");
  AddPlainAttribute(Table, "A", adtDouble, values);
  TAttributeExpression* a = Expr(Ref("A") + " * 2");
  a->EnsureInitialized();
  EXPECT_EQ(a->UniqueValueCount(), 2000);
  EXPECT_NE(a->ValueIndexOfRecord(1), a->ValueIndexOfRecord(3));
  EXPECT_EQ(a->ValueStringOfRecord(1), "nan");
  EXPECT_EQ(a->ValueStringOfRecord(3), "nan");
  EXPECT_GE(a->ValueIndexOfRecord(1), 1000);
}

// The same among thousands of unique numbers, negative ones and zero among them: the numbers ascend,
// and the NaNs follow them, one value each.
TEST_F(ExpressionAttributeFixture, NaNsAmongManyUniqueNumbersFollowAllNumbers) {
  constexpr int32_t n = 10000;
  MakeTable(n);
  std::vector<std::string> values;
  for (int32_t r = 0; r < n; ++r) values.push_back(r % 2 == 0 ? std::to_string(2500 - r) : "NaN");
  AddPlainAttribute(Table, "A", adtDouble, values);
  TAttributeExpression* a = Expr(Ref("A") + " * 2");
  a->EnsureInitialized();
  ASSERT_EQ(a->UniqueValueCount(), n);
  for (int32_t v = 1; v < n / 2; ++v) ASSERT_LT(a->NumericValue(v - 1), a->NumericValue(v)) << v;
  for (int32_t v = n / 2; v < n; ++v) ASSERT_TRUE(std::isnan(a->NumericValue(v))) << v;
  EXPECT_GE(a->ValueIndexOfRecord(1), n / 2);
  EXPECT_NE(a->ValueIndexOfRecord(1), a->ValueIndexOfRecord(n - 1));
  EXPECT_EQ(a->ValueStringOfRecord(1), "nan");
  EXPECT_EQ(a->NumericValue(a->ValueIndexOfRecord(2500)), 0.0);
  EXPECT_EQ(a->NumericValue(a->ValueIndexOfRecord(n - 2)), -2.0 * (n - 2 - 2500));
}

struct TErrorCase {
  const char* Name;
  // Over the integer attributes "N" (0 to 3) and "Zero", the texts "S" and the JSON texts "J" (records 0
  // and 3 are no JSON), through their references.
  std::string (*Text)(const std::function<std::string(const std::string&)>& ref);
  // The fatal error, or "" for none.
  const char* Fatal;
  // The warning texts that the attribute keeps.
  std::vector<std::string> Warnings;
  // The value indexes of the four records, when it initializes.
  std::vector<int32_t> Values;
};

class ExpressionAttributeErrors : public ExpressionAttributeFixture, public testing::WithParamInterface<TErrorCase> {};

TEST_P(ExpressionAttributeErrors, FailOrWarnAsTheyShould) {
  const TErrorCase& c = GetParam();
  MakeTable(4);
  AddPlainAttribute(Table, "N", adtInteger, {"0", "1", "2", "3"});
  AddPlainAttribute(Table, "Zero", adtInteger, {"0", "0", "0", "0"});
  AddPlainAttribute(Table, "S", adtString, {"x", "1", "2", "y"});
  AddPlainAttribute(Table, "J", adtString, {"x", "[\"a\"]", "[\"b\"]", "y"});
  TAttributeExpression* a = Expr(c.Text([this](const std::string& name) { return Ref(name); }));
  a->EnsureInitialized();
  if (*c.Fatal != '\0') {
    EXPECT_THAT(a->FFatalErrors, ElementsAre(HasSubstr(c.Fatal)));
  } else {
    EXPECT_THAT(a->FFatalErrors, IsEmpty());
    EXPECT_EQ(a->UniqueValueOfDataRecords(), c.Values);
  }
  EXPECT_EQ(Messages(a->Warnings), c.Warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExpressionAttributeErrors,
    testing::Values(
        TErrorCase{"CompileError", [](const auto&) { return std::string("1 +"); }, "Expression expected.", {}, {}},
        TErrorCase{"UnknownReference",
                   [](const auto&) { return MakeReferenceText(TUID(0x77, 0x77), "Gone", 'A'); },
                   "Attribute unknown: Gone",
                   {},
                   {}},
        TErrorCase{"Scope", [](const auto&) { return std::string("self"); }, "Cannot be 'scope' typed", {}, {}},
        TErrorCase{"FailsOnEveryProbe",
                   [](const auto& ref) { return "jsontolist('{' + " + ref("J") + ", 0)"; },
                   "Invalid json: {",
                   {},
                   {}},
        // Record 0 fails the first probe, record 1 passes the second; records 0 and 3 then have the
        // error value and their errors are warnings.
        TErrorCase{"FailsOnTheFirstProbeOnly",
                   [](const auto& ref) { return "jsontolist(" + ref("J") + ", 0)"; },
                   "",
                   {"Invalid json: x", "Invalid json: y"},
                   {ErrorValueIndex, 0, 1, ErrorValueIndex}},
        // An integer division by zero is no expression error: the record gets the error value.
        TErrorCase{"DivisionByZero",
                   [](const auto& ref) { return "6 div " + ref("N"); },
                   "",
                   {"Intdiv is not defined when y = 0."},
                   {ErrorValueIndex, 2, 1, 0}},
        // A failed cast is no expression error: its records get the error value and the cast says why.
        TErrorCase{"FailedCast",
                   [](const auto& ref) { return "integer(" + ref("S") + ")"; },
                   "",
                   {"Unable to cast the string value \"x\" into an integer."},
                   {ErrorValueIndex, 0, 1, ErrorValueIndex}}),
    [](const auto& row) { return std::string(row.param.Name); });

// A reference to another table's attribute fails the computation: every record shows the error, and
// nothing reads the other table's records by this table's record numbers.
TEST_F(ExpressionAttributeFixture, AReferenceIntoAnotherTableFailsTheComputation) {
  MakeTable(3);
  TTable* other = AddTestTable("U", TUID::CreateUnique(), 50);
  TAttributePlain* far = AddPlainAttribute(other, "F", adtInteger, Column(50, [](int32_t r) { return r; }));
  TAttributeExpression* a = Expr(AttributeReferenceText(*far, true, 'A') + " + 1");
  a->EnsureInitialized();
  EXPECT_THAT(a->FFatalErrors, ElementsAre(HasSubstr("in the wrong table")));
  EXPECT_EQ(a->UniqueValueOfDataRecords(), std::vector<int32_t>(3, ErrorValueIndex));
}

TEST_F(ExpressionAttributeFixture, ACancelInTheRecordLoopShowsUserCancelled) {
  MakeTable(500);
  Table->AddAttribute(std::make_unique<TCancellingInput>(nullptr, "A", adtInteger,
                                                         Column(500, [](int32_t r) { return r; })),
                      false, false);
  TAttributeExpression* a = Expr(Ref("A") + " * 2");
  a->EnsureInitialized();
  SetCancelRequest(false);
  EXPECT_TRUE(a->CancelledInitializing());
  EXPECT_THAT(a->TTableItem::ErrorText(), ElementsAre(HasSubstr("User cancelled")));
  EXPECT_THAT(a->ValueStringOfRecord(499), HasSubstr("User cancelled"));
}

TEST_F(ExpressionAttributeFixture, InvariantsHoldOnlyWhenTrueForEveryRecord) {
  MakeTable(3);
  AddPlainAttribute(Table, "N", adtInteger, {"1", "2", "3"});
  TAttributeExpression* holds = Expr(Ref("N") + " > 0", "Holds");
  TAttributeExpression* fails = Expr(Ref("N") + " > 1", "Fails");
  EXPECT_TRUE(holds->InvariantHolds(false));
  EXPECT_TRUE(holds->InvariantHolds(true));
  EXPECT_FALSE(fails->InvariantHolds(true));
}

const TLoadSave CacheSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
const TLoadSave CacheLoad(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);

// The cache keeps the values, the warnings and the result's display settings.
TEST_F(ExpressionAttributeFixture, AttributeCacheRoundTrip) {
  MakeTable(4);
  AddPlainAttribute(Table, "J", adtString, {"x", "[\"a\"]", "[\"b\"]", "[\"a\"]"});
  TAttributeExpression* a = Expr("jsontolist(" + Ref("J") + ", 0)");
  a->EnsureInitialized();
  TChunkedMemoryStream stream;
  a->tofromAttrCacheChecked(CacheSave, &stream);
  TAttributeExpression* copy = Expr(a->Expression(), "Copy");
  stream.Seek(0, soBeginning);
  ASSERT_TRUE(copy->TryTofromAttrCache(CacheLoad, &stream));
  EXPECT_EQ(copy->UniqueValueOfDataRecords(), (std::vector<int32_t>{ErrorValueIndex, 0, 1, 0}));
  EXPECT_EQ(copy->UniqueValuesString.Get(1), "b");
  EXPECT_EQ(Messages(copy->Warnings), std::vector<std::string>{"Invalid json: x"});
  stream.Seek(0, soBeginning);
  const TLoadSave old(lseLoadBinary, TVersionSet(MajorExpressionAttrCache - 1, {}), TVersionSet(0, {}));
  EXPECT_EQ(lu_test::ErrorText<TLoadAttrCacheException>([&] { copy->tofromAttrCacheChecked(old, &stream); }),
            "cache too old");
}

struct TCacheMutation {
  const char* Name;
  void (*Mutate)(TAttribute& a);
  const char* Message;
};

class AttributeCacheMutations : public ExpressionAttributeFixture,
                                public testing::WithParamInterface<TCacheMutation> {};

// A record whose counts or value indexes do not fit its stores is refused as a cache miss, before any
// read could go past a store's end.
TEST_P(AttributeCacheMutations, AreCacheMisses) {
  MakeTable(3);
  AddPlainAttribute(Table, "N", adtInteger, {"1", "2", "1"});
  TAttributeExpression* a = Expr(Ref("N") + " * 2");
  a->EnsureInitialized();
  GetParam().Mutate(*a);
  TChunkedMemoryStream stream;
  a->tofromAttrCacheChecked(CacheSave, &stream);
  TAttributeExpression* copy = Expr(a->Expression(), "Copy");
  stream.Seek(0, soBeginning);
  EXPECT_EQ(lu_test::ErrorText<TLoadAttrCacheException>([&] { copy->tofromAttrCacheChecked(CacheLoad, &stream); }),
            GetParam().Message);
  stream.Seek(0, soBeginning);
  EXPECT_FALSE(copy->TryTofromAttrCache(CacheLoad, &stream));
}

INSTANTIATE_TEST_SUITE_P(
    Fields, AttributeCacheMutations,
    testing::Values(
        TCacheMutation{"CountAboveStored", [](TAttribute& a) { a.FUniqueValueCount = 3; },
                       "Damaged attribute cache: 3 unique values of 2 stored"},
        TCacheMutation{"NegativeCount", [](TAttribute& a) { a.FUniqueValueCount = -1; },
                       "Damaged attribute cache: -1 unique values of 2 stored"},
        TCacheMutation{"IndexAboveCount",
                       [](TAttribute& a) {
                         a.UniqueValueOfDataRecord.SetBitsFor(100);
                         a.UniqueValueOfDataRecord.Set(1, 9);
                       },
                       "Damaged attribute cache: value index 9 of record 1"}),
    [](const auto& row) { return std::string(row.param.Name); });

struct TInvariantKeys {
  const char* Name;
  int32_t Major;
  int32_t Minor;
  const char* Xml;
  TInvariantType Expected;
};

class ExpressionAttributeInvariantKeys : public ExpressionAttributeFixture,
                                         public testing::WithParamInterface<TInvariantKeys> {};

TEST_P(ExpressionAttributeInvariantKeys, ReadAsTheirVersionWroteThem) {
  const TInvariantKeys& c = GetParam();
  TAttributeExpression::TSettings settings;
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr node = document->DocumentElementByName("root");
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"IsInvariant", "true"}, {"ErrorInvariant", std::string(c.Xml)}, {"InvariantType", std::string(c.Xml)}}) {
    node->AddChild(key, lutString)->SetValue(value);
  }
  settings.tofromXML(TLoadSave(lseLoadXML, TVersionSet(c.Major, {}), TVersionSet(c.Minor, {})), node);
  EXPECT_EQ(settings.InvariantType, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, ExpressionAttributeInvariantKeys,
                         testing::Values(TInvariantKeys{"OldWarning", 129, 0, "false", itWarning},
                                         TInvariantKeys{"OldError", 129, 0, "true", itError},
                                         TInvariantKeys{"InfoBecomesWarning", 130, 147, "1", itWarning},
                                         TInvariantKeys{"InfoStays", 130, 148, "1", itInfoBackwardCompat},
                                         TInvariantKeys{"Error", 130, 148, "3", itError}),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
