/*
 * Declares the fixture that builds small event logs, mines them into process graphs and compares
 * what comes back with expected graphs. In the compare test, case lists and a copy of
 * FBaseSettings go into the MineCompare and MineHighlight helpers, and the Check methods then test
 * the returned types, states and metrics. FBaseSettings is shared state: a run changes its colour
 * mode or expressions and later runs start from that, so the order of the Run methods matters.
 */
#pragma once
// The fixture of the heuristic-miner namespace: the graph-shape, case-order, colour-map, cache and
// case-compare tests on top of the miner fixture base.

#include "test/ProcessGraph/UHeuristicMinerTester.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
// Forward declarations are enough because the class names these types only behind pointers,
// including the unique_ptr FCompareWriter.
class TAttributeAggregate;
class TDashboardItemProcessGraph;
class THTMLwrite;
class TTableItemOverallGraphConstraints;
}  // namespace DudizezAzevoz

namespace DudizezAzevoz::UTestHeuristicMiner {

// One case of a compare log; its flags go into every event row of the case.
struct TCompareCase {
  // Ids may repeat within a list: two entries with the same Id count as one case, which the
  // active-case runs rely on.
  int32_t Id = 0;
  // The two flags are independent. With both false the case belongs to neither side, and the
  // highlight runs use InCompare alone to mark a highlighted case.
  bool InCompare = false;
  bool InReference = false;
  std::vector<std::string> Activities;
  // Timestamps and Sizes run parallel to Activities, one entry per event.
  std::vector<std::string> Timestamps;
  std::vector<std::string> Sizes;
};

// One case of the case-order test; empty start timestamps or event orders leave their column out.
struct TTestOrderedCase {
  int32_t Id = 0;
  std::vector<std::string> Activities;
  std::vector<int32_t> TimestampStarts;
  std::vector<int32_t> Timestamps;
  std::vector<int32_t> EventOrder;
};

class TTestHeuristicMiner : public THeuristicMinerTester {
 public:
  TTestHeuristicMiner();
  // Defined out of line because FCompareWriter holds a type that is only forward-declared here;
  // destroying it needs the complete THTMLwrite.
  ~TTestHeuristicMiner() override;

  void TestCaseOrdering();
  void TestCaseCompare();
  void TestLinearProcess();
  void TestOneNode();
  void TestDoubleNode();
  void TestSelfLoops();
  void TestLengthTwoLoopWithCycle();
  void TestColorization();
  void TestCacheReuse();
  void TestCacheStableUIDs();
  void TestCacheLoadsGlobalState();

  void CheckNodeMetrics(TTestMetrics metrics, int32_t n, const std::vector<TCheckNodeMetrics>& expected) {
    CheckNodeMetricsWithBase(metrics, n, expected);
  }
  void CheckNodeCompareTypes(const std::map<std::string, TCompareTypeDef>& actual,
                             const std::map<std::string, TCompareTypeDef>& expected);
  void CheckEdgeCompareTypes(const std::map<TTestEdge, TCompareTypeDef>& actual,
                             const std::map<TTestEdge, TCompareTypeDef>& expected);
  void CheckNodeHighlightStates(const std::map<std::string, bool>& actual, const std::map<std::string, bool>& expected);
  void CheckEdgeHighlightStates(const std::map<TTestEdge, bool>& actual, const std::map<TTestEdge, bool>& expected);

  TCompareTypes ReadCompareTypes(TJSONObject json);
  THighlightStates ReadHighlightStates(TJSONObject json);
  int32_t ReadActiveCaseNumber(TJSONObject json);
  std::map<std::string, std::string> ReadColorMaps(TJSONObject json);

  TJSONObject MineJson(THeuristicMiner& miner, TProcessGraphSettings& settings, bool setCompareExpressions);
  std::map<std::string, std::string> MineColorMaps(TProcessGraphSettings settings);
  TTestMetrics MineMetricsWithOrder(TProcessGraphSettings settings, bool useTimestampStart, bool useEventOrder);
  TCompareMineResult MineCompare(THeuristicMiner& miner, TProcessGraphSettings& settings, bool setCompareExpressions);

  std::vector<TTableItemOverallGraphConstraints*> OverallGraphConstraintsItems(TTable* table) const;
  TEventLogSettings EventLogAttributeRefs();
  TAttributeAggregate* NodeHintAttribute(const TProcessGraphSettings& settings, TApplication* application);

 private:
  // The compare test's steps; FBaseSettings is the base every run copies.
  void RunComparisonTypeCases();
  void RunReferenceAndHighlightCases();
  void RunProcessCompareCases();
  void RunShowAllCases();
  void RunShowAllCompareTypeCases();
  void RunShowAllHighlightCases();
  void CreateCompareEventLog(const std::vector<TCompareCase>& cases);
  // Takes the settings by value, so whatever a run does to them stays out of FBaseSettings. Only
  // direct writes to FBaseSettings carry over to the next run.
  TCompareMineResult MineCompareUnfiltered(TProcessGraphSettings settings, const std::vector<TCompareCase>& cases,
                                           bool setCompareExpressions);
  std::pair<TDashboardItemProcessGraph*, THeuristicMiner*> CreateFilteredProcessGraph(
      TProcessGraphSettings settings, const std::vector<TCompareCase>& cases, const std::string& filterAttribute,
      const std::vector<std::string>& selectedValues, bool alwaysShowComplete, bool setCompareExpressions);
  // With alwaysShowComplete false only the matching events reach the graph; with true each case
  // that has a matching event is shown whole. An empty selectedValues narrows nothing.
  TCompareMineResult MineCompareFiltered(TProcessGraphSettings settings, const std::vector<TCompareCase>& cases,
                                         const std::string& filterAttribute,
                                         const std::vector<std::string>& selectedValues, bool alwaysShowComplete,
                                         bool setCompareExpressions);
  THighlightMineResult MineHighlightFiltered(TProcessGraphSettings settings, const std::vector<TCompareCase>& cases,
                                             const std::string& filterAttribute,
                                             const std::vector<std::string>& selectedValues, bool alwaysShowComplete,
                                             bool setCompareExpressions);
  void CheckActiveCaseNumber(const TCompareMineResult& result, int32_t expected);
  void StartShowAllSubTest(TPGraphColorMode mode);
  TTestMetrics MineOrderedCases(const std::vector<TTestOrderedCase>& Cases, TProcessGraphSettings settings);

  // Must hold a value before a compare run starts, since the runs dereference it without a check.
  std::optional<TProcessGraphSettings> FBaseSettings;
  std::unique_ptr<THTMLwrite> FCompareWriter;
};

}  // namespace DudizezAzevoz::UTestHeuristicMiner
