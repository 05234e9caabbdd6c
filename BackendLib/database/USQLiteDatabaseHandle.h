#pragma once

// Statements on an open SQLite connection: one statement with bound parameters, column names,
// script resources, administrators' query scripts, and the checks that turn SQLite result codes
// into errors.

#include "database/SqlParams.h"
#include "lu/exception.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace DudizezAzevoz {

// A failed SQLite call: "!!ERROR_SQL-<extended code>:<message>", or "-D:" after the code when a
// statement's last step did not finish.
struct SQLiteError : lu::exception {
  explicit SQLiteError(const std::string& message) : lu::exception(message) {}
};

using TSqlRow = std::vector<std::string>;
using TSqlRows = std::vector<TSqlRow>;

// Nothing for SQLITE_OK; otherwise throws SQLiteError with the connection's extended code and message.
void SqliteCheck(sqlite3* db, int resultCode);
// Nothing for SQLITE_DONE; otherwise the same error with "-D:".
void SqliteCheckDone(sqlite3* db, int resultCode);

// Closes a connection on every path; the result of closing is of no use to anyone.
struct SQLiteClose {
  void operator()(sqlite3* db) const;
};
using TSQLiteConnection = std::unique_ptr<sqlite3, SQLiteClose>;

// Opens path with sqlite3_open_v2 and the given flags; a failure throws SQLiteError with the code and
// message of the handle the open returned, which is released.
TSQLiteConnection OpenSQLiteConnection(const std::string& path, int flags);

// Runs the one statement of sql and returns its rows, every value as text (NULL as the empty text).
// An empty text (blanks or comments only) gives no rows. A text holding a second statement is refused
// with "More than one statement in SQL query." before anything runs.
TSqlRows SQLiteQuery(sqlite3* handle, const SqlQueryText& sql, const SqlParams& params = {});
// The column names of the statement, without running it ("" where SQLite has none).
std::vector<std::string> SQLiteColumnNames(sqlite3* handle, const SqlQueryText& sql);
// Runs every ';'-separated statement of a script resource (a path beginning with ":/"); results are
// dropped. A ';' inside a statement cuts it apart, so scripts hold none.
void SQLiteExecuteScriptFile(sqlite3* handle, const std::string& resourcePath);
// Runs an administrator's query script: ';'-separated statements, "SET $name = <query>" storing the
// single cell of a query in a variable, $name parameters bound from the variables (also ":name" and
// "@name"; one not set yet is empty). One table per other statement, its column names as the first
// row. Mistakes in the script's text are lu::exception errors. Attaching database files is refused
// for the duration of the script.
std::vector<TSqlRows> SQLiteRunQueryScript(sqlite3* handle, std::string_view script,
                                           std::map<std::string, std::string> variables);

// Registers "regexp"(pattern, subject): 1 when an ECMAScript search finds the pattern in the subject
// (NULL counts as the empty text), else 0; other argument counts and a NULL pattern are SQL errors.
// A pattern that is constant within a statement is compiled once for all its rows.
void RegisterRegexpFunction(sqlite3* handle);

}  // namespace DudizezAzevoz
