// Evaluating four expressions per record over a fixture table of n records, beside SQLite computing
// SELECT sum(<the same expression>) over an in-memory table of the same data. Prints one line per
// expression and size: records per second of ours and of SQLite, the ratio of the times (ours over
// SQLite's) and our heap allocations per record. With --csv PATH it also writes the data, so that
// peer/kiv-evaluate-vs-duckdb.mjs runs DuckDB on it in the same run.
//
//   kiv_evaluate_peer [--records 1000000,10000000] [--csv PATH]

#include "SysUtils.h"
#include "application/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "tableitems/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <new>
#include <numeric>
#include <string>
#include <vector>

namespace {

std::atomic<uint64_t> Allocations{0};

}  // namespace

// Counts every allocation of the program, so that the evaluation loop's count can be read.
void* operator new(std::size_t size) {
  Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace DudizezAzevoz;

struct TExpression {
  const char* Kiv;
  const char* Sql;
  bool Text;
};

const TExpression Expressions[] = {
    {"A + B * 2", "a + b * 2", false},
    {"X * 1.1 + Y", "x * 1.1 + y", false},
    {"if(A > 5, X, Y)", "CASE WHEN a > 5 THEN x ELSE y END", false},
    {"case(A mod 4, 0, 'a', 1, 'b', 'c')", "length(CASE a % 4 WHEN 0 THEN 'a' WHEN 1 THEN 'b' ELSE 'c' END)", true},
};

// A table of a chosen record count.
struct TFixtureTable : TTable {
  int32_t Records = 0;
  TFixtureTable(std::string name, int32_t records) : Records(records) {
    FName = std::move(name);
    FUID = TUID::CreateUnique();
  }
  int32_t DataCount() const override { return Records; }
  std::string TypeName() const override { return "FixtureTable"; }
};

struct TColumns {
  std::vector<int32_t> A, B;
  std::vector<double> X, Y;
};

// The same data on every run: A and B in 0..99, X and Y with one decimal.
TColumns MakeColumns(int32_t records) {
  TColumns c;
  uint64_t state = 0x9E3779B97F4A7C15u;
  auto next = [&state](uint64_t n) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int32_t>((state >> 33) % n);
  };
  for (int32_t r = 0; r < records; ++r) {
    c.A.push_back(next(100));
    c.B.push_back(next(100));
    c.X.push_back(next(10000) / 10.0);
    c.Y.push_back(next(10000) / 10.0);
  }
  return c;
}

// Integers in decimal, the one-decimal numbers with their one decimal (which reads back exactly).
std::string Text(int32_t value) { return std::to_string(value); }
std::string Text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

template <class T>
std::vector<std::string> Texts(const std::vector<T>& values) {
  std::vector<std::string> texts;
  texts.reserve(values.size());
  for (const T value : values) texts.push_back(Text(value));
  return texts;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct TOurs {
  double Seconds = 0;
  double Sum = 0;
  double AllocationsPerRecord = 0;
};

TOurs EvaluateOurs(const TExpression& expression, TMultiDataSet& dataSet, TTable* table, const TTreeLevel& level) {
  const std::vector<TTable*> tables{table};
  TKiv kiv(TExpressionString(TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML), expression.Kiv),
           TDashboardItemOrSettings(), &StandardFormatSettings, &dataSet, &tables, nullptr, {}, DefaultLoadSave());
  if (!kiv.Errors.empty()) {
    std::fprintf(stderr, "%s: %s\n", expression.Kiv, kiv.Errors[0].Text.c_str());
    std::exit(1);
  }
  // The first evaluation types and optimizes; it is not timed.
  kiv.EvaluateAtNode(level.Node(0), false, &NoDependencyTracking);
  TOurs ours;
  const int32_t records = table->DataCount();
  const uint64_t allocationsBefore = Allocations.load();
  const auto start = std::chrono::steady_clock::now();
  for (int32_t r = 0; r < records; ++r) {
    kiv.EvaluateAtNode(level.Node(r), false, &NoDependencyTracking);
    const TKivVar& result = *kiv.FEvalOut;
    ours.Sum += expression.Text ? static_cast<double>(result.AsString(nullptr).size()) : result.AsDouble(nullptr);
  }
  ours.Seconds = Seconds(start);
  ours.AllocationsPerRecord = static_cast<double>(Allocations.load() - allocationsBefore) / records;
  return ours;
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
}

