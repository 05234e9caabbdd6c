/*
 * Ranks the edges of a mined graph into the paths that a slider reveals step by step, and tells
 * which nodes and edges two sets of cases share. ComputeCaseCompare fills the compare maps, and
 * must run before a path search in compare mode that shows one side, since the search looks every
 * candidate edge up there. ComputeComplexitySliderPaths numbers the nodes, sorts their outgoing
 * edges, walks one main path and then drains a queue of branches, with a flag per node marking
 * where later walks must stop. InitialSliderPercentage reads the resulting order, so the main path
 * has to stay in front. The stream functions use one field order for saving and loading.
 */
#include "processmining/UComplexitySliderPaths.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <cmath>
#include <queue>
#include <set>
#include <tuple>

namespace DudizezAzevoz {

namespace {

// One matching bit is enough, so a combined mask asks whether the case is in either set.
bool HasSet(const TCase& c, int32_t bits) { return (c.InSet & bits) != 0; }

// The nodes and edges of the variations of one side.
struct TCompareSide {
  // Indexed by mapped index and sized to the activity map beforehand, whereas Edges holds activity
  // indices, the same ids as the graph's edge keys.
  std::vector<uint8_t> Nodes;
  std::set<TGraphEdgeKey> Edges;

  // Treats the variation as a walk from the start node over its activities to the end node and
  // records each consecutive pair. Activities x and y give start-x, x-y and y-end; a variation
  // without activities gives the single edge start-end. Repeated calls accumulate, and repeated
  // nodes or edges change nothing.
  void Add(const TMinedEventLog& eventLog, const TMinedGraph& graph, const TVariation& variation) {
    int32_t previous = eventLog.ToMappedIndex(graph.StartNodeInd);
    Nodes[static_cast<std::size_t>(previous)] = 1;
    const auto step = [&](int32_t activity) {
      const int32_t mapped = eventLog.ToMappedIndex(activity);
      Nodes[static_cast<std::size_t>(mapped)] = 1;
      Edges.emplace(eventLog.ToActivityIndex(previous), eventLog.ToActivityIndex(mapped));
      previous = mapped;
    };
    for (const int32_t activity :
         ActivitiesOfVariation(eventLog.VariationActivities, variation.VariationActivitiesIndex))
      step(activity);
    step(graph.EndNodeInd);
  }
};

struct TNeighbor {
  int32_t To = 0;
  int64_t Weight = 0;
};

// A branch of the path search; the heaviest on top, equal weights in ascending node order.
struct TBranch {
  int32_t From = 0;
  int32_t To = 0;
  int64_t Weight = 0;
  // std::priority_queue puts the greatest element on top, so the tie-break is reversed: of two
  // branches from node 2 with weight 10, the one to node 5 counts as greater than the one to node
  // 7 and is taken first.
  bool operator<(const TBranch& other) const {
    if (Weight != other.Weight) return Weight < other.Weight;
    return std::tie(From, To) > std::tie(other.From, other.To);
  }
};

// The search runs on dense indices so that its per-node lists and flags can be plain vectors; Key
// turns a pair of indices back into node ids for the result.
struct TPathSearch {
  std::vector<int32_t> Ids;
  std::map<int32_t, int32_t> IndexOfId;
  std::vector<std::vector<TNeighbor>> Neighbors;

