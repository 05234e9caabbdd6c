// A chart the browser draws itself, through "Lumora -weblive stdio": an end user sizes it, reads its
// view information and nodes, fetches more nodes, selects a bar and sees the dashboard filtered.

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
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
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;
using testing::HasSubstr;
using testing::StartsWith;

// The ten records of the built-in suite's table of every kind, read from the server's data folder,
// and a dashboard with a chart of them by TYP. Released and opened by a logged-in end user.
class WebLiveStdioWebView : public WebLiveStdioReleasedToEndUser {
 protected:
  void SetUp() override {
    WebLiveStdioReleasedToEndUser::SetUp();
    fs::create_directories(Root / "serverdata");
    std::ofstream(Root / "serverdata" / "t1.csv") << "ID\tINT\tDBL\tTYP\tVAL\n"
                                                     "0\t2\t2.0\tnum\t1\n0\t3\t2.3\tnum\t1\n0\t4\t2.4\tnum\t1\n"
                                                     "0\t5\t2.5\tnum\t1\n1\t6\t2.6\tnum\t1\n2\t7\t2.7\tnum\t2\n"
                                                     "3\t8\t2.8\tchar\ta\n4\t9\t2.9\tchar\tb\n5\t10\t3.0\tchar\tc\n"
                                                     "6\t365\t20\t\t*\n";
  }

  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path&) override {
    using namespace DudizezAzevoz;
    auto table = std::make_unique<TTableDatasourceOld>();
    table->FUID = T1;
    table->FLiveData = true;
    table->TableScope = dsServer;
    table->DataSource->ChosenType = dsText;
    table->DataSource->TextSource->SetFilename("t1.csv");
    table->SetName("T1");
    TTable* added = application.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    const struct {
      const char* name;
      TUID uid;
      TInputDataType type;
    } columns[] = {{"ID", Id, idtInteger},
                   {"INT", Int, idtInteger},
                   {"DBL", Dbl, idtDouble},
                   {"TYP", Typ, idtString},
                   {"VAL", Val, idtString}};
    for (const auto& column : columns) {
      auto attribute = std::make_unique<TAttributeDatasource>(added);
      attribute->SetUID(column.uid);
      attribute->FInputDataAttribute = column.name;
      attribute->SetName(column.name);
      attribute->FDisplayName = column.name;
      attribute->FInputDataType = column.type;
      attribute->SetDataType(DataTypeOfInputDataType(column.type));
      added->AddAttributeWithNode(std::move(attribute), true, true, TUID::TreeRootId(), 0);
    }
    TNavInfo& nav = application.NavInfo();
    TDashboard* board = nav.AddDashboard("D1", "d1", TUID::TreeRootId(), Board);
    auto chart = std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane);
    chart->FUID = Chart;
    TView& view = *chart->FView;
    view.Settings.TableName.UID = T1;
    for (int32_t i = 1; i <= 2; ++i) view.InsertLevel(std::make_unique<TViewLevel>(&view), i);
    view.GetLevel(1)->GUIAttribute = {{Typ, "TYP"}};
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
  }

  static ReplyFrame Ask(PipeClient& client, const std::string& name, const std::string& line) {
    ReplyFrame reply = client.Request(line);
    CheckFrame(reply, name, "application/json", "");
    rapidjson::Document document;
    document.Parse(reply.body.c_str(), reply.body.size());
    EXPECT_FALSE(document.HasParseError()) << name << ": " << reply.body;
    return reply;
  }
  // (level, node) of the entries of the new-nodes answer at the path.
  static std::vector<std::pair<int, int>> Entries(const std::string& json, std::initializer_list<const char*> path) {
    rapidjson::Document document;
    const rapidjson::Value* at = nullptr;
    std::vector<std::pair<int, int>> entries;
    if (JsonAt(document, json, path, at) || !at->IsArray()) return entries;
    for (const rapidjson::Value& entry : at->GetArray()) entries.emplace_back(entry[1].GetInt(), entry[0].GetInt());
    return entries;
  }
  // The rectangle {x, y, width, height} of the first entry of the level with that many children; empty
  // when there is none.
  static std::vector<int> EntryRect(const std::string& json, std::initializer_list<const char*> path, int level,
                                    int children) {
    rapidjson::Document document;
    const rapidjson::Value* at = nullptr;
    if (JsonAt(document, json, path, at) || !at->IsArray()) return {};
    for (const rapidjson::Value& entry : at->GetArray()) {
      if (entry[1].GetInt() != level || entry[4].GetInt() != children) continue;
      const rapidjson::Value& rect = entry[5];
      return {rect[0].GetInt(), rect[1].GetInt(), rect[2].GetInt(), rect[3].GetInt()};
    }
    return {};
  }
  // A click at the centre of that entry.
  static std::string ClickOnEntry(const std::string& json, std::initializer_list<const char*> path, int level,
                                  int children) {
    const std::vector<int> rect = EntryRect(json, path, level, children);
    if (rect.empty()) return "<no such entry>";
    const std::string x = std::to_string(rect[0] + rect[2] / 2);
    const std::string y = std::to_string(rect[1] + rect[3] / 2);
    return x + "," + y + "," + x + "," + y;
  }
  std::string Item() const { return "&dashboardItemId=" + Chart.ToString() + "&"; }

  const DudizezAzevoz::TUID T1{0xDA7A, 0x71};
  const DudizezAzevoz::TUID Id{0xDA7A, 0x72};
  const DudizezAzevoz::TUID Int{0xDA7A, 0x73};
  const DudizezAzevoz::TUID Dbl{0xDA7A, 0x74};
  const DudizezAzevoz::TUID Typ{0xDA7A, 0x75};
  const DudizezAzevoz::TUID Val{0xDA7A, 0x76};
  const DudizezAzevoz::TUID Board{0xDA7A, 0xD0};
  const DudizezAzevoz::TUID Chart{0xDA7A, 0xC0};
};

