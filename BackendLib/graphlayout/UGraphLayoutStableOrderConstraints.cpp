/*
 * Decides, group by group, where each sequence stands in a rank, left or right of a backbone, and
 * stores the orders in the layout graph's constraints. Run buckets sequences and nodes, then takes
 * one group after another through order nodes, backbone, components, balancing and writing; later
 * steps read the marks and counts of earlier ones, so their order is fixed. The order nodes, ranks
 * and components in D are scratch cleared per group, while the marks on CG's nodes stay.
 */
#include "UAssert.h"
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The order computation of one group at a time. Sequences and nodes are bucketed by group once,
// so that many small groups do not each walk the whole log.
class TOrderComputation {
 public:
  TOrderComputation(TStableConstraintData& data, TLayoutGraph& graph, TConstraintGraph& cg)
      : D(data), G(graph), CG(cg) {}

  void Run();

 private:
  TStableConstraintData& D;
  TLayoutGraph& G;
  TConstraintGraph& CG;
  std::vector<std::vector<int>> SequencesOfGroup;
  std::vector<std::vector<int>> NodesOfGroup;
  std::vector<int> HighestRankOfGroup;
  std::vector<int64_t> Score;

  void OrderGroup(int g);
  void BuildOrderNodes(int g);
  void OrderBackbone(int g);
  void BuildComponents(int g);
  void AssignComponent(int v, int k);
  void BalanceComponents();
  void WriteRankOrders();
};

void TOrderComputation::Run() {
  // Adds one map per rank. WriteRankOrders indexes the list by rank from 0, so the caller has to
  // empty it first, as ComputeOverallConstraints does. The max keeps a graph without ranks from
  // asking for a negative size.
  G.Constraints.FIntMapList.resize(G.Constraints.FIntMapList.size() + static_cast<size_t>(std::max(CG.MaxRank + 1, 0)));
  for (const TSequence& p : D.FSequences) {
    const std::vector<int>& s = p.sequence;
    for (size_t i = 0; i < s.size(); ++i) {
      if (i > 0) G.Constraints.FPairMap[{s[i - 1], s[i]}] = p.Id;
      if (p.IsOwnPosition(i)) G.Constraints.FIntMap[s[i]] = p.Id;
    }
  }
  const auto groups = static_cast<size_t>(std::max(CG.GroupCount, 0)) + 1;
  SequencesOfGroup.assign(groups, {});
  NodesOfGroup.assign(groups, {});
  HighestRankOfGroup.assign(groups, INT_MIN);
  for (const TSequence& p : D.FSequences)
    if (p.Group >= 1 && static_cast<size_t>(p.Group) < groups) SequencesOfGroup[p.Group].push_back(p.Id);
  for (const auto& [id, node] : CG.NodeInfo) {
    if (node.Group < 1 || static_cast<size_t>(node.Group) >= groups) continue;
    NodesOfGroup[node.Group].push_back(id);
    HighestRankOfGroup[node.Group] = std::max(HighestRankOfGroup[node.Group], node.Rank);
  }
  Score.assign(D.FSequences.size(), 0);
  for (int g = 1; g <= CG.GroupCount; ++g) OrderGroup(g);
}

void TOrderComputation::OrderGroup(int g) {
  D.FOrderNodes.clear();
  D.FRanks.clear();
  D.FComponents.clear();
  D.FSequenceComponents.clear();
  const int h = HighestRankOfGroup[g];
  if (h >= 0) D.FRanks.resize(static_cast<size_t>(h) + 1);
  BuildOrderNodes(g);
  OrderBackbone(g);
  BuildComponents(g);
  BalanceComponents();
  WriteRankOrders();
}

