/*
 * Checks how a table item action runs its steps, stops runaway recursion, answers the designer's
 * requests, is stored and is merged from three versions. Small step types stand for the ways a
 * step can end, and a shared fixture supplies an application, its tables and a list that collects
 * the issues of failed steps. Actions run in one request share its step count, so a test has to
 * set that count before it relies on the budget. The editor, storage and merge tests use steps
 * known only by name, because those names make order and content easy to compare.
 */
#include "actions/UTableItemAction.h"

#include "UAssert.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "model/UDependencyCallback.h"
#include "model/UIcon.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CapturedStderr;
using lu_test::CurrentLoadSave;
using lu_test::ErrorText;
using testing::HasSubstr;
using testing::Not;

// The step kinds of these tests; none of them is in the registry, so each names itself.
struct TCountingStep : TActionStep {
  // The counter belongs to the test and must outlive the runs of the action. Several steps may
  // share one counter, which then holds their sum.
  int32_t* Runs;
  explicit TCountingStep(int32_t* runs) : Runs(runs) {}
  void Execute(const TActionAndScope&, TActionExecutionContext&) override {
    ++*Runs;
    // Without this mark the action takes the step for failed, even though it returned normally.
    FExecuted = true;
  }
  std::string RegisteredName() const override { return "TestCount"; }
};

struct TFailingStep : TActionStep {
  void Execute(const TActionAndScope&, TActionExecutionContext&) override {
    // The error carries the UID of the action and of the step, so a caller can place the failure
    // without knowing the step. FOwner must be set, which adding the step to an action does.
    throw ActionExecuteError("no luck", FOwner->UID(), FUID);
  }
  std::string RegisteredName() const override { return "TestFail"; }
};

// Returns without its success mark.
struct TUnmarkedStep : TActionStep {
  void Execute(const TActionAndScope&, TActionExecutionContext&) override {}
  std::string RegisteredName() const override { return "TestUnmarked"; }
};

// Throws an error that is no failure of a step.
struct TBrokenStep : TActionStep {
  // This is not an ActionExecuteError, so Execute lets it pass to the caller, while ExecuteOrThrow
  // turns it into the failure of this step.
  void Execute(const TActionAndScope&, TActionExecutionContext&) override { throw lu::exception("disk full"); }
  std::string RegisteredName() const override { return "TestBroken"; }
};

// Breaks an invariant, as a step with a fault would.
struct TAssertingStep : TActionStep {
  void Execute(const TActionAndScope&, TActionExecutionContext&) override { LU_ASSERT_MSG(false, "step invariant"); }
  std::string RegisteredName() const override { return "TestAsserting"; }
};

// Runs another action, as the if-do and for-each steps do, and succeeds when that one did.
struct TRunActionStep : TActionStep {
  TTableItemAction* Target = nullptr;
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override {
    // The copy keeps the item and the record of the outer scope and changes only the action. The
    // context is passed on as it is, so issues of the inner action reach the same handler.
    TActionAndScope inner = scope;
    inner.Action = Target;
    FExecuted = Target->Execute(inner, context);
  }
  std::string RegisteredName() const override { return "TestRun"; }
};

// A dashboard item that shows the table the test gives it.
class TShowingItem : public TDashboardItemContainer {
 public:
  // Not owned, and null until a test sets it. The table check compares the table shown here with
  // the action's own.
  TTable* Shown = nullptr;
  using TDashboardItemContainer::TDashboardItemContainer;
  TTable* GetTable() const override { return Shown; }
};

// A step of a kind this program knows only by name, with content of its own.
lu::owning_ptr<TActionStep> NamedStep(const std::string& oldType, const TUID& uid = TUID()) {
  auto step = std::make_unique<TActionStepUnsupportedGUI>();
  step->FOldType = oldType;
  // An empty UID leaves the step the one it already has. The merge tests pass a UID, since their
  // versions must agree on which step is which.
  if (!uid.empty()) step->FUID = uid;
  return step;
}

// The cast to a reference throws std::bad_cast for a step of another kind, so this and OldTypes
// fit only actions whose steps all come from NamedStep, from the ActionUnsupported type or from
// loading an unknown kind.
std::string OldTypeOf(const TActionStep& step) { return dynamic_cast<const TActionStepUnsupportedGUI&>(step).FOldType; }

std::vector<std::string> OldTypes(const TTableItemAction& action) {
  std::vector<std::string> types;
  for (const auto& step : action.ActionSteps()) types.push_back(OldTypeOf(*step));
  return types;
}

// The new application with its dashboard shown, the tables "Orders" and "Other", and an item of the
// dashboard that shows Orders; the item is made active only where a test asks.
class ActionFixture : protected lu_test::SeededUIDs, public testing::Test {
 protected:
  TApplication App{nullptr};
  TDashboard* Dash = nullptr;
  TTable* Orders = nullptr;
  TTable* Other = nullptr;
  TTable* Global = nullptr;
  TShowingItem* Shows = nullptr;
  std::vector<TApplicationIssue> Issues;
  // The handler holds this and appends to Issues, so the issues of several runs add up until a
  // test clears the list.
  TActionExecutionContext Context{[this](const TApplicationIssue& issue) { Issues.push_back(issue); }};
  // The fixture's actions run inside one request.
  TRequestState RequestState;
  // Declared after App and RequestState, which it refers to: members are built in the order of
  // declaration and destroyed in reverse, so both exist for as long as the scope does.
  TRunningRequestScope Running{App, RequestState};

