#include "weblive/UWebLive.h"

#include "DateUtils.h"
#include "UDateTimeClock.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "application/requests/UFeedback.h"
#include "core/UCore.h"
#include "core/UDailyCleanup.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "dataserver/UProfileRun.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/constmapview.h"
#include "lu/on_leave.h"
#include "merge/UMergeConflict.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/items/UProcessGraphTasks.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UTimings.h"
#include "superadmin/USuperAdmin.h"
#include "tables/UMultiDataSet.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "tableitems/system/UTableItemLocale.h"
#include "uid/UUID.h"

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace DudizezAzevoz {
namespace {

// The flag of a store built after every request; its builder decides whether there is anything.
constexpr int32_t rsEvery = -1;
// The flag of a store that follows the navigation: built after a change of the settings too, since
// the designer's navigation tasks report their changes as settings changes.
constexpr int32_t rsSettingsOrNavigation = -2;

// The environment the profiler application runs in.
constexpr const char* ProfilerEnvironment = "VI-Vadedide";

using THandler = TWebResponse (TWebLive::*)(TWebRequest&);

struct TRequestRow {
  TRequestAccess Access;
  THandler Handler;
};

}  // namespace

// A friend in all but name: the table reaches the private handlers through this one accessor.
struct TWebLiveRequestTable {
  static const std::unordered_map<std::string_view, TRequestRow>& Rows() {
    static const std::unordered_map<std::string_view, TRequestRow> rows = {
#define WEBLIVE_REQUEST(type, access, handler, parameters) {type, {access, &TWebLive::handler}},
#include "weblive/UWebLiveRequests.def"
    };
    return rows;
  }
};

namespace {

std::string TypeOf(const TStringMap& params) { return RequestParameter(params, "type"); }

TJSONObject ErrorObject(const std::string& message) {
  TJSONObject error;
  error.Add("error", message);
  return error;
}

// The element the client works with, which any request may name ("activeitemid"; empty: the
// default element). It is set before the handler runs, which answers for that element; a text that
// is no UID refuses the request ("Invalid UID.") with nothing changed.
void SetActiveItemOfRequest(const TStringMap& params, TMultiDataSet* dataSet) {
  const auto found = params.find("activeitemid");
  if (found == params.end() || dataSet == nullptr || dataSet->Application() == nullptr) return;
  TUID uid = found->second.empty() ? TUID() : TUID::FromString(found->second);
  dataSet->Application()->NavInfo().SetActiveDashboardItem(uid);
}

// The end-user filter that any request may name for removal ("removeuserfilter"), before its handler
// runs; a UID of no item or no control removes nothing, and an empty text names none.
std::optional<TUID> UserFilterToRemove(const TStringMap& params) {
  const auto found = params.find("removeuserfilter");
  if (found == params.end() || found->second.empty()) return std::nullopt;
  return TUID::FromString(found->second);
}

// The handler's JSON as the envelope's "data": null for an empty text.
std::string DataText(const std::string& text) { return text.empty() ? std::string("null") : text; }

}  // namespace

TTelemetryAttribute TelemetryItemOf(const TTableItem& item) {
  return TTelemetryAttribute{item.Name(), item.DisplayName(), item.UID().ToString()};
}

// Whether the reply is a JSON text the envelope can carry.
bool TWebLive::IsJsonReply(const TWebResponse& reply) {
  if (reply.hasStream()) return false;
  const auto type = reply.Headers.find("Content-Type");
  return type != reply.Headers.end() && type->second == "application/json";
}

bool TWebLive::IsJsonText(const std::string& text) { return IsValidJsonText(text); }

TWebLive::TWebLive() : TWebLive(std::make_unique<TCore>(atWebLive)) {}

TWebLive::TWebLive(std::unique_ptr<TCore> core)
    : FCore(std::move(core)),
      FApplication(std::make_unique<TApplication>(FCore.get())),
      FSuperAdmin(std::make_unique<TSuperAdmin>(FCore.get())) {}

// Once a day the first web handler of the installation to end tidies it.
TWebLive::~TWebLive() { RunDailyCleanupOncePerDay(*FCore); }

bool TWebLive::DeveloperRights() const { return FCore->DeveloperRights(); }

TApplication& TWebLive::OpenedApplication() const {
  if (DataSet == nullptr || DataSet->Application() == nullptr) throw lu::exception("No application is open.");
  return *DataSet->Application();
}

namespace {

// The language the application's locale item gives; empty when it cannot be initialized.
std::string CurrentLanguage(TApplication& application) {
  const auto* output = application.GetTableItemLocale(NoDependencyTracking)->TypedInitializedOutput();
  return output != nullptr ? output->Language : std::string();
}

// The open application as a request's telemetry event reads it when the request ends; without one
// every text is empty.
class TRequestTelemetryApplication : public ITelemetryApplication {
 public:
  TRequestTelemetryApplication(const TCore& core, TApplication* application) : FCore(core), FApplication(application) {}
  std::string OpenedApplicationName() const override { return FApplication ? FApplication->Name() : std::string(); }
  std::string LocalUserId() const override { return FCore.UserSession.UserId; }
  std::optional<TTelemetryDashboard> CurrentDashboard() const override {
    if (FApplication == nullptr || !FApplication->Opened) return std::nullopt;
    const TDashboard* dashboard = FApplication->NavInfo().FDashboards.ActiveDashboard;
    if (dashboard == nullptr) return std::nullopt;
    std::string path;
    // A dashboard outside the navigation tree has no path.
    const TNavInfo& navigation = FApplication->NavInfo();
    if (navigation.FTree.FindNode(dashboard->UID()) != nullptr) {
      for (const std::string& part : navigation.GetItemPathParts(dashboard->UID(), false))
        path += (path.empty() ? "" : "/") + part;
    }
    return TTelemetryDashboard{path, dashboard->UID().ToString()};
  }
  std::string ProductLanguage() const override { return FApplication ? CurrentLanguage(*FApplication) : std::string(); }
  std::string FileName() const override { return FApplication ? ExtractFileName(FApplication->FileName) : std::string(); }
  std::vector<TTelemetryProcessGraph> ProcessGraphs() const override {
    std::vector<TTelemetryProcessGraph> graphs;
    if (FApplication == nullptr || !FApplication->Opened) return graphs;
    const TDashboard* dashboard = FApplication->NavInfo().FDashboards.ActiveDashboard;
    if (dashboard == nullptr) return graphs;
    for (TDashboardItem* item : dashboard->GetDashboardItems(true)) {
      if (dynamic_cast<TDashboardItemProcessGraph*>(item) == nullptr) continue;
      const THeuristicMiner* miner = ProcessGraphRenderObject(*item);
      graphs.push_back(miner != nullptr ? miner->TelemetryCounts() : TTelemetryProcessGraph{});
    }
    return graphs;
  }
  std::optional<TTelemetryAttribute> Attribute(std::string_view uid) const override {
    TUID parsed;
    if (FApplication == nullptr || !TUID::TryFromString(uid, parsed)) return std::nullopt;
    const TTableItem* attribute = FApplication->MultiDataSet().GetAttributeByUIDNoCreate(parsed);
    if (attribute == nullptr) return std::nullopt;
    return TelemetryItemOf(*attribute);
  }

 private:
  const TCore& FCore;
  TApplication* FApplication;
};

// Ends the request's telemetry event with what the request left open. Inside the request's catch: an
// error of ending the event fails a request that succeeded, and is dropped when the request already
// fails.
class TRequestTelemetryGuard {
 public:
  TRequestTelemetryGuard(TTelemetry& telemetry, std::function<void(TTelemetry&)> stop)
      : FTelemetry(telemetry), FStop(std::move(stop)) {
    FTelemetry.Start();
  }
  TRequestTelemetryGuard(const TRequestTelemetryGuard&) = delete;
  TRequestTelemetryGuard& operator=(const TRequestTelemetryGuard&) = delete;
  ~TRequestTelemetryGuard() noexcept(false) {
    if (std::uncaught_exceptions() == FExceptions) {
      FStop(FTelemetry);
      return;
    }
    try {
      FStop(FTelemetry);
    } catch (const std::exception& e) {
      Log(std::string("Warning: Telemetry: ") + e.what());
    }
  }

 private:
  TTelemetry& FTelemetry;
  std::function<void(TTelemetry&)> FStop;
  int FExceptions = std::uncaught_exceptions();
};

// The client's screen and browser locale, on every request that tells them.
void KeepScreenInfo(TTelemetry& telemetry, const TStringMap& params) {
  if (params.contains("screenWidth") || params.contains("screenHeight") || params.contains("scaling"))
    telemetry.SetScreenInfo(RequestParameter(params, "screenWidth"), RequestParameter(params, "screenHeight"),
                            RequestParameter(params, "scaling"));
  if (params.contains("browserLocale")) telemetry.SetSystemLanguage(RequestParameter(params, "browserLocale"));
}

}  // namespace

void TWebLive::EndTelemetryEvent() {
  const TRequestTelemetryApplication application(*FCore, DataSet != nullptr ? DataSet->Application() : nullptr);
  FCore->Telemetry.StopRequest(application, FBrowserVersion);
}

void TWebLive::EndUsersTransaction(bool succeeded) {
  TSQLiteDatabase& users = FCore->AuthenticationDatabase;
  if (!users.isActive()) return;
  succeeded ? users.CloseKeptOpen() : users.RollbackKeptOpen();
}

TWebResponse TWebLive::doGet(const std::string& query, TMultiPartParser* upload) {
  try {
    FBrowserVersion.clear();
    const TRequestTelemetryGuard telemetry(FCore->Telemetry, [this](TTelemetry&) { EndTelemetryEvent(); });
    const TTimingsItemGuardPtr timing = Timings().StartRequest();
    TWebResponse reply;
    bool failed = true;
    try {
      const TStringMap params = ParseQueryParameters(query);
      KeepScreenInfo(FCore->Telemetry, params);
      FBrowserVersion = RequestParameter(params, "browserVersion");
      // No control is being changed until the request says which.
      if (DataSet != nullptr) DataSet->ChangedControl = nullptr;
      reply = handleSingleRequestQuery(params, upload);
      if (TypeOf(params) == "logoff") LoggedOff = true;
      failed = false;
    } catch (const invalid_session_exception& e) {
      reply = TWebResponse(ErrorObject(e.what()));
      reply.Headers["Status"] = "410";
    } catch (const std::exception& e) {
      // Request boundary: whatever a handler lets out is this request's answer.
      reply = TWebResponse(ErrorObject(e.what()));
    }
    EndUsersTransaction(!failed);
    return reply;
  } catch (const std::exception& e) {
    // The steps after the handler failed: the request fails with nothing of it kept.
    EndUsersTransaction(false);
    return TWebResponse(ErrorObject(e.what()));
  }
}

TWebResponse TWebLive::handleSingleRequestQuery(const TStringMap& params, TMultiPartParser* upload) {
  // The reply tells the warnings of this request only: what was logged before it is dropped.
  TakeCollectedLogMessages();
  // Read as a plain clock: the local time is only wanted by the profile store, and its look-up of
  // the time zone costs more than a small request's own work.
  FRequestStartMs = NowMSecsSinceEpoch();
  // Whatever the handler did to the tables, failing or not, live database tables that it left
  // without their data fetch it again and the cache follows; the comparison logs a handler that left
  // it behind.
  const lu::on_leave rebuild([this] {
    if (DataSet == nullptr) return;
    try {
      DataSet->LoadDataForDatabaseTables(false);
    } catch (const std::exception& e) {
      // A fetch that fails is the next reader's error, not this request's.
      Log(std::string("Warning: ") + e.what());
    }
    DataSet->RebuildAttributeUIDCache(true);
  });
  TRequestUpdateSet updates;
  TRequestState state;
  TWebRequest request{params, updates, state, upload};
  TWebResponse reply = DispatchAndReload(request);
  if (request.Raw || !IsJsonReply(reply)) return reply;
  const std::string text = reply.TakeText();
  // A handler's text that is no JSON would break the envelope; it goes out as it is.
  if (!text.empty() && !IsJsonText(text)) return TWebResponse(text);
  RepairAndExpire(updates);
  const std::string render = RenderMembers(request);
  const std::string stores = BuildStores(updates);
  if (request.CarriesApplicationState && DataSet != nullptr) DataSet->ClearFocusControl();
  std::string envelope = "{" + (render.empty() ? std::string() : render + ",") + "\"data\":" + DataText(text);
  if (!stores.empty()) envelope += ",\"stores\":" + stores;
  const std::string commands = ClientCommandsJson(state);
  if (!commands.empty()) envelope += ",\"actioncode\":" + commands;
  envelope += ExtraInfoMember();
  envelope += "}";
  return TWebResponse(std::move(envelope));
}

TApplication& TWebLive::RequestApplication() const {
  return DataSet != nullptr && DataSet->Application() != nullptr ? *DataSet->Application() : *FApplication;
}

TWebResponse TWebLive::DispatchRequest(TWebRequest& request) {
  const std::string type = TypeOf(request.Params);
  const auto& rows = TWebLiveRequestTable::Rows();
  const auto row = rows.find(type);
  if (row == rows.end()) throw lu::exception("Unknown request type: " + type);
  CheckAccess(row->second.Access);
  // The action steps count per single request, also inside a bundle.
  request.State = TRequestState();
  TRequestState* outer = RequestApplication().RunningRequest();
  RequestApplication().SetRunningRequest(&request.State);
  // A handler may replace the application: the one open afterwards gives the request up.
  const lu::on_leave giveUp([this, outer] { RequestApplication().SetRunningRequest(outer); });
  // Read first, so that a text that is no UID refuses the request with nothing changed.
  const std::optional<TUID> removed = UserFilterToRemove(request.Params);
  SetActiveItemOfRequest(request.Params, DataSet);
  if (removed.has_value() && DataSet != nullptr && DataSet->Application() != nullptr) {
    const TTableItem* filter = DataSet->GetAttributeByUIDNoCreate(*removed);
    FCore->Telemetry.RemoveUserFilter(filter ? std::optional(TelemetryItemOf(*filter)) : std::nullopt);
    DataSet->Application()->RemoveUserFilterByUID(*removed);
  }
  return (this->*row->second.Handler)(request);
}

// The application's extra information rides on every reply, when its settings name an attribute.
std::string TWebLive::ExtraInfoMember() {
  if (DataSet == nullptr || DataSet->Application() == nullptr) return std::string();
  const std::optional<std::string> extra = ApplicationExtraInfo(*DataSet->Application());
  if (!extra) return std::string();
  TJSONObject member;
  member.Add("ApplicationExtraInfo", *extra);
  const std::string text = member.GetJSON();
  return "," + text.substr(1, text.size() - 2);
}

std::string TWebLive::ClientCommandsJson(const TRequestState& request) {
  const std::vector<std::vector<std::string>>& pending = request.PendingClientCommands;
  if (pending.empty()) return std::string();
  TJSONArray commands;
  for (const std::vector<std::string>& command : pending) {
    TJSONArray texts;
    texts.Add(command);
    commands.AddArray(texts);
  }
  return commands.GetJSON();
}

void TWebLive::CheckAccess(TRequestAccess access) {
  switch (access) {
    case raNone:
      return;
    case raSetUp:
      if (!FSetUpSelection) throw lu::exception("Session not set up.");
      return;
    case raSession:
      if (!FSetUpSelection || (!FCore->UserIsSuperAdmin() && FCore->UserSession.UserId.empty()))
        throw invalid_session_exception();
      return;
    case raDeveloper:
      if (!DeveloperRights()) throw lu::exception("Unauthorized designer request.");
      return;
    case raSuperAdmin:
      if (!FCore->UserIsSuperAdmin()) {
        // Whoever tries a superadmin request without being one starts again from nothing.
        FCore->UserSession.Reset();
        throw lu::exception("Unauthorized superadmin access.");
      }
      return;
  }
  LU_ASSERT_MSG(false, "unknown request access");
}

void TWebLive::RepairAndExpire(TRequestUpdateSet& updates) {
  if (DataSet == nullptr) return;
  if (updates.Contains(ruSettings)) {
    DataSet->RepairUnionAttributes();
    updates.Include(ruAttributeList).Include(ruRerender);
    // A reloaded application's history has just started from what the files hold.
    if (DataSet->Application() != nullptr && !updates.Contains(ruReloadApplication)) {
      const TProfileTiming profile("Add undo/redo state", "Start", ptcDetailAddUndoRedoState, TUID());
      FUndoRedo.SaveState(DataSet->Application());
    }
  }
  FUndoRedo.CheckForApplicationChange(updates);
  if (updates.Contains(ruSettings) || updates.Contains(ruRerender)) DataSet->ExpireTemporaryItems();
  for (TTable* table : DataSet->GetTables())
    if (table->CancelledInitializing) table->DeInitialize(doAttributes, "De Initialize Canceled Attributes");
}

std::string TWebLive::BuildStores(const TRequestUpdateSet& updates) {
  TJSONObject stores;
  bool any = false;
  const auto build = [&](const char* name, int32_t flag, std::optional<std::string> (TWebLive::*builder)()) {
    const bool wanted = flag == rsEvery ||
                        (flag == rsSettingsOrNavigation ? updates.Contains(ruSettings) || updates.Contains(ruNavigation)
                                                        : updates.Contains(static_cast<TRequestUpdateDef>(flag)));
    if (!wanted) return;
    const std::optional<std::string> text = (this->*builder)();
    if (!text) return;
    stores.AddRaw(name, *text);
    any = true;
  };
#define WEBLIVE_STORE(name, flag, builder) build(name, flag, &TWebLive::builder);
#include "weblive/UWebLiveStores.def"
  return any ? stores.GetJSON() : std::string();
}

std::optional<std::string> TWebLive::StoreUniqueAttrNames() {
  if (DataSet == nullptr || DataSet->Application() == nullptr) return std::nullopt;
  return DataSet->Application()->GetUniqueAttrNames();
}

std::optional<std::string> TWebLive::StoreConflictsList() {
  if (DataSet == nullptr || DataSet->Application() == nullptr) return std::nullopt;
  return ConflictListJSON(DataSet->Application()->MergeConflict.get());
}

// The colour editor's list, as its own "getAllList" task answers it.
std::optional<std::string> TWebLive::StoreColorList() {
  if (DataSet == nullptr || DataSet->Application() == nullptr) return std::nullopt;
  TApplication& application = *DataSet->Application();
  const std::map<std::string, std::string> params{{"task", "getAllList"}};
  TRequestUpdateSet updates;
  return application.ColorManager().GetReplyStore(lu::constmapview(params), updates, application);
}

std::optional<std::string> TWebLive::StoreTimings() {
  TTimings& timings = Timings();
  if (!timings.Running()) return std::nullopt;
  TJSONArray lines;
  for (const std::string& line : timings.Lines) lines.Add(line);
  timings.Lines.clear();
  return lines.GetJSON();
}

std::optional<std::string> TWebLive::StoreLogMessages() {
  const std::vector<std::string> messages = TakeCollectedLogMessages();
  if (messages.empty()) return std::nullopt;
  TJSONArray lines;
  for (const std::string& message : messages) lines.Add(message);
  return lines.GetJSON();
}

// The profile is the super administrator's own, so only a designer is told about it.
std::optional<std::string> TWebLive::StoreProfile() {
  if (!DeveloperRights()) return std::nullopt;
  const std::vector<std::string>& environments = FCore->ServerSettings.Environments;
  const bool running = Timings().Running();
  TJSONObject profile;
  profile.Add("timings", running);
  profile.Add("hasProfilerEnvironment",
              std::find(environments.begin(), environments.end(), ProfilerEnvironment) != environments.end());
  profile.Add("start", FormatDateTime(LocalDateTimeAt(FRequestStartMs), "yyyy-mm-dd hh:nn:ss.zzz", "en"));
  if (!running) profile.Add("profilerUrl", ProfilerUrl(ProfilerSessionOf(*FCore)));
  return profile.GetJSON();
}

TTable& TWebLive::RequestTable(const TStringMap& params, const std::string& key) const {
  const std::string text = RequestParameter(params, key);
  TUID uid;
  TTable* table = DataSet != nullptr && TUID::TryFromString(text, uid) ? DataSet->GetTableByUID(uid) : nullptr;
  if (table == nullptr) throw lu::exception("Table not found: " + text);
  return *table;
}

}  // namespace DudizezAzevoz
