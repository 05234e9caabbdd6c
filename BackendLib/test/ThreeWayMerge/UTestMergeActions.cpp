// Merges of item actions and their ordered steps: an action added on one side, a step of every
// registered kind, steps added, deleted, changed and moved on either side, and a step that opens a
// dashboard the other side deleted.
#include "actions/UActionConflict.h"
#include "actions/UActionStepData.h"
#include "actions/UActionStepFlow.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "lu/assert_cast.h"
#include "merge/UMergeConflict.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeActions {

void RunTests(TTestRunner& runner);

namespace {

// The tests share one course: a setup gives base, mine and theirs the same content, edits go to
// Ac1.Mine and Ac1.Thrs, Merge runs, and Ac1.Merged is checked. None of them looks up Ac1 itself,
// so they rely on the base class calling LookupItems.
class MyTester : public MergeTester {
 public:
  TMergeVersions<TTableItemAction> Ac1;

  void LookupItems() override {
    // The base class goes first because Ac1 is looked up in the T1 tables.
    MergeTester::LookupItems();
    const auto action = [](TTable* table) {
      TTableItem* item = table ? table->FindAttribute(afPath, "Ac1", loSearchCurrentTableOnly) : nullptr;
      return dynamic_cast<TTableItemAction*>(item);
    };
    // A version is null when its table is missing, has no "Ac1", or has an item of another kind
    // under that name. The merged one is null as long as there is no merged application.
    Ac1 = {action(T1.Base), action(T1.Mine), action(T1.Thrs), action(PMerged ? T1.Merged : nullptr)};
  }

  // Base, mine and theirs hold T1 with the step-less action "Ac1", one UID in all three.
  void SetupWithAction() {
    SetupBaseMineTheirs({}, {"D1"});
    AddAction(T1.Base, "Ac1");
    CopyBaseToMineTheirs();
  }

  // Returns the UID and not the step, because the copies of the step in the other versions are
  // found by the same UID. The position -1 appends, so repeated calls give the steps in call
  // order.
  template <class Step>
  static TUID AppendStep(TTableItemAction* action) {
    return action->AddActionStep(lu::owning_ptr<TActionStep>(new Step()), -1)->UID();
  }

  // The first expression of the step of that UID, which must be a message step.
  static TActionStepShowMessage& MessageStep(TTableItemAction* action, const TUID& step) {
    return *lu::assert_cast<TActionStepShowMessage>(action->FindActionStep(step));
  }
  static void SetText(TTableItemAction* action, const TUID& step, const std::string& text) {
    MessageStep(action, step).SetExpressionText(0, text);
  }
  void CheckText(TTableItemAction* action, const TUID& step, const std::string& expected) {
    Check(MessageStep(action, step).Expression(0).Text() == expected);
  }

  // Compares the exact dynamic types in order: a moved step fails the check just as a missing one
  // does, and a derived step type doesn't pass for its base.
  void CheckActionStepTypes(TTableItemAction* action, const std::vector<std::type_index>& expected) {
    CheckNotNull(action, "unexpected nullptr");
    std::vector<std::type_index> actual;
    for (const auto& step : action->ActionSteps()) actual.emplace_back(typeid(*step));
    const auto names = [](const std::vector<std::type_index>& kinds) {
      std::string text;
      for (const std::type_index& kind : kinds) text += (text.empty() ? "" : ",") + ConflictKindName(kind);
      return text;
    };
    Check(actual == expected, "Expected types:[" + names(expected) + "] != [" + names(actual) + "]");
  }

  // Sends the edit through the action's own request handler, so that the merge sees the result of
  // a real delete or drag rather than a list changed by hand.
  void EditorRequest(TTableItemAction* action, const TRequestParameters& params) {
    CheckNotNull(action, "unexpected nullptr");
    action->HandleEditorRequest(params);
  }
  void DeleteStep(TTableItemAction* action, const TUID& step) {
    // The handler takes a JSON array of locations, here with a single entry. The location is read
    // from the same version that handles the request, and the step has to exist there.
    EditorRequest(action,
                  {{"task", "delete"}, {"items", "[" + action->FindActionStep(step)->LocationJSON().GetJSON() + "]"}});
  }

