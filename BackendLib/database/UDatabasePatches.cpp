#include "database/UDatabasePatches.h"

#include "UAssert.h"
#include "UExceptions.h"
#include "storage/UDirectory.h"

#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

#include <mutex>
#include <optional>

// Q_INIT_RESOURCE declares its function in the enclosing namespace, so it cannot be called from
// inside one. The back end is a static library: its resources are registered only when asked for.
static void InitDatabasePatchResources() { Q_INIT_RESOURCE(DatabasePatches); }

namespace DudizezAzevoz {

namespace {

std::string PatchResource(const std::string& folder, int64_t number) {
  return ":/" + folder + "/Patch-" + std::to_string(number) + ".sql";
}

bool IsScriptFile(const std::string& path) {
  const QFileInfo script(QString::fromStdString(path));
  return script.exists() && !script.isDir();
}

// Every column of the table as SQLite knows it. Reading the names from the CREATE text would stop at
// its first ')' and miss the columns after a DEFAULT or CHECK with parentheses and those added by
// ALTER TABLE, whose changes would then go unlogged (a plainly wrong result: audit records lost). The
// end-user table user has such a DEFAULT, so acceptedConsent, passExpirationDate and lastLogin, and
// superadmin.lastLogin of the super-administrator database, would lose their records.
std::vector<std::string> TableColumns(TSQLiteTransaction& transaction, const std::string& table) {
  SqlParams params;
  params.AddAnonymous(table);
  std::vector<std::string> columns;
  for (const TSqlRow& row : transaction.Query("select name from pragma_table_info(?) order by cid", params)) {
    if (!IsSqlIdentifier(row[0])) throw lu::exception("invalid field name '" + row[0] + "'");
    columns.push_back(row[0]);
  }
  return columns;
}

void CreateAuditTriggers(TSQLiteTransaction& transaction, const std::string& table) {
  if (!IsSqlIdentifier(table)) throw lu::exception("invalid table name");
  const std::vector<std::string> columns = TableColumns(transaction, table);
  const std::string insertInto = "   INSERT INTO db_log (tableName, recordRowId, field, oldValue, newValue, modified)";
  transaction.Query(SqlQueryText::FromText(" CREATE TRIGGER logtrigger_insert__" + table + " AFTER INSERT ON " + table +
                                           " FOR EACH ROW" + " BEGIN" + insertInto + "   VALUES ('" + table +
                                           "', new.rowid, '<INSERT>', null, " + TriggerValueList(columns, true) +
                                           ", DATETIME('NOW'));" + " END"));
  transaction.Query(SqlQueryText::FromText(" CREATE TRIGGER logtrigger_delete__" + table + " AFTER DELETE ON " + table +
                                           " FOR EACH ROW" + " BEGIN" + insertInto + "   VALUES ('" + table +
                                           "', old.rowid, '<DELETE>', " + TriggerValueList(columns, false) +
                                           ", null, DATETIME('NOW'));" + " END"));
  for (const std::string& c : columns) {
    transaction.Query(SqlQueryText::FromText(
        " CREATE TRIGGER logtrigger_update__" + table + "__" + c + " AFTER UPDATE OF " + c + " ON " + table +
        " FOR EACH ROW" + " WHEN (old." + c + " <> new." + c + ") OR ((old." + c + " IS NULL) <> (new." + c +
        " IS NULL))" + " BEGIN" + insertInto + "   VALUES ('" + table + "', old.rowid, '" + c + "', old." + c +
        ", new." + c + ", DATETIME('NOW'));" + " END"));
  }
}

void RebuildAuditTriggers(TSQLiteTransaction& transaction) {
  const TSqlRows triggers = transaction.Query(
      R"(select name from sqlite_master where type = 'trigger' and name like 'logtrigger\_%' ESCAPE '\')");
  for (const TSqlRow& trigger : triggers) {
    CheckOrThrow(IsSqlIdentifier(trigger[0]));
    transaction.Query(SqlQueryText::FromText("drop trigger " + trigger[0]));
  }
  // The log tables would log themselves; SQLite's own tables take no triggers.
  const TSqlRows tables =
      transaction.Query(R"(select name from sqlite_master where type = 'table' and not name like '%\_log' ESCAPE '\')"
                        R"( and not name like 'sqlite\_%' ESCAPE '\')");
  for (const TSqlRow& table : tables) CreateAuditTriggers(transaction, table[0]);
}

// Writes bytes into a new file that only its owner may read (0600); an existing file is not replaced.
void WriteOwnerOnlyFile(const std::string& path, const std::string& bytes) {
  QFile file(QString::fromStdString(path));
  // Restricted before the first byte arrives, so the content is never readable by others.
  const bool written =
      file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
      file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size()) && file.flush();
  file.close();
  if (!written || file.error() != QFileDevice::NoError) throw FileError("Failed to write file: " + path);
}

// The copy of a database taken before its patch run, left on disk for restoring by hand. Its files
// hold password hashes and are readable by the owner only.
void WritePatchBackup(TSQLiteTransaction& transaction, const std::string& folder,
                      const std::optional<std::string>& oldMarker, const std::string& target) {
  TTempDir dir(folder);
  const std::string staging = dir.CreatePath();
  WriteOwnerOnlyFile(staging + "backup.txt", "filename=" + transaction.Path() + "\r\n" + "datatype=" + folder + "\r\n" +
                                                 "oldpatch=" + oldMarker.value_or("?") + "\r\n" + "newpatch=" + target +
                                                 "\r\n");
  WriteOwnerOnlyFile(staging + "backup.db", transaction.ExportToString());
  dir.Release();
}

}  // namespace

