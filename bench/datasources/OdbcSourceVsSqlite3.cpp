// Loads N rows of a SQLite file through the ODBC source (SQLite ODBC driver) beside the sqlite3
// tool exporting the same rows to CSV (started without a shell, its output sent to the file), a round
// of each alternating in the same run; prints each round, each side's best and median, and the ratio:
// the median of the paired rounds' ratios with their min and max. Every loaded cell is checked against
// the tool's CSV.
//   build/bench/odbc_source_peer [--rows N] [--runs N]

#include "datasources/UDatasourceFactory.h"
#include "service/UCommandLineParams.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs sqlite3 -csv DB QUERY with its standard output written to csv; true when it ended well.
bool ExportCsv(const std::string& db, const std::string& query, const std::string& csv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, csv.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::string tool = "sqlite3", mode = "-csv", file = db, sql = query;
  char* args[] = {tool.data(), mode.data(), file.data(), sql.data(), nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "sqlite3", &actions, nullptr, args, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double Median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  const size_t m = figures.size() / 2;
  return figures.size() % 2 ? figures[m] : (figures[m - 1] + figures[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int64_t rows = 1000000;
  int runs = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--rows") rows = std::atoll(argv[i + 1]);
    if (name == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
  }
  SetUUIDSeed(FixedUUIDSeed());
  QTemporaryDir temp;
  const std::string db = temp.path().toStdString() + "/data.db";
  const std::string csv = temp.path().toStdString() + "/out.csv";
  MakeDatabase(db, rows);
  const std::string query = "SELECT id, amount, name, city FROM t ORDER BY id";
  std::vector<double> oursSeconds, peerSeconds, ratios;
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
    if (!ExportCsv(db, query, csv)) {
      std::cerr << "sqlite3 failed\n";
      return 1;
    }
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
    oursSeconds.push_back(ours);
    peerSeconds.push_back(peer);
    ratios.push_back(ours / peer);
    std::printf("run %d: ODBC source %.3f s, sqlite3 CSV export %.3f s, ratio %.2f\n", run + 1, ours, peer, ours / peer);
  }
  const double best = *std::min_element(oursSeconds.begin(), oursSeconds.end());
  std::printf("ODBC source best %.3f s (%.2f M rows/s), median %.3f s; sqlite3 best %.3f s, median %.3f s; "
              "ratio %.2f [%.2f-%.2f] (median of the paired rounds [min-max])\n",
              best, static_cast<double>(rows) / best / 1e6, Median(oursSeconds),
              *std::min_element(peerSeconds.begin(), peerSeconds.end()), Median(peerSeconds), Median(ratios),
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  return 0;
}
