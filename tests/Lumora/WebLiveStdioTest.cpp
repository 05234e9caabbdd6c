// The program's request handler driven through its pipe, as the front end drives it: the program
// runs from a temporary installation whose root is its configuration root.

#include "UFileStreams.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "authentication/ULogin.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterDatePicker.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "database/USQLiteDatabase.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "json/UJSONRoutines.h"
#include "model/UApplicationModules.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lu_test::CheckFrame;
using lu_test::Escaped;
using lu_test::WithoutAttrList;
using lu_test::PipeClient;
using lu_test::ReplyFrame;
using lu_test::TExchange;
using lu_test::WebLiveStdio;
using lu_test::WebLiveStdioDesigner;
using lu_test::WebLiveStdioInstallation;
using testing::HasSubstr;
using testing::Not;

TEST_F(WebLiveStdio, ASessionWithoutLoginThroughThePipe) {
  auto client = Start();
  const std::string invalid = R"({"error":"Invalid Session"})";
  const TExchange exchanges[] = {
      {"a seed of the wrong size", "&type=.InitializeUUIDSeed&seed=abc&", R"({"error":"invalid seed size."})", ""},
      {"a list before the set-up", "&type=applicationlist&", invalid, "410"},
      {"a resource before the set-up", "&type=resource&path=ApplicationSettings.json&",
       R"({"error":"Session not set up."})", ""},
      {"the set-up with the designer flag", "&type=.init&workspace=_none&designer=true&tag=t1&url=x&",
       R"({"data":{"success":true}})", ""},
      {"a second set-up of another workspace", "&type=.init&workspace=alice/ws1&",
       R"({"error":"Session already set up."})", ""},
      {"a designer request without superadmin", "&type=MapAttributeList&",
       R"({"error":"Unauthorized designer request."})", ""},
      // The stores need a logged-in session; which store needs the designer's rights is the model's to say.
      {"a store without login", "&type=groupedstore&storeid=conflictslist&", invalid, "410"},
      {"a bundle", "&type=json-bundle&params=%5B%22type%3DclearFocusControl%22%2C%22type%3Dlogof%22%5D&",
       R"({"data":[{"error":"Invalid Session"},{"error":"Unknown request type: logof"}]})", ""},
      {"a bundle without an array", "&type=json-bundle&params=x&",
       R"({"error":"The bundle's params must be a JSON array of request texts."})", ""},
      {"an unknown type", "&type=Logoff&", R"({"error":"Unknown request type: Logoff"})", ""},
      {"a duplicate parameter", "&type=logoff&x=1&x=2&", R"({"error":"Duplicate parameter: x"})", ""},
      {"logoff", "&type=logoff&", R"({"data":{}})", ""},
      {"after logoff", "&type=clearFocusControl&", invalid, "410"},
  };
  for (const TExchange& exchange : exchanges) {
    const ReplyFrame reply = client->Request(exchange.line);
    EXPECT_EQ(reply.body, exchange.body) << exchange.name;
    const DudizezAzevoz::TStringMap headers = DudizezAzevoz::ParseJSONToStringMap(reply.header);
    EXPECT_EQ(headers.at("Content-Type"), "application/json") << exchange.name;
    EXPECT_EQ(headers.contains("Status") ? headers.at("Status") : "", exchange.status) << exchange.name;
  }
  // Passwords reach the session log masked, also under a name with an escaped letter.
  for (const char* line : {"&type=login&task=superadmin&username=admin&pass=FirstSecret&",
                           "&type=login&task=superadmin&username=admin&p%61ss=OtherSecret&"}) {
    const ReplyFrame reply = client->Request(line);
    EXPECT_THAT(reply.body, testing::StartsWith("{")) << line;
  }
  const ReplyFrame resource = client->Request("&type=resource&path=ApplicationSettings.json&");
  EXPECT_THAT(resource.body, Not(testing::StartsWith(R"({"data")"))) << "a resource goes out raw";
  EndSession(*client);
  const std::string logs = SessionLogs();
  EXPECT_THAT(logs, HasSubstr("type=.init&workspace=_none"));
  EXPECT_THAT(logs, HasSubstr("Query-Bundled: type=clearFocusControl"));
  EXPECT_THAT(logs, HasSubstr("p%61ss=**********"));
  EXPECT_THAT(logs, Not(HasSubstr("FirstSecret")));
  EXPECT_THAT(logs, Not(HasSubstr("OtherSecret")));
}

// The session log holds every request line whole, however long: the replay reads them back from it.
TEST_F(WebLiveStdio, ALongRequestLineIsLoggedWhole) {
  const std::string line = "type=nosuchrequest&x=" + std::string(70000 - 21, 'v');
  ASSERT_EQ(line.size(), 70000u);
  auto client = Start();
  EXPECT_EQ(client->Request(line).body, R"({"error":"Unknown request type: nosuchrequest"})");
  EndSession(*client);
  EXPECT_THAT(SessionLogs(), HasSubstr("] Query: &" + line + "&.\n"));
}

// Without settings the default environment is "production", which nothing lists: the set-up is
// refused with its name, and the session log says where the name comes from.
TEST_F(WebLiveStdio, ASetUpInAnUnlistedDefaultEnvironmentSaysWhereItComesFrom) {
  fs::remove(Root / "databases" / "ServerSettings.json");
  auto client = Start();
  const ReplyFrame reply = client->Request("&type=.init&tag=t1&");
  EXPECT_EQ(reply.body, R"({"error":"Invalid environment: production"})");
  CheckFrame(reply, "the set-up", "application/json", "");
  EndSession(*client);
  EXPECT_THAT(SessionLogs(), HasSubstr("] Log: The environment comes from \"DefaultEnvironment\" in "
                                       "\"databases/ServerSettings.json\", which must name one of its "
                                       "\"Environments\" or be \"_legacy\".\n"));
}

// Requests that carry passwords in every form the dispatcher reads: the session log holds none of
// them, a bundle that nests arrays a million levels deep is refused, and the process goes on.
TEST_F(WebLiveStdio, SecretsInEveryRequestFormStayOutOfTheSessionLogAndDeepBundlesAreRefused) {
  using DudizezAzevoz::URLEncode;
  auto client = Start();
  const auto login = [](const std::string& password) {
    return "&type=login&task=superadmin&username=admin&pass=" + password + "&";
  };
  const auto bundle = [](const std::string& query) { return URLEncode("[\"" + query + "\"]"); };
  const struct {
    const char* name;
    std::string line;
  } rows[] = {
      {"a JSON object", R"({"type":"login","task":"superadmin","username":"admin","pass":"JsonSecret1"})"},
      {"a bundle of an escaped type", "&type=json%2Dbundle&params=" + bundle(login("EscapedTypeSecret2")) + "&"},
      {"a bundle of an escaped params name", "&type=json-bundle&p%61rams=" + bundle(login("EscapedNameSecret3")) + "&"},
      {"a bundle in a bundle",
       "&type=json-bundle&params=" + bundle("type=json-bundle&params=" + bundle(login("NestedSecret4"))) + "&"},
      {"a JSON bundle in a bundle",
       "&type=json-bundle&params=" +
           URLEncode(R"(["{\"type\":\"json-bundle\",\"params\":)"
                     R"([\"\\u0026type=login\\u0026p\\u0061ss=JsonNestedSecret5\"]}"])") +
           "&"},
  };
  for (const auto& row : rows) {
    const ReplyFrame reply = client->Request(row.line);
    EXPECT_THAT(reply.body, testing::StartsWith("{")) << row.name;
  }
  std::string deep;
  for (int i = 0; i < 1000000; ++i) deep += "%5B";
  const ReplyFrame refused = client->Request("&type=json-bundle&params=" + deep + "&");
  EXPECT_THAT(refused.body, testing::MatchesRegex(R"(\{"error":"JSON parsing failed at position [0-9]+: )"
                                                  R"(Values are nested deeper than 1000 levels\."\})"));
  EXPECT_EQ(client->Request("&type=logoff&").body, R"({"data":{}})") << "the process still answers";
  EndSession(*client);
  const std::string logs = SessionLogs();
  for (const char* secret :
       {"JsonSecret1", "EscapedTypeSecret2", "EscapedNameSecret3", "NestedSecret4", "JsonNestedSecret5"})
    EXPECT_THAT(logs, Not(HasSubstr(secret))) << secret;
  // The inner requests were logged, masked, one by one.
  EXPECT_THAT(logs, HasSubstr("Query-Bundled: &type=login&task=superadmin&username=admin&pass=**********&"));
}

