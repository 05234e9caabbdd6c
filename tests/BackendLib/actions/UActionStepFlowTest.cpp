// The steps that run other actions and the steps that change data.

#include "actions/UActionStepFlow.h"

#include "actions/UActionStepData.h"
#include "actions/UActionStepNavigation.h"
#include "attributes/UAttributeExpression.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTablePersistent.h"
#include "fixtures/actions/ActionStepTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "tables/UVisualizationDataSet.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::MarkedLiteral;
using testing::ElementsAre;
using testing::HasSubstr;

using Command = std::vector<std::string>;

// Besides the fixture's action "Run": an action "Say" that shows the loop variable, kept in the global
// persistent table "Vars" of session scope.
class FlowSteps : public lu_test::ActionStepFixture {
 protected:
  // These pointers do not own anything: the tables, attributes and actions belong to the data set,
  // which the fixture keeps for the whole test.
  TTablePersistent* Vars = nullptr;
  TTableItem* Item = nullptr;
  TTableItemAction* Say = nullptr;

  // The base class must be set up first, because the tables and actions below are added to its
  // data set.
  void SetUp() override {
    ActionStepFixture::SetUp();
    Vars = AddVariables("Vars", ptsSession, true);
    Item = Vars->FindAttribute(afUser, "Item", loSearchCurrentTableOnly);
    Say = AddAction(DataSet.GetGlobalTable(), "Say");
    // The message is an expression that reads the variable when the step runs, so each run shows
    // the value of that moment: "v=a" while it holds a, and "v=" while it is empty.
    AddStep<TActionStepShowMessage>("'v=' + " + AttributeReferenceText(*Item, true, 'A'), "", Say);
  }
  // Builds a persistent table with one attribute "Item" that reads the data column of the same
  // name. The scope and the global flag are parameters because the for-each step accepts only one
  // combination of them.
  TTablePersistent* AddVariables(const std::string& name, TPersistentTableScope scope, bool global) {
    auto table = std::make_unique<TTablePersistent>();
    table->FUID = TUID::CreateUnique();
    table->SetName(name);
    table->FTableScope = scope;
    table->FMayBeGlobal = global;
    // Read from its database on every load, not from a cache.
    table->FLiveData = true;
    // Ownership moves into the data set here; from now on only the returned pointer may be used,
    // as the local one is empty.
    auto* added = static_cast<TTablePersistent*>(DataSet.AddTableWithoutNode(std::move(table), true));
    auto item = std::make_unique<TAttributeDatasource>(added);
    item->SetName("Item");
    item->FDisplayName = "Item";
    item->FInputDataAttribute = "Item";
    added->AddAttribute(std::move(item), false, false);
    return added;
  }
  // Returns the texts of the messages waiting for the client and empties the queue, so a second
  // call sees only what was shown since. The text is the third entry of a command; at() throws if
  // a command is shorter.
  std::vector<std::string> Shown() {
    std::vector<std::string> texts;
    for (const Command& command : RequestState.PendingClientCommands) texts.push_back(command.at(2));
    RequestState.PendingClientCommands.clear();
    return texts;
  }
  // Initializing first makes the table read its stored values again; without it the test could see
  // data from before the action ran.
  std::string VariableText() {
    Vars->Initialize();
    return std::string(Vars->Data().FindAttributeValues("Item")->Values.ValueString(0));
  }
  // Adds a for-each step to the fixture's action with Item as its loop variable. It returns the
  // step so that a test can point it at another variable.
  TActionStepForEach& ForEach(const std::string& values, const std::string& action) {
    auto& step = AddStep<TActionStepForEach>(values, action);
    step.SetReference(asrAttribute, Item->UID());
    return step;
  }
};

