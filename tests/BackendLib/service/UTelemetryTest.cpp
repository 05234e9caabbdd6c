/*
 * Checks telemetry from the operation that gives an event its reason up to the delivery of the
 * finished envelope. An event is opened with Start, gets one reason and perhaps properties, and is
 * ended by Stop or, for an end user's request, by StopRequest; the envelope then goes to memory,
 * to a file or to a queue that a sender thread empties in batches. The property tests read the
 * memory destination, and the queue tests put in a sender of their own. The sender thread, the
 * debug switch and the collected log messages belong to the process and not to a core, so the
 * fixture resets them after each test. A sender must be running before an event is sent to the
 * server destination, or that event is dropped.
 */
#include "service/UTelemetry.h"

#include "UAssert.h"
#include "UExceptions.h"
#include "core/UCore.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/LocalHttpServer.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "service/UVersionInfo.h"
#include "text/UStringRoutines.h"

#include <algorithm>
#include <string_view>
#include <QSysInfo>
#include <gmock/gmock.h>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;
using lu_test::LocalHttpServer;
using lu_test::TSeenRequest;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::HasSubstr;
using testing::MatchesRegex;

// Both texts include the line end, because some tests compare the whole of stderr with them.
constexpr const char* QueueFullLine = "Info: Queue for telemetry is larger than 10000, no other requests are added\n";
constexpr const char* PostFailedLine =
    "Log: sending telemetry failed, you can disable this message by disabling telemetry in the server settings\n";

// The properties that every server-side event ends with, after those of its reason.
const std::vector<std::string> CommonTail = {"HasErrors",          "OSVersion",       "TotalPhysicalMemory",
                                             "TotalVirtualMemory", "Duration",        "UsedPhysicalMemory",
                                             "UsedVirtualMemory",  "ApplicationName", "TelemetryVersion"};
// The order of the names counts here and in the list above: the tests compare them position by
// position with the members of an event.
const std::vector<std::string> VersionNames = {"ProductVersion",      "ProductVersionBranch", "ProductVersionStage",
                                               "ProductVersionPatch", "ProductVersionType",   "InstanceId"};

// Values read from the document point into it. A caller that keeps a reference must keep the
// document in a variable for as long.
rapidjson::Document Parse(const std::string& text) {
  rapidjson::Document document;
  ParseJson(document, text, JsonExpectAny, true);
  return document;
}

// The result refers into the envelope. The path has to exist, since rapidjson asserts that a
// member looked up by name is there.
const rapidjson::Value& PropertiesOf(const rapidjson::Value& envelope) {
  return envelope["data"]["baseData"]["properties"];
}

// Members come in the order of the JSON text, and a name that was written twice is listed twice,
// so a comparison also notices doubled or misplaced properties.
std::vector<std::string> NamesOf(const rapidjson::Value& object) {
  std::vector<std::string> names;
  for (auto m = object.MemberBegin(); m != object.MemberEnd(); ++m) names.emplace_back(m->name.GetString());
  return names;
}

// The first list is a copy that grows, so the shared constants stay as they are.
std::vector<std::string> Concatenated(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The report of a failed check as it starts after the file and line.
std::string Report(const std::string& expression, const std::string& message) {
  return "Assertion failed: " + expression + ".\n\n" + message;
}

template <typename F>
std::string StderrOf(F&& f) {
  // Only one capture of stderr can be open at a time, so calls must not be nested, and f has to
  // return normally for the capture to be closed.
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

// Gives each test a new core on an empty configuration root, with events going to memory unless
// the test chooses another destination. The folder of the base class is separate, so a test can
// check that nothing was written to it.
class Telemetry : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    UseDestination(tdMemory);
  }
  void TearDown() override {
    // These three outlive the core. Without the reset, a sender left running would make the next
    // StartTelemetryThread fail its check, and debug output would appear in later captures.
    // Stopping is harmless when no thread runs.
    SetTelemetryDebug(false);
    StopTelemetryThread();
    TakeCollectedLogMessages();
  }

  void UseDestination(TTelemetryDestination destination) {
    FCore->ServerSettings.TelemetryDestination = destination;
  }

  // One complete server-side event of the reason that the operation sets.
  void SendEvent(const std::function<void(TTelemetry&)>& operation) {
    // The operation has to run between these two calls, because setting a reason without an open
    // event is a failed check, and so is stopping one that never started.
    FCore->Telemetry.Start();
    operation(FCore->Telemetry);
    FCore->Telemetry.Stop();
  }
  // The plainest event: its reason adds no properties of its own and needs no session.
  void SendTestEvent() {
    SendEvent([](TTelemetry& t) { t.Test(); });
  }

  // The text holds all events since the core was made, and reading does not clear it. After three
  // events a fourth one is found at index 3.
  rapidjson::Document MemoryEvents() { return Parse(FCore->Telemetry.InMemoryEventsJSON()); }

  // The core's configuration root is a folder of its own: the test's folder stays empty.
  QTemporaryDir FRoot;
  // Declared after FRoot because its initializer uses the folder's path; in reverse, the core is
  // gone before the folder is deleted.
  lu_test::TCoreOnRoot FCore{FRoot.path().toStdString() + "/", atWebLive};
};

