// The render writer: the render result of the active dashboard with its counts and filter panes, the
// back-and-forward hash and its restore, and the small texts it writes.

#include "rendering/UHTMLwrite.h"

#include "controls/UFilterListBox.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemGrayValueUidsForFilter.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "fixtures/dashboards/SnapshotDashboard.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderViewWeb.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UTimings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

TEST(RenderTextsTest, CountsHaveTheSeparatorFromAThousandOn) {
  // The sign is no digit: -999 stays whole, while -1000 is split after its 1. An empty separator
  // leaves the digits ungrouped.
  const struct {
    int64_t count;
    const char* separator;
    const char* text;
  } rows[] = {{0, ",", "0"},          {999, ",", "999"},           {1000, ",", "1,000"},    {-999, ",", "-999"},
              {-1000, ",", "-1,000"}, {1234567, ".", "1.234.567"}, {1000000, "", "1000000"}};
  for (const auto& row : rows) EXPECT_EQ(CountText(row.count, row.separator), row.text) << row.count;
}

TEST(RenderTextsTest, BackForwardPathsKeepOnlyPlainLettersDigitsDotsAndSlashes) {
  // Each "|" ends a path part and becomes a slash. A slash inside a name becomes a hyphen, so
  // "Q1/Q2 overview" remains one part. Replacement goes byte by byte: " & " gives three hyphens,
  // and a U with umlaut, two bytes in UTF-8, gives two. The literals are split after \x9c because
  // the "b" that follows would be read as another hex digit.
  const struct {
    const char* path;
    const char* cleaned;
  } rows[] = {
      {"Finance & Co|Sales|Q1/Q2 overview|", "Finance---Co/Sales/Q1-Q2-overview/"},
      {"\xC3\x9c"
       "berblick|\xC3\x9c"
       "bersicht|",
       "--berblick/--bersicht/"},
      {"v1.2|", "v1.2/"},
      {"", ""},
  };
  for (const auto& row : rows) EXPECT_EQ(MakeBackForwardPath(row.path), row.cleaned) << row.path;
}

TEST(RenderTextsTest, TheActiveItemStoreHoldsTheUIDTextAndTheKind) {
  // Both halves of the UID are padded to 16 hex digits, the first argument in front. The temporary
  // id is written as a plain negative number instead.
  EXPECT_EQ(ActiveItemToJSON(TUID(0xAB, 0xCD), 2), R"({"itemid":"00000000000000AB00000000000000CD","type":2})");
  EXPECT_EQ(ActiveItemToJSON(TUID::TempId(), 0), R"({"itemid":"-5","type":0})");
}

// The request handler as the writer sees it: it remembers what the tab was sent.
class TRecordingTarget : public IRenderReplyTarget {
 public:
  // Stores the last text for each section and key, and adds the member to the reply only when the
  // text differs. The section separates stored texts but does not appear in the reply. A key not
  // seen before starts as the empty string, so an empty first text counts as unchanged.
  bool AddIfChanged(TJSONObject& reply, const std::string& section, const std::string& key,
                    const std::string& text) override {
    // This is a reference into the map, so the assignment below updates what the next call
    // compares with.
    std::string& last = Sent[section + "." + key];
    if (last == text) return false;
    last = text;
    reply.AddRaw(key, text);
    return true;
  }
  bool DeveloperSession() const override { return Developer; }
  std::map<std::string, std::string> Sent;
  bool Developer = true;
};

