/*
 * Checks how typed values and texts become workbook cells: the number or text stored, the number
 * format chosen from value type and display settings, and the font. Table cases go one per row
 * into a sheet, the book is saved and openpyxl reads it back, so the case index is also the row on
 * both sides. The two label tests need no workbook: they check how a name decides its render
 * position and how a caption finds the column it belongs to.
 */
#include "export/UExportCells.h"

#include "export/UExcel.h"
#include "export/ULibXL.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/export/ExportReading.h"
#include "model/UDisplaySettings.h"
#include "ukiv/values/UKivVar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

class ExportCells : public lu_test::TempFolderTest {
 protected:
  // The cells written into one sheet, read back by openpyxl.
  lu_test::TWorkbook Saved(TLibXLBook& book) {
    // The reader takes a path, so the bytes of the finished book go to a file first. Cells written
    // after this call would be missing from the result.
    WriteFile(At("cells.xlsx"), book.Book().SaveToMemory());
    return lu_test::ReadWorkbook(At("cells.xlsx"));
  }
};

// Makes a holder of the given type. Integers have a setter of their own and lose any decimals in
// the cast; the other types used here, dates and durations included, are set as plain doubles.
TKivVarPtr Typed(TKivVarType type, double value) {
  TKivVarPtr holder = CreateVar(type);
  if (type == varInt)
    holder->SetInteger(static_cast<int64_t>(value), nullptr);
  else
    holder->SetNumber(value, nullptr);
  return holder;
}

// Each value type with the number it writes and the format it asks for.
TEST_F(ExportCells, NumbersCarryTheFormatOfTheirTypeAndDisplaySettings) {
  struct Case {
    const char* name;
    TKivVarType type;
    double value;
    bool thousands;
    int32_t minDecimals, maxDecimals;
    // Differs from value in one case: a duration between -1 day and 0. Excel cannot show a
    // negative time, so -0.5 is stored as 0.5 and the pattern supplies the minus sign. From a
    // whole day on, in either direction, the signed number of days is written.
    double written;
    // The percent sign is quoted in its pattern and so is plain text: 12.5 shows as 12.5%. A bare
    // sign would make Excel multiply by 100.
    const char* format;
  };
  // The minimum gives the fixed decimals and the maximum adds optional ones: 2 and 4 give
  // "0.00##". With a minimum of 0, the whole number 3 drops the decimal part, so that no lone
  // decimal point is shown. A minimum of -3 counts as 0 and a maximum of -5 is raised to it, so
  // 2.25 gets "0", while the cell keeps the full 2.25.
  const Case cases[] = {
      {"double with decimals", varDouble, 1.5, false, 0, 2, 1.5, "0.##"},
      {"double shown whole", varDouble, 3, false, 0, 2, 3, "0"},
      {"double with separator", varDouble, 1234.5, true, 2, 4, 1234.5, "#,0.00##"},
      {"minimum below 0, maximum below minimum", varDouble, 2.25, false, -3, -5, 2.25, "0"},
      {"integer", varInt, 42, false, 0, 2, 42, "0"},
      {"integer with separator", varInt, 4200, true, 0, 2, 4200, "#,0"},
      {"date", varDate, 45000, false, 0, 2, 45000, "mm-dd-yy"},
      {"date and time", varDateTime, 45000.5, false, 0, 2, 45000.5, "dd-mm-yyyy hh:mm:ss"},
      {"duration below a day", varDuration, 0.25, false, 0, 2, 0.25, "h:mm:ss"},
      {"negative duration above -1 day", varDuration, -0.5, false, 0, 2, 0.5, "-hh:mm:ss"},
      {"duration of days", varDuration, 3.5, false, 0, 2, 3.5, "#,0 \"days\""},
      {"duration of minus one day", varDuration, -1, false, 0, 2, -1, "#,0 \"days\""},
      {"time", varTime, 0.75, false, 0, 2, 0.75, "h:mm:ss"},
      {"percentage", varPercentage, 12.5, false, 0, 1, 12.5, "0.#\"%\""},
  };
  TLibXLBook book;
  TExcelSheet& sheet = *book.Book().AddSheet("Data");
  for (uint32_t r = 0; r < std::size(cases); ++r) {
    const Case& c = cases[r];
    TDisplaySettings display;
    // An empty separator turns grouping off.
    display.Format.ThousandSeparator = c.thousands ? "," : "";
    display.MinDecimals = c.minDecimals;
    display.MaxDecimals = c.maxDecimals;
    WriteVarCell(display, book, sheet, r, 0, *Typed(c.type, c.value), ExportBlack, false);
  }
  const lu_test::TWorkbook saved = Saved(book);
  for (uint32_t r = 0; r < std::size(cases); ++r) {
    const lu_test::TWorkbookCell& cell = saved.At("Data", static_cast<int>(r), 0);
    // Dates, times and durations stay number cells too, so a spreadsheet can go on calculating
    // with them; the format alone gives them their look.
    EXPECT_EQ(cell.Type, 'n') << cases[r].name;
    EXPECT_DOUBLE_EQ(cell.Number, cases[r].written) << cases[r].name;
    EXPECT_EQ(cell.NumberFormat, cases[r].format) << cases[r].name;
  }
}