// For each value in list order the step stores it in the variable and then runs the action, so
// "Say" sees a, b and c in turn. Afterwards the variable is empty rather than left at c.
TEST_F(FlowSteps, ForEachRunsTheActionPerValueAndEmptiesTheVariable) {
  ForEach("['a', 'b', 'c']", MarkedLiteral(Say->UID(), 'A'));
  EXPECT_TRUE(Run());
  EXPECT_THAT(Shown(), ElementsAre("v=a", "v=b", "v=c"));
  EXPECT_EQ(VariableText(), "");
  EXPECT_TRUE(Issues.empty());

  // Changes the existing step instead of adding another, so the second run has just this one loop.
  // An empty list is a success that runs nothing.
  static_cast<TActionStepForEach&>(*Action->ActionSteps()[0]).SetExpressionText(0, "[]");
  EXPECT_TRUE(Run());
  EXPECT_THAT(Shown(), ElementsAre());
  EXPECT_EQ(VariableText(), "");
}

// A value with a quote is stored as a string literal and read back as it was (the message is HTML,
// whose escape leaves an apostrophe as it is).
TEST_F(FlowSteps, ForEachValuesKeepTheirQuotes) {
  // The apostrophe would end a single-quoted literal early if the value were stored without
  // escaping it.
  ForEach("[\"O'Brien\"]", MarkedLiteral(Say->UID(), 'A'));
  EXPECT_TRUE(Run());
  EXPECT_THAT(Shown(), ElementsAre("v=O'Brien"));
}

// The variable must be a datasource attribute, in a table that is both global and of session
// scope. Each row breaks one of these conditions or names no attribute at all.
TEST_F(FlowSteps, ForEachNeedsAVariableOfAGlobalSessionTable) {
  // Each table misses one condition: the first is global but has user scope, the second has
  // session scope but is not global.
  TTablePersistent* user = AddVariables("UserVars", ptsUser, true);
  TTablePersistent* local = AddVariables("LocalVars", ptsSession, false);
  const std::string NotASessionTable = "Use a global persistent table with session scope for your 'variables'";
  const std::string NotADatasource =
      "Use datasource attribute in a global persistent table with session scope for your 'variables'";
  const struct {
    const char* name;
    TUID variable;
    std::string error;
  } rows[] = {
      {"UserScope", user->FindAttribute(afUser, "Item", loSearchCurrentTableOnly)->UID(), NotASessionTable},
      // An attribute of another table that is not global is none the action may use.
      {"NotGlobal", local->FindAttribute(afUser, "Item", loSearchCurrentTableOnly)->UID(), NotADatasource},
      {"NotADatasourceAttribute", Say->UID(), NotADatasource},
      {"Missing", TUID(7, 7), NotADatasource},
  };
  for (const auto& row : rows) {
    // Each round starts from an action without steps; otherwise the failing step of the previous
    // row would run again and report its own issue.
    SCOPED_TRACE(row.name);
    while (!Action->ActionSteps().empty()) Action->RemoveActionStep(Action->ActionSteps()[0]->FUID);
    // The expressions would fail too: the variable is checked first.
    ForEach("1 +", "1 +").SetReference(asrAttribute, row.variable);
    Issues.clear();
    EXPECT_FALSE(Run());
    // Exactly one issue shows that the check of the variable ended the step: evaluating the two
    // broken expressions would have reported more. Only the end of the message is compared, as the
    // text before it tells where the step stands.
    ASSERT_EQ(Issues.size(), 1u);
    EXPECT_THAT(Issues[0].Message, testing::EndsWith(row.error));
  }
}

// The literal 'Nobody' is no marked UID, so the lookup falls back to names and says so before it
// fails. The order of the two messages is part of the check.
TEST_F(FlowSteps, ForEachOfAnUnknownActionFails) {
  ForEach("['a']", "'Nobody'");
  EXPECT_FALSE(Run());
  EXPECT_THAT(IssueMessages(),
              ElementsAre("Action lookup by name instead of uid. (Nobody)", HasSubstr("Action not found: Nobody")));
}

