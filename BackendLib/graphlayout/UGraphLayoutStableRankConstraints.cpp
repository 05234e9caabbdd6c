#include "UAssert.h"
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"
#include "graphlayout/USugiyamaGraph.h"
#include "lu/assert_not_null.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numeric>
#include <set>
#include <string>

namespace DudizezAzevoz {
namespace {

constexpr const char* SequenceTooShort = "Sequence->sequence.size() >= 2";

// Moves start, and every node that would collide with it, shift ranks down; the barrier stays.
void PushDown(TConstraintGraph& cg, int shift, int start, int barrier, std::vector<int>& visited) {
  for (int v : visited) cg.NodeOf(v).Visited = false;
  visited.clear();
  cg.NodeOf(barrier).Visited = true;
  visited.push_back(barrier);
  // The nodes reached do not depend on the visiting order, so a plain stack serves.
  std::vector<int> stack{start};
  cg.NodeOf(start).Visited = true;
  visited.push_back(start);
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    const int r = cg.NodeOf(v).Rank;
    const auto enter = [&](int w) {
      TConstraintNode& n = cg.NodeOf(w);
      if (n.Visited || n.Rank <= r || n.Rank > r + shift) return;
      n.Visited = true;
      visited.push_back(w);
      stack.push_back(w);
    };
    for (const TConstraintEdge& e : cg.AllOutEdgesOf(v)) enter(e.second);
    for (const TConstraintEdge& e : cg.AllInEdgesOf(v)) enter(e.first);
  }
  std::vector<int> moved(visited.begin() + 1, visited.end());
  std::sort(moved.begin(), moved.end());
  for (int v : moved) cg.SetRank(v, cg.NodeOf(v).Rank + shift);
}

void MergeGroups(TConstraintGraph& cg, int a, int b, int c, int d) {
  --cg.GroupCount;
  const bool shift = d != c && d != c + 1;
  for (auto& [id, node] : cg.NodeInfo) {
    if (shift && node.Group == b) cg.SetRank(id, node.Rank + c - d + 1);
    if (node.Group == a || node.Group == b) node.Group = std::min(a, b);
    if (node.Group > cg.GroupCount) node.Group = std::max(a, b);
  }
  if (shift) cg.UpdateRankRange();
}

// The per-call state of the rank computation: the constraint graph, and for the overall
// computation the order data and the overall graph whose transitions weigh sequences.
struct TRanker {
  TConstraintGraph& CG;
  TStableConstraintData* D;
  const TLayoutGraph* G;
  std::vector<int> Visited;

  int NewGroup() { return ++CG.GroupCount; }

  void Weigh(int x, int y) {
    const int p = CG.NodeOf(x).Sequence;
    const int q = CG.NodeOf(y).Sequence;
    if (p != q) D->AddSequenceWeight(p, q, static_cast<int64_t>(std::trunc(G->Edge(x, y).LabelValue)));
  }

  void Place(int node, int rank, int group) {
    CG.SetRank(node, rank);
    CG.NodeOf(node).Group = group;
  }

