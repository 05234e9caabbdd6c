/*
 * Checks the directly-follows miner and the metric computation, partly on small logs whose counts,
 * waiting times and sizes can be worked out by hand, partly on seeded random logs compared with a
 * separate pass or a second log. Rows go through one fixture, which mines an event log, builds the
 * graph from it and then has the metrics written into that same graph. Mining has to come first,
 * since the computation looks up nodes that must already exist. Nodes and edges carry three metric
 * sets side by side, so a test can run the computation several times on one graph: a run replaces
 * its own set and leaves the others alone.
 */
#include "processmining/UMinedGraphMetrics.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/processmining/EventLogTesting.h"
#include "processmining/UMinerDirectlyFollows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CasesOf;
using lu_test::EdgesText;
using lu_test::NodesText;
using lu_test::TRow;
using lu_test::TTestLog;
using testing::HasSubstr;

// Activity value indexes as the rows use them. The random logs draw activities with random() % 3,
// which yields exactly these three.
constexpr int32_t A = 0, B = 1, C = 2;

// A log mined with a records item, its graph, and numeric values: value index i of the timestamp is
// day i unless given; special value indexes read as 0, as an attribute may give them.
struct TMined {
  // Must stay declared before EventLog and Graph: members are initialised in declaration order,
  // and both are built from Log.
  TTestLog Log;
  TMinedEventLog EventLog;
  TMinedGraph Graph;
  TValueIndexedVector<double> Times;
  TValueIndexedVector<double> Sizes;

  explicit TMined(const std::vector<TRow>& rows, const TMineEventLogOptions& options = {},
                  std::vector<double> sizeValues = {})
      : Log(rows), EventLog(Log.Mine(true, options)), Graph(TMinedGraph::WithStartAndEnd(Log.ActivityCount)) {
    // Creates the nodes and edges that Compute later fills, so it has to run before any Compute.
    TMinerDirectlyFollows().Mine(Graph, EventLog, Log.Names());
    Times = TValueIndexedVector<double>(Log.TimeCount, 0.0);
    // With value equal to index, expected waiting times can be read straight off the row times.
    // Some tests overwrite these values after construction, which works because Compute reads them
    // at call time.
    for (int32_t i = 0; i < Log.TimeCount; ++i) Times[i] = i;
    Sizes = TValueIndexedVector<double>(static_cast<int32_t>(sizeValues.size()), 0.0);
    for (std::size_t i = 0; i < sizeValues.size(); ++i) Sizes[static_cast<int32_t>(i)] = sizeValues[i];
  }
  // Start and end timestamps share one value vector, so StartAt(0) on an event ending at 1 means a
  // duration of 1. The result points into this object and must not outlive it.
  TEventLogNumericValues Values() const { return {&Times, &Times, &Sizes}; }
  // The defaults compute the whole log's set without medians. A selection exists only when the
  // selected list is not empty; mmtSelection with an empty list therefore runs as "no selection",
  // which SelectionSet relies on.
  void Compute(TMetricMineType mode = mmtAll, TPGraphColorMode colorMode = pgcmDefault,
               const TGraphMetricSettings& settings = {}, TMinedGraphCaseCounters* counters = nullptr,
               TEdgeMetric metric = emFreq, std::span<const int32_t> selected = {}, int32_t selectedCases = 0) {
    ComputeMinedGraphMetrics(EventLog,
                             {.Values = Values(),
                              .Settings = settings,
                              .ColorMode = colorMode,
                              .Mode = mode,
                              .EdgeMetric = metric,
                              .HasSelection = !selected.empty(),
                              .SelectedVariations = selected,
                              .NumberOfSelectedCases = selectedCases},
                             Graph, counters);
  }
  // Looks up with at, so a key the miner did not produce fails the test instead of quietly adding
  // an empty entry.
  TNodeMetrics& Node(int32_t key) { return Graph.GraphNodes.at(key).Metrics; }
  TEdgeMetricResult& Edge(int32_t from, int32_t to) { return Graph.EdgeMetrics.at({from, to}).Metrics; }
  int32_t Start() const { return Graph.StartNodeInd; }
  int32_t End() const { return Graph.EndNodeInd; }
};

