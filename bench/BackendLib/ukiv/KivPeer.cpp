/*
 * Compares our per-record evaluation of an expression with SQLite's and prints one row of speeds
 * once the results are found to agree. A caller fills a TFixture with attributes and a SQLite
 * table t with the same records in the same order, then hands both to Measure for each expression.
 * Measure compiles our side into a TOurs, prepares SQLite's side as a TSqliteSum, compares them
 * record by record and then by sum, and only then times them in turn. The replaced global
 * operators feed one counter, which the timed rounds read before and after our part. A failed
 * check ends the program through Fail, so no row appears for a result that differs.
 */
#include "BackendLib/ukiv/KivPeer.h"

#include "BenchPlainAttribute.h"
#include "attributes/UAttributePlain.h"
#include "model/UDependencyCallback.h"
#include "storage/arrays/UReleasedBlocks.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <numeric>

namespace {

// Constant-initialized, so allocations made while other static objects are still being constructed
// are already counted correctly.
std::atomic<uint64_t> Allocations{0};

}  // namespace

#if defined(LUMORA_BENCH_MIMALLOC)
#include <mimalloc.h>
#endif

namespace {

// Where the counted operators take their blocks: the program's pool, or, in the allocator variants
// of a benchmark, the C library's malloc or mimalloc.
#if defined(LUMORA_BENCH_MIMALLOC)
void* TakeOrNull(std::size_t size) noexcept { return mi_malloc(size); }
void Give(void* p) noexcept { mi_free(p); }
#elif defined(LUMORA_BENCH_SYSTEM)
// malloc(0) may return null, which Take would report as out of memory, so an empty request asks
// for one byte.
void* TakeOrNull(std::size_t size) noexcept { return std::malloc(size != 0 ? size : 1); }
void Give(void* p) noexcept { std::free(p); }
#else
void* TakeOrNull(std::size_t size) noexcept { return DudizezAzevoz::AllocateBlockOrNull(size); }
void* Take(std::size_t size) { return DudizezAzevoz::AllocateBlock(size); }
void Give(void* p) noexcept { DudizezAzevoz::ReleaseBlock(p); }
#endif

#if defined(LUMORA_BENCH_MIMALLOC) || defined(LUMORA_BENCH_SYSTEM)
// The throwing operator new must not return null, so a failed request becomes std::bad_alloc here.
// The pool brings its own throwing call and does not need this wrapper.
void* Take(std::size_t size) {
  void* block = TakeOrNull(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}
#endif

}  // namespace

// Counts every allocation of the program, so that the evaluation loop's count can be read; the
// blocks come from where the program's own operator new takes them. Every form is replaced here,
// so that the program's own operators are not linked beside these.
void* operator new(std::size_t size) {
  // Relaxed order is enough: the counter guards no other memory, only its own total has to be
  // right.
  Allocations.fetch_add(1, std::memory_order_relaxed);
  return Take(size);
}
// Forwards to the single-object form, which does the counting, so that an array is counted once
// and not twice.
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // Counted before the attempt, so a request that ends in null counts as well.
  Allocations.fetch_add(1, std::memory_order_relaxed);
  return TakeOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
void operator delete(void* p) noexcept { Give(p); }
void operator delete[](void* p) noexcept { Give(p); }
// The size is not needed to give a block back. Each delete form ends in Give, which must belong to
// the same allocator as Take and TakeOrNull.
void operator delete(void* p, std::size_t) noexcept { Give(p); }
void operator delete[](void* p, std::size_t) noexcept { Give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Give(p); }

namespace DudizezAzevoz::KivPeer {

namespace {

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

// The record numbers in order: 3 gives 0, 1, 2, and 0 gives an empty list.
std::vector<int32_t> AllRecords(int32_t records) {
  std::vector<int32_t> all(static_cast<size_t>(records));
  std::iota(all.begin(), all.end(), 0);
  return all;
}

// The tolerance is relative for large sums and absolute below 1: against a SQLite sum of 2,000,000
// a difference up to 0.002 passes, against 0.5 one up to 1e-9.
void CheckSums(const TExpression& expression, double ours, double sqlite) {
  // SQLite's sum() compensates rounding, ours adds plainly: the sums agree to rounding only.
  if (std::abs(ours - sqlite) > 1e-9 * std::max(1.0, std::abs(sqlite)))
    Fail(Label(expression) + ": sums differ, " + Exact(ours) + " and " + Exact(sqlite));
}

// SQLite's timed work, prepared once: SELECT sum(<expression>) FROM t.
class TSqliteSum {
 public:
  // The connection is borrowed and must stay open until the destructor has finalized the
  // statement.
  TSqliteSum(sqlite3* db, const TExpression& expression) : FDb(db) {
    const std::string query = std::string("SELECT sum(") + expression.Sql + ") FROM t";
    Check(sqlite3_prepare_v2(db, query.c_str(), -1, &FStatement, nullptr), db);
  }
  ~TSqliteSum() { sqlite3_finalize(FStatement); }
  // A copy would finalize the same statement a second time.
  TSqliteSum(const TSqliteSum&) = delete;
  TSqliteSum& operator=(const TSqliteSum&) = delete;

