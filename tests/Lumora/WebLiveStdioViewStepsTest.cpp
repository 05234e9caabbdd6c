// Charts through "Lumora -weblive stdio": the designer's level and overlay list, whose copy buffer's
// tasks the application answers before the list's own, and the web view's tiles, icons and addresses.

#include "actions/UActionStepViews.h"
#include "actions/UTableItemAction.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "model/UIcon.h"
#include "views/UOverlayScale.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <QBuffer>
#include <QImage>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using lu_test::CheckFrame;
using lu_test::ReplyFrame;
using testing::HasSubstr;

// The designer's application with one dashboard showing a chart of the table "Data".
class WebLiveStdioViewList : public lu_test::WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const std::filesystem::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "Board", TUID(0xB0A4, 1));
    auto chart = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    chart->FUID = Chart;
    chart->FView->Settings.TableName = {DataTable, "Data"};
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());

    // The same chart by A, whose bars carry the icon of an action that opens a web site.
    TTable* global = application.MultiDataSet().GetGlobalTable();
    auto action = std::make_unique<TTableItemAction>(global);
    action->SetUID(SiteAction);
    action->SetName("Site");
    action->FDisplayName = "Site";
    action->Icon = TIcon::FromBytes(Png(0xFF0000FFu));
    action->HoverIcon = TIcon::FromBytes(Png(0xFF00FF00u));
    auto address = std::make_unique<TActionStepOpenWebsite>();
    address->SetExpressionText(0, "'https://example.org/report?id=' + categoryname");
    action->AddActionStep(std::move(address), -1);
    global->AddAttributeWithNode(std::move(action), true, true, TUID::TreeRootId(), 0);
    auto bars = std::make_unique<TDashboardItemView>(board, "Bars", dtBottomPane);
    bars->FUID = Bars;
    TView& view = *bars->FView;
    view.Settings.TableName = {DataTable, "Data"};
    for (int32_t i = 1; i <= 2; ++i) view.InsertLevel(std::make_unique<TViewLevel>(&view), i);
    view.GetLevel(1)->GUIAttribute = {{AttributeA, "A"}};
    auto icon = std::make_unique<TOverlayIcon>(view.GetLevel(1));
    icon->ImageMethod = acAction;
    icon->Visibility = vbAlways;
    icon->OnClickActionList.UID = SiteAction;
    view.GetLevel(1)->AddOverlay(std::move(icon));
    board->AddDashboardItem(std::move(bars), TUID::TreeRootId());
  }

  static std::string Png(uint32_t argb) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(argb);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
  }

  // The view information of the item, sized first; the reply's body.
  std::string ViewInfo(lu_test::PipeClient& client, const DudizezAzevoz::TUID& item) {
    const std::string id = "&dashboardItemId=" + item.ToString() + "&";
    CheckFrame(client.Request("&type=resize-viewport&width=800&height=600" + id), "the viewport", "application/json",
               "");
    const ReplyFrame reply = client.Request("&type=json-viewinfo" + id);
    CheckFrame(reply, "the view information", "application/json", "");
    return reply.body;
  }

  // A request on the chart's list; the reply's "data" as JSON text.
  std::string List(lu_test::PipeClient& client, const std::string& name, const std::string& rest) {
    const ReplyFrame reply =
        client.Request("&type=groupedstore&storeid=leveloverlays&activeitemid=" + Chart.ToString() + rest);
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  }

  const DudizezAzevoz::TUID Chart{0xC4A7, 1};
  const DudizezAzevoz::TUID Bars{0xC4A7, 2};
  const DudizezAzevoz::TUID SiteAction{0xC4A7, 0xA};
};

TEST_F(WebLiveStdioViewList, CopyBufferTasksComeBeforeTheListsOwn) {
  auto client = StartDesignerSession();
  lu_test::ShowFirstDashboard(*client);
  const std::string item = ListItem(AttributeC.ToString(), "attribute");
  const std::string copied = List(*client, "a copy", "&task=copy&copypaste=copy&items=%5B" + item + "%5D&");
  EXPECT_TRUE(copied.starts_with("BXML")) << copied;
  EXPECT_THAT(List(*client, "a cut", "&task=cut&items=%5B" + item + "%5D&"), HasSubstr("obsolete request task"));
  EXPECT_THAT(List(*client, "a copy without its mode", "&task=copy&items=%5B" + item + "%5D&"),
              HasSubstr("Invalid copy."));
  // The list itself and the tasks of neither stay as they were.
  EXPECT_THAT(List(*client, "the list", "&task=getAllList&"), HasSubstr(R"("type":"view")"));
  EXPECT_EQ(JsonRaw(List(*client, "an unknown task", "&task=nothing&"), {"data"}), "{}");
  EndSession(*client);
}

TEST_F(WebLiveStdioViewList, TilesIconsAndAddressesOfTheWebView) {
  auto client = StartDesignerSession();
  CheckFrame(client->Request("&type=changeDashboard&dashboard=Board&"), "the dashboard", "application/json", "");
  // Plain tiles are the client's to leave out; tiles under an always-visible icon are shown.
  EXPECT_EQ(JsonRaw(ViewInfo(*client, Chart), {"data", "viewinfo", "showtiles"}), "false");
  const std::string bars = ViewInfo(*client, Bars);
  EXPECT_EQ(JsonRaw(bars, {"data", "viewinfo", "showtiles"}), "true");
  // Each bar's icon: the action's picture with the address it opens for the bar, then its second picture.
  rapidjson::Document document;
  const rapidjson::Value* nodes = nullptr;
  ASSERT_EQ(JsonAt(document, bars, {"data", "nodeinfo", "newnodes"}, nodes), nullptr) << bars;
  std::vector<std::string> addresses;
  for (const rapidjson::Value& entry : nodes->GetArray()) {
    if (entry[1].GetInt() != 1) continue;
    const rapidjson::Value& info = entry[6];
    ASSERT_TRUE(info.HasMember("0")) << bars;
    const rapidjson::Value& pictures = info["0"];
    ASSERT_EQ(pictures.Size(), 2u) << bars;
    ASSERT_EQ(pictures[0].Size(), 6u);
    ASSERT_EQ(pictures[1].Size(), 5u);
    EXPECT_NE(pictures[0][0].GetInt(), pictures[1][0].GetInt()) << "two pictures, two numbers";
    EXPECT_GT(pictures[0][3].GetInt(), 0);
    addresses.push_back(pictures[0][5].GetString());
  }
  EXPECT_THAT(addresses, testing::UnorderedElementsAre("https://example.org/report?id=x",
                                                       "https://example.org/report?id=y",
                                                       "https://example.org/report?id=z"));
  EndSession(*client);
}

}  // namespace
