// The colours of the deepest level's nodes by the view's colour method: one colour for all, the value
// colours of an attribute, a colour expression, or none.

#include "UAssert.h"
#include "model/UDependencyCallback.h"
#include "model/UValueLookups.h"
#include "tableitems/UTableItem.h"
#include "views/UTreeLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cstdint>
#include <span>

namespace DudizezAzevoz {

namespace {

constexpr TColor NoColor = static_cast<TColor>(0xFFFFFFFFu);

enum class TColorWay { None, Single, ByAttribute, ByExpression, ByCategory };

TColorWay ChooseWay(TColorMethod method, bool hasAttribute, bool childrenHidden) {
  switch (method.ToInt()) {
    case cmAuto:
      if (childrenHidden) return TColorWay::None;
      return hasAttribute ? TColorWay::ByAttribute : TColorWay::ByExpression;
    case cmSingle:
      return TColorWay::Single;
    case cmAttribute:
      return hasAttribute ? TColorWay::ByAttribute : TColorWay::ByCategory;
    case cmNoColor:
      return TColorWay::None;
    case cmColoredStacks:
      return hasAttribute ? TColorWay::ByAttribute : TColorWay::Single;
    default:
      return TColorWay::ByExpression;
  }
}

// What one colouring of the deepest level reads and where it writes.
struct TColoring {
  TTreeLevel& Level;
  std::span<TColor> Colors;
  // The colour attribute, else the level's own; may be null.
  TTableItem* Attribute;
  IValueColors* ValueColors;
  const TDependencyCallback& Callback;

  TColor NodeColor(int32_t index, TAggregatedColorMethod method, TKiv* expression) const {
    return Level.NodeColor(index, Attribute, ValueColors, method, expression, &Callback);
  }
  void ColorEach(TAggregatedColorMethod method, TKiv* expression) const {
    for (size_t i = 0; i < Colors.size(); ++i) Colors[i] = NodeColor(static_cast<int32_t>(i), method, expression);
  }
};

// A level above groups by the attribute, so all children of one node of Up carry the same value.
// The deepest level itself does not count: its nodes are single records, siblings of any value, and
// the first record's colour handed to the others would paint them a value they do not have.
bool GroupsAbove(const TTreeLevel& level, const TTableItem* attribute) {
  for (const TTreeLevel* up = level.Up; up != nullptr; up = up->Up)
    if (up->DivisionAttribute == attribute) return true;
  return false;
}

// Each node of Up hands the colour of its first child to all its children.
void ColorAsFirstSibling(const TColoring& coloring) {
  const TTreeLevel& up = *coloring.Level.Up;
  const auto parents = std::min(up.NChildCount.size(), up.NFirstChild.size());
  const auto nodes = static_cast<int64_t>(coloring.Colors.size());
  for (uint64_t p = 0; p < parents; ++p) {
    const int64_t first = up.NFirstChild[p];
    const int64_t end = std::min(first + up.NChildCount[p], nodes);
    if (first < 0 || first >= end) continue;
    const TColor color = coloring.NodeColor(static_cast<int32_t>(first), acCategoryValue, nullptr);
    std::fill(coloring.Colors.begin() + first, coloring.Colors.begin() + end, color);
  }
}

void ColorByAttribute(const TColoring& coloring) {
  TTableItem& attribute = *coloring.Attribute;
  // One value over the whole table needs no look at the nodes.
  if (attribute.IsSingleValued()) {
    const auto color = static_cast<TColor>(coloring.ValueColors->ValueColor(attribute.ValueIndexOfRecord(0)));
    std::fill(coloring.Colors.begin(), coloring.Colors.end(), color);
  } else if (GroupsAbove(coloring.Level, &attribute)) {
    ColorAsFirstSibling(coloring);
  } else {
    coloring.ColorEach(acCategoryValue, nullptr);
  }
}

}  // namespace

void TTreeLevel::UpdateColors(const TDependencyCallback& callback) {
  if (Down != nullptr) {
    Down->UpdateColors(callback);
    return;
  }
  const auto nodes = static_cast<uint64_t>(std::max(LevelNodesCount, 0));
  LU_ASSERT_MSG(NColor.size() == nodes, "NColor is sized to the level's nodes before the colours");
  const std::span<TColor> colors(NColor.WritableData(), std::min(nodes, NColor.size()));
  if (ViewSettings == nullptr) {
    std::fill(colors.begin(), colors.end(), NoColor);
    return;
  }
  TTableItem* attribute =
      ViewSettings->ColorAttributeItem != nullptr ? ViewSettings->ColorAttributeItem : DivisionAttribute;
  const TColorWay way = ChooseWay(ViewSettings->ColorMethod, attribute != nullptr, ChildrenHidden);
  if (way == TColorWay::None || way == TColorWay::Single) {
    const TColor color = way == TColorWay::None ? NoColor : ResolvedColor(ViewSettings->Color);
    std::fill(colors.begin(), colors.end(), color);
    return;
  }
  // Only the ways that read value colours depend on the attribute's colours item.
  IValueColors* valueColors = attribute != nullptr ? attribute->ValueColors(callback) : nullptr;
  const TColoring coloring{*this, colors, attribute, valueColors, callback};
  if (way == TColorWay::ByAttribute)
    ColorByAttribute(coloring);
  else if (way == TColorWay::ByExpression)
    coloring.ColorEach(acExpression, ColorExpressionObj.get());
  else
    coloring.ColorEach(acCategoryValue, nullptr);
}

}  // namespace DudizezAzevoz
