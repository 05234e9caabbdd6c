/*
 * Checks the item that mines a process graph from event records: the graph itself, the metric,
 * threshold and colour mode in force, and the comparison of case sets. An item is found by its
 * settings, so a large part of the tests asks whether a change gives another item or the same one.
 * Item fetches, Mined computes and returns the output, and Errors gives the fatal errors as text.
 * Problems with the data or an expression are reported in the output, while missing inputs are
 * fatal errors. The last tests cover the stored binary and XML forms.
 */
#include "processmining/items/UTableItemMineProcess.h"

#include "UStreams.h"
#include "attributes/UAttributeAggregate.h"
#include "dashboards/UDashboardItemExpression.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UFormatVersions.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoad;
using lu_test::CurrentSave;
using testing::HasSubstr;
using MineProcessItemTest = lu_test::MineProcessFixture;

// The log has three cases: x and z run Register, Check, Pay and y runs Register, Pay. That
// explains the weights: 2 for Check and 3 for each of the other nodes.
TEST_F(MineProcessItemTest, MinesTheGraphOfTheEventLogTable) {
  const TTableItemMineProcess::TOutput& out = Mined(Item());
  EXPECT_EQ(out.InitializationResult, marOk);
  EXPECT_EQ(out.ActivityCount, 3);
  // The start and end nodes take the first two indexes after the activities, here 3 and 4 for
  // three activities.
  EXPECT_EQ(out.Graph.StartNodeInd, 3);
  EXPECT_EQ(out.Graph.EndNodeInd, 4);
  EXPECT_EQ(out.ColorMode, pgcmDefault);
  EXPECT_EQ(out.EdgeMetricType, emCaseFreq);
  EXPECT_EQ(out.WeightThreshold, 1);
  EXPECT_EQ(out.Result.NumberOfCasesInFilter, 3);
  EXPECT_EQ(out.Result.NoDataError, "");
  // The start and end nodes are mapped behind the activities.
  EXPECT_EQ(out.Result.ActivityMap.size(), 5u);
  EXPECT_EQ(out.Result.ToMappedIndex(out.Graph.StartNodeInd), 3);
  EXPECT_EQ(out.Result.ToMappedIndex(out.Graph.EndNodeInd), 4);
  std::map<std::string, double> weights;
  // Collected by name, so the check does not depend on the order of the node indexes.
  for (const auto& [key, node] : out.Graph.GraphNodes) weights[node.Name] = node.Metrics.Weight;
  EXPECT_EQ(weights, (std::map<std::string, double>{
                         {"Check", 2}, {"NODE_END", 3}, {"NODE_START", 3}, {"Pay", 3}, {"Register", 3}}));
  // Edge keys in ascending order of their value indexes, the start node's after the activities'.
  EXPECT_EQ(EdgesText(out.Graph), "Check>Pay=2/2 Pay>NODE_END=3/3 Register>Check=2/2 Register>Pay=1/1 "
                                  "NODE_START>Register=3/3 ");
  // Case x goes from Register at 1 to Check at 2, and case z does the same: 1 + 1 = 2.
  EXPECT_EQ(out.Graph.EdgeMetrics.at({Key("Register"), Key("Check")}).Metrics.Throughput.Sum, 2);
}

TEST_F(MineProcessItemTest, EqualSettingsShareOneItemAndOtherSettingsGetTheirOwn) {
  TTableItemMineProcess* item = Item();
  EXPECT_EQ(Item(), item);
  EXPECT_EQ(item->TempAttributeFor, taMineProcess);
  EXPECT_THAT(item->Name(), testing::StartsWith("TableItemMineProcess"));
  // The text "1" gives the threshold that is already in force, so the graph stays the same and
  // only the settings differ.
  Settings.WeightThreshold.SetText("1");
  TTableItemMineProcess* other = Item();
  EXPECT_NE(other, item);
  // Equal dependencies and equal outputs, different settings: the output hashes differ.
  EXPECT_EQ(Mined(other).Graph, Mined(item).Graph);
  // The settings have to be part of the hash. Otherwise items with different settings could be
  // taken for one another wherever outputs are compared by hash.
  EXPECT_NE(other->OutputHash(), item->OutputHash());
}

TEST_F(MineProcessItemTest, TheGetterDerivesTheActivityPercentageFromTheSlider) {
  const struct {
    const char* name;
    TPGraphSliderTypes slider;
    bool showSlider;
    int32_t user;
    int32_t expected;
  } rows[] = {
      {"detail slider", pgstDetail, true, 40, -1},
      {"no activity slider shown", pgstEdgeActivity, false, 40, 100},
      {"the end user's value", pgstEdgeActivity, true, 40, 40},
      {"the designer's default", pgstEdgeActivity, true, -1, 70},
  };
  // The detail slider does not use an activity percentage and gets -1. For the other slider a
  // hidden control means 100, a position of the end user comes next, and a position of -1 falls
  // back to the designer's default.
  for (const auto& row : rows) {
    Settings.ShowActivityPercentageSlider = row.showSlider;
    Settings.SliderState.ActivityFreqPercentage = row.user;
    Settings.DefaultActivitySliderPercentage = 70;
    EXPECT_EQ(Item(row.slider)->TypedSettings().ActivityFreqPercentage, row.expected) << row.name;
  }
}

