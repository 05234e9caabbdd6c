// The web client's chart: the view information and its first nodes after a render, the portions of
// nodes the client asks for, and its selections and node tasks.

#include "rendering/URenderViewWeb.h"

#include "UStreams.h"
#include "actions/UActionStep.h"
#include "actions/UActionStepViews.h"
#include "actions/UTableItemAction.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "fixtures/service/MemoryTelemetry.h"
#include "fixtures/service/ServiceTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "lu/assert_cast.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "service/UTelemetry.h"
#include "tables/URecordSelection.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::ElementsAreArray;

// The parsed reply; a text that is no JSON fails the test that reads it.
rapidjson::Document Parsed(const std::string& json) {
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  EXPECT_FALSE(document.HasParseError()) << json;
  return document;
}

std::string Text(const rapidjson::Value& value) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  value.Accept(writer);
  return buffer.GetString();
}

// The JSON text at the path of member names; "<missing>" when there is none.
std::string Member(const std::string& json, std::initializer_list<const char*> path) {
  const rapidjson::Document document = Parsed(json);
  if (document.HasParseError()) return "<not JSON>";
  const rapidjson::Value* at = &document;
  for (const char* name : path) {
    if (!at->IsObject() || !at->HasMember(name)) return "<missing>";
    at = &(*at)[name];
  }
  return Text(*at);
}

std::vector<std::string> MemberNames(const std::string& json) {
  const rapidjson::Document document = Parsed(json);
  std::vector<std::string> names;
  if (document.IsObject())
    for (const auto& member : document.GetObject()) names.emplace_back(member.name.GetString());
  return names;
}

// (level, node) of every entry of a new-nodes answer, in order.
std::vector<std::pair<int, int>> EntriesOf(const std::string& answer) {
  const rapidjson::Document document = Parsed(answer);
  std::vector<std::pair<int, int>> entries;
  if (!document.IsObject() || !document.HasMember("newnodes")) return entries;
  for (const rapidjson::Value& entry : document["newnodes"].GetArray())
    entries.emplace_back(entry[1].GetInt(), entry[0].GetInt());
  return entries;
}

// A click at the centre of node index of the level, as the client sends it.
std::string ClickOn(const TRenderViewWeb* web, int32_t level, int32_t index) {
  const TFloatRect rect = web->Tree->TreeLevels[static_cast<size_t>(level)]->NodeRect(index);
  const std::string x = std::to_string((rect.Left + rect.Right) / 2);
  const std::string y = std::to_string((rect.Top + rect.Bottom) / 2);
  return x + "," + y + "," + x + "," + y;
}

class RenderViewWebTest : public lu_test::WebItemsFixture {
 protected:
  TRenderViewWeb& Web(TDashboardItemView* item) {
    TModelRoles context = &App;
    auto* web = lu::assert_cast<TRenderViewWeb>(CreateRenderDashboardItem(context.Reader, item));
    web->ViewportWidth = 800;
    web->ViewportHeight = 600;
    return *web;
  }
  static std::string RenderText(TRenderViewWeb& web) {
    TJSONObject reply;
    web.Render(reply, nullptr);
    return reply.GetJSON();
  }
  static std::string Json(TJSONObject object) { return object.GetJSON(); }
  // A chart by TYP and VAL, rendered once.
  TRenderViewWeb& Rendered(const std::vector<std::string>& columns = {"TYP", "VAL"}) {
    TRenderViewWeb& web = Web(AddView("Chart", columns));
    RenderText(web);
    return web;
  }
  std::string Uuid(const TRenderViewWeb& web) const { return std::to_string(web.NodesUuid); }

  lu_test::SeededUIDs Seeded;
};

TEST_F(RenderViewWebTest, AChangedRenderSendsTheViewAndItsFirstNodesAnUnchangedOneNoChange) {
  TRenderViewWeb& web = Web(AddView("Chart", {"TYP", "VAL"}));
  const std::string first = RenderText(web);
  EXPECT_THAT(MemberNames(first), ElementsAre("nativeparams", "viewinfo", "nodeinfo"));
  EXPECT_EQ(Member(first, {"viewinfo", "viewstatetag"}), "1");
  EXPECT_EQ(Member(first, {"nodeinfo", "resetcache"}), "true");
  EXPECT_EQ(Member(first, {"nodeinfo", "uuid"}), "1");

  const std::string second = RenderText(web);
  EXPECT_THAT(MemberNames(second), ElementsAre("nativeparams", "viewinfo"));
  EXPECT_EQ(Member(second, {"viewinfo"}), R"({"nochange":true})");
  EXPECT_EQ(web.ViewStateTag, 1);

  // A change of the view draws it again under the next tag.
  web.OrigView->GetLevel(1)->DivideMethod = divStrip;
  EXPECT_EQ(Member(RenderText(web), {"viewinfo", "viewstatetag"}), "2");
}

TEST_F(RenderViewWebTest, AnUnsizedViewportSendsOnlyTheNativeParameters) {
  TRenderViewWeb& web = Web(AddView("Chart", {"TYP"}));
  web.ViewportWidth = 0;
  web.ViewportHeight = 0;
  EXPECT_THAT(MemberNames(RenderText(web)), ElementsAre("nativeparams"));
  EXPECT_EQ(web.ViewStateTag, 0);
}

// The view is rendered before the viewport is looked at: what the render needs is checked also while
// the client has not sized the item yet.
TEST_F(RenderViewWebTest, AnUnsizedViewportStillRendersTheView) {
  TRenderViewWeb& web = Web(AddView("Chart", {"TYP"}));
  web.ViewportWidth = 0;
  web.ViewportHeight = 0;
  web.FMultiDataSet = nullptr;
  EXPECT_THAT(lu_test::AssertionReport([&] { RenderText(web); }), testing::HasSubstr("Table is nil"));
}

