// Running action steps: the evaluation of their expressions, the contract with the action, and the
// steps that change what the end user sees.

#include "actions/UActionStepExpression.h"
#include "actions/UActionStepFilters.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UActionStepViews.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "controls/UFilterComboBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/actions/ActionStepTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/controls/ListBoxTesting.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::ElementsAre;
using testing::HasSubstr;

using lu_test::MarkedLiteral;
using lu_test::TShowingItem;
using StepRun = lu_test::ActionStepFixture;

// The rows pair the shape of a result, one value or a set, with the shape the caller expects. A
// mismatch in either direction raises the same error: ['a', 'b'] for mrtAnyScalar, 'a' for
// mrtAnySet. mrtAnySetOrScalar takes both shapes. The number of values does not matter, so ['a']
// is a set although it holds one value, and [] still passes as a set.
TEST_F(StepRun, EvaluationChecksSetAgainstScalarAndKeepsEveryValue) {
  const std::string SetVsScalar = "Expression result type not set correctly (set vs scalar)";
  const struct {
    const char* name;
    const char* text;
    TKivResultTypes expected;
    std::string error;  // empty: evaluates
    std::string firstText;
    std::vector<std::string> values;
  } rows[] = {
      {"ScalarForScalar", "'a'", mrtAnyScalar, "", "a", {"a"}},
      {"SetForScalar", "['a', 'b']", mrtAnyScalar, SetVsScalar, "", {}},
      {"SetForNothingExpected", "['a']", mrtNone, SetVsScalar, "", {}},
      {"SetForNumber", "[1, 2]", mrtNumber, SetVsScalar, "", {}},
      {"ScalarForSet", "'a'", mrtAnySet, SetVsScalar, "", {}},
      {"SetForSet", "['a', 'b', 'c']", mrtAnySet, "", "a", {"a", "b", "c"}},
      {"SetForEither", "['x', 'y']", mrtAnySetOrScalar, "", "x", {"x", "y"}},
      {"ScalarForEither", "'x'", mrtAnySetOrScalar, "", "x", {"x"}},
      {"SetOfOneEmptyText", "['']", mrtAnySet, "", "", {""}},
      {"EmptySet", "[]", mrtAnySet, "", "", {}},
  };
  // The step's own expression stays empty. EvaluateExpression is called directly with a text from
  // the table, so no run of the action is involved.
  auto& step = AddStep<TActionStepShowMessage>("");
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // One step serves the whole table, so its values are emptied here; the comparison at the end
    // of the loop is meant to see the values of this row alone.
    step.FValues.clear();
    // The start value differs from the results expected in the table. The rows that expect an
    // empty text therefore prove that the evaluation wrote to it, and did not leave it as it was.
    std::string text = "before";
    const TExpressionString expression = StepExpression(eslBoth, ertAny, row.text);
    if (!row.error.empty()) {
      EXPECT_EQ(ErrorText<ActionExecuteError>([&] {
                  step.EvaluateExpression(TActionAndScope{Action}, text, expression, &Context, row.expected, false);
                }),
                row.error);
      // After an error neither the text nor the values are looked at; the test makes no promise
      // about them in that case.
      continue;
    }
    EXPECT_TRUE(step.EvaluateExpression(TActionAndScope{Action}, text, expression, &Context, row.expected, false));
    EXPECT_EQ(text, row.firstText);
    // This tells [''] from []. Both give an empty first text, but the first keeps one empty value
    // and the second keeps none.
    EXPECT_EQ(Texts(step), row.values);
  }
}

