// Our side of the graph layout comparison with dot and elkjs: generates the event log of a
// process with NODES activities (2 to 4 successors each), derives the overall constraints and
// the process graph from it, and lays the graph out in each of four settings (vertical and
// horizontal, splines and polylines): once untimed, then RUNS times, each run deriving the
// constraints from the log again and laying out a fresh copy through the engine's own entry
// (the phase times come from a second, untimed layout of another copy). Writes one JSON object:
// the graph as the peers need it, then per setting the seconds of every run (layout alone and
// the constraints' derivation), the median seconds of each phase group, the weighted crossings
// left by ordering, the final geometry and a hash of that geometry at full precision (node boxes,
// edge paths, label positions and arrow normals, bit for bit), so that two builds can be shown to
// lay the graphs out identically.
//
//   graph_layout_peer NODES SEED RUNS

#include "application/requests/UEditTableMapping.h"
#include "graphlayout/UGraphLayoutStable.h"
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A small deterministic generator, so that every run and every machine sees the same log.
struct TRandom {
  uint64_t State;
  uint32_t Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(State >> 33);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// A process model: activities 0 .. n-1, start n, end n + 1; each activity has 2 to 4 successors,
// mostly further on, sometimes back (loops), and the last activities may end the case.
TConstraintLogView GenerateLog(int n, uint32_t seed) {
  TRandom random{seed * 2654435761ull + 7};
  const int start = n;
  const int end = n + 1;
  std::vector<std::vector<int>> successors(static_cast<size_t>(n) + 1);
  successors[static_cast<size_t>(start)] = {0, std::min(1, n - 1)};
  for (int a = 0; a < n; ++a) {
    auto& next = successors[static_cast<size_t>(a)];
    const int count = 2 + random.Below(3);
    for (int i = 0; i < count; ++i) {
      int target;
      if (a >= n - 3 && i == 0)
        target = end;
      else if (random.Below(10) < 2 && a > 0)
        target = std::max(0, a - 1 - random.Below(5));
      else
        target = a + 1 + random.Below(6);
      if (target >= n) target = end;
      if (target == a) target = a + 1 < n ? a + 1 : end;
      if (std::find(next.begin(), next.end(), target) == next.end()) next.push_back(target);
    }
  }
  std::set<std::pair<int, int>> uncovered;
  for (int a = 0; a <= n; ++a)
    for (int b : successors[static_cast<size_t>(a)]) uncovered.insert({a == n ? start : a, b});
  std::map<std::vector<int32_t>, int32_t> variations;
  for (int trace = 0; trace < 40 * n && !uncovered.empty(); ++trace) {
    std::vector<int32_t> activities{start};
    int at = start;
    while (at != end && static_cast<int>(activities.size()) < 4 * n) {
      const auto& next = successors[static_cast<size_t>(at == start ? n : at)];
      // Prefer a transition not seen yet, so that every transition of the model shows up.
      int choice = next[static_cast<size_t>(random.Below(static_cast<int>(next.size())))];
      for (int b : next)
        if (uncovered.count({at, b}) && random.Below(2) == 0) choice = b;
      uncovered.erase({at, choice});
      activities.push_back(choice);
      at = choice;
    }
    if (activities.back() != end) activities.push_back(end);
    variations[activities] += 1 + random.Below(40);
  }
  // The log holds the activities only; start and end are nodes of the drawn graph.
  TConstraintLogView log;
  for (const auto& [activities, cases] : variations)
    if (activities.size() > 2)
      log.Variations.push_back({std::vector<int32_t>(activities.begin() + 1, activities.end() - 1), cases});
  return log;
}

// The process graph as drawn: the log's graph plus start and end nodes joined to the first
// and last activity of every variation.
TLayoutGraph DrawnGraph(const TConstraintLogView& log, int n) {
  TLayoutGraph graph = LayoutGraphFromEventLog(log);
  graph.StartNode = n;
  graph.EndNode = n + 1;
  for (int id : {n, n + 1}) {
    graph.Nodes()[id];
    graph.OutEdgeKeys[id];
    graph.InEdgeKeys[id];
  }
  for (const auto& variation : log.Variations) {
    for (TLayoutEdgeKey key :
         {TLayoutEdgeKey{n, variation.Activities.front()}, TLayoutEdgeKey{variation.Activities.back(), n + 1}}) {
      if (!graph.Edges().count(key)) {
        graph.Edges()[key];
        graph.OutEdgeKeys[key.first].push_back(key);
        graph.InEdgeKeys[key.second].push_back(key);
      }
      graph.Edges()[key].LabelValue += variation.NumberOfCases;
    }
  }
  return graph;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t m = values.size() / 2;
  return values.size() % 2 ? values[m] : (values[m - 1] + values[m]) / 2;
}

// The exact result of a layout: every double by its bits, in map order.
uint64_t LayoutHash(const TLayoutGraph& result) {
  std::string bytes;
  auto put = [&bytes](const auto& value) {
    char raw[sizeof(value)];
    std::memcpy(raw, &value, sizeof(value));
    bytes.append(raw, sizeof(value));
  };
  auto putPoint = [&put](const TLayoutPoint& p) {
    put(p.X);
    put(p.Y);
  };
  for (const auto& [id, node] : result.Nodes()) {
    put(id);
    put(node.X);
    put(node.Y);
    put(node.Width);
    put(node.Height);
  }
  for (const auto& [key, edge] : result.Edges()) {
    put(key.first);
    put(key.second);
    put(edge.Path.size());
    for (const auto& point : edge.Path) putPoint(point);
    putPoint(edge.LabelPos);
    putPoint(edge.HeadNormal);
    put(edge.HasArrow);
  }
  return Fnv1a64(bytes);
}

const char* const PhaseNames[] = {"build", "ranks", "proper",   "order", "rankCoordinates", "crossCoordinates",
                                  "ports", "edges", "placement"};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: graph_layout_peer NODES SEED RUNS\n");
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const auto seed = static_cast<uint32_t>(std::atoi(argv[2]));
  const int runs = std::max(1, std::atoi(argv[3]));
  const TConstraintLogView log = GenerateLog(n, seed);

