#include "application/export/UExportTask.h"

#include "UExceptions.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "json/UJSONBuilder.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "datasources/UExcelReader.h"
#include "export/ULibXL.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "rendering/UHTMLwrite.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

TEST(ExportColumns, SortByNameIgnoringCaseThenLowerCaseFirst) {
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
  const Case cases[] = {
      {"the setting allows", 0, false, false},  {"the setting disallows", 0, true, true},
      {"a positive override allows", 3, true, false}, {"a negative override disallows", -1, false, true},
  };
  for (const Case& c : cases) EXPECT_EQ(LargeExportsDisallowed(c.override, c.setting), c.disallowed) << c.name;
}

// Under a core that disallows large exports only the picture, BPMN and the dialog's facts get past the
// guard (to the next check: the new application shows no dashboard); nothing is recorded for a refused
// export. The handler reads the core itself: its override, else its server setting; a positive override
// lets every task past although the setting disallows.
TEST(ExportGuard, TheCoreDecidesWhichTasksPassTheLargeExportGuard) {
  const lu_test::SeededUIDs seeded;
  struct Side {
    const char* name;
    int32_t override;
    bool setting;
    bool refuses;
  };
  const Side sides[] = {{"the setting disallows", 0, true, true},
                        {"a negative override disallows", -1, false, true},
                        {"a positive override allows", 1, true, false}};
  struct Case {
    const char* task;
    bool guarded;
  };
  const Case cases[] = {{"csv", true},     {"xls", true},   {"pdf", true},  {"xlsView", true},  {"appStructure", true},
                        {"unknown", true}, {"bpmn", false}, {"png", false}, {"settings", false}};
  for (const Side& side : sides) {
    TCore core(atDataServer);
    core.LargeDataExportsOverride = side.override;
    core.ServerSettings.DisallowLargeDataExports = side.setting;
    TApplication application(&core);
    application.InitNewApplication();
    application.NavInfo().FDashboards.ActiveDashboard = nullptr;
    THTMLwrite writer;
    int recorded = 0;
    TExportSession session;
    session.WriteAudit = [&recorded](TJSONObject) { ++recorded; };
    session.ReportTelemetry = [&recorded](const std::string&, const std::string&, const std::string&,
                                          const std::string&) { ++recorded; };
    for (const Case& c : cases) {
      const TRequestParameters params = {{"task", c.task}, {"dashboardItemId", TUID(1, 1).ToString()}};
      const char* expected =
          side.refuses && c.guarded ? "Export for large datasets has been disabled." : "Exporting invisible dashboard.";
      EXPECT_EQ(lu_test::ErrorText([&] { HandleExportTask(params, application, writer, session); }), expected)
          << side.name << ", " << c.task;
    }
    EXPECT_EQ(recorded, 0) << side.name;
  }
}

