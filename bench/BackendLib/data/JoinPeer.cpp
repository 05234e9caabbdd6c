// An event table joined to a case table on a text key through a join table (inner and left outer), the
// side of peer/join-vs-duckdb.mjs, which has DuckDB compute the same joins on one thread; SQLite's join of
// the same rows runs here, in the same process.
// The data are formulas of the record number r that the script repeats, keys written "C" and the
// number with leading zeros to Width digits:
//   case r has key (r * CaseStep + 3) % cases (every case its own key, in a scrambled order),
//   event r has no key when r % 997 = 996, else key (r * 7919 + 17) % KeyRange, KeyRange = cases + cases / 10,
// so about one event in eleven names a case that does not exist.
// A round clears the join table's state and initializes it again: compiling the join text, the node
// table with its hashed search over the text ids of the keys, the record maps of both paths and their
// flags; the key attributes stay initialized in that timer, and their dictionaries (the sorted key texts
// and every record's value index) are rebuilt before it, timed apart, since DuckDB hashes the raw texts
// inside its own. Neither is answered by an earlier round: the table's hashes are cleared (else it takes
// back the records it holds), the data cache's outputs are taken away, and a round that still loads one
// fails. SQLite's round is CREATE TABLE AS SELECT of the joined row
// ids (its automatic index on the case key built inside the query). Every result is checked: the
// number of joined records and the sum of (event + 1) * (case + 2) over the joined pairs (case -1 for an
// event without one) against a plain loop, and against SQLite's; the script checks DuckDB's the same way.
// Prints a JSON object of the parameters, then per kind a JSON object of SQLite's seconds and the checks,
// and serves that kind's rounds (peer/PairedRounds.h), which the script alternates with DuckDB's.
//
//   join_peer [--events 10000000] [--cases 1000000] [--sqlite-rounds 1] [--kinds inner,left]

#include "BackendLib/attributes/BenchFormulaAttribute.h"
#include "BackendLib/tables/BenchTable.h"
#include "BenchComputedRounds.h"
#include "BackendLib/data/JoinShape.h"
#include "peer/PairedRounds.h"
#include "peer/PeerProgram.h"
#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "data/UTableJoin.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "ukiv/UKivJoin.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

using bench::Fail;
using bench::List;
using bench::MakeJoin;
using bench::Seconds;

using TShape = bench::TJoinShape;

// A text attribute whose record r holds the key text of key(r), or the empty value for -1; its unique
// values are the keys that occur, sorted (the leading zeros make the text order the number order).
struct TKeyAttribute : bench::TBenchAttribute {
  TKeyAttribute(const std::string& name, const TShape& shape, bool events) : bench::TBenchAttribute(name), FShape(shape), FEvents(events) {}
  std::string TypeName() const override { return "BenchKeyAttribute"; }

 protected:
  void InitializeImpl() override {
    const int32_t n = Table()->DataCount();
    const int32_t range = FEvents ? FShape.KeyRange : FShape.Cases;
    std::vector<int32_t> keys(static_cast<size_t>(n));
    std::vector<int32_t> valueOfKey(static_cast<size_t>(range), -1);
    for (int32_t r = 0; r < n; ++r) {
      keys[static_cast<size_t>(r)] = FEvents ? FShape.EventKey(r) : FShape.CaseKey(r);
      if (keys[static_cast<size_t>(r)] >= 0) valueOfKey[static_cast<size_t>(keys[static_cast<size_t>(r)])] = 0;
    }
    SetDataType(adtString);
    PrepareUniqueValues(0);
    int32_t count = 0;
    for (int32_t key = 0; key < range; ++key) {
      if (valueOfKey[static_cast<size_t>(key)] < 0) continue;
      valueOfKey[static_cast<size_t>(key)] = count++;
      UniqueValuesString.Add(FShape.KeyText(key));
    }
    FUniqueValueCount = count;
    UniqueValueOfDataRecord.SetLength(n);
    UniqueValueOfDataRecord.SetBitsFor(count);
    for (int32_t r = 0; r < n; ++r) {
      const int32_t key = keys[static_cast<size_t>(r)];
      UniqueValueOfDataRecord.Set(r, key < 0 ? EmptyValueIndex : valueOfKey[static_cast<size_t>(key)]);
    }
    UniqueValueOfDataRecord.Compact();
    SetComputedDisplaySettings(TDisplaySettings());
  }

 private:
  const TShape& FShape;
  bool FEvents;
};

// What every joined result is checked by: its records and the sum of (event + 1) * (case + 2).
struct TChecks {
  int64_t Records = 0;
  __int128 Sum = 0;
  bool operator==(const TChecks&) const = default;
};

