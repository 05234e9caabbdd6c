// Exports: the order of the export request's two refusals and the tasks the large-data rule spares,
// the two dates at the head of a native chart's workbook, the column order and names of a table's CSV
// export, and the sheets, headers and rows of the application-structure workbook.
#include "DateUtils.h"
#include "UDateTime.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/export/UApplicationStructureExport.h"
#include "application/export/UExportTask.h"
#include "application/export/UNativeChartWorkbook.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNativeChartSettings.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/USetOfDashboards.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "datasources/UExcelReader.h"
#include "export/ULibXL.h"
#include "export/UNativeChartExport.h"
#include "export/UTableExport.h"
#include "lu/on_leave.h"
#include "rendering/UHTMLwrite.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "uid/UUID.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestExport {

// Column orders of the table export.
enum TTableItemsSortOrder : int32_t { tisoAlphabetical = 0, tisoUnsorted = 1 };

// The workbook's bytes read back.
std::unique_ptr<TExcelReadBook> ReadBack(TLibXLBook& book) {
  // The reader is opened for xlsx and fed the bytes of the written book, so a test compares what
  // was really saved and not the writer's state in memory. A failed load throws here with the
  // reader's own message; otherwise the first cell check would fail with a less telling one.
  auto read = std::make_unique<TExcelReadBook>(ebkXlsx);
  if (!read->Load(book.Book().SaveToMemory())) throw std::runtime_error(read->ErrorMessage());
  return read;
}

// A null from GetSheet stops the test here. The result is a reference and carries no ownership, so
// the caller keeps the read book in a local for as long as it uses the sheet.
const TExcelReadSheet& Sheet(const TExcelReadBook& book, int32_t index) {
  return *lu::assert_not_null(book.GetSheet(index));
}

// Each scenario works on an application made by NewApplication, which is why the table name T1 can
// recur; for the two refusal tests CheckExportRefusals makes that call. Workbooks and csv texts
// stay in memory, and nothing is written to a file by the tests themselves.
struct MyTester : TTester {
  // Writes into the caller's stream, so that a test can also watch the export fail, as it does for
  // the name of 256 characters. Exported wraps it for the tests that compare text.
  static void Export(TTable* table, TStringStream& stream, TExportNames names, TTableItemsSortOrder order) {
    SaveDataFile(*table, false, stream, "csv", names, 0, order);
  }

  // An edit table of data attributes without records.
  TTable* TableOfNames(const std::string& name, const std::vector<std::string>& attributes) {
    // Without values the csv consists of the line of names alone, which is why the expected texts
    // end after a single line break.
    TTable* table = CreateEditTable(name, {});
    for (const std::string& attribute : attributes) AddDataAttribute(table, attribute, {}, adtString);
    return table;
  }

  // The export's text, taken out of the stream.
  std::string Exported(TTable* table, TExportNames names, TTableItemsSortOrder order) {
    TStringStream stream;
    Export(table, stream, names, order);
    return stream.TakeData();
  }

  // Exports a bar chart into a workbook and reads the first sheet back. Rows and columns count
  // from 0: row 0 carries the creation date beside its caption, and cell (1, 1) the date of the
  // export.
  void TestExportDateCorrect() {
    NewApplication();
    StartTest("Test export date correct.");
    StartSubTest("set-up table");
    TTable* table = CreateEditTable("T1", {});
    // The four values take no part in the checks; the attribute is there to give the chart an
    // x-axis.
    TTableItem* a1 = AddDataAttribute(table, "A1", {"1", "0", "3", "3"}, adtInteger);

    StartSubTest("set-up chart");
    TDashboardItemNativeChart* chart = CreateDashboardWithNativeChart("", "", TUID());
    // The type name decides which settings class the registry creates. The cast to
    // TBarChartSettings below relies on it, so the two must change together, and the axis can be
    // set only after this line.
    chart->Settings.SetChartSettings(NativeChartSettingsRegistry().CreateByTypeName("nctBarChart"));
    chart->Settings.TableName = {table->UID(), ""};
    lu::assert_cast<TBarChartSettings>(&chart->Settings.ChartSettings())->XAxisAttribute = {a1->UID(), ""};

    // Taken before the export, which may run past midnight.
    const TDateTime today = QDateTimeToDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
    TExcelWriter writer;
    THTMLwrite renderWriter(nullptr, FApplication);
    ExportNativeChart(writer, *chart, *lu::assert_not_null(chart->GetDashboard()), *FApplication, renderWriter, "",
                      true, true, {});
    const std::unique_ptr<TExcelReadBook> read = ReadBack(writer.Book);
    const TExcelReadSheet& sheet = Sheet(*read, 0);

    // The expected creation date is read from the application's own item and not written down as a
    // fixed text, so the check holds on whatever day it runs.
    TTableItemOverrideDateTime& moment = *FApplication->GetTableItemOverrideDateTime(*FNoDependencies);
    const double created = moment.TypedInitializedOutput()->Moment;
    const TFormatSettings& format = FApplication->DisplaySettings.Format;
    // A moment whose magnitude exceeds 4294967295 is expected as an empty cell, and DateToStr is
    // not called for it. Other moments are formatted with the application's display format, as the
    // exported cell must be.
    CheckExcelRow(sheet, 0,
                  {"Dataset creation date", std::fabs(created) > 4294967295.0 ? "" : DateToStr(created, format)});
    const std::string exported = TLibXLBook::ReadCell(sheet, 1, 1);
    // Adding 1 moves the date by one day. If today was taken at 23:59 on the 4th and the export
    // ran at 00:01 on the 5th, the cell shows the 5th and the second comparison accepts it; a text
    // that matches neither date throws.
    if (exported != DateToStr(today, format) && exported != DateToStr(today + 1, format))
      throw std::runtime_error("Fail in checking the exported current date.");
  }