// A sequence gets one order node per own position and a dummy in the ranks it only passes through:
// with nodes in ranks 2, 3 and 6, ranks 4 and 5 get dummies. The sequence must not be empty, since
// lo and hi come from its nodes.
void TOrderComputation::BuildOrderNodes(int g) {
  for (int id : SequencesOfGroup[g]) {
    const TSequence& p = D.SequenceOf(TSequenceId(id));
    int lo = INT_MAX;
    int hi = INT_MIN;
    for (int v : p.sequence) {
      lo = std::min(lo, CG.NodeOf(v).Rank);
      hi = std::max(hi, CG.NodeOf(v).Rank);
    }
    std::vector<bool> passed(static_cast<size_t>(hi - lo) + 1, true);
    for (size_t j = 0; j < p.sequence.size(); ++j) {
      const int r = CG.NodeOf(p.sequence[j]).Rank;
      // A position that is not the sequence's own clears its rank as well, so it adds neither an
      // order node nor a dummy there.
      passed[static_cast<size_t>(r - lo)] = false;
      if (p.IsOwnPosition(j)) D.AddOrderNode(TRank(r), TSequenceId(p.Id), false, p.sequence[j]);
    }
    for (int r = lo; r <= hi; ++r)
      if (passed[static_cast<size_t>(r - lo)]) D.AddOrderNode(TRank(r), TSequenceId(p.Id), true, -1);
  }
}

// The lowest sequence id in a rank takes order 0 there. The others are sorted by their sequence's
// weight towards the backbone and numbered 1, 2, 3 to the right; the left side stays empty until
// BalanceComponents.
void TOrderComputation::OrderBackbone(int g) {
  std::set<int> backbone;
  for (TConstraintRank& rank : D.FRanks) {
    if (rank.nodes.empty()) continue;
    int chosen = rank.nodes.front();
    for (int o : rank.nodes)
      if (D.FOrderNodes[static_cast<size_t>(o)].Sequence < D.FOrderNodes[static_cast<size_t>(chosen)].Sequence)
        chosen = o;
    TOrderNode& o = D.OrderNodeOf(TOrderNodeId(chosen));
    o.Fixed = true;
    if (!o.Dummy) CG.NodeOf(o.Node).OnBackbone = true;
    o.Order = 0;
    backbone.insert(o.Sequence);
  }
  // Only the group's own sequences have order nodes here, so only their scores are read.
  for (int id : SequencesOfGroup[g]) {
    int64_t score = 0;
    if (backbone.contains(id)) {
      // A score just below INT_MAX, such as 2147483644 for id 3, puts lower ids first among
      // backbone sequences. This matters in a rank where one of them lost order 0 to another.
      score = INT_MAX - int64_t{id};
    } else {
      // The stored cells of the row, against the backbone: the same sum as over every backbone
      // sequence, without reading the empty cells.
      for (const auto& [other, weight] : D.FSequenceMatrix.Row(id))
        if (backbone.contains(other)) score += weight;
    }
    Score[static_cast<size_t>(id)] = score;
  }
  for (TConstraintRank& rank : D.FRanks) {
    std::stable_sort(rank.nodes.begin(), rank.nodes.end(), [&](int x, int y) {
      return Score[static_cast<size_t>(D.FOrderNodes[static_cast<size_t>(x)].Sequence)] >
             Score[static_cast<size_t>(D.FOrderNodes[static_cast<size_t>(y)].Sequence)];
    });
    int order = 0;
    for (int o : rank.nodes) {
      TOrderNode& node = D.FOrderNodes[static_cast<size_t>(o)];
      if (node.Fixed) continue;
      node.Order = ++order;
      ++rank.RightCount;
    }
  }
}

// Gives component k to v and to every node off the backbone that sequence edges in either
// direction reach from it; backbone nodes end the walk.
void TOrderComputation::AssignComponent(int v, int k) {
  // The nodes reached do not depend on the visiting order, so a plain stack serves.
  std::vector<int> stack{v};
  CG.NodeOf(v).Component = k;
  while (!stack.empty()) {
    const int u = stack.back();
    stack.pop_back();
    const auto enter = [&](int w) {
      TConstraintNode& n = CG.NodeOf(w);
      if (n.Component != -1 || n.OnBackbone) return;
      n.Component = k;
      stack.push_back(w);
    };
    for (const TConstraintEdge& e : CG.SequenceOutEdgesOf(u)) enter(e.second);
    for (const TConstraintEdge& e : CG.SequenceInEdgesOf(u)) enter(e.first);
  }
}

