/*
 * Stores and loads a layout graph through one set of functions for both directions, and computes
 * geometry for drawing edges: unit vectors, curves, self-loops and arrow head offsets.
 * TLayoutGraph::tofromStream drives the stored form and hands the larger parts to helpers that ask
 * the TLoadSave whether it is loading. The sequence of these calls is the format, so moving,
 * adding or dropping one without a version check makes existing data unreadable. The geometry
 * functions keep no state.
 */
#include "graphlayout/UGraphLayout.h"

#include "UAssert.h"
#include "UStreams.h"
#include "lu/assert_not_null.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {
namespace {

// A missing key becomes a null pointer, on which assert_not_null fails, so a lookup does not
// insert an entry the way operator[] would. The return type takes its const from the map, which
// lets one template serve both kinds of accessor.
template <class Map>
auto& FindOrFail(Map& map, const typename Map::key_type& key) {
  const auto it = map.find(key);
  return *lu::assert_not_null(it == map.end() ? nullptr : &it->second);
}

// A count of the stored form; nothing is reserved from it, so a damaged count ends at the
// stream's end instead of allocating.
int32_t tofromCount(const TLoadSave& ls, TStream& stream, size_t size) {
  return ls.tofromBinaryCount(stream, size, "Invalid layout graph: negative count");
}

// An obsolete field of older data: read and dropped, written as 0.
template <int Size>
void tofromObsolete(const TLoadSave& ls, TStream& stream) {
  if constexpr (Size == 4) {
    int32_t zero = 0;
    ls.tofromBinary32(stream, zero);
  } else {
    uint8_t zero = 0;
    ls.tofromBinary8(stream, zero);
  }
}

void tofromPoint(const TLoadSave& ls, TStream& stream, TLayoutPoint& point) {
  ls.tofromBinary64(stream, point.X);
  ls.tofromBinary64(stream, point.Y);
}

void tofromEdge(const TLoadSave& ls, TStream& stream, TLayoutEdge& edge) {
  const int32_t points = tofromCount(ls, stream, edge.Path.size());
  if (ls.isLoading()) {
    edge.Path.clear();
    for (int32_t i = 0; i < points; ++i) {
      TLayoutPoint p;
      tofromPoint(ls, stream, p);
      edge.Path.push_back(p);
    }
  } else {
    for (TLayoutPoint& p : edge.Path) tofromPoint(ls, stream, p);
  }
  ls.tofromBinaryString(stream, edge.Label);
  ls.tofromBinary64(stream, edge.LabelValue);
  tofromPoint(ls, stream, edge.LabelPos);
  ls.tofromBinary64(stream, edge.EdgeWidth);
  tofromPoint(ls, stream, edge.HeadNormal);
  // In older data this byte lies between HeadNormal and the arrow byte; without this step HasArrow
  // would be taken from it and everything after would be read one byte off.
  if (ls.excludesMajor(MajorLayoutGraphWithoutFlags)) tofromObsolete<1>(ls, stream);
  uint8_t arrow = edge.HasArrow ? 1 : 0;
  ls.tofromBinary8(stream, arrow);
  edge.HasArrow = arrow != 0;
}

void tofromKeyLists(const TLoadSave& ls, TStream& stream, TLayoutGraph::TKeyLists& lists) {
  const int32_t count = tofromCount(ls, stream, lists.size());
  auto tofromList = [&](std::vector<TLayoutEdgeKey>& list) {
    const int32_t n = tofromCount(ls, stream, list.size());
    if (ls.isLoading()) list.clear();
    for (int32_t i = 0; i < n; ++i) {
      TLayoutEdgeKey key = ls.isLoading() ? TLayoutEdgeKey{} : list[i];
      ls.tofromBinary32(stream, key.first);
      ls.tofromBinary32(stream, key.second);
      if (ls.isLoading()) list.push_back(key);
    }
  };
  if (ls.isSaving()) {
    for (auto& [id, list] : lists) {
      int32_t key = id;
      ls.tofromBinary32(stream, key);
      tofromList(list);
    }
    return;
  }
  lists.clear();
  for (int32_t i = 0; i < count; ++i) {
    int32_t id = 0;
    ls.tofromBinary32(stream, id);
    // The list is read in full before emplace decides whether to keep it: for an id that occurs
    // twice the second list is dropped but still consumed, which leaves the stream at the next id.
    std::vector<TLayoutEdgeKey> list;
    tofromList(list);
    lists.emplace(id, std::move(list));
  }
}

void tofromIntMap(const TLoadSave& ls, TStream& stream, std::map<int32_t, int32_t>& map) {
  ls.tofromBinaryIntMap(stream, map, "Invalid layout graph: negative count");
}

void tofromPairMap(const TLoadSave& ls, TStream& stream, std::map<TLayoutEdgeKey, int32_t>& map) {
  const int32_t count = tofromCount(ls, stream, map.size());
  if (ls.isSaving()) {
    for (auto& [key, value] : map) {
      TLayoutEdgeKey k = key;
      ls.tofromBinary32(stream, k.first);
      ls.tofromBinary32(stream, k.second);
      ls.tofromBinary32(stream, value);
    }
    return;
  }
  map.clear();
  for (int32_t i = 0; i < count; ++i) {
    TLayoutEdgeKey key;
    int32_t value = 0;
    ls.tofromBinary32(stream, key.first);
    ls.tofromBinary32(stream, key.second);
    ls.tofromBinary32(stream, value);
    map.emplace(key, value);
  }
}

void tofromSequences(const TLoadSave& ls, TStream& stream, std::vector<std::vector<int32_t>>& sequences) {
  const int32_t count = tofromCount(ls, stream, sequences.size());
  if (ls.isLoading()) sequences.clear();
  for (int32_t i = 0; i < count; ++i) {
    if (ls.isLoading()) sequences.emplace_back();
    // Taken after emplace_back, which may move the elements and would leave an earlier reference
    // dangling.
    std::vector<int32_t>& sequence = sequences[i];
    const int32_t n = tofromCount(ls, stream, sequence.size());
    for (int32_t j = 0; j < n; ++j) {
      int32_t value = ls.isLoading() ? 0 : sequence[j];
      ls.tofromBinary32(stream, value);
      if (ls.isLoading()) sequence.push_back(value);
    }
  }
}

}  // namespace

