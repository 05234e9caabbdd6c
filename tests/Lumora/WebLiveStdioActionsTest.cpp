// Action buttons through "Lumora -weblive stdio": the steps of the clicked button's action change the
// dashboard and a filter, and the reply carries their browser commands and the web address to open.

#include "actions/UActionStepExpression.h"
#include "actions/UActionStepFilters.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UActionStepViews.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "controls/UControlButton.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokensText.h"
#include "views/UOverlayLabel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;
using testing::HasSubstr;
using testing::Not;

// The designer's application with a second dashboard "Second", a list box on A and three buttons: one
// whose action opens Second, selects x and z in the box and shows a message; one whose action opens a
// web site first; one whose first step gives a script address.
class WebLiveStdioActions : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TUID second = SecondId;
    application.NavInfo().FDashboards.AddDashboard("Second", "Second", second);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    AddControl<TFilterListBox>(data, Box, "Letters", "Letters", TTableItemRef{{AttributeA, "A"}},
                               [](TFilterListBox& box) { box.FUnavailableHidden = uhShowAll; });

    TTableItemAction* go = AddAction(application, GoAction, "Go");
    auto open = std::make_unique<TActionStepGotoDashboard>();
    open->SetExpressionText(0, "'" + MarkedUIDText(SecondId, 'D') + "'");
    go->AddActionStep(std::move(open), -1);
    auto filter = std::make_unique<TActionStepSetFilter>();
    filter->SetReference(asrControl, Box);
    filter->SetExpressionText(0, "['x', 'z']");
    go->AddActionStep(std::move(filter), -1);
    auto message = std::make_unique<TActionStepShowMessage>();
    message->SetExpressionText(0, "'Opened ' + 'Second'");
    go->AddActionStep(std::move(message), -1);

    TTableItemAction* site = AddAction(application, SiteAction, "Site");
    auto address = std::make_unique<TActionStepOpenWebsite>();
    address->SetExpressionText(0, "'https://example.org/report?id=' + '7'");
    site->AddActionStep(std::move(address), -1);
    TTableItemAction* script = AddAction(application, ScriptAction, "Script");
    auto scriptAddress = std::make_unique<TActionStepOpenWebsite>();
    scriptAddress->SetExpressionText(0, "' javascript:alert(1)'");
    script->AddActionStep(std::move(scriptAddress), -1);

    for (const auto& [button, action] :
         {std::pair{GoButton, GoAction}, std::pair{SiteButton, SiteAction}, std::pair{ScriptButton, ScriptAction}})
      AddControl<TControlButton>(data, button, "Button" + button.ToString().substr(28), "Button", TTableItemRef{},
                                 [action](TControlButton& control) { control.FExecuteAction.UID = action; });
  }

  static DudizezAzevoz::TTableItemAction* AddAction(DudizezAzevoz::TApplication& application,
                                                    const DudizezAzevoz::TUID& uid, const std::string& name) {
    using namespace DudizezAzevoz;
    TTable* global = application.MultiDataSet().GetGlobalTable();
    auto action = std::make_unique<TTableItemAction>(global);
    action->SetUID(uid);
    action->SetName(name);
    auto* added = action.get();
    global->AddAttributeWithNode(std::move(action), true, true, TUID::TreeRootId(), 0);
    return added;
  }

  std::string Click(PipeClient& client, const DudizezAzevoz::TUID& button, const char* name) {
    const ReplyFrame reply = client.Request("&type=dofilter&dofilter=" + button.ToString() + "&value=1&");
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  }

  const DudizezAzevoz::TUID SecondId{0xDA7A, 0x2D};
  const DudizezAzevoz::TUID Box{0xDA7A, 0xF};
  const DudizezAzevoz::TUID GoAction{0xDA7A, 0xA1};
  const DudizezAzevoz::TUID SiteAction{0xDA7A, 0xA2};
  const DudizezAzevoz::TUID ScriptAction{0xDA7A, 0xA3};
  const DudizezAzevoz::TUID GoButton{0xDA7A, 0xB1};
  const DudizezAzevoz::TUID SiteButton{0xDA7A, 0xB2};
  const DudizezAzevoz::TUID ScriptButton{0xDA7A, 0xB3};
};

