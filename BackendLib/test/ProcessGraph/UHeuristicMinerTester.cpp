/*
 * Builds event logs as a table of the current application, mines them into a process graph and
 * compares the graph's JSON with expected values. A log has to exist before mining, because the
 * settings are bound to table T1 and its columns by looking them up. The mining calls bind their
 * own copy of the settings, run the miner and pass its JSON to a reader, which fills maps keyed by
 * edge or node name. The checks then walk the expected entries, made by small factory functions,
 * and look up their counterparts in those maps. Comparator functions decide how far a value may be
 * off.
 */
#include "test/ProcessGraph/UHeuristicMinerTester.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItem.h"
#include "data/UTableEdit.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "processmining/items/UMineProcess.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace DudizezAzevoz::UTestHeuristicMiner {

namespace {

constexpr int32_t CaseCountA = 1000;

// A member the reader cannot do without; its absence means the writer dropped it.
TBXMLNodePtr Required(THeuristicMinerTester& tester, const TBXMLNodePtr& node, const std::string& name,
                      const std::string& path) {
  // A null parent is reported like a missing child. Callers dereference the result without testing
  // it, so they rely on Check not returning when its condition is false. For the smallest
  // throughput time of an edge the message ends in edges/graphMetricTT/min.
  TBXMLNodePtr child = node ? node->FindChild(name) : nullptr;
  tester.Check(child != nullptr, "Missing member: " + path + name);
  return child;
}

// The key is appended directly to path, so path has to end in a slash.
double ReadMetricValue(THeuristicMinerTester& tester, const TBXMLNodePtr& node, const std::string& key,
                       const std::string& path) {
  return StrToFloat(Required(tester, node, key, path)->Value());
}

void ReadMetricAggregates(THeuristicMinerTester& tester, const TBXMLNodePtr& node, TBasicMetricResult& result,
                          const std::string& path) {
  result.Min = ReadMetricValue(tester, node, "min", path);
  result.Max = ReadMetricValue(tester, node, "max", path);
  result.Avg = ReadMetricValue(tester, node, "avg", path);
  result.Sum = ReadMetricValue(tester, node, "sum", path);
  result.Median = ReadMetricValue(tester, node, "median", path);
}

// Both statistics objects have the same five keys, so exchanging them would read without an error
// and show up only as wrong values: graphMetricTT belongs to Throughput, graphMetric to Custom.
void ReadMetricResult(THeuristicMinerTester& tester, const TBXMLNodePtr& source, TEdgeMetricResult& result,
                      const std::string& path) {
  result.CaseFreq = StrToInt32(Required(tester, source, "caseFreq", path)->Value());
  result.Weight = StrToInt32(Required(tester, source, "weight", path)->Value());
  ReadMetricAggregates(tester, Required(tester, source, "graphMetricTT", path), result.Throughput,
                       path + "graphMetricTT/");
  ReadMetricAggregates(tester, Required(tester, source, "graphMetric", path), result.Custom, path + "graphMetric/");
}

// The display object as a whole is optional for the callers, but once it is there, each of the
// five texts is required.
std::string ReadMetricDisplayText(const TBXMLNodePtr& display, const std::string& key) {
  const TBXMLNodePtr child = display->FindChild(key);
  LU_ASSERT_REPORT(child != nullptr, "false", __LINE__, "Expecting attribute '" + key + "' in metric display json.");
  return child->Value();
}

TMetricDisplay ReadMetricDisplay(const TBXMLNodePtr& display) {
  TMetricDisplay result;
  result.Avg = ReadMetricDisplayText(display, "avg");
  result.Min = ReadMetricDisplayText(display, "min");
  result.Max = ReadMetricDisplayText(display, "max");
  result.Median = ReadMetricDisplayText(display, "median");
  result.Sum = ReadMetricDisplayText(display, "sum");
  return result;
}

// The sub-object that holds the metrics of the entry, or the entry itself.
TBXMLNodePtr MetricSource(const TBXMLNodePtr& entry, bool fromSubObjects, int32_t mode) {
  // The result may be null when the entry lacks the sub-object; ReadMetrics tests for that, while
  // a missing member inside the sub-object is an error.
  if (!fromSubObjects) return entry;
  return entry->FindChild(mode == pgcmHighlight ? "nonHighlightedMetrics" : "MetricsProcA");
}

// Has to choose the same sub-object as MetricSource, or a failure message would name a place that
// was not read. In highlight mode the edges give edges/nonHighlightedMetrics/.
std::string SourcePath(const std::string& list, bool fromSubObjects, int32_t mode) {
  if (!fromSubObjects) return list + "/";
  return list + "/" + (mode == pgcmHighlight ? "nonHighlightedMetrics/" : "MetricsProcA/");
}

}  // namespace

