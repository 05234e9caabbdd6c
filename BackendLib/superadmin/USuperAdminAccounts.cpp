// The accounts page of the console: the super administrators and groups of "superadmin.db".

#include "superadmin/USuperAdmin.h"
#include "superadmin/USuperAdminAccounts.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "authentication/UExternalAuthentication.h"
#include "authentication/ULogin.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "database/USQLiteDatabase.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "service/UTaskTable.h"
#include "storage/UFindFiles.h"
#include "text/UStringRoutines.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

constexpr const char* ColumnCountMessage = "wrong number of columns in query result";

TJSONObject Success() {
  TJSONObject reply;
  reply.Add("success", true);
  return reply;
}

// Only the first row is measured, since the rows of one statement share their column count. An
// empty result passes, so a caller that indexes row 0 must test for emptiness itself.
void CheckColumns(const TSqlRows& qres, size_t qColumnCount) {
  LU_ASSERT_MSG(qres.empty() || qres[0].size() == qColumnCount, ColumnCountMessage);
}

// An address pattern the login can match: the login compiles it the same way.
void CheckAddressPattern(const std::string& pattern) {
  try {
    // The compiled object is thrown away; what counts is that its constructor throws on a pattern
    // it cannot parse. Both AddUser and EditInfo come through here before they open a transaction,
    // so a bad pattern leaves the database untouched.
    const boost::regex compiled(pattern, boost::regex::ECMAScript);
  } catch (const boost::regex_error& e) {
    throw lu::exception(std::string("Changing of the superadmin IP failed because of a regex error: ") + e.what());
  }
}

// Sets one column of the account; the statement binds the value, then the id.
void UpdateAccount(TSQLiteTransaction& transaction, const SqlQueryText& statement, const std::string& value,
                   const std::string& id) {
  SqlParams values;
  values.AddAnonymous(value);
  values.AddAnonymous(id);
  transaction.Query(statement, values);
  // The commit ends the caller's transaction, so a caller must finish its own checks first and do
  // nothing more in it afterwards.
  transaction.Commit();
}

TJSONObject AuditEntry(const std::string& task, const std::string& targetId) {
  TJSONObject entry;
  entry.Add("category", "Superadmin management");
  entry.Add("task", task);
  entry.Add("targetId", targetId);
  return entry;
}

}  // namespace

// The user names of the accounts to delete, groups left out; refuses an id without a row and the
// logged-in super administrator.
namespace SuperAdminIdList {
// The names come back in the order of the ids, with a repeated id giving its name twice.
// DeleteSuperAdmins relies on this: it runs the same ids through here twice and compares the two
// lists as a whole.
std::vector<std::string> UserNamesForDeletion(TSQLiteTransaction& transaction, const std::vector<std::string>& ids,
                                              const std::string& currentUser) {
  std::vector<std::string> names;
  for (const std::string& id : ids) {
    SqlParams params;
    params.AddNamed(":userid", id);
    params.AddNamed(":externalLogin", ExternalAuthenticationGroupEntryPattern);
    // The "is true" turns the null that a missing externalLogin would give into 0, so the second
    // column is either "1" or "0". An old-style group, marked by isADGroup alone, does not match
    // the pattern, and its name is returned like a user's.
    const TSqlRows qres = transaction.Query(
        " select username, externalLogin regexp :externalLogin is true as isExternalAuthenticationGroup from "
        "superadmin where id = :userid",
        params);
    CheckColumns(qres, 2);
    // This has to come before the accesses to row 0 below. One unknown id refuses the whole list.
    if (qres.empty()) throw lu::exception("User not found.");
    if (qres[0][0] == currentUser) throw lu::exception("You cannot delete the currently logged in user.");
    if (qres[0][1] != "1") names.push_back(qres[0][0]);
  }
  return names;
}
}  // namespace SuperAdminIdList

