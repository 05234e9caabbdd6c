/*
 * Stores a layered graph as parallel arrays indexed by node or edge number, and fills it from one
 * component of a layout graph. Edges are kept once as data records; the adjacency and tree lists
 * hold only their indices, so adding an edge and linking it to its ends are separate steps. Node
 * records and their lists must be appended in index order, since a node's index is its position in
 * each array. Rank lengths and end ports are worked out on demand from the stored data.
 */
#include "graphlayout/USugiyamaGraph.h"

#include "UAssert.h"
#include "lu/assert_not_null.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {
namespace {

// A macro rather than a function, so that __LINE__ gives the line of the failing check and not
// that of a shared helper.
#define LU_CHECK(cond, text) LU_ASSERT_REPORT(cond, text, __LINE__, "")

bool InRange(int i, size_t size) { return i >= 0 && static_cast<size_t>(i) < size; }

// Erases each occurrence of e and keeps the order of the rest; a list without e is left unchanged.
void RemoveAll(std::vector<int>& list, int e) { list.erase(std::remove(list.begin(), list.end(), e), list.end()); }

}  // namespace

// Do not hold the returned reference across AddNode, whose push_back may move the storage.
TSugiyamaNodeData& TSugiyamaGraph::NodeData(TSugiyamaNode v) {
  LU_CHECK(InRange(v.Index, FNodeData.size()), "v.Index >= 0 && v.Index < FNodeData.size()");
  return FNodeData[v.Index];
}

const TSugiyamaNodeData& TSugiyamaGraph::NodeData(TSugiyamaNode v) const {
  LU_CHECK(InRange(v.Index, FNodeData.size()), "v.Index >= 0 && v.Index < FNodeData.size()");
  return FNodeData[v.Index];
}

TSugiyamaEdgeData& TSugiyamaGraph::EdgeData(int e) {
  LU_CHECK(InRange(e, FEdgeData.size()), "e >= 0 && e < FEdgeData.size()");
  return FEdgeData[e];
}

const TSugiyamaEdgeData& TSugiyamaGraph::EdgeData(int e) const {
  LU_CHECK(InRange(e, FEdgeData.size()), "e >= 0 && e < FEdgeData.size()");
  return FEdgeData[e];
}

const TSugiyamaEdge& TSugiyamaGraph::Edge(int e) const { return EdgeData(e).e; }

TSugiyamaNode TSugiyamaGraph::Node(int i) const {
  LU_CHECK(InRange(i, FNodes.size()), "i >= 0 && i < FNodes.size()");
  return {FNodes[i]};
}

int TSugiyamaGraph::RankOf(TSugiyamaNode v) const { return NodeData(v).Rank; }

TSugiyamaRank& TSugiyamaGraph::RankAt(int r) {
  LU_CHECK(InRange(r, FRanking.size()), "r >= 0 && r < FRanking.size()");
  return FRanking[r];
}

TSugiyamaPort& TSugiyamaGraph::Port(int p) {
  LU_CHECK(InRange(p, FPorts.size()), "p >= 0 && p < FPorts.size()");
  return FPorts[p];
}

const TSugiyamaPort& TSugiyamaGraph::Port(int p) const {
  LU_CHECK(InRange(p, FPorts.size()), "p >= 0 && p < FPorts.size()");
  return FPorts[p];
}

const std::vector<int>& TSugiyamaGraph::OutEdges(TSugiyamaNode v) const {
  LU_CHECK(InRange(v.Index, FOutEdges.size()), "v.Index >= 0 && v.Index < FOutEdges.size()");
  return FOutEdges[v.Index];
}

const std::vector<int>& TSugiyamaGraph::InEdges(TSugiyamaNode v) const {
  LU_CHECK(InRange(v.Index, FInEdges.size()), "v.Index >= 0 && v.Index < FInEdges.size()");
  return FInEdges[v.Index];
}

const std::vector<int>& TSugiyamaGraph::SavedOutEdges(TSugiyamaNode v) const {
  LU_CHECK(InRange(v.Index, FSavedOutEdges.size()), "v.Index >= 0 && v.Index < FSavedOutEdges.size()");
  return FSavedOutEdges[v.Index];
}

const std::vector<int>& TSugiyamaGraph::SavedInEdges(TSugiyamaNode v) const {
  LU_CHECK(InRange(v.Index, FSavedInEdges.size()), "v.Index >= 0 && v.Index < FSavedInEdges.size()");
  return FSavedInEdges[v.Index];
}

const std::vector<int>& TSugiyamaGraph::TreeOutEdges(TSugiyamaNode v) const {
  LU_CHECK(InRange(v.Index, FTreeOutEdges.size()), "v.Index >= 0 && v.Index < FTreeOutEdges.size()");
  return FTreeOutEdges[v.Index];
}

const std::vector<int>& TSugiyamaGraph::TreeInEdges(TSugiyamaNode v) const {
  LU_CHECK(InRange(v.Index, FTreeInEdges.size()), "v.Index >= 0 && v.Index < FTreeInEdges.size()");
  return FTreeInEdges[v.Index];
}