// Per element of one set: weight/case frequency.
std::string FrequenciesText(const TMinedGraph& g, TMetricMineType mode) {
  // Picks the metric set that a mode writes: Metrics for mmtAll, SelectedMetrics for mmtSelection,
  // SecondMetrics for other modes. The explicit return type keeps this a reference to the
  // element's own set.
  auto set = [&](const auto& element) -> const TEdgeMetricResult& {
    return mode == mmtAll ? element.Metrics : mode == mmtSelection ? element.SelectedMetrics : element.SecondMetrics;
  };
  std::string text;
  for (const auto& [key, node] : g.GraphNodes) {
    // The cast prints the weight as a whole number, as the expected texts have it.
    text += lu_test::NodeName(g, key) + "=" + std::to_string(static_cast<int64_t>(set(node).Weight)) + "/" +
            std::to_string(set(node).CaseFreq) + " ";
  }
  text += "|";
  for (const auto& [key, edge] : g.EdgeMetrics) {
    text += " " + lu_test::NodeName(g, key.first) + ">" + lu_test::NodeName(g, key.second) + "=" +
            std::to_string(static_cast<int64_t>(set(edge).Weight)) + "/" + std::to_string(set(edge).CaseFreq);
  }
  return text;
}

// Checks the counts twice: first those the miner itself leaves in the graph, then weight and case
// frequency after Compute. The two differ when an activity repeats: two cases A, A and one case A
// give A the weight 2 * 2 + 1 = 5 but the case frequency 3.
TEST(MinerDirectlyFollows, GraphsOfSmallLogs) {
  struct TGraphCase {
    const char* Name;
    std::vector<std::pair<std::vector<int32_t>, int>> Variations;
    const char* Nodes;
    const char* Edges;
    const char* Frequencies;
  };
  const std::vector<TGraphCase> cases = {
      {"OneVariationThreeCases",
       {{{A, B}, 3}},
       "A=3 B=3 START=3 END=3",
       "A>B=3 B>END=3 START>A=3",
       "A=3/3 B=3/3 START=3/3 END=3/3 | A>B=3/3 B>END=3/3 START>A=3/3"},
      {"SelfLoopIsAnOrdinaryEdge",
       {{{A, A}, 2}, {{A}, 1}},
       "A=5 START=3 END=3",
       "A>A=2 A>END=3 START>A=3",
       "A=5/3 START=3/3 END=3/3 | A>A=2/2 A>END=3/3 START>A=3/3"},
      {"EmptyActivityIsANode",
       {{{-2, A}, 1}},
       "(empty)=1 A=1 START=1 END=1",
       "(empty)>A=1 A>END=1 START>(empty)=1",
       "(empty)=1/1 A=1/1 START=1/1 END=1/1 | (empty)>A=1/1 A>END=1/1 START>(empty)=1/1"},
      {"SingleEventCasesAndUnusedValues",
       {{{C}, 2}, {{A, C}, 1}},
       "A=1 C=3 START=3 END=3",
       "A>C=1 C>END=3 START>A=1 START>C=2",
       "A=1/1 C=3/3 START=3/3 END=3/3 | A>C=1/1 C>END=3/3 START>A=1/1 START>C=2/2"},
  };
  for (const TGraphCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMined m(CasesOf(c.Variations));
    EXPECT_EQ(NodesText(m.Graph), c.Nodes);
    EXPECT_EQ(EdgesText(m.Graph), c.Edges);
    m.Compute();
    EXPECT_EQ(FrequenciesText(m.Graph, mmtAll), c.Frequencies);
  }
}

