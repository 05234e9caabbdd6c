/*
 * Turns the edges of scale overlays into axis boxes on the picture, and those boxes into the
 * values an axis shows. ComputeScales walks down the tree: for each node with children it asks
 * ScaleEdgeX and ScaleEdgeY for a box and stores it in an overlay index of the level below, keyed
 * by the transform SetAxisTransform recorded or, for date axes, by the parent. ScaleMapping takes
 * one such placement, finds its anchor node and derives end points, origin and value range;
 * IsLinearScale judges whether the categories are evenly spaced. Node rectangles, margins and
 * transforms must be in place before ComputeScales runs.
 */
#include "views/UTreeLevel.h"

#include "UAssert.h"
#include "model/UKivContext.h"
#include "model/UModelReader.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UOverlayIndex.h"
#include "views/UOverlayScale.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Category date axes key their placements by parent, so that two parents never share an axis.
constexpr double CategoryAxisKey = 666;

bool HasIndex(const TTreeLevel& level, int32_t index) { return index >= 0 && index < level.LevelNodesCount; }

// The level levelsUp above level and the ancestor of index on it; the top level stops the climb.
std::pair<const TTreeLevel*, int32_t> ClimbLevels(const TTreeLevel& level, int32_t levelsUp, int32_t index) {
  const TTreeLevel* at = &level;
  // NParent is read before moving up because it belongs to the level being left. An index that
  // NParent does not cover also ends the climb, so the result can be lower than asked; the edge
  // methods test it with HasIndex.
  for (int32_t i = 0; i < levelsUp && at->Up != nullptr && Covers(at->NParent, index); ++i) {
    index = at->NParent[static_cast<uint64_t>(index)];
    at = at->Up;
  }
  return {at, index};
}

TSingleRect ToSingle(const TFloatRect& rect) { return {rect.Left, rect.Top, rect.Right, rect.Bottom}; }

bool IsValueAxisLayout(TDivideMethod method) {
  return method == divScatterplot || method == divWaterfall || method == divGanttChart;
}

// Scatter, waterfall and Gantt levels place their values themselves; the margins say nothing there.
bool IsReversedAxis(const TTreeLevel& level, bool alongX) {
  if (IsValueAxisLayout(level.DivideMethod)) return false;
  // Only the far margin being fixed reverses the axis; with both or neither fixed it runs the
  // normal way.
  if (alongX) return level.ChildrenMarginRightFixed && !level.ChildrenMarginLeftFixed;
  return level.ChildrenMarginTopFixed && !level.ChildrenMarginDownFixed;
}

// A bar level whose children are held on the axis by both fixed margins, or a level of shares.
bool IsPercentAxis(const TTreeLevel& level, bool alongX) {
  if (level.DivideMethod == divBar) {
    const bool bothFixed = alongX ? level.ChildrenMarginLeftFixed && level.ChildrenMarginRightFixed
                                  : level.ChildrenMarginTopFixed && level.ChildrenMarginDownFixed;
    if (bothFixed) return true;
  }
  // A bar level without both margins fixed still reaches this test, so normalized user sizes make
  // its axis a percentage too.
  return !IsValueAxisLayout(level.DivideMethod) && level.ViewSettings != nullptr &&
         level.ViewSettings->UserSizeNormalize;
}

TDirection FirstParentDirection(const TTreeLevel& level) {
  const TTreeLevel* up = level.Up;
  if (up == nullptr || !Covers(level.NParent, 0)) return dirX;
  // The parent of node 0 need not be node 0 of the level above, since that one may have no
  // children; hence the lookup through NParent.
  const int32_t parent = level.NParent[0];
  return Covers(up->NDirection, parent) ? up->NDirection[static_cast<uint64_t>(parent)] : TDirection(dirX);
}

double ChildValue(const TTreeLevel& children, int32_t index) {
  // Without a division every child gets 0, so first and last values are equal and a date axis is
  // refused by the caller.
  if (children.DivisionAttribute == nullptr || !Covers(children.NValueIndex, index)) return 0;
  return children.DivisionAttribute->NumericValue(children.NValueIndex[static_cast<uint64_t>(index)]);
}

