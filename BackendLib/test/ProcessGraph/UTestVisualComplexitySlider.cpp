// The complexity slider of process graphs: which edges and nodes a graph shows at a slider position,
// how many steps the slider offers, how start and end nodes and disconnected parts take part, and the
// cap of a graph with too many edges, cut with a warning.
#include "StringConvert.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "lu/assert_cast.h"
#include "processmining/items/UMineProcess.h"
#include "test/ProcessGraph/UTestGraphLayout.h"
#include "test/UTest.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz::UTestVisualComplexitySlider {

using UTestGraphLayout::Case;
using TEdge = std::pair<std::string, std::string>;

// One kind of case in the test log: Count cases that each run through Activities in this order.
// The counts decide how often each edge occurs, and so which edges survive a low slider position.
struct LogVariant {
  int32_t Count = 0;
  std::vector<std::string> Activities;
};

// Edges and nodes are named differently here. An edge holds the tail and head of the graph's JSON,
// a node its label. For activities the two agree, but the start node is "NODE_START" in an edge
// and "!!START_NODE!!" among the visible nodes.
struct ExpectedGraph {
  std::vector<TEdge> Edges;
  std::vector<std::string> VisibleNodes;
};

struct GraphResult {
  int32_t SliderSteps = 0;
  std::vector<TEdge> Edges;
  std::vector<std::string> VisibleNodes;
};

struct GraphSummary {
  bool HasErrors = false;
  bool HasWarnings = false;
  int32_t SliderSteps = 0;
  int32_t EdgeCount = 0;
  int32_t NodeCount = 0;
};

// Case ids run on across the variants, so no two cases share one, and an activity's time is its
// index in the variant. Two cases of a, b, c and one of a, c become cases 0 and 1 with times 0, 1,
// 2 and case 2 with times 0, 1. A variant with Count 0 adds no case.
std::vector<Case> ExpandVariants(const std::vector<LogVariant>& variants) {
  std::vector<Case> cases;
  int32_t caseId = 0;
  for (const LogVariant& variant : variants) {
    std::vector<int64_t> times;
    for (std::size_t i = 0; i < variant.Activities.size(); ++i) times.push_back(static_cast<int64_t>(i));
    for (int32_t i = 0; i < variant.Count; ++i) cases.push_back({caseId++, variant.Activities, times});
  }
  return cases;
}

namespace {

// A graph without the settings or without the step element counts as 0 steps, so a check that
// expects 1 or more fails with a message instead of reading a missing node.
int32_t SliderStepsOf(const TBXMLNodePtr& root) {
  const TBXMLNodePtr settings = root->FindChild("settings");
  const TBXMLNodePtr steps = settings ? settings->FindChild("complexitySliderSteps") : nullptr;
  return steps ? StrToInt32(steps->Value()) : 0;
}

int32_t ChildCount(const TBXMLNodePtr& node) { return static_cast<int32_t>(ChildNodesOf(node).size()); }

// Gives "a->b, b->c" for a failure message, and an empty text for no edges.
std::string EdgesText(const std::vector<TEdge>& edges) {
  std::vector<std::string> texts;
  for (const TEdge& edge : edges) texts.push_back(edge.first + "->" + edge.second);
  std::string text;
  for (std::size_t i = 0; i < texts.size(); ++i) text += (i ? ", " : "") + texts[i];
  return text;
}

}  // namespace

// Takes the JSON by value because the parsing consumes it. Everything returned is copied into
// strings, so the result doesn't depend on the parsed document, which ends with this call.
GraphResult ReadGraph(TJSONObject json) {
  std::shared_ptr<TBXMLDocument> document;
  const TBXMLNodePtr root = UTestGraphLayout::GraphDocumentElement(std::move(json), document);
  GraphResult result;
  for (const TBXMLNodePtr& edge : ChildNodesOf(root->FindChild("edges")))
    result.Edges.emplace_back(UTestGraphLayout::RequiredMember(edge, "tail", "edges.tail")->Value(),
                              UTestGraphLayout::RequiredMember(edge, "head", "edges.head")->Value());
  result.SliderSteps = SliderStepsOf(root);
  for (const TBXMLNodePtr& node : ChildNodesOf(root->FindChild("nodes")))
    result.VisibleNodes.push_back(UTestGraphLayout::RequiredMember(node, "label", "nodes.label")->Value());
  return result;
}

