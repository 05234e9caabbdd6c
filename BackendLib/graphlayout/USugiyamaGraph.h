#pragma once

#include "graphlayout/UGraphLayout.h"

#include <climits>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

// A node of the working graph by its index.
struct TSugiyamaNode {
  int Index = 0;
  bool operator==(const TSugiyamaNode&) const = default;
};

// An edge of the working graph named by its end points, ordered tail first.
struct TSugiyamaEdge {
  TSugiyamaNode Tail;
  TSugiyamaNode Head;
  bool operator==(const TSugiyamaEdge&) const = default;
  bool operator<(const TSugiyamaEdge& o) const {
    return Tail.Index != o.Tail.Index ? Tail.Index < o.Tail.Index : Head.Index < o.Head.Index;
  }
};

// What a working node stands for: a layout node, a chain node of a long edge, or a bundle.
enum TLayoutNodeType : int { lntNode = 0, lntVirtual = 1, lntBundle = 2 };
// The side of a node that a port lies on.
enum TPortSide : int { psTop = 0, psRight = 1, psBottom = 2, psLeft = 3 };

// A tight subtree grown while network simplex builds its feasible tree; linked into a
// union-find forest through Parent (a root points to itself).
struct TSugiyamaSubtree {
  int Rep = 0;
  int Size = 0;
  TSugiyamaSubtree* Parent = nullptr;
  bool Extracted = false;
};

// One node of the working graph.
struct TSugiyamaNodeData {
  int Index = 0;
  int OrigNode = 0;
  bool HasSelfLoop = false;
  bool LabelAnchor = false;
  // -1: no rank yet. Network simplex on the cross-axis graph keeps the coordinate here.
  int Rank = -1;
  int InCount = 0;
  TSugiyamaSubtree* Subtree = nullptr;
  int Low = 0;
  int Lim = 0;
  int ParentEdge = 0;
  bool HasParent = false;
  double MedianValue = -2.0;
  int BestOrder = 0;
  int curOrder = 0;
  double X = 0.0;
  double Y = 0.0;
  double RightWidth = 0.0;
  double LeftWidth = 0.0;
  bool IsAux = false;
  TLayoutNodeType Type = lntNode;
  std::vector<int> Ports;
  int SequenceId = -1;
  int RankGroup = -1;
  bool IsBackbone = false;
};

// One edge of the working graph. Edges are never removed, only detached and flagged.
struct TSugiyamaEdgeData {
  TSugiyamaEdge e;
  TLayoutEdgeKey OrigEdge{-1, -1};
  int Index = 0;
  int Partner = -1;
  bool Reversed = false;
  bool ReversalCopy = false;
  bool Hidden = false;
  bool TwoWay = false;
  int MinLength = 1;
  bool InTree = false;
  int CutValue = 0;
  double Weight = 0.0;
  bool IsSegment = false;
  int OrigIndex = -1;
  bool IsChain = false;
  TSugiyamaEdge FirstSegment{{-1}, {-1}};
  bool IsAux = false;
  int tailPort = -1;
  int headPort = -1;
  double LabelValue = 0.0;
  std::string Label;
  int SequenceId = -1;
};

// One rank (layer) of the working graph.
// Weighted crossings: each crossing counts up to an edge weight, so sums outgrow 32 bits.
using TCrossingCount = int64_t;

struct TSugiyamaRank {
  TCrossingCount Crossings = INT_MAX;
  bool CrossingsValid = false;
  bool TransposeCandidate = true;
  std::vector<int> NearBendPorts;
  std::vector<int> FarBendPorts;
  std::vector<int> nodes;
  double Thickness = 30.0;
  int RankGroup = -1;
};

// Where an edge meets a node side.
struct TSugiyamaPort {
  double X = 0.0;
  double Y = 0.0;
  int Node = 0;
  int Tail = 0;
  int Head = 0;
  bool NeedsBend = false;
  int BendLane = 0;
  TPortSide Side = psTop;
};

// The index-based working graph of the stable layered layout: one per connected component,
// handed through every phase. Every accessor tests its index through the assertion reporter.
class TSugiyamaGraph {
 public:
  TSugiyamaGraph(bool horizontal, bool constrainEdges, bool renderPolyLines, bool startEndAsNodes)
      : Horizontal(horizontal),
        ConstrainEdges(constrainEdges),
        RenderPolyLines(renderPolyLines),
        StartEndAsNodes(startEndAsNodes) {}

  TSugiyamaNodeData& NodeData(TSugiyamaNode v);
  const TSugiyamaNodeData& NodeData(TSugiyamaNode v) const;
  TSugiyamaEdgeData& EdgeData(int e);
  const TSugiyamaEdgeData& EdgeData(int e) const;
  const TSugiyamaEdge& Edge(int e) const;
  TSugiyamaNode Node(int i) const;
  int RankOf(TSugiyamaNode v) const;
  TSugiyamaRank& RankAt(int r);
  std::vector<TSugiyamaRank>& Ranking() { return FRanking; }
  const std::vector<TSugiyamaRank>& Ranking() const { return FRanking; }
  TSugiyamaPort& Port(int p);
  const TSugiyamaPort& Port(int p) const;

