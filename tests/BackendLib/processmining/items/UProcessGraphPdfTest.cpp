/*
 * Checks how an uploaded SVG picture becomes an exported page, from the page's HTML and size up to
 * the finished PNG or PDF. The first tests call ProcessGraphPage directly with made-up uploads and
 * compare text, sizes and error messages. The later ones put a heuristic miner and filter controls
 * into the mined table, where the miner reads the fixture's Settings through a pointer and takes
 * the picture from its upload fields. Those fields must be filled before ExportPdf is called.
 */
#include "processmining/items/UProcessGraphPdf.h"

#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/export/ExportCheckers.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "processmining/items/UMineProcess.h"
#include "rendering/UApplicationFonts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QImage>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;

// Width and height stay text, as uploaded, so that tests can pass fractions, exponents and words
// that are no number. The title height of 20 and the legend height of 50 enter the expected page
// heights below.
TProcessGraphUpload Upload(const std::string& width, const std::string& height) {
  TProcessGraphUpload upload;
  upload.Data = "<svg/>";
  upload.Width = width;
  upload.Height = height;
  upload.BgColor = "#fff";
  upload.Title = "Title";
  upload.Legend = "Legend";
  upload.TitleHeight = 20;
  upload.LegendHeight = 50;
  return upload;
}

// The 16 pixel margins above and below the picture are the 32 pixels that the expected page
// heights contain.
const std::string PictureOpen600 = "<div style='height: 600px; margin: 16px 0 16px 0'>";

TEST(ProcessGraphPdfPage, SizesThePageFromTheUploadAndTheShownParts) {
  // Three filter rows of 25 pixels each.
  const std::optional<std::pair<std::string, double>> threeRows{{"<rows/>", 75}};
  // Filters that are shown but have no rows differ from std::nullopt, which means not shown. Both
  // add nothing: a picture of 600 gives 632 here.
  const std::optional<std::pair<std::string, double>> noRows{{"", 0}};
  const struct {
    const char* Name;
    TProcessGraphUpload Upload;
    bool Title;
    std::optional<std::pair<std::string, double>> Filters;
    bool Legend;
    const char* Width;
    const char* Height;
    // Null means that no legend block may appear. Otherwise the width is half the picture rounded
    // up, but at least 400: 1001 / 2 = 500.5 gives 501, while 300.2 gives 400 and widens the page
    // to 400 + 32 = 432.
    const char* LegendWidth;
  } rows[] = {
      // 600 + 20 + 75 = 695, the margins 32, the legend 50 and its gap 8.
      {"everything", Upload("300.2", "600"), true, threeRows, true, "432", "785", "400"},
      {"without the legend", Upload("300.2", "600"), true, threeRows, false, "301", "727", nullptr},
      {"legend half of a wide picture", Upload("1001", "600"), false, std::nullopt, true, "1001", "690", "501"},
      {"filters shown without rows", Upload("300", "600"), false, noRows, false, "300", "632", nullptr},
      {"title height rounded up", Upload("300", "600.25"), true, std::nullopt, false, "300", "653", nullptr},
  };
  for (const auto& row : rows) {
    const TProcessGraphPage page = ProcessGraphPage(row.Upload, "pdf", row.Title, row.Filters, row.Legend);
    // Sizes are whole pixels rounded up, and the height is rounded after adding: 600.25 + 20 + 32
    // = 652.25 gives 653. Without a legend the width 300.2 becomes 301.
    EXPECT_EQ(page.Arguments.Width, row.Width) << row.Name;
    EXPECT_EQ(page.Arguments.Height, row.Height) << row.Name;
    EXPECT_EQ(page.Arguments.Format, "pdf") << row.Name;
    EXPECT_EQ(page.Arguments.Background, "#fff") << row.Name;
    if (row.LegendWidth)
      EXPECT_THAT(page.Html, HasSubstr(std::string("<div width='") + row.LegendWidth + "px' style='height: 50px; max-width: " +
                                       row.LegendWidth + "px'>Legend</div>"))
          << row.Name;
    else
      EXPECT_THAT(page.Html, testing::Not(HasSubstr("<div width="))) << row.Name;
  }
}

