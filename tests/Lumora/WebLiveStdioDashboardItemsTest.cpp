// The viewer's list of attributes for end-user filters and the designer's conversion of chart views,
// driven through the program's pipe.

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/UOverlayLines.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lu_test::PipeClient;
using lu_test::ReplyFrame;
using lu_test::TExchange;

// The designer's application with the dashboard "Board": a bar chart and a pie chart of the table
// "Data", both over the attribute A. Data offers A, B and C to the viewer.
class WebLiveStdioDashboardItems : public lu_test::WebLiveStdioDesigner {
 protected:
  // Builds two views that differ only in name, UID and quick-start type, so a different outcome of
  // their conversion comes from the type. The base call goes first because the table fetched next
  // is dereferenced at once.
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    // The order matters: the test compares the whole reply, in which the filters follow as A, B,
    // C.
    data->FViewerAttributesList = {{AttributeA, "A"}, {AttributeB, "B"}, {AttributeC, "C"}};
    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "Board", BoardId);
    AddView(*board, BarView, "Bars", qsHBar);
    AddView(*board, PieView, "Pie", qsPie);
  }
  void AddView(DudizezAzevoz::TDashboard& board, const DudizezAzevoz::TUID& uid, const std::string& name,
               DudizezAzevoz::TQuickStartViewType type) {
    using namespace DudizezAzevoz;
    auto item = std::make_unique<TDashboardItemView>(&board, name, dtCenterPane);
    // A fixed UID lets the tests address the item in their requests without first asking for the
    // list of items.
    item->FUID = uid;
    TView& view = *item->FView;
    view.QSViewType = type;
    view.Settings.TableName = {{DataTable, "Data"}};
    // Inserts in front of the view's last level, so that one stays last. In a view of two levels,
    // for example, the new one gets position 1. The returned pointer is used below while the view
    // owns the level.
    TViewLevel* level = view.InsertLevel(std::make_unique<TViewLevel>(&view), view.LevelCount() - 1);
    level->SetGUIAttribute({AttributeA, ""});
    level->DirectionMethod = dirmHorizontal;
    auto line = std::make_unique<TOverlayNormLine>(level);
    // Derives a UID for the line from that of its item: 0xB1 gives 0x1B1 and 0xB2 gives 0x1B2.
    // Neither collides with the board or the views, whose second parts run from 0xB0 to 0xB2.
    line->FUID = TUID(uid.p1, uid.p2 + 0x100);
    level->Overlays.Add(std::move(line));
    // The item is handed over last, when its view is complete. The name `item` is empty
    // afterwards.
    board.AddDashboardItem(std::move(item), TUID::TreeRootId());
  }
  static std::string Items(const DudizezAzevoz::TUID& uid) {
    // %5B and %5D are the URL-encoded square brackets, so the request carries a list with a single
    // item.
    return "%5B" + ListItem(uid.ToString(), "dashel") + "%5D";
  }
  static std::string Convert(const DudizezAzevoz::TUID& uid) {
    return "&type=groupedstore&storeid=dashboardItemList&task=convertToNewChart&items=" + Items(uid) + "&";
  }

  const DudizezAzevoz::TUID BoardId{0xDA7A, 0xB0};
  const DudizezAzevoz::TUID BarView{0xDA7A, 0xB1};
  const DudizezAzevoz::TUID PieView{0xDA7A, 0xB2};
};

// The filter tree of one table: its group, then its filters as the viewer rebuilds them.
std::string Filter(const std::string& uid, const std::string& name, const std::string& values) {
  // The UID serves as both node and item id, and the parent is fixed to the node id of the group
  // "Data". The values are inserted as they are, so the caller passes a finished JSON array.
  // Member order counts, since replies are compared as text.
  return R"({"parentid":"gid-Data","name":{"$type":"ApplicationString","key":")" + name + R"("},"nodeid":")" + uid +
         R"(","itemid":")" + uid + R"(","values":)" + values + R"(,"exists":false,"disabled":false,"type":"filter"})";
}

