/*
 * Pins three ways in which a TVisualizationDataSet is filled or extended: joining several sets
 * with Concatenate, adding an organization code column, and passing through JSON with tofromJSON.
 * The tests build their input with MakeDataSet and check the result through NamesOf and TextsOf,
 * going down to unique counts and packed indexes where the storage matters. A column stores a text
 * once and its records point to it by index, so records and unique values are checked apart. The
 * JSON tests go through a node tree, with JsonOf and NodeOfJson turning it into text and back.
 */
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/UVisualizationDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::MakeDataSet;
using lu_test::NamesOf;
using lu_test::TextsOf;
using testing::ElementsAre;
using testing::HasSubstr;

// Times are counted in days, so a minute is 1/1440 of one (24 * 60 = 1440).
constexpr double Minute = 1.0 / 1440;

// The second set names its column " a ", which still lands in A: names match without regard to
// letter case or outer blanks, and the first spelling stays. The second set has no B, so its two
// records read as empty there.
TEST(ConcatenateDataSets, RecordsFollowEachOtherUnderTheUnionOfColumns) {
  auto first = MakeDataSet({{"A", {"a1", "shared", "a3"}}, {"B", {"b1", "b2", "b3"}}});
  auto second = MakeDataSet({{" a ", {"shared", "c2"}}});
  TVisualizationDataSet joined;
  const TVisualizationDataSet* sets[] = {first.get(), second.get()};
  joined.Concatenate(sets);
  EXPECT_EQ(joined.FRecordCount, 5);
  EXPECT_THAT(NamesOf(joined), ElementsAre("A", "B"));
  EXPECT_THAT(TextsOf(joined, 0), ElementsAre("a1", "shared", "a3", "shared", "c2"));
  EXPECT_THAT(TextsOf(joined, 1), ElementsAre("b1", "b2", "b3", "", ""));
  // a1, shared, a3 and c2: the text that both sets hold is merged into one unique value.
  EXPECT_EQ(joined.FColumns[0]->Values.UniqueCount(), 4) << "each text once";
  EXPECT_EQ(joined.FColumns[1]->Values.UniqueCount(), 4) << "the empty text of the second set";
  // The lookup used to find unique values must be gone once the join is done; saving a column that
  // still has one trips an assertion.
  EXPECT_EQ(joined.FColumns[0]->Values.UniqueValuesHashes, nullptr);
}

// Negative indexes mark special values without a text, so they must not be shifted when the unique
// values of two sets are merged. The second set has three records because of its longest column,
// so A, with one value there, is filled up with two empty texts and the join has 2 + 3 = 5
// records.
TEST(ConcatenateDataSets, SpecialIndexesAndShortColumnsKeepTheirMeaning) {
  auto first = MakeDataSet({{"A", {"x", "y"}}});
  first->FColumns[0]->Values.FValueIndexes.Set(1, -2);
  auto second = MakeDataSet({{"A", {"z"}}, {"long", {"1", "2", "3"}}});
  TVisualizationDataSet joined;
  const TVisualizationDataSet* sets[] = {first.get(), second.get()};
  joined.Concatenate(sets);
  EXPECT_EQ(joined.FColumns[0]->Values.FValueIndexes.Get(1), -2);
  EXPECT_THAT(TextsOf(joined, 0), ElementsAre("x", "", "z", "", ""));
  EXPECT_THAT(TextsOf(joined, 1), ElementsAre("", "", "1", "2", "3"));
}

