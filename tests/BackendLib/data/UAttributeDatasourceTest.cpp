/*
 * Checks how a data-source attribute turns a column of texts into typed, sorted and merged values,
 * and how its settings survive saving, loading and copying. A test sets the texts in the table's
 * Columns, adds an attribute over a column by name and calls EnsureInitialized, which makes the
 * table build its data set from those texts and the attribute convert them. Results are then read
 * per record through value indexes, where negative marks stand for null and error. Settings have
 * to be in place before the initialization, and data replaced later needs a new load of the table.
 * The log collected by the process is emptied around each test.
 */
#include "data/UAttributeDatasource.h"

#include "DateUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "data/UTableDatasource.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "log/ULogging.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// A live data-source table whose sources are columns of texts that the test sets.
class TColumnsTable : public TTableDatasourceCommon {
 public:
  // Read only when the table loads its source, so a change made after a load stays unseen until
  // the loaded data is dropped or the table is initialized again.
  std::vector<lu_test::TColumnTexts> Columns;

  TColumnsTable() { FLiveData = true; }
  std::string TypeName() const override { return "TableDataGeneric"; }
  // Builds a new data set from the current Columns at each call and hands it over to the table. It
  // reports success even when Columns is empty or lacks the column an attribute asks for; a
  // missing column is the attribute's concern.
  bool LoadDataFromSource() override {
    SetDataSet(lu_test::MakeDataSet(Columns));
    return true;
  }
};

// What a record reads as: a special value index, a number or a text.
struct TExpected {
  // Zero means an ordinary value. This works because the marks for null and error are themselves
  // not zero, so the check can use this field to choose the kind of comparison.
  int32_t Special = 0;
  double Number = 0;
  std::string Text;
  // Chooses between Text and Number when Special is zero; the field not chosen is ignored.
  bool IsText = false;
};
// Short makers keep the case tables readable: N(12) expects a value with the number 12, S("12") a
// value with the text "12".
TExpected N(double x) { return {0, x, {}, false}; }
TExpected S(std::string text) { return {0, 0, std::move(text), true}; }
const TExpected Null{EmptyValueIndex, 0, {}, false};
const TExpected Error{ErrorValueIndex, 0, {}, false};

// One column of texts with the reading expected of each record. The lists texts and expected run
// in parallel, one element per record. Nulls and errors do not count as unique values: "", "3"
// gives one.
struct TConversionCase {
  const char* name;
  TInputDataType type;
  std::vector<std::string> texts;
  std::vector<TExpected> expected;
  // The number of unique values after equal ones merged.
  int32_t uniqueCount;
  // Runs on the attribute after it is added and before it is initialized; left null when the
  // defaults will do.
  std::function<void(TAttributeDatasource&)> settings = nullptr;
};

// A whole number of days, so a time of day is added as a fraction: 10:00 is 10.0 / 24.
TDateTime Day(uint16_t year, uint16_t month, uint16_t day) { return EncodeDate(year, month, day); }

// An opened application without a core, holding one live table named "T". The application's data
// set owns the table and the table owns its attributes, so the raw pointers handed out here stay
// valid only until their owner removes them.
class AttributeDatasource : public testing::Test {
 protected:
  TApplication App{nullptr};
  TColumnsTable* Table = nullptr;

  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    App.Opened = true;
    auto table = std::make_unique<TColumnsTable>();
    table->FName = "T";
    table->FUID = TUID(0x61, 1);
    // Ownership moves into the data set; the pointer kept here is for access only.
    Table = static_cast<TColumnsTable*>(App.MultiDataSet().AddTableWithoutNode(std::move(table), true));
    // Messages from the set-up are dropped, so that a test which looks at the log sees just what
    // it caused itself.
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // Names the attribute after the number of attributes already present, so the first is "A0"; the
  // expected messages that begin with "T.A0" rely on this. The attribute is returned
  // uninitialized, which leaves room to change its settings first.
  TAttributeDatasource* Add(const std::string& column, TInputDataType type) {
    auto attribute = std::make_unique<TAttributeDatasource>(nullptr);
    attribute->SetName("A" + std::to_string(Table->AttributeCount()));
    attribute->FDisplayName = attribute->Name();
    attribute->FInputDataAttribute = column;
    attribute->FInputDataType = type;
    return static_cast<TAttributeDatasource*>(Table->AddAttribute(std::move(attribute), false, false));
  }
  // The only attribute, over a column "c" of these texts, the table's earlier data and attributes gone.
  TAttributeDatasource* AddOverNewColumn(const std::vector<std::string>& texts, TInputDataType type) {
    // The attributes are deinitialized before they are removed, and the loaded data set goes last,
    // so that the next initialization reads the new Columns instead of the previous case's data.
    // Pointers to attributes from earlier calls dangle after this.
    Table->Columns = {{"c", texts}};
    Table->DeInitialize(doAttributes, "next case");
    Table->RemoveAllAttributes();
    Table->FData.reset();
    return Add("c", type);
  }
  // The JSON text of the attribute saved in the mode.
  static std::string Saved(TTableItem& item, TLoadSaveEnum mode) { return TableItemToJsonText(item, mode); }
};

