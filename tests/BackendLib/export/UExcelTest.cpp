/*
 * Exercises the workbook writer through real files: books are filled through the sheets and
 * formats they hand out, saved in a temporary folder and read back by a separate reader. Other
 * tests watch the folder itself, because a book keeps a hidden temporary file until Save moves it
 * into place or destruction drops it. The inner scopes end a book's life before the folder is
 * counted, so their braces are part of the checks. The rest covers refusals, the move to further
 * sheets when rows run out, column fitting and the cut of overlong texts.
 */
#include "export/UExcel.h"

#include "UAssert.h"
#include "UExceptions.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/export/ExportReading.h"
#include "log/ULogging.h"
#include "lu/exception.h"

#include <QDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::ReadWorkbook;
using testing::ElementsAre;
using testing::StartsWith;

class ExcelBook : public lu_test::TempFolderTest {
 protected:
  // Hidden files are included because the unsaved workbook is one, and a plain listing would miss
  // it. Directories are not counted.
  int FilesInFolder() const {
    return static_cast<int>(QDir(FTemp.path()).entryList(QDir::Files | QDir::Hidden).size());
  }
};

TEST_F(ExcelBook, CellsFormatsAndSheetsReadBack) {
  {
    TExcelBook book(ebkXlsx, At("b.xlsx"));
    const int32_t days = book.AddCustomNumFormat("#,0 \"days\"");
    const int32_t stamp = book.AddCustomNumFormat("dd-mm-yyyy hh:mm:ss");
    // With equal ids the cells of one pattern would take on the look of the other.
    EXPECT_NE(days, stamp);
    TExcelFormat* daysFormat = book.AddFormat();
    daysFormat->SetNumFormat(days);
    TExcelFormat* percent = book.AddFormat();
    percent->SetNumFormat(ExcelNumFormatPercent);
    TExcelFormat* text = book.AddFormat();
    text->SetNumFormat(ExcelNumFormatText);
    TExcelSheet* first = book.AddSheet("First");
    TExcelSheet* second = book.AddSheet("Second");
    EXPECT_EQ(book.SheetCount(), 2);
    EXPECT_EQ(book.GetSheet(1), second);
    EXPECT_EQ(first->Name(), "First");
    first->WriteString(0, 0, "Grüße");
    first->WriteNumber(1, 0, 2.5, daysFormat);
    first->WriteNumber(2, 0, 0.25, percent);
    first->WriteBoolean(3, 0, true);
    first->WriteString(0, 2, "kept as text", text);
    // A number cell cannot hold NaN, so the writer is expected to store the text "NaN" instead.
    first->WriteNumber(4, 0, std::nan(""));
    // Row comes before column and both count from 0, so this is cell D8.
    second->WriteNumber(7, 3, -7);
    EXPECT_EQ(FilesInFolder(), 1) << "only the hidden temporary file until the save";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(At("b.xlsx"))));
    book.Save();
  }
  // Still one file: the save turned the temporary file into the workbook and left nothing beside
  // it.
  EXPECT_EQ(FilesInFolder(), 1);
  const lu_test::TWorkbook book = ReadWorkbook(At("b.xlsx"));
  EXPECT_THAT(book.SheetNames, ElementsAre("First", "Second"));
  EXPECT_EQ(book.At("First", 0, 0).Text, "Grüße");
  EXPECT_EQ(book.At("First", 0, 0).NumberFormat, "General");
  EXPECT_EQ(book.At("First", 1, 0).Number, 2.5);
  EXPECT_EQ(book.At("First", 1, 0).NumberFormat, "#,0 \"days\"");
  EXPECT_EQ(book.At("First", 2, 0).Number, 0.25);
  EXPECT_EQ(book.At("First", 2, 0).NumberFormat, "0%");
  EXPECT_EQ(book.At("First", 3, 0).Type, 'b');
  EXPECT_EQ(book.At("First", 3, 0).Number, 1);
  EXPECT_EQ(book.At("First", 0, 2).NumberFormat, "@");
  EXPECT_EQ(book.At("First", 4, 0).Text, "NaN");
  EXPECT_EQ(book.At("Second", 7, 3).Number, -7);
}

