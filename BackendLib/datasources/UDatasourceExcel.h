#pragma once

// One rectangular block of a workbook (".xls" or ".xlsx") read into a table's data set: a whole
// sheet, the part of a sheet from a given row and column, or a named range. Cells become the texts
// the rest of the program expects: numbers with a decimal point, dates in the standard format,
// booleans as "True"/"False".

#include "datasources/UDatasourceFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TExcelReadBook;
class TExcelReadSheet;

class TDatasourceExcel : public TDatasourceFile, public IDataRawLoader {
 public:
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  void Open(const std::string& baseDir, TRawDataLoader loader) const override;

  // Sheet by sheet in workbook order: the sheet's name followed by "$", then the names of its
  // named ranges.
  std::vector<std::string> ListSheetsAndRanges(const std::string& baseDir) const;

  // The ".xlsx" form when the lower-cased extension says so, the older form otherwise. Fails with
  // "Failed to open Excel file." or "Failed to load Excel file. " and the reader's message.
  static std::unique_ptr<TExcelReadBook> OpenWorkbook(const std::string& path);
  static std::string CellText(const TExcelReadBook& book, const TExcelReadSheet& sheet, uint32_t row,
                              uint32_t column);
  // Fails with "invalid EncodeDate", "invalid EncodeTime" or "invalid EncodeDateTime" for parts
  // that form no date or time.
  static std::string DateCellText(const TExcelReadBook& book, double value);

  void ReadAll(const std::string& path, TRawDataLoader& loader) const;

  // A sheet name followed by "$", or the name of a named range; empty for the first sheet.
  std::string ExcelSheet;
  // 0-based header row and first column; -1 takes the sheet's first used one.
  int32_t OverrideFirstRow = -1;
  int32_t OverrideFirstColumn = -1;
};

}  // namespace DudizezAzevoz
