/*
 * Drives native charts through their real renderer and checks the JSON they answer, the replies to
 * client tasks and the way failures surface. A test adds a chart with AddChart, which fills the
 * shared Chart pointer; Rendered then gives the chart's metadata as JSON text, while Request sends
 * a task such as "getData" or "select" to the same chart. Renderers are fetched anew for these
 * calls, so what carries over from one step to the next lives in the application, the chart's
 * settings and the Updates set. Failure turns an exception into its text, and broken invariants
 * are read through AssertionReport.
 */
#include "rendering/URenderNativeChart.h"

#include "DateUtils.h"
#include "UStreams.h"
#include "attributes/UAttribute.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "controls/UFilterPeriod.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "fixtures/service/MemoryTelemetry.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "rendering/URenderDashboardItem.h"
#include "service/UTelemetry.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/charts/UTableItemNativeChartValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::ElementsAreArray;

// A parse error is recorded as a non-fatal failure together with the text, so the caller still
// receives the document and carries on with it.
rapidjson::Document Parsed(const std::string& json) {
  rapidjson::Document document;
  document.Parse(json.data(), json.size());
  EXPECT_FALSE(document.HasParseError()) << json;
  return document;
}

// Keeps the names in the order they were written, so comparing the result also pins the member
// order. A value that is no object gives an empty list instead of running into rapidjson's own
// assertion in GetObject.
std::vector<std::string> MemberNames(const rapidjson::Value& object) {
  std::vector<std::string> names;
  if (!object.IsObject()) return names;
  for (const auto& member : object.GetObject()) names.emplace_back(member.name.GetString());
  return names;
}

// Writes the value compactly, without blanks. Two values compared through this text must agree in
// member order and number format as well as in content.
std::string Text(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return buffer.GetString();
}

// A native chart of the fixture's table on the active dashboard, with its renderer.
class NativeChartRender : public lu_test::WebItemsFixture {
 public:
  // The chart that Render and the request helpers act on. AddChart replaces it, so after a second
  // AddChart they work on the later chart and a test must keep its own pointer to the earlier one.
  // Ownership went to AddItem with the unique_ptr.
  TDashboardItemNativeChart* Chart = nullptr;
  // Handed to every request of a test and not cleared by the helpers. A test that wants to know
  // what one task marked has to reset it first, as TasksAnswerAndMarkTheirStores does between its
  // two tasks.
  TRequestUpdateSet Updates;
  lu_test::TMemoryTelemetryContext TelemetryContext;
  // Built from TelemetryContext, so it must stay declared after it: members are constructed in
  // declaration order and destroyed in reverse.
  TTelemetry Telemetry{TelemetryContext};

  // Kind is the settings class that decides the chart's type. The settings object has to be
  // installed before the axis is set, because the axis is written into that very object. xAxis
  // must name an attribute of the table, since its UID is read without a null check; a null table
  // stands for T1.
  template <class Kind>
  TDashboardItemNativeChart* AddChart(const std::string& xAxis, TTable* table = nullptr) {
    if (!table) table = T1;
    Chart = AddItem(std::make_unique<TDashboardItemNativeChart>(Board, "chart", dtCenterPane, table->UID()));
    Chart->Settings.SetChartSettings(std::make_unique<Kind>());
    const TTableItem* axis = AttributeOf(table, xAxis);
    Chart->Settings.ChartSettings().XAxisAttribute = {axis->UID(), xAxis};
    return Chart;
  }
  // The cast doubles as a check that the factory picks the native chart renderer for this kind of
  // item.
  TRenderNativeChartDashboardItem* Render() {
    TModelRoles context = &App;
    auto* render = dynamic_cast<TRenderNativeChartDashboardItem*>(CreateRenderDashboardItem(context.Reader, Chart));
    EXPECT_NE(render, nullptr);
    return render;
  }
  // Starts from a new TJSONObject on each call, so the text holds the members of this render
  // alone.
  std::string Rendered() {
    TJSONObject json;
    Render()->Render(json, Chart);
    return json.GetJSON();
  }
  // Passes the telemetry object with each request, although the drill-down test is the one place
  // that starts it; the other tasks tested here do without a running measurement.
  std::string Request(const TRequestParameters& params) {
    return Render()->HandleRequest(params, Updates, &Telemetry).TakeText();
  }
  // Gives the exception's text and drops the reply. A request that succeeds yields "(no
  // exception)", so comparing with a message also proves that something was thrown.
  std::string Failure(const TRequestParameters& params) {
    return ErrorText<std::exception>([&] { Request(params); });
  }
  // The rows of the chart as "getData" gives them from start on.
  std::vector<std::string> Rows(int32_t start, int32_t count) {
    // The reply is kept in a local because the rows below are views into this document; they are
    // turned into strings of their own before it goes.
    const rapidjson::Document reply =
        Parsed(Request({{"task", "getData"}, {"start", std::to_string(start)}, {"count", std::to_string(count)}}));
    std::vector<std::string> rows;
    EXPECT_EQ(MemberNames(reply), std::vector<std::string>{"rows"});
    for (const rapidjson::Value& row : reply["rows"].GetArray()) rows.push_back(Text(row));
    return rows;
  }
  // Initialises the column before asking for its count, so the result does not depend on whether
  // an earlier step has already loaded the values.
  int64_t UniqueValueCount(const std::string& column) {
    TTableItem* item = Column(column);
    item->EnsureInitialized();
    return item->UniqueValueCount();
  }
};

