// The downloads of a dashboard item ("export"), driven through the program's pipe.

#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/FileText.h"
#include "fixtures/export/ExportReading.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokensText.h"
#include "views/UOverlayLabel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <QImage>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lu_test::PipeClient;
using lu_test::ReplyFrame;
using lu_test::TExchange;
using testing::HasSubstr;
using testing::StartsWith;

// What a shell command writes to its standard output.
std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return output;
  std::array<char, 4096> buffer{};
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) output.append(buffer.data(), n);
  ::pclose(pipe);
  return output;
}

// The dashboard "Board" with a chart of the table "Data" by A; the viewer is offered A and B, not C.
class WebLiveStdioExport : public lu_test::WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    data->FViewerAttributesList = {{AttributeA, "A"}, {AttributeB, "B"}};
    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "Board", BoardId);
    auto chart = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    chart->FUID = Chart;
    chart->DisplayName.SetText("'Sales ' + 'chart'");
    TView& view = *chart->FView;
    view.Settings.TableName = {{DataTable, "Data"}};
    auto byA = std::make_unique<TViewLevel>(&view);
    byA->GUIAttribute = {{AttributeA, "A"}};
    byA->DivideMethod = divSquarify;
    // What the tree workbook exports of A's nodes: its value and the records below it.
    auto* category = static_cast<TOverlayLabel*>(byA->AddOverlay(std::make_unique<TOverlayLabel>(byA.get())));
    category->Name = "Category";
    category->Expression.SetText("categoryname");
    auto* records = static_cast<TOverlayLabel*>(byA->AddOverlay(std::make_unique<TOverlayLabel>(byA.get())));
    records->Name = "Records";
    records->Expression.SetText("recordcount");
    view.InsertLevel(std::move(byA), 1);
    // The records below A's nodes.
    view.InsertLevel(std::make_unique<TViewLevel>(&view), 2);
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
  }
  // Deleting nothing from the navigation shows its first dashboard.
  std::string Line(const std::string& task, const std::string& more = "") const {
    return "&type=export&task=" + task + "&dashboardItemId=" + Chart.ToString() + more + "&";
  }
  std::string Attributes(const DudizezAzevoz::TUID& first, const DudizezAzevoz::TUID& second) const {
    return "&Attributes=" + lu_test::Escaped(R"([{"id":")" + first.ToString() + R"("},{"id":")" + second.ToString() +
                                             R"("}])");
  }

  // The chart's level of records, below A, which the variants of this fixture dress.
  DudizezAzevoz::TViewLevel& RecordsLevel(DudizezAzevoz::TApplication& application) const {
    using namespace DudizezAzevoz;
    TDashboard* board = application.NavInfo().FindDashboard(BoardId);
    TView& view = *static_cast<TDashboardItemView*>(board->GetDashboardItems().front())->FView;
    return *view.GetLevel(2);
  }

  const DudizezAzevoz::TUID BoardId{0xDA7A, 0xB0};
  const DudizezAzevoz::TUID Chart{0xDA7A, 0x7};
};

