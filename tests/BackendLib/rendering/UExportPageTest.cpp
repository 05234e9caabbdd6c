/*
 * Checks the export page in both directions: the block builders write a page, ParseExportPage
 * reads it back, and RenderExportPage turns it into PNG or PDF bytes. The block and refusal tests
 * compare parsed fields and error texts and need no outside program. The render tests share one
 * fixture, whose page has a known height for each band, so a pixel position worked out from those
 * heights tells whether an element was drawn there. PNG bytes are loaded directly, while a PDF is
 * first written to the temporary folder and turned into an image by the poppler tools.
 */
#include "rendering/UExportPage.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/export/ExportCheckers.h"
#include "lu/exception.h"
#include "rendering/UApplicationFonts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <string>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;

// An arrow whose head is a marker and a bar clipped to its left half: what Qt's own SVG renderer drops.
const std::string ArrowSvg = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">
  <defs>
    <marker id="arrow" markerWidth="10" markerHeight="10" refX="10" refY="5" orient="auto"
            markerUnits="userSpaceOnUse"><path d="M0,0 L10,5 L0,10 z" fill="#ff0000"/></marker>
    <clipPath id="clip"><rect x="0" y="0" width="50" height="100"/></clipPath>
  </defs>
  <line x1="20" y1="50" x2="180" y2="50" stroke="#000000" stroke-width="2" marker-end="url(#arrow)"/>
  <rect x="0" y="70" width="100" height="30" fill="#0000ff" clip-path="url(#clip)"/>
</svg>)svg";

// Width and height stay text, as the arguments carry them, so a row can also pass an empty string
// or "nan". The background is white unless a test needs to tell it from unpainted paper.
TExportPageArguments Arguments(const std::string& width, const std::string& height, const std::string& format,
                               const std::string& background = "#ffffff") {
  TExportPageArguments arguments;
  arguments.Width = width;
  arguments.Height = height;
  arguments.Format = format;
  arguments.Background = background;
  return arguments;
}

TEST(ExportPageBlocks, ReadsBackTheBlocksItsBuilderWrites) {
  // The title holds a stray closing div and the picture holds one inside CDATA. Neither may end
  // its block early, or the rows and the legend after it would be lost.
  const std::string page = ExportPageTitleBlock("Orders </div> &amp; <b>more</b>") +
                           ExportPageLegendRow("A&lt;B", "x, y") + ExportPageLegendRow("Region", "North") +
                           ExportPagePictureBlock("100", "<svg xmlns='http://www.w3.org/2000/svg'><text>\xC3\xBC<![CDATA[</div>]]>"
                                                         "</text></svg>") +
                           ExportPageLegendBlock("400", "50", "Legend <i>text</i>");
  const TExportPageBlocks blocks = ParseExportPage(page);
  ASSERT_TRUE(blocks.Title);
  // As a browser shows it: tags dropped, entities read, runs of white space one blank.
  EXPECT_EQ(*blocks.Title, "Orders & more");
  // The sizes and optionals are asserted before they are used, because indexing an empty list or
  // reading an empty optional is undefined.
  ASSERT_EQ(blocks.Rows.size(), 2u);
  EXPECT_EQ(blocks.Rows[0].Caption, "A<B");
  EXPECT_EQ(blocks.Rows[0].Values, "x, y");
  EXPECT_EQ(blocks.Rows[1].Values, "North");
  EXPECT_EQ(blocks.PictureHeight, 100);
  // Unlike the title, the picture comes back byte for byte, with its UTF-8 bytes and the CDATA
  // section untouched.
  EXPECT_EQ(blocks.Picture, "<svg xmlns='http://www.w3.org/2000/svg'><text>\xC3\xBC<![CDATA[</div>]]></text></svg>");
  ASSERT_TRUE(blocks.Legend);
  EXPECT_EQ(blocks.Legend->Width, 400);
  EXPECT_EQ(blocks.Legend->Height, 50);
  EXPECT_EQ(blocks.Legend->Markup, "Legend <i>text</i>");

  // The picture block alone makes a page. The title, the rows and the legend are optional, and an
  // empty picture of height 0 is still accepted.
  const TExportPageBlocks bare = ParseExportPage(ExportPagePictureBlock("0", ""));
  EXPECT_FALSE(bare.Title);
  EXPECT_TRUE(bare.Rows.empty());
  EXPECT_TRUE(bare.Picture.empty());
  EXPECT_FALSE(bare.Legend);
}

