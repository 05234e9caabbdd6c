/*
 * Checks how export columns are ordered, when an export is refused, and that a refused export
 * leaves no trace. HandleExportTask gets a task name and an item id, as from a request, and the
 * error text that comes back shows which check stopped it. TExportSession carries the guard's
 * setting and two callbacks that count into a local variable, so a count of 0 means that neither
 * audit nor telemetry was called. The record limit runs on a table and a view built on
 * KivTableFixture.
 */
#include "application/UExportTask.h"

#include "application/UApplication.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "json/UJSONBuilder.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "rendering/UHTMLwrite.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

TEST(ExportColumns, SortByNameIgnoringCaseThenLowerCaseFirst) {
  // Ignoring case, the empty name comes first, the three spellings of abc tie ahead of Abd, and b
  // is last. The tie is decided at the first letter that differs in case, lower case first: abc,
  // aBc, ABC, which is the reverse of plain ASCII order.
  std::vector<TExportColumn> columns = {{TUID(1, 1), "ABC"}, {TUID(1, 2), "b"}, {TUID(1, 3), "abc"},
                                        {TUID(1, 4), "Abd"}, {TUID(1, 5), ""},  {TUID(1, 6), "aBc"}};
  std::sort(columns.begin(), columns.end(), CompareExportColumns);
  std::vector<std::string> names;
  for (const TExportColumn& column : columns) names.push_back(column.Name);
  EXPECT_THAT(names, ElementsAre("", "abc", "aBc", "ABC", "Abd", "b"));
}

TEST(ExportGuard, TheOverrideWinsOverTheSetting) {
  struct Case {
    const char* name;
    int32_t override;
    bool setting;
    bool disallowed;
  };
  // An override of 0 leaves the decision to the setting; otherwise its sign decides. So 3 allows
  // although the setting is true, and -1 disallows although the setting is false.
  const Case cases[] = {
      {"the setting allows", 0, false, false},  {"the setting disallows", 0, true, true},
      {"a positive override allows", 3, true, false}, {"a negative override disallows", -1, false, true},
  };
  for (const Case& c : cases) EXPECT_EQ(LargeExportsDisallowed(c.override, c.setting), c.disallowed) << c.name;
}

// Under a disallowing setting only the picture, BPMN and the dialog's facts get past the guard (to the
// next check: the new application shows no dashboard); nothing is recorded for a refused export.
TEST(ExportGuard, OnlyPictureBpmnAndSettingsPassWhenLargeExportsAreDisallowed) {
  const lu_test::SeededUIDs seeded;
  TApplication application(nullptr);
  application.InitNewApplication();
  // With no active dashboard the check after the guard fails with its own text, so the two error
  // texts tell a task stopped by the guard from one that passed it.
  application.NavInfo().FDashboards.ActiveDashboard = nullptr;
  THTMLwrite writer;
  int recorded = 0;
  TExportSession session;
  session.LargeExportsDisallowed = true;
  session.WriteAudit = [&recorded](TJSONObject) { ++recorded; };
  session.ReportTelemetry = [&recorded](const std::string&, const std::string&) { ++recorded; };
  struct Case {
    const char* task;
    const char* error;
  };
  const Case cases[] = {
      {"csv", "Export for large datasets has been disabled."},
      {"xls", "Export for large datasets has been disabled."},
      {"pdf", "Export for large datasets has been disabled."},
      {"xlsView", "Export for large datasets has been disabled."},
      {"appStructure", "Export for large datasets has been disabled."},
      {"unknown", "Export for large datasets has been disabled."},
      {"bpmn", "Exporting invisible dashboard."},
      {"png", "Exporting invisible dashboard."},
      {"settings", "Exporting invisible dashboard."},
  };
  for (const Case& c : cases) {
    const TRequestParameters params = {{"task", c.task}, {"dashboardItemId", TUID(1, 1).ToString()}};
    EXPECT_EQ(lu_test::ErrorText([&] { HandleExportTask(params, application, writer, session); }), c.error)
        << c.task;
  }
  EXPECT_EQ(recorded, 0);
}

// A sheet holds 1,048,576 rows: an item of that many records does not fit below the date rows and
// the header row, and the export fails before anything is written instead of losing records.
class ExportRecordLimit : public lu_test::KivTableFixture {};

TEST_F(ExportRecordLimit, AnItemOfMoreRecordsThanASheetHoldsFailsAndPointsToTheCsvExport) {
  // The error text expected below contains this number, so the two change together.
  constexpr int32_t records = 1048576;
  TTable* big = AddKivTable("Big", {{"N", adtInteger, std::vector<std::string>(records, "1")}});
  TTableItem* n = AttributeOf(big, "N");
  DataSet.AddToAttributeUIDCache(n);
  big->FViewerAttributesList = {{n->UID(), "N"}};
  TNavInfo& navigation = App.NavInfo();
  TDashboard* board = navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
  navigation.FDashboards.SetActiveDashboard(board);
  auto* item = static_cast<TDashboardItemView*>(
      board->AddDashboardItem(std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
  item->FView->Settings.TableName.UID = big->UID();
  item->FView->InsertLevel(std::make_unique<TViewLevel>(item->FView.get()), 1);
  THTMLwrite writer(nullptr, &App);
  int recorded = 0;
  TExportSession session;
  session.WriteAudit = [&recorded](TJSONObject) { ++recorded; };
  // The raw string pieces put the attribute's UID into a JSON array with one object, the form in
  // which the request names the columns to export.
  const TRequestParameters params = {{"task", "xls"},
                                     {"dashboardItemId", item->UID().ToString()},
                                     {"Attributes", R"([{"id":")" + n->UID().ToString() + R"("}])"}};
  EXPECT_EQ(lu_test::ErrorText([&] { HandleExportTask(params, App, writer, session); }),
            "The export has 1048576 rows, more than an Excel sheet holds; use the CSV export instead.");
  EXPECT_EQ(recorded, 0);
}

}  // namespace