TEST_F(WebLiveStdioExport, TheRecordsComeAsCsvAndAsAWorkbookSortedByColumnName) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  const ReplyFrame csv = client->Request(Line("csv", Attributes(AttributeB, AttributeA)));
  lu_test::CheckFrame(csv, "the CSV", "text/csv", "");
  EXPECT_EQ(csv.body,
            "\xEF\xBB\xBF\"A\";\"B\"\r\n\"x\";\"1\"\r\n\"y\";\"2\"\r\n\"x\";\"3\"\r\n\"z\";\"4\"\r\n");

  const ReplyFrame xls = client->Request(Line("xls", Attributes(AttributeA, AttributeB) + "&showtitle=true"));
  lu_test::CheckFrame(xls, "the workbook", "application/excel", "");
  EXPECT_THAT(xls.body, StartsWith("PK"));
  lu_test::WriteText(Root / "data.csv", csv.body);
  const std::vector<std::vector<std::string>> rows = {{"A", "B"}, {"x", "1"}, {"y", "2"}, {"x", "3"}, {"z", "4"}};
  EXPECT_EQ(lu_test::ReadDelimited((Root / "data.csv").string(), ';'), rows);
  lu_test::WriteText(Root / "data.xlsx", xls.body);
  const lu_test::TWorkbook book = lu_test::ReadWorkbook((Root / "data.xlsx").string());
  EXPECT_EQ(book.SheetNames, std::vector<std::string>{"Data"});
  // The title, the two date rows, then the header row and the records.
  EXPECT_EQ(book.At("Data", 0, 0).Text, "Sales chart");
  EXPECT_EQ(book.At("Data", 1, 0).Text, "Dataset creation date");
  EXPECT_EQ(book.At("Data", 2, 0).Text, "Export date");
  for (size_t r = 0; r < rows.size(); ++r) {
    EXPECT_EQ(book.At("Data", static_cast<int>(r) + 3, 0).Text, rows[r][0]) << r;
    EXPECT_EQ(book.At("Data", static_cast<int>(r) + 3, 1).Text, rows[r][1]) << r;
  }

  EXPECT_THAT(client->Request(Line("csv", "&dashel=nouid")).body, HasSubstr("Invalid UID."))
      << "\"dashel\" wins over \"dashboardItemId\"";
  EndSession(*client);
}

// The session's language ("nl", the workspace's fallback) translates A's display name.
class WebLiveStdioExportTranslated : public WebLiveStdioExport {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    WebLiveStdioExport::AddToApplication(application, workspace);
    fs::create_directories(workspace / "resources" / "locales");
    lu_test::WriteText(workspace / "resources" / "locales" / "nl.json", R"({"A": "Aa"})");
  }
};

// The CSV file names its columns by the attributes' display names; only the workbook's header row
// is in the session's language.
TEST_F(WebLiveStdioExportTranslated, TheCsvHeaderIsTheDisplayNameAndTheWorkbooksItsTranslation) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  const ReplyFrame csv = client->Request(Line("csv", Attributes(AttributeA, AttributeB)));
  lu_test::CheckFrame(csv, "the CSV", "text/csv", "");
  EXPECT_THAT(csv.body, StartsWith("\xEF\xBB\xBF\"A\";\"B\"\r\n\"x\";\"1\"\r\n"));
  const ReplyFrame xls = client->Request(Line("xls", Attributes(AttributeA, AttributeB)));
  lu_test::CheckFrame(xls, "the workbook", "application/excel", "");
  lu_test::WriteText(Root / "data.xlsx", xls.body);
  const lu_test::TWorkbook book = lu_test::ReadWorkbook((Root / "data.xlsx").string());
  EXPECT_EQ(book.At("Data", 2, 0).Text, "Aa");
  EXPECT_EQ(book.At("Data", 2, 1).Text, "B");
  EndSession(*client);
}

// A second dashboard beside "Board" puts the board's name in the chart's navigation path; the session's
// language translates "Board" to "Bord", and "Bord" (a source text too) to "Plank".
class WebLiveStdioExportTranslatedPath : public WebLiveStdioExport {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioExport::AddToApplication(application, workspace);
    application.NavInfo().AddDashboard("Second", "Second", TUID::TreeRootId(), TUID(0xDA7A, 0xB1));
    fs::create_directories(workspace / "resources" / "locales");
    lu_test::WriteText(workspace / "resources" / "locales" / "nl.json", R"({"Board": "Bord", "Bord": "Plank"})");
  }
};

