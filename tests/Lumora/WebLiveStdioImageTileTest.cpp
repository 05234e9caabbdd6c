/*
 * Serves pictures of a dashboard chart as PNG tiles and checks what comes back through a child
 * program's pipe. The fixture adds a drawn view and a browser-drawn chart to the designer's
 * application before the session starts, and the tests then reach both by their fixed ids. Each
 * test builds its request lines as text, so malformed numbers reach the program unchanged.
 * Pictures are judged by their decoded size, refusals by the text of the reply. Requests in one
 * test share one session, so a later reply also shows what an earlier request left behind.
 */
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "uid/UUID.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <QImage>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace lu_test {
namespace {

using testing::HasSubstr;

// A chart over the data table: one node per value of A, then the records.
class WebLiveStdioImageTile : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TDashboard* board = application.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    auto chart = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    // The fixed id lets a request name this item without first asking the program for it.
    chart->FUID = Chart;
    TView& view = *chart->FView;
    view.Settings.TableName.UID = DataTable;
    auto byA = std::make_unique<TViewLevel>(&view);
    byA->GUIAttribute = {{AttributeA, "A"}};
    byA->DivideMethod = divSquarify;
    view.InsertLevel(std::move(byA), 1);
    // This level gets no attribute, unlike the one above it, so it divides into the records
    // themselves.
    auto records = std::make_unique<TViewLevel>(&view);
    records->DivideMethod = divSquarify;
    view.InsertLevel(std::move(records), 2);
    // The board takes ownership here, which is why the view is set up completely beforehand.
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
    // A chart that the browser draws itself: no tiles.
    auto native = std::make_unique<TDashboardItemNativeChart>(board, "Bars", dtCenterPane, DataTable);
    native->FUID = NativeChart;
    native->Settings.ChartSettings().XAxisAttribute = {AttributeA, "A"};
    board->AddDashboardItem(std::move(native), TUID::TreeRootId());
  }
  // A null item means the view chart. The sizes go in verbatim and must begin with "&"; the
  // closing "&" is added here, as in "&tilew=10&tileh=10" plus "&".
  std::string TileLine(const std::string& sizes, const DudizezAzevoz::TUID* item = nullptr) const {
    return "&type=imagetile&dashboardItemId=" + (item ? *item : Chart).ToString() + sizes + "&";
  }
  // Bytes that are no PNG leave a null image of size 0 by 0, so a size comparison fails instead of
  // crashing.
  static QImage Decoded(const std::string& png) {
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
    return image;
  }
  // pngcheck's verdict on the bytes when it is installed; empty when it is not.
  std::string PngCheck(const std::string& png) const {
    if (std::system("command -v pngcheck >/dev/null 2>&1") != 0) return {};
    const fs::path file = Root / "tile.png";
    // The unnamed stream closes at the end of this statement, so the whole file is on disk before
    // pngcheck opens it.
    std::ofstream(file, std::ios::binary) << png;
    return std::system(("pngcheck -q " + file.string() + " >/dev/null 2>&1").c_str()) == 0 ? "OK" : "FAILED";
  }

  const DudizezAzevoz::TUID Chart{0xDA7A, 0x7};
  const DudizezAzevoz::TUID NativeChart{0xDA7A, 0x8};
};

