#pragma once

// Usage events in the Application Insights event format: a request or a server-side job collects
// at most one event, which is completed with common properties and then queued for the sender
// thread, written to a file or kept in memory.

#include "UDateTime.h"
#include "UEnumerations.h"
#include "json/UJSONBuilder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

// The server settings that decide whether and where events go.
struct TTelemetrySettings {
  // When false, events are still collected and cleared, but reach no destination.
  bool SendTelemetryData = true;
  TTelemetryDestination TelemetryDestination = tdServer;
  // Chooses the instrumentation key.
  TTelemetryEnvironment TelemetryEnvironment = teProduction;
};

// What an event reads from the core object that owns it.
class ITelemetryContext {
 public:
  virtual ~ITelemetryContext();
  virtual TTelemetrySettings TelemetrySettings() const = 0;
  // Of the current user session; empty when nobody is logged in.
  virtual std::string SessionSuperAdminUserId() const = 0;
  virtual std::string SessionUserId() const = 0;
  // Identifies the installation, the same across runs.
  virtual std::string InstallId() const = 0;
};

// An attribute as an event names it: "Name", "DisplayName" and "UID" after a prefix.
struct TTelemetryAttribute {
  std::string Name;
  std::string DisplayName;
  std::string UID;
};

// The current dashboard of a request's application: its path names in the navigation joined by "/",
// and its UID.
struct TTelemetryDashboard {
  std::string Path;
  std::string UID;
};

// A visible process graph of the current dashboard: its activities, edges and events.
struct TTelemetryProcessGraph {
  int64_t Activities = 0;
  int64_t Edges = 0;
  int64_t Events = 0;
};

// A period filter's selection as its filter-change event names it.
struct TTelemetryPeriodFilter {
  // Its selected value texts.
  std::vector<std::string> Values;
  int32_t Granularity = 0;
  int32_t SelectedYear = 0;
  int32_t SelectedSub = 0;
  // The custom range's ends as date texts.
  std::string CustomBegin;
  std::string CustomEnd;
  // The first and last date of the filter's data.
  double Min = 0;
  double Max = 0;
};

// A filter control that a request changed, as its event names it.
struct TTelemetryFilterChange {
  // The control itself ("Filter" properties) and its registered class name.
  TTelemetryAttribute Control;
  std::string FilterType;
  // What the control filters on, when it filters on an attribute.
  std::optional<TTelemetryAttribute> Attribute;
  // The selected value texts, only when the control's setting "SendTelemetryValues" is on.
  std::optional<std::vector<std::string>> Values;
  // Of a period filter only: its selection.
  std::optional<TTelemetryPeriodFilter> Period;
};

// What a request's event reads from the application the request ran on: the web handler gives it from
// the open application when the request ends. Outside the folders of the application, which this one
// does not know.
class ITelemetryApplication {
 public:
  virtual ~ITelemetryApplication();
  // The name of the application that the core has open; empty when none is.
  virtual std::string OpenedApplicationName() const = 0;
  // The session's end-user id.
  virtual std::string LocalUserId() const = 0;
  // None while no application is loaded or it shows no dashboard.
  virtual std::optional<TTelemetryDashboard> CurrentDashboard() const = 0;
  // The application's current locale.
  virtual std::string ProductLanguage() const = 0;
  // The application file's name without its folder.
  virtual std::string FileName() const = 0;
  // In the dashboard's order; none without a current dashboard.
  virtual std::vector<TTelemetryProcessGraph> ProcessGraphs() const = 0;
  // The existing attribute whose UID this text is; none when it names none.
  virtual std::optional<TTelemetryAttribute> Attribute(std::string_view uid) const = 0;
};

// The event being collected.
struct TTelemetryInformation {
  TTelemetryReason Reason = trNoReason;
  // Milliseconds since 1970-01-01 UTC: every request starts an event, and a clock read is cheap
  // where the local time's zone look-up is not.
  std::optional<int64_t> StartTime;
  bool HasErrors = false;
  TJSONObject Properties;
};

