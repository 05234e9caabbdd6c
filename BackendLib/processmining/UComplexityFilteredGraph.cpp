/*
 * Thins a mined graph to the edges that a slider setting leaves visible, in one of two ways: along
 * given paths, or by edge strength around a minimal tree. Both use TEdgeRules for the start and
 * end nodes, the weight threshold and the A/B choice. In compare mode they read
 * output.EdgeCompareTypes, which must therefore be filled before the call. Both add to
 * output.VisibleEdges without clearing it. TFilteredGraph::tofromStream saves and restores the
 * result, including the slider's step counts.
 */
#include "processmining/UComplexityFilteredGraph.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace DudizezAzevoz {

namespace {

// The tests that both filters share. It holds references to the input and the compare types, so it
// must not outlive either.
struct TEdgeRules {
  const TGraphFilterInput& In;
  const TEdgeCompareTypes& Types;

  bool IsEnd(int32_t node) const { return node == In.Graph->StartNodeInd || node == In.Graph->EndNodeInd; }
  bool TouchesStartOrEnd(const TGraphEdgeKey& e) const { return IsEnd(e.first) || IsEnd(e.second); }
  bool AllowedByStartEnd(const TGraphEdgeKey& e) const { return In.ShowStartEndNodes || !TouchesStartOrEnd(e); }
  // An edge passes when either of its two weights reaches the threshold: with a threshold of 5,
  // weights 2 and 7 pass.
  bool AboveThreshold(const TEdgeMetrics& m) const {
    const auto t = static_cast<double>(In.WeightThreshold);
    return m.Metrics.Weight >= t || m.SecondMetrics.Weight >= t;
  }
  bool Valid(const TGraphEdgeKey& e, const TEdgeMetrics& m) const { return AllowedByStartEnd(e) && AboveThreshold(m); }
  bool PassesAB(const TGraphEdgeKey& e) const { return !In.IsCompare || IsEdgeVisibleForShowAB(e, Types, In.ShowAB); }
  double Strength(const TEdgeMetrics& m) const {
    return In.IsCompare ? std::max(m.Metrics.Weight, m.SecondMetrics.Weight) : m.Metrics.Weight;
  }
  // Records that a node is reached from somewhere other than the start node; an edge from the node
  // to itself counts as well.
  void AddInput(const TGraphEdgeKey& e, TFilteredGraph& out) const {
    if (e.first != In.Graph->StartNodeInd) out.NodesWithInput.insert(e.second);
  }
};

int32_t RoundHalfAway(double x) { return static_cast<int32_t>(std::llround(x)); }

}  // namespace

void FilterByComplexityPaths(const TGraphFilterInput& input, const std::vector<TComplexitySliderPath>& paths,
                             double percentage, TFilteredGraph& output) {
  const TEdgeRules rules{input, output.EdgeCompareTypes};
  // The first path is kept at every slider position, so n paths give n - 1 steps; none or one path
  // gives 0 steps and no path filter.
  const int32_t m = std::max(static_cast<int32_t>(paths.size()) - 1, 0);
  output.PathSteps = m;
  bool active = m > 0 && percentage >= 0 && percentage < 100;
  std::map<TGraphEdgeKey, int32_t> edgeCounts;
  std::map<int32_t, int32_t> nodeCounts;
  if (active) {
    // The number of leading paths to keep. With 5 paths m is 4: 0 percent keeps 1 path, 50 percent
    // keeps 1 + 2 = 3.
    const int32_t k = 1 + RoundHalfAway(m * percentage / 100.0);
    // Rounding can reach all paths below 100 percent: with m = 4, 90 percent gives 1 + 4 = 5. The
    // path filter is then off, as at 100, and edges on no path show as well.
    if (k >= static_cast<int32_t>(paths.size())) {
      active = false;
    } else {
      for (int32_t p = 0; p < k; ++p) {
        for (const TGraphEdgeKey& e : paths[static_cast<std::size_t>(p)].Edges) {
          if (!rules.AllowedByStartEnd(e)) continue;
          ++edgeCounts[e];
          ++nodeCounts[e.first];
          ++nodeCounts[e.second];
        }
      }
    }
  }
  for (const auto& [key, edge] : input.Graph->EdgeMetrics) {
    // Comes before the tests, so an edge that ends up hidden still counts as input of its node.
    rules.AddInput(key, output);
    if (!rules.AllowedByStartEnd(key)) continue;
    if (!rules.PassesAB(key)) continue;
    if (active && !edgeCounts.contains(key)) continue;
    if (rules.AboveThreshold(edge)) output.VisibleEdges.emplace(key, edge);
  }
  // Nodes are listed only while the path filter is on, in ascending order without repeats. They
  // come from the paths alone, so a node stays listed even if the threshold removed its edges.
  if (active)
    for (const auto& [node, count] : nodeCounts) output.VisibleNodes.push_back(node);
}

