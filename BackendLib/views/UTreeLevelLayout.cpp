// The tile layout: every node's rectangle shrunk by its children margins (and, where margins are not
// fixed, by the density its children share with those of all parents), then divided among its
// children as slices, squarified or strip treemaps, a matrix or overlapping copies.

#include "UAssert.h"
#include "lu/enums.h"
#include "model/UDependencyCallback.h"
#include "service/UProgressIndicator.h"
#include "views/UTreeLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

namespace DudizezAzevoz {

namespace {

// The statistics of a level before any node of it is laid out.
constexpr double NoRatio = -2147483647.0;
// Lies below the 0 to 1 range of computed shares, so the std::max in GatherChildStats takes the
// first share it gets, even a 0.
constexpr double NoShare = -10.0;

// Unchecked access: a negative index turns into a huge unsigned one, so the index must be known to
// lie in the array. ValueAt is the variant for arrays that may not reach that far.
template <class T>
T At(const TMemoryMappedFileArray<T>& array, int32_t index) {
  return array[static_cast<uint64_t>(index)];
}

// Sizes and fixed sizes that were never computed read 0.
template <class T>
T ValueAt(const TMemoryMappedFileArray<T>& array, int32_t index) {
  return Covers(array, index) ? At(array, index) : T{};
}

// A node whose children sizes were never computed reads 0 here, which Slice takes as a request for
// equal lengths.
double ChildrenSize(const TTreeLevel& level, int32_t index) { return ValueAt(level.NChildrenRenderSize, index); }

void Store(TMemoryMappedFileArray<TFloatRect>& array, int32_t index, const TFloatRect& rect) {
  array.WritableData()[static_cast<uint64_t>(index)] = rect;
}

// An empty rectangle is not inverted, and neither is one with NaN edges, since comparisons with
// NaN are false. DivideNode therefore still divides both kinds.
bool IsInverted(const TFloatRect& rect) { return rect.Left > rect.Right || rect.Top > rect.Bottom; }

// With user sizes normalized, the densities are compared over the nodes of all parents instead of
// among siblings.
bool NormalizesUserSizes(const TTreeLevel& level) {
  return level.ViewSettings != nullptr && level.ViewSettings->UserSizeNormalize;
}

// The direction across r.
TDirection Across(TDirection r) {
  if (r == dirY) return dirX;
  if (r != dirX) enums::detail::ThrowInvalidEnumValue();
  return dirY;
}

// The extent of an area along r: its width for dirX, its height for dirY.
float SpanAlong(const TFloatRect& area, TDirection r) {
  if (r == dirX) return area.Width();
  if (r != dirY) enums::detail::ThrowInvalidEnumValue();
  return area.Height();
}

// The child at position i of a slice, for slices that are ranges of a sibling range.
struct TChildRange {
  // A Step of -1 walks a range backwards: First 11 and Step -1 give the children 11, 10, 9.
  int32_t First = 0;
  int32_t Step = 1;
  int32_t operator()(int32_t i) const { return First + Step * i; }
};

// Places count children, child(i) for i in order, one after another along r inside area.
template <class ChildAt>
void Slice(TTreeLevel& level, int32_t index, const TFloatRect& area, ChildAt child, int32_t count, double total,
           TDirection r) {
  // Returns before the direction is stored, so a node without children keeps the one it had.
  if (count == 0) return;
  // Records the direction really used. A squarified node comes here once per row, so the direction
  // of its last row remains; DivideSquarified has copied the old entry before that.
  level.NDirection.WritableData()[static_cast<uint64_t>(index)] = r;
  TTreeLevel& down = *level.Down;
  const bool horizontal = r == dirX;
  // A NaN total counts as a total: its children get NaN lengths rather than equal ones.
  const bool sized = total != 0 || std::isnan(total);
  const float span = SpanAlong(area, r);
  // Pixels per unit of size, or pixels per child without a total. A span of 300 and a total of 60
  // give 5, so a child of size 12 gets 60 pixels; with total 0 and three children each gets 100.
  const double unit = sized ? span / total : static_cast<double>(span) / count;
  // When the level fills its parent across the slice, a fixed across size acts as a minimum and
  // not as the exact size.
  const bool fillAcross = horizontal ? down.FillParentVert : down.FillParentHorz;
  const float areaFar = horizontal ? area.Bottom : area.Right;
  const float near = horizontal ? area.Top : area.Left;
  float position = horizontal ? area.Left : area.Top;
  // Declared outside the loop: a child without a fixed across size takes over the far edge that
  // the child before it used.
  float far = areaFar;
  TFloatRect* rects = down.NRect.WritableData();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t k = child(i);
    const float fixedWidth = ValueAt(down.NFixedWidth, k);
    const float fixedHeight = ValueAt(down.NFixedHeight, k);
    const float fixedAlong = horizontal ? fixedWidth : fixedHeight;
    const float fixedAcross = horizontal ? fixedHeight : fixedWidth;
    // A fixed size wins over the proportional one. The other children keep their share of the full
    // span, so fixed sizes can make the slice longer or shorter than the area.
    const auto length = static_cast<float>(fixedAlong != 0 ? fixedAlong : sized ? down.AbsRenderSize(k) * unit : unit);
    if (fixedAcross != 0) {
      far = near + fixedAcross;
      if (fillAcross) far = std::max(far, areaFar);
    }
    rects[k] = horizontal ? TFloatRect{position, area.Top, position + length, far}
                          : TFloatRect{area.Left, position, far, position + length};
    // The next child starts at exactly the float where this one ends, which leaves no gap or
    // overlap from rounding.
    position += length;
  }
}

// The quality of a squarify row: the aspect ratio of its children (at most 1, higher is better).
double RowQuality(double sum, double smallest, double largest, double p, double q) {
  // With p the across extent divided by the unit, and q = 1 / (first * p), square * q is the row's
  // thickness over the length of its first child. In a 6 by 4 area with total 24 and children 6,
  // 6, 4, p is 16 and q is 1/96: one child gives 36/96 = 0.375, two give 1.5 and so 0.667, three
  // give 2.667 and so 0.375.
  const double square = sum * sum;
  double quality = 0;
  if (smallest > 0) {
    quality = square * q;
  } else {
    // A row without any size has no aspect ratio; the return also keeps the division below from
    // dividing by zero.
    if (square == 0) return 1;
    // Taken when a child of the row has no positive size: the length of the largest child over the
    // thickness of the row.
    quality = largest * p / square;
  }
  return quality > 1 ? 1 / quality : quality;
}

// One squarify run over the children of a node: the area still free, the size still to place and
// the children still to process.
struct TSquarifyRun {
  // Shrinks from its far end with each closed row, while its near corner stays put.
  TFloatRect Area;
  // Goes down as children join a row, so between two rows it is the size that belongs to Area.
  double Total = 0;
  TDirection Direction = dirY;
  int32_t Next = 0;
  int32_t End = 0;
  // False for strips, whose rows then all keep the direction the run started with.
  bool Squarify = true;
};

// Takes the next row of children and lays it out: a closed row in the strip at the far end of the
// area along the row's direction, in reverse order; the last row in all that is left, in order.
void SquarifyRow(TTreeLevel& level, int32_t index, TSquarifyRun& run) {
  TTreeLevel& down = *level.Down;
  // Needs at least one child left, as the first one is read without a test; DivideSquarified's
  // loop condition ensures that.
  const int32_t rowStart = run.Next;
  const double first = down.AbsRenderSize(rowStart);
  // Chosen anew for each row: the strip is cut off the longer side of what is left, and a square
  // counts as dirY.
  if (run.Squarify) run.Direction = run.Area.Width() > run.Area.Height() ? dirX : dirY;
  const TDirection r = run.Direction;
  // Kept aside because join lowers run.Total, while the thickness of the row relates to the total
  // before the row began.
  const double rowTotal = run.Total;
  const float span = SpanAlong(run.Area, r);
  double unit = 0;
  double p = 0;
  double q = 0;
  // Without a positive total the unit stays 0, the quality test below is never reached and the
  // remaining children all end up in one row.
  if (run.Total > 0) {
    unit = span / run.Total;
    if (unit > 0) {
      p = SpanAlong(run.Area, Across(r)) / unit;
      q = first * p > 0 ? 1 / (first * p) : 0;
    }
  }
  double sum = 0;
  double smallest = std::numeric_limits<double>::infinity();
  double largest = -std::numeric_limits<double>::infinity();
  // Run.Total and run.Next move together with the row's own sums, so a child that has joined is
  // taken off the work left.
  auto join = [&](double size) {
    sum += size;
    smallest = std::min(smallest, size);
    largest = std::max(largest, size);
    run.Total -= size;
    ++run.Next;
  };
  // The first child joins untested. Each call thus uses up at least one child, which is what ends
  // the loop in DivideSquarified.
  join(first);
  while (run.Next < run.End) {
    const double size = down.AbsRenderSize(run.Next);
    // While the row's sum is 0 there is no quality to compare, so leading children of size 0 share
    // a row with the next one.
    if (sum != 0 && unit > 0) {
      const double before = RowQuality(sum, smallest, largest, p, q);
      const double after = RowQuality(sum + size, std::min(smallest, size), std::max(largest, size), p, q);
      // Strictly worse is needed to close the row; on a tie the child still joins. The child that
      // would spoil the row is not consumed and opens the next one.
      if (after < before) {
        // The row gets the part of the span that its size has in the total: in a 6 by 4 area with
        // total 24, a row of 6 and 6 becomes 6 * 12 / 24 = 3 thick.
        const auto thickness = static_cast<float>(span * sum / rowTotal);
        TFloatRect strip = run.Area;
        if (r == dirX) {
          strip.Left = run.Area.Right - thickness;
          // The remaining area ends on the very float where the strip begins, so the two meet
          // without a seam.
          run.Area.Right = strip.Left;
        } else {
          strip.Top = run.Area.Bottom - thickness;
          run.Area.Bottom = strip.Top;
        }
        // Next already points at the child that did not join, hence the - 1. With rowStart 10 and
        // Next 12 the children are placed as 11, 10.
        Slice(level, index, strip, TChildRange{run.Next - 1, -1}, run.Next - rowStart, sum, Across(r));
        return;
      }
    }
    join(size);
  }
  // No thickness is computed for the last row: it takes the whole rest, including what rounding
  // left over.
  Slice(level, index, run.Area, TChildRange{rowStart, 1}, run.Next - rowStart, sum, Across(r));
}

// Where margins are not fixed: the inner rectangle shrunk so that the children of all parents share
// one density, positive and negative nodes split to their own sides of the axis. Returns the origin
// and unit of the children's value axis.
struct TAxis {
  // The coordinate at which the children's values start: the line between the positive and
  // negative part, or the middle of the inner rectangle when no axis is split.
  double Origin = 0;
  // Pixels per unit of children size; it stays 0 when the children have no size or the level is a
  // scatterplot.
  double Unit = 0;
};

// The level's statistics over all parents (normalized sizes) or over the node's siblings; the share
// of the positive part, d, comes back.
double GatherStatistics(TTreeLevel& level, int32_t index, const TDependencyCallback& callback) {
  TTreeLevel& up = *level.Up;
  if (NormalizesUserSizes(level)) {
    // One pass over all parents serves the entire level. LayoutTree clears the flag, so the pass
    // runs again with the next layout.
    if (!level.NormalizedStatsReady) {
      for (int32_t p = 0; p < up.LevelNodesCount; ++p) up.GatherChildStats(p, callback);
      level.NormalizedStatsReady = true;
    }
    // The share is not needed in this mode, as AutoMargins then splits by the maximum values
    // instead.
    return 1;
  }
  // The maxima still hold those of the node handled before, possibly one with another parent, so
  // they start over for these siblings.
  level.MaxPositiveRatio = 0;
  level.MaxNegativeRatio = 0;
  level.MaxPositiveValue = 0;
  level.MaxNegativeValue = 0;
  up.GatherChildStats(At(level.NParent, index), callback);
  const double positive = up.PositiveShare;
  const double negative = up.NegativeShare;
  // Nothing to divide by, so the whole extent counts as positive.
  if (positive + negative == 0) return 1;
  const double d = positive / (positive + negative);
  if (d != 0 && d != 1) {
    // The negative part per positive part. Shares of 1 and 0.5 give d = 2/3 and h = 0.5, so a
    // positive maximum of 80 sets the negative one to 40. This makes the two maxima agree with the
    // split; with d at 0 or 1 there is only one side and nothing to match.
    const double h = (1 - d) / d;
    if (level.MaxPositiveValue > level.MaxNegativeValue) {
      level.MaxNegativeValue = level.MaxPositiveValue * h;
      level.MaxNegativeRatio = h * level.MaxPositiveRatio;
    } else {
      level.MaxPositiveValue = level.MaxNegativeValue / h;
      level.MaxPositiveRatio = level.MaxNegativeRatio / h;
    }
  }
  return d;
}

// Which sides of the inner rectangle stay where the margins put them.
struct TFixedSides {
  // AutoMargins starts these from the margin settings and the children's fixed sizes; SplitBySign
  // may then swap a pair.
  bool Top = false;
  bool Bottom = false;
  bool Left = false;
  bool Right = false;
};

// Splits one axis of the inner rectangle at the line between the positive and the negative part;
// near and far are the edges (top/bottom or left/right), nearFixed and farFixed their flags.
// Returns the split line.
double SplitBySign(float& near, float& far, bool& nearFixed, bool& farFixed, double positivePart, bool positive) {
  // Called with exactly one side fixed. Edges 0 and 100, the far side fixed and a positive part of
  // 70 put the line at 70: a positive node keeps 0 to 70 and grows up from the line, a negative
  // one keeps 70 to 100.
  const double line = farFixed ? near + positivePart : far - positivePart;
  if (positive) {
    (nearFixed ? near : far) = static_cast<float>(line);
  } else {
    (nearFixed ? far : near) = static_cast<float>(line);
    // A negative node rests on the line with its other edge, so the fixed and the free side trade
    // places for the shrinking that follows.
    std::swap(nearFixed, farFixed);
  }
  return line;
}

// Needs a level above and one below. The order matters: the split sets the edges and flags, the
// shrinking works on those, the unit is taken from the shrunken rectangle, and the clamp to the
// margins comes last.
TAxis AutoMargins(TTreeLevel& level, int32_t index, TFloatRect& inner, const TDependencyCallback& callback) {
  const TFloatRect rect = level.NodeRect(index);
  const bool normalize = NormalizesUserSizes(level);
  const double d = GatherStatistics(level, index, callback);
  const double ratio = level.MaxPositiveRatio > 0 ? level.MaxPositiveRatio : level.MaxNegativeRatio;

  const int32_t firstChild = At(level.NChildCount, index) > 0 ? At(level.NFirstChild, index) : -1;
  // The first child stands for its siblings here. A fixed child height pins top and bottom alike,
  // since stretching the inner rectangle would not change the children.
  const bool fixedHeight = ValueAt(level.Down->NFixedHeight, firstChild) > 0;
  const bool fixedWidth = ValueAt(level.Down->NFixedWidth, firstChild) > 0;
  TFixedSides fixed{level.ChildrenMarginTopFixed || fixedHeight, level.ChildrenMarginDownFixed || fixedHeight,
                    level.ChildrenMarginLeftFixed || fixedWidth, level.ChildrenMarginRightFixed || fixedWidth};

  const double userSize = level.UserSize(index);
  const double positiveValue = level.MaxPositiveValue;
  const double valueSum = level.MaxPositiveValue + level.MaxNegativeValue;
  // Maxima of 80 and 20 over an extent of 200 give a positive part of 160. The division by
  // valueSum is covered by the valueSum > 0 in both split conditions.
  const auto positivePart = [&](double extent) { return normalize ? extent * positiveValue / valueSum : extent * d; };
  TAxis axis;
  const bool splitVertically = fixed.Top != fixed.Bottom && valueSum > 0;
  if (splitVertically)
    axis.Origin = SplitBySign(inner.Top, inner.Bottom, fixed.Top, fixed.Bottom, positivePart(inner.Height()),
                              userSize > 0);
  const bool splitHorizontally = fixed.Left != fixed.Right && valueSum > 0;
  if (splitHorizontally)
    axis.Origin = SplitBySign(inner.Left, inner.Right, fixed.Left, fixed.Right, positivePart(inner.Width()),
                              userSize > 0);

  double extent = level.NodeExtent(index);
  // Brings the extent of a negative node to the scale of the negative part, which is as much
  // smaller or larger as the two maxima differ.
  if (userSize < 0 && level.MaxPositiveValue > 0) extent = extent / level.MaxPositiveValue * level.MaxNegativeValue;
  const double childrenSize = ChildrenSize(level, index);
  // The node's density relative to the highest one. With a highest ratio of 4, a node of extent 10
  // with children of 20 has density 2 and fills half of its room. Without an extent or a ratio it
  // fills everything.
  double fill = extent > 0 && ratio > 0 ? childrenSize / ratio / extent : 1;
  const bool verticalFree = !fixed.Top || !fixed.Bottom;
  const bool horizontalFree = !fixed.Left || !fixed.Right;
  // Both axes shrink here, so each takes the root: a fill of 0.25 leaves half the width and half
  // the height.
  if (verticalFree && horizontalFree) fill = std::sqrt(fill);

  double shrinkVertical = inner.Height() * (1 - fill);
  // With both sides free the loss is shared, which keeps the children centred: height 100 and fill
  // 0.5 take 25 off the top and 25 off the bottom.
  if (!fixed.Top && !fixed.Bottom) shrinkVertical /= 2;
  double shrinkHorizontal = inner.Width() * (1 - fill);
  if (!fixed.Left && !fixed.Right) shrinkHorizontal /= 2;
  // A fill above 1 makes the shrink negative and widens the rectangle; the node's own edges limit
  // that.
  if (!fixed.Top) inner.Top = static_cast<float>(std::max<double>(rect.Top, inner.Top + shrinkVertical));
  if (!fixed.Bottom) inner.Bottom = static_cast<float>(std::min<double>(inner.Bottom - shrinkVertical, rect.Bottom));
  if (!fixed.Left) inner.Left = static_cast<float>(std::max<double>(rect.Left, inner.Left + shrinkHorizontal));
  if (!fixed.Right) inner.Right = static_cast<float>(std::min<double>(inner.Right - shrinkHorizontal, rect.Right));

  if (childrenSize != 0 && level.DivideMethod != divScatterplot) {
    // Below a hundredth of a pixel the unit becomes 0 instead of a meaningless tiny scale.
    const auto unitOver = [&](float span) { return span < 0.01f ? 0.0 : span / childrenSize; };
    if (splitVertically) axis.Unit = unitOver(inner.Height());
    if (splitHorizontally) axis.Unit = unitOver(inner.Width());
    if (!splitVertically && !splitHorizontally) {
      const bool verticalPairFixed = level.ChildrenMarginTopFixed && level.ChildrenMarginDownFixed;
      // With no split the values run from the middle to both sides, so the children size
      // corresponds to half the extent.
      axis.Unit = (verticalPairFixed ? inner.Width() : inner.Height()) / 2.0 / childrenSize;
      axis.Origin = verticalPairFixed ? (inner.Left + inner.Right) / 2.0 : (inner.Top + inner.Bottom) / 2.0;
    }
  }
  const TFloatRect margins = level.ChildrenMargins(index);
  const TFloatRect bounds{rect.Left + margins.Left, rect.Top + margins.Top, rect.Right - margins.Right,
                          rect.Bottom - margins.Bottom};
  // The far bound is applied last and wins if the margins are larger than the node: bounds of 60
  // and 40 put both edges at 40, which is empty but not inverted.
  const auto clamp = [](float& edge, float nearEdge, float farEdge) { edge = std::min(std::max(edge, nearEdge), farEdge); };
  clamp(inner.Left, bounds.Left, bounds.Right);
  clamp(inner.Right, bounds.Left, bounds.Right);
  clamp(inner.Top, bounds.Top, bounds.Bottom);
  clamp(inner.Bottom, bounds.Top, bounds.Bottom);
  return axis;
}

// For a level with one of these methods DivideNode computes no inner rectangle and works with the
// one already stored.
bool IsChartLayout(TDivideMethod method) {
  return method == divWaterfall || method == divBar || method == divGanttChart;
}

}  // namespace

