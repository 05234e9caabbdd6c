#pragma once
// The fixture of the process-graph miner tests: event logs built into table "T1" of a fresh
// application, miner runs on them, readers of the graph JSON as the web client receives it, and the
// comparisons of what was read with what a test expects.

#include "processmining/UComplexitySliderPaths.h"
#include "processmining/UMinedGraph.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "storage/document/UBXMLDocument.h"
#include "test/UTestFramework.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {
class THeuristicMiner;
class TTable;
}  // namespace DudizezAzevoz

namespace DudizezAzevoz::UTestHeuristicMiner {

// One row of an event log.
struct TTestEvent {
  std::string CaseID;
  std::string Activity;
  double Timestamp = 0;
  std::string Size;
};

// One case as parallel value lists; timestamps are numbers written with "." as separator.
struct TTestCase {
  int32_t Id = 0;
  std::vector<std::string> Activities;
  std::vector<std::string> Timestamps;
  std::vector<std::string> Sizes;
};

// An edge of the mined graph, ordered by tail, then head.
struct TTestEdge {
  std::string Tail;
  std::string Head;
  auto operator<=>(const TTestEdge&) const = default;
  bool operator==(const TTestEdge&) const = default;
  std::string Text() const { return Tail + "->" + Head; }
};

// The display texts of the size statistics of one node or edge.
struct TMetricDisplay {
  std::string Min;
  std::string Avg;
  std::string Max;
  std::string Median;
  std::string Sum;
};

// What the readers take out of the miner's JSON.
struct TTestMetrics {
  std::map<TTestEdge, TEdgeMetricResult> Edges;
  std::map<std::string, TNodeMetrics> Nodes;
  std::map<TTestEdge, double> EdgeCasePercentages;
  std::map<std::string, double> NodeCasePercentages;
  std::map<TTestEdge, TMetricDisplay> EdgeMetricDisplays;
  std::map<std::string, TMetricDisplay> NodeMetricDisplays;
};

// The expected metrics of one edge.
class TCheckMetrics : public TEdgeMetricResult {
 public:
  std::string Tail;
  std::string Head;
  double CasePercentage = 0;

  TCheckMetrics(std::string tail, std::string head, const TEdgeMetricResult& metrics, double casePercentage)
      : TEdgeMetricResult(metrics), Tail(std::move(tail)), Head(std::move(head)), CasePercentage(casePercentage) {}
  ~TCheckMetrics() override = default;
};

// The expected metrics of one node.
class TCheckNodeMetrics : public TNodeMetrics {
 public:
  std::string Name;
  double CasePercentage = 0;

