#pragma once
// The fixture of tests on rendered charts: render a view, find its render tree's levels and nodes by
// the values on the way down, compute a pixel inside a node, and click or drag as the web client does.

#include "test/UTestFramework.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TRenderViewWeb;
class TTreeLevel;
class TView;

class TestRenderView : public TTester {
 public:
  using TTester::FindLevel;

  // The view's web renderer renders width by height as one tile at (0, 0).
  void Render(TView* view, int32_t width, int32_t height);
  // Brings every renderer of the current dashboard up to date, as after a selection.
  void RenderDashboard();
  // The web renderer on the view's table whose view it is; null for none.
  TRenderViewWeb* RenderViewOf(TView* view);
  // Of the last rendering; "Level Not Found" for none.
  TTreeLevel* FindLevel(TView* view, const TUID& level);
  // A value text per level with an attribute, from the top; "+Rest" is the rest bucket. NullNode when
  // no child has the value.
  TTreeMapNodeConst FindNode(TRenderViewWeb* render, const std::vector<std::string>& path);
  // Modes 1 to 5 per axis, from the outer edge inwards to the centre and out again; 0 is an assertion.
  static std::pair<int32_t, int32_t> NodePosition(TTreeMapNodeConst node, int32_t xMode, int32_t yMode);
  void ClickNode(TView* view, const std::vector<std::string>& path, int32_t xMode, int32_t yMode);
  void DragSelect(TView* view, const std::vector<std::string>& first, const std::vector<std::string>& second,
                  int32_t xMode1, int32_t yMode1, int32_t xMode2, int32_t yMode2, const std::string& options);
  // The expression's display text on every node of the level, in node order.
  void CheckLevelTexts(TView* view, const TUID& level, const std::string& expression,
                       const std::vector<std::string>& expected);

  // Other names of the operations above, as the tests of different topics call them.
  using TTester::CheckLevelValues;
  void CheckLevelValues(TView* view, const TUID& level, const std::string& expression,
                        const std::vector<std::string>& expected) {
    CheckLevelTexts(view, level, expression, expected);
  }
  TRenderViewWeb* GetRenderViewWeb(TView* view) { return RenderViewOf(view); }
  static std::pair<int32_t, int32_t> NodePoint(TTreeMapNodeConst node, int32_t xMode, int32_t yMode) {
    return NodePosition(node, xMode, yMode);
  }
  void SelectNode(TView* view, const std::vector<std::string>& path, int32_t xMode, int32_t yMode) {
    ClickNode(view, path, xMode, yMode);
  }
  void SelectRange(TView* view, const std::vector<std::string>& first, const std::vector<std::string>& second,
                   int32_t xMode1, int32_t yMode1, int32_t xMode2, int32_t yMode2, const std::string& options) {
    DragSelect(view, first, second, xMode1, yMode1, xMode2, yMode2, options);
  }
  void CheckLevelNodeValues(TView* view, const TUID& level, const std::string& expression,
                            const std::vector<std::string>& expected) {
    CheckLevelTexts(view, level, expression, expected);
  }
  TTreeLevel* FindTreeLevel(TView* view, const TUID& level) { return FindLevel(view, level); }
  TRenderViewWeb* GetRenderView(TView* view) { return RenderViewOf(view); }
};

}  // namespace DudizezAzevoz
