#include "graphlayout/UNetworkSimplex.h"

#include "UAssert.h"
#include "graphlayout/UDepthFirst.h"
#include "graphlayout/USugiyamaGraph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Every traversal below keeps its own stack: spanning trees of long chains are as deep as the
// graph is large.
class TNetworkSimplex {
 public:
  explicit TNetworkSimplex(TSugiyamaGraph& graph) : G(graph) {}

  void Run(TNetworkSimplexStats* stats);

 private:
  TSugiyamaGraph& G;
  // Entering-edge search state.
  int SearchLow = 0;
  int SearchLim = 0;
  int BestEdge = -1;
  int BestSlack = INT_MAX;

  TSugiyamaNodeData& N(int v) { return G.NodeData({v}); }
  TSugiyamaEdgeData& E(int e) { return G.EdgeData(e); }
  int Tail(int e) { return G.Edge(e).Tail.Index; }
  int Head(int e) { return G.Edge(e).Head.Index; }
  int Lim(int v) { return N(v).Lim; }
  bool InsideOf(int v, int w) { return N(v).Low <= Lim(w) && Lim(w) <= N(v).Lim; }

  bool InitialRanks();
  bool BuildFeasibleTree();
  int GrowTightSubtree(int v, TSugiyamaSubtree* record);
  void AddTreeEdge(int q);
  static TSugiyamaSubtree* SetRoot(TSugiyamaSubtree* s);
  int FindInterTreeEdge(int v);
  void MergeSubtrees(int e);
  void ShiftTree(int v, int delta);
  int NumberSubtree(int v, int parentEdge, bool hasParent, int low);
  void ComputeCutValues(int v, int parentEdge);
  int CutValueContribution(int q, int v, int direction);
  int LeavingEdge();
  int FindEnteringEdge(int e);
  void SearchEntering(int u, bool outwards);
  void UpdateTree(int e, int f);
  void ShiftRanks(int v, int delta);
  int TreeUpdate(int v, int w, int c, int dir);
  void ExchangeTreeEdges(int e, int f);
  void NormalizeRanks();
  void CleanUp();
};

void TNetworkSimplex::Run(TNetworkSimplexStats* stats) {
  bool infeasible = false;
  for (int i = 0; i < G.NodeCount(); ++i) {
    G.NewTreeInEdgeList({i});
    G.NewTreeOutEdgeList({i});
    for (int q : G.InEdges({i})) {
      ++N(i).InCount;
      E(q).CutValue = 0;
      if (!infeasible && G.Length(q) < E(q).MinLength) infeasible = true;
    }
  }
  if (infeasible && !InitialRanks()) throw GraphLayoutError("Rank initialization failed");
  if (!BuildFeasibleTree()) throw GraphLayoutError("Unable to compute feasible tree");

  NumberSubtree(0, 0, false, 1);
  for (int q : std::vector<int>(G.TreeOutEdges({0}))) ComputeCutValues(Head(q), q);
  for (int q : std::vector<int>(G.TreeInEdges({0}))) ComputeCutValues(Tail(q), q);

  int pivots = 0;
  bool capped = false;
  for (;;) {
    const int e = LeavingEdge();
    if (e < 0) break;
    const int f = FindEnteringEdge(e);
    // Only negative weights leave a negative cut without an entering edge; the ranks are
    // feasible, so the run ends with them.
    if (f < 0) break;
    UpdateTree(e, f);
    ++pivots;
    if (pivots >= G.MaxSimplexIterations) {
      capped = LeavingEdge() >= 0;
      break;
    }
  }

  for (size_t i = 0; i < G.FTreeEdges.size(); ++i) {
    const int e = G.FTreeEdges[i];
    if (E(e).CutValue != 0) continue;
    const int f = FindEnteringEdge(e);
    if (f < 0) continue;
    const int delta = G.Slack(f);
    if (delta > 1) {
      if (Lim(Tail(e)) < Lim(Head(e))) {
        ShiftRanks(Tail(e), delta / 2);
      } else {
        ShiftRanks(Head(e), -(delta / 2));
      }
    }
  }
  NormalizeRanks();
  CleanUp();
  if (stats) {
    stats->Pivots = pivots;
    stats->PivotCapReached = capped;
  }
}

