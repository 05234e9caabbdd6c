// An end user's dashboards through "Lumora -weblive stdio": changing the dashboard answers its render
// result, filter panes and back-and-forward hash beside the data, the filter requests answer, and the
// browser's history brings the earlier dashboard back.

#include "application/document/UApplication.h"
#include "authentication/ULogin.h"
#include "controls/UControlCheckBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Under a menu and a tab two dashboards with a chart each on the global table; the first shows a check
// box in its right pane. Released and opened by a logged-in end user.
// The designer fixture's helpers, without its data table: an instance reads no workspace files.
class WebLiveStdioDashboardRender : public WebLiveStdioReleasedToEndUser {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path&) override {
    using namespace DudizezAzevoz;
    TTable* global = application.MultiDataSet().GetGlobalTable();
    auto box = std::make_unique<TControlCheckBox>(global);
    box->SetUID(Box);
    box->SetName("Letters");
    box->FDisplayName = "Letters";
    global->AddAttributeWithNode(std::move(box), true, true, TUID::TreeRootId(), 0);
    TNavInfo& nav = application.NavInfo();
    TNavInfoGroup* menu = nav.AddGroup("Finance & Co", niDashboardMenu, TUID::TreeRootId());
    TNavInfoGroup* tab = nav.AddGroup("Sales", niDashboardTab, nav.FTree.FindNode(menu->UID())->NodeId);
    const TUID tabNode = nav.FTree.FindNode(tab->UID())->NodeId;
    TDashboard* overview = nav.AddDashboard("Q1/Q2 overview", "overview", tabNode, Overview);
    TDashboard* detail = nav.AddDashboard("Detail", "detail", tabNode, Detail);
    for (const auto& [board, uid] : {std::pair{overview, OverviewChart}, std::pair{detail, DetailChart}}) {
      auto chart = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
      chart->FUID = uid;
      chart->FView->Settings.TableName.UID = global->UID();
      board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
    }
    overview->FiltersRight.FiltersList.push_back({{Box, "Letters"}});

    // A third dashboard: a chart on the second page of a tab container, and one in a collapsed pane.
    TDashboard* nested = nav.AddDashboard("Nested", "nested", tabNode, Nested);
    const auto add = [&](std::unique_ptr<TDashboardItem> item, const TDashboardItem* parent) {
      const TUID node = parent ? nested->DashelTree.FindNode(parent->UID())->NodeId : TUID::TreeRootId();
      return nested->AddDashboardItem(std::move(item), node);
    };
    const auto chartOn = [&](const TUID& uid) {
      auto chart = std::make_unique<TDashboardItemView>(nested, "Chart", dtCenterPane);
      chart->FUID = uid;
      chart->FView->Settings.TableName.UID = global->UID();
      return chart;
    };
    auto* tabs = static_cast<TDashboardItemContainer*>(add(std::make_unique<TDashboardItemContainer>(nested), nullptr));
    tabs->isTabContainer = true;
    add(std::make_unique<TDashboardItemContainer>(nested), tabs);
    TDashboardItem* secondPage = add(std::make_unique<TDashboardItemContainer>(nested), tabs);
    add(chartOn(TabbedChart), secondPage);
    TDashboardItem* folded = add(std::make_unique<TDashboardItemContainer>(nested), nullptr);
    folded->ExpandedByDefault.SetText("false");
    add(chartOn(FoldedChart), folded);
  }

  static ReplyFrame Ask(PipeClient& client, const std::string& name, const std::string& line) {
    ReplyFrame reply = client.Request(line);
    CheckFrame(reply, name, "application/json", "");
    return reply;
  }

  // The member names of the reply's top level, in order.
  static std::vector<std::string> TopMembers(const std::string& json) {
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    if (document.HasParseError() || !document.IsObject()) return {"<not an object: " + json + ">"};
    std::vector<std::string> names;
    for (const auto& member : document.GetObject()) names.emplace_back(member.name.GetString());
    return names;
  }

  const DudizezAzevoz::TUID Box{0xDA7A, 0xF};
  const DudizezAzevoz::TUID Overview{0xDA7A, 0xD0};
  const DudizezAzevoz::TUID Detail{0xDA7A, 0xD1};
  const DudizezAzevoz::TUID OverviewChart{0xDA7A, 0xC0};
  const DudizezAzevoz::TUID DetailChart{0xDA7A, 0xC1};
  const DudizezAzevoz::TUID Nested{0xDA7A, 0xD2};
  const DudizezAzevoz::TUID TabbedChart{0xDA7A, 0xC2};
  const DudizezAzevoz::TUID FoldedChart{0xDA7A, 0xC3};
};

