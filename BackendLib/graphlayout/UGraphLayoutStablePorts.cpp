#include "UAssert.h"
#include "graphlayout/UGraphLayoutStable.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DudizezAzevoz {

namespace {

const TSugiyamaNodeData& NodeAt(const TSugiyamaGraph& graph, int v) { return graph.NodeData(TSugiyamaNode{v}); }

bool IsReal(const TSugiyamaNodeData& node) { return node.Type == lntNode; }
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

TRoom RoomVertical(const TSugiyamaGraph& graph, int n, int o) {
  TRoom room;
  const auto& node = NodeAt(graph, n);
  const auto& other = NodeAt(graph, o);
  const auto& nodes = graph.Ranking()[node.Rank].nodes;
  const int g = node.curOrder;
  for (int k = g + 1; k < static_cast<int>(nodes.size()); ++k) {
    const auto& m = NodeAt(graph, nodes[k]);
    if (!IsReal(m)) continue;
    room.After = (m.X - m.LeftWidth) - (node.X + node.RightWidth) >= 62.5;
    if (graph.AvoidOverlaps && (m.X - m.LeftWidth) + 30 < other.X) {
      room.After = false;
      if (!IsReal(other)) room.Bend = true;
    }
    break;
  }
  for (int k = g - 1; k >= 0; --k) {
    const auto& m = NodeAt(graph, nodes[k]);
    if (!IsReal(m)) continue;
    room.Before = (node.X - node.LeftWidth) - (m.X + m.RightWidth) >= 62.5;
    if (graph.AvoidOverlaps && other.X < (m.X + m.RightWidth) - 30) {
      room.Before = false;
      if (!IsReal(other)) room.Bend = true;
    }
    break;
  }
  return room;
}

TRoom RoomHorizontal(const TSugiyamaGraph& graph, int n, int o) {
  TRoom room;
  const auto& node = NodeAt(graph, n);
  const auto& other = NodeAt(graph, o);
  const auto& nodes = graph.Ranking()[node.Rank].nodes;
  const int g = node.curOrder;
  for (int k = g + 1; k < static_cast<int>(nodes.size()); ++k) {
    const auto& m = NodeAt(graph, nodes[k]);
    if (!IsReal(m)) continue;
    room.After = (m.Y - 15) - (node.Y + 15) >= 62.5;
    if (graph.AvoidOverlaps && other.Y > m.Y) {
      room.After = false;
      if (!IsReal(other)) room.Bend = true;
    }
    break;
  }
  for (int k = g - 1; k >= 0; --k) {
    const auto& m = NodeAt(graph, nodes[k]);
    if (!IsReal(m)) continue;
    room.Before = (node.Y - 15) - (m.Y + 15) >= 62.5;
    if (graph.AvoidOverlaps && other.Y < m.Y) {
      room.Before = false;
      if (!IsReal(other)) room.Bend = true;
    }
    break;
  }
  return room;
}

size_t RankSize(const TSugiyamaGraph& graph, int v) { return graph.Ranking()[NodeAt(graph, v).Rank].nodes.size(); }

// Appends a port of node n for edge e and files a bend port under its rank's side.
bool AddPort(TSugiyamaGraph& graph, int e, int n, int tail, int head, TPortSide side, bool bend, bool atHead) {
  TSugiyamaPort port;
  port.Node = n;
  port.Tail = tail;
  port.Head = head;
  port.NeedsBend = bend;
  port.BendLane = 0;
  port.Side = side;
  const int index = static_cast<int>(graph.FPorts.size());
  graph.FPorts.push_back(port);
  graph.FNodeData[n].Ports.push_back(index);
  if (atHead)
    graph.EdgeData(e).headPort = index;
  else
    graph.EdgeData(e).tailPort = index;
  if (!bend) return false;
  auto& rank = graph.Ranking()[graph.FNodeData[n].Rank];
  const TPortSide near = graph.Horizontal ? psLeft : psTop;
  const TPortSide far = graph.Horizontal ? psRight : psBottom;
  if (side == near) rank.NearBendPorts.push_back(index);
  if (side == far) rank.FarBendPorts.push_back(index);
  return true;
}

template <class TEachEdge>
void ForEachRankEdge(TSugiyamaGraph& graph, TEachEdge each) {
  for (size_t r = 0; r < graph.Ranking().size(); ++r) {
    const std::vector<int> nodes = graph.Ranking()[r].nodes;
    for (int v : nodes) {
      const std::vector<int> edges = graph.OutEdges(TSugiyamaNode{v});
      for (int e : edges) each(e, graph.Edge(e).Tail.Index, graph.Edge(e).Head.Index);
    }
  }
}

}  // namespace

