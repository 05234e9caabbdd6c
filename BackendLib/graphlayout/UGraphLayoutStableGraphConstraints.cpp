/*
 * Holds the bookkeeping for layout constraints: a graph of nodes and edges with ranks, tables of
 * sequences, order nodes and components addressed by index, and the splitting of a layout graph
 * into connected parts. The tables hand out an entry's position as its id, so entries must be
 * added before they are referred to, and the accessors check each index first. For splitting,
 * LabelComponents numbers the nodes and SplitIntoComponents copies each numbered group into its
 * own graph.
 */
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"

#include "UAssert.h"
#include "graphlayout/UDepthFirst.h"
#include "lu/assert_not_null.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace DudizezAzevoz {
namespace {

#define LU_CHECK(cond, text) LU_ASSERT_REPORT(cond, text, __LINE__, "")

// A negative index fails like one past the end.
bool Below(int index, size_t size) { return index >= 0 && static_cast<size_t>(index) < size; }

// Turns a missing key into a null pointer for the assertion, where operator[] would insert an
// entry. With a const map the returned reference is const too.
template <class Map>
auto& FindOrFail(Map& map, const typename Map::key_type& key) {
  const auto it = map.find(key);
  return *lu::assert_not_null(it == map.end() ? nullptr : &it->second);
}

}  // namespace

// A repeated id keeps the data stored first, because emplace does not overwrite. The empty edge
// lists are created here so that the accessors also find an entry for a node without edges.
void TConstraintGraph::AddNode(int id, const TConstraintNode& node) {
  NodeInfo.emplace(id, node);
  if (!AllInEdges.contains(id)) {
    AllInEdges[id];
    SequenceInEdges[id];
  }
  if (!AllOutEdges.contains(id)) {
    AllOutEdges[id];
    SequenceOutEdges[id];
  }
}

// The tail must have been added before. A self-edge is recorded in EdgeSet but enters neither
// list, and a repeated pair is appended to the lists again.
void TConstraintGraph::AddEdge(int tail, int head) {
  FindOrFail(NodeInfo, tail);
  EdgeSet.insert({tail, head});
  if (tail == head) return;
  AllOutEdges[tail].push_back({tail, head});
  AllInEdges[head].push_back({tail, head});
}

void TConstraintGraph::AddSequenceEdge(int tail, int head) {
  // A sequence edge must already exist as an ordinary edge; this merely serves as a non-null value
  // for the check.
  lu::assert_not_null(EdgeSet.contains({tail, head}) ? this : nullptr);
  if (tail == head) return;
  SequenceOutEdges[tail].push_back({tail, head});
  SequenceInEdges[head].push_back({tail, head});
}

TConstraintNode& TConstraintGraph::NodeOf(int id) { return FindOrFail(NodeInfo, id); }
const std::vector<TConstraintEdge>& TConstraintGraph::AllInEdgesOf(int id) const { return FindOrFail(AllInEdges, id); }
const std::vector<TConstraintEdge>& TConstraintGraph::AllOutEdgesOf(int id) const {
  return FindOrFail(AllOutEdges, id);
}
const std::vector<TConstraintEdge>& TConstraintGraph::SequenceInEdgesOf(int id) const {
  return FindOrFail(SequenceInEdges, id);
}
const std::vector<TConstraintEdge>& TConstraintGraph::SequenceOutEdgesOf(int id) const {
  return FindOrFail(SequenceOutEdges, id);
}

// Only widens the range: moving the sole node of rank 5 to rank 3 leaves MaxRank at 5 until
// UpdateRankRange recomputes it.
void TConstraintGraph::SetRank(int id, int rank) {
  NodeInfo[id].Rank = rank;
  MinRank = std::min(MinRank, rank);
  MaxRank = std::max(MaxRank, rank);
}

// Without nodes the range stays inverted, with MinRank at INT_MAX and MaxRank at INT_MIN.
void TConstraintGraph::UpdateRankRange() {
  MinRank = INT_MAX;
  MaxRank = INT_MIN;
  for (const auto& [id, node] : NodeInfo) {
    MinRank = std::min(MinRank, node.Rank);
    MaxRank = std::max(MaxRank, node.Rank);
  }
}

// Tests whether the last element also occurs earlier: 1, 2, 3, 1 is a cycle, and a single element
// is not. The sequence must not be empty, since end() - 1 would then be invalid.
bool TSequence::IsCycle() const {
  LU_CHECK(!sequence.empty(), "!Sequence->sequence.empty()");
  return std::find(sequence.begin(), sequence.end() - 1, sequence.back()) != sequence.end() - 1;
}