bool TNetworkSimplex::InitialRanks() {
  std::deque<int> queue;
  for (int i = 0; i < G.NodeCount(); ++i)
    if (N(i).InCount == 0) queue.push_back(i);
  int taken = 0;
  while (!queue.empty()) {
    const int v = queue.front();
    queue.pop_front();
    ++taken;
    int rank = 0;
    for (int q : G.InEdges({v})) rank = std::max(rank, N(Tail(q)).Rank + E(q).MinLength);
    N(v).Rank = rank;
    for (int q : G.OutEdges({v})) {
      const int h = Head(q);
      if (--N(h).InCount <= 0) queue.push_back(h);
    }
  }
  return taken == G.NodeCount();
}

void TNetworkSimplex::AddTreeEdge(int q) {
  E(q).InTree = true;
  G.FTreeEdges.push_back(q);
  G.AddTreeOutEdge(G.Edge(q).Tail, q);
  G.AddTreeInEdge(G.Edge(q).Head, q);
}

TSugiyamaSubtree* TNetworkSimplex::SetRoot(TSugiyamaSubtree* s) {
  while (s->Parent && s->Parent != s) s = s->Parent;
  return s;
}

int TNetworkSimplex::GrowTightSubtree(int start, TSugiyamaSubtree* record) {
  int count = 1;
  N(start).Subtree = record;
  DepthFirst(
      start, [&](int v, bool out) -> const std::vector<int>& { return out ? G.OutEdges({v}) : G.InEdges({v}); },
      [&](int, std::optional<int>, int q, bool out) -> std::optional<int> {
        const int other = out ? Head(q) : Tail(q);
        if (E(q).InTree || N(other).Subtree != nullptr || G.Length(q) != E(q).MinLength) return std::nullopt;
        AddTreeEdge(q);
        N(other).Subtree = record;
        ++count;
        return other;
      },
      [] { return false; });
  return count;
}

bool TNetworkSimplex::BuildFeasibleTree() {
  std::vector<std::unique_ptr<TSugiyamaSubtree>> records;
  // The records die with this function; no node may keep pointing at them.
  struct TClearLinks {
    TSugiyamaGraph& G;
    ~TClearLinks() {
      for (TSugiyamaNodeData& n : G.FNodeData) n.Subtree = nullptr;
    }
  } clearLinks{G};
  std::vector<TSugiyamaSubtree*> heap;
  const auto below = [](const TSugiyamaSubtree* a, const TSugiyamaSubtree* b) { return a->Size > b->Size; };
  for (int i = 0; i < G.NodeCount(); ++i) {
    if (N(i).Subtree) continue;
    records.push_back(std::make_unique<TSugiyamaSubtree>());
    TSugiyamaSubtree* record = records.back().get();
    record->Rep = i;
    record->Size = GrowTightSubtree(i, record);
    record->Parent = record;
    heap.push_back(record);
    std::push_heap(heap.begin(), heap.end(), below);
  }
  while (heap.size() >= 2) {
    std::pop_heap(heap.begin(), heap.end(), below);
    TSugiyamaSubtree* top = heap.back();
    heap.pop_back();
    TSugiyamaSubtree* t = SetRoot(top);
    t->Extracted = true;
    const int e = FindInterTreeEdge(t->Rep);
    if (e < 0) return false;
    MergeSubtrees(e);
    std::make_heap(heap.begin(), heap.end(), below);
  }
  return !heap.empty() && heap.front()->Size == G.NodeCount();
}

