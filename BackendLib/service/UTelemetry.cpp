/*
 * Carries one usage event from Start, through a method that sets its reason and properties, to
 * Stop or StopRequest, which complete it and pass it to Send. Send wraps the properties in a JSON
 * envelope and, as the settings choose, queues it for the sender thread, writes it to a file or
 * adds it to an array in memory. Queue and thread live in one process-wide state, created by
 * StartTelemetryThread and drained and freed by StopTelemetryThread. An event must be started
 * before a reason is set, and the end user's reasons also need SetSessionId before StopRequest.
 */
#include "service/UTelemetry.h"

#include "UAssert.h"
#include "UDateTimeClock.h"
#include "UEnumTables.h"
#include "UFileStreams.h"
#include "osapi/OSApi.h"
#include "service/UHttpQuery.h"
#include "log/ULogging.h"
#include "service/UVersionInfo.h"
#include "json/UParseJson.h"
#include "UTextHelpers.h"
#include "text/UStringRoutines.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QSysInfo>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace DudizezAzevoz {
namespace {

// The deployment's service, given by the build (BackendLib/service/CMakeLists.txt).
constexpr std::string_view TrackUrl = LUMORA_TELEMETRY_TRACK_URL;
constexpr std::string_view DevKey = LUMORA_TELEMETRY_KEY_DEV;
constexpr std::string_view ProductionKey = LUMORA_TELEMETRY_KEY_PRODUCTION;
static_assert(DevKey.size() == 36 && ProductionKey.size() == 36, "an instrumentation key has 36 characters");

// The bound counts envelopes still waiting, not the batch the sender has already taken. The log
// text in Send spells out the same number, so the two have to change together.
constexpr size_t MaxQueuedEnvelopes = 10000;
constexpr int64_t TrackTimeoutMs = 20000;

// Atomic because one thread may set it while the sender thread reads it; the sender reads it anew
// for each envelope, so a change takes effect in the middle of a batch.
std::atomic<bool> TelemetryDebug{false};

// The sender thread and its queue. A plain std::mutex, not lu::lock_guard: the sender waits on
// it with a condition, and an event may be sent from code that holds its thread's guarded lock.
struct TTelemetryState {
  // Guards Idle, Stop and Queue. Sender is set before the thread starts, and Error is read only
  // after the join, so neither needs the lock.
  std::mutex Mutex;
  // Serves both directions: Send and StopTelemetryThread wake the sender, and the sender signals
  // that it took the queue. Hence notify_all, since a single notification could reach the wrong
  // waiter.
  std::condition_variable Wake;
  // The sender waits for envelopes: everything queued before has been taken.
  bool Idle = false;
  bool Stop = false;
  std::vector<std::string> Queue;
  TTelemetryBatchSender Sender;
  // Must be joined before this state is destroyed: destroying a std::thread that is still joinable
  // terminates the process.
  std::thread Thread;
  std::exception_ptr Error;
};

// Null while no sender runs, which Send takes as "drop the event". The pointer owns the state
// between StartTelemetryThread and StopTelemetryThread.
std::atomic<TTelemetryState*> GlobalState{nullptr};

TTelemetryState* GlobalTelemetryState() { return GlobalState.load(); }

// The file and memory destinations need no sender; one lock keeps the core's telemetry and a
// short-lived one on another thread from writing at once.
std::mutex OutputMutex;

// Takes the whole queue in one swap and sends it with the mutex released, so producers wait for
// the swap and never for the network.
void TelemetryThreadRun(TTelemetryState& state) {
  try {
    std::vector<std::string> batch;
    for (;;) {
      {
        std::unique_lock lock(state.Mutex);
        state.Idle = true;
        // The predicate is checked before sleeping and after each wake-up, so envelopes queued
        // while a batch was being sent are taken at once and spurious wake-ups do no harm.
        state.Wake.wait(lock, [&state] { return state.Stop || !state.Queue.empty(); });
        state.Idle = false;
        // The batch is empty here, at first and after the clear below, so the swap leaves an empty
        // queue and no envelope is sent twice.
        batch.swap(state.Queue);
        // Stop alone does not end the loop. With Stop set and three envelopes queued, this round
        // sends the three; the next one passes the wait at once, swaps in an empty queue and
        // returns.
        if (state.Stop && batch.empty()) return;
      }
      // The cycle of the logging writer: whoever waits on the queue sees it taken.
      state.Wake.notify_all();
      state.Sender(batch);
      batch.clear();
    }
  } catch (...) {
    // Thread entry: StopTelemetryThread rethrows it; until then events queue up to the bound.
    state.Error = std::current_exception();
  }
}

// The installation's identifier: stable across runs, and telling apart installations in the same
// folder of different machines. Only a digest leaves the process.
std::string InstanceIdOf(const std::string& installId) {
  // The machine's identifier tells apart equal install ids on two machines. Qt gives an empty one
  // where it cannot determine it, and then the install id alone decides the digest.
  const QByteArray identity = QSysInfo::machineUniqueId() + ":" + QByteArray::fromStdString(installId);
  return QCryptographicHash::hash(identity, QCryptographicHash::Md5).toHex().toUpper().toStdString();
}

// The reasons of the end user's actions in a request, whose events end with the application's
// properties.
bool HasApplicationProperties(TTelemetryReason reason) {
  // StopRequest asks this to decide whether to add the application's and the session's properties.
  // A new end-user reason left out of the list gets "OpenedApp", "LocalUserId" and the session
  // properties from nowhere else; a listed one makes a kept session id a precondition of
  // StopRequest.
  switch (reason) {
    case trEndUserLogin:
    case trDashboardSwitch:
    case trFilterChange:
    case trChangePGComplexitySlider:
    case trExportChart:
    case trChangeProcessGraphMetric:
    case trActionClick:
    case trDrilldownClick:
    case trCollapseExpand:
    case trAnimationUsage:
    case trSendToVentrix:
    case trFilterReset:
    case trAddUserFilter:
    case trRemoveUserFilter:
    case trChangeLanguage:
      return true;
    default:
      return false;
  }
}

// {"A", "B"} gives "A,B" and an empty list gives an empty text; the separator goes before each
// element but the first.
std::string JoinedWithCommas(const std::vector<std::string>& texts) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) joined += (i > 0 ? "," : "") + texts[i];
  return joined;
}

}  // namespace

