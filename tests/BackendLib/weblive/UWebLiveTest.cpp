/*
 * Drives the web request handler with query texts through doGet and compares the replies, the
 * session and the data left behind. The Dispatcher fixture lays out a configuration root on disk,
 * makes the handler on top of it, and lets a test log in by writing the session fields directly.
 * Opening follows a fixed order: the superadmin identity, then .init for the workspace, then
 * .configure for the application, which fills DataSet. Small subclasses replace the request
 * handling where a failure has to be provoked. The reply type TWebResponse is exercised on its own
 * at the end.
 */
#include "weblive/UWebLive.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/database/DatabaseTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/weblive/WebLiveTesting.h"
#include "json/UJSONBuilder.h"
#include "merge/UApplicationMerge.h"
#include "storage/document/UBXMLContainer.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "model/UApplicationModules.h"
#include "lu/exception.h"
#include "service/UProgressIndicator.h"
#include "UFileStreams.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace DudizezAzevoz;
using lu_test::AssertionLine;
using testing::EndsWith;

// Compared as a whole map, so a reply with an additional header, such as Status, fails the
// comparison too.
const std::map<std::string, std::string> JsonType = {{"Content-Type", "application/json"}};

// A handler with a few request types of its own, as the real ones will fill it.
class TFakeWebLive : public TWebLive {
 public:
  // The parameters of the last request that reached the handler. A request refused while its
  // parameters are parsed leaves the earlier value.
  TStringMap Seen;

 protected:
  // Types not listed here fall through to the base class, so the replies for unknown types and
  // refused access are the real handler's.
  TWebResponse handleSingleRequestQuery(const TStringMap& params, TMultiPartParser* upload) override {
    Seen = params;
    const std::string type = params.count("type") ? params.at("type") : "";
    // Has to stand before the next check, which would answer every logoff with success whether or
    // not "fail" was sent.
    if (type == "logoff" && params.count("fail")) throw lu::exception("logoff failed");
    if (type == "logoff" || type == "ok") return TWebResponse(std::string("{}"));
    if (type == "cancel") throw QueryCanceledException();
    if (type == "broken") LU_ASSERT_MSG(false, "a broken invariant");
    return TWebLive::handleSingleRequestQuery(params, upload);
  }
};

// The rows cover failures at different stages: splitting and decoding the parameters, finding the
// type, checking access, and the handler itself. "v=%4" is an escape cut short, and the quote in
// the last but one type must come back escaped to keep the reply valid JSON.
TEST(WebLive, FailuresAreTheRequestsJsonReply) {
  const struct {
    const char* query;
    const char* body;
  } cases[] = {
      {"&type=nosuchrequest&x=1&", "{\"error\":\"Unknown request type: nosuchrequest\"}"},
      {"&&", "{\"error\":\"Unknown request type: \"}"},
      {"&type=ok&type=ok&", "{\"error\":\"Duplicate parameter: type\"}"},
      {"&type=ok&v=%4&", "{\"error\":\"invalid urldecode input\"}"},
      {"&type=cancel&", "{\"error\":\"Scan canceled\"}"},
      {"&type=logoff&fail=1&", "{\"error\":\"logoff failed\"}"},
      {"&type=bad\"quote&", "{\"error\":\"Unknown request type: bad\\\"quote\"}"},
      {"&type=InsertTableBetween&KeepAttributes=1&", "{\"error\":\"Unauthorized designer request.\"}"},
  };
  // One handler serves all rows, so a failed request must not spoil the one after it.
  TFakeWebLive webLive;
  for (const auto& c : cases) {
    TWebResponse reply = webLive.doGet(c.query);
    EXPECT_EQ(reply.Headers, JsonType) << c.query;
    EXPECT_EQ(reply.TakeText(), c.body) << c.query;
  }
  // The logoff among the rows threw, and a logoff that fails must not mark the handler as logged
  // off.
  EXPECT_FALSE(webLive.LoggedOff);
}

TEST(WebLive, BrokenInvariantOfAHandlerIsAnsweredToo) {
  TFakeWebLive webLive;
  // Standard error is captured around the request so that anything the failed assertion prints
  // stays out of the test's output.
  testing::internal::CaptureStderr();
  const std::string body = webLive.doGet("&type=broken&").TakeText();
  testing::internal::GetCapturedStderr();
  // Just the start is compared, which keeps the test independent of what follows the opening
  // parenthesis.
  EXPECT_THAT(body, testing::StartsWith("{\"error\":\"UWebLiveTest.cpp("));
}

