/*
 * Runs the checks for dashboards, controls, filters and process graphs against small applications
 * built by the fixtures and compares the issues they report. The fixtures share CollectedIssues,
 * whose Report callback appends to Issues; a test calls one check directly or walks all
 * dashboards, then picks issues by message, path or reference. Issues keeps growing until it is
 * cleared, so table-driven tests empty it for each row. Items added for earlier rows stay on the
 * dashboard, which is why walks are filtered down to the item at hand. The walks also take a
 * TUsedExpressionManager, in which checks mark the expressions they have seen.
 */
#include "checks/UDashboardChecks.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "checks/UApplicationIssueScan.h"
#include "checks/UApplicationIssueScanStages.h"
#include "checks/UControlChecks.h"
#include "checks/UTableChecks.h"
#include "checks/UUsedExpressionManager.h"
#include "controls/UControlButton.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNativeChartSettings.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UUsesList.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/core/ScratchCore.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "lu/on_leave.h"
#include "rendering/UApplicationFonts.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::controls::AddControlOn;
using testing::HasSubstr;

// Only identifier tokens count, in any letter case; strings, comments, braced names, longer words and
// the member of a dotted name do not.
TEST(ExpressionIdentifiers, OnlyAnIdentifierTokenCounts) {
  // The line comment ends at the line break, so only the 1 after it is an expression. A blank
  // between the name and its parentheses does not stop the name from counting.
  const struct {
    const char* text;
    bool uses;
  } rows[] = {
      {"size", true},          {"Size", true},     {"'size'", false}, {"1 /* size */ + 2", false},
      {"// size\n1", false},  {"mysize", false},  {"size ()", true}, {"{size}", false},
      {"x.size", false},
  };
  for (const auto& row : rows) EXPECT_EQ(ExpressionUsesIdentifier(row.text, nullptr, {"size"}), row.uses) << row.text;
}

// The parts of an issue that most tests compare. Path and reference are asserted separately where
// they matter.
struct Found {
  TApplicationIssueType Type;
  std::string Message;
  bool operator==(const Found&) const = default;
};

// GoogleTest prints the values of a failed comparison with this operator. It is found through the
// namespace of Found, so the two must stay in the same one.
std::ostream& operator<<(std::ostream& out, const Found& found) {
  return out << static_cast<int>(found.Type) << " " << found.Message;
}

// The issues the checks report, in order.
struct CollectedIssues {
  // Holds copies in the order of reporting, so the issues can still be read after the check and
  // its temporaries are gone.
  std::vector<TApplicationIssue> Issues;
  // The lambda captures this: a copied object's callback would still append to the list of the
  // object it was copied from.
  TApplicationIssueCallback Report = [this](const TApplicationIssue& issue) { Issues.push_back(issue); };
};

// The web items' table T1 on the active dashboard D1, with the issues the checks report.
class DashboardChecks : public lu_test::rendering::WebItemsFixture, protected CollectedIssues {
 protected:
  std::vector<Found> FoundIssues() const {
    std::vector<Found> found;
    for (const TApplicationIssue& issue : Issues) found.push_back({issue.Type, issue.Message});
    return found;
  }
  // Picks issues by a part of their message, matching letter case, and keeps their order. Tests
  // use it when a walk may report other things as well.
  std::vector<Found> FoundWith(const std::string& text) const {
    std::vector<Found> found;
    for (const Found& issue : FoundIssues())
      if (issue.Message.find(text) != std::string::npos) found.push_back(issue);
    return found;
  }
  // A selector of T1 offering the columns, known to the data set by its UID.
  TControlSelector* AddSelectorOffering(const std::string& name, const std::vector<TTableItem*>& offered) {
    // The selector gets no attribute of its own; what it stands for comes from the offered columns
    // alone.
    auto* selector = AddControlOn<TControlSelector>(*T1, name, nullptr);
    for (TTableItem* column : offered) {
      TSelectorAttributeSetting setting;
      // An offered column is recorded by its UID, so it has to be known to the data set as well.
      // Tests that offer a column of another table therefore register it themselves.
      setting.Attribute.UID = column->UID();
      selector->FAvailableAttributes.push_back(setting);
    }
    DataSet.AddToAttributeUIDCache(selector);
    return selector;
  }
  // The dashboard walk with a manager whose closing report is dropped.
  void ScanAllDashboards() {
    const TApplicationIssueCallback dropped = [](const TApplicationIssue&) {};
    TUsedExpressionManager manager(App, dropped);
    // Issues found by the walk go to Report, while the manager has a callback of its own.
    // ReportUnchecked is not called here, so unmarked expressions play no part in these tests.
    ScanDashboards(App, nullptr, Report, manager);
  }
};

TEST_F(DashboardChecks, ControlsReportWhatTheirKindRefusesOfTheirAttributeAndSettings) {
  // A period filter on text is reported twice: once for the input type, as for other filters, and
  // once by the rule for period filters. Without an attribute there is no type to refuse, so just
  // the second remains.
  const std::string period = "Period filter on a non date or date time attribute.";
  const std::string inputType = "Filter does not support the type of its input attribute.";
  const struct {
    const char* name;
    std::function<TTableItemControl*()> make;
    std::vector<Found> expected;
  } rows[] = {
      {"PeriodOnText",
       [&] { return AddControlOn<TFilterPeriod>(*T1, "PText", Column("TYP")); },
       {{pmFilterError, inputType}, {pmFilterError, period}}},
      {"PeriodWithoutAttribute",
       [&] { return AddControlOn<TFilterPeriod>(*T1, "PNone", nullptr); },
       {{pmFilterError, period}}},
      {"PeriodOnDate", [&] { return AddControlOn<TFilterPeriod>(*T1, "PDate", Column("Date")); }, {}},
      {"SelectorWithFilterExpression",
       [&] {
         auto* selector = AddControlOn<TControlSelector>(*T1, "SFilter", nullptr);
         // The expression is valid and trivially true; having one at all is what makes the
         // selector deprecated.
         selector->setFilterExpression("1 = 1");
         return selector;
       },
       {{pmDeprecated, "Selectors which use a filter expression are deprecated."}}},
      {"SelectorWithCommentOnly",
       [&] {
         auto* selector = AddControlOn<TControlSelector>(*T1, "SComment", nullptr);
         // An expression made up of a comment alone counts as no expression, so the deprecation
         // does not apply.
         selector->setFilterExpression("// nothing");
         return selector;
       },
       {}},
  };
  for (const auto& row : rows) {
    Issues.clear();
    // The control is created inside its own row, so a control of a later row does not exist yet
    // when this one is checked.
    TTableItemControl* control = row.make();
    const TApplicationIssueCallback dropped = [](const TApplicationIssue&) {};
    TUsedExpressionManager manager(App, dropped);
    CheckControlSettings(App, *control, ControlIssueRef(*control), ControlIssuePath(*control), Report, manager);
    EXPECT_EQ(FoundIssues(), row.expected) << row.name;
    for (const TApplicationIssue& issue : Issues) {
      EXPECT_EQ(issue.ItemPath, "T1." + control->ListName()) << row.name;
      // GetJSON finishes the object it is called on, and the issue is const here, so the text is
      // read from a temporary copy. The same pattern recurs in the tests below.
      EXPECT_EQ(TJSONObject(issue.ItemRef).GetJSON(),
                R"({"itemid":")" + control->UID().ToString() + R"(","itemtype":"attribute"})")
          << row.name;
    }
  }
}

TEST_F(DashboardChecks, OnlyAButtonWithoutAnyActionIsWarnedAbout) {
  auto* without = AddControlOn<TControlButton>(*T1, "Without", nullptr);
  auto* withGone = AddControlOn<TControlButton>(*T1, "Gone", nullptr);
  // No item of this test has this UID. The button still counts as having an action, because the
  // check asks whether an action is set and not whether it can be found.
  withGone->FExecuteAction.UID = TUID(0x77, 0x77);
  CheckControlPlacement(*without, ControlIssueRef(*without), ControlIssuePath(*without), Report);
  CheckControlPlacement(*withGone, ControlIssueRef(*withGone), ControlIssuePath(*withGone), Report);
  // Both buttons were checked into the same list, so the single entry belongs to the button
  // without any action.
  EXPECT_EQ(FoundIssues(), (std::vector<Found>{{pmGenericWarning, "No action set for button."}}));
}

