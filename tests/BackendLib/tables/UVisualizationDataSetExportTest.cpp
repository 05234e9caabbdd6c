/*
 * Checks how a data set is written as delimited text, JSON, a native file or a workbook, with
 * ExportToFile choosing the form by the extension of the path. Small data sets are compared with
 * the exact bytes expected. Data full of separators, quotes and line breaks is written to a
 * temporary folder, read back by Python or by the loader for native files, and compared with the
 * texts still held in the columns. The last test checks that a failed export leaves an existing
 * target unchanged and no extra file behind.
 */
#include "DateUtils.h"
#include "SysUtils.h"
#include "UStreams.h"
#include "datasources/UDatasourceFile.h"
#include "export/UDataSetExport.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/export/ExportReading.h"
#include "fixtures/tables/DataSetTesting.h"
#include "lu/exception.h"
#include "tables/UVisualizationDataSet.h"

#include <QDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::MakeDataSet;
using lu_test::ReadDelimited;
using lu_test::ReadWorkbook;
using testing::ElementsAre;
using testing::HasSubstr;

using TRows = std::vector<std::vector<std::string>>;

// Texts that delimited text must quote, and texts that it must not.
std::unique_ptr<TVisualizationDataSet> TrickyDataSet() {
  // Each entry is a column name with its texts, which makes three columns of four records. Between
  // them they hold both delimiters used here, quotes, a line feed and a carriage return alone and
  // as a pair, an empty text, outer blanks and letters beyond ASCII. One column name contains a
  // delimiter, so the header is tested as well.
  return MakeDataSet({{"plain", {"a", "", "Grüße €", "x"}},
                      {"with;semicolon", {"a;b", "tab\there", "say \"hi\"", "\""}},
                      {"lines", {"one\ntwo", "cr\rlf", "end\r\n", " blank "}}});
}

// Puts the column names first and then one row per record, the same shape that the reader of
// delimited text returns.
TRows RowsOf(const TVisualizationDataSet& ds) {
  TRows rows = {lu_test::NamesOf(ds)};
  for (int32_t r = 0; r < ds.FRecordCount; ++r) {
    rows.emplace_back();
    for (const auto& column : ds.FColumns) rows.back().emplace_back(column->Values.ValueString(r));
  }
  return rows;
}

std::string CsvOf(TVisualizationDataSet& ds, char delimiter, bool quoteAll, bool bom) {
  TStringStream s;
  // The argument for guarding formulas is left out, so the default, unguarded, applies.
  ds.ExportCsv(s, delimiter, quoteAll, bom);
  return s.TakeData();
}

