// The whole graph reply of a small event log, stored beside the test program: one file per colour mode
// and layout. Set LUMORA_WRITE_GOLDEN to a folder to write the files there instead of comparing.

#include "application/document/UColorManager.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "graphlayout/UGraphLayoutDot.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "processmining/UWorkingDayCalendar.h"
#include "processmining/items/UMineProcess.h"
#include "rendering/UApplicationFonts.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Renders the fixture's small event log and checks the JSON reply, either whole against a stored
// text or member by member. SetUp prepares the shared Settings, a test changes them for its
// purpose, MakeMiner then puts a miner in the table, and Render runs it. That order matters,
// because Render uses the Miner pointer that MakeMiner sets. The parameterized suite passes its
// text on to ExpectGolden, while the plain tests look into the parsed document.
class HeuristicMinerGolden : public lu_test::MineProcessFixture {
 protected:
  THeuristicMiner* Miner = nullptr;

  void SetUp() override {
    MineProcessFixture::SetUp();
    RegisterApplicationFonts();
    Settings.TableName.UID = Table->UID();
    // The configuration the stored graphs were drawn with: frequency widths and bars, no sliders.
    Settings.WidthMetricType = emFreq;
    Settings.NodeBarMetricType = emFreq;
    Settings.ShowComplexitySlider = false;
    Settings.ShowActivityPercentageSlider = false;
    Settings.ShowEdgePercentageSlider = false;
    Settings.SliderState.ComplexitySliderAuto = false;
  }
  // Left out of SetUp so that a test can finish its settings first. The miner receives the address
  // of Settings, not a set of its own, so the fixture has to outlive its use.
  void MakeMiner() {
    TDashboardItemRef ref;
    ref.UID = TUID::CreateUnique();
    auto miner = std::make_unique<THeuristicMiner>(ref, &Settings, &App);
    miner->BasedOnItemUID = Records->UID();
    // The table takes ownership here and the local pointer is empty afterwards, so the returned
    // pointer is the one to keep; Miner must not be deleted by the test.
    Miner = static_cast<THeuristicMiner*>(Table->AddAttribute(std::move(miner), false, false));
    // The browser asked for the animation data with each graph.
    Miner->FAutoSendData = true;
  }
  // One render, read back by the strict parser.
  std::string Render(rapidjson::Document& document) {
    TJSONObject graph;
    // A run changes the miner: it remembers what it has sent, so a second call with the same
    // settings reports no update instead of the full graph.
    Miner->RunAlgorithm(graph, nullptr, false);
    const std::string text = graph.GetJSON();
    ParseJson(document, text, JsonExpectObject, true);
    return text;
  }
  // The names come in the order they stand in the text, which lets the tests check the order of
  // the members and not just their presence.
  static std::vector<std::string> Keys(const rapidjson::Value& object) {
    std::vector<std::string> keys;
    for (const auto& member : object.GetObject()) keys.emplace_back(member.name.GetString());
    return keys;
  }
};

// Call this as the last step of a test: the skip and the ASSERT leave only this function, and the
// caller would carry on after it.
void ExpectGolden(const std::string& name, const std::string& json) {
  const std::string text = PrettyPrintJSON(json) + "\n";
  // An empty value counts as set too; the file then lands in the working directory.
  if (const char* folder = std::getenv("LUMORA_WRITE_GOLDEN")) {
    // Binary mode here and in the reader below keeps line ends as they are, since the comparison
    // is byte for byte. The temporary stream closes at the end of the statement.
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << text;
    GTEST_SKIP() << "written";
  }
  const std::filesystem::path path = lu_test::RunningProgramFolder() / "data/processmining" / name;
  std::ifstream in(path, std::ios::binary);
  // Without this stop a missing file would be compared as an empty text, hiding the real cause.
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str()) << name;
}

// Name serves twice: "default_vertical" reads graph_default_vertical.json and is also the suffix
// of the test's name, so it has to be unique and free of spaces and punctuation other than the
// underscore.
struct TGoldenCase {
  const char* Name;
  TPGraphColorMode Mode;
  int32_t Layout;
};

class HeuristicMinerGoldenGraph : public HeuristicMinerGolden, public testing::WithParamInterface<TGoldenCase> {};

