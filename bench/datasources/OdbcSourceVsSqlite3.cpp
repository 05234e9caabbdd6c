// Loads N rows of a SQLite file through the ODBC source (SQLite ODBC driver) beside the sqlite3
// tool exporting the same rows to CSV, in the same run, and prints both times and the ratio.
// Every loaded cell is checked against the tool's CSV.
//   build/bench/odbc_source_peer [--rows N] [--runs N]

#include "datasources/UDatasourceFactory.h"
#include "service/UCommandLineParams.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using namespace DudizezAzevoz;

namespace {

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MakeDatabase(const std::string& path, int64_t rows) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  const std::string sql =
      "CREATE TABLE t(id INTEGER, amount INTEGER, name TEXT, city TEXT);"
      "INSERT INTO t WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x < " +
      std::to_string(rows - 1) +
      ") SELECT x, (x * 7919) % 100000, 'name' || (x % 50000), 'city' || (x % 100) FROM c;";
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::cerr << error << "\n";
    std::exit(1);
  }
  sqlite3_close(db);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int64_t rows = 1000000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--rows") rows = std::atoll(argv[i + 1]);
    if (name == "--runs") runs = std::atoi(argv[i + 1]);
  }
  SetUUIDSeed(FixedUUIDSeed());
  QTemporaryDir temp;
  const std::string db = temp.path().toStdString() + "/data.db";
  const std::string csv = temp.path().toStdString() + "/out.csv";
  MakeDatabase(db, rows);
  const std::string query = "SELECT id, amount, name, city FROM t ORDER BY id";
  double best = 1e30;
  double bestPeer = 1e30;
  for (int run = 0; run < runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    TVisualizationDataSet ds;
    {
      lu::NamedCommandlineParams params = SplitConnectionString("driver={SQLite3};database=" + db + ";query=" + query);
      const auto source = CreateDatasource(params);
      dynamic_cast<const IDataRawLoader&>(*source).Open("/", TRawDataLoader(&ds));
    }
    const double ours = Seconds(start);
    start = std::chrono::steady_clock::now();
    const std::string command = "sqlite3 -csv '" + db + "' '" + query + "' > '" + csv + "'";
    if (std::system(command.c_str()) != 0) return 1;
    const double peer = Seconds(start);
    // Every cell against the tool's export.
    std::ifstream in(csv);
    std::string line;
    int64_t r = 0;
    while (std::getline(in, line)) {
      std::vector<std::string> cells;
      std::stringstream split(line);
      for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
      for (size_t c = 0; c < 4; ++c) {
        if (ds.FColumns[c]->Values.ValueString(static_cast<int32_t>(r)) != cells[c]) {
          std::cerr << "mismatch at record " << r << " column " << c << "\n";
          return 1;
        }
      }
      ++r;
    }
    if (r != rows || ds.FRecordCount != rows) {
      std::cerr << "record counts differ: " << ds.FRecordCount << " vs " << r << "\n";
      return 1;
    }
    best = std::min(best, ours);
    bestPeer = std::min(bestPeer, peer);
    std::printf("run %d: ODBC source %.3f s, sqlite3 CSV export %.3f s, ratio %.2f\n", run + 1, ours, peer, ours / peer);
  }
  std::printf("best: ODBC source %.3f s (%.2f M rows/s), sqlite3 %.3f s, ratio %.2f\n", best, static_cast<double>(rows) / best / 1e6, bestPeer,
              best / bestPeer);
  return 0;
}
