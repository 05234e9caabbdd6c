#pragma once

#include "graphlayout/UGraphLayoutEngine.h"
#include "processmining/UMineEventLog.h"
#include "processmining/UMineProcessTypes.h"
#include "processmining/UMinedGraph.h"
#include "processmining/UWorkingDayCalendar.h"
#include "storage/arrays/UTypedIndexedVector.h"

#include <cstdint>
#include <span>

namespace DudizezAzevoz {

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
  double WorkdayStart = ApplicationWorkingDayCalendar.WorkdayStart;
  double WorkdayEnd = ApplicationWorkingDayCalendar.WorkdayEnd;
};

// The case counters of the mine-process output that one call may write.
struct TMinedGraphCaseCounters {
  int32_t NumberOfCompareCases = 0;
  int32_t NumberOfProcessABCases = 0;
  int32_t NumberOfCountedCases = 0;
  int32_t NumberOfNonHighlightedCases = 0;
};

// What one metrics run reads beside the event log: the attributes' numbers, the graph settings,
// the colour mode, and which metric set it fills for which cases.
struct TGraphMetricsInput {
  TEventLogNumericValues Values{};
  TGraphMetricSettings Settings{};
  TPGraphColorMode ColorMode = pgcmDefault;
  // The set filled: Metrics, SelectedMetrics or SecondMetrics.
  TMetricMineType Mode = mmtAll;
  // The metric the edges show; a median one keeps every value.
  TEdgeMetric EdgeMetric = emFreq;
  // For mmtSelection: without a selection the set is a copy of Metrics; with one, the selected
  // variations (indexes into the event log's Variations) and their number of cases.
  bool HasSelection = false;
  std::span<const int32_t> SelectedVariations{};
  int32_t NumberOfSelectedCases = 0;
};

// Fills one metric set (input.Mode) of every node and edge of graph: weights, case frequencies,
// waiting or processing times, custom (size) statistics, start and end counts and maximum
// repetition. A statistic without values reports 0 in every field. A node that an accumulated
// element needs but the graph lacks throws std::out_of_range "invalid map<K, T> key"; a missing
// required attribute is a broken invariant. counters and workspace (the caller's buffers, see
// MineEventLog) may be null.
void ComputeMinedGraphMetrics(const TMinedEventLog& eventLog, const TGraphMetricsInput& input, TMinedGraph& graph,
                              TMinedGraphCaseCounters* counters, TMinerWorkspace* workspace = nullptr);

}  // namespace DudizezAzevoz