ITelemetryContext::~ITelemetryContext() = default;

ITelemetryApplication::~ITelemetryApplication() = default;

// Keeps a reference, so the core object has to outlive this one.
TTelemetry::TTelemetry(const ITelemetryContext& core) : FCore(core) {}

void TTelemetry::AssertStarted() const {
  LU_ASSERT_MSG(FActiveTelemetryInformation.has_value(), "Telemetry must have started");
}

void TTelemetry::Start() {
  LU_ASSERT_MSG(!FActiveTelemetryInformation.has_value(), "Cannot start the telemetry twice");
  FActiveTelemetryInformation.emplace();
  FActiveTelemetryInformation->StartTime = NowMSecsSinceEpoch();
}

void TTelemetry::SetReason(TTelemetryReason reason) {
  AssertStarted();
  // trNoReason doubles as the mark of an event without a reason, which is how a second reason is
  // detected.
  LU_ASSERT_MSG(FActiveTelemetryInformation->Reason == trNoReason, "Cannot set the reason twice");
  FActiveTelemetryInformation->Reason = reason;
}

void TTelemetry::Stop() {
  LU_ASSERT_MSG(FActiveTelemetryInformation.has_value(), "Cannot stop before start");
  // The event ends here, also when completing or sending it fails.
  struct TEndEvent {
    // A reference to the member itself, so the destructor clears the active event on each way out,
    // early returns and exceptions included. Without it the next Start would fail its assertion.
    std::optional<TTelemetryInformation>& Event;
    ~TEndEvent() { Event.reset(); }
  } endEvent{FActiveTelemetryInformation};
  // An event that got no reason is discarded silently: the request or job did nothing worth
  // reporting.
  if (FActiveTelemetryInformation->Reason == trNoReason) return;
  // Added here and not in StopRequest, so events of requests carry no "HasErrors".
  FActiveTelemetryInformation->Properties.Add("HasErrors", FActiveTelemetryInformation->HasErrors);
  AddSystemProperties();
  SendEvent();
}