// Both values are equal when they differ by at most a relative 1e-12 of the smaller one.
bool NearlyEqual(double a, double b) {
  // The absolute floor of 1e-12 rules while the smaller magnitude is below 1, which lets values
  // around 0 compare equal. For two values near 45000 the tolerance is 4.5e-8.
  return std::abs(a - b) <= std::max(1e-12, 1e-12 * std::min(std::abs(a), std::abs(b)));
}

// The expression context of the application the item's table belongs to; none outside one.
IKivContext* KivContextOf(const TTableItem& item) {
  TTable* table = item.Table();
  IModelReader* reader = table != nullptr ? table->ModelReader() : nullptr;
  return reader != nullptr ? &reader->KivContext() : nullptr;
}

// Fills the date-axis part of the mapping from the anchor's children; false when the axis cannot be
// shown: no value attribute, a text attribute other than a map, no dated child, or first and last
// categories of one value, which leave no scale to divide by.
bool MapCategoryDateAxis(TTreeLevel& level, TTreeLevel::TScaleMapping& mapping) {
  TTableItem* attribute = level.DivisionAttribute;
  if (attribute == nullptr) return false;
  // A map's categories are texts whose values are the numbers they hold, whatever its input is.
  if (attribute->DataType() == adtString) {
    IKivContext* context = KivContextOf(*attribute);
    if (context == nullptr || !context->IsValueMap(*attribute)) return false;
  }
  // Reads mapping.Anchor, so ScaleMapping has to set the anchor, and AlongX for the branches
  // below, before calling this.
  const TTreeLevel::TScaleValueRange range = level.ScaleValueRange(mapping);
  // A range with Children set also proves that the anchor's level exists and covers its child
  // arrays, which the lines below use unchecked.
  if (range.Children == nullptr || range.Last < range.First || range.VLast == range.VFirst) return false;
  const TTreeLevel& children = *range.Children;
  const TTreeLevel& anchorLevel = *mapping.Anchor.TreeLevel;
  const auto anchor = static_cast<uint64_t>(mapping.Anchor.Index);
  // Counts trailing empty categories too, unlike range.Last: P2 reaches the end of the whole axis,
  // while P0 stays at the start of the last dated category.
  const int32_t lastChild = anchorLevel.NFirstChild[anchor] + anchorLevel.NChildCount[anchor] - 1;
  const TFloatRect first = children.NodeRect(range.First);
  const TFloatRect last = children.NodeRect(range.Last);
  const TFloatRect end = children.NodeRect(lastChild);
  // Origin is where value 0 would lie. With first.Left 100, last.Left 300 and values 10 to 20, one
  // unit is 20 pixels and Origin is 100 - 10 * 200 / 10 = -100; value 20 then falls at -100 + 400
  // = 300.
  if (mapping.AlongX) {
    mapping.P1 = first.Left;
    mapping.P0 = last.Left;
    mapping.P2 = end.Right;
    mapping.Origin =
        mapping.P1 - range.VFirst * std::abs(mapping.P1 - mapping.P0) / (range.VLast - range.VFirst);
  } else {
    mapping.P0 = last.Top;
    mapping.P1 = first.Top;
    mapping.P2 = end.Bottom;
    mapping.Origin =
        mapping.P0 - range.VFirst * std::abs(mapping.P1 - mapping.P0) / (range.VLast - range.VFirst);
  }
  mapping.VFirst = range.VFirst;
  mapping.VLast = range.VLast;
  // Overrides what IsReversedAxis found from the margins: categories follow node order whichever
  // margin is fixed.
  mapping.Reversed = false;
  return true;
}

}  // namespace

// The index is a node of this level, and the edge's LevelsUp picks the ancestor whose rectangle is
// measured. With LevelsUp 1, vgLeftFixedMargin, a parent starting at 100 and a left margin of 40,
// the edge is 140. Dynamic lines read NInnerRect instead, so the layout must have filled it. A
// missing node or a grid line that is not vertical gives 0.
float TTreeLevel::ScaleEdgeX(const TScaleEdge& edge, int32_t index) const {
  const auto [level, node] = ClimbLevels(*this, edge.LevelsUp, index);
  if (!HasIndex(*level, node)) return 0;
  switch (edge.GridLine) {
    case vgLeft: return level->NodeRect(node).Left;
    case vgLeftFixedMargin: return level->NodeRect(node).Left + level->ChildrenMargins(node).Left;
    case vgLeftDynamicMargin: return level->NInnerRect[static_cast<uint64_t>(node)].Left;
    case vgRightDynamicMargin: return level->NInnerRect[static_cast<uint64_t>(node)].Right;
    case vgRightFixedMargin: return level->NodeRect(node).Right - level->ChildrenMargins(node).Right;
    case vgRight: return level->NodeRect(node).Right;
    default: return 0;
  }
}

