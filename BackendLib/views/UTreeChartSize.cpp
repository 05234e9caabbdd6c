#include "views/UTree.h"

#include "UAssert.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "service/UProfileTiming.h"
#include "ukiv/UKiv.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UTreeLevel.h"
#include "views/UViewLevel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

struct TTree::TMeasuringBitmap {
  QImage Image{400, 400, QImage::Format_ARGB32};

  TMeasuringBitmap() { Image.fill(Qt::white); }
};

namespace {

// Large levels are sampled: the first and last nodes and an even spread between them.
constexpr int32_t MeasureAllNodesUpTo = 300;
constexpr int32_t SampleRunLength = 100;
// The cap of an extent whose maximum is below one pixel.
constexpr float DefaultMarginMaximum = 300;

// How a label takes part in the measurement of one side.
enum class TLabelCount { No, Always, NegativeNodesOnly };

TLabelCount CountsOnSide(const TOverlayLabel& label, const TTreeLevel& level, bool horizontal, int32_t side) {
  const int32_t x = label.PositionX.ToInt();
  const int32_t y = label.PositionY.ToInt();
  auto among = [](int32_t value, std::initializer_list<int32_t> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
  };
  bool counts = false;
  bool negativeOnly = false;
  if (horizontal) {
    if (side == TTree::lsNearMargin) {
      counts = among(x, {7, 8, 9});
      negativeOnly = x == lpxLeftOfRightMargin && !level.ChildrenMarginRightFixed;
    } else if (side == TTree::lsAutoSize) {
      counts = among(x, {1, 2, 3, 13, 14});
    } else if (side == TTree::lsFarMargin) {
      counts = among(x, {10, 11, 12});
    }
  } else {
    if (side == TTree::lsNearMargin) {
      counts = among(y, {7, 8, 11});
    } else if (side == TTree::lsAutoSize) {
      counts = among(y, {1, 2, 3, 13, 14});
    } else if (side == TTree::lsFarMargin) {
      counts = among(y, {9, 10, 12});
      negativeOnly = y == lpyBottomOfTopMargin && !level.ChildrenMarginTopFixed;
    }
  }
  if (counts) return TLabelCount::Always;
  return negativeOnly ? TLabelCount::NegativeNodesOnly : TLabelCount::No;
}

// A label in the margin that moves to the opposite margin for nodes with a negative size.
bool FlipsForNegativeNodes(const TOverlayLabel& label, const TTreeLevel& level) {
  return (label.PositionX == lpxLeftOfRightMargin && !level.ChildrenMarginRightFixed) ||
         (label.PositionY == lpyBottomOfTopMargin && !level.ChildrenMarginTopFixed);
}

// Every node of a small level; on a large one the first 100, the last 100 and 100 spread over the
// level, repeats included, so that the cost does not grow with the level.
std::vector<int32_t> MeasuredNodes(int32_t count) {
  std::vector<int32_t> nodes;
  if (count <= MeasureAllNodesUpTo) {
    for (int32_t i = 0; i < count; ++i) nodes.push_back(i);
    return nodes;
  }
  for (int32_t i = 0; i < SampleRunLength; ++i) nodes.push_back(i);
  for (int32_t i = count - SampleRunLength; i < count; ++i) nodes.push_back(i);
  for (int32_t k = 0; k < SampleRunLength; ++k) nodes.push_back(static_cast<int32_t>(std::trunc((k / 100.0) * count)));
  return nodes;
}

// The label's whole text at the node, unwrapped and unclipped; empty when there is none. The nodes are
// not laid out yet when margins are measured, so the text is measured in the label's font rather than
// placed in a node rectangle: laid out by the label drawing, a margin label's box is fitted into the
// margin it is to size, which is still empty (shortened to an ellipsis, or to nothing), and the margin
// would stay too narrow for its own label (a plainly wrong result).
// A vertical label's box is turned as the label is drawn.
QSizeF TextBox(const TOverlayLabel& label, const QString& text, QImage& bitmap) {
  const QFontMetricsF metrics(label.LabelFont.QtFont, &bitmap);
  const QSizeF box = metrics.boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop, text).size();
  return label.Orientation == lrVertial ? box.transposed() : box;
}

void ZeroFill(TValueIndexedMemoryMappedFileArray<float>& array) {
  if (!array.empty()) std::fill_n(array.WritableData(), array.size(), 0.0f);
}

// A value without a place in the array (the Rest index, a value of a changed table) is not measured.
void RaiseEntry(TValueIndexedMemoryMappedFileArray<float>& array, TValueIndex valueIndex, float extent) {
  SetValueIfInside(array, valueIndex, std::max(ValueOrFallback(array, valueIndex, 0.0f), extent));
}

