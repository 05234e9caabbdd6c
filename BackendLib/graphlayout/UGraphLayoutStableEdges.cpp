/*
 * Turns the node positions and ports of a ranked graph into drawn edge paths, as cubic curves or
 * polylines, and places the edge labels. DrawSplines and DrawPolylines walk the component's edges,
 * look up the matching graph edge and fill in its path and label; a long edge is first expanded
 * into its virtual nodes. Curves grow piece by piece: helpers choose outer points that set the
 * tangents, CatmullRomSegment turns them into control points, and each piece joins a path that
 * already ends where it starts. Node positions must be set beforehand, and SeparateEdgeLabels
 * works on labels already placed.
 */
#include "UAssert.h"
#include "graphlayout/UGraphLayoutStable.h"
#include "lu/assert_not_null.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

TLayoutPoint operator+(TLayoutPoint a, TLayoutPoint b) { return {a.X + b.X, a.Y + b.Y}; }
TLayoutPoint operator-(TLayoutPoint a, TLayoutPoint b) { return {a.X - b.X, a.Y - b.Y}; }
TLayoutPoint operator*(double f, TLayoutPoint a) { return {f * a.X, f * a.Y}; }
double Distance(TLayoutPoint a, TLayoutPoint b) { return std::hypot(a.X - b.X, a.Y - b.Y); }

// The unit vector of v; two coincident points give no direction and so add no offset.
TLayoutPoint SafeUnit(TLayoutPoint v) {
  const double length = std::hypot(v.X, v.Y);
  if (length == 0) return {0, 0};
  return {v.X / length, v.Y / length};
}

TLayoutPoint Centre(const TSugiyamaNodeData& node) { return {node.X, node.Y}; }

// The rank axis (along) and the cross axis (across) of a layout direction.
struct TAxes {
  bool Horizontal;
  double Along(TLayoutPoint p) const { return Horizontal ? p.X : p.Y; }
  double Across(TLayoutPoint p) const { return Horizontal ? p.Y : p.X; }
  TLayoutPoint Make(double along, double across) const {
    return Horizontal ? TLayoutPoint{along, across} : TLayoutPoint{across, along};
  }
  // Two units of slack count as one line: across values 100 and 102 are aligned, 100 and 103 are
  // not. The outer-point helpers use this to make a tangent run straight along the rank axis.
  bool Aligned(TLayoutPoint a, TLayoutPoint b) const { return std::abs(Across(a) - Across(b)) <= 2; }
  bool WithinAlong(TLayoutPoint a, TLayoutPoint b) const { return std::abs(Along(a) - Along(b)) <= 2; }
  // Whether a port side faces the neighbouring ranks.
  bool FacesRanks(TPortSide side) const {
    return Horizontal ? (side == psLeft || side == psRight) : (side == psTop || side == psBottom);
  }
};

// Y grows downwards, so the top side points to {0, -1}. DrawSplines scales this vector by the
// arrow room to end a curve short of the head port.
TLayoutPoint SideNormal(TPortSide side) {
  switch (side) {
    case psTop:
      return {0, -1};
    case psRight:
      return {1, 0};
    case psBottom:
      return {0, 1};
    case psLeft:
      return {-1, 0};
  }
  return {0, 0};
}

// Length kept free for the arrowhead, zero without one. Width 1 gives 1 + 0.67 + 3, which is below
// the floor of 6, so the result is 12; width 9 gives 3 + 6 + 3 = 12 and so 24.
double ArrowRoom(const TLayoutEdge& edge) {
  if (!edge.HasArrow) return 0;
  return 2 * std::max(6.0, std::sqrt(edge.EdgeWidth) + edge.EdgeWidth / 1.5 + 3);
}

// segment[0] is left out because it equals the last point already in the path. The path must
// therefore hold its start point first, and has 3n + 1 points after n segments.
void AppendSegment(std::vector<TLayoutPoint>& path, const std::array<TLayoutPoint, 4>& segment) {
  path.push_back(segment[1]);
  path.push_back(segment[2]);
  path.push_back(segment[3]);
}

// A chained edge as drawn: its virtual nodes and the segments between them.
struct TChain {
  std::vector<int> Nodes;
  // Holds one entry more than Nodes: Segments[i] leads into Nodes[i], and the last entry leads on
  // to the head.
  std::vector<int> Segments;
};

