// The anonymisation of input columns: the keyed hash against Python's hashlib, its forms per data
// type, "String + ID" numbering, shuffles and the missing-value marker.

#include "export/UAnonymize.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "lu/exception.h"
#include "application/document/UApplication.h"
#include "dashboards/UUsesList.h"
#include "data/UTableDatasource.h"
#include "fixtures/export/ExportReading.h"
#include "fixtures/tables/DataSetTesting.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "tables/UVisualizationDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::MatchesRegex;

// The distinct texts by slot, each listed once however many records share it.
std::vector<std::string> Unique(const TAttributeValues& values) {
  std::vector<std::string> texts;
  for (uint64_t i = 0; i < values.UniqueValues().Count(); ++i) texts.emplace_back(values.UniqueValues().Get(i));
  return texts;
}

// The text of each record, looked up through its slot. The caller gives the number of records,
// which must not exceed those in values.
std::vector<std::string> Records(const TAttributeValues& values, int32_t count) {
  std::vector<std::string> texts;
  for (int32_t r = 0; r < count; ++r) texts.emplace_back(values.ValueString(r));
  return texts;
}

// Builds a known salt, so that hashes can be compared with values computed elsewhere.
THash128 SaltOf(uint64_t first, uint64_t second) {
  THash128 salt;
  salt.FFirst = first;
  salt.FSecond = second;
  return salt;
}

// Computes the same digests in Python, so the expected numbers do not come from the code under
// test.
TEST(Anonymization, TheKeyedHashIsTheDigestOfSaltAndValueDigest) {
  // Stored with the lowest byte first, the two halves are the bytes 1 to 16 in order, the same as
  // bytes(range(1, 17)) in the Python program.
  const THash128 salt = SaltOf(0x0807060504030201, 0x100F0E0D0C0B0A09);
  const std::vector<std::string> values = {"", "ann", "Bob & Co", "\xC3\xA9t\xC3\xA9"};
  std::string arguments;
  // Python's hashlib: d2 = sha1(salt + sha1(value)[:16])[:16], its first eight bytes little-endian.
  const std::string program =
      "import sys, hashlib\n"
      "salt = bytes(range(1, 17))\n"
      "for v in sys.argv[1:]:\n"
      "    d1 = hashlib.sha1(v.encode('utf-8', 'surrogateescape')).digest()[:16]\n"
      "    d2 = hashlib.sha1(salt + d1).digest()[:16]\n"
      "    print(int.from_bytes(d2[:8], 'little', signed=True))\n";
  // Python prints one number per argument in the order of values, so the loop below reads in step
  // with it. If the program fails, the output is empty, g stays 0 and the comparisons fail too.
  std::istringstream expected(lu_test::RunPython(program, values));
  for (const std::string& value : values) {
    int64_t g = 0;
    expected >> g;
    EXPECT_EQ(AnonymizationHash(salt, value), g) << value;
  }
  // Equal within one salt, different under another: a hash is not found again by hashing candidates.
  EXPECT_EQ(AnonymizationHash(salt, "ann"), AnonymizationHash(salt, "ann"));
  // The salt must matter: the same value under another salt gives another hash.
  EXPECT_NE(AnonymizationHash(salt, "ann"), AnonymizationHash(SaltOf(1, 2), "ann"));
  // Two calls give two salts, so hashes of separately salted runs do not match each other.
  EXPECT_NE(DeriveAnonymizationSalt(), DeriveAnonymizationSalt());
}

