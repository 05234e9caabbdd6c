/*
 * Has Python programs write workbooks into a temporary folder, passes their bytes to
 * TExcelReadBook::Load and checks the sheets, cells, dates and error messages that come out. Load
 * must succeed before a sheet is dereferenced; after a refused load the book has no sheets and
 * ErrorMessage tells why. Rows and columns count from 0 here, so the cell B2 is (1, 1). A sheet's
 * used area ends one past its last row and column, while a named range includes its last ones. The
 * tests of date numbers and number formats at the end need no workbook.
 */
#include "datasources/UExcelReader.h"

#include "fixtures/common/TempFolder.h"
#include "fixtures/export/ExportReading.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// Sheets, shared strings, dates, booleans, errors, formulas without a stored result, a sheet whose
// cells start at C3, an empty sheet and named ranges, as openpyxl writes them.
const char* const OpenpyxlWorkbook = R"(
import datetime, sys, openpyxl
from openpyxl.workbook.defined_name import DefinedName
book = openpyxl.Workbook()
data = book.active
data.title = 'Data'
data.append(['Name', 'Amount', 'Open', 'When'])
data.append(['alpha', 3.5, True, datetime.datetime(2023, 3, 15, 12, 30, 0)])
data.append(['beta', 2, False, datetime.date(2024, 2, 29)])
data.append(['alpha', -1234567, None, datetime.time(6, 15, 30)])
data['E2'] = '#DIV/0!'
data['E3'] = '=1/0'
data['F2'] = 1.5
data['F2'].number_format = '#,0 "days"'
data['F3'] = 0.75
data['F3'].number_format = '[h]:mm'
other = book.create_sheet("It's")
other['C3'] = 'x'
other['D4'] = 7
book.create_sheet('Empty')
book.defined_names.append(DefinedName('Block', attr_text="'It''s'!$C$3:$D$4"))
book.defined_names.append(DefinedName('One', attr_text='Data!$B$2'))
book.save(sys.argv[1])
)";

// GoogleTest builds a new fixture object for each test, so Book starts unloaded every time. It is
// fixed to the .xlsx form; tests of another form or of several loads make their own book.
class ExcelReader : public lu_test::TempFolderTest {
 protected:
  TExcelReadBook Book{ebkXlsx};

  // Runs the program with the path of book.xlsx as sys.argv[1], then loads what it wrote. The
  // function has to return void because ASSERT_TRUE leaves it with a plain return.
  void LoadPython(const char* program) {
    lu_test::RunPython(program, {At("book.xlsx")});
    ASSERT_TRUE(Book.Load(ReadFile(At("book.xlsx")))) << Book.ErrorMessage();
  }
};

