// The metrics of mined nodes and edges: weights, case frequencies and percentages, start and end
// counts, repetitions, the statistics of the size attribute and of throughput times, and the display
// texts of the size statistics.
#include "application/document/UApplication.h"
#include "lu/assert_not_null.h"
#include "model/UDisplaySettings.h"
#include "tables/UMultiDataSet.h"
#include "test/ProcessGraph/UHeuristicMinerTester.h"
#include "test/UTest.h"

#include <cstdint>
#include <random>

namespace DudizezAzevoz::UTestMinerMetrics {

using namespace UTestHeuristicMiner;

namespace {

// Each test method starts again from the seed; the expected numbers are those of this exact rule.
struct TRandomCaseSource {
  std::mt19937 Engine{5489u};

  // Outputs at and above 4294000000 are redrawn so that every value is equally likely.
  int32_t Draw() {
    uint32_t r = static_cast<uint32_t>(Engine());
    while (r >= 4294000000u) r = static_cast<uint32_t>(Engine());
    // The remainder runs from 0 to 999999, so adding 1 gives the range 1 to 1000000: an output of
    // 1000000 becomes 1 and 1999999 becomes 1000000.
    return static_cast<int32_t>(1 + r % 1000000u);
  }
};

bool Odd(int32_t value) { return value % 2 != 0; }

// The generator keeps a reference to source, so source has to outlive it. A case takes four draws
// in a fixed order: start time, order of the Stap2 pair, Stap4 variant, order of Stap6 and Stap7.
// Adding, dropping or moving a draw shifts the cases after it and with them the expected counts.
TCaseGenerator SizeMetricCases(TRandomCaseSource& source) {
  return [&source](const TEventAdder& add) {
    const int32_t a = source.Draw();
    add(a, "Stap1", "1");
    // In both branches the second activity of the pair has size 2, so the edge inside the pair
    // sums to twice its count while the edge from Stap1 sums to just its count.
    if (Odd(source.Draw())) {
      add(a + 1, "Stap2b", "1");
      add(a + 2, "Stap2a", "2");
    } else {
      add(a + 1, "Stap2a", "1");
      add(a + 2, "Stap2b", "2");
    }
    add(a + 3, "Stap3", "1");
    // The three variants have different sizes, so a mix-up shows in the sums: the test expects 307
    // x 1 = 307, 367 x 2 = 734 and 326 x 3 = 978.
    switch (source.Draw() % 3) {
      case 0:
        add(a + 4, "Stap4a", "1");
        break;
      case 1:
        add(a + 4, "Stap4b", "2");
        break;
      default:
        add(a + 4, "Stap4c", "3");
        break;
    }
    add(a + 5, "Stap5", "2");
    if (Odd(source.Draw())) {
      add(a + 6, "Stap7", "3");
      add(a + 7, "Stap6", "1");
    } else {
      add(a + 6, "Stap6", "1");
      add(a + 7, "Stap7", "3");
    }
    add(a + 8, "Stap8", "1");
  };
}

// A choice between two activities and an optional repetition of the last one.
TCaseGenerator ChoiceCases(TRandomCaseSource& source) {
  // The number of draws depends on the branch: three in a case with Stap2b, four in one with
  // Stap2a, because the time of Stap2a needs its own draw.
  return [&source](const TEventAdder& add) {
    const int32_t a = source.Draw();
    add(a, "Stap1", "1");
    if (Odd(source.Draw())) {
      add(a + 6, "Stap2b", "1");
    } else {
      // Stap2a comes 4 or 2 after Stap1 and so 3 or 5 before Stap3, while Stap2b above is fixed at
      // 6 after and 1 before. Only the Stap2a edges therefore have a spread in throughput time.
      add(Odd(source.Draw()) ? a + 4 : a + 2, "Stap2a", "1");
    }
    add(a + 7, "Stap3", "1");
    add(a + 8, "Stap4", "1");
    // The repetition comes 2 after the first Stap4 and makes a self-loop. Such a case counts twice
    // for the events of Stap4 but once for its cases.
    if (!Odd(source.Draw())) add(a + 10, "Stap4", "1");
  };
}

// Two activities in either order, like parallel branches, and short cases that skip most of it.
TCaseGenerator ParallelCases(TRandomCaseSource& source) {
  return [&source](const TEventAdder& add) {
    const int32_t a = source.Draw();
    // Draws divisible by 10 are one tenth of the range. These cases are what makes Stap4 a start
    // activity and Stap6 an end activity, and they leave Stap1 to Stap3 with 90 percent of the
    // cases.
    if (source.Draw() % 10 == 0) {
      add(a, "Stap4", "1");
      add(a + 1, "Stap5", "1");
      add(a + 2, "Stap6", "1");
      return;
    }
    add(a, "Stap1", "1");
    if (Odd(source.Draw())) {
      add(a + 2, "Stap2b", "1");
      // The gap inside the pair is 3 or 1 here. In the other branch Stap2a comes first at the same
      // two times and Stap2b follows at 6, which gives gaps of 1 or 3.
      add(Odd(source.Draw()) ? a + 5 : a + 3, "Stap2a", "1");
    } else {
      add(Odd(source.Draw()) ? a + 5 : a + 3, "Stap2a", "1");
      add(a + 6, "Stap2b", "1");
    }
    add(a + 7, "Stap3", "1");
    add(a + 8, "Stap4", "1");
    // With the repetition, Stap5 is added twice at a + 11, which gives a self-loop of duration 0.
    // Stap4 then leads to Stap5 after 1; without the repetition it takes 3.
    if (!Odd(source.Draw())) {
      add(a + 10, "Stap4", "1");
      add(a + 11, "Stap5", "1");
    }
    add(a + 11, "Stap5", "1");
  };
}

// Sizes all 1: count events of size 1, their sum.
TStats Ones(double sum) { return {1, 1, 1, sum}; }
// Expected throughput where no time passes: edges at NODE_START and NODE_END, nodes that only
// begin a case, and the Stap5 self-loop, whose events share one time.
const TStats TTZero{};

// Sizes holds one text per activity in the order A, B, C; an empty text stands for an event
// without a size.
struct TCase {
  int32_t Id;
  std::vector<std::string> Sizes;
};

// Cases of the activities A, B, C at times 0, 1, 2 with the sizes given.
std::vector<TTestCase> AbcCases(const std::vector<TCase>& cases) {
  std::vector<TTestCase> result;
  for (const TCase& Case : cases) result.push_back({Case.Id, {"A", "B", "C"}, {"0", "1", "2"}, Case.Sizes});
  return result;
}

}  // namespace

// The fixture of the metric tests; the node check has the base 1000 of logs of 1000 cases.
class UTestMinerMetrics : public THeuristicMinerTester {
 public:
  void CheckNodeMetrics(TTestMetrics metrics, const std::vector<TCheckNodeMetrics>& expected) {
    CheckNodeMetricsWithBase(metrics, 1000, expected);
  }

