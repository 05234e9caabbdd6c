/*
 * Runs the application issue scan against a small application and compares what it reports, in
 * which order its stages run and what state it leaves behind. Most tests swap callbacks in the
 * table that IssueScanChecks() returns; a callback records the application and database state seen
 * from inside its stage, or throws, logs, cancels or queues a browser command there. The test then
 * calls Scan, which gathers the reported issues in order, and compares the state with a snapshot
 * taken before. Other tests call the helpers of the scan directly: the reading of log lines, the
 * building of locations and references, and the audit-log permission check. The callback table,
 * timings, profiler events and cancel flag outlive a single scan, so the tests that change them
 * put them back.
 */
#include "checks/UApplicationIssueScan.h"

#include "UAssert.h"
#include "UDateTime.h"
#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "checks/UApplicationIssueScanStages.h"
#include "checks/UUsedExpressionManager.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "database/USQLiteDatabase.h"
#include "fixtures/application/AuthenticatedCore.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/ServiceTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "model/ULoadSaveContext.h"
#include "service/UAuditLog.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "tableitems/system/UTableItemLocale.h"
#include "views/UOverlayLabel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

// Gives the SHA-256 of the file as hex text, or "missing" when it cannot be opened. A digest is 64
// hex digits, so the two cannot be confused. The caller has to rule out "missing" first, since two
// failed reads would compare as equal.
std::string Sha256Of(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "missing";
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

// A level word counts only with its colon and a blank after it: "Warning: slow" gives a warning
// with the text "slow", while "Warning:slow" is kept whole inside a software-bug message. A line
// that already starts with "Internal error: " does not get that prefix twice, but the hint is
// appended even where the line already ends with it.
TEST(IssueScanLogLines, EachLevelWordGivesItsIssue) {
  const std::string hint = lu::BugReportHint();
  const struct {
    const char* name;
    std::string line;
    // Empty when the line must give no issue, as for the Info and Log levels; the message of such
    // a row is not compared.
    std::optional<TApplicationIssueTypeDef> type;
    std::string message;
  } rows[] = {
      {"Error", "Error: table gone", pmGenericError, "table gone"},
      {"Exception", "Exception: bad cast", pmGenericError, "bad cast"},
      {"Warning", "Warning: slow", pmGenericWarning, "slow"},
      {"Info", "Info: fine", std::nullopt, ""},
      {"Log", "Log: fine", std::nullopt, ""},
      {"LevelWordWithoutBlank", "Warning:slow", pmSoftwareBug, "Internal error: Warning:slow " + hint},
      {"InternalError", "Internal error: boom", pmSoftwareBug, "Internal error: boom " + hint},
      {"NoLevelWord", "ASSERT: x", pmSoftwareBug, "Internal error: ASSERT: x " + hint},
      {"HintAlreadyThere", "Error:x " + hint, pmSoftwareBug, "Internal error: Error:x " + hint + " " + hint},
  };
  for (const auto& row : rows) {
    const std::optional<TApplicationIssue> issue = IssueOfLogLine(row.line);
    // Once this holds, both optionals are filled or both are empty, so after the skip below
    // row.type can be dereferenced.
    ASSERT_EQ(issue.has_value(), row.type.has_value()) << row.name;
    if (!issue) continue;
    EXPECT_EQ(issue->Type, *row.type) << row.name;
    EXPECT_EQ(issue->Message, row.message) << row.name;
    EXPECT_TRUE(issue->ItemRef.IsEmpty() && issue->AlternateRef.IsEmpty() && issue->ItemPath.empty()) << row.name;
  }
}

// An application with one table, on a core with an authentication database; the checks of the scan can
// be replaced for one test.
class IssueScan : protected lu_test::AuthenticatedCore, public lu_test::TableSetFixture {
 protected:
  // AuthenticatedCore has to stay the first base: bases are constructed in the order of
  // declaration, and TableSetFixture takes the Core that the first one made. The single row put
  // into "scanned" is the starting point for the row count in TheMutableStageWritesOnlyToTheCopy.
  IssueScan()
      : AuthenticatedCore("create table scanned (id integer);"
                          "insert into scanned (id) values (1);"),
        TableSetFixture(Core.get()) {}

  void SetUp() override {
    TableSetFixture::SetUp();
    // Board is the active dashboard at the start of a test. Other exists so that a failing check
    // can switch to it and the test can see whether Board comes back.
    Board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    Other = App.NavInfo().AddDashboard("Other", "", TUID::TreeRootId(), TUID());
    App.NavInfo().FDashboards.SetActiveDashboard(Board);
    App.Modules.Modules.push_back(TModuleSettings{TUID(1, 1), "M", "Main", "", "", ""});
    // The dashboard state that the data-dependent stages capture is translated in this language.
    App.GetTableItemLocale(NoDependencyTracking)->SetLocale("en");
  }
  // The callbacks hold references to locals of the test body, which are gone by now. Putting the
  // saved table back keeps a later scan in the same process from calling them.
  void TearDown() override {
    IssueScanChecks() = Saved;
    TableSetFixture::TearDown();
  }

  // Runs the given stages and returns the issues in the order they were reported. A failure inside
  // a stage comes back as an issue in this list, not as an exception, which is why the tests with
  // throwing checks can call it plainly.
  std::vector<TApplicationIssue> Scan(TIssueScanStages stages) {
    std::vector<TApplicationIssue> issues;
    RunApplicationIssueScan(stages, App, Core.get(), nullptr,
                            [&](const TApplicationIssue& issue) { issues.push_back(issue); });
    return issues;
  }
  // 0x1F sets the five lowest bits, one for each of the stages that the tests number 0 to 4.
  static TIssueScanStages AllStages() { return TIssueScanStages::FromBits(0x1F); }
  // What a stand-in for the dashboard walk leaves out still counts as scanned, as the walk would
  // have it: the stage then reports no expression as never checked.
  static void MarkDashboardExpressions(IModelReader& application, TUsedExpressionManager& manager) {
    // The choice rests on the location text: an expression whose location lacks "(dashboard)"
    // stays unmarked and is left to the other checks of the stage.
    application.VisitApplicationExpressions([&](TExpressionString& expression, const std::string& location) {
      if (location.find("(dashboard)") != std::string::npos) manager.MarkScanned(expression);
    });
  }

  // What the checks saw of the guarded state.
  struct TSeen {
    bool Opened;
    TExternalDataLoadStrategy Loading;
    bool MayOpenTransaction;
    std::string DatabasePath;
  };
  // Reads the live state at the moment of the call. Called from inside a check it shows what the
  // guards have set for that stage; called before and after a scan it gives the values to compare.
  // The path is kept as a string of its own, so it still tells the old value once the database has
  // been switched back.
  TSeen See() {
    return {App.Opened, App.ExternalDataLoadStrategy, Core->AuthenticationDatabase.MayOpenTransaction,
            Core->AuthenticationDatabase.Path()};
  }

  // Copied while the fixture is constructed, so before a test body can replace a check.
  TIssueScanChecks Saved = IssueScanChecks();
  TDashboard* Board = nullptr;
  TDashboard* Other = nullptr;
};

// Each callback notes its stage number and the state it sees, so order[i] and seen[i] belong to
// the same stage.
TEST_F(IssueScan, StagesRunInTheirOwnOrderEachBehindItsGuards) {
  std::vector<std::string> order;
  std::vector<TSeen> seen;
  TIssueScanChecks& checks = IssueScanChecks();
  checks.LocaleIssues = [&](IModelSession&, IModelSettings&, const TApplicationIssueCallback&) {
    order.push_back("0");
    seen.push_back(See());
  };
  // Two stages share this check and differ in the last argument: false in stage 1, true in stage
  // 3.
  checks.TableInitializationErrors = [&](IModelReader&, const TApplicationIssueCallback&, bool all) {
    order.push_back(all ? "3" : "1");
    seen.push_back(See());
  };
  checks.Tables = [&](const TModelRoles&, const TApplicationIssueCallback&, TUsedExpressionManager&) {
    order.push_back("2");
    seen.push_back(See());
  };
  checks.FilterActions = [&](IModelReader&, const TApplicationIssueCallback&) {
    order.push_back("4");
    seen.push_back(See());
  };
  const TSeen before = See();

  // The stages are named last one first, yet they run as 0 and then 4: the set carries no order,
  // and a stage that is not in it is skipped.
  EXPECT_TRUE(Scan(TIssueScanStages{issMutableDataDependent, issDataIndependent}).empty());
  EXPECT_THAT(order, ElementsAre("0", "4"));
  order.clear();
  seen.clear();
  EXPECT_TRUE(Scan(AllStages()).empty());
  ASSERT_THAT(order, ElementsAre("0", "1", "2", "3", "4"));
  // Stages 0 and 1 see the document closed but may load external data; for stages 2 and 3 below it
  // is the other way round. None of these four may open a transaction.
  for (size_t i : {0u, 1u}) {
    EXPECT_FALSE(seen[i].Opened) << order[i];
    EXPECT_EQ(seen[i].Loading, edlsAllow) << order[i];
    EXPECT_FALSE(seen[i].MayOpenTransaction) << order[i];
  }
  for (size_t i : {2u, 3u}) {
    EXPECT_TRUE(seen[i].Opened) << order[i];
    EXPECT_EQ(seen[i].Loading, edlsDisallow) << order[i];
    EXPECT_FALSE(seen[i].MayOpenTransaction) << order[i];
  }
  // The last stage runs actions, so transactions are allowed here, but on a database file under
  // another path.
  EXPECT_EQ(seen[4].Loading, edlsSkip);
  EXPECT_TRUE(seen[4].MayOpenTransaction);
  EXPECT_THAT(seen[4].DatabasePath, HasSubstr("errors-warnings-scan"));
  EXPECT_THAT(seen[4].DatabasePath, testing::EndsWith("/LUTMPDatabase.db"));
  // Comparing addresses picks out the fifth entry: the path has to equal the original one for the
  // first four stages and to differ from it for the last.
  for (const TSeen& each : seen) EXPECT_EQ(each.DatabasePath == before.DatabasePath, &each != &seen[4]);
  const TSeen after = See();
  EXPECT_EQ(after.Opened, before.Opened);
  EXPECT_EQ(after.Loading, before.Loading);
  EXPECT_EQ(after.MayOpenTransaction, before.MayOpenTransaction);
  EXPECT_EQ(after.DatabasePath, before.DatabasePath);
}

// A check that fails in any stage ends the scan with one software-bug issue, after every guarded state
// and the dashboard state are back; the later stages do not run.
TEST_F(IssueScan, AFailingCheckEndsTheScanWithEveryStateBack) {
  const std::string hint = lu::BugReportHint();
  for (const int failing : {0, 1, 2, 3, 4}) {
    std::vector<int> ran;
    TIssueScanChecks& checks = IssueScanChecks();
    // Shared body of the replaced checks. It records the stage and throws only in the one chosen
    // for this pass; with failing = 2, ran ends up as 0, 1, 2. The callbacks refer to this lambda
    // and to ran, both local to the pass, so they are assigned anew each time round.
    const auto step = [&](int stage, IModelReader& application) {
      ran.push_back(stage);
      if (stage != failing) return;
      // Only the data-dependent stages may change the dashboard state; they give it back.
      if (stage >= 2) NavInfoOf(application).FDashboards.SetActiveDashboard(Other);
      throw lu::exception("check failed in stage " + std::to_string(stage));
    };
    checks.LocaleIssues = [&](IModelSession&, IModelSettings&, const TApplicationIssueCallback&) { step(0, App); };
    checks.TableInitializationErrors = [&](IModelReader& a, const TApplicationIssueCallback&, bool all) {
      step(all ? 3 : 1, a);
    };
    checks.Dashboards = [&](const TModelRoles& a, THTMLwrite*, const TApplicationIssueCallback&,
                            TUsedExpressionManager& manager) {
      // Marking comes before the possible throw and also happens in passes where stage 2 succeeds.
      // With failing = 3 or 4, unmarked dashboard expressions would be reported as never checked,
      // and the single expected issue would no longer be the only one.
      MarkDashboardExpressions(a, manager);
      step(2, a);
    };
    checks.ExecuteActionsDashboardItems = [&](const TModelRoles& a, const TApplicationIssueCallback&) { step(4, a); };
    App.NavInfo().FDashboards.SetActiveDashboard(Board);
    const TSeen before = See();

    const std::vector<TApplicationIssue> issues = Scan(AllStages());
    ASSERT_EQ(issues.size(), 1u) << failing;
    EXPECT_EQ(issues[0].Type, pmSoftwareBug);
    EXPECT_EQ(issues[0].Message, "Internal error: check failed in stage " + std::to_string(failing) + " " + hint);
    // Stages run in ascending order, so a later stage that still ran would stand at the end of ran
    // instead of the failing one.
    EXPECT_EQ(ran.back(), failing) << "nothing runs after the failing check";
    const TSeen after = See();
    EXPECT_EQ(after.Opened, before.Opened) << failing;
    EXPECT_EQ(after.Loading, before.Loading) << failing;
    EXPECT_EQ(after.MayOpenTransaction, before.MayOpenTransaction) << failing;
    EXPECT_EQ(after.DatabasePath, before.DatabasePath) << failing;
    EXPECT_FALSE(Core->AuthenticationDatabase.isActive()) << failing;
    // Stages 0 and 1 throw without touching the active dashboard, so there is nothing to see for
    // them.
    if (failing >= 2) {
      EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, Board) << failing;
    }
  }
}