// Follows the first out-edge of each virtual node until a real node is reached. An edge that is no
// chain comes back as its own single segment without nodes, so a caller can handle it as a chain
// of length zero.
TChain ChainOf(const TSugiyamaGraph& graph, int edge) {
  TChain chain;
  const auto& data = graph.EdgeData(edge);
  if (!data.IsChain) {
    chain.Segments.push_back(edge);
    return chain;
  }
  int segment = graph.EdgeIndexOf(data.FirstSegment);
  chain.Segments.push_back(segment);
  int v = graph.Edge(segment).Head.Index;
  // The step limit ends the walk even if virtual nodes were linked in a ring, since a proper chain
  // cannot have more nodes than the graph.
  for (int steps = 0; !IsReal(NodeAt(graph, v)) && steps < graph.NodeCount(); ++steps) {
    chain.Nodes.push_back(v);
    const auto& out = graph.OutEdges(TSugiyamaNode{v});
    LU_ASSERT_MSG(!out.empty(), "A chain ends at a virtual node");
    segment = out.front();
    chain.Segments.push_back(segment);
    v = graph.Edge(segment).Head.Index;
  }
  return chain;
}

struct TPhantoms {
  TLayoutPoint A;
  TLayoutPoint B;
};

// The outer point of a spline segment at a port: the port itself on a side facing the ranks,
// else k further into the node, so that the curve leaves or enters the side across it.
TLayoutPoint OuterAtPort(const TAxes& axes, TPortSide side, TLayoutPoint p, double k) {
  if (axes.FacesRanks(side)) return p;
  if (!axes.Horizontal) return side == psRight ? p - TLayoutPoint{k, 0} : p + TLayoutPoint{k, 0};
  return side == psTop ? p + TLayoutPoint{0, k} : p - TLayoutPoint{0, k};
}

// The outer points of one spline segment from p1 to p2 of chain segment `segment`.
TPhantoms SegmentPhantoms(const TSugiyamaGraph& graph, TLayoutPoint p0, TLayoutPoint p1, TLayoutPoint p2,
                          TLayoutPoint p3, bool previousAligned, bool currentAligned, bool nextAligned, int segment,
                          double s, double c) {
  const TAxes axes{graph.Horizontal};
  const auto& data = graph.EdgeData(segment);
  // An offset that OuterAtPort uses for ports on the sides not facing the ranks. With 30 units
  // between the ends across the ranks and c = 0 it is 50, or 150 when the neighbouring piece is
  // aligned, which gives a longer tangent.
  const double k1 = (std::abs(axes.Across(p1) - axes.Across(p2)) - c) * (nextAligned ? 5.0 : 5.0 / 3.0);
  const double k2 = (std::abs(axes.Across(p1) - axes.Across(p2)) - c) * (previousAligned ? 5.0 : 5.0 / 3.0);
  TPhantoms result;
  if (IsReal(NodeAt(graph, data.e.Tail.Index))) {
    LU_ASSERT_REPORT(data.tailPort != -1, "SG->EdgeData(edge)->tailPort != -1", __LINE__, "Tail port not defined");
    result.A = OuterAtPort(axes, graph.Port(data.tailPort).Side, p1, k1);
  } else if (currentAligned || previousAligned) {
    // Taking the across value of p2 makes p2 - A run purely along the rank axis, so the curve
    // leaves p1 without a sideways lean and joins a straight neighbour without a kink.
    result.A = axes.Make(axes.Along(p1) - 50 * s, axes.Across(p2));
  } else {
    // Places the outer point behind p1 on the line from p0, so the tangent takes the incoming
    // direction into account. The cap of 750 limits how far a very long segment can stretch it; if
    // p0 equals p1 the offset is zero.
    result.A = p1 - std::min(Distance(p1, p2) - c, 750.0) * SafeUnit(p1 - p0);
  }
  if (IsReal(NodeAt(graph, data.e.Head.Index))) {
    LU_ASSERT_REPORT(data.headPort != -1, "SG->EdgeData(edge)->headPort != -1", __LINE__, "Head port not defined");
    result.B = OuterAtPort(axes, graph.Port(data.headPort).Side, p2, k2);
  } else if (currentAligned || nextAligned) {
    result.B = axes.Make(axes.Along(p2) + 50 * s, axes.Across(p1));
  } else {
    result.B = p2 + std::min(Distance(p1, p2) - c, 750.0) * SafeUnit(p3 - p2);
  }
  return result;
}