bool CreatePortsVertical(TSugiyamaGraph& graph) {
  if (graph.Ranking().empty()) return false;
  bool anyBend = false;
  ForEachRankEdge(graph, [&](int e, int c, int h) {
    const auto& tail = NodeAt(graph, c);
    const auto& head = NodeAt(graph, h);
    if (IsReal(head)) {
      TRoom room = RoomVertical(graph, h, c);
      const TPortSide byDefault = tail.Y < head.Y ? psTop : psBottom;
      TPortSide side = byDefault;
      bool bend = room.Bend;
      const double s = Width(head) / 2 + (IsReal(tail) ? Width(tail) / 2 : 0);
      if (!(std::abs(head.X - tail.X) < s + 25 || RankSize(graph, c) < 2)) {
        const bool hasRoom = head.X <= tail.X ? room.After : room.Before;
        if (hasRoom)
          side = head.X <= tail.X ? psRight : psLeft;
        else if (!IsReal(tail))
          bend = true;
      }
      anyBend = AddPort(graph, e, h, c, h, side, bend, true) || anyBend;
    }
    if (IsReal(tail)) {
      TRoom room = RoomVertical(graph, c, h);
      const TPortSide byDefault = tail.Y >= head.Y ? psTop : psBottom;
      TPortSide side = byDefault;
      bool bend = room.Bend;
      const double s = Width(tail) / 2 + (IsReal(head) ? Width(head) / 2 : 0);
      if (!(std::abs(head.X - tail.X) < s + 25 || RankSize(graph, h) < 2)) {
        const bool hasRoom = tail.X < head.X ? room.After : room.Before;
        if (hasRoom)
          side = tail.X < head.X ? psRight : psLeft;
        else if (!IsReal(head))
          bend = true;
      }
      anyBend = AddPort(graph, e, c, c, h, side, bend, false) || anyBend;
    }
  });
  return anyBend;
}

bool CreatePortsHorizontal(TSugiyamaGraph& graph) {
  if (graph.Ranking().empty()) return false;
  bool anyBend = false;
  ForEachRankEdge(graph, [&](int e, int c, int h) {
    const auto& tail = NodeAt(graph, c);
    const auto& head = NodeAt(graph, h);
    if (IsReal(head)) {
      TRoom room = RoomHorizontal(graph, h, c);
      TPortSide side = tail.X < head.X ? psLeft : psRight;
      bool bend = room.Bend;
      const double near = (IsReal(tail) ? 30 : 15) + 25;
      if (!(std::abs(head.Y - tail.Y) < near || RankSize(graph, c) < 2)) {
        const bool hasRoom = tail.Y < head.Y ? room.Before : room.After;
        if (hasRoom)
          side = tail.Y < head.Y ? psTop : psBottom;
        else if (!IsReal(tail))
          bend = true;
      }
      anyBend = AddPort(graph, e, h, c, h, side, bend, true) || anyBend;
    }
    if (IsReal(tail)) {
      TRoom room = RoomHorizontal(graph, c, h);
      TPortSide side = tail.X < head.X ? psRight : psLeft;
      bool bend = room.Bend;
      const double near = (IsReal(head) ? 30 : 15) + 25;
      if (!(std::abs(head.Y - tail.Y) < near || RankSize(graph, h) < 2)) {
        const bool hasRoom = tail.Y < head.Y ? room.After : room.Before;
        if (hasRoom)
          side = tail.Y < head.Y ? psBottom : psTop;
        else if (!IsReal(head))
          bend = true;
      }
      anyBend = AddPort(graph, e, c, c, h, side, bend, false) || anyBend;
    }
  });
  return anyBend;
}

void CreateSelfLoopPorts(TSugiyamaGraph& graph, const TLayoutGraph& component) {
  for (int v = 0; v < graph.NodeCount(); ++v) {
    if (!graph.FNodeData[v].HasSelfLoop) continue;
    const int orig = graph.FNodeData[v].OrigNode;
    auto found = component.OrigToSugiEdges.find(TLayoutEdgeKey{orig, orig});
    LU_ASSERT_AT(found != component.OrigToSugiEdges.end(), 12, "Object is nullptr");
    const int e = found->second;
    const auto& node = graph.FNodeData[v];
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

bool ComparePorts(const TSugiyamaGraph& graph, int a, int b) {
  const auto& pa = graph.Port(a);
  const auto& pb = graph.Port(b);
  const bool loopA = IsSelfLoopPort(pa);
  const bool loopB = IsSelfLoopPort(pb);
  if (loopA || loopB) return loopA && !loopB ? true : (loopA == loopB && a < b);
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
        const double w = (port.Side == psTop && hasSelfLoop && count > 1) ? width - 5 : width;
        const double lo = x - left + k * w / c;
        const double hi = lo + w / c;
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
    std::array<int, 4> counts{};
    for (int p : node.Ports) {
      const auto& port = graph.Port(p);
      if (!IsSelfLoopPort(port)) ++counts[port.Side];
    }
    if (*std::max_element(counts.begin(), counts.end()) > 1)
      std::stable_sort(node.Ports.begin(), node.Ports.end(), compare);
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