  void SetUp() override {
    App.InitNewApplication();
    App.Opened = true;
    Dash = App.NavInfo().FDashboards.front().get();
    App.NavInfo().FDashboards.ActiveDashboard = Dash;
    // The data set takes over the table; the pointers kept in the fixture only refer to it. Orders
    // and Other get different UIDs, since the tests tell the tables apart.
    Orders = App.MultiDataSet().AddTableWithoutNode(MakeTable("Orders", TUID(0x0D, 1)), true);
    Other = App.MultiDataSet().AddTableWithoutNode(MakeTable("Other", TUID(0x0D, 2)), true);
    Global = App.MultiDataSet().GetGlobalTable();
    Shows = static_cast<TShowingItem*>(
        Dash->AddDashboardItem(std::make_unique<TShowingItem>(Dash, "Shows orders", dtCenterPane), TUID::TreeRootId()));
    Shows->Shown = Orders;
    // Takes away what the setup logged, so that a test starts with its own messages only.
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  static std::unique_ptr<TTable> MakeTable(const std::string& name, const TUID& uid) {
    return std::make_unique<lu_test::TTestTable>(name, uid, 1);
  }
  TTableItemAction* AddAction(TTable* table, const std::string& name) {
    auto action = std::make_unique<TTableItemAction>(table);
    action->SetName(name);
    // The table owns the action from here on. The cast is sound because the object handed over was
    // created as a TTableItemAction just above.
    return static_cast<TTableItemAction*>(table->AddAttribute(std::move(action), false, false));
  }
  template <class Step, class... Args>
  Step* AddStep(TTableItemAction* action, Args&&... args) {
    // Position -1 appends, so steps run in the order in which a test adds them.
    return static_cast<Step*>(action->AddActionStep(std::make_unique<Step>(std::forward<Args>(args)...), -1));
  }
  void MakeActive(TDashboardItem* item) { App.NavInfo().SetActiveDashboardItem(item->UID()); }
  // A scope that is not the empty one: the first record of the item.
  TActionAndScope ScopeOf(TTableItemAction* action) const { return {action, Shows, 0}; }
  // No item and record -1 make the scope empty, which lets an action run without regard to the
  // active item. Tests that are not about the table check use it for that reason.
  static TActionAndScope EmptyScope(TTableItemAction* action) { return {action, nullptr, -1}; }
  // Runs the action as the request handler would: the request's step count starts at 0.
  bool Request(TTableItemAction* action, std::string* log = nullptr) {
    // A test that wants to start from a partly used budget, or to share it between actions, has to
    // call Execute itself, since this would wipe the count.
    RequestState.ActionStepCount = 0;
    bool result = false;
    // An error that leaves Execute also leaves this method, and then log stays as it was.
    const std::string text = CapturedStderr([&] { result = action->Execute(EmptyScope(action), Context); });
    if (log) *log = text;
    return result;
  }
};

TEST_F(ActionFixture, TheTableCheckComesBeforeTheSteps) {
  // The values index the tables array below, so both must keep the same order.
  enum TActionTable { atOrders, atOther, atGlobal };
  const struct {
    const char* name;
    TActionTable table;
    bool active;
    bool emptyScope;
    bool runs;
    // A refused row names the warning it expects; an empty text means that no warning may appear
    // at all. In the fourth row the action belongs to Other while the active item shows Orders, so
    // the scope is refused and the step count stays 0.
    std::string warning;
  } rows[] = {
      {"the empty scope runs on another table", atOther, true, true, true, ""},
      {"the empty scope runs without an active item", atOrders, false, true, true, ""},
      {"a scope without an active item", atOrders, false, false, false, "Table not found"},
      {"a scope whose active item shows another table", atOther, true, false, false, "wrong table"},
      {"a global action on any table", atGlobal, true, false, true, ""},
      {"the action's own table", atOrders, true, false, true, ""},
  };
  TTable* tables[] = {Orders, Other, Global};
  int index = 0;
  for (const auto& row : rows) {
    TTableItemAction* action = AddAction(tables[row.table], "Act" + std::to_string(++index));
    int32_t runs = 0;
    AddStep<TCountingStep>(action, &runs);
    // The active item stays from one row to the next, so both branches set it. The UID in the
    // second branch belongs to no item, which leaves the application without an active one.
    if (row.active)
      MakeActive(Shows);
    else
      App.NavInfo().SetActiveDashboardItem(TUID(0xBAD, 1));
    // A fresh budget for each row keeps the result from depending on the steps of the rows before.
    RequestState.ActionStepCount = 0;
    bool result = false;
    const TActionAndScope scope = row.emptyScope ? EmptyScope(action) : ScopeOf(action);
    const std::string log = CapturedStderr([&] { result = action->Execute(scope, Context); });
    EXPECT_EQ(result, row.runs) << row.name;
    EXPECT_EQ(runs, row.runs ? 1 : 0) << row.name;
    if (row.warning == "Table not found")
      EXPECT_THAT(log, HasSubstr("Warning: Table not found when executing action: " + action->LogName())) << row.name;
    else if (row.warning == "wrong table")
      EXPECT_THAT(log, HasSubstr("Warning: Trying to execute action on wrong table. " + action->Name() + "."))
          << row.name;
    else
      EXPECT_THAT(log, Not(HasSubstr("Warning"))) << row.name;
  }
  // A refusal by the table check is written to the log only. Issues are for steps that failed, and
  // here none of them did.
  EXPECT_TRUE(Issues.empty());
}

// The second of three steps fails, by its error or by leaving its mark unset: the first has run, the
// third does not, and one issue names step 2.
TEST_F(ActionFixture, AFailingStepEndsTheActionWithOneIssue) {
  const struct {
    const char* name;
    // A factory and not a step, because the action takes ownership of what it is given and the
    // table of rows is constant.
    std::function<lu::owning_ptr<TActionStep>()> make;
    const char* message;
  } rows[] = {
      {"an ActionExecuteError", [] { return std::make_unique<TFailingStep>(); },
       "Action not executed correctly Act.TestFail (action step: 2) no luck"},
      {"no success mark", [] { return std::make_unique<TUnmarkedStep>(); },
       "Action not executed correctly Act.TestUnmarked (action step: 2) did not mark as success"},
  };
  MakeActive(Shows);
  for (const auto& row : rows) {
    Issues.clear();
    TTableItemAction* action = AddAction(Orders, "Act");
    int32_t first = 0, third = 0;
    AddStep<TCountingStep>(action, &first);
    TActionStep* failing = action->AddActionStep(row.make(), -1);
    // Plants a mark as if an earlier run had succeeded. Execute has to clear it before the step
    // runs, or the unmarked step would pass on the old success.
    failing->FExecuted = true;
    AddStep<TCountingStep>(action, &third);
    // Starts as true, so that the check below can pass only when Execute really returned false.
    bool result = true;
    CapturedStderr([&] { result = action->Execute(ScopeOf(action), Context); });
    EXPECT_FALSE(result) << row.name;
    EXPECT_EQ(first, 1) << row.name;
    EXPECT_EQ(third, 0) << row.name;
    EXPECT_FALSE(failing->FExecuted) << row.name;
    // ASSERT and not EXPECT, since the next line reads the first issue and would reach into an
    // empty list.
    ASSERT_EQ(Issues.size(), 1u) << row.name;
    TApplicationIssue issue = Issues.front();
    EXPECT_EQ(issue.Message, row.message) << row.name;
    EXPECT_EQ(issue.Type, pmGenericWarning) << row.name;
    EXPECT_EQ(issue.ItemPath, "Orders." + action->ListName()) << row.name;
    // The issue is placed at the action on the active dashboard item; the failed step is its second reference.
    EXPECT_EQ(issue.ItemRef.GetJSON(), "{\"itemid\":\"" + action->UID().ToString() + "\",\"dashboardid\":\"" +
                                           Dash->UID().ToString() + "\",\"dashboardItemId\":\"" +
                                           Shows->UID().ToString() + "\"}")
        << row.name;
    EXPECT_EQ(issue.AlternateRef.GetJSON(), "{\"itemid\":\"" + action->UID().ToString() +
                                                "\",\"itemtype\":\"attribute\",\"subaction\":\"" +
                                                failing->UID().ToString() + "\"}")
        << row.name;
  }
}

// The active item belongs to a dashboard that is not the active one: the failed step's issue names no
// dashboard item, while its path still takes the table that item shows.
TEST_F(ActionFixture, AFailedStepNamesNoItemOfAnotherDashboard) {
  // The dashboard gets an item that shows Orders too, so the two dashboards differ in nothing but
  // which one is active.
  TUID otherUID;
  TDashboard* other = App.NavInfo().FDashboards.AddDashboard("Other board", "Other board", otherUID);
  auto* elsewhere = static_cast<TShowingItem*>(other->AddDashboardItem(
      std::make_unique<TShowingItem>(other, "Shows orders elsewhere", dtCenterPane), TUID::TreeRootId()));
  elsewhere->Shown = Orders;
  MakeActive(elsewhere);
  // Making an item active leaves the active dashboard alone. The test rests on this gap between
  // the two, so it is checked before the action runs.
  ASSERT_EQ(App.NavInfo().FDashboards.ActiveDashboard, Dash);
  TTableItemAction* action = AddAction(Orders, "Act");
  AddStep<TFailingStep>(action);
  EXPECT_FALSE(Request(action));
  ASSERT_EQ(Issues.size(), 1u);
  // Both dashboard ids are written with the empty UID and not left out, so a reader of the JSON
  // still finds the keys.
  EXPECT_EQ(Issues[0].ItemRef.GetJSON(), "{\"itemid\":\"" + action->UID().ToString() + "\",\"dashboardid\":\"" +
                                             TUID().ToString() + "\",\"dashboardItemId\":\"" + TUID().ToString() +
                                             "\"}");
  EXPECT_EQ(Issues[0].ItemPath, "Orders." + action->ListName());
}

// A step of a kind this program does not know succeeds without doing anything.
TEST_F(ActionFixture, AStepOfAnUnknownKindLetsTheActionGoOn) {
  TTableItemAction* action = AddAction(Global, "WithUnknown");
  int32_t first = 0, third = 0;
  AddStep<TCountingStep>(action, &first);
  // The unknown step stands between two counting ones: first shows that the action started, third
  // that the unknown step did not end it.
  action->AddActionStep(NamedStep("NoSuchKind"), -1);
  AddStep<TCountingStep>(action, &third);
  EXPECT_TRUE(Request(action));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(third, 1);
  EXPECT_TRUE(Issues.empty());
}

TEST(ActionOutsideAnApplication, InitializingIsABrokenInvariant) {
  struct TInitializedAction : TTableItemAction {
    using TTableItemAction::TTableItemAction;
    // Gives the test a way to start the initialization directly, without running the action or
    // asking for a value.
    void Compute() { InitializeImpl(); }
  };
  // This table was not added to a data set and so has no application, which is the half of the
  // asserted condition that fails; the action does have its table.
  lu_test::TTestTable table("Loose", TUID(0x0D, 9), 1);
  TInitializedAction action(&table);
  EXPECT_THAT(lu_test::AssertionLine([&] { action.Compute(); }),
              HasSubstr("Assertion failed: Table() && Table()->Application()."));
  TakeCollectedLogMessages();
}

TEST_F(ActionFixture, AnActionWithoutStepsSucceeds) {
  EXPECT_TRUE(Request(AddAction(Orders, "Empty")));
  // The budget counts steps and not actions, so an action without steps uses none of it.
  EXPECT_EQ(RequestState.ActionStepCount, 0);
}

// Outside a request (tools, the command line) no request would ever start the budget again: each run
// counts its steps by itself, and leaves no running request behind.
TEST_F(ActionFixture, EachRunOutsideARequestHasItsOwnStepBudget) {
  TTableItemAction* action = AddAction(Global, "MoreThanHalf");
  int32_t runs = 0;
  // One run fits the budget, two together do not. With a maximum of 100 this would be 51 steps,
  // and the second run would end at 102 if the count were carried over.
  const int32_t steps = TTableItemAction::MaxStepsPerRequest / 2 + 1;
  for (int32_t s = 0; s < steps; ++s) AddStep<TCountingStep>(action, &runs);
  App.SetRunningRequest(nullptr);
  // Puts the fixture's request back however the test ends, before the fixture itself is taken
  // down.
  const lu::on_leave back([this] { App.SetRunningRequest(&RequestState); });
  EXPECT_TRUE(action->Execute(EmptyScope(action), Context));
  EXPECT_TRUE(action->Execute(EmptyScope(action), Context));
  EXPECT_EQ(runs, 2 * steps);
  EXPECT_EQ(App.RunningRequest(), nullptr);
  EXPECT_EQ(RequestState.ActionStepCount, 0) << "the fixture's request is not this run's";
}

// The check of the application checks: every failure is thrown, errors of other kinds as the
// step's failure; marks and budget are not looked at.
TEST_F(ActionFixture, ExecuteOrThrowThrowsEveryFailure) {
  MakeActive(Shows);
  TTableItemAction* wrong = AddAction(Other, "Wrong");
  // The lambda is called at once and hands the caught error out by value, so it can be checked
  // after the handler has ended. If nothing was thrown, the substitute error fails the text
  // comparison below.
  const ActionExecuteError refused = [&] {
    try {
      wrong->ExecuteOrThrow(ScopeOf(wrong), Context);
    } catch (const ActionExecuteError& error) {
      return error;
    }
    return ActionExecuteError("not thrown", TUID(), TUID());
  }();
  EXPECT_STREQ(refused.what(), "Action on wrong table.");
  EXPECT_EQ(refused.ActionUID, wrong->UID());
  // An empty step UID tells that the action was refused as a whole, before a step was reached.
  EXPECT_TRUE(refused.StepUID.empty());

  const struct {
    const char* name;
    std::function<lu::owning_ptr<TActionStep>()> make;
    // No value means that the call must return without throwing.
    std::optional<std::string> error;
  } rows[] = {
      {"a step without its mark passes", [] { return std::make_unique<TUnmarkedStep>(); }, std::nullopt},
      {"the step's own failure", [] { return std::make_unique<TFailingStep>(); }, "no luck"},
      {"another runtime error becomes the step's failure", [] { return std::make_unique<TBrokenStep>(); }, "disk full"},
  };
  for (const auto& row : rows) {
    TTableItemAction* action = AddAction(Orders, "Checked");
    TActionStep* step = action->AddActionStep(row.make(), -1);
    // With the budget used up, Execute would not run this step. ExecuteOrThrow must run it all the
    // same, or the rows below would get no error of the step.
    RequestState.ActionStepCount = TTableItemAction::MaxStepsPerRequest;
    try {
      action->ExecuteOrThrow(ScopeOf(action), Context);
      // Reached only when nothing was thrown, so a row that names an error fails here.
      EXPECT_FALSE(row.error.has_value()) << row.name;
    } catch (const ActionExecuteError& error) {
      // The fallback text makes an unexpected error fail with a readable message, where reading
      // the missing value would throw from inside the handler.
      EXPECT_EQ(error.what(), row.error.value_or("<none>")) << row.name;
      EXPECT_EQ(error.ActionUID, action->UID()) << row.name;
      EXPECT_EQ(error.StepUID, step->UID()) << row.name;
    }
  }
  // The failures went to the caller as exceptions, so the handler in Context got none of them.
  EXPECT_TRUE(Issues.empty());

  // A step that breaks an invariant fails the check as that step, with the assertion's report.
  TTableItemAction* asserting = AddAction(Orders, "Asserting");
  TActionStep* step = asserting->AddActionStep(std::make_unique<TAssertingStep>(), -1);
  std::string what = "not thrown";
  TUID actionUID, stepUID;
  // The results are kept in variables outside, because the lambda runs inside the capture. The
  // second handler holds back an error that was not turned into the step's failure and marks its
  // text, which the check for other error then finds.
  CapturedStderr([&] {
    try {
      asserting->ExecuteOrThrow(ScopeOf(asserting), Context);
    } catch (const ActionExecuteError& error) {
      what = error.what();
      actionUID = error.ActionUID;
      stepUID = error.StepUID;
    } catch (const std::exception& error) {
      what = std::string("other error: ") + error.what();
    }
  });
  // The report begins the message with a capital letter, while the step passes it in lower case.
  EXPECT_THAT(what, HasSubstr("Step invariant"));
  EXPECT_THAT(what, Not(HasSubstr("other error")));
  EXPECT_EQ(actionUID, asserting->UID());
  EXPECT_EQ(stepUID, step->UID());
}

// The application's run logs the issues of failed steps as warnings.
TEST_F(ActionFixture, TheApplicationRunsActionsByUID) {
  TTableItemAction* action = AddAction(Global, "Act");
  AddStep<TFailingStep>(action);
  bool result = true;
  // The action is looked up by its UID, so the scope is handed over without one.
  std::string log = CapturedStderr([&] { result = App.ExecuteAction(action->UID(), EmptyScope(nullptr)); });
  EXPECT_FALSE(result);
  EXPECT_THAT(log, HasSubstr("Info: ExecuteAction: &action=" + action->UID().ToString() + "&name="));
  EXPECT_THAT(log, HasSubstr("Warning: Action not executed correctly Act.TestFail (action step: 1) no luck"));
  // An unknown UID ends in false and a warning and does not throw, so a caller has only the result
  // to go by.
  log = CapturedStderr([&] { result = App.ExecuteAction(TUID(0xBAD, 2), EmptyScope(nullptr)); });
  EXPECT_FALSE(result);
  EXPECT_THAT(log, HasSubstr("Warning: Action not found."));
}

class ActionRecursion : public ActionFixture {
 protected:
  // A chain of actions in the global table, each running the next; the last counts.
  std::vector<TTableItemAction*> Chain(int32_t length, int32_t* runs) {
    // Each action has one step, so the length is also the depth of nesting. With length 3, Link0
    // runs Link1, Link1 runs Link2, and Link2 counts one run. The length must be at least 1, since
    // the last link gets the counting step.
    std::vector<TTableItemAction*> chain;
    for (int32_t i = 0; i < length; ++i) chain.push_back(AddAction(Global, "Link" + std::to_string(i)));
    for (int32_t i = 0; i + 1 < length; ++i) AddStep<TRunActionStep>(chain[i])->Target = chain[i + 1];
    AddStep<TCountingStep>(chain.back(), runs);
    return chain;
  }
  static int Occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    // The search moves on by one character after a find, so overlapping places count as well: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
  }
  static constexpr const char* Recursion = "Error: Possible infinite recursion detected.";
};

