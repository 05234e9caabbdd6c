// The geometry a tree level prepares before the layout: the smallest size of every node that fixed
// node sizes, fixed margins and matrix levels allow, the column and row counts of matrix levels, and
// the value extents that norm lines and the view's minimum and maximum expressions give value axes.

#include "model/UDependencyCallback.h"
#include "service/UProgressIndicator.h"
#include "ukiv/UKiv.h"
#include "views/UOverlay.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelOverlays.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Loops over nodes test for cancellation once per this many nodes, not per node.
constexpr int32_t CancelCheckInterval = 4096;

// The total one axis's two margins add around content of the given extent.
float MarginTotal(TMarginSizeType firstType, float first, TMarginSizeType secondType, float second, float extent) {
  // The percentages are shares of the total including the margins, not of the content, so the
  // total is (absolute + extent) / share. Content of 85 with an absolute margin of 5 and a
  // relative one of 10 gives 90 / 0.9 = 100, and so margins of 15. Margins of other types add
  // nothing.
  float percent = 0;
  float absolute = 0;
  for (const auto& [type, value] : {std::pair{firstType, first}, std::pair{secondType, second}}) {
    if (type == stRelativeToCushion) percent += value;
    if (type == stAbsolute) absolute += value;
  }
  const float share = 1 - percent / 100;
  // Exactly 100 percent would divide by zero. Above 100 percent the share is negative, and for
  // sizes that are not negative the clamp in the next step turns the result into 0.
  if (share == 0) return 0;
  return std::max((absolute + extent) / share - extent, 0.0f);
}

// Levels whose nodes are laid out freely in their parents, so that their sizes set no minimum.
bool LaysOutFreely(const TTreeLevel& level) {
  // Without a division attribute the divide method is ignored and the level does not count as
  // free.
  return level.DivisionAttribute != nullptr && (level.DivideMethod == divSquarify || level.DivideMethod == divStrip ||
                                                level.DivideMethod == divMergeAllNodes);
}

// Divide methods whose children follow each other along the node's direction.
bool ChainsChildren(TDivideMethod method) {
  return method == divTraditional || method == divWaterfall || method == divBar || method == divPie;
}

// The column and row counts of a matrix of count cells of width cellWidth in availableWidth; the
// horizontal margins of level count against the width. A cell narrower than one pixel gives one
// column, where counting whole cells per pixel would divide by zero.
std::pair<int32_t, int32_t> MatrixShape(const TTreeLevel& level, int32_t count, float cellWidth, float cellHeight,
                                        float availableWidth) {
  int32_t columns = 0;
  const double wholeCell = std::trunc(cellWidth);
  if (cellWidth > 0 && wholeCell >= 1) {
    // Columns are added one at a time because the margins can depend on the width already taken.
    // Ten cells 30 wide in a width of 100 without margins stop at 3 columns, as 4 is more than 100
    // / 30. The margins are those of the columns accepted so far, without the candidate.
    while (columns < count) {
      const float width = static_cast<float>(columns) * cellWidth;
      const double room = std::ceil(availableWidth - level.ChildrenMarginsTotal(width, cellHeight).Horizontal);
      if (columns + 1 > room / wholeCell) break;
      ++columns;
    }
  }
  // At least one column keeps the division for the rows defined. Ten cells in 3 columns start at 3
  // rows and are raised to 4. Four cells in 3 columns get 2 rows, after which the shrink finds
  // that 2 columns still hold them all.
  columns = std::max(1, std::min(count, columns));
  int32_t rows = std::max(1, count / columns);
  while (rows * columns < count) ++rows;
  // No cells end at 0 columns, the automatic shape; with cells the shrink stops at one column.
  while ((columns - 1) * rows >= count) --columns;
  return {columns, rows};
}

template <class T>
void Fill(TMemoryMappedFileArray<T>& array, uint64_t length, T value) {
  array.SetLength(length);
  std::fill(array.WritableData(), array.WritableData() + length, value);
}

bool HasExtents(const TTreeLevel& level) {
  // A level without nodes has no extents by this test, and arrays shorter than the node count are
  // refused, so callers can index both arrays by any node of the level.
  const auto nodes = static_cast<uint64_t>(std::max(level.LevelNodesCount, 0));
  return nodes > 0 && level.NMinExtent.size() >= nodes && level.NMaxExtent.size() >= nodes;
}

}  // namespace