// The text of the member at the path of names; "<missing>" when there is none.
std::string Member(const std::string& json, std::initializer_list<const char*> path) {
  // The value found is written out again as compact JSON, so a string comes back with its quotes
  // and the expected texts must include them. Text that does not parse is returned inside the
  // result, which puts it into the failure message.
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  if (document.HasParseError()) return "<not JSON: " + json + ">";
  const rapidjson::Value* at = &document;
  for (const char* name : path) {
    // rapidjson asserts when a missing member is indexed, so each step is checked first. A path
    // can pass through objects only, not arrays.
    if (!at->IsObject() || !at->HasMember(name)) return "<missing>";
    at = &(*at)[name];
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  at->Accept(writer);
  return buffer.GetString();
}

// The "CollapseId" of each control object of an array, with "userchange" and "OverriddenBySelection"
// marked.
std::vector<std::string> Controls(const std::string& json, const char* array) {
  // Reply text without the array gives the single entry "<missing>", whereas an empty array gives
  // an empty list, so a test can tell the two apart.
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  std::vector<std::string> ids;
  if (document.HasParseError() || !document.HasMember(array)) return {"<missing>"};
  for (const rapidjson::Value& control : document[array].GetArray()) {
    // The marks are appended in a fixed order, "userchange" before "override", and only when the
    // flag is present and true.
    std::string id = control.HasMember("CollapseId") ? control["CollapseId"].GetString() : "<no id>";
    if (control.HasMember("userchange") && control["userchange"].GetBool()) id += " userchange";
    if (control.HasMember("OverriddenBySelection") && control["OverriddenBySelection"].GetBool()) id += " override";
    ids.push_back(id);
  }
  return ids;
}

// Each test gets a new writer and a new target, so nothing counts as sent when it begins. The
// helpers return the reply as text, to be taken apart by Member and Controls.
class HTMLwriteTest : public lu_test::SnapshotDashboardFixture {
 protected:
  // Each call fills a new reply while the target lives on, so a second render shows which members
  // are left out because they did not change.
  std::string RenderText(THTMLwrite& writer, const std::map<std::string, std::string>& params = {}) {
    TJSONObject reply;
    writer.RenderDashboard(reply, params, NoDependencyTracking);
    return reply.GetJSON();
  }
  // Asks the writer for the filter members directly, so they are there even after a render has
  // already sent the same ones.
  std::string FilterInfo(THTMLwrite& writer) {
    TJSONObject info;
    writer.WriteFilterInfo(info, NoDependencyTracking);
    return info.GetJSON();
  }
  // With the default empty text the call stands for an ordinary request, which may add an entry to
  // the history.
  std::string BackForward(THTMLwrite& writer, const std::string& setBackForward = "") {
    TJSONObject reply;
    writer.WriteBackForward(reply, setBackForward);
    return reply.GetJSON();
  }

  // Members are constructed in the order they are declared. The target comes before the writer
  // that holds its address, and is also destroyed after it.
  TRecordingTarget Target;
  THTMLwrite Writer{&Target, &App};
};

TEST_F(HTMLwriteTest, RenderInfoHoldsEveryItemVisibleUnsizedRenderedAndHidden) {
  // The dashboard takes ownership of the new item and returns a plain pointer. The cast is valid
  // because the item was created as this very type.
  auto* hidden = static_cast<TDashboardItemView*>(
      Board->AddDashboardItem(std::make_unique<TDashboardItemView>(Board, "Folded", dtTopPane), TUID::TreeRootId()));
  hidden->ExpandedByDefault.SetText("false");
  // A container shows its children and has no renderer of its own.
  auto* box = Board->AddDashboardItem(std::make_unique<TDashboardItemContainer>(Board), TUID::TreeRootId());
  // One render serves all checks below: each item adds its own member to "renderinfo", keyed by
  // its UID.
  const std::string reply = RenderText(Writer);
  EXPECT_EQ(Member(reply, {"dashboardid"}), '"' + Board->UID().ToString() + '"');
  // A dashboard alone at the top of the navigation has no path parts.
  EXPECT_EQ(Member(reply, {"dashboarddisplayname"}), R"("")");
  // A chart that the client has not sized yet answers only its parameters.
  EXPECT_EQ(Member(reply, {"renderinfo", First->UID().ToString().c_str()}),
            R"({"nativeparams":{"SelectionColor":-16776961},"displaysubtitle":"","infoText":"","displayname":"",)"
            R"("displaypath":"First"})");
  // Having no renderer, the container begins directly with its texts and has no "nativeparams"
  // before them.
  EXPECT_THAT(Member(reply, {"renderinfo", box->UID().ToString().c_str()}), StartsWith(R"({"displaysubtitle":"")"));
  EXPECT_EQ(Member(reply, {"renderinfo", hidden->UID().ToString().c_str()}), R"({"invisible":true})");
  // Only the beginning and the end of the graph's entry are compared, so the drawing between them
  // may change without breaking this test.
  const std::string graph = Member(reply, {"renderinfo", Graph->UID().ToString().c_str()});
  EXPECT_THAT(graph, StartsWith(R"({"nativeparams":{"SelectionColor":-16776961},"graph":)"));
  EXPECT_THAT(graph,
              testing::EndsWith(R"(},"displaysubtitle":"","infoText":"","displayname":"","displaypath":"Flow"})"));
  // The items in the dashboard's order.
  EXPECT_LT(reply.find(First->UID().ToString()), reply.find(Second->UID().ToString()));
  // The order is read from the first place each UID takes in the raw text, because Member returns
  // one value and tells nothing of its neighbours.
  EXPECT_LT(reply.find(Second->UID().ToString()), reply.find(Graph->UID().ToString()));
}

// With request timings on, what a render measures is reported under its dashboard and, within an item,
// under the item: each visible item in the dashboard's order.
TEST_F(HTMLwriteTest, TimingLinesOfARenderNameTheDashboardAndTheItem) {
  Board->DisplayName = "Sales board";
  // The timings object is held by reference, so lines left from earlier work are cleared before it
  // starts, and cleared again at the end for whatever runs next.
  TTimings& timings = Timings();
  timings.Lines.clear();
  timings.Start();
  RenderText(Writer);
  // The copy is taken before Stop, so the checks see just what the render added.
  const std::vector<std::string> lines = timings.Lines;
  timings.Stop({}, nullptr, false);
  timings.Lines.clear();
  std::vector<std::string> items;
  for (const std::string& line : lines) {
    // The split starts with one empty column and adds another at each tab, so empty columns keep
    // their place: "a", two tabs and "b" give three columns.
    std::vector<std::string> columns(1);
    for (const char c : line) {
      if (c == '\t')
        columns.emplace_back();
      else
        columns.back().push_back(c);
    }
    // Column 16 is read below, so a line needs at least 17 columns. The assertion stops the test
    // before a shorter line is indexed out of range.
    ASSERT_GT(columns.size(), 16u) << line;
    // A line with no item name was measured for the dashboard as a whole and says nothing about
    // the order of the items.
    if (columns[4].empty()) continue;
    EXPECT_EQ(columns[16], "Sales board") << line;
    // Neighbouring lines of the same item count once. An item that came up again after another one
    // would be listed twice and fail the comparison.
    if (items.empty() || items.back() != columns[4]) items.push_back(columns[4]);
  }
  EXPECT_THAT(items, testing::ElementsAre("First", "Second", "Flow"));
}

TEST_F(HTMLwriteTest, TheActiveItemsCountsHaveTheThousandSeparatorFrom1000) {
  App.DisplaySettings.Format.ThousandSeparator = ",";
  // The two rounds lie on either side of the first separator, 999 and 1000. Each adds its own
  // table and graph, and makes that graph active because the counts describe the active item.
  for (const auto& [records, text] : {std::pair{999, "999"}, std::pair{1000, "1,000"}}) {
    TTable* big = AddTestTable("Big" + std::to_string(records), TUID::CreateUnique(), records);
    auto* graph = static_cast<TDashboardItemProcessGraph*>(Board->AddDashboardItem(
        std::make_unique<TDashboardItemProcessGraph>(Board, "Big", dtCenterPane, big->UID()), TUID::TreeRootId()));
    App.NavInfo().SetActiveDashboardItem(graph->UID());
    const std::string reply = RenderText(Writer);
    EXPECT_EQ(Member(reply, {"TableName"}), '"' + big->UID().ToString() + '"') << records;
    EXPECT_EQ(Member(reply, {"currentTableCount"}), '"' + std::string(text) + '"') << records;
    // No filter is set on the new table, so the visible count equals the table count.
    EXPECT_EQ(Member(reply, {"currentVisibleCount"}), '"' + std::string(text) + '"') << records;
  }
  // A chart counts the records of its table.
  App.NavInfo().SetActiveDashboardItem(First->UID());
  const std::string chart = RenderText(Writer);
  EXPECT_EQ(Member(chart, {"TableName"}), '"' + Orders->UID().ToString() + '"');
  EXPECT_EQ(Member(chart, {"currentTableCount"}), '"' + std::to_string(Orders->DataCount()) + '"');
  // An item without a renderer has no counts.
  auto* box = Board->AddDashboardItem(std::make_unique<TDashboardItemContainer>(Board), TUID::TreeRootId());
  App.NavInfo().SetActiveDashboardItem(box->UID());
  EXPECT_EQ(Member(RenderText(Writer), {"currentTableCount"}), "<missing>");
}

// Only a collapsed item or container hides the active item's counts; a tab page that is not shown
// does not.
TEST_F(HTMLwriteTest, TheActiveItemsCountsAreHiddenOnlyByACollapse) {
  // Items are added below a tree node, not below another item, so the parent's node is looked up
  // by its UID. A null parent means the top level.
  const auto add = [&](std::unique_ptr<TDashboardItem> item, const TDashboardItem* parent) {
    const TUID node = parent ? Board->DashelTree.FindNode(parent->UID())->NodeId : TUID::TreeRootId();
    return Board->AddDashboardItem(std::move(item), node);
  };
  auto* tabs = static_cast<TDashboardItemContainer*>(add(std::make_unique<TDashboardItemContainer>(Board), nullptr));
  // With this flag the two containers added below become tab pages, of which one is shown at a
  // time.
  tabs->isTabContainer = true;
  TDashboardItem* shownTab = add(std::make_unique<TDashboardItemContainer>(Board), tabs);
  TDashboardItem* hiddenTab = add(std::make_unique<TDashboardItemContainer>(Board), tabs);
  TDashboardItem* onHiddenTab =
      add(std::make_unique<TDashboardItemProcessGraph>(Board, "Tabbed", dtCenterPane, Orders->UID()), hiddenTab);
  TDashboardItem* folded = add(std::make_unique<TDashboardItemContainer>(Board), nullptr);
  folded->ExpandedByDefault.SetText("false");
  TDashboardItem* inFolded =
      add(std::make_unique<TDashboardItemProcessGraph>(Board, "Folded", dtCenterPane, Orders->UID()), folded);
  // The item is made active first and its tab is turned away afterwards, which gives the state
  // under test: active but not visible.
  App.NavInfo().SetActiveDashboardItem(onHiddenTab->UID());
  // The user turns to the other tab; the item stays the active one.
  Board->MakeItemVisible(*shownTab);
  // Both halves of that state are asserted. Were the item still visible, or no longer active, the
  // checks below would prove nothing about hidden tabs.
  ASSERT_FALSE(Board->GetVisibleItemUIDs().contains(onHiddenTab->UID()));
  ASSERT_EQ(App.NavInfo().GetActiveDashboardItem(), onHiddenTab);
  const std::string tabbed = RenderText(Writer);
  EXPECT_EQ(Member(tabbed, {"TableName"}), '"' + Orders->UID().ToString() + '"');
  EXPECT_EQ(Member(tabbed, {"currentTableCount"}), '"' + std::to_string(Orders->DataCount()) + '"');
  EXPECT_NE(Member(tabbed, {"currentVisibleCount"}), "<missing>");
  // Here the item itself is not collapsed but its container is. That is enough to remove the table
  // name along with both counts.
  App.NavInfo().SetActiveDashboardItem(inFolded->UID());
  const std::string collapsed = RenderText(Writer);
  EXPECT_EQ(Member(collapsed, {"TableName"}), "<missing>");
  EXPECT_EQ(Member(collapsed, {"currentTableCount"}), "<missing>");
  EXPECT_EQ(Member(collapsed, {"currentVisibleCount"}), "<missing>");
}

TEST_F(HTMLwriteTest, FilterInfoIsSentOnlyWhenItChanged) {
  // The first render sends the member and the second, with nothing changed, leaves it out. The
  // selection made after that changes the text, so the third render sends it again.
  EXPECT_NE(Member(RenderText(Writer), {"filterinfo"}), "<missing>");
  EXPECT_EQ(Member(RenderText(Writer), {"filterinfo"}), "<missing>");
  Amounts->SetSelectedValues({"3", "5"}, StandardFormatSettings);
  EXPECT_NE(Member(RenderText(Writer), {"filterinfo"}), "<missing>");
  // A writer without request handler never writes it.
  THTMLwrite alone(nullptr, &App);
  EXPECT_EQ(Member(RenderText(alone), {"filterinfo"}), "<missing>");
}

TEST_F(HTMLwriteTest, DofilterNamesTheChangedControl) {
  const std::string cities = Cities->UID().ToString();
  // The parameter carries the control's UID as text. The writer keeps it, and the filter members
  // written afterwards mark that control.
  RenderText(Writer, {{"dofilter", cities}});
  EXPECT_EQ(Writer.FUserChangedControl, Cities->UID());
  EXPECT_THAT(Controls(FilterInfo(Writer), "right"), ElementsAre(cities + " userchange"));
  // The empty text follows a render that named Cities, so it must clear the control kept from then
  // and not merely leave it alone.
  for (const char* none : {"", "*filter*"}) {
    RenderText(Writer, {{"dofilter", none}});
    EXPECT_EQ(Writer.FUserChangedControl, TUID()) << none;
  }
  EXPECT_THROW(RenderText(Writer, {{"dofilter", "no uid"}}), std::exception);
}

TEST_F(HTMLwriteTest, PanesWriteEachControlOnceHeadersHaveTheirOwn) {
  // The fixture starts with Amounts in the top bar and Cities in the right one, which explains the
  // order in "top": Amounts first, then the Cities entry added here.
  const std::string cities = Cities->UID().ToString();
  const std::string amounts = Amounts->UID().ToString();
  // Cities in both panes goes in "top" only; a header list writes it again.
  Board->FiltersTop.FiltersList.push_back({{Cities->UID(), ""}});
  First->FiltersHeader.FiltersList.push_back({{Cities->UID(), ""}});
  // An invisible control is in no array; an entry naming nothing is skipped.
  Days->FVisibilityExpression.SetText("false");
  // Days and the unknown UID are appended after Cities, so a writer that let them through would
  // show extra entries at the end of "top".
  Board->FiltersTop.FiltersList.push_back({{Days->UID(), ""}});
  Board->FiltersTop.FiltersList.push_back({{TUID(0xDEAD, 1), ""}});
  const std::string info = FilterInfo(Writer);
  EXPECT_THAT(Controls(info, "top"), ElementsAre(amounts, cities));
  // The right bar still has its Cities entry, but that control was already written in "top". The
  // array is therefore there and empty, not missing.
  EXPECT_EQ(Member(info, {"right"}), "[]");
  // The array of a header list is named by the UID of the chart that carries it.
  EXPECT_THAT(Controls(info, First->UID().ToString().c_str()), ElementsAre(cities));
  EXPECT_EQ(Member(info, {"user"}), "[]");
  EXPECT_EQ(Member(info, {"canAddUserFilters"}), "true");
  // The members in their order.
  EXPECT_LT(info.find("\"top\""), info.find("\"right\""));
  EXPECT_LT(info.find("\"right\""), info.find(First->UID().ToString()));
  EXPECT_LT(info.find(First->UID().ToString()), info.find("\"user\""));
}

TEST_F(HTMLwriteTest, ASelectionFilterStandsForTheControlsOfItsSettings) {
  // The filter is made on the first chart for the city attribute, the one Cities works on. The
  // result is asserted before its UID is read below.
  TTableItemControl* selection =
      App.CreateSelectionFilter(First, AttributeOf(Orders, "City"), {0}, NoDependencyTracking, false, false);
  ASSERT_NE(selection, nullptr);
  const std::string cities = Cities->UID().ToString();
  // Cities filters by the same attribute: the selection filter is written in its place, once.
  std::string info = FilterInfo(Writer);
  EXPECT_THAT(Controls(info, "right"), ElementsAre(cities + " override"));
  // The entry keeps the CollapseId of Cities, while its "itemid" is that of the selection filter,
  // so the two must not be mixed up.
  EXPECT_THAT(Member(info, {"right"}), HasSubstr(R"("itemid":")" + selection->UID().ToString() + "\""));
  EXPECT_EQ(Member(info, {"user"}), "[]");
  // Without Cities on the dashboard it is a user filter, keyed by its attribute, and stands for itself.
  Board->RemoveFromFilterBars(Cities->UID());
  info = FilterInfo(Writer);
  // The right bar has no entry left, so the array itself is gone, unlike the empty array written
  // when an entry is merely skipped.
  EXPECT_EQ(Member(info, {"right"}), "<missing>");
  EXPECT_THAT(Controls(info, "user"), ElementsAre(AttributeOf(Orders, "City")->UID().ToString()));
}

