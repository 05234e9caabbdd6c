#pragma once

#include "processmining/UMinedGraph.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

namespace DudizezAzevoz {

// The median of values: 0 for none, the middle one for an odd count, the mean of the two middle ones
// for an even count. Reorders the list partially.
double MedianOf(std::vector<double>& values);

// Statistics of one quantity while its values arrive; the value list is kept only for the median.
struct TMetricAccumulator {
  double Min = std::numeric_limits<double>::max();
  // From 0: an element whose values are all negative reports a maximum of 0.
  double Max = 0;
  double Sum = 0;
  int32_t Count = 0;
  // Before the list: what every Add reads shares the first 32 bytes.
  bool KeepValues = false;
  std::vector<double> Values;

  TMetricAccumulator() = default;
  // Reserves expectedCount values when keeping them.
  TMetricAccumulator(int32_t expectedCount, bool keepValues);

  // Inlined: the miner's walk calls it for every event.
  [[gnu::always_inline]] void Add(double value) {
    ++Count;
    Min = std::min(Min, value);
    Max = std::max(Max, value);
    Sum += value;
    if (KeepValues) Values.push_back(value);
  }
  // Takes the other's values after its own (their list only when this one keeps values). Inlined, as
  // Add: the miner merges per variation and element.
  void Merge(const TMetricAccumulator& other) {
    if (other.Count == 0) return;
    Count += other.Count;
    Min = std::min(Min, other.Min);
    Max = std::max(Max, other.Max);
    Sum += other.Sum;
    if (KeepValues) Values.insert(Values.end(), other.Values.begin(), other.Values.end());
  }
  // Merge of an accumulator that saw this one value, with the same result to the last bit (its
  // start values of min and max included), without building that accumulator.
  [[gnu::always_inline]] void MergeOne(double value) {
    ++Count;
    Min = std::min(Min, std::min(std::numeric_limits<double>::max(), value));
    Max = std::max(Max, std::max(0.0, value));
    Sum += 0.0 + value;
    if (KeepValues) Values.push_back(value);
  }
  // Back to no value; the flag and the reserved storage stay.
  void Clear() {
    Count = 0;
    Min = std::numeric_limits<double>::max();
    Max = 0;
    Sum = 0;
    Values.clear();
  }
  // An accumulator that saw no value reports min 1.7976931348623157e308 (the largest double) and 0 in
  // every other field. Reorders the value list (median).
  TBasicMetricResult Result();
};

// Scratch of one computation for counting distinct cases: a stamp per case, so that no per-case array
// is cleared for every edge.
struct TCaseStamps {
  int32_t Stamp = 0;
  int32_t DistinctCount = 0;
  std::vector<int32_t> CaseStamps;

  explicit TCaseStamps(std::size_t caseCount) : CaseStamps(caseCount, 0) {}
};

// What one element collects occurrence by occurrence: the case of each occurrence, the times and the
// graph metric's values.
struct TEdgeMetricAccumulator {
  std::vector<int32_t> CaseIndexes;
  bool Flag = true;
  TMetricAccumulator ThroughputAccumulator;
  TMetricAccumulator GraphMetricAccumulator;
  int32_t Occurrences = 0;

  // The graph metric's accumulator reserves only when the graph metric is wanted.
  TEdgeMetricAccumulator(int32_t expectedCount, bool graphMetricWanted, bool keepValues);

  // Keeps the first occurrence of every case, in list order; stamps.DistinctCount is their number.
  // A case index outside the stamps is a broken invariant.
  void DistinctCases(TCaseStamps& stamps);
  // Weight = occurrences, the case frequency the sum of the distinct cases' weights, the graph metric
  // all zeros unless wanted.
  TEdgeMetricResult Result(TCaseStamps& stamps, std::span<const int32_t> caseWeights, bool graphMetricWanted);
  // Frees reserved storage of value lists that stayed empty.
  void ReleaseEmptyValueLists();
};

}  // namespace DudizezAzevoz
