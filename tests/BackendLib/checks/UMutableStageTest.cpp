// The stage that test-runs actions, with real steps on a real core: nothing leaves the scan (no mail,
// no audit entry, no row in the main database), while the steps' errors are still reported.

#include "actions/UActionStepData.h"
#include "actions/UActionStepFlow.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UTableItemAction.h"
#include "checks/UApplicationIssueScan.h"
#include "checks/UApplicationIssueScanStages.h"
#include "data/UTablePersistent.h"
#include "fixtures/data/AuthDatabaseTesting.h"
#include "fixtures/dataserver/MailSink.h"
#include "fixtures/service/ServiceTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"

#include <QCryptographicHash>
#include <QFile>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// Hex digest of the whole file, or "missing" when it cannot be opened. Two failed reads would
// compare as equal, so a test has to rule out "missing" before it relies on the comparison.
std::string Sha256Of(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "missing";
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

// The fixture's core and application with the audit log of the installation; controls of the global
// table run the actions.
class MutableStage : public lu_test::AuthDatabaseTest {
 protected:
  // The base class comes first because the lines below use its directory and its App. The
  // directory for the audit logs is created before SetUpLogFiles, and Global is set here because
  // AddAction and AddControl both work on it.
  void SetUp() override {
    AuthDatabaseTest::SetUp();
    std::filesystem::create_directory(At("auditlogs"));
    SetUpLogFiles();
    Global = App->MultiDataSet().GetGlobalTable();
  }
  // The checks are shared state outside the fixture. A test may have put in a lambda that refers
  // to its own local variables, which are gone by now, so the saved checks go back before anything
  // else is torn down.
  void TearDown() override {
    IssueScanChecks() = Saved;
    AuthDatabaseTest::TearDown();
  }

  // The table takes over the action, and the returned pointer is only borrowed from it. The entry
  // in the UID cache matters because a control refers to its action by UID and not by pointer.
  TTableItemAction* AddAction(const std::string& name) {
    auto made = std::make_unique<TTableItemAction>(Global);
    made->SetName(name);
    auto* action = static_cast<TTableItemAction*>(Global->AddAttribute(std::move(made), false, false));
    App->MultiDataSet().AddToAttributeUIDCache(action);
    return action;
  }
  template <class Step>
  Step& AddStep(TTableItemAction& action) {
    return static_cast<Step&>(*action.AddActionStep(std::make_unique<Step>(), -1));
  }
  // Stores nothing but the UID of the action, so the action has to come from AddAction first.
  void AddControl(const std::string& name, const TTableItemAction& action) {
    auto* control = static_cast<TTableItemControl*>(
        Global->AddAttribute(std::make_unique<lu_test::TTestControl>(name, TUID::CreateUnique()), false, false));
    control->FExecuteAction.UID = action.UID();
  }
  // Runs just the one stage under test and returns its issues in the order in which they were
  // reported.
  std::vector<TApplicationIssue> Scan() {
    std::vector<TApplicationIssue> issues;
    RunApplicationIssueScan(TIssueScanStages{issMutableDataDependent}, *App, Core.get(), nullptr,
                            [&](const TApplicationIssue& issue) { issues.push_back(issue); });
    return issues;
  }

  TTable* Global = nullptr;
  // A copy taken when the fixture is constructed, before a test body can replace one of the
  // checks. TearDown writes it back.
  TIssueScanChecks Saved = IssueScanChecks();
  // Being a member, it is in force before SetUp reaches SetUpLogFiles and stays so until the
  // fixture is destroyed.
  const lu_test::TScopedEnvironmentVariable LogDir{"LUMORA_LOGDIR", std::nullopt};
};

// A scan tries the mail and message steps without their outside effects, and a broken recipient
// expression still fails the action; the same action run by a click mails and audits.
TEST_F(MutableStage, MailAndMessageStepsNeitherMailNorAuditDuringAScan) {
  const lu_test::TMailSink sink(At(""));
  ASSERT_GT(sink.Port(), 0);
  // The port is known only once the sink is running, so the settings are put together at run time.
  Core->ServerSettings.MailSettings =
      R"({"SMTP": "127.0.0.1", "port": ")" + std::to_string(sink.Port()) + R"(", "from": "actions@example.com"})";
  TTableItemAction* notify = AddAction("Notify");
  auto& mail = AddStep<TActionStepSetSendMail>(*notify);
  mail.SetExpressionText(0, "'a@example.com'");
  mail.SetExpressionText(1, "['Report', 'All figures are in.']");
  AddStep<TActionStepShowMessage>(*notify).SetExpressionText(0, "'sent'");
  AddControl("Notifier", *notify);
  TTableItemAction* broken = AddAction("Broken");
  auto& brokenMail = AddStep<TActionStepSetSendMail>(*broken);
  // An unfinished sum cannot be evaluated. The second expression is valid, so the one issue
  // expected below can only come from the recipient.
  brokenMail.SetExpressionText(0, "1 +");
  brokenMail.SetExpressionText(1, "['Report', 'body']");
  const TUID brokenStep = brokenMail.FUID;
  AddControl("BrokenNotifier", *broken);
  // Read after the setup, so that entries written up to here do not count as traces of the scan.
  const std::string auditBefore = ReadFile(AuditLogFileName());

  std::vector<TApplicationIssue> issues = Scan();
  // Two controls run actions but only the broken one gives an issue. The assertion ends the test
  // on an empty list, before issues[0] is read.
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0].Type, pmActionError);
  EXPECT_THAT(issues[0].Message, testing::StartsWith("Filter action error: "));
  EXPECT_THAT(issues[0].AlternateRef.GetJSON(), HasSubstr(brokenStep.ToString()));
  EXPECT_EQ(sink.Mails(), "");
  EXPECT_EQ(ReadFile(AuditLogFileName()), auditBefore);
  // The mark of a check run must be gone after the scan, or the real run below would be held back
  // as well.
  EXPECT_FALSE(TTableItemAction::IsCheckRunActive());

  // Outside a scan the step is what it always was.
  TRequestState request;
  // The scope refers to the request, so it is declared after it and is destroyed before it.
  const TRunningRequestScope running(*App, request);
  TActionExecutionContext context;
  EXPECT_TRUE(notify->Execute(TActionAndScope{notify}, context));
  EXPECT_THAT(sink.Mails(), HasSubstr("a@example.com"));
  const std::string audit = ReadFile(AuditLogFileName());
  EXPECT_THAT(audit, HasSubstr("Send mail"));
  EXPECT_THAT(audit, HasSubstr("Export message"));
}