TEST(GraphMetrics, WaitingTimesAndMedians) {
  // Two cases A, B, C: waiting times A>B 2 and 1, B>C 3 and 1; the edges from START and into END wait 0.
  TMined m({{0, A, 0}, {0, B, 2}, {0, C, 5}, {1, A, 1}, {1, B, 2}, {1, C, 3}});
  // Asking for emMedianWT is what makes medians available. The expected values list minimum, mean,
  // maximum, median, sum and count: waits 2 and 1 give 1, 1.5, 2, 1.5, 3, 2.
  m.Compute(mmtAll, pgcmDefault, {}, nullptr, emMedianWT);
  EXPECT_EQ(m.Edge(A, B).Throughput, (TBasicMetricResult{1, 1.5, 2, 1.5, 3, 2}));
  EXPECT_EQ(m.Edge(B, C).Throughput, (TBasicMetricResult{1, 2, 3, 2, 4, 2}));
  // The zero waits at START and END are still counted as values, hence a count of 2 and a minimum
  // of 0 rather than the largest double.
  EXPECT_EQ(m.Edge(m.Start(), A).Throughput, (TBasicMetricResult{0, 0, 0, 0, 0, 2}));
  EXPECT_EQ(m.Edge(C, m.End()).Throughput, (TBasicMetricResult{0, 0, 0, 0, 0, 2}));
  // Without start times a node's times are those of its incoming edges.
  EXPECT_EQ(m.Node(B).Throughput, m.Edge(A, B).Throughput);
  // Medians are kept only when some median is shown.
  m.Compute();
  // The earlier run left 1.5 here, so this also shows that a new run replaces the old statistics
  // instead of adding to them.
  EXPECT_EQ(m.Edge(A, B).Throughput.Median, 0);
}

TEST(GraphMetrics, ValueListsHoldWhateverAnEdgeGets) {
  // 5000 cases A, B waiting 1 .. 5000: more values than any fixed room per edge.
  std::vector<TRow> rows;
  for (int32_t c = 0; c < 5000; ++c) {
    rows.push_back({c, A, 0});
    // A ends at 0, so case c waits c + 1.
    rows.push_back({c, B, c + 1});
  }
  TMined m(rows);
  m.Compute(mmtAll, pgcmDefault, {}, nullptr, emMedianWT);
  // The sum is 5000 * 5001 / 2 = 12502500. With an even count the median is the mean of the two
  // middle waits, (2500 + 2501) / 2 = 2500.5.
  EXPECT_EQ(m.Edge(A, B).Throughput, (TBasicMetricResult{1, 2500.5, 5000, 2500.5, 12502500, 5000}));
}

TEST(GraphMetrics, OddMedianAndWorkingDays) {
  TMined m({{0, A, 0}, {0, B, 1}, {1, A, 0}, {1, B, 2}, {2, A, 0}, {2, B, 4}});
  // EdgeHintExtensive brings in the medians although the metric shown is still emFreq. The waits
  // are 1, 2 and 4, so the median is the middle value 2, not the mean 7/3.
  m.Compute(mmtAll, pgcmDefault, {.EdgeHintExtensive = true});
  EXPECT_EQ(m.Edge(A, B).Throughput.Median, 2);
  // Day 0 is Saturday 1899-12-30 and day 2 Monday: 0 to 2 holds no working time.
  m.Compute(mmtAll, pgcmDefault, {.TimeInWorkingdays = true, .EdgeHintExtensive = true});
  EXPECT_EQ(m.Edge(A, B).Throughput.Min, 0);
  // The wait from day 0 to day 4 covers Monday and Tuesday, so some working time must remain.
  EXPECT_GT(m.Edge(A, B).Throughput.Max, 0);
}