// The two corners of a bend that takes an edge from its port into a lane across the ranks.
TPhantoms BendPoints(const TSugiyamaGraph& graph, const TSugiyamaPort& port, bool tailPort, TLayoutPoint x,
                     TLayoutPoint y, TLayoutPoint z, TLayoutPoint w) {
  const TAxes axes{graph.Horizontal};
  // Distance of lane 0 from the nearer end; further lanes follow at steps of 12.
  double d = graph.LabelRanks ? 7.6 : 19;
  if (graph.Horizontal) {
    // Tells whether the port is the end with the smaller X, from which the lane is measured. Only
    // then is the rank's thickness taken in: thickness 80 and a left width of 30 move the lane 10
    // further out.
    const bool lowerEnd = tailPort ? z.X > y.X : z.X <= y.X;
    if (lowerEnd) {
      const auto& node = NodeAt(graph, port.Node);
      d += graph.Ranking()[node.Rank].Thickness / 2 - node.LeftWidth;
    }
  }
  // With LabelRanks off in a vertical layout, ends at Y 100 and 200 and BendLane 2 put the lane at
  // 100 + 24 + 19 = 143.
  const double lane = std::min(axes.Along(y), axes.Along(z)) + port.BendLane * 12 + d;
  const double u = axes.Across(y) >= axes.Across(z) ? 1 : -1;
  // Each corner is pulled 20 towards the other, which leaves room to round the turn. Across values
  // 100 and 0 give corners at 80 and 20; the drawing code asks for a distance of at least 80
  // before it draws a bend, so the corners cannot swap places.
  TPhantoms bend{axes.Make(lane, axes.Across(y) - 20 * u), axes.Make(lane, axes.Across(z) + 20 * u)};
  // Where the line through p and q meets the lane; a line parallel to the lane never does.
  auto meet = [&](TLayoutPoint p, TLayoutPoint q) -> std::optional<double> {
    const double da = axes.Along(q) - axes.Along(p);
    if (da == 0) return std::nullopt;
    return axes.Across(p) + (lane - axes.Along(p)) * (axes.Across(q) - axes.Across(p)) / da;
  };
  auto between = [&](double q) {
    const double a = axes.Across(bend.A);
    const double b = axes.Across(bend.B);
    return q >= std::min(a, b) && q <= std::max(a, b);
  };
  // If the edge goes on at a slant after the bend, the far corner moves to where that slanted line
  // crosses the lane, so the edge runs straight from the lane through z to w. The move is made
  // only if the crossing lies between the two corners, as otherwise the path would double back.
  if (tailPort && std::abs(axes.Across(z) - axes.Across(w)) > 20) {
    auto q = meet(z, w);
    if (q && between(*q)) bend.B = axes.Make(lane, *q);
  }
  // The mirror case for a head port: the corner nearer the chain moves onto the extension of the
  // line from x to y.
  if (!tailPort && std::abs(axes.Across(x) - axes.Across(y)) > 20) {
    auto q = meet(x, y);
    if (q && between(*q)) bend.A = axes.Make(lane, *q);
  }
  return bend;
}

// Chooses outer points for one of the three pieces of a bend, where pieces alternate between
// running along the ranks and across them. The result is passed to CatmullRomSegment, which uses
// p2 - A and B - p1 as tangent directions.
TPhantoms BendPhantoms(TLayoutPoint p0, TLayoutPoint p1, TLayoutPoint p2, TLayoutPoint p3, bool horizontal) {
  const TAxes axes{horizontal};
  const double f = axes.Along(p2) >= axes.Along(p1) ? 1 : -1;
  const double m = std::min(Distance(p1, p2), 50.0);
  TPhantoms result;
  // Equal points mark the end of the whole edge, which has no neighbour to take a direction from,
  // so the outer point is set back along the rank axis by at most 50.
  if (p1 == p0) {
    result.A = axes.Make(axes.Along(p1) - m * f, axes.Across(p1));
  } else if (axes.Aligned(p0, p1)) {
    result.A = axes.Make(axes.Along(p1) - 50 * f, axes.Across(p2));
  } else if (!axes.WithinAlong(p1, p2) && !axes.WithinAlong(p0, p1)) {
    result.A = p1 - m * SafeUnit(p1 - p0);
  } else {
    double g;
    // One of the two pieces lies in the lane, so the tangent at p1 must run across the ranks.
    // Sharing the along value of p2 does this, and g puts the point on the far side: across values
    // 80 and 20 within the lane give g = 1 and an outer point at 130.
    if (axes.WithinAlong(p1, p2))
      g = axes.Across(p1) <= axes.Across(p2) ? -1 : 1;
    else
      g = axes.Across(p1) >= axes.Across(p0) ? -1 : 1;
    result.A = axes.Make(axes.Along(p2), axes.Across(p1) + 50 * g);
  }
  if (p2 == p3) {
    result.B = axes.Make(axes.Along(p2) + m * f, axes.Across(p2));
  } else if (axes.Aligned(p2, p3)) {
    result.B = axes.Make(axes.Along(p2) + 50 * f, axes.Across(p1));
  } else if (axes.WithinAlong(p1, p2) || axes.WithinAlong(p2, p3)) {
    double h;
    if (axes.WithinAlong(p1, p2))
      h = axes.Across(p2) >= axes.Across(p1) ? 1 : -1;
    else
      h = axes.Across(p2) <= axes.Across(p3) ? 1 : -1;
    result.B = axes.Make(axes.Along(p1), axes.Across(p2) + 50 * h);
  } else {
    result.B = p2 + m * SafeUnit(p3 - p2);
  }
  return result;
}

