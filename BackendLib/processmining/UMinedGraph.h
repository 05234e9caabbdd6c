#pragma once

#include "lu/enums.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace DudizezAzevoz {

class TDisplaySettings;
class TJSONObject;
class TLoadSave;
class TStream;
class TTableItem;

LU_ENUM(TEdgeMetric, emMaxWT, emAvgWT, emFreq, emSumCustom, emCaseFreq, emMinWT, emSumWT, emMinCustom, emAvgCustom,
        emMaxCustom, emMedianCustom, emMedianWT, emCasePercentage, emAuto, emExpression)
LU_ENUM(TMetricMineType, mmtAll, mmtSelection, mmtNonHighlighted)
LU_ENUM(TDisplayType, dtDefault, dtSelected, dtInvertedSelected, dtUnavailable, dtAvailable)
LU_ENUM(TPGraphColorMode, pgcmDefault, pgcmCustom, pgcmHighlight, pgcmCompare, pgcmCompareRef)

// Statistics of one quantity over the values an element received.
struct TBasicMetricResult {
  double Min = 0;
  double Avg = 0;
  double Max = 0;
  double Median = 0;
  double Sum = 0;
  int32_t Count = 0;

  TBasicMetricResult() = default;
  TBasicMetricResult(double min, double avg, double max, double median, double sum, int32_t count)
      : Min(min), Avg(avg), Max(max), Median(median), Sum(sum), Count(count) {}
  bool operator==(const TBasicMetricResult&) const = default;

  // Min, Avg, Max, Median, Sum, Count. Loading a cache written before the count was stored fails
  // with TLoadAttrCacheException "Cache too old".
  void tofromStream(const TLoadSave& ls, TStream& stream);
  // The five statistics under "min", "max", "avg", "median", "sum" (this order, not the members').
  TJSONObject ToJSON() const;
  // The same keys, each value as the converter's text.
  TJSONObject ConvertedToJSON(const std::function<std::string(double)>& converter) const;
  // Each value as a duration in days, with hoursPerDay hours to a day.
  TJSONObject DisplayDurationToJSON(const TDisplaySettings& displaySettings, double hoursPerDay) const;
  // Each value formatted for the item's data type.
  TJSONObject DisplayStringsToJSON(const TTableItem* item, const TDisplaySettings& displaySettings) const;
};

// What passes one element of the graph: events, distinct cases, and statistics of the custom (size)
// attribute and of the times, in days.
struct TEdgeMetricResult {
  double Weight = 0;
  int32_t CaseFreq = 0;
  TBasicMetricResult Custom;
  TBasicMetricResult Throughput;

  TEdgeMetricResult() = default;
  TEdgeMetricResult(double weight, int32_t caseFreq, const TBasicMetricResult& custom,
                    const TBasicMetricResult& throughput)
      : Weight(weight), CaseFreq(caseFreq), Custom(custom), Throughput(throughput) {}
  TEdgeMetricResult(const TEdgeMetricResult&) = default;
  TEdgeMetricResult& operator=(const TEdgeMetricResult&) = default;
  virtual ~TEdgeMetricResult() = default;
  virtual void Clear() { *this = TEdgeMetricResult(); }
  bool operator==(const TEdgeMetricResult& other) const {
    return Weight == other.Weight && CaseFreq == other.CaseFreq && Custom == other.Custom &&
           Throughput == other.Throughput;
  }
  // Weight, CaseFreq, Custom, Throughput.
  void tofromStream(const TLoadSave& ls, TStream& stream);
};

// The metrics of a node: those of an edge, the cases that start and end with it, and the most times
// one case passes it.
struct TNodeMetrics : TEdgeMetricResult {
  int32_t StartNum = 0;
  int32_t EndNum = 0;
  int32_t NodeMaxRep = 0;

  TNodeMetrics() = default;
  TNodeMetrics(const TEdgeMetricResult& edge, int32_t startNum, int32_t endNum, int32_t nodeMaxRep)
      : TEdgeMetricResult(edge), StartNum(startNum), EndNum(endNum), NodeMaxRep(nodeMaxRep) {}
  void Clear() override { *this = TNodeMetrics(); }
  bool operator==(const TNodeMetrics& other) const {
    return TEdgeMetricResult::operator==(other) && StartNum == other.StartNum && EndNum == other.EndNum &&
           NodeMaxRep == other.NodeMaxRep;
  }
  // The edge form, then StartNum, EndNum, NodeMaxRep.
  void tofromStream(const TLoadSave& ls, TStream& stream);
};

struct TGraphNode {
  std::string Name;
  TNodeMetrics Metrics;
  TNodeMetrics SelectedMetrics;
  TNodeMetrics SecondMetrics;
  TDisplayType DisplayType = dtDefault;
  bool operator==(const TGraphNode& other) const {
    return Name == other.Name && Metrics == other.Metrics && SelectedMetrics == other.SelectedMetrics &&
           SecondMetrics == other.SecondMetrics && DisplayType == other.DisplayType;
  }
};

struct TEdgeMetrics {
  TEdgeMetricResult Metrics;
  TEdgeMetricResult SelectedMetrics;
  TEdgeMetricResult SecondMetrics;
  TDisplayType DisplayType = dtDefault;
  bool operator==(const TEdgeMetrics& other) const {
    return Metrics == other.Metrics && SelectedMetrics == other.SelectedMetrics &&
           SecondMetrics == other.SecondMetrics && DisplayType == other.DisplayType;
  }
};

// The directly-follows graph: activity nodes keyed by the activity's value index, the start and end
// nodes by UniqueValueCount(activity) and UniqueValueCount(activity) + 1.
struct TMinedGraph {
  std::map<int32_t, TGraphNode> GraphNodes;
  std::map<std::pair<int32_t, int32_t>, TEdgeMetrics> EdgeMetrics;
  int32_t StartNodeInd = 0;
  int32_t EndNodeInd = 0;

  // An empty graph with its start and end nodes for an activity attribute of activityCount values.
  static TMinedGraph WithStartAndEnd(int32_t activityCount);
  // GraphNodes (an int32 count, then per node in key order its key, name, three metric sets and
  // display type) and EdgeMetrics (an int32 count, then per edge in key order from, to, three metric
  // sets and display type). Loading replaces both maps; a negative count is "Stream Read Error", a
  // display type out of range "Invalid enum value: " and the number.
  void tofromStreamElements(const TLoadSave& ls, TStream& stream);
  bool operator==(const TMinedGraph& other) const;
};

// One metric of a set; emCasePercentage relative to caseBase. emAuto and emExpression are resolved
// by the caller: asking for them is a broken invariant.
double EdgeMetricValue(TEdgeMetric metric, const TEdgeMetricResult& result, int32_t caseBase);

}  // namespace DudizezAzevoz
