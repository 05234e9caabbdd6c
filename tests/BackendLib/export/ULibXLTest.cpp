/*
 * Checks the layer that hands out shared formats and number patterns for a workbook and turns
 * identifiers and cells into text. A look is requested as a TLibXLFormatRec, and equal records
 * share one format. The tests count what the book holds after such requests, then save it and have
 * openpyxl report the look of the cells. The counts build on a new book's state, which is three
 * custom patterns, no format and no sheet. ReadCell is checked on workbooks loaded again through
 * TExcelReadBook.
 */
#include "export/ULibXL.h"

#include "datasources/UExcelReader.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/export/ExportReading.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// The look of every written cell as openpyxl reads it.
struct TCellLook {
  // Python's text of the value, so a cell without one gives "None".
  std::string Value;
  std::string NumberFormat;
  std::string Horizontal;  // "None" for the default
  std::string Vertical;
  bool Bold = false;
  bool Italic = false;
  std::string Underline;
  // Alpha, red, green and blue in hex, or empty if the font has no colour.
  std::string Color;
  std::string FontName;
  double FontSize = 0;
  bool Wrap = false;
};

// Reads the first sheet only. The keys are "row,column" counted from 0 as in the writer, while
// openpyxl counts from 1, hence the subtraction in the script.
std::map<std::string, TCellLook> ReadLooks(const std::string& path) {
  const std::string program = R"(
import json, sys
import openpyxl
book = openpyxl.load_workbook(sys.argv[1])
out = {}
for row in book.worksheets[0].iter_rows():
    for c in row:
        f = c.font
        out['%d,%d' % (c.row - 1, c.column - 1)] = [str(c.value), c.number_format, str(c.alignment.horizontal),
            str(c.alignment.vertical), bool(f.b), bool(f.i), str(f.u), str(f.color.rgb) if f.color is not None else '',
            str(f.name), float(f.sz or 0), bool(c.alignment.wrap_text)]
print(json.dumps(out))
)";
  const rapidjson::Document looks = lu_test::ParsedOutput(lu_test::RunPython(program, {path}));
  std::map<std::string, TCellLook> result;
  // If the script gives no JSON object the map stays empty, and the at() calls in the tests then
  // throw and fail the test.
  if (!looks.IsObject()) return result;
  for (const auto& m : looks.GetObject()) {
    const auto& a = m.value;
    // Filled by position: the list in the script, the indexes here and the members of TCellLook
    // must keep the same order.
    result[m.name.GetString()] = {a[0].GetString(), a[1].GetString(), a[2].GetString(), a[3].GetString(),
                                  a[4].GetBool(),   a[5].GetBool(),   a[6].GetString(), a[7].GetString(),
                                  a[8].GetString(), a[9].GetDouble(), a[10].GetBool()};
  }
  return result;
}

class LibXLBook : public lu_test::TempFolderTest {
 protected:
  // Saves the book as it stands and returns the full path, so that the call can be passed straight
  // to ReadLooks.
  std::string SaveAt(TLibXLBook& book, const std::string& name) {
    WriteFile(At(name), book.Book().SaveToMemory());
    return At(name);
  }
};

TEST_F(LibXLBook, ANewBookHoldsTheThreeNumberFormatsAndNoSheet) {
  TLibXLBook book;
  EXPECT_EQ(book.Book().SheetCount(), 0);
  EXPECT_EQ(book.Book().CustomNumFormatCount(), 3);
  EXPECT_NE(book.DateTimeFormat(), book.DaysFormat());
  EXPECT_NE(book.DaysFormat(), book.NegativeTimeFormat());
  EXPECT_NE(book.DateTimeFormat(), book.NegativeTimeFormat());
  TExcelSheet* sheet = book.Book().AddSheet("S");
  const int32_t ids[] = {book.DateTimeFormat(), book.DaysFormat(), book.NegativeTimeFormat()};
  // Different ids alone do not show which pattern belongs to which. One cell per id, read back,
  // ties each accessor to its pattern.
  for (uint32_t row = 0; row < 3; ++row) {
    TExcelFormat* format = book.Book().AddFormat();
    format->SetNumFormat(ids[row]);
    sheet->WriteNumber(row, 0, 1.5, format);
  }
  const auto looks = ReadLooks(SaveAt(book, "formats.xlsx"));
  EXPECT_EQ(looks.at("0,0").NumberFormat, "dd-mm-yyyy hh:mm:ss");
  EXPECT_EQ(looks.at("1,0").NumberFormat, "#,0 \"days\"");
  EXPECT_EQ(looks.at("2,0").NumberFormat, "-hh:mm:ss");
}

TEST_F(LibXLBook, CustomNumberFormatsAreRegisteredOncePerPattern) {
  TLibXLBook book;
  const int32_t first = book.GetCustomNumFormat("0.000");
  EXPECT_EQ(book.GetCustomNumFormat("0.000"), first);
  // The three patterns of a new book plus "0.000"; the second request for it added nothing.
  EXPECT_EQ(book.Book().CustomNumFormatCount(), 4);
  const int32_t other = book.GetCustomNumFormat("0.00");
  EXPECT_NE(other, first);
  EXPECT_EQ(book.Book().CustomNumFormatCount(), 5);
  // The program's own formats are not in the cache: asking for one registers it again.
  EXPECT_NE(book.GetCustomNumFormat("-hh:mm:ss"), book.NegativeTimeFormat());
}