TEST(ProcessGraphPdfPage, WritesThePageTextInItsOrder) {
  const TProcessGraphPage page =
      ProcessGraphPage(Upload("300.2", "600"), "png", true, std::make_pair(std::string("<rows/>"), 75.0), true);
  EXPECT_EQ(page.Html,
            "<div style='width: 100%; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; font-weight: "
            "bold;'>Title</div><rows/>" +
                PictureOpen600 + "<svg/></div><div width='400px' style='height: 50px; max-width: 400px'>Legend</div>");
  // Nothing shown but the picture.
  EXPECT_EQ(ProcessGraphPage(Upload("10", "600"), "png", false, std::nullopt, false).Html,
            PictureOpen600 + "<svg/></div>");
  // A legend without height adds nothing to the height; an empty legend no block.
  TProcessGraphUpload flat = Upload("10", "600");
  // The gap of 8 goes away together with the legend height, so 600 + 32 = 632 remains.
  flat.LegendHeight = 0;
  EXPECT_EQ(ProcessGraphPage(flat, "png", false, std::nullopt, true).Arguments.Height, "632");
  flat.Legend.clear();
  // The height of an empty legend still counts, 600 + 32 + 30 + 8 = 670, but the page is not
  // widened to 432 because there is no block to hold.
  flat.LegendHeight = 30;
  const TProcessGraphPage noLegend = ProcessGraphPage(flat, "png", false, std::nullopt, true);
  EXPECT_EQ(noLegend.Html, PictureOpen600 + "<svg/></div>");
  EXPECT_EQ(noLegend.Arguments.Width, "10");
  EXPECT_EQ(noLegend.Arguments.Height, "670");
}

TEST(ProcessGraphPdfPage, RefusesUploadsItCannotDraw) {
  TProcessGraphUpload large = Upload("10", "10");
  // The picture alone fills the limit of 33554432 bytes exactly. The expected message counts 6
  // more, as many as the legend text has characters, so the limit applies to more than the picture
  // data.
  large.Data.assign(MaxExportUploadBytes, 'x');
  // The messages quote the number as it was uploaded, such as 1e9, and not a reformatted value.
  const struct {
    const char* Name;
    TProcessGraphUpload Upload;
    const char* Error;
  } rows[] = {
      {"nothing uploaded", Upload("", ""), "Cannot convert '' to float"},
      {"a width of text", Upload("wide", "10"), "Cannot convert 'wide' to float"},
      {"too wide", Upload("20000.5", "10"), "The uploaded width of 20000.5 pixels is above the limit of 20000"},
      {"too high", Upload("10", "1e9"), "The uploaded height of 1e9 pixels is above the limit of 20000"},
      {"negative", Upload("-3", "10"), "The uploaded width \"-3\" is no size"},
      {"too large", large, "The upload of 33554438 bytes is above the limit of 33554432"},
  };
  for (const auto& row : rows)
    EXPECT_THAT(lu_test::ErrorText<lu::exception>(
                    [&] { ProcessGraphPage(row.Upload, "pdf", true, std::nullopt, true); }),
                HasSubstr(row.Error))
        << row.Name;
}

// A filter control that selects the texts the test gives it.
class TLegendControl : public TControlFilter {
 public:
  using TControlFilter::TControlFilter;
  // An empty list makes the control report that nothing is selected, which is how a test gets a
  // control without a legend row.
  std::vector<std::string> Texts;
  std::string TypeName() const override { return "TLegendControl"; }
  bool HasAnySelectedValue(const TDependencyCallback&) const override { return !Texts.empty(); }
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings&, const TDependencyCallback&) const override {
    return Texts;
  }

 protected:
  void InitializeImpl() override {
    UpdateEnabled();
    SetComputedDisplaySettings(TDisplaySettings());
  }
};

// Adds a heuristic miner to the mined table. The miner holds the address of Settings, so a test
// that changes Settings afterwards changes what the miner sees.
class ProcessGraphPdf : public lu_test::MineProcessFixture {
 protected:
  THeuristicMiner* Miner = nullptr;

  void SetUp() override {
    MineProcessFixture::SetUp();
    RegisterApplicationFonts();
    Settings.TableName.UID = Table->UID();
    TDashboardItemRef ref;
    ref.UID = TUID::CreateUnique();
    auto miner = std::make_unique<THeuristicMiner>(ref, &Settings, &App);
    miner->BasedOnItemUID = Records->UID();
    // Ownership goes away with the move; Miner is a plain pointer to the added item and must not
    // be deleted by the tests.
    Miner = static_cast<THeuristicMiner*>(Table->AddAttribute(std::move(miner), false, false));
  }
  TLegendControl* Control(const std::string& name, std::vector<std::string> texts) {
    auto control = std::make_unique<TLegendControl>(nullptr);
    // A new UID for each control keeps two controls apart even if a test gives them the same name.
    control->SetUID(TUID::CreateUnique());
    control->SetName(name);
    control->SetDisplayName(name);
    control->Texts = std::move(texts);
    return static_cast<TLegendControl*>(Table->AddAttribute(std::move(control), false, false));
  }
  // Hides the free function of the same name inside the fixture. The fixed size of 200 by 100 has
  // to match the SVG a test passes in.
  void Upload(const std::string& svg) {
    Miner->FUploadData = svg;
    Miner->FUploadWidth = "200";
    Miner->FUploadHeight = "100";
    Miner->FUploadBgColor = "white";
  }
};