TEST_F(ExcelReader, ReadsWhatOpenpyxlWrote) {
  LoadPython(OpenpyxlWorkbook);
  ASSERT_EQ(Book.SheetCount(), 3);
  // Sheets keep the order of the workbook: Data is 0, It's is 1 and Empty is 2, so index 3 is the
  // first without a sheet and gives a null pointer.
  const TExcelReadSheet& data = *Book.GetSheet(0);
  EXPECT_EQ(data.Name(), "Data");
  EXPECT_EQ(Book.GetSheet(1)->Name(), "It's");
  EXPECT_EQ(Book.GetSheet(3), nullptr);
  EXPECT_EQ(data.ReadString(0, 0), "Name");
  // The text alpha stands in rows 1 and 3; both cells have to find the same entry of the shared
  // strings.
  EXPECT_EQ(data.ReadString(3, 0), "alpha");
  EXPECT_EQ(data.CellType(1, 1), ectNumber);
  EXPECT_EQ(data.ReadNumber(1, 1), 3.5);
  EXPECT_EQ(data.ReadNumber(3, 1), -1234567);
  EXPECT_FALSE(data.IsDate(1, 1));
  EXPECT_EQ(data.CellType(1, 2), ectBoolean);
  EXPECT_TRUE(data.ReadBoolean(1, 2));
  EXPECT_FALSE(data.ReadBoolean(2, 2));
  // openpyxl writes no cell for None, and a place without a cell is ectEmpty. A cell that is there
  // but has no value, such as the formula in E3, is ectBlank instead.
  EXPECT_EQ(data.CellType(3, 2), ectEmpty);
  EXPECT_EQ(data.CellType(1, 4), ectError);
  EXPECT_EQ(data.ReadString(1, 4), "");
  EXPECT_EQ(data.CellType(2, 4), ectBlank) << "a formula without a stored result";
  // openpyxl gives datetime, date and time values a date format by their Python type. The stored
  // cell is a plain number, so only that format makes IsDate true.
  for (uint32_t row = 1; row <= 3; ++row) EXPECT_TRUE(data.IsDate(row, 3)) << row;
  // The format of F2 has its d and y only between quotes, and the h of F3 stands in brackets,
  // where it counts hours.
  EXPECT_FALSE(data.IsDate(1, 5)) << "quoted text is no date";
  EXPECT_TRUE(data.IsDate(2, 5)) << "elapsed hours";
  // The date part is day 45000 and 12:30 is 12.5 / 24, so the cell holds about 45000.5208.
  const TExcelDateParts when = Book.UnpackDate(data.ReadNumber(1, 3));
  EXPECT_EQ((std::vector<int32_t>{when.Year, when.Month, when.Day, when.Hour, when.Minute, when.Second}),
            (std::vector<int32_t>{2023, 3, 15, 12, 30, 0}));
  const TExcelDateParts leap = Book.UnpackDate(data.ReadNumber(2, 3));
  EXPECT_EQ((std::vector<int32_t>{leap.Year, leap.Month, leap.Day, leap.Hour}), (std::vector<int32_t>{2024, 2, 29, 0}));
  // A time alone is a fraction below 1: 6:15:30 is 22530 of 86400 seconds, about 0.2608. Without a
  // whole day, year, month and day stay 0.
  const TExcelDateParts time = Book.UnpackDate(data.ReadNumber(3, 3));
  EXPECT_EQ((std::vector<int32_t>{time.Year, time.Month, time.Day, time.Hour, time.Minute, time.Second}),
            (std::vector<int32_t>{0, 0, 0, 6, 15, 30}));
  // Four rows, 0 to 3, give a last row of 4. The cells in F, column 5, give a last column of 6,
  // though the header ends at D.
  EXPECT_EQ((std::vector<uint32_t>{data.FirstRow(), data.LastRow(), data.FirstColumn(), data.LastColumn()}),
            (std::vector<uint32_t>{0, 4, 0, 6}));
}

TEST_F(ExcelReader, UsedAreasAndNamedRanges) {
  LoadPython(OpenpyxlWorkbook);
  const TExcelReadSheet& other = *Book.GetSheet(1);
  // The cells C3 and D4 span rows 2 to 3 and columns 2 to 3, so both ends are 4. The sheet without
  // cells below has 0 for all four bounds, which makes an empty area.
  EXPECT_EQ((std::vector<uint32_t>{other.FirstRow(), other.LastRow(), other.FirstColumn(), other.LastColumn()}),
            (std::vector<uint32_t>{2, 4, 2, 4}));
  const TExcelReadSheet& empty = *Book.GetSheet(2);
  EXPECT_EQ((std::vector<uint32_t>{empty.FirstRow(), empty.LastRow(), empty.FirstColumn(), empty.LastColumn()}),
            (std::vector<uint32_t>{0, 0, 0, 0}));
  // A defined name belongs to the workbook, yet it is listed at the sheet that its reference
  // names. Block is found here only if the quotes around 'It''s' are removed and the doubled
  // apostrophe becomes one.
  ASSERT_EQ(other.NamedRanges().size(), 1u);
  const TExcelNamedRange& block = other.NamedRanges()[0];
  EXPECT_EQ(block.Name, "Block");
  // The same cells as the used area above, but with 3 as the last row and column, since a range
  // includes its end.
  EXPECT_EQ((std::vector<uint32_t>{block.FirstRow, block.LastRow, block.FirstColumn, block.LastColumn}),
            (std::vector<uint32_t>{2, 3, 2, 3}));
  ASSERT_EQ(Book.GetSheet(0)->NamedRanges().size(), 1u);
  const TExcelNamedRange& one = Book.GetSheet(0)->NamedRanges()[0];
  // A reference to a single cell, $B$2, is a range whose first and last cell are the same.
  EXPECT_EQ((std::vector<uint32_t>{one.FirstRow, one.LastRow, one.FirstColumn, one.LastColumn}),
            (std::vector<uint32_t>{1, 1, 1, 1}));
  EXPECT_TRUE(empty.NamedRanges().empty());
}