TEST(TelemetryEnvelope, HasTheEventLayoutOfTheService) {
  const std::string key = "01234567-89ab-cdef-0123-456789abcdef";
  // The time is given in milliseconds since 1970 and written in UTC: 1614849072 seconds are
  // 2021-03-04 09:11:12, and the remaining 345 become the fraction. The properties are passed as
  // finished JSON and go in unchanged, so the number 2 stays a number.
  EXPECT_EQ(TelemetryEnvelope("Dashboard.View", R"({"a":"1","n":2})", key, 1614849072345),
            R"({"name":"Microsoft.ApplicationInsights.Event","time":"2021-03-04T09:11:12.345Z",)"
            R"("iKey":"01234567-89ab-cdef-0123-456789abcdef","data":{"baseType":"EventData",)"
            R"("baseData":{"name":"Dashboard.View","properties":{"a":"1","n":2}}}})");
  // Whole seconds keep their three digits of milliseconds.
  EXPECT_THAT(TelemetryEnvelope("Test", "{}", key, 0), HasSubstr(R"("time":"1970-01-01T00:00:00.000Z")"));
}

TEST(TelemetryConfiguration, KeysHaveTheirLengthAndTheEndpointItsPath) {
  // The length is that of the sample key above: 32 hexadecimal digits and four hyphens. Only the
  // length is compared, so the check does not depend on the keys of a build.
  EXPECT_EQ(TelemetryInstrumentationKey(teDev).size(), 36u);
  EXPECT_EQ(TelemetryInstrumentationKey(teProduction).size(), 36u);
  // A build may come without an endpoint, and then there is no path to check.
  if (!TelemetryTrackUrl().empty()) {
    EXPECT_THAT(std::string(TelemetryTrackUrl()), MatchesRegex("https://.+/v2/track"));
  }
}

TEST_F(Telemetry, AServerSideEventCarriesVersionSystemAndCommonProperties) {
  SendTestEvent();
  // Reading the events leaves the destination open for more.
  ASSERT_EQ(MemoryEvents().Size(), 1u);
  SendEvent([](TTelemetry& t) {
    // The error mark may come before the reason; it needs an open event and nothing more.
    t.SetHasErrors();
    t.Test();
  });

  // Parsed again, because the document of the size check above was a temporary. This one owns
  // everything that the references below point to.
  const rapidjson::Document events = MemoryEvents();
  ASSERT_TRUE(events.IsArray());
  ASSERT_EQ(events.Size(), 2u);
  const rapidjson::Value& envelope = events[0];
  EXPECT_THAT(NamesOf(envelope), ElementsAre("name", "time", "iKey", "data"));
  EXPECT_STREQ(envelope["name"].GetString(), "Microsoft.ApplicationInsights.Event");
  // The clock is the real one here, so the layout is checked and not the value.
  EXPECT_THAT(envelope["time"].GetString(),
              MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}Z"));
  // The test chooses no environment, so the production key is what a core uses by default.
  EXPECT_EQ(envelope["iKey"].GetString(), TelemetryInstrumentationKey(teProduction));
  EXPECT_STREQ(envelope["data"]["baseType"].GetString(), "EventData");
  EXPECT_STREQ(envelope["data"]["baseData"]["name"].GetString(), "Test");

  const rapidjson::Value& p = PropertiesOf(envelope);
  EXPECT_THAT(NamesOf(p), ElementsAreArray(Concatenated(VersionNames, CommonTail)));
  const TBuildConstants& build = BuiltInBuildConstants();
  EXPECT_EQ(p["ProductVersion"].GetString(), GetVersionText());
  EXPECT_EQ(p["ProductVersionBranch"].GetString(), BuildBranch());
  EXPECT_EQ(p["ProductVersionStage"].GetString(), build.ReleaseStage);
  EXPECT_EQ(p["ProductVersionPatch"].GetString(), build.ReleasePatch);
  EXPECT_EQ(p["ProductVersionType"].GetString(), build.ReleaseType);
  // The id belongs to the installation and differs from run to run in this fixture, so its form is
  // all that can be compared.
  EXPECT_THAT(p["InstanceId"].GetString(), MatchesRegex("[0-9A-F]{32}"));
  EXPECT_EQ(p["OSVersion"].GetString(), (QSysInfo::kernelType() + " " + QSysInfo::kernelVersion()).toStdString());
  // The four memory figures are texts made of digits, while the duration and the telemetry version
  // below are JSON numbers.
  for (const char* figure : {"TotalPhysicalMemory", "TotalVirtualMemory", "UsedPhysicalMemory", "UsedVirtualMemory"}) {
    EXPECT_THAT(p[figure].GetString(), MatchesRegex("[0-9]+")) << figure;
  }
  EXPECT_TRUE(p["Duration"].IsNumber());
  EXPECT_GE(p["Duration"].GetDouble(), 0.0);
  EXPECT_STREQ(p["ApplicationName"].GetString(), "Corvell.DudizezAzevoz");
  EXPECT_TRUE(p["TelemetryVersion"].IsInt());
  EXPECT_EQ(p["TelemetryVersion"].GetInt(), 1);
  EXPECT_TRUE(p["HasErrors"].IsFalse());
  // The mark belongs to the one event it was set on: the first event says false, the second true.
  EXPECT_TRUE(PropertiesOf(events[1])["HasErrors"].IsTrue());
}

// Each call of the lambda builds a core, sends one event and destroys the core again. Equal ids
// from two cores on the same folder therefore mean that the id depends on the configuration root
// and not on the life of a core.
TEST_F(Telemetry, TheInstanceIdStaysWithTheInstallation) {
  const auto instanceId = [](const std::string& configRoot) {
    const lu_test::TCoreOnRoot on(configRoot, atWebLive, R"({"TelemetryDestination": "memory"})");
    TCore& core = *on;
    core.Telemetry.Start();
    core.Telemetry.GenerateCache();
    core.Telemetry.Stop();
    // The parsed document is a temporary that lives to the end of this statement, so the id is
    // copied into a string before it goes.
    return std::string(PropertiesOf(Parse(core.Telemetry.InMemoryEventsJSON())[0])["InstanceId"].GetString());
  };
  EXPECT_EQ(instanceId(At("one/")), instanceId(At("one/")));
  EXPECT_NE(instanceId(At("one/")), instanceId(At("two/")));
}