TEST_F(ProcessGraphPdf, TheFilterLegendHasARowPerSelectingControl) {
  const std::string rowStart =
      "<div><div style='font-family: sans-serif; width: 150px; line-height: 25px; white-space: nowrap; "
      "text-overflow: ellipsis; overflow: hidden; display: inline-block; padding-right: 8px'>";
  // The 158 pixels taken off the full width are the 150 of the name cell plus its 8 of padding.
  const std::string rowMiddle =
      "</div><div style='font-family: sans-serif; width: calc(100% - 158px); line-height: 25px; white-space: "
      "nowrap; overflow: hidden; text-overflow: ellipsis; float: right; display: inline-block;'>";
  // Starting at -1 shows that the function writes the height itself, also when there are no rows.
  double height = -1;
  // A control without a selection, an item that is no filter control and a null pointer are each
  // skipped.
  EXPECT_EQ(Miner->FilterLegendHtml({Control("Idle", {}), Time, nullptr}, height), "");
  EXPECT_EQ(height, 0);
  const std::string html =
      Miner->FilterLegendHtml({Control("A<B", {"x & y", "z"}), Case, Control("Region", {"North"})}, height);
  // Names and values are both escaped, and the values of one control are joined with a comma and a
  // blank. Two rows of 25 pixels make the height of 50; Case between them adds none.
  EXPECT_EQ(html, rowStart + "A&lt;B" + rowMiddle + "x &amp; y, z</div></div>" + rowStart + "Region" + rowMiddle +
                      "North</div></div>");
  EXPECT_EQ(height, 50);
}

TEST_F(ProcessGraphPdf, ExportsTheUploadedGraphAsPngAndPdfWithItsFilters) {
  // The export needs this external program, so a machine without it skips the test instead of
  // failing it.
  if (lu_test::InstalledProgram("rsvg-convert").empty())
    GTEST_SKIP() << "rsvg-convert is not installed (scripts/install-test-peers)";
  TJSONObject graph;
  Miner->RunAlgorithm(graph, nullptr, false);
  TLegendControl* region = Control("Region", {"North"});
  TDashboard board(&App);
  // The same control is named on the board and in the active filters of the settings, and its
  // selected text North gives the one row.
  board.FiltersRight.FiltersList.push_back(TControlRef{region->UID(), ""});
  Settings.ActiveFiltersList = {TControlRef{region->UID(), ""}};
  // Only the right quarter is painted, from x = 150 to 200. The rest stays transparent and must
  // show the background colour of the upload.
  Upload(R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
    <rect x="150" y="0" width="50" height="100" fill="#ff0000"/></svg>)svg");
  std::string png;
  Miner->ExportPdf(png, board, "png", false, true, false);
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
  // One filter row above the picture.
  ASSERT_EQ(image.size(), QSize(200, 100 + 25 + 32));
  // The row of 25 and the top margin of 16 lie above the picture, so y = 25 + 16 + 50 = 91 is its
  // middle. There x = 175 hits the red rectangle and x = 100 the white background.
  EXPECT_EQ(image.pixelColor(175, 25 + 16 + 50), QColor(255, 0, 0));
  EXPECT_EQ(image.pixelColor(100, 25 + 16 + 50), QColor(255, 255, 255));

  std::string pdf;
  Miner->ExportPdf(pdf, board, "pdf", true, false, true);
  // Only the signature at the start is compared, so this shows that a PDF came out but not what it
  // draws.
  EXPECT_EQ(pdf.substr(0, 5), "%PDF-");

  // A failure is an error, never an empty picture; the output stays as it was.
  Miner->FUploadData = "<svg><script>";
  std::string kept = "kept";
  EXPECT_THAT(lu_test::ErrorText<lu::exception>([&] { Miner->ExportPdf(kept, board, "pdf", false, false, false); }),
              HasSubstr("The picture is no SVG"));
  EXPECT_EQ(kept, "kept");
}

}  // namespace
}  // namespace DudizezAzevoz