TEST(GraphMetrics, ProcessingTimesReplaceNodeTimes) {
  // Case 0: A 0..1, B 3..4; case 1: A 0..2, B with an error start value.
  TMined m({TRow(0, A, 1).StartAt(0), TRow(0, B, 4).StartAt(3), TRow(1, A, 2).StartAt(0), TRow(1, B, 5).StartAt(-3)});
  // Without this the log would take the path without start times, and the expectations below would
  // test something else.
  ASSERT_TRUE(m.EventLog.MinedCasesHasValidTimestampStart);
  m.Compute();
  // A's own durations, 1 - 0 and 2 - 0, replace the zero waits of its incoming edge. For B below
  // only case 0 has a duration, 4 - 3 = 1: the mean divides by that one value, while the count
  // shows the 2 incoming waits.
  EXPECT_EQ(m.Node(A).Throughput, (TBasicMetricResult{1, 1.5, 2, 0, 3, 2}));
  // A special start value is no start time: no processing time, never 5 - 0; the node's count is
  // that of its incoming waiting times.
  EXPECT_EQ(m.Node(B).Throughput, (TBasicMetricResult{1, 1, 1, 0, 1, 2}));
  // Without a start time the event waits from the previous end to its own end: 3 - 1 and 5 - 2.
  EXPECT_EQ(m.Edge(A, B).Throughput, (TBasicMetricResult{2, 2.5, 3, 0, 5, 2}));

  // An empty start value leaves the waiting time out.
  TMined empty({TRow(0, A, 1).StartAt(0), TRow(0, B, 4).StartAt(-2)});
  // The two special start indexes behave differently: with -3 the wait falls back to the event's
  // own end, with -2 there is no wait at all.
  empty.Compute();
  // Statistics without a value: min stays the largest double.
  const TBasicMetricResult none{std::numeric_limits<double>::max(), 0, 0, 0, 0, 0};
  // The case does pass through A>B, but without a usable wait the count of values is 0.
  EXPECT_EQ(empty.Edge(A, B).Throughput, none);
  EXPECT_EQ(empty.Node(B).Throughput, none);
}

TEST(GraphMetrics, SizeStatistics) {
  // Size values: index 0 is -5, 1 is -3, 2 is 7.
  TMined m({TRow(0, A, 0).SizeOf(0), TRow(0, B, 1).SizeOf(1), TRow(1, A, 0).SizeOf(2), {1, B, 1}, {2, A, 0}, {2, B, 1}},
           {}, {-5, -3, 7});
  // Guards the expectations below, which need the size values to have been accepted by the mining
  // step.
  ASSERT_TRUE(m.EventLog.HasValidSizeAttr);
  m.Compute();
  // All values negative: Max stays 0.
  EXPECT_EQ(m.Edge(A, B).Custom, (TBasicMetricResult{-3, -3, 0, 0, -3, 1}));
  // The edge into END repeats each case's last size; case 2 has none and gives 0.
  EXPECT_EQ(m.Edge(B, m.End()).Custom, (TBasicMetricResult{-3, 4.0 / 3, 7, 0, 4, 3}));
  // An edge takes the size of the event it leads to, here A's -5 and 7. Case 2 has no size and is
  // left out, so the mean is 2 / 2 = 1; on the edge into END the same case counts as a 0.
  EXPECT_EQ(m.Edge(m.Start(), A).Custom, (TBasicMetricResult{-5, 1, 7, 0, 2, 2}));
}

TEST(GraphMetrics, StatisticsWithoutValuesKeepTheLargestMin) {
  TMined m({{0, A, 0}, TRow(0, B, 1).SizeOf(0)}, {}, {4});
  m.Compute();
  // A has no size, so this edge gets no value, while A>B takes B's 4.
  EXPECT_EQ(m.Edge(m.Start(), A).Custom, (TBasicMetricResult{std::numeric_limits<double>::max(), 0, 0, 0, 0, 0}));
  EXPECT_EQ(m.Edge(A, B).Custom, (TBasicMetricResult{4, 4, 4, 0, 4, 1}));
  // START has no time statistics of its own; its result equals a default-built one.
  EXPECT_EQ(m.Node(m.Start()).Throughput, TBasicMetricResult{});
}

TEST(GraphMetrics, EndSizeNeverCarriesOverBetweenCases) {
  // Both cases are the variation A, so they are walked together, one right after the other, which
  // is where a last size could carry over.
  TMined m({TRow(0, A, 0).SizeOf(0), {1, A, 0}}, {}, {7});
  m.Compute();
  // Case 1 has no size: its edge into END gets 0, not case 0's 7.
  EXPECT_EQ(m.Edge(A, m.End()).Custom, (TBasicMetricResult{0, 3.5, 7, 0, 7, 2}));
}