// Each name of the path is translated once.
TEST_F(WebLiveStdioExportTranslatedPath, TheWorkbooksTitleTranslatesThePathOnce) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  const ReplyFrame xls = client->Request(Line("xls", Attributes(AttributeA, AttributeB) + "&showtitle=true"));
  lu_test::CheckFrame(xls, "the workbook", "application/excel", "");
  ASSERT_THAT(xls.body, StartsWith("PK")) << xls.body.substr(0, 300);
  lu_test::WriteText(Root / "path.xlsx", xls.body);
  EXPECT_EQ(lu_test::ReadWorkbook((Root / "path.xlsx").string()).At("Data", 0, 0).Text, "Bord - Sales chart");
  EndSession(*client);
}

// The chart shows only A's "x" records: its title counts the records below its tree's root, not
// those of the whole table.
class WebLiveStdioExportFiltered : public WebLiveStdioExport {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioExport::AddToApplication(application, workspace);
    auto& chart = *static_cast<TDashboardItemView*>(
        application.NavInfo().FindDashboard(BoardId)->GetDashboardItems().front());
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    chart.FView->Settings.RootFilter.SetText(
        AttributeReferenceText(*data->FindAttributeByUID(AttributeA, loSearchCurrentTableOnly), true, 'A') + " = 'x'");
    chart.DisplayName.SetText("'Shown: ' + count(records)");
  }
};

TEST_F(WebLiveStdioExportFiltered, TheWorkbooksTitleIsEvaluatedAtTheChartsRootNode) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  // The viewer has drawn the chart at a size: its renderer holds a tree.
  const ReplyFrame sized = client->Request("&type=resize-viewport&width=240&height=120&dashboardItemId=" +
                                           Chart.ToString() + "&");
  ASSERT_THAT(sized.body, testing::Not(HasSubstr("\"error\""))) << sized.body.substr(0, 300);
  const ReplyFrame shown = client->Request("&type=changeDashboard&dashboard=Board&");
  ASSERT_THAT(shown.body, HasSubstr(R"("displayname":"Shown: 2")")) << shown.body.substr(0, 300);
  const ReplyFrame xls = client->Request(Line("xls", Attributes(AttributeA, AttributeB) + "&showtitle=true"));
  lu_test::CheckFrame(xls, "the workbook", "application/excel", "");
  ASSERT_THAT(xls.body, StartsWith("PK")) << xls.body.substr(0, 300);
  lu_test::WriteText(Root / "filtered.xlsx", xls.body);
  const lu_test::TWorkbook book = lu_test::ReadWorkbook((Root / "filtered.xlsx").string());
  EXPECT_EQ(book.At("Data", 0, 0).Text, "Shown: 2") << "two of the four records are below the root";
  EXPECT_EQ(book.At("Data", 4, 0).Text, "x");
  EXPECT_EQ(book.At("Data", 5, 0).Text, "x");
  EndSession(*client);
}

// The chart filtered by a list of the values of A.
class WebLiveStdioExportListed : public WebLiveStdioExport {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioExport::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    AddControl<TFilterListBox>(data, Letters, "Letters", "Letters", TTableItemRef{{AttributeA, "A"}},
                               [](TFilterListBox& box) { box.FUnavailableHidden = uhShowAll; });
    TDashboard* board = application.NavInfo().FindDashboard(BoardId);
    board->FiltersRight.FiltersList.push_back({{Letters, "Letters"}});
    auto& chart = *static_cast<TDashboardItemView*>(board->GetDashboardItems().front());
    chart.FView->Settings.ActiveFiltersList.push_back(TControlRef{Letters, "Letters"});
  }
  const DudizezAzevoz::TUID Letters{0xDA7A, 0x13};
};