int TNetworkSimplex::FindInterTreeEdge(int start) {
  const TSugiyamaSubtree* root = SetRoot(N(start).Subtree);
  int best = -1;
  DepthFirst(
      start, [&](int v, bool in) -> const std::vector<int>& { return in ? G.InEdges({v}) : G.OutEdges({v}); },
      [&](int, std::optional<int> prev, int q, bool in) -> std::optional<int> {
        const int other = in ? Tail(q) : Head(q);
        if (E(q).InTree) {
          if (other != prev) return other;
        } else if (SetRoot(N(other).Subtree) != root && (best < 0 || G.Slack(q) < G.Slack(best))) {
          best = q;
        }
        return std::nullopt;
      },
      // A tight edge cannot be beaten: every search that follows would return it unchanged.
      [&] { return best >= 0 && G.Slack(best) == 0; });
  return best;
}

void TNetworkSimplex::MergeSubtrees(int e) {
  TSugiyamaSubtree* t0 = SetRoot(N(Tail(e)).Subtree);
  TSugiyamaSubtree* t1 = SetRoot(N(Head(e)).Subtree);
  LU_ASSERT_REPORT(t0 != t1, "st1 != st2", __LINE__, "Parent subtrees are the same, something went wrong");
  if (t0->Extracted) {
    ShiftTree(t0->Rep, G.Slack(e));
  } else {
    ShiftTree(t1->Rep, -G.Slack(e));
  }
  AddTreeEdge(e);
  if (t0->Extracted) {
    t1->Size += t0->Size;
    t0->Parent = t1;
    t1->Parent = t1;
    t1->Extracted = false;
  } else {
    t0->Size += t1->Size;
    t0->Parent = t0;
    t1->Parent = t0;
    t0->Extracted = false;
  }
}

void TNetworkSimplex::ShiftTree(int start, int delta) {
  std::vector<std::pair<int, int>> stack{{start, -1}};
  while (!stack.empty()) {
    const auto [v, from] = stack.back();
    stack.pop_back();
    N(v).Rank += delta;
    for (int q : G.TreeInEdges({v}))
      if (Tail(q) != from) stack.push_back({Tail(q), v});
    for (int q : G.TreeOutEdges({v}))
      if (Head(q) != from) stack.push_back({Head(q), v});
  }
}

int TNetworkSimplex::NumberSubtree(int start, int parentEdge, bool hasParent, int low) {
  struct TFrame {
    int V;
    bool In;
    size_t Pos;
    int Lim;
  };
  std::vector<TFrame> stack;
  const auto enter = [&](int v, int p, bool withParent, int lowValue) {
    if (withParent) {
      N(v).ParentEdge = p;
      N(v).HasParent = true;
    }
    N(v).Low = lowValue;
    stack.push_back({v, false, 0, lowValue});
  };
  enter(start, parentEdge, hasParent, low);
  int result = 0;
  while (!stack.empty()) {
    TFrame& f = stack.back();
    const std::vector<int>& list = f.In ? G.TreeInEdges({f.V}) : G.TreeOutEdges({f.V});
    if (f.Pos >= list.size()) {
      if (!f.In) {
        f.In = true;
        f.Pos = 0;
        continue;
      }
      N(f.V).Lim = f.Lim;
      result = f.Lim + 1;
      stack.pop_back();
      if (!stack.empty()) stack.back().Lim = result;
      continue;
    }
    const int q = list[f.Pos++];
    if (N(f.V).HasParent && q == N(f.V).ParentEdge) continue;
    const int child = f.In ? Tail(q) : Head(q);
    enter(child, q, true, f.Lim);
  }
  return result;
}

int TNetworkSimplex::CutValueContribution(int q, int v, int direction) {
  const bool vIsTail = Tail(q) == v;
  const int other = vIsTail ? Head(q) : Tail(q);
  const bool outside = !InsideOf(v, other);
  const double value = outside ? E(q).Weight : (E(q).InTree ? E(q).CutValue : 0) - E(q).Weight;
  int sign = direction > 0 ? (Head(q) == v ? 1 : -1) : (vIsTail ? 1 : -1);
  if (outside) sign = -sign;
  return static_cast<int>(std::trunc(value)) * sign;
}

