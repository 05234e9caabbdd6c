// Network-simplex ranking on generated layering problems of 50, 200 and 1,000 nodes (and a larger
// one), against GLPK's glpsol solving the same problem as a linear program in the same run.
// Prints pivots, the median time of each, their ratio and whether the optima agree. glpsol's time
// is that of the whole process, less its time for a one-node problem (start-up and parsing).

#include "fixtures/common/LayeringProblems.h"
#include "graphlayout/UNetworkSimplex.h"
#include "graphlayout/USugiyamaGraph.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MedianSeconds(int runs, const std::function<void()>& run) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    run();
    times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main() {
  using namespace DudizezAzevoz;
  QTemporaryDir temp;
  const std::string lp = temp.path().toStdString() + "/layering.lp";
  const std::string out = temp.path().toStdString() + "/layering.out";
  const bool haveGlpsol = !lu_test::GlpsolPath().empty();
  double startup = 0.0;
  if (haveGlpsol) {
    std::ofstream(lp) << lu_test::LayeringLp({1, {}});
    startup = MedianSeconds(5, [&] { lu_test::SolveWithGlpsol(lp, out); });
  } else {
    std::printf("glpsol not found (Debian glpk-utils): only our side is timed\n");
  }
  std::printf("%7s %7s %7s %6s %12s %12s %8s %s\n", "nodes", "edges", "pivots", "capped", "simplex ms", "glpsol ms",
              "ratio", "optimum");
  for (int nodes : {50, 200, 1000, 5000}) {
    const lu_test::TLayeringProblem p = lu_test::GenerateLayeringProblem(nodes, 1);
    TNetworkSimplexStats stats;
    int64_t length = 0;
    const int runs = nodes <= 1000 ? 21 : 5;
    const double ours = MedianSeconds(runs, [&] {
      TSugiyamaGraph g = lu_test::MakeWorkingGraph(p);
      RunNetworkSimplex(g, &stats);
      length = lu_test::WeightedLength(g);
    });
    std::string optimum = "-";
    double peer = 0.0;
    if (haveGlpsol) {
      std::ofstream(lp) << lu_test::LayeringLp(p);
      std::optional<int64_t> best;
      peer = std::max(0.0, MedianSeconds(5, [&] { best = lu_test::SolveWithGlpsol(lp, out); }) - startup);
      optimum = !best ? "glpsol failed" : *best == length ? "equal" : "differs: " + std::to_string(*best);
    }
    std::printf("%7d %7zu %7d %6s %12.3f %12.3f %8.2f %s\n", nodes, p.Edges.size(), stats.Pivots,
                stats.PivotCapReached ? "yes" : "no", ours * 1000, peer * 1000, ours > 0 ? peer / ours : 0.0,
                optimum.c_str());
  }
  return 0;
}
