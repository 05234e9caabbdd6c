/*
 * Wraps SQLite access in transactions that each own a connection. Constructing a
 * TSQLiteTransaction opens the file, patches the schema and begins; Commit and Rollback both close
 * the connection, so further work needs Reopen or a new transaction. One that is destroyed while
 * still open is rolled back with a warning. TSQLiteDatabase holds the path and permissions, hands
 * out such transactions, and can keep one open, during which it refuses to begin another.
 */
#include "database/USQLiteDatabase.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "database/UDatabasePatches.h"
#include "log/ULogging.h"
#include "storage/UDirectory.h"
#include "storage/streams/UFileToString.h"

#include <sqlite3.h>

#include <chrono>
#include <utility>

namespace DudizezAzevoz {

namespace {

// SQLite's name for a database in memory. It belongs to its connection, so its content is gone
// after Close and a reopened one starts empty.
const std::string MemoryPath = ":memory:";

// From the steady clock, so setting the system time does not distort a duration; a value has
// meaning only as a difference.
int64_t NowNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A file of zero bytes counts as missing, because SQLite would open it without complaint as a
// database with no tables.
bool NonEmptyFileExists(const std::string& path) { return FileExists(path) && FileSize(path) > 0; }

}  // namespace

const std::string& DatabaseDisplayName(TDatabaseInfoType type) {
  static const std::string EndUser = "Authentication Database";
  static const std::string SuperAdmin = "Superadmin Database";
  switch (type) {
    case dbtEndUserInfo:
      return EndUser;
    case dbtSuperAdminInfo:
      return SuperAdmin;
  }
  throw lu::exception("Invalid enum value.");
}

std::string SlowTransactionLogLine(TDatabaseOpenMode mode, int64_t elapsedMs, std::string_view name) {
  // Empty text means nothing to log; a duration of exactly the limit is not yet slow.
  if (elapsedMs <= SlowTransactionMilliseconds) return {};
  std::string ms;
  IntToStrSep(elapsedMs, &ms, " ");
  return std::string("Log") + ": Transaction took too long: " + (mode == dbModeReadOnly ? "reading" : "writing") +
         " took " + ms + "ms. (" + std::string(name) + ")";
}

TSQLiteTransaction::TSQLiteTransaction(std::string path, TDatabaseInfoType infoType, bool mayOpenWriteConnection,
                                       TDatabaseOpenMode mode, std::string name)
    : FStartTime(NowNanoseconds()),
      FPath(std::move(path)),
      FInfoType(infoType),
      FMayOpenWriteConnection(mayOpenWriteConnection),
      FMode(mode),
      FName(std::move(name)) {
  LU_ASSERT(mode == dbModeReadOnly || FMayOpenWriteConnection);
  if (FPath != MemoryPath && !NonEmptyFileExists(FPath)) {
    if (IsTemporaryDatabase()) {
      // The returned connection is dropped at once. It serves to create the file, since Open
      // passes no create flag and would fail without one.
      OpenSQLiteConnection(FPath, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
      FCreated = true;
    } else {
      Log("Error: File not found: " + FPath + ".");
      throw lu::exception(FInfoType == dbtSuperAdminInfo ? "Superadmin database not found"
                                                         : "Authentication database not found");
    }
  }
  try {
    Open(mode);
    // Patched before BEGIN, so rolling back the caller's transaction does not undo the patches.
    PatchDatabase();
    if (mode == dbModeReadOnly) {
      Query("BEGIN DEFERRED");
    } else {
      // IMMEDIATE takes the write lock now, so a competing writer is waited for here and not at
      // the first change in the middle of the work. DEFERRED takes no lock until the first read.
      Query("BEGIN IMMEDIATE");
    }
  } catch (...) {
    // Closed as every connection is, so that a begin that waited out the busy time-out is logged as slow.
    if (FHandle) Close();
    // The destructor does not run for an object whose constructor threw, so no rollback warning is
    // logged for it.
    throw;
  }
}

// Relies on the move leaving the source without a handle; its destructor then has nothing to roll
// back.
TSQLiteTransaction::TSQLiteTransaction(TSQLiteTransaction&& other) noexcept = default;

TSQLiteTransaction& TSQLiteTransaction::operator=(TSQLiteTransaction&& other) {
  if (this == &other) return *this;
  // An open transaction in the target is given up first, with the warning, before its fields are
  // overwritten.
  RollbackAbandoned();
  FStartTime = other.FStartTime;
  FHandle = std::move(other.FHandle);
  FCreated = other.FCreated;
  FPath = std::move(other.FPath);
  FInfoType = other.FInfoType;
  FMayOpenWriteConnection = other.FMayOpenWriteConnection;
  FMode = other.FMode;
  FName = std::move(other.FName);
  return *this;
}

TSQLiteTransaction::~TSQLiteTransaction() { RollbackAbandoned(); }

void TSQLiteTransaction::RollbackAbandoned() {
  if (!FHandle) return;
  if (FPath != MemoryPath) Log("Warning: Database transaction rolled back.");
  Rollback();
}

void TSQLiteTransaction::RequireHandle(std::string_view message) const {
  // Named so that the report reads "Handle".
  const bool Handle = FHandle != nullptr;
  LU_ASSERT_MSG(Handle, message);
}

void TSQLiteTransaction::Open(TDatabaseOpenMode mode) {
  if (FHandle) Close();
  FHandle = OpenSQLiteConnection(FPath, mode == dbModeReadWrite ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY);
  sqlite3* db = FHandle.get();
  // Set before the first statement, so that a locked database makes statements wait instead of
  // failing at once.
  SqliteCheck(db, sqlite3_busy_timeout(db, BusyTimeoutMilliseconds));
  SqliteCheck(db, sqlite3_extended_result_codes(db, 1));
  RegisterRegexpFunction(db);
  // SQLite keeps this setting per connection and ignores a change inside a transaction, so it must
  // come before BEGIN.
  SQLiteQuery(db, "PRAGMA foreign_keys = ON");
  // A temporary database goes with its folder, so waiting for the disk on every commit buys nothing.
  if (IsTemporaryDatabase()) SQLiteQuery(db, "PRAGMA synchronous = OFF");
  // Restarted once the connection is set up: the logged time covers patching and the wait for the
  // write lock, but not the opening.
  FStartTime = NowNanoseconds();
}

void TSQLiteTransaction::Close() {
  RequireHandle();
  if (FPath != MemoryPath && !IsTemporaryDatabase()) {
    // Nanoseconds to whole milliseconds, rounded down: 1999999 ns count as 1 ms.
    const std::string line = SlowTransactionLogLine(FMode, (NowNanoseconds() - FStartTime) / 1000000, FName);
    if (!line.empty()) Log(line);
  }
  FHandle.reset();
}

void TSQLiteTransaction::Commit() {
  RequireHandle();
  // When COMMIT throws, Close is not reached; the handle stays, and the caller can retry or leave
  // the rollback to the destructor.
  Query("COMMIT");
  Close();
}

void TSQLiteTransaction::Rollback() {
  RequireHandle();
  // No ROLLBACK statement is needed, because SQLite rolls back an open transaction when its
  // connection closes.
  Close();
}

bool TSQLiteTransaction::IsWritable() const {
  RequireHandle("Cannot be writable if we don't have a connection");
  return FMode == dbModeReadWrite;
}

void TSQLiteTransaction::Reopen(TDatabaseOpenMode mode) {
  // Changes not committed before are lost here, without a warning. The old connection must go
  // first, or its lock could block the BEGIN of the new one.
  if (FHandle) Rollback();
  *this = TSQLiteTransaction(FPath, FInfoType, FMayOpenWriteConnection, mode, FName);
}

TSqlRows TSQLiteTransaction::Query(const SqlQueryText& sql, const SqlParams& params) {
  return SQLiteQuery(FHandle.get(), sql, params);
}

std::vector<std::string> TSQLiteTransaction::ColumnNames(const SqlQueryText& sql) {
  RequireHandle();
  return SQLiteColumnNames(FHandle.get(), sql);
}

void TSQLiteTransaction::ExecuteScriptFile(const std::string& resourcePath) {
  RequireHandle();
  RegisterDatabaseResources();
  SQLiteExecuteScriptFile(FHandle.get(), resourcePath);
}

std::vector<TSqlRows> TSQLiteTransaction::RunQueryScript(std::string_view script,
                                                         std::map<std::string, std::string> variables) {
  RequireHandle();
  return SQLiteRunQueryScript(FHandle.get(), script, std::move(variables));
}

int64_t TSQLiteTransaction::LastInsertRowId() {
  RequireHandle();
  return sqlite3_last_insert_rowid(FHandle.get());
}

void TSQLiteTransaction::CheckForeignKeys() {
  // Gives one row per violating reference. Violations are logged and do not stop the transaction.
  const TSqlRows broken = Query("PRAGMA foreign_key_check");
  if (FInfoType != dbtEndUserInfo && FInfoType != dbtSuperAdminInfo) throw lu::exception("Unknown database");
  if (!broken.empty()) Log("Warning: Foreign-key constraints broken on " + DatabaseDisplayName(FInfoType));
}

std::string TSQLiteTransaction::ExportToString() {
  // The backup needs a database to write to, so the copy takes a detour through a file, which is
  // read before the folder object leaves scope.
  const TTempDir folder("sqlite-export");
  const std::string target = folder.CreatePath() + "export.db";
  ExportToFile(target);
  return FileToBytes(target);
}

void TSQLiteTransaction::ExportToFile(const std::string& target) {
  RequireHandle();
  const TSQLiteConnection copy = OpenSQLiteConnection(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", FHandle.get(), "main");
  if (backup == nullptr) throw lu::exception("backup failed");
  // -1 copies all remaining pages in a single step.
  const int stepped = sqlite3_backup_step(backup, -1);
  // Finished before anything can throw, so the backup object is released on failure too. It leaves
  // a copy error on the target connection, where the next line finds it; a step that was merely
  // busy or locked is caught by the check on its result.
  sqlite3_backup_finish(backup);
  SqliteCheck(copy.get(), sqlite3_errcode(copy.get()));
  // A copy that stopped early is no copy.
  if (stepped != SQLITE_DONE) throw lu::exception("backup failed");
}

// The text may stand anywhere in the path, in a folder name as well as the file name. A match
// allows a missing file to be created, turns off disk syncing and silences the slow log.
bool TSQLiteTransaction::IsTemporaryDatabase() const { return FPath.find("LUTMPDatabase") != std::string::npos; }

void TSQLiteTransaction::PatchDatabase() { PatchSchema(*this); }

TSQLiteDatabase::TSQLiteDatabase(TDatabaseInfoType infoType, std::string path, bool mayKeepConnectionOpen,
                                 bool mayOpenWriteConnection, bool mayOpenTransaction)
    : MayKeepConnectionOpen(mayKeepConnectionOpen),
      FMayOpenWriteConnection(mayOpenWriteConnection),
      MayOpenTransaction(mayOpenTransaction),
      FInfoType(infoType),
      FPath(std::move(path)) {}

TSQLiteDatabase& TSQLiteDatabase::operator=(TSQLiteDatabase&& other) {
  LU_ASSERT_MSG(other.FInfoType == this->FInfoType, "InfoType may not be modified for the 'same' database");
  if (this == &other) return *this;
  // Rolls back this object's own kept transaction while the old path still applies; the other's is
  // taken over below.
  FKeptOpen.reset();
  FPath = std::move(other.FPath);
  FKeptOpen = std::move(other.FKeptOpen);
  MayKeepConnectionOpen = other.MayKeepConnectionOpen;
  FMayOpenWriteConnection = other.FMayOpenWriteConnection;
  MayOpenTransaction = other.MayOpenTransaction;
  return *this;
}

TSQLiteDatabase::~TSQLiteDatabase() = default;

TSQLiteTransaction TSQLiteDatabase::BeginTransaction(const std::string& name, TDatabaseOpenMode mode) {
  // A missing file is only logged here. The transaction's constructor decides: it creates a
  // temporary database and throws for others.
  if (!FileExists(FPath)) Log("Log: No database was found at: " + FPath + ".");
  LU_ASSERT(!isActive());
  LogAttr("Open database: " + name);
  TSQLiteTransaction transaction(FPath, FInfoType, FMayOpenWriteConnection, mode, name);
  // A refusal destroys the transaction just made, which rolls it back with its warning.
  const TSQLiteDatabase& database = *this;
  LU_ASSERT(database.MayOpenTransaction);
  return transaction;
}

TSQLiteTransaction& TSQLiteDatabase::KeepOpen(const std::string& name) {
  LU_ASSERT(MayKeepConnectionOpen);
  // Later calls return the same transaction, and their name is ignored.
  if (!FKeptOpen)
    FKeptOpen = std::make_unique<TSQLiteTransaction>(
        BeginTransaction(name, FMayOpenWriteConnection ? dbModeReadWrite : dbModeReadOnly));
  return *FKeptOpen;
}

void TSQLiteDatabase::CloseKeptOpen() {
  LU_ASSERT(isActive());
  // If the commit throws, the transaction stays kept open, and RollbackKeptOpen can still end it.
  FKeptOpen->Commit();
  FKeptOpen.reset();
}

void TSQLiteDatabase::RollbackKeptOpen() {
  LU_ASSERT(isActive());
  FKeptOpen->Rollback();
  FKeptOpen.reset();
}

void TSQLiteDatabase::SetPath(std::string path) {
  // A kept transaction would go on working on the old file.
  LU_ASSERT(!isActive());
  FPath = std::move(path);
}

std::string TSQLiteDatabase::Export() {
  if (!FileExists(FPath)) return {};
  TSQLiteTransaction transaction = BeginTransaction("export database", dbModeReadOnly);
  std::string bytes = transaction.ExportToString();
  // Nothing was written, but leaving the transaction to its destructor would log a rollback
  // warning.
  transaction.Commit();
  return bytes;
}

bool TSQLiteDatabase::ExportToFile(const std::string& target) {
  if (!FileExists(FPath)) return false;
  TSQLiteTransaction transaction = BeginTransaction("export database", dbModeReadOnly);
  transaction.ExportToFile(target);
  transaction.Commit();
  return true;
}

}  // namespace DudizezAzevoz