  void Insert(TSequence& s);
  void PathBetweenKnownNodes(const std::vector<int>& s);
};

void TRanker::Insert(TSequence& seq) {
  LU_ASSERT_REPORT(!seq.sequence.empty(), "!Sequence->sequence.empty()", __LINE__, "");
  const std::vector<int> s = seq.sequence;
  const int n = static_cast<int>(s.size());
  const bool a = seq.StartFree;
  const bool b = seq.EndFree;
  const bool weighted = D && G;

  if (D && !(n == 2 && !a && !b)) {
    const int e = static_cast<int>(D->FSequences.size());
    D->AddSequence(seq);
    for (int i = 0; i < n; ++i) {
      if (seq.IsOwnPosition(static_cast<size_t>(i))) CG.NodeOf(s[i]).Sequence = e;
      if (i > 0) CG.AddSequenceEdge(s[i - 1], s[i]);
    }
  }

  const int minRank = CG.MinRank;
  if (n == 1) {
    Place(s[0], minRank, NewGroup());
  } else if (n == 2 && !a && !b) {
    const TConstraintNode from = CG.NodeOf(s[0]);
    const TConstraintNode to = CG.NodeOf(s[1]);
    if (from.Group != to.Group) MergeGroups(CG, from.Group, to.Group, from.Rank, to.Rank);
    if (from.Rank == to.Rank) PushDown(CG, 1, s[1], s[0], Visited);
    if (weighted) Weigh(s[0], s[1]);
  } else if (a && !b) {
    if (seq.IsCycle()) {
      const int group = NewGroup();
      for (int i = 0; i + 1 < n; ++i) Place(s[i], minRank + i, group);
    } else {
      const TConstraintNode end = CG.NodeOf(s[n - 1]);
      for (int i = n - 2; i >= 0; --i) Place(s[i], end.Rank - (n - 1 - i), end.Group);
    }
    if (weighted) {
      LU_ASSERT_REPORT(n >= 2, SequenceTooShort, __LINE__, "");
      Weigh(s[n - 2], s[n - 1]);
    }
  } else if (a && b) {
    const int group = NewGroup();
    for (int i = 0; i < n; ++i) Place(s[i], minRank + i, group);
  } else if (!a && !b) {
    if (weighted) {
      Weigh(s[0], s[1]);
      LU_ASSERT_REPORT(n >= 2, SequenceTooShort, __LINE__, "");
      Weigh(s[n - 2], s[n - 1]);
    }
    PathBetweenKnownNodes(s);
  } else {
    const TConstraintNode start = CG.NodeOf(s[0]);
    for (int i = 1; i < n; ++i) Place(s[i], start.Rank + i, start.Group);
    if (weighted) Weigh(s[0], s[1]);
  }
  seq.sequence.clear();
  seq.StartFree = true;
  seq.EndFree = true;
}

void TRanker::PathBetweenKnownNodes(const std::vector<int>& s) {
  const int n = static_cast<int>(s.size());
  const TConstraintNode from = CG.NodeOf(s[0]);
  const TConstraintNode to = CG.NodeOf(s[n - 1]);
  const int f = from.Rank;
  const int t = to.Rank;
  const int k = n - 2;
  const auto placeBelowStart = [&] {
    for (int i = 1; i <= n - 2; ++i) Place(s[i], f + i, from.Group);
  };
  if (std::find(s.begin(), s.end() - 1, s.back()) != s.end() - 1) {
    placeBelowStart();
  } else if (f <= t) {
    placeBelowStart();
    if (from.Group == to.Group && t - f - 1 < k) PushDown(CG, f + n - 1 - t, s[n - 1], s[n - 2], Visited);
    if (from.Group != to.Group) MergeGroups(CG, from.Group, to.Group, f + n - 2, t);
  } else if (from.Group == to.Group) {
    // A path that climbs is drawn downwards from its end to its start.
    for (int i = n - 2; i >= 1; --i) Place(s[i], t + (n - 1 - i), from.Group);
    if (f - t - 1 < k) PushDown(CG, t + n - 1 - f, s[0], s[1], Visited);
  } else {
    placeBelowStart();
    MergeGroups(CG, from.Group, to.Group, f + n - 2, t);
  }
}

void TakeSequences(TRanker& ranker, const std::vector<int32_t>& activities) {
  TConstraintGraph& cg = ranker.CG;
  TSequence s;
  bool open = false;
  const size_t length = activities.size();
  for (size_t j = 0; j < length; ++j) {
    const int x = activities[j];
    if (!cg.NodeInfo.contains(x)) {
      cg.AddNode(x, TConstraintNode{});
      if (!open) {
        s.sequence = {x};
        s.StartFree = true;
        open = true;
      }
    } else if (open) {
      s.EndFree = false;
      ranker.Insert(s);
      open = false;
    }
    if (j + 1 == length) break;
    const int y = activities[j + 1];
    if (!cg.EdgeSet.contains({x, y})) {
      cg.AddEdge(x, y);
      if (open) {
        s.sequence.push_back(y);
      } else {
        s.sequence = {x, y};
        s.StartFree = false;
        open = true;
      }
    } else if (open) {
      s.EndFree = true;
      ranker.Insert(s);
      open = false;
    }
  }
  if (!s.sequence.empty()) ranker.Insert(s);
}

// Spreads the nodes of one constraint rank that flat edges join over consecutive ranks, heavier
// edges first; returns how many ranks were added.
int LayerFlatEdges(std::vector<int>& edges, const std::set<int>& nodes, TSugiyamaGraph& graph) {
  std::stable_sort(edges.begin(), edges.end(),
                   [&](int x, int y) { return graph.EdgeData(x).LabelValue > graph.EdgeData(y).LabelValue; });
  TConstraintGraph flat;
  for (int w : nodes) {
    flat.AddNode(w, TConstraintNode{});
    flat.SetRank(w, 0);
  }
  TRanker ranker{flat, nullptr, nullptr, {}};
  for (int q : edges) {
    const TSugiyamaEdge& e = graph.Edge(q);
    flat.AddEdge(e.Tail.Index, e.Head.Index);
    TSequence s;
    s.sequence = {e.Tail.Index, e.Head.Index};
    s.StartFree = false;
    s.EndFree = false;
    ranker.Insert(s);
  }
  int extra = 0;
  for (const auto& [w, node] : flat.NodeInfo) {
    graph.NodeData({w}).Rank += node.Rank;
    extra = std::max(extra, node.Rank);
  }
  return extra;
}

}  // namespace

