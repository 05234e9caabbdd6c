/*
 * Checks how a map attribute sorts the records of an input attribute into named categories, and
 * how those categories are searched, stored, copied and edited. Tests write categories as short
 * strings, which Category turns into clusters and Map puts into a new map in the fixture's table.
 * Results come back as text: Membership gives a category name per record, and Listing prints the
 * categories in order, so that a string compare shows a wrong order, name or value. Position in
 * the category list matters throughout, because it serves as the value index and decides which of
 * two matching categories wins. The last test takes the same editor tasks through a web request,
 * where the map travels as JSON text and the table's own map stays as it was.
 */
#include "attributes/UAttributeMap.h"

#include "Palette/UPalette.h"

#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "lu/exception.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UTimings.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "tables/UTable.h"
#include "fixtures/weblive/WebLiveTesting.h"
#include "weblive/UWebLive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using testing::ElementsAreArray;
using testing::HasSubstr;

const TFormatSettings& Standard = StandardFormatSettings;

// Splits at the separator and keeps empty parts, since an empty part has a meaning in the short
// forms: "V::a" gives "V", "", "a", where the empty name asks for a generated one. An empty text
// gives no parts at all, not one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream stream(text);
  for (std::string part; std::getline(stream, part, separator);) parts.push_back(part);
  // getline yields nothing after a final separator, so the empty last part is added by hand.
  // Without it "R:High:20:" would give three parts, and Category would read past the end when it
  // takes the upper bound from parts[3].
  if (!text.empty() && text.back() == separator) parts.emplace_back();
  return parts;
}

// A category from its short form: "V:name:text|text" (values, an empty name is generated), "R:name:min:max"
// (range, max exclusive when it starts with '<'), "O:name" (rest).
std::unique_ptr<TCluster> Category(const std::string& shortForm) {
  // The form must not be empty, because parts[0] is read unchecked. A range needs its four parts,
  // even if a bound is left blank; a letter other than V or R gives a rest category.
  const std::vector<std::string> parts = Split(shortForm, ':');
  std::unique_ptr<TCluster> cluster;
  if (parts[0] == "V") {
    auto values = std::make_unique<TStringsTypeCluster>();
    // The values part may be missing or empty; Split then returns no texts and the category starts
    // without values.
    for (const std::string& text : Split(parts.size() > 2 ? parts[2] : "", '|')) values->FUniqueStringsInCluster.Add(text);
    cluster = std::move(values);
  } else if (parts[0] == "R") {
    auto range = std::make_unique<TRangeTypeCluster>();
    range->SetMinText(parts[2]);
    // The text goes in as written, with a leading '<' still on it, so it is the cluster that reads
    // "<10" as a bound that excludes 10.
    range->SetMaxText(parts[3]);
    cluster = std::move(range);
  } else {
    cluster = std::make_unique<TOtherTypeCluster>();
  }
  if (parts.size() > 1 && !parts[1].empty()) {
    // An explicit name also has to switch name generation off, so that the category keeps the
    // given name whatever values it holds.
    cluster->Name = parts[1];
    cluster->GenerateName = false;
  } else {
    cluster->SetGenerateName();
  }
  return cluster;
}

// Each category as "name[text,text]", "name(range)" or "name(rest)".
std::string Listing(TAttributeMap& map) {
  TClusterEngine& engine = map.ClusterEngine();
  std::string text;
  for (int32_t i = 0; i < engine.ClusterCount(); ++i) {
    TCluster* cluster = engine.Clusters(i);
    if (!text.empty()) text += " | ";
    // Asks for the shown name instead of reading the Name field, so a generated name appears too:
    // a category made from "V::a" is listed as "a", one made from "V::a|b" as "Multi-String
    // Cluster".
    text += cluster->GetName(adtString, Standard);
    if (auto* values = dynamic_cast<TStringsTypeCluster*>(cluster)) {
      text += "[";
      for (int32_t t = 0; t < values->FUniqueStringsInCluster.Count(); ++t)
        text += (t > 0 ? "," : "") + values->FUniqueStringsInCluster[t];
      text += "]";
    } else {
      // A range is listed without its bounds, and whatever is neither a value list nor a range
      // counts as the rest.
      text += cluster->ClusterType() == ctRangeTypeCluster ? "(range)" : "(rest)";
    }
  }
  return text;
}

class MapAttribute : public lu_test::AttributeFixture {
 protected:
  TAttributePlain* Input = nullptr;

  // Adds a map to the current table, which takes ownership; the returned pointer is for use only
  // and must not be deleted. A null input leaves the map without one, a case that several tests
  // need. The categories keep the order of the list, so the position in the list is the index that
  // tests expect later.
  TAttributeMap* Map(const std::vector<std::string>& categories, TTableItem* input) {
    auto* map = static_cast<TAttributeMap*>(
        Table->AddAttribute(std::make_unique<TAttributeMap>(nullptr), false, false));
    map->SetName("M");
    if (input != nullptr) map->ClusterEngine().SetInputAttribute(input);
    for (const std::string& form : categories) map->ClusterEngine().AddCluster(Category(form));
    return map;
  }
  // The category name of every record, "-" for the empty value.
  static std::vector<std::string> Membership(TAttributeMap& map) {
    std::vector<std::string> names;
    for (int32_t r = 0; r < map.Table()->DataCount(); ++r) {
      const int32_t v = map.ValueIndexOfRecord(r);
      // Negative indexes other than the empty one are written as numbers, so an unexpected error
      // index shows up in a failed comparison instead of being passed to ValueToString.
      names.push_back(v == EmptyValueIndex ? "-" : v < 0 ? std::to_string(v) : map.ValueToString(v, Standard));
    }
    return names;
  }
};

