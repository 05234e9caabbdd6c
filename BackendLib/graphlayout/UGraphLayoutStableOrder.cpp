#include "UAssert.h"
#include "graphlayout/UGraphLayoutStable.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

int TailOf(TSugiyamaGraph& graph, int e) { return graph.Edge(e).Tail.Index; }
int HeadOf(TSugiyamaGraph& graph, int e) { return graph.Edge(e).Head.Index; }

std::string QuotedNumber(const char* before, int value, const char* after) {
  std::string text(before);
  text += std::to_string(value);
  text += after;
  return text;
}

void SaveOrder(TSugiyamaGraph& graph) {
  for (auto& node : graph.FNodeData) node.BestOrder = node.curOrder;
}

void RestoreOrder(TSugiyamaGraph& graph) {
  for (auto& node : graph.FNodeData) node.curOrder = node.BestOrder;
  for (auto& rank : graph.Ranking()) {
    rank.CrossingsValid = false;
    std::stable_sort(rank.nodes.begin(), rank.nodes.end(),
                     [&](int a, int b) { return NodeAt(graph, a).curOrder < NodeAt(graph, b).curOrder; });
  }
}

void InvalidateRank(TSugiyamaGraph& graph, int r) {
  auto& rank = graph.RankAt(r);
  rank.CrossingsValid = false;
  rank.TransposeCandidate = true;
}

// Which side of its backbone a chain node lies on, judged by the ends of its long edge.
enum TChainClass { ccLeft, ccMiddle, ccRight };

TChainClass ClassOf(TSugiyamaGraph& graph, int x, int origEdge) {
  double t = NodeAt(graph, TailOf(graph, origEdge)).MedianValue;
  double h = NodeAt(graph, HeadOf(graph, origEdge)).MedianValue;
  double m = NodeAt(graph, x).MedianValue;
  if (t == 0 && h == 0) return m > 0 ? ccRight : (m == 0 ? ccMiddle : ccLeft);
  if (t > 0 || h > 0) return (t < 0 || h < 0) ? ccMiddle : ccRight;
  return ccLeft;
}

}  // namespace

void AppendToRank(TSugiyamaGraph& graph, int node) {
  auto& data = NodeAt(graph, node);
  int r = data.Rank;
  LU_ASSERT_REPORT(r >= graph.minRank && r <= graph.maxRank, "rank >= SG->minRank && rank <= SG->maxRank", __LINE__,
                   QuotedNumber("Invalid rank: '", r, "'"));
  auto& rank = graph.RankAt(r);
  data.curOrder = static_cast<int>(rank.nodes.size());
  rank.nodes.push_back(node);
}

void InitialSortValues(TSugiyamaGraph& graph) {
  for (int u = 0; u < graph.NodeCount(); ++u) {
    auto& data = NodeAt(graph, u);
    if (data.Type != lntNode || data.SequenceId != -1) continue;
    double sum = 0;
    size_t count = 0;
    for (int q : graph.InEdges(TSugiyamaNode{u})) {
      double far = NodeAt(graph, TailOf(graph, graph.EdgeData(q).OrigIndex)).MedianValue;
      if (far != -2.0) sum += far;
      ++count;
    }
    for (int q : graph.OutEdges(TSugiyamaNode{u})) {
      double far = NodeAt(graph, HeadOf(graph, graph.EdgeData(q).OrigIndex)).MedianValue;
      if (far != -2.0) sum += far;
      ++count;
    }
    // A node without edges would divide 0 by 0; its key is 0 so that no comparison sees NaN.
    data.MedianValue = count == 0 ? 0.0 : sum / static_cast<double>(count);
  }
  for (int p = 0; p < graph.EdgeCount(); ++p) {
    const auto& edge = graph.EdgeData(p);
    if (!edge.IsChain || edge.IsSegment || edge.SequenceId != -1) continue;
    int tail = edge.e.Tail.Index;
    int head = edge.e.Head.Index;
    double t = NodeAt(graph, tail).MedianValue;
    double h = NodeAt(graph, head).MedianValue;
    double c;
    if (t == 0 && h == 0)
      c = NodeAt(graph, tail).Rank < NodeAt(graph, head).Rank ? -0.001 : 0.001;
    else
      c = std::abs(h) <= std::abs(t) ? t : h;
    int v = edge.FirstSegment.Head.Index;
    while (NodeAt(graph, v).Type != lntNode) {
      NodeAt(graph, v).MedianValue = c;
      const auto& out = graph.OutEdges(TSugiyamaNode{v});
      if (out.empty()) break;
      v = HeadOf(graph, out.front());
    }
  }
}