sqlite3* SqliteTable(const TColumns& c) {
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  Check(sqlite3_exec(db, "CREATE TABLE t(a INTEGER, b INTEGER, x REAL, y REAL); BEGIN", nullptr, nullptr, nullptr), db);
  sqlite3_stmt* insert = nullptr;
  Check(sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?, ?, ?, ?)", -1, &insert, nullptr), db);
  for (size_t r = 0; r < c.A.size(); ++r) {
    sqlite3_bind_int(insert, 1, c.A[r]);
    sqlite3_bind_int(insert, 2, c.B[r]);
    sqlite3_bind_double(insert, 3, c.X[r]);
    sqlite3_bind_double(insert, 4, c.Y[r]);
    Check(sqlite3_step(insert), db);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
  return db;
}

std::pair<double, double> EvaluateSqlite(sqlite3* db, const TExpression& expression) {
  std::string query = "SELECT sum(";
  query += expression.Sql;
  query += ") FROM t";
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), db);
  const auto start = std::chrono::steady_clock::now();
  Check(sqlite3_step(statement), db);
  const double sum = sqlite3_column_double(statement, 0);
  const double seconds = Seconds(start);
  sqlite3_finalize(statement);
  return {seconds, sum};
}

void WriteCsv(const std::string& path, const TColumns& c) {
  std::ofstream out(path);
  out << "a,b,x,y\n";
  for (size_t r = 0; r < c.A.size(); ++r)
    out << c.A[r] << ',' << c.B[r] << ',' << Text(c.X[r]) << ',' << Text(c.Y[r]) << '\n';
}

}  // namespace

int main(int argc, char** argv) {
  SetUUIDSeed(FixedUUIDSeed());
  std::vector<int32_t> sizes{1000000, 10000000};
  std::string csv;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      sizes.clear();
      std::string list = argv[i + 1];
      for (size_t from = 0; from <= list.size();) {
        const size_t comma = std::min(list.find(',', from), list.size());
        sizes.push_back(std::stoi(list.substr(from, comma - from)));
        from = comma + 1;
      }
    } else if (name == "--csv") {
      csv = argv[i + 1];
    }
  }
  std::printf("%-36s %10s %14s %14s %10s %12s\n", "expression", "records", "ours rec/s", "SQLite rec/s", "ours/SQLite",
              "allocs/rec");
  for (const int32_t records : sizes) {
    const TColumns columns = MakeColumns(records);
    if (!csv.empty()) WriteCsv(csv + "." + std::to_string(records) + ".csv", columns);
    TApplication app(nullptr);
    app.Opened = true;
    TMultiDataSet& dataSet = app.MultiDataSet();
    TTable* table = dataSet.AddTableWithoutNode(std::make_unique<TFixtureTable>("T", records), true);
    table->AddAttribute(std::make_unique<TAttributePlain>(nullptr, "A", adtInteger, Texts(columns.A)), false, false);
    table->AddAttribute(std::make_unique<TAttributePlain>(nullptr, "B", adtInteger, Texts(columns.B)), false, false);
    table->AddAttribute(std::make_unique<TAttributePlain>(nullptr, "X", adtDouble, Texts(columns.X)), false, false);
    table->AddAttribute(std::make_unique<TAttributePlain>(nullptr, "Y", adtDouble, Texts(columns.Y)), false, false);
    std::vector<int32_t> all(static_cast<size_t>(records));
    std::iota(all.begin(), all.end(), 0);
    const TTreeLevel level = TTreeLevel::OfRecords(std::move(all));
    sqlite3* db = SqliteTable(columns);
    for (const TExpression& expression : Expressions) {
      const TOurs ours = EvaluateOurs(expression, dataSet, table, level);
      const auto [sqliteSeconds, sqliteSum] = EvaluateSqlite(db, expression);
      if (std::abs(ours.Sum - sqliteSum) > 1e-6 * std::max(1.0, std::abs(sqliteSum)))
        std::fprintf(stderr, "%s: sums differ, %.6f and %.6f\n", expression.Kiv, ours.Sum, sqliteSum);
      std::printf("%-36s %10d %14.0f %14.0f %10.2f %12.2f\n", expression.Kiv, records, records / ours.Seconds,
                  records / sqliteSeconds, ours.Seconds / sqliteSeconds, ours.AllocationsPerRecord);
      std::fflush(stdout);
    }
    sqlite3_close(db);
  }
  return 0;
}
