// Evaluating five expressions per record over a fixture table of n records through TKiv::EvaluateAtNode,
// beside SQLite computing SELECT sum(<the same expression>) over an in-memory table of the same data.
// Both sum the per-record results inside their timers. Before the timed rounds each side runs once
// untimed, and that run checks every per-record result of ours against SQLite's SELECT <expression>
// (texts for the text expression, exact numbers otherwise); each timed round checks the sums. Rounds
// alternate ours and SQLite's; the ratio (our time over SQLite's) is the median over the paired rounds,
// with min and max. Allocations per record are counted over our timed rounds.
// With --csv STEM it also writes the data (STEM.<n>.csv), our per-record results (STEM.<n>.results.csv)
// and our sums and round times (STEM.<n>.rounds.json), so that peer/kiv-evaluate-vs-duckdb.mjs checks and
// times DuckDB on the same data in the same run.
//
//   kiv_evaluate_peer [--records 1000000,10000000] [--rounds 5] [--expressions 0,1,2,3,4] [--csv STEM]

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

// Sql is what SQLite sums; a text expression sums the lengths of its texts, and SqlText is the text
// itself, against which every record's text is checked.
struct TExpression {
  const char* Kiv;
  const char* Sql;
  bool Text;
  const char* SqlText;
};

const TExpression Expressions[] = {
    {"A + B * 2", "a + b * 2", false, nullptr},
    {"X * 1.1 + Y", "x * 1.1 + y", false, nullptr},
    {"if(A > 5, X, Y)", "CASE WHEN a > 5 THEN x ELSE y END", false, nullptr},
    {"case(A mod 4, 0, 'a', 1, 'b', 'c')", "length(CASE a % 4 WHEN 0 THEN 'a' WHEN 1 THEN 'b' ELSE 'c' END)", true,
     "CASE a % 4 WHEN 0 THEN 'a' WHEN 1 THEN 'b' ELSE 'c' END"},
    // Two attribute references and nothing else: the cost of reading values at a node.
    {"A + B", "a + b", false, nullptr},
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

// A number in the shortest text that reads back exactly.
std::string Exact(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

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

// One compiled expression over the fixture level, typed and optimized by its first evaluation.
class TOurs {
 public:
  TOurs(const TExpression& expression, TMultiDataSet& dataSet, const std::vector<TTable*>& tables,
        const TTreeLevel& level)
      : FExpression(expression),
        FLevel(level),
        FKiv(TExpressionString(TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML), expression.Kiv),
             TDashboardItemOrSettings(), &StandardFormatSettings, &dataSet, &tables, nullptr, {}, DefaultLoadSave()) {
    if (!FKiv.Errors.empty()) Fail(std::string(expression.Kiv) + ": " + FKiv.Errors[0].Text);
    FKiv.EvaluateAtNode(level.Node(0), false, &NoDependencyTracking);
  }

  // The timed work: every record evaluated, its result summed as SQLite's sum() does.
  double Sum() {
    const int32_t records = FLevel.NodeCount();
    double sum = 0;
    for (int32_t r = 0; r < records; ++r) sum += Number(Evaluate(r));
    return sum;
  }

  const TKivVar& Evaluate(int32_t record) {
    FKiv.EvaluateAtNode(FLevel.Node(record), false, &NoDependencyTracking);
    if (!FKiv.Errors.empty()) Fail(std::string(FExpression.Kiv) + ": " + FKiv.Errors[0].Text);
    return *FKiv.FEvalOut;
  }

  int32_t RecordCount() const { return FLevel.NodeCount(); }

  double Number(const TKivVar& result) const {
    return FExpression.Text ? static_cast<double>(result.AsString(nullptr).size()) : result.AsDouble(nullptr);
  }

 private:
  const TExpression& FExpression;
  const TTreeLevel& FLevel;
  TKiv FKiv;
};

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(std::string("sqlite: ") + sqlite3_errmsg(db));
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

// SQLite's timed work, prepared once: SELECT sum(<expression>) FROM t.
class TSqliteSum {
 public:
  TSqliteSum(sqlite3* db, const TExpression& expression) : FDb(db) {
    const std::string query = std::string("SELECT sum(") + expression.Sql + ") FROM t";
    Check(sqlite3_prepare_v2(db, query.c_str(), -1, &FStatement, nullptr), db);
  }
  ~TSqliteSum() { sqlite3_finalize(FStatement); }
  TSqliteSum(const TSqliteSum&) = delete;
  TSqliteSum& operator=(const TSqliteSum&) = delete;

  double Sum() {
    Check(sqlite3_step(FStatement), FDb);
    const double sum = sqlite3_column_double(FStatement, 0);
    sqlite3_reset(FStatement);
    return sum;
  }

 private:
  sqlite3* FDb;
  sqlite3_stmt* FStatement = nullptr;
};

// The untimed run of ours: every record's result against SQLite's value of the expression for the
// record, written to results (when open) as the text DuckDB's check reads back exactly.
void CheckEveryRecord(TOurs& ours, sqlite3* db, const TExpression& expression, std::vector<std::string>* results) {
  const std::string query = std::string("SELECT ") + (expression.Text ? expression.SqlText : expression.Sql) +
                            " FROM t ORDER BY rowid";
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), db);
  int32_t record = 0;
  for (int rc = sqlite3_step(statement); rc == SQLITE_ROW; rc = sqlite3_step(statement), ++record) {
    const TKivVar& result = ours.Evaluate(record);
    std::string text;
    if (expression.Text) {
      text = result.AsString(nullptr);
      if (text != reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)))
        Fail(std::string(expression.Kiv) + ": record " + std::to_string(record) + " gives '" + text + "', SQLite '" +
             reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)) + "'");
    } else {
      const double value = result.AsDouble(nullptr);
      const double peer = sqlite3_column_double(statement, 0);
      if (result.Code < 0 || value != peer)
        Fail(std::string(expression.Kiv) + ": record " + std::to_string(record) + " gives " + Exact(value) +
             " (code " + std::to_string(result.Code) + "), SQLite " + Exact(peer));
      text = Exact(value);
    }
    if (results != nullptr) (*results)[static_cast<size_t>(record)] += "," + text;
  }
  sqlite3_finalize(statement);
  if (record != ours.RecordCount()) Fail(std::string(expression.Kiv) + ": SQLite gave another number of records");
}

