// Nodes selected by the end user's selection filters, through "Lumora -weblive stdio": on charts with the
// default view settings a click on a node of one chart makes a selection filter, and the nodes of the
// other chart that hold the records it lets through count as selected in that chart's expressions.

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"
#include "views/UOverlayLabel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;

// Twenty records: D the 1st to the 20th of January 2021, N from 19 down to 0. One chart on ten bins of
// D, one on ten bins of N; the bins of both carry a mouse-over label counting their selected records.
class WebLiveStdioNodeSelection : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    std::ofstream data(workspace / "days.csv");
    data << "D\tN\n";
    for (int i = 0; i < 20; ++i) data << i + 1 << "/1/2021\t" << 19 - i << '\n';
    data.close();
    AddTextTable(application, Days, "Days", "days.csv", dsWorkspace, true,
                 {{"D", Day, idtDate}, {"N", Number, idtDouble}});
    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "d1", Board);
    const TTableItemRef day{{Day, "D"}};
    const TTableItemRef number{{Number, "N"}};
    AddChart(*board, ByDay, "By day", day, number);
    AddChart(*board, ByNumber, "By number", number, day);
  }
  // Ten bins of the first attribute, divided by the second, then the records. A node is selected by
  // a selection filter through the category it or an ancestor has of the filter's attribute, so each
  // chart has a level on the other's attribute.
  void AddChart(DudizezAzevoz::TDashboard& board, const DudizezAzevoz::TUID& uid, const std::string& name,
                const DudizezAzevoz::TTableItemRef& binned, const DudizezAzevoz::TTableItemRef& then) {
    using namespace DudizezAzevoz;
    auto chart = std::make_unique<TDashboardItemView>(&board, name, dtCenterPane);
    chart->FUID = uid;
    TView& view = *chart->FView;
    view.Settings.TableName.UID = Days;
    for (int32_t i = 1; i <= 3; ++i) view.InsertLevel(std::make_unique<TViewLevel>(&view), i);
    TViewLevel& bins = *view.GetLevel(1);
    bins.GUIAttribute = binned;
    bins.MapAttributeType = ma10;
    view.GetLevel(2)->GUIAttribute = then;
    auto* label = static_cast<TOverlayLabel*>(bins.AddOverlay(std::make_unique<TOverlayLabel>(&bins)));
    label->Name = "Selected";
    label->Visibility = vbMouse;
    label->Expression.SetText("count(selectednodes(records))");
    board.AddDashboardItem(std::move(chart), TUID::TreeRootId());
  }

  static std::string Item(const DudizezAzevoz::TUID& chart) { return "&dashboardItemId=" + chart.ToString() + "&"; }

  // A bin of a chart: its node index, rectangle, records and the text of its mouse-over label.
  struct TBin {
    int index = 0;
    int left = 0, top = 0, width = 0, height = 0;
    std::set<int> records;
    std::string label;
  };
  // Every bin of the chart as the web view sends it afresh, with the records below it.
  std::vector<TBin> Bins(PipeClient& client, const DudizezAzevoz::TUID& chart) {
    const ReplyFrame reply = AskJson(client, "the nodes of " + chart.ToString(),
                                     "&type=json-nodes&depth=0&nodeindex=0&nodesuuid=" + Item(chart));
    rapidjson::Document document;
    const rapidjson::Value* at = nullptr;
    std::map<int, TBin> bins;
    std::map<int, int> binOfNode;
    if (JsonAt(document, reply.body, {"data", "nodeinfo", "newnodes"}, at) || !at->IsArray()) {
      ADD_FAILURE() << reply.body;
      return {};
    }
    for (const rapidjson::Value& entry : at->GetArray()) {
      if (entry[1].GetInt() == 1) {
        TBin& bin = bins[entry[0].GetInt()];
        const rapidjson::Value& rect = entry[5];
        bin.index = entry[0].GetInt();
        bin.left = rect[0].GetInt();
        bin.top = rect[1].GetInt();
        bin.width = rect[2].GetInt();
        bin.height = rect[3].GetInt();
        const rapidjson::Value& info = entry[6];
        if (info.HasMember("0") && info["0"][0].IsArray() && !info["0"][0].Empty())
          bin.label = info["0"][0][0].GetString();
      } else if (entry[1].GetInt() == 2) {
        binOfNode[entry[0].GetInt()] = entry[3].GetInt();
      } else if (entry[1].GetInt() == 3) {
        bins[binOfNode.at(entry[3].GetInt())].records.insert(entry[7].GetInt());
      }
    }
    std::vector<TBin> list;
    for (const auto& [index, bin] : bins) list.push_back(bin);
    return list;
  }
  // A click on the middle of the bin, which makes a selection filter of what the bin shows: a period
  // on a bin of days, a range on a bin of numbers.
  void Click(PipeClient& client, const DudizezAzevoz::TUID& chart, const TBin& bin) {
    const std::string x = std::to_string(bin.left + bin.width / 2);
    const std::string y = std::to_string(bin.top + bin.height / 2);
    const ReplyFrame reply = AskJson(client, "a click on a bin",
                                     "&type=json-viewinfo&doselect=" + x + "," + y + "," + x + "," + y + "&shift=000" +
                                         "&extrainfo=" + DudizezAzevoz::URLEncode(R"({"depth":"1"})") + Item(chart));
    EXPECT_NE(JsonRaw(reply.body, {"data", "selectionfilterid"}), "<missing>") << reply.body;
  }
  // The chart's render answer, changed or not, then its bins; each bin's label must count those of its
  // records that the selection holds.
  std::vector<TBin> ExpectSelected(PipeClient& client, const DudizezAzevoz::TUID& chart,
                                   const std::set<int>& selection) {
    AskJson(client, "the view information", "&type=json-viewinfo" + Item(chart));
    const std::vector<TBin> bins = Bins(client, chart);
    for (const TBin& bin : bins) {
      int count = 0;
      for (const int record : bin.records) count += selection.contains(record) ? 1 : 0;
      EXPECT_EQ(bin.label, std::to_string(count)) << "bin " << bin.index << " of " << chart.ToString();
    }
    return bins;
  }

  const DudizezAzevoz::TUID Days{0xDA7A, 0x60};
  const DudizezAzevoz::TUID Day{0xDA7A, 0x61};
  const DudizezAzevoz::TUID Number{0xDA7A, 0x62};
  const DudizezAzevoz::TUID Board{0xDA7A, 0xD0};
  const DudizezAzevoz::TUID ByDay{0xDA7A, 0xC1};
  const DudizezAzevoz::TUID ByNumber{0xDA7A, 0xC2};
};