TEST_F(WebLiveStdioActions, AButtonsActionOpensADashboardSetsAFilterAndShowsAMessage) {
  auto client = StartDesignerSession();
  const std::string reply = Click(*client, GoButton, "the button of the action");
  EXPECT_EQ(JsonRaw(reply, {"actioncode"}), R"([[".showmessage","","Opened Second"]])") << reply;
  EXPECT_EQ(JsonRaw(reply, {"data", "ActionOpenWebsite"}), "<missing>");
  // A later request carries no commands: the reply emptied the list.
  const ReplyFrame box = client->Request("&type=dofilter&dofilter=" + Box.ToString() + "&value=x&");
  EXPECT_EQ(JsonRaw(box.body, {"actioncode"}), "<missing>") << box.body;

  const std::string site = Click(*client, SiteButton, "the button of the web site");
  EXPECT_EQ(JsonText(site, {"data", "ActionOpenWebsite"}), "https://example.org/report?id=7") << site;
  const std::string script = Click(*client, ScriptButton, "the button of the script address");
  EXPECT_EQ(JsonRaw(script, {"data", "ActionOpenWebsite"}), "<missing>") << script;
  EndSession(*client);

  const std::vector<fs::path> files = SessionLogFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string logs = FileText(files.front());
  EXPECT_THAT(logs, HasSubstr("Info: ActionViewChange: &internalname=Second"));
  EXPECT_THAT(logs, Not(HasSubstr("Action not executed correctly")));
  EXPECT_THAT(logs, Not(HasSubstr("Warning: Set control")));
}

// The properties of the events the server kept, oldest first, with their names as "name".
std::vector<std::map<std::string, std::string>> KeptTelemetry(PipeClient& client) {
  const ReplyFrame events = client.Request("&type=Advanced&task=DownloadTelemetryLog&");
  rapidjson::Document parsed;
  parsed.Parse(events.body.c_str(), events.body.size());
  std::vector<std::map<std::string, std::string>> kept;
  if (parsed.HasParseError() || !parsed.IsArray()) return kept;
  for (const rapidjson::Value& event : parsed.GetArray()) {
    std::map<std::string, std::string> properties{{"name", event["data"]["baseData"]["name"].GetString()}};
    for (const auto& member : event["data"]["baseData"]["properties"].GetObject()) {
      rapidjson::StringBuffer buffer;
      rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
      member.value.Accept(writer);
      properties[member.name.GetString()] = member.value.IsString() ? member.value.GetString() : buffer.GetString();
    }
    kept.push_back(std::move(properties));
  }
  return kept;
}

// A click that runs a button's action is reported as the click on that action, not as a filter change.
TEST_F(WebLiveStdioActions, AButtonsClickIsReportedAsAnActionClick) {
  std::ofstream(Root / "databases" / "ServerSettings.json")
      << R"({"DefaultEnvironment": "_legacy", "TelemetryDestination": "memory"})";
  auto client = StartDesignerSession();
  Click(*client, GoButton, "the button of the action");
  const auto events = KeptTelemetry(*client);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("name"), "Action.Click");
  EXPECT_EQ(events[0].at("ActionName"), "Go");
  EXPECT_EQ(events[0].at("ActionUID"), GoAction.ToString());
  EXPECT_EQ(events[0].at("DashboardItemId"), GoButton.ToString());
  EXPECT_EQ(events[0].count("FilterType"), 0u);
  EndSession(*client);
}