TEST_F(AttributeDatasource, TextsConvertByTheirInputDataType) {
  const auto nullText = [](const std::string& text) {
    // The text is captured by copy because the returned function outlives the argument it was made
    // from.
    return [text](TAttributeDatasource& a) { a.FNullValueInputStr = text; };
  };
  const auto trimOff = [](TAttributeDatasource& a) { a.FTrimInput = false; };
  const auto excel = [](TAttributeDatasource& a) { a.SetExcelTimestamp(); };
  const double tenOClock = Day(2024, 3, 5) + 10.0 / 24;
  // Slashed dates are read day first: "5/3/2024" is 5 March. Unix timestamps are seconds turned
  // into days: 86400 / 86400 + 25569 = 25570. A percentage keeps its written number, so "45%" is
  // 45 and not 0.45. With the Excel setting a text is a day number: of 43831.75 a date keeps
  // 43831, a time 0.75 and a date with time both.
  const TConversionCase cases[] = {
      {"StringTrimmedMerges", idtString, {" 12", "12 ", "x"}, {S("12"), S("12"), S("x")}, 2},
      {"StringUntrimmedKeepsBoth", idtString, {" 12", "12 ", "x"}, {S(" 12"), S("12 "), S("x")}, 3, trimOff},
      {"EmptyIsAlwaysNull", idtString, {"", "a"}, {Null, S("a")}, 1, trimOff},
      {"NullTextAnyCase", idtString, {"N/A", "n/a", "n/a ", "na"}, {Null, Null, Null, S("na")}, 1, nullText("n/a")},
      {"NullTextOnlyAfterTrimming", idtString, {"n/a ", "n/a"}, {S("n/a "), Null}, 1,
       [](TAttributeDatasource& a) {
         a.FNullValueInputStr = "n/a";
         a.FTrimInput = false;
       }},
      {"IntegerTrimsAlways", idtInteger, {" 12", "12 ", "x", "-7"}, {N(12), N(12), Error, N(-7)}, 2, trimOff},
      {"IntegerEmptyIsNull", idtInteger, {"", "3"}, {Null, N(3)}, 1},
      {"DoubleRange", idtDouble, {"1e39", "3.3e38", "-2.5", "x"}, {Error, N(3.3e38), N(-2.5), Error}, 2},
      {"DateTime", idtDateTime, {"5/3/2024 10:00", "nonsense"}, {N(tenOClock), Error}, 1},
      {"DateDropsTheTime", idtDate, {"5/3/2024 10:00", "5/3/2024", "6/3/2024"},
       {N(Day(2024, 3, 5)), N(Day(2024, 3, 5)), N(Day(2024, 3, 6))}, 2},
      {"Time", idtTime, {"10:00", "25:99"}, {N(10.0 / 24), Error}, 1},
      {"IntegerThousands", idtInteger, {"1,000", "1,00"}, {N(1000), Error}, 1,
       [](TAttributeDatasource& a) { a.FFormatSettings.UserThousandSeparator = tsComma; }},
      {"DecimalComma", idtDouble, {"2,5", "2.5"}, {N(2.5), Error}, 1,
       [](TAttributeDatasource& a) { a.FFormatSettings.UserDecimalSeparator = decSepComma; }},
      {"Duration", idtDuration, {"2 days", "1 day 12:00", "later"}, {N(2), N(1.5), Error}, 2},
      {"Currency", idtCurrency, {"12.50", "\xE2\x82\xAC 12.50", "-3", "abc"}, {N(12.5), N(12.5), N(-3), Error}, 2},
      {"PercentageNeedsTheSign", idtPercentage, {"45%", "45"}, {N(45), Error}, 1},
      {"ISODateTimeIgnoresTheZone", idtISODateTime, {"2024-03-05T10:00:00+02:00", "2024-03-05T10:00:00", "10:00"},
       {N(tenOClock), N(tenOClock), Error}, 1},
      {"ISOTimeNeedsADate", idtISOTime, {"2024-03-05T10:00:00", "10:00:00"}, {N(tenOClock), Error}, 1},
      {"ISODurationReadsADateTime", idtISODuration, {"2024-03-05T10:00:00"}, {N(tenOClock)}, 1},
      {"ISODate", idtISODate, {"2024-02-29", "2024-02-30"}, {N(Day(2024, 2, 29)), Error}, 1},
      {"Boolean", idtBoolean, {"TRUE", "0", "false", "yes"}, {N(1), N(0), N(0), Error}, 2},
      {"UnixTimestamp", idtUnixTimestamp, {"0", "86400", "1,000"}, {N(25569), N(25570), Error}, 2},
      {"Base64", idtBinaryBase64, {"aGVsbG8=", "aGVsbG8"}, {S("hello"), S("hello")}, 1},
      {"ExcelDate", idtDate, {"43831.75", "x"}, {N(43831), Error}, 1, excel},
      {"ExcelTime", idtTime, {"43831.75"}, {N(0.75)}, 1, excel},
      {"ExcelDateTime", idtDateTime, {"43831.75"}, {N(43831.75)}, 1, excel},
      {"ExcelDuration", idtDuration, {"1.5"}, {N(1.5)}, 1, excel},
      {"ExcelIgnoredForNumbers", idtDouble, {"43831.75"}, {N(43831.75)}, 1, excel},
  };
  for (const TConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TAttributeDatasource* a = AddOverNewColumn(c.texts, c.type);
    // Must come before the initialization, which is when the texts are converted.
    if (c.settings) c.settings(*a);
    a->EnsureInitialized();
    ASSERT_TRUE(a->Initialized());
    EXPECT_EQ(a->DataType(), DataTypeOfInputDataType(c.type));
    EXPECT_EQ(a->UniqueValueCount(), c.uniqueCount);
    // The loop below indexes by record, so a case with lists of different lengths stops here.
    ASSERT_EQ(c.expected.size(), c.texts.size());
    for (size_t r = 0; r < c.expected.size(); ++r) {
      SCOPED_TRACE("record " + std::to_string(r));
      const TExpected& e = c.expected[r];
      const int32_t vi = a->ValueIndexOfRecord(static_cast<int32_t>(r));
      // Null and error are compared as exact marks, since neither has a number or text to read.
      if (e.Special != 0) {
        EXPECT_EQ(vi, e.Special);
      } else if (e.IsText) {
        EXPECT_GE(vi, 0);
        EXPECT_EQ(a->ValueStringOfRecord(static_cast<int32_t>(r)), e.Text);
      } else {
        // Stops before NumericValue is asked for a value at a negative index.
        ASSERT_GE(vi, 0);
        // The tolerance has a part relative to the size and a fixed part. For 3.3e38 it allows
        // about 3.3e26, for 0 it allows 1e-9; a relative part alone would leave no room at 0.
        EXPECT_NEAR(a->NumericValue(vi), e.Number, std::abs(e.Number) * 1e-12 + 1e-9);
      }
    }
  }
}

