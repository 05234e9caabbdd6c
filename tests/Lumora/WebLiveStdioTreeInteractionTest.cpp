// A chart the browser draws itself, driven through "Lumora -weblive stdio" as the web view drives it:
// a click selects a record, a rubber band adds a region's, a click on a region's header sorts the
// next render through the header's hidden action, and the view information carries the drawing
// commands of the interactive overlays.

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "uid/UUID.h"
#include "views/UOverlayLabel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;

// Twelve sales in four regions (records 0-2 North, 3-4 South, 5-8 East, 9-11 West), charted by
// region with a sort header in each region's top margin. Selections are record selections: the
// chart makes no user filters.
class WebLiveStdioTreeInteraction : public WebLiveStdioReleasedToEndUser {
 protected:
  void SetUp() override {
    WebLiveStdioReleasedToEndUser::SetUp();
    fs::create_directories(Root / "serverdata");
    std::ofstream(Root / "serverdata" / "sales.csv")
        << "Region\tProduct\tAmount\n"
           "North\tTea\t30\nNorth\tCoffee\t12\nNorth\tCocoa\t7\n"
           "South\tTea\t25\nSouth\tCoffee\t18\n"
           "East\tTea\t9\nEast\tCoffee\t14\nEast\tCocoa\t5\nEast\tTea\t11\n"
           "West\tCoffee\t20\nWest\tCocoa\t8\nWest\tTea\t16\n";
  }

  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path&) override {
    using namespace DudizezAzevoz;
    AddServerTextTable(application, Sales, "Sales", "sales.csv",
                       {{"Region", Region, idtString}, {"Product", Product, idtString}, {"Amount", Amount, idtDouble}});
    TNavInfo& nav = application.NavInfo();
    TDashboard* board = nav.AddDashboard("D1", "d1", TUID::TreeRootId(), Board);
    auto chart = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    chart->FUID = Chart;
    TView& view = *chart->FView;
    view.Settings.TableName.UID = Sales;
    view.Settings.AllowUserFilters = false;
    for (int32_t i = 1; i <= 2; ++i) view.InsertLevel(std::make_unique<TViewLevel>(&view), i);
    TViewLevel& regions = *view.GetLevel(1);
    regions.GUIAttribute = {{Region, "Region"}};
    regions.DirectionMethod = dirmHorizontal;
    regions.ChildrenMarginTop = 16;
    auto* header = static_cast<TOverlayLabel*>(regions.AddOverlay(std::make_unique<TOverlayLabel>(&regions)));
    header->Name = "Header";
    header->IsSortHeader = true;
    header->Expression.SetText("categoryname");
    header->PositionY = lpyCenterOfTopMargin;
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
  }

  std::string Item() const { return "&dashboardItemId=" + Chart.ToString() + "&"; }

  // A node of a "newnodes" answer: its level, parent, record (-1 above the records) and rectangle.
  struct TNode {
    int index;
    int level;
    int parent;
    int record;
    int left, top, width, height;
  };
  static std::vector<TNode> Nodes(const std::string& json) {
    rapidjson::Document document;
    const rapidjson::Value* at = nullptr;
    std::vector<TNode> nodes;
    if (JsonAt(document, json, {"data", "nodeinfo", "newnodes"}, at) || !at->IsArray()) return nodes;
    for (const rapidjson::Value& entry : at->GetArray()) {
      const rapidjson::Value& rect = entry[5];
      nodes.push_back({entry[0].GetInt(), entry[1].GetInt(), entry[3].GetInt(), entry[7].GetInt(), rect[0].GetInt(),
                       rect[1].GetInt(), rect[2].GetInt(), rect[3].GetInt()});
    }
    return nodes;
  }
  // The records of the answer, ascending.
  static std::vector<int> Records(const std::vector<TNode>& nodes) {
    std::vector<int> records;
    for (const TNode& node : nodes)
      if (node.record >= 0) records.push_back(node.record);
    std::sort(records.begin(), records.end());
    return records;
  }
  // The region nodes in their order, named by the records below them.
  static std::string RegionsInOrder(const std::vector<TNode>& nodes) {
    std::map<int, std::string> nameOfRegion;
    for (const TNode& node : nodes)
      if (node.level == 2 && node.record >= 0) nameOfRegion[node.parent] = RegionOfRecord(node.record);
    std::string text;
    for (const auto& [index, name] : nameOfRegion) text += (text.empty() ? "" : " ") + name;
    return text;
  }
  static std::string RegionOfRecord(int record) {
    return record <= 2 ? "North" : record <= 4 ? "South" : record <= 8 ? "East" : "West";
  }
  static const TNode* RegionNode(const std::vector<TNode>& nodes, const std::string& name) {
    for (const TNode& node : nodes)
      if (node.level == 2 && node.record >= 0 && RegionOfRecord(node.record) == name)
        for (const TNode& region : nodes)
          if (region.level == 1 && region.index == node.parent) return &region;
    return nullptr;
  }
  // Every node of the rendered chart: those the view information sent, then the records below the root.
  std::vector<TNode> AllNodes(PipeClient& client, const std::string& name, const std::string& info) {
    std::vector<TNode> nodes = Nodes(info);
    const std::string uuid = JsonRaw(info, {"data", "nodeinfo", "uuid"});
    for (const TNode& node :
         Nodes(AskJson(client, name, "&type=json-nodes&depth=0&nodeindex=0&nodesuuid=" + uuid + Item()).body))
      if (node.level == 2) nodes.push_back(node);
    return nodes;
  }

  const DudizezAzevoz::TUID Sales{0xDA7A, 0x51};
  const DudizezAzevoz::TUID Region{0xDA7A, 0x52};
  const DudizezAzevoz::TUID Product{0xDA7A, 0x53};
  const DudizezAzevoz::TUID Amount{0xDA7A, 0x54};
  const DudizezAzevoz::TUID Board{0xDA7A, 0xD0};
  const DudizezAzevoz::TUID Chart{0xDA7A, 0xC0};
};