TEST_F(MineProcessItemTest, MissingAttributesAndRecordsAreReported) {
  // Without any attributes there is nothing to mine, but this is not an error of the item: the
  // output carries a message and a graph of just the start and end nodes.
  Settings.EventLogSettings = {};
  const TTableItemMineProcess::TOutput& out = Mined(Item());
  EXPECT_EQ(out.Result.NoDataError, "!!NO_TX_ATTS");
  EXPECT_EQ(out.InitializationResult, marOk);
  ASSERT_EQ(out.Graph.GraphNodes.size(), 2u);
  // With no activities the start node has the index 0 and the end node 1.
  EXPECT_EQ(out.Graph.GraphNodes.at(0).Name, "NODE_START");
  EXPECT_EQ(out.Graph.GraphNodes.at(1).Name, "NODE_END");

  Settings.EventLogSettings.CaseId.UID = Case->UID();
  // A UID that belongs to no attribute is treated differently from an empty one: the item fails.
  Settings.EventLogSettings.Activity.UID = TUID::CreateUnique();
  EXPECT_EQ(Errors(Item()), "optional dependency not found.");

  Settings.EventLogSettings.Activity.UID = Activity->UID();
  Settings.EventLogSettings.Timestamp.UID = Time->UID();
  // All attributes are valid now, but the attribute Case is passed as the records item, so this
  // failure comes from the records alone.
  TTableItemMineProcess* withoutRecords =
      GetMineProcessItem(*Table, "TableItemMineProcess", taMineProcess, aaPrivate, Case->UID(), TUID(), Settings,
                         pgstDetail);
  EXPECT_EQ(Errors(withoutRecords), "mine process requires data cache.");
}

TEST_F(MineProcessItemTest, FiltersThatExcludeEveryCaseGiveTheNoCasesMessage) {
  // Marks every record as excluded before anything is mined, so the first computation already sees
  // the filter.
  for (int32_t r = 0; r < Table->DataCount(); ++r) Records->SetFilterExclusion(r, 1);
  Settings.NoCasesMessage = "Nothing to show";
  const TTableItemMineProcess::TOutput& out = Mined(Item());
  EXPECT_EQ(out.Result.NumberOfCasesInFilter, 0);
  // The designer's text takes the place where other problems of the data are reported as well.
  EXPECT_EQ(out.Result.NoDataError, "Nothing to show");
  EXPECT_EQ(out.Graph.EdgeMetrics.size(), 0u);
}

// The application keeps every computed graph in its data cache: marks set from outside must reach
// the graph's input hash, or a graph over other marks answers from the cache with the earlier graph.
TEST_F(MineProcessItemTest, NewMarksOfTheRecordsItemMineAgainAndEarlierMarksGiveTheEarlierGraph) {
  // Excludes one case, mines and returns the edges as text. The text stays comparable after the
  // item is computed again for another case.
  const auto mine = [&](int excludedCase) {
    // Cases of the records: y x x y x z z z.
    const std::vector<int> caseOf = {1, 0, 0, 1, 0, 2, 2, 2};
    Records->SetFilterExclusions(Table->DataCount(), [&](int32_t r) { return caseOf[r] == excludedCase ? 1 : 0; });
    // Setting the marks is not enough: the records item has to drop its output, so that the graph
    // depending on it is computed anew.
    Records->DeInitialize("case filter changed");
    return EdgesText(Mined(Item()).Graph);
  };
  // Only y goes from Register straight to Pay, so this edge tells the two graphs apart: it is
  // missing without y and present without x.
  const std::string withoutY = mine(1);
  const std::string withoutX = mine(0);
  EXPECT_NE(withoutX, withoutY);
  EXPECT_THAT(withoutX, HasSubstr("Register>Pay=1/1"));
  EXPECT_THAT(withoutY, testing::Not(HasSubstr("Register>Pay")));
  // Returning to earlier marks must bring back the earlier graph and not the last one computed.
  EXPECT_EQ(mine(1), withoutY);
  EXPECT_EQ(mine(0), withoutX);
}

TEST_F(MineProcessItemTest, WeightThresholdExpressions) {
  const struct {
    const char* name;
    const char* text;
    int32_t threshold;
    TMineAlgoResult result;
  } rows[] = {
      {"empty", "", 1, marOk},
      {"comment only", "/* none */", 1, marOk},
      {"integer", "3", 3, marOk},
      {"text", "\"three\"", 1, marWeightTreshold},
      {"errors", "3 +", 1, marWeightTreshold},
  };
  // An empty text or a lone comment counts as no threshold, and 1 is used. A text value or a
  // broken expression also leaves 1, but the result marWeightTreshold tells the user that the
  // expression was not used.
  for (const auto& row : rows) {
    Settings.WeightThreshold.SetText(row.text);
    const TTableItemMineProcess::TOutput& out = Mined(Item());
    EXPECT_EQ(out.WeightThreshold, row.threshold) << row.name;
    EXPECT_EQ(out.InitializationResult, row.result) << row.name;
  }
}