// A check that changes a guarded value: the restore finds it and fails; while another exception
// unwinds it only logs, and the state is back either way.
TEST_F(IssueScan, AChangedGuardedValueIsABugButNeverHidesTheFirstFailure) {
  TIssueScanChecks& checks = IssueScanChecks();
  // The guard of this stage has set Opened to false; the check turns it to true behind its back.
  // On leaving, the guard no longer finds the value it set, and its assertion text becomes the
  // message of the issue.
  checks.LocaleIssues = [&](IModelSession&, IModelSettings&, const TApplicationIssueCallback&) {
    App.ExchangeDocumentOpened(true);
  };
  std::vector<TApplicationIssue> issues = Scan(TIssueScanStages{issDataIndependent});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].Type, pmSoftwareBug);
  EXPECT_THAT(issues[0].Message, HasSubstr("*Variable == NewValue"));
  EXPECT_TRUE(App.Opened);

  checks.LocaleIssues = [&](IModelSession&, IModelSettings&, const TApplicationIssueCallback&) {
    App.ExchangeDocumentOpened(true);
    throw std::runtime_error("first failure");
  };
  // Starting from false makes the restore visible: the check leaves true behind, so false after
  // the scan shows that the old value was written back although another exception was on its way.
  App.Opened = false;
  const std::string log = lu_test::CapturedStderr([&] { issues = Scan(TIssueScanStages{issDataIndependent}); });
  EXPECT_FALSE(App.Opened);
  // Comparing the complete list of messages also proves that the failed restore added no second
  // issue.
  std::vector<std::string> messages;
  for (const TApplicationIssue& issue : issues) messages.push_back(issue.Message);
  // The restore failure is no issue of the scan; the log still shows it.
  EXPECT_THAT(messages, ElementsAre("Internal error: first failure " + lu::BugReportHint()));
  EXPECT_THAT(log, HasSubstr("Log: Restoring after a failed scan: "));
  EXPECT_THAT(log, HasSubstr("*Variable == NewValue"));
}

