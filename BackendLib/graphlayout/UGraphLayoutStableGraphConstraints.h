#pragma once

#include "graphlayout/UGraphLayout.h"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TSugiyamaGraph;

// A constraint rank.
class TRank {
 public:
  explicit TRank(int index) : FIndex(index) {}
  int Index() const { return FIndex; }
  auto operator<=>(const TRank&) const = default;

 private:
  int FIndex;
};

// Typed indexes into the vectors of TStableConstraintData.
template <class Tag>
class TConstraintId {
 public:
  explicit TConstraintId(int value) : FValue(value) {}
  int Value() const { return FValue; }
  auto operator<=>(const TConstraintId&) const = default;

 private:
  int FValue;
};
using TSequenceId = TConstraintId<struct TSequenceIdTag>;
using TOrderNodeId = TConstraintId<struct TOrderNodeIdTag>;
using TComponentId = TConstraintId<struct TComponentIdTag>;

using TConstraintEdge = std::pair<int, int>;

// One activity of the constraint graph.
struct TConstraintNode {
  int Rank = -1;
  bool Visited = false;
  int Group = -1;
  int Sequence = -1;
  int Component = -1;
  bool OnBackbone = false;
};

// The graph on which constraint ranks are computed from the event log; groups are numbered
// 1 ... GroupCount. Lookups of missing nodes or adjacency entries are broken invariants.
class TConstraintGraph {
 public:
  void AddNode(int id, const TConstraintNode& node);
  void AddEdge(int tail, int head);
  void AddSequenceEdge(int tail, int head);
  TConstraintNode& NodeOf(int id);
  const std::vector<TConstraintEdge>& AllInEdgesOf(int id) const;
  const std::vector<TConstraintEdge>& AllOutEdgesOf(int id) const;
  const std::vector<TConstraintEdge>& SequenceInEdgesOf(int id) const;
  const std::vector<TConstraintEdge>& SequenceOutEdgesOf(int id) const;
  // Inserts a default node for a new id; widens MinRank/MaxRank, never narrows them.
  void SetRank(int id, int rank);
  void UpdateRankRange();

  int GroupCount = 0;
  std::map<int, TConstraintNode> NodeInfo;
  std::set<TConstraintEdge> EdgeSet;
  std::map<int, std::vector<TConstraintEdge>> AllInEdges;
  std::map<int, std::vector<TConstraintEdge>> AllOutEdges;
  std::map<int, std::vector<TConstraintEdge>> SequenceInEdges;
  std::map<int, std::vector<TConstraintEdge>> SequenceOutEdges;
  int MinRank = 0;
  int MaxRank = INT32_MIN;
};

// A path of new nodes and transitions cut from one variation; its ends are new nodes or the
// known nodes (anchors) it leaves from or reaches.
struct TSequence {
  int Id = -1;
  bool StartFree = true;
  bool EndFree = true;
  std::vector<int> sequence;
  int Group = -1;

  // Whether the last node occurs at an earlier position.
  bool IsCycle() const;
  // The positions the sequence owns: the inner ones, and an end that was new.
  bool IsOwnPosition(size_t i) const;
};

// One place of a sequence on one rank: its own node there, or a dummy for a passed rank.
struct TOrderNode {
  int Index = 0;
  int Rank = 0;
  int Order = -1;
  int Sequence = 0;
  bool Dummy = false;
  bool Fixed = false;
  int Node = -1;
};

// The order nodes of one constraint rank and how many lie left and right of the backbone.
struct TConstraintRank {
  std::vector<int> nodes;
  int LeftCount = 0;
  int RightCount = 0;
};

// A connected group of side-path order nodes.
struct TComponent {
  int Id = 0;
  std::vector<int> OrderNodes;
  std::set<int> Sequences;
  std::map<int, int> RankCounts;
};

// The symmetric weights between sequences. Only the cells that transitions touch are stored, so
// a log with many sequences needs memory in proportion to its transitions, not to their square.
class TSequenceMatrix {
 public:
  size_t size() const { return FRows.size(); }
  void AddRow() { FRows.emplace_back(); }
  void Add(int a, int b, int64_t w);
  int64_t Cell(int a, int b) const;
  const std::map<int, int64_t>& Row(int a) const { return FRows[static_cast<size_t>(a)]; }