TEST(ExportPageBlocks, RefusesPagesOfAnotherMake) {
  // The number error gives a zero-based offset: the text before "tallpx" is 20 characters long, so
  // the digits should begin at 20. The stray tail fails on the legend's opening, the one block
  // that may still follow a picture.
  const struct {
    const char* Name;
    std::string Page;
    const char* Error;
  } rows[] = {
      {"html", "<html><body>x</body></html>", "The page is not an export page: \"<div style='height: "},
      {"no number", "<div style='height: tallpx; margin: 16px 0 16px 0'></div>",
       "The page is not an export page: a number expected at 20"},
      {"unclosed picture", ExportPagePictureBlock("10", "<svg>"), "The picture is no SVG"},
      {"stray tail", ExportPagePictureBlock("10", "") + "<p>", "The page is not an export page: \"<div width='\""},
  };
  for (const auto& row : rows)
    EXPECT_THAT(lu_test::ErrorText<lu::exception>([&] { ParseExportPage(row.Page); }), HasSubstr(row.Error))
        << row.Name;
}

TEST(ExportPageRefusals, RefusesWhatItCannotDrawWithTheReason) {
  // The order of the checks shows in the rows. 10001 x 10000 is 100010000 pixels and is refused,
  // while 10000 x 10000 is exactly the limit, passes, and fails on its format instead. The picture
  // is measured by the page width and its own height, so a page only 10 pixels high can still be
  // refused for a picture of 10000 x 1000000.
  const std::string page = ExportPagePictureBlock("10", "");
  const struct {
    const char* Name;
    TExportPageArguments Arguments;
    std::string Page;
    std::string Error;
  } rows[] = {
      {"no width", Arguments("", "10", "png"), page, "The page width \"\" is no number of pixels"},
      {"zero height", Arguments("10", "0", "png"), page, "The page height \"0\" is no number of pixels"},
      {"not a number", Arguments("nan", "10", "pdf"), page, "The page width \"nan\" is no number of pixels"},
      {"too wide", Arguments("20001", "10", "png"), page,
       "The page width of 20001 pixels is above the limit of 20000"},
      {"too high", Arguments("10", "99999", "pdf"), page,
       "The page height of 99999 pixels is above the limit of 20000"},
      {"too many pixels", Arguments("20000", "20000", "png"), page,
       "The page of 20000 x 20000 pixels is above the limit of 100000000 pixels"},
      {"too many pixels for a PDF", Arguments("10001", "10000", "pdf"), page,
       "The page of 10001 x 10000 pixels is above the limit of 100000000 pixels"},
      // Past the area check to the next one.
      {"as many pixels as allowed", Arguments("10000", "10000", "jpg"), page, "Unknown page format \"jpg\""},
      {"a picture higher than the page allows", Arguments("10000", "10", "png"),
       ExportPagePictureBlock("1000000", ArrowSvg),
       "The picture of 10000 x 1000000 pixels is above the limit of 100000000 pixels"},
      {"format", Arguments("10", "10", "jpg"), page, "Unknown page format \"jpg\""},
      {"too large", Arguments("10", "10", "png"), page + std::string(2 * MaxExportUploadBytes, ' '),
       "The page of " + std::to_string(page.size() + 2 * MaxExportUploadBytes) + " bytes is above the limit of 67108864"},
      {"script", Arguments("10", "10", "png"), ExportPagePictureBlock("10", "<script>x</script>"),
       "The picture is no SVG: the root is no svg element"},
      {"html picture", Arguments("10", "10", "pdf"), ExportPagePictureBlock("10", "<div>x</div>"),
       "The picture is no SVG: the root is no svg element"},
  };
  // The whole message is compared here, not a part of it, so the numbers and quotes in it count
  // too.
  for (const auto& row : rows)
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { RenderExportPage(row.Page, row.Arguments); }), row.Error)
        << row.Name;
}

// A page with a title, one filter row and the arrow picture: 25 pixels of title, 25 of the row,
// the 16-pixel margin, then the picture.
class ExportPageRender : public lu_test::TempFolderTest {
 protected:
  // The base class goes first because it sets up the temporary folder. A skip in SetUp leaves the
  // function at once and the test body does not run. The fonts are registered before anything is
  // drawn, since the text checks need glyphs.
  void SetUp() override {
    TempFolderTest::SetUp();
    if (lu_test::InstalledProgram("rsvg-convert").empty())
      GTEST_SKIP() << "rsvg-convert is not installed (scripts/install-test-peers)";
    RegisterApplicationFonts();
  }
  // The blocks stand in the order the parser reads them: title, rows, picture, legend.
  static std::string Page() {
    return ExportPageTitleBlock("Orders") + ExportPageLegendRow("Region", "North") +
           ExportPagePictureBlock("100", ArrowSvg) + ExportPageLegendBlock("400", "20", "The legend");
  }
  // The picture covers y 66 to 166. After its lower margin the legend covers 182 to 202, and 8
  // pixels remain below it.
  static constexpr int PictureTop = 25 + 25 + 16;
  // 25 + 25 + 32 + 100 + 20 + 8.
  static constexpr int PageHeight = 210;
};