TEST_F(ExportCells, CurrencyTakesItsSymbolAndDecimals) {
  TLibXLBook book;
  TExcelSheet& sheet = *book.Book().AddSheet("Data");
  TDisplaySettings display;
  display.Format.CurrencyString = "\xE2\x82\xAC";  // the euro sign
  display.Format.CurrencyDecimals = 2;
  // The pattern still holds a comma, because that is the grouping sign of number formats whatever
  // character the program displays.
  display.Format.ThousandSeparator = ".";
  WriteVarCell(display, book, sheet, 0, 0, *Typed(varCurrency, 1250.5), ExportBlack, false);
  // The settings apply per call: the first cell keeps its two decimals although the same object
  // changes here.
  display.Format.CurrencyDecimals = 0;
  WriteVarCell(display, book, sheet, 1, 0, *Typed(varCurrency, 7), ExportBlack, false);
  const lu_test::TWorkbook saved = Saved(book);
  EXPECT_DOUBLE_EQ(saved.At("Data", 0, 0).Number, 1250.5);
  EXPECT_EQ(saved.At("Data", 0, 0).NumberFormat, "\"\xE2\x82\xAC\" #,0.00");
  EXPECT_EQ(saved.At("Data", 1, 0).NumberFormat, "\"\xE2\x82\xAC\" #,0");
}

// Texts, booleans and special codes as text cells; an empty text writes nothing.
TEST_F(ExportCells, TextsBooleansAndSpecialCodesAreTextCells) {
  TDisplaySettings display;
  // The text for false is left alone, so its case shows the default "False".
  display.TrueStr = "Yes";
  display.NullValueDisplayString = "n/a";
  TKivVarPtr unknown = NewUnknownVar();
  TKivVarPtr null = CreateVar(varDouble);
  // The code takes precedence over the type: this holder is a varDouble, yet its cell becomes a
  // text.
  null->Code = KivCodeNull;
  TKivVarPtr yes = CreateVar(varBool);
  yes->SetBoolean(true, nullptr);
  TKivVarPtr no = CreateVar(varBool);
  no->SetBoolean(false, nullptr);
  struct Case {
    const char* name;
    // Points to a holder declared in the test, which must live until the cells are written.
    const TKivVar* value;
    char type;  // ' ' for no cell
    const char* text;
  };
  // The literal is split because a hex escape takes in all hex digits that follow: "\x01c" would
  // be one character, 0x1C. The line feed, the carriage return and 0x01 each become one blank,
  // hence two blanks before the "c".
  const TKivVarPtr controls = NewStringVar("a\nb\r\x01" "c\td");
  const TKivVarPtr empty = NewStringVar("");
  const Case cases[] = {
      {"control characters but tab become blanks", controls.get(), 's', "a b  c\td"},
      {"empty text", empty.get(), ' ', ""},
      {"true", yes.get(), 's', "Yes"},
      {"false", no.get(), 's', "False"},
      {"unknown", unknown.get(), 's', "Unknown"},
      {"null", null.get(), 's', "n/a"},
  };
  TLibXLBook book;
  TExcelSheet& sheet = *book.Book().AddSheet("Data");
  for (uint32_t r = 0; r < std::size(cases); ++r)
    WriteVarCell(display, book, sheet, r, 0, *cases[r].value, ExportBlack, false);
  const lu_test::TWorkbook saved = Saved(book);
  for (uint32_t r = 0; r < std::size(cases); ++r) {
    // A cell that was not written reads as type ' ' with an empty text, so the empty case needs no
    // check of its own.
    const lu_test::TWorkbookCell& cell = saved.At("Data", static_cast<int>(r), 0);
    EXPECT_EQ(cell.Type, cases[r].type) << cases[r].name;
    EXPECT_EQ(cell.Text, cases[r].text) << cases[r].name;
  }
}