TEST_F(WebLiveStdioDashboardRender, AnEndUserChangesDashboardsAndGoesBack) {
  auto client = StartEndUserSession();
  const std::string overview = Overview.ToString();
  const std::string detail = Detail.ToString();

  // The new application's own first dashboard comes first: the overview is the second.
  const ReplyFrame first = Ask(*client, "the overview", "&type=changeDashboard&dashboard=" + overview + "&");
  // The chart is the active item: its table's counts follow the items.
  EXPECT_THAT(TopMembers(first.body),
              testing::ElementsAre("dashboardid", "dashboarddisplayname", "renderinfo", "TableName",
                                   "currentTableCount", "currentVisibleCount", "filterinfo", "backforward", "data",
                                   "stores"))
      << first.body;
  EXPECT_EQ(JsonText(first.body, {"dashboardid"}), overview);
  EXPECT_EQ(
      JsonRaw(first.body, {"renderinfo", OverviewChart.ToString().c_str()}),
      R"({"nativeparams":{"SelectionColor":-16776961},"displaysubtitle":"","infoText":"","displayname":"",)"
      R"("displaypath":"Finance & Co - Sales - Q1/Q2 overview - Chart"})");
  EXPECT_EQ(JsonText(first.body, {"dashboarddisplayname"}), "Finance & Co - Sales - Q1/Q2 overview");
  EXPECT_EQ(JsonText(first.body, {"backforward", "hash"}), "0/1//Finance---Co/Sales/Q1-Q2-overview/");
  EXPECT_EQ(JsonRaw(first.body, {"backforward", "changed"}), "true");
  EXPECT_THAT(JsonRaw(first.body, {"filterinfo", "right"}), HasSubstr(R"("CollapseId":")" + Box.ToString() + "\""));
  EXPECT_EQ(JsonRaw(first.body, {"filterinfo", "user"}), "[]");
  EXPECT_EQ(JsonRaw(first.body, {"data"}), "{}");
  EXPECT_EQ(JsonRaw(first.body, {"stores", "activeitem"}),
            R"({"itemid":")" + OverviewChart.ToString() + R"(","type":1})");

  // The filter panes on their own, and the attributes the end user may filter by.
  const ReplyFrame panes =
      Ask(*client, "the filter panes", "&type=GetFilterInfo&dashboardItemId=" + OverviewChart.ToString() + "&");
  EXPECT_EQ(JsonRaw(panes.body, {"data"}), JsonRaw(first.body, {"filterinfo"}));
  const ReplyFrame attributes = Ask(*client, "the user filter list", "&type=GetUserFilterList&filtertext=&");
  EXPECT_THAT(attributes.body, StartsWith(R"({"data":[)"));
  EXPECT_EQ(Ask(*client, "a bad item", "&type=GetFilterInfo&dashboardItemId=nouid&").body,
            R"({"error":"Invalid UID."})");

  // The other dashboard: a new entry; its panes differ, so they are sent.
  const ReplyFrame second = Ask(*client, "the detail", "&type=changeDashboard&dashboard=detail&");
  EXPECT_EQ(JsonText(second.body, {"dashboardid"}), detail);
  EXPECT_EQ(JsonText(second.body, {"backforward", "hash"}), "1/2//Finance---Co/Sales/Detail/");
  EXPECT_EQ(JsonRaw(second.body, {"filterinfo", "right"}), "<missing>");
  // Unchanged panes are not sent again.
  const ReplyFrame again = Ask(*client, "the detail again", "&type=changeDashboard&dashboard=" + detail + "&");
  EXPECT_EQ(JsonText(again.body, {"backforward", "hash"}), "1/2//Finance---Co/Sales/Detail/");
  EXPECT_EQ(JsonRaw(again.body, {"filterinfo"}), "<missing>");

  // Back: the earlier state, and no new entry.
  const ReplyFrame back = Ask(*client, "back to the overview",
                              "&type=changeDashboard&setbackforward=" +
                                  DudizezAzevoz::URLEncode("0/1//Finance---Co/Sales/Q1-Q2-overview/") + "&");
  EXPECT_EQ(JsonText(back.body, {"dashboardid"}), overview);
  EXPECT_EQ(JsonRaw(back.body, {"backforward"}), "<missing>");
  EXPECT_THAT(JsonRaw(back.body, {"filterinfo", "right"}), HasSubstr(Box.ToString()));

  // Hashes of another shape and unknown dashboards change nothing.
  EXPECT_EQ(Ask(*client, "a hash of one part", "&type=changeDashboard&setbackforward=7&").body,
            R"({"error":"Invalid request: BackForwardData"})");
  EXPECT_EQ(Ask(*client, "a position below -1", "&type=changeDashboard&setbackforward=-5%2F0&").body,
            R"({"error":"Invalid request: BackForwardData"})");
  EXPECT_EQ(Ask(*client, "an unknown dashboard", "&type=changeDashboard&dashboard=nowhere&").body,
            R"({"error":"Dashboard not found: nowhere"})");
  const ReplyFrame still = Ask(*client, "still the overview", "&type=changeDashboard&");
  EXPECT_EQ(JsonText(still.body, {"dashboardid"}), overview);
  EXPECT_EQ(JsonText(still.body, {"backforward", "hash"}), "0/1//Finance---Co/Sales/Q1-Q2-overview/");
  EndSession(*client);
}