TMetricComparator FloorComparator(int32_t base) {
  return [base](double actual, double expected) {
    // The larger of base and expected sets the tolerance. With base 1000, an expected 200
    // tolerates a difference of 100 and accepts 100 to 300, while an expected 5000 tolerates 500.
    // The base keeps small expected counts from being held to a margin of a few units.
    return std::abs(actual - expected) <= std::max(static_cast<double>(base), expected) * 100 / 1000;
  };
}

// The tolerance scales with the expected value alone, so the order of the arguments matters: an
// expected 50 tolerates a difference of 5.
TMetricComparator TenPercentComparator() {
  return [](double actual, double expected) { return std::abs(actual - expected) <= expected * 0.1; };
}

namespace {

// Both values share the type T, so an integer is compared as a double but printed in the message
// without a fraction. The text is built only after a rejection.
template <class T>
void CheckMetric(T actual, T expected, const TMetricComparator& comparator, const std::string& label,
                 const std::string& name) {
  if (comparator(static_cast<double>(actual), static_cast<double>(expected))) return;
  std::ostringstream text;
  text << "Metric mismatch in '" << name << "', " << label << " is " << actual << " (expected " << expected << ")";
  throw std::runtime_error(text.str());
}

}  // namespace

// The template above is local to this file; this function and the next make it callable from
// outside for the two types in use.
void CheckIntMetric(int32_t actual, int32_t expected, const TMetricComparator& comparator, const std::string& label,
                    const std::string& name) {
  CheckMetric(actual, expected, comparator, label, name);
}

void CheckDoubleMetric(double actual, double expected, const TMetricComparator& comparator, const std::string& label,
                       const std::string& name) {
  CheckMetric(actual, expected, comparator, label, name);
}

std::string CompareTypeName(TCompareTypeDef type) {
  switch (static_cast<int32_t>(type)) {
    case ctCompliant:
      return "Conforming";
    case ctAdditional:
      return "Additional";
    case ctMissing:
      return "Missing";
    case ctProcessB:
      return "ProcessB";
    case ctNone:
      return "None";
    default:
      return "Unknown";
  }
}

// The size statistics come before the throughput times. Both have type TStats, so exchanged
// arguments would still compile.
TCheckMetrics Edge(std::string tail, std::string head, double weight, int32_t caseFreq, TStats metric, TStats tt,
                   double casePercentage) {
  return {std::move(tail), std::move(head), TEdgeMetricResult(weight, caseFreq, metric.Result(), tt.Result()),
          casePercentage};
}

// A size sum of 0 makes CheckEdgeMetrics skip the size statistics. The throughput minimum, maximum
// and average are still compared and have to be exactly 0.
TCheckMetrics ZeroEdge(std::string tail, std::string head, double weight) {
  return Edge(std::move(tail), std::move(head), weight, 0, {}, {}, 0);
}

TCheckNodeMetrics Node(std::string name, double weight, int32_t caseFreq, TStats metric, TStats tt, int32_t start,
                       int32_t end, int32_t maxRep, double casePercentage) {
  return {std::move(name),
          TNodeMetrics(TEdgeMetricResult(weight, caseFreq, metric.Result(), tt.Result()), start, end, maxRep),
          casePercentage};
}

// As with ZeroEdge, the size statistics are skipped because their sum is 0. The maximum repetition
// is compared by the ten percent rule, so it has to be exactly 0, whereas start and end numbers
// may differ by a tenth of the base.
TCheckNodeMetrics ZeroNode(std::string name, double weight) {
  return Node(std::move(name), weight, 0, {}, {}, 0, 0, 0, 0);
}

TProcessGraphSettings CreateGraphSettings() {
  TProcessGraphSettings settings;
  settings.ShowStartEnd = pgseNodes;
  return settings;
}