  void CheckMetricDisplay(const TMetricDisplay& expected, const TMetricDisplay& mined) {
    Check(expected.Avg == mined.Avg);
    Check(expected.Max == mined.Max);
    Check(expected.Median == mined.Median);
    Check(expected.Sum == mined.Sum);
    Check(expected.Min == mined.Min);
  }

  // Takes a copy of the metrics because operator[] below is not a const operation. Only the names
  // in expected are looked at, so further nodes in the mined graph do not fail the check.
  void CheckNodeMetricDisplays(TTestMetrics metrics, const std::map<std::string, TMetricDisplay>& expected) {
    for (const auto& [name, display] : expected) {
      // Presence is checked before the lookup, since operator[] would add a default entry for a
      // missing name and hide that the node is absent.
      Check(metrics.NodeMetricDisplays.count(name) > 0);
      CheckMetricDisplay(display, metrics.NodeMetricDisplays[name]);
    }
  }

  void CheckEdgeMetricDisplays(TTestMetrics metrics, const std::map<TTestEdge, TMetricDisplay>& expected) {
    for (const auto& [edge, display] : expected) {
      Check(metrics.EdgeMetricDisplays.count(edge) > 0);
      CheckMetricDisplay(display, metrics.EdgeMetricDisplays[edge]);
    }
  }