// Beside WebLiveStdioActions: the join "Joined" over Data showing A, B and D, and a button of Joined whose
// action is the join item of Data's action "Shout", which names Joined's own A: the join cannot carry it
// over. The dashboard "Joins" runs the same action from Joined's chart "Shouts" (a click on a region's
// header "Header") and from its process graph "Flow" (a click on a node or a case) over the event log x
// Register, Check, Pay; y Register, Pay; z Register, Check, Pay (A the case, B the activity, D the time).
class WebLiveStdioJoinedAction : public WebLiveStdioActions {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioActions::AddToApplication(application, workspace);
    TTable* data = WriteThreeCaseEventLog(application, workspace);
    auto owned = std::make_unique<TTableItemAction>(data);
    owned->SetUID(ShoutAction);
    owned->SetName("Shout");
    owned->FDisplayName = "Shout";
    TTableItemAction* shout = owned.get();
    data->AddAttributeWithNode(std::move(owned), true, true, TUID::TreeRootId(), 0);
    TTableJoin* joined = AddJoinOver(application, JoinedTable, "Joined", *data);
    const TUID leaf = joined->Lookup().Entries.back().PathId;
    TTableItem* shownA = joined->UpdateAddAttribute(data->FindAttributeByUID(AttributeA, loSearchCurrentTableOnly),
                                                    leaf, TTableJoin::aaAddNewFromBaseNoPropagate, JoinA);
    ASSERT_NE(shownA, nullptr);
    ASSERT_NE(joined->UpdateAddAttribute(shout, leaf, TTableJoin::aaAddNewFromBaseNoPropagate, JoinShout), nullptr);
    for (const auto& [original, uid] : {std::pair{AttributeB, JoinB}, std::pair{AttributeD, JoinD}})
      ASSERT_NE(joined->UpdateAddAttribute(data->FindAttributeByUID(original, loSearchCurrentTableOnly), leaf,
                                           TTableJoin::aaAddNewFromBaseNoPropagate, uid),
                nullptr);
    auto message = std::make_unique<TActionStepShowMessage>();
    message->SetExpressionText(0, "'A is ' + " + AttributeReferenceText(*shownA, true, 'A'));
    shout->AddActionStep(std::move(message), -1);
    AddControl<TControlButton>(joined, JoinButton, "JoinButton", "Button", TTableItemRef{},
                               [this](TControlButton& control) { control.FExecuteAction.UID = JoinShout; });

    TDashboard* board = application.NavInfo().AddDashboard("Joins", "joins", TUID::TreeRootId(), JoinsBoard);
    auto chart = std::make_unique<TDashboardItemView>(board, "Shouts", dtCenterPane);
    chart->FUID = Shouts;
    TView& view = *chart->FView;
    view.Settings.TableName = {JoinedTable, "Joined"};
    view.Settings.AllowUserFilters = false;
    for (int32_t i = 1; i <= 2; ++i) view.InsertLevel(std::make_unique<TViewLevel>(&view), i);
    TViewLevel& regions = *view.GetLevel(1);
    regions.GUIAttribute = {{JoinA, "A"}};
    regions.DirectionMethod = dirmHorizontal;
    regions.ChildrenMarginTop = 16;
    auto* header = static_cast<TOverlayLabel*>(regions.AddOverlay(std::make_unique<TOverlayLabel>(&regions)));
    header->Name = "Header";
    header->Expression.SetText("categoryname");
    header->PositionY = lpyCenterOfTopMargin;
    header->OnClickActionList.UID = JoinShout;
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
    auto graph = std::make_unique<TDashboardItemProcessGraph>(board, "Flow", dtBottomPane, JoinedTable);
    graph->FUID = Graph;
    TEventLogSettings& log = graph->Settings->EventLogSettings;
    log.CaseId = TTableItemRef{{JoinA, "A"}};
    log.Activity = TTableItemRef{{JoinB, "B"}};
    log.Timestamp = TTableItemRef{{JoinD, "D"}};
    graph->Settings->OnClickNodeAction.UID = JoinShout;
    graph->Settings->OnClickEllipseAction.UID = JoinShout;
    board->AddDashboardItem(std::move(graph), TUID::TreeRootId());
  }
  // The chart's request with the more parameters; its framed JSON reply's body.
  std::string Chart(PipeClient& client, const std::string& name, const std::string& more) {
    return AskJson(client, name, "&type=json-viewinfo&dashboardItemId=" + Shouts.ToString() + "&" + more).body;
  }
  std::string GraphTask(const std::string& task, const std::string& more) const {
    return "&type=handleProcessGraphTask&dashboardItemId=" + Graph.ToString() + "&task=" + task + more + "&";
  }
  const DudizezAzevoz::TUID ShoutAction{0xDA7A, 0xA4};
  const DudizezAzevoz::TUID JoinedTable{0x701D, 1};
  const DudizezAzevoz::TUID JoinA{0x701D, 0xA};
  const DudizezAzevoz::TUID JoinShout{0x701D, 0xA4};
  const DudizezAzevoz::TUID JoinButton{0x701D, 0xB4};
  const DudizezAzevoz::TUID JoinB{0x701D, 0xB};
  const DudizezAzevoz::TUID JoinD{0x701D, 0xD};
  const DudizezAzevoz::TUID JoinsBoard{0x701D, 0xD0};
  const DudizezAzevoz::TUID Shouts{0x701D, 0xC0};
  const DudizezAzevoz::TUID Graph{0x701D, 0x6};
};