void SetCompareExpressions(TProcessGraphSettings& settings, TTable* table) {
  // The table's own attribute wins over one of the same name elsewhere in the data set. When
  // neither has the name, the reference keeps its default UID and the expression is built from
  // that.
  const auto expressionOn = [table](const std::string& name) {
    TTableItemRef reference;
    const int32_t index = table->IndexOfAttributeName(afPath, name);
    if (index >= 0) {
      reference.UID = table->AttributeAt(index)->UID();
    } else if (TTableItem* found = table->MultiDataSet->FindAttribute(afPath, name)) {
      reference.UID = found->UID();
    }
    return MakeAnyRecordsExpression(reference);
  };
  // Highlight and reference comparison fill the same setting from different attributes, InCompare
  // and InReference. Only the comparison of two processes needs two expressions; other modes leave
  // the settings as they are.
  switch (settings.GraphColorMode) {
    case pgcmHighlight:
      settings.HighlightRefExp.SetText(expressionOn("InCompare"));
      break;
    case pgcmCompare:
      settings.ProcessAExpr.SetText(expressionOn("InReference"));
      settings.ProcessBExpr.SetText(expressionOn("InCompare"));
      break;
    case pgcmCompareRef:
      settings.HighlightRefExp.SetText(expressionOn("InReference"));
      break;
    default:
      break;
  }
}

void THeuristicMinerTester::CreateProcessA(int32_t /*count*/, const TCaseGenerator& generator) {
  NewApplication();
  std::vector<TTestEvent> events;
  for (int32_t i = 0; i < CaseCountA; ++i) {
    const std::string caseName = "Case" + std::to_string(i);
    // The adder refers to the local event list and case name, so a generator may use it only
    // during the call and must not keep it. The generator runs anew for each case and can
    // therefore give cases different events.
    generator([&events, &caseName](int32_t time, const std::string& activity, const std::string& size) {
      events.push_back({caseName, activity, static_cast<double>(time), size});
    });
  }
  CreateEventLogTable(events);
}

// Cases are written in list order and events in the order of their lists, without sorting. A case
// with empty lists adds no row.
void THeuristicMinerTester::CreateProcessFromCases(const std::vector<TTestCase>& cases) {
  NewApplication();
  std::vector<TTestEvent> events;
  for (const TTestCase& Case : cases) {
    // The three lists are read with one index below, so they need equal lengths.
    LU_ASSERT(Case.Activities.size() == Case.Sizes.size());
    LU_ASSERT(Case.Activities.size() == Case.Timestamps.size());
    const std::string caseId = std::to_string(Case.Id);
    for (std::size_t i = 0; i < Case.Activities.size(); ++i)
      events.push_back({caseId, Case.Activities[i], StrToFloat(Case.Timestamps[i]), Case.Sizes[i]});
  }
  CreateEventLogTable(events);
}

// Turns rows into four columns. Each event adds one value to each list, which keeps the values of
// one event at the same position. The table goes into the current application, so a caller that
// wants an empty one calls NewApplication first.
void THeuristicMinerTester::CreateEventLogTable(const std::vector<TTestEvent>& events) {
  TTable* table = CreateEditTable("T1", {});
  std::vector<std::string> caseIds, activities, timestamps, sizes;
  for (const TTestEvent& event : events) {
    caseIds.push_back(event.CaseID);
    activities.push_back(event.Activity);
    // The separators are fixed, a point and no thousands separator, so the text does not depend on
    // the format settings: 1234.5 is written as 1234.5.
    timestamps.push_back(FloatToStrSep(event.Timestamp, 0, 15, ".", ""));
    sizes.push_back(event.Size);
  }
  AddDataAttribute(table, "CaseID", caseIds, adtString);
  AddDataAttribute(table, "Activity", activities, adtString);
  AddDataAttribute(table, "Timestamp", timestamps, adtDouble);
  AddDataAttribute(table, "Size", sizes, adtDouble);
}

// Each reference is reset before its UID is set, so nothing of an earlier binding remains beside
// the new UID. Table T1 has to exist, because the results of the lookups are dereferenced at once.
void THeuristicMinerTester::SetEventLogAttributes(TProcessGraphSettings& settings) {
  settings.TableName = {};
  settings.TableName.UID = FindTable(nullptr, "T1")->UID();
  TEventLogSettings& log = settings.EventLogSettings;
  for (auto [reference, name] : {std::pair{&log.Activity, "T1:Activity"}, std::pair{&log.CaseId, "T1:CaseID"},
                                 std::pair{&log.Timestamp, "T1:Timestamp"}, std::pair{&log.Size, "T1:Size"}}) {
    *reference = {};
    reference->UID = FindAttr(name)->UID();
  }
}

