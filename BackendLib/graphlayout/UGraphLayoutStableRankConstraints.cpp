#include "UAssert.h"
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"
#include "graphlayout/USugiyamaGraph.h"
#include "lu/assert_not_null.h"
#include "log/ULogging.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace DudizezAzevoz {
namespace {

constexpr const char* SequenceTooShort = "Sequence->sequence.size() >= 2";

uint64_t TransitionKey(int32_t from, int32_t to) {
  return uint64_t{static_cast<uint32_t>(from)} << 32 | static_cast<uint32_t>(to);
}

TLayoutEdgeKey TransitionOf(uint64_t key) {
  return {static_cast<int32_t>(static_cast<uint32_t>(key >> 32)), static_cast<int32_t>(static_cast<uint32_t>(key))};
}

// A log names few activities, mostly numbered in a small range, and repeats its transitions
// many times: over such a range a flat table indexed by the pair replaces hashing every step of
// every variation. Keys are table slots then, and packed pairs otherwise.
class TTransitionKeys {
 public:
  explicit TTransitionKeys(const TConstraintLogView& log) {
    int64_t lo = INT64_MAX;
    int64_t hi = INT64_MIN;
    int64_t steps = 0;
    for (const TConstraintLogVariation& v : log.Variations) {
      steps += static_cast<int64_t>(v.Activities.size());
      for (int32_t a : v.Activities) {
        lo = std::min<int64_t>(lo, a);
        hi = std::max<int64_t>(hi, a);
      }
    }
    // The tables must not cost much more than the walk over the log they replace lookups in.
    const int64_t span = hi - lo + 1;
    if (lo <= hi && span <= MaxDenseSpan && span * span <= 8 * steps + 65536) {
      FLo = lo;
      FSpan = static_cast<size_t>(hi - lo + 1);
    }
  }
  bool Dense() const { return FSpan != 0; }
  // The table sizes; 0 without a table.
  size_t NodeSlots() const { return FSpan; }
  size_t TransitionSlots() const { return FSpan * FSpan; }
  bool Covers(int32_t id) const { return Dense() && id >= FLo && id - FLo < static_cast<int64_t>(FSpan); }
  uint64_t Node(int32_t id) const { return Dense() ? static_cast<uint64_t>(id - FLo) : static_cast<uint32_t>(id); }
  uint64_t Transition(int32_t from, int32_t to) const {
    return Dense() ? Node(from) * FSpan + Node(to) : TransitionKey(from, to);
  }
  int32_t NodeAt(size_t slot) const { return static_cast<int32_t>(FLo + static_cast<int64_t>(slot)); }
  TLayoutEdgeKey TransitionAt(size_t slot) const { return {NodeAt(slot / FSpan), NodeAt(slot % FSpan)}; }

 private:
  // At most a million slots per table.
  static constexpr int64_t MaxDenseSpan = 1024;
  int64_t FLo = 0;
  size_t FSpan = 0;
};

// A set of keys of TTransitionKeys: flags in a flat table, or a hash set.
class TKeySet {
 public:
  explicit TKeySet(size_t slots) : FFlags(slots), FDense(slots != 0) {}
  bool Contains(uint64_t key) const { return FDense ? FFlags[key] != 0 : FSet.contains(key); }
  void Insert(uint64_t key) {
    if (FDense)
      FFlags[key] = 1;
    else
      FSet.insert(key);
  }

 private:
  std::vector<char> FFlags;
  std::unordered_set<uint64_t> FSet;
  bool FDense;
};

// The per-call state of the rank computation: the constraint graph, and for the overall
// computation the order data and the overall graph whose transitions weigh sequences. It keeps
// the members of every group and a count of the nodes per rank, so that merging groups costs
// the size of the groups involved instead of a walk over every node.
struct TRanker {
  TConstraintGraph& CG;
  TStableConstraintData* D;
  const TLayoutGraph* G;
  std::vector<int> Visited;
  // Indexed by group number; 0 stays empty.
  std::vector<std::vector<int>> Members = std::vector<std::vector<int>>(1);
  std::map<int, int> NodesPerRank;
  // What the constraint graph is known to hold: the log asks about its nodes and transitions at
  // every step, and the graph only ever grows, so a hit here is a hit there.
  // Keys is given where the log's steps are taken (TakeSequences).
  const TTransitionKeys* Keys = nullptr;
  TKeySet KnownNodes{0};
  TKeySet KnownEdges{0};