// The application of a request as the web handler gives it: a loaded one on a dashboard, or none.
class TFixedTelemetryApplication : public ITelemetryApplication {
 public:
  // Switched per case by the request test: without a dashboard, the event has neither
  // DashboardName nor DashboardId.
  bool OnDashboard = true;
  std::vector<TTelemetryProcessGraph> Graphs;
  std::string OpenedApplicationName() const override { return "Sales"; }
  std::string LocalUserId() const override { return "u-42"; }
  std::optional<TTelemetryDashboard> CurrentDashboard() const override {
    // No dashboard is expressed as an empty optional, not as a dashboard with empty names.
    if (!OnDashboard) return std::nullopt;
    return TTelemetryDashboard{"Menu/Overview", "dash-1"};
  }
  std::string ProductLanguage() const override { return "nl"; }
  std::string FileName() const override { return "apps.lup"; }
  std::vector<TTelemetryProcessGraph> ProcessGraphs() const override { return Graphs; }
  // One attribute exists: "Region".
  std::optional<TTelemetryAttribute> Attribute(std::string_view uid) const override {
    // Any other UID counts as an attribute that does not exist, which the user filter case relies
    // on to have one entry left out.
    if (uid != KnownAttributeUID) return std::nullopt;
    return TTelemetryAttribute{"Region", "Sales region", std::string(KnownAttributeUID)};
  }
  static constexpr std::string_view KnownAttributeUID = "{00000000-0000-0001-0000-000000000002}";
};

TEST_F(Telemetry, ReasonOperationsSendTheirEventWithTheirProperties) {
  FCore->UserSession.SuperAdminUserId = "7";
  FCore->UserSession.UserId = "u-42";
  // Set once, ahead of the loop, because a core refuses a second session.
  FCore->Telemetry.SetSessionId("session-1");
  // The expected values are JSON text, so strings carry their quotes. The session id appears as
  // its hash, while the two user ids appear as they were given.
  const std::vector<std::pair<std::string, std::string>> session = {
      {"SessionId", "\"" + SHA1Hex("session-1") + "\""}, {"LocalSuperAdminUserId", "\"7\""}, {"UserId", "\"u-42\""}};
  const struct {
    const char* name;
    // Runs between Start and Stop and has to set exactly one reason.
    std::function<void(TTelemetry&)> operation;
    const char* eventName;
    // Name and JSON text of each property before the version properties.
    std::vector<std::pair<std::string, std::string>> leading;
    // Says whether the six version properties follow the event's own ones. Some events go without
    // them, and the common ones at the end come in either case.
    bool versionProperties;
  } cases[] = {
      {"exportDataset",
       [](TTelemetry& t) { t.ExportDataset("Sales.lum", 100000, 20); },
       "Dataset.Export",
       {{"OpenedApp", "\"" + SHA1Hex("Sales.lum") + "\""},
        {"LargestInputTableSize", "100000"},
        {"LargestOutputTableSize", "20"}},
       true},
      {"exportChart",
       [](TTelemetry& t) { t.ExportChart("TDashboardItemView", "png", "Sales - Chart", "uid-1"); },
       "Chart.Export",
       {{"DashboardItemType", "\"TDashboardItemView\""},
        {"ExportType", "\"png\""},
        {"DashboardItemName", "\"Sales - Chart\""},
        {"DashboardItemId", "\"uid-1\""}},
       false},
      {"createRelease", [](TTelemetry& t) { t.CreateRelease(); }, "Release.Create", session, true},
      {"generateCache", [](TTelemetry& t) { t.GenerateCache(); }, "Cache.Generate", {}, true},
      {"generateCacheOfAnApplication", [](TTelemetry& t) { t.GenerateCache("sales"); }, "Cache.Generate",
       {{"OpenedApp", "\"" + SHA1Hex("sales") + "\""}}, true},
      {"quarnetUsage", [](TTelemetry& t) { t.QuarnetUsage(); }, "Quarnet.Usage", {}, true},
      {"telemetryOn", [](TTelemetry& t) { t.TelemetryOn(); }, "Telemetry.On", session, true},
      {"telemetryOff", [](TTelemetry& t) { t.TelemetryOff(); }, "Telemetry.Off", session, true},
      // Only the UIDs of existing attributes are listed; the application's properties follow when a
      // request ends.
      {"addUserFilter",
       [](TTelemetry& t) {
         // The list holds a known UID, an unknown one and a number. The last two are skipped
         // without an error, and the property is a string that contains JSON text, which is why
         // the expected value is quoted once more.
         t.AddUserFilter(TFixedTelemetryApplication(),
                         "[\"" + std::string(TFixedTelemetryApplication::KnownAttributeUID) +
                             "\", \"{00000000-0000-0009-0000-000000000009}\", 7]");
       },
       "Dashboard.AddUserFilters",
       {{"UserFilters", JSONQuote(R"([{"AttributeName":"Region","AttributeDisplayName":"Sales region",)"
                                  R"("AttributeUID":"{00000000-0000-0001-0000-000000000002}"}])")}},
       false},
      // A bare reason adds nothing of its own.
      {"bareReason", [](TTelemetry& t) { t.SetReason(trDashboardSwitch); }, "Dashboard.View", {}, false},
  };
  // All events are sent first and parsed together, so the event at index i belongs to the case at
  // index i.
  for (const auto& c : cases) SendEvent(c.operation);

  const rapidjson::Document events = MemoryEvents();
  // Stops the test on a mismatch, since the loop uses one index for both lists.
  ASSERT_EQ(events.Size(), std::size(cases));
  for (rapidjson::SizeType i = 0; i < events.Size(); ++i) {
    const auto& c = cases[i];
    EXPECT_STREQ(events[i]["data"]["baseData"]["name"].GetString(), c.eventName) << c.name;
    const rapidjson::Value& p = PropertiesOf(events[i]);
    std::vector<std::string> expected;
    for (const auto& [name, json] : c.leading) {
      expected.push_back(name);
      // Must end the test when the property is absent, because the lookup in the next check needs
      // an existing member.
      ASSERT_TRUE(p.HasMember(name.c_str())) << c.name << " " << name;
      // Comparing JSON text also catches a changed type: the number 20 is 20, but the string would
      // be \"20\" with its quotes.
      EXPECT_EQ(JSONToString(p[name.c_str()]), json) << c.name << " " << name;
    }
    // Builds the order own properties, version properties, common ones. For the dataset export
    // that is 3 + 6 + 9, so 18 names.
    if (c.versionProperties) expected = Concatenated(expected, VersionNames);
    EXPECT_THAT(NamesOf(p), ElementsAreArray(Concatenated(expected, CommonTail))) << c.name;
  }
}