TEST_F(WebLiveStdioImageTile, ATileIsAPNGOfTheAskedSizeAndHostileSizesAreAnswered) {
  auto client = StartDesignerSession();
  const ReplyFrame first = client->Request(TileLine("&tilew=320&tileh=200&tilex=0&tiley=0"));
  CheckFrame(first, "the first tile", "image/png", "");
  EXPECT_EQ(first.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(Decoded(first.body).size(), QSize(320, 200));
  // Compared with "FAILED" and not "OK", so that a machine without pngcheck, where the result is
  // empty, still passes.
  EXPECT_NE(PngCheck(first.body), "FAILED");

  // A tile may start left of or above the chart.
  for (const char* offsets : {"&tilew=320&tileh=200&tilex=-10", "&tilew=320&tileh=200&tiley=-30"}) {
    SCOPED_TRACE(offsets);
    const ReplyFrame tile = client->Request(TileLine(offsets));
    CheckFrame(tile, "a tile left of or above the chart", "image/png", "");
    EXPECT_EQ(Decoded(tile.body).size(), QSize(320, 200));
  }
  // 100000 by 100000 is 10 billion pixels, more than 32 bits can count. 8000 by 8000 has sides
  // well below 16385 and is refused all the same, at 64 million pixels. -2147483648 is the lowest
  // 32-bit integer, which has no positive counterpart.
  const char* hostile[] = {
      "&tilew=100000&tileh=100000",
      "&tilew=16385&tileh=10",
      "&tilew=8000&tileh=8000",
      "&tilew=-5&tileh=200",
      "&tilew=abc&tileh=200",
      "&tilew=320&tileh=200&tilex=-2147483648",
      "&tilew=320&tileh=200&tiley=-20000000",
  };
  for (const char* sizes : hostile) {
    SCOPED_TRACE(sizes);
    const ReplyFrame refused = client->Request(TileLine(sizes));
    EXPECT_THAT(refused.body, HasSubstr("The image could not be generated"));
  }
  const ReplyFrame again = client->Request(TileLine("&tilew=320&tileh=200&tilex=0&tiley=0"));
  CheckFrame(again, "the tile after the refused ones", "image/png", "");
  // Equal bytes, not just equal size: the refused requests changed nothing that the tile depends
  // on.
  EXPECT_EQ(again.body, first.body);

  const DudizezAzevoz::TUID missing(0xDA7A, 0x99);
  const ReplyFrame unknown = client->Request(TileLine("&tilew=10&tileh=10", &missing));
  EXPECT_EQ(JsonText(unknown.body, {"error"}), "The image could not be generated: Unknown dashboard item.");
  EndSession(*client);
}

// The item exists, so the reply says what it is instead of calling it unknown.
TEST_F(WebLiveStdioImageTile, ANativeChartHasNoTilesAndTheReplySaysItIsNoView) {
  auto client = StartDesignerSession();
  const ReplyFrame refused = client->Request(TileLine("&tilew=10&tileh=10", &NativeChart));
  CheckFrame(refused, "the native chart's tile", "application/json", "");
  EXPECT_EQ(JsonText(refused.body, {"error"}),
            "The image could not be generated: The dashboard item \"Bars\" is not a view.");
  EndSession(*client);
}

TEST_F(WebLiveStdioImageTile, AZeroSizedTileTakesTheViewportWhichIsAtLeastOnePixel) {
  auto client = StartDesignerSession();
  const std::string resize = "&type=resize-viewport&dashboardItemId=" + Chart.ToString();
  const ReplyFrame resized = client->Request(resize + "&width=250&height=140&");
  CheckFrame(resized, "the viewport", "application/json", "");
  // Zero in both sizes stands for the viewport set just before, so the picture is 250 by 140.
  EXPECT_EQ(Decoded(client->Request(TileLine("&tilew=0&tileh=0")).body).size(), QSize(250, 140));

  EXPECT_THAT(client->Request(resize + "&width=20000&height=10&").body, HasSubstr("Invalid viewport size"));
  EXPECT_EQ(Decoded(client->Request(TileLine("&tilew=0&tileh=0")).body).size(), QSize(250, 140))
      << "a refused viewport leaves the one before";
  // Sizes below 1 are accepted and raised to 1, unlike the 20000 above, which is refused.
  CheckFrame(client->Request(resize + "&width=0&height=-4&"), "a viewport below 1", "application/json", "");
  // A viewport of 1 by 1 is a tile too small to draw: still a picture.
  CheckFrame(client->Request(TileLine("&tilew=0&tileh=0")), "a tile of the 1 by 1 viewport", "image/png", "");
  EndSession(*client);
}

}  // namespace
}  // namespace lu_test