TEST(WebLive, HandlerGetsTheDecodedParameters) {
  TFakeWebLive webLive;
  // The text is split before it is decoded, so "%26" becomes an ampersand inside the value "x&y"
  // instead of starting a new parameter. The empty piece between the two ampersands is skipped,
  // and "+" decodes to a space.
  EXPECT_EQ(webLive.doGet("&type=ok&&a%20b=x%26y&c=+&").TakeText(), "{}");
  EXPECT_EQ(webLive.Seen, (TStringMap{{"a b", "x&y"}, {"c", " "}, {"type", "ok"}}));
  EXPECT_FALSE(webLive.LoggedOff);
  // LoggedOff follows from a logoff that was answered without an exception; the "ok" request
  // before it leaves the flag alone.
  webLive.doGet("&type=logoff&");
  EXPECT_TRUE(webLive.LoggedOff);
}

// A configuration root with the workspace "alice/ws1" holding the application "sales.lup" of the
// module "sales", which the authentication database lists, and a request handler on it.
class Dispatcher : public lu_test::ConfigRootTest {
 protected:
  void SetUp() override {
    ConfigRootTest::SetUp();
    // A fixed seed comes before the application is created, so the UIDs drawn for it and its
    // module repeat from run to run.
    SetUUIDSeed(FixedUUIDSeed());
    WriteServerSettings(R"({"DefaultEnvironment": "_legacy"})");
    const std::string ws = MakeWorkspace("alice/ws1");
    WriteRootFile("workspaces/alice/ws1/resources/ApplicationSettings.json", R"({"fallbackLocale": "nl"})");
    {
      // The source application and its file stream live in their own scope, so the file is closed
      // before the handler is made and opens it.
      TApplication source(nullptr);
      source.InitNewApplication();
      // The code "sales" ties this module to the project row written below; its name and
      // description are the texts the application list is expected to show.
      source.Modules.Modules.push_back(TModuleSettings{TUID::CreateUnique(), "sales", "Sales", "About sales", "", ""});
      TFileStream file(ws + "sales.lup", fmCreate);
      source.WriteProjectDocument(file, "BPLN", "", nullptr);
    }
    // The row's user access answers only for organisation 1 and user 1, the session's ones.
    lu_test::WriteAuthenticationDatabase(Root() + "databases/authentication.db",
                                         std::string(lu_test::OneOrganizationAndUser) +
                                             "insert into project (id, name, code, config, ordering) values "
                                             "(1, 'Sales row', 'sales', 'sales.lup', 1);"
                                             "insert into project_organization_access (projectID, organizationID, "
                                             "hasAccess) values (1, 1, 1);"
                                             "insert into project_user_access (projectID, userID, hasAccess) "
                                             "values (1, 1, 1);");
    // Made after the files it works on; tests that need an untouched session replace it with a new
    // one on the same configuration root.
    WebLive = std::make_unique<TWebLive>();
  }
  void TearDown() override {
    WebLive.reset();
    TakeCollectedLogMessages();
    ConfigRootTest::TearDown();
  }

  std::string Get(const std::string& query) { return WebLive->doGet(query).TakeText(); }
  // Refers into the current handler. Once a test has replaced WebLive, an earlier reference
  // dangles, so call this again.
  TUserSession& Session() { return WebLive->Core().UserSession; }
  // Writes the identity straight into the session and skips the login request and its password
  // check. Organization 1 and user 1 are the ids for which the fixture's access rows grant the
  // project.
  void LogInAsSuperAdmin() {
    Session().SuperAdminUserName = "alice";
    Session().SuperAdminUserId = "1";
    Session().OrganizationId = "1";
    Session().UserId = "1";
  }
  // Set up on the workspace with the designer flag, logged in as the designer, the application open.
  void OpenSales() {
    // The identity must come first, because .init refuses a workspace to anyone but a superadmin.
    // A failed ASSERT leaves this helper and not the calling test, which goes on with its own
    // lines.
    LogInAsSuperAdmin();
    ASSERT_EQ(Get("&type=.init&workspace=alice/ws1&designer=true&"), R"({"data":{"success":true}})");
    ASSERT_EQ(Get("&type=.configure&app=sales&"), R"({"data":{"code":"sales","name":"Sales","AllowSaving":true}})");
  }

  std::unique_ptr<TWebLive> WebLive;
};

