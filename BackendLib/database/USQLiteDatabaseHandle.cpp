#include "database/USQLiteDatabaseHandle.h"

#include "UAssert.h"
#include "UFileStreams.h"

#include <boost/regex.hpp>

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <utility>

namespace DudizezAzevoz {

namespace {

// The bytes of value 32 or less trimmed from both ends.
std::string_view TrimSqlPiece(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

struct StatementFinalize {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using TStatement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

[[noreturn]] void ThrowSqlError(sqlite3* db, const char* separator) {
  throw SQLiteError("!!ERROR_SQL-" + std::to_string(sqlite3_extended_errcode(db)) + separator + sqlite3_errmsg(db));
}

int SqlLength(std::string_view text) {
  LU_ASSERT_MSG(text.size() < static_cast<size_t>(INT_MAX), "SQL text too long");
  return static_cast<int>(text.size());
}

bool OnlyBlanks(std::string_view text) { return TrimSqlPiece(text).empty(); }

// The first statement of text; null when the text holds none. What follows it must be blanks or
// comments: a second statement would otherwise be dropped unseen, and "update ...; update ..." would
// return as if both had run (a failure reported as success).
TStatement Prepare(sqlite3* db, std::string_view text) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v2(db, text.data(), SqlLength(text), &raw, &tail);
  TStatement statement(raw);
  SqliteCheck(db, rc);
  std::string_view rest = tail ? text.substr(static_cast<size_t>(tail - text.data())) : std::string_view();
  while (!OnlyBlanks(rest)) {
    sqlite3_stmt* nextRaw = nullptr;
    const char* nextTail = nullptr;
    const int nextRc = sqlite3_prepare_v2(db, rest.data(), SqlLength(rest), &nextRaw, &nextTail);
    const TStatement next(nextRaw);
    // A second statement that does not even prepare still is a second statement.
    if (nextRc != SQLITE_OK || next) throw lu::exception("More than one statement in SQL query.");
    if (nextTail == nullptr || nextTail == rest.data()) break;
    rest = rest.substr(static_cast<size_t>(nextTail - rest.data()));
  }
  return statement;
}

std::string ColumnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_column_bytes(statement, column)));
}

// Steps the statement to its end: one row of texts per result row.
TSqlRows StepRows(sqlite3* db, sqlite3_stmt* statement) {
  TSqlRows rows;
  const int columns = sqlite3_column_count(statement);
  int rc = SQLITE_OK;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    TSqlRow row;
    row.reserve(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c) row.push_back(ColumnText(statement, c));
    rows.push_back(std::move(row));
  }
  SqliteCheckDone(db, rc);
  return rows;
}

std::vector<std::string> ColumnNamesOf(sqlite3_stmt* statement) {
  std::vector<std::string> names;
  const int columns = sqlite3_column_count(statement);
  for (int c = 0; c < columns; ++c) {
    const char* name = sqlite3_column_name(statement, c);
    names.emplace_back(name ? name : "");
  }
  return names;
}

std::string_view ValueText(sqlite3_value* value) {
  const unsigned char* text = sqlite3_value_text(value);
  if (text == nullptr) return {};
  return std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(sqlite3_value_bytes(value)));
}

void DeleteRegex(void* expression) { delete static_cast<boost::regex*>(expression); }

void RegexpFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
  if (argc != 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_error(context, "regexp error: called with invalid arguments.", -1);
    return;
  }
  // SQLite's C code lies between here and the caller: nothing may leave this function as an exception.
  try {
    // SQLite keeps the compiled pattern for the next row only while the pattern argument is constant.
    const auto* cached = static_cast<const boost::regex*>(sqlite3_get_auxdata(context, 0));
    std::unique_ptr<boost::regex> compiled;
    if (cached == nullptr) {
      const std::string_view pattern = ValueText(argv[0]);
      // Boost's Perl defaults let '^' and '$' match at every line and '.' match a line break;
      // ECMAScript anchors at the ends of the subject and keeps '.' within a line.
      compiled = std::make_unique<boost::regex>(
          pattern.begin(), pattern.end(), boost::regex::ECMAScript | boost::regex::no_mod_m | boost::regex::no_mod_s);
    }
    const boost::regex& expression = cached ? *cached : *compiled;
    const std::string_view subject = ValueText(argv[1]);
    sqlite3_result_int(context, boost::regex_search(subject.begin(), subject.end(), expression) ? 1 : 0);
    // Last: SQLite may destroy the pattern before this call returns.
    if (compiled) sqlite3_set_auxdata(context, 0, compiled.release(), DeleteRegex);
  } catch (const std::bad_alloc&) {
    sqlite3_result_error_nomem(context);
  } catch (const std::exception& e) {
    sqlite3_result_error(context, (std::string("regexp error: ") + e.what()).c_str(), -1);
  }
}

bool StartsWithSetKeyword(std::string_view piece) {
  if (piece.size() < 4 || piece[3] != ' ') return false;
  for (size_t i = 0; i < 3; ++i) {
    const char c = static_cast<char>(piece[i] | 0x20);
    if (c != "set"[i]) return false;
  }
  return true;
}

// The names of the statement's parameters in index order; null for an anonymous one.
std::vector<const char*> ParameterNames(sqlite3_stmt* statement) {
  std::vector<const char*> names;
  const int count = sqlite3_bind_parameter_count(statement);
  for (int index = 1; index <= count; ++index) names.push_back(sqlite3_bind_parameter_name(statement, index));
  return names;
}

// A script's parameters are bound from its variables by name, marker included; one that the script
// has not set yet becomes an empty variable. Anonymous parameters name no variable and are refused
// with the messages of SqlParams::Bind.
void BindScriptVariables(sqlite3* db, sqlite3_stmt* statement, std::map<std::string, std::string>& variables) {
  const std::vector<const char*> names = ParameterNames(statement);
  const bool anyNamed =
      std::any_of(names.begin(), names.end(), [](const char* name) { return name != nullptr && name[0] != '?'; });
  for (size_t i = 0; i < names.size(); ++i) {
    const char* name = names[i];
    if (name == nullptr || name[0] == '?') {
      if (anyNamed) throw lu::exception("Mixing named and unnamed parameters is not allowed.");
      throw lu::exception("Too few parameters for SQL query: expected " + std::to_string(names.size()) + ", got 0");
    }
    if (name[0] != '$' && name[0] != ':' && name[0] != '@')
      throw lu::exception(std::string("Query parameter ") + name + " must start with '$', ':' or '@'");
    const std::string& value = variables[name];
    SqliteCheck(db, sqlite3_bind_text64(statement, static_cast<int>(i + 1), value.data(), value.size(),
                                        SQLITE_TRANSIENT, SQLITE_UTF8));
  }
}

// The administrators' scripts may read and change this database, never reach another file: attaching
// is refused, except for the private temporary database that a plain VACUUM attaches.
int RefuseAttach(void*, int action, const char* fileName, const char*, const char*, const char*) {
  if (action == SQLITE_ATTACH && (fileName == nullptr || fileName[0] != '\0')) return SQLITE_DENY;
  return SQLITE_OK;
}

class TAttachRefusal {
 public:
  explicit TAttachRefusal(sqlite3* db) : FDb(db) { SqliteCheck(db, sqlite3_set_authorizer(db, RefuseAttach, nullptr)); }
  ~TAttachRefusal() { sqlite3_set_authorizer(FDb, nullptr, nullptr); }
  TAttachRefusal(const TAttachRefusal&) = delete;
  TAttachRefusal& operator=(const TAttachRefusal&) = delete;

 private:
  sqlite3* FDb;
};

template <class F>
void ForEachPiece(std::string_view script, F&& f) {
  size_t start = 0;
  while (start <= script.size()) {
    size_t end = script.find(';', start);
    if (end == std::string_view::npos) end = script.size();
    const std::string_view piece = TrimSqlPiece(script.substr(start, end - start));
    if (!piece.empty()) f(piece);
    start = end + 1;
  }
}

}  // namespace

