#include "processmining/UAnimationJson.h"

#include "fixtures/processmining/EventLogTesting.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "processmining/UMinerDirectlyFollows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <deque>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::TRow;
using lu_test::TTestLog;
using testing::ElementsAre;

constexpr int32_t A = 0, B = 1, C = 2;

// A small mined log with the readers a render hands over: times are 100 + the time value index,
// start values 100 + their value index, case texts "Case <id>".
class AnimationJsonTest : public testing::Test {
 protected:
  void Mine(const std::vector<TRow>& rows, const TMineEventLogOptions& options = {}) {
    Log = std::make_unique<TTestLog>(rows);
    EventLog = Log->Mine(true, options);
    Graph = TMinedGraph::WithStartAndEnd(Log->ActivityCount);
    TMinerDirectlyFollows().Mine(Graph, EventLog, Log->Names());
    Shown.clear();
    Cases.clear();
    for (const TVariation& v : EventLog.Variations) {
      Shown.insert(v.VariationActivitiesIndex);
      for (const TCase& c : CasesOfVariation(EventLog.AllVariationCases, v)) Cases.emplace_back(&c, &v);
    }
    In = {};
    In.EventLog = &EventLog;
    In.Graph = &Graph;
    In.ShownVariations = &Shown;
    In.EllipseSizes = &Sizes;
    In.NumberOfCasesInFilter = EventLog.NumberOfCasesInFilter;
    In.HasValidTimestampStart = EventLog.MinedCasesHasValidTimestampStart;
    In.ActivityOfRecord = [this](int32_t r) { return Log->Activities[static_cast<std::size_t>(r)]; };
    In.TimeOfRecord = [this](int32_t r) { return 100.0 + Log->Times[static_cast<std::size_t>(r)]; };
    if (Log->HasStart)
      In.StartValueIndexOfRecord = [this](int32_t r) { return Log->Starts[static_cast<std::size_t>(r)]; };
    In.StartValue = [](int32_t valueIndex) { return 100.0 + valueIndex; };
    In.CaseText = [](int32_t caseId) { return "Case " + std::to_string(caseId); };
  }
  const TVariation* VariationOf(int32_t caseId) const {
    for (const auto& [c, v] : Cases)
      if (c->CaseId == caseId) return v;
    return nullptr;
  }
  rapidjson::Document Write(bool cases, bool timestamps) {
    TJSONObject graph;
    if (cases) CreateCasesJson(In, graph, Cases);
    if (timestamps) CreateEventTimestampsJson(In, graph, Cases);
    Text = graph.GetJSON();
    rapidjson::Document document;
    ParseJson(document, Text, JsonExpectObject, true);
    return document;
  }

  std::unique_ptr<TTestLog> Log;
  TMinedEventLog EventLog;
  TMinedGraph Graph;
  TVariationIndexSet Shown;
  std::vector<double> Sizes;
  TAnimationCases Cases;
  TAnimationJsonInput In;
  std::string Text;
  std::deque<TCase> OwnCases;
};

std::vector<std::string> Keys(const rapidjson::Value& object) {
  std::vector<std::string> keys;
  for (const auto& member : object.GetObject()) keys.emplace_back(member.name.GetString());
  return keys;
}

// Case 0: A B C, case 1: A B (records 3, 4), case 2: a single A, case 3: C then A.
std::vector<TRow> SmallLog() {
  return {{0, A, 0}, {0, B, 1}, {0, C, 2}, {1, A, 3}, {1, B, 5}, {2, A, 9}, {3, C, 1}, {3, A, 4}};
}