// The active item's counts through the program: a chart made active on the second page of a tab
// container has them (making it active shows its page), one in a collapsed pane has none.
TEST_F(WebLiveStdioDashboardRender, ACollapsedPaneHidesTheActiveItemsCounts) {
  auto client = StartEndUserSession();
  const ReplyFrame opened = Ask(*client, "the dashboard", "&type=changeDashboard&dashboard=" + Nested.ToString() + "&");
  EXPECT_EQ(JsonText(opened.body, {"dashboardid"}), Nested.ToString());
  const ReplyFrame tabbed =
      Ask(*client, "a chart on the second page", "&type=changeDashboard&activeitemid=" + TabbedChart.ToString() + "&");
  EXPECT_EQ(JsonRaw(tabbed.body, {"stores", "activeitem"}),
            R"({"itemid":")" + TabbedChart.ToString() + R"(","type":1})");
  for (const char* member : {"TableName", "currentTableCount", "currentVisibleCount"})
    EXPECT_NE(JsonRaw(tabbed.body, {member}), "<missing>") << member << ": " << tabbed.body;
  const ReplyFrame folded =
      Ask(*client, "a chart in a collapsed pane", "&type=changeDashboard&activeitemid=" + FoldedChart.ToString() + "&");
  EXPECT_EQ(JsonRaw(folded.body, {"stores", "activeitem"}),
            R"({"itemid":")" + FoldedChart.ToString() + R"(","type":1})");
  for (const char* member : {"TableName", "currentTableCount", "currentVisibleCount"})
    EXPECT_EQ(JsonRaw(folded.body, {member}), "<missing>") << member << ": " << folded.body;
  EndSession(*client);
}

TEST_F(WebLiveStdioDashboardRender, RenderRequestsNeedASession) {
  auto client = Start();
  for (const char* type : {"changeDashboard", "GetFilterInfo", "GetUserFilterList"}) {
    const ReplyFrame reply = client->Request(std::string("&type=") + type + "&");
    EXPECT_EQ(reply.body, R"({"error":"Invalid Session"})") << type;
    CheckFrame(reply, type, "application/json", "410");
  }
  EndSession(*client);
}

}  // namespace
