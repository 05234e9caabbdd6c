/*
 * Tests how a data set names and finds its columns, how a column packs its values into unique
 * texts plus indexes, and how data is loaded from a source. The naming tests run the same steps on
 * a real TVisualizationDataSet and on TScanNaming, a plain list of names, and compare the
 * positions returned and the final names. The value tests fill a TAttributeValues in bulk or
 * record by record between BeginUniqueValues and EndUniqueValues, a state in which reading is an
 * assertion failure. The loading tests hand LoadData a source whose fill is a lambda, or a real
 * file, and check the columns, run information, log lines and timing lines it leaves.
 */
#include "tables/UVisualizationDataSet.h"

#include "SysUtils.h"
#include "UTextHelpers.h"
#include "datasources/UDatasourceFile.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/common/TextLines.h"
#include "fixtures/service/TimingsTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "lu/exception.h"
#include "service/UTimings.h"
#include "storage/arrays/UHashedArray.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AssertionLine;
using lu_test::LoggedWhile;
using lu_test::MakeDataSet;
using lu_test::NamesOf;
using lu_test::TextsOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

TEST(VisualizationDataSet, AddColumnNumbersEmptyAndRepeatedNames) {
  TVisualizationDataSet ds;
  // Numbering starts at 2, so the first empty name becomes A2, not A or A1.
  ds.AddColumn("");
  ds.AddColumn("");
  TDataSetColumn* x = ds.AddColumn("x");
  ds.AddColumn("X");
  // With its blanks the name equals no column, so it is not numbered as a repeat; the trimmed name
  // is then looked up and the existing column comes back. A caller of AddColumn may therefore get
  // a column that already holds values.
  EXPECT_EQ(ds.AddColumn(" x "), x);
  EXPECT_THAT(NamesOf(ds), ElementsAre("A2", "A3", "x", "X2"));
  EXPECT_TRUE(ds.FEmptyColumnNames);
  EXPECT_TRUE(ds.FDuplicateColumnNames);
  // The numbers skip names taken already, letter case ignored.
  ds.AddColumn("a4");
  // A2 and A3 are taken and a4 blocks A4, so the next free number is 5.
  ds.AddColumn("");
  EXPECT_EQ(ds.FColumns.back()->Name, "A5");
}

TEST(VisualizationDataSet, DistinctNamesSetNoFlag) {
  TVisualizationDataSet ds;
  ds.AddColumn("Amount");
  ds.AddColumn("Name");
  EXPECT_FALSE(ds.FEmptyColumnNames);
  EXPECT_FALSE(ds.FDuplicateColumnNames);
}

TEST(VisualizationDataSet, LookupsTrimAndIgnoreLetterCase) {
  TVisualizationDataSet ds;
  TDataSetColumn* amount = ds.FindOrAddColumn("  Amount\t");
  EXPECT_EQ(amount->Name, "Amount");
  EXPECT_EQ(ds.FindOrAddColumn("AMOUNT"), amount);
  EXPECT_EQ(ds.FindAttributeValues(" amount "), amount);
  EXPECT_EQ(ds.FindAttributeValues("Amoun"), nullptr);
  EXPECT_TRUE(ds.HasColumn("aMOUNT"));
  // HasColumn ignores letter case but does not trim, unlike FindAttributeValues and
  // FindOrAddColumn.
  EXPECT_FALSE(ds.HasColumn(" Amount"));
  EXPECT_EQ(ds.FColumns.size(), 1u);
}

// The naming rule as first written, a scan of every name per try: the indexed naming must give the same
// names and columns.
struct TScanNaming {
  // Kept parallel to FColumns: the same index must mean the same column, since the tests compare
  // positions.
  std::vector<std::string> Names;

  // Gives the first match, or -1. First matters because names appended directly can repeat. The
  // name is compared as given, so callers that want it trimmed must trim it themselves.
  int64_t Find(std::string_view name) const {
    for (size_t i = 0; i < Names.size(); ++i) {
      if (CompareText(Names[i], name) == 0) return static_cast<int64_t>(i);
    }
    return -1;
  }
  // Makes no check, so repeated, empty and untrimmed names can enter the list this way.
  int64_t Append(const std::string& name) {
    Names.push_back(name);
    return static_cast<int64_t>(Names.size()) - 1;
  }
  int64_t FindOrAdd(const std::string& name) {
    const std::string trimmed = Trim(name);
    const int64_t found = Find(trimmed);
    return found >= 0 ? found : Append(trimmed);
  }
  // The free number is sought with the base as given, but FindOrAdd trims the result. With " y" in
  // the list, adding " y" finds " y2" free and appends "y2"; adding " y" again still finds " y2"
  // free, and now returns the existing "y2" instead of going on to 3.
  int64_t Numbered(const std::string& base) {
    for (int64_t k = 2;; ++k) {
      if (Find(base + std::to_string(k)) < 0) return FindOrAdd(base + std::to_string(k));
    }
  }
  // Tests the name untrimmed. So " x " is no repeat of "x" and ends at the existing column, while
  // a name of blanks is not empty here and is added as the empty name instead of being numbered
  // from A.
  int64_t Add(const std::string& name) {
    if (!name.empty() && Find(name) < 0) return FindOrAdd(name);
    return Numbered(name.empty() ? "A" : name);
  }
  // Trims before the test, unlike Add, and keeps the first empty name as it is. Reading "", "",
  // "a", "A" gives "", "A2", "a", "A3".
  int64_t Read(const std::string& name) {
    const std::string trimmed = Trim(name);
    if (Find(trimmed) < 0) return Append(trimmed);
    return Numbered(trimmed.empty() ? "A" : trimmed);
  }
};