// A table of one column "N" offered to the viewer, shown by a chart on the active dashboard.
class ExportOfOneColumn : public lu_test::KivTableFixture {
 protected:
  void AddChartOf(std::vector<std::string> values, TAttributeDataType type) {
    TTable* table = AddKivTable("Big", {{"N", type, std::move(values)}});
    TTableItem* n = AttributeOf(table, "N");
    DataSet.AddToAttributeUIDCache(n);
    table->FViewerAttributesList = {{n->UID(), "N"}};
    TNavInfo& navigation = App.NavInfo();
    TDashboard* board = navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    navigation.FDashboards.SetActiveDashboard(board);
    auto* item = static_cast<TDashboardItemView*>(board->AddDashboardItem(
        std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
    item->FView->Settings.TableName.UID = table->UID();
    item->FView->InsertLevel(std::make_unique<TViewLevel>(item->FView.get()), 1);
    Session.WriteAudit = [this](TJSONObject) { ++Recorded; };
    Writer = std::make_unique<THTMLwrite>(nullptr, &App);
    Chart = item->UID();
    Column = n->UID();
  }
  TWebResponse Export(const std::string& task) {
    const TRequestParameters params = {{"task", task},
                                       {"dashboardItemId", Chart.ToString()},
                                       {"Attributes", R"([{"id":")" + Column.ToString() + R"("}])"}};
    return HandleExportTask(params, App, *Writer, Session);
  }

  TExportSession Session;
  int Recorded = 0;
  std::unique_ptr<THTMLwrite> Writer;
  TUID Chart, Column;
};

// A sheet holds 1,048,576 rows: an item of that many records does not fit below the date rows and
// the header row, and the export fails before anything is written instead of losing records.
class ExportRecordLimit : public ExportOfOneColumn {};

TEST_F(ExportRecordLimit, AnItemOfMoreRecordsThanASheetHoldsFailsAndPointsToTheCsvExport) {
  AddChartOf(std::vector<std::string>(1048576, "1"), adtInteger);
  EXPECT_EQ(lu_test::ErrorText([&] { Export("xls"); }),
            "The export has 1048576 rows, more than an Excel sheet holds; use the CSV export instead.");
  EXPECT_EQ(Recorded, 0);
}

// Passes writes on to the file until a number of bytes has gone, then fails as a full disk does.
class TFailingAfter : public TStream {
 public:
  TFailingAfter(TStream& file, int64_t& passed, int64_t limit) : FFile(file), FPassed(passed), FLimit(limit) {}
  int64_t Read(void*, uint64_t) override { return 0; }
  int64_t Write(const void* buffer, uint64_t count) override {
    if (FPassed + static_cast<int64_t>(count) > FLimit)
      throw FileError("error while writing data to qfile (disk may be full)");
    const int64_t n = FFile.Write(buffer, count);
    FPassed += n;
    return n;
  }

 private:
  TStream& FFile;
  int64_t& FPassed;
  const int64_t FLimit;
};

// The frame of a streamed reply cannot tell of a failure once its header is sent: a CSV export that
// fails after its first rows is the request's error, with nothing recorded; one that does not fail
// sends every row.
class ExportCsvFailure : public ExportOfOneColumn {};

TEST_F(ExportCsvFailure, AWriteThatFailsAfterTheFirstRowsIsTheRequestsError) {
  // About 3.4 MB of lines: the export writes them in blocks of 1 MiB.
  std::vector<std::string> values;
  std::string expected = "\xEF\xBB\xBF\"N\"\r\n";
  for (int32_t r = 0; r < 200000; ++r) {
    values.push_back("record-" + std::to_string(r));
    expected += "\"" + values.back() + "\"\r\n";
  }
  AddChartOf(values, adtString);
  int64_t passed = 0;
  Session.WrapCsvTarget = [&passed](TStream& file) { return std::make_unique<TFailingAfter>(file, passed, 2 << 20); };
  EXPECT_EQ(lu_test::ErrorText([&] { Export("csv"); }), "error while writing data to qfile (disk may be full)");
  EXPECT_GT(passed, 1 << 20) << "the failure comes after the first rows";
  EXPECT_EQ(Recorded, 0);

  Session.WrapCsvTarget = nullptr;
  TWebResponse whole = Export("csv");
  ASSERT_TRUE(whole.hasStream());
  const std::unique_ptr<TStream> stream = whole.TakeStream();
  std::string body(expected.size() + 1, '\0');
  int64_t read = 0;
  for (int64_t n; (n = stream->Read(body.data() + read, body.size() - static_cast<size_t>(read))) > 0;) read += n;
  body.resize(static_cast<size_t>(read));
  EXPECT_TRUE(body == expected) << body.size() << " bytes of " << expected.size();
  EXPECT_EQ(Recorded, 1);
}

// The export task's file is opened in spreadsheets: a text that would be computed there is written
// with an apostrophe in front.
class ExportCsvFormulas : public ExportOfOneColumn {};

TEST_F(ExportCsvFormulas, TextsThatLookLikeFormulasAreGuarded) {
  AddChartOf({"=A1", "-x", "-5"}, adtString);
  TWebResponse csv = Export("csv");
  ASSERT_TRUE(csv.hasStream());
  const std::string body = StreamToString(*csv.TakeStream());
  EXPECT_EQ(body, "\xEF\xBB\xBF\"N\"\r\n\"'=A1\"\r\n\"'-x\"\r\n\"-5\"\r\n");
}

// The CSV names its columns by the attributes' display names; only the workbook's header row is in
// the session's language.
class ExportColumnNames : public ExportOfOneColumn {};

TEST_F(ExportColumnNames, TheCsvHeaderIsTheDisplayNameAndTheWorkbookHeaderItsTranslation) {
  AddChartOf({"1"}, adtInteger);
  Session.Translate = [](const std::string& text) { return text == "N" ? std::string("X") : text; };
  TWebResponse csv = Export("csv");
  ASSERT_TRUE(csv.hasStream());
  const std::string body = StreamToString(*csv.TakeStream());
  EXPECT_EQ(body, "\xEF\xBB\xBF\"N\"\r\n\"1\"\r\n");

  TExcelReadBook book(ebkXlsx);
  ASSERT_TRUE(book.Load(Export("xls").Text())) << book.ErrorMessage();
  const TExcelReadSheet& sheet = *book.GetSheet(0);
  std::vector<std::string> first;
  for (uint32_t row = 0; row <= sheet.LastRow(); ++row) first.push_back(TLibXLBook::ReadCell(sheet, row, 0));
  EXPECT_THAT(first, testing::Contains("X"));
  EXPECT_THAT(first, testing::Not(testing::Contains("N")));
}

// Each task's row gives the reply's content type and the audit entry's "task"; the dialog's facts are
// not recorded, and a task without a row answers an empty reply that is recorded without a "task".
class ExportTaskTable : public ExportOfOneColumn {};

TEST_F(ExportTaskTable, TheRowGivesTheContentTypeAndTheAuditEntry) {
  AddChartOf({"1", "2"}, adtInteger);
  std::vector<std::string> audits;
  std::vector<std::string> telemetry;
  Session.WriteAudit = [&audits](TJSONObject entry) { audits.push_back(entry.GetJSON()); };
  Session.ReportTelemetry = [&telemetry](const std::string&, const std::string& task, const std::string&,
                                          const std::string&) { telemetry.push_back(task); };
  const std::string chart = Chart.ToString();
  const std::string attributes = R"([{\"id\":\")" + Column.ToString() + R"(\"}])";
  struct Case {
    const char* task;
    const char* contentType;
    std::string audit;
  };
  const Case cases[] = {
      {"csv", "text/csv",
       R"({"category":"Exports","task":"Export data","type":"csv","attributes":")" + attributes +
           R"(","dashboardItemId":")" + chart + R"("})"},
      {"xlsView", "application/excel",
       R"({"category":"Exports","task":"Export table","dashboardItemId":")" + chart + R"("})"},
      {"Frobnicate", "application/json", R"({"category":"Exports","dashboardItemId":")" + chart + R"("})"},
      {"settings", "application/json", ""},
  };
  for (const Case& c : cases) {
    audits.clear();
    telemetry.clear();
    const TWebResponse reply = Export(c.task);
    const auto type = reply.Headers.find("Content-Type");
    EXPECT_EQ(type == reply.Headers.end() ? "<none>" : type->second, c.contentType) << c.task;
    EXPECT_EQ(audits, c.audit.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.audit}) << c.task;
    EXPECT_EQ(telemetry, c.audit.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.task}) << c.task;
    if (std::string(c.task) == "Frobnicate") {
      EXPECT_EQ(reply.Text(), "") << "an unknown task exports nothing";
    }
  }
}