TEST_F(ExportPageRender, APngPageShowsTheArrowheadTheClipAndTheBackground) {
  // The green background occurs nowhere in the arrow picture, so a green pixel means that nothing
  // was painted there.
  const std::string png = RenderExportPage(Page(), Arguments("200", std::to_string(PageHeight), "png", "rgb(0, 128, 0)"));
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
  ASSERT_EQ(image.size(), QSize(200, PageHeight));
  // The line ends at x 180 and the marker's reference point is its tip, so the head spans 170 to
  // 180. Without the marker this pixel would be the black line.
  EXPECT_EQ(image.pixelColor(175, PictureTop + 50), QColor(255, 0, 0));
  // The bar is 100 wide but clipped at 50: x 25 is blue, and x 75 must show the background.
  EXPECT_EQ(image.pixelColor(25, PictureTop + 85), QColor(0, 0, 255));
  EXPECT_EQ(image.pixelColor(75, PictureTop + 85), QColor(0, 128, 0));
  EXPECT_EQ(image.pixelColor(199, 0), QColor(0, 128, 0));
  // The title, the row's caption and value and the legend are drawn as dark text in their bands.
  const auto hasInk = [&](int left, int top, int right, int bottom) {
    // The right and bottom edges are exclusive. The green background has a lightness of 64, so the
    // bound of 60 lies just below it and counts only darker pixels as text.
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (image.pixelColor(x, y).lightness() < 60) return true;
    return false;
  };
  EXPECT_TRUE(hasInk(0, 0, 100, 25));
  EXPECT_TRUE(hasInk(0, 25, 150, 50));
  EXPECT_TRUE(hasInk(158, 25, 200, 50));
  // The margin must stay empty, which shows that the text of the row does not run out of its band.
  EXPECT_FALSE(hasInk(0, 50, 200, PictureTop));
  EXPECT_TRUE(hasInk(0, PictureTop + 116, 200, PageHeight));
}

TEST_F(ExportPageRender, APdfPageHasThePageSizeAndTheArrowhead) {
  const std::string pdf = RenderExportPage(Page(), Arguments("200", std::to_string(PageHeight), "pdf"));
  // The signature is checked before the tools are looked up, so this much is tested even where
  // poppler is missing.
  ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
  const std::string pdfinfo = lu_test::InstalledProgram("pdfinfo");
  const std::string pdftoppm = lu_test::InstalledProgram("pdftoppm");
  if (pdfinfo.empty() || pdftoppm.empty()) GTEST_SKIP() << "poppler-utils is not installed (scripts/install-test-peers)";
  WriteFile(At("page.pdf"), pdf);
  const lu_test::TCheckerRun info = lu_test::RunChecker(pdfinfo, {At("page.pdf")});
  ASSERT_EQ(info.ExitCode, 0) << info.Output;
  // 200 x 210 pixels at 96 per inch are 150 x 157.5 points; PDF pages here have whole points.
  EXPECT_THAT(info.Output, HasSubstr("Page size:       150 x 158 pts"));
  EXPECT_THAT(info.Output, HasSubstr("Pages:           1"));
  // At 96 dots per inch the image returns to the page's pixel grid, and -singlefile writes
  // page.png without a page number in the name.
  const lu_test::TCheckerRun ppm =
      lu_test::RunChecker(pdftoppm, {"-png", "-r", "96", "-singlefile", At("page.pdf"), At("page")});
  ASSERT_EQ(ppm.ExitCode, 0) << ppm.Output;
  QImage image(QString::fromStdString(At("page.png")));
  // The height of 158 whole points gives 158 * 96 / 72 = 210.67 pixels, which becomes 211, one
  // more than the page had.
  ASSERT_EQ(image.size(), QSize(200, PageHeight + 1));
  // The colour passed through a PDF and a rasteriser, so it is checked by bounds. They still rule
  // out the white page, whose green is 255, and the black line, whose red is 0.
  const QColor head = image.pixelColor(175, PictureTop + 50);
  EXPECT_GT(head.red(), 200);
  EXPECT_LT(head.green(), 60);
  EXPECT_EQ(image.pixelColor(75, PictureTop + 85), QColor(255, 255, 255));
}

TEST_F(ExportPageRender, AnSvgLegendIsSanitisedAndDrawnAsAPicture) {
  const std::string legend = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="20">
    <script>alert(1)</script><rect width="40" height="20" fill="#ff00ff"/></svg>)svg";
  // The picture takes 16 + 10 + 16 = 42 pixels, the legend 20 and the space below it 8, which
  // makes the page height of 70.
  const std::string page = ExportPagePictureBlock("10", "") + ExportPageLegendBlock("400", "20", legend);
  const std::string png = RenderExportPage(page, Arguments("100", "70", "png"));
  QImage image;
  ASSERT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
  // Below the empty picture and its two margins.
  EXPECT_EQ(image.pixelColor(20, 42 + 10), QColor(255, 0, 255));
  // The legend block is 400 wide but its drawing only 40, so x 60 lies beside the rectangle and
  // stays white.
  EXPECT_EQ(image.pixelColor(60, 42 + 10), QColor(255, 255, 255));
}

}  // namespace
}  // namespace DudizezAzevoz
