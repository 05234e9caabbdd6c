// The render-view fixture on one rendered chart: the render view of a view, the walk from the root,
// and the pixel positions of the five modes per axis.
#include "TesterTesting.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UTableEdit.h"
#include "rendering/URenderViewWeb.h"
#include "test/UTestRenderView.h"
#include "gr32/UGeometry.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>

namespace {

using namespace DudizezAzevoz;

class RenderViewFixture : public lu_test::TesterTest<TestRenderView> {
 protected:
  void SetUp() override {
    lu_test::TesterTest<TestRenderView>::SetUp();
    T->NewApplication();
    // Rendering translates; this installation root has no translation process.
    T->FCore->SetTranslatorFactory(nullptr);
  }
  // A chart of two levels on a table of one record.
  TView* RenderedView() {
    TTableEdit* table = T->CreateEditTable("T1", {"A1"});
    const auto [item, view] = T->CreateDashboardWithView(nullptr, "D", table->UID());
    const std::unique_ptr<TView> fresh = TView::TViewWithDefaultLevel(item, T->FApplication);
    view->Assign(*fresh, lamCopy);
    view->Settings.TableName.UID = table->UID();
    T->Render(view, 1000, 1000);
    return view;
  }
};

TEST_F(RenderViewFixture, TheFiveModesRunFromTheOuterEdgeToTheCentreAndBack) {
  TView* view = RenderedView();
  TRenderViewWeb* render = T->RenderViewOf(view);
  ASSERT_NE(render, nullptr);
  ASSERT_NE(render->Tree, nullptr);
  const TTreeMapNodeConst root = T->FindNode(render, {});
  ASSERT_FALSE(IsNull(root));
  EXPECT_EQ(root.NodeIndex, 0);
  const TFloatRect outer = root.TreeLevel->NodeRect(0);
  std::vector<std::pair<int32_t, int32_t>> points;
  for (int32_t mode = 1; mode <= 5; ++mode) points.push_back(TestRenderView::NodePosition(root, mode, mode));
  for (size_t i = 1; i < points.size(); ++i) {
    EXPECT_LE(points[i - 1].first, points[i].first) << "mode " << i;
    EXPECT_LE(points[i - 1].second, points[i].second) << "mode " << i;
  }
  EXPECT_GE(points.front().first, static_cast<int32_t>(outer.Left));
  EXPECT_LE(points.back().first, static_cast<int32_t>(outer.Right));
  // The centre of the area inside the margins, truncated toward zero.
  const TFloatRect inner =
      root.TreeLevel->NInnerRect.size() > 0 ? root.TreeLevel->NInnerRect[0] : root.TreeLevel->NodeRect(0);
  EXPECT_EQ(points[2], std::make_pair(static_cast<int32_t>((inner.Left + inner.Right) * 0.5f),
                                      static_cast<int32_t>((inner.Top + inner.Bottom) * 0.5f)));
  EXPECT_THAT(FailureOf([&] { TestRenderView::NodePosition(root, 0, 3); }), testing::HasSubstr("false"));
  EXPECT_THAT(FailureOf([&] { TestRenderView::NodePosition(root, 3, 0); }), testing::HasSubstr("false"));
  EXPECT_THAT(FailureOf([&] { TestRenderView::NodePosition(NullNode, 3, 3); }),
              testing::HasSubstr("Node != nilNode"));
  EXPECT_EQ(TestRenderView::NodePosition(root, 6, 6), std::make_pair(0, 0));
}

TEST_F(RenderViewFixture, AnUnknownLevelFailsItsCheck) {
  TView* view = RenderedView();
  EXPECT_EQ(FailureOf([&] { T->FindLevel(view, TUID(7, 7)); }), "FAIL: T: Init: Level Not Found");
  EXPECT_EQ(T->FindLevel(view, view->GetLevel(0)->UID()), T->RenderViewOf(view)->Tree->TreeLevels.front().get());
}

// Render sizes the item as the client does, so that the dashboard's render after a change lays the
// view out again, as the checks after a click or a selection need.
TEST_F(RenderViewFixture, TheDashboardRenderRedrawsARenderedViewAfterAChange) {
  TView* view = RenderedView();
  view->GetLevel(0)->ChildrenMarginTop = 50;
  T->RenderDashboard();
  EXPECT_EQ(T->RenderViewOf(view)->Tree->TreeLevels.front()->ChildrenMarginTop, 50);
}

}  // namespace
