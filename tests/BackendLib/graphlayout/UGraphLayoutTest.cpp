/*
 * Checks the layout graph as a container, its binary stored form and the small geometry helpers
 * for edges. Most container tests start from SampleGraph and change or save it. Save and Load run
 * the same tofromStream method in opposite directions at a chosen major version, and
 * ExpectSameGraph compares the outcome field by field. The damage tests edit the saved bytes
 * directly and therefore depend on the node count being the first four bytes, lowest byte first.
 */
#include "graphlayout/UGraphLayout.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Fields are given values that differ from their defaults, such as HasArrow = false and
// MaxLabelValue = 12, so that a field lost in saving or loading shows up. A new stored field
// should be filled here and compared in ExpectSameGraph.
TLayoutGraph SampleGraph() {
  TLayoutGraph g;
  g.Nodes()[3] = {1.5, 2.5, 40, 30, "box", "Check invoice"};
  g.Nodes()[7] = {-4, 8, 10, 20, "", "Pay"};
  TLayoutEdge e;
  e.Path = {{0, 1}, {2, 3}, {4, 5}};
  e.Label = "12";
  e.LabelValue = 12;
  e.LabelPos = {6, 7};
  e.EdgeWidth = 2.5;
  e.HeadNormal = {0, -1};
  e.HasArrow = false;
  g.AddEdge({3, 7}, e);
  g.OutEdgeKeys[3] = {{3, 7}};
  // A node without edges in one direction still gets an empty list; without the entry, asking for
  // its edges would be a failed invariant instead of an empty answer.
  g.OutEdgeKeys[7] = {};
  g.InEdgeKeys[3] = {};
  g.InEdgeKeys[7] = {{3, 7}};
  g.ConstraintRanks = {{3}, {7}};
  g.Constraints.FIntMap = {{3, 0}, {7, 0}};
  g.Constraints.FPairMap = {{{3, 7}, 0}};
  g.Constraints.FIntMapList = {{{0, 0}}, {{0, 0}, {1, -1}}};
  g.OrigToSugiNodes = {{3, 0}, {7, 1}};
  g.OrigToSugiEdges = {{{3, 7}, 0}};
  g.MaxLabelValue = 12;
  g.StartNode = 3;
  g.EndNode = 7;
  return g;
}

// Uses expectations, not assertions, so one run reports each field that differs.
void ExpectSameGraph(const TLayoutGraph& a, const TLayoutGraph& b) {
  EXPECT_EQ(a.Nodes(), b.Nodes());
  EXPECT_EQ(a.Edges(), b.Edges());
  EXPECT_EQ(a.OutEdgeKeys, b.OutEdgeKeys);
  EXPECT_EQ(a.InEdgeKeys, b.InEdgeKeys);
  EXPECT_EQ(a.ConstraintRanks, b.ConstraintRanks);
  EXPECT_EQ(a.Constraints, b.Constraints);
  EXPECT_EQ(a.OrigToSugiNodes, b.OrigToSugiNodes);
  EXPECT_EQ(a.OrigToSugiEdges, b.OrigToSugiEdges);
  EXPECT_EQ(a.MaxLabelValue, b.MaxLabelValue);
  EXPECT_EQ(a.StartNode, b.StartNode);
  EXPECT_EQ(a.EndNode, b.EndNode);
}

std::vector<uint8_t> Save(TLayoutGraph& g, int32_t major) {
  // Only the major version varies; the minor version stays at the current one.
  TLoadSave ls(lseSaveBinary, TVersionSet(major, {}), ApplicationCurrentMinorVersion);
  TMemoryStream stream;
  g.tofromStream(ls, stream);
  return stream.Data();
}

TLayoutGraph Load(std::vector<uint8_t> bytes, int32_t major) {
  TLoadSave ls(lseLoadBinary, TVersionSet(major, {}), ApplicationCurrentMinorVersion);
  TMemoryStream stream(std::move(bytes));
  TLayoutGraph g;
  // Loading must replace what the graph held before. If it merely added to it, node 99 would
  // survive and the comparison of nodes would fail.
  g.Nodes()[99] = {};
  g.tofromStream(ls, stream);
  return g;
}

TEST(LayoutGraph, NewGraphAndEdgeDefaults) {
  TLayoutGraph g;
  EXPECT_TRUE(g.Nodes().empty());
  EXPECT_EQ(g.MaxLabelValue, 1.0);
  EXPECT_EQ(g.StartNode, 0);
  EXPECT_EQ(g.EndNode, 0);
  TLayoutEdge e;
  EXPECT_TRUE(e.HasArrow);
  EXPECT_TRUE(e.Path.empty());
  EXPECT_EQ(e.EdgeWidth, 0.0);
}