// Every access kind with and without what it asks for. The replies that pass the check are the
// handlers' own.
TEST_F(Dispatcher, EachAccessKindAsksForItsSession) {
  // Fresh has had no .init; SetUp has had one but has no user. EndUser gets a user id, SuperAdmin
  // the superadmin identity, and Designer that identity together with the designer flag.
  enum TState { Fresh, SetUp, EndUser, SuperAdmin, Designer };
  const std::string unauthorized = R"({"error":"Unauthorized designer request."})";
  const std::string invalid = R"({"error":"Invalid Session"})";
  // status410 goes with the "Invalid Session" reply alone. A refused developer request or a
  // missing set-up is an error in the body without that status.
  const struct {
    const char* name;
    TState state;
    const char* query;
    std::string reply;
    bool status410;
  } rows[] = {
      {"none: logoff without anything", Fresh, "&type=logoff&", R"({"data":{}})", false},
      {"set-up: resource before .init", Fresh, "&type=resource&path=x.txt&", R"({"error":"Session not set up."})", false},
      {"set-up: resource after .init", SetUp, "&type=resource&path=nothing.txt&", "", false},
      {"session: before .init", Fresh, "&type=applicationlist&", invalid, true},
      {"session: set up without login", SetUp, "&type=applicationlist&", invalid, true},
      {"session: an end user", EndUser, "&type=clearFocusControl&", R"({"data":{}})", false},
      {"session: a superadmin", SuperAdmin, "&type=clearFocusControl&", R"({"data":{}})", false},
      {"session: a store before login", SetUp, "&type=groupedstore&storeid=x&", invalid, true},
      {"session: a store of an end user", EndUser, "&type=groupedstore&storeid=x&",
       R"({"error":"No application is open."})", false},
      {"developer: no session", Fresh, "&type=MapAttributeList&", unauthorized, false},
      {"developer: an end user in designer mode", EndUser, "&type=MapAttributeList&", unauthorized, false},
      {"developer: a superadmin without designer mode", SuperAdmin, "&type=MapAttributeList&", unauthorized, false},
      {"developer: a designer", Designer, "&type=MapAttributeList&", R"({"error":"Table not found: "})", false},
      {"developer: saving and updating outside a workspace", Designer, "&type=UpdateProject&",
       R"({"error":"Only valid for workspaces."})", false},
  };
  for (const auto& row : rows) {
    // A new handler for each row keeps the login and set-up of one row from reaching the next.
    WebLive = std::make_unique<TWebLive>();
    if (row.state == SuperAdmin || row.state == Designer) LogInAsSuperAdmin();
    if (row.state != Fresh) {
      // The end user asks for designer mode as well, so the refused developer row shows that the
      // flag without a superadmin is not enough.
      const std::string designer = row.state == Designer || row.state == EndUser ? "&designer=true" : "";
      ASSERT_EQ(Get("&type=.init" + designer + "&"), R"({"data":{"success":true}})") << row.name;
    }
    // Set after .init, the same order in which an end user logs in.
    if (row.state == EndUser) Session().UserId = "7";
    TWebResponse reply = WebLive->doGet(row.query);
    // The count guards the lookup, since at() would throw for the many replies without a Status
    // header.
    EXPECT_EQ(reply.Headers.count("Status") == 1 && reply.Headers.at("Status") == "410", row.status410) << row.name;
    EXPECT_EQ(reply.TakeText(), row.reply) << row.name;
  }
}

// A test handler that asks for the one access kind no row of today takes.
class TSuperAdminWebLive : public TWebLive {
 public:
  // Opens the check to the test directly, so a refusal arrives as an exception and not as the JSON
  // reply doGet would make of it.
  void Check(TRequestAccess access) { CheckAccess(access); }
};

// A refused superadmin check clears the session's user and address; a passed one leaves the
// session as it is.
TEST_F(Dispatcher, AFailedSuperadminCheckResetsTheSession) {
  TSuperAdminWebLive webLive;
  // Starts from an end user's session, so that there is something to lose when the check fails.
  webLive.Core().UserSession.UserId = "7";
  webLive.Core().UserSession.SessionUrl = "https://x/";
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { webLive.Check(raSuperAdmin); }), "Unauthorized superadmin access.");
  EXPECT_EQ(webLive.Core().UserSession.UserId, "");
  EXPECT_EQ(webLive.Core().UserSession.SessionUrl, "");
  webLive.Core().UserSession.SuperAdminUserName = "alice";
  webLive.Check(raSuperAdmin);
  EXPECT_EQ(webLive.Core().UserSession.SuperAdminUserName, "alice");
}

// Types are compared exactly, including case and trailing blanks. The handler has no session here,
// so a type that was matched loosely would show up as a session or set-up error instead.
TEST_F(Dispatcher, UnknownTypesAreAnsweredBeforeAnyCheck) {
  for (const char* type : {"Clearfocuscontrol", ".INIT", "SuperAdmin", "login "})
    EXPECT_EQ(Get(std::string("&type=") + type + "&"), std::string(R"({"error":"Unknown request type: )") + type + "\"}")
        << type;
}

