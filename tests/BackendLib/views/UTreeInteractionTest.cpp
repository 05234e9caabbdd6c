// What the web view does with a chart, end to end on a dashboard: a click selects a node's records, a
// rubber band adds a region's, the selection layer shows them, a click on a header sorts the next
// render through the header's hidden action, and the drawing commands describe the interactive
// overlays.

#include "actions/UTableItemAction.h"
#include "fixtures/views/ChartDashboardTesting.h"
#include "json/UParseJson.h"
#include "model/UApplicationIssue.h"
#include "tables/UMultiDataSet.h"
#include "tables/URecordSelection.h"
#include "tables/UTable.h"
#include "views/UOverlayLabel.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <QImage>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

class ChartInteraction : public lu_test::ChartDashboardFixture {
 protected:
  static constexpr int32_t Width = 240;
  static constexpr int32_t Height = 120;
  TOverlayLabel* Header = nullptr;

  void SetUp() override {
    ChartDashboardFixture::SetUp();
    MakeSales();
    MakeView({Region});
    ViewLevel(1).DirectionMethod = dirmHorizontal;
    ViewLevel(1).ChildrenMarginTop = 16;
    Header = static_cast<TOverlayLabel*>(ViewLevel(1).AddOverlay(std::make_unique<TOverlayLabel>(&ViewLevel(1))));
    Header->Name = "Header";
    Header->IsSortHeader = true;
    Header->Expression.SetText("categoryname");
    Header->PositionY = lpyCenterOfTopMargin;
    ShowOnDashboard(Width, Height);
    Table->FSelectedRecords.ResetToTable();
  }

  int32_t RegionNode(const std::string& name) {
    const TTreeLevel& regions = Level(1);
    for (int32_t i = 0; i < regions.LevelNodesCount; ++i)
      if (regions.DivisionAttribute->ValueToString(regions.NValueIndex[static_cast<uint64_t>(i)],
                                                   StandardFormatSettings) == name)
        return i;
    ADD_FAILURE() << name;
    return 0;
  }
  TFloatRect Inner(int32_t depth, int32_t node) { return Level(depth).NInnerRect[static_cast<uint64_t>(node)]; }
  std::vector<int32_t> SelectedRecords() {
    std::vector<int32_t> records;
    for (int32_t r = 0; r < Table->FSelectedRecords.Size(); ++r)
      if (Table->FSelectedRecords.IsSelected(r)) records.push_back(r);
    return records;
  }
  std::string Regions() {
    std::string text;
    for (int32_t i = 0; i < Level(1).LevelNodesCount; ++i)
      text += (i > 0 ? " " : "") + Level(1).DivisionAttribute->ValueToString(
                                       Level(1).NValueIndex[static_cast<uint64_t>(i)], StandardFormatSettings);
    return text;
  }
};

TEST_F(ChartInteraction, SelectBandSortAndDescribe) {
  Render(Width, Height);
  ASSERT_EQ(Regions(), "East North South West");

  // A click in North selects the record under the point.
  const TFloatRect north = Inner(1, RegionNode("North"));
  const TNodeHit hit =
      Level(0).NodeAtPoint(0, (north.Left + north.Right) / 2, north.Top + (north.Bottom - north.Top) / 6);
  ASSERT_EQ(hit.Node.TreeLevel, &Level(2));
  const int32_t clicked = Level(2).NRecord[static_cast<uint64_t>(hit.Node.Index)].Index;
  EXPECT_LE(clicked, 2) << "a record of North";
  hit.Node.TreeLevel->SelectNode(hit.Node.Index, Table->FSelectedRecords);
  EXPECT_EQ(SelectedRecords(), std::vector<int32_t>{clicked});

  // A band over the whole of South adds its two records.
  const TFloatRect south = Inner(1, RegionNode("South"));
  EXPECT_EQ(Level(0).SelectNodesInRect(0, south, Table->FSelectedRecords, 0), 2);
  EXPECT_EQ(SelectedRecords(), (std::vector<int32_t>{clicked, 3, 4}));

  // The selection layer, shown at the regions, veils the regions without selected records.
  const QImage layer = DrawSelection(&Level(1));
  for (const char* name : {"North", "South", "East", "West"}) {
    SCOPED_TRACE(name);
    const TFloatRect r = Inner(1, RegionNode(name));
    const QRgb pixel = layer.pixel(static_cast<int>(std::floor((r.Left + r.Right) / 2)),
                                   static_cast<int>(std::floor((r.Top + r.Bottom) / 2)));
    const bool selected = std::string(name) == "North" || std::string(name) == "South";
    EXPECT_EQ(qAlpha(pixel) == 0, selected) << std::hex << pixel;
  }

  // The header, found where the browser's click lands, sorts the next render by its action.
  TOverlay* inTree = Tree->FindOverlayByUID(Header->FUID);
  TOverlayHit header;
  for (int32_t y = 0; y < Height && header.Overlay == nullptr; y += 2)
    for (int32_t x = 0; x < Width && header.Overlay == nullptr; x += 2) {
      const TOverlayHit found =
          Level(0).FindOverlayAt(false, Renderer, 0, &Canvas, static_cast<float>(x), static_cast<float>(y), false, 1,
                                 NoDependencyTracking, 1u << vbAlways);
      if (found.Overlay == inTree) header = found;
    }
  ASSERT_NE(header.Overlay, nullptr);
  EXPECT_EQ(header.Node.TreeLevel, &Level(1));
  auto* action = dynamic_cast<TTableItemAction*>(DataSet.GetAttributeByUID(header.ActionUID));
  ASSERT_NE(action, nullptr);
  std::vector<std::string> issues;
  TActionExecutionContext context{[&issues](const TApplicationIssue& issue) { issues.push_back(issue.Message); },
                                  header.Overlay};
  EXPECT_TRUE(action->Execute(TActionAndScope{action, Chart, -1, header.Node.TreeLevel, header.Node.Index}, context));
  EXPECT_TRUE(issues.empty());

  // The drawing commands of the drawn tree: the header is the one interactive overlay, with its action.
  rapidjson::Document doc;
  ParseJson(doc, Tree->GetDrawingCommands().GetJSON(), JsonExpectObject, true);
  ASSERT_EQ(doc.MemberCount(), 1u);
  const rapidjson::Value& levels = doc["level"];
  ASSERT_EQ(levels.Size(), 3u);
  EXPECT_EQ(levels[0].Size(), 0u);
  EXPECT_EQ(levels[2].Size(), 0u);
  ASSERT_EQ(levels[1].Size(), 1u);
  const rapidjson::Value& command = levels[1][0];
  EXPECT_EQ(std::string(command["action"].GetString()), "action");
  EXPECT_EQ(command["index"].GetInt(), 0);
  EXPECT_TRUE(command["Label"].GetBool());
  EXPECT_EQ(std::string(command["name"].GetString()), "Header");

  // The next render: the regions the other way round, the selection kept.
  Render(Width, Height);
  EXPECT_EQ(Regions(), "West South North East");
  EXPECT_FALSE(Settings().SortOverlayDirIsAsc);
  EXPECT_EQ(SelectedRecords(), (std::vector<int32_t>{clicked, 3, 4}));
}

}  // namespace