void TTelemetry::StopRequest(const ITelemetryApplication& application, std::string_view browserVersion) {
  LU_ASSERT_MSG(FActiveTelemetryInformation.has_value(), "Cannot stop before start");
  struct TEndEvent {
    // Declared before the early returns below, so an event that is not sent is cleared as well.
    std::optional<TTelemetryInformation>& Event;
    ~TEndEvent() { Event.reset(); }
  } endEvent{FActiveTelemetryInformation};
  if (FActiveTelemetryInformation->Reason == trNoReason) return;
  // The request-end properties read the application (a process graph may be mined for its counts):
  // nothing of that is done when no event will be sent.
  if (!FCore.TelemetrySettings().SendTelemetryData) return;
  // Each of these reasons ends its own properties with the application's, so they are added here,
  // where the request's application is known, after the handler's.
  if (HasApplicationProperties(FActiveTelemetryInformation->Reason)) AddApplicationProperties(application);
  AddRequestEndProperties(application, browserVersion);
  SendEvent();
}

void TTelemetry::SetScreenInfo(std::string width, std::string height, std::string scaling) {
  FScreenWidth = std::move(width);
  FScreenHeight = std::move(height);
  FScreenScaling = std::move(scaling);
}

// The application's name leaves the process only as its SHA-1. Asserts through
// AddSessionProperties that a session id was kept.
void TTelemetry::AddApplicationProperties(const ITelemetryApplication& application) {
  FActiveTelemetryInformation->Properties.Add("OpenedApp", SHA1Hex(application.OpenedApplicationName()))
      .Add("LocalUserId", application.LocalUserId());
  AddSessionProperties();
}

void TTelemetry::AddRequestEndProperties(const ITelemetryApplication& application, std::string_view browserVersion) {
  TJSONObject& properties = FActiveTelemetryInformation->Properties;
  // Without a current dashboard both keys are missing from the event rather than empty.
  if (const std::optional<TTelemetryDashboard> dashboard = application.CurrentDashboard())
    properties.Add("DashboardName", dashboard->Path).Add("DashboardId", dashboard->UID);
  // What the client has not reported by now is sent as an empty text, so a login event always has
  // the same keys.
  if (FActiveTelemetryInformation->Reason == trEndUserLogin) {
    properties.Add("SystemLanguage", FSystemLanguage.value_or(""))
        .Add("ProductLanguage", application.ProductLanguage())
        .Add("BrowserVersion", browserVersion)
        .Add("ScreenWidth", FScreenWidth.value_or(""))
        .Add("ScreenHeight", FScreenHeight.value_or(""))
        .Add("ScreenScaling", FScreenScaling.value_or(""))
        .Add("FileNameApp", SHA1Hex(application.FileName()));
    // Stop adds these to each event it sends; among requests only the login gets them.
    AddSystemProperties();
  }
  TJSONArray graphs;
  // Each maximum is taken on its own and may come from a different graph: counts of 10, 40, 1000
  // and 25, 30, 200 give 25, 40 and 1000. Without graphs all three stay 0.
  TTelemetryProcessGraph most;
  for (const TTelemetryProcessGraph& graph : application.ProcessGraphs()) {
    TJSONObject counts;
    counts.Add("Activities", graph.Activities).Add("Edges", graph.Edges).Add("Events", graph.Events);
    graphs.AddObject(counts);
    most.Activities = std::max(most.Activities, graph.Activities);
    most.Edges = std::max(most.Edges, graph.Edges);
    most.Events = std::max(most.Events, graph.Events);
  }
  // Added as a text value that holds the array's JSON, not as a nested array.
  properties.Add("ProcessGraphs", graphs.GetJSON())
      .Add("MaxActivities", most.Activities)
      .Add("MaxEdges", most.Edges)
      .Add("MaxEvents", most.Events);
}

// The prefix goes straight before the key: "Filter" gives "FilterName", "FilterDisplayName" and
// "FilterUID". Needs a started event, which its callers ensure by setting the reason first.
void TTelemetry::AddItemProperties(const std::string& prefix, const TTelemetryAttribute& item) {
  FActiveTelemetryInformation->Properties.Add(prefix + "Name", item.Name)
      .Add(prefix + "DisplayName", item.DisplayName)
      .Add(prefix + "UID", item.UID);
}

void TTelemetry::EndUserLogin() { SetReason(trEndUserLogin); }

void TTelemetry::DashboardSwitch() { SetReason(trDashboardSwitch); }

void TTelemetry::FilterChange() { SetReason(trFilterChange); }