// The chart fills its page, so the filters printed below it need a second page: the server's page budget
// decides whether there is one, and a document cut short says so on its last page.
TEST_F(WebLiveStdioExportListed, APdfKeepsToThePageBudgetOfTheServerSettings) {
  if (std::system("command -v pdftotext >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftotext is not installed";
  const struct {
    const char* name;
    int budget;
    bool note;
  } rows[] = {{"two pages", 2, false}, {"one page", 1, true}};
  for (const auto& row : rows) {
    std::ofstream(Root / "databases" / "ServerSettings.json")
        << R"({"DefaultEnvironment": "_legacy", "MaxPagesPDF": )" << row.budget << "}";
    auto client = StartDesignerSession();
    ShowFirstDashboard(*client);
    lu_test::CheckFrame(client->Request("&type=dofilter&dofilter=" + Letters.ToString() + "&value=x,1&"), row.name,
                        "application/json", "");
    const ReplyFrame pdf = client->Request(Line("pdf", "&showfilters=true"));
    lu_test::CheckFrame(pdf, row.name, "application/pdf", "");
    ASSERT_THAT(pdf.body, StartsWith("%PDF")) << row.name;
    lu_test::WriteText(Root / "budget.pdf", pdf.body);
    const std::string text = CommandOutput("pdftotext " + (Root / "budget.pdf").string() + " -");
    EXPECT_THAT(text, HasSubstr("Letters:\n")) << row.name << "\n" << text;
    EXPECT_EQ(text.find("the chart was too large to export to PDF") != std::string::npos, row.note)
        << row.name << "\n" << text;
    EndSession(*client);
  }
}

// The client hears only "Unallowed attribute."; the log names the attribute and what decides.
TEST_F(WebLiveStdioExport, AnUnallowedAttributeIsNamedInTheLog) {
  const DudizezAzevoz::TUID nowhere(0xDA7A, 0x99);
  const struct {
    const char* Name;
    DudizezAzevoz::TUID Attribute;
    const char* Quoted;
    const char* Reason;
  } rows[] = {
      {"not offered to the viewer", AttributeC, "\"C\"", "it does not list this attribute"},
      {"of no table", nowhere, "\"\"", "no table has this attribute"},
  };
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  for (const auto& row : rows) {
    const ReplyFrame refused = client->Request(Line("csv", Attributes(AttributeA, row.Attribute)));
    lu_test::CheckFrame(refused, row.Name, "application/json", "");
    EXPECT_EQ(refused.body, R"({"error":"Unallowed attribute."})") << row.Name;
  }
  EndSession(*client);
  const std::string logs = SessionLogs();
  for (const auto& row : rows)
    EXPECT_THAT(logs, HasSubstr("Error: Unallowed attribute " + row.Attribute.ToString() + " " + row.Quoted +
                                " in the export of the table \"Data\": the table's ViewerAttributesList decides "
                                "which attributes may be exported (public ones with values); " +
                                row.Reason + ".\n"))
        << row.Name;
}

// The chart's level tree as a workbook: the date rows, the title, then a caption row and one row per
// node of A with its labels.
TEST_F(WebLiveStdioExport, TheChartsTreeComesAsAWorkbook) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  const ReplyFrame tree = client->Request(Line("xlsView", "&showtitle=true"));
  lu_test::CheckFrame(tree, "the tree", "application/excel", "");
  ASSERT_THAT(tree.body, StartsWith("PK")) << tree.body.substr(0, 300);
  lu_test::WriteText(Root / "tree.xlsx", tree.body);
  const lu_test::TWorkbook book = lu_test::ReadWorkbook((Root / "tree.xlsx").string());
  EXPECT_EQ(book.SheetNames, std::vector<std::string>{"Data"});
  EXPECT_EQ(book.At("Data", 0, 0).Text, "Dataset creation date");
  EXPECT_EQ(book.At("Data", 1, 0).Text, "Export date");
  EXPECT_EQ(book.At("Data", 3, 0).Text, "Sales chart");
  // The table starts below the title: its grid rows 0 and 1 stay empty and the captions fill grid
  // row 2, the category label named by A's display name.
  EXPECT_EQ(book.At("Data", 4, 0).Type, ' ');
  EXPECT_EQ(book.At("Data", 5, 0).Type, ' ');
  EXPECT_EQ(book.At("Data", 6, 0).Text, "A");
  EXPECT_EQ(book.At("Data", 6, 1).Text, "Records");
  std::map<std::string, double> counts;
  for (int row = 7; row < 10; ++row) counts[book.At("Data", row, 0).Text] = book.At("Data", row, 1).Number;
  EXPECT_EQ(counts, (std::map<std::string, double>{{"x", 2}, {"y", 1}, {"z", 1}}));
  EXPECT_EQ(book.At("Data", 10, 0).Type, ' ');
  EndSession(*client);
}

// The chart's level of records below A is stacked: the records of one A node share its row.
class WebLiveStdioExportStacked : public WebLiveStdioExport {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioExport::AddToApplication(application, workspace);
    TViewLevel& records = RecordsLevel(application);
    records.GUIUpdatesAttributeName = "Stacked";
    records.AddEmptyNodes = true;
    auto* count = static_cast<TOverlayLabel*>(records.AddOverlay(std::make_unique<TOverlayLabel>(&records)));
    count->Name = "Each";
    count->Expression.SetText("recordcount");
  }
};