TEST_F(DashboardChecks, ANavigationGroupVisibilityErrorIsReportedAtTheGroup) {
  TNavInfoGroup* group = App.NavInfo().AddGroup("Menu", niDashboardMenu, TUID::TreeRootId());
  // The expression breaks off after the plus sign, so it cannot be compiled. The same text serves
  // as the broken expression in many tests below.
  group->VisibilityExpression.SetText("(1 +");
  const TUID uid = group->UID();
  const TApplicationIssueCallback dropped = [](const TApplicationIssue&) {};
  TUsedExpressionManager manager(App, dropped);
  ScanNavInfoGroups(App, Report, manager);
  // The loop below would pass without looking at anything if nothing had been reported.
  ASSERT_FALSE(Issues.empty());
  for (const TApplicationIssue& issue : Issues) {
    EXPECT_EQ(issue.Type, pmExpressionError);
    EXPECT_THAT(issue.Message, testing::StartsWith("navgroup visibility expression. "));
    EXPECT_EQ(issue.ItemPath, "navGroup.visibility expression");
    // A navigation group is referred to by its own member, navgroup, together with the tag of the
    // faulty setting; no dashboard or item id is involved.
    EXPECT_EQ(TJSONObject(issue.ItemRef).GetJSON(),
              R"({"navgroup":")" + uid.ToString() + R"(","xmltag":"VisibilityExpression"})");
  }
}

TEST_F(DashboardChecks, AnItemThatCannotCollapseWarnsWhenItIsNotExpandedByDefault) {
  const std::string warning =
      "Dashboard item is not expanded by default, while its settings do not support collapsing.";
  // The warning needs two things: a default that is not true and a pane that cannot collapse. The
  // top pane can collapse only with its header, a bottom pane with a header can too, and the
  // center pane cannot even with one. An expression that holds just a comment counts as unset, and
  // one that fails to evaluate counts as false.
  const struct {
    const char* name;
    TDashboardItemType position;
    bool showHeader;
    const char* expanded;
    bool warns;
  } rows[] = {
      {"TopPaneWithoutHeader", dtTopPane, false, "false", true},
      {"TopPaneWithHeader", dtTopPane, true, "false", false},
      {"BottomPaneWithHeader", dtBottomPane, true, "1 = 2", false},
      {"CenterPane", dtCenterPane, true, "false", true},
      {"CenterPaneExpanded", dtCenterPane, true, "true", false},
      {"CommentOnlyIsEmpty", dtCenterPane, true, "// later", false},
      {"FailingCountsAsFalse", dtCenterPane, true, "1 / \"a\" > 0", true},
  };
  for (const auto& row : rows) {
    Issues.clear();
    TDashboardItemView* item = AddView(row.name, {"TYP"});
    item->Position = row.position;
    item->showheader = row.showHeader;
    // The setting is an expression, not a flag: "1 = 2" is a false default as much as "false" is.
    item->ExpandedByDefault.SetText(row.expanded);
    const TApplicationIssueCallback dropped = [](const TApplicationIssue&) {};
    TUsedExpressionManager manager(App, dropped);
    CheckDashboardItemSettings(App, *Board, *item, nullptr, "path", Report, manager);
    // Counts this warning alone, since the check may have more to say about an item, for instance
    // about an expression that fails.
    const std::vector<Found> warned = FoundWith("expanded by default");
    EXPECT_EQ(warned.size(), row.warns ? 1u : 0u) << row.name;
    for (const TApplicationIssue& issue : Issues)
      if (issue.Message == warning) {
        EXPECT_EQ(issue.Type, pmGenericWarning) << row.name;
        EXPECT_EQ(issue.ItemPath, "path") << row.name;
        // The reference leads to the setting itself: item, dashboard and the tag under which the
        // default is stored.
        EXPECT_EQ(TJSONObject(issue.ItemRef).GetJSON(), R"({"dashboardItemId":")" + item->UID().ToString() +
                                                            R"(","dashboardid":")" + Board->UID().ToString() +
                                                            R"(","xmltag":"ExpandedByDefault"})")
            << row.name;
      }
  }
}

TEST_F(DashboardChecks, TheWalkChecksEachItemExpressionOnceAtItsSetting) {
  TDashboardItemView* item = AddView("Chart", {"TYP"});
  item->DisplayName.SetText("(1 +");
  ScanAllDashboards();
  std::vector<TApplicationIssue> atName;
  for (const TApplicationIssue& issue : Issues)
    if (issue.ItemPath.ends_with(".DisplayName")) atName.push_back(issue);
  // One broken text must give one issue. A second would mean that the walk checks the same
  // expression in two places.
  ASSERT_EQ(atName.size(), 1u) << FoundIssues().size();
  EXPECT_EQ(atName[0].Type, pmExpressionError);
  EXPECT_EQ(atName[0].ItemPath, DashboardItemIssuePath(*item, App) + ".DisplayName");
  EXPECT_EQ(TJSONObject(atName[0].ItemRef).GetJSON(), R"({"dashboardItemId":")" + item->UID().ToString() +
                                                          R"(","dashboardid":")" + Board->UID().ToString() +
                                                          R"(","xmltag":"DisplayName"})");
}

// A chart's texts are evaluated at the root of its drawn tree, as the viewer shows them: a text that
// counts the records there is sound.
TEST_F(DashboardChecks, AChartsItemExpressionsAreCheckedAtItsTreesRoot) {
  TDashboardItemView* item = AddView("Chart", {"TYP"});
  // The text needs records to count, so it shows whether the check supplies the same context as
  // the drawn chart.
  item->DisplayName.SetText("'Shown: ' + count(records)");
  ScanAllDashboards();
  std::vector<Found> atName;
  for (const TApplicationIssue& issue : Issues)
    if (issue.ItemPath.ends_with(".DisplayName")) atName.push_back({issue.Type, issue.Message});
  // An empty vector is compared instead of a size, so a failure prints the unexpected issues.
  EXPECT_EQ(atName, std::vector<Found>{});
}

TEST_F(DashboardChecks, AFaultlessDashboardReportsNothing) {
  AddView("Chart", {"TYP"});
  ScanAllDashboards();
  // The whole list is compared without a filter: the plain chart used across these tests must
  // bring no issue of its own.
  EXPECT_EQ(FoundIssues(), std::vector<Found>{});
}

TEST_F(DashboardChecks, LevelsReportAttributesOfRefusedTypesAndKinds) {
  TDashboardItemView* item = AddView("Chart", {"TYP", "Date"});
  TView& view = *item->FView;
  TAttributeDataTypeSet dates;
  dates.Include(adtDate);
  // Both levels accept dates alone. Level 1 holds the text column and level 2 the date column, so
  // one is refused and the other shows that a matching type stays silent.
  view.GetLevel(1)->AcceptsDataTypes = dates;
  view.GetLevel(2)->AcceptsDataTypes = dates;
  ScanAllDashboards();
  EXPECT_EQ(
      FoundWith("Level "),
      (std::vector<Found>{{pmGenericError, "Level 1's attribute \"TYP\" is of a type that is not allowed: Text."}}));
  for (const TApplicationIssue& issue : Issues)
    if (issue.Message.starts_with("Level ")) {
      // The path goes down to the attribute by its name, while the reference identifies the level
      // by its UID.
      EXPECT_EQ(issue.ItemPath, DashboardItemIssuePath(*item, App) + ".TYP");
      EXPECT_THAT(TJSONObject(issue.ItemRef).GetJSON(), HasSubstr(view.GetLevel(1)->UID().ToString()));
    }
}

TEST_F(DashboardChecks, ALevelThatMustHaveAnAttributeAndHasNoneSaysSo) {
  TDashboardItemView* item = AddView("Chart", {"TYP"});
  TViewLevel& level = *item->FView->GetLevel(1);
  // The level keeps its attribute in two lists. Both are emptied, so that neither can still supply
  // one.
  level.InternalAttribute = {};
  level.GUIAttribute = {};
  level.MustHaveAttribute = true;
  level.GUICaption = "Kind";
  ScanAllDashboards();
  // A level with a caption is named by it in this message, whereas the message about a refused
  // type names the level by its number.
  EXPECT_EQ(FoundWith("must have"), (std::vector<Found>{{pmGenericError, "Level \"Kind\" must have an attribute."}}));
}