TEST(EdgeMetricNames, EveryNameRowByRow) {
  // The numbers are the enumeration values, which the cache form of the mining output stores.
  // Reordering the enumeration would change the meaning of what was stored.
  const std::pair<const char*, int> rows[] = {
      {"Max time", 0},        {"Avg time", 1},         {"Number of events", 2}, {"Sum custom", 3},
      {"Number of cases", 4}, {"Min time", 5},         {"Total time", 6},       {"Min custom", 7},
      {"Avg custom", 8},      {"Max custom", 9},       {"Median custom", 10},   {"Median time", 11},
      {"Case percentage", 12}, {"Selected metric", 13},
  };
  for (const auto& [name, value] : rows) {
    TEdgeMetric metric = emExpression;
    EXPECT_TRUE(EdgeMetricOfName(name, metric)) << name;
    EXPECT_EQ(static_cast<int>(metric), value) << name;
  }
  // Names are exact: another case, spacing or an unlisted metric is no name.
  for (const char* other : {"selected metric", "Max time ", "", "Expression"}) {
    TEdgeMetric metric = emFreq;
    // A name that is not found leaves the caller's metric as it was.
    EXPECT_FALSE(EdgeMetricOfName(other, metric)) << other;
    EXPECT_EQ(metric, emFreq) << other;
  }
}

TEST_F(MineProcessItemTest, TheMetricInForceIsAlwaysAConcreteMetric) {
  const struct {
    const char* name;
    bool button;
    TEdgeMetricDef user;
    TEdgeMetricDef selected;
    const char* expression;
    TEdgeMetricDef expected;
    bool logged;
  } rows[] = {
      {"end user's choice", true, emFreq, emMaxWT, "", emFreq, false},
      {"end user's selected metric is the designer's", true, emAuto, emMaxWT, "", emMaxWT, false},
      {"designer's metric", false, emFreq, emSumWT, "", emSumWT, false},
      {"designer's automatic metric", false, emFreq, emAuto, "", emCaseFreq, false},
      {"empty metric expression", false, emFreq, emExpression, "", emCaseFreq, false},
      {"metric by name", false, emFreq, emExpression, "\"Median time\"", emMedianWT, false},
      {"name in other case", false, emFreq, emExpression, "\"median time\"", emFreq, true},
      {"name of the selected metric", false, emFreq, emExpression, "\"Selected metric\"", emCaseFreq, false},
      {"unknown name, automatic end-user metric", false, emAuto, emExpression, "\"x\"", emCaseFreq, true},
  };
  // With the metrics button the end user's choice counts, and an automatic choice passes to the
  // designer's metric. Without the button the designer's metric is used directly. An automatic
  // metric or an empty expression ends in emCaseFreq. An expression that gives an unknown name is
  // logged and falls back to the end user's metric, and to emCaseFreq if that is automatic too.
  for (const auto& row : rows) {
    Settings.ShowMetricsButton = row.button;
    Settings.SliderState.EdgeMetricType = row.user;
    Settings.SelectedMetric = row.selected;
    Settings.SelectedMetricExpression.SetText(row.expression);
    // Empties the collected messages, so that only those of this row are examined below.
    TakeCollectedLogMessages();
    EXPECT_EQ(Mined(Item()).EdgeMetricType, row.expected) << row.name;
    const std::vector<std::string> log = TakeCollectedLogMessages();
    bool found = false;
    // Other messages may be in the log too, so the line is searched for and not expected at a
    // fixed place.
    for (const std::string& line : log) found |= line.find("is not a valid process graph metric.") != std::string::npos;
    EXPECT_EQ(found, row.logged) << row.name;
  }
}

TEST_F(MineProcessItemTest, ColourModesWithoutTheirCaseSetsAreTheDefault) {
  // Each of these modes needs expressions or sets that pick cases. None is set here, so the graph
  // is mined as a plain one and all three questions about the mode are answered with no.
  for (const TPGraphColorMode mode : {pgcmCustom, pgcmHighlight, pgcmCompare, pgcmCompareRef}) {
    Settings.GraphColorMode = mode;
    const TTableItemMineProcess::TOutput& out = Mined(Item());
    EXPECT_EQ(out.ColorMode, pgcmDefault) << mode.ToInt();
    EXPECT_FALSE(out.IsHighlight());
    EXPECT_FALSE(out.IsCompare());
    EXPECT_FALSE(out.IsCompareRef());
  }
  // Before the first computation the mode is not known, so asking for it is a mistake of the
  // caller and stops at an assertion instead of answering false.
  TTableItemMineProcess::TOutput fresh;
  EXPECT_THAT(lu_test::AssertionLine([&] { (void)fresh.IsCompare(); }),
              HasSubstr("InitializationResult != marNotYetInitialized"));
}

