// Selection filters and the filter panes through "Lumora -weblive stdio", on charts with the default
// view settings (selections through filters): a page that sets its session up again is drawn afresh
// with its filter panes, and an attribute toggled onto the chart's filters is saved and drawn with.

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;
using testing::HasSubstr;

// The designer's data (A: x, y, x, z) charted by A on the only dashboard, with a list box on A in
// the right pane.
class WebLiveStdioSelectionFilters : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    AddControl<TFilterListBox>(data, Box, "Letters", "Letters", TTableItemRef{{AttributeA, "A"}});
    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "d1", Board);
    board->FiltersRight.FiltersList.push_back({{Box, "Letters"}});
    auto chart = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    chart->FUID = Chart;
    TView& view = *chart->FView;
    view.Settings.TableName.UID = DataTable;
    view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
    view.GetLevel(1)->GUIAttribute = {{AttributeA, "A"}};
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
  }

  const DudizezAzevoz::TUID Box{0xDA7A, 0x40};
  const DudizezAzevoz::TUID Board{0xDA7A, 0xD0};
  const DudizezAzevoz::TUID Chart{0xDA7A, 0xC0};
};

// The client's page keeps nothing of what it was sent once it loads anew and sets its session up again:
// the next render sends the filter panes, which an unchanged render leaves out, and draws the chart
// afresh, as a new render object.
TEST_F(WebLiveStdioSelectionFilters, ASessionSetUpAgainIsSentItsFilterPanes) {
  auto client = StartDesignerSession();
  const std::string chart = Chart.ToString();
  const std::string dashboard = "&type=changeDashboard&dashboard=d1&";
  const ReplyFrame first = AskJson(*client, "the dashboard", dashboard);
  EXPECT_THAT(JsonRaw(first.body, {"filterinfo", "right"}), HasSubstr(Box.ToString())) << first.body;
  EXPECT_EQ(AskJson(*client, "the viewport", "&type=resize-viewport&width=240&height=120&dashboardItemId=" + chart + "&")
                .body,
            R"({"data":{}})");
  const ReplyFrame drawn = AskJson(*client, "the dashboard drawn", dashboard);
  EXPECT_EQ(JsonRaw(drawn.body, {"renderinfo", chart.c_str(), "viewinfo", "datacount"}), "4") << drawn.body;
  const ReplyFrame again = AskJson(*client, "the dashboard again", dashboard);
  EXPECT_EQ(JsonRaw(again.body, {"filterinfo"}), "<missing>") << "unchanged panes are not sent again";
  EXPECT_EQ(JsonRaw(again.body, {"renderinfo", chart.c_str(), "viewinfo"}), R"({"nochange":true})");

  Exchange(*client, {"the page set up again", "&type=.init&workspace=alice/ws1&designer=true&tag=e2e&",
                     R"({"data":{"success":true}})", ""});
  const ReplyFrame reloaded = AskJson(*client, "the dashboard of the new page", dashboard);
  EXPECT_EQ(JsonRaw(reloaded.body, {"filterinfo"}), JsonRaw(first.body, {"filterinfo"}));
  // A chart drawn afresh has no viewport until the new page sends one.
  EXPECT_EQ(JsonRaw(reloaded.body, {"renderinfo", chart.c_str(), "viewinfo"}), "<missing>") << reloaded.body;
  EXPECT_EQ(JsonRaw(AskJson(*client, "and once more", dashboard).body, {"filterinfo"}), "<missing>");
  EndSession(*client);
}

// "ToggleFiltersView" of a plain attribute makes it one of the active chart's filters. The list is
// stored: the save writes it, and a new session opens the application again and draws the chart and
// its filter panes with it.
TEST_F(WebLiveStdioSelectionFilters, AToggledAttributeActsOnTheActiveItemAndIsSavedAndDrawn) {
  auto client = StartDesignerSession();
  const std::string chart = Chart.ToString();
  const std::string dashboard = "&type=changeDashboard&dashboard=d1&";
  AskJson(*client, "the dashboard", dashboard);
  const ReplyFrame toggled =
      AskJson(*client, "the toggle of an attribute",
              "&type=groupedstore&storeid=headerfilterslist&task=ToggleFiltersView&activeitemid=" + chart +
                  "&filter=" + ListItem(AttributeA.ToString(), "attribute") + "&");
  EXPECT_EQ(JsonRaw(toggled.body, {"data"}), "[]") << toggled.body;
  Exchange(*client, {"the save", "&type=UpdateProject&", R"({"data":{"success":true,"numcommits":0}})", ""});
  EndSession(*client);

  DudizezAzevoz::TApplication saved(nullptr);
  DudizezAzevoz::TFileStream file((Root / "workspaces" / "alice" / "ws1" / "apps.lup").string(),
                                  DudizezAzevoz::fmOpenRead);
  saved.ReadFromStream(file);
  const DudizezAzevoz::TDashboard* board = saved.NavInfo().FindDashboard(Board);
  ASSERT_NE(board, nullptr);
  const DudizezAzevoz::TDashboardItem* item = board->FindDashboardItem(Chart);
  ASSERT_NE(item, nullptr);
  ASSERT_NE(item->GetSettingsConst(), nullptr);
  const auto& active = item->GetSettingsConst()->ActiveFiltersList;
  EXPECT_TRUE(std::any_of(active.begin(), active.end(), [&](const auto& ref) { return ref.UID == AttributeA; }));

  auto again = StartDesignerSession();
  const ReplyFrame reopened = AskJson(*again, "the dashboard after the reload", dashboard);
  EXPECT_EQ(JsonRaw(reopened.body, {"error"}), "<missing>") << reopened.body;
  EXPECT_THAT(JsonRaw(reopened.body, {"filterinfo", "right"}), HasSubstr(Box.ToString())) << reopened.body;
  EXPECT_EQ(AskJson(*again, "the viewport", "&type=resize-viewport&width=240&height=120&dashboardItemId=" + chart + "&")
                .body,
            R"({"data":{}})");
  const ReplyFrame drawn = AskJson(*again, "the chart drawn after the reload", dashboard);
  EXPECT_EQ(JsonRaw(drawn.body, {"renderinfo", chart.c_str(), "viewinfo", "datacount"}), "4") << drawn.body;
  EndSession(*again);
}

}  // namespace
