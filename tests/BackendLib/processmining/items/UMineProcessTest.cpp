#include "processmining/items/UMineProcess.h"

#include "UStreams.h"
#include "attributes/UAttributeAggregate.h"
#include "controls/UFilterListBox.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UParseJson.h"
#include "model/USerializableToFrom.h"
#include "rendering/UApplicationFonts.h"
#include "storage/document/UFormatVersions.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "views/UView.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using Diff = TDashboardItemDifferencesSet;

// A fixed UID that no item of these tests has.
constexpr TUID OtherUID{0x51, 0x52};

Diff AllKindsBut(std::initializer_list<TDashboardItemDifferences> excluded) {
  Diff all;
  for (int32_t kind = 0; kind < TDashboardItemDifferences::Count; ++kind)
    all.Include(static_cast<TDashboardItemDifferencesDef>(kind));
  for (TDashboardItemDifferences kind : excluded) all.Exclude(kind);
  return all;
}

TEST(HeuristicMinerDiff, ImplicationsFollowTheirFixedOrder) {
  const struct {
    const char* name;
    Diff in;
    Diff out;
  } rows[] = {
      {"nothing", {}, {}},
      {"layout engine", {diLayoutEngine}, {diLayoutEngine, diLayout, diJSON}},
      {"weight threshold", {diEdgeWeightThreshold}, {diEdgeWeightThreshold, diLayout, diJSON}},
      {"activity slider", {diActivityFreqPercentage}, AllKindsBut({diOverallGraphConstraints})},
      {"records never imply the constraints", {diRecords}, AllKindsBut({diOverallGraphConstraints})},
      {"records with the constraints", {diRecords, diOverallGraphConstraints}, AllKindsBut({})},
      {"edge slider", {diEdgeFreqPercentage}, {diEdgeFreqPercentage, diLayout, diJSON}},
      {"complexity slider", {diComplexitySliderPercentage}, {diComplexitySliderPercentage, diLayout, diJSON}},
      {"ellipse hint", {diEllipseHint}, {diEllipseHint, diAnimation, diJSON}},
      {"size", {diSize}, {diSize, diJSON}},
      {"hints", {diHints}, {diHints, diJSON}},
      {"case animation", {diCaseAnimation}, {diCaseAnimation, diJSON}},
      {"metrics", {diMetrics}, {diMetrics, diJSON}},
      {"colour", {diColor}, {diColor, diJSON}},
      {"selection", {diRenderSelection}, {diRenderSelection, diJSON}},
      {"end-user settings alone", {diEndUserSettings}, {diEndUserSettings}},
      {"overall constraints alone", {diOverallGraphConstraints}, {diOverallGraphConstraints}},
      {"algorithm settings alone", {diAlgorithmSettings}, {diAlgorithmSettings}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(DashboardItemDifferencesText(THeuristicMiner::ApplyImplications(row.in)),
              DashboardItemDifferencesText(row.out))
        << row.name;
}

// One setting changed from the defaults -> what the miner recomputes.
TEST(HeuristicMinerDiff, ASettingChangeRecomputesWhatDependsOnIt) {
  const struct {
    const char* name;
    std::function<void(TProcessGraphSettings&)> change;
    Diff out;
  } rows[] = {
      {"weight threshold", [](auto& s) { s.WeightThreshold.SetText("3"); }, {diEdgeWeightThreshold, diLayout, diJSON}},
      {"activity percentage", [](auto& s) { s.SliderState.ActivityFreqPercentage = 40; },
       AllKindsBut({diOverallGraphConstraints})},
      {"case attribute", [](auto& s) { s.EventLogSettings.CaseId.UID = OtherUID; }, AllKindsBut({})},
      {"size attribute", [](auto& s) { s.EventLogSettings.Size.UID = OtherUID; },
       AllKindsBut({diOverallGraphConstraints})},
      {"root filter", [](auto& s) { s.RootFilter.SetText("true"); }, AllKindsBut({})},
      {"layout",
       [](auto& s) { s.GraphLayout = pglHorizontal; },
       {diLayoutEngine, diOverallGraphConstraints, diLayout, diJSON}},
      {"metrics button", [](auto& s) { s.ShowMetricsButton = false; }, {diEndUserSettings}},
      {"ellipse hint", [](auto& s) { s.EllipseHint.SetText("1"); }, {diEllipseHint, diAnimation, diJSON}},
      {"node hint", [](auto& s) { s.NodeHint.SetText("1"); }, {diHints, diJSON}},
      {"activity colours", [](auto& s) { s.ActivityColorAttributeName.UID = OtherUID; }, {diJSON}},
      {"start and end as nodes", [](auto& s) { s.ShowStartEnd = pgseNodes; }, {diLayout, diAlgorithmSettings, diJSON}},
      {"start and end hidden", [](auto& s) { s.ShowStartEnd = pgseNone; }, {diLayout, diJSON}},
      {"median width", [](auto& s) { s.WidthMetricType = emMedianWT; }, {diLayout, diMetrics, diJSON}},
      {"end-user metric with ranked labels",
       [](auto& s) {
         s.SliderState.EdgeMetricType = emFreq;
         s.ShowEdgeLabels = pgldMostImportant;
       },
       {diSize, diLayout, diJSON}},
      {"end-user median metric",
       [](auto& s) { s.SliderState.EdgeMetricType = emMedianCustom; },
       {diSize, diEndUserSettings, diMetrics, diJSON}},
      {"selections allowed", [](auto& s) { s.AllowSelections = false; }, {}},
      {"a NaN proportion differs from itself", [](auto& s) { s.CompSliderProportionOfMainPath = std::nan(""); },
       AllKindsBut({diOverallGraphConstraints})},
  };
  for (const auto& row : rows) {
    const TProcessGraphSettings before;
    TProcessGraphSettings after;
    row.change(after);
    EXPECT_EQ(DashboardItemDifferencesText(THeuristicMiner::ApplyImplications(after.GetDifferences(before))),
              DashboardItemDifferencesText(row.out))
        << row.name;
  }
  TProcessGraphSettings a, b;
  b.AllowSelections = false;
  b.SliderState.ActivityFreqPercentage = 10;
  EXPECT_TRUE(a == b);
  b.ExtraDotOptions = "x";
  EXPECT_FALSE(a == b);
}

TEST(HeuristicMinerDiff, TheSettingsStreamFormRoundTripsAndRefusesBadEnums) {
  TProcessGraphSettings settings;
  settings.EventLogSettings.Activity.UID = OtherUID;
  settings.NodeHint.SetText("hint");
  settings.GraphLayout = pglCircular;
  settings.SliderState.ComplexitySliderPercentage = 42.5;
  settings.AllowSelections = false;
  TStringStream saved;
  settings.tofromStream(lu_test::CurrentSave(), saved);
  TStringStream in(saved.Data());
  TProcessGraphSettings read;
  read.tofromStream(lu_test::CurrentLoad(), in);
  EXPECT_TRUE(read == settings);
  EXPECT_EQ(read.SliderState.ComplexitySliderPercentage, 42.5);
  EXPECT_FALSE(read.AllowSelections);
  TStringStream again;
  read.tofromStream(lu_test::CurrentSave(), again);
  EXPECT_EQ(again.Data(), saved.Data());
}

// The three-case log of the fixture rendered by a miner in the fixture's table.
class HeuristicMinerTest : public lu_test::MineProcessFixture {
 protected:
  THeuristicMiner* Miner = nullptr;

  void SetUp() override {
    MineProcessFixture::SetUp();
    RegisterApplicationFonts();
    Settings.TableName.UID = Table->UID();
    Miner = MakeMiner(&Settings);
  }
  THeuristicMiner* MakeMiner(TProcessGraphSettings* settings) {
    TDashboardItemRef ref;
    ref.UID = TUID::CreateUnique();
    auto miner = std::make_unique<THeuristicMiner>(ref, settings, &App);
    miner->BasedOnItemUID = Records->UID();
    return static_cast<THeuristicMiner*>(Table->AddAttribute(std::move(miner), false, false));
  }
  // The graph object of one render, read back by a strict parser.
  std::string RenderGraph(rapidjson::Document& document) {
    TJSONObject graph;
    Miner->RunAlgorithm(graph, nullptr, false);
    const std::string text = graph.GetJSON();
    ParseJson(document, text, JsonExpectObject, true);
    return text;
  }
  static std::vector<std::string> Keys(const rapidjson::Value& object) {
    std::vector<std::string> keys;
    for (const auto& member : object.GetObject()) keys.emplace_back(member.name.GetString());
    return keys;
  }
  // A list box of the table as the application's one selection filter.
  TUID AddSelectionFilter() {
    auto box = std::make_unique<TFilterListBox>(Table);
    box->SetUID(TUID(0xC1, 1));
    const TUID control = Table->AddAttribute(std::move(box), false, false)->UID();
    TEndUserStateFilterList* selectionFilters = App.GetTableItemSelectionFilters(NoDependencyTracking);
    selectionFilters->FInput = {TControlRef{{control, ""}}};
    selectionFilters->DeInitialize("test");
    return control;
  }
  std::string Saved(THeuristicMiner* miner) {
    TStringStream stream;
    miner->tofromAttrCache(lu_test::CurrentSave(), &stream);
    return stream.Data();
  }
};

TEST_F(HeuristicMinerTest, RendersTheGraphAndThenOnlyWhatChanged) {
  rapidjson::Document first;
  RenderGraph(first);
  EXPECT_THAT(Keys(first),
              testing::ElementsAre("FormatSettings", "AllowsSelections", "hasColorModeCompare", "hasColorModeHighlight",
                                   "hasColorModeReference", "layoutComputed", "hasupdate", "removedNodes",
                                   "removedEdges", "edges", "nodes", "animateTransition", "hasselection", "DoResetView",
                                   "casenum", "selectedcasenum", "activecasenum", "highlightedcasenum", "StartNodeInd",
                                   "EndNodeInd", "useActivityColor", "centralpoint", "snapPoints", "settings"));
  // Settings.AnimateTransitions is on by default, yet the first graph is sent without animation.
  EXPECT_FALSE(first["animateTransition"].GetBool());
  EXPECT_TRUE(first["hasupdate"].GetBool());
  EXPECT_TRUE(first["DoResetView"].GetBool());
  EXPECT_EQ(first["casenum"].GetInt(), 3);
  const auto& nodes = first["nodes"].GetArray();
  ASSERT_EQ(nodes.Size(), 3u);
  std::vector<std::string> names;
  for (const auto& node : nodes) names.emplace_back(node["name"].GetString());
  EXPECT_THAT(names, testing::UnorderedElementsAre("Register", "Check", "Pay"));
  EXPECT_THAT(Keys(nodes[0]),
              testing::ElementsAre("weight", "graphMetric", "graphMetricTT", "caseFreq", "casePerc",
                                   "graphMetricTTDisplay", "nodeMaxRep", "startNum", "endNum", "displaytype",
                                   "selectiontypeN", "selectiontypeStart", "selectiontypeEnd", "nodeid", "name", "y",
                                   "h", "label", "shape", "selected", "hasInput", "x", "w"));
  const auto& edges = first["edges"].GetArray();
  ASSERT_EQ(edges.Size(), 3u);
  EXPECT_THAT(Keys(edges[0]), testing::ElementsAre("weight", "graphMetric", "graphMetricTT", "caseFreq", "casePerc",
                                                   "graphMetricTTDisplay", "head", "tail", "labelx", "labely",
                                                   "controlpoints", "isStartOrEnd", "displaytype", "fromnode", "tonode",
                                                   "selected", "edgeVisible", "headNormal", "selectiontypeN"));
  for (const auto& edge : edges) {
    EXPECT_TRUE(edge["edgeVisible"]["all"].GetBool());
    EXPECT_EQ(edge["casePerc"].GetDouble(), edge["caseFreq"].GetInt() / 3.0 * 100.0);
  }
  EXPECT_EQ(first["snapPoints"].MemberCount(), 3u);

  // Nothing changed: no update, no nodes and no edges.
  rapidjson::Document second;
  RenderGraph(second);
  EXPECT_FALSE(second["hasupdate"].GetBool());
  EXPECT_FALSE(second.HasMember("nodes"));
  EXPECT_FALSE(second.HasMember("layoutComputed"));

  // A weight threshold change lays the graph out again and resends it, now animated.
  Settings.WeightThreshold.SetText("2");
  rapidjson::Document third;
  RenderGraph(third);
  EXPECT_TRUE(third["layoutComputed"].GetBool());
  EXPECT_TRUE(third["hasHiddenLabels"].GetBool());
  EXPECT_TRUE(third["animateTransition"].GetBool());
  EXPECT_TRUE(third.HasMember("removedEdges"));
  for (const auto& node : third["nodes"].GetArray()) EXPECT_FALSE(node["isNewNode"].GetBool());
}

TEST_F(HeuristicMinerTest, MostImportantLabelsShowEveryLabelOfASmallGraph) {
  Settings.ShowEdgeLabels = pgldMostImportant;
  rapidjson::Document graph;
  RenderGraph(graph);
  EXPECT_TRUE(graph["hasHiddenLabels"].GetBool());
  // Fewer candidates than ten: every ranked label is shown.
  for (const auto& edge : graph["edges"].GetArray()) EXPECT_TRUE(edge["edgeVisible"]["all"].GetBool());
}

// In the reference mode a label candidate whose compare type is missing is the map's own failure.
TEST_F(HeuristicMinerTest, ALabelCandidateWithoutCompareTypeIsAnInvalidKey) {
  Settings.ShowEdgeLabels = pgldMostImportant;
  rapidjson::Document graph;
  RenderGraph(graph);
  TTableItemGraphLayout::TOutput layout = Miner->GraphLayoutOutput();
  ASSERT_FALSE(layout.EdgeInfos.empty());
  layout.IsCompareRef = true;
  const TFilteredGraph filtered;
  TJSONObject json;
  EXPECT_EQ(lu_test::ErrorText<std::out_of_range>([&] { Miner->CreateGraphJson(json, layout, filtered, false); }),
            "invalid map<K, T> key");
}

// The activities' colours are asked for whenever the colour attribute is there, so that the graph
// depends on them in every colour mode.
TEST_F(HeuristicMinerTest, TheActivityColoursAreADependencyInEveryMode) {
  Settings.ActivityColorAttributeName = {Activity->UID(), ""};
  ASSERT_NE(Settings.GraphColorMode, pgcmCustom);
  rapidjson::Document graph;
  RenderGraph(graph);
  const TUID colours = Activity->GetUniqueValueColorsItem(NoDependencyTracking)->UID();
  EXPECT_TRUE(Miner->ExtraDependencies[diRecords].contains(colours));
}

// The pipeline items report a missing event-log attribute as their error; the graph is the empty one.
TEST_F(HeuristicMinerTest, AGraphWithoutItsActivityAttributeSendsAnEmptyGraph) {
  Settings.EventLogSettings.Activity.UID = OtherUID;
  rapidjson::Document graph;
  const std::string text = RenderGraph(graph);
  EXPECT_THAT(Keys(graph),
              testing::ElementsAre("errorStrings", "settings", "edges", "nodes", "hasupdate", "hasselection",
                                   "DoResetView", "casenum", "selectedcasenum", "activecasenum"))
      << text;
  EXPECT_TRUE(graph["nodes"].GetArray().Empty());
  EXPECT_EQ(Miner->FActivityAttribute, nullptr);
  EXPECT_FALSE(Miner->AllowsSelections());
}

// The render looks at the attributes its settings name, so that one that changed, even one that
// nothing mines, makes the next render read the records again.
TEST_F(HeuristicMinerTest, AnAttributeOnlyTheSettingsNameIsWatched) {
  TAttributePlain* colours =
      lu_test::AddPlainAttribute(Table, "Colours", adtString, std::vector<std::string>(8, "red"));
  Settings.CaseColorAttributeName = {colours->UID(), ""};
  rapidjson::Document graph;
  RenderGraph(graph);
  colours->SetValues(adtString, std::vector<std::string>(8, "blue"));
  ISerializableToFrom<TProcessGraphSettings> definition(&Settings);
  EXPECT_TRUE(Miner->ComputeDiff(Table, false, &definition).Contains(diRecords));
}

// A broken invariant while the graph is made ends the run as any failure does: the client gets the
// unknown error and an empty graph.
TEST_F(HeuristicMinerTest, ABrokenInvariantOfTheRunGivesTheUnknownError) {
  rapidjson::Document first;
  RenderGraph(first);
  auto* layout = dynamic_cast<TTableItemGraphLayout*>(Table->MultiDataSet->GetAttributeByUIDNoCreate(Miner->FGraphLayoutUID));
  ASSERT_NE(layout, nullptr);
  // The layout's output as a failed initialization would have left it.
  const_cast<TTableItemGraphLayout::TOutput*>(layout->TypedOutput())->Errors.Include(gleInitializationError);
  rapidjson::Document graph;
  std::string text;
  lu_test::CapturedStderr([&] { text = RenderGraph(graph); });
  ASSERT_TRUE(graph.HasMember("errorStrings")) << text;
  EXPECT_EQ(graph["errorStrings"].Size(), 1u);
  EXPECT_STREQ(graph["errorStrings"][0].GetString(), "!!UNKNOWN_ERROR");
  EXPECT_TRUE(graph["nodes"].GetArray().Empty());
}

// A size attribute gone between mining and writing is treated as absent: no size texts, no failure.
TEST_F(HeuristicMinerTest, ASizeAttributeRemovedAfterMiningWritesNoSizeTexts) {
  rapidjson::Document graph;
  RenderGraph(graph);
  TTableItemGraphLayout::TOutput layout = Miner->GraphLayoutOutput();
  layout.HasValidSizeAttribute = true;
  Settings.EventLogSettings.Size.UID = OtherUID;
  TFilteredGraph filtered;
  filtered.NodesWithInput = {Key("Pay")};
  TJSONObject json;
  Miner->CreateGraphJson(json, layout, filtered, false);
  rapidjson::Document written;
  ParseJson(written, json.GetJSON(), JsonExpectObject, true);
  for (const auto& node : written["nodes"].GetArray()) EXPECT_FALSE(node.HasMember("graphMetricDisplay"));
  for (const auto& edge : written["edges"].GetArray()) EXPECT_FALSE(edge.HasMember("graphMetricDisplay"));
}

// The graph's settings name the size attribute that the mining found: one gone since then fails the
// request, as a lost object does; one still there is named by its display name.
TEST_F(HeuristicMinerTest, ASizeAttributeGoneSinceTheMiningFailsTheSettings) {
  TAttributePlain* amount = lu_test::AddPlainAttribute(Table, "Amount", adtDouble,
                                                       {"1", "2", "3", "4", "5", "6", "7", "8"});
  amount->SetDisplayName("Order amount");
  Settings.EventLogSettings.Size.UID = amount->UID();
  rapidjson::Document graph;
  RenderGraph(graph);
  const TTableItemGraphLayout::TOutput layout = Miner->GraphLayoutOutput();
  ASSERT_TRUE(layout.HasValidSizeAttribute);
  const auto settings = [&] {
    TJSONObject json;
    Miner->WriteGraphSettings(1, layout, 0, 0, 100.0, std::nullopt, json, nullptr);
    return json.GetJSON();
  };
  EXPECT_THAT(settings(), testing::HasSubstr(R"("HasValidSizeAttr":true)"));
  EXPECT_THAT(settings(), testing::HasSubstr("Order amount"));
  lu_test::CapturedStderr([&] { Table->RemoveAttribute(amount, adRemoveUnusedAttributeAndDescendents, catUnknown); });
  EXPECT_EQ(lu_test::ErrorText<lu::exception>(settings), "Object is nullptr");
}

// A miner that no dashboard item's render set up reads the records its settings' filters leave.
TEST_F(HeuristicMinerTest, AMinerWithoutARecordsItemMinesTheRecordsOfItsSettings) {
  TDashboardItemRef ref;
  ref.UID = TUID::TempId();
  THeuristicMiner miner(ref, &Settings, &App);
  TJSONObject json;
  miner.RunAlgorithm(json, nullptr, false);
  rapidjson::Document graph;
  const std::string text = json.GetJSON();
  ParseJson(graph, text, JsonExpectObject, true);
  EXPECT_FALSE(graph.HasMember("errorStrings")) << text;
  ASSERT_TRUE(graph.HasMember("nodes")) << text;
  EXPECT_EQ(graph["nodes"].GetArray().Size(), 3u);
  TJSONObject again;
  EXPECT_TRUE(miner.RunAlgorithm(again, nullptr, false).Empty());
}

// The miner keeps its settings by reference: one that no table holds mines the table they name at the
// run, one that a table holds stays in that table.
TEST_F(HeuristicMinerTest, AMinerNoTableHoldsMinesTheTableItsSettingsNameAtTheRun) {
  const auto nodeCount = [](TJSONObject& json) {
    rapidjson::Document graph;
    const std::string text = json.GetJSON();
    ParseJson(graph, text, JsonExpectObject, true);
    EXPECT_FALSE(graph.HasMember("errorStrings")) << text;
    return graph.HasMember("nodes") ? graph["nodes"].GetArray().Size() : 0u;
  };
  Settings.TableName = {};
  TDashboardItemRef ref;
  ref.UID = TUID::TempId();
  THeuristicMiner miner(ref, &Settings, &App);
  ASSERT_NE(miner.Table(), Table);
  Settings.TableName.UID = Table->UID();
  TJSONObject json;
  miner.RunAlgorithm(json, nullptr, false);
  EXPECT_EQ(miner.Table(), Table);
  EXPECT_EQ(nodeCount(json), 3u);

  Settings.TableName = {};
  TJSONObject held;
  Miner->RunAlgorithm(held, nullptr, false);
  EXPECT_EQ(Miner->Table(), Table);
  EXPECT_EQ(nodeCount(held), 3u);
}

TEST_F(HeuristicMinerTest, TheCacheFormRestoresTheMinerAndAStaleCacheIsAMiss) {
  rapidjson::Document graph;
  RenderGraph(graph);
  Miner->FNodeDeltas[Key("Pay")] = {10, -4};
  Miner->FUploadTitle = "title";
  Miner->FUploadLegendHeight = 12.5;
  Miner->FAutoSendData = true;
  const std::string saved = Saved(Miner);

  THeuristicMiner* copy = MakeMiner(&Settings);
  TStringStream in(saved);
  copy->tofromAttrCache(lu_test::CurrentLoad(), &in);
  EXPECT_EQ(Saved(copy), saved);
  EXPECT_EQ(copy->FActivityAttribute, Activity);
  EXPECT_EQ(copy->FSentNodes.size(), 3u);
  EXPECT_EQ(copy->FNodeIdsByName.at("Pay"), Key("Pay"));
  EXPECT_EQ(copy->FClientGraphState, cgsValid);
  EXPECT_EQ(copy->FUploadTitle, "title");
  EXPECT_TRUE(copy->FAutoSendData);
  EXPECT_TRUE(*copy->FLastRun.Settings == Settings);

  // Older caches are refused.
  TStringStream old(saved);
  EXPECT_EQ(lu_test::ErrorText<TLoadAttrCacheException>([&] {
              copy->tofromAttrCache(lu_test::AtMajor(lseLoadBinary, MajorHeuristicMinerCache - 1), &old);
            }),
            "Cache too old");
  // The minor version this build writes (210) reads the cache: the settings' stream order is told by
  // the cache's own format step, not by the document's minor version.
  TStringStream atCurrentMinor(saved);
  THeuristicMiner* again = MakeMiner(&Settings);
  again->tofromAttrCache(lu_test::VersionLoadSave(lseLoadBinary, CurrentMajorFormatVersion, 210), &atCurrentMinor);
  EXPECT_EQ(Saved(again), saved);

  // A miner without settings does not take a cache written with them; its state stays as it was.
  THeuristicMiner* bare = MakeMiner(nullptr);
  TStringStream forBare(saved);
  EXPECT_EQ(
      lu_test::ErrorText<TLoadAttrCacheException>([&] { bare->tofromAttrCache(lu_test::CurrentLoad(), &forBare); }),
      "Cached render object does not match its settings");
  EXPECT_TRUE(bare->FSentNodes.empty());
  EXPECT_EQ(bare->FClientGraphState, cgsInvalidatedNoAnim);

  // The cache names an attribute that was removed since: a miss, not an assertion.
  THeuristicMiner* later = MakeMiner(&Settings);
  Table->RemoveAttributeNoGhost(Time->UID());
  TStringStream stale(saved);
  EXPECT_FALSE(later->TryTofromAttrCache(lu_test::CurrentLoad(), &stale));
  EXPECT_TRUE(later->FSentNodes.empty());
  EXPECT_EQ(later->FTimestampAttribute, nullptr);
}

TEST_F(HeuristicMinerTest, AnOutOfRangeClientStateIsRefused) {
  rapidjson::Document graph;
  RenderGraph(graph);
  Miner->FClientGraphState = cgsInvalidatedNoAnim;
  std::string saved = Saved(Miner);
  // The state is the first int32 after the two upload doubles that follow the six texts; find it by
  // writing a second cache that differs only there.
  Miner->FClientGraphState = cgsValid;
  const std::string other = Saved(Miner);
  std::size_t at = 0;
  while (at < saved.size() && saved[at] == other[at]) ++at;
  ASSERT_LT(at, saved.size());
  saved[at] = 3;
  TStringStream in(saved);
  THeuristicMiner* copy = MakeMiner(&Settings);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { copy->tofromAttrCache(lu_test::CurrentLoad(), &in); }),
            "Invalid enum value: 3");
}

