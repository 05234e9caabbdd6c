#include "export/UExcel.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UExceptions.h"
#include "lu/exception.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>

namespace DudizezAzevoz {

void TExcelFormat::SetNumFormat(int32_t id) {
  if (id >= 0 && id < ExcelFirstCustomNumFormat) {
    format_set_num_format_index(FFormat, static_cast<uint8_t>(id));
    return;
  }
  const std::string* pattern = FBook.CustomNumFormat(id);
  LU_ASSERT_MSG(pattern, "Unknown number format " + std::to_string(id));
  format_set_num_format(FFormat, pattern->c_str());
}

void TExcelSheet::WriteString(uint32_t row, uint32_t column, std::string_view text, const TExcelFormat* format) {
  const std::string terminated(text);
  worksheet_write_string(FSheet, row, static_cast<lxw_col_t>(column), terminated.c_str(),
                         format ? format->FFormat : nullptr);
}

void TExcelSheet::WriteNumber(uint32_t row, uint32_t column, double value, const TExcelFormat* format) {
  if (!std::isfinite(value)) {
    WriteString(row, column, std::isnan(value) ? "NaN" : value > 0 ? "INF" : "-INF", format);
    return;
  }
  worksheet_write_number(FSheet, row, static_cast<lxw_col_t>(column), value, format ? format->FFormat : nullptr);
}

void TExcelSheet::WriteBoolean(uint32_t row, uint32_t column, bool value, const TExcelFormat* format) {
  worksheet_write_boolean(FSheet, row, static_cast<lxw_col_t>(column), value ? 1 : 0,
                          format ? format->FFormat : nullptr);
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
    DeleteFile(FTempPath);
    throw FileError("Failed to create workbook: " + FPath);
  }
}

TExcelBook::~TExcelBook() {
  FSheets.clear();
  FFormats.clear();
  if (FWorkbook) lxw_workbook_free(FWorkbook);
  if (!FTempPath.empty()) DeleteFile(FTempPath);
}

int32_t TExcelBook::AddCustomNumFormat(const std::string& pattern) {
  FCustomNumFormats.push_back(pattern);
  return ExcelFirstCustomNumFormat + static_cast<int32_t>(FCustomNumFormats.size()) - 1;
}

const std::string* TExcelBook::CustomNumFormat(int32_t id) const {
  const int64_t index = int64_t{id} - ExcelFirstCustomNumFormat;
  if (index < 0 || index >= static_cast<int64_t>(FCustomNumFormats.size())) return nullptr;
  return &FCustomNumFormats[static_cast<size_t>(index)];
}

TExcelFormat* TExcelBook::AddFormat() {
  LU_ASSERT_MSG(FWorkbook, "The workbook was saved already");
  lxw_format* format = workbook_add_format(FWorkbook);
  if (!format) throw lu::exception("Out of memory for a workbook format");
  FFormats.push_back(std::unique_ptr<TExcelFormat>(new TExcelFormat(*this, format)));
  return FFormats.back().get();
}

TExcelSheet* TExcelBook::AddSheet(const std::string& name) {
  LU_ASSERT_MSG(FWorkbook, "The workbook was saved already");
  if (workbook_validate_sheet_name(FWorkbook, name.c_str()) != LXW_NO_ERROR) {
    throw lu::exception("Invalid sheet name: '" + name + "'");
  }
  lxw_worksheet* sheet = workbook_add_worksheet(FWorkbook, name.c_str());
  if (!sheet) throw lu::exception("Invalid sheet name: '" + name + "'");
  FSheets.push_back(std::unique_ptr<TExcelSheet>(new TExcelSheet(sheet, name)));
  return FSheets.back().get();
}

void TExcelBook::Save() {
  LU_ASSERT_MSG(FWorkbook, "The workbook was saved already");
  // Closing writes the file and frees the workbook, also when writing fails.
  const lxw_error result = workbook_close(FWorkbook);
  FWorkbook = nullptr;
  FSheets.clear();
  FFormats.clear();
  if (result != LXW_NO_ERROR) {
    throw FileError("Failed to write workbook " + FPath + ": " + lxw_strerror(result));
  }
  if (std::rename(FTempPath.c_str(), FPath.c_str()) != 0) {
    throw FileError("Failed to move the workbook into place: " + FPath);
  }
  FTempPath.clear();
}

void ReplaceWorkbookControlCharacters(std::string& text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\n' && c != '\r') c = ' ';
  }
}

TExcelRecordRows::TExcelRecordRows(TExcelBook& book, TExcelSheet& firstSheet, uint32_t headerRow)
    : FBook(book), FHeaderRow(headerRow), FSheets{&firstSheet}, FRow(headerRow) {}

void TExcelRecordRows::StartColumn() {
  FSheet = 0;
  FRow = FHeaderRow;
}

std::pair<TExcelSheet*, uint32_t> TExcelRecordRows::Next() {
  if (++FRow > RecordRowLimit) {
    ++FSheet;
    FRow = 0;
    if (FSheet == FSheets.size()) FSheets.push_back(FBook.AddSheet(FSheets.front()->Name() + std::to_string(FSheet)));
  }
  return {FSheets[FSheet], FRow};
}

}  // namespace DudizezAzevoz
