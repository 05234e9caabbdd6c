#pragma once

#include "lu/exception.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;

// A failed layout run (cycles, a disconnected graph, inconsistent tree updates); the graph
// layout item catches it and records a layout error.
struct GraphLayoutError : lu::exception {
  explicit GraphLayoutError(const char* message) : lu::exception(message) {}
  explicit GraphLayoutError(const std::string& message) : lu::exception(message) {}
};

// A point of the layout plane, in drawing units with y growing downwards.
struct TLayoutPoint {
  double X = 0.0;
  double Y = 0.0;
  bool operator==(const TLayoutPoint&) const = default;
};

// An edge of the layout graph named by its end points: (tail id, head id).
using TLayoutEdgeKey = std::pair<int32_t, int32_t>;

// One node of a layout graph: its box (centre and size) and what is drawn.
struct TLayoutNode {
  double X = 0.0;
  double Y = 0.0;
  double Width = 0.0;
  double Height = 0.0;
  std::string Shape;
  std::string Label;

  // The cache form: the four doubles, then Shape and Label. Older data carries two obsolete
  // fields after them, read and dropped (written as 0 under such a version).
  void tofromStream(const TLoadSave& ls, TStream& stream);
  bool operator==(const TLayoutNode&) const = default;
};

// One edge of a layout graph: the drawn path and its label.
struct TLayoutEdge {
  std::vector<TLayoutPoint> Path;
  std::string Label;
  // The number the edge stands for (for the overall graph: the number of case transitions).
  double LabelValue = 0.0;
  TLayoutPoint LabelPos;
  double EdgeWidth = 0.0;
  TLayoutPoint HeadNormal;
  bool HasArrow = true;
  bool operator==(const TLayoutEdge&) const = default;
};

// The overall graph constraints of the stable layout, derived from the whole event log.
struct TGraphConstraints {
  // The sequence that introduced each node.
  std::map<int32_t, int32_t> FIntMap;
  // The recorded sequence each edge belongs to.
  std::map<TLayoutEdgeKey, int32_t> FPairMap;
  // Per constraint rank: sequence id -> order (0 backbone, negative left of it, positive right).
  std::vector<std::map<int32_t, int32_t>> FIntMapList;
  bool operator==(const TGraphConstraints&) const = default;
};

// The graph that a layout engine lays out in place: nodes, edges, their adjacency, the
// constraints copied from the whole log and the mapping to the stable layout's working graph.
// Every node has an entry, possibly empty, in both OutEdgeKeys and InEdgeKeys.
class TLayoutGraph {
 public:
  using TNodeMap = std::map<int32_t, TLayoutNode>;
  using TEdgeMap = std::map<TLayoutEdgeKey, TLayoutEdge>;
  using TKeyLists = std::map<int32_t, std::vector<TLayoutEdgeKey>>;

  TNodeMap& Nodes() { return FNodes; }
  const TNodeMap& Nodes() const { return FNodes; }
  TEdgeMap& Edges() { return FEdges; }
  const TEdgeMap& Edges() const { return FEdges; }

  // Lookups; a missing id or key is a broken invariant ("Object is nullptr").
  TLayoutNode& Node(int32_t id);
  const TLayoutNode& Node(int32_t id) const;
  TLayoutEdge& Edge(int32_t from, int32_t to);
  const TLayoutEdge& Edge(int32_t from, int32_t to) const;
  const std::vector<TLayoutEdgeKey>& OutEdgesOf(int32_t id) const;
  const std::vector<TLayoutEdgeKey>& InEdgesOf(int32_t id) const;
  // Inserts a copy under the key unless the key is present (then nothing changes).
  void AddEdge(const TLayoutEdgeKey& key, const TLayoutEdge& edge);

  // The stored form inside the graph layout item's cached output. Loading clears every map
  // first, keeps the first entry of a key that occurs twice and refuses negative counts.
  void tofromStream(const TLoadSave& ls, TStream& stream);

  TKeyLists OutEdgeKeys;
  TKeyLists InEdgeKeys;
  // The node ids of each constraint rank, ascending within a rank.
  std::vector<std::vector<int32_t>> ConstraintRanks;
  TGraphConstraints Constraints;
  // Filled by the stable layout: layout node id -> working node, layout edge -> working edge.
  std::map<int32_t, int32_t> OrigToSugiNodes;
  std::map<TLayoutEdgeKey, int32_t> OrigToSugiEdges;
  double MaxLabelValue = 1.0;
  int32_t StartNode = 0;
  int32_t EndNode = 0;

 private:
  TNodeMap FNodes;
  TEdgeMap FEdges;
};

// The unit vector of v; a zero vector is a broken invariant ("len != 0").
TLayoutPoint NormalizeVector(TLayoutPoint v);

// A cubic Bezier control polygon from start to end, bent to one side by bend.
struct TCurvedEdge {
  std::vector<TLayoutPoint> Points;
  TLayoutPoint LabelPoint;
};
TCurvedEdge CurvedEdgePoints(TLayoutPoint start, TLayoutPoint end, double bend);

// The path of a self-loop on the right side of a node: 7 points, or 10 with the entry part.
// weight is taken through its logarithm and must be positive for a finite loop.
std::vector<TLayoutPoint> SelfLoopPoints(TLayoutPoint centre, double width, double weight, bool withEntry,
                                         double scale);

// How far before its target an edge ends so that the arrow head meets the node; 0 without arrow.
double ArrowHeadOffset(const TLayoutEdge& edge);

}  // namespace DudizezAzevoz
