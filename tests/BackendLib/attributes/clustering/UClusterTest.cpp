/*
 * Checks three kinds of value category: a list of strings, a range with two bounds and a
 * catch-all. The first tests build a category by hand and ask for its name, its parsed bounds and
 * its membership. The tests with an input attribute turn a text into a value index and ask
 * ContainsValueIndex, where negative special indexes and letter case also count. The storage tests
 * pass a category through tofromXML in a save mode and read the resulting node tree into a new
 * object with the matching load mode, so one method serves both directions.
 */
#include "attributes/clustering/UCluster.h"

#include "UStreams.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "model/UIcon.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using testing::HasSubstr;

const TFormatSettings& Standard = StandardFormatSettings;

TEST(ValueCategories, NewCategoriesOfEachKindStartWithTheirNameAndColour) {
  const struct {
    std::unique_ptr<TCluster> Cluster;
    const char* Kind;
    const char* Name;
    uint32_t Color;
    bool Rest;
  } rows[] = {{std::make_unique<TStringsTypeCluster>(), "StringsTypeCluster", "New value category", 0xFFFFFF00, false},
              {std::make_unique<TRangeTypeCluster>(), "RangeTypeCluster", "New range category", 0xFFFF0000, false},
              {std::make_unique<TOtherTypeCluster>(), "OtherTypeCluster", "Not defined", 0xFFFFFFFF, true}};
  for (const auto& row : rows) {
    // A new category carries the shared temporary identity, so two new ones compare equal by FUID
    // until each is given its own.
    EXPECT_EQ(row.Cluster->FUID, TUID::TempId()) << row.Kind;
    EXPECT_EQ(row.Cluster->GetName(adtString, Standard), row.Name) << row.Kind;
    // With GenerateName off, the name checked above is a stored text. It does not follow the
    // values until SetSingleValue or SetName turns generation on.
    EXPECT_FALSE(row.Cluster->GenerateName) << row.Kind;
    EXPECT_EQ(row.Cluster->Color.Color, row.Color) << row.Kind;
    EXPECT_EQ(row.Cluster->Color.Type, cmCustom) << row.Kind;
    EXPECT_EQ(row.Cluster->IsRest, row.Rest) << row.Kind;
    EXPECT_TRUE(row.Cluster->Open) << row.Kind;
    EXPECT_EQ(ClusterTypeNameOf(*row.Cluster), row.Kind);
    EXPECT_EQ(CreateClusterByTypeName(row.Kind)->ClusterType(), row.Cluster->ClusterType());
  }
  // The comparison fixes the order of the registered names as well as the set, so a fourth kind or
  // another order fails here.
  EXPECT_EQ(ClusterRegistry().Names(),
            (std::vector<std::string>{"StringsTypeCluster", "RangeTypeCluster", "OtherTypeCluster"}));
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([] { CreateClusterByTypeName("CategoryExpression"); }),
            "Unknown TypeName: CategoryExpression, application too new/old?");
}

TEST(ValueCategories, GeneratedNamesFollowTheValues) {
  TStringsTypeCluster values;
  // SetSingleValue also switches to a generated name: one string names the category itself, and a
  // second string turns the name into the fixed "Multi-String Cluster".
  values.SetSingleValue("New Value");
  EXPECT_TRUE(values.GenerateName);
  EXPECT_EQ(values.GetName(adtString, Standard), "New Value");
  values.FUniqueStringsInCluster.Add("Other");
  EXPECT_EQ(values.GetName(adtString, Standard), "Multi-String Cluster");
  values.SetName("Mine", adtString, Standard);
  EXPECT_FALSE(values.GenerateName);
  EXPECT_EQ(values.GetName(adtString, Standard), "Mine");
  // SetName compares the typed text with the generated name. When they are equal it clears Name
  // and turns generation back on, so the name goes on following the values instead of freezing at
  // this text.
  values.SetName("Multi-String Cluster", adtString, Standard);
  EXPECT_TRUE(values.GenerateName) << "typing the generated name keeps it generated";
  EXPECT_EQ(values.Name, "");
  EXPECT_THAT(lu_test::AssertionLine([&] { values.GetName(adtUnknown, Standard); }), HasSubstr("At != adtUnknown"));
}

