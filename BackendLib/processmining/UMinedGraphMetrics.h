#pragma once

#include "processmining/UMineEventLog.h"
#include "processmining/UMineProcessTypes.h"
#include "processmining/UMinedGraph.h"
#include "storage/arrays/UTypedIndexedVector.h"

#include <cstdint>
#include <map>
#include <span>
#include <utility>

namespace DudizezAzevoz {

LU_ENUM(TPGraphShowStartEnd, pgseNone, pgseIcons, pgseNodes)

// The numeric values of the event log's time and size attributes, per value index from -4 (days for
// times); an attribute that is not found is null.
struct TEventLogNumericValues {
  const TValueIndexedVector<double>* Timestamp = nullptr;
  const TValueIndexedVector<double>* TimestampStart = nullptr;
  const TValueIndexedVector<double>* Size = nullptr;
};

// The process-graph settings that the metrics read.
struct TGraphMetricSettings {
  TPGraphShowStartEnd ShowStartEnd = pgseNone;
  bool TimeInWorkingdays = false;
  TEdgeMetric WidthMetricType = emFreq;
  bool ShowNodeBar = false;
  TEdgeMetric NodeBarMetricType = emFreq;
  // EdgeHintType or NodeHintType is the extensive hint, which shows medians.
  bool EdgeHintExtensive = false;
  bool NodeHintExtensive = false;
  TPGraphShowAB ShowAB = pgabShowBoth;
  // The working window of a working day (fractions of a day), for TimeInWorkingdays.
  double WorkdayStart = 9.0 / 24.0;
  double WorkdayEnd = 17.0 / 24.0;
};

// The case counters of the mine-process output that one call may write.
struct TMinedGraphCaseCounters {
  int32_t NumberOfCompareCases = 0;
  int32_t NumberOfProcessABCases = 0;
  int32_t NumberOfCountedCases = 0;
  int32_t NumberOfNonHighlightedCases = 0;
};

// Fills one metric set (mode) of every node and edge: weights, case frequencies, waiting or
// processing times, custom (size) statistics, start and end counts and maximum repetition.
// selectedVariations lists the variations (indexes into eventLog.Variations) of mmtSelection.
// A statistic without values reports 0 in every field. A node that an accumulated element needs but
// the graph lacks throws std::out_of_range "invalid map<K, T> key"; a missing required attribute is
// a broken invariant. counters may be null.
void ComputeMinedGraphMetrics(const TEventLogNumericValues& values, const TMinedEventLog& eventLog,
                              int32_t startNodeInd, int32_t endNodeInd, TPGraphColorMode colorMode,
                              const TGraphMetricSettings& settings, std::span<const int32_t> selectedVariations,
                              TMetricMineType mode, int32_t numberOfSelectedCases, TEdgeMetric edgeMetric,
                              bool hasSelection, std::map<int32_t, TGraphNode>& nodes,
                              std::map<std::pair<int32_t, int32_t>, TEdgeMetrics>& edges,
                              TMinedGraphCaseCounters* counters);

}  // namespace DudizezAzevoz
