#pragma once

// Generated layering problems for the ranking tests and benchmark: a connected acyclic graph
// with integer weights and minimum lengths, the same problem as a linear program, and its
// optimum from glpsol (GLPK), an independent solver.

#include "graphlayout/USugiyamaGraph.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace lu_test {

struct TLayeringEdge {
  int Tail = 0;
  int Head = 0;
  int Weight = 1;
  int MinLength = 1;
};

struct TLayeringProblem {
  int Nodes = 0;
  std::vector<TLayeringEdge> Edges;
};

// A spanning tree from lower to higher node numbers plus about half as many extra edges, so
// that the ranking has real choices; the same seed always gives the same problem.
inline TLayeringProblem GenerateLayeringProblem(int nodes, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 1;
  const auto next = [&state](uint32_t bound) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<int>(state % bound);
  };
  TLayeringProblem p;
  p.Nodes = nodes;
  for (int v = 1; v < nodes; ++v) {
    const int lo = v > 8 ? v - 8 : 0;
    p.Edges.push_back({lo + next(static_cast<uint32_t>(v - lo)), v, 1 + next(20), 1 + next(3)});
  }
  for (int i = 0; i < nodes / 2; ++i) {
    const int a = next(static_cast<uint32_t>(nodes));
    const int b = next(static_cast<uint32_t>(nodes));
    if (a == b) continue;
    p.Edges.push_back({a < b ? a : b, a < b ? b : a, 1 + next(20), 1 + next(2)});
  }
  return p;
}

// The working graph of a problem with every node on rank 0.
inline DudizezAzevoz::TSugiyamaGraph MakeWorkingGraph(const TLayeringProblem& p) {
  using namespace DudizezAzevoz;
  TSugiyamaGraph g(false, false, false, false);
  for (int v = 0; v < p.Nodes; ++v) {
    g.FNodes.push_back(v);
    TSugiyamaNodeData n;
    n.Rank = 0;
    g.AddNode({v}, n);
    g.NewOutEdgeList({v});
    g.NewInEdgeList({v});
  }
  for (const TLayeringEdge& e : p.Edges) {
    TSugiyamaEdgeData d;
    d.Weight = e.Weight;
    d.MinLength = e.MinLength;
    const int k = g.AddEdge({{e.Tail}, {e.Head}}, d);
    g.AddOutEdge({e.Tail}, k);
    g.AddInEdge({e.Head}, k);
  }
  return g;
}

// The rank of every node, by index.
inline std::vector<int> Ranks(const DudizezAzevoz::TSugiyamaGraph& g) {
  std::vector<int> ranks;
  for (const DudizezAzevoz::TSugiyamaNodeData& n : g.FNodeData) ranks.push_back(n.Rank);
  return ranks;
}

inline int64_t WeightedLength(const DudizezAzevoz::TSugiyamaGraph& g) {
  int64_t total = 0;
  for (int e = 0; e < g.EdgeCount(); ++e) total += static_cast<int64_t>(g.EdgeData(e).Weight) * g.Length(e);
  return total;
}

// Minimise the weighted length subject to every edge's minimum length, ranks at least 0.
inline std::string LayeringLp(const TLayeringProblem& p) {
  std::vector<int64_t> coefficient(static_cast<size_t>(p.Nodes), 0);
  for (const TLayeringEdge& e : p.Edges) {
    coefficient[static_cast<size_t>(e.Head)] += e.Weight;
    coefficient[static_cast<size_t>(e.Tail)] -= e.Weight;
  }
  std::ostringstream lp;
  lp << "Minimize\n obj:";
  for (int v = 0; v < p.Nodes; ++v)
    lp << (coefficient[static_cast<size_t>(v)] < 0 ? " - " : " + ") << std::llabs(coefficient[static_cast<size_t>(v)])
       << " r" << v;
  lp << "\nSubject To\n";
  for (size_t i = 0; i < p.Edges.size(); ++i)
    lp << " c" << i << ": r" << p.Edges[i].Head << " - r" << p.Edges[i].Tail << " >= " << p.Edges[i].MinLength << "\n";
  lp << "End\n";
  return lp.str();
}

inline std::string GlpsolPath() { return QStandardPaths::findExecutable("glpsol").toStdString(); }

// The optimum that glpsol finds for the LP in lpPath, or none when it fails.
inline std::optional<int64_t> SolveWithGlpsol(const std::string& lpPath, const std::string& outPath) {
  QProcess glpsol;
  glpsol.start(QString::fromStdString(GlpsolPath()),
               {"--lp", QString::fromStdString(lpPath), "-o", QString::fromStdString(outPath)});
  if (!glpsol.waitForFinished(120000) || glpsol.exitCode() != 0) return std::nullopt;
  std::ifstream in(outPath);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Objective:", 0) != 0) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return static_cast<int64_t>(std::llround(std::strtod(line.c_str() + eq + 1, nullptr)));
  }
  return std::nullopt;
}

}  // namespace lu_test