// Appends the three segments of a bend from a through b1 and b2 to b.
void DrawBend(std::vector<TLayoutPoint>& path, bool horizontal, TLayoutPoint beforeA, TLayoutPoint a,
              const TPhantoms& bend, TLayoutPoint b, TLayoutPoint afterB) {
  // Both neighbours are included so that each of the three pieces can read one point before and
  // one after it. The path must already end at a, because AppendSegment leaves out the start
  // point.
  const TLayoutPoint points[] = {beforeA, a, bend.A, bend.B, b, afterB};
  for (int i = 1; i <= 3; ++i) {
    TPhantoms outer = BendPhantoms(points[i - 1], points[i], points[i + 1], points[i + 2], horizontal);
    AppendSegment(path, CatmullRomSegment(outer.A, points[i], points[i + 1], outer.B));
  }
}

struct TEdgeEnds {
  TSugiyamaPort TailPort;
  TSugiyamaPort HeadPort;
  TLayoutPoint T;
  TLayoutPoint H;
  int Span = 0;
};

// Copies the ports, lane numbers included, so the bend lanes have to be numbered before this is
// called. Span counts ranks regardless of which way the edge points.
TEdgeEnds EndsOf(const TSugiyamaGraph& graph, int edge) {
  TEdgeEnds ends;
  ends.TailPort = graph.TailPortOf(edge);
  ends.HeadPort = graph.HeadPortOf(edge);
  ends.T = graph.TailPosition(edge);
  ends.H = graph.HeadPosition(edge);
  const auto& e = graph.Edge(edge);
  ends.Span = std::abs(NodeAt(graph, e.Head.Index).Rank - NodeAt(graph, e.Tail.Index).Rank);
  return ends;
}

// T, the chain's virtual nodes, H.
std::vector<TLayoutPoint> PointsOf(const TSugiyamaGraph& graph, const TEdgeEnds& ends, const TChain& chain) {
  std::vector<TLayoutPoint> points{ends.T};
  for (int v : chain.Nodes) points.push_back(Centre(NodeAt(graph, v)));
  points.push_back(ends.H);
  return points;
}

