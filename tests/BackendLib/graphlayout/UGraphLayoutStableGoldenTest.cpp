/*
 * Generates process logs from fixed seeds, lays out the resulting graphs in twelve settings and
 * compares the text of the results with a stored file per case. AddProcess invents a model and
 * walks it to get traces, DrawnGraph turns the log into a layout graph, LayoutText runs the
 * settings and WriteLayout prints them. A single TRandom is passed through the generation, so an
 * added, dropped or reordered draw changes the graphs and with them the stored files.
 */
#include "fixtures/common/ProgramFolder.h"
#include "graphlayout/UGraphLayoutStable.h"
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The complete output of the stable layout on generated process graphs, compared byte for byte
// with files taken from an earlier build: every change of ranks, orders, coordinates or edge
// paths shows up here. LUMORA_WRITE_GOLDEN=<folder> writes the files instead of comparing.

struct TRandom {
  // A linear congruential generator modulo 2^64; unsigned overflow wraps by definition, so a seed
  // gives the same sequence on every platform. The shift drops the low bits, which repeat with
  // short periods in such a generator, and leaves 31 bits.
  uint64_t State;
  uint32_t Next() {
    State = State * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(State >> 33);
  }
  // Gives 0 to n - 1; n must be positive, as the remainder by 0 is undefined.
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
};

// How a generated process looks: successors per activity, how far forward they reach, the
// share of back edges in percent, and whether two unconnected processes are drawn side by side.
struct TShape {
  // Name also becomes part of the file and test names, so it may hold only letters and digits.
  const char* Name;
  int MinSuccessors;
  int MaxSuccessors;
  int Reach;
  int BackPercent;
  bool TwoParts;
};

// Activities first .. first + n - 1 with start and end outside them; the traces cover every
// transition of the model.
void AddProcess(TConstraintLogView& log, int first, int n, const TShape& shape, TRandom& random) {
  // Inside this function ids are local: activities 0 to n - 1, start -1 and end n. Only the traces
  // are shifted by first.
  const int start = -1;
  const int end = n;
  // The extra list at index n holds the successors of start, which has no valid index of its own.
  std::vector<std::vector<int>> successors(static_cast<size_t>(n) + 1);
  successors[static_cast<size_t>(n)] = {0, std::min(1, n - 1)};
  for (int a = 0; a < n; ++a) {
    auto& next = successors[static_cast<size_t>(a)];
    // Both bounds are included: 2 and 4 give 2 + (0 to 2). Repeated targets are dropped below, so
    // an activity can end up with fewer successors.
    const int count = shape.MinSuccessors + random.Below(shape.MaxSuccessors - shape.MinSuccessors + 1);
    for (int i = 0; i < count; ++i) {
      int target;
      // The last three activities get the end as first successor, so walks have a way out. Back
      // edges reach 1 to 5 activities back and stop at 0: from 2 with a draw of 4, 2 - 1 - 4 = -3
      // becomes 0. The percentage is drawn before a > 0 is tested, so activity 0 uses up a draw
      // too.
      if (a >= n - 3 && i == 0)
        target = end;
      else if (random.Below(100) < shape.BackPercent && a > 0)
        target = std::max(0, a - 1 - random.Below(5));
      else
        target = a + 1 + random.Below(shape.Reach);
      // A forward step past the last activity means leaving the process.
      if (target >= n) target = end;
      if (target == a) target = a + 1 < n ? a + 1 : end;
      if (std::find(next.begin(), next.end(), target) == next.end()) next.push_back(target);
    }
  }
  // Transitions no trace has used yet, with list index n translated back to the start id.
  std::set<std::pair<int, int>> uncovered;
  for (int a = 0; a <= n; ++a)
    for (int b : successors[static_cast<size_t>(a)]) uncovered.insert({a == n ? start : a, b});
  // Ordered by activity sequence, so equal traces merge into one variation and the log order does
  // not depend on which walk came first.
  std::map<std::vector<int32_t>, int32_t> variations;
  // Walks until all transitions are used, but at most 40 * n times.
  for (int trace = 0; trace < 40 * n && !uncovered.empty(); ++trace) {
    std::vector<int32_t> activities;
    int at = start;
    // Loops could keep a walk going, so it is cut at 4 * n activities; such a trace ends at an
    // activity that need not lead to the end.
    while (static_cast<int>(activities.size()) < 4 * n) {
      const auto& next = successors[static_cast<size_t>(at == start ? n : at)];
      // A random successor is the default; each unused one then replaces it with a chance of one
      // half, and the last to do so wins. This steers walks to new transitions without making them
      // all alike.
      int choice = next[static_cast<size_t>(random.Below(static_cast<int>(next.size())))];
      for (int b : next)
        if (uncovered.count({at, b}) && random.Below(2) == 0) choice = b;
      uncovered.erase({at, choice});
      if (choice == end) break;
      // The end has already left the loop, so traces hold activities only. With first = 14 the
      // local activity 3 is logged as 17.
      activities.push_back(first + choice);
      at = choice;
    }
    if (!activities.empty()) variations[activities] += 1 + random.Below(40);
  }
  for (const auto& [activities, cases] : variations) log.Variations.push_back({activities, cases});
}

