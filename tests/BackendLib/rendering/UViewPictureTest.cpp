/*
 * Checks the pictures made of dashboard items by their sizes and pixels: the filter block and
 * title band above a chart, the limits on tile and viewport sizes, the PNG tiles of a view and the
 * whole exported picture. The first tests draw on a bitmap of one colour, so that heights and
 * colours can be predicted. The later ones take a renderer or a dashboard from a fixture and
 * compare pictures with one another, so that a difference in height tells which blocks were added.
 * The same measures recur: 3 rows for the block's band, 18 for a filter row and 25 for the title.
 */
#include "rendering/UViewPicture.h"

#include "fixtures/dashboards/SnapshotDashboard.h"
#include "fixtures/rendering/RenderViewTesting.h"
#include "gr32/UBitmap32.h"
#include "gr32/UImageToPNG.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_cast.h"
#include "lu/exception.h"
#include "processmining/items/UMineProcess.h"
#include "rendering/URenderDashboardItem.h"

#include <QImage>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A chart stand-in: one colour all over, so that what the blocks add is told apart.
void Chart(TBitmap32& chart, int32_t width, int32_t height) {
  chart.SetSize(width, height);
  chart.Clear(0xFF3366AAu);
}

// The mask drops the alpha byte, so only red, green and blue decide.
bool RowIsWhite(const QImage& image, int32_t y) {
  for (int32_t x = 0; x < image.width(); ++x)
    if ((image.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) return false;
  return true;
}

// Counts the pixels of exactly this colour in the rows from top up to, but not including, bottom.
// Alpha is forced to 0xFF before the comparison, so the colour must be given as opaque.
int32_t PixelsOf(const QImage& image, uint32_t colour, int32_t top, int32_t bottom) {
  int32_t count = 0;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = 0; x < image.width(); ++x) count += (image.pixel(x, y) | 0xFF000000u) == colour;
  return count;
}

TPictureFilter Plain(const std::string& label, const std::string& text) { return {label, false, text, {}}; }

// An item of the list that is no control.
TPictureFilter LabelOnly(const std::string& label) {
  // The item stays in the list without a row, because its label still counts for the width of the
  // label column.
  TPictureFilter filter{label, false, "", {}};
  filter.HasRow = false;
  return filter;
}

// An empty selection flags no value as unselected; otherwise each value outside it is flagged.
// With a count of 5 and {1, 3} selected, the values 0, 2 and 4 are flagged.
TPictureFilter Legend(const std::string& label, int32_t count, std::vector<int32_t> selected) {
  TPictureFilter filter{label, true, "", {}};
  const uint32_t colours[] = {0xFFE41A1Cu, 0xFF377EB8u, 0xFF4DAF4Au, 0xFF984EA3u, 0xFFFF7F00u, 0xFFA65628u};
  for (int32_t i = 0; i < count; ++i) {
    const bool isSelected = std::find(selected.begin(), selected.end(), i) != selected.end();
    filter.Values.push_back({"Value" + std::to_string(i), colours[i % 6], !selected.empty() && !isSelected});
  }
  return filter;
}

struct TBlockCase {
  const char* Name;
  int32_t ChartWidth;
  std::vector<TPictureFilter> Filters;
  int32_t ExpectedWidth;  // -1: the chart's
  int32_t ExpectedAdded;  // rows above the chart
};

