// The handlers of the request types in UWebLiveRequests.def that belong to the request handler
// itself: the tab's set-up, the bundle, resources, the application list and opening, and the
// designer requests that reach the model's own handlers.

#include "weblive/UWebLive.h"

#include "application/document/UApplication.h"
#include "application/requests/UChangeAttributeTable.h"
#include "attributes/UAttributeLookup.h"
#include "attributes/UAttributeMap.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "dashboards/URenderObjects.h"
#include "data/UTablePersistent.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/UViewTaskItems.h"
#include "weblive/UTabSelection.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {
namespace {

// The members of ".init" that choose the configuration; two set-ups are the same when these are.
TStringMap TabSelection(const TStringMap& params) {
  TStringMap tab;
  for (const char* key : {"workspace", "dataset", "orgcode", "environment", "envtagid", "instance"}) {
    const std::string value = RequestParameter(params, key);
    if (!value.empty()) tab.emplace(key, value);
  }
  return tab;
}

TJSONObject ProjectInfoJson(const TProjectInfo& row) {
  TJSONObject object;
  object.Add("OrgAccess", row.OrgAccess)
      .Add("UserAccess", row.UserAccess)
      .Add("InDatabase", row.InDatabase)
      .Add("Name", row.Name)
      .Add("Code", row.Code)
      .Add("Config", row.Config)
      .Add("Fallback", row.Fallback)
      .Add("Id", row.Id)
      .Add("Image", row.Image)
      .Add("Description", row.Description)
      .Add("MoreInformation", row.MoreInformation);
  return object;
}

// The query texts of a bundle's "params"; anything but an array of texts is refused, arrays nested
// beyond the parser's limit with its parse error (the request needs no session).
std::vector<std::string> BundledQueries(const std::string& text) {
  rapidjson::Document document;
  try {
    ParseJson(document, text, JsonExpectAny, false);
  } catch (const JsonNestingError&) {
    throw;
  } catch (const JsonError&) {
    document.SetNull();
  }
  if (!document.IsArray()) throw lu::exception("The bundle's params must be a JSON array of request texts.");
  std::vector<std::string> queries;
  for (const rapidjson::Value& query : document.GetArray()) {
    if (!query.IsString()) throw lu::exception("The bundle's params must be a JSON array of request texts.");
    queries.emplace_back(query.GetString(), query.GetStringLength());
  }
  return queries;
}

std::string RandomSessionId() {
  std::random_device device;
  std::string id;
  char digits[9];
  for (int i = 0; i < 4; ++i) {
    std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(device()));
    id += digits;
  }
  return id;
}

// The values of ".init"'s "designer" that open the designer, matched exactly; any other value opens
// the viewer.
struct TDesignerModeRow {
  std::string_view Value;
  bool ReadOnly;
};
constexpr TDesignerModeRow DesignerModes[] = {{"true", false}, {"1", false}, {"ro", true}};

const TDesignerModeRow* FindDesignerMode(const std::string& value) {
  for (const TDesignerModeRow& mode : DesignerModes)
    if (mode.Value == value) return &mode;
  return nullptr;
}

}  // namespace

TWebResponse TWebLive::HandleInit(TWebRequest& request) {
  const TStringMap& params = request.Params;
  const TStringMap tab = TabSelection(params);
  // A session that starts draws every item afresh, never from what an earlier one rendered, and the
  // tab, which holds nothing yet, is sent its filter panes again.
  const auto drawAfresh = [this] {
    if (DataSet != nullptr) RemoveAllRenderObjects(*DataSet);
    FLastSent.clear();
  };
  if (FSetUpSelection) {
    if (*FSetUpSelection != tab) throw lu::exception("Session already set up.");
    // The same tab sets itself up again when its page loads anew.
    drawAfresh();
    return TWebResponse(std::string(R"({"success":true})"));
  }
  const std::string designer = RequestParameter(params, "designer");
  const std::string tag = RequestParameter(params, "tag");
  // The tag names files and log lines of this tab.
  if (!tag.empty() && !IsValidPlainName(tag)) throw lu::exception("Invalid tag: " + tag);
  SelectTabConfiguration(*FCore, tab, false);
  const TDesignerModeRow* mode = FindDesignerMode(designer);
  FCore->DesignerMode = mode != nullptr;
  FCore->DesignerReadOnly = mode != nullptr && mode->ReadOnly;
  FCore->FClientTag = tag;
  FCore->UserSession.SessionUrl = RequestParameter(params, "url");
  FSetUpSelection = tab;
  // The process serves one session; telemetry identifies it by a random id of its own (drawn apart
  // from the UUID sequence, which tests fix by a seed).
  FCore->Telemetry.SetSessionId(RandomSessionId());
  drawAfresh();
  return TWebResponse(std::string(R"({"success":true})"));
}