// The views of the graph's expressions take the application's selection filters in, as every item's
// do, unless the graph is the active item, whose selection they would only echo.
TEST_F(HeuristicMinerTest, ExpressionViewsTakeTheSelectionFiltersUnlessTheGraphIsActive) {
  const TUID control = AddSelectionFilter();
  Miner->ResolveEventLogAttributes(&Settings, false);
  TExpressionString hint = Settings.NodeHint;
  hint.SetText("count(records)");
  const auto filters = [&](int32_t level) {
    std::vector<TUID> uids;
    TView* view = Miner->CreateExpressionAttribute(hint, NoDependencyTracking, 1, level);
    if (!view) return std::vector<TUID>{TUID::BrokenReference()};
    for (const TControlRef& ref : view->Settings.ActiveFiltersList) uids.push_back(ref.UID);
    return uids;
  };
  EXPECT_EQ(filters(1), std::vector<TUID>{control}) << "per activity";
  EXPECT_EQ(filters(0), std::vector<TUID>{control}) << "per case";
  App.SetActiveDashboardItemRef(Miner->DashboardItemUID(), aiDashboardItem);
  EXPECT_EQ(filters(1), std::vector<TUID>{});
}

// The case ellipses' hint is evaluated as the graph's other expressions are: with the application's
// selection filters while the graph is not the active item.
TEST_F(HeuristicMinerTest, TheEllipseHintTakesTheSelectionFiltersUnlessTheGraphIsActive) {
  const TUID control = AddSelectionFilter();
  Settings.EllipseHint.SetText("count(records)");
  const auto hintFilters = [&] {
    rapidjson::Document graph;
    RenderGraph(graph);
    TJSONObject json;
    Miner->WriteAnimationJson(json, Miner->GraphLayoutOutput(), false);
    EXPECT_THAT(json.GetJSON(), testing::HasSubstr("EllipseHints"));
    std::vector<TUID> uids;
    for (TTableItem* item : Table->GetAttributes()) {
      auto* aggregate = dynamic_cast<TAttributeAggregate*>(item);
      if (!aggregate || aggregate->TempAttributeFor != taDashboardItemTreeExpression) continue;
      for (const TControlRef& ref : aggregate->GetViewForTree()->Settings.ActiveFiltersList) uids.push_back(ref.UID);
    }
    return uids;
  };
  EXPECT_THAT(hintFilters(), testing::Contains(control));
}