void TTreeLevel::LayoutTree(const TDependencyCallback& callback) {
  // The reset covers the whole chain before any division, because dividing a node of one level
  // also writes the shares of the level above.
  for (TTreeLevel* level = this; level != nullptr; level = level->Down) {
    level->NormalizedStatsReady = false;
    level->MaxPositiveRatio = NoRatio;
    level->MaxNegativeRatio = NoRatio;
    level->MaxPositiveValue = 0;
    level->MaxNegativeValue = 0;
    level->PositiveShare = NoShare;
    level->NegativeShare = NoShare;
  }
  // Runs from the top down, since dividing a level writes the rectangles that the next level
  // reads. The deepest level has nothing to divide and ends the loop.
  for (TTreeLevel* level = this; level->Down != nullptr; level = level->Down)
    for (int32_t i = 0; i < level->LevelNodesCount; ++i) {
      CheckCanceled();
      level->DivideNode(i, callback);
    }
}

void TTreeLevel::DivideNode(int32_t index, const TDependencyCallback& callback) {
  LU_ASSERT_REPORT(Down != nullptr, "Down", __LINE__, "");
  // This tests how the node itself was placed, whereas the switch further down asks the level
  // below how the children are to be placed.
  if (!IsChartLayout(DivideMethod)) {
    const TFloatRect margins = ChildrenMargins(index);
    const TFloatRect rect = NodeRect(index);
    TFloatRect inner{rect.Left + margins.Left, rect.Top + margins.Top, rect.Right - margins.Right,
                     rect.Bottom - margins.Bottom};
    const bool horizontalFixed = ChildrenMarginLeftFixed && ChildrenMarginRightFixed;
    const bool verticalFixed = ChildrenMarginTopFixed && ChildrenMarginDownFixed;
    TAxis axis;
    // Density needs siblings to compare with, so nodes without a parent keep the plain margins, as
    // do levels whose four margins are fixed.
    if (Up != nullptr && At(NParent, index) != -1 && !(horizontalFixed && verticalFixed))
      axis = AutoMargins(*this, index, inner, callback);
    Store(NInnerRect, index, inner);
    if (Up != nullptr) Up->SetAxisTransform(At(NParent, index), axis.Origin, axis.Unit);
  }
  // Margins larger than the node leave no room: the children's rectangles are not written and hold
  // whatever they held.
  if (IsInverted(At(NInnerRect, index))) return;
  switch (Down->DivideMethod) {
    case divTraditional:
    case divDeprecated:
    case divPie:
      DivideSlice(index);
      break;
    case divSquarify:
    case divStrip:
      DivideSquarified(index);
      break;
    case divMatrixSingleVar:
      DivideMatrix(index);
      break;
    case divNone:
      DivideNone(index);
      break;
    case divScatterplot:
      DivideScatter(index, callback);
      break;
    case divWaterfall:
      DivideWaterfall(index, callback);
      break;
    case divBar:
      DivideBar(index, callback);
      break;
    case divGanttChart:
      DivideGantt(index, callback);
      break;
    case divMergeAllNodes:
      // The children take the node's inner rectangle through NodeRect.
      break;
  }
}