// An index is packed with 4 added, which leaves room for the special values -4 to -1. Eight values
// need at most 7 + 4 = 11, which fits 4 bits; the joined sixteen reach 15 + 4 = 19, so the column
// has to move to 8 bits.
TEST(ConcatenateDataSets, PackedWidthFitsTheJoinedUniqueCount) {
  std::vector<std::string> a, b;
  for (int i = 0; i < 8; ++i) a.push_back("a" + std::to_string(i));
  for (int i = 0; i < 8; ++i) b.push_back("b" + std::to_string(i));
  auto first = MakeDataSet({{"v", a}});
  auto second = MakeDataSet({{"v", b}});
  EXPECT_EQ(first->FColumns[0]->Values.FValueIndexes.ValBits(), 4);
  TVisualizationDataSet joined;
  const TVisualizationDataSet* sets[] = {first.get(), second.get()};
  joined.Concatenate(sets);
  EXPECT_EQ(joined.FColumns[0]->Values.UniqueCount(), 16);
  EXPECT_EQ(joined.FColumns[0]->Values.FValueIndexes.ValBits(), 8);
  // The second set's values follow the first's eight, so its index 7 becomes 8 + 7 = 15.
  EXPECT_EQ(joined.FColumns[0]->Values.ValueString(15), "b7");
}

// Text members become lists with a comma after the value of each set, empty values included. The
// query times are not listed: the result starts at the first set's start and lasts as long as both
// spans together, 10 + 5 minutes, although the second query ran 1000 days later.
TEST(ConcatenateDataSets, RunInformationIsListedAndQuerySpansAdd) {
  auto first = MakeDataSet({{"A", {"1"}}});
  first->FRunInformation.OrganizationCode = "x";
  first->FRunInformation.InstallationName = "i";
  first->FRunInformation.QueryStartTime = 45000.0;
  first->FRunInformation.QueryStopTime = 45000.0 + 10 * Minute;
  auto second = MakeDataSet({{"A", {"2"}}});
  second->FRunInformation.OrganizationCode = "y";
  second->FRunInformation.QueryStartTime = 46000.0;
  second->FRunInformation.QueryStopTime = 46000.0 + 5 * Minute;
  TVisualizationDataSet joined;
  const TVisualizationDataSet* sets[] = {first.get(), second.get()};
  joined.Concatenate(sets);
  const TDataRunInformation& info = joined.FRunInformation;
  EXPECT_EQ(info.OrganizationCode, "x,y,");
  EXPECT_EQ(info.InstallationName, "i,,");
  EXPECT_EQ(info.OrganizationName, ",,");
  EXPECT_EQ(info.QueryStartTime.Val(), 45000.0);
  // Doubles near 45000 can't hold the minutes exactly, hence a tolerance; 1e-9 of a day is under
  // 0.1 milliseconds.
  EXPECT_NEAR(info.QueryStopTime.Val() - info.QueryStartTime.Val(), 15 * Minute, 1e-9);
  EXPECT_GT(info.DataLoadTime.Val(), 40000.0);
}

// Joining nothing still replaces what the set held: the old column goes, and with no sets to list
// the organization code holds not even a comma.
TEST(ConcatenateDataSets, EmptyListGivesAnEmptyDataSetLoadedNow) {
  auto ds = MakeDataSet({{"old", {"1"}}});
  ds->Concatenate({});
  EXPECT_TRUE(ds->FColumns.empty());
  EXPECT_EQ(ds->FRecordCount, 0);
  EXPECT_GT(ds->FRunInformation.DataLoadTime.Val(), 40000.0);
  EXPECT_EQ(ds->FRunInformation.OrganizationCode, "");
}

// The second part starts with a column that differs in letter case alone; it counts as present, so
// neither its name nor its texts are touched by the code "other".
TEST(OrganizationCodeColumn, EveryRecordGetsTheCodeUnlessTheColumnExists) {
  auto ds = MakeDataSet({{"A", {"1", "2", "3"}}});
  ds->FRunInformation.OrganizationCode = "org1";
  ds->AddOrganizationCodeColumn();
  EXPECT_THAT(NamesOf(*ds), ElementsAre("A", "OrganizationCode"));
  EXPECT_THAT(TextsOf(*ds, 1), ElementsAre("org1", "org1", "org1"));
  EXPECT_EQ(ds->FColumns[1]->Values.UniqueCount(), 1);
  auto present = MakeDataSet({{"organizationcode", {"mine"}}});
  present->FRunInformation.OrganizationCode = "other";
  present->AddOrganizationCodeColumn();
  EXPECT_THAT(NamesOf(*present), ElementsAre("organizationcode"));
  EXPECT_THAT(TextsOf(*present, 0), ElementsAre("mine"));
}