void TTelemetry::FilterChange(const TTelemetryFilterChange& filter) {
  SetReason(trFilterChange);
  AddItemProperties("Filter", filter.Control);
  FActiveTelemetryInformation->Properties.Add("FilterType", filter.FilterType);
  if (filter.Attribute) AddItemProperties("FilterAttribute", *filter.Attribute);
  // A missing key means the values were withheld; a present but empty "FilterValue" can mean that
  // nothing was selected.
  if (filter.Values) {
    FActiveTelemetryInformation->Properties.Add("FilterValue", JoinedWithCommas(*filter.Values));
  }
  if (filter.Period) {
    const TTelemetryPeriodFilter& period = *filter.Period;
    // "Fitler" is how the service's reports spell the two range keys.
    FActiveTelemetryInformation->Properties.Add("PeriodFilterValue", JoinedWithCommas(period.Values))
        .Add("PeriodFilterGranularity", period.Granularity)
        .Add("PeriodFilterSelectedYear", period.SelectedYear)
        .Add("PeriodFilterSelectedSub", period.SelectedSub)
        .Add("PeriodFilterCustomBegin", period.CustomBegin)
        .Add("PeriodFilterCustomEnd", period.CustomEnd)
        .Add("PeriodFitlerMin", period.Min)
        .Add("PeriodFitlerMax", period.Max);
  }
}

void TTelemetry::ResetFilters() { SetReason(trFilterReset); }

void TTelemetry::CollapseExpand(bool collapsed, std::string_view path, std::string_view uid) {
  SetReason(trCollapseExpand);
  FActiveTelemetryInformation->Properties.Add("IsCollapsed", collapsed);
  AddDashboardItem(path, uid);
}

void TTelemetry::AddUserFilter(const ITelemetryApplication& application, std::string_view attributeList) {
  SetReason(trAddUserFilter);
  rapidjson::Document v;
  // The length is passed because a string_view need not end in a null character. A text that does
  // not parse leaves the document null, so the assertion below catches malformed JSON and other
  // JSON types alike.
  v.Parse(attributeList.data(), attributeList.size());
  LU_ASSERT(v.IsArray());
  TJSONArray filters;
  for (const rapidjson::Value& element : v.GetArray()) {
    // Elements that are no strings, or name no existing attribute, are skipped without an error:
    // ["u1", 5, "gone"] gives one entry when only "u1" exists.
    if (!element.IsString()) continue;
    const std::optional<TTelemetryAttribute> attribute =
        application.Attribute(std::string_view(element.GetString(), element.GetStringLength()));
    if (!attribute) continue;
    TJSONObject filter;
    filter.Add("AttributeName", attribute->Name)
        .Add("AttributeDisplayName", attribute->DisplayName)
        .Add("AttributeUID", attribute->UID);
    filters.AddObject(filter);
  }
  FActiveTelemetryInformation->Properties.Add("UserFilters", filters.GetJSON());
}

void TTelemetry::RemoveUserFilter(const std::optional<TTelemetryAttribute>& attribute) {
  SetReason(trRemoveUserFilter);
  if (attribute) AddItemProperties("Attribute", *attribute);
}

void TTelemetry::ChangeLanguage(std::string_view oldLanguage, std::string_view newLanguage) {
  SetReason(trChangeLanguage);
  FActiveTelemetryInformation->Properties.Add("ProductLanguageOld", oldLanguage)
      .Add("ProductLanguageNew", newLanguage);
}

void TTelemetry::SetSessionId(std::string_view sessionId) {
  LU_ASSERT_MSG(!FSessionIdHash.has_value(), "Cannot have multiple sessions");
  // The plain session id is not stored; session properties can only ever send this hash.
  FSessionIdHash = SHA1Hex(sessionId);
}

// The reason comes first because SetReason asserts a started event, which AddVersionProperties
// relies on without checking.
void TTelemetry::SetReasonWithVersionProperties(TTelemetryReason reason) {
  SetReason(reason);
  AddVersionProperties();
}

// For server-side events that belong to a session. Their reasons are not in
// HasApplicationProperties, so the session properties are not added a second time at the end of a
// request.
void TTelemetry::SetReasonWithSessionProperties(TTelemetryReason reason) {
  SetReason(reason);
  AddSessionProperties();
}

void TTelemetry::ExportDataset(std::string_view applicationName, int64_t largestInputTableSize,
                               int64_t largestOutputTableSize) {
  SetReason(trExportDataset);
  FActiveTelemetryInformation->Properties.Add("OpenedApp", SHA1Hex(applicationName))
      .Add("LargestInputTableSize", largestInputTableSize)
      .Add("LargestOutputTableSize", largestOutputTableSize);
  AddVersionProperties();
}

