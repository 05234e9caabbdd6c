// The designer's scan of the application through the program's pipe: the quick scan and the five stages
// one request at a time, and the refused requests.

#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using lu_test::TExchange;
using lu_test::WebLiveStdioDesigner;

using WebLiveStdioApplicationIssues = WebLiveStdioDesigner;

TEST_F(WebLiveStdioApplicationIssues, TheQuickScanAndEveryStageAnswer) {
  auto client = StartDesignerSession();
  const std::string stages = R"({"data":{"stageCount":5})" "}";
  const TExchange steps[] = {
      {"the quick scan", "&type=applicationissues&task=QuickScan&", R"({"data":{}})", ""},
      {"stage 0", "&type=applicationissues&task=stageScan&stage=0&", stages, ""},
      {"stage 1", "&type=applicationissues&task=stageScan&stage=1&", stages, ""},
      {"stage 2 loads the data", "&type=applicationissues&task=stageScan&stage=2&", stages, ""},
      {"stage 3", "&type=applicationissues&task=stageScan&stage=3&", stages, ""},
      {"stage 4 on the copy of the database", "&type=applicationissues&task=stageScan&stage=4&", stages, ""},
      {"a stage past the last", "&type=applicationissues&task=stageScan&stage=5&", R"({"error":"Invalid scan stage"})",
       ""},
      {"a stage that is no number", "&type=applicationissues&task=stageScan&stage=two&",
       R"({"error":"Cannot convert 'two' to int32"})", ""},
      {"an unknown task", "&type=applicationissues&task=FullScan&",
       R"({"error":"Unknown applicationissues task: FullScan"})", ""},
      // The session goes on after every scan: the application is open and its data loads.
      {"the quick scan again", "&type=applicationissues&task=QuickScan&", R"({"data":{}})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  EndSession(*client);
}

}  // namespace