struct TCase {
  TShape Shape;
  int Activities;
  uint32_t Seed;
  // For example process_4_1.txt. Shape, size and seed together must be unique, since two cases
  // with one name would share a stored file.
  std::string Name() const {
    return std::string(Shape.Name) + "_" + std::to_string(Activities) + "_" + std::to_string(Seed) + ".txt";
  }
};

// Editing a value here changes the graphs of all cases with that shape.
const TShape Process{"process", 2, 4, 6, 20, false};
const TShape Wide{"wide", 3, 6, 14, 10, false};
const TShape Chain{"chain", 1, 2, 2, 12, false};
const TShape TwoParts{"twoparts", 2, 3, 5, 20, true};

// Sizes cross the bands of the effort parameters (150, 300, 500 and 750 edges).
const TCase Cases[] = {{Process, 4, 1},    {Process, 12, 2},   {Process, 30, 3},  {Process, 60, 4},
                       {Process, 110, 5},  {Process, 130, 13}, {Wide, 100, 14},   {Process, 205, 15},
                       {Process, 260, 6},  {Process, 330, 16}, {Wide, 16, 7},     {Wide, 50, 8},
                       {Chain, 20, 9},     {Chain, 90, 10},    {TwoParts, 14, 11}, {TwoParts, 40, 12}};

// The drawn graph: with start and end nodes joined to every variation's first and last
// activity, except for two parts, which stay unconnected.
TLayoutGraph DrawnGraph(const TConstraintLogView& log, int startId, bool withStartEnd) {
  TLayoutGraph graph = LayoutGraphFromEventLog(log);
  if (withStartEnd) {
    graph.StartNode = startId;
    graph.EndNode = startId + 1;
    // Creates the entries for start and end up front, before edge keys are added to their lists.
    for (int id : {startId, startId + 1}) {
      graph.Nodes()[id];
      graph.OutEdgeKeys[id];
      graph.InEdgeKeys[id];
    }
    for (const auto& variation : log.Variations) {
      for (TLayoutEdgeKey key : {TLayoutEdgeKey{startId, variation.Activities.front()},
                                 TLayoutEdgeKey{variation.Activities.back(), startId + 1}}) {
        // Must come before Edges()[key] below, which creates the edge: the key then enters the two
        // lists once, however many variations share it.
        if (!graph.Edges().count(key)) {
          graph.OutEdgeKeys[key.first].push_back(key);
          graph.InEdgeKeys[key.second].push_back(key);
        }
        // Variations of 12 and 30 cases that begin with the same activity give its start edge the
        // value 42.
        graph.Edges()[key].LabelValue += variation.NumberOfCases;
      }
    }
  }
  for (auto& [id, node] : graph.Nodes()) {
    node.Label = "Activity " + std::to_string(id);
    // Start and end have the two highest ids and are 30 wide. Activities vary from 80 to 140, for
    // example 80 + 10 * (9 % 7) = 100 for id 9, so that unequal widths are laid out too.
    node.Width = id >= startId ? 30 : 80 + 10 * (id % 7);
    node.Height = 30;
  }
  for (auto& [key, edge] : graph.Edges()) {
    // Widths run from 1 to 9: 100 cases give 3, and from 400 cases on the width stays at 9.
    edge.EdgeWidth = 1 + std::min(8.0, edge.LabelValue / 50);
    edge.Label = std::to_string(static_cast<int64_t>(edge.LabelValue));
  }
  return graph;
}

