#include "processmining/UMinedGraphMetrics.h"

#include "UAssert.h"
#include "UDateTime.h"
#include "lu/fmix64.h"
#include "processmining/UMetricAccumulator.h"
#include "processmining/UMinerWorkspace.h"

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

// An element's accumulated metrics; LastVariation counts each variation's cases once. What the
// walk updates for every event (the counts and the time's statistics without its value list)
// lies in one cache line: a log's edges outgrow the nearer caches.
struct alignas(64) TElementAccumulator {
  double Weight = 0;
  int64_t CaseFreq = 0;
  int64_t LastVariation = -1;
  bool Used = false;
  TMetricAccumulator Time;
  TMetricAccumulator Size;

  explicit TElementAccumulator(bool keepValues) : Time(0, keepValues), Size(0, keepValues) {}
  void Add(const TMetricAccumulator& time, const TMetricAccumulator& size, int64_t variation, int64_t counted) {
    Used = true;
    Time.Merge(time);
    Size.Merge(size);
    Weight += static_cast<double>(counted);
    if (LastVariation != variation) {
      LastVariation = variation;
      CaseFreq += counted;
    }
  }
  // What Add does beside the merges, for a case added value by value.
  void Count(int64_t variation, int64_t counted) {
    Used = true;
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

void RequireAttributes(const TEventLogNumericValues& values, const TMinedEventLog& eventLog) {
  RequireAttribute(values.Timestamp, eventLog.NumberOfMinedCases > 0, "Timestamp");
  RequireAttribute(values.TimestampStart, eventLog.MinedCasesHasValidTimestampStart, "TimestampStart");
  RequireAttribute(values.Size, eventLog.HasValidSizeAttr, "Size");
}

// Which cases a metric set counts and whose events it walks, by the sets the colour mode marks.
struct TCaseSetRules {
  TMetricMineType Mode;
  bool IsHighlight;
  bool IsCompare;
  bool IsCompareRef;
  // The full set under a colour mode that marks sets walks the events of one set's cases only.
  bool RestrictFullSet;
  // So does the second set under a compare mode.
  bool RestrictSecondSet;
  bool ShowA;
  bool ShowB;

  TCaseSetRules(TPGraphColorMode colorMode, TMetricMineType mode, TPGraphShowAB showAB)
      : Mode(mode),
        IsHighlight(colorMode == pgcmHighlight),
        IsCompare(colorMode == pgcmCompare),
        IsCompareRef(colorMode == pgcmCompareRef),
        RestrictFullSet(mode == mmtAll && MarksSets()),
        RestrictSecondSet(mode == mmtNonHighlighted && (IsCompare || IsCompareRef)),
        ShowA(showAB == pgabShowBoth || showAB == pgabShowA),
        ShowB(showAB == pgabShowBoth || showAB == pgabShowB) {}

  bool MarksSets() const { return IsHighlight || IsCompare || IsCompareRef; }

  // Whether the case counts towards the set's weights and case frequencies.
  bool IsCounted(int32_t inSet) const {
    const bool inA = (inSet & csProcessASet) != 0;
    const bool inB = (inSet & csProcessBSet) != 0;
    if (IsCompare) {
      if (Mode == mmtAll) return inB;
      if (Mode == mmtNonHighlighted) return inA;
      return (inA && ShowA) || (inB && ShowB);
    }
    if ((Mode == mmtAll && (IsHighlight || IsCompareRef)) || (Mode == mmtSelection && IsCompareRef)) {
      return (IsCompareRef && (inSet & csExtraPulledIn) == 0) ||
             (IsHighlight && (inSet & csHighlightReferenceSet) != 0);
    }
    return true;
  }

  // Whether the set walks the case's times and sizes.
  bool IsWalked(int32_t inSet) const {
    if (RestrictFullSet) {
      if (IsCompare) return (inSet & csProcessBSet) != 0;
      if (IsHighlight) return (inSet & csHighlightReferenceSet) != 0;
      return (inSet & csExtraPulledIn) == 0;
    }
    if (RestrictSecondSet) {
      if (IsCompareRef) return (inSet & csHighlightReferenceSet) != 0;
      return (inSet & csProcessASet) != 0;
    }
    return true;
  }
};

// The sorted events' values that the walk reads, as raw arrays: a view, passed by value so that
// its pointers stay in registers across the walk's stores. The end times come in the walk's order.
struct TEventValues {
  const double* EndTimes = nullptr;
  const double* StartValues = nullptr;
  const double* SizeValues = nullptr;
  const int32_t* Timestamps = nullptr;
  const int32_t* Starts = nullptr;
  const int32_t* Sizes = nullptr;
  bool HasStart = false;
  bool HasSize = false;
  // Whether some event of the stretch walked has an empty timestamp; without one the walk reads no
  // timestamps.
  bool AnyEmptyTimestamp = false;
  bool KeepValues = false;
  bool TimeInWorkingdays = false;
  double WorkdayStart = 0;
  double WorkdayEnd = 0;

  double Elapsed(double from, double to) const {
    return TimeInWorkingdays ? TWorkingDayCalendar{WorkdayStart, WorkdayEnd}.WorkingTimeBetween(from, to) : to - from;
  }
};

// The variation numbers of the set's walk in its order: all, or the selected ones.
struct TWalkOrder {
  const TGraphMetricsInput& Input;
  const TMinedEventLog& EventLog;

  bool SelectionOnly() const { return Input.Mode == mmtSelection; }
  std::size_t size() const { return SelectionOnly() ? Input.SelectedVariations.size() : EventLog.Variations.size(); }
  std::size_t operator[](std::size_t vi) const {
    const auto number = SelectionOnly() ? static_cast<std::size_t>(Input.SelectedVariations[vi]) : vi;
    LU_ASSERT(number < EventLog.Variations.size());
    return number;
  }
};

// The walk goes through the variations in stretches of about this many events, whose end times
// stay in the core's own cache between their read and the walk.
constexpr std::size_t StretchEvents = 1 << 15;

// The end of the stretch of the walk order that starts at variation first: at least one variation,
// and more while they hold fewer than StretchEvents events together.
std::size_t StretchEnd(const TWalkOrder& order, std::size_t first) {
  const TVariation* variations = order.EventLog.Variations.data();
  std::size_t events = 0;
  std::size_t last = first;
  while (last < order.size() && (last == first || events < StretchEvents)) {
    const TVariation& v = variations[order[last++]];
    events += static_cast<std::size_t>(v.NumberOfCases * v.CaseLength);
  }
  return last;
}

// The end times of the events of the walk order's variations first .. last - 1 in the walk's order
// (each variation's cases in turn), read in one tight pass: the walk then reads them as one stream,
// and the reads of the value table and the sorted timestamps, which miss about once per case, are
// independent of each other here where the walk would wait for each. Returns whether some event has
// an empty timestamp.
bool ReadEndTimes(const TWalkOrder& order, std::size_t first, std::size_t last, TUnsetVector<double>& endTimes) {
  const TMinedEventLog& eventLog = order.EventLog;
  const TValueIndexedVector<double>* values = order.Input.Values.Timestamp;
  const TVariation* variations = eventLog.Variations.data();
  std::size_t total = 0;
  for (std::size_t vi = first; vi < last; ++vi) {
    const TVariation& v = variations[order[vi]];
    total += static_cast<std::size_t>(v.NumberOfCases * v.CaseLength);
  }
  endTimes.resize(total);
  // Without time values only an empty log is walked; the entries are set all the same.
  if (!values) {
    std::fill(endTimes.begin(), endTimes.end(), 0.0);
    return false;
  }
  const double* timeValues = values->data() + 4;
  const int32_t* timestamps = eventLog.SortedTimestampByCase.data();
  double* ends = endTimes.data();
  bool anyEmpty = false;
  for (std::size_t vi = first; vi < last; ++vi) {
    const TVariation& v = variations[order[vi]];
    const auto n = static_cast<std::size_t>(v.CaseLength);
    for (const TCase& c : CasesOfVariation(eventLog.AllVariationCases, v)) {
      const int32_t* caseTimestamps = timestamps + c.SortedRecordsIndex;
      for (std::size_t k = 0; k < n; ++k) {
        anyEmpty |= caseTimestamps[k] == EmptyValueIndex;
        ends[k] = timeValues[caseTimestamps[k]];
      }
      ends += n;
    }
  }
  return anyEmpty;
}

bool KeepsValues(const TGraphMetricsInput& input) {
  const TGraphMetricSettings& settings = input.Settings;
  return IsMedian(input.EdgeMetric) || IsMedian(settings.WidthMetricType) ||
         (settings.ShowNodeBar && IsMedian(settings.NodeBarMetricType)) || settings.EdgeHintExtensive ||
         settings.NodeHintExtensive;
}

TEventValues EventValuesOf(const TGraphMetricsInput& input, const TMinedEventLog& eventLog,
                           const TUnsetVector<double>& endTimes, bool anyEmptyTimestamp) {
  TEventValues v;
  v.EndTimes = endTimes.data();
  v.AnyEmptyTimestamp = anyEmptyTimestamp;
  v.StartValues = input.Values.TimestampStart ? input.Values.TimestampStart->data() + 4 : nullptr;
  v.SizeValues = input.Values.Size ? input.Values.Size->data() + 4 : nullptr;
  v.Timestamps = eventLog.SortedTimestampByCase.data();
  v.Starts = eventLog.SortedTimestampStartByCase.data();
  v.Sizes = eventLog.SortedSizeAttrByCase.data();
  v.HasStart = eventLog.MinedCasesHasValidTimestampStart;
  v.HasSize = eventLog.HasValidSizeAttr;
  v.KeepValues = KeepsValues(input);
  v.TimeInWorkingdays = input.Settings.TimeInWorkingdays;
  v.WorkdayStart = input.Settings.WorkdayStart;
  v.WorkdayEnd = input.Settings.WorkdayEnd;
  return v;
}

// The sums of one run: nodes by slot (key + 4, slots for the keys -4 .. the start and end nodes),
// edges in the order of their first use.
struct TElementAccumulators {
  std::size_t Slots;
  bool KeepValues;
  std::vector<TElementAccumulator> Nodes;
  // Processing times per node slot, with a start attribute only.
  std::vector<TMetricAccumulator> Processing;
  std::vector<uint8_t> HasProcessing;
  std::vector<int64_t> StartNum;
  std::vector<int64_t> EndNum;
  // The most times one variation's sequence passes an activity, by node slot, and the passes of
  // the variation being added (zero again after each).
  std::vector<int32_t> MaxRep;
  std::vector<int32_t> RepCount;
  std::vector<TElementAccumulator> Edges;
  std::vector<std::pair<int32_t, int32_t>> EdgeKeys;

  TElementAccumulators(int32_t startNodeInd, int32_t endNodeInd, bool hasStart, bool keepValues)
      : Slots(static_cast<std::size_t>(std::max(startNodeInd, endNodeInd) + 5)),
        KeepValues(keepValues),
        Nodes(Slots, TElementAccumulator(keepValues)),
        Processing(hasStart ? Slots : 0, TMetricAccumulator(0, keepValues)),
        HasProcessing(hasStart ? Slots : 0, 0),
        StartNum(Slots, 0),
        EndNum(Slots, 0),
        MaxRep(Slots, 0),
        RepCount(Slots, 0),
        FFlatEdges(Slots * Slots <= (std::size_t{1} << 20)),
        FFlatEdgeIndex(FFlatEdges ? Slots * Slots : 0, -1) {
    FEdgeIndex.set_empty_key(~uint64_t{0});
  }

  std::size_t SlotOf(int32_t key) const {
    const auto s = static_cast<std::size_t>(key + 4);
    LU_ASSERT(s < Slots);
    return s;
  }

  // One more pass of the current variation's sequence through the node in slot s.
  void CountPass(std::size_t s) { MaxRep[s] = std::max(MaxRep[s], ++RepCount[s]); }
  // The variation's passes counted: zero for the next one.
  void EndPasses(std::span<const int32_t> acts) {
    for (const int32_t a : acts) RepCount[SlotOf(a)] = 0;
  }

  // Inlined for a known edge of the flat table, the walk's usual case; the rest out of line.
  [[gnu::always_inline]] TElementAccumulator& Edge(int32_t from, int32_t to) {
    if (FFlatEdges) {
      const int32_t entry = FFlatEdgeIndex[SlotOf(from) * Slots + SlotOf(to)];
      if (entry >= 0) return Edges[static_cast<std::size_t>(entry)];
    }
    return EdgeOutOfLine(from, to);
  }

 private:
  [[gnu::noinline]] TElementAccumulator& EdgeOutOfLine(int32_t from, int32_t to) {
    int32_t index = static_cast<int32_t>(Edges.size());
    if (FFlatEdges) {
      int32_t& entry = FFlatEdgeIndex[SlotOf(from) * Slots + SlotOf(to)];
      if (entry < 0) entry = index;
      index = entry;
    } else {
      index = FEdgeIndex.insert({EdgeKey(from, to), index}).first->second;
    }
    if (static_cast<std::size_t>(index) == Edges.size()) {
      Edges.emplace_back(KeepValues);
      EdgeKeys.emplace_back(from, to);
    }
    return Edges[static_cast<std::size_t>(index)];
  }

  // Edge positions by (from, to): in a flat table for the usual activity counts, in a hash map
  // beyond.
  bool FFlatEdges;
  std::vector<int32_t> FFlatEdgeIndex;
  google::dense_hash_map<uint64_t, int32_t, TEdgeKeyHash> FEdgeIndex;
};

// Working lists of one variation, kept between variations: statistics per position (position k is
// the edge into event k, position n the edge into END), the mapped activities and their counts.
struct TVariationScratch {
  std::vector<TMetricAccumulator> PositionTime;
  std::vector<TMetricAccumulator> PositionSize;
};

// Walks the events of the variation's walked cases (one per activity of acts each) into the position
// statistics and the nodes' processing times. Made once per kind of walk, so that the default
// colour mode (EveryCase: no marked sets) and an event log without start or size attribute test
// nothing of that per case or event.
template <bool EveryCase, bool HasStart, bool HasSize>
void WalkCases(std::span<const TCase> cases, std::span<const int32_t> acts, const double* endTimes,
               const TMinedEventLog& eventLog, const TCaseSetRules& rules, const TEventValues values,
               TVariationScratch& scratch, TElementAccumulators& acc) {
  const std::size_t n = acts.size();
  const bool keepValues = values.KeepValues;
  scratch.PositionTime.resize(std::max(scratch.PositionTime.size(), n + 1), TMetricAccumulator(0, keepValues));
  scratch.PositionSize.resize(std::max(scratch.PositionSize.size(), n + 1), TMetricAccumulator(0, keepValues));
  // Raw arrays: a byte store could alias a vector's own pointers and force their reload.
  TMetricAccumulator* const positionTime = scratch.PositionTime.data();
  TMetricAccumulator* const positionSize = scratch.PositionSize.data();
  TMetricAccumulator* const processing = acc.Processing.data();
  uint8_t* const hasProcessing = acc.HasProcessing.data();
  for (std::size_t k = 0; k <= n; ++k) {
    positionTime[k].Clear();
    positionSize[k].Clear();
  }
  constexpr bool hasStart = HasStart;
  constexpr bool hasSize = HasSize;
  const bool anyEmpty = values.AnyEmptyTimestamp;
  const int32_t* timestamps = values.Timestamps;
  const int32_t* starts = values.Starts;
  const int32_t* sizes = values.Sizes;
  const TCase* allCases = eventLog.AllVariationCases.data();
  const std::size_t caseTotal = eventLog.AllVariationCases.size();
  constexpr std::size_t CasesAhead = 8;
  for (const TCase& c : cases) {
    const double* const caseEnds = endTimes;
    endTimes += n;
    // Cases come in variation order, far apart in the sorted events: ask for a later case's
    // starts and sizes early.
    if constexpr (hasStart || hasSize) {
      const auto ahead = static_cast<std::size_t>(&c - allCases) + CasesAhead;
      if (ahead < caseTotal) {
        const auto p = static_cast<std::size_t>(allCases[ahead].SortedRecordsIndex);
        if constexpr (hasStart) __builtin_prefetch(&starts[p]);
        if constexpr (hasSize) __builtin_prefetch(&sizes[p]);
      }
    }
    if (!EveryCase && !rules.IsWalked(c.InSet)) continue;
    double previousEnd = 0;
    // Each case starts without a size: a case without one gives the edge into END a 0.
    double lastSize = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const auto p = static_cast<std::size_t>(c.SortedRecordsIndex) + k;
      const double end = caseEnds[k];
      // A special start value is no start time: no processing time, and the event waits until
      // its end; only an empty start value leaves the waiting time out.
      const bool hasStartTime = hasStart && starts[p] >= 0;
      const double start = hasStartTime ? values.StartValues[starts[p]] : end;
      if constexpr (hasStart) {
        if (hasStartTime) {
          const std::size_t s = acc.SlotOf(acts[k]);
          processing[s].Add(values.Elapsed(start, end));
          hasProcessing[s] = 1;
        }
      }
      if constexpr (hasSize) {
        if (sizes[p] != EmptyValueIndex) {
          lastSize = values.SizeValues[sizes[p]];
          positionSize[k].Add(lastSize);
        }
      }
      if (k == 0) previousEnd = start;
      if ((!anyEmpty || timestamps[p] != EmptyValueIndex) && (!hasStart || starts[p] != EmptyValueIndex)) {
        positionTime[k].Add(values.Elapsed(previousEnd, start));
      }
      previousEnd = end;
    }
    positionTime[n].Add(0);
    // The edge into END repeats this case's last size, never one of an earlier case.
    if constexpr (hasSize) positionSize[n].Add(lastSize);
  }
}

// A variation of one case, the usual one in a log of long cases: its values go straight into the
// edges and nodes along its path, as the walk and AddPath would put them there through one-value
// position statistics, without those.
template <bool HasStart, bool HasSize>
void WalkOneCase(const TCase& c, std::span<const int32_t> acts, const double* endTimes, const TEventValues values,
                 int32_t startNodeInd, int32_t endNodeInd, int64_t variation, TElementAccumulators& acc) {
  const std::size_t n = acts.size();
  const bool anyEmpty = values.AnyEmptyTimestamp;
  const int32_t* timestamps = values.Timestamps;
  const int32_t* starts = values.Starts;
  const int32_t* sizes = values.Sizes;
  TMetricAccumulator* const processing = acc.Processing.data();
  uint8_t* const hasProcessing = acc.HasProcessing.data();
  double previousEnd = 0;
  double lastSize = 0;
  int32_t from = startNodeInd;
  for (std::size_t k = 0; k < n; ++k) {
    const int32_t to = acts[k];
    const auto p = static_cast<std::size_t>(c.SortedRecordsIndex) + k;
    const double end = endTimes[k];
    const bool hasStartTime = HasStart && starts[p] >= 0;
    const double start = hasStartTime ? values.StartValues[starts[p]] : end;
    const std::size_t slot = acc.SlotOf(to);
    if constexpr (HasStart) {
      if (hasStartTime) {
        processing[slot].Add(values.Elapsed(start, end));
        hasProcessing[slot] = 1;
      }
    }
    TElementAccumulator& edge = acc.Edge(from, to);
    TElementAccumulator& node = acc.Nodes[slot];
    if constexpr (HasSize) {
      if (sizes[p] != EmptyValueIndex) {
        lastSize = values.SizeValues[sizes[p]];
        edge.Size.MergeOne(lastSize);
        node.Size.MergeOne(lastSize);
      }
    }
    if (k == 0) previousEnd = start;
    if ((!anyEmpty || timestamps[p] != EmptyValueIndex) && (!HasStart || starts[p] != EmptyValueIndex)) {
      const double elapsed = values.Elapsed(previousEnd, start);
      edge.Time.MergeOne(elapsed);
      node.Time.MergeOne(elapsed);
    }
    edge.Count(variation, 1);
    node.Count(variation, 1);
    acc.CountPass(slot);
    previousEnd = end;
    from = to;
  }
  acc.EndPasses(acts);
  TElementAccumulator& edge = acc.Edge(from, endNodeInd);
  TElementAccumulator& node = acc.Nodes[acc.SlotOf(endNodeInd)];
  edge.Time.MergeOne(0);
  node.Time.MergeOne(0);
  if constexpr (HasSize) {
    edge.Size.MergeOne(lastSize);
    node.Size.MergeOne(lastSize);
  }
  edge.Count(variation, 1);
  node.Count(variation, 1);
}

using TOneCaseWalk = void (*)(const TCase&, std::span<const int32_t>, const double*, const TEventValues, int32_t,
                              int32_t, int64_t, TElementAccumulators&);

TOneCaseWalk OneCaseWalkOf(bool hasStart, bool hasSize) {
  static constexpr TOneCaseWalk Walks[4] = {WalkOneCase<false, false>, WalkOneCase<false, true>,
                                            WalkOneCase<true, false>, WalkOneCase<true, true>};
  return Walks[(hasStart ? 2 : 0) + (hasSize ? 1 : 0)];
}

using TWalk = void (*)(std::span<const TCase>, std::span<const int32_t>, const double*, const TMinedEventLog&,
                       const TCaseSetRules&, const TEventValues, TVariationScratch&, TElementAccumulators&);

TWalk WalkOf(bool everyCase, bool hasStart, bool hasSize) {
  static constexpr TWalk Walks[8] = {
      WalkCases<false, false, false>, WalkCases<false, false, true>, WalkCases<false, true, false>,
      WalkCases<false, true, true>,   WalkCases<true, false, false>,  WalkCases<true, false, true>,
      WalkCases<true, true, false>,   WalkCases<true, true, true>};
  return Walks[(everyCase ? 4 : 0) + (hasStart ? 2 : 0) + (hasSize ? 1 : 0)];
}

// The variation's position statistics into the edges along its path from START to END and into
// the nodes they lead to; the passes through each node counted on the way.
void AddPath(std::span<const int32_t> acts, int32_t startNodeInd, int32_t endNodeInd, std::size_t variationNumber,
             int64_t counted, const TVariationScratch& scratch, TElementAccumulators& acc) {
  const std::size_t n = acts.size();
  int32_t from = startNodeInd;
  for (std::size_t i = 0; i <= n; ++i) {
    const int32_t to = i < n ? acts[i] : endNodeInd;
    acc.Edge(from, to).Add(scratch.PositionTime[i], scratch.PositionSize[i], static_cast<int64_t>(variationNumber),
                           counted);
    const std::size_t slot = acc.SlotOf(to);
    acc.Nodes[slot].Add(scratch.PositionTime[i], scratch.PositionSize[i], static_cast<int64_t>(variationNumber),
                        counted);
    if (i < n) acc.CountPass(slot);
    from = to;
  }
  acc.EndPasses(acts);
}

// Accumulates the walk order's variations first .. last - 1, whose end times values hold; returns
// the number of counted cases.
int64_t AccumulateVariations(const TWalkOrder& order, std::size_t first, std::size_t last, const TCaseSetRules& rules,
                             const TEventValues values, int32_t startNodeInd, int32_t endNodeInd,
                             TVariationScratch& scratch, TElementAccumulators& acc) {
  const TMinedEventLog& eventLog = order.EventLog;
  const TGraphMetricsInput& input = order.Input;
  int64_t total = 0;
  const TVariation* variations = eventLog.Variations.data();
  // Without marked sets every case is counted and walked.
  const bool everyCase = !rules.MarksSets();
  const TWalk walk = WalkOf(everyCase, values.HasStart, values.HasSize);
  const TOneCaseWalk walkOne = OneCaseWalkOf(values.HasStart, values.HasSize);
  const double* endTimes = values.EndTimes;
  for (std::size_t vi = first; vi < last; ++vi) {
    const std::size_t variationNumber = order[vi];
    const TVariation& v = variations[variationNumber];
    const std::span<const TCase> cases = CasesOfVariation(eventLog.AllVariationCases, v);
    // The variation's end times, case after case.
    const double* const variationEnds = endTimes;
    endTimes += cases.size() * static_cast<std::size_t>(v.CaseLength);
    int64_t counted = everyCase ? static_cast<int64_t>(cases.size()) : 0;
    if (!everyCase) {
      for (const TCase& c : cases) counted += rules.IsCounted(c.InSet) ? 1 : 0;
    }
    if (counted == 0) continue;
    total += counted;
    const auto acts = ActivitiesOfVariation(eventLog.VariationActivities, v.VariationActivitiesIndex);
    const std::size_t n = acts.size();
    // The path's edges are one more than its activities; a variation of another length has no
    // accumulators for its steps.
    LU_ASSERT_REPORT(static_cast<int64_t>(n) == v.CaseLength && n > 0, "edgeMetrics.size() == numberOfEdges", __LINE__,
                     "");
    if (input.Settings.ShowStartEnd != pgseNodes) {
      acc.StartNum[acc.SlotOf(acts.front())] += counted;
      acc.EndNum[acc.SlotOf(acts.back())] += counted;
    }
    if (everyCase && cases.size() == 1) {
      walkOne(cases.front(), acts, variationEnds, values, startNodeInd, endNodeInd,
              static_cast<int64_t>(variationNumber), acc);
    } else {
      walk(cases, acts, variationEnds, eventLog, rules, values, scratch, acc);
      AddPath(acts, startNodeInd, endNodeInd, variationNumber, counted, scratch, acc);
    }
  }
  return total;
}

// The accumulated sums into the graph's set; the statistics give their medians on the way.
void FillGraph(const TMinedEventLog& eventLog, TMetricMineType mode, TElementAccumulators& acc, TMinedGraph& graph) {
  const bool hasStart = eventLog.MinedCasesHasValidTimestampStart;
  const bool hasSize = eventLog.HasValidSizeAttr;
  std::map<int32_t, TGraphNode>& nodes = graph.GraphNodes;
  for (std::size_t e = 0; e < acc.Edges.size(); ++e) {
    acc.Edges[e].Fill(SetOf(graph.EdgeMetrics[acc.EdgeKeys[e]], mode), hasSize);
  }
  for (std::size_t s = 0; s < acc.Slots; ++s) {
    if (!acc.Nodes[s].Used) continue;
    acc.Nodes[s].Fill(SetOf(NodeAt(nodes, static_cast<int32_t>(s) - 4), mode), hasSize);
  }
  for (std::size_t s = 0; s < acc.Slots; ++s) {
    if (acc.StartNum[s] == 0 && acc.EndNum[s] == 0) continue;
    TNodeMetrics& set = SetOf(NodeAt(nodes, static_cast<int32_t>(s) - 4), mode);
    set.StartNum = static_cast<int32_t>(acc.StartNum[s]);
    set.EndNum = static_cast<int32_t>(acc.EndNum[s]);
  }
  for (std::size_t m = 0; m < eventLog.ActivityMap.size(); ++m) {
    const int32_t a = eventLog.ActivityMap[m];
    const auto it = nodes.find(a);
    if (it == nodes.end()) continue;
    SetOf(it->second, mode).NodeMaxRep =
        (a == graph.StartNodeInd || a == graph.EndNodeInd) ? 0 : acc.MaxRep[acc.SlotOf(a)];
  }
  if (hasStart) {
    for (std::size_t s = 0; s < acc.Slots; ++s) {
      if (acc.HasProcessing[s] == 0) continue;
      TNodeMetrics& set = SetOf(NodeAt(nodes, static_cast<int32_t>(s) - 4), mode);
      const TBasicMetricResult r = acc.Processing[s].Result();
      set.Throughput.Min = r.Min;
      set.Throughput.Max = r.Max;
      set.Throughput.Sum = r.Sum;
      set.Throughput.Avg = r.Avg;
      set.Throughput.Median = r.Median;
    }
  }
}

// The cases the start and end nodes stand for: the counted ones, all mined ones for the full set
// without marked sets, the selected ones for the selection.
int64_t CasesOfStartAndEnd(const TMinedEventLog& eventLog, const TGraphMetricsInput& input, const TCaseSetRules& rules,
                           int64_t total) {
  if (input.Mode == mmtAll) return rules.MarksSets() ? total : eventLog.NumberOfMinedCases;
  if (input.Mode == mmtNonHighlighted) return total;
  return input.NumberOfSelectedCases;
}

void FillStartAndEnd(TMetricMineType mode, int64_t cases, TMinedGraph& graph) {
  for (const int32_t key : {graph.StartNodeInd, graph.EndNodeInd}) {
    TNodeMetrics& set = SetOf(NodeAt(graph.GraphNodes, key), mode);
    set.Weight = static_cast<double>(cases);
    set.CaseFreq = static_cast<int32_t>(cases);
    set.NodeMaxRep = 1;
  }
}

void WriteCounters(const TMinedEventLog& eventLog, const TCaseSetRules& rules, int64_t total, int64_t startAndEnd,
                   TMinedGraphCaseCounters& counters) {
  if (rules.Mode == mmtAll) {
    counters.NumberOfCountedCases = static_cast<int32_t>(startAndEnd);
    if (rules.IsCompare) {
      counters.NumberOfCompareCases = static_cast<int32_t>(total);
      int32_t ab = 0;
      for (const TCase& c : eventLog.AllVariationCases) ab += (c.InSet & (csProcessASet | csProcessBSet)) != 0 ? 1 : 0;
      counters.NumberOfProcessABCases = ab;
    }
    if (rules.IsCompareRef) counters.NumberOfCompareCases = static_cast<int32_t>(total);
  } else if (rules.Mode == mmtNonHighlighted) {
    counters.NumberOfNonHighlightedCases = static_cast<int32_t>(total);
  }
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

void ComputeMinedGraphMetrics(const TMinedEventLog& eventLog, const TGraphMetricsInput& input, TMinedGraph& graph,
                              TMinedGraphCaseCounters* counters, TMinerWorkspace* workspace) {
  RequireAttributes(input.Values, eventLog);
  const TMetricMineType mode = input.Mode;
  for (auto& [key, node] : graph.GraphNodes) SetOf(node, mode).Clear();
  for (auto& [key, edge] : graph.EdgeMetrics) SetOf(edge, mode).Clear();
  if (mode == mmtSelection && !input.HasSelection) {
    for (auto& [key, node] : graph.GraphNodes) node.SelectedMetrics = node.Metrics;
    for (auto& [key, edge] : graph.EdgeMetrics) edge.SelectedMetrics = edge.Metrics;
    return;
  }

  const TCaseSetRules rules(input.ColorMode, mode, input.Settings.ShowAB);
  TElementAccumulators acc(graph.StartNodeInd, graph.EndNodeInd, eventLog.MinedCasesHasValidTimestampStart,
                           KeepsValues(input));
  TMinerWorkspace ownWorkspace;
  TUnsetVector<double>& endTimes = (workspace ? *workspace : ownWorkspace).EndTimes;
  const TWalkOrder order{input, eventLog};
  TVariationScratch scratch;
  int64_t total = 0;
  // Stretch by stretch: the end times take room for a stretch, not for every event.
  for (std::size_t first = 0, last = 0; first < order.size(); first = last) {
    last = StretchEnd(order, first);
    const bool anyEmptyTimestamp = ReadEndTimes(order, first, last, endTimes);
    total += AccumulateVariations(order, first, last, rules, EventValuesOf(input, eventLog, endTimes, anyEmptyTimestamp),
                                  graph.StartNodeInd, graph.EndNodeInd, scratch, acc);
  }
  FillGraph(eventLog, mode, acc, graph);
  const int64_t startAndEnd = CasesOfStartAndEnd(eventLog, input, rules, total);
  FillStartAndEnd(mode, startAndEnd, graph);
  if (counters) WriteCounters(eventLog, rules, total, startAndEnd, *counters);
}

}  // namespace DudizezAzevoz