  void TestExportTableOrder() {
    NewApplication();
    StartTest("TestExportTableOrder");
    TTable* table = TableOfNames("T1", {"Ba", "zz", "aa"});
    // The alphabetical order disregards case: by character code B (66) comes before a (97), which
    // would put Ba first, yet aa is expected there.
    CheckEqualText(Exported(table, enDisplay, tisoAlphabetical), "aa\tBa\tzz\r\n", "");
    // The unsorted order is that in which the attributes were added. Using the same table again
    // shows that the sorted export before it did not rearrange the table.
    CheckEqualText(Exported(table, enDisplay, tisoUnsorted), "Ba\tzz\taa\r\n", "");
  }

  void TestExportNameTransformation() {
    NewApplication();
    StartTest("TestExportNameTransformation");
    TTable* t1 = TableOfNames("T1", {"A a A", "B_!@#$"});
    CheckEqualText(Exported(t1, enDisplay, tisoAlphabetical), "A a A\tB_!@#$\r\n", "");
    // Snake case turns letters to lower case and spaces into underscores, so "A a A" becomes
    // a_a_a. The characters !@#$ vanish without leaving underscores: the one at the end of b_ was
    // already in the name.
    CheckEqualText(Exported(t1, enDisplaySnakeCase, tisoAlphabetical), "a_a_a\tb_\r\n", "");
    // The name is one run of 256 letters with nothing to drop or replace, so its length is what
    // sets it apart from the names that passed above.
    TTable* t2 = TableOfNames("T2", {std::string(256, 'C')});
    TStringStream stream;
    ExpectFailure("Attribute name", [&] { Export(t2, stream, enDisplaySnakeCase, tisoAlphabetical); });
  }

  // Each task in turn on an application without dashboards, the large-data override set as given.
  void CheckExportRefusals(int32_t largeDataOverride) {
    NewApplication();
    FCore->LargeDataExportsOverride = largeDataOverride;
    // The override sits on the core and not on the application made above, so it is put back to 0
    // on leaving, also when a check throws. Otherwise it would carry over into tests that run
    // later.
    const auto restore = lu::on_leave([&] { FCore->LargeDataExportsOverride = 0; });
    THTMLwrite writer(nullptr, FApplication);
    const TExportSession session;
    TRequestParameters params{{"task", "png"}};
    const bool allowed = largeDataOverride > 0;
    const std::string invisible = "Exporting invisible dashboard.";
    const std::string disabled = "Export for large datasets has been disabled.";
    // Guarded marks the tasks that the large-data rule applies to. The other three, png, bpmn and
    // settings, must get past that rule whatever the override is.
    const struct {
      const char* SubTest;  // empty: the sub-test of the row before
      const char* Task;
      bool Guarded;
    } rows[] = {{"Test image export", "png", false}, {"Test pdf export", "pdf", true},
                {"Test table export", "xls", true},  {"", "csv", true},
                {"Test data export", "xlsView", true}, {"Test BPMN export", "bpmn", false},
                {"Test Settings", "settings", false}};
    for (const auto& row : rows) {
      if (*row.SubTest != '\0') StartSubTest(row.SubTest);
      params["task"] = row.Task;
      // With the override at -1, pdf is guarded and not allowed, so the large-data message is
      // expected, while png still ends at the invisible dashboard. With 1 every row ends there. As
      // the application has no dashboard, both refusals apply to a guarded task at -1, and the
      // message shows which one is tested first.
      ExpectFailure(row.Guarded && !allowed ? disabled : invisible,
                    [&] { HandleExportTask(params, *FApplication, writer, session); });
    }
  }