// The counterpart of ReadGraph for graphs too large to compare by name: it keeps only counts and
// flags. An error or warning is recognised by the presence of its element, whatever the element
// contains.
GraphSummary ReadGraphSummary(TJSONObject json) {
  std::shared_ptr<TBXMLDocument> document;
  const TBXMLNodePtr root = UTestGraphLayout::GraphDocumentElement(std::move(json), document);
  GraphSummary summary;
  summary.HasErrors = root->FindChild("errorStrings") != nullptr;
  summary.HasWarnings = root->FindChild("warningStrings") != nullptr;
  summary.EdgeCount = ChildCount(root->FindChild("edges"));
  summary.NodeCount = ChildCount(root->FindChild("nodes"));
  summary.SliderSteps = SliderStepsOf(root);
  return summary;
}

// Ten names walked through their permutations, each step lengthening every third name by "a": 506
// activities and 963 distinct steps between them over 150 variants.
std::vector<LogVariant> TooManyEdgesVariants() {
  // The 506 activities add up as follows: the first variant brings 10 names, and every later
  // lengthening makes a name not seen before. Rounds with r % 3 == 0 lengthen four names
  // (positions 0, 3, 6, 9), the others three, so the remaining 149 rounds add 49 * 4 + 100 * 3 =
  // 496.
  std::vector<std::string> names = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
  std::vector<LogVariant> variants;
  for (int32_t r = 0; r < 150; ++r) {
    std::next_permutation(names.begin(), names.end());
    // The lengthened names stay in the vector, so the next permutation starts from them. The first
    // round turns a b c d e f g h j i into aa b c da e f ga h j ia.
    for (std::size_t p = static_cast<std::size_t>(r % 3); p < names.size(); p += 3) names[p] += "a";
    // The counts fall from 150 to 1, so the variants differ in frequency and none is empty.
    variants.push_back({150 - r, names});
  }
  return variants;
}

// Each check mines a fresh application from its variants, reads the JSON back and compares it.
// Nothing but the settings object passed in carries over from one check to the next.
struct VisualComplexitySliderTester : UTestGraphLayout::GenericGraphTester {
  TJSONObject MineGraph(const TProcessGraphSettings& settings, const std::vector<LogVariant>& variants) {
    // The settings are adapted to the new application below, so this works on a copy and the
    // caller can reuse its own object for the next graph. The miner gets a pointer to the copy,
    // which therefore has to outlive it.
    TProcessGraphSettings copy(settings);
    // Has to come first: the settings, the miner and the item lookup below all refer to the
    // application made here.
    CreateEventLogApplication(ExpandVariants(variants), nullptr);
    UTestGraphLayout::PointSettingsAtEventLog(*this, copy);
    // The automatic mode is derived from the default mode on every run. With csmDefaultValue,
    // which the tests here use, it is off and the configured percentages apply.
    copy.SliderState.ComplexitySliderAuto = copy.DefaultComplexitySliderMode == csmAuto;
    TJSONObject json;
    TDashboardItemRef reference;
    reference.UID = TUID::TempId();
    THeuristicMiner miner(reference, &copy, FApplication);
    auto* item = lu::assert_cast<TDashboardItemProcessGraph>(FindDashboardItem("processgraph1"));
    miner.RunAlgorithm(json, item, false);
    return json;
  }

