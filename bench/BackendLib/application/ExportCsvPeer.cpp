// Our side of bench/peer/export-csv-vs-duckdb.mjs: the "csv" export of a chart's records through
// HandleExportTask, which writes it whole into a temporary file, and the reply's stream of that file
// drained into a file as the pipe server would send it. Makes
// the table of export_workbook_bench with the records asked for, prints {"records": N, "file": path},
// then answers each "round" with the seconds of one export into that file.
//
//   export_csv_peer --records 10000000 --folder PATH

#include "BackendLib/application/ExportBenchApplication.h"
#include "BenchComputedRounds.h"
#include "peer/PeerProgram.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  using namespace DudizezAzevoz;
  int32_t records = 10000000;
  std::string folder;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--records") records = std::atoi(argv[i + 1]);
    else if (option == "--folder") folder = argv[i + 1];
    else bench::Fail("Unknown option " + option);
  }
  if (folder.empty()) bench::Fail("--folder is required");
  lu_bench::TExportBenchApplication application(records);
  bench::TComputedRounds computed(application.App);
  const TRequestParameters params = application.Request("csv");
  const TExportSession session;
  const std::string path = folder + "/ours.csv";
  std::cout << "{\"records\": " << records << ", \"file\": \"" << path << "\"}" << std::endl;
  std::vector<char> buffer(1 << 20);
  for (std::string command; std::getline(std::cin, command);) {
    if (command != "round") continue;
    computed.Begin();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<TStream> stream = HandleExportTask(params, application.App, *application.Writer, session)
                                          .TakeStream();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) bench::Fail("Cannot write " + path);
    for (int64_t n; (n = stream->Read(buffer.data(), buffer.size())) > 0;)
      if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), file) != static_cast<size_t>(n))
        bench::Fail("Short write to " + path);
    if (std::fclose(file) != 0) bench::Fail("Cannot close " + path);
    const double seconds = bench::Seconds(start);
    computed.End("an export");
    std::cout << seconds << std::endl;
  }
  return 0;
}