// A request's event: the end user's action, then the application's and the session's properties, the
// dashboard, the login's own, the process graphs and what every event ends with.
TEST_F(Telemetry, RequestEventsEndWithTheApplicationAndItsDashboard) {
  FCore->UserSession.SuperAdminUserId = "7";
  FCore->UserSession.UserId = "u-42";
  FCore->Telemetry.SetSessionId("session-1");
  FCore->Telemetry.SetScreenInfo("1920", "1080", "1.5");
  FCore->Telemetry.SetSystemLanguage("de-DE");
  // These follow the end user's action in every case. The user appears twice, once as the
  // application knows it and once as the session does.
  const std::vector<std::string> application = Concatenated(
      {"OpenedApp", "LocalUserId", "SessionId", "LocalSuperAdminUserId", "UserId"}, VersionNames);
  const std::vector<std::string> dashboard = {"DashboardName", "DashboardId"};
  const std::vector<std::string> graphs = {"ProcessGraphs", "MaxActivities", "MaxEdges", "MaxEvents"};
  // Shorter than the common tail of server-side events: HasErrors, the system version and the
  // memory totals are not part of a request's event.
  const std::vector<std::string> tail = {"Duration", "UsedPhysicalMemory", "UsedVirtualMemory", "ApplicationName",
                                         "TelemetryVersion"};
  // Sent with a login only, at the end of that case's trailing names.
  const std::vector<std::string> system = {"OSVersion", "TotalPhysicalMemory", "TotalVirtualMemory"};
  const TTelemetryAttribute control{"Region", "Region filter", "c-1"};
  const TTelemetryAttribute attribute{"Region", "Region", "a-1"};
  const struct {
    const char* name;
    std::function<void(TTelemetry&)> operation;
    const char* eventName;
    std::vector<std::string> leading;
    bool onDashboard;
    std::vector<std::string> trailing;  // after the dashboard
  } cases[] = {
      {"dashboardSwitch", [](TTelemetry& t) { t.DashboardSwitch(); }, "Dashboard.View", {}, true, {}},
      {"offDashboard", [](TTelemetry& t) { t.DashboardSwitch(); }, "Dashboard.View", {}, false, {}},
      {"filterChange",
       [&](TTelemetry& t) { t.FilterChange({control, "TFilterListBox", attribute, std::vector<std::string>{"x", "y"}, std::nullopt});
       },
       "Dashboard.FilterChange",
       {"FilterName", "FilterDisplayName", "FilterUID", "FilterType", "FilterAttributeName",
        "FilterAttributeDisplayName", "FilterAttributeUID", "FilterValue"},
       true, {}},
      {"filterChangeWithoutValues",
       [&](TTelemetry& t) { t.FilterChange({control, "TFilterListBox", std::nullopt, std::nullopt, std::nullopt}); },
       "Dashboard.FilterChange", {"FilterName", "FilterDisplayName", "FilterUID", "FilterType"}, true, {}},
      {"periodFilterChange",
       [&](TTelemetry& t) {
         // There is no list of values but there is a period, so the period's properties take the
         // place of FilterValue. The eight of them are expected after the control's and the
         // attribute's names.
         t.FilterChange({control, "TFilterPeriod", attribute, std::nullopt,
                         TTelemetryPeriodFilter{{"month 2024 3"}, 2, 2024, 3, "", "", 45292.0, 45657.0}});
       },
       "Dashboard.FilterChange",
       {"FilterName", "FilterDisplayName", "FilterUID", "FilterType", "FilterAttributeName",
        "FilterAttributeDisplayName", "FilterAttributeUID", "PeriodFilterValue", "PeriodFilterGranularity",
        "PeriodFilterSelectedYear", "PeriodFilterSelectedSub", "PeriodFilterCustomBegin", "PeriodFilterCustomEnd",
        "PeriodFitlerMin", "PeriodFitlerMax"},
       true, {}},
      {"actionClick", [&](TTelemetry& t) { t.ActionClick(TTelemetryAttribute{"Go", "Go there", "a-9"}, "Overview - Go", "b-1"); },
       "Action.Click", {"ActionName", "ActionDisplayName", "ActionUID", "DashboardItemName", "DashboardItemId"}, true,
       {}},
      {"actionClickOfNoAction", [](TTelemetry& t) { t.ActionClick(std::nullopt, "", "b-1"); }, "Action.Click",
       {"DashboardItemName", "DashboardItemId"}, true, {}},
      {"filterChangeOfNoControl", [](TTelemetry& t) { t.FilterChange(); }, "Dashboard.FilterChange", {}, true, {}},
      {"resetFilters", [](TTelemetry& t) { t.ResetFilters(); }, "Dashboard.ResetFilters", {}, true, {}},
      {"collapseExpand", [](TTelemetry& t) { t.CollapseExpand(true, "Overview - Chart", "item-1"); },
       "DashboardItem.CollapseExpand", {"IsCollapsed", "DashboardItemName", "DashboardItemId"}, true, {}},
      {"removeUserFilter", [&](TTelemetry& t) { t.RemoveUserFilter(attribute); }, "Dashboard.RemoveUserFilter",
       {"AttributeName", "AttributeDisplayName", "AttributeUID"}, true, {}},
      {"removeAGoneUserFilter", [](TTelemetry& t) { t.RemoveUserFilter(std::nullopt); },
       "Dashboard.RemoveUserFilter", {}, true, {}},
      {"changeLanguage", [](TTelemetry& t) { t.ChangeLanguage("en", "nl"); }, "Localization.ChangeLanguage",
       {"ProductLanguageOld", "ProductLanguageNew"}, true, {}},
      {"endUserLogin", [](TTelemetry& t) { t.EndUserLogin(); }, "Authenticate.LogIn", {}, true,
       Concatenated({"SystemLanguage", "ProductLanguage", "BrowserVersion", "ScreenWidth", "ScreenHeight",
                     "ScreenScaling", "FileNameApp"},
                    system)},
  };
  // One object serves all cases; its dashboard switch is set anew before each event. It has no
  // graphs yet, so the graph properties are empty but present.
  TFixedTelemetryApplication app;
  for (const auto& c : cases) {
    app.OnDashboard = c.onDashboard;
    FCore->Telemetry.Start();
    c.operation(FCore->Telemetry);
    // Ends the event in place of Stop and adds what the application and the browser tell.
    // SendEvent cannot be used here, because it ends with Stop.
    FCore->Telemetry.StopRequest(app, "Firefox 128");
  }
  const rapidjson::Document events = MemoryEvents();
  ASSERT_EQ(events.Size(), std::size(cases));
  for (rapidjson::SizeType i = 0; i < events.Size(); ++i) {
    const auto& c = cases[i];
    EXPECT_STREQ(events[i]["data"]["baseData"]["name"].GetString(), c.eventName) << c.name;
    // Puts the names together in the order in which they are sent: the action's own, the
    // application's and session's, the dashboard's if there is one, the trailing ones, the graphs
    // and the tail.
    std::vector<std::string> expected = Concatenated(c.leading, application);
    if (c.onDashboard) expected = Concatenated(expected, dashboard);
    expected = Concatenated(Concatenated(Concatenated(expected, c.trailing), graphs), tail);
    EXPECT_THAT(NamesOf(PropertiesOf(events[i])), ElementsAreArray(expected)) << c.name;
  }
  // Finds an event through the name of its case, so the checks below survive a reordering of the
  // table. The name has to be in the table: the position of a missing one would lie behind the
  // last event.
  const auto eventOf = [&](std::string_view name) -> const rapidjson::Value& {
    const auto found = std::find_if(std::begin(cases), std::end(cases), [&](const auto& c) { return c.name == name; });
    return PropertiesOf(events[static_cast<rapidjson::SizeType>(found - std::begin(cases))]);
  };
  const rapidjson::Value& filter = eventOf("filterChange");
  // The two values x and y are joined by a comma into one string.
  EXPECT_STREQ(filter["FilterValue"].GetString(), "x,y");
  EXPECT_STREQ(filter["FilterAttributeUID"].GetString(), "a-1");
  // The application's name is sent as a hash, whereas the dashboard's name and id below are sent
  // in plain text.
  EXPECT_STREQ(filter["OpenedApp"].GetString(), SHA1Hex("Sales").c_str());
  EXPECT_STREQ(filter["LocalUserId"].GetString(), "u-42");
  EXPECT_STREQ(filter["DashboardName"].GetString(), "Menu/Overview");
  EXPECT_STREQ(filter["DashboardId"].GetString(), "dash-1");
  EXPECT_STREQ(filter["ProcessGraphs"].GetString(), "[]") << "a text, not an array";
  // With no graphs the largest count is 0 and the property is not left out.
  EXPECT_EQ(filter["MaxEvents"].GetInt(), 0);
  EXPECT_TRUE(eventOf("collapseExpand")["IsCollapsed"].IsTrue());
  const rapidjson::Value& period = eventOf("periodFilterChange");
  EXPECT_STREQ(period["PeriodFilterValue"].GetString(), "month 2024 3");
  EXPECT_EQ(period["PeriodFilterSelectedYear"].GetInt(), 2024);
  EXPECT_EQ(period["PeriodFitlerMax"].GetDouble(), 45657.0);
  EXPECT_STREQ(eventOf("actionClick")["ActionUID"].GetString(), "a-9");
  const rapidjson::Value& login = eventOf("endUserLogin");
  EXPECT_STREQ(login["SystemLanguage"].GetString(), "de-DE");
  EXPECT_STREQ(login["ProductLanguage"].GetString(), "nl");
  EXPECT_STREQ(login["BrowserVersion"].GetString(), "Firefox 128");
  EXPECT_STREQ(login["ScreenScaling"].GetString(), "1.5");
  EXPECT_STREQ(login["FileNameApp"].GetString(), SHA1Hex("apps.lup").c_str());

  // The graphs of the dashboard, each with its counts, and the largest of each count.
  app.Graphs = {{3, 4, 10}, {5, 2, 7}};
  FCore->Telemetry.Start();
  FCore->Telemetry.DashboardSwitch();
  FCore->Telemetry.StopRequest(app, "");
  const rapidjson::Document withGraphs = MemoryEvents();
  // The new event comes after those of the table, so its index is the number of cases.
  const rapidjson::Value& p = PropertiesOf(withGraphs[std::size(cases)]);
  EXPECT_STREQ(p["ProcessGraphs"].GetString(),
               R"([{"Activities":3,"Edges":4,"Events":10},{"Activities":5,"Edges":2,"Events":7}])");
  // Each maximum is taken on its own: 5 activities come from the second graph, 4 edges and 10
  // events from the first.
  EXPECT_EQ(p["MaxActivities"].GetInt(), 5);
  EXPECT_EQ(p["MaxEdges"].GetInt(), 4);
  EXPECT_EQ(p["MaxEvents"].GetInt(), 10);
}