  // An aggregate without GROUP BY gives exactly one row, so one step does the whole work. The
  // value is read before the reset, which discards the row and readies the statement for the next
  // round. A null sum, as over an empty table, reads as 0.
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

// SQLite hands out a null pointer for an SQL null, so null and the empty text compare as equal
// here.
std::string Text(sqlite3_stmt* statement) {
  const unsigned char* text = sqlite3_column_text(statement, 0);
  return text == nullptr ? std::string() : reinterpret_cast<const char*>(text);
}

// The untimed run of ours: every record's result against SQLite's value of the expression for the
// record, written to results (when given) as the text DuckDB's check reads back exactly.
void CheckEveryRecord(TOurs& ours, sqlite3* db, const TExpression& expression, std::vector<std::string>* results) {
  const bool text = expression.Result == TResultKind::TextLength;
  // The rows are matched to our records by position alone, hence the order by rowid: SqliteTable
  // inserts record 0 first, then 1, and so on. For a text the text itself is selected, since equal
  // lengths would not prove equal contents.
  const std::string query = std::string("SELECT ") + (text ? expression.SqlText : expression.Sql) +
                            " FROM t ORDER BY rowid";
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), db);
  int32_t record = 0;
  // Any code other than SQLITE_ROW ends the loop, an error included; an error before the last row
  // then shows as a wrong record count below.
  for (int rc = sqlite3_step(statement); rc == SQLITE_ROW; rc = sqlite3_step(statement), ++record) {
    const TKivVar& result = ours.Evaluate(record);
    const std::string where = Label(expression) + ": record " + std::to_string(record) + " gives ";
    std::string value;
    if (text) {
      value = result.AsString(nullptr);
      if (value != Text(statement)) Fail(where + "'" + value + "', SQLite '" + Text(statement) + "'");
    } else {
      const double number = ours.Number(result);
      const double peer = sqlite3_column_double(statement, 0);
      // A match counts a null result as none; a number has no null on this data.
      const bool special = expression.Result == TResultKind::Number && result.Code < 0;
      // Single values must be exactly equal; the tolerance of CheckSums is meant for rounding that
      // builds up over many additions.
      if (special || number != peer)
        Fail(where + Exact(number) + " (code " + std::to_string(result.Code) + "), SQLite " + Exact(peer));
      value = Exact(number);
    }
    // The value is appended to what the record's entry already holds, so expressions measured one
    // after another build up a comma-separated line: "7" becomes "7,1.5". The vector must already
    // have an entry for each record.
    if (results != nullptr) (*results)[static_cast<size_t>(record)] += "," + value;
  }
  sqlite3_finalize(statement);
  if (record != ours.RecordCount()) Fail(Label(expression) + ": SQLite gave another number of records");
}

// Runs ours and SQLite's directly after one another in each round, so that a change in the
// machine's load tends to touch both halves of a ratio. The number of rounds must be at least 1,
// as the allocation figure is divided by it.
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
    // Checked after both timers have been read, so the comparison costs neither side time.
    CheckSums(expression, result.Sum, peerSum);
    // Seconds over seconds, so below 1 means that ours was faster: 0.02 s against 0.05 s gives
    // 0.4.
    result.Ratios.push_back(result.Ours.back() / result.Sqlite.back());
  }
  // Converted before dividing to keep fractions: 6000 allocations in 3 rounds of 1000 records give
  // 2 per record.
  result.AllocationsPerRecord = static_cast<double>(allocations) / rounds / ours.RecordCount();
  return result;
}

}  // namespace

