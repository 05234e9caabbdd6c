#pragma once

#include "UDateTime.h"
#include "application/states/UUndoRedo.h"
#include "json/UJSONRoutines.h"
#include "model/URequestState.h"
#include "lu/exception.h"
#include "rendering/UHTMLwrite.h"
#include "service/URequestUpdate.h"
#include "service/UTelemetry.h"
#include "service/UWebResponse.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace DudizezAzevoz {

class TApplication;
class TCore;
class TMultiDataSet;
class TMultiPartParser;
class TRenderViewWeb;
class TSuperAdmin;
class TTable;
class TTableItem;

// Who may send a request type: anyone; a tab whose session ".init" set up; a set-up tab with a
// logged-in end user or superadministrator; a designer (designer mode and a superadmin session);
// a superadministrator.
enum TRequestAccess : int32_t { raNone = 0, raSetUp = 1, raSession = 2, raDeveloper = 3, raSuperAdmin = 4 };

// A request that needs a session came without one; answered with the status 410, so that the
// client logs in again.
class invalid_session_exception : public lu::exception {
 public:
  invalid_session_exception() : lu::exception("Invalid Session") {}
};

// One request on its way through the dispatcher: its parameters, what it gathers while it is
// answered and what its handler tells the steps after it. Nothing of it outlives the request.
struct TWebRequest {
  const TStringMap& Params;
  // The client stores to refresh; a bundle's inner requests share the bundle's set.
  TRequestUpdateSet& Updates;
  // The action steps and browser commands; a bundle's inner requests share the bundle's, each
  // starting it anew, so that the reply carries the commands of the last one.
  TRequestState& State;
  // The request's upload, none without one; a bundle's inner requests see the bundle's.
  TMultiPartParser* Upload = nullptr;
  // The reply goes out as the handler made it, outside the envelope (files, pictures, resources).
  bool Raw = false;
  // The reply carries the application's state, after which no control keeps the focus.
  bool CarriesApplicationState = false;
  // The reply carries the active dashboard's render result beside "data".
  bool RendersDashboard = false;
};

// The request handler of the pipe server: one object answers every request line, one at a time,
// on the thread that does the model work. It owns the core of the web-live process and the
// application its client opens. Request types are the rows of UWebLiveRequests.def.
class TWebLive : public IRenderReplyTarget {
 public:
  // A core of the installation (atWebLive).
  TWebLive();
  // The given core, for hosts that configure their own.
  explicit TWebLive(std::unique_ptr<TCore> core);
  TWebLive(const TWebLive&) = delete;
  TWebLive& operator=(const TWebLive&) = delete;
  virtual ~TWebLive();

  // Answers one wrapped query line. A failing request, malformed parameters included, is answered
  // with the JSON object {"error": its text}, so that it never ends the server; a request that
  // needs a session without one gets the header "Status" 410 too. A JSON reply comes in the
  // envelope {"data": ..., "stores": {...}}.
  // The upload, when the line came with one, is read by the request's handler.
  TWebResponse doGet(const std::string& query, TMultiPartParser* upload = nullptr);

  TCore& Core() const { return *FCore; }
  // The application the client opened last; an empty one before.
  TApplication& Application() const { return *FApplication; }
  // The session may use the designer: designer mode and a superadmin session.
  bool DeveloperRights() const;
  std::optional<std::string> StoreOfApplication(const char* store, bool designerOnly);
  std::string ExtraInfoMember();

  // Set once a request of type "logoff" has been answered without error.
  bool LoggedOff = false;
  // The data set the requests work on: the opened application's; none while no application is open.
  TMultiDataSet* DataSet = nullptr;

  // The render writer of the opened application; made anew when another application is opened.
  THTMLwrite& Writer();
  bool AddIfChanged(TJSONObject& reply, const std::string& section, const std::string& key,
                    const std::string& text) override;
  bool DeveloperSession() const override { return DeveloperRights(); }
  // The designer's undo history of the opened application.
  const TUndoRedo& UndoHistory() const { return FUndoRedo; }