namespace {

// The externalLogin of each id that has a row.
std::map<std::string, std::string> ExternalLoginsOfSuperAdmins(TSQLiteTransaction& transaction,
                                                               const std::vector<std::string>& ids) {
  // Keyed by id, so a repeated id is held once and an id without a row is absent. The audit loop
  // in DeleteSuperAdmins therefore writes one entry for each account found.
  std::map<std::string, std::string> logins;
  for (const std::string& id : ids) {
    SqlParams params;
    params.AddNamed(":id", id);
    const TSqlRows qres = transaction.Query(" select externalLogin from superadmin where id = :id", params);
    CheckColumns(qres, 1);
    if (!qres.empty()) logins[id] = qres[0][0];
  }
  return logins;
}

// Reads all rows in one short read-only transaction, then turns them into nodes. A row that breaks
// one of the assertions below fails the entire list, not just its own node, which is why the edits
// have to keep isADGroup and externalLogin consistent.
TJSONObject AccountList(TCore& core) {
  TSQLiteTransaction transaction = core.SuperadminDatabase.BeginTransaction("getInfo", dbModeReadOnly);
  // The loop addresses the columns by position: 0 is the id, 1 isADGroup, 2 externalLogin and so
  // on up to 7, verificationMethod. Reordering this list means changing the indexes below and the
  // count in CheckColumns.
  const TSqlRows qres = transaction.Query(
      " select    id,   isADGroup,   externalLogin,   username,   displayName,   ip,   active,   verificationMethod "
      "from superadmin");
  transaction.Commit();
  CheckColumns(qres, 8);
  const std::set<TExternalAuthenticationType> configured =
      ConfiguredExternalAuthenticationTypes(core.ServerSettings.ExternalAuthenticationProviders);
  // Taken once before the loop, so that all accounts of one reply are judged against the same day
  // even when midnight passes meanwhile.
  const std::string today = TodayUtc();
  constexpr size_t qExternalLogin = 2;
  TJSONArray nodes;
  for (const TSqlRow& row : qres) {
    const std::string& externalLogin = row[qExternalLogin];
    const bool group = IsAnyExternalAuthenticationGroupEntry(externalLogin);
    // Groups of a provider type that the server settings no longer configure stay in the database
    // but are not listed. The test on group comes first because the type is only asked of an entry
    // known to be a group.
    if (group && !configured.contains(ExternalAuthenticationGroupType(externalLogin))) continue;
    std::string type = "user";
    // Three kinds of row are told apart: the isADGroup flag gives "ldap", an external group entry
    // gives its provider's name, and the rest stay "user". The flag is tested first and excludes
    // an external entry, so a row cannot be both kinds of group.
    if (StrToBool(row[1])) {
      LU_ASSERT_MSG(row[qExternalLogin].empty(), "externallogin column must be empty for old-style ad groups");
      type = "ldap";
    } else if (group) {
      type = ExternalAuthenticationProviderName(ExternalAuthenticationGroupType(externalLogin));
    } else {
      LU_ASSERT_MSG(row[qExternalLogin].empty() || IsExternalAuthenticationLoginEntry(row[qExternalLogin]),
                    "externallogin must be empty (normal user) or an external authentication user");
    }
    TJSONObject node;
    node.Add("nodeid", row[0]);
    node.Add("name", row[3]);
    node.Add("displayName", row[4]);
    node.Add("ip", row[5]);
    node.Add("type", type);
    node.Add("active", row[6] == "1");
    node.Add("verificationMethod", VerificationMethodStatus(row[7], today));
    node.Add("isAutoProvisioned", IsExternalAuthenticationLoginEntry(externalLogin));
    // An old-style "ldap" group has an empty externalLogin and so gets no identifier in its node.
    if (group) node.Add("identifier", ExternalAuthenticationGroupIdentifier(externalLogin));
    nodes.AddObject(node);
  }
  TJSONObject reply;
  reply.AddArray("superadmins", nodes);
  return reply;
}

TJSONObject AddUser(TCore& core, const TStringMap& params) {
  const bool isGroup = StrToBool(RequestParameter(params, "isadgroup"));
  const std::string username = RequestParameter(params, "username");
  const std::string password = RequestParameter(params, "pass");
  const std::string ip = RequestParameter(params, "ip");
  // An empty name could never be deleted again, and its user folder would be the workspaces root.
  if (username.empty()) throw lu::exception("User name can't be empty.");
  // A pattern the login cannot compile refuses every address, so the new account could never log in
  // while the request reported success.
  CheckAddressPattern(ip);
  // Stays a pair of empty strings for a group, which has no password of its own; both are passed
  // to InsertSuperAdmin as they are.
  std::pair<std::string, std::string> hash;
  if (!isGroup) {
    if (password.empty()) throw lu::exception("Password can't be empty.");
    // Hashing is done before the transaction is opened, so the database is not held for the time
    // it takes.
    hash = MakePasswordHash(password, "0");
  }
  TSQLiteTransaction transaction = core.SuperadminDatabase.BeginTransaction("add superadmin user", dbModeReadWrite);
  SqlParams byName;
  byName.AddAnonymous(username);
  // The lookup shares the read-write transaction with the insert below, so the name is checked
  // against the same state the new row is added to.
  if (!transaction.Query("select username from superadmin where username = ?", byName).empty()) {
    transaction.Rollback();
    throw lu::exception("Cannot add a user with an existing name.");
  }
  InsertSuperAdmin(transaction, {username, username, std::nullopt, hash.first, hash.second, isGroup, ip, true},
                   [&core](TJSONObject entry) { core.WriteAuditLogEntry(std::move(entry)); });
  transaction.Commit();
  return Success();
}

// The "group" parameter is itself a JSON object with "type", "identifier" and "name". An unknown
// type is answered with success false and a message, where most other refusals on this page throw.
TJSONObject AddGroup(TCore& core, const TStringMap& params) {
  const TStringMap group = ParseJSONToStringMap(RequestParameter(params, "group"));
  const std::string type = RequestParameter(group, "type");
  const std::optional<TExternalAuthenticationType> known = ExternalAuthenticationTypeOfProvider(type);
  if (!known) {
    TJSONObject reply;
    reply.Add("success", false);
    reply.Add("message", "unknown group type '" + type + "'");
    return reply;
  }
  const std::string id = ExternalAuthenticationAddGroup(
      core.SuperadminDatabase, *known, RequestParameter(group, "identifier"), RequestParameter(group, "name"), ".*",
      [&core](TJSONObject entry) { core.WriteAuditLogEntry(std::move(entry)); });
  TJSONObject reply = Success();
  reply.Add("id", id);
  return reply;
}

}  // namespace

