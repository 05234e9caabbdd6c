/*
 * Lays a process graph out in layers and sets its separately laid-out components side by side.
 * LayoutTimed runs LayoutComponent on the graph itself or on a copy of each component, whose
 * results PlaceComponent then shifts and writes back. LayoutComponent passes one working graph
 * through its phases in a fixed order, because fields such as Rank change meaning from phase to
 * phase. RestoreEdgeDirections undoes the edge reversals once coordinates are known, and
 * SetEffortParameters bounds the work by edge count.
 */
#include "graphlayout/UGraphLayoutStable.h"

#include "UAssert.h"
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"
#include "graphlayout/UNetworkSimplex.h"

#include <algorithm>
#include <chrono>
#include <limits>

namespace DudizezAzevoz {

namespace {

using TClock = std::chrono::steady_clock;

// Adds the time since the last mark to one phase group when a caller asked for times.
class TPhaseClock {
 public:
  explicit TPhaseClock(TLayoutPhaseTimes* times) : FTimes(times), FLast(TClock::now()) {}
  void Mark(TLayoutPhaseTimes::TPhase phase) {
    if (!FTimes) return;
    const auto now = TClock::now();
    FTimes->Seconds[phase] += std::chrono::duration<double>(now - FLast).count();
    FLast = now;
  }