TEST(Anonymization, HashFormsPerDataType) {
  // A fixed moment in place of the clock, so that the date and time rows have one expected text.
  const TDateTime now(45000.5);
  // The expected texts follow from the hash. A string shows the low 32 bits as eight hexadecimal
  // digits. The integer -2 is the remainder of -9007199254740993 by 9007199254740991 (2^53 - 1),
  // with the sign kept. Doubles and percentages count thousandths: 123456 gives 123.456%. Currency
  // counts hundredths, and both rows fit a remainder by 200000: 1234556 leaves 34556, hence
  // 345.56, while -199999 stays whole.
  const struct {
    const char* name;
    int64_t hash;
    TAttributeDataType type;
    std::string text;
  } rows[] = {
      {"StringLowest32Bits", 0x12345678ABCDEF01, adtString, "ABCDEF01"},
      {"StringNegative", -1, adtString, "FFFFFFFF"},
      {"IntegerSignedRemainder", -9007199254740993, adtInteger, "-2"},
      {"IntegerPositive", 42, adtInteger, "42"},
      {"DoubleRoundTrip", 1234567890123456, adtDouble, "1234567890123.456"},
      {"CurrencyTwoDecimals", 1234556, adtCurrency, "345.56"},
      {"CurrencyNegative", -199999, adtCurrency, "-1999.99"},
      {"Percentage", 123456, adtPercentage, "123.456%"},
      {"DateTimeNowForZero", 0, adtDateTime, DateTimeToStr(now, StandardFormatSettings)},
      {"TimeNowForZero", 0, adtTime, TimeToStr(now, StandardFormatSettings)},
  };
  for (const auto& row : rows) EXPECT_EQ(HashedValueText(row.hash, row.type, StandardFormatSettings, now), row.text) << row.name;
  // The extremes stay within 256 days of now.
  for (const int64_t extreme : {INT64_MAX, INT64_MIN}) {
    // The text is parsed back to a moment, since the distance from now can be measured only on the
    // number.
    TDateTime moment(0);
    ASSERT_TRUE(TryStrToDateTime(HashedValueText(extreme, adtDateTime, StandardFormatSettings, now), moment,
                                 StandardFormatSettings));
    // The extra 0.001 of a day, about 86 seconds, allows for what the text form rounds away.
    EXPECT_LE(std::abs(moment.Val() - now.Val()), 256.001);
  }
  // A type without a hashed form is a programming error and throws instead of returning some text.
  EXPECT_THROW(HashedValueText(1, adtSpecialValue, StandardFormatSettings, now), lu::AssertionFailure);
}

// Follows the order the functions need: register the values of all columns, assign the numbers
// once, then look up and apply them. The numbers are shared by value within a prefix, so columns
// of different tables stay matched.
TEST(Anonymization, StringPlusIdsAreSharedUnderOnePrefixAndIndependentUnderTwo) {
  TAttributeValues first;
  first.SetValues({"ann", "bob", "ann", "cid"});
  TAttributeValues second;
  second.SetValues({"cid", "ann"});
  TStringPlusIdMap ids;
  // Under "C-" the two columns together have three distinct values (ann, bob, cid), under "K"
  // there are two (cid, ann). Values met again add nothing, so the numbers run from 1 to 3 and
  // from 1 to 2.
  RegisterStringPlusIdValues(first, "C-", ids);
  RegisterStringPlusIdValues(second, "C-", ids);
  RegisterStringPlusIdValues(second, "K", ids);
  AssignStringPlusIds(ids);
  std::set<int64_t> numbers;
  // Collected in a set because the test leaves open which value gets which number; it asks just
  // for numbers without gaps or repeats.
  for (const auto& [value, number] : ids.at("C-")) numbers.insert(number);
  EXPECT_EQ(numbers, (std::set<int64_t>{1, 2, 3}));
  // The lookup works on the original texts, so it has to happen before ApplyStringPlusIds replaces
  // them. Here it is evaluated as an argument, before the call starts.
  ApplyStringPlusIds(first, "C-", StringPlusIdsOfColumn(first, "C-", ids));
  ApplyStringPlusIds(second, "C-", StringPlusIdsOfColumn(second, "C-", ids));
  EXPECT_EQ(Records(first, 4)[0], Records(second, 2)[1]) << "ann under one prefix in two tables";
  EXPECT_EQ(Records(first, 4)[3], Records(second, 2)[0]);
  EXPECT_EQ(Records(first, 4)[0], Records(first, 4)[2]);
  for (const std::string& text : Records(first, 4)) EXPECT_THAT(text, MatchesRegex("C-[123]"));
  std::set<int64_t> other;
  for (const auto& [value, number] : ids.at("K")) other.insert(number);
  EXPECT_EQ(other, (std::set<int64_t>{1, 2}));
  TAttributeValues unknown;
  // A value that was never registered has no number, and the lookup throws rather than leaving the
  // text as it was.
  unknown.SetValues({"zed"});
  EXPECT_THROW(StringPlusIdsOfColumn(unknown, "C-", ids), lu::AssertionFailure);
}