  TRanker(TConstraintGraph& cg, TStableConstraintData* d, const TLayoutGraph* g) : CG(cg), D(d), G(g) {
    for (const auto& [id, node] : CG.NodeInfo) ++NodesPerRank[node.Rank];
  }

  void UseKeys(const TTransitionKeys& keys) {
    Keys = &keys;
    KnownNodes = TKeySet(keys.NodeSlots());
    KnownEdges = TKeySet(keys.TransitionSlots());
  }

  int NewGroup() {
    Members.emplace_back();
    return ++CG.GroupCount;
  }

  bool HasNode(int id) {
    const uint64_t key = Keys->Node(id);
    if (KnownNodes.Contains(key)) return true;
    if (!CG.NodeInfo.contains(id)) return false;
    KnownNodes.Insert(key);
    return true;
  }

  // Whether the graph has the transition; headKnown tells that its head is a node as well, which
  // spares the next step its node lookup. KnownEdges only holds transitions with a known head.
  bool HasEdge(int tail, int head, bool& headKnown) {
    const uint64_t key = Keys->Transition(tail, head);
    headKnown = KnownEdges.Contains(key);
    if (headKnown) return true;
    if (!CG.EdgeSet.contains({tail, head})) return false;
    if (HasNode(head)) {
      KnownEdges.Insert(key);
      headKnown = true;
    }
    return true;
  }

  void AddNode(int id) {
    CG.AddNode(id, TConstraintNode{});
    ++NodesPerRank[-1];
  }

  void SetRank(int id, int rank) {
    const auto it = NodesPerRank.find(CG.NodeOf(id).Rank);
    if (it != NodesPerRank.end() && --it->second == 0) NodesPerRank.erase(it);
    ++NodesPerRank[rank];
    CG.SetRank(id, rank);
  }

  void Weigh(int x, int y) {
    const int p = CG.NodeOf(x).Sequence;
    const int q = CG.NodeOf(y).Sequence;
    if (p != q) D->AddSequenceWeight(p, q, static_cast<int64_t>(std::trunc(G->Edge(x, y).LabelValue)));
  }

  // Only new nodes are placed, so a node joins a group once.
  void Place(int node, int rank, int group) {
    SetRank(node, rank);
    TConstraintNode& n = CG.NodeOf(node);
    if (n.Group != group && group >= 1) Members[static_cast<size_t>(group)].push_back(node);
    n.Group = group;
  }

  void PushDown(int shift, int start, int barrier);
  void MarkPushDown(int limit, int start);
  void MergeGroups(int a, int b, int c, int d);
  void Insert(TSequence& s);
  void PathBetweenKnownNodes(const std::vector<int>& s);
};

// Marks start and every node that would collide with it when it moves limit ranks down: a
// neighbour is taken along when it lies below the node that reaches it by at most limit ranks.
// Marked nodes are never entered again, and the barrier is marked before.
void TRanker::MarkPushDown(int limit, int start) {
  // The nodes reached do not depend on the visiting order, so a plain stack serves.
  std::vector<int> stack{start};
  CG.NodeOf(start).Visited = true;
  Visited.push_back(start);
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    const int r = CG.NodeOf(v).Rank;
    const auto enter = [&](int w) {
      TConstraintNode& n = CG.NodeOf(w);
      if (n.Visited || n.Rank <= r || n.Rank > r + limit) return;
      n.Visited = true;
      Visited.push_back(w);
      stack.push_back(w);
    };
    for (const TConstraintEdge& e : CG.AllOutEdgesOf(v)) enter(e.second);
    for (const TConstraintEdge& e : CG.AllInEdgesOf(v)) enter(e.first);
  }
}

// Moves start, and every node that would collide with it, shift ranks down; the barrier stays.
void TRanker::PushDown(int shift, int start, int barrier) {
  // Only the marks of the previous push can be set.
  for (int v : Visited) CG.NodeOf(v).Visited = false;
  Visited.clear();
  CG.NodeOf(barrier).Visited = true;
  Visited.push_back(barrier);
  MarkPushDown(shift, start);
  std::vector<int> moved(Visited.begin() + 1, Visited.end());
  std::sort(moved.begin(), moved.end());
  for (int v : moved) SetRank(v, CG.NodeOf(v).Rank + shift);
}

