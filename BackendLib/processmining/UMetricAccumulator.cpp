/*
 * Turns collected values into the statistics of a mined element. Values arrive through the
 * header's inline methods; Result then reads the running totals and takes the median from the kept
 * list. An element's case frequency needs its case list reduced to distinct cases first, using
 * stamps passed in by the caller.
 */
#include "processmining/UMetricAccumulator.h"

#include "UAssert.h"

namespace DudizezAzevoz {

double MedianOf(std::vector<double>& values) {
  if (values.empty()) return 0;
  const std::size_t mid = values.size() / 2;
  // A selection is enough, as only the middle is read: {4, 1, 3, 2} gives mid 2, upper 3 and lower
  // 2, so 2.5.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
  const double upper = values[mid];
  if (values.size() % 2 == 1) return upper;
  // After the selection the lower half holds the smaller values: its largest is the other middle one.
  const double lower = *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
  return (lower + upper) / 2;
}

TMetricAccumulator::TMetricAccumulator(int32_t expectedCount, bool keepValues) : KeepValues(keepValues) {
  if (keepValues && expectedCount > 0) Values.reserve(static_cast<std::size_t>(expectedCount));
}

TBasicMetricResult TMetricAccumulator::Result() {
  if (Count == 0) return {std::numeric_limits<double>::max(), 0, 0, 0, 0, 0};
  return {Min, Sum / Count, Max, KeepValues ? MedianOf(Values) : 0, Sum, Count};
}

TEdgeMetricAccumulator::TEdgeMetricAccumulator(int32_t expectedCount, bool graphMetricWanted, bool keepValues)
    : ThroughputAccumulator(expectedCount, keepValues),
      GraphMetricAccumulator(graphMetricWanted ? expectedCount : 0, keepValues) {}

void TEdgeMetricAccumulator::DistinctCases(TCaseStamps& stamps) {
  // After -1 would come 0, the mark of a case not yet stamped, and unseen cases would pass for
  // seen.
  if (stamps.Stamp == -1) {
    std::fill(stamps.CaseStamps.begin(), stamps.CaseStamps.end(), 0);
    stamps.Stamp = 1;
  } else {
    // Through the negative stamps up to -1, without a signed overflow.
    stamps.Stamp = static_cast<int32_t>(static_cast<uint32_t>(stamps.Stamp) + 1);
  }
  stamps.DistinctCount = 0;
  std::size_t kept = 0;
  for (const int32_t c : CaseIndexes) {
    LU_ASSERT(c >= 0 && static_cast<std::size_t>(c) < stamps.CaseStamps.size());
    int32_t& stamp = stamps.CaseStamps[static_cast<std::size_t>(c)];
    if (stamp == stamps.Stamp) continue;
    stamp = stamps.Stamp;
    // kept never overtakes the read position, so no unread entry is overwritten: cases 3, 5, 3
    // become 3, 5.
    CaseIndexes[kept++] = c;
  }
  CaseIndexes.resize(kept);
  stamps.DistinctCount = static_cast<int32_t>(kept);
}

TEdgeMetricResult TEdgeMetricAccumulator::Result(TCaseStamps& stamps, std::span<const int32_t> caseWeights,
                                                 bool graphMetricWanted) {
  // Must precede the sum, or a case that occurs twice would be weighed twice. It shortens
  // CaseIndexes, so the weight comes from Occurrences.
  DistinctCases(stamps);
  int32_t caseFreq = 0;
  for (const int32_t c : CaseIndexes) {
    LU_ASSERT(static_cast<std::size_t>(c) < caseWeights.size());
    caseFreq += caseWeights[static_cast<std::size_t>(c)];
  }
  const TBasicMetricResult graphMetric = graphMetricWanted ? GraphMetricAccumulator.Result() : TBasicMetricResult();
  return {static_cast<double>(Occurrences), caseFreq, graphMetric, ThroughputAccumulator.Result()};
}

void TEdgeMetricAccumulator::ReleaseEmptyValueLists() {
  for (TMetricAccumulator* a : {&ThroughputAccumulator, &GraphMetricAccumulator}) {
    // Swapping with an empty temporary gives up the storage; clear() would keep the capacity.
    if (a->Values.empty() && a->Values.capacity() > 0) std::vector<double>().swap(a->Values);
  }
}

}  // namespace DudizezAzevoz