// A variation of one case puts its values straight into the edges and nodes; one of several cases
// goes through per-position statistics. Highlighting every case sends every variation the second way,
// so both graphs hold the same sums to the last bit, with waiting, processing and size values whose
// sums depend on their grouping.
TEST(GraphMetrics, OneCaseVariationsSumAsTheGeneralWalk) {
  // A fixed seed gives the same log on each run. Taking random() % n instead of a library
  // distribution keeps it the same across standard libraries too, as the generator's sequence is
  // standardised and distributions are not.
  std::mt19937 random(7);
  std::vector<TRow> rows;
  for (int32_t c = 0; c < 300; ++c) {
    const auto length = static_cast<int32_t>(random() % 5) + 1;
    int32_t time = static_cast<int32_t>(random() % 20);
    for (int32_t k = 0; k < length; ++k) {
      // A step of 0 is possible, so neighbouring events of a case may end at the same time.
      time += static_cast<int32_t>(random() % 6);
      TRow row = TRow(c, static_cast<int32_t>(random() % 3), time).Highlighted();
      const auto roll = random() % 10;
      // Rolls 0 to 5 give a start up to 3 before the end, cut off at 0, which may lie before the
      // previous event's end. Roll 6 gives an empty start, 7 to 9 none, and roll 7 also leaves out
      // the size.
      if (roll < 6) row = row.StartAt(std::max(0, time - static_cast<int32_t>(random() % 4)));
      if (roll == 6) row = row.StartAt(-2);
      if (roll != 7) row = row.SizeOf(static_cast<int32_t>(random() % 4));
      rows.push_back(row);
    }
  }
  // Values such as 0.1 have no exact binary form, so adding them in another grouping can change
  // the last bits of a sum.
  const std::vector<double> sizes{0.1, -2.7, 3.3, 1e-3};
  TMined plain(rows, {}, sizes), marked(rows, {.IsHighlight = true}, sizes);
  bool oneCase = false, several = false;
  // The conditional yields one of the two flags as an assignable variable, so each variation sets
  // the flag of its kind.
  for (const TVariation& v : plain.EventLog.Variations) (v.NumberOfCases == 1 ? oneCase : several) = true;
  // If either kind were missing, the comparison would no longer cover both ways of summing.
  ASSERT_TRUE(oneCase && several);
  for (TMined* m : {&plain, &marked}) {
    // Replaces the whole-day values by ones whose differences are not exact either. They still
    // grow with the index, so the order of events stays intact.
    for (int32_t i = 0; i < m->Log.TimeCount; ++i) m->Times[i] = i * 0.1 + 1e-7 * i * i;
  }
  plain.Compute(mmtAll, pgcmDefault, {}, nullptr, emMedianWT);
  marked.Compute(mmtAll, pgcmHighlight, {}, nullptr, emMedianWT);
  ASSERT_EQ(plain.Graph.EdgeMetrics.size(), marked.Graph.EdgeMetrics.size());
  for (const auto& [key, edge] : plain.Graph.EdgeMetrics) {
    // Plain equality without a tolerance, because the sums must agree to the last bit.
    EXPECT_TRUE(edge.Metrics == marked.Edge(key.first, key.second)) << key.first << ">" << key.second;
  }
  for (const auto& [key, node] : plain.Graph.GraphNodes) {
    EXPECT_TRUE(node.Metrics == marked.Node(key)) << key;
  }
}