TEST_F(WebLiveStdioExportStacked, TheChildrenOfAStackedLevelShareTheirParentsRow) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  const ReplyFrame tree = client->Request(Line("xlsView"));
  lu_test::CheckFrame(tree, "the tree", "application/excel", "");
  ASSERT_THAT(tree.body, StartsWith("PK")) << tree.body.substr(0, 300);
  lu_test::WriteText(Root / "stacked.xlsx", tree.body);
  const lu_test::TWorkbook book = lu_test::ReadWorkbook((Root / "stacked.xlsx").string());
  // The date rows and an empty row, grid rows 0 and 1 empty, the captions of the first row's columns
  // (x's two records side by side), then one row per A node.
  const std::vector<std::string> captions = {"A", "Records", "Each", "Each"};
  for (size_t c = 0; c < captions.size(); ++c) EXPECT_EQ(book.At("Data", 5, static_cast<int>(c)).Text, captions[c]);
  std::map<std::string, std::vector<double>> rows;
  for (int row = 6; row < 12 && book.At("Data", row, 0).Type != ' '; ++row) {
    std::vector<double>& cells = rows[book.At("Data", row, 0).Text];
    for (int column = 1; column < 6; ++column)
      if (book.At("Data", row, column).Type != ' ') cells.push_back(book.At("Data", row, column).Number);
  }
  const std::map<std::string, std::vector<double>> expected = {{"x", {2, 1, 1}}, {"y", {1, 1}}, {"z", {1, 1}}};
  EXPECT_EQ(rows, expected) << "one row per A node, not one per record";
  EndSession(*client);
}

// The records level below A has no attribute: its "category" label is captioned by its name with the
// level appended, and only a label whose expression calls "value" (not one that merely writes the
// word in a text) loses its caption.
class WebLiveStdioExportRecordCaptions : public WebLiveStdioExport {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioExport::AddToApplication(application, workspace);
    TViewLevel& records = RecordsLevel(application);
    for (const auto& [name, expression] : std::vector<std::pair<std::string, std::string>>{
             {"category", "recordcount"}, {"Quoted", "'value: ' + count(records)"}, {"Plus", "value + 1"}}) {
      auto* label = static_cast<TOverlayLabel*>(records.AddOverlay(std::make_unique<TOverlayLabel>(&records)));
      label->Name = name;
      label->Expression.SetText(expression);
    }
  }
};