  auto started = std::chrono::steady_clock::now();
  TOverallGraphConstraints constraints = ComputeOverallGraphConstraints(log);
  const double constraintSeconds = Seconds(started);
  TLayoutGraph graph = DrawnGraph(log, n);
  graph.ConstraintRanks = constraints.ConstraintRanks;
  graph.Constraints = constraints.Constraints;
  for (auto& [id, node] : graph.Nodes()) {
    node.Label = "Activity " + std::to_string(id);
    node.Width = id >= n ? 30 : 80 + 10 * (id % 7);
  }
  for (auto& [key, edge] : graph.Edges()) edge.EdgeWidth = 1 + std::min(8.0, edge.LabelValue / 50);

  std::printf("{\"nodes\":%d,\"edges\":%zu,\"variations\":%zu,\"constraintSeconds\":%.6f,\"graph\":{\"nodes\":[",
              static_cast<int>(graph.Nodes().size()), graph.Edges().size(), log.Variations.size(), constraintSeconds);
  bool first = true;
  for (const auto& [id, node] : graph.Nodes()) {
    std::printf("%s[%d,%.1f,%.1f]", first ? "" : ",", id, node.Width, id >= n ? node.Width : 30.0);
    first = false;
  }
  std::printf("],\"edges\":[");
  first = true;
  for (const auto& [key, edge] : graph.Edges()) {
    std::printf("%s[%d,%d,%.1f]", first ? "" : ",", key.first, key.second, edge.LabelValue);
    first = false;
  }
  std::printf("]},\"layouts\":[");

