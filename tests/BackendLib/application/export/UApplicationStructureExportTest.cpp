/*
 * Checks the export of an application's structure to a workbook, with sheets for its tables,
 * attributes, metrics, filters, selectors, dashboard items, dashboard filters and messages. Most
 * tests build a small application in memory, export it, save the response in a temporary folder
 * and read the file back, so that they judge the finished workbook and not the calls that wrote
 * it. A replaced issue scan supplies the messages. Rows and columns are counted from 0 and row 0
 * holds the headers, so the first object of a sheet is found in row 1.
 */
#include "application/export/UApplicationStructureExport.h"

#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterComboBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "export/ULibXL.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/export/ExportReading.h"
#include "model/UApplicationIssue.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UMultiDataSet.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::controls::AddControlOn;

// Compared as a whole with the names read from the workbook, so the order of the sheets is checked
// and not just that they exist.
const std::vector<std::string> SheetOrder = {"Tables",         "Attributes",       "Metrics",  "Filters", "Selectors",
                                             "DashboardItems", "DashboardFilters", "Messages"};

// An application "sales.lup" whose issue scan reports what the test puts in Found.
class StructureExport : public lu_test::TempFolderTest, public lu_test::SeededUIDs {
 protected:
  // Hides the SetUp of the temporary folder's base class and therefore has to call it first. The
  // tests need the folder when they write their workbook.
  void SetUp() override {
    TempFolderTest::SetUp();
    App.InitNewApplication();
    // Without the new application's starting menu, tab and dashboard.
    App.NavInfo().Clear();
    App.FileName = "/apps/release/sales.lup";
    // Takes the place of the real scan. Found is read when the scan runs and not here, so a test
    // can fill it at any time before the export. The stages are recorded to show how often and for
    // what the export asks.
    App.IssueScanner = [this](TIssueScanStages stages, const TModelRoles&, TCore*, THTMLwrite*,
                              const TApplicationIssueCallback& report) {
      ScannedStages.push_back(stages);
      for (const TApplicationIssue& issue : Found) report(issue);
    };
  }

  // The connection is an expression and not plain text, so a fixed connection string needs its own
  // single quotes. The export shows it with these quotes.
  TTable* AddGenericTable(const std::string& name, const std::string& connection) {
    auto table = std::make_unique<TTableDatasourceGeneric>();
    table->FUID = TUID::CreateUnique();
    table->FName = name;
    table->ConnectionString.SetText(connection);
    return App.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
  }
  // Name, display name and source column get different texts, as in Region, "Region shown" and
  // "col Region", so that two columns swapped in the export would be noticed.
  TTableItem* AddSourceAttribute(TTable& table, const std::string& name, TInputDataType type) {
    auto attribute = std::make_unique<TAttributeDatasource>(&table);
    attribute->SetUID(TUID::CreateUnique());
    attribute->SetName(name);
    attribute->FDisplayName = name + " shown";
    attribute->FInputDataAttribute = "col " + name;
    attribute->FInputDataType = type;
    TTableItem* added = table.AddAttribute(std::move(attribute), false, false);
    // Enters the attribute in the data set's cache by UID, since selectors and filter lists name
    // their attributes by UID alone.
    App.MultiDataSet().AddToAttributeUIDCache(added);
    return added;
  }
  // The item goes directly below the root of the dashboard. The board owns it, and the reference
  // is valid as long as the board keeps it.
  TDashboardItemView& AddView(TDashboard& board, const std::string& name) {
    auto item = std::make_unique<TDashboardItemView>(&board, name, dtCenterPane);
    return *static_cast<TDashboardItemView*>(board.AddDashboardItem(std::move(item), TUID::TreeRootId()));
  }
  // Takes the whole way a user's download takes: response, file, workbook. Both steps use the same
  // file name, so a second call within a test replaces the first file.
  lu_test::TWorkbook Exported() {
    const TWebResponse response = ExportApplicationStructure(App);
    EXPECT_EQ(response.Headers.at("Content-Type"), "application/excel");
    WriteFile(At("structure.xlsx"), response.Text());
    return lu_test::ReadWorkbook(At("structure.xlsx"));
  }
  // The texts of a row, "" for blank cells, up to the column count.
  static std::vector<std::string> Row(const lu_test::TWorkbook& book, const std::string& sheet, int row,
                                      int columns) {
    std::vector<std::string> texts;
    for (int c = 0; c < columns; ++c) {
      const lu_test::TWorkbookCell& cell = book.At(sheet, row, c);
      // Truth values are stored as cells of their own type with a number in them. They are turned
      // into words here, so that a row can be compared as a list of texts.
      texts.push_back(cell.Type == 'b' ? (cell.Number != 0 ? "TRUE" : "FALSE") : cell.Text);
    }
    return texts;
  }
  // Counts up to the last row that has a cell, header included, so a sheet with nothing but
  // headers gives 1 and one without cells gives 0. A sheet that does not exist makes at() throw.
  static int RowCount(const lu_test::TWorkbook& book, const std::string& sheet) {
    int rows = 0;
    // The keys have the form "row,column": from "2,5" the part before the comma is 2, which means
    // at least 3 rows.
    for (const auto& [key, cell] : book.Cells.at(sheet)) rows = std::max(rows, std::stoi(key.substr(0, key.find(','))) + 1);
    return rows;
  }