TEST_F(WebLiveStdioWebView, AnEndUserReadsFetchesAndSelectsTheNodesOfAChart) {
  auto client = StartEndUserSession();
  const ReplyFrame board = Ask(*client, "the dashboard", "&type=changeDashboard&dashboard=d1&");
  // Not sized yet: the chart renders without an error and sends only its native parameters.
  EXPECT_EQ(JsonRaw(board.body, {"error"}), "<missing>");
  EXPECT_NE(JsonRaw(board.body, {"renderinfo", Chart.ToString().c_str(), "nativeparams"}), "<missing>");
  EXPECT_EQ(JsonRaw(board.body, {"renderinfo", Chart.ToString().c_str(), "viewinfo"}), "<missing>");
  EXPECT_EQ(Ask(*client, "the viewport", "&type=resize-viewport&width=800&height=600" + Item()).body,
            R"({"data":{}})");

  const ReplyFrame info = Ask(*client, "the view information", "&type=json-viewinfo" + Item());
  EXPECT_EQ(JsonText(info.body, {"data", "viewinfo", "viewid"}).size(), 32u);
  EXPECT_EQ(JsonRaw(info.body, {"data", "viewinfo", "datacount"}), "10");
  EXPECT_EQ(JsonRaw(info.body, {"data", "viewinfo", "viewstatetag"}), "1");
  EXPECT_EQ(JsonRaw(info.body, {"data", "nodeinfo", "uuid"}), "1");
  // The root and its three bars: "", "char" and "num".
  EXPECT_EQ(Entries(info.body, {"data", "nodeinfo", "newnodes"}),
            (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {1, 1}, {1, 2}}));
  EXPECT_EQ(JsonRaw(Ask(*client, "unchanged", "&type=json-viewinfo" + Item()).body, {"data", "viewinfo"}),
            R"({"nochange":true})");

  // The records, below the root.
  const ReplyFrame nodes = Ask(*client, "the records", "&type=json-nodes&depth=0&nodeindex=0&nodesuuid=1" + Item());
  EXPECT_EQ(JsonRaw(nodes.body, {"data", "nodeinfo", "resetcache"}), "false");
  EXPECT_EQ(Entries(nodes.body, {"data", "nodeinfo", "newnodes"}).size(), 10u);
  EXPECT_EQ(Ask(*client, "a stale counter", "&type=json-nodes&depth=0&nodeindex=0&nodesuuid=0" + Item()).body,
            R"({"data":{"nodeinfo":{"invalid":true}}})");

  // Bad requests change nothing.
  const TExchange refused[] = {
      {"an unknown task", "&type=handleSelect&task=bogus" + Item(), R"({"error":"Task unknown bogus"})", ""},
      {"a shift of two", "&type=json-viewinfo&doselect=1,1,1,1&shift=10" + Item(),
       R"({"error":"Invalid request: shift"})", ""},
      {"three numbers", "&type=json-viewinfo&doselect=1,1,1&shift=000" + Item(), R"({"error":"Invalid request: select"})",
       ""},
      {"a depth past the levels",
       "&type=json-viewinfo&doselect=1,1,1,1&shift=000&extrainfo=" + Escaped(R"({"depth":"3"})") + Item(),
       R"({"error":"Not a valid selection depth"})", ""},
      {"no such item", "&type=json-nodes&depth=0&nodeindex=0&nodesuuid=1&dashboardItemId=nouid&",
       R"({"error":"Unknown dashboard item."})", ""},
  };
  for (const TExchange& step : refused) Exchange(*client, step);

  // A click on the "num" bar, the one of six records, selects its value: the dashboard then filters by it.
  const std::string num = ClickOnEntry(info.body, {"data", "nodeinfo", "newnodes"}, 1, 6);
  const ReplyFrame select = Ask(*client, "a click on the bar",
                                "&type=json-viewinfo&doselect=" + num + "&shift=000&extrainfo=" +
                                    Escaped(R"({"depth":"1"})") + Item());
  EXPECT_THAT(select.body, StartsWith(R"({"data":{"selectionfilterid":")"));
  const std::string filterId = JsonText(select.body, {"data", "selectionfilterid"});
  const ReplyFrame filtered = Ask(*client, "the dashboard again", "&type=changeDashboard&dashboard=d1&");
  const std::string chart = Chart.ToString();
  EXPECT_EQ(JsonRaw(filtered.body, {"renderinfo", chart.c_str(), "viewinfo", "nodesselected"}), "true");
  EXPECT_EQ(JsonRaw(filtered.body, {"renderinfo", chart.c_str(), "viewinfo", "currentSelectionDepth"}), "1");
  const std::string user = JsonRaw(filtered.body, {"filterinfo", "user"});
  EXPECT_THAT(user, HasSubstr(R"("itemid":")" + filterId + R"(")"));
  EXPECT_THAT(user, HasSubstr(R"("values":["num","char","NULL"],"selected":[1,0,0])"));
  // Clicking the selected bar again deselects it, and the filter goes.
  Ask(*client, "the bar again",
      "&type=json-viewinfo&doselect=" + num + "&shift=000&extrainfo=" + Escaped(R"({"depth":"1"})") + Item());
  const ReplyFrame cleared = Ask(*client, "the dashboard unfiltered", "&type=changeDashboard&dashboard=d1&");
  EXPECT_EQ(JsonRaw(cleared.body, {"renderinfo", chart.c_str(), "viewinfo", "nodesselected"}), "false");
  EXPECT_EQ(JsonRaw(cleared.body, {"filterinfo", "user"}), "[]");
  EXPECT_EQ(Ask(*client, "a node task", "&type=handleSelect&task=deselect" + Item()).body, R"({"data":{}})");
  EndSession(*client);
}

