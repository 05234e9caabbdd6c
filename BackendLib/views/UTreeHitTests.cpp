/*
 * Finds what lies under a point or a rectangle in the level tree and turns it into a node hit, a
 * selection change, a snapped edge or an overlay hit. Searches start at one node and recurse
 * through Down, while the overlay search can climb through Up instead. Selection is kept in two
 * forms here, a bit per node in SelectedLeaves on the bottom level and a leaf count per node in
 * NSelectedCount above it, and both have to move together with the caller's TRecordSelection.
 * Overlay candidates compete by area, and the norm lines collected for one search are shared
 * across its whole recursion.
 */
#include "views/UTreeLevel.h"

#include "UAssert.h"
#include "gr32/UGeometry.h"
#include "gr32/USoftwareRenderer.h"
#include "tables/URecordSelection.h"
#include "views/UTree.h"
#include "views/UOverlayIndex.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UTreeLevelOverlays.h"
#include "views/UTreeScaleTicks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Left and top inclusive, right and bottom exclusive.
bool Contains(const TFloatRect& r, float x, float y) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

bool Overlaps(const TFloatRect& a, const TFloatRect& b) {
  return RectMatches({a.Left, a.Top, a.Right, a.Bottom}, {b.Left, b.Top, b.Right, b.Bottom}, rmIntersects);
}

// Gives a half-open range of indices into the level below: first child 4 with count 3 yields {4,
// 7}. A node the arrays don't cover yields {0, 0}, so the callers' loops run zero times.
std::pair<int32_t, int32_t> Children(const TTreeLevel& level, int32_t index) {
  if (!Covers(level.NFirstChild, index) || !Covers(level.NChildCount, index)) return {0, 0};
  const int32_t first = level.NFirstChild[static_cast<uint64_t>(index)];
  return {first, first + level.NChildCount[static_cast<uint64_t>(index)]};
}

// A node without a stored leaf count reads as 0, which ToggleNodeSelection then treats as fully
// selected.
int32_t LeafCount(const TTreeLevel& level, int32_t index) {
  return Covers(level.NLeafCount, index) ? level.NLeafCount[static_cast<uint64_t>(index)] : 0;
}

// The bit of a records-level node, sized to the level on first use.
void SetLeafBit(TTreeLevel& level, int32_t index, bool value) {
  if (level.SelectedLeaves.PositiveSize() < level.LevelNodesCount) level.SelectedLeaves.SetSize(level.LevelNodesCount, 0);
  if (index >= 0 && index < level.SelectedLeaves.PositiveSize()) level.SelectedLeaves.SetBit(index, value);
}
// Reads without sizing the array, so a level on which nothing has been selected yet answers false
// for its nodes.
bool LeafBit(const TTreeLevel& level, int32_t index) {
  return index >= 0 && index < level.SelectedLeaves.PositiveSize() && level.SelectedLeaves[index];
}

int32_t RecordOf(const TTreeLevel& level, int32_t index) {
  return Covers(level.NRecord, index) ? level.NRecord[static_cast<uint64_t>(index)].Index : -1;
}

}  // namespace

