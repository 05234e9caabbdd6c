/*
 * Checks an engine that sorts the values of an input attribute into categories: editing the list,
 * generating it by several kinds of rule, finding the category of a value, updating a kept list,
 * and storing and copying. Most tests build an input and an engine through the fixture, set the
 * engine's public settings, generate, and compare the bounds or names as short texts. The linear
 * search serves as the reference that the fast search and the updates have to match. Settings must
 * be in place before generating, since the categories are computed from them at that moment.
 */
#include "attributes/clustering/UClusterEngine.h"

#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "storage/UInitializeError.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;

const TFormatSettings& Standard = StandardFormatSettings;

// Builds a category holding one text and leaves FUID as constructed, so the engine gives it a UID
// when it is inserted.
std::unique_ptr<TCluster> Values(const std::string& text) {
  auto cluster = std::make_unique<TStringsTypeCluster>();
  cluster->SetSingleValue(text);
  return cluster;
}

// "start|end" per category, with "<" marking an exclusive end.
std::vector<std::string> Bounds(TClusterEngine& engine) {
  // The exclusive marker is kept in UseLessThan and not in FMax, so it is put back here: 0 up to
  // but excluding 10 gives "0|<10". An open side has an empty text, as in "|<10", and a category
  // that is not a range, the rest included, gives "values".
  std::vector<std::string> bounds;
  for (int32_t i = 0; i < engine.ClusterCount(); ++i) {
    const auto* range = dynamic_cast<const TRangeTypeCluster*>(engine.Clusters(i));
    bounds.push_back(range ? range->FMin + "|" + (range->UseLessThan ? "<" : "") + range->FMax : "values");
  }
  return bounds;
}

std::vector<std::string> Names(TClusterEngine& engine, TAttributeDataType type) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < engine.ClusterCount(); ++i) names.push_back(engine.Clusters(i)->GetName(type, Standard));
  return names;
}

// The application seeds the UIDs that inserted categories get.
class ClusterEngine : public lu_test::TableSetFixture {};

TEST_F(ClusterEngine, PositionsOfTheCategoryList) {
  TClusterEngine engine(nullptr);
  EXPECT_EQ(engine.Clusters(-1)->Number, -1) << "the default category";
  EXPECT_THAT(lu_test::AssertionLine([&] { engine.Clusters(0); }), HasSubstr("Index < ClusterCount()"));
  // Positions outside the list are clamped: -5 becomes 0, and 7 in a list of one becomes 1. The
  // list grows from b to b, c and then to a, b, c.
  EXPECT_EQ(engine.InsertCluster(Values("b"), -5), 0);
  EXPECT_EQ(engine.InsertCluster(Values("c"), 7), 1) << "past the end appends";
  EXPECT_EQ(engine.InsertCluster(Values("a"), 0), 0);
  auto kept = Values("d");
  // A UID set beforehand survives the insertion; only the temporary one is replaced. That lets the
  // lookup by UID below find this category at position 3.
  kept->FUID = TUID(7, 8);
  engine.AddCluster(std::move(kept));
  EXPECT_NE(engine.Clusters(0)->FUID, TUID::TempId()) << "a TempId category gets a new UID";
  EXPECT_NE(engine.Clusters(0)->FUID, engine.Clusters(1)->FUID);
  EXPECT_EQ(engine.ClusterByUID(TUID(7, 8)), engine.Clusters(3));
  EXPECT_EQ(engine.IndexOfCluster(engine.Clusters(2)), 2);
  EXPECT_THAT(lu_test::AssertionLine([&] { engine.InsertCluster(nullptr, 0); }), HasSubstr("Cluster"));

  // The target counts positions before the move. Moving 0 to 3 in a, b, c, d puts a in front of
  // what stood at 3, so it ends up at position 2.
  engine.MoveCluster(0, 3);  // a before d
  EXPECT_THAT(Names(engine, adtString), ElementsAre("b", "c", "a", "d"));
  engine.MoveCluster(3, 0);
  EXPECT_THAT(Names(engine, adtString), ElementsAre("d", "b", "c", "a"));
  // Positions 4 and -1 lie outside the list of four and are ignored, so only the third call
  // removes something, namely b.
  engine.DeleteCluster(4);
  engine.DeleteCluster(-1);
  engine.DeleteCluster(1);
  EXPECT_THAT(Names(engine, adtString), ElementsAre("d", "c", "a"));

  engine.AddCluster(std::make_unique<TOtherTypeCluster>());
  // The rest stands at 3 behind d, c and a. The new category takes that position and pushes the
  // rest to 4, so the rest stays last.
  EXPECT_EQ(engine.AddClusterBeforeRest(Values("e")), 3);
  EXPECT_TRUE(engine.Clusters(4)->IsRest);
  EXPECT_EQ(engine.RestCluster(), engine.Clusters(4));
  engine.RenumberClusters();
  EXPECT_EQ(engine.Clusters(3)->Number, 3);
}

TEST_F(ClusterEngine, SortingAlternatesBetweenDescendingAndAscending) {
  TClusterEngine engine(nullptr);
  for (const char* name : {"b", "c", "a"}) engine.AddCluster(Values(name));
  // The first sort of the mixed list runs descending and the next one ascending. Sorting also
  // renumbers: without a separate call, c at position 2 carries the number 2 at the end.
  engine.SortClusters();
  EXPECT_THAT(Names(engine, adtString), ElementsAre("c", "b", "a"));
  engine.SortClusters();
  EXPECT_THAT(Names(engine, adtString), ElementsAre("a", "b", "c"));
  EXPECT_EQ(engine.Clusters(2)->Number, 2);
}

class ClusterEngineOfAnInput : public lu_test::AttributeFixture {
 protected:
  TAttributePlain* Owner = nullptr;
  std::unique_ptr<TClusterEngine> Engine;

  TAttributePlain* Input(TAttributeDataType type, std::vector<std::string> values) {
    // A table is made only when there is none, sized by the number of values. A test that needs a
    // fresh input therefore sets Table to nullptr first, and one that needs spare records makes
    // its own table beforehand. The size has to be read before the values are moved into the
    // attribute.
    if (!Table) MakeTable(static_cast<int32_t>(values.size()));
    TAttributePlain* input = Plain(type, std::move(values), "Input");
    Owner = Plain(adtString, {}, "Map");
    // Each call replaces the engine, so settings and categories of an earlier input do not carry
    // over. The engine reaches its table through the owner, which is why the owner is made first.
    Engine = std::make_unique<TClusterEngine>(Owner);
    Engine->SetInputAttribute(input);
    return input;
  }
  void Generate(TClusterEngineTypes kind) {
    Engine->MapType = kind;
    Engine->Generate();
  }
};

