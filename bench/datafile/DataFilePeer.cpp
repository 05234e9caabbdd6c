// Our side of the native data file comparison with DuckDB: makes a data set of ROWS records in
// ten columns of texts, writes it as DIR/data.lun and as tab-separated text DIR/data.csv for the
// other engine, prints one line per column ("column<TAB>name<TAB>bytes<TAB>MD5 of its texts
// joined by line feeds") for the other engine's results to be checked against, then "ready".
// Each command line on standard input is then answered with the milliseconds it took (wall
// clock: the reader's and the writer's threads of the native file run beside this one, on the cores
// the program is given):
//   "reopen"  reads DIR/data.lun into a new data set as the product reads a native data file,
//             through the table's loading entry (TVisualizationDataSet::LoadData);
//   "first"   reads DIR/data.csv through the text source into a new data set, through the
//             same entry, every column kept as text;
//   "save"    writes the data set made last to DIR/again.lun (read back untimed).
// Every result is compared with the data made, record by record, outside the timer; a load that
// fails or a difference ends the program with a message. No data cache takes part: every load
// reads its file.
//
//   data_file_peer DIR [ROWS]

#include "datasources/UDatasourceFile.h"
#include "datasources/UDatasourceText.h"
#include "dcpcrypt/DCPmd5.h"
#include "export/UDataSetExport.h"
#include "tables/UVisualizationDataSet.h"
#include "text/UStringRoutines.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace DudizezAzevoz;

template <typename Work>
double Milliseconds(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The columns of an event log: identifiers, a few categories, time stamps, amounts and texts,
// from one distinct value per record down to two.
std::unique_ptr<TVisualizationDataSet> MakeDataSet(int32_t rows) {
  static const char* const activities[] = {"Create order", "Approve", "Reject", "Ship",  "Invoice",
                                           "Pay",          "Remind",  "Cancel", "Check", "Return"};
  auto ds = std::make_unique<TVisualizationDataSet>();
  std::string text;
  const auto fill = [&](const char* name, auto&& textOf) {
    ds->AddColumn(name)->Values.FillValues(1 << 20, rows, [&](int32_t r) {
      text.clear();
      textOf(static_cast<uint32_t>(r), text);
      return std::string_view(text);
    });
  };
  fill("EventId", [](uint32_t r, std::string& t) { t = std::to_string(r + 1000000000u); });
  fill("CaseId", [](uint32_t r, std::string& t) { t = "C" + std::to_string(r / 8); });
  fill("Activity", [](uint32_t r, std::string& t) { t = activities[(r * 7 + r / 8) % 10]; });
  fill("Timestamp", [](uint32_t r, std::string& t) {
    const uint32_t s = r * 37;
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "2024-%02u-%02u %02u:%02u:%02u", 1 + s / 2419200 % 12, 1 + s / 86400 % 28,
                  s / 3600 % 24, s / 60 % 60, s % 60);
    t = buffer;
  });
  fill("Resource", [](uint32_t r, std::string& t) { t = "user" + std::to_string(r * 2654435761u % 500); });
  fill("Amount", [](uint32_t r, std::string& t) {
    const uint32_t cents = r * 7919u % 1000000;
    t = std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10);
  });
  fill("Country", [](uint32_t r, std::string& t) { t = "Country " + std::to_string(r / 8 * 40503u % 50); });
  fill("Flag", [](uint32_t r, std::string& t) { t = (r * 40503u >> 7) % 5 == 0 ? "true" : "false"; });
  fill("Product", [](uint32_t r, std::string& t) { t = "P-" + std::to_string(r * 2246822519u % 10000); });
  fill("Comment", [](uint32_t r, std::string& t) {
    const uint32_t k = r * 3266489917u % 1000;
    t = "Remark number " + std::to_string(k) + (k % 3 == 0 ? " needs a follow-up call" : " is fine");
  });
  ds->FRecordCount = rows;
  return ds;
}

class TNoRunContext : public IDataRunContext {
  std::string MailReportId() const override { return {}; }
  std::string OrganizationCode() const override { return {}; }
  std::string OrganizationName() const override { return {}; }
  std::string DataRunId() const override { return {}; }
};