TEST(LayoutGraph, LookupsOfMissingEntriesAreBrokenInvariants) {
  TLayoutGraph g = SampleGraph();
  EXPECT_EQ(g.Node(3).Label, "Check invoice");
  EXPECT_EQ(g.Edge(3, 7).Label, "12");
  EXPECT_THAT(g.OutEdgesOf(3), ElementsAre(TLayoutEdgeKey{3, 7}));
  EXPECT_THAT(lu_test::ErrorText([&] { g.Node(4); }), HasSubstr("Object is nullptr"));
  // Keys have a direction: 3->7 exists, 7->3 does not. These lookups fail on a missing entry,
  // whereas indexing Nodes() or Edges() creates one.
  EXPECT_THAT(lu_test::ErrorText([&] { g.Edge(7, 3); }), HasSubstr("Object is nullptr"));
  EXPECT_THAT(lu_test::ErrorText([&] { g.InEdgesOf(5); }), HasSubstr("Object is nullptr"));
}

TEST(LayoutGraph, AddEdgeKeepsAnExistingEdge) {
  TLayoutGraph g = SampleGraph();
  TLayoutEdge other;
  other.Label = "other";
  // A second edge with the same key is ignored without an error. To change an existing edge, go
  // through Edges().
  g.AddEdge({3, 7}, other);
  EXPECT_EQ(g.Edge(3, 7).Label, "12");
}

TEST(LayoutGraph, StoredFormRoundTripsAtEveryVersion) {
  // The stored size differs between 168, 169 and 181, so the list covers several forms. The
  // obsolete fields of the older ones must be written and skipped again without disturbing the
  // rest.
  for (int32_t major : {168, 169, 180, 181, CurrentMajorFormatVersion}) {
    SCOPED_TRACE(major);
    TLayoutGraph g = SampleGraph();
    ExpectSameGraph(Load(Save(g, major), major), g);
  }
}

TEST(LayoutGraph, OlderVersionsCarryTheObsoleteFields) {
  TLayoutGraph g = SampleGraph();
  // Version 181 no longer has the obsolete fields and serves as the base. Version 168 adds 10 + 1
  // + 4 = 15 bytes and version 169 adds 2 + 1 + 4 = 7; an empty map still costs the four bytes of
  // its count.
  const size_t current = Save(g, 181).size();
  // Two nodes with an int and a byte, one edge with a byte, an empty obsolete map.
  EXPECT_EQ(Save(g, 168).size(), current + 2 * 5 + 1 + 4);
  // Nodes and the edge with a byte each, the empty map.
  EXPECT_EQ(Save(g, 169).size(), current + 2 + 1 + 4);
}

TEST(LayoutGraph, StoredNodeLayout) {
  TLayoutNode node{1, 2, 3, 4, "s", "label"};
  TLoadSave ls(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  TMemoryStream stream;
  node.tofromStream(ls, stream);
  // Four doubles, then Shape and Label with their lengths.
  ASSERT_EQ(stream.Data().size(), 32u + 4 + 1 + 4 + 5);
  // Offset 36 is the 32 bytes of doubles plus the four-byte length of Shape. One character and
  // another four-byte length later, Label starts at 41.
  EXPECT_EQ(stream.Data()[36], 's');
  EXPECT_EQ(std::string(stream.Data().begin() + 41, stream.Data().end()), "label");
}

TEST(LayoutGraph, DamagedDataIsRefused) {
  TLayoutGraph g = SampleGraph();
  std::vector<uint8_t> bytes = Save(g, CurrentMajorFormatVersion);
  std::vector<uint8_t> negative = bytes;
  // Four bytes of 0xFF make the leading node count -1 as a signed 32-bit number.
  negative[0] = 0xFF;
  negative[1] = 0xFF;
  negative[2] = 0xFF;
  negative[3] = 0xFF;
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { Load(negative, CurrentMajorFormatVersion); }),
            "Invalid layout graph: negative count");
  // A huge count is not trusted to reserve memory: reading runs into the end of the data.
  std::vector<uint8_t> huge = bytes;
  // Sets the highest byte of the count, turning 2 into 0x7F000002, which is still positive and so
  // passes the check for negative counts.
  huge[3] = 0x7F;
  EXPECT_THROW(Load(huge, CurrentMajorFormatVersion), lu::exception);
  // Done last, since the two damaged copies above were made from the full data. The cut falls
  // inside the last stored value.
  bytes.resize(bytes.size() - 3);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { Load(bytes, CurrentMajorFormatVersion); }), "Stream Read Error");
}

