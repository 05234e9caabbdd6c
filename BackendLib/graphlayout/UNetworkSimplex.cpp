#include "graphlayout/UNetworkSimplex.h"

#include "UAssert.h"
#include "graphlayout/UDepthFirst.h"
#include "graphlayout/USugiyamaGraph.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The edge indexes of one node's adjacency, a slice of a flat array.
struct TEdgeRange {
  const int* First;
  const int* Last;
  const int* begin() const { return First; }
  const int* end() const { return Last; }
  size_t size() const { return static_cast<size_t>(Last - First); }
  int operator[](size_t i) const { return First[i]; }
};

// An entry of an adjacency list with what the entering-edge search reads of its edge beside it:
// the node at the other end and whether the edge is in the tree (kept up to date only while the
// lists match the edges, see ListsMatch), small so that the lists stay in cache.
struct TArc {
  // The edge, or its complement while it is in the tree.
  int Code;
  int Other;
  int Edge() const { return Code < 0 ? ~Code : Code; }
  bool InTree() const { return Code < 0; }
};

// A tree edge as listed at one of its ends, with the node at the other end: the walks over the
// tree read that node at every step.
struct TTreeArc {
  int Edge;
  int Other;
};

// Flat adjacency lists: they do not change during a run, and the pivots walk them constantly.
struct TAdjacency {
  std::vector<int> Start;
  std::vector<int> Edges;
  std::vector<TArc> Arcs;

  // Every node has its list (the caller tested that); other gives the far end of an edge.
  template <class TOther>
  void Fill(const std::vector<std::vector<int>>& lists, int nodes, TOther other) {
    Start.assign(static_cast<size_t>(nodes) + 1, 0);
    Edges.clear();
    for (size_t v = 0; v < static_cast<size_t>(nodes); ++v) {
      Edges.insert(Edges.end(), lists[v].begin(), lists[v].end());
      Start[v + 1] = static_cast<int>(Edges.size());
    }
    Arcs.clear();
    Arcs.reserve(Edges.size());
    for (int q : Edges) Arcs.push_back({q, other(q)});
  }
  TEdgeRange Of(int v) const {
    const int* base = Edges.data();
    return {base + Start[static_cast<size_t>(v)], base + Start[static_cast<size_t>(v) + 1]};
  }
  const TArc* ArcsBegin(int v) const { return Arcs.data() + Start[static_cast<size_t>(v)]; }
  const TArc* ArcsEnd(int v) const { return Arcs.data() + Start[static_cast<size_t>(v) + 1]; }
  // Where each edge sits in Arcs, for an edge listed once.
  void IndexArcs(size_t edges) {
    Position.assign(edges, -1);
    for (size_t i = 0; i < Arcs.size(); ++i) Position[static_cast<size_t>(Arcs[i].Edge())] = static_cast<int>(i);
  }
  void SetInTree(int q, bool inTree) {
    const int at = Position[static_cast<size_t>(q)];
    if (at >= 0) Arcs[static_cast<size_t>(at)].Code = inTree ? ~q : q;
  }
  std::vector<int> Position;
};

// The run keeps its own compact copy of what it reads and writes (ranks, tree numbering, cut
// values, adjacency): the graph's records are large and their accessors test every index, which
// dominated the pivots. Ranks go back to the graph at the end, also when the run fails.
// Every traversal keeps its own stack: spanning trees of long chains are as deep as the graph is
// large.
class TNetworkSimplex {
 public:
  explicit TNetworkSimplex(TSugiyamaGraph& graph);

  void Run(TNetworkSimplexStats* stats);