// An installation with "superadmin.db" and "authentication.db" made by the database layer, the
// superadministrator's password stored by MakePasswordHash, and the workspace "alice/ws1" with an
// application file of two modules that the application model wrote: "sales", which the
// authentication database lists for organisation 1, and "hr", which it does not.
TEST_F(WebLiveStdioInstallation, ADesignersSessionFromLoginToLogoff) {
  auto client = Start();
  const std::string invalid = R"({"error":"Invalid Session"})";
  const std::string login = "&type=login&task=superadmin&username=root&clientaddress=127.0.0.1&";
  const auto exchange = [&](const TExchange& step) {
    const ReplyFrame reply = client->Request(step.line);
    EXPECT_EQ(WithoutAttrList(reply.body), step.body) << step.name;
    CheckFrame(reply, step.name, "application/json", step.status);
  };
  const TExchange setUp[] = {
      {"a login", login + "pass=" + Password + "&", R"({"data":{"success":true}})", ""},
      {"a login with an escaped letter in the password's name", login + "p%61ss=" + Password + "&",
       R"({"data":{"success":true}})", ""},
      {"a login with another password", login + "pass=wrong&",
       R"({"data":{"success":false,"msg":"!!ERROR_INVALID_LOGIN"}})", ""},
      {"the login again", login + "pass=" + Password + "&", R"({"data":{"success":true}})", ""},
      {"the set-up of the workspace with the designer flag", "&type=.init&workspace=alice/ws1&designer=true&tag=e2e&",
       R"({"data":{"success":true}})", ""},
  };
  for (const TExchange& step : setUp) exchange(step);
  // An attribute as the attribute editor holds it before it is saved: one text over the one record.
  DudizezAzevoz::TAttributeExpression preview(nullptr);
  preview.SetName("Preview");
  preview.FDisplayName = "Preview";
  preview.SetExpression("'x'");
  const std::string previewText = DudizezAzevoz::TableItemToJsonText(preview, DudizezAzevoz::lseSaveFrontEndJson);
  const std::string previewItem = Escaped(previewText);
  // The same item under the name of a class the program does not have.
  std::string unknownText = previewText;
  const std::string expressionType = R"("$type":"AttributeExpression")";
  ASSERT_NE(unknownText.find(expressionType), std::string::npos) << previewText;
  unknownText.replace(unknownText.find(expressionType), expressionType.size(), R"("$type":"AttributePlain")");
  const std::string unknownItem = Escaped(unknownText);
  // The client settings go out raw, with the server's part.
  const ReplyFrame settings = client->Request("&type=resource&path=ApplicationSettings.json&");
  CheckFrame(settings, "the client settings", "application/json", "");
  EXPECT_THAT(settings.body, testing::StartsWith(R"({"fallbackLocale":"nl","_ServerSettings":{)"));
  const TExchange session[] = {
      {"the application list", "&type=applicationlist&",
       R"({"data":[{"OrgAccess":false,"UserAccess":false,"InDatabase":true,"Name":"Sales","Code":"sales",)"
       R"("Config":"apps.lup","Fallback":"","Id":"1","Image":"","Description":"About sales","MoreInformation":""},)"
       R"({"OrgAccess":true,"UserAccess":false,"InDatabase":false,"Name":"People","Code":"hr","Config":"apps.lup",)"
       R"("Fallback":"","Id":"","Image":"","Description":"","MoreInformation":""}]})",
       ""},
      {"an application the session's organisation has no access to", "&type=.configure&app=sales&",
       R"({"error":"Organization has no access to this application."})", ""},
      {"an application of the workspace", "&type=.configure&app=hr&",
       R"({"data":{"code":"hr","name":"People","AllowSaving":true}})", ""},
      // The opened application's own answer: no merge is waiting for its conflicts to be resolved.
      {"a designer request on it", "&type=groupedstore&storeid=conflictslist&", R"({"error":"Object is nullptr"})", ""},
      {"the values of an attribute being edited",
       "&type=lazystore&storeid=AttrUVList&TableId=" + GlobalTableId.ToString() + "&ContextData=" + previewItem +
           "&UseDisplaySettings=false&UseFreqPercentages=false&sort=-frequency&start=0&count=100&",
       R"({"data":{"datatype":0,"data":[["x"],["1"]],"total":1}})", ""},
      {"an item being edited of a class the program does not have",
       "&type=lazystore&storeid=AttrUVList&TableId=" + GlobalTableId.ToString() + "&ContextData=" + unknownItem +
           "&UseDisplaySettings=false&UseFreqPercentages=false&sort=-frequency&start=0&count=100&",
       R"({"error":"Unknown TypeName: AttributePlain, application too new/old?"})", ""},
      {"the node information", "&type=lazystore&storeid=nodeinfo&",
       R"({"error":"Invalid data type."})", ""},
      {"a query store task nothing has", "&type=QueryStore&task=x&",
       R"({"error":"Query store type unknown or incorrect: x"})", ""},
      {"a search without its item", "&type=QueryStore&task=searchboxfilter&value=a&", R"({"error":"Invalid UID."})",
       ""},
      // The other designer types reach their handlers on the opened application and refuse what is missing.
      {"handleMetricContextsTasks without its parameters", "&type=handleMetricContextsTasks&",
       R"({"error":"Table not found: "})", ""},
      {"TreeLookupAttrsList without its parameters", "&type=TreeLookupAttrsList&", R"({"error":"Table not found: "})",
       ""},
      {"MapAttributeList without its parameters", "&type=MapAttributeList&", R"({"error":"Table not found: "})", ""},
      {"editpersistenttable without its parameters", "&type=editpersistenttable&", R"({"error":"Table not found: "})",
       ""},
      {"InsertTableBetween without its parameters", "&type=InsertTableBetween&",
       R"({"error":"Cannot convert '' to bool"})", ""},
      {"ChangeAttributeTable without its parameters", "&type=ChangeAttributeTable&",
       R"({"error":"Change attribute Table: JSON parsing failed at position 0: The document is empty."})", ""},
      {"UpdateAttributeTable without its parameters", "&type=UpdateAttributeTable&", R"({"error":"Invalid UID."})", ""},
      // Where things are used, and the application's issue list.
      {"ShowReferences without a search", "&type=ShowReferences&", R"({"data":[]})", ""},
      {"ShowReferences of a text nothing holds",
       "&type=ShowReferences&data=%7B%22SeparateItemGroups%22%3Atrue%2C%22Active%22%3A%22Text%22%2C"
       "%22FindInWholeExpression%22%3Atrue%2C%22FindInOtherText%22%3Atrue%2C%22SearchText%22%3A%22zqzq%22%2C"
       "%22MatchCase%22%3Afalse%2C%22MatchRegex%22%3Afalse%7D&",
       R"({"data":[]})", ""},
      {"ShowReferences with a malformed search", "&type=ShowReferences&data=%7B&",
       R"({"error":"JSON parsing failed at position 1: Missing a name for object member."})", ""},
      // The designer's stores of attributes and issues come with the scan's answer.
      {"applicationissues QuickScan", "&type=applicationissues&task=QuickScan&",
       R"({"data":{},"stores":{"applicationissues":[]}})", ""},
      {"applicationissues stageScan", "&type=applicationissues&task=stageScan&stage=4&",
       R"({"data":{"stageCount":5},"stores":{"applicationissues":[]}})", ""},
      {"applicationissues with a bad stage", "&type=applicationissues&task=stageScan&stage=5&",
       R"({"error":"Invalid scan stage"})", ""},
      {"a bundle", "&type=json-bundle&params=%5B%22type%3DclearFocusControl%22%2C%22type%3Dlogof%22%5D&",
       R"({"data":[{},{"error":"Unknown request type: logof"}]})", ""},
      {"an unknown type", "&type=LogOff&", R"({"error":"Unknown request type: LogOff"})", ""},
      {"logoff", "&type=logoff&", R"({"data":{}})", ""},
      {"after logoff", "&type=clearFocusControl&", invalid, "410"},
  };
  for (const TExchange& step : session) exchange(step);
  EndSession(*client);
  const std::string logs = SessionLogs();
  EXPECT_THAT(logs, HasSubstr("p%61ss=**********"));
  EXPECT_THAT(logs, Not(HasSubstr(Password)));
}

TEST_F(WebLiveStdioInstallation, AReplayedSessionLogAnswersAsTheLiveRun) {
  const TExchange exchanges[] = {
      {"a seed", "&type=.InitializeUUIDSeed&seed=0123456789abcdef0123456789abcdef&", "", ""},
      {"a list before the set-up", "&type=applicationlist&", "", "410"},
      {"the set-up with the designer flag", "&type=.init&workspace=_none&designer=true&tag=t1&", "", ""},
      {"a workspace without a login", "&type=.init&workspace=alice/ws1&", "", ""},
      {"the client settings", "&type=resource&path=ApplicationSettings.json&", "", ""},
      {"a designer request without a superadmin", "&type=MapAttributeList&", "", ""},
      {"a store without login", "&type=groupedstore&storeid=conflictslist&", "", "410"},
      {"an unknown type", "&type=nothing&", "", ""},
      {"logoff", "&type=logoff&", "", ""},
      {"after logoff", "&type=clearFocusControl&", "", "410"},
  };
  std::vector<std::string> live;
  {
    auto client = Start();
    for (const TExchange& exchange : exchanges) {
      ReplyFrame reply = client->Request(exchange.line);
      CheckFrame(reply, exchange.name, "application/json", exchange.status);
      live.push_back(std::move(reply.body));
    }
    EndSession(*client);
  }
  const std::vector<fs::path> logs = SessionLogFiles();
  ASSERT_EQ(logs.size(), 1u);
  const std::map<std::string, std::string> replies = Replay(logs.front());
  // The first request of the log is the program's own seed at its start, which no client saw.
  ASSERT_EQ(replies.size(), live.size() + 1);
  EXPECT_EQ(replies.at("replaylog-0.txt"), R"({"data":{}})");
  for (size_t i = 0; i < live.size(); ++i) {
    const std::string name = "replaylog-" + std::to_string(i + 1) + ".txt";
    ASSERT_TRUE(replies.contains(name)) << name;
    EXPECT_EQ(replies.at(name), live[i]) << exchanges[i].name;
  }
}

