/*
 * Builds ".xlsx" workbooks with libxlsxwriter behind the system's own book, sheet and format
 * types. A cell write is first recorded in the sheet's own memory, which later answers for the
 * cell's type, its format and the fitted column width, and is then passed to the library. Sheets
 * and formats hold raw pointers into the library's workbook, so pointers handed out by the book
 * are valid only until it is saved or destroyed. Saving closes the workbook into a staging file,
 * which is then moved to the path or read back as bytes; the destructor removes a staging file
 * that was left over.
 */
#include "export/UExcel.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UExceptions.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/streams/UFileToString.h"
#include "storage/streams/UTemporaryFile.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace DudizezAzevoz {

// Identifiers 0 to 163 go to the library as built-in indexes and fit its 8-bit parameter. From 164
// on they are positions in the workbook's own pattern list: 165 is the second pattern registered.
void TExcelFormat::SetNumFormat(int32_t id) {
  if (id >= 0 && id < ExcelFirstCustomNumFormat) {
    format_set_num_format_index(FFormat, static_cast<uint8_t>(id));
    return;
  }
  const std::string* pattern = FBook.CustomNumFormat(id);
  LU_ASSERT_MSG(pattern, "Unknown number format " + std::to_string(id));
  format_set_num_format(FFormat, pattern->c_str());
}

// The default value changes nothing, so it does not undo an alignment set earlier. The library
// keeps horizontal and vertical alignment apart although one function sets both, so this and
// SetAlignV can be combined in either order.
void TExcelFormat::SetAlignH(TExcelAlignH align) {
  switch (align) {
    case eahLeft: format_set_align(FFormat, LXW_ALIGN_LEFT); break;
    case eahCenter: format_set_align(FFormat, LXW_ALIGN_CENTER); break;
    case eahRight: format_set_align(FFormat, LXW_ALIGN_RIGHT); break;
    default: break;
  }
}

void TExcelFormat::SetAlignV(TExcelAlignV align) {
  switch (align) {
    case eavTop: format_set_align(FFormat, LXW_ALIGN_VERTICAL_TOP); break;
    case eavCenter: format_set_align(FFormat, LXW_ALIGN_VERTICAL_CENTER); break;
    case eavBottom: format_set_align(FFormat, LXW_ALIGN_VERTICAL_BOTTOM); break;
    default: break;
  }
}

// An empty name keeps the font the format already has. Bold and italic are only switched on here,
// so applying a plain font to a format that is already bold leaves it bold; size and underline are
// overwritten each time.
void TExcelFormat::SetFont(const TExcelFont& font) {
  if (!font.FName.empty()) format_set_font_name(FFormat, font.FName.c_str());
  format_set_font_size(FFormat, font.FSize);
  if (font.FBold) format_set_bold(FFormat);
  if (font.FItalic) format_set_italic(FFormat);
  format_set_underline(FFormat, font.FUnderline ? LXW_UNDERLINE_SINGLE : LXW_UNDERLINE_NONE);
  // The library takes 0 for "no colour"; black is the same look.
  if (font.FColor != 0) format_set_font_color(FFormat, font.FColor);
}

void TExcelFormat::SetWrap(bool wrap) {
  // The library's formats do not wrap unless told to.
  if (wrap) format_set_text_wrap(FFormat);
}

