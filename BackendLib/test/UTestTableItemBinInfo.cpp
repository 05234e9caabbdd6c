// The bin information of an automatically binned date axis: computed with the first render of a
// chart, then kept, so that a second render at the same size initializes no recorded item.
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "lu/on_leave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestRenderView.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestTableItemBinInfo {

struct MyTester : TestRenderView {
  static std::vector<std::string> UIDTexts(const std::set<TUID>& uids) {
    std::vector<std::string> texts;
    for (const TUID& uid : uids) texts.push_back(uid.ToString());
    return texts;
  }

  void TestCachingOfBinning() {
    StartTest("Test caching of binning");
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    TTableItem* dateTableItem =
        AddDataAttribute(table, "Date", {"0", "0", "0", "0", "1", "2", "3", "4", "5", "6"}, adtDate);

    TMultiDataSet& dataSet = FApplication->MultiDataSet();
    std::set<TUID> firstRender;
    dataSet.InitializedItemsRecord = &firstRender;
    // The sets are this function's: nothing may keep pointing at them once it ends, also on failure.
    const lu::on_leave detach([&dataSet] { dataSet.InitializedItemsRecord = nullptr; });

    TView* view = CreateDashboardWithView(nullptr, "D1", table->UID()).second;
    SetViewLevels(view, {{"X-axis:", {dateTableItem}}}, "Line_graph");
    view->Settings.UserSizeMethod = usersizeCustom;
    // Empty bins are drawn too, so that the axis spans the column's whole range.
    for (TViewLevel* level : view->GetLevels()) {
      level->AddEmptyNodes = true;
      level->AddOnlyEmptyNodesOfParent = false;
      level->AddOnlyEmptyNodesinView = false;
    }
    // The template's fourth level is its X-axis.
    const TUID levelId = view->GetLevel(3)->UID();
    LU_ASSERT_REPORT(view->FindLevel(levelId)->GetAttributeRef().UID == dateTableItem->UID(),
                     "view->GetLevelFromUID(levelId)->DivisionAttributeName() == dateTableItem->UID()", __LINE__, "");
    TViewLevel* xAxis = view->FindLevel(levelId);
    xAxis->ShowRestOnTopXBinning = false;
    xAxis->MapAttributeType = maAutoBins;
    xAxis->WidthOfNode = 12.0;

    Render(view, 400, 200);
    Check(firstRender.count(dateTableItem->UID()) == 1, "The Date column should have been initialized");

    std::set<TUID> secondRender;
    dataSet.InitializedItemsRecord = &secondRender;
    Render(view, 400, 200);
    CheckContainerEqual({}, UIDTexts(secondRender), "TBinInfo should cache BinInfo and reuse on subsequent render");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestCachingOfBinning(); });
}

}  // namespace DudizezAzevoz::UTestTableItemBinInfo
