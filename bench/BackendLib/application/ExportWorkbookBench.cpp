// The "xls" export of a chart's records beside a bare libxlsxwriter loop that writes the same
// cells, in the same run: a table of 1,000,000 records with a text and an integer column, both in
// the library's normal mode (workbook_new, not constant memory). Ours runs HandleExportTask up to
// the workbook's bytes; the loop writes the date rows, the header row and the records and reads the
// saved file back into memory, as our saving to memory does. After every run, untimed, both workbooks are
// read back with the project's reader and compared cell by cell (ours continues its records past
// row 1,000,000 in the sheet "Data1", so the sheets are read one after the other). Prints one JSON object with the
// best times and the ratio (target at most 1.5).
//
//   export_workbook_bench [--rows 1000000] [--runs 3]

#include "BackendLib/application/ExportBenchApplication.h"
#include "BenchComputedRounds.h"
#include "BenchTiming.h"
#include "DateUtils.h"
#include "UDateTime.h"
#include "datasources/UExcelReader.h"
#include "export/ULibXL.h"
#include "storage/streams/UFileToString.h"

#include <QTemporaryDir>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(1);
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The bare loop: the cells our export writes, through libxlsxwriter alone.
std::string WriteBare(const std::string& path, int32_t rows, const std::string& today) {
  lxw_workbook* workbook = workbook_new(path.c_str());
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
  lxw_format* text = workbook_add_format(workbook);
  format_set_font_name(text, "Calibri");
  lxw_format* bold = workbook_add_format(workbook);
  format_set_font_name(bold, "Calibri");
  format_set_bold(bold);
  lxw_format* integer = workbook_add_format(workbook);
  format_set_font_name(integer, "Calibri");
  format_set_num_format(integer, "0");
  worksheet_write_string(sheet, 0, 0, "Dataset creation date", text);
  worksheet_write_string(sheet, 1, 0, "Export date", text);
  worksheet_write_string(sheet, 1, 1, today.c_str(), text);
  worksheet_write_string(sheet, 2, 0, "Amount", bold);
  worksheet_write_string(sheet, 2, 1, "Name", bold);
  for (int32_t r = 0; r < rows; ++r) {
    const auto row = static_cast<lxw_row_t>(r + 3);
    worksheet_write_number(sheet, row, 0, static_cast<double>(lu_bench::ExportAmountOf(r)), integer);
    worksheet_write_string(sheet, row, 1, lu_bench::ExportNameOf(r).c_str(), nullptr);
  }
  if (workbook_close(workbook) != LXW_NO_ERROR) Fail("libxlsxwriter could not save " + path);
  return FileToBytes(path);
}

// Every cell as text, row by row, sheet after sheet: the records beyond row 1,000,000 go on in a
// further sheet of ours, as the table's workbook rows do.
std::vector<std::string> Cells(const std::string& bytes) {
  TExcelReadBook book(ebkXlsx);
  if (!book.Load(bytes)) Fail("Unreadable workbook: " + book.ErrorMessage());
  std::vector<std::string> cells;
  for (int32_t s = 0; s < book.SheetCount(); ++s) {
    const TExcelReadSheet& sheet = *book.GetSheet(s);
    for (uint32_t r = 0; r < sheet.LastRow(); ++r)
      for (uint32_t c = 0; c < 2; ++c) cells.push_back(TLibXLBook::ReadCell(sheet, r, c));
  }
  return cells;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t rows = 1000000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rows") rows = std::atoi(argv[i + 1]);
    else if (option == "--runs") runs = std::atoi(argv[i + 1]);
    else Fail("Unknown option " + option);
  }
  QTemporaryDir folder;
  if (!folder.isValid()) Fail("No temporary folder");

  lu_bench::TExportBenchApplication bench(rows);
  TApplication& app = bench.App;
  bench::TComputedRounds computed(app);
  THTMLwrite& writer = *bench.Writer;
  const TRequestParameters params = bench.Request("xls");
  const TExportSession session;
  const std::string today = DateToStr(Today(), app.DisplaySettings.Format);
  const std::string barePath = folder.path().toStdString() + "/bare.xlsx";

  double ours = 1e300;
  double bare = 1e300;
  std::string oursBytes;
  std::string bareBytes;
  std::vector<double> oursRuns, bareRuns;
  for (int run = 0; run < runs; ++run) {
    computed.Begin();
    auto start = std::chrono::steady_clock::now();
    oursBytes = HandleExportTask(params, app, writer, session).TakeText();
    oursRuns.push_back(Since(start));
    computed.End("an export");
    ours = std::min(ours, oursRuns.back());
    start = std::chrono::steady_clock::now();
    bareBytes = WriteBare(barePath, rows, today);
    bareRuns.push_back(Since(start));
    bare = std::min(bare, bareRuns.back());
    if (Cells(oursBytes) != Cells(bareBytes)) Fail("The two workbooks hold different cells");
  }
  std::cout << "{\"rows\": " << rows << ", \"oursSeconds\": " << ours << ", \"bareLibxlsxwriterSeconds\": " << bare
            << ", \"oursOverBare\": " << ours / bare << "}\n";
  // The bare loop writes the same cells with nothing around them: faster than it, the export left work out.
  if (lu_bench::Median(oursRuns) < lu_bench::Median(bareRuns)) Fail("the export was faster than its bare loop");
  return 0;
}
