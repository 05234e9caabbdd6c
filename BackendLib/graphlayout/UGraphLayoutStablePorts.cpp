/*
 * Gives the real ends of edges a port on a side of their node, then a point on that side.
 * CreatePorts picks sides and files ports, CreateSelfLoopPorts adds pairs that already have their
 * points, PlacePorts sorts and places the rest, and NumberBendLanes numbers the ports that need a
 * bend. Nodes, edges and ranks refer to ports by their index in FPorts, so the vector can grow
 * meanwhile. Creation must come first, and its direction must match graph.Horizontal, which the
 * later steps read.
 */
#include "UAssert.h"
#include "graphlayout/UGraphLayoutStable.h"
#include "lu/assert_not_null.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DudizezAzevoz {

namespace {

double Width(const TSugiyamaNodeData& node) { return node.LeftWidth + node.RightWidth; }

// The end of the port's edge that is not the port's node.
int OtherEnd(const TSugiyamaPort& port) { return port.Head == port.Node ? port.Tail : port.Head; }
bool IsSelfLoopPort(const TSugiyamaPort& port) { return port.Tail == port.Head; }

// Whether there is room beside node n in its rank for a port facing the other end o; a
// neighbour that stands between n and o blocks the side and marks the edge for a bend.
struct TRoom {
  bool Before = true;
  bool After = true;
  bool Bend = false;
};

// Looks along n's rank for the nearest real neighbour on both sides, skipping virtual nodes; a
// side without one stays free. node.curOrder must be n's index in the rank's list, or the scans
// start in the wrong place.
TRoom RoomBeside(const TSugiyamaGraph& graph, bool horizontal, int n, int o) {
  TRoom room;
  const auto& node = NodeAt(graph, n);
  const auto& other = NodeAt(graph, o);
  // Extents across the rank: the node's width in vertical layouts, 30 in horizontal ones.
  auto low = [&](const TSugiyamaNodeData& m) { return horizontal ? m.Y - 15 : m.X - m.LeftWidth; };
  auto high = [&](const TSugiyamaNodeData& m) { return horizontal ? m.Y + 15 : m.X + m.RightWidth; };
  auto across = [&](const TSugiyamaNodeData& m) { return horizontal ? m.Y : m.X; };
  const auto& nodes = graph.Ranking()[node.Rank].nodes;
  const int g = node.curOrder;
  for (int k = g + 1; k < static_cast<int>(nodes.size()); ++k) {
    const auto& m = NodeAt(graph, nodes[k]);
    if (!IsReal(m)) continue;
    room.After = low(m) - high(node) >= 62.5;
    // A wide enough gap does not help when o lies beyond the neighbour's start: in a vertical
    // layout, low(m) 200 and o at 260 give 230 < 260, and the side is blocked.
    if (graph.AvoidOverlaps && (horizontal ? across(m) : low(m) + 30) < across(other)) {
      room.After = false;
      if (!IsReal(other)) room.Bend = true;
    }
    break;
  }
  for (int k = g - 1; k >= 0; --k) {
    const auto& m = NodeAt(graph, nodes[k]);
    if (!IsReal(m)) continue;
    room.Before = low(node) - high(m) >= 62.5;
    if (graph.AvoidOverlaps && across(other) < (horizontal ? across(m) : high(m) - 30)) {
      room.Before = false;
      if (!IsReal(other)) room.Bend = true;
    }
    break;
  }
  return room;
}

size_t RankSize(const TSugiyamaGraph& graph, int v) { return graph.Ranking()[NodeAt(graph, v).Rank].nodes.size(); }

struct TPortChoice {
  TPortSide Side;
  bool Bend;
};

// The side of node n's port for its edge to o: a side across the rank when o stands far enough
// beside n and there is room on that side, else the default side. The bend mark is set when the
// edge comes from a virtual node and a neighbour stands in its way.
TPortChoice ChooseSide(const TSugiyamaGraph& graph, bool horizontal, int n, int o, TPortSide byDefault) {
  const auto& node = NodeAt(graph, n);
  const auto& other = NodeAt(graph, o);
  const TRoom room = RoomBeside(graph, horizontal, n, o);
  TPortChoice choice{byDefault, room.Bend};
  double apart;
  double near;
  bool towardsAfter;
  if (horizontal) {
    apart = std::abs(node.Y - other.Y);
    near = (IsReal(other) ? 30 : 15) + 25;
    towardsAfter = node.Y < other.Y;
  } else {
    apart = std::abs(node.X - other.X);
    // Half of both widths plus 25: real nodes of width 80 and 60 must be at least 95 apart, or the
    // default side stays. A virtual node counts as having no width.
    near = Width(node) / 2 + (IsReal(other) ? Width(other) / 2 : 0) + 25;
    towardsAfter = node.X < other.X;
  }
  if (apart < near || RankSize(graph, o) < 2) return choice;
  if (towardsAfter ? room.After : room.Before)
    choice.Side = horizontal ? (towardsAfter ? psBottom : psTop) : (towardsAfter ? psRight : psLeft);
  else if (!IsReal(other))
    choice.Bend = true;
  return choice;
}

// Appends a port of node n for edge e and files a bend port under its rank's side.
bool AddPort(TSugiyamaGraph& graph, bool horizontal, int e, int n, bool atHead, TPortChoice choice) {
  TSugiyamaPort port;
  port.Node = n;
  port.Tail = graph.Edge(e).Tail.Index;
  port.Head = graph.Edge(e).Head.Index;
  port.NeedsBend = choice.Bend;
  port.BendLane = 0;
  port.Side = choice.Side;
  const int index = static_cast<int>(graph.FPorts.size());
  graph.FPorts.push_back(port);
  graph.FNodeData[n].Ports.push_back(index);
  if (atHead)
    graph.EdgeData(e).headPort = index;
  else
    graph.EdgeData(e).tailPort = index;
  if (!choice.Bend) return false;
  auto& rank = graph.Ranking()[graph.FNodeData[n].Rank];
  // A bend port on another side enters neither list, so NumberBendLanes leaves it in lane 0.
  if (choice.Side == (horizontal ? psLeft : psTop)) rank.NearBendPorts.push_back(index);
  if (choice.Side == (horizontal ? psRight : psBottom)) rank.FarBendPorts.push_back(index);
  return true;
}

// Gives both real ends of every edge their port, rank by rank and node by node.
bool CreatePorts(TSugiyamaGraph& graph, bool horizontal) {
  if (graph.Ranking().empty()) return false;
  bool anyBend = false;
  for (size_t r = 0; r < graph.Ranking().size(); ++r) {
    const std::vector<int> nodes = graph.Ranking()[r].nodes;
    for (int v : nodes) {
      const std::vector<int> edges = graph.OutEdges(TSugiyamaNode{v});
      for (int e : edges) {
        const int c = graph.Edge(e).Tail.Index;
        const int h = graph.Edge(e).Head.Index;
        const auto& tail = NodeAt(graph, c);
        const auto& head = NodeAt(graph, h);
        if (IsReal(head)) {
          // The head's port faces the tail: in a vertical layout a tail with smaller Y puts it on
          // top. With equal coordinates the two ends still take opposite sides, bottom for the
          // head and top for the tail.
          const TPortSide byDefault =
              horizontal ? (tail.X < head.X ? psLeft : psRight) : (tail.Y < head.Y ? psTop : psBottom);
          // AddPort stands before the ||, so it runs even when a bend was already found; the other
          // way round the remaining ports would not be created.
          anyBend = AddPort(graph, horizontal, e, h, true, ChooseSide(graph, horizontal, h, c, byDefault)) || anyBend;
        }
        if (IsReal(tail)) {
          const TPortSide byDefault =
              horizontal ? (tail.X < head.X ? psRight : psLeft) : (tail.Y >= head.Y ? psTop : psBottom);
          anyBend = AddPort(graph, horizontal, e, c, false, ChooseSide(graph, horizontal, c, h, byDefault)) || anyBend;
        }
      }
    }
  }
  return anyBend;
}

}  // namespace

