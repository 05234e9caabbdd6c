#include "processmining/UMinedGraphMetrics.h"

#include "UAssert.h"
#include "UDateTime.h"
#include "lu/fmix64.h"

#include <google/dense_hash_map>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

struct TEdgeKeyHash {
  std::size_t operator()(uint64_t key) const { return static_cast<std::size_t>(lu::fmix64(key)); }
};

uint64_t EdgeKey(int32_t from, int32_t to) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(from)) << 32) + static_cast<uint32_t>(to);
}

double Median(std::vector<double>& values) {
  if (values.empty()) return 0;
  const std::size_t mid = values.size() / 2;
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1) return upper;
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2;
}

// Statistics of one quantity while values arrive; the value list is kept only for medians and
// grows with what it holds.
struct TStatistics {
  int32_t Count = 0;
  double Min = std::numeric_limits<double>::max();
  double Max = -std::numeric_limits<double>::infinity();
  double Sum = 0;
  std::vector<double> Values;

  void Add(double v, bool keepValues) {
    ++Count;
    Min = std::min(Min, v);
    Max = std::max(Max, v);
    Sum += v;
    if (keepValues) Values.push_back(v);
  }
  void Merge(const TStatistics& other, bool keepValues) {
    if (other.Count == 0) return;
    Count += other.Count;
    Min = std::min(Min, other.Min);
    Max = std::max(Max, other.Max);
    Sum += other.Sum;
    if (keepValues) Values.insert(Values.end(), other.Values.begin(), other.Values.end());
  }
  void Clear() {
    Count = 0;
    Min = std::numeric_limits<double>::max();
    Max = -std::numeric_limits<double>::infinity();
    Sum = 0;
    Values.clear();
  }
  // A statistic that received no value is 0 in every field.
  TBasicMetricResult Result() {
    TBasicMetricResult r;
    if (Count == 0) return r;
    r.Min = Min;
    r.Max = Max;
    r.Sum = Sum;
    r.Count = Count;
    r.Avg = Sum / Count;
    r.Median = Median(Values);
    return r;
  }
};

// An element's accumulated metrics; LastVariation counts each variation's cases once.
struct TElementAccumulator {
  TStatistics Time;
  TStatistics Size;
  double Weight = 0;
  int64_t CaseFreq = 0;
  int64_t LastVariation = -1;
  bool Used = false;

  void Add(const TStatistics& time, const TStatistics& size, int64_t variation, int64_t counted, bool keepValues) {
    Used = true;
    Time.Merge(time, keepValues);
    Size.Merge(size, keepValues);
    Weight += static_cast<double>(counted);
    if (LastVariation != variation) {
      LastVariation = variation;
      CaseFreq += counted;
    }
  }
  void Fill(TEdgeMetricResult& set, bool hasSize) {
    set.Weight = Weight;
    set.CaseFreq = static_cast<int32_t>(CaseFreq);
    set.Throughput = Time.Result();
    set.Custom = hasSize ? Size.Result() : TBasicMetricResult();
  }
};

bool IsMedian(TEdgeMetric m) { return m == emMedianCustom || m == emMedianWT; }

TEdgeMetricResult& SetOf(TEdgeMetrics& e, TMetricMineType mode) {
  return mode == mmtAll ? e.Metrics : mode == mmtSelection ? e.SelectedMetrics : e.SecondMetrics;
}
TNodeMetrics& SetOf(TGraphNode& n, TMetricMineType mode) {
  return mode == mmtAll ? n.Metrics : mode == mmtSelection ? n.SelectedMetrics : n.SecondMetrics;
}

