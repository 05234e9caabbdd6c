// The render-view fixture: rendering a view, walking its render tree by values, pixel positions
// inside nodes, and the web client's clicks and rubber bands.
#include "test/UTestRenderView.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "gr32/UGeometry.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UDependencyCallback.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <stdexcept>

namespace DudizezAzevoz {

namespace {

// The area inside the node's margins; the node's rectangle on a level without any.
TFloatRect InnerRect(const TTreeLevel& level, int32_t index) {
  // The bounds test also covers a level whose NInnerRect is empty or shorter than its node arrays.
  // There the inner rectangle equals the outer one, and NodePosition works from the node's own
  // edges.
  if (index >= 0 && static_cast<uint64_t>(index) < level.NInnerRect.size())
    return level.NInnerRect[static_cast<uint64_t>(index)];
  return level.NodeRect(index);
}

// The axis of one mode between the outer edges, the node's edges and the margins (low side first).
float AxisPosition(int32_t mode, float outerLow, float outerHigh, float nodeLow, float nodeHigh, float marginLow,
                   float marginHigh) {
  // With outer edges 0 and 100, node edges 10 and 90 and margins of 10, modes 1 to 5 give 5, 15,
  // 50, 85 and 95. Modes 1 and 5 lie in the middle of a margin, mode 3 in the centre of the node.
  switch (mode) {
    case 1:
      return outerLow + marginLow * 0.5f;
    case 2:
      return (nodeLow - outerLow) * 0.5f + (marginLow + outerLow);
    case 3:
      return (nodeLow + nodeHigh) * 0.5f;
    case 4:
      return (outerHigh - marginHigh) - (outerHigh - nodeHigh) * 0.5f;
    case 5:
      return outerHigh - marginHigh * 0.5f;
    case 0:
      LU_ASSERT(false);
      return 0;
    default:
      return 0;
  }
}

// The level is found by address in its own tree, so the index counts from the top level, which is
// 0. ClickNode sends it as the click's depth.
int32_t LevelIndexOf(const TTreeMapNodeConst& node) {
  const TTree& tree = *lu::assert_not_null(node.TreeLevel->Tree);
  for (int32_t i = 0; i < tree.LevelCount(); ++i)
    if (tree.TreeLevels[static_cast<size_t>(i)].get() == node.TreeLevel) return i;
  return -1;
}

}  // namespace

void TestRenderView::Render(TView* view, int32_t width, int32_t height) {
  TRenderDashboardItem* item = FHTMLwrite->GetRenderItemOf(lu::assert_not_null(view)->FDashboardItem);
  auto* render = lu::assert_cast<TRenderViewWeb>(item);
  // The client's size of the item, as its resize request gives it: the dashboard's later renders
  // lay the view out again at that size.
  render->ViewportWidth = width;
  render->ViewportHeight = height;
  render->RenderView(width, height, false, 0, 0);
}

void TestRenderView::RenderDashboard() {
  // The JSON goes unused: the call is made for what it does to the renderers, and their trees are
  // what the tests read.
  TJSONObject result;
  FHTMLwrite->RenderDashboard(result, {}, *FNoDependencies);
}

TRenderViewWeb* TestRenderView::RenderViewOf(TView* view) {
  // The table is resolved from the view's settings on each call, so a test that points the view at
  // another table gets the renderer on that one.
  TTable* table = FApplication->MultiDataSet().Tables.Find(lu::assert_not_null(view)->Settings.TableName.UID);
  return FindRenderViewWebOfView(view->UID(), table);
}

TTreeLevel* TestRenderView::FindLevel(TView* view, const TUID& level) {
  TRenderViewWeb* render = RenderViewOf(view);
  // A view without a renderer, one that has no tree yet and a tree without the level all end in
  // the same failed check. The pointer returned stays owned by the render tree.
  if (render && render->Tree) {
    for (const auto& candidate : render->Tree->TreeLevels)
      if (candidate->UID() == level) return candidate.get();
  }
  Check(false, "Level Not Found");
  return nullptr;
}

TTreeMapNodeConst TestRenderView::FindNode(TRenderViewWeb* render, const std::vector<std::string>& path) {
  // Depth and node move down together: node is an index into the level at depth, starting at the
  // first node of the top level. An empty path therefore returns that top node.
  const TTree& tree = *lu::assert_not_null(lu::assert_not_null(render)->Tree.get());
  int32_t depth = 0;
  int32_t node = 0;
  // The children of a node are a contiguous run in the level below: a first child of 4 and a count
  // of 3 mean nodes 4, 5 and 6. The lambda captures node by reference and so searches under the
  // node reached so far.
  const auto childWith = [&](const TTreeLevel& level, const TTreeLevel& below, TValueIndex value) {
    const int32_t first = level.NFirstChild[static_cast<uint64_t>(node)];
    const int32_t count = level.NChildCount[static_cast<uint64_t>(node)];
    for (int32_t child = first; child < first + count; ++child)
      if (below.NValueIndex[static_cast<uint64_t>(child)] == value) return child;
    return -1;
  };
  for (const std::string& element : path) {
    // One path element may pass several levels without attribute before it meets the level it
    // names. With such a level directly below the top, the path {"A"} first steps to its total
    // node and then looks for A among that node's children.
    while (true) {
      // This comes before the level below is read, so a path with more elements than the tree has
      // levels for ends in the exception and not in an index past the end.
      if (depth + 1 >= tree.LevelCount()) throw std::runtime_error("Object is nullptr");
      const TTreeLevel& level = *tree.TreeLevels[static_cast<size_t>(depth)];
      const TTreeLevel& below = *tree.TreeLevels[static_cast<size_t>(depth + 1)];
      TTableItem* attribute = below.DivisionAttribute;
      if (attribute == nullptr) {
        // A level without attribute is one total node per parent: no path element names it.
        node = level.NFirstChild[static_cast<uint64_t>(node)];
        ++depth;
        continue;
      }
      TValueIndex value = -1;
      if (element == "+Rest") {
        // The rest bucket, where the attribute has one, is its last unique value. Without one the
        // element is passed over, and node and depth stay where they were.
        const int32_t last = attribute->UniqueValueCount() - 1;
        if (!attribute->IsRestValue(last)) break;
        value = last;
      } else {
        // A text that is no value of the attribute at all fails the check. A known value that
        // merely does not occur under this parent gives NullNode further down.
        value = attribute->StringToValueIndexExact(element);
        Check(value != -1);
      }
      node = childWith(level, below, value);
      ++depth;
      // The next element would use node as an index into the child arrays, so a negative one has
      // to leave here.
      if (node < 0) return NullNode;
      break;
    }
  }
  return tree.TreeLevels[static_cast<size_t>(depth)]->Node(node);
}

std::pair<int32_t, int32_t> TestRenderView::NodePosition(TTreeMapNodeConst node, int32_t xMode, int32_t yMode) {
  LU_ASSERT_REPORT(!IsNull(node), "Node != nilNode", __LINE__, "");
  const TTreeLevel& level = *node.TreeLevel;
  const TFloatRect outer = level.NodeRect(node.NodeIndex);
  const TFloatRect inner = InnerRect(level, node.NodeIndex);
  const TFloatRect margins = level.ChildrenMargins(node.NodeIndex);
  const float x = AxisPosition(xMode, outer.Left, outer.Right, inner.Left, inner.Right, margins.Left, margins.Right);
  const float y = AxisPosition(yMode, outer.Top, outer.Bottom, inner.Top, inner.Bottom, margins.Top, margins.Bottom);
  // The cast cuts off the fraction, so 15.5 becomes pixel 15.
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

void TestRenderView::ClickNode(TView* view, const std::vector<std::string>& path, int32_t xMode, int32_t yMode) {
  TRenderViewWeb* render = RenderViewOf(view);
  const TTreeMapNodeConst node = FindNode(render, path);
  const auto [x, y] = NodePosition(node, xMode, yMode);
  const std::string point = std::to_string(x) + "," + std::to_string(y);
  // A click is a rectangle whose two corners coincide: a position of 12 and 30 is sent as
  // "12,30,12,30".
  render->HandleSelect(point + "," + point, "000", "{\"depth\": " + std::to_string(LevelIndexOf(node)) + "}");
  RenderDashboard();
}

void TestRenderView::DragSelect(TView* view, const std::vector<std::string>& first,
                                const std::vector<std::string>& second, int32_t xMode1, int32_t yMode1,
                                int32_t xMode2, int32_t yMode2, const std::string& options) {
  TRenderViewWeb* render = RenderViewOf(view);
  const auto [x1, y1] = NodePosition(FindNode(render, first), xMode1, yMode1);
  const auto [x2, y2] = NodePosition(FindNode(render, second), xMode2, yMode2);
  // The corners are sorted per axis, so the nodes may be given in either order: positions (80, 10)
  // and (20, 60) both ways give "20,10,80,60". Unlike in ClickNode, the options, with any depth,
  // come from the caller.
  const std::string rectangle = std::to_string(std::min(x1, x2)) + "," + std::to_string(std::min(y1, y2)) + "," +
                                std::to_string(std::max(x1, x2)) + "," + std::to_string(std::max(y1, y2));
  render->HandleSelect(rectangle, "000", options);
  RenderDashboard();
}

void TestRenderView::CheckLevelTexts(TView* view, const TUID& level, const std::string& expression,
                                     const std::vector<std::string>& expected) {
  TTreeLevel* found = FindLevel(view, level);
  const auto count = static_cast<int32_t>(expected.size());
  // The count is compared first because the loop runs over the expected texts and would not notice
  // surplus nodes.
  Check(found->LevelNodesCount == count, "Level nodes count different from expected. " +
                                             std::to_string(found->LevelNodesCount) + " != " + std::to_string(count));
  for (int32_t i = 0; i < count; ++i) {
    std::string error;
    // The error text is not looked at; what counts is the display text, also for an expression
    // that fails.
    const std::string text = found->EvaluateNodeExpression(i, error, expression, true, FNoDependencies);
    const std::string& wanted = expected[static_cast<size_t>(i)];
    Check(text == wanted, text + " != " + wanted + " index:" + std::to_string(i));
  }
}

}  // namespace DudizezAzevoz