// The scan takes over only lines logged while it runs. The line logged before it must neither turn
// into an issue nor get lost, so it is still among the collected messages afterwards. Of the two
// lines logged by the check, the Info one gives no issue, as in EachLevelWordGivesItsIssue.
TEST_F(IssueScan, LinesLoggedMeanwhileBecomeIssuesAndEarlierOnesStay) {
  Log("Warning: logged before");
  IssueScanChecks().LocaleIssues = [&](IModelSession&, IModelSettings&, const TApplicationIssueCallback& report) {
    TApplicationIssue found;
    found.Message = "reported";
    report(found);
    Log("Warning: logged by a check");
    Log("Info: only information");
  };
  const std::vector<TApplicationIssue> issues = Scan(TIssueScanStages{issDataIndependent});
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].Message, "reported");
  EXPECT_EQ(issues[1].Message, "logged by a check");
  EXPECT_EQ(issues[1].Type, pmGenericWarning);
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: logged before"));
  EXPECT_TRUE(Scan(TIssueScanStages()).empty()) << "no stage, no issue";
}

TEST_F(IssueScan, ACancelEndsTheScanWithoutABugIssue) {
  std::vector<int> ran;
  IssueScanChecks().LocaleIssues = [&](IModelSession&, IModelSettings&, const TApplicationIssueCallback& report) {
    TApplicationIssue found;
    found.Message = "before the cancel";
    report(found);
    // The check itself returns normally after asking for the cancel; it is the scan that has to
    // notice the request and stop. What was reported before stays in the result, and no issue is
    // added for the cancel itself.
    ProgressManager().CancelFlag = true;
    TickCounter.fetch_add(1);
  };
  IssueScanChecks().FilterActions = [&](IModelReader&, const TApplicationIssueCallback&) { ran.push_back(4); };
  // The cancel flag belongs to the shared progress manager. Resetting it on leaving the scope also
  // covers the early return of a failed ASSERT, after which other tests would otherwise start out
  // cancelled.
  const lu::on_leave reset([] { ProgressManager().CancelFlag = false; });
  const std::vector<TApplicationIssue> issues = Scan(AllStages());
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].Message, "before the cancel");
  EXPECT_TRUE(ran.empty());
}