std::vector<std::string> Numbers(int32_t from, int32_t to) {
  std::vector<std::string> values;
  for (int32_t i = from; i <= to; ++i) values.push_back(std::to_string(i));
  return values;
}

TEST_F(ClusterEngineOfAnInput, ResolvesAndChecksItsInput) {
  TAttributePlain* input = Input(adtInteger, {"1"});
  Engine->SetInputAttributeUID(input->UID());
  EXPECT_EQ(Engine->MapAttribute(), input);
  EXPECT_EQ(Engine->Table(), Table);
  Engine->SetInputAttributeUID(TUID());
  EXPECT_EQ(Engine->MapAttribute(), nullptr);
  Generate(cetIdentity);
  EXPECT_EQ(Engine->ClusterCount(), 0) << "no input, no categories";
  TClusterEngine orphan(nullptr);
  // Setting a UID does not look it up. The failure comes only when the attribute is asked for,
  // because an engine without an owner has no table to search.
  orphan.SetInputAttributeUID(TUID(1, 9));
  EXPECT_EQ(lu_test::ErrorText([&] { orphan.MapAttribute(); }), "Object is nullptr");
}

TEST_F(ClusterEngineOfAnInput, IdentityListsEachValueOnce) {
  // The repeated b gives one category and the empty text gives none. Generating also writes the
  // smallest and largest value back into MinValue and MaxValue.
  Input(adtString, {"b", "a", "", "b", "c"});
  Generate(cetIdentity);
  EXPECT_THAT(Names(*Engine, adtString), ElementsAre("a", "b", "c"));
  EXPECT_EQ(Engine->MinValue, "a");
  EXPECT_EQ(Engine->MaxValue, "c");
  EXPECT_EQ(Engine->Clusters(1)->Number, 1);
  EXPECT_EQ(Engine->Clusters(0)->Color.Color >> 24, 0xFFu) << "coloured from the owner's palette";
}

// The equidistant kind by its settings, over fixed values.
TEST_F(ClusterEngineOfAnInput, EquidistantRangesBySettings) {
  // Closed sides divide the span by the count: 100 / 10 = 10. Two open sides use up two
  // categories, so 10 to 90 is divided by 10 - 2 = 8, again 10, and reversed bounds give -10. Nice
  // numbers widen 0 to 97 into 0 to 100. In the last row 0.1234567 is rounded up to 0.123457, so
  // the value still lies inside. Every range but the last excludes its end, so a shared bound
  // belongs to one range only.
  const struct {
    const char* Name;
    std::vector<std::string> Values;
    int32_t Count;
    bool Nice;
    bool Custom;
    const char* Min;
    const char* Max;
    std::vector<std::string> Bounds;
  } rows[] = {
      {"plain", {"0", "37", "100"}, 10, false, false, "", "",
       {"0|<10", "10|<20", "20|<30", "30|<40", "40|<50", "50|<60", "60|<70", "70|<80", "80|<90", "90|100"}},
      {"custom with open sides", {"0", "100"}, 10, false, true, "10", "90",
       {"|<10", "10|<20", "20|<30", "30|<40", "40|<50", "50|<60", "60|<70", "70|<80", "80|<90", "90|"}},
      {"reversed custom bounds are kept as given", {"0", "100"}, 10, false, true, "90", "10",
       {"|<90", "90|<80", "80|<70", "70|<60", "60|<50", "50|<40", "40|<30", "30|<20", "20|<10", "10|"}},
      {"nice", {"0", "97"}, 10, true, false, "", "",
       {"0|<10", "10|<20", "20|<30", "30|<40", "40|<50", "50|<60", "60|<70", "70|<80", "80|<90", "90|100"}},
      {"rounded texts keep the last value", {"0", "0.1234567"}, 2, false, false, "", "", {"0|<0.061728", "0.061728|0.123457"}},
  };
  for (const auto& row : rows) {
    Table = nullptr;
    Input(adtDouble, row.Values);
    Engine->CategoryCount = row.Count;
    Engine->GenerateNiceNumbers = row.Nice;
    Engine->customminmax = row.Custom;
    // Both sides are open just for the custom rows; the others check closed outer bounds.
    Engine->openbegin = Engine->openend = row.Custom;
    Engine->MinValue = row.Min;
    Engine->MaxValue = row.Max;
    Generate(cetEquidistantRanges);
    EXPECT_THAT(Bounds(*Engine), ElementsAreArray(row.Bounds)) << row.Name;
  }
  Table = nullptr;
  Input(adtDouble, {"0", "100"});
  Engine->GenerateNiceNumbers = false;
  Engine->customminmax = true;
  Engine->openbegin = Engine->openend = false;
  // With closed sides all ten categories share the span, so the step is (0 - 100) / 10 = -10 and
  // the last range ends exactly on the given 0.
  Engine->MinValue = "100";
  Engine->MaxValue = "0";
  Generate(cetEquidistantRanges);
  const std::vector<std::string> reversed = Bounds(*Engine);
  ASSERT_EQ(reversed.size(), 10u);
  EXPECT_EQ(reversed.front(), "100|<90");
  EXPECT_EQ(reversed.back(), "10|0");
  // Nice bounds over reversed custom bounds run down from the nice bound above the first one.
  Table = nullptr;
  Input(adtDouble, {"0", "97"});
  Engine->GenerateNiceNumbers = true;
  Engine->customminmax = true;
  Engine->openbegin = Engine->openend = false;
  Engine->MinValue = "97";
  Engine->MaxValue = "0";
  Generate(cetEquidistantRanges);
  EXPECT_THAT(Bounds(*Engine), ElementsAre("100|<90", "90|<80", "80|<70", "70|<60", "60|<50", "50|<40", "40|<30",
                                           "30|<20", "20|<10", "10|0"));
}

TEST_F(ClusterEngineOfAnInput, AWantedCountAboveTheLimitStillSpansAllValues) {
  TAttributePlain* input = Input(adtDouble, {"0", "1", "20000"});
  // The count is limited to 10000 before the width is worked out, giving 20000 / 10000 = 2. With
  // the width of the wanted count, 20000 / 25000 = 0.8, ten thousand ranges would stop at 8000 and
  // miss the largest value.
  Engine->CategoryCount = 25000;
  Engine->GenerateNiceNumbers = false;
  Generate(cetEquidistantRanges);
  ASSERT_EQ(Engine->ClusterCount(), TClusterEngine::MaxGeneratedRanges);
  EXPECT_EQ(Bounds(*Engine).back(), "19998|20000");
  EXPECT_NE(Engine->FindClusterLinear(input->StringToValueIndexExact("20000")), nullptr);
}

