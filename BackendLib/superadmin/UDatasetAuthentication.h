#pragma once

// Which authentication database answers for a data set and one of its organisations, and the
// console's read-only listings built on that choice: data sets, organisations, users.

#include "database/USQLiteDatabase.h"
#include "json/UJSONBuilder.h"

#include <string>

namespace DudizezAzevoz {

class TCore;

// A read-only transaction on the database of the data set (may be empty) and organisation (external
// code; empty or "*" for none): the organisation's "authentication.db" in the data set, else the data
// set's own, else the server's. A data set or organisation that is no plain server-data path fails
// with "invalid dataset for DBH" or "invalid ocode for DBH" before any file is looked at.
TSQLiteTransaction BeginDatasetAuthenticationTransaction(const TCore& core, const std::string& dataset,
                                                         std::string organization, const std::string& name);

// The server's own authentication database, "databases/authentication.db" of the configuration root,
// whatever a selection or a data set chose: what changes the server's rows, or copies them, reads
// and writes this one file, so that ids read from it are applied to it.
std::string ServerAuthenticationDatabasePath(const TCore& core);
// A read-only transaction on that file.
TSQLiteTransaction BeginServerAuthenticationTransaction(const TCore& core, const std::string& name);

// {"datasets":[<folder names>],"current":<the data set stored for the workspace>}.
TJSONObject GetAvailableDatasets(TCore& core, const std::string& workspace);

// The organisations of the data set, one object per organisation {"nodeid","code","name","active",
// "dataCheck"}; an unclosed array. Each sub-folder of the data set adds the organisation whose node id
// is the folder's name from the database chosen for it; an empty data set lists the server's.
TJSONArray ListOrganizations(const TCore& core, const std::string& dataset);

// {"users":[{"id","login","name","isadmin","access"}, ...]}: the organisation's active users without
// directory groups, with their access to the application ("1" for all when no application is named).
TJSONObject GetOrganizationInfo(const TCore& core, const std::string& dataset, const std::string& organization,
                                const std::string& applicationCode);

}  // namespace DudizezAzevoz