TEST_F(RenderViewWebTest, TheViewInformationHasItsMembersInOrder) {
  TRenderViewWeb& web = Rendered();
  const std::string info = Json(web.ViewInfoJSON());
  EXPECT_THAT(MemberNames(info),
              ElementsAre("viewid", "viewstatetag", "datacount", "leveltransformations", "depth", "zoomdepth",
                          "actualWidth", "actualHeight", "ViewTruncated", "nodesselected", "nodeshidden", "overlay",
                          "ofvislabels", "selectionscales", "useselectionfilters", "showtiles", "maxSelectionDepth",
                          "currentSelectionDepth", "selectionColor", "selectionInnerColor"));
  EXPECT_EQ(Member(info, {"viewid"}), '"' + web.OrigView->UID().ToString() + '"');
  EXPECT_EQ(Member(info, {"datacount"}), "10");
  EXPECT_EQ(Member(info, {"leveltransformations"}),
            R"([{"method":1,"stacked":false},{"method":1,"stacked":false},{"method":1,"stacked":false},)"
            R"({"method":1,"stacked":false}])");
  EXPECT_EQ(Member(info, {"depth"}), "3");
  EXPECT_EQ(Member(info, {"zoomdepth"}), "0");
  EXPECT_EQ(Member(info, {"nodesselected"}), "false");
  EXPECT_EQ(Member(info, {"nodeshidden"}), "false");
  EXPECT_EQ(Member(info, {"useselectionfilters"}), "true");
  EXPECT_EQ(Member(info, {"currentSelectionDepth"}), "-1");
  // The application's selection colour, opaque blue, and the same with the alpha 0x32.
  EXPECT_EQ(Member(info, {"selectionColor"}), "[0,0,255,1]");
  EXPECT_EQ(Member(info, {"selectionInnerColor"}), "[0,0,255,0.196078431372549]");
}

TEST_F(RenderViewWebTest, SidesAreCappedAtTenMillion) {
  TRenderViewWeb& web = Rendered();
  const struct {
    const char* name;
    int32_t width, height;
    const char* actualWidth;
    const char* actualHeight;
    const char* truncated;
  } rows[] = {
      {"the viewport", 800, 600, "800", "600", "false"},
      {"exactly the cap", 10'000'000, 600, "10000000", "600", "false"},
      {"one wider", 10'000'001, 600, "10000000", "600", "true"},
      {"one higher", 800, 10'000'001, "800", "10000000", "true"},
  };
  for (const auto& row : rows) {
    web.LastChartWidth = row.width;
    web.LastChartHeight = row.height;
    const std::string info = Json(web.ViewInfoJSON());
    EXPECT_EQ(Member(info, {"actualWidth"}), row.actualWidth) << row.name;
    EXPECT_EQ(Member(info, {"actualHeight"}), row.actualHeight) << row.name;
    EXPECT_EQ(Member(info, {"ViewTruncated"}), row.truncated) << row.name;
  }
}

TEST_F(RenderViewWebTest, StackedLevelsAndTheLevelWarning) {
  TRenderViewWeb& web = Rendered();
  const struct {
    const char* name;
    const char* setting;
    const char* stacked;
  } rows[] = {
      {"the seven letters in another case, then more", "sTaCkEd bars", "true"},
      {"exactly the seven letters", "Stacked", "true"},
      {"five of them", "Stack", "false"},
      {"none", "", "false"},
  };
  for (const auto& row : rows) {
    web.WorkingView->GetLevel(1)->GUIUpdatesAttributeName = row.setting;
    EXPECT_EQ(Member(Json(web.ViewInfoJSON()), {"leveltransformations"}),
              std::string(R"([{"method":1,"stacked":false},{"method":1,"stacked":)") + row.stacked +
                  R"(},{"method":1,"stacked":false},{"method":1,"stacked":false}])")
        << row.name;
  }
  EXPECT_EQ(Member(Json(web.ViewInfoJSON()), {"levelWarningMessage"}), "<missing>");
  web.Tree->FSizeAttributeError = "The size attribute is missing.";
  EXPECT_EQ(Member(Json(web.ViewInfoJSON()), {"levelWarningMessage"}), R"("The size attribute is missing.")");
  web.Tree->FLevelErrors = "A level attribute is missing.";
  EXPECT_EQ(Member(Json(web.ViewInfoJSON()), {"levelWarningMessage"}), R"("A level attribute is missing.")");
}

TEST_F(RenderViewWebTest, SelectionDepths) {
  TRenderViewWeb& web = Rendered();
  web.OrigView->Settings.AllowSelections = false;
  EXPECT_EQ(web.MaxSelectionDepth(), -1);
  web.OrigView->Settings.AllowSelections = true;
  EXPECT_EQ(web.MaxSelectionDepth(), 0);
  web.Tree->TreeLevels[2]->GUIUpdatesAttributeName = "Stacked";
  EXPECT_EQ(web.MaxSelectionDepth(), 2);
  EXPECT_EQ(web.CurrentSelectionDepth(), -1);
  // A click on a value of the second grouping level makes a selection filter over its attribute.
  const TTreeLevel& values = *web.Tree->TreeLevels[2];
  const TFloatRect node = values.NodeRect(0);
  const std::string click = std::to_string(node.Left + 1) + "," + std::to_string(node.Top + 1) + "," +
                            std::to_string(node.Left + 1) + "," + std::to_string(node.Top + 1);
  EXPECT_THAT(Json(web.HandleSelect(click, "000", R"({"depth":"2"})")), testing::StartsWith(R"({"selectionfilterid":)"));
  EXPECT_EQ(web.CurrentSelectionDepth(), 2);
}

}  // namespace

// Three groups of 100 records each.
class RenderViewWebNodesTest : public RenderViewWebTest {
 protected:
  void SetUp() override {
    RenderViewWebTest::SetUp();
    std::vector<std::string> groups;
    for (int32_t r = 0; r < 300; ++r) groups.push_back(std::string(1, static_cast<char>('a' + r / 100)));
    Big = AddKivTable("Big", {{"G", adtString, groups}});
    DataSet.AddToAttributeUIDCache(AttributeOf(Big, "G"));
    auto* item = AddItem(std::make_unique<TDashboardItemView>(Board, "Groups", dtCenterPane));
    TView& view = *item->FView;
    view.Settings.TableName.UID = Big->UID();
    for (int32_t i = 1; i <= 2; ++i) view.InsertLevel(std::make_unique<TViewLevel>(&view), i);
    const TTableItem* g = AttributeOf(Big, "G");
    view.GetLevel(1)->InternalAttribute = view.GetLevel(1)->GUIAttribute = {{g->UID(), g->Name()}};
    WebView = &Web(item);
    First = RenderText(*WebView);
  }
  std::string Nodes(int32_t level, int32_t index) {
    return Json(WebView->NewNodesAtNode(level, index, Uuid(*WebView)));
  }
  // Every entry the root's portions bring, from one with that counter until one brings none.
  std::vector<std::pair<int, int>> Walk(const std::string& uuid) {
    std::vector<std::pair<int, int>> all = EntriesOf(Json(WebView->NewNodesAtNode(0, 0, uuid)));
    for (;;) {
      const std::vector<std::pair<int, int>> next = EntriesOf(Nodes(0, 0));
      if (next.empty()) return all;
      all.insert(all.end(), next.begin(), next.end());
    }
  }