 protected:
  // Looks the type up in the table, checks its access and runs its handler. Throws "Unknown request
  // type: " and the type for a type without a row, before any check.
  virtual TWebResponse handleSingleRequestQuery(const TStringMap& params, TMultiPartParser* upload);
  // The same with the request's update flags and reply kind.
  TWebResponse DispatchRequest(TWebRequest& request);
  // The pending commands of the request's action steps as the reply's "actioncode" array of arrays
  // of texts, empty when there are none.
  static std::string ClientCommandsJson(const TRequestState& request);
  // Refuses the request unless the session has the access; a failed superadmin check also ends
  // the session.
  void CheckAccess(TRequestAccess access);

 private:
  friend struct TWebLiveRequestTable;
#define WEBLIVE_REQUEST(type, access, handler, parameters) TWebResponse handler(TWebRequest& request);
#include "weblive/UWebLiveRequests.def"
#define WEBLIVE_STORE(name, flag, builder) std::optional<std::string> builder();
#include "weblive/UWebLiveStores.def"
#define WEBLIVE_ADVANCED_TASK(task, access, handler) TWebResponse handler(TWebRequest& request);
#include "weblive/UWebLiveAdvancedTasks.def"

  // Whether the reply is a JSON text the envelope can carry, and whether a text is one JSON value.
  static bool IsJsonReply(const TWebResponse& reply);
  static bool IsJsonText(const std::string& text);
  // What every successful request does after its handler, in order, up to the stores object.
  void RepairAndExpire(TRequestUpdateSet& updates);
  std::string BuildStores(const TRequestUpdateSet& updates);
  // The application whose action steps count for the running request: the data set's, else the
  // handler's own empty one.
  TApplication& RequestApplication() const;
  // The application of the data set the requests work on; "No application is open." without one.
  TApplication& OpenedApplication() const;
  // The table that the parameter (by default "tableId") names; throws "Table not found: " and the text otherwise.
  TTable& RequestTable(const TStringMap& params, const std::string& key = "tableId") const;

  // A new undo history whose first state is the opened application as it is now.
  void StartUndoHistory();
  // The module of that code opened anew, beside the current application.
  std::unique_ptr<TApplication> OpenApplicationBeside(const std::string& code) const;
  // The given application becomes the open one, with a new undo history.
  void MakeOpenedApplication(std::unique_ptr<TApplication> opened);
  // For a request that raised ruReloadApplication: the open application read again from its files,
  // whose undo history starts anew. When that fails the application is closed, so that nothing of
  // what it held can be saved over the files, and the error propagates.
  void ReloadOpenedApplication();
  // The request's handler, followed by the reload it asked for; after a failed handler too, whose
  // error stays the answer (a failed reload is then logged).
  TWebResponse DispatchAndReload(TWebRequest& request);
  // What a request wrote to the users' database stands only when the request succeeded: committed,
  // else rolled back. Each request of a bundle ends its own, as it would alone.
  void EndUsersTransaction(bool succeeded);
  // Ends the running request's telemetry event with the application open now.
  void EndTelemetryEvent();
  // The browser version the running request names ("browserVersion"), for its telemetry event.
  std::string FBrowserVersion;

  // The web view of the chart item that the request's "dashboardItemId" names; "Unknown dashboard
  // item." otherwise.
  TRenderViewWeb& WebViewOfRequest(const TRequestParameters& params);

  // The render result of the active dashboard for a request that asks for it: its members, to go at
  // the top of the envelope; empty otherwise.
  std::string RenderMembers(TWebRequest& request);

  std::unique_ptr<TCore> FCore;
  std::unique_ptr<TApplication> FApplication;
  // The console of the super administrator, made with the handler.
  std::unique_ptr<TSuperAdmin> FSuperAdmin;
  // The tab's selection as ".init" made it; none before.
  std::optional<TStringMap> FSetUpSelection;
  std::unique_ptr<THTMLwrite> FWriter;
  // When the running request started, in milliseconds since 1970-01-01 UTC.
  int64_t FRequestStartMs = 0;
  // What the tab was sent last, by section "." key.
  std::map<std::string, std::string> FLastSent;
  // Every state that becomes current is also the autosave copy.
  TUndoRedo FUndoRedo{true};
};

// A table item as a telemetry event names it.
TTelemetryAttribute TelemetryItemOf(const TTableItem& item);

}  // namespace DudizezAzevoz