 private:
  TSugiyamaGraph& G;
  const int NodeCount;
  // Per edge.
  std::vector<int> FTail;
  std::vector<int> FHead;
  std::vector<int> FMinLength;
  std::vector<double> FWeight;
  std::vector<int> FCutValue;
  std::vector<char> FInTree;
  // Per node.
  std::vector<int> FRank;
  std::vector<int> FInCount;
  std::vector<TSugiyamaSubtree*> FSubtree;
  std::vector<int> FLow;
  std::vector<int> FLim;
  std::vector<int> FParentEdge;
  std::vector<char> FHasParent;
  TAdjacency FOut;
  TAdjacency FIn;
  std::vector<std::vector<TTreeArc>> FTreeOut;
  std::vector<std::vector<TTreeArc>> FTreeIn;
  // Per node: how many of its tree out-edges and tree in-edges lead to children, set whenever
  // the numbering enters the node, so that the search skips a node's tree list without children
  // without reading it.
  std::vector<int> FOutChildren;
  std::vector<int> FInChildren;
  std::vector<int> FTreeEdges;
  int LeaveSearchStart = 0;
  // While no edge is shorter than its minimum length, no entering edge can beat one of slack 0,
  // so the search may stop at the first it finds. Cleared for good once ranks break that.
  bool NoNegativeSlack = false;
  // Every listed edge runs downwards by at least its minimum length, which is not negative. A
  // pivot or balancing shift then moves one side of a tree edge by at most the smallest slack of
  // the edges it shortens, so this stays true, and with it NoNegativeSlack, without testing the
  // edges after each shift.
  bool Downwards = false;
  // Entering-edge search state.
  int SearchLow = 0;
  int SearchLim = 0;
  int BestEdge = -1;
  int BestSlack = INT_MAX;
  // Scratch stacks, kept across pivots.
  struct TNumberFrame {
    int V;
    bool In;
    int Pos;
    int Lim;
  };
  std::vector<TNumberFrame> FNumberStack;
  struct TSearchFrame {
    int U;
    bool TreePhase;
    int Pos;
  };
  std::vector<TSearchFrame> FSearchStack;
  // A node of the matched walk with what its scan reads: the arcs still to scan (then the
  // position in its tree list, TreePos >= 0), its rank and its parent edge (-1 at the root).
  struct TMatchedFrame {
    const TArc* Arc;
    const TArc* Last;
    int U;
    int RankU;
    int ParentEdge;
    int TreePos;
  };
  std::vector<TMatchedFrame> FMatchedStack;
  std::vector<int> FChangedLims;
  // The node of each postorder number (index Lim), and a copy of the renumbered block.
  std::vector<int> FNodeAtLim;
  std::vector<int> FOldOrder;
  // Whether every listed edge sits once in its tail's out-list and once in its head's in-list,
  // so that the edges of the nodes a shift moves are all the edges whose length changed.
  bool ListsMatch = false;

  int Tail(int e) const { return FTail[static_cast<size_t>(e)]; }
  int Head(int e) const { return FHead[static_cast<size_t>(e)]; }
  int Lim(int v) const { return FLim[static_cast<size_t>(v)]; }
  int Low(int v) const { return FLow[static_cast<size_t>(v)]; }
  int& Rank(int v) { return FRank[static_cast<size_t>(v)]; }
  int& CutValue(int e) { return FCutValue[static_cast<size_t>(e)]; }
  bool InTree(int e) const { return FInTree[static_cast<size_t>(e)] != 0; }
  bool HasParent(int v) const { return FHasParent[static_cast<size_t>(v)] != 0; }
  int ParentEdge(int v) const { return FParentEdge[static_cast<size_t>(v)]; }
  const std::vector<TTreeArc>& TreeOutEdges(int v) const { return FTreeOut[static_cast<size_t>(v)]; }
  const std::vector<TTreeArc>& TreeInEdges(int v) const { return FTreeIn[static_cast<size_t>(v)]; }
  TEdgeRange OutEdges(int v) const { return FOut.Of(v); }
  TEdgeRange InEdges(int v) const { return FIn.Of(v); }
  int Length(int e) const {
    return std::abs(FRank[static_cast<size_t>(Head(e))] - FRank[static_cast<size_t>(Tail(e))]);
  }
  int Slack(int e) const { return Length(e) - FMinLength[static_cast<size_t>(e)]; }
  bool InsideOf(int v, int w) const { return Low(v) <= Lim(w) && Lim(w) <= Lim(v); }