  TTable* Big = nullptr;
  TRenderViewWeb* WebView = nullptr;
  std::string First;
};

TEST_F(RenderViewWebNodesTest, TheFirstNodesAreTheRootAndItsChildren) {
  EXPECT_THAT(EntriesOf(Member(First, {"nodeinfo"})), ElementsAre(std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1},
                                                                  std::pair{1, 2}));
  // The root: no parent, three children, no record of its own, and its inner rectangle.
  const rapidjson::Document document = Parsed(Member(First, {"nodeinfo", "newnodes"}));
  const rapidjson::Value& root = document[0];
  EXPECT_EQ(root.Size(), 9u);
  EXPECT_EQ(Text(root[2]), "false");
  EXPECT_EQ(root[3].GetInt(), -1);
  EXPECT_EQ(root[4].GetInt(), 3);
  EXPECT_EQ(Text(root[5]), "[0,0,800,600]");
  EXPECT_EQ(root[7].GetInt(), -1);
}

TEST_F(RenderViewWebNodesTest, ABudgetOfOneHundredEntriesDepthFirst) {
  const std::string answer = Nodes(0, 0);
  EXPECT_EQ(Member(answer, {"resetcache"}), "false");
  EXPECT_EQ(Member(answer, {"uuid"}), "1");
  const std::vector<std::pair<int, int>> entries = EntriesOf(answer);
  ASSERT_EQ(entries.size(), 100u);
  // The sent root and groups are passed over; the first group's records follow in order.
  for (size_t k = 0; k < entries.size(); ++k) EXPECT_EQ(entries[k].first, 2) << k;
  std::vector<int> records;
  for (const auto& [level, node] : EntriesOf(answer)) records.push_back(node);
  EXPECT_EQ(records.front(), 0);
  EXPECT_EQ(records.back(), 99);
  // The next portion goes on with the second group; sent nodes are never sent twice.
  const std::vector<std::pair<int, int>> next = EntriesOf(Nodes(0, 0));
  ASSERT_EQ(next.size(), 100u);
  EXPECT_EQ(next.front(), (std::pair{2, 100}));
  EXPECT_EQ(EntriesOf(Nodes(1, 0)).size(), 0u);
  EXPECT_EQ(EntriesOf(Nodes(0, 0)).size(), 100u);
  EXPECT_EQ(EntriesOf(Nodes(0, 0)).size(), 0u);
}

// Answers step over the subtrees they sent whole; a new cache (and a new layout) sends them again,
// portion by portion as the first time.
TEST_F(RenderViewWebNodesTest, ANewCacheSendsTheSubtreesSentWholeAgain) {
  const std::vector<std::pair<int, int>> first = Walk("");
  ASSERT_EQ(first.size(), 304u);
  EXPECT_EQ(Walk(""), first);
  WebView->LayoutChanged = true;
  EXPECT_EQ(Walk(Uuid(*WebView)), first);
  // Within one cache, a group asked for again adds nothing, and so does the root.
  EXPECT_EQ(EntriesOf(Nodes(1, 1)).size(), 0u);
  EXPECT_EQ(EntriesOf(Nodes(0, 0)).size(), 0u);
}

// A stored state loaded back brings its own tree and counters, and these may repeat those of a
// cache sent since: a new cache after it still gets every node, portion by portion.
TEST_F(RenderViewWebNodesTest, AStoredStateLoadedBackSendsEveryNodeToANewCache) {
  TStringStream out;
  WebView->tofromAttrCache(lu_test::CurrentSave(), &out);
  const std::string saved = out.Data();
  const std::vector<std::pair<int, int>> first = Walk("");
  ASSERT_EQ(first.size(), 304u);
  TStringStream in(saved);
  WebView->tofromAttrCache(lu_test::CurrentLoad(), &in);
  const std::vector<std::pair<int, int>> again = Walk("");
  EXPECT_EQ(again.size(), first.size());
  EXPECT_EQ(again, first);
}

TEST_F(RenderViewWebNodesTest, AncestorsComeFirst) {
  // A fresh cache: nothing is sent yet.
  const std::string reset = Json(WebView->NewNodesAtNode(2, 150, ""));
  EXPECT_EQ(Member(reset, {"resetcache"}), "true");
  EXPECT_EQ(Member(reset, {"uuid"}), "2");
  EXPECT_THAT(EntriesOf(reset), ElementsAre(std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 150}));
}

TEST_F(RenderViewWebNodesTest, ThePathUnderTheMouseHasFiftyEntriesPerNode) {
  const std::string reset = Json(WebView->NewNodesAtNode(-1, 0, ""));
  EXPECT_EQ(EntriesOf(reset).size(), 0u);
  const TFloatRect second = WebView->Tree->TreeLevels[1]->NodeRect(1);
  const std::vector<std::pair<int, int>> path =
      EntriesOf(Json(WebView->NewNodesAtPosition(second.Left + 1, second.Top + 1, Uuid(*WebView))));
  // The root with the first group and 48 of its records; the second group with 49 of its records;
  // then the record under the point, unless it was among those 49.
  const TTreeMapNode under = WebView->Tree->TreeLevels[1]->ChildAtPoint(1, second.Left + 1, second.Top + 1);
  ASSERT_EQ(under.TreeLevel, WebView->Tree->TreeLevels[2].get());
  EXPECT_THAT(path, testing::Contains(std::pair{2, under.Index}));
  ASSERT_GE(path.size(), 100u);
  EXPECT_LE(path.size(), 101u);
  EXPECT_EQ(path[0], (std::pair{0, 0}));
  EXPECT_EQ(path[1], (std::pair{1, 0}));
  EXPECT_EQ(path[50], (std::pair{1, 1}));
  for (size_t k = 51; k < path.size(); ++k) EXPECT_EQ(path[k].first, 2) << k;
  // (-1, 5) is no position: the root and its children.
  EXPECT_THAT(EntriesOf(Json(WebView->NewNodesAtPosition(-1, 5, ""))),
              ElementsAre(std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}, std::pair{1, 2}));
}