// The chart answer of each kind: its members in order, the kinds' own members, the column objects.
TEST_F(NativeChartRender, EachChartKindAnswersItsMembersInOrder) {
  // The members shared by the kinds are split in two lists because a kind's own members stand
  // between them. For a history chart that makes 12 + 2 + 4 = 18 names, for a bar chart 12 + 0 + 4
  // = 16.
  const std::vector<std::string> common{"nativeparams", "outputHash", "columns",      "binning",       "metric",
                                        "rowCount",     "warnings",   "hasSelection", "maxBarSize",    "minBarSize",
                                        "hasData",      "noDataMessage"};
  const std::vector<std::string> tail{"color", "multiplicity", "chartType", "isGridScaleVisible"};
  const struct {
    const char* name;
    // A function and not a plain value, because the settings class is a template argument of
    // AddChart and cannot be stored in a table.
    std::function<void(NativeChartRender&)> make;
    const char* chartType;
    std::vector<std::string> own;
  } rows[] = {
      {"Bar", [](NativeChartRender& f) { f.AddChart<TBarChartSettings>("TYP"); }, "nctBarChart", {}},
      {"History", [](NativeChartRender& f) { f.AddChart<THistoryChartSettings>("Date"); }, "nctHistoryChart",
       {"showLastPoint", "data"}},
      {"Distribution", [](NativeChartRender& f) { f.AddChart<TDistributionChartSettings>("DBL"); },
       "nctDistributionChart", {"data"}},
  };
  // Each pass adds a further chart to the same board; the helpers follow Chart to the newest one.
  for (const auto& row : rows) {
    row.make(*this);
    const std::string text = Rendered();
    SCOPED_TRACE(text);
    const rapidjson::Document json = Parsed(text);
    std::vector<std::string> expected = common;
    expected.insert(expected.end(), row.own.begin(), row.own.end());
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(MemberNames(json), expected) << row.name;
    EXPECT_EQ(std::string(json["chartType"].GetString()), row.chartType) << row.name;
    EXPECT_EQ(std::string(json["multiplicity"].GetString()), "ncmSingle") << row.name;
    EXPECT_TRUE(json["isGridScaleVisible"].GetBool()) << row.name;
    EXPECT_TRUE(json["hasData"].GetBool()) << row.name;
    EXPECT_FALSE(json["hasSelection"].GetBool()) << row.name;
    // The hash has 128 bits, written as 32 hexadecimal digits.
    EXPECT_EQ(std::string(json["outputHash"].GetString()).size(), 32u) << row.name;
    EXPECT_EQ(Text(json["noDataMessage"]), R"({"$type":"ApplicationString","key":"No visible data"})") << row.name;
    // Fatal, because the loop below calls GetArray, which requires an array.
    ASSERT_TRUE(json["columns"].IsArray()) << row.name;
    for (const rapidjson::Value& column : json["columns"].GetArray())
      EXPECT_THAT(MemberNames(column),
                  ElementsAre("name", "trName", "dataType", "valueIndex", "uid", "columnType", "isCellSelectable",
                              "isColumnSelectable", "drilldownSelector", "sortDirection", "displaySettings",
                              "columnWidth"))
          << row.name;
    // A chart of one row carries that row's cells beside the metadata.
    if (json.HasMember("data")) {
      // The bar chart does not get here: its axis TYP gives three rows, so it has no "data" member
      // and its rows are fetched with "getData".
      EXPECT_EQ(json["rowCount"].GetInt(), 1) << row.name;
      EXPECT_EQ(Rows(0, 1), std::vector<std::string>{Text(json["data"])}) << row.name;
    }
  }
}