TEST_F(HTMLwriteTest, ADesignersUserFiltersNeedAnItemThatAllowsThem) {
  // The setting is switched off on each item that has settings; items without them are passed
  // over. With none left that allows user filters, the flag turns false.
  for (TDashboardItem* item : Board->GetDashboardItems())
    if (TDashboardItemSettings* settings = item->GetSettings()) settings->AllowUserFilters = false;
  EXPECT_EQ(Member(FilterInfo(Writer), {"canAddUserFilters"}), "false");
}

TEST_F(HTMLwriteTest, OnlyTheFirstChartKeepsAColouringFilter) {
  // Cities colours, and both charts filter by it. The second chart also has Amounts, to show that
  // just the colouring entry is taken from its list.
  Cities->FViewColorAttribute = true;
  First->GetSettings()->ActiveFiltersList = {{{Cities->UID(), ""}}};
  Second->GetSettings()->ActiveFiltersList = {{{Cities->UID(), ""}}, {{Amounts->UID(), ""}}};
  // Reading the log also empties it, so the messages read after the render are those of the render
  // alone.
  TakeCollectedLogMessages();
  RenderText(Writer);
  // The first chart in the dashboard's order keeps its entry and the second one loses it.
  EXPECT_EQ(First->GetSettings()->ActiveFiltersList.size(), 1U);
  ASSERT_EQ(Second->GetSettings()->ActiveFiltersList.size(), 1U);
  EXPECT_EQ(Second->GetSettings()->ActiveFiltersList[0].UID, Amounts->UID());
  const std::vector<std::string> log = TakeCollectedLogMessages();
  // The message is recognised by its fixed beginning, and the count of exactly 1 also fails if it
  // is logged more than once.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) {
                            return line.starts_with(
                                "Error: Control with 'Use color attribute' was enabled on "
                                "multiple charts, and has been disabled on all but one now: ");
                          }),
            1);
}