// The telemetry of one core object: the event of the running request or job and the outputs of
// the file and memory destinations. Used by the one thread that handles requests. Misuse of the
// event's lifecycle (start twice, a reason twice, an operation without a started event) is a
// broken invariant.
class TTelemetry {
 public:
  explicit TTelemetry(const ITelemetryContext& core);

  // Begins an event without reason.
  void Start();
  void SetReason(TTelemetryReason reason);
  // Ends a server-side event: an event with a reason is completed and sent. The event is removed
  // also when sending fails (an unwritable telemetry file throws FileError).
  void Stop();
  // Ends a request's event: an event with a reason gets the application's properties (for the reasons
  // of the end user's actions), the current dashboard, for a login the browser's and the screen's
  // properties, the process graphs of the dashboard, and is sent. The event is removed also when
  // sending fails.
  void StopRequest(const ITelemetryApplication& application, std::string_view browserVersion);
  // What the client tells of its screen; kept for the login event.
  void SetScreenInfo(std::string width, std::string height, std::string scaling);
  // The browser's locale; kept for the login event.
  void SetSystemLanguage(std::string locale) { FSystemLanguage = std::move(locale); }

  // Keeps the SHA-1 of the session id for the session properties; once per process.
  void SetSessionId(std::string_view sessionId);
  // Whether the session properties can be written: a session id was kept.
  bool HasSession() const { return FSessionIdHash.has_value(); }

  // Reason operations: each sets its reason and adds its properties.
  // A dashboard item's download: "DashboardItemType" and "ExportType", then the item's
  // "DashboardItemName" (its navigation path) and "DashboardItemId".
  void ExportChart(std::string_view itemType, std::string_view exportType, std::string_view itemPath,
                   std::string_view itemUid);
  // The name is sent only as its SHA-1; the sizes are record counts.
  void ExportDataset(std::string_view applicationName, int64_t largestInputTableSize, int64_t largestOutputTableSize);
  void CreateRelease();
  void GenerateCache();
  // With the property "OpenedApp": the SHA-1 of the application code.
  void GenerateCache(std::string_view applicationCode);
  void Test();
  void QuarnetUsage();
  void TelemetryOn();
  void TelemetryOff();
  // Marks the event as one of a job that collected errors; sets no reason.
  void SetHasErrors();
  // The process-graph requests: each asserts a started event; the first three set their reason.
  void AnimationUsage();
  // The metric's name as the enumeration spells it ("emFreq").
  void ChangeProcessGraphMetric(std::string_view metricName);
  void ChangeComplexitySlider(std::string_view value, bool useAuto);
  // "DashboardItemName" (the item's navigation path) and "DashboardItemId".
  void AddDashboardItem(std::string_view path, std::string_view uid);
  // An idea sent to the idea-collection service: "VXTenantId", then its reason.
  void SendToVentrix(std::string_view tenantId);
  // A drill-down on a chart: its reason, the dashboard item, then the attribute left under the prefix
  // "FromAttribute" and the one shown instead under "ToAttribute".
  void DrilldownClick(std::string_view path, std::string_view uid, const TTelemetryAttribute& from,
                      const TTelemetryAttribute& to);
  // An end user's click that ran an action: the action under the prefix "Action" (none when the click
  // names no action), then the clicked dashboard item's "DashboardItemName" and "DashboardItemId".
  void ActionClick(const std::optional<TTelemetryAttribute>& action, std::string_view path, std::string_view uid);

