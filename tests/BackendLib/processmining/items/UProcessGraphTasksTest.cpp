/*
 * Drives a THeuristicMiner through HandleProcessGraphTask with parameter maps like those a browser
 * sends, and checks the reply text, the requested updates, the slider and filter state, the
 * telemetry events and the log lines that result. ProcessGraphTasks builds a dashboard item with
 * its miner, and its Task() wraps each request in a telemetry event of its own. FilterText() and
 * StateText() flatten state into strings, so that one comparison covers many fields. The TaskRows
 * table feeds short request sequences to one parameterised test, while the TEST_F cases cover
 * refused requests, miners that have not run and restored miners. State accumulates over the
 * requests of a test, so the order of the calls matters.
 */
#include "processmining/items/UMineProcess.h"

#include "SysUtils.h"
#include "UStreams.h"
#include "actions/UTableItemAction.h"
#include "controls/UFilterProcess.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "fixtures/service/MemoryTelemetry.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "processmining/items/UProcessGraphTasks.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "rendering/UApplicationFonts.h"
#include "rendering/UHTMLwrite.h"
#include "service/UTelemetry.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;

// The what() of the exception that f throws, a broken invariant's report included (its copy on standard
// error swallowed); "(no exception)" when it throws none.
template <typename F>
std::string Failure(F&& f) {
  // This text remains when f returns normally, so a comparison with an expected message fails
  // visibly instead of passing by accident. Only exceptions derived from std::exception are turned
  // into text here.
  std::string text = "(no exception)";
  lu_test::CapturedStderr([&] {
    try {
      f();
    } catch (const std::exception& e) {
      text = e.what();
    }
  });
  return text;
}

// The three-case log of the mining fixture shown by a process-graph item of a dashboard; the graph was
// rendered once, as the browser has it before it sends a request.
class ProcessGraphTasks : public lu_test::MineProcessFixture {
 public:
  ProcessGraphTasks() = default;
  // The core is passed on while the base fixture is being constructed, so it has to exist before
  // this object does. ProcessGraphTasksWithEdgeActivitySliders ensures that through the order of
  // its base classes.
  explicit ProcessGraphTasks(TCore* core) : MineProcessFixture(core) {}

  // Board, Graph and Miner are non-owning pointers set in SetUp(). Graph is created in a
  // unique_ptr handed to Board and Miner in one handed to Table, so nothing here may delete them.
  TDashboard* Board = nullptr;
  TDashboardItemProcessGraph* Graph = nullptr;
  THeuristicMiner* Miner = nullptr;
  // Task() passes this same set for every request and does not empty it. A test that expects no
  // updates after an earlier request has to assign {} first.
  TRequestUpdateSet Updates;
  // The context must stay declared above Telemetry: members are initialised in declaration order,
  // and Telemetry is constructed from it.
  lu_test::TMemoryTelemetryContext TelemetryContext;
  TTelemetry Telemetry{TelemetryContext};

  void SetUp() override {
    MineProcessFixture::SetUp();
    RegisterApplicationFonts();
    TNavInfo& navigation = App.NavInfo();
    Board = navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    navigation.FDashboards.SetActiveDashboard(Board);
    Graph = static_cast<TDashboardItemProcessGraph*>(Board->AddDashboardItem(
        std::make_unique<TDashboardItemProcessGraph>(Board, "Flow", dtCenterPane, Table->UID()), TUID::TreeRootId()));
    // The item takes the case, activity and timestamp references of the fixture's log.
    // SelectionFilters() later looks filters up by these same three UIDs.
    Graph->Settings->EventLogSettings = Settings.EventLogSettings;
    // The display name is an expression, two quoted strings joined by +, not plain text. Replies
    // carry its value, Flow of cases, which shows that it was evaluated.
    Graph->DisplayName.SetText("\"Flow of \" + \"cases\"");
    TDashboardItemRef ref;
    ref.UID = Graph->UID();
    // The miner is tied to the item twice: ref carries the item's UID, and the settings pointer is
    // the one the item owns. Both have to belong to the same graph.
    auto miner = std::make_unique<THeuristicMiner>(ref, Graph->Settings.get(), &App);
    // The records to mine are set by hand here. The test of an item's own filters blanks this UID
    // again, so that the run has to take its records from the filters instead.
    miner->BasedOnItemUID = Records->UID();
    Miner = static_cast<THeuristicMiner*>(Table->AddAttribute(std::move(miner), false, false));
    Render();
    // The end user's events carry the session.
    Telemetry.SetSessionId("session");
    Telemetry.Start();
  }
  void TearDown() override {
    // Ends the event that SetUp() or the last Task() left open, before the base fixture takes down
    // what the test was built on.
    Telemetry.StopRequest(lu_test::NoTelemetryApplication(), "");
    MineProcessFixture::TearDown();
  }
  std::string Render() {
    TJSONObject graph;
    // The JSON goes into a local object and is returned as text, while the layout stays with the
    // miner. Later requests check their node ids against that layout, so a test that changes how
    // the graph is drawn has to render again first.
    Miner->RunAlgorithm(graph, Graph, false);
    return graph.GetJSON();
  }
  // One request: its own telemetry event, as the request handler starts one for every request.
  std::string Task(const TRequestParameters& params) {
    // The stop comes first because SetUp() and each earlier call leave an event open. This
    // request's event likewise stays open after the return, so a test that reads the events has to
    // stop the last one itself.
    Telemetry.StopRequest(lu_test::NoTelemetryApplication(), "");
    Telemetry.Start();
    return Miner->HandleProcessGraphTask(params, Updates, Graph, &Telemetry);
  }
  TProcessGraphEndUserSettings& Slider() { return Graph->Settings->SliderState; }
  // A node id in a request is the activity's value index written in decimal, which is why tests
  // build ids with Node("Pay") rather than with the activity's name.
  std::string Node(const std::string& activity) const { return std::to_string(Key(activity)); }