void RegisterDatabaseResources() {
  static std::once_flag once;
  std::call_once(once, InitDatabasePatchResources);
}

std::map<int32_t, int64_t> CountPatchScriptsUnder(const std::string& root) {
  std::map<int32_t, int64_t> counts;
  for (int32_t kind = 0; kind < DatabaseKindCount; ++kind) {
    const std::string prefix = root + DatabasePatchFolders.Lookup(kind) + "/Patch-";
    int64_t num = 0;
    while (IsScriptFile(prefix + std::to_string(num) + ".sql")) ++num;
    LU_ASSERT(num > 0);
    counts[kind] = num;
  }
  return counts;
}

std::map<int32_t, int64_t> CountPatchScripts() {
  RegisterDatabaseResources();
  return CountPatchScriptsUnder(":/");
}

const EnumArray<int32_t, int64_t, DatabaseKindCount>& DatabasePatchCounts() {
  static const EnumArray<int32_t, int64_t, DatabaseKindCount> counts(CountPatchScripts());
  return counts;
}

void FindLatestPatches() { DatabasePatchCounts(); }

int64_t LatestPatch(TDatabaseInfoType type) { return DatabasePatchCounts().Lookup(static_cast<int32_t>(type)) - 1; }

const std::string& PatchFolder(TDatabaseInfoType type) {
  return DatabasePatchFolders.Lookup(static_cast<int32_t>(type));
}

bool IsSqlIdentifier(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

void CheckOrThrow(bool condition, const std::string& message) {
  if (!condition) throw lu::exception(message.empty() ? "ERROR_UNKNOWN: Check Failed" : message);
}

std::string TriggerValueList(const std::vector<std::string>& columns, bool newRow) {
  const char* row = newRow ? "new" : "old";
  std::string list = "'|'";
  for (const std::string& c : columns)
    list += std::string(" || CAST(ifnull(") + row + "." + c + ",'NULL') AS TEXT) || '|'";
  return list;
}

void PatchSchema(TSQLiteTransaction& transaction) {
  if (transaction.Path() == ":memory:") return;
  RegisterDatabaseResources();
  const TDatabaseInfoType type = transaction.InfoType();
  const int64_t latest = LatestPatch(type);
  const std::string& folder = PatchFolder(type);
  const std::string target = "Patch-" + std::to_string(latest);
  const std::string patchCount = std::to_string(latest + 1);

  std::optional<std::string> oldMarker;
  if (!transaction.Created()) {
    // A database without patch_log fails here: only a temporary database made just now is built from nothing.
    const TSqlRows marker = transaction.Query("select dateTime from patch_log where patchID = -1");
    if (!marker.empty()) {
      oldMarker = marker[0][0];
      if (*oldMarker == target) return;
    }
    SqlParams params;
    params.AddAnonymous(patchCount);
    const TSqlRows count =
        transaction.Query("select count(patchID) from patch_log where patchID >= 0 and patchID < ?", params);
    if (!count.empty() && count[0][0] == patchCount) return;
  }

  if (transaction.Mode() != dbModeReadWrite) transaction.Open(dbModeReadWrite);
  if (!transaction.IsTemporaryDatabase()) WritePatchBackup(transaction, folder, oldMarker, target);

  transaction.Query("BEGIN EXCLUSIVE");
  bool changed = false;
  if (transaction.Query("SELECT name FROM sqlite_master").empty()) {
    transaction.ExecuteScriptFile(":/" + folder + "/InitDatabase.sql");
    changed = true;
  }
  for (int64_t n = 0; n <= latest; ++n) {
    SqlParams params;
    params.AddAnonymous(std::to_string(n));
    if (!transaction.Query("select patchID from patch_log where patchID = ?", params).empty()) continue;
    transaction.ExecuteScriptFile(PatchResource(folder, n));
    transaction.Query("insert into patch_log (patchID, dateTime) values (?, DATETIME('now'))", params);
    changed = true;
  }
  if (changed) {
    SqlParams params;
    params.AddAnonymous(target);
    transaction.Query("update patch_log set dateTime = ? where patchID = -1", params);
    RebuildAuditTriggers(transaction);
  }
  transaction.Query("COMMIT");
  if (transaction.Mode() != dbModeReadWrite) transaction.Open(transaction.Mode());
}

}  // namespace DudizezAzevoz
