/*
 * Chooses the authentication database that answers for a data set and an organisation, and builds
 * the console's listings of data sets, organisations and users. The organisation and user listings
 * open their transaction through the same choice, so equal arguments lead both to the same
 * database. The choice goes from the most specific file to the server's own database, and the
 * transactions opened here are read-only. Organisation codes have an internal form in the database
 * and an external one outside it; the listings convert between them around their queries.
 */
#include "superadmin/UDatasetAuthentication.h"

#include "superadmin/USuperAdmin.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "authentication/UExternalAuthentication.h"
#include "authentication/UOrganizationCode.h"
#include "core/UCore.h"
#include "database/UServerDataPaths.h"
#include "lu/exception.h"
#include "storage/UFindFiles.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// The data-set root of these listings and of the data-sets page is the core's data-set folder, which
// the "DevDatasetPath" setting moves, not the configuration root's "datax/_datasets/": the data-set
// store is defined so, and a fixed root would list and delete another folder than the one the data
// sets are read from and exported into.
TSQLiteTransaction TSuperAdmin::BeginDatasetAuthenticationTransaction(const std::string& dataset,
                                                                      std::string organization,
                                                                      const std::string& name) {
  const TCore& core = *FCore;
  // Data set and organisation become parts of a file path, so both are checked before it is built;
  // an empty one just leaves its part out.
  if (!dataset.empty() && !IsValidServerDataPath(dataset)) throw lu::exception("invalid dataset for DBH");
  // "*" asks for no particular organisation, so no organisation's own file is looked for.
  if (organization == "*") organization.clear();
  if (!organization.empty() && !IsValidServerDataPath(organization)) throw lu::exception("invalid ocode for DBH");
  const std::string base = core.DatasetsPath() + (dataset.empty() ? std::string() : dataset + "/");
  // The first file that exists wins. Data set "d1" with organisation "acme" tries
  // "d1/acme/authentication.db", then "d1/authentication.db" below the root; without an
  // organisation the first candidate is empty and skipped.
  for (const std::string& candidate :
       {organization.empty() ? std::string() : base + organization + "/authentication.db", base + "authentication.db"})
    if (!candidate.empty() && FileExists(candidate))
      return TSQLiteTransaction(candidate, dbtEndUserInfo, false, dbModeReadOnly, name);
  // With no file found, a database selected in the core goes before the server's own.
  if (TSQLiteDatabase* own = core.SelectedAuthenticationDatabase()) return own->BeginTransaction(name, dbModeReadOnly);
  return BeginServerAuthenticationTransaction(core, name);
}

std::string ServerAuthenticationDatabasePath(const TCore& core) { return core.DatabasesPath() + "authentication.db"; }

TSQLiteTransaction BeginServerAuthenticationTransaction(const TCore& core, const std::string& name) {
  return TSQLiteTransaction(ServerAuthenticationDatabasePath(core), dbtEndUserInfo, false, dbModeReadOnly, name);
}

TJSONObject TSuperAdmin::GetAvailableDatasets(const std::string& workspace) {
  TCore& core = *FCore;
  TJSONObject reply;
  reply.Add("datasets", FindFiles(core.DatasetsPath(), TFindKind::Folders, false));
  reply.Add("current", core.GetWorkspaceStorageValue("workspace-dataset", workspace, true));
  return reply;
}

TJSONArray TSuperAdmin::ListOrganizations(const std::string& dataset) {
  const TCore& core = *FCore;
  TJSONArray organizations;
  // The single empty name makes the loop run once without a folder. A data set puts its subfolders
  // in its place, so one without subfolders gives an empty list.
  std::vector<std::string> folders{std::string()};
  if (!dataset.empty()) folders = FindFiles(core.DatasetsPath() + dataset + "/", TFindKind::Folders, false);
  for (const std::string& folder : folders) {
    TSQLiteTransaction transaction =
        BeginDatasetAuthenticationTransaction(dataset, folder, "superadmin org listing");
    const TSqlRows rows =
        transaction.Query("select organization.code, organization.name, organization.active, organization.dataCheck "
                          "from organization");
    transaction.Commit();
    // The columns are read by position below, so their number must match the select list; an empty
    // result has no row to test.
    LU_ASSERT(rows.empty() || rows[0].size() == 4);
    for (const TSqlRow& row : rows) {
      const std::string nodeId = ToExternalOrganizationCode(row[0]);
      // A folder without its own database falls back to a shared one that may list several
      // organisations. If "a" and "b" share one, both passes read both rows, and this test keeps
      // "a" in the first and "b" in the second instead of listing each twice.
      if (!folder.empty() && nodeId != folder) continue;
      TJSONObject organization;
      organization.Add("nodeid", nodeId);
      organization.Add("code", row[0]);
      organization.Add("name", row[1]);
      organization.Add("active", row[2] == "1");
      organization.Add("dataCheck", row[3]);
      organizations.AddObject(organization);
    }
  }
  return organizations;
}

// Lists the active users of one organisation, leaving out those whose external login matches the
// group-entry pattern. In both queries "is not true" also keeps a user for whom the match yields
// null, which a plain "not" would drop.
TJSONObject TSuperAdmin::GetOrganizationInfo(const std::string& dataset, const std::string& organization,
                                             const std::string& applicationCode) {
  TSQLiteTransaction transaction =
      BeginDatasetAuthenticationTransaction(dataset, organization, "superadmin org users listing");
  SqlParams params;
  params.AddNamedText(":organizationCode", ToInternalOrganizationCode(organization));
  params.AddNamedText(":externalLogin", ExternalAuthenticationGroupEntryPattern);
  TSqlRows qres;
  if (!applicationCode.empty()) {
    params.AddNamedText(":applicationCode", applicationCode);
    // The project and its access rows are left-joined, so a user without an access row still
    // appears, as does everyone when the application code is unknown; ifnull turns the missing
    // access into 0.
    qres = transaction.Query(
        " select user.id, user.login, user.name, user.isAdmin, ifnull(user_access.hasAccess, 0) from (   select *   "
        "from user   where true     and active = 1     and externalLogin regexp :externalLogin is not true ) as user "
        "join (   select *   from organization   where code = :organizationCode ) as organization   on "
        "organization.id = user.organizationID left join (   select *   from project    where code = "
        ":applicationCode ) as project left join (   select * from project_user_access ) as user_access   on true   "
        "  and project.id = user_access.projectID     and user_access.userId = user.id",
        params);
  } else {
    // Without an application there is no access to look up. The constant 1 keeps the fifth column
    // in place, so the loop below serves both queries.
    qres = transaction.Query(
        " select user.id, user.login, user.name, user.isAdmin, 1 as hasAccess from (   select *   from user   where "
        "true     and active = 1     and externalLogin regexp :externalLogin is not true ) as user join (   select *  "
        " from organization   where code = :organizationCode ) as organization   on organization.id = "
        "user.organizationID",
        params);
  }
  LU_ASSERT(qres.empty() || qres[0].size() == 5);
  transaction.Commit();
  TJSONArray users;
  for (const TSqlRow& row : qres) {
    TJSONObject user;
    user.Add("id", row[0]);
    user.Add("login", row[1]);
    user.Add("name", row[2]);
    user.Add("isadmin", row[3]);
    user.Add("access", row[4]);
    users.AddObject(user);
  }
  TJSONObject reply;
  reply.AddArray("users", users);
  return reply;
}

}  // namespace DudizezAzevoz