  void WriteRanks();
  bool InitialRanks();
  bool BuildFeasibleTree();
  int GrowTightSubtree(int v, TSugiyamaSubtree* record);
  void AddTreeEdge(int q);
  static TSugiyamaSubtree* SetRoot(TSugiyamaSubtree* s);
  int FindInterTreeEdge(int v);
  void MergeSubtrees(int e);
  void ShiftTree(int v, int delta);
  int NumberSubtree(int v, int parentEdge, bool hasParent, int low, bool afterPivot);
  void ComputeCutValues(int v, int parentEdge);
  int CutValueContribution(int q, int v, int direction);
  int LeavingEdge();
  int FindEnteringEdge(int e);
  // The two directions of the entering-edge search share one walk: out-edges of the subtree's
  // nodes with tree in-edges to descend, or in-edges with tree out-edges.
  void SearchEnteringOut(int u) {
    if (ListsMatch)
      SearchEnteringMatched(u, true);
    else
      SearchEntering(u, true);
  }
  void SearchEnteringIn(int u) {
    if (ListsMatch)
      SearchEnteringMatched(u, false);
    else
      SearchEntering(u, false);
  }
  void SearchEntering(int u, bool outwards);
  // The same walk where every listed edge runs between the node it is listed at and the arc's
  // other node: a tree edge at u then leads to a child exactly when it is not u's parent edge (and
  // is the child's parent edge), and the arc's own tree flag is current.
  void SearchEnteringMatched(int u, bool outwards);
  void SetInTree(int q, bool inTree);
  void UpdateTree(int e, int f);
  void ShiftRanks(int v, int delta);
  int TreeUpdate(int v, int w, int c, int dir);
  void ExchangeTreeEdges(int e, int f);
  void NormalizeRanks();
  void CleanUp();
};

TNetworkSimplex::TNetworkSimplex(TSugiyamaGraph& graph) : G(graph), NodeCount(graph.NodeCount()) {
  const size_t edges = G.FEdgeData.size();
  FTail.resize(edges);
  FHead.resize(edges);
  FMinLength.resize(edges);
  FWeight.resize(edges);
  FCutValue.resize(edges);
  FInTree.assign(edges, 0);
  for (size_t e = 0; e < edges; ++e) {
    const TSugiyamaEdgeData& d = G.FEdgeData[e];
    FTail[e] = d.e.Tail.Index;
    FHead[e] = d.e.Head.Index;
    FMinLength[e] = d.MinLength;
    FWeight[e] = d.Weight;
    FCutValue[e] = d.CutValue;
    FInTree[e] = d.InTree;
  }
  const size_t nodes = static_cast<size_t>(NodeCount);
  FRank.resize(nodes);
  FInCount.resize(nodes);
  FLow.resize(nodes);
  FLim.resize(nodes);
  FParentEdge.resize(nodes);
  FHasParent.resize(nodes);
  FSubtree.assign(nodes, nullptr);
  for (size_t v = 0; v < nodes; ++v) {
    const TSugiyamaNodeData& n = G.FNodeData[v];
    FRank[v] = n.Rank;
    FInCount[v] = n.InCount;
    FLow[v] = n.Low;
    FLim[v] = n.Lim;
    FParentEdge[v] = n.ParentEdge;
    FHasParent[v] = n.HasParent;
  }
  // Every node must have both lists.
  for (int v = 0; v < NodeCount; ++v) {
    G.OutEdges({v});
    G.InEdges({v});
  }
  FOut.Fill(G.FOutEdges, NodeCount, [&](int q) { return Head(q); });
  FIn.Fill(G.FInEdges, NodeCount, [&](int q) { return Tail(q); });
  LeaveSearchStart = G.LeaveSearchStart;
  // Every edge in a list must be a known edge between known nodes.
  for (const std::vector<int>* list : {&FOut.Edges, &FIn.Edges})
    for (int q : *list) {
      const TSugiyamaEdge& pair = G.Edge(q);
      G.NodeData(pair.Tail);
      G.NodeData(pair.Head);
    }
  std::vector<int> seen(edges, 0);
  ListsMatch = true;
  for (int v = 0; v < NodeCount; ++v) {
    for (int q : OutEdges(v)) {
      if (Tail(q) != v || seen[static_cast<size_t>(q)] != 0) ListsMatch = false;
      seen[static_cast<size_t>(q)] = 1;
    }
  }
  for (int v = 0; v < NodeCount; ++v) {
    for (int q : InEdges(v)) {
      if (Head(q) != v || seen[static_cast<size_t>(q)] != 1) ListsMatch = false;
      seen[static_cast<size_t>(q)] = 2;
    }
  }
  for (int q : FOut.Edges)
    if (seen[static_cast<size_t>(q)] != 2) ListsMatch = false;
  if (ListsMatch) {
    FOut.IndexArcs(edges);
    FIn.IndexArcs(edges);
    for (size_t q = 0; q < edges; ++q)
      if (FInTree[q]) {
        FOut.SetInTree(static_cast<int>(q), true);
        FIn.SetInTree(static_cast<int>(q), true);
      }
  }
}