  const struct {
    const char* Name;
    TPGraphLayout Direction;
    bool Polylines;
  } settings[] = {{"vertical splines", pglVertical, false},
                  {"vertical polylines", pglVertical, true},
                  {"horizontal splines", pglHorizontal, false},
                  {"horizontal polylines", pglHorizontal, true}};
  TGraphLayoutStable engine;
  bool firstSetting = true;
  for (const auto& setting : settings) {
    TGraphLayoutOptions options;
    options.GraphLayout = setting.Direction;
    options.RenderPolyLines = setting.Polylines;
    options.StartEndAsNodes = true;
    std::vector<std::vector<double>> phases(TLayoutPhaseTimes::lpCount);
    std::vector<double> totals;
    std::vector<double> derivations;
    TLayoutGraph result;
    int64_t crossings = 0;
    int64_t pivots = 0;
    std::string error;
    for (int run = -1; run < runs && error.empty(); ++run) {
      started = std::chrono::steady_clock::now();
      const TOverallGraphConstraints derived = ComputeOverallGraphConstraints(log);
      const double derivation = Seconds(started);
      if (derived.Constraints != constraints.Constraints || derived.ConstraintRanks != constraints.ConstraintRanks) {
        error = "the constraints differ between runs";
        break;
      }
      TLayoutGraph copy = graph;
      TLayoutGraph timedCopy = graph;
      TLayoutPhaseTimes times;
      double total = 0;
      try {
        // The timed run goes through the entry the product calls; the phases come from a second,
        // untimed run of the same layout.
        started = std::chrono::steady_clock::now();
        engine.Layout(copy, options);
        total = Seconds(started);
        engine.LayoutTimed(timedCopy, options, &times);
      } catch (const std::exception& e) {
        error = e.what();
        break;
      }
      // The first run only warms caches and allocator up.
      if (run < 0) continue;
      totals.push_back(total);
      derivations.push_back(derivation);
      for (int p = 0; p < TLayoutPhaseTimes::lpCount; ++p) phases[static_cast<size_t>(p)].push_back(times.Seconds[p]);
      crossings = times.Crossings;
      pivots = times.Pivots;
      result = std::move(copy);
    }
    std::printf("%s{\"name\":\"%s\"", firstSetting ? "" : ",", setting.Name);
    firstSetting = false;
    if (!error.empty()) {
      for (char& c : error)
        if (c == '"' || c == '\\' || c == '\n') c = ' ';
      std::printf(",\"error\":\"%s\"}", error.c_str());
      continue;
    }
    std::printf(",\"seconds\":%.6f,\"orderCrossings\":%lld,\"pivots\":%lld,\"layoutHash\":\"%016llx\",\"runs\":[",
                Median(totals), static_cast<long long>(crossings), static_cast<long long>(pivots),
                static_cast<unsigned long long>(LayoutHash(result)));
    for (size_t run = 0; run < totals.size(); ++run)
      std::printf("%s[%.6f,%.6f]", run ? "," : "", totals[run], derivations[run]);
    std::printf("],\"phases\":{");
    for (int p = 0; p < TLayoutPhaseTimes::lpCount; ++p)
      std::printf("%s\"%s\":%.6f", p ? "," : "", PhaseNames[p], Median(phases[static_cast<size_t>(p)]));
    std::printf("},\"positions\":[");
    first = true;
    for (const auto& [id, node] : result.Nodes()) {
      std::printf("%s[%d,%.2f,%.2f,%.1f,%.1f]", first ? "" : ",", id, node.X, node.Y, node.Width, node.Height);
      first = false;
    }
    std::printf("],\"paths\":[");
    first = true;
    for (const auto& [key, edge] : result.Edges()) {
      std::printf("%s[%d,%d,[", first ? "" : ",", key.first, key.second);
      first = false;
      for (size_t i = 0; i < edge.Path.size(); ++i)
        std::printf("%s%.2f,%.2f", i ? "," : "", edge.Path[i].X, edge.Path[i].Y);
      std::printf("]]");
    }
    std::printf("]}");
  }
  std::printf("]}\n");
  return 0;
}