TEST_F(WebLiveStdioExportRecordCaptions, ALevelWithoutAttributeKeepsItsLevelNameAndOnlyACallOfValueEmptiesACaption) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  const ReplyFrame tree = client->Request(Line("xlsView"));
  lu_test::CheckFrame(tree, "the tree", "application/excel", "");
  ASSERT_THAT(tree.body, StartsWith("PK")) << tree.body.substr(0, 300);
  lu_test::WriteText(Root / "captions.xlsx", tree.body);
  const lu_test::TWorkbook book = lu_test::ReadWorkbook((Root / "captions.xlsx").string());
  std::vector<std::string> captions;
  for (int column = 0; column < 5; ++column) captions.push_back(book.At("Data", 5, column).Text);
  EXPECT_EQ(captions, (std::vector<std::string>{"A", "Records", "categoryLevel2", "Quoted", ""}));
  EXPECT_EQ(book.At("Data", 6, 3).Text, "value: 1") << "the label's column is there";
  EXPECT_NE(book.At("Data", 6, 4).Type, ' ') << "the label's column is there";
  EndSession(*client);
}

TEST_F(WebLiveStdioExport, TheApplicationStructureComesAsAWorkbook) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  const ReplyFrame structure = client->Request(Line("appStructure"));
  lu_test::CheckFrame(structure, "the structure", "application/excel", "");
  ASSERT_THAT(structure.body, StartsWith("PK"));
  lu_test::WriteText(Root / "structure.xlsx", structure.body);
  const lu_test::TWorkbook book = lu_test::ReadWorkbook((Root / "structure.xlsx").string());
  EXPECT_EQ(book.SheetNames, (std::vector<std::string>{"Tables", "Attributes", "Metrics", "Filters", "Selectors",
                                                       "DashboardItems", "DashboardFilters", "Messages"}));
  // The attributes A, B and C of the table "Data", in index order.
  std::vector<std::string> attributes;
  for (int row = 1; row <= 3; ++row) {
    EXPECT_EQ(book.At("Attributes", row, 1).Text, "Data") << row;
    attributes.push_back(book.At("Attributes", row, 4).Text);
  }
  EXPECT_EQ(attributes, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(book.At("Attributes", 3, 9).Text, "B") << "C's expression in its display form: the name, not the marker";
  EndSession(*client);
}

TEST_F(WebLiveStdioExport, TheDialogPictureAndPdfOfAChart) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  const ReplyFrame settings = client->Request(Line("settings"));
  lu_test::CheckFrame(settings, "the dialog's facts", "application/json", "");
  EXPECT_EQ(JsonRaw(settings.body, {"data", "datacount"}), R"({"rows":4,"columns":0,"maxcolumns":2})") << settings.body;
  EXPECT_EQ(JsonRaw(settings.body, {"data", "AllowTableExport"}), "true");
  EXPECT_EQ(JsonText(settings.body, {"data", "Displayname"}), "Sales chart");
  const ReplyFrame unknown = client->Request("&type=export&task=settings&dashboardItemId=" +
                                             DudizezAzevoz::TUID(0xDA7A, 0x99).ToString() + "&");
  EXPECT_EQ(unknown.body, R"({"data":{}})") << "no dashboard holds the item";

  const ReplyFrame png = client->Request(Line("png", "&showtitle=1"));
  lu_test::CheckFrame(png, "the picture", "image/png", "");
  QImage image;
  EXPECT_TRUE(image.loadFromData(reinterpret_cast<const uchar*>(png.body.data()), static_cast<int>(png.body.size()),
                                 "PNG"));

  const ReplyFrame pdf = client->Request(Line("pdf", "&pagelayout=landscape"));
  lu_test::CheckFrame(pdf, "the PDF", "application/pdf", "");
  EXPECT_THAT(pdf.body, StartsWith("%PDF"));
  EndSession(*client);
}