bool CreatePortsVertical(TSugiyamaGraph& graph) { return CreatePorts(graph, false); }

bool CreatePortsHorizontal(TSugiyamaGraph& graph) { return CreatePorts(graph, true); }

void CreateSelfLoopPorts(TSugiyamaGraph& graph, const TLayoutGraph& component) {
  for (int v = 0; v < graph.NodeCount(); ++v) {
    if (!graph.FNodeData[v].HasSelfLoop) continue;
    const int orig = graph.FNodeData[v].OrigNode;
    auto found = component.OrigToSugiEdges.find(TLayoutEdgeKey{orig, orig});
    const int e = *lu::assert_not_null(found == component.OrigToSugiEdges.end() ? nullptr : &found->second);
    const auto& node = graph.FNodeData[v];
    // Widths of 40 on both sides of X 100, with Y 50, put the tail at 140, 40 and the head at 135,
    // 35, on either side of the upper right corner. PlacePorts leaves these points as they are.
    const double a = (node.RightWidth + node.LeftWidth) / 2;
    TSugiyamaPort tail;
    tail.Node = tail.Tail = tail.Head = v;
    tail.X = node.X + a;
    tail.Y = node.Y - 10;
    tail.Side = psRight;
    TSugiyamaPort head = tail;
    head.X = node.X + a - 5;
    head.Y = node.Y - 15;
    head.Side = psTop;
    const int tailIndex = static_cast<int>(graph.FPorts.size());
    graph.FPorts.push_back(tail);
    graph.FPorts.push_back(head);
    graph.FNodeData[v].Ports.push_back(tailIndex);
    graph.FNodeData[v].Ports.push_back(tailIndex + 1);
    graph.EdgeData(e).tailPort = tailIndex;
    graph.EdgeData(e).headPort = tailIndex + 1;
  }
}