TEST_F(RenderViewWebNodesTest, TheCounterTellsAStaleCacheAndANewLayout) {
  EXPECT_EQ(Json(WebView->NewNodesAtNode(0, 0, "0")), R"({"invalid":true})");
  EXPECT_EQ(WebView->NodesUuid, 1);
  EXPECT_THROW(WebView->NewNodesAtNode(0, 0, "one"), std::exception);
  // A render that laid the tree out again makes the next request start a new cache.
  WebView->LayoutChanged = true;
  const std::string answer = Nodes(1, 2);
  EXPECT_EQ(Member(answer, {"resetcache"}), "true");
  EXPECT_EQ(Member(answer, {"uuid"}), "2");
  EXPECT_EQ(EntriesOf(answer).front(), (std::pair{0, 0}));
  EXPECT_FALSE(WebView->LayoutChanged);
  // Levels and nodes outside the tree add nothing.
  for (const auto& [level, node] : {std::pair{3, 0}, std::pair{-1, 0}, std::pair{1, 3}, std::pair{1, -1}})
    EXPECT_EQ(Member(Nodes(level, node), {"newnodes"}), "[]") << level << "/" << node;
}

TEST(RenderViewWebInitialize, OutsideAnApplicationIsABrokenInvariant) {
  const lu_test::SeededUIDs seeded;
  struct TExposed : TRenderViewWeb {
    using TRenderViewWeb::TRenderViewWeb;
    void Compute() { InitializeImpl(); }
  };
  TDashboardItemView item(nullptr);
  TExposed web(item, nullptr);
  EXPECT_THAT(lu_test::AssertionLine([&] { web.Compute(); }),
              testing::HasSubstr("Assertion failed: Table() && Table()->Application()"));
}

TEST_F(RenderViewWebTest, AViewInformationWithoutItsRootNodeIsABrokenInvariant) {
  TRenderViewWeb& web = Rendered();
  web.FRootNode = NullNode;
  EXPECT_THAT(lu_test::AssertionReport([&] { web.ViewInfoJSON(); }),
              testing::HasSubstr("Assertion failed: t.\n\nNo rootnode."));
}

TEST(RenderViewWebRectangles, AreCeilingsWithWidthAndHeight) {
  EXPECT_EQ(TRenderViewWeb::RectToJSON({0.5f, 1.0f, 10.2f, 4.0f}).GetJSON(), "[1,1,10,3]");
  EXPECT_EQ(TRenderViewWeb::RectToJSON({-1.5f, -0.5f, 0.0f, 0.0f}).GetJSON(), "[-1,0,1,0]");
}

// The chart by TYP and VAL with its bars' rectangles; clicks are points in them.
class RenderViewWebSelectTest : public RenderViewWebTest {
 protected:
  void SetUp() override {
    RenderViewWebTest::SetUp();
    WebView = &Rendered();
    // The record sets as an opened table has them: one bit per record.
    T1->FSelectedRecords.ResetToTable();
    T1->FHiddenRecords.ResetToTable();
  }
  // A rubber band over the whole node.
  std::string BandOver(int32_t level, int32_t index) const {
    const TFloatRect rect = WebView->Tree->TreeLevels[static_cast<size_t>(level)]->NodeRect(index);
    return std::to_string(rect.Left) + "," + std::to_string(rect.Top) + "," + std::to_string(rect.Right) + "," +
           std::to_string(rect.Bottom);
  }
  std::string ClickOn(int32_t level, int32_t index) const { return ::ClickOn(WebView, level, index); }
  // The index of the node of the level whose value text is the text.
  int32_t NodeOf(int32_t level, const std::string& text) const {
    const TTreeLevel& at = *WebView->Tree->TreeLevels[static_cast<size_t>(level)];
    for (int32_t i = 0; i < at.LevelNodesCount; ++i)
      if (at.DivisionAttribute->ValueToString(at.NValueIndex[static_cast<uint64_t>(i)], StandardFormatSettings) ==
          text)
        return i;
    ADD_FAILURE() << "no node " << text;
    return 0;
  }
  // The selected values of every selection filter, "attribute=value,...".
  std::vector<std::string> SelectionFilters() {
    std::vector<std::string> filters;
    for (const TControlRef& ref : App.GetSelectionFilters(NoDependencyTracking)) {
      TTableItemControl* control = DataSet.GetAttributeByUIDNoCreate(ref.UID)->AsControl();
      TTableItem* attribute = control->GetFilterAttribute(NoDependencyTracking);
      std::string text = attribute->Name() + "=";
      for (int32_t v = 0; v < attribute->UniqueValueCount(); ++v)
        if (control->GetSelectedValueIndexes(NoDependencyTracking)->IsValueIndexSelected(v))
          text += attribute->ValueToString(v, StandardFormatSettings) + ",";
      filters.push_back(text);
    }
    return filters;
  }
  void WithoutSelectionFilters() { WebView->OrigView->Settings.AllowUserFilters = false; }

  TRenderViewWeb* WebView = nullptr;
};

TEST_F(RenderViewWebSelectTest, BadRequestsAreRefusedBeforeAnythingChanges) {
  T1->FSelectedRecords.ResetToTable();
  T1->FSelectedRecords.Select(3);
  const std::string click = ClickOn(1, 0);
  const struct {
    const char* name;
    std::string doSelect;
    const char* shift;
    const char* extra;
    const char* message;
  } rows[] = {
      {"a shift of one character", click, "1", R"({"depth":"1"})", "Invalid request: shift"},
      {"a shift of four", click, "0000", R"({"depth":"1"})", "Invalid request: shift"},
      {"three numbers", "1,2,3", "000", R"({"depth":"1"})", "Invalid request: select"},
      {"five numbers", "1,2,3,4,5", "000", R"({"depth":"1"})", "Invalid request: select"},
      {"a depth of the level count", click, "000", R"({"depth":"4"})", "Not a valid selection depth"},
      {"a negative depth", click, "000", R"({"depth":"-1"})", "Not a valid selection depth"},
      {"a scale selection without a valid depth", click, "100", R"({"OnScale":"TRUE","depth":"9"})",
       "Not a valid selection depth"},
  };
  for (const auto& row : rows) {
    try {
      WebView->HandleSelect(row.doSelect, row.shift, row.extra);
      ADD_FAILURE() << row.name << ": no error";
    } catch (const lu::exception& e) {
      EXPECT_STREQ(e.what(), row.message) << row.name;
    }
    EXPECT_EQ(T1->FSelectedRecords.SelectedCount(), 1) << row.name;
    EXPECT_TRUE(SelectionFilters().empty()) << row.name;
  }
  // Four parts of which one is empty pass the count and fail on the number.
  EXPECT_THROW(WebView->HandleSelect("1,,3,4", "000", ""), std::exception);
  EXPECT_THROW(WebView->HandleSelect(click, "000", R"({"depth":"one"})"), std::exception);
  EXPECT_EQ(T1->FSelectedRecords.SelectedCount(), 1);
  // Coordinates far beyond any chart select no value.
  EXPECT_EQ(Json(WebView->HandleSelect("1e300,-1e300,1e300,1e300", "000", R"({"depth":"1"})")).substr(0, 21),
            R"({"selectionfilterid":)");
  EXPECT_TRUE(SelectionFilters().empty());
}