// The same dashboard with a native bar chart of TYP beside the web view. Both select through
// selection filters, as every chart does with the default settings.
class WebLiveStdioWebViewSelections : public WebLiveStdioWebView {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioWebView::AddToApplication(application, workspace);
    TDashboard* board = application.NavInfo().FindDashboard(Board);
    auto bars = std::make_unique<TDashboardItemNativeChart>(board, "Bars", dtCenterPane, T1);
    bars->FUID = Bars;
    bars->Settings.ChartSettings().XAxisAttribute = {Typ, "TYP"};
    board->AddDashboardItem(std::move(bars), TUID::TreeRootId());
  }

  // The end user's filters of a filter information: each as its values, "=" and the selected ones,
  // and whether it is the selection filter with that UID ("selection") or another ("filter").
  static std::vector<std::string> Filters(const std::string& info, const std::string& selectionId) {
    rapidjson::Document document;
    document.Parse(info.c_str(), info.size());
    std::vector<std::string> filters;
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("user")) return {"<no user filters>"};
    for (const rapidjson::Value& filter : document["user"].GetArray()) {
      std::string text = filter["itemid"].GetString() == selectionId ? "selection" : "filter";
      const rapidjson::Value& values = filter["values"];
      const rapidjson::Value& selected = filter["selected"];
      text += " =";
      for (rapidjson::SizeType i = 0; i < values.Size() && i < selected.Size(); ++i)
        if (selected[i].GetInt() != 0) text += std::string(" ") + values[i].GetString();
      filters.push_back(text);
    }
    return filters;
  }
  // The UID of the first end-user filter of a filter information.
  static std::string FirstFilterId(const std::string& info) {
    rapidjson::Document document;
    document.Parse(info.c_str(), info.size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("user") ||
        document["user"].Empty())
      return "<none>";
    return document["user"][0]["itemid"].GetString();
  }
  // Whether the viewer offers to remove the first end-user filter.
  static bool FirstFilterCanRemove(const std::string& info) {
    rapidjson::Document document;
    document.Parse(info.c_str(), info.size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("user") ||
        document["user"].Empty() || !document["user"][0].HasMember("canremove"))
      return false;
    return document["user"][0]["canremove"].IsTrue();
  }
  std::string FilterInfo(PipeClient& client, const std::string& name, const std::string& more = "") {
    return JsonRaw(Ask(client, name, "&type=GetFilterInfo" + more + "&").body, {"data"});
  }
  // The dashboard rendered again, so that the next click meets the chart as it is now.
  void Rerender(PipeClient& client, const std::string& name) {
    Ask(client, name, "&type=changeDashboard&dashboard=d1&");
  }
  // A click on the "num" bar of the web view; the selection filter's UID.
  std::string ClickNum(PipeClient& client, const std::string& num) {
    const ReplyFrame reply = Ask(client, "a click on num",
                                 "&type=json-viewinfo&doselect=" + num + "&shift=000&extrainfo=" +
                                     Escaped(R"({"depth":"1"})") + Item());
    return JsonText(reply.body, {"data", "selectionfilterid"});
  }
  std::string NativeTask(const std::string& task, const std::string& more = "") const {
    return "&type=handleNativeChartViewerTask&dashboardItemId=" + Bars.ToString() + "&task=" + task + more + "&";
  }

  const DudizezAzevoz::TUID Bars{0xDA7A, 0xC1};
};