void TNetworkSimplex::ComputeCutValues(int start, int parentEdge) {
  struct TFrame {
    int V;
    int P;
    bool In;
    size_t Pos;
  };
  std::vector<TFrame> stack{{start, parentEdge, false, 0}};
  while (!stack.empty()) {
    TFrame& f = stack.back();
    const std::vector<int>& list = f.In ? G.TreeInEdges({f.V}) : G.TreeOutEdges({f.V});
    if (f.Pos < list.size()) {
      const int q = list[f.Pos++];
      if (q != f.P) stack.push_back({f.In ? Tail(q) : Head(q), q, false, 0});
      continue;
    }
    if (!f.In) {
      f.In = true;
      f.Pos = 0;
      continue;
    }
    const int p = f.P;
    stack.pop_back();
    int w = Tail(p);
    int direction = 1;
    if (!(N(w).HasParent && N(w).ParentEdge == p)) {
      w = Head(p);
      direction = -1;
    }
    int cut = 0;
    for (int q : G.OutEdges({w})) cut += CutValueContribution(q, w, direction);
    for (int q : G.InEdges({w})) cut += CutValueContribution(q, w, direction);
    E(p).CutValue = cut;
  }
}

int TNetworkSimplex::LeavingEdge() {
  constexpr int MaxCandidates = 100;
  const int size = static_cast<int>(G.FTreeEdges.size());
  const int start = G.LeaveSearchStart;
  int best = -1;
  int candidates = 0;
  const auto scan = [&](int from, int to) {
    for (int pos = from; pos < to; ++pos) {
      G.LeaveSearchStart = pos;
      const int q = G.FTreeEdges[pos];
      if (E(q).CutValue >= 0) continue;
      ++candidates;
      if (best < 0 || E(q).CutValue < E(best).CutValue) best = q;
      if (candidates == MaxCandidates) return true;
    }
    G.LeaveSearchStart = to;
    return false;
  };
  if (scan(std::min(start, size), size)) return best;
  if (start > 0) scan(0, std::min(start, size));
  return best;
}

int TNetworkSimplex::FindEnteringEdge(int e) {
  const int t = Tail(e);
  const int h = Head(e);
  const bool inwards = Lim(t) < Lim(h);
  const int v = inwards ? t : h;
  SearchLow = N(v).Low;
  SearchLim = N(v).Lim;
  BestEdge = -1;
  BestSlack = INT_MAX;
  SearchEntering(v, !inwards);
  return BestEdge;
}

void TNetworkSimplex::SearchEntering(int start, bool outwards) {
  struct TFrame {
    int U;
    bool TreePhase;
    size_t Pos;
  };
  const auto outsideRange = [&](int w) { return Lim(w) < SearchLow || Lim(w) > SearchLim; };
  std::vector<TFrame> stack{{start, false, 0}};
  while (!stack.empty()) {
    TFrame& f = stack.back();
    const int u = f.U;
    if (!f.TreePhase) {
      const std::vector<int>& list = outwards ? G.OutEdges({u}) : G.InEdges({u});
      if (f.Pos >= list.size()) {
        f.TreePhase = true;
        f.Pos = 0;
        continue;
      }
      const int q = list[f.Pos++];
      const int other = outwards ? Head(q) : Tail(q);
      if (E(q).InTree) {
        if (Lim(other) < Lim(u)) stack.push_back({other, false, 0});
      } else if (outsideRange(other) && (BestEdge < 0 || G.Slack(q) < BestSlack)) {
        BestEdge = q;
        BestSlack = G.Slack(q);
      }
      continue;
    }
    const std::vector<int>& list = outwards ? G.TreeInEdges({u}) : G.TreeOutEdges({u});
    if (f.Pos >= list.size() || BestSlack <= 0) {
      stack.pop_back();
      continue;
    }
    const int q = list[f.Pos++];
    const int other = outwards ? Tail(q) : Head(q);
    if (Lim(other) < Lim(u)) stack.push_back({other, false, 0});
  }
}