TEST_F(WebLiveStdioDashboardItems, TheViewerAsksForTheAttributesOfEndUserFilters) {
  auto client = StartDesignerSession();
  // The group hangs under the tree's root, and its node id "gid-Data" is the parent id that Filter
  // writes. The reply is a flat list whose tree is given by these ids alone.
  const std::string group = R"({"parentid":")" + DudizezAzevoz::TUID::TreeRootId().ToString() +
                            R"(","name":{"$type":"ApplicationString","key":"Data"},"nodeid":"gid-Data",)"
                            R"("type":"filtergroup","opened":true})";
  const std::string a = Filter(AttributeA.ToString(), "A", R"(["x","y","z"])");
  // Has to come before a dashboard is shown, as the error is the answer for a session without one.
  Exchange(*client, {"no dashboard is shown yet", "&type=GetUserFilterList&", R"({"error":"Object is nullptr"})", ""});
  ShowFirstDashboard(*client);
  // The text "x" occurs among the values of A (x, y, z) but not in those of B and C (1 to 4), so
  // only A remains under its group. When no filter matches, the group is left out as well and the
  // list is empty.
  const TExchange steps[] = {
      // Deleting nothing shows the first dashboard.
      {"every attribute", "&type=GetUserFilterList&",
       "{\"data\":[" + group + "," + a + "," + Filter(AttributeB.ToString(), "B", R"(["1","2","3","4"])") + "," +
           Filter(AttributeC.ToString(), "C", R"(["1","2","3","4"])") + "]}",
       ""},
      {"those with the text", "&type=GetUserFilterList&filtertext=x&", "{\"data\":[" + group + "," + a + "]}", ""},
      {"a text nothing has", "&type=GetUserFilterList&filtertext=nothing&", R"({"data":[]})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EndSession(*client);
}

TEST_F(WebLiveStdioDashboardItems, TheDesignerConvertsABarViewAndKeepsThePieView) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  // A conversion asks for the designer's settings stores besides its answer.
  const auto convert = [&](const char* name, const DudizezAzevoz::TUID& uid) {
    const ReplyFrame reply = client->Request(Convert(uid));
    lu_test::CheckFrame(reply, name, "application/json", "");
    // An empty list is the answer of a conversion that reported no error. For the stores only
    // their presence is checked, not their content.
    EXPECT_EQ(JsonRaw(reply.body, {"data"}), "[]") << name << ": " << reply.body;
    EXPECT_NE(JsonRaw(reply.body, {"stores"}), "<missing>") << name;
  };
  const auto described = [&](const char* name, const DudizezAzevoz::TUID& uid) {
    const ReplyFrame reply =
        client->Request("&type=GetSerializableInfo&item=" + ListItem(uid.ToString(), "dashel") + "&");
    lu_test::CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  // "<missing>" stands for an absent "error" member, so the item could be described. This is the
  // baseline for the same request after the conversion.
  EXPECT_EQ(JsonText(described("the bar view before", BarView), {"error"}), "<missing>");
  convert("the bar view", BarView);
  EXPECT_EQ(described("the bar view after", BarView), R"({"error":"The item has no editable object."})");
  // The chart in its place still works on the view's table.
  const ReplyFrame offered = client->Request("&type=GetUserFilterList&filtertext=x&");
  lu_test::CheckFrame(offered, "the chart's attributes", "application/json", "");
  // The marker tells that "data" exists but is no string; an absent member would give "<missing>".
  // The next check then finds attribute A in the list.
  EXPECT_EQ(JsonText(offered.body, {"data"}), "<not a text>") << offered.body;
  EXPECT_THAT(offered.body, testing::HasSubstr(R"("nodeid":")" + AttributeA.ToString() + R"(")"));
  // Repeating the conversion passes the same checks as the first time: a UID with nothing left to
  // convert is no error.
  convert("the bar view is gone: nothing to convert", BarView);
  // The refused conversion must leave the pie view in place, which the last check confirms. An
  // unknown task is answered with null data and not with an error.
  const TExchange steps[] = {
      {"the pie view", Convert(PieView),
       R"({"error":"Converting this type of chart to a new chart is not yet supported."})", ""},
      {"a task the store does not know", "&type=groupedstore&storeid=dashboardItemList&task=nosuchtask&",
       R"({"data":null})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EXPECT_EQ(JsonText(described("the pie view stays", PieView), {"error"}), "<missing>");
  EndSession(*client);
}

// The designer's new chart starts as the first view of the quick-start catalogue, whichever dashboard
// holds it: in the built-in catalogue, the bar chart with its root, bars, stacks and records.
TEST_F(WebLiveStdioDashboardItems, TheDesignersNewChartIsTheCataloguesBarChart) {
  auto client = StartDesignerSession();
  ShowFirstDashboard(*client);
  AskJson(*client, "a new chart", "&type=groupedstore&storeid=dashboardItemList&task=new&newtype=view&name=Fresh&");
  const ReplyFrame items =
      AskJson(*client, "the items", "&type=groupedstore&storeid=dashboardItemList&task=getAllList&");
  rapidjson::Document list;
  list.Parse(items.body.c_str(), items.body.size());
  std::string made;
  // The new item's id is found through the name given in the request. The member checks come first
  // because RapidJSON's operator[] requires the member to exist; entries with a name of another
  // shape are skipped.
  for (const rapidjson::Value& entry : list["data"].GetArray())
    if (entry.HasMember("name") && entry["name"].IsObject() && entry["name"].HasMember("key") &&
        std::string(entry["name"]["key"].GetString()) == "Fresh")
      made = entry["itemid"].GetString();
  // Stops here if "Fresh" was not found, since the next request would otherwise carry an empty id.
  ASSERT_FALSE(made.empty()) << items.body;
  const ReplyFrame chart =
      AskJson(*client, "the new chart", "&type=GetSerializableInfo&item=" + ListItem(made, "dashel") + "&");
  rapidjson::Document described;
  described.Parse(chart.body.c_str(), chart.body.size());
  std::vector<std::string> captions;
  for (const rapidjson::Value& level : described["data"]["View"]["ViewLevel"].GetArray())
    captions.push_back(level["GUICaption"].GetString());
  // Fixes number and order of the levels: four, of which only the two in the middle have a
  // caption.
  EXPECT_THAT(captions, testing::ElementsAre("", "Bars:", "Stacked:", ""));
  EndSession(*client);
}

}  // namespace