bool InitialOrderLess(TSugiyamaGraph& graph, int a, int b) {
  if (a == b) return false;
  const auto& na = NodeAt(graph, a);
  const auto& nb = NodeAt(graph, b);
  if (na.MedianValue != nb.MedianValue) return na.MedianValue < nb.MedianValue;
  bool realA = na.Type == lntNode;
  bool realB = nb.Type == lntNode;
  if (realA && realB) {
    LU_ASSERT_REPORT(na.SequenceId == -1 || nb.SequenceId == -1, "false", __LINE__,
                     "Two real nodes with same median value");
    return a < b;
  }
  if (realA != realB) return realB;
  const auto& outA = graph.OutEdges(TSugiyamaNode{a});
  const auto& outB = graph.OutEdges(TSugiyamaNode{b});
  if (outA.empty() || outB.empty()) return a < b;
  int oa = graph.EdgeData(outA.front()).OrigIndex;
  int ob = graph.EdgeData(outB.front()).OrigIndex;
  TChainClass ca = ClassOf(graph, a, oa);
  TChainClass cb = ClassOf(graph, b, ob);
  int sa = graph.Length(oa);
  int sb = graph.Length(ob);
  int wa = static_cast<int>(graph.EdgeData(oa).LabelValue);
  int wb = static_cast<int>(graph.EdgeData(ob).LabelValue);
  // Longer edges go further out; equal edges keep index order so that every run agrees.
  if (ca == ccLeft && cb == ccLeft) {
    if (sa != sb) return sa > sb;
    return wa != wb ? wa < wb : a < b;
  }
  if (ca == ccRight && cb == ccRight) {
    if (sa != sb) return sa < sb;
    return wa != wb ? wa > wb : a < b;
  }
  if (ca == ccRight && cb == ccMiddle) return false;
  if (ca == ccMiddle && cb == ccLeft) return false;
  return a < b;
}

void SortRank(TSugiyamaGraph& graph, int r) {
  auto& rank = graph.RankAt(r);
  // A merge sort stays within the array even where the comparison is not transitive.
  std::stable_sort(rank.nodes.begin(), rank.nodes.end(), [&](int a, int b) { return InitialOrderLess(graph, a, b); });
  rank.CrossingsValid = false;
  for (size_t i = 0; i < rank.nodes.size(); ++i) NodeAt(graph, rank.nodes[i]).curOrder = static_cast<int>(i);
}