  TApplication App{nullptr};
  std::vector<TApplicationIssue> Found;
  std::vector<TIssueScanStages> ScannedStages;
};

// Even without content the workbook is complete, so that a reader can count on finding all the
// sheets and headers.
TEST_F(StructureExport, AnEmptyApplicationGivesTheEightSheetsWithTheirHeaders) {
  TApplicationIssue issue;
  issue.ItemPath = "Application";
  issue.Message = "Modules missing.";
  issue.Type = pmGenericError;
  Found = {issue};
  const lu_test::TWorkbook book = Exported();
  EXPECT_EQ(book.SheetNames, SheetOrder);
  EXPECT_EQ(Row(book, "Tables", 0, 8), (std::vector<std::string>{"Application file", "ID", "UID", "Type",
                                                                  "Connection String", "Query or expression", "Live",
                                                                  "Output table"}));
  EXPECT_EQ(Row(book, "Selectors", 0, 13)[8], "\"More...\"-items");
  EXPECT_EQ(Row(book, "Selectors", 0, 13)[9], "\"More...\"-item UIDs");
  // Tables is left out of this list, because a new application already has its global table and so
  // has a row below the headers.
  for (const char* sheet : {"Attributes", "Metrics", "Filters", "Selectors", "DashboardItems", "DashboardFilters"})
    EXPECT_EQ(RowCount(book, sheet), 1) << sheet;
  // The check ran once, for the data-independent stage alone, and its finding is the only message.
  ASSERT_EQ(ScannedStages.size(), 1u);
  EXPECT_EQ(ScannedStages[0], TIssueScanStages{issDataIndependent});
  EXPECT_EQ(RowCount(book, "Messages"), 2);
  // One issue type fills two columns: its severity, "Error", and its own name, "GenericError". The
  // issue names no item UID, so that column stays blank.
  EXPECT_EQ(Row(book, "Messages", 1, 6),
            (std::vector<std::string>{"sales.lup", "Application", "", "Error", "GenericError", "Modules missing."}));
}