// The distinct numbers 1, 2, 3 get the indexes 0, 1, 2, whatever the order of the records. So "3"
// and " 3" both read index 2, "1" reads 0 and "2" reads 1, while the empty text and "x" get their
// marks and take no place among the values.
TEST_F(AttributeDatasource, ValuesAreSortedAndEqualOnesMerged) {
  Table->Columns = {{"c", {"3", "1", " 3", "2", "", "x"}}};
  TAttributeDatasource* a = Add("c", idtInteger);
  a->EnsureInitialized();
  EXPECT_EQ(a->UniqueValueCount(), 3);
  std::vector<int32_t> indexes;
  for (int32_t r = 0; r < 6; ++r) indexes.push_back(a->ValueIndexOfRecord(r));
  EXPECT_THAT(indexes, ElementsAre(2, 0, 2, 1, EmptyValueIndex, ErrorValueIndex));
  EXPECT_EQ(a->NumericValue(0), 1);
  EXPECT_EQ(a->NumericValue(2), 3);
}

// Texts whose values ascend keep them as they come; values that only seem to (equal neighbours, a
// negative zero before zero) are merged as in any other order.
TEST_F(AttributeDatasource, AscendingAndNearlyAscendingValuesAreMergedAlike) {
  // Equality is judged on the converted value, not on the text: "2" and "02" share one value, and
  // so do "7/3/2024 10:00" and "7/3/2024" once the date type drops the time. The descending case
  // gives the contrast in which the order of the records has to be turned round.
  const TConversionCase cases[] = {
      {"ascending integers", idtInteger, {"-2", "1", "2", "40"}, {N(-2), N(1), N(2), N(40)}, 4},
      {"an equal neighbour", idtInteger, {"1", "2", "02", "3"}, {N(1), N(2), N(2), N(3)}, 3},
      {"equal neighbours again", idtInteger, {"1", "2", "3", "03", "003"}, {N(1), N(2), N(3), N(3), N(3)}, 3},
      {"ascending doubles", idtDouble, {"-1.5", "0", "0.25", "7"}, {N(-1.5), N(0), N(0.25), N(7)}, 4},
      {"negative zero before zero", idtDouble, {"-1", "-0", "0", "1"}, {N(-1), N(0), N(0), N(1)}, 3},
      {"descending", idtDouble, {"2.5", "1", "-3"}, {N(2.5), N(1), N(-3)}, 3},
      {"ascending dates", idtDate, {"5/3/2024", "6/3/2024", "7/3/2024 10:00", "7/3/2024"},
       {N(Day(2024, 3, 5).Val()), N(Day(2024, 3, 6).Val()), N(Day(2024, 3, 7).Val()), N(Day(2024, 3, 7).Val())}, 3},
  };
  for (const TConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    TAttributeDatasource* a = AddOverNewColumn(c.texts, c.type);
    a->EnsureInitialized();
    ASSERT_EQ(a->UniqueValueCount(), c.uniqueCount);
    for (size_t r = 0; r < c.texts.size(); ++r) {
      const int32_t v = a->ValueIndexOfRecord(static_cast<int32_t>(r));
      ASSERT_GE(v, 0) << r;
      // Exact comparison is possible here because the numbers are whole or binary fractions such
      // as 0.25 and -1.5.
      EXPECT_EQ(a->NumericValue(v), c.expected[r].Number) << r;
    }
    // Strictly less proves two things at once: the values are sorted, and no equal pair was left
    // unmerged.
    for (int32_t v = 1; v < a->UniqueValueCount(); ++v) EXPECT_LT(a->NumericValue(v - 1), a->NumericValue(v)) << v;
  }
}