void BuildInitialOrder(TSugiyamaGraph& graph, const TLayoutGraph* component, const TLayoutGraph* complete) {
  LU_ASSERT_REPORT(complete != nullptr, "CompleteGraph", __LINE__, "");
  LU_ASSERT_REPORT(component != nullptr, "SubGraph", __LINE__, "");
  LU_ASSERT_REPORT(!component->OrigToSugiNodes.empty(), "SubGraph->OrigToSugiNodes.size() > 0", __LINE__, "");

  graph.FRanking.clear();
  for (int r = 0; r <= graph.maxRank; ++r) graph.AddRank();
  LU_ASSERT_REPORT(static_cast<int64_t>(graph.Ranking().size()) == static_cast<int64_t>(graph.maxRank) + 1,
                   "SG->Ranking().size() == SG->maxRank + 1", __LINE__, "");

  const int nodeCount = graph.NodeCount();
  for (int v = 0; v < nodeCount; ++v) {
    const auto& data = NodeAt(graph, v);
    if (data.SequenceId == -1) continue;
    AppendToRank(graph, v);
    if (data.Type == lntNode) graph.RankAt(data.Rank).RankGroup = data.RankGroup;
  }

  const auto& rankOrders = complete->Constraints.FIntMapList;
  const int groups = static_cast<int>(complete->ConstraintRanks.size());
  auto grouped = [&](const TSugiyamaRank& rank) {
    return rank.RankGroup >= 0 && rank.RankGroup < groups && rank.RankGroup < static_cast<int>(rankOrders.size());
  };

  for (auto& rank : graph.Ranking()) {
    if (!grouped(rank)) continue;
    const auto& orders = rankOrders[rank.RankGroup];
    std::erase_if(rank.nodes, [&](int v) {
      auto& data = NodeAt(graph, v);
      if (orders.count(data.SequenceId)) return false;
      data.SequenceId = -1;
      return true;
    });
  }

  for (auto& rank : graph.Ranking()) {
    if (!grouped(rank)) continue;
    const auto& orders = rankOrders[rank.RankGroup];
    // Equal orders keep index order, so that every run builds the same backbone.
    std::stable_sort(rank.nodes.begin(), rank.nodes.end(), [&](int a, int b) {
      return orders.at(NodeAt(graph, a).SequenceId) < orders.at(NodeAt(graph, b).SequenceId);
    });
    int backbone = -1;
    for (size_t k = 0; k < rank.nodes.size(); ++k) {
      if (backbone == -1 || NodeAt(graph, rank.nodes[k]).SequenceId < NodeAt(graph, rank.nodes[backbone]).SequenceId)
        backbone = static_cast<int>(k);
    }
    LU_ASSERT_REPORT(backbone != -1, "backBoneIndex != -1", __LINE__, "");
    const int n = static_cast<int>(rank.nodes.size());
    for (int k = 0; k < n; ++k) {
      auto& data = NodeAt(graph, rank.nodes[k]);
      if (k < backbone) {
        data.MedianValue = static_cast<double>(k + 1) / static_cast<double>(backbone + 1) - 1.0;
      } else if (k == backbone) {
        data.MedianValue = 0.0;
        data.IsBackbone = true;
      } else {
        data.MedianValue = static_cast<double>(k - backbone) / static_cast<double>(n - backbone);
      }
    }
  }

  // Walks along the first in-edge (or out-edge) to the nearest node with a key; a walk that
  // runs out of edges first finds nothing.
  auto walk = [&](int v, bool upwards) -> std::optional<double> {
    for (int steps = 0; steps <= nodeCount; ++steps) {
      const auto& data = NodeAt(graph, v);
      if (data.MedianValue != -2.0) return data.MedianValue;
      const auto& list = upwards ? graph.InEdges(TSugiyamaNode{v}) : graph.OutEdges(TSugiyamaNode{v});
      if (list.empty()) return std::nullopt;
      v = upwards ? TailOf(graph, list.front()) : HeadOf(graph, list.front());
    }
    return std::nullopt;
  };
  for (auto& rank : graph.Ranking()) {
    if (rank.RankGroup != -1) continue;
    for (int v : rank.nodes) {
      std::optional<double> up = walk(v, true);
      std::optional<double> down = walk(v, false);
      if (!up && !down) continue;
      double value;
      if (up && (!down || std::abs(*up) > std::abs(*down)))
        value = *up;
      else
        value = *down;
      NodeAt(graph, v).MedianValue = value;
    }
  }

  for (int v = 0; v < nodeCount; ++v)
    if (NodeAt(graph, v).SequenceId == -1) AppendToRank(graph, v);

  InitialSortValues(graph);
  for (int r = 0; r < static_cast<int>(graph.Ranking().size()); ++r) SortRank(graph, r);
}

TCrossingCount RankCrossings(TSugiyamaGraph& graph, int r) {
  const int next = r + 1;
  const int n = static_cast<int>(graph.RankAt(next).nodes.size());
  thread_local std::vector<TCrossingCount> c;
  c.assign(static_cast<size_t>(n) + 1, 0);
  int m = 0;
  TCrossingCount result = 0;
  // The head's position on the next rank, or -1 for an edge that ends elsewhere. Edge and node
  // indexes come from the graph's own lists.
  auto headOrder = [&](int q) {
    const auto& data = graph.FNodeData[static_cast<size_t>(graph.FEdgeData[static_cast<size_t>(q)].e.Head.Index)];
    if (data.Rank == next && data.curOrder >= 0 && data.curOrder < n) return data.curOrder;
#ifndef NDEBUG
    lu::ReportAssertionFailureNoThrow("head of an edge on the next rank", QuotedNumber("Edge skipped on rank ", r, ""));
#endif
    return -1;
  };
  for (int u : graph.RankAt(r).nodes) {
    const auto& out = graph.OutEdges(TSugiyamaNode{u});
    if (m > 0) {
      for (int q : out) {
        const int j = headOrder(q);
        if (j < 0) continue;
        const TCrossingCount w = static_cast<int>(graph.FEdgeData[static_cast<size_t>(q)].Weight);
        for (int k = j + 1; k <= m; ++k) result += std::min(w, c[static_cast<size_t>(k)]);
      }
    }
    for (int q : out) {
      const int j = headOrder(q);
      if (j < 0) continue;
      c[static_cast<size_t>(j)] += static_cast<int>(graph.FEdgeData[static_cast<size_t>(q)].Weight);
      m = std::max(m, j);
    }
  }
  return result;
}

