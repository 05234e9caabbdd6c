// "-checkfavorites": the favourites test of an application for one user, every user of an
// organisation who has favourites, or several organisations in child processes on their active
// instances, merged into one JSON file.

#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "dataserver/UCacheGeneration.h"
#include "dataserver/UDataServer.h"
#include "dataserver/UDataServerFunctions.h"
#include "dataserver/UDataServerOpenApplication.h"
#include "dataserver/UInstanceFolders.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/USnapshotUIDError.h"
#include "storage/UJsonMarkedFile.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UFileToString.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

std::string TextOrEmpty(const std::string& path) { return FileExists(path) ? FileToBytes(path) : std::string(); }

}  // namespace

void TDataServer::CheckUserFavorites(const TLoadSave& save, const TBXMLNodePtr& filters,
                                     lu::NamedCommandlineParams params) {
  auto application = std::make_unique<TApplication>(&Core);
  OpenOrganizationApplication(*application, Core, params, ldLoadDataAndCache, 0);
  for (TSnapshotUIDError& problem : application->FavoritesTest(false))
    problem.tofromXML(save, filters->AddChild(""));
}

void TDataServer::CheckFavorites(const lu::CommandLineParams& arguments) {
  lu::NamedCommandlineParams params(arguments);
  const std::string out = params.TakeParam({"out"});
  if (out.empty()) throw std::runtime_error("Need out parameter");

  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("root");
  const TLoadSave save = WriteVersionInfo(*document, lseSaveFrontEndJson);
  const TBXMLNodePtr filters = root->AddChild("Favorites")->AddChild("Filters", lutArray);

  if (!params.FindParam({"o", "organization"}).starts_with("*")) {
    if (params.FindParam({"userid"}) == "*") {
      const std::string organization = params.FindParam({"organization", "o"});
      TSQLiteTransaction transaction =
          Core.AuthenticationDatabase.BeginTransaction("Open application", dbModeReadOnly);
      SqlParams query;
      query.AddAnonymous(organization);
      const TSqlRows rows = transaction.Query(
          " select distinct user.id from user join organization on user.organizationID = organization.id join "
          "favorites on favorites.userID = user.id where organization.code = ? and user.active",
          query);
      LU_ASSERT_MSG(rows.empty() || rows[0].size() == 1, "qres.empty() || qres[0].size() == 1");
      transaction.Commit();
      for (const TSqlRow& row : rows) {
        lu::NamedCommandlineParams copy = CopyOfParameters(params);
        copy.SetParam("userid", row[0]);
        CheckUserFavorites(save, filters, std::move(copy));
      }
      params.TakeAll();
    } else {
      CheckUserFavorites(save, filters, std::move(params));
    }
  } else {
    const std::string organizations = params.TakeParam({"o", "organization"});
    std::vector<std::string> codes;
    if (organizations == "*") {
      codes = ActiveOrganizationCodes(Core);
    } else if (organizations.starts_with("*|")) {
      codes = SplitCodesAtBars(organizations.substr(2));
    } else {
      throw std::runtime_error("TODO");
    }
    const std::string module = params.FindParam({"app", "p", "project"});
    const std::string environment = params.TakeParam({"env"});
    const std::vector<std::string>& environments = Core.ServerSettings.Environments;
    if (std::find(environments.begin(), environments.end(), environment) == environments.end())
      throw std::runtime_error("Invalid environment");
    const TLoadSave load(lseLoadFrontEndJson, save.MajorVersion(), save.MinorVersion());
    const std::string temporary = out + ".temp";
    for (const std::string& code : codes) {
      // The code names a folder: one that is no folder name is refused before it becomes a path. "_org"
      // reads the folder of the empty code, the only place where its index is kept.
      const std::string folder =
          Core.ConfigRoot() + "datax/_instances/" + environment + "/" + OrganizationFolderName(code) + "/";
      const std::map<std::string, std::string> index = ReadJsonMarkedFile(folder, "index");
      const auto found = index.find("instance-" + module);
      const std::string instance = found == index.end() ? std::string() : found->second;
      const std::string workspace = Core.Workspace();
      const std::string buildVersion = TextOrEmpty(Core.GetWorkspaceDirectory(workspace, 0) + ".lu/buildver.txt");
      if (buildVersion.empty() || instance.empty()) {
        Log("Warning: Skipping organization: " + code + ".");
        continue;
      }
      DeleteFile(temporary);
      lu::NamedCommandlineParams child = CopyOfParameters(params);
      child.SetParam("out", temporary);
      child.SetParam("o", code);
      const int32_t exitCode =
          RunExeAsync(GetExecutableForVersion(buildVersion),
                      {"-DataServer", "-skipmail", "-workspace", workspace,
                       "_instance_" + environment + "/" + code + "/" + instance, "-CheckFavorites"},
                      child, {})
              .get();
      Log("Log: " + code + ": " + std::to_string(exitCode) + ".");
      if (!FileExists(temporary)) continue;
      rapidjson::Document json;
      ParseJson(json, FileToBytes(temporary), JsonExpectObject, false);
      const TBXMLNodePtr childRoot = MakeBXMLNode("root");
      JSONToBXML(json, childRoot);
      const TBXMLNodePtr childFilters = childRoot->GetOrAddChild("Favorites")->GetOrAddChild("Filters", lutArray);
      for (const TBXMLNodePtr& element : childFilters->FChildNodes) {
        TSnapshotUIDError problem;
        problem.tofromXML(load, element);
        problem.tofromXML(save, filters->AddChild(""));
      }
    }
    DeleteFile(temporary);
    // Every child was given these parameters and reports those it does not use.
    params.TakeAll();
  }

  TFileStream file(out, fmCreate);
  const std::string text = root->WriteJSONText();
  file.WriteBuffer(text.data(), text.size());
}

// --- Functions of this unit ---

void DataServerCheckFavorites(TDataServerCall& call) { call.Server.CheckFavorites(call.Arguments); }

}  // namespace DudizezAzevoz
