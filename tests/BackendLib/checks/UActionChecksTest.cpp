#include "checks/UActionChecks.h"

#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "fixtures/tables/TableTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A step that counts its runs and fails with a plain runtime error when told to.
struct TCountingStep : TActionStep {
  int* Runs = nullptr;
  bool Fails = false;
  TTableItem** RunAs = nullptr;
  void Execute(const TActionAndScope&, TActionExecutionContext& context) override {
    ++*Runs;
    if (RunAs != nullptr) *RunAs = context.ActionItem;
    if (Fails) throw std::runtime_error("Division by zero");
  }
};

class FilterActionChecks : public lu_test::TableSetFixture {
 protected:
  void SetUp() override {
    TableSetFixture::SetUp();
    Table = AddTestTable("Orders", lu_test::uids::T1);
  }
  TTableItemAction* AddAction(const std::string& name, std::vector<bool> failing) {
    auto made = std::make_unique<TTableItemAction>(Table);
    made->SetName(name);
    auto* action = static_cast<TTableItemAction*>(Table->AddAttribute(std::move(made), false, false));
    DataSet.AddToAttributeUIDCache(action);
    for (const bool fails : failing) {
      auto step = std::make_unique<TCountingStep>();
      step->Runs = &Runs;
      step->Fails = fails;
      step->RunAs = &RunAs;
      Steps.push_back(action->AddActionStep(std::move(step), -1)->UID());
    }
    return action;
  }
  TTableItemControl* AddControl(const std::string& name, const TUID& action) {
    auto* control = static_cast<TTableItemControl*>(
        Table->AddAttribute(std::make_unique<lu_test::TTestControl>(name, TUID::CreateUnique()), false, false));
    control->FExecuteAction.UID = action;
    return control;
  }
  std::vector<TApplicationIssue> Scan() {
    std::vector<TApplicationIssue> issues;
    ScanFilterActions(App, [&](const TApplicationIssue& issue) { issues.push_back(issue); });
    return issues;
  }

  TTable* Table = nullptr;
  int Runs = 0;
  TTableItem* RunAs = nullptr;
  std::vector<TUID> Steps;
};

TEST_F(FilterActionChecks, AFailingSecondStepIsReportedAtTheControlAndTheRunGoesOn) {
  TTableItemAction* failing = AddAction("Failing", {false, true, false});
  TTableItemAction* fine = AddAction("Fine", {false});
  TTableItemControl* first = AddControl("First", failing->UID());
  AddControl("Second", fine->UID());
  AddControl("Broken", TUID(0xDEAD, 1));  // names no action: the reference sweep reports it
  AddControl("None", TUID());

  std::vector<TApplicationIssue> issues = Scan();
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].Type, pmActionError);
  EXPECT_EQ(issues[0].Message, "Filter action error: Division by zero");
  EXPECT_EQ(issues[0].ItemPath, "Orders." + first->ListName());
  EXPECT_EQ(issues[0].ItemRef.GetJSON(), R"({"itemid":")" + first->UID().ToString() + R"(","itemtype":"attribute"})");
  EXPECT_EQ(issues[0].AlternateRef.GetJSON(), R"({"itemid":")" + failing->UID().ToString() +
                                                  R"(","itemtype":"attribute","subaction":")" + Steps[1].ToString() +
                                                  R"("})");
  // The failing action stops at its second step; the other action still runs.
  EXPECT_EQ(Runs, 3);
}

// The steps see the item the control names as the action they run for: an action of another table that
// a step names is looked up through it.
TEST_F(FilterActionChecks, TheStepsRunForTheItemTheControlNames) {
  TTableItemAction* action = AddAction("Run", {false});
  AddControl("Runs", action->UID());

  EXPECT_THAT(Scan(), testing::IsEmpty());
  EXPECT_EQ(Runs, 1);
  EXPECT_EQ(RunAs, action);
}

}  // namespace
