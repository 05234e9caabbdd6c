#include "attributes/UAttribute.h"

#include "AttributeTesting.h"
#include "ErrorText.h"
#include "Palette/UPalette.h"
#include "rendering/UIcon.h"
#include "storage/UChunkedMemoryStream.h"
#include "storage/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using attribute_test::AttributeFixture;
using lu_test::AssertionLine;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

std::vector<std::string> Texts(const TAttribute& a) {
  std::vector<std::string> texts;
  for (int32_t v = 0; v < a.UniqueValueCount(); ++v) texts.push_back(a.ValueToString(v, StandardFormatSettings, false));
  return texts;
}

std::vector<int32_t> Indexes(const TAttribute& a) { return a.UniqueValueOfDataRecords(); }

struct TConversionCase {
  const char* Name;
  TAttributeDataType Type;
  std::vector<std::string> Values;
  // The unique values in order, as stored texts.
  std::vector<std::string> Sorted;
  // The numbers of the unique values.
  std::vector<double> Numbers;
};

class AttributeConversions : public AttributeFixture, public testing::WithParamInterface<TConversionCase> {};

// Values given as stored texts sort, read back as the same texts, and find their own index again.
TEST_P(AttributeConversions, TextsNumbersAndIndexesAgree) {
  const TConversionCase& c = GetParam();
  TAttributePlain* a = Plain(c.Type, c.Values);
  EXPECT_THAT(Texts(*a), ElementsAreArray(c.Sorted));
  ASSERT_EQ(a->UniqueValueCount(), static_cast<int32_t>(c.Numbers.size()));
  for (int32_t v = 0; v < a->UniqueValueCount(); ++v) {
    EXPECT_DOUBLE_EQ(a->NumericValue(v), c.Numbers[static_cast<size_t>(v)]) << v;
    EXPECT_EQ(a->StringToValueIndex(c.Sorted[static_cast<size_t>(v)], maClosest), v) << c.Sorted[v];
    EXPECT_EQ(a->StringToValueIndexExact(c.Sorted[static_cast<size_t>(v)]), v);
    if (c.Type != adtString) {
      EXPECT_EQ(a->DoubleToValueIndex(c.Numbers[static_cast<size_t>(v)], maClosest), v);
    }
  }
  for (size_t r = 0; r < c.Values.size(); ++r) {
    EXPECT_EQ(a->ValueStringOfRecord(static_cast<int32_t>(r), StandardFormatSettings), c.Values[r]) << r;
  }
  EXPECT_EQ(a->MinValue(), c.Numbers.empty() || c.Type == adtString ? 0.0 : c.Numbers.front());
  EXPECT_EQ(a->MaxValue(), c.Numbers.empty() || c.Type == adtString ? 0.0 : c.Numbers.back());
}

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

TEST_F(AttributeFixture, RecordsPointIntoTheSortedValues) {
  TAttributePlain* a = Plain(adtInteger, {"30", "10", "", "x", "20", "10"});
  EXPECT_THAT(Indexes(*a), ElementsAre(2, 0, EmptyValueIndex, ErrorValueIndex, 1, 0));
  EXPECT_EQ(a->ValueIndexOfRecord(-4), -1);
  EXPECT_EQ(a->ValueIndexesOfRecords({-1, 1, 4}), (std::vector<int32_t>{EmptyValueIndex, 0, 1}));
  EXPECT_THAT(AssertionLine([&] { a->ValueIndexOfRecord(6); }), HasSubstr("Assertion failed: false."));
}