TEST_P(HeuristicMinerGoldenGraph, GivesItsStoredGraph) {
  const TGoldenCase& c = GetParam();
  // Only the circular cases depend on the program; the vertical ones run without it.
  if (c.Layout == pglCircular && DotExecutable().empty())
    GTEST_SKIP() << "Graphviz dot is not installed (scripts/install-deps installs it)";
  Settings.GraphLayout = c.Layout;
  Settings.GraphColorMode = c.Mode;
  if (c.Mode == pgcmCustom) Settings.ActivityColorAttributeName.UID = Activity->UID();
  if (c.Mode == pgcmHighlight || c.Mode == pgcmCompare || c.Mode == pgcmCompareRef) {
    // Case sets by the sum of the event times: x (6.5) against y and z (6 each).
    TAttributePlain* hours =
        lu_test::AddPlainAttribute(Table, "Hours", adtDouble, {"4", "1", "3.5", "2", "2", "1", "2", "3"});
    DataSet.AddToAttributeUIDCache(hours);
    // Records 1, 2 and 4 belong to x: 1 + 3.5 + 2 = 6.5. Records 0 and 3 belong to y: 4 + 2 = 6.
    // The bound 6.2 lies between the sums and equals none, so "above" selects x and "below"
    // selects y and z, with no case in both sets or in neither.
    const std::string sum = "sum(records." + AttributeReferenceText(*hours, true, 'A') + ")";
    Settings.HighlightRefExp.SetText(sum + " > 6.2");
    Settings.ProcessAExpr.SetText(sum + " > 6.2");
    Settings.ProcessBExpr.SetText(sum + " < 6.2");
  }
  // The labels are expressions, so literal text needs its own inner quotes: 'Only A' evaluates to
  // Only A.
  Settings.LabelExpressionProcessA.SetText("'Only A'");
  Settings.LabelExpressionConforming.SetText("'Conforming'");
  Settings.MetricColor.Color = ProcessGraphMetricColor;
  Settings.ProcessAColor.Color = ProcessGraphProcessAColor;
  MakeMiner();
  rapidjson::Document graph;
  const std::string text = Render(graph);
  ASSERT_TRUE(graph.HasMember("settings"));
  // An error reply carries "settings" as well, so it is the absence of "errorStrings" that shows a
  // graph was really made.
  EXPECT_FALSE(graph.HasMember("errorStrings")) << text;
  ExpectGolden(std::string("graph_") + c.Name + ".json", text);
}

// Five colour modes times two layouts give ten cases. A new row needs its stored file before it
// can pass.
INSTANTIATE_TEST_SUITE_P(
    ColourModesAndLayouts, HeuristicMinerGoldenGraph,
    testing::Values(TGoldenCase{"default_vertical", pgcmDefault, pglVertical},
                    TGoldenCase{"custom_vertical", pgcmCustom, pglVertical},
                    TGoldenCase{"highlight_vertical", pgcmHighlight, pglVertical},
                    TGoldenCase{"compare_vertical", pgcmCompare, pglVertical},
                    TGoldenCase{"compare_ref_vertical", pgcmCompareRef, pglVertical},
                    TGoldenCase{"default_circular", pgcmDefault, pglCircular},
                    TGoldenCase{"custom_circular", pgcmCustom, pglCircular},
                    TGoldenCase{"highlight_circular", pgcmHighlight, pglCircular},
                    TGoldenCase{"compare_circular", pgcmCompare, pglCircular},
                    TGoldenCase{"compare_ref_circular", pgcmCompareRef, pglCircular}),
    [](const testing::TestParamInfo<TGoldenCase>& param) { return std::string(param.param.Name); });

