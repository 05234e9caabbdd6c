// Rectangles drawn on a chart's category date axis become range selection filters: the range follows
// the categories from the first to the end of the last one, and a rectangle without extent along the
// axis is left to the nodes under it.

#include "controls/UTableItemControl.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "lu/assert_cast.h"
#include "model/UDependencyCallback.h"
#include "rendering/URenderViewWeb.h"
#include "views/UOverlayScale.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

class RenderViewWebScaleSelectTest : public lu_test::WebItemsFixture {
 protected:
  // INT2 (2 to 11) in one row of bars, with a date axis along its categories.
  void SetUp() override {
    WebItemsFixture::SetUp();
    TDashboardItemView* item = AddView("Chart", {"INT2"});
    item->FView->GetLevel(1)->DivideMethod = divBar;
    item->FView->GetLevel(1)->DirectionMethod = dirmVertical;
    TModelRoles context = &App;
    Web = lu::assert_cast<TRenderViewWeb>(CreateRenderDashboardItem(context, item));
    Web->ViewportWidth = 800;
    Web->ViewportHeight = 600;
    TJSONObject reply;
    Web->Render(reply, nullptr);
    TTreeLevel& level = *Web->Tree->TreeLevels[1];
    Scale = static_cast<TOverlayScale*>(level.AddOverlay(std::make_unique<TOverlayScale>(&level)));
    Scale->IsCategoryDateAxis = true;
    level.AxisScaleOverlays = {Scale, Scale};
    Web->Tree->TreeLevels.front()->PrepareScales();
    Web->Tree->TreeLevels.front()->ComputeScales();
  }

  TTreeLevel& Categories() const { return *Web->Tree->TreeLevels[1]; }

  // The pixel along the axis at the fraction of category index: 0 its start, 0.5 its middle, 1 its end.
  double AlongAxis(int32_t index, double fraction) const {
    const TFloatRect rect = Categories().NodeRect(index);
    return AlongX() ? rect.Left + fraction * (rect.Right - rect.Left) : rect.Top + fraction * (rect.Bottom - rect.Top);
  }
  bool AlongX() const { return Categories().ScaleMapping(*Scale, Scale->FIndex.Entries().front()).AlongX; }

  // The selection texts of the filter made by a rectangle from pixel a to pixel b along the axis,
  // across the middle of the first category; empty when no filter was made.
  std::vector<std::string> Select(double a, double b) {
    const TFloatRect first = Categories().NodeRect(0);
    const double middle = AlongX() ? (first.Top + first.Bottom) / 2 : (first.Left + first.Right) / 2;
    const std::string rectangle =
        AlongX()
            ? std::to_string(a) + "," + std::to_string(middle) + "," + std::to_string(b) + "," + std::to_string(middle)
            : std::to_string(middle) + "," + std::to_string(a) + "," + std::to_string(middle) + "," + std::to_string(b);
    Web->HandleSelect(rectangle, "000", R"({"OnScale":true,"depth":1})");
    const std::vector<TControlRef>& filters = App.CurrentSelectionFilters(NoDependencyTracking);
    if (filters.empty()) return {};
    TTableItemControl* control = DataSet.GetAttributeByUIDNoCreate(filters.front().UID)->AsControl();
    return control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  }

  TRenderViewWeb* Web = nullptr;
  TOverlayScale* Scale = nullptr;
};

TEST_F(RenderViewWebScaleSelectTest, ARectangleOnADateAxisSelectsTheCategoriesItSpans) {
  ASSERT_EQ(Categories().LevelNodesCount, 10);
  ASSERT_EQ(Scale->FIndex.Entries().size(), 1u);
  const struct {
    const char* name;
    int32_t fromIndex;
    double fromFraction;
    int32_t toIndex;
    double toFraction;
    std::vector<std::string> expected;
  } rows[] = {
      // The values grow with the categories: 2.5 to 4.5, snapped to the values around.
      {"from the first category to the third", 0, 0.5, 2, 0.5, {"3", "5"}},
      // The last category, 11, reaches to its end at 12, beyond the start that carries its value.
      {"on to the end of the last category", 0, 0.5, 9, 1.5, {"3", "12"}},
      // No extent along the axis: the one category under it is selected as a value.
      {"a point", 0, 0.2, 0, 0.2, {"2"}},
  };
  for (const auto& row : rows) {
    App.ClearUserFilters();
    EXPECT_EQ(Select(AlongAxis(row.fromIndex, row.fromFraction), AlongAxis(row.toIndex, row.toFraction)), row.expected)
        << row.name;
  }
}

}  // namespace