TEST_F(NativeChartRender, BarChartColumnsAndSizes) {
  AddChart<TBarChartSettings>("TYP");
  const rapidjson::Document json = Parsed(Rendered());
  // TYP has "", "char" and "num": one row per value, the bar's size the count of records.
  EXPECT_EQ(json["rowCount"].GetInt(), 3);
  // The most frequent value occurs in six records and the rarest in one. The bounds are taken over
  // the rows, not over the table's total.
  EXPECT_EQ(json["maxBarSize"].GetDouble(), 6.0);
  EXPECT_EQ(json["minBarSize"].GetDouble(), 1.0);
  const rapidjson::Value& text = json["columns"][0];
  EXPECT_EQ(std::string(text["columnType"].GetString()), "cctText");
  EXPECT_EQ(std::string(text["uid"].GetString()), Column("TYP")->UID().ToString());
  EXPECT_EQ(std::string(text["drilldownSelector"].GetString()), std::string(32, '0'));
  EXPECT_EQ(std::string(json["columns"][1]["columnType"].GetString()), "cctBar");
}

// The client draws the last point of a history only when its axis is a period filter.
TEST_F(NativeChartRender, HistoryOverAPeriodFilterShowsTheLastPoint) {
  // Pins the application's date, so that the period filter does not depend on the day the test
  // runs.
  App.SetOverrideDateTime(EncodeDateTime(1900, 1, 10, 0, 0, 0, 0));
  auto* period = lu_test::AddControlOn<TFilterPeriod>(*T1, "Period", Column("Date"));
  // The chart refers to its axis by UID, so the new filter is registered for lookup by UID before
  // the axis is pointed at it.
  DataSet.AddToAttributeUIDCache(period);
  AddChart<THistoryChartSettings>("Date");
  // The same chart over the plain Date attribute comes first: the member is present there too, but
  // false. Switching just the axis afterwards shows that the axis decides, not the chart kind.
  EXPECT_FALSE(Parsed(Rendered())["showLastPoint"].GetBool());
  Chart->Settings.ChartSettings().XAxisAttribute = {period->UID(), "Period"};
  const std::string text = Rendered();
  const rapidjson::Document json = Parsed(text);
  ASSERT_TRUE(json.HasMember("showLastPoint")) << text;
  EXPECT_TRUE(json["showLastPoint"].GetBool()) << text;
}

TEST_F(NativeChartRender, ChartColorIsWrittenRedGreenBlueAlpha) {
  AddChart<TBarChartSettings>("TYP");
  // The number holds alpha first: 0xFFFF0000 is alpha FF, red FF, green 00, blue 00. With alpha
  // moved to the end this becomes "FF0000FF"; written unchanged it would read "FFFF0000".
  Chart->Settings.ChartSettings().SingleColor = TLUColor{TUID(), std::string(), 0xFFFF0000u, cmCustom};
  EXPECT_EQ(std::string(Parsed(Rendered())["color"].GetString()), "FF0000FF");
}

// A table without records gives no rows: the sizes are not finite and are written as null.
TEST_F(NativeChartRender, ChartWithoutDataWritesNullSizes) {
  TTable* empty = AddKivTable("Empty", {{"K", adtString, {}}});
  // Registers whatever attributes the table has, not just K, so that the chart can resolve its
  // axis by UID in a table added after the fixture's own.
  for (int32_t i = 0; i < empty->AttributeCount(); ++i) DataSet.AddToAttributeUIDCache(empty->AttributeAt(i));
  AddChart<TBarChartSettings>("K", empty);
  const rapidjson::Document json = Parsed(Rendered());
  EXPECT_TRUE(json["maxBarSize"].IsNull());
  EXPECT_TRUE(json["minBarSize"].IsNull());
  EXPECT_FALSE(json["hasData"].GetBool());
  EXPECT_EQ(json["rowCount"].GetInt(), 0);
}