TTreeLevel::TMarginTotals TTreeLevel::ChildrenMarginsTotal(float width, float height) const {
  return {MarginTotal(ChildrenMarginLeftSizeType, ChildrenMarginLeft, ChildrenMarginRightSizeType, ChildrenMarginRight,
                      width),
          MarginTotal(ChildrenMarginTopSizeType, ChildrenMarginTop, ChildrenMarginBottomSizeType, ChildrenMarginDown,
                      height)};
}

// Measures the subtree bottom-up: children are measured first, their sizes are combined by the
// divide method, and this node's own minimum sizes and margins are applied last. The results go to
// width and height and, where the arrays cover the node, to NFixedWidth and NFixedHeight. Nodes of
// the bottom level return early and store nothing there.
void TTreeLevel::MatrixDimensions(int32_t index, float& width, float& height, float availableWidth,
                                  float availableHeight, bool honourNodeWidth, bool honourNodeHeight) {
  if (Down == nullptr) {
    width = static_cast<float>(WidthOfNode);
    height = static_cast<float>(HeightOfNode);
    return;
  }
  width = 0;
  height = 0;
  TTreeLevel& down = *Down;
  const int32_t count = Covers(NChildCount, index) ? std::max(NChildCount[static_cast<uint64_t>(index)], 0) : 0;
  const int32_t first = Covers(NFirstChild, index) ? NFirstChild[static_cast<uint64_t>(index)] : 0;
  if (Up != nullptr && LaysOutFreely(down)) {
    // Children laid out freely set no minimum; only this level's own settings below do.
  } else if (down.DivideMethod == divMatrixSingleVar) {
    float cellWidth = 0;
    float cellHeight = 0;
    for (int32_t c = 0; c < count; ++c) {
      float childWidth = 0;
      float childHeight = 0;
      down.MatrixDimensions(first + c, childWidth, childHeight, availableWidth, availableHeight, honourNodeWidth,
                            honourNodeHeight);
      cellWidth = std::max(cellWidth, childWidth);
      cellHeight = std::max(cellHeight, childHeight);
    }
    std::tie(down.MatrixColumns, down.MatrixRows) = MatrixShape(*this, count, cellWidth, cellHeight, availableWidth);
    width = static_cast<float>(down.MatrixColumns) * cellWidth;
    height = static_cast<float>(down.MatrixRows) * cellHeight;
  } else if (count > 0) {
    const TDirection direction =
        Covers(NDirection, index) ? NDirection[static_cast<uint64_t>(index)] : TDirection(dirY);
    // Along the node's direction the children of a chaining method add up, and across it the
    // largest one counts. With other methods both axes take the largest. A node without a stored
    // direction is treated as running along y.
    const bool widthsAdd = ChainsChildren(DivideMethod) && direction == dirX;
    const bool heightsAdd = ChainsChildren(DivideMethod) && direction == dirY;
    const TMarginTotals margins = ChildrenMarginsTotal(availableWidth, availableHeight);
    float childAvailableWidth = availableWidth - margins.Horizontal;
    float childAvailableHeight = availableHeight - margins.Vertical;
    // Chained children share the room left after the margins evenly: 200 with margins of 20 leaves
    // 60 for each of three children. The division is defined because this branch needs a count
    // above 0.
    if (widthsAdd) childAvailableWidth /= static_cast<float>(count);
    if (heightsAdd) childAvailableHeight /= static_cast<float>(count);
    // A fixed node size is passed down an axis only while both margins on that axis are fixed too.
    // Once one level fails this, the levels below it ignore their node sizes on that axis.
    const bool honourChildWidth = honourNodeWidth && ChildrenMarginLeftFixed && ChildrenMarginRightFixed;
    const bool honourChildHeight = honourNodeHeight && ChildrenMarginTopFixed && ChildrenMarginDownFixed;
    for (int32_t c = 0; c < count; ++c) {
      float childWidth = 0;
      float childHeight = 0;
      down.MatrixDimensions(first + c, childWidth, childHeight, childAvailableWidth, childAvailableHeight,
                            honourChildWidth, honourChildHeight);
      width = widthsAdd ? width + childWidth : std::max(width, childWidth);
      height = heightsAdd ? height + childHeight : std::max(height, childHeight);
    }
  } else {
    // A node without children still reserves what a chain of nodes below it would need. The walk
    // goes from the bottom level up to the one below this. A bottom width of 40 under a level of
    // width 30 with absolute margins of 5 on each side gives 40, then 50.
    for (TTreeLevel* level = Bottom; level != nullptr && level != this; level = level->Up) {
      width = std::max(width, static_cast<float>(level->WidthOfNode));
      height = std::max(height, static_cast<float>(level->HeightOfNode));
      const TMarginTotals margins = level->ChildrenMarginsTotal(width, height);
      width += margins.Horizontal;
      height += margins.Vertical;
    }
  }

  // The automatic sizes per value include the margins, so these are taken off before comparing
  // with the content and added again at the end. With absolute margins of 20 in total, an
  // automatic width of 100 asks for content of 80 and ends at 100. WidthOfNode and HeightOfNode
  // are compared with the content as they are.
  const TMarginTotals inner = ChildrenMarginsTotal(width, height);
  const TValueIndex value = Covers(NValueIndex, index) ? NValueIndex[static_cast<uint64_t>(index)] : UnknownValueIndex;
  if (AutoWidth) width = std::max(width, ValueOrFallback(AutoWidthPerValue, value, 0.0f) - inner.Horizontal);
  if (honourNodeWidth) width = std::max(width, static_cast<float>(WidthOfNode));
  if (AutoHeight) height = std::max(height, ValueOrFallback(AutoHeightPerValue, value, 0.0f) - inner.Vertical);
  if (honourNodeHeight) height = std::max(height, static_cast<float>(HeightOfNode));

  // The margins are computed again because relative ones grow with the content, which the minimums
  // may just have enlarged.
  const TMarginTotals outer = ChildrenMarginsTotal(width, height);
  width += outer.Horizontal;
  height += outer.Vertical;
  if (Covers(NFixedWidth, index)) NFixedWidth.WritableData()[index] = width;
  if (Covers(NFixedHeight, index)) NFixedHeight.WritableData()[index] = height;
}