  // An override of 1 lifts the large-data rule, so the guarded tasks too must get as far as the
  // dashboard refusal.
  void TestExportWhileAllowed() {
    StartTest("Test Export while allowed");
    CheckExportRefusals(1);
  }

  // An override of -1 must stop the four guarded tasks before their dashboard is considered.
  void TestExportWhileNotAllowed() {
    StartTest("Test Export while not allowed");
    CheckExportRefusals(-1);
  }

  void CheckStructureRow(const TExcelReadSheet& sheet, int32_t row, const std::vector<std::string>& expected) {
    CheckExcelRow(sheet, row, expected, "Cell in Application Structure does not match");
  }

  // The header row of each sheet, in sheet order.
  static const std::vector<std::vector<std::string>>& StructureHeaders() {
    // The position in this list is the sheet's index in the workbook. Both structure tests index
    // it that way, so a sheet inserted in the middle also shifts the Sheet numbers in their
    // expectations.
    static const std::vector<std::vector<std::string>> headers = {
        {"Application file", "ID", "UID", "Type", "Connection String", "Query or expression", "Live",
         "Output table"},
        {"Application file", "Table Name", "Table UID", "Name", "ID", "UID", "Type", "Name in datasource", "Data type",
         "Expression", "Visible"},
        {"Application file", "Table Name", "Table UID", "Name", "ID", "UID", "Expression", "Visible Expression"},
        {"Application file", "Table Name", "Table UID", "Name", "ID", "UID", "Type", "Filter Attribute Name",
         "Filter Attribute UID", "Default value expression", "Enabled expression", "Visibility expression"},
        {"Application file", "Table Name", "Table UID", "Name", "ID", "UID", "Selector-items", "Selector-item UIDs",
         "\"More...\"-items", "\"More...\"-item UIDs", "Default value expression", "Enabled expression",
         "Visibility expression"},
        {"Application file", "Menu Name", "Menu UID", "Menu Visibility", "Tab Name", "Tab UID", "Tab Visibility",
         "Dashboard Name", "Dashboard UID", "Dashboard Visibility", "Dashboard-item Name", "Dashboard-item Filter",
         "Dashboard-item UID"},
        {"Application file", "Dashboard Name", "Dashboard UID", "Filter name", "Filter UID", "Position",
         "Active on dashboard-items", "Active on dashboard-item UIDs"},
        {"Application file", "Related object", "Object UID", "Severity", "Type", "Message"},
    };
    return headers;
  }

  // Exports the current application, so a test has to finish its set-up before calling this. The
  // written book ends with the call; what the test gets is the reader loaded from its bytes.
  std::unique_ptr<TExcelReadBook> StructureWorkbook() {
    TLibXLBook book;
    ExportApplicationStructureWorkbook(*FApplication, book);
    return ReadBack(book);
  }

  // The workbook describes attributes and not records, so none of the five values appears in an
  // expected row.
  TTable* TableWithIds(const std::string& tableName, const std::string& attribute) {
    TTable* table = CreateEditTable(tableName, {});
    AddDataAttribute(table, attribute, {"Cx", "C0", "C1", "C2", "C3"}, adtString);
    return table;
  }