TEST_F(AttributeDatasource, AWholeColumnOfManyRecords) {
  // Enough records for several blocks, and values repeating across them.
  std::vector<std::string> texts;
  // Gives the numbers 0 to 996 over and over; record 997 starts again at 0.
  for (int32_t r = 0; r < 10000; ++r) texts.push_back(std::to_string(r % 997));
  Table->Columns = {{"c", texts}};
  TAttributeDatasource* a = Add("c", idtInteger);
  a->EnsureInitialized();
  ASSERT_EQ(a->UniqueValueCount(), 997);
  for (int32_t r = 0; r < 10000; r += 331) {
    // Every number from 0 to 996 occurs, so a number's place in the sorted values is the number
    // itself: record 1324 holds 327 and must read index 327.
    EXPECT_EQ(a->ValueIndexOfRecord(r), r % 997) << r;
  }
}

TEST_F(AttributeDatasource, AMissingColumnGivesEmptyValuesAndNamesTheColumn) {
  // The columns are given as "b" before "A", so neither their own order nor a sort by character
  // code with "A" missing its case rule decides alone; the list below must come out as "A", "b".
  Table->Columns = {{"b", {"1", "2"}}, {"A", {"x", "y"}}};
  TAttributeDatasource* a = Add("gone", idtInteger);
  a->EnsureInitialized();
  EXPECT_FALSE(a->FInputColumnFound);
  EXPECT_EQ(a->UniqueValueCount(), 0);
  // Records of a missing column read as null rather than as error, and the attribute still reports
  // the data type that its settings ask for.
  EXPECT_EQ(a->ValueIndexOfRecord(0), EmptyValueIndex);
  EXPECT_EQ(a->ValueIndexOfRecord(1), EmptyValueIndex);
  EXPECT_EQ(a->DataType(), adtInteger);
  EXPECT_EQ(a->GetErrorText(), "Column \"gone\" not found in table");
  // The editor's list names every column, sorted without case, and the missing one last.
  EXPECT_THAT(Saved(*a, lseSaveJson),
              HasSubstr("\"DataAttr\":{\"Attributes\":[{\"id\":\"A\",\"name\":\"A\"},{\"id\":\"b\",\"name\":\"b\"},"
                        "{\"id\":\"gone\",\"name\":\"gone\",\"ismissing\":true}]}"));
}