TEST(ValueCategories, RangeNamesByBounds) {
  // For whole numbers, bounds one apart give the lower bound alone, so 10 and 11 become "10". An
  // empty bound leaves a one-sided name, and two empty bounds leave an empty one.
  const struct {
    const char* Min;
    const char* Max;
    const char* Name;
  } rows[] = {{"10", "20", "10 - 20"}, {"10", "11", "10"}, {"", "20", "< 20"}, {"10", "", ">= 10"}, {"", "", ""}};
  for (const auto& row : rows) {
    TRangeTypeCluster range;
    range.SetMinText(row.Min);
    range.SetMaxText(row.Max);
    EXPECT_EQ(range.DefaultName(adtInteger, Standard), row.Name) << row.Min << ".." << row.Max;
  }
  TRangeTypeCluster doubles;
  doubles.SetMinText("10");
  doubles.SetMaxText("11");
  EXPECT_EQ(doubles.DefaultName(adtDouble, Standard), "10 - 11") << "only whole numbers name their one value";
}

TEST(ValueCategories, BoundTextsCarryTheirExclusiveMarks) {
  TRangeTypeCluster range;
  // The setter splits the text: "<20" becomes the bound "20" with UseLessThan on. SetMinText does
  // the same with ">" and UseGreaterThan.
  range.SetMaxText("<20");
  EXPECT_TRUE(range.UseLessThan);
  EXPECT_EQ(range.FMax, "20");
  // A lone "<" has no bound after it, so it is kept as the bound text itself, and the flag that
  // "<20" had set goes off again.
  range.SetMaxText("<");
  EXPECT_FALSE(range.UseLessThan);
  EXPECT_EQ(range.FMax, "<");
  range.SetMinText(">5");
  EXPECT_TRUE(range.UseGreaterThan);
  EXPECT_EQ(range.FMin, "5");
}

TEST(ValueCategories, RestCategoryTakesEverything) {
  TOtherTypeCluster rest;
  // The catch-all needs no input, so a null pointer is accepted here, and it takes even the
  // special index -4, which a range would refuse.
  EXPECT_TRUE(rest.ContainsNumber(-1e300));
  EXPECT_TRUE(rest.ContainsText("anything", nullptr, Standard));
  EXPECT_TRUE(rest.ContainsValueIndex(-4, nullptr));
  EXPECT_EQ(rest.TypeName(), "Other");
  EXPECT_EQ(rest.DefaultName(adtString, Standard), "");
}

class ValueCategoriesOfAnInput : public lu_test::AttributeFixture {};

TEST_F(ValueCategoriesOfAnInput, SpecialValuesAndLetterCase) {
  TAttributePlain* input = Plain(adtString, {"abc", "Def"});
  TStringsTypeCluster nulls;
  // Special values have negative indexes, and a category claims them through a marker text in its
  // list. The null marker takes -2, while the error marker takes -1, -3 and -4, so no special
  // index falls to both.
  nulls.FUniqueStringsInCluster.Add(NullClusterMarker);
  EXPECT_TRUE(nulls.ContainsValueIndex(-2, input));
  EXPECT_FALSE(nulls.ContainsValueIndex(-1, input));
  TStringsTypeCluster errors;
  errors.FUniqueStringsInCluster.Add(ErrorClusterMarker);
  for (const int32_t special : {-1, -3, -4}) EXPECT_TRUE(errors.ContainsValueIndex(special, input)) << special;
  EXPECT_FALSE(errors.ContainsValueIndex(-2, input));

  TStringsTypeCluster texts;
  texts.FUniqueStringsInCluster.Add("ABC");
  const int32_t abc = input->StringToValueIndexExact("abc");
  EXPECT_TRUE(texts.ContainsValueIndex(abc, input)) << "letter case is ignored by default";
  // The setting changes after "ABC" was added, so it must also apply to strings already in the
  // list.
  texts.SetCaseSensitive(true);
  EXPECT_FALSE(texts.ContainsValueIndex(abc, input));
}

