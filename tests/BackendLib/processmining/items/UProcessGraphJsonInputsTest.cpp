/*
 * Mines a small log, turns it into graph JSON and parses that JSON again to check single members
 * by name. The fixture chains four items by UID, from the mining item to the graph layout, and the
 * settings and animation writers take their input from that layout, the mined result and the
 * shared Settings. Settings meant for the layout must be set before Layout() is called, because
 * the chain is built and initialized inside that call. The legend labels need no chain and are
 * checked from settings alone.
 */
#include "processmining/items/UProcessGraphJsonInputs.h"

#include "fixtures/processmining/MineProcessTesting.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "model/UDisplaySettings.h"
#include "processmining/items/UTableItemComplexityFilteredGraph.h"
#include "processmining/items/UTableItemComplexitySliderPaths.h"
#include "rendering/UApplicationFonts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The JSON writers fed from a whole chain: mining, slider paths, filtered graph and layout.
class ProcessGraphJsonInputsTest : public lu_test::MineProcessFixture {
 protected:
  void SetUp() override {
    MineProcessFixture::SetUp();
    RegisterApplicationFonts();
  }
  TTableItemGraphLayout* Layout() {
    TTableItemMineProcess* mine = Item();
    TTableItemComplexitySliderPaths* paths = GetComplexitySliderPathsItem(
        *Table, "TableItemComplexitySliderPaths", taComplexitySliderPaths, aaPrivate, mine->UID(), Settings);
    TTableItemComplexityFilteredGraph* filtered = TTableItemComplexityFilteredGraph::GetOrCreate(
        *Table, "TableItemComplexityFilteredGraph", taComplexityFilteredGraph, aaPrivate, mine->UID(), paths->UID(),
        Settings, pgstDetail);
    TTableItemGraphLayout* layout = GetGraphLayoutItem(*Table, mine->UID(), filtered->UID(), true, false, Settings, {});
    // The output is read only after this call. A fatal error is reported here rather than as a
    // puzzling mismatch later, but EXPECT_TRUE does not stop the test, so the pointer is returned
    // even then.
    layout->EnsureInitialized();
    EXPECT_TRUE(layout->FFatalErrors.empty());
    return layout;
  }
  static rapidjson::Document Parsed(TJSONObject& graph) {
    rapidjson::Document document;
    ParseJson(document, graph.GetJSON(), JsonExpectObject, true);
    return document;
  }
};

TEST_F(ProcessGraphJsonInputsTest, SettingsFromTheGraphAndItsLayout) {
  Settings.ShowComplexitySlider = true;
  Settings.DefaultComplexitySliderPercentage = 65;
  // With the automatic slider off, the default of 65 set above is the percentage the JSON has to
  // carry.
  Settings.SliderState.ComplexitySliderAuto = false;
  Settings.ShowStartEnd = pgseNodes;
  const TTableItemGraphLayout::TOutput& out = *Layout()->TypedOutput();
  TGraphSettingsJsonInput in = GraphSettingsJsonInputOf(Settings, out, TDisplaySettings(), pgstDetail);
  TJSONObject graph;
  WriteGraphSettings(in, graph);
  const rapidjson::Document d = Parsed(graph);
  const rapidjson::Value& s = d["settings"];
  EXPECT_TRUE(s["ShowStartEndNodes"].GetBool());
  EXPECT_EQ(s["EdgeMetricType"].GetInt(), out.EdgeMetricType.ToInt());
  EXPECT_EQ(s["complexitySliderPercentage"].GetInt(), 65);
  // The expected text comes from the formatter itself, so the check does not depend on how default
  // display settings write zero percent.
  EXPECT_EQ(std::string(s["PercentageRangeDisplay"][0].GetString()), FormatPercentageForDisplay(0, TDisplaySettings()));
  EXPECT_EQ(std::string(s["FreqMinDisplay"].GetString()), "0");
}

// A label whose expression holds only blanks or a comment is no label: the legend leaves its member out.
TEST(LegendLabelExpressions, BlanksAndCommentsAloneAreNoLabel) {
  TProcessGraphSettings settings;
  settings.LabelExpressionProcessA.SetText("  ");
  settings.LabelExpressionProcessB.SetText("// note");
  settings.LabelExpressionProcessBoth.SetText("'both'");
  using Members = std::vector<std::pair<std::string, std::string>>;
  // The one member left keeps the quotes of 'both': the text of the expression is passed on, not
  // its value.
  EXPECT_EQ(LegendLabelMembers(pgcmCompare, LegendLabelExpressionsOf(settings)),
            (Members{{"labelProcessBoth", "'both'"}}));
}

TEST_F(ProcessGraphJsonInputsTest, AnimationOfTheMinedLog) {
  TTableItemGraphLayout* layout = Layout();
  const TTableItemGraphLayout::TOutput& out = *layout->TypedOutput();
  const TTableItemMineProcess::TOutput& mined = Mined(Item());
  const TAnimationCases cases = SampleAnimationCases(out, mined.Result, false);
  ASSERT_EQ(cases.size(), 3u);
  // Absolute times: every case on the log's own clock.
  Settings.SliderState.AnimationsStartAtSameTime = false;
  const TAnimationJsonInput in =
      AnimationJsonInputOf(mined, out, Settings, {.CaseId = Case, .Activity = Activity, .Timestamp = Time});
  TJSONObject graph;
  // Both writers add their members to the same object, so one parse below sees the cases and the
  // timestamps together.
  CreateCasesJson(in, graph, cases);
  CreateEventTimestampsJson(in, graph, cases);
  const rapidjson::Document d = Parsed(graph);
  // The case members are keyed by the index of the case value written as decimal text, not by the
  // case name, so the key has to be looked up first.
  const std::string x = std::to_string(Case->StringToValueIndexExact("x"));
  EXPECT_EQ(std::string(d["CaseStrings"][x.c_str()].GetString()), "x");
  EXPECT_TRUE(d["CaseVisible"][x.c_str()].GetBool());
  const rapidjson::Value& segments = d["EventTimestamps"][x.c_str()];
  ASSERT_EQ(segments.GetArray().Size(), 2u);
  EXPECT_EQ(std::string(segments[0]["tail"].GetString()), "Register");
  EXPECT_EQ(std::string(segments[0]["head"].GetString()), "Check");
  EXPECT_EQ(segments[0]["tailts"].GetDouble(), 1);
  EXPECT_EQ(segments[1]["headts"].GetDouble(), 3.5);
  EXPECT_EQ(segments[1]["dr"].GetInt(), 2);
  EXPECT_EQ(d["MinTime"].GetDouble(), 1);
  // Case x ends at 3.5, so the 4 comes from another case: the range spans the log and not a single
  // case.
  EXPECT_EQ(d["MaxTime"].GetDouble(), 4);
}

}  // namespace
}  // namespace DudizezAzevoz