// The installation with a designer's application: "hr" holds the table "Data", read from the
// workspace's "data.csv" on every load, with the text attributes A and B over its columns, the
// expression C that reads B, and four records. A test opens a designer's session on it and sends
// its own rows.
TEST_F(WebLiveStdioDesigner, TheDesignersTreeIsListedRenamedMergedAndDeletedThroughThePipe) {
  auto client = StartDesignerSession();
  const std::string a = AttributeA.ToString();
  const std::string b = AttributeB.ToString();
  const std::string c = AttributeC.ToString();
  const std::string data = DataTable.ToString();
  const std::string store = "&type=groupedstore&storeid=attrlist&";
  const auto items = [](std::initializer_list<std::string> listItems) {
    std::string text;
    for (const std::string& item : listItems) text += (text.empty() ? "" : "%2C") + item;
    return "%5B" + text + "%5D";
  };
  const std::string itemA = ListItem(a, "attribute");
  const std::string itemB = ListItem(b, "attribute");
  const std::string both = items({itemA, itemB});
  const auto request = [&](const std::string& name, const std::string& line) {
    ReplyFrame reply = client->Request(line);
    CheckFrame(reply, name, "application/json", "");
    return reply;
  };
  // The entries the program adds to every application, after each state of the table Data.
  const std::vector<std::string> programItems{
      "/table XMLTagTableDataSource Data " + data,
      "Globals/attribute TableItemLocale TableItemLocale",
      "Globals/attribute TTableItemOverrideDateTime TableItemOverrideDateTime",
      "Globals/attribute AttributeExpression LU_FilterAttr",
      "/table XMLTAgGlobalTable Globals",
  };
  // Once the application was reloaded, its first dashboard was switched to again, which made the active
  // item's system item.
  bool switched = false;
  const auto tree = [&](std::vector<std::string> attributes) {
    attributes.insert(attributes.begin(), {"/extranone  <none>", "Data/attribute AttributeExpression LU_FilterAttr"});
    attributes.insert(attributes.end(), programItems.begin(), programItems.end());
    if (switched)
      attributes.insert(attributes.end() - 1, "Globals/attribute TTableItemActiveDashboardItem TableItemActiveDashboardItem");
    return attributes;
  };

  const ReplyFrame listed = request("the tree", store + "task=getAllList&");
  EXPECT_THAT(TreeLines(listed.body), testing::ElementsAreArray(tree({
                                          "Data/attribute AttributeDataStore A " + a,
                                          "Data/attribute AttributeDataStore B " + b,
                                          "Data/attribute AttributeExpression C " + c,
                                      })))
      << listed.body;
  EXPECT_EQ(JsonRaw(listed.body, {"stores"}), "<missing>") << "reading the tree refreshes nothing";

  // Each refusal changes nothing: the tree afterwards is the same text.
  const std::string repeated = items({itemA, itemB, itemB});
  const std::string confirmed = "&HasConfirmation=true&ChoiceName=" + a + "&ChoiceValue=" + a + "&";
  const TExchange refusals[] = {
      {"a task the tree does not have", store + "task=nothing&",
       R"({"error":"Invalid URL parameters: groupedstore: nothing"})", ""},
      {"a delete of nothing it can delete", store + "task=delete&items=%5B%5D&",
       R"({"error":"Invalid URL parameters: groupedstore: delete"})", ""},
      {"a selection that is no JSON", store + "task=delete&items=%5B&",
       R"({"error":"JSON parsing failed at position 1: Invalid value."})", ""},
      {"a rename of an attribute to a blank name", store + "task=rename&item=" + itemA + "&newname=%20&",
       R"({"error":"The display name can't be empty."})", ""},
      {"a rename of the table to a blank name", store + "task=rename&item=" + ListItem(data, "table") + "&newname=%20&",
       R"({"error":"The new name can't be empty."})", ""},
      {"a merge of one attribute", store + "task=MergeAttributes&items=" + items({itemA}) + "&",
       R"({"error":"No merge target specified, select multiple attributes to merge them."})", ""},
      {"a merge of an attribute and a table",
       store + "task=MergeAttributes&items=" + items({itemA, ListItem(data, "table")}) + "&",
       R"({"error":"Selected item is not an attribute."})", ""},
      {"a confirmed merge with a malformed choice",
       store + "task=MergeAttributes&items=" + both + "&HasConfirmation=true&ChoiceName=12&ChoiceValue=" + a + "&",
       R"({"error":"Invalid UID."})", ""},
      {"a confirmed merge into an attribute outside the selection",
       store + "task=MergeAttributes&items=" + both + "&HasConfirmation=true&ChoiceName=" + c + "&ChoiceValue=" + a +
           "&",
       R"({"error":"Internal error."})", ""},
      {"a new table of no known type", store + "task=newtable&newtype=virtual&",
       R"({"error":"Error: Invalid table type virtual."})", ""},
  };
  for (const TExchange& step : refusals) Exchange(*client, step);
  // Merging B away would leave its second mention pointing at the destroyed attribute.
  const ReplyFrame twice =
      request("a confirmed merge that names B twice", store + "task=MergeAttributes&items=" + repeated + confirmed);
  EXPECT_THAT(twice.body, testing::StartsWith(R"({"error":")"));
  EXPECT_THAT(twice.body, HasSubstr("Assertion failed: A != Attributes.back()."));
  EXPECT_THAT(twice.body, HasSubstr("Infinite loop."));
  EXPECT_EQ(request("the tree after the refusals", store + "task=getAllList&").body, listed.body);

  // The rename answers the unions it left behind (none) and refreshes the names' store.
  const ReplyFrame renamed =
      request("the rename", store + "task=rename&item=" + itemA + "&newname=Code&internalname=Code&");
  EXPECT_THAT(renamed.body, testing::StartsWith(R"({"data":[],"stores":{"uniqueattrnames":[)"));
  EXPECT_EQ(JsonRaw(renamed.body, {"stores", "conflictslist"}), "[]") << renamed.body;
  EXPECT_THAT(FixtureAttrNames(renamed.body), testing::ElementsAre(a + " Code", b + " B", c + " C"));

  // The merge asks first and changes nothing; no committed version knows the attributes.
  Exchange(*client, {"the merge's choices", store + "task=MergeAttributes&items=" + both + "&",
                     R"({"data":{"ChoiceNames":[")" + a + R"(",")" + b + R"("],"ChoiceValues":[")" + a + R"(",")" + b +
                         R"("],"Table":")" + data + R"(","ExistsInUpstream":[]}})",
                     ""});
  const ReplyFrame merged = request("the confirmed merge", store + "task=MergeAttributes&items=" + both + confirmed);
  switched = true;
  EXPECT_THAT(merged.body, testing::StartsWith(R"({"data":{},"stores":{)"));
  EXPECT_THAT(FixtureAttrNames(merged.body), testing::ElementsAre(a + " Code", c + " C"));
  const std::vector<std::string> afterMerge = tree({
      "Data/attribute AttributeDataStore Code " + a,
      "Data/attribute AttributeExpression C " + c,
  });
  const ReplyFrame one = request("the tree after the merge", store + "task=getAllList&");
  EXPECT_THAT(TreeLines(one.body), testing::ElementsAreArray(afterMerge)) << one.body;

  // C now reads the survivor: deleting it leaves its ghost in its place, without a question.
  const std::string deleteA = store + "task=delete&items=" + items({itemA}) + "&";
  const ReplyFrame ghosted = request("the delete of a used attribute", deleteA);
  EXPECT_EQ(JsonRaw(ghosted.body, {"data"}), "null") << ghosted.body;
  EXPECT_THAT(FixtureAttrNames(ghosted.body), testing::ElementsAre(a + " Code", c + " C"));
  const std::vector<std::string> withGhost = tree({
      "Data/attribute AttributeGhost Code " + a,
      "Data/attribute AttributeExpression C " + c,
  });
  EXPECT_THAT(TreeLines(request("the tree with the ghost", store + "task=getAllList&").body),
              testing::ElementsAreArray(withGhost));

  // The used ghost goes only when the designer confirms.
  const ReplyFrame question = request("the delete of the used ghost", deleteA);
  EXPECT_EQ(JsonRaw(question.body, {"data", "AskConfirmation"}), "true") << question.body;
  EXPECT_THAT(JsonText(question.body, {"data", "message"}), testing::StartsWith("!!CONFIRM_ATTR_DELETE:<p>"));
  EXPECT_EQ(JsonText(question.body, {"data", "title"}), "!!CONFIRM_ATTR_DELETE_TITLE:Delete confirmation");
  EXPECT_EQ(JsonText(question.body, {"data", "icon"}), "itWarning");
  EXPECT_EQ(JsonRaw(question.body, {"data", "data"}), R"(["Code"])");
  EXPECT_THAT(TreeLines(request("the tree after the question", store + "task=getAllList&").body),
              testing::ElementsAreArray(withGhost));
  for (const char* confirmation : {"HasConfirmation=no&", "HasConfirmation=1x&"}) {
    const ReplyFrame again = request(confirmation, deleteA + confirmation);
    EXPECT_EQ(JsonRaw(again.body, {"data", "AskConfirmation"}), "true") << confirmation << again.body;
  }
  const ReplyFrame removed = request("the confirmed delete", deleteA + "HasConfirmation=TRUE&");
  EXPECT_EQ(JsonRaw(removed.body, {"data"}), "null") << removed.body;
  EXPECT_THAT(FixtureAttrNames(removed.body), testing::ElementsAre(c + " C"));
  EXPECT_THAT(TreeLines(request("the tree at the end", store + "task=getAllList&").body),
              testing::ElementsAreArray(tree({"Data/attribute AttributeExpression C " + c})));
  EndSession(*client);
}