// A native data file read as the product reads one (a table's cache, a native file source): through
// the table's loading entry, whose reader deciphers and inflates on threads of its own and checks the
// checksum at the end of the data.
std::unique_ptr<TVisualizationDataSet> Load(const std::string& dir, const std::string& name) {
  auto ds = std::make_unique<TVisualizationDataSet>();
  TDatasourceNativeFile source;
  source.SetFilename(name);
  if (!ds->LoadData(TNoRunContext(), dir, source, "data")) ds.reset();
  return ds;
}

// The first load: data.csv (tab-separated, as the export writes it) through the text source.
std::unique_ptr<TVisualizationDataSet> FirstLoad(const std::string& dir) {
  auto ds = std::make_unique<TVisualizationDataSet>();
  TDatasourceText source;
  source.SetFilename("data.csv");
  source.Delimiter = '\t';
  source.QuoteChar = '"';
  if (!ds->LoadData(TNoRunContext(), dir, source, "data")) ds.reset();
  return ds;
}

// The check of every result: the same columns in the same order, and every record's text the same.
bool SameData(const TVisualizationDataSet& a, const TVisualizationDataSet& b) {
  if (a.FRecordCount != b.FRecordCount || a.FColumns.size() != b.FColumns.size()) return false;
  for (size_t c = 0; c < a.FColumns.size(); ++c) {
    const TAttributeValues& x = a.FColumns[c]->Values;
    const TAttributeValues& y = b.FColumns[c]->Values;
    if (a.FColumns[c]->Name != b.FColumns[c]->Name) return false;
    for (int32_t r = 0; r < a.FRecordCount; ++r) {
      if (x.ValueString(r) != y.ValueString(r)) return false;
    }
  }
  return true;
}

// A column's total bytes and the MD5 of its texts joined by line feeds, for the other engine's
// results to be checked against.
std::string ColumnFigures(const TDataSetColumn& column, int32_t rows) {
  DCPmd5::TDCP_md5 md5;
  md5.Init();
  std::string buffer;
  uint64_t bytes = 0;
  for (int32_t r = 0; r < rows; ++r) {
    if (r > 0) buffer += '\n';
    const std::string_view text = column.Values.ValueString(r);
    buffer += text;
    bytes += text.size();
    if (buffer.size() >= (1 << 20)) {
      md5.Update(buffer.data(), static_cast<uint32_t>(buffer.size()));
      buffer.clear();
    }
  }
  md5.Update(buffer.data(), static_cast<uint32_t>(buffer.size()));
  uint8_t digest[16];
  md5.Final(digest);
  std::string hex = BytesToHex(digest, sizeof digest);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return column.Name + "\t" + std::to_string(bytes) + "\t" + hex;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [ROWS]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const auto rows = static_cast<int32_t>(argc > 2 ? std::atol(argv[2]) : 10000000);
  const std::unique_ptr<TVisualizationDataSet> reference = MakeDataSet(rows);
  reference->SaveNativeFile(dir + "/data.lun");
  reference->ExportToFile(dir + "/data.csv");
  for (const auto& column : reference->FColumns) std::cout << "column\t" << ColumnFigures(*column, rows) << "\n";
  std::cout << "ready" << std::endl;
  std::unique_ptr<TVisualizationDataSet> ds;
  std::string command;
  while (std::getline(std::cin, command)) {
    double ms = -1;
    if (command == "reopen") {
      ds.reset();
      ms = Milliseconds([&] { ds = Load(dir, "data.lun"); });
    } else if (command == "first") {
      ds.reset();
      ms = Milliseconds([&] { ds = FirstLoad(dir); });
    } else if (command == "save" && ds) {
      ms = Milliseconds([&] { ds->SaveNativeFile(dir + "/again.lun"); });
      ds = Load(dir, "again.lun");
    } else {
      std::fprintf(stderr, "%s: not a command here\n", command.c_str());
      return 1;
    }
    // A load that failed has logged why and left no data set: that is a failed result too.
    if (!ds) {
      std::fprintf(stderr, "%s: the file did not load\n", command.c_str());
      return 1;
    }
    if (!SameData(*ds, *reference)) {
      std::fprintf(stderr, "%s: the data differ from the data saved\n", command.c_str());
      return 1;
    }
    std::cout << ms << std::endl;
  }
  return 0;
}