TEST_F(LibXLBook, OneFormatPerDistinctLook) {
  TLibXLBook book;
  TLibXLFormatRec euro{.NumFormat = TLibXLBook::CurrencyNumFormat, .CurrencyChar = "€"};
  TLibXLFormatRec dollar = euro;
  dollar.CurrencyChar = "$";
  TLibXLFormatRec plain{.AlignH = 1, .Bold = true, .Color = 0x112233, .CurrencyChar = ""};
  TLibXLFormatRec underlined = plain;
  underlined.Underline = true;
  TExcelFormat* a = book.GetFormat(euro);
  // A copy of the record finds the same format, so the lookup goes by the fields and not by the
  // object.
  EXPECT_EQ(book.GetFormat(TLibXLFormatRec(euro)), a);
  EXPECT_NE(book.GetFormat(dollar), a);
  EXPECT_NE(book.GetFormat(plain), book.GetFormat(underlined));
  EXPECT_EQ(book.GetFormat(plain), book.GetFormat(plain));
  // Euro, dollar, plain and underlined make four; the repeated requests added none.
  EXPECT_EQ(book.Book().FormatCount(), 4);
}

// Each field of the record as another reader sees it; alignments outside 1 to 3 leave the default.
TEST_F(LibXLBook, LooksReadBack) {
  struct TCase {
    const char* name;
    TLibXLFormatRec rec;
    const char* horizontal;
    const char* vertical;
    const char* numberFormat;
  };
  // Format 14 passes through as a built-in id and reads back as "mm-dd-yy". Format 42 is replaced
  // by a custom pattern built around the record's currency symbol. Alignments 0 and 4 are tried
  // because they lie just outside the valid range.
  const TCase cases[] = {
      {"left top", {.AlignH = 1, .AlignV = 1, .CurrencyChar = ""}, "left", "top", "General"},
      {"centre centre", {.AlignH = 2, .AlignV = 2, .CurrencyChar = ""}, "center", "center", "General"},
      // Bottom is the files' own default, which the writer leaves out.
      {"right bottom", {.AlignH = 3, .AlignV = 3, .CurrencyChar = ""}, "right", "None", "General"},
      {"defaults", {.AlignH = 0, .AlignV = 4, .CurrencyChar = ""}, "None", "None", "General"},
      {"date", {.NumFormat = 14, .CurrencyChar = ""}, "None", "None", "mm-dd-yy"},
      {"currency", {.NumFormat = 42, .CurrencyChar = "€"}, "None", "None", "€ * _(#.00_);€ * (#.00);€ * _(_0-_0_0_);@"},
      {"styled", {.Bold = true, .Italic = true, .Underline = true, .Color = 0x1F2E3D, .CurrencyChar = ""}, "None", "None", "General"},
  };
  TLibXLBook book;
  TExcelSheet* sheet = book.Book().AddSheet("Looks");
  uint32_t row = 0;
  // Cases take the rows in table order. The loop below walks the table the same way after setting
  // the row back to 0, so an added case needs no other change, except that a new row above the
  // styled one would shift the colour check.
  for (const TCase& c : cases) sheet->WriteNumber(row++, 0, 7, book.GetFormat(c.rec));
  const auto looks = ReadLooks(SaveAt(book, "looks.xlsx"));
  row = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TCellLook& look = looks.at(std::to_string(row++) + ",0");
    EXPECT_EQ(look.Horizontal, c.horizontal);
    EXPECT_EQ(look.Vertical, c.vertical);
    EXPECT_EQ(look.NumberFormat, c.numberFormat);
    EXPECT_EQ(look.FontName, "Calibri");
    EXPECT_EQ(look.FontSize, 11);
    EXPECT_FALSE(look.Wrap);
    EXPECT_EQ(look.Bold, c.rec.Bold);
    EXPECT_EQ(look.Italic, c.rec.Italic);
    EXPECT_EQ(look.Underline, c.rec.Underline ? "single" : "None");
  }
  // Row 6 is the styled case. Its colour 0x1F2E3D reads back with the alpha FF in front.
  EXPECT_EQ(looks.at("6,0").Color, "FF1F2E3D");
}