TWebResponse TWebLive::HandleLogoff(TWebRequest&) {
  FCore->UserSession.Reset();
  return TWebResponse(std::string("{}"));
}

TWebResponse TWebLive::HandleInitializeUUIDSeed(TWebRequest& request) {
  SetUUIDSeed(RequestParameter(request.Params, "seed"));
  return TWebResponse(std::string("{}"));
}

TWebResponse TWebLive::HandleBundle(TWebRequest& request) {
  TJSONArray data;
  bool first = true;
  for (const std::string& query : BundledQueries(RequestParameter(request.Params, "params"))) {
    Log("Query-Bundled: " + query);
    try {
      if (!std::exchange(first, false)) {
        // Each bundled request reports as a request of its own: the one before ends its event.
        const lu::on_leave restart([this] { FCore->Telemetry.Start(); });
        EndTelemetryEvent();
      }
      const TStringMap params = ParseQueryParameters(query);
      TWebRequest inner{params, request.Updates, request.State, request.Upload};
      TWebResponse reply = DispatchRequest(inner);
      request.CarriesApplicationState |= inner.CarriesApplicationState;
      if (inner.Raw || !IsJsonReply(reply)) throw lu::exception("A bundled request must answer JSON.");
      const std::string text = reply.TakeText();
      if (!text.empty() && !IsJsonText(text)) throw lu::exception("A bundled request must answer JSON.");
      EndUsersTransaction(true);
      data.AddRaw(text.empty() ? std::string("null") : text);
    } catch (const std::exception& e) {
      // Each inner request fails alone, its writes with it; the others keep their answers and writes.
      EndUsersTransaction(false);
      TJSONObject error;
      error.Add("error", e.what());
      data.AddObject(error);
    }
  }
  return TWebResponse(data.GetJSON());
}

TWebResponse TWebLive::HandleResource(TWebRequest& request) {
  request.Raw = true;
  return FCore->GetResourceResponse(RequestParameter(request.Params, "path"));
}

TWebResponse TWebLive::HandleApplicationList(TWebRequest&) {
  TJSONArray list;
  // With the modules' pictures and texts, which the client shows beside each name.
  for (const TProjectInfo& row : FCore->GetProjectList(ProjectListWithModuleTexts))
    list.AddObject(ProjectInfoJson(row));
  return TWebResponse(list.GetJSON());
}

std::unique_ptr<TApplication> TWebLive::OpenApplicationBeside(const std::string& code) const {
  auto opened = std::make_unique<TApplication>(FCore.get());
  // A designer's tables keep their load errors to show them, instead of failing the request.
  opened->DeveloperSession = DeveloperRights();
  TDateTime overrideNow = 0;
  opened->OpenApplication("app=" + code, "", ldLoadDataAndCache, 0, overrideNow);
  return opened;
}

void TWebLive::MakeOpenedApplication(std::unique_ptr<TApplication> opened) {
  // The request that opens it goes on with it.
  opened->SetRunningRequest(RequestApplication().RunningRequest());
  DataSet = nullptr;
  FApplication = std::move(opened);
  DataSet = &FApplication->MultiDataSet();
  StartUndoHistory();
}

void TWebLive::ReloadOpenedApplication() {
  if (DataSet == nullptr || DataSet->Application() == nullptr) return;
  const std::string code = DataSet->Application()->ApplicationCode;
  bool reloaded = false;
  const lu::on_leave closeUnlessReloaded([&] {
    if (reloaded) return;
    DataSet = nullptr;
    FApplication = std::make_unique<TApplication>(FCore.get());
  });
  MakeOpenedApplication(OpenApplicationBeside(code));
  reloaded = true;
}

