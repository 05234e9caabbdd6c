// The dashboard checks of the data-dependent scan stage through the program's pipe: a chart whose level
// refuses its attribute's type, a faulty item title and a faulty navigation group visibility.

#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using lu_test::WebLiveStdioDesigner;

class WebLiveStdioDashboardChecks : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const std::filesystem::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TNavInfo& navigation = application.NavInfo();
    TDashboard* board = AddOnlyDashboard(navigation, "Checked", TUID(0xB0A2D, 1));
    auto* chart = static_cast<TDashboardItemView*>(board->AddDashboardItem(
        std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
    chart->DisplayName.SetText("(1 +");
    TView& view = *chart->FView;
    view.Settings.TableName.UID = DataTable;
    for (int32_t i = 0; i < 2; ++i) {
      auto level = std::make_unique<TViewLevel>(&view);
      if (i == 0) {
        level->InternalAttribute = {{AttributeA, "A"}};
        level->GUIAttribute = level->InternalAttribute;
        TAttributeDataTypeSet dates;
        dates.Include(adtDate);
        level->AcceptsDataTypes = dates;
      }
      view.InsertLevel(std::move(level), i + 1);
    }
    TNavInfoGroup* group = navigation.AddGroup("Menu", niDashboardMenu, TUID::TreeRootId());
    group->VisibilityExpression.SetText("(1 +");
  }
};

TEST_F(WebLiveStdioDashboardChecks, TheDataDependentStageListsTheDashboardFindings) {
  auto client = StartDesignerSession();
  const lu_test::ReplyFrame reply = client->Request("&type=applicationissues&task=stageScan&stage=2&");
  lu_test::CheckFrame(reply, "stage 2", "application/json", "");
  EXPECT_THAT(reply.body, testing::StartsWith(R"({"data":{"stageCount":5})"));
  const std::vector<std::string> issues = lu_test::ApplicationIssueLines(reply.body);
  const auto has = [&](const std::string& part) {
    return std::any_of(issues.begin(), issues.end(),
                       [&](const std::string& issue) { return issue.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("Level 1's attribute \"A\" is of a type that is not allowed: Text."))
      << testing::PrintToString(issues);
  EXPECT_TRUE(has(".DisplayName: ")) << testing::PrintToString(issues);
  EXPECT_TRUE(has("navGroup.visibility expression: navgroup visibility expression. "))
      << testing::PrintToString(issues);
  EndSession(*client);
}

}  // namespace