// The server settings allow three pages of PDF; "Wide" is a chart without tiles whose message is far
// wider than a page, so that it needs more pages than that.
class WebLiveStdioExportPageBudget : public WebLiveStdioExport {
 protected:
  void SetUp() override {
    WebLiveStdioExport::SetUp();
    lu_test::WriteText(Root / "databases" / "ServerSettings.json",
                       R"({"DefaultEnvironment": "_legacy", "MaxPagesPDF": 3})");
  }
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioExport::AddToApplication(application, workspace);
    TDashboard* board = application.NavInfo().FindDashboard(BoardId);
    auto wide = std::make_unique<TDashboardItemView>(board, "Wide", dtCenterPane);
    wide->FUID = Wide;
    wide->FView->Settings.TableName = {{DataTable, "Data"}};
    wide->FView->NoTilesMessage = std::string(380, 'W');
    board->AddDashboardItem(std::move(wide), TUID::TreeRootId());
  }
  // What the poppler tool says of the document; empty when the tool is not installed.
  std::string Poppler(const std::string& tool, const std::string& pdf) {
    if (std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) != 0) return {};
    lu_test::WriteText(Root / "export.pdf", pdf);
    return CommandOutput(tool + " '" + (Root / "export.pdf").string() + "'" + (tool == "pdftotext" ? " -" : ""));
  }

  const DudizezAzevoz::TUID Wide{0xDA7A, 0x8};
};

TEST_F(WebLiveStdioExportPageBudget, ThePdfOfAViewKeepsToTheServersPageBudget) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  const ReplyFrame pdf = client->Request("&type=export&task=pdf&dashboardItemId=" + Wide.ToString() + "&");
  lu_test::CheckFrame(pdf, "the PDF", "application/pdf", "");
  ASSERT_THAT(pdf.body, StartsWith("%PDF"));
  EndSession(*client);
  const std::string info = Poppler("pdfinfo", pdf.body);
  if (info.empty()) GTEST_SKIP() << "pdfinfo is not installed";
  EXPECT_THAT(info, testing::ContainsRegex("Pages: +3\n")) << info;
  EXPECT_THAT(Poppler("pdftotext", pdf.body), HasSubstr("the chart was too large to export to PDF"));
}

// The item and the attribute list are the client's: without the item, with one the dashboard does not
// hold, or with a list that is no array, the export is refused by name, nothing is audited and the
// session goes on.
TEST_F(WebLiveStdioExport, AnExportWithoutItsItemOrWithAnUnknownOneIsRefusedByName) {
  fs::create_directories(Root / "auditlogs");
  const std::string noItem =
      R"({"error":"No dashboard item given: the export needs \"dashboardItemId\" (or \"dashel\")."})";
  const TExchange steps[] = {
      {"neither task nor item", "&type=export&", noItem, ""},
      {"the table without its item", "&type=export&task=xlsView&", noItem, ""},
      {"the dialog's facts without the item", "&type=export&task=settings&", noItem, ""},
      {"the structure without the item", "&type=export&task=appStructure&", noItem, ""},
      {"an unknown item", "&type=export&task=xlsView&dashboardItemId=-1&",
       R"({"error":"Unknown dashboard item \"-1\" in \"dashboardItemId\": the current dashboard has no such item."})",
       ""},
      {"an unknown item in \"dashel\"", "&type=export&task=xlsView&dashel=-1&",
       R"({"error":"Unknown dashboard item \"-1\" in \"dashel\": the current dashboard has no such item."})", ""},
      {"attributes that are no array", Line("csv", "&Attributes=" + lu_test::Escaped(R"({"id":"x"})")),
       R"({"error":"\"Attributes\" must be a JSON array of {\"id\": UID}."})", ""},
  };
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  for (const TExchange& step : steps) Exchange(*client, step);
  const ReplyFrame settings = client->Request(Line("settings"));
  EXPECT_EQ(JsonText(settings.body, {"data", "Displayname"}), "Sales chart") << "the session goes on";
  EndSession(*client);
  std::string audit;
  for (const auto& entry : fs::recursive_directory_iterator(Root / "auditlogs"))
    if (entry.is_regular_file()) audit += lu_test::FileText(entry.path());
  EXPECT_EQ(audit.find("Exports"), std::string::npos) << audit;
}

}  // namespace