TEST_F(AnimationJsonTest, CasesAndTheirSegments) {
  Mine(SmallLog());
  // The transition C > A is no edge of the graph that is drawn.
  Graph.EdgeMetrics.erase({C, A});
  // A size attribute that was valid when mined but is gone now: no size member, no failure.
  In.HasValidSizeAttr = true;
  const rapidjson::Document d = Write(true, true);
  EXPECT_THAT(Keys(d), ElementsAre("CaseVisible", "CaseStrings", "CaseNum", "EventTimestamps", "MinTime", "MaxTime",
                                   "EllipseSize"));
  EXPECT_EQ(Keys(d["CaseStrings"]).size(), 4u);
  EXPECT_EQ(std::string(d["CaseStrings"]["2"].GetString()), "Case 2");
  EXPECT_TRUE(d["CaseVisible"]["3"].GetBool());
  EXPECT_EQ(d["CaseNum"].GetInt(), 4);
  const rapidjson::Value& ts = d["EventTimestamps"];
  // The single-event case has no entry; the case without drawn transitions an empty one.
  EXPECT_FALSE(ts.HasMember("2"));
  EXPECT_TRUE(ts["3"].GetArray().Empty());
  ASSERT_EQ(ts["0"].GetArray().Size(), 2u);
  const rapidjson::Value& second = ts["0"][1];
  EXPECT_THAT(Keys(second), ElementsAre("tail", "head", "tailts", "headts", "dr"));
  EXPECT_EQ(std::string(second["tail"].GetString()), "B");
  EXPECT_EQ(std::string(second["head"].GetString()), "C");
  EXPECT_EQ(second["tailts"].GetDouble(), 101);
  EXPECT_EQ(second["headts"].GetDouble(), 102);
  EXPECT_EQ(second["dr"].GetInt(), 2);
  EXPECT_EQ(ts["1"][0]["dr"].GetInt(), 4);
  // The range covers every case of the shown variations, the single-event case too.
  EXPECT_EQ(d["MinTime"].GetDouble(), 100);
  EXPECT_EQ(d["MaxTime"].GetDouble(), 109);
  EXPECT_EQ(d["EllipseSize"].GetDouble(), 20.0);
}

TEST_F(AnimationJsonTest, TheRangeComesFromShownVariationsOnly) {
  Mine(SmallLog());
  Shown.erase(VariationOf(2)->VariationActivitiesIndex);
  Cases.erase(std::remove_if(Cases.begin(), Cases.end(), [](const auto& p) { return p.first->CaseId == 0; }),
              Cases.end());
  const rapidjson::Document d = Write(true, true);
  EXPECT_FALSE(d["CaseVisible"]["2"].GetBool());
  EXPECT_FALSE(d["CaseVisible"].HasMember("0"));
  // Case 0 is not animated but is shown: it still opens the range; case 2 (at 109) is not shown.
  EXPECT_EQ(d["MinTime"].GetDouble(), 100);
  EXPECT_EQ(d["MaxTime"].GetDouble(), 105);
}

TEST_F(AnimationJsonTest, StartTimestampsAddAStayInTheActivity) {
  Mine({TRow(0, A, 2).StartAt(1), TRow(0, B, 6).StartAt(4)});
  ASSERT_TRUE(In.HasValidTimestampStart);
  const rapidjson::Document d = Write(false, true);
  const rapidjson::Value& segments = d["EventTimestamps"]["0"];
  ASSERT_EQ(segments.GetArray().Size(), 2u);
  EXPECT_EQ(std::string(segments[0]["tail"].GetString()), "A");
  EXPECT_EQ(std::string(segments[0]["head"].GetString()), "A");
  EXPECT_EQ(segments[0]["tailts"].GetDouble(), 101);
  EXPECT_EQ(segments[0]["headts"].GetDouble(), 102);
  EXPECT_TRUE(segments[0]["isInActivity"].GetBool());
  EXPECT_EQ(std::string(segments[1]["head"].GetString()), "B");
  EXPECT_EQ(segments[1]["tailts"].GetDouble(), 102);
  EXPECT_EQ(segments[1]["headts"].GetDouble(), 104);
  EXPECT_FALSE(segments[1].HasMember("isInActivity"));
  EXPECT_EQ(segments[1]["dr"].GetInt(), 1);
}

TEST_F(AnimationJsonTest, StartingAtTheSameTimeCountsFromEachCaseStart) {
  Mine(SmallLog());
  In.AnimationsStartAtSameTime = true;
  const rapidjson::Document d = Write(false, true);
  EXPECT_EQ(d["EventTimestamps"]["1"][0]["tailts"].GetDouble(), 0);
  EXPECT_EQ(d["EventTimestamps"]["1"][0]["headts"].GetDouble(), 2);
  EXPECT_EQ(d["MinTime"].GetDouble(), 0);
  EXPECT_EQ(d["MaxTime"].GetDouble(), 3);
}

// With relative times the range is widened only by segments: with cases but none written, it stays
// as it started; only without any case is it empty.
TEST_F(AnimationJsonTest, NoSegmentLeavesTheRangeAsItStarted) {
  Mine(SmallLog());
  In.AnimationsStartAtSameTime = true;
  Graph.EdgeMetrics.clear();
  rapidjson::Document d = Write(false, true);
  EXPECT_TRUE(d["EventTimestamps"]["0"].GetArray().Empty());
  EXPECT_EQ(d["MinTime"].GetDouble(), 1.7976931348623157e308);
  EXPECT_EQ(d["MaxTime"].GetDouble(), 0);

  Cases.clear();
  In.AnimationsStartAtSameTime = false;
  d = Write(true, true);
  EXPECT_FALSE(d.HasMember("EventTimestamps"));
  EXPECT_EQ(d["MinTime"].GetDouble(), 0);
  EXPECT_EQ(d["MaxTime"].GetDouble(), 0);
  EXPECT_TRUE(d["CaseVisible"].GetObject().ObjectEmpty());
}