// Case sets by the sum of their event times: x 6.5, y 6 and z 6.
class MineProcessCaseSetTest : public MineProcessItemTest {
 protected:
  void SetUp() override {
    MineProcessItemTest::SetUp();
    // As a process graph item's settings do: the case-set expressions are evaluated on its table.
    Settings.TableName.UID = Table->UID();
    // The times again under a name that is no function name.
    Hours = lu_test::AddPlainAttribute(Table, "Hours", adtDouble, {"4", "1", "3.5", "2", "2", "1", "2", "3"});
    DataSet.AddToAttributeUIDCache(Hours);
  }
  TAttributePlain* Hours = nullptr;
  // Builds an expression such as "sum(records.Hours) > 6.2", with the real reference text of the
  // attribute. With the sums 6.5, 6 and 6, "> 6.2" picks x, "< 6.2" picks y and z, and "> 100"
  // picks nothing.
  std::string TimeSum(const std::string& comparison) const {
    return "sum(records." + AttributeReferenceText(*Hours, true, 'A') + ") " + comparison;
  }
  // "from>to=weight/case frequency" of the second (non-highlighted) metric set.
  static std::string SecondEdgesText(const TMinedGraph& graph) {
    std::ostringstream out;
    for (const auto& [key, edge] : graph.EdgeMetrics) {
      out << graph.GraphNodes.at(key.first).Name << ">" << graph.GraphNodes.at(key.second).Name << "="
          << edge.SecondMetrics.Weight << "/" << edge.SecondMetrics.CaseFreq << " ";
    }
    return out.str();
  }
};

TEST_F(MineProcessCaseSetTest, DashboardItemExpressionsAreSharedAggregatesOverTheirLevels) {
  Settings.TableName.UID = Table->UID();
  TExpressionString expression(Settings.HighlightRefExp.Settings(), TimeSum("> 6.2"));
  // The callback collects the UIDs of the attributes that the caller comes to depend on.
  std::vector<TUID> registered;
  const TDependencyCallback callback([&](const TUID& uid) { registered.push_back(uid); });
  TAttributeAggregate* three =
      CreateDashboardItemExpressionAttribute(Settings, *Table->GetApplication(), Table->GetApplication(), expression,
                                             true, callback, {Case->UID(), Activity->UID(), Time->UID()}, -1, true);
  // One level for each of the three attributes passed.
  EXPECT_EQ(three->ExpressionLevel, 3);
  EXPECT_THAT(three->Name(), testing::StartsWith("internal_DashboardItemExpression"));
  EXPECT_EQ(three->TempAttributeFor, taDashboardItemTreeExpression);
  EXPECT_EQ(
      CreateDashboardItemExpressionAttribute(Settings, *Table->GetApplication(), Table->GetApplication(), expression,
                                             true, callback, {Case->UID(), Activity->UID(), Time->UID()}, -1, true),
      three);
  // The second call found the existing attribute, yet it was reported again. A caller must learn
  // of its dependency even when another one created the attribute.
  EXPECT_EQ(registered, (std::vector<TUID>{three->UID(), three->UID()}));
  // The same expression over the case alone is a different attribute, because the levels are part
  // of what identifies it.
  TAttributeAggregate* perCase = CreateDashboardItemExpressionAttribute(
      Settings, *Table->GetApplication(), Table->GetApplication(), expression, true, callback, {Case->UID()}, 1, false);
  EXPECT_NE(perCase, three);
  // One value per case: x is the only case above 6.2.
  EXPECT_NE(perCase->NumericValueOfRecord(1), 0) << "a record of x";
  EXPECT_EQ(perCase->NumericValueOfRecord(0), 0) << "a record of y";
}

TEST_F(MineProcessCaseSetTest, HighlightModeMinesTheHighlightedCasesBesideAllOthers) {
  Settings.GraphColorMode = pgcmHighlight;
  Settings.HighlightRefExp.SetText(TimeSum("> 6.2"));
  TTableItemMineProcess* item = Item();
  const TTableItemMineProcess::TOutput& out = Mined(item);
  // Mined returns an output even after a failure, so the errors are checked before the numbers are
  // trusted.
  ASSERT_EQ(Errors(item), "");
  EXPECT_EQ(out.ColorMode, pgcmHighlight);
  EXPECT_TRUE(out.IsHighlight());
  EXPECT_EQ(out.NumberOfCountedCases, 1);
  // The second count is 3 and not 2: it covers every case, the highlighted x included.
  EXPECT_EQ(out.NumberOfNonHighlightedCases, 3);
  // Only case x is highlighted; an edge only others pass keeps weight 0 outside the compare modes.
  EXPECT_EQ(EdgesText(out.Graph), "Check>Pay=1/1 Pay>NODE_END=1/1 Register>Check=1/1 Register>Pay=0/0 "
                                  "NODE_START>Register=1/1 ");
  // The first metric set counts x alone, while the second repeats the plain graph of all three
  // cases. Register>Pay is passed only by y, so it has weight 0 in the first set and 1 in the
  // second.
  EXPECT_EQ(SecondEdgesText(out.Graph), "Check>Pay=2/2 Pay>NODE_END=3/3 Register>Check=2/2 Register>Pay=1/1 "
                                        "NODE_START>Register=3/3 ");
  // The case-set attribute is a dependency: a new expression is another item.
  Settings.HighlightRefExp.SetText(TimeSum("> 6.7"));
  // No case has a sum above 6.7, but that is not known yet: the item differs by its expression and
  // not by the result.
  EXPECT_NE(Item(), item);
}

