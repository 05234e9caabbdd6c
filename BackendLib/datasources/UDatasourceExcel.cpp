/*
 * Turns one rectangular block of a workbook into the columns and records of a data set. Open
 * resolves the path and hands over to ReadAll, which loads the whole workbook, picks the block
 * from the sheet setting and the overrides, takes its first row as column names and pushes the
 * remaining cells as text into the raw loader. CellText and DateCellText are static and depend
 * only on the workbook and the cell, not on the source's settings. Failures leave as exceptions; a
 * sheet or range that is not found only logs a warning and falls back to the first sheet.
 */
#include "datasources/UDatasourceExcel.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "UStreams.h"
#include "core/UCore.h"
#include "datasources/UExcelReader.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UProgressIndicator.h"
#include "storage/document/UStreamLoadSave.h"

#include <optional>

namespace DudizezAzevoz {

namespace {

// The casts matter for UTF-8: where char is signed, bytes from 0x80 up would be negative and be
// cut off as blanks.
std::string StripBlanks(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return text.substr(begin, end - begin);
}

// The sheet setting without its quoting: surrounding apostrophes dropped, doubled ones made one.
std::string UnquoteSheetName(std::string name) {
  // The size test keeps a lone apostrophe as it is. With quotes, 'It''s$' first loses the outer
  // pair and then becomes It's$ in the loop.
  if (name.size() > 1 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
  std::string result;
  for (size_t i = 0; i < name.size(); ++i) {
    result += name[i];
    if (name[i] == '\'' && i + 1 < name.size() && name[i + 1] == '\'') ++i;
  }
  return result;
}

// Must be asked before a date part is cast to uint16_t: 65536 would otherwise wrap to 0 and pass
// as a valid part.
bool Fits16(int32_t value) { return value >= 0 && value <= 0xFFFF; }

// The block a load reads; rows and columns inclusive, so that an empty block has first > last.
struct TBlock {
  // Borrowed from the workbook, so the block may not outlive it.
  const TExcelReadSheet* Sheet = nullptr;
  int64_t FirstRow = 0;
  int64_t LastRow = -1;
  int64_t FirstColumn = 0;
  int64_t LastColumn = -1;
};

// The sheet's last row and column lie one past the used area, the block's are inclusive: used rows
// 0 to 9 give LastRow() 10 and a block ending at 9. An override of 12 then makes first exceed
// last, which ReadAll refuses. Override 0 is a real position; only negative values fall back to
// the sheet's first used one.
TBlock SheetBlock(const TExcelReadSheet& sheet, int32_t overrideRow, int32_t overrideColumn) {
  TBlock block;
  block.Sheet = &sheet;
  block.FirstRow = overrideRow >= 0 ? overrideRow : int64_t{sheet.FirstRow()};
  block.LastRow = int64_t{sheet.LastRow()} - 1;
  block.FirstColumn = overrideColumn >= 0 ? overrideColumn : int64_t{sheet.FirstColumn()};
  block.LastColumn = int64_t{sheet.LastColumn()} - 1;
  return block;
}

}  // namespace

void TDatasourceExcel::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  ToFrom.tofromString(node, FFilename, "ExcelFile", "");
  ToFrom.tofromString(node, ExcelSheet, "ExcelSheet", "");
  ToFrom.tofromInt(node, OverrideFirstRow, "OverrideFirstRow", -1);
  ToFrom.tofromInt(node, OverrideFirstColumn, "OverrideFirstColumn", -1);
  // Works on FFilename, so it has to follow the call that fills it on loading.
  NormalizeLoadedPath(ToFrom, FFilename);
}

void TDatasourceExcel::Open(const std::string& baseDir, TRawDataLoader loader) const {
  const std::string path = ResolveFilename(baseDir);
  if (path.empty()) throw lu::exception("Failed to open Excel file.");
  ReadAll(path, loader);
}

std::unique_ptr<TExcelReadBook> TDatasourceExcel::OpenWorkbook(const std::string& path) {
  auto book = std::make_unique<TExcelReadBook>(LowerAscii(ExtractFileExt(path)) == ".xlsx" ? ebkXlsx : ebkXls);
  // A release's workbooks are read from the repository, others from the disk.
  const std::unique_ptr<TStream> stream = OpenPathStream(path, false);
  if (!stream) throw lu::exception("Failed to open Excel file.");
  const std::string bytes = StreamToString(*stream);
  if (!book->Load(bytes)) throw lu::exception("Failed to load Excel file. " + book->ErrorMessage());
  return book;
}

std::vector<std::string> TDatasourceExcel::ListSheetsAndRanges(const std::string& baseDir) const {
  // A URL gives an empty path here, so listing its sheets ends in the exception below.
  const std::string path = ResolvePath(baseDir);
  if (path.empty()) throw lu::exception("Failed to open Excel file.");
  const std::unique_ptr<TExcelReadBook> book = OpenWorkbook(path);
  std::vector<std::string> names;
  for (int32_t i = 0; i < book->SheetCount(); ++i) {
    const TExcelReadSheet& sheet = *book->GetSheet(i);
    names.push_back(sheet.Name() + "$");
    for (const TExcelNamedRange& range : sheet.NamedRanges()) names.push_back(range.Name);
  }
  return names;
}

std::string TDatasourceExcel::DateCellText(const TExcelReadBook& book, double value) {
  const TExcelDateParts p = book.UnpackDate(value);
  const bool hasTime = p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.Millisecond != 0;
  const bool timeFits = Fits16(p.Hour) && Fits16(p.Minute) && Fits16(p.Second) && Fits16(p.Millisecond);
  // Year, month and day all zero mean a time of day alone. A date without a time part is written
  // as a date only, so midnight leaves no trace in the text.
  if (p.Year != 0 || p.Month != 0 || p.Day != 0) {
    const bool dateFits = Fits16(p.Year) && Fits16(p.Month) && Fits16(p.Day);
    if (hasTime) {
      if (!dateFits || !timeFits) throw lu::parse_error("invalid EncodeDateTime");
      return DateTimeToStr(EncodeDateTime(static_cast<uint16_t>(p.Year), static_cast<uint16_t>(p.Month),
                                          static_cast<uint16_t>(p.Day), static_cast<uint16_t>(p.Hour),
                                          static_cast<uint16_t>(p.Minute), static_cast<uint16_t>(p.Second),
                                          static_cast<uint16_t>(p.Millisecond)),
                           StandardFormatSettings);
    }
    TDateTime date = 0;
    if (!dateFits || !TryEncodeDate(static_cast<uint16_t>(p.Year), static_cast<uint16_t>(p.Month),
                                    static_cast<uint16_t>(p.Day), date)) {
      throw lu::parse_error("invalid EncodeDate");
    }
    return DateToStr(date, StandardFormatSettings);
  }
  // Only checks that the parts form a time; the text below is computed from the parts themselves.
  TDateTime time = 0;
  if (!timeFits || !TryEncodeTime(static_cast<uint16_t>(p.Hour), static_cast<uint16_t>(p.Minute),
                                  static_cast<uint16_t>(p.Second), static_cast<uint16_t>(p.Millisecond), time)) {
    throw lu::parse_error("invalid EncodeTime");
  }
  // The time as a fraction of a day: 06:30:15.500 is 23,415,500 milliseconds, about 0.271.
  const double milliseconds = ((p.Hour * 60.0 + p.Minute) * 60.0 + p.Second) * 1000.0 + p.Millisecond;
  return TimeToStr(milliseconds / 86'400'000.0, StandardFormatSettings);
}

std::string TDatasourceExcel::CellText(const TExcelReadBook& book, const TExcelReadSheet& sheet, uint32_t row,
                                       uint32_t column) {
  switch (sheet.CellType(row, column)) {
    case ectString:
      return sheet.ReadString(row, column);
    case ectNumber: {
      const double value = sheet.ReadNumber(row, column);
      if (sheet.IsDate(row, column)) return DateCellText(book, value);
      return FloatToStrSep(value, 0, 15, ".", "");
    }
    case ectBoolean:
      return sheet.ReadBoolean(row, column) ? "True" : "False";
    default:
      // Cells of any other type load as empty text.
      return {};
  }
}

void TDatasourceExcel::ReadAll(const std::string& path, TRawDataLoader& loader) const {
  const std::unique_ptr<TExcelReadBook> book = OpenWorkbook(path);
  if (book->SheetCount() == 0) throw lu::exception("The sheet has no data at the given first row and column.");
  const TExcelReadSheet& first = *book->GetSheet(0);
  // The first sheet is the default and stays in force, overrides included, when nothing below
  // matches.
  TBlock block = SheetBlock(first, OverrideFirstRow, OverrideFirstColumn);

  std::string name = UnquoteSheetName(ExcelSheet);
  // Tested after unquoting, so that a "$" inside the apostrophes counts too.
  const bool isSheetName = !name.empty() && name.back() == '$';
  if (isSheetName) name.pop_back();
  bool found = false;
  // The search does not stop at a match: if several sheets hold a range of the same name, the last
  // one wins.
  for (int32_t i = 0; i < book->SheetCount(); ++i) {
    const TExcelReadSheet& sheet = *book->GetSheet(i);
    if (isSheetName) {
      if (sheet.Name() == name) {
        block = SheetBlock(sheet, OverrideFirstRow, OverrideFirstColumn);
        found = true;
      }
      continue;
    }
    for (const TExcelNamedRange& range : sheet.NamedRanges()) {
      if (range.Name != name) continue;
      // A named range brings its own inclusive bounds, and the row and column overrides do not
      // apply to it.
      block = TBlock{&sheet, range.FirstRow, range.LastRow, range.FirstColumn, range.LastColumn};
      found = true;
    }
  }
  if (!name.empty() && !found) {
    if (isSheetName) {
      Log("Warning: Sheet not found '" + name + "'. Loaded sheet '" + first.Name() +
          "' as fallback instead, which is deprecated behavior.");
    } else {
      Log("Warning: Name range not found '" + name + "', note that sheet names should be post-fixed with a '$'. " +
          "Loaded sheet '" + first.Name() + "' as fallback instead, which is deprecated behavior");
    }
  }
  // An empty sheet, or a start beyond the used area, is the user's file and setting, not a program
  // fault: such file input must not reach an assertion, so it is a clear refusal.
  if (block.FirstColumn > block.LastColumn || block.FirstRow > block.LastRow) {
    throw lu::exception("The sheet has no data at the given first row and column.");
  }

  const TExcelReadSheet& sheet = *block.Sheet;
  const auto firstRow = static_cast<uint32_t>(block.FirstRow);
  const auto firstColumn = static_cast<uint32_t>(block.FirstColumn);
  const auto columns = static_cast<uint32_t>(block.LastColumn - block.FirstColumn + 1);
  // No 1 is added because the first row holds the names: rows 2 to 10 give 8 records, and a block
  // of one row gives columns without records.
  const auto records = static_cast<uint32_t>(block.LastRow - block.FirstRow);
  // Only column names are stripped of blanks; cell values below keep theirs.
  for (uint32_t c = 0; c < columns; ++c) loader.AddAttribute(StripBlanks(CellText(*book, sheet, firstRow, firstColumn + c)));
  loader.ExpectedRecords = records;

  // Widened before multiplying, since a full sheet of 1,048,576 rows by 16,384 columns exceeds 32
  // bits.
  TProgressIndicator progress = PushProgress(int64_t{records} * columns, "Loading records");
  for (uint32_t c = 0; c < columns; ++c) {
    for (uint32_t k = 0; k < records; ++k) {
      // Cancelling throws before Finish is reached; TVisualizationDataSet::LoadData catches it and
      // clears the partly filled data set.
      if (progress.Step() || IsCancelRequested()) throw lu::exception("Aborted.");
      // Record k lies one row further down than its index, behind the header row.
      loader.SetValue(k, c, CellText(*book, sheet, firstRow + 1 + k, firstColumn + c));
    }
  }
  loader.Finish(records);
}

}  // namespace DudizezAzevoz