TLayoutGraph LayoutGraphFromEventLog(const TConstraintLogView& log) {
  TLayoutGraph g;
  for (const TConstraintLogVariation& v : log.Variations) {
    const std::vector<int32_t>& a = v.Activities;
    if (a.size() == 1) g.Nodes()[a[0]].Height = 1.0;
    for (size_t j = 0; j + 1 < a.size(); ++j) {
      g.Nodes()[a[j]].Height = 1.0;
      g.Nodes()[a[j + 1]].Height = 1.0;
      g.Edges()[{a[j], a[j + 1]}].LabelValue += v.NumberOfCases;
    }
  }
  for (const auto& [id, node] : g.Nodes()) {
    g.OutEdgeKeys[id];
    g.InEdgeKeys[id];
  }
  for (const auto& [key, edge] : g.Edges()) {
    g.OutEdgeKeys[key.first].push_back(key);
    g.InEdgeKeys[key.second].push_back(key);
  }
  return g;
}

std::vector<size_t> OrderVariations(const TConstraintLogView& log, const TLayoutGraph& graph) {
  std::vector<double> score(log.Variations.size(), 0.0);
  for (size_t i = 0; i < log.Variations.size(); ++i) {
    const TConstraintLogVariation& v = log.Variations[i];
    double s = 0.0;
    for (size_t j = 0; j + 1 < v.Activities.size(); ++j) {
      if (v.Activities[j] == v.Activities[j + 1]) throw GraphLayoutError("Self loop still present in case");
      const double w = graph.Edge(v.Activities[j], v.Activities[j + 1]).LabelValue;
      s += w * w;
    }
    const double cases = v.NumberOfCases;
    const double root = cases * cases * s;
    score[i] = root * root;
  }
  std::vector<size_t> order(log.Variations.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t x, size_t y) { return score[x] > score[y]; });
  return order;
}

void BuildRankConstraints(TConstraintGraph& cg, const TConstraintLogView& log, TLayoutGraph& graph,
                          TStableConstraintData& data) {
  TRanker ranker{cg, &data, &graph, {}};
  for (size_t v : OrderVariations(log, graph)) TakeSequences(ranker, log.Variations[v].Activities);

  if (cg.GroupCount > 1) {
    std::vector<int> lowest(static_cast<size_t>(cg.GroupCount) + 1, INT_MAX);
    for (const auto& [id, node] : cg.NodeInfo)
      if (node.Group >= 1) lowest[static_cast<size_t>(node.Group)] = std::min(lowest[node.Group], node.Rank);
    for (auto& [id, node] : cg.NodeInfo)
      if (node.Group >= 1) node.Rank -= lowest[static_cast<size_t>(node.Group)];
    cg.UpdateRankRange();
  }

  for (TSequence& s : data.FSequences) {
    size_t own = 0;
    while (own < s.sequence.size() && !s.IsOwnPosition(own)) ++own;
    if (own < s.sequence.size()) s.Group = cg.NodeOf(s.sequence[own]).Group;
  }

  const int m = cg.MinRank;
  for (auto& [id, node] : cg.NodeInfo) cg.SetRank(id, node.Rank - m);
  cg.UpdateRankRange();
  graph.ConstraintRanks.assign(static_cast<size_t>(std::max(cg.MaxRank + 1, 0)), {});
  for (const auto& [id, node] : cg.NodeInfo) graph.ConstraintRanks[static_cast<size_t>(node.Rank)].push_back(id);
}