TEST_F(AttributeDatasource, ColumnNamesReachTheEditorsListAsJsonTexts) {
  // Names with quotes, backslashes and control characters stay JSON.
  Table->Columns = {{"we\"ird\\name\t", {"1"}}, {"plain", {"2"}}};
  // The column is found without regard to case. In the list the id keeps the attribute's spelling
  // and the name keeps the column's, so the stored setting still matches an entry.
  TAttributeDatasource* a = Add("PLAIN", idtString);
  // The attribute is not initialized first: a JSON save has to get at the table's columns by
  // itself.
  const std::string json = Saved(*a, lseSaveJson);
  EXPECT_THAT(json, HasSubstr("{\"id\":\"PLAIN\",\"name\":\"plain\"}"));
  // The closing quote directly after "name" shows that the tab at the end of the column's name is
  // absent from the listed name.
  EXPECT_THAT(json, HasSubstr("\"name\":\"we\\\"ird\\\\name\""));
  EXPECT_THAT(json, testing::Not(HasSubstr("ismissing")));
  // Only the JSON modes carry it.
  EXPECT_THAT(Saved(*a, lseSaveXML), testing::Not(HasSubstr("\"DataAttr\"")));
}

TEST_F(AttributeDatasource, SettingsRoundTripWithTheirTypeDescriptions) {
  Table->Columns = {{"c", {"1"}}};
  TAttributeDatasource* a = Add("c", idtPercentage);
  a->FNullValueInputStr = "-";
  a->FTrimInput = false;
  a->FAnonymizeType = atHash;
  a->FAnonymizePrefix = "P";
  a->FAnonymizeExpression.SetText("upper(value)");
  a->FExcelTimestamp = true;
  const std::string json = Saved(*a, lseSaveJson);
  EXPECT_THAT(json, HasSubstr("\"InputDataType-$type\":{\"type\":\"EnumValue\",\"size\":\"16\",\"name\":\"TInputDataType\"}"));
  EXPECT_THAT(json, HasSubstr("\"AnonymizeType-$type\":{\"type\":\"EnumValue\",\"size\":\"8\",\"name\":\"TAnonymizeType\"}"));

  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  a->tofromXML(WriteVersionInfo(document, lseSaveXML), root);
  // Made for the table but not added to it, so it starts from default settings and whatever it
  // holds afterwards came from the document.
  TAttributeDatasource read(Table);
  read.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), root);
  EXPECT_EQ(read.FInputDataType, idtPercentage);
  EXPECT_EQ(read.FInputDataAttribute, "c");
  EXPECT_EQ(read.FNullValueInputStr, "-");
  EXPECT_FALSE(read.FTrimInput);
  EXPECT_EQ(read.FAnonymizeType, atHash);
  EXPECT_EQ(read.FAnonymizePrefix, "P");
  EXPECT_EQ(read.FAnonymizeExpression.Text(), "upper(value)");
  EXPECT_TRUE(read.FExcelTimestamp);
}