TCrossingCount TotalCrossings(TSugiyamaGraph& graph) {
  TCrossingCount total = 0;
  const int ranks = static_cast<int>(graph.Ranking().size());
  for (int r = 0; r + 1 < ranks; ++r) {
    auto& rank = graph.RankAt(r);
    if (!rank.CrossingsValid) {
      const TCrossingCount crossings = RankCrossings(graph, r);
      auto& same = graph.RankAt(r);
      same.Crossings = crossings;
      same.CrossingsValid = true;
    }
    total += graph.RankAt(r).Crossings;
  }
  return total;
}

namespace {

struct TBothWays {
  TCrossingCount LeftFirst = 0;
  TCrossingCount RightFirst = 0;
};

// A far end of an edge: its position on the neighbouring rank and the edge's truncated weight.
struct TEnd {
  int Order;
  int Weight;
};

// The far ends of v's edges on one side, in the order of its edge list. Node indexes come from
// the graph's own lists, so the records are read directly.
void GatherEnds(const TSugiyamaGraph& graph, int v, bool in, std::vector<TEnd>& ends) {
  ends.clear();
  for (int e : in ? graph.InEdges(TSugiyamaNode{v}) : graph.OutEdges(TSugiyamaNode{v})) {
    const auto& data = graph.FEdgeData[static_cast<size_t>(e)];
    const int far = in ? data.e.Tail.Index : data.e.Head.Index;
    ends.push_back({graph.FNodeData[static_cast<size_t>(far)].curOrder, static_cast<int>(data.Weight)});
  }
}

// Crossings among the edges of v (ends a) and w (ends b) on one side, with v left of w
// (LeftFirst) and with w left of v (RightFirst): each pair whose far ends stand the other way
// round counts the smaller truncated weight.
TBothWays CountPairs(const std::vector<TEnd>& a, const std::vector<TEnd>& b) {
  TBothWays result;
  for (const TEnd& eb : b) {
    for (const TEnd& ea : a) {
      if (ea.Order > eb.Order)
        result.LeftFirst += std::min(eb.Weight, ea.Weight);
      else if (ea.Order < eb.Order)
        result.RightFirst += std::min(eb.Weight, ea.Weight);
    }
  }
  return result;
}

TBothWays PairCrossings(const TSugiyamaGraph& graph, int v, int w, bool in) {
  thread_local std::vector<TEnd> a;
  thread_local std::vector<TEnd> b;
  GatherEnds(graph, v, in, a);
  GatherEnds(graph, w, in, b);
  return CountPairs(a, b);
}

// The counts of one ordering run: a pair's counts on one side hold while the rank on that side
// has not changed since they were taken (they depend on the far ends' order only). Pair counts
// are kept per left node of a pair.
struct TPairCache {
  // The far nodes and weights do not change while the cache lives (ordering moves nodes within
  // their ranks only), so they are gathered once, every node's in one block of a flat array, and
  // a count reads the far nodes' positions from Order.
  struct TSide {
    std::vector<int> Start;
    // A far end by its node, with the edge's truncated weight.
    struct TFar {
      int Node;
      int Weight;
    };
    std::vector<TFar> Far;
    void Gather(const TSugiyamaGraph& graph, bool in) {
      Start.assign(1, 0);
      Far.clear();
      for (int v = 0; v < graph.NodeCount(); ++v) {
        for (int e : in ? graph.InEdges(TSugiyamaNode{v}) : graph.OutEdges(TSugiyamaNode{v})) {
          const auto& data = graph.FEdgeData[static_cast<size_t>(e)];
          Far.push_back({in ? data.e.Tail.Index : data.e.Head.Index, static_cast<int>(data.Weight)});
        }
        Start.push_back(static_cast<int>(Far.size()));
      }
    }
  };
  struct TEntry {
    int Right = -1;
    int64_t InStamp = -1;
    int64_t OutStamp = -1;
    TBothWays In;
    TBothWays Out;
  };
  std::vector<TEntry> Entries;
  TSide InSide;
  TSide OutSide;
  // Per rank: the number of its last change.
  std::vector<int64_t> Stamps;
  int64_t Changes = 0;
  // Every node's curOrder, kept compact for the counts: whoever moves a node says so (Place,
  // or Sync after moving many).
  std::vector<int> Order;
  // What the exchange rule reads of every node; ordering never changes it.
  std::vector<int> Sequence;
  std::vector<char> Backbone;
  explicit TPairCache(const TSugiyamaGraph& graph)
      : Entries(static_cast<size_t>(graph.NodeCount())), Stamps(graph.Ranking().size(), 0) {
    Sync(graph);
    InSide.Gather(graph, true);
    OutSide.Gather(graph, false);
    for (const TSugiyamaNodeData& node : graph.FNodeData) {
      Sequence.push_back(node.SequenceId);
      Backbone.push_back(node.IsBackbone);
    }
  }
  // ExchangeAllowed on a rank of a group.
  bool GroupedExchangeAllowed(const TSugiyamaGraph& graph, int v, int w) const {
    const size_t a = static_cast<size_t>(v);
    const size_t b = static_cast<size_t>(w);
    if (graph.ConstrainEdges && (Backbone[a] || Backbone[b])) return false;
    return Sequence[a] == -1 || Sequence[b] == -1 || Sequence[a] == Sequence[b];
  }
  void Changed(int r) { Stamps[static_cast<size_t>(r)] = ++Changes; }
  void Place(int v, int order) { Order[static_cast<size_t>(v)] = order; }
  void Sync(const TSugiyamaGraph& graph) {
    Order.resize(graph.FNodeData.size());
    for (size_t v = 0; v < Order.size(); ++v) Order[v] = graph.FNodeData[v].curOrder;
  }
  // CountPairs over the current positions of the far ends of v and w on one side.
  TBothWays Count(int v, int w, bool in) const {
    const TSide& side = in ? InSide : OutSide;
    const TSide::TFar* const far = side.Far.data();
    const int* const order = Order.data();
    const TSide::TFar* const a = far + side.Start[static_cast<size_t>(v)];
    const TSide::TFar* const aEnd = far + side.Start[static_cast<size_t>(v) + 1];
    const TSide::TFar* const b = far + side.Start[static_cast<size_t>(w)];
    const TSide::TFar* const bEnd = far + side.Start[static_cast<size_t>(w) + 1];
    TBothWays result;
    for (const TSide::TFar* eb = b; eb < bEnd; ++eb) {
      const int orderB = order[eb->Node];
      for (const TSide::TFar* ea = a; ea < aEnd; ++ea) {
        const int orderA = order[ea->Node];
        if (orderA > orderB)
          result.LeftFirst += std::min(eb->Weight, ea->Weight);
        else if (orderA < orderB)
          result.RightFirst += std::min(eb->Weight, ea->Weight);
      }
    }
    return result;
  }

};

}  // namespace

