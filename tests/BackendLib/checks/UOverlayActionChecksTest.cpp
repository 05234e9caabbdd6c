// The test run of the overlay actions of view items: which overlays run, at which node, what a failure
// reports, and the limit per item.

#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "checks/UActionChecks.h"
#include "checks/UApplicationIssueScan.h"
#include "checks/UApplicationIssueScanStages.h"
#include "dashboards/UDashboardItemView.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

// One run of a recording step: the overlay it was started from and the node.
struct TRun {
  std::string Overlay;
  int32_t Node;
  bool operator==(const TRun&) const = default;
};

// Lets a failed comparison print runs in readable form, such as Broken@0.
std::ostream& operator<<(std::ostream& out, const TRun& run) { return out << run.Overlay << "@" << run.Node; }

// A step that only notes that it ran. Runs points to the vector of the fixture, is not owned and
// has to be set before the step is executed.
struct TRecordingStep : TActionStep {
  std::vector<TRun>* Runs = nullptr;
  bool Fails = false;
  std::string RegisteredName() const override { return "TestRecordingStep"; }
  // Outside the registry: saved as nothing.
  void tofromXML(const TLoadSave&, const TBXMLNodePtr&) override {}
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override {
    // Noted before the throw, so a failing step counts as a run too. A context without an overlay
    // is noted with an empty name.
    Runs->push_back({context.Overlay != nullptr ? context.Overlay->Name : "", scope.NodeIndex});
    if (Fails) throw std::runtime_error("Division by zero");
  }
};

// A chart of T1 by TYP (three nodes: "num", "char" and the empty text) whose TYP level gets the
// overlays of a test.
class OverlayActionChecks : public lu_test::rendering::WebItemsFixture {
 protected:
  // Level 1 is the level of the TYP attribute, the one that OverlayPath names.
  void SetUp() override {
    WebItemsFixture::SetUp();
    Item = AddView("Chart", {"TYP"});
    Level = Item->FView->GetLevel(1);
  }

  // Gives the action one recording step per entry of failing: {false, true, false} makes three
  // steps of which the second throws. The UIDs of the steps are kept under the action's name, so a
  // test can tell which step an issue must point to. Two actions of one name would share that
  // list.
  TTableItemAction* AddAction(TTable* table, const std::string& name, const std::vector<bool>& failing) {
    auto made = std::make_unique<TTableItemAction>(table);
    made->SetName(name);
    made->FDisplayName = name;
    auto* action = static_cast<TTableItemAction*>(table->AddAttribute(std::move(made), false, false));
    DataSet.AddToAttributeUIDCache(action);
    for (const bool fails : failing) {
      auto step = std::make_unique<TRecordingStep>();
      step->Runs = &Runs;
      step->Fails = fails;
      Steps[name].push_back(action->AddActionStep(std::move(step), -1)->UID());
    }
    return action;
  }
  // Takes a UID and not an action, so that a test can also pass an empty UID or one that belongs
  // to no action. The level owns the overlay. With the default arguments the overlay shows on
  // every node.
  TOverlay* AddOverlay(const std::string& name, const TUID& action, TVisibility visibility = vbAlways,
                       const std::string& visibleWhen = "") {
    auto overlay = std::make_unique<TOverlayLabel>(Level);
    overlay->Name = name;
    overlay->OnClickActionList.UID = action;
    overlay->Visibility = visibility;
    overlay->VisibilityExpression.SetText(visibleWhen);
    return Level->Overlays.Add(std::move(overlay));
  }
  std::vector<TApplicationIssue> Scan() {
    std::vector<TApplicationIssue> issues;
    ScanExecuteActionsDashboardItems(App, [&](const TApplicationIssue& issue) { issues.push_back(issue); });
    return issues;
  }
  // The path of an issue is that of the dashboard item, then the level, then the overlay. An
  // overlay without a name appears by its position counted from 1, as in "Overlay(2)" for the
  // second one.
  std::string OverlayPath(const std::string& name) {
    return DashboardItemIssuePath(*Item, App) + ".TYP." + name;
  }

  TDashboardItemView* Item = nullptr;
  TViewLevel* Level = nullptr;
  // Shared by the steps of all actions and never cleared, so a second scan in the same test adds
  // to the runs of the first.
  std::vector<TRun> Runs;
  std::map<std::string, std::vector<TUID>> Steps;
};