TEST_F(HeuristicMinerTest, TheRegistryConstructorIsRefused) {
  EXPECT_THAT(lu_test::AssertionReport([&] { THeuristicMiner miner(Table); }),
              testing::HasSubstr("so this constructor should never be called"));
}

TEST(ProcessGraphEdgePaths, DraggedEdgesKeepTheirShapeOrBow) {
  TLayoutGraph graph;
  graph.Nodes()[1] = TLayoutNode{0, 0, 60, 30, "box", "A"};
  graph.Nodes()[2] = TLayoutNode{0, 100, 60, 30, "box", "B"};
  // A vertical edge enters the box of B through its top; without an edge back it is straight.
  TCurvedEdgePath path = CurvedEdgePath(graph, {0, 0}, {0, 100}, 1, 2);
  ASSERT_EQ(path.Points.size(), 4u);
  EXPECT_EQ(path.Points[3], (TLayoutPoint{0, 85}));
  EXPECT_EQ(path.Points[1], (TLayoutPoint{0, 85.0 / 3}));
  EXPECT_EQ(path.Label, (TLayoutPoint{0, 42.5}));
  // With the edge back the path bows by 2 * sqrt(L) to the side.
  graph.AddEdge({2, 1}, TLayoutEdge{});
  path = CurvedEdgePath(graph, {0, 0}, {0, 100}, 1, 2);
  EXPECT_DOUBLE_EQ(path.Label.X, 2 * std::sqrt(85.0));
  EXPECT_EQ(path.Points[3], (TLayoutPoint{0, 85}));
  // A mostly horizontal edge enters through the side.
  path = CurvedEdgePath(graph, {-200, 100}, {0, 100}, 1, 2);
  EXPECT_EQ(path.Points[3], (TLayoutPoint{-30, 100}));

  // A loop dragged by (10, -4) moves as a whole.
  const std::vector<TLayoutPoint> loop{{0, 0}, {5, 5}, {10, 0}};
  TJSONArray shifted = ShiftedControlPointsToJson(loop, {10, -4}, {10, -4});
  EXPECT_EQ(shifted.GetJSON(), R"([{"x":10,"y":-4},{"x":15,"y":1},{"x":20,"y":-4}])");
  shifted = ShiftedControlPointsToJson(loop, {0, 0}, {10, 0});
  EXPECT_EQ(shifted.GetJSON(), R"([{"x":0,"y":0},{"x":10,"y":5},{"x":20,"y":0}])");
}

