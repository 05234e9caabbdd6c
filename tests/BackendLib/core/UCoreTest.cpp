#include "core/UCore.h"

#include "TempFolder.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "service/UAuditLog.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace DudizezAzevoz {
namespace {

class Core : public lu_test::TempFolderTest {
 protected:
  void TearDown() override { StopAuditLog(); }
};

TEST_F(Core, AuditEntriesCarryTheSessionOfTheirMoment) {
  std::filesystem::create_directory(At("auditlogs"));
  const TDateTime start = EncodeDateTime(2024, 1, 31, 13, 5, 9, 0);
  SetUpAuditLog(FTemp.path().toStdString(), start);

  TCore core(atDataServer, At("cfg"), "");
  TUserSession& session = core.UserSession();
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

  const std::string text =
      ReadFile(AuditLogFilePath(FTemp.path().toStdString(), start, QCoreApplication::applicationPid()));
  const size_t firstEnd = text.find('\n');
  ASSERT_NE(firstEnd, std::string::npos);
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
  TCore core(atWebLive, At("cfg"), "");
  EXPECT_EQ(core.OrganizationCode(), "_org");
  EXPECT_EQ(core.LockOrganizationCode(), "");
  core.UserSession().OrganizationCode = "acme";
  EXPECT_EQ(core.OrganizationCode(), "acme");
  EXPECT_EQ(core.LockOrganizationCode(), "acme");
}

}  // namespace
}  // namespace DudizezAzevoz
