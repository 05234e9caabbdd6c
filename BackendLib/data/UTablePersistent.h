#pragma once

#include "tables/UTable.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

class TSQLiteDatabase;

// A table kept in an SQLite database of the server; the database is opened on first use.
class TTableAuthenticationDatabase : public TTable {
 public:
  TSQLiteDatabase* FDatabase = nullptr;
};

// A table of the persistent-tables database.
class TTablePersistent : public TTableAuthenticationDatabase {
 public:
  std::string FPersistentTableName;
  int32_t FColumnCount = 0;
  int64_t FRowVersion = 0;
};

// A table over the users, organisations and departments of the authentication database.
class TTableSystem : public TTableAuthenticationDatabase {
 public:
  int32_t FSystemTableKind = 0;
};

}  // namespace DudizezAzevoz
