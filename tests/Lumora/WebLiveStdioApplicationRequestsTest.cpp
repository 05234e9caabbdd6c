// Requests on the open application through "Lumora -weblive stdio": the chart designer's layout of the
// active view and its quick-start charts, a native chart's kind, a collapsing pane, the moment taken as
// "now", the project's locale, the catalogue of installed scripts and the records table of the active
// item. Every refused request leaves the session serving.

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lu_test::Escaped;
using lu_test::PipeClient;
using lu_test::ReplyFrame;
using lu_test::TExchange;

// The designer's application with the dashboard "Board": a chart view "Bars" of "Data" divided by A, a
// native bar chart over A that shows the records of x only, and a top pane with a header. The workspace's
// quick-start application offers a pie chart.
class WebLiveStdioApplicationRequests : public lu_test::WebLiveStdioDesigner {
 protected:
  // The base fixture has its turn first, because everything below refers to the table "Data"
  // through DataTable. The tests address what is built here by the UID constants at the end of the
  // class, so a changed UID, pane position or filter shows up in their expected replies.
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "Board", BoardId);
    board->AddDashboardItem(ViewItem(board, ViewId, qsHBar), TUID::TreeRootId());

    auto chart = std::make_unique<TDashboardItemNativeChart>(board, "Chart", dtCenterPane, DataTable);
    chart->FUID = ChartId;
    chart->Settings.ChartSettings().XAxisAttribute = {AttributeA, "A"};
    // The filter is stored as text, a reference to A followed by " = 'x'". It is what cuts the
    // chart's records down: the records table test expects rows 0 and 2 for this chart and all of
    // 0 to 3 without an active item.
    chart->Settings.RootFilter.SetText(
        AttributeReferenceText(*data->FindAttributeByUID(AttributeA, loSearchCurrentTableOnly), true, 'A') + " = 'x'");
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());

    // The position dtTopPane matters: the collapse test toggles this item, while the chart, placed
    // in dtCenterPane, is refused there as not collapsible.
    auto pane = std::make_unique<TDashboardItemHTMLExpression>(board, "Pane", dtTopPane, DataTable);
    pane->FUID = PaneId;
    board->AddDashboardItem(std::move(pane), TUID::TreeRootId());

    // A second, separate application that exists just to be written to resources/Quickstart.lup in
    // the workspace. Its pie view has its own UID, PieViewId, by which ApplyQuickstartView asks
    // for it; the open application holds no view of that UID.
    TApplication quickstart(nullptr);
    quickstart.InitNewApplication();
    TDashboard* charts = AddOnlyDashboard(quickstart.NavInfo(), "Charts", TUID(0xDA7A, 0xD0));
    charts->AddDashboardItem(ViewItem(charts, PieViewId, qsPie), TUID::TreeRootId());
    // The stream is a local object, so the file is closed when this function returns.
    TFileStream file((workspace / "resources" / "Quickstart.lup").string(), fmCreate);
    quickstart.WriteProjectDocument(file, "BPLN", "", nullptr);
  }
  // A view item whose view, of the given UID and quick-start type, divides "Data" by A.
  std::unique_ptr<DudizezAzevoz::TDashboardItemView> ViewItem(DudizezAzevoz::TDashboard* board,
                                                              const DudizezAzevoz::TUID& viewUid,
                                                              DudizezAzevoz::TQuickStartViewType type) const {
    using namespace DudizezAzevoz;
    auto item = std::make_unique<TDashboardItemView>(board, "Bars", dtCenterPane);
    // The item needs a UID apart from its view's, so the second part is raised by 0x100: the view
    // 0xB1 sits in the item 0x1B1, the pie view 0xB2 in 0x1B2. OnView and the derived fixtures
    // repeat this sum to find the item, so all of them have to change together.
    item->FUID = TUID(viewUid.p1, viewUid.p2 + 0x100);
    TView& view = *item->FView;
    view.FUID = viewUid;
    view.QSViewType = type;
    // LastAppliedQS is the value LayoutSummary reports: "QS 1" for the bars as built here, "QS 17"
    // once the pie chart has been applied.
    view.LastAppliedQS = type;
    view.Settings.TableName = {{DataTable, "Data"}};
    // A root level above the level of A: the root is never part of the layout.
    while (view.LevelCount() < 2) view.InsertLevel(std::make_unique<TViewLevel>(&view), 0);
    // With two levels present the position is 2 - 1 = 1, so the level of A lands between them, at
    // index 1 of 0 to 2. The derived fixtures rely on that when they call GetLevel(1).
    TViewLevel* level = view.InsertLevel(std::make_unique<TViewLevel>(&view), view.LevelCount() - 1);
    level->SetGUIAttribute({AttributeA, ""});
    return item;
  }
  // Makes the view's dashboard item the active one for a request. The parameter is appended as it
  // is, so the line passed in must already end with "&". The UID sent is the item's, 0x1B1, and
  // not that of the view inside it.
  std::string OnView(const std::string& line) const {
    return line + "activeitemid=" + DudizezAzevoz::TUID(ViewId.p1, ViewId.p2 + 0x100).ToString() + "&";
  }
  // What is passed in follows the task unchanged. An empty text therefore gives a request without
  // chartType, which the test of the chart's kind uses for its first refusal.
  std::string ChartTask(const std::string& more) const {
    return "&type=handleNativeChartViewerTask&dashboardItemId=" + ChartId.ToString() + "&task=settype&" + more;
  }
  // A change of the settings with the view active: its reply carries the store "viewlayout".
  std::string LayoutOfView(PipeClient& client) const {
    // Two items take part: the task goes to the native chart, while activeitemid names the view,
    // whose layout comes back among the stores. The kind sent is the bar chart, the kind the chart
    // starts with, so the request serves to obtain the layout.
    const ReplyFrame reply = AskJson(client, "a change of the settings", OnView(ChartTask("chartType=nctBarChart&")));
    return JsonRaw(reply.body, {"stores", "viewlayout"});
  }
  // Tests that work with items of the board call this right after starting the session, before
  // they name an active item or toggle a pane.
  void ShowBoard(PipeClient& client) const {
    AskJson(client, "the board", "&type=changeDashboard&dashboard=" + BoardId.ToString() + "&");
  }
  // The view's layout, of one group with one element, and a copy of that element that `change` edits,
  // written as the designer posts it.
  void LayoutWithASecondElement(
      PipeClient& client,
      const std::function<void(rapidjson::Value&, rapidjson::Document::AllocatorType&)>& change,
      std::string& edited) const {
    // The result goes out through a parameter because the ASSERT macros of GoogleTest need a
    // function returning void. A failed one leaves just this helper, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well. On failure the output text is left as it was.
    const std::string layout = LayoutOfView(client);
    rapidjson::Document document;
    document.Parse(layout.c_str(), layout.size());
    ASSERT_FALSE(document.HasParseError()) << layout;
    ASSERT_EQ(document["Groups"].Size(), 1u) << layout;
    rapidjson::Value& elems = document["Groups"][0]["Elems"];
    ASSERT_EQ(elems.Size(), 1u) << layout;
    // A deep copy made with the document's own allocator, so that editing it leaves the first
    // element untouched and the copy can be added to the same document.
    rapidjson::Value second(elems[0], document.GetAllocator());
    // The edit has to come before PushBack, which moves the value into the array and leaves
    // `second` null. The allocator is handed on because strings set in the copy must live as long
    // as the document.
    change(second, document.GetAllocator());
    elems.PushBack(second, document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    edited = buffer.GetString();
  }

  // The UIDs share their first part and differ in the second. A new one must also keep clear of
  // the values ViewItem derives by adding 0x100, here 0x1B1 and 0x1B2.
  const DudizezAzevoz::TUID BoardId{0xDA7A, 0xB0};
  const DudizezAzevoz::TUID ViewId{0xDA7A, 0xB1};
  const DudizezAzevoz::TUID PieViewId{0xDA7A, 0xB2};
  const DudizezAzevoz::TUID ChartId{0xDA7A, 0xC4};
  const DudizezAzevoz::TUID PaneId{0xDA7A, 0xC5};
};

