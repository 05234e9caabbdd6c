#pragma once

// The server's own authentication database, which the console's choice of a data set's database
// falls back to (TSuperAdmin::BeginDatasetAuthenticationTransaction).

#include "database/USQLiteDatabase.h"
#include "json/UJSONBuilder.h"

#include <string>

namespace DudizezAzevoz {

class TCore;

// The server's own authentication database, "databases/authentication.db" of the configuration root,
// whatever a selection or a data set chose: what changes the server's rows, or copies them, reads
// and writes this one file, so that ids read from it are applied to it.
std::string ServerAuthenticationDatabasePath(const TCore& core);
// A read-only transaction on that file.
TSQLiteTransaction BeginServerAuthenticationTransaction(const TCore& core, const std::string& name);

}  // namespace DudizezAzevoz