// Empties the folder from the inside out: workspaces, then loose files, then the folder itself.
// The caller must not pass an empty name, as the folder would then be the root of all users'
// workspaces.
void DeleteSuperAdminUserFolder(TCore& core, const std::string& username) {
  const std::string hex = WorkspaceUserFolderOfLogin(username);
  const std::string folder = core.WorkspacePath(hex);
  // Each workspace goes through DeleteWorkspace under its full name "<hex>/<name>" and not as a
  // plain folder, because a workspace is also a branch in the repository passed along.
  for (const std::string& workspace : FindFiles(folder, TFindKind::Folders, false))
    DeleteWorkspace(core.CoreGit(), hex + "/" + workspace);
  // The result of DeleteFile is not looked at here: a file that stays behind keeps the folder from
  // being empty, so the RemoveDir below fails and the error is raised there. A folder that does
  // not exist is no error.
  for (const std::string& file : FindFiles(folder, TFindKind::Files, false)) DeleteFile(folder + file);
  if (DirectoryExists(folder) && !RemoveDir(folder)) throw lu::exception("Failed to delete all workspaces.");
  // A store the user never opened since it lay at its legacy place goes too.
  const std::string legacy = core.LegacyWorkspaceStoragePath(username);
  if (legacy.empty() || !FileExists(legacy)) return;
  if (!DeleteFile(legacy)) throw lu::exception("Failed to delete all workspaces.");
  // Only a folder that held nothing else: an older layout kept workspaces there as well.
  (void)RemoveDir(ExtractFilePath(legacy));
}