TEST_F(HTMLwriteTest, AControlAnItemFiltersByJoinsTheRightPane) {
  // Clearing the top bar leaves Amounts on no bar, while the first chart still filters by it. That
  // is the mismatch the call has to repair.
  Board->FiltersTop.FiltersList.clear();
  First->GetSettings()->ActiveFiltersList = {{{Amounts->UID(), ""}}};
  TakeCollectedLogMessages();
  Writer.CalculateFiltersAvailability(NoDependencyTracking);
  // The missing control is appended, so Cities stays at index 0 and Amounts follows at 1.
  ASSERT_EQ(Board->FiltersRight.FiltersList.size(), 2U);
  EXPECT_EQ(Board->FiltersRight.FiltersList[1].UID, Amounts->UID());
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: Control '" + Amounts->LogName() +
                          "' was on the chart, but not on the dashboard. Added to dashboard."));
  // Once there it stays where it is.
  Writer.CalculateFiltersAvailability(NoDependencyTracking);
  EXPECT_EQ(Board->FiltersRight.FiltersList.size(), 2U);
}

TEST_F(HTMLwriteTest, GrayValueFiltersOfARenderedItemGetItsGrayValueItem) {
  // Days shows every value: no gray values to compute for it.
  Days->FUnavailableHidden = uhShowAll;
  // The graph is the only item given filters here, so the list of Cities can get one entry at
  // most, the one for the graph.
  Graph->Settings->ActiveFiltersList = {{{Cities->UID(), ""}}, {{Days->UID(), ""}}};
  RenderText(Writer);
  TTableItemGrayValueUidsForFilter* cities = Cities->GetGrayValueUidsItem();
  TTableItemGrayValueUidsForFilter* days = Days->GetGrayValueUidsItem();
  ASSERT_NE(cities, nullptr);
  ASSERT_NE(days, nullptr);
  ASSERT_EQ(cities->FGrayValueTableItems.size(), 1U);
  EXPECT_TRUE(days->FGrayValueTableItems.empty());
  const TUID first = cities->FGrayValueTableItems[0];
  // An unchanged render keeps the list, and so what was computed from it.
  cities->EnsureInitialized();
  RenderText(Writer);
  EXPECT_THAT(cities->FGrayValueTableItems, ElementsAre(first));
  EXPECT_TRUE(cities->Initialized());
  // A filter that gets no entry in a render keeps the list it had.
  Cities->FUnavailableHidden = uhShowAll;
  // Cities now shows every value too, so this render makes no entry for it. The old one must
  // remain, and the list must not be emptied.
  RenderText(Writer);
  EXPECT_THAT(cities->FGrayValueTableItems, ElementsAre(first));
}