TEST_F(MapAttribute, RecordsFallIntoTheFirstCategoryThatHoldsTheirValue) {
  // The order of the list decides between values and ranges, but not for the rest: in LastRestWins
  // the leading R1 does not take "a", which A lists, and "d" goes to R2, the later of the two
  // rests. In SortedDisjointRanges an excluded upper bound hands the number on: 1 is outside r0 (0
  // to below 1) and falls into r1, while 6 is outside r5 and stays empty, as do -1 and NaN.
  const struct {
    const char* name;
    TAttributeDataType type;
    // One text per record; the size of this list also sets the record count of the row's table. In
    // an integer column "" gives the empty value and "zz" the error value.
    std::vector<std::string> values;
    std::vector<std::string> categories;
    bool caseSensitive;
    std::vector<std::string> expected;
  } rows[] = {
      {"FirstCategoryWins", adtString, {"a", "b", "c", "d"}, {"V:A:a|b", "V:B:b|c"}, false, {"A", "A", "B", "-"}},
      {"RestTakesTheUnlisted", adtString, {"a", "d"}, {"V:A:a|b", "V:B:b|c", "O:R"}, false, {"A", "R"}},
      {"LastRestWins", adtString, {"a", "d"}, {"O:R1", "V:A:a", "O:R2"}, false, {"A", "R2"}},
      {"CaseIgnoredByDefault", adtString, {"A", "b"}, {"V:L:a"}, false, {"L", "-"}},
      {"CaseSensitive", adtString, {"A", "a"}, {"V:L:a"}, true, {"-", "L"}},
      {"EmptyAndErrorMarkers",
       adtInteger,
       {"", "zz", "5", "6"},
       {"V:N:LU_N_u_l_l_Cluster_#10", "V:E:LU_E_r_r_o_r_Cluster_#10", "V:F:5"},
       false,
       {"N", "E", "F", "-"}},
      {"SpecialValuesWithoutMarkersGoToTheRest", adtInteger, {"", "zz", "5"}, {"V:F:5", "O:R"}, false, {"R", "R", "F"}},
      {"NullNamedCategoryLeavesRecordsEmpty", adtString, {"a", "b"}, {"V:LUNULL:a", "O:R"}, false, {"-", "R"}},
      {"RangeBeforeValueInListOrder", adtDouble, {"15", "25", "5"}, {"R:Teens:10:20", "V:V:15|25"}, false,
       {"Teens", "V", "-"}},
      {"ValueBeforeRangeInListOrder", adtDouble, {"15", "12"}, {"V:V:15", "R:Teens:10:20"}, false, {"V", "Teens"}},
      {"RestAmongRanges", adtDouble, {"15", "30", ""}, {"R:Teens:10:<20", "O:R"}, false, {"Teens", "R", "R"}},
      {"SortedDisjointRanges",
       adtDouble,
       {"0.5", "1", "2.5", "5.99", "6", "-1", "NaN"},
       {"R:r0:0:<1", "R:r1:1:<2", "R:r2:2:<3", "R:r3:3:<4", "R:r4:4:<5", "R:r5:5:<6"},
       false,
       {"r0", "r1", "r2", "r5", "-", "-", "-"}},
  };
  for (const auto& row : rows) {
    // The rows differ in their number of records, so a fresh table is made for each.
    MakeTable(static_cast<int32_t>(row.values.size()), row.name);
    TAttributePlain* input = lu_test::AddPlainAttribute(Table, "In", row.type, row.values);
    TAttributeMap* map = Map(row.categories, input);
    // The rule is set before Membership first asks for a record's category, so the records are
    // sorted by the row's rule.
    map->SetCaseSensitive(row.caseSensitive);
    EXPECT_THAT(Membership(*map), ElementsAreArray(row.expected)) << row.name;
    EXPECT_EQ(map->DataType(), adtString) << row.name;
    // Categories count as values even when no record falls into them: CaseSensitive,
    // SortedDisjointRanges and others have records left empty, yet the count is that of the listed
    // categories.
    EXPECT_EQ(map->UniqueValueCount(), static_cast<int32_t>(row.categories.size())) << row.name;
  }
}