// The click answers the join's own error about the action it cannot carry over; the session goes on.
TEST_F(WebLiveStdioJoinedAction, AClickOnAnActionTheJoinCannotCarryOverAnswersTheJoinsError) {
  auto client = StartDesignerSession();
  EXPECT_EQ(Click(*client, JoinButton, "the button of the join's action"),
            R"({"error":"Shout: Original attribute Joined.A not found!"})");
  const std::string reply = Click(*client, GoButton, "the button of the action");
  EXPECT_EQ(JsonRaw(reply, {"actioncode"}), R"([[".showmessage","","Opened Second"]])") << reply;
  EndSession(*client);
}

// The rectangle [left, top, width, height] and the node information of the first region the chart's view
// information sends; an empty rectangle when it sends none.
struct TRegion {
  std::vector<int> rect;
  std::string info;
};
TRegion FirstRegion(const std::string& viewInfo) {
  rapidjson::Document document;
  document.Parse(viewInfo.c_str(), viewInfo.size());
  if (document.HasParseError() || !document.HasMember("data") || !document["data"].HasMember("nodeinfo")) return {};
  for (const rapidjson::Value& entry : document["data"]["nodeinfo"]["newnodes"].GetArray()) {
    if (entry[1].GetInt() != 1) continue;
    TRegion region;
    for (const rapidjson::Value& at : entry[5].GetArray()) region.rect.push_back(at.GetInt());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    entry[6].Accept(writer);
    region.info = buffer.GetString();
    return region;
  }
  return {};
}

// A click on the chart's region header and on the graph's node and case runs the action the join cannot
// carry over: each answers what was clicked, where, and why; the session goes on.
TEST_F(WebLiveStdioJoinedAction, ClicksInTheChartAndTheGraphNameWhatWasClickedAndTheCause) {
  auto client = StartDesignerSession();
  AskJson(*client, "the dashboard", "&type=changeDashboard&dashboard=joins&");
  AskJson(*client, "the viewport",
          "&type=resize-viewport&width=240&height=120&dashboardItemId=" + Shouts.ToString() + "&");
  const TRegion region = FirstRegion(Chart(*client, "the view information", ""));
  ASSERT_EQ(region.rect.size(), 4u);
  const std::string header =
      "doclick=1&x=" + std::to_string(region.rect[0] + region.rect[2] / 2) + "&y=" + std::to_string(region.rect[1] + 8);
  const std::string graph =
      JsonRaw(AskJson(*client, "the graph", GraphTask("setEdgeMetric", "&value=2")).body, {"data"});
  rapidjson::Document document;
  document.Parse(graph.c_str(), graph.size());
  ASSERT_FALSE(document.HasParseError()) << graph;
  ASSERT_TRUE(document.HasMember("graph")) << graph;
  ASSERT_FALSE(document["graph"]["nodes"].Empty()) << graph;
  const std::string node = std::to_string(document["graph"]["nodes"][0]["nodeid"].GetInt());

  const struct {
    const char* name;
    std::string line;
    std::string clicked;
  } clicks[] = {
      {"the chart's region header", "&type=json-viewinfo&dashboardItemId=" + Shouts.ToString() + "&" + header + "&",
       "Header in view Shouts"},
      {"a node of the graph", GraphTask("doNodeAction", "&nodeid=" + node), "a node in process graph Flow"},
      {"a case of the graph", GraphTask("doEllipseAction", "&datarecord=1"), "a case in process graph Flow"},
  };
  for (const auto& click : clicks)
    EXPECT_EQ(AskJson(*client, click.name, click.line).body, R"({"error":"Unable to run the action of )" +
                                                                 click.clicked +
                                                                 R"(: Shout: Original attribute Joined.A not found!"})")
        << click.name;
  const std::string reply = Click(*client, GoButton, "the button of the action");
  EXPECT_EQ(JsonRaw(reply, {"actioncode"}), R"([[".showmessage","","Opened Second"]])") << reply;
  EndSession(*client);
}