// Inner positions belong to the sequence, while the first and last do so only if that end is free.
// In a sequence of one element, either flag is enough.
bool TSequence::IsOwnPosition(size_t i) const {
  const size_t n = sequence.size();
  return (i > 0 && i + 1 < n) || (i == 0 && StartFree) || (i + 1 == n && EndFree);
}

// Writes both directions to keep the matrix symmetric, so Cell gives the same answer in either
// order. With a equal to b the weight counts twice: adding 5 makes 10.
void TSequenceMatrix::Add(int a, int b, int64_t w) {
  FRows[static_cast<size_t>(a)][b] += w;
  FRows[static_cast<size_t>(b)][a] += w;
}

// A pair without an entry weighs 0, and looking it up does not create one.
int64_t TSequenceMatrix::Cell(int a, int b) const {
  const std::map<int, int64_t>& row = FRows[static_cast<size_t>(a)];
  const auto it = row.find(b);
  return it == row.end() ? 0 : it->second;
}

// The id is the position in FSequences, and the matrix gains a row in the same step, so one id
// indexes both.
void TStableConstraintData::AddSequence(TSequence sequence) {
  sequence.Id = static_cast<int>(FSequences.size());
  FSequenceMatrix.AddRow();
  FSequences.push_back(std::move(sequence));
}

void TStableConstraintData::AddSequenceWeight(int seq1, int seq2, int64_t weight) {
  const size_t n = FSequenceMatrix.size();
  LU_CHECK(Below(seq1, n), "FSequenceMatrix.size() > seq1");
  LU_CHECK(Below(seq2, n), "FSequenceMatrix[seq1].size() > seq2");
  LU_CHECK(Below(seq2, n), "FSequenceMatrix.size() > seq2");
  LU_CHECK(Below(seq1, n), "FSequenceMatrix[seq2].size() > seq1");
  FSequenceMatrix.Add(seq1, seq2, weight);
}

int64_t TStableConstraintData::SequenceWeight(TSequenceId seq1, TSequenceId seq2) const {
  const size_t n = FSequenceMatrix.size();
  LU_CHECK(Below(seq1.Value(), n), "FSequenceMatrix.size() > seq1.Value()");
  LU_CHECK(Below(seq2.Value(), n), "FSequenceMatrix[seq1.Value()].size() > seq2.Value()");
  LU_CHECK(Below(seq2.Value(), n), "FSequenceMatrix.size() > seq2.Value()");
  LU_CHECK(Below(seq1.Value(), n), "FSequenceMatrix[seq2.Value()].size() > seq1.Value()");
  return FSequenceMatrix.Cell(seq1.Value(), seq2.Value());
}

TSequence& TStableConstraintData::SequenceOf(TSequenceId id) {
  LU_CHECK(Below(id.Value(), FSequences.size()), "id.Value() >= 0 && id.Value() < FSequences.size()");
  return FSequences[static_cast<size_t>(id.Value())];
}

TOrderNode& TStableConstraintData::OrderNodeOf(TOrderNodeId index) {
  LU_CHECK(Below(index.Value(), FOrderNodes.size()), "index.Value() < FOrderNodes.size()");
  return FOrderNodes[static_cast<size_t>(index.Value())];
}

TConstraintRank& TStableConstraintData::RankOf(TRank rank) {
  LU_CHECK(Below(rank.Index(), FRanks.size()), "rank.Index() < FRanks.size() && rank >= TRank(0)");
  return FRanks[static_cast<size_t>(rank.Index())];
}

// Stores the node once in FOrderNodes and puts just its index into the rank, so the order of calls
// is the order within the rank. A dummy gets node -1 whatever the caller passes.
void TStableConstraintData::AddOrderNode(TRank rank, TSequenceId sequence, bool dummy, int node) {
  LU_CHECK(Below(rank.Index(), FRanks.size()), "rank.Index() < FRanks.size()");
  TOrderNode o;
  o.Index = static_cast<int>(FOrderNodes.size());
  o.Rank = rank.Index();
  o.Sequence = sequence.Value();
  o.Dummy = dummy;
  o.Node = dummy ? -1 : node;
  FOrderNodes.push_back(o);
  FRanks[static_cast<size_t>(rank.Index())].nodes.push_back(o.Index);
}

void TStableConstraintData::AddComponent() {
  TComponent c;
  c.Id = static_cast<int>(FComponents.size());
  FComponents.push_back(std::move(c));
}