// The search a map takes for its input's values, as its profile names it.
TEST_F(MapAttribute, EachCategoryLayoutTakesItsSearch) {
  // The layouts differ in small ways that change the search: ranges 0 to below 1 and 1 to below 2
  // can be searched as sorted, while 0 to 2 and 1 to 3 overlap, and a rest beside a range also
  // leads to the linear search.
  const struct {
    const char* name;
    // adtUnknown marks the row that runs without an input attribute.
    TAttributeDataType type;
    std::vector<std::string> categories;
    const char* path;
  } rows[] = {
      {"ValuesOnly", adtString, {"V:A:a", "O:R"}, "Calculate: hash"},
      {"SortedRanges", adtDouble, {"R:a:0:<1", "R:b:1:<2"}, "Calculate: non overlapping sorted ranges"},
      {"OverlappingRanges", adtDouble, {"R:a:0:2", "R:b:1:3"}, "Calculate: linear search"},
      {"RangesAndRest", adtDouble, {"R:a:0:<1", "O:R"}, "Calculate: linear search"},
      {"NoInput", adtUnknown, {"V:A:a"}, "Calculate: Map Attribute nil"},
  };
  for (const auto& row : rows) {
    MakeTable(1, row.name);
    TTableItem* input =
        row.type == adtUnknown ? nullptr : lu_test::AddPlainAttribute(Table, "In", row.type, {"1"});
    TAttributeMap* map = Map(row.categories, input);
    // The input is initialized before timing starts, so that its own steps do not land among the
    // events examined below.
    if (input != nullptr) input->EnsureInitialized();
    // The profile records while a timing run is on.
    Timings().Start();
    // The event list is shared by the whole process. It is emptied just before the map
    // initializes, so that the events read afterwards come from this row.
    ProfileTimingEvents().clear();
    map->EnsureInitialized();
    Timings().Stop({}, nullptr, false);
    Timings().Lines.clear();
    std::vector<std::string> steps;
    for (const TProfileTimingEvent& e : ProfileTimingEvents()) {
      // rfind with position 0 tests for a prefix: it matches only when the text begins with
      // "Calculate".
      if (e.Type == pttNext && e.SubActivity.rfind("Calculate", 0) == 0) steps.push_back(e.SubActivity);
    }
    // Cleared before the assertion, which leaves the test at once when it fails; the shared list
    // would otherwise keep this row's events for later tests.
    ProfileTimingEvents().clear();
    // Must stop the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(steps.empty()) << row.name;
    EXPECT_EQ(steps.back(), row.path) << row.name;
  }
}

TEST_F(MapAttribute, WithoutInputEveryRecordIsRestOrEmpty) {
  MakeTable(3);
  EXPECT_THAT(Membership(*Map({"V:A:a", "O:R"}, nullptr)), ElementsAreArray({"R", "R", "R"}));
  EXPECT_THAT(Membership(*Map({"V:A:a"}, nullptr)), ElementsAreArray({"-", "-", "-"}));
  // A rest named LUNULL does take the records, but that name turns their value into the empty one,
  // so the result looks the same as having no rest.
  EXPECT_THAT(Membership(*Map({"V:A:a", "O:LUNULL"}, nullptr)), ElementsAreArray({"-", "-", "-"}));
}

TEST_F(MapAttribute, NullNamedCategoryStaysAmongTheValues) {
  TAttributePlain* input = Plain(adtString, {"a"}, "In");
  TAttributeMap* map = Map({"V:LUNULL:a", "V:B:b"}, input);
  // The record's value "a" belongs to category 0, but the category's name makes the record empty.
  // The category still keeps its index, which is why B is found at 1 and not at 0.
  EXPECT_EQ(map->ValueIndexOfRecord(0), EmptyValueIndex);
  EXPECT_EQ(map->ValueToString(0, Standard), "LUNULL");
  EXPECT_EQ(map->StringToValueIndexExact("B"), 1);
  // The exact search respects letter case and answers -1 when nothing fits, unlike
  // StringToValueIndex, which finds "B" and "b" alike.
  EXPECT_EQ(map->StringToValueIndexExact("b"), -1);
}

TEST_F(MapAttribute, TextsAndNumbersFindTheirCategory) {
  TAttributePlain* text = Plain(adtString, {"a", "b"}, "Text");
  TAttributeMap* listed = Map({"V:A:a", "V:B:b"}, text);
  TAttributeMap* withRest = Map({"V:A:a", "O:R", "V:B:b"}, text);
  EXPECT_EQ(listed->StringToValueIndex("B", 0), 1) << "letter case ignored";
  EXPECT_EQ(listed->StringToValueIndex("d", 0), ErrorValueIndex);
  // "d" is listed nowhere and goes to the rest, whose index is its place in the list, here 1
  // between A and B.
  EXPECT_EQ(withRest->StringToValueIndex("d", 0), 1);
  // The rest stands before B in the list, yet "b" is found in B: listed values are tried ahead of
  // the rest.
  EXPECT_EQ(withRest->FindCategoryOfText("b", Standard), withRest->ClusterEngine().Clusters(2));

  TAttributePlain* number = lu_test::AddPlainAttribute(Table, "Number", adtDouble, {"15", "3"});
  TAttributeMap* ranges = Map({"R:Low:0:<10", "R:Teens:10:<20", "V:V:15"}, number);
  // Both Teens (10 to below 20) and V (the value 15) hold 15. Teens comes first, so the answer is
  // 1 and not 2.
  EXPECT_EQ(ranges->StringToValueIndex("15", 0), 1);
  EXPECT_EQ(ranges->StringToValueIndex("25", 0), ErrorValueIndex);
  // The text counts as the number 0, which lies in Low, from 0 to below 10, so the index is 0 and
  // not an error.
  EXPECT_EQ(ranges->StringToValueIndex("not a number", 0), 0) << "reads as 0";
  EXPECT_EQ(ranges->FindCategoryOfText("15", Standard), ranges->ClusterEngine().Clusters(1));
  // The number of a range category is its lower bound, 10 for Teens.
  EXPECT_EQ(ranges->NumericValue(1), 10);
  EXPECT_EQ(ranges->NumericValue(7), 1) << "no such category";
}