// Joins groups a and b into min(a, b); the highest group number takes the freed one. With a
// shift, b's nodes move so that rank d lands right below rank c.
void TRanker::MergeGroups(int a, int b, int c, int d) {
  const int top = CG.GroupCount--;
  const bool shift = d != c && d != c + 1;
  const auto group = [&](int g) -> std::vector<int>& { return Members[static_cast<size_t>(g)]; };
  if (shift)
    for (int v : group(b)) SetRank(v, CG.NodeOf(v).Rank + c - d + 1);
  const int low = std::min(a, b);
  const int high = std::max(a, b);
  std::vector<int>& kept = group(low);
  std::vector<int>& freed = group(high);
  if (kept.size() < freed.size()) kept.swap(freed);
  for (int v : freed) kept.push_back(v);
  freed.clear();
  for (int v : kept) CG.NodeOf(v).Group = low;
  if (top != high) {
    group(high).swap(group(top));
    for (int v : group(high)) CG.NodeOf(v).Group = high;
  }
  Members.pop_back();
  if (shift) {
    CG.MinRank = NodesPerRank.empty() ? INT_MAX : NodesPerRank.begin()->first;
    CG.MaxRank = NodesPerRank.empty() ? INT_MIN : NodesPerRank.rbegin()->first;
  }
}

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
    if (from.Group != to.Group) MergeGroups(from.Group, to.Group, from.Rank, to.Rank);
    if (from.Rank == to.Rank) PushDown(1, s[1], s[0]);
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
    if (from.Group == to.Group && t - f - 1 < k) PushDown(f + n - 1 - t, s[n - 1], s[n - 2]);
    if (from.Group != to.Group) MergeGroups(from.Group, to.Group, f + n - 2, t);
  } else if (from.Group == to.Group) {
    // A path that climbs is drawn downwards from its end to its start.
    for (int i = n - 2; i >= 1; --i) Place(s[i], t + (n - 1 - i), from.Group);
    if (f - t - 1 < k) PushDown(t + n - 1 - f, s[0], s[1]);
  } else {
    placeBelowStart();
    MergeGroups(from.Group, to.Group, f + n - 2, t);
  }
}

