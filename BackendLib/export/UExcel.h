#pragma once

// The system's Excel layer: workbooks made of sheets, cell formats, fonts and number formats, saved
// as ".xlsx" files or into memory. Written over libxlsxwriter, which appears in no header; it writes
// workbooks only, so the older ".xls" form cannot be written. Reading workbooks is in
// datasources/UExcelReader.h.

#include "datasources/UExcelCells.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct lxw_format;
struct lxw_workbook;
struct lxw_worksheet;

namespace DudizezAzevoz {

// Excel's built-in number formats used here, by their identifiers.
inline constexpr int32_t ExcelNumFormatGeneral = 0;
inline constexpr int32_t ExcelNumFormatInteger = 1;      // 0
inline constexpr int32_t ExcelNumFormatTwoDecimals = 2;  // 0.00
inline constexpr int32_t ExcelNumFormatPercent = 9;      // 0%
inline constexpr int32_t ExcelNumFormatDate = 14;
inline constexpr int32_t ExcelNumFormatTime = 21;  // h:mm:ss
inline constexpr int32_t ExcelNumFormatText = 49;  // @
// Identifiers of custom number formats start here, as in the files.
inline constexpr int32_t ExcelFirstCustomNumFormat = 164;


enum TExcelAlignH : int32_t { eahDefault = 0, eahLeft = 1, eahCenter = 2, eahRight = 3 };
enum TExcelAlignV : int32_t { eavDefault = 0, eavTop = 1, eavCenter = 2, eavBottom = 3 };

class TExcelBook;

// The text look of cells, owned by its workbook. Colours are 0xRRGGBB. A format takes the font's
// settings when it is given the font: later changes of the font do not reach it.
class TExcelFont {
 public:
  void SetName(std::string name) { FName = std::move(name); }
  void SetSize(double points) { FSize = points; }
  void SetBold(bool bold) { FBold = bold; }
  void SetItalic(bool italic) { FItalic = italic; }
  void SetColor(uint32_t rgb) { FColor = rgb & 0xFFFFFF; }
  void SetUnderline(bool underline) { FUnderline = underline; }

 private:
  friend class TExcelFormat;
  std::string FName;
  double FSize = 11;
  bool FBold = false;
  bool FItalic = false;
  bool FUnderline = false;
  uint32_t FColor = 0;
};

// The look of cells: alignment, font, wrapping and number format. Owned by its workbook.
class TExcelFormat {
 public:
  // A built-in identifier or one that the workbook's AddCustomNumFormat gave; another is a broken invariant.
  void SetNumFormat(int32_t id);
  // The default values leave the library's alignment.
  void SetAlignH(TExcelAlignH align);
  void SetAlignV(TExcelAlignV align);
  void SetFont(const TExcelFont& font);
  void SetWrap(bool wrap);

 private:
  friend class TExcelBook;
  friend class TExcelSheet;
  TExcelFormat(const TExcelBook& book, lxw_format* format, uint32_t index)
      : FBook(book), FFormat(format), FIndex(index) {}

  const TExcelBook& FBook;
  lxw_format* FFormat;
  // The position among the workbook's formats, which the sheets keep per cell.
  uint32_t FIndex;
};

// One sheet of a workbook, owned by it. Rows and columns count from 0; a cell outside the sheet
// (1,048,576 rows, 16,384 columns) and a text above 32,767 characters are left out by the library.
// A null format is the default look.
class TExcelSheet {
 public:
  inline static constexpr uint32_t MaxRows = ExcelMaxRows;
  inline static constexpr uint32_t MaxColumns = ExcelMaxColumns;
  // The characters a cell holds; WriteString cuts a longer text there, with a warning in the log.
  inline static constexpr size_t MaxTextLength = 32767;

  const std::string& Name() const { return FName; }
  // UTF-8 text; a NUL byte ends it.
  void WriteString(uint32_t row, uint32_t column, std::string_view text, const TExcelFormat* format = nullptr);
  // Infinities and NaN, which the file cannot hold, are written as their text.
  void WriteNumber(uint32_t row, uint32_t column, double value, const TExcelFormat* format = nullptr);
  void WriteBoolean(uint32_t row, uint32_t column, bool value, const TExcelFormat* format = nullptr);
  // A cell without a value that keeps a look.
  void WriteBlank(uint32_t row, uint32_t column, const TExcelFormat* format);

  // What was written at the cell; ectEmpty outside the sheet or where nothing was written.
  TExcelCellType CellType(uint32_t row, uint32_t column) const;
  // The format the cell was last written with; null for the default look and unwritten cells.
  TExcelFormat* CellFormat(uint32_t row, uint32_t column) const;
  // The row below every written row: 0 on an empty sheet.
  uint32_t FirstFreeRow() const { return static_cast<uint32_t>(FRows.size()); }
  // One past the last written column: 0 on an empty sheet.
  uint32_t LastColumn() const { return FLastColumn; }
  // Sets the width of the columns first to last, in characters; FitWidth fits each column to what
  // was written in it so far (texts by their characters, numbers by their digits), at least the
  // library's default width and at most 255.
  inline static constexpr double FitWidth = -1;
  void SetColumnWidth(uint32_t first, uint32_t last, double width);