TEST_F(ClusterEngineOfAnInput, TextRangesCutTheirBoundsButKeepTheLastValue) {
  Input(adtString, {"alpha", "beta", "gamma", "delta", "an extremely long value text"});
  // Texts are divided by sorted position: alpha, an extremely long value text, beta, delta, gamma.
  // Two ranges over five values start at positions 0 and 2, hence the cut at beta.
  Engine->CategoryCount = 2;
  Generate(cetEquidistantRanges);
  EXPECT_THAT(Bounds(*Engine), ElementsAre("alpha|<beta", "beta|gamma"));
  Table = nullptr;
  // This last value is longer than the length bounds are cut to. A shortened upper bound would
  // sort before the value itself and leave it without a category, so the last bound stays whole.
  TAttributePlain* input = Input(adtString, {"a", "zzzzzzzzzzzzzzzzzzzzzzzzzzz"});
  Engine->CategoryCount = 1;
  Generate(cetEquidistantRanges);
  EXPECT_NE(Engine->FindClusterLinear(input->StringToValueIndexExact("zzzzzzzzzzzzzzzzzzzzzzzzzzz")), nullptr);
}

// A bound is cut to its first 20 characters, not bytes.
TEST_F(ClusterEngineOfAnInput, TextRangesCutTheirBoundsByCharacters) {
  std::string accents;
  // Each of these characters takes two bytes in UTF-8, so the 24 of them fill 48 bytes. The values
  // differ only in the letter after them, beyond the cut, which makes all the shortened bounds
  // equal.
  for (int i = 0; i < 24; ++i) accents += "\xC3\xA9";
  std::vector<std::string> values;
  for (const char* letter : {"a", "b", "c", "d", "e", "f"}) values.push_back(accents + letter);
  Input(adtString, values);
  Engine->CategoryCount = 3;
  Generate(cetEquidistantRanges);
  ASSERT_EQ(Engine->ClusterCount(), 3);
  // Twenty characters of two bytes are 40 bytes. A cut counted in bytes would keep only ten
  // characters.
  const std::string cut = accents.substr(0, 40);
  for (int32_t i = 0; i < 3; ++i) {
    const auto* range = dynamic_cast<const TRangeTypeCluster*>(Engine->Clusters(i));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->FMin, cut) << i;
    if (i < 2) {
      EXPECT_EQ(range->FMax, cut) << i;
    }
  }
  EXPECT_EQ(dynamic_cast<const TRangeTypeCluster*>(Engine->Clusters(2))->FMax, values.back());
}

TEST_F(ClusterEngineOfAnInput, IntervalsOfTheirSize) {
  Input(adtDouble, {"0", "4", "10"});
  // The span 10 divided by 2.5 gives four ranges, and the last one includes the maximum.
  Engine->IntervalSize = "2.5";
  Engine->openbegin = Engine->openend = false;
  Generate(cetInterval);
  EXPECT_THAT(Bounds(*Engine), ElementsAre("0|<2.5", "2.5|<5", "5|<7.5", "7.5|10"));

  Engine->IntervalSize = "-2.5";
  Generate(cetInterval);
  EXPECT_EQ(Engine->ClusterCount(), 0) << "a negative size counts no interval up to the maximum";

  Engine->IntervalSize = "0";
  Generate(cetInterval);
  EXPECT_EQ(Engine->ClusterCount(), 10) << "a size of 0 counts as 1";

  // One unreadable bound is enough: although "5" reads, both custom bounds are dropped and the
  // range comes from the values, 0 to 10. Generating clears the flag, so the next case has to set
  // it again.
  Engine->customminmax = true;
  Engine->MinValue = "x";
  Engine->MaxValue = "5";
  Engine->IntervalSize = "5";
  Generate(cetInterval);
  EXPECT_FALSE(Engine->customminmax) << "unreadable custom bounds switch themselves off";
  EXPECT_THAT(Bounds(*Engine), ElementsAre("0|<5", "5|10"));

  Engine->customminmax = true;
  Engine->MinValue = "8";
  Engine->MaxValue = "2";
  Engine->IntervalSize = "3";
  Generate(cetInterval);
  EXPECT_EQ(Engine->ClusterCount(), 0) << "reversed custom bounds are kept as given: no interval fits";
}