  void TestApplicationStructure() {
    NewApplication();
    StartTest("Application structure");
    TTable* cases = TableWithIds("Cases", "CCID");
    TTableItem* ccid = FindAttr("Cases:CCID");
    // This text comes back in the Visible column of the attribute sheet.
    ccid->SetUserVisibilityExpression("false");
    TTableItemControl* filter = CreateControl({ccid}, "TestFilter", "LUListBox");
    AddMetric(cases, "TestMetric", "1+1")->SetDisplayName("TestMetric");
    auto selector = std::make_unique<TControlSelector>(cases);
    NameNewItem(*selector, "TestSelector");
    // The selector offers itself and the filter, which gives the expected cell
    // [TestSelector,TestFilter]; the empty second list gives the [] cells of the "More..."
    // columns. This has to happen before the selector is moved into the table, since the local
    // pointer is null afterwards.
    selector->SetAvailableAttributes({selector->UID(), filter->UID()}, {});
    cases->AddAttributeWithNode(std::move(selector), true, true, TUID::TreeRootId(), 0);
    CreateDashboardWithView(nullptr, "TestView", "", cases->UID());
    TDashboard* dashboard = &*FApplication->NavInfo().FDashboards[0];
    // Putting the filter on the dashboard is what gives sheet 6 its row, with position right and
    // active on view1.
    DragBefore(filter, dashboard, dashboard->UID());
    // No attribute is called kaput, so this switch supplies the broken reference that the last
    // sheet must report.
    AddSwitchAttribute(cases, "switch_with_invalid_expression", "kaput");

    const std::unique_ptr<TExcelReadBook> read = StructureWorkbook();
    const std::string uid = "UIDSpecialCase";
    const struct {
      int32_t Sheet;
      std::vector<std::vector<std::string>> Rows;
    } sheets[] = {
        {0,
         {{"", "Globals", uid, "Global table", "", "", "False", "False"},
          {"", "Cases", uid, "Edit table", "", "", "False", "False"}}},
        {1, {{"", "Cases", uid, "CCID", "CCID", uid, "Datasource attribute", "CCID", "Text", "", "false"}}},
        {2, {{"", "Cases", uid, "TestMetric", "TestMetric", uid, "1+1", ""}}},
        {3, {{"", "Cases", uid, "TestFilter", "TestFilter", uid, "LUListBox", "CCID", uid, "", "", ""}}},
        {4,
         {{"", "Cases", uid, "TestSelector", "TestSelector", uid, "[TestSelector,TestFilter]", uid, "[]", "[]", "", "",
           ""}}},
        {5, {{"", "New menu", uid, "", "New tab", uid, "", "TestView", uid, "", "view1", "", uid}}},
        {6, {{"", "TestView", uid, "TestFilter", uid, "right", "[view1]", uid}}},
        {7,
         {{"", "Cases.switch_with_invalid_expression", uid, "Error", "ReferenceError",
           "Attribute reference 'kaput' broken."}}},
    };
    for (const auto& expected : sheets) {
      const TExcelReadSheet& sheet = Sheet(*read, expected.Sheet);
      CheckStructureRow(sheet, 0, StructureHeaders()[static_cast<size_t>(expected.Sheet)]);
      int32_t row = 0;
      // Row 0 is the header, so the pre-increment starts the data at row 1: on sheet 0 Globals is
      // checked in row 1 and Cases in row 2. Rows beyond those listed are not looked at, such as a
      // row for the broken switch on sheet 1.
      for (const std::vector<std::string>& cells : expected.Rows) CheckStructureRow(sheet, ++row, cells);
    }
  }

  void TestApplicationStructureSwitchAttribute() {
    NewApplication();
    StartTest("Application structure - Switch Attribute");
    TTable* t1 = TableWithIds("T1", "case_id");
    AddSwitchAttribute(t1, "switch", "uid(case_id)");
    CreateDashboardWithView(nullptr, "TestView", "", t1->UID());

    const std::unique_ptr<TExcelReadBook> read = StructureWorkbook();
    const TExcelReadSheet& attributes = Sheet(*read, 1);
    const std::string uid = "UIDSpecialCase";
    CheckStructureRow(attributes, 0, StructureHeaders()[1]);
    CheckStructureRow(attributes, 1,
                      {"", "T1", uid, "case_id", "case_id", uid, "Datasource attribute", "case_id", "Text", "", ""});
    // For the switch the datasource name and data type are empty and the expression cell holds the
    // text as entered; for case_id above it is the other way round.
    CheckStructureRow(attributes, 2,
                      {"", "T1", uid, "switch", "switch", uid, "Switch expression", "", "", "uid(case_id)", ""});
  }
};

// The tests run one after another in a single call on the same tester, so an exception that leaves
// one of them also ends the call, and the tests after it do not run.
void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestExportDateCorrect();
    tester.TestExportTableOrder();
    tester.TestExportNameTransformation();
    tester.TestExportWhileAllowed();
    tester.TestExportWhileNotAllowed();
    tester.TestApplicationStructure();
    tester.TestApplicationStructureSwitchAttribute();
  });
}

}  // namespace DudizezAzevoz::UTestExport
