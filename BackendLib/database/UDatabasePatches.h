#pragma once

// The patch scripts that the end-user and super-admin databases are built from, as the program ships
// them (resources ":/<folder>/InitDatabase.sql" and ":/<folder>/Patch-<n>.sql", folders in
// DatabasePatchFolders), and the patch run that brings a database up to date with its audit triggers.

#include "UEnumTables.h"
#include "database/USQLiteDatabase.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

// Makes the scripts compiled into the back-end library visible under ":/"; safe to call often.
void RegisterDatabaseResources();

// Per database kind the number of scripts Patch-0.sql, Patch-1.sql, ... up to the first that is missing
// or a folder. A kind without Patch-0.sql is a broken build: assertion "num > 0".
std::map<int32_t, int64_t> CountPatchScripts();
// The same scan under another root than the resources (root + folder + "/Patch-<n>.sql").
std::map<int32_t, int64_t> CountPatchScriptsUnder(const std::string& root);

// CountPatchScripts, counted once on first use.
const EnumArray<int32_t, int64_t, DatabaseKindCount>& DatabasePatchCounts();
// Counts the scripts now, at program start, so that a broken build shows at once.
void FindLatestPatches();
// The number of the newest patch of the kind; "Invalid enum value." for another kind.
int64_t LatestPatch(TDatabaseInfoType type);
// "authdb-patches" or "superdb-patches"; "Invalid enum value." for another kind.
const std::string& PatchFolder(TDatabaseInfoType type);

// Not empty, ASCII letters, digits and '_' only: safe to write into SQL unquoted.
bool IsSqlIdentifier(std::string_view text);
// Throws lu::exception with message, or "ERROR_UNKNOWN: Check Failed" when it is empty, unless condition.
void CheckOrThrow(bool condition, const std::string& message = {});
// The SQL expression of a whole-row image of the trigger's new or old row: '|' || each column
// as text (NULL as 'NULL') || '|'.
std::string TriggerValueList(const std::vector<std::string>& columns, bool newRow);

// Brings the transaction's database up to date: nothing for ":memory:" or a current database;
// otherwise backs it up (unless temporary), runs the missing scripts in one exclusive transaction and
// rebuilds the audit triggers that copy every insert, delete and column change into db_log.
void PatchSchema(TSQLiteTransaction& transaction);

}  // namespace DudizezAzevoz