TWebResponse TWebLive::DispatchAndReload(TWebRequest& request) {
  bool answered = false;
  const lu::on_leave reloadAfterFailure([&] {
    if (answered || !request.Updates.Contains(ruReloadApplication)) return;
    try {
      ReloadOpenedApplication();
    } catch (const std::exception& e) {
      Log(std::string("Error: Reloading the application failed: ") + e.what());
    }
  });
  TWebResponse reply = DispatchRequest(request);
  answered = true;
  if (request.Updates.Contains(ruReloadApplication)) ReloadOpenedApplication();
  return reply;
}

TWebResponse TWebLive::HandleConfigure(TWebRequest& request) {
  const std::string app = RequestParameter(request.Params, "app");
  const std::string code = app.empty() ? RequestParameter(request.Params, "module") : app;
  // Opened beside the current one, which stays open when this one cannot be.
  std::unique_ptr<TApplication> opened = OpenApplicationBeside(code);
  // The user's home favourite opens with the application, once; its restore errors go with the reply.
  const bool hasHome = opened->Favorites.HomeFavoriteID() >= 0;
  TJSONObject home = opened->Favorites.SetHome();
  MakeOpenedApplication(std::move(opened));
  // An end user's application: the login event, completed with the browser's and the screen's
  // properties when the request ends.
  if (!FCore->DesignerMode && !FCore->UserSession.UserId.empty()) FCore->Telemetry.EndUserLogin();
  request.CarriesApplicationState = true;
  TJSONObject reply;
  reply.Add("code", FApplication->ApplicationCode)
      .Add("name", FApplication->ApplicationName)
      .Add("AllowSaving", FCore->AllowSaving());
  if (hasHome) reply.AddObject("homeFavorite", home);
  return TWebResponse(std::move(reply));
}

TWebResponse TWebLive::HandleClearFocusControl(TWebRequest&) {
  if (DataSet != nullptr) DataSet->ClearFocusControl();
  return TWebResponse(std::string("{}"));
}

TWebResponse TWebLive::HandleMetricContextsRequest(TWebRequest& request) {
  return TWebResponse(HandleMetricContextsTasks(request.Params, RequestTable(request.Params)));
}

TWebResponse TWebLive::HandleLookupAttributeTasks(TWebRequest& request) {
  const TStringMap& params = request.Params;
  TTable* table = &RequestTable(params, "tableid");
  // The edited attribute as the designer holds it; it lives for this request only and is never added.
  const TBXMLNodePtr root = ParseJsonObjectNode(RequestParameter(params, "contextData"));
  const TBXMLNodePtr type = root->FindChild("$type");
  std::unique_ptr<TTableItem> item = TTableItem::CreateByStoredTypeName(type ? type->Value() : "", table);
  auto* lookup = dynamic_cast<TAttributeLookup*>(item.get());
  if (lookup == nullptr) throw lu::exception("Cast failed");
  lookup->tofromXML(FrontEndLoad(), root);
  lookup->SetTable(table);
  std::string reply = lookup->HandleLookupTask(params);
  if (reply.empty()) reply = TableItemToJsonText(*lookup, lseSaveFrontEndJson);
  return TWebResponse(std::move(reply));
}

TWebResponse TWebLive::HandleMapAttributeRequest(TWebRequest& request) {
  return TWebResponse(HandleMapAttributeList(request.Params, RequestTable(request.Params, "tableid")));
}

TWebResponse TWebLive::HandleEditPersistentTable(TWebRequest& request) {
  auto* table = dynamic_cast<TTablePersistent*>(&RequestTable(request.Params, "table"));
  if (table == nullptr) throw lu::exception("Cast failed");
  return TWebResponse(table->HandleEditRequest(request.Params));
}

TWebResponse TWebLive::HandleInsertTableBetween(TWebRequest& request) {
  return TWebResponse(OpenedApplication().MultiDataSet().InsertTableBetween(request.Params, request.Updates));
}

TWebResponse TWebLive::HandleChangeAttributeTable(TWebRequest& request) {
  return TWebResponse(ExecuteChangeAttributeTable(request.Params, OpenedApplication(), false));
}

TWebResponse TWebLive::HandleUpdateAttributeTable(TWebRequest& request) {
  return TWebResponse(UpdateNewAttributeTable(request.Params, OpenedApplication()));
}

}  // namespace DudizezAzevoz