// Runs on the parents' level: the maxima go to the level of the children, the two shares to this
// one. Both only grow here, so calls for several parents add up to statistics over all of them.
void TTreeLevel::GatherChildStats(int32_t index, const TDependencyCallback& callback) {
  TTreeLevel& level = *Down;
  const bool useMax = ViewSettings != nullptr && ViewSettings->UserSizeUseMaxExpression;
  const bool useMin = ViewSettings != nullptr && ViewSettings->UserSizeUseMinExpression;
  double negativeLargest = 0;
  double positiveLargest = 0;
  const auto [first, end] = TTreeMapNodeConst{index, this}.ChildRange();
  for (int32_t k = first.NodeIndex; k < end.NodeIndex; ++k) {
    const double extent = level.NodeExtent(k);
    // Written as a negation so that a NaN extent is skipped as well.
    if (!(extent > 0)) continue;
    const double sum = level.Down != nullptr ? ChildrenSize(level, k) : 0;
    const double userSize = level.UserSize(k);
    // With a maximum expression a negative node can reach into the positive side too, so it is
    // counted there; the minimum expression does the same the other way round.
    if (userSize >= 0 || useMax) {
      double v = sum;
      level.AdjustMax(k, v, callback);
      if (v / extent > level.MaxPositiveRatio) {
        // The value belongs to the densest child, not to the largest. Sums of 80 on extent 20 and
        // 100 on extent 50 keep ratio 4 and value 80, while positiveLargest becomes 100.
        level.MaxPositiveRatio = v / extent;
        level.MaxPositiveValue = v;
      }
      positiveLargest = std::max(positiveLargest, v);
    }
    if (userSize < 0 || useMin) {
      // AdjustMin works on the signed value, so the sum is negated for the call and turned back to
      // compare as a magnitude.
      double w = -sum;
      level.AdjustMin(k, w, callback);
      w = -w;
      if (w / extent > level.MaxNegativeRatio) {
        level.MaxNegativeRatio = w / extent;
        level.MaxNegativeValue = w;
      }
      negativeLargest = std::max(negativeLargest, w);
    }
    // Makes the denser negative side set the common density, so that positive and negative nodes
    // are drawn to one scale.
    if (level.MaxNegativeRatio > level.MaxPositiveRatio && !useMax) {
      level.MaxPositiveRatio = level.MaxNegativeRatio;
      level.MaxPositiveValue = level.MaxNegativeValue;
    }
  }
  if (negativeLargest + positiveLargest > 0) {
    // Shares are relative to the larger side: 100 and 40 give 1 and 0.4. A parent without any
    // sizes leaves them as they were.
    const double largest = std::max(negativeLargest, positiveLargest);
    PositiveShare = std::max(PositiveShare, positiveLargest / largest);
    NegativeShare = std::max(NegativeShare, negativeLargest / largest);
  }
}

