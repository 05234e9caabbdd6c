#pragma once

// What the programs that evaluate expressions per record beside SQLite share: the fixture table and its
// level, our evaluation through TKiv::EvaluateAtNode, SQLite's SELECT sum(<expression>), the per-record
// and per-round checks, the paired timed rounds and their printed row. A program that links KivPeer.cpp
// counts every heap allocation, so that our rounds report allocations per record.

#include "application/document/UApplication.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "views/UTreeLevel.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz::KivPeer {

// What a record's result adds to the sum: the number itself, the length of the text (checked per record
// against SqlText), or 1 for a match and 0 for none (null).
enum class TResultKind { Number, TextLength, Matched };

// Kiv names each attribute in braces ("{A} + {B}"): the program compiles the form a stored expression
// has, each reference by the attribute's UID, and prints the text without the braces.
struct TExpression {
  const char* Kiv;
  const char* Sql;
  TResultKind Result;
  const char* SqlText;
};

[[noreturn]] void Fail(const std::string& message);

// Heap allocations of the program so far.
uint64_t AllocationCount();

// An expression's text as shown: its braced names without the braces.
std::string Label(const TExpression& expression);

// A number in the shortest text that reads back exactly.
std::string Exact(double value);

double Seconds(std::chrono::steady_clock::time_point start);
double Median(std::vector<double> figures);
// "1,2,3" as numbers.
std::vector<int32_t> List(const std::string& list);

struct TOptions {
  std::vector<int32_t> Sizes;
  std::vector<size_t> Expressions;
  int32_t Rounds = 5;
  std::string Csv;
};

// --records, --rounds, --expressions, and --csv when withCsv; anything else prints usage and ends the
// program, as does an expression number outside 0..expressionCount-1.
TOptions ParseOptions(int argc, char** argv, TOptions defaults, size_t expressionCount, bool withCsv,
                      const std::string& usage);

// One text table "T" of a chosen record count in an opened application, and the level of all its records.
class TFixture {
 public:
  explicit TFixture(int32_t records);
  void AddAttribute(const std::string& name, TAttributeDataType type, std::vector<std::string> texts);
  // The same, known to the data set by its UID and initialized, for views that name it.
  TTableItem* AddViewAttribute(const std::string& name, TAttributeDataType type, std::vector<std::string> texts);
  // The text with every {name} of an added attribute written as the reference by UID of the stored form.
  std::string InternalText(const std::string& text) const;

  TApplication App{nullptr};
  TTable* Table = nullptr;
  std::vector<TTable*> Tables;
  std::unique_ptr<TTreeLevel> Level;
};

// One compiled expression over the fixture level, typed and optimized by its first evaluation.
class TOurs {
 public:
  TOurs(const TExpression& expression, TFixture& fixture);

  // The timed work: every record evaluated, its result summed as SQLite's sum() does.
  double Sum();
  const TKivVar& Evaluate(int32_t record);
  int32_t RecordCount() const { return FLevel.LevelNodesCount; }
  // What the result adds to the sum.
  double Number(const TKivVar& result) const;

 private:
  const TExpression& FExpression;
  std::string FLabel;
  const TTreeLevel& FLevel;
  TKiv FKiv;
};

void Check(int rc, sqlite3* db);

struct SqliteClose {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using TSqlite = std::unique_ptr<sqlite3, SqliteClose>;

// An in-memory database holding table t as created by createTable, filled in one transaction by bind
// (statement, record) for every record through insert.
template <class Bind>
TSqlite SqliteTable(const char* createTable, const char* insert, int32_t records, Bind&& bind) {
  sqlite3* handle = nullptr;
  sqlite3_open(":memory:", &handle);
  TSqlite db(handle);
  Check(sqlite3_exec(handle, createTable, nullptr, nullptr, nullptr), handle);
  Check(sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr), handle);
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(handle, insert, -1, &statement, nullptr), handle);
  for (int32_t r = 0; r < records; ++r) {
    bind(statement, r);
    Check(sqlite3_step(statement), handle);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  Check(sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr), handle);
  return db;
}

struct TRounds {
  double Sum = 0;
  std::vector<double> Ours, Sqlite, Ratios;
  double AllocationsPerRecord = 0;
};

void PrintHeader();

// Checks every record of ours against SQLite's value (writing each as exact text to results when given),
// then the sums of one untimed run each, then times rounds alternating ours and SQLite's, checking the
// sums of every round, and prints the row.
TRounds Measure(const TExpression& expression, TFixture& fixture, sqlite3* db, int32_t rounds,
                std::vector<std::string>* results);

}  // namespace DudizezAzevoz::KivPeer