TEST_F(ActionRecursion, AnActionThatRunsItselfEndsWithTheRecursionLine) {
  TTableItemAction* self = AddAction(Global, "Self");
  AddStep<TRunActionStep>(self)->Target = self;
  std::string log;
  EXPECT_FALSE(Request(self, &log));
  // The line is written where the limit is met. The outer runs then fail one after another without
  // repeating it.
  EXPECT_EQ(Occurrences(log, Recursion), 1) << log;
  // The limit on nesting stops the action here, well apart from the step budget: part of the
  // budget must still be left.
  EXPECT_LT(RequestState.ActionStepCount, TTableItemAction::MaxStepsPerRequest);
}

// The nesting count is given back on every way out, an error that ends the request included.
TEST_F(ActionRecursion, AfterANestedFailureTheNextRequestRunsTheDeepestChain) {
  int32_t runs = 0;
  TTableItemAction* self = AddAction(Global, "Self");
  AddStep<TRunActionStep>(self)->Target = self;
  EXPECT_FALSE(Request(self));
  std::vector<TTableItemAction*> broken = Chain(50, &runs);
  // Position 0 puts the throwing step before the counting one, so the error passes through fifty
  // nested runs on its way out.
  broken.back()->AddActionStep(std::make_unique<TBrokenStep>(), 0);
  // If a run ended by an error kept its place in the nesting count, the fifty from this chain
  // would still be there and the deepest chain below would be refused.
  EXPECT_EQ(ErrorText<lu::exception>([&] { Request(broken.front()); }), "disk full");

  // Exactly the permitted depth must pass, and one action more must fail. The two chains together
  // fix the limit from both sides.
  const std::vector<TTableItemAction*> deepest = Chain(TTableItemAction::MaxNestedActions, &runs);
  runs = 0;
  std::string log;
  EXPECT_TRUE(Request(deepest.front(), &log));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(Occurrences(log, Recursion), 0) << log;

  const std::vector<TTableItemAction*> deeper = Chain(TTableItemAction::MaxNestedActions + 1, &runs);
  runs = 0;
  EXPECT_FALSE(Request(deeper.front(), &log));
  // The refused action is the last link, the one with the counting step, so nothing is counted
  // although the links before it were entered.
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(Occurrences(log, Recursion), 1) << log;
}