// Works in a fixed order: check all ids, remove the folders, check again, delete the rows, write
// the audit entries. Folders cannot be rolled back, so they go while the rows still exist; if
// removeFolder throws, the accounts are still there and the deletion can be repeated.
void DeleteSuperAdmins(TCore& core, const std::vector<std::string>& ids,
                       const std::function<void(const std::string& username)>& removeFolder) {
  const std::string current = core.UserSession.SuperAdminUserName;
  std::vector<std::string> names;
  {
    // The inner block ends the read transaction before the folders are removed, so that slow work
    // on files does not hold the database.
    TSQLiteTransaction lookup = core.SuperadminDatabase.BeginTransaction("lookup users", dbModeReadOnly);
    names = SuperAdminIdList::UserNamesForDeletion(lookup, ids, current);
    lookup.Commit();
  }
  // A loop of its own, so that all names are checked before the first folder is touched.
  for (const std::string& name : names)
    LU_ASSERT_MSG(!name.empty(), "possibly attempting to delete a group (fake user) instead of a user");
  for (const std::string& name : names) removeFolder(name);
  TSQLiteTransaction transaction = core.SuperadminDatabase.BeginTransaction("delete users", dbModeReadWrite);
  // Accounts may have changed while the folders were being removed. If the ids 3 and 7 gave "ann"
  // and "bob" at first and 7 now reads "eve", the lists differ and no row is deleted; an id that
  // has vanished already throws inside the call.
  if (SuperAdminIdList::UserNamesForDeletion(transaction, ids, current) != names)
    throw lu::exception("Race condition detected, reload and try again.");
  // Has to be read before the rows are deleted, because the audit entries below choose between
  // "group" and "superadmin" by this column.
  const std::map<std::string, std::string> logins = ExternalLoginsOfSuperAdmins(transaction, ids);
  for (const std::string& id : ids) {
    SqlParams byId;
    byId.AddAnonymous(id);
    transaction.Query(" delete from superadmin   where id = ?", byId);
  }
  transaction.Commit();
  // Written after the commit, so a deletion that failed leaves no entry claiming it happened.
  for (const auto& [id, login] : logins)
    core.WriteAuditLogEntry(
        AuditEntry(std::string("Delete ") + (IsAnyExternalAuthenticationGroupEntry(login) ? "group" : "superadmin"), id));
}