// The telemetry names the item's type only for an item of the current dashboard; an item of another
// dashboard keeps its path and UID but no type.
class ExportTelemetry : public ExportOfOneColumn {};

TEST_F(ExportTelemetry, TheItemTypeIsEmptyForAnItemOutsideTheCurrentDashboard) {
  AddChartOf({"1", "2"}, adtInteger);
  TDashboard* other = App.NavInfo().AddDashboard("Other", "", TUID::TreeRootId(), TUID());
  auto item = std::make_unique<TDashboardItemView>(other, "Elsewhere", dtCenterPane);
  const TUID elsewhere = other->AddDashboardItem(std::move(item), TUID::TreeRootId())->UID();
  struct TRecord {
    std::string type, task, uid;
    bool hasPath;
  };
  std::vector<TRecord> telemetry;
  Session.ReportTelemetry = [&telemetry](const std::string& type, const std::string& task, const std::string& path,
                                          const std::string& uid) {
    telemetry.push_back({type, task, uid, !path.empty()});
  };
  struct Case {
    const char* name;
    const char* task;
    TUID item;
    bool typed;
  };
  const Case cases[] = {
      {"an unknown task, item of the current dashboard", "Frobnicate", Chart, true},
      {"an unknown task, item of another dashboard", "Frobnicate", elsewhere, false},
      {"bpmn of an item of another dashboard", "bpmn", elsewhere, false},
  };
  for (const Case& c : cases) {
    telemetry.clear();
    HandleExportTask({{"task", c.task}, {"dashboardItemId", c.item.ToString()}}, App, *Writer, Session);
    ASSERT_EQ(telemetry.size(), 1u) << c.name;
    EXPECT_EQ(telemetry[0].type.empty(), !c.typed) << c.name << ": " << telemetry[0].type;
    EXPECT_EQ(telemetry[0].task, c.task) << c.name;
    EXPECT_EQ(telemetry[0].uid, c.item.ToString()) << c.name;
    EXPECT_TRUE(telemetry[0].hasPath) << c.name;
  }
}

}  // namespace