// The walk reads the end times stretch by stretch: a log of many stretches, with variations of few
// and of many cases, gives every edge the count and waiting times that a pass over its rows does.
TEST(GraphMetrics, LongLogWalksAsItsRows) {
  std::mt19937 random(11);
  std::vector<TRow> rows;
  // Minimum and maximum start beyond any wait in this log, so the first wait sets both.
  struct TExpected {
    int32_t Count = 0;
    double Min = 1e300, Max = -1e300, Sum = 0;
  };
  std::map<std::pair<int32_t, int32_t>, TExpected> expected;
  for (int32_t c = 0; c < 20000; ++c) {
    const auto length = static_cast<int32_t>(random() % 8) + 1;
    int32_t time = static_cast<int32_t>(random() % 20);
    int32_t previous = -1, previousTime = 0;
    for (int32_t k = 0; k < length; ++k) {
      // Steps of at least 1 make the times within a case strictly increasing.
      time += 1 + static_cast<int32_t>(random() % 5);
      const auto activity = static_cast<int32_t>(random() % 3);
      rows.emplace_back(c, activity, time);
      // A previous activity of -1 marks the first event of a case, which has no directly preceding
      // event and adds no wait.
      if (previous >= 0) {
        TExpected& e = expected[{previous, activity}];
        const double wait = time - previousTime;
        ++e.Count;
        e.Min = std::min(e.Min, wait);
        e.Max = std::max(e.Max, wait);
        e.Sum += wait;
      }
      previous = activity;
      previousTime = time;
    }
  }
  TMined m(rows);
  m.Compute(mmtAll, pgcmDefault, {}, nullptr, emMedianWT);
  for (const auto& [key, e] : expected) {
    const TEdgeMetricResult& edge = m.Edge(key.first, key.second);
    EXPECT_EQ(edge.Weight, e.Count) << key.first << ">" << key.second;
    // The median is copied from the result and so is not checked here. The waits are whole numbers
    // with sums far below the limit of exact doubles, so exact comparison is justified.
    EXPECT_EQ(edge.Throughput, (TBasicMetricResult{e.Min, e.Sum / e.Count, e.Max, edge.Throughput.Median, e.Sum,
                                                   e.Count}))
        << key.first << ">" << key.second;
  }
  int64_t intoEnd = 0;
  // A case enters END once, from its last event, so these edges together must carry one unit of
  // weight per case.
  for (const int32_t a : {A, B, C}) intoEnd += static_cast<int64_t>(m.Edge(a, m.End()).Weight);
  EXPECT_EQ(intoEnd, 20000);
}

TEST(GraphMetrics, StartEndCountsAndRepetition) {
  // Two cases A, A, B and one case B. A occurs twice within a case, so its maximum repetition is 2
  // although it occurs 4 times in the log.
  TMined m(CasesOf({{{A, A, B}, 2}, {{B}, 1}}));
  m.Compute();
  EXPECT_EQ(m.Node(A).StartNum, 2);
  EXPECT_EQ(m.Node(B).StartNum, 1);
  EXPECT_EQ(m.Node(B).EndNum, 3);
  EXPECT_EQ(m.Node(A).NodeMaxRep, 2);
  EXPECT_EQ(m.Node(B).NodeMaxRep, 1);
  // START and END are passed once per case, so weight and case frequency both equal the 3 cases.
  for (const int32_t key : {m.Start(), m.End()}) {
    EXPECT_EQ(m.Node(key).Weight, 3);
    EXPECT_EQ(m.Node(key).CaseFreq, 3);
    EXPECT_EQ(m.Node(key).NodeMaxRep, 1);
  }
  // With starts and ends shown as nodes, the activities' own start and end counts are 0; the 2 and
  // 3 of the first run must not remain.
  m.Compute(mmtAll, pgcmDefault, {.ShowStartEnd = pgseNodes});
  EXPECT_EQ(m.Node(A).StartNum, 0);
  EXPECT_EQ(m.Node(B).EndNum, 0);
}

TEST(GraphMetrics, CompareModeCountsProcessBThenProcessA) {
  TMined m({TRow(0, A, 0).InProcessA(), TRow(0, B, 1).InProcessA(), TRow(1, A, 0).InProcessB(),
            TRow(1, B, 1).InProcessB(), TRow(2, A, 0).InProcessB(), TRow(2, C, 1).InProcessB()},
           {.IsCompare = true});
  // The variation A, B holds a case of each process, so compare mode has to count by case, not by
  // whole variation: of its 2 cases, one goes into each set.
  ASSERT_EQ(lu_test::VariationsText(m.EventLog), "AB:2 [0#2 1#4]; AC:1 [2#4]");
  TMinedGraphCaseCounters counters;
  // In compare mode mmtAll counts the process B cases 1 and 2, and mmtNonHighlighted counts the
  // process A case 0 into the second set. Both runs share the counters, and the first set is
  // checked after the second run to show that it was left alone.
  m.Compute(mmtAll, pgcmCompare, {}, &counters);
  m.Compute(mmtNonHighlighted, pgcmCompare, {}, &counters);
  EXPECT_EQ(FrequenciesText(m.Graph, mmtAll),
            "A=2/2 B=1/1 C=1/1 START=2/2 END=2/2 | A>B=1/1 A>C=1/1 B>END=1/1 "
            "C>END=1/1 START>A=2/2");
  EXPECT_EQ(FrequenciesText(m.Graph, mmtNonHighlighted),
            "A=1/1 B=1/1 C=0/0 START=1/1 END=1/1 | A>B=1/1 A>C=0/0 B>END=1/1 C>END=0/0 START>A=1/1");
  EXPECT_EQ(counters.NumberOfCountedCases, 2);
  EXPECT_EQ(counters.NumberOfCompareCases, 2);
  EXPECT_EQ(counters.NumberOfProcessABCases, 3);
  EXPECT_EQ(counters.NumberOfNonHighlightedCases, 1);
}