std::string Text(__int128 value) {
  if (value == 0) return "0";
  const bool negative = value < 0;
  unsigned __int128 magnitude = negative ? -static_cast<unsigned __int128>(value) : value;
  std::string digits;
  for (; magnitude > 0; magnitude /= 10) digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
  return negative ? "-" + digits : digits;
}

// The expected result from the formulas alone.
TChecks ExpectedChecks(const TShape& shape, bool leftOuter) {
  std::vector<int32_t> caseOfKey(static_cast<size_t>(shape.Cases));
  for (int32_t c = 0; c < shape.Cases; ++c) caseOfKey[static_cast<size_t>(shape.CaseKey(c))] = c;
  TChecks checks;
  for (int32_t e = 0; e < shape.Events; ++e) {
    const int32_t key = shape.EventKey(e);
    const int32_t c = key >= 0 && key < shape.Cases ? caseOfKey[static_cast<size_t>(key)] : -1;
    if (c < 0 && !leftOuter) continue;
    ++checks.Records;
    checks.Sum += static_cast<__int128>(e + 1) * (c + 2);
  }
  return checks;
}

// The joined pairs of a join table, read from its two record maps.
TChecks ChecksOf(const TTableJoin& join, const TTable& events, const TTable& cases) {
  const TJoinPathOriginal* eventMap = nullptr;
  const TJoinPathOriginal* caseMap = nullptr;
  for (const auto& original : join.FPathOriginals) {
    if (original->Table == &events) eventMap = original.get();
    if (original->Table == &cases) caseMap = original.get();
  }
  if (eventMap == nullptr || caseMap == nullptr) Fail(join.FName + ": a record map is missing");
  const auto n = static_cast<uint64_t>(join.DataCount());
  if (eventMap->Map.size() != n || caseMap->Map.size() != n) Fail(join.FName + ": a record map of another length");
  TChecks checks;
  checks.Records = join.DataCount();
  for (uint64_t i = 0; i < n; ++i) checks.Sum += static_cast<__int128>(eventMap->Map[i] + 1) * (caseMap->Map[i] + 2);
  return checks;
}

void Check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(std::string("sqlite: ") + sqlite3_errmsg(db));
}

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using TSqlite = std::unique_ptr<sqlite3, SqliteClose>;

