/*
 * Fills data sets through TRawDataLoader and checks the columns it leaves behind. Attributes are
 * added first, then values arrive by record and attribute, singly or in runs, and Finish gets the
 * final record count, pads short columns and packs the value indexes. Records must rise within a
 * column, but each column advances on its own. ExpectedRecords guides the size of the hash index
 * that finds the unique values of a column.
 */
#include "datasources/URawDataLoader.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/tables/DataSetTesting.h"
#include "storage/arrays/UHashedArray.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AssertionLine;
using lu_test::NamesOf;
using lu_test::TextsOf;
using testing::ElementsAre;
using testing::HasSubstr;

// Column a gets records 0, 2 and 5 of 10, so it has gaps as well as a missing end; column b lacks
// only records 7 to 9. Column a is done before b starts.
TEST(RawDataLoader, SkippedRecordsAndShortColumnsHoldTheEmptyText) {
  TVisualizationDataSet ds;
  TRawDataLoader loader(&ds);
  loader.AddAttribute("a");
  loader.AddAttribute("b");
  loader.SetValue(0, 0, "x");
  loader.SetValue(2, 0, "y");
  loader.SetValue(5, 0, "x");
  for (uint32_t r = 0; r < 7; ++r) loader.SetValue(r, 1, "v" + std::to_string(r));
  loader.Finish(10);
  EXPECT_EQ(ds.FRecordCount, 10);
  EXPECT_THAT(TextsOf(ds, 0), ElementsAre("x", "", "y", "", "", "x", "", "", "", ""));
  EXPECT_THAT(TextsOf(ds, 1), ElementsAre("v0", "v1", "v2", "v3", "v4", "v5", "v6", "", "", ""));
  // The padding counts as a unique value of its own.
  EXPECT_EQ(ds.FColumns[0]->Values.UniqueCount(), 3);
  // The seven texts v0 to v6 and the empty one.
  EXPECT_EQ(ds.FColumns[1]->Values.UniqueCount(), 8);
}

TEST(RawDataLoader, NoValuesGiveColumnsOfNoRecords) {
  TVisualizationDataSet ds;
  TRawDataLoader loader(&ds);
  loader.AddAttribute("a");
  loader.AddAttribute("");
  loader.AddAttribute("a");
  loader.Finish(0);
  EXPECT_EQ(ds.FRecordCount, 0);
  // The unnamed second column becomes A2 and the repeated a in third place a3; both numbers match
  // the position counted from 1.
  EXPECT_THAT(NamesOf(ds), ElementsAre("a", "A2", "a3"));
  EXPECT_TRUE(ds.FEmptyColumnNames);
  EXPECT_TRUE(ds.FDuplicateColumnNames);
  // Without records nothing is padded, so not even the empty text is counted.
  EXPECT_EQ(ds.FColumns[0]->Values.UniqueCount(), 0);
}

TEST(RawDataLoader, FaultySourcesAreAssertionFailures) {
  struct Case {
    const char* name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*act)(TRawDataLoader&);
    const char* expression;
  };
  const Case cases[] = {
      {"the same record twice", [](TRawDataLoader& l) {
         // Storing record 1 also fills record 0, so the column expects record 2 next and a second
         // value for 1 fails the assertion.
         l.SetValue(1, 0, "a");
         l.SetValue(1, 0, "b");
       },
       "counts[attr] == record"},
      {"a lower record after a higher one", [](TRawDataLoader& l) {
         l.SetValue(3, 0, "a");
         l.SetValue(2, 0, "b");
       },
       "counts[attr] == record"},
      {"a column that does not exist", [](TRawDataLoader& l) { l.SetValue(0, 1, "a"); },
       "attr < DS->Attributes.size()"},
      {"a run that starts below the next record",
       [](TRawDataLoader& l) {
         // A run is checked like a single value: its first record, 0, is not the expected 2.
         const std::vector<std::string_view> values{"a"};
         l.SetValue(1, 0, "x");
         l.SetValues(0, 0, values);
       },
       "counts[attr] == record"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVisualizationDataSet ds;
    TRawDataLoader loader(&ds);
    // With one attribute, 0 is the only valid index, and the case that uses 1 is just past it.
    loader.AddAttribute("a");
    EXPECT_THAT(AssertionLine([&] { c.act(loader); }), HasSubstr(c.expression));
  }
}