// Draws a chain as one curve through its virtual nodes, with an optional bend at either end, and
// sets the label position and head normal on the way. The path must be empty on entry, since the
// branch with a tail bend appends to it.
void DrawChainSpline(int edge, std::vector<TLayoutPoint>& path, TSugiyamaGraph& graph, TLayoutEdge& layoutEdge) {
  LU_ASSERT_REPORT(layoutEdge.EdgeWidth > 0, "layoutEdge.EdgeWidth > 0", __LINE__, "");
  const double j = ArrowRoom(layoutEdge);
  const TAxes axes{graph.Horizontal};
  const TEdgeEnds ends = EndsOf(graph, edge);
  const TChain chain = ChainOf(graph, edge);
  const int k = static_cast<int>(chain.Nodes.size());
  const std::vector<TLayoutPoint> points = PointsOf(graph, ends, chain);
  const auto& e = graph.Edge(edge);
  const double s = NodeAt(graph, e.Head.Index).Rank > NodeAt(graph, e.Tail.Index).Rank ? 1 : -1;
  // A sideways shift below 80 is drawn as a plain curve, as the two corners would come too close
  // together.
  const bool tailBend = graph.AvoidOverlaps && ends.TailPort.NeedsBend && k >= 1 &&
                        std::abs(axes.Across(ends.T) - axes.Across(points[1])) >= 80;
  const bool headBendApplies = graph.AvoidOverlaps && ends.HeadPort.NeedsBend && k >= 1;
  TPhantoms headBend;
  // Worked out before the loop because the piece that ends at the last virtual node already needs
  // the first corner as its following point.
  if (headBendApplies) headBend = BendPoints(graph, ends.HeadPort, false, points[k - 1], points[k], ends.H, ends.H);
  auto pointAfter = [&](int i) {
    if (i == k && headBendApplies) return headBend.A;
    // The index is clamped to the head, so past the last virtual node the head itself is the
    // following point.
    return points[std::min(i + 1, k + 1)];
  };
  // Span 4 has virtual nodes 1 to 3 and puts the label at node 2. A span below 2 gives index 0,
  // which the loop does not visit, so no label is placed there.
  const int labelIndex = ends.Span / 2;

  // The bend takes the place of the first piece, so the loop below skips drawing at i = 1 but
  // still handles a label at that node.
  if (tailBend) {
    TPhantoms bend = BendPoints(graph, ends.TailPort, true, ends.T, ends.T, points[1], pointAfter(1));
    path.push_back(ends.T);
    DrawBend(path, graph.Horizontal, ends.T, ends.T, bend, points[1], pointAfter(1));
  } else {
    path = {ends.T};
  }
  for (int i = 1; i <= k; ++i) {
    if (!(i == 1 && tailBend)) {
      const TLayoutPoint previous = i == 1 ? points[0] : points[i - 2];
      const bool previousAligned = i > 1 && axes.Aligned(points[i - 2], points[i - 1]);
      const bool currentAligned = axes.Aligned(points[i - 1], points[i]);
      const bool nextAligned = axes.Aligned(points[i], pointAfter(i));
      TPhantoms outer = SegmentPhantoms(graph, previous, points[i - 1], points[i], pointAfter(i), previousAligned,
                                        currentAligned, nextAligned, chain.Segments[i - 1], s, 0);
      AppendSegment(path, CatmullRomSegment(outer.A, points[i - 1], points[i], outer.B));
    }
    if (i == labelIndex) {
      TLayoutPoint label = points[i];
      auto sideways = [](TPortSide side) { return side == psRight || side == psLeft; };
      // The arrow takes up room at the head end, so on a short edge the label moves half that room
      // towards the tail: 6 units for an arrow room of 12.
      if (ends.Span == 2 && !sideways(ends.TailPort.Side) && !sideways(ends.HeadPort.Side))
        label.Y += ends.H.Y < ends.T.Y ? j / 2 : -j / 2;
      layoutEdge.LabelPos = label;
      // points starts with the tail, so points[i] belongs to Nodes[i - 1]. SeparateEdgeLabels
      // later looks for this mark.
      graph.FNodeData[chain.Nodes[i - 1]].LabelAnchor = true;
    }
  }
  const TLayoutPoint last = points[k];
  if (headBendApplies && std::abs(axes.Across(last) - axes.Across(ends.H)) >= 80) {
    DrawBend(path, graph.Horizontal, points[k - 1], last, headBend, ends.H, ends.H);
    layoutEdge.HeadNormal = {0, 0};
    return;
  }
  const TLayoutPoint previous = k >= 1 ? points[k - 1] : points[0];
  // The last piece differs from those in the loop: it passes the arrow room j as c, and it has no
  // successor, so the head is repeated and counts as aligned.
  TPhantoms outer = SegmentPhantoms(graph, previous, last, ends.H, ends.H, k >= 1 && axes.Aligned(previous, last),
                                    axes.Aligned(last, ends.H), true, chain.Segments[k], s, j);
  TLayoutPoint end = ends.H;
  // A head port facing the ranks returns the port itself as outer point, which leaves no direction
  // to take: the curve then ends at the port with a zero normal. Otherwise the end moves by the
  // arrow room along the normal.
  if (outer.B != ends.H) {
    layoutEdge.HeadNormal = SafeUnit(ends.H - outer.B);
    end = ends.H + j * layoutEdge.HeadNormal;
  } else {
    layoutEdge.HeadNormal = {0, 0};
  }
  AppendSegment(path, CatmullRomSegment(outer.A, last, end, outer.B));
}

int SugiEdgeOf(const TLayoutGraph& component, const TLayoutEdgeKey& key) {
  auto found = component.OrigToSugiEdges.find(key);
  return *lu::assert_not_null(found == component.OrigToSugiEdges.end() ? nullptr : &found->second);
}