void TNetworkSimplex::SetInTree(int q, bool inTree) {
  FInTree[static_cast<size_t>(q)] = inTree;
  if (!ListsMatch) return;
  FOut.SetInTree(q, inTree);
  FIn.SetInTree(q, inTree);
}

void TNetworkSimplex::WriteRanks() {
  for (int v = 0; v < NodeCount; ++v) G.FNodeData[static_cast<size_t>(v)].Rank = FRank[static_cast<size_t>(v)];
}

void TNetworkSimplex::Run(TNetworkSimplexStats* stats) {
  struct TWriteBack {
    TNetworkSimplex& S;
    bool Done = false;
    ~TWriteBack() {
      if (!Done) S.WriteRanks();
    }
  } writeBack{*this};

  bool infeasible = false;
  FTreeOut.assign(static_cast<size_t>(NodeCount), {});
  FTreeIn.assign(static_cast<size_t>(NodeCount), {});
  for (int i = 0; i < NodeCount; ++i) {
    for (int q : InEdges(i)) {
      ++FInCount[static_cast<size_t>(i)];
      CutValue(q) = 0;
      if (!infeasible && Length(q) < FMinLength[static_cast<size_t>(q)]) infeasible = true;
    }
  }
  if (infeasible && !InitialRanks()) throw GraphLayoutError("Rank initialization failed");
  if (!BuildFeasibleTree()) throw GraphLayoutError("Unable to compute feasible tree");

  NoNegativeSlack = ListsMatch;
  Downwards = ListsMatch;
  for (int q : FOut.Edges) {
    if (Slack(q) < 0) NoNegativeSlack = false;
    const int minLength = FMinLength[static_cast<size_t>(q)];
    if (minLength < 0 || Rank(Head(q)) - Rank(Tail(q)) < minLength) Downwards = false;
  }

  FNodeAtLim.assign(static_cast<size_t>(NodeCount) + 2, 0);
  FOutChildren.assign(static_cast<size_t>(NodeCount), 0);
  FInChildren.assign(static_cast<size_t>(NodeCount), 0);
  FSearchStack.resize(static_cast<size_t>(NodeCount) + 1);
  FMatchedStack.resize(static_cast<size_t>(NodeCount) + 1);
  NumberSubtree(0, 0, false, 1, false);
  for (const TTreeArc& a : std::vector<TTreeArc>(TreeOutEdges(0))) ComputeCutValues(a.Other, a.Edge);
  for (const TTreeArc& a : std::vector<TTreeArc>(TreeInEdges(0))) ComputeCutValues(a.Other, a.Edge);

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

  for (size_t i = 0; i < FTreeEdges.size(); ++i) {
    const int e = FTreeEdges[i];
    if (CutValue(e) != 0) continue;
    const int f = FindEnteringEdge(e);
    if (f < 0) continue;
    const int delta = Slack(f);
    if (delta > 1) {
      if (Lim(Tail(e)) < Lim(Head(e))) {
        ShiftRanks(Tail(e), delta / 2);
      } else {
        ShiftRanks(Head(e), -(delta / 2));
      }
    }
  }
  NormalizeRanks();
  WriteRanks();
  writeBack.Done = true;
  CleanUp();
  if (stats) {
    stats->Pivots = pivots;
    stats->PivotCapReached = capped;
  }
}

bool TNetworkSimplex::InitialRanks() {
  std::deque<int> queue;
  for (int i = 0; i < NodeCount; ++i)
    if (FInCount[static_cast<size_t>(i)] == 0) queue.push_back(i);
  int taken = 0;
  while (!queue.empty()) {
    const int v = queue.front();
    queue.pop_front();
    ++taken;
    int rank = 0;
    for (int q : InEdges(v)) rank = std::max(rank, Rank(Tail(q)) + FMinLength[static_cast<size_t>(q)]);
    Rank(v) = rank;
    for (int q : OutEdges(v)) {
      const int h = Head(q);
      if (--FInCount[static_cast<size_t>(h)] <= 0) queue.push_back(h);
    }
  }
  return taken == NodeCount;
}

void TNetworkSimplex::AddTreeEdge(int q) {
  SetInTree(q, true);
  FTreeEdges.push_back(q);
  FTreeOut[static_cast<size_t>(Tail(q))].push_back({q, Head(q)});
  FTreeIn[static_cast<size_t>(Head(q))].push_back({q, Tail(q)});
}

TSugiyamaSubtree* TNetworkSimplex::SetRoot(TSugiyamaSubtree* s) {
  while (s->Parent && s->Parent != s) s = s->Parent;
  return s;
}

