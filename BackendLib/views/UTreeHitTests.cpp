#include "views/UTreeLevel.h"

#include "gr32/UGeometry.h"
#include "tables/URecordSelection.h"

#include <cmath>
#include <cstdint>

namespace DudizezAzevoz {

namespace {

// Left and top inclusive, right and bottom exclusive.
bool Contains(const TFloatRect& r, float x, float y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

bool Overlaps(const TFloatRect& a, const TFloatRect& b) {
  return RectMatches({a.Left, a.Top, a.Right, a.Bottom}, {b.Left, b.Top, b.Right, b.Bottom}, rmIntersects);
}

std::pair<int32_t, int32_t> Children(const TTreeLevel& level, int32_t index) {
  if (!Covers(level.NFirstChild, index) || !Covers(level.NChildCount, index)) return {0, 0};
  const int32_t first = level.NFirstChild[static_cast<uint64_t>(index)];
  return {first, first + level.NChildCount[static_cast<uint64_t>(index)]};
}

int32_t LeafCount(const TTreeLevel& level, int32_t index) {
  return Covers(level.NLeafCount, index) ? level.NLeafCount[static_cast<uint64_t>(index)] : 0;
}

// The bit of a records-level node, sized to the level on first use.
void SetLeafBit(TTreeLevel& level, int32_t index, bool value) {
  if (level.SelectedLeaves.PositiveSize() < level.LevelNodesCount) level.SelectedLeaves.SetSize(level.LevelNodesCount, 0);
  if (index >= 0 && index < level.SelectedLeaves.PositiveSize()) level.SelectedLeaves.SetBit(index, value);
}
bool LeafBit(const TTreeLevel& level, int32_t index) {
  return index >= 0 && index < level.SelectedLeaves.PositiveSize() && level.SelectedLeaves[index];
}

int32_t RecordOf(const TTreeLevel& level, int32_t index) {
  return Covers(level.NRecord, index) ? level.NRecord[static_cast<uint64_t>(index)].Index : -1;
}

}  // namespace

TNodeHit TTreeLevel::NodeAtPoint(int32_t index, float x, float y) {
  if (index < 0 || index >= LevelNodesCount) return {};
  const TFloatRect rect = NodeRect(index);
  const bool hasInner = Covers(NInnerRect, index);
  const TFloatRect inner = hasInner ? NInnerRect[static_cast<uint64_t>(index)] : rect;
  TFloatPoint p{x, y};
  // The margins belong to this node and lie outside the children's transformation.
  const bool inMargins = Down != nullptr && Contains(rect, x, y) && !Contains(inner, x, y);
  if (!inMargins && (!InverseTransformPoint(index, x, y, p) || !Contains(rect, p.X, p.Y))) return {};
  if (Down == nullptr) return {TTreeMapNode(this, index), hnChildCoordinates, vnChildCoordinates};
  const auto [first, end] = Children(*this, index);
  for (int32_t child = end - 1; child >= first; --child) {
    const TNodeHit hit = Down->NodeAtPoint(child, p.X, p.Y);
    if (!hit.Node.IsNull()) return hit;
  }
  TNodeHit hit{TTreeMapNode(this, index), hnChildCoordinates, vnChildCoordinates};
  if (Contains(inner, p.X, p.Y)) return hit;
  const TFloatRect m = ChildrenMargins(index);
  if (p.X <= rect.Left + m.Left)
    hit.Horizontal = hnLeftFixedMargin;
  else if (p.X >= rect.Right - m.Right)
    hit.Horizontal = hnRightFixedMargin;
  else if (p.X <= inner.Left)
    hit.Horizontal = hnLeftDynamicMargin;
  else if (p.X >= inner.Right)
    hit.Horizontal = hnRightDynamicMargin;
  if (p.Y <= rect.Top + m.Top)
    hit.Vertical = vnTopFixedMargin;
  else if (p.Y >= rect.Bottom - m.Bottom)
    hit.Vertical = vnBottomFixedMargin;
  else if (p.Y <= inner.Top)
    hit.Vertical = vnTopDynamicMargin;
  else if (p.Y >= inner.Bottom)
    hit.Vertical = vnBottomDynamicMargin;
  return hit;
}

TTreeMapNode TTreeLevel::ChildAtPoint(int32_t index, float x, float y) {
  if (index < 0 || index >= LevelNodesCount) return {};
  TFloatPoint p{x, y};
  if (!InverseTransformPoint(index, x, y, p)) return {};
  p = {std::trunc(p.X), std::trunc(p.Y)};
  if (!Contains(NodeRect(index), p.X, p.Y)) return {};
  if (Down == nullptr) return {this, index};
  const int32_t records = Covers(NLeafCount, index)    ? NLeafCount[static_cast<uint64_t>(index)]
                          : Covers(NChildCount, index) ? NChildCount[static_cast<uint64_t>(index)]
                                                       : 0;
  if (records == 0) return {this, index};
  const auto [first, end] = Children(*this, index);
  for (int32_t child = first; child < end; ++child)
    if (Contains(Down->NodeRect(child), p.X, p.Y)) return {Down, child};
  return {};
}

void TTreeLevel::SelectNode(int32_t index, TRecordSelection& selection) {
  if (Down == nullptr) {
    SetLeafBit(*this, index, true);
    selection.Select(RecordOf(*this, index));
    return;
  }
  SetSelectedCount(index, LeafCount(*this, index));
  const auto [first, end] = Children(*this, index);
  for (int32_t child = first; child < end; ++child) Down->SelectNode(child, selection);
}

void TTreeLevel::DeselectNode(int32_t index, TRecordSelection& selection) {
  if (Down == nullptr) {
    SetLeafBit(*this, index, false);
    selection.Deselect(RecordOf(*this, index));
    return;
  }
  SetSelectedCount(index, 0);
  const auto [first, end] = Children(*this, index);
  for (int32_t child = first; child < end; ++child) Down->DeselectNode(child, selection);
}

void TTreeLevel::ToggleNodeSelection(int32_t index, TRecordSelection& selection, int32_t flags) {
  bool select = true;
  if ((flags & 2) != 0) {
    const bool full = Down == nullptr ? LeafBit(*this, index) : SelectedCount(index) >= LeafCount(*this, index);
    select = !full;
  } else if ((flags & 4) != 0) {
    select = false;
  }
  if (select)
    SelectNode(index, selection);
  else
    DeselectNode(index, selection);
}

int32_t TTreeLevel::SelectNodesInRect(int32_t index, const TFloatRect& rect, TRecordSelection& selection,
                                      int32_t flags) {
  if (index < 0 || index >= LevelNodesCount) return 0;
  const TFloatRect node = NodeRect(index);
  if (Down != nullptr) {
    if (!NodesTransformed && !Overlaps(rect, node)) return 0;
    int32_t hits = 0;
    const auto [first, end] = Children(*this, index);
    for (int32_t child = first; child < end; ++child) hits += Down->SelectNodesInRect(child, rect, selection, flags);
    if (ChildrenHidden && hits > 0) ToggleNodeSelection(index, selection, flags);
    return hits;
  }
  bool hit = false;
  if (NodesTransformed) {
    const TFloatPoint centre = TransformPoint(index, (node.Left + node.Right) / 2, (node.Top + node.Bottom) / 2);
    hit = centre.X > rect.Left && centre.X < rect.Right && centre.Y > rect.Top && centre.Y < rect.Bottom;
  } else {
    hit = RectMatches({rect.Left, rect.Top, rect.Right, rect.Bottom}, {node.Left, node.Top, node.Right, node.Bottom},
                      rmQuarterOverlap);
  }
  if (!hit) return 0;
  ToggleNodeSelection(index, selection, flags);
  return 1;
}

void TTreeLevel::SnapToNodeEdges(int32_t index, TFloatRect& snapped, TFloatRect& best, const TFloatRect& dragged,
                                 bool attributeFlag, bool skipLast) {
  if (Down == nullptr || index < 0 || index >= LevelNodesCount) return;
  const bool flagDown = attributeFlag || DivisionAttribute != nullptr;
  const TFloatRect node = NodeRect(index);
  const bool descend = NodesTransformed || skipLast || Overlaps(node, dragged);
  if (descend && Down->Down != nullptr && Down->DivideMethod != divSquarify) {
    auto [first, end] = Children(*this, index);
    if (skipLast) --end;
    for (int32_t child = first; child < end; ++child)
      Down->SnapToNodeEdges(child, snapped, best, dragged, flagDown, skipLast);
  }
  if (NodesTransformed) return;
  const bool preferred =
      DivideMethod == divMatrixSingleVar || (DivideMethod == divTraditional && DivisionAttribute != nullptr && !attributeFlag);
  const auto score = [&](float e) { return preferred ? e - 300 : static_cast<float>(Depth) * 25 + e; };
  const auto near = [&](float e, float& bestSide, float& snappedSide, float edge) {
    if (std::abs(e) <= 20 && score(e) < bestSide) {
      bestSide = score(e);
      snappedSide = edge;
    }
  };
  const auto far = [&](float e, float& bestSide, float& snappedSide, float edge) {
    const double distance = skipLast ? e : std::abs(e);
    const double limit = skipLast ? 2147483648.0 : 20;
    if (distance >= 0 && distance <= limit && score(e) < bestSide) {
      bestSide = score(e);
      snappedSide = edge - 1;
    }
  };
  if (!skipLast) {
    near(dragged.Left - node.Left, best.Left, snapped.Left, node.Left);
    near(dragged.Top - node.Top, best.Top, snapped.Top, node.Top);
  }
  far(dragged.Right - node.Right, best.Right, snapped.Right, node.Right);
  far(dragged.Bottom - node.Bottom, best.Bottom, snapped.Bottom, node.Bottom);
}

}  // namespace DudizezAzevoz