// The counts were taken before the loop over the edges, so a difference shows that a lookup or
// drawing step changed the maps during the walk.
void CheckCounts(const TLayoutGraph& component, size_t nodeCount, size_t edgeCount) {
  LU_ASSERT_REPORT(nodeCount == component.Nodes().size(), "nc == SubGraph->Nodes()->size()", __LINE__,
                   "Nodes were added during spline drawing.");
  LU_ASSERT_REPORT(edgeCount == component.Edges().size(), "ec == SubGraph->Edges()->size()", __LINE__,
                   "Edges were added during spline drawing.");
}

void DrawSelfLoop(const TSugiyamaGraph& graph, int edge, TLayoutEdge& layoutEdge, double loopWidth) {
  const auto& node = NodeAt(graph, graph.Edge(edge).Tail.Index);
  TSelfLoopPath loop = SelfLoopPath(edge, Centre(node), node.LeftWidth + node.RightWidth, loopWidth,
                                    LabelDigits(layoutEdge.LabelValue), graph);
  layoutEdge.Path = std::move(loop.Path);
  layoutEdge.LabelPos = loop.LabelPos;
}

}  // namespace

// Counts the digits before the decimal point: 9 gives 1, 10 gives 2, 999 gives 3. The early return
// also covers zero and negative values, for which log10 has no finite result.
int LabelDigits(double value) {
  if (value <= 9) return 1;
  return static_cast<int>(std::floor(std::log10(value))) + 1;
}

// Converts a Catmull-Rom piece from p1 to p2 into Bezier control points; a and b only shape the
// tangents and are not on the curve. Along one axis, a = 0, p1 = 30, p2 = 60 and b = 90 give
// controls 40 and 50, an evenly spaced straight line.
std::array<TLayoutPoint, 4> CatmullRomSegment(TLayoutPoint a, TLayoutPoint p1, TLayoutPoint p2, TLayoutPoint b) {
  return {p1, p1 + (1.0 / 6.0) * (p2 - a), p2 - (1.0 / 6.0) * (b - p1), p2};
}

// With edge -1 there are no ports to ask, so two fixed points near the node's right side serve as
// the ends. The four points are corners of a polyline or the control points of one cubic curve,
// depending on RenderPolyLines.
TSelfLoopPath SelfLoopPath(int edge, TLayoutPoint centre, double width, double loopWidth, int labelDigits,
                           const TSugiyamaGraph& graph) {
  // Half the width in whole units, but at least 1: width 7 gives 3, and the width 0 passed by
  // DrawPolylines gives 1.
  const double f = std::max(std::floor(loopWidth / 2), 1.0);
  const double right = centre.X + width / 2;
  TLayoutPoint p{right, centre.Y - 10};
  TLayoutPoint q{right - 5, centre.Y - 15};
  if (edge != -1) {
    p = graph.TailPosition(edge);
    q = graph.HeadPosition(edge);
  }
  TSelfLoopPath loop;
  const double y = centre.Y;
  if (graph.RenderPolyLines)
    loop.Path = {p, {right + 15, y - 20}, {right + 5, y - 30}, q};
  else
    loop.Path = {p, {right + 30 + 5 * f, y - 15}, {right + 10, y - 40 - 5 * f}, q};
  loop.LabelPos = {p.X + 7 + labelDigits / 2.0 + f, p.Y - 4 * f - 22};
  if (graph.RenderPolyLines) loop.LabelPos.Y -= 6;
  return loop;
}