// A list that colours a chart stands in the panes and for the gray values through its clone on the
// chart's colour attribute, made by the chart's render.
TEST_F(HTMLwriteTest, AColouringListIsShownAndGrayedThroughItsLinkedFilter) {
  // Cities is moved to the top bar as its one entry, so everything in "top" comes from it or from
  // its clone.
  Board->FiltersRight.FiltersList.clear();
  Board->FiltersTop.FiltersList = {{{Cities->UID(), Cities->Name()}}};
  Cities->FViewColorAttribute = true;
  TTableItem* amount = AttributeOf(Orders, "Amount");
  // The chart is coloured by Amount, while Cities lists the city. The list cannot colour by its
  // own attribute here, and so it needs the clone.
  First->FView->Settings.ColorMethod = cmAttribute;
  First->FView->Settings.ColorAttribute = {{amount->UID(), amount->Name()}};
  First->GetSettings()->ActiveFiltersList = {{{Cities->UID(), ""}}};
  App.NavInfo().SetActiveDashboardItem(Graph->UID());
  TRenderViewWeb* chart = Writer.GetRenderViewWeb(First->UID());
  ASSERT_NE(chart, nullptr);
  // The chart must be drawn before the linked filter is asked for, because the drawing creates it.
  chart->RenderView(200, 100, true, 0, 0);
  TTableItemControl* linked = Cities->GetLinkedFilter();
  ASSERT_NE(linked, nullptr);
  // A pointer to Cities itself would mean that no clone was made, and the UID checks below would
  // contradict each other.
  ASSERT_NE(linked, Cities);
  RenderText(Writer);
  const std::string top = Member(FilterInfo(Writer), {"top"});
  EXPECT_THAT(top, HasSubstr(R"("itemid":")" + linked->UID().ToString() + "\""));
  EXPECT_THAT(top, Not(HasSubstr(R"("itemid":")" + Cities->UID().ToString() + "\"")));
  // The clone lists the colour attribute's values.
  EXPECT_THAT(top, HasSubstr(R"("attrid":")" + amount->UID().ToString() + "\""));
  EXPECT_THAT(top, HasSubstr(R"("values":["+1","+3","+5","+9"])"));
  // The gray value item is reached through the list's own class, so the cast also shows that the
  // clone is a list like Cities.
  auto* linkedList = dynamic_cast<TFilterGrayValues*>(linked);
  ASSERT_NE(linkedList, nullptr);
  ASSERT_NE(linkedList->GetGrayValueUidsItem(), nullptr);
  EXPECT_EQ(linkedList->GetGrayValueUidsItem()->FGrayValueTableItems.size(), 1U);
  // Cities may have no gray value item at all or one with an empty list. Either way nothing is
  // computed for it, as the clone has the entry.
  const TTableItemGrayValueUidsForFilter* own = Cities->GetGrayValueUidsItem();
  EXPECT_TRUE(own == nullptr || own->FGrayValueTableItems.empty());
}