TEST_F(OverlayActionChecks, EachOverlayWithAnActionRunsOnceWhereItShows) {
  // Five overlays share this action, so only the overlay name noted by the step tells their runs
  // apart.
  TTableItemAction* shared = AddAction(T1, "Shared", {false});
  TTableItemAction* global = AddAction(DataSet.GetGlobalTable(), "Global", {false});
  AddOverlay("First", shared->UID());
  AddOverlay("Selected", shared->UID(), vbSelect);
  AddOverlay("Never", shared->UID(), vbNone);
  AddOverlay("Hidden", shared->UID(), vbAlways, "false");
  // An empty UID means that the overlay has no action. That is no error and gives no issue, unlike
  // a UID that cannot be found.
  AddOverlay("NoAction", TUID());
  AddOverlay("Second", shared->UID(), vbMouse);
  AddOverlay("OnGlobal", global->UID());

  const std::vector<TApplicationIssue> issues = Scan();
  EXPECT_TRUE(issues.empty()) << issues.size();
  // Two overlays of one action both run; a false visibility, vbSelect and vbNone never do.
  EXPECT_THAT(Runs, ElementsAre(TRun{"First", 0}, TRun{"Second", 0}, TRun{"OnGlobal", 0}));
}

TEST_F(OverlayActionChecks, TheFirstNodeOnWhichTheVisibilityHoldsIsChosen) {
  TTableItemAction* action = AddAction(T1, "Act", {false});
  // The nodes are in the order of their values; the visibility holds on the second and third only.
  AddOverlay("Later", action->UID(), vbAlways, "nodeindex() > 0");
  Scan();
  ASSERT_EQ(Runs.size(), 1u);
  // The expression is false on node 0 and true on nodes 1 and 2. The action runs once, on node 1,
  // and not again on node 2.
  EXPECT_EQ(Runs[0].Node, 1);
}

TEST_F(OverlayActionChecks, FailuresAreReportedAtTheOverlayAndTheNextOverlayStillRuns) {
  // The first step runs, the second notes its run and throws, and the third is not reached: two
  // runs in total.
  TTableItemAction* failing = AddAction(T1, "Failing", {false, true, false});
  // The chart shows T1, so an action that belongs to this table cannot be run from one of its
  // overlays.
  TTable* other = AddKivTable("Other", {{"X", adtInteger, {"1"}}});
  TTableItemAction* elsewhere = AddAction(other, "Elsewhere", {false});
  TTableItemAction* fine = AddAction(T1, "Fine", {false});
  TOverlay* broken = AddOverlay("Broken", failing->UID());
  // Left without a name on purpose: as the second overlay of the level it must be reported as
  // "Overlay(2)".
  TOverlay* wrong = AddOverlay("", elsewhere->UID());
  TOverlay* missing = AddOverlay("Missing", TUID(0xDEAD, 7));
  AddOverlay("Fine", fine->UID());

  const std::vector<TApplicationIssue> issues = Scan();
  // The tail shared by all item references. It starts with the comma after the overlay's own
  // itemid and closes the object.
  const std::string itemRef = ",\"dashboardItemId\":\"" + Item->UID().ToString() + "\",\"dashboardid\":\"" +
                              Board->UID().ToString() + "\"}";
  // For the failed step, subaction is the UID of the second step. For the action on the wrong
  // table no step was started, so the text of an empty UID is expected there.
  const struct {
    std::string message, path, ref, alternate;
  } expected[] = {
      {"Overlay action error: Division by zero", OverlayPath("Broken"),
       "{\"itemid\":\"" + broken->UID().ToString() + "\"" + itemRef,
       "{\"itemid\":\"" + failing->UID().ToString() + "\",\"itemtype\":\"attribute\",\"subaction\":\"" +
           Steps["Failing"][1].ToString() + "\"}"},
      {"Overlay action error: Action on wrong table.", OverlayPath("Overlay(2)"),
       "{\"itemid\":\"" + wrong->UID().ToString() + "\"" + itemRef,
       "{\"itemid\":\"" + elsewhere->UID().ToString() + "\",\"itemtype\":\"attribute\",\"subaction\":\"" +
           TUID().ToString() + "\"}"},
  };
  std::vector<TApplicationIssue> errors, notFound;
  // The issues about the missing action are set apart first because their number is not fixed. The
  // other two can then be compared by position.
  for (const TApplicationIssue& issue : issues)
    (issue.Message == "Overlay action not found." ? notFound : errors).push_back(issue);
  ASSERT_EQ(errors.size(), 2u);
  for (size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(errors[i].Type, pmActionError) << i;
    EXPECT_EQ(errors[i].Message, expected[i].message) << i;
    EXPECT_EQ(errors[i].ItemPath, expected[i].path) << i;
    EXPECT_EQ(TJSONObject(errors[i].ItemRef).GetJSON(), expected[i].ref) << i;
    EXPECT_EQ(TJSONObject(errors[i].AlternateRef).GetJSON(), expected[i].alternate) << i;
  }
  // A missing action never counts as tried: every call reports it again, as equal issues.
  ASSERT_GE(notFound.size(), 1u);
  for (const TApplicationIssue& issue : notFound) {
    EXPECT_EQ(issue.ItemPath, OverlayPath("Missing"));
    EXPECT_EQ(TJSONObject(issue.ItemRef).GetJSON(), "{\"itemid\":\"" + missing->UID().ToString() + "\"" + itemRef);
  }
  // The failing action stopped at its second step, the wrong-table one ran none, the fine one ran.
  EXPECT_THAT(Runs, ElementsAre(TRun{"Broken", 0}, TRun{"Broken", 0}, TRun{"Fine", 0}));
}