TEST_F(MineProcessCaseSetTest, CompareModeMinesProcessBAgainstProcessA) {
  Settings.GraphColorMode = pgcmCompare;
  // The two expressions split the cases: A is x, B is y and z. No case has a sum of exactly 6.2.
  Settings.ProcessAExpr.SetText(TimeSum("> 6.2"));
  Settings.ProcessBExpr.SetText(TimeSum("< 6.2"));
  TTableItemMineProcess* item = Item();
  const TTableItemMineProcess::TOutput& out = Mined(item);
  ASSERT_EQ(Errors(item), "");
  EXPECT_EQ(out.ColorMode, pgcmCompare);
  EXPECT_TRUE(out.IsCompare());
  // The full set is process B (y and z); elements that only A passes get weight 1.
  EXPECT_EQ(EdgesText(out.Graph), "Check>Pay=1/1 Pay>NODE_END=2/2 Register>Check=1/1 Register>Pay=1/1 "
                                  "NODE_START>Register=2/2 ");
  EXPECT_EQ(SecondEdgesText(out.Graph), "Check>Pay=1/1 Pay>NODE_END=1/1 Register>Check=1/1 Register>Pay=0/0 "
                                        "NODE_START>Register=1/1 ");
}

TEST_F(MineProcessCaseSetTest, CompareModeWithOneEmptyProcessStaysCompare) {
  Settings.GraphColorMode = pgcmCompare;
  // No case reaches this sum, so process A is defined but empty. The mode depends on whether an
  // expression is given, not on whether it finds cases.
  Settings.ProcessAExpr.SetText(TimeSum("> 100"));
  Settings.ProcessBExpr.SetText(TimeSum("> 0"));
  EXPECT_EQ(Mined(Item()).ColorMode, pgcmCompare);
  // Without its expression, process A is not defined at all and there is nothing to compare with.
  Settings.ProcessAExpr.SetText("");
  EXPECT_EQ(Mined(Item()).ColorMode, pgcmDefault);
}