void TLayoutNode::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinary64(stream, X);
  ls.tofromBinary64(stream, Y);
  ls.tofromBinary64(stream, Width);
  ls.tofromBinary64(stream, Height);
  ls.tofromBinaryString(stream, Shape);
  ls.tofromBinaryString(stream, Label);
  if (ls.excludesMajor(MajorLayoutNodeWithoutIndex)) tofromObsolete<4>(ls, stream);
  if (ls.excludesMajor(MajorLayoutGraphWithoutFlags)) tofromObsolete<1>(ls, stream);
}

TLayoutNode& TLayoutGraph::Node(int32_t id) { return FindOrFail(FNodes, id); }
const TLayoutNode& TLayoutGraph::Node(int32_t id) const { return FindOrFail(FNodes, id); }
TLayoutEdge& TLayoutGraph::Edge(int32_t from, int32_t to) { return FindOrFail(FEdges, {from, to}); }
const TLayoutEdge& TLayoutGraph::Edge(int32_t from, int32_t to) const { return FindOrFail(FEdges, {from, to}); }
const std::vector<TLayoutEdgeKey>& TLayoutGraph::OutEdgesOf(int32_t id) const { return FindOrFail(OutEdgeKeys, id); }
const std::vector<TLayoutEdgeKey>& TLayoutGraph::InEdgesOf(int32_t id) const { return FindOrFail(InEdgeKeys, id); }

// The adjacency lists are left alone: OutEdgesOf and InEdgesOf show the edge only once its key is
// also put into OutEdgeKeys and InEdgeKeys.
void TLayoutGraph::AddEdge(const TLayoutEdgeKey& key, const TLayoutEdge& edge) { FEdges.emplace(key, edge); }

void TLayoutGraph::tofromStream(const TLoadSave& ls, TStream& stream) {
  const int32_t nodes = tofromCount(ls, stream, FNodes.size());
  if (ls.isSaving()) {
    for (auto& [id, node] : FNodes) {
      int32_t key = id;
      ls.tofromBinary32(stream, key);
      node.tofromStream(ls, stream);
    }
  } else {
    FNodes.clear();
    for (int32_t i = 0; i < nodes; ++i) {
      int32_t id = 0;
      ls.tofromBinary32(stream, id);
      TLayoutNode node;
      node.tofromStream(ls, stream);
      FNodes.emplace(id, std::move(node));
    }
  }

  const int32_t edges = tofromCount(ls, stream, FEdges.size());
  if (ls.isSaving()) {
    for (auto& [key, edge] : FEdges) {
      TLayoutEdgeKey k = key;
      ls.tofromBinary32(stream, k.first);
      ls.tofromBinary32(stream, k.second);
      tofromEdge(ls, stream, edge);
    }
  } else {
    FEdges.clear();
    for (int32_t i = 0; i < edges; ++i) {
      TLayoutEdgeKey key;
      ls.tofromBinary32(stream, key.first);
      ls.tofromBinary32(stream, key.second);
      TLayoutEdge edge;
      tofromEdge(ls, stream, edge);
      FEdges.emplace(key, std::move(edge));
    }
  }

  tofromKeyLists(ls, stream, OutEdgeKeys);
  tofromKeyLists(ls, stream, InEdgeKeys);
  tofromSequences(ls, stream, ConstraintRanks);
  tofromIntMap(ls, stream, Constraints.FIntMap);
  tofromPairMap(ls, stream, Constraints.FPairMap);
  const int32_t orders = tofromCount(ls, stream, Constraints.FIntMapList.size());
  if (ls.isLoading()) Constraints.FIntMapList.clear();
  for (int32_t i = 0; i < orders; ++i) {
    if (ls.isLoading()) Constraints.FIntMapList.emplace_back();
    tofromIntMap(ls, stream, Constraints.FIntMapList[i]);
  }
  tofromIntMap(ls, stream, OrigToSugiNodes);
  tofromPairMap(ls, stream, OrigToSugiEdges);
  if (ls.excludesMajor(MajorLayoutGraphWithoutFlags)) {
    // Older data has one more int map at this place. Loading reads it into a local that is then
    // discarded, and saving under such a version writes it empty, so the three values below keep
    // their position.
    std::map<int32_t, int32_t> obsolete;
    tofromIntMap(ls, stream, obsolete);
  }
  ls.tofromBinary64(stream, MaxLabelValue);
  ls.tofromBinary32(stream, StartNode);
  ls.tofromBinary32(stream, EndNode);
}