TEST(GraphMetrics, HighlightCountsTheHighlightedCases) {
  // One highlighted event is enough for its whole case to count. The two cases share a variation,
  // so the highlight must be told apart case by case.
  TMined m({TRow(0, A, 0).Highlighted(), {0, B, 3}, {1, A, 0}, {1, B, 1}}, {.IsHighlight = true});
  TMinedGraphCaseCounters counters;
  m.Compute(mmtAll, pgcmHighlight, {}, &counters);
  EXPECT_EQ(m.Edge(A, B).Weight, 1);
  // Only the highlighted case's times are walked.
  EXPECT_EQ(m.Edge(A, B).Throughput, (TBasicMetricResult{3, 3, 3, 0, 3, 1}));
  EXPECT_EQ(counters.NumberOfCountedCases, 1);
}

TEST(GraphMetrics, SelectionSet) {
  TMined m(CasesOf({{{A, B}, 2}, {{A, C}, 1}}));
  m.Compute();
  // No selected variations are given, so the selection's set must equal the whole log's.
  m.Compute(mmtSelection);
  for (const auto& [key, node] : m.Graph.GraphNodes) EXPECT_EQ(node.SelectedMetrics, node.Metrics) << key;
  for (const auto& [key, edge] : m.Graph.EdgeMetrics) EXPECT_EQ(edge.SelectedMetrics, edge.Metrics);
  // Index 1 is the variation A, C with its one case.
  const std::vector<int32_t> selected{1};
  m.Compute(mmtSelection, pgcmDefault, {}, nullptr, emFreq, selected, 1);
  // Elements outside the selection drop to 0/0, although the run before had filled them.
  EXPECT_EQ(FrequenciesText(m.Graph, mmtSelection),
            "A=1/1 B=0/0 C=1/1 START=1/1 END=1/1 | A>B=0/0 A>C=1/1 B>END=0/0 C>END=1/1 START>A=1/1");
  // The selection run must not touch the whole log's set, which still counts 3 cases.
  EXPECT_EQ(m.Node(A).Weight, 3);
}

// The selection's metrics, whose walk reads the end times of the selected variations only, equal
// the metrics of a log of just their cases.
TEST(GraphMetrics, SelectionSumsAsALogOfItsCases) {
  std::mt19937 random(5);
  std::vector<TRow> rows;
  for (int32_t c = 0; c < 200; ++c) {
    const auto length = static_cast<int32_t>(random() % 4) + 1;
    int32_t time = static_cast<int32_t>(random() % 30);
    for (int32_t k = 0; k < length; ++k) {
      time += static_cast<int32_t>(random() % 5);
      rows.push_back(TRow(c, static_cast<int32_t>(random() % 3), time));
    }
  }
  TMined full(rows);
  std::vector<int32_t> selected;
  std::vector<uint8_t> caseSelected(200, 0);
  // Takes every second variation, so the selected ones are not neighbours and the walk has to skip
  // the stretches between them.
  for (std::size_t v = 1; v < full.EventLog.Variations.size(); v += 2) {
    selected.push_back(static_cast<int32_t>(v));
    for (const TCase& c : CasesOfVariation(full.EventLog.AllVariationCases, full.EventLog.Variations[v])) {
      // Translates the selected variations back into case numbers, by which the rows are then
      // filtered.
      caseSelected[static_cast<std::size_t>(c.CaseId)] = 1;
    }
  }
  std::vector<TRow> selectedRows;
  for (const TRow& row : rows) {
    if (caseSelected[static_cast<std::size_t>(row.Case)] != 0) selectedRows.push_back(row);
  }
  TMined part(selectedRows);
  for (TMined* m : {&full, &part}) {
    // The same formula for both logs, so that a time index shared by both stands for the same
    // value.
    for (int32_t i = 0; i < m->Log.TimeCount; ++i) m->Times[i] = i * 0.1 + 1e-7 * i * i;
  }
  full.Compute(mmtAll, pgcmDefault, {}, nullptr, emMedianWT);
  full.Compute(mmtSelection, pgcmDefault, {}, nullptr, emMedianWT, selected, 1);
  part.Compute(mmtAll, pgcmDefault, {}, nullptr, emMedianWT);
  // Makes sure enough variations were selected for the comparison to mean something.
  ASSERT_GT(selected.size(), 10u);
  for (const auto& [key, edge] : part.Graph.EdgeMetrics) {
    EXPECT_TRUE(full.Graph.EdgeMetrics.at(key).SelectedMetrics == edge.Metrics) << key.first << ">" << key.second;
  }
  for (const auto& [key, node] : part.Graph.GraphNodes) {
    if (key == part.Start() || key == part.End()) continue;
    EXPECT_TRUE(full.Graph.GraphNodes.at(key).SelectedMetrics == node.Metrics) << key;
  }
}

