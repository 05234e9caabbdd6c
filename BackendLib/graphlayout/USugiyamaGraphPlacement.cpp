#include "graphlayout/USugiyamaGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

// A place for a node: an existing rank k, or a new rank inserted before rank ceil(Position).
struct TCandidate {
  double Position = 0.0;
  bool Insertion = false;
};

// Edges that would point downwards score more the shorter they are; edges that would point
// upwards are penalised by their length.
double Score(const TSugiyamaGraph& graph, TSugiyamaNode u, const TCandidate& candidate) {
  const double x = candidate.Position;
  const int M = candidate.Insertion ? graph.maxRank + 1 : graph.maxRank;
  const int c = static_cast<int>(std::ceil(x));
  const auto distance = [&](int d) {
    if (!candidate.Insertion) return std::abs(x - d);
    const int moved = d >= c ? d + 1 : d;
    return static_cast<double>(std::abs(c - moved));
  };
  double score = 0.0;
  for (int q : graph.InEdges(u)) {
    const int d = graph.RankOf(graph.Edge(q).Tail);
    if (d == -1) continue;
    const double lv = graph.EdgeData(q).LabelValue;
    score += d <= x ? (M - 2 * distance(d)) * lv : -2 * distance(d) * lv;
  }
  for (int q : graph.OutEdges(u)) {
    const int d = graph.RankOf(graph.Edge(q).Head);
    if (d == -1) continue;
    const double lv = graph.EdgeData(q).LabelValue;
    score += x < d ? (M - 2 * distance(d)) * lv : -2 * distance(d) * lv;
  }
  return score;
}

// The best candidate: the highest score, the first one among equals.
const TCandidate* Best(const TSugiyamaGraph& graph, TSugiyamaNode u, const std::vector<TCandidate>& candidates) {
  const TCandidate* best = nullptr;
  double bestScore = 0.0;
  for (const TCandidate& c : candidates) {
    const double s = Score(graph, u, c);
    if (!best || s > bestScore) {
      best = &c;
      bestScore = s;
    }
  }
  return best;
}

}  // namespace

void PlaceUnrankedNodes(TSugiyamaGraph& graph) {
  std::vector<std::pair<int, double>> unranked;
  for (int i = 0; i < graph.NodeCount(); ++i) {
    if (graph.NodeData({i}).Rank != -1) continue;
    double load = 0.0;
    for (int q : graph.InEdges({i})) load += graph.EdgeData(q).LabelValue;
    for (int q : graph.OutEdges({i})) load += graph.EdgeData(q).LabelValue;
    unranked.emplace_back(i, load);
  }
  // Stable, so that equal loads keep index order and equal input gives equal ranks.
  std::stable_sort(unranked.begin(), unranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

  for (const auto& [index, load] : unranked) {
    const TSugiyamaNode u{index};
    std::set<int> occupied;
    for (int q : graph.InEdges(u)) occupied.insert(graph.RankOf(graph.Edge(q).Tail));
    for (int q : graph.OutEdges(u)) occupied.insert(graph.RankOf(graph.Edge(q).Head));
    occupied.erase(-1);
    int lo = graph.maxRank;
    int hi = 0;
    for (int d : occupied) {
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
    std::vector<TCandidate> candidates;
    const int first = std::max(lo - 1, 0);
    for (int k = first; k <= std::min(hi + 1, graph.maxRank); ++k) {
      if (!occupied.contains(k)) {
        candidates.push_back({static_cast<double>(k), false});
      } else if (k - 1 >= first && occupied.contains(k - 1)) {
        candidates.push_back({k - 0.5, true});
      }
    }
    const TCandidate* chosen = Best(graph, u, candidates);
    // The walk finds nothing for a node without ranked neighbours once there are three ranks or
    // more, for one whose neighbours fill the walk, and in a graph without ranks at all. Such a
    // node still needs a rank: any free existing rank, else a new rank before the first or after
    // the last, scored alike. Left without one, the node would fail the whole layout ("Invalid
    // rank") for graphs that are drawn this way.
    std::vector<TCandidate> fallback;
    if (!chosen) {
      for (int k = 0; k <= graph.maxRank; ++k)
        if (!occupied.contains(k)) fallback.push_back({static_cast<double>(k), false});
      chosen = Best(graph, u, fallback);
      const std::vector<TCandidate> ends{{-0.5, true}, {graph.maxRank + 0.5, true}};
      const TCandidate* end = Best(graph, u, ends);
      if (!chosen || Score(graph, u, *end) > Score(graph, u, *chosen)) {
        fallback.push_back(*end);
        chosen = &fallback.back();
      }
    }
    int rank = static_cast<int>(chosen->Position);
    if (chosen->Insertion) {
      rank = static_cast<int>(std::ceil(chosen->Position));
      for (TSugiyamaNodeData& n : graph.FNodeData)
        if (n.Rank >= rank) ++n.Rank;
      ++graph.maxRank;
    }
    graph.NodeData(u).Rank = rank;
  }
}

}  // namespace DudizezAzevoz