TLayoutPoint NormalizeVector(TLayoutPoint v) {
  const double len = std::hypot(v.X, v.Y);
  // For (3, 4) the length is 5 and the result (0.6, 0.8). A NaN coordinate passes this check,
  // since NaN differs from 0, and comes out as NaN.
  LU_ASSERT_REPORT(len != 0, "len != 0", __LINE__, "");
  return {v.X / len, v.Y / len};
}

// The inner control points lie a third of the way in from each end, both shifted sideways by 2 *
// sqrt(len) * bend. From (0, 0) to (81, 0) with bend 1, h is 27 and d is 18, giving (27, -18),
// (54, -18) and the label at (40.5, -18); the curve's own middle reaches only -13.5, so the label
// point lies outside the bow. With the ends swapped the shift is +18, so the two directions of a
// pair bow to opposite sides.
TCurvedEdge CurvedEdgePoints(TLayoutPoint start, TLayoutPoint end, double bend) {
  double a = end.X - start.X;
  double c = end.Y - start.Y;
  const double len = std::hypot(a, c);
  // Coinciding ends leave a and c at 0 instead of dividing by zero; all four points and the label
  // point then equal start.
  if (len != 0) {
    a /= len;
    c /= len;
  }
  const double h = len / 3;
  const double d = std::sqrt(len) * 2 * bend;
  const double g = d * a;
  const double d2 = d * c;
  TCurvedEdge result;
  result.Points = {start, {start.X + a * h + d2, start.Y + c * h - g}, {end.X - a * h + d2, end.Y - c * h - g}, end};
  result.LabelPoint = {start.X + a * len / 2 + d2, start.Y + c * len / 2 - g};
  return result;
}

// Seven points form two cubic Bezier pieces joined at (R, y0); the entry part puts a third piece
// in front, from the centre to (l, y0 + 5). A change must keep the count at 3n + 1.
std::vector<TLayoutPoint> SelfLoopPoints(TLayoutPoint centre, double width, double weight, bool withEntry,
                                         double scale) {
  const double w = width * scale;
  const double x0 = centre.X;
  const double y0 = centre.Y;
  const double l = x0 + w / 2;
  const double r = std::log(weight);
  // The reach grows with the logarithm of the weight, whose floor of 2 covers weights up to about
  // 7.39. Width 40, weight 1 and scale 1 give l = x0 + 20, L = 25.6 and R = x0 + 45.6; weight 1000
  // stretches L to about 39.3.
  const double L = (std::max(r, 2.0) * 2.8 + 20) * scale;
  const double o = l + L / 3;
  const double R = l + L;
  std::vector<TLayoutPoint> points;
  if (withEntry) {
    points = {{x0, y0}, {l - w / 4, y0}, {l - w / 5, y0 + 5}, {l, y0 + 5}};
  } else {
    points = {{l, y0}};
  }
  points.insert(points.end(), {{o, y0 + 15}, {R, y0 + 15}, {R, y0}, {R, y0 - 15}, {o, y0 - 15}, {l, y0 - 5}});
  return points;
}

double ArrowHeadOffset(const TLayoutEdge& edge) {
  if (!edge.HasArrow) return 0.0;
  const double p = edge.EdgeWidth;
  // Up to a width of 2.25 the minimum applies and the offset is 12, as 1.5 + 1.5 + 3 is exactly 6.
  // A width of 9 gives 2 * (3 + 6 + 3) = 24.
  return 2 * std::max(std::sqrt(p) + p / 1.5 + 3, 6.0);
}

}  // namespace DudizezAzevoz