bool DrawSplines(TLayoutGraph& component, TSugiyamaGraph& graph) {
  // Has to come before the loop, because EndsOf copies each port with its lane number and
  // BendPoints turns that number into a position.
  if (graph.AvoidOverlaps) NumberBendLanes(graph);
  const size_t nodeCount = component.Nodes().size();
  const size_t edgeCount = component.Edges().size();
  for (auto& [key, layoutEdge] : component.Edges()) {
    const int edge = SugiEdgeOf(component, key);
    const auto& data = graph.EdgeData(edge);
    if (data.e.Tail.Index == data.e.Head.Index) {
      DrawSelfLoop(graph, edge, layoutEdge, layoutEdge.EdgeWidth);
      continue;
    }
    const TEdgeEnds ends = EndsOf(graph, edge);
    if (!data.IsChain) {
      TCurvedEdge curve = CurvedEdgePoints(ends.T, ends.H, 0);
      layoutEdge.Path = std::move(curve.Points);
      layoutEdge.LabelPos = curve.LabelPoint;
      continue;
    }
    const bool facing = graph.Horizontal ? ((ends.TailPort.Side == psRight && ends.HeadPort.Side == psLeft) ||
                                            (ends.TailPort.Side == psLeft && ends.HeadPort.Side == psRight))
                                         : ((ends.TailPort.Side == psTop && ends.HeadPort.Side == psBottom) ||
                                            (ends.TailPort.Side == psBottom && ends.HeadPort.Side == psTop));
    // A short one-way edge between facing ports is drawn as a single curve that ignores its one
    // virtual node. The curve stops short of the head by the arrow room, and the label goes midway
    // between its ends.
    if (graph.LabelRanks && ends.Span == 2 && !data.TwoWay && !ends.TailPort.NeedsBend && !ends.HeadPort.NeedsBend &&
        facing) {
      const TLayoutPoint normal = SideNormal(ends.HeadPort.Side);
      const TLayoutPoint head = ends.H + ArrowRoom(layoutEdge) * normal;
      layoutEdge.HeadNormal = normal;
      TCurvedEdge curve = CurvedEdgePoints(ends.T, head, 0);
      layoutEdge.Path = std::move(curve.Points);
      layoutEdge.LabelPos = TLayoutPoint{(ends.T.X + head.X) / 2, (ends.T.Y + head.Y) / 2};
      const TChain chain = ChainOf(graph, edge);
      // The curve does not pass through the virtual node, yet the node is still marked so that
      // label separation can find this edge from its rank.
      if (!chain.Nodes.empty()) graph.FNodeData[chain.Nodes[chain.Nodes.size() / 2]].LabelAnchor = true;
      continue;
    }
    // DrawChainSpline receives this same vector both as the path and inside layoutEdge, and may
    // append without resetting it.
    layoutEdge.Path.clear();
    DrawChainSpline(edge, layoutEdge.Path, graph, layoutEdge);
  }
  CheckCounts(component, nodeCount, edgeCount);
  return true;
}

// Uses the same chains, lanes and bend threshold as DrawSplines, but joins the points with
// straight lines, so a bend adds just its two corners and no outer points are needed.
bool DrawPolylines(TLayoutGraph& component, TSugiyamaGraph& graph) {
  if (graph.AvoidOverlaps) NumberBendLanes(graph);
  const size_t nodeCount = component.Nodes().size();
  const size_t edgeCount = component.Edges().size();
  const TAxes axes{graph.Horizontal};
  for (auto& [key, layoutEdge] : component.Edges()) {
    const int edge = SugiEdgeOf(component, key);
    const auto& data = graph.EdgeData(edge);
    if (data.e.Tail.Index == data.e.Head.Index) {
      DrawSelfLoop(graph, edge, layoutEdge, 0);
      continue;
    }
    const TEdgeEnds ends = EndsOf(graph, edge);
    const TChain chain = ChainOf(graph, edge);
    const int k = static_cast<int>(chain.Nodes.size());
    const std::vector<TLayoutPoint> points = PointsOf(graph, ends, chain);
    // A direct edge (span 0 or 1) has its label between the two node centres.
    if (ends.Span <= 1) {
      const auto& tail = NodeAt(graph, data.e.Tail.Index);
      const auto& head = NodeAt(graph, data.e.Head.Index);
      layoutEdge.LabelPos = {(tail.X + head.X) / 2, (tail.Y + head.Y) / 2};
    }
    std::vector<TLayoutPoint> path{ends.T};
    if (graph.AvoidOverlaps && ends.TailPort.NeedsBend &&
        std::abs(axes.Across(ends.T) - axes.Across(points[1])) >= 80) {
      // The point after points[1] is clamped to the head, which matters when the chain has a
      // single virtual node or none.
      TPhantoms bend = BendPoints(graph, ends.TailPort, true, ends.T, ends.T, points[1], points[std::min(2, k + 1)]);
      path.push_back(bend.A);
      path.push_back(bend.B);
    }
    const int labelIndex = ends.Span / 2;
    for (int i = 1; i <= k; ++i) {
      path.push_back(points[i]);
      if (i == labelIndex && ends.Span >= 2) {
        const auto& v = NodeAt(graph, chain.Nodes[i - 1]);
        // A horizontal layout puts the label above the line. A vertical one puts it to the right
        // by 3 per digit plus 4, so a two-digit value shifts it by 10.
        if (graph.Horizontal)
          layoutEdge.LabelPos = {v.X, v.Y - 17};
        else
          layoutEdge.LabelPos = {v.X + 3 * LabelDigits(layoutEdge.LabelValue) + 4, v.Y - 3};
      }
    }
    const TLayoutPoint last =
        k >= 1 ? Centre(NodeAt(graph, chain.Nodes.back())) : Centre(NodeAt(graph, data.e.Tail.Index));
    if (graph.AvoidOverlaps && ends.HeadPort.NeedsBend && std::abs(axes.Across(last) - axes.Across(ends.H)) >= 80) {
      const TLayoutPoint y = k >= 1 ? points[k] : ends.T;
      const TLayoutPoint x = k >= 1 ? points[k - 1] : ends.T;
      TPhantoms bend = BendPoints(graph, ends.HeadPort, false, x, y, ends.H, ends.H);
      path.push_back(bend.A);
      path.push_back(bend.B);
    }
    path.push_back(ends.H);
    layoutEdge.Path = std::move(path);
  }
  CheckCounts(component, nodeCount, edgeCount);
  return true;
}