void FillArray(TMemoryMappedFileArray<float>& array, float value) {
  if (!array.empty()) std::fill_n(array.WritableData(), array.size(), value);
}

bool MarginRelativeToCushion(const TViewLevel& level) {
  return level.ChildrenMarginLeftSizeType == stRelativeToCushion ||
         level.ChildrenMarginTopSizeType == stRelativeToCushion ||
         level.ChildrenMarginRightSizeType == stRelativeToCushion ||
         level.ChildrenMarginBottomSizeType == stRelativeToCushion;
}

// Every level between the top and the deepest has the same node count as the first of them, i.e. one
// child per parent, and none of them lays its children out in a way other than a plain stack.
bool IsPlainStack(const std::vector<std::unique_ptr<TTreeLevel>>& levels) {
  if (levels.size() <= 2) return false;
  const int32_t count = levels[1]->LevelNodesCount;
  for (size_t i = 1; i + 1 < levels.size(); ++i) {
    const TTreeLevel& level = *levels[i];
    if (level.DivisionAttribute != nullptr &&
        (level.DivideMethod != divTraditional || level.DirectionMethod != dirmHorizontal))
      return false;
    if (level.LevelNodesCount != count || level.FillScreenHorz || level.FillScreenVert || level.FillParentVert ||
        level.FillParentHorz || MarginRelativeToCushion(level))
      return false;
  }
  return true;
}

// The room one children margin takes from the extent (first) and from the content (second).
std::pair<double, double> MarginParts(float margin, TMarginSizeType type, double extent, double taken, double nodeSize,
                                      double multiplicity) {
  if (type != stAbsolute) return {margin / 100.0 * (extent - taken), nodeSize * multiplicity * margin / 100.0};
  return {multiplicity * margin, multiplicity * margin};
}

// One automatic children margin: its switch, its value, unit and maximum, and where its labels sit.
struct TAutoMarginSide {
  bool TViewLevel::*Auto;
  float TViewLevel::*Margin;
  TMarginSizeType TViewLevel::*SizeType;
  float TViewLevel::*Maximum;
  bool Horizontal;
  TTree::TLabelSide Side;
};

constexpr TAutoMarginSide AutoMarginSides[] = {
    {&TViewLevel::ChildrenMarginLeftAuto, &TViewLevel::ChildrenMarginLeft, &TViewLevel::ChildrenMarginLeftSizeType,
     &TViewLevel::ChildrenMarginLeftMax, true, TTree::lsNearMargin},
    {&TViewLevel::ChildrenMarginRightAuto, &TViewLevel::ChildrenMarginRight, &TViewLevel::ChildrenMarginRightSizeType,
     &TViewLevel::ChildrenMarginRightMax, true, TTree::lsFarMargin},
    {&TViewLevel::ChildrenMarginTopAuto, &TViewLevel::ChildrenMarginTop, &TViewLevel::ChildrenMarginTopSizeType,
     &TViewLevel::ChildrenMarginTopMax, false, TTree::lsNearMargin},
    {&TViewLevel::ChildrenMarginDownAuto, &TViewLevel::ChildrenMarginDown, &TViewLevel::ChildrenMarginBottomSizeType,
     &TViewLevel::ChildrenMarginDownMax, false, TTree::lsFarMargin},
};

}  // namespace

void TTree::CalculateAutoMargins(const TDependencyCallback& callback) {
  TMeasuringBitmap bitmap;
  for (const auto& owned : TreeLevels) {
    TTreeLevel& level = *owned;
    if (level.FillScreenHorz) level.WidthOfNode = std::max(level.WidthOfNode, 0.01);
    if (level.FillScreenVert) level.HeightOfNode = std::max(level.HeightOfNode, 0.01);
    for (const TAutoMarginSide& row : AutoMarginSides)
      if (level.*row.Auto)
        MeasureLabels(row.Horizontal, level, level.*row.Margin, row.Side, level.*row.SizeType, level.*row.Maximum,
                      bitmap, callback);
    for (const bool horizontal : {true, false}) {
      if (!(horizontal ? level.AutoWidth : level.AutoHeight)) continue;
      ZeroFill(horizontal ? level.AutoWidthPerValue : level.AutoHeightPerValue);
      float scratch = 0;
      TMarginSizeType scratchType = stAbsolute;
      MeasureLabels(horizontal, level, scratch, lsAutoSize, scratchType, -1.0f, bitmap, callback);
    }
    level.SavedChildrenMargins = {level.ChildrenMarginLeft, level.ChildrenMarginTop, level.ChildrenMarginRight,
                                  level.ChildrenMarginDown};
  }
}