TEST_F(ExcelBook, RefusalsLeaveNoFile) {
  // The constructor itself refuses the form, so the count of 0 files further down covers this book
  // too.
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { TExcelBook book(ebkXls, At("old.xls")); }),
            "Workbooks in the .xls form cannot be written; use .xlsx instead: " + At("old.xls"));
  {
    TExcelBook book(ebkXlsx, At("names.xlsx"));
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { book.AddSheet("a/b"); }), "Invalid sheet name: 'a/b'");
    book.AddSheet("Data");
    // Sheet names are compared without regard to letter case, so "DATA" collides with "Data" and
    // gets the same message as an illegal character.
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { book.AddSheet("DATA"); }), "Invalid sheet name: 'DATA'");
  }
  EXPECT_EQ(FilesInFolder(), 0) << "an unsaved workbook leaves nothing";
  // The folder "missing" does not exist, so the book already fails in its constructor, when it
  // creates the temporary file, and not as late as Save.
  EXPECT_THAT(lu_test::ErrorText<FileError>([&] { TExcelBook book(ebkXlsx, At("missing/x.xlsx")); }),
              StartsWith("CreateUniqueFile failed for "));
}

TEST_F(ExcelBook, FailedMoveKeepsWhatIsAtThePath) {
  // A directory under the target name lets the workbook be written to its temporary file but makes
  // the final move fail.
  ASSERT_TRUE(QDir(FTemp.path()).mkdir("taken.xlsx"));
  {
    TExcelBook book(ebkXlsx, At("taken.xlsx"));
    book.AddSheet("Data")->WriteNumber(0, 0, 1);
    EXPECT_EQ(lu_test::ErrorText<FileError>([&] { book.Save(); }),
              "Failed to move the workbook into place: " + At("taken.xlsx"));
  }
  EXPECT_TRUE(QDir(QString::fromStdString(At("taken.xlsx"))).exists());
  // The directory is not a file and does not count, so 0 means that the temporary file is gone.
  EXPECT_EQ(FilesInFolder(), 0) << "the written workbook went with the book";
}

TEST_F(ExcelBook, UnknownNumberFormatIsABrokenInvariant) {
  TExcelBook book(ebkXlsx, At("f.xlsx"));
  TExcelFormat* format = book.AddFormat();
  // The failing assertion may print to stderr, which would clutter the test output. The capture
  // has to be ended by GetCapturedStderr, or later output would stay hidden; its text is dropped.
  testing::internal::CaptureStderr();
  // No pattern was added to this book, so the id 164 belongs to no format in it.
  const std::string report = lu_test::ErrorText<lu::AssertionFailure>([&] { format->SetNumFormat(164); });
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(report, testing::HasSubstr("Unknown number format 164"));
}

// Records after a header in row 999,998: two rows on the first sheet, then a further sheet that the
// second column reuses.
TEST_F(ExcelBook, RecordRowsMoveToFurtherSheets) {
  TExcelBook book(ebkXlsx, At("rows.xlsx"));
  TExcelSheet* first = book.AddSheet("Data");
  // The last argument is the header's row and records start below it. Row 1,000,000 is the last
  // one handed out on a sheet, so rows 999,999 and 1,000,000 are used and the third record goes to
  // row 0 of "Data1", with no header above it.
  TExcelRecordRows rows(book, *first, 999998);
  // Joins sheet name and row, so that one comparison checks both.
  const auto at = [](std::pair<TExcelSheet*, uint32_t> place) {
    return place.first->Name() + ":" + std::to_string(place.second);
  };
  for (int column = 0; column < 2; ++column) {
    SCOPED_TRACE(column);
    // Starts again below the header on the first sheet. The second column must get the same places
    // as the first, or the values of one record would end up in different rows.
    rows.StartColumn();
    EXPECT_EQ(at(rows.Next()), "Data:999999");
    EXPECT_EQ(at(rows.Next()), "Data:1000000");
    EXPECT_EQ(at(rows.Next()), "Data1:0");
    EXPECT_EQ(at(rows.Next()), "Data1:1");
    // In the second pass the count is still 2, which shows that "Data1" was found again and no
    // further sheet was added.
    EXPECT_EQ(book.SheetCount(), 2);
  }
}