void TTelemetry::CreateRelease() { SetReasonWithSessionProperties(trCreateRelease); }

void TTelemetry::GenerateCache() { SetReasonWithVersionProperties(trGenerateCache); }

void TTelemetry::GenerateCache(std::string_view applicationCode) {
  SetReason(trGenerateCache);
  FActiveTelemetryInformation->Properties.Add("OpenedApp", SHA1Hex(applicationCode));
  AddVersionProperties();
}

void TTelemetry::Test() { SetReasonWithVersionProperties(trTest); }

void TTelemetry::QuarnetUsage() { SetReasonWithVersionProperties(trQuarnetUsage); }

void TTelemetry::TelemetryOn() { SetReasonWithSessionProperties(trTelemetryOn); }

void TTelemetry::TelemetryOff() { SetReasonWithSessionProperties(trTelemetryOff); }

void TTelemetry::SetHasErrors() {
  // The flag needs a started event but no reason; if none follows, the event is discarded with the
  // flag.
  AssertStarted();
  FActiveTelemetryInformation->HasErrors = true;
}

void TTelemetry::AnimationUsage() { SetReason(trAnimationUsage); }

void TTelemetry::ChangeProcessGraphMetric(std::string_view metricName) {
  SetReason(trChangeProcessGraphMetric);
  FActiveTelemetryInformation->Properties.Add("ToMetric", metricName);
}

void TTelemetry::ChangeComplexitySlider(std::string_view value, bool useAuto) {
  SetReason(trChangePGComplexitySlider);
  FActiveTelemetryInformation->Properties.Add("ComplexitySliderValue", value).Add("ComplexitySliderUseAuto", useAuto);
}

void TTelemetry::ExportChart(std::string_view itemType, std::string_view exportType, std::string_view itemPath,
                             std::string_view itemUid) {
  SetReason(trExportChart);
  FActiveTelemetryInformation->Properties.Add("DashboardItemType", itemType).Add("ExportType", exportType);
  AddDashboardItem(itemPath, itemUid);
}

void TTelemetry::SendToVentrix(std::string_view tenantId) {
  // Needed here because the property is added before SetReason would make the same check.
  AssertStarted();
  FActiveTelemetryInformation->Properties.Add("VXTenantId", tenantId);
  SetReason(trSendToVentrix);
}

void TTelemetry::AddDashboardItem(std::string_view path, std::string_view uid) {
  // Callable from outside without a reason having been set, so it checks the event itself.
  AssertStarted();
  FActiveTelemetryInformation->Properties.Add("DashboardItemName", path).Add("DashboardItemId", uid);
}

void TTelemetry::DrilldownClick(std::string_view path, std::string_view uid, const TTelemetryAttribute& from,
                                const TTelemetryAttribute& to) {
  SetReason(trDrilldownClick);
  AddDashboardItem(path, uid);
  // The pairs hold pointers, so the attributes are not copied. The resulting keys follow
  // AddItemProperties: "FromAttributeName", "ToAttributeUID" and so on.
  for (const auto& [prefix, attribute] : {std::pair{"FromAttribute", &from}, std::pair{"ToAttribute", &to}}) {
    const std::string key(prefix);
    FActiveTelemetryInformation->Properties.Add(key + "Name", attribute->Name)
        .Add(key + "DisplayName", attribute->DisplayName)
        .Add(key + "UID", attribute->UID);
  }
}

void TTelemetry::ActionClick(const std::optional<TTelemetryAttribute>& action, std::string_view path,
                             std::string_view uid) {
  SetReason(trActionClick);
  if (action) AddItemProperties("Action", *action);
  AddDashboardItem(path, uid);
}

void TTelemetry::AddVersionProperties() {
  const TBuildConstants& build = BuiltInBuildConstants();
  FActiveTelemetryInformation->Properties.Add("ProductVersion", GetVersionText())
      .Add("ProductVersionBranch", BuildBranch())
      .Add("ProductVersionStage", build.ReleaseStage)
      .Add("ProductVersionPatch", build.ReleasePatch)
      .Add("ProductVersionType", build.ReleaseType)
      .Add("InstanceId", InstanceIdOf(FCore.InstallId()));
}