TEST_F(WebLiveStdioDesigner, AnUploadedDataFileBecomesATableTheDesignerEdits) {
  auto client = StartDesignerSession();
  // A comma-separated export with quoted values: the upload detects its separators.
  const std::string content = "\"Code\",\"Amount\"\r\n\"A, north\",1\r\nB,2\r\n";
  // The client's name tries to leave the data folder; it only names the table.
  const ReplyFrame upload = Upload(*client, "&type=UploadDataFile&", "", "../../evil.csv", content);
  CheckFrame(upload, "the upload", "application/json", "");
  EXPECT_EQ(JsonText(upload.body, {"data", "name"}), "evil") << upload.body;
  EXPECT_EQ(JsonText(upload.body, {"data", "type"}), "table") << upload.body;
  EXPECT_EQ(JsonText(upload.body, {"data", "subtype"}), "XMLTagTableDataSource") << upload.body;
  EXPECT_NE(JsonText(upload.body, {"stores"}), "<missing>") << "a new table refreshes the settings' stores";
  const std::string table = JsonText(upload.body, {"data", "itemid"});
  ASSERT_EQ(table.size(), 32u) << upload.body;

  const ReplyFrame read = client->Request("&type=GetSerializableInfo&item=" + ListItem(table, "table") + "&");
  CheckFrame(read, "the new table's object", "application/json", "");
  EXPECT_EQ(JsonText(read.body, {"data", "Name"}), "evil") << read.body;
  EXPECT_EQ(JsonText(read.body, {"data", "$type"}), "XMLTagTableDataSource") << read.body;

  // The file lies under the application's data folder with a name the server chose.
  std::vector<fs::path> stored;
  for (const auto& entry : fs::recursive_directory_iterator(Root))
    if (entry.is_regular_file() && entry.path().parent_path().filename() == "uploads") stored.push_back(entry.path());
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_THAT(stored[0].string(),
              testing::MatchesRegex(".*/datax/.*/_designer/alice/ws1/hr/uploads/[0-9A-F]{32}\\.csv"));
  EXPECT_EQ(FileText(stored[0]), content);
  EXPECT_EQ(JsonText(read.body, {"data", "DataSource", "LumoraTextReaderParameters", "SourceFilename"}),
            "uploads/" + stored[0].filename().string());
  const auto setting = [&](const char* key) {
    return JsonText(read.body, {"data", "DataSource", "LumoraTextReaderParameters", key});
  };
  EXPECT_EQ(setting("Delimiter"), "44") << read.body;
  EXPECT_EQ(setting("QuoteChar"), "34") << read.body;
  EXPECT_EQ(setting("EscapeChar"), "0") << read.body;
  EXPECT_EQ(setting("Encoding"), "1") << read.body;
  EXPECT_EQ(setting("FirstRowContainsHeader"), "True") << read.body;
  for (const auto& entry : fs::recursive_directory_iterator(Root))
    EXPECT_NE(entry.path().filename(), "evil.csv") << entry.path();

  // The reload reads the stored file and makes the attributes of its columns.
  const ReplyFrame reload = client->Request("&type=ReloadData&item=" + ListItem(table, "table") + "&");
  CheckFrame(reload, "the reload", "application/json", "");
  EXPECT_EQ(JsonText(reload.body, {"data", "Name"}), "evil") << reload.body;
  EXPECT_EQ(JsonText(reload.body, {"stores"}), "<not a text>") << "the new attributes refresh the stores";
  EXPECT_THAT(reload.body, HasSubstr(R"("name":"Amount"})"));
  EXPECT_THAT(reload.body, HasSubstr(R"("name":"Code"})"));

  const TExchange refusals[] = {
      {"an upload without a file", "&type=UploadDataFile&", R"({"error":"The request carries no file."})", ""},
      {"an item that names nothing", "&type=GetSerializableInfo&item=" + ListItem(std::string(32, '9'), "table") + "&",
       R"({"error":"The item has no editable object."})", ""},
      {"an item with a malformed UID", "&type=GetSerializableInfo&item=" + ListItem("12", "table") + "&",
       R"({"error":"Invalid UID."})", ""},
      {"a reload of an item without a table", "&type=ReloadData&item=" + ListItem(std::string(32, '9'), "table") + "&",
       R"({"error":"The item has no table."})", ""},
  };
  for (const TExchange& step : refusals) {
    if (step.line.starts_with("&type=UploadDataFile")) {
      const ReplyFrame reply = Upload(
          *client, step.line, "Content-Disposition: form-data; name=\"x\"\r\n\r\n1\r\n--LumoraTestBoundary", "", "");
      EXPECT_EQ(reply.body, step.body) << step.name;
      CheckFrame(reply, step.name, "application/json", step.status);
    } else {
      Exchange(*client, step);
    }
  }
  EndSession(*client);
}

// The designer's session keeps a table's load error with the table: the reload answers that it failed,
// and the session goes on with the table.
TEST_F(WebLiveStdioDesigner, AReloadWhoseFileIsGoneAnswersThatItFailed) {
  auto client = StartDesignerSession();
  const std::string item = ListItem(DataTable.ToString(), "table");
  fs::remove(Root / "workspaces" / "alice" / "ws1" / "data.csv");
  const ReplyFrame reload = client->Request("&type=ReloadData&item=" + item + "&");
  CheckFrame(reload, "the reload without its file", "application/json", "");
  EXPECT_EQ(JsonText(reload.body, {"error"}), "<missing>") << reload.body;
  EXPECT_EQ(JsonRaw(reload.body, {"data", "success"}), "false") << reload.body;
  EXPECT_EQ(JsonRaw(reload.body, {"data", "datacount"}), "0") << reload.body;
  const ReplyFrame read = client->Request("&type=GetSerializableInfo&item=" + item + "&");
  EXPECT_EQ(JsonText(read.body, {"data", "Name"}), "Data") << read.body;
  EndSession(*client);
}

// "hr" names its attribute A as the extra information: every reply of the open application carries
// A's first value, a failed one too.
class WebLiveStdioExtraInfo : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    application.Settings.ExtraInfoAttr = DudizezAzevoz::TTableItemRef{AttributeA, "A"};
  }
};

TEST_F(WebLiveStdioExtraInfo, EveryReplyCarriesTheApplicationsExtraInformation) {
  auto client = Start();
  Exchange(*client, SuperAdminLogin());
  Exchange(*client, {"the set-up", "&type=.init&workspace=alice/ws1&designer=true&tag=e2e&",
                     R"({"data":{"success":true}})", ""});
  const ReplyFrame opened = client->Request("&type=.configure&app=hr&");
  CheckFrame(opened, "the opening", "application/json", "");
  EXPECT_EQ(opened.body, R"({"data":{"code":"hr","name":"People","AllowSaving":true},"ApplicationExtraInfo":"x"})");
  const ReplyFrame next = client->Request("&type=clearFocusControl&");
  EXPECT_EQ(next.body, R"({"data":{},"ApplicationExtraInfo":"x"})");
  EndSession(*client);
}

// The object of a GetSerializableInfo reply as the text that SetSerializableInfo takes back.
std::string EditableObject(const std::string& body) {
  std::string object = body.substr(std::string(R"({"data":)").size());
  object.resize(object.rfind('}'));
  return object;
}

TEST_F(WebLiveStdioDesigner, ATablesObjectIsWrittenBackAsTheDesignerEditedIt) {
  auto client = StartDesignerSession();
  const std::string item = ListItem(DataTable.ToString(), "table");
  const ReplyFrame read = client->Request("&type=GetSerializableInfo&item=" + item + "&");
  CheckFrame(read, "the table's object", "application/json", "");
  EXPECT_EQ(JsonText(read.body, {"data", "Name"}), "Data") << read.body;
  EXPECT_EQ(JsonText(read.body, {"data", "DisplayName"}), "") << read.body;
  std::string object = EditableObject(read.body);
  const size_t at = object.find(R"("DisplayName":"")");
  ASSERT_NE(at, std::string::npos) << object;
  object.replace(at, std::string(R"("DisplayName":"")").size(), R"("DisplayName":"Sales data")");
  const ReplyFrame write =
      client->Request("&type=SetSerializableInfo&item=" + item + "&data=" + DudizezAzevoz::URLEncode(object) + "&");
  CheckFrame(write, "the write", "application/json", "");
  EXPECT_EQ(JsonText(write.body, {"data"}), "<not a text>") << write.body;
  EXPECT_THAT(write.body, testing::StartsWith(R"({"data":[],"stores":{)"));
  const ReplyFrame again = client->Request("&type=GetSerializableInfo&item=" + item + "&");
  EXPECT_EQ(JsonText(again.body, {"data", "DisplayName"}), "Sales data") << again.body;
  EXPECT_EQ(JsonText(again.body, {"data", "Name"}), "Data") << again.body;
  EndSession(*client);
}

// An attribute's object sent back under another registered class becomes an item of that class in its
// place; an unknown class leaves the attribute as it was.
TEST_F(WebLiveStdioDesigner, AnAttributesObjectOfAnotherClassReplacesTheAttribute) {
  auto client = StartDesignerSession();
  const std::string item = ListItem(AttributeC.ToString(), "attribute");
  const ReplyFrame read = AskJson(*client, "the attribute's object", "&type=GetSerializableInfo&item=" + item + "&");
  EXPECT_EQ(JsonText(read.body, {"data", "$type"}), "AttributeExpression") << read.body;
  std::string object = EditableObject(read.body);
  const std::string stored = R"("$type":"AttributeExpression")";
  const size_t at = object.find(stored);
  ASSERT_NE(at, std::string::npos) << object;
  const auto write = [&](const std::string& type) {
    std::string edited = object;
    edited.replace(at, stored.size(), R"("$type":")" + type + R"(")");
    return client->Request("&type=SetSerializableInfo&item=" + item + "&data=" + DudizezAzevoz::URLEncode(edited) +
                           "&");
  };
  const ReplyFrame unknown = write("AttributeNoSuchKind");
  CheckFrame(unknown, "an unknown class", "application/json", "");
  EXPECT_EQ(JsonText(unknown.body, {"error"}), "Unknown TypeName: AttributeNoSuchKind, application too new/old?")
      << unknown.body;
  const ReplyFrame kept = client->Request("&type=GetSerializableInfo&item=" + item + "&");
  EXPECT_EQ(JsonText(kept.body, {"data", "$type"}), "AttributeExpression") << kept.body;
  const ReplyFrame changed = write("AttributeTree");
  CheckFrame(changed, "the class change", "application/json", "");
  EXPECT_THAT(changed.body, testing::StartsWith(R"({"data":[])")) << changed.body;
  const ReplyFrame again = client->Request("&type=GetSerializableInfo&item=" + item + "&");
  EXPECT_EQ(JsonText(again.body, {"data", "$type"}), "AttributeTree") << again.body;
  EXPECT_EQ(JsonText(again.body, {"data", "Name"}), "C") << again.body;
  EndSession(*client);
}