TEST_F(ExportCells, HeaderTextsAreBoldAndFooterTextsGreyInCalibri11) {
  TLibXLBook book;
  TExcelSheet& sheet = *book.Book().AddSheet("Data");
  const TDisplaySettings display;
  WriteTextCell(display, book, sheet, 0, 0, "Header", ExportBlack, true);
  WriteTextCell(display, book, sheet, 1, 0, "Footer", ExportGrey, false);
  const lu_test::TWorkbook saved = Saved(book);
  const lu_test::TWorkbookCell& header = saved.At("Data", 0, 0);
  const lu_test::TWorkbookCell& footer = saved.At("Data", 1, 0);
  EXPECT_TRUE(header.Bold);
  // Black is the default font colour, which the file may leave out.
  EXPECT_TRUE(header.Color.empty() || header.Color == "FF000000") << header.Color;
  EXPECT_FALSE(footer.Bold);
  // The colour reads as alpha, red, green and blue, so the grey 7F7F7F comes with a leading FF.
  EXPECT_EQ(footer.Color, "FF7F7F7F");
  for (const lu_test::TWorkbookCell* cell : {&header, &footer}) {
    EXPECT_EQ(cell->FontName, "Calibri");
    EXPECT_DOUBLE_EQ(cell->FontSize, 11);
  }
}

TEST(ExportLabels, RenderPositionComesFromTheName) {
  struct Case {
    const char* name;
    TRenderposition position;
  };
  // The word may stand anywhere in the name and in any letter case. A name with both words counts
  // as a header, even if "footer" comes first, and a part such as "Head" is not enough.
  const Case cases[] = {{"Sales", rpNormal},           {"My HEADER", rpHeader}, {"total footer", rpFooter},
                        {"footer and header", rpHeader}, {"", rpNormal},          {"Head", rpNormal}};
  for (const Case& c : cases) EXPECT_EQ(RenderPositionOfName(c.name), c.position) << c.name;
}

TEST(ExportLabels, CaptionColumnMatchesNamesWithoutTheirRoleWord) {
  struct Case {
    const char* name;
    std::vector<std::string> columns;
    const char* label;
    const char* word;
    // Indexed from start and not from the first column: in the case where columns before start are
    // skipped, the single entry belongs to column 1.
    std::vector<int32_t> counts;
    int32_t start;
    int32_t column;
  };
  // The label loses its role word before the comparison, and letter case and extra blanks do not
  // matter: "HEADER sales  VALUE" finds "Sales value", and "headerLevel2" leaves "Level2", which
  // is found in "categoryLevel2". Equal counts would send a miss to column 0 in the first three
  // cases, so their result of 1 proves a real match.
  const Case cases[] = {
      {"the named column, any letter case", {"Category", "Sales value"}, "HEADER sales  VALUE", "header", {0, 0}, 0, 1},
      {"a plain header over the category of its level", {"Amount", "categoryLevel2"}, "headerLevel2", "header",
       {0, 0}, 0, 1},
      {"footer word", {"Amount", "Count"}, "footer count", "footer", {0, 0}, 0, 1},
      {"columns before start are not looked at", {"Count", "Amount"}, "header count", "header", {0}, 1, 1},
      {"no match lands on the first column of the node", {"Amount", "Count"}, "header other", "header", {0, 0}, 0, 0},
      {"no match takes the smallest count", {"a", "b", "c"}, "header x", "header", {2, 0, 1}, 0, 1},
      {"a node without columns points past the list", {"a"}, "header x", "header", {0}, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindCaptionColumn(c.columns, c.label, c.word, c.counts, c.start), c.column) << c.name;
}

}  // namespace