void TTelemetry::AddSessionProperties() {
  // Reached at the end of a request for the end user's reasons, so a missing session id shows up
  // there and not when the reason was set.
  LU_ASSERT_MSG(FSessionIdHash.has_value(), "For end user requests we need a session");
  FActiveTelemetryInformation->Properties.Add("SessionId", *FSessionIdHash)
      .Add("LocalSuperAdminUserId", FCore.SessionSuperAdminUserId())
      .Add("UserId", FCore.SessionUserId());
  AddVersionProperties();
}

void TTelemetry::AddSystemProperties() {
  const OSApi::TStatistics memory = OSApi::MemoryStatistics();
  FActiveTelemetryInformation->Properties
      .Add("OSVersion", QSysInfo::kernelType().toStdString() + " " + QSysInfo::kernelVersion().toStdString())
      .Add("TotalPhysicalMemory", memory.at("totalPhysMem"))
      .Add("TotalVirtualMemory", memory.at("totalVirtualMem"));
}

// Runs last, so the duration includes the time spent completing the event, such as reading the
// process graphs.
void TTelemetry::SendEvent() {
  LU_ASSERT_MSG(FActiveTelemetryInformation->Reason != trNoReason, "Stop should only be called when a reason is set.");
  TTelemetryInformation& event = *FActiveTelemetryInformation;
  // Both times are local date-time values counted in days, so their difference times the
  // milliseconds of a day gives milliseconds: 0.00001 day is 864 ms.
  const double durationMs = (Now().Val() - LocalDateTimeAt(*event.StartTime).Val()) * static_cast<double>(MSecsPerDay);
  const OSApi::TStatistics memory = OSApi::MemoryStatistics();
  event.Properties.Add("Duration", durationMs)
      .Add("UsedPhysicalMemory", memory.at("physMemUsed"))
      .Add("UsedVirtualMemory", memory.at("virtualMemUsed"));
  Send(TelemetryEventNames.Lookup(event.Reason));
}

void TTelemetry::Send(const std::string& eventName) {
  // Read once, so the switch, the key and the destination of one event come from the same
  // settings.
  const TTelemetrySettings settings = FCore.TelemetrySettings();
  if (!settings.SendTelemetryData) return;
  AssertStarted();
  TJSONObject& properties = FActiveTelemetryInformation->Properties;
  properties.Add("ApplicationName", "Corvell.DudizezAzevoz").Add("TelemetryVersion", 1);
  const std::string propertiesJSON = properties.GetJSON();
  try {
    rapidjson::Document document;
    // The properties go into the envelope as raw text, where one malformed value would spoil the
    // whole envelope. They are built by this class, so a parse failure counts as a broken
    // invariant.
    ParseJson(document, propertiesJSON, JsonExpectObject, false);
  } catch (const JsonError& e) {
    LU_ASSERT_MSG(false, e.what());
  }
  std::string envelope =
      TelemetryEnvelope(eventName, propertiesJSON, TelemetryInstrumentationKey(settings.TelemetryEnvironment),
                        QDateTime::currentMSecsSinceEpoch());

  switch (settings.TelemetryDestination) {
    case tdServer: {
      TTelemetryState* const state = GlobalTelemetryState();
      // Without a sender nothing would ever post it.
      if (!state) return;
      // Decided under the lock but acted on after it, so that neither logging nor waking the
      // sender happens while the mutex is held.
      bool full = false;
      {
        std::lock_guard lock(state->Mutex);
        // With 9,999 waiting the envelope is still added; with 10,000 the new one is dropped and
        // the waiting ones stay.
        full = state->Queue.size() >= MaxQueuedEnvelopes;
        if (!full) state->Queue.push_back(std::move(envelope));
      }
      if (full) {
        Log("Info: Queue for telemetry is larger than 10000, no other requests are added");
        return;
      }
      state->Wake.notify_all();
      return;
    }
    case tdFile: {
      if (FTelemetryFilePath.empty()) return;
      std::lock_guard lock(OutputMutex);
      TFileStream file(FTelemetryFilePath, fmCreate);
      file.WriteString(envelope);
      return;
    }
    case tdMemory: {
      std::lock_guard lock(OutputMutex);
      // The envelope is JSON already; AddRaw keeps it an object in the array instead of a quoted
      // text.
      FInMemoryEvents.AddRaw(envelope);
      return;
    }
  }
}

std::string TTelemetry::InMemoryEventsJSON() const {
  std::lock_guard lock(OutputMutex);
  // The text is built from a copy, so this const method leaves the collected array as it is.
  TJSONArray events = FInMemoryEvents;
  return events.GetJSON();
}