// The designer's session of WebLiveStdioDesigner with an expression of the global table that names the
// application's first dashboard, so that deleting it asks first.
class WebLiveStdioNavigation : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    const TUID first = application.NavInfo().FDashboards.front()->FUID;
    auto expression = std::make_unique<TAttributeExpression>(nullptr);
    expression->SetName("ShowsFirst");
    expression->SetExpression(
        "activate(\x1b"
        "D" +
        first.ToString() +
        "\x1b"
        "D)");
    application.MultiDataSet().GetGlobalTable()->AddAttribute(std::move(expression), false, false);
  }

  // The text of a member that is a text, or of the "key" of an application string.
  static std::string NameOf(const rapidjson::Value& entry) {
    if (!entry.HasMember("name")) return "";
    const rapidjson::Value& name = entry["name"];
    if (name.IsString()) return name.GetString();
    return name.IsObject() && name.HasMember("key") ? name["key"].GetString() : "";
  }
  static std::string TextOf(const rapidjson::Value& entry, const char* member) {
    return entry.HasMember(member) && entry[member].IsString() ? entry[member].GetString() : "";
  }
  // The navigation list of a "getAllList" reply, one line per entry in its order: the parent's name,
  // the type and the name, and " hidden" or " disabled" where they hold.
  static std::vector<std::string> NavLines(const std::string& reply) {
    rapidjson::Document document;
    document.Parse(reply.c_str(), reply.size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("data") || !document["data"].IsArray())
      return {"<no list>"};
    std::map<std::string, std::string> names;
    for (const rapidjson::Value& entry : document["data"].GetArray())
      if (entry["nodeid"].IsString()) names[entry["nodeid"].GetString()] = NameOf(entry);
    std::vector<std::string> lines;
    for (const rapidjson::Value& entry : document["data"].GetArray()) {
      const std::string parent = TextOf(entry, "parentid");
      std::string line = (names.contains(parent) ? names.at(parent) : std::string()) + "/" + TextOf(entry, "type") +
                         " " + NameOf(entry);
      if (entry.HasMember("isvisible") && !entry["isvisible"].GetBool()) line += " hidden";
      if (entry.HasMember("enabled") && !entry["enabled"].GetBool()) line += " disabled";
      lines.push_back(line);
    }
    return lines;
  }
  // The URL-escaped list item of the last entry of the list with that name.
  static std::string NodeItem(const std::string& reply, const std::string& name) {
    rapidjson::Document document;
    document.Parse(reply.c_str(), reply.size());
    std::string item = "<none>";
    if (document.HasParseError() || !document.IsObject() || !document["data"].IsArray()) return item;
    for (const rapidjson::Value& entry : document["data"].GetArray()) {
      if (NameOf(entry) != name || !entry["nodeid"].IsString()) continue;
      const std::string type = TextOf(entry, "type") == "niDashboard" ? "niDashboard" : "navinfogroup";
      item = Escaped(R"({"nodeid":")" + TextOf(entry, "nodeid") + R"(","parentid":")" + TextOf(entry, "parentid") +
                     R"(","itemid":")" + TextOf(entry, "itemid") + R"(","type":")" + type + R"("})");
    }
    return item;
  }
};

TEST_F(WebLiveStdioNavigation, TheDesignerEditsTheNavigationAndTheFilterBarsThroughThePipe) {
  auto client = StartDesignerSession();
  const std::string store = "&type=groupedstore&storeid=navlist&";
  const auto request = [&](const std::string& name, const std::string& line) {
    ReplyFrame reply = client->Request(line);
    CheckFrame(reply, name, "application/json", "");
    return reply;
  };
  const auto list = [&](const std::string& name) { return request(name, store + "task=getAllList&").body; };

  const std::string first = list("the navigation");
  EXPECT_THAT(NavLines(first),
              testing::ElementsAre("/extranone <none>", "/niDashboardMenu New menu", "New menu/niDashboardTab New tab",
                                   "New tab/niDashboard New dashboard"))
      << first;
  EXPECT_EQ(JsonRaw(first, {"stores"}), "<missing>") << "reading the list refreshes nothing";

  // A menu, a tab in it and a dashboard in that tab on the global table.
  EXPECT_EQ(JsonRaw(request("a new menu", store + "task=new&newtype=niDashboardMenu&").body, {"data"}), "null");
  const std::string withMenu = list("the list with the new menu");
  EXPECT_EQ(JsonRaw(request("a new tab",
                            store + "task=new&newtype=niDashboardTab&parent=" + NodeItem(withMenu, "New menu") + "&")
                        .body,
                    {"data"}),
            "null");
  const std::string withTab = list("the list with the new tab");
  const ReplyFrame dashboard =
      request("a new dashboard", store + "task=new&newtype=niDashboard&parent=" + NodeItem(withTab, "New tab") +
                                     "&info=" + GlobalTableId.ToString() + "&");
  EXPECT_EQ(JsonRaw(dashboard.body, {"data"}), "null") << dashboard.body;
  EXPECT_NE(JsonRaw(dashboard.body, {"stores", "uniqueattrnames"}), "<missing>") << "the settings changed";
  const std::string withDashboard = list("the list with the new dashboard");
  EXPECT_THAT(NavLines(withDashboard),
              testing::ElementsAre("/extranone <none>", "/niDashboardMenu New menu", "New menu/niDashboardTab New tab",
                                   "New tab/niDashboard New dashboard", "/niDashboardMenu New menu",
                                   "New menu/niDashboardTab New tab", "New tab/niDashboard New dashboard"))
      << withDashboard;

  EXPECT_EQ(JsonRaw(request("the rename",
                            store + "task=rename&item=" + NodeItem(withDashboard, "New dashboard") + "&newname=Sales&")
                        .body,
                    {"data"}),
            "[]");
  const std::string renamed = list("the list after the rename");
  const ReplyFrame duplicated =
      request("the duplicate", store + "task=duplicate&items=%5B" + NodeItem(renamed, "Sales") + "%5D&");
  const std::string copies = JsonRaw(duplicated.body, {"data", "DuplicatedItems"});
  EXPECT_THAT(copies, testing::StartsWith(R"([{"nodeid":")")) << duplicated.body;
  EXPECT_THAT(copies, HasSubstr(R"("type":"niDashboard"}])"));
  const std::string withCopy = list("the list with the copy");
  EXPECT_EQ(JsonRaw(request("the copy's rename",
                            store + "task=rename&item=" + NodeItem(withCopy, "Sales") + "&newname=Costs&")
                        .body,
                    {"data"}),
            "[]");
  const std::string named = list("the list with the copy named");

  // The first dashboard is named by an expression: the deletion asks first and changes nothing.
  const std::string deleteFirst = store + "task=delete&items=%5B" + NodeItem(named, "New dashboard") + "%5D&";
  const ReplyFrame question = request("the unconfirmed delete", deleteFirst);
  EXPECT_EQ(JsonRaw(question.body, {"data", "AskConfirmation"}), "true") << question.body;
  EXPECT_EQ(JsonText(question.body, {"data", "title"}), "!!CONFIRM_DB_DELETE_TITLE:Delete confirmation");
  EXPECT_EQ(JsonText(question.body, {"data", "icon"}), "itQuestion");
  EXPECT_EQ(JsonRaw(question.body, {"data", "data"}), R"x(["New menu/New tab/New dashboard (New_dashboard)"])x");
  EXPECT_EQ(list("the list after the question"), named);
  const ReplyFrame deleted = request("the confirmed delete", deleteFirst + "HasConfirmation=true&");
  EXPECT_EQ(JsonRaw(deleted.body, {"data"}), "null") << deleted.body;
  const std::string afterDelete = list("the list after the delete");
  EXPECT_THAT(NavLines(afterDelete),
              testing::ElementsAre("/extranone <none>", "/niDashboardMenu New menu", "New menu/niDashboardTab New tab",
                                   "New tab/niDashboard Sales", "New tab/niDashboard Costs"))
      << afterDelete;

  // A drop before a dashboard of the same tab moves the copy first.
  const ReplyFrame dropped = request("the drop", store + "task=DragBefore&sourceObj=" + NodeItem(afterDelete, "Costs") +
                                                     "&targetObj=" + NodeItem(afterDelete, "Sales") + "&");
  EXPECT_EQ(JsonRaw(dropped.body, {"data"}), "null") << dropped.body;
  const std::string afterDrop = list("the list after the drop");
  EXPECT_THAT(NavLines(afterDrop),
              testing::ElementsAre("/extranone <none>", "/niDashboardMenu New menu", "New menu/niDashboardTab New tab",
                                   "New tab/niDashboard Costs", "New tab/niDashboard Sales"))
      << afterDrop;

  // The copy is the active dashboard: the filter stores answer for it. An attribute is no control, so
  // the drags place nothing; the toggle takes any item, and the default element has no filters to switch.
  const std::string attribute = ListItem(AttributeA.ToString(), "attribute");
  const std::string filters = "&type=groupedstore&storeid=filterslist&";
  for (const char* task : {"Drag", "DragBefore"}) {
    const ReplyFrame drag =
        request(task, filters + "task=" + task + "&sourceObj=" + attribute + "&sourceStoreid=attrlist&");
    EXPECT_EQ(JsonRaw(drag.body, {"data"}), "[]") << task << drag.body;
  }
  const ReplyFrame toggled = request(
      "the toggle of an attribute on the default element",
      "&type=groupedstore&storeid=headerfilterslist&task=ToggleFiltersView&activeitemid=&filter=" + attribute + "&");
  EXPECT_EQ(JsonRaw(toggled.body, {"data"}), "[]") << toggled.body;
  const ReplyFrame removed = request("the delete of a filter", filters + "task=delete&filter=" + attribute + "&");
  EXPECT_EQ(JsonRaw(removed.body, {"data"}), "[]") << removed.body;

  // Each refusal leaves the list as it was.
  const TExchange refusals[] = {
      {"a task the navigation does not have", store + "task=nothing&",
       R"({"error":"Invalid URL parameters: groupedstore: nothing"})", ""},
      {"a selection that is no JSON", store + "task=delete&items=%5B&",
       R"({"error":"JSON parsing failed at position 1: Invalid value."})", ""},
  };
  for (const TExchange& step : refusals) Exchange(*client, step);
  // A drag the navigation refuses moves nothing, yet counts as a change of the settings.
  const ReplyFrame refusedDrag =
      request("a tab dropped after a dashboard inside it", store + "task=DragAfter&sourceObj=" +
                                                               NodeItem(afterDrop, "New tab") + "&targetObj=" +
                                                               NodeItem(afterDrop, "Sales") + "&");
  EXPECT_EQ(JsonRaw(refusedDrag.body, {"data"}), "[]") << refusedDrag.body;
  EXPECT_NE(JsonRaw(refusedDrag.body, {"stores", "navlist"}), "<missing>") << refusedDrag.body;
  EXPECT_EQ(list("the list at the end"), afterDrop);
  // A new dashboard is made before its table is read: without one the request fails and the dashboard
  // stays.
  Exchange(*client, {"a new dashboard without a table", store + "task=new&newtype=niDashboard&",
                     R"({"error":"Object is nullptr"})", ""});
  const auto dashboards = [](const std::string& reply) {
    size_t count = 0;
    for (size_t at = reply.find(R"("type":"niDashboard")"); at != std::string::npos;
         at = reply.find(R"("type":"niDashboard")", at + 1))
      ++count;
    return count;
  };
  EXPECT_EQ(dashboards(list("the list with the dashboard that stayed")), dashboards(afterDrop) + 1);
  EndSession(*client);
}

// The designer's application with a list box on the attribute A of "Data" (values x, y, x, z) in the
// mode Mode, unless a fixture says otherwise the one that shows every value as available.
class WebLiveStdioListBox : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    AddControl<TFilterListBox>(data, Box, "Letters", "Letters", TTableItemRef{{AttributeA, "A"}},
                               [this](TFilterListBox& box) { box.FUnavailableHidden = Mode; });
  }
  std::string Line(const std::string& value) const {
    return "&type=dofilter&dofilter=" + Box.ToString() + "&value=" + DudizezAzevoz::URLEncode(value) + "&";
  }

  const DudizezAzevoz::TUID Box{0xDA7A, 0xF};
  DudizezAzevoz::TUnavailableHidden Mode = DudizezAzevoz::uhShowAll;
};