TCrossingCount InCrossings(TSugiyamaGraph& graph, int v, int w) { return PairCrossings(graph, v, w, true).LeftFirst; }

TCrossingCount OutCrossings(TSugiyamaGraph& graph, int v, int w) { return PairCrossings(graph, v, w, false).LeftFirst; }

void ComputeMedians(TSugiyamaGraph& graph, int r, int adjacentRank) {
  thread_local std::vector<int> positions;
  // Edge and node indexes come from the graph's own lists.
  auto farOrder = [&](int q, bool head) {
    const auto& edge = graph.FEdgeData[static_cast<size_t>(q)].e;
    return graph.FNodeData[static_cast<size_t>(head ? edge.Head.Index : edge.Tail.Index)].curOrder;
  };
  for (int u : graph.RankAt(r).nodes) {
    positions.clear();
    if (r < adjacentRank) {
      for (int q : graph.OutEdges(TSugiyamaNode{u}))
        if (graph.FEdgeData[static_cast<size_t>(q)].Weight > 0) positions.push_back(farOrder(q, true));
    } else {
      for (int q : graph.InEdges(TSugiyamaNode{u}))
        if (graph.FEdgeData[static_cast<size_t>(q)].Weight > 0) positions.push_back(farOrder(q, false));
    }
    auto& data = NodeAt(graph, u);
    const size_t n = positions.size();
    int median;
    if (n == 0) {
      data.MedianValue = data.SequenceId != -1 ? data.curOrder : -1.0;
      continue;
    } else if (n == 1) {
      median = positions[0];
    } else if (n == 2) {
      median = (positions[0] + positions[1]) / 2;
    } else {
      std::sort(positions.begin(), positions.end());
      if (n % 2 == 1) {
        median = positions[n / 2];
      } else {
        const size_t right = n / 2;
        const size_t left = right - 1;
        int spanRight = positions[n - 1] - positions[right];
        int spanLeft = positions[left] - positions[0];
        if (spanLeft == spanRight)
          median = (positions[left] + positions[right]) / 2;
        else
          median = (positions[left] * spanRight + positions[right] * spanLeft) / (spanLeft + spanRight);
      }
    }
    data.MedianValue = median;
  }
}