int TSugiyamaGraph::TreeEdge(int e) const {
  LU_CHECK(InRange(e, FTreeEdges.size()), "e >= 0 && e < FTreeEdges.size()");
  return FTreeEdges[e];
}

// Append only: with three nodes stored, only v.Index 3 passes. The index inside data is
// overwritten, so the caller's value there does not matter.
void TSugiyamaGraph::AddNode(TSugiyamaNode v, TSugiyamaNodeData data) {
  LU_CHECK(FNodeData.size() == static_cast<size_t>(v.Index), "FNodeData.size() == v.Index");
  data.Index = v.Index;
  FNodeData.push_back(std::move(data));
}

// Returns the new edge's index, which equals the edge count before the call. The adjacency lists
// are not touched; the caller links the edge with AddOutEdge and AddInEdge.
int TSugiyamaGraph::AddEdge(TSugiyamaEdge e, TSugiyamaEdgeData data) {
  const int index = static_cast<int>(FEdgeData.size());
  data.Index = index;
  data.e = e;
  EdgeIndex.emplace(e, index);
  FEdgeData.push_back(std::move(data));
  return index;
}

// The record at index must already hold the pair e, so change the edge data before registering the
// new pair.
void TSugiyamaGraph::SetEdgeIndex(TSugiyamaEdge e, int index) {
  LU_CHECK(EdgeData(index).e == e, "FEdgeData[index].e == e");
  EdgeIndex.emplace(e, index);
}

int TSugiyamaGraph::EdgeIndexOf(TSugiyamaEdge e) const {
  const auto it = EdgeIndex.find(e);
  // An unknown pair becomes a null pointer here, so it is caught by the assertion instead of
  // dereferencing end().
  return *lu::assert_not_null(it == EdgeIndex.end() ? nullptr : &it->second);
}

void TSugiyamaGraph::NewOutEdgeList(TSugiyamaNode v) {
  LU_CHECK(static_cast<size_t>(v.Index) == FOutEdges.size(), "v.Index == FOutEdges.size()");
  FOutEdges.emplace_back();
}

void TSugiyamaGraph::NewInEdgeList(TSugiyamaNode v) {
  LU_CHECK(static_cast<size_t>(v.Index) == FInEdges.size(), "v.Index == FInEdges.size()");
  FInEdges.emplace_back();
}

// Tree lists are created apart from the ordinary ones: BuildSugiyamaGraph adds none, which fits
// RunNetworkSimplex's need to start with empty tree lists.
void TSugiyamaGraph::NewTreeOutEdgeList(TSugiyamaNode v) {
  LU_CHECK(static_cast<size_t>(v.Index) == FTreeOutEdges.size(), "v.Index == FTreeOutEdges.size()");
  FTreeOutEdges.emplace_back();
}

void TSugiyamaGraph::NewTreeInEdgeList(TSugiyamaNode v) {
  LU_CHECK(static_cast<size_t>(v.Index) == FTreeInEdges.size(), "v.Index == FTreeInEdges.size()");
  FTreeInEdges.emplace_back();
}

void TSugiyamaGraph::AddOutEdge(TSugiyamaNode v, int e) {
  // Called only for its range check; the const result is dropped and the list is then indexed
  // directly for writing. The other add and remove methods do the same.
  OutEdges(v);
  FOutEdges[v.Index].push_back(e);
}

void TSugiyamaGraph::AddInEdge(TSugiyamaNode v, int e) {
  InEdges(v);
  FInEdges[v.Index].push_back(e);
}

void TSugiyamaGraph::AddTreeOutEdge(TSugiyamaNode v, int e) {
  TreeOutEdges(v);
  FTreeOutEdges[v.Index].push_back(e);
}

void TSugiyamaGraph::AddTreeInEdge(TSugiyamaNode v, int e) {
  TreeInEdges(v);
  FTreeInEdges[v.Index].push_back(e);
}

// Unlinks the edge from this one list. Its record, its index and the head's in-list stay as they
// are.
void TSugiyamaGraph::RemoveOutEdge(TSugiyamaNode v, int e) {
  OutEdges(v);
  RemoveAll(FOutEdges[v.Index], e);
}

void TSugiyamaGraph::RemoveInEdge(TSugiyamaNode v, int e) {
  InEdges(v);
  RemoveAll(FInEdges[v.Index], e);
}

void TSugiyamaGraph::RemoveTreeOutEdge(TSugiyamaNode v, int e) {
  TreeOutEdges(v);
  RemoveAll(FTreeOutEdges[v.Index], e);
}

void TSugiyamaGraph::RemoveTreeInEdge(TSugiyamaNode v, int e) {
  TreeInEdges(v);
  RemoveAll(FTreeInEdges[v.Index], e);
}

void TSugiyamaGraph::AddRank() { FRanking.emplace_back(); }