// A values item that cannot be computed: everything the render wrote goes, "nativeparams" included,
// and the reply carries the errors under a hash of their texts.
TEST_F(NativeChartRender, FailedChartRollsTheReplyBack) {
  AddChart<TBarChartSettings>("TYP");
  // Points the axis at a UID that belongs to no table item. The name is of no help: the error text
  // below reports the UID.
  Chart->Settings.ChartSettings().XAxisAttribute = {TUID(0xBAD, 0xBAD), "missing"};
  TJSONObject json;
  // Written ahead of the render to show how far the rollback reaches: this member has to survive
  // while those added by the render disappear.
  json.Add("before", 1);
  Render()->Render(json, Chart);
  const rapidjson::Document reply = Parsed(json.GetJSON());
  EXPECT_THAT(MemberNames(reply), ElementsAre("before", "outputHash", "errors"));
  ASSERT_TRUE(reply["errors"].IsArray() && !reply["errors"].Empty());
  // The UID appears as two words of 16 digits each, so 0xBAD becomes 0000000000000BAD, twice.
  EXPECT_EQ(Text(reply["errors"]), R"(["Tableitem not found.0000000000000BAD0000000000000BAD."])");
  // The expected hash is built in two stages. Each error text is hashed by itself, its 16 bytes
  // are appended with the first word leading and the low byte of a word first, and the joined
  // bytes are hashed again. One error thus gives a 16-byte input to the second hash, and the order
  // of the errors matters.
  std::string hashes;
  for (const rapidjson::Value& error : reply["errors"].GetArray()) {
    const std::string text = error.GetString();
    const THash128 hash = HashBytes(text.data(), static_cast<int32_t>(text.size()));
    for (const uint64_t word : {hash.FFirst, hash.FSecond})
      for (int32_t byte = 0; byte < 8; ++byte) hashes.push_back(static_cast<char>(word >> (8 * byte)));
  }
  const THash128 expected = HashBytes(hashes.data(), static_cast<int32_t>(hashes.size()));
  EXPECT_EQ(std::string(reply["outputHash"].GetString()), TUID(expected.FFirst, expected.FSecond).ToString());
  // The same failure answers the same hash again.
  TJSONObject again;
  // Renders into a new object, so the equal hash cannot come from the earlier reply.
  Render()->Render(again, Chart);
  EXPECT_EQ(std::string(Parsed(again.GetJSON())["outputHash"].GetString()), reply["outputHash"].GetString());
}

TEST_F(NativeChartRender, RenderOfAnotherItemIsABrokenInvariant) {
  AddChart<TBarChartSettings>("TYP");
  TRenderNativeChartDashboardItem* render = Render();
  // Added with AddItem and not AddChart, so that Chart stays the item the renderer was made for.
  // The other item is a valid chart of the same table, which leaves the identity of the item as
  // the sole reason for the assertion.
  auto* other = AddItem(std::make_unique<TDashboardItemNativeChart>(Board, "other", dtCenterPane, T1->UID()));
  TJSONObject json;
  EXPECT_THAT(AssertionReport([&] { render->Render(json, other); }),
              testing::HasSubstr("DashboardItem == FForDashboardItem"));
}

TEST_F(NativeChartRender, IsNeverRestoredFromTheAttributeCache) {
  AddChart<TBarChartSettings>("TYP");
  TRenderNativeChartDashboardItem* render = Render();
  TMemoryStream stream;
  // Saving does not fail but writes no bytes; loading through the same method throws. The load
  // therefore fails on the call itself and not on damaged content.
  render->tofromAttrCache(lu_test::CurrentSave(), &stream);
  EXPECT_EQ(stream.GetSize(), 0);
  EXPECT_EQ(ErrorText<TLoadAttrCacheException>([&] { render->tofromAttrCache(lu_test::CurrentLoad(), &stream); }),
            "Caching chart dashboard elements not implemented");
}

