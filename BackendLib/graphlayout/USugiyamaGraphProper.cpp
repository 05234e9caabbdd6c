/*
 * Prepares the working graph in two passes. The first takes self-loops out and turns reversed
 * edges round, by a flipped copy or by merging them into the opposite edge; the second needs ranks
 * on the edge ends and cuts long edges into chains of virtual nodes. Both hold new edges in a
 * pending list until their walk is over. Replaced edges are detached and leave EdgeIndex, but
 * their records keep their index, so Partner and OrigIndex stay usable links. The second pass
 * relies on the TwoWay and Partner marks of the first.
 */
#include "graphlayout/USugiyamaGraph.h"

#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using TPendingEdges = std::vector<std::pair<TSugiyamaEdge, TSugiyamaEdgeData>>;

void Detach(TSugiyamaGraph& graph, int k) {
  const TSugiyamaEdge e = graph.Edge(k);
  graph.RemoveInEdge(e.Head, k);
  graph.RemoveOutEdge(e.Tail, k);
}

// With forPartner the segment stands for the hidden edge of a two-way pair: it takes that edge's
// index and weight, and counts as a reversal copy since the chain follows k, against the hidden
// edge's own direction.
void MakeSegment(TSugiyamaGraph& graph, int k, TSugiyamaEdge pair, bool forPartner, TPendingEdges& pending) {
  const TSugiyamaEdgeData& edge = graph.EdgeData(k);
  TSugiyamaEdgeData segment;
  segment.IsSegment = true;
  segment.MinLength = 1;
  segment.ReversalCopy = forPartner ? true : edge.ReversalCopy;
  const int o = forPartner ? edge.Partner : k;
  segment.OrigIndex = o;
  segment.Weight = graph.EdgeData(o).Weight;
  pending.emplace_back(pair, std::move(segment));
}

// Walks from the tail's rank to the head's, upwards or downwards, with one virtual node on each
// rank between: ranks 1 and 4 give nodes on 2 and 3 and three segments. The ends must lie on
// different ranks, or r would not meet b.
void SplitEdge(TSugiyamaGraph& graph, int k, bool forPartner, TPendingEdges& pending) {
  const TSugiyamaEdge e = graph.Edge(k);
  const int a = graph.RankOf(e.Tail);
  const int b = graph.RankOf(e.Head);
  const int step = b < a ? -1 : 1;
  graph.EdgeData(k).IsChain = true;
  const int owner = forPartner ? graph.EdgeData(k).Partner : k;
  TSugiyamaNode prev = e.Tail;
  bool first = true;
  for (int r = a + step;; r += step) {
    if (r == b) {
      MakeSegment(graph, k, {prev, e.Head}, forPartner, pending);
      break;
    }
    // FNodes and the node records must have equal length here, since AddNode accepts only the next
    // index.
    const TSugiyamaNode v{static_cast<int>(graph.FNodes.size())};
    graph.FNodes.push_back(v.Index);
    graph.NewInEdgeList(v);
    graph.NewOutEdgeList(v);
    TSugiyamaNodeData node;
    node.Rank = r;
    node.Type = lntVirtual;
    node.MedianValue = -2.0;
    node.RightWidth = 4.5;
    node.LeftWidth = 4.5;
    node.SequenceId = graph.EdgeData(owner).SequenceId;
    node.RankGroup = -1;
    graph.AddNode(v, std::move(node));
    MakeSegment(graph, k, {prev, v}, forPartner, pending);
    if (first) graph.EdgeData(owner).FirstSegment = {prev, v};
    first = false;
    prev = v;
  }
}

}  // namespace

void ReverseEdges(TSugiyamaGraph& graph) {
  std::vector<int> removed;
  TPendingEdges copies;
  const int edges = graph.EdgeCount();
  for (int k = 0; k < edges; ++k) {
    const TSugiyamaEdge e = graph.Edge(k);
    const TSugiyamaEdge opposite{e.Head, e.Tail};
    if (e.Tail == e.Head) {
      graph.NodeData(e.Tail).HasSelfLoop = true;
      graph.EdgeIndex.erase(e);
      Detach(graph, k);
      removed.push_back(k);
    } else if (!graph.EdgeData(k).Reversed) {
      continue;
    } else if (const auto it = graph.EdgeIndex.find(opposite); it != graph.EdgeIndex.end()) {
      graph.EdgeData(it->second).Partner = k;
      graph.EdgeData(k).Partner = it->second;
      graph.EdgeIndex.erase(e);
      Detach(graph, k);
      removed.push_back(k);
    } else {
      TSugiyamaEdgeData copy = graph.EdgeData(k);
      copy.Reversed = false;
      copy.ReversalCopy = true;
      copy.Partner = k;
      copies.emplace_back(opposite, std::move(copy));
      graph.EdgeIndex.erase(e);
      Detach(graph, k);
    }
  }
  for (auto& [pair, copy] : copies) {
    const int partner = copy.Partner;
    const int c = graph.AddEdge(pair, std::move(copy));
    graph.AddInEdge(pair.Head, c);
    graph.AddOutEdge(pair.Tail, c);
    graph.EdgeData(c).OrigIndex = c;
    graph.EdgeData(partner).ReversalCopy = false;
    graph.EdgeData(partner).Partner = c;
  }
  for (int r : removed) {
    TSugiyamaEdgeData& edge = graph.EdgeData(r);
    edge.Hidden = true;
    edge.ReversalCopy = false;
    if (edge.e.Tail == edge.e.Head) continue;
    edge.TwoWay = true;
    const int o = graph.EdgeIndexOf({edge.e.Head, edge.e.Tail});
    graph.EdgeData(o).TwoWay = true;
    // The visible edge now pulls for both: weights 2 and 3 become 5. SplitLongEdges takes the 3
    // back when the hidden edge gets its own chain.
    graph.EdgeData(o).Weight += graph.EdgeData(r).Weight;
  }
}

void SplitLongEdges(TSugiyamaGraph& graph) {
  std::vector<int> split;
  TPendingEdges segments;
  for (const auto& [pair, k] : graph.EdgeIndex) {
    if (graph.Length(k) <= 1) continue;
    if (graph.EdgeData(k).TwoWay) {
      const int d = graph.EdgeData(k).Partner;
      TSugiyamaEdgeData& hidden = graph.EdgeData(d);
      hidden.Hidden = false;
      hidden.ReversalCopy = false;
      hidden.IsChain = true;
      // Must precede k's own split below, whose segments copy this weight.
      graph.EdgeData(k).Weight -= hidden.Weight;
      SplitEdge(graph, k, true, segments);
    }
    SplitEdge(graph, k, false, segments);
    split.push_back(k);
  }
  // EdgeIndex may change only now, because the loop above iterates it.
  for (int k : split) {
    graph.EdgeIndex.erase(graph.Edge(k));
    Detach(graph, k);
  }
  for (auto& [pair, segment] : segments) {
    const int s = graph.AddEdge(pair, std::move(segment));
    graph.AddOutEdge(pair.Tail, s);
    graph.AddInEdge(pair.Head, s);
  }
}

}  // namespace DudizezAzevoz
