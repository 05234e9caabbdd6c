// A chart whose levels divide by a date and by what an attribute selector offers, driven through
// "Lumora -weblive stdio": the date level bins by year into one item that every render shares,
// and a new selector value makes the next render divide by the newly selected attribute.

#include "application/document/UApplication.h"
#include "controls/UControlSelector.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;

// Forty-five records over three years (D every twentieth day from 2021-01-01), A one of two values,
// B one of three; a chart by D, binned by year, then by the selector's attribute, A or B. Preparing the
// chart for its table goes through its layout, which carries no automatic choice of binning: the level
// names its binning itself.
class WebLiveStdioViewBinning : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    std::ofstream data(workspace / "data.csv");
    data << "A\tB\tD\n";
    for (int i = 0; i < 45; ++i) data << "ab"[i % 2] << '\t' << i % 3 << '\t' << Day(i * 20) << '\n';
    data.close();
    TTable* table = application.MultiDataSet().GetTableByUID(DataTable);
    AddColumnD(table, idtDate, idtDate);
    AddControl<TControlSelector>(table, Selector, "Measure", "Measure", TTableItemRef{},
                                 [this](TControlSelector& selector) {
                                   for (const TUID& uid : {AttributeA, AttributeB})
                                     selector.FAvailableAttributes.push_back({{uid, ""}, ""});
                                 });
    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "d1", Board);
    auto chart = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    chart->FUID = Chart;
    TView& view = *chart->FView;
    view.Settings.TableName.UID = DataTable;
    for (int32_t i = 1; i <= 3; ++i) view.InsertLevel(std::make_unique<TViewLevel>(&view), i);
    view.GetLevel(1)->GUIAttribute = {{AttributeD, "D"}};
    view.GetLevel(1)->MapAttributeType = maYear;
    view.GetLevel(2)->GUIAttribute = {{Selector, "Measure"}};
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
  }
  // "D/M/YYYY" of the day that many days after 2021-01-01.
  static std::string Day(int days) {
    using namespace std::chrono;
    const year_month_day date{sys_days{2021y / January / 1} + std::chrono::days{days}};
    char text[40];
    std::snprintf(text, sizeof text, "%u/%u/%04d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
    return text;
  }

  std::string Item() const { return "&dashboardItemId=" + Chart.ToString() + "&"; }
  // The child counts of the level-1 nodes of a "newnodes" answer, in their order.
  static std::vector<int> ChildrenOfLevelOne(const std::string& json) {
    rapidjson::Document document;
    const rapidjson::Value* at = nullptr;
    std::vector<int> counts;
    if (JsonAt(document, json, {"data", "nodeinfo", "newnodes"}, at) || !at->IsArray()) return counts;
    for (const rapidjson::Value& entry : at->GetArray())
      if (entry[1].GetInt() == 1) counts.push_back(entry[4].GetInt());
    return counts;
  }

  const DudizezAzevoz::TUID Selector{0xDA7A, 0x5E};
  const DudizezAzevoz::TUID Board{0xDA7A, 0xD0};
  const DudizezAzevoz::TUID Chart{0xDA7A, 0xC0};
};

TEST_F(WebLiveStdioViewBinning, TheDateLevelIsBinnedByYearAndTheSelectorLevelFollowsItsValue) {
  auto client = StartDesignerSession();
  const auto select = [&](const char* name, const DudizezAzevoz::TUID& attribute) {
    const ReplyFrame reply = AskJson(*client, name,
                                     "&type=dofilter&dofilter=" + Selector.ToString() + "&value=" +
                                         DudizezAzevoz::URLEncode("[\"" + attribute.ToString() + "\"]") + "&");
    EXPECT_EQ(JsonRaw(reply.body, {"data", "filter", "selected"}), "[\"" + attribute.ToString() + "\"]") << name;
  };
  select("the selector on A", AttributeA);
  const ReplyFrame board = AskJson(*client, "the dashboard", "&type=changeDashboard&dashboard=d1&");
  EXPECT_EQ(JsonRaw(board.body, {"renderinfo", Chart.ToString().c_str(), "viewinfo"}), "<missing>");
  EXPECT_EQ(AskJson(*client, "the viewport", "&type=resize-viewport&width=800&height=600" + Item()).body,
            R"({"data":{}})");

  // The three years, each divided by the two values of A.
  const ReplyFrame first = AskJson(*client, "the first render", "&type=json-viewinfo" + Item());
  EXPECT_EQ(JsonRaw(first.body, {"data", "viewinfo", "datacount"}), "45");
  EXPECT_EQ(ChildrenOfLevelOne(first.body), (std::vector<int>{2, 2, 2}));
  // Rendered again, the chart is what it was: the year bin built for the first render serves it.
  const ReplyFrame again = AskJson(*client, "the second render", "&type=changeDashboard&dashboard=d1&");
  EXPECT_EQ(JsonRaw(again.body, {"renderinfo", Chart.ToString().c_str(), "viewinfo"}), R"({"nochange":true})");
  EXPECT_EQ(JsonRaw(again.body, {"currentTableCount"}), "\"45\"");

  // B selected: the years, now each divided by the three values of B.
  select("the selector on B", AttributeB);
  const ReplyFrame byB = AskJson(*client, "the render by B", "&type=json-viewinfo" + Item());
  EXPECT_EQ(JsonRaw(byB.body, {"data", "viewinfo", "viewstatetag"}), "2");
  EXPECT_EQ(ChildrenOfLevelOne(byB.body), (std::vector<int>{3, 3, 3}));
  EndSession(*client);
}

}  // namespace
