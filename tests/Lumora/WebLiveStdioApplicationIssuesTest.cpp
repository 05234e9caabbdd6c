// The designer's scan of the application through the program's pipe: the quick scan and the five stages
// one request at a time, what each leaves in the store of issues, and the refused requests.

#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using lu_test::TExchange;
using lu_test::WebLiveStdioDesigner;

// The designer's application with one fault of each kind the data-independent sweeps find, each in an
// expression attribute of the data table.
class WebLiveStdioApplicationIssues : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const std::filesystem::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().Tables.Find(DataTable);
    const std::string lost = std::string("\x1b") + "A" + TUID(0xDA7A, 0xEE).ToString() + "\x1b" + "AGone";
    const std::pair<std::string, std::string> faults[] = {
        {"Unfinished", std::string("\x1b") + "Error1 +"},
        {"AllLiteral", "if('x' = '<All>', 1, 2)"},
        {"Lost", lost + " + 1"},
        {"Retired", "deprecated_testforever()"},
    };
    for (const auto& [name, text] : faults) {
      auto expression = std::make_unique<TAttributeExpression>(data);
      expression->SetName(name);
      expression->FDisplayName = name;
      expression->SetExpression(text);
      data->AddAttributeWithNode(std::move(expression), true, true, TUID::TreeRootId(), 0);
    }
  }

  static size_t CountWith(const std::vector<std::string>& issues, const std::string& part) {
    return static_cast<size_t>(std::count_if(
        issues.begin(), issues.end(), [&](const std::string& issue) { return issue.find(part) != std::string::npos; }));
  }
};

TEST_F(WebLiveStdioApplicationIssues, EachStageAnswersAndLeavesWhatItFoundInTheStore) {
  auto client = StartDesignerSession();
  const std::string stages = R"({"data":{"stageCount":5})";
  const struct {
    const char* name;
    std::string line;
  } scans[] = {
      {"the quick scan", "&type=applicationissues&task=QuickScan&"},
      {"stage 0 starts the list anew", "&type=applicationissues&task=stageScan&stage=0&"},
      {"stage 1", "&type=applicationissues&task=stageScan&stage=1&"},
      {"stage 2 loads the data and checks the expressions", "&type=applicationissues&task=stageScan&stage=2&"},
      {"stage 3", "&type=applicationissues&task=stageScan&stage=3&"},
      {"stage 4 on the copy of the database", "&type=applicationissues&task=stageScan&stage=4&"},
  };
  std::vector<std::vector<std::string>> found;
  for (const auto& scan : scans) {
    const lu_test::ReplyFrame reply = client->Request(scan.line);
    lu_test::CheckFrame(reply, scan.name, "application/json", "");
    EXPECT_THAT(reply.body, testing::StartsWith(&scan == &scans[0] ? R"({"data":{})" : stages)) << scan.name;
    found.push_back(lu_test::ApplicationIssueLines(reply.body));
  }
  // One finding of each sweep, once, at the attribute that holds it.
  const struct {
    const char* name;
    std::string part;
  } sweeps[] = {
      {"a text saved while it had errors", "ExpressionError: Data.Unfinished: Expression has errors while editing."},
      {"a quoted <All>", "ExpressionUsageWarning: Data.AllLiteral: Uses '<ALL>'."},
      {"a reference to no attribute", "ReferenceError: Data.Lost: Attribute reference"},
      {"a function kept for tests only", "Deprecated: Data.Retired: "},
  };
  for (size_t scan : {0u, 1u}) {
    for (const auto& sweep : sweeps)
      EXPECT_EQ(CountWith(found[scan], sweep.part), 1u)
          << scans[scan].name << ", " << sweep.name << ": " << testing::PrintToString(found[scan]);
  }
  // The data-dependent stage keeps what the list held and adds the findings of the table checks: no
  // attribute of this application is used anywhere. None of its expressions reads as unchecked.
  for (const std::string& issue : found[2]) EXPECT_EQ(CountWith(found[3], issue), 1u) << issue;
  for (const char* unused : {"UnusedAttr: Data.A: Unused attribute.", "UnusedAttr: Data.Lost: Unused attribute."})
    EXPECT_EQ(CountWith(found[3], unused), 1u) << unused << ": " << testing::PrintToString(found[3]);
  // Initializing everything adds the two attributes that cannot compute, once each; the actions' stage
  // (there are none) adds nothing.
  for (const char* failing :
       {"ExpressionError: Data.Unfinished: Data.Unfinished => ", "ExpressionError: Data.Lost: Data.Lost => "})
    EXPECT_EQ(CountWith(found[4], failing), 1u) << failing << ": " << testing::PrintToString(found[4]);
  EXPECT_EQ(found[5], found[4]);
  for (const auto& issues : found) EXPECT_EQ(CountWith(issues, "Expression not scanned"), 0u);
  EndSession(*client);
}