// Browser commands: a check of the immutable stage may not queue one; what the test-run actions queue
// is dropped when the mutable stage is left, by a failing check too.
TEST_F(IssueScan, BrowserCommandsNeverLeaveTheScan) {
  TRequestState request;
  // Makes request the running request of App, so the commands that the checks push through
  // RunningRequest() can be read from request here.
  const TRunningRequestScope running(App, request);
  IssueScanChecks().Dashboards = [](const TModelRoles& application, THTMLwrite*, const TApplicationIssueCallback&,
                                    TUsedExpressionManager& manager) {
    MarkDashboardExpressions(application, manager);
    application.Session->RunningRequest()->PendingClientCommands.push_back({".showmessage", "", "from a check"});
  };
  std::vector<TApplicationIssue> issues = Scan(TIssueScanStages{issImmutableDataDependent});
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].Type, pmSoftwareBug);
  EXPECT_THAT(issues[0].Message, HasSubstr("application->ActionCode.empty()"));
  // Empties the queue before the second half, so that what is checked there depends on the mutable
  // stage alone.
  request.PendingClientCommands.clear();

  for (const bool fails : {false, true}) {
    // The command is queued before the throw, so the failing pass also has something to drop. That
    // pass gives one issue for the exception, the other gives none, and both must end with an
    // empty queue.
    IssueScanChecks().FilterActions = [this, fails](IModelReader&, const TApplicationIssueCallback&) {
      App.RunningRequest()->PendingClientCommands.push_back({".showmessage", "", "from a test run"});
      if (fails) throw lu::exception("the action failed");
    };
    issues = Scan(TIssueScanStages{issMutableDataDependent});
    EXPECT_EQ(issues.size(), fails ? 1u : 0u) << fails;
    EXPECT_TRUE(request.PendingClientCommands.empty()) << fails;
  }
}