TEST_F(Telemetry, MisusedLifecyclesAreBrokenInvariants) {
  const struct {
    const char* name;
    std::function<void(TTelemetry&)> misuse;
    // Holds the failed expression and the message, so renaming a member that a check uses changes
    // the expected text too.
    std::string report;
  } cases[] = {
      {"startTwice",
       [](TTelemetry& t) {
         t.Start();
         t.Start();
       },
       Report("!FActiveTelemetryInformation.has_value()", "Cannot start the telemetry twice.")},
      {"reasonTwice",
       [](TTelemetry& t) {
         t.Start();
         t.Test();
         // A different reason is refused as well: the check asks whether a reason is set, not
         // which one.
         t.GenerateCache();
       },
       Report("FActiveTelemetryInformation->Reason == trNoReason", "Cannot set the reason twice.")},
      {"reasonWithoutStart", [](TTelemetry& t) { t.SetReason(trTest); },
       Report("FActiveTelemetryInformation.has_value()", "Telemetry must have started.")},
      {"errorsWithoutStart", [](TTelemetry& t) { t.SetHasErrors(); },
       Report("FActiveTelemetryInformation.has_value()", "Telemetry must have started.")},
      {"stopWithoutStart", [](TTelemetry& t) { t.Stop(); },
       Report("FActiveTelemetryInformation.has_value()", "Cannot stop before start.")},
      {"stopTwice",
       [](TTelemetry& t) {
         t.Start();
         t.Test();
         t.Stop();
         // The first Stop has already ended the event, so the second is treated like one without a
         // Start.
         t.Stop();
       },
       Report("FActiveTelemetryInformation.has_value()", "Cannot stop before start.")},
      {"sessionEventWithoutSession",
       [](TTelemetry& t) {
         t.Start();
         // Creating a release reports the session's properties and so needs a session, unlike Test
         // or GenerateCache, which work without one.
         t.CreateRelease();
       },
       Report("FSessionIdHash.has_value()", "For end user requests we need a session.")},
      {"secondSession",
       [](TTelemetry& t) {
         t.SetSessionId("a");
         // The check asks only whether a session is set, so repeating the same id would be refused
         // too.
         t.SetSessionId("b");
       },
       Report("!FSessionIdHash.has_value()", "Cannot have multiple sessions.")},
  };
  for (const auto& c : cases) {
    // Every case gets a new core, because a misuse can leave an open event or a session behind
    // that would change the next case.
    const lu_test::TCoreOnRoot core(At("cfg/"), atWebLive);
    // The report starts with the place of the check, so the expected text is searched for within
    // it.
    EXPECT_THAT(AssertionReport([&] { c.misuse(core->Telemetry); }), HasSubstr(c.report)) << c.name;
  }
}