// The attribute UIDs of the elements of a layout, group by group, and its last applied quick-start type.
std::vector<std::string> LayoutSummary(const std::string& layout) {
  // A path that JsonRaw does not find yields "<missing>", which is no JSON, so it ends up here as
  // "<no layout>" and the comparison fails with a readable text instead of a crash. The type check
  // precedes HasMember because RapidJSON allows that call on objects alone.
  rapidjson::Document document;
  document.Parse(layout.c_str(), layout.size());
  if (document.HasParseError() || !document.IsObject() || !document.HasMember("Groups")) return {"<no layout>"};
  std::vector<std::string> lines{std::string("QS ") + document["LastAppliedQS"].GetString()};
  for (const rapidjson::Value& group : document["Groups"].GetArray())
    for (const rapidjson::Value& elem : group["Elems"].GetArray())
      lines.push_back(elem["AttributeName"].GetString());
  // The borders between groups are not kept: two groups of one element each give the same lines as
  // one group of two. A bar view divided by A gives "QS 1" and then the UID of A.
  return lines;
}

TEST_F(WebLiveStdioApplicationRequests, TheDesignerPostsAnEditedLayoutOfTheActiveView) {
  auto client = StartDesignerSession();
  ShowBoard(*client);
  const std::string a = AttributeA.ToString(), b = AttributeB.ToString();
  // Taken before the refused requests and edited after them, so the later comparison with the
  // edited text also shows that no refusal changed the layout.
  const std::string layout = LayoutOfView(*client);
  EXPECT_EQ(LayoutSummary(layout), (std::vector<std::string>{"QS 1", a})) << layout;
  const TExchange refused[] = {
      {"no layout", OnView("&type=SetCurrentViewLayoutParams&"), R"({"error":"Missing parameter: data"})", ""},
      {"no JSON", OnView("&type=SetCurrentViewLayoutParams&data=x&"),
       R"({"error":"JSON parsing failed at position 0: Invalid value."})", ""},
      {"a layout of no table", OnView("&type=SetCurrentViewLayoutParams&data=%7B%7D&"),
       R"({"error":"Table change must be handled via the attribute mapping form"})", ""},
  };
  for (const TExchange& step : refused) Exchange(*client, step);

  // The level's attribute becomes B; the root filter, which names A too, stays.
  std::string edited = layout;
  // The search for A starts at "Groups" because the root filter may name A earlier in the text.
  // Replacing the first match of the whole text could change the filter instead of the level.
  const size_t groups = edited.find("\"Groups\"");
  ASSERT_NE(groups, std::string::npos);
  const size_t at = edited.find(a, groups);
  ASSERT_NE(at, std::string::npos);
  edited.replace(at, a.size(), b);
  // Escaped keeps the JSON within the one parameter "data"; a bare "&" in it would end the
  // parameter early.
  const ReplyFrame posted =
      AskJson(*client, "the edited layout", OnView("&type=SetCurrentViewLayoutParams&data=" + Escaped(edited) + "&"));
  EXPECT_EQ(JsonRaw(posted.body, {"data"}), "[]") << posted.body;
  const std::string applied = JsonRaw(posted.body, {"stores", "viewlayout"});
  EXPECT_EQ(LayoutSummary(applied), (std::vector<std::string>{"QS 1", b})) << applied;
  // The reply must match the posted text character for character, so anything else the layout
  // carries, such as the filter, has to survive the round trip. The summary above is compared
  // first because its failure is easier to read.
  EXPECT_EQ(applied, edited);
  // Asking again with a separate request shows that the view kept the layout and that the reply
  // was no mere echo.
  EXPECT_EQ(LayoutOfView(*client), edited);
  EndSession(*client);
}

