// The order of a bar chart's bars: by size by default, and by value after a click on a level, the
// direction turning on every click, the empty value last ascending and first descending, and the
// outer bars following their first inner bar when the inner level is sorted.
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestRenderView.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestAutoSort {

class MyTester : public TestRenderView {
 public:
  // Clicks the middle of the top margin of the view's first level, above the level's first node: the
  // web client's way to sort that level.
  void ClickLevel(TView* view, int32_t level) {
    TRenderViewWeb* render = GetRenderViewWeb(view);
    // A view that has no web render yet would be dereferenced: the case fails instead of crashing.
    Check(render != nullptr, "Object is nullptr");
    const TTreeMapNodeConst node = render->Tree->TreeLevels[static_cast<size_t>(level)]->Node(0);
    const int32_t x = NodePoint(node, 1, 1).first;
    const auto y = static_cast<int32_t>(0.5 * view->GetLevel(0)->ChildrenMarginTop);
    render->HandleClick(FCore.get(), static_cast<float>(x), static_cast<float>(y), level, 0);
    RenderDashboard();
  }

  void TestAutoSort() {
    StartTest("Test Auto sort");
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    TTableItem* text = AddDataAttribute(table, "String", {"q", "c", "c", "d", "d", "d", "e", "f", "g", ""}, adtString);
    TTableItem* integer =
        AddDataAttribute(table, "integer", {"2", "0", "99", "5", "6", "7", "8", "9", "10", "4"}, adtInteger);
    TTableItem* size = AddDataAttribute(
        table, "double", {"2.0", "2.3", "2.4", "2.5", "2.6", "2.7", "2.8", "2.9", "3.0", "20"}, adtDouble);
    TView* view = CreateDashboardWithView(FApplication, "D1", "", table->UID()).second;
    SetViewLevels(view, {{"Bars", {text, integer}}}, "Bar_chart");
    view->Settings.UserSizeAttribute.UID = size->UID();
    view->Settings.UserSizeMethod = usersizeSum;
    Render(view, 10, 10);

    struct Row {
      std::string SubTest;
      int32_t Click;  // the level clicked first; -1 for none
      int32_t Level;
      std::string Expression;
      std::vector<std::string> Expected;
    };
    const std::vector<Row> rows{
        {"", -1, 1, "value", {"", "d", "c", "g", "f", "e", "q"}},
        {"", -1, 1, "size", {"20", "7.8", "4.7", "3", "2.9", "2.8", "2"}},
        {"Sort on first Level", 1, 1, "value", {"c", "d", "e", "f", "g", "q", ""}},
        {"Sort on first Level", 1, 1, "value", {"", "q", "g", "f", "e", "d", "c"}},
        {"Sort on second Level", 2, 1, "value", {"c", "g", "f", "e", "d", "", "q"}},
        {"Sort on second Level", -1, 2, "value", {"99", "0", "10", "9", "8", "7", "6", "5", "4", "2"}},
        {"Sort on second Level", 2, 1, "value", {"c", "q", "", "d", "e", "f", "g"}},
        {"Sort on second Level", -1, 2, "value", {"0", "99", "2", "4", "5", "6", "7", "8", "9", "10"}},
    };
    for (const Row& row : rows) {
      if (!row.SubTest.empty()) StartSubTest(row.SubTest);
      if (row.Click >= 0) ClickLevel(view, row.Click);
      CheckLevelValues(view, view->GetLevel(row.Level)->UID(), row.Expression, row.Expected);
    }
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestAutoSort(); });
}

}  // namespace DudizezAzevoz::UTestAutoSort