// A text counts as true only if it spells "true" in any case, with nothing around it: 'TRUE' runs
// the action, while 'true ' with its blank does not.
TEST_F(FlowSteps, IfDoRunsItsActionsOnlyForTrue) {
  const struct {
    const char* condition;
    bool runs;
  } rows[] = {{"true", true},   {"1 = 1", true},  {"'TRUE'", true}, {"'True'", true},
              {"false", false}, {"'yes'", false}, {"'1'", false},   {"'true '", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.condition);
    while (!Action->ActionSteps().empty()) Action->RemoveActionStep(Action->ActionSteps()[0]->FUID);
    AddStep<TActionStepIfDo>(row.condition, MarkedLiteral(Say->UID(), 'A'));
    // A condition that is not true skips the action but still counts as a successful step, also
    // for texts such as 'yes'.
    EXPECT_TRUE(Run());
    // Reading the messages also clears them, so each row counts only its own.
    EXPECT_EQ(Shown().size(), row.runs ? 1u : 0u);
  }
}

// A failing step is the issue of its own action: the step that ran it goes on. An unknown name fails.
TEST_F(FlowSteps, IfDoLeavesTheFailuresOfItsActionToThem) {
  // "1 +" is an incomplete expression, so the message step fails while the action that holds it
  // can still be found and started.
  TTableItemAction* failing = AddAction(DataSet.GetGlobalTable(), "Failing");
  AddStep<TActionStepShowMessage>("1 +", "", failing);
  AddStep<TActionStepIfDo>("true", MarkedLiteral(failing->UID(), 'A'));
  AddStep<TActionStepIfDo>("true", MarkedLiteral(Say->UID(), 'A'));
  EXPECT_TRUE(Run());
  // The variable has no value outside a loop, which leaves just "v=". That this message appears at
  // all proves that the second if-do step ran after the failure in the first.
  EXPECT_EQ(Shown(), std::vector<std::string>{"v="});
  ASSERT_EQ(Issues.size(), 1u);
  EXPECT_THAT(Issues[0].Message, testing::StartsWith("Action not executed correctly Failing.ActionShowMessage"));

  Issues.clear();
  // The action now has three steps and all run again: the first reports its failure once more and
  // the second shows "v=" again. The unknown name is therefore looked for in the last issue, at
  // step 3.
  AddStep<TActionStepIfDo>("true", "'Unknown'");
  EXPECT_FALSE(Run());
  EXPECT_EQ(Shown(), std::vector<std::string>{"v="});
  EXPECT_THAT(Issues.back().Message, HasSubstr("(action step: 3) Action not found: Unknown"));
}

// The reference leads to a table that is not persistent, so the step cannot succeed. The message
// step behind it proves that a failing step ends the action: nothing is shown.
TEST_F(FlowSteps, PersistentTableStepsOnAnotherTableStopTheAction) {
  auto& add = AddStep<TActionStepDBAddTableRow>("");
  add.SetReference(asrTable, Sales->UID());
  AddStep<TActionStepShowMessage>("'after'");
  EXPECT_FALSE(Run());
  EXPECT_THAT(IssueMessages(), ElementsAre(HasSubstr("(action step: 1) did not mark as success")));
  EXPECT_TRUE(Shown().empty());
}

