#pragma once

// The program's SQLite databases: a database file with what its users may do with it, and one
// connection that runs one transaction. There is no pool: every transaction opens its own
// connection, brings the schema up to date and closes the connection when it ends.

#include "database/SqlParams.h"
#include "database/USQLiteDatabaseHandle.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

enum TDatabaseInfoType : int32_t { dbtEndUserInfo = 0, dbtSuperAdminInfo = 1 };
enum TDatabaseOpenMode : int32_t { dbModeReadOnly = 0, dbModeReadWrite = 1 };

// "Authentication Database" or "Superadmin Database"; another value is "Invalid enum value.".
const std::string& DatabaseDisplayName(TDatabaseInfoType type);

// A transaction closed more than this many milliseconds after its last open is logged as slow.
inline constexpr int64_t SlowTransactionMilliseconds = 200;
// How long a statement waits for a lock that another connection holds.
inline constexpr int BusyTimeoutMilliseconds = 60000;

// The slow-transaction line for a transaction of that mode and name that took elapsedMs
// ("Log: Transaction took too long: reading took 1 500ms. (name)"), or "" when it was quick enough.
std::string SlowTransactionLogLine(TDatabaseOpenMode mode, int64_t elapsedMs, std::string_view name);

// One open connection with one running transaction ("BEGIN DEFERRED" to read, "BEGIN IMMEDIATE" to
// write). Ends with Commit or Rollback; destroyed unfinished it rolls back with a warning. Movable,
// not copyable; used by one thread at a time.
class TSQLiteTransaction {
 public:
  // Opens the file, patches its schema and begins. A path containing "LUTMPDatabase" is a temporary
  // database, created when missing or empty; another missing or empty file throws "Authentication
  // database not found" (or "Superadmin database not found"). ":memory:" is a private in-memory
  // database, never tested for a file nor patched. Nothing stays open when this throws.
  TSQLiteTransaction(std::string path, TDatabaseInfoType infoType, bool mayOpenWriteConnection, TDatabaseOpenMode mode,
                     std::string name);
  TSQLiteTransaction(TSQLiteTransaction&& other) noexcept;
  // Rolls back a connection this one still holds (with the warning), then takes over other's.
  TSQLiteTransaction& operator=(TSQLiteTransaction&& other);
  ~TSQLiteTransaction();
  TSQLiteTransaction(const TSQLiteTransaction&) = delete;
  TSQLiteTransaction& operator=(const TSQLiteTransaction&) = delete;

  // (Re)opens the connection in mode without beginning a transaction; an open one is closed first.
  void Open(TDatabaseOpenMode mode);
  // Closes the connection, logging it when slow.
  void Close();
  void Commit();
  // Closing the connection discards what it had not committed.
  void Rollback();
  bool IsWritable() const;
  // Rolls back (without the warning) and begins afresh in mode: turns a read into a write.
  void Reopen(TDatabaseOpenMode mode);

  TSqlRows Query(const SqlQueryText& sql, const SqlParams& params = {});
  std::vector<std::string> ColumnNames(const SqlQueryText& sql);
  void ExecuteScriptFile(const std::string& resourcePath);
  std::vector<TSqlRows> RunQueryScript(std::string_view script, std::map<std::string, std::string> variables = {});
  int64_t LastInsertRowId();
  // Logs "Warning: Foreign-key constraints broken on <database>" when any are.
  void CheckForeignKeys();
  // The whole database as it stands in this transaction, taken through SQLite's online backup.
  std::string ExportToString();
  // The same written into the new file target, without holding it in memory.
  void ExportToFile(const std::string& target);
  bool IsTemporaryDatabase() const;
  // Brings the schema up to date; called between opening and beginning.
  void PatchDatabase();

  bool IsOpen() const { return FHandle != nullptr; }
  const std::string& Path() const { return FPath; }
  TDatabaseInfoType InfoType() const { return FInfoType; }
  TDatabaseOpenMode Mode() const { return FMode; }
  // The constructor created the file (a new temporary database).
  bool Created() const { return FCreated; }

 private:
  void RequireHandle(std::string_view message = {}) const;
  // A transaction dropped while open (destroyed or assigned over) is rolled back, with a warning for files.
  void RollbackAbandoned();

  // Nanoseconds of the monotonic clock at construction and at the end of every Open.
  int64_t FStartTime;
  TSQLiteConnection FHandle;
  bool FCreated = false;
  std::string FPath;
  TDatabaseInfoType FInfoType;
  bool FMayOpenWriteConnection;
  TDatabaseOpenMode FMode;
  // Only for logs ("export database" and the like).
  std::string FName;
};

// One database file and what its users may do with it. Can hold one transaction open across calls
// (KeepOpen), so that the many small reads and writes of one request share it.
class TSQLiteDatabase {
 public:
  TSQLiteDatabase(TDatabaseInfoType infoType, std::string path, bool mayKeepConnectionOpen = true,
                  bool mayOpenWriteConnection = true, bool mayOpenTransaction = true);
  TSQLiteDatabase(TSQLiteDatabase&& other) noexcept = default;
  // Takes the path, the kept-open transaction and the flags; the kinds must be the same.
  TSQLiteDatabase& operator=(TSQLiteDatabase&& other);
  ~TSQLiteDatabase();

  // Refused (assertion) while a transaction is kept open and when transactions are not allowed,
  // before any file is touched.
  TSQLiteTransaction BeginTransaction(const std::string& name, TDatabaseOpenMode mode);
  // The kept-open transaction, begun on first use (read-write when write connections are allowed).
  TSQLiteTransaction& KeepOpen(const std::string& name);
  void CloseKeptOpen();
  void RollbackKeptOpen();
  bool isActive() const { return FKeptOpen != nullptr; }
  // Refused while active.
  void SetPath(std::string path);
  const std::string& Path() const { return FPath; }
  TDatabaseInfoType InfoType() const { return FInfoType; }
  // The whole file's content, or "" when there is no file.
  std::string Export();
  // The whole file copied into the new file target; false, and nothing written, when there is no file.
  bool ExportToFile(const std::string& target);

  bool MayKeepConnectionOpen;
  // Read-write transactions are allowed; also the mode of the kept-open transaction.
  bool FMayOpenWriteConnection;
  bool MayOpenTransaction;

 private:
  TDatabaseInfoType FInfoType;
  std::string FPath;
  std::unique_ptr<TSQLiteTransaction> FKeptOpen;
};

}  // namespace DudizezAzevoz