int TNetworkSimplex::GrowTightSubtree(int start, TSugiyamaSubtree* record) {
  int count = 1;
  FSubtree[static_cast<size_t>(start)] = record;
  DepthFirst(
      start, [&](int v, bool out) { return out ? OutEdges(v) : InEdges(v); },
      [&](int, std::optional<int>, int q, bool out) -> std::optional<int> {
        const int other = out ? Head(q) : Tail(q);
        if (InTree(q) || FSubtree[static_cast<size_t>(other)] != nullptr ||
            Length(q) != FMinLength[static_cast<size_t>(q)])
          return std::nullopt;
        AddTreeEdge(q);
        FSubtree[static_cast<size_t>(other)] = record;
        ++count;
        return other;
      },
      [] { return false; });
  return count;
}

bool TNetworkSimplex::BuildFeasibleTree() {
  // The records die with this function, and with them the links to them.
  std::vector<std::unique_ptr<TSugiyamaSubtree>> records;
  std::vector<TSugiyamaSubtree*> heap;
  const auto below = [](const TSugiyamaSubtree* a, const TSugiyamaSubtree* b) { return a->Size > b->Size; };
  for (int i = 0; i < NodeCount; ++i) {
    if (FSubtree[static_cast<size_t>(i)]) continue;
    records.push_back(std::make_unique<TSugiyamaSubtree>());
    TSugiyamaSubtree* record = records.back().get();
    record->Rep = i;
    record->Size = GrowTightSubtree(i, record);
    record->Parent = record;
    heap.push_back(record);
    std::push_heap(heap.begin(), heap.end(), below);
  }
  bool built = true;
  while (heap.size() >= 2) {
    std::pop_heap(heap.begin(), heap.end(), below);
    TSugiyamaSubtree* top = heap.back();
    heap.pop_back();
    TSugiyamaSubtree* t = SetRoot(top);
    t->Extracted = true;
    const int e = FindInterTreeEdge(t->Rep);
    if (e < 0) {
      built = false;
      break;
    }
    MergeSubtrees(e);
    std::make_heap(heap.begin(), heap.end(), below);
  }
  built = built && !heap.empty() && heap.front()->Size == NodeCount;
  std::fill(FSubtree.begin(), FSubtree.end(), nullptr);
  return built;
}

int TNetworkSimplex::FindInterTreeEdge(int start) {
  const TSugiyamaSubtree* root = SetRoot(FSubtree[static_cast<size_t>(start)]);
  int best = -1;
  DepthFirst(
      start, [&](int v, bool in) { return in ? InEdges(v) : OutEdges(v); },
      [&](int, std::optional<int> prev, int q, bool in) -> std::optional<int> {
        const int other = in ? Tail(q) : Head(q);
        if (InTree(q)) {
          if (other != prev) return other;
        } else if (SetRoot(FSubtree[static_cast<size_t>(other)]) != root && (best < 0 || Slack(q) < Slack(best))) {
          best = q;
        }
        return std::nullopt;
      },
      // A tight edge cannot be beaten: every search that follows would return it unchanged.
      [&] { return best >= 0 && Slack(best) == 0; });
  return best;
}

void TNetworkSimplex::MergeSubtrees(int e) {
  TSugiyamaSubtree* t0 = SetRoot(FSubtree[static_cast<size_t>(Tail(e))]);
  TSugiyamaSubtree* t1 = SetRoot(FSubtree[static_cast<size_t>(Head(e))]);
  LU_ASSERT_REPORT(t0 != t1, "st1 != st2", __LINE__, "Parent subtrees are the same, something went wrong");
  if (t0->Extracted) {
    ShiftTree(t0->Rep, Slack(e));
  } else {
    ShiftTree(t1->Rep, -Slack(e));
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
    Rank(v) += delta;
    for (const TTreeArc& a : TreeInEdges(v))
      if (a.Other != from) stack.push_back({a.Other, v});
    for (const TTreeArc& a : TreeOutEdges(v))
      if (a.Other != from) stack.push_back({a.Other, v});
  }
}