// Errors name the action and the step; the messages of one expression are joined by CR LF, those met
// while compiling and those met while evaluating alike.
TEST_F(StepRun, ExpressionErrorsNameTheActionAndTheStep) {
  // Both expressions fail before they give a value. The first holds two unknown names but reports
  // just nosuchname1, while the second reports two problems in one text, with CR LF between them
  // and a single pair of quotes around both.
  auto& step = AddStep<TActionStepShowMessage>("");
  const struct {
    const char* text;
    const char* message;
  } rows[] = {
      {"nosuchname1 + nosuchname2", "Errors in expression: 'Attribute unknown: nosuchname1.'"},
      {"substring() + left()",
       "Errors in expression: 'Unable to parse, please use parentheses around scope typed user variables.\r\n"
       "Not enough parameters for function \"left\".'"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::string text;
    const ActionExecuteError error = [&] {
      try {
        step.EvaluateExpression(TActionAndScope{Action}, text, StepExpression(eslScalar, ertAny, row.text), &Context,
                                mrtAnyScalar, false);
      } catch (const ActionExecuteError& e) {
        return e;
      }
      return ActionExecuteError("no error", TUID(), TUID());
    }();
    EXPECT_STREQ(error.what(), row.message);
    // The UIDs travel in the exception, not in its text, so a caller can find the action and the
    // step without parsing the message.
    EXPECT_EQ(error.ActionUID, Action->UID());
    EXPECT_EQ(error.StepUID, step.FUID);
  }
}

// A failing step stops its action with one issue that names the action, the kind and the position;
// a step that returns without its mark fails the same way.
TEST_F(StepRun, AFailedStepStopsTheActionWithOneIssue) {
  // The second step cannot be parsed. The first one has to take effect before it and the third
  // must not, which the number of queued messages shows further down.
  AddStep<TActionStepShowMessage>("'first'");
  AddStep<TActionStepShowMessage>("1 +");
  AddStep<TActionStepShowMessage>("'never'");
  EXPECT_FALSE(Run());
  ASSERT_EQ(Issues.size(), 1u);
  // Searching backwards from position 0 can match at the start only, so this is a test for a
  // prefix. The parser's own words after the opening quote are left open.
  EXPECT_EQ(Issues[0].Message.rfind("Action not executed correctly Run.ActionShowMessage (action step: 2) "
                                    "Errors in expression: '",
                                    0),
            0u)
      << Issues[0].Message;
  EXPECT_EQ(Issues[0].Type, pmGenericWarning);
  ASSERT_EQ(RequestState.PendingClientCommands.size(), 1u) << "the third step did not run";

  Issues.clear();
  // The expected text below counts the new step as number 2, so index 0 places it behind 'first'
  // and ahead of "1 +". The action stops at the new step, and that is why the parse error of the
  // earlier run does not come up again.
  Action->AddActionStep(std::make_unique<TActionStepNonScannedExpression>(), 0);
  EXPECT_FALSE(Run());
  EXPECT_THAT(IssueMessages(), ElementsAre("Action not executed correctly Run.TActionStepNonScannedExpression "
                                           "(action step: 2) did not mark as success"));
}

TEST_F(StepRun, MessagesAreQueuedInOrderForTheReply) {
  // A message step does not show anything itself: it appends a command to the request state, and
  // the reply carries it to the client. The text is the evaluated result, so 'Good' + 'bye'
  // arrives as Goodbye.
  AddStep<TActionStepShowMessage>("'Hello'");
  AddStep<TActionStepShowMessage>("'Good' + 'bye'");
  EXPECT_TRUE(Run());
  using Command = std::vector<std::string>;
  EXPECT_THAT(RequestState.PendingClientCommands,
              ElementsAre(Command{".showmessage", "", "Hello"}, Command{".showmessage", "", "Goodbye"}));
  EXPECT_TRUE(Issues.empty());
}

// A dashboard can be given by its marked UID or by its internal name. The name works too but earns
// a warning. An empty result leaves the active dashboard alone and also just warns, so the action
// succeeds in the three cases.
TEST_F(StepRun, GotoDashboardByUIDByNameOrNothing) {
  TDashboard* second = AddDashboard("Second");
  const struct {
    const char* name;
    std::string text;
    bool switches;
    std::vector<std::string> warnings;
  } rows[] = {
      {"MarkedUID", MarkedLiteral(second->FUID, 'D'), true, {}},
      {"InternalName", "'Second'", true, {"Dashboard lookup should be by UID instead of 'Second'."}},
      {"Empty", "''", false, {"Calculated dashboard name is empty or NULL"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The first two rows leave the second dashboard active. Without going back to the first, the
    // InternalName row would pass without switching, and the Empty row would fail.
    App.NavInfo().FDashboards.SetActiveDashboard(First);
    Issues.clear();
    // This takes away the step of the previous row. In the first round there is no step yet, and a
    // default UID is passed instead.
    Action->RemoveActionStep(Action->ActionSteps().empty() ? TUID() : Action->ActionSteps()[0]->FUID);
    AddStep<TActionStepGotoDashboard>(row.text);
    EXPECT_TRUE(Run());
    EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, row.switches ? second : First);
    EXPECT_EQ(IssueMessages(), row.warnings);
  }
}

// Failures of the lookup are errors of the request, not issues of the action.
TEST_F(StepRun, GotoFailuresEndTheRequest) {
  // Cutting off the first character imitates an attribute that trims its input and so loses the
  // start of the marked text. The lookup recognises this case and names the option to change,
  // instead of reporting an unknown dashboard.
  const std::string trimmed = MarkedUIDText(TUID(7, 7), 'D').substr(1);
  const struct {
    const char* name;
    std::string text;
    bool item;
    std::string error;
  } rows[] = {
      {"TrimmedDashboardUID", "'" + trimmed + "'", false,
       "Please disable the 'trim input' option for the used attribute to store the dashboard uid"},
      {"UnknownDashboard", "'Nowhere'", false, "Dashboard not found"},
      {"UnknownMarkedDashboard", MarkedLiteral(TUID(7, 7), 'D'), false, "Dashboard not found"},
      {"ItemWithDashboardLetter", MarkedLiteral(First->FUID, 'D'), true,
       "Invalid UID: UID has the wrong type: '" + MarkedUIDText(First->FUID, 'D') + "'"},
      {"ItemEmpty", "''", true, "Invalid UID: UID is empty"},
      {"ItemNotMarked", "'abc'", true, "Invalid UID: 'abc' is not a UID"},
      {"UnknownItem", MarkedLiteral(TUID(7, 8), 'S'), true, "Dashboard item not found"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    while (!Action->ActionSteps().empty()) Action->RemoveActionStep(Action->ActionSteps()[0]->FUID);
    // The flag picks the kind of step. The two report differently: an empty text is an error for
    // an item, while the dashboard step of the test above only warns about it.
    if (row.item)
      AddStep<TActionStepGotoDashboardItem>(row.text);
    else
      AddStep<TActionStepGotoDashboard>(row.text);
    // The exception has to leave Run for its text to be seen here. A failure that was turned into
    // an issue would give no such text.
    EXPECT_EQ(ErrorText([&] { Run(); }), row.error);
    EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, First);
  }
  // The failing runs may have left collected log messages; they are taken out here so that they do
  // not stay behind after the test.
  TakeCollectedLogMessages();
}

// The step is given an item, not a dashboard. The second dashboard is not active at the start, so
// the switch can only come from looking up where the item lives.
TEST_F(StepRun, GotoDashboardItemOpensItsDashboard) {
  TDashboard* second = AddDashboard("Second");
  // The dashboard takes over the new item; the pointer kept here is for reading and for setting
  // what it shows. The tree root as parent puts the item at the top level.
  auto* item = static_cast<TShowingItem*>(second->AddDashboardItem(
      std::make_unique<TShowingItem>(second, "Shows sales", dtCenterPane), TUID::TreeRootId()));
  item->Shown = Sales;
  // The letter tells what a marked UID stands for: 'S' goes with a dashboard item here, 'D' with a
  // dashboard and 'A' with an attribute in the other tests. A wrong letter is refused even if the
  // UID exists.
  AddStep<TActionStepGotoDashboardItem>(MarkedLiteral(item->FUID, 'S'));
  EXPECT_TRUE(Run());
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, second);
  EXPECT_TRUE(Issues.empty());
}

// What a filter step expects from its expression depends on the control it refers to: a list box
// takes a set, a combo box one value. The reference must therefore be set before the expected type
// is asked for.
TEST_F(StepRun, SetFilterGivesAListBoxEveryValueAndASingleControlTheFirst) {
  TFilterListBox* box = AddBox(Sales, Region);
  auto* combo = lu_test::AddControlOn<TFilterComboBox>(*Sales, "Combo", Region);
  auto& toBox = AddStep<TActionStepSetFilter>("['East', 'South', 'West']");
  toBox.SetReference(asrControl, box->UID());
  auto& toCombo = AddStep<TActionStepSetFilter>("['North', 'South', 'West']");
  toCombo.SetReference(asrControl, combo->UID());
  // The types are read while both steps still hold a set of three texts, so they follow from the
  // control and not from the expression.
  EXPECT_EQ(toBox.ExpressionResultType(0), mrtAnySet);
  EXPECT_EQ(toCombo.ExpressionResultType(0), mrtAnyScalar);
  // A single control expects one value; a set for it fails as set against scalar.
  toCombo.SetExpressionText(0, "'North'");
  EXPECT_TRUE(Run());
  EXPECT_THAT(Selection(*box), ElementsAre("East", "South", "West"));
  EXPECT_THAT(combo->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking), ElementsAre("North"));
  EXPECT_TRUE(Issues.empty());
}