std::string Label(const TExpression& expression) {
  std::string label = expression.Kiv;
  std::erase_if(label, [](char c) { return c == '{' || c == '}'; });
  return label;
}

// Callers rely on this not returning and go on without a check of their own. std::exit does not
// unwind the stack, so open statements and connections are left to the end of the process.
void Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(1);
}

uint64_t AllocationCount() { return Allocations.load(); }

// Seventeen significant digits are enough to restore any double: 0.1 gives 0.10000000000000001,
// while 2 stays 2. The longest such text, with sign and exponent, fits the buffer.
std::string Exact(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy, so sorting leaves the caller's rounds in their order. The list must not be empty.
// For 4, 1, 3, 2 the sorted middle pair is 2 and 3, which gives 2.5.
double Median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  const size_t m = figures.size() / 2;
  return figures.size() % 2 == 1 ? figures[m] : (figures[m - 1] + figures[m]) / 2;
}

// For "1,20" the first piece ends at the comma at 1, the second runs from 2 to the end at 4, and
// from becomes 5, which stops the loop. An empty piece, as after a trailing comma, makes std::stoi
// throw.
std::vector<int32_t> List(const std::string& list) {
  std::vector<int32_t> numbers;
  for (size_t from = 0; from <= list.size();) {
    const size_t comma = std::min(list.find(',', from), list.size());
    numbers.push_back(std::stoi(list.substr(from, comma - from)));
    from = comma + 1;
  }
  return numbers;
}

TOptions ParseOptions(int argc, char** argv, TOptions defaults, size_t expressionCount, bool withCsv,
                      const std::string& usage) {
  TOptions options = std::move(defaults);
  // Options come as pairs of name and value after the program's name, so a complete command line
  // has an odd argc.
  if (argc % 2 == 0) Fail(usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      options.Sizes = List(argv[i + 1]);
    } else if (name == "--rounds") {
      // At least one round, since the medians and the allocations per record need one.
      options.Rounds = std::max(1, std::stoi(argv[i + 1]));
    } else if (name == "--expressions") {
      // The given numbers replace the default choice instead of adding to it.
      options.Expressions.clear();
      for (const int32_t e : List(argv[i + 1])) {
        if (e < 0 || static_cast<size_t>(e) >= expressionCount) Fail("no expression " + std::to_string(e));
        options.Expressions.push_back(static_cast<size_t>(e));
      }
    } else if (withCsv && name == "--csv") {
      options.Csv = argv[i + 1];
    } else {
      Fail(usage);
    }
  }
  return options;
}

// The table starts without attributes. They must be added before a TOurs is made, because
// InternalText looks up each name in the table.
TFixture::TFixture(int32_t records) : Level(TTreeLevel::OfRecords(AllRecords(records))) {
  lu_bench::RegisterPlainAttribute();
  App.Opened = true;
  Table = App.MultiDataSet().AddTableWithoutNode(std::make_unique<TFixtureTable>("T", records), true);
  Tables.push_back(Table);
}

void TFixture::AddAttribute(const std::string& name, TAttributeDataType type, std::vector<std::string> texts) {
  Table->AddAttribute(std::make_unique<TAttributePlain>(nullptr, name, type, std::move(texts)), false, false);
}

TTableItem* TFixture::AddViewAttribute(const std::string& name, TAttributeDataType type,
                                       std::vector<std::string> texts) {
  TTableItem* item = Table->AddAttribute(std::make_unique<TAttributePlain>(nullptr, name, type, std::move(texts)),
                                         false, false);
  App.MultiDataSet().AddToAttributeUIDCache(item);
  item->Initialize();
  return item;
}

// Copies the text and swaps each braced name for its reference. In "{A} + 1" the name ends at the
// brace at 2, the reference to A is written, and the search goes on at 3; no further brace is
// found, so " + 1" is copied as it stands.
std::string TFixture::InternalText(const std::string& text) const {
  std::string internal;
  for (size_t at = 0; at < text.size();) {
    const size_t open = text.find('{', at);
    if (open == std::string::npos) {
      internal += text.substr(at);
      break;
    }
    const size_t close = text.find('}', open);
    if (close == std::string::npos) Fail("'" + text + "': a brace not closed");
    const std::string name = text.substr(open + 1, close - open - 1);
    const int32_t index = Table->IndexOfAttributeName(afUser, name);
    if (index < 0) Fail("'" + text + "': no attribute " + name);
    // The escape encloses the UID on both sides, and the plain name follows it.
    const std::string escape{KivEscape, 'A'};
    internal += text.substr(at, open - at) + escape + Table->AttributeAt(index)->UID().ToString() + escape + name;
    at = close + 1;
  }
  return internal;
}