 private:
  friend class TExcelBook;
  TExcelSheet(TExcelBook& book, lxw_worksheet* sheet, std::string name)
      : FBook(book), FSheet(sheet), FName(std::move(name)) {}
  // False for cells outside the sheet, which the library leaves out too.
  bool Record(uint32_t row, uint32_t column, TExcelCellType type, const TExcelFormat* format, size_t width);

  TExcelBook& FBook;
  lxw_worksheet* FSheet;
  std::string FName;
  // Per written row, per column up to the last written one: the cell type in the low 3 bits, the
  // format's index + 1 above them (0 for none).
  std::vector<std::vector<uint32_t>> FRows;
  uint32_t FLastColumn = 0;
  // Per column, the widest content written so far, in characters.
  std::vector<uint16_t> FContentWidths;
};

// A new workbook that Save writes to its path, or that SaveToMemory hands over as bytes. Nothing
// appears at the path before Save, and a failed or missing Save leaves the path as it was.
class TExcelBook {
 public:
  // ebkXls throws: that form cannot be written here.
  TExcelBook(TExcelBookKind kind, std::string path);
  // A workbook for SaveToMemory; its staging file lives in the system's temporary folder.
  explicit TExcelBook(TExcelBookKind kind);
  ~TExcelBook();
  TExcelBook(const TExcelBook&) = delete;
  TExcelBook& operator=(const TExcelBook&) = delete;

  // Registers a number-format pattern and returns its identifier for TExcelFormat::SetNumFormat.
  int32_t AddCustomNumFormat(const std::string& pattern);
  TExcelFormat* AddFormat();
  TExcelFont* AddFont();
  // Appended after the other sheets. A name Excel does not accept (empty, too long, repeated,
  // with []:*?/\) throws.
  TExcelSheet* AddSheet(const std::string& name);
  int32_t SheetCount() const { return static_cast<int32_t>(FSheets.size()); }
  TExcelSheet* GetSheet(int32_t index) const { return FSheets.at(static_cast<size_t>(index)).get(); }
  // Writes the workbook into a temporary file beside the path and moves it into place; throws
  // FileError when either fails. The workbook cannot be changed afterwards.
  void Save();
  // The bytes of the ".xlsx" file; FileError when writing fails. The workbook cannot be changed
  // afterwards. Only for a workbook made without a path.
  std::string SaveToMemory();
  int32_t FormatCount() const { return static_cast<int32_t>(FFormats.size()); }
  int32_t CustomNumFormatCount() const { return static_cast<int32_t>(FCustomNumFormats.size()); }
  // A font colour from its channels, 0 to 255 each.
  static uint32_t PackColor(uint8_t red, uint8_t green, uint8_t blue) {
    return (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue;
  }

 private:
  friend class TExcelFormat;
  friend class TExcelSheet;
  const std::string* CustomNumFormat(int32_t id) const;
  TExcelFormat* FormatAt(uint32_t index) const { return FFormats[index].get(); }
  // Writes the staging file and frees the library's workbook.
  void Close();

  std::string FPath;
  std::string FTempPath;
  lxw_workbook* FWorkbook = nullptr;
  std::vector<std::unique_ptr<TExcelSheet>> FSheets;
  std::vector<std::unique_ptr<TExcelFormat>> FFormats;
  std::vector<std::unique_ptr<TExcelFont>> FFonts;
  std::vector<std::string> FCustomNumFormats;
};

// A workbook holds no control characters but TAB, LF and CR: each other one becomes a space.
void ReplaceWorkbookControlCharacters(std::string& text);

// The rows that the records of a workbook export take, column by column: the rows after the
// header of the first sheet, then rows 0 to RecordRowLimit of each further sheet. A further sheet
// is added when the first column reaches it, named after the first sheet with its number appended
// ("Data1", "Data2", ...); later columns reuse it.
class TExcelRecordRows {
 public:
  // The first sheet ends its records at this row; a further sheet holds one row more.
  inline static constexpr uint32_t RecordRowLimit = 1000000;

  TExcelRecordRows(TExcelBook& book, TExcelSheet& firstSheet, uint32_t headerRow);
  // Back to the row after the header of the first sheet, for the next column.
  void StartColumn();
  // The sheet and row of the column's next record.
  std::pair<TExcelSheet*, uint32_t> Next();

 private:
  TExcelBook& FBook;
  uint32_t FHeaderRow;
  std::vector<TExcelSheet*> FSheets;
  size_t FSheet = 0;
  uint32_t FRow = 0;
};

}  // namespace DudizezAzevoz
