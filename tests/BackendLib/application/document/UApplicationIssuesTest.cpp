#include "StringConvert.h"
#include "application/document/UApplication.h"
#include "checks/UApplicationIssueScan.h"
#include "fixtures/common/ErrorText.h"
#include "json/UJSONBuilder.h"
#include "service/UProgressIndicator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using testing::ElementsAreArray;

// Every issue points at the same item, so two of them differ only by type, message or path. Equal
// values in all three make a duplicate for the merge.
TApplicationIssue MakeIssue(TApplicationIssueTypeDef type, const std::string& message, const std::string& path = "") {
  TApplicationIssue issue;
  issue.ItemRef.Add("itemid", TUID(0xA, 0xB));
  issue.ItemPath = path;
  issue.Message = message;
  issue.Type = type;
  return issue;
}

// An application whose scan reports a fixed list of issues per stage, in order, and records the
// stage sets it was asked for.
class ApplicationIssues : public testing::Test {
 protected:
  TApplication App{nullptr};
  // The data holds one trap per rule: "first warning" comes back in stage 1 as a duplicate and in
  // stage 2 with another path as an issue of its own, and "ABC9" against "abc10" tells natural,
  // case-blind order from plain text order.
  std::map<int, std::vector<TApplicationIssue>> Found{
      {0, {MakeIssue(pmGenericWarning, "first warning"), MakeIssue(pmDeprecated, "abc10")}},
      {1,
       {MakeIssue(pmGenericWarning, "second warning"), MakeIssue(pmGenericWarning, "first warning"),
        MakeIssue(pmDeprecated, "ABC9")}},
      {2, {MakeIssue(pmUnusedAttr, "hint"), MakeIssue(pmGenericWarning, "first warning", "Other")}},
      {3, {MakeIssue(pmExpressionError, "late error")}},
  };
  // One entry per scanner call, with stage n as bit n: stage 3 alone is 8. A request refused
  // before scanning leaves no entry.
  std::vector<uint32_t> Asked;

  void SetUp() override {
    App.IssueScanner = [this](TIssueScanStages stages, const TModelRoles&, TCore*, THTMLwrite*,
                              const TApplicationIssueCallback& report) {
      Asked.push_back(stages.Bits());
      for (int stage = 0; stage < TIssueScanStage::Count; ++stage) {
        if (!stages.Contains(TIssueScanStage::FromInt(stage))) continue;
        // Stage 4 has no entry in the map; the index operator then inserts an empty list, so that
        // stage reports nothing.
        for (const TApplicationIssue& issue : Found[stage]) report(issue);
      }
    };
  }

  // An empty stage leaves the parameter out altogether. The caller owns the update set, so flags
  // set before an exception can still be read afterwards.
  std::string Request(const std::string& task, const std::string& stage, TRequestUpdateSet& updates) {
    TRequestParameters params{{"task", task}};
    if (!stage.empty()) params["stage"] = stage;
    TJSONObject reply = App.HandleApplicationIssuesRequest(TJSONObject(), params, updates, nullptr);
    return reply.GetJSON();
  }
  std::string Request(const std::string& task, const std::string& stage = "") {
    TRequestUpdateSet updates;
    return Request(task, stage, updates);
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> messages;
    for (const TApplicationIssue& issue : App.GetIssues())
      messages.push_back(issue.Message + (issue.ItemPath.empty() ? "" : " @" + issue.ItemPath));
    return messages;
  }
};

// In the full scan eight issues are reported and seven listed, as the repeated "first warning" of
// stage 1 drops out. Warnings keep the order of their first report: after stage 0 "first warning"
// leads, but with stage 1 alone "second warning" does.
TEST_F(ApplicationIssues, StagesMergeWithoutDuplicatesInSeverityOrder) {
  // A request "Q" is a quick scan, a digit one stage.
  const struct {
    const char* name;
    std::vector<std::string> requests;
    std::vector<std::string> listed;
  } rows[] = {
      {"StageZeroTwiceGivesOneCopy", {"0", "0"}, {"abc10", "first warning"}},
      {"FullScanOrdersErrorsThenDeprecationsNaturallyThenWarningsAsFirstReported",
       {"0", "1", "2", "3", "4"},
       {"late error", "ABC9", "abc10", "first warning", "second warning", "first warning @Other", "hint"}},
      {"LaterStagesWithoutStageZeroKeepEarlierIssues",
       {"0", "3", "1"},
       {"late error", "ABC9", "abc10", "first warning", "second warning"}},
      {"ALaterStageAloneListsOnlyItsOwn", {"1"}, {"ABC9", "second warning", "first warning"}},
      {"AStageRunAgainAddsNothing", {"0", "1", "1", "0", "1"}, {"ABC9", "abc10", "first warning", "second warning"}},
      {"QuickScanReplacesTheWholeList", {"0", "1", "2", "3", "4", "Q"}, {"abc10", "first warning"}},
  };
  for (const auto& row : rows) {
    // The rows share one application, so each must start from an empty list.
    App.ClearIssues();
    for (const std::string& request : row.requests) {
      if (request == "Q") {
        EXPECT_EQ(Request("QuickScan"), "{}") << row.name;
      } else {
        EXPECT_EQ(Request("stageScan", request), "{\"stageCount\":5}") << row.name;
      }
    }
    EXPECT_THAT(Listed(), ElementsAreArray(row.listed)) << row.name;
  }
}