TEST(CsvFieldQuoter, QuotesOnlyWhatNeedsIt) {
  struct Case {
    const char* field;
    char delimiter;
    bool quoteAll;
    const char* written;
  };
  // Quoting depends on the delimiter in use: "a;b" is quoted with a semicolon and left alone with
  // a tab. A quote inside a field is doubled, so a field of one quote is written as four. An empty
  // field gets quotes only when all fields do.
  const Case cases[] = {
      {"a;b", ';', true, "\"a;b\""},     {"ab", ';', false, "ab"},
      {"ab", ';', true, "\"ab\""},       {"a;b", ';', false, "\"a;b\""},
      {"a;b", '\t', false, "a;b"},       {"\"", '\t', false, "\"\"\"\""},
      {"a\rb", '\t', false, "\"a\rb\""}, {"a\nb", ',', false, "\"a\nb\""},
      {"", ';', true, "\"\""},           {"", ';', false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::string line;
    TCsvFieldQuoter{c.delimiter, c.quoteAll}.Append(line, c.field);
    EXPECT_EQ(line, c.written);
  }
}

// With the guard, a field that a spreadsheet would compute gets an apostrophe, inside the quotes
// when quoted; without it every field is written as it is.
TEST(CsvFieldQuoter, FormulasBecomeTextsOnlyWhenGuarded) {
  const auto quoted = [](std::string_view field, char delimiter, bool quoteAll, bool guard) {
    std::string line;
    TCsvFieldQuoter{delimiter, quoteAll, guard}.Append(line, field);
    return line;
  };
  // The guard works with or without quotes. With a tab as delimiter "=1+2" needs no quotes and
  // just gets the apostrophe, while "@x\ty" contains the delimiter and gets both, the apostrophe
  // inside.
  EXPECT_EQ(quoted("=1+2", '\t', false, true), "'=1+2");
  EXPECT_EQ(quoted("=1+2", ';', true, true), "\"'=1+2\"");
  EXPECT_EQ(quoted("@x\ty", '\t', false, true), "\"'@x\ty\"");
  // A leading minus alone is not enough: -5 is a plain number and stays one.
  EXPECT_EQ(quoted("-5", '\t', false, true), "-5");
  EXPECT_EQ(quoted("=1+2", '\t', false, false), "=1+2");
  EXPECT_EQ(quoted("@x\ty", '\t', false, false), "\"@x\ty\"");
  EXPECT_EQ(TCsvFieldQuoter{}.GuardFormulas, false);
}

// The TAB files that machine readers and data loads read back keep every value; only the export
// task's file for spreadsheets guards formulas.
TEST(DataSetCsv, OnlyTheSpreadsheetFormGuardsFormulas) {
  auto ds = MakeDataSet({{"A", {"=A1", "-x", "-5"}}});
  struct Case {
    const char* name;
    char delimiter;
    bool quoteAll, bom, guard;
    const char* written;
  };
  // In the guarded case "=A1" and "-x" get an apostrophe and "-5" does not. Its output also starts
  // with the three bytes of the UTF-8 byte-order mark, ahead of the header.
  const Case cases[] = {
      {"TabFile", '\t', false, false, false, "A\r\n=A1\r\n-x\r\n-5\r\n"},
      {"QuotedUnguarded", ';', true, false, false, "\"A\"\r\n\"=A1\"\r\n\"-x\"\r\n\"-5\"\r\n"},
      {"ExportTask", ';', true, true, true, "\xEF\xBB\xBF\"A\"\r\n\"'=A1\"\r\n\"'-x\"\r\n\"-5\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TStringStream s;
    ds->ExportCsv(s, c.delimiter, c.quoteAll, c.bom, c.guard);
    EXPECT_EQ(s.TakeData(), c.written);
  }
  TStringStream s;
  ds->ExportCsv(s, '\t', false, false);
  EXPECT_EQ(s.TakeData(), "A\r\n=A1\r\n-x\r\n-5\r\n") << "unguarded unless asked";
}

TEST(DataSetCsv, LinesEndInCrLfAndOnlyTheHeaderWithoutRecords) {
  auto ds = MakeDataSet({{"A", {"1", "2"}}, {"B", {"x"}}});
  // The longest column sets the number of records. B has one text for two records, so the second
  // line ends with an empty field after the tab.
  EXPECT_EQ(CsvOf(*ds, '\t', false, false), "A\tB\r\n1\tx\r\n2\t\r\n");
  EXPECT_EQ(CsvOf(*ds, ';', true, true), "\xEF\xBB\xBF\"A\";\"B\"\r\n\"1\";\"x\"\r\n\"2\";\"\"\r\n");
  // The columns keep their texts; the record count alone decides how many lines follow the header.
  ds->FRecordCount = 0;
  EXPECT_EQ(CsvOf(*ds, ';', true, true), "\xEF\xBB\xBF\"A\";\"B\"\r\n");
  // Without columns there is not even a line end for the header, so the output is the byte-order
  // mark or nothing.
  TVisualizationDataSet empty;
  EXPECT_EQ(CsvOf(empty, ';', true, true), "\xEF\xBB\xBF");
  EXPECT_EQ(CsvOf(empty, '\t', false, false), "");
}

TEST(DataSetCsv, RecordsAreWrittenUnderTheProgressEntrySavingAttributes) {
  auto ds = MakeDataSet({{"A", {"1", "2", "3"}}});
  // Taken before the export, so that the check at the end compares with whatever was open already
  // and not with zero.
  const size_t open = ProgressManager().ProgressStack.size();
  lu_test::TProgressNotingStream stream;
  ds->ExportCsv(stream, ';', false, true);
  // The byte-order mark and the header come before the entry opens.
  EXPECT_THAT(stream.Notes, ElementsAre("", "Saving Attributes of 3"));
  EXPECT_EQ(ProgressManager().ProgressStack.size(), open) << "the entry is closed";
}

TEST(DataSetJsonExport, OneObjectOfTextsPerRecord) {
  auto ds = MakeDataSet({{"A", {"x", "y"}}});
  TStringStream s;
  ds->ExportJson(s);
  // The comma stands at the start of the next line, and the last record is followed by a line
  // break before the bracket.
  EXPECT_EQ(s.TakeData(), "[{\"A\":\"x\"}\n,{\"A\":\"y\"}\n]");
  // The second column has no texts at all and still appears in the record, as an empty string. The
  // stream is used again because TakeData empties it.
  auto escaped = MakeDataSet({{"q\"n", {"1\n2"}}, {"n", {}}});
  escaped->ExportJson(s);
  EXPECT_EQ(s.TakeData(), "[{\"q\\\"n\":\"1\\n2\",\"n\":\"\"}\n]");
  TVisualizationDataSet empty;
  empty.ExportJson(s);
  EXPECT_EQ(s.TakeData(), "[]");
}

class DataSetExportToFile : public lu_test::TempFolderTest {
 protected:
  int FilesInFolder() const {
    // Hidden files are counted too, so that a temporary file with a leading dot would not go
    // unnoticed.
    return static_cast<int>(QDir(FTemp.path()).entryList(QDir::Files | QDir::Hidden).size());
  }
};

TEST_F(DataSetExportToFile, TextFormsByExtensionReadBackByPython) {
  auto ds = TrickyDataSet();
  const TRows expected = RowsOf(*ds);
  struct Case {
    const char* name;
    bool compressed;
  };
  // Every name here gives tab-separated text, also one without an extension, and letter case in
  // the extension does not matter. A final .gz adds compression to the form named before it.
  const Case cases[] = {{"data.csv", false}, {"data.txt", false},   {"data", false},
                        {"data.TSV", false}, {"data.csv.gz", true}, {"rows.tsv.GZ", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ds->ExportToFile(At(c.name));
    EXPECT_EQ(ReadDelimited(At(c.name), '\t'), expected);
    // Six bytes are just enough for the first column name and its tab. Anything in front of them,
    // such as a byte-order mark or a quote, would make the comparison fail.
    const std::string start = ReadFile(At(c.name)).substr(0, 6);
    EXPECT_EQ(start == "plain\t", !c.compressed) << "no byte-order mark, and gzip bytes when compressed";
    if (c.compressed) {
      // The two bytes with which gzip data begins.
      EXPECT_EQ(start.substr(0, 2), "\x1F\x8B");
    }
  }
  // The export task's options.
  TStringStream s;
  ds->ExportCsv(s, ';', true, true);
  WriteFile(At("task.csv"), s.TakeData());
  EXPECT_EQ(ReadDelimited(At("task.csv"), ';'), expected);
}

TEST(DataSetExportToStandardOutput, DashAndItsOwnExtension) {
  auto ds = MakeDataSet({{"A", {"x"}}});
  struct Case {
    const char* path;
    const char* written;
  };
  // "-." ends in a dot: its extension is the dot alone, and so it names standard output too.
  const Case cases[] = {
      {"-", "A\r\nx\r\n"}, {"-.json", "[{\"A\":\"x\"}\n]"}, {"-.csv", "A\r\nx\r\n"}, {"-.", "A\r\nx\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Started anew for each case, so that one case's output cannot count for the next.
    testing::internal::CaptureStdout();
    ds->ExportToFile(c.path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.written);
  }
}

TEST_F(DataSetExportToFile, JsonFormsReadBackByPython) {
  auto ds = TrickyDataSet();
  // Prints the values of each record as a list and adds the keys of the first record as the last
  // list, so that names and order are checked together with the data.
  const std::string program = R"(
import gzip, json, sys
path = sys.argv[1]
opener = gzip.open if path.lower().endswith('.gz') else open
with opener(path, 'rt', encoding='utf-8') as f:
    rows = json.load(f)
print(json.dumps([[row[k] for k in row] for row in rows] + [list(rows[0].keys())]))
)";
  for (const char* name : {"rows.json", "rows.JSON", "rows.json.gz"}) {
    SCOPED_TRACE(name);
    ds->ExportToFile(At(name));
    const rapidjson::Document rows = lu_test::ParsedOutput(lu_test::RunPython(program, {At(name)}));
    ASSERT_TRUE(rows.IsArray());
    // Four records and the list of keys.
    ASSERT_EQ(rows.Size(), 5u);
    TRows read;
    for (const auto& row : rows.GetArray()) {
      read.emplace_back();
      // The length is passed along because a text may contain a zero byte, at which a plain C
      // string would end.
      for (const auto& field : row.GetArray()) read.back().emplace_back(field.GetString(), field.GetStringLength());
    }
    TRows expected = RowsOf(*ds);
    // RowsOf has the names in front while the program prints them last, so the first row is moved
    // to the end.
    expected.push_back(expected.front());
    expected.erase(expected.begin());
    EXPECT_EQ(read, expected);
  }
}

TEST_F(DataSetExportToFile, NativeFileReadsBack) {
  auto ds = TrickyDataSet();
  ds->ExportToFile(At("d.LUN"));
  TDatasourceNativeFile source;
  // Only the file name is set here; the folder is handed to LoadData separately.
  source.SetFilename("d.LUN");
  // The loader needs a run context. This one answers each question with an empty string, which is
  // enough to read a local file.
  class TNoCore : public IDataRunContext {
    std::string MailReportId() const override { return {}; }
    std::string OrganizationCode() const override { return {}; }
    std::string OrganizationName() const override { return {}; }
    std::string DataRunId() const override { return {}; }
  } core;
  TVisualizationDataSet read;
  ASSERT_TRUE(read.LoadData(core, FTemp.path().toStdString(), source, "T"));
  lu_test::ExpectSameData(read, *ds);
}

// A column of one type, its texts already typed.
TDataSetColumn& TypedColumn(TVisualizationDataSet& ds, const std::string& name, TAttribType type,
                            const std::vector<std::string>& texts) {
  TDataSetColumn* column = ds.AddColumn(name);
  column->Values.SetValues(texts);
  column->DataType = type;
  // Marks the type as settled, so that the export uses the one given here and does not work out
  // its own from the texts.
  column->TypeDetected = 1;
  // The count only grows, so the longest column decides and shorter ones have no text for the last
  // records.
  ds.FRecordCount = std::max(ds.FRecordCount, static_cast<int32_t>(texts.size()));
  return *column;
}

TEST_F(DataSetExportToFile, WorkbookCellsFollowTheColumnTypes) {
  TVisualizationDataSet ds;
  // The third text is split into two literals because a "b" directly after \x01 would be read as
  // another hexadecimal digit. The control character is expected as a space in the workbook, while
  // the tab is kept.
  TypedColumn(ds, "text", atString,
              {"abc", "1",
               "a\x01"
               "b\tc"});
  TypedColumn(ds, "integer", atInteger, {"1234", "-5", "12a"});
  TypedColumn(ds, "double", atDouble, {"2.5", "-0.125", "x"});
  TypedColumn(ds, "percentage", atPercentage, {"50", "12.5"});
  TypedColumn(ds, "currency", atCurrency, {"12.5", "$3"});
  TypedColumn(ds, "boolean", atBoolean, {"true", "0", "maybe"});
  TypedColumn(ds, "datetime", atDateTime, {"2024-01-31 13:45:00", "31-01-2024"});
  TypedColumn(ds, "date", atDate, {"2024-01-31"});
  TypedColumn(ds, "time", atTime, {"13:45:00"});
  TypedColumn(ds, "iso", atISODateTime, {"2024-01-31 06:00:00"});
  TypedColumn(ds, "duration", atDuration, {DurationToStr(2.5, StandardFormatSettings)});
  // Added without a type and without marking it as detected, so the export has to find out that
  // "7" is an integer.
  ds.FColumns.push_back(std::make_unique<TDataSetColumn>());
  ds.FColumns.back()->Name = "detected";
  ds.FColumns.back()->Values.SetValues({"7"});
  ds.ExportToFile(At("typed.xlsx"));

  const lu_test::TWorkbook book = ReadWorkbook(At("typed.xlsx"));
  ASSERT_THAT(book.SheetNames, ElementsAre("Data"));
  // Row 0 holds the column names, so record r is found in row r + 1.
  const auto cell = [&](int row, int column) { return book.At("Data", row, column); };
  // Eleven typed columns and the detected one. Names are plain text cells whatever the type of the
  // column below them.
  for (int c = 0; c < 12; ++c) {
    EXPECT_EQ(cell(0, c).Type, 's');
    EXPECT_EQ(cell(0, c).NumberFormat, "General");
  }
  EXPECT_EQ(cell(0, 3).Text, "percentage");
  struct Expected {
    int row, column;
    char type;
    std::string text;
    double number;
    std::string format;
  };
  const std::string euro = "\xE2\x82\xAC";
  // A text that fits its column becomes a number: "50" percent is stored as 0.5, and 2024-01-31 as
  // day 45322, with 13:45 adding 13.75 / 24 of a day. A text that does not fit, such as "12a" or
  // the date written day first, stays a text cell but still carries the number format of the
  // column.
  const Expected expected[] = {
      {1, 0, 's', "abc", 0, "General"},
      {2, 0, 's', "1", 0, "General"},
      {3, 0, 's', "a b\tc", 0, "General"},
      {1, 1, 'n', "", 1234, "0"},
      {2, 1, 'n', "", -5, "0"},
      {3, 1, 's', "12a", 0, "0"},
      {1, 2, 'n', "", 2.5, "0.00"},
      {2, 2, 'n', "", -0.125, "0.00"},
      {3, 2, 's', "x", 0, "0.00"},
      {1, 3, 'n', "", 0.5, "0%"},
      {2, 3, 'n', "", 0.125, "0%"},
      {1, 4, 'n', "", 12.5, euro + " * _(#.00_);" + euro + " * (#.00);" + euro + " * _(_0-_0_0_);@"},
      {1, 5, 'b', "", 1, "General"},
      {2, 5, 'b', "", 0, "General"},
      {3, 5, 's', "maybe", 0, "General"},
      {1, 6, 'n', "", 45322.0 + 13.75 / 24, "dd-mm-yyyy hh:mm:ss"},
      {2, 6, 's', "31-01-2024", 0, "dd-mm-yyyy hh:mm:ss"},
      {1, 7, 'n', "", 45322.0, "mm-dd-yy"},
      {1, 8, 'n', "", 13.75 / 24, "h:mm:ss"},
      {1, 9, 'n', "", 45322.25, "dd-mm-yyyy hh:mm:ss"},
      {1, 10, 'n', "", 2.5, "#,0 \"days\""},
      {1, 11, 'n', "", 7, "0"},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::to_string(e.row) + "," + std::to_string(e.column));
    const lu_test::TWorkbookCell& c = cell(e.row, e.column);
    EXPECT_EQ(c.Type, e.type);
    EXPECT_EQ(c.Text, e.text);
    // Times are stored as fractions of a day, so they are compared with a small tolerance.
    EXPECT_NEAR(c.Number, e.number, 1e-6);
    EXPECT_EQ(c.NumberFormat, e.format);
  }
  EXPECT_EQ(cell(2, 4).Type, 'n') << "the currency sign is ignored";
  EXPECT_EQ(ds.FColumns[11]->TypeDetected, 1);
}

TEST_F(DataSetExportToFile, RecordsBeyondAMillionGoToFurtherSheets) {
  TVisualizationDataSet ds;
  // One record more than a sheet takes. The first sheet ends at row 1000001, the header plus a
  // million records, and the remaining record opens a second sheet.
  const int32_t records = 1000001;
  TDataSetColumn* column = ds.AddColumn("v");
  // Only the first and the last record get a text of their own, which is enough to see where the
  // split falls.
  column->Values.FillValues(4, records, [](int32_t r) { return r == records - 1 ? "last" : r == 0 ? "first" : "-"; });
  column->TypeDetected = 1;
  ds.FRecordCount = records;
  ds.ExportToFile(At("big.xlsx"));
  const std::string program = R"(
import json, sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
data, data1 = book['Data'], book['Data1']
rows = list(data.iter_rows(min_row=1, max_row=2, values_only=True))
print(json.dumps([book.sheetnames, data.max_row, rows, list(data1.iter_rows(values_only=True))]))
)";
  const rapidjson::Document result = lu_test::ParsedOutput(lu_test::RunPython(program, {At("big.xlsx")}));
  ASSERT_TRUE(result.IsArray());
  EXPECT_EQ(result[0].Size(), 2u);
  EXPECT_STREQ(result[0][1].GetString(), "Data1");
  EXPECT_EQ(result[1].GetInt(), 1000001) << "the header and a million records";
  EXPECT_STREQ(result[2][0][0].GetString(), "v");
  EXPECT_STREQ(result[2][1][0].GetString(), "first");
  // A single row: the further sheet does not repeat the header.
  ASSERT_EQ(result[3].Size(), 1u);
  EXPECT_STREQ(result[3][0][0].GetString(), "last");
}

TEST_F(DataSetExportToFile, FailedExportsLeaveTheTargetAsItWas) {
  auto good = MakeDataSet({{"A", {"1"}}});
  auto collecting = MakeDataSet({{"A", {"1"}}});
  collecting->FColumns[0]->Values.ClearValues();
  // Leaves the column in the middle of collecting its unique values, a state in which its texts
  // may not be read. The export therefore fails on an assertion while it is writing the data.
  collecting->FColumns[0]->Values.BeginUniqueValues(1);
  collecting->FColumns[0]->Values.SetValue(0, "1");
  TVisualizationDataSet badCurrency;
  // A number outside the currency enum, which makes the workbook fail when it needs the currency
  // format.
  TypedColumn(badCurrency, "c", atCurrency, {"1"}).FormatSettings.CurrencyString = static_cast<TCurrencyStringDef>(7);
  struct Case {
    const char* name;
    TVisualizationDataSet* ds;
    const char* message;
  };
  // The first five cases fail because of their data. The last has good data and is refused for its
  // extension alone.
  const Case cases[] = {
      {"old.csv", collecting.get(), "!UniqueValuesHashes"},
      {"old.json", collecting.get(), "!UniqueValuesHashes"},
      {"old.csv.gz", collecting.get(), "!UniqueValuesHashes"},
      {"old.lun", collecting.get(), "!UniqueValuesHashes"},
      {"old.xlsx", &badCurrency, "Invalid enum value."},
      {"old.xls", good.get(), "Workbooks in the .xls form cannot be written; use .xlsx instead: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(At(c.name), "old content");
    // Catches what the failures print, so that expected errors do not clutter the test output; the
    // text itself is not checked.
    testing::internal::CaptureStderr();
    const std::string error = lu_test::ErrorText<std::exception>([&] { c.ds->ExportToFile(At(c.name)); });
    testing::internal::GetCapturedStderr();
    EXPECT_THAT(error, HasSubstr(c.message));
    EXPECT_EQ(ReadFile(At(c.name)), "old content");
  }
  // One target for each of the six cases and nothing else.
  EXPECT_EQ(FilesInFolder(), 6) << "no temporary file stays";
  // Only the last extension counts, so a name that contains .xls in the middle is still written as
  // text.
  good->ExportToFile(At("new.xls.csv"));
  EXPECT_EQ(ReadFile(At("new.xls.csv")), "A\r\n1\r\n");
}

}  // namespace