TEST_F(DashboardChecks, LabelAndIconOverlaysReportTheirDeprecatedAndFaultySettings) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<TOverlay>(TViewLevel*)> make;
    std::vector<Found> expected;
  } rows[] = {
      {"DotWithEllipsis",
       [](TViewLevel* level) {
         auto label = std::make_unique<TOverlayLabel>(level);
         // The quoted character is the one the check takes for a dot. It is the whole text of the
         // label, so an ellipsis makes no sense for it.
         label->Expression.SetText("'\xE2\x80\xA2'");
         label->WordEllipsisNEW = true;
         return label;
       },
       {{pmGenericWarning, "Ellipsis for 'dot' overlays should be disabled."}}},
      {"CommentedDotWithEllipsis",
       [](TViewLevel* level) {
         auto label = std::make_unique<TOverlayLabel>(level);
         // The comment in front must not hide the dot: the expression is judged by what it says,
         // not by its raw text.
         label->Expression.SetText("/* a dot */ '\xE2\x80\xA2'");
         label->WordEllipsisNEW = true;
         return label;
       },
       {{pmGenericWarning, "Ellipsis for 'dot' overlays should be disabled."}}},
      {"DotWithoutEllipsis",
       [](TViewLevel* level) {
         auto label = std::make_unique<TOverlayLabel>(level);
         label->Expression.SetText("'\xE2\x80\xA2'");
         label->WordEllipsisNEW = false;
         return label;
       },
       {}},
      {"FontSizeZero",
       [](TViewLevel* level) {
         auto label = std::make_unique<TOverlayLabel>(level);
         label->LabelFont.Size = 0;
         return label;
       },
       {{pmGenericWarning, "Size of font should be greater than 0."}}},
      {"FontSizeZeroButNeverShown",
       [](TViewLevel* level) {
         auto label = std::make_unique<TOverlayLabel>(level);
         label->LabelFont.Size = 0;
         // A label that is not shown at all is not blamed for its font size.
         label->Visibility = vbNone;
         return label;
       },
       {}},
      {"MoreMinimumThanMaximumDecimals",
       [](TViewLevel* level) {
         auto label = std::make_unique<TOverlayLabel>(level);
         // The label shows a number, so its decimals matter. At least 4 and at most 2 decimals
         // contradict each other.
         label->Expression.SetText("1.5");
         label->DisplaySettings.UseMinDecimals = true;
         label->DisplaySettings.MinDecimals = 4;
         label->DisplaySettings.UseMaxDecimals = true;
         label->DisplaySettings.MaxDecimals = 2;
         return label;
       },
       {{pmFaultyDisplaySettings, "Minimum decimals to display is higher than the maximum."}}},
      {"MoreMinimumDecimalsThanTheInheritedMaximum",
       [](TViewLevel* level) {
         auto label = std::make_unique<TOverlayLabel>(level);
         label->Expression.SetText("1.5");
         label->DisplaySettings.UseMinDecimals = true;
         // Only the minimum is set on the label. The maximum comes from the settings it inherits
         // and is below 8, so the comparison has to use the combined settings.
         label->DisplaySettings.MinDecimals = 8;
         return label;
       },
       {{pmFaultyDisplaySettings, "Minimum decimals to display is higher than the maximum."}}},
      {"LeftAndTopOfVisualization",
       [](TViewLevel* level) {
         auto label = std::make_unique<TOverlayLabel>(level);
         // The horizontal and the vertical position are judged separately, so this label gets two
         // issues, the horizontal one first.
         label->PositionX = lpxLeftOfVisualization;
         label->PositionY = lpyTopOfVisualization;
         return label;
       },
       {{pmDeprecated, "left of visualization positioning is deprecated, please position on root node instead."},
        {pmDeprecated, "top of visualization positioning is deprecated, please position on root node instead."}}},
      {"CenterOfVisualizationOnce",
       [](TViewLevel* level) {
         auto label = std::make_unique<TOverlayLabel>(level);
         // Centered in both directions, the label would get the same message twice; it is expected
         // once.
         label->PositionX = lpxCenterOfVisualization;
         label->PositionY = lpyCenterOfVisualization;
         return label;
       },
       {{pmDeprecated, "center of visualization positioning is deprecated, please position on root node instead."}}},
      {"ScaleFontSizeZero",
       [](TViewLevel* level) {
         auto scale = std::make_unique<TOverlayScale>(level);
         scale->ScaleFont.Size = 0;
         return scale;
       },
       {{pmGenericWarning, "Size of font should be greater than 0."}}},
      {"IconCount",
       [](TViewLevel* level) {
         auto icon = std::make_unique<TOverlayIcon>(level);
         icon->ImageMethod = acCount;
         // The expression is broken, yet only the deprecated method is reported: with the count
         // method the icon does not use this expression.
         icon->ImageMethodExpression.SetText("(1 +");
         return icon;
       },
       {{pmDeprecated, "Icon method 'Count' is deprecated."}}},
      {"IconMean",
       [](TViewLevel* level) {
         auto icon = std::make_unique<TOverlayIcon>(level);
         icon->ImageMethod = acMean;
         return icon;
       },
       {{pmDeprecated, "Icon method 'Mean' is deprecated."}}},
  };
  for (const auto& row : rows) {
    Issues.clear();
    TDashboardItemView* item = AddView(row.name, {"TYP"});
    TViewLevel* level = item->FView->GetLevel(1);
    // The view takes over the overlay, and Add returns a plain pointer to it, from which the UID
    // is read below. The overlay is made for this very level, hence a function in each row.
    TOverlay* overlay = level->Overlays.Add(row.make(level));
    ScanAllDashboards();
    std::vector<Found> atOverlay;
    for (const TApplicationIssue& issue : Issues)
      if (TJSONObject(issue.ItemRef).GetJSON().find(overlay->UID().ToString()) != std::string::npos) {
        atOverlay.push_back({issue.Type, issue.Message});
        // Overlays are numbered from 1 within their level, and the level appears in the path by
        // the name of its attribute.
        EXPECT_EQ(issue.ItemPath, DashboardItemIssuePath(*item, App) + ".TYP.Overlay(1)") << row.name;
      }
    // The list is compared in full and in order, so an additional issue at the overlay fails the
    // row too.
    EXPECT_EQ(atOverlay, row.expected) << row.name;
  }
}

// A second scan finds the chart drawn already at the size of its view check: the label's decimals are
// still judged by the settings its values are shown with.
TEST_F(DashboardChecks, ALabelsFaultyDecimalsAreFoundByEveryScan) {
  TDashboardItemView* item = AddView("Chart", {"TYP"});
  TViewLevel* level = item->FView->GetLevel(1);
  auto made = std::make_unique<TOverlayLabel>(level);
  made->Expression.SetText("1.5");
  made->DisplaySettings.UseMinDecimals = true;
  made->DisplaySettings.MinDecimals = 4;
  made->DisplaySettings.UseMaxDecimals = true;
  made->DisplaySettings.MaxDecimals = 2;
  level->Overlays.Add(std::move(made));
  const std::vector<Found> expected = {
      {pmFaultyDisplaySettings, "Minimum decimals to display is higher than the maximum."}};
  // Both rounds scan the same view; just the list of issues is emptied in between. State left
  // behind by the first scan is therefore present in the second.
  for (const char* scan : {"first", "second"}) {
    Issues.clear();
    ScanAllDashboards();
    EXPECT_EQ(FoundWith("Minimum decimals"), expected) << scan;
  }
}

TEST_F(DashboardChecks, AChartXAxisOfATypeItsKindCannotShowIsNamed) {
  // The allowed types depend on the kind of chart: text is refused for a history chart but
  // accepted for a bar chart, and a distribution chart takes doubles but no dates.
  const struct {
    const char* name;
    TNativeChartType chart;
    const char* column;
    std::vector<std::string> refused;
  } rows[] = {
      {"HistoryOfText", nctHistoryChart, "TYP", {"Text"}},
      {"HistoryOfDate", nctHistoryChart, "Date", {}},
      {"BarOfText", nctBarChart, "TYP", {}},
      {"DistributionOfDate", nctDistributionChart, "Date", {"Date"}},
      {"DistributionOfDouble", nctDistributionChart, "DBL", {}},
  };
  // One empty chart serves all rows, because the axis and its allowed types are passed to the
  // check separately and are not read from the item.
  TDashboardItemView* item = AddView("Chart", {});
  for (const auto& row : rows) {
    Issues.clear();
    TTableItemRef axis;
    axis.UID = Column(row.column)->UID();
    CheckAttributeTypeAllowed(App, *item, axis, AllowedXAxisDataTypes(row.chart), DashboardItemIssueRef(*item), "p",
                              Report);
    std::vector<Found> expected;
    // A row without refused types leaves the expectation empty, so it states that nothing at all
    // is reported.
    for (const std::string& type : row.refused)
      expected.push_back({pmGenericError, std::string("attribute '") + row.column +
                                              "' is of a type that is not allowed: " + type + "."});
    EXPECT_EQ(FoundIssues(), expected) << row.name;
  }
}