// Several actions one after another in one request share the budget; the next request has its own.
TEST_F(ActionRecursion, AFlatChainStopsAtTheStepBudget) {
  int32_t runs = 0;
  std::vector<TTableItemAction*> actions;
  for (int i = 0; i < 5; ++i) {
    actions.push_back(AddAction(Global, "Flat" + std::to_string(i)));
    // Four actions use up the budget exactly, which needs a maximum divisible by four; the count
    // below would be too low otherwise. The single step of the fifth action is the first one past
    // it.
    const int32_t steps = i < 4 ? TTableItemAction::MaxStepsPerRequest / 4 : 1;
    for (int32_t s = 0; s < steps; ++s) AddStep<TCountingStep>(actions.back(), &runs);
  }
  RequestState.ActionStepCount = 0;
  std::vector<bool> results;
  const std::string log = CapturedStderr([&] {
    // Execute is called directly, because Request would set the count back to 0 for each action.
    for (TTableItemAction* action : actions) results.push_back(action->Execute(EmptyScope(action), Context));
  });
  // The fifth action fails because its step has not succeeded before. A step that had would be
  // skipped, and the action would go on.
  EXPECT_EQ(results, (std::vector<bool>{true, true, true, true, false}));
  EXPECT_EQ(runs, TTableItemAction::MaxStepsPerRequest);
  EXPECT_EQ(Occurrences(log, Recursion), 1) << log;
  // The same action now succeeds, so its failure came from the used budget and left nothing behind
  // in the action.
  EXPECT_TRUE(Request(actions.back()));
  EXPECT_EQ(runs, TTableItemAction::MaxStepsPerRequest + 1);
}