std::string_view TelemetryTrackUrl() { return TrackUrl; }

std::string_view TelemetryInstrumentationKey(TTelemetryEnvironment environment) {
  // Any environment other than production gets the development key, so its events stay out of the
  // production figures.
  return environment == teProduction ? ProductionKey : DevKey;
}

// Depends on its arguments and the fixed names alone. Time 0 gives "1970-01-01T00:00:00.000Z". The
// properties are not checked here, so the caller has to pass a valid JSON object.
std::string TelemetryEnvelope(std::string_view eventName, std::string_view propertiesJSON,
                              std::string_view instrumentationKey, int64_t utcMillisecondsSinceEpoch) {
  const std::string time =
      QDateTime::fromMSecsSinceEpoch(utcMillisecondsSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
  TJSONObject baseData;
  baseData.Add("name", eventName).AddRaw("properties", propertiesJSON);
  TJSONObject data;
  data.Add("baseType", "EventData").AddObject("baseData", baseData);
  TJSONObject envelope;
  // A fixed name for the kind of envelope; the event's own name is the one in "baseData".
  envelope.Add("name", "Microsoft.ApplicationInsights.Event")
      .Add("time", time)
      .Add("iKey", instrumentationKey)
      .AddObject("data", data);
  return envelope.GetJSON();
}

void SetTelemetryDebug(bool debug) { TelemetryDebug = debug; }

bool IsTelemetryDebug() { return TelemetryDebug.load(); }

// Posts one envelope at a time, so time-outs add up: three unanswered posts can hold the thread
// for about a minute, and StopTelemetryThread waits as long.
void SendTelemetryBatch(const std::vector<std::string>& envelopes, std::string_view trackUrl) {
  const THttpNoAuthentication noAuthentication;
  for (const std::string& envelope : envelopes) {
    const bool debug = IsTelemetryDebug();
    // Outside debugging the query's own error logging is switched off, leaving the one message
    // below for each failed post.
    const THttpQueryOptions options = debug ? THttpQueryOptions{} : THttpQueryOptions{hqoNoErrorLogging};
    try {
      const THttpQueryResult result =
          HttpQuery(trackUrl, {}, envelope, hqmPost, TrackTimeoutMs, options, noAuthentication);
      // The answer comes from outside the process; escaping keeps its control bytes from acting on
      // the operator's terminal.
      if (debug) std::cerr << EscapeControlBytes(result.Body) << std::endl;
    } catch (const lu::exception& e) {
      Log("Log: sending telemetry failed, you can disable this message by disabling telemetry in the server settings");
      if (debug) std::cerr << EscapeControlBytes(e.what()) << std::endl;
    }
  }
}

void StartTelemetryThread() {
  StartTelemetryThread(
      [](const std::vector<std::string>& envelopes) { SendTelemetryBatch(envelopes, TelemetryTrackUrl()); });
}

void StartTelemetryThread(TTelemetryBatchSender sender) {
  LU_ASSERT_MSG(!GlobalTelemetryState(), "there should only be one telemetry thread");
  auto state = std::make_unique<TTelemetryState>();
  state->Sender = std::move(sender);
  // The thread gets the address of the heap object, which stays the same when ownership moves to
  // GlobalState. The sender function has to be in place before this line, as the thread may use it
  // at once.
  state->Thread = std::thread([s = state.get()] { TelemetryThreadRun(*s); });
  // Published last: if the thread cannot start, the unique_ptr frees the state and GlobalState
  // stays null, so a later start is still possible.
  GlobalState = state.release();
}

void StopTelemetryThread() {
  TTelemetryState* const running = GlobalTelemetryState();
  if (!running) return;
  // Takes ownership back, so the state is freed on return and also when the stored exception is
  // rethrown.
  const std::unique_ptr<TTelemetryState> state(running);
  {
    std::lock_guard lock(state->Mutex);
    // Set under the mutex so that the sender cannot miss it between checking its condition and
    // going to sleep.
    state->Stop = true;
  }
  state->Wake.notify_all();
  // Waits until the queue is sent; a thread that ended early by an exception is joined at once,
  // and what was still queued is discarded with the state.
  state->Thread.join();
  // Cleared before the state is freed and before the rethrow, so no dangling pointer remains and a
  // new sender can be started even after a failure.
  GlobalState = nullptr;
  if (state->Error) std::rethrow_exception(state->Error);
}

}  // namespace DudizezAzevoz