TEST(Anonymization, ShuffleMovesValuesAndTheNullMarkerKeepsItsSlot) {
  TAttributeDatasource attribute;
  // Makes "-" the text for a missing value; records 1 and 5 of the input carry it.
  attribute.FNullValueInputStr = "-";
  TAttributeValues input;
  input.SetValues({"a", "-", "b", "c", "a", "-"});
  const std::vector<std::string> before = Unique(input);
  // The two types other than the shuffle get the same fixed texts, as only the handling of the
  // marker is under test.
  for (const TAnonymizeType type : {TAnonymizeType(atShuffle), TAnonymizeType(atStringPlusId), TAnonymizeType(atHash)}) {
    TAttributeValues output;
    CopyColumnValues(input, output);
    if (type == atShuffle) {
      ShuffleUniqueValues(output);
    } else {
      // One text per distinct value: the input has four (a, -, b, c), although it has six records.
      ReplaceUniqueValues(output, {"x1", "x2", "x3", "x4"});
    }
    // Comes after the replacement, because it puts the marker back into the slot that it had in
    // the input. Without this step the missing records would show an ordinary value.
    KeepNullMarker(input, attribute, output, type);
    const std::vector<std::string> records = Records(output, 6);
    EXPECT_EQ(records[1], "-") << type.ToInt();
    EXPECT_EQ(records[5], "-") << type.ToInt();
    // Records 0 and 4 both held "a". Slots are changed, not records, so they still agree whatever
    // they show now.
    EXPECT_EQ(records[0], records[4]) << type.ToInt();
    if (type == atShuffle) {
      std::vector<std::string> after = Unique(output);
      // The sorted lists match only if the marker changed places with the value that took its
      // slot. Writing it over that value would lose one text and leave "-" twice.
      std::vector<std::string> sorted = before;
      std::sort(after.begin(), after.end());
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(after, sorted) << "every value still appears";
    }
  }
  // With one distinct value there is nothing to exchange, and the column stays as it is.
  TAttributeValues single;
  single.SetValues({"only", "only"});
  ShuffleUniqueValues(single);
  EXPECT_EQ(Records(single, 2), (std::vector<std::string>{"only", "only"}));
}

}  // namespace

namespace {

using namespace DudizezAzevoz;

// A data-source table whose loaded data the test gives; cached, so that its input is exported.
class TGivenTable : public TTableDatasourceCommon {
 public:
  // Set by the test before loading; LoadData builds a new data set from it each time it is called.
  std::vector<lu_test::TColumnTexts> Columns;

  std::string TypeName() const override { return "TableDataGeneric"; }
  bool LoadData() override {
    SetDataSet(lu_test::MakeDataSet(Columns));
    return true;
  }
  bool LoadDataFromSource() override { return false; }
};

// An application with one table of four records and five columns. Add attaches attributes to the
// columns, and Filled runs one column through AnonymizeColumn and returns its texts.
class AnonymizedTable : public testing::Test {
 protected:
  TApplication App{nullptr};
  // Not owned: the table is handed to the application's MultiDataSet in SetUp, and the pointer is
  // valid as long as App is.
  TGivenTable* Table = nullptr;