// The band of 3 rows is there even without a filter. The legend of six values takes three rows at
// a width of 200, so 3 + 18 * 3 = 57 rows are added; at a width of 600 three values fit in one.
TEST(FilterBlock, TheBlockTakesThreePixelsAndEighteenPerRow) {
  const std::string longText(400, 'x');
  const std::vector<TBlockCase> cases = {
      {"no filter", 300, {}, -1, 3},
      {"one plain filter", 300, {Plain("Region", "North, South")}, -1, 3 + 18},
      {"two filters", 300, {Plain("Region", "North"), Plain("Product", "Tea")}, -1, 3 + 36},
      {"a legend that fits", 600, {Legend("Region", 3, {})}, -1, 3 + 18},
      {"a legend that wraps", 200, {Legend("Region", 6, {})}, -1, 3 + 18 * 3},
      {"a long plain text widens the block to at most 500", 120, {Plain("Region", longText)}, 500, 3 + 18},
      {"an item that is no control takes no row", 300, {LabelOnly("Product"), Plain("Region", "North")}, -1, 3 + 18},
  };
  for (const TBlockCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap32 picture;
    Chart(picture, c.ChartWidth, 100);
    AddFilterBlock(picture, c.Filters, nullptr);
    EXPECT_EQ(picture.Width, c.ExpectedWidth < 0 ? c.ChartWidth : c.ExpectedWidth);
    // Stops this test on a wrong height, because the pixel positions below are worked out from it.
    ASSERT_EQ(picture.Height, 100 + c.ExpectedAdded);
    const QImage image = picture.Image;
    // Rows 0 and 2 are the first and the last of the band.
    EXPECT_TRUE(RowIsWhite(image, 0));
    EXPECT_TRUE(RowIsWhite(image, 2));
    // The chart is below the block, unchanged.
    EXPECT_EQ(image.pixel(5, c.ExpectedAdded) | 0xFF000000u, 0xFF3366AAu);
    // The chart is 100 rows high, so its last row lies 99 below its first.
    EXPECT_EQ(image.pixel(5, c.ExpectedAdded + 99) | 0xFF000000u, 0xFF3366AAu);
    EXPECT_NE(image.pixel(5, c.ExpectedAdded - 1) | 0xFF000000u, 0xFF3366AAu);
  }
}

TEST(FilterBlock, AShortPlainTextWidensANarrowChartOnlyToWhatItNeeds) {
  TBitmap32 shortPicture;
  Chart(shortPicture, 30, 50);
  AddFilterBlock(shortPicture, {Plain("R", "ab")}, nullptr);
  // Only bounds are checked, since the exact width of a text depends on the font.
  EXPECT_GT(shortPicture.Width, 30);
  EXPECT_LT(shortPicture.Width, 100);
  TBitmap32 wide;
  Chart(wide, 100, 50);
  AddFilterBlock(wide, {Plain("R", "ab")}, nullptr);
  EXPECT_EQ(wide.Width, 100) << "a block narrower than the chart keeps the chart's width";
}