TEST_F(MineProcessItemTest, EveryChangeOfTheGraphSettingsMakesAnotherItem) {
  using TChange = std::function<void(TProcessGraphSettings&)>;
  // For rows that need no preparation.
  const TChange none = [](TProcessGraphSettings&) {};
  // Brings the designer's metric into force, as the end user's choice counts only while the button
  // is shown.
  const TChange buttonOff = [](TProcessGraphSettings& s) { s.ShowMetricsButton = false; };
  // Setup is applied to both settings and change only to the second, so the two differ in the
  // change alone. The last column says whether the change must lead to another item.
  const struct {
    const char* name;
    TChange setup;
    TChange change;
    bool mined;
  } rows[] = {
      // The item holds the whole graph settings: what only the layout, the JSON or the client reads
      // makes another item too.
      {"metric colour", none, [](TProcessGraphSettings& s) { s.MetricColor.Color = 0xFF102030u; }, true},
      {"process colours", none,
       [](TProcessGraphSettings& s) {
         s.ProcessAColor.Color = 0xFF000001u;
         s.CompliantColor.Color = 0xFF000002u;
       },
       true},
      {"edge width metric", none, [](TProcessGraphSettings& s) { s.WidthMetricType = emMaxWT; }, true},
      {"node bar of a metric without medians", none,
       [](TProcessGraphSettings& s) {
         s.ShowNodeBar = true;
         s.NodeBarMetricType = emAvgWT;
       },
       true},
      {"median node bar not shown", none, [](TProcessGraphSettings& s) { s.NodeBarMetricType = emMedianWT; }, true},
      {"horizontal layout", none, [](TProcessGraphSettings& s) { s.GraphLayout = pglHorizontal; }, true},
      {"no start and end icons", none, [](TProcessGraphSettings& s) { s.ShowStartEnd = pgseNone; }, true},
      {"no hints", none,
       [](TProcessGraphSettings& s) {
         s.EdgeHintType = pgehNone;
         s.NodeHintType = pgnhNone;
       },
       true},
      {"hint and label texts", none,
       [](TProcessGraphSettings& s) {
         s.NodeHint.SetText("\"hint\"");
         s.LabelExpressionProcessA.SetText("\"A\"");
       },
       true},
      {"legend, buttons and layout options", none,
       [](TProcessGraphSettings& s) {
         s.ShowLegend = false;
         s.ShowAnimationButton = false;
         s.ConstrainEdges = true;
         s.ExtraDotOptions = "ranksep=1";
       },
       true},
      // The end user's slider positions are state of the graph, not its settings: the graph mined for
      // them is found again.
      {"slider positions", none,
       [](TProcessGraphSettings& s) {
         // These are the only changes that keep the item. They act on the filter after the mining,
         // and the detail slider does not use the edge percentage. The end user's metric is also
         // part of SliderState, but it changes the item, as rows below show.
         s.SliderState.ComplexitySliderPercentage = 10;
         s.SliderState.EdgeFreqPercentage = 20;
       },
       false},
      {"custom colour mode", none, [](TProcessGraphSettings& s) { s.GraphColorMode = pgcmCustom; }, true},
      {"highlight expression outside its mode", none, [](TProcessGraphSettings& s) { s.HighlightRefExp.SetText("1"); },
       true},
      {"A/B choice outside the compare mode", none, [](TProcessGraphSettings& s) { s.ShowAB = pgabShowA; }, true},
      {"complete cases outside the case-set modes", none,
       [this](TProcessGraphSettings& s) { s.AlwaysShowComplete.UID = Case->UID(); }, true},
      {"designer's metric under the end user's choice", none,
       [](TProcessGraphSettings& s) { s.SelectedMetric = emMaxWT; }, true},
      {"end user's metric without the metrics button", buttonOff,
       [](TProcessGraphSettings& s) { s.SliderState.EdgeMetricType = emFreq; }, true},
      {"weight threshold", none, [](TProcessGraphSettings& s) { s.WeightThreshold.SetText("2"); }, true},
      {"no-cases message", none, [](TProcessGraphSettings& s) { s.NoCasesMessage = "None"; }, true},
      {"working days", none, [](TProcessGraphSettings& s) { s.TimeInWorkingdays = true; }, true},
      {"size attribute", none, [this](TProcessGraphSettings& s) { s.EventLogSettings.Size.UID = Time->UID(); }, true},
      {"median edge width", none, [](TProcessGraphSettings& s) { s.WidthMetricType = emMedianWT; }, true},
      {"median node bar", none,
       [](TProcessGraphSettings& s) {
         s.ShowNodeBar = true;
         s.NodeBarMetricType = emMedianCustom;
       },
       true},
      {"extensive edge hint", none, [](TProcessGraphSettings& s) { s.EdgeHintType = pgehExtensive; }, true},
      {"extensive node hint", none, [](TProcessGraphSettings& s) { s.NodeHintType = pgnhExtensive; }, true},
      {"circular layout", none, [](TProcessGraphSettings& s) { s.GraphLayout = pglCircular; }, true},
      {"start and end nodes", none, [](TProcessGraphSettings& s) { s.ShowStartEnd = pgseNodes; }, true},
      {"highlight mode", none, [](TProcessGraphSettings& s) { s.GraphColorMode = pgcmHighlight; }, true},
      {"A/B choice in the compare mode", [](TProcessGraphSettings& s) { s.GraphColorMode = pgcmCompare; },
       [](TProcessGraphSettings& s) { s.ShowAB = pgabShowA; }, true},
      // The case sets see the records the graph shows, whole cases among them.
      {"complete cases in the compare mode", [](TProcessGraphSettings& s) { s.GraphColorMode = pgcmCompare; },
       [this](TProcessGraphSettings& s) { s.AlwaysShowComplete.UID = Case->UID(); }, true},
      {"end user's metric", none, [](TProcessGraphSettings& s) { s.SliderState.EdgeMetricType = emFreq; }, true},
      {"designer's metric without the metrics button", buttonOff,
       [](TProcessGraphSettings& s) { s.SelectedMetric = emMaxWT; }, true},
      {"end user's metric as the fallback of the designer's expression",
       [](TProcessGraphSettings& s) {
         // The name in the expression is unknown, so the end user's metric comes into force even
         // though the button is hidden.
         s.ShowMetricsButton = false;
         s.SelectedMetric = emExpression;
         s.SelectedMetricExpression.SetText("\"no metric\"");
       },
       [](TProcessGraphSettings& s) { s.SliderState.EdgeMetricType = emFreq; }, true},
  };
  for (const auto& row : rows) {
    // A copy for each row, so no change carries over to the next one.
    TProcessGraphSettings before(Settings);
    row.setup(before);
    TTableItemMineProcess* item = GetMineProcessItem(*Table, "TableItemMineProcess", taMineProcess, aaPrivate,
                                                     Records->UID(), TUID(), before, pgstDetail);
    // Only the first item is computed. The second is compared by identity, so rows with incomplete
    // settings, such as a compare mode without expressions, need no valid graph.
    item->EnsureInitialized();
    const luhash_t mined = item->OutputHash();
    // Starts from the prepared settings and not from the fixture's, or the setup would count as a
    // change too.
    TProcessGraphSettings after(before);
    row.change(after);
    TTableItemMineProcess* next = GetMineProcessItem(*Table, "TableItemMineProcess", taMineProcess, aaPrivate,
                                                     Records->UID(), TUID(), after, pgstDetail);
    EXPECT_EQ(next != item, row.mined) << row.name;
    // The item that is found again must also have kept its output, or moving a slider would mine
    // the graph anew.
    if (!row.mined) {
      EXPECT_TRUE(item->Initialized()) << row.name;
      EXPECT_EQ(item->OutputHash(), mined) << row.name;
    }
  }
}