  void TestAddAction() {
    StartSubTest("Add action");
    SetupBaseMineTheirs({}, {"D1"});
    AddAction(T1.Mine, "Ac1");
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckAttributeList(T1.Merged, {"Ac1"});
  }

  // One sub-test per kind of the registry, so that a new kind is merged without an edit here.
  void TestAddStepOfEveryKind() {
    const TActionStep::TTypeList& kinds = TActionStep::TypeList();
    for (const auto& kind : kinds.List) {
      StartSubTest("Add subaction of type " + kind.name);
      SetupWithAction();
      // The step is merged just as the registry creates it, so every registered kind has to merge
      // without conflict in its initial state.
      Ac1.Mine->AddActionStep(kind.creator(), -1);
      Merge();
      CheckConflicts(PMerged.get(), {});
      CheckAttributeList(T1.Merged, {"Ac1"});
      CheckNotNull(Ac1.Merged, "unexpected nullptr");
      Check(Ac1.Merged->ActionSteps().size() == 1);
      // Comparing the registered name shows that the merged step is still of its own kind, not
      // merely that some step arrived.
      Check(kinds.TypeNameOf(Ac1.Merged->ActionSteps().front().get()) == kind.name);
    }
  }

  void TestAddAndDeleteSteps() {
    StartSubTest("Add subaction in both");
    SetupWithAction();
    AppendStep<TActionStepShowMessage>(Ac1.Mine);
    AppendStep<TActionStepDBAddTableRow>(Ac1.Thrs);
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckAttributeList(T1.Merged, {"Ac1"});
    // Both sides append to an empty list. That isn't a conflict: both steps are kept, mine before
    // theirs.
    CheckActionStepTypes(Ac1.Merged, {typeid(TActionStepShowMessage), typeid(TActionStepDBAddTableRow)});

    StartSubTest("Delete subaction");
    TUID step = SetupWithMessageStep();
    DeleteStep(Ac1.Mine, step);
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckAttributeList(T1.Merged, {"Ac1"});
    CheckActionStepTypes(Ac1.Merged, {});

    StartSubTest("Delete/change subaction conflict");
    step = SetupWithMessageStep();
    DeleteStep(Ac1.Mine, step);
    SetText(Ac1.Thrs, step, "Thrs");
    Merge();
    CheckConflicts(PMerged.get(), {typeid(TActionConflict)});
    CheckAttributeList(T1.Merged, {"Ac1"});
    // Choice 0 takes mine, where the step is deleted, so the list is empty. Choice 1 takes theirs
    // and the changed step is back.
    CheckResolveAll(0, [this] { CheckActionStepTypes(Ac1.Merged, {}); });
    CheckResolveAll(1, [this] { CheckActionStepTypes(Ac1.Merged, {typeid(TActionStepShowMessage)}); });
  }

  // SetupWithAction has already copied the base once, but without the step. The second copy brings
  // the step to mine and theirs under the returned UID; without it, DeleteStep and SetText would
  // have no step to find there.
  TUID SetupWithMessageStep() {
    SetupWithAction();
    const TUID step = AppendStep<TActionStepShowMessage>(Ac1.Base);
    CopyBaseToMineTheirs();
    return step;
  }

  void TestChangeSteps() {
    StartSubTest("change/change different subactions");
    SetupWithAction();
    const TUID first = AppendStep<TActionStepShowMessage>(Ac1.Base);
    const TUID second = AppendStep<TActionStepShowMessage>(Ac1.Base);
    CopyBaseToMineTheirs();
    // Each side changes a different step, so both texts are expected to come through, each found
    // by its UID.
    SetText(Ac1.Mine, first, "Mine");
    SetText(Ac1.Thrs, second, "Thrs");
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckActionStepTypes(Ac1.Merged, {typeid(TActionStepShowMessage), typeid(TActionStepShowMessage)});
    CheckText(Ac1.Merged, first, "Mine");
    CheckText(Ac1.Merged, second, "Thrs");

    StartSubTest("change/change same subaction");
    const TUID step = SetupWithMessageStep();
    SetText(Ac1.Mine, step, "Mine");
    SetText(Ac1.Thrs, step, "Thrs");
    Merge();
    CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
    // Before anything is resolved the merged step already has the text of mine; the choices then
    // switch between mine (0) and theirs (1).
    CheckText(Ac1.Merged, step, "Mine");
    CheckActionStepTypes(Ac1.Merged, {typeid(TActionStepShowMessage)});
    // The callback reads Ac1.Merged when it runs, not when it is created, so it uses whatever
    // version is current after the resolving.
    CheckResolveAll(0, [this, step] { CheckText(Ac1.Merged, step, "Mine"); });
    CheckResolveAll(1, [this, step] { CheckText(Ac1.Merged, step, "Thrs"); });
  }

