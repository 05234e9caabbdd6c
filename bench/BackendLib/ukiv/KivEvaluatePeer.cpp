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

#include "BackendLib/ukiv/KivPeer.h"

#include "uid/UUID.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace DudizezAzevoz::KivPeer;

// A text expression sums the lengths of its texts, and SqlText is the text itself, against which every
// record's text is checked.
const TExpression Expressions[] = {
    {"{A} + {B} * 2", "a + b * 2", TResultKind::Number, nullptr},
    {"{X} * 1.1 + {Y}", "x * 1.1 + y", TResultKind::Number, nullptr},
    {"if({A} > 5, {X}, {Y})", "CASE WHEN a > 5 THEN x ELSE y END", TResultKind::Number, nullptr},
    {"case({A} mod 4, 0, 'a', 1, 'b', 'c')", "length(CASE a % 4 WHEN 0 THEN 'a' WHEN 1 THEN 'b' ELSE 'c' END)",
     TResultKind::TextLength, "CASE a % 4 WHEN 0 THEN 'a' WHEN 1 THEN 'b' ELSE 'c' END"},
    // Two attribute references and nothing else: the cost of reading values at a node.
    {"{A} + {B}", "a + b", TResultKind::Number, nullptr},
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

TSqlite SqliteTable(const TColumns& c) {
  return KivPeer::SqliteTable("CREATE TABLE t(a INTEGER, b INTEGER, x REAL, y REAL)", "INSERT INTO t VALUES (?, ?, ?, ?)",
                              static_cast<int32_t>(c.A.size()), [&c](sqlite3_stmt* insert, int32_t r) {
                                const size_t i = static_cast<size_t>(r);
                                sqlite3_bind_int(insert, 1, c.A[i]);
                                sqlite3_bind_int(insert, 2, c.B[i]);
                                sqlite3_bind_double(insert, 3, c.X[i]);
                                sqlite3_bind_double(insert, 4, c.Y[i]);
                              });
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

}  // namespace

int main(int argc, char** argv) {
  SetUUIDSeed(FixedUUIDSeed());
  const TOptions options = ParseOptions(
      argc, argv, {{1000000, 10000000}, {0, 1, 2, 3, 4}, 5, {}}, std::size(Expressions), true,
      "usage: kiv_evaluate_peer [--records 1000000,10000000] [--rounds 5] [--expressions 0,1,2,3,4] [--csv STEM]");
  const std::string& csv = options.Csv;
  PrintHeader();
  for (const int32_t records : options.Sizes) {
    const TColumns columns = MakeColumns(records);
    if (!csv.empty()) WriteCsv(csv + "." + std::to_string(records) + ".csv", columns);
    TFixture fixture(records);
    fixture.AddAttribute("A", adtInteger, Texts(columns.A));
    fixture.AddAttribute("B", adtInteger, Texts(columns.B));
    fixture.AddAttribute("X", adtDouble, Texts(columns.X));
    fixture.AddAttribute("Y", adtDouble, Texts(columns.Y));
    const TSqlite db = SqliteTable(columns);
    std::vector<std::string> results(csv.empty() ? 0 : static_cast<size_t>(records));
    std::string json;
    for (const size_t e : options.Expressions) {
      const TRounds figures =
          Measure(Expressions[e], fixture, db.get(), options.Rounds, csv.empty() ? nullptr : &results);
      json += std::string(json.empty() ? "" : ",\n") + "{\"expression\":" + std::to_string(e) + ",\"sum\":" +
              Exact(figures.Sum) + ",\"seconds\":" + Numbers(figures.Ours) + "}";
    }
    if (!csv.empty()) {
      WriteResults(csv + "." + std::to_string(records) + ".results.csv", results, options.Expressions);
      std::ofstream(csv + "." + std::to_string(records) + ".rounds.json") << "[" << json << "]\n";
    }
  }
  return 0;
}