 private:
  TLayoutPhaseTimes* FTimes;
  TClock::time_point FLast;
};

// The new segment that takes the place of a reversed chain segment.
struct TQueuedSegment {
  TSugiyamaEdge Pair;
  TSugiyamaEdgeData Data;
  // Index of the segment whose place is taken; its edge data stays, only its index entry and links
  // go.
  int Replaces;
};

// Moves every node and edge point of a component along the cross axis and copies them into the
// complete graph; returns the offset at which the next component starts.
double PlaceComponent(TLayoutGraph& part, TLayoutGraph& graph, bool horizontal, double offset) {
  auto cross = [horizontal](TLayoutPoint& p) -> double& { return horizontal ? p.Y : p.X; };
  double minLo = std::numeric_limits<double>::infinity();
  double minC = std::numeric_limits<double>::infinity();
  double maxHi = 0;
  for (auto& [id, node] : part.Nodes()) {
    const double c = horizontal ? node.Y : node.X;
    const double half = horizontal ? 15 : node.Width / 2;
    minLo = std::min(minLo, c - half);
    minC = std::min(minC, c);
    maxHi = std::max(maxHi, c + half);
  }
  double g = minC - minLo;
  for (auto& [key, edge] : part.Edges()) {
    auto visit = [&](TLayoutPoint& point) {
      const double p = cross(point);
      if (p < minLo) g = 0;
      minC = std::min(minC, p);
      maxHi = std::max(maxHi, p);
    };
    for (auto& point : edge.Path) visit(point);
    visit(edge.LabelPos);
  }
  // g is 0 once an edge point lies below the boxes; then that point, else the lowest box side,
  // lands 25 past offset. A lone node of width 100 centred at 110 gives minLo 60, g 50 and, for
  // offset 0, shift -35: its box runs from 25 to 125, and 125 is returned.
  if (g != 0) g = minC - minLo;
  const double shift = offset + (g - minC) + 25;
  for (auto& [id, node] : part.Nodes()) {
    if (horizontal)
      node.Y += shift;
    else
      node.X += shift;
    // Every field of the node: its box, shape and label.
    graph.Nodes()[id] = node;
  }
  for (auto& [key, edge] : part.Edges()) {
    for (auto& point : edge.Path) cross(point) += shift;
    cross(edge.LabelPos) += shift;
    // Every field of the edge: path, label and arrow; the edge must exist in the graph.
    graph.Edge(key.first, key.second) = edge;
  }
  return shift + maxHi;
}

}  // namespace

// The last band whose From is not above edgeCount wins, so the table must stay sorted by From.
// Inside a band the values fall linearly: 225 edges are halfway through the band at 150, which
// gives MaxOrderIterations 192 - 84 = 108, MaxOrderStale 36 and MaxSimplexIterations 8000. Width 0
// means constant values.
void SetEffortParameters(TSugiyamaGraph& graph, int edgeCount) {
  // Bands of edge counts: the values at the band's start and how far each falls across it.
  struct TBand {
    int From;
    int Width;
    int Order, OrderFall;
    int Stale, StaleFall;
    int Simplex, SimplexFall;
    bool AvoidOverlaps, LabelRanks, MedianSweeps;
  };
  static const TBand bands[] = {
      {0, 0, 192, 0, 64, 0, 10000, 0, true, true, true},            // below 150
      {150, 150, 192, 168, 64, 56, 10000, 4000, true, true, true},  // 150 to 299
      {300, 0, 24, 0, 8, 0, 6000, 0, true, true, true},             // 300 to 349
      {350, 150, 24, 18, 8, 6, 6000, 4000, true, true, true},       // 350 to 499
      {500, 0, 6, 0, 2, 0, 2000, 0, false, true, true},             // 500 to 549
      {550, 200, 6, 6, 2, 2, 2000, 1000, false, true, false},       // 550 to 749
      {750, 0, 0, 0, 0, 0, 10, 0, false, false, false},             // 750 and more
  };
  const TBand* band = &bands[0];
  for (const TBand& b : bands)
    if (edgeCount >= b.From) band = &b;
  const double t = band->Width ? static_cast<double>(edgeCount - band->From) / band->Width : 0;
  auto fall = [t](int range) { return static_cast<int>(t * range); };
  graph.MaxOrderIterations = band->Order - fall(band->OrderFall);
  graph.MaxOrderStale = band->Stale - fall(band->StaleFall);
  graph.MaxSimplexIterations = band->Simplex - fall(band->SimplexFall);
  graph.AvoidOverlaps = band->AvoidOverlaps;
  graph.LabelRanks = band->LabelRanks;
  graph.MedianSweeps = band->MedianSweeps;
}

// Walks OutEdges, so the edge lists must be the real ones again, not those of the simplex. The new
// first segments of reversed chains are found before the later loops change the lists that the
// walk follows.
void RestoreEdgeDirections(TSugiyamaGraph& graph) {
  const int edgeCount = graph.EdgeCount();
  for (int p = 0; p < edgeCount; ++p) {
    const auto& data = graph.EdgeData(p);
    if (!data.IsChain || !(data.ReversalCopy || (data.TwoWay && data.Reversed))) continue;
    // Follows the reversed chain to its last segment, which, flipped, is the first one seen from
    // the tail of the unreversed edge: if a, x, b stands in for an edge from b to a, the segment x
    // to b becomes b to x. The step bound ends the walk even if the target is not met.
    const int target = data.TwoWay ? data.e.Tail.Index : data.e.Head.Index;
    TSugiyamaEdge segment = data.FirstSegment;
    for (int steps = 0; segment.Head.Index != target && steps < graph.NodeCount(); ++steps) {
      const auto& out = graph.OutEdges(segment.Head);
      LU_ASSERT_MSG(!out.empty(), "A reversed chain ends at a virtual node");
      segment = graph.Edge(out.front());
    }
    const TSugiyamaEdge reversed{segment.Head, segment.Tail};
    if (data.TwoWay) {
      auto& same = graph.EdgeData(p);
      same.FirstSegment = reversed;
      same.IsChain = true;
    } else {
      auto& partner = graph.EdgeData(data.Partner);
      partner.FirstSegment = reversed;
      partner.IsChain = true;
    }
  }

  std::vector<TQueuedSegment> queue;
  for (int q = 0; q < edgeCount; ++q) {
    const TSugiyamaEdgeData data = graph.EdgeData(q);
    const TSugiyamaNode tail = data.e.Tail;
    const TSugiyamaNode head = data.e.Head;
    if (data.ReversalCopy && !data.IsChain && !data.IsSegment) {
      const TSugiyamaEdge k{head, tail};
      graph.EdgeIndex.erase(data.e);
      graph.SetEdgeIndex(k, data.Partner);
      graph.RemoveInEdge(head, q);
      graph.RemoveOutEdge(tail, q);
      graph.AddInEdge(k.Head, data.Partner);
      graph.AddOutEdge(k.Tail, data.Partner);
    } else if (data.ReversalCopy && !data.IsChain && data.IsSegment) {
      TQueuedSegment segment;
      segment.Pair = TSugiyamaEdge{head, tail};
      segment.Data.Partner = q;
      segment.Data.IsSegment = true;
      segment.Data.MinLength = data.MinLength;
      segment.Data.TwoWay = data.TwoWay;
      const auto& orig = graph.EdgeData(data.OrigIndex);
      // A two-way edge keeps its own chain; otherwise the segment belongs to the partner, the edge
      // that received the chain in the first loop.
      segment.Data.OrigIndex = orig.TwoWay ? data.OrigIndex : orig.Partner;
      segment.Replaces = q;
      queue.push_back(segment);
    }
    if (data.Hidden && tail.Index != head.Index) {
      graph.SetEdgeIndex(data.e, q);
      graph.AddInEdge(head, q);
      graph.AddOutEdge(tail, q);
    }
  }
  // Old and new segment name each other as Partner. The old edge data is kept, so edge indices
  // held elsewhere stay valid.
  for (auto& segment : queue) {
    const int index = graph.AddEdge(segment.Pair, segment.Data);
    const TSugiyamaEdge old = graph.Edge(segment.Replaces);
    graph.EdgeData(segment.Replaces).Partner = index;
    graph.AddInEdge(segment.Pair.Head, index);
    graph.AddOutEdge(segment.Pair.Tail, index);
    graph.RemoveInEdge(old.Head, segment.Replaces);
    graph.RemoveOutEdge(old.Tail, segment.Replaces);
    graph.EdgeIndex.erase(old);
  }
}

void TGraphLayoutStable::tofromStream(const TLoadSave&, TStream&) {}

void TGraphLayoutStable::Layout(TLayoutGraph& graph, const TGraphLayoutOptions& options) {
  LayoutTimed(graph, options, nullptr);
}

// Any layout but pglHorizontal, pglCircular included, runs top to bottom. Several components are
// finished on their copies before the first is placed, which is why a failure leaves the
// coordinates in graph alone; a single component is worked on in place and can be left half done.
void TGraphLayoutStable::LayoutTimed(TLayoutGraph& graph, const TGraphLayoutOptions& options,
                                     TLayoutPhaseTimes* times) const {
  for (const auto& [key, edge] : graph.Edges()) graph.MaxLabelValue = std::max(graph.MaxLabelValue, edge.LabelValue);
  // A connected graph is laid out in place, without the copy that a split into one part would make.
  const TComponentLabels labels = LabelComponents(graph);
  if (labels.Count == 1) {
    LayoutComponent(graph, graph, options, times);
    return;
  }
  std::vector<TLayoutGraph> components = SplitIntoComponents(graph, labels);
  for (auto& component : components) LayoutComponent(component, graph, options, times);
  TPhaseClock clock(times);
  const bool horizontal = options.GraphLayout == pglHorizontal;
  double offset = 0;
  for (auto& component : components) offset = PlaceComponent(component, graph, horizontal, offset);
  clock.Mark(TLayoutPhaseTimes::lpPlacement);
}

void TGraphLayoutStable::LayoutComponent(TLayoutGraph& component, const TLayoutGraph& complete,
                                         const TGraphLayoutOptions& options, TLayoutPhaseTimes* times) const {
  TPhaseClock clock(times);
  TSugiyamaGraph graph(options.GraphLayout == pglHorizontal, options.ConstrainEdges, options.RenderPolyLines,
                       options.StartEndAsNodes);
  BuildSugiyamaGraph(graph, component, complete);
  // The edge count of the complete graph sets the effort, so the components of one graph get equal
  // limits.
  SetEffortParameters(graph, static_cast<int>(complete.Edges().size()));
  clock.Mark(TLayoutPhaseTimes::lpBuild);

  ApplyConstraintRanks(graph, component, complete.ConstraintRanks);
  PlaceUnrankedNodes(graph);
  // Doubling frees an odd rank between neighbouring ranks: 0, 1, 2 become 0, 2, 4.
  // AssignRankCoordinates halves the separation in return.
  if (graph.LabelRanks) {
    for (auto& node : graph.FNodeData) node.Rank *= 2;
    graph.maxRank *= 2;
  }
  clock.Mark(TLayoutPhaseTimes::lpRanks);

  for (const auto& [pair, index] : graph.EdgeIndex) {
    if (pair.Tail.Index == pair.Head.Index) continue;
    if (NodeAt(graph, pair.Head.Index).Rank < NodeAt(graph, pair.Tail.Index).Rank)
      graph.EdgeData(index).Reversed = true;
  }
  ReverseEdges(graph);
  SplitLongEdges(graph);
  clock.Mark(TLayoutPhaseTimes::lpProper);

  OrderNodes(graph, &component, &complete);
  if (times) times->Crossings += TotalCrossings(graph);
  clock.Mark(TLayoutPhaseTimes::lpOrder);

  // Rank is about to become the cross-axis position, so BestOrder keeps the rank number, which
  // AddEdgeStraighteningNodes still asks for. ReadCrossCoordinates sets Rank back later.
  for (auto& node : graph.FNodeData) node.BestOrder = node.Rank;
  SetNodeSizes(component, graph);
  AssignRankCoordinates(component, graph);
  clock.Mark(TLayoutPhaseTimes::lpRankCoordinates);

  // The simplex must see only auxiliary edges, so the real lists are put aside and emptied;
  // AddEdgeStraighteningNodes reads the saved ones.
  graph.FSavedInEdges = graph.FInEdges;
  graph.FSavedOutEdges = graph.FOutEdges;
  for (auto& list : graph.FInEdges) list.clear();
  for (auto& list : graph.FOutEdges) list.clear();
  AddRankNeighbourEdges(graph);
  AddEdgeStraighteningNodes(graph);
  TNetworkSimplexStats simplex;
  RunNetworkSimplex(graph, &simplex);
  if (times) times->Pivots += simplex.Pivots;
  ReadCrossCoordinates(component, graph);
  // Auxiliary nodes were appended after the lists were saved, so their indices lie past the saved
  // ones and they end up without edges.
  for (size_t v = 0; v < graph.FInEdges.size(); ++v) {
    const bool saved = v < graph.FSavedInEdges.size();
    graph.FInEdges[v] = saved ? graph.FSavedInEdges[v] : std::vector<int>{};
    graph.FOutEdges[v] = saved ? graph.FSavedOutEdges[v] : std::vector<int>{};
  }
  clock.Mark(TLayoutPhaseTimes::lpCrossCoordinates);

  RestoreEdgeDirections(graph);
  // Takes back the 37.5 that AddRankNeighbourEdges adds for self loops in vertical layouts;
  // MedianValue has held the plain half width since then.
  for (int v : graph.FNodes) {
    auto& node = NodeAt(graph, v);
    node.RightWidth = node.MedianValue;
  }
  // SpreadBendLanes needs the bend ports counted and moves whole ranks, so it stands between
  // creating the ports and placing them.
  const bool bends = graph.Horizontal ? CreatePortsHorizontal(graph) : CreatePortsVertical(graph);
  if (bends && graph.AvoidOverlaps) SpreadBendLanes(component, graph);
  CreateSelfLoopPorts(graph, component);
  PlacePorts(graph);
  clock.Mark(TLayoutPhaseTimes::lpPorts);

  if (graph.RenderPolyLines) {
    if (!DrawPolylines(component, graph)) throw GraphLayoutError("Polyline computation failed");
  } else {
    if (!DrawSplines(component, graph)) throw GraphLayoutError("Spline drawing failed");
  }
  if (graph.LabelRanks && !graph.Horizontal) SeparateEdgeLabels(component, graph);
  clock.Mark(TLayoutPhaseTimes::lpEdges);
}

}  // namespace DudizezAzevoz