// A click makes a selection filter; show only and hide make it a filtered user filter of the values
// kept, and so does leaving the chart for another item. "removeuserfilter" takes a user filter away.
TEST_F(WebLiveStdioWebViewSelections, ShowOnlyHideAndLeavingTheChartMakeTheSelectionsUserFilters) {
  auto client = StartEndUserSession();
  Ask(*client, "the dashboard", "&type=changeDashboard&dashboard=d1&");
  Ask(*client, "the viewport", "&type=resize-viewport&width=800&height=600" + Item());
  const ReplyFrame info = Ask(*client, "the view information", "&type=json-viewinfo" + Item());
  EXPECT_EQ(JsonRaw(info.body, {"data", "viewinfo", "useselectionfilters"}), "true");
  const std::string num = ClickOnEntry(info.body, {"data", "nodeinfo", "newnodes"}, 1, 6);
  EXPECT_EQ(Ask(*client, "show only with nothing selected", "&type=handleSelect&task=showonly" + Item()).body,
            R"({"data":{}})");
  EXPECT_THAT(Filters(FilterInfo(*client, "no filters"), ""), testing::IsEmpty());
  Rerender(*client, "every record");

  // Show only the clicked bar: the dashboard keeps num through a filtered copy.
  std::string selection = ClickNum(*client, num);
  EXPECT_THAT(Filters(FilterInfo(*client, "the selection"), selection), testing::ElementsAre("selection = num"));
  EXPECT_EQ(Ask(*client, "show only", "&type=handleSelect&task=showonly" + Item()).body, R"({"data":{}})");
  const std::string shown = FilterInfo(*client, "shown only");
  EXPECT_THAT(Filters(shown, selection), testing::ElementsAre("filter = num"));
  EXPECT_TRUE(FirstFilterCanRemove(shown)) << "the end user may remove their own filter";
  Rerender(*client, "num alone");

  // Removing it: a UID of no item and one of an attribute change nothing, a text that is no UID is refused.
  const std::string copy = FirstFilterId(shown);
  const TExchange refused[] = {
      {"no UID", "&type=GetFilterInfo&removeuserfilter=bogus&", R"({"error":"Invalid UID."})", ""},
  };
  for (const TExchange& step : refused) Exchange(*client, step);
  for (const DudizezAzevoz::TUID& other : {DudizezAzevoz::TUID(0xDEAD, 0xBEEF), Typ})
    EXPECT_THAT(Filters(FilterInfo(*client, "no such filter", "&removeuserfilter=" + other.ToString()), ""),
                testing::ElementsAre("filter = num"));
  EXPECT_THAT(Filters(FilterInfo(*client, "removed", "&removeuserfilter=" + copy), ""), testing::IsEmpty());
  Rerender(*client, "every record again");

  // Hide the clicked bar: the copy keeps the other values.
  selection = ClickNum(*client, num);
  EXPECT_EQ(Ask(*client, "hide", "&type=handleSelect&task=hide" + Item()).body, R"({"data":{}})");
  const std::string hidden = FilterInfo(*client, "hidden");
  EXPECT_THAT(Filters(hidden, selection), testing::ElementsAre("filter = char NULL"));
  Rerender(*client, "num hidden");
  Ask(*client, "no filters", "&type=GetFilterInfo&removeuserfilter=" + FirstFilterId(hidden) + "&");
  Rerender(*client, "unfiltered");

  // Leaving the web view for the native chart turns the view's selection into a user filter.
  selection = ClickNum(*client, num);
  FilterInfo(*client, "the native chart active", "&activeitemid=" + Bars.ToString());
  const std::string left = FilterInfo(*client, "left");
  EXPECT_THAT(Filters(left, selection), testing::ElementsAre("filter = num"));
  Ask(*client, "no filters", "&type=GetFilterInfo&removeuserfilter=" + FirstFilterId(left) + "&");

  // The native chart's show only, and its selection when the web view becomes the active item.
  for (const bool showOnly : {true, false}) {
    const ReplyFrame selected = Ask(*client, "a bar of the native chart",
                                    NativeTask("select", "&uid=" + Typ.ToString() + "&valueIndices=" +
                                                             Escaped(R"(["0"])")));
    selection = JsonText(selected.body, {"data", "selectionfilterid"});
    EXPECT_THAT(Filters(FilterInfo(*client, "the native selection"), selection),
                testing::ElementsAre("selection = char"));
    if (showOnly)
      EXPECT_EQ(Ask(*client, "the native show only", NativeTask("showonly")).body, R"({"data":null})");
    else
      FilterInfo(*client, "the web view active", "&activeitemid=" + Chart.ToString());
    const std::string after = FilterInfo(*client, "after the native chart");
    EXPECT_THAT(Filters(after, selection), testing::ElementsAre("filter = char")) << showOnly;
    Ask(*client, "no filters", "&type=GetFilterInfo&removeuserfilter=" + FirstFilterId(after) + "&");
  }
  EndSession(*client);
}