void TNetworkSimplex::ShiftRanks(int start, int delta) {
  std::vector<int> stack{start};
  while (!stack.empty()) {
    const int v = stack.back();
    stack.pop_back();
    N(v).Rank -= delta;
    if (!N(v).HasParent) continue;
    const int parent = N(v).ParentEdge;
    for (int q : G.TreeOutEdges({v}))
      if (q != parent) stack.push_back(Head(q));
    for (int q : G.TreeInEdges({v}))
      if (q != parent) stack.push_back(Tail(q));
  }
}

int TNetworkSimplex::TreeUpdate(int v, int w, int c, int dir) {
  while (!InsideOf(v, w)) {
    const int p = N(v).ParentEdge;
    if ((dir == 1 && v == Tail(p)) || (dir == 0 && v == Head(p))) {
      E(p).CutValue += c;
    } else {
      E(p).CutValue -= c;
    }
    v = Lim(Head(p)) < Lim(Tail(p)) ? Tail(p) : Head(p);
  }
  return v;
}

void TNetworkSimplex::ExchangeTreeEdges(int e, int f) {
  E(e).InTree = false;
  E(f).InTree = true;
  G.RemoveTreeInEdge(G.Edge(e).Head, e);
  G.RemoveTreeOutEdge(G.Edge(e).Tail, e);
  G.AddTreeInEdge(G.Edge(f).Head, f);
  G.AddTreeOutEdge(G.Edge(f).Tail, f);
  G.FTreeEdges.erase(std::remove(G.FTreeEdges.begin(), G.FTreeEdges.end(), e), G.FTreeEdges.end());
  G.FTreeEdges.push_back(f);
}

void TNetworkSimplex::UpdateTree(int e, int f) {
  const int delta = G.Slack(f);
  if (delta > 0) {
    const int t = Tail(e);
    const int h = Head(e);
    const auto treeDegree = [&](int v) { return G.TreeInEdges({v}).size() + G.TreeOutEdges({v}).size(); };
    if (treeDegree(t) == 1) {
      ShiftRanks(t, delta);
    } else if (treeDegree(h) == 1 || Lim(t) >= Lim(h)) {
      ShiftRanks(h, -delta);
    } else {
      ShiftRanks(t, delta);
    }
  }
  const int c = E(e).CutValue;
  const int a = TreeUpdate(Tail(f), Head(f), c, 1);
  const int b = TreeUpdate(Head(f), Tail(f), c, 0);
  if (a != b) throw GraphLayoutError("TreeUpdate failed, mismatched lca");
  E(f).CutValue = -c;
  E(e).CutValue = 0;
  ExchangeTreeEdges(e, f);
  NumberSubtree(a, N(a).ParentEdge, N(a).HasParent, N(a).Low);
}

void TNetworkSimplex::NormalizeRanks() {
  if (G.NodeCount() == 0) return;
  int lowest = INT_MAX;
  for (const TSugiyamaNodeData& n : G.FNodeData) lowest = std::min(lowest, n.Rank);
  if (lowest == 0) return;
  for (TSugiyamaNodeData& n : G.FNodeData) n.Rank -= lowest;
}

void TNetworkSimplex::CleanUp() {
  G.FTreeEdges.clear();
  G.FTreeInEdges.clear();
  G.FTreeOutEdges.clear();
  G.LeaveSearchStart = 0;
  for (TSugiyamaEdgeData& d : G.FEdgeData) {
    d.InTree = false;
    d.CutValue = 0;
  }
  for (TSugiyamaNodeData& n : G.FNodeData) {
    n.Low = 0;
    n.Lim = 0;
    n.ParentEdge = 0;
    n.HasParent = false;
    n.InCount = 0;
    n.Subtree = nullptr;
  }
}

}  // namespace

void RunNetworkSimplex(TSugiyamaGraph& graph, TNetworkSimplexStats* stats) { TNetworkSimplex(graph).Run(stats); }

}  // namespace DudizezAzevoz
