/*
 * Checks how an Excel workbook becomes a data set: which sheet or named range is chosen, where the
 * header row starts, how cells turn into text, and what is logged when a load fails or falls back.
 * The fixture writes a fresh book.xlsx with Python before each test. Most tests configure a
 * TDatasourceExcel, pass it to Load, and then compare the column names, the texts and the log that
 * the fixture keeps from that load. The remaining tests cover listing, released workbooks, date
 * conversion, saved settings and connection strings, partly without loading any workbook.
 */
#include "datasources/UDatasourceExcel.h"

#include "tables/UVisualizationDataSet.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UExcelReader.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/export/ExportReading.h"
#include "fixtures/service/ServiceTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "lu/on_leave.h"
#include "service/UCommandLineParams.h"
#include "service/UProgressIndicator.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::LoggedWhile;
using lu_test::NamesOf;
using lu_test::TextsOf;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

// Answers each question about the run with an empty string, which lets LoadData be called without
// a real run behind it.
class TNoRunContext : public IDataRunContext {
  std::string MailReportId() const override { return {}; }
  std::string OrganizationCode() const override { return {}; }
  std::string OrganizationName() const override { return {}; }
  std::string DataRunId() const override { return {}; }
};

// Sheet "Data": a title line, a blank line, then from row 3 (0-based) a header with padded names
// and records of texts, numbers, booleans, dates, times and an error. Sheet "It's" holds a block
// from C3; sheet "Empty" holds nothing; "Head" holds only a header; the named range "Block" lies on
// "It's" and "Data" names one block of the first sheet whose name is also a sheet's.
const char* const Workbook = R"(
import datetime, sys, openpyxl
from openpyxl.workbook.defined_name import DefinedName
book = openpyxl.Workbook()
data = book.active
data.title = 'Data'
data.append(['Title'])
data.append([])
data.append([])
data.append([' Name ', 'Amount', 'Open', 'When', 'Fault'])
data.append(['  alpha ', 3.5, True, datetime.datetime(2023, 3, 15, 12, 30, 0), '=1/0'])
data.append(['beta', 2, False, datetime.date(2024, 2, 29), None])
data.append([None, -1234567.25, None, datetime.time(6, 15, 30), None])
data['E5'].value = '#DIV/0!'
data['E5'].data_type = 'e'
other = book.create_sheet("It's")
other['C3'] = 'Key'
other['D3'] = 'Value'
other['C4'] = 'k1'
other['D4'] = 10
other['C5'] = 'k2'
other['D5'] = 20
book.create_sheet('Empty')
head = book.create_sheet('Head')
head.append(['A', 'B'])
book.defined_names.append(DefinedName('Block', attr_text="'It''s'!$C$4:$D$5"))
book.defined_names.append(DefinedName('Data', attr_text="'It''s'!$D$3:$D$4"))
book.save(sys.argv[1])
)";

// Holds the result of the latest load in DS, Loaded and Logged. Load does not clear DS itself, so
// a test that loads several times replaces DS before each load.
class DatasourceExcel : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    // The base class goes first because book.xlsx is written into the temporary folder it
    // provides.
    lu_test::TempFolderTest::SetUp();
    lu_test::RunPython(Workbook, {At("book.xlsx")});
  }
  // Loads through the data set's load; false when the load failed.
  bool Load(TDatasourceExcel& source, const std::string& name = "book.xlsx") {
    source.SetFilename(name);
    // The source holds only a relative file name, and the folder passed here is what it is
    // resolved against. Assigning Logged drops the messages of an earlier load, so checks on the
    // log see this load alone.
    Logged = LoggedWhile([&] { Loaded = DS->LoadData(TNoRunContext(), FTemp.path().toStdString(), source, "T"); });
    return Loaded;
  }
  // Gives the texts column by column, not record by record: the outer vector follows DS->FColumns
  // and each inner one has a text per record. The expected values in the tests are laid out the
  // same way.
  std::vector<std::vector<std::string>> Columns() const {
    std::vector<std::vector<std::string>> columns;
    for (size_t c = 0; c < DS->FColumns.size(); ++c) columns.push_back(TextsOf(*DS, c));
    return columns;
  }

  std::unique_ptr<TVisualizationDataSet> DS = std::make_unique<TVisualizationDataSet>();
  bool Loaded = false;
  std::vector<std::string> Logged;
};