// Also records the component for the node's whole sequence, which ComponentOfSequence reads; a
// later call with another component replaces that entry.
void TStableConstraintData::AddToComponent(const TOrderNode& orderNode, TComponentId compID) {
  LU_CHECK(Below(compID.Value(), FComponents.size()), "compID.Value() >= 0 && compID.Value() < FComponents.size()");
  TComponent& c = FComponents[static_cast<size_t>(compID.Value())];
  c.OrderNodes.push_back(orderNode.Index);
  c.Sequences.insert(orderNode.Sequence);
  FSequenceComponents[orderNode.Sequence] = c.Id;
  ++c.RankCounts[orderNode.Rank];
}

TComponentId TStableConstraintData::ComponentOfSequence(TSequenceId sequence) const {
  const auto it = FSequenceComponents.find(sequence.Value());
  return TComponentId(*lu::assert_not_null(it == FSequenceComponents.end() ? nullptr : &it->second));
}

namespace {

// Gives component k to v and to every node it reaches over edges in either direction that has none
// yet, out-edges before in-edges; an explicit stack, so a long chain does not deepen the call stack.
void MarkComponent(const TLayoutGraph& graph, int32_t v, int k, std::map<int32_t, int>& componentOf) {
  FindOrFail(componentOf, v) = k;
  DepthFirst(
      v,
      [&](int node, bool in) -> const std::vector<TLayoutEdgeKey>& {
        return in ? graph.InEdgesOf(node) : graph.OutEdgesOf(node);
      },
      [&](int, std::optional<int>, const TLayoutEdgeKey& key, bool in) -> std::optional<int> {
        const int32_t other = in ? key.first : key.second;
        int& c = FindOrFail(componentOf, other);
        if (c != -1) return std::nullopt;
        // Marked on discovery, before the node is expanded, so that a second edge to it is turned
        // away by the check above and cycles end.
        c = k;
        return other;
      },
      [] { return false; });
}

}  // namespace

TComponentLabels LabelComponents(const TLayoutGraph& graph) {
  TComponentLabels labels;
  std::map<int32_t, int>& componentOf = labels.ComponentOf;
  // Every node needs its -1 before the first search, because MarkComponent looks up neighbours and
  // fails on a missing entry.
  for (const auto& [id, node] : graph.Nodes()) componentOf[id] = -1;
  // A reference, so the number given to the current component and the running count are one
  // variable.
  int& k = labels.Count;
  for (const auto& [id, node] : graph.Nodes()) {
    if (componentOf[id] != -1) continue;
    MarkComponent(graph, id, k, componentOf);
    ++k;
  }
  return labels;
}

std::vector<TLayoutGraph> SplitIntoComponents(const TLayoutGraph& graph) {
  return SplitIntoComponents(graph, LabelComponents(graph));
}

std::vector<TLayoutGraph> SplitIntoComponents(const TLayoutGraph& graph, const TComponentLabels& labels) {
  if (labels.Count == 1) return {graph};

  std::vector<TLayoutGraph> parts(static_cast<size_t>(labels.Count));
  for (const auto& [id, node] : graph.Nodes()) {
    TLayoutGraph& part = parts[static_cast<size_t>(FindOrFail(labels.ComponentOf, id))];
    part.Nodes()[id] = node;
    std::vector<TLayoutEdgeKey>& out = part.OutEdgeKeys[id];
    std::vector<TLayoutEdgeKey>& in = part.InEdgeKeys[id];
    // Both ends of an edge lie in the same component, so copying the edge data from the tail's
    // side alone covers each edge; the in-edges need just their keys.
    for (const TLayoutEdgeKey& key : graph.OutEdgesOf(id)) {
      out.push_back(key);
      part.Edges()[key] = graph.Edge(key.first, key.second);
    }
    for (const TLayoutEdgeKey& key : graph.InEdgesOf(id)) in.push_back(key);
  }
  // These values describe the whole graph and are copied to each part, whether or not it contains
  // the start or end node.
  for (TLayoutGraph& part : parts) {
    part.MaxLabelValue = graph.MaxLabelValue;
    part.StartNode = graph.StartNode;
    part.EndNode = graph.EndNode;
  }
  // Largest part first, with ties kept in label order: sizes 2, 5, 2 become 5, 2, 2 with the two
  // small parts in their former order. After this a part's position no longer matches its
  // component number.
  std::stable_sort(parts.begin(), parts.end(),
                   [](const TLayoutGraph& a, const TLayoutGraph& b) { return a.Nodes().size() > b.Nodes().size(); });
  return parts;
}

}  // namespace DudizezAzevoz