// The view's level of A is duplicable, but a hidden level above it carries the caption "Hidden": the
// designer groups the visible levels under the empty caption, and no duplicable level has that caption.
class WebLiveStdioLayoutWithoutCopyableLevel : public WebLiveStdioApplicationRequests {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioApplicationRequests::AddToApplication(application, workspace);
    auto* item = static_cast<TDashboardItemView*>(
        application.NavInfo().FindDashboardItem(TUID(ViewId.p1, ViewId.p2 + 0x100)));
    TView& view = *item->FView;
    // This must come before the insertion below. The hidden level goes in at index 1 and pushes
    // the level of A to index 2, so afterwards GetLevel(1) would mark the hidden level as
    // duplicable.
    view.GetLevel(1)->GUIDuplicableLevel = true;
    TViewLevel* hidden = view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
    hidden->GUIVisible = false;
    hidden->GUICaption = "Hidden";
    // A fixed UID lets the test write this level's identity into the posted layout, since the
    // hidden level gives no element there to read it from.
    hidden->FUID = HiddenLevelId;
  }
  const DudizezAzevoz::TUID HiddenLevelId{0xDA7A, 0xE1};
};

TEST_F(WebLiveStdioLayoutWithoutCopyableLevel, AnElementThatNeedsACopyOfNoLevelFailsTheRequest) {
  auto client = StartDesignerSession();
  ShowBoard(*client);
  // A second element, named after the hidden level so that it names a level of the view.
  const std::string hiddenId = HiddenLevelId.ToString();
  std::string edited;
  ASSERT_NO_FATAL_FAILURE(LayoutWithASecondElement(
      *client,
      [&](rapidjson::Value& second, rapidjson::Document::AllocatorType& allocator) {
        // Without this change the copy would carry the identity of the first element. The overload
        // with an allocator copies the characters into the document, so they do not depend on the
        // local string.
        second["ViewlevelID"].SetString(hiddenId.c_str(), static_cast<rapidjson::SizeType>(hiddenId.size()),
                                        allocator);
      },
      edited));
  // The group now has two elements but one visible level, so a further level would have to be
  // copied. None qualifies, and the request comes back as an error reply while the session can
  // still be ended normally.
  Exchange(*client, {"an element past the levels", OnView("&type=SetCurrentViewLayoutParams&data=" + Escaped(edited) + "&"),
                     R"({"error":"Object is nullptr"})", ""});
  EndSession(*client);
  // Read after the session has ended. The failure must have reached the client as a reply without
  // an "ASSERT:" line in the program's error output.
  EXPECT_THAT(lu_test::FileText((Root / "stderr.txt").string()), testing::Not(testing::HasSubstr("ASSERT:")));
}

