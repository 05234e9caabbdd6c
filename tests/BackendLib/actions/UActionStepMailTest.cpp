// The mail step against an SMTP sink: one mail to every recipient, its subject and body, the server's
// default port, and the audit entry that never holds the password.

#include "UDateTime.h"
#include "actions/UActionStepFlow.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/dataserver/MailSink.h"
#include "fixtures/service/ServiceTesting.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;

// An application on a core whose mail settings the test gives, with an action of one mail step; audit
// records go to the installation's "auditlogs".
class MailStep : protected lu_test::SeededUIDs, public lu_test::TempFolderTest {
 protected:
  std::vector<TApplicationIssue> Issues;
  std::unique_ptr<TCore> Core;
  std::unique_ptr<TApplication> App;
  TActionStepSetSendMail* Step = nullptr;
  TTableItemAction* Action = nullptr;

  void Open(const std::string& mailSettings) {
    Layout.emplace(lu_test::LayoutAt(At("bin/Lumora"), At("")));
    std::filesystem::create_directory(At("auditlogs"));
    SetUpLogFiles(EncodeDateTime(2025, 3, 4, 5, 6, 7, 0));
    Core = lu_test::MakeCoreAt(At(""), atWebLive,
                               R"({"DefaultEnvironment": "_legacy", "MailSettings": )" + mailSettings + "}");
    App = std::make_unique<TApplication>(Core.get());
    App->InitNewApplication();
    App->Opened = true;
    TTable* global = App->MultiDataSet().GetGlobalTable();
    auto action = std::make_unique<TTableItemAction>(global);
    action->SetName("Mail");
    Action = static_cast<TTableItemAction*>(global->AddAttribute(std::move(action), false, false));
    Step = static_cast<TActionStepSetSendMail*>(Action->AddActionStep(std::make_unique<TActionStepSetSendMail>(), -1));
    TakeCollectedLogMessages();
  }
  void TearDown() override {
    App.reset();
    Core.reset();
    TakeCollectedLogMessages();
  }
  bool Run() {
    TRequestState request;
    const TRunningRequestScope running(*App, request);
    TActionExecutionContext context{[this](const TApplicationIssue& issue) { Issues.push_back(issue); }};
    return Action->Execute(TActionAndScope{Action}, context);
  }
  // The last audit record, flattened.
  TStringMap LastAudit() const {
    const std::string text = ReadFile(AuditLogFileName());
    const size_t end = text.find_last_not_of('\n');
    const size_t start = text.rfind('\n', end);
    return ParseJSONToFlatStringMap(text.substr(start == std::string::npos ? 0 : start + 1, end + 1));
  }

  const lu_test::TScopedEnvironmentVariable LogDir{"LUMORA_LOGDIR", std::nullopt};
  std::optional<lu_test::TScopedInstallLayout> Layout;
};

TEST_F(MailStep, OneMailToEveryRecipientWithSubjectAndBody) {
  const lu_test::TMailSink sink(At(""));
  ASSERT_GT(sink.Port(), 0);
  Open(R"({"SMTP": "127.0.0.1", "port": ")" + std::to_string(sink.Port()) + R"(", "from": "actions@example.com"})");
  Step->SetExpressionText(0, "['a@example.com', 'b@example.com', 'c@example.com']");
  Step->SetExpressionText(1, "['Monthly report', 'All figures are in.']");
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Issues.empty()) << (Issues.empty() ? "" : Issues[0].Message);
  const std::string mails = sink.Mails();
  EXPECT_EQ(std::count(mails.begin(), mails.end(), '\n'), 1) << mails;
  EXPECT_THAT(mails, HasSubstr(R"("to": "a@example.com,b@example.com,c@example.com")"));
  EXPECT_THAT(mails, HasSubstr("Subject: Monthly report"));
  EXPECT_THAT(mails, HasSubstr("All figures are in."));

  const TStringMap audit = LastAudit();
  EXPECT_EQ(audit.at("entry.category"), "Exports");
  EXPECT_EQ(audit.at("entry.task"), "Send mail");
  EXPECT_EQ(audit.at("entry.settings.password"), "**********");
  EXPECT_EQ(audit.at("entry.settings.port"), std::to_string(sink.Port()));
  EXPECT_EQ(audit.at("entry.email.to"), "a@example.com,b@example.com,c@example.com");
  EXPECT_EQ(audit.at("entry.email.subject"), "Monthly report");
}

// Of three texts the first is the body and there is no subject; no port means port 25, where no server
// listens here: the step fails. The password stays out of the audit log.
TEST_F(MailStep, ThreeTextsAreABodyAndAFailedSendStopsTheAction) {
  Open(R"({"SMTP": "127.0.0.1", "password": "s3cret"})");
  Step->SetExpressionText(0, "'a@example.com'");
  Step->SetExpressionText(1, "['first', 'second', 'third']");
  EXPECT_FALSE(Run());
  ASSERT_EQ(Issues.size(), 1u);
  EXPECT_THAT(Issues[0].Message, testing::EndsWith("(action step: 1) Unable to send mail."));
  const TStringMap audit = LastAudit();
  EXPECT_EQ(audit.at("entry.settings.port"), "25");
  EXPECT_EQ(audit.at("entry.email.subject"), "");
  EXPECT_EQ(audit.at("entry.email.body"), "first");
  EXPECT_EQ(audit.at("entry.settings.password"), "**********");
  EXPECT_THAT(ReadFile(AuditLogFileName()), testing::Not(HasSubstr("s3cret")));
}

// The subject and body of a pair read as the application shows its values.
TEST_F(MailStep, FurtherValuesAreWrittenWithTheApplicationsDisplaySettings) {
  const lu_test::TMailSink sink(At(""));
  ASSERT_GT(sink.Port(), 0);
  Open(R"({"SMTP": "127.0.0.1", "port": ")" + std::to_string(sink.Port()) + R"("})");
  App->DisplaySettings.UseTrueStr = true;
  App->DisplaySettings.TrueStr = "Yes";
  Step->SetExpressionText(0, "'a@example.com'");
  Step->SetExpressionText(1, "[true, false]");
  EXPECT_TRUE(Run());
  EXPECT_TRUE(Issues.empty()) << (Issues.empty() ? "" : Issues[0].Message);
  const TStringMap audit = LastAudit();
  EXPECT_EQ(audit.at("entry.email.subject"), "Yes");
  EXPECT_EQ(audit.at("entry.email.body"), "False");
}

}  // namespace
}  // namespace DudizezAzevoz
