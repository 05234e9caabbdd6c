/*
 * Checks that a mined graph survives its binary stream form and that metric results come out as
 * JSON with a fixed key order. One sample graph feeds the stream tests: it is saved, the stream is
 * rewound, and the same tofromStreamElements call reads it back, the load/save argument choosing
 * the direction. The failure tests reuse those bytes with an older version, a patched enum or a
 * negative count, and compare the exact error text.
 */
#include "processmining/UMinedGraph.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UJSONBuilder.h"
#include "storage/document/UFormatVersions.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "tableitems/UTableItem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoad;
using lu_test::CurrentSave;

// Almost every number differs from its neighbours, so that two swapped fields would break the
// comparison after a round trip. Keys 2 and 3 in the edges lie just past the two activity keys 0
// and 1.
TMinedGraph SampleGraph() {
  TMinedGraph graph = TMinedGraph::WithStartAndEnd(2);
  TGraphNode& a = graph.GraphNodes[0];
  a.Name = "A";
  a.Metrics.Weight = 3;
  a.Metrics.CaseFreq = 2;
  a.Metrics.Throughput = {1, 2.5, 4, 2.5, 10, 4};
  // Negative values check that the sign survives too; the numbers agree with each other, as -15
  // over 3 values gives the average -5.
  a.Metrics.Custom = {-7, -5, -3, -5, -15, 3};
  a.Metrics.StartNum = 1;
  a.Metrics.EndNum = 2;
  a.Metrics.NodeMaxRep = 5;
  a.SecondMetrics.Weight = 1;
  a.DisplayType = dtSelected;
  TEdgeMetrics& e = graph.EdgeMetrics[{2, 0}];
  e.Metrics.Weight = 2;
  e.SelectedMetrics.CaseFreq = 9;
  e.DisplayType = dtAvailable;
  graph.EdgeMetrics[{0, 3}].Metrics.Throughput.Median = 0.25;
  return graph;
}

TEST(MinedGraphStream, RoundTripsNodesEdgesAndEveryMetricSet) {
  TMinedGraph graph = SampleGraph();
  TChunkedMemoryStream stream;
  graph.tofromStreamElements(CurrentSave(), stream);
  stream.SetPosition(0);
  TMinedGraph read;
  // Loading has to replace the nodes already there: if node 7 survived, the comparison below would
  // fail.
  read.GraphNodes[7].Name = "stale";
  read.tofromStreamElements(CurrentLoad(), stream);
  // The two indexes are set by hand, so the comparison does not depend on the element stream
  // restoring them.
  read.StartNodeInd = graph.StartNodeInd;
  read.EndNodeInd = graph.EndNodeInd;
  EXPECT_TRUE(read == graph);
  // Ending exactly at the stream's size shows that load consumes as many bytes as save wrote.
  EXPECT_EQ(stream.Position(), stream.GetSize());
}

TEST(MinedGraphStream, RefusesOldCachesAndDamagedValues) {
  TMinedGraph graph = SampleGraph();
  TChunkedMemoryStream stream;
  graph.tofromStreamElements(CurrentSave(), stream);

  // A metric result of a cache without counts cannot be read.
  stream.SetPosition(0);
  TMinedGraph old;
  EXPECT_EQ(lu_test::ErrorText<TLoadAttrCacheException>([&] {
              old.tofromStreamElements(lu_test::BeforeMajor(lseLoadBinary, MajorMetricResultCount), stream);
            }),
            "Cache too old");
  // The same object is loaded again after the refused attempt, now with the exact major version at
  // which reading becomes possible, which pins the boundary from both sides.
  stream.SetPosition(0);
  EXPECT_NO_THROW(old.tofromStreamElements(lu_test::AtMajor(lseLoadBinary, MajorMetricResultCount), stream));

  // The first node's display type follows its key, name and three node sets.
  const int64_t nodeSet = 8 + 4 + 2 * (5 * 8 + 4) + 3 * 4;
  // Count, key and name length take 4 bytes each and the name "A" takes 1, so the offset is 13 + 3
  // * 112 = 349. A longer first name or a new metric field moves it.
  const int64_t displayTypeAt = 4 + 4 + 4 + 1 + 3 * nodeSet;
  TStringStream good;
  graph.tofromStreamElements(CurrentSave(), good);
  std::string bytes = good.Data();
  const int32_t bad = 5;
  std::memcpy(bytes.data() + displayTypeAt, &bad, sizeof bad);
  TStringStream damaged(bytes);
  TMinedGraph read;
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { read.tofromStreamElements(CurrentLoad(), damaged); }),
            "Invalid enum value: 5");

  // Four bytes holding -1 are the whole stream, so the load must fail at the element count.
  const int32_t count = -1;
  TStringStream negative(std::string(reinterpret_cast<const char*>(&count), sizeof count));
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { read.tofromStreamElements(CurrentLoad(), negative); }),
            "Stream Read Error");
}

TEST(BasicMetricResultJSON, WritesMinMaxAvgMedianSumInThatOrder) {
  // The initializer runs min, avg, max, median, sum, count, unlike the JSON order; the trailing
  // count of 4 is not written.
  const TBasicMetricResult r{1, 2.5, 4, 3, 10, 4};
  EXPECT_EQ(r.ToJSON().GetJSON(), R"({"min":1,"max":4,"avg":2.5,"median":3,"sum":10})");
  // The converter's int cast truncates, so the average 2.5 becomes "2d", and converted values are
  // written as JSON strings.
  EXPECT_EQ(r.ConvertedToJSON([](double v) { return std::to_string(static_cast<int>(v)) + "d"; }).GetJSON(),
            R"({"min":"1d","max":"4d","avg":"2d","median":"3d","sum":"10d"})");
}

}  // namespace
}  // namespace DudizezAzevoz