  std::vector<TFilterProcess*> SelectionFilters() {
    const TEventLogSettings& log = Graph->Settings->EventLogSettings;
    // The lookup goes by log columns and filter kind, not by what the end user currently holds. A
    // filter whose selection was taken back therefore still turns up here, and Listed() tells the
    // two situations apart.
    return App.FindProcessFilters(log.CaseId.UID, log.Activity.UID, log.Timestamp.UID, ufSelection);
  }
  bool Listed(const TTableItem* control) {
    for (const TControlRef& ref : App.GetSelectionFilters(NoDependencyTracking))
      if (ref.UID == control->UID()) return true;
    return false;
  }
  // "type/inverse:activities|from>to" of a process filter and whether the end user holds it.
  std::string FilterText(TFilterProcess* filter) {
    const TProcessFilterState state = filter->CurrentState();
    std::ostringstream out;
    // Clicking Check and then Pay gives "1:Check,Pay,|<NoSelection>><NoSelection> listed". Node
    // filters fill the list before the bar. An edge fills both activities after it, as in
    // "2:|Register>Check listed", and an end filter fills only the second, as in
    // "5:|<NoSelection>>Pay listed".
    out << state.FilterType.ToInt() << (state.Not ? "/not" : "") << ":";
    for (const std::string& activity : state.Activities) out << activity << ",";
    out << "|" << state.Activity1 << ">" << state.Activity2 << (Listed(filter) ? " listed" : "");
    return out.str();
  }
  std::vector<std::string> FilterTexts() {
    std::vector<std::string> texts;
    for (TFilterProcess* filter : SelectionFilters()) texts.push_back(FilterText(filter));
    return texts;
  }
  // Everything a request may change: the slider state, the miner's own state, the end user's filters
  // and every control of the table.
  std::string StateText() {
    // Tests take this text before a request and compare it afterwards. State that a request can
    // newly change has to be added here, or a refused request that alters it goes unnoticed.
    std::ostringstream out;
    const TProcessGraphEndUserSettings& s = Slider();
    out << s.ActivityFreqPercentage << " " << s.EdgeFreqPercentage << " " << s.AnimationsStartAtSameTime << " "
        << s.AnimationDuration << " " << s.EdgeMetricType.ToInt() << " " << s.ComplexitySliderPercentage << " "
        << s.ComplexitySliderAuto << "; deltas";
    // Each moved node appears as id=x,y, for example an offset of 12.5 and -4 as "=12.5,-4" after
    // the node's id. Without moved nodes nothing follows the word deltas.
    for (const auto& [node, delta] : Miner->FNodeDeltas) out << " " << node << "=" << delta.first << "," << delta.second;
    out << "; upload " << Miner->FUploadData << Miner->FUploadTitle << Miner->FUploadTitleHeight << " "
        << Miner->FUploadLegendHeight << "; auto " << Miner->FAutoSendData << "; client "
        << Miner->FClientGraphState.ToInt() << "; user filters";
    for (const TControlRef& ref : App.UserFilters) out << " " << ref.UID.ToString();
    out << "; selection filters";
    for (const TControlRef& ref : App.GetSelectionFilters(NoDependencyTracking)) out << " " << ref.UID.ToString();
    out << "; controls";
    // AsControl() gives null for items that are not controls, and those are skipped. The others
    // contribute their selected texts, so a filter that changes its selection shows up even if the
    // end user's lists stay the same.
    for (TTableItem* item : Table->GetAttributes())
      if (TTableItemControl* control = item->AsControl()) {
        out << " " << item->Name() << "=";
        for (const std::string& text : control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking))
          out << text << ",";
      }
    return out.str();
  }
  static std::vector<std::string> Keys(const std::string& json) {
    rapidjson::Document document;
    ParseJson(document, json, JsonExpectObject, true);
    std::vector<std::string> keys;
    // The names come out in the order in which the reply holds them, so a comparison with
    // ElementsAre fixes the order of the members as well as their presence.
    for (const auto& member : document.GetObject()) keys.emplace_back(member.name.GetString());
    return keys;
  }
};

TRequestParameters Select(const std::string& node, const std::string& type = "", const std::string& inverted = "") {
  // An empty type or inverted is still sent, as a parameter with an empty value. The plain click
  // therefore tests empty text, not an absent key.
  return {{"task", "processselection"}, {"elemtype", "node"}, {"nodeid", node}, {"selectiontype", type},
          {"inverted", inverted}};
}
TRequestParameters SelectEdge(const std::string& from, const std::string& to, const std::string& inverted = "") {
  return {{"task", "processselection"}, {"elemtype", "edge"}, {"fromnode", from}, {"tonode", to},
          {"inverted", inverted}};
}
TRequestParameters Valued(const std::string& task, const std::string& value) {
  return {{"task", task}, {"value", value}};
}

// The behaviour of the tasks at their edges: a sequence of requests (named by the test's activities) and
// what it leaves behind.
struct TTaskRow {
  const char* name;
  // A function instead of a ready list, because the table is built before any fixture exists and
  // node ids are known only after SetUp(). All requests of a row are made before the first is
  // sent, so none can depend on an earlier reply.
  std::function<std::vector<TRequestParameters>(ProcessGraphTasks&)> requests;
  // Receives one reply per request, in the order of sending, and runs after the last request. It
  // sees only the final state, so effects in between have to be read from the replies.
  std::function<void(ProcessGraphTasks&, const std::vector<std::string>& replies)> check;
};

// GoogleTest finds this overload through the namespace of TTaskRow and prints the row's name.
// Without it a failure would show the bytes of the struct.
void PrintTo(const TTaskRow& row, std::ostream* out) { *out << row.name; }

class ProcessGraphTaskRows : public ProcessGraphTasks, public testing::WithParamInterface<TTaskRow> {};

