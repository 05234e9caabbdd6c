#include "export/UDataSetExport.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UEnumTables.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "UTextHelpers.h"
#include "export/UExcel.h"
#include "export/UGzipCompressStream.h"
#include "lu/exception.h"
#include "storage/streams/UStdStreams.h"
#include "tables/UVisualizationDataSet.h"

#include <cmath>
#include <iostream>
#include <memory>

namespace DudizezAzevoz {

namespace {

// The number format of a column's cells by its type.
int32_t ColumnNumFormat(const TDataSetColumn& column, const TExcelExportFormats& formats) {
  switch (column.DataType) {
    case atString:
      return ExcelNumFormatText;
    case atInteger:
      return ExcelNumFormatInteger;
    case atDouble:
      return ExcelNumFormatTwoDecimals;
    case atDate:
      return ExcelNumFormatDate;
    case atTime:
      return ExcelNumFormatTime;
    case atPercentage:
      return ExcelNumFormatPercent;
    case atBoolean:
      return ExcelNumFormatGeneral;
    case atDuration:
      return formats.DurationFormat;
    case atCurrency: {
      const TFormatSettingsManager& settings = column.FormatSettings;
      const std::string& c =
          CurrencyStringTexts.Lookup(settings.AutoDetect ? settings.DetectedCurrencyString : settings.CurrencyString);
      return formats.Book->AddCustomNumFormat(c + " * _(#.00_);" + c + " * (#.00);" + c + " * _(_0-_0_0_);@");
    }
    case atDateTime:
    case atISODateTime:
      return formats.DateTimeFormat;
  }
  throw lu::exception("Invalid enum value.");
}

// A cell of a typed column: the number the text reads as, else the text itself.
void WriteTypedCell(TExcelSheet& sheet, uint32_t row, uint32_t column, TAttribType type, const std::string& text,
                    const TExcelFormat* format) {
  const TFormatSettings& settings = StandardFormatSettings;
  double number = 0;
  bool parsed = false;
  switch (type) {
    case atString:
      sheet.WriteString(row, column, text);
      return;
    case atBoolean: {
      bool value = false;
      if (TryStrToBool(text, value)) {
        sheet.WriteBoolean(row, column, value);
      } else {
        sheet.WriteString(row, column, text);
      }
      return;
    }
    case atInteger: {
      int64_t value = 0;
      parsed = TryStrToInt64(text, value, settings.ThousandSeparator);
      number = static_cast<double>(value);
      break;
    }
    case atDouble:
      parsed = TryStrToFloatFmt(text, number, settings);
      break;
    case atCurrency:
      parsed = TryStrToFloat(text, number, settings);
      break;
    case atPercentage:
      parsed = TryStrToFloatFmt(text, number, settings);
      number /= 100;
      break;
    case atDuration:
      parsed = TryStrToDuration(text, number, settings);
      break;
    case atDateTime:
    case atDate:
    case atTime:
    case atISODateTime: {
      // Date columns hold no time of day and time columns no date: either alone reads too. Read with
      // the date-time format only, a column that DetectType took as dates or times would be written
      // as texts.
      TDateTime value;
      parsed = TryStrToDateTime(text, value, settings) || TryStrToDate(text, value, settings) ||
               TryStrToTime(text, value, settings);
      number = value.Val();
      break;
    }
  }
  // A text that reads as infinity or NaN is written as it stands: a workbook cell can hold no such number,
  // and a stored one makes a file that spreadsheet programs refuse.
  if (parsed && std::isfinite(number)) {
    sheet.WriteNumber(row, column, number, format);
  } else {
    sheet.WriteString(row, column, text, format);
  }
}

}  // namespace

void TVisualizationDataSet::ExportExcel(const TExcelExportFormats& formats, TExcelSheet& firstSheet) {
  TVisualizationDataSet& dataSet = *this;
  // Refused before anything is written: a cell past the sheet's last column is dropped without an error,
  // so the file would lose those columns while the export reports success.
  if (dataSet.FColumns.size() > TExcelSheet::MaxColumns) {
    throw lu::exception("A sheet holds at most " + std::to_string(TExcelSheet::MaxColumns) +
                        " columns; the data set has " + std::to_string(dataSet.FColumns.size()) + ".");
  }
  for (const auto& column : dataSet.FColumns) column->DetectType();
  TExcelRecordRows rows(*formats.Book, firstSheet, 0);
  std::string text;
  for (size_t c = 0; c < dataSet.FColumns.size(); ++c) {
    const TDataSetColumn& column = *dataSet.FColumns[c];
    const auto col = static_cast<uint32_t>(c);
    firstSheet.WriteString(0, col, column.Name);
    TExcelFormat* format = formats.Book->AddFormat();
    format->SetNumFormat(ColumnNumFormat(column, formats));
    rows.StartColumn();
    for (int32_t r = 0; r < dataSet.FRecordCount; ++r) {
      const auto [sheet, row] = rows.Next();
      text = column.Values.ValueString(r);
      ReplaceWorkbookControlCharacters(text);
      WriteTypedCell(*sheet, row, col, column.DataType, text, format);
    }
  }
}

namespace {

std::string LowerCaseAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The file name from its last dot on, lower case; empty for a name without a dot. A name that
// ends in a dot has the dot alone, so "-." still names standard output.
std::string ExtensionOf(const std::string& path) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : LowerCaseAscii(name.substr(dot));
}

}  // namespace

void TVisualizationDataSet::ExportToFile(const std::string& path) {
  TVisualizationDataSet& dataSet = *this;
  std::string ext = ExtensionOf(path);
  if (ext == ".lun") {
    dataSet.SaveNativeFile(path);
    return;
  }
  if (ext == ".xlsx" || ext == ".xls") {
    TExcelBook book(ext == ".xls" ? ebkXls : ebkXlsx, path);
    TExcelExportFormats formats;
    formats.DateTimeFormat = book.AddCustomNumFormat("dd-mm-yyyy hh:mm:ss");
    formats.DurationFormat = book.AddCustomNumFormat("#,0 \"days\"");
    formats.Book = &book;
    ExportExcel(formats, *book.AddSheet("Data"));
    book.Save();
    return;
  }
  // A file is written beside its path and moved into place only when complete: a failed write must not
  // destroy the previous file.
  std::unique_ptr<TSaveFileStream> file;
  std::unique_ptr<TStream> target;
  if (path == "-" + ext) {
    target = std::make_unique<TStdStreamWriter>(&std::cout);
  } else {
    file = std::make_unique<TSaveFileStream>(path);
    target = std::make_unique<TStreamPointerStream>(file.get());
  }
  TGzipCompressStream* gzip = nullptr;
  if (ext == ".gz") {
    auto compressed = std::make_unique<TGzipCompressStream>(std::move(target));
    gzip = compressed.get();
    target = std::move(compressed);
    ext = ExtensionOf(ExtractFileBaseName(path));
  }
  if (ext == ".json") {
    dataSet.ExportJson(*target);
  } else {
    dataSet.ExportCsv(*target, '\t', false, false);
  }
  if (gzip) gzip->Finish();
  target.reset();
  if (file) {
    file->Commit();
  } else {
    std::cout.flush();
  }
}

}  // namespace DudizezAzevoz