// An event without a reason is given up quietly when it is stopped, even if errors were marked on
// it, and so is any event while sending is turned off.
TEST_F(Telemetry, AnEventThatReachesNoDestinationStillEnds) {
  const struct {
    const char* name;
    bool sendTelemetryData;
    std::function<void(TTelemetry&)> operation;
  } cases[] = {
      {"noReason", true, [](TTelemetry&) {}},
      {"noReasonButErrors", true, [](TTelemetry& t) { t.SetHasErrors(); }},
      {"sendingOff", false, [](TTelemetry& t) { t.Test(); }},
  };
  for (const auto& c : cases) {
    FCore->ServerSettings.SendTelemetryData = c.sendTelemetryData;
    SendEvent(c.operation);
    // Memory collects over all cases, so an empty array here says that none of the cases so far
    // has sent anything.
    EXPECT_EQ(FCore->Telemetry.InMemoryEventsJSON(), "[]") << c.name;
    // Ended: a new event may start.
    FCore->Telemetry.Start();
    FCore->Telemetry.Stop();
  }
}

TEST_F(Telemetry, TheEnvironmentChoosesTheInstrumentationKey) {
  // With equal keys the comparisons below would hold whatever the environment did, so the test is
  // skipped instead of passing for nothing.
  if (TelemetryInstrumentationKey(teDev) == TelemetryInstrumentationKey(teProduction)) {
    GTEST_SKIP() << "this build uses one key for both environments";
  }
  // Going back to the first environment shows that the key is chosen per event and not kept from
  // an earlier one.
  for (const TTelemetryEnvironment environment : {teDev, teProduction, teDev}) {
    FCore->ServerSettings.TelemetryEnvironment = environment;
    SendTestEvent();
  }
  const rapidjson::Document events = MemoryEvents();
  ASSERT_EQ(events.Size(), 3u);
  EXPECT_EQ(events[0]["iKey"].GetString(), TelemetryInstrumentationKey(teDev));
  EXPECT_EQ(events[1]["iKey"].GetString(), TelemetryInstrumentationKey(teProduction));
  EXPECT_EQ(events[2]["iKey"].GetString(), TelemetryInstrumentationKey(teDev));
}