namespace {

TJSONObject DeleteAccounts(TCore& core, const TStringMap& params) {
  DeleteSuperAdmins(core, ParseJSONStringArray(RequestParameter(params, "users")),
                    [&core](const std::string& username) { DeleteSuperAdminUserFolder(core, username); });
  return Success();
}

TJSONObject ChangePassword(TCore& core, const TStringMap& params) {
  const auto [hash, salt] = MakePasswordHash(RequestParameter(params, "pass"), "0");
  const std::string id = RequestParameter(params, "userid");
  TSQLiteTransaction transaction = core.SuperadminDatabase.BeginTransaction("reset password", dbModeReadWrite);
  SqlParams values;
  values.AddAnonymous(hash);
  values.AddAnonymous(salt);
  values.AddAnonymous(id);
  transaction.Query(" update superadmin   set passHash = ?, passSalt = ?   where id = ?", values);
  transaction.Commit();
  core.WriteAuditLogEntry(AuditEntry("Change superadmin password", id));
  return Success();
}

// An "editInfo" of a field it knows; none for another field.
std::optional<TJSONObject> EditInfo(TCore& core, const TStringMap& params) {
  const std::string field = RequestParameter(params, "field");
  const std::string value = RequestParameter(params, "value");
  const std::string id = RequestParameter(params, "id");
  if (field == "ip") {
    CheckAddressPattern(value);
    TSQLiteTransaction transaction = core.SuperadminDatabase.BeginTransaction("edit ip", dbModeReadWrite);
    UpdateAccount(transaction, " update superadmin   set ip = ?   where id = ?", value, id);
    return Success();
  }
  if (field == "isadgroup") {
    TSQLiteTransaction transaction = core.SuperadminDatabase.BeginTransaction("edit isADGroup", dbModeReadWrite);
    // Only the exact text "true" sets the flag; other values, "1" included, clear it. The "active"
    // field below is read the same way.
    const bool isGroup = value == "true";
    if (isGroup) {
      // An old-style group has no external entry; every later account list would refuse one.
      SqlParams byId;
      byId.AddAnonymous(id);
      // Read in the transaction that also does the update, so the externalLogin checked is the one
      // the flag is set beside. Clearing the flag needs no such check.
      const TSqlRows rows = transaction.Query("select externalLogin from superadmin where id = ?", byId);
      if (!rows.empty() && !rows[0][0].empty())
        throw lu::exception("Cannot make an externally authenticated account an old-style directory group.");
    }
    UpdateAccount(transaction, " update superadmin   set isADGroup = ?   where id = ?", isGroup ? "1" : "0", id);
    return Success();
  }
  if (field == "active") {
    TSQLiteTransaction transaction =
        core.SuperadminDatabase.BeginTransaction("update user active/inactive", dbModeReadWrite);
    const bool active = value == "true";
    // Only deactivation of one's own account is stopped, not activation. The reply then carries
    // "msg" and no "success", and the commit merely closes a transaction that wrote nothing.
    if (!active && id == core.UserSession.SuperAdminUserId) {
      transaction.Commit();
      TJSONObject reply;
      reply.Add("msg", "You cannot set the currently logged in user to inactive.");
      return reply;
    }
    UpdateAccount(transaction, " update superadmin  set active = ? where id = ?", active ? "1" : "0", id);
    return Success();
  }
  // The empty result reaches HandleSuperAdminsQuery, which throws its unknown-task error with the
  // name of the task, not of the field.
  return std::nullopt;
}

// The accounts page's tasks on one request; none answers a task its parameters do not make one.
struct TAccountsTasks {
  // Both members are references, so an object of this type must not outlive the request it was
  // made for.
  TCore& Core;
  const TStringMap& Params;

  // The tasks share one signature so that a single table of member pointers can hold them,
  // including those that always have an answer.
  std::optional<TJSONObject> List() { return AccountList(Core); }
  std::optional<TJSONObject> NewUser() { return AddUser(Core, Params); }
  std::optional<TJSONObject> NewGroup() { return AddGroup(Core, Params); }
  std::optional<TJSONObject> Remove() { return DeleteAccounts(Core, Params); }
  // Without a password it is no password change.
  std::optional<TJSONObject> NewPassword() {
    if (RequestParameter(Params, "pass").empty()) return std::nullopt;
    return ChangePassword(Core, Params);
  }
  std::optional<TJSONObject> Edit() { return EditInfo(Core, Params); }
};

}  // namespace

TWebResponse TSuperAdmin::HandleSuperAdminsQuery(const TStringMap& params, TRequestUpdateSet*) {
  struct TTask {
    const char* Name;
    std::optional<TJSONObject> (TAccountsTasks::*Member)();
  };
  // The rows are generated from the .def file, whose third macro argument is dropped here. A new
  // task needs a line there and a member of that name in TAccountsTasks, or this does not compile.
  static const TTask tasks[] = {
#define ACCOUNTS_TASK(name, member, parameters) {name, &TAccountsTasks::member},
#include "superadmin/UAccountsTasks.def"
  };
  const std::string task = RequestParameter(params, "task");
  if (const TTask* found = FindTaskRow(tasks, task)) {
    TAccountsTasks request{*FCore, params};
    // A member that returns nothing falls through to the throw below, so a password change without
    // a password ends like a task name missing from the table.
    if (std::optional<TJSONObject> reply = (request.*found->Member)()) return TWebResponse(std::move(*reply));
  }
  throw lu::exception("Unknown superadmin user task: " + task);
}

}  // namespace DudizezAzevoz