// The forms other writers use: inline strings, formula strings, rich text runs with phonetic runs,
// escaped characters, cells without references and out of order, the 1904 date system.
TEST_F(ExcelReader, HandWrittenParts) {
  // The worksheet target starts with a slash and counts from the root of the archive, while
  // sharedStrings.xml is relative to the folder xl. A cell without a reference takes the column
  // after the one before it, and a row without a number follows the previous row.
  LoadPython(R"(
import sys, zipfile
parts = {
 '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
 '_rels/.rels': '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
 'xl/workbook.xml': '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><workbookPr date1904="1"/><sheets><sheet name="Hand" sheetId="1" r:id="rId7"/></sheets></workbook>',
 'xl/_rels/workbook.xml.rels': '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/hand.xml"/><Relationship Id="rId8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>',
 'xl/sharedStrings.xml': '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><r><t>Bold</t></r><r><t xml:space="preserve"> part</t></r><rPh><t>ignored</t></rPh></si><si><t>line_x000D_end</t></si></sst>',
 'xl/worksheets/hand.xml': '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
   '<row r="2"><c r="B2" t="inlineStr"><is><t> inline </t></is></c><c t="str"><f>A1</f><v>computed</v></c><c t="s"><v>0</v></c></row>'
   '<row><c r="A3" t="s"><v>1</v></c><c r="A1"><v>1E3</v></c></row></sheetData></worksheet>',
}
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
)");
  ASSERT_EQ(Book.SheetCount(), 1);
  EXPECT_TRUE(Book.Uses1904Dates());
  const TExcelReadSheet& hand = *Book.GetSheet(0);
  EXPECT_EQ(hand.Name(), "Hand");
  // The spaces around the text belong to it and are kept. The next two cells have no reference and
  // land in C2 and D2, after B2.
  EXPECT_EQ(hand.ReadString(1, 1), " inline ");
  EXPECT_EQ(hand.ReadString(1, 2), "computed");
  // Entry 0 joins its two runs and leaves out the phonetic text.
  EXPECT_EQ(hand.ReadString(1, 3), "Bold part");
  // _x000D_ is the escape for the character with the hexadecimal code 0D, a carriage return.
  EXPECT_EQ(hand.ReadString(2, 0), "line\rend");
  // A1 stands inside the third row and after A3; its own reference decides the place, so the value
  // goes to row 0.
  EXPECT_EQ(hand.CellType(0, 0), ectNumber);
  EXPECT_EQ(hand.ReadNumber(0, 0), 1000);
  EXPECT_EQ((std::vector<uint32_t>{hand.FirstRow(), hand.LastRow(), hand.FirstColumn(), hand.LastColumn()}),
            (std::vector<uint32_t>{0, 3, 0, 4}));
  // Day 0 of this system is 1 January 1904, so 1 is the second of January. The 1900 system gives 1
  // January 1900 for the same number.
  const TExcelDateParts day = Book.UnpackDate(1);
  EXPECT_EQ((std::vector<int32_t>{day.Year, day.Month, day.Day}), (std::vector<int32_t>{1904, 1, 2}));
}

