// The heuristic miner as the web client sees it: the nodes and edges it mines from generated and
// hand-written logs, the order of events within a case, the colour maps of every colour mode on
// several backgrounds, the reuse of the cached helper items, and the compare types, highlight
// states, metrics and active case counts of the compare colour modes.
#include "test/ProcessGraph/UTestHeuristicMiner.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "attributes/UAttributeAggregate.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/USetOfDashboards.h"
#include "data/UTableEdit.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/lock_guarded.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/items/UTableItemOverallGraphConstraints.h"
#include "rendering/UHTMLwrite.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"

#include <rapidjson/document.h>

#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

namespace DudizezAzevoz::UTestHeuristicMiner {

namespace {

// The random source the generators of this namespace share for the whole process; no check depends
// on the values drawn.
struct TRandomSource {
  // The fixed seed makes the engine produce the same sequence in each run, so a failing log can be
  // generated again as long as the tests draw in the same order.
  std::mt19937 Engine{5489u};
  // Start times and branch choices both come from this range. Its upper bound leaves ample room in
  // int32_t for the small offsets the generators add, at most s + 6.
  std::uniform_int_distribution<int32_t> Distribution{1, 1000000};
  // Guards Engine and Distribution, which both change state on a draw.
  std::mutex Mutex;
  // Takes no lock itself, so the caller must hold Mutex. The generators draw twice under one lock,
  // and std::mutex is not recursive, so locking here as well would break them.
  int32_t Draw() { return Distribution(Engine); }
};

// The function-local static is built on first use, and C++ guarantees that this happens once even
// when several threads arrive together.
TRandomSource& RandomSource() {
  static TRandomSource source;
  return source;
}

// Emits four events at consecutive times from a random start, so every case follows the same path
// and adds one to each of its three steps. With 1000 cases, each of those edges is expected to
// weigh 1000.
void LinearCase(const TEventAdder& add) {
  int32_t s = 0;
  {
    // The lock covers just the draw here; the events are added after it is released, because they
    // work on the local s alone.
    lu::lock_guard lock(RandomSource().Mutex);
    s = RandomSource().Draw();
  }
  add(s, "Stap1", "");
  add(s + 1, "Stap2", "");
  add(s + 2, "Stap3", "");
  add(s + 3, "Stap4", "");
}

// A case with a single event has no successor pair, so the sole edges it can give are those to the
// start and end nodes. The parity of r splits the cases over two activities, which is where the
// expected weights of 500 come from.
void OneNodeCase(const TEventAdder& add) {
  lu::lock_guard lock(RandomSource().Mutex);
  const int32_t s = RandomSource().Draw();
  const int32_t r = RandomSource().Draw();
  add(s, r % 2 != 0 ? "Stap1B" : "Stap1A", "");
}

// Repeats one activity within the case, so the case gives exactly one self loop, on Stap1A for an
// even r and on Stap1B for an odd one.
void DoubleNodeCase(const TEventAdder& add) {
  lu::lock_guard lock(RandomSource().Mutex);
  const int32_t s = RandomSource().Draw();
  const int32_t r = RandomSource().Draw();
  const std::string activity = r % 2 != 0 ? "Stap1B" : "Stap1A";
  add(s, activity, "");
  add(s + 1, activity, "");
}

// Stap1 and Stap3 occur twice in each case, while Stap2 is repeated only for an even r. That is
// why the self loop of Stap2 is expected at half the weight of the other two.
void SelfLoopCase(const TEventAdder& add) {
  lu::lock_guard lock(RandomSource().Mutex);
  const int32_t s = RandomSource().Draw();
  add(s, "Stap1", "");
  add(s + 1, "Stap1", "");
  add(s + 2, "Stap2", "");
  const int32_t r = RandomSource().Draw();
  // f is the first free time after the Stap2 events. For an odd r, Stap3 lands on s + 3 and s + 4;
  // for an even r the extra Stap2 takes s + 3, and Stap3 moves to s + 4 and s + 5. Without the
  // shift, Stap2 and Stap3 would share a timestamp and their order would be left to tie-breaking.
  int32_t f = s + 3;
  if (r % 2 == 0) {
    add(s + 3, "Stap2", "");
    f = s + 4;
  }
  add(f, "Stap3", "");
  add(f + 1, "Stap3", "");
}

// Generates three variants that share the steps Start to StapA and StapA to End. Two of them go
// from StapA to Stap1A and back, and one of those also repeats Stap1A in between.
void LengthTwoLoopCase(const TEventAdder& add) {
  lu::lock_guard lock(RandomSource().Mutex);
  const int32_t s = RandomSource().Draw();
  const int32_t r = RandomSource().Draw();
  add(s, "Start", "");
  add(s + 1, "StapA", "");
  // Per three cases, one of each variant, the edge Stap1A to Stap1A counts 2 + 0 + 0, and StapA to
  // Stap1A and its return count 1 + 1 + 0. Over 1000 cases each comes to two thirds, the 666 of
  // TestLengthTwoLoopWithCycle, while StapA to End occurs once in every variant and gives 1000.
  switch (r % 3) {
    case 0:
      add(s + 2, "Stap1A", "");
      add(s + 3, "Stap1A", "");
      add(s + 4, "Stap1A", "");
      add(s + 5, "StapA", "");
      add(s + 6, "End", "");
      break;
    case 1:
      add(s + 2, "Stap1A", "");
      add(s + 3, "StapA", "");
      add(s + 4, "End", "");
      break;
    default:
      add(s + 2, "End", "");
      break;
  }
}

// Turns an expected order of activities into the edges between neighbours: A, C, B becomes A to C
// and C to B. A path of n activities gives n - 1 edges.
std::vector<TTestEdge> PathEdges(const std::vector<std::string>& path) {
  std::vector<TTestEdge> edges;
  // Starting at 1 and looking back gives no edges for an empty or one-element path, and avoids
  // computing size() - 1, which would wrap around for an empty vector.
  for (std::size_t i = 1; i < path.size(); ++i) edges.push_back({path[i - 1], path[i]});
  return edges;
}

std::string TimeText(int32_t value) { return std::to_string(value); }

// ReadColorMaps uses this set to pick the colour maps out of the other settings. A new colour map
// has to be added here before the colorization test can notice it.
const std::set<std::string>& ColorMapNames() {
  static const std::set<std::string> names{"MetricColorMap", "ProcessAColorMap", "ProcessBColorMap",
                                           "CompliantColorMap", "AdditionalColorMap"};
  return names;
}

// Flattens an array of colour arrays into one comparable string. Two colours 1,2,3 and 4,5,6
// become "[[1,2,3,][4,5,6,]]", with a comma after each component, and the expected scales further
// down are written in exactly this form.
std::string ColorMapText(const TBXMLNodePtr& node) {
  // A node that is not an array gives an empty string, which differs from the "[]" of an empty
  // array.
  if (!node->isArray()) return "";
  std::string text = "[";
  for (const TBXMLNodePtr& color : node->FChildNodes) {
    if (!color->isArray()) continue;
    text += "[";
    for (const TBXMLNodePtr& component : color->FChildNodes) text += component->Value() + ",";
    text += "]";
  }
  return text + "]";
}

// The two overloads let CheckMapStates print a node name or an edge with the same call.
std::string KeyText(const std::string& key) { return key; }
std::string KeyText(const TTestEdge& key) { return key.Text(); }

// Compares two maps by size first and then by looking up each expected key. Equal sizes together
// with every expected key being found mean that the key sets are the same, so an unexpected extra
// entry shows up in the size check.
template <class Key, class Value, class Printer>
void CheckMapStates(TTester& tester, const std::map<Key, Value>& actual, const std::map<Key, Value>& expected,
                    const std::string& kind, Printer printer) {
  tester.Check(actual.size() == expected.size(), "Expected number of " + kind + ": " + std::to_string(expected.size()) +
                                                     "!=" + std::to_string(actual.size()));
  for (const auto& [key, value] : expected) {
    const auto found = actual.find(key);
    // A missing key is passed to assert_not_null as a null pointer, so it is caught there and
    // end() is not dereferenced. A key that is present with another value goes through the
    // ordinary check below, which prints both values.
    const Value* actualValue = lu::assert_not_null(found == actual.end() ? nullptr : &found->second);
    tester.Check(value == *actualValue,
                 "Expected for '" + KeyText(key) + "': " + printer(value) + " != " + printer(*actualValue));
  }
}

// Printer for the highlight maps, used in the place where the compare types pass CompareTypeName.
std::string StateText(bool state) { return state ? "1" : "0"; }

// The member of a parsed object, or a null value when it is absent.
const rapidjson::Value& MemberOrNull(const rapidjson::Value& object, const char* name) {
  // A default-constructed rapidjson value is null. It is static because the function returns a
  // reference, which has to stay valid after the call.
  static const rapidjson::Value null;
  // FindMember may be used on objects only, so other kinds of value are treated as if the member
  // were absent. This also lets calls be chained on a null result.
  if (!object.IsObject()) return null;
  const auto found = object.FindMember(name);
  return found == object.MemberEnd() ? null : found->value;
}

// The edges and nodes of the graph, each with its own entry read by the callbacks.
template <class EdgeRead, class NodeRead>
void ReadGraphEntries(TTester& tester, const rapidjson::Document& document, EdgeRead onEdge, NodeRead onNode) {
  // The callbacks store their result in a map by key, where a second entry for the same edge would
  // silently overwrite the first. Collecting the keys here exposes such a duplicate.
  std::set<TTestEdge> edges;
  for (const rapidjson::Value& entry : JsonArrayRange(MemberOrNull(document, "edges"))) {
    const TTestEdge edge{JSONValueToString(MemberOrNull(entry, "tail")),
                         JSONValueToString(MemberOrNull(entry, "head"))};
    tester.Check(edges.insert(edge).second, "Edges should only occur once");
    onEdge(edge, entry);
  }
  // Nodes are identified by name, so two entries with one name count as a duplicate even when
  // their other members differ.
  std::set<std::string> nodes;
  for (const rapidjson::Value& entry : JsonArrayRange(MemberOrNull(document, "nodes"))) {
    const std::string name = JSONValueToString(MemberOrNull(entry, "name"));
    tester.Check(nodes.insert(name).second, "Nodes should only occur once");
    onNode(name, entry);
  }
}

// An entry without a compareType member counts as ctNone, so graphs mined without a comparison can
// be read too.
TCompareTypeDef CompareTypeOfEntry(const rapidjson::Value& entry) {
  const rapidjson::Value& type = MemberOrNull(entry, "compareType");
  if (type.IsNull()) return ctNone;
  // The number is cast straight to the enum, so the numeric values of TCompareTypeDef are part of
  // the agreement with the JSON output. Renumbering the enum on one side changes what these tests
  // read.
  return static_cast<TCompareTypeDef>(StrToInt32(JSONValueToString(type)));
}

// Inverts the member, which marks the entries without a highlight: true gives false, while false,
// a missing member or a value that is not a boolean gives true.
bool HighlightOfEntry(const rapidjson::Value& entry) {
  const rapidjson::Value& state = MemberOrNull(entry, "isnocasehighlight");
  return !(state.IsBool() && state.GetBool());
}

}  // namespace

TTestHeuristicMiner::TTestHeuristicMiner() = default;
TTestHeuristicMiner::~TTestHeuristicMiner() = default;

// --- Readers and runs ---

TCompareTypes TTestHeuristicMiner::ReadCompareTypes(TJSONObject json) {
  rapidjson::Document document;
  ParseJson(document, json.GetJSON(), JsonExpectObject, false);
  TCompareTypes result;
  ReadGraphEntries(
      *this, document,
      [&](const TTestEdge& edge, const rapidjson::Value& entry) { result.Edges[edge] = CompareTypeOfEntry(entry); },
      [&](const std::string& name, const rapidjson::Value& entry) { result.Nodes[name] = CompareTypeOfEntry(entry); });
  return result;
}

THighlightStates TTestHeuristicMiner::ReadHighlightStates(TJSONObject json) {
  rapidjson::Document document;
  ParseJson(document, json.GetJSON(), JsonExpectObject, false);
  THighlightStates result;
  ReadGraphEntries(
      *this, document,
      [&](const TTestEdge& edge, const rapidjson::Value& entry) { result.Edges[edge] = HighlightOfEntry(entry); },
      [&](const std::string& name, const rapidjson::Value& entry) { result.Nodes[name] = HighlightOfEntry(entry); });
  return result;
}

// A missing activecasenum is read as 0, so the result does not tell an absent count from a count
// of zero.
int32_t TTestHeuristicMiner::ReadActiveCaseNumber(TJSONObject json) {
  rapidjson::Document document;
  ParseJson(document, json.GetJSON(), JsonExpectObject, false);
  const rapidjson::Value& number = MemberOrNull(document, "activecasenum");
  return number.IsNull() ? 0 : StrToInt32(JSONValueToString(number));
}

std::map<std::string, std::string> TTestHeuristicMiner::ReadColorMaps(TJSONObject json) {
  const TBXMLNodePtr settings = ParsedGraph(json)->FindChild("settings");
  Check(settings != nullptr, "Missing member: settings");
  std::map<std::string, std::string> result;
  // The texts are appended, not assigned, so a colour map that occurs twice under settings yields
  // a doubled text and no longer equals the expected one.
  for (const TBXMLNodePtr& child : settings->FChildNodes)
    if (ColorMapNames().count(child->Name())) result[child->Name()] += ColorMapText(child);
  return result;
}

// Completes the settings and then runs the miner. RunMiner receives only the miner, so the
// settings given here have to be the object the miner works on; MineCompareUnfiltered, for
// instance, passes the object whose address it gave to the constructor.
TJSONObject TTestHeuristicMiner::MineJson(THeuristicMiner& miner, TProcessGraphSettings& settings,
                                          bool setCompareExpressions) {
  SetEventLogAttributes(settings);
  // The compare expressions are set for table T1 of the current application, so the event log must
  // exist by now.
  if (setCompareExpressions) SetCompareExpressions(settings, FindTable(nullptr, "T1"));
  TJSONObject json;
  RunMiner(miner, json);
  return json;
}

// Takes the settings by value, so filling in the event log attributes does not alter the caller's
// copy, which TestColorization uses again for the next combination.
std::map<std::string, std::string> TTestHeuristicMiner::MineColorMaps(TProcessGraphSettings settings) {
  SetEventLogAttributes(settings);
  TJSONObject json;
  THeuristicMiner miner(TDashboardItemRef{TUID::TempId(), ""}, &settings, FApplication);
  RunMiner(miner, json);
  return ReadColorMaps(json);
}

// Points the settings at the columns of T1 by hand, so the test controls which ordering columns
// the miner is told about. The flags must match the columns MineOrderedCases has created, because
// the attribute found by name is dereferenced at once.
TTestMetrics TTestHeuristicMiner::MineMetricsWithOrder(TProcessGraphSettings settings, bool useTimestampStart,
                                                       bool useEventOrder) {
  settings.TableName = {};
  settings.TableName.UID = FindTable(nullptr, "T1")->UID();
  TEventLogSettings& log = settings.EventLogSettings;
  // Resets the whole reference before setting the UID, so nothing of an earlier reference is left
  // beside the new one.
  const auto point = [this](TTableItemRef& reference, const std::string& name) {
    reference = {};
    reference.UID = FindAttr(name)->UID();
  };
  point(log.Activity, "T1:Activity");
  point(log.CaseId, "T1:CaseID");
  point(log.Timestamp, "T1:Timestamp");
  // Without the flag the reference keeps what the caller's settings held, which for the default
  // settings of TestCaseOrdering means that no start column is assigned here. The same goes for
  // the event order below.
  if (useTimestampStart) point(log.TimestampStart, "T1:TimestampStart");
  if (useEventOrder) point(log.EventOrder, "T1:EventOrder");
  TJSONObject json;
  THeuristicMiner miner(TDashboardItemRef{TUID::TempId(), ""}, &settings, FApplication);
  RunMiner(miner, json);
  return ReadMetrics(json, false);
}

// Reads one mining result in four ways, so the metrics, the subset metrics, the compare types and
// the case count all describe the same graph.
TCompareMineResult TTestHeuristicMiner::MineCompare(THeuristicMiner& miner, TProcessGraphSettings& settings,
                                                    bool setCompareExpressions) {
  TJSONObject json = MineJson(miner, settings, setCompareExpressions);
  TCompareMineResult result;
  result.Metrics = ReadMetrics(json, false);
  result.SubsetMetrics = ReadMetrics(json, true);
  result.CompareTypes = ReadCompareTypes(json);
  result.ActiveCaseNumber = ReadActiveCaseNumber(json);
  return result;
}

// --- Checks ---

void TTestHeuristicMiner::CheckNodeCompareTypes(const std::map<std::string, TCompareTypeDef>& actual,
                                                const std::map<std::string, TCompareTypeDef>& expected) {
  CheckMapStates(*this, actual, expected, "nodes", CompareTypeName);
}

void TTestHeuristicMiner::CheckEdgeCompareTypes(const std::map<TTestEdge, TCompareTypeDef>& actual,
                                                const std::map<TTestEdge, TCompareTypeDef>& expected) {
  CheckMapStates(*this, actual, expected, "edges", CompareTypeName);
}

void TTestHeuristicMiner::CheckNodeHighlightStates(const std::map<std::string, bool>& actual,
                                                   const std::map<std::string, bool>& expected) {
  CheckMapStates(*this, actual, expected, "nodes", StateText);
}

void TTestHeuristicMiner::CheckEdgeHighlightStates(const std::map<TTestEdge, bool>& actual,
                                                   const std::map<TTestEdge, bool>& expected) {
  CheckMapStates(*this, actual, expected, "edges", StateText);
}

// --- Graph shapes ---

void TTestHeuristicMiner::TestLinearProcess() {
  StartTest("Test process graph");
  StartSubTest("Linear Process");
  CreateProcessA(1000, LinearCase);
  TProcessGraphSettings settings;
  // With pgseNodes, start and end are nodes of their own and get edges; with pgseIcons those edges
  // are gone. The same log therefore gives five edges here and three further down.
  settings.ShowStartEnd = pgseNodes;
  TEdgeWeights weights = MineEdgeWeights(settings);
  Check(weights.count({"Stap1", "Stap2"}) > 0);
  Check(weights.count({"Stap1", "Stap3"}) == 0);
  CheckEdgeWeights(weights, {{{"NODE_START", "Stap1"}, 1000, 0},
                             {{"Stap1", "Stap2"}, 1000, 0},
                             {{"Stap2", "Stap3"}, 1000, 0},
                             {{"Stap3", "Stap4"}, 1000, 0},
                             {{"Stap4", "NODE_END"}, 1000, 0}});
  settings.ShowStartEnd = pgseIcons;
  CheckEdgeWeights(MineEdgeWeights(settings),
                   {{{"Stap1", "Stap2"}, 1000, 0}, {{"Stap2", "Stap3"}, 1000, 0}, {{"Stap3", "Stap4"}, 1000, 0}});

  StartSubTest("Unconnected nodes");
  // The case with B and C gives one edge. The case with A alone has no neighbour to connect to,
  // yet A still has to appear as a node.
  const TTestCase caseBC{1, {"B", "C"}, {"0", "1"}, {"0", "0"}};
  const TTestCase caseA{2, {"A"}, {"0"}, {"0"}};
  CreateProcessFromCases({caseBC, caseA});
  TTestMetrics metrics = MineMetrics(settings);
  CheckEdges(metrics, {{"B", "C"}});
  CheckNodes(metrics, {"A", "B", "C"});
  // Leaves a log without a single edge, to check that the node survives even when the edge list is
  // empty.
  CreateProcessFromCases({caseA});
  metrics = MineMetrics(settings);
  CheckEdges(metrics, {});
  CheckNodes(metrics, {"A"});
}

void TTestHeuristicMiner::TestOneNode() {
  StartTest("Test process graph");
  StartSubTest("Test one node");
  CreateProcessA(1000, OneNodeCase);
  TProcessGraphSettings settings;
  settings.ShowStartEnd = pgseNodes;
  CheckEdgeWeights(MineEdgeWeights(settings), {{{"NODE_START", "Stap1A"}, 500, 0},
                                               {{"NODE_START", "Stap1B"}, 500, 0},
                                               {{"Stap1A", "NODE_END"}, 500, 0},
                                               {{"Stap1B", "NODE_END"}, 500, 0}});
  // Single-event cases have edges to start and end only, so once these are drawn as icons no edge
  // remains.
  settings.ShowStartEnd = pgseIcons;
  CheckEdgeWeights(MineEdgeWeights(settings), {});
}

void TTestHeuristicMiner::TestDoubleNode() {
  StartTest("Test process graph");
  StartSubTest("Test double node");
  CreateProcessA(1000, DoubleNodeCase);
  TProcessGraphSettings settings;
  settings.ShowStartEnd = pgseNodes;
  CheckEdgeWeights(MineEdgeWeights(settings), {{{"NODE_START", "Stap1A"}, 500, 0},
                                               {{"NODE_START", "Stap1B"}, 500, 0},
                                               {{"Stap1A", "Stap1A"}, 500, 0},
                                               {{"Stap1B", "Stap1B"}, 500, 0},
                                               {{"Stap1A", "NODE_END"}, 500, 0},
                                               {{"Stap1B", "NODE_END"}, 500, 0}});
  // Unlike in the one-node test, the self loops remain, because they connect two real events of a
  // case.
  settings.ShowStartEnd = pgseIcons;
  CheckEdgeWeights(MineEdgeWeights(settings), {{{"Stap1A", "Stap1A"}, 500, 0}, {{"Stap1B", "Stap1B"}, 500, 0}});
}

void TTestHeuristicMiner::TestSelfLoops() {
  StartTest("Test process graph");
  StartSubTest("Test self loops");
  CreateProcessA(1000, SelfLoopCase);
  TProcessGraphSettings settings;
  settings.ShowStartEnd = pgseNodes;
  CheckEdgeWeights(MineEdgeWeights(settings), {{{"NODE_START", "Stap1"}, 1000, 0},
                                               {{"Stap1", "Stap1"}, 1000, 0},
                                               {{"Stap1", "Stap2"}, 1000, 0},
                                               {{"Stap2", "Stap2"}, 500, 0},
                                               {{"Stap2", "Stap3"}, 1000, 0},
                                               {{"Stap3", "Stap3"}, 1000, 0},
                                               {{"Stap3", "NODE_END"}, 1000, 0}});
}

void TTestHeuristicMiner::TestLengthTwoLoopWithCycle() {
  StartTest("Test process graph");
  StartSubTest("Test length-two loop with length-one cycle");
  CreateProcessA(1000, LengthTwoLoopCase);
  TProcessGraphSettings settings;
  settings.ShowStartEnd = pgseIcons;
  const std::vector<TTestEdgeWeight> expected{{{"Stap1A", "Stap1A"}, 666, 0},
                                              {{"Stap1A", "StapA"}, 666, 0},
                                              {{"StapA", "End"}, 1000, 0},
                                              {{"StapA", "Stap1A"}, 666, 0},
                                              {{"Start", "StapA"}, 1000, 0}};
  CheckEdgeWeights(MineEdgeWeights(settings), expected);
  // Mines the same log a second time with equal settings and expects the same weights, so a result
  // that changes with repeated mining is caught.
  CheckEdgeWeights(MineEdgeWeights(settings), expected);
}

// --- Case ordering ---

TTestMetrics TTestHeuristicMiner::MineOrderedCases(const std::vector<TTestOrderedCase>& Cases,
                                                   TProcessGraphSettings settings) {
  LU_ASSERT(!Cases.empty());
  // The first case decides for the whole log which optional columns exist. The cases of one call
  // must therefore all supply start times or all leave them out, and likewise for the event order.
  const bool withStarts = !Cases.front().TimestampStarts.empty();
  const bool withOrder = !Cases.front().EventOrder.empty();
  // Parallel columns: position i in each filled vector belongs to the same event, so they have to
  // grow together in the loop below.
  std::vector<std::string> caseIds, activities, timestamps, starts, orders;
  for (const TTestOrderedCase& Case : Cases) {
    // The last operand rejects a case without activities, which would leave no row in the log.
    LU_ASSERT(Case.Activities.size() == Case.Timestamps.size() && Case.Activities.size());
    LU_ASSERT(Case.TimestampStarts.empty() || Case.Activities.size() == Case.TimestampStarts.size());
    LU_ASSERT(Case.EventOrder.empty() || Case.Activities.size() == Case.EventOrder.size());
    for (std::size_t i = 0; i < Case.Activities.size(); ++i) {
      caseIds.push_back(std::to_string(Case.Id));
      activities.push_back(Case.Activities[i]);
      timestamps.push_back(TimeText(Case.Timestamps[i]));
      if (withStarts) starts.push_back(TimeText(Case.TimestampStarts[i]));
      if (withOrder) orders.push_back(TimeText(Case.EventOrder[i]));
    }
  }
  // Starts from a new application, so each row of the ordering test gets its own T1 with exactly
  // the columns it needs.
  NewApplication();
  TTable* table = CreateEditTable("T1", {});
  AddDataAttribute(table, "CaseID", caseIds, adtString);
  AddDataAttribute(table, "Activity", activities, adtString);
  AddDataAttribute(table, "Timestamp", timestamps, adtDouble);
  if (withStarts) AddDataAttribute(table, "TimestampStart", starts, adtDouble);
  if (withOrder) AddDataAttribute(table, "EventOrder", orders, adtDouble);
  return MineMetricsWithOrder(settings, withStarts, withOrder);
}

void TTestHeuristicMiner::TestCaseOrdering() {
  StartTest("Test case ordering");
  StartSubTest("Test timestamp start ordering");
  TProcessGraphSettings settings;
  settings.ShowStartEnd = pgseIcons;
  const std::vector<std::string> abcde{"A", "B", "C", "D", "E"};
  const std::vector<std::string> edcba{"E", "D", "C", "B", "A"};
  // Each row gives one case and the path it should be mined as. After the activities come the
  // start times, the timestamps and the event order. The expected paths follow from sorting on
  // timestamp, then start time, then event order, with the input order deciding what is left.
  const struct {
    // Traced for the last row: the timestamps 1, 2, 2, 2, 3 put A first and E last. Of B, C and D,
    // the start time 1 puts B ahead of the other two at 2. C and D still tie, and their event
    // orders 3 and 2 put D first, giving A, B, D, C, E.
    TTestOrderedCase Case;
    // In the sixth row B has the later timestamp 2 and comes last. The others are sorted by event
    // order: A with 1, D and E with 3, C with 4. D and E tie completely and stay in input order,
    // giving A, D, E, C, B.
    std::vector<std::string> Path;
  } rows[] = {
      {{1, {"A", "E", "C", "B", "D"}, {1, 1, 3, 2, 4}, {4, 5, 4, 4, 4}, {}}, abcde},
      {{1, edcba, {5, 4, 3, 2, 1}, {1, 1, 1, 1, 1}, {}}, abcde},
      {{1, edcba, {}, {1, 1, 1, 1, 1}, {}}, edcba},
      {{1, edcba, {}, {5, 4, 2, 3, 1}, {}}, {"A", "C", "B", "D", "E"}},
      {{1, edcba, {}, {1, 1, 1, 1, 1}, {5, 4, 2, 3, 1}}, {"A", "C", "B", "D", "E"}},
      {{1, abcde, {}, {1, 2, 1, 1, 1}, {1, 1, 4, 3, 3}}, {"A", "D", "E", "C", "B"}},
      {{1, abcde, {1, 1, 2, 2, 2}, {1, 2, 2, 2, 3}, {}}, abcde},
      {{1, abcde, {1, 1, 2, 2, 2}, {1, 2, 2, 2, 3}, {5, 4, 3, 2, 1}}, {"A", "B", "D", "C", "E"}},
  };
  // Each row is mined as a log of its own, and the order is checked through the edges: a different
  // order of these distinct activities gives a different set of neighbours.
  for (const auto& row : rows) CheckEdges(MineOrderedCases({row.Case}, settings), PathEdges(row.Path));
}

// --- Colour maps ---

namespace {

// One combination of colour mode and background. The expected texts are stored by colour-map name
// in the form ColorMapText produces, so they can be compared as plain strings.
struct TColorizationCase {
  std::string Name;
  TPGraphColorMode ColorMode;
  TLUColor Background;
  std::map<std::string, std::string> ExpectedColorMaps;
};

// Fills the top byte, so 0xFF69B4 becomes 0xFFFF69B4. The colours in the tables can then be
// written as plain RGB.
constexpr uint32_t Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// Makes a custom colour that carries its value directly, with an empty name and a default UID, so
// it does not point to one of the named colours registered in TestColorization.
TLUColor ColorValue(uint32_t rgb) { return {TUID(), std::string(), Opaque(rgb), cmCustom}; }

// Goes through the mined maps and fails on one that the mode does not list or whose text differs
// in a single character.
bool MatchesColorMaps(const std::map<std::string, std::string>& mined,
                      const std::map<std::string, std::string>& expected) {
  for (const auto& [name, text] : mined) {
    const auto found = expected.find(name);
    if (found == expected.end() || found->second != text) return false;
  }
  return true;
}

// The five scales on one background, by colour-map name.
using TScales = std::map<std::string, std::string>;

// The scales run from light to strong. On white, four of them end in the configured colour itself:
// the metric scale ends in 255,105,180, which is 0xFF69B4. The scale of process B ends in
// 255,215,8, close to the configured 0xFFD700 but not equal to it.
const TScales WhiteScales{
    {"MetricColorMap", "[[255,235,245,][255,220,237,][255,196,225,][255,160,207,][255,105,180,]]"},
    {"ProcessAColorMap", "[[255,224,199,][255,210,181,][255,188,156,][255,153,120,][255,99,71,]]"},
    {"ProcessBColorMap", "[[255,255,176,][255,250,169,][255,242,154,][255,231,116,][255,215,8,]]"},
    {"CompliantColorMap", "[[255,229,168,][255,211,138,][255,184,91,][246,148,35,][210,105,30,]]"},
    {"AdditionalColorMap", "[[232,232,255,][201,201,255,][160,160,227,][103,103,180,][25,25,112,]]"}};
// The same five configured colours give darker scales here than on white; the metric scale, for
// instance, ends in 220,67,149 instead of 255,105,180.
const TScales GainsboroScales{
    {"MetricColorMap", "[[255,179,216,][255,162,208,][255,140,195,][245,108,177,][220,67,149,]]"},
    {"ProcessAColorMap", "[[255,176,93,][255,160,79,][253,138,58,][241,108,40,][218,64,0,]]"},
    {"ProcessBColorMap", "[[220,220,141,][222,215,118,][224,208,89,][223,197,38,][216,182,0,]]"},
    {"CompliantColorMap", "[[229,193,105,][227,176,83,][220,153,57,][204,121,7,][169,82,0,]]"},
    {"AdditionalColorMap", "[[195,195,255,][167,167,234,][127,127,204,][74,74,151,][0,0,63,]]"}};
// Shared by Gray, DarkSlateGray and Black, so the exact background value makes no difference among
// these three. A change that makes them differ needs separate tables.
const TScales DarkScales{{"MetricColorMap", "[[196,81,144,][190,69,135,][179,52,123,][162,0,105,][124,0,79,]]"},
                         {"ProcessAColorMap", "[[168,107,0,][163,95,4,][155,79,0,][138,59,7,][111,32,0,]]"},
                         {"ProcessBColorMap", "[[143,143,67,][145,139,32,][144,132,0,][140,123,0,][132,111,0,]]"},
                         {"CompliantColorMap", "[[148,120,24,][143,106,0,][132,89,0,][111,66,0,][77,37,0,]]"},
                         {"AdditionalColorMap", "[[116,116,207,][99,99,193,][76,76,163,][46,46,119,][0,0,0,]]"}};

// Combines five backgrounds with five colour modes into 25 cases, so a new background or mode
// takes one row instead of a set of copied expectations.
std::vector<TColorizationCase> ColorizationCases() {
  const struct {
    const char* Name;
    uint32_t Value;
    const TScales* Scales;
  } backgrounds[] = {{"White", 0xFFFFFF, &WhiteScales},
                     {"Gainsboro", 0xDCDCDC, &GainsboroScales},
                     {"Gray", 0x808080, &DarkScales},
                     {"DarkSlateGray", 0x2F4F4F, &DarkScales},
                     {"Black", 0x000000, &DarkScales}};
  // Lists which colour maps each mode is expected to write. The metric map belongs to all five
  // modes; the compare mode adds the maps of processes A and B, and the compare-reference mode
  // adds the compliant and additional ones.
  const struct {
    const char* Name;
    TPGraphColorMode Mode;
    std::vector<std::string> Maps;
  } modes[] = {{"pgcmDefault", pgcmDefault, {"MetricColorMap"}},
               {"pgcmCustom", pgcmCustom, {"MetricColorMap"}},
               {"pgcmHighlight", pgcmHighlight, {"MetricColorMap"}},
               {"pgcmCompare", pgcmCompare, {"MetricColorMap", "ProcessAColorMap", "ProcessBColorMap"}},
               {"pgcmCompareRef", pgcmCompareRef, {"MetricColorMap", "CompliantColorMap", "AdditionalColorMap"}}};
  std::vector<TColorizationCase> cases;
  for (const auto& background : backgrounds)
    for (const auto& mode : modes) {
      TColorizationCase entry{
          std::string(mode.Name) + "/" + background.Name, mode.Mode, ColorValue(background.Value), {}};
      // at() throws for a name that is missing from the scales, so a misspelled map name stops the
      // test instead of inserting an empty expectation.
      for (const std::string& map : mode.Maps) entry.ExpectedColorMaps[map] = background.Scales->at(map);
      cases.push_back(std::move(entry));
    }
  return cases;
}

}  // namespace

void TTestHeuristicMiner::TestColorization() {
  StartTest("Colorization");
  NewApplication();
  CreateProcessA(1000, DoubleNodeCase);
  TProcessGraphSettings settings;
  settings.ShowStartEnd = pgseNodes;
  // The first five values are the same as those given to the settings below, and the other five
  // are the backgrounds.
  const std::pair<const char*, uint32_t> named[] = {
      {"Hot Pink", 0xFF69B4},      {"Tomato", 0xFF6347}, {"Gold", 0xFFD700},      {"Chocolate", 0xD2691E},
      {"Midnight Blue", 0x191970}, {"White", 0xFFFFFF},  {"Gainsboro", 0xDCDCDC}, {"Gray", 0x808080},
      {"DarkSlateGray", 0x2F4F4F}, {"Black", 0x000000}};
  for (const auto& [name, value] : named)
    FApplication->ColorManager().SetColor(TUIDColor(name, Opaque(value), TUID::CreateUnique()), TUID::TreeRootId(), 0);
  TDashboardItemProcessGraph* item = CreateDashboardWithProcessGraph(nullptr, "D1", "", TUID());
  for (const TColorizationCase& entry : ColorizationCases()) {
    StartSubTest(entry.Name);
    // A constant expression needs no column of the event log, so the process and highlight
    // expressions are filled in without adding attributes to the table.
    settings.ProcessAExpr.SetText("True");
    settings.ProcessBExpr.SetText("True");
    settings.HighlightRefExp.SetText("True");
    settings.MetricColor = ColorValue(0xFF69B4);
    settings.ProcessAColor = ColorValue(0xFF6347);
    settings.ProcessBColor = ColorValue(0xFFD700);
    settings.CompliantColor = ColorValue(0xD2691E);
    settings.AdditionalColor = ColorValue(0x191970);
    settings.GraphColorMode = entry.ColorMode;
    item->usebackground = true;
    item->BackgroundColor = entry.Background;
    Check(MatchesColorMaps(MineColorMaps(settings), entry.ExpectedColorMaps));
  }
}

// --- Cached helper items ---

std::vector<TTableItemOverallGraphConstraints*> TTestHeuristicMiner::OverallGraphConstraintsItems(TTable* table) const {
  std::vector<TTableItemOverallGraphConstraints*> items;
  for (TTableItem* attribute : lu::assert_not_null(table)->GetAttributes())
    if (auto* constraints = dynamic_cast<TTableItemOverallGraphConstraints*>(attribute)) items.push_back(constraints);
  return items;
}

// Looks the columns up by name in the current T1, so the log must have been created first. The
// references hold UIDs of that table and have to be fetched again after a new log is built.
TEventLogSettings TTestHeuristicMiner::EventLogAttributeRefs() {
  TEventLogSettings refs;
  refs.CaseId.UID = FindAttr("T1:CaseID")->UID();
  refs.Timestamp.UID = FindAttr("T1:Timestamp")->UID();
  refs.Activity.UID = FindAttr("T1:Activity")->UID();
  refs.Size.UID = FindAttr("T1:Size")->UID();
  return refs;
}

// Looks up the node hint attribute from outside the miner, so a test can compare what successive
// requests return. The result is null when the table or the activity cannot be resolved.
TAttributeAggregate* TTestHeuristicMiner::NodeHintAttribute(const TProcessGraphSettings& settings,
                                                            TApplication* application) {
  TMultiDataSet& dataSet = application->MultiDataSet();
  TTable* table = dataSet.GetTableByUID(settings.TableName.UID);
  // When the UID in the settings finds no table, the global table takes its place.
  if (!table) table = dataSet.GetGlobalTable();
  if (!table) return nullptr;
  const TUID& activityUID = settings.EventLogSettings.Activity.UID;
  TTableItem* activity = dataSet.GetAttributeByUID(activityUID);
  if (!activity) return nullptr;
  // The activity has to belong to the chosen table or to a global one. An activity whose reference
  // is the special broken one is let through whatever its table.
  if (activity->Table() != table && !activity->Table()->IsGlobal() && activityUID != TUID::BrokenReference())
    return nullptr;
  return GraphHintExpressionAttribute(settings, *application, settings.NodeHint, *FNoDependencies, *activity);
}

namespace {

// The event log of the cache tests: cases B, C and A.
const std::vector<TTestCase>& CacheTestCases() {
  static const std::vector<TTestCase> cases{{1, {"B", "C"}, {"0", "1"}, {"0", "0"}}, {2, {"A"}, {"0"}, {"0"}}};
  return cases;
}

}  // namespace

void TTestHeuristicMiner::TestCacheReuse() {
  StartTest("Test process graph cache re-use");
  CreateProcessFromCases(CacheTestCases());
  TDashboardItemProcessGraph* g = CreateDashboardWithProcessGraph(nullptr, "D1", "", TUID());
  g->Settings->EventLogSettings = EventLogAttributeRefs();
  // The first run creates the helper item; the steps after it test whether that same item is kept.
  MineEdgeWeights(*g->Settings);
  TTable* table = FindTable(nullptr, "T1");

  StartSubTest("Use a cache attribute");
  std::vector<TTableItemOverallGraphConstraints*> items = OverallGraphConstraintsItems(table);
  Check(items.size() == 1);
  TTableItemOverallGraphConstraints* v = items.front();
  // Remembered together with the pointer, because the item could stay the same object and still be
  // computed again. An unchanged time rules that out.
  const TDateTime t = v->LastInitializationTime;
  Check(v->Initialized());
  Check(t != -1);
  // Fetches the list anew on each call, so a second item, a replaced item and a recomputed item
  // each fail the check.
  const auto checkSameItem = [&] {
    items = OverallGraphConstraintsItems(table);
    Check(items.size() == 1 && items.front() == v);
    Check(v->LastInitializationTime == t);
  };

  StartSubTest("Re-use cache");
  MineEdgeWeights(*g->Settings);
  checkSameItem();

  StartSubTest("Use same cache attribute");
  TDashboardItemProcessGraph* p = CreateDashboardWithProcessGraph(nullptr, "D2", "", TUID());
  p->Settings->EventLogSettings = EventLogAttributeRefs();
  checkSameItem();

  StartSubTest("Change filter cache reuse");
  TFilterListBox* filter = CreateListBoxFilter(FindAttr("T1:CaseID"), "CaseFilter");
  // Selecting case 1 hides the event of A from the graph. The helper item is still expected to
  // stay as it was, so a change of selection must not rebuild it.
  filter->SetSelectedValues({"1"}, StandardFormatSettings);
  MineEdgeWeights(*g->Settings);
  checkSameItem();
}

void TTestHeuristicMiner::TestCacheStableUIDs() {
  StartTest("Test process graph cache temporary attributes have stable UIDs");
  CreateProcessFromCases(CacheTestCases());
  TDashboardItemProcessGraph* e = CreateDashboardWithProcessGraph(nullptr, "D1", "", TUID());
  e->Settings->EventLogSettings = EventLogAttributeRefs();
  e->Settings->NodeHintType = pgnhCustom;
  // The hint counts records per activity. In this log A, B and C occur once each, so the value is
  // "1" for every record, as the loop at the end checks.
  e->Settings->NodeHint.SetText("count(records)");
  SetEventLogAttributes(*e->Settings);
  THeuristicMiner miner(TDashboardItemRef{TUID::TempId(), ""}, e->Settings.get(), FApplication);
  TJSONObject json;
  RunMiner(miner, json);
  // Requested twice with unchanged settings: the second request has to return the attribute made
  // or found by the first.
  TAttributeAggregate* l = NodeHintAttribute(*e->Settings, FApplication);
  TAttributeAggregate* m = NodeHintAttribute(*e->Settings, FApplication);
  CheckNotNull(l, "");
  CheckNotNull(m, "");
  // The checks go from contents to UID to identity. The last one implies the others, but the
  // earlier ones tell more about what differs when the attribute is not shared.
  CheckEqualText(TableItemToJsonText(*l, lseSaveJson), TableItemToJsonText(*m, lseSaveJson), "");
  CheckEqual(l->UID(), m->UID(), "");
  Check(l == m, "Not equal mismatch. ");
  TTable* table = lu::assert_not_null(e->GetTable());
  for (int32_t j = 0; j < table->DataCount(); ++j) {
    // The values are read directly from the attribute here, so it is initialised first if that has
    // not happened yet.
    if (!l->Initialized()) l->Initialize();
    CheckEqualText("1", l->ValueStringOfRecord(j, l->DisplaySettings().Format), "");
  }
}

void TTestHeuristicMiner::TestCacheLoadsGlobalState() {
  StartTest("Test process graph loads global state from cache");
  CreateProcessFromCases(CacheTestCases());
  TDashboardItemProcessGraph* f = CreateDashboardWithProcessGraph(nullptr, "D1", "", TUID());
  // The item is found again by this UID after the undo; f itself is not used from that point on.
  const TUID uid = f->UID();
  f->Settings->EventLogSettings = EventLogAttributeRefs();
  SetEventLogAttributes(*f->Settings);
  // Builds a new miner for each run, so what carries over between two runs has to come from the
  // document and not from the miner.
  const auto mine = [this](TProcessGraphSettings* settings) {
    THeuristicMiner miner(TDashboardItemRef{TUID::TempId(), ""}, settings, FApplication);
    TJSONObject json;
    RunMiner(miner, json);
  };
  mine(f->Settings.get());
  CheckEqualNumber(static_cast<int32_t>(OverallGraphConstraintsItems(f->GetTable()).size()), 1, "");
  { UndoBlock undo(FApplication); }
  // Fetched again, because the undo may have replaced the objects of the document.
  auto* a = lu::assert_cast<TDashboardItemProcessGraph>(FApplication->NavInfo().FindDashboardItem(uid));
  // The helper item made by the first run is expected to be gone from the table after the undo, so
  // the run that follows starts without it.
  CheckEqualNumber(static_cast<int32_t>(OverallGraphConstraintsItems(a->GetTable()).size()), 0, "");
  mine(a->Settings.get());
  const std::vector<TTableItemOverallGraphConstraints*> items = OverallGraphConstraintsItems(a->GetTable());
  for (TTableItemOverallGraphConstraints* item : items) {
    CheckEqualNumber(static_cast<int32_t>(item->LastInitializationTime), 0, "");
    CheckEqualNumber(static_cast<int32_t>(items.size()), 1, "");
  }
}

// --- Case comparison ---

void TTestHeuristicMiner::CreateCompareEventLog(const std::vector<TCompareCase>& cases) {
  NewApplication();
  TTable* table = CreateEditTable("T1", {});
  std::vector<std::string> caseIds, activities, timestamps, inReference, inCompare, sizes;
  for (const TCompareCase& Case : cases) {
    // All three lists are indexed with the same i below, so they must have equal lengths.
    LU_ASSERT_AT(Case.Activities.size() == Case.Timestamps.size() && Case.Activities.size() == Case.Sizes.size(), 885,
                 "");
    for (std::size_t i = 0; i < Case.Activities.size(); ++i) {
      caseIds.push_back(std::to_string(Case.Id));
      activities.push_back(Case.Activities[i]);
      timestamps.push_back(Case.Timestamps[i]);
      // The membership goes into the boolean column as text, like the values of the other columns.
      inReference.push_back(Case.InReference ? "true" : "false");
      inCompare.push_back(Case.InCompare ? "true" : "false");
      sizes.push_back(Case.Sizes[i]);
    }
  }
  AddDataAttribute(table, "CaseID", caseIds, adtString);
  AddDataAttribute(table, "Activity", activities, adtString);
  AddDataAttribute(table, "Timestamp", timestamps, adtDouble);
  AddDataAttribute(table, "InReference", inReference, adtBoolean);
  AddDataAttribute(table, "InCompare", inCompare, adtBoolean);
  AddDataAttribute(table, "Size", sizes, adtDouble);
}

TCompareMineResult TTestHeuristicMiner::MineCompareUnfiltered(TProcessGraphSettings settings,
                                                              const std::vector<TCompareCase>& cases,
                                                              bool setCompareExpressions) {
  // The log has to come first: creating it starts a new application, and the miner is constructed
  // with FApplication and mines T1 in it.
  CreateCompareEventLog(cases);
  THeuristicMiner miner(TDashboardItemRef{TUID::TempId(), ""}, &settings, FApplication);
  return MineCompare(miner, settings, setCompareExpressions);
}

// Sets up a dashboard with a process graph and a list box filter, applies a selection and renders
// it, then returns the item with the miner that the rendering produced. In this way the miner
// works under the filters of a real dashboard, unlike the separate miner of MineCompareUnfiltered.
std::pair<TDashboardItemProcessGraph*, THeuristicMiner*> TTestHeuristicMiner::CreateFilteredProcessGraph(
    TProcessGraphSettings settings, const std::vector<TCompareCase>& cases, const std::string& filterAttribute,
    const std::vector<std::string>& selectedValues, bool alwaysShowComplete, bool setCompareExpressions) {
  CreateCompareEventLog(cases);
  // The writer is a member because the returned miner is obtained from it and is used after this
  // method ends. A later call replaces the writer, so a miner from an earlier call must not be
  // kept.
  FCompareWriter = std::make_unique<THTMLwrite>(nullptr, FApplication);
  TTableItemControl* control =
      CreateControl({dynamic_cast<TAttribute*>(FindAttr(filterAttribute))}, "FilterID", "LUListBox");
  auto* listBoxFilter = dynamic_cast<TFilterListBox*>(control);
  Check(listBoxFilter != nullptr, "unexpected nullptr");
  TDashboardItemProcessGraph* PG1 = CreateDashboardWithProcessGraph(nullptr, "D1", "", TUID());
  TDashboard* dashboard = PG1->GetDashboard();
  TProcessGraphSettings& graphSettings = *PG1->Settings;
  // Copies the caller's settings into the item first; the references set below would be
  // overwritten if this came later.
  graphSettings.Assign(settings);
  TTable* table = FindTable(nullptr, "T1");
  const auto point = [this](TTableItemRef& reference, const std::string& name) {
    reference = {};
    reference.UID = FindAttr(name)->UID();
  };
  graphSettings.TableName = {};
  graphSettings.TableName.UID = table->UID();
  point(graphSettings.EventLogSettings.Activity, "T1:Activity");
  point(graphSettings.EventLogSettings.CaseId, "T1:CaseID");
  if (setCompareExpressions) SetCompareExpressions(graphSettings, table);
  point(graphSettings.EventLogSettings.Size, "T1:Size");
  // Pointing this at the case attribute turns on showing complete cases; otherwise the reference
  // copied from the caller stays in place.
  if (alwaysShowComplete) point(graphSettings.AlwaysShowComplete, "T1:CaseID");
  // Emptied so that the assertion after the drag proves something: a filter found in the list can
  // only have got there through DragBefore.
  graphSettings.ActiveFiltersList.clear();
  DragBefore(listBoxFilter, dashboard, dashboard->UID());
  LU_ASSERT_REPORT(
      !graphSettings.ActiveFiltersList.empty() && graphSettings.ActiveFiltersList.back().UID == listBoxFilter->UID(),
      "!PG1->GraphSettings.ActiveFiltersList.empty() && "
      "PG1->GraphSettings.ActiveFiltersList.back() == listBoxFilter->UID()",
      933, "");
  FApplication->NavInfo().FDashboards.SetActiveDashboard(dashboard);
  // The selection is made after the filter has been placed on the active dashboard and before the
  // rendering, so the render already runs with it.
  listBoxFilter->SetSelectedValues(selectedValues, StandardFormatSettings);
  TJSONObject rendered;
  // The miner is asked for by the item's UID further down, so the dashboard has to be rendered
  // before that.
  FCompareWriter->RenderDashboard(rendered, {}, *FNoDependencies);
  // The render above ran with the timestamp reference copied from the caller. The column of T1 is
  // in place for the mining run that the callers start next.
  point(graphSettings.EventLogSettings.Timestamp, "T1:Timestamp");
  auto* miner = lu::assert_cast<THeuristicMiner>(FCompareWriter->GetRenderItem(PG1->UID()));
  return {PG1, miner};
}

TCompareMineResult TTestHeuristicMiner::MineCompareFiltered(TProcessGraphSettings settings,
                                                            const std::vector<TCompareCase>& cases,
                                                            const std::string& filterAttribute,
                                                            const std::vector<std::string>& selectedValues,
                                                            bool alwaysShowComplete, bool setCompareExpressions) {
  auto [item, miner] = CreateFilteredProcessGraph(settings, cases, filterAttribute, selectedValues, alwaysShowComplete,
                                                  setCompareExpressions);
  // Used for its check alone: the item must expose settings of the process graph type. The result
  // is not needed.
  lu::assert_cast<const TProcessGraphSettings>(item->GetSettingsConst());
  return MineCompare(*miner, *item->Settings, setCompareExpressions);
}

// Follows the same route as MineCompareFiltered, but reads the highlight states instead of the
// compare types.
THighlightMineResult TTestHeuristicMiner::MineHighlightFiltered(TProcessGraphSettings settings,
                                                                const std::vector<TCompareCase>& cases,
                                                                const std::string& filterAttribute,
                                                                const std::vector<std::string>& selectedValues,
                                                                bool alwaysShowComplete, bool setCompareExpressions) {
  auto [item, miner] = CreateFilteredProcessGraph(settings, cases, filterAttribute, selectedValues, alwaysShowComplete,
                                                  setCompareExpressions);
  lu::assert_cast<const TProcessGraphSettings>(item->GetSettingsConst());
  TJSONObject json = MineJson(*miner, *item->Settings, setCompareExpressions);
  THighlightMineResult result;
  result.Metrics = ReadMetrics(json, false);
  result.SubsetMetrics = ReadMetrics(json, true);
  result.HighlightStates = ReadHighlightStates(json);
  result.ActiveCaseNumber = ReadActiveCaseNumber(json);
  return result;
}

void TTestHeuristicMiner::CheckActiveCaseNumber(const TCompareMineResult& result, int32_t expected) {
  Check(result.ActiveCaseNumber == expected, "Active case num = " + std::to_string(result.ActiveCaseNumber) +
                                                 " while expecting: " + std::to_string(expected));
}

// Names the subtest after the colour mode and also stores that mode in the shared settings, so the
// cases that follow are mined with it. FBaseSettings must hold a value, which TestCaseCompare sees
// to.
void TTestHeuristicMiner::StartShowAllSubTest(TPGraphColorMode mode) {
  // Indexed by the numeric value of the mode, so the names have to keep the order of the enum. A
  // mode with value 3 gives 'Show all' with: Compare, and a value outside the table gives Unknown.
  static const char* const names[] = {"Default", "Custom", "Highlight", "Compare", "Compare Reference"};
  const int32_t index = static_cast<int32_t>(mode);
  StartSubTest(std::string("'Show all' with: ") + (index >= 0 && index < 5 ? names[index] : "Unknown"));
  FBaseSettings->GraphColorMode = mode;
}

void TTestHeuristicMiner::TestCaseCompare() {
  StartTest("Test case compare");
  StartSubTest("Test comparison type");
  // The base settings are shared by the two groups of cases below and exist just for the duration
  // of this test.
  FBaseSettings.emplace(CreateGraphSettings());
  FBaseSettings->ShowStartEnd = pgseIcons;
  FBaseSettings->GraphColorMode = pgcmCompareRef;
  // Runs while the mode is still pgcmCompareRef. The show-all cases come second because
  // StartShowAllSubTest overwrites the mode in the shared settings.
  RunComparisonTypeCases();
  RunShowAllCases();
  FBaseSettings.reset();
}

}  // namespace DudizezAzevoz::UTestHeuristicMiner

namespace DudizezAzevoz::UTestHeuristicMiner {

// Runs the test methods one after another on the tester it is handed. A new test method has to be
// added to this list to take part.
void RunTests(TTestRunner& runner) {
  TestHelper<TTestHeuristicMiner> helper(runner);
  helper([](TTestHeuristicMiner& tester) {
    tester.TestCaseOrdering();
    tester.TestCaseCompare();
    tester.TestLinearProcess();
    tester.TestOneNode();
    tester.TestDoubleNode();
    tester.TestSelfLoops();
    tester.TestLengthTwoLoopWithCycle();
    tester.TestColorization();
    tester.TestCacheReuse();
    tester.TestCacheStableUIDs();
    tester.TestCacheLoadsGlobalState();
  });
}

}  // namespace DudizezAzevoz::UTestHeuristicMiner