TEST_F(WebLiveStdioNodeSelection, AClickOnOneChartSelectsTheNodesOfTheOther) {
  auto client = StartDesignerSession();
  AskJson(*client, "the dashboard", "&type=changeDashboard&dashboard=d1&");
  for (const DudizezAzevoz::TUID& chart : {ByDay, ByNumber}) {
    EXPECT_EQ(AskJson(*client, "the viewport", "&type=resize-viewport&width=400&height=200" + Item(chart)).body,
              R"({"data":{}})");
    const ReplyFrame info = AskJson(*client, "the view information", "&type=json-viewinfo" + Item(chart));
    EXPECT_EQ(JsonRaw(info.body, {"data", "viewinfo", "useselectionfilters"}), "true") << info.body;
  }
  const std::vector<TBin> days = ExpectSelected(*client, ByDay, {});
  ASSERT_EQ(days.size(), 10u);

  // A period of days: the chart of numbers keeps the records of the period, all of them selected,
  // and the chart of days keeps all its records, the clicked bin's selected.
  const TBin& firstDays = days.front();
  ASSERT_FALSE(firstDays.records.empty());
  Click(*client, ByDay, firstDays);
  const std::vector<TBin> kept = ExpectSelected(*client, ByNumber, firstDays.records);
  std::set<int> shown;
  for (const TBin& bin : kept) shown.insert(bin.records.begin(), bin.records.end());
  EXPECT_EQ(shown, firstDays.records);
  EXPECT_EQ(ExpectSelected(*client, ByDay, firstDays.records).size(), 10u);

  // Without the period, a range of numbers: now the records of the range are selected.
  EXPECT_EQ(AskJson(*client, "the selection cleared", "&type=handleSelect&task=deselect" + Item(ByDay)).body,
            R"({"data":{}})");
  const std::vector<TBin> numbers = ExpectSelected(*client, ByNumber, {});
  ASSERT_EQ(numbers.size(), 10u);
  const TBin& lastNumbers = numbers.back();
  ASSERT_FALSE(lastNumbers.records.empty());
  Click(*client, ByNumber, lastNumbers);
  ExpectSelected(*client, ByDay, lastNumbers.records);
  ExpectSelected(*client, ByNumber, lastNumbers.records);
  EndSession(*client);
}

}  // namespace