// A quick scan asks for the same set as stage 0, bit 0 alone; the two differ in their reply and in
// whether earlier issues stay.
TEST_F(ApplicationIssues, EachRequestScansExactlyItsStages) {
  Request("stageScan", "3");
  Request("QuickScan");
  Request("stageScan", "0");
  EXPECT_THAT(Asked, ElementsAreArray({1u << 3, 1u, 1u}));
}

// The two conversion rows take their expected text from StrToInt32 itself, since its error must
// come through unchanged. "quickscan" fails because task names are case-sensitive.
TEST_F(ApplicationIssues, BadRequestsFailAfterSettingTheFlagsAndLeaveTheList) {
  const struct {
    const char* name;
    const char* task;
    const char* stage;
    std::string error;
  } rows[] = {
      {"StageAboveFour", "stageScan", "5", "Invalid scan stage"},
      {"NegativeStage", "stageScan", "-1", "Invalid scan stage"},
      {"StageNoNumber", "stageScan", "x", ErrorText([] { StrToInt32("x"); })},
      {"StageMissing", "stageScan", "", ErrorText([] { StrToInt32(""); })},
      {"NoTask", "", "0", "Unknown applicationissues task: "},
      {"UnknownTask", "quickscan", "", "Unknown applicationissues task: quickscan"},
  };
  // Two good scans fill the list first, so that a bad request that cleared or changed it would
  // show.
  Request("stageScan", "0");
  Request("stageScan", "3");
  const std::vector<std::string> before = Listed();
  for (const auto& row : rows) {
    TRequestUpdateSet updates;
    EXPECT_EQ(ErrorText<lu::exception>([&] { Request(row.task, row.stage, updates); }), row.error) << row.name;
    EXPECT_EQ(updates, (TRequestUpdateSet{ruAttributeList, ruRerender})) << row.name;
    EXPECT_EQ(Listed(), before) << row.name;
  }
  EXPECT_THAT(Asked, ElementsAreArray({1u, 1u << 3})) << "no bad request scanned";
}

TEST_F(ApplicationIssues, ACancelledStageKeepsWhatItFoundAndAnswers) {
  App.IssueScanner = [](TIssueScanStages, const TModelRoles&, TCore*, THTMLwrite*,
                        const TApplicationIssueCallback& report) {
    report(MakeIssue(pmGenericError, "before the cancel"));
    throw QueryCanceledException();
  };
  EXPECT_EQ(Request("stageScan", "2"), "{\"stageCount\":5}");
  EXPECT_THAT(Listed(), ElementsAreArray({"before the cancel"}));
  // This scan reports the same issue again before it throws, so the list still has a single entry
  // afterwards.
  EXPECT_EQ(ErrorText<QueryCanceledException>([&] { App.ScanForApplicationIssues(nullptr, {issDataIndependent}); }),
            "Scan canceled")
      << "outside the request the cancellation passes on";
  EXPECT_THAT(Listed(), ElementsAreArray({"before the cancel"}));
}

TEST_F(ApplicationIssues, AnIssueOfAnUnknownTypeFailsTheMerge) {
  // Count serves as a type value outside the valid range. Unlike a cancellation, the resulting
  // error leaves the request.
  Found[4] = {MakeIssue(static_cast<TApplicationIssueTypeDef>(TApplicationIssueType::Count), "broken")};
  EXPECT_EQ(ErrorText<lu::exception>([&] { Request("stageScan", "4"); }), "Invalid enum value.");
}

TEST_F(ApplicationIssues, TheJsonListsEveryIssueInListOrder) {
  EXPECT_EQ(App.GetIssuesJSON(), "[]");
  Request("stageScan", "0");
  const std::vector<TApplicationIssue> issues = App.GetIssues();
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(App.GetIssuesJSON(), "[" + issues[0].ToJSON().GetJSON() + "," + issues[1].ToJSON().GetJSON() + "]");
  // "abc10" was reported second but is listed first, which shows that the JSON follows the sorted
  // list and not the order of reporting.
  EXPECT_EQ(issues[0].Message, "abc10");
}

TEST(ApplicationIssueScan, TheScanFindsNothingYet) {
  // The seed is set before InitNewApplication so that it already applies while the new application
  // is built.
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.InitNewApplication();
  app.Modules.Modules.push_back(TModuleSettings{TUID(1, 1), "M", "Main", "", "", ""});
  TRequestUpdateSet updates;
  TJSONObject reply = app.HandleApplicationIssuesRequest(TJSONObject(), {{"task", "QuickScan"}}, updates, nullptr);
  EXPECT_EQ(reply.GetJSON(), "{}");
  EXPECT_EQ(app.GetIssuesJSON(), "[]");
}

}  // namespace