void CheckSums(const TExpression& expression, double ours, double sqlite) {
  // SQLite's sum() compensates rounding, ours adds plainly: the sums agree to rounding only.
  if (std::abs(ours - sqlite) > 1e-9 * std::max(1.0, std::abs(sqlite)))
    Fail(std::string(expression.Kiv) + ": sums differ, " + Exact(ours) + " and " + Exact(sqlite));
}

double Median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  const size_t m = figures.size() / 2;
  return figures.size() % 2 == 1 ? figures[m] : (figures[m - 1] + figures[m]) / 2;
}

struct TRounds {
  double Sum = 0;
  std::vector<double> Ours, Sqlite, Ratios;
  double AllocationsPerRecord = 0;
};

TRounds TimedRounds(TOurs& ours, TSqliteSum& sqlite, const TExpression& expression, int32_t rounds) {
  TRounds result;
  uint64_t allocations = 0;
  for (int32_t round = 0; round < rounds; ++round) {
    const uint64_t before = Allocations.load();
    auto start = std::chrono::steady_clock::now();
    result.Sum = ours.Sum();
    result.Ours.push_back(Seconds(start));
    allocations += Allocations.load() - before;
    start = std::chrono::steady_clock::now();
    const double peerSum = sqlite.Sum();
    result.Sqlite.push_back(Seconds(start));
    CheckSums(expression, result.Sum, peerSum);
    result.Ratios.push_back(result.Ours.back() / result.Sqlite.back());
  }
  result.AllocationsPerRecord = static_cast<double>(allocations) / rounds / ours.RecordCount();
  return result;
}

void WriteCsv(const std::string& path, const TColumns& c) {
  std::ofstream out(path);
  out << "r,a,b,x,y\n";
  for (size_t r = 0; r < c.A.size(); ++r)
    out << r << ',' << c.A[r] << ',' << c.B[r] << ',' << Text(c.X[r]) << ',' << Text(c.Y[r]) << '\n';
}