// Texts have no span: the interval counts sorted values, and the ranges run from the first value to the last.
TEST_F(ClusterEngineOfAnInput, IntervalsOfTexts) {
  Input(adtString, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  // Ten sorted texts taken two at a time give five ranges. Each ends before the first text of the
  // next, except the last, which includes j.
  Engine->IntervalSize = "2";
  Generate(cetInterval);
  EXPECT_THAT(Bounds(*Engine), ElementsAre("a|<c", "c|<e", "e|<g", "g|<i", "i|j"));
}

TEST_F(ClusterEngineOfAnInput, SettingsThatWouldMakeTooManyCategoriesAreInitializationErrors) {
  Input(adtDouble, {"0", "10"});
  Engine->IntervalSize = "0.0001";
  // Fills the list with two categories first, so the count of 0 after the error shows that the
  // failing run also drops the old ones.
  Generate(cetIdentity);
  EXPECT_EQ(lu_test::ErrorText<InitializeError>([&] { Generate(cetInterval); }),
            "Initialize Errors: The interval size 0.0001 would give 100000 categories; at most 10000 can be made.");
  EXPECT_EQ(Engine->ClusterCount(), 0) << "checked before any range is made";

  Table = nullptr;
  // Both end days count: 31 years of 365 days plus 8 leap days are 11323, and one more makes
  // 11324. By month it is 31 * 12 + 1 = 373, which is within the limit.
  Input(adtDate, {"1990-01-01", "2021-01-01"});
  Engine->DateBinning = mdbDay;
  EXPECT_EQ(lu_test::ErrorText<InitializeError>([&] { Generate(cetBinDate); }),
            "Initialize Errors: Binning by day would give 11324 categories; at most 10000 can be made.");
  Engine->DateBinning = mdbMonth;
  Generate(cetBinDate);
  EXPECT_EQ(Engine->ClusterCount(), 373);
}

TEST_F(ClusterEngineOfAnInput, CalendarBinsByUnit) {
  // Two rows end on the first day of a unit, 2021-03-01 and 2021-01-01. That unit still needs its
  // own bin, or the last value would lie in none. Units without values, such as February 2021, get
  // a bin as well.
  const struct {
    TMapDateBinning Binning;
    std::vector<std::string> Values;
    std::vector<std::string> Names;
  } rows[] = {
      {mdbMonth, {"2021-01-15", "2021-03-02"}, {"2021-01", "2021-02", "2021-03"}},
      {mdbMonth, {"2021-01-15", "2021-03-01"}, {"2021-01", "2021-02", "2021-03"}},
      {mdbYear, {"2019-05-01", "2021-01-01"}, {"2019", "2020", "2021"}},
      {mdbDay, {"2021-01-30", "2021-02-01"}, {"2021-01-30", "2021-01-31", "2021-02-01"}},
  };
  for (const auto& row : rows) {
    Table = nullptr;
    TAttributePlain* input = Input(adtDate, row.Values);
    Engine->DateBinning = row.Binning;
    Generate(cetBinDate);
    EXPECT_THAT(Names(*Engine, adtDate), ElementsAreArray(row.Names)) << row.Values.back();
    // Each row lists its dates in ascending order, so the value index is also the position in the
    // row's values, which the message relies on.
    for (int32_t i = 0; i < input->UniqueValueCount(); ++i)
      EXPECT_NE(Engine->FindClusterLinear(i), nullptr) << row.Values[static_cast<size_t>(i)] << " lies in a bin";
  }
}

TEST_F(ClusterEngineOfAnInput, EqualSharesOfCountOrWeight) {
  // Frequencies: 1 once, 2 once, 3 twice, 10 four times.
  Input(adtInteger, {"1", "2", "3", "3", "10", "10", "10", "10"});
  // By count, the four distinct values are split into two and two: 1, 2 and 3, 10. By weight, the
  // eight records are split into four and four: 1, 2, 3, 3 and the four tens, so the second range
  // holds a single value and has equal bounds.
  Engine->CategoryCount = 2;
  Engine->openbegin = Engine->openend = false;
  Generate(cetEqualBinSizeCount);
  EXPECT_THAT(Bounds(*Engine), ElementsAre("1|<3", "3|10"));
  Generate(cetEqualBinSize);
  EXPECT_THAT(Bounds(*Engine), ElementsAre("1|<10", "10|10"));
  // Open sides remove the two outer bounds only; the cut at 10 stays where it was.
  Engine->openbegin = Engine->openend = true;
  Generate(cetEqualBinSize);
  EXPECT_THAT(Bounds(*Engine), ElementsAre("|<10", "10|"));

  Table = nullptr;
  Input(adtString, {"a", "b", "c", "d"});
  Engine->CategoryCount = 2;
  Engine->openbegin = Engine->openend = false;
  Generate(cetEqualBinSizeCount);
  EXPECT_THAT(Bounds(*Engine), ElementsAre("a|<b", "b|d")) << "texts are bounded by their own values";
}

TEST_F(ClusterEngineOfAnInput, PercentilesBySelectedFlags) {
  Input(adtInteger, Numbers(1, 100));
  // The length of the list decides which share a flag stands for. Seven flags cut at 5, 10, 25,
  // 50, 75, 90 and 95 percent; over 1 to 100 the last value below 5 percent is 4, hence the first
  // cut.
  Engine->FFlagsPercStat = {1, 1, 1, 1, 1, 1, 1};
  Generate(cetPercentages);
  EXPECT_THAT(Bounds(*Engine), ElementsAre("1|<4", "4|<9", "9|<24", "24|<49", "49|<74", "74|<89", "89|<94",
                                           "94|100"))
      << "seven flags never cut at 20 or 80 percent; a cut is the last value still below its share";
  EXPECT_EQ(Engine->Clusters(0)->GetName(adtInteger, Standard), "1 .. 4");
  // Nine flags add the shares of 20 and 80 percent at indexes 2 and 6. Only those two are set
  // here, giving the cuts 19 and 79.
  Engine->FFlagsPercStat = {0, 0, 1, 0, 0, 0, 1, 0, 0};
  Generate(cetPercentages);
  EXPECT_THAT(Bounds(*Engine), ElementsAre("1|<19", "19|<79", "79|100"));
}

TEST_F(ClusterEngineOfAnInput, DeviationBandsLeaveNaNOut) {
  Input(adtDouble, {"1", "2", "3", "NaN", "NaN"});
  // The deviation divides by the number of values, 3: the squares 1, 0 and 1 give sqrt(2/3) =
  // 0.816497, and so the bounds 1.183503 and 2.816497. Counting a NaN in would turn the mean, and
  // every bound made from it, into NaN.
  Engine->FFlagsPercStat = {1, 1, 1, 1, 1};
  Generate(cetStatistical);
  // mean 2, sd sqrt(2/3): mean - 2 sd and mean + 2 sd lie outside the values.
  EXPECT_THAT(Bounds(*Engine), ElementsAre("1|<1.183503", "1.183503|<2", "2|<2.816497", "2.816497|3"));
  EXPECT_EQ(Engine->Clusters(3)->GetName(adtDouble, Standard), "2.816497 .. 3");
}

TEST_F(ClusterEngineOfAnInput, DeviationBandsBelowTheMinimumAreLeftOut) {
  Input(adtInteger, {"0", "0", "0", "0", "0", "0", "0", "0", "0", "100"});
  // Nine squares of 10 and one of 90 sum to 9000; over ten records that is 900, so the deviation
  // is 30. The mean plus three deviations is 100, the maximum itself, so it closes the last band
  // and does not start another.
  Engine->FFlagsPercStat = std::vector<uint8_t>(13, 1);
  Generate(cetStatistical);
  // mean 10, sd 30: only mean - sd (-20) and below lie under the minimum; above, mean + sd and mean + 2 sd, +3 sd.
  EXPECT_THAT(Bounds(*Engine), ElementsAre("0|<10", "10|<40", "40|<70", "70|100"));
}

// Every generated kind covers every value between the smallest and the largest, whatever rounding the bound
// texts go through.
TEST_F(ClusterEngineOfAnInput, GeneratedRangesCoverEveryValue) {
  // A fixed seed repeats the same trials on every run, so a trial number in a failure message can
  // be reproduced with the same standard library.
  std::mt19937 random(20240611);
  std::uniform_real_distribution<double> magnitude(-3, 6);
  const struct {
    TClusterEngineTypes Kind;
    bool Nice;
  } kinds[] = {{cetEquidistantRanges, false}, {cetEquidistantRanges, true}, {cetInterval, false},
               {cetEqualBinSize, false},      {cetEqualBinSizeCount, false}, {cetPercentages, false},
               {cetStatistical, false}};
  for (int32_t trial = 0; trial < 40; ++trial) {
    // The scale runs from a thousandth to a million, so the bounds are tried both where rounding
    // to a few decimals matters and where it hardly shows.
    const double scale = std::pow(10, magnitude(random));
    std::uniform_real_distribution<double> value(-scale, scale);
    std::vector<std::string> values;
    for (int32_t i = 0; i < 25; ++i) {
      char text[64];
      // Nine significant digits can be more than a bound text keeps, so a value may differ from
      // its own rounded bound. That is the case in which an outer range could lose its smallest or
      // largest value.
      std::snprintf(text, sizeof text, "%.9g", value(random));
      values.push_back(text);
    }
    Table = nullptr;
    TAttributePlain* input = Input(adtDouble, values);
    for (const auto& kind : kinds) {
      Engine->GenerateNiceNumbers = kind.Nice;
      Engine->openbegin = Engine->openend = false;
      // The settings vary with the trial: 1 to 12 categories, and an interval of the scale divided
      // by 1 to 7. The values span at most twice the scale, so there are about 14 intervals at
      // most, far below the limit.
      Engine->CategoryCount = 1 + trial % 12;
      Engine->IntervalSize = input->DoubleToString(scale / (1 + trial % 7), Standard, false);
      Engine->FFlagsPercStat = std::vector<uint8_t>(trial % 2 ? 13 : 9, 1);
      Generate(kind.Kind);
      for (int32_t i = 0; i < input->UniqueValueCount(); ++i) {
        EXPECT_NE(Engine->FindClusterLinear(i), nullptr)
            << "kind " << kind.Kind.ToInt() << (kind.Nice ? " nice" : "") << ", value "
            << input->ValueToString(i, Standard) << ", trial " << trial;
      }
    }
  }
}

TEST_F(ClusterEngineOfAnInput, TheFastSearchFindsWhatTheLinearSearchFinds) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> value(-500, 500);
  for (int32_t trial = 0; trial < 20; ++trial) {
    std::vector<std::string> values;
    for (int32_t i = 0; i < 200; ++i) values.push_back(std::to_string(value(random)));
    Table = nullptr;
    TAttributePlain* input = Input(adtInteger, values);
    // Ranges of uneven widths with gaps between some of them, so the proportional guess often misses.
    int32_t low = -520;
    while (low < 520) {
      // The remainder lies between -39 and 39, so the width is 2 to 80. It has to stay positive,
      // or the loop would not end.
      const int32_t width = 1 + value(random) % 40 + 40;
      auto range = std::make_unique<TRangeTypeCluster>();
      range->SetMinText(std::to_string(low));
      // The exclusive end lets the next range start on the same number without overlapping, which
      // the even trials do.
      range->SetMaxText("<" + std::to_string(low + width));
      Engine->AddCluster(std::move(range));
      // Even trials leave no gap. In odd ones the remainder of -2 to 2 plus 2 leaves a gap of 0 to
      // 4, so some values may belong to no range.
      low += width + (trial % 2 ? value(random) % 3 + 2 : 0);
    }
    // The fast search depends on sorted ranges that do not overlap, so the list must qualify
    // before the comparison means anything.
    ASSERT_TRUE(Engine->HasSortedDisjointRanges()) << trial;
    // Compares pointers, so both searches must give the same category object, or both null for a
    // value in a gap.
    for (int32_t i = 0; i < input->UniqueValueCount(); ++i)
      EXPECT_EQ(Engine->FindCluster(i), Engine->FindClusterLinear(i)) << "trial " << trial << ", value index " << i;
  }
}