// Pushed and Popped change FColumns without going through the data set's methods, so they check
// that naming and lookups notice columns the data set was never told about.
enum class TNamingOp { Add, FindOrAdd, Pushed, Popped };

// Name stays empty for Popped, which does not use it.
struct TNamingStep {
  TNamingOp Op;
  std::string Name;
};

TNamingStep Added(std::string name) { return {TNamingOp::Add, std::move(name)}; }
TNamingStep Found(std::string name) { return {TNamingOp::FindOrAdd, std::move(name)}; }
// A column appended to FColumns directly, its name as given.
TNamingStep Pushed(std::string name) { return {TNamingOp::Pushed, std::move(name)}; }
// The last column removed from FColumns directly.
TNamingStep Popped() { return {TNamingOp::Popped, {}}; }

// Compares addresses, not names, so a different column of the same name counts as a difference. A
// nullptr from a failed lookup gives -1, the same answer as TScanNaming::Find for a missing name.
int64_t PositionOf(const TVisualizationDataSet& ds, const TDataSetColumn* column) {
  for (size_t i = 0; i < ds.FColumns.size(); ++i) {
    if (ds.FColumns[i].get() == column) return static_cast<int64_t>(i);
  }
  return -1;
}

// Reads the names as a stored data set's, through the JSON form (without records).
void ReadNames(TVisualizationDataSet& ds, const std::vector<std::string>& names) {
  const TBXMLNodePtr node = MakeBXMLNode("data");
  const TBXMLNodePtr namesNode = node->GetOrAddChild("names", lutArray);
  const TBXMLNodePtr valuesNode = node->GetOrAddChild("values", lutArray);
  for (const std::string& name : names) {
    namesNode->AddChild("")->SetValue(name);
    // One empty array per name keeps names and values the same length, which gives every column
    // zero records.
    valuesNode->AddChild("", lutArray);
  }
  ds.tofromJSON(lu_test::CurrentLoadSave(lseLoadJson), node);
}

// The step on the data set and on the reference, each returning the same column.
void ApplyStep(TVisualizationDataSet& ds, TScanNaming& reference, const TNamingStep& step) {
  switch (step.Op) {
    case TNamingOp::Add:
      // Comparing positions checks more than the name: it shows whether a column was added at the
      // end or an existing one was returned.
      EXPECT_EQ(PositionOf(ds, ds.AddColumn(step.Name)), reference.Add(step.Name)) << "AddColumn " << step.Name;
      break;
    case TNamingOp::FindOrAdd:
      EXPECT_EQ(PositionOf(ds, ds.FindOrAddColumn(step.Name)), reference.FindOrAdd(step.Name))
          << "FindOrAddColumn " << step.Name;
      break;
    case TNamingOp::Pushed:
      ds.FColumns.push_back(std::make_unique<TDataSetColumn>());
      // The name goes in untrimmed and unchecked on both sides, so this step can create repeats
      // that AddColumn would have numbered.
      ds.FColumns.back()->Name = step.Name;
      reference.Append(step.Name);
      break;
    case TNamingOp::Popped:
      // Needs at least one column, since pop_back on an empty vector is undefined. The fixed cases
      // pop only after adding, and the random run checks FColumns first.
      ds.FColumns.pop_back();
      reference.Names.pop_back();
      break;
  }
}

// The lookups of the data set answer as the reference's scan.
void ExpectSameLookup(const TVisualizationDataSet& ds, const TScanNaming& reference, const std::string& name) {
  // The two lookups differ in trimming: HasColumn takes the name as given, while
  // FindAttributeValues is held against the scan for the trimmed name.
  EXPECT_EQ(ds.HasColumn(name), reference.Find(name) >= 0) << "HasColumn " << name;
  EXPECT_EQ(PositionOf(ds, ds.FindAttributeValues(name)), reference.Find(Trim(name))) << "FindAttributeValues " << name;
}