void THeuristicMinerTester::RunMiner(THeuristicMiner& miner, TJSONObject& json) {
  miner.RunAlgorithm(json, FindDashboardItem("processgraph1"), false);
  // The second run uses the same miner and unchanged settings, but a separate JSON object, so the
  // first result stays intact for the reader.
  TJSONObject again;
  Check(miner.RunAlgorithm(again, nullptr, false).Empty(), "Second mine should not display new data");
}

TBXMLNodePtr THeuristicMinerTester::ParsedGraph(TJSONObject& json) {
  return JsonToBXMLDocument(json.GetJSON(), JsonExpectObject)->DocumentElement();
}

TTestMetrics THeuristicMinerTester::ReadMetrics(TJSONObject json, bool fromSubObjects) {
  const TBXMLNodePtr graph = ParsedGraph(json);
  // The colour mode is taken from the graph itself, so the caller need not pass the mode it mined
  // with. It matters only when metrics come from sub-objects.
  const int32_t mode =
      StrToInt32(Required(*this, Required(*this, graph, "settings", ""), "GraphColorMode", "settings/")->Value());
  TTestMetrics result;
  for (const TBXMLNodePtr& entry : Required(*this, graph, "edges", "")->FChildNodes) {
    const TTestEdge edge{Required(*this, entry, "tail", "edges/")->Value(),
                         Required(*this, entry, "head", "edges/")->Value()};
    // The maps hold one entry per key, so a repeated edge would silently overwrite the first one
    // without this check.
    Check(!result.Edges.count(edge), "Edges should only occur once");
    // The entry is created before its metrics are looked for, so an edge without them still counts
    // when the checks compare the number of edges.
    TEdgeMetricResult& metrics = result.Edges[edge];
    if (const TBXMLNodePtr source = MetricSource(entry, fromSubObjects, mode)) {
      const std::string path = SourcePath("edges", fromSubObjects, mode);
      ReadMetricResult(*this, source, metrics, path);
      result.EdgeCasePercentages[edge] = StrToFloat(Required(*this, source, "casePerc", path)->Value());
    }
    // The display texts are read from the entry itself, even when the numbers come from a
    // sub-object.
    if (const TBXMLNodePtr display = entry->FindChild("graphMetricDisplay"))
      result.EdgeMetricDisplays[edge] = ReadMetricDisplay(display);
  }
  for (const TBXMLNodePtr& entry : Required(*this, graph, "nodes", "")->FChildNodes) {
    const std::string name = Required(*this, entry, "name", "nodes/")->Value();
    Check(!result.Nodes.count(name), "Nodes should only occur once");
    TNodeMetrics& metrics = result.Nodes[name];
    if (const TBXMLNodePtr source = MetricSource(entry, fromSubObjects, mode)) {
      const std::string path = SourcePath("nodes", fromSubObjects, mode);
      ReadMetricResult(*this, source, metrics, path);
      metrics.NodeMaxRep = StrToInt32(Required(*this, source, "nodeMaxRep", path)->Value());
      metrics.StartNum = StrToInt32(Required(*this, source, "startNum", path)->Value());
      metrics.EndNum = StrToInt32(Required(*this, source, "endNum", path)->Value());
      result.NodeCasePercentages[name] = StrToFloat(Required(*this, source, "casePerc", path)->Value());
    }
    if (const TBXMLNodePtr display = entry->FindChild("graphMetricDisplay"))
      result.NodeMetricDisplays[name] = ReadMetricDisplay(display);
  }
  return result;
}