void FilterByEdgeSteps(const TGraphFilterInput& input, int32_t edgeStepPercentage, TFilteredGraph& output) {
  const TMinedGraph& graph = *input.Graph;
  const TEdgeRules rules{input, output.EdgeCompareTypes};
  // The strongest incoming and outgoing edge of every node; the first in key order among equals.
  struct TEntry {
    double Strength = std::numeric_limits<double>::lowest();
    const TGraphEdgeKey* Key = nullptr;
  };
  // The entries point at keys inside graph.EdgeMetrics, which stay valid because the map is not
  // changed here.
  std::map<int32_t, TEntry> strongestOut, strongestIn;
  for (const auto& [key, edge] : graph.EdgeMetrics) {
    // An edge from a node to itself connects it to nothing else, so it cannot be a node's
    // strongest edge.
    if (key.first == key.second || !rules.PassesAB(key)) continue;
    const double s = rules.Strength(edge);
    TEntry& out = strongestOut[key.first];
    if (s > out.Strength) out = {s, &key};
    TEntry& in = strongestIn[key.second];
    if (s > in.Strength) in = {s, &key};
  }
  const auto shown = [&](int32_t node) { return input.ShowStartEndNodes || !rules.IsEnd(node); };
  std::set<TGraphEdgeKey> tree;
  for (const auto& [node, info] : graph.GraphNodes) {
    if (!shown(node)) continue;
    // If the strongest edge leads to a hidden start or end node, the node gets no edge here; the
    // next strongest is not tried. The set stores an edge once even if it is the strongest for
    // both of its nodes.
    if (const auto it = strongestIn.find(node); it != strongestIn.end() && it->second.Key && shown(it->second.Key->first))
      tree.insert(*it->second.Key);
    if (const auto it = strongestOut.find(node);
        it != strongestOut.end() && it->second.Key && shown(it->second.Key->second))
      tree.insert(*it->second.Key);
  }
  // Only valid tree edges count against the valid edges, also with edges below the threshold shown:
  // a tree edge below the threshold is still drawn, but counting it would let the tree outnumber the
  // valid edges (every edge below the threshold, the very case that flag is for) and data would then
  // reach the assertion below instead of rendering.
  int32_t treeSize = 0;
  for (const TGraphEdgeKey& key : tree)
    if (rules.Valid(key, graph.EdgeMetrics.at(key)) && rules.PassesAB(key)) ++treeSize;
  int32_t validEdges = 0;
  for (const auto& [key, edge] : graph.EdgeMetrics)
    if (rules.Valid(key, edge) && rules.PassesAB(key)) ++validEdges;
  LU_ASSERT_REPORT(validEdges >= treeSize, "validEdgeCount >= minTreeSize", __LINE__,
                   "There must be at least as many valid edges as there are edges in the minimal edge tree.");
  // The slider moves over the valid edges outside the tree: 12 valid edges, 7 of them in the tree,
  // give 5 steps, and 40 percent then keeps 2 of those 5.
  output.EdgeSteps = validEdges - treeSize;
  // From here on the set is built anew, by the branch that is taken.
  output.NodesWithInput.clear();
  // The end user's share may lie far beyond 100: the count of edges it keeps is taken in 64 bits.
  const int64_t keep = std::llround(edgeStepPercentage / 100.0 * output.EdgeSteps);
  if (keep < output.EdgeSteps) {
    std::vector<std::pair<double, const TGraphEdgeKey*>> candidates;
    for (const auto& [key, edge] : graph.EdgeMetrics) {
      if (tree.contains(key)) {
        output.VisibleEdges.emplace(key, edge);
        rules.AddInput(key, output);
      } else if (rules.Valid(key, edge) && rules.PassesAB(key)) {
        candidates.emplace_back(rules.Strength(edge), &key);
      }
    }
    // Stable over key order: equal strengths always give the same edges.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    // The candidates are exactly the valid edges outside the tree, so their number equals
    // EdgeSteps, and keep is below that in this branch.
    LU_ASSERT_REPORT(keep <= static_cast<int64_t>(candidates.size()), "keepNum <= edgeList.size()", __LINE__,
                     "The number of edges the slider keeps can be at most the total number of edges.");
    // A negative share gives a negative keep, which counts as 0 and leaves the tree alone.
    for (int64_t i = 0; i < std::max<int64_t>(keep, 0); ++i) {
      const TGraphEdgeKey& key = *candidates[static_cast<std::size_t>(i)].second;
      output.VisibleEdges.emplace(key, graph.EdgeMetrics.at(key));
      rules.AddInput(key, output);
    }
    return;
  }
  // Nothing is to be dropped at this share, so no ranking is needed. As in the path filter, every
  // edge counts for NodesWithInput, whether it is shown or not.
  for (const auto& [key, edge] : graph.EdgeMetrics) {
    rules.AddInput(key, output);
    if (rules.Valid(key, edge)) output.VisibleEdges.emplace(key, edge);
  }
}

