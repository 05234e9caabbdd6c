/*
 * Turns an event log's variations into weighted nodes and edges. Weights are first summed in flat
 * storage by slot, which is a node key plus 4, and reach the graph at the end, so its maps are not
 * searched for every event. The graph must already carry the start and end keys that
 * WithStartAndEnd sets for the same activity count.
 */
#include "processmining/UMinerDirectlyFollows.h"

#include "UAssert.h"

#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Edge weights by (from, to) over node keys -4 .. N + 1: a flat matrix for the usual activity
// counts, a hash map beyond.
class TEdgeWeights {
 public:
  explicit TEdgeWeights(int32_t nodeSlots) : FSlots(nodeSlots) {
    // The product is taken in 64 bits because it can exceed int32_t. Up to 1024 slots, thus 1018
    // activities, the matrix is used; beyond that FDense stays empty, which tells Add and ForEach
    // to use the map.
    if (static_cast<int64_t>(nodeSlots) * nodeSlots <= MaxDenseEntries) {
      FDense.assign(static_cast<std::size_t>(nodeSlots) * static_cast<std::size_t>(nodeSlots), 0.0);
    }
  }
  void Add(int32_t fromSlot, int32_t toSlot, double weight) {
    // With 3 activities there are 9 slots: start slot 7 to activity slot 4 gives 7 * 9 + 4 = 67,
    // and ForEach recovers 67 / 9 = 7 and 67 % 9 = 4.
    const auto key =
        static_cast<std::size_t>(fromSlot) * static_cast<std::size_t>(FSlots) + static_cast<std::size_t>(toSlot);
    if (!FDense.empty()) {
      FDense[key] += weight;
    } else {
      FSparse[key] += weight;
    }
  }
  template <typename F>
  void ForEach(F&& f) const {
    if (!FDense.empty()) {
      for (std::size_t k = 0; k < FDense.size(); ++k) {
        if (FDense[k] > 0) f(static_cast<int32_t>(k / FSlots), static_cast<int32_t>(k % FSlots), FDense[k]);
      }
    } else {
      for (const auto& [k, w] : FSparse) f(static_cast<int32_t>(k / FSlots), static_cast<int32_t>(k % FSlots), w);
    }
  }

 private:
  static constexpr int64_t MaxDenseEntries = int64_t{1} << 20;
  std::size_t FSlots;
  std::vector<double> FDense;
  std::unordered_map<std::size_t, double> FSparse;
};

}  // namespace

TMinedGraph TMinedGraph::WithStartAndEnd(int32_t activityCount) {
  TMinedGraph graph;
  graph.StartNodeInd = activityCount;
  graph.EndNodeInd = activityCount + 1;
  graph.GraphNodes[graph.StartNodeInd].Name = "NODE_START";
  graph.GraphNodes[graph.EndNodeInd].Name = "NODE_END";
  return graph;
}

void TMinerDirectlyFollows::Mine(TMinedGraph& graph, const TMinedEventLog& eventLog, const TActivityNames& activity) {
  const int32_t n = activity.UniqueValueCount;
  const int32_t slots = n + 6;
  LU_ASSERT(graph.StartNodeInd == n && graph.EndNodeInd == n + 1);
  std::vector<double> nodeWeight(static_cast<std::size_t>(slots), 0.0);
  TEdgeWeights edges(slots);
  const int32_t startSlot = graph.StartNodeInd + 4;
  const int32_t endSlot = graph.EndNodeInd + 4;
  // A variation A, B with 5 cases adds 5 to four nodes and to the edges start-A, A-B and B-end.
  // One without activities adds an edge from start to end.
  for (const TVariation& v : eventLog.Variations) {
    const auto c = static_cast<double>(v.NumberOfCases);
    nodeWeight[static_cast<std::size_t>(startSlot)] += c;
    int32_t from = startSlot;
    for (const int32_t a : ActivitiesOfVariation(eventLog.VariationActivities, v.VariationActivitiesIndex)) {
      LU_ASSERT(a >= -4 && a < n);
      const int32_t to = a + 4;
      nodeWeight[static_cast<std::size_t>(to)] += c;
      edges.Add(from, to, c);
      from = to;
    }
    nodeWeight[static_cast<std::size_t>(endSlot)] += c;
    edges.Add(from, endSlot, c);
  }
  edges.ForEach([&](int32_t from, int32_t to, double w) { graph.EdgeMetrics[{from - 4, to - 4}].Metrics.Weight += w; });
  for (int32_t slot = 0; slot < slots; ++slot) {
    const double w = nodeWeight[static_cast<std::size_t>(slot)];
    // Skipped before the map access below, which would create a node for an activity that never
    // occurs.
    if (w <= 0) continue;
    const int32_t key = slot - 4;
    TGraphNode& node = graph.GraphNodes[key];
    node.Metrics.Weight = w;
    if (key != graph.StartNodeInd && key != graph.EndNodeInd) node.Name = activity.DisplayText(key);
  }
}

}  // namespace DudizezAzevoz
