/*
 * Turns the authentication database into a reduced copy, returned as bytes, that keeps the rows
 * tied to the given organisations. The live database is touched only through Export; its bytes go
 * into a file in a temporary folder, where a second connection does the deleting. Rows go from the
 * top down, organisations before users and users before favourites, and the remaining tables are
 * emptied last because the earlier changes fill the change log.
 */
#include "database/UAuthenticationExport.h"

#include "SysUtils.h"
#include "database/SqlParams.h"
#include "database/USQLiteDatabase.h"
#include "database/USQLiteDatabaseHandle.h"
#include "storage/UDirectory.h"
#include "storage/streams/UFileToString.h"

#include <sqlite3.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The tables that the system tables over the authentication database read, and the patch log that
// tells a reader the schema is current.
const std::set<std::string>& KeptTables() {
  // Matched case-sensitively, unlike SQLite's own table names. With patch_log emptied, PatchSchema
  // would find neither its marker row nor the full count and would run the scripts again.
  static const std::set<std::string> kept = {"organization", "user", "department", "favorites", "patch_log"};
  return kept;
}

// A table name cannot be bound as a parameter, so it is quoted with inner quotes doubled: a"b
// becomes "a""b".
std::string QuotedIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

// Changes the database for good, so it takes the exported copy. An empty id list keeps no
// organisation.
void RemoveForeignData(sqlite3* db, const std::vector<std::string>& organizationIds) {
  SQLiteQuery(db, "create temporary table kept_organization (id integer)");
  for (const std::string& id : organizationIds) {
    SqlParams kept;
    kept.AddAnonymous(id);
    // The id is bound as text, but the column's integer affinity stores "7" as 7, which then
    // compares equal to a numeric id.
    SQLiteQuery(db, "insert into kept_organization (id) values (?1)", kept);
  }
  // A null id makes "not in" yield null instead of true, so without the first test such a row
  // would stay.
  SQLiteQuery(db, "delete from organization where id is null or id not in (select id from kept_organization)");
  SQLiteQuery(db, "update organization set dataCheck = '', extraSettings = '{}'");
  SQLiteQuery(db, "delete from user where organizationID is null or organizationID not in (select id from kept_organization)");
  SQLiteQuery(db,
              "update user set passHash = null, passSalt = null, passReset = null, externalLogin = null, "
              "verificationMethod = '', uuid = hex(randomblob(16))");
  SQLiteQuery(db,
              "delete from department where organizationID is null or organizationID not in "
              "(select id from kept_organization)");
  // Needs the user table already reduced.
  SQLiteQuery(db, "delete from favorites where userID not in (select id from user)");
  SQLiteQuery(db, "update favorites set shareHash = null");
  // The change log's triggers record old values (password hashes among them) on every change made
  // here, emptying tables included: a second pass removes what the first one logged.
  for (int pass = 0; pass < 2; ++pass) {
    // The temporary table kept_organization is listed in sqlite_temp_master, so this loop does not
    // meet it.
    for (const TSqlRow& row : SQLiteQuery(db, "select name from sqlite_master where type = 'table'")) {
      const std::string& name = row[0];
      if (KeptTables().contains(name) || name.starts_with("sqlite_")) continue;
      SQLiteQuery(db, SqlQueryText::FromText("delete from " + QuotedIdentifier(name)));
    }
  }
}

}  // namespace

std::string ExportOrganizationAuthentication(TSQLiteDatabase& database, const std::string& organizationId) {
  return ExportOrganizationsAuthentication(database, {organizationId});
}

std::string ExportOrganizationsAuthentication(TSQLiteDatabase& database, const std::vector<std::string>& organizationIds) {
  const std::string bytes = database.Export();
  if (bytes.empty()) return bytes;
  const TTempDir folder("dataset-authentication");
  const std::string path = folder.CreatePath() + "authentication.db";
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  {
    // The block ends the connection's life before the file is read back.
    const TSQLiteConnection copy = OpenSQLiteConnection(path, SQLITE_OPEN_READWRITE);
    RemoveForeignData(copy.get(), organizationIds);
    SQLiteQuery(copy.get(), "drop table kept_organization");
    // Deleted rows can linger in free pages until the file is rebuilt; vacuum fails inside an open
    // transaction.
    SqliteCheck(copy.get(), sqlite3_exec(copy.get(), "vacuum", nullptr, nullptr, nullptr));
  }
  return FileToBytes(path);
}

}  // namespace DudizezAzevoz
