/*
 * Collects the label rectangles of a scale in a Boost r-tree and merges a new label into an entry
 * that it touches and whose keys agree. QueryNear does both the search and the insertion; the
 * stream, listing and clearing methods work on the same tree. The tree files entries by their Box,
 * so an entry is changed by removing it, editing a copy and inserting that copy.
 */
#include "views/UOverlayIndex.h"

#include "UStreams.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"

#include <boost/geometry/algorithms/covered_by.hpp>
#include <boost/geometry/algorithms/intersects.hpp>
#include <boost/geometry/geometries/box.hpp>
#include <boost/geometry/geometries/point.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace DudizezAzevoz {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using TPoint = bg::model::point<float, 2, bg::cs::cartesian>;
using TBox = bg::model::box<TPoint>;

TBox ToBox(const TSingleRect& r) { return TBox(TPoint(r.Left, r.Top), TPoint(r.Right, r.Bottom)); }

struct TIndexable {
  using result_type = TBox;
  TBox operator()(const TOverlayIndexValue& value) const { return ToBox(value.Box); }
};

// The tree uses this to find the value to remove. It compares all members, so remove needs an
// exact, still unedited copy of the entry.
struct TEqualTo {
  bool operator()(const TOverlayIndexValue& a, const TOverlayIndexValue& b) const { return a == b; }
};

// At most 16 entries per node.
using TRTree = bgi::rtree<TOverlayIndexValue, bgi::quadratic<16>, TIndexable, TEqualTo>;


// The tolerance for KeyB comes from the new label, not from the entry. For keyB 50 it is 0.5, so
// an entry with KeyB 49.6 matches and one with 49.4 does not.
bool KeysMatch(const TOverlayIndexValue& entry, double keyA, double keyB) {
  const double quotient = std::abs(keyB) / 100;
  const double tolerance = quotient == 0 ? 1e-12 : quotient;
  return std::abs(entry.KeyA - keyA) <= 0.1 && std::abs(entry.KeyB - keyB) <= tolerance;
}

void tofromEntry(const TLoadSave& ToFrom, TStream& stream, TOverlayIndexValue& entry) {
  ToFrom.tofromBinary32(stream, entry.Box.Left);
  ToFrom.tofromBinary32(stream, entry.Box.Top);
  ToFrom.tofromBinary32(stream, entry.Box.Right);
  ToFrom.tofromBinary32(stream, entry.Box.Bottom);
  ToFrom.tofromBinary64(stream, entry.KeyA);
  ToFrom.tofromBinary64(stream, entry.KeyB);
  ToFrom.tofromBinary32(stream, entry.RightCount);
  ToFrom.tofromBinary32(stream, entry.BelowCount);
  ToFrom.tofromBinary32(stream, entry.Count);
  ToFrom.tofromBinary32(stream, entry.NodeIndex);
  ToFrom.tofromBinary32(stream, entry.LevelIndex);
}

}  // namespace

struct TOverlayIndex::TTree {
  TRTree Tree;
};

TOverlayIndex::TOverlayIndex() : FTree(std::make_unique<TTree>()) {}

TOverlayIndex::~TOverlayIndex() = default;

void TOverlayIndex::QueryNear(const TSingleRect& labelRect, double keyA, double keyB, const TSingleRect& nodeRect,
                              int32_t nodeIndex, int32_t levelIndex) {
  // Comparing the sums of the edges compares the centres without halving. A label from 10 to 30
  // gives 40 and a node from 0 to 100 gives 100, so the node lies right; equal centres count as
  // not right.
  const bool right = nodeRect.Left + nodeRect.Right > labelRect.Left + labelRect.Right;
  const bool below = nodeRect.Top + nodeRect.Bottom > labelRect.Top + labelRect.Bottom;
  TRTree& tree = FTree->Tree;
  const auto match = tree.qbegin(bgi::intersects(ToBox(labelRect)) &&
                                 bgi::satisfies([&](const TOverlayIndexValue& v) { return KeysMatch(v, keyA, keyB); }));
  if (match == tree.qend()) {
    tree.insert({labelRect, keyA, keyB, right ? 1 : 0, below ? 1 : 0, 1, nodeIndex, levelIndex});
    return;
  }
  // The copy is taken before remove, which invalidates the iterator. KeyA, KeyB, NodeIndex and
  // LevelIndex keep the values of the first label, so repeated merges do not make the keys drift.
  TOverlayIndexValue entry = *match;
  tree.remove(entry);
  entry.Box = {std::min(entry.Box.Left, labelRect.Left), std::min(entry.Box.Top, labelRect.Top),
               std::max(entry.Box.Right, labelRect.Right), std::max(entry.Box.Bottom, labelRect.Bottom)};
  entry.RightCount += right ? 1 : 0;
  entry.BelowCount += below ? 1 : 0;
  ++entry.Count;
  tree.insert(entry);
}

void TOverlayIndex::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  if (ToFrom.isSaving()) {
    auto count = static_cast<int32_t>(FTree->Tree.size());
    ToFrom.tofromBinary32(stream, count);
    for (TOverlayIndexValue entry : FTree->Tree) tofromEntry(ToFrom, stream, entry);
    return;
  }
  int32_t count = 0;
  ToFrom.tofromBinary32(stream, count);
  if (count < 0) throw lu::exception("Stream Read Error");
  // Entries arrive one by one, so a damaged count fails at the end of the data instead of allocating.
  auto fresh = std::make_unique<TTree>();
  for (int32_t i = 0; i < count; ++i) {
    TOverlayIndexValue entry;
    tofromEntry(ToFrom, stream, entry);
    fresh->Tree.insert(entry);
  }
  // The old tree is replaced after the last entry was read, so an exception on the way leaves it
  // as it was.
  FTree = std::move(fresh);
}

void TOverlayIndex::Clear() { FTree->Tree.clear(); }

std::size_t TOverlayIndex::size() const { return FTree->Tree.size(); }

std::vector<TOverlayIndexValue> TOverlayIndex::Entries() const { return {FTree->Tree.begin(), FTree->Tree.end()}; }

}  // namespace DudizezAzevoz