// Returns the deepest node under the point, or an empty hit when the point misses this node. A
// node whose children all miss answers for itself, and the margin part of the hit is worked out
// for that node alone.
TNodeHit TTreeLevel::NodeAtPoint(int32_t index, float x, float y) {
  if (index < 0 || index >= LevelNodesCount) return {};
  const TFloatRect rect = NodeRect(index);
  const bool hasInner = Covers(NInnerRect, index);
  const TFloatRect inner = hasInner ? NInnerRect[static_cast<uint64_t>(index)] : rect;
  // In the margins p keeps the incoming coordinates, because the test below then skips
  // InverseTransformPoint; elsewhere p becomes the mapped point that the children and the margin
  // tests use.
  TFloatPoint p{x, y};
  // The margins belong to this node and lie outside the children's transformation.
  const bool inMargins = Down != nullptr && Contains(rect, x, y) && !Contains(inner, x, y);
  // The order inside the condition matters: InverseTransformPoint has to fill p before Contains
  // reads it.
  if (!inMargins && (!InverseTransformPoint(index, x, y, p) || !Contains(rect, p.X, p.Y))) return {};
  if (Down == nullptr) return {TTreeMapNode(this, index), hnChildCoordinates, vnChildCoordinates};
  const auto [first, end] = Children(*this, index);
  // Children are tried from last to first, so where two overlap the one with the higher index
  // wins. ChildAtPoint goes the other way.
  for (int32_t child = end - 1; child >= first; --child) {
    const TNodeHit hit = Down->NodeAtPoint(child, p.X, p.Y);
    if (!hit.Node.IsNull()) return hit;
  }
  TNodeHit hit{TTreeMapNode(this, index), hnChildCoordinates, vnChildCoordinates};
  // Inside the inner rectangle but on no child, for instance in a gap between children, the hit
  // keeps its child-coordinate values on both axes.
  if (Contains(inner, p.X, p.Y)) return hit;
  // The fixed margin is tested before the dynamic one because a point in it also passes the wider
  // test against the inner rectangle. With rect.Left 0, a left margin of 10 and inner.Left 30, x =
  // 5 is fixed, x = 20 is dynamic and x = 50 stays in child coordinates. The two axes are decided
  // separately, so a corner reports a margin on both.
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

// Goes down a single level, unlike NodeAtPoint: the result is a direct child, the node itself when
// it has nothing below it, or a null node when the point misses the node or falls between its
// children.
TTreeMapNode TTreeLevel::ChildAtPoint(int32_t index, float x, float y) {
  if (index < 0 || index >= LevelNodesCount) return {};
  TFloatPoint p{x, y};
  if (!InverseTransformPoint(index, x, y, p)) return {};
  // Both rectangle tests use whole coordinates, so 10.7 is tested as 10 and does not hit a node
  // that starts at 10.5.
  p = {std::trunc(p.X), std::trunc(p.Y)};
  if (!Contains(NodeRect(index), p.X, p.Y)) return {};
  if (Down == nullptr) return {this, index};
  // The leaf count decides whether the node is empty, with the child count standing in for it
  // where no leaf counts are held. An empty node is its own answer.
  const int32_t records = Covers(NLeafCount, index)    ? NLeafCount[static_cast<uint64_t>(index)]
                          : Covers(NChildCount, index) ? NChildCount[static_cast<uint64_t>(index)]
                                                       : 0;
  if (records == 0) return {this, index};
  const auto [first, end] = Children(*this, index);
  for (int32_t child = first; child < end; ++child)
    if (Contains(Down->NodeRect(child), p.X, p.Y)) return {Down, child};
  return {};
}

// Writes the full leaf count straight into each node on the way down instead of adding up from
// below. The counts of the ancestors of index are left as they are; UpdateSelectionCounts is what
// rebuilds those from a record selection.
void TTreeLevel::SelectNode(int32_t index, TRecordSelection& selection) {
  if (Down == nullptr) {
    // The bit and the record selection describe the same fact in two places, so they are changed
    // in one step.
    SetLeafBit(*this, index, true);
    selection.Select(RecordOf(*this, index));
    return;
  }
  SetSelectedCount(index, LeafCount(*this, index));
  const auto [first, end] = Children(*this, index);
  for (int32_t child = first; child < end; ++child) Down->SelectNode(child, selection);
}

// Mirror of SelectNode: the count drops to 0 whatever it was before, so a partly selected node
// needs no separate handling.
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

// Flag 2 toggles, flag 4 deselects, and anything else selects. Flag 2 is tested first, so flags of
// 6 toggle.
void TTreeLevel::ToggleNodeSelection(int32_t index, TRecordSelection& selection, int32_t flags) {
  bool select = true;
  if ((flags & 2) != 0) {
    // A partly selected node counts as not selected: with 3 of 5 leaves selected a toggle selects
    // all 5, and with 5 of 5 it clears them.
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

// Returns the number of bottom-level nodes hit, summed over the subtree, and applies the flags to
// each of them as it goes.
int32_t TTreeLevel::SelectNodesInRect(int32_t index, const TFloatRect& rect, TRecordSelection& selection,
                                      int32_t flags) {
  if (index < 0 || index >= LevelNodesCount) return 0;
  const TFloatRect node = NodeRect(index);
  if (Down != nullptr) {
    // A subtree can be skipped by its rectangle only while nodes are untransformed; otherwise
    // NodeRect and the dragged rectangle are not in the same coordinates, and the decision is left
    // to the leaves.
    if (!NodesTransformed && !Overlaps(rect, node)) return 0;
    int32_t hits = 0;
    const auto [first, end] = Children(*this, index);
    for (int32_t child = first; child < end; ++child) hits += Down->SelectNodesInRect(child, rect, selection, flags);
    // With its children hidden the node is selected as a whole once any leaf in it was hit. The
    // children's own toggles above don't write this node's count, so with flag 2 the choice still
    // rests on the count from before the call, and the result overrides what the leaves were just
    // set to.
    if (ChildrenHidden && hits > 0) ToggleNodeSelection(index, selection, flags);
    return hits;
  }
  bool hit = false;
  if (NodesTransformed) {
    // A transformed node is judged by its centre alone, which has to lie strictly inside the
    // rectangle; an untransformed one is judged by how much of it is overlapped.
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

// Looks for the node edge that suits each side of the dragged rectangle best. For each side, best
// holds the lowest score so far and snapped the edge that earned it, both carried through the
// recursion, so the caller has to start best above any score that should count. Comparisons are
// strict, and children go before their parent, so on a tie the edge found first stays.
void TTreeLevel::SnapToNodeEdges(int32_t index, TFloatRect& snapped, TFloatRect& best, const TFloatRect& dragged,
                                 bool attributeFlag, bool skipLast) {
  if (Down == nullptr || index < 0 || index >= LevelNodesCount) return;
  // Passed down as true from the first level that has a division attribute, which takes the
  // preference for divTraditional away from the levels below it.
  const bool flagDown = attributeFlag || DivisionAttribute != nullptr;
  const TFloatRect node = NodeRect(index);
  // Overlap with the dragged rectangle limits the descent only when node rectangles are comparable
  // with it and the distance is limited; with skipLast an edge far away can still be the one
  // wanted.
  const bool descend = NodesTransformed || skipLast || Overlaps(node, dragged);
  if (descend && Down->Down != nullptr && Down->DivideMethod != divSquarify) {
    auto [first, end] = Children(*this, index);
    // The last child is left out at each level, as skipLast is passed on. For a node without
    // children end falls below first and the loop doesn't run.
    if (skipLast) --end;
    for (int32_t child = first; child < end; ++child)
      Down->SnapToNodeEdges(child, snapped, best, dragged, flagDown, skipLast);
  }
  // The recursion has to come before this return: a transformed node offers no edges of its own,
  // but its descendants have been visited.
  if (NodesTransformed) return;
  const bool preferred =
      DivideMethod == divMatrixSingleVar || (DivideMethod == divTraditional && DivisionAttribute != nullptr && !attributeFlag);
  // The lower score wins. An edge 10 pixels away on a level with Depth 2 scores 2 * 25 + 10 = 60,
  // while the same distance on a preferred level scores -290 and beats it.
  const auto score = [&](float e) { return preferred ? e - 300 : static_cast<float>(Depth) * 25 + e; };
  const auto near = [&](float e, float& bestSide, float& snappedSide, float edge) {
    if (std::abs(e) <= 20 && score(e) < bestSide) {
      bestSide = score(e);
      snappedSide = edge;
    }
  };
  const auto far = [&](float e, float& bestSide, float& snappedSide, float edge) {
    // With skipLast the signed distance is used and practically unlimited, so only edges at or
    // before the dragged one qualify. For dragged.Right 500, a node ending at 320 is accepted and
    // one ending at 510 is not; without skipLast it is the reverse, as 510 lies within 20 pixels.
    const double distance = skipLast ? e : std::abs(e);
    const double limit = skipLast ? 2147483648.0 : 20;
    if (distance >= 0 && distance <= limit && score(e) < bestSide) {
      bestSide = score(e);
      // Right and bottom edges are exclusive, so a node that ends at 100 snaps the side to 99, its
      // last pixel.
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

namespace {

// Inclusive on all four sides, unlike Contains, so a point exactly on the right or bottom edge of
// an overlay still hits it.
bool Inside(const TFloatRect& r, TFloatPoint p) { return p.X >= r.Left && p.X <= r.Right && p.Y >= r.Top && p.Y <= r.Bottom; }
// Each extent is clamped before multiplying; two negative extents would otherwise give a positive
// area.
float AreaOf(const TFloatRect& r) { return std::max(0.0f, r.Width()) * std::max(0.0f, r.Height()); }
// All four sides round up, which shifts a box rather than widening it: 10.2 to 20.2 becomes 11 to
// 21.
TFloatRect RoundedUp(const TFloatRect& r) { return {std::ceil(r.Left), std::ceil(r.Top), std::ceil(r.Right), std::ceil(r.Bottom)}; }
TFloatRect FromRect(const TRect& r) {
  return {static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(r.Right), static_cast<float>(r.Bottom)};
}

}  // namespace

// The lines of the stack nodes a search collected, by norm line and stack node.
struct TNormLineHits {
  // Keyed by the overlay and its stack node rather than by the node searched, so siblings in one
  // stack share an entry. The keys are plain pointers, and the map is meant to live no longer than
  // one search.
  std::map<std::tuple<const TOverlay*, const TTreeLevel*, int32_t>, std::vector<TStackLine>> Lines;
};

namespace {

float DistanceToSegment(TFloatPoint p, TFloatPoint a, TFloatPoint b) {
  const float dx = b.X - a.X;
  const float dy = b.Y - a.Y;
  const float length = dx * dx + dy * dy;
  // Projects p onto the line and clamps to the segment's ends: for a (0, 0), b (10, 0) and p (15,
  // 0) the raw 1.5 becomes 1 and the distance is 5. A segment of zero length uses its start point
  // and avoids the division.
  const float t = length > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / length, 0.0f, 1.0f) : 0.0f;
  return std::hypot(p.X - (a.X + t * dx), p.Y - (a.Y + t * dy));
}

}  // namespace

// For testing a single overlay: it starts with no collected lines, so nothing is reused between
// calls.
bool TTreeLevel::OverlayHitAt(TRenderObject& renderer, int32_t index, TOverlay& overlay, TBitmap32Base* canvas,
                              TFloatPoint point, TFloatPoint transformed, const TDependencyCallback& callback,
                              float& area) {
  TNormLineHits normLines;
  return OverlayHitAt(renderer, index, overlay, canvas, point, transformed, callback, area, normLines);
}

// Tests one overlay according to its kind, and a kind not handled here is never hit. The area is
// meaningful only when the result is true. Rectangles are compared with the transformed point, the
// other kinds with the point as given.
bool TTreeLevel::OverlayHitAt(TRenderObject& renderer, int32_t index, TOverlay& overlay, TBitmap32Base* canvas,
                              TFloatPoint point, TFloatPoint transformed, const TDependencyCallback& callback,
                              float& area, TNormLineHits& normLines) {
  if (auto* scale = dynamic_cast<TOverlayScale*>(&overlay)) {
    const TTreeMapNode anchor = ScaleAnchorNode(*scale, Up != nullptr && Covers(NParent, index) ? NParent[static_cast<uint64_t>(index)] : -1);
    // A scale is hit where it shows, by the rule the scale drawing applies.
    if (!anchor.IsNull() && !VisibleAtAnchor(*scale, anchor, callback)) return false;
    // Scales are handled ahead of the general visibility test because they follow the rule of
    // their anchor node. The first entry box that contains the point decides, and its own area is
    // reported, not that of the whole scale.
    for (const TOverlayIndexValue& entry : scale->FIndex.Entries()) {
      const TFloatRect box = RoundedUp(TFloatRect{entry.Box.Left, entry.Box.Top, entry.Box.Right, entry.Box.Bottom});
      if (Inside(box, point)) {
        area = AreaOf(box);
        return true;
      }
    }
    return false;
  }
  if (!VisibleByExpression(*this, index, overlay.VisibilityExpressionObj.get(), callback)) return false;
  if (auto* rectangle = dynamic_cast<TOverlayRectangle*>(&overlay)) {
    const TFloatRect r = RoundedUp(OverlayAreaRect(index, *rectangle, callback));
    if (!Inside(r, transformed)) return false;
    area = AreaOf(r);
    return true;
  }
  if (auto* icon = dynamic_cast<TOverlayIcon*>(&overlay)) {
    TRect placement;
    if (!RenderIcon(renderer, index, canvas, *icon, callback, 0, &placement, true)) return false;
    const TFloatRect r = FromRect(placement);
    if (!Inside(r, point)) return false;
    area = AreaOf(r);
    return true;
  }
  if (auto* label = dynamic_cast<TOverlayLabel*>(&overlay)) {
    const TFloatRect outer = NodeRect(index);
    const TFloatRect inner = Down != nullptr && Covers(NInnerRect, index) ? NInnerRect[static_cast<uint64_t>(index)] : outer;
    // Laid out with the duplicate check on, not as a later drawing pass would: the built-in case that
    // sorts a bar chart by a click on its level's top margin needs it. Without the check the size header
    // drawn once over that margin, of the same area and searched first, takes the click instead.
    const TLabelResult result = LabelResultAt(renderer, index, *label, canvas, ChildrenMargins(index), outer, inner, 0, callback);
    const TFloatRect r = FromRect(result.Placement.Rect);
    // A label without lines is no target, even if its rectangle contains the point.
    if (result.Placement.Lines.empty() || !Inside(r, point)) return false;
    area = AreaOf(r);
    return true;
  }
  if (auto* norm = dynamic_cast<TOverlayNormLine*>(&overlay)) {
    const TStackNode stack = StackNodeOf(index, *norm);
    const auto key = std::make_tuple(static_cast<const TOverlay*>(norm), static_cast<const TTreeLevel*>(stack.Level),
                                     stack.Node);
    // Without this lookup each sibling of the stack would collect the same lines again. An empty
    // result is stored as well and is not collected a second time.
    auto found = normLines.Lines.find(key);
    if (found == normLines.Lines.end()) {
      // The drawing of the picture marked the stack nodes it drew; collecting needs them unmarked.
      TNormLineExtentRenderer().ClearPointBuffer(*norm);
      std::vector<TStackLine> lines;
      RenderStackedNormLine(&renderer, index, canvas, *norm, slmCollect, callback, &lines);
      found = normLines.Lines.emplace(key, std::move(lines)).first;
    }
    // How near the point must come to the line is this program's choice: 3 pixels beyond the line's
    // half width.
    const float reach = 3 + static_cast<float>(norm->LineToParentWidth) / 2;
    const TFloatRect node = stack.Level->NodeRect(stack.Node);
    for (const TStackLine& line : found->second) {
      for (const std::vector<TFloatPoint>& polyline : line.PointsUp) {
        // An empty polyline has no front() to read and no segment to measure.
        if (polyline.empty()) continue;
        bool hit = false;
        if (polyline.size() == 1) {
          // The short mark the drawing makes of a single point.
          const TFloatPoint p = polyline.front();
          TFloatPoint from = p;
          TFloatPoint to = p;
          // Tells along which axis the mark runs: X when the state is 1, otherwise Y. With
          // LevelsUp 0 it spans the whole stack node, and with other values it is 2 pixels long.
          const bool across = norm->FNormStateA == 1;
          if (norm->LevelsUp == 0) {
            (across ? from.X : from.Y) = across ? node.Left : node.Top;
            (across ? to.X : to.Y) = across ? node.Right : node.Bottom;
          } else {
            (across ? to.X : to.Y) += 2;
          }
          hit = DistanceToSegment(point, from, to) <= reach;
        } else {
          for (size_t i = 0; i + 1 < polyline.size() && !hit; ++i)
            hit = DistanceToSegment(point, polyline[i], polyline[i + 1]) <= reach;
        }
        if (hit) {
          // A line has no useful area, so it competes with a fixed value: an overlay of 20 by 20
          // pixels (400) is preferred to it, and one of 50 by 50 (2500) gives way.
          area = 1000;
          return true;
        }
      }
    }
    return false;
  }
  return false;
}

// Creates the collected-line store once, so that the whole recursion below shares it.
TOverlayHit TTreeLevel::FindOverlayAt(bool upward, TRenderObject& renderer, int32_t index, TBitmap32Base* canvas,
                                      float x, float y, bool allKinds, int32_t passFlags,
                                      const TDependencyCallback& callback, uint32_t visibilityMask) {
  TNormLineHits normLines;
  return FindOverlayAt(upward, renderer, index, canvas, x, y, allKinds, passFlags, callback, visibilityMask, normLines);
}

// Searches the relatives first, ancestors when upward and descendants otherwise, and then lets
// this node's overlays challenge what they found. An overlay replaces the result only with a
// strictly smaller area, so on a tie the one found earlier stays.
TOverlayHit TTreeLevel::FindOverlayAt(bool upward, TRenderObject& renderer, int32_t index, TBitmap32Base* canvas,
                                      float x, float y, bool allKinds, int32_t passFlags,
                                      const TDependencyCallback& callback, uint32_t visibilityMask,
                                      TNormLineHits& normLines) {
  TOverlayHit result;
  if (index < 0 || index >= LevelNodesCount) return result;
  if (upward) {
    if (Up != nullptr && Covers(NParent, index))
      result = Up->FindOverlayAt(true, renderer, NParent[static_cast<uint64_t>(index)], canvas, x, y, allKinds,
                                 passFlags, callback, visibilityMask, normLines);
  } else if (Down != nullptr) {
    const auto [first, end] = Children(*this, index);
    // The first child that yields a hit ends the loop, so later siblings are not compared with it;
    // this node's own overlays still are.
    for (int32_t child = first; child < end && result.Overlay == nullptr; ++child)
      result = Down->FindOverlayAt(false, renderer, child, canvas, x, y, allKinds, passFlags, callback, visibilityMask,
                                   normLines);
  }
  const TFloatPoint point{x, y};
  const TFloatPoint transformed = TransformPoint(index, x, y);
  int32_t position = -1;
  for (const auto& owned : Overlays) {
    TOverlay& overlay = *owned;
    // Counted ahead of the filters, so the position is the index within Overlays and not among the
    // overlays that were tested.
    ++position;
    // The visibility value serves as a bit number: an overlay with value 2 needs the mask bit
    // worth 4.
    if (((visibilityMask >> static_cast<int32_t>(overlay.Visibility)) & 1u) == 0 || overlay.ExportState == esExportOnly)
      continue;
    if (dynamic_cast<TOverlayLabel*>(&overlay) == nullptr && !allKinds) continue;
    // Flag 1 makes this a click pass, in which an overlay without a click action list is passed
    // over. It takes precedence over flag 2, and with neither flag set no overlay is accepted.
    const bool clickPass = (passFlags & 1) != 0;
    if (clickPass && overlay.OnClickActionList.UID.empty()) continue;
    if (!clickPass && (passFlags & 2) == 0) continue;
    float area = 0;
    if (!OverlayHitAt(renderer, index, overlay, canvas, point, transformed, callback, area, normLines)) continue;
    if (result.Overlay != nullptr && !(area > -1 && area < result.Area)) continue;
    // The hit records which pass found it, 1 for a click and 2 otherwise, and carries the action
    // list's UID for a click only.
    result = {&overlay, position, area, clickPass ? overlay.OnClickActionList.UID : TUID(), clickPass ? 1 : 2,
              TTreeMapNode(this, index)};
  }
  return result;
}

// Rebuilds bits and counts from a record selection. It clears the counts on its way down and adds
// up on its way back, so it has to start at the topmost level: counts above the starting level
// would not be cleared but would still be added to.
void TTreeLevel::UpdateSelectionCounts(const TLUBitArray& selected) {
  if (Down != nullptr) {
    NSelectedCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(static_cast<size_t>(LevelNodesCount), 0));
    Down->UpdateSelectionCounts(selected);
    return;
  }
  SelectedLeaves.SetSize(LevelNodesCount, 0);
  // Clears the bits of the previous selection, which the early return below relies on.
  SelectedLeaves.Fill(false);
  bool any = false;
  // Record numbers can be negative: with a negative size of 2 and a positive size of 5 the loop
  // covers -2 to 4. With nothing selected the zeroed counts are already right, and the pass over
  // the nodes is skipped.
  for (int32_t r = -selected.NegativeSize(); r < selected.PositiveSize() && !any; ++r) any = selected[r];
  if (!any) return;
  for (int32_t i = 0; i < LevelNodesCount; ++i) {
    const int32_t record = RecordOf(*this, i);
    // The range has to be checked before selected is indexed, as a node's record may lie outside
    // the array.
    if (record < -selected.NegativeSize() || record >= selected.PositiveSize() || !selected[record]) continue;
    SelectedLeaves.SetBit(i, true);
    if (Up != nullptr && Covers(NParent, i)) {
      const int32_t parent = NParent[static_cast<uint64_t>(i)];
      if (Covers(Up->NSelectedCount, parent)) ++Up->NSelectedCount.WritableData()[parent];
    }
  }
  // Each count above goes on to its parent once the level below is done.
  for (TTreeLevel* level = Up; level != nullptr && level->Up != nullptr; level = level->Up)
    for (int32_t i = 0; i < level->LevelNodesCount; ++i) {
      if (!Covers(level->NParent, i) || !Covers(level->NSelectedCount, i)) continue;
      const int32_t parent = level->NParent[static_cast<uint64_t>(i)];
      // Adds the finished count of a node to its parent: siblings with 2 and 3 selected leaves
      // make 5 there.
      if (Covers(level->Up->NSelectedCount, parent))
        level->Up->NSelectedCount.WritableData()[parent] += level->NSelectedCount[static_cast<uint64_t>(i)];
    }
}

TOverlay* TTreeLevel::AddOverlayToLevel(TTree& tree, lu::owning_ptr<TOverlay> overlay, TTreeLevel& level) {
  LU_ASSERT_MSG(overlay != nullptr && !overlay->FUID.empty() && level.FindOverlay(overlay->FUID) == nullptr,
                "A selection overlay needs a UID of its own.");
  // The level takes ownership, and overlay is empty after the move, so the expressions are created
  // through the stored pointer. The returned pointer is valid as long as the level keeps the
  // overlay.
  TOverlay* stored = level.AddOverlay(std::move(overlay));
  tree.CreateOverlayExpressions(stored);
  return stored;
}

// Gathers from this level down to the bottom, in level order, and leaves out lines that have
// StackLines set. The pointers remain owned by their levels.
std::vector<TOverlayNormLine*> TTreeLevel::CollectNormLineOverlays(TVisibility visibility) const {
  std::vector<TOverlayNormLine*> lines;
  for (const TTreeLevel* level = this; level != nullptr; level = level->Down)
    for (const auto& overlay : level->Overlays)
      if (auto* line = dynamic_cast<TOverlayNormLine*>(overlay.get());
          line != nullptr && !line->StackLines && line->Visibility == visibility)
        lines.push_back(line);
  return lines;
}

std::vector<TOverlayIcon*> TTreeLevel::CollectIconOverlays(TVisibility visibility) const {
  std::vector<TOverlayIcon*> icons;
  for (const TTreeLevel* level = this; level != nullptr; level = level->Down)
    for (const auto& overlay : level->Overlays)
      if (auto* icon = dynamic_cast<TOverlayIcon*>(overlay.get()); icon != nullptr && icon->Visibility == visibility)
        icons.push_back(icon);
  return icons;
}

}  // namespace DudizezAzevoz