// The same chart in an application whose selections mark records instead of making selection filters.
class WebLiveStdioWebViewRecordSelections : public WebLiveStdioWebView {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    WebLiveStdioWebView::AddToApplication(application, workspace);
    application.Settings.SelectUsingFilters = false;
  }
  // A rubber band over the whole of that entry.
  static std::string DragOverEntry(const std::string& json, std::initializer_list<const char*> path, int level,
                                   int children) {
    const std::vector<int> rect = EntryRect(json, path, level, children);
    if (rect.empty()) return "<no such entry>";
    return std::to_string(rect[0]) + "," + std::to_string(rect[1]) + "," + std::to_string(rect[0] + rect[2]) + "," +
           std::to_string(rect[1] + rect[3]);
  }
};

// The view allows selections and user filters, but the application selects records: a rubber band over
// a bar marks its records in the table and makes no filter, and hiding hides those records.
TEST_F(WebLiveStdioWebViewRecordSelections, ABandMarksTheRecordsOfTheBarAndHideHidesThem) {
  auto client = StartEndUserSession();
  Ask(*client, "the dashboard", "&type=changeDashboard&dashboard=d1&");
  Ask(*client, "the viewport", "&type=resize-viewport&width=800&height=600" + Item());
  const ReplyFrame info = Ask(*client, "the view information", "&type=json-viewinfo" + Item());
  EXPECT_EQ(JsonRaw(info.body, {"data", "viewinfo", "useselectionfilters"}), "false");
  const std::string num = DragOverEntry(info.body, {"data", "nodeinfo", "newnodes"}, 1, 6);
  EXPECT_EQ(Ask(*client, "a band over the bar",
                "&type=json-viewinfo&doselect=" + num + "&shift=000&extrainfo=" + Escaped(R"({"depth":"1"})") +
                    Item())
                .body,
            R"({"data":{}})");
  EXPECT_EQ(JsonRaw(Ask(*client, "no filter", "&type=GetFilterInfo&").body, {"data", "user"}), "[]");
  // Hiding the selected records leaves the six others of the chart.
  EXPECT_EQ(Ask(*client, "hide", "&type=handleSelect&task=hide" + Item()).body, R"({"data":{}})");
  const ReplyFrame hidden = Ask(*client, "the view without num", "&type=json-viewinfo" + Item());
  EXPECT_EQ(JsonRaw(hidden.body, {"data", "viewinfo", "nodeshidden"}), "true") << hidden.body.substr(0, 400);
  EXPECT_EQ(JsonRaw(hidden.body, {"data", "viewinfo", "datacount"}), "10");
  EXPECT_EQ(JsonRaw(Ask(*client, "still no filter", "&type=GetFilterInfo&").body, {"data", "user"}), "[]");
  EndSession(*client);
}

TEST_F(WebLiveStdioWebView, WebViewRequestsNeedASession) {
  auto client = Start();
  for (const char* type : {"json-viewinfo", "json-nodes", "handleSelect"}) {
    const ReplyFrame reply = client->Request(std::string("&type=") + type + "&");
    EXPECT_EQ(reply.body, R"({"error":"Invalid Session"})") << type;
    CheckFrame(reply, type, "application/json", "410");
  }
  EndSession(*client);
}

}  // namespace