// The actions of the mutable stage write to the copy; the main file stays byte for byte, and the
// persistent tables' database is the one the stage swaps.
TEST_F(IssueScan, TheMutableStageWritesOnlyToTheCopy) {
  const std::string before = Sha256Of(DatabasePath());
  ASSERT_NE(before, "missing");
  // Ties the two names together before the scan: the database that is selected here is the same
  // object whose path the stage exchanges. The callback asks for it again and so reaches the copy.
  EXPECT_EQ(Core->SelectedAuthenticationDatabase(), &Core->AuthenticationDatabase);
  int64_t rowsInCopy = 0;
  IssueScanChecks().FilterActions = [&](IModelReader&, const TApplicationIssueCallback&) {
    TSQLiteDatabase* database = Core->SelectedAuthenticationDatabase();
    // Inside the lambda a failed ASSERT leaves only the lambda. rowsInCopy then stays 0, and the
    // count compared after the scan fails too.
    ASSERT_NE(database, nullptr);
    database->KeepOpen("scan test").Query("insert into scanned (id) values (2)");
    rowsInCopy = std::stoll(database->KeepOpen("scan test").Query("select count(*) from scanned").at(0).at(0));
  };
  EXPECT_TRUE(Scan(TIssueScanStages{issMutableDataDependent}).empty());
  // One row came along from the original and one was inserted by the callback. A count of 1 would
  // mean that the copy started out without the existing data.
  EXPECT_EQ(rowsInCopy, 2);
  // The hash is taken over the whole file, so a write to any table or to the file header would
  // show, not just a new row in "scanned".
  EXPECT_EQ(Sha256Of(DatabasePath()), before);
  EXPECT_EQ(Core->AuthenticationDatabase.Path(), DatabasePath());
  EXPECT_FALSE(Core->AuthenticationDatabase.isActive());
}