// Both ports must belong to the same node, as only the node of pa is read. Self-loops come first,
// then the sides in the order of their enum values, then the position of the other end.
bool ComparePorts(const TSugiyamaGraph& graph, int a, int b) {
  const auto& pa = graph.Port(a);
  const auto& pb = graph.Port(b);
  const bool loopA = IsSelfLoopPort(pa);
  const bool loopB = IsSelfLoopPort(pb);
  if (loopA != loopB) return loopA;
  if (pa.Side != pb.Side) return pa.Side < pb.Side;
  const auto& n = NodeAt(graph, pa.Node);
  const auto& oa = NodeAt(graph, OtherEnd(pa));
  const auto& ob = NodeAt(graph, OtherEnd(pb));
  // Equal keys fall back to the port index, so every run sorts the same way.
  auto less = [&](double x, double y) { return x != y ? x < y : a < b; };
  auto greater = [&](double x, double y) { return x != y ? x > y : a < b; };
  if (!graph.Horizontal) {
    auto equalCase = [&] { return n.Y > oa.Y ? less(oa.X, ob.X) : greater(oa.X, ob.X); };
    switch (pa.Side) {
      case psTop:
      case psBottom:
        return less(oa.X, ob.X);
      case psRight:
        return oa.Y != ob.Y ? oa.Y < ob.Y : equalCase();
      case psLeft:
        // Larger Y goes first, because PlacePortOnSide fills the left side from the bottom up.
        return oa.Y != ob.Y ? oa.Y > ob.Y : equalCase();
    }
  } else {
    switch (pa.Side) {
      case psTop:
        if (oa.X != ob.X) return oa.X < ob.X;
        return oa.X < n.X ? greater(oa.Y, ob.Y) : less(oa.Y, ob.Y);
      case psBottom:
        if (oa.X != ob.X) return oa.X < ob.X;
        return oa.X < n.X ? less(oa.Y, ob.Y) : greater(oa.Y, ob.Y);
      case psRight:
        return less(oa.Y, ob.Y);
      case psLeft:
        return greater(oa.Y, ob.Y);
    }
  }
  throw GraphLayoutError("invalid port side");
}

// Ports of one side must come in rising index, starting with an empty sideState: on the top and
// bottom of a vertical layout it carries the last X to the next call.
void PlacePortOnSide(TSugiyamaPort& port, int index, int count, std::optional<double>& sideState, bool hasSelfLoop,
                     const TSugiyamaGraph& graph) {
  const auto& n = NodeAt(graph, port.Node);
  const double x = n.X;
  const double y = n.Y;
  const double right = n.RightWidth;
  const double left = n.LeftWidth;
  const double width = right + left;
  const double k = index;
  const double c = count;
  const auto& other = NodeAt(graph, OtherEnd(port));
  const double t = std::abs(other.X - x);
  switch (port.Side) {
    case psTop:
    case psBottom: {
      const double sideY = port.Side == psTop ? y - 15 : y + 15;
      if (graph.Horizontal) {
        // A self-loop's head sits 5 before the right end of the top, so the slots give up that
        // strip when several ports share the side.
        const double w = (port.Side == psTop && hasSelfLoop && count > 1) ? width - 5 : width;
        const double lo = x - left + k * w / c;
        const double hi = lo + w / c;
        // Two slots on a node at 100 with 40 on both sides have their middles at 80 and 120. An
        // other end at 105 lies in the second slot and within 12.5 of the centre, so the port
        // takes 105 and lines up with it.
        double along = (other.X >= lo && other.X <= hi && t < 12.5) ? other.X : (lo + hi) / 2;
        if (t < std::abs(along - x)) along = std::clamp(other.X, lo, hi);
        port.X = along;
        port.Y = sideY;
        return;
      }
      if (count == 1) {
        port.X = x;
        port.Y = sideY;
        return;
      }
      const double r = (port.Side == psTop && hasSelfLoop) ? 5 : 0;
      const double step = std::min((width - 26 - r) / c, 15.0);
      const double lower = !sideState ? x - left + 13 : std::min(x + right - 13 - r, *sideState + step);
      // Keeps room for the ports still to come. Width 80 centred on 100 with two ports gives step
      // 15 and limits 73 and 112 for the first; if that lands on 90, the second may lie from 105
      // to 127.
      const double upper = std::max(x + right - 13 - r - (c - k - 1) * step, x - left + 13);
      double px;
      if (other.X >= lower && other.X <= upper)
        px = other.X;
      else
        px = other.X > upper ? upper : lower;
      sideState = px;
      port.X = px;
      port.Y = sideY;
      return;
    }
    case psRight: {
      // The loop's tail sits at y - 10, so with several ports the top 5 are left out. Two ports
      // lie at y - 7.5 and y + 7.5 without a loop, and at y - 3.75 and y + 8.75 with one.
      const bool yield = hasSelfLoop && count > 1;
      const double span = yield ? 25 : 30;
      const double shift = yield ? 5 : 0;
      port.X = x + right;
      port.Y = y - 15 + shift + k * span / c + span / (2 * c);
      return;
    }
    case psLeft:
      port.X = x - left;
      port.Y = y + 15 - k * 30 / c - 15 / c;
      return;
  }
  throw GraphLayoutError("invalid port side");
}