TEST_F(StepRun, SetFilterOnADeletedControlStopsTheAction) {
  auto& step = AddStep<TActionStepSetFilter>("['East']");
  // No control has this UID. Setting such a reference is accepted; the failure comes when the step
  // runs, as an issue that stops the action before the message step behind it.
  step.SetReference(asrControl, TUID(7, 9));
  AddStep<TActionStepShowMessage>("'after'");
  EXPECT_FALSE(Run());
  ASSERT_EQ(Issues.size(), 1u);
  EXPECT_THAT(Issues[0].Message, testing::EndsWith("(action step: 1) Control not found"));
  EXPECT_TRUE(RequestState.PendingClientCommands.empty());
}

// Of 25 values the control does not offer, only the first 10 and the last 9 are warned about; all are
// passed to the control.
TEST_F(StepRun, InvalidValuesWarnAtBothEndsOnly) {
  TFilterListBox* box = AddBox(Sales, Region);
  std::string set = "[";
  // Builds ['x0', 'x1', ..., 'x24']: from the second value on, a comma goes in front of the
  // opening quote.
  for (int32_t i = 0; i < 25; ++i) set += (i > 0 ? ", 'x" : "'x") + std::to_string(i) + "'";
  set += "]";
  AddStep<TActionStepSetFilter>(set).SetReference(asrControl, box->UID());
  // Values that are not valid for the control are a matter for warnings only, so the action still
  // succeeds.
  EXPECT_TRUE(Run());
  std::vector<std::string> expected;
  // Kept are x0 to x9 and x16 to x24, which makes 19 warnings. The six values x10 to x15 are
  // passed over without a message of their own.
  for (int32_t i = 0; i < 25; ++i)
    if (i < 10 || i >= 16)
      expected.push_back("Set control '" + box->ListName() + "' using value 'x" + std::to_string(i) +
                         "', which is not valid for the control.");
  EXPECT_EQ(IssueMessages(), expected);
}