TEST_F(ClusterEngineOfAnInput, SortedDisjointRangesOnly) {
  Input(adtInteger, {"1", "5"});
  const auto add = [&](const char* low, const char* high) {
    auto range = std::make_unique<TRangeTypeCluster>();
    range->SetMinText(low);
    range->SetMaxText(high);
    Engine->AddCluster(std::move(range));
  };
  // The value 5 is excluded here and included in the next range, so the two touch without sharing
  // a value.
  add("0", "<5");
  add("5", "10");
  EXPECT_TRUE(Engine->HasSortedDisjointRanges());
  add("10", "20");
  EXPECT_FALSE(Engine->HasSortedDisjointRanges()) << "10 lies in both";
  Engine->DeleteCluster(2);
  // Read as 0, this lower bound falls below the range before it, which breaks the order.
  add("x", "30");
  EXPECT_FALSE(Engine->HasSortedDisjointRanges()) << "a lower bound that does not read is 0";
  Engine->DeleteCluster(2);
  add("20", "y");
  EXPECT_TRUE(Engine->HasSortedDisjointRanges()) << "an upper bound that does not read is 2, and ends the list";
  Engine->DeleteCluster(2);
  // The two ranges left qualified earlier in this test, so it is the rest category, which has no
  // bounds, that disqualifies the list.
  Engine->AddCluster(std::make_unique<TOtherTypeCluster>());
  EXPECT_FALSE(Engine->HasSortedDisjointRanges());
}

TEST_F(ClusterEngineOfAnInput, RestCategoriesAreNamedByTheKind) {
  Input(adtDouble, {"1", "2", "3"});
  Engine->FFlagsPercStat = {0, 0, 1, 0, 0};
  // Instantiating generates the categories, then marks the list as kept and remembers the kind in
  // OriginalMapType. The name of the rest comes from that remembered kind here; further down
  // MapType names a kind itself and takes precedence, although OriginalMapType is still the
  // statistical one.
  Engine->Instantiate(cetStatistical);
  EXPECT_EQ(Engine->MapType, cetInstantiated);
  EXPECT_EQ(Engine->OriginalMapType, cetStatistical);
  Engine->AddRestCluster();
  EXPECT_EQ(Engine->RestCluster()->GetName(adtString, Standard), "Outside SD selected");
  EXPECT_EQ(Engine->RestCluster()->Number, Engine->ClusterCount() - 1);
  Engine->MapType = cetPercentages;
  Engine->AddRestCluster();
  EXPECT_EQ(Engine->Clusters(Engine->ClusterCount() - 1)->GetName(adtString, Standard), "Outside Range Defined");
  Engine->MapType = cetBinDate;
  Engine->AddRestCluster();
  EXPECT_EQ(Engine->Clusters(Engine->ClusterCount() - 1)->GetName(adtString, Standard), "Rest");
}