  const std::vector<int>& OutEdges(TSugiyamaNode v) const;
  const std::vector<int>& InEdges(TSugiyamaNode v) const;
  const std::vector<int>& SavedOutEdges(TSugiyamaNode v) const;
  const std::vector<int>& SavedInEdges(TSugiyamaNode v) const;
  const std::vector<int>& TreeOutEdges(TSugiyamaNode v) const;
  const std::vector<int>& TreeInEdges(TSugiyamaNode v) const;
  int TreeEdge(int e) const;

  // Appends the record as node v, which must be the next index.
  void AddNode(TSugiyamaNode v, TSugiyamaNodeData data);
  // Appends the record and returns its index; EdgeIndex keeps an older edge of the same pair.
  int AddEdge(TSugiyamaEdge e, TSugiyamaEdgeData data);
  void SetEdgeIndex(TSugiyamaEdge e, int index);
  // The edge of a pair; a missing pair is a broken invariant ("Object is nullptr").
  int EdgeIndexOf(TSugiyamaEdge e) const;
  void NewOutEdgeList(TSugiyamaNode v);
  void NewInEdgeList(TSugiyamaNode v);
  void NewTreeOutEdgeList(TSugiyamaNode v);
  void NewTreeInEdgeList(TSugiyamaNode v);
  void AddOutEdge(TSugiyamaNode v, int e);
  void AddInEdge(TSugiyamaNode v, int e);
  void AddTreeOutEdge(TSugiyamaNode v, int e);
  void AddTreeInEdge(TSugiyamaNode v, int e);
  // Removes every occurrence, keeping the order of the rest.
  void RemoveOutEdge(TSugiyamaNode v, int e);
  void RemoveInEdge(TSugiyamaNode v, int e);
  void RemoveTreeOutEdge(TSugiyamaNode v, int e);
  void RemoveTreeInEdge(TSugiyamaNode v, int e);
  void AddRank();

  // The absolute rank difference of the edge's ends: an upward edge is as long as a downward one.
  int Length(int e) const;
  int Slack(int e) const;

  // The port at either end of an edge; a chained edge answers for its first or last segment.
  // Without a port record: the node centre on the top side.
  TSugiyamaPort TailPortOf(int e) const;
  TSugiyamaPort HeadPortOf(int e) const;
  TLayoutPoint TailPosition(int e) const;
  TLayoutPoint HeadPosition(int e) const;

  int NodeCount() const { return static_cast<int>(FNodeData.size()); }
  int EdgeCount() const { return static_cast<int>(FEdgeData.size()); }

  int MaxOrderIterations = 192;
  int MaxOrderStale = 64;
  int MaxSimplexIterations = 10000;
  bool AvoidOverlaps = true;
  bool LabelRanks = true;
  bool MedianSweeps = true;
  int minRank = INT_MAX;
  int maxRank = INT_MIN;
  int LeaveSearchStart = 0;
  std::vector<TSugiyamaNodeData> FNodeData;
  std::vector<TSugiyamaEdgeData> FEdgeData;
  std::vector<TSugiyamaRank> FRanking;
  std::vector<std::vector<int>> FTreeInEdges;
  std::vector<std::vector<int>> FTreeOutEdges;
  std::vector<int> FTreeEdges;
  std::vector<std::vector<int>> FSavedOutEdges;
  std::vector<std::vector<int>> FSavedInEdges;
  std::vector<TSugiyamaPort> FPorts;
  bool Horizontal;
  bool ConstrainEdges;
  bool RenderPolyLines;
  bool StartEndAsNodes;
  std::vector<int> FNodes;
  std::map<TSugiyamaEdge, int> EdgeIndex;
  std::vector<std::vector<int>> FOutEdges;
  std::vector<std::vector<int>> FInEdges;

 private:
  TSugiyamaPort EndPort(int portIndex, TSugiyamaNode node, TSugiyamaEdge pair) const;
};

// A node's data by its index, for the phases that walk index lists.
inline TSugiyamaNodeData& NodeAt(TSugiyamaGraph& graph, int v) { return graph.NodeData(TSugiyamaNode{v}); }
inline const TSugiyamaNodeData& NodeAt(const TSugiyamaGraph& graph, int v) { return graph.NodeData(TSugiyamaNode{v}); }
// A working node that stands for a node of the layout graph (neither virtual nor a bundle).
inline bool IsReal(const TSugiyamaNodeData& node) { return node.Type == lntNode; }

// Fills an empty working graph from one component of a layout graph, recording the mapping in
// the component; sequence ids come from the constraints of the complete graph.
void BuildSugiyamaGraph(TSugiyamaGraph& graph, TLayoutGraph& component, const TLayoutGraph& complete);

// Takes self-loops out, replaces reversed edges by downward copies and merges a reversed edge
// into an existing opposite edge (a two-way pair).
void ReverseEdges(TSugiyamaGraph& graph);
// Replaces every edge that spans more than one rank by a chain of virtual nodes and segments.
void SplitLongEdges(TSugiyamaGraph& graph);

// Gives every node without a rank one, heaviest first, between or next to its ranked neighbours;
// may insert new ranks. Every node ends with a rank, also one with no ranked neighbour.
void PlaceUnrankedNodes(TSugiyamaGraph& graph);

}  // namespace DudizezAzevoz