// Puts one object of each sort, and some special cases, into a single table to see which sheet
// each of them ends up in.
TEST_F(StructureExport, TablesAttributesMetricsFiltersAndSelectorsOneRowEach) {
  TTable& sales = *AddGenericTable("Sales", "'driver={lufile};filename=sales.csv;'");
  // The flag belongs to a base class of the table that was made. A cast to a reference throws if
  // the table is of another type, so a mistake here cannot go unnoticed.
  dynamic_cast<TTableDatasourceCommon&>(sales).FLiveData = true;
  TTableItem* region = AddSourceAttribute(sales, "Region", idtInteger);
  auto expression = std::make_unique<TAttributeExpression>(&sales);
  expression->SetUID(TUID::CreateUnique());
  expression->SetName("Twice");
  expression->SetExpression("1 + 1");
  sales.AddAttribute(std::move(expression), false, false);
  // Attributes made for a filter or join are not part of the structure.
  AddSourceAttribute(sales, "Hidden", idtString)->TempAttributeFor = taTableFilter;
  auto metric = std::make_unique<TTableItemMetric>(nullptr);
  metric->SetName("Count");
  metric->FDisplayName = "Count";
  metric->MutableTypedSettings().ExpressionString.SetText("2 * 3");
  TTableItem* count = sales.AddAttribute(std::move(metric), false, false);
  // The same mark that keeps the attribute Hidden out of its sheet, set here to show that metrics
  // are treated differently.
  count->TempAttributeFor = taTableFilter;
  auto* onRegion = AddControlOn<TFilterComboBox>(sales, "ByRegion", region);
  auto* onNothing = AddControlOn<TFilterComboBox>(sales, "Loose", nullptr);
  auto* selector = AddControlOn<TControlSelector>(sales, "Pick", nullptr);
  // Each entry pairs an attribute or control with a caption. The first refers to an attribute and
  // the second to a filter, so both sorts of target are covered.
  selector->FAvailableAttributes = {{{{region->UID(), "Region"}}, "A"}, {{{onRegion->UID(), ""}}, "B"}};
  // The caption is empty, so the export has to fall back to the attribute's full display name.
  selector->FMoreAttributes = {{{{region->UID(), "Region"}}, ""}};
  auto* plain = AddControlOn<TControlSelector>(sales, "Plain", nullptr);

  const lu_test::TWorkbook book = Exported();
  const std::string salesUID = sales.UID().ToString();
  // The global table of a new application comes first; it has no source and is not live.
  ASSERT_EQ(RowCount(book, "Tables"), 3);
  EXPECT_EQ(Row(book, "Tables", 1, 8)[3], "Global table");
  EXPECT_EQ(Row(book, "Tables", 1, 8)[4], "");
  EXPECT_EQ(Row(book, "Tables", 1, 8)[6], "FALSE");
  EXPECT_EQ(Row(book, "Tables", 2, 8),
            (std::vector<std::string>{"sales.lup", "Sales", salesUID, "Connection-string table",
                                      "'driver={lufile};filename=sales.csv;'", "", "TRUE", "FALSE"}));
  // The headers, Region and Twice. Hidden is left out, and the metric, the filters and the
  // selectors have sheets of their own.
  ASSERT_EQ(RowCount(book, "Attributes"), 3);
  EXPECT_EQ(Row(book, "Attributes", 1, 11),
            (std::vector<std::string>{"sales.lup", "Sales", salesUID, "Region shown", "Region",
                                      region->UID().ToString(), region->HumanTypeName(), "col Region", "Integer", "",
                                      ""}));
  const std::vector<std::string> twice = Row(book, "Attributes", 2, 11);
  EXPECT_EQ(twice[4], "Twice");
  EXPECT_EQ(twice[7], "") << "an expression attribute has no source column";
  EXPECT_EQ(twice[8], "");
  EXPECT_EQ(twice[9], "1 + 1");
  // A metric is listed whatever its temporary use.
  ASSERT_EQ(RowCount(book, "Metrics"), 2);
  EXPECT_EQ(Row(book, "Metrics", 1, 7)[4], "Count");
  EXPECT_EQ(Row(book, "Metrics", 1, 7)[6], "2 * 3");
  // The headers and the two combo boxes. The selectors are controls as well but are not counted
  // here.
  ASSERT_EQ(RowCount(book, "Filters"), 3);
  const std::vector<std::string> byRegion = Row(book, "Filters", 1, 9);
  EXPECT_EQ(byRegion[6], onRegion->TypeName()) << "the registered name, not the human one";
  EXPECT_EQ(byRegion[7], "Region");
  EXPECT_EQ(byRegion[8], region->UID().ToString());
  const std::vector<std::string> loose = Row(book, "Filters", 2, 9);
  EXPECT_EQ(loose[4], "Loose");
  // A filter without an attribute keeps its row and just leaves the attribute's columns blank.
  EXPECT_EQ(loose[7], "");
  (void)onNothing;
  ASSERT_EQ(RowCount(book, "Selectors"), 3);
  // Captions and UIDs are written as lists in the same order, so the first caption, A, belongs to
  // the first UID, that of Region. The two columns after them do the same for the "More..."
  // entries.
  EXPECT_EQ(Row(book, "Selectors", 1, 10),
            (std::vector<std::string>{"sales.lup", "Sales", salesUID, "Pick", "Pick", selector->UID().ToString(),
                                      "[A,B]", "[" + region->UID().ToString() + "," + onRegion->UID().ToString() + "]",
                                      "[" + region->FullDisplayName() + "]", "[" + region->UID().ToString() + "]"}));
  // A selector without entries gives an empty list in brackets, which differs from a blank cell.
  EXPECT_EQ(Row(book, "Selectors", 2, 10)[6], "[]");
  EXPECT_EQ(Row(book, "Selectors", 2, 10)[8], "[]");
  (void)plain;
}