void TakeSequences(TRanker& ranker, const std::vector<int32_t>& activities) {
  TConstraintGraph& cg = ranker.CG;
  TSequence s;
  bool open = false;
  bool xKnown = false;
  const size_t length = activities.size();
  for (size_t j = 0; j < length; ++j) {
    const int x = activities[j];
    if (!xKnown && !ranker.HasNode(x)) {
      ranker.AddNode(x);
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
    if (!ranker.HasEdge(x, y, xKnown)) {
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
  TRanker ranker(flat, nullptr, nullptr);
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
  // A log repeats its few transitions millions of times: count them in a table and build the
  // ordered maps once per distinct node and transition. Each transition still sums its cases in
  // log order.
  const TTransitionKeys keys(log);
  TLayoutGraph g;
  const auto addNode = [&](int32_t id) {
    const auto [it, added] = g.Nodes().try_emplace(id);
    if (!added) return;
    it->second.Height = 1.0;
    g.OutEdgeKeys[id];
    g.InEdgeKeys[id];
  };
  if (keys.Dense()) {
    std::vector<double> cases(keys.TransitionSlots(), 0.0);
    std::vector<char> seen(keys.TransitionSlots(), 0);
    std::vector<char> single(keys.NodeSlots(), 0);
    for (const TConstraintLogVariation& v : log.Variations) {
      const std::vector<int32_t>& a = v.Activities;
      if (a.size() == 1) single[keys.Node(a[0])] = 1;
      for (size_t j = 0; j + 1 < a.size(); ++j) {
        const uint64_t slot = keys.Transition(a[j], a[j + 1]);
        cases[slot] += v.NumberOfCases;
        seen[slot] = 1;
      }
    }
    for (size_t slot = 0; slot < single.size(); ++slot)
      if (single[slot]) addNode(keys.NodeAt(slot));
    for (size_t slot = 0; slot < seen.size(); ++slot) {
      if (!seen[slot]) continue;
      const TLayoutEdgeKey edge = keys.TransitionAt(slot);
      addNode(edge.first);
      addNode(edge.second);
      g.Edges()[edge].LabelValue = cases[slot];
    }
  } else {
    std::unordered_map<uint64_t, double> cases;
    std::unordered_set<int32_t> singles;
    for (const TConstraintLogVariation& v : log.Variations) {
      const std::vector<int32_t>& a = v.Activities;
      if (a.size() == 1) singles.insert(a[0]);
      for (size_t j = 0; j + 1 < a.size(); ++j) cases[TransitionKey(a[j], a[j + 1])] += v.NumberOfCases;
    }
    for (int32_t id : singles) addNode(id);
    for (const auto& [key, value] : cases) {
      const TLayoutEdgeKey edge = TransitionOf(key);
      addNode(edge.first);
      addNode(edge.second);
      g.Edges()[edge].LabelValue = value;
    }
  }
  for (const auto& [key, edge] : g.Edges()) {
    g.OutEdgeKeys[key.first].push_back(key);
    g.InEdgeKeys[key.second].push_back(key);
  }
  return g;
}

std::vector<size_t> OrderVariations(const TConstraintLogView& log, const TLayoutGraph& graph) {
  const TTransitionKeys keys(log);
  std::unordered_map<uint64_t, double> values;
  std::vector<double> table(keys.TransitionSlots(), 0.0);
  std::vector<char> present(keys.TransitionSlots(), 0);
  for (const auto& [key, edge] : graph.Edges()) {
    if (!keys.Dense()) {
      values.emplace(TransitionKey(key.first, key.second), edge.LabelValue);
    } else if (keys.Covers(key.first) && keys.Covers(key.second)) {
      const uint64_t slot = keys.Transition(key.first, key.second);
      table[slot] = edge.LabelValue;
      present[slot] = 1;
    }
  }
  // A transition the graph lacks fails in the graph's own lookup.
  const auto valueOf = [&](int32_t from, int32_t to) {
    if (keys.Dense()) {
      const uint64_t slot = keys.Transition(from, to);
      return present[slot] ? table[slot] : graph.Edge(from, to).LabelValue;
    }
    const auto it = values.find(TransitionKey(from, to));
    return it != values.end() ? it->second : graph.Edge(from, to).LabelValue;
  };
  std::vector<double> score(log.Variations.size(), 0.0);
  for (size_t i = 0; i < log.Variations.size(); ++i) {
    const TConstraintLogVariation& v = log.Variations[i];
    double s = 0.0;
    for (size_t j = 0; j + 1 < v.Activities.size(); ++j) {
      if (v.Activities[j] == v.Activities[j + 1]) throw GraphLayoutError("Self loop still present in case");
      const double w = valueOf(v.Activities[j], v.Activities[j + 1]);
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

namespace {

// Lifts the ranks so that the lowest is 0 and lists the nodes of each rank, ascending ids.
void StoreConstraintRanks(TConstraintGraph& cg, TLayoutGraph& graph) {
  const int m = cg.MinRank;
  for (auto& [id, node] : cg.NodeInfo) cg.SetRank(id, node.Rank - m);
  cg.UpdateRankRange();
  graph.ConstraintRanks.assign(static_cast<size_t>(std::max(cg.MaxRank + 1, 0)), {});
  for (const auto& [id, node] : cg.NodeInfo) graph.ConstraintRanks[static_cast<size_t>(node.Rank)].push_back(id);
}

}  // namespace

void BuildRankConstraints(TConstraintGraph& cg, const TConstraintLogView& log, TLayoutGraph& graph,
                          TStableConstraintData& data) {
  TRanker ranker(cg, &data, &graph);
  const TTransitionKeys keys(log);
  ranker.UseKeys(keys);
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

  StoreConstraintRanks(cg, graph);
}

bool ComputeOverallConstraints(TLayoutGraph& graph, const TConstraintLogView& log) {
  graph.ConstraintRanks.clear();
  graph.Constraints.FIntMap.clear();
  graph.Constraints.FPairMap.clear();
  graph.Constraints.FIntMapList.clear();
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
    Log(result.Warning);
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