// A refused .init must leave nothing behind, an accepted one may be repeated unchanged, and a
// different one is refused while the first stays in force.
TEST_F(Dispatcher, InitSetsUpTheTabOnce) {
  const struct {
    const char* name;
    const char* query;
    const char* reply;
  } refused[] = {
      {"workspace and environment", "&type=.init&workspace=a&environment=b&",
       R"({"error":"Need exactly 1 of workspace,environment"})"},
      {"a workspace for no superadmin", "&type=.init&workspace=alice/ws1&",
       R"({"error":"Only superadmins may open workspaces."})"},
      {"a tag that is no plain name", "&type=.init&tag=a+b&", R"({"error":"Invalid tag: a b"})"},
  };
  for (const auto& row : refused) {
    EXPECT_EQ(Get(row.query), row.reply) << row.name;
    // The resource request serves as a probe: it still reports a missing set-up, so the refused
    // .init did not half succeed.
    EXPECT_EQ(Get("&type=resource&path=x&"), R"({"error":"Session not set up."})") << row.name;
    EXPECT_FALSE(WebLive->Core().HasSelection()) << row.name;
  }
  LogInAsSuperAdmin();
  const std::string init = "&type=.init&workspace=alice/ws1&designer=ro&tag=tab1&url=https%3A%2F%2Fhost%2Fapp&";
  EXPECT_EQ(Get(init), R"({"data":{"success":true}})");
  // Bound by reference, so the checks after the later requests see the handler's current state and
  // not a snapshot.
  const TCore& core = WebLive->Core();
  // The value "ro" turns on both flags: read-only is a form of designer mode, not an alternative
  // to it.
  EXPECT_TRUE(core.DesignerMode);
  EXPECT_TRUE(core.DesignerReadOnly);
  EXPECT_EQ(core.FClientTag, "tab1");
  EXPECT_EQ(core.UserSession.SessionUrl, "https://host/app");
  EXPECT_EQ(core.Workspace(), "alice/ws1");
  // Sending the identical text again succeeds, so a client may repeat its .init. The next line
  // differs in workspace and flag and is refused.
  EXPECT_EQ(Get(init), R"({"data":{"success":true}})") << "the same set-up again";
  EXPECT_EQ(Get("&type=.init&workspace=_none&designer=true&"), R"({"error":"Session already set up."})");
  EXPECT_EQ(core.Workspace(), "alice/ws1");
  EXPECT_TRUE(core.DesignerReadOnly) << "the session as it was";
}

// Render objects are drawn for one session; items of other temporary uses stay cached.
TEST_F(Dispatcher, ASessionStartsWithoutRenderObjects) {
  // The items are added before .init, as if left over from earlier use. The render object has to
  // disappear; the colour filter is temporary too but must remain.
  TMultiDataSet& dataSet = WebLive->Application().MultiDataSet();
  TTable* global = dataSet.GetGlobalTable();
  TTableItem* plain = global->AddAttribute(std::make_unique<lu_test::TTestItem>("Plain", TUID(0x401, 1)), false, false);
  TTableItem* colour =
      global->AddAttribute(std::make_unique<lu_test::TTestItem>("Colour", TUID(0x401, 2)), false, false);
  colour->TempAttributeFor = taColorFilter;
  global->AddAttribute(std::make_unique<lu_test::TTestItem>("Render", TUID(0x401, 3)), false, false)
      ->TempAttributeFor = taRenderObject;
  // Set by hand because no application has been opened here; without .configure the member is
  // still null.
  WebLive->DataSet = &dataSet;
  LogInAsSuperAdmin();
  ASSERT_EQ(Get("&type=.init&workspace=alice/ws1&"), R"({"data":{"success":true}})");
  // Compares pointers in order, so the two remaining items must be the same objects in their old
  // sequence, not copies.
  EXPECT_EQ(global->GetAttributes(), (std::vector<TTableItem*>{plain, colour}));
}

// The flag is compared exactly: "true" and "ro" switch designer mode on, while "RO" or an empty
// value count as off and raise no error.
TEST_F(Dispatcher, DesignerFlagValues) {
  const struct {
    const char* value;
    bool designer;
    bool readOnly;
  } rows[] = {{"true", true, false}, {"ro", true, true}, {"false", false, false}, {"", false, false}, {"RO", false, false}};
  for (const auto& row : rows) {
    // A new handler is needed for each value, since a second .init with different parameters would
    // be refused.
    WebLive = std::make_unique<TWebLive>();
    ASSERT_EQ(Get(std::string("&type=.init&designer=") + row.value + "&"), R"({"data":{"success":true}})");
    EXPECT_EQ(WebLive->Core().DesignerMode, row.designer) << row.value;
    EXPECT_EQ(WebLive->Core().DesignerReadOnly, row.readOnly) << row.value;
  }
}