  void TestProcessSizeMetric() {
    StartTest("Test process graph");
    StartSubTest("Test size metrics");
    TRandomCaseSource source;
    CreateProcessA(1000, SizeMetricCases(source));
    TProcessGraphSettings settings;
    settings.ShowStartEnd = pgseNodes;
    // Each entry holds the edge's count and its size sum. The size counted is that of the event
    // the edge leads to: Stap2a to Stap2b is 495 x 2 = 990, and Stap5 to Stap7 is 523 x 3 = 1569.
    CheckEdgeWeights(MineEdgeWeights(settings),
                     {{{"NODE_START", "Stap1"}, 1000, 1000.0}, {{"Stap1", "Stap2a"}, 495, 495.0},
                      {{"Stap1", "Stap2b"}, 505, 505.0},       {{"Stap2a", "Stap2b"}, 495, 990.0},
                      {{"Stap2a", "Stap3"}, 505, 505.0},       {{"Stap2b", "Stap2a"}, 505, 1010.0},
                      {{"Stap2b", "Stap3"}, 495, 495.0},       {{"Stap3", "Stap4a"}, 307, 307.0},
                      {{"Stap3", "Stap4b"}, 367, 734.0},       {{"Stap3", "Stap4c"}, 326, 978.0},
                      {{"Stap4a", "Stap5"}, 307, 614.0},       {{"Stap4b", "Stap5"}, 367, 734.0},
                      {{"Stap4c", "Stap5"}, 326, 652.0},       {{"Stap5", "Stap6"}, 477, 477.0},
                      {{"Stap5", "Stap7"}, 523, 1569.0},       {{"Stap6", "Stap7"}, 477, 1431.0},
                      {{"Stap6", "Stap8"}, 523, 523.0},        {{"Stap7", "Stap6"}, 523, 523.0},
                      {{"Stap7", "Stap8"}, 477, 477.0},        {{"Stap8", "NODE_END"}, 1000, 1000.0}});
  }

