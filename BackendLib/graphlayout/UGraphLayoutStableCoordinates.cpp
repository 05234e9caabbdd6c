/*
 * Turns ranks and node orders into coordinates, one axis at a time. AssignRankCoordinates computes
 * the rank axis directly from the node sizes. The cross axis is posed as a network simplex
 * problem: AddRankNeighbourEdges keeps neighbours apart and AddEdgeStraighteningNodes pulls the
 * ends of edges together. Rank serves as the cross position meanwhile, until ReadCrossCoordinates
 * turns it into coordinates and restores it. SpreadBendLanes then makes room between ranks for
 * bends.
 */
#include "UAssert.h"
#include "graphlayout/UGraphLayoutStable.h"
#include "lu/assert_not_null.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace DudizezAzevoz {

namespace {

// Writes the rank-axis coordinate of a working node into its layout node.
void WriteRankAxis(TLayoutGraph& component, const TSugiyamaNodeData& node, double value, bool horizontal) {
  auto& layoutNode = component.Nodes()[node.OrigNode];
  if (horizontal)
    layoutNode.X = value;
  else
    layoutNode.Y = value;
}

}  // namespace

void SetNodeSizes(TLayoutGraph& component, TSugiyamaGraph& graph) {
  for (auto& [id, node] : component.Nodes()) {
    // Start and end nodes are as high as they are wide. Ids from -5 down become diamonds, whose
    // Width is overwritten here, before the half widths are taken from it.
    node.Height = (id == component.StartNode || id == component.EndNode) ? node.Width : 30.0;
    if (id < -4) {
      node.Shape = "diamond";
      node.Width = node.Height;
    } else {
      node.Shape = "record";
    }
    auto found = component.OrigToSugiNodes.find(id);
    auto& data =
        NodeAt(graph, *lu::assert_not_null(found == component.OrigToSugiNodes.end() ? nullptr : &found->second));
    data.RightWidth = node.Width / 2;
    data.LeftWidth = node.Width / 2;
  }
}

void AssignRankCoordinates(TLayoutGraph& component, TSugiyamaGraph& graph) {
  const double separation = graph.LabelRanks ? 9.5 : 19.0;
  if (graph.Horizontal) {
    for (auto& rank : graph.Ranking()) {
      for (int v : rank.nodes) {
        const auto& data = NodeAt(graph, v);
        rank.Thickness = std::max(rank.Thickness, data.LeftWidth + data.RightWidth);
      }
    }
  }
  double p = separation;
  bool previousHasReal = true;
  for (auto& rank : graph.Ranking()) {
    bool selfLoop = false;
    bool hasReal = false;
    for (int v : rank.nodes) {
      const auto& data = NodeAt(graph, v);
      selfLoop = selfLoop || data.HasSelfLoop;
      hasReal = hasReal || IsReal(data);
    }
    // The first rank, or one that follows a rank with real nodes, gets 37.5 extra if it holds a
    // self loop. With separation 19 and Thickness 30 the first centres are 34 and 83; a loop on
    // the first rank moves its centre to 71. Only centre is truncated, so rounding does not add up
    // in p.
    const double extra = previousHasReal && selfLoop ? 37.5 : 0.0;
    const double centre = std::trunc(rank.Thickness / 2 + p + extra);
    for (int v : rank.nodes) {
      auto& data = NodeAt(graph, v);
      if (graph.Horizontal)
        data.X = centre;
      else
        data.Y = centre;
      if (IsReal(data) && !data.IsAux) WriteRankAxis(component, data, centre, graph.Horizontal);
    }
    previousHasReal = hasReal;
    p += separation + rank.Thickness + extra;
  }
}

// To the simplex the edge means that head lies at least minLength after tail, at a cost of weight
// per unit of length. It stays out of EdgeIndex, so it cannot displace a real edge between the
// same nodes.
void AddAuxEdge(TSugiyamaGraph& graph, int tail, int head, int minLength, double weight) {
  TSugiyamaEdgeData data;
  data.Index = graph.EdgeCount();
  data.e = TSugiyamaEdge{TSugiyamaNode{tail}, TSugiyamaNode{head}};
  data.MinLength = minLength;
  data.Weight = weight;
  data.IsAux = true;
  graph.FEdgeData.push_back(data);
  graph.AddOutEdge(TSugiyamaNode{tail}, data.Index);
  graph.AddInEdge(TSugiyamaNode{head}, data.Index);
}