TEST(FilterBlock, EveryLabelOfTheListWidensTheLabelColumn) {
  const auto block = [](const std::vector<TPictureFilter>& filters) {
    TBitmap32 picture;
    Chart(picture, 600, 20);
    AddFilterBlock(picture, filters, nullptr);
    // Keeps the band of 3 rows and the single filter row of 18, so that the coloured chart below
    // cannot count as ink.
    return picture.Image.copy(0, 0, 600, 21);
  };
  const QImage alone = block({Plain("R", "North")});
  const QImage besideALongLabel = block({LabelOnly("A long label of an item without a row"), Plain("R", "North")});
  ASSERT_EQ(alone.size(), besideALongLabel.size());
  // The value text starts after the widest label: the same row, drawn further right.
  const auto firstInk = [](const QImage& image) {
    // The search starts at column 40 to pass over the short label "R" at the left and meet the
    // value text first.
    for (int32_t x = 40; x < image.width(); ++x)
      for (int32_t y = 3; y < 21; ++y)
        if ((image.pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) return x;
    return -1;
  };
  EXPECT_GT(firstInk(besideALongLabel), firstInk(alone) + 100);
}

TEST(FilterBlock, ColourBoxesForEveryValueAndGreyTextForTheUnselected) {
  // Checks the boxes of one legend and hands back through grey how many pixels of its row have the
  // grey of unselected texts. The width of 900 leaves room for all five values in one row.
  const auto draw = [](std::vector<int32_t> selected, int32_t& grey) {
    TBitmap32 picture;
    Chart(picture, 900, 40);
    AddFilterBlock(picture, {Legend("Region", 5, std::move(selected))}, nullptr);
    const QImage image = picture.Image;
    // Each box is 10 by 14 pixels, from 2 below the row's top.
    for (uint32_t colour : {0xFFE41A1Cu, 0xFF377EB8u, 0xFF4DAF4Au, 0xFF984EA3u, 0xFFFF7F00u}) {
      // The first count covers the whole row, the second only the 14 rows where the box belongs.
      // Both being 140 means that no pixel of the colour lies above or below the box.
      EXPECT_EQ(PixelsOf(image, colour, 3, 21), 10 * 14) << std::hex << colour;
      EXPECT_EQ(PixelsOf(image, colour, 3 + 2, 3 + 16), 10 * 14) << std::hex << colour;
    }
    grey = PixelsOf(image, 0xFFBFBFBFu, 3, 21);
  };
  int32_t twoOfFive = 0;
  int32_t none = 0;
  draw({1, 3}, twoOfFive);
  // With nothing selected no text is greyed, so this count is the share that comes from
  // antialiasing alone.
  draw({}, none);
  // Antialiased black text has a few pixels of that grey; three grey texts have many.
  EXPECT_GT(twoOfFive, 5 * none + 20);
}

TEST(TitleBand, TheTitleBandLiesAboveTheFilterBlock) {
  TBitmap32 picture;
  Chart(picture, 300, 60);
  // Each call puts its part on top of what the picture already holds, so the filter block has to
  // be added before the title to end up below it.
  AddFilterBlock(picture, {}, nullptr);
  AddTitleBand(picture, "Sales", nullptr);
  // From the top: the title in rows 0 to 24, the band in rows 25 to 27, and the chart from row 28
  // on.
  ASSERT_EQ(picture.Height, 60 + 3 + 25);
  const QImage image = picture.Image;
  EXPECT_GT(PixelsOf(image, 0xFF000000u, 0, 25), 20) << "the title in black";
  EXPECT_TRUE(RowIsWhite(image, 0));
  EXPECT_TRUE(RowIsWhite(image, 25));
  EXPECT_TRUE(RowIsWhite(image, 27));
  EXPECT_EQ(image.pixel(5, 28) | 0xFF000000u, 0xFF3366AAu);
}

TEST(PictureSizes, HostileTileAndViewportSizesAreRefused) {
  struct TCase {
    int32_t W, H, X, Y;
    bool Valid;
  };
  // A side may be up to 16384 and an offset up to 10,000,000 either way. The area is limited too:
  // 16384 x 2441 = 39,993,344 pixels pass, while 8000 x 5001 = 40,008,000 do not, although both
  // sides are allowed. The smallest int32_t has no positive counterpart, so a check by absolute
  // value would not hold for it.
  const TCase tiles[] = {
      {1024, 768, 0, 0, true},  {0, 0, 0, 0, true},        {16384, 2441, 0, 0, true},  {16385, 10, 0, 0, false},
      {10, 16385, 0, 0, false}, {8000, 5001, 0, 0, false}, {-1, 100, 0, 0, false},     {100, -2, 0, 0, false},
      {100, 100, -1, 0, true},  {100, 100, 0, -5, true},   {100, 100, 50000, 9, true},
      {100, 100, -10'000'000, 10'000'000, true},           {100, 100, -10'000'001, 0, false},
      {100, 100, 0, 10'000'001, false},                    {100, 100, 0, -20'000'000, false},
      {100, 100, std::numeric_limits<int32_t>::min(), 0, false},
  };
  for (const TCase& c : tiles) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + "@" + std::to_string(c.X) + "," +
                 std::to_string(c.Y));
    if (c.Valid) {
      EXPECT_NO_THROW(CheckTileRequest(c.W, c.H, c.X, c.Y));
    } else {
      // Caught by hand instead of with EXPECT_THROW, so that the message is compared as well.
      try {
        CheckTileRequest(c.W, c.H, c.X, c.Y);
        ADD_FAILURE() << "accepted";
      } catch (const lu::exception& e) {
        EXPECT_STREQ(e.what(), "Invalid tile size");
      }
    }
  }
  // Unlike a tile, a viewport with a size below 1 is not refused but raised to 1 in that
  // direction.
  EXPECT_EQ(CheckedViewportSize(0, -7), std::make_pair(1, 1));
  EXPECT_EQ(CheckedViewportSize(800, 600), std::make_pair(800, 600));
  // The first two exceed the side limit; the last has allowed sides, but an area of 100,000,000
  // pixels.
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{16385, 1}, {1, 20000}, {10000, 10000}}) {
    try {
      CheckedViewportSize(w, h);
      ADD_FAILURE() << w << "x" << h << " accepted";
    } catch (const lu::exception& e) {
      EXPECT_STREQ(e.what(), "Invalid viewport size");
    }
  }
}