void SqliteCheck(sqlite3* db, int resultCode) {
  if (resultCode != SQLITE_OK) ThrowSqlError(db, ":");
}

void SqliteCheckDone(sqlite3* db, int resultCode) {
  if (resultCode != SQLITE_DONE) ThrowSqlError(db, "-D:");
}

void SQLiteClose::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

TSQLiteConnection OpenSQLiteConnection(const std::string& path, int flags) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
  TSQLiteConnection db(raw);
  if (rc != SQLITE_OK) {
    if (!db) throw SQLiteError("!!ERROR_SQL-" + std::to_string(rc) + ":" + sqlite3_errstr(rc));
    ThrowSqlError(db.get(), ":");
  }
  return db;
}

TSqlRows SQLiteQuery(sqlite3* handle, const SqlQueryText& sql, const SqlParams& params) {
  LU_ASSERT(handle);
  const TStatement statement = Prepare(handle, sql.Text());
  if (!statement) return {};
  params.Bind(statement.get());
  return StepRows(handle, statement.get());
}

std::vector<std::string> SQLiteColumnNames(sqlite3* handle, const SqlQueryText& sql) {
  LU_ASSERT(handle);
  const TStatement statement = Prepare(handle, sql.Text());
  if (!statement) return {};
  return ColumnNamesOf(statement.get());
}

void SQLiteExecuteScriptFile(sqlite3* handle, const std::string& resourcePath) {
  TResourceStream stream(resourcePath);
  const int64_t size = stream.GetSize();
  if (size <= 0) throw lu::exception("Stream Read Error");
  std::string script(static_cast<size_t>(size), '\0');
  stream.ReadBuffer(script.data(), static_cast<uint64_t>(size));
  ForEachPiece(script,
               [&](std::string_view piece) { SQLiteQuery(handle, SqlQueryText::FromText(std::string(piece))); });
}

std::vector<TSqlRows> SQLiteRunQueryScript(sqlite3* handle, std::string_view script,
                                           std::map<std::string, std::string> variables) {
  LU_ASSERT(handle);
  const TAttachRefusal refusal(handle);
  std::vector<TSqlRows> tables;
  ForEachPiece(script, [&](std::string_view piece) {
    const bool isSet = StartsWithSetKeyword(piece);
    std::string variable;
    std::string_view query = piece;
    if (isSet) {
      const std::string_view rest = TrimSqlPiece(piece.substr(4));
      const size_t pos = rest.find('=');
      // Scripts come from outside (the data server's query scripts from the client): a malformed SET is
      // an error for its sender, and outside input must not reach an assertion.
      if (pos == std::string_view::npos) throw lu::exception("SET must have '=' between variable and query");
      variable = std::string(TrimSqlPiece(rest.substr(0, pos)));
      query = TrimSqlPiece(rest.substr(pos + 1));
      if (variable.empty() || variable[0] != '$') throw lu::exception("SET variable must start with '$'");
    }
    const SqlQueryText text = SqlQueryText::FromText(std::string(query));
    const TStatement statement = Prepare(handle, text.Text());
    TSqlRow header;
    TSqlRows rows;
    if (statement) {
      BindScriptVariables(handle, statement.get(), variables);
      header = ColumnNamesOf(statement.get());
      rows = StepRows(handle, statement.get());
    }
    if (isSet) {
      if (rows.size() != 1 || rows[0].size() != 1) throw lu::exception("SET query must have single cell");
      if (variables.contains(variable)) throw lu::exception("SET varname must be unique");
      variables[variable] = std::move(rows[0][0]);
    } else {
      rows.insert(rows.begin(), std::move(header));
      tables.push_back(std::move(rows));
    }
  });
  return tables;
}

void RegisterRegexpFunction(sqlite3* handle) {
  SqliteCheck(handle,
              sqlite3_create_function_v2(handle, "regexp", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                         nullptr, RegexpFunction, nullptr, nullptr, nullptr));
}

}  // namespace DudizezAzevoz