// A filter action that adds persistent-table rows writes them to the stage's copy only.
TEST_F(MutableStage, PersistentRowsAddedByAFilterActionStayInTheCopy) {
  TTablePersistent* notes = AddTable<TTablePersistent>("Notes");
  TTableItemAction* add = AddAction("AddNote");
  // Two steps of the same kind, each adding one row: this is where the "2" expected in the copy
  // comes from.
  AddStep<TActionStepDBAddTableRow>(*add).SetReference(asrTable, notes->UID());
  AddStep<TActionStepDBAddTableRow>(*add).SetReference(asrTable, notes->UID());
  AddControl("Adder", *add);
  Commit();
  // Hashed after a commit, so the file already holds the setup. The second commit, before the
  // second hash, brings out whatever the scan might have left pending in the main database.
  const std::string before = Sha256Of(DbPath());
  ASSERT_NE(before, "missing");
  std::string inCopy;
  // Takes the place of a check that runs after the filter actions and serves as a probe inside the
  // stage, while the copy is still the selected database. A failed assertion leaves only the
  // lambda; inCopy then stays empty and the comparison with "2" fails.
  IssueScanChecks().ExecuteActionsDashboardItems = [&](const TModelRoles&, const TApplicationIssueCallback&) {
    TSQLiteDatabase* database = Core->SelectedAuthenticationDatabase();
    ASSERT_NE(database, nullptr);
    EXPECT_NE(database->Path(), DbPath());
    inCopy = database->KeepOpen("scan test")
                 .Query("select count(*) from persistent_table_user where tableName = 'Notes' and "
                        "attributeName = 'RowID'")
                 .at(0)
                 .at(0);
  };
  const std::vector<TApplicationIssue> issues = Scan();
  EXPECT_TRUE(issues.empty()) << (issues.empty() ? "" : issues[0].Message);
  EXPECT_EQ(inCopy, "2");
  Commit();
  EXPECT_EQ(Sha256Of(DbPath()), before);
  // After the scan the core has to be back on the main database.
  EXPECT_EQ(Core->AuthenticationDatabase.Path(), DbPath());
  EXPECT_EQ(lu_test::Sqlite3(DbPath(), "select count(*) from persistent_table_user where tableName = 'Notes';"),
            "0\n");
}

}  // namespace