void AddRankNeighbourEdges(TSugiyamaGraph& graph) {
  for (int r = 0; r < static_cast<int>(graph.Ranking().size()); ++r) {
    const std::vector<int> nodes = graph.RankAt(r).nodes;
    LU_ASSERT_REPORT(!nodes.empty(), "!rank.nodes.empty()", __LINE__, "");
    NodeAt(graph, nodes.front()).Rank = 0;
    double sum = 0;
    for (size_t i = 0; i < nodes.size(); ++i) {
      auto& n = NodeAt(graph, nodes[i]);
      // The plain half width is put aside before a self loop widens it, for the last node of the
      // rank too.
      n.MedianValue = n.RightWidth;
      if (!graph.Horizontal && n.HasSelfLoop) n.RightWidth += 37.5;
      if (i + 1 == nodes.size()) continue;
      const int next = nodes[i + 1];
      auto& m = NodeAt(graph, next);
      const bool bothVirtual = !IsReal(n) && !IsReal(m);
      double gap = bothVirtual ? 9 : 25;
      double size;
      if (graph.Horizontal) {
        size = bothVirtual ? 9 : 30;
        if (m.HasSelfLoop) gap += 50;
      } else {
        size = m.LeftWidth + n.RightWidth;
      }
      // Half widths 50 and 40 with a loop on the left node give 25 + 87.5 + 40 = 152.5, so
      // minLength and the next Rank are 152. Because sum keeps the fractions, the starting
      // positions satisfy each minLength. Weight 0 keeps the distance without pulling.
      const int minLength = static_cast<int>(gap + size);
      const int tail = nodes[i];
      sum += gap + size;
      m.Rank = static_cast<int>(sum);
      AddAuxEdge(graph, tail, next, minLength, 0);
    }
  }
}

// Each saved edge gets an auxiliary node with edges of minimum length 0 to both ends. That node
// does best at the lower end, so the cost is weight times the cross distance between the ends, and
// heavier edges come out straighter.
void AddEdgeStraighteningNodes(TSugiyamaGraph& graph) {
  const int nodeCount = static_cast<int>(graph.FSavedOutEdges.size());
  auto real = [&](int v) { return IsReal(NodeAt(graph, v)); };
  auto outCount = [&](int v) { return static_cast<int>(graph.SavedOutEdges(TSugiyamaNode{v}).size()); };
  auto inCount = [&](int v) { return static_cast<int>(graph.SavedInEdges(TSugiyamaNode{v}).size()); };
  // The neighbour along the first saved edge; a node without one answers itself.
  auto next = [&](int v) {
    const auto& out = graph.SavedOutEdges(TSugiyamaNode{v});
    return out.empty() ? v : graph.Edge(out.front()).Head.Index;
  };
  auto prev = [&](int v) {
    const auto& in = graph.SavedInEdges(TSugiyamaNode{v});
    return in.empty() ? v : graph.Edge(in.front()).Tail.Index;
  };
  for (int v = 0; v < nodeCount; ++v) {
    const std::vector<int> edges = graph.SavedOutEdges(TSugiyamaNode{v});
    for (int e : edges) {
      const int aux = graph.NodeCount();
      TSugiyamaNodeData data;
      data.Index = aux;
      data.IsAux = true;
      graph.AddNode(TSugiyamaNode{aux}, data);
      graph.NewInEdgeList(TSugiyamaNode{aux});
      graph.NewOutEdgeList(TSugiyamaNode{aux});

      const auto& edge = graph.EdgeData(e);
      const int t = edge.e.Tail.Index;
      const int h = edge.e.Head.Index;
      // Pairs of virtual nodes pull hardest, which straightens the middle of long edges. From a
      // real t, a chain with a single virtual node gets 2.2 only as the sole out edge, a longer
      // one with up to two out edges.
      double omega;
      if (!edge.ReversalCopy) {
        if (real(t) && real(h)) {
          omega = 1;
        } else if (real(t)) {
          if (real(next(h)))
            omega = outCount(t) > 1 ? 2 : 2.2;
          else
            omega = outCount(t) > 2 ? 2 : 2.2;
        } else if (real(h)) {
          if (!graph.LabelRanks) {
            omega = 2;
          } else {
            // Rank already holds a cross position here, so BestOrder tells the rank: a chain from
            // the sole node of rank 0 keeps 2.2.
            const int p = prev(t);
            const bool pulled =
                (real(p) || inCount(h) > 2) && (NodeAt(graph, p).BestOrder != 0 || graph.RankAt(0).nodes.size() != 1);
            omega = pulled ? (inCount(h) > 1 ? 2 : 2.2) : 2.2;
          }
        } else {
          omega = 10;
        }
      } else {
        if (real(t) && real(h))
          omega = 1;
        else if (real(t))
          omega = !real(next(h)) ? (outCount(t) < 3 ? 2.2 : 0.9) : 0.9;
        else if (real(h))
          omega = !real(prev(t)) ? (inCount(h) < 3 ? 2.2 : 0.9) : 0.9;
        else
          omega = 10;
      }
      // Truncation swallows small differences: at Weight 1 the factors 2 and 2.2 both give 2, and
      // 0.9 gives 0, no pull at all; at Weight 5 they give 10, 11 and 4.
      const double weight = std::trunc(omega * edge.Weight);
      AddAuxEdge(graph, aux, t, 0, weight);
      AddAuxEdge(graph, aux, h, 0, weight);
      NodeAt(graph, aux).Rank = std::min(NodeAt(graph, t).Rank, NodeAt(graph, h).Rank);
    }
  }
}

