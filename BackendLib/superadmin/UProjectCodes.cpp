// The console's tasks on a data set's users and projects and on the designer's caches.

#include "superadmin/USuperAdmin.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "core/UCore.h"
#include "database/UServerDataPaths.h"
#include "database/USQLiteDatabase.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/UFindFiles.h"

#include <string>

namespace DudizezAzevoz {
namespace {

// The authentication database of the data set and organisation: the organisation's own file in the
// data set, else the data set's, else the core's.
TSQLiteDatabase DatasetDatabase(const TCore& core, const std::string& dataset, std::string organization) {
  if (organization == "*") organization.clear();
  if (!dataset.empty() && !IsValidServerDataPath(dataset)) throw lu::exception("invalid dataset for DBH");
  if (!organization.empty() && !IsValidServerDataPath(organization)) throw lu::exception("invalid ocode for DBH");
  std::string folder = core.DatasetsPath();
  if (IsRelativePath(folder)) folder = core.ConfigRoot() + folder;
  folder = IncludeTrailingPathDelimiter(folder);
  if (!dataset.empty()) folder += IncludeTrailingPathDelimiter(dataset);
  for (const std::string& candidate :
       {organization.empty() ? std::string() : folder + IncludeTrailingPathDelimiter(organization) + "authentication.db",
        folder + "authentication.db"})
    if (!candidate.empty() && FileExists(candidate)) return TSQLiteDatabase(dbtEndUserInfo, candidate);
  const TSQLiteDatabase* own = core.SelectedAuthenticationDatabase();
  return TSQLiteDatabase(dbtEndUserInfo, own != nullptr ? own->Path() : core.DatabasesPath() + "authentication.db");
}

// A request value that stays one folder name below the designer folder.
bool IsPlainFolderValue(const std::string& value, bool mayHoldSeparators) {
  if (value == "." || value == "..") return false;
  if (!mayHoldSeparators && value.find_first_of("/\\") != std::string::npos) return false;
  if (value.starts_with('/') || value.starts_with('\\') || (value.size() >= 2 && value[1] == ':')) return false;
  std::string step;
  for (const char c : value + "/") {
    if (c != '/' && c != '\\') {
      step += c;
      continue;
    }
    if (step == "..") return false;
    step.clear();
  }
  return true;
}

}  // namespace

TJSONObject TSuperAdmin::GetProjectCodes(const std::string& dataset, const std::string& organization,
                                         const std::string& workspace, const std::string& project) {
  TSQLiteDatabase database = DatasetDatabase(*FCore, dataset, organization);
  TSQLiteTransaction transaction = database.BeginTransaction("getprojectcode", dbModeReadOnly);
  TJSONArray codes;
  for (const TProjectInfo& row : FCore->ReadProjectList(transaction, cmWorkspace, "", workspace, 0))
    if (project == "*" || "./" + row.Config == project) codes.Add(row.Code);
  TJSONObject reply;
  reply.AddArray("codes", codes);
  return reply;
}

TJSONObject TSuperAdmin::GetUserInformation() {
  TSQLiteDatabase database = DatasetDatabase(*FCore, "", "");
  TSQLiteTransaction transaction = database.BeginTransaction("getUserInformation", dbModeReadOnly);
  const TSqlRows qres = transaction.Query(" select user.id, user.login   from user");
  transaction.Commit();
  LU_ASSERT(qres.empty() || qres[0].size() == 2);
  TJSONObject users;
  for (const TSqlRow& row : qres) users.Add(row[0], row[1]);
  TJSONObject reply;
  reply.AddObject("users", users);
  return reply;
}

TJSONObject TSuperAdmin::DeleteCurrentCaches(const std::string& dataset, const std::string& organization,
                                             const std::string& workspace, const std::string& module) {
  const std::string code = organization.empty() ? "_org" : organization;
  if (!IsPlainFolderValue(code, false) || !IsPlainFolderValue(module, false) || !IsPlainFolderValue(dataset, false) ||
      !IsPlainFolderValue(workspace, true))
    throw lu::exception("Invalid parameters for deleting caches.");
  const std::string folder =
      FCore->ConfigRoot() + "datax/" + code + "/_designer/" + workspace + "/" + module + "/" + dataset + "/";
  for (const std::string& file : FindFiles(folder, TFindKind::Files, false))
    if (file.ends_with(".cache") && !DeleteFile(folder + file)) Log("Warning: failed to delete cache file.");
  return TJSONObject();
}

TWebResponse TSuperAdmin::TaskGetProjectCodes(const TStringMap& params, TRequestUpdateSet*) {
  return TWebResponse(GetProjectCodes(RequestParameter(params, "dataset"), RequestParameter(params, "orgcode"),
                                      RequestParameter(params, "wsname"), RequestParameter(params, "project")));
}

TWebResponse TSuperAdmin::TaskGetUserInformation(const TStringMap&, TRequestUpdateSet*) {
  return TWebResponse(GetUserInformation());
}

TWebResponse TSuperAdmin::TaskDeleteCurrentCaches(const TStringMap& params, TRequestUpdateSet*) {
  return TWebResponse(DeleteCurrentCaches(RequestParameter(params, "dataset"), RequestParameter(params, "o"),
                                          RequestParameter(params, "workspace"), RequestParameter(params, "module")));
}

}  // namespace DudizezAzevoz