// Numbers the subtree below start in postorder. After a pivot (afterPivot, with FChangedLims
// holding the old Lim of the ends of the leaving and the entering edge) a child reached through
// its old parent edge whose old subtree holds none of those ends has the very same subtree as
// before: its numbers only move by the difference of its Low, one pass over its block of
// FNodeAtLim instead of a walk of its tree edges.
int TNetworkSimplex::NumberSubtree(int start, int parentEdge, bool hasParent, int low, bool afterPivot) {
  const int base = Low(start);
  if (afterPivot) FOldOrder.assign(FNodeAtLim.begin() + base, FNodeAtLim.begin() + Lim(start) + 1);
  std::vector<TNumberFrame>& stack = FNumberStack;
  stack.clear();
  const auto enter = [&](int v, int p, bool withParent, int lowValue) {
    if (withParent) {
      FParentEdge[static_cast<size_t>(v)] = p;
      FHasParent[static_cast<size_t>(v)] = 1;
    }
    const bool parentOut = HasParent(v) && Tail(ParentEdge(v)) == v;
    const bool parentIn = HasParent(v) && !parentOut;
    FOutChildren[static_cast<size_t>(v)] = static_cast<int>(TreeOutEdges(v).size()) - parentOut;
    FInChildren[static_cast<size_t>(v)] = static_cast<int>(TreeInEdges(v).size()) - parentIn;
    FLow[static_cast<size_t>(v)] = lowValue;
    stack.push_back({v, false, 0, lowValue});
  };
  const auto unchanged = [&](int child, int q) {
    if (!afterPivot || !HasParent(child) || ParentEdge(child) != q) return false;
    for (int lim : FChangedLims)
      if (Low(child) <= lim && lim <= Lim(child)) return false;
    return true;
  };
  enter(start, parentEdge, hasParent, low);
  int result = 0;
  while (!stack.empty()) {
    TNumberFrame& f = stack.back();
    const std::vector<TTreeArc>& list = f.In ? TreeInEdges(f.V) : TreeOutEdges(f.V);
    if (static_cast<size_t>(f.Pos) >= list.size()) {
      if (!f.In) {
        f.In = true;
        f.Pos = 0;
        continue;
      }
      FLim[static_cast<size_t>(f.V)] = f.Lim;
      FNodeAtLim[static_cast<size_t>(f.Lim)] = f.V;
      result = f.Lim + 1;
      stack.pop_back();
      if (!stack.empty()) stack.back().Lim = result;
      continue;
    }
    const TTreeArc& arc = list[static_cast<size_t>(f.Pos++)];
    const int q = arc.Edge;
    if (HasParent(f.V) && q == ParentEdge(f.V)) continue;
    const int child = arc.Other;
    if (unchanged(child, q)) {
      const int oldLow = Low(child);
      const int oldLim = Lim(child);
      const int delta = f.Lim - oldLow;
      if (delta != 0) {
        for (int lim = oldLow; lim <= oldLim; ++lim) {
          const int w = FOldOrder[static_cast<size_t>(lim - base)];
          FLow[static_cast<size_t>(w)] += delta;
          FLim[static_cast<size_t>(w)] += delta;
          FNodeAtLim[static_cast<size_t>(lim + delta)] = w;
        }
      }
      f.Lim = oldLim + delta + 1;
      continue;
    }
    enter(child, q, true, f.Lim);
  }
  return result;
}

int TNetworkSimplex::CutValueContribution(int q, int v, int direction) {
  const bool vIsTail = Tail(q) == v;
  const int other = vIsTail ? Head(q) : Tail(q);
  const bool outside = !InsideOf(v, other);
  const double weight = FWeight[static_cast<size_t>(q)];
  const double value = outside ? weight : (InTree(q) ? CutValue(q) : 0) - weight;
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
    const std::vector<TTreeArc>& list = f.In ? TreeInEdges(f.V) : TreeOutEdges(f.V);
    if (f.Pos < list.size()) {
      const TTreeArc& arc = list[f.Pos++];
      if (arc.Edge != f.P) stack.push_back({arc.Other, arc.Edge, false, 0});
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
    if (!(HasParent(w) && ParentEdge(w) == p)) {
      w = Head(p);
      direction = -1;
    }
    int cut = 0;
    for (int q : OutEdges(w)) cut += CutValueContribution(q, w, direction);
    for (int q : InEdges(w)) cut += CutValueContribution(q, w, direction);
    CutValue(p) = cut;
  }
}