// Builds one table, one chart and one action, then resolves object paths against them. A path
// lists pairs of kind and identifier from the outermost object inwards. Levels and overlays can be
// named by UID or by number, and parts that cannot be resolved are left out of the result while
// the rest still counts.
TEST_F(IssueScan, LocationsNameWhatThePassVisits) {
  TTable* orders = AddTestTable("Orders", TUID::CreateUnique(), 1);
  TTableItem* amount = lu_test::AddPlainAttribute(orders, "Amount", adtString, {"1"});
  // A chart on the board whose view has a level about Amount, a level about nothing and the records;
  // the first level has a named overlay and two without names.
  TDashboardItem* chart = Board->AddDashboardItem(std::make_unique<TDashboardItemView>(Board), TUID::TreeRootId());
  chart->Name = "Chart";
  TView& view = *static_cast<TDashboardItemView*>(chart)->FView;
  TViewLevel* byAmount = view.InsertLevel(std::make_unique<TViewLevel>(&view), 0);
  byAmount->GUIAttribute.UID = amount->UID();
  // This level gets no attribute, so it shows up as "None" in a path. It stands at index 1, behind
  // byAmount at index 0; the records level is the last of GetLevels().
  view.InsertLevel(std::make_unique<TViewLevel>(&view), 1);
  const std::vector<TViewLevel*> levels = view.GetLevels();
  ASSERT_GE(levels.size(), 3u);
  TOverlay* header = byAmount->AddOverlay(std::make_unique<TOverlayLabel>(byAmount));
  header->Name = "Header";
  byAmount->AddOverlay(std::make_unique<TOverlayLabel>(byAmount));
  // Levels are counted from 0 but overlays from 1: the header is 1, the next one 2 and this one 3,
  // hence "Overlay(3)". Its reference still carries the UID and not the position.
  TOverlay* third = byAmount->AddOverlay(std::make_unique<TOverlayLabel>(byAmount));
  // An action of the table with two steps.
  auto made = std::make_unique<TTableItemAction>(orders);
  made->SetName("Act");
  auto* action = static_cast<TTableItemAction*>(orders->AddAttribute(std::move(made), false, false));
  action->AddActionStep(std::make_unique<TActionStepUnsupportedGUI>(), -1);
  // Steps are counted from 0, so this one appears as "subaction 1". An identifier that the action
  // does not have gives "subaction -1", with the unknown identifier kept in the reference.
  const TUID second = action->AddActionStep(std::make_unique<TActionStepUnsupportedGUI>(), -1)->UID();

  const std::pair<std::string, std::string> onBoard{"dashboard", Board->UID().ToString()};
  const std::pair<std::string, std::string> onChart{"dashel", chart->UID().ToString()};
  // Left without the closing brace, so that each row can append its own keys; actionRef below is
  // built the same way.
  const std::string chartRef =
      R"({"dashboardid":")" + Board->UID().ToString() + R"(","dashboardItemId":")" + chart->UID().ToString() + R"(")";
  const std::string actionRef = R"({"itemid":")" + action->UID().ToString() + R"(","itemtype":"attribute")";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> path;
    std::string itemPath;
    // Compared as text, so the order of the keys matters as well. Levels do not appear in it: the
    // reference for a level ends at its dashboard item, and only an overlay adds an itemid.
    std::string ref;
    // False where no reference can be built. The location is then spelled out in the suffix, even
    // if a readable path was found, as for a table alone, which gives "Orders" with the reference
    // "{}".
    bool located;
  } rows[] = {
      {"TableAndAttribute",
       {{"table", orders->UID().ToString()}, {"attribute", amount->UID().ToString()}},
       "Orders.Amount",
       R"({"itemid":")" + amount->UID().ToString() + R"(","itemtype":"attribute","xmltag":"Expression"})",
       true},
      {"OnlyATable", {{"table", orders->UID().ToString()}}, "Orders", "{}", false},
      {"Dashboard",
       {{"dashboard", Board->UID().ToString()}},
       "Board",
       R"({"dashboardid":")" + Board->UID().ToString() + R"(","xmltag":"Expression"})",
       true},
      {"UnknownKind", {{"settings", "x"}}, "", "{}", false},
      {"LevelByUID",
       {onBoard, onChart, {"level", byAmount->UID().ToString()}},
       "Board.Chart." + amount->FullDisplayName(),
       chartRef + R"(,"xmltag":"Expression"})",
       true},
      {"LevelByIndexAboutNothing", {onBoard, onChart, {"level", "1"}}, "Board.Chart.None",
       chartRef + R"(,"xmltag":"Expression"})", true},
      {"InnermostLevelByIndex",
       {onBoard, onChart, {"level", std::to_string(levels.size() - 1)}},
       "Board.Chart.Records",
       chartRef + R"(,"xmltag":"Expression"})",
       true},
      {"LevelPastTheLast", {onBoard, onChart, {"level", std::to_string(levels.size())}}, "Board.Chart",
       chartRef + R"(,"xmltag":"Expression"})", true},
      {"NamedOverlayByUID",
       {onBoard, onChart, {"level", "0"}, {"overlay", header->UID().ToString()}},
       "Board.Chart." + amount->FullDisplayName() + ".Header",
       chartRef + R"(,"itemid":")" + header->UID().ToString() + R"(","itemtype":"Expression","xmltag":"Expression"})",
       true},
      {"UnnamedOverlayByPosition",
       {onBoard, onChart, {"level", "0"}, {"overlay", "3"}},
       "Board.Chart." + amount->FullDisplayName() + ".Overlay(3)",
       chartRef + R"(,"itemid":")" + third->UID().ToString() + R"(","itemtype":"Expression","xmltag":"Expression"})",
       true},
      {"OverlayWithoutALevel", {onBoard, onChart, {"overlay", "1"}}, "Board.Chart",
       chartRef + R"(,"xmltag":"Expression"})", true},
      {"StepOfAnAction",
       {{"table", orders->UID().ToString()}, {"attribute", action->UID().ToString()},
        {"subaction", second.ToString()}},
       "Orders." + action->ListName() + ".subaction 1",
       actionRef + R"(,"subaction":")" + second.ToString() + R"(","xmltag":"Expression"})",
       true},
      {"StepTheActionDoesNotHave",
       {{"table", orders->UID().ToString()}, {"attribute", action->UID().ToString()}, {"subaction", "gone"}},
       "Orders." + action->ListName() + ".subaction -1",
       actionRef + R"(,"subaction":"gone","xmltag":"Expression"})",
       true},
      {"StepOfNoAction",
       {{"table", orders->UID().ToString()}, {"attribute", amount->UID().ToString()}, {"subaction", second.ToString()}},
       "Orders.Amount",
       R"({"itemid":")" + amount->UID().ToString() + R"(","itemtype":"attribute","xmltag":"Expression"})",
       true},
  };
  for (const auto& row : rows) {
    TLoadSaveContext context;
    context.ObjectPath = row.path;
    IssueLocation location = BuildIssueLocation(App, "Expression", context);
    EXPECT_EQ(location.Path, row.itemPath) << row.name;
    EXPECT_EQ(location.Ref.GetJSON(), row.ref) << row.name;
    EXPECT_EQ(location.Suffix, row.located ? "" : " Error located at: " + context.LocationText("Expression"))
        << row.name;
  }
}

