#include "core/UCore.h"

#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/ServiceTesting.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace DudizezAzevoz {
namespace {

using Core = lu_test::TempFolderTest;

TEST_F(Core, AuditEntriesCarryTheSessionOfTheirMoment) {
  std::filesystem::create_directory(At("auditlogs"));
  const lu_test::TScopedInstallLayout layout(lu_test::LayoutAt(At("bin/Lumora"), At("")));
  SetUpLogFiles(EncodeDateTime(2024, 1, 31, 13, 5, 9, 0));

  TCore core(atDataServer);
  TUserSession& session = core.UserSession;
  session.ClientIp = "10.0.0.1";
  session.SuperAdminUserId = "7";
  session.SuperAdminUserName = "admin";
  session.SuperAdminDisplayName = "Ad Min";
  TJSONObject entry;
  entry.Add("category", "Authentication").Add("task", "Superadmin login");
  core.WriteAuditLogEntry(entry);
  // The record holds copies: a later session is not what the first record says.
  session = TUserSession{};
  session.EndUserId = "u1";
  session.EndUserName = "Ann";
  session.EndUserOrganizationId = "o1";
  core.WriteAuditLogEntry(TJSONObject().Add("task", "Open website"));

  const std::string text = ReadFile(AuditLogFileName());
  const size_t firstEnd = text.find('\n');
  // One record takes one line. This must be an ASSERT: without a newline, firstEnd + 1 would wrap
  // around to 0 and the second record would be parsed from the whole text.
  ASSERT_NE(firstEnd, std::string::npos);
  // Nested members become keys joined by dots, such as session.clientIp.
  const TStringMap first = ParseJSONToFlatStringMap(text.substr(0, firstEnd));
  const TStringMap second = ParseJSONToFlatStringMap(text.substr(firstEnd + 1));
  EXPECT_EQ(first.at("session.clientIp"), "10.0.0.1");
  EXPECT_EQ(first.at("session.isSuperAdmin"), "true");
  EXPECT_EQ(first.at("session.isDataServer"), "true");
  EXPECT_EQ(first.at("session.superAdminDisplayName"), "Ad Min");
  EXPECT_EQ(first.at("entry.task"), "Superadmin login");
  EXPECT_EQ(second.at("session.isSuperAdmin"), "false");
  EXPECT_EQ(second.at("session.superAdminUserName"), "");
  EXPECT_EQ(second.at("session.endUserName"), "Ann");
  EXPECT_EQ(second.at("session.endUserOrganizationId"), "o1");
  EXPECT_EQ(second.at("entry.task"), "Open website");
}

TEST_F(Core, OrganizationCodeStandsInForNone) {
  const auto core = lu_test::MakeCoreAt(At("cfg/"), atWebLive);
  // With no code in the session OrganizationCode gives _org, but LockOrganizationCode stays empty,
  // so a caller of the latter can still tell that there is none. With acme set, both give the
  // same.
  EXPECT_EQ(core->OrganizationCode(), "_org");
  EXPECT_EQ(core->LockOrganizationCode(), "");
  core->UserSession.OrganizationCode = "acme";
  EXPECT_EQ(core->OrganizationCode(), "acme");
  EXPECT_EQ(core->LockOrganizationCode(), "acme");
}

}  // namespace
}  // namespace DudizezAzevoz