// Numbers and value indexes follow one rule for every combination of the flags and of empty bounds.
TEST_F(ValueCategoriesOfAnInput, NumbersAndValueIndexesShareOneMembershipRule) {
  TAttributePlain* input = Plain(adtInteger, {"5", "10", "15", "20", "25"});
  // Two choices for each bound and each flag give 16 ranges. With five values each, that makes 80
  // checks by number and 80 by value index.
  for (const char* low : {"10", ""})
    for (const char* high : {"20", ""})
      for (const bool greater : {false, true})
        for (const bool less : {false, true}) {
          TRangeTypeCluster range;
          range.SetMinText(low);
          range.SetMaxText(high);
          // The flags are set after the texts because the text setters can change them, as
          // SetMaxText("<") does when it turns UseLessThan off.
          range.UseGreaterThan = greater;
          range.UseLessThan = less;
          for (const char* value : {"5", "10", "15", "20", "25"}) {
            const double number = std::stod(value);
            // The expected answer is worked out apart from the class. For low "10" and value 10,
            // the exclusive flag asks 10 > 10 and refuses, while without it 10 >= 10 accepts. An
            // empty bound passes whatever its flag says.
            const bool expected = (*low == 0 || (greater ? number > 10 : number >= 10)) &&
                                  (*high == 0 || (less ? number < 20 : number <= 20));
            const std::string row = std::string("[") + low + ", " + high + "] > " + (greater ? "1" : "0") + " < " +
                                    (less ? "1" : "0") + " value " + value;
            EXPECT_EQ(range.ContainsNumber(number), expected) << row;
            EXPECT_EQ(range.ContainsValueIndex(input->StringToValueIndexExact(value), input), expected) << row;
          }
        }
  TRangeTypeCluster unreadable;
  unreadable.SetMinText("ten");
  EXPECT_FALSE(unreadable.ContainsNumber(15)) << "a bound that does not read contains nothing";
}

TEST_F(ValueCategoriesOfAnInput, NumericRangesFollowTheirFlagsAndOpenBounds) {
  TAttributePlain* input = Plain(adtInteger, {"5", "10", "15", "20", "25"});
  auto contains = [&](TRangeTypeCluster& range, const char* value) {
    return range.ContainsValueIndex(input->StringToValueIndexExact(value), input);
  };
  TRangeTypeCluster range;
  range.SetMinText("10");
  range.SetMaxText("20");
  EXPECT_TRUE(contains(range, "10"));
  EXPECT_TRUE(contains(range, "20")) << "inclusive without the flag";
  range.SetMinText(">10");
  EXPECT_FALSE(contains(range, "10"));
  EXPECT_TRUE(contains(range, "15"));
  range.SetMaxText("");
  EXPECT_TRUE(contains(range, "25")) << "an empty upper bound is open";
  EXPECT_FALSE(range.ContainsValueIndex(-2, input)) << "special values are in no range";
  // By value index, a bound that does not read gets a fallback number, unlike in ContainsNumber.
  // The upper bound counts as 2 here, so 15 is outside, while the lower bound still reads as 10.
  range.SetMaxText("not a number");
  EXPECT_FALSE(contains(range, "15")) << "an upper bound that does not read is 2";
  EXPECT_EQ(range.LowerBound(input), 10);
  range.SetMinText("ten");
  range.SetMaxText("20");
  EXPECT_TRUE(contains(range, "5")) << "a lower bound that does not read is 0";
}