// Reads only the weight and the size sum of each edge, directly from the parsed JSON. Unlike
// ReadMetrics it needs neither settings nor nodes, and a missing member becomes a null value
// instead of a failed check.
TEdgeWeights THeuristicMinerTester::ReadEdgeWeights(TJSONObject json) {
  rapidjson::Document document;
  ParseJson(document, json.GetJSON(), JsonExpectObject, false);
  const rapidjson::Value null;
  // Returns references into the document or to the null value above, so both have to outlive the
  // results. The explicit return type is needed because rapidjson values cannot be copied. An
  // object that is itself null gives null again, which lets lookups be nested.
  const auto member = [&null](const rapidjson::Value& object, const char* name) -> const rapidjson::Value& {
    if (!object.IsObject()) return null;
    const auto found = object.FindMember(name);
    return found == object.MemberEnd() ? null : found->value;
  };
  TEdgeWeights result;
  for (const rapidjson::Value& entry : JsonArrayRange(member(document, "edges"))) {
    const TTestEdge edge{JSONValueToString(member(entry, "tail")), JSONValueToString(member(entry, "head"))};
    Check(!result.count(edge), "Edges should only occur once");
    const rapidjson::Value& sum = member(member(entry, "graphMetric"), "sum");
    TEdgeWeightSum weight;
    weight.Sum = StrToFloat(sum.IsNull() ? std::string() : JSONValueToString(sum));
    weight.Weight = StrToInt32(JSONValueToString(member(entry, "weight")));
    result[edge] = weight;
  }
  return result;
}

// The settings come by value, so binding them to T1 does not change the caller's. The miner
// receives the address of this copy, which lives until the function returns.
TTestMetrics THeuristicMinerTester::MineMetrics(TProcessGraphSettings settings) {
  SetEventLogAttributes(settings);
  TJSONObject json;
  THeuristicMiner miner(TDashboardItemRef{TUID::TempId(), ""}, &settings, FApplication);
  RunMiner(miner, json);
  return ReadMetrics(json, false);
}

TEdgeWeights THeuristicMinerTester::MineEdgeWeights(TProcessGraphSettings settings) {
  SetEventLogAttributes(settings);
  TJSONObject json;
  THeuristicMiner miner(TDashboardItemRef{TUID::TempId(), ""}, &settings, FApplication);
  RunMiner(miner, json);
  return ReadEdgeWeights(json);
}

// Equal sizes plus every expected edge being found mean equal sets only if the expected list has
// no duplicates. The order of the list does not matter.
void THeuristicMinerTester::CheckEdges(const TTestMetrics& metrics, const std::vector<TTestEdge>& edges) {
  Check(edges.size() == metrics.Edges.size());
  for (const TTestEdge& edge : edges) Check(metrics.Edges.count(edge) > 0);
}

void THeuristicMinerTester::CheckNodes(const TTestMetrics& metrics, const std::vector<std::string>& names) {
  Check(names.size() == metrics.Nodes.size());
  for (const std::string& name : names) Check(metrics.Nodes.count(name) > 0);
}

void THeuristicMinerTester::CheckEdgeWeights(const TEdgeWeights& weights,
                                             const std::vector<TTestEdgeWeight>& expected) {
  Check(expected.size() == weights.size());
  for (const TTestEdgeWeight& entry : expected) {
    const auto found = weights.find(entry.Edge);
    Check(found != weights.end());
    // The weight tolerance is a fixed amount, not a share: an expected 500 accepts 421 to 579.
    Check(entry.Weight < 0 || std::abs(found->second.Weight - entry.Weight) < 80);
    // The sum has to be off by less than a fifth: an expected 1000 accepts values above 800 and
    // below 1200.
    Check(entry.Sum == 0 || entry.Sum * 0.2 > std::abs(found->second.Sum - entry.Sum));
  }
}

// The base n sets the smallest tolerance, n / 10, for weights, case frequencies, size statistics
// and the throughput sum. Throughput minimum, maximum and average get no such floor.
void THeuristicMinerTester::CheckEdgeMetrics(TTestMetrics metrics, int32_t n,
                                             const std::vector<TCheckMetrics>& expected) {
  const TMetricComparator floor = FloorComparator(n);
  const TMetricComparator tenPercent = TenPercentComparator();
  Check(expected.size() == metrics.Edges.size());
  for (const TCheckMetrics& e : expected) {
    const TTestEdge edge{e.Tail, e.Head};
    const std::string name = edge.Text();
    const auto found = metrics.Edges.find(edge);
    Check(found != metrics.Edges.end());
    const TEdgeMetricResult& a = found->second;
    // Weights are cut to whole numbers before the comparison, so 12.9 counts as 12.
    CheckIntMetric(static_cast<int32_t>(a.Weight), static_cast<int32_t>(e.Weight), floor, "Weight", name);
    CheckIntMetric(a.CaseFreq, e.CaseFreq, floor, "Case frequency", name);
    if (e.Custom.Sum != 0) {
      CheckDoubleMetric(a.Custom.Sum, e.Custom.Sum, floor, "Metric sum", name);
      CheckDoubleMetric(a.Custom.Min, e.Custom.Min, floor, "Metric min", name);
      CheckDoubleMetric(a.Custom.Avg, e.Custom.Avg, floor, "Metric avg", name);
      CheckDoubleMetric(a.Custom.Max, e.Custom.Max, floor, "Metric max", name);
    }
    CheckDoubleMetric(a.Throughput.Min, e.Throughput.Min, tenPercent, "TT min", name);
    CheckDoubleMetric(a.Throughput.Max, e.Throughput.Max, tenPercent, "TT max", name);
    CheckDoubleMetric(a.Throughput.Avg, e.Throughput.Avg, tenPercent, "TT avg", name);
    CheckDoubleMetric(a.Throughput.Sum, e.Throughput.Sum, floor, "TT sum", name);
    // An edge read without metrics has no percentage entry; it is compared as 0.
    const auto percentage = metrics.EdgeCasePercentages.find(edge);
    CheckCasePercentage(percentage == metrics.EdgeCasePercentages.end() ? 0 : percentage->second, e.CasePercentage,
                        "CasePerc", name);
  }
}