namespace {

// The characters of UTF-8 text: its bytes that start a character.
size_t Utf8Length(std::string_view text) {
  // UTF-8 continuation bytes have the top bits 10, so masking with 0xC0 gives 0x80 for them alone.
  // A two-byte letter counts once.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

// The characters a number takes in the General look: its digits, or about 11 for fractions.
size_t NumberWidth(double value, const TExcelFormat* format) {
  // The pattern is not examined: a number with a format is taken as 12 characters wide.
  if (format != nullptr) return 12;
  if (value == std::floor(value) && std::fabs(value) < 1e15) {
    // The start value counts the first digit and a minus sign. For -1234 it is 2, and three
    // divisions bring 1234 below 10, which gives 5.
    size_t digits = value < 0 ? 2 : 1;
    for (double v = std::fabs(value); v >= 10; v /= 10) ++digits;
    return digits;
  }
  return 11;
}

constexpr uint32_t CellTypeBits = 3;
constexpr uint32_t CellTypeMask = (1u << CellTypeBits) - 1;

}  // namespace

// Notes a cell before the library gets it; false means that nothing was changed and the caller
// must not write. Rows and their cells grow on demand, and skipped cells are filled with 0.
bool TExcelSheet::Record(uint32_t row, uint32_t column, TExcelCellType type, const TExcelFormat* format,
                         size_t width) {
  if (row >= MaxRows || column >= MaxColumns) return false;
  if (row >= FRows.size()) FRows.resize(size_t{row} + 1);
  std::vector<uint32_t>& cells = FRows[row];
  if (column >= cells.size()) cells.resize(size_t{column} + 1, 0);
  // The format is stored as index + 1 so that 0 can mean none: the format at index 4 becomes 5 <<
  // 3 = 40, with the cell type added in the low bits. Writing a cell again replaces its entry.
  cells[column] = static_cast<uint32_t>(type) | ((format != nullptr ? format->FIndex + 1 : 0) << CellTypeBits);
  FLastColumn = std::max(FLastColumn, column + 1);
  if (column >= FContentWidths.size()) FContentWidths.resize(size_t{column} + 1, 0);
  // The width only grows, even when a cell is overwritten with something shorter. The cap of 255
  // is also the widest that SetColumnWidth fits.
  FContentWidths[column] = static_cast<uint16_t>(std::max<size_t>(FContentWidths[column], std::min<size_t>(width, 255)));
  return true;
}

void TExcelSheet::WriteString(uint32_t row, uint32_t column, std::string_view text, const TExcelFormat* format) {
  // The library takes a C string, and a string_view need not end in NUL, hence the copy.
  std::string terminated(text);
  // Excel refuses a longer cell and the file would silently lose it: cut at a character boundary.
  if (Utf8Length(terminated.c_str()) > MaxTextLength) {
    size_t characters = 0, at = 0;
    for (; at < terminated.size(); ++at) {
      // Stops at the first byte of the character after the limit, so the bytes before it are
      // exactly MaxTextLength whole characters.
      if ((static_cast<unsigned char>(terminated[at]) & 0xC0) != 0x80 && characters++ == MaxTextLength) break;
    }
    terminated.resize(at);
    Log("Warning: A text of sheet \"" + FName + "\" at row " + std::to_string(row + 1) + ", column " +
        std::to_string(column + 1) + " was cut to " + std::to_string(MaxTextLength) + " characters.");
  }
  if (!Record(row, column, ectString, format, Utf8Length(terminated.c_str()))) return;
  worksheet_write_string(FSheet, row, static_cast<lxw_col_t>(column), terminated.c_str(),
                         format ? format->FFormat : nullptr);
}

void TExcelSheet::WriteNumber(uint32_t row, uint32_t column, double value, const TExcelFormat* format) {
  // NaN is tested before the sign, since NaN > 0 is false and would otherwise come out as "-INF".
  // Such a cell is recorded as a string.
  if (!std::isfinite(value)) {
    WriteString(row, column, std::isnan(value) ? "NaN" : value > 0 ? "INF" : "-INF", format);
    return;
  }
  if (!Record(row, column, ectNumber, format, NumberWidth(value, format))) return;
  worksheet_write_number(FSheet, row, static_cast<lxw_col_t>(column), value, format ? format->FFormat : nullptr);
}

void TExcelSheet::WriteBoolean(uint32_t row, uint32_t column, bool value, const TExcelFormat* format) {
  if (!Record(row, column, ectBoolean, format, value ? 4 : 5)) return;
  worksheet_write_boolean(FSheet, row, static_cast<lxw_col_t>(column), value ? 1 : 0,
                          format ? format->FFormat : nullptr);
}

void TExcelSheet::WriteBlank(uint32_t row, uint32_t column, const TExcelFormat* format) {
  // Width 0 keeps the cell from widening a fitted column. The record says ectBlank even where the
  // library drops the cell.
  if (!Record(row, column, ectBlank, format, 0)) return;
  // The library drops a blank cell without a format: the cell stays empty in the file, as the
  // default look needs no cell.
  worksheet_write_blank(FSheet, row, static_cast<lxw_col_t>(column), format ? format->FFormat : nullptr);
}

TExcelCellType TExcelSheet::CellType(uint32_t row, uint32_t column) const {
  // Rows are only as long as their last written column, so both bounds need checking.
  if (row >= FRows.size() || column >= FRows[row].size()) return ectEmpty;
  return static_cast<TExcelCellType>(FRows[row][column] & CellTypeMask);
}

TExcelFormat* TExcelSheet::CellFormat(uint32_t row, uint32_t column) const {
  if (row >= FRows.size() || column >= FRows[row].size()) return nullptr;
  const uint32_t index = FRows[row][column] >> CellTypeBits;
  return index == 0 ? nullptr : FBook.FormatAt(index - 1);
}

void TExcelSheet::SetColumnWidth(uint32_t first, uint32_t last, double width) {
  if (first > last || first >= MaxColumns) return;
  last = std::min(last, MaxColumns - 1);
  // FitWidth is a marker value, not a width. Fitting uses the widths recorded so far, so it
  // belongs after the cells are written; later writes do not widen the column.
  if (width != FitWidth) {
    worksheet_set_column(FSheet, static_cast<lxw_col_t>(first), static_cast<lxw_col_t>(last), width, nullptr);
    return;
  }
  for (uint32_t column = first; column <= last; ++column) {
    const double content = column < FContentWidths.size() ? FContentWidths[column] : 0;
    // One character is added as margin: content of 20 gives 21, while content of 255 stays at 255.
    const double fitted = std::min(255.0, std::max(LXW_DEF_COL_WIDTH, content + 1));
    worksheet_set_column(FSheet, static_cast<lxw_col_t>(column), static_cast<lxw_col_t>(column), fitted, nullptr);
  }
}

TExcelBook::TExcelBook(TExcelBookKind kind, std::string path) : FPath(std::move(path)) {
  if (kind == ebkXls) {
    throw lu::exception("Workbooks in the .xls form cannot be written; use .xlsx instead: " + FPath);
  }
  // The library writes the whole file when the workbook is closed; a name of our own beside the
  // target keeps a failed save away from it, and on the same file system the move is atomic.
  FTempPath = CreateUniqueFile(ExtractFilePath(FPath) + "." + ExtractFileName(FPath) + ".XXXXXX");
  FWorkbook = workbook_new(FTempPath.c_str());
  if (!FWorkbook) {
    // The destructor does not run for an object whose constructor throws, so the staging file is
    // removed here.
    DeleteFile(FTempPath);
    throw FileError("Failed to create workbook: " + FPath);
  }
}

TExcelBook::TExcelBook(TExcelBookKind kind) {
  if (kind == ebkXls) throw lu::exception("Workbooks in the .xls form cannot be written; use .xlsx instead");
  // FPath stays empty, which is how Save and SaveToMemory tell the two kinds of workbook apart.
  FTempPath = CreateUniqueTempFile("lumora-workbook");
  FWorkbook = workbook_new(FTempPath.c_str());
  if (!FWorkbook) {
    DeleteFile(FTempPath);
    throw FileError("Failed to create workbook in " + FTempPath);
  }
}

// Frees an unsaved workbook without writing it. FTempPath is still set after a missing or failed
// save, and then the staging file is deleted.
TExcelBook::~TExcelBook() {
  FSheets.clear();
  FFormats.clear();
  FFonts.clear();
  if (FWorkbook) lxw_workbook_free(FWorkbook);
  if (!FTempPath.empty()) DeleteFile(FTempPath);
}

// Equal patterns are not merged: each call gives a new identifier, starting at 164.
int32_t TExcelBook::AddCustomNumFormat(const std::string& pattern) {
  FCustomNumFormats.push_back(pattern);
  return ExcelFirstCustomNumFormat + static_cast<int32_t>(FCustomNumFormats.size()) - 1;
}

const std::string* TExcelBook::CustomNumFormat(int32_t id) const {
  // Computed in 64 bits so that a very low identifier cannot overflow. The pointer returned is
  // good until the next pattern is added, which may move the list.
  const int64_t index = int64_t{id} - ExcelFirstCustomNumFormat;
  if (index < 0 || index >= static_cast<int64_t>(FCustomNumFormats.size())) return nullptr;
  return &FCustomNumFormats[static_cast<size_t>(index)];
}

TExcelFormat* TExcelBook::AddFormat() {
  LU_ASSERT_MSG(FWorkbook, "The workbook was saved already");
  lxw_format* format = workbook_add_format(FWorkbook);
  if (!format) throw lu::exception("Out of memory for a workbook format");
  // The index passed is the list's size before the append, so it equals the format's position,
  // which FormatAt relies on. The list holds pointers, so earlier formats stay where they are when
  // it grows.
  FFormats.push_back(
      std::unique_ptr<TExcelFormat>(new TExcelFormat(*this, format, static_cast<uint32_t>(FFormats.size()))));
  return FFormats.back().get();
}

TExcelFont* TExcelBook::AddFont() {
  FFonts.push_back(std::make_unique<TExcelFont>());
  return FFonts.back().get();
}

TExcelSheet* TExcelBook::AddSheet(const std::string& name) {
  LU_ASSERT_MSG(FWorkbook, "The workbook was saved already");
  if (workbook_validate_sheet_name(FWorkbook, name.c_str()) != LXW_NO_ERROR) {
    throw lu::exception("Invalid sheet name: '" + name + "'");
  }
  lxw_worksheet* sheet = workbook_add_worksheet(FWorkbook, name.c_str());
  if (!sheet) throw lu::exception("Invalid sheet name: '" + name + "'");
  FSheets.push_back(std::unique_ptr<TExcelSheet>(new TExcelSheet(*this, sheet, name)));
  return FSheets.back().get();
}

void TExcelBook::Close() {
  LU_ASSERT_MSG(FWorkbook, "The workbook was saved already");
  // Closing writes the file and frees the workbook, also when writing fails.
  const lxw_error result = workbook_close(FWorkbook);
  // Null marks the workbook as saved: later AddFormat, AddSheet and Close calls assert, and the
  // destructor does not free it twice. The wrappers go before the error is thrown, as their
  // library objects are gone either way.
  FWorkbook = nullptr;
  FSheets.clear();
  FFormats.clear();
  FFonts.clear();
  if (result != LXW_NO_ERROR) {
    throw FileError("Failed to write workbook " + (FPath.empty() ? FTempPath : FPath) + ": " + lxw_strerror(result));
  }
}

std::string TExcelBook::SaveToMemory() {
  LU_ASSERT_MSG(FPath.empty(), "A workbook with a path is saved to it");
  Close();
  // If reading throws, FTempPath is still set and the destructor deletes the file.
  std::string bytes = FileToBytes(FTempPath);
  DeleteFile(FTempPath);
  FTempPath.clear();
  return bytes;
}

void TExcelBook::Save() {
  LU_ASSERT_MSG(!FPath.empty(), "A workbook without a path is saved to memory");
  Close();
  if (std::rename(FTempPath.c_str(), FPath.c_str()) != 0) {
    throw FileError("Failed to move the workbook into place: " + FPath);
  }
  // The staging name no longer belongs to this book, so the destructor must not delete it.
  FTempPath.clear();
}

void ReplaceWorkbookControlCharacters(std::string& text) {
  for (char& c : text) {
    // The cast matters where char is signed: bytes of non-ASCII letters would be negative there
    // and count as below 32. NUL becomes a space too, so it cannot end the text early in
    // WriteString.
    if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r') c = ' ';
  }
}

// FRow names the last row handed out. Starting at the header makes the first Next return the row
// below it.
TExcelRecordRows::TExcelRecordRows(TExcelBook& book, TExcelSheet& firstSheet, uint32_t headerRow)
    : FBook(book), FHeaderRow(headerRow), FSheets{&firstSheet}, FRow(headerRow) {}

void TExcelRecordRows::StartColumn() {
  FSheet = 0;
  FRow = FHeaderRow;
}

std::pair<TExcelSheet*, uint32_t> TExcelRecordRows::Next() {
  // With the header in row 0, record 1,000,000 takes row 1,000,000 of the first sheet and the next
  // one takes row 0 of "Data1". FSheets outlives StartColumn, so a later column finds that sheet
  // instead of adding it again.
  if (++FRow > RecordRowLimit) {
    ++FSheet;
    FRow = 0;
    if (FSheet == FSheets.size()) FSheets.push_back(FBook.AddSheet(FSheets.front()->Name() + std::to_string(FSheet)));
  }
  return {FSheets[FSheet], FRow};
}

}  // namespace DudizezAzevoz