void TGraphLayoutStable::PlacePorts(TSugiyamaGraph& graph) const {
  auto compare = [&graph](int a, int b) { return ComparePorts(graph, a, b); };
  for (int v : graph.FNodes) {
    auto& node = graph.FNodeData[v];
    if (node.IsAux || node.Ports.empty()) continue;
    // Indexed by the port's side, so the side values must lie in 0 to 3. Self-loop ports do not
    // count, as they have their points already.
    std::array<int, 4> counts{};
    for (int p : node.Ports) {
      const auto& port = graph.Port(p);
      if (!IsSelfLoopPort(port)) ++counts[port.Side];
    }
    // With at most one port per side the order has no effect on the points.
    if (*std::max_element(counts.begin(), counts.end()) > 1)
      std::stable_sort(node.Ports.begin(), node.Ports.end(), compare);
    // These nodes get their ports at the centre instead of in slots along a side, moved 15 towards
    // the other end when RenderPolyLines is set.
    if (node.OrigNode < -4) {
      for (int p : node.Ports) {
        auto& port = graph.Port(p);
        if (IsSelfLoopPort(port)) continue;
        const auto& other = NodeAt(graph, OtherEnd(port));
        port.X = node.X;
        port.Y = node.Y;
        if (!graph.RenderPolyLines) continue;
        if (graph.Horizontal)
          port.X += other.X > node.X ? 15 : -15;
        else
          port.Y += other.Y > node.Y ? 15 : -15;
      }
      continue;
    }
    std::array<int, 4> placed{};
    std::array<std::optional<double>, 4> states{};
    for (int p : node.Ports) {
      auto& port = graph.Port(p);
      if (IsSelfLoopPort(port)) continue;
      const int side = port.Side;
      PlacePortOnSide(port, placed[side]++, counts[side], states[side], node.HasSelfLoop, graph);
    }
  }
}

// Near lists put the shortest span in lane 0 and far lists the longest: spans 40 and 120 get lanes
// 0 and 1 when near, 1 and 0 when far. Equal spans keep the order in which their ports were filed.
void NumberBendLanes(TSugiyamaGraph& graph) {
  auto span = [&](int p) {
    const auto& port = graph.Port(p);
    const auto& tail = NodeAt(graph, port.Tail);
    const auto& head = NodeAt(graph, port.Head);
    return graph.Horizontal ? std::abs(tail.Y - head.Y) : std::abs(tail.X - head.X);
  };
  for (auto& rank : graph.Ranking()) {
    std::stable_sort(rank.NearBendPorts.begin(), rank.NearBendPorts.end(),
                     [&](int a, int b) { return span(a) < span(b); });
    std::stable_sort(rank.FarBendPorts.begin(), rank.FarBendPorts.end(),
                     [&](int a, int b) { return span(a) > span(b); });
    for (size_t i = 0; i < rank.NearBendPorts.size(); ++i) graph.Port(rank.NearBendPorts[i]).BendLane = int(i);
    for (size_t i = 0; i < rank.FarBendPorts.size(); ++i) graph.Port(rank.FarBendPorts[i]).BendLane = int(i);
  }
}

}  // namespace DudizezAzevoz
