#pragma once

// Workbooks read from their bytes: the ".xlsx" form over the zip reader of the storage folder, Qt's
// XML stream reader and a scanner of our own for the sheet parts (no Debian package reads the form
// from C or C++); the older ".xls" form through freexl in a child process (UXlsReadProcess.h),
// which gives dates as texts, skips formula cells and knows no named ranges. Every sheet is read whole into memory when the workbook is
// loaded; the cell values are what the file stores (the cached result of a formula, a shared
// string's text).

#include "datasources/UExcelCells.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

// The parts of the date-time that a workbook number stands for.
struct TExcelDateParts {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
  int32_t Hour = 0;
  int32_t Minute = 0;
  int32_t Second = 0;
  int32_t Millisecond = 0;
};

// A named block of cells of one sheet; rows and columns from 0, first and last both inclusive.
struct TExcelNamedRange {
  std::string Name;
  uint32_t FirstRow = 0;
  uint32_t LastRow = 0;
  uint32_t FirstColumn = 0;
  uint32_t LastColumn = 0;
};

class TExcelReadBook;

// One sheet of a loaded workbook, owned by it. Reading a cell that holds another type gives the
// empty text, 0 or false.
class TExcelReadSheet {
 public:
  const std::string& Name() const { return FName; }
  // The used area: the first row and column that hold a cell (blank cells with a look included),
  // and one past the last ones; all 0 on an empty sheet.
  uint32_t FirstRow() const { return FFirstRow; }
  uint32_t LastRow() const { return FLastRow; }
  uint32_t FirstColumn() const { return FFirstColumn; }
  uint32_t LastColumn() const { return FLastColumn; }

  TExcelCellType CellType(uint32_t row, uint32_t column) const;
  const std::string& ReadString(uint32_t row, uint32_t column) const;
  double ReadNumber(uint32_t row, uint32_t column) const;
  bool ReadBoolean(uint32_t row, uint32_t column) const;
  // Whether a number cell's number format shows a date, a time or both.
  bool IsDate(uint32_t row, uint32_t column) const;
  // The named ranges whose cells lie on this sheet, in the workbook's order.
  const std::vector<TExcelNamedRange>& NamedRanges() const { return FNamedRanges; }

  struct TCell {
    uint32_t Row;
    uint32_t Column;
    double Number;
    // For strings: an index into the book's shared strings, or with InlineText into the sheet's own.
    uint32_t Text;
    uint32_t Style;
    uint8_t Type;
    bool InlineText;
  };

 private:
  friend class TExcelReadBook;
  friend struct TExcelSheetParser;
  explicit TExcelReadSheet(const TExcelReadBook& book) : FBook(book) {}
  const TCell* Find(uint32_t row, uint32_t column) const;
  void Finish();

  const TExcelReadBook& FBook;
  std::string FName;
  // Sorted by row, then column.
  std::vector<TCell> FCells;
  std::vector<std::string> FTexts;
  uint32_t FFirstRow = 0;
  uint32_t FLastRow = 0;
  uint32_t FFirstColumn = 0;
  uint32_t FLastColumn = 0;
  std::vector<TExcelNamedRange> FNamedRanges;
};

// A workbook read from memory, of the form it was made for.
class TExcelReadBook {
 public:
  explicit TExcelReadBook(TExcelBookKind kind) : FKind(kind) {}
  ~TExcelReadBook();
  TExcelReadBook(const TExcelReadBook&) = delete;
  TExcelReadBook& operator=(const TExcelReadBook&) = delete;

  // Reads every sheet of the workbook in bytes; false, with ErrorMessage saying why, when the bytes
  // are no workbook of the book's form or it is damaged. Replaces what an earlier load read.
  bool Load(std::string_view bytes);
  const std::string& ErrorMessage() const { return FError; }
  int32_t SheetCount() const { return static_cast<int32_t>(FSheets.size()); }
  // Null outside 0 to SheetCount - 1.
  const TExcelReadSheet* GetSheet(int32_t index) const;
  // The date-time that a cell's number stands for in the workbook's date system. Numbers below 1
  // (and negative ones) are times of day with year, month and day 0; in the 1900 system the number
  // 60 is the 29th of February 1900 that the system counts, so that it gives an impossible date.
  TExcelDateParts UnpackDate(double value) const;
  bool Uses1904Dates() const { return FDate1904; }

 private:
  friend class TExcelReadSheet;
  friend struct TExcelSheetParser;
  void Clear();
  void LoadXlsx(std::string_view bytes);
  void LoadXls(std::string_view bytes);

  TExcelBookKind FKind;
  std::string FError;
  bool FDate1904 = false;
  std::vector<std::unique_ptr<TExcelReadSheet>> FSheets;
  std::vector<std::string> FSharedStrings;
  // Per cell style: whether its number format shows dates or times.
  std::vector<bool> FDateStyles;
};

// Whether a number-format pattern shows a date or a time: it holds y, m, d, h or s outside quoted
// text, escaped characters and bracketed parts ([h], [mm] and [ss] count as times).
bool IsDateNumberFormat(std::string_view pattern);

}  // namespace DudizezAzevoz
