#pragma once

// The authentication database as a dataset carries it: what the system tables read, for one
// organisation, without secrets.

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TSQLiteDatabase;

// A consistent copy of the database holding only the organisation's row, its users, departments and
// their favourites, with every other table emptied (the schema and the patch log stay, so that the
// copy opens as it is) and no password hash, salt, reset or verification code, login link, user
// token, share hash, data check or extra settings. The copy is compacted, so that removed rows
// leave no trace in its pages. Empty when the database has no file.
std::string ExportOrganizationAuthentication(TSQLiteDatabase& database, const std::string& organizationId);
// The same for several organisations (ids of the table "organization").
std::string ExportOrganizationsAuthentication(TSQLiteDatabase& database, const std::vector<std::string>& organizationIds);

}  // namespace DudizezAzevoz