TEST_F(IssueScan, DashboardItemReferencesAndXmlTags) {
  TDashboardItem* item = Board->AddDashboardItem(std::make_unique<TDashboardItemView>(Board), TUID::TreeRootId());
  item->Name = "Chart";
  const std::string uid = item->UID().ToString();
  // The UID of the item appears under two keys, itemid and dashboardItemId, next to that of its
  // dashboard.
  EXPECT_EQ(DashboardItemIssueRef(*item).GetJSON(), R"({"itemid":")" + uid + R"(","dashboardItemId":")" + uid +
                                                        R"(","dashboardid":")" + Board->UID().ToString() + R"("})");
  // A search backwards from position 0 can match only at the start, so this tests for the prefix
  // and leaves the rest of the path open.
  EXPECT_EQ(DashboardItemIssuePath(*item, App).rfind("Chart/", 0), 0u);
  std::vector<TApplicationIssue> got;
  // FixXMLTags wraps a callback: the returned one adds the tag to the reference and passes the
  // issue on. It has to work on a copy, because the caller may go on using its own issue.
  const TApplicationIssueCallback tagged = FixXMLTags("Title", [&](const TApplicationIssue& i) { got.push_back(i); });
  TApplicationIssue issue;
  issue.ItemRef.Add("itemid", uid);
  tagged(issue);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].ItemRef.GetJSON(), R"({"itemid":")" + uid + R"(","xmltag":"Title"})");
  EXPECT_EQ(issue.ItemRef.GetJSON(), R"({"itemid":")" + uid + R"("})") << "the caller's issue is not changed";
}