// Differs from the edge check in the size statistics: only their sum uses the floor, while
// minimum, average and maximum have to be within ten percent whatever n is.
void THeuristicMinerTester::CheckNodeMetricsWithBase(const TTestMetrics& metrics, int32_t n,
                                                     const std::vector<TCheckNodeMetrics>& expected) {
  const TMetricComparator floor = FloorComparator(n);
  const TMetricComparator tenPercent = TenPercentComparator();
  Check(expected.size() == metrics.Nodes.size());
  for (const TCheckNodeMetrics& e : expected) {
    const auto found = metrics.Nodes.find(e.Name);
    Check(found != metrics.Nodes.end());
    const TNodeMetrics& a = found->second;
    const std::string& name = e.Name;
    CheckIntMetric(static_cast<int32_t>(a.Weight), static_cast<int32_t>(e.Weight), floor, "Weight", name);
    CheckIntMetric(a.CaseFreq, e.CaseFreq, floor, "Case frequency", name);
    CheckIntMetric(a.StartNum, e.StartNum, floor, "Start num", name);
    CheckIntMetric(a.EndNum, e.EndNum, floor, "End num", name);
    if (e.Custom.Sum != 0) {
      CheckDoubleMetric(a.Custom.Sum, e.Custom.Sum, floor, "Metric sum", name);
      CheckDoubleMetric(a.Custom.Min, e.Custom.Min, tenPercent, "Metric min", name);
      CheckDoubleMetric(a.Custom.Avg, e.Custom.Avg, tenPercent, "Metric avg", name);
      CheckDoubleMetric(a.Custom.Max, e.Custom.Max, tenPercent, "Metric max", name);
    }
    CheckIntMetric(a.NodeMaxRep, e.NodeMaxRep, tenPercent, "Max rep", name);
    CheckDoubleMetric(a.Throughput.Min, e.Throughput.Min, tenPercent, "TT min", name);
    CheckDoubleMetric(a.Throughput.Max, e.Throughput.Max, tenPercent, "TT max", name);
    CheckDoubleMetric(a.Throughput.Avg, e.Throughput.Avg, tenPercent, "TT avg", name);
    CheckDoubleMetric(a.Throughput.Sum, e.Throughput.Sum, floor, "TT sum", name);
    const auto percentage = metrics.NodeCasePercentages.find(e.Name);
    CheckCasePercentage(percentage == metrics.NodeCasePercentages.end() ? 0 : percentage->second, e.CasePercentage,
                        "CasePerc", name);
  }
}

// The margin is in points, not relative: an expected 40 accepts 35 to 45, and an expected 2
// accepts 0 to 7. Rounding affects only the message; the comparison uses the full values.
void THeuristicMinerTester::CheckCasePercentage(double actual, double expected, const std::string& label,
                                                const std::string& name) {
  const auto rounded = [](double value) {
    return FloatToStrSep(value, 0, 0, StandardFormatSettings.FDecimalSeparator,
                         StandardFormatSettings.ThousandSeparator);
  };
  Check(std::abs(actual - expected) <= 5, "Metric fail in '" + name + "', '" + label + "' is " + rounded(actual) +
                                              " (expected " + rounded(expected) + ")");
}

}  // namespace DudizezAzevoz::UTestHeuristicMiner