TEST(NativeChartTypeNames, AreTheEnumeratorsAndRefuseOthers) {
  EXPECT_EQ(NativeChartTypeName(nctBarChart), "nctBarChart");
  EXPECT_EQ(NativeChartTypeName(nctHistoryChart), "nctHistoryChart");
  EXPECT_EQ(NativeChartTypeName(nctDistributionChart), "nctDistributionChart");
  // The cast forces a value that is none of the three enumerators; is_valid() rejects it before a
  // name is chosen.
  EXPECT_THAT(AssertionReport([] { NativeChartTypeName(TNativeChartType(static_cast<TNativeChartTypeDef>(3))); }),
              testing::HasSubstr("is_valid()"));
}

TEST_F(NativeChartRender, GetDataPagesWithinTheRows) {
  AddChart<TBarChartSettings>("TYP");
  // The full list serves as the reference for the pages below, so the cases compare positions and
  // need not spell out the rows' content.
  const std::vector<std::string> all = Rows(0, 3);
  ASSERT_EQ(all.size(), 3u);
  // A page ends at start + count, cut at the number of rows. A negative sum means the end: 1 + -2
  // = -1 gives rows 1 and 2. A positive sum before the start gives nothing: 2 + -1 = 1 lies before
  // row 2. A start equal to the row count, 3, is still allowed and gives an empty page.
  const struct {
    const char* name;
    int32_t start;
    int32_t count;
    std::vector<std::string> expected;
  } rows[] = {
      {"NothingAsked", 0, 0, {}},
      {"AtTheEnd", 3, 5, {}},
      {"OneInside", 1, 1, {all[1]}},
      {"MoreThanLeft", 1, 10, {all[1], all[2]}},
      {"NegativeSumReachesTheEnd", 1, -2, {all[1], all[2]}},
      {"NegativeCountWithPositiveSumGivesNothing", 2, -1, {}},
      {"LargestCount", 0, std::numeric_limits<int32_t>::max(), all},
  };
  for (const auto& row : rows) EXPECT_EQ(Rows(row.start, row.count), row.expected) << row.name;
  EXPECT_EQ(Request({{"task", "getData"}, {"start", "0"}, {"count", "0"}}), R"({"rows":[]})");
  // The start is refused when negative or beyond the row count of 3. With the largest 32-bit
  // start, start + 1 would not fit in 32 bits, and it must end in the same message.
  for (const char* start : {"4", "-1", "2147483647"})
    EXPECT_EQ(Failure({{"task", "getData"}, {"start", start}, {"count", "1"}}), "Requested range out of bounds.")
        << start;
  // Text that is no number has to fail, but the wording of that error is left open.
  EXPECT_NE(Failure({{"task", "getData"}, {"start", "x"}, {"count", "1"}}), "(no exception)");
}

TEST_F(NativeChartRender, TasksAnswerAndMarkTheirStores) {
  AddChart<TBarChartSettings>("TYP");
  Rendered();
  EXPECT_EQ(Request({{"task", "deselect"}}), "");
  EXPECT_TRUE(Updates.Contains(ruRerender));
  // Clears the mark left by "deselect", so that the one expected below must come from "showonly".
  Updates = {};
  EXPECT_EQ(Request({{"task", "showonly"}}), "");
  EXPECT_TRUE(Updates.Contains(ruRerender));
  EXPECT_TRUE(Updates.Contains(ruAttributeList));
  EXPECT_TRUE(App.NavInfo().GetActiveDashboardItem() == Chart);
  // Task names are compared with case: "Sort" and "getdata" differ from the known "sort" and
  // "getData" in one letter's case and are refused like the empty name. The message ends with the
  // name as it was sent.
  for (const char* task : {"Sort", "", "getdata"})
    EXPECT_EQ(Failure({{"task", task}}), std::string("Unhandled native chart request:") + task) << task;
}