// An expression replaces the bound outright, while a stored extent can only lower it. The
// expression belongs to the child level but is evaluated at this node. Without a child level the
// bound stays as it came in.
void TTreeLevel::AdjustMin(int32_t index, double& bound, const TDependencyCallback& callback) {
  if (ViewSettings != nullptr && ViewSettings->UserSizeUseMinExpression) {
    if (Down != nullptr) bound = EvaluateNodeNumber(index, Down->UserSizeMinExpressionObj.get(), &callback);
  } else if (Covers(NMinExtent, index)) {
    bound = std::min(bound, static_cast<double>(NMinExtent[static_cast<uint64_t>(index)]));
  }
}

// Mirrors AdjustMin: the expression replaces the bound, and a stored extent can only raise it.
void TTreeLevel::AdjustMax(int32_t index, double& bound, const TDependencyCallback& callback) {
  if (ViewSettings != nullptr && ViewSettings->UserSizeUseMaxExpression) {
    if (Down != nullptr) bound = EvaluateNodeNumber(index, Down->UserSizeMaxExpressionObj.get(), &callback);
  } else if (Covers(NMaxExtent, index)) {
    bound = std::max(bound, static_cast<double>(NMaxExtent[static_cast<uint64_t>(index)]));
  }
}

// The order matters. Passing extents down before up gives a parent the range of all its children
// without leaking one child's range to its siblings. With maxima of 50 and 20 on two children and
// 0 on the parent, the result is 50, 20 and 50; the reverse order would raise the second child to
// 50 as well.
void TTreeLevel::UpdateExtents(TExtentRenderer& renderer, bool keep, const TDependencyCallback& callback) {
  InitExtents(keep);
  GatherNormLineExtents(renderer, callback);
  PropagateExtentsDown();
  PropagateExtentsUp();
}

void TTreeLevel::InitExtents(bool keep) {
  if (Down == nullptr) return;
  Down->InitExtents(keep);
  // Without keep the arrays shrink to length 0, which the propagation steps read as having no
  // extents.
  const auto nodes = static_cast<uint64_t>(keep ? std::max(LevelNodesCount, 0) : 0);
  Fill(NMinExtent, nodes, 0.0f);
  Fill(NMaxExtent, nodes, 0.0f);
}