TEST_F(DashboardChecks, ASelectorAsXAxisStandsForEveryAttributeItOffers) {
  // One offered column is refused by a distribution chart and one is accepted, so the test can
  // tell which of them is blamed.
  auto* selector = AddSelectorOffering("Pick", {Column("Date"), Column("DBL")});
  TDashboardItemView* item = AddView("Chart", {});
  TTableItemRef axis;
  axis.UID = selector->UID();
  CheckAttributeTypeAllowed(App, *item, axis, AllowedXAxisDataTypes(nctDistributionChart), DashboardItemIssueRef(*item),
                            "p", Report);
  // The message carries the selector's name but lists just the refused type, Date; the accepted
  // double column is left out.
  EXPECT_EQ(FoundIssues(),
            (std::vector<Found>{{pmGenericError, "attribute 'Pick' is of a type that is not allowed: Date."}}));
}

TEST_F(DashboardChecks, ASelectorOfferingAnAttributeOfAnotherTableHasNoDataTypes) {
  TTable* other = AddKivTable("Other", {{"Elsewhere", adtDate, {"2020-01-01"}}});
  TTableItem* elsewhere = AttributeOf(other, "Elsewhere");
  // The column is made known to the data set, so the error below comes from its belonging to
  // another table and not from an unknown UID.
  DataSet.AddToAttributeUIDCache(elsewhere);
  auto* selector = AddSelectorOffering("Pick", {elsewhere});
  // Caught by hand, because the exact message is compared as well as the type. An exception of
  // another type leaves the test body, and GoogleTest reports it as a failure.
  try {
    AttributeDataTypes(App, *selector);
    // Reached only when the call returns normally, which must fail the test.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Object is nullptr");
  }
}

TEST_F(DashboardChecks, ASelectorOfferingAnotherTableEndsTheStageAsAnInternalError) {
  TTable* other = AddKivTable("Other", {{"Elsewhere", adtDate, {"2020-01-01"}}});
  TTableItem* elsewhere = AttributeOf(other, "Elsewhere");
  DataSet.AddToAttributeUIDCache(elsewhere);
  TControlSelector* selector = AddSelectorOffering("Pick", {elsewhere});
  TDashboardItemView* item = AddView("Chart", {"TYP"});
  TViewLevel& level = *item->FView->GetLevel(1);
  // Points both attribute lists of the level at the selector, so the chart cannot be handled
  // without initializing it.
  level.InternalAttribute = {{selector->UID(), selector->Name()}};
  level.GUIAttribute = level.InternalAttribute;
  // The selector cannot initialize: taking its first attribute already ends the stage, which the
  // scan reports as its internal error naming the selector.
  RunApplicationIssueScan(TIssueScanStages{issImmutableDataDependent}, App, nullptr, nullptr, Report);
  // Counts the internal errors that name the selector. Exactly one is expected: the failure must
  // be neither lost nor repeated.
  size_t internal = 0;
  for (const TApplicationIssue& issue : Issues)
    if (issue.Type == pmSoftwareBug && issue.Message.starts_with("Internal error: ") &&
        issue.Message.find("T1.Pick") != std::string::npos)
      ++internal;
  EXPECT_EQ(internal, 1u) << testing::PrintToString(FoundIssues());
  // The stage ended by an exception: what it did not reach is not reported as never checked.
  for (const TApplicationIssue& issue : Issues)
    EXPECT_FALSE(issue.Message.starts_with("Internal error: Expression not scanned: ")) << issue.Message;
}

TEST_F(DashboardChecks, TheVentrixIntegrationNeedsItsAttributesWithValues) {
  // An attribute that exists and has a type but holds no value in any row.
  TTable* empty = AddKivTable("Empty", {{"NoValues", adtString, {}}});
  DataSet.AddToAttributeUIDCache(AttributeOf(empty, "NoValues"));
  // An unset attribute is an error and one without values a warning. A UID that is set but belongs
  // to no attribute gives no issue from this check.
  const struct {
    const char* name;
    TUID uid;
    std::vector<Found> expected;
  } rows[] = {
      {"Unset",
       TUID(),
       {{pmDashboardItemSettingsError,
         "For the Ventrix integration, the 'user' attribute is mandatory. Please fill it in the advanced settings."}}},
      {"WithoutValues",
       AttributeOf(empty, "NoValues")->UID(),
       {{pmGenericWarning, "For the Ventrix integration, the 'user' attribute should have actual values."}}},
      {"WithValues", Column("TYP")->UID(), {}},
      {"Missing", TUID(0x99, 0x99), {}},
  };
  for (const auto& row : rows) {
    Issues.clear();
    TTableItemRef attribute;
    attribute.UID = row.uid;
    // The name passed in is quoted in the message, so the same check can serve each attribute the
    // integration needs.
    CheckVentrixAttribute(attribute, "user", App, TJSONObject(), "p", Report);
    EXPECT_EQ(FoundIssues(), row.expected) << row.name;
  }
}

// The issues whose path ends with the suffix.
std::vector<Found> FoundAt(const std::vector<TApplicationIssue>& issues, const std::string& suffix) {
  std::vector<Found> found;
  for (const TApplicationIssue& issue : issues)
    if (issue.ItemPath.ends_with(suffix)) found.push_back({issue.Type, issue.Message});
  return found;
}

// The accepted types of the records level are narrowed by the sizing method: the level takes
// dates, an average may use them, but a sum may not. Counting needs no attribute, so even a
// required one is not missed and the column is not looked at.
TEST_F(DashboardChecks, AViewSizeAttributeOfATypeItsSizingCannotUseIsNamed) {
  // The records level says what a size may be: here numbers and dates, and whether one is needed.
  TAttributeDataTypeSet numbersAndDates;
  numbersAndDates.Include(adtInteger).Include(adtDouble).Include(adtDate);
  const struct {
    const char* name;
    TUserSizeMethod method;
    const char* column;
    bool required;
    std::vector<Found> expected;
  } rows[] = {
      {"SumOfText",
       usersizeSum,
       "TYP",
       false,
       {{pmGenericError, "Size attribute is of a type that is not allowed: Text"}}},
      {"SumOfDates",
       usersizeSum,
       "Date",
       false,
       {{pmGenericError, "Size attribute is of a type that is not allowed: Date"}}},
      {"AverageOfDates", usersizeAvg, "Date", false, {}},
      {"SumOfDoubles", usersizeSum, "DBL", false, {}},
      {"CountNeedsNone", usersizeCount, "TYP", true, {}},
      {"SumWithoutAttribute", usersizeSum, nullptr, true, {{pmGenericError, "A size attribute must be set."}}},
      {"SumWithoutAttributeOptional", usersizeSum, nullptr, false, {}},
  };
  for (const auto& row : rows) {
    TDashboardItemView* item = AddView(row.name, {"TYP"});
    TView& view = *item->FView;
    // The records level is the last one of the view, below the level of the text column.
    TViewLevel& records = *view.GetLevel(view.LevelCount() - 1);
    records.AcceptsDataTypes = numbersAndDates;
    records.MustHaveAttribute = row.required;
    view.Settings.UserSizeMethod = row.method;
    // A row without a column leaves the size attribute unset; whether that is an error then
    // depends on the method and on the required flag.
    if (row.column != nullptr) view.Settings.UserSizeAttribute = {{Column(row.column)->UID(), row.column}};
    Issues.clear();
    TModelRoles context = &App;
    // The view is checked through its render item, created here because no walk does it. The last
    // argument, the expression manager, may be null.
    CheckViewItem(App, *item, CreateRenderDashboardItem(context.Reader, item), DashboardItemIssueRef(*item), "p",
                  Report, nullptr);
    // Issues about the size carry the setting's name at the end of their path, which separates
    // them from whatever else the check reports about the view.
    EXPECT_EQ(FoundAt(Issues, "p.SizeAttributeName"), row.expected) << row.name;
    for (const TApplicationIssue& issue : Issues)
      if (issue.ItemPath == "p.SizeAttributeName") {
        EXPECT_EQ(TJSONObject(issue.ItemRef).GetJSON(), TJSONObject(DashboardItemIssueRef(*item)).GetJSON())
            << row.name;
      }
  }
}