// A task of no row still makes the chart active before it is refused. The chart that already is active
// keeps its selection; a selection of the chart left becomes the end user's filter, as on any click.
TEST_F(NativeChartRender, ARefusedTaskMakesTheChartActive) {
  TDashboardItemNativeChart* left = AddChart<TBarChartSettings>("TYP");
  Rendered();
  // The value indexes travel as the text of a JSON array of strings, here index 1 of TYP.
  const TRequestParameters select{{"task", "select"}, {"uid", Column("TYP")->UID().ToString()}, {"valueIndices", R"(["1"])"}};
  Request(select);
  // Fatal, because the checks after it are about what happens to this one selection.
  ASSERT_EQ(App.GetSelectionFilters(NoDependencyTracking).size(), 1u);
  EXPECT_EQ(Failure({{"task", "Sort"}}), "Unhandled native chart request:Sort");
  EXPECT_TRUE(App.NavInfo().GetActiveDashboardItem() == left);
  EXPECT_EQ(App.GetSelectionFilters(NoDependencyTracking).size(), 1u) << "the active chart keeps its selection";
  EXPECT_TRUE(App.UserFilters.empty());

  // From here on Chart is the second chart, while left still names the first, which holds the
  // selection and is active.
  AddChart<TBarChartSettings>("TYP");
  Rendered();
  // The request fails as before, but now it arrives at an inactive chart. Making that chart active
  // moves the selection from the selection filters to the user filters, and the exception does not
  // undo it.
  EXPECT_EQ(Failure({{"task", "Sort"}}), "Unhandled native chart request:Sort");
  EXPECT_TRUE(App.NavInfo().GetActiveDashboardItem() == Chart);
  EXPECT_TRUE(App.GetSelectionFilters(NoDependencyTracking).empty());
  EXPECT_EQ(App.UserFilters.size(), 1u) << "the selection of the chart left filters the application";
}

// A click on the header sorts by that column; a second click on it turns the direction.
TEST_F(NativeChartRender, SortingTwiceOnOneColumnTurnsTheDirection) {
  AddChart<TBarChartSettings>("TYP");
  // Reads the direction from a fresh render, so it shows the stored sort state and not something
  // the sort reply carried. Column 0 is the axis column TYP.
  const auto direction = [&] {
    const rapidjson::Document json = Parsed(Rendered());
    return std::string(json["columns"][0]["sortDirection"].GetString());
  };
  // An empty valueIndex stands for the column as a whole.
  const TRequestParameters sort{{"task", "sort"}, {"uid", Column("TYP")->UID().ToString()}, {"valueIndex", ""}};
  EXPECT_EQ(direction(), "hsdNone");
  EXPECT_EQ(Request(sort), "{}");
  EXPECT_TRUE(Updates.Contains(ruNavigation));
  const std::string first = direction();
  // Which direction comes first is left open. The test fixes that both clicks sort and that the
  // two directions differ.
  EXPECT_NE(first, "hsdNone");
  EXPECT_EQ(Request(sort), "{}");
  const std::string second = direction();
  EXPECT_NE(second, first);
  EXPECT_NE(second, "hsdNone");
}

TEST_F(NativeChartRender, SelectMakesASelectionFilter) {
  AddChart<TBarChartSettings>("TYP");
  Rendered();
  const std::string reply =
      Request({{"task", "select"}, {"uid", Column("TYP")->UID().ToString()}, {"valueIndices", R"(["1"])"}});
  const rapidjson::Document json = Parsed(reply);
  ASSERT_EQ(MemberNames(json), std::vector<std::string>{"selectionfilterid"});
  EXPECT_TRUE(Updates.Contains(ruNavigation));
  const std::vector<TControlRef>& filters = App.GetSelectionFilters(NoDependencyTracking);
  ASSERT_EQ(filters.size(), 1u);
  // The reply's id is the UID of the new filter, by which the client can refer to the selection
  // later.
  EXPECT_EQ(filters.front().UID.ToString(), json["selectionfilterid"].GetString());
  // The chart's own selection does not filter it: the chart shows that it holds the selection.
  EXPECT_TRUE(Parsed(Rendered())["hasSelection"].GetBool());
  // A selection starts over: the filters go before the attribute is looked up.
  EXPECT_EQ(Failure({{"task", "select"}, {"uid", TUID(0xBAD, 1).ToString()}, {"valueIndices", R"(["1"])"}}),
            "Object is nullptr");
  // The failed request above has removed the earlier selection without putting a new one in its
  // place.
  EXPECT_TRUE(App.GetSelectionFilters(NoDependencyTracking).empty());
  const TRequestParameters empty{{"task", "select"}, {"uid", Column("TYP")->UID().ToString()}, {"valueIndices", "[]"}};
  // An empty list ends in an assertion, unlike an unknown value index, which is reported as an
  // ordinary error.
  EXPECT_THAT(AssertionReport([&] { Request(empty); }), testing::HasSubstr("Empty selections are not allowed"));
}