// A computation that gives NaN on many records has one NaN value, after every number.
TEST_F(AttributeFixture, NaNOnManyRecordsIsOneValueSortedLast) {
  std::vector<std::string> values(500, "NaN");
  values[10] = "2";
  values[400] = "1";
  TAttributePlain* a = Plain(adtDouble, values);
  ASSERT_EQ(a->UniqueValueCount(), 3);
  EXPECT_EQ(a->NumericValue(0), 1.0);
  EXPECT_EQ(a->NumericValue(1), 2.0);
  EXPECT_TRUE(std::isnan(a->NumericValue(2)));
  EXPECT_EQ(a->ValueIndexOfRecord(0), 2);
  EXPECT_EQ(a->ValueIndexOfRecord(499), 2);
  EXPECT_EQ(a->ValueIndexOfRecord(10), 1);
  EXPECT_EQ(a->DoubleToValueIndex(std::nan(""), maClosest), 2);
}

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
  MakeTable(0);
  TAttributePlain* a = Plain(adtDouble, {});
  EXPECT_EQ(a->DoubleToValueIndex(1, luFirstViAboveUnclamped), 0);
  EXPECT_EQ(a->DoubleToValueIndex(1, maClosest), -1);
  EXPECT_EQ(a->MinValue(), 0.0);
}

TEST_F(AttributeFixture, BooleanWithOneStoredValue) {
  TAttributePlain* a = Plain(adtBoolean, {"True"});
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
  EXPECT_EQ(a->ValueToString(1, StandardFormatSettings, false), "");
  EXPECT_THAT(AssertionLine([&] { a->ValueToDisplayString(1, TDisplaySettings()); }),
              HasSubstr("Assertion failed: V.Index < FUniqueValueCount."));
  // The texts of the empty value and of the error find their special indexes.
  EXPECT_EQ(a->StringToValueIndex("", maClosest), EmptyValueIndex);
  EXPECT_EQ(a->StringToValueIndex("Error", maClosest), ErrorValueIndex);
}

TEST_F(AttributeFixture, GlobalTableAnswersEveryRecordWithRecordZero) {
  TTable* global = DataSet.GetGlobalTable();
  TAttributePlain* a = attribute_test::AddPlainAttribute(global, "G", adtInteger, {"7"});
  EXPECT_EQ(a->ValueIndexOfRecord(5), 0);
  EXPECT_EQ(a->NumericValueOfRecord(3), 7.0);
}

TEST_F(AttributeFixture, PaletteMidPoints) {
  TAttributePlain* a = Plain(adtInteger, {"10", "20", "30", "40"});
  TColorPalette palette;
  palette.SetType(ptDiv);
  palette.Diverging.ValueCount = 4;
  a->ApplyPaletteMidPoint(palette, mtMedian, nullptr);
  EXPECT_DOUBLE_EQ(palette.Diverging.MidPoint, a->RelativeValue(25));
  a->ApplyPaletteMidPoint(palette, mtMean, nullptr);
  EXPECT_DOUBLE_EQ(palette.Diverging.MidPoint, a->RelativeValue(25));
  EXPECT_EQ(palette.Diverging.MidPointType, mtMean);
}

// Values above the range get the top colour, continuous palette or not.
TEST_F(AttributeFixture, ValuesAboveTheRangeAreAtTheTop) {
  TAttributePlain* a = Plain(adtInteger, {"10", "20", "30", "40"});
  ASSERT_TRUE(a->PaletteFlag());
  EXPECT_EQ(a->RelativeValue(40), 1.0);
  TColorPalette palette;
  EXPECT_EQ(palette.ColorAtPosition(a->RelativeValue(99)), palette.ColorAtPosition(1.0));
  TPaletteSettings discrete;
  discrete.SetByUser = true;
  discrete.Continuous = false;
  a->SetPalette(discrete);
  ASSERT_FALSE(a->PaletteFlag());
  EXPECT_EQ(a->RelativeValue(15), 0.5 / 3);
  EXPECT_EQ(a->RelativeValue(40), 1.0);
  EXPECT_EQ(a->RelativeValue(99), 1.0);
  EXPECT_EQ(a->RelativeValue(5), 0.0);
  palette.Sequential.ValueCount = 4;
  EXPECT_EQ(palette.ColorOfIndex(9), palette.ColorOfIndex(3));
}

