/*
 * Checks when dropping a selector onto a chart also puts it into the chart's items header. The
 * fixture builds a sales chart on a dashboard plus one selector, Drop sends the edit request as
 * the front end would, and Header reads back the resulting list of UIDs.
 */
#include "controls/UControlSelector.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/views/ChartDashboardTesting.h"
#include "lu/exception.h"
#include "service/URequestUpdate.h"
#include "tables/UMultiDataSet.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using ::testing::HasSubstr;

// The sales chart on a dashboard, with an attribute selector of its table.
class ViewEditorSelector : public lu_test::ChartDashboardFixture {
 protected:
  TTableItem* Selector = nullptr;

  // The order matters: the selector is attached to Table, which has to exist by then.
  void SetUp() override {
    ChartDashboardFixture::SetUp();
    MakeSales();
    MakeView({Region});
    ShowOnDashboard(200, 100);
    Selector = lu_test::AddControlOn<TControlSelector>(*Table, "S", nullptr);
    // The drop request names the selector by nothing but its UID, so the data set's UID cache has
    // to know it.
    DataSet.AddToAttributeUIDCache(Selector);
  }

  // Drops the attribute onto the region level with the task.
  std::string Drop(const TTableItem& attribute, const std::string& task) {
    const TViewLevel& level = ViewLevel(1);
    TRequestParameters params = {
        {"task", task},
        {"sourceObj", R"({"type":"attribute","itemid":")" + attribute.UID().ToString() + R"("})"},
        {"targetObj", R"({"type":"level","itemid":")" + level.FUID.ToString() + R"(","attributeid":")" +
                          Region->UID().ToString() + R"("})"}};
    // Required by the call; the tests here look at the header instead.
    TRequestUpdateSet updates;
    return View->HandleEditRequest(params, DataSet, false, updates);
  }

  std::vector<TUID> Header() const {
    std::vector<TUID> uids;
    for (const TControlRef& ref : Chart->FiltersHeader.FiltersList) uids.push_back(ref.UID);
    return uids;
  }
};

TEST_F(ViewEditorSelector, ADraggedSelectorJoinsTheItemsHeaderOnce) {
  Drop(*Selector, "DragBefore");
  EXPECT_EQ(Header(), std::vector<TUID>{Selector->UID()});
  // Repeating the drop must not add a second entry.
  Drop(*Selector, "DragBefore");
  EXPECT_EQ(Header(), std::vector<TUID>{Selector->UID()});
}

TEST_F(ViewEditorSelector, OnlyASelectorTheDashboardDoesNotShowJoins) {
  // Product is a plain attribute, not a selector, so the header stays empty.
  Drop(*Product, "DragBefore");
  EXPECT_TRUE(Header().empty());
  TControlRef shown;
  shown.UID = Selector->UID();
  Board->FiltersTop.FiltersList.push_back(shown);
  Drop(*Selector, "DragBefore");
  EXPECT_TRUE(Header().empty());
}

// "Dragon" is refused as a task, yet the header entry remains: it is made before the task name is
// rejected and is not taken back.
TEST_F(ViewEditorSelector, ASelectorStaysShownWhenTheTaskIsRefused) {
  EXPECT_THAT(lu_test::ErrorText([&] { Drop(*Selector, "Dragon"); }), HasSubstr("Unsupported task: Dragon"));
  EXPECT_EQ(Header(), std::vector<TUID>{Selector->UID()});
}

}  // namespace
