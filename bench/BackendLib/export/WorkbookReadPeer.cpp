// A workbook of 1 million rows read beside openpyxl reading the same file, in the same run. The
// workbook is written by the Excel layer: a header row, then per row a text of 1,000 distinct ones,
// a fraction, an integer and a boolean. Both readers load the file and visit every cell, summing the
// numbers, the text lengths and the true booleans; the sums must agree with each other and with the
// generator's. openpyxl reads in its read-only mode, its fastest; its time is taken inside Python
// around the load and the visit, so the interpreter's start does not count. Prints one JSON object
// with both times and the ratio.
//
//   workbook_read_peer [--rows 1000000] [--runs 3]

#include "datasources/UExcelReader.h"
#include "export/UExcel.h"
#include "storage/streams/UFileToString.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using namespace DudizezAzevoz;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(1);
}

struct TSums {
  int64_t Cells = 0;
  double Numbers = 0;
  int64_t TextLength = 0;
  int64_t Trues = 0;

  std::string Text() const {
    std::ostringstream out;
    out.precision(17);
    out << Cells << " " << Numbers << " " << TextLength << " " << Trues;
    return out.str();
  }
};

std::string RowText(int64_t row) { return "customer-" + std::to_string((row * 7919) % 1000); }

TSums WriteWorkbook(const std::string& path, int64_t rows) {
  TSums sums;
  TExcelBook book(ebkXlsx, path);
  TExcelSheet* sheet = book.AddSheet("Data");
  const char* headers[] = {"Name", "Amount", "Count", "Open"};
  for (uint32_t c = 0; c < 4; ++c) {
    sheet->WriteString(0, c, headers[c]);
    sums.TextLength += static_cast<int64_t>(std::string(headers[c]).size());
  }
  sums.Cells = 4;
  for (int64_t r = 0; r < rows; ++r) {
    const auto row = static_cast<uint32_t>(r + 1);
    const std::string text = RowText(r);
    sheet->WriteString(row, 0, text);
    sheet->WriteNumber(row, 1, static_cast<double>(r) * 0.25);
    sheet->WriteNumber(row, 2, static_cast<double>(r % 977));
    sheet->WriteBoolean(row, 3, r % 3 == 0);
    sums.TextLength += static_cast<int64_t>(text.size());
    sums.Numbers += static_cast<double>(r) * 0.25 + static_cast<double>(r % 977);
    sums.Trues += r % 3 == 0 ? 1 : 0;
    sums.Cells += 4;
  }
  book.Save();
  return sums;
}

TSums ReadOurs(const std::string& path) {
  TExcelReadBook book(ebkXlsx);
  if (!book.Load(FileToBytes(path))) Fail("Our reader failed: " + book.ErrorMessage());
  TSums sums;
  const TExcelReadSheet& sheet = *book.GetSheet(0);
  for (uint32_t r = sheet.FirstRow(); r < sheet.LastRow(); ++r) {
    for (uint32_t c = sheet.FirstColumn(); c < sheet.LastColumn(); ++c) {
      switch (sheet.CellType(r, c)) {
        case ectNumber: sums.Numbers += sheet.ReadNumber(r, c); break;
        case ectString: sums.TextLength += static_cast<int64_t>(sheet.ReadString(r, c).size()); break;
        case ectBoolean: sums.Trues += sheet.ReadBoolean(r, c) ? 1 : 0; break;
        default: continue;
      }
      ++sums.Cells;
    }
  }
  return sums;
}

// openpyxl's sums and its seconds, from one run of Python.
std::pair<TSums, double> ReadOpenpyxl(const std::string& path) {
  const char* program = R"(
import sys, time
import openpyxl
start = time.perf_counter()
book = openpyxl.load_workbook(sys.argv[1], read_only=True)
cells = trues = length = 0
numbers = 0.0
for row in book.worksheets[0].iter_rows(values_only=True):
    for v in row:
        if v is None:
            continue
        if isinstance(v, bool):
            trues += v
        elif isinstance(v, (int, float)):
            numbers += v
        else:
            length += len(v.encode('utf-8'))
        cells += 1
book.close()
seconds = time.perf_counter() - start
print(cells, repr(numbers), length, trues, seconds)
)";
  QProcess python;
  python.start("/usr/bin/python3", QStringList{"-c", program, QString::fromStdString(path)});
  if (!python.waitForFinished(-1) || python.exitCode() != 0) {
    Fail("openpyxl failed: " + python.readAllStandardError().toStdString());
  }
  std::istringstream out(python.readAllStandardOutput().toStdString());
  TSums sums;
  double seconds = 0;
  out >> sums.Cells >> sums.Numbers >> sums.TextLength >> sums.Trues >> seconds;
  if (!out) Fail("Unreadable openpyxl output");
  return {sums, seconds};
}

}  // namespace

int main(int argc, char** argv) {
  int64_t rows = 1000000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--rows") rows = std::atoll(argv[i + 1]);
    else if (option == "--runs") runs = std::atoi(argv[i + 1]);
    else Fail("Unknown option " + option);
  }
  QTemporaryDir folder;
  if (!folder.isValid()) Fail("No temporary folder");
  const std::string path = folder.path().toStdString() + "/rows.xlsx";
  const auto writeStart = std::chrono::steady_clock::now();
  const TSums expected = WriteWorkbook(path, rows);
  const double writeSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - writeStart).count();

  double ours = 1e300;
  double theirs = 1e300;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const TSums sums = ReadOurs(path);
    ours = std::min(ours, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    const auto [peerSums, peerSeconds] = ReadOpenpyxl(path);
    theirs = std::min(theirs, peerSeconds);
    if (sums.Text() != expected.Text()) Fail("Our sums " + sums.Text() + " differ from " + expected.Text());
    if (peerSums.Text() != expected.Text()) Fail("openpyxl's sums " + peerSums.Text() + " differ from " + expected.Text());
  }
  std::cout << "{\"rows\": " << rows << ", \"cells\": " << expected.Cells << ", \"writeSeconds\": " << writeSeconds
            << ", \"oursSeconds\": " << ours << ", \"openpyxlSeconds\": " << theirs
            << ", \"openpyxlOverOurs\": " << theirs / ours << "}\n";
  return 0;
}