// Past the budget a step is not run; the action goes on only over steps that succeeded before.
TEST_F(ActionRecursion, PastTheBudgetAStepThatRanBeforeIsSkipped) {
  const struct {
    const char* name;
    bool ranBefore;
    bool result;
    int recursionLines;
  } rows[] = {
      {"steps that ran before are skipped and the action goes on", true, true, 2},
      {"a step that never ran ends the action", false, false, 1},
  };
  for (const auto& row : rows) {
    TTableItemAction* action = AddAction(Global, "Budget");
    int32_t first = 0, later = 0;
    AddStep<TCountingStep>(action, &first);
    // The preset mark stands for a success in an earlier run, which is what decides here between
    // skipping the step and ending the action.
    AddStep<TCountingStep>(action, &later)->FExecuted = row.ranBefore;
    AddStep<TCountingStep>(action, &later)->FExecuted = row.ranBefore;
    // The first step takes the last unit of the budget; the next two are past it.
    RequestState.ActionStepCount = TTableItemAction::MaxStepsPerRequest - 1;
    bool result = !row.result;
    const std::string log = CapturedStderr([&] { result = action->Execute(EmptyScope(action), Context); });
    EXPECT_EQ(result, row.result) << row.name;
    EXPECT_EQ(first, 1) << row.name;
    // The second and the third step share this counter, so 0 proves that neither of them ran,
    // whether skipped or not reached.
    EXPECT_EQ(later, 0) << row.name;
    // A line is written per step met past the budget: two skipped steps give two lines, while a
    // step that did not run before ends the action after one.
    EXPECT_EQ(Occurrences(log, Recursion), row.recursionLines) << log << row.name;
  }
}

// An action of the global table with the steps "a", "b" and "c", and the designer's requests on it.
class ActionEditor : public ActionFixture {
 protected:
  TTableItemAction* Action = nullptr;
  // The UIDs in the order of the first setup. They still name the same steps after the list has
  // been reordered, where a position would not.
  std::vector<TUID> Steps;

  void SetUp() override {
    ActionFixture::SetUp();
    Action = AddAction(Global, "Edited");
    // The UID is read from the step that AddActionStep returns, once it belongs to the action.
    for (const char* name : {"a", "b", "c"}) Steps.push_back(Action->AddActionStep(NamedStep(name), -1)->UID());
  }
  static std::string Item(const std::optional<TUID>& uid) {
    // A missing UID is replaced by one that belongs to no step, so the request is well formed and
    // only its target is unknown.
    return "{\"itemid\":\"" + uid.value_or(TUID(0xBAD, 3)).ToString() + "\",\"type\":\"attribute\"}";
  }
  static std::string Items(const std::vector<TUID>& uids) {
    std::string text;
    // The comma goes before each item but the first, and an empty list becomes [].
    for (const TUID& uid : uids) text += (text.empty() ? "" : ",") + Item(uid);
    return "[" + text + "]";
  }
  std::string Ask(TRequestParameters params) { return Action->HandleEditorRequest(params); }
};

