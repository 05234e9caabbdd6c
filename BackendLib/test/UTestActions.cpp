// Item actions run through the application: a step that sets a list box's selection, an if-do step
// that runs that action by UID, and both reached through their copies in a join over the table.
#include "actions/UActionStepFilters.h"
#include "actions/UActionStepFlow.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestActions {

// Builds a table of ten integers, a join over it and a list box on the attribute, then runs four
// executions through the application, each expected to leave the same three values selected.
// FControl links the parts: the filter step refers to the list box by this UID, and the checks
// find the control through it. The order matters, because the second action runs the first and the
// join's copies are looked up only after their originals were created.
struct MyTester : TTester {
  TUID FControl;

  // Looks the control up anew on each call instead of keeping a pointer. FControl has to be
  // assigned first, which TestActions does right after building the tables.
  TTableItemControl* Control() {
    return lu::assert_cast<TTableItemControl>(FApplication->MultiDataSet().GetAttributeByUID(FControl));
  }
  std::vector<std::string> SelectedValues() { return Control()->GetSelectedValueTexts(FFormatSettings, *FNoDependencies); }
  void ClearSelection() { Control()->SetSelectionToDefault(); }

  // Passes on just the UID, so an action of the table and its copy in the join take the same path.
  void Execute(const TTableItem* action) { FApplication->ExecuteAction(action->UID(), TActionAndScope{}); }

  void CheckFilterSet() { CheckContainerEqual(SelectedValues(), {"1", "2", "3"}, ""); }

  // The join's copy of the action, found by its user name.
  TTableItem* ActionInJoin(const std::string& name) {
    TTable* join = FindTable(nullptr, "j1");
    const int32_t index = join->IndexOfAttributeName(afUser, name);
    // A negative index means that the join has no such attribute; it becomes null, so that the
    // check below reports it and AttributeAt never receives it.
    TTableItem* found = index < 0 ? nullptr : join->AttributeAt(index);
    CheckNotNull(found, "unexpected nullptr");
    return found;
  }

  void TestActions() {
    StartTest("Test actions");
    NewApplication();
    TTable* table = CreateEditTable("t1", {});
    AddDataAttribute(table, "attr", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, adtInteger);
    // The join exists before either action does, so ActionInJoin succeeds only when attributes
    // added to t1 later also reach j1.
    EditJoinTable(CreateJoinTable("j1"), "t1 where true");
    FControl = CreateListBoxFilter(FindAttr("t1:attr"), "control")->UID();
    Check(SelectedValues().empty());

    StartSubTest("Execute action which sets a filter");
    TTableItemAction* setFilter = CreateAction(table, "actionSetFilter");
    auto setStep = std::make_unique<TActionStepSetFilter>();
    setStep->SetReference(asrControl, FControl);
    setStep->SetExpressionText(0, "[1,2,3]");
    setFilter->AddActionStep(std::move(setStep), -1);
    Execute(setFilter);
    CheckFilterSet();

    StartSubTest("Execute virtual action which sets a filter");
    TTableItem* virtualSetFilter = ActionInJoin("actionSetFilter");
    // The step before left 1, 2 and 3 selected. Without clearing, the check would pass even if the
    // copy did nothing.
    ClearSelection();
    Execute(virtualSetFilter);
    CheckFilterSet();

    StartSubTest("Execute action which executes an action which sets a filter");
    TTableItemAction* executeAction = CreateAction(table, "actionExecuteAction");
    auto ifStep = std::make_unique<TActionStepIfDo>();
    // Expression 0 is the condition, constantly true here; expression 1 gives the UID of the
    // action to run.
    ifStep->SetExpressionText(0, "true");
    ifStep->SetExpressionText(1, ToInternal(nullptr, "UID(actionSetFilter)", {table}));
    executeAction->AddActionStep(std::move(ifStep), -1);
    ClearSelection();
    Execute(executeAction);
    CheckFilterSet();

    StartSubTest("Execute virtual action which executes an action which sets a filter");
    TTableItem* virtualExecuteAction = ActionInJoin("actionExecuteAction");
    ClearSelection();
    Execute(virtualExecuteAction);
    CheckFilterSet();
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestActions(); });
}

}  // namespace DudizezAzevoz::UTestActions
