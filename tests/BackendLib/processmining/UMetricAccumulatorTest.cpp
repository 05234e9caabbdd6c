/*
 * Checks the accumulators behind the graph's numbers: one collects minimum, mean, maximum, median,
 * sum and count of doubles, the other does this for the occurrences of an edge and also counts its
 * distinct cases. Values are added one by one, and Result then derives the figures. Edges mark
 * their cases in a TCaseStamps object handed from call to call, so its stamp has to move on
 * between them.
 */
#include "processmining/UMetricAccumulator.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

TMetricAccumulator Filled(const std::vector<double>& values, bool keepValues = true) {
  TMetricAccumulator a(static_cast<int32_t>(values.size()), keepValues);
  for (const double v : values) a.Add(v);
  return a;
}

// Expected is written in the order minimum, mean, maximum, median, sum, count.
struct TStatisticsCase {
  const char* Name;
  std::vector<double> Values;
  TBasicMetricResult Expected;
};

TEST(MetricAccumulator, ResultsOfValueLists) {
  // The maximum starts at 0 and not at the lowest double, so -5, -2, -9 give 0, while their mean
  // is -16/3 and their median -5.
  const TStatisticsCase cases[] = {
      {"even count: mean of the middle two", {4, 1, 3, 2}, {1, 2.5, 4, 2.5, 10, 4}},
      {"odd count: the middle one", {5, 1, 3}, {1, 3, 5, 3, 9, 3}},
      {"one value", {7}, {7, 7, 7, 7, 7, 1}},
      {"only negative values: maximum 0", {-5, -2, -9}, {-9, -16.0 / 3, 0, -5, -16, 3}},
      {"duplicates", {2, 2, 2, 8}, {2, 3.5, 8, 2, 14, 4}},
      {"no value: min the largest double, the rest 0", {}, {1.7976931348623157e308, 0, 0, 0, 0, 0}},
  };
  for (const TStatisticsCase& c : cases) {
    TMetricAccumulator a = Filled(c.Values);
    EXPECT_EQ(a.Result(), c.Expected) << c.Name;
  }
}

TEST(MetricAccumulator, MedianIsZeroWithoutKeptValues) {
  // Without kept values there is no list to take a median from, so it is 0 where 1, 2, 3 would
  // give 2; the other figures need no list.
  TMetricAccumulator a = Filled({1, 2, 3}, false);
  EXPECT_TRUE(a.Values.empty());
  EXPECT_EQ(a.Result(), (TBasicMetricResult{1, 2, 3, 0, 6, 3}));
}

TEST(MetricAccumulator, MergeCombinesStatisticsAndValues) {
  TMetricAccumulator a = Filled({4, 1});
  const TMetricAccumulator before = a;
  a.Merge(TMetricAccumulator(0, true));
  EXPECT_EQ(a.Result(), TMetricAccumulator(before).Result()) << "merging an empty one changes nothing";

  // Together the values are -3, 1, 2, 4, 10: sum 14, mean 14/5 and median 2, which needs the lists
  // joined and not just the statistics.
  a.Merge(Filled({-3, 10, 2}));
  EXPECT_EQ(a.Result(), (TBasicMetricResult{-3, 14.0 / 5, 10, 2, 14, 5}));

  // An accumulator without values takes the statistics, never the other's list.
  TMetricAccumulator plain(0, false);
  plain.Merge(Filled({1, 9}));
  EXPECT_TRUE(plain.Values.empty());
  EXPECT_EQ(plain.Result(), (TBasicMetricResult{1, 5, 9, 0, 10, 2}));
}

TEST(MetricAccumulator, ClearForgetsValuesButKeepsTheFlag) {
  TMetricAccumulator a = Filled({-1, -2});
  a.Clear();
  EXPECT_EQ(a.Result(), (TBasicMetricResult{std::numeric_limits<double>::max(), 0, 0, 0, 0, 0}));
  // The median of -4 shows that values are still kept after Clear.
  a.Add(-4);
  EXPECT_EQ(a.Result(), (TBasicMetricResult{-4, -4, 0, -4, -4, 1}));
}

TEST(MedianOf, EmptyOddAndEven) {
  std::vector<double> none;
  EXPECT_EQ(MedianOf(none), 0);
  std::vector<double> odd{9, 1, 5, 3, 7};
  EXPECT_EQ(MedianOf(odd), 5);
  std::vector<double> even{10, 0, 6, 2, 8, 4};
  EXPECT_EQ(MedianOf(even), 5);
}