// The view's level of A is duplicable: the designer grows its group by posting an element more.
class WebLiveStdioLayoutWithCopyableLevel : public WebLiveStdioApplicationRequests {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioApplicationRequests::AddToApplication(application, workspace);
    auto* item = static_cast<TDashboardItemView*>(
        application.NavInfo().FindDashboardItem(TUID(ViewId.p1, ViewId.p2 + 0x100)));
    // Here no level is inserted, so index 1 is still the level of A. Its caption is left alone,
    // unlike in the fixture with the hidden level, and so a copy can be made of it.
    item->FView->GetLevel(1)->GUIDuplicableLevel = true;
  }
};

TEST_F(WebLiveStdioLayoutWithCopyableLevel, AnElementForANewLevelCopiesTheDuplicableLevel) {
  auto client = StartDesignerSession();
  ShowBoard(*client);
  // A second element as the designer adds it: no level identity yet, attribute B.
  const std::string b = AttributeB.ToString();
  std::string edited;
  ASSERT_NO_FATAL_FAILURE(LayoutWithASecondElement(
      *client,
      [&](rapidjson::Value& second, rapidjson::Document::AllocatorType& allocator) {
        // The copied element would otherwise claim the identity of the level of A. With the member
        // gone it stands for a level that does not exist yet.
        second.RemoveMember("ViewlevelID");
        second["AttributeName"].SetString(b.c_str(), static_cast<rapidjson::SizeType>(b.size()), allocator);
      },
      edited));
  const ReplyFrame posted =
      AskJson(*client, "a layout of two levels", OnView("&type=SetCurrentViewLayoutParams&data=" + Escaped(edited) + "&"));
  EXPECT_EQ(JsonRaw(posted.body, {"data"}), "[]") << posted.body;
  // The expected order is A, then B: the copied level follows the one it was made from and takes
  // the attribute posted with the new element, not the A of its model.
  EXPECT_EQ(LayoutSummary(JsonRaw(posted.body, {"stores", "viewlayout"})),
            (std::vector<std::string>{"QS 1", AttributeA.ToString(), b}))
      << posted.body;
  EndSession(*client);
}