// A number's text is read in the internal format alone: a text that does not read there is the number 0.
TEST_F(MapAttribute, ANumberTextReadsInTheInternalFormat) {
  TAttributePlain* input = Plain(adtInteger, {"0", "5"}, "Number");
  // The range around 0 makes an unreadable text visible: " 5" counts as 0 and lands in Zero,
  // whereas "-5" does read as a number, lies in neither range and gives the error index.
  TAttributeMap* map = Map({"R:Zero:0:<1", "R:Five:5:<6"}, input);
  const struct {
    const char* name;
    const char* text;
    TValueIndex category;
  } rows[] = {
      {"a number", "5", 1},
      {"a blank before it", " 5", 0},
      {"a minus after it", "5-", 0},
      {"a negative number", "-5", ErrorValueIndex},
  };
  for (const auto& row : rows) EXPECT_EQ(map->StringToValueIndex(row.text, 0), row.category) << row.name;
}

// A number's text finds the category its records are shown in: open-ended categories and the inclusive
// upper bound of a range included.
TEST_F(MapAttribute, ANumberTextFindsTheCategoryOfItsRecords) {
  const std::vector<std::string> numbers = {"-1000", "5", "9.5", "10", "15", "20", "25", "1e9"};
  TAttributePlain* input = Plain(adtDouble, numbers, "Number");
  // Low has no lower and High no upper bound. The two shared bounds are settled differently: 10 is
  // excluded from Low and goes to Mid, while 20 is in both Mid and High and goes to Mid, the
  // earlier one.
  TAttributeMap* map = Map({"R:Low::<10", "R:Mid:10:20", "R:High:20:"}, input);
  for (size_t r = 0; r < numbers.size(); ++r) {
    const int32_t shown = map->ValueIndexOfRecord(static_cast<int32_t>(r));
    // Without this check, the comparison below would also pass if record and text both failed with
    // the same negative index.
    EXPECT_GE(shown, 0) << numbers[r];
    EXPECT_EQ(map->StringToValueIndex(numbers[r], 0), shown) << numbers[r];
  }
}

// Where a number lies among the categories, for palettes of 1, 2 and 5 colours.
TEST_F(MapAttribute, RelativeValuesFollowTheCategoriesAndTheColourCount) {
  TAttributePlain* input = Plain(adtDouble, {"5"}, "Number");
  // Neighbours share a bound on purpose: 10 is still inside A and already inside B, which gives
  // the cases with a value halfway between two categories.
  TAttributeMap* sorted = Map({"R:A:0:10", "R:B:10:<20", "R:C:20:<30"}, input);
  // Here 45 lies in C, but also between the bounds of the first two categories, A up to 10 and B
  // from 50. With two colours the expected result is 0.5.
  TAttributeMap* unsorted = Map({"R:A:0:10", "R:B:50:<60", "R:C:40:<50"}, input);
  const struct {
    const char* name;
    TAttributeMap* map;
    int32_t colours;
    double x;
    // For several colours the sorted rows fit position / (colours - 1), capped at 1. With five
    // colours 25 lies in C, position 2, so 2 / 4 = 0.5; 10 lies in A and B, so the mean position
    // 0.5 gives 0.5 / 4 = 0.125. With two colours C would give 2 / 1 and is capped at 1. One
    // colour has no such step, and the place inside the first range counts: 5 in 0 to 10 gives
    // 0.5.
    double expected;
  } rows[] = {
      {"NoCategory", sorted, 5, -5, 0},
      {"OneColourAtTheFirstLowerBound", sorted, 1, 0, 0},
      {"OneColourInsideTheFirst", sorted, 1, 5, 0.5},
      {"OneColourFromTheFirstUpperBound", sorted, 1, 15, 1},
      {"TwoColoursFirst", sorted, 2, 5, 0},
      {"TwoColoursAlsoInTheNext", sorted, 2, 10, 0.5},
      {"TwoColoursSecond", sorted, 2, 15, 1},
      {"TwoColoursBeyondTheColours", sorted, 2, 25, 1},
      {"TwoColoursInAGapOfTheBounds", unsorted, 2, 45, 0.5},
      {"FiveColoursFirst", sorted, 5, 5, 0},
      {"FiveColoursAlsoInTheNext", sorted, 5, 10, 0.125},
      {"FiveColoursThird", sorted, 5, 25, 0.5},
  };
  for (const auto& row : rows) {
    TColorPalette palette;
    palette.SetColorCount(row.colours);
    row.map->EnsureInitialized();
    EXPECT_DOUBLE_EQ(row.map->RelativeValue(palette, row.x), row.expected) << row.name;
  }
  TColorPalette none;
  none.SetColorCount(0);
  // No colours at all gives 0, even for a number that lies in a category.
  EXPECT_EQ(sorted->RelativeValue(none, 5), 0.0);
}