TEST_F(ActionEditor, AddActionPlacesTheNewStepAfterTheNamedOne) {
  const struct {
    const char* name;
    std::optional<size_t> after;
    // The place in the list after the insertion: after the step at 0 comes 1, after the one at 2
    // comes 3, which is the end of a list of three.
    size_t position;
  } rows[] = {
      {"the last step appends", 2, 3},
      {"no step appends", std::nullopt, 3},
      {"the first of three inserts at 1", 0, 1},
  };
  for (const auto& row : rows) {
    const std::optional<TUID> item = row.after ? std::optional<TUID>(Steps[*row.after]) : std::nullopt;
    EXPECT_EQ(Ask({{"task", "addAction"}, {"item", Item(item)}, {"actiontype", "ActionUnsupported"}}), "") << row.name;
    ASSERT_EQ(Action->ActionSteps().size(), 4u) << row.name;
    const TActionStep& added = *Action->ActionSteps()[row.position];
    // A step added by type name has no old type yet, which tells it apart from a, b and c.
    EXPECT_EQ(OldTypeOf(added), "") << row.name;
    EXPECT_EQ(added.FOwner, Action) << row.name;
    // The step must have a UID of its own, because removal, drag and deletion find steps by it.
    EXPECT_NE(added.FUID, TUID::TempId()) << row.name;
    // Takes the new step out again, so that the positions of the next row refer to three steps.
    Action->RemoveActionStep(added.FUID);
    EXPECT_EQ(OldTypes(*Action), (std::vector<std::string>{"a", "b", "c"})) << row.name;
  }
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              // The type name is turned down before the list is touched, which the comparison
              // after it proves.
              Ask({{"task", "addAction"}, {"item", Item(Steps[0])}, {"actiontype", "ActionPlayVideo"}});
            }),
            "Unknown TypeName: ActionPlayVideo, application too new/old?");
  EXPECT_EQ(OldTypes(*Action), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ActionEditor, DragMovesTheSourceBeforeOrAfterTheTarget) {
  const struct {
    const char* name;
    const char* task;
    std::optional<size_t> source, target;
    // An empty order stands for a request that must throw. Otherwise, take a, b, c with source 0
    // and target 2: Drag takes a out and puts it before c, giving b, a, c, and DragAfter gives b,
    // c, a. The two differ for an unknown target, which sends the step to the front in DragAfter
    // but is an error in Drag.
    std::vector<std::string> order;
  } rows[] = {
      {"before the third", "Drag", 0, 2, {"b", "a", "c"}},
      {"after the third", "DragAfter", 0, 2, {"b", "c", "a"}},
      {"after the last, backwards", "DragAfter", 1, 2, {"a", "c", "b"}},
      {"before the first", "Drag", 2, 0, {"c", "a", "b"}},
      {"after a target that is no step moves to the front", "DragAfter", 2, std::nullopt, {"c", "a", "b"}},
      {"onto itself", "Drag", 1, 1, {"a", "b", "c"}},
      {"a source that is no step", "Drag", std::nullopt, 1, {}},
      {"before a target that is no step", "Drag", 1, std::nullopt, {}},
  };
  for (const auto& row : rows) {
    // Positions are looked up in the present list, which is a, b, c at the start of a row.
    const auto uid = [&](const std::optional<size_t>& at) {
      return at ? std::optional<TUID>(Action->ActionSteps()[*at]->UID()) : std::nullopt;
    };
    const TRequestParameters params{
        {"task", row.task}, {"sourceObj", Item(uid(row.source))}, {"targetObj", Item(uid(row.target))}};
    if (row.order.empty()) {
      EXPECT_EQ(ErrorText<lu::exception>([&] { Ask(params); }), "rotate: invalid index") << row.name;
      // A refused move must leave the order as it was; the next row also counts on that, since
      // this branch skips the reset below.
      EXPECT_EQ(OldTypes(*Action), (std::vector<std::string>{"a", "b", "c"})) << row.name;
      continue;
    }
    EXPECT_EQ(Ask(params), "") << row.name;
    EXPECT_EQ(OldTypes(*Action), row.order) << row.name;
    // Back to a, b, c for the next row.
    for (const char* name : {"c", "b", "a"}) {
      // Moving c, then b, then a to the front restores any order. From b, a, c the list becomes c,
      // b, a, then b, c, a, then a, b, c. A step already in front is dragged onto itself, which
      // changes nothing.
      for (size_t i = 0; i < Action->ActionSteps().size(); ++i)
        if (OldTypeOf(*Action->ActionSteps()[i]) == name) {
          // The UID is copied first, since the request reorders the list that i points into. The
          // break keeps the loop from going on over the changed list.
          const TUID moved = Action->ActionSteps()[i]->UID();
          Ask({{"task", "Drag"}, {"sourceObj", Item(moved)}, {"targetObj", Item(Action->ActionSteps()[0]->UID())}});
          break;
        }
    }
    // Ends the test at once when the reset failed, because the expected orders of later rows would
    // mean nothing.
    ASSERT_EQ(OldTypes(*Action), (std::vector<std::string>{"a", "b", "c"})) << row.name;
  }
}

TEST_F(ActionEditor, DuplicateAndDeleteWorkOnTheNamedSteps) {
  // The third UID belongs to no step and is passed over without an error, so the answer is still
  // empty.
  EXPECT_EQ(Ask({{"task", "duplicate"}, {"items", Items({Steps[0], Steps[2], TUID(0xBAD, 4)})}}), "");
  // A copy stands directly behind its original, so a and c are doubled in place and b keeps its
  // neighbours.
  EXPECT_EQ(OldTypes(*Action), (std::vector<std::string>{"a", "a", "b", "c", "c"}));
  const auto& steps = Action->ActionSteps();
  // The original comes first and keeps its UID; the copy behind it has a new one. References to
  // the old UID therefore still mean the same step.
  EXPECT_EQ(steps[0]->UID(), Steps[0]);
  EXPECT_EQ(steps[3]->UID(), Steps[2]);
  std::set<TUID> uids;
  for (const auto& step : steps) {
    uids.insert(step->UID());
    EXPECT_EQ(step->FOwner, Action);
  }
  EXPECT_EQ(uids.size(), 5u);
  EXPECT_EQ(Ask({{"task", "delete"}, {"items", Items({Steps[0], Steps[1]})}}), "");
  // Deletion goes by UID and not by name: the first a is gone while its copy, with the same old
  // type, stays.
  EXPECT_EQ(OldTypes(*Action), (std::vector<std::string>{"a", "c", "c"}));
  EXPECT_EQ(Action->IndexOfActionStep(Steps[2]), 1);
  EXPECT_EQ(Action->FindActionStep(Steps[0]), nullptr);
}

TEST_F(ActionEditor, GetActionJsonIsTheFrontEndForm) {
  const std::string json = Ask({{"task", "getactionjson"}});
  EXPECT_EQ(json, TableItemToJsonText(*Action, lseSaveFrontEndJson));
  EXPECT_THAT(json, HasSubstr("\"Actions\":["));
  EXPECT_THAT(json, HasSubstr("\"Oldtype\":\"b\""));
  // An unknown task answers with empty text, just like an edit that worked, so the answer alone
  // does not tell the two apart.
  EXPECT_EQ(Ask({{"task", "somethingElse"}}), "");
}