// Value indexes come from the client: one that names no value of the attribute is refused before the
// attribute's values are read for it; a selection has cleared the end user's filters by then.
TEST_F(NativeChartRender, ValueIndexesThatNameNoValueAreRefused) {
  AddChart<TBarChartSettings>("TYP");
  Rendered();
  // Valid indexes run from 0 to count - 1, so the count itself is the first one past the end.
  const std::string count = std::to_string(UniqueValueCount("TYP"));
  const std::string attribute = Column("TYP")->UID().ToString();
  // Makes a selection before a request that is to be refused. Without it, the empty filter list
  // found afterwards would prove nothing.
  const auto selectFirst = [&] {
    Request({{"task", "select"}, {"uid", attribute}, {"valueIndices", R"(["0"])"}});
    ASSERT_EQ(App.GetSelectionFilters(NoDependencyTracking).size(), 1u);
  };
  const struct {
    const char* name;
    std::string index;
    std::string selectError;
  } rows[] = {
      {"NotFound", "-5", "Invalid value index: -5"},
      {"TheCount", count, "Invalid value index: " + count},
      {"Largest", std::to_string(std::numeric_limits<int64_t>::max()), ""},
  };
  for (const auto& row : rows) {
    // An empty selectError leaves out the request; the largest index is then tested through
    // CheckClientValueIndex alone.
    if (!row.selectError.empty()) {
      selectFirst();
      EXPECT_EQ(Failure({{"task", "select"}, {"uid", attribute}, {"valueIndices", "[\"" + row.index + "\"]"}}),
                row.selectError)
          << row.name;
      EXPECT_TRUE(App.GetSelectionFilters(NoDependencyTracking).empty()) << row.name;
    }
    EXPECT_EQ(ErrorText<lu::exception>([&] { CheckClientValueIndex(*Column("TYP"), std::stoll(row.index)); }),
              "Invalid value index: " + row.index)
        << row.name;
  }
  // Some negative indexes are accepted, among them -1 and -4, so the check cannot be narrowed to 0
  // up to count - 1. The refused -5 lies just below -4.
  for (const int64_t valid : {int64_t{0}, int64_t{-1}, int64_t{-4}, int64_t{RestValueIndex}})
    EXPECT_EQ(ErrorText<lu::exception>([&] { CheckClientValueIndex(*Column("TYP"), valid); }), "(no exception)") << valid;
}