// The column with missing days warns only when the scale is a date category axis. With consecutive
// days, or as a value axis, the same chart is silent.
TEST_F(DashboardChecks, ADateCategoryScaleWarnsForEachAxisWithGapsInItsDates) {
  const std::string warning =
      "Scale is not a consecutive value range, please use binning or note the 'addonlyemptynodes' settings.";
  const struct {
    const char* name;
    const char* column;
    bool dateAxis;
    size_t warnings;
  } rows[] = {
      {"DaysWithAGap", "Date2", true, 1},
      {"DayAfterDay", "Date", true, 0},
      {"ValueAxisOfTheGap", "Date2", false, 0},
  };
  for (const auto& row : rows) {
    Issues.clear();
    TDashboardItemView* item = AddView(row.name, {row.column});
    TViewLevel* level = item->FView->GetLevel(1);
    // The level is divided into bars, so that each of its dates becomes a category along the
    // scale.
    level->DivideMethod = divBar;
    auto scale = std::make_unique<TOverlayScale>(level);
    scale->IsCategoryDateAxis = row.dateAxis;
    TOverlay* overlay = level->Overlays.Add(std::move(scale));
    ScanAllDashboards();
    size_t found = 0;
    // The first row's chart stays on the dashboard and warns again in the later walks. Matching
    // the path of the current item keeps that warning out of their counts.
    for (const TApplicationIssue& issue : Issues)
      if (issue.Message == warning && issue.ItemPath.starts_with(DashboardItemIssuePath(*item, App))) {
        ++found;
        EXPECT_EQ(issue.Type, pmGenericWarning) << row.name;
        EXPECT_EQ(issue.ItemPath, DashboardItemIssuePath(*item, App) + "." + row.column + ".Overlay(1)") << row.name;
        // The reference must lead to the scale itself and not merely to the chart that contains
        // it.
        EXPECT_THAT(TJSONObject(issue.ItemRef).GetJSON(), HasSubstr(overlay->UID().ToString())) << row.name;
      }
    EXPECT_EQ(found, row.warnings) << row.name << testing::PrintToString(FoundIssues());
  }
}

TEST_F(DashboardChecks, ANativeChartReportsTheMessagesItsValuesCollected) {
  // Settings are handed over as unique pointers, which cannot be copied into a row, so each row
  // keeps a function that makes them.
  const auto distribution = [] { return std::unique_ptr<TNativeChartSettingsBase>(new TDistributionChartSettings); };
  const auto history = [] { return std::unique_ptr<TNativeChartSettingsBase>(new THistoryChartSettings); };
  const struct {
    const char* name;
    std::function<std::unique_ptr<TNativeChartSettingsBase>()> kind;
    const char* axis;
    std::vector<Found> expected;
  } rows[] = {
      {"BinsLeaveOutEmptyValues",
       distribution,
       "Nulls",
       {{pmGenericError, "Some Null or Error values are not displayed on this chart."}}},
      {"EveryValueBinned", distribution, "INT", {}},
      // Values that cannot be computed are the chart's messages too, and the axis is still checked.
      {"HistoryOfText",
       history,
       "TYP",
       {{pmGenericError,
         "TYP is of type Text, which is not valid for its level. Valid types are: Date + Time, Date, "
         "Time."},
        {pmGenericError, "attribute 'TYP' is of a type that is not allowed: Text."}}},
  };
  for (const auto& row : rows) {
    Issues.clear();
    auto* chart = AddItem(std::make_unique<TDashboardItemNativeChart>(Board, row.name, dtCenterPane, T1->UID()));
    chart->Settings.SetChartSettings(row.kind());
    // The axis can be set only after the kind, because it is stored in the settings object that
    // was just handed over.
    chart->Settings.ChartSettings().XAxisAttribute = {Column(row.axis)->UID(), row.axis};
    ScanAllDashboards();
    std::vector<Found> atChart;
    for (const TApplicationIssue& issue : Issues)
      if (issue.ItemPath == DashboardItemIssuePath(*chart, App)) {
        atChart.push_back({issue.Type, issue.Message});
        EXPECT_EQ(TJSONObject(issue.ItemRef).GetJSON(), TJSONObject(DashboardItemIssueRef(*chart)).GetJSON());
      }
    // For text on a history chart two issues are expected in this order: the message from
    // computing the values, then the one from the check of the axis type.
    EXPECT_EQ(atChart, row.expected) << row.name;
  }
}

// The check is no render: it reads the values of a chart that was never drawn and leaves the
// render's dependencies as they were.
TEST_F(DashboardChecks, ANativeChartNeverDrawnIsCheckedWithoutRecordingDependencies) {
  auto* chart = AddItem(std::make_unique<TDashboardItemNativeChart>(Board, "Bins", dtCenterPane, T1->UID()));
  chart->Settings.SetChartSettings(std::make_unique<TDistributionChartSettings>());
  chart->Settings.ChartSettings().XAxisAttribute = {Column("Nulls")->UID(), "Nulls"};
  TRenderDashboardItem* render = CreateRenderDashboardItem(&App, chart);
  // Stops here when no render item could be made, since the check below is given this pointer.
  ASSERT_NE(render, nullptr);
  CheckNativeChartItem(App, *chart, render, DashboardItemIssueRef(*chart), DashboardItemIssuePath(*chart, App), Report);
  // The same message as in the walk above, although nothing has drawn the chart before.
  EXPECT_EQ(FoundIssues(),
            (std::vector<Found>{{pmGenericError, "Some Null or Error values are not displayed on this chart."}}));
  // Reading values while drawing would normally record what they depend on; after the check the
  // set must still be empty.
  EXPECT_EQ(render->AllDependencies(), std::set<TUID>{});
}

TEST_F(DashboardChecks, AnHtmlItemExpressionIsCheckedOnceAsItsRendererCompilesIt) {
  auto* html = AddItem(std::make_unique<TDashboardItemHTMLExpression>(Board, "Text", dtCenterPane, T1->UID()));
  html->Expression.SetText("(1 +");
  ScanAllDashboards();
  const std::vector<Found> found = FoundAt(Issues, ".expression");
  // Several issues are allowed for one broken expression, but there has to be one, or the loops
  // below would assert nothing.
  ASSERT_FALSE(found.empty());
  std::set<std::string> messages;
  for (const Found& issue : found) {
    EXPECT_EQ(issue.Type, pmExpressionError);
    // Inserting into a set fails for a text that is already there, so a message reported twice is
    // caught while different messages pass.
    EXPECT_TRUE(messages.insert(issue.Message).second) << "twice: " << issue.Message;
  }
  for (const TApplicationIssue& issue : Issues)
    if (issue.ItemPath.ends_with(".expression")) {
      EXPECT_EQ(TJSONObject(issue.ItemRef).GetJSON(), R"({"dashboardItemId":")" + html->UID().ToString() +
                                                          R"(","dashboardid":")" + Board->UID().ToString() +
                                                          R"(","xmltag":"Expression"})");
    }
}

// The number is formatted with the application's decimal separator, so the message quotes it as the
// application writes it, wherever the expression stands.
TEST_F(DashboardChecks, ExpressionsAreCheckedWithTheApplicationsFormatSettings) {
  // With a comma as separator the inner call gives "1,5", with a point "1.5". Neither is a year,
  // so parsing fails and the message quotes the text, which reveals the separator that was used.
  const std::string text = "parsedatetime(format('%.1f', 1.5), 'yyyy')";
  const TApplicationIssueCallback dropped = [](const TApplicationIssue&) {};
  TDashboardItemView* item = AddView("Chart", {"TYP"});
  auto* label = static_cast<TOverlayLabel*>(
      item->FView->GetLevel(1)->Overlays.Add(std::make_unique<TOverlayLabel>(item->FView->GetLevel(1))));
  label->Name = "Label";
  TTableItemControl* control = AddControlOn<TFilterListBox>(*T1, "List", Column("TYP"));
  // Each place pairs an expression with the scan that reaches it: two are found by the dashboard
  // walk, one by the control check and one by the attribute scan of the table. All have to use the
  // application's separator.
  const struct {
    const char* name;
    TExpressionString* expression;
    std::function<void()> scan;
  } places[] = {
      {"ItemDisplayName", &item->DisplayName, [&] { ScanAllDashboards(); }},
      {"LabelOverlay", &label->Expression, [&] { ScanAllDashboards(); }},
      {"ControlValues", &control->FValuesExpression,
       [&] {
         TUsedExpressionManager manager(App, dropped);
         CheckControlSettings(App, *control, ControlIssueRef(*control), ControlIssuePath(*control), Report, manager);
       }},
      {"ItemVisibility", &Column("TYP")->FVisibleExpression,
       [&] {
         TUsedExpressionManager manager(App, dropped);
         const TUsesList uses(App, TUsesListOptions{uloIncludeExportOutputDatasetAttributes});
         ScanTableAttributes(*T1, App, uses, false, Report, manager);
       }},
  };
  for (const auto& place : places) {
    for (const char* separator : {",", "."}) {
      // The accessor returns a reference into the application's settings, so the change is visible
      // to the scans that follow.
      App.DisplaySettings.Format.DecimalSeparator() = separator;
      place.expression->SetText(text);
      // Emptied after the change of text and before the scan, so just the issues of this round are
      // counted.
      Issues.clear();
      place.scan();
      // The text is removed again because one walk visits both the item's name and its label. Left
      // in place, it would show up a second time when the next place is scanned.
      place.expression->SetText("");
      const std::vector<Found> found = FoundWith("is not a valid date-time");
      // The next line reads the first element, so the count has to hold before going on.
      ASSERT_EQ(found.size(), 1u) << place.name << " " << separator;
      EXPECT_THAT(found[0].Message, testing::HasSubstr("\"1" + std::string(separator) + "5\" is not a valid"))
          << place.name;
    }
  }
}

