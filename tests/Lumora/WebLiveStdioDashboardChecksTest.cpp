// The dashboard checks of the data-dependent scan stage through the program's pipe: a chart whose level
// refuses its attribute's type and whose label overlay draws a dot with an ellipsis, a faulty item title,
// an item that cannot collapse and is not expanded, a history chart over a text attribute and a faulty
// navigation group visibility.

#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UNativeChartSettings.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "views/UOverlayLabel.h"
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

// Adds one dashboard, "Checked", and one navigation group to the designer's application, each with
// deliberate mistakes. The scan turns them into issue lines, and the test looks for parts of those
// lines. A changed name, caption or attribute here therefore needs the matching text changed in
// the test.
class WebLiveStdioDashboardChecks : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const std::filesystem::path& workspace) override {
    using namespace DudizezAzevoz;
    // Has to run first: the table and the attributes that the items below refer to by UID come
    // from the base fixture.
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TNavInfo& navigation = application.NavInfo();
    TDashboard* board = AddOnlyDashboard(navigation, "Checked", TUID(0xB0A2D, 1));
    auto* chart = static_cast<TDashboardItemView*>(board->AddDashboardItem(
        std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
    // An unfinished expression: the second operand and the closing parenthesis are missing, so it
    // cannot be parsed. The test finds it by the ".DisplayName: " part of its message.
    chart->DisplayName.SetText("(1 +");
    // The item starts folded while nothing here allows it to collapse. That contradiction is what
    // the collapsing warning is about.
    chart->ExpandedByDefault.SetText("false");
    TView& view = *chart->FView;
    view.Settings.TableName.UID = DataTable;
    // Only the first pass fills its level; the second inserts an empty one. With i = 0 the level
    // goes to position 1, the number the finding uses in "Level 1's attribute".
    for (int32_t i = 0; i < 2; ++i) {
      auto level = std::make_unique<TViewLevel>(&view);
      if (i == 0) {
        level->InternalAttribute = {{AttributeA, "A"}};
        level->GUIAttribute = level->InternalAttribute;
        // Dates are the only accepted type, while A is a text attribute. The level thus refuses
        // its own attribute, and the message ends in "Text".
        TAttributeDataTypeSet dates;
        dates.Include(adtDate);
        level->AcceptsDataTypes = dates;
        auto label = std::make_unique<TOverlayLabel>(level.get());
        label->Name = "Dot";
        // The three escaped bytes are the UTF-8 form of the bullet U+2022. The inner single quotes
        // make it a text literal within the expression.
        label->Expression.SetText("'\xE2\x80\xA2'");
        label->WordEllipsisNEW = true;
        level->Overlays.Add(std::move(label));
      }
      // Ownership passes to the view here. The overlay was built with the level's raw pointer,
      // which stays valid because moving a unique_ptr does not move the object it owns.
      view.InsertLevel(std::move(level), i + 1);
    }
    auto* history = static_cast<TDashboardItemNativeChart*>(board->AddDashboardItem(
        std::make_unique<TDashboardItemNativeChart>(board, "History", dtCenterPane, DataTable), TUID::TreeRootId()));
    // The settings object is replaced before its axis is set. In the other order the attribute
    // would be written to the object that is then replaced.
    history->Settings.SetChartSettings(std::make_unique<THistoryChartSettings>());
    // One text attribute on the axis yields two separate findings, one worded for the level and
    // one for the attribute. The test expects both.
    history->Settings.ChartSettings().XAxisAttribute = {AttributeA, "A"};
    TNavInfoGroup* group = navigation.AddGroup("Menu", niDashboardMenu, TUID::TreeRootId());
    group->VisibilityExpression.SetText("(1 +");
  }
};

TEST_F(WebLiveStdioDashboardChecks, TheDataDependentStageListsTheDashboardFindings) {
  auto client = StartDesignerSession();
  const lu_test::ReplyFrame reply = client->Request("&type=applicationissues&task=stageScan&stage=2&");
  lu_test::CheckFrame(reply, "stage 2", "application/json", "");
  // Only the start of the body is fixed: the reply reports five stages in total although a single
  // one was asked for.
  EXPECT_THAT(reply.body, testing::StartsWith(R"({"data":{"stageCount":5})"));
  const std::vector<std::string> issues = lu_test::ApplicationIssueLines(reply.body);
  // Matches a part of any line, so neither the order of the issues nor additional ones matter.
  // Each expectation prints the whole list when it fails.
  const auto has = [&](const std::string& part) {
    return std::any_of(issues.begin(), issues.end(),
                       [&](const std::string& issue) { return issue.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("Level 1's attribute \"A\" is of a type that is not allowed: Text."))
      << testing::PrintToString(issues);
  EXPECT_TRUE(has(".DisplayName: ")) << testing::PrintToString(issues);
  EXPECT_TRUE(
      has("GenericWarning: Chart/Checked/Chart: Dashboard item is not expanded by default, while its settings do not "
          "support collapsing."))
      << testing::PrintToString(issues);
  EXPECT_TRUE(has("GenericWarning: Chart/Checked/Chart.A.Dot: Ellipsis for 'dot' overlays should be disabled."))
      << testing::PrintToString(issues);
  // The chart's own message on its level, then the X axis check.
  EXPECT_TRUE(has("GenericError: History/Checked/History: A is of type Text, which is not valid for its level."))
      << testing::PrintToString(issues);
  EXPECT_TRUE(has("GenericError: History/Checked/History: attribute 'A' is of a type that is not allowed: Text."))
      << testing::PrintToString(issues);
  // The broken expressions have to show up as ordinary findings and must not end the check with an
  // internal error.
  EXPECT_FALSE(has("Internal error: ")) << testing::PrintToString(issues);
  EXPECT_TRUE(has("navGroup.visibility expression: navgroup visibility expression. "))
      << testing::PrintToString(issues);
  EndSession(*client);
}

// A dashboard whose view offers end users the data table's attributes, two of them under one name.
class WebLiveStdioUserFiltersList : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const std::filesystem::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().Tables.Find(DataTable);
    // B now displays as "A" too, while its entry in the list below still says "B". The expected
    // warning names "A", so the comparison goes by the attribute's display name and not by the
    // entry's text.
    data->FindAttributeByUID(AttributeB, loSearchCurrentTableOnly)->FDisplayName = "A";
    data->FViewerAttributesList = {{AttributeA, "A"}, {AttributeB, "B"}};
    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "Filtered", TUID(0xB0A2D, 2));
    auto* chart = static_cast<TDashboardItemView*>(board->AddDashboardItem(
        std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
    chart->FView->Settings.TableName.UID = DataTable;
    chart->GetSettings()->AllowUserFilters = true;
  }
};

// The scan request hands its writer to the dashboard checks, so the user filters list is checked.
TEST_F(WebLiveStdioUserFiltersList, TheDataDependentStageWarnsAboutARepeatedName) {
  auto client = StartDesignerSession();
  const lu_test::ReplyFrame reply = client->Request("&type=applicationissues&task=stageScan&stage=2&");
  lu_test::CheckFrame(reply, "stage 2", "application/json", "");
  const std::vector<std::string> issues = lu_test::ApplicationIssueLines(reply.body);
  // The start and the end of the line are fixed and the path between them is left open.
  const auto repeated = [](const std::string& issue) {
    return issue.starts_with("USerFiltersList: ") &&
           issue.ends_with(".user filters: Duplicate name in user filters list: A");
  };
  // Two attributes share the name, yet exactly one warning is expected: the repetition is
  // reported, not each attribute that bears it.
  EXPECT_EQ(std::count_if(issues.begin(), issues.end(), repeated), 1) << testing::PrintToString(issues);
  EndSession(*client);
}

// An application that writes numbers with a decimal comma: its item texts are checked as it shows them.
class WebLiveStdioDashboardChecksDecimalComma : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const std::filesystem::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    application.DisplaySettings.Format.DecimalSeparator() = ",";
    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "Checked", TUID(0xB0A2D, 1));
    auto* chart = static_cast<TDashboardItemView*>(board->AddDashboardItem(
        std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
    // Makes the separator visible in a message. With the comma, format turns 1.5 into "1,5"; that
    // does not fit 'yyyy', and the error quotes the text it was given. Default settings with a
    // decimal point would give "1.5" instead.
    chart->DisplayName.SetText("parsedatetime(format('%.1f', 1.5), 'yyyy')");
    chart->FView->Settings.TableName.UID = DataTable;
  }
};

TEST_F(WebLiveStdioDashboardChecksDecimalComma, AnItemTextIsCheckedWithTheApplicationsFormatSettings) {
  auto client = StartDesignerSession();
  const lu_test::ReplyFrame reply = client->Request("&type=applicationissues&task=stageScan&stage=2&");
  lu_test::CheckFrame(reply, "stage 2", "application/json", "");
  const std::vector<std::string> issues = lu_test::ApplicationIssueLines(reply.body);
  std::vector<std::string> atTitle;
  for (const std::string& issue : issues)
    if (issue.find("is not a valid date-time") != std::string::npos) atTitle.push_back(issue);
  // An assertion that stops the test, because the next line reads element 0, which an empty list
  // does not have.
  ASSERT_EQ(atTitle.size(), 1u) << testing::PrintToString(issues);
  EXPECT_THAT(atTitle[0], testing::HasSubstr(".DisplayName: \"1,5\" is not a valid date-time")) << atTitle[0];
  EndSession(*client);
}

}  // namespace