TEST_F(Telemetry, TheFileDestinationHoldsOnlyTheLastEnvelope) {
  UseDestination(tdFile);
  // Without a path nothing is written.
  SendTestEvent();
  // The core keeps its own files in another folder, so anything found here would come from the
  // event.
  EXPECT_TRUE(std::filesystem::is_empty(FTemp.path().toStdString()));

  const std::string path = At("telemetry.json");
  FCore->Telemetry.SetTelemetryFilePath(path);
  // Two different reasons, so that the name in the file tells which envelope it holds.
  SendEvent([](TTelemetry& t) { t.GenerateCache(); });
  SendTestEvent();
  const std::string text = ReadFile(path);
  ASSERT_FALSE(text.empty());
  // The file ends with the envelope itself, without a line end after it.
  EXPECT_EQ(text.back(), '}');
  const rapidjson::Document envelope = Parse(text);
  EXPECT_STREQ(envelope["data"]["baseData"]["name"].GetString(), "Test");
  // The destinations exclude each other: what goes to the file is not kept in memory as well.
  EXPECT_EQ(FCore->Telemetry.InMemoryEventsJSON(), "[]");
}

TEST_F(Telemetry, AnUnwritableTelemetryFileFailsTheEventAndEndsIt) {
  UseDestination(tdFile);
  // A folder under the configured path cannot be opened as a file, which makes the write fail.
  std::filesystem::create_directory(At("folder"));
  FCore->Telemetry.SetTelemetryFilePath(At("folder"));
  EXPECT_THAT(lu_test::ErrorText<FileError>([&] { SendTestEvent(); }), HasSubstr("Failed to open file: "));
  // The error leaves Stop only after the event was ended; otherwise this Start would be a second
  // one and fail its check.
  FCore->Telemetry.Start();
  FCore->Telemetry.Stop();
}

// A sender that holds its first batch until released, so that the test decides what waits in
// the queue meanwhile, and records the size of every batch.
class TGatedSender {
 public:
  // The returned function points back to this object, so the object must live until the telemetry
  // thread has been stopped.
  TTelemetryBatchSender Sender() {
    return [this](const std::vector<std::string>& batch) {
      std::unique_lock lock(FMutex);
      // The size is recorded and announced before the wait, so WaitForFirstBatch can return while
      // the batch is still held.
      FBatchSizes.push_back(batch.size());
      FCondition.notify_all();
      // Waiting gives up the mutex, so the test thread can look at the sizes and release the gate.
      // The gate stays open once released, and later batches pass without a stop.
      FCondition.wait(lock, [this] { return FReleased; });
    };
  }
  void WaitForFirstBatch() {
    std::unique_lock lock(FMutex);
    // The condition is tested before sleeping, so a batch that came in earlier is not missed.
    FCondition.wait(lock, [this] { return !FBatchSizes.empty(); });
  }
  void Release() {
    {
      std::lock_guard lock(FMutex);
      // Changed under the mutex, so that it cannot fall between the sender's look at the flag and
      // its going to sleep, where the notification would be lost.
      FReleased = true;
    }
    FCondition.notify_all();
  }
  std::vector<size_t> BatchSizes() {
    // Returns a copy made under the mutex, because the sender thread may still be adding to the
    // list.
    std::lock_guard lock(FMutex);
    return FBatchSizes;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FCondition;
  bool FReleased = false;
  std::vector<size_t> FBatchSizes;
};

TEST_F(Telemetry, TheQueueHoldsTenThousandEnvelopesAndDropsFurtherOnes) {
  UseDestination(tdServer);
  TGatedSender gate;
  StartTelemetryThread(gate.Sender());
  SendTestEvent();
  // From here on the first envelope has left the queue and sits in the held sender. The queue is
  // empty, so the count of the next events is exact.
  gate.WaitForFirstBatch();

  // Filling the queue to its limit of 10000 is silent.
  EXPECT_EQ(StderrOf([&] {
              for (int i = 0; i < 10000; ++i) SendTestEvent();
            }),
            "");
  // The event beyond the limit is reported and dropped, and sending it does not block the caller.
  EXPECT_EQ(StderrOf([&] { SendTestEvent(); }), QueueFullLine);
  // Has to come before the stop, which lets the sender finish the queue; a closed gate would hold
  // it forever.
  gate.Release();
  StopTelemetryThread();
  // The first batch has the single envelope, and the second takes the whole queue at once. The
  // dropped event would have made it 10001.
  EXPECT_THAT(gate.BatchSizes(), ElementsAre(1u, 10000u));
}

TEST_F(Telemetry, StoppingSendsWhatIsQueuedAndWithoutASenderEventsAreDropped) {
  UseDestination(tdServer);
  // No sender runs yet, so this event is not kept for a later one.
  SendTestEvent();
  TGatedSender gate;
  StartTelemetryThread(gate.Sender());
  SendTestEvent();
  gate.WaitForFirstBatch();
  // These gather in the queue while the first batch is held, which makes them one batch of three.
  for (int i = 0; i < 3; ++i) SendTestEvent();
  gate.Release();
  StopTelemetryThread();
  // The event before the start is not among them.
  EXPECT_THAT(gate.BatchSizes(), ElementsAre(1u, 3u));

  SendTestEvent();
  TGatedSender next;
  // Opened beforehand, so a batch that should not come would be recorded and not hang the test.
  next.Release();
  StartTelemetryThread(next.Sender());
  StopTelemetryThread();
  // Nothing is left from before the start, and the sender is not called with an empty batch
  // either.
  EXPECT_TRUE(next.BatchSizes().empty());
}

TEST_F(Telemetry, OneSenderAtATime) {
  StartTelemetryThread([](const std::vector<std::string>&) {});
  // The refused start leaves the first sender in place, which the stop below then ends.
  EXPECT_THAT(AssertionReport([] { StartTelemetryThread([](const std::vector<std::string>&) {}); }),
              HasSubstr(Report("!GlobalTelemetryState()", "There should only be one telemetry thread.")));
  StopTelemetryThread();
  // Stopping again, with none running, does nothing.
  StopTelemetryThread();
}

TEST_F(Telemetry, WhatEndsTheSenderReachesTheOneWhoStopsIt) {
  UseDestination(tdServer);
  StartTelemetryThread([](const std::vector<std::string>&) { throw lu::exception("sender broke"); });
  // The sender is called only when something is queued, so it takes an event to make it fail.
  SendTestEvent();
  // The exception was thrown on the sender's thread. It is kept there and thrown again on the
  // thread that calls the stop.
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([] { StopTelemetryThread(); }), "sender broke");
  // The failed sender is gone: another may start.
  StartTelemetryThread([](const std::vector<std::string>&) {});
  StopTelemetryThread();
}