  void TestProcessMetrics() {
    StartTest("Test process graph");
    StartSubTest("Test edge metrics");
    TRandomCaseSource source;
    CreateProcessA(1000, ChoiceCases(source));
    TProcessGraphSettings settings;
    settings.ShowStartEnd = pgseNodes;
    TTestMetrics metrics = MineMetrics(settings);
    // The second statistic of each edge is the throughput time as minimum, average, maximum and
    // sum. Stap1 to Stap2a takes 2 or 4, on average 3, so 500 passes sum to 1500.
    CheckEdgeMetrics(metrics, 1000,
                     {Edge("NODE_START", "Stap1", 1000, 1000, Ones(1000), TTZero, 100),
                      Edge("Stap1", "Stap2a", 500, 500, Ones(500), {2, 3, 4, 1500}, 50),
                      Edge("Stap1", "Stap2b", 500, 500, Ones(500), {6, 6, 6, 3000}, 50),
                      Edge("Stap2a", "Stap3", 500, 500, Ones(500), {3, 4, 5, 2000}, 50),
                      Edge("Stap2b", "Stap3", 500, 500, Ones(500), {1, 1, 1, 500}, 50),
                      Edge("Stap3", "Stap4", 1000, 1000, Ones(1000), {1, 1, 1, 1000}, 100),
                      Edge("Stap4", "NODE_END", 1000, 1000, Ones(1000), TTZero, 100),
                      Edge("Stap4", "Stap4", 500, 500, Ones(500), {2, 2, 2, 1000}, 50)});
    // A node's throughput combines its incoming edges. Stap3 gets 2000 from Stap2a and 500 from
    // Stap2b, so 2500 over 1000 events averages 2.5. The percentage follows the cases and not the
    // events: Stap4 has 1500 events but stays at 100.
    CheckNodeMetrics(metrics, {Node("NODE_END", 1000, 1000, Ones(1000), TTZero, 0, 0, 1, 100),
                               Node("NODE_START", 1000, 1000, Ones(0), TTZero, 0, 0, 1, 100),
                               Node("Stap1", 1000, 1000, Ones(1000), TTZero, 0, 0, 1, 100),
                               Node("Stap2a", 500, 500, Ones(500), {2, 3, 4, 1500}, 0, 0, 1, 50),
                               Node("Stap2b", 500, 500, Ones(500), {6, 6, 6, 3000}, 0, 0, 1, 50),
                               Node("Stap3", 1000, 1000, Ones(1000), {1, 2.5, 5, 2500}, 0, 0, 1, 100),
                               Node("Stap4", 1500, 1000, Ones(1500), {1, 1.3, 2, 2000}, 0, 0, 2, 100)});
    settings.ShowStartEnd = pgseIcons;
    metrics = MineMetrics(settings);
    CheckEdgeMetrics(metrics, 1000,
                     {Edge("Stap1", "Stap2a", 498, 498, Ones(498), {2, 3, 4, 1506}, 50),
                      Edge("Stap1", "Stap2b", 502, 502, Ones(502), {6, 6, 6, 3000}, 50),
                      Edge("Stap2a", "Stap3", 498, 498, Ones(498), {3, 4, 5, 2000}, 50),
                      Edge("Stap2b", "Stap3", 502, 502, Ones(502), {1, 1, 1, 500}, 50),
                      Edge("Stap3", "Stap4", 1000, 1000, Ones(1000), {1, 1, 1, 1000}, 100),
                      Edge("Stap4", "Stap4", 506, 506, Ones(506), {2, 2, 2, 1000}, 50)});
    // With icons there are no start and end nodes, so the counts move to the activities
    // themselves: 1000 starts on Stap1 and 1000 ends on Stap4.
    CheckNodeMetrics(metrics, {Node("Stap1", 1000, 1000, Ones(1000), TTZero, 1000, 0, 1, 100),
                               Node("Stap2a", 500, 500, Ones(500), {2, 3, 4, 1500}, 0, 0, 1, 50),
                               Node("Stap2b", 500, 500, Ones(500), {6, 6, 6, 3000}, 0, 0, 1, 50),
                               Node("Stap3", 1000, 1000, Ones(1000), {1, 2.5, 5, 2500}, 0, 0, 1, 100),
                               Node("Stap4", 1500, 1000, Ones(1500), {1, 1.3, 2, 2000}, 0, 1000, 2, 100)});

    StartSubTest("Test edge metrics over AND");
    // The same source goes on from where the choice cases stopped, so the numbers expected below
    // also depend on how many draws the first log used.
    CreateProcessA(1000, ParallelCases(source));
    TProcessGraphSettings parallel;
    parallel.ShowStartEnd = pgseIcons;
    metrics = MineMetrics(parallel);
    // Stap4 to Stap5 joins three kinds of case: 450 with a repetition at 1, 450 without at 3 and
    // 100 short ones at 1, which sums to 450 + 1350 + 100 = 1900.
    CheckEdgeMetrics(metrics, 1000,
                     {Edge("Stap1", "Stap2a", 438, 438, Ones(438), {3, 4, 5, 1796}, 43.8),
                      Edge("Stap1", "Stap2b", 468, 468, Ones(468), {2, 2, 2, 936}, 46.8),
                      Edge("Stap2a", "Stap2b", 438, 438, Ones(438), {1, 1.9, 3, 832}, 43.8),
                      Edge("Stap2a", "Stap3", 468, 468, Ones(468), {2, 3, 4, 1396}, 46.8),
                      Edge("Stap2b", "Stap2a", 468, 468, Ones(468), {1, 2, 3, 944}, 46.8),
                      Edge("Stap2b", "Stap3", 438, 438, Ones(438), {1, 1, 1, 438}, 43.8),
                      Edge("Stap3", "Stap4", 900, 900, Ones(900), {1, 1, 1, 900}, 90),
                      Edge("Stap4", "Stap4", 450, 450, Ones(450), {2, 2, 2, 900}, 45),
                      Edge("Stap4", "Stap5", 1000, 1000, Ones(1000), {1, 1.9, 3, 1900}, 100),
                      Edge("Stap5", "Stap5", 450, 450, Ones(450), TTZero, 45),
                      Edge("Stap5", "Stap6", 100, 100, Ones(100), {1, 1, 1, 100}, 10)});
    // Stap4 has minimum 0 because the 100 short cases start with it. Its sum is 900 x 1 + 450 x 2
    // + 100 x 0 = 1800 over 1450 events, about 1.2.
    CheckNodeMetrics(metrics, {Node("Stap1", 900, 900, Ones(900), TTZero, 900, 0, 1, 90),
                               Node("Stap2a", 900, 900, Ones(900), {1, 3, 5, 2700}, 0, 0, 1, 90),
                               Node("Stap2b", 900, 900, Ones(900), {1, 2, 3, 1700}, 0, 0, 1, 90),
                               Node("Stap3", 900, 900, Ones(900), {1, 2, 4, 1800}, 0, 0, 1, 90),
                               Node("Stap4", 1450, 1000, Ones(1450), {0, 1.2, 2, 1800}, 100, 0, 2, 100),
                               Node("Stap5", 1450, 1000, Ones(1450), {0, 1.3, 3, 1900}, 0, 900, 2, 100),
                               Node("Stap6", 100, 100, Ones(100), {1, 1, 1, 100}, 0, 100, 1, 10)});
  }