// With ctrl the end user starts over: the user filters are cleared before the depth is checked.
TEST_F(RenderViewWebSelectTest, ACtrlSelectionClearsTheUserFiltersBeforeTheDepthIsChecked) {
  WebView->HandleSelect(ClickOn(1, NodeOf(1, "num")), "000", R"({"depth":"1"})");
  ASSERT_THAT(SelectionFilters(), ElementsAre("TYP=num,"));
  try {
    WebView->HandleSelect(ClickOn(1, 0), "010", R"({"depth":"4"})");
    ADD_FAILURE() << "no error";
  } catch (const lu::exception& e) {
    EXPECT_STREQ(e.what(), "Not a valid selection depth");
  }
  EXPECT_TRUE(SelectionFilters().empty());
}

TEST_F(RenderViewWebSelectTest, AClickSelectsAValueAndASecondClickDeselectsIt) {
  T1->FSelectedRecords.ResetToTable();
  T1->FSelectedRecords.Select(3);
  const std::string num = ClickOn(1, NodeOf(1, "num"));
  const std::string first = Json(WebView->HandleSelect(num, "000", R"({"depth":"1"})"));
  EXPECT_THAT(SelectionFilters(), ElementsAre("TYP=num,"));
  // Selection filters replace record selections in every table.
  EXPECT_EQ(T1->FSelectedRecords.SelectedCount(), 0);
  // A click on another value adds it.
  const std::string chr = ClickOn(1, NodeOf(1, "char"));
  EXPECT_EQ(Json(WebView->HandleSelect(chr, "000", R"({"depth":"1"})")), first);
  EXPECT_THAT(SelectionFilters(), ElementsAre("TYP=char,num,"));
  // Clicking a selected value deselects it; the last one going removes the filter, whose UID is
  // still answered.
  WebView->HandleSelect(num, "000", R"({"depth":"1"})");
  EXPECT_THAT(SelectionFilters(), ElementsAre("TYP=char,"));
  EXPECT_EQ(Json(WebView->HandleSelect(chr, "000", R"({"depth":"1"})")), first);
  EXPECT_TRUE(SelectionFilters().empty());
  // A click outside every node selects nothing and makes no filter.
  EXPECT_EQ(Json(WebView->HandleSelect("5000,5000,5000,5000", "000", R"({"depth":"1"})")), first);
  EXPECT_TRUE(SelectionFilters().empty());
  // Without a depth nothing is selected.
  EXPECT_EQ(Json(WebView->HandleSelect(num, "000", "")), "{}");
}

