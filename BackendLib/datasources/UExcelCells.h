#pragma once

// What the workbook reader and the Excel layer that writes workbooks share: the two forms of a
// workbook, the size of a sheet and the kinds of a cell.

#include <cstdint>

namespace DudizezAzevoz {

// The two workbook forms: the XML form (".xlsx") and the older binary one (".xls").
enum TExcelBookKind : int32_t { ebkXlsx = 0, ebkXls = 1 };

// The rows and columns a sheet of the XML form holds at most.
inline constexpr uint32_t ExcelMaxRows = 1048576;
inline constexpr uint32_t ExcelMaxColumns = 16384;

// What a cell holds, by the numbers workbook readers report: a cell never written is empty, one
// written without a value blank; strict-form dates come only from files of that form.
enum TExcelCellType : int32_t {
  ectEmpty = 0,
  ectNumber = 1,
  ectString = 2,
  ectBoolean = 3,
  ectBlank = 4,
  ectError = 5,
  ectStrictDate = 6
};

}  // namespace DudizezAzevoz