  TCheckNodeMetrics(std::string name, const TNodeMetrics& metrics, double casePercentage)
      : TNodeMetrics(metrics), Name(std::move(name)), CasePercentage(casePercentage) {}
  ~TCheckNodeMetrics() override = default;
};

struct TEdgeWeightSum {
  int32_t Weight = 0;
  double Sum = 0;
};

// A negative weight is not compared, nor is a sum of 0.
struct TTestEdgeWeight {
  TTestEdge Edge;
  int32_t Weight = -1;
  double Sum = 0;
};

struct TCompareTypes {
  std::map<TTestEdge, TCompareTypeDef> Edges;
  std::map<std::string, TCompareTypeDef> Nodes;
};

// True means highlighted.
struct THighlightStates {
  std::map<TTestEdge, bool> Edges;
  std::map<std::string, bool> Nodes;
};

struct TCompareMineResult {
  TTestMetrics Metrics;
  TTestMetrics SubsetMetrics;
  TCompareTypes CompareTypes;
  int32_t ActiveCaseNumber = 0;
};

struct THighlightMineResult {
  TTestMetrics Metrics;
  TTestMetrics SubsetMetrics;
  THighlightStates HighlightStates;
  int32_t ActiveCaseNumber = 0;
};

using TEdgeWeights = std::map<TTestEdge, TEdgeWeightSum>;
// Adds one event (time, activity, size) to the case being generated.
using TEventAdder = std::function<void(int32_t, const std::string&, const std::string&)>;
// Called once per case with the adder of that case.
using TCaseGenerator = std::function<void(const TEventAdder&)>;
// Whether an actual value is close enough to the expected one.
using TMetricComparator = std::function<bool(double actual, double expected)>;

// Within 10 % of the expected value, but never tighter than base / 10.
TMetricComparator FloorComparator(int32_t base);
// Within 10 % of the expected value; an expected 0 must be met exactly.
TMetricComparator TenPercentComparator();
// Throw "Metric mismatch in '<name>', <label> is <a> (expected <e>)" when the comparator rejects.
void CheckIntMetric(int32_t actual, int32_t expected, const TMetricComparator& comparator, const std::string& label,
                    const std::string& name);
void CheckDoubleMetric(double actual, double expected, const TMetricComparator& comparator, const std::string& label,
                       const std::string& name);
std::string CompareTypeName(TCompareTypeDef type);

// Statistics as expectations write them: min / avg / max and sum; medians and counts are never compared.
struct TStats {
  double Min = 0, Avg = 0, Max = 0, Sum = 0;
  TBasicMetricResult Result() const { return {Min, Avg, Max, 0, Sum, 0}; }
};

TCheckMetrics Edge(std::string tail, std::string head, double weight, int32_t caseFreq, TStats metric, TStats tt,
                   double casePercentage);
// The weight given, everything else zero.
TCheckMetrics ZeroEdge(std::string tail, std::string head, double weight = 0);
TCheckNodeMetrics Node(std::string name, double weight, int32_t caseFreq, TStats metric, TStats tt, int32_t start,
                       int32_t end, int32_t maxRep, double casePercentage);
TCheckNodeMetrics ZeroNode(std::string name, double weight = 0);

// Default settings that show the start and end of cases as nodes.
TProcessGraphSettings CreateGraphSettings();
// The case-set expressions of the colour mode, as "any(records.<attribute>)" on "InCompare" or
// "InReference" of the table (else of any table of its data set).
void SetCompareExpressions(TProcessGraphSettings& settings, TTable* table);

// The fixture base of the miner tests; every operation works on the current application.
class THeuristicMinerTester : public TTesterDatabase {
 public:
  // A new application with a log of 1000 cases "Case0" ... "Case999"; count is not used.
  void CreateProcessA(int32_t count, const TCaseGenerator& generator);
  void CreateProcessFromCases(const std::vector<TTestCase>& cases);
  void CreateEventLogTable(const std::vector<TTestEvent>& events);
  // Points the settings at table "T1" and its case, activity, timestamp and size attributes.
  void SetEventLogAttributes(TProcessGraphSettings& settings);
  // Runs the miner into json, then checks that a second run reports no change.
  void RunMiner(THeuristicMiner& miner, TJSONObject& json);

  static TBXMLDocumentPtr JsonToBXMLDocument(const std::string& text, int32_t expectedKind) {
    return JsonTextToDocument(text, expectedKind);
  }

  // With fromSubObjects, the metrics come from "nonHighlightedMetrics" (highlight mode) or
  // "MetricsProcA" (other modes); an entry without that object stays with zeros.
  TTestMetrics ReadMetrics(TJSONObject json, bool fromSubObjects);
  TEdgeWeights ReadEdgeWeights(TJSONObject json);

  TTestMetrics MineMetrics(TProcessGraphSettings settings);
  TEdgeWeights MineEdgeWeights(TProcessGraphSettings settings);

  void CheckEdges(const TTestMetrics& metrics, const std::vector<TTestEdge>& edges);
  void CheckNodes(const TTestMetrics& metrics, const std::vector<std::string>& names);
  void CheckEdgeWeights(const TEdgeWeights& weights, const std::vector<TTestEdgeWeight>& expected);
  void CheckEdgeMetrics(TTestMetrics metrics, int32_t n, const std::vector<TCheckMetrics>& expected);
  // Within 5 percentage points.
  void CheckCasePercentage(double actual, double expected, const std::string& label, const std::string& name);

 protected:
  // The node comparisons with the floor comparator of base n.
  void CheckNodeMetricsWithBase(const TTestMetrics& metrics, int32_t n, const std::vector<TCheckNodeMetrics>& expected);
  // The miner's JSON as the web client would parse it.
  static TBXMLNodePtr ParsedGraph(TJSONObject& json);
};

}  // namespace DudizezAzevoz::UTestHeuristicMiner