TEST_F(ClusterEngineOfAnInput, UpdatesAddNewValuesBeforeTheRest) {
  // Made before the input so that the table has five records although only two values are given at
  // first; the longer list set later needs that room.
  MakeTable(5);
  TAttributePlain* input = Input(adtString, {"a", "b"});
  Engine->Instantiate(cetIdentity);
  Engine->AddRestCluster();
  // Values c and d are new, with d twice and out of order. The update adds each once, in sorted
  // order, in front of the rest.
  input->SetValues(adtString, {"a", "b", "d", "c", "d"});
  input->Initialize();
  Engine->UpdateClusters();
  EXPECT_THAT(Names(*Engine, adtString), ElementsAre("a", "b", "c", "d", "Rest"));

  // With this original kind the update goes through the records and not the distinct values. The
  // category of d is deleted, so its two records fall into the rest, and their text brings the
  // category back.
  Engine->OriginalMapType = cetInstantiated;
  Engine->DeleteCluster(3);
  Engine->UpdateClusters();
  EXPECT_THAT(Names(*Engine, adtString), ElementsAre("a", "b", "c", "d", "Rest"))
      << "records in the rest give categories of their texts";
}

// The updates as the linear search makes them, category by category: what the engine's must equal.
void UpdateByValueLinearly(TClusterEngine& engine, const TTableItem& input) {
  for (int32_t i = 0; i < input.UniqueValueCount(); ++i) {
    // Searches the list as it stands after the earlier additions, so a category just added can
    // already hold the next value.
    const TCluster* found = engine.FindClusterLinear(i);
    // A value is settled only when its first match is not a rest. One without a match, or caught
    // by a rest, gets its own category, even if a category further down lists it.
    if (found != nullptr && dynamic_cast<const TOtherTypeCluster*>(found) == nullptr) continue;
    auto cluster = std::make_unique<TStringsTypeCluster>();
    cluster->SetSingleValue(input.ValueToString(i, Standard));
    engine.AddClusterBeforeRest(std::move(cluster));
  }
}

void UpdateByRecordLinearly(TClusterEngine& engine, const TTableItem& input) {
  // Holds the texts listed before anything is added. A rest placed ahead of a category can catch a
  // text which that category lists; without this set the text would get a second category.
  std::set<std::string> listed;
  std::vector<std::string> unlisted;
  for (int32_t i = 0; i < engine.ClusterCount(); ++i) {
    if (const auto* values = dynamic_cast<const TStringsTypeCluster*>(engine.Clusters(i)))
      listed.insert(values->FUniqueStringsInCluster.Strings().begin(), values->FUniqueStringsInCluster.Strings().end());
  }
  THashedStringListN rest(16, false);
  for (int32_t r = 0; r < input.Table()->DataCount(); ++r) {
    const TCluster* found = engine.FindClusterLinear(input.ValueIndexOfRecord(r));
    // Only records caught by a rest count. A record that matches nothing adds nothing, so a list
    // without a rest stays unchanged, unlike in the update by value.
    if (found != nullptr && found->ClusterType() == ctOtherTypeCluster) rest.Add(input.ValueStringOfRecord(r));
  }
  std::vector<std::string> added = rest.Strings();
  std::sort(added.begin(), added.end());
  // Steps back over the run of rest categories at the end only. A rest further up the list does
  // not affect where new ones go.
  int32_t position = engine.ClusterCount();
  while (position > 0 && engine.Clusters(position - 1)->ClusterType() == ctOtherTypeCluster) --position;
  for (const std::string& text : added) {
    if (text.empty() || listed.contains(text)) continue;
    auto cluster = std::make_unique<TStringsTypeCluster>();
    cluster->SetSingleValue(text);
    // Moving the position on keeps the sorted order; inserting at a fixed position would reverse
    // it.
    engine.InsertCluster(std::move(cluster), position++);
  }
}

// Each category by its kind and what it holds, in order.
std::vector<std::string> Contents(TClusterEngine& engine) {
  std::vector<std::string> contents;
  for (int32_t i = 0; i < engine.ClusterCount(); ++i) {
    const TCluster* cluster = engine.Clusters(i);
    // The text covers type, letter-case rule and contents but not the UIDs, because the two
    // engines compared each give their own to the categories they add.
    std::string text = cluster->TypeName() + ":";
    if (const auto* values = dynamic_cast<const TStringsTypeCluster*>(cluster)) {
      text += values->FUniqueStringsInCluster.CaseSensitive() ? "exact" : "any case";
      for (const std::string& value : values->FUniqueStringsInCluster.Strings()) text += "|" + value;
    } else if (const auto* range = dynamic_cast<const TRangeTypeCluster*>(cluster)) {
      text += range->FMin + ".." + range->FMax;
    }
    contents.push_back(text);
  }
  return contents;
}