// While the request timings run, the scan marks its start and its end (also when a check fails) and
// names each step it takes in its profiler scope.
TEST_F(IssueScan, TheTimingsSeeTheScanAndEachOfItsSteps) {
  TTimings& timings = Timings();
  timings.Start();
  // The events are kept outside the test, so earlier ones are removed; the steps collected below
  // then come from this scan alone.
  ProfileTimingEvents().clear();
  const lu::on_leave stop([&] {
    timings.Stop({}, nullptr, false);
    timings.Lines.clear();
    ProfileTimingEvents().clear();
  });
  // Ends the immutable stage at its table check, to show that the end mark and the ends of the
  // open scopes are written on the failure path too.
  IssueScanChecks().Tables = [](const TModelRoles&, const TApplicationIssueCallback&, TUsedExpressionManager&) {
    throw lu::exception("a table check failed");
  };
  ASSERT_EQ(Scan(TIssueScanStages{issDataIndependent, issImmutableDataDependent}).size(), 1u);
  std::vector<std::string> marks;
  for (const std::string& line : timings.Lines)
    for (const char* mark : {"Start Scanning", "End Scanning"})
      if (line.find(mark) != std::string::npos) marks.push_back(mark);
  EXPECT_THAT(marks, ElementsAre("Start Scanning", "End Scanning"));
  // Scopes nest: a step belongs to the innermost open scope.
  std::vector<std::string> steps;
  // Stack of the activities whose scopes are open. A start event is pushed before its step is
  // recorded, so its own SubActivity is counted under itself; an end event records nothing and
  // pops. The checks for an empty stack keep back() and pop_back() from being called without an
  // element.
  std::vector<std::string> open;
  for (const TProfileTimingEvent& event : ProfileTimingEvents()) {
    if (event.Type == pttStart) open.push_back(event.MainActivity);
    if (event.Type != pttEnd && !open.empty()) steps.push_back(open.back() + ": " + event.SubActivity);
    if (event.Type == pttEnd && !open.empty()) open.pop_back();
  }
  EXPECT_TRUE(open.empty()) << "every scope ended, also the failing stage's";
  const std::string scan = "Scan for application issues: ";
  const std::string stage = "ScanForImmutableDataDependentApplicationIssues: ";
  // Further steps and any order are accepted here; only the presence of the listed ones is
  // required.
  EXPECT_THAT(steps, testing::IsSupersetOf({scan + "Main", scan + "Block database transactions",
                                            scan + "Scan for data independent application issues",
                                            scan + "Preloading data", scan + "Undo snapshot",
                                            scan + "Scan for immutable data-dependent application issues",
                                            stage + "usedExpressions", stage + "ScanTables"}));
  for (const std::string& step : steps) EXPECT_NE(step, stage + "ScanFilters") << "the failing check ends the stage";
}

// An installation in the temporary folder whose audit log is set up with the given permissions.
struct TAuditLogReadableCase {
  const char* Name;
  // Whether the "auditlogs" folder is created. Without it Mode is not applied, so the row
  // NoAuditLogFolder expects no warning although it carries 0644.
  bool AuditFolder;
  // Octal permission bits for the audit-log file: 0644 lets group and others read it, 0600 only
  // the owner.
  mode_t Mode;
  std::vector<std::string> Messages;
};

class AuditLogNotReadable : public lu_test::TempFolderTest,
                            public testing::WithParamInterface<TAuditLogReadableCase> {};

TEST_P(AuditLogNotReadable, WarnsOnlyWhenOtherUsersCanRead) {
  const TAuditLogReadableCase& row = GetParam();
  // The log directory and the install layout both point into the temporary folder and have to be
  // in place before SetUpLogFiles, which otherwise would not work with these folders.
  const lu_test::TScopedEnvironmentVariable logDir("LUMORA_LOGDIR", At(""));
  const lu_test::TScopedInstallLayout layout(lu_test::LayoutAt(At("bin/Lumora"), At("")));
  if (row.AuditFolder) std::filesystem::create_directory(At("auditlogs"));
  SetUpLogFiles(EncodeDateTime(2024, 3, 1, 8, 0, 0, 0));
  EnqueueLogEntry(TLogEntry{TAuditLogRecord{}, EncodeDateTime(2024, 3, 1, 8, 0, 0, 0)});
  if (row.AuditFolder) {
    // The entry queued above has to have produced the file by now, since chmod fails on a path
    // that does not exist. Setting the mode explicitly also makes the result independent of the
    // umask of the test process.
    ASSERT_EQ(chmod(AuditLogFileName().c_str(), row.Mode), 0);
  }

  std::vector<TApplicationIssue> issues;
  CheckAuditLogNotReadable([&](const TApplicationIssue& issue) { issues.push_back(issue); });
  std::vector<std::string> messages;
  for (const TApplicationIssue& issue : issues) {
    messages.push_back(issue.Message);
    EXPECT_EQ(issue.Type, pmGenericWarning);
    EXPECT_EQ(issue.ItemPath, "");
    EXPECT_TRUE(issue.ItemRef.IsEmpty());
  }
  EXPECT_EQ(messages, row.Messages);
}

// The last argument names each instance after its row. GoogleTest requires such names to be unique
// and free of blanks, so a new row needs a Name of that form.
INSTANTIATE_TEST_SUITE_P(
    Rows, AuditLogNotReadable,
    testing::Values(
        TAuditLogReadableCase{"ReadableByOthers", true, 0644,
                              {"Files in the audit-log folder are readable. Check the permissions on the "
                               "audit-log folder."}},
        TAuditLogReadableCase{"OwnerOnly", true, 0600, {}},
        TAuditLogReadableCase{"NoAuditLogFolder", false, 0644, {}}),
    [](const testing::TestParamInfo<TAuditLogReadableCase>& row) { return std::string(row.param.Name); });

}  // namespace
