// Our side of the CSV load comparison with DuckDB. "write" makes DIR/data.csv, ROWS records in
// ten columns (comma-separated, a header row, the comment column in double quotes), and
// DIR/figures.tsv with one line per column ("column<TAB>name<TAB>distinct texts<TAB>MD5 of its
// texts joined by line feeds"), for the other engine's results to be checked against. Without
// "write", a fresh process (so that the making leaves nothing in its memory) prints the figures,
// then "ready"; each "load" line on standard input then loads the file into a new data set the way a table does (the text
// source through TVisualizationDataSet::LoadData, then the type detection of every column), on
// this thread only, and answers
//   "<ms><TAB><peak bytes><TAB><column bytes><TAB><types>"
// with the peak growth of the resident memory during the load, the bytes the loaded columns
// hold (unique texts, their positions and the packed indexes) and each column's detected type.
// Every load is compared with the data written, column by column, outside the timer; a
// difference ends the program with a message.
//
//   text_source_peer write DIR [ROWS]
//   text_source_peer DIR

#include "ProcessStatus.h"
#include "datasources/UDatasourceText.h"
#include "dcpcrypt/DCPmd5.h"
#include "tables/UVisualizationDataSet.h"
#include "text/UStringRoutines.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr size_t Columns = 10;
const char* const Names[Columns] = {"EventId",  "CaseId",  "Activity", "Timestamp", "Resource",
                                    "Amount",   "Country", "Flag",     "Product",   "Comment"};

// Record r's text of column c: identifiers, categories, time stamps, amounts, booleans and
// texts, from one distinct value per record down to two.
void TextOf(size_t c, uint32_t r, std::string& t) {
  static const char* const activities[] = {"Create order", "Approve", "Reject", "Ship",  "Invoice",
                                           "Pay",          "Remind",  "Cancel", "Check", "Return"};
  char buffer[64];
  switch (c) {
    case 0:
      t = std::to_string(r + 1000000000u);
      return;
    case 1:
      t = "C" + std::to_string(r / 8);
      return;
    case 2:
      t = activities[(r * 7 + r / 8) % 10];
      return;
    case 3: {
      const uint32_t s = r * 37;
      std::snprintf(buffer, sizeof buffer, "2024-%02u-%02u %02u:%02u:%02u", 1 + s / 2419200 % 12, 1 + s / 86400 % 28,
                    s / 3600 % 24, s / 60 % 60, s % 60);
      t = buffer;
      return;
    }
    case 4:
      t = "user" + std::to_string(r * 2654435761u % 500);
      return;
    case 5: {
      const uint32_t cents = r * 7919u % 1000000;
      std::snprintf(buffer, sizeof buffer, "%u.%02u", cents / 100, cents % 100);
      t = buffer;
      return;
    }
    case 6:
      t = "Country " + std::to_string(r / 8 * 40503u % 50);
      return;
    case 7:
      t = (r * 40503u >> 7) % 5 == 0 ? "true" : "false";
      return;
    case 8:
      t = "P-" + std::to_string(r * 2246822519u % 10000);
      return;
    default: {
      const uint32_t k = r * 3266489917u % 1000;
      t = "Remark number " + std::to_string(k) + (k % 3 == 0 ? ", needs a follow-up call" : " is fine");
      return;
    }
  }
}

std::string Hex(DCPmd5::TDCP_md5& md5) {
  uint8_t digest[16];
  md5.Final(digest);
  std::string hex = BytesToHex(digest, sizeof digest);
  for (char& ch : hex) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return hex;
}

// Joins texts by line feeds into an MD5 in large pieces.
class TJoinedMd5 {
 public:
  TJoinedMd5() { FMd5.Init(); }
  void Add(std::string_view text) {
    if (FAny) FBuffer += '\n';
    FAny = true;
    FBuffer += text;
    if (FBuffer.size() >= (1 << 20)) Flush();
  }
  std::string Finish() {
    Flush();
    return Hex(FMd5);
  }

 private:
  void Flush() {
    FMd5.Update(FBuffer.data(), static_cast<uint32_t>(FBuffer.size()));
    FBuffer.clear();
  }
  DCPmd5::TDCP_md5 FMd5;
  std::string FBuffer;
  bool FAny = false;
};

struct TColumnFigures {
  uint64_t Distinct = 0;
  std::string Md5;
};