// A stored type number that no value names is kept: the initialization refuses the input data type, and
// a save writes both numbers as they were read.
TEST_F(AttributeDatasource, AnUnknownStoredTypeIsKeptAndRefusedByTheInitialization) {
  Table->Columns = {{"c", {"1"}}};
  TAttributeDatasource* a = Add("c", idtInteger);
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  a->tofromXML(WriteVersionInfo(document, lseSaveXML), root);
  // Both enumerations count from 0, and 16 and 8 are the sizes given in their type descriptions,
  // so each number is the first one past the end.
  root->FindChild("InputDataType")->SetValue("16");
  root->FindChild("AnonymizeType")->SetValue("8");
  a->tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), root);
  EXPECT_EQ(a->FInputDataType.ToInt(), 16);
  EXPECT_EQ(a->FAnonymizeType.ToInt(), 8);
  a->EnsureInitialized();
  // The refusal arrives as a fatal error on the attribute, prefixed with table and attribute name,
  // and not as an exception.
  EXPECT_THAT(a->FFatalErrors, ElementsAre("T.A0 => Invalid enum value."));

  // A second document, so that the numbers found must have been written by this save and cannot be
  // those edited into the first.
  TBXMLDocument saved;
  const TBXMLNodePtr again = saved.DocumentElementByName("root");
  a->tofromXML(WriteVersionInfo(saved, lseSaveXML), again);
  EXPECT_EQ(again->FindChild("InputDataType")->Value(), "16");
  EXPECT_EQ(again->FindChild("AnonymizeType")->Value(), "8");
}

// Every anonymisation mode is stored and copied with the properties; Assign also copies the input settings.
TEST_F(AttributeDatasource, AnonymizeModesAreStoredAndCopied) {
  Table->Columns = {{"c", {"1"}}};
  // Runs to the enumeration's own Count, so a mode added later is covered without a change here.
  for (int32_t mode = 0; mode < TAnonymizeType::Count; ++mode) {
    SCOPED_TRACE(mode);
    TAttributeDatasource source(Table);
    source.FAnonymizeType = TAnonymizeType::FromInt(mode);
    source.FAnonymizePrefix = "p" + std::to_string(mode);
    source.FInputDataAttribute = "c";
    source.FInputDataType = idtBoolean;
    source.FNullValueInputStr = "none";
    source.FTrimInput = false;
    source.FExcelTimestamp = true;
    source.FFormatSettings.UserShortDateFormat = "YYYY-MM-DD";

    TBXMLDocument document;
    const TBXMLNodePtr root = document.DocumentElementByName("root");
    source.tofromXML(WriteVersionInfo(document, lseSaveXML), root);
    TAttributeDatasource read(Table);
    read.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), root);
    EXPECT_EQ(read.FAnonymizeType.ToInt(), mode);

    // AssignProperties carries the anonymisation over but leaves the input column empty; the
    // source of the data is copied by Assign alone.
    TAttributeDatasource properties(Table);
    properties.AssignProperties(source);
    EXPECT_EQ(properties.FAnonymizeType.ToInt(), mode);
    EXPECT_EQ(properties.FAnonymizePrefix, source.FAnonymizePrefix);
    EXPECT_EQ(properties.FInputDataAttribute, "");

    TAttributeDatasource assigned(Table);
    assigned.Assign(source, false);
    // Assign copies the properties too.
    EXPECT_EQ(assigned.FAnonymizeType.ToInt(), mode);
    EXPECT_EQ(assigned.FInputDataAttribute, "c");
    EXPECT_EQ(assigned.FInputDataType, idtBoolean);
    EXPECT_EQ(assigned.FNullValueInputStr, "none");
    EXPECT_FALSE(assigned.FTrimInput);
    // The Excel flag is an exception among the input settings: the source has it set, yet the copy
    // keeps it off.
    EXPECT_FALSE(assigned.FExcelTimestamp);
    EXPECT_EQ(assigned.FFormatSettings.UserShortDateFormat, "YYYY-MM-DD");
  }
}

TEST_F(AttributeDatasource, AssignFromAnotherClassIsRefused) {
  TAttributePlain plain(Table, "p", adtString, {"x"});
  TAttributeDatasource a(Table);
  // Assign demands a source of its own class and raises an assertion failure for another attribute
  // class.
  EXPECT_THROW(a.Assign(plain, false), lu::AssertionFailure);
}