TEST_F(WebLiveStdioApplicationRequests, TheActiveViewTakesAQuickstartChartAndKeepsItsLayout) {
  auto client = StartDesignerSession();
  ShowBoard(*client);
  // The last case sends the UID of a view that does exist, but in the open application. It is
  // refused, which shows that the lookup goes through the quick-start application's views.
  const TExchange refused[] = {
      {"no UID", OnView("&type=ApplyQuickstartView&"), R"({"error":"Missing parameter: UID"})", ""},
      {"no UID text", OnView("&type=ApplyQuickstartView&UID=x&"), R"({"error":"Invalid UID: x"})", ""},
      {"a view of the application itself", OnView("&type=ApplyQuickstartView&UID=" + ViewId.ToString() + "&"),
       R"({"error":"Unknown quick-start view: )" + ViewId.ToString() + R"("})", ""},
  };
  for (const TExchange& step : refused) Exchange(*client, step);
  const ReplyFrame applied =
      AskJson(*client, "the pie chart", OnView("&type=ApplyQuickstartView&UID=" + PieViewId.ToString() + "&"));
  EXPECT_EQ(JsonRaw(applied.body, {"data"}), "[]") << applied.body;
  // The type goes from "QS 1" to "QS 17" and there is still a single element, with attribute A.
  EXPECT_EQ(LayoutSummary(JsonRaw(applied.body, {"stores", "viewlayout"})),
            (std::vector<std::string>{"QS 17", AttributeA.ToString()}))
      << applied.body;
  EndSession(*client);
}

TEST_F(WebLiveStdioApplicationRequests, TheNativeChartBecomesAnotherKind) {
  auto client = StartDesignerSession();
  ShowBoard(*client);
  const TExchange refused[] = {
      {"no kind", ChartTask(""), R"({"error":"Missing parameter: chartType"})", ""},
      {"an unknown kind", ChartTask("chartType=nctPie&"),
       R"({"error":"Unknown TypeName: nctPie, application too new\/old?"})", ""},
  };
  for (const TExchange& step : refused) Exchange(*client, step);
  // The reply to the change has empty data, so the new kind cannot be read from it. The board is
  // requested again and the kind is taken from the render information, which is keyed by the
  // item's UID.
  const ReplyFrame changed = AskJson(*client, "a history chart", ChartTask("chartType=nctHistoryChart&"));
  EXPECT_EQ(JsonRaw(changed.body, {"data"}), "{}") << changed.body;
  EXPECT_NE(JsonRaw(changed.body, {"stores"}), "<missing>") << changed.body;
  const ReplyFrame board = AskJson(*client, "the board", "&type=changeDashboard&dashboard=" + BoardId.ToString() + "&");
  // JsonRaw gives the JSON text as it stands, so the expected value includes its quotation marks.
  // The c_str() of the temporary UID text stays valid until the end of the full expression, long
  // enough for the call.
  EXPECT_EQ(JsonRaw(board.body, {"renderinfo", ChartId.ToString().c_str(), "chartType"}), R"("nctHistoryChart")");
  EndSession(*client);
}