TEST_F(ExcelReader, RefusedBytes) {
  struct TCase {
    const char* name;
    TExcelBookKind kind;
    std::string bytes;
    // A part of the expected message, which may hold more text around it.
    const char* message;
  };
  lu_test::RunPython(R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('readme.txt', 'no workbook')
with zipfile.ZipFile(sys.argv[2], 'w') as z:
    z.writestr('xl/workbook.xml', '<workbook><sheets><sheet name="a"')
)", {At("none.zip"), At("cut.xlsx")});
  // Built after the Python run, because ReadFile needs the two archives on disk. The cases fail at
  // successive stages: opening the archive, finding the workbook part and parsing it. The last one
  // goes through the .xls reader.
  const TCase cases[] = {
      {"no zip", ebkXlsx, "plain text, not an archive", "Zip"},
      {"no workbook part", ebkXlsx, ReadFile(At("none.zip")), "The file holds no workbook"},
      {"damaged XML", ebkXlsx, ReadFile(At("cut.xlsx")), "Damaged workbook part xl/workbook.xml"},
      {"no workbook of the older form", ebkXls, "plain text", "Not a workbook of the .xls form (freexl error"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A book for each case, so that no message or sheet of an earlier case can satisfy the checks.
    TExcelReadBook book(c.kind);
    EXPECT_FALSE(book.Load(c.bytes));
    EXPECT_THAT(book.ErrorMessage(), HasSubstr(c.message));
    EXPECT_EQ(book.SheetCount(), 0);
  }
}

// A workbook of one sheet named "S" whose part is the given XML.
const char* const OneSheetWorkbook = R"(
import sys, zipfile
parts = {
 'xl/workbook.xml': '<workbook xmlns:r="r"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>',
 'xl/_rels/workbook.xml.rels': '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/></Relationships>',
 'xl/worksheets/sheet1.xml': sys.argv[2],
}
with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:
    for name, text in parts.items():
        z.writestr(name, text)
)";