// The designer's first stores carry what the quick scan finds, without a scan being asked for; the
// scan runs once, so a later refresh shows the same list.
TEST_F(WebLiveStdioApplicationIssues, TheFirstStoresOfTheDesignerHoldTheQuickScansFindings) {
  auto client = StartDesignerSession();
  const std::string rename = "&type=groupedstore&storeid=attrlist&task=rename&item=" +
                             ListItem(AttributeA.ToString(), "attribute") + "&newname=Code&internalname=Code&";
  const lu_test::ReplyFrame first = client->Request(rename);
  lu_test::CheckFrame(first, "the first edit", "application/json", "");
  const std::vector<std::string> issues = lu_test::ApplicationIssueLines(first.body);
  EXPECT_EQ(CountWith(issues, "ReferenceError: Data.Lost: Attribute reference"), 1u) << testing::PrintToString(issues);
  const lu_test::ReplyFrame second =
      client->Request("&type=groupedstore&storeid=attrlist&task=rename&item=" +
                      ListItem(AttributeA.ToString(), "attribute") + "&newname=Code2&internalname=Code2&");
  EXPECT_EQ(lu_test::ApplicationIssueLines(second.body), issues);
  EndSession(*client);
}

// A later stage asked for first still gets the quick scan's findings with its stores: that stage alone
// finds no broken reference.
TEST_F(WebLiveStdioApplicationIssues, AFirstStageScanIsJoinedByTheQuickScan) {
  auto client = StartDesignerSession();
  const lu_test::ReplyFrame first = client->Request("&type=applicationissues&task=stageScan&stage=1&");
  lu_test::CheckFrame(first, "stage 1 first", "application/json", "");
  const std::vector<std::string> issues = lu_test::ApplicationIssueLines(first.body);
  EXPECT_EQ(CountWith(issues, "ReferenceError: Data.Lost: Attribute reference"), 1u) << testing::PrintToString(issues);
  // Stage 0 starts the list anew and finds the reference again, once; the second refresh adds nothing.
  const lu_test::ReplyFrame again = client->Request("&type=applicationissues&task=stageScan&stage=0&");
  lu_test::CheckFrame(again, "stage 0", "application/json", "");
  EXPECT_EQ(CountWith(lu_test::ApplicationIssueLines(again.body), "ReferenceError: Data.Lost: Attribute reference"),
            1u);
  EndSession(*client);
}

TEST_F(WebLiveStdioApplicationIssues, RefusedRequestsLeaveTheSessionGoing) {
  auto client = StartDesignerSession();
  const TExchange steps[] = {
      {"a stage past the last", "&type=applicationissues&task=stageScan&stage=5&", R"({"error":"Invalid scan stage"})",
       ""},
      {"a stage that is no number", "&type=applicationissues&task=stageScan&stage=two&",
       R"({"error":"Cannot convert 'two' to int32"})", ""},
      {"an unknown task", "&type=applicationissues&task=FullScan&",
       R"({"error":"Unknown applicationissues task: FullScan"})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  // The session goes on after every refusal: the application is open and its data loads.
  const lu_test::ReplyFrame again = client->Request("&type=applicationissues&task=stageScan&stage=2&");
  lu_test::CheckFrame(again, "stage 2 after the refusals", "application/json", "");
  EXPECT_THAT(again.body, testing::StartsWith(R"({"data":{"stageCount":5})"));
  EndSession(*client);
}

}  // namespace