TEST_F(MineProcessItemTest, ExtensiveHintsAndMedianMetricsKeepTheMedians) {
  // Check to Pay waits 1.5 in case x and 1 in case z.
  const struct {
    const char* name;
    std::function<void(TProcessGraphSettings&)> change;
    double median;
  } rows[] = {
      {"simple hints", [](TProcessGraphSettings&) {}, 0},
      {"extensive edge hint", [](TProcessGraphSettings& s) { s.EdgeHintType = pgehExtensive; }, 1.25},
      {"extensive node hint", [](TProcessGraphSettings& s) { s.NodeHintType = pgnhExtensive; }, 1.25},
      {"median edge width", [](TProcessGraphSettings& s) { s.WidthMetricType = emMedianWT; }, 1.25},
  };
  // Medians are kept only when something shows them; with simple hints the field stays 0. For
  // Check to Pay the median of 1.5 and 1 is their mean, 1.25.
  for (const auto& row : rows) {
    TProcessGraphSettings settings(Settings);
    row.change(settings);
    TTableItemMineProcess* item = GetMineProcessItem(*Table, "TableItemMineProcess", taMineProcess, aaPrivate,
                                                     Records->UID(), TUID(), settings, pgstDetail);
    EXPECT_EQ(Mined(item).Graph.EdgeMetrics.at({Key("Check"), Key("Pay")}).Metrics.Throughput.Median, row.median)
        << row.name;
  }
}

// The item takes the whole graph settings and the end user's metric as it was set, even where the
// metric in force does not read it.
TEST_F(MineProcessItemTest, TheItemKeepsTheWholeSettingsAndTheEndUsersMetric) {
  // The button is off, so emFreq is not the metric in force, yet the item has to keep it.
  Settings.ShowMetricsButton = false;
  Settings.SliderState.EdgeMetricType = emFreq;
  Settings.MetricColor.Color = 0xFF102030u;
  const auto& made = static_cast<const TTableItemMineProcess::TSettings&>(*Item()->Settings());
  // This is the end user's choice as set, unlike EdgeMetricType of the output, which holds the
  // metric in force.
  EXPECT_EQ(made.EdgeMetricType, emFreq);
  EXPECT_EQ(made.GraphSettings.MetricColor.Color, 0xFF102030u);
  EXPECT_FALSE(made.GraphSettings.ShowMetricsButton);
}

TEST_F(MineProcessItemTest, AStoredFormOfTheWholeGraphSettingsNamesTheSameItem) {
  Settings.WeightThreshold.SetText("2");
  Settings.MetricColor.Color = 0xFF102030u;
  Settings.GraphLayout = pglHorizontal;
  Settings.NodeHint.SetText("\"hint\"");
  // Settings filled by hand in the way the getter would do it: the graph settings, the end user's
  // metric and the records item.
  TTableItemMineProcess::TSettings whole;
  whole.GraphSettings.Assign(Settings);
  whole.EdgeMetricType = emFreq;
  whole.MineProcessRecordsUUID = Records->UID();
  const TBXMLNodePtr node = MakeBXMLNode("Settings");
  whole.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  // The stored form holds what the designer set, and reading it keeps all of it.
  TTableItemMineProcess::TSettings read;
  // Reading into a fresh object shows that each value below really went through the XML.
  read.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read.GraphSettings.WeightThreshold.Text(), "2");
  EXPECT_EQ(read.GraphSettings.EventLogSettings.Activity.UID, Activity->UID());
  EXPECT_EQ(read.GraphSettings.MetricColor.Color, 0xFF102030u);
  EXPECT_EQ(read.GraphSettings.GraphLayout, pglHorizontal);
  EXPECT_EQ(read.GraphSettings.NodeHint.Text(), "\"hint\"");
  EXPECT_EQ(read.EdgeMetricType, emFreq);

  // The end user's metric was stored as a field of its own, so it must also be set here before the
  // getter builds the settings to compare with.
  Settings.SliderState.EdgeMetricType = emFreq;
  const auto& made = static_cast<const TTableItemMineProcess::TSettings&>(*Item()->Settings());
  // The stored graph settings still equal those of the item, although the end user's metric was
  // set only after they had been copied.
  EXPECT_TRUE(read.GraphSettings == made.GraphSettings);
  EXPECT_EQ(read.EdgeMetricType, made.EdgeMetricType);
}

// One case through n activities.
class MineProcessActivityCapTest : public lu_test::MineProcessFixture {
 protected:
  // Calls the set-up of the base fixture and passes over that of MineProcessFixture, because each
  // row builds an event log of its own.
  void SetUp() override { lu_test::AttributeFixture::SetUp(); }
  // Makes n events of a single case, with the activities A0, A1 and so on at the times 0, 1 and so
  // on. The graph is then one chain with n different activities.
  void BuildActivities(int32_t n) {
    std::vector<std::string> cases(static_cast<std::size_t>(n), "c"), activities, times;
    for (int32_t i = 0; i < n; ++i) {
      activities.push_back("A" + std::to_string(i));
      times.push_back(std::to_string(i));
    }
    Build(cases, activities, times);
  }
};