  // An id that is not a graph node is an assertion failure, so each edge that takes part must have
  // both ends among the graph's nodes.
  int32_t NodeIndexOf(int32_t id) const {
    const auto it = IndexOfId.find(id);
    LU_ASSERT_REPORT(it != IndexOfId.end(), "Object is nullptr", __LINE__, "");
    return it->second;
  }
  TGraphEdgeKey Key(int32_t from, int32_t to) const {
    return {Ids[static_cast<std::size_t>(from)], Ids[static_cast<std::size_t>(to)]};
  }
};

// The nodes numbered 0 .. N - 1 in ascending id order.
void BuildNodeIndex(const TMinedGraph& graph, TPathSearch& search) {
  // Index order equals id order, which is what lets a tie between indices also be a tie-break by
  // node id.
  for (const auto& [id, node] : graph.GraphNodes) {
    search.IndexOfId.emplace(id, static_cast<int32_t>(search.Ids.size()));
    search.Ids.push_back(id);
  }
}

// Per node the edges that take part, heaviest first.
void BuildNodeNeighbors(const TMinedGraph& graph, const TEdgeCompareTypes& edgeTypes,
                        const TComplexityPathOptions& options, TPathSearch& search) {
  search.Neighbors.resize(search.Ids.size());
  const auto threshold = static_cast<double>(options.WeightThreshold);
  for (const auto& [key, edge] : graph.EdgeMetrics) {
    // One side reaching the threshold is enough: with a threshold of 5, weights 3 and 7 keep the
    // edge and 3 and 4 drop it. The threshold looks at Weight, but the ranking below uses case
    // counts.
    if (edge.Metrics.Weight < threshold && edge.SecondMetrics.Weight < threshold) continue;
    int64_t weight = edge.Metrics.CaseFreq;
    if (options.IsCompare) {
      if (!IsEdgeVisibleForShowAB(key, edgeTypes, options.ShowAB)) continue;
      // The second metrics hold the A side and the first ones the other side, so pgabShowB simply
      // keeps the weight set above. The larger count is used when both are shown.
      if (options.ShowAB == pgabShowA) {
        weight = edge.SecondMetrics.CaseFreq;
      } else if (options.ShowAB == pgabShowBoth) {
        weight = std::max(edge.Metrics.CaseFreq, edge.SecondMetrics.CaseFreq);
      }
    }
    search.Neighbors[static_cast<std::size_t>(search.NodeIndexOf(key.first))].push_back(
        {search.NodeIndexOf(key.second), weight});
  }
  // Stable, over edges in key order: equal weights keep ascending target order.
  for (std::vector<TNeighbor>& list : search.Neighbors)
    std::stable_sort(list.begin(), list.end(), [](const TNeighbor& a, const TNeighbor& b) { return a.Weight > b.Weight; });
}

struct TStep {
  int32_t From = 0;
  int32_t To = 0;
  // The sum of the weights from the start up to and including this step. Dropping the last step
  // therefore restores the earlier sum without any subtraction.
  int64_t RunningWeight = 0;
};

// Leaves a dead end: the walk goes on from the node before it. With no step left there is no way on.
void StepBack(std::vector<TStep>& steps) {
  LU_ASSERT_REPORT(!steps.empty(), "!firstPath->empty()", __LINE__,
                   "Could not find a path to the end node. This should not happen.");
  steps.pop_back();
}

// The main path as steps. A start node without edges, or a walk that steps back past the start, is a
// broken invariant: the mined graph leads from its start to its end.
std::vector<TStep> FindFirstPath(const TPathSearch& search, int32_t start, int32_t end) {
  // A depth-first walk that prefers the heaviest edge and backs out of dead ends. It ends because
  // each round either enters an unvisited node or removes a step.
  const auto& lists = search.Neighbors;
  LU_ASSERT_REPORT(!lists[static_cast<std::size_t>(start)].empty(), "!nodeNeighbors[startNodeInd].empty()", __LINE__,
                   "The start node does not go anywhere. This should not happen.");
  std::vector<uint8_t> visited(lists.size(), 0);
  std::vector<TStep> steps{{start, lists[static_cast<std::size_t>(start)][0].To,
                            lists[static_cast<std::size_t>(start)][0].Weight}};
  for (;;) {
    // When the first step has been taken back as well, the walk resumes at the start node with its
    // next unvisited neighbour.
    const int32_t current = steps.empty() ? start : steps.back().To;
    if (current == end) break;
    // The mark stays after a step back, so a dead end is not entered a second time.
    visited[static_cast<std::size_t>(current)] = 1;
    const auto& list = lists[static_cast<std::size_t>(current)];
    const auto next = std::find_if(list.begin(), list.end(),
                                   [&](const TNeighbor& n) { return visited[static_cast<std::size_t>(n.To)] == 0; });
    if (next != list.end()) {
      // With weights 10 and 4 the sums are 10 and 14; if the second step proves a dead end, an
      // alternative of weight 3 continues from 10 and gives 13.
      steps.push_back({current, next->To, (steps.empty() ? 0 : steps.back().RunningWeight) + next->Weight});
      continue;
    }
    StepBack(steps);
  }
  LU_ASSERT_REPORT(!steps.empty(), "!firstPath.empty()", __LINE__,
                   "Could not find an initial path for the visual complexity slider.");
  return steps;
}

// Integer division drops the fraction, so a total of 29 over 3 edges gives 9.
int32_t Average(int64_t total, std::size_t count) {
  return count == 0 ? 0 : static_cast<int32_t>(total / static_cast<int64_t>(count));
}

// The nodes the main path reaches are flagged (the start node not); every edge that leaves a node
// of the main path other than along it is a branch.
void InitBranchQueue(const TPathSearch& search, const std::vector<TStep>& mainPath, std::vector<uint8_t>& flagged,
                     std::priority_queue<TBranch>& queue) {
  for (const TStep& step : mainPath) flagged[static_cast<std::size_t>(step.To)] = 1;
  for (const TStep& step : mainPath) {
    // Self-loops and edges into nodes already on the main path are queued too; they end up as
    // one-edge paths.
    for (const TNeighbor& n : search.Neighbors[static_cast<std::size_t>(step.From)])
      if (n.To != step.To) queue.push({step.From, n.To, n.Weight});
  }
}

// The path of the heaviest branch: along the heaviest edges through unflagged nodes until it joins a
// flagged node, the end node or a node without edges; the edges it passes by become branches.
TComplexitySliderPath FindNextPath(const TPathSearch& search, int32_t end, std::vector<uint8_t>& flagged,
                                   std::priority_queue<TBranch>& queue) {
  // The queue must not be empty here. Each node passed by the walk is flagged and has its edges
  // queued at most once by it, so the caller's loop runs out of branches.
  const TBranch branch = queue.top();
  queue.pop();
  TComplexitySliderPath path;
  path.Edges.push_back(search.Key(branch.From, branch.To));
  int64_t total = branch.Weight;
  // Flagged before the walk begins, so that a self-loop stops at once as a one-edge path. This
  // matters for the start node, which the main path leaves unflagged.
  flagged[static_cast<std::size_t>(branch.From)] = 1;
  int32_t c = branch.To;
  while (flagged[static_cast<std::size_t>(c)] == 0 && c != end && !search.Neighbors[static_cast<std::size_t>(c)].empty()) {
    const auto& list = search.Neighbors[static_cast<std::size_t>(c)];
    path.Edges.push_back(search.Key(c, list[0].To));
    total += list[0].Weight;
    // Begins at 1 because entry 0, the heaviest edge, is the one the path itself follows.
    for (std::size_t k = 1; k < list.size(); ++k) queue.push({c, list[k].To, list[k].Weight});
    flagged[static_cast<std::size_t>(c)] = 1;
    c = list[0].To;
  }
  LU_ASSERT_REPORT(!path.Edges.empty(), "!nextPath.empty()", __LINE__, "Complexity path cannot be empty here");
  // A branch of weight 6 followed by edges of 4 and 2 averages 12 / 3 = 4.
  path.AverageWeight = Average(total, path.Edges.size());
  return path;
}

}  // namespace

// Works per variation: one case in a set is enough to put the whole walk on that side, and a
// variation can be on both. Existing map entries are overwritten but not cleared, so the caller
// should pass empty maps.
void ComputeCaseCompare(const TMinedEventLog& eventLog, const TMinedGraph& graph, TPGraphColorMode colorMode,
                        TEdgeCompareTypes& edgeTypes, TNodeCompareTypes& nodeTypes) {
  if (colorMode != pgcmCompare && colorMode != pgcmCompareRef) return;
  const bool isCompare = colorMode == pgcmCompare;
  TCompareSide reference{std::vector<uint8_t>(eventLog.ActivityMap.size(), 0), {}};
  TCompareSide sideA{std::vector<uint8_t>(eventLog.ActivityMap.size(), 0), {}};
  for (const TVariation& variation : eventLog.Variations) {
    bool inReference = false, inA = false;
    for (const TCase& c : CasesOfVariation(eventLog.AllVariationCases, variation)) {
      inReference |= HasSet(c, csHighlightReferenceSet | csProcessBSet);
      // Against a reference, the shown side is every case that was not pulled in additionally, so
      // a reference case can count on both sides.
      inA |= isCompare ? HasSet(c, csProcessASet) : !HasSet(c, csExtraPulledIn);
    }
    if (inReference) reference.Add(eventLog, graph, variation);
    if (inA) sideA.Add(eventLog, graph, variation);
  }
  const TCompareType referenceOnly = isCompare ? ctProcessB : ctMissing;
  for (std::size_t m = 0; m < eventLog.ActivityMap.size(); ++m) {
    const bool r = reference.Nodes[m] != 0, a = sideA.Nodes[m] != 0;
    // A node on neither side gets no entry at all, rather than ctNone.
    if (!r && !a) continue;
    TCompareType type = ctAdditional;
    if (r) type = a ? TCompareType(ctCompliant) : referenceOnly;
    nodeTypes[eventLog.ActivityMap[m]] = type;
  }
  for (const TGraphEdgeKey& edge : reference.Edges)
    edgeTypes[edge] = sideA.Edges.contains(edge) ? TCompareType(ctCompliant) : referenceOnly;
  // The loop above covered the shared edges, so only those missing from the reference are left.
  for (const TGraphEdgeKey& edge : sideA.Edges)
    if (!reference.Edges.contains(edge)) edgeTypes[edge] = ctAdditional;
}

bool IsEdgeVisibleForShowAB(const TGraphEdgeKey& edge, const TEdgeCompareTypes& edgeTypes, TPGraphShowAB showAB) {
  if (showAB == pgabShowBoth) return true;
  const auto it = edgeTypes.find(edge);
  LU_ASSERT_REPORT(it != edgeTypes.end(), "Object is nullptr", __LINE__, "");
  const TCompareType type = it->second;
  // A shared element passes for either side; ctMissing and ctNone pass for neither.
  return type == ctCompliant || (type == ctAdditional && showAB == pgabShowA) ||
         (type == ctProcessB && showAB == pgabShowB);
}

// For maps from ComputeCaseCompare this can only be true in pgcmCompareRef, because pgcmCompare
// labels the same situation ctProcessB.
bool HasMissingCompareType(const TEdgeCompareTypes& edgeTypes, const TNodeCompareTypes& nodeTypes) {
  const auto missing = [](const auto& entry) { return entry.second == ctMissing; };
  return std::any_of(nodeTypes.begin(), nodeTypes.end(), missing) ||
         std::any_of(edgeTypes.begin(), edgeTypes.end(), missing);
}

std::vector<TComplexitySliderPath> ComputeComplexitySliderPaths(const TMinedGraph& graph,
                                                                const TEdgeCompareTypes& edgeTypes,
                                                                const TComplexityPathOptions& options) {
  std::vector<TComplexitySliderPath> paths;
  if (!graph.GraphNodes.contains(graph.StartNodeInd) || !graph.GraphNodes.contains(graph.EndNodeInd)) return paths;
  TPathSearch search;
  BuildNodeIndex(graph, search);
  BuildNodeNeighbors(graph, edgeTypes, options, search);
  const int32_t start = search.NodeIndexOf(graph.StartNodeInd);
  const int32_t end = search.NodeIndexOf(graph.EndNodeInd);
  const std::vector<TStep> mainPath = FindFirstPath(search, start, end);

  // This reference is used only until the next push_back, which may move the elements and leave it
  // dangling.
  TComplexitySliderPath& first = paths.emplace_back();
  for (const TStep& step : mainPath) first.Edges.push_back(search.Key(step.From, step.To));
  first.AverageWeight = Average(mainPath.back().RunningWeight, mainPath.size());

  std::vector<uint8_t> flagged(search.Ids.size(), 0);
  std::priority_queue<TBranch> queue;
  InitBranchQueue(search, mainPath, flagged, queue);
  while (!queue.empty()) {
    TComplexitySliderPath path = FindNextPath(search, end, flagged, queue);
    // Checked after the walk, so a path that is left out has still flagged its source node. Longer
    // paths that touch the start or end node are kept.
    if (path.Edges.size() == 1 && !options.ShowStartEndNodes) {
      const TGraphEdgeKey& e = path.Edges[0];
      const auto isEnd = [&](int32_t id) { return id == graph.StartNodeInd || id == graph.EndNodeInd; };
      if (isEnd(e.first) || isEnd(e.second)) continue;
    }
    paths.push_back(std::move(path));
  }
  // The main path keeps its place in front even when a branch weighs more, since it is the
  // yardstick for the initial slider position.
  std::sort(paths.begin() + 1, paths.end(), ComparePaths);
  return paths;
}

bool ComparePaths(const TComplexitySliderPath& a, const TComplexitySliderPath& b) {
  if (a.AverageWeight != b.AverageWeight) return a.AverageWeight > b.AverageWeight;
  if (a.Edges.size() != b.Edges.size()) return a.Edges.size() > b.Edges.size();
  // Equal sizes were established above, so both paths have exactly one edge here.
  if (a.Edges.size() == 1) {
    const bool aLoop = a.Edges[0].first == a.Edges[0].second;
    const bool bLoop = b.Edges[0].first == b.Edges[0].second;
    if (aLoop != bLoop) return !aLoop;
  }
  // The final tie-break on the edges makes the order independent of std::sort, which is not
  // stable.
  return a.Edges < b.Edges;
}

double InitialSliderPercentage(const std::vector<TComplexitySliderPath>& paths, int32_t minimum, int32_t maximum,
                               double proportion) {
  const std::size_t n = paths.size();
  std::size_t i = 0;
  int64_t edges = 0;
  if (minimum > 0) {
    // Takes whole paths until their edges reach the minimum, whatever they weigh.
    while (i < n) {
      edges += static_cast<int64_t>(paths[i].Edges.size());
      ++i;
      if (edges >= minimum) break;
    }
    if (i == n) return 100.0;
  }
  LU_ASSERT_REPORT(!paths.empty(), "!complexitySliderPaths.empty()", __LINE__, "");
  // Halves round away from zero: an average of 7 with a proportion of 0.5 gives a threshold of 4.
  const auto threshold = static_cast<int64_t>(std::llround(paths[0].AverageWeight * proportion));
  while (i < n) {
    edges += static_cast<int64_t>(paths[i].Edges.size());
    // The edge count carries over from the minimum, so the maximum bounds the total. The path that
    // breaks a limit is not taken. With no minimum even the main path is tested, and the result
    // can be 0.
    if (edges > maximum || paths[i].AverageWeight < threshold) break;
    ++i;
  }
  // Only the main path: the slider has one position, and the whole graph is shown.
  if (n == 1) return 100.0;
  // Not bounded to 100: the filtered graph shows every edge for any value from 100 on.
  return static_cast<double>(i) * 100.0 / static_cast<double>(n - 1);
}

namespace {

// Saving writes the given size; loading replaces it with the stored count, and the size passed in
// then has no effect.
int32_t CheckedCount(const TLoadSave& ls, TStream& stream, std::size_t size) {
  auto count = static_cast<int32_t>(size);
  ls.tofromBinary32(stream, count);
  if (count < 0) throw lu::exception("Stream Read Error");
  return count;
}

void tofromEdgeKey(const TLoadSave& ls, TStream& stream, TGraphEdgeKey& key) {
  ls.tofromBinary32(stream, key.first);
  ls.tofromBinary32(stream, key.second);
}

}  // namespace

void tofromStreamPaths(const TLoadSave& ls, TStream& stream, std::vector<TComplexitySliderPath>& paths) {
  const int32_t count = CheckedCount(ls, stream, paths.size());
  if (ls.isLoading()) paths.clear();
  for (int32_t p = 0; p < count; ++p) {
    if (ls.isLoading()) paths.emplace_back();
    // Fetched anew in each round, because appending a path while loading may move the earlier
    // ones.
    TComplexitySliderPath& path = paths[static_cast<std::size_t>(p)];
    const int32_t edges = CheckedCount(ls, stream, path.Edges.size());
    if (ls.isLoading()) path.Edges.clear();
    for (int32_t e = 0; e < edges; ++e) {
      if (ls.isLoading()) path.Edges.emplace_back();
      tofromEdgeKey(ls, stream, path.Edges[static_cast<std::size_t>(e)]);
    }
    ls.tofromBinary32(stream, path.AverageWeight);
  }
}

void tofromStreamCompareTypes(const TLoadSave& ls, TStream& stream, TEdgeCompareTypes& edgeTypes) {
  const int32_t count = CheckedCount(ls, stream, edgeTypes.size());
  if (ls.isSaving()) {
    for (auto& [key, type] : edgeTypes) {
      // Map keys are const, but the stream call needs a modifiable reference, hence the copy.
      TGraphEdgeKey k = key;
      tofromEdgeKey(ls, stream, k);
      ls.tofromBinaryEnum(stream, type);
    }
    return;
  }
  edgeTypes.clear();
  for (int32_t i = 0; i < count; ++i) {
    TGraphEdgeKey key;
    TCompareType type = ctNone;
    tofromEdgeKey(ls, stream, key);
    ls.tofromBinaryEnum(stream, type);
    // If a key occurs twice, emplace keeps the first entry, so the map can end up smaller than the
    // count.
    edgeTypes.emplace(key, type);
  }
}

// Same layout as for edges, with one number as the key instead of two.
void tofromStreamCompareTypes(const TLoadSave& ls, TStream& stream, TNodeCompareTypes& nodeTypes) {
  const int32_t count = CheckedCount(ls, stream, nodeTypes.size());
  if (ls.isSaving()) {
    for (auto& [key, type] : nodeTypes) {
      int32_t k = key;
      ls.tofromBinary32(stream, k);
      ls.tofromBinaryEnum(stream, type);
    }
    return;
  }
  nodeTypes.clear();
  for (int32_t i = 0; i < count; ++i) {
    int32_t key = 0;
    TCompareType type = ctNone;
    ls.tofromBinary32(stream, key);
    ls.tofromBinaryEnum(stream, type);
    nodeTypes.emplace(key, type);
  }
}

}  // namespace DudizezAzevoz