class ImageTileTest : public lu_test::rendering::RenderViewFixture {
 public:
  // Public, so that tables of cases can change the records.
  using RenderViewFixture::Table;

 protected:
  void SetUp() override {
    RenderViewFixture::SetUp();
    MakeChart();
  }
  // Bytes that are no PNG fail the test here and give a null image, so the caller's comparison of
  // sizes fails as well.
  static QImage Decoded(const std::string& png) {
    QImage image;
    EXPECT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"));
    return image;
  }
};

TEST_F(ImageTileTest, ATileIsAPNGOfTheAskedSizeAndZeroTakesTheViewport) {
  EXPECT_EQ(Decoded(GetImageTile(*Render, 200, 120, 0, 0)).size(), QSize(200, 120));
  // The viewport differs from the 200 by 120 asked for before, so a size kept from the previous
  // tile would be noticed.
  Render->ViewportWidth = 150;
  Render->ViewportHeight = 90;
  EXPECT_EQ(Decoded(GetImageTile(*Render, 0, 0, 0, 0)).size(), QSize(150, 90));
}

TEST_F(ImageTileTest, ARefusedTileLeavesTheViewAsItWas) {
  const std::string first = GetImageTile(*Render, 200, 120, 10, 10);
  // One size is over the side limit, one is negative, and 9000 x 9000 = 81,000,000 pixels is over
  // the area limit alone.
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{20000, 20000}, {-4, 10}, {9000, 9000}})
    EXPECT_THROW(GetImageTile(*Render, w, h, 10, 10), lu::exception);
  EXPECT_THROW(GetImageTile(*Render, 200, 120, -10'000'001, 10), lu::exception);
  // The width is still that of the last accepted tile, so the request is checked before the
  // renderer takes over its values.
  EXPECT_EQ(Render->LastTileWidth, 200);
  EXPECT_EQ(GetImageTile(*Render, 200, 120, 10, 10), first);
}

// Each change after a first tile: the tile after it is encoded anew, the same tile again is not.
TEST_F(ImageTileTest, AChangedTileIsEncodedAnewAndAnUnchangedOneHandsOutTheSameBytes) {
  struct TCase {
    const char* Name;
    // Gets the running test as an argument, because the table's lambdas capture nothing.
    std::function<void(ImageTileTest&)> Change;
    int32_t X;
  };
  // The cases run in this order on one renderer and their changes add up: each tile is compared
  // with the one before it, not with the first.
  const std::vector<TCase> cases = {
      {"one colour for all", [](ImageTileTest& t) { t.ItemSettings().ColorMethod = cmSingle; }, 0},
      {"coloured by product",
       [](ImageTileTest& t) {
         t.ItemSettings().ColorMethod = cmAttribute;
         t.ItemSettings().ColorAttribute = {{t.Product->UID(), t.Product->Name()}};
       },
       0},
      {"records marked",
       [](ImageTileTest& t) {
         t.ItemSettings().AllowUserFilters = false;
         t.Table->FSelectedRecords.ResetToTable();
         for (int32_t record : {5, 6, 7, 8}) t.Table->FSelectedRecords.Select(record);
       },
       0},
      {"the tile moved", [](ImageTileTest&) {}, 40},
  };
  std::string before = GetImageTile(*Render, 200, 120, 0, 0);
  int64_t encodings = Render->TilePNG.Encodings();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Change(*this);
    const std::string after = GetImageTile(*Render, 200, 120, c.X, 0);
    // A value other than 0 tells that this call had rendering work to do; the repeated call below
    // must leave 0.
    EXPECT_NE(Render->LastPhases, 0);
    EXPECT_NE(after, before);
    // Encoding the current picture afresh must give the same bytes, so the PNG handed out is not a
    // stale one.
    EXPECT_EQ(after, ImageToPNGBytes(Render->Picture()));
    // Raises the expected count by exactly one; the check after the repeated call uses the raised
    // value.
    EXPECT_EQ(Render->TilePNG.Encodings(), ++encodings);
    EXPECT_EQ(GetImageTile(*Render, 200, 120, c.X, 0), after);
    EXPECT_EQ(Render->LastPhases, 0);
    EXPECT_EQ(Render->TilePNG.Encodings(), encodings) << "an unchanged tile is not encoded again";
    before = after;
  }
}