namespace {

// A node of a rank being reordered, with what the exchange rule and the median order read.
struct TReorderEntry {
  int Node;
  int Key;
  bool Movable;
  int SequenceId;
  bool IsBackbone;
};

// The exchange passes over the movable nodes, run on a copy of the rank: each pass carries a
// node right past the next movable node with a smaller key (or an equal one when reverse); a
// node that may not be exchanged with one up to the next movable node stops the carry there.
bool ExchangePasses(std::vector<TReorderEntry>& entries, bool reverse, bool grouped, bool constrainEdges) {
  const int n = static_cast<int>(entries.size());
  auto allowed = [&](const TReorderEntry& a, const TReorderEntry& b) {
    if (!grouped) return true;
    if (constrainEdges && (a.IsBackbone || b.IsBackbone)) return false;
    return a.SequenceId == -1 || b.SequenceId == -1 || a.SequenceId == b.SequenceId;
  };
  int end = n;
  bool changed = false;
  for (int repetition = 0; repetition < n; ++repetition) {
    int l = 0;
    bool repetitionEnds = false;
    bool exchanged = false;
    while (l < end && !repetitionEnds) {
      if (!entries[static_cast<size_t>(l)].Movable) {
        ++l;
        continue;
      }
      int k = l + 1;
      bool blocked = false;
      for (;; ++k) {
        if (k >= end) {
          repetitionEnds = true;
          break;
        }
        if (!allowed(entries[static_cast<size_t>(l)], entries[static_cast<size_t>(k)])) {
          blocked = true;
          break;
        }
        if (entries[static_cast<size_t>(k)].Movable) break;
      }
      if (repetitionEnds) break;
      if (blocked) {
        l = k;
        continue;
      }
      const int p1 = entries[static_cast<size_t>(l)].Key;
      const int p2 = entries[static_cast<size_t>(k)].Key;
      if (p2 < p1 || (p1 == p2 && reverse)) {
        std::swap(entries[static_cast<size_t>(l)], entries[static_cast<size_t>(k)]);
        changed = true;
        exchanged = true;
      }
      l = k;
    }
    // A repetition without an exchange leaves the rank as it was, so every later one (over the
    // same or a shorter part) would repeat it.
    if (!exchanged) break;
    if (!reverse) --end;
  }
  return changed;
}

// Without exchange limits the passes are a bubble sort of the movable nodes by key, stable
// unless reverse exchanges equal keys; a stable sort gives the same order where no such tie
// exists. Returns false, leaving entries as they were, where the passes must run instead.
bool SortMovable(std::vector<TReorderEntry>& entries, bool reverse, bool& changed) {
  thread_local std::vector<TReorderEntry> movable;
  movable.clear();
  for (const auto& entry : entries)
    if (entry.Movable) movable.push_back(entry);
  auto byKey = [](const TReorderEntry& a, const TReorderEntry& b) { return a.Key < b.Key; };
  // Every stable sort gives the same order; short ranks, the usual ones, sort in place without
  // the merge sort's buffer.
  if (movable.size() <= 32) {
    for (size_t i = 1; i < movable.size(); ++i) {
      const TReorderEntry entry = movable[i];
      size_t j = i;
      for (; j > 0 && byKey(entry, movable[j - 1]); --j) movable[j] = movable[j - 1];
      movable[j] = entry;
    }
  } else {
    std::stable_sort(movable.begin(), movable.end(), byKey);
  }
  if (reverse)
    for (size_t i = 1; i < movable.size(); ++i)
      if (movable[i - 1].Key == movable[i].Key) return false;
  changed = false;
  size_t next = 0;
  for (auto& entry : entries) {
    if (!entry.Movable) continue;
    if (entry.Node != movable[next].Node) changed = true;
    entry = movable[next++];
  }
  return true;
}

}  // namespace