  // The end user's actions in the viewer; the application's properties follow when the request ends.
  void EndUserLogin();
  void DashboardSwitch();
  // A filter control's new value: the control, its type, its attribute and (when sent) its values.
  void FilterChange(const TTelemetryFilterChange& filter);
  // A filter change that names no control.
  void FilterChange();
  void ResetFilters();
  // A pane collapsed or expanded: "IsCollapsed", then the pane's "DashboardItemName" and "DashboardItemId".
  void CollapseExpand(bool collapsed, std::string_view path, std::string_view uid);
  // User filters added on the attributes of the list, the JSON text of an array of UID texts (anything
  // else is a broken invariant): "UserFilters", the JSON text of an array with "AttributeName",
  // "AttributeDisplayName" and "AttributeUID" of every element that names an existing attribute.
  // Nothing calls it yet: no action of the client adds user filters from such a list.
  void AddUserFilter(const ITelemetryApplication& application, std::string_view attributeList);
  // The user filter removed, when it exists, under the prefix "Attribute".
  void RemoveUserFilter(const std::optional<TTelemetryAttribute>& attribute);
  void ChangeLanguage(std::string_view oldLanguage, std::string_view newLanguage);

  // The destination tdFile writes each envelope to this file, replacing the previous one; an
  // empty path writes nothing.
  void SetTelemetryFilePath(std::string path) { FTelemetryFilePath = std::move(path); }
  // The envelopes of the destination tdMemory as one JSON array, oldest first.
  std::string InMemoryEventsJSON() const;

 private:
  void AssertStarted() const;
  void SetReasonWithVersionProperties(TTelemetryReason reason);
  void SetReasonWithSessionProperties(TTelemetryReason reason);
  void AddVersionProperties();
  void AddSessionProperties();
  void AddSystemProperties();
  void AddItemProperties(const std::string& prefix, const TTelemetryAttribute& item);
  void AddApplicationProperties(const ITelemetryApplication& application);
  void AddRequestEndProperties(const ITelemetryApplication& application, std::string_view browserVersion);
  void SendEvent();
  void Send(const std::string& eventName);

  const ITelemetryContext& FCore;
  std::optional<TTelemetryInformation> FActiveTelemetryInformation;
  std::optional<std::string> FSessionIdHash;
  std::optional<std::string> FSystemLanguage;
  std::optional<std::string> FScreenWidth;
  std::optional<std::string> FScreenHeight;
  std::optional<std::string> FScreenScaling;
  std::string FTelemetryFilePath;
  TJSONArray FInMemoryEvents;
};

// The deployment's track endpoint, an HTTPS address ending in "/v2/track"; empty when the build
// names no telemetry service. Fixed when the program is built.
std::string_view TelemetryTrackUrl();
// The instrumentation key of an environment, 36 characters; fixed when the program is built.
std::string_view TelemetryInstrumentationKey(TTelemetryEnvironment environment);

// The envelope of one event: its name, the UTC time with milliseconds, the key and the event's
// name and properties (a JSON object text, inserted as it is).
std::string TelemetryEnvelope(std::string_view eventName, std::string_view propertiesJSON,
                              std::string_view instrumentationKey, int64_t utcMillisecondsSinceEpoch);

// While set, the sender reports the service's answers and its failures on standard error.
void SetTelemetryDebug(bool debug);
bool IsTelemetryDebug();

// Posts each envelope, in order, to the track endpoint with a time-out of 20,000 ms. A failed
// post is logged and dropped; the next one is sent. There is no retry.
void SendTelemetryBatch(const std::vector<std::string>& envelopes, std::string_view trackUrl);

// Sends what the sender thread has taken from the queue; runs on that thread.
using TTelemetryBatchSender = std::function<void(const std::vector<std::string>& envelopes)>;

// Starts the one sender thread, which posts the queued envelopes to TelemetryTrackUrl. While no
// sender runs, events for the service are dropped. A second sender is a broken invariant; a
// thread that cannot start throws std::system_error.
void StartTelemetryThread();
void StartTelemetryThread(TTelemetryBatchSender sender);
// Sends everything queued, then ends the sender thread; afterwards events for the service are
// dropped. Rethrows what ended the thread early. Does nothing while no sender runs. No producer
// may send meanwhile.
void StopTelemetryThread();

}  // namespace DudizezAzevoz