TEST_F(StepRun, TheWebAddressComesOnlyFromASafeFirstStep) {
  // The refused addresses are script and data schemes, also when written with leading blanks, in
  // other case or with a tab inside. Browsers drop such blanks and tabs before they read the
  // scheme, so a plain comparison of the start of the text would let them through. Relative
  // addresses have no scheme and pass unchanged.
  const struct {
    const char* name;
    const char* address;
    bool first;
    std::string expected;
  } rows[] = {
      {"Plain", "'https://example.org/a?b=1'", true, "https://example.org/a?b=1"},
      {"Relative", "'reports/today'", true, "reports/today"},
      {"NotFirst", "'https://example.org'", false, ""},
      {"Script", "'javascript:alert(1)'", true, ""},
      {"ScriptWithBlanksAndCase", "'  JavaScript:alert(1)'", true, ""},
      {"ScriptWithTab", "'java\tscript:alert(1)'", true, ""},
      {"Data", "'data:text/html,<b>x</b>'", true, ""},
      {"DataUpperCase", "'DATA:text/html,x'", true, ""},
      {"FailedEvaluation", "1 +", true, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    while (!Action->ActionSteps().empty()) Action->RemoveActionStep(Action->ActionSteps()[0]->FUID);
    // The extra message step moves the website step to second place, where its address no longer
    // counts.
    if (!row.first) AddStep<TActionStepShowMessage>("'first'");
    AddStep<TActionStepOpenWebsite>(row.address);
    // This depends on the position alone: it is true for a refused address or a failing expression
    // as well. A caller must therefore be ready for an empty address even when it holds.
    EXPECT_EQ(Action->HasUrlAction(), row.first);
    // The address is evaluated without running the action. An expression that cannot be parsed
    // gives an empty text here, not an exception.
    EXPECT_EQ(Action->GetUrl(TActionAndScope{Action}), row.expected);
  }
}

TEST_F(StepRun, HandleSelectionNeedsAnActiveItemAndFalseClearsUserFilters) {
  // The remark behind // is part of the expression text. The evaluation skips it, and the result
  // is a plain false.
  AddStep<TActionStepHandleSelection>("false // clear selection");
  EXPECT_FALSE(Run());
  // Two issues come from one failure: the step reports the missing item and returns without its
  // mark, and the action then adds its own message about that.
  EXPECT_THAT(IssueMessages(), ElementsAre("No active dashboard item.",
                                           "Action not executed correctly Run.ActionStepHandleSelection "
                                           "(action step: 1) did not mark as success"));

  auto* item = static_cast<TShowingItem*>(
      First->AddDashboardItem(std::make_unique<TShowingItem>(First, "Shows sales", dtCenterPane), TUID::TreeRootId()));
  item->Shown = Sales;
  // The same step runs again below; an active item that shows Sales is what it lacked the first
  // time.
  App.NavInfo().SetActiveDashboardItem(item->FUID);
  // One record is selected so that there is something to clear; otherwise the count of 0 would
  // prove nothing.
  Sales->FSelectedRecords.Select(1);
  Issues.clear();
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Issues.empty());
  EXPECT_EQ(Sales->FSelectedRecords.SelectedCount(), 0);

  Action->RemoveActionStep(Action->ActionSteps()[0]->FUID);
  AddStep<TActionStepHandleSelection>("'maybe'");
  // A text that is no boolean ends the request with an exception, unlike the missing item above,
  // which ended up as an issue.
  EXPECT_EQ(ErrorText([&] { Run(); }), "Cannot convert 'maybe' to bool");
}