// The step evaluates its expression and stores the result as the new expression text of the
// target. The value O'Brien must become the literal 'O''Brien', with the quote doubled, or the
// stored text would not parse.
TEST_F(FlowSteps, DeprecatedSetAttributeRewritesAStringExpressionAsALiteral) {
  auto expression = std::make_unique<TAttributeExpression>(Sales);
  expression->SetName("Label");
  expression->FDisplayName = "Label";
  expression->SetExpression("'before'");
  auto* label = static_cast<TAttributeExpression*>(Sales->AddAttribute(std::move(expression), false, false));
  // The action sits on the Sales table itself, next to the attribute that its step changes.
  TTableItemAction* onSales = AddAction(Sales, "OnSales");
  AddStep<TActionStepSetAttribute>("\"O'Brien\"", "", onSales).SetReference(asrAttribute, label->UID());
  // The action is executed directly instead of through the fixture's Run, so the step counter is
  // set to zero by hand.
  RequestState.ActionStepCount = 0;
  EXPECT_TRUE(onSales->Execute(TActionAndScope{onSales}, Context));
  EXPECT_EQ(label->Expression(), "'O''Brien'");
  EXPECT_THAT(IssueMessages(),
              ElementsAre("Using deprecated SetAttribute action step, use session scoped persistent table instead."));

  // An unknown target is an exception here, not an issue with a false result, so the call goes
  // through ErrorText. The first step is still in the action and runs before it.
  AddStep<TActionStepSetAttribute>("'x'", "", onSales).SetReference(asrAttribute, TUID(7, 7));
  EXPECT_EQ(ErrorText([&] { onSales->Execute(TActionAndScope{onSales}, Context); }), "Attribute not found");
}

// The warning alone would not stop anything; the step also fails, and the action adds a second
// issue for that.
TEST_F(FlowSteps, RefreshWarnsForTablesThatAreNoLiveDatasource) {
  AddStep<TActionStepRefreshTableData>("").SetReference(asrTable, Sales->UID());
  EXPECT_FALSE(Run());
  EXPECT_THAT(IssueMessages(), ElementsAre("Refresh table data not supported on non-datasource tables.",
                                           HasSubstr("did not mark as success")));
}

// The deprecated record step writes into an editable table; a record number that is no integer
// changes nothing and the step still succeeds.
TEST_F(FlowSteps, DeprecatedSetDataRecordWritesAnEditableTable) {
  auto owned = std::make_unique<TTableEdit>();
  owned->FUID = TUID::CreateUnique();
  owned->SetName("Prices");
  auto* prices = static_cast<TTableEdit*>(DataSet.AddTableWithoutNode(std::move(owned), true));
  // The values and the record count are set separately, and the count has to match the two values
  // of the column.
  prices->Data().AddColumn("Name")->Values.SetValues({"tea", "coffee"});
  prices->Data().FRecordCount = 2;
  auto name = std::make_unique<TAttributeDatasource>(prices);
  name->SetName("Name");
  name->FDisplayName = "Name";
  name->FInputDataAttribute = "Name";
  TTableItem* column = prices->AddAttribute(std::move(name), false, false);
  TTableItemAction* onPrices = AddAction(prices, "OnPrices");
  // The rows build on each other, as the table is not reset: record 1, counted from zero, turns
  // "tea,coffee" into "tea,cocoa". The text '12abc' is not read as 12, and 5 lies beyond the two
  // records, so both change nothing. Record 0 then gives "cocoa,cocoa". Another order of the rows
  // would need other expected texts.
  const struct {
    const char* record;
    std::string expected;
  } rows[] = {{"1", "tea,cocoa"}, {"'12abc'", "tea,cocoa"}, {"5", "tea,cocoa"}, {"0", "cocoa,cocoa"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.record);
    while (!onPrices->ActionSteps().empty()) onPrices->RemoveActionStep(onPrices->ActionSteps()[0]->FUID);
    AddStep<TActionStepSetDataRecordToValue>(row.record, "'cocoa'", onPrices).SetReference(asrAttribute, column->UID());
    Issues.clear();
    // The step counter belongs to the request and not to one execution, so each direct call starts
    // it again at zero.
    RequestState.ActionStepCount = 0;
    EXPECT_TRUE(onPrices->Execute(TActionAndScope{onPrices}, Context));
    EXPECT_THAT(
        IssueMessages(),
        ElementsAre("Using deprecated SetDataRecord action step, use session scoped persistent table instead."));
    const TAttributeValues& values = prices->Data().FindAttributeValues("Name")->Values;
    EXPECT_EQ(std::string(values.ValueString(0)) + "," + std::string(values.ValueString(1)), row.expected);
  }
  // This step is added behind the one left by the last row. A target that does not exist raises an
  // exception instead of being skipped like an unusable record number.
  AddStep<TActionStepSetDataRecordToValue>("0", "'x'", onPrices).SetReference(asrAttribute, TUID(7, 7));
  EXPECT_EQ(ErrorText([&] { onPrices->Execute(TActionAndScope{onPrices}, Context); }), "Cast failed");
}