// A click on a cell of a column with a drill-down selector: the selector shows the drill-down
// attribute instead, and the clicked value filters the chart.
TEST_F(NativeChartRender, DrilldownSwitchesTheSelectorAndFiltersTheValue) {
  AddChart<TBarChartSettings>("TYP");
  auto* type = static_cast<TAttribute*>(Column("TYP"));
  // Sends a drill-down on TYP to VAL. The selector built below offers both attributes and starts
  // with TYP, so the switch shows in its selected attributes.
  type->FDrilldownAttribute = {Column("VAL")->UID(), "VAL"};
  auto owned = std::make_unique<TControlSelector>(T1);
  owned->SetUID(TUID(0x5E1, 0xEC7));
  owned->SetName("Measure");
  owned->FDisplayName = "Measure";
  owned->FAvailableAttributes = {{{type->UID(), ""}, ""}, {{Column("VAL")->UID(), ""}, ""}};
  auto* selector = static_cast<TControlSelector*>(T1->AddAttribute(std::move(owned), false, false));
  DataSet.AddToAttributeUIDCache(selector);
  selector->SetSelectedAttributes({type->UID()});
  Rendered();
  type->EnsureInitialized();
  // The index of "num" is looked up after the column is initialised instead of being written as a
  // number, so the test does not rely on the order of the values.
  const int32_t num = type->ValueIndexOfString("num", StandardFormatSettings);
  const TRequestParameters drill{{"task", "drilldown"},
                                 {"uid", type->UID().ToString()},
                                 {"selector", selector->UID().ToString()},
                                 {"valueIndex", std::to_string(num)}};

  // Refused indexes change nothing: not the selector, not the filters, no event.
  const std::vector<TUID> before = selector->GetSelectedAttributeUIDsFor(*selector);
  for (const std::string& index :
       {std::string("-5"), std::to_string(UniqueValueCount("TYP")), std::string("9223372036854775807")}) {
    // Works on a copy, so that the valid request stays unchanged for the calls further down.
    TRequestParameters bad = drill;
    bad["valueIndex"] = index;
    EXPECT_EQ(Failure(bad), "Invalid value index: " + index);
    EXPECT_EQ(selector->GetSelectedAttributeUIDsFor(*selector), before) << index;
    EXPECT_TRUE(App.UserFilters.empty()) << index;
  }
  // VAL exists and is found by its UID, but it is no selector, so the request fails at the cast
  // and not at the lookup.
  EXPECT_EQ(Failure([&] {
              TRequestParameters other = drill;
              other["selector"] = Column("VAL")->UID().ToString();
              return other;
            }()),
            "Cast failed");

  // The drill-down writes a telemetry event, and that needs a started measurement; the request is
  // stopped before the events are read.
  Telemetry.SetSessionId("session");
  Telemetry.Start();
  EXPECT_EQ(Request(drill), "{}");
  Telemetry.StopRequest(lu_test::NoTelemetryApplication(), "");
  EXPECT_TRUE(Updates.Contains(ruNavigation));
  EXPECT_THAT(selector->GetSelectedAttributeUIDsFor(*selector), testing::Contains(Column("VAL")->UID()));
  EXPECT_THAT(selector->GetSelectedAttributeUIDsFor(*selector), testing::Not(testing::Contains(type->UID())));
  ASSERT_EQ(App.UserFilters.size(), 1u);
  auto* filter = dynamic_cast<TTableItemControl*>(DataSet.GetAttributeByUIDNoCreate(App.UserFilters.front().UID));
  ASSERT_NE(filter, nullptr);
  // The filter holds the clicked value of TYP, not a value of VAL, which the selector now shows.
  EXPECT_EQ(filter->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
            std::vector<std::string>{"num"});
  const std::string events = Telemetry.InMemoryEventsJSON();
  EXPECT_THAT(events, testing::HasSubstr("Drilldown.Click"));
  EXPECT_THAT(events, testing::HasSubstr(R"("FromAttributeUID":")" + type->UID().ToString() + "\""));
  EXPECT_THAT(events, testing::HasSubstr(R"("ToAttributeUID":")" + Column("VAL")->UID().ToString() + "\""));

  // A drill-down without a started event is a broken invariant, found after the selector changed.
  selector->SetSelectedAttributes({type->UID()});
  EXPECT_THAT(AssertionReport([&] { Render()->HandleRequest(drill, Updates, nullptr); }),
              testing::HasSubstr("Assertion failed: FActiveTelemetryInformation.has_value().\n\nTelemetry must have started"));
  EXPECT_THAT(selector->GetSelectedAttributeUIDsFor(*selector), testing::Contains(Column("VAL")->UID()));

  // Nothing is rolled back: a chart on no dashboard fails after the selector changed.
  selector->SetSelectedAttributes({type->UID()});
  Chart->SetOwner(nullptr);
  // Started again because StopRequest ended the first measurement. Otherwise the request would
  // fail on telemetry before it reached the missing dashboard.
  Telemetry.Start();
  EXPECT_EQ(Failure(drill), "Object is nullptr");
  EXPECT_THAT(selector->GetSelectedAttributeUIDsFor(*selector), testing::Contains(Column("VAL")->UID()));
  // Puts the chart back on its board, so that the test leaves the ownership as it found it.
  Chart->SetOwner(Board);
}

}  // namespace
}  // namespace DudizezAzevoz
