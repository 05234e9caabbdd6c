#pragma once

// The system's Excel layer: workbooks made of sheets, cell formats and number formats, saved as
// ".xlsx" files. Written over libxlsxwriter, which appears in no header; it writes workbooks only,
// so reading workbooks and the older ".xls" form are not available here.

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

// The two workbook forms: the XML form (".xlsx") and the older binary one (".xls").
enum TExcelBookKind : int32_t { ebkXlsx = 0, ebkXls = 1 };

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

class TExcelBook;

// The look of cells: for now only the number format. Owned by its workbook.
class TExcelFormat {
 public:
  // A built-in identifier or one that the workbook's AddCustomNumFormat gave; another is a broken invariant.
  void SetNumFormat(int32_t id);

 private:
  friend class TExcelBook;
  friend class TExcelSheet;
  TExcelFormat(const TExcelBook& book, lxw_format* format) : FBook(book), FFormat(format) {}

  const TExcelBook& FBook;
  lxw_format* FFormat;
};

// One sheet of a workbook, owned by it. Rows and columns count from 0; a cell outside the sheet
// (1,048,576 rows, 16,384 columns) and a text above 32,767 characters are left out by the library.
// A null format is the default look.
class TExcelSheet {
 public:
  inline static constexpr uint32_t MaxRows = 1048576;
  inline static constexpr uint32_t MaxColumns = 16384;

  const std::string& Name() const { return FName; }
  // UTF-8 text; a NUL byte ends it.
  void WriteString(uint32_t row, uint32_t column, std::string_view text, const TExcelFormat* format = nullptr);
  // Infinities and NaN, which the file cannot hold, are written as their text.
  void WriteNumber(uint32_t row, uint32_t column, double value, const TExcelFormat* format = nullptr);
  void WriteBoolean(uint32_t row, uint32_t column, bool value, const TExcelFormat* format = nullptr);

 private:
  friend class TExcelBook;
  TExcelSheet(lxw_worksheet* sheet, std::string name) : FSheet(sheet), FName(std::move(name)) {}

  lxw_worksheet* FSheet;
  std::string FName;
};

// A new workbook that Save writes to its path. Nothing appears at the path before Save, and a
// failed or missing Save leaves the path as it was.
class TExcelBook {
 public:
  // ebkXls throws: that form cannot be written here.
  TExcelBook(TExcelBookKind kind, std::string path);
  ~TExcelBook();
  TExcelBook(const TExcelBook&) = delete;
  TExcelBook& operator=(const TExcelBook&) = delete;

  // Registers a number-format pattern and returns its identifier for TExcelFormat::SetNumFormat.
  int32_t AddCustomNumFormat(const std::string& pattern);
  TExcelFormat* AddFormat();
  // Appended after the other sheets. A name Excel does not accept (empty, too long, repeated,
  // with []:*?/\) throws.
  TExcelSheet* AddSheet(const std::string& name);
  int32_t SheetCount() const { return static_cast<int32_t>(FSheets.size()); }
  TExcelSheet* GetSheet(int32_t index) const { return FSheets.at(static_cast<size_t>(index)).get(); }
  // Writes the workbook into a temporary file beside the path and moves it into place; throws
  // FileError when either fails. The workbook cannot be changed afterwards.
  void Save();

 private:
  friend class TExcelFormat;
  const std::string* CustomNumFormat(int32_t id) const;

  std::string FPath;
  std::string FTempPath;
  lxw_workbook* FWorkbook = nullptr;
  std::vector<std::unique_ptr<TExcelSheet>> FSheets;
  std::vector<std::unique_ptr<TExcelFormat>> FFormats;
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