// Moves apart labels that would overlap on neighbouring edges of a rank. It reads LabelPos and the
// LabelAnchor marks, so it has to run after the edges are drawn. Each pair moves only its
// right-hand label, and the next pair then compares against the moved position.
void SeparateEdgeLabels(TLayoutGraph& component, TSugiyamaGraph& graph) {
  if (!graph.LabelRanks || graph.Horizontal) return;
  // Goes from a virtual node to its segment, from there to the original graph edge, and by that
  // edge's key to the drawn edge.
  auto layoutEdgeOf = [&](int v) -> TLayoutEdge& {
    const auto& out = graph.OutEdges(TSugiyamaNode{v});
    LU_ASSERT_MSG(!out.empty(), "A label anchor without an out-edge");
    const auto& orig = graph.EdgeData(graph.EdgeData(out.front()).OrigIndex);
    return component.Edge(orig.OrigEdge.first, orig.OrigEdge.second);
  };
  auto successor = [&](int v) {
    const auto& out = graph.OutEdges(TSugiyamaNode{v});
    return out.empty() ? v : graph.Edge(out.front()).Head.Index;
  };
  auto predecessor = [&](int v) {
    const auto& in = graph.InEdges(TSugiyamaNode{v});
    return in.empty() ? v : graph.Edge(in.front()).Tail.Index;
  };
  for (auto& rank : graph.Ranking()) {
    // Written as i + 1 < size because size - 1 would wrap around on an empty rank.
    for (size_t i = 0; i + 1 < rank.nodes.size(); ++i) {
      const int a = rank.nodes[i];
      const int q = rank.nodes[i + 1];
      const auto& na = NodeAt(graph, a);
      const auto& nq = NodeAt(graph, q);
      if (IsReal(na) || IsReal(nq) || !na.LabelAnchor || !nq.LabelAnchor) continue;
      if (std::abs(na.X - nq.X) > 22.5) continue;
      const TLayoutEdge& edgeA = layoutEdgeOf(a);
      TLayoutEdge& edgeQ = layoutEdgeOf(q);
      // Narrow labels fit side by side: two and two digits are left alone, two and three are
      // separated.
      if (LabelDigits(edgeA.LabelValue) + LabelDigits(edgeQ.LabelValue) <= 4) continue;
      const double h = edgeQ.LabelPos.Y - edgeA.LabelPos.Y;
      if (std::abs(h) > 12) continue;
      // A label may slide towards a virtual neighbour if the edge is steep enough there to stay
      // within 27 units of it. A real neighbour is accepted only at the tail side.
      auto movable = [&](int m) {
        const auto& nm = NodeAt(graph, m);
        if (!IsReal(nm)) return std::abs(nm.X - nq.X) <= 27;
        return m == predecessor(q);
      };
      // Moves the label down, towards the neighbour with the larger Y, until the two are 12 apart:
      // h = 5 adds 7. At h = 0 a refused move falls through to the upward attempt below.
      if (h >= 0) {
        int m = successor(q);
        if (nq.Y > NodeAt(graph, m).Y) m = predecessor(q);
        if (movable(m)) {
          edgeQ.LabelPos.Y += 12 - h;
          continue;
        }
      }
      if (h <= 0) {
        int m = predecessor(q);
        if (NodeAt(graph, m).Y > nq.Y) m = successor(q);
        if (movable(m)) edgeQ.LabelPos.Y -= 12 - std::abs(h);
      }
    }
  }
}

}  // namespace DudizezAzevoz