class ActionStoredForm : public ActionFixture {
 protected:
  TBXMLNodePtr Saved(TTableItemAction& action, TLoadSaveEnum mode = lseSaveXML) {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    // tofromXML works in both directions, and the mode decides which. This is the saving one, and
    // Loaded passes the loading mode.
    action.tofromXML(CurrentLoadSave(mode), node);
    return node;
  }
  TTableItemAction* Loaded(const TBXMLNodePtr& node, std::string* log = nullptr) {
    TTableItemAction* action = AddAction(Global, "Loaded");
    // The node holds the UID of the action it was saved from, which is in the same table. The new
    // action's UID is written over it, so loading does not give two items one UID. The node must
    // have a UID child, and the caller's node is changed.
    node->FindChild("UID")->SetValue(action->UID().ToString());
    const std::string text = CapturedStderr([&] { action->tofromXML(CurrentLoadSave(lseLoadXML), node); });
    if (log) *log = text;
    return action;
  }
  static std::string Text(const TBXMLNodePtr& node) {
    TStringStream stream;
    WriteBXMLJSON(stream, node);
    return stream.TakeData();
  }
};

TEST_F(ActionStoredForm, AStepOfAnUnknownKindIsKeptWholeAndLogged) {
  TTableItemAction* source = AddAction(Global, "Source");
  source->AddActionStep(NamedStep("x"), -1);
  const TBXMLNodePtr node = Saved(*source);
  // The element is built by hand, as another program might have stored it, with a type that has no
  // step here and a field Volume that no step reads.
  const TBXMLNodePtr unknown = node->FindChild("Actions")->AddChild("");
  for (const auto& [name, value] : {std::pair<std::string, std::string>{"$type", "ActionPlayVideo"},
                                    {"UID", TUID(0xAB, 1).ToString()},
                                    {"Volume", "7"}})
    unknown->AddChild(name)->SetValue(value);
  // Taken before the load, so the comparison at the end is with the untouched element.
  const std::string element = Text(unknown);
  std::string log;
  TTableItemAction* loaded = Loaded(node, &log);
  EXPECT_THAT(log, HasSubstr("Unsupported action step type: ActionPlayVideo."));
  ASSERT_EQ(loaded->ActionSteps().size(), 2u);
  EXPECT_EQ(OldTypeOf(*loaded->ActionSteps()[0]), "x");
  EXPECT_EQ(OldTypeOf(*loaded->ActionSteps()[1]), "ActionPlayVideo");
  for (const auto& step : loaded->ActionSteps()) EXPECT_EQ(step->FOwner, loaded);
  const TBXMLNodePtr again = Saved(*loaded)->FindChild("Actions");
  ASSERT_EQ(again->FChildNodes.size(), 2u);
  // The whole text is compared, so the type, the UID, Volume and their order must all come through
  // a load and a save.
  EXPECT_EQ(Text(again->FChildNodes[1]), element);
}

// A loaded action has both icons, so saving it writes them; a new one has none to write.
TEST_F(ActionStoredForm, IconsAfterALoad) {
  TTableItemAction* fresh = AddAction(Global, "Fresh");
  const TBXMLNodePtr node = Saved(*fresh);
  EXPECT_EQ(node->FindChild("Icon"), nullptr);
  EXPECT_EQ(node->FindChild("HoverIcon"), nullptr);
  EXPECT_NE(node->FindChild("Actions"), nullptr);
  // Without the Actions element the load has to cope with a missing list, and the action ends up
  // with no steps.
  node->RemoveChild(node->FindChild("Actions"));
  TTableItemAction* loaded = Loaded(node);
  ASSERT_NE(loaded->Icon, nullptr);
  ASSERT_NE(loaded->HoverIcon, nullptr);
  // The icon exists but is empty. Saving goes by whether there is an icon object, so the element
  // is written even for an empty one.
  EXPECT_TRUE(loaded->Icon->Empty());
  EXPECT_TRUE(loaded->ActionSteps().empty());
  const TBXMLNodePtr again = Saved(*loaded);
  EXPECT_NE(again->FindChild("Icon"), nullptr);
  EXPECT_NE(again->FindChild("HoverIcon"), nullptr);
}

TEST_F(ActionStoredForm, AssignCopiesStepsWithOrWithoutTheirUIDs) {
  TTableItemAction* source = AddAction(Global, "Source");
  // Only one of the two icons is set, so the copy is tested both for an icon that exists and for
  // one that must stay null.
  source->Icon = std::make_unique<TIcon>();
  source->HintExpression.SetText("'hint'");
  for (const char* name : {"a", "b"}) source->AddActionStep(NamedStep(name), -1);
  for (const bool keep : {true, false}) {
    TTableItemAction* target = AddAction(Global, "Target");
    // This step must be gone after Assign, which replaces the list and does not add to it.
    target->AddActionStep(NamedStep("old"), -1);
    // The second argument concerns the UIDs of the steps. The action keeps its own UID in either
    // case, as the next check shows.
    target->Assign(*source, keep);
    EXPECT_NE(target->UID(), source->UID()) << keep;
    EXPECT_EQ(OldTypes(*target), (std::vector<std::string>{"a", "b"})) << keep;
    ASSERT_NE(target->Icon, nullptr) << keep;
    // Both actions own their icon, so a shared pointer value here would mean that it is deleted
    // twice.
    EXPECT_NE(target->Icon.get(), source->Icon.get()) << keep;
    EXPECT_EQ(target->HoverIcon, nullptr) << keep;
    EXPECT_EQ(target->HintExpression.Text(), "'hint'") << keep;
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(target->ActionSteps()[i]->FOwner, target) << keep;
      // One comparison serves both passes: the UIDs must be equal when keep is true and different
      // when it is false.
      EXPECT_EQ(target->ActionSteps()[i]->UID() == source->ActionSteps()[i]->UID(), keep) << keep;
    }
  }
}

TEST_F(ActionStoredForm, WithoutStepsThereIsNoAddress) {
  TTableItemAction* action = AddAction(Global, "Plain");
  EXPECT_FALSE(action->HasUrlAction());
  EXPECT_EQ(action->GetUrl(EmptyScope(action)), "");
  // The old type is only a remembered name. The step behind it is still of the unsupported kind
  // and gives no address.
  action->AddActionStep(NamedStep("ActionOpenWebsite"), -1);
  EXPECT_FALSE(action->HasUrlAction());
}