TEST_F(WebLiveStdioTreeInteraction, ClickBandHeaderSortAndDrawingCommands) {
  auto client = StartEndUserSession();
  AskJson(*client, "the dashboard", "&type=changeDashboard&dashboard=d1&");
  EXPECT_EQ(AskJson(*client, "the viewport", "&type=resize-viewport&width=240&height=120" + Item()).body,
            R"({"data":{}})");
  const ReplyFrame info = AskJson(*client, "the view information", "&type=json-viewinfo" + Item());
  EXPECT_EQ(JsonRaw(info.body, {"data", "viewinfo", "datacount"}), "12");
  EXPECT_EQ(JsonRaw(info.body, {"data", "viewinfo", "useselectionfilters"}), "false");
  EXPECT_EQ(JsonRaw(info.body, {"data", "viewinfo", "nodesselected"}), "false");
  // The header is the one interactive overlay, on the regions' level, with its action.
  const std::string commands = JsonRaw(info.body, {"data", "viewinfo", "overlay"});
  rapidjson::Document parsed;
  parsed.Parse(commands.c_str(), commands.size());
  ASSERT_FALSE(parsed.HasParseError()) << commands;
  ASSERT_TRUE(parsed.IsObject()) << commands;
  ASSERT_EQ(parsed.MemberCount(), 1u) << commands;
  ASSERT_TRUE(parsed.HasMember("level") && parsed["level"].IsArray()) << commands;
  const rapidjson::Value& levels = parsed["level"];
  ASSERT_EQ(levels.Size(), 3u) << commands;
  EXPECT_EQ(levels[0].Size(), 0u) << commands;
  EXPECT_EQ(levels[2].Size(), 0u) << commands;
  ASSERT_EQ(levels[1].Size(), 1u) << commands;
  const rapidjson::Value& command = levels[1][0];
  EXPECT_EQ(std::string(command["action"].GetString()), "action");
  EXPECT_EQ(command["index"].GetInt(), 0);
  EXPECT_TRUE(command["Label"].GetBool());
  EXPECT_EQ(std::string(command["name"].GetString()), "Header");

  const std::vector<TNode> nodes = AllNodes(*client, "the records", info.body);
  ASSERT_EQ(Records(nodes), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(RegionsInOrder(nodes), "East North South West");

  // A click (the browser sends a point with the control flag) on North's records selects the one under it.
  const TNode* clicked = nullptr;
  for (const TNode& node : nodes)
    if (node.record >= 0 && RegionOfRecord(node.record) == "North" && clicked == nullptr) clicked = &node;
  ASSERT_NE(clicked, nullptr);
  const std::string x = std::to_string(clicked->left + clicked->width / 2);
  const std::string y = std::to_string(clicked->top + clicked->height / 6);
  EXPECT_EQ(AskJson(*client, "a click on a record",
                    "&type=json-viewinfo&doselect=" + x + "," + y + "," + x + "," + y + "&shift=010" + Item())
                .body,
            R"({"data":{}})");
  // A band over the whole of South, with shift, adds its two records.
  const TNode* south = RegionNode(nodes, "South");
  ASSERT_NE(south, nullptr);
  const std::string band = std::to_string(south->left) + "," + std::to_string(south->top) + "," +
                           std::to_string(south->left + south->width) + "," +
                           std::to_string(south->top + south->height);
  EXPECT_EQ(AskJson(*client, "a band over South", "&type=json-viewinfo&doselect=" + band + "&shift=100" + Item()).body,
            R"({"data":{}})");
  const ReplyFrame selected = AskJson(*client, "the view with the selection", "&type=json-viewinfo" + Item());
  EXPECT_EQ(JsonRaw(selected.body, {"data", "viewinfo", "nodesselected"}), "true");

  // The click lands in North's header, at the middle of the region's top margin: the next render
  // has the regions the other way round.
  const TNode* north = RegionNode(nodes, "North");
  ASSERT_NE(north, nullptr);
  EXPECT_EQ(AskJson(*client, "a click on the header",
                    "&type=json-viewinfo&doclick=1&x=" + std::to_string(north->left + north->width / 2) +
                        "&y=" + std::to_string(north->top + 8) + Item())
                .body,
            R"({"data":{}})");
  const ReplyFrame sorted = AskJson(*client, "the sorted view", "&type=json-viewinfo" + Item());
  EXPECT_EQ(RegionsInOrder(AllNodes(*client, "the sorted records", sorted.body)), "West South North East");

  // The selection outlived the render: showing only it leaves the clicked record of North and South's two.
  EXPECT_EQ(AskJson(*client, "show only the selection", "&type=handleSelect&task=showonly" + Item()).body,
            R"({"data":{}})");
  const ReplyFrame shown = AskJson(*client, "the selection alone", "&type=json-viewinfo" + Item());
  EXPECT_EQ(JsonRaw(shown.body, {"data", "viewinfo", "nodeshidden"}), "true");
  const std::vector<int> kept = Records(AllNodes(*client, "the records shown", shown.body));
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_LE(kept[0], 2) << "a record of North";
  EXPECT_EQ(std::vector<int>(kept.begin() + 1, kept.end()), (std::vector<int>{3, 4}));
  EndSession(*client);
}

}  // namespace