// The currency layout has three sections with the symbol at their start, and the text section.
TEST_F(LibXLBook, CurrencyNeedsASymbol) {
  TLibXLBook book;
  TLibXLFormatRec none{.NumFormat = TLibXLBook::CurrencyNumFormat, .CurrencyChar = ""};
  // The assertion comes before anything is added: the book still has no format and just its own
  // three patterns, so a refused request leaves nothing half made.
  EXPECT_THAT(lu_test::AssertionReport([&] { book.GetFormat(none); }), HasSubstr("Currency format not set"));
  EXPECT_EQ(book.Book().FormatCount(), 0);
  EXPECT_EQ(book.Book().CustomNumFormatCount(), 3);
  TExcelSheet* sheet = book.Book().AddSheet("S");
  sheet->WriteNumber(0, 0, 1, book.GetFormat({.NumFormat = TLibXLBook::CurrencyNumFormat, .CurrencyChar = "F"}));
  EXPECT_EQ(ReadLooks(SaveAt(book, "currency.xlsx")).at("0,0").NumberFormat,
            "F * _(#.00_);F * (#.00);F * _(_0-_0_0_);@");
}

// The empty identifier blanks the cell and keeps its look; another one is written as its text.
TEST_F(LibXLBook, IdentifierCells) {
  TLibXLBook book;
  TExcelSheet* sheet = book.Book().AddSheet("S");
  TExcelFormat* date = book.GetFormat({.NumFormat = 14, .CurrencyChar = ""});
  // Gives the cell a value and a look first, so that the blanking has something to remove and
  // something to keep.
  sheet->WriteNumber(0, 0, 3, date);
  TLibXLBook::WriteUIDCell(*sheet, 0, 0, TUID());
  // Blank means a cell without a value that still has a format, unlike ectEmpty, where there is no
  // cell.
  EXPECT_EQ(sheet->CellType(0, 0), ectBlank);
  EXPECT_EQ(sheet->CellFormat(0, 0), date);
  // One part being zero does not make an identifier empty: this one is written as text.
  TLibXLBook::WriteUIDCell(*sheet, 1, 0, TUID(0, 1));
  TLibXLBook::WriteUIDCell(*sheet, 2, 0, TUID(0xABC, 0x123));
  EXPECT_EQ(sheet->CellType(1, 0), ectString);
  // The cell had no format before, and writing an identifier does not give it one.
  EXPECT_EQ(sheet->CellFormat(1, 0), nullptr);
  const auto looks = ReadLooks(SaveAt(book, "uids.xlsx"));
  EXPECT_EQ(looks.at("0,0").Value, "None");
  EXPECT_EQ(looks.at("0,0").NumberFormat, "mm-dd-yy");
  EXPECT_EQ(looks.at("1,0").Value, TUID(0, 1).ToString());
  EXPECT_EQ(looks.at("2,0").Value, TUID(0xABC, 0x123).ToString());
}

// Cells read back as text from the saved workbook.
TEST_F(LibXLBook, ReadCellGivesTheProgramsTexts) {
  TLibXLBook book;
  TExcelSheet* sheet = book.Book().AddSheet("S");
  sheet->WriteBoolean(0, 0, true);
  sheet->WriteBoolean(1, 0, false);
  sheet->WriteNumber(2, 0, 12.5);
  sheet->WriteNumber(3, 0, 3.0);
  sheet->WriteNumber(4, 0, 1234567);
  sheet->WriteString(5, 0, "Grüße");
  // A blank cell needs a format of its own to be worth storing; row 8 is left unwritten for
  // comparison.
  sheet->WriteBlank(6, 0, book.GetFormat({.Bold = true, .CurrencyChar = ""}));
  sheet->WriteNumber(7, 0, 0.1);
  TExcelReadBook read(ebkXlsx);
  // The saved bytes are loaded directly, without a file in between.
  ASSERT_TRUE(read.Load(book.Book().SaveToMemory())) << read.ErrorMessage();
  const TExcelReadSheet& s = *read.GetSheet(0);
  // Numbers come in their shortest form: 3.0 gives "3", 1234567 has no grouping, and 0.1 shows no
  // rounding digits. The last entry is row 8, which was not written.
  const char* expected[] = {"True", "False", "12.5", "3", "1234567", "Grüße", "", "0.1", ""};
  for (uint32_t row = 0; row < std::size(expected); ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(TLibXLBook::ReadCell(s, row, 0), expected[row]);
  }
  // Blank and missing cells both read as an empty text, so only the cell type tells them apart.
  EXPECT_EQ(s.CellType(6, 0), ectBlank);
  EXPECT_EQ(s.CellType(8, 0), ectEmpty);
}

// A workbook from another writer with an error cell: reading it as text is a broken invariant.
TEST_F(LibXLBook, ReadCellRefusesErrorCells) {
  lu_test::RunPython(R"(
import sys, openpyxl
book = openpyxl.Workbook()
book.active['A1'] = '#DIV/0!'
book.save(sys.argv[1])
)", {At("error.xlsx")});
  TExcelReadBook read(ebkXlsx);
  ASSERT_TRUE(read.Load(ReadFile(At("error.xlsx")))) << read.ErrorMessage();
  // Stops here if the cell did not arrive as an error cell, since the check below would then prove
  // nothing.
  ASSERT_EQ(read.GetSheet(0)->CellType(0, 0), ectError);
  EXPECT_THAT(lu_test::AssertionReport([&] { TLibXLBook::ReadCell(*read.GetSheet(0), 0, 0); }), HasSubstr("false"));
}

}  // namespace