TEST_F(ImageTileTest, TheWholePictureIsTheChartWithItsBlocks) {
  const QImage plain = Decoded(GetViewImage(nullptr, *Item, &App, nullptr, false, false, false));
  ASSERT_FALSE(plain.isNull());
  // Title and filters are switched on. The height below grows by the title's 25 rows and by the
  // band's 3, with no filter row.
  const QImage both = Decoded(GetViewImage(nullptr, *Item, &App, nullptr, true, true, false));
  EXPECT_EQ(both.width(), plain.width());
  EXPECT_EQ(both.height(), plain.height() + 25 + 3);
  // The chart starts at row 28 = 25 + 3. QImage treats images of different formats as unequal, so
  // the cut-out is converted to the plain picture's format first.
  EXPECT_EQ(both.copy(0, 28, plain.width(), plain.height()).convertToFormat(plain.format()), plain);
  // The temporary renderer is gone with the call.
  for (TTableItem* item : Table->GetAttributes()) EXPECT_NE(item->Name(), "Get_View_Image renderer");
}

// The export's picture of an item of the active dashboard, found by its UID.
class ItemPictureTest : public lu_test::SnapshotDashboardFixture {
 protected:
  // An empty or unreadable PNG gives a null image without failing the test, so callers check
  // isNull() on the picture they measure against.
  QImage Picture(const TUID& item, bool showTitle, bool showFilters, bool showLegend = false) {
    const std::string png = GetViewImage(&App, item, showTitle, showFilters, showLegend);
    QImage image;
    image.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
    return image;
  }
};

TEST_F(ItemPictureTest, AChartListsTheDashboardsFiltersThatActOnIt) {
  // Ties the filter to the first chart only; the second serves as the counterpart that must stay
  // without a row.
  First->GetSettings()->ActiveFiltersList.push_back({Cities->UID(), Cities->Name()});
  const QImage chart = Picture(First->UID(), false, false);
  ASSERT_FALSE(chart.isNull());
  // A filter that keeps every value restricts nothing: only the band of the block.
  EXPECT_EQ(Picture(First->UID(), false, true).height(), chart.height() + 3);
  // With a single city selected the filter does restrict, and its row adds 18 to the 3 of the
  // band.
  Cities->SetSelectedValues({"Gent"}, StandardFormatSettings);
  EXPECT_EQ(Picture(First->UID(), false, true).height(), chart.height() + 3 + 18);
  // The other chart is not filtered by it.
  EXPECT_EQ(Picture(Second->UID(), false, true).height(), Picture(Second->UID(), false, false).height() + 3);
}

// A list filter that colours its values is a legend of the chart that colours by its attribute, and of
// no other: what the chart colours by now counts, not an attribute its settings kept from before.
TEST_F(ItemPictureTest, TheLegendListsTheColourFilterOfWhatTheChartColoursBy) {
  Cities->FColorValues = true;
  // A reference, so that the changes of the colour method in the loop reach the chart's own
  // settings.
  TViewSettings& settings = First->FView->Settings;
  // The attribute stays set for both rows of the table. With cmSingle it must be ignored, which
  // leaves the 3 rows of the band.
  settings.ColorAttribute = {AttributeOf(Orders, "City")->UID(), "City"};
  const QImage chart = Picture(First->UID(), false, false);
  ASSERT_FALSE(chart.isNull());
  const struct {
    const char* Name;
    TColorMethod Method;
    int32_t Added;
  } rows[] = {{"coloured by the city", cmAttribute, 3 + 18}, {"one colour for all", cmSingle, 3}};
  for (const auto& row : rows) {
    settings.ColorMethod = row.Method;
    EXPECT_EQ(Picture(First->UID(), false, false, true).height(), chart.height() + row.Added) << row.Name;
  }
}