// The computed display settings are the application's, overridden by the attribute's own.
TEST_F(MapAttribute, TheApplicationsFormatReachesTheComputedDisplaySettings) {
  App.DisplaySettings.UseNumberSuffix = true;
  App.DisplaySettings.NumberSuffixString = " pcs";
  TAttributeMap* map = Map({"V:A:a"}, Plain(adtString, {"a"}, "In"));
  // Both the application's and the map's settings are in place before EnsureInitialized, so that
  // the computed settings are built from them.
  map->FDisplaySettings.UseMaxDecimals = true;
  map->FDisplaySettings.MaxDecimals = 2;
  map->EnsureInitialized();
  EXPECT_TRUE(map->ComputedDisplaySettings().UseNumberSuffix);
  EXPECT_EQ(map->ComputedDisplaySettings().NumberSuffixString, " pcs");
  EXPECT_EQ(map->ComputedDisplaySettings().MaxDecimals, 2);
}

TEST_F(MapAttribute, ChangedCategoriesChangeTheOutputHash) {
  TAttributePlain* input = Plain(adtString, {"a"}, "In");
  TAttributeMap* map = Map({"V:A:a"}, input);
  const luhash_t before = map->OutputHash();
  // A map that is set back and computed again with the same categories must arrive at the same
  // hash.
  map->DeInitialize("test");
  EXPECT_EQ(map->OutputHash(), before);
  map->DeInitialize("test");
  // The name alone is changed; the value list stays "a". The hash therefore has to cover category
  // names, since these are the values the map hands out.
  map->ClusterEngine().Clusters(0)->Name = "Other";
  EXPECT_NE(map->OutputHash(), before);
}

// Persisted: the categories, the input and the case rule; an older document names the input on the item.
TEST_F(MapAttribute, StoredMapComesBack) {
  TAttributePlain* input = Plain(adtString, {"a", "B", "c"}, "In");
  TAttributeMap* map = Map({"V:Letters:a|b", "R:Range:c:d", "O:Rest"}, input);
  map->SetCaseSensitive(true);
  // Each pair saves and loads in the same format. The first pair spells out std::pair so that the
  // element type can be deduced; the second can then be written in plain braces.
  for (const auto& [save, load] : {std::pair{lseSaveXML, lseLoadXML}, {lseSaveJson, lseLoadJson}}) {
    const TBXMLNodePtr node = MakeBXMLNode("root");
    map->tofromXML(CurrentLoadSave(save), node);
    // The loaded map is built for the same table but not added to it. It lives on the stack and
    // ends with the loop pass.
    TAttributeMap loaded(Table);
    loaded.SetUID(map->UID());
    loaded.tofromXML(CurrentLoadSave(load), node);
    EXPECT_TRUE(loaded.CaseSensitive());
    // Compares pointers: the stored reference has to lead back to the very attribute in the table,
    // not to an equal copy.
    EXPECT_EQ(loaded.ClusterEngine().MapAttribute(), input);
    EXPECT_EQ(Listing(loaded), Listing(*map));
  }

  const TBXMLNodePtr old = MakeBXMLNode("root");
  TTableItemRef reference{input->UID(), ""};
  // Save and load both pretend to a format before MajorMapInputInEngine. The node gets nothing but
  // the input reference, directly on the item, so the load below can find the input in the old
  // place only.
  const TLoadSave oldSave = lu_test::BeforeMajor(lseSaveXML, MajorMapInputInEngine);
  oldSave.tofromAttributeRefNode(old, reference, "InputDataAttribute");
  TAttributeMap fromOld(Table);
  fromOld.tofromXML(lu_test::BeforeMajor(lseLoadXML, MajorMapInputInEngine), old);
  EXPECT_EQ(fromOld.ClusterEngine().MapAttribute(), input);
}

TEST_F(MapAttribute, AssignCopiesTheCategoriesAndTheRule) {
  TAttributePlain* input = Plain(adtString, {"a"}, "In");
  TAttributeMap* map = Map({"V:A:a", "O:R"}, input);
  map->SetCaseSensitive(true);
  TAttributeMap copy(Table);
  // The copy starts with a category of its own, which must be gone after Assign; the listing below
  // would show it if Assign appended to the list instead of replacing it.
  copy.ClusterEngine().AddCluster(Category("V:Old:x"));
  copy.Assign(*map, true);
  EXPECT_EQ(Listing(copy), "A[a] | R(rest)");
  EXPECT_TRUE(copy.CaseSensitive());
  // The categories keep their identity as well as their content when copied this way.
  EXPECT_EQ(copy.ClusterEngine().Clusters(0)->FUID, map->ClusterEngine().Clusters(0)->FUID);
  // A plain attribute is no map, so it has no categories to copy, and Assign stops with an
  // assertion.
  EXPECT_THAT(lu_test::AssertionReport([&] { copy.Assign(*input, true); }),
              HasSubstr("Please use same descendant class for procedure assign."));
}

TEST_F(MapAttribute, ResolvingFollowsTheInputOnlyWhenAsked) {
  TAttributePlain* input = Plain(adtString, {"a", ""}, "In");
  TAttributeMap* map = Map({"V:A:a"}, input);
  EXPECT_EQ(map->ResolveForTable(0, nullptr), map);
  EXPECT_EQ(map->ResolveForTable(boResolveMaps, nullptr), input);
  // The binning option leaves an ordinary map alone. It takes effect once TempAttributeFor marks
  // the map as made for bar binning, as the next lines show.
  EXPECT_EQ(map->ResolveForTable(boResolveBinning, nullptr), map);
  map->TempAttributeFor = taBarBinning;
  EXPECT_EQ(map->ResolveForTable(boResolveBinning, nullptr), input);

  // Two maps that are each other's input stop instead of recursing without end.
  TAttributeMap* first = Map({"V:A:a"}, nullptr);
  TAttributeMap* second = Map({"V:A:a"}, first);
  first->ClusterEngine().SetInputAttribute(second);
  EXPECT_EQ(first->ResolveForTable(boResolveMaps, nullptr), first);
}