// The vertical counterpart of ScaleEdgeX. Y grows downwards, so the top margin is added and the
// bottom one subtracted.
float TTreeLevel::ScaleEdgeY(const TScaleEdge& edge, int32_t index) const {
  const auto [level, node] = ClimbLevels(*this, edge.LevelsUp, index);
  if (!HasIndex(*level, node)) return 0;
  switch (edge.GridLine) {
    case hgTop: return level->NodeRect(node).Top;
    case hgTopFixedMargin: return level->NodeRect(node).Top + level->ChildrenMargins(node).Top;
    case hgTopDynamicMargin: return level->NInnerRect[static_cast<uint64_t>(node)].Top;
    case hgBottomDynamicMargin: return level->NInnerRect[static_cast<uint64_t>(node)].Bottom;
    case hgBottomFixedMargin: return level->NodeRect(node).Bottom - level->ChildrenMargins(node).Bottom;
    case hgBottom: return level->NodeRect(node).Bottom;
    default: return 0;
  }
}

void TTreeLevel::SetAxisTransform(int32_t index, double offset, double scale) {
  // Transforms are kept on the parent level, and only when the level below has a value axis to use
  // them.
  if (Down == nullptr || Down->AxisScaleOverlays[0] == nullptr || !HasIndex(*this, index)) return;
  if (NAxisTransform.empty()) NAxisTransform.assign(static_cast<size_t>(LevelNodesCount), TAxisTransform{});
  if (static_cast<size_t>(index) >= NAxisTransform.size()) return;
  TAxisTransform& entry = NAxisTransform[static_cast<size_t>(index)];
  // A zero scale carries no usable axis, so it may not replace an entry whose Offset is other than
  // -1: {250, 2} survives a later (0, 0). A nonzero scale overwrites whatever is there.
  if (scale == 0 && entry.Offset != -1) return;
  entry = {offset, scale};
}

// This level's nodes are the parents and the overlays belong to the level below, so a call on the
// top level covers the whole tree through the recursion at the end.
void TTreeLevel::ComputeScales() {
  if (Down == nullptr) return;
  TTreeLevel& down = *Down;
  // Placements are per picture: the previous picture's would merge with this one's.
  for (TOverlayScale* slot : down.AxisScaleOverlays)
    if (slot != nullptr) slot->FIndex.Clear();
  for (const auto& overlay : down.Overlays) {
    const auto* scale = dynamic_cast<const TOverlayScale*>(overlay.get());
    if (scale == nullptr || scale->Visibility != vbAlways) continue;
    // Slot 0 gathers the value axes and slot 1 the date axes, so several visible overlays of one
    // kind fill the same index.
    TOverlayScale* target = down.AxisScaleOverlays[scale->IsCategoryDateAxis ? 1 : 0];
    LU_ASSERT_MSG(target != nullptr, "Object is nullptr");
    for (int32_t j = 0; j < LevelNodesCount; ++j) {
      const auto node = static_cast<uint64_t>(j);
      // The edges are measured from the first child, so a parent without children has nothing to
      // start from and gets no axis.
      if (!Covers(NChildCount, j) || NChildCount[node] <= 0 || !Covers(NFirstChild, j)) continue;
      const int32_t child = NFirstChild[node];
      const TSingleRect rect{down.ScaleEdgeX(scale->ScaleLeftEdge, child), down.ScaleEdgeY(scale->ScaleTopEdge, child),
                             down.ScaleEdgeX(scale->ScaleRightEdge, child),
                             down.ScaleEdgeY(scale->ScaleBottomEdge, child)};
      const TSingleRect nodeRect = ToSingle(NodeRect(j));
      // A date axis of parent 3 gets the keys 669 and 666, which are identifiers and not
      // positions; ScaleMapping replaces Origin for it. A value axis is keyed by its offset and
      // scale, which ScaleMapping reads back as KeyA and KeyB. A node without a recorded transform
      // gets no value axis.
      if (scale->IsCategoryDateAxis)
        target->FIndex.QueryNear(rect, j + CategoryAxisKey, CategoryAxisKey, nodeRect, j, Depth);
      else if (node < NAxisTransform.size())
        target->FIndex.QueryNear(rect, NAxisTransform[node].Offset, NAxisTransform[node].Scale, nodeRect, j, Depth);
    }
  }
  down.ComputeScales();
}

