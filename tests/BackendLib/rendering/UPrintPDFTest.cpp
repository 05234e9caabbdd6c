#include "rendering/UPrintPDF.h"

#include "UStreams.h"
#include "DateUtils.h"
#include "UDateTime.h"
#include "fixtures/dashboards/SnapshotDashboard.h"
#include "fixtures/rendering/RenderViewTesting.h"
#include "model/UDependencyCallback.h"
#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
using testing::Not;

// A file of its own for every document a tool reads: tests run in parallel processes.
std::filesystem::path DocumentFile() {
  static int counter = 0;
  return std::filesystem::temp_directory_path() /
         ("render_pdf_" + std::to_string(::getpid()) + "_" + std::to_string(++counter) + ".pdf");
}

// The standard output of a poppler tool run on the document; empty when the tool is not installed.
std::string Poppler(const std::string& tool, const std::string& pdf, const std::string& options = "") {
  if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return {};
  const std::filesystem::path file = DocumentFile();
  std::ofstream(file, std::ios::binary) << pdf;
  std::string output;
  FILE* pipe = ::popen((tool + " " + options + " " + file.string() + " - 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return {};
  std::array<char, 4096> buffer{};
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
  ::pclose(pipe);
  std::filesystem::remove(file);
  return output;
}

std::string PdfInfo(const std::string& pdf) {
  if (std::system("command -v pdfinfo >/dev/null 2>&1") != 0) return {};
  const std::filesystem::path file = DocumentFile();
  std::ofstream(file, std::ios::binary) << pdf;
  std::string output;
  FILE* pipe = ::popen(("pdfinfo " + file.string() + " 2>/dev/null").c_str(), "r");
  std::array<char, 4096> buffer{};
  for (size_t n; pipe && (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
  if (pipe) ::pclose(pipe);
  std::filesystem::remove(file);
  return output;
}

class PrintPDFTest : public lu_test::rendering::RenderViewFixture {
 protected:
  void SetUp() override {
    RenderViewFixture::SetUp();
    // An opened application has its format settings, which date the pages.
    App.DisplaySettings.Format = StandardFormatSettings;
  }
  // The document of the chart printed with the page budget.
  std::string Print(int32_t maxPages, bool title = false) {
    TStringStream stream;
    TPrintPDF printer;
    printer.MaxPages = maxPages;
    printer.Open(stream, QPageLayout::Portrait);
    printer.PrintTitle = title;
    printer.PrintView(nullptr, Render, NoDependencyTracking);
    TooLarge = printer.TooLarge;
    printer.Close();
    return stream.Data();
  }
  // A chart with no records shows its message, one line far wider than a page.
  void MakeWideMessageChart() {
    MakeTable(0);
    MakeView({});
    View->NoTilesMessage = std::string(380, 'W');
    Item = std::make_unique<TDashboardItemView>(nullptr);
    View->FDashboardItem = Item.get();
    Item->FView = std::move(View);
    Render = static_cast<TRenderView*>(Table->AddAttribute(std::make_unique<TRenderView>(*Item, &App), false, false));
  }
  bool TooLarge = false;
};

TEST(PrintPDFColumns, PageColumnsAreLettersThenPairsOfLetters) {
  EXPECT_EQ(TPrintPDF::ColumnLetters(0), "a");
  EXPECT_EQ(TPrintPDF::ColumnLetters(25), "z");
  EXPECT_EQ(TPrintPDF::ColumnLetters(26), "ba");
  EXPECT_EQ(TPrintPDF::ColumnLetters(27), "bb");
}

TEST_F(PrintPDFTest, AChartThatFitsIsOneA4PageLabelledOne) {
  MakeChart();
  const std::string pdf = Print(150, true);
  ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
  EXPECT_FALSE(TooLarge);
  const std::string info = PdfInfo(pdf);
  if (info.empty()) GTEST_SKIP() << "pdfinfo is not installed";
  EXPECT_THAT(info, HasSubstr("Pages:           1"));
  EXPECT_THAT(info, HasSubstr("Page size:       595 x 842 pts (A4)"));
  const std::string text = Poppler("pdftotext", pdf);
  EXPECT_THAT(text, HasSubstr("1\n"));
  EXPECT_THAT(text, Not(HasSubstr("1a")));
  EXPECT_THAT(text, Not(HasSubstr("too large")));
  // Without a pie the chart is drawn as vector graphics: the document holds no image.
  const std::string images = Poppler("pdfimages", pdf, "-list");
  if (!images.empty()) {
    EXPECT_THAT(images, Not(HasSubstr("image "))) << images;
  }
  // The temporary renderer is gone with the print.
  for (TTableItem* item : Table->GetAttributes()) EXPECT_NE(item->Name(), "CheckExpressionOnTree renderer");
}

TEST_F(PrintPDFTest, AWideChartIsCutIntoColumnsUntilThePageBudgetIsSpent) {
  MakeWideMessageChart();
  const std::string all = Print(150);
  EXPECT_FALSE(TooLarge);
  const std::string limited = Print(3);
  EXPECT_TRUE(TooLarge);
  const std::string info = PdfInfo(all);
  if (info.empty()) GTEST_SKIP() << "pdfinfo is not installed";
  EXPECT_THAT(PdfInfo(limited), HasSubstr("Pages:           3"));
  const std::string text = Poppler("pdftotext", all);
  EXPECT_THAT(text, HasSubstr("1a"));
  EXPECT_THAT(text, HasSubstr("1b"));
  EXPECT_THAT(text, HasSubstr("1c"));
  EXPECT_THAT(text, Not(HasSubstr("too large")));
  const std::string cut = Poppler("pdftotext", limited);
  EXPECT_THAT(cut, HasSubstr("the chart was too large to export to PDF"));
  // The tile that found no page left is drawn over the last page, and the tiling ends with it.
  EXPECT_THAT(cut, HasSubstr("1c\n1d"));
  EXPECT_THAT(cut, Not(HasSubstr("1e")));
}

// Every page asked for past the budget marks the document too large, whoever asks.
TEST(PrintPDFPages, APageRefusedByTheBudgetMarksTheDocumentTooLarge) {
  for (const int32_t budget : {1, 3}) {
    TStringStream stream;
    TPrintPDF printer;
    printer.MaxPages = budget;
    printer.Open(stream, QPageLayout::Portrait);
    for (int32_t page = 1; page < budget; ++page) EXPECT_TRUE(printer.NewPage()) << budget << " " << page;
    EXPECT_FALSE(printer.TooLarge) << budget;
    EXPECT_FALSE(printer.NewPage()) << budget;
    EXPECT_TRUE(printer.TooLarge) << budget;
    EXPECT_EQ(printer.PageCount, budget - 1);
    printer.Close();
  }
}

// The first page needs no page of the budget: a budget of one page, or none, still holds it.
TEST_F(PrintPDFTest, ABudgetOfOnePageHoldsAChartThatFits) {
  MakeChart();
  for (const int32_t budget : {1, 0}) {
    const std::string pdf = Print(budget);
    EXPECT_FALSE(TooLarge) << budget;
    const std::string info = PdfInfo(pdf);
    if (info.empty()) GTEST_SKIP() << "pdfinfo is not installed";
    EXPECT_THAT(info, HasSubstr("Pages:           1")) << budget;
    const std::string text = Poppler("pdftotext", pdf);
    EXPECT_THAT(text, Not(HasSubstr("too large"))) << budget;
    EXPECT_THAT(text, HasSubstr("1\n")) << budget;
  }
}

// A chart of a dashboard printed with the dashboard's filters: the filter block and the colour legends
// below the chart, and the date in the application's format.
class PrintPDFDashboardTest : public lu_test::SnapshotDashboardFixture {
 protected:
  std::string Text(bool filters, bool legends, bool title = false, int32_t maxPages = 150) {
    TModelRoles context = &App;
    auto* onScreen = dynamic_cast<TRenderView*>(CreateRenderDashboardItem(context.Reader, First));
    EXPECT_NE(onScreen, nullptr);
    TStringStream stream;
    TPrintPDF printer;
    printer.MaxPages = maxPages;
    printer.Open(stream, QPageLayout::Portrait);
    printer.PrintFilters = filters;
    printer.PrintLegends = legends;
    printer.PrintTitle = title;
    printer.PrintView(Board, onScreen, NoDependencyTracking);
    printer.Close();
    return Poppler("pdftotext", stream.Data());
  }
  void SetUp() override {
    SnapshotDashboardFixture::SetUp();
    First->GetSettings()->ActiveFiltersList.push_back({Cities->UID(), Cities->Name()});
  }
};

TEST_F(PrintPDFDashboardTest, TheFiltersAndTheColourLegendsFollowTheChart) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  const struct {
    const char* name;
    bool colourValues;
    bool filters;
    bool legends;
    bool filterLine;
    bool legend;
  } rows[] = {
      {"filters", false, true, false, true, false},
      {"legends of a plain list", false, false, true, false, false},
      {"legends", true, false, true, false, true},
      {"a colour list is listed for legends only", true, true, false, false, false},
      {"a listed colour list is a filter line too", true, true, true, true, true},
      {"neither", true, false, false, false, false},
  };
  Cities->SetSelectedValues({"Gent"}, StandardFormatSettings);
  // The filter pane has shown the list's values.
  Cities->UpdateValuesSet();
  for (const auto& row : rows) {
    Cities->FColorValues = row.colourValues;
    const std::string text = Text(row.filters, row.legends);
    EXPECT_EQ(text.find("Cities:\n") != std::string::npos, row.filterLine) << row.name << "\n" << text;
    EXPECT_EQ(text.find("Gent") != std::string::npos, row.filterLine || row.legend) << row.name << "\n" << text;
    // The legend is headed by the filter's name alone.
    EXPECT_EQ(text.find("Cities\n") != std::string::npos, row.legend) << row.name << "\n" << text;
  }
}

// The chart fills its page: the filters block below it asks for a second page, and under a budget of one
// page the document says that it was cut short.
TEST_F(PrintPDFDashboardTest, AFiltersBlockPastTheBudgetMarksTheDocumentTooLarge) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  Cities->SetSelectedValues({"Gent"}, StandardFormatSettings);
  Cities->UpdateValuesSet();
  const struct {
    const char* name;
    int32_t budget;
    bool note;
  } rows[] = {{"two pages", 2, false}, {"one page", 1, true}};
  for (const auto& row : rows) {
    const std::string text = Text(true, false, false, row.budget);
    EXPECT_THAT(text, HasSubstr("Cities:\n")) << row.name << "\n" << text;
    EXPECT_EQ(text.find("the chart was too large to export to PDF") != std::string::npos, row.note)
        << row.name << "\n" << text;
  }
}

// Every colour list gets a legend: one without a filter attribute its caption alone. The values are
// written as the filter shows them, in its display settings.
TEST_F(PrintPDFDashboardTest, ALegendWithoutAnAttributeIsItsCaptionAndValuesAreTheFiltersTexts) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  auto* loose = lu_test::AddControlOn<TFilterListBox>(*Orders, "Loose", nullptr);
  loose->FColorValues = true;
  auto* days = lu_test::AddControlOn<TFilterListBox>(*Orders, "DayList", AttributeOf(Orders, "Day"));
  days->FColorValues = true;
  TDisplaySettings settings = days->CopyOfDisplaySettings();
  settings.UseDateFormat = true;
  settings.Format.DateFormat = "dd-mm-yyyy";
  days->SetDisplaySettings(settings);
  days->UpdateValuesSet();
  for (TTableItem* list : std::initializer_list<TTableItem*>{loose, days}) {
    Board->FiltersRight.FiltersList.push_back({{list->UID(), list->Name()}});
    First->GetSettings()->ActiveFiltersList.push_back({list->UID(), list->Name()});
  }
  const std::string text = Text(true, true);
  EXPECT_THAT(text, HasSubstr("Loose:\n")) << text;
  EXPECT_THAT(text, HasSubstr("Loose\n")) << text;
  // The legends alone: the caption of the list without attribute, the days in the list's format.
  const std::string legends = Text(false, true);
  EXPECT_THAT(legends, HasSubstr("Loose\n")) << legends;
  EXPECT_THAT(legends, HasSubstr("10-02-2024")) << legends;
}

// A colour list that the chart does not filter by has its legend printed only while the chart colours by
// the list's attribute.
TEST_F(PrintPDFDashboardTest, TheLegendIsTheColourFilterOfWhatTheChartColoursBy) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  First->GetSettings()->ActiveFiltersList.clear();
  Cities->FColorValues = true;
  Cities->UpdateValuesSet();
  TViewSettings& settings = First->FView->Settings;
  settings.ColorAttribute = {AttributeOf(Orders, "City")->UID(), "City"};
  const struct {
    const char* name;
    TColorMethod method;
    bool legend;
  } rows[] = {{"coloured by the city", cmAttribute, true}, {"one colour for all", cmSingle, false}};
  for (const auto& row : rows) {
    settings.ColorMethod = row.method;
    EXPECT_EQ(Text(false, true).find("Cities\n") != std::string::npos, row.legend) << row.name;
  }
}