std::string Number(double value) {
  char text[40];
  // Seventeen significant digits identify a double exactly, so a change in its last bit shows up
  // in the text. The longest such number has 24 characters and fits the buffer.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::string Point(TLayoutPoint p) { return Number(p.X) + "," + Number(p.Y); }

void WriteLayout(std::ostringstream& out, const TLayoutGraph& graph, const TLayoutPhaseTimes& times) {
  // Besides the drawing, the crossing count and the mappings to working indexes are written, so a
  // mere renumbering of the working graph also counts as a change.
  out << "crossings " << times.Crossings << "\n";
  for (const auto& [id, node] : graph.Nodes())
    out << "node " << id << " " << Number(node.X) << " " << Number(node.Y) << " " << Number(node.Width) << " "
        << Number(node.Height) << " [" << node.Shape << "] [" << node.Label << "]\n";
  for (const auto& [key, edge] : graph.Edges()) {
    out << "edge " << key.first << " " << key.second << " [" << edge.Label << "] " << Number(edge.LabelValue)
        << " label " << Point(edge.LabelPos) << " width " << Number(edge.EdgeWidth) << " normal "
        << Point(edge.HeadNormal) << " arrow " << edge.HasArrow << " path";
    for (const auto& p : edge.Path) out << " " << Point(p);
    out << "\n";
  }
  for (const auto& [id, working] : graph.OrigToSugiNodes) out << "working node " << id << " " << working << "\n";
  for (const auto& [key, working] : graph.OrigToSugiEdges)
    out << "working edge " << key.first << " " << key.second << " " << working << "\n";
}

// Every setting of one generated graph: both directions, splines and polylines, with the
// constraints of the log, without them, and with edges held to the constraints.
std::string LayoutText(const TCase& c) {
  // The multiplication spreads neighbouring seeds such as 1 and 2 far apart in the starting state.
  TRandom random{c.Seed * 2654435761ull + 7};
  TConstraintLogView log;
  AddProcess(log, 0, c.Activities, c.Shape, random);
  int startId = c.Activities;
  if (c.Shape.TwoParts) {
    // Continues with the same generator, so the second process differs from the first; its ids
    // start where those of the first end.
    AddProcess(log, c.Activities, c.Activities, c.Shape, random);
    startId = 2 * c.Activities;
  }
  const TLayoutGraph drawn = DrawnGraph(log, startId, !c.Shape.TwoParts);
  const TOverallGraphConstraints constraints = ComputeOverallGraphConstraints(log);
  std::ostringstream out;
  out << "graph " << drawn.Nodes().size() << " nodes " << drawn.Edges().size() << " edges\n";
  const struct {
    const char* Name;
    bool Constraints;
    bool ConstrainEdges;
  } modes[] = {{"constraints", true, false}, {"free", false, false}, {"constrained edges", true, true}};
  for (const auto& mode : modes) {
    for (TPGraphLayout direction : {pglVertical, pglHorizontal}) {
      for (bool polylines : {false, true}) {
        // The layout writes into the graph it is given, so each setting starts from a fresh copy
        // of the drawn one.
        TLayoutGraph graph = drawn;
        if (mode.Constraints) {
          graph.ConstraintRanks = constraints.ConstraintRanks;
          graph.Constraints = constraints.Constraints;
        }
        TGraphLayoutOptions options;
        options.GraphLayout = direction;
        options.RenderPolyLines = polylines;
        options.StartEndAsNodes = !c.Shape.TwoParts;
        options.ConstrainEdges = mode.ConstrainEdges;
        out << "layout " << mode.Name << (direction == pglVertical ? " vertical" : " horizontal")
            << (polylines ? " polylines" : " splines") << "\n";
        TLayoutPhaseTimes times;
        try {
          TGraphLayoutStable().LayoutTimed(graph, options, &times);
        } catch (const GraphLayoutError& error) {
          // A refused layout is part of the expected output: its message is stored, and the
          // remaining settings still run. Other exceptions fail the test.
          out << "error " << error.what() << "\n";
          continue;
        }
        WriteLayout(out, graph, times);
      }
    }
  }
  return out.str();
}

std::string ReadText(const std::filesystem::path& path) {
  // Binary mode here and when writing keeps line ends untranslated, as the texts are compared byte
  // for byte.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class StableLayoutGolden : public testing::TestWithParam<TCase> {};

TEST_P(StableLayoutGolden, OutputAsStored) {
  const TCase& c = GetParam();
  const std::string text = LayoutText(c);
  // Writing replaces the comparison, and the test is reported as skipped so that such a run is not
  // taken for a match. The folder must exist, since opening a stream creates no directories.
  if (const char* folder = std::getenv("LUMORA_WRITE_GOLDEN")) {
    std::ofstream(std::filesystem::path(folder) / c.Name(), std::ios::binary) << text;
    GTEST_SKIP() << "written";
  }
  const std::filesystem::path path = lu_test::RunningProgramFolder() / "data/graphlayout" / c.Name();
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const std::string golden = ReadText(path);
  if (text == golden) return;
  // The first differing line says where the layout changed.
  std::istringstream got(text);
  std::istringstream want(golden);
  std::string a;
  std::string b;
  for (int line = 1;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(got, a));
    const bool moreB = static_cast<bool>(std::getline(want, b));
    if (!moreA && !moreB) break;
    // Comparing the read results as well catches a text that stops early: an empty line and the
    // end of the text can both leave an empty string.
    if (a != b || moreA != moreB) {
      ADD_FAILURE() << c.Name() << " line " << line << "\n got: " << a << "\nwant: " << b;
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, StableLayoutGolden, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase>& param) {
                           std::string name = param.param.Name();
                           // Cuts off ".txt", because test names may not contain a dot:
                           // process_4_1.txt becomes process_4_1.
                           name.resize(name.size() - 4);
                           return name;
                         });

}  // namespace
}  // namespace DudizezAzevoz
