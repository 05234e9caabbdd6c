// The period filter through "Lumora -weblive stdio": the viewer's filter requests step, switch the
// granularity and refuse a sub-period that no date has, each reply framed and checked.

#include "application/document/UApplication.h"
#include "controls/UFilterGrayValues.h"
#include "controls/UFilterPeriod.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace lu_test::inline program {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// The designer's application with a period filter on the dates of a column D: two days in March, one
// in May and one in July 2024, nothing cut at today, every period shown as available (so that the
// steps go by the calendar: the session has no dashboard items that would gray periods out).
class WebLiveStdioPeriod : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    std::ofstream(workspace / "data.csv")
        << "A\tB\tD\nx\t1\t2024-03-01\ny\t2\t2024-03-02\nx\t3\t2024-05-10\nz\t4\t2024-07-20\n";
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    // The texts are ISO dates.
    AddColumnD(data, idtISODate, idtISODate);
    AddControl<TFilterPeriod>(data, Period, "Period", "Period", TTableItemRef{{AttributeD, "D"}},
                              [this](TFilterPeriod& period) {
                                period.FCutOffAfterNow = false;
                                period.FUnavailableHidden = GrayUnavailable ? uhGrayUnavailable : uhShowAll;
                              });
  }
  std::string Line(const std::string& value) const {
    return "&type=dofilter&dofilter=" + Period.ToString() + "&value=" + DudizezAzevoz::URLEncode(value) + "&";
  }

  const DudizezAzevoz::TUID Period{0xDA7A, 0x12};
  // Periods without data are sent as unavailable.
  bool GrayUnavailable = false;
};

class WebLiveStdioPeriodGray : public WebLiveStdioPeriod {
 protected:
  WebLiveStdioPeriodGray() { GrayUnavailable = true; }
};

// Data within one year: the months the viewer grays out run from the first month with data to December.
TEST_F(WebLiveStdioPeriodGray, TheMonthsOfOneYearRunToItsEnd) {
  auto client = StartDesignerSession();
  const ReplyFrame march = AskJson(*client, "March 2024", Line(R"({"Year": "2024", "Sub": "2"})"));
  EXPECT_EQ(JsonRaw(march.body, {"data", "filter", "hasvalues"}),
            R"({"2024":{"2":true,"3":false,"4":true,"5":false,"6":true,"7":false,"8":false,"9":false,)"
            R"("10":false,"11":false}})")
      << march.body;
  const ReplyFrame july = AskJson(*client, "July 2024", Line(R"({"Year": "2024", "Sub": "6"})"));
  EXPECT_EQ(JsonRaw(july.body, {"data", "filter", "nonext"}), "true") << july.body;
  EXPECT_EQ(JsonRaw(july.body, {"data", "filter", "SelectedSub"}), "6") << july.body;
  EndSession(*client);
}

// A change of the period filter is reported with its selection and the first and last date of its data.
TEST_F(WebLiveStdioPeriod, AChangeIsReportedWithTheSelectionAndTheDatesOfTheData) {
  std::ofstream(Root / "databases" / "ServerSettings.json")
      << R"({"DefaultEnvironment": "_legacy", "TelemetryDestination": "memory"})";
  auto client = StartDesignerSession();
  AskJson(*client, "March 2024", Line(R"({"Year": "2024", "Sub": "2"})"));
  const ReplyFrame events = client->Request("&type=Advanced&task=DownloadTelemetryLog&");
  CheckFrame(events, "the kept events", "application/json", "");
  rapidjson::Document parsed;
  parsed.Parse(events.body.c_str(), events.body.size());
  ASSERT_TRUE(parsed.IsArray() && parsed.Size() == 1u) << events.body;
  EXPECT_STREQ(parsed[0]["data"]["baseData"]["name"].GetString(), "Dashboard.FilterChange");
  const rapidjson::Value& p = parsed[0]["data"]["baseData"]["properties"];
  EXPECT_STREQ(p["FilterType"].GetString(), "LUControlPeriod") << events.body;
  ASSERT_TRUE(p.HasMember("PeriodFilterValue") && p["PeriodFilterValue"].IsString()) << events.body;
  EXPECT_EQ(p["PeriodFilterGranularity"].GetInt(), 2) << events.body;
  EXPECT_EQ(p["PeriodFilterSelectedYear"].GetInt(), 2024) << events.body;
  EXPECT_EQ(p["PeriodFilterSelectedSub"].GetInt(), 2) << events.body;
  EXPECT_TRUE(p["PeriodFilterCustomBegin"].IsString() && p["PeriodFilterCustomEnd"].IsString()) << events.body;
  // 2024-03-01 and 2024-07-20 as day numbers.
  EXPECT_EQ(p["PeriodFitlerMin"].GetDouble(), 45352.0) << events.body;
  EXPECT_EQ(p["PeriodFitlerMax"].GetDouble(), 45493.0) << events.body;
  EndSession(*client);
}