// A trailing '$' asks for a sheet and a bare name asks for a named range, which is how "Data$" and
// "Data" can mean different cells. If the name is not found, the first sheet is loaded and a
// warning is logged, but the load still succeeds.
TEST_F(DatasourceExcel, SheetsRangesAndOverrides) {
  using Texts = std::vector<std::string>;
  // Rows and columns count from 0, and -1 means no override. A null warning means that the load
  // must log nothing at all.
  struct Case {
    const char* name;
    std::string sheet;
    int32_t firstRow;
    int32_t firstColumn;
    Texts names;
    std::vector<Texts> columns;
    const char* warning;
  };
  const Texts keys{"k1", "k2"};
  // On "It's" the block starts at C3, which is row 2 and column 2. Overrides of 3 and 3 therefore
  // start at D4, making "10" the header and leaving "20" from D5 as the only record. "Block"
  // covers C4:D5 and keeps "k1" and "10" as its header even with overrides of 0. The fallback to
  // "Data" does apply the overrides: row 3 and column 1 start at "Amount". Error cells and blank
  // cells both read as empty text.
  const Case cases[] = {
      {"a sheet by name", "It's$", -1, -1, {"Key", "Value"}, {keys, {"10", "20"}}, nullptr},
      {"quoted with a doubled apostrophe", "'It''s$'", -1, -1, {"Key", "Value"}, {keys, {"10", "20"}}, nullptr},
      {"overrides on a sheet", "It's$", 3, 3, {"10"}, {{"20"}}, nullptr},
      {"a named range ignores the overrides", "Block", 0, 0, {"k1", "10"}, {{"k2"}, {"20"}}, nullptr},
      {"a range named like a sheet", "Data", -1, -1, {"Value"}, {{"10"}}, nullptr},
      {"a header row only", "Head$", -1, -1, {"A", "B"}, {{}, {}}, nullptr},
      {"a missing sheet falls back to the first",
       "Nope$",
       3,
       1,
       {"Amount", "Open", "When", "Fault"},
       {{"3.5", "2", "-1234567.25"}, {"True", "False", ""}, {"2023-03-15 12:30:00", "2024-02-29", "06:15:30"}, {"", "", ""}},
       "Warning: Sheet not found 'Nope'. Loaded sheet 'Data' as fallback instead, which is deprecated behavior."},
      {"a missing range falls back to the first",
       "Nope",
       3,
       4,
       {"Fault"},
       {{"", "", ""}},
       "Warning: Name range not found 'Nope', note that sheet names should be post-fixed with a '$'. Loaded sheet "
       "'Data' as fallback instead, which is deprecated behavior"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDatasourceExcel source;
    source.ExcelSheet = c.sheet;
    source.OverrideFirstRow = c.firstRow;
    source.OverrideFirstColumn = c.firstColumn;
    // A fresh data set per case keeps columns of the previous case out of the comparison.
    DS = std::make_unique<TVisualizationDataSet>();
    ASSERT_TRUE(Load(source)) << testing::PrintToString(Logged);
    EXPECT_EQ(NamesOf(*DS), c.names);
    EXPECT_EQ(Columns(), c.columns);
    if (c.warning != nullptr) {
      // Contains compares whole messages here, so the expected warning must match to the last
      // character, including whether it ends in a full stop.
      EXPECT_THAT(Logged, testing::Contains(c.warning));
    } else {
      EXPECT_THAT(Logged, IsEmpty());
    }
  }
}

// With no sheet name the first sheet is read. Its title sits in row 0, so the override of 3 is
// what makes the padded names the header. ' Name ' loses its spaces, '  alpha ' keeps them, and
// the missing name in the last record becomes an empty text.
TEST_F(DatasourceExcel, HeadersAreTrimmedButValuesKeepTheirSpaces) {
  TDatasourceExcel source;
  source.OverrideFirstRow = 3;
  ASSERT_TRUE(Load(source)) << testing::PrintToString(Logged);
  EXPECT_EQ(NamesOf(*DS), (std::vector<std::string>{"Name", "Amount", "Open", "When", "Fault"}));
  EXPECT_THAT(TextsOf(*DS, 0), ElementsAre("  alpha ", "beta", ""));
}

TEST_F(DatasourceExcel, FailedLoads) {
  lu_test::RunPython("import sys; open(sys.argv[1], 'wb').write(b'not a workbook')", {At("bad.xlsx")});
  // A few hundred bytes whose used area would reach row 4294967295.
  lu_test::RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('xl/workbook.xml', '<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>')
    z.writestr('xl/_rels/workbook.xml.rels', '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>')
    z.writestr('xl/worksheets/sheet1.xml', '<worksheet><sheetData><row r="1"><c><v>1</v></c></row><row r="4294967295"><c><v>2</v></c></row></sheetData></worksheet>')
)", {At("rows.xlsx")});
  struct Case {
    const char* name;
    const char* file;
    const char* sheet;
    int32_t firstRow;
    int32_t firstColumn;
    const char* error;
  };
  // The used area of "Data" spans rows 0 to 6 and columns 0 to 4, so 7 and 5 are the first values
  // outside it. A file that is absent and a file that cannot be parsed give different messages.
  const Case cases[] = {
      {"an empty sheet", "book.xlsx", "Empty$", -1, -1, "The sheet has no data at the given first row and column."},
      {"a first row past the used area", "book.xlsx", "", 7, -1,
       "The sheet has no data at the given first row and column."},
      {"a first column past the used area", "book.xlsx", "", -1, 5,
       "The sheet has no data at the given first row and column."},
      {"a missing file", "none.xlsx", "", -1, -1, "Failed to open Excel file."},
      {"bytes that are no workbook", "bad.xlsx", "", -1, -1, "Failed to load Excel file. "},
      {"a row number beyond the sheet's rows", "rows.xlsx", "", -1, -1,
       "Invalid cell reference 4294967295 in xl/worksheets/sheet1.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TDatasourceExcel source;
    source.ExcelSheet = c.sheet;
    source.OverrideFirstRow = c.firstRow;
    source.OverrideFirstColumn = c.firstColumn;
    DS = std::make_unique<TVisualizationDataSet>();
    EXPECT_FALSE(Load(source, c.file));
    // The log is searched as one printed string, so a fragment may sit anywhere in a message.
    // Printing escapes double quotes and backslashes, so an expected fragment containing them
    // would not match as written.
    EXPECT_THAT(testing::PrintToString(Logged), HasSubstr(c.error));
  }
}

TEST_F(DatasourceExcel, ACancelledLoadLeavesNoData) {
  ProgressManager().CancelFlag = true;
  // The flag is reached through ProgressManager() and outlives this test, so it is cleared on
  // leaving the scope; otherwise later loads in the same process would find it still set.
  lu::on_leave reset([] { ProgressManager().CancelFlag = false; });
  TickCounter.fetch_add(1);
  TDatasourceExcel source;
  source.OverrideFirstRow = 3;
  EXPECT_FALSE(Load(source));
  EXPECT_THAT(testing::PrintToString(Logged), HasSubstr("Aborted."));
  EXPECT_TRUE(DS->FColumns.empty());
}

TEST_F(DatasourceExcel, CapitalExtensionsAndListing) {
  lu_test::RunPython("import shutil, sys; shutil.copy(sys.argv[1], sys.argv[2])", {At("book.xlsx"), At("BOOK.XLSX")});
  TDatasourceExcel source;
  source.ExcelSheet = "Block";
  ASSERT_TRUE(Load(source, "BOOK.XLSX")) << testing::PrintToString(Logged);
  EXPECT_EQ(NamesOf(*DS), (std::vector<std::string>{"k1", "10"}));
  // Sheets are listed with the '$' that selects them and ranges without it. Each range follows the
  // sheet it lies on, so "Block" and "Data" come after "It's$" and before "Empty$".
  EXPECT_THAT(source.ListSheetsAndRanges(FTemp.path().toStdString()),
              ElementsAre("Data$", "It's$", "Block", "Data", "Empty$", "Head$"));
}

// A workbook of a released application is read from the release, not from a folder.
TEST_F(DatasourceExcel, AReleasedWorkbookIsReadFromTheRepository) {
  TInstallLayout layout = TInstallLayout::Unpublished();
  layout.FInstallDir = At("");
  // The layout has to stay installed until LoadData has run, so this object lives to the end of
  // the test.
  const lu_test::TScopedInstallLayout installed(layout);
  const std::string tag = lu_test::WriteRelease(At(""), "prod", {{"x/book.xlsx", ReadFile(At("book.xlsx"))}});
  TDatasourceExcel source;
  source.ExcelSheet = "Block";
  source.SetFilename("x/book.xlsx");
  // LoadData is called directly because Load passes the temporary folder, while here the base path
  // must name the release tag.
  Logged = LoggedWhile([&] { Loaded = DS->LoadData(TNoRunContext(), "lu-git://tag/" + tag + "/", source, "T"); });
  ASSERT_TRUE(Loaded) << testing::PrintToString(Logged);
  EXPECT_EQ(NamesOf(*DS), (std::vector<std::string>{"k1", "10"}));
  EXPECT_EQ(Columns(), (std::vector<std::vector<std::string>>{{"k2"}, {"20"}}));
}

TEST_F(DatasourceExcel, DateTexts) {
  TExcelReadBook book{ebkXlsx};
  struct Case {
    double value;
    const char* text;
  };
  // The whole part of the value gives the day and the fraction the time: 45000.5 is noon on
  // 2023-03-15. A whole number shows no time, and a value below 1 shows only the time, so 0.0
  // reads as midnight.
  const Case cases[] = {
      {45000.0, "2023-03-15"}, {45000.5, "2023-03-15 12:00:00"}, {0.25, "06:00:00"}, {0.0, "00:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(TDatasourceExcel::DateCellText(book, c.value), c.text);
  }
  // The 29th of February 1900 that the 1900 system counts does not exist.
  EXPECT_EQ(ErrorText([&] { TDatasourceExcel::DateCellText(book, 60.0); }), "invalid EncodeDate");
}

TEST_F(DatasourceExcel, SettingsAndConnectionStrings) {
  TDatasourceExcel saved;
  saved.SetFilename("d/b.xlsx");
  saved.ExcelSheet = "It's$";
  saved.OverrideFirstRow = 2;
  auto document = NewBXMLDocument();
  const TBXMLNodePtr node = document->DocumentElementByName("root")->GetOrAddChild("S");
  const TVersionSet major(300, {});
  const TVersionSet minor(300, {});
  saved.tofromXML(TLoadSave(lseSaveXML, major, minor), node);
  TDatasourceExcel loaded;
  // Set before loading to show that loading replaces an existing value: the saved source never set
  // a first column, so this 4 must end up as -1.
  loaded.OverrideFirstColumn = 4;
  loaded.tofromXML(TLoadSave(lseLoadXML, major, minor), node);
  EXPECT_EQ(loaded.SourceName(), "d/b.xlsx");
  EXPECT_EQ(loaded.ExcelSheet, "It's$");
  EXPECT_EQ(loaded.OverrideFirstRow, 2);
  EXPECT_EQ(loaded.OverrideFirstColumn, -1);

  struct Case {
    const char* text;
    const char* file;
    const char* sheet;
    int32_t firstRow;
    int32_t firstColumn;
  };
  // Backslashes in the file name become slashes, and the extension may come from ext when the file
  // name has another one. Commas are accepted only as proper thousands separators: "1,234" gives
  // 1234, but "12,34" gives -1. Empty text, letters and 3000000000, which exceeds int32_t, also
  // give -1, while an explicit -2 is kept.
  const Case cases[] = {
      {"driver={lufile};filename=a\\b.XLS;sheet=S$;firstrow=3;firstcolumn=-2", "a/b.XLS", "S$", 3, -2},
      {"driver={lufile};filename=b.dat;ext=.xlsx;firstrow=1,234;firstcolumn=12,34", "b.dat", "", 1234, -1},
      {"driver={lufile};filename=b.xlsx;firstrow=3000000000;firstcolumn=x", "b.xlsx", "", -1, -1},
      {"driver={lufile};filename=b.xlsx;firstrow=;firstcolumn=1,000,000", "b.xlsx", "", -1, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    lu::NamedCommandlineParams params = SplitConnectionString(c.text);
    const std::unique_ptr<TDatasource> made = CreateDatasource(params);
    const auto* excel = dynamic_cast<const TDatasourceExcel*>(made.get());
    // The cast yields null if the factory made another kind of source, so the test must stop here
    // before the pointer is used.
    ASSERT_TRUE(excel);
    EXPECT_EQ(excel->SourceName(), c.file);
    EXPECT_EQ(excel->ExcelSheet, c.sheet);
    EXPECT_EQ(excel->OverrideFirstRow, c.firstRow);
    EXPECT_EQ(excel->OverrideFirstColumn, c.firstColumn);
  }

  TReaderParameters parameters;
  parameters.ChosenType = dsExcel;
  // Comparing addresses shows that ForType returns the very object held in ExcelSource and not a
  // copy, so changes made through it reach the parameters.
  EXPECT_EQ(&parameters.ForType(), parameters.ExcelSource.get());
}

}  // namespace