// True turns the selection filters into user filters, whatever kind of item is active.
TEST_F(StepRun, HandleSelectionTrueTurnsTheSelectionFiltersIntoUserFilters) {
  auto* item = static_cast<TShowingItem*>(
      First->AddDashboardItem(std::make_unique<TShowingItem>(First, "Shows sales", dtCenterPane), TUID::TreeRootId()));
  item->Shown = Sales;
  App.NavInfo().SetActiveDashboardItem(item->FUID);
  // Sets up one selection filter on Region for the item; the next line makes sure it is really
  // there before the step runs.
  ASSERT_NE(App.CreateSelectionFilter(item, Region, {1}, NoDependencyTracking, false, false), nullptr);
  ASSERT_EQ(App.GetSelectionFilters(NoDependencyTracking).size(), 1u);
  // The number is taken before the run, so the check below measures the one filter added, whatever
  // was there already.
  const size_t userFilters = App.UserFilters.size();
  AddStep<TActionStepHandleSelection>("true");
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Issues.empty());
  EXPECT_TRUE(App.GetSelectionFilters(NoDependencyTracking).empty());
  EXPECT_EQ(App.UserFilters.size(), userFilters + 1);
}

// The end user's filter on an attribute: added with its values on the dashboard, removed again; an
// attribute the viewer does not offer gets none, with a warning.
TEST_F(StepRun, AddAndRemoveTheEndUsersFilterOnAnAttribute) {
  // Puts Region among the attributes that the viewer offers. Without this entry the step would
  // only warn, as it does for Secret further down.
  Sales->FViewerAttributesList.emplace_back(Region->UID(), "Region");
  AddStep<TActionStepAddFilter>(MarkedLiteral(Region->UID(), 'A'), "['North', 'West']");
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Issues.empty()) << (Issues.empty() ? "" : Issues[0].Message);
  ASSERT_EQ(App.UserFilterControls().size(), 1u);
  // The user's filter is an item of the data set as well, so the UID listed by the application
  // leads to the control that holds the selected values.
  TTableItemControl* control = DataSet.GetAttributeByUIDNoCreate(App.UserFilterControls()[0].UID)->AsControl();
  ASSERT_NE(control, nullptr);
  EXPECT_THAT(control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
              ElementsAre("North", "West"));

  Action->RemoveActionStep(Action->ActionSteps()[0]->FUID);
  // The filter of the first run is still in place when the step is exchanged, so this run has
  // something to remove.
  AddStep<TActionStepRemoveFilter>(MarkedLiteral(Region->UID(), 'A'));
  EXPECT_TRUE(Run());
  EXPECT_TRUE(App.UserFilterControls().empty());

  // This attribute exists in Sales but is not entered in the viewer's list, and that alone is what
  // the warning is about.
  TTableItem* secret = lu_test::AddPlainAttribute(Sales, "Secret", adtString, {"p", "q", "r", "s"});
  Action->RemoveActionStep(Action->ActionSteps()[0]->FUID);
  AddStep<TActionStepAddFilter>(MarkedLiteral(secret->UID(), 'A'), "['p']");
  EXPECT_TRUE(Run());
  EXPECT_THAT(IssueMessages(), ElementsAre("No user attribute found for attribute: " + secret->LogName()));
  // An attribute that does not exist changes nothing; a text that is no attribute UID fails the request.
  Issues.clear();
  Action->RemoveActionStep(Action->ActionSteps()[0]->FUID);
  AddStep<TActionStepAddFilter>(MarkedLiteral(TUID(7, 7), 'A'), "['North']");
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Issues.empty());
  Action->RemoveActionStep(Action->ActionSteps()[0]->FUID);
  // The UID belongs to an existing attribute, but 'D' marks it as a dashboard. The letter decides,
  // and the exception leaves Run.
  AddStep<TActionStepRemoveFilter>(MarkedLiteral(Region->UID(), 'D'));
  EXPECT_THAT(ErrorText([&] { Run(); }), testing::StartsWith("Invalid UID: UID has the wrong type: '"));
}

// The name is worked out from the place in the action, counted from 1. A step that belongs to no
// action has no place and gets 0.
TEST_F(StepRun, AStepIsNamedByItsPosition) {
  auto& first = AddStep<TActionStepShowMessage>("'a'");
  auto& second = AddStep<TActionStepShowMessage>("'b'");
  EXPECT_EQ(first.StepName(), "Step 1");
  EXPECT_EQ(second.StepName(), "Step 2");
  // The pattern has to match the whole text: one field, itemid, whose value contains the step's
  // UID. What surrounds the UID within the value is left open.
  EXPECT_THAT(second.LocationJSON().GetJSON(),
              testing::MatchesRegex("\\{\"itemid\":\"[^\"]*" + second.FUID.ToString() + "[^\"]*\"\\}"));
  TActionStepShowMessage alone;
  EXPECT_EQ(alone.StepName(), "Step 0");
}

}  // namespace
}  // namespace DudizezAzevoz