// The first page is headed by the item's name and its subtitle, as the item's pictures are.
TEST_F(PrintPDFDashboardTest, TheTitleIsTheItemsNameAndItsSubtitle) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  const struct {
    const char* name;
    const char* subtitle;
    const char* title;
  } rows[] = {{"", "", "First\n"}, {"\"Sales\"", "", "Sales\n"}, {"\"Sales\"", "\"Q1\"", "Sales - Q1\n"}};
  for (const auto& row : rows) {
    First->DisplayName.SetText(row.name);
    First->DisplaySubTitle.SetText(row.subtitle);
    EXPECT_THAT(Text(false, false, true), HasSubstr(row.title)) << row.name << " " << row.subtitle;
  }
  EXPECT_THAT(Text(false, false, false), Not(HasSubstr("First")));
}

// The export prints between renders of the chart: one not rendered yet still prints its filters, and a
// rendered one keeps its record of what it drew, so that its next render sees a change made since.
TEST_F(PrintPDFDashboardTest, TheExportLeavesWhatTheChartRegisteredAlone) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  Cities->SetSelectedValues({"Gent"}, StandardFormatSettings);
  Cities->UpdateValuesSet();
  Cities->FColorValues = true;
  TModelRoles context = &App;
  auto* onScreen = dynamic_cast<TRenderView*>(CreateRenderDashboardItem(context.Reader, First));
  ASSERT_NE(onScreen, nullptr);
  const auto print = [&] {
    TStringStream stream;
    onScreen->RenderViewToPdf(stream, Board, false, true, true, QPageLayout::Portrait);
    return Poppler("pdftotext", stream.Data());
  };
  EXPECT_THAT(print(), HasSubstr("Cities:\n")) << "not rendered yet";

  onScreen->RenderView(400, 300, true, 0, 0);
  const auto registered = onScreen->ExtraDependencies;
  const auto drawn = onScreen->ExtraUsedAttributeOutputHashes;
  Cities->SetSelectedValues({"Luik"}, StandardFormatSettings);
  EXPECT_THAT(print(), HasSubstr("Luik"));
  EXPECT_EQ(onScreen->ExtraDependencies, registered);
  EXPECT_EQ(onScreen->ExtraUsedAttributeOutputHashes, drawn);
}

TEST_F(PrintPDFDashboardTest, ThePageCarriesTheDateInTheApplicationsFormat) {
  App.DisplaySettings.Format.DateFormat = "yyyy~mm~dd";
  const std::string before = DateToStr(Now(), App.DisplaySettings.Format);
  const std::string text = Text(false, false);
  if (text.empty()) GTEST_SKIP() << "pdftotext is not installed";
  const std::string after = DateToStr(Now(), App.DisplaySettings.Format);
  EXPECT_TRUE(text.find(before) != std::string::npos || text.find(after) != std::string::npos) << text;
}

}  // namespace