TEST(ProcessGraphMetricJSON, ACaseBaseOfZeroGivesZeroPercent) {
  TMetricJSONContext context;
  TEdgeMetricResult result;
  result.CaseFreq = 4;
  result.Weight = 6;
  TJSONObject json = MetricResultToJson(context, result, 0, result.Throughput);
  rapidjson::Document document;
  ParseJson(document, json.GetJSON(), JsonExpectObject, true);
  EXPECT_EQ(document["casePerc"].GetDouble(), 0.0);
  EXPECT_EQ(document["weight"].GetDouble(), 6.0);
  EXPECT_FALSE(document.HasMember("graphMetricDisplay"));
  json = MetricResultToJson(context, result, 8, result.Throughput);
  ParseJson(document, json.GetJSON(), JsonExpectObject, true);
  EXPECT_EQ(document["casePerc"].GetDouble(), 50.0);
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

TEST_F(HeuristicMinerTest, RenderWritesTheBaseParametersAndTheGraph) {
  TJSONObject json;
  Miner->Render(json, nullptr);
  rapidjson::Document document;
  ParseJson(document, json.GetJSON(), JsonExpectObject, true);
  EXPECT_THAT(Keys(document), testing::ElementsAre("nativeparams", "graph"));
  EXPECT_EQ(document["nativeparams"]["SelectionColor"].GetInt(), -16776961);
  EXPECT_EQ(document["graph"]["nodes"].GetArray().Size(), 3u);
}

// The items a render read are its dependencies, judged by what they compute: one that lost its output
// and computes the same output again is no change, and the graph is not resent; the renders after it
// still read the item.
TEST_F(HeuristicMinerTest, APipelineItemThatComputesTheSameOutputAgainIsNoChange) {
  rapidjson::Document graph;
  RenderGraph(graph);
  RenderGraph(graph);
  EXPECT_FALSE(graph["hasupdate"].GetBool());
  TTableItem* pipeline = Table->GetApplication()->MultiDataSet().GetAttributeByUIDNoCreate(Miner->FMineProcessUID);
  pipeline->DeInitialize("test");
  RenderGraph(graph);
  EXPECT_FALSE(graph["hasupdate"].GetBool());
  Table->FSelectedRecords.Select(0);
  RenderGraph(graph);
  pipeline->DeInitialize("test");
  Table->FSelectedRecords.Select(1);
  RenderGraph(graph);
  Settings.WeightThreshold.SetText("0");
  RenderGraph(graph);
  EXPECT_TRUE(graph["hasupdate"].GetBool());
  EXPECT_EQ(graph["nodes"].GetArray().Size(), 3u);
}

TEST_F(HeuristicMinerTest, AnUnreadableWeightThresholdIsAnErrorOfTheGraph) {
  Settings.WeightThreshold.SetText("'many'");
  rapidjson::Document graph;
  RenderGraph(graph);
  ASSERT_TRUE(graph.HasMember("errorStrings")) << graph.HasMember("nodes");
  EXPECT_THAT(Keys(graph),
              testing::ElementsAre("errorStrings", "settings", "edges", "nodes", "hasupdate", "hasselection",
                                   "DoResetView", "casenum", "selectedcasenum", "activecasenum"));
  EXPECT_STREQ(graph["errorStrings"][0].GetString(),
               "Could not parse the minimum weight expression. The result needs to be an integer.");
  EXPECT_TRUE(Miner->FLastRun.SelectedNodes.empty());
}

// Edges below the weight threshold are not part of the JSON; one that names a node the layout does
// not hold is no broken invariant.
TEST_F(HeuristicMinerTest, EdgesBelowTheThresholdNeverFailTheWriter) {
  rapidjson::Document graph;
  RenderGraph(graph);
  TTableItemGraphLayout::TOutput layout = Miner->GraphLayoutOutput();
  layout.BelowThresholdEdgeLabels.push_back({{Key("Pay"), 999}, "1"});
  TFilteredGraph filtered;
  TJSONObject json;
  Miner->CreateGraphJson(json, layout, filtered, false);
  rapidjson::Document written;
  ParseJson(written, json.GetJSON(), JsonExpectObject, true);
  EXPECT_EQ(written["edges"].GetArray().Size(), 3u);
}

TEST_F(HeuristicMinerTest, DraggedNodesMoveTheirEdgesAndSnapPoints) {
  rapidjson::Document graph;
  RenderGraph(graph);
  const TTableItemGraphLayout::TOutput layout = Miner->GraphLayoutOutput();
  const TLayoutNode pay = layout.ComputedLayout.Node(Key("Pay"));
  Miner->FNodeDeltas[Key("Pay")] = {10, -4};
  TFilteredGraph filtered;
  TJSONObject json;
  Miner->CreateGraphJson(json, layout, filtered, false);
  rapidjson::Document written;
  ParseJson(written, json.GetJSON(), JsonExpectObject, true);
  const std::string payKey = std::to_string(Key("Pay"));
  EXPECT_EQ(written["snapPoints"][payKey.c_str()]["x"].GetDouble(), pay.X + 10);
  EXPECT_EQ(written["snapPoints"][payKey.c_str()]["y"].GetDouble(), pay.Y - 4);
  for (const auto& node : written["nodes"].GetArray())
    EXPECT_EQ(node.HasMember("deltaVector"), node["nodeid"].GetInt() == Key("Pay"));
  for (const auto& edge : written["edges"].GetArray()) {
    const auto& points = edge["controlpoints"].GetArray();
    const TLayoutEdge& laid = layout.ComputedLayout.Edge(edge["fromnode"].GetInt(), edge["tonode"].GetInt());
    if (edge["tonode"].GetInt() == Key("Pay")) {
      // Redrawn as a four-point curve from the other node to Pay's moved box.
      ASSERT_EQ(points.Size(), 4u);
      EXPECT_LE(points[3]["y"].GetDouble(), pay.Y - 4 + 15);
    } else {
      // Untouched edges keep the layout's own path.
      ASSERT_EQ(points.Size(), laid.Path.size());
      EXPECT_EQ(points[0]["x"].GetDouble(), laid.Path[0].X);
    }
  }
}

// The hints by the sum of the event times: per activity on the nodes, per case on the ellipses.
TEST_F(HeuristicMinerTest, HintExpressionsAreEvaluatedPerActivityAndPerCase) {
  TAttributePlain* hours =
      lu_test::AddPlainAttribute(Table, "Hours", adtDouble, {"4", "1", "3.5", "2", "2", "1", "2", "3"});
  DataSet.AddToAttributeUIDCache(hours);
  const std::string sum = "sum(records." + AttributeReferenceText(*hours, true, 'A') + ")";
  Settings.NodeHint.SetText(sum);
  Settings.EllipseHint.SetText("'case ' + " + sum);
  Settings.ShowStartEnd = pgseNodes;
  rapidjson::Document graph;
  RenderGraph(graph);
  std::map<std::string, std::string> hints;
  for (const auto& node : graph["nodes"].GetArray()) {
    if (node.HasMember("isstartnode") || node.HasMember("isendnode")) {
      EXPECT_FALSE(node.HasMember("nodeHint")) << "the start and end nodes have the default hint";
      continue;
    }
    ASSERT_TRUE(node.HasMember("nodeHint")) << node["name"].GetString();
    hints[node["name"].GetString()] = node["nodeHint"].GetString();
    // The hint comes after the mode metrics and before the highlight and compare keys.
    const auto keys = Keys(node);
    EXPECT_EQ(std::find(keys.begin(), keys.end(), "nodeHint") - keys.begin(),
              std::find(keys.begin(), keys.end(), "w") - keys.begin() + 1);
  }
  EXPECT_EQ(hints, (std::map<std::string, std::string>{{"Check", "4"}, {"Pay", "10.5"}, {"Register", "4"}}));

  TJSONObject json;
  Miner->WriteAnimationJson(json, Miner->GraphLayoutOutput(), false);
  rapidjson::Document animation;
  ParseJson(animation, json.GetJSON(), JsonExpectObject, true);
  ASSERT_TRUE(animation.HasMember("EllipseHints"));
  // Records 1, 2 and 4 are the events of x (6.5), 0 and 3 those of y (6).
  EXPECT_STREQ(animation["EllipseHints"]["1"].GetString(), "case 6.5");
  EXPECT_STREQ(animation["EllipseHints"]["4"].GetString(), "case 6.5");
  EXPECT_STREQ(animation["EllipseHints"]["0"].GetString(), "case 6");

  // An expression of white space and comments is no hint.
  Settings.NodeHint.SetText("  // none\n");
  Settings.EllipseHint.SetText(" ");
  rapidjson::Document empty;
  RenderGraph(empty);
  for (const auto& node : empty["nodes"].GetArray()) EXPECT_FALSE(node.HasMember("nodeHint"));
  TJSONObject noHints;
  Miner->WriteAnimationJson(noHints, Miner->GraphLayoutOutput(), false);
  EXPECT_EQ(noHints.GetJSON().find("EllipseHints"), std::string::npos);
}

TEST_F(HeuristicMinerTest, CustomColoursGiveEachActivityItsColour) {
  Settings.GraphColorMode = pgcmCustom;
  Settings.ActivityColorAttributeName.UID = Activity->UID();
  rapidjson::Document graph;
  RenderGraph(graph);
  ASSERT_TRUE(graph.HasMember("nodes"));
  EXPECT_TRUE(graph["useActivityColor"].GetBool());
  for (const auto& node : graph["nodes"].GetArray()) {
    ASSERT_TRUE(node.HasMember("activityColor")) << node["name"].GetString();
    EXPECT_EQ(node["activityColor"].GetArray().Size(), 4u);
  }
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

// A hand-made laid-out graph of five activities whose edges have the given weights, in key order.
TTableItemGraphLayout::TOutput GraphWithEdgeWeights(const std::vector<double>& weights) {
  TTableItemGraphLayout::TOutput layout;
  layout.StartNodeIndex = 98;
  layout.EndNodeIndex = 99;
  layout.EdgeMetricType = emFreq;
  for (int32_t id = 0; id < 5; ++id) {
    layout.NodeInfos[id].Name = "N" + std::to_string(id);
    layout.ComputedLayout.Nodes()[id] = TLayoutNode{id * 100.0, 0, 60, 30, "box", "N" + std::to_string(id)};
  }
  std::size_t next = 0;
  for (int32_t from = 0; from < 5 && next < weights.size(); ++from) {
    for (int32_t to = 0; to < 5 && next < weights.size(); ++to) {
      if (from == to) continue;
      layout.EdgeInfos[{from, to}].Metrics.Weight = weights[next++];
      TLayoutEdge edge;
      edge.Path = {{from * 100.0, 0}, {to * 100.0, 0}};
      layout.ComputedLayout.AddEdge({from, to}, edge);
    }
  }
  return layout;
}

std::string ShownLabels(const rapidjson::Document& graph) {
  std::string shown;
  for (const auto& edge : graph["edges"].GetArray()) shown += edge["edgeVisible"]["all"].GetBool() ? '1' : '0';
  return shown;
}

// At least ten labels are shown, and every label as strong as the last one shown.
TEST_F(HeuristicMinerTest, RankedLabelsShowTiesWithTheLastShownLabel) {
  Settings.ShowEdgeLabels = pgldMostImportant;
  const struct {
    const char* name;
    std::vector<double> weights;
    std::string shown;
  } rows[] = {
      {"fewer than ten", {9, 5, 5}, "111"},
      {"ties with the tenth", {20, 19, 18, 17, 16, 15, 14, 13, 12, 10, 10, 10, 3}, "1111111111110"},
      {"no tie", {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9}, "111111111100"},
      {"zero weights are no candidates", {0, 4}, "01"},
  };
  for (const auto& row : rows) {
    Miner->FSentEdges.clear();
    TJSONObject json;
    Miner->CreateGraphJson(json, GraphWithEdgeWeights(row.weights), TFilteredGraph(), false);
    rapidjson::Document graph;
    ParseJson(graph, json.GetJSON(), JsonExpectObject, true);
    EXPECT_EQ(ShownLabels(graph), row.shown) << row.name;
  }
}

TEST_F(HeuristicMinerTest, TheCentreIsTheNodeNearestToTheMeanOrTheMeanItself) {
  TTableItemGraphLayout::TOutput layout = GraphWithEdgeWeights({1});
  TJSONObject json;
  Miner->CreateGraphJson(json, layout, TFilteredGraph(), false);
  rapidjson::Document graph;
  ParseJson(graph, json.GetJSON(), JsonExpectObject, true);
  EXPECT_EQ(graph["centralpoint"]["x"].GetDouble(), 200.0);
  Settings.GraphLayout = pglCircular;
  layout.ComputedLayout.Nodes()[4].Y = 50;
  TJSONObject circular;
  Miner->CreateGraphJson(circular, layout, TFilteredGraph(), false);
  ParseJson(graph, circular.GetJSON(), JsonExpectObject, true);
  EXPECT_EQ(graph["centralpoint"]["x"].GetDouble(), 200.0);
  EXPECT_EQ(graph["centralpoint"]["y"].GetDouble(), 10.0);
  // Without laid-out nodes there is no centre and there are no snap points; the nodes sent before are removed.
  TJSONObject empty;
  Miner->CreateGraphJson(empty, TTableItemGraphLayout::TOutput(), TFilteredGraph(), false);
  ParseJson(graph, empty.GetJSON(), JsonExpectObject, true);
  EXPECT_FALSE(graph.HasMember("centralpoint"));
  EXPECT_FALSE(graph.HasMember("snapPoints"));
  EXPECT_EQ(graph["removedNodes"].GetArray().Size(), 5u);
}

}  // namespace
}  // namespace DudizezAzevoz