  // Reports under "Test process graph", the test the previous method started.
  void TestCustomMetricDisplay() {
    TProcessGraphSettings settings;
    settings.ShowStartEnd = pgseNodes;
    settings.SliderState.EdgeMetricType = emMedianCustom;

    StartSubTest("Test custom metric display.");
    CreateProcessFromCases(AbcCases({{1, {"1", "1", "2"}}, {2, {"1", "2", "1"}}}));
    TTestMetrics metrics = MineMetrics(settings);
    // B has the sizes 1 and 2: minimum 1, maximum 2, average and median 1.5, sum 3. C has them in
    // reverse order, and each edge shows the sizes of the activity it leads to, so all four share
    // this text.
    const TMetricDisplay half{"1", "1.5", "2", "1.5", "3"};
    CheckNodeMetricDisplays(metrics, {{"A", {"1", "1", "1", "1", "2"}}, {"B", half}, {"C", half}});
    CheckEdgeMetricDisplays(metrics, {{{"A", "B"}, half}, {{"B", "C"}, half}});

    StartSubTest("Test custom metric display with empty values.");
    CreateProcessFromCases(AbcCases({{1, {"1", "", "2"}}, {2, {"1", "", ""}}}));
    TTableItem* size =
        lu::assert_not_null<TTableItem*>(FApplication->MultiDataSet().GetAttributeByUID(FindAttr("T1:Size")->UID()));
    TDisplaySettings display = size->DisplaySettings();
    display.NullValueDisplayString = "TestNull";
    display.UseNullValueDisplayString = true;
    // The local variable is a copy, so the two changes reach the attribute only through this call,
    // which has to come before the graph is mined again.
    size->SetDisplaySettings(display);
    size->DeInitialize("");
    metrics = MineMetrics(settings);
    // Both sizes of B are empty, so even the sum has to show the null text rather than 0.
    const TMetricDisplay none{"TestNull", "TestNull", "TestNull", "TestNull", "TestNull"};
    // C has the sizes 2 and empty. The empty one is left out altogether: the average stays 2 and
    // does not drop to 1.
    const TMetricDisplay two{"2", "2", "2", "2", "2"};
    CheckNodeMetricDisplays(metrics, {{"A", {"1", "1", "1", "1", "2"}}, {"B", none}, {"C", two}});
    CheckEdgeMetricDisplays(metrics, {{{"A", "B"}, none}, {{"B", "C"}, two}});
  }
};

// The order matters: TestCustomMetricDisplay starts no test of its own and has to follow
// TestProcessMetrics.
void RunTests(TTestRunner& runner) {
  TestHelper<UTestMinerMetrics> helper(runner);
  helper([](UTestMinerMetrics& tester) {
    tester.TestProcessSizeMetric();
    tester.TestProcessMetrics();
    tester.TestCustomMetricDisplay();
  });
}

}  // namespace DudizezAzevoz::UTestMinerMetrics