void WriteResults(const std::string& path, const std::vector<std::string>& rows, const std::vector<size_t>& chosen) {
  std::ofstream out(path);
  out << "r";
  for (const size_t e : chosen) out << ",e" << e;
  out << '\n';
  for (size_t r = 0; r < rows.size(); ++r) out << r << rows[r] << '\n';
}

std::string Numbers(const std::vector<double>& figures) {
  std::string text;
  for (const double f : figures) text += (text.empty() ? "" : ",") + Exact(f);
  return "[" + text + "]";
}

std::vector<int32_t> List(const std::string& list) {
  std::vector<int32_t> numbers;
  for (size_t from = 0; from <= list.size();) {
    const size_t comma = std::min(list.find(',', from), list.size());
    numbers.push_back(std::stoi(list.substr(from, comma - from)));
    from = comma + 1;
  }
  return numbers;
}

}  // namespace

int main(int argc, char** argv) {
  SetUUIDSeed(FixedUUIDSeed());
  std::vector<int32_t> sizes{1000000, 10000000};
  std::vector<int32_t> chosenNumbers{0, 1, 2, 3, 4};
  int32_t rounds = 5;
  std::string csv;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      sizes = List(argv[i + 1]);
    } else if (name == "--rounds") {
      rounds = std::max(1, std::stoi(argv[i + 1]));
    } else if (name == "--expressions") {
      chosenNumbers = List(argv[i + 1]);
    } else if (name == "--csv") {
      csv = argv[i + 1];
    } else {
      Fail("usage: kiv_evaluate_peer [--records 1000000,10000000] [--rounds 5] [--expressions 0,1,2,3,4] [--csv STEM]");
    }
  }
  std::vector<size_t> chosen;
  for (const int32_t e : chosenNumbers) {
    if (e < 0 || static_cast<size_t>(e) >= std::size(Expressions)) Fail("no expression " + std::to_string(e));
    chosen.push_back(static_cast<size_t>(e));
  }
  std::printf("%-36s %10s %12s %12s %12s %10s %10s %10s\n", "expression", "records", "ours rec/s", "SQLite rec/s",
              "ours/SQLite", "min", "max", "allocs/rec");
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
    const std::vector<TTable*> tables{table};
    std::vector<int32_t> all(static_cast<size_t>(records));
    std::iota(all.begin(), all.end(), 0);
    const TTreeLevel level = TTreeLevel::OfRecords(std::move(all));
    sqlite3* db = SqliteTable(columns);
    std::vector<std::string> results(csv.empty() ? 0 : static_cast<size_t>(records));
    std::string json;
    for (const size_t e : chosen) {
      const TExpression& expression = Expressions[e];
      TOurs ours(expression, dataSet, tables, level);
      TSqliteSum sqlite(db, expression);
      CheckEveryRecord(ours, db, expression, csv.empty() ? nullptr : &results);
      CheckSums(expression, ours.Sum(), sqlite.Sum());
      const TRounds figures = TimedRounds(ours, sqlite, expression, rounds);
      std::printf("%-36s %10d %12.0f %12.0f %12.2f %10.2f %10.2f %10.2f\n", expression.Kiv, records,
                  records / Median(figures.Ours), records / Median(figures.Sqlite), Median(figures.Ratios),
                  *std::min_element(figures.Ratios.begin(), figures.Ratios.end()),
                  *std::max_element(figures.Ratios.begin(), figures.Ratios.end()), figures.AllocationsPerRecord);
      std::fflush(stdout);
      json += std::string(json.empty() ? "" : ",\n") + "{\"expression\":" + std::to_string(e) + ",\"sum\":" +
              Exact(figures.Sum) + ",\"seconds\":" + Numbers(figures.Ours) + "}";
    }
    if (!csv.empty()) {
      WriteResults(csv + "." + std::to_string(records) + ".results.csv", results, chosen);
      std::ofstream(csv + "." + std::to_string(records) + ".rounds.json") << "[" << json << "]\n";
    }
    sqlite3_close(db);
  }
  return 0;
}