namespace {

void ReorderRankCached(TSugiyamaGraph& graph, int r, bool reverse, TPairCache* cache) {
  auto& rank = graph.RankAt(r);
  auto& nodes = rank.nodes;
  thread_local std::vector<TReorderEntry> entries;
  entries.resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    const int v = nodes[i];
    const auto& data = graph.FNodeData[static_cast<size_t>(v)];
    // Only a key below 0 holds a node in place.
    const bool movable = !(data.MedianValue < 0);
    TReorderEntry& entry = entries[i];
    entry.Node = v;
    entry.Key = movable ? static_cast<int>(data.MedianValue) : 0;
    entry.Movable = movable;
    entry.SequenceId = data.SequenceId;
    entry.IsBackbone = data.IsBackbone;
  }
  const bool grouped = rank.RankGroup != -1;
  bool changed = false;
  if (grouped || !SortMovable(entries, reverse, changed))
    changed = ExchangePasses(entries, reverse, grouped, graph.ConstrainEdges);
  if (!changed) return;
  for (size_t i = 0; i < entries.size(); ++i) {
    nodes[i] = entries[i].Node;
    graph.FNodeData[static_cast<size_t>(entries[i].Node)].curOrder = static_cast<int>(i);
    if (cache) cache->Place(entries[i].Node, static_cast<int>(i));
  }
  if (cache) cache->Changed(r);
  rank.CrossingsValid = false;
  if (r > graph.minRank) graph.RankAt(r - 1).CrossingsValid = false;
}

}  // namespace

void ReorderRank(TSugiyamaGraph& graph, int r, bool reverse) { ReorderRankCached(graph, r, reverse, nullptr); }

bool ExchangeAllowed(TSugiyamaGraph& graph, int r, int v, int w) {
  if (graph.RankAt(r).RankGroup == -1) return true;
  const auto& a = NodeAt(graph, v);
  const auto& b = NodeAt(graph, w);
  if (graph.ConstrainEdges && (a.IsBackbone || b.IsBackbone)) return false;
  return a.SequenceId == -1 || b.SequenceId == -1 || a.SequenceId == b.SequenceId;
}

void ExchangeNodes(TSugiyamaGraph& graph, int v, int w) {
  auto& a = NodeAt(graph, v);
  auto& b = NodeAt(graph, w);
  if (a.Rank != b.Rank) {
    std::string message = QuotedNumber("Exchange: Rank '", a.Rank, "' and '");
    message += std::to_string(b.Rank);
    message += "' are not the same!";
    lu::ReportAssertionFailure("rank2 == rank", __FILE__, __LINE__, message);
  }
  if (a.curOrder == b.curOrder) {
    std::string message = QuotedNumber("Invalid exchange of nodes: '", a.curOrder, "' and '");
    message += std::to_string(b.curOrder);
    message += "'";
    lu::ReportAssertionFailure("orderV != orderW", __FILE__, __LINE__, message);
  }
  auto& nodes = graph.RankAt(a.Rank).nodes;
  std::swap(nodes[a.curOrder], nodes[b.curOrder]);
  std::swap(a.curOrder, b.curOrder);
}

namespace {

TCrossingCount TransposeRankCached(TSugiyamaGraph& graph, bool reverse, int r, TPairCache* cache) {
  graph.RankAt(r).TransposeCandidate = false;
  const int n = static_cast<int>(graph.RankAt(r).nodes.size());
  if (n < 2) return 0;
  TCrossingCount result = 0;
  const bool grouped = graph.RankAt(r).RankGroup != -1;
  const auto& nodes = graph.RankAt(r).nodes;
  for (int i = 0; i + 1 < n; ++i) {
    int v = nodes[static_cast<size_t>(i)];
    int w = nodes[static_cast<size_t>(i) + 1];
    if (grouped && !(cache ? cache->GroupedExchangeAllowed(graph, v, w) : ExchangeAllowed(graph, r, v, w))) continue;
    // The cache's compact copy of the orders answers without touching the node records.
    const bool ordered = cache ? cache->Order[static_cast<size_t>(v)] < cache->Order[static_cast<size_t>(w)]
                               : graph.FNodeData[static_cast<size_t>(v)].curOrder <
                                     graph.FNodeData[static_cast<size_t>(w)].curOrder;
    LU_ASSERT_REPORT(ordered, "SG->NodeData(v)->curOrder < SG->NodeData(w)->curOrder", __LINE__,
                     QuotedNumber("Node order is invalid on rank: ", r, ""));
    TPairCache::TEntry* entry = nullptr;
    if (cache) {
      entry = &cache->Entries[static_cast<size_t>(v)];
      if (entry->Right != w) {
        *entry = TPairCache::TEntry{};
        entry->Right = w;
      }
    }
    auto side = [&](bool in) {
      if (!entry) return PairCrossings(graph, v, w, in);
      const int64_t stamp = cache->Stamps[static_cast<size_t>(in ? r - 1 : r + 1)];
      int64_t& taken = in ? entry->InStamp : entry->OutStamp;
      TBothWays& counts = in ? entry->In : entry->Out;
      if (taken != stamp) {
        counts = cache->Count(v, w, in);
        taken = stamp;
      }
      return counts;
    };
    TCrossingCount c0 = 0;
    TCrossingCount c1 = 0;
    if (r > 0) {
      const TBothWays in = side(true);
      c0 = in.LeftFirst;
      c1 = in.RightFirst;
    }
    if (r < graph.maxRank) {
      const TBothWays out = side(false);
      c0 += out.LeftFirst;
      c1 += out.RightFirst;
    }
    if (c1 < c0 || (c0 > 0 && c0 == c1 && reverse)) {
      ExchangeNodes(graph, v, w);
      if (cache) {
        cache->Place(v, graph.FNodeData[static_cast<size_t>(v)].curOrder);
        cache->Place(w, graph.FNodeData[static_cast<size_t>(w)].curOrder);
        cache->Changed(r);
      }
      result += c0 - c1;
      InvalidateRank(graph, r);
      if (r > graph.minRank) InvalidateRank(graph, r - 1);
      if (r < graph.maxRank) InvalidateRank(graph, r + 1);
    }
  }
  return result;
}

}  // namespace