// The absolute value makes the length independent of edge direction: ranks 2 and 5 give 3 either
// way.
int TSugiyamaGraph::Length(int e) const {
  const TSugiyamaEdge& pair = EdgeData(e).e;
  return std::abs(RankOf(pair.Head) - RankOf(pair.Tail));
}

// Zero means the edge is exactly at its minimum length, and a negative value means the ranks are
// infeasible for it. Length 3 with MinLength 1 leaves 2.
int TSugiyamaGraph::Slack(int e) const { return Length(e) - EdgeData(e).MinLength; }

// An index of -1 means the edge has no port of its own, so one is made up at the node's position.
// It is returned by value and never added to FPorts.
TSugiyamaPort TSugiyamaGraph::EndPort(int portIndex, TSugiyamaNode node, TSugiyamaEdge pair) const {
  if (portIndex != -1) return Port(portIndex);
  const TSugiyamaNodeData& n = NodeData(node);
  TSugiyamaPort port;
  port.X = n.X;
  port.Y = n.Y;
  port.Node = node.Index;
  port.Tail = pair.Tail.Index;
  port.Head = pair.Head.Index;
  return port;
}

TSugiyamaPort TSugiyamaGraph::TailPortOf(int e) const {
  const TSugiyamaEdgeData& d = EdgeData(e);
  if (d.IsChain) {
    // A chain takes its port from its first segment, not from its own record.
    const int s = EdgeIndexOf(d.FirstSegment);
    return EndPort(EdgeData(s).tailPort, d.e.Tail, d.FirstSegment);
  }
  return EndPort(d.tailPort, d.e.Tail, d.e);
}

TSugiyamaPort TSugiyamaGraph::HeadPortOf(int e) const {
  const TSugiyamaEdgeData& d = EdgeData(e);
  if (d.IsChain) {
    TSugiyamaEdge last = d.FirstSegment;
    // Follows the first out-edge of each node until the chain's head is reached, so inner nodes
    // must list the next segment first. For a chain A to D starting with A-B, it steps to B-C,
    // then C-D and stops. A single segment ending at the head needs no step.
    while (last.Head != d.e.Head) {
      const std::vector<int>& out = OutEdges(last.Head);
      LU_CHECK(!out.empty(), "!OutEdges(segment.Head).empty()");
      last = Edge(out.front());
    }
    const int s = EdgeIndexOf(last);
    return EndPort(EdgeData(s).headPort, d.e.Head, last);
  }
  return EndPort(d.headPort, d.e.Head, d.e);
}

TLayoutPoint TSugiyamaGraph::TailPosition(int e) const {
  const TSugiyamaPort p = TailPortOf(e);
  return {p.X, p.Y};
}

TLayoutPoint TSugiyamaGraph::HeadPosition(int e) const {
  const TSugiyamaPort p = HeadPortOf(e);
  return {p.X, p.Y};
}

// Nodes come first because the edge loop finds its ends through OrigToSugiNodes; both ends of each
// edge must therefore be nodes of the component. Constraints are read from the complete graph by
// the same ids and pairs, and elements without an entry keep their default SequenceId.
void BuildSugiyamaGraph(TSugiyamaGraph& graph, TLayoutGraph& component, const TLayoutGraph& complete) {
  const TGraphConstraints& constraints = complete.Constraints;
  for (const auto& [id, node] : component.Nodes()) {
    const int i = static_cast<int>(graph.FNodes.size());
    graph.FNodes.push_back(i);
    TSugiyamaNodeData data;
    data.Index = i;
    data.OrigNode = id;
    graph.AddNode({i}, std::move(data));
    graph.NewOutEdgeList({i});
    graph.NewInEdgeList({i});
    component.OrigToSugiNodes.emplace(id, i);
    const auto seq = constraints.FIntMap.find(id);
    if (seq != constraints.FIntMap.end()) graph.NodeData({i}).SequenceId = seq->second;
  }
  for (const auto& [key, edge] : component.Edges()) {
    const TSugiyamaNode tail{component.OrigToSugiNodes[key.first]};
    const TSugiyamaNode head{component.OrigToSugiNodes[key.second]};
    TSugiyamaEdgeData data;
    data.OrigEdge = key;
    data.LabelValue = edge.LabelValue;
    data.Label = edge.Label;
    data.MinLength = 1;
    // A LabelValue of 0 still weighs 4, and 3 gives 10. The cap takes effect from 499998 upwards.
    data.Weight = std::min(std::round((edge.LabelValue + 2) * 2), 1000000.0);
    const int k = graph.AddEdge({tail, head}, std::move(data));
    graph.AddOutEdge(tail, k);
    graph.AddInEdge(head, k);
    // Set after AddEdge because the index is not known until then.
    graph.EdgeData(k).OrigIndex = k;
    component.OrigToSugiEdges.emplace(key, k);
    const auto seq = constraints.FPairMap.find(key);
    if (seq != constraints.FPairMap.end()) graph.EdgeData(k).SequenceId = seq->second;
  }
}

}  // namespace DudizezAzevoz