// The dashboard's process graph is reported with the counts of the graph it shows: three activities,
// the directly-follows edges between them and from the start and to the end, and its eight events.
TEST_F(WebLiveStdioJoinedAction, EventsCountTheProcessGraphsOfTheDashboard) {
  std::ofstream(Root / "databases" / "ServerSettings.json")
      << R"({"DefaultEnvironment": "_legacy", "TelemetryDestination": "memory"})";
  auto client = StartDesignerSession();
  AskJson(*client, "the dashboard", "&type=changeDashboard&dashboard=joins&");
  AskJson(*client, "the graph", GraphTask("setEdgeMetric", "&value=2"));
  const auto events = KeptTelemetry(*client);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].at("name"), "ProcessGraph.MetricChange");
  EXPECT_EQ(events[1].at("ProcessGraphs"), R"([{"Activities":3,"Edges":5,"Events":8}])");
  EXPECT_EQ(events[1].at("MaxActivities"), "3");
  EXPECT_EQ(events[1].at("MaxEdges"), "5");
  EXPECT_EQ(events[1].at("MaxEvents"), "8");
  EndSession(*client);
}

// The chart is described without an address for the header's action, which it cannot make: the header
// still carries an action (whose click answers why it cannot run), and the log says why once.
TEST_F(WebLiveStdioJoinedAction, TheChartIsDescribedWithoutTheActionItCannotMake) {
  auto client = StartDesignerSession();
  AskJson(*client, "the dashboard", "&type=changeDashboard&dashboard=joins&");
  AskJson(*client, "the viewport",
          "&type=resize-viewport&width=240&height=120&dashboardItemId=" + Shouts.ToString() + "&");
  const std::string info = Chart(*client, "the view information", "");
  EXPECT_EQ(JsonRaw(info, {"data", "viewinfo", "datacount"}), "8") << info;
  // The header's label entry: its text (the address of a web site's action) is empty, its kind "action".
  rapidjson::Document label;
  const rapidjson::Value* entry = nullptr;
  ASSERT_EQ(JsonAt(label, FirstRegion(info).info, {"0"}, entry), nullptr) << info;
  ASSERT_TRUE(entry->IsArray() && entry->Size() == 11u) << info;
  EXPECT_EQ(std::string((*entry)[6].GetString()), "");
  EXPECT_EQ(std::string((*entry)[7].GetString()), "action");
  EndSession(*client);
  const std::string logs = SessionLogs();
  const std::string warning =
      "Warning: Unable to run the action of Header in view Shouts: Shout: Original attribute Joined.A not found!";
  EXPECT_THAT(logs, HasSubstr(warning));
  EXPECT_EQ(logs.find(warning), logs.rfind(warning)) << "once";
}

// The scan reports the button's and the header's action as their issues and goes on to the end.
TEST_F(WebLiveStdioJoinedAction, TheScanReportsTheActionsTheJoinCannotMakeAtTheirItems) {
  auto client = StartDesignerSession();
  std::vector<std::string> issues;
  for (int stage = 0; stage <= 4; ++stage) {
    const std::string name = "stage " + std::to_string(stage);
    const std::string body =
        AskJson(*client, name, "&type=applicationissues&task=stageScan&stage=" + std::to_string(stage) + "&").body;
    EXPECT_THAT(body, testing::StartsWith(R"({"data":{"stageCount":5})")) << name;
    const std::vector<std::string> found = lu_test::ApplicationIssueLines(body);
    issues.insert(issues.end(), found.begin(), found.end());
  }
  const std::string cause = "Shout: Original attribute Joined.A not found!";
  EXPECT_THAT(issues, testing::Contains("ActionError: Joined.JoinButton: Filter action error: " + cause));
  EXPECT_THAT(issues, testing::Contains("ActionError: Shouts/Joins/Shouts.A.Header: Overlay action error: " + cause));
  EXPECT_THAT(issues, testing::Not(testing::Contains(HasSubstr("Internal error: " + cause))));
  EndSession(*client);
}

}  // namespace
