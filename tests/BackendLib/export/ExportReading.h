#pragma once

// Exported files read back by readers that we did not write: Python's csv, gzip and json
// modules and openpyxl (Debian's python3-openpyxl, for /usr/bin/python3; see scripts/install-deps).

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <string>
#include <vector>

namespace lu_test {

// Runs a Python program with arguments and returns its standard output; a failure of the program
// is a test failure that shows its error output.
inline std::string RunPython(const std::string& program, const std::vector<std::string>& arguments) {
  QStringList args = {"-c", QString::fromStdString(program)};
  for (const std::string& a : arguments) args << QString::fromStdString(a);
  QProcess python;
  python.start("/usr/bin/python3", args);
  if (!python.waitForFinished(300000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
    ADD_FAILURE() << "python3 failed: " << python.readAllStandardError().toStdString();
    return {};
  }
  return python.readAllStandardOutput().toStdString();
}

// The JSON that a Python reader printed.
inline rapidjson::Document ParsedOutput(const std::string& json) {
  rapidjson::Document document;
  document.Parse(json.data(), json.size());
  EXPECT_FALSE(document.HasParseError()) << json;
  return document;
}

// The rows of a delimited text file as Python's csv module reads them (a byte-order mark is
// skipped); gzip-compressed when the name ends in ".gz".
inline std::vector<std::vector<std::string>> ReadDelimited(const std::string& path, char delimiter) {
  const std::string program = R"(
import csv, gzip, json, sys
path, delimiter = sys.argv[1], sys.argv[2]
opener = gzip.open if path.lower().endswith('.gz') else open
with opener(path, 'rt', encoding='utf-8-sig', newline='') as f:
    print(json.dumps(list(csv.reader(f, delimiter=delimiter, strict=True))))
)";
  const rapidjson::Document rows = ParsedOutput(RunPython(program, {path, std::string(1, delimiter)}));
  std::vector<std::vector<std::string>> result;
  if (!rows.IsArray()) return result;
  for (const auto& row : rows.GetArray()) {
    result.emplace_back();
    for (const auto& field : row.GetArray()) result.back().emplace_back(field.GetString(), field.GetStringLength());
  }
  return result;
}

// One cell of a workbook as openpyxl reads it. Numbers that openpyxl turns into dates because of
// their number format come back as the day count that was stored.
struct TWorkbookCell {
  char Type = ' ';  // 'n' number, 's' text, 'b' boolean
  std::string Text;
  double Number = 0;
  std::string NumberFormat;
};

struct TWorkbook {
  std::vector<std::string> SheetNames;
  // By sheet name and "row,column", both from 0.
  std::map<std::string, std::map<std::string, TWorkbookCell>> Cells;

  const TWorkbookCell& At(const std::string& sheet, int row, int column) const {
    static const TWorkbookCell none;
    const auto s = Cells.find(sheet);
    if (s == Cells.end()) return none;
    const auto c = s->second.find(std::to_string(row) + "," + std::to_string(column));
    return c == s->second.end() ? none : c->second;
  }
};

inline TWorkbook ReadWorkbook(const std::string& path) {
  const std::string program = R"(
import datetime, json, sys
import openpyxl
from openpyxl.utils.datetime import to_excel
book = openpyxl.load_workbook(sys.argv[1])
sheets = []
for sheet in book.worksheets:
    cells = []
    for row in sheet.iter_rows():
        for cell in row:
            v = cell.value
            if v is None:
                continue
            if isinstance(v, bool):
                kind = 'b'
            elif isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
                kind, v = 'n', to_excel(v)
            elif isinstance(v, (int, float)):
                kind = 'n'
            else:
                kind = 's'
            cells.append([cell.row - 1, cell.column - 1, kind, v, cell.number_format])
    sheets.append({'name': sheet.title, 'cells': cells})
print(json.dumps(sheets))
)";
  const rapidjson::Document sheets = ParsedOutput(RunPython(program, {path}));
  TWorkbook book;
  if (!sheets.IsArray()) return book;
  for (const auto& sheet : sheets.GetArray()) {
    const std::string name = sheet["name"].GetString();
    book.SheetNames.push_back(name);
    auto& cells = book.Cells[name];
    for (const auto& c : sheet["cells"].GetArray()) {
      TWorkbookCell cell;
      cell.Type = c[2].GetString()[0];
      if (cell.Type == 's') cell.Text = c[3].GetString();
      if (cell.Type == 'n') cell.Number = c[3].GetDouble();
      if (cell.Type == 'b') cell.Number = c[3].GetBool() ? 1 : 0;
      cell.NumberFormat = c[4].GetString();
      cells[std::to_string(c[0].GetInt()) + "," + std::to_string(c[1].GetInt())] = cell;
    }
  }
  return book;
}

}  // namespace lu_test