// The viewer sends positions of its list; a list that does not convert is refused and selects
// nothing, so the next request still sees the earlier selection.
TEST_F(WebLiveStdioListBox, TheViewersFilterRequestSelectsByPositions) {
  auto client = StartDesignerSession();
  const auto filter = [&](const char* name, const std::string& value) {
    const ReplyFrame reply = client->Request(Line(value));
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  const std::string first = filter("nothing selected", "x");
  EXPECT_EQ(JsonRaw(first, {"data", "filter", "values"}), R"(["x","y","z"])");
  EXPECT_EQ(JsonRaw(first, {"data", "filter", "selected"}), "[0,0,0]");
  EXPECT_EQ(JsonText(first, {"data", "filter", "type"}), "listbox");
  EXPECT_EQ(JsonRaw(filter("two positions", "x,2,0"), {"data", "filter", "selected"}), "[1,0,1]");
  EXPECT_EQ(filter("a position that is no number", "x,1,a"), R"({"error":"Cannot convert 'a' to int32"})");
  EXPECT_EQ(filter("a negative position", "x,-1"), R"({"error":"Cannot convert '' to int32"})");
  const std::string unknown = client->Request("&type=dofilter&dofilter=12x&value=x&").body;
  EXPECT_EQ(unknown, R"({"error":"Invalid UID."})");
  // Every position of the list at once, however wide the range.
  EXPECT_EQ(JsonRaw(filter("the widest range", "x,0-2147483647"), {"data", "filter", "selected"}), "[1,1,1]");
  EndSession(*client);
  // One line per applied request: the refused ones changed nothing.
  const std::vector<fs::path> files = SessionLogFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string logs = FileText(files.front());
  const std::string head = "Info: SetFilterValue: &filtername=" + Escaped(Box.ToString()) + "&displayname=Letters";
  EXPECT_THAT(logs, HasSubstr(head + "&selcount=0&newvalue="));
  EXPECT_THAT(logs, HasSubstr(head + "&selcount=2&newvalue=x,z"));
  EXPECT_THAT(logs, HasSubstr(head + "&selcount=3&newvalue=x,y,z"));
  size_t lines = 0;
  for (size_t at = logs.find(head); at != std::string::npos; at = logs.find(head, at + 1)) ++lines;
  EXPECT_EQ(lines, 3u);
}

// The list box in the mode that grays unavailable values, and a dashboard with a chart on "Data" whose
// bars are empty.
class WebLiveStdioGrayListBox : public WebLiveStdioListBox {
 protected:
  WebLiveStdioGrayListBox() { Mode = DudizezAzevoz::uhGrayUnavailable; }
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioListBox::AddToApplication(application, workspace);
    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "Board", Board);
    auto chart = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    chart->FView->Settings.TableName.UID = DataTable;
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
  }
  // The JSON text of the member of the first control of the right pane in the reply's data.
  static std::string RightPaneBox(const std::string& body, const char* member) {
    rapidjson::Document document;
    document.Parse(body.c_str(), body.size());
    if (document.HasParseError() || !document.HasMember("data") || !document["data"].HasMember("right") ||
        !document["data"]["right"].IsArray() || document["data"]["right"].Empty())
      return "<no right pane>";
    const rapidjson::Value& box = document["data"]["right"][0];
    if (!box.HasMember(member)) return "<missing>";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    box[member].Accept(writer);
    return buffer.GetString();
  }

  const DudizezAzevoz::TUID Board{0xDA7A, 0xB0};
};

