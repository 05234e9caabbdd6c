#pragma once

// Small working graphs of the stable layout built by hand, for the tests of single phases.

#include "graphlayout/USugiyamaGraph.h"

#include <algorithm>
#include <vector>

namespace lu_test {

struct TWorkingNode {
  int Rank = 0;
  DudizezAzevoz::TLayoutNodeType Type = DudizezAzevoz::lntNode;
  int SequenceId = -1;
};

struct TWorkingEdge {
  int Tail = 0;
  int Head = 0;
  double Weight = 4;
};

// Nodes with the given ranks (layout id = index), edges in the given order with their weight
// also as label value; minRank 0 and maxRank the largest rank. No rank records yet.
inline DudizezAzevoz::TSugiyamaGraph MakeWorkingGraph(const std::vector<TWorkingNode>& nodes,
                                                      const std::vector<TWorkingEdge>& edges, bool horizontal = false) {
  using namespace DudizezAzevoz;
  TSugiyamaGraph g(horizontal, false, false, false);
  g.minRank = 0;
  g.maxRank = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const int index = static_cast<int>(i);
    g.FNodes.push_back(index);
    TSugiyamaNodeData data;
    data.Index = index;
    data.OrigNode = index;
    data.Rank = nodes[i].Rank;
    data.Type = nodes[i].Type;
    data.SequenceId = nodes[i].SequenceId;
    g.AddNode(TSugiyamaNode{index}, data);
    g.NewOutEdgeList(TSugiyamaNode{index});
    g.NewInEdgeList(TSugiyamaNode{index});
    g.maxRank = std::max(g.maxRank, nodes[i].Rank);
  }
  for (const TWorkingEdge& edge : edges) {
    TSugiyamaEdgeData data;
    data.Weight = edge.Weight;
    data.LabelValue = edge.Weight;
    const int k = g.AddEdge(TSugiyamaEdge{TSugiyamaNode{edge.Tail}, TSugiyamaNode{edge.Head}}, data);
    g.EdgeData(k).OrigIndex = k;
    g.AddOutEdge(TSugiyamaNode{edge.Tail}, k);
    g.AddInEdge(TSugiyamaNode{edge.Head}, k);
  }
  return g;
}

// Rank records holding the given nodes in the given order.
inline void SetRanks(DudizezAzevoz::TSugiyamaGraph& g, const std::vector<std::vector<int>>& ranks) {
  g.FRanking.clear();
  for (const auto& nodes : ranks) {
    g.AddRank();
    g.FRanking.back().nodes = nodes;
    for (size_t i = 0; i < nodes.size(); ++i) g.FNodeData[nodes[i]].curOrder = static_cast<int>(i);
  }
}

// The nodes of every rank, in order.
inline std::vector<std::vector<int>> RankNodes(const DudizezAzevoz::TSugiyamaGraph& g) {
  std::vector<std::vector<int>> result;
  for (const auto& rank : g.FRanking) result.push_back(rank.nodes);
  return result;
}

}  // namespace lu_test