TEST_F(MapAttribute, UsableWithCategoriesAndRecordsThatHaveOne) {
  TAttributePlain* input = Plain(adtString, {"a", "b"}, "In");
  EXPECT_TRUE(Map({}, input)->IsUsableFor(0));
  // The argument changes the demand: a map without categories passes for 0 but not for 2.
  EXPECT_FALSE(Map({}, input)->IsUsableFor(2)) << "no categories";
  EXPECT_TRUE(Map({"V:A:a"}, input)->IsUsableFor(2));
  // The input holds "a" and "b" and the category lists "x", so no record gets a category and the
  // map is refused for 2.
  EXPECT_FALSE(Map({"V:A:x"}, input)->IsUsableFor(2)) << "every record empty";
  // The same category without an input passes for 1 and fails for 2 on the next line, so the
  // answer depends on the argument and not on the map alone.
  EXPECT_TRUE(Map({"V:A:x"}, nullptr)->IsUsableFor(1)) << "kind 1 without input";
  EXPECT_FALSE(Map({"V:A:x"}, nullptr)->IsUsableFor(2));
}

// The item as the editor sends it: the id of a category is its position in the list, sent as text.
// The tests also use -1, after which a new category goes to the front.
std::string CategoryItem(int32_t position) {
  return R"({"type":"category","itemid":")" + std::to_string(position) + R"("})";
}
// The id of a value starts with the position of its category, followed by an underscore and a
// suffix; the value itself is found by its name. The text is inserted without JSON escaping, so it
// must not contain quotes or backslashes.
std::string ValueItem(int32_t position, const std::string& text) {
  return R"({"type":"clustervalue","itemid":")" + std::to_string(position) + R"(_x","name":")" + text + R"("})";
}