TEST_F(DashboardChecks, RepeatedNamesUnderOneParentOfTheUserFilterListAreWarnedAbout) {
  // The list of user filters exists for charts that allow such filters, so the dashboard needs
  // one.
  AddView("Chart", {"TYP"})->GetSettings()->AllowUserFilters = true;
  // The viewer offers the table's listed attributes: two of them under one name.
  TTableItem* twin = lu_test::AddPlainAttribute(T1, "TYP", adtString, std::vector<std::string>(10, "t"));
  DataSet.AddToAttributeUIDCache(twin);
  for (const char* name : {"TYP", "VAL"}) T1->FViewerAttributesList.emplace_back(Column(name)->UID(), name);
  THTMLwrite writer(nullptr, &App);
  const TJSONObject ref;
  CheckUserFiltersList(ref, "D1", &writer, Report);
  EXPECT_EQ(FoundIssues(), std::vector<Found>{}) << "distinct names";
  T1->FViewerAttributesList.emplace_back(twin->UID(), "TYP");
  // The list of issues was still empty after the first call, so whatever is in it now comes from
  // the added twin.
  CheckUserFiltersList(ref, "D1", &writer, Report);
  // Two entries share the name, and the pair is reported once.
  EXPECT_EQ(FoundIssues(), (std::vector<Found>{{pmUserFiltersList, "Duplicate name in user filters list: TYP"}}));
  for (const TApplicationIssue& issue : Issues) EXPECT_EQ(issue.ItemPath, "D1.user filters");
  Issues.clear();
  // Without a writer the check has nothing to read the list from and reports nothing, although the
  // duplicate is still there.
  CheckUserFiltersList(ref, "D1", nullptr, Report);
  EXPECT_TRUE(Issues.empty()) << "without a writer";
}

TEST_F(DashboardChecks, AControlWhoseResetChangesItsSelectionHasAnotherDefault) {
  auto* box = AddControlOn<TFilterListBox>(*T1, "Kind", Column("TYP"));
  DataSet.AddToAttributeUIDCache(box);
  const TJSONObject ref = ControlIssueRef(*box);
  // Nothing has been selected yet, so resetting the control changes nothing.
  CheckLinkedFilterDefault(Report, *box, ref, ControlIssuePath(*box));
  EXPECT_EQ(FoundIssues(), std::vector<Found>{}) << "at its default";
  box->SetSelectedValues({"num"}, StandardFormatSettings);
  // Makes sure the selection was really taken; otherwise the check would compare the default with
  // itself.
  ASSERT_EQ(box->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking), std::vector<std::string>{"num"});
  // The check finds the default by resetting the control and comparing the selection before and
  // after, so it changes the control it examines.
  CheckLinkedFilterDefault(Report, *box, ref, ControlIssuePath(*box));
  EXPECT_EQ(FoundIssues(), (std::vector<Found>{{pmControlMismatchedDefaultValues,
                                                "In the current dataset this linked filter has a different default "
                                                "value."}}));
  ASSERT_EQ(Issues.size(), 1u);
  EXPECT_EQ(Issues[0].ItemPath, "T1.Kind");
  // The check does not put the selection back. A caller that needs it afterwards has to save it
  // first.
  EXPECT_TRUE(box->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking).empty()) << "keeps the reset";
  // The scan resets every control first: a control without links then keeps its default.
  Issues.clear();
  // Selects again, because the check above left the control without a selection.
  box->SetSelectedValues({"num"}, StandardFormatSettings);
  ScanFilters(App, App, Report);
  EXPECT_EQ(FoundIssues(), std::vector<Found>{});
}

TEST_F(DashboardChecks, AScanThatFailsAfterTheFilterResetGivesTheSelectionsAndDashboardBack) {
  auto* selector = AddSelectorOffering("Pick", {Column("Date"), Column("DBL")});
  // Gives the selector an explicit choice, so there is a selection that the reset can lose.
  selector->SetSelectedAttributes({Column("DBL")->UID()});
  TDashboard* second = App.NavInfo().AddDashboard("D2", "", TUID::TreeRootId(), TUID());
  ASSERT_NE(second, nullptr);
  // Set explicitly after adding the second dashboard, so the active one is known before the scan
  // whatever the adding did.
  App.NavInfo().FDashboards.SetActiveDashboard(Board);
  const std::vector<std::string> before = selector->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  // A reference to the table of functions the scan calls, shared beyond this test. Replacing an
  // entry therefore affects later scans too.
  TIssueScanChecks& checks = IssueScanChecks();
  const TIssueScanChecks saved = checks;
  // Restores the table when the test ends, also when an assertion returns early or an exception
  // passes. Otherwise the throwing function would stay in place for the tests that follow.
  const lu::on_leave restore([&] { checks = saved; });
  // Stands in for a check of the second stage, so the failure comes when the first stage has
  // already run with the filters reset.
  checks.TableInitializationErrors = [](IModelReader&, const TApplicationIssueCallback&, bool) {
    throw std::runtime_error("late failure");
  };
  // Called directly, the stages let the exception through, unlike the complete scan above, which
  // turns a failure into an internal error issue.
  EXPECT_THROW(ScanIssueStages(TIssueScanStages{issImmutableDataDependent, issAllTableItemInitializationErrors}, App,
                               nullptr, nullptr, Report),
               std::runtime_error);
  // The saved state must be restored on the way out by exception as well, not only at the normal
  // end of the scan.
  EXPECT_EQ(selector->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking), before);
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, Board);
}

TEST_F(DashboardChecks, AFilterAsALevelIsRefusedButASelectorIsNot) {
  const std::string refused =
      "Setting a filter as a level 1's table item  filter is not supported. (Filters can be used in expressions which "
      "can be used on levels.)";
  // Both controls are put on a level in the same way; a selector stands for an attribute there, a
  // list box does not.
  const struct {
    const char* name;
    std::function<TTableItem*()> make;
    size_t issues;
  } rows[] = {
      {"ListBox", [&] { return AddControlOn<TFilterListBox>(*T1, "LB", Column("TYP")); }, 1},
      {"Selector",
       [&] {
         return AddSelectorOffering("SL", {Column("TYP"), Column("VAL")});
       },
       0},
  };
  for (const auto& row : rows) {
    Issues.clear();
    TTableItem* control = row.make();
    DataSet.AddToAttributeUIDCache(control);
    TDashboardItemView* item = AddView(row.name, {"TYP"});
    TViewLevel& level = *item->FView->GetLevel(1);
    level.InternalAttribute = {{control->UID(), control->Name()}};
    level.GUIAttribute = level.InternalAttribute;
    TModelRoles context = &App;
    CheckViewItem(App, *item, CreateRenderDashboardItem(context.Reader, item), DashboardItemIssueRef(*item), "p",
                  Report, nullptr);
    // The parentheses choose the constructor with a count and a value: 1 gives one expected issue,
    // 0 an empty list.
    EXPECT_EQ(FoundWith("Setting a filter"), std::vector<Found>(row.issues, Found{pmGenericError, refused}))
        << row.name;
  }
}