TEST(GraphMetrics, InconsistentInputsAreRefused) {
  TMined m(CasesOf({{{A, B}, 1}}));
  // The edges to and from B stay in the graph while its node is gone, so the computation meets a
  // key it cannot find and must throw.
  m.Graph.GraphNodes.erase(B);
  // The expected text is the wording of Microsoft's standard library, so this comparison depends
  // on that library.
  EXPECT_EQ(lu_test::ErrorText<std::out_of_range>([&] { m.Compute(); }), "invalid map<K, T> key");
  TMined n(CasesOf({{{A}, 1}}));
  // Options built from {} name none of the value vectors that Values() supplies. That is refused
  // by an assertion, not by the exception used above.
  EXPECT_THAT(lu_test::AssertionLine([&] { ComputeMinedGraphMetrics(n.EventLog, {}, n.Graph, nullptr); }),
              HasSubstr("Assertion failed: !required"));
}

TEST(EdgeMetricValue, ReadsOneMetric) {
  TEdgeMetricResult r;
  r.Weight = 7;
  r.CaseFreq = 3;
  // Each field has its own number, so reading a neighbouring field by mistake shows up. Custom
  // holds ten times the values, which tells the two groups apart.
  r.Throughput = {1, 2, 3, 4, 5, 6};
  r.Custom = {10, 20, 30, 40, 50, 60};
  struct TMetricCase {
    TEdgeMetric Metric;
    double Value;
  };
  // The first element names its type so that the compiler can deduce the list; the others can then
  // be plain braces.
  for (const TMetricCase c : {TMetricCase{emMaxWT, 3},
                              {emAvgWT, 2},
                              {emFreq, 7},
                              {emSumCustom, 50},
                              {emCaseFreq, 3},
                              {emMinWT, 1},
                              {emSumWT, 5},
                              {emMinCustom, 10},
                              {emAvgCustom, 20},
                              {emMaxCustom, 30},
                              {emMedianCustom, 40},
                              {emMedianWT, 4},
                              {emCasePercentage, 25}}) {
    // The last argument is the total number of cases, which emCasePercentage needs: 3 of 12 cases
    // are 25 percent.
    EXPECT_EQ(EdgeMetricValue(c.Metric, r, 12), c.Value) << c.Metric.ToInt();
  }
  for (const TEdgeMetric unresolved : {emAuto, emExpression}) {
    // Keeps the assertion's output out of the test log. The capture has to be ended within each
    // round, because GoogleTest allows one stderr capture at a time.
    testing::internal::CaptureStderr();
    const std::string report = lu_test::ErrorText<lu::AssertionFailure>([&] { EdgeMetricValue(unresolved, r, 12); });
    testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, HasSubstr("should not be available for EdgeMetricType"));
  }
}

}  // namespace
}  // namespace DudizezAzevoz