// For children in an arbitrary order: the span holds node indices of the level below, and its
// order is the order on screen.
void TTreeLevel::SliceChildren(int32_t index, const TFloatRect& area, std::span<const int32_t> children, double total,
                               TDirection direction) {
  Slice(*this, index, area, [children](int32_t i) { return children[static_cast<size_t>(i)]; },
        static_cast<int32_t>(children.size()), total, direction);
}

void TTreeLevel::DivideSlice(int32_t index) {
  Slice(*this, index, At(NInnerRect, index), TChildRange{At(NFirstChild, index), 1}, At(NChildCount, index),
        ChildrenSize(*this, index), At(NDirection, index));
}

void TTreeLevel::DivideSquarified(int32_t index) {
  const auto [first, end] = TTreeMapNodeConst{index, this}.ChildRange();
  if (end.NodeIndex <= first.NodeIndex) return;
  // The stored direction matters for strips; squarifying picks its own for each row.
  TSquarifyRun run{At(NInnerRect, index), ChildrenSize(*this, index), At(NDirection, index),
                   first.NodeIndex, end.NodeIndex, Down->DivideMethod != divStrip};
  while (run.Next < run.End) SquarifyRow(*this, index, run);
}

void TTreeLevel::DivideMatrix(int32_t index) {
  const int32_t count = At(NChildCount, index);
  if (count == 0) return;
  TTreeLevel& down = *Down;
  const TFloatRect inner = At(NInnerRect, index);
  const float width = inner.Width();
  const float height = inner.Height();
  int64_t columns = 1;
  int64_t rows = count;
  // A zero width or height is settled first, as the ratio of the two is used further down; the
  // children then form a single column or row.
  if (width == 0) {
    columns = 1;
    rows = count;
  } else if (height == 0) {
    columns = count;
    rows = 1;
  } else if (down.MatrixColumns > 0 && down.MatrixRows > 0) {
    const TFloatRect rect = NodeRect(index);
    float minimumWidth = 0;
    float minimumHeight = 0;
    MatrixDimensions(index, minimumWidth, minimumHeight, rect.Width(), rect.Height(),
                     ChildrenMarginLeftFixed && ChildrenMarginRightFixed,
                     ChildrenMarginTopFixed && ChildrenMarginDownFixed);
    // Read after MatrixDimensions has run, not before; the two minimum sizes passed to it are not
    // used again here.
    columns = std::max(down.MatrixColumns, 1);
    rows = std::max(down.MatrixRows, 1);
  } else {
    // Bounded by the child count before the conversion: a sliver of a node asks for huge numbers.
    const double root = std::sqrt(static_cast<double>(count) * height / width);
    columns = std::max<int64_t>(1, static_cast<int64_t>(std::min<double>(root, count)));
    rows = std::max<int64_t>(1, (count + columns - 1) / columns);
    while (columns * rows < count) {
      ++rows;
      columns = (count + rows - 1) / rows;
    }
    // Takes away rows and columns that are not needed. Six children in 5 columns by 2 rows end up
    // as 3 by 2 after the loops below.
    while ((columns - 1) * (rows - 1) >= count) {
      --columns;
      --rows;
    }
    while (columns * (rows - 1) >= count) --rows;
    while ((columns - 1) * rows >= count) --columns;
  }
  LU_ASSERT_REPORT(columns * rows >= count, "Cols * Rows >= n", __LINE__, "");
  const int32_t first = At(NFirstChild, index);
  float cellWidth = width / static_cast<float>(columns);
  // The fixed size of the first child applies to the whole grid, which may then be smaller or
  // larger than the inner rectangle.
  if (down.WidthOfNode > 0 && !down.FillParentHorz && Covers(down.NFixedWidth, first))
    cellWidth = At(down.NFixedWidth, first);
  float cellHeight = height / static_cast<float>(rows);
  if (down.HeightOfNode > 0 && !down.FillParentVert && Covers(down.NFixedHeight, first))
    cellHeight = At(down.NFixedHeight, first);
  const bool byRows = At(NDirection, index) == dirY;
  TFloatRect* rects = down.NRect.WritableData();
  for (int32_t i = 0; i < count; ++i) {
    // For dirY the children fill row after row: with 3 columns, child 4 is in column 1 of row 1.
    // Otherwise they fill column after column: with 2 rows, child 4 is in column 2 of row 0.
    const int64_t column = byRows ? i % columns : i / rows;
    const int64_t row = byRows ? i / columns : i % rows;
    // Multiplied from the cell number instead of summed up, so rounding errors do not grow along
    // the grid.
    const float left = inner.Left + static_cast<float>(column) * cellWidth;
    const float top = inner.Top + static_cast<float>(row) * cellHeight;
    rects[first + i] = {left, top, left + cellWidth, top + cellHeight};
  }
}