 private:
  std::vector<std::map<int, int64_t>> FRows;
};

// The order data of one constraint computation.
class TStableConstraintData {
 public:
  void AddSequence(TSequence sequence);
  void AddSequenceWeight(int seq1, int seq2, int64_t weight);
  int64_t SequenceWeight(TSequenceId seq1, TSequenceId seq2) const;
  TSequence& SequenceOf(TSequenceId id);
  TOrderNode& OrderNodeOf(TOrderNodeId index);
  TConstraintRank& RankOf(TRank rank);
  void AddOrderNode(TRank rank, TSequenceId sequence, bool dummy, int node);
  void AddComponent();
  void AddToComponent(const TOrderNode& orderNode, TComponentId compID);
  TComponentId ComponentOfSequence(TSequenceId sequence) const;

  std::vector<TSequence> FSequences;
  TSequenceMatrix FSequenceMatrix;
  std::vector<TOrderNode> FOrderNodes;
  std::vector<TConstraintRank> FRanks;
  std::vector<TComponent> FComponents;
  std::map<int, int> FSequenceComponents;
};

// The weakly connected component of every node of a layout graph, numbered from 0 in the order of
// their smallest node id, and how many there are.
struct TComponentLabels {
  std::map<int32_t, int> ComponentOf;
  int Count = 0;
};
TComponentLabels LabelComponents(const TLayoutGraph& graph);

// Splits a layout graph into its weakly connected components, largest first. A graph of one
// component is copied whole; parts of a split graph carry no constraints.
std::vector<TLayoutGraph> SplitIntoComponents(const TLayoutGraph& graph);
// The same split from labels made by LabelComponents, for a caller that looks at them first.
std::vector<TLayoutGraph> SplitIntoComponents(const TLayoutGraph& graph, const TComponentLabels& labels);

// One variation of an event log as the constraint computation reads it.
struct TConstraintLogVariation {
  std::vector<int32_t> Activities;
  int32_t NumberOfCases = 0;
};

// The variations of the unfiltered event log of a table, in the log's order.
struct TConstraintLogView {
  std::vector<TConstraintLogVariation> Variations;
};

// The overall graph constraints with the warning of a log too large to derive them from.
struct TOverallGraphConstraints {
  std::vector<std::vector<int32_t>> ConstraintRanks;
  TGraphConstraints Constraints;
  std::string Warning;
};

// Above these sizes the log gives no constraints: the layout ranks and orders the graph by
// itself, and the result says so in its warning.
inline constexpr size_t MaxConstraintTransitions = 200000;
inline constexpr size_t MaxConstraintActivities = 100000;
inline constexpr int64_t MaxConstraintOrderNodes = 4000000;

// The ranks and orders of every activity from the whole log; empty for a log without variations.
TOverallGraphConstraints ComputeOverallGraphConstraints(const TConstraintLogView& log);
// The overall process graph: a node per activity, an edge per transition counting its cases.
TLayoutGraph LayoutGraphFromEventLog(const TConstraintLogView& log);
// Fills the graph's ConstraintRanks and Constraints. Returns false, with the graph's constraints
// empty, when the order data would exceed MaxConstraintOrderNodes.
bool ComputeOverallConstraints(TLayoutGraph& graph, const TConstraintLogView& log);

// Steps of ComputeOverallConstraints, for their callers' tests.
std::vector<size_t> OrderVariations(const TConstraintLogView& log, const TLayoutGraph& graph);
void BuildRankConstraints(TConstraintGraph& cg, const TConstraintLogView& log, TLayoutGraph& graph,
                          TStableConstraintData& data);
void ComputeOrderConstraints(TStableConstraintData& data, TLayoutGraph& graph, TConstraintGraph& cg);

// Gives the working nodes of a component their ranks from the complete graph's constraint
// ranks; nodes of one constraint rank that edges join are spread over consecutive ranks.
void ApplyConstraintRanks(TSugiyamaGraph& graph, const TLayoutGraph& component,
                          const std::vector<std::vector<int32_t>>& constraintRanks);

}  // namespace DudizezAzevoz
