#pragma once

// A data set written into a workbook or into a file chosen by its extension. Functions here rather
// than members of the data set: the workbook and gzip writers lie above the tables' folder.

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

class TExcelBook;
class TExcelSheet;
class TVisualizationDataSet;

// The number formats of a workbook export, made when the workbook was created.
struct TExcelExportFormats {
  // "dd-mm-yyyy hh:mm:ss", for date-times.
  int32_t DateTimeFormat = -1;
  // #,0 "days", for durations.
  int32_t DurationFormat = -1;
  TExcelBook* Book = nullptr;
};

// The form chosen by the extension: ".lun", ".xlsx", ".json", or tab-separated text; ".gz"
// compresses the form of the name before it. A path of "-" and its extension writes to
// standard output. A failed export leaves the target as it was.
void ExportToFile(TVisualizationDataSet& dataSet, const std::string& path);
// Fills the first sheet and as many further sheets as the records need.
void ExportExcel(TVisualizationDataSet& dataSet, const TExcelExportFormats& formats, TExcelSheet& firstSheet);

}  // namespace DudizezAzevoz