// An attribute whose records all hold no value has all-zero frequencies: the middle, no index -1.
TEST_F(AttributeFixture, AllZeroFrequenciesGiveTheMiddle) {
  TAttributePlain* source = Plain(adtInteger, {"", ""}, "Source");
  TAttributePlain* a = Plain(adtInteger, {"1", "2"});
  for (const TMidPointType type : {TMidPointType(mtMedian), TMidPointType(mtMean)}) {
    TColorPalette palette;
    palette.SetType(ptDiv);
    palette.Diverging.ValueCount = 2;
    palette.Diverging.MidPoint = 0.9;
    a->ApplyPaletteMidPoint(palette, type, source);
    EXPECT_EQ(palette.Diverging.MidPoint, 0.5);
  }
}

TEST_F(AttributeFixture, AttributeCacheRoundTrip) {
  TAttributePlain* a = Plain(adtString, {"b", "a", "", "b"});
  a->EnsureInitialized();
  TChunkedMemoryStream stream;
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  a->tofromAttrCache(save, stream);
  TAttributePlain copy(Table, "Copy", adtInteger, {});
  stream.Seek(0, soBeginning);
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  copy.tofromAttrCache(load, stream);
  EXPECT_EQ(copy.FDataType, adtString);
  EXPECT_EQ(copy.FUniqueValueCount, 2);
  EXPECT_EQ(copy.UniqueValuesString.Get(1), "b");
  EXPECT_EQ(copy.UniqueValueOfDataRecord.Get(2), EmptyValueIndex);
  EXPECT_EQ(copy.UniqueValueOfDataRecord.Get(3), 1);
}

TEST_F(AttributeFixture, DamagedAttributeCacheIsRefused) {
  TChunkedMemoryStream stream;
  int32_t type = 99;
  stream.WriteBuffer(&type, 4);
  stream.Seek(0, soBeginning);
  TAttributePlain copy(nullptr, "Copy", adtInteger, {});
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { copy.tofromAttrCache(load, stream); }), "Stream Read Error");
}

TEST_F(AttributeFixture, OutputHashFollowsValues) {
  TAttributePlain* a = Plain(adtInteger, {"1", "2"}, "A");
  TAttributePlain* b = Plain(adtInteger, {"1", "2"}, "B");
  TAttributePlain* c = Plain(adtInteger, {"1", "3"}, "C");
  const luhash_t ha = a->OutputHash();
  EXPECT_FALSE(HashIsEmpty(ha));
  EXPECT_NE(ha, c->OutputHash());
  b->FColumnWidth = 7;
  b->DeInitialize("test");
  EXPECT_NE(b->OutputHash(), c->OutputHash());
}

TEST_F(AttributeFixture, PicturesComeFromTheTextsOrThePlaceholder) {
  TAttributePlain* a = Plain(adtString, {"not a picture", ""});
  a->FHasPasfotos = true;
  a->DeInitialize("pictures");
  const TIcon* placeholder = a->GetValuePicture(-1);
  ASSERT_NE(placeholder, nullptr);
  EXPECT_FALSE(placeholder->Empty());
  EXPECT_EQ(a->GetValuePicture(5), placeholder);
  const TIcon* undecodable = a->GetValuePicture(0);
  ASSERT_NE(undecodable, nullptr);
  EXPECT_TRUE(undecodable->Empty());
  a->FHasPasfotos = false;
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
  EXPECT_EQ(a->UniqueValueCount(), 0);
  EXPECT_EQ(a->UniqueValuesString.Count(), 1u);
}

TEST_F(AttributeFixture, SetDataTypeDeInitializes) {
  TAttributePlain* a = Plain(adtInteger, {"1"});
  a->EnsureInitialized();
  a->SetDataType(adtInteger);
  EXPECT_TRUE(a->Initialized());
  a->SetDataType(adtDouble);
  EXPECT_FALSE(a->Initialized());
}

}  // namespace