// Builds a menu with a tab and a board in it, and a second board directly below the menu, to show
// which of them counts for which sheet.
TEST_F(StructureExport, DashboardItemsFollowMenusAndTabsAndFiltersListTheirItems) {
  TTable& sales = *AddGenericTable("Sales", "");
  TTableItem* region = AddSourceAttribute(sales, "Region", idtString);
  auto* first = AddControlOn<TFilterComboBox>(sales, "First", region);
  auto* second = AddControlOn<TFilterComboBox>(sales, "Second", region);
  auto* header = AddControlOn<TFilterComboBox>(sales, "Head", region);
  // The views and filter bars below refer to the controls by UID, so these are entered in the
  // cache before the export looks them up.
  for (TTableItem* control : {static_cast<TTableItem*>(first), static_cast<TTableItem*>(second),
                              static_cast<TTableItem*>(header)})
    App.MultiDataSet().AddToAttributeUIDCache(control);
  TNavInfo& nav = App.NavInfo();
  TNavInfoGroup* menu = nav.AddGroup("Main", niDashboardMenu, TUID::TreeRootId());
  // An entry is placed in the tree by the id of its parent's node and not by the parent's own UID,
  // so the node has to be looked up first.
  const TUID menuNode = nav.FTree.FindNode(menu->UID())->NodeId;
  TNavInfoGroup* tab = nav.AddGroup("Overview", niDashboardTab, menuNode);
  TDashboard* board = nav.AddDashboard("Board", "", nav.FTree.FindNode(tab->UID())->NodeId, TUID());
  // Directly below the menu: not listed among the items, but its filters are.
  TDashboard* loose = nav.AddDashboard("Loose", "", menuNode, TUID());
  TDashboardItemView& pItem = AddView(*board, "P");
  TDashboardItemView& qItem = AddView(*board, "Q");
  TDashboardItemView& rItem = AddView(*board, "R");
  TView& p = *pItem.FView;
  TView& q = *qItem.FView;
  TView& r = *rItem.FView;
  p.Settings.TableName = {{sales.UID(), "Sales"}};
  p.Settings.RootFilter.SetText("1 = 1");
  // These lists say which filters act on which view: First on P and Q, Second and Head on R. The
  // export turns them round and lists for each filter its views.
  p.Settings.ActiveFiltersList = {{{first->UID(), "First"}}};
  q.Settings.ActiveFiltersList = {{{first->UID(), "First"}}};
  r.Settings.ActiveFiltersList = {{{second->UID(), "Second"}}, {{header->UID(), "Head"}}};
  // Where a filter is shown is set apart from what it acts on: First and Second stand at the top
  // of the board, Head in the header of R, and First once more at the right of the loose board.
  board->FiltersTop.FiltersList = {{{first->UID(), "First"}}, {{second->UID(), "Second"}}};
  rItem.FiltersHeader.FiltersList = {{{header->UID(), "Head"}}};
  loose->FiltersRight.FiltersList = {{{first->UID(), "First"}}};
  AddView(*loose, "Unlisted");

  const lu_test::TWorkbook book = Exported();
  // The headers and P, Q and R. The view "Unlisted" gets no row, because its board is not in a
  // tab.
  ASSERT_EQ(RowCount(book, "DashboardItems"), 4);
  const std::vector<std::string> pRow = Row(book, "DashboardItems", 1, 13);
  EXPECT_EQ(pRow[1], "Main");
  EXPECT_EQ(pRow[2], menu->UID().ToString());
  EXPECT_EQ(pRow[4], "Overview");
  EXPECT_EQ(pRow[7], "Board");
  EXPECT_EQ(pRow[10], "P");
  EXPECT_EQ(pRow[11], "1 = 1");
  EXPECT_EQ(Row(book, "DashboardItems", 2, 13)[10], "Q");
  EXPECT_EQ(Row(book, "DashboardItems", 3, 13)[10], "R");

  // The headers and four places where a filter is shown. First counts twice, once for each board
  // that shows it.
  ASSERT_EQ(RowCount(book, "DashboardFilters"), 5);
  EXPECT_EQ(Row(book, "DashboardFilters", 1, 8),
            (std::vector<std::string>{"sales.lup", "Board", board->UID().ToString(), "First", first->UID().ToString(),
                                      "top", "[P,Q]",
                                      "[" + pItem.UID().ToString() + "," + qItem.UID().ToString() + "]"}));
  EXPECT_EQ(Row(book, "DashboardFilters", 2, 8)[5], "top");
  EXPECT_EQ(Row(book, "DashboardFilters", 2, 8)[6], "[R]");
  EXPECT_EQ(Row(book, "DashboardFilters", 3, 8)[3], "Head");
  EXPECT_EQ(Row(book, "DashboardFilters", 3, 8)[5], "header");
  EXPECT_EQ(Row(book, "DashboardFilters", 3, 8)[6], "[R]");
  EXPECT_EQ(Row(book, "DashboardFilters", 4, 8)[1], "Loose");
  EXPECT_EQ(Row(book, "DashboardFilters", 4, 8)[5], "right");
  // First acts on P and Q, but these are on the other board. The views are collected board by
  // board, and the one on this board has no active filter, so the list is empty.
  EXPECT_EQ(Row(book, "DashboardFilters", 4, 8)[6], "[]");
}