// Keeps references to the expression and the level and passes the compiled expression pointers
// into the fixture, so both arguments must outlive this object.
TOurs::TOurs(const TExpression& expression, TFixture& fixture)
    : FExpression(expression),
      FLabel(Label(expression)),
      FLevel(*fixture.Level),
      FKiv(TExpressionString(TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML),
                             fixture.InternalText(expression.Kiv)),
           TDashboardItemOrSettings(), &StandardFormatSettings, &fixture.App.MultiDataSet(), &fixture.Tables, nullptr,
           {}, DefaultLoadSave()) {
  if (!FKiv.Errors.empty()) Fail(FLabel + ": " + FKiv.Errors[0].Text);
  // Does the one-time work of a first evaluation here, outside the timed rounds. It needs node 0,
  // so the fixture must have at least one record.
  FKiv.EvaluateAtNode(FLevel.Node(0), false, &NoDependencyTracking);
  // A reference by name would read through the path that stored expressions never take.
  if (FKiv.FNonInternalWarned) Fail(FLabel + ": a reference by name");
}

// The timed span covers the evaluation, its error check and the conversion by Number, which for a
// text length includes building the text.
double TOurs::Sum() {
  const int32_t records = FLevel.LevelNodesCount;
  double sum = 0;
  for (int32_t r = 0; r < records; ++r) sum += Number(Evaluate(r));
  return sum;
}

// The reference leads to the result held by the compiled expression, so use it up before
// evaluating the next record, as Sum and CheckEveryRecord do.
const TKivVar& TOurs::Evaluate(int32_t record) {
  FKiv.EvaluateAtNode(FLevel.Node(record), false, &NoDependencyTracking);
  if (!FKiv.Errors.empty()) Fail(FLabel + ": " + FKiv.Errors[0].Text);
  return *FKiv.FEvalOut;
}

double TOurs::Number(const TKivVar& result) const {
  switch (FExpression.Result) {
    case TResultKind::TextLength:
      return static_cast<double>(result.AsString(nullptr).size());
    case TResultKind::Matched:
      // Only the code counts, not the value: a match whose value is 0 still adds 1.
      return result.Code == KivCodeNull ? 0 : 1;
    case TResultKind::Number:
      break;
  }
  return result.AsDouble(nullptr);
}

// Accepts the good outcomes of preparing and executing (OK) as well as of stepping (a row, or
// done). Call it directly after the SQLite call it judges, since the message is that of the
// connection's latest call.
void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(std::string("sqlite: ") + sqlite3_errmsg(db));
}

// The column widths must stay in step with the row that Measure prints.
void PrintHeader() {
  std::printf("%-36s %10s %12s %12s %12s %10s %10s %10s\n", "expression", "records", "ours rec/s", "SQLite rec/s",
              "ours/SQLite", "min", "max", "allocs/rec");
}

TRounds Measure(const TExpression& expression, TFixture& fixture, sqlite3* db, int32_t rounds,
                std::vector<std::string>* results) {
  TOurs ours(expression, fixture);
  TSqliteSum sqlite(db, expression);
  CheckEveryRecord(ours, db, expression, results);
  CheckSums(expression, ours.Sum(), sqlite.Sum());
  const TRounds figures = TimedRounds(ours, sqlite, expression, rounds);
  const int32_t records = ours.RecordCount();
  // Speeds are records over median seconds: 1,000,000 records in 0.05 s print as 20000000. The
  // ratio column is the median of the per-round time ratios, so it need not equal the quotient of
  // the two printed speeds.
  std::printf("%-36s %10d %12.0f %12.0f %12.2f %10.2f %10.2f %10.2f\n", Label(expression).c_str(), records,
              records / Median(figures.Ours), records / Median(figures.Sqlite), Median(figures.Ratios),
              *std::min_element(figures.Ratios.begin(), figures.Ratios.end()),
              *std::max_element(figures.Ratios.begin(), figures.Ratios.end()), figures.AllocationsPerRecord);
  // Shows each row as soon as it is measured, even when the output goes to a pipe or a file.
  std::fflush(stdout);
  return figures;
}

}  // namespace DudizezAzevoz::KivPeer