TEST_F(WebLiveStdioApplicationRequests, ATopPaneCollapsesAndExpands) {
  auto client = StartDesignerSession();
  ShowBoard(*client);
  const TExchange refused[] = {
      {"no item", "&type=togglecollapse&", R"({"error":"Missing parameter: dashboardItemId"})", ""},
      {"no item of the board", "&type=togglecollapse&dashboardItemId=x&", R"({"error":"Unknown dashboard item."})",
       ""},
      {"a centre pane", "&type=togglecollapse&dashboardItemId=" + ChartId.ToString() + "&",
       R"({"error":"Dashboard item is not collapsible."})", ""},
  };
  for (const TExchange& step : refused) Exchange(*client, step);
  // The same line is sent twice and names no target state; each request flips the current one. The
  // order of the two checks below therefore matters.
  const std::string toggle = "&type=togglecollapse&dashboardItemId=" + PaneId.ToString() + "&";
  const ReplyFrame collapsed = AskJson(*client, "collapsed", toggle);
  EXPECT_EQ(JsonRaw(collapsed.body, {"data"}), R"({"iscollapsed":true})") << collapsed.body;
  EXPECT_EQ(JsonRaw(collapsed.body, {"renderinfo", PaneId.ToString().c_str()}), R"({"invisible":true})");
  const ReplyFrame expanded = AskJson(*client, "expanded", toggle);
  EXPECT_EQ(JsonRaw(expanded.body, {"data"}), R"({"iscollapsed":false})") << expanded.body;
  // An expanded pane has no "invisible" member at all, rather than one set to false, hence the
  // check for "<missing>".
  EXPECT_EQ(JsonRaw(expanded.body, {"renderinfo", PaneId.ToString().c_str(), "invisible"}), "<missing>");
  EndSession(*client);
}