// Overlapping categories in every order: texts in both letter-case rules, texts that only differ in
// case, the markers of special values, text ranges and rest categories anywhere (or none). The update
// by value and by record must add what the linear search of each value adds, in the same places.
TEST_F(ClusterEngineOfAnInput, UpdatesFindTheFirstCategoryInListOrderAsTheLinearSearch) {
  const std::vector<std::string> pool{"a", "A", "b", "B", "c", "cc", "d", "e", "", NullClusterMarker};
  using TMaker = std::function<void(TClusterEngine&)>;
  const auto values = [](std::vector<std::string> texts, bool caseSensitive) -> TMaker {
    return [texts, caseSensitive](TClusterEngine& engine) {
      auto cluster = std::make_unique<TStringsTypeCluster>();
      cluster->SetCaseSensitive(caseSensitive);
      for (const std::string& text : texts) cluster->FUniqueStringsInCluster.Add(text);
      engine.AddCluster(std::move(cluster));
    };
  };
  const auto range = [](std::string low, std::string high) -> TMaker {
    return [low, high](TClusterEngine& engine) {
      auto cluster = std::make_unique<TRangeTypeCluster>();
      cluster->FMin = low;
      cluster->FMax = high;
      engine.AddCluster(std::move(cluster));
    };
  };
  const TMaker rest = [](TClusterEngine& engine) { engine.AddCluster(std::make_unique<TOtherTypeCluster>()); };
  struct TCase {
    std::string Name;
    std::vector<TMaker> Categories;
  };
  std::vector<TCase> cases{
      {"no categories", {}},
      {"a rest first takes every value", {rest, values({"a"}, false)}},
      {"a range ahead of a text", {range("b", "c"), values({"b", "B"}, true), rest}},
      {"a text ahead of a range", {values({"c"}, true), range("b", "d"), rest}},
      {"any case ahead of exact", {values({"A"}, false), values({"a"}, true), rest}},
      {"exact ahead of any case", {values({"a"}, true), values({"A"}, false), rest}},
      {"two rests", {values({"a"}, true), rest, values({"b"}, false), rest}},
      {"no rest", {values({"e"}, false), range("", "b")}},
  };
  std::mt19937 random(11);
  // Uses the generator's raw output, which the standard fixes, and no distribution, whose results
  // may differ between libraries. The drawn cases are therefore the same everywhere.
  const auto draw = [&random](size_t n) { return static_cast<size_t>(random() % n); };
  for (int32_t trial = 0; trial < 60; ++trial) {
    TCase drawn{"random " + std::to_string(trial), {}};
    for (size_t k = 0, count = draw(7); k < count; ++k) {
      // One kind in six is a rest, one a range, and four are text categories, of which the even
      // kinds 2 and 4 match case exactly.
      const size_t kind = draw(6);
      if (kind == 0) {
        drawn.Categories.push_back(rest);
      } else if (kind == 1) {
        // Bounds come from the first entries of the pool, leaving out the empty text and the null
        // marker. The two are drawn independently, so a range may be reversed, such as c to a.
        drawn.Categories.push_back(range(pool[draw(5)], pool[draw(8)]));
      } else {
        std::vector<std::string> texts;
        for (size_t t = 0, n = 1 + draw(3); t < n; ++t) texts.push_back(pool[draw(pool.size())]);
        drawn.Categories.push_back(values(texts, kind % 2 == 0));
      }
    }
    cases.push_back(drawn);
  }
  // The texts f and F are not in the pool, so no drawn category lists them, while the repeated a
  // and c check that a text seen twice is added once.
  const std::vector<std::string> records{"a", "A", "b", "c", "", "B", "cc", "d", "a", "e", "f", "F", "c"};
  for (const TCase& row : cases) {
    for (const bool byRecord : {false, true}) {
      Table = nullptr;
      TAttributePlain* input = Input(adtString, records);
      TClusterEngine linear(Owner);
      linear.SetInputAttribute(input);
      // Runs the same makers on both engines, so they start with equal lists and any difference
      // comes from the update.
      for (TClusterEngine* engine : {Engine.get(), &linear}) {
        for (const TMaker& make : row.Categories) make(*engine);
        engine->MapType = cetInstantiated;
        // The original kind selects the way of updating: instantiated goes by record, identity by
        // value.
        engine->OriginalMapType = byRecord ? cetInstantiated : cetIdentity;
      }
      if (byRecord) {
        UpdateByRecordLinearly(linear, *input);
      } else {
        UpdateByValueLinearly(linear, *input);
      }
      Engine->UpdateClusters();
      EXPECT_EQ(Contents(*Engine), Contents(linear)) << row.Name << (byRecord ? ", by record" : ", by value");
    }
  }
}

class StoredClusterEngines : public ClusterEngineOfAnInput {
 protected:
  // Writes the engine into a new node. The same tofromXML call also reads, and the mode decides
  // the direction.
  TBXMLNodePtr Saved(TClusterEngine& engine, TLoadSaveEnum mode) {
    TBXMLNodePtr node = MakeBXMLNode("Map");
    engine.tofromXML(CurrentLoadSave(mode), node);
    return node;
  }
};

TEST_F(StoredClusterEngines, InstantiatedCategoriesComeBack) {
  TAttributePlain* input = Input(adtInteger, {"1", "20"});
  // MapType stays as constructed, and the categories are then written out with the settings. A
  // list made by a generating kind is stored differently, as a later test shows.
  Engine->AddCluster(Values("1"));
  auto range = std::make_unique<TRangeTypeCluster>();
  range->SetMinText("10");
  range->SetMaxText("<30");
  range->SetName("Tens", adtInteger, Standard);
  Engine->AddCluster(std::move(range));
  Engine->AddRestCluster();
  Engine->CategoryCount = 7;
  Engine->IntervalSize = "3";
  Engine->FFlagsPercStat = {1, 0, 1};
  Engine->DateBinning = mdbYear;
  // Each save mode is paired with the load mode of the same format, and a new engine reads the
  // node, so whatever matches must have come from the document.
  for (const auto& [save, load] : {std::pair{lseSaveXML, lseLoadXML}, {lseSaveJson, lseLoadJson}}) {
    const TBXMLNodePtr node = Saved(*Engine, save);
    TClusterEngine loaded(Owner);
    loaded.tofromXML(CurrentLoadSave(load), node);
    EXPECT_EQ(loaded.MapAttribute(), input);
    EXPECT_EQ(loaded.CategoryCount, 7);
    EXPECT_EQ(loaded.IntervalSize, "3");
    EXPECT_EQ(loaded.DateBinning, mdbYear);
    EXPECT_THAT(loaded.FFlagsPercStat, ElementsAre(1, 0, 1));
    EXPECT_THAT(Names(loaded, adtInteger), ElementsAre("1", "Tens", "Rest"));
    EXPECT_EQ(Bounds(loaded), Bounds(*Engine));
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(loaded.Clusters(i)->FUID, Engine->Clusters(i)->FUID);
    EXPECT_FALSE(loaded.NeedsRegeneration());
  }
  // JSON additionally carries the input's type and the type name of the kind; the XML form has no
  // input type.
  const TBXMLNodePtr json = Saved(*Engine, lseSaveJson);
  EXPECT_EQ(json->FindChild("InputType")->Value(), "1");
  EXPECT_EQ(json->FindChild("MapType-$type")->FindChild("name")->Value(), "TClusterEngineTypes");
  EXPECT_EQ(Saved(*Engine, lseSaveXML)->FindChild("InputType"), nullptr);
}