// The legend shows the values as the filter shows them: in its display settings.
TEST_F(ItemPictureTest, TheLegendValuesAreTheFiltersDisplayTexts) {
  TTableItem* amount = AttributeOf(Orders, "Amount");
  // This is a copy: the changes take effect only when SetDisplaySettings hands them back to the
  // attribute.
  TDisplaySettings pieces = amount->CopyOfDisplaySettings();
  pieces.UseNumberSuffix = true;
  pieces.NumberSuffixString = " pcs";
  pieces.AddPlusToPositiveNumbers = false;
  amount->SetDisplaySettings(pieces);
  auto* list = lu_test::AddControlOn<TFilterListBox>(*Orders, "AmountList", amount);
  list->FColorValues = true;
  const std::vector<TPictureFilter> filters = PictureFilters({list}, &App);
  // Guards the access to filters[0] below.
  ASSERT_EQ(filters.size(), 1u);
  std::vector<std::string> texts;
  for (const TPictureFilterValue& value : filters[0].Values) texts.push_back(value.Text);
  // The order of the values is left open; only the texts and their number count.
  EXPECT_THAT(texts, testing::UnorderedElementsAre("1 pcs", "3 pcs", "5 pcs", "9 pcs"));
}

TEST_F(ItemPictureTest, AProcessGraphDrawsItsOwnPictureAndOtherItemsHaveNone) {
  TModelRoles context = &App;
  auto* miner = lu::assert_cast<THeuristicMiner>(CreateRenderDashboardItem(context.Reader, Graph));
  // The graph the end user sees has been rendered, and the browser has sent its drawing.
  TJSONObject shown;
  miner->Render(shown, Graph);
  // Stands for what the browser would send, a small SVG with its size as text, put straight into
  // the renderer's fields.
  miner->FUploadData = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="80" )"
                       R"(height="40" fill="#3366aa"/></svg>)";
  miner->FUploadWidth = "200";
  miner->FUploadHeight = "100";
  miner->FUploadBgColor = "white";
  std::string own;
  miner->ExportPdf(own, *Board, "png", true, false, false);
  // Without this, two empty strings would pass as equal pictures below.
  ASSERT_FALSE(own.empty());
  EXPECT_EQ(GetViewImage(&App, Graph->UID(), true, false, false), own);
  // An unknown UID gives an empty string and no exception.
  EXPECT_EQ(GetViewImage(&App, TUID(0xBAD, 1), true, true, true), "");
  // Items are looked up on the active dashboard, so without one even an existing chart has no
  // picture.
  App.NavInfo().FDashboards.ActiveDashboard = nullptr;
  EXPECT_EQ(GetViewImage(&App, First->UID(), true, true, true), "");
}

TEST_F(ItemPictureTest, TheTitleIsTheTranslatedNameAndTheSubtitle) {
  // Name and subtitle are expressions, hence the inner quotes around fixed texts. An empty name
  // falls back to the item's own name, and an empty subtitle drops the " - " as well.
  const struct {
    const char* name;
    const char* subtitle;
    const char* title;
  } rows[] = {{"", "", "First"}, {"\"Sales\"", "", "Sales"}, {"\"Sales\"", "\"Q1\"", "Sales - Q1"}};
  for (const auto& row : rows) {
    First->DisplayName.SetText(row.name);
    First->DisplaySubTitle.SetText(row.subtitle);
    EXPECT_EQ(PictureTitle(*First, &App), row.title) << row.name << " " << row.subtitle;
  }
}

// The subtitle is evaluated at the chart's root node, as the chart on screen shows it; without the
// chart's tree it has no records to count and is left out.
TEST_F(ItemPictureTest, TheSubtitleIsEvaluatedAtTheChartsRootNode) {
  First->DisplaySubTitle.SetText("count(records)");
  const QImage picture = Picture(First->UID(), true, false);
  ASSERT_FALSE(picture.isNull());
  // Draws the expected title on a blank chart of the picture's width and cuts out its 25 rows, so
  // that the subtitle's value can be checked without reading text from pixels.
  const auto band = [&](const std::string& title) {
    TBitmap32 blank;
    Chart(blank, picture.width(), 1);
    AddTitleBand(blank, title, &App);
    return blank.Image.copy(0, 0, picture.width(), 25).convertToFormat(QImage::Format_RGB32);
  };
  // Both sides are brought to RGB32, because QImage compares the format too.
  const QImage drawn = picture.copy(0, 0, picture.width(), 25).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(drawn, band("First - 1"));
  // Shows that the comparison can tell a title with the subtitle from one without it.
  EXPECT_NE(drawn, band("First"));
}

}  // namespace