// A list box on no dashboard has no item to gray its values by: it lists the values of the data, and
// a click selects by positions in that list; positions beyond it select nothing.
TEST_F(WebLiveStdioGrayListBox, AListBoxOnNoDashboardSelectsByItsValues) {
  auto client = StartDesignerSession();
  const auto filter = [&](const char* name, const std::string& value) {
    const ReplyFrame reply = client->Request(Line(value));
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  const std::string clicked = filter("two positions", "x,2,0");
  EXPECT_EQ(JsonRaw(clicked, {"data", "filter", "values"}), R"(["x","y","z"])") << clicked;
  EXPECT_EQ(JsonRaw(clicked, {"data", "filter", "selected"}), "[1,0,1]");
  EXPECT_EQ(JsonRaw(filter("a position beyond the list", "x,3"), {"data", "filter", "selected"}), "[0,0,0]");
  EndSession(*client);
}

// A list box put on the bar of the shown dashboard lists its values in the very next filter panes.
TEST_F(WebLiveStdioGrayListBox, AListBoxPutOnTheBarShowsItsValuesAtOnce) {
  auto client = StartDesignerSession();
  const ReplyFrame shown = AskJson(*client, "the board", "&type=changeDashboard&dashboard=" + Board.ToString() + "&");
  EXPECT_EQ(JsonText(shown.body, {"dashboardid"}), Board.ToString()) << shown.body;
  AskJson(*client, "the box onto the bar",
          "&type=groupedstore&storeid=filterslist&task=Drag&sourceObj=" + ListItem(Box.ToString(), "attribute") +
              "&sourceStoreid=attrlist&");
  const ReplyFrame panes = AskJson(*client, "the filter panes", "&type=GetFilterInfo&dashboardItemId=&");
  EXPECT_EQ(RightPaneBox(panes.body, "itemid"), "\"" + Box.ToString() + "\"") << panes.body;
  EXPECT_EQ(RightPaneBox(panes.body, "values"), R"(["x","y","z"])") << panes.body;
  EndSession(*client);
}

// The installation's application file released to the environment "prod", whose instance "i1" of
// the organisation "org" serves it to the end user "user" of that organisation: an end user's
// session, which has no developer rights, on "sales", which the organisation may open.
// Without an active dashboard the filter stores answer nothing, whatever the task; the element that a
// request names is read before its handler runs.
TEST_F(WebLiveStdioDesigner, TheFilterStoresAndTheActiveElementThroughThePipe) {
  auto client = StartDesignerSession();
  const std::string attribute = ListItem(AttributeA.ToString(), "attribute");
  const TExchange steps[] = {
      {"a drag onto the dashboard's bar",
       "&type=groupedstore&storeid=filterslist&task=Drag&sourceObj=" + attribute + "&sourceStoreid=attrlist&",
       R"({"data":[]})", ""},
      {"a task of no filter store", "&type=groupedstore&storeid=headerfilterslist&task=nothing&", R"({"data":[]})", ""},
      {"the default element", "&type=groupedstore&storeid=filterslist&task=delete&activeitemid=&", R"({"data":[]})",
       ""},
      {"an element that is no UID", "&type=groupedstore&storeid=filterslist&task=delete&activeitemid=12x&",
       R"({"error":"Invalid UID."})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EndSession(*client);
}

class WebLiveStdioEndUser : public WebLiveStdioInstallation {
 protected:
  static constexpr const char* UserPassword = "c0rrect-h0rse";

  void SetUp() override {
    WebLiveStdioInstallation::SetUp();
    ReleaseToProduction({"org"});
    const auto [hash, salt] = DudizezAzevoz::MakePasswordHash(UserPassword, "0");
    lu_test::WriteAuthenticationDatabase(
        (Root / "databases" / "authentication.db").string(),
        "insert into organization (id, code, name, dataCheck, active) values (1, 'org', 'Org', 'o', 1);"
        "insert into user (id, organizationID, login, name, passHash, passSalt, active) "
        "values (1, 1, 'user', 'User', '" +
            hash + "', '" + salt + "', 1);" + lu_test::AccessibleProjectRow(1, "sales", "apps.lup"));
  }
};

TEST_F(WebLiveStdioEndUser, AnEndUsersSessionGetsNoDesignerStore) {
  auto client = Start();
  const std::string unauthorized = R"({"error":"Unauthorized designer groupedstore query."})";
  const TExchange steps[] = {
      {"the set-up of the instance", "&type=.init&environment=prod&instance=i1&orgcode=org&tag=e2e&",
       R"({"data":{"success":true}})", ""},
      {"the end user's login",
       "&type=login&task=enduser&orgcode=org&login=user&pass=" + std::string(UserPassword) +
           "&clientaddress=127.0.0.1&",
       R"({"data":{"success":true}})", ""},
      {"the application", "&type=.configure&app=sales&",
       R"({"data":{"code":"sales","name":"Name of sales","AllowSaving":false}})", ""},
      {"the table tree", "&type=groupedstore&storeid=attrlist&task=getAllList&", unauthorized, ""},
      {"a task on the table tree",
       "&type=groupedstore&storeid=attrlist&task=delete&items=%5B%7B%22itemid%22%3A%22" + GlobalTableId.ToString() +
           "%22%2C%22type%22%3A%22table%22%7D%5D&HasConfirmation=true&",
       unauthorized, ""},
      // The favourites pass the rights check and reach their own tasks.
      {"the favourites", "&type=groupedstore&storeid=favorites&",
       R"({"error":"Invalid url parameters: groupedstore: "})", ""},
      // The selection is read before the task is looked at.
      {"an unknown favourite task with a malformed selection", "&type=groupedstore&storeid=favorites&FavType=nope&items=%5B&",
       R"({"error":"JSON parsing failed at position 1: Invalid value."})", ""},
      {"an unknown favourite task", "&type=groupedstore&storeid=favorites&FavType=nope&items=%5B%5D&",
       R"({"error":"Invalid url parameters: groupedstore: nope"})", ""},
      {"another task on the navigation tree", "&type=groupedstore&storeid=navlist&task=delete&", unauthorized, ""},
      {"the values of an attribute", "&type=lazystore&storeid=AttrUVList&", unauthorized, ""},
      {"the merge conflicts", "&type=groupedstore&storeid=conflictslist&", unauthorized, ""},
      {"a task on the dashboard's filter bars", "&type=groupedstore&storeid=filterslist&task=delete&", unauthorized,
       ""},
      {"a task on an item's filter bar", "&type=groupedstore&storeid=headerfilterslist&task=ToggleFiltersView&",
       unauthorized, ""},
  };
  for (const TExchange& step : steps) {
    const ReplyFrame reply = client->Request(step.line);
    EXPECT_EQ(reply.body, step.body) << step.name;
    CheckFrame(reply, step.name, "application/json", step.status);
  }
  // The viewer's menu bar is the one navigation task an end user may ask for.
  const ReplyFrame navigation = client->Request("&type=groupedstore&storeid=navlist&task=getAllList&");
  CheckFrame(navigation, "the navigation list", "application/json", "");
  EXPECT_THAT(navigation.body, testing::StartsWith(R"({"data":[{"nodeid":0,"parentid":"-1","name":"<none>",)"));
  EXPECT_THAT(navigation.body, HasSubstr(R"("type":"niDashboard","isvisible":true})"));
  EndSession(*client);
}

// Beside "org", the inactive organisation "off" and the default organisation (empty code), each with
// one active user; the instance "i1" also for "off" and once without an organisation folder.
class WebLiveStdioEndUserOrganisations : public WebLiveStdioEndUser {
 protected:
  void SetUp() override {
    WebLiveStdioEndUser::SetUp();
    const fs::path instances = Root / "datax" / "_instances" / "prod";
    for (const fs::path& copy : {instances / "off" / "i1", instances / "i1"}) {
      fs::create_directories(copy);
      fs::copy(instances / "org" / "i1", copy, fs::copy_options::recursive);
    }
    const auto [hash, salt] = DudizezAzevoz::MakePasswordHash(UserPassword, "0");
    std::string users;
    for (const char* row : {"1, 1, 'user'", "2, 2, 'dan'", "3, 3, 'eve'"})
      users += "insert into user (id, organizationID, login, name, passHash, passSalt, active) values (" +
               std::string(row) + ", 'Someone', '" + hash + "', '" + salt + "', 1);";
    lu_test::WriteAuthenticationDatabase(
        (Root / "databases" / "authentication.db").string(),
        "insert into organization (id, code, name, dataCheck, active) values (1, 'org', 'Org', 'o', 1);"
        "insert into organization (id, code, name, dataCheck, active) values (2, 'off', 'Off', 'f', 0);"
        "insert into organization (id, code, name, dataCheck, active) values (3, '', 'Default', 'd', 1);" +
            users + lu_test::AccessibleProjectRow(1, "sales", "apps.lup"));
  }
};

// An inactive organisation's users are refused as inactive users are; a tab that selects an instance
// without "orgcode" admits the users of the session's own organisation, the default one, only.
TEST_F(WebLiveStdioEndUserOrganisations, LoginsAreCheckedAgainstTheOrganisationAndTheInstance) {
  const std::string refused = R"({"data":{"success":false,"msg":")";
  const struct {
    const char* name;
    std::string tab;
    std::string orgcode, login;
    std::string reply;
  } cases[] = {
      {"an active user of an inactive organisation", "orgcode=off&", "off", "dan",
       refused + R"(!!ERROR_USER_INACTIVE"}})"},
      {"an organisation's own instance", "orgcode=org&", "org", "user", R"({"data":{"success":true}})"},
      {"another organisation on an instance without orgcode", "", "org", "user",
       refused + R"(!!ERROR_NO_ACCESS"}})"},
      {"the default organisation on an instance without orgcode", "", "", "eve", R"({"data":{"success":true}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto client = Start();
    Exchange(*client, {"the set-up", "&type=.init&environment=prod&instance=i1&" + c.tab + "tag=e2e&",
                       R"({"data":{"success":true}})", ""});
    Exchange(*client, {"the login",
                       "&type=login&task=enduser&orgcode=" + c.orgcode + "&login=" + c.login +
                           "&pass=" + std::string(UserPassword) + "&clientaddress=127.0.0.1&",
                       c.reply, ""});
    EndSession(*client);
  }
}

// The designer's session of WebLiveStdioDesigner with an action of the global table that holds two
// steps of kinds the program knows only by name.
class WebLiveStdioAction : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    auto action = std::make_unique<TTableItemAction>(nullptr);
    action->FUID = Action;
    action->SetName("Greet");
    for (const auto& [name, uid] : {std::pair{"first", StepOne}, std::pair{"second", StepTwo}}) {
      auto step = std::make_unique<TActionStepUnsupportedGUI>();
      step->FOldType = name;
      step->FUID = uid;
      action->AddActionStep(std::move(step), -1);
    }
    application.MultiDataSet().GetGlobalTable()->AddAttribute(std::move(action), false, false);
  }
  // The "Oldtype" of each step in the reply's action, in order.
  static std::vector<std::string> StepNames(const std::string& reply) {
    rapidjson::Document document;
    const rapidjson::Value* steps = nullptr;
    if (const char* failure = JsonAt(document, reply, {"data", "Actions"}, steps)) return {failure};
    std::vector<std::string> names;
    for (const rapidjson::Value& step : steps->GetArray())
      names.push_back(step.HasMember("Oldtype") ? step["Oldtype"].GetString() : "<none>");
    return names;
  }
  std::string Line(const std::string& rest) const {
    return "&type=Actionlist&itemid=" + Action.ToString() + "&" + rest;
  }

  const DudizezAzevoz::TUID Action{0xDA7A, 0xAC};
  const DudizezAzevoz::TUID StepOne{0xDA7A, 0x51};
  const DudizezAzevoz::TUID StepTwo{0xDA7A, 0x52};
};