// In JSON a category names its class by "$type" alone; the list of the family's classes is not written.
TEST_F(StoredClusterEngines, JsonCategoriesNameOnlyTheirClass) {
  Input(adtInteger, {"1", "20"});
  Engine->AddCluster(Values("1"));
  Engine->AddRestCluster();
  for (const TLoadSaveEnum mode : {lseSaveJson, lseSaveFrontEndJson}) {
    const TBXMLNodePtr clusters = Saved(*Engine, mode)->FindChild("Clusters");
    ASSERT_NE(clusters, nullptr) << mode;
    ASSERT_EQ(clusters->FChildNodes.size(), 2u) << mode;
    EXPECT_EQ(clusters->FChildNodes[0]->FindChild("$type")->Value(), "StringsTypeCluster") << mode;
    for (const TBXMLNodePtr& category : clusters->FChildNodes)
      EXPECT_EQ(category->FindChild("$type-$type"), nullptr) << mode;
  }
}

TEST_F(StoredClusterEngines, GeneratedKindsStoreNoCategoriesAndRegenerate) {
  Input(adtString, {"x", "y"});
  Generate(cetIdentity);
  ASSERT_EQ(Engine->ClusterCount(), 2);
  const TBXMLNodePtr node = Saved(*Engine, lseSaveXML);
  EXPECT_EQ(node->FindChild("Clusters"), nullptr);
  TClusterEngine loaded(Owner);
  // An old category in the target shows that loading empties the list even when the document
  // brings no categories.
  loaded.AddCluster(Values("old"));
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(loaded.ClusterCount(), 0);
  EXPECT_TRUE(loaded.NeedsRegeneration());
  loaded.Generate();
  EXPECT_FALSE(loaded.NeedsRegeneration());
  EXPECT_THAT(Names(loaded, adtString), ElementsAre("x", "y"));
}

TEST_F(StoredClusterEngines, MissingKeysAndOldFlags) {
  Input(adtString, {"x"});
  const TBXMLNodePtr node = MakeBXMLNode("Map");
  node->AddChild("FlagsNr")->SetValue("2");
  node->AddChild("Flags0")->SetValue("True");
  node->AddChild("Flags1")->SetValue("False");
  const TBXMLNodePtr clusters = node->AddChild("Clusters", lutArray);
  clusters->AddChild("")->AddChild("$type")->SetValue("CategoryExpression");
  clusters->AddChild("")->AddChild("$type")->SetValue("OtherTypeCluster");
  TClusterEngine loaded(Owner);
  // Read as an old document, the first two numbered flags also set the open sides: Flags0 opens
  // the beginning and Flags1 closes the end. Keys that are absent take fixed defaults, false for
  // nice numbers and true for custom bounds.
  loaded.tofromXML(lu_test::BeforeMajor(lseLoadXML, MajorPercStatFlagsList), node);
  EXPECT_FALSE(loaded.GenerateNiceNumbers);
  EXPECT_TRUE(loaded.customminmax);
  EXPECT_TRUE(loaded.openbegin);
  EXPECT_FALSE(loaded.openend);
  EXPECT_THAT(loaded.FFlagsPercStat, ElementsAre(1, 0));
  EXPECT_EQ(loaded.ClusterCount(), 1) << "category expressions are skipped";
  TClusterEngine current(Owner);
  // The same node read in the current format ignores the numbered flags, so the open end falls
  // back to true and the flag list stays empty.
  current.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_TRUE(current.openend) << "the numbered flags belong to old documents only";
  EXPECT_TRUE(current.FFlagsPercStat.empty());
}

// A missing numbered flag reads as true and the flags after it are still read; a count far above the
// node's children reads only as many flags as there are children.
TEST_F(StoredClusterEngines, AMissingOldFlagIsTrueAndTheNextOnesAreRead) {
  Input(adtString, {"x"});
  const TBXMLNodePtr node = MakeBXMLNode("Map");
  node->AddChild("FlagsNr")->SetValue("2");
  node->AddChild("Flags1")->SetValue("False");
  TClusterEngine loaded(Owner);
  loaded.tofromXML(lu_test::BeforeMajor(lseLoadXML, MajorPercStatFlagsList), node);
  EXPECT_TRUE(loaded.openbegin);
  EXPECT_FALSE(loaded.openend);
  EXPECT_THAT(loaded.FFlagsPercStat, ElementsAre(1, 0));
  const TBXMLNodePtr damaged = MakeBXMLNode("Map");
  // The node has this one child only. Without a limit taken from the children, the claimed count
  // would make the load build two thousand million flags.
  damaged->AddChild("FlagsNr")->SetValue("2000000000");
  TClusterEngine bounded(Owner);
  bounded.tofromXML(lu_test::BeforeMajor(lseLoadXML, MajorPercStatFlagsList), damaged);
  EXPECT_LE(bounded.FFlagsPercStat.size(), ChildNodesOf(damaged).size());
}

TEST_F(ClusterEngineOfAnInput, CopiesKeepOrRenewTheIdentities) {
  Input(adtInteger, {"1", "2"});
  Generate(cetIdentity);
  Engine->MapType = cetInstantiated;
  Engine->AddRestCluster();
  Engine->IntervalSize = "4";
  Engine->FFlagsPercStat = {1};
  Engine->customminmax = true;
  for (const bool keep : {true, false}) {
    TClusterEngine copy(Owner);
    // The target already holds a category, so a count of 3 after the copy shows that Assign
    // replaces the list and does not append to it.
    copy.AddCluster(Values("old"));
    copy.Assign(*Engine, keep);
    ASSERT_EQ(copy.ClusterCount(), 3);
    for (int32_t i = 0; i < 3; ++i) {
      // Compares the equality with the flag itself, so one line checks both that UIDs are kept
      // when asked for and that they are renewed otherwise.
      EXPECT_EQ(copy.Clusters(i)->FUID == Engine->Clusters(i)->FUID, keep) << i;
      // Copies must keep the derived class; a copy made as the base type would lose the texts or
      // bounds.
      EXPECT_EQ(typeid(*copy.Clusters(i)), typeid(*Engine->Clusters(i)));
      EXPECT_EQ(copy.Clusters(i)->Number, i);
    }
    EXPECT_EQ(copy.MapAttribute(), Engine->MapAttribute());
    EXPECT_EQ(copy.IntervalSize, "4");
    EXPECT_THAT(copy.FFlagsPercStat, ElementsAre(1));
    EXPECT_TRUE(copy.customminmax);
  }
  const TUID first = Engine->Clusters(0)->FUID;
  // Passing false would renew the UIDs in a real copy, so an unchanged UID shows that assigning an
  // engine to itself does nothing.
  Engine->Assign(*Engine, false);
  EXPECT_EQ(Engine->Clusters(0)->FUID, first) << "assigning to itself changes nothing";
}

}  // namespace