TEST_F(Dispatcher, ApplicationsAreListedAndOpened) {
  LogInAsSuperAdmin();
  ASSERT_EQ(Get("&type=.init&workspace=alice/ws1&designer=true&"), R"({"data":{"success":true}})");
  // The list shows the module's name "Sales", although the database row is called "Sales row", and
  // its description is the module's text as well.
  EXPECT_EQ(Get("&type=applicationlist&"),
            R"({"data":[{"OrgAccess":true,"UserAccess":true,"InDatabase":true,"Name":"Sales","Code":"sales",)"
            R"("Config":"sales.lup","Fallback":"","Id":"1","Image":"","Description":"About sales",)"
            R"("MoreInformation":""}]})")
      << "the list asks for the modules' texts";
  EXPECT_EQ(Get("&type=.configure&app=nothing&"), R"({"error":"Application not found."})");
  EXPECT_EQ(WebLive->DataSet, nullptr) << "nothing opened";
  // The application can be named by "module" as well as by "app"; both lead to the same code.
  EXPECT_EQ(Get("&type=.configure&module=sales&"), R"({"data":{"code":"sales","name":"Sales","AllowSaving":true}})");
  ASSERT_NE(WebLive->DataSet, nullptr);
  EXPECT_EQ(WebLive->DataSet, &WebLive->Application().MultiDataSet());
  // The address is kept to show that a failed .configure neither replaces nor reloads the
  // application already open.
  TApplication* opened = &WebLive->Application();
  EXPECT_EQ(Get("&type=.configure&app=nothing&"), R"({"error":"Application not found."})");
  EXPECT_EQ(&WebLive->Application(), opened) << "a failed opening keeps the open application";
}

// Some work follows the handler after any outcome and some after success only. The test damages
// the state by hand and then sends a failing and a succeeding request to tell the two apart.
TEST_F(Dispatcher, StepsAfterTheHandler) {
  OpenSales();
  TMultiDataSet& dataSet = *WebLive->DataSet;
  TTable* global = dataSet.GetGlobalTable();
  ASSERT_FALSE(dataSet.AttributeUIDCache.empty());
  // The binding copies the cache entry, so uid and item stay usable after the entry is erased
  // below.
  const auto [uid, item] = *dataSet.AttributeUIDCache.begin();
  dataSet.FocusControl = item;
  dataSet.AttributeUIDCache.erase(uid);
  // As a handler that edits the item's list past its table's operations: out and back in place.
  TAttributeArray& list = item->Table()->FAttributeArray;
  const auto at = static_cast<size_t>(item->Table()->IndexOfAttribute(item));
  // The inner call puts nullptr in the slot and hands back the item, which the outer call returns
  // to the same index. The list ends as it was but has been touched, and the erased cache entry
  // must come back after the next request.
  list.Replace(at, list.Replace(at, nullptr));
  // Raised as a marker: it must survive the failed request and be gone after the successful one.
  global->CancelledInitializing = true;
  EXPECT_EQ(Get("&type=nothing&"), R"({"error":"Unknown request type: nothing"})");
  EXPECT_EQ(dataSet.AttributeUIDCache.count(uid), 1u) << "the cache is rebuilt after a failed request too";
  EXPECT_TRUE(global->CancelledInitializing) << "a failed request leaves the tables";
  EXPECT_EQ(dataSet.FocusControl, item);
  // Looks for the absence of "stores" because the rest of this reply is covered by another test.
  EXPECT_EQ(Get("&type=applicationlist&").find("\"stores\""), std::string::npos) << "no store asked for";
  EXPECT_FALSE(global->CancelledInitializing) << "cancelled tables are de-initialized after success";
  EXPECT_EQ(dataSet.FocusControl, item) << "a reply without application state keeps the focus";
  EXPECT_EQ(Get("&type=clearFocusControl&"), R"({"data":{}})");
  EXPECT_EQ(dataSet.FocusControl, nullptr);
}

