// The console's tasks on a data set's users, organisations and projects and on the designer's caches.

#include "superadmin/USuperAdmin.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "core/UCore.h"
#include "database/UServerDataPaths.h"
#include "database/USQLiteDatabase.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/UFindFiles.h"
#include "superadmin/UDatasetAuthentication.h"

#include <string>

namespace DudizezAzevoz {
namespace {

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

// The key of a workspace's chosen organisation in one of its data sets.
std::string OrganizationChoiceKey(const TStringMap& params) {
  return RequestParameter(params, "workspace") + "::" + RequestParameter(params, "dataset");
}

// A data set with user databases in it was copied from a server, not exported for environments:
// caches generated from it would carry those users.
void WarnOfDatasetWithUsers(const TCore& core, const std::string& dataset) {
  for (const std::string& file : FindFiles(core.DatasetsPath() + dataset + "/", TFindKind::Files, true))
    if (ExtractFileName(file) == "authentication.db") {
      Log("Warning: Selected dataset is not suitable to generate environment caches, select one created with "
          "'Export output dataset' instead.");
      return;
    }
}

}  // namespace

TJSONObject TSuperAdmin::GetProjectCodes(const std::string& dataset, const std::string& organization,
                                         const std::string& workspace, const std::string& project) {
  TSQLiteTransaction transaction = BeginDatasetAuthenticationTransaction(dataset, organization, "getprojectcode");
  TJSONArray codes;
  for (const TProjectInfo& row : FCore->ReadProjectList(transaction, cmWorkspace, "", workspace, 0))
    if (project == "*" || "./" + row.Config == project) codes.Add(row.Code);
  TJSONObject reply;
  reply.AddArray("codes", codes);
  return reply;
}

TJSONObject TSuperAdmin::GetUserInformation() {
  TSQLiteTransaction transaction = BeginDatasetAuthenticationTransaction("", "", "getUserInformation");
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

TWebResponse TSuperAdmin::TaskGetAvailableDatasets(const TStringMap& params, TRequestUpdateSet*) {
  return TWebResponse(GetAvailableDatasets(RequestParameter(params, "workspace")));
}

TWebResponse TSuperAdmin::TaskGetOrganizations(const TStringMap& params, TRequestUpdateSet*) {
  const std::string dataset = RequestParameter(params, "dataset");
  const std::string workspace = RequestParameter(params, "workspace");
  // The data set chosen last is the workspace's current one; no choice clears it.
  if (!workspace.empty()) FCore->SetWorkspaceStorageValue("workspace-dataset", workspace, dataset, false);
  bool forEnvironment = false;
  if (!dataset.empty() && TryStrToBool(RequestParameter(params, "forenv"), forEnvironment) && forEnvironment)
    WarnOfDatasetWithUsers(*FCore, dataset);
  TJSONObject reply;
  reply.AddArray("organizations", ListOrganizations(dataset));
  reply.Add("current", FCore->GetWorkspaceStorageValue("workspace-edit-orgcode", OrganizationChoiceKey(params), false));
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::TaskGetOrganizationInfo(const TStringMap& params, TRequestUpdateSet*) {
  // Outside input must not reach the assertion of the code's conversion, which stays for internal
  // callers; checked before the choice is stored, so that a refusal stores nothing.
  if (RequestParameter(params, "ocode").empty()) throw lu::exception("No organization code given.");
  // The organisation looked at last is the one the workspace's data set is edited for.
  if (!RequestParameter(params, "workspace").empty())
    FCore->SetWorkspaceStorageValue("workspace-edit-orgcode", OrganizationChoiceKey(params),
                                    RequestParameter(params, "ocode"), false);
  return TWebResponse(GetOrganizationInfo(RequestParameter(params, "dataset"), RequestParameter(params, "ocode"),
                                          RequestParameter(params, "modcode")));
}

}  // namespace DudizezAzevoz