// The markup that sheet parts may use: prefixed names, character references, CDATA, comments,
// processing instructions, single-quoted attributes and cells without content.
TEST_F(ExcelReader, SheetMarkup) {
  // The program takes the path and then the XML of the sheet. Its archive has no content types,
  // package relationships or shared strings, and the load is still expected to succeed.
  lu_test::RunPython(OneSheetWorkbook,
                     {At("markup.xlsx"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><x:worksheet xmlns:x=\"m\"><x:sheetData><!-- a > b -->"
                      "<x:row r='1'><x:c r='A1' t='inlineStr'><x:is><x:t>a &amp; b &lt;&#x41;&#66;&gt; &quot;</x:t></x:is></x:c>"
                      "<x:c r=\"B1\" t=\"str\"><x:v><![CDATA[<raw>]]></x:v></x:c><x:c r=\"C1\" s=\"3\"/>"
                      "<x:c r=\"D1\"><x:f>SUM(1)</x:f><x:v> 2.5e1 </x:v></x:c></x:row></x:sheetData></x:worksheet>"});
  ASSERT_TRUE(Book.Load(ReadFile(At("markup.xlsx")))) << Book.ErrorMessage();
  const TExcelReadSheet& s = *Book.GetSheet(0);
  // &#x41; is A in hexadecimal and &#66; is B in decimal. The > inside the comment before the row
  // must not end that comment early.
  EXPECT_EQ(s.ReadString(0, 0), "a & b <AB> \"");
  EXPECT_EQ(s.ReadString(0, 1), "<raw>");
  EXPECT_EQ(s.CellType(0, 2), ectBlank);
  // The formula is passed over, the spaces around the value are ignored, and 2.5e1 is read as 25.
  EXPECT_EQ(s.ReadNumber(0, 3), 25);
}

TEST_F(ExcelReader, DamagedSheets) {
  struct TCase {
    const char* name;
    const char* xml;
    const char* message;
  };
  // The cases cover XML that ends too early, markup that is refused and values out of range.
  // 4294967295 is the largest number of 32 unsigned bits, where adding 1 would wrap to 0; 1048577
  // is one more than the 1048576 rows of a sheet and is refused even though the row has no cells.
  const TCase cases[] = {
      {"cut inside a tag", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"", "Damaged workbook part xl/worksheets/sheet1.xml"},
      {"cut inside a cell", "<worksheet><sheetData><row><c r=\"A1\"><v>1", "unexpected end"},
      {"document type", "<!DOCTYPE worksheet [<!ENTITY a \"b\">]><worksheet/>", "declarations are not allowed"},
      {"bad reference", "<worksheet><sheetData><row><c r=\"1A\"/></row></sheetData></worksheet>",
       "Invalid cell reference 1A"},
      {"bad number", "<worksheet><sheetData><row><c r=\"A1\"><v>1,5</v></c></row></sheetData></worksheet>",
       "Invalid number 1,5"},
      {"element in a value", "<worksheet><sheetData><row><c r=\"A1\"><v>1<b/></v></c></row></sheetData></worksheet>",
       "an element inside a value"},
      {"a row number of 32 bits", "<worksheet><sheetData><row r=\"4294967295\"><c><v>1</v></c></row></sheetData></worksheet>",
       "Invalid cell reference 4294967295 in xl/worksheets/sheet1.xml"},
      {"the row after the last", "<worksheet><sheetData><row r=\"1048577\"/></sheetData></worksheet>",
       "Invalid cell reference 1048577 in xl/worksheets/sheet1.xml"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each run replaces damaged.xlsx, as zipfile's mode w starts a new archive.
    lu_test::RunPython(OneSheetWorkbook, {At("damaged.xlsx"), c.xml});
    TExcelReadBook book(ebkXlsx);
    EXPECT_FALSE(book.Load(ReadFile(At("damaged.xlsx"))));
    EXPECT_THAT(book.ErrorMessage(), HasSubstr(c.message));
    // The workbook part is intact and names the sheet S, so the sheet must be dropped again when
    // its own part fails.
    EXPECT_EQ(book.SheetCount(), 0);
  }
}

// The sheet's last row holds cells, whether the row or the cell names it.
TEST_F(ExcelReader, TheLastRow) {
  lu_test::RunPython(OneSheetWorkbook, {At("last.xlsx"), "<worksheet><sheetData><row r=\"1048575\"><c r=\"B1048575\"><v>4</v></c></row>"
                                                         "<row r=\"1048576\"><c><v>5</v></c></row></sheetData></worksheet>"});
  ASSERT_TRUE(Book.Load(ReadFile(At("last.xlsx")))) << Book.ErrorMessage();
  const TExcelReadSheet& sheet = *Book.GetSheet(0);
  // Row 1048575 has the index 1048574. The second value has no cell reference, so it takes its row
  // from the row element and the first column.
  EXPECT_EQ(sheet.ReadNumber(1048574, 1), 4);
  EXPECT_EQ(sheet.ReadNumber(1048575, 0), 5);
  // The end of the area is 1048576, one past the highest row index and thus a valid bound, though
  // no valid index.
  EXPECT_EQ((std::vector<uint32_t>{sheet.FirstRow(), sheet.LastRow(), sheet.FirstColumn(), sheet.LastColumn()}),
            (std::vector<uint32_t>{1048574, 1048576, 0, 2}));
}

// The older form as xlwt writes it: texts, numbers, dates with and without a time, times, and a
// second sheet.
TEST_F(ExcelReader, TheOlderForm) {
  lu_test::RunPython(R"(
import datetime, sys, xlwt
book = xlwt.Workbook(encoding='utf-8')
data = book.add_sheet('Data')
data.write(0, 0, 'Name')
data.write(0, 1, 'Amount')
data.write(1, 0, 'Grüße')
data.write(1, 1, 3.5)
data.write(2, 1, 7)
data.write(1, 2, datetime.datetime(2023, 3, 15, 12, 30, 0), xlwt.easyxf(num_format_str='YYYY-MM-DD HH:MM:SS'))
data.write(2, 2, datetime.date(1900, 1, 1), xlwt.easyxf(num_format_str='YYYY-MM-DD'))
data.write(3, 2, datetime.time(6, 15, 30), xlwt.easyxf(num_format_str='HH:MM:SS'))
other = book.add_sheet('Zwei')
other.write(4, 3, 'x')
book.save(sys.argv[1])
)", {At("old.xls")});
  // The fixture's Book reads the .xlsx form, so this test needs a book of the other kind.
  TExcelReadBook book(ebkXls);
  ASSERT_TRUE(book.Load(ReadFile(At("old.xls")))) << book.ErrorMessage();
  ASSERT_EQ(book.SheetCount(), 2);
  const TExcelReadSheet& data = *book.GetSheet(0);
  EXPECT_EQ(data.Name(), "Data");
  EXPECT_EQ(book.GetSheet(1)->Name(), "Zwei");
  EXPECT_EQ(data.ReadString(1, 0), "Grüße");
  EXPECT_EQ(data.ReadNumber(1, 1), 3.5);
  EXPECT_EQ(data.ReadNumber(2, 1), 7);
  EXPECT_FALSE(data.IsDate(1, 1));
  // Nothing was written at (2, 0), although the row has cells in other columns.
  EXPECT_EQ(data.CellType(2, 0), ectEmpty);
  ASSERT_TRUE(data.IsDate(1, 2));
  const TExcelDateParts when = book.UnpackDate(data.ReadNumber(1, 2));
  EXPECT_EQ((std::vector<int32_t>{when.Year, when.Month, when.Day, when.Hour, when.Minute, when.Second}),
            (std::vector<int32_t>{2023, 3, 15, 12, 30, 0}));
  // 1 January 1900 is day 1, the lowest whole day with a date, and must not be taken for a time
  // alone.
  const TExcelDateParts first = book.UnpackDate(data.ReadNumber(2, 2));
  EXPECT_EQ((std::vector<int32_t>{first.Year, first.Month, first.Day}), (std::vector<int32_t>{1900, 1, 1}));
  const TExcelDateParts time = book.UnpackDate(data.ReadNumber(3, 2));
  EXPECT_EQ((std::vector<int32_t>{time.Year, time.Hour, time.Minute, time.Second}), (std::vector<int32_t>{0, 6, 15, 30}));
  const TExcelReadSheet& zwei = *book.GetSheet(1);
  EXPECT_EQ(zwei.ReadString(4, 3), "x");
  // One cell at (4, 3) gives an area of one row and one column, not one that starts at 0.
  EXPECT_EQ((std::vector<uint32_t>{zwei.FirstRow(), zwei.LastRow(), zwei.FirstColumn(), zwei.LastColumn()}),
            (std::vector<uint32_t>{4, 5, 3, 4}));
}

TEST(ExcelDates, UnpackInThe1900System) {
  struct TCase {
    double value;
    TExcelDateParts parts;
  };
  // Excel counts 29 February 1900, a day that never was, as 60, so later days are one higher than
  // the calendar gives. 1.0000115740740741 is one day and 1 / 86400, a second. 0.9999999999 lacks
  // less than a hundredth of a millisecond to midnight: it rounds up and has to carry into day 1
  // instead of showing 24 hours.
  const TCase cases[] = {
      {1, {1900, 1, 1, 0, 0, 0, 0}},
      {59, {1900, 2, 28, 0, 0, 0, 0}},
      {60, {1900, 2, 29, 0, 0, 0, 0}},
      {61, {1900, 3, 1, 0, 0, 0, 0}},
      {45000.5, {2023, 3, 15, 12, 0, 0, 0}},
      {0.25, {0, 0, 0, 6, 0, 0, 0}},
      {1.0000115740740741, {1900, 1, 1, 0, 0, 1, 0}},
      {2958465.5, {9999, 12, 31, 12, 0, 0, 0}},
      {0.9999999999, {1900, 1, 1, 0, 0, 0, 0}},
  };
  // Never loaded: a new book counts dates in the 1900 system.
  const TExcelReadBook book(ebkXlsx);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.value);
    const TExcelDateParts p = book.UnpackDate(c.value);
    EXPECT_EQ((std::vector<int32_t>{p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond}),
              (std::vector<int32_t>{c.parts.Year, c.parts.Month, c.parts.Day, c.parts.Hour, c.parts.Minute,
                                    c.parts.Second, c.parts.Millisecond}));
  }
}

TEST(ExcelDates, NumberFormatsThatShowDates) {
  struct TCase {
    const char* pattern;
    bool date;
  };
  // Letters count only where they stand for a part of a date. The d in "days", in [Red] and after
  // a backslash does not, while [h] does, and a locale such as [$-409] leaves the letters after it
  // in force.
  const TCase cases[] = {
      {"General", false},       {"0.00", false},          {"#,0 \"days\"", false}, {"dd-mm-yyyy hh:mm:ss", true},
      {"-hh:mm:ss", true},      {"[h]:mm", true},         {"[Red]0.0", false},     {"[$-409]mmm d", true},
      {"\\d0", false},          {"0;[Red]-0", false},     {"_(* #,##0_)", false},  {"yyyy", true},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsDateNumberFormat(c.pattern), c.date) << c.pattern;
}

}  // namespace