// Writes the file and returns what each column holds.
std::vector<TColumnFigures> WriteCsv(const std::string& path, uint32_t rows) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (size_t c = 0; c < Columns; ++c) line += std::string(c ? "," : "") + Names[c];
  out << line << '\n';
  std::vector<TJoinedMd5> md5(Columns);
  // Distinct texts counted by 64-bit hashes: a collision among ten million is unlikely enough.
  std::vector<std::unordered_set<uint64_t>> distinct(Columns);
  std::string text;
  std::string block;
  for (uint32_t r = 0; r < rows; ++r) {
    for (size_t c = 0; c < Columns; ++c) {
      TextOf(c, r, text);
      md5[c].Add(text);
      // The identifiers are distinct by construction; counting them would only cost memory.
      if (c != 0 && c != 1) distinct[c].insert(std::hash<std::string>()(text));
      if (c) block += ',';
      if (c == Columns - 1) {
        block += '"' + text + '"';
      } else {
        block += text;
      }
    }
    block += '\n';
    if (block.size() >= (1 << 20)) {
      out << block;
      block.clear();
    }
  }
  out << block;
  std::vector<TColumnFigures> figures(Columns);
  for (size_t c = 0; c < Columns; ++c) {
    figures[c].Md5 = md5[c].Finish();
    figures[c].Distinct = c == 0 ? rows : c == 1 ? (rows + 7) / 8 : distinct[c].size();
  }
  return figures;
}

using bench::ResetPeak;
using bench::StatusBytes;

class TNoRunContext : public IDataRunContext {
  std::string MailReportId() const override { return {}; }
  std::string OrganizationCode() const override { return {}; }
  std::string OrganizationName() const override { return {}; }
  std::string DataRunId() const override { return {}; }
};

uint64_t ColumnBytes(const TVisualizationDataSet& ds) {
  uint64_t bytes = 0;
  for (const auto& column : ds.FColumns) {
    const TMemoryMappedStrings& unique = column->Values.UniqueValues();
    bytes += unique.Chars.size() + unique.Positions.size() * sizeof(uint64_t) + column->Values.FValueIndexes.PackedBytes();
  }
  return bytes;
}

bool SameAsWritten(const TVisualizationDataSet& ds, const std::vector<TColumnFigures>& figures, uint32_t rows) {
  if (ds.FRecordCount != static_cast<int32_t>(rows) || ds.FColumns.size() != Columns) return false;
  for (size_t c = 0; c < Columns; ++c) {
    const TAttributeValues& values = ds.FColumns[c]->Values;
    if (ds.FColumns[c]->Name != Names[c] || static_cast<uint64_t>(values.UniqueCount()) != figures[c].Distinct) return false;
    TJoinedMd5 md5;
    for (int32_t r = 0; r < ds.FRecordCount; ++r) md5.Add(values.ValueString(r));
    if (md5.Finish() != figures[c].Md5) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const bool write = argc > 1 && std::string(argv[1]) == "write";
  if (argc < 2 + (write ? 1 : 0)) {
    std::fprintf(stderr, "usage: %s write DIR [ROWS] | %s DIR\n", argv[0], argv[0]);
    return 2;
  }
  const std::string dir = argv[write ? 2 : 1];
  if (write) {
    const auto rows = static_cast<uint32_t>(argc > 3 ? std::atol(argv[3]) : 10000000);
    const std::vector<TColumnFigures> figures = WriteCsv(dir + "/data.csv", rows);
    std::ofstream out(dir + "/figures.tsv");
    out << "rows\t" << rows << "\n";
    for (size_t c = 0; c < Columns; ++c) {
      out << "column\t" << Names[c] << "\t" << figures[c].Distinct << "\t" << figures[c].Md5 << "\n";
    }
    return 0;
  }
  std::ifstream in(dir + "/figures.tsv");
  std::string tag;
  uint32_t rows = 0;
  in >> tag >> rows;
  std::vector<TColumnFigures> figures(Columns);
  for (size_t c = 0; c < Columns; ++c) {
    std::string name;
    in >> tag >> name >> figures[c].Distinct >> figures[c].Md5;
    std::cout << "column\t" << name << "\t" << figures[c].Distinct << "\t" << figures[c].Md5 << "\n";
  }
  std::cout << "ready" << std::endl;
  std::string command;
  while (std::getline(std::cin, command)) {
    if (command != "load") {
      std::cout << "-1" << std::endl;
      continue;
    }
    malloc_trim(0);
    auto ds = std::make_unique<TVisualizationDataSet>();
    TDatasourceText source;
    source.SetFilename("data.csv");
    source.Delimiter = ',';
    source.QuoteChar = '"';
    ResetPeak();
    const uint64_t before = StatusBytes("VmRSS:");
    const auto start = std::chrono::steady_clock::now();
    const bool loaded = ds->LoadData(TNoRunContext(), dir, source, "T");
    for (const auto& column : ds->FColumns) column->DetectType();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const uint64_t peak = StatusBytes("VmHWM:");
    if (!loaded || !SameAsWritten(*ds, figures, rows)) {
      std::fprintf(stderr, "load: the data differ from the data written\n");
      return 1;
    }
    std::string types;
    for (const auto& column : ds->FColumns) {
      types += std::string(types.empty() ? "" : ",") + std::to_string(column->DataType.ToInt());
    }
    std::cout << ms << "\t" << (peak > before ? peak - before : 0) << "\t" << ColumnBytes(*ds) << "\t" << types
              << std::endl;
  }
  return 0;
}