// A computed number that misses a bound by rounding alone (0.1 + 0.2 just above "0.3", 0.7 - 0.4 just
// below it) lies on that bound when the bound is inclusive, and outside it when it is exclusive.
TEST_F(ValueCategoriesOfAnInput, AnInclusiveBoundTakesANumberEqualWithinRounding) {
  const double above = 0.1 + 0.2;
  const double below = 0.7 - 0.4;
  // These two checks guard the premise. If the results did not lie on either side of 0.3, the rows
  // below would pass without testing any rounding.
  ASSERT_GT(above, 0.3);
  ASSERT_LT(below, 0.3);
  TAttributePlain* input = Plain(adtDouble, {"0.30000000000000004", "0.29999999999999993"});
  // A plain comparison finds 0.30000000000000004 <= 0.3 false, so the inclusive rows pass only
  // with a tolerance. The exclusive rows make sure that this tolerance does not let the same
  // numbers in when the bound itself is excluded.
  const struct {
    const char* Name;
    double Value;
    const char* Min;
    const char* Max;
    bool Greater;
    bool Less;
    bool Expected;
  } rows[] = {{"inclusive upper bound", above, "0", "0.3", false, false, true},
              {"exclusive upper bound", above, "0", "0.3", false, true, false},
              {"inclusive lower bound", below, "0.3", "1", false, false, true},
              {"exclusive lower bound", below, "0.3", "1", true, false, false}};
  for (const auto& row : rows) {
    // The values are stored in ascending order.
    const int32_t index = row.Value < 0.3 ? 0 : 1;
    // The stored text must read back as exactly the computed double, or the row would test a
    // different number.
    ASSERT_EQ(input->NumericValue(index), row.Value) << row.Name;
    TRangeTypeCluster range;
    range.SetMinText(row.Min);
    range.SetMaxText(row.Max);
    range.UseGreaterThan = row.Greater;
    range.UseLessThan = row.Less;
    EXPECT_EQ(range.ContainsValueIndex(index, input), row.Expected) << row.Name;
    EXPECT_EQ(range.ContainsNumber(row.Value), row.Expected) << row.Name << ", as a number";
  }
}

TEST(ValueCategories, CopiesKeepTheirOwnSeparatorAndNeedTheSameKind) {
  TRangeTypeCluster source;
  source.SetMinText(">1");
  source.SetMaxText("2");
  source.MinMaxSeparator = " to ";
  source.Number = 7;
  TRangeTypeCluster copy;
  // The separator is set before Assign so that a copy of the source's " to " would show.
  copy.MinMaxSeparator = " / ";
  copy.Assign(source);
  EXPECT_EQ(copy.FMin, "1");
  EXPECT_TRUE(copy.UseGreaterThan);
  EXPECT_EQ(copy.Number, 7);
  EXPECT_EQ(copy.MinMaxSeparator, " / ");
  EXPECT_EQ(copy.FUID, TUID::TempId()) << "the identity is not copied";
  TStringsTypeCluster values;
  EXPECT_THAT(lu_test::AssertionLine([&] { values.Assign(source); }), HasSubstr("r"));
}

class StoredValueCategories : public lu_test::TableSetFixture {};

// Writes the category into a new root node and returns that tree, for the JSON modes as well. The
// parameter is not const because the same tofromXML also loads. The data type is adtInteger
// whatever type the caller later loads with.
TBXMLNodePtr Saved(TCluster& cluster, TLoadSaveEnum mode) {
  TBXMLNodePtr node = MakeBXMLNode("root");
  cluster.tofromXML(CurrentLoadSave(mode), node, adtInteger, StandardFormatSettings);
  return node;
}

TEST_F(StoredValueCategories, EveryKindComesBackInXMLAndJSON) {
  // Naming std::pair in the first element fixes the type of the list, and the second pair of
  // braces follows it. Each save mode is read back by its own load mode.
  for (const auto& [save, load] : {std::pair{lseSaveXML, lseLoadXML}, {lseSaveJson, lseLoadJson}}) {
    TStringsTypeCluster values;
    values.FUID = TUID(1, 2);
    values.SetSingleValue("7");
    values.FUniqueStringsInCluster.Add("8");
    // Open starts as true, so only false shows that the value was really stored and read.
    values.Open = false;
    TStringsTypeCluster loadedValues;
    loadedValues.tofromXML(CurrentLoadSave(load), Saved(values, save), adtInteger, StandardFormatSettings);
    EXPECT_EQ(loadedValues.FUID, values.FUID);
    EXPECT_EQ(loadedValues.FUniqueStringsInCluster.Strings(), values.FUniqueStringsInCluster.Strings());
    EXPECT_EQ(loadedValues.GetName(adtInteger, Standard), "Multi-String Cluster");
    EXPECT_TRUE(loadedValues.GenerateName);
    EXPECT_FALSE(loadedValues.Open);

    TRangeTypeCluster range;
    range.SetMinText(">1");
    range.SetMaxText("5");
    range.SetName("Low", adtInteger, Standard);
    range.Color.Color = 0xFF123456;
    TRangeTypeCluster loadedRange;
    loadedRange.tofromXML(CurrentLoadSave(load), Saved(range, save), adtInteger, StandardFormatSettings);
    EXPECT_EQ(loadedRange.FMin, "1");
    EXPECT_EQ(loadedRange.FMax, "5");
    EXPECT_TRUE(loadedRange.UseGreaterThan);
    EXPECT_FALSE(loadedRange.GenerateName);
    EXPECT_EQ(loadedRange.GetName(adtInteger, Standard), "Low");
    EXPECT_EQ(loadedRange.Color.Color, 0xFF123456u);
  }
}