const TTaskRow TaskRows[] = {
    {"ANodeClickedTwiceLeavesTheFilterAndTheUserFilters",
     [](auto& t) { return std::vector{Select(t.Node("Check")), Select(t.Node("Check"))}; },
     [](auto& t, const auto& replies) {
       // The reply names the filter that the click went to. Equal replies for both clicks mean
       // that the second one found the first one's filter again instead of making another.
       EXPECT_THAT(replies[0], testing::StartsWith(R"({"selectionfilterid":")"));
       EXPECT_EQ(replies[0], replies[1]) << "the same filter both times";
       // The second click empties the filter without deleting it: type 1 remains, its list is
       // empty, and the missing "listed" shows that the end user no longer holds it.
       EXPECT_THAT(t.FilterTexts(), testing::ElementsAre("1:|<NoSelection>><NoSelection>"));
       EXPECT_TRUE(t.Updates.Contains(ruAttributeList));
       EXPECT_TRUE(t.Updates.Contains(ruRerender));
       // The graph that the client holds counts as outdated after a selection, and the state asks
       // for the new one to be drawn without animation.
       EXPECT_EQ(t.Miner->FClientGraphState, cgsInvalidatedNoAnim);
     }},
    {"TwoNodesGoThroughBoth",
     [](auto& t) { return std::vector{Select(t.Node("Check")), Select(t.Node("Pay"))}; },
     [](auto& t, const auto&) {
       // Node clicks without a selection type add up in one filter: one entry with both
       // activities, not two filters.
       EXPECT_THAT(t.FilterTexts(), testing::ElementsAre("1:Check,Pay,|<NoSelection>><NoSelection> listed"));
     }},
    {"AnInvertedNodeGoesThroughNone",
     [](auto& t) { return std::vector{Select(t.Node("Pay"), "", "TRUE")}; },
     [](auto& t, const auto&) {
       // Inverting changes the type as well as the flag: the entry has type 0 with "/not", where a
       // plain click gives type 1. The upper-case TRUE of the request is accepted.
       EXPECT_THAT(t.FilterTexts(), testing::ElementsAre("0/not:Pay,|<NoSelection>><NoSelection> listed"));
     }},
    {"AStartNodeClickedTwiceResetsTheStartFilter",
     [](auto& t) { return std::vector{Select(t.Node("Register"), "start"), Select(t.Node("Register"), "start")}; },
     [](auto& t, const auto&) {
       // The start selection has a filter of its own, type 4. As with a plain node, the second
       // click empties it and takes it off the end user's list but leaves the control in place.
       EXPECT_THAT(t.FilterTexts(), testing::ElementsAre("4:|<NoSelection>><NoSelection>"));
     }},
    {"AnEndNodeThenAnotherKeepsTheLastActivity",
     [](auto& t) { return std::vector{Select(t.Node("Check"), "end"), Select(t.Node("Pay"), "end")}; },
     [](auto& t, const auto&) { EXPECT_THAT(t.FilterTexts(), testing::ElementsAre("5:|<NoSelection>>Pay listed")); }},
    {"AnEdgeClickedTwiceIsAddedAndRemoved",
     [](auto& t) {
       return std::vector{SelectEdge(t.Node("Register"), t.Node("Check")),
                          SelectEdge(t.Node("Register"), t.Node("Check"))};
     },
     [](auto& t, const auto& replies) {
       // An edge is identified by its two ends, so the same pair of nodes reaches the same filter
       // again.
       EXPECT_EQ(replies[0], replies[1]);
       EXPECT_THAT(t.FilterTexts(), testing::ElementsAre("2:|<NoSelection>><NoSelection>"));
     }},
    {"AnEdgeOnceIsListed",
     [](auto& t) { return std::vector{SelectEdge(t.Node("Register"), t.Node("Check"))}; },
     [](auto& t, const auto&) { EXPECT_THAT(t.FilterTexts(), testing::ElementsAre("2:|Register>Check listed")); }},
    {"AnEdgeAgainInvertedStaysListedInverted",
     [](auto& t) {
       return std::vector{SelectEdge(t.Node("Register"), t.Node("Check")),
                          SelectEdge(t.Node("Register"), t.Node("Check"), "true")};
     },
     [](auto& t, const auto&) {
       // A repeated click that differs in its inversion does not count as taking the selection
       // back. The edge stays selected and only the "/not" is added.
       EXPECT_THAT(t.FilterTexts(), testing::ElementsAre("2/not:|Register>Check listed"));
     }},
    {"AnUnknownElementTypeRepliesEmptyWithTheStores",
     [](auto&) { return std::vector{TRequestParameters{{"task", "processselection"}, {"elemtype", "lane"}}}; },
     [](auto& t, const auto& replies) {
       // Nothing is selected and no filter is created, but the rerender is still requested. An
       // empty reply alone therefore does not mean that a request left Updates untouched.
       EXPECT_EQ(replies[0], "");
       EXPECT_TRUE(t.SelectionFilters().empty());
       EXPECT_TRUE(t.Updates.Contains(ruRerender));
     }},
    {"AComplexityOf150Stores100AndSwitchesAutomaticOff",
     [](auto&) { return std::vector{Valued("setComplexitySliderPercentage", "150")}; },
     [](auto& t, const auto& replies) {
       // Values are limited to the range 0 to 100, so 150 becomes 100, and -3.5 in the next row
       // becomes 0. Setting a percentage by hand also turns the automatic choice off.
       EXPECT_EQ(t.Slider().ComplexitySliderPercentage, 100);
       EXPECT_FALSE(t.Slider().ComplexitySliderAuto);
       // A slider change answers with the whole new graph and its texts, in this order of members.
       EXPECT_THAT(t.Keys(replies[0]), testing::ElementsAre("graph", "displaysubtitle", "infoText", "displayname"));
     }},
    {"ANegativeComplexityStoresZero",
     [](auto&) { return std::vector{Valued("setComplexitySliderPercentage", "-3.5")}; },
     [](auto& t, const auto&) { EXPECT_EQ(t.Slider().ComplexitySliderPercentage, 0); }},
    {"AComplexityWithoutValueChangesNothing",
     [](auto&) { return std::vector{TRequestParameters{{"task", "setComplexitySliderPercentage"}}}; },
     [](auto& t, const auto& replies) {
       // The state from before the request remains, which is the initial one: a percentage of -1
       // with the automatic choice on. A missing value is thus not read as 0.
       EXPECT_EQ(replies[0], "");
       EXPECT_EQ(t.Slider().ComplexitySliderPercentage, -1);
       EXPECT_TRUE(t.Slider().ComplexitySliderAuto);
     }},
    {"TheAutomaticComplexityBackOn",
     [](auto&) {
       return std::vector{Valued("setComplexitySliderPercentage", "20"), Valued("setComplexitySliderAuto", "TRUE")};
     },
     [](auto& t, const auto&) {
       // Switching the automatic choice on keeps the stored 20. The percentage and the flag are
       // independent here, although setting the percentage clears the flag.
       EXPECT_EQ(t.Slider().ComplexitySliderPercentage, 20);
       EXPECT_TRUE(t.Slider().ComplexitySliderAuto);
     }},
    {"TheMetricIsStoredAndTheGraphRerun",
     [](auto&) { return std::vector{Valued("setEdgeMetric", "2")}; },
     [](auto& t, const auto& replies) {
       // The request carries the number of the enumeration value: 2 is stored as emFreq, replacing
       // the initial emCaseFreq.
       EXPECT_EQ(t.Slider().EdgeMetricType, emFreq);
       EXPECT_THAT(replies[0], HasSubstr(R"("displayname":"Flow of cases")"));
     }},
    {"ResettingTheNodeDeltasResendsTheGraphWithoutAnimation",
     [](auto& t) {
       return std::vector{
           TRequestParameters{
               {"task", "setNodeDeltaMap"}, {"nodeindex", t.Node("Pay")}, {"deltax", "12.5"}, {"deltay", "-4"}},
           TRequestParameters{{"task", "setNodeDeltaMap"}, {"action", "reset"}}};
     },
     [](auto& t, const auto& replies) {
       // Storing an offset is answered with an update too, so both requests of this row have a
       // reply to check.
       EXPECT_THAT(replies[0], HasSubstr(R"("hasupdate":true)"));
       EXPECT_TRUE(t.Miner->FNodeDeltas.empty());
       rapidjson::Document reply;
       ParseJson(reply, replies[1], JsonExpectObject, true);
       EXPECT_TRUE(reply["graph"]["hasupdate"].GetBool());
       EXPECT_EQ(reply["graph"]["nodes"].GetArray().Size(), 3u);
       // The resent graph jumps to its computed layout: it holds the three activities and tells
       // the client not to animate the transition.
       EXPECT_FALSE(reply["graph"]["animateTransition"].GetBool());
     }},
    {"ADraggedNodeKeepsItsOffset",
     [](auto& t) {
       return std::vector{TRequestParameters{
           {"task", "setNodeDeltaMap"}, {"nodeindex", t.Node("Pay")}, {"deltax", "12.5"}, {"deltay", "-4"}}};
     },
     [](auto& t, const auto&) {
       // The request's text ids and offsets are stored as numbers, keyed by node id. Both offsets
       // are exact in binary, so plain equality is enough.
       EXPECT_EQ(t.Miner->FNodeDeltas.at(std::stoi(t.Node("Pay"))), std::make_pair(12.5, -4.0));
     }},
    {"AnimationDataAskedWithTRUESwitchesAutomaticSendingOff",
     [](auto&) {
       return std::vector{TRequestParameters{{"task", "getAnimationData"}, {"autosenddata", "true"}},
                          TRequestParameters{{"task", "getAnimationData"}, {"autosenddata", "TRUE"}}};
     },
     [](auto& t, const auto& replies) {
       // This flag is compared with its case, unlike "inverted" and the automatic complexity flag:
       // "true" gets the data, while "TRUE" counts as off and gets no data. The last request
       // decides the stored FAutoSendData.
       EXPECT_THAT(replies[0], testing::StartsWith(R"({"success":true,)"));
       EXPECT_EQ(replies[1], R"({"success":false})");
       EXPECT_FALSE(t.Miner->FAutoSendData);
     }},
    {"TheAnimationDurationRepliesEmpty",
     [](auto&) { return std::vector{Valued("setAnimationDuration", "7.25")}; },
     [](auto& t, const auto& replies) {
       EXPECT_EQ(replies[0], "");
       // The duration is stored with its fraction, not cut to whole units as the edge percentage
       // is.
       EXPECT_EQ(t.Slider().AnimationDuration, 7.25);
     }},
    {"TogglingTheCommonStartSendsTheTimestampsAndTheNewFlag",
     [](auto&) { return std::vector{TRequestParameters{{"task", "toggleAnimationsStartAtSameTime"}}}; },
     [](auto& t, const auto& replies) {
       // The flag starts as true, so one toggle gives false, and the reply ends with that new
       // value.
       EXPECT_FALSE(t.Slider().AnimationsStartAtSameTime);
       EXPECT_THAT(replies[0], testing::EndsWith(R"("value":false})"));
       // A toggle that worked has no success member at all. Only the refusal, before the first
       // run, answers with one, so a client cannot test for success being true here.
       EXPECT_THAT(replies[0], testing::Not(HasSubstr(R"("success")")));
     }},
    {"TheUploadIsKeptForTheExport",
     [](auto&) {
       return std::vector{TRequestParameters{{"task", "uploaddata"},
                                             {"data", "<svg/>"},
                                             {"width", "300"},
                                             {"title", "T"},
                                             {"titleheight", "20"},
                                             {"legendheight", "0"}}};
     },
     [](auto& t, const auto& replies) {
       EXPECT_EQ(replies[0], R"({"success":true})");
       EXPECT_EQ(t.Miner->FUploadData, "<svg/>");
       // The width is kept as the text that was sent, while the title height is converted to a
       // number. That is why a height of "nan" can be refused in HostileRequestsChangeNothing.
       EXPECT_EQ(t.Miner->FUploadWidth, "300");
       EXPECT_EQ(t.Miner->FUploadTitleHeight, 20);
     }},
    {"AnUnknownTaskDoesNothing",
     [](auto&) { return std::vector{TRequestParameters{{"task", "SetEdgeMetric"}, {"value", "2"}}}; },
     [](auto& t, const auto& replies) {
       // Task names are compared with their case: "SetEdgeMetric" is not "setEdgeMetric". Unlike
       // an unknown element type, an unknown task requests no updates either.
       EXPECT_EQ(replies[0], "");
       EXPECT_EQ(t.Slider().EdgeMetricType, emCaseFreq);
       EXPECT_TRUE(t.Updates.Empty());
     }},
};

TEST_P(ProcessGraphTaskRows, Request) {
  const TTaskRow& row = GetParam();
  std::vector<std::string> replies;
  // The requests run one after the other on the same fixture, so the second click of a row meets
  // what the first one left behind.
  for (const TRequestParameters& params : row.requests(*this)) replies.push_back(Task(params));
  row.check(*this, replies);
}

INSTANTIATE_TEST_SUITE_P(ProcessGraphTasks, ProcessGraphTaskRows, testing::ValuesIn(TaskRows),
                         [](const testing::TestParamInfo<TTaskRow>& row) { return std::string(row.param.name); });

// The render object that a dashboard render makes for the graph reads the records its filters leave.
TEST_F(ProcessGraphTasks, ADashboardRenderDrawsTheMinedGraph) {
  THTMLwrite writer(nullptr, &App);
  TJSONObject reply;
  writer.RenderDashboard(reply, {}, NoDependencyTracking);
  const std::string text = reply.GetJSON();
  // A render reports its problems inside the reply instead of throwing, so the absence of this
  // member has to be checked separately.
  EXPECT_THAT(text, testing::Not(HasSubstr("errorStrings")));
  for (const char* activity : {"Register", "Check", "Pay"}) EXPECT_THAT(text, HasSubstr(std::string(R"("name":")") + activity + "\""));
}

// The core of the graph's application, made before it and gone after it.
struct TSlidersCore {
  std::unique_ptr<TCore> Core = std::make_unique<TCore>(atWebLive, R"({"UseEdgeActivitySliders": true})");
};

// The graph of an application whose core's server settings ask for the edge and activity sliders.
class ProcessGraphTasksWithEdgeActivitySliders : protected TSlidersCore, public ProcessGraphTasks {
 public:
  // TSlidersCore is listed first among the bases. Bases are constructed in that order and
  // destroyed in reverse, so Core is ready when the fixture's constructor receives it and outlives
  // the fixture. Swapping the two would read Core before its construction.
  ProcessGraphTasksWithEdgeActivitySliders() : ProcessGraphTasks(Core.get()) {}
};

TEST_F(ProcessGraphTasksWithEdgeActivitySliders, TheSliderTypeFollowsTheCoreSetting) {
  EXPECT_EQ(Miner->SliderType(), pgstEdgeActivity);
  // Both a missing core and one without the setting fall back to the complexity slider.
  EXPECT_EQ(SliderTypeOfCore(nullptr), pgstDetail);
  TCore plain(atWebLive, "{}");
  EXPECT_EQ(SliderTypeOfCore(&plain), pgstDetail);
  // A process filter made from the graph takes the sliders of the same core.
  Task({{"task", "adduserfilter"}});
  ASSERT_EQ(App.UserFilters.size(), 1u);
  auto* filter = dynamic_cast<TFilterProcess*>(DataSet.GetAttributeByUIDNoCreate(App.UserFilters[0].UID));
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(filter->FSliderType, pgstEdgeActivity);
}

TEST_F(ProcessGraphTasksWithEdgeActivitySliders, TheEdgePercentageIsCutToAnIntegerWithTheEdgeActivitySliders) {
  Task(Valued("setEdgePercentage", "37.9"));
  // The fraction is dropped, not rounded: 37.9 gives 37, where rounding would give 38.
  EXPECT_EQ(Slider().EdgeFreqPercentage, 37);
  // Beyond 100 the value is kept, up to the end of the 32-bit range; the mining takes it as "all".
  Task(Valued("setActivityPercentage", "150"));
  EXPECT_EQ(Slider().ActivityFreqPercentage, 150);
  Task(Valued("setActivityPercentage", "1e12"));
  // The value is held at the largest 32-bit integer instead of wrapping around. The limit of 100
  // that the complexity slider has does not apply to these percentages.
  EXPECT_EQ(Slider().ActivityFreqPercentage, 2147483647);
  // The complexity slider belongs to the other slider type: the request fails with nothing changed.
  const std::string before = StateText();
  EXPECT_THAT(Failure([&] { Task(Valued("setComplexitySliderPercentage", "10")); }),
              HasSubstr("ComplexitySliderPercentage should only be called when slider type is set to pgstDetail"));
  EXPECT_EQ(StateText(), before);
}

// The special values of the activity are node ids as well: selecting them as nodes or edge ends makes
// filters that the next graph draws with.
TEST_F(ProcessGraphTasks, TheSpecialValuesAreSelectableNodes) {
  // The special values are the negative indices from CircularReferenceValueIndex up to -1. They
  // lie below the ordinary activities, whose indices start at 0.
  for (TValueIndex special = CircularReferenceValueIndex; special < 0; ++special) {
    const std::string node = std::to_string(special);
    // Covers the plain, start and inverted end selection as well as the value at either end of an
    // edge. None of these selections is cleared afterwards, so the render below draws with what
    // they left.
    for (const TRequestParameters& params : {Select(node), Select(node, "start"), Select(node, "end", "true"),
                                             SelectEdge(node, Node("Pay")), SelectEdge(Node("Pay"), node, "true")})
      EXPECT_THAT(Task(params), testing::StartsWith(R"({"selectionfilterid":")")) << node;
    const std::string graph = Render();
    EXPECT_THAT(graph, testing::Not(HasSubstr("errorStrings"))) << node;
  }
}

// Every request that would select a node that the graph does not draw, store a value the settings or
// the JSON cannot hold, or run an action for a record the graph does not show, fails before anything
// changes.
TEST_F(ProcessGraphTasks, HostileRequestsChangeNothing) {
  // A selection is made first so that there is something to lose: a refused request that cleared
  // the filters would show in the comparison too.
  Task(Select(Node("Check")));
  const std::string before = StateText();
  // The ids of the start and end nodes come from the layout, since they belong to no activity and
  // Node() cannot supply them.
  const std::string start = std::to_string(Miner->GraphLayoutOutput().StartNodeIndex);
  const std::string end = std::to_string(Miner->GraphLayoutOutput().EndNodeIndex);
  // Each error is searched for as part of the message, so a row needs only the telling piece, such
  // as the offending value. The rows share one snapshot, because no request may change anything.
  const struct {
    const char* name;
    TRequestParameters params;
    std::string error;
  } rows[] = {
      {"a node the graph does not draw", Select("99"), "The process graph has no node 99."},
      {"a node below the special values", Select("-5"), "The process graph has no node -5."},
      {"the start node drawn as an icon", Select(start), "The start and end nodes of the process graph cannot be selected."},
      {"a node that is no number", Select("Pay"), "Cannot convert 'Pay' to int32"},
      {"an edge to a node the graph does not draw", SelectEdge(Node("Pay"), "7"), "The process graph has no node 7."},
      {"an edge from the end node drawn as an icon", SelectEdge(end, Node("Pay")),
       "The start and end nodes of the process graph cannot be selected."},
      {"a node action for a node the graph does not draw", {{"task", "doNodeAction"}, {"nodeid", "5"}},
       "has no node 5"},
      {"an ellipse action for a record past the table", {{"task", "doEllipseAction"}, {"datarecord", "8"}},
       "The process graph's table has no record 8."},
      {"an ellipse action for a negative record", {{"task", "doEllipseAction"}, {"datarecord", "-1"}},
       "has no record -1"},
      {"a metric past the enumeration", Valued("setEdgeMetric", "15"), "Invalid edge metric: 15"},
      {"a negative metric", Valued("setEdgeMetric", "-1"), "Invalid edge metric: -1"},
      {"a NaN complexity", Valued("setComplexitySliderPercentage", "NaN"), "NaN"},
      {"a complexity that is no number", Valued("setComplexitySliderPercentage", "half"), "Cannot convert 'half'"},
      {"an automatic flag that is no boolean", Valued("setComplexitySliderAuto", "yes"), "yes"},
      {"an infinite offset",
       {{"task", "setNodeDeltaMap"}, {"nodeindex", Node("Pay")}, {"deltax", "inf"}, {"deltay", "0"}}, "inf"},
      {"a NaN offset", {{"task", "setNodeDeltaMap"}, {"nodeindex", Node("Pay")}, {"deltax", "0"}, {"deltay", "nan"}},
       "nan"},
      {"an infinite duration", Valued("setAnimationDuration", "1e400"), "1e400"},
      {"an upload with a NaN title height",
       {{"task", "uploaddata"}, {"data", "<svg/>"}, {"titleheight", "nan"}, {"legendheight", "1"}}, "nan"},
      {"an edge percentage with the complexity slider", Valued("setEdgePercentage", "10"),
       "EdgePercentage should only be called when slider type is set to pgstEdgeActivity"},
      {"an activity percentage with the complexity slider", Valued("setActivityPercentage", "10"),
       "ActivityPercentage should only be called when slider type is set to pgstEdgeActivity"},
  };
  for (const auto& row : rows) {
    // The selection made at the top has already requested updates, so the set is emptied before
    // each row. Otherwise the check for an empty set would fail on those.
    Updates = {};
    EXPECT_THAT(Failure([&] { Task(row.params); }), HasSubstr(row.error)) << row.name;
    EXPECT_EQ(StateText(), before) << row.name;
    EXPECT_TRUE(Updates.Empty()) << row.name;
  }
  // Drawn as nodes, the start and end nodes are laid out, yet stand for no activity to filter on; their
  // click action runs without a record.
  Graph->Settings->ShowStartEnd = pgseNodes;
  // The new setting reaches the layout only through a render. Without it the requests below would
  // still be checked against the graph with icons.
  Render();
  // The render comes after the first snapshot, so the comparison needs a new one.
  const std::string drawn = StateText();
  EXPECT_EQ(Failure([&] { Task(Select(start)); }), "The start and end nodes of the process graph cannot be selected.");
  EXPECT_EQ(Failure([&] { Task(SelectEdge(Node("Pay"), end)); }),
            "The start and end nodes of the process graph cannot be selected.");
  EXPECT_EQ(StateText(), drawn);
  // An action is less strict than a selection: for the same end node it is accepted and answers
  // with the empty text instead of failing.
  EXPECT_EQ(Task({{"task", "doNodeAction"}, {"nodeid", end}}), "");
}

// A graph whose settings disallow selections, or in an application without user filters, answers the
// clicks that select with the empty text and leaves the filters as they were.
TEST_F(ProcessGraphTasks, SelectionsNeedTheRightToSelect) {
  // One node filter and one edge filter exist before the rights are taken away, so the test also
  // shows that existing selections survive a refused click.
  Task(Select(Node("Check")));
  Task(SelectEdge(Node("Register"), Node("Pay")));
  const struct {
    const char* name;
    std::function<void()> deny;
  } denials[] = {
      {"the item's setting", [this] { Graph->Settings->AllowSelections = false; }},
      {"the application's switch", [this] { App.AllowUserFilters = false; }},
  };
  const TRequestParameters tasks[] = {
      Select(Node("Pay")),
      SelectEdge(Node("Register"), Node("Check")),
  };
  for (const auto& denial : denials) {
    // Both rights are restored before one is denied. Without this the second round would run with
    // both switches off and would not show that the application's switch is enough alone.
    Graph->Settings->AllowSelections = true;
    App.AllowUserFilters = true;
    denial.deny();
    const std::string before = StateText();
    for (const TRequestParameters& params : tasks) {
      // Emptied for every request, because the two selections at the top have already put updates
      // into the set.
      Updates = {};
      EXPECT_EQ(Task(params), "") << denial.name << " " << params.at("task");
      EXPECT_EQ(StateText(), before) << denial.name << " " << params.at("task");
      EXPECT_TRUE(Updates.Empty()) << denial.name << " " << params.at("task");
    }
  }
}

TEST_F(ProcessGraphTasks, DeselectClearsTheSelectionsAndHidingKeepsEveryOtherActivity) {
  Task(Select(Node("Check")));
  Task(SelectEdge(Node("Register"), Node("Check")));
  ASSERT_EQ(App.GetSelectionFilters(NoDependencyTracking).size(), 2u);
  EXPECT_EQ(Task({{"task", "deselect"}}), "");
  EXPECT_TRUE(App.GetSelectionFilters(NoDependencyTracking).empty());
  // Deselecting empties the filters but keeps the controls: both are still found by their log
  // columns, without a selection and no longer listed.
  EXPECT_THAT(FilterTexts(), testing::ElementsAre("1:|<NoSelection>><NoSelection>", "2:|<NoSelection>><NoSelection>"));

  EXPECT_EQ(Task({{"task", "hideactivity"}, {"nodeid", Node("Check")}}), "");
  ASSERT_EQ(App.UserFilters.size(), 1u);
  TTableItemControl* hidden = DataSet.GetAttributeByUIDNoCreate(App.UserFilters[0].UID)->AsControl();
  // Hiding uses another kind of filter than clicking: ufFiltered, which SelectionFilters() does
  // not find because it asks for ufSelection.
  EXPECT_EQ(hidden->FUserFilterKind, ufFiltered);
  std::vector<std::string> kept = hidden->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  // Sorted so that the check does not depend on the order in which the control gives its values.
  std::sort(kept.begin(), kept.end());
  // Hiding is stored as a selection of what remains: of Register, Check and Pay, hiding Check
  // leaves the other two selected.
  EXPECT_THAT(kept, testing::ElementsAre("Pay", "Register"));
  // The same control again for another activity.
  Task({{"task", "hideactivity"}, {"nodeid", Node("Pay")}});
  EXPECT_EQ(App.UserFilters.size(), 1u);
}

TEST_F(ProcessGraphTasks, TheGraphBecomesOneUserFilterOnItsCases) {
  EXPECT_EQ(Task({{"task", "adduserfilter"}}), "");
  ASSERT_EQ(App.UserFilters.size(), 1u);
  auto* filter = dynamic_cast<TFilterProcess*>(DataSet.GetAttributeByUIDNoCreate(App.UserFilters[0].UID));
  ASSERT_NE(filter, nullptr);
  // The filter works on the case column, so it keeps or drops whole cases, while its graph
  // settings still refer to the activity of the same log.
  EXPECT_EQ(filter->FAttributeName.UID, Case->UID());
  EXPECT_EQ(filter->FGraphSettings.EventLogSettings.Activity.UID, Activity->UID());
  EXPECT_TRUE(Updates.Contains(ruAttributeList));
  // Asked again while that filter is the end user's: a further one.
  Task({{"task", "adduserfilter"}});
  EXPECT_EQ(App.UserFilters.size(), 2u);
}

TEST_F(ProcessGraphTasks, SliderAndMetricTasksReportTheirChange) {
  Task(Valued("setEdgeMetric", "2"));
  Task(Valued("setComplexitySliderPercentage", "150"));
  Task({{"task", "getAnimationData"}, {"dashboardItemId", Graph->UID().ToString()}, {"autosenddata", "false"}});
  // Task() leaves its last event open, so the third request is counted only after this stop. The
  // start afterwards leaves a collector running again.
  Telemetry.StopRequest(lu_test::NoTelemetryApplication(), "");
  Telemetry.Start();
  rapidjson::Document events;
  ParseJson(events, Telemetry.InMemoryEventsJSON(), JsonExpectArray, true);
  // Three requests give three events. The event that SetUp() opened, during which no request ran,
  // is not among them.
  ASSERT_EQ(events.Size(), 3u);
  const auto properties = [&](int i) -> const rapidjson::Value& { return events[i]["data"]["baseData"]["properties"]; };
  EXPECT_STREQ(events[0]["data"]["baseData"]["name"].GetString(), "ProcessGraph.MetricChange");
  // The request sent the number 2, and the event reports the name of the enumeration value.
  EXPECT_STREQ(properties(0)["ToMetric"].GetString(), "emFreq");
  EXPECT_STREQ(properties(0)["DashboardItemId"].GetString(), Graph->UID().ToString().c_str());
  EXPECT_EQ(properties(0)["DashboardItemName"].GetString(), App.NavInfo().GetDashboardItemPath(Graph->UID(), " - ", false));
  EXPECT_STREQ(events[1]["data"]["baseData"]["name"].GetString(), "Process.ComplexitySliderChange");
  // The event carries the limited value, not the requested 150, and it carries it as text, whereas
  // the automatic flag is a boolean.
  EXPECT_STREQ(properties(1)["ComplexitySliderValue"].GetString(), "100");
  EXPECT_FALSE(properties(1)["ComplexitySliderUseAuto"].GetBool());
  EXPECT_STREQ(events[2]["data"]["baseData"]["name"].GetString(), "ProcessGraph.Animation");
  // Without a started collector a reporting task is a broken invariant, and changes nothing.
  Telemetry.StopRequest(lu_test::NoTelemetryApplication(), "");
  const std::string before = StateText();
  // Called directly, because Task() would start the collector again and hide the failure.
  EXPECT_THAT(Failure([&] { Miner->HandleProcessGraphTask(Valued("setEdgeMetric", "3"), Updates, Graph, nullptr); }),
              HasSubstr("Assertion failed: FActiveTelemetryInformation.has_value().\n\nTelemetry must have started"));
  EXPECT_EQ(StateText(), before);
  // Started again so that TearDown() finds an open event to stop, as in the other tests.
  Telemetry.Start();
}

TEST_F(ProcessGraphTasks, AnimationTasksBeforeTheFirstRunAnswerNoSuccess) {
  TDashboardItemRef ref;
  ref.UID = Graph->UID();
  // A second miner for the same item and settings that is never run. Rendering would give it a
  // layout and make the checks below meaningless.
  auto fresh = std::make_unique<THeuristicMiner>(ref, Graph->Settings.get(), &App);
  fresh->BasedOnItemUID = Records->UID();
  auto* miner = static_cast<THeuristicMiner*>(Table->AddAttribute(std::move(fresh), false, false));
  EXPECT_EQ(miner->HandleProcessGraphTask({{"task", "getAnimationData"}, {"autosenddata", "true"}}, Updates, Graph,
                                          &Telemetry),
            R"({"success":false})");
  EXPECT_EQ(miner->HandleProcessGraphTask({{"task", "toggleAnimationsStartAtSameTime"}}, Updates, Graph, &Telemetry),
            R"({"success":false})");
  // The refused toggle leaves the flag at its initial true, so the failure does not half apply.
  EXPECT_TRUE(Slider().AnimationsStartAtSameTime);
  // A node action needs the layout's record of the node; a selection takes the node id as the activity's
  // value index, whether or not a layout draws it.
  EXPECT_THAT(Failure([&] {
                miner->HandleProcessGraphTask({{"task", "doNodeAction"}, {"nodeid", Node("Pay")}}, Updates, Graph,
                                              &Telemetry);
              }),
              HasSubstr("The process graph has not been laid out yet."));
  EXPECT_THAT(miner->HandleProcessGraphTask(Select(Node("Pay")), Updates, Graph, &Telemetry),
              testing::StartsWith(R"({"selectionfilterid":")"));
  EXPECT_THAT(FilterTexts(), testing::ElementsAre("1:Pay,|<NoSelection>><NoSelection> listed"));
  EXPECT_EQ(Failure([&] {
              // Value indices run from 0 to the count less one, so the count itself is the first
              // id past the activities. Even without a layout it is refused as a start or end
              // node.
              miner->HandleProcessGraphTask(Select(std::to_string(Activity->UniqueValueCount())), Updates, Graph,
                                            &Telemetry);
            }),
            "The start and end nodes of the process graph cannot be selected.");
}

// On the graph the end user works in, the selection is drawn: the chosen node marked and the cases through
// it counted; the second click takes it back.
TEST_F(ProcessGraphTasks, TheNextGraphShowsTheSelection) {
  // Makes the graph the item the end user works in. Its next renders are the ones that show the
  // selection marks and the count of selected cases.
  App.NavInfo().SetActiveDashboardItem(Graph->UID());
  Render();
  const auto graph = [&](rapidjson::Document& document) { ParseJson(document, Render(), JsonExpectObject, true); };
  const auto selection = [](const rapidjson::Document& document, const std::string& name) {
    for (const auto& node : document["nodes"].GetArray())
      if (node["name"].GetString() == name) return node["selectiontypeN"].GetInt();
    // A node that the graph lacks gives -1, which matches neither 1 for selected nor 0 for not
    // selected, so a missing node fails the checks as well.
    return -1;
  };
  Task(Select(Node("Check")));
  rapidjson::Document selected;
  graph(selected);
  EXPECT_TRUE(selected["hasselection"].GetBool());
  EXPECT_EQ(selection(selected, "Check"), 1);
  EXPECT_EQ(selection(selected, "Pay"), 0);
  // Two of the three cases pass through Check.
  EXPECT_EQ(selected["selectedcasenum"].GetInt(), 2);
  Task(Select(Node("Check")));
  rapidjson::Document cleared;
  graph(cleared);
  EXPECT_FALSE(cleared["hasselection"].GetBool());
  EXPECT_EQ(selection(cleared, "Check"), 0);
}

TEST_F(ProcessGraphTasks, ClickActionsRunTheDesignersActions) {
  auto* action = static_cast<TTableItemAction*>(Table->AddAttribute(std::make_unique<TTableItemAction>(Table), false, false));
  // The application logs every action it runs, on standard error.
  const auto actionLines = [&](const TRequestParameters& params) {
    std::vector<std::string> lines;
    // The request runs inside the capture and must answer with the empty text. The captured log is
    // then cut into lines, and only those that report an action are kept.
    std::istringstream log(lu_test::CapturedStderr([&] { EXPECT_EQ(Task(params), "") << params.at("task"); }));
    for (std::string line; std::getline(log, line);)
      if (line.find("Info: ExecuteAction: ") != std::string::npos) lines.push_back(line);
    return lines;
  };
  // Without a reference nothing runs, yet the item is drawn again.
  EXPECT_TRUE(actionLines({{"task", "doNodeAction"}, {"nodeid", Node("Pay")}}).empty());
  EXPECT_TRUE(Updates.Contains(ruRerender));
  // Both click references name the same action, so the loop below can expect the same UID from
  // either task.
  Graph->Settings->OnClickNodeAction.UID = action->UID();
  Graph->Settings->OnClickEllipseAction.UID = action->UID();
  for (const TRequestParameters& params : {TRequestParameters{{"task", "doNodeAction"}, {"nodeid", Node("Pay")}},
                                           TRequestParameters{{"task", "doEllipseAction"}, {"datarecord", "5"}}}) {
    const std::vector<std::string> lines = actionLines(params);
    // Exactly one line: a click must not run the action twice, and no line at all would mean that
    // the reference was ignored.
    ASSERT_EQ(lines.size(), 1u) << params.at("task");
    EXPECT_THAT(lines[0], HasSubstr("&action=" + action->UID().ToString())) << params.at("task");
  }
  // A record of the table runs the case action on a miner that has drawn no graph yet.
  TDashboardItemRef ref;
  ref.UID = Graph->UID();
  auto fresh = std::make_unique<THeuristicMiner>(ref, Graph->Settings.get(), &App);
  fresh->BasedOnItemUID = Records->UID();
  auto* unrun = static_cast<THeuristicMiner*>(Table->AddAttribute(std::move(fresh), false, false));
  std::string reply;
  // This request does not go through Task(), so its telemetry event has to be started by hand.
  Telemetry.StopRequest(lu_test::NoTelemetryApplication(), "");
  Telemetry.Start();
  const std::string log = lu_test::CapturedStderr([&] {
    // A record click is checked against the table, not against a layout, so it works on a miner
    // that never ran. A node click on such a miner fails because it needs the layout.
    reply = unrun->HandleProcessGraphTask({{"task", "doEllipseAction"}, {"datarecord", "4"}}, Updates, Graph, &Telemetry);
  });
  EXPECT_EQ(reply, "");
  EXPECT_THAT(log, HasSubstr("&action=" + action->UID().ToString()));
}

// A miner read back from the attribute cache has not run in this process: its clicks are checked against
// the layout item the cache names.
TEST_F(ProcessGraphTasks, AMinerFromTheCacheChecksClicksAgainstItsLayout) {
  TStringStream saved;
  // The same method writes and reads; the first argument decides the direction. The test saves the
  // fixture's miner, which has run, and loads the result into a new one that has not.
  Miner->tofromAttrCache(lu_test::CurrentSave(), &saved);
  TDashboardItemRef ref;
  ref.UID = Graph->UID();
  auto fresh = std::make_unique<THeuristicMiner>(ref, Graph->Settings.get(), &App);
  fresh->BasedOnItemUID = Records->UID();
  auto* restored = static_cast<THeuristicMiner*>(Table->AddAttribute(std::move(fresh), false, false));
  TStringStream in(saved.Data());
  restored->tofromAttrCache(lu_test::CurrentLoad(), &in);
  EXPECT_THAT(restored->HandleProcessGraphTask(Select(Node("Pay")), Updates, Graph, &Telemetry),
              testing::StartsWith(R"({"selectionfilterid":")"));
  // A new miner without a layout would not check whether a node is drawn. That 42 is refused as
  // missing therefore shows that the restored miner reached the cached layout.
  EXPECT_EQ(Failure([&] { restored->HandleProcessGraphTask(Select("42"), Updates, Graph, &Telemetry); }),
            "The process graph has no node 42.");
}

// A filter control that selects nothing.
class TGraphFilter : public lu_test::tableitems::TTestControl {
 public:
  using TTestControl::TTestControl;

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// The graph's records follow its own filter unless an equal selection filter of the end user stands for
// it; an item that allows no user filters keeps its own filter and takes no selection filter.
TEST_F(ProcessGraphTasks, AnOwnFilterThatASelectionFilterStandsForIsLeftOut) {
  // Both controls filter the same activity column and select nothing, so they count as equal
  // although their UIDs differ. Their equality is what lets one stand for the other.
  const auto addControl = [&](const std::string& name) {
    auto control = std::make_unique<TGraphFilter>(nullptr);
    control->SetUID(lu_test::NameUID(name));
    control->SetName(name);
    control->FDisplayName = name;
    control->FAttributeName = TTableItemRef{{Activity->UID(), ""}};
    auto* added = static_cast<TTableItemControl*>(Table->AddAttribute(std::move(control), false, false));
    // The test refers to the controls by UID alone, so each is entered in the data set's UID cache
    // after the table has taken it.
    DataSet.AddToAttributeUIDCache(added);
    return added;
  };
  TTableItemControl* own = addControl("Own");
  TTableItemControl* selection = addControl("Selection");
  selection->FUserFilterKind = ufSelection;
  App.AddUserFilter(*selection);
  TControlRef ownRef;
  ownRef.UID = own->UID();
  Graph->Settings->ActiveFiltersList = {ownRef};
  const struct {
    const char* name;
    bool allow;
    std::set<TUID> expected;
  } rows[] = {
      {"AllowsUserFilters", true, {selection->UID()}},
      {"RefusesUserFilters", false, {own->UID()}},
  };
  // The item's render object, whose records each run takes from the filters in force then.
  THeuristicMiner* made = ProcessGraphRenderObject(*Graph);
  // The lookup has to return the fixture's own miner, or the checks below would look at a
  // different object from the one Render() runs.
  ASSERT_EQ(made, Miner);
  // Without records set by hand, the run has to derive them from the filters. With the fixture's
  // records still in place, neither row would show which filter was used.
  made->BasedOnItemUID = TUID();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Graph->Settings->AllowUserFilters = row.allow;
    Render();
    // The way to the filters leads from the miner to the mined process it made, from there to the
    // records that process read, and on to the controls of those records. Each step is looked up
    // again for every row, since a run may produce other items.
    auto* mined = dynamic_cast<TTableItemMineProcess*>(DataSet.GetAttributeByUIDNoCreate(made->FMineProcessUID));
    ASSERT_NE(mined, nullptr);
    auto* records = dynamic_cast<TTableItemPropagatedSelectedRecords*>(
        DataSet.GetAttributeByUIDNoCreate(mined->TypedSettings().MineProcessRecordsUUID));
    ASSERT_NE(records, nullptr);
    // A set, so the order of the controls does not matter, while an additional control still fails
    // the comparison.
    std::set<TUID> controls;
    for (const TControlRef& ref : records->FControls) controls.insert(ref.UID);
    EXPECT_EQ(controls, row.expected);
  }
}

TEST_F(ProcessGraphTasks, TheRenderObjectOfAnItemIsFoundAgain) {
  THeuristicMiner* made = ProcessGraphRenderObject(*Graph);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(ProcessGraphRenderObject(*Graph), made);
  EXPECT_EQ(made->DashboardItemUID(), Graph->UID());
  // The records its owner gave it stay; finding it sets none of its own.
  EXPECT_EQ(made->BasedOnItemUID, Records->UID());
}

// More cases than an animation takes: 100 highlighted cases (Register, Check; 11 hours) and 2000 others
// (Register, Pay; 3 hours), shown in highlight mode.
class ProcessGraphTasksOfManyCases : public lu_test::MineProcessFixture {
 protected:
  static constexpr int Highlighted = 100;
  THeuristicMiner* Miner = nullptr;
  TRequestUpdateSet Updates;

  void SetUp() override {
    // Calls the more basic fixture's SetUp() and skips MineProcessFixture's own, because this
    // class supplies a log of its own through Build().
    lu_test::AttributeFixture::SetUp();
    std::vector<std::string> cases, activities, times;
    const auto add = [&](const std::string& name, const std::string& last, const std::string& time) {
      // Every case has two events: Register at hour 1 and the given last activity at the given
      // hour.
      cases.insert(cases.end(), {name, name});
      activities.insert(activities.end(), {"Register", last});
      times.insert(times.end(), {"1", time});
    };
    for (int i = 0; i < Highlighted; ++i) add("h" + std::to_string(i), "Check", "10");
    for (int i = 0; i < 2000; ++i) add("c" + std::to_string(i), "Pay", "2");
    // Copied before times is moved into Build(), which would otherwise leave nothing for the
    // second column.
    std::vector<std::string> hours = times;
    Build(std::move(cases), std::move(activities), std::move(times));
    // The times again under a name that is no function name.
    TAttributePlain* sum = lu_test::AddPlainAttribute(Table, "Hours", adtDouble, std::move(hours));
    DataSet.AddToAttributeUIDCache(sum);
    RegisterApplicationFonts();
    Settings.TableName.UID = Table->UID();
    Settings.GraphColorMode = pgcmHighlight;
    // The sum runs over a case's two records: 1 + 10 = 11 lies above 6 and 1 + 2 = 3 below it, so
    // exactly the cases ending in Check are highlighted.
    Settings.HighlightRefExp.SetText("sum(records." + AttributeReferenceText(*sum, true, 'A') + ") > 6");
    TDashboardItemRef ref;
    // The UID belongs to no dashboard item. This miner runs alone, which is why a null item is
    // passed to it both here and in Task().
    ref.UID = TUID::CreateUnique();
    auto miner = std::make_unique<THeuristicMiner>(ref, &Settings, &App);
    miner->BasedOnItemUID = Records->UID();
    Miner = static_cast<THeuristicMiner*>(Table->AddAttribute(std::move(miner), false, false));
    TJSONObject graph;
    Miner->RunAlgorithm(graph, nullptr, false);
  }
  std::string Task(const TRequestParameters& params) {
    // Neither an item nor a collector is passed. This suits the two animation tasks used below,
    // while a metric change without a started collector fails.
    return Miner->HandleProcessGraphTask(params, Updates, nullptr, nullptr);
  }
};

// In highlight mode the animation takes every highlighted case before it fills up with the others.
TEST_F(ProcessGraphTasksOfManyCases, TheAnimationTasksTakeTheHighlightedCasesFirst) {
  // If the expression marked no case, the counts below would test nothing, so the mode is checked
  // first.
  ASSERT_TRUE(Miner->MineProcessOutput().IsHighlight());
  rapidjson::Document data;
  ParseJson(data, Task({{"task", "getAnimationData"}, {"autosenddata", "true"}}), JsonExpectObject, true);
  ASSERT_TRUE(data["success"].GetBool());
  // A case is drawn visible only when it is highlighted.
  int visible = 0;
  for (const auto& member : data["CaseVisible"].GetObject()) visible += member.value.GetBool();
  // The animation takes 2000 of the 2100 cases: the 100 highlighted ones and 1900 others. Taking
  // them in log order or at random could leave highlighted cases out or hide the priority.
  EXPECT_EQ(data["CaseVisible"].MemberCount(), 2000u);
  EXPECT_EQ(visible, Highlighted);

  rapidjson::Document toggled;
  ParseJson(toggled, Task({{"task", "toggleAnimationsStartAtSameTime"}}), JsonExpectObject, true);
  int highlighted = 0;
  for (const auto& member : toggled["EventTimestamps"].GetObject()) {
    const auto segments = member.value.GetArray();
    // This reply has no visibility flag, so a highlighted case is recognised by its path: only
    // those cases have a segment that leads to Check.
    highlighted += std::any_of(segments.begin(), segments.end(),
                               [](const auto& s) { return std::string(s["head"].GetString()) == "Check"; });
  }
  EXPECT_EQ(toggled["EventTimestamps"].MemberCount(), 2000u);
  EXPECT_EQ(highlighted, Highlighted);
}

}  // namespace
}  // namespace DudizezAzevoz