void TTreeLevel::DivideNone(int32_t index) {
  const TFloatRect inner = At(NInnerRect, index);
  const auto [first, end] = TTreeMapNodeConst{index, this}.ChildRange();
  TFloatRect* rects = Down->NRect.WritableData();
  // The children lie exactly on top of each other.
  for (int32_t k = first.NodeIndex; k < end.NodeIndex; ++k) rects[k] = inner;
}

void TTreeLevel::CalculateVisibleNodes(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  VisibleNodes.SetSize(LevelNodesCount, 0);
  // In these cases the stored rectangle does not tell where a node appears, or there is just the
  // top level, so no node may be ruled out.
  if (Up == nullptr || NodesTransformed || DivideMethod == divMergeAllNodes) {
    VisibleNodes.Fill(true);
    VisibleNodesCount = LevelNodesCount;
  } else {
    VisibleNodes.Fill(false);
    VisibleNodesCount = 0;
    // Nodes without a rectangle were never laid out and are not in view.
    const int32_t laidOut = std::min<int32_t>(LevelNodesCount, static_cast<int32_t>(NRect.size()));
    // Doubles hold any 32-bit integer exactly; a float would round large coordinates.
    const double areaLeft = left;
    const double areaTop = top;
    const double areaRight = right;
    const double areaBottom = bottom;
    for (int32_t i = 0; i < laidOut; ++i) {
      const TFloatRect& rect = NRect[static_cast<uint64_t>(i)];
      // Touching the border counts as visible. A NaN edge fails the test and leaves the node out.
      if (rect.Bottom >= areaTop && rect.Top <= areaBottom && rect.Right >= areaLeft && rect.Left <= areaRight) {
        VisibleNodes.SetBit(i, true);
        ++VisibleNodesCount;
      }
    }
  }
  // Goes on for the whole level below, whether or not the parents here are visible.
  if (Down != nullptr) Down->CalculateVisibleNodes(left, top, right, bottom);
}

}  // namespace DudizezAzevoz