// The merge of three versions of one action; the versions share the action's UID and the steps'.
class ActionMerge : public ActionStoredForm {
 protected:
  struct TVersions {
    TTableItemAction* Base;
    TTableItemAction* Mine;
    TTableItemAction* Thrs;
  };
  // Three versions of one item cannot live in one data set: they stay outside the table.
  std::vector<std::unique_ptr<TTableItemAction>> Owned;
  // The pointer stays valid when Owned grows, because the vector moves the unique_ptr and not the
  // action it holds.
  TTableItemAction* Version() { return Owned.emplace_back(std::make_unique<TTableItemAction>(Global)).get(); }
  TVersions Make(const std::vector<std::string>& base) {
    TVersions versions{Version(), Version(), Version()};
    for (TTableItemAction* action : {versions.Base, versions.Mine, versions.Thrs}) {
      action->FUID = TUID(0xAC, 1);
      action->SetName("V");
      // The step at index i gets the UID with i + 1 in its second part, so in a, b, c the step b
      // has TUID(0x57, 2). The tests below name steps by that rule.
      for (size_t i = 0; i < base.size(); ++i) action->AddActionStep(NamedStep(base[i], TUID(0x57, i + 1)), -1);
    }
    return versions;
  }
  // order lists the old positions in their new sequence: {0, 2, 1} turns a, b, c into a, c, b.
  // Names and UIDs are noted first, because the steps are removed and made anew; pointers to the
  // old steps must not be used afterwards.
  static void Reorder(TTableItemAction& action, const std::vector<int>& order) {
    std::vector<std::string> types = OldTypes(action);
    std::vector<TUID> uids;
    for (const auto& step : action.ActionSteps()) uids.push_back(step->UID());
    for (const TUID& uid : uids) action.RemoveActionStep(uid);
    for (const int at : order) action.AddActionStep(NamedStep(types[at], uids[at]), -1);
  }
  // The merged node and the conflict below which the merge reported.
  std::pair<TBXMLNodePtr, std::unique_ptr<TMergeConflict>> Merge(const TVersions& versions) {
    const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    // The three versions are saved at this point, so a test has to finish its changes before it
    // calls Merge. The nodes and the pointers below must follow the same order of base, mine and
    // theirs.
    Nodes nodes(cpMerge, &load, &save, Saved(*versions.Base), Saved(*versions.Mine), Saved(*versions.Thrs),
                std::make_shared<TBXMLNode>("Item"));
    auto parent = std::make_unique<TApplicationMergeConflict>();
    TMergeIgnoredKeys ignored;
    const Pointers<TTableItem> ptrs{versions.Base, versions.Mine, versions.Thrs};
    EXPECT_TRUE(TTableItemAction::ThreewayMerge(ptrs, nodes, mrModifyModify, *parent, ignored));
    // The step list is merged by itself, and its key is handed back as one that the caller is to
    // leave out.
    EXPECT_TRUE(ignored.contains("Actions"));
    // The conflict is returned along with the node, because the tests look at its children after
    // this method has ended.
    return {nodes.Result, std::move(parent)};
  }
  std::vector<std::string> MergedTypes(const TBXMLNodePtr& node) {
    std::vector<std::string> types;
    for (const TBXMLNodePtr& step : node->FindChild("Actions")->FChildNodes)
      types.push_back(step->FindChild("Oldtype")->Value());
    return types;
  }
};

TEST_F(ActionMerge, ChangesOfDifferentStepsAreBothKept) {
  const TVersions versions = Make({"a", "b"});
  // Changes the step in place, so its UID stays and the merge sees one changed step, not a removed
  // and an added one.
  dynamic_cast<TActionStepUnsupportedGUI&>(*versions.Mine->ActionSteps()[1]).FOldType = "b2";
  // No step of the base has this UID, so the merge takes it for an addition of theirs.
  versions.Thrs->AddActionStep(NamedStep("c", TUID(0x57, 9)), -1);
  versions.Thrs->HintExpression.SetText("'theirs'");
  const auto [merged, conflict] = Merge(versions);
  EXPECT_EQ(MergedTypes(merged), (std::vector<std::string>{"a", "b2", "c"}));
  EXPECT_THAT(Text(merged), HasSubstr("'theirs'"));
  EXPECT_TRUE(conflict->ChildConflicts.empty());
}

// A step one side removed and the other changed stays, changed, until the user decides.
TEST_F(ActionMerge, ARemovedStepThatTheOtherSideChangedIsAConflict) {
  const TVersions versions = Make({"a", "b"});
  // This is the UID of b, the step that theirs changes on the next line.
  versions.Mine->RemoveActionStep(TUID(0x57, 2));
  dynamic_cast<TActionStepUnsupportedGUI&>(*versions.Thrs->ActionSteps()[1]).FOldType = "b2";
  const auto [merged, conflict] = Merge(versions);
  EXPECT_EQ(MergedTypes(merged), (std::vector<std::string>{"a", "b2"}));
  ASSERT_EQ(conflict->ChildConflicts.size(), 1u);
  // Named by the step's place in theirs, the first version that still holds it.
  EXPECT_EQ(conflict->ChildConflicts[0]->FMessage, "Step 2, Modify/Delete");
}

TEST_F(ActionMerge, AReorderedStepListIsAConflict) {
  const TVersions versions = Make({"a", "b", "c"});
  // Each side's moves alone would merge; together they leave no order that keeps both.
  Reorder(*versions.Mine, {0, 2, 1});
  // Mine now reads a, c, b and theirs b, a, c. Mine's move asks for c before b and theirs for b
  // before a, which together give c, b, a, yet a stands before c in all three versions.
  Reorder(*versions.Thrs, {1, 0, 2});
  const auto [merged, conflict] = Merge(versions);
  // The whole list makes one conflict, however many steps are out of place, and its message names
  // the three steps.
  ASSERT_EQ(conflict->ChildConflicts.size(), 1u);
  const std::string message = conflict->ChildConflicts[0]->FMessage;
  EXPECT_THAT(message, testing::StartsWith("Order could not be determined for "));
  // Each step by its place in mine and its kind.
  for (const char* label : {"Step 1: __!!TypeTag-ActionUnsupported__", "Step 2: __!!TypeTag-ActionUnsupported__",
                            "Step 3: __!!TypeTag-ActionUnsupported__"})
    EXPECT_THAT(message, HasSubstr(label));
  // Mine's order stands until the conflict is resolved.
  EXPECT_EQ(MergedTypes(merged), (std::vector<std::string>{"a", "c", "b"}));
}

}  // namespace
}  // namespace DudizezAzevoz