TEST_F(StoredValueCategories, IconsComeBackWithTheirPicture) {
  TStringsTypeCluster withIcon;
  withIcon.SetIcon(TIcon::FromBytes("picture bytes"));
  for (const auto& [save, load] : {std::pair{lseSaveXML, lseLoadXML}, {lseSaveJson, lseLoadJson}}) {
    TStringsTypeCluster loaded;
    loaded.tofromXML(CurrentLoadSave(load), Saved(withIcon, save), adtString, StandardFormatSettings);
    ASSERT_NE(loaded.Icon(), nullptr);
    EXPECT_EQ(loaded.Icon()->RawImage(), "picture bytes");
  }
  // Older documents kept the picture in the category's own element.
  const TBXMLNodePtr old = Saved(withIcon, lseSaveXML);
  // Rebuilds the old layout from a current one: the picture moves from IconImage into the
  // category's own element. Removing IconImage then leaves the old place as the only source, so
  // the load cannot pass by reading the new one.
  const TBXMLNodePtr element = old->FindChild("IconImage");
  ASSERT_TRUE(element);
  old->AddChild("RawImage")->SetValue(element->FindChild("RawImage")->Value());
  old->RemoveChild(element);
  TStringsTypeCluster loadedOld;
  loadedOld.tofromXML(lu_test::BeforeMajor(lseLoadXML, MajorClusterIconElement), old, adtString,
                      StandardFormatSettings);
  ASSERT_NE(loadedOld.Icon(), nullptr);
  EXPECT_EQ(loadedOld.Icon()->RawImage(), "picture bytes");
}

TEST_F(StoredValueCategories, RepeatedTextsLoadOnceAndOldDocumentsGetNewIdentities) {
  TStringsTypeCluster values;
  values.FUID = TUID(3, 4);
  values.SetSingleValue("a");
  const TBXMLNodePtr node = Saved(values, lseSaveXML);
  // Adds a second "a" to the saved list by hand. Loading must merge the two, since the strings of
  // a category are unique.
  node->FindChild("Strings")->AddChild("")->SetValue("a");
  TStringsTypeCluster loaded;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), node, adtString, StandardFormatSettings);
  EXPECT_EQ(loaded.FUniqueStringsInCluster.Count(), 1);
  EXPECT_EQ(loaded.FUID, TUID(3, 4));
  TStringsTypeCluster old1;
  TStringsTypeCluster old2;
  // The node does hold the identity (3, 4), but for a document before MinorStableClusterUIDs it is
  // not used. Each load makes a new identity, so two loads of the same old document cannot be
  // matched by FUID.
  old1.tofromXML(lu_test::BeforeMinor(lseLoadXML, MinorStableClusterUIDs), node, adtString, StandardFormatSettings);
  old2.tofromXML(lu_test::BeforeMinor(lseLoadXML, MinorStableClusterUIDs), node, adtString, StandardFormatSettings);
  EXPECT_NE(old1.FUID, TUID(3, 4));
  EXPECT_NE(old1.FUID, old2.FUID);
}

TEST_F(StoredValueCategories, TheMergeFormRefusesTheJSONModes) {
  TOtherTypeCluster rest;
  rest.FUID = TUID(5, 6);
  const TBXMLNodePtr node = MakeBXMLNode("root");
  // This overload takes neither data type nor format settings. It writes the identity as a UID
  // child, and in a JSON mode it stops at an assertion.
  rest.tofromXML(CurrentLoadSave(lseSaveXML), node);
  EXPECT_TRUE(node->FindChild("UID"));
  EXPECT_THAT(lu_test::AssertionLine([&] { rest.tofromXML(CurrentLoadSave(lseSaveJson), MakeBXMLNode("r")); }),
              HasSubstr("ToFrom.includesMajor(29) && !ToFrom.isJson()"));
}

}  // namespace