// A second call appends below the first rows: one header row, two blocks of objects.
TEST_F(StructureExport, TheSameApplicationTwiceIsAppendedBelow) {
  TTable& sales = *AddGenericTable("Sales", "");
  AddSourceAttribute(sales, "Region", idtString);
  // One workbook is handed to both calls. The export has to find the sheets of the first call and
  // go on below their last row.
  TLibXLBook book;
  ExportApplicationStructureWorkbook(App, book);
  ExportApplicationStructureWorkbook(App, book);
  WriteFile(At("twice.xlsx"), book.Book().SaveToMemory());
  const lu_test::TWorkbook read = lu_test::ReadWorkbook(At("twice.xlsx"));
  EXPECT_EQ(read.SheetNames, SheetOrder);
  // One header row and Region twice. Had the second call written its headers again, there would be
  // four.
  ASSERT_EQ(RowCount(read, "Attributes"), 3);
  EXPECT_EQ(Row(read, "Attributes", 0, 1)[0], "Application file");
  EXPECT_EQ(Row(read, "Attributes", 1, 5), Row(read, "Attributes", 2, 5));
  EXPECT_EQ(Row(read, "Attributes", 2, 1)[0], "sales.lup");
  // The headers and, for each call, the global table and Sales: 1 + 2 * 2.
  EXPECT_EQ(RowCount(read, "Tables"), 5);
}

// Kept as the export has always behaved: the structure export stops at a dangling selector entry.
TEST_F(StructureExport, ASelectorEntryWithoutCaptionWhoseAttributeIsGoneEndsTheExport) {
  auto* selector = AddControlOn<TControlSelector>(*AddGenericTable("Sales", ""), "Dangling", nullptr);
  // The empty caption makes the export look for the attribute's own name, and no attribute has
  // this UID. The name "Gone" stored in the reference is not used in its place.
  selector->FAvailableAttributes = {{{{TUID(0xDEAD, 1), "Gone"}}, ""}};
  // The error reaches the caller, so there is no workbook with the remaining rows.
  EXPECT_THAT(lu_test::ErrorText([&] { ExportApplicationStructure(App); }), testing::HasSubstr("Object is nullptr"));
}

}  // namespace