  // Both lists come by value so that they can be sorted: the order of edges doesn't matter, but an
  // edge that appears twice on one side only is still a mismatch.
  void CheckEdges(std::vector<TEdge> expected, std::vector<TEdge> actual, const std::string& label) {
    std::sort(expected.begin(), expected.end());
    std::sort(actual.begin(), actual.end());
    Check(expected == actual,
          label + " edges do not match expectation: " + EdgesText(expected) + " != " + EdgesText(actual));
  }

  // The percentage isn't a parameter: it has to be in the settings before the call. The number of
  // steps is compared first, then the nodes, then the edges.
  void CheckGraph(const std::string& name, const TProcessGraphSettings& settings, int32_t sliderSteps,
                  const std::vector<LogVariant>& variants, const ExpectedGraph& expected) {
    StartSubTest(name);
    const GraphResult graph = ReadGraph(MineGraph(settings, variants));
    Check(sliderSteps == graph.SliderSteps, "Expected number of complexity slider steps: " +
                                                std::to_string(sliderSteps) + " != " + std::to_string(graph.SliderSteps));
    std::vector<std::string> expectedNodes = expected.VisibleNodes;
    std::vector<std::string> nodes = graph.VisibleNodes;
    std::sort(expectedNodes.begin(), expectedNodes.end());
    std::sort(nodes.begin(), nodes.end());
    Check(expectedNodes == nodes, "Visible nodes do not match expectation: " + JoinWithComma(expectedNodes) +
                                      " != " + JoinWithComma(nodes));
    CheckEdges(expected.Edges, graph.Edges, "Visible");
  }

  // Sets the slider on a copy, so the calls don't influence each other, unlike the checks of
  // TestComplexitySlider, which change one shared settings object.
  void CheckLargeGraph(const TProcessGraphSettings& settings, const std::vector<LogVariant>& variants,
                       int32_t edges, int32_t nodes, bool warning, double percentage) {
    StartSubTest("Test full graph (too large), detail slider at: " +
                 FloatToStrSep(percentage, 0, 0, StandardFormatSettings.DecimalSeparator(),
                               StandardFormatSettings.ThousandSeparator) +
                 "%.");
    TProcessGraphSettings copy(settings);
    copy.SliderState.ComplexitySliderPercentage = percentage;
    const GraphSummary summary = ReadGraphSummary(MineGraph(copy, variants));
    Check(!summary.HasErrors, "The graph should not have any errors.");
    Check(edges == summary.EdgeCount,
          "Expected number of edges: " + std::to_string(edges) + " != " + std::to_string(summary.EdgeCount));
    Check(nodes == summary.NodeCount,
          "Expected number of nodes: " + std::to_string(nodes) + " != " + std::to_string(summary.NodeCount));
    // The two beginnings complete the same text to "Expected a warning" or "Not expected a
    // warning".
    Check(warning == summary.HasWarnings, std::string(warning ? "E" : "Not e") + "xpected a warning");
  }