  void SetUp() override {
    // A fixed seed makes generated identifiers the same in each run.
    SetUUIDSeed(FixedUUIDSeed());
    App.Opened = true;
    auto table = std::make_unique<TGivenTable>();
    table->FName = "T";
    table->FUID = TUID(0x62, 1);
    Table = static_cast<TGivenTable*>(App.MultiDataSet().AddTableWithoutNode(std::move(table), true));
    // The last name is empty and serves as the missing value. "Extra" never gets an attribute, so
    // it must not appear among the chosen columns.
    Table->Columns = {{"Name", {"ann", "bob", "ann", ""}},
                      {"City", {"x", "y", "x", "z"}},
                      {"Score", {"1", "2", "3", "4"}},
                      {"Note", {"n1", "n2", "n3", "n4"}},
                      {"Extra", {"e", "e", "e", "e"}}};
    // Drops what the setup logged, so that the test can compare the complete list of its own
    // messages. TearDown does the same for the test that follows.
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // The table takes over the attribute; the returned pointer is for looking at it and changing it.
  // An empty expression leaves the attribute's expression untouched.
  TAttributeDatasource* Add(const std::string& name, const std::string& column, TAnonymizeType type,
                            const std::string& expression = "") {
    auto attribute = std::make_unique<TAttributeDatasource>(nullptr);
    attribute->SetName(name);
    attribute->FDisplayName = name;
    attribute->FInputDataAttribute = column;
    attribute->FAnonymizeType = type;
    if (!expression.empty()) attribute->FAnonymizeExpression.SetText(expression);
    return static_cast<TAttributeDatasource*>(Table->AddAttribute(std::move(attribute), false, false));
  }
  // The column must exist in the table, since the result of the search is dereferenced at once.
  // The count of 4 is the number of records given in SetUp.
  std::vector<std::string> Filled(TAnonymizationRun& run, const std::string& column, TAttributeDatasource& attribute) {
    TDataSetColumn output;
    AnonymizeColumn(run, *Table, *Table->Data().FindAttributeValues(column), attribute, output);
    return Records(output.Values, 4);
  }
};

// First checks which attribute decides for each column, then the type that takes effect, and last
// the texts that come out.
TEST_F(AnonymizedTable, GoverningAttributesTypesAndTheirColumns) {
  TAttributeDatasource* untyped = Add("NameFirst", "Name", atNotset);
  TAttributeDatasource* hashed = Add("NameHashed", "Name", atHash);
  TAttributeDatasource* shuffled = Add("NameShuffled", "Name", atShuffle);
  TAttributeDatasource* perRecord = Add("CityConstant", "City", atExpressionPerTile, "'k'");
  // An unknown function with an open bracket, so that the expression cannot be evaluated.
  TAttributeDatasource* broken = Add("ScoreBroken", "Score", atExpressionPerTile, "nosuchfunction(");
  TAttributeDatasource* hidden = Add("NoteHidden", "Note", atHash);
  hidden->FAvailability = aaHidden;
  // Built after the attributes are in place. The run below keeps a pointer to it, so it has to
  // outlive the run.
  const TUsesList uses(App);
  TStringPlusIdMap ids;
  const std::vector<TAnonymizedTable> chosen = ChooseAnonymizationColumns(App.MultiDataSet(), adAnonymize, uses, ids);
  // "Name" has three attributes, but the warning names just the two with a type. NameFirst has
  // none and does not compete.
  EXPECT_EQ(TakeCollectedLogMessages(),
            std::vector<std::string>{"Warning: Only one of the attributes based on a datasource column should have "
                                     "anonymization settings: " +
                                     hashed->LogName() + "/" + shuffled->LogName() + "."});
  ASSERT_EQ(chosen.size(), 1u);
  // Reduced to pairs of column and attribute for one comparison. For "Name" the first attribute
  // with a type wins, although an untyped one was added before it.
  std::vector<std::pair<std::string, TAttributeDatasource*>> columns;
  for (const TAnonymizedColumn& column : chosen[0].Columns) columns.emplace_back(column.ColumnName, column.Attribute);
  EXPECT_EQ(columns, (std::vector<std::pair<std::string, TAttributeDatasource*>>{
                         {"Name", hashed}, {"City", perRecord}, {"Score", broken}, {"Note", hidden}}));

  // Being hidden outweighs the attribute's own type, so the hash setting becomes NULL and the
  // values are emptied.
  EXPECT_EQ(EffectiveAnonymizeType(*hidden, adAnonymize, uses), atNULL);
  EXPECT_EQ(EffectiveAnonymizeType(*untyped, adAnonymize, uses), atNULL)
      << "no type and used nowhere";
  // Without anonymisation the original values are kept, even for a hidden attribute.
  EXPECT_EQ(EffectiveAnonymizeType(*hidden, adNoAnonymization, uses), atOriginal);

  TAnonymizationRun run;
  run.Salt = SaltOf(3, 4);
  run.Now = TDateTime(45000);
  run.Uses = &uses;
  EXPECT_EQ(Filled(run, "Note", *hidden), (std::vector<std::string>(4, "")));
  EXPECT_EQ(Filled(run, "City", *perRecord), (std::vector<std::string>(4, "k")));
  // The texts are not compared here; what counts is that the failed expression is noted under the
  // names of table and attribute.
  Filled(run, "Score", *broken);
  EXPECT_EQ(run.ExpressionErrors, std::vector<std::string>{"T.ScoreBroken"});
  // The hash keeps the empty text, the missing-value marker by default, in its slot.
  const std::vector<std::string> names = Filled(run, "Name", *hashed);
  // Both records hold "ann", and equal values get equal hashes.
  EXPECT_EQ(names[0], names[2]);
  EXPECT_EQ(names[3], "");
  EXPECT_THAT(names[1], MatchesRegex("[0-9A-F]{8}"));
  // Every temporary attribute went with its column.
  for (TTableItem* item : Table->GetAttributes()) EXPECT_EQ(item->TempAttributeFor, taNone) << item->Name();

  // Only the mode changes. The attribute still has its hash type, yet the original texts come
  // back.
  run.Mode = adNoAnonymization;
  EXPECT_EQ(Filled(run, "Name", *hashed), (std::vector<std::string>{"ann", "bob", "ann", ""}));
  EXPECT_TRUE(run.WithoutType.empty());
}

}  // namespace