TEST_F(RenderViewWebSelectTest, WithoutSelectionFiltersTheRecordsAreSelected) {
  WithoutSelectionFilters();
  TRecordSelection& records = T1->FSelectedRecords;
  const std::string num = BandOver(1, NodeOf(1, "num"));
  const std::string chr = BandOver(1, NodeOf(1, "char"));
  const std::string point = ClickOn(1, NodeOf(1, "num"));
  const struct {
    const char* name;
    std::string doSelect;
    const char* shift;
    int32_t selected;
  } rows[] = {
      {"a band over the six", num, "000", 6},
      {"a plain band clears first", chr, "000", 3},
      {"shift adds", num, "100", 9},
      // The deepest node under the point: one record.
      {"control on a point toggles the record under it off", point, "010", 8},
      {"and on again", point, "010", 9},
      {"a plain click outside clears", "5000,5000,5000,5000", "000", 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(Json(WebView->HandleSelect(row.doSelect, row.shift, "")), "{}") << row.name;
    EXPECT_EQ(records.SelectedCount(), row.selected) << row.name;
    EXPECT_TRUE(SelectionFilters().empty()) << row.name;
  }
}

TEST_F(RenderViewWebSelectTest, NodeTasks) {
  WithoutSelectionFilters();
  EXPECT_THROW(
      {
        try {
          WebView->HandleNodeTask("Hide");
        } catch (const lu::exception& e) {
          EXPECT_STREQ(e.what(), "Task unknown Hide");
          throw;
        }
      },
      lu::exception);
  WebView->HandleNodeTask("selectall");
  EXPECT_EQ(T1->FSelectedRecords.SelectedCount(), 10);
  WebView->HandleSelect(BandOver(1, NodeOf(1, "char")), "000", "");
  WebView->HandleNodeTask("hide");
  EXPECT_EQ(T1->FHiddenRecords.SelectedCount(), 3);
  EXPECT_EQ(T1->FSelectedRecords.SelectedCount(), 0);
  WebView->HandleNodeTask("showall");
  EXPECT_EQ(T1->FHiddenRecords.SelectedCount(), 0);
  WebView->HandleSelect(BandOver(1, NodeOf(1, "num")), "000", "");
  WebView->HandleNodeTask("showonly");
  EXPECT_EQ(T1->FHiddenRecords.SelectedCount(), 4);
  WebView->HandleNodeTask("showall");

  // "deselect" drops the user filters and keeps the records selected.
  WebView->OrigView->Settings.AllowUserFilters = true;
  WebView->HandleSelect(ClickOn(1, NodeOf(1, "num")), "000", R"({"depth":"1"})");
  ASSERT_FALSE(SelectionFilters().empty());
  T1->FSelectedRecords.Select(0);
  WebView->HandleNodeTask("deselect");
  EXPECT_TRUE(SelectionFilters().empty());
  EXPECT_EQ(T1->FSelectedRecords.SelectedCount(), 1);
}

TEST_F(RenderViewWebTest, TheNodeInformationHasTheMouseOverLabelsAndHintsByOverlayPosition) {
  TDashboardItemView* item = AddView("Chart", {"TYP"});
  TViewLevel& bars = *item->FView->GetLevel(1);
  auto* label = static_cast<TOverlayLabel*>(bars.AddOverlay(std::make_unique<TOverlayLabel>(&bars)));
  label->Expression.Text() = "'Tip'";
  label->Visibility = vbMouse;
  auto* hint = static_cast<TOverlayHint*>(bars.AddOverlay(std::make_unique<TOverlayHint>(&bars)));
  hint->Expression.Text() = "1 + 1";
  // Shown only where its visibility expression holds: nowhere.
  auto* hidden = static_cast<TOverlayHint*>(bars.AddOverlay(std::make_unique<TOverlayHint>(&bars)));
  hidden->Expression.Text() = "3";
  hidden->VisibilityExpression.Text() = "0";
  TRenderViewWeb& web = Web(item);
  const rapidjson::Document entries = Parsed(Member(RenderText(web), {"nodeinfo", "newnodes"}));
  ASSERT_EQ(entries.Size(), 4u);
  // The root has no overlays; each bar has the label at position 0 and the hint at 1.
  EXPECT_EQ(Text(entries[0][6]), "{}");
  for (rapidjson::SizeType k = 1; k < 4; ++k) {
    const rapidjson::Value& info = entries[k][6];
    ASSERT_TRUE(info.IsObject()) << k;
    EXPECT_THAT(MemberNames(Text(info)), ElementsAre("0", "1")) << k;
    const rapidjson::Value& tip = info["0"];
    ASSERT_EQ(tip.Size(), 11u) << k;
    EXPECT_EQ(Text(tip[0]), R"(["Tip"])") << k;
    EXPECT_GT(tip[1].GetInt(), 0) << k;
    // The rectangle lies in the bar.
    const rapidjson::Value& bar = entries[k][5];
    EXPECT_GE(tip[2].GetInt(), bar[0].GetInt()) << k;
    EXPECT_LE(tip[4].GetInt(), bar[0].GetInt() + bar[2].GetInt() + 1) << k;
    EXPECT_EQ(Text(tip[6]), R"("")") << k;
    EXPECT_EQ(Text(tip[7]), R"("")") << k;
    EXPECT_EQ(tip[8].GetInt(), 1) << k;
    EXPECT_EQ(tip[9].GetInt(), entries[k][0].GetInt()) << k;
    EXPECT_EQ(tip[10].Size(), 4u) << k;
    EXPECT_EQ(Text(info["1"]), R"(["2"])") << k;
  }
}

TEST_F(RenderViewWebTest, TheCountersAreKeptWithTheAttributeCache) {
  TDashboardItemView* item = AddView("Chart", {"TYP", "VAL"});
  TRenderViewWeb& web = Web(item);
  RenderText(web);
  web.NodesUuid = 7;
  web.ViewStateTag = 12;
  TStringStream out;
  web.tofromAttrCache(lu_test::CurrentSave(), &out);
  const std::string saved = out.Data();
  auto* loaded =
      static_cast<TRenderViewWeb*>(T1->AddAttribute(std::make_unique<TRenderViewWeb>(*item, &App), false, false));
  TStringStream in(saved);
  loaded->tofromAttrCache(lu_test::CurrentLoad(), &in);
  EXPECT_EQ(loaded->NodesUuid, 7);
  EXPECT_EQ(loaded->ViewStateTag, 12);
  TStringStream again;
  loaded->tofromAttrCache(lu_test::CurrentSave(), &again);
  EXPECT_EQ(again.Data(), saved);
  T1->RemoveAttributeNoGhost(loaded->UID());
}

// A step that counts its runs, filed under the name it is given (a website's opening or another).
class TCountingStep : public TActionStep {
 public:
  TCountingStep(std::string name, int32_t& runs) : FName(std::move(name)), FRuns(runs) { FUID = TUID::CreateUnique(); }
  std::string RegisteredName() const override { return FName; }
  void Execute(const TActionAndScope&, TActionExecutionContext&) override {
    ++FRuns;
    FExecuted = true;
  }

 private:
  std::string FName;
  int32_t& FRuns;
};

// The bars by TYP carry a label that runs an action when clicked.
class RenderViewWebClickTest : public RenderViewWebTest {
 protected:
  void SetUp() override {
    RenderViewWebTest::SetUp();
    auto action = std::make_unique<TTableItemAction>(T1);
    action->SetName("Follow");
    action->FDisplayName = "Follow";
    Action = static_cast<TTableItemAction*>(T1->AddAttribute(std::move(action), false, false));
    DataSet.AddToAttributeUIDCache(Action);
    TDashboardItemView* item = AddView("Chart", {"TYP"});
    // Actions run on the table of the active item.
    App.NavInfo().SetActiveDashboardItem(item->UID());
    TViewLevel& bars = *item->FView->GetLevel(1);
    auto* label = static_cast<TOverlayLabel*>(bars.AddOverlay(std::make_unique<TOverlayLabel>(&bars)));
    label->Expression.Text() = "'Go'";
    label->OnClickActionList.UID = Action->UID();
    WebView = &Web(item);
    const rapidjson::Document entries = Parsed(Member(RenderText(*WebView), {"nodeinfo", "newnodes"}));
    // The first bar's label rectangle.
    const rapidjson::Value& go = entries[1][6]["0"];
    X = static_cast<float>(go[2].GetInt() + go[4].GetInt()) / 2;
    Y = static_cast<float>(go[3].GetInt() + go[5].GetInt()) / 2;
    Kind = go[7].GetString();
    TakeCollectedLogMessages();
  }
  std::string Click() { return Json(WebView->HandleClick(nullptr, X, Y, -1, -1)); }
  void AddStep(const std::string& name) { Action->AddActionStep(std::make_unique<TCountingStep>(name, Runs), -1); }

  TTableItemAction* Action = nullptr;
  TRenderViewWeb* WebView = nullptr;
  float X = 0, Y = 0;
  std::string Kind;
  int32_t Runs = 0;
};

TEST_F(RenderViewWebClickTest, AClickOnAnActionRunsItOnlyWithoutSelectionFilters) {
  AddStep("Counting");
  EXPECT_EQ(Kind, "action");
  EXPECT_EQ(Click(), "{}");
  EXPECT_EQ(Runs, 1);
  // Beside the label nothing runs, nor far outside the chart, nor from a node that does not exist.
  constexpr float far = std::numeric_limits<float>::max();
  EXPECT_EQ(Json(WebView->HandleClick(nullptr, 5000, 5000, -1, -1)), "{}");
  EXPECT_EQ(Json(WebView->HandleClick(nullptr, far, -far, 7, 99)), "{}");
  EXPECT_EQ(Runs, 1);
  // While a selection filter is active the click runs no action.
  WebView->HandleSelect(ClickOn(WebView, 1, 1), "000", R"({"depth":"1"})");
  ASSERT_FALSE(App.GetSelectionFilters(NoDependencyTracking).empty());
  EXPECT_EQ(Click(), "{}");
  EXPECT_EQ(Runs, 1);
}

TEST_F(RenderViewWebClickTest, AnActionThatIsGoneIsLogged) {
  // The rendered tree's own copy of the label.
  WebView->Tree->TreeLevels[1]->Overlays[0]->OnClickActionList.UID = TUID(0xBAD, 1);
  EXPECT_EQ(Click(), "{}");
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: Action not found."));
}

TEST_F(RenderViewWebClickTest, AnActionThatOpensAWebsiteAnswersItsAddressAndIsAudited) {
  AddStep("ActionOpenWebsite");
  const std::string info = Json(WebView->NodeInfoJSON(WebView->Tree->TreeLevels[1]->Node(0)));
  EXPECT_EQ(Text(Parsed(info)["0"][7]), R"("url")");
  // The audit log of an installation of its own.
  QTemporaryDir root;
  const std::string folder = root.path().toStdString() + "/";
  std::filesystem::create_directory(folder + "auditlogs");
  const lu_test::TScopedInstallLayout layout(lu_test::LayoutAt(folder + "bin/Lumora", folder));
  SetUpLogFiles(EncodeDateTime(2024, 1, 31, 13, 5, 9, 0));
  TCore core(atWebLive);
  core.UserSession.EndUserName = "Ann";
  EXPECT_EQ(Json(WebView->HandleClick(&core, X, Y, -1, -1)), R"({"ActionOpenWebsite":""})");
  EXPECT_EQ(Runs, 1);
  const std::string text = lu_test::ReadText(AuditLogFileName());
  const TStringMap audit = ParseJSONToFlatStringMap(text.substr(0, text.find('\n')));
  EXPECT_EQ(audit.at("entry.category"), "Exports");
  EXPECT_EQ(audit.at("entry.task"), "Open website");
  EXPECT_EQ(audit.at("entry.url"), "");
  EXPECT_EQ(audit.at("session.endUserName"), "Ann");
}

// An address that fails to evaluate is a warning in the log; the click still answers the website.
TEST_F(RenderViewWebClickTest, AWebsiteAddressThatFailsIsLoggedAsAWarning) {
  auto site = std::make_unique<TActionStepOpenWebsite>();
  site->SetExpressionText(0, "1 +");
  Action->AddActionStep(std::move(site), -1);
  EXPECT_EQ(Click(), R"({"ActionOpenWebsite":""})");
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains(testing::StartsWith("Warning: Errors in expression: ")));
}