// What a sheet knows of its written cells, and column widths as another reader sees them: a fixed
// width, and widths fitted to texts (by characters, not bytes), to numbers and to an empty column.
TEST_F(ExcelBook, WrittenCellsAndColumnWidths) {
  TExcelBook book(ebkXlsx, At("widths.xlsx"));
  TExcelSheet* sheet = book.AddSheet("S");
  // Both values are one past the last used index, so a sheet without cells gives 0.
  EXPECT_EQ(sheet->FirstFreeRow(), 0u);
  EXPECT_EQ(sheet->LastColumn(), 0u);
  TExcelFormat* bold = book.AddFormat();
  sheet->WriteString(0, 0, std::string(30, 'x'));
  sheet->WriteString(1, 1, "äöüäöüäöüäöüäöüäöüäöü");  // 21 characters, 42 bytes
  sheet->WriteNumber(4, 2, 123456789012, bold);
  sheet->WriteNumber(2, 2, 1234567890123);
  // MaxRows is the first row index outside the sheet. The write has no effect: had it counted,
  // LastColumn would be 10 and not 3.
  sheet->WriteString(TExcelSheet::MaxRows, 9, "outside");
  // The highest row counts and not the latest write: row 4 was written before row 2, and the
  // result is 4 + 1.
  EXPECT_EQ(sheet->FirstFreeRow(), 5u);
  EXPECT_EQ(sheet->LastColumn(), 3u);
  EXPECT_EQ(sheet->CellType(4, 2), ectNumber);
  EXPECT_EQ(sheet->CellFormat(4, 2), bold);
  EXPECT_EQ(sheet->CellType(3, 2), ectEmpty);
  EXPECT_EQ(sheet->CellType(0, 0), ectString);
  // Both ends of the range are included, and the cells must be written before the fit. A fitted
  // width is the longest content plus one: 30 characters give 31, 21 give 22, and the 13 digits of
  // the longer number give 14. Column D has no cells and gets 8.43.
  sheet->SetColumnWidth(0, 3, TExcelSheet::FitWidth);
  sheet->SetColumnWidth(5, 5, 20);
  book.Save();
  const std::string widths = lu_test::RunPython(R"(
import sys, openpyxl
sheet = openpyxl.load_workbook(sys.argv[1]).active
print(' '.join('%s=%.2f' % (c, sheet.column_dimensions[c].width) for c in 'ABCDF'))
)", {At("widths.xlsx")});
  // The file holds each width with the padding of 0.71 that spreadsheets add.
  EXPECT_EQ(widths, "A=31.71 B=22.71 C=14.71 D=9.14 F=20.71\n");
}

// Excel holds at most 32,767 characters in a cell; a longer text is cut there (never inside a
// character) and the cut is logged, instead of a cell the file silently loses.
TEST_F(ExcelBook, ATextOverTheCellLimitIsCutWithAWarning) {
  // Taking the messages also empties the collection, so what earlier tests logged cannot reach the
  // checks below.
  TakeCollectedLogMessages();
  const std::string fits(TExcelSheet::MaxTextLength, 'a');
  // Two-byte characters, so that a byte count would cut in the wrong place.
  std::string longer;
  // 40,000 characters make 80,000 bytes. A cut after 32,767 bytes would fall between the two bytes
  // of a character, as 16,383 whole characters take 32,766.
  for (int i = 0; i < 40000; ++i) longer += "\xC3\xA9";
  {
    TExcelBook book(ebkXlsx, At("long.xlsx"));
    TExcelSheet* sheet = book.AddSheet("Long");
    sheet->WriteString(0, 0, fits);
    EXPECT_TRUE(TakeCollectedLogMessages().empty()) << "a text at the limit is kept whole";
    sheet->WriteString(1, 0, longer);
    book.Save();
  }
  // Exactly one message is expected, so neither the text at the limit nor the save may add
  // another.
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre(testing::HasSubstr("was cut to 32767 characters")));
  const lu_test::TWorkbook book = ReadWorkbook(At("long.xlsx"));
  EXPECT_EQ(book.At("Long", 0, 0).Text, fits);
  std::string expected;
  // The limit counts characters: 32,767 of them are kept here, which is 65,534 bytes.
  for (size_t i = 0; i < TExcelSheet::MaxTextLength; ++i) expected += "\xC3\xA9";
  EXPECT_EQ(book.At("Long", 1, 0).Text, expected);
}

}  // namespace