TEST_F(MineProcessActivityCapTest, GraphsBeyondTheLayoutsSizeAreNotMined) {
  // The limit depends on the layout: 1000 activities are refused in the vertical layout, and half
  // as many in the circular one. Each pair of rows stands on both sides of its limit.
  const struct {
    const char* name;
    int32_t activities;
    int32_t layout;
    TMineAlgoResult result;
  } rows[] = {
      {"999 activities", 999, pglVertical, marOk},
      {"1000 activities", 1000, pglVertical, marActivityCap},
      {"499 activities circular", 499, pglCircular, marOk},
      {"500 activities circular", 500, pglCircular, marActivityCap},
  };
  for (const auto& row : rows) {
    BuildActivities(row.activities);
    Settings.GraphLayout = row.layout;
    const TTableItemMineProcess::TOutput& out = Mined(Item());
    EXPECT_EQ(out.InitializationResult, row.result) << row.name;
    // Reaching the limit is a result, not an error. Nothing is mined: no cases, no variations and
    // only the start and end nodes in the graph.
    if (row.result == marActivityCap) {
      EXPECT_EQ(out.Result.NumberOfMinedCases, 0) << row.name;
      EXPECT_TRUE(out.Result.Variations.empty()) << row.name;
      EXPECT_EQ(out.Graph.GraphNodes.size(), 2u) << row.name;
    } else {
      // Each activity has its own node, and the start and end nodes make two more.
      EXPECT_EQ(out.Graph.GraphNodes.size(), static_cast<std::size_t>(row.activities) + 2) << row.name;
    }
  }
}

TEST_F(MineProcessItemTest, TheOutputRoundTripsThroughTheCacheForm) {
  const TTableItemMineProcess::TOutput& out = Mined(Item());
  TStringStream saved;
  // Saving and loading share one function that is not const, hence the cast on the const output.
  const_cast<TTableItemMineProcess::TOutput&>(out).tofromStream(CurrentSave(), saved);

  TStringStream in(saved.Data());
  TTableItemMineProcess::TOutput read;
  read.tofromStream(CurrentLoad(), in);
  EXPECT_EQ(read.Graph, out.Graph);
  EXPECT_EQ(read.Result.ActivityMap, out.Result.ActivityMap);
  EXPECT_EQ(read.Result.NumberOfCasesInFilter, out.Result.NumberOfCasesInFilter);
  EXPECT_EQ(read.InitializationResult, marOk);
  EXPECT_EQ(read.EdgeMetricType, out.EdgeMetricType);
  EXPECT_EQ(read.ActivityCount, 3);
  TStringStream again;
  read.tofromStream(CurrentSave(), again);
  // Covers the fields that are not compared above: anything lost while reading would be missing
  // from the second form.
  EXPECT_EQ(again.Data(), saved.Data());

  TStringStream old(saved.Data());
  // The same bytes, announced as coming from just before the current cache form. They are refused
  // instead of being read with the wrong fields, and the caller can compute the graph again.
  EXPECT_EQ(lu_test::ErrorText<TLoadAttrCacheException>([&] {
              read.tofromStream(lu_test::BeforeMajor(lseLoadBinary, MajorMineProcessCache), old);
            }),
            "Cache too old");

  // The last five int32: result, metric, colour mode, threshold, activity count.
  const std::size_t tail = saved.Data().size() - 5 * sizeof(int32_t);
  const struct {
    const char* name;
    std::size_t at;
    int32_t value;
  } damages[] = {{"result", tail, 4}, {"metric", tail + 4, 15}, {"colour mode", tail + 8, 5}};
  for (const auto& damage : damages) {
    std::string bytes = saved.Data();
    // Overwrites a whole integer in place, so the length of the form and all other fields stay as
    // they were.
    std::memcpy(bytes.data() + damage.at, &damage.value, sizeof damage.value);
    TStringStream bad(bytes);
    TTableItemMineProcess::TOutput target;
    // The error names the stored number, which is how each row shows that its own field was
    // refused.
    EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { target.tofromStream(CurrentLoad(), bad); }),
              "Invalid enum value: " + std::to_string(damage.value))
        << damage.name;
  }
}

TEST_F(MineProcessItemTest, SettingsKeepTheirKeysAndDefaults) {
  Settings.WeightThreshold.SetText("2");
  // A slider other than the default one, so the check of SliderType below cannot pass by falling
  // back.
  TTableItemMineProcess* item = Item(pgstEdgeActivity);
  const TBXMLNodePtr node = MakeBXMLNode("Settings");
  const_cast<TSettingsBase*>(item->Settings())->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  std::vector<std::string> keys;
  for (const TBXMLNodePtr& child : ChildNodesOf(node)) keys.push_back(child->Name());
  // The names and their order are the stored form. A renamed key would not be found in settings
  // stored earlier, and its value would silently become the default.
  EXPECT_THAT(keys, testing::ElementsAre("MineProcessRecordsUUID", "DashboardItemUUID", "GraphSettings",
                                         "EdgeMetricType", "ActivityFreqPercentage", "SliderType"));

  TTableItemMineProcess::TSettings read;
  read.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read.GraphSettings.WeightThreshold.Text(), "2");
  EXPECT_EQ(read.SliderType, pgstEdgeActivity);
  EXPECT_EQ(read.MineProcessRecordsUUID, Records->UID());

  TTableItemMineProcess::TSettings defaults;
  // A node without any keys gives the defaults. The percentage -1 is the same value that the
  // getter sets for the detail slider, which is the default slider here.
  defaults.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), MakeBXMLNode("Empty"));
  EXPECT_EQ(defaults.EdgeMetricType, emFreq);
  EXPECT_EQ(defaults.ActivityFreqPercentage, -1);
  EXPECT_EQ(defaults.SliderType, pgstDetail);
}

}  // namespace
}  // namespace DudizezAzevoz