TCrossingCount TransposeRank(TSugiyamaGraph& graph, bool reverse, int r) {
  return TransposeRankCached(graph, reverse, r, nullptr);
}

namespace {

void TransposeCached(TSugiyamaGraph& graph, bool reverse, TPairCache& cache) {
  for (auto& rank : graph.Ranking()) rank.TransposeCandidate = true;
  double maxTransposes = 0;
  for (int r = graph.minRank; r <= graph.maxRank; ++r) {
    double size = static_cast<double>(graph.RankAt(r).nodes.size());
    maxTransposes = std::trunc(maxTransposes + size * size);
  }
  int64_t loopCount = 0;
  for (;;) {
    LU_ASSERT_REPORT(static_cast<double>(loopCount++) <= maxTransposes, "LoopCount++ <= MaxTransposes", __LINE__, "");
    if (graph.minRank > graph.maxRank) return;
    TCrossingCount sum = 0;
    for (int r = graph.minRank; r <= graph.maxRank; ++r)
      if (graph.RankAt(r).TransposeCandidate) sum += TransposeRankCached(graph, reverse, r, &cache);
    if (sum <= 0) return;
  }
}

}  // namespace

void Transpose(TSugiyamaGraph& graph, bool reverse) {
  TPairCache cache(graph);
  TransposeCached(graph, reverse, cache);
}

void OrderNodes(TSugiyamaGraph& graph, const TLayoutGraph* component, const TLayoutGraph* complete) {
  LU_ASSERT_REPORT(complete != nullptr, "CompleteGraph", __LINE__, "");
  BuildInitialOrder(graph, component, complete);
  TPairCache cache(graph);
  TCrossingCount best = TotalCrossings(graph);
  SaveOrder(graph);
  TCrossingCount cur = best;
  if (graph.MaxOrderIterations > 0) {
    int stale = 0;
    for (int p = 0;; ++p) {
      ++stale;
      if (stale >= graph.MaxOrderStale || cur == 0) break;
      const bool reverse = (p % 4) < 2;
      if (graph.MedianSweeps) {
        if (p % 2 == 1) {
          for (int r = graph.maxRank - 1; r >= graph.minRank; --r) {
            ComputeMedians(graph, r, r + 1);
            ReorderRankCached(graph, r, reverse, &cache);
          }
        } else {
          for (int r = graph.minRank + 1; r <= graph.maxRank; ++r) {
            ComputeMedians(graph, r, r - 1);
            ReorderRankCached(graph, r, reverse, &cache);
          }
        }
      }
      TransposeCached(graph, !reverse, cache);
      cur = TotalCrossings(graph);
      if (cur <= best) {
        SaveOrder(graph);
        if (static_cast<double>(cur) < 0.995 * static_cast<double>(best)) stale = 0;
        best = cur;
      }
      if (p + 1 >= graph.MaxOrderIterations) break;
    }
    if (best < cur) {
      RestoreOrder(graph);
      cache.Sync(graph);
      for (int r = 0; r < static_cast<int>(graph.Ranking().size()); ++r) cache.Changed(r);
    }
  }
  if (best > 0) {
    TransposeCached(graph, false, cache);
    TotalCrossings(graph);
  }
}

}  // namespace DudizezAzevoz