// A bundle gets one reply for each request, in the order sent, and a failing request does not stop
// those after it. The fifth, a logoff with a duplicate parameter, fails before it can end the
// session.
TEST_F(Dispatcher, BundlesAnswerEachRequest) {
  OpenSales();
  const std::string bundle =
      R"([".InitializeUUIDSeed&seed=abc", "type=clearFocusControl", "&type=resource&path=x.txt&",)"
      R"( "&type=nothing&", "&type=logoff&a=1&a=2&", "&type=groupedstore&storeid=conflictslist&"])";
  std::string encoded;
  // Escapes every byte, so the ampersands and quotes of the inner requests cannot split the outer
  // one. The unsigned type matters: a negative char would be widened and print as more than two
  // hex digits.
  for (const unsigned char c : bundle) {
    // Room for "%", two hex digits and the terminating zero.
    char escaped[4];
    std::snprintf(escaped, sizeof escaped, "%%%02X", c);
    encoded += escaped;
  }
  EXPECT_EQ(Get("&type=json-bundle&params=" + encoded + "&"),
            R"({"data":[{"error":"Unknown request type: "},{},{"error":"A bundled request must answer JSON."},)"
            R"({"error":"Unknown request type: nothing"},{"error":"Duplicate parameter: a"},)"
            R"({"error":"Object is nullptr"}]})");
  // The escaped values are "{}", "[1]" and "[]". An object or an array holding a number refuses
  // the whole bundle, while an empty array is valid and gives an empty list of replies.
  EXPECT_EQ(Get("&type=json-bundle&params=%7B%7D&"),
            R"({"error":"The bundle's params must be a JSON array of request texts."})");
  EXPECT_EQ(Get("&type=json-bundle&params=%5B1%5D&"),
            R"({"error":"The bundle's params must be a JSON array of request texts."})");
  EXPECT_EQ(Get("&type=json-bundle&params=%5B%5D&"), R"({"data":[]})");
}

// Any request may name the element the client works with, before its handler answers for it.
TEST_F(Dispatcher, EveryRequestMaySetTheActiveElement) {
  OpenSales();
  TApplication& application = WebLive->Application();
  TNavInfo& navigation = application.NavInfo();
  ASSERT_EQ(navigation.FDashboards.size(), 1u);
  TDashboard* dashboard = navigation.FDashboards.front().get();
  // Makes this dashboard the one in which active items are looked up and from which the default
  // view is picked.
  navigation.FDashboards.ActiveDashboard = dashboard;
  // Two views and nothing else, so that the default pick is the first of them.
  while (!dashboard->Dashels.empty()) dashboard->RemoveDashboardItem(dashboard->Dashels[0]->UID());
  const auto addView = [&](const char* name) {
    return dashboard
        ->AddDashboardItem(std::make_unique<TDashboardItemView>(dashboard, name, dtCenterPane), TUID::TreeRootId())
        ->UID();
  };
  const TUID first = addView("First");
  const TUID second = addView("Second");
  // Reads the input anew on each call, so every row sees what its own request left behind.
  const auto active = [&] {
    const auto& input = application.GetTableItemActiveDashboardItem(NoDependencyTracking)->Input();
    return std::pair{input.ItemId, input.ItemType};
  };
  // The rows run in sequence on one application and build on each other: a row that expects no
  // change names the element left by the row before. Reordering them changes the expected UIDs.
  const struct {
    const char* name;
    std::string query;
    std::string reply;
    TUID uid;
    TActiveItemType type;
    bool designer = true;
  } rows[] = {
      {"an item of the dashboard", "&type=clearFocusControl&activeitemid=" + second.ToString() + "&", R"({"data":{}})",
       second, aiDashboardItem},
      {"a request that names none keeps it", "&type=clearFocusControl&", R"({"data":{}})", second, aiDashboardItem},
      {"the empty text picks the first view", "&type=clearFocusControl&activeitemid=&", R"({"data":{}})", first,
       aiDashboardItem},
      {"a text that is no UID refuses the request", "&type=clearFocusControl&activeitemid=" + second.ToString() + "x&",
       R"({"error":"Invalid UID."})", first, aiDashboardItem},
      {"an unknown request type is refused first", "&type=nothing&activeitemid=" + second.ToString() + "&",
       R"({"error":"Unknown request type: nothing"})", first, aiDashboardItem},
      {"a refused access is refused first", "&type=InsertTableBetween&activeitemid=" + second.ToString() + "&",
       R"({"error":"Unauthorized designer request."})", first, aiDashboardItem, false},
      {"a UID of nothing leaves no active element", "&type=clearFocusControl&activeitemid=-7&", R"({"data":{}})",
       TUID(0, 7), aiNone},
  };
  for (const auto& row : rows) {
    // Set for each row because one row drops designer mode to have its access refused, and the
    // next must not inherit that.
    WebLive->Core().DesignerMode = row.designer;
    EXPECT_EQ(Get(row.query), row.reply) << row.name;
    EXPECT_EQ(active(), (std::pair{row.uid, row.type})) << row.name;
  }
}

// A resource is sent as it is, without the "data" envelope, and its content type fits the file.
// The settings file is the exception in content: the server's settings are added to what is on
// disk.
TEST_F(Dispatcher, ResourcesGoOutRaw) {
  LogInAsSuperAdmin();
  ASSERT_EQ(Get("&type=.init&workspace=alice/ws1&"), R"({"data":{"success":true}})");
  TWebResponse reply = WebLive->doGet("&type=resource&path=ApplicationSettings.json&");
  EXPECT_EQ(reply.Headers.at("Content-Type"), "application/json");
  // The client settings, outside the envelope.
  EXPECT_THAT(reply.TakeText(), testing::StartsWith(R"({"fallbackLocale":"nl","_ServerSettings":{)"));
  // A path that climbs out with ".." is refused, and that refusal is an ordinary JSON error reply.
  EXPECT_EQ(Get("&type=resource&path=../x.json&"), R"({"error":"Invalid path."})");
}

// The logoff clears the superadmin as well as setting the flag. The handler object goes on
// answering, but a request that needs a session now gets the 410 status.
TEST_F(Dispatcher, LogoffEndsTheSession) {
  OpenSales();
  EXPECT_EQ(Get("&type=logoff&"), R"({"data":{}})");
  EXPECT_TRUE(WebLive->LoggedOff);
  EXPECT_FALSE(WebLive->Core().UserIsSuperAdmin());
  TWebResponse reply = WebLive->doGet("&type=clearFocusControl&");
  EXPECT_EQ(reply.Headers.at("Status"), "410");
  EXPECT_EQ(reply.TakeText(), R"({"error":"Invalid Session"})");
}

// Writes a row through the users' database's kept-open connection, then answers or fails.
class TWritingWebLive : public TWebLive {
 protected:
  // Inserts before it may throw, so the failing request has a row to lose. "x" is required: at()
  // throws when it is absent, and nothing is written.
  TWebResponse handleSingleRequestQuery(const TStringMap& params, TMultiPartParser*) override {
    Core().AuthenticationDatabase.KeepOpen("test").Query(
        SqlQueryText::FromText("insert into t values (" + params.at("x") + ")"));
    if (params.contains("fail")) throw lu::exception("failed after writing");
    return TWebResponse(std::string("{}"));
  }
};

TEST_F(Dispatcher, WhatARequestWroteStandsOnlyWhenItSucceeded) {
  const std::string db = Root() + "users.db";
  {
    // Made as a temporary database, as the installation makes its databases, then put in place.
    TSQLiteDatabase made(dbtEndUserInfo, Root() + "LUTMPDatabase-users.db");
    // Creates the table and commits inside this scope, so the file is complete and closed before
    // it is renamed.
    TSQLiteTransaction fill = made.BeginTransaction("fixture", dbModeReadWrite);
    fill.Query("create table t (x integer)");
    fill.Commit();
  }
  std::filesystem::rename(Root() + "LUTMPDatabase-users.db", db);
  TWritingWebLive webLive;
  webLive.Core().AuthenticationDatabase.SetPath(db);
  EXPECT_EQ(webLive.doGet("&x=1&").TakeText(), "{}");
  EXPECT_FALSE(webLive.Core().AuthenticationDatabase.isActive());
  // Reads the file by its path and not through the handler's connection, so the row must really
  // have been committed.
  EXPECT_EQ(lu_test::Sqlite3(db, "select x from t;"), "1\n") << "committed";
  EXPECT_EQ(webLive.doGet("&x=2&fail=1&").TakeText(), R"({"error":"failed after writing"})");
  EXPECT_FALSE(webLive.Core().AuthenticationDatabase.isActive());
  // The row 2 was inserted and then rolled back with the failed request; 1 from the earlier
  // request remains.
  EXPECT_EQ(lu_test::Sqlite3(db, "select x from t;"), "1\n");
}

// The handler's undo history: started by opening, one state per request that changed settings, and
// started again after the project was saved.
TEST_F(Dispatcher, TheUndoHistoryFollowsOpeningEditingAndSaving) {
  OpenSales();
  // The autosave's data cache goes nowhere: no file-job worker runs here.
  WebLive->Application().AttrCacheJobSink = [](std::string, std::unique_ptr<TStream>) {};
  // A reference, so the counts below follow the handler's history as the requests change it.
  const TUndoRedo& history = WebLive->UndoHistory();
  EXPECT_EQ(history.StateCount(), 1u);
  // Edited outside any request. The next successful request finds the settings changed and stores
  // the second state.
  WebLive->Application().Settings.Version = "edited";
  EXPECT_EQ(Get("&type=DeleteUnusedReferences&").find("\"error\""), std::string::npos);
  EXPECT_EQ(history.StateCount(), 2u) << "a request with settings changed stores a state";
  EXPECT_EQ(Get("&type=UndoRedo&task=Undo&").find("\"error\""), std::string::npos);
  EXPECT_EQ(WebLive->Application().Settings.Version, "");
  // With two states stored, one undo leads back to position 1, and the redo then restores
  // "edited".
  EXPECT_EQ(history.Position(), 1);
  EXPECT_EQ(Get("&type=UndoRedo&task=Redo&").find("\"error\""), std::string::npos);
  EXPECT_EQ(WebLive->Application().Settings.Version, "edited");

  // The workspace has no remote to update from: the save is all there is to do.
  EXPECT_EQ(Get("&type=UpdateProject&"), R"({"data":{"success":true,"numcommits":0}})");
  // Reads back the saved file and compares document trees, so an empty result means that no
  // difference was found.
  TFileStream file(WebLive->Application().FileName, fmOpenRead);
  const TBXMLDocumentPtr saved = ReadBXMLContainer(file, "");
  EXPECT_TRUE(CompareDocumentTrees(saved->DocumentElement(),
                                   WebLive->Application().WriteApplicationDocument(nullptr)->DocumentElement())
                  .empty())
      << "the saved file is the application";
  EXPECT_EQ(history.StateCount(), 1u) << "the history starts again";
  // With a single state there is nothing to go back to. The request still succeeds, with null data
  // and a warning among the log messages.
  EXPECT_EQ(Get("&type=UndoRedo&task=Undo&"), R"({"data":null,"stores":{"logmessages":["Warning: No action to undo."]}})");
  EXPECT_EQ(WebLive->Application().Settings.Version, "edited") << "no step behind the save";

  // Puts a second state into the history first, since the restart by .configure would not be
  // visible with just one.
  Get("&type=DeleteUnusedReferences&");
  ASSERT_EQ(history.StateCount(), 2u);
  EXPECT_EQ(Get("&type=.configure&app=sales&").find("\"error\""), std::string::npos);
  EXPECT_EQ(history.StateCount(), 1u) << "opening starts the history again";
}

// Only a remote link that names a remote gives the update anything to do; a remote without settings
// keeps the update's refusal, and the save stands in every case.
TEST_F(Dispatcher, SavingTheProjectWithoutARemoteIsAllItDoes) {
  OpenSales();
  WebLive->Application().AttrCacheJobSink = [](std::string, std::unique_ptr<TStream>) {};
  const std::string saved = R"({"data":{"success":true,"numcommits":0}})";
  const struct {
    const char* name;
    std::string link;  // ".git/lu/remote.txt"; empty: none
    std::string reply;
  } cases[] = {
      {"no remote link", "", saved},
      {"the remote that stands for none", "|lu-dummy:", saved},
      {"a branch on the remote that stands for none", "dev|lu-dummy:", saved},
      {"a remote without settings", "dev|https://example.invalid/none.git",
       R"({"error":"Repository or branch not found."})"},
  };
  const std::string link = Root() + "workspaces/alice/ws1/.git/lu/remote.txt";
  for (const auto& c : cases) {
    // Removing a file that does not exist is no error, so the first pass may run this too. It
    // keeps the link of one case from reaching the next.
    std::filesystem::remove(link);
    if (!c.link.empty()) WriteRootFile("workspaces/alice/ws1/.git/lu/remote.txt", c.link);
    // The case's name is stored as the version, so reading it back proves that this pass wrote the
    // file and not an earlier one.
    WebLive->Application().Settings.Version = c.name;
    EXPECT_EQ(Get("&type=UpdateProject&"), c.reply) << c.name;
    // A separate application reads the file, so the comparison cannot be met by the edited
    // settings still in memory. The last case needs this most: its reply is an error, yet its save
    // must be on disk.
    TApplication read(nullptr);
    TFileStream file(WebLive->Application().FileName, fmOpenRead);
    read.ReadFromStream(file);
    EXPECT_EQ(read.Settings.Version, c.name) << "the save stands";
  }
}

// A response holds either text or a stream. Taking the body empties the response, and asking for
// the wrong kind is an assertion failure, not an empty result.
TEST(WebResponse, BodiesAndTheirDefaultHeader) {
  TWebResponse empty;
  EXPECT_EQ(empty.Headers, JsonType);
  EXPECT_FALSE(empty.hasStream());
  EXPECT_EQ(empty.Text(), "");

  TJSONObject json;
  json.Add("a", 1);
  TWebResponse fromJson(std::move(json));
  EXPECT_EQ(fromJson.TakeText(), "{\"a\":1}");
  // TakeText moved the text out, so a second look finds an empty string.
  EXPECT_EQ(fromJson.Text(), "");

  TWebResponse fromStream(std::make_unique<TStringStream>("bytes"));
  EXPECT_EQ(fromStream.Headers, JsonType);
  EXPECT_TRUE(fromStream.hasStream());
  // The refused call must not consume the stream; the move below still carries it.
  EXPECT_THAT(AssertionLine([&] { fromStream.TakeText(); }), EndsWith("Assertion failed: !hasStream()."));

  TWebResponse moved(std::move(fromStream));
  moved.Headers["X"] = "y";
  ASSERT_TRUE(moved.hasStream());
  const std::unique_ptr<TStream> stream = moved.TakeStream();
  EXPECT_EQ(StreamToString(*stream), "bytes");
  EXPECT_FALSE(moved.hasStream());
  // The stream was handed over once and the response keeps none, so taking it again fails the
  // assertion.
  EXPECT_THAT(AssertionLine([&] { moved.TakeStream(); }), EndsWith("Assertion failed: hasStream()."));

  TWebResponse text(std::string("t"));
  text.Headers["Content-Type"] = "image/png";
  TWebResponse target;
  // Assignment replaces the headers as a whole: the target's default JSON content type gives way
  // to "image/png".
  target = std::move(text);
  EXPECT_EQ(target.Headers, (std::map<std::string, std::string>{{"Content-Type", "image/png"}}));
  EXPECT_EQ(target.Text(), "t");
}

}  // namespace