TTreeMapNode TTreeLevel::ScaleAnchorNode(const TOverlayScale& scale, int32_t parentIndex) {
  // The edge that climbs furthest decides, since the anchor has to contain the whole axis.
  const int32_t levelsUp = std::max({scale.ScaleLeftEdge.LevelsUp, scale.ScaleRightEdge.LevelsUp,
                                     scale.ScaleTopEdge.LevelsUp, scale.ScaleBottomEdge.LevelsUp});
  TTreeLevel* level = Up;
  int32_t index = parentIndex;
  if (level == nullptr || !HasIndex(*level, index)) return {};
  // parentIndex is already one level up, so the climb starts at 1: LevelsUp 0 and 1 both give the
  // parent, 2 the grandparent. Unlike ClimbLevels, a climb that cannot finish gives a null node
  // rather than a lower one.
  for (int32_t i = 1; i < levelsUp; ++i) {
    if (level->Up == nullptr || !Covers(level->NParent, index)) return {};
    index = level->NParent[static_cast<uint64_t>(index)];
    level = level->Up;
    if (!HasIndex(*level, index)) return {};
  }
  return {level, index};
}

// Uses only the mapping's Anchor, which is why IsLinearScale can pass one with nothing else set.
// Callers must test for null Children and for Last below First before using the values.
TTreeLevel::TScaleValueRange TTreeLevel::ScaleValueRange(const TScaleMapping& mapping) {
  TScaleValueRange range;
  TTreeLevel* anchorLevel = mapping.Anchor.TreeLevel;
  const int32_t anchor = mapping.Anchor.Index;
  if (anchorLevel == nullptr || anchorLevel->Down == nullptr || !Covers(anchorLevel->NChildCount, anchor) ||
      !Covers(anchorLevel->NFirstChild, anchor))
    return range;
  TTreeLevel& children = *anchorLevel->Down;
  range.Children = &children;
  // Siblings are contiguous. First child 4 and count 5 give 4 to 8; if 7 and 8 are empty, Last
  // becomes 6. Empty categories at the start or in the middle stay in the range.
  range.First = anchorLevel->NFirstChild[static_cast<uint64_t>(anchor)];
  range.Last = range.First + anchorLevel->NChildCount[static_cast<uint64_t>(anchor)] - 1;
  // Trailing empty categories have no date of their own.
  while (range.Last >= range.First && (!Covers(children.NValueIndex, range.Last) ||
                                       children.NValueIndex[static_cast<uint64_t>(range.Last)] < 0))
    --range.Last;
  if (range.Last < range.First) return range;
  range.VFirst = ChildValue(children, range.First);
  range.VLast = ChildValue(children, range.Last);
  return range;
}