// The hint is checked under the application's format settings: its numbers become text with their
// decimal separator, and dates are read in their language.
TEST_F(OverlayActionChecks, TheHintIsCheckedWithTheApplicationsFormatSettings) {
  // The first two hints are meant to fail, because the error text quotes the number as it was
  // formatted: 1.5 becomes "1,5" or "1.5", which shows the separator in use. The third one has to
  // succeed, since "janvier" is a month only in French, and so expects no message.
  const struct {
    const char* name;
    const char* decimalSeparator;
    const char* locale;
    const char* hint;
    std::vector<std::string> messages;
  } rows[] = {
      {"Comma", ",", "", "parsedatetime(format('%.1f', 1.5), 'yyyy')",
       {"Action Hint Expression: \"1,5\" is not a valid date-time according to the date-time format \"yyyy\""}},
      {"Point", ".", "", "parsedatetime(format('%.1f', 1.5), 'yyyy')",
       {"Action Hint Expression: \"1.5\" is not a valid date-time according to the date-time format \"yyyy\""}},
      {"DateInTheApplicationsLanguage", ".", "fr", "parsedatetime('1 janvier 2020', 'd mmmm yyyy')", {}},
  };
  TTableItemAction* action = AddAction(T1, "Act", {false});
  AddOverlay("Hinted", action->UID());
  for (const auto& row : rows) {
    // The rows share one action and one overlay, so each row sets both format settings and the
    // hint anew before it scans.
    App.DisplaySettings.Format.DecimalSeparator() = row.decimalSeparator;
    App.DisplaySettings.Format.LocaleString = row.locale;
    action->HintExpression.SetText(row.hint);
    std::vector<std::string> messages;
    for (const TApplicationIssue& issue : Scan()) {
      messages.push_back(issue.Message);
      EXPECT_EQ(issue.ItemPath, OverlayPath("Hinted")) << row.name;
    }
    EXPECT_EQ(messages, row.messages) << row.name;
  }
}

TEST_F(OverlayActionChecks, AtMostOneHundredOverlayActionsRunPerItem) {
  TTableItemAction* action = AddAction(T1, "Act", {false});
  // Five overlays more than the limit. The surplus ones are skipped without an issue, which is why
  // the scan is expected to be empty although not all of them ran.
  for (int i = 0; i < MaxOverlayActionsPerItem + 5; ++i) AddOverlay("O" + std::to_string(i), action->UID());
  EXPECT_TRUE(Scan().empty());
  EXPECT_EQ(Runs.size(), static_cast<size_t>(MaxOverlayActionsPerItem));
}

}  // namespace