// The editor's tasks, one after another on the same categories; the replies of all tasks joined by ';'.
TEST_F(MapAttribute, EditorTasks) {
  const struct {
    const char* name;
    std::vector<std::string> categories;
    // Positions in the items refer to the list before the task. Deleting 1 and 3 from A, B, C, D
    // must leave A and C, which requires working from the highest down: removing B first would
    // move D to position 2.
    std::vector<TRequestParameters> tasks;
    // A task without a reply adds an empty text, so two such tasks give ";".
    std::string replies;
    // Also shows what must not happen: a second addEmptyValue adds no duplicate, deleting the
    // absent value "z" changes nothing, and a category with a generated name keeps the name "a"
    // after its value is deleted or another is added.
    std::string listing;
  } rows[] = {
      {"AddValueCategoryBeforeRest", {"V:A:a", "O:R"}, {{{"task", "addValueCategory"}}}, R"({"newindex":1})",
       "A[a] | New Value[New Value] | R(rest)"},
      {"AddValueCategoryAfterItem",
       {"V:A:a", "V:B:b"},
       {{{"task", "addValueCategory"}, {"item", CategoryItem(0)}}},
       R"({"newindex":1})",
       "A[a] | New Value[New Value] | B[b]"},
      {"AddValueCategoryAfterFirstOfItems",
       {"V:A:a", "V:B:b"},
       {{{"task", "addValueCategory"}, {"items", "[" + CategoryItem(1) + "," + CategoryItem(0) + "]"}}},
       R"({"newindex":2})",
       "A[a] | B[b] | New Value[New Value]"},
      {"AddRangeCategory", {"V:A:a"}, {{{"task", "addRangeCategory"}}}, R"({"newindex":1})",
       "A[a] | New range category(range)"},
      {"AddRangeCategoryAfterAValuesCategory",
       {"V:A:a", "V:B:b"},
       {{{"task", "addRangeCategory"}, {"item", ValueItem(1, "b")}}},
       R"({"newindex":2})",
       "A[a] | B[b] | New range category(range)"},
      {"AddValueCategoryAfterTheDefaultCategory",
       {"V:A:a"},
       {{{"task", "addValueCategory"}, {"item", CategoryItem(-1)}}},
       R"({"newindex":0})",
       "New Value[New Value] | A[a]"},
      {"AddRestCategory", {"V:A:a", "V:B:b", "V:C:c"}, {{{"task", "addRestCategory"}}}, R"({"newindex":4})",
       "A[a] | B[b] | C[c] | Rest(rest)"},
      {"AddStringValueTwice",
       {"V::a|b"},
       {{{"task", "addStringValue"}, {"item", CategoryItem(0)}}, {{"task", "addStringValue"}, {"item", CategoryItem(0)}}},
       R"({"clusterindex":0,"valueindex":2};{"clusterindex":0,"valueindex":3})",
       "Multi-String Cluster[a,b,New value,New value1]"},
      {"AddStringValueNamesTheShownName",
       {"V::a"},
       {{{"task", "addStringValue"}, {"item", CategoryItem(0)}}},
       R"({"clusterindex":0,"valueindex":1})",
       "a[a,New value]"},
      {"AddStringValueToARangeDoesNothing", {"R:Rg:1:2"}, {{{"task", "addStringValue"}, {"item", CategoryItem(0)}}}, "",
       "Rg(range)"},
      {"AddEmptyValueOnce",
       {"V:A:a"},
       {{{"task", "addEmptyValue"}, {"item", CategoryItem(0)}}, {{"task", "addEmptyValue"}, {"item", CategoryItem(0)}}},
       ";",
       "A[a,LU_N_u_l_l_Cluster_#10]"},
      {"AddErrorValue", {"V:A:a"}, {{{"task", "addErrorValue"}, {"item", ValueItem(0, "a")}}}, "",
       "A[a,LU_E_r_r_o_r_Cluster_#10]"},
      {"DeleteCategoriesFromTheHighestDown",
       {"V:A:a", "V:B:b", "V:C:c", "V:D:d"},
       {{{"task", "delete"}, {"items", "[" + CategoryItem(1) + "," + CategoryItem(3) + "]"}}},
       "",
       "A[a] | C[c]"},
      {"DeleteValueFreezesTheName",
       {"V::a", "V:B:b|c"},
       {{{"task", "delete"}, {"items", "[" + ValueItem(0, "a") + "," + ValueItem(1, "c") + "," + ValueItem(1, "z") + "]"}}},
       "",
       "a[] | B[b]"},
      {"RenameCategory", {"V:A:a"}, {{{"task", "rename"}, {"item", CategoryItem(0)}, {"newname", "Fruit"}}}, "",
       "Fruit[a]"},
      {"RenameToTheGeneratedName", {"V:A:a"}, {{{"task", "rename"}, {"item", CategoryItem(0)}, {"newname", "a"}}}, "",
       "a[a]"},
      {"RenameValueKeepsItsPlace",
       {"V::a|b|c"},
       {{{"task", "rename"}, {"item", ValueItem(0, "b")}, {"newname", "z"}}},
       "",
       "Multi-String Cluster[a,z,c]"},
      {"SortCategories", {"V:B:b", "V:A:a", "V:C:c"}, {{{"task", "sortCategories"}}}, "", "C[c] | B[b] | A[a]"},
      {"DragBeforeCategoryToTheFront",
       {"V:A:a", "V:B:b", "V:C:c"},
       {{{"task", "DragBefore"}, {"sourceObj", CategoryItem(2)}, {"targetObj", CategoryItem(0)}}},
       "",
       "C[c] | A[a] | B[b]"},
      {"DragCategoryAfterTheTarget",
       {"V:A:a", "V:B:b", "V:C:c"},
       {{{"task", "Drag"}, {"sourceObj", CategoryItem(2)}, {"targetObj", CategoryItem(0)}}},
       "",
       "A[a] | C[c] | B[b]"},
      {"DragValueOntoCategory",
       {"V:A:a|b", "V:B:c"},
       {{{"task", "DragInto"}, {"sourceObj", ValueItem(0, "a")}, {"targetObj", CategoryItem(1)}}},
       "",
       "A[b] | B[c,a]"},
      {"DragValueBeforeValue",
       {"V:A:a|b", "V:B:c|d"},
       {{{"task", "DragBefore"}, {"sourceObj", ValueItem(0, "a")}, {"targetObj", ValueItem(1, "d")}}},
       "",
       "A[b] | B[c,a,d]"},
      {"DragValueAfterValue",
       {"V:A:a|b", "V:B:c|d"},
       {{{"task", "Drag"}, {"sourceObj", ValueItem(0, "a")}, {"targetObj", ValueItem(1, "c")}}},
       "",
       "A[b] | B[c,a,d]"},
      {"DragWithoutTargetDoesNothing", {"V:A:a"}, {{{"task", "Drag"}, {"sourceObj", CategoryItem(0)}}}, "", "A[a]"},
      {"ExportCategories",
       {"V:Fruit:apple|pear", "R:Rg:1:2", "O:R"},
       {{{"task", "ExportCategories"}}},
       "Fruit\tapple\tpear\r\nRg\r\nR\r\n",
       "Fruit[apple,pear] | Rg(range) | R(rest)"},
  };
  TAttributePlain* input = Plain(adtString, {"a"}, "In");
  for (const auto& row : rows) {
    // A new map per row keeps the rows independent, while the tasks within a row build on one
    // another.
    TAttributeMap* map = Map(row.categories, input);
    std::string replies;
    for (size_t i = 0; i < row.tasks.size(); ++i) replies += (i > 0 ? ";" : "") + map->HandleTask(row.tasks[i]);
    EXPECT_EQ(replies, row.replies) << row.name;
    EXPECT_EQ(Listing(*map), row.listing) << row.name;
  }
}