void ReadCrossCoordinates(TLayoutGraph& component, TSugiyamaGraph& graph) {
  double offset = 110;
  if (!graph.Horizontal) {
    // A node at 0 with LeftWidth 50 gives offset 75, which puts its left side at 25. A later node
    // takes over only if its centre lies left of the side found so far.
    double bound = std::numeric_limits<double>::infinity();
    for (const auto& node : graph.FNodeData) {
      if (node.IsAux) continue;
      if (node.Rank < bound) {
        offset = node.LeftWidth + 25;
        bound = node.Rank - node.LeftWidth;
      }
    }
  }
  for (auto& node : graph.FNodeData) {
    if (node.IsAux) continue;
    const double c = node.Rank + offset;
    if (graph.Horizontal)
      node.Y = c;
    else
      node.X = c;
    if (IsReal(node)) {
      auto& layoutNode = component.Nodes()[node.OrigNode];
      if (graph.Horizontal)
        layoutNode.Y = c;
      else
        layoutNode.X = c;
    }
  }
  // Rank becomes the rank index again, which must wait until the loop above has read the
  // positions.
  for (int r = 0; r < static_cast<int>(graph.Ranking().size()); ++r)
    for (int v : graph.RankAt(r).nodes) NodeAt(graph, v).Rank = r;
}

// Lanes are 12 apart. Near ports push their own rank, far ports only the ranks after it: three far
// ports on rank 0 and two near ports on rank 1 move rank 1 by 24 + 12 = 36 and later ranks by at
// least as much. Rank 0 stays in place.
void SpreadBendLanes(TLayoutGraph& component, TSugiyamaGraph& graph) {
  double shift = 0;
  for (int i = 0; i < static_cast<int>(graph.Ranking().size()); ++i) {
    auto& rank = graph.RankAt(i);
    if (rank.NearBendPorts.size() >= 2) shift += static_cast<double>(rank.NearBendPorts.size() - 1) * 12;
    if (i > 0 && shift > 0) {
      for (int v : rank.nodes) {
        auto& data = NodeAt(graph, v);
        if (graph.Horizontal)
          data.X += shift;
        else
          data.Y += shift;
        if (IsReal(data) && !data.IsAux)
          WriteRankAxis(component, data, graph.Horizontal ? data.X : data.Y, graph.Horizontal);
      }
    }
    if (rank.FarBendPorts.size() >= 2) shift += static_cast<double>(rank.FarBendPorts.size() - 1) * 12;
  }
}

}  // namespace DudizezAzevoz
