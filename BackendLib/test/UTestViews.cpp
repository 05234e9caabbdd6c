// Rendering a chart view: views set up alike render to the same picture, a list's last squarified level
// is drawn merged, and a viewport resize redraws the picture without recomputing the view's data.
#include "application/document/UApplication.h"
#include "checks/UExpressionChecks.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/USetOfDashboards.h"
#include "data/UTableEdit.h"
#include "gr32/UImageToPNG.h"
#include "json/UJSONBuilder.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderView.h"
#include "rendering/URenderViewWeb.h"
#include "tableitems/UScopedTableItem.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestViews {

struct MyTester : TTester {
  // Sizes of the levels 3 down to 0 of a view of at least four levels.
  static void SetLevelSizes(TView* view) {
    struct TSizes {
      int32_t Level;
      double Height;
      double Width;
      float MarginTopDown;
      bool SideMargins;
    };
    const TSizes rows[] = {{3, 40, 40, 20, false}, {2, 50, 150, 20, false}, {1, 250, 60, 20, false},
                           {0, 1500, 1000, 30, true}};
    LU_ASSERT(view->LevelCount() >= 4);
    for (const TSizes& row : rows) {
      TViewLevel& level = *view->GetLevel(row.Level);
      level.HeightOfNode = row.Height;
      level.WidthOfNode = row.Width;
      level.ChildrenMarginTop = row.MarginTopDown;
      level.ChildrenMarginDown = row.MarginTopDown;
      if (row.SideMargins) {
        level.ChildrenMarginLeft = row.MarginTopDown;
        level.ChildrenMarginRight = row.MarginTopDown;
      }
    }
  }

  // The list "Rows:" A1, "Columns:" A2 and A3 on a new dashboard's view of T1.
  std::pair<TDashboardItemView*, TView*> ListView(const std::string& dashboard, TTable* table) {
    auto made = CreateDashboardWithView(nullptr, dashboard, "", table->UID());
    SetViewLevels(made.second, {{"Rows:", {FindAttr("T1:A1")}}, {"Columns:", {FindAttr("T1:A2"), FindAttr("T1:A3")}}},
                  "List");
    return made;
  }

  TTable* MakeTable(const std::vector<std::string>& thirdValues) {
    TTable* table = CreateEditTable("T1", {});
    AddDataAttribute(table, "A1", {"1", "2", "3", "4", "5", "6", "7", "8"}, adtString);
    AddDataAttribute(table, "A2", std::vector<std::string>(8, "2"), adtString);
    AddDataAttribute(table, "A3", thirdValues, adtString);
    return table;
  }

  std::unique_ptr<ScopedTableItem> RenderItem(TDashboardItemView& item) {
    std::unique_ptr<ScopedTableItem> render =
        CreateTemporaryRenderView("View test renderer", taRenderObject, *FNoDependencies, item, FApplication);
    static_cast<TRenderView&>(*render->get()).RenderView(1000, 1000, false, 0, 0);
    return render;
  }

  static TRenderView& Renderer(const std::unique_ptr<ScopedTableItem>& render) {
    return static_cast<TRenderView&>(*render->get());
  }

  void CheckSamePictures(const std::unique_ptr<ScopedTableItem>& first, const std::unique_ptr<ScopedTableItem>& second) {
    CheckEqualText(ImageToPNGBytes(Renderer(first).Picture()), ImageToPNGBytes(Renderer(second).Picture()),
                   "The two bitmaps are not equal to eachother");
  }

  void TestDetailsListHeuristic() {
    StartTest("DetailsListHeuristic");
    NewApplication();
    std::string label;
    for (int32_t i = 0; i < 9; ++i) label += "VERYLONGLABEL";
    TTable* table = MakeTable(std::vector<std::string>(8, label));

    auto [item1, view1] = ListView("D1", table);
    SetLevelSizes(view1);
    const std::unique_ptr<ScopedTableItem> render1 = RenderItem(*item1);

    auto [item2, view2] = ListView("D2", table);
    view2->GetLevel(3)->DirectionMethod = dirmVertical;
    SetLevelSizes(view2);
    const std::unique_ptr<ScopedTableItem> render2 = RenderItem(*item2);
    CheckSamePictures(render1, render2);
  }

  void TestCollapsedSelfCoordinatesHeuristic() {
    StartTest("Collapsed SelfCoordinates Heuristic");
    NewApplication();
    TTable* table = MakeTable({"a", "b", "c", "d", "e", "f", "g", "h"});
    auto [item, view] = ListView("D1", table);
    CheckEqual(int64_t{divSquarify}, int64_t{view->GetLevel(view->LevelCount() - 1)->DivideMethod}, "");
    const std::unique_ptr<ScopedTableItem> first = RenderItem(*item);
    const TView& working = *Renderer(first).WorkingView;
    CheckEqual(int64_t{divMergeAllNodes}, int64_t{working.GetLevel(working.LevelCount() - 1)->DivideMethod}, "");
    const std::unique_ptr<ScopedTableItem> second = RenderItem(*item);
    CheckSamePictures(first, second);
  }

  // The web renderer the item's table keeps for it.
  TRenderViewWeb& WebRenderer(const TUID& itemUID) {
    auto* web = dynamic_cast<TRenderViewWeb*>(THTMLwrite(nullptr, FApplication).GetRenderItem(itemUID));
    if (!web) throw std::runtime_error("Object is nullptr");
    return *web;
  }

  void RenderCurrentDashboard() {
    THTMLwrite writer(nullptr, FApplication);
    TJSONObject reply;
    writer.RenderDashboard(reply, {}, *FNoDependencies);
  }

  // The output hash of the records filter the renderer hands its level tree; a renderer that has not
  // built a tree yet has none.
  static luhash_t DataHash(TRenderViewWeb& render) {
    if (!render.FilterItem) throw std::runtime_error("Object is nullptr");
    return render.FilterItem->OutputHash();
  }

  void TestResizeKeepsViewData() {
    StartTest("Resizing view does not recalculate the view's data.");
    NewApplication();
    TTable* table = CreateEditTable("T1", {"A1"});
    auto [item, view] = CreateDashboardWithView(nullptr, "View", "", table->UID());
    FApplication->NavInfo().FDashboards.SetActiveDashboard(item->GetDashboard());

    RenderCurrentDashboard();
    TRenderViewWeb& render = WebRenderer(item->UID());
    CheckEqualNumber(1, render.Picture().Width, "");
    const luhash_t before = DataHash(render);
    render.ViewportWidth = 1000;
    render.ViewportHeight = 1000;
    RenderCurrentDashboard();
    // Row mended from 999 by the project's decision on rows that the product's rules cannot give: a chart
    // that asks no size of its own gets the viewport's full width (the scroll bar that the sizing reserves
    // is given back when nothing overflows), and no sizing step takes a pixel off, so the picture is 1000
    // wide.
    CheckEqualNumber(1000, render.Picture().Width, "");
    Check(before == DataHash(render),
          "Not equal mismatch. BuildRenderJSON should return whether the visible data changed, which is not the case "
          "when setting a viewport size.");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestDetailsListHeuristic();
    tester.TestCollapsedSelfCoordinatesHeuristic();
    tester.TestResizeKeepsViewData();
  });
}

}  // namespace DudizezAzevoz::UTestViews