TEST_F(WebLiveStdioPeriod, TheViewersRequestsStepSwitchAndRefuse) {
  auto client = StartDesignerSession();
  const auto filter = [&](const char* name, const std::string& value) {
    const ReplyFrame reply = client->Request(Line(value));
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  // Year, sub-period and granularity of the filter's description in the reply.
  const auto period = [](const std::string& body) {
    return JsonRaw(body, {"data", "filter", "granularity"}) + " " + JsonRaw(body, {"data", "filter", "SelectedYear"}) +
           " " + JsonRaw(body, {"data", "filter", "SelectedSub"});
  };
  const std::string march = filter("March 2024", R"({"Year": "2024", "Sub": "2"})");
  EXPECT_EQ(JsonText(march, {"data", "filter", "type"}), "period");
  EXPECT_EQ(period(march), "2 2024 2");
  EXPECT_EQ(JsonRaw(march, {"data", "filter", "minsub"}), "3");
  EXPECT_EQ(JsonRaw(march, {"data", "filter", "maxsub"}), "7");
  EXPECT_EQ(JsonRaw(march, {"data", "filter", "noprev"}), "true");
  EXPECT_EQ(JsonRaw(march, {"data", "filter", "nonext"}), "<missing>");
  const std::string april = filter("next", R"({"next": true})");
  EXPECT_EQ(period(april), "2 2024 3");
  EXPECT_EQ(JsonText(april, {"data", "filter", "datemin"}), "2024-03-01");
  EXPECT_EQ(JsonText(april, {"data", "filter", "datemax"}), "2024-07-20");
  // The week that holds the end of April (29 April to 5 May, ISO week 18), then the month of its end.
  EXPECT_EQ(period(filter("granularity week", R"({"granularity": 3})")), "3 2024 17");
  EXPECT_EQ(period(filter("granularity 2", R"({"granularity": 2})")), "2 2024 4");
  // In the data's first year the clamp raises a sub-period below -1 to the month before the first data.
  EXPECT_EQ(period(filter("a sub-period of -5", R"({"Sub": -5})")), "2 2024 2");
  EXPECT_EQ(filter("granularity 9", R"({"granularity": 9})"), R"({"error":"Invalid granularity"})");
  EXPECT_EQ(period(filter("no change", "{}")), "2 2024 2");
  EndSession(*client);

  const std::vector<fs::path> files = SessionLogFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string logs = FileText(files.front());
  const std::string head = "Info: SetFilterValue: &filtername=" + Escaped(Period.ToString()) + "&displayname=Period";
  EXPECT_THAT(logs, HasSubstr(head + "&newvalue=" + Escaped(R"({"next": true})")));
  EXPECT_THAT(logs, HasSubstr(head + "&newvalue=" + Escaped(R"({"Sub": -5})")));
}

// Three charts filtered by the period filter: one without comparison, one compared with the
// filter's comparison range, one showing the three periods up to the selected one. The dates: March
// 2023, January, February, two days of March and May 2024.
class WebLiveStdioComparePeriod : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    std::ofstream(workspace / "data.csv") << "A\tB\tD\nx\t1\t2023-03-15\ny\t2\t2024-01-20\nx\t3\t2024-02-10\n"
                                             "z\t4\t2024-03-01\nx\t5\t2024-03-02\ny\t6\t2024-05-10\n";
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    AddColumnD(data, idtISODate, idtISODate);
    AddControl<TFilterPeriod>(data, Period, "Period", "Period", TTableItemRef{{AttributeD, "D"}},
                              [](TFilterPeriod& period) {
                                period.FCutOffAfterNow = false;
                                period.FUnavailableHidden = uhShowAll;
                              });
    TDashboard* board = application.NavInfo().AddDashboard("D1", "d1", TUID::TreeRootId(), Board);
    AddChart(*board, Plain, pfpNone, "");
    AddChart(*board, Compare, pfpCompare, "");
    AddChart(*board, Previous, pfpXPrevious, "3");
  }
  void AddChart(DudizezAzevoz::TDashboard& board, const DudizezAzevoz::TUID& uid,
                DudizezAzevoz::TPeriodFilterPrevious type, const std::string& periods) const {
    using namespace DudizezAzevoz;
    auto chart = std::make_unique<TDashboardItemView>(&board, uid.ToString(), dtCenterPane);
    chart->FUID = uid;
    TView& view = *chart->FView;
    view.Settings.TableName.UID = DataTable;
    TControlRef filter;
    filter.UID = Period;
    view.Settings.ActiveFiltersList = {filter};
    view.Settings.PeriodPreviousType = type;
    view.Settings.NumPeriodPreviousExpression.SetText(periods);
    view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
    view.GetLevel(1)->GUIAttribute = {{AttributeA, "A"}};
    board.AddDashboardItem(std::move(chart), TUID::TreeRootId());
  }
  // The records of a "newnodes" answer (a node's eighth entry, -1 above the records).
  static void AddRecords(const std::string& json, std::set<int>& records) {
    rapidjson::Document document;
    const rapidjson::Value* at = nullptr;
    if (JsonAt(document, json, {"data", "nodeinfo", "newnodes"}, at) || !at->IsArray()) return;
    for (const rapidjson::Value& entry : at->GetArray())
      if (entry[7].GetInt() >= 0) records.insert(entry[7].GetInt());
  }
  // The records the chart shows: those of its view information and those below its root.
  static std::set<int> Shown(PipeClient& client, const DudizezAzevoz::TUID& chart) {
    const std::string item = "&dashboardItemId=" + chart.ToString() + "&";
    AskJson(client, "the viewport", "&type=resize-viewport&width=240&height=120" + item);
    const ReplyFrame info = AskJson(client, "the view information", "&type=json-viewinfo" + item);
    std::set<int> records;
    AddRecords(info.body, records);
    const std::string uuid = JsonRaw(info.body, {"data", "nodeinfo", "uuid"});
    AddRecords(
        AskJson(client, "the records", "&type=json-nodes&depth=0&nodeindex=0&nodesuuid=" + uuid + item).body, records);
    return records;
  }

  const DudizezAzevoz::TUID Period{0xDA7A, 0x12};
  const DudizezAzevoz::TUID Board{0xDA7A, 0xD0};
  const DudizezAzevoz::TUID Plain{0xDA7A, 0xC1};
  const DudizezAzevoz::TUID Compare{0xDA7A, 0xC2};
  const DudizezAzevoz::TUID Previous{0xDA7A, 0xC3};
};

TEST_F(WebLiveStdioComparePeriod, ChartsKeepTheRecordsOfTheirComparison) {
  auto client = StartDesignerSession();
  AskJson(*client, "the dashboard", "&type=changeDashboard&dashboard=d1&");
  const ReplyFrame march =
      AskJson(*client, "March 2024 against March 2023",
              "&type=dofilter&dofilter=" + Period.ToString() + "&value=" +
                  DudizezAzevoz::URLEncode(R"({"Year": "2024", "Sub": "2", "CompareRange": 1})") + "&");
  EXPECT_EQ(JsonRaw(march.body, {"data", "filter", "CompareRange"}), "1") << march.body;
  EXPECT_EQ(Shown(*client, Plain), (std::set<int>{3, 4})) << "the two days of March 2024";
  EXPECT_EQ(Shown(*client, Compare), (std::set<int>{0, 3, 4})) << "and March 2023";
  EXPECT_EQ(Shown(*client, Previous), (std::set<int>{1, 2, 3, 4})) << "January to March 2024";
  EndSession(*client);
}

}  // namespace
}  // namespace lu_test::inline program