int TNetworkSimplex::LeavingEdge() {
  constexpr int MaxCandidates = 100;
  const int size = static_cast<int>(FTreeEdges.size());
  const int start = LeaveSearchStart;
  int best = -1;
  int bestCut = 0;
  int candidates = 0;
  const auto scan = [&](int from, int to) {
    for (int pos = from; pos < to; ++pos) {
      const int q = FTreeEdges[static_cast<size_t>(pos)];
      const int cut = CutValue(q);
      if (cut >= 0) continue;
      ++candidates;
      if (best < 0 || cut < bestCut) {
        best = q;
        bestCut = cut;
      }
      if (candidates == MaxCandidates) {
        LeaveSearchStart = pos;
        return true;
      }
    }
    LeaveSearchStart = to;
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
  SearchLow = Low(v);
  SearchLim = Lim(v);
  BestEdge = -1;
  BestSlack = INT_MAX;
  if (inwards)
    SearchEnteringIn(v);
  else
    SearchEnteringOut(v);
  return BestEdge;
}

void TNetworkSimplex::SearchEntering(int start, bool outwards) {
  // Each node enters once, from its parent: the stack never holds more than every node.
  TSearchFrame* const stack = FSearchStack.data();
  size_t top = 0;
  stack[top++] = {start, false, 0};
  while (top > 0) {
    TSearchFrame& f = stack[top - 1];
    const int u = f.U;
    if (!f.TreePhase) {
      // The edges of u on the searched side, from the frame's position on: the candidates are
      // taken in list order, and a tree edge to a child suspends the scan until its subtree is done.
      const TAdjacency& adjacency = outwards ? FOut : FIn;
      const TArc* arc = adjacency.ArcsBegin(u) + f.Pos;
      const TArc* const last = adjacency.ArcsEnd(u);
      const int limU = Lim(u);
      bool descended = false;
      for (; arc < last; ++arc) {
        const int q = arc->Edge();
        const int other = arc->Other;
        const int limOther = Lim(other);
        if (InTree(q)) {
          if (limOther < limU) {
            f.Pos = static_cast<int>(arc + 1 - adjacency.ArcsBegin(u));
            stack[top++] = {other, false, 0};
            descended = true;
            break;
          }
        } else if (limOther < SearchLow || limOther > SearchLim) {
          // A listed edge that does not start (or end) at u has its slack taken from its own ends.
          const int slack = Slack(q);
          if (BestEdge < 0 || slack < BestSlack) {
            BestEdge = q;
            BestSlack = slack;
            // Only a negative slack could replace this edge now.
            if (BestSlack == 0 && NoNegativeSlack) return;
          }
        }
      }
      if (!descended) {
        f.TreePhase = true;
        f.Pos = 0;
      }
      continue;
    }
    const std::vector<TTreeArc>& list = outwards ? TreeInEdges(u) : TreeOutEdges(u);
    if (static_cast<size_t>(f.Pos) >= list.size() || BestSlack <= 0) {
      --top;
      continue;
    }
    const int other = list[static_cast<size_t>(f.Pos++)].Other;
    if (Lim(other) < Lim(u)) stack[top++] = {other, false, 0};
  }
}

void TNetworkSimplex::SearchEnteringMatched(int start, bool outwards) {
  const TAdjacency& adjacency = outwards ? FOut : FIn;
  const std::vector<int>& treeChildren = outwards ? FInChildren : FOutChildren;
  TMatchedFrame* const stack = FMatchedStack.data();
  size_t top = 0;
  const auto push = [&](int v, int parentEdge) {
    stack[top++] = {adjacency.ArcsBegin(v), adjacency.ArcsEnd(v), v, FRank[static_cast<size_t>(v)], parentEdge, -1};
  };
  push(start, HasParent(start) ? ParentEdge(start) : -1);
  while (top > 0) {
    TMatchedFrame& f = stack[top - 1];
    if (f.TreePos < 0) {
      bool descended = false;
      for (; f.Arc < f.Last; ++f.Arc) {
        const TArc arc = *f.Arc;
        if (arc.InTree()) {
          const int q = arc.Edge();
          if (q != f.ParentEdge) {
            ++f.Arc;
            push(arc.Other, q);
            descended = true;
            break;
          }
          continue;
        }
        const int limOther = Lim(arc.Other);
        if (limOther < SearchLow || limOther > SearchLim) {
          const int q = arc.Code;
          const int slack =
              std::abs(FRank[static_cast<size_t>(arc.Other)] - f.RankU) - FMinLength[static_cast<size_t>(q)];
          if (BestEdge < 0 || slack < BestSlack) {
            BestEdge = q;
            BestSlack = slack;
            // Only a negative slack could replace this edge now.
            if (BestSlack == 0 && NoNegativeSlack) return;
          }
        }
      }
      if (descended) continue;
      // Skips a tree list without children unread.
      if (treeChildren[static_cast<size_t>(f.U)] == 0) {
        --top;
        continue;
      }
      f.TreePos = 0;
    }
    const std::vector<TTreeArc>& list = outwards ? TreeInEdges(f.U) : TreeOutEdges(f.U);
    if (static_cast<size_t>(f.TreePos) >= list.size() || BestSlack <= 0) {
      --top;
      continue;
    }
    const TTreeArc& arc = list[static_cast<size_t>(f.TreePos++)];
    if (arc.Edge != f.ParentEdge) push(arc.Other, arc.Edge);
  }
}

// A node with a parent edge moves with its subtree, the block of its postorder numbers; the root
// moves alone.
void TNetworkSimplex::ShiftRanks(int start, int delta) {
  const int first = HasParent(start) ? Low(start) : Lim(start);
  const int last = Lim(start);
  for (int lim = first; lim <= last; ++lim) Rank(FNodeAtLim[static_cast<size_t>(lim)]) -= delta;
  if (!NoNegativeSlack || Downwards) return;
  for (int lim = first; lim <= last; ++lim) {
    const int v = FNodeAtLim[static_cast<size_t>(lim)];
    for (int q : OutEdges(v))
      if (Slack(q) < 0) NoNegativeSlack = false;
    for (int q : InEdges(v))
      if (Slack(q) < 0) NoNegativeSlack = false;
  }
}

int TNetworkSimplex::TreeUpdate(int v, int w, int c, int dir) {
  while (!InsideOf(v, w)) {
    const int p = ParentEdge(v);
    if ((dir == 1 && v == Tail(p)) || (dir == 0 && v == Head(p))) {
      CutValue(p) += c;
    } else {
      CutValue(p) -= c;
    }
    v = Lim(Head(p)) < Lim(Tail(p)) ? Tail(p) : Head(p);
  }
  return v;
}

void TNetworkSimplex::ExchangeTreeEdges(int e, int f) {
  const auto removeAll = [](std::vector<TTreeArc>& list, int q) {
    std::erase_if(list, [q](const TTreeArc& a) { return a.Edge == q; });
  };
  SetInTree(e, false);
  SetInTree(f, true);
  removeAll(FTreeIn[static_cast<size_t>(Head(e))], e);
  removeAll(FTreeOut[static_cast<size_t>(Tail(e))], e);
  FTreeIn[static_cast<size_t>(Head(f))].push_back({f, Tail(f)});
  FTreeOut[static_cast<size_t>(Tail(f))].push_back({f, Head(f)});
  // A tree edge is listed once: only edges outside the tree are ever added.
  const auto at = std::find(FTreeEdges.begin(), FTreeEdges.end(), e);
  if (at != FTreeEdges.end()) FTreeEdges.erase(at);
  FTreeEdges.push_back(f);
}

void TNetworkSimplex::UpdateTree(int e, int f) {
  const int delta = Slack(f);
  if (delta > 0) {
    const int t = Tail(e);
    const int h = Head(e);
    const auto treeDegree = [&](int v) { return TreeInEdges(v).size() + TreeOutEdges(v).size(); };
    if (treeDegree(t) == 1) {
      ShiftRanks(t, delta);
    } else if (treeDegree(h) == 1 || Lim(t) >= Lim(h)) {
      ShiftRanks(h, -delta);
    } else {
      ShiftRanks(t, delta);
    }
  }
  const int c = CutValue(e);
  const int a = TreeUpdate(Tail(f), Head(f), c, 1);
  const int b = TreeUpdate(Head(f), Tail(f), c, 0);
  if (a != b) throw GraphLayoutError("TreeUpdate failed, mismatched lca");
  CutValue(f) = -c;
  CutValue(e) = 0;
  FChangedLims.assign({Lim(Tail(e)), Lim(Head(e)), Lim(Tail(f)), Lim(Head(f))});
  ExchangeTreeEdges(e, f);
  NumberSubtree(a, ParentEdge(a), HasParent(a), Low(a), true);
}

void TNetworkSimplex::NormalizeRanks() {
  if (NodeCount == 0) return;
  const int lowest = *std::min_element(FRank.begin(), FRank.end());
  if (lowest == 0) return;
  for (int& r : FRank) r -= lowest;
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