bool ComputeOverallConstraints(TLayoutGraph& graph, const TConstraintLogView& log) {
  graph.ConstraintRanks.clear();
  graph.Constraints.NodeSequence.clear();
  graph.Constraints.EdgeSequence.clear();
  graph.Constraints.RankOrders.clear();
  TConstraintGraph cg;
  TStableConstraintData data;
  BuildRankConstraints(cg, log, graph, data);
  // Each sequence takes one order node per rank it spans; refuse before building them.
  int64_t orderNodes = 0;
  for (const TSequence& s : data.FSequences) {
    int lo = INT_MAX;
    int hi = INT_MIN;
    for (int v : s.sequence) {
      lo = std::min(lo, cg.NodeOf(v).Rank);
      hi = std::max(hi, cg.NodeOf(v).Rank);
    }
    orderNodes += int64_t{hi} - lo + 1;
  }
  if (orderNodes > MaxConstraintOrderNodes) {
    graph.ConstraintRanks.clear();
    return false;
  }
  ComputeOrderConstraints(data, graph, cg);
  return true;
}

TOverallGraphConstraints ComputeOverallGraphConstraints(const TConstraintLogView& log) {
  TOverallGraphConstraints result;
  if (log.Variations.empty()) return result;
  TLayoutGraph graph = LayoutGraphFromEventLog(log);
  const auto tooLarge = [&](const std::string& what) {
    result.Warning = "Warning: the process graph is laid out without the ranks of the whole event log: " + what;
    return result;
  };
  if (graph.Edges().size() > MaxConstraintTransitions) {
    std::string what = std::to_string(graph.Edges().size());
    what += " distinct transitions (at most ";
    what += std::to_string(MaxConstraintTransitions);
    return tooLarge(what + ").");
  }
  if (graph.Nodes().size() > MaxConstraintActivities) {
    std::string what = std::to_string(graph.Nodes().size());
    what += " activities (at most ";
    what += std::to_string(MaxConstraintActivities);
    return tooLarge(what + ").");
  }
  if (!ComputeOverallConstraints(graph, log)) {
    std::string what = "its sequences span more than ";
    what += std::to_string(MaxConstraintOrderNodes);
    return tooLarge(what + " rank places.");
  }
  result.ConstraintRanks = std::move(graph.ConstraintRanks);
  result.Constraints = std::move(graph.Constraints);
  return result;
}

void ApplyConstraintRanks(TSugiyamaGraph& graph, const TLayoutGraph& component,
                          const std::vector<std::vector<int32_t>>& constraintRanks) {
  int a = 0;
  const auto endNode = [&](int32_t id) -> const int* {
    const auto it = component.OrigToSugiNodes.find(id);
    return it == component.OrigToSugiNodes.end() ? nullptr : &it->second;
  };
  if (graph.StartEndAsNodes) {
    if (const int* start = endNode(component.StartNode)) {
      graph.NodeData({*start}).Rank = 0;
      a = 1;
    }
  }
  for (size_t i = 0; i < constraintRanks.size(); ++i) {
    std::set<int> nodes;
    bool placed = false;
    for (int32_t v : constraintRanks[i]) {
      if (!component.Nodes().contains(v)) continue;
      const auto it = component.OrigToSugiNodes.find(v);
      const int w = *lu::assert_not_null(it == component.OrigToSugiNodes.end() ? nullptr : &it->second);
      graph.NodeData({w}).Rank = a;
      graph.NodeData({w}).RankGroup = static_cast<int>(i);
      nodes.insert(w);
      placed = true;
    }
    std::vector<int> flat;
    for (int w : nodes)
      for (int q : graph.OutEdges({w})) {
        const TSugiyamaEdge& e = graph.Edge(q);
        if (e.Head != e.Tail && nodes.contains(e.Head.Index)) flat.push_back(q);
      }
    if (!flat.empty()) a += LayerFlatEdges(flat, nodes, graph);
    if (placed) ++a;
  }
  if (graph.StartEndAsNodes) {
    if (const int* end = endNode(component.EndNode)) {
      graph.NodeData({*end}).Rank = a;
      ++a;
    }
  }
  graph.minRank = 0;
  graph.maxRank = a - 1;
}

}  // namespace DudizezAzevoz