// The click reports the action it runs to the telemetry of its request, before the action runs.
TEST_F(RenderViewWebClickTest, AClickOnAnActionIsReportedToTheTelemetry) {
  AddStep("Counting");
  const lu_test::TMemoryTelemetryContext context;
  TTelemetry telemetry(context);
  telemetry.SetSessionId("session");
  telemetry.Start();
  EXPECT_EQ(Json(WebView->HandleClick(nullptr, X, Y, -1, -1, &telemetry)), "{}");
  telemetry.StopRequest(lu_test::NoTelemetryApplication(), "");
  EXPECT_EQ(Runs, 1);
  const std::string events = telemetry.InMemoryEventsJSON();
  EXPECT_THAT(events, testing::HasSubstr(R"("name":"Action.Click")"));
  EXPECT_THAT(events, testing::HasSubstr(R"("ActionUID":")" + Action->UID().ToString() + "\""));
}

// A label whose action opens a web site hands the viewer the address for its node; an address that
// could run script is left out.
TEST_F(RenderViewWebClickTest, ALabelOfAWebsiteActionCarriesItsAddress) {
  const struct {
    const char* name;
    const char* expression;
    const char* address;
  } rows[] = {
      {"WebAddress", "'https://example.org/' + 'go'", R"("https://example.org/go")"},
      {"Script", "'javascript:alert(1)'", R"("")"},
  };
  for (const auto& row : rows) {
    while (!Action->ActionSteps().empty()) Action->RemoveActionStep(Action->ActionSteps().front()->FUID);
    auto site = std::make_unique<TActionStepOpenWebsite>();
    site->SetExpressionText(0, row.expression);
    Action->AddActionStep(std::move(site), -1);
    const rapidjson::Document info = Parsed(Json(WebView->NodeInfoJSON(WebView->Tree->TreeLevels[1]->Node(0))));
    EXPECT_EQ(Text(info["0"][6]), row.address) << row.name;
    EXPECT_EQ(Text(info["0"][7]), R"("url")") << row.name;
  }
}

// A rectangle with the action hands the viewer its bounds and, for an action that opens a web site, the
// address for its node: also an empty one, when the address could run script or is empty for the node.
TEST_F(RenderViewWebClickTest, ARectangleOfAWebsiteActionCarriesItsAddress) {
  TTreeLevel& bars = *WebView->Tree->TreeLevels[1];
  auto* rectangle = static_cast<TOverlayRectangle*>(bars.AddOverlay(std::make_unique<TOverlayRectangle>(&bars)));
  rectangle->OnClickActionList.UID = Action->UID();
  const std::string key = std::to_string(bars.Overlays.size() - 1);
  const struct {
    const char* name;
    const char* expression;
    size_t size;
    const char* address;
  } rows[] = {
      {"WebAddress", "'https://example.org/' + 'go'", 5, R"("https://example.org/go")"},
      {"Script", "'javascript:alert(1)'", 5, R"("")"},
      {"Empty", "''", 5, R"("")"},
      {"NoWebsite", nullptr, 4, ""},
  };
  for (const auto& row : rows) {
    while (!Action->ActionSteps().empty()) Action->RemoveActionStep(Action->ActionSteps().front()->FUID);
    if (row.expression) {
      auto site = std::make_unique<TActionStepOpenWebsite>();
      site->SetExpressionText(0, row.expression);
      Action->AddActionStep(std::move(site), -1);
    } else {
      AddStep("Counting");
    }
    const rapidjson::Document info = Parsed(Json(WebView->NodeInfoJSON(bars.Node(0))));
    ASSERT_TRUE(info.HasMember(key.c_str())) << row.name;
    const rapidjson::Value& bounds = info[key.c_str()];
    ASSERT_EQ(bounds.Size(), row.size) << row.name << " " << Text(info);
    if (row.size == 5) {
      EXPECT_EQ(Text(bounds[4]), row.address) << row.name;
    }
  }
}

TEST_F(RenderViewWebTest, AScaleOfOneValueGivesNoRangeButTheNodesAreSelected) {
  TRenderViewWeb& web = Rendered({"Same"});
  TTreeLevel& level = *web.Tree->TreeLevels[1];
  level.DivideMethod = divScatterplot;
  auto* scale = static_cast<TOverlayScale*>(level.AddOverlay(std::make_unique<TOverlayScale>(&level)));
  level.AxisScaleOverlays = {scale, scale};
  // One placement over the whole chart whose values all map to the one value: no pixel per value.
  const TSingleRect axis{0, 590, 800, 600};
  scale->FIndex.QueryNear(axis, 0, 0, {0, 0, 800, 600}, 0, 1);
  ASSERT_FALSE(level.ScaleMapping(*scale, scale->FIndex.Entries().front()).Anchor.IsNull());
  const std::string answer = Json(web.HandleSelect("10,10,790,595", "000", R"({"OnScale":"1","depth":"1"})"));
  EXPECT_THAT(answer, testing::StartsWith(R"({"selectionfilterid":)"));
  // The one filter is the value filter of the selected node, not a range.
  const std::vector<TControlRef>& filters = App.GetSelectionFilters(NoDependencyTracking);
  ASSERT_EQ(filters.size(), 1u);
  TTableItemControl* control = DataSet.GetAttributeByUIDNoCreate(filters.front().UID)->AsControl();
  EXPECT_EQ(control->GetFilterAttribute(NoDependencyTracking), Column("Same"));
  EXPECT_TRUE(control->GetSelectedValueIndexes(NoDependencyTracking)->IsValueIndexSelected(0));
}

TEST_F(RenderViewWebTest, ScaleRangesSnapToTheValuesAround) {
  TRenderViewWeb& web = Rendered({"DBL"});
  const struct {
    const char* name;
    const char* column;
    double low, high;
    double normalLow, normalHigh;
  } rows[] = {
      {"between values", "DBL", 2.35, 2.65, 2.3, 2.7},
      {"reversed", "DBL", 2.65, 2.35, 2.3, 2.7},
      {"on values: the high end takes in the value it names", "DBL", 2.3, 2.5, 2.3, 2.6},
      {"the last value takes the step before it once more", "DBL", 3.0, 20, 3.0, 37},
      {"one value throughout stays where it is", "Same", 6, 6, 6, 6},
  };
  for (const auto& row : rows) {
    double low = row.low, high = row.high;
    web.NormalizeScaleRange(low, high, Column(row.column));
    EXPECT_DOUBLE_EQ(low, row.normalLow) << row.name;
    EXPECT_DOUBLE_EQ(high, row.normalHigh) << row.name;
  }
  // A node widens the range by its value.
  const TTreeLevel& level = *web.Tree->TreeLevels[1];
  double low = std::numeric_limits<double>::infinity(), high = -low;
  bool binBounds = false, found = false;
  for (int32_t i = 0; i < level.LevelNodesCount; ++i) web.ExtendRangeWithNode(low, high, level.Node(i), binBounds, found);
  EXPECT_TRUE(found);
  EXPECT_FALSE(binBounds);
  EXPECT_DOUBLE_EQ(low, 2.0);
  EXPECT_DOUBLE_EQ(high, 20.0);
}

TEST_F(RenderViewWebTest, AViewNotRenderedYetAnswersWithoutNodes) {
  TRenderViewWeb& web = Web(AddView("Chart", {"TYP"}));
  EXPECT_EQ(Json(web.HandleSelect("1,1,1,1", "000", "")), "{}");
  EXPECT_THROW(web.HandleSelect("1,1,1,1", "000", R"({"depth":"0"})"), lu::exception);
  EXPECT_EQ(Json(web.HandleClick(nullptr, 1, 1, 0, 0)), "{}");
  EXPECT_EQ(Json(web.NewNodesAtNode(0, 0, "")), R"({"resetcache":true,"uuid":1,"newnodes":[]})");
  EXPECT_EQ(Json(web.NewNodesAtPosition(3, 4, "1")), R"({"resetcache":false,"uuid":1,"newnodes":[]})");
  web.HandleNodeTask("selectall");
  EXPECT_EQ(T1->FSelectedRecords.SelectedCount(), 0);
}

// The render places every scale of the picture, which the drawing and the selection on scales read.
TEST_F(RenderViewWebTest, ARenderPlacesTheScalesItDraws) {
  TDashboardItemView* item = AddView("Chart", {"TYP"});
  TViewLevel& level = *item->FView->GetLevel(1);
  auto* scale = static_cast<TOverlayScale*>(level.AddOverlay(std::make_unique<TOverlayScale>(&level)));
  scale->IsCategoryDateAxis = true;
  scale->Visibility = vbAlways;
  TRenderViewWeb& web = Web(item);
  RenderText(web);
  const auto* placed = dynamic_cast<const TOverlayScale*>(web.Tree->FindOverlayByUID(scale->FUID));
  ASSERT_NE(placed, nullptr);
  EXPECT_FALSE(placed->FIndex.Entries().empty());
}

// Without automatic sorting the header the view chose still marks its label.
TEST_F(RenderViewWebTest, WithoutAutomaticSortingTheChosenHeaderIsKnown) {
  TDashboardItemView* item = AddView("Chart", {"TYP"});
  TView& view = *item->FView;
  view.AllowAutoSort = false;
  auto* header = static_cast<TOverlayLabel*>(
      view.GetLevel(0)->AddOverlay(std::make_unique<TOverlayLabel>(view.GetLevel(0))));
  header->Name = "Size Header";
  header->IsSortHeader = true;
  header->OnClickActionList.UID = TUID::CreateUnique();
  view.Settings.SortOverlayName = R"(["Size"])";
  TRenderViewWeb& web = Web(item);
  RenderText(web);
  ASSERT_EQ(web.Tree->FHeaderOverlays.size(), 1u);
  EXPECT_EQ(web.Tree->FHeaderOverlays[0].first, web.Tree->FindOverlayByUID(header->FUID));
}