TGraphNode& NodeAt(std::map<int32_t, TGraphNode>& nodes, int32_t key) {
  const auto it = nodes.find(key);
  if (it == nodes.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

void RequireAttribute(const TValueIndexedVector<double>* values, bool required, const char* name) {
  if (values || !required) return;
  std::string message = "Failed to find non-optional attribute ";
  message += name;
  LU_ASSERT_REPORT(!required, "!required", __LINE__, message);
}

}  // namespace

double EdgeMetricValue(TEdgeMetric metric, const TEdgeMetricResult& result, int32_t caseBase) {
  switch (metric) {
    case emMaxWT:
      return result.Throughput.Max;
    case emAvgWT:
      return result.Throughput.Avg;
    case emFreq:
      return result.Weight;
    case emSumCustom:
      return result.Custom.Sum;
    case emCaseFreq:
      return result.CaseFreq;
    case emMinWT:
      return result.Throughput.Min;
    case emSumWT:
      return result.Throughput.Sum;
    case emMinCustom:
      return result.Custom.Min;
    case emAvgCustom:
      return result.Custom.Avg;
    case emMaxCustom:
      return result.Custom.Max;
    case emMedianCustom:
      return result.Custom.Median;
    case emMedianWT:
      return result.Throughput.Median;
    case emCasePercentage:
      return result.CaseFreq * 100.0 / caseBase;
    case emAuto:
      LU_ASSERT_MSG(false, "emAuto should not be available for EdgeMetricType");
      break;
    case emExpression:
      LU_ASSERT_MSG(false, "emExpression should not be available for EdgeMetricType");
      break;
  }
  LU_ASSERT_MSG(false, "Invalid enum value");
  return 0;
}

void ComputeMinedGraphMetrics(const TEventLogNumericValues& values, const TMinedEventLog& eventLog,
                              int32_t startNodeInd, int32_t endNodeInd, TPGraphColorMode colorMode,
                              const TGraphMetricSettings& settings, std::span<const int32_t> selectedVariations,
                              TMetricMineType mode, int32_t numberOfSelectedCases, TEdgeMetric edgeMetric,
                              bool hasSelection, std::map<int32_t, TGraphNode>& nodes,
                              std::map<std::pair<int32_t, int32_t>, TEdgeMetrics>& edges,
                              TMinedGraphCaseCounters* counters) {
  const bool hasStart = eventLog.MinedCasesHasValidTimestampStart;
  const bool hasSize = eventLog.HasValidSizeAttr;
  RequireAttribute(values.Timestamp, eventLog.NumberOfMinedCases > 0, "Timestamp");
  RequireAttribute(values.TimestampStart, hasStart, "TimestampStart");
  RequireAttribute(values.Size, hasSize, "Size");
  const bool H = colorMode == pgcmHighlight;
  const bool C = colorMode == pgcmCompare;
  const bool CR = colorMode == pgcmCompareRef;
  const bool RA = mode == mmtAll && (H || C || CR);
  const bool RS = mode == mmtNonHighlighted && (C || CR);

  for (auto& [key, node] : nodes) SetOf(node, mode).Reset();
  for (auto& [key, edge] : edges) SetOf(edge, mode).Reset();
  if (mode == mmtSelection && !hasSelection) {
    for (auto& [key, node] : nodes) node.SelectedMetrics = node.Metrics;
    for (auto& [key, edge] : edges) edge.SelectedMetrics = edge.Metrics;
    return;
  }

  const bool keepValues = IsMedian(edgeMetric) || IsMedian(settings.WidthMetricType) ||
                          (settings.ShowNodeBar && IsMedian(settings.NodeBarMetricType)) ||
                          settings.EdgeHintExtensive || settings.NodeHintExtensive;
  const bool showAOk = settings.ShowAB == pgabShowBoth || settings.ShowAB == pgabShowA;
  const bool showBOk = settings.ShowAB == pgabShowBoth || settings.ShowAB == pgabShowB;
  auto isCounted = [&](int32_t inSet) {
    const bool inA = (inSet & csProcessASet) != 0;
    const bool inB = (inSet & csProcessBSet) != 0;
    if (C) {
      if (mode == mmtAll) return inB;
      if (mode == mmtNonHighlighted) return inA;
      return (inA && showAOk) || (inB && showBOk);
    }
    if ((mode == mmtAll && (H || CR)) || (mode == mmtSelection && CR)) {
      return (CR && (inSet & csExtraPulledIn) == 0) || (H && (inSet & csHighlightReferenceSet) != 0);
    }
    return true;
  };
  auto passes = [&](int32_t inSet) {
    if (RA) {
      if (C) return (inSet & csProcessBSet) != 0;
      if (H) return (inSet & csHighlightReferenceSet) != 0;
      return (inSet & csExtraPulledIn) == 0;
    }
    if (RS) {
      if (CR) return (inSet & csHighlightReferenceSet) != 0;
      return (inSet & csProcessASet) != 0;
    }
    return true;
  };

  // Node slots cover the keys -4 .. endNodeInd.
  const auto slots = static_cast<std::size_t>(std::max(startNodeInd, endNodeInd) + 5);
  auto slotOf = [&](int32_t key) {
    const auto s = static_cast<std::size_t>(key + 4);
    LU_ASSERT(s < slots);
    return s;
  };
  std::vector<TElementAccumulator> nodeAcc(slots);
  std::vector<TStatistics> processing(hasStart ? slots : 0);
  std::vector<uint8_t> hasProcessing(hasStart ? slots : 0, 0);
  std::vector<int64_t> startNum(slots, 0);
  std::vector<int64_t> endNum(slots, 0);
  const auto mappedCount = static_cast<std::size_t>(eventLog.MappedActivityCount());
  std::vector<int32_t> maxRep(mappedCount, 0);
  std::vector<int32_t> repCount(mappedCount, 0);
  std::vector<TElementAccumulator> edgeAcc;
  // Edge accumulators by (from, to): positions in a flat table for the usual activity counts, in a
  // hash map beyond.
  std::vector<std::pair<int32_t, int32_t>> edgeKeys;
  const bool flatEdges = slots * slots <= (std::size_t{1} << 20);
  std::vector<int32_t> flatEdgeIndex(flatEdges ? slots * slots : 0, -1);
  google::dense_hash_map<uint64_t, int32_t, TEdgeKeyHash> edgeIndex;
  edgeIndex.set_empty_key(~uint64_t{0});
  auto edgeAccumulator = [&](int32_t from, int32_t to) -> TElementAccumulator& {
    int32_t index = static_cast<int32_t>(edgeAcc.size());
    if (flatEdges) {
      int32_t& entry = flatEdgeIndex[slotOf(from) * slots + slotOf(to)];
      if (entry < 0) entry = index;
      index = entry;
    } else {
      index = edgeIndex.insert({EdgeKey(from, to), index}).first->second;
    }
    if (static_cast<std::size_t>(index) == edgeAcc.size()) {
      edgeAcc.emplace_back();
      edgeKeys.emplace_back(from, to);
    }
    return edgeAcc[static_cast<std::size_t>(index)];
  };
  std::vector<int32_t> mapped;
  std::vector<TStatistics> positionTime;
  std::vector<TStatistics> positionSize;

  // The end times of all events in sorted order, read in one tight pass: the reads of the value
  // table are independent of each other there and overlap, where the walk below would wait for each.
  std::vector<double> endTimes;
  if (values.Timestamp) {
    const double* timeValues = values.Timestamp->data() + 4;
    endTimes.resize(eventLog.SortedTimestampByCase.size());
    for (std::size_t p = 0; p < endTimes.size(); ++p)
      endTimes[p] = timeValues[eventLog.SortedTimestampByCase.data()[p]];
  }
  const double* startValues = values.TimestampStart ? values.TimestampStart->data() + 4 : nullptr;
  const double* sizeValues = values.Size ? values.Size->data() + 4 : nullptr;
  const int32_t* timestamps = eventLog.SortedTimestampByCase.data();
  const int32_t* starts = eventLog.SortedTimestampStartByCase.data();
  const int32_t* sizes = eventLog.SortedSizeAttrByCase.data();
  auto elapsed = [&](double from, double to) {
    return settings.TimeInWorkingdays ? WorkDaysBetween(from, to, settings.WorkdayStart, settings.WorkdayEnd)
                                      : to - from;
  };

  int64_t total = 0;
  const TCase* allCases = eventLog.AllVariationCases.data();
  const std::size_t caseTotal = eventLog.AllVariationCases.size();
  constexpr std::size_t CasesAhead = 8;
  const TVariation* variations = eventLog.Variations.data();
  const std::size_t variationCount = mode == mmtSelection ? selectedVariations.size() : eventLog.Variations.size();
  for (std::size_t vi = 0; vi < variationCount; ++vi) {
    const auto variationNumber = mode == mmtSelection ? static_cast<std::size_t>(selectedVariations[vi]) : vi;
    LU_ASSERT(variationNumber < eventLog.Variations.size());
    const TVariation& v = variations[variationNumber];
    const std::span<const TCase> cases = CasesOfVariation(eventLog.AllVariationCases, v);
    int64_t counted = 0;
    for (const TCase& c : cases) counted += isCounted(c.InSet) ? 1 : 0;
    if (counted == 0) continue;
    total += counted;
    const auto acts = ActivitiesOfVariation(eventLog.VariationActivities, v.VariationActivitiesIndex);
    const std::size_t n = acts.size();
    LU_ASSERT(static_cast<int64_t>(n) == v.CaseLength && n > 0);
    if (settings.ShowStartEnd != pgseNodes) {
      startNum[slotOf(acts.front())] += counted;
      endNum[slotOf(acts.back())] += counted;
    }

    positionTime.resize(std::max(positionTime.size(), n + 1));
    positionSize.resize(std::max(positionSize.size(), n + 1));
    for (std::size_t k = 0; k <= n; ++k) {
      positionTime[k].Clear();
      positionSize[k].Clear();
    }
    for (const TCase& c : cases) {
      // Cases come in variation order, far apart in the sorted events: ask for a later case's
      // times early.
      const auto ahead = static_cast<std::size_t>(&c - allCases) + CasesAhead;
      if (ahead < caseTotal) {
        const auto p = static_cast<std::size_t>(allCases[ahead].SortedRecordsIndex);
        __builtin_prefetch(&endTimes[p]);
        __builtin_prefetch(&timestamps[p]);
      }
      if (!passes(c.InSet)) continue;
      double previousEnd = 0;
      // Each case starts without a size: a case without one gives the edge into END a 0.
      double lastSize = 0;
      for (std::size_t k = 0; k < n; ++k) {
        const auto p = static_cast<std::size_t>(c.SortedRecordsIndex) + k;
        const double end = endTimes[p];
        // A special start value is no start time: no processing time, and the event waits until
        // its end; only an empty start value leaves the waiting time out.
        const bool hasStartTime = hasStart && starts[p] >= 0;
        const double start = hasStartTime ? startValues[starts[p]] : end;
        if (hasStartTime) {
          const std::size_t s = slotOf(acts[k]);
          processing[s].Add(elapsed(start, end), keepValues);
          hasProcessing[s] = 1;
        }
        if (hasSize && sizes[p] != EmptyValueIndex) {
          lastSize = sizeValues[sizes[p]];
          positionSize[k].Add(lastSize, keepValues);
        }
        if (k == 0) previousEnd = start;
        if (timestamps[p] != EmptyValueIndex && (!hasStart || starts[p] != EmptyValueIndex)) {
          positionTime[k].Add(elapsed(previousEnd, start), keepValues);
        }
        previousEnd = end;
      }
      positionTime[n].Add(0, keepValues);
      // The edge into END repeats this case's last size, never one of an earlier case.
      if (hasSize) positionSize[n].Add(lastSize, keepValues);
    }

    int32_t from = startNodeInd;
    for (std::size_t i = 0; i <= n; ++i) {
      const int32_t to = i < n ? acts[i] : endNodeInd;
      edgeAccumulator(from, to).Add(positionTime[i], positionSize[i], static_cast<int64_t>(variationNumber), counted,
                                    keepValues);
      nodeAcc[slotOf(to)].Add(positionTime[i], positionSize[i], static_cast<int64_t>(variationNumber), counted,
                              keepValues);
      from = to;
    }

    if (mappedCount > 0) {
      mapped.clear();
      for (const int32_t a : acts) mapped.push_back(eventLog.ToMappedIndex(a));
      for (const int32_t m : mapped) ++repCount[static_cast<std::size_t>(m)];
      for (const int32_t m : mapped) {
        maxRep[static_cast<std::size_t>(m)] =
            std::max(maxRep[static_cast<std::size_t>(m)], repCount[static_cast<std::size_t>(m)]);
      }
      for (const int32_t m : mapped) repCount[static_cast<std::size_t>(m)] = 0;
    }
  }

  for (std::size_t e = 0; e < edgeAcc.size(); ++e) edgeAcc[e].Fill(SetOf(edges[edgeKeys[e]], mode), hasSize);
  for (std::size_t s = 0; s < slots; ++s) {
    if (!nodeAcc[s].Used) continue;
    nodeAcc[s].Fill(SetOf(NodeAt(nodes, static_cast<int32_t>(s) - 4), mode), hasSize);
  }
  for (std::size_t s = 0; s < slots; ++s) {
    if (startNum[s] == 0 && endNum[s] == 0) continue;
    TNodeMetrics& set = SetOf(NodeAt(nodes, static_cast<int32_t>(s) - 4), mode);
    set.StartNum = static_cast<int32_t>(startNum[s]);
    set.EndNum = static_cast<int32_t>(endNum[s]);
  }
  for (std::size_t m = 0; m < eventLog.ActivityMap.size(); ++m) {
    const int32_t a = eventLog.ActivityMap[m];
    const auto it = nodes.find(a);
    if (it == nodes.end()) continue;
    SetOf(it->second, mode).NodeMaxRep = (a == startNodeInd || a == endNodeInd) ? 0 : maxRep[m];
  }
  if (hasStart) {
    for (std::size_t s = 0; s < slots; ++s) {
      if (hasProcessing[s] == 0) continue;
      TNodeMetrics& set = SetOf(NodeAt(nodes, static_cast<int32_t>(s) - 4), mode);
      const TBasicMetricResult r = processing[s].Result();
      set.Throughput.Min = r.Min;
      set.Throughput.Max = r.Max;
      set.Throughput.Sum = r.Sum;
      set.Throughput.Avg = r.Avg;
      set.Throughput.Median = r.Median;
    }
  }

  int64_t d = 0;
  if (mode == mmtAll) {
    d = (H || C || CR) ? total : eventLog.NumberOfMinedCases;
  } else if (mode == mmtNonHighlighted) {
    d = total;
  } else {
    d = numberOfSelectedCases;
  }
  for (const int32_t key : {startNodeInd, endNodeInd}) {
    TNodeMetrics& set = SetOf(NodeAt(nodes, key), mode);
    set.Weight = static_cast<double>(d);
    set.CaseFreq = static_cast<int32_t>(d);
    set.NodeMaxRep = 1;
  }
  if (!counters) return;
  if (mode == mmtAll) {
    counters->NumberOfCountedCases = static_cast<int32_t>(d);
    if (C) {
      counters->NumberOfCompareCases = static_cast<int32_t>(total);
      int32_t ab = 0;
      for (const TCase& c : eventLog.AllVariationCases) ab += (c.InSet & (csProcessASet | csProcessBSet)) != 0 ? 1 : 0;
      counters->NumberOfProcessABCases = ab;
    }
    if (CR) counters->NumberOfCompareCases = static_cast<int32_t>(total);
  } else if (mode == mmtNonHighlighted) {
    counters->NumberOfNonHighlightedCases = static_cast<int32_t>(total);
  }
}

}  // namespace DudizezAzevoz