void TTree::MeasureLabels(bool horizontal, TTreeLevel& level, float& margin, int32_t side, TMarginSizeType& sizeType,
                          float maximum, TMeasuringBitmap& bitmap, const TDependencyCallback& callback) {
  sizeType = stAbsolute;
  const float cap = maximum >= 1 ? std::trunc(maximum) : DefaultMarginMaximum;
  const bool fillsAutoSize = horizontal ? level.AutoWidth : level.AutoHeight;
  for (size_t depth = static_cast<size_t>(level.Depth); depth < TreeLevels.size(); ++depth) {
    TTreeLevel& labelLevel = *TreeLevels[depth];
    if (labelLevel.LevelNodesCount == 0) continue;
    const bool ownLevel = &labelLevel == &level;
    for (const auto& overlay : labelLevel.Overlays) {
      auto* label = dynamic_cast<TOverlayLabel*>(overlay.get());
      if (label == nullptr || label->Visibility != vbAlways) continue;
      // The node expression of the side says on which level above its own the label takes its room.
      std::unique_ptr<TKiv>& placement = horizontal ? label->NodeHorizontalExpressionObj : label->NodeVerticalExpressionObj;
      if (placement == nullptr)
        placement = CreateExpression(horizontal ? label->NodeHorizontalExpression : label->NodeVerticalExpression, false);
      const int32_t levelsUp = label->GetDirectionSizeOffset(horizontal ? 1 : 2, &labelLevel);
      if (labelLevel.Depth - levelsUp != level.Depth) continue;
      std::optional<TProfileTiming> timing;
      level.StartRenderTiming(timing, "Calculate margins");
      LU_ASSERT_REPORT(side >= lsNone && side <= lsFarMargin, "false", __LINE__, "Label position not implemented");
      const TLabelCount count = CountsOnSide(*label, level, horizontal, side);
      if (count == TLabelCount::No) continue;
      if (label->ExpressionObj == nullptr) label->ExpressionObj = CreateExpression(label->Expression, false);
      if (label->ExpressionObj == nullptr) continue;
      // The text is measured whole; the label's own settings come back afterwards.
      const bool onlyIfFits = std::exchange(label->DisplayLabelOnlyIfFits, false);
      const bool wrapLines = std::exchange(label->WrapLines, false);
      const bool clip = std::exchange(label->Clip, false);
      const lu::on_leave restore([&] {
        label->DisplayLabelOnlyIfFits = onlyIfFits;
        label->WrapLines = wrapLines;
        label->Clip = clip;
      });
      const bool negativeOnly = count == TLabelCount::NegativeNodesOnly;
      const bool flips = ownLevel && FlipsForNegativeNodes(*label, level);
      for (const int32_t node : MeasuredNodes(labelLevel.LevelNodesCount)) {
        if (label->VisibilityExpressionObj != nullptr &&
            !label->VisibilityExpressionObj->EvaluateAsBoolean(labelLevel.Node(node), &callback))
          continue;
        // The text as the label shows it: in its display settings, with the mark of a sorted header.
        const std::string shown = labelLevel.NodeLabelText(node, *label, callback);
        if (shown.empty()) continue;
        if (flips && labelLevel.IsNegativeUserSize(node) != negativeOnly) continue;
        const QSizeF box = TextBox(*label, QString::fromStdString(shown), bitmap.Image);
        const double measured = horizontal ? box.width() + label->LabelMarginLeft + label->LabelMarginRight
                                           : box.height() + label->LabelMarginTop + label->LabelMarginBottom;
        const float extent = std::min(static_cast<float>(measured), cap);
        margin = std::max(margin, extent);
        if (!ownLevel || !fillsAutoSize) continue;
        const TValueIndex value =
            labelLevel.IsBottom() || labelLevel.NValueIndex.empty() ? TValueIndex(-1) : labelLevel.NValueIndex[node];
        RaiseEntry(horizontal ? level.AutoWidthPerValue : level.AutoHeightPerValue, value, extent);
      }
    }
  }
}