void TOrderComputation::BuildComponents(int g) {
  int k = 0;
  for (int v : NodesOfGroup[g]) {
    const TConstraintNode& start = CG.NodeOf(v);
    if (start.Component != -1 || start.OnBackbone) continue;
    AssignComponent(v, k);
    ++k;
  }
  for (int i = 0; i < k; ++i) D.AddComponent();
  // Real nodes go first: a dummy has no node in CG and can join only through its sequence's
  // component. Dummies of a sequence without one are skipped and so stay on the right.
  for (const TOrderNode& o : D.FOrderNodes)
    if (!o.Dummy && !o.Fixed) D.AddToComponent(o, TComponentId(CG.NodeOf(o.Node).Component));
  for (const TOrderNode& o : D.FOrderNodes)
    if (o.Dummy && !o.Fixed && D.FSequenceComponents.contains(o.Sequence))
      D.AddToComponent(o, D.ComponentOfSequence(TSequenceId(o.Sequence)));
}

// Moves a component left only if that brings the right side nearer to half of the total. Sizes 5,
// 3 and 2 make half 5: the first move leaves 5 on the right, and moving 3 or 2 more would
// overshoot, so those stay. After the sort a component's position no longer matches its number in
// CG.
void TOrderComputation::BalanceComponents() {
  std::stable_sort(D.FComponents.begin(), D.FComponents.end(),
                   [](const TComponent& x, const TComponent& y) { return x.OrderNodes.size() > y.OrderNodes.size(); });
  int total = 0;
  for (const TComponent& c : D.FComponents) total += static_cast<int>(c.OrderNodes.size());
  const int half = total / 2;
  int right = total;
  for (TComponent& c : D.FComponents) {
    const int after = right - static_cast<int>(c.OrderNodes.size());
    if (std::abs(after - half) >= std::abs(right - half) || c.RankCounts.empty()) continue;
    // The move must also even out the ranks in sum. With R 4, nothing on the left and d 2, m is 2
    // and the rank gains 2 - 0; with d 4 it gains 2 - 2, which is not enough by itself.
    int gain = 0;
    for (const auto& [r, d] : c.RankCounts) {
      const TConstraintRank& rank = D.RankOf(TRank(r));
      const int R = rank.RightCount;
      const int m = (R + rank.LeftCount) / 2;
      gain += std::abs(R - m) - std::abs(R - d - m);
    }
    if (gain <= 0) continue;
    for (const auto& [r, d] : c.RankCounts) {
      TConstraintRank& rank = D.RankOf(TRank(r));
      rank.LeftCount += d;
      rank.RightCount -= d;
    }
    for (int o : c.OrderNodes) {
      TOrderNode& node = D.OrderNodeOf(TOrderNodeId(o));
      node.Order = -node.Order;
    }
    right = after;
  }
  for (TConstraintRank& rank : D.FRanks) {
    std::stable_sort(rank.nodes.begin(), rank.nodes.end(), [&](int x, int y) {
      return D.FOrderNodes[static_cast<size_t>(x)].Order < D.FOrderNodes[static_cast<size_t>(y)].Order;
    });
    // Closes the gaps left by the moves: orders -2, 0, 1, 3 with one node on the left become -1,
    // 0, 1, 2. The backbone keeps 0 only while LeftCount matches the number of negative orders.
    size_t index = 0;
    for (int order = -rank.LeftCount; order <= rank.RightCount && index < rank.nodes.size(); ++order)
      D.FOrderNodes[static_cast<size_t>(rank.nodes[index++])].Order = order;
    LU_ASSERT_REPORT(index == rank.nodes.size(), "index == rank.nodes.size()", __LINE__, "");
  }
}

void TOrderComputation::WriteRankOrders() {
  for (size_t r = 0; r < D.FRanks.size(); ++r)
    for (int o : D.FRanks[r].nodes) {
      const TOrderNode& node = D.FOrderNodes[static_cast<size_t>(o)];
      G.Constraints.FIntMapList[r][node.Sequence] = node.Order;
    }
}

}  // namespace

// Ranks must already start at 0, as BuildRankConstraints leaves them, because they index FRanks
// and FIntMapList.
void ComputeOrderConstraints(TStableConstraintData& data, TLayoutGraph& graph, TConstraintGraph& cg) {
  TOrderComputation(data, graph, cg).Run();
}

}  // namespace DudizezAzevoz
