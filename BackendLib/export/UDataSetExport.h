#pragma once

// What a data set's export into a workbook (TVisualizationDataSet::ExportExcel, defined beside it) needs
// of the workbook.

#include <cstdint>

namespace DudizezAzevoz {

class TExcelBook;

// The number formats of a workbook export, made when the workbook was created.
struct TExcelExportFormats {
  // "dd-mm-yyyy hh:mm:ss", for date-times.
  int32_t DateTimeFormat = -1;
  // #,0 "days", for durations.
  int32_t DurationFormat = -1;
  TExcelBook* Book = nullptr;
};

}  // namespace DudizezAzevoz