class BackForwardTest : public HTMLwriteTest {
 protected:
  // The base class sets up the application first. Then a menu, a tab below it and a dashboard
  // below the tab are added, each parent found in the tree by its UID. The fixture's own dashboard
  // comes before them, so it has index 0 and Overview index 1.
  void SetUp() override {
    HTMLwriteTest::SetUp();
    TNavInfo& nav = App.NavInfo();
    TNavInfoGroup* menu = nav.AddGroup("Finance & Co", niDashboardMenu, TUID::TreeRootId());
    TNavInfoGroup* tab = nav.AddGroup("Sales", niDashboardTab, nav.FTree.FindNode(menu->UID())->NodeId);
    Overview = nav.AddDashboard("Q1/Q2 overview", "overview", nav.FTree.FindNode(tab->UID())->NodeId, TUID());
  }
  std::string Hash(const std::string& reply) { return Member(reply, {"backforward", "hash"}); }
  TDashboard* Overview = nullptr;
};

TEST_F(BackForwardTest, TheHashNamesThePositionTheDashboardAndItsPath) {
  // The hash reads position in the history, index of the dashboard, two slashes, path. The first
  // request is therefore position 0, dashboard 0 and the path "Board/".
  const std::string first = BackForward(Writer);
  EXPECT_EQ(Hash(first), R"("0/0//Board/")");
  EXPECT_EQ(Member(first, {"backforward", "changed"}), "true");
  // The same state again is no new entry.
  EXPECT_EQ(Hash(BackForward(Writer)), R"("0/0//Board/")");
  App.NavInfo().FDashboards.SetActiveDashboard(Overview);
  EXPECT_EQ(Hash(BackForward(Writer)), R"("1/1//Finance---Co/Sales/Q1-Q2-overview/")");
  // A request from the history records nothing; "-1/" does.
  EXPECT_EQ(BackForward(Writer, "0/0//Board/"), "{}");
  // The bare "7" has no slash and still counts as a request from the history. In the last call
  // "-1/" lets the state be recorded, but it is the one recorded before, so the position stays at
  // 1.
  EXPECT_EQ(BackForward(Writer, "7"), "{}");
  EXPECT_EQ(Hash(BackForward(Writer, "-1/1")), R"("1/1//Finance---Co/Sales/Q1-Q2-overview/")");
}

TEST_F(BackForwardTest, UmlautsBecomeTwoHyphens) {
  // The dashboard lies directly below its menu, which gives two path parts. It is the third
  // dashboard, hence index 2, and this is the first entry of the history, hence position 0.
  TNavInfo& nav = App.NavInfo();
  TNavInfoGroup* menu = nav.AddGroup(
      "\xC3\x9c"
      "berblick",
      niDashboardMenu, TUID::TreeRootId());
  TDashboard* board = nav.AddDashboard(
      "\xC3\x9c"
      "bersicht",
      "ubersicht", nav.FTree.FindNode(menu->UID())->NodeId, TUID());
  nav.FDashboards.SetActiveDashboard(board);
  EXPECT_EQ(Hash(BackForward(Writer)), R"("0/2//--berblick/--bersicht/")");
}

TEST_F(BackForwardTest, SetBackForwardRestoresAKeptStateOrOpensTheDashboard) {
  // The two calls leave two entries: position 0 for Board and position 1 for Overview.
  BackForward(Writer);
  App.NavInfo().FDashboards.SetActiveDashboard(Overview);
  BackForward(Writer);
  // The position wins over the index: entry 0 holds Board, so Board opens although the index names
  // Overview.
  Writer.SetBackForward("0/1//whatever");
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, Board);
  EXPECT_EQ(App.BackForwardHistory.CurrentIndex, 0);
  // With -1 there is no position to restore. The dashboard is opened by its index and the current
  // position stays at 0.
  Writer.SetBackForward("-1/1");
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, Overview);
  EXPECT_EQ(App.BackForwardHistory.CurrentIndex, 0);
  // Out of range: only the position changes.
  Writer.SetBackForward("9/5");
  // There is neither an entry 9 nor a dashboard 5, so Overview stays active, while the position is
  // taken over as it was given.
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, Overview);
  EXPECT_EQ(App.BackForwardHistory.CurrentIndex, 9);
}

TEST_F(BackForwardTest, BadHashesChangeNothing) {
  BackForward(Writer);
  // An empty error means that the call must throw but its text is left open, as for parts that are
  // no numbers. The row "-5/0" shows that -1 is not just any negative number: others are refused.
  const struct {
    const char* hash;
    const char* error;
  } rows[] = {{"7", "Invalid request: BackForwardData"},
              {"", "Invalid request: BackForwardData"},
              {"-5/0", "Invalid request: BackForwardData"},
              {"x/0", ""},
              {"0/y", ""}};
  for (const auto& row : rows) {
    // The exception is caught by hand because its text is compared as well. ADD_FAILURE is reached
    // when nothing was thrown, and it lets the remaining rows run.
    try {
      Writer.SetBackForward(row.hash);
      ADD_FAILURE() << row.hash << " was taken";
    } catch (const std::exception& e) {
      if (*row.error) {
        EXPECT_STREQ(e.what(), row.error) << row.hash;
      }
    }
    // Checked after each row, so a call that changed the state before it threw is caught too.
    EXPECT_EQ(App.BackForwardHistory.CurrentIndex, 0) << row.hash;
    EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, Board) << row.hash;
  }
}

TEST_F(BackForwardTest, ThirtyOneEntriesAreKept) {
  // The two dashboards alternate, so each request is a new state and gets its own entry. Even
  // positions hold Board and odd ones hold Overview.
  for (int32_t i = 0; i < 40; ++i) {
    App.NavInfo().FDashboards.SetActiveDashboard(i % 2 == 0 ? Board : Overview);
    EXPECT_THAT(Hash(BackForward(Writer)), StartsWith('"' + std::to_string(i) + "/")) << i;
  }
  // Of the 40 entries the oldest 9 are dropped, which leaves positions 9 to 39. The dropped count
  // keeps positions valid although the list has become shorter: position 11 is now its third
  // entry.
  EXPECT_EQ(App.BackForwardHistory.Entries.size(), 31U);
  EXPECT_EQ(App.BackForwardHistory.DroppedCount, 9);
  // Position 5 is gone: the dashboard opens by its index.
  Writer.SetBackForward("5/0");
  EXPECT_EQ(App.BackForwardHistory.CurrentIndex, 5);
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, Board);
  // Position 11 is kept: its state (the overview) is restored whatever the index says.
  Writer.SetBackForward("11/0");
  // Position 11 is odd and so holds Overview, although the index 0 names Board. The jump to
  // position 5 before it has removed no entries.
  EXPECT_EQ(App.BackForwardHistory.CurrentIndex, 11);
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, Overview);
  // Going on from there forgets what was ahead.
  App.NavInfo().FDashboards.SetActiveDashboard(Board);
  // The new entry takes position 12 and replaces 12 to 39. Positions 9, 10, 11 and 12 remain,
  // which makes four.
  EXPECT_THAT(Hash(BackForward(Writer)), StartsWith("\"12/0//"));
  EXPECT_EQ(App.BackForwardHistory.Entries.size(), 4U);
}