  void TestDragStep() {
    StartSubTest("drag subaction");
    SetupWithAction();
    const TUID gotoDashboard = AppendStep<TActionStepGotoDashboard>(Ac1.Base);
    AppendStep<TActionStepForEach>(Ac1.Base);
    AppendStep<TActionStepDBDeleteTableRows>(Ac1.Base);
    const TUID addRow = AppendStep<TActionStepDBAddTableRow>(Ac1.Base);
    CopyBaseToMineTheirs();
    // Pins down the starting order, so that a wrong order after the merge can't stem from the
    // setup.
    CheckActionStepTypes(Ac1.Base, {typeid(TActionStepGotoDashboard), typeid(TActionStepForEach),
                                    typeid(TActionStepDBDeleteTableRows), typeid(TActionStepDBAddTableRow)});
    // The first step is dropped in front of the last: goto, for-each, delete, add becomes
    // for-each, delete, goto, add. Both locations come from mine, the version that handles the
    // drag.
    EditorRequest(Ac1.Mine, {{"task", "DragBefore"},
                             {"sourceObj", Ac1.Mine->FindActionStep(gotoDashboard)->LocationJSON().GetJSON()},
                             {"targetObj", Ac1.Mine->FindActionStep(addRow)->LocationJSON().GetJSON()}});
    Merge();
    CheckConflicts(PMerged.get(), {});
    CheckAttributeList(T1.Merged, {"Ac1"});
    CheckActionStepTypes(Ac1.Merged, {typeid(TActionStepForEach), typeid(TActionStepDBDeleteTableRows),
                                      typeid(TActionStepGotoDashboard), typeid(TActionStepDBAddTableRow)});
  }

  void TestDeleteDashboardUsedInAction() {
    StartSubTest("Delete dashboard used in action");
    SetupWithAction();
    // The navigation refuses to delete an application's last dashboard.
    CreateDashboardWithView(PBase.get(), "D2", "", TUID());
    CopyBaseToMineTheirs();
    // The deletion goes through the navigation tree, so it is run with mine as the application at
    // work.
    RunWithApplication(PMine.get(), [this](TApplication*) { DeleteDashboardViaNavTree("D1"); });
    auto step = lu::owning_ptr<TActionStep>(new TActionStepGotoDashboard());
    // The expression has to be set before the step is moved into the action below, as the local
    // pointer gives up the step there. The dashboard reference is converted within theirs, where
    // D1 still exists.
    lu::assert_cast<TActionStepGotoDashboard>(step.get())
        ->SetExpressionText(0, ToInternal(PThrs.get(), "Dashboard(D1)", {T1.Thrs}));
    Ac1.Thrs->AddActionStep(std::move(step), -1);
    Merge();
    Check(D1.Mine == nullptr);
    CheckNotNull(D1.Thrs, "unexpected nullptr");
    // Theirs still needs D1, so the merge keeps the dashboard despite its deletion in mine and
    // reports this with a warning.
    CheckNotNull(D1.Merged, "unexpected nullptr");
    CheckConflicts(PMerged.get(), {typeid(TMergeWarning)});
  }

  // The sub-tests can be reordered, as each begins with a setup of its own, but the base variant
  // and the application have to be in place before the first of them.
  void TestMergeActions() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    StartTest("Merging Actions");
    TestAddAction();
    TestAddStepOfEveryKind();
    TestAddAndDeleteSteps();
    TestChangeSteps();
    TestDragStep();
    TestDeleteDashboardUsedInAction();
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestMergeActions});
}

}  // namespace DudizezAzevoz::UTestMergeActions