void TTreeLevel::GatherNormLineExtents(TExtentRenderer& renderer, const TDependencyCallback& callback) {
  if (Down == nullptr) return;
  std::vector<TOverlay*> lines;
  for (const auto& overlay : Overlays)
    if (overlay->Visibility == vbAlways && renderer.IsNormLine(*overlay)) lines.push_back(overlay.get());
  if (!lines.empty()) {
    const auto nodes = static_cast<uint64_t>(std::max(LevelNodesCount, 0));
    NMinExtent.SetLength(nodes);
    NMaxExtent.SetLength(nodes);
    const bool startAtZero = Up == nullptr || Up->NMinExtent.empty();
    for (int32_t j = 0; j < LevelNodesCount; ++j) {
      if (j % CancelCheckInterval == 0) CheckCanceled();
      if (startAtZero) {
        NMinExtent.WritableData()[j] = 0;
        NMaxExtent.WritableData()[j] = 0;
      }
      for (TOverlay* line : lines) {
        TKiv* visibility = line->VisibilityExpressionObj.get();
        if (!VisibleByExpression(*this, j, visibility, callback)) continue;
        TNodeExtent extent;
        // A line can report its range for a node of another level, so the result is checked
        // against the arrays of the level it names, not against those of this level.
        if (!renderer.NormLineExtent(*this, j, *line, callback, extent) || extent.Level == nullptr ||
            !Covers(extent.Level->NMinExtent, extent.Node) || !Covers(extent.Level->NMaxExtent, extent.Node))
          continue;
        float& low = extent.Level->NMinExtent.WritableData()[extent.Node];
        float& high = extent.Level->NMaxExtent.WritableData()[extent.Node];
        low = std::min(low, extent.Min);
        high = std::max(high, extent.Max);
      }
    }
  }
  // Point buffers are cleared for every norm line of the level, including those left out of the
  // measuring because of their visibility.
  for (const auto& overlay : Overlays)
    if (renderer.IsNormLine(*overlay)) renderer.ClearPointBuffer(*overlay);
  Down->GatherNormLineExtents(renderer, callback);
}

void TTreeLevel::PropagateExtentsDown() {
  // Going from top to bottom lets each level read a parent range that its own ancestors have
  // already widened. A level without extents breaks the chain on both of its sides.
  for (TTreeLevel* level = this; level != nullptr; level = level->Down) {
    if (level->Up == nullptr || !HasExtents(*level->Up) || !HasExtents(*level)) continue;
    const TTreeLevel& up = *level->Up;
    float* low = level->NMinExtent.WritableData();
    float* high = level->NMaxExtent.WritableData();
    for (int32_t i = 0; i < level->LevelNodesCount; ++i) {
      const int32_t p = Covers(level->NParent, i) ? level->NParent[static_cast<uint64_t>(i)] : -1;
      if (!Covers(up.NMinExtent, p) || !Covers(up.NMaxExtent, p)) continue;
      low[i] = std::min(low[i], up.NMinExtent[static_cast<uint64_t>(p)]);
      high[i] = std::max(high[i], up.NMaxExtent[static_cast<uint64_t>(p)]);
    }
  }
}

void TTreeLevel::PropagateExtentsUp() {
  if (Down == nullptr) return;
  // The child level must be complete before it is read here, so that ranges from deeper levels
  // arrive as well.
  Down->PropagateExtentsUp();
  if (!HasExtents(*Down) || !HasExtents(*this)) return;
  const TTreeLevel& down = *Down;
  float* low = NMinExtent.WritableData();
  float* high = NMaxExtent.WritableData();
  for (int32_t i = 0; i < down.LevelNodesCount; ++i) {
    const int32_t p = Covers(down.NParent, i) ? down.NParent[static_cast<uint64_t>(i)] : -1;
    if (!Covers(NMinExtent, p) || !Covers(NMaxExtent, p)) continue;
    low[p] = std::min(low[p], down.NMinExtent[static_cast<uint64_t>(i)]);
    high[p] = std::max(high[p], down.NMaxExtent[static_cast<uint64_t>(i)]);
  }
}

}  // namespace DudizezAzevoz