void TTree::CalculateChartSize(double& width, double& height, int32_t availableWidth, int32_t availableHeight) {
  width = 0;
  height = 0;
  if (IsPlainStack(TreeLevels)) {
    StackFixedSizes(width, height);
    return;
  }
  bool wantsWidth = false;
  bool wantsHeight = false;
  for (const auto& owned : TreeLevels) {
    TTreeLevel& level = *owned;
    if (level.DivideMethod == divSquarify && level.DivisionAttribute != nullptr) {
      level.WidthOfNode = 0;
      level.HeightOfNode = 0;
    }
    wantsWidth = wantsWidth || level.WidthOfNode > 0 ||
                 ((level.AutoWidth || level.ChildrenMarginLeftAuto || level.ChildrenMarginRightAuto) &&
                  level.CanAutoSizeHorizontally());
    wantsHeight = wantsHeight || level.HeightOfNode > 0 ||
                  ((level.AutoHeight || level.ChildrenMarginTopAuto || level.ChildrenMarginDownAuto) &&
                   level.CanAutoSizeVertically());
  }
  if (!wantsWidth && !wantsHeight) return;
  // The chart's border takes 26 pixels of the available extent.
  float minWidth = 0;
  float minHeight = 0;
  TreeLevels.front()->MatrixDimensions(0, minWidth, minHeight, static_cast<float>(availableWidth - 26),
                                       static_cast<float>(availableHeight - 26), true, true);
  width = wantsWidth ? minWidth : 0;
  height = wantsHeight ? minHeight : 0;
}

void TTree::StackFixedSizes(double& width, double& height) {
  width = 0;
  height = 0;
  if (TreeLevels.size() < 2) return;
  float sum = 0;
  float total = 0;
  for (size_t depth = TreeLevels.size() - 1; depth >= 1; --depth) {
    TTreeLevel& level = *TreeLevels[depth];
    const auto [dx, dy] = level.ChildrenMarginsTotal(sum, total);
    sum = std::max(sum, static_cast<float>(level.WidthOfNode)) + dx;
    total = std::max(total, static_cast<float>(level.HeightOfNode)) + dy;
    FillArray(level.NFixedWidth, sum);
    FillArray(level.NFixedHeight, total);
  }
  TTreeLevel& top = *TreeLevels.front();
  height = static_cast<double>(top.Down->LevelNodesCount) * total;
  const auto [dx, dy] = top.ChildrenMarginsTotal(sum, static_cast<float>(height));
  width = std::max(static_cast<double>(sum), top.WidthOfNode) + dx;
  height = std::max(height, top.HeightOfNode) + dy;
  if (!top.NFixedWidth.empty()) top.NFixedWidth.WritableData()[0] = static_cast<float>(width);
  if (!top.NFixedHeight.empty()) top.NFixedHeight.WritableData()[0] = static_cast<float>(height);
}

TTreeLevel* TTree::FitNodeSizes(int32_t extent, double naturalSize, bool horizontal) {
  double rowDivisor = 1;
  double columnDivisor = 1;
  double content = 0;
  double margins = 0;
  for (const auto& owned : TreeLevels) {
    TTreeLevel& level = *owned;
    if (level.LevelNodesCount == 0 || naturalSize == content) return &level;
    const double count = level.LevelNodesCount;
    const double perRow = std::round(count / rowDivisor);
    const double perColumn = count / columnDivisor;
    const bool stacksHorizontally = level.DirectionMethod == dirmHorizontal;
    double k = 0;
    if (horizontal)
      k = stacksHorizontally ? columnDivisor : perRow;
    else
      k = stacksHorizontally ? std::round(perColumn) : rowDivisor;
    const double multiplicity = std::max(k, 1.0);
    double& nodeSize = horizontal ? level.WidthOfNode : level.HeightOfNode;
    const float nearMargin = horizontal ? level.ChildrenMarginLeft : level.ChildrenMarginTop;
    const float farMargin = horizontal ? level.ChildrenMarginRight : level.ChildrenMarginDown;
    const auto [nearTaken, nearContent] =
        MarginParts(nearMargin, horizontal ? level.ChildrenMarginLeftSizeType : level.ChildrenMarginTopSizeType, extent,
                    margins, nodeSize, multiplicity);
    const auto [farTaken, farContent] =
        MarginParts(farMargin, horizontal ? level.ChildrenMarginRightSizeType : level.ChildrenMarginBottomSizeType,
                    extent, margins, nodeSize, multiplicity);
    content += nearContent + farContent;
    margins += nearTaken + farTaken;
    const bool fillsScreen = horizontal ? level.FillScreenHorz : level.FillScreenVert;
    if (level.Down != nullptr && fillsScreen && naturalSize != content)
      nodeSize = std::max(nodeSize, (extent - margins) * nodeSize / (naturalSize - content) - 1 / multiplicity);
    if (&level == TreeLevels.front().get() && (fillsScreen || level.DivideMethod == divTraditional))
      nodeSize = static_cast<double>(extent) - farMargin - nearMargin;
    if (stacksHorizontally)
      rowDivisor = std::max(std::round(perColumn), 1.0);
    else
      columnDivisor = std::max(perRow, 1.0);
  }
  return nullptr;
}

}  // namespace DudizezAzevoz