std::string JsonOf(const TBXMLNodePtr& node) {
  TStringStream s;
  WriteBXMLJSON(s, node);
  return s.TakeData();
}

// Parses the text as a JSON object and copies its members into a node, the form in which
// tofromJSON takes its input.
TBXMLNodePtr NodeOfJson(const std::string& json) {
  rapidjson::Document document;
  ParseJson(document, json, JsonExpectObject, true);
  const TBXMLNodePtr node = MakeBXMLNode("data");
  JSONToBXML(document, node);
  return node;
}

// Column b has one value in a set of three records and is written with empty texts up to the
// record count, so the value arrays come out equally long.
TEST(DataSetJson, WritesNamesAndOneArrayOfTextsPerColumn) {
  auto ds = MakeDataSet({{"a", {"1", "2", "3"}}, {"b", {"x"}}});
  const TBXMLNodePtr node = MakeBXMLNode("data");
  ds->tofromJSON(lu_test::CurrentLoadSave(lseSaveJson), node);
  EXPECT_EQ(JsonOf(node), R"({"names":["a","b"],"values":[["1","2","3"],["x","",""]]})");
  TVisualizationDataSet read;
  read.tofromJSON(lu_test::CurrentLoadSave(lseLoadJson), NodeOfJson(JsonOf(node)));
  EXPECT_EQ(read.FRecordCount, 3);
  EXPECT_THAT(NamesOf(read), ElementsAre("a", "b"));
  EXPECT_THAT(TextsOf(read, 0), ElementsAre("1", "2", "3"));
  EXPECT_THAT(TextsOf(read, 1), ElementsAre("x", "", ""));
}

// The arrays may differ in length: b with four texts sets the record count, and the shorter
// columns read as empty beyond their end. The third name equals the first apart from letter case,
// so it gets a number, A2, and the flag for duplicate names is raised.
TEST(DataSetJson, ReadingTakesTheLongestColumnAsTheRecordCount) {
  TVisualizationDataSet read;
  read.tofromJSON(lu_test::CurrentLoadSave(lseLoadFrontEndJson),
                  NodeOfJson(R"({"names":["a","b","A"],"values":[["1"],["p","q","p","r"],["2"]]})"));
  EXPECT_EQ(read.FRecordCount, 4);
  EXPECT_THAT(NamesOf(read), ElementsAre("a", "b", "A2"));
  EXPECT_THAT(TextsOf(read, 0), ElementsAre("1", "", "", ""));
  EXPECT_THAT(TextsOf(read, 1), ElementsAre("p", "q", "p", "r"));
  EXPECT_THAT(TextsOf(read, 2), ElementsAre("2", "", "", ""));
  EXPECT_EQ(read.FColumns[1]->Values.UniqueCount(), 3);
  EXPECT_TRUE(read.FDuplicateColumnNames);
}

// Bad input and bad calls fail differently: counts of names and arrays that disagree raise a
// lu::exception, while a mode that isn't JSON breaks an assertion.
TEST(DataSetJson, MissingArraysAndOtherModesAreRefused) {
  TVisualizationDataSet ds;
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] {
              ds.tofromJSON(lu_test::CurrentLoadSave(lseLoadJson),
                            NodeOfJson(R"({"names":["a","b"],"values":[["1"]]})"));
            }),
            "Invalid data set: \"values\" holds 1 columns, \"names\" 2.");
  EXPECT_THAT(
      lu_test::AssertionLine([&] { ds.tofromJSON(lu_test::CurrentLoadSave(lseSaveXML), MakeBXMLNode("data")); }),
      HasSubstr("Assertion failed: ToFrom.isJson()."));
  // A node without the arrays reads as an empty data set.
  auto filled = MakeDataSet({{"a", {"1"}}});
  filled->tofromJSON(lu_test::CurrentLoadSave(lseLoadJson), MakeBXMLNode("data"));
  EXPECT_TRUE(filled->FColumns.empty());
  EXPECT_EQ(filled->FRecordCount, 0);
}

}  // namespace