TEST_F(AnimationJsonTest, CompareAndHighlightModes) {
  Mine({TRow(0, A, 0).InProcessA(), TRow(0, B, 1).InProcessA(), TRow(1, A, 0).InProcessB(),
        TRow(1, B, 2).InProcessB(), TRow(2, A, 0).InProcessA().InProcessB(), TRow(2, B, 3).InProcessA().InProcessB()},
       {.IsCompare = true});
  // A case in neither process, as a fallen-back mining leaves it.
  OwnCases.push_back({3, Cases[0].first->SortedRecordsIndex, 0});
  Cases.emplace_back(&OwnCases.back(), Cases[0].second);
  In.GraphColorMode = pgcmCompare;
  rapidjson::Document d = Write(true, true);
  // Without the compare flag of the layout no case is left out; the groups come from the sets.
  EXPECT_THAT(Keys(d), ElementsAre("CaseSetMembership", "CaseVisible", "CaseStrings", "CaseNum", "EventTimestamps",
                                   "MinTime", "MaxTime", "EllipseSize"));
  EXPECT_EQ(d["CaseSetMembership"]["0"].GetInt(), 1);
  EXPECT_EQ(d["CaseSetMembership"]["1"].GetInt(), 3);
  EXPECT_EQ(d["CaseSetMembership"]["2"].GetInt(), 0);
  EXPECT_EQ(d["CaseSetMembership"]["3"].GetInt(), 2);
  In.HasColorModeCompare = true;
  d = Write(true, true);
  for (const char* member : {"CaseSetMembership", "CaseVisible", "CaseStrings", "EventTimestamps"})
    EXPECT_FALSE(d[member].HasMember("3")) << member;
  // Case 2 ends last among the cases of the mined log.
  EXPECT_EQ(d["MaxTime"].GetDouble(), 103);

  Mine({TRow(0, A, 0).Highlighted(), TRow(0, B, 1), TRow(1, A, 0), TRow(1, B, 2)}, {.IsHighlight = true});
  In.HasColorModeHighlight = true;
  d = Write(true, false);
  EXPECT_TRUE(d["CaseVisible"]["0"].GetBool());
  EXPECT_FALSE(d["CaseVisible"]["1"].GetBool());
}

TEST_F(AnimationJsonTest, HintsSizesAndColoursPerRecord) {
  Mine(SmallLog());
  Sizes = {1, 2, 3, 4, 5, 6, 7, 8};
  In.HasValidSizeAttr = true;
  In.EllipseHint = [](int32_t r) { return "hint " + std::to_string(r); };
  In.FormattedSize = [](int32_t r) { return std::to_string(r * 10) + " kg"; };
  In.CaseColour = [](int32_t r) { return 0xFF000000u | static_cast<uint32_t>(r); };
  Shown.erase(VariationOf(3)->VariationActivitiesIndex);
  const rapidjson::Document d = Write(true, true);
  EXPECT_EQ(Keys(d).front(), "EllipseHints");
  // Every event of every shown animated case, keyed by record; case 3 (records 6, 7) is not shown.
  EXPECT_THAT(Keys(d["EllipseHints"]), testing::UnorderedElementsAre("0", "1", "2", "3", "4", "5"));
  EXPECT_EQ(std::string(d["EllipseHints"]["4"].GetString()), "hint 4");
  EXPECT_FALSE(d.HasMember("EllipseSize"));
  const rapidjson::Value& segment = d["EventTimestamps"]["0"][0];
  EXPECT_THAT(Keys(segment),
              ElementsAre("tail", "head", "tailts", "headts", "dr", "ellipsesize", "formattedSize", "casecolor"));
  EXPECT_EQ(segment["ellipsesize"].GetDouble(), 2);
  EXPECT_EQ(std::string(segment["formattedSize"].GetString()), "10 kg");
  // The colour of the earlier event of the pair: record 0.
  EXPECT_EQ(segment["casecolor"][2].GetInt(), 0);
  EXPECT_EQ(d["EventTimestamps"]["0"][1]["casecolor"][2].GetInt(), 1);
}

}  // namespace
}  // namespace DudizezAzevoz