// The same broken text is placed in a used and in an unused setting. For an unused one, silence is
// expected, so leftover text in a setting does not disturb the user.
TEST_F(DashboardChecks, ALevelExpressionIsCheckedOnlyWhileItsMethodUsesIt) {
  const struct {
    const char* name;
    std::function<void(TViewLevel&)> set;
    const char* description;
    bool checked;
  } rows[] = {
      {"SortByExpression",
       [](TViewLevel& level) {
         // The next row leaves the sort method as it is and sets just the text, which must then be
         // ignored.
         level.SortMethod = soExpression;
         level.SortExpression.SetText("(1 +");
       },
       "Sort expression", true},
      {"SortByValue", [](TViewLevel& level) { level.SortExpression.SetText("(1 +"); }, "Sort expression", false},
      {"BackgroundByExpression",
       [](TViewLevel& level) {
         level.BackgroundColorType = bgcExpression;
         level.BackgroundColorExpression.SetText("(1 +");
       },
       "Background color expression", true},
      {"FixedBackground",
       [](TViewLevel& level) {
         level.BackgroundColorType = bgcFixed;
         level.BackgroundColorExpression.SetText("(1 +");
       },
       "Background color expression", false},
      {"VisibilityInUse",
       [](TViewLevel& level) {
         level.UseVisibilityFilterExpression = true;
         level.VisibilityFilterExpression.SetText("(1 +");
       },
       "Visibility expression", true},
  };
  for (const auto& row : rows) {
    Issues.clear();
    TDashboardItemView* item = AddView(row.name, {"TYP"});
    TViewLevel& level = *item->FView->GetLevel(1);
    row.set(level);
    const TApplicationIssueCallback dropped = [](const TApplicationIssue&) {};
    TUsedExpressionManager manager(App, dropped);
    TModelRoles context = &App;
    // A manager is passed here, unlike in the size and filter tests, as the level's expressions
    // are what this test is about.
    CheckViewItem(App, *item, CreateRenderDashboardItem(context.Reader, item), DashboardItemIssueRef(*item), "p",
                  Report, &manager);
    std::vector<TApplicationIssue> at;
    // The path is the prefix given to the check, then the level's attribute, then the description
    // of the setting.
    for (const TApplicationIssue& issue : Issues)
      if (issue.ItemPath == std::string("p.TYP.") + row.description) at.push_back(issue);
    // Asks just whether something was reported, because one broken expression may give several
    // messages.
    EXPECT_EQ(!at.empty(), row.checked) << row.name << " " << testing::PrintToString(FoundIssues());
    for (const TApplicationIssue& issue : at) {
      EXPECT_EQ(issue.Type, pmExpressionError) << row.name;
      EXPECT_THAT(TJSONObject(issue.ItemRef).GetJSON(), HasSubstr(level.UID().ToString())) << row.name;
    }
  }
}

// What the closing step of a walk's manager reports about the dashboards: expressions no check marked.
std::vector<std::string> UnmarkedDashboardExpressions(const TModelRoles& application,
                                                      const TApplicationIssueCallback& report) {
  // Runs a complete walk with two separate callbacks: report receives the issues of the checks,
  // keep receives what the manager says at the end.
  std::vector<std::string> unmarked;
  const TApplicationIssueCallback keep = [&](const TApplicationIssue& issue) {
    // The walk visits dashboards alone, so expressions held elsewhere remain unmarked as well.
    // Their messages lack this word and are ignored.
    if (issue.Message.find("(dashboard)") != std::string::npos) unmarked.push_back(issue.Message);
  };
  TUsedExpressionManager manager(application, keep);
  ScanDashboards(application, nullptr, report, manager);
  // Has to follow the walk, because marks are set while the checks run; called earlier, it would
  // list expressions that are about to be checked.
  manager.ReportUnchecked();
  return unmarked;
}

// Puts overlays of several kinds on one level and adds a native chart and an HTML item. An
// expression of one of them that no check marks appears by its message in the result.
TEST_F(DashboardChecks, TheWalkMarksEveryExpressionOfTheItemsItReaches) {
  TDashboardItemView* item = AddView("Chart", {"TYP", "Date"});
  TViewLevel* level = item->FView->GetLevel(1);
  level->Overlays.Add(std::make_unique<TOverlayLabel>(level));
  level->Overlays.Add(std::make_unique<TOverlayScale>(level));
  level->Overlays.Add(std::make_unique<TOverlayIcon>(level));
  level->Overlays.Add(std::make_unique<TOverlayHint>(level));
  level->Overlays.Add(std::make_unique<TOverlayRectangle>(level));
  level->Overlays.Add(std::make_unique<TOverlayNormLine>(level));
  auto* chart = AddItem(std::make_unique<TDashboardItemNativeChart>(Board, "Bins", dtCenterPane, T1->UID()));
  chart->Settings.SetChartSettings(std::make_unique<TDistributionChartSettings>());
  chart->Settings.ChartSettings().XAxisAttribute = {Column("INT")->UID(), "INT"};
  AddItem(std::make_unique<TDashboardItemHTMLExpression>(Board, "Text", dtCenterPane, T1->UID()));
  EXPECT_EQ(UnmarkedDashboardExpressions(App, Report), std::vector<std::string>{});
}

// A list box on Cases filtering its Color, and a chart of the join on a dashboard.
class FilterListChecks : public lu_test::JoinFixture, protected CollectedIssues {
 protected:
  // These pointers do not own anything; SetUp fills them, and the application keeps the objects.
  TTableItemControl* Pick = nullptr;
  TDashboard* Board = nullptr;
  TDashboardItemView* Chart = nullptr;

  void SetUp() override {
    // Comes first, because the tables, the attribute and the join used below are made by the base
    // fixture.
    JoinFixture::SetUp();
    Pick = AddControlOn<TFilterListBox>(*Cases, "Pick", Color);
    // The casts give both pointers one common type, which the braced list needs.
    for (TTableItem* item : {static_cast<TTableItem*>(Pick), static_cast<TTableItem*>(Color)})
      DataSet.AddToAttributeUIDCache(item);
    Board = App.NavInfo().AddDashboard("D1", "", TUID::TreeRootId(), TUID());
    // The dashboard takes over the item and returns a pointer of a more general type, hence the
    // cast back.
    Chart = static_cast<TDashboardItemView*>(Board->AddDashboardItem(
        std::make_unique<TDashboardItemView>(Board, "Chart", dtCenterPane), TUID::TreeRootId()));
    // The chart shows the join and not the cases table, so a filter on the cases has to be carried
    // over by join items.
    Chart->FView->Settings.TableName.UID = Join->UID();
  }
  // A join item of the join standing for the item along the cases' path; it bears the item's name.
  TTableItemJoin* JoinItemFor(TTableItem& item) {
    // Makes a new join item on each call, even for the same item. The test for duplicates relies
    // on this to get several filters for one control.
    TTableItemJoin* joined = AddJoinItem(*Join, item, lu_test::data::PathCases);
    DataSet.AddToAttributeUIDCache(joined);
    return joined;
  }
  std::string ChartRef() const {
    // The reference of the item as a whole: the filter checks add no tag of a setting to it.
    return R"({"dashboardItemId":")" + Chart->UID().ToString() + R"(","dashboardid":")" + Board->UID().ToString() +
           R"("})";
  }
};

TEST_F(FilterListChecks, AJoinFilterReachesItsControlsAttributeOnlyThroughAJoinItemOfIt) {
  // Only the control has a join item so far. The attribute it filters has none, so the filter
  // cannot work on the join.
  TTableItemJoin* joinedPick = JoinItemFor(*Pick);
  TControlRef ref;
  ref.UID = joinedPick->UID();
  Chart->GetSettings()->ActiveFiltersList.push_back(ref);
  CheckDashboardItemControls(App, App, *Board, *Chart, "path", Report);
  ASSERT_EQ(Issues.size(), 1u);
  EXPECT_EQ(Issues[0].Type, pmFilterError);
  EXPECT_EQ(Issues[0].Message, "Control has no matching attribute in join table: Joined.Pick");
  EXPECT_EQ(Issues[0].ItemPath, "path");
  EXPECT_EQ(TJSONObject(Issues[0].ItemRef).GetJSON(), ChartRef());
  Issues.clear();
  // With the attribute present in the join as well, the same filter is accepted, and so is the
  // control itself.
  JoinItemFor(*Color);
  CheckFilterAttributeInJoinTable(*Board, *Chart, "path", {joinedPick, Pick}, Report);
  // The streamed text is evaluated only when the expectation fails, so front is not called on an
  // empty list.
  EXPECT_TRUE(Issues.empty()) << Issues.front().Message;
}