std::optional<std::string> TrackReply(const TSeenRequest& request) {
  // The answer depends on the body alone, so a test picks a rejection by putting this word in what
  // it posts.
  if (request.Body.find("fail") != std::string::npos) {
    return LocalHttpServer::Reply(500, "Internal Server Error", R"({"itemsReceived":1,"itemsAccepted":0})");
  }
  return LocalHttpServer::Reply(200, "OK", R"({"itemsReceived":1,"itemsAccepted":1})");
}

TEST_F(Telemetry, TheSenderThreadPostsEveryEnvelopeToTheTrackEndpoint) {
  UseDestination(tdServer);
  LocalHttpServer server(TrackReply);
  const std::string url = server.Url("/v2/track");
  // The lambda runs on the telemetry thread and holds its own copy of the address.
  StartTelemetryThread([url](const std::vector<std::string>& batch) { SendTelemetryBatch(batch, url); });
  SendEvent([](TTelemetry& t) { t.GenerateCache(); });
  SendTestEvent();
  SendEvent([](TTelemetry& t) { t.QuarnetUsage(); });
  // After the stop all three envelopes have been posted, so the list of seen requests no longer
  // changes.
  StopTelemetryThread();

  const std::vector<TSeenRequest> seen = server.Seen();
  // One request per envelope, however the sender thread happened to group them into batches.
  ASSERT_EQ(seen.size(), 3u);
  std::vector<std::string> names;
  for (const TSeenRequest& request : seen) {
    EXPECT_EQ(request.Method, "POST");
    EXPECT_EQ(request.Path, "/v2/track");
    EXPECT_EQ(request.Headers.count("Authorization"), 0u);
    const rapidjson::Document envelope = Parse(request.Body);
    EXPECT_STREQ(envelope["name"].GetString(), "Microsoft.ApplicationInsights.Event");
    names.emplace_back(envelope["data"]["baseData"]["name"].GetString());
  }
  // The queue keeps the order in which the events ended.
  EXPECT_THAT(names, ElementsAre("Cache.Generate", "Test", "Quarnet.Usage"));
}

TEST_F(Telemetry, AFailedPostIsLoggedAndDroppedAndTheNextOneSent) {
  LocalHttpServer server(TrackReply);
  const struct {
    const char* name;
    bool debug;
    std::vector<std::string> batch;
    // Matches all that a batch writes to stderr. Without debugging that is nothing or the general
    // failure line; with it, the server's answer or the details of the failure are written too.
    testing::Matcher<std::string> output;
  } cases[] = {
      {"accepted", false, {"ok"}, testing::IsEmpty()},
      {"rejected", false, {"fail", "ok"}, testing::Eq(PostFailedLine)},
      {"acceptedWithDebug", true, {"ok"}, testing::Eq("{\"itemsReceived\":1,\"itemsAccepted\":1}\n")},
      {"rejectedWithDebug",
       true,
       {"fail"},
       // The client's own report and the failure's message.
       testing::AllOf(HasSubstr(PostFailedLine), HasSubstr("Log: Download failed: "), HasSubstr("Download failed, "))},
  };
  std::vector<std::string> sent;
  for (const auto& c : cases) {
    // The switch is global, so it is set for each case, off as well as on.
    SetTelemetryDebug(c.debug);
    EXPECT_THAT(StderrOf([&] { SendTelemetryBatch(c.batch, server.Url("/v2/track")); }), c.output) << c.name;
    // Rejected bodies are listed like accepted ones, since they reach the server too.
    sent.insert(sent.end(), c.batch.begin(), c.batch.end());
  }
  std::vector<std::string> bodies;
  for (const TSeenRequest& request : server.Seen()) bodies.push_back(request.Body);
  // Expects ok, fail, ok, ok, fail. A second try after a rejection would add a body, and giving up
  // the rest of a batch would lose one.
  EXPECT_EQ(bodies, sent);
}

TEST_F(Telemetry, WithoutAConfiguredEndpointEveryPostFails) {
  // Two envelopes give two failure lines: a failing post is reported on its own and does not end
  // the batch.
  EXPECT_EQ(StderrOf([] { SendTelemetryBatch({"a", "b"}, ""); }), std::string(PostFailedLine) + PostFailedLine);
}

}  // namespace
}  // namespace DudizezAzevoz