TEST_F(MapAttribute, EditorTasksThatFail) {
  TAttributePlain* input = Plain(adtString, {"a"}, "In");
  TAttributeMap* map = Map({"V:A:a"}, input);
  // An unknown task is reported as an exception with its name, unlike the malformed items below,
  // which end in assertions.
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { map->HandleTask({{"task", "deleteAll"}}); }),
            "Unknown task for map deleteAll");
  EXPECT_THAT(lu_test::AssertionLine([&] {
                map->HandleTask({{"task", "addEmptyValue"}, {"item", R"({"type":"folder","itemid":"0"})"}});
              }),
              HasSubstr("clustervalue"));
  // The map has one category, so 0 is the highest position allowed.
  EXPECT_THAT(lu_test::AssertionLine([&] { map->HandleTask({{"task", "addEmptyValue"}, {"item", CategoryItem(4)}}); }),
              HasSubstr("Index < ClusterCount()"));
  EXPECT_THAT(lu_test::AssertionLine([&] {
                // The value is looked up by name; "absent" is not in the category, so there is no
                // place to rename and the index check stops the task.
                map->HandleTask({{"task", "rename"}, {"item", ValueItem(0, "absent")}, {"newname", "x"}});
              }),
              HasSubstr("Index >= 0"));
  // The extra "x" after the closing brace spoils the JSON. No exception type is named here, so the
  // check merely asks that something is thrown.
  EXPECT_NE(lu_test::ErrorText([&] { map->HandleTask({{"task", "addEmptyValue"}, {"item", CategoryItem(-0) + "x"}}); }),
            "(no exception)")
      << "an item that is no JSON object";
  // One check after all the failures: none of them may have left a partial change behind.
  EXPECT_EQ(Listing(*map), "A[a]");
}

// A new category goes after the item's category; an item the map does not have is refused, the
// categories unchanged.
TEST_F(MapAttribute, AddingACategoryAfterAnItemItDoesNotHaveFails) {
  const struct {
    const char* name;
    const char* task;
    // Three categories have the positions 0 to 2, so 3 is the first one refused. The message
    // quotes the id as it was sent, hence "3_x" for a value item.
    std::string item;
    std::string error;
  } rows[] = {
      {"a value category past the end", "addValueCategory", CategoryItem(7), "The map has no category 7."},
      {"a range category past the end", "addRangeCategory", ValueItem(3, "c"), "The map has no category 3_x."},
      {"an item of another type", "addValueCategory", R"({"type":"folder","itemid":"0"})",
       "Invalid item type: folder"},
  };
  TAttributePlain* input = Plain(adtString, {"a"}, "In");
  for (const auto& row : rows) {
    TAttributeMap* map = Map({"V:A:a", "V:B:b", "V:C:c"}, input);
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { map->HandleTask({{"task", row.task}, {"item", row.item}}); }),
              row.error)
        << row.name;
    EXPECT_EQ(Listing(*map), "A[a] | B[b] | C[c]") << row.name;
  }
}

TEST_F(MapAttribute, TheRequestEditsACopy) {
  TAttributePlain* input = Plain(adtString, {"a"}, "In");
  TAttributeMap* map = Map({"V:A:a"}, input);
  const std::string context = TableItemToJsonText(*map, lseSaveFrontEndJson);
  TWebLive webLive;
  webLive.DataSet = &DataSet;
  const std::string prefix = "&type=MapAttributeList&tableid=" + Table->UID().ToString() + "&contextData=";
  // Percent-encodes every byte that is not a letter or digit, because the JSON contains characters
  // that would break up the query. A '{' is 0x7B: the high half gives '7', the low half 11 gives
  // 'B', so it becomes "%7B".
  const auto encoded = [](const std::string& text) {
    std::string out;
    const char* hex = "0123456789ABCDEF";
    // Read as unsigned char because isalnum is undefined for negative values, and because the
    // shift must give an index from 0 to 15.
    for (const unsigned char c : text) {
      if (std::isalnum(c)) {
        out += static_cast<char>(c);
      } else {
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
    return out;
  };

  const std::string exportQuery = prefix + encoded(context) + "&task=ExportCategories&rawdata=true&";
  // The same query is sent before and after the login, so the login alone makes the difference.
  EXPECT_EQ(webLive.doGet(exportQuery).TakeText(), R"({"error":"Unauthorized designer request."})");
  lu_test::LogInAsDesigner(webLive);
  // A reply that is no JSON goes out as the handler made it.
  EXPECT_EQ(webLive.doGet(exportQuery).TakeText(), "A\ta\r\n");

  const std::string reply = webLive.doGet(prefix + encoded(context) + "&task=addRestCategory&").TakeText();
  EXPECT_THAT(reply, testing::StartsWith(R"({"data":{"attribute":{)"));
  // The reply of the task is placed beside the new state of the attribute, so the editor gets the
  // changed categories and the position in one answer.
  EXPECT_THAT(reply, testing::EndsWith(R"(,"data":{"newindex":2}}})"));
  EXPECT_THAT(reply, HasSubstr(R"("Rest")"));
  EXPECT_EQ(map->ClusterEngine().ClusterCount(), 1) << "the table's map is not changed";

  const std::string empty = webLive.doGet(prefix + encoded(context) + "&task=sortCategories&").TakeText();
  // Sorting has no reply of its own, which appears as an empty object, so that the answer stays
  // valid JSON.
  EXPECT_THAT(empty, testing::EndsWith(R"(,"data":{}}})"));

  const std::string plain = TableItemToJsonText(*input, lseSaveFrontEndJson);
  // The context describes a plain attribute; the request needs a map and answers with an error
  // text instead of running the task.
  EXPECT_EQ(webLive.doGet(prefix + encoded(plain) + "&task=sortCategories&").TakeText(), R"({"error":"Cast failed"})");
  EXPECT_EQ(webLive.doGet("&type=MapAttributeList&tableid=nope&task=x&").TakeText(), R"({"error":"Table not found: nope"})");
}

}  // namespace