TEST_F(FilterListChecks, FiltersStandingForOneControlAreNamedAgainstOneReference) {
  JoinItemFor(*Color);
  // Three different join items, all named Pick and all standing for the same control.
  const std::vector<TTableItem*> filters{JoinItemFor(*Pick), JoinItemFor(*Pick), JoinItemFor(*Pick)};
  CheckBaseControlDuplicates(*Board, *Chart, "path", filters, Report);
  // The reference is one of the three, and each further one is named once against it.
  const std::string message =
      "Multiple controls with the same base control in filter list: Joined.Pick and "
      "Joined.Pick both have base-control Pick. Try removing and re-adding the filter. " +
      lu::BugReportHint();
  // Three filters form three pairs, but each is compared with one reference, which leaves two
  // issues.
  ASSERT_EQ(Issues.size(), 2u);
  for (const TApplicationIssue& issue : Issues) {
    EXPECT_EQ(issue.Type, pmFilterError);
    EXPECT_EQ(issue.Message, message);
    EXPECT_EQ(issue.ItemPath, "path");
    EXPECT_EQ(TJSONObject(issue.ItemRef).GetJSON(), ChartRef());
  }
  Issues.clear();
  CheckBaseControlDuplicates(*Board, *Chart, "path", {filters[0], Pick}, Report);
  ASSERT_EQ(Issues.size(), 1u) << "a join filter and the control itself";
  // Either of the two may serve as the reference, so both orders of the names are accepted.
  EXPECT_THAT(Issues[0].Message, testing::AnyOf(HasSubstr(": Joined.Pick and Cases.Pick both"),
                                                HasSubstr(": Cases.Pick and Joined.Pick both")));
  Issues.clear();
  // The same pointer twice is one filter and not two filters sharing a control, so it must not be
  // reported here.
  CheckBaseControlDuplicates(*Board, *Chart, "path", {filters[0], filters[0]}, Report);
  EXPECT_TRUE(Issues.empty()) << "one filter listed twice";
}

// The mining fixture's three cases shown by a process graph on a dashboard.
class ProcessGraphChecks : public lu_test::MineProcessFixture, protected CollectedIssues {
 protected:
  ProcessGraphChecks() = default;
  // Lets a derived fixture supply its own core, while the default constructor leaves that choice
  // to the mining fixture.
  explicit ProcessGraphChecks(TCore* core) : MineProcessFixture(core) {}

  TDashboard* Board = nullptr;
  TDashboardItemProcessGraph* Graph = nullptr;

  void SetUp() override {
    // Runs first, since the table and the event log settings used below belong to the base
    // fixture.
    MineProcessFixture::SetUp();
    RegisterApplicationFonts();
    Board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    App.NavInfo().FDashboards.SetActiveDashboard(Board);
    Graph = static_cast<TDashboardItemProcessGraph*>(Board->AddDashboardItem(
        std::make_unique<TDashboardItemProcessGraph>(Board, "Flow", dtCenterPane, Table->UID()), TUID::TreeRootId()));
    // The graph takes over the fixture's event log settings, so it works on the same cases and
    // activities.
    Graph->Settings->EventLogSettings = Settings.EventLogSettings;
  }
  // Starts with an empty list and a new manager, so a result reflects the current settings and
  // nothing from an earlier scan.
  void Scan() {
    Issues.clear();
    const TApplicationIssueCallback dropped = [](const TApplicationIssue&) {};
    TUsedExpressionManager manager(App, dropped);
    ScanDashboards(App, nullptr, Report, manager);
  }
  std::vector<TApplicationIssue> At(const std::string& tag) {
    std::vector<TApplicationIssue> found;
    // For the graph's expressions the last part of the path equals the tag in the reference, so
    // one name serves for both.
    for (const TApplicationIssue& issue : Issues)
      if (issue.ItemPath == DashboardItemIssuePath(*Graph, App) + "." + tag) found.push_back(issue);
    return found;
  }
};

TEST_F(ProcessGraphChecks, HintAndCaseExpressionsAreCheckedOnTheGraphsActivityAndCaseViews) {
  TProcessGraphSettings& settings = *Graph->Settings;
  const std::pair<const char*, TExpressionString*> rows[] = {
      {"NodeHint", &settings.NodeHint},         {"HighlightRefExp", &settings.HighlightRefExp},
      {"ProcessAExpr", &settings.ProcessAExpr}, {"ProcessBExpr", &settings.ProcessBExpr},
      {"EllipseHint", &settings.EllipseHint},
  };
  for (const auto& [tag, expression] : rows) {
    // The text ends in an operator without a right side, so it fails to compile whichever view it
    // is checked on.
    expression->SetText("1 + \"a\" +");
    Scan();
    const std::vector<TApplicationIssue> found = At(tag);
    EXPECT_FALSE(found.empty()) << tag << Issues.size();
    for (const TApplicationIssue& issue : found) {
      EXPECT_EQ(issue.Type, pmExpressionError) << tag;
      EXPECT_EQ(TJSONObject(issue.ItemRef).GetJSON(), R"({"dashboardItemId":")" + Graph->UID().ToString() +
                                                          R"(","dashboardid":")" + Board->UID().ToString() +
                                                          R"(","xmltag":")" + tag + R"("})")
          << tag;
    }
    // Replacing the text with a valid one shows that the issues came from this expression, and it
    // keeps the fault out of the next row's scans.
    expression->SetText("1");
    Scan();
    EXPECT_TRUE(At(tag).empty()) << tag;
  }
}

TEST_F(ProcessGraphChecks, AnExpressionMetricWithoutTextIsAnErrorUnlessTheMetricsButtonIsShown) {
  const std::string error = "The process graph selected metric expression cannot be empty.";
  // An error needs all three: no metrics button, the expression metric and an empty text. A single
  // blank already counts as text here.
  const struct {
    const char* name;
    bool button;
    TEdgeMetric metric;
    const char* text;
    bool reported;
  } rows[] = {
      {"EmptyExpression", false, emExpression, "", true},
      {"ButtonShown", true, emExpression, "", false},
      {"BlankCountsAsText", false, emExpression, " ", false},
      {"AnotherMetric", false, emCaseFreq, "", false},
  };
  for (const auto& row : rows) {
    TProcessGraphSettings& settings = *Graph->Settings;
    // Each row writes all three settings, so nothing carries over from the row before.
    settings.ShowMetricsButton = row.button;
    settings.SelectedMetric = row.metric;
    settings.SelectedMetricExpression.SetText(row.text);
    Scan();
    size_t found = 0;
    for (const TApplicationIssue& issue : Issues)
      if (issue.Message == error) {
        ++found;
        EXPECT_EQ(issue.Type, pmGenericError) << row.name;
        // The path stops at the graph; the faulty setting is named by the tag in the reference
        // instead.
        EXPECT_EQ(issue.ItemPath, DashboardItemIssuePath(*Graph, App)) << row.name;
        EXPECT_THAT(TJSONObject(issue.ItemRef).GetJSON(), HasSubstr(R"("xmltag":"SelectedMetricExpression")"))
            << row.name;
      }
    EXPECT_EQ(found, row.reported ? 1u : 0u) << row.name;
  }
}

TEST_F(ProcessGraphChecks, TheWalkMarksEveryExpressionOfTheGraph) {
  // Covers the expressions a process graph has without any being set by the test.
  EXPECT_EQ(UnmarkedDashboardExpressions(App, Report), std::vector<std::string>{});
}

// The graph on a core whose server settings the tests load.
class ProcessGraphChecksOnACore : protected lu_test::ScratchCoreBase, public ProcessGraphChecks {
 protected:
  // Bases are constructed in the order they are listed, so ScratchCore exists by the time it is
  // passed on. With the bases swapped, the graph fixture would be given a member that is not yet
  // constructed.
  ProcessGraphChecksOnACore() : ProcessGraphChecks(ScratchCore.get()) {}
  void LoadServerSettings(const std::string& text) {
    // Starts from default settings each time, so a key loaded for an earlier row is gone. The row
    // with "{}" depends on this.
    ScratchCore->ServerSettings = TServerSettings();
    ScratchCore->ServerSettings.Load(text, true);
    // Takes whatever messages the loading has logged, so they do not remain in the collection.
    TakeCollectedLogMessages();
  }
};

// The Ventrix attributes are checked when the settings have the token's key, whatever its value.
TEST_F(ProcessGraphChecksOnACore, TheVentrixAttributesAreCheckedWhenTheSettingsNameTheToken) {
  const std::string missing =
      "For the Ventrix integration, the 'Processing Time' attribute is mandatory. Please fill it in the advanced "
      "settings.";
  // An empty token and a null one both switch the check on; leaving the key out switches it off.
  const struct {
    const char* name;
    const char* settings;
    bool checked;
  } rows[] = {
      {"EmptyToken", R"({"VentrixAppToken": ""})", true},
      {"TokenWithoutAText", R"({"VentrixAppToken": null})", true},
      {"NoToken", "{}", false},
  };
  // Sets one of the integration's attributes and leaves 'Processing Time' unset, which is the one
  // whose message is counted.
  Graph->User.UID = Activity->UID();
  for (const auto& row : rows) {
    LoadServerSettings(row.settings);
    Scan();
    size_t found = 0;
    for (const TApplicationIssue& issue : Issues) found += issue.Message == missing ? 1 : 0;
    // Exactly one issue per scan, so the message must not be repeated for the same graph.
    EXPECT_EQ(found, row.checked ? 1u : 0u) << row.name;
  }
}

}  // namespace
