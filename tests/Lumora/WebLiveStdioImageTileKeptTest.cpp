/*
 * Checks that an image tile of a chart is rendered anew when a filter changes its picture and
 * stays byte for byte the same when nothing changes. The fixture adds a list filter and a chart
 * that uses it to the designer's application; the test then alternates between selecting values
 * and requesting tiles within one session, comparing the raw PNG bytes.
 */
#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "uid/UUID.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <QImage>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace lu_test {
namespace {

// A chart over the data table, one node per value of A, filtered by a list of the values of A.
class WebLiveStdioImageTileKept : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    // The base version comes first, because the data table looked up next has to be in the
    // application already.
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    AddControl<TFilterListBox>(data, Filter, "Values", "Values", TTableItemRef{{AttributeA, "A"}},
                               [](TFilterListBox& box) { box.FUnavailableHidden = uhShowAll; });
    TDashboard* board = application.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    auto chart = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    chart->FUID = Chart;
    TView& view = *chart->FView;
    view.Settings.TableName.UID = DataTable;
    // Links the filter to the chart through the view's own settings; the dashboard's filter lists
    // are not used here.
    view.Settings.ActiveFiltersList.push_back(TControlRef{Filter, "Values"});
    // Coloured by A, so that each value's part shows.
    view.Settings.ColorMethod = cmAttribute;
    view.Settings.ColorAttribute = {{AttributeA, "A"}};
    auto byA = std::make_unique<TViewLevel>(&view);
    byA->GUIAttribute = {{AttributeA, "A"}};
    byA->DivideMethod = divSquarify;
    // The level for A goes in before the level for single records, so the chart is divided by
    // value first and by record within each value.
    view.InsertLevel(std::move(byA), 1);
    auto records = std::make_unique<TViewLevel>(&view);
    records->DivideMethod = divSquarify;
    view.InsertLevel(std::move(records), 2);
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
  }
  // Requests a tile of fixed size, checks that it decodes as a PNG of exactly 320 by 200, and
  // returns the undecoded bytes for comparison.
  std::string Tile(PipeClient& client, const char* name) {
    const ReplyFrame reply =
        client.Request("&type=imagetile&dashboardItemId=" + Chart.ToString() + "&tilew=320&tileh=200&");
    CheckFrame(reply, name, "image/png", "");
    QImage image;
    EXPECT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(reply.body.data()),
                                   static_cast<int>(reply.body.size()), "PNG"))
        << name;
    EXPECT_EQ(image.size(), QSize(320, 200)) << name;
    return reply.body;
  }
  // Changes the filter for the rest of the session. "x,0" selects the value at position 0, "x,1"
  // the one at position 1.
  void Select(PipeClient& client, const std::string& value) {
    CheckFrame(client.Request("&type=dofilter&dofilter=" + Filter.ToString() + "&value=" + value + "&"), value,
               "application/json", "");
  }

  const DudizezAzevoz::TUID Chart{0xDA7A, 0x7};
  const DudizezAzevoz::TUID Filter{0xDA7A, 0x13};
};

// The tile's bytes follow every change of the picture from request to request, and stay the same while
// nothing changed.
TEST_F(WebLiveStdioImageTileKept, ATileAfterAFilterChangeHasNewBytesAndAnUnchangedTileTheSame) {
  auto client = StartDesignerSession();
  const std::string all = Tile(*client, "the first tile");
  // Comparing inside EXPECT_TRUE keeps a failure from printing the binary image data.
  EXPECT_TRUE(Tile(*client, "the same tile again") == all);
  Select(*client, "x,0");
  const std::string one = Tile(*client, "the tile of one value");
  EXPECT_TRUE(one != all) << "the filter changed the picture";
  EXPECT_TRUE(Tile(*client, "the tile of one value again") == one);
  // Goes straight from one value to another, so the new tile has to differ both from the previous
  // one and from the unfiltered one.
  Select(*client, "x,1");
  const std::string other = Tile(*client, "the tile of another value");
  EXPECT_TRUE(other != one);
  EXPECT_TRUE(other != all);
  EndSession(*client);
}

}  // namespace
}  // namespace lu_test
