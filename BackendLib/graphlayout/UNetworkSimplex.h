#pragma once

namespace DudizezAzevoz {

class TSugiyamaGraph;

// What one run did; for benchmarks and for telling a capped run from an optimal one.
struct TNetworkSimplexStats {
  int Pivots = 0;
  // The run stopped at MaxSimplexIterations with a leaving edge still available.
  bool PivotCapReached = false;
};

// Assigns every node an integer Rank so that each edge is at least MinLength long (length is the
// absolute rank difference) and the sum of Weight x Length is minimal, within MaxSimplexIterations
// pivots; ranks end normalised to start at 0. Starts from the nodes' ranks when they are feasible.
// The graph needs at least one node and empty tree lists. Throws GraphLayoutError "Rank
// initialization failed" (infeasible ranks on a cycle), "Unable to compute feasible tree" (a graph
// that is not connected) and "TreeUpdate failed, mismatched lca".
void RunNetworkSimplex(TSugiyamaGraph& graph, TNetworkSimplexStats* stats = nullptr);

}  // namespace DudizezAzevoz