TEST_F(HeuristicMinerGolden, TheSettingsObjectHasItsMembersInOrder) {
  Settings.GraphColorMode = pgcmCompare;
  Settings.LabelExpressionProcessA.SetText("'Only A'");
  Settings.LabelExpressionProcessBoth.SetText("'A and B'");
  Settings.ShowLegend = false;
  Settings.NodeHintType = pgnhExtensive;
  Settings.EdgeHintType = pgehNone;
  Settings.SliderState.AnimationDuration = 7.5;
  Settings.SliderState.AnimationsStartAtSameTime = false;
  MakeMiner();
  rapidjson::Document graph;
  Render(graph);
  const rapidjson::Value& s = graph["settings"];
  // The match is exact: an added, missing or moved member fails, so a new one has to be entered at
  // the position where it is written.
  EXPECT_THAT(Keys(s), testing::ElementsAre(
                           "ShowEdgeLabels", "ShowStartEndNodes", "WidthMetricType", "NodeBarMetricType",
                           "ShowNodeBar", "ShowStartEndInformation", "TimeInWorkingdays", "WorkingDayLength",
                           "EdgeSliderSteps", "HasEllipseAction", "HasNodeAction", "ShowAnimationButton",
                           "ShowLegend", "NodeHintType", "EdgeHintType", "ShowMetricsButton",
                           "PercentageRangeDisplay", "FreqMinDisplay", "AlwaysShowComplete", "GraphColorMode",
                           "ShowAB", "HasValidSizeAttr", "UseTXLayoutEngine", "sliderType", "MetricColorMap",
                           "AnimationsStartAtSameTime", "AnimationDuration", "complexitySliderAuto",
                           "EdgeMetricType", "showComplexitySlider", "complexitySliderSteps",
                           "complexitySliderPercentage", "legendLabels"));
  EXPECT_FALSE(s["ShowLegend"].GetBool());
  EXPECT_EQ(s["NodeHintType"].GetInt(), int(pgnhExtensive));
  EXPECT_EQ(s["EdgeHintType"].GetInt(), int(pgehNone));
  // 7.5 has an exact binary form, so plain equality holds after the trip through text.
  EXPECT_EQ(s["AnimationDuration"].GetDouble(), 7.5);
  EXPECT_FALSE(s["AnimationsStartAtSameTime"].GetBool());
  EXPECT_EQ(s["GraphColorMode"].GetInt(), int(pgcmCompare));
  // The same calendar as the durations in working time; the text carries 15 significant digits.
  EXPECT_NEAR(s["WorkingDayLength"].GetDouble(), ApplicationWorkingDayCalendar.DayLength(), 1e-14);
  // The labels of the compare mode, evaluated; an empty expression writes no label.
  EXPECT_THAT(Keys(s["legendLabels"]), testing::ElementsAre("labelProcessA", "labelProcessBoth"));
  EXPECT_STREQ(s["legendLabels"]["labelProcessA"].GetString(), "Only A");
  // The animation data follows the graph: every case, with its segments.
  EXPECT_EQ(graph["CaseStrings"].MemberCount(), 3u);
  EXPECT_TRUE(graph.HasMember("EventTimestamps"));
  // The event times are 4, 1, 3.5, 2, 2, 1, 2 and 3, hence the bounds 1 and 4.
  EXPECT_EQ(graph["MinTime"].GetDouble(), 1.0);
  EXPECT_EQ(graph["MaxTime"].GetDouble(), 4.0);

  // Rendering again without a change: "nochange" is not written, since the graph's state was sent.
  rapidjson::Document again;
  Render(again);
  EXPECT_FALSE(again["hasupdate"].GetBool());
  EXPECT_FALSE(again.HasMember("EventTimestamps"));
}

TEST_F(HeuristicMinerGolden, ColourRampsEndWithTheResolvedCatalogueColour) {
  const TUID named{0x91, 0x92};
  App.ColorManager().Colors[named] = TUIDColor("Brand", 0xFF336699u, named);
  // The setting's own colour is black while the catalogue holds 0xFF336699 under the same UID. The
  // two differ on purpose: a ramp built from the setting's copy would end in 0, 0, 0 and not in
  // 0x33, 0x66, 0x99.
  Settings.MetricColor = {named, "Brand", 0xFF000000u, cmNormal};
  MakeMiner();
  rapidjson::Document graph;
  Render(graph);
  // Without a background of its own the item stands on white, so the ramp ends with the colour itself.
  const rapidjson::Value& last = graph["settings"]["MetricColorMap"][4];
  EXPECT_EQ(last[0].GetInt(), 0x33);
  EXPECT_EQ(last[1].GetInt(), 0x66);
  EXPECT_EQ(last[2].GetInt(), 0x99);
}

TEST_F(HeuristicMinerGolden, TheErrorPathStillSendsTheSettings) {
  // The inner quotes make this a valid expression with a text result, where the weight needs an
  // integer.
  Settings.WeightThreshold.SetText("'not a number'");
  MakeMiner();
  rapidjson::Document graph;
  Render(graph);
  EXPECT_THAT(Keys(graph), testing::ElementsAre("errorStrings", "settings", "edges", "nodes", "hasupdate",
                                                "hasselection", "DoResetView", "casenum", "selectedcasenum",
                                                "activecasenum"));
  const rapidjson::Value& s = graph["settings"];
  // The empty layout's automatic width metric and its missing activity slider.
  EXPECT_EQ(s["EdgeMetricType"].GetInt(), int(emMaxWT));
  EXPECT_EQ(s["complexitySliderSteps"].GetInt(), 100);
  EXPECT_FALSE(s["HasValidSizeAttr"].GetBool());
}

}  // namespace
}  // namespace DudizezAzevoz