TEST(LayoutGraph, DuplicateKeysKeepTheFirstEntry) {
  TLayoutGraph g;
  g.Nodes()[5] = {1, 1, 1, 1, "", "first"};
  std::vector<uint8_t> bytes = Save(g, CurrentMajorFormatVersion);
  // Count 1 -> 2 and the node's bytes repeated with another label.
  TLayoutGraph second;
  second.Nodes()[5] = {2, 2, 2, 2, "", "other"};
  const std::vector<uint8_t> other = Save(second, CurrentMajorFormatVersion);
  // Key, four doubles, an empty Shape with its length, then the Label's length and its five
  // letters: 49 bytes. Both labels have five letters, so one size fits both records, and the
  // second goes in at 4 + 49 = 53, right behind the first. The reader has to consume it in full
  // even though it drops it, or the fields that follow would be misread.
  const size_t nodeBytes = 4 + 32 + 4 + 4 + 5;
  bytes.insert(bytes.begin() + 4 + static_cast<long>(nodeBytes), other.begin() + 4,
               other.begin() + 4 + static_cast<long>(nodeBytes));
  bytes[0] = 2;
  EXPECT_EQ(Load(bytes, CurrentMajorFormatVersion).Node(5).Label, "first");
}

TEST(LayoutGeometry, NormalizeVector) {
  const TLayoutPoint p = NormalizeVector({3, 4});
  EXPECT_DOUBLE_EQ(p.X, 0.6);
  EXPECT_DOUBLE_EQ(p.Y, 0.8);
  // A zero vector has no direction, so it is an assertion failure and not a division by zero.
  EXPECT_THAT(lu_test::AssertionLine([] { NormalizeVector({0, 0}); }), HasSubstr("Assertion failed: len != 0."));
}

TEST(LayoutGeometry, CurvedEdgePoints) {
  const TCurvedEdge straight = CurvedEdgePoints({0, 0}, {9, 0}, 0);
  EXPECT_THAT(straight.Points,
              ElementsAre(TLayoutPoint{0, 0}, TLayoutPoint{3, 0}, TLayoutPoint{6, 0}, TLayoutPoint{9, 0}));
  EXPECT_EQ(straight.LabelPoint, (TLayoutPoint{4.5, 0}));
  // A bend of 1 shifts the two inner points by 6 across the line and leaves the ends alone. The
  // label point is midway between the inner points in both cases, so it moves with them.
  const TCurvedEdge bent = CurvedEdgePoints({0, 0}, {9, 0}, 1);
  EXPECT_THAT(bent.Points,
              ElementsAre(TLayoutPoint{0, 0}, TLayoutPoint{3, -6}, TLayoutPoint{6, -6}, TLayoutPoint{9, 0}));
  EXPECT_EQ(bent.LabelPoint, (TLayoutPoint{4.5, -6}));
}

TEST(LayoutGeometry, SelfLoopPoints) {
  // Weight 1: ln 1 = 0 is raised to 2, so L = 2 x 2.8 + 20 = 25.6.
  const std::vector<TLayoutPoint> loop = SelfLoopPoints({100, 50}, 40, 1, false, 1);
  ASSERT_EQ(loop.size(), 7u);
  EXPECT_EQ(loop[0], (TLayoutPoint{120, 50}));
  EXPECT_DOUBLE_EQ(loop[2].X, 120 + 25.6);
  EXPECT_EQ(loop[6], (TLayoutPoint{120, 45}));
  // With the flag set, three more points make ten, one more segment, and the path now begins
  // inside the box: x = 110 is left of the border at 120.
  const std::vector<TLayoutPoint> entry = SelfLoopPoints({100, 50}, 40, 1, true, 1);
  ASSERT_EQ(entry.size(), 10u);
  EXPECT_EQ(entry[1], (TLayoutPoint{110, 50}));
  EXPECT_EQ(entry[2], (TLayoutPoint{112, 55}));
}

TEST(LayoutGeometry, ArrowHeadOffset) {
  TLayoutEdge e;
  e.EdgeWidth = 2;
  // sqrt(2) + 2 / 1.5 + 3 is about 5.75, below the minimum of 6, so thin edges get 2 x 6 = 12. At
  // width 10 the sum is about 12.83 and decides the offset.
  EXPECT_EQ(ArrowHeadOffset(e), 12);
  e.EdgeWidth = 10;
  EXPECT_DOUBLE_EQ(ArrowHeadOffset(e), 2 * (std::sqrt(10.0) + 10 / 1.5 + 3));
  e.HasArrow = false;
  EXPECT_EQ(ArrowHeadOffset(e), 0);
}

}  // namespace
}  // namespace DudizezAzevoz