namespace {

// Saves the size, or replaces it with the stored count when loading, so callers use the returned
// number in both directions. A negative count throws before any loop runs on it.
int32_t Count(const TLoadSave& ls, TStream& stream, std::size_t size) {
  auto count = static_cast<int32_t>(size);
  ls.tofromBinary32(stream, count);
  if (count < 0) throw lu::exception("Stream Read Error");
  return count;
}

void tofromInts(const TLoadSave& ls, TStream& stream, std::vector<int32_t>& values) {
  const int32_t count = Count(ls, stream, values.size());
  // Loading starts from an empty list that grows by one for each value read, so the stored count
  // alone reserves no memory.
  if (ls.isLoading()) values.assign(static_cast<std::size_t>(0), 0);
  for (int32_t i = 0; i < count; ++i) {
    if (ls.isLoading()) values.push_back(0);
    ls.tofromBinary32(stream, values[static_cast<std::size_t>(i)]);
  }
}

}  // namespace

// One routine for both directions: the order of the calls is the stored format, so the saving and
// loading branches must keep the same fields in the same order.
void TFilteredGraph::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinary32(stream, EdgeSteps);
  ls.tofromBinary32(stream, PathSteps);
  const int32_t edges = Count(ls, stream, VisibleEdges.size());
  if (ls.isSaving()) {
    for (auto& [key, edge] : VisibleEdges) {
      // Map keys are const, while the two-way calls take variables they can write to, hence the
      // copies.
      int32_t from = key.first, to = key.second;
      ls.tofromBinary32(stream, from);
      ls.tofromBinary32(stream, to);
      edge.Metrics.tofromStream(ls, stream);
      edge.SelectedMetrics.tofromStream(ls, stream);
      edge.SecondMetrics.tofromStream(ls, stream);
      ls.tofromBinaryEnum(stream, edge.DisplayType);
    }
  } else {
    VisibleEdges.clear();
    for (int32_t i = 0; i < edges; ++i) {
      int32_t from = 0, to = 0;
      ls.tofromBinary32(stream, from);
      ls.tofromBinary32(stream, to);
      TEdgeMetrics edge;
      edge.Metrics.tofromStream(ls, stream);
      edge.SelectedMetrics.tofromStream(ls, stream);
      edge.SecondMetrics.tofromStream(ls, stream);
      ls.tofromBinaryEnum(stream, edge.DisplayType);
      // If a key occurs twice in the stream, emplace keeps the first edge.
      VisibleEdges.emplace(TGraphEdgeKey{from, to}, std::move(edge));
    }
  }
  tofromInts(ls, stream, VisibleNodes);
  // A set's elements cannot be read in place, so the nodes pass through a list: ascending when
  // saved, and made into a set again when loaded.
  std::vector<int32_t> inputs(NodesWithInput.begin(), NodesWithInput.end());
  tofromInts(ls, stream, inputs);
  if (ls.isLoading()) NodesWithInput = std::set<int32_t>(inputs.begin(), inputs.end());
  tofromStreamCompareTypes(ls, stream, EdgeCompareTypes);
  tofromStreamCompareTypes(ls, stream, NodeCompareTypes);
}

}  // namespace DudizezAzevoz