TEST_F(WebLiveStdioAction, TheActionEditorAnswersThroughThePipe) {
  auto client = StartDesignerSession();
  const ReplyFrame json = client->Request(Line("task=getactionjson&"));
  CheckFrame(json, "the action's JSON", "application/json", "");
  EXPECT_EQ(JsonText(json.body, {"data", "$type"}), "AttributeAction") << json.body;
  EXPECT_EQ(JsonText(json.body, {"data", "Name"}), "Greet") << json.body;
  EXPECT_EQ(StepNames(json.body), (std::vector<std::string>{"first", "second"})) << json.body;
  const std::string before = json.body;

  const TExchange steps[] = {
      {"an unknown step kind",
       Line("task=addAction&actiontype=ActionPlayVideo&item=" + ListItem(StepOne.ToString(), "attribute") + "&"),
       R"({"error":"Unknown TypeName: ActionPlayVideo, application too new\/old?"})", ""},
      {"a drag from no step",
       Line("task=Drag&sourceObj=" + ListItem(DudizezAzevoz::TUID(0xBAD, 1).ToString(), "attribute") +
            "&targetObj=" + ListItem(StepTwo.ToString(), "attribute") + "&"),
       R"({"error":"rotate: invalid index"})", ""},
      {"an item that is no action", "&type=Actionlist&itemid=" + GlobalTableId.ToString() + "&task=getactionjson&",
       R"({"error":"Cast failed"})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EXPECT_EQ(client->Request(Line("task=getactionjson&")).body, before);

  Exchange(*client, {"a drag after the last step",
                     Line("task=DragAfter&sourceObj=" + ListItem(StepOne.ToString(), "attribute") +
                          "&targetObj=" + ListItem(StepTwo.ToString(), "attribute") + "&"),
                     R"({"data":null})", ""});
  EXPECT_EQ(StepNames(client->Request(Line("task=getactionjson&")).body),
            (std::vector<std::string>{"second", "first"}));
  EndSession(*client);
}

// The designer's application with a combo box on A (values x, y, z, every one shown as available)
// and a date picker on the dates of a column D.
class WebLiveStdioSingleSelect : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    std::ofstream(workspace / "data.csv")
        << "A\tB\tD\nx\t1\t2024-03-01\ny\t2\t2024-03-02\nx\t3\t2024-03-01\nz\t4\t2024-03-03\n";
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    AddColumnD(data, idtDate);

    AddControl<TFilterComboBox>(data, Combo, "Letter", "Letter", TTableItemRef{{AttributeA, "A"}},
                                [](TFilterComboBox& combo) { combo.FUnavailableHidden = uhShowAll; });

    AddControl<TFilterDatePicker>(data, Picker, "Day", "Day", TTableItemRef{{AttributeD, "D"}});
  }
  static std::string Line(const DudizezAzevoz::TUID& control, const std::string& value) {
    return "&type=dofilter&dofilter=" + control.ToString() + "&value=" + DudizezAzevoz::URLEncode(value) + "&";
  }

  const DudizezAzevoz::TUID Combo{0xDA7A, 0x10};
  const DudizezAzevoz::TUID Picker{0xDA7A, 0x11};
};

// The combo box takes the position of the chosen entry, the date picker a standard date; a position
// that is no number is refused and a date of another form is ignored, each leaving the selection as
// it was. Every applied value is logged.
TEST_F(WebLiveStdioSingleSelect, TheViewersFilterRequestSelectsOneValue) {
  auto client = StartDesignerSession();
  const auto filter = [&](const char* name, const DudizezAzevoz::TUID& control, const std::string& value) {
    const ReplyFrame reply = client->Request(Line(control, value));
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  const std::string chosen = filter("the second entry", Combo, "1");
  EXPECT_EQ(JsonText(chosen, {"data", "filter", "type"}), "combobox");
  EXPECT_EQ(JsonRaw(chosen, {"data", "filter", "values"}), R"(["x","y","z"])");
  EXPECT_EQ(JsonRaw(chosen, {"data", "filter", "selected"}), "1");
  EXPECT_EQ(JsonRaw(chosen, {"data", "filter", "maxitems"}), "4");
  EXPECT_EQ(filter("a position that is no number", Combo, "x"), R"({"error":"Cannot convert 'x' to int32"})");
  EXPECT_EQ(JsonRaw(filter("the same entry again", Combo, "1"), {"data", "filter", "selected"}), "1");
  EXPECT_EQ(JsonRaw(filter("the clear entry", Combo, "-1"), {"data", "filter", "selected"}), "-1");

  const std::string day = filter("a standard date", Picker, "2024-03-02");
  EXPECT_EQ(JsonText(day, {"data", "filter", "type"}), "datepicker");
  EXPECT_EQ(JsonText(day, {"data", "filter", "value"}), "2024-03-02");
  EXPECT_EQ(JsonText(filter("a date of another form", Picker, "03-03-2024"), {"data", "filter", "value"}),
            "2024-03-02");
  EndSession(*client);

  const std::vector<fs::path> files = SessionLogFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string logs = FileText(files.front());
  const std::string letter = "Info: SetFilterValue: &filtername=" + Escaped(Combo.ToString()) + "&displayname=Letter";
  const std::string dayLine = "Info: SetFilterValue: &filtername=" + Escaped(Picker.ToString()) + "&displayname=Day";
  EXPECT_THAT(logs, HasSubstr(letter + "&newvalue=y"));
  EXPECT_THAT(logs, HasSubstr(letter + "&newvalue=%3CALL%3E"));
  EXPECT_THAT(logs, HasSubstr(dayLine + "&newvalue=2024%2D03%2D02"));
  EXPECT_THAT(logs, HasSubstr(dayLine + "&newvalue=03%2D03%2D2024"));
  size_t lines = 0;
  for (size_t at = logs.find(letter); at != std::string::npos; at = logs.find(letter, at + 1)) ++lines;
  EXPECT_EQ(lines, 3u) << "the refused position is not logged";
}

// The application of WebLiveStdioSingleSelect with, beside its combo box and date picker, an edit box
// that looks for its text in A and a check box: a dashboard's four kinds of one-value controls.
class WebLiveStdioFourControls : public WebLiveStdioSingleSelect {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioSingleSelect::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    AddControl<TControlEditBox>(data, Edit, "Search", "Search text", TTableItemRef{{AttributeA, "A"}})
        ->SetFilterExpressionToDefault();

    auto check = std::make_unique<TControlCheckBox>(data);
    check->SetUID(Check);
    check->SetName("Ticked");
    check->FDisplayName = "Ticked";
    data->AddAttributeWithNode(std::move(check), true, true, TUID::TreeRootId(), 0);
  }
  // Every "SetFilterValue" line of the session's log, in order, from its "Info:" on.
  std::vector<std::string> FilterValueLines() const {
    const std::vector<fs::path> files = SessionLogFiles();
    if (files.size() != 1) return {"<" + std::to_string(files.size()) + " session logs>"};
    std::vector<std::string> lines;
    std::istringstream logs(FileText(files.front()));
    for (std::string line; std::getline(logs, line);)
      if (const size_t at = line.find("Info: SetFilterValue: "); at != std::string::npos)
        lines.push_back(line.substr(at));
    return lines;
  }

  const DudizezAzevoz::TUID Edit{0xDA7A, 0x12};
  const DudizezAzevoz::TUID Check{0xDA7A, 0x13};
};

// One request of the viewer to a control. An applied value: the member of the reply's description of
// the control and its JSON text there, and the new value as the log line writes it. A refused value
// (no member): the whole reply.
struct TFilterStep {
  const char* name;
  const DudizezAzevoz::TUID& control;
  std::string value;
  const char* member;
  std::string shown;
  std::string logged;
};

// The viewer sets each of the four controls by its UID; every applied value is logged in order, and a
// refused one is answered with its error and logs nothing, since it stores nothing.
TEST_F(WebLiveStdioFourControls, TheViewersFilterRequestSetsEachKindByName) {
  auto client = StartDesignerSession();
  const TFilterStep steps[] = {
      {"the third letter", Combo, "2", "selected", "2", "z"},
      {"a day", Picker, "2024-03-03", "value", R"("2024-03-03")", "2024%2D03%2D03"},
      {"a typed text after the viewer's leading character", Edit, "#x y", "value", R"("x y")", "x%20y"},
      {"a tick", Check, "TRUE", "value", "true", "TRUE"},
      {"a position that is no number", Combo, "x", nullptr, R"({"error":"Cannot convert 'x' to int32"})", ""},
      {"a position beyond 32 bits", Combo, "4294967298", nullptr,
       R"x({"error":"Cannot convert '4294967298' to int32 (overflow)"})x", ""},
      {"an empty text", Edit, "", nullptr, R"({"error":"The edit box value has no leading character."})", ""},
      {"an untick", Check, "no", "value", "false", "no"},
      {"the leading character alone", Edit, "#", "value", R"("")", ""},
      // The NULL value goes to the state, which is not among the shown values: the box is cleared.
      {"a position beyond the list", Combo, "7", "selected", "-1", "LU%5FN%5Fu%5Fl%5Fl%5FCluster%5F%2310"},
  };
  const std::map<std::string, std::string> displayNames = {{Combo.ToString(), "Letter"},
                                                           {Picker.ToString(), "Day"},
                                                           {Edit.ToString(), "Search%20text"},
                                                           {Check.ToString(), "Ticked"}};
  std::vector<std::string> logged;
  for (const TFilterStep& step : steps) {
    const ReplyFrame reply = client->Request(Line(step.control, step.value));
    CheckFrame(reply, step.name, "application/json", "");
    if (step.member == nullptr) {
      EXPECT_EQ(reply.body, step.shown) << step.name;
      continue;
    }
    EXPECT_EQ(JsonRaw(reply.body, {"data", "filter", step.member}), step.shown) << step.name << ": " << reply.body;
    logged.push_back("Info: SetFilterValue: &filtername=" + Escaped(step.control.ToString()) +
                     "&displayname=" + displayNames.at(step.control.ToString()) + "&newvalue=" + step.logged);
  }
  EndSession(*client);
  EXPECT_EQ(FilterValueLines(), logged);
}

}  // namespace
