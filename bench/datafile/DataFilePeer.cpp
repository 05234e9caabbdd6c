// Our side of the native data file comparison with DuckDB: makes a data set of ROWS records in
// ten columns of texts, writes it as DIR/data.lun and as tab-separated text DIR/data.csv for the
// other engine, prints "ready", and then answers each command line on standard input with the
// milliseconds it took: "load" reads DIR/data.lun into a new data set, "save" writes the data set
// read last to DIR/again.lun. Both on this thread only.
//
//   data_file_peer DIR [ROWS]

#include "UFileStreams.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UVisualizationDataSet.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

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

std::unique_ptr<TVisualizationDataSet> Load(const std::string& path) {
  auto ds = std::make_unique<TVisualizationDataSet>();
  TEncryptedCompressedStreamReader reader(std::make_unique<TFileStream>(path, fmOpenRead), "");
  ds->tofromNativeStream(TLoadSave(lseLoadBinary, TVersionSet(-1, {}), TVersionSet(-1, {})), reader);
  return ds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [ROWS]\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  const auto rows = static_cast<int32_t>(argc > 2 ? std::atol(argv[2]) : 10000000);
  std::unique_ptr<TVisualizationDataSet> ds = MakeDataSet(rows);
  ds->SaveNativeFile(dir + "/data.lun");
  ds->ExportToFile(dir + "/data.csv");
  std::cout << "ready" << std::endl;
  std::string command;
  while (std::getline(std::cin, command)) {
    double ms = -1;
    if (command == "load") {
      ds.reset();
      ms = Milliseconds([&] { ds = Load(dir + "/data.lun"); });
      if (ds->FRecordCount != rows || ds->FColumns.size() != 10) {
        std::fprintf(stderr, "read back %d records in %zu columns\n", ds->FRecordCount, ds->FColumns.size());
        return 1;
      }
    } else if (command == "save") {
      ms = Milliseconds([&] { ds->SaveNativeFile(dir + "/again.lun"); });
    }
    std::cout << ms << std::endl;
  }
  return 0;
}