// An edge seen five times in three cases (0, 2, 3).
TEdgeMetricAccumulator EdgeOfFiveOccurrences(bool graphMetricWanted) {
  TEdgeMetricAccumulator e(5, graphMetricWanted, true);
  EXPECT_TRUE(e.Flag);
  EXPECT_EQ(e.Occurrences, 0);
  const int32_t cases[] = {2, 0, 2, 3, 0};
  const double times[] = {1, 2, 3, 4, 5};
  for (int i = 0; i < 5; ++i) {
    e.CaseIndexes.push_back(cases[i]);
    e.ThroughputAccumulator.Add(times[i]);
    if (graphMetricWanted) e.GraphMetricAccumulator.Add(10 * times[i]);
    ++e.Occurrences;
  }
  return e;
}

TEST(EdgeMetricAccumulator, WeightAndCaseFrequencyByCaseWeights) {
  struct TRow {
    const char* Name;
    std::vector<int32_t> Weights;
    int32_t CaseFreq;
  };
  // Weights are indexed by case. Cases 0, 2 and 3 occur, so the second row gives 1 + 2 + 1 = 4;
  // the 7 of case 1 must not enter.
  const TRow rows[] = {
      {"every case weighs 1", {1, 1, 1, 1}, 3},
      {"case 2 weighs 2", {1, 7, 2, 1}, 4},
  };
  for (const TRow& row : rows) {
    TEdgeMetricAccumulator e = EdgeOfFiveOccurrences(true);
    TCaseStamps stamps(4);
    const TEdgeMetricResult r = e.Result(stamps, row.Weights, true);
    EXPECT_EQ(r.Weight, 5) << row.Name;
    EXPECT_EQ(r.CaseFreq, row.CaseFreq) << row.Name;
    EXPECT_EQ(r.Throughput, (TBasicMetricResult{1, 3, 5, 3, 15, 5})) << row.Name;
    EXPECT_EQ(r.Custom, (TBasicMetricResult{10, 30, 50, 30, 150, 5})) << row.Name;
    // Result shortens the case list in place: 2, 0, 2, 3, 0 becomes 2, 0, 3.
    EXPECT_EQ(e.CaseIndexes, (std::vector<int32_t>{2, 0, 3})) << "first occurrences in list order";
  }
}

TEST(EdgeMetricAccumulator, GraphMetricNotWantedIsAllZeros) {
  TEdgeMetricAccumulator e = EdgeOfFiveOccurrences(false);
  TCaseStamps stamps(4);
  const std::vector<int32_t> weights{1, 1, 1, 1};
  const TEdgeMetricResult r = e.Result(stamps, weights, false);
  EXPECT_EQ(r.Custom, TBasicMetricResult());
  EXPECT_EQ(r.Throughput.Count, 5);
}

TEST(EdgeMetricAccumulator, StampsAreSharedAndWrapAround) {
  const std::vector<int32_t> weights{1, 1, 1, 1};
  struct TRow {
    const char* Name;
    int32_t Stamp;
  };
  // -1 clears every case's stamp first; the largest stamp goes on through the negative ones.
  for (const TRow row : {TRow{"fresh", 0}, TRow{"before the wrap", -1}, TRow{"largest", 2147483647}}) {
    TCaseStamps stamps(4);
    // The stale stamps below are computed unsigned, because signed overflow is undefined:
    // 2147483647 + 2 becomes -2147483647.
    stamps.Stamp = row.Stamp;
    // Stale stamps that equal what the next stamps will be must not hide cases.
    for (int32_t& s : stamps.CaseStamps) s = row.Stamp == -1 ? 1 : static_cast<int32_t>(static_cast<uint32_t>(row.Stamp) + 2);
    TEdgeMetricAccumulator first = EdgeOfFiveOccurrences(true);
    TEdgeMetricAccumulator second = EdgeOfFiveOccurrences(true);
    EXPECT_EQ(first.Result(stamps, weights, true).CaseFreq, 3) << row.Name;
    EXPECT_EQ(stamps.DistinctCount, 3) << row.Name;
    if (row.Stamp == -1) {
      // The second edge has the same three cases, which the first has just stamped; it can count 3
      // again only if the stamp has moved on.
      EXPECT_EQ(second.Result(stamps, weights, true).CaseFreq, 3) << row.Name;
    }
  }
}

TEST(EdgeMetricAccumulator, ReleasesOnlyEmptyValueLists) {
  TEdgeMetricAccumulator e(100, true, true);
  EXPECT_GE(e.GraphMetricAccumulator.Values.capacity(), 100u);
  e.ThroughputAccumulator.Add(1);
  e.ReleaseEmptyValueLists();
  // The list without values gives back its 100 reserved places, while the one holding a value is
  // left alone.
  EXPECT_EQ(e.GraphMetricAccumulator.Values.capacity(), 0u);
  EXPECT_EQ(e.ThroughputAccumulator.Values, std::vector<double>{1});
  EXPECT_EQ(TEdgeMetricAccumulator(100, false, true).GraphMetricAccumulator.Values.capacity(), 0u);
}

}  // namespace
}  // namespace DudizezAzevoz