TTreeLevel::TScaleMapping TTreeLevel::ScaleMapping(const TOverlayScale& scale, const TOverlayIndexValue& entry) {
  // Transformed pictures draw no straight axes.
  if ((Bottom->TransformationMask & ~(1 << trIdentity)) != 0) return {};
  TScaleMapping mapping;
  // Each inequality flips the orientation once. Parents dividing along Y give a value axis along X
  // and a date axis along Y; a scatterplot turns either round.
  mapping.AlongX = ((FirstParentDirection(*this) == dirY) != scale.IsCategoryDateAxis) !=
                   (DivideMethod == divScatterplot);
  mapping.Anchor = ScaleAnchorNode(scale, entry.NodeIndex);
  if (mapping.Anchor.IsNull()) return {};
  mapping.Reversed = IsReversedAxis(*this, mapping.AlongX);
  mapping.AxisRect = entry.Box;
  // P0 starts at the right or top end and P1 at the left or bottom one. P2 differs from P0 only on
  // date axes, where MapCategoryDateAxis sets all three anew.
  mapping.P0 = mapping.P2 = mapping.AlongX ? entry.Box.Right : entry.Box.Top;
  mapping.P1 = mapping.AlongX ? entry.Box.Left : entry.Box.Bottom;
  if (!std::isfinite(entry.KeyA)) return {};
  double length = 0;
  if (scale.IsCategoryDateAxis) {
    if (!MapCategoryDateAxis(*this, mapping)) return {};
    length = std::abs(mapping.P1 - mapping.P0);
  } else if (IsPercentAxis(*this, mapping.AlongX)) {
    mapping.IsPercent = true;
    mapping.Origin = entry.KeyA;
    mapping.VFirst = 0;
    mapping.VLast = 100;
    length = std::abs(mapping.P1 - mapping.P0);
  } else {
    mapping.Origin = entry.KeyA;
    // KeyB is pixels per value and divides here; at 0 the two values keep their initial state.
    if (entry.KeyB != 0) {
      mapping.VFirst = (entry.KeyA - mapping.P1) / entry.KeyB;
      mapping.VLast = (entry.KeyA - mapping.P0) / entry.KeyB;
    }
    // Signed, unlike the two absolute lengths above, so F below is 1 for plain value axes and can
    // be -1 for percent and date axes.
    length = mapping.P1 - mapping.P0;
  }
  // An axis of no length is dropped here, before F divides by it.
  if (length == 0) return {};
  const double F = (mapping.P1 - mapping.P0) / length;
  LU_ASSERT_MSG(std::abs(F) - 1 < 0.001, "std::abs(F) - 1 < 0.001");
  mapping.VFirst *= F;
  mapping.VLast *= F;
  // Horizontal axes run rightwards unless reversed. A box from 0 to 200 with KeyA 0 and KeyB 2
  // arrives with P0 200, P1 0 and VLast -100; this step makes it P0 0, P1 200 and VLast 100. A
  // vertical axis goes through it only when reversed.
  if (mapping.Reversed != mapping.AlongX) {
    mapping.VFirst = -mapping.VFirst;
    mapping.VLast = -mapping.VLast;
    std::swap(mapping.P0, mapping.P1);
  }
  return mapping;
}

bool TTreeLevel::IsLinearScale(const TOverlayScale& scale, const TOverlayIndexValue& placement) {
  TScaleMapping anchorOnly;
  anchorOnly.Anchor = ScaleAnchorNode(scale, placement.NodeIndex);
  // Without an anchor there are no categories to compare, so the axis counts as linear.
  if (anchorOnly.Anchor.IsNull()) return true;
  const TScaleValueRange range = ScaleValueRange(anchorOnly);
  // A single category counts as linear too: its line from first to last would divide 0 by 0.
  if (range.Children == nullptr || range.Last <= range.First) return true;
  const double steps = range.Last - range.First;
  bool evenlySpaced = true;
  for (int32_t i = range.First; i <= range.Last && evenlySpaced; ++i) {
    // The value category i would have on a straight line from first to last. Values 10, 20, 40
    // give 10 + 30 * 1 / 2 = 25 for the middle one, which is not 20, so the loop ends as uneven.
    const double line = range.VFirst + (range.VLast - range.VFirst) * (i - range.First) / steps;
    evenlySpaced = NearlyEqual(ChildValue(*range.Children, i), line);
  }
  if (evenlySpaced) return true;
  // Bins that add every empty bin between the first and the last have one category per step, however
  // the bins' own values are spaced.
  if (!TViewLevel::AddEmptyNodes || AddOnlyEmptyNodesOfParent || AddOnlyEmptyNodesinView) return false;
  // Without a division or an application context the attribute cannot be recognised as bins, and
  // unevenly spaced values stay non-linear.
  IKivContext* context = DivisionAttribute != nullptr ? KivContextOf(*DivisionAttribute) : nullptr;
  return context != nullptr && context->IsBinAttribute(*DivisionAttribute);
}

}  // namespace DudizezAzevoz