TEST_F(AttributeDatasource, OldDocumentsSwitchAutoDetectionOffForNonNumbers) {
  // Writes the node in the current version, then reads the same node while claiming an older minor
  // version. The version in the load state alone makes the difference, because the stored content
  // is the same in each call.
  const auto load = [](TInputDataType type, int32_t minor) {
    TAttributeDatasource written(nullptr);
    written.FUID = TUID(0x70, 1);
    written.FInputDataType = type;
    written.FFormatSettings.AutoDetect = true;
    const TBXMLNodePtr node = MakeBXMLNode("A");
    written.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
    TAttributeDatasource read(nullptr);
    read.FUID = TUID(0x70, 1);
    read.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, TVersionSet(minor, {})), node);
    return read.FFormatSettings.AutoDetect;
  };
  // Below minor version 76 a stored auto-detection is switched off for a text type but kept for an
  // integer; from 76 on it is kept for the text type too.
  EXPECT_FALSE(load(idtString, 75));
  EXPECT_TRUE(load(idtInteger, 75));
  EXPECT_TRUE(load(idtString, 76));
}

TEST_F(AttributeDatasource, TheInputHashFollowsTheColumn) {
  Table->Columns = {{"c", {"1", "2"}}};
  TAttributeDatasource* a = Add("c", idtInteger);
  a->EnsureInitialized();
  const luhash_t before = a->InitializationState().InputHash();
  Table->Columns = {{"c", {"1", "3"}}};
  Table->FData->FStoredText.clear();
  // New Columns alone change nothing in an initialized table. The attributes are deinitialized and
  // the table's settings hash is put back to its initial value before Initialize, so that the
  // table loads again and the attribute converts the new texts.
  Table->DeInitialize(doAttributes, "new data");
  Table->FSettingsHash = THash128();
  Table->Initialize();
  a->EnsureInitialized();
  EXPECT_NE(a->InitializationState().InputHash(), before);
  // The second record changed from 2 to 3, which shows that the values were converted anew and not
  // just the hash.
  EXPECT_EQ(a->NumericValue(a->ValueIndexOfRecord(1)), 3);
}

TEST_F(AttributeDatasource, DeprecatedAutoDetectionWarnsAndStillConverts) {
  Table->Columns = {{"c", {"1,5", "2,25"}}};
  TAttributeDatasource* a = Add("c", idtDouble);
  // No decimal separator is set here: detection has to find from the texts that the comma in "1,5"
  // is a decimal one.
  a->FFormatSettings.AutoDetect = true;
  a->EnsureInitialized();
  EXPECT_THAT(TakeCollectedLogMessages(),
              testing::Contains("Warning: T.A0: autodetect formatsettings each initialization is deprecated."));
  EXPECT_EQ(a->NumericValue(a->ValueIndexOfRecord(0)), 1.5);
}

TEST_F(AttributeDatasource, ExcelTimestampsDeInitialize) {
  Table->Columns = {{"c", {"1"}}};
  TAttributeDatasource* a = Add("c", idtDate);
  a->EnsureInitialized();
  a->SetExcelTimestamp();
  EXPECT_FALSE(a->Initialized());
  EXPECT_TRUE(a->FExcelTimestamp);
  a->EnsureInitialized();
  // The first call changed the flag, which made the converted values stale and dropped them. This
  // second call finds the flag already set, so the attribute stays initialized.
  a->SetExcelTimestamp();
  EXPECT_TRUE(a->Initialized());
}

TEST_F(AttributeDatasource, TheColumnFoundFlagTravelsWithTheCache) {
  Table->Columns = {{"c", {"1"}}};
  TAttributeDatasource* a = Add("c", idtInteger);
  a->EnsureInitialized();
  EXPECT_TRUE(a->FInputColumnFound);
  TStringStream saved;
  a->tofromAttrCache(lu_test::CurrentSave(), &saved);
  // This attribute is never initialized, so it does not look up the column itself; the flag it
  // shows at the end has to come through the stream.
  TAttributeDatasource read(Table);
  read.FUID = a->FUID;
  TStringStream in(saved.Data());
  read.tofromAttrCache(lu_test::CurrentLoad(), &in);
  EXPECT_TRUE(read.FInputColumnFound);
}

}  // namespace
}  // namespace DudizezAzevoz