// The two tables in an in-memory database: events(rid, k), cases(rid, k), NULL for no key.
TSqlite SqliteTables(const TShape& shape) {
  sqlite3* handle = nullptr;
  sqlite3_open(":memory:", &handle);
  TSqlite db(handle);
  const auto exec = [&](const char* sql) { Check(sqlite3_exec(handle, sql, nullptr, nullptr, nullptr), handle); };
  exec("CREATE TABLE events (rid INTEGER PRIMARY KEY, k TEXT)");
  exec("CREATE TABLE cases (rid INTEGER PRIMARY KEY, k TEXT)");
  exec("BEGIN");
  for (const bool events : {true, false}) {
    sqlite3_stmt* statement = nullptr;
    Check(sqlite3_prepare_v2(handle, events ? "INSERT INTO events VALUES (?, ?)" : "INSERT INTO cases VALUES (?, ?)",
                             -1, &statement, nullptr),
          handle);
    const int32_t n = events ? shape.Events : shape.Cases;
    for (int32_t r = 0; r < n; ++r) {
      const int32_t key = events ? shape.EventKey(r) : shape.CaseKey(r);
      sqlite3_bind_int(statement, 1, r);
      if (key < 0) {
        sqlite3_bind_null(statement, 2);
      } else {
        const std::string text = shape.KeyText(key);
        sqlite3_bind_text(statement, 2, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      }
      Check(sqlite3_step(statement), handle);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
  }
  exec("COMMIT");
  return db;
}

// One timed SQLite join into table res, and the checks over res.
double SqliteRound(sqlite3* db, bool leftOuter, TChecks& checks) {
  Check(sqlite3_exec(db, "DROP TABLE IF EXISTS res", nullptr, nullptr, nullptr), db);
  const std::string sql = std::string("CREATE TABLE res AS SELECT e.rid AS l, c.rid AS r FROM events e ") +
                          (leftOuter ? "LEFT JOIN" : "JOIN") + " cases c ON e.k = c.k";
  const auto start = std::chrono::steady_clock::now();
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
  const double seconds = Seconds(start);
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT l, r FROM res", -1, &statement, nullptr), db);
  checks = TChecks();
  while (sqlite3_step(statement) == SQLITE_ROW) {
    const int64_t l = sqlite3_column_int64(statement, 0);
    const int64_t r = sqlite3_column_type(statement, 1) == SQLITE_NULL ? -1 : sqlite3_column_int64(statement, 1);
    ++checks.Records;
    checks.Sum += static_cast<__int128>(l + 1) * (r + 2);
  }
  sqlite3_finalize(statement);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  TShape shape;
  int32_t sqliteRounds = 1;
  std::vector<std::string> kinds{"inner", "left"};
  const char* usage =
      "usage: join_peer [--events N] [--cases N] [--sqlite-rounds N (0: none)] [--kinds inner,left]";
  if (argc % 2 == 0) Fail(usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--events") {
      shape.Events = std::max(1, std::stoi(value));
    } else if (name == "--cases") {
      shape.Cases = std::max(10, std::stoi(value));
    } else if (name == "--sqlite-rounds") {
      sqliteRounds = std::max(0, std::stoi(value));
    } else if (name == "--kinds") {
      kinds.clear();
      for (size_t from = 0; from <= value.size();) {
        const size_t comma = std::min(value.find(',', from), value.size());
        kinds.push_back(value.substr(from, comma - from));
        from = comma + 1;
      }
      for (const std::string& kind : kinds) {
        if (kind != "inner" && kind != "left") Fail(usage);
      }
    } else {
      Fail(usage);
    }
  }
  shape.Settle();

  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.Opened = true;
  bench::TComputedRounds computed(app);
  TMultiDataSet& dataSet = app.MultiDataSet();
  const auto [events, cases] = bench::AddJoinTables(dataSet, shape);
  TTableItem* eventCase = events->AddAttribute(std::make_unique<TKeyAttribute>("EventCase", shape, true), false, false);
  TTableItem* caseKey = cases->AddAttribute(std::make_unique<TKeyAttribute>("CaseKey", shape, false), false, false);
  for (TTableItem* key : {eventCase, caseKey}) {
    dataSet.AddToAttributeUIDCache(key);
    key->EnsureInitialized();
  }
  const TSqlite sqlite = sqliteRounds > 0 ? SqliteTables(shape) : TSqlite();

  std::cout << "{\"events\":" << shape.Events << ",\"cases\":" << shape.Cases << ",\"keyRange\":" << shape.KeyRange
            << ",\"caseStep\":" << shape.CaseStep << ",\"width\":" << shape.Width << ",\"kinds\":" << kinds.size()
            << "}" << std::endl;
  for (const std::string& kind : kinds) {
    const bool leftOuter = kind == "left";
    TTableJoin* join = MakeJoin(dataSet, "Joined " + kind,
                                std::string("Events ") + (leftOuter ? "leftjoin" : "innerjoin") +
                                    " Cases on EventCase = CaseKey");
    const TChecks expected = ExpectedChecks(shape, leftOuter);
    std::vector<double> sqliteSeconds;
    for (int32_t round = 0; round < sqliteRounds; ++round) {
      TChecks theirs;
      sqliteSeconds.push_back(SqliteRound(sqlite.get(), leftOuter, theirs));
      if (!(theirs == expected))
        Fail("SQLite " + kind + ": " + std::to_string(theirs.Records) + " records, sum " + Text(theirs.Sum) +
             "; expected " + std::to_string(expected.Records) + ", " + Text(expected.Sum));
    }
    std::cout << "{\"kind\":\"" << kind << "\",\"sqlite\":" << List(sqliteSeconds) << ",\"records\":"
              << expected.Records << ",\"sum\":\"" << Text(expected.Sum) << "\"}" << std::endl;
    // Each round also rebuilds the key attributes' dictionaries (their sorted texts and the value index
    // of every record), which DuckDB's hash join does inside its timer from the raw texts: each round
    // answers its seconds and the seconds of that rebuild.
    bench::ServeRounds([&] {
      // Without its hashes the table cannot take back the records it still holds from the last round
      // (same settings, same inputs): it computes the join.
      join->ClearInitializationState();
      for (TTableItem* key : {eventCase, caseKey}) key->DeInitialize("bench round");
      computed.Forget();
      computed.Begin();
      auto start = std::chrono::steady_clock::now();
      for (TTableItem* key : {eventCase, caseKey}) key->EnsureInitialized();
      const double dictionaries = Seconds(start);
      computed.End("a rebuild of the key dictionaries");
      computed.Begin();
      start = std::chrono::steady_clock::now();
      try {
        join->Initialize();
      } catch (const TableInitializationError& e) {
        Fail(join->FName + ": " + e.what());
      }
      const double seconds = Seconds(start);
      computed.End("a round of the " + kind + " join");
      const TChecks ours = ChecksOf(*join, *events, *cases);
      if (!(ours == expected))
        Fail(join->FName + ": " + std::to_string(ours.Records) + " records, sum " + Text(ours.Sum) + "; expected " +
             std::to_string(expected.Records) + ", " + Text(expected.Sum));
      return std::vector<double>{seconds, dictionaries};
    });
    join->DeInitialize(doAttributes, "bench done");
  }
  return 0;
}