TEST_F(HTMLwriteTest, TheRenderObjectOfAnItemIsFoundByItsUID) {
  EXPECT_NE(Writer.GetRenderItem(Graph->UID()), nullptr);
  // Looking up by UID and by item must give the same object; a second one would not share what the
  // first has drawn.
  EXPECT_EQ(Writer.GetRenderItem(Graph->UID()), Writer.GetRenderItemOf(Graph));
  // Every chart view has one, its own.
  TRenderDashboardItem* chart = Writer.GetRenderItem(First->UID());
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->DashboardItemUID(), First->UID());
  // The view's render object is found by the view before it has drawn anything.
  ASSERT_TRUE(IsNull(chart->RootNode()));
  // This lookup goes by the UID of the view and its table, not by the dashboard item, and must
  // still arrive at the writer's own object.
  EXPECT_EQ(FindRenderViewWebOfView(First->FView->UID(), Orders), Writer.GetRenderViewWeb(First->UID()));
  EXPECT_NE(Writer.GetRenderItem(Second->UID()), chart);
  // An unknown UID gives a null pointer and does not throw, so callers have to check the result.
  EXPECT_EQ(Writer.GetRenderItem(TUID(0xBAD, 2)), nullptr);
  App.NavInfo().FDashboards.ActiveDashboard = nullptr;
  // Without an active dashboard every dashboard is searched; rendering needs one.
  EXPECT_NE(Writer.GetRenderItem(Graph->UID()), nullptr);
  TJSONObject reply;
  EXPECT_THROW(Writer.RenderDashboard(reply, {}, NoDependencyTracking), lu::exception);
}