TEST(VisualizationDataSetNaming, NamesAsTheScanGivesThem) {
  struct Case {
    const char* name;
    // Names loaded through ReadNames before the steps; when empty, no read takes place and the
    // steps start on a new data set.
    std::vector<std::string> read;
    std::vector<TNamingStep> steps;
    std::vector<std::string> names;
  };
  // Traced for the numbers that were passed: two empty names give A2 and A3; "A2" is taken and
  // becomes base A2 plus 2, so A22; "a5" is free; the next empty name gets A4, and the last skips
  // a5 and gets A6. In the ASCII case, [ and { as well as @ and the backtick lie 32 apart, just as
  // A and a do, so folding case without first checking for a letter would wrongly merge them.
  const Case cases[] = {
      {"empty names", {}, {Added(""), Added(""), Added("")}, {"A2", "A3", "A4"}},
      {"a numbered name given before is skipped",
       {},
       {Added("A3"), Added(""), Added(""), Added("")},
       {"A3", "A2", "A4", "A5"}},
      {"a numbered name given after the numbers passed it",
       {},
       {Added(""), Added(""), Added("A2"), Added("a5"), Added(""), Added("")},
       {"A2", "A3", "A22", "a5", "A4", "A6"}},
      {"a numbered name given ahead of the numbers",
       {},
       {Added(""), Added("A4"), Added(""), Added(""), Added("")},
       {"A2", "A4", "A3", "A5", "A6"}},
      {"repeated and case-variant names",
       {},
       {Added("x"), Added("X"), Added("x"), Added("X2"), Added("x")},
       {"x", "X2", "x3", "X22", "x4"}},
      {"names and empty names share the base A",
       {},
       {Added("a"), Added(""), Added("A"), Added(""), Added("a")},
       {"a", "A2", "A3", "A4", "a5"}},
      {"names ending in digits",
       {},
       {Added("x1"), Added("x1"), Added("x"), Added("x"), Added("x1"), Added("x12")},
       {"x1", "x12", "x", "x2", "x13", "x122"}},
      {"untrimmed names find the trimmed column",
       {},
       {Added("x"), Added(" x "), Found(" X"), Added("x "), Added("x")},
       {"x", "x2"}},
      {"a name of blanks is the empty name",
       {},
       {Added("  "), Added(" "), Added(""), Found("\t"), Added("")},
       {"", "A2", "A3"}},
      {"only ASCII letters ignore case",
       {},
       {Added("é"), Added("É"), Added("[x]"), Added("{X}"), Added("@"), Added("`"), Added("é")},
       {"é", "É", "[x]", "{X}", "@", "`", "é2"}},
      {"found columns take no number", {}, {Found("A2"), Added(""), Found("a3"), Added("")}, {"A2", "A3", "A4"}},
      {"read names number their repeats",
       {"", "", "a", "A", " a ", "A2"},
       {Added(""), Added("a")},
       {"", "A2", "a", "A3", "a4", "A22", "A5", "a6"}},
      {"a column pushed directly is seen",
       {},
       {Added(""), Pushed("A3"), Added(""), Added("a3"), Pushed(" y"), Added(" y"), Added(" y"), Added("y2")},
       {"A2", "A3", "A4", "a32", " y", "y2", "y22"}},
      {"numbers of columns removed directly are free again",
       {},
       {Added(""), Added(""), Added(""), Popped(), Popped(), Added(""), Added("")},
       {"A2", "A3", "A4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TVisualizationDataSet ds;
    TScanNaming reference;
    if (!c.read.empty()) {
      ReadNames(ds, c.read);
      for (const std::string& name : c.read) reference.Read(name);
    }
    for (const TNamingStep& step : c.steps) ApplyStep(ds, reference, step);
    // The written names also hold the reference to the rule; comparing only with the reference
    // would let a mistake in TScanNaming pass.
    EXPECT_EQ(NamesOf(ds), c.names);
    EXPECT_EQ(NamesOf(ds), reference.Names);
  }
}

TEST(VisualizationDataSetNaming, LongMixedRunsNameAsTheScan) {
  // The names differ in little but case, blanks and trailing digits, so they collide often with
  // each other and with names the numbering produces, such as A2, A22 or x12.
  const std::vector<std::string> pool = {"",  " ",  "A",  "a",  "A2", "a3",  " A ", "A22", "A2 ", "x",
                                         "X", "x2", " x", "X3", "x1", "x12", "B",   "b1",  "B12", "é"};
  for (const uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    // The sequence of this engine is fixed by the C++ standard, and taking a modulo keeps it so,
    // whereas the standard distributions may differ between libraries. A seed shown in a failure
    // thus replays the same steps.
    std::minstd_rand random(seed);
    const auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    TVisualizationDataSet ds;
    TScanNaming reference;
    // Seeds 1 and 2 start on an empty data set, seeds 3 and 4 on 200 read names, so that adding is
    // also tested on top of names numbered by a read.
    if (seed > 2) {
      std::vector<std::string> read;
      for (int i = 0; i < 200; ++i) read.push_back(pool[pick(pool.size())]);
      ReadNames(ds, read);
      for (const std::string& name : read) reference.Read(name);
    }
    for (int i = 0; i < 1200; ++i) {
      const std::string& name = pool[pick(pool.size())];
      // Of 100 picks, 60 add, 30 find or add, 5 push directly and 5 pop, the last doing nothing
      // when there is no column.
      const size_t op = pick(100);
      if (op < 60) {
        ApplyStep(ds, reference, Added(name));
      } else if (op < 90) {
        ApplyStep(ds, reference, Found(name));
      } else if (op < 95) {
        // A number from 0 to 39 is appended, so a push can take a name such as A3 before the
        // numbering reaches it, or repeat one already given.
        ApplyStep(ds, reference, Pushed(name + std::to_string(pick(40))));
      } else if (!ds.FColumns.empty()) {
        ApplyStep(ds, reference, Popped());
      }
      // The lookup comes after every step, so a stale answer shows right after the change that
      // caused it and not only in the final names.
      std::string probe = pool[pick(pool.size())];
      if (pick(2) == 0) probe += std::to_string(pick(40));
      ExpectSameLookup(ds, reference, probe);
      // Once the two sides differ, later steps would mostly report the same difference again.
      if (testing::Test::HasFailure()) break;
    }
    EXPECT_EQ(NamesOf(ds), reference.Names);
  }
}

TEST(VisualizationDataSetNaming, ColumnsReorderedDirectlyAreFound) {
  TVisualizationDataSet ds;
  TScanNaming reference;
  for (const char* name : {"", "", "", "b", "A"}) ApplyStep(ds, reference, Added(name));
  // Sorting moves the owning pointers, so each column keeps its address while its position
  // changes; positions remembered from before the sort are now wrong. The names differ even
  // without regard to case, so the order is unique and both sorts must agree.
  std::sort(ds.FColumns.begin(), ds.FColumns.end(), ColumnNameLess);
  std::sort(reference.Names.begin(), reference.Names.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  EXPECT_THAT(NamesOf(ds), ElementsAre("A", "A2", "A3", "A4", "b"));
  // Lookups before any change, then adding after them.
  for (const char* name : {"a2", " A4 ", "B", "A", "A5"}) ExpectSameLookup(ds, reference, name);
  // The empty name gets A5, as A2 to A4 are taken; "a3" becomes a32, "b" becomes b2, and "B2" then
  // meets b2 and becomes B22.
  for (const char* name : {"", "a3", "b", "B2"}) ApplyStep(ds, reference, Added(name));
  for (const char* name : {"a2", "b2", "A32", "b22"}) ExpectSameLookup(ds, reference, name);
  EXPECT_EQ(NamesOf(ds), reference.Names);
  EXPECT_THAT(NamesOf(ds), ElementsAre("A", "A2", "A3", "A4", "b", "A5", "a32", "b2", "B22"));
}

TEST(VisualizationDataSetNaming, ClearAndEachReadStartTheNumbersAgain) {
  TVisualizationDataSet ds;
  for (int i = 0; i < 3; ++i) ds.AddColumn("");
  // The names A2 to A4 must be forgotten together with the numbers reached: otherwise the next
  // empty name would become A5, or HasColumn would still find A3.
  ds.Clear();
  ds.AddColumn("");
  EXPECT_THAT(NamesOf(ds), ElementsAre("A2"));
  EXPECT_FALSE(ds.HasColumn("A3"));
  // The second read has to replace the columns of the first; if they stayed, the new names would
  // continue at x4.
  for (int read = 0; read < 2; ++read) {
    ReadNames(ds, {"x", "x", "x"});
    EXPECT_THAT(NamesOf(ds), ElementsAre("x", "x2", "x3"));
  }
}

TEST(VisualizationDataSetNaming, TwentyThousandEmptyNames) {
  TVisualizationDataSet ds;
  // The n-th empty name gets number n + 1, so the last is A20001 and A10000 stands at index 9998.
  // The plain scan would try every taken number anew for each name, about 20,000 cubed over 6
  // comparisons, so this size also shows that naming does not fall back to it.
  for (int i = 0; i < 20'000; ++i) ds.AddColumn("");
  ASSERT_EQ(ds.FColumns.size(), 20'000u);
  EXPECT_EQ(ds.FColumns.front()->Name, "A2");
  EXPECT_EQ(ds.FColumns.back()->Name, "A20001");
  EXPECT_EQ(ds.FindAttributeValues(" a10000 "), ds.FColumns[9998].get());
  ReadNames(ds, std::vector<std::string>(20'000, ""));
  ASSERT_EQ(ds.FColumns.size(), 20'000u);
  // A read keeps the first empty name, so the numbers lag one behind those of AddColumn: the
  // second name is A2 and the last A20000.
  EXPECT_EQ(ds.FColumns.front()->Name, "");
  EXPECT_EQ(ds.FColumns.back()->Name, "A20000");
}

TEST(VisualizationDataSet, ClearKeepsStoredTextAndNameFlags) {
  auto ds = MakeDataSet({{"a", {"1", "2"}}});
  ds->FStoredText = "kept";
  ds->FDuplicateColumnNames = true;
  ds->FRunInformation.OrganizationCode = "org";
  ds->FRunInformation.QueryStartTime = 5.0;
  ds->Clear();
  EXPECT_TRUE(ds->FColumns.empty());
  EXPECT_EQ(ds->FRecordCount, 0);
  EXPECT_EQ(ds->FRunInformation.OrganizationCode, "");
  EXPECT_EQ(ds->FRunInformation.QueryStartTime.Val(), 0.0);
  // Clear drops the columns, the record count and the run information only. Code that reuses a
  // data set must not count on it to reset the stored text or the name flags.
  EXPECT_EQ(ds->FStoredText, "kept");
  EXPECT_TRUE(ds->FDuplicateColumnNames);
}

TEST(AttributeValues, SetValuesKeepsEachTextOnceInOrderOfFirstUse) {
  TAttributeValues values;
  // The indexes become 0, 1, 0, 2, 1: an empty text is a value like any other and gets its own
  // index.
  values.SetValues({"b", "a", "b", "", "a"});
  const TMemoryMappedStrings& unique = values.UniqueValues();
  ASSERT_EQ(unique.Count(), 3u);
  EXPECT_EQ(unique.Get(0), "b");
  EXPECT_EQ(unique.Get(1), "a");
  EXPECT_EQ(unique.Get(2), "");
  EXPECT_EQ(values.FValueIndexes.Get(2), 0);
  EXPECT_EQ(values.FValueIndexes.Get(4), 1);
  EXPECT_EQ(values.FValueIndexes.Length(), 5);
  // The hash exists only while values are collected. If it were left behind, UniqueValues and
  // ValueString would fail their assertion.
  EXPECT_EQ(values.UniqueValuesHashes, nullptr);
}

// Fills the values through the bulk call, the text of each record handed over in one buffer that
// the next call overwrites, and holds them against one SetValue per record.
template <typename TextOf>
void ExpectFillValuesAsOneByOne(int32_t records, const TextOf& textOf, TAttributeValues& values,
                                TAttributeValues& one) {
  std::string buffer;
  values.FillValues(0, records, [&](int32_t r) {
    buffer = textOf(r);
    return std::string_view(buffer);
  });
  // The argument does not limit the records: collecting begins with 0 here and still takes all of
  // them.
  one.BeginUniqueValues(0);
  for (int32_t r = 0; r < records; ++r) one.SetValue(r, textOf(r));
  one.EndUniqueValues();
  // The counts are asserted first so that the loop does not read past the shorter list. A failed
  // ASSERT leaves only this function, which is why the callers check HasFatalFailure before going
  // on.
  ASSERT_EQ(values.UniqueCount(), one.UniqueCount());
  for (int32_t u = 0; u < one.UniqueCount(); ++u) {
    ASSERT_EQ(values.UniqueValues().Get(static_cast<uint64_t>(u)), one.UniqueValues().Get(static_cast<uint64_t>(u)));
  }
  ASSERT_EQ(values.FValueIndexes.Length(), records);
}

// A text's view need only last until the next call: here each one is made in the same buffer,
// over more records than one block of the bulk lookup takes.
TEST(AttributeValues, FillValuesTakesTextsThatLastOnlyUntilTheNextCall) {
  constexpr int32_t Records = 10000;
  const auto textOf = [](int32_t r) {
    // The number runs through all 4099 values before it repeats, so 10000 records use each two or
    // three times. The suffix depends on r alone: record 0 gives "t0 long enough text" and record
    // 4099 gives "t0", two different texts with the same beginning.
    return "t" + std::to_string(r * 7 % 4099) + (r % 3 == 0 ? " long enough text" : "");
  };
  TAttributeValues values;
  TAttributeValues one;
  ExpectFillValuesAsOneByOne(Records, textOf, values, one);
  if (HasFatalFailure()) return;
  for (int32_t r = 0; r < Records; ++r) ASSERT_EQ(values.ValueString(r), textOf(r)) << r;
  EXPECT_EQ(values.UniqueValuesHashes, nullptr);
}

// Every length a block's copy treats apart (none, under 4, 4 to 7, 8 to 16, longer), each byte
// distinct from its neighbours' so that a move landing one place off is seen, and blocks whose
// texts outgrow the copy's first buffer.
TEST(AttributeValues, FillValuesCopiesTextsOfEveryLength) {
  constexpr int32_t Records = 9000;
  const auto textOf = [](int32_t r) {
    // Records 0 to 7, 4096 to 4103 and 8192 to 8199 get 3000 to 3007 bytes; the others cycle
    // through 0 to 40.
    const int32_t length = r % 4096 < 8 ? 3000 + r % 4096 : r % 41;
    std::string text(static_cast<size_t>(length), ' ');
    // The characters stay between ! and z and step by one, and the start shifts every 41 records.
    // After 90 shifts, or 3690 records, texts return: records 8 and 3698 are equal, so the copy is
    // tested on repeats as well.
    for (int32_t j = 0; j < length; ++j) text[static_cast<size_t>(j)] = static_cast<char>('!' + (j + r / 41) % 90);
    return text;
  };
  TAttributeValues values;
  TAttributeValues one;
  ExpectFillValuesAsOneByOne(Records, textOf, values, one);
  if (HasFatalFailure()) return;
  for (int32_t r = 0; r < Records; ++r) {
    ASSERT_EQ(values.FValueIndexes.Get(r), one.FValueIndexes.Get(r)) << r;
    ASSERT_EQ(values.ValueString(r), textOf(r)) << r;
  }
}

TEST(AttributeValues, PackedWidthFollowsTheUniqueCount) {
  struct Case {
    int32_t unique;
    int32_t bits;
  };
  // Each width takes five fewer unique values than it has codes: 16 - 5 = 11, 256 - 5 = 251 and
  // 65536 - 5 = 65531. The counts lie on both sides of each step.
  const Case cases[] = {{1, 4}, {11, 4}, {12, 8}, {251, 8}, {252, 16}, {65531, 16}, {65532, 32}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unique);
    std::vector<std::string> texts;
    for (int32_t i = 0; i < c.unique; ++i) texts.push_back(std::to_string(i));
    // The repeated text makes one more record than there are unique values. With 11 unique values
    // there are 12 records and the width is still 4 bits, so the width follows the values and not
    // the records.
    texts.push_back("0");
    TAttributeValues values;
    values.SetValues(texts);
    EXPECT_EQ(values.UniqueCount(), c.unique);
    EXPECT_EQ(values.FValueIndexes.ValBits(), c.bits);
    EXPECT_EQ(values.ValueString(c.unique - 1), std::to_string(c.unique - 1));
    EXPECT_EQ(values.ValueString(c.unique), "0");
  }
}

TEST(AttributeValues, ValueStringIsEmptyBeyondTheColumnAndForSpecialValues) {
  auto ds = MakeDataSet({{"long", {"a", "b", "c"}}, {"short", {"x"}}});
  // The record count is that of the longest column; the shorter one is not padded but reads as
  // empty beyond its end.
  EXPECT_EQ(ds->FRecordCount, 3);
  EXPECT_THAT(TextsOf(*ds, 1), ElementsAre("x", "", ""));
  TAttributeValues& values = ds->FColumns[0]->Values;
  EXPECT_EQ(values.ValueString(-1), "");
  // A negative index stands for no unique text and must read as empty instead of being used as a
  // position. Record 2 is checked afterwards to show that writing into the packed indexes leaves
  // the neighbour alone.
  values.FValueIndexes.Set(1, -2);
  EXPECT_EQ(values.ValueString(1), "");
  EXPECT_EQ(values.ValueString(2), "c");
}

TEST(AttributeValues, CollectingThroughTheHash) {
  TAttributeValues values;
  values.BeginUniqueValues(4);
  // SetValue returns the index of the unique text, new or known, so the second "p" gives 0 again.
  EXPECT_EQ(values.SetValue(0, "p"), 0);
  EXPECT_EQ(values.SetValue(1, "q"), 1);
  EXPECT_EQ(values.SetValue(2, "p"), 0);
  values.EndUniqueValues();
  EXPECT_EQ(values.UniqueValuesHashes, nullptr);
  EXPECT_EQ(values.UniqueCount(), 2);
  EXPECT_EQ(values.ValueString(1), "q");
  EXPECT_EQ(values.ValueString(2), "p");
}

TEST(AttributeValues, OperationsOutOfOrderAreBrokenInvariants) {
  TAttributeValues collecting;
  // Begun and never ended, so the four cases on this object all meet a live hash; none of them may
  // end the collecting, or the next would find nothing to object to.
  collecting.BeginUniqueValues(1);
  collecting.SetValue(0, "a");
  TAttributeValues finished;
  finished.SetValues({"a"});
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* expression;
  };
  const Case cases[] = {
      {"unique values while collecting", [&] { collecting.UniqueValues(); }, "!UniqueValuesHashes"},
      {"value text while collecting", [&] { collecting.ValueString(0); }, "!UniqueValuesHashes"},
      {"begin twice", [&] { collecting.BeginUniqueValues(1); }, "!UniqueValuesHashes"},
      {"clear while collecting", [&] { collecting.ClearValues(); }, "!UniqueValuesHashes"},
      {"begin on filled values", [&] { finished.BeginUniqueValues(1); }, "UniqueValues().empty()"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The message contains the text of the failed condition, so rewording an assertion in
    // TAttributeValues means changing the expected expression too.
    EXPECT_THAT(AssertionLine(c.call), HasSubstr(std::string("Assertion failed: ") + c.expression + "."));
  }
  // Puts finished values into the collecting state by hand. EndUniqueValues then gets as far as
  // the check that no unique texts are stored yet, which a normal order of calls would satisfy.
  finished.UniqueValuesHashes = std::make_unique<THashedStringArray>(1);
  EXPECT_THAT(AssertionLine([&] { finished.EndUniqueValues(); }),
              HasSubstr("Assertion failed: FUniqueValues.empty()."));
}

TEST(AttributeValues, ValuesHashNamesTheValuesAndIsRenewedAfterAChange) {
  TAttributeValues a;
  a.SetValues({"x", "y", "x"});
  TAttributeValues same;
  same.SetValues({"x", "y", "x"});
  TAttributeValues otherOrder;
  otherOrder.SetValues({"x", "x", "y"});
  const std::string hash = a.ValuesHash();
  // An MD5 of the unique texts in 32 hex digits, followed by a SHA-1 of the indexes in 40.
  EXPECT_EQ(hash.size(), 32u + 40u);
  EXPECT_EQ(hash.substr(0, 32), MD5HexOfStrings(a.UniqueValues()));
  EXPECT_EQ(a.FValuesHash, hash);
  EXPECT_EQ(same.ValuesHash(), hash);
  EXPECT_NE(otherOrder.ValuesHash(), hash);
  // Both columns have the unique texts x and y, but the indexes are 0, 1, 0 here and 0, 0, 1
  // there, so only the second part may differ.
  EXPECT_EQ(otherOrder.ValuesHash().substr(0, 32), hash.substr(0, 32)) << "same unique values";
  a.ClearValues();
  a.SetValues({"x", "y", "y"});
  // ValuesHash keeps its result in FValuesHash. A change has to empty it, or the next call would
  // return the hash of the old values.
  EXPECT_EQ(a.FValuesHash, "");
  EXPECT_NE(a.ValuesHash(), hash);
}

// The hash's second part is the SHA-1 of the packed indexes in their stored form, for few records
// and for more than one buffer of the hashing.
TEST(AttributeValues, ValuesHashEndsWithTheSha1OfTheStoredIndexes) {
  const struct {
    const char* Name;
    int32_t Records;
    int32_t Distinct;
  } cases[] = {{"one record", 1, 1}, {"a few", 7, 3}, {"many", 300000, 70000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> texts;
    // The product is taken in 64 bits because 299999 * 7919 is about 2.38 billion, beyond a 32-bit
    // int. 7919 shares no factor with 70000, so all 70000 texts occur and the indexes are packed
    // in 32 bits; the small cases use 4.
    for (int32_t r = 0; r < c.Records; ++r) texts.push_back("v" + std::to_string((int64_t{r} * 7919) % c.Distinct));
    TAttributeValues a;
    a.SetValues(texts);
    TStringStream stored;
    // Saves with the versions that belong to the hash. Another version could store the indexes in
    // other bytes, and the SHA-1 would no longer match.
    const TLoadSave ls(lseSaveXML, TVersionSet(ValuesHashMajorVersion, {}), TVersionSet(ValuesHashMinorVersion, {}));
    a.FValueIndexes.tofromStream(ls, stored);
    EXPECT_EQ(a.ValuesHash(), MD5HexOfStrings(a.UniqueValues()) + SHA1Hex(stored.Data()));
  }
}

TEST(DataSetColumn, DetectTypeRunsOnce) {
  TDataSetColumn column;
  column.Values.SetValues({"1", "2"});
  EXPECT_EQ(column.TypeDetected, 0);
  column.DetectType();
  EXPECT_EQ(column.TypeDetected, 1);
  // TypeDetected is already 1, so a second call must leave a type set by hand as it is.
  column.DataType = atInteger;
  column.DetectType();
  EXPECT_EQ(column.DataType, atInteger);
}

// A core with fixed texts.
class TFixedRunContext : public IDataRunContext {
 public:
  // Comes back as InstallationName in the run information.
  std::string MailReportId() const override { return "install"; }
  std::string OrganizationCode() const override { return "org"; }
  std::string OrganizationName() const override { return "Organisation"; }
  std::string DataRunId() const override { return "run7"; }
};

// A raw source that runs the given fill of the data set.
class TFillSource : public TDatasource, public IDataRawLoader {
 public:
  explicit TFillSource(std::function<void(TVisualizationDataSet&)> fill) : FFill(std::move(fill)) {}
  // Ignores the path and fills the data set the loader points to. An exception from the fill
  // passes through to LoadData, which the failure tests rely on.
  void Open(const std::string&, TRawDataLoader loader) const override { FFill(*loader.DS); }

 private:
  std::function<void(TVisualizationDataSet&)> FFill;
};

void FillColumns(TVisualizationDataSet& ds, const std::vector<std::string>& names) {
  // AddColumn may rename a column, so the values go to the column it returns and are not looked up
  // by the given name.
  for (const std::string& name : names) ds.AddColumn(name)->Values.SetValues({"v1", "v2"});
  ds.FRecordCount = 2;
}

TEST(VisualizationDataSetLoad, RawSourceFillsTheDataSetAndTheRunInformation) {
  TVisualizationDataSet ds;
  TFillSource source([](TVisualizationDataSet& d) { FillColumns(d, {"a", "b"}); });
  bool loaded = false;
  EXPECT_THAT(LoggedWhile([&] { loaded = ds.LoadData(TFixedRunContext(), "", source, "T"); }), IsEmpty());
  EXPECT_TRUE(loaded);
  EXPECT_THAT(NamesOf(ds), ElementsAre("a", "b"));
  EXPECT_EQ(ds.FRecordCount, 2);
  const TDataRunInformation& info = ds.FRunInformation;
  EXPECT_EQ(info.InstallationName, "install");
  EXPECT_EQ(info.OrganizationCode, "org");
  EXPECT_EQ(info.OrganizationName, "Organisation");
  EXPECT_EQ(info.DataRunId, "run7");
  EXPECT_GT(info.DataLoadTime.Val(), 0.0);
  // For a raw source the query counts as starting at the load time itself, whereas a native file
  // brings its own start time.
  EXPECT_EQ(info.QueryStartTime.Val(), info.DataLoadTime.Val());
  EXPECT_GE(info.QueryStopTime.Val(), info.QueryStartTime.Val());
}

TEST(VisualizationDataSetLoad, EmptyAndDuplicateNamesAreWarnedEachLoad) {
  TVisualizationDataSet ds;
  TFillSource source([](TVisualizationDataSet& d) { FillColumns(d, {"", "a", "A"}); });
  EXPECT_THAT(LoggedWhile([&] { EXPECT_TRUE(ds.LoadData(TFixedRunContext(), "", source, "T")); }),
              ElementsAre("Warning: Empty column name(s) in T.", "Warning: Duplicate column name(s) in T."));
  // The empty name takes A2 first; "A" then repeats "a", finds A2 taken and becomes A3.
  EXPECT_THAT(NamesOf(ds), ElementsAre("A2", "a", "A3"));
  // Loads into the same data set: what the first load found must not be warned about again, even
  // though Clear alone leaves the name flags set.
  TFillSource clean([](TVisualizationDataSet& d) { FillColumns(d, {"a"}); });
  EXPECT_THAT(LoggedWhile([&] { EXPECT_TRUE(ds.LoadData(TFixedRunContext(), "", clean, "T")); }), IsEmpty());
}

// A source that claims to deliver a native stream but does not.
class TNoStreamSource : public TDatasource {
 public:
  // The class has no stream to offer, so LoadData must report the missing object as a failed load.
  TDatasourceInterfaceType OutputMethod() const override { return dsiNativeStream; }
};

TEST(VisualizationDataSetLoad, FailedLoadsLeaveAnEmptyDataSetAndALogLine) {
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TDatasource>()> source;
    const char* logged;
  };
  const Case cases[] = {
      {"source throws",
       [] {
         return std::make_unique<TFillSource>([](TVisualizationDataSet& d) {
           // Adds a column before throwing, so a partial fill has to be removed as well.
           FillColumns(d, {"a"});
           throw lu::exception("no connection");
         });
       },
       "Error: While loading T => no connection"},
      {"native stream missing", [] { return std::make_unique<TNoStreamSource>(); }, "Object is nullptr"},
      {"file missing",
       [] {
         auto native = std::make_unique<TDatasourceNativeFile>();
         // The name is relative and is joined to the folder given to LoadData, hence the doubled
         // folder in the expected message.
         native->SetFilename("nonexistent/data.lun");
         return native;
       },
       "Error: While loading T => Failed to open file: /nonexistent/nonexistent/data.lun"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with old data, so that an empty result shows the failed load cleared it and did not
    // merely add nothing.
    auto ds = MakeDataSet({{"old", {"1"}}});
    const auto source = c.source();
    bool loaded = true;
    const auto logged = LoggedWhile([&] { loaded = ds->LoadData(TFixedRunContext(), "/nonexistent", *source, "T"); });
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(ds->FColumns.empty());
    EXPECT_EQ(ds->FRecordCount, 0);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_THAT(logged[0], HasSubstr(c.logged));
    EXPECT_THAT(logged[0], testing::StartsWith("Error: While loading T => "));
  }
}

class VisualizationDataSetLoadTimings : public lu_test::TimingsFixture {
 protected:
  // Elapsed milliseconds, kind, name, event, total and Id of a timing line.
  static std::vector<std::string> TimingColumns(const std::string& line) {
    // The timing line is separated by tabs; at() throws when it has too few columns instead of
    // reading past the end.
    const std::vector<std::string> columns = lu_test::SplitAt(line, '\t');
    return {columns.at(7), columns.at(10), columns.at(11), columns.at(12), columns.at(13), columns.at(14)};
  }
};

TEST_F(VisualizationDataSetLoadTimings, AStartLineAndALapFrameEveryLoad) {
  struct Case {
    const char* name;
    bool fails;
  };
  for (const Case c : {Case{"loaded", false}, Case{"failed", true}}) {
    SCOPED_TRACE(c.name);
    Reset();
    AtMs(0);
    Timings().Start();
    AtMs(2);
    TFillSource source([&](TVisualizationDataSet& d) {
      FillColumns(d, {"a"});
      // The clock moves to 7 ms before the throw, so a failed load must report the same lap as a
      // successful one. The lap reads 7 and not 5 because it counts from the start at 0, not from
      // the start line at 2.
      AtMs(7);
      if (c.fails) throw lu::exception("no connection");
    });
    TVisualizationDataSet ds;
    LoggedWhile([&] { EXPECT_EQ(ds.LoadData(TFixedRunContext(), "", source, "T"), !c.fails); });
    ASSERT_EQ(Timings().Lines.size(), 2u);
    // The start line takes the note for its Id and leaves the mark, so the lap counts from before the load.
    EXPECT_THAT(TimingColumns(Timings().Lines[0]), ElementsAre("2.000000", "Data", "Load", "Start loading data", "",
                                                               "-------------------- Start loading data"));
    EXPECT_THAT(TimingColumns(Timings().Lines[1]),
                ElementsAre("7.000000", "Data", "Load", "Loading data", "", "Classname : T"));
    // The closing note stays pending after the lap; it is not a line of its own.
    EXPECT_EQ(Timings().Note, "-------------------- Stop  loading data");
  }
  // The timings are not started again after this reset, so the load must leave neither lines nor a
  // note.
  Reset();
  TFillSource quiet([](TVisualizationDataSet& d) { FillColumns(d, {"a"}); });
  TVisualizationDataSet ds;
  EXPECT_TRUE(ds.LoadData(TFixedRunContext(), "", quiet, "T"));
  EXPECT_TRUE(Timings().Lines.empty()) << "timings off";
  EXPECT_EQ(Timings().Note, "");
}

class VisualizationDataSetLoadFile : public lu_test::TempFolderTest {};

// The 2 KB file of 2,001 empty names that once ran for seconds; wider files spend their time in the
// per-column set-up of the loader, not in naming (the naming of 20,000 is tested above).
TEST_F(VisualizationDataSetLoadFile, CsvWithTwoThousandEmptyHeaderNames) {
  constexpr size_t Columns = 2'001;
  // 2000 commas separate 2001 empty names; the record below has a "v" in every column, so each
  // column has a value to check.
  std::string bytes(Columns - 1, ',');
  bytes += "\nv";
  for (size_t c = 1; c < Columns; ++c) bytes += ",v";
  bytes += "\n";
  WriteFile(At("wide.csv"), bytes);
  TDatasourceText source;
  source.Delimiter = ',';
  source.SetFilename("wide.csv");
  TVisualizationDataSet ds;
  bool loaded = false;
  const auto logged =
      LoggedWhile([&] { loaded = ds.LoadData(TFixedRunContext(), FTemp.path().toStdString(), source, "T"); });
  ASSERT_TRUE(loaded) << testing::PrintToString(logged);
  // One warning covers all the empty names, and numbering them does not count as finding
  // duplicates.
  EXPECT_THAT(logged, ElementsAre("Warning: Empty column name(s) in T."));
  ASSERT_EQ(ds.FColumns.size(), Columns);
  EXPECT_EQ(ds.FColumns.front()->Name, "A2");
  EXPECT_EQ(ds.FColumns.back()->Name, "A2002");
  EXPECT_EQ(ds.FRecordCount, 1);
  EXPECT_THAT(TextsOf(ds, Columns - 1), ElementsAre("v"));
}

TEST_F(VisualizationDataSetLoadFile, NativeFileKeepsItsRunInformation) {
  auto written = MakeDataSet({{"a", {"1", "2", "1"}}, {"b", {"x", "", "y"}}});
  written->FRunInformation.OrganizationCode = "fromfile";
  written->FRunInformation.QueryStartTime = 40000.5;
  written->SaveNativeFile(At("d.lun"));
  TDatasourceNativeFile source;
  source.SetFilename("d.lun");
  TVisualizationDataSet ds;
  EXPECT_TRUE(ds.LoadData(TFixedRunContext(), FTemp.path().toStdString(), source, "T"));
  lu_test::ExpectSameData(ds, *written);
  // The file's value wins over the "org" of the run context, which a raw source would have
  // received.
  EXPECT_EQ(ds.FRunInformation.OrganizationCode, "fromfile");
  EXPECT_EQ(ds.FRunInformation.QueryStartTime.Val(), 40000.5);
  // Only the load time is set anew; it must be later than the query start kept from the file.
  EXPECT_GT(ds.FRunInformation.DataLoadTime.Val(), 40000.5);
  // Loading does not detect types; that is left to a later DetectType.
  EXPECT_EQ(ds.FColumns[0]->TypeDetected, 0);
}

}  // namespace