TEST_F(WebLiveStdioApplicationRequests, TheDesignerSetsTheMomentTakenAsNow) {
  auto client = StartDesignerSession();
  // The order counts: "Init" as a value asks for the moment in force, so the last step reads back
  // what the step before it set. In the lines %20 is the space and %3A the colon, so the moment
  // sent is 2015-12-31 12:34.
  const TExchange steps[] = {
      {"no value", "&type=overridenow&", R"({"error":"Missing parameter: value"})", ""},
      {"a thirteenth month", "&type=overridenow&value=2015-13-31%2012%3A34&",
       R"({"error":"Input date format invalid."})", ""},
      {"no time", "&type=overridenow&value=2015-12-31&", R"({"error":"Input date format invalid."})", ""},
      {"a moment", "&type=overridenow&value=2015-12-31%2012%3A34&", R"({"data":{}})", ""},
      {"the moment asked for", "&type=overridenow&value=Init&", R"({"data":{"result":"2015-12-31 12:34"}})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  // The moment is also kept in a file in the designer's cache, not just in the memory of the
  // session.
  EXPECT_THAT(FileText(DesignerCache() / "overridenow.txt"), testing::HasSubstr("2015"));
  // An empty value differs from a missing one: the missing parameter was refused above, while the
  // empty one removes the override and answers with empty data.
  Exchange(*client, {"the present", "&type=overridenow&value=&", R"({"data":{}})", ""});
  const ReplyFrame present = AskJson(*client, "the present asked for", "&type=overridenow&value=Init&");
  // The present changes from run to run, so the check is just that the year 2015 set before is
  // gone.
  EXPECT_THAT(JsonText(present.body, {"data", "result"}), testing::Not(testing::StartsWith("2015"))) << present.body;
  EndSession(*client);
}

TEST_F(WebLiveStdioApplicationRequests, TheClientSetsTheProjectsLocale) {
  auto client = StartDesignerSession();
  // The slash alone is not refused: "..%2Fx" decodes to ../x, which leaves the folder and fails,
  // while "de%2Fx" decodes to de/x and is accepted. The reply writes that slash as \/ because of
  // JSON escaping. Each accepted request replaces the locale before it.
  const TExchange steps[] = {
      {"no locale", "&type=projectinfo&", R"({"error":"Missing parameter: locale"})", ""},
      {"a path for a locale", "&type=projectinfo&locale=..%2Fx&", R"({"error":"Invalid path."})", ""},
      {"a folder for a locale", "&type=projectinfo&locale=de%2Fx&",
       R"({"data":{"projectname":"People","ProjectLocale":"de\/x"}})", ""},
      {"German", "&type=projectinfo&locale=de&", R"({"data":{"projectname":"People","ProjectLocale":"de"}})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EndSession(*client);
}

TEST_F(WebLiveStdioApplicationRequests, TheDesignerListsTheScriptsThatDescribeThemselves) {
  fs::create_directories(Root / "scripts" / "rows");
  fs::create_directories(Root / "scripts" / "silent");
  // The file streams are temporaries, closed at the end of their statements, so the files are
  // complete before the session starts. The second package has a name but no description, and that
  // keeps it out of the catalogue.
  std::ofstream(Root / "scripts" / "rows" / "package.json") << R"({"description":"Makes rows","keywords":["rows"]})";
  std::ofstream(Root / "scripts" / "silent" / "package.json") << R"({"name":"silent"})";
  // Only the data scripts' "node_modules" is no script; the installation's is listed like any other.
  fs::create_directories(Root / "scripts" / "node_modules");
  std::ofstream(Root / "scripts" / "node_modules" / "package.json") << R"({"description":"Modules"})";
  auto client = StartDesignerSession();
  // Names and node ids come from the folder: "rows" gives "luscript: rows" and "luscript-rows". A
  // package without keywords, like node_modules, gets the single key "luscript". The whole reply
  // is compared, so the order of the entries counts too.
  Exchange(*client, {"the catalogue", "&type=getScriptHelpEntries&",
                     R"({"data":[{"name":"luscript: node_modules","desc":"Modules","keys":["luscript"],"remarks":[],)"
                     R"("examples":[],"nodeid":"luscript-node_modules","parentid":-1},)"
                     R"({"name":"luscript: rows","desc":"Makes rows","keys":["rows"],"remarks":[],)"
                     R"("examples":[],"nodeid":"luscript-rows","parentid":-1}]})",
                     ""});
  EndSession(*client);
}

TEST_F(WebLiveStdioApplicationRequests, TheRecordsTableKeepsToTheRecordsOfTheActiveItem) {
  auto client = StartDesignerSession();
  ShowBoard(*client);
  // The line stops after "activeitemid=" so that each step can add its own value, the chart's UID
  // or nothing. The item asked about is the table in both cases, and a count of 10 is above the
  // four records it has, so no paging comes into play.
  const std::string table = "&type=lazystore&storeid=nodeinfo&datatype=table&start=0&count=10&itemid=" +
                            DataTable.ToString() + "&activeitemid=";
  // The inner arrays hold columns, not rows: [[0,2]] is the single column "ID" with two records.
  // The chart's filter on x brings the total from 4 down to 2.
  const TExchange steps[] = {
      {"the chart's records", table + ChartId.ToString() + "&",
       R"({"data":{"columns":[{"id":"ID","name":"#","width":100}],"data":[[0,2]],"total":2}})", ""},
      {"no active item", table + "&",
       R"({"data":{"columns":[{"id":"ID","name":"#","width":100}],"data":[[0,1,2,3]],"total":4}})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EndSession(*client);
}

}  // namespace