TEST(RawDataLoader, FinishPacksToTheNarrowestWidth) {
  struct Case {
    int32_t unique;
    int32_t bits;
  };
  // The pairs sit on both sides of each limit. 4, 8 and 16 bits have 16, 256 and 65,536 codes, and
  // the largest count that fits is 5 lower each time: 11, 251 and 65,531.
  for (const Case c : {Case{1, 4}, Case{11, 4}, Case{12, 8}, Case{251, 8}, Case{252, 16}, Case{65'531, 16},
                       Case{65'532, 32}}) {
    SCOPED_TRACE(c.unique);
    TVisualizationDataSet ds;
    TRawDataLoader loader(&ds);
    loader.AddAttribute("a");
    for (int32_t r = 0; r < c.unique; ++r) loader.SetValue(static_cast<uint32_t>(r), 0, std::to_string(r));
    loader.Finish(static_cast<uint32_t>(c.unique));
    const TAttributeValues& values = ds.FColumns[0]->Values;
    EXPECT_EQ(values.UniqueCount(), c.unique);
    EXPECT_EQ(values.FValueIndexes.ValBits(), c.bits);
    // The last record holds the unique value added last, whose index would suffer first from too
    // few bits.
    EXPECT_EQ(values.ValueString(c.unique - 1), std::to_string(c.unique - 1));
  }
}

TEST(RawDataLoader, RunsOfValuesEqualSingleValues) {
  std::vector<std::string> texts;
  // 7 and 3001 have no common factor, so the texts run through 3001 different values and then
  // repeat.
  for (int i = 0; i < 20'000; ++i) texts.push_back("t" + std::to_string(i * 7 % 3001));
  TVisualizationDataSet single;
  TVisualizationDataSet runs;
  TRawDataLoader one(&single);
  TRawDataLoader many(&runs);
  one.AddAttribute("a");
  many.AddAttribute("a");
  for (uint32_t r = 0; r < texts.size(); ++r) one.SetValue(r + 3, 0, texts[r]);
  // Taken once texts is complete: a string_view points into its string, and a growing vector may
  // move its strings.
  std::vector<std::string_view> views(texts.begin(), texts.end());
  // The first run fills records 3 to 5002, so the second has to start at 5003. Records 0 to 2 and
  // the last seven are padding in both data sets.
  many.SetValues(3, 0, std::span(views).first(5000));
  many.SetValues(5003, 0, std::span(views).subspan(5000));
  one.Finish(20'010);
  many.Finish(20'010);
  lu_test::ExpectSameData(runs, single);
  EXPECT_EQ(runs.FColumns[0]->Values.UniqueCount(), single.FColumns[0]->Values.UniqueCount());
}

TEST(RawDataLoader, AColumnOfIdentifiersIsSizedForTheExpectedRecords) {
  TVisualizationDataSet ds;
  TRawDataLoader loader(&ds);
  // Set before the attributes are added and the values arrive, as the sizes below depend on it.
  loader.ExpectedRecords = 1'000'000;
  loader.AddAttribute("id");
  loader.AddAttribute("repeats");
  std::vector<std::string> texts;
  std::vector<std::string> halves;
  for (int i = 0; i < 300'000; ++i) {
    texts.push_back("id" + std::to_string(i));
    halves.push_back("h" + std::to_string(i / 2));
  }
  const std::vector<std::string_view> ids(texts.begin(), texts.end());
  const std::vector<std::string_view> repeats(halves.begin(), halves.end());
  loader.SetValues(0, 0, ids);
  loader.SetValues(0, 1, repeats);
  // 1,000,000 and 5 % is 1,050,000, and twice that is 2,100,000, just above the 2,097,152 of a new
  // column, so the table grows. Every second text in the other column is a repeat, so it keeps its
  // size.
  EXPECT_EQ(ds.FColumns[0]->Values.UniqueValuesHashes->Index().TableSize(), 2'100'000u) << "the expected count and 5 %";
  EXPECT_EQ(ds.FColumns[1]->Values.UniqueValuesHashes->Index().TableSize(), 2'097'152u) << "as opened";
  // Fewer records than expected are fine; the expectation only sets sizes.
  loader.Finish(300'000);
  EXPECT_EQ(ds.FColumns[0]->Values.UniqueCount(), 300'000);
  EXPECT_EQ(ds.FColumns[0]->Values.ValueString(123'456), "id123456");
  // ValueString takes a record number: 123,456 / 2 is 61,728.
  EXPECT_EQ(ds.FColumns[1]->Values.ValueString(123'456), "h61728");
}

// Opened with room for a million values, a column holds slots for the values it has seen; a
// column of identifiers expected to fit that room takes its slots at once and keeps the room.
TEST(RawDataLoader, AColumnHoldsSlotsForItsValuesWithinItsRoom) {
  TVisualizationDataSet ds;
  TRawDataLoader loader(&ds);
  loader.ExpectedRecords = 900'000;
  loader.AddAttribute("few");
  loader.AddAttribute("id");
  std::vector<std::string> texts;
  std::vector<std::string> ids;
  for (int i = 0; i < 270'000; ++i) {
    texts.push_back("f" + std::to_string(i % 10));
    ids.push_back("id" + std::to_string(i));
  }
  // The temporary vector of views lives until the call returns, and the strings it points to live
  // on in texts.
  loader.SetValues(0, 0, std::vector<std::string_view>(texts.begin(), texts.end()));
  loader.SetValues(0, 1, std::vector<std::string_view>(ids.begin(), ids.end()));
  const THashedIndex& few = ds.FColumns[0]->Values.UniqueValuesHashes->Index();
  const THashedIndex& id = ds.FColumns[1]->Values.UniqueValuesHashes->Index();
  EXPECT_EQ(few.TableSize(), 2'097'152u);
  // Ten different texts need few slots, however many records repeat them.
  EXPECT_LE(few.SlotCount(), 64u);
  EXPECT_EQ(id.TableSize(), 2'097'152u) << "as opened";
  // 900,000 and 5 %, twice, is 1,890,000. That is below the 2,097,152 of the room, so the table
  // size stays and only the slots are taken.
  EXPECT_EQ(id.SlotCount(), 1'890'000u) << "the expected count and 5 %, twice";
  loader.Finish(270'000);
  EXPECT_EQ(ds.FColumns[0]->Values.UniqueCount(), 10);
  EXPECT_EQ(ds.FColumns[1]->Values.UniqueCount(), 270'000);
  EXPECT_EQ(ds.FColumns[0]->Values.ValueString(123'456), "f6");
  EXPECT_EQ(ds.FColumns[1]->Values.ValueString(123'456), "id123456");
}

}  // namespace