// Converting old names turns a quoted action name of an if-do step into a reference by UID: a visible
// action of the walk's table first, else the one of that name in the data set.
TEST_F(FlowSteps, ConvertingOldNamesRefersToTheActionByUID) {
  TTableItemAction* local = AddAction(Sales, "Target");
  TTableItemAction* global = AddAction(DataSet.GetGlobalTable(), "Elsewhere");
  TTableItemAction* hidden = AddAction(Sales, "Hidden");
  // A hidden action is not taken for its name, so the row "Hidden" keeps its quoted text just as
  // an unknown name does.
  hidden->FAvailability = aaHidden;
  const struct {
    const char* name;
    std::string text;
    // A converted text holds the marked UID followed by the readable name, for example
    // UID(...Target). Text that cannot be resolved must stay exactly as it was.
    std::string expected;
  } rows[] = {
      {"InTheTable", "'Target'", "UID(" + MarkedUIDText(local->UID(), 'A') + "Target)"},
      {"InTheDataSet", "'Elsewhere'", "UID(" + MarkedUIDText(global->UID(), 'A') + "Elsewhere)"},
      {"Hidden", "'Hidden'", "'Hidden'"},
      {"Unknown", "'Nobody'", "'Nobody'"},
      {"EmptyLiteral", "''", "''"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TActionStepIfDo step;
    step.SetExpressionText(1, row.text);
    TLoadSaveContext context;
    // The kind of the walk selects the conversion; the data set and the current table are the two
    // places in which names are looked up, in that order of preference.
    context.Kind = rtConvertFromOldNames;
    context.DataSet = &DataSet;
    context.CurrentTable = Sales;
    TLoadSave save = lu_test::CurrentLoadSave(lseSaveXML);
    // The context is handed over by address and must live as long as the walk that uses it.
    save.SetContext(&context);
    // The conversion happens while the step is walked and changes the step itself; the node
    // written along the way is thrown away.
    step.tofromXML(save, MakeBXMLNode(""));
    // Index 1 is the expression that names the action to run; index 0 is the condition.
    EXPECT_EQ(step.Expression(1).Text(), row.expected);
  }
}

// While a persistent-table step is read its table is the walk's table, so that names in its
// expressions resolve there; the walk's own table comes back after it.
TEST_F(FlowSteps, APersistentTableStepIsReadInItsTable) {
  TActionStepDBSelectTableRows step;
  step.SetReference(asrTable, Vars->UID());
  TLoadSaveContext context;
  // The listing pass tells of every expression it visits.
  context.Kind = rtListUsed;
  // The test looks only at expressions, so the listener for used references does nothing.
  context.OnUse = [](const TUID&, std::string&, TListUsedType, const std::string&, TLoadSaveContext*) {};
  context.DataSet = &DataSet;
  // Sales is deliberately not the table of the step, so that switching to Vars and back can be
  // seen.
  context.CurrentTable = Sales;
  std::vector<TTable*> seen;
  // The table is noted at the moment an expression is visited. After the walk it would be too
  // late, since the context then points to Sales again.
  context.OnExpression = [&](TExpressionString&, const std::string&, TLoadSaveContext* at) {
    seen.push_back(at->CurrentTable);
  };
  TLoadSave save = lu_test::CurrentLoadSave(lseSaveXML);
  save.SetContext(&context);
  const TBXMLNodePtr node = MakeBXMLNode("");
  step.tofromXML(save, node);
  EXPECT_EQ(context.CurrentTable, Sales);
  // Without a visited expression there is no front element to read, so the test must stop here.
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), Vars);
}

}  // namespace
}  // namespace DudizezAzevoz