TEST_F(HTMLwriteTest, QuickstartGroupsListTheViewsOfTheThirdLevel) {
  TNavInfo& nav = App.NavInfo();
  // Every top-level node must be a group here.
  nav.FTree.RemoveNode(Board->UID());
  TNavInfoGroup* menu = nav.AddGroup("Start", niDashboardMenu, TUID::TreeRootId());
  TNavInfoGroup* tab = nav.AddGroup("Tab", niDashboardTab, nav.FTree.FindNode(menu->UID())->NodeId);
  TDashboard* board = nav.AddDashboard("Quick", "quick", nav.FTree.FindNode(tab->UID())->NodeId, TUID());
  // The view is the third level below menu and tab. Both the item and the view inside it are set
  // up here, as the output takes the name from the one and the type from the other.
  auto* view = static_cast<TDashboardItemView*>(
      board->AddDashboardItem(std::make_unique<TDashboardItemView>(board, "Bars", dtCenterPane), TUID::TreeRootId()));
  view->DisplayName.SetText("Bars");
  view->FView->QSViewType = qsVBar;
  TJSONArray groups;
  WriteQuickstartGroups(groups, &App);
  // The group bears the name of the menu, and the tab level does not appear. The "UID" is that of
  // the inner view, not of the dashboard item around it.
  EXPECT_EQ(groups.GetJSON(), R"([{"GroupName":{"$type":"ApplicationString","key":"Start"},"Children":[{"DisplayName":)"
                              R"({"$type":"ApplicationString","key":"Bars"},"UID":")" +
                                  view->FView->UID().ToString() + R"(","Type":5}]}])");
}

}  // namespace