  // One settings object runs through the whole test, so each block inherits what the earlier ones
  // left in it. The first block steers by the default percentage and leaves the slider state
  // alone; from the multiple paths on, the slider state is set.
  void TestComplexitySlider() {
    TProcessGraphSettings settings;
    settings.DefaultComplexitySliderMode = csmDefaultValue;
    settings.ShowComplexitySlider = true;

    StartTest("Simple visual complexity slider tests");
    // a->b and b->c occur twice, a->c once. At 0 percent a->c goes, but no node does, as a and c
    // still have other edges.
    const std::vector<LogVariant> shortcut = {{2, {"a", "b", "c"}}, {1, {"a", "c"}}};
    CheckGraph("Full graph", settings, 1, shortcut, {{{"a", "b"}, {"a", "c"}, {"b", "c"}}, {"a", "b", "c"}});
    settings.DefaultComplexitySliderPercentage = 0;
    CheckGraph("Single hidden edge", settings, 1, shortcut, {{{"a", "b"}, {"b", "c"}}, {"a", "b", "c"}});
    // Here the rare path is the only one through d and e, so both nodes vanish along with their
    // edges.
    CheckGraph("Hidden nodes", settings, 1, {{2, {"a", "b", "c"}}, {1, {"a", "d", "e", "c"}}},
               {{{"a", "b"}, {"b", "c"}}, {"a", "b", "c"}});
    const std::vector<LogVariant> apart = {{2, {"a", "b", "c"}}, {1, {"d", "e", "f"}}};
    settings.DefaultComplexitySliderPercentage = 100;
    CheckGraph("Disconnected graphs full", settings, 1, apart,
               {{{"a", "b"}, {"b", "c"}, {"d", "e"}, {"e", "f"}}, {"a", "b", "c", "d", "e", "f"}});
    settings.DefaultComplexitySliderPercentage = 0;
    CheckGraph("Disconnected graphs filtered", settings, 1, apart, {{{"a", "b"}, {"b", "c"}}, {"a", "b", "c"}});

    StartTest("Complexity slider with multiple paths.");
    settings.DefaultComplexitySliderPercentage = 100;
    // Edge totals over these 25 cases: a->b 12, b->d 10, d->c 10, b->c 8, e->f 7, a->d 4, d->e 4,
    // a->c 2, c->e 2, f->f 2, a->a 1, a->e 1. The expected edges below don't follow these totals
    // alone: at 85 percent only f->f is hidden although a->a is rarer, and at 20 percent d->e is
    // shown but a->d is not.
    const std::vector<LogVariant> paths = {{8, {"a", "b", "c"}},           {4, {"a", "d", "c"}},
                                           {6, {"b", "d", "c"}},           {4, {"a", "b", "d", "e", "f"}},
                                           {2, {"a", "c", "e", "f"}},      {1, {"a", "a", "e", "f", "f", "f"}}};
    const std::vector<std::string> all = {"a", "b", "c", "d", "e", "f"};
    const auto atPercentage = [&](const std::string& name, double percentage, const std::vector<TEdge>& edges,
                                  const std::vector<std::string>& nodes) {
      // Written to the shared settings through the reference capture, so the last percentage stays
      // set after the block.
      settings.SliderState.ComplexitySliderPercentage = percentage;
      CheckGraph(name, settings, 8, paths, {edges, nodes});
    };
    // With -1 in the slider state and a default of 100, all twelve edges are expected.
    atPercentage("Larger graph full", -1,
                 {{"a", "a"}, {"a", "b"}, {"a", "c"}, {"a", "d"}, {"a", "e"}, {"b", "c"}, {"b", "d"}, {"c", "e"},
                  {"d", "c"}, {"d", "e"}, {"e", "f"}, {"f", "f"}},
                 all);
    atPercentage("Larger graph 85%", 85,
                 {{"a", "a"}, {"a", "b"}, {"a", "c"}, {"a", "d"}, {"a", "e"}, {"b", "c"}, {"b", "d"}, {"c", "e"},
                  {"d", "c"}, {"d", "e"}, {"e", "f"}},
                 all);
    atPercentage("Larger graph 50%", 50,
                 {{"a", "b"}, {"a", "c"}, {"a", "d"}, {"b", "c"}, {"b", "d"}, {"d", "c"}, {"d", "e"}, {"e", "f"}}, all);
    atPercentage("Larger graph 20%", 20, {{"a", "b"}, {"b", "c"}, {"b", "d"}, {"d", "c"}, {"d", "e"}, {"e", "f"}},
                 all);
    // e and f lose all their edges and disappear, while c stays, reached through d although b->c
    // is hidden.
    atPercentage("Larger graph 0%", 0, {{"a", "b"}, {"b", "d"}, {"d", "c"}}, {"a", "b", "c", "d"});

    StartTest("Complexity slider start/end nodes");
    // Six cases start with a and one with b, and all seven end with c. The edge from the start
    // node to b is thus the rarest and the first to go, at 50 percent; d follows at 0.
    const std::vector<LogVariant> ends = {{4, {"a", "b", "c"}}, {2, {"a", "d", "c"}}, {1, {"b", "c"}}};
    settings.SliderState.ComplexitySliderPercentage = 100;
    CheckGraph("Full graph without start/end nodes", settings, 1, ends,
               {{{"a", "b"}, {"a", "d"}, {"b", "c"}, {"d", "c"}}, {"a", "b", "c", "d"}});
    settings.SliderState.ComplexitySliderPercentage = 0;
    CheckGraph("Filtered graph without start/end nodes", settings, 1, ends,
               {{{"a", "b"}, {"b", "c"}}, {"a", "b", "c"}});
    settings.ShowStartEnd = pgseNodes;
    settings.SliderState.ComplexitySliderPercentage = 100;
    CheckGraph("Full graph with start/end nodes", settings, 2, ends,
               {{{"NODE_START", "a"}, {"NODE_START", "b"}, {"a", "b"}, {"a", "d"}, {"b", "c"}, {"c", "NODE_END"},
                 {"d", "c"}},
                {"!!END_NODE!!", "!!START_NODE!!", "a", "b", "c", "d"}});
    settings.SliderState.ComplexitySliderPercentage = 50;
    CheckGraph("Filtered graph with start/end nodes 50%", settings, 2, ends,
               {{{"NODE_START", "a"}, {"a", "b"}, {"a", "d"}, {"b", "c"}, {"c", "NODE_END"}, {"d", "c"}},
                {"!!END_NODE!!", "!!START_NODE!!", "a", "b", "c", "d"}});
    settings.SliderState.ComplexitySliderPercentage = 0;
    CheckGraph("Filtered graph with start/end nodes 0%", settings, 2, ends,
               {{{"NODE_START", "a"}, {"a", "b"}, {"b", "c"}, {"c", "NODE_END"}},
                {"!!END_NODE!!", "!!START_NODE!!", "a", "b", "c"}});
    // Back to icons, since the graphs below are expected without nodes for start and end.
    settings.ShowStartEnd = pgseIcons;

    StartTest("Complexity slider disconnected graphs");
    const std::vector<LogVariant> parts = {{4, {"a", "b", "c"}}, {2, {"d", "e", "f"}}};
    settings.SliderState.ComplexitySliderPercentage = 100;
    CheckGraph("Full disconnected graph", settings, 1, parts,
               {{{"a", "b"}, {"b", "c"}, {"d", "e"}, {"e", "f"}}, {"a", "b", "c", "d", "e", "f"}});
    settings.SliderState.ComplexitySliderPercentage = 0;
    CheckGraph("Filtered disconnected graph (0%)", settings, 1, parts, {{{"a", "b"}, {"b", "c"}}, {"a", "b", "c"}});
  }

  void TestTooManyEdges() {
    StartTest("Test graph that has too many edges");
    TProcessGraphSettings settings;
    settings.DefaultComplexitySliderMode = csmDefaultValue;
    settings.ShowComplexitySlider = true;
    const std::vector<LogVariant> variants = TooManyEdgesVariants();
    // The expected numbers hang on the exact output of TooManyEdgesVariants. Of its 963 steps 800
    // are kept, and all 506 nodes.
    CheckLargeGraph(settings, variants, 800, 506, true, 100.0);
    // The cap still applies at 80 percent, hence the same 800 edges and a warning, though nodes
    // are already dropping out. At 60 percent 646 edges fit under it and the warning is gone.
    CheckLargeGraph(settings, variants, 800, 445, true, 80.0);
    CheckLargeGraph(settings, variants, 646, 388, false, 60.0);
    CheckLargeGraph(settings, variants, 478, 318, false, 40.0);
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<VisualComplexitySliderTester> helper(runner);
  helper([](VisualComplexitySliderTester& tester) {
    tester.TestComplexitySlider();
    tester.TestTooManyEdges();
  });
}

}  // namespace DudizezAzevoz::UTestVisualComplexitySlider
