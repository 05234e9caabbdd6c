#include "service/UAuditLog.h"

#include "TempFolder.h"
#include "UDateTime.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace DudizezAzevoz {
namespace {

const TDateTime Stamp = EncodeDateTime(2024, 1, 31, 13, 5, 9, 7);

TAuditLogRecord SuperAdminLogin() {
  TAuditLogRecord record;
  record.entry.Add("category", "Authentication").Add("task", "Superadmin login").Add("success", true);
  record.clientIp = "10.0.0.1";
  record.isSuperAdmin = true;
  record.superAdminUserId = "7";
  record.superAdminUserName = "admin";
  record.superAdminDisplayName = "Ad \"Min\"";
  return record;
}

TEST(AuditLogLine, MembersInOrderWithoutWhiteSpace) {
  EXPECT_EQ(AuditLogLine(SuperAdminLogin(), Stamp, 4242),
            R"({"version":{"major":9,"minor":4},"timestamp":"2024-01-31 13:05:09.007","pid":4242,)"
            R"("session":{"clientIp":"10.0.0.1","isSuperAdmin":true,"isDataServer":false,"endUserId":"",)"
            R"("endUserOrganizationId":"","superAdminUserId":"7","superAdminUserName":"admin",)"
            R"("superAdminDisplayName":"Ad \"Min\"","endUserName":""},)"
            R"("entry":{"category":"Authentication","task":"Superadmin login","success":true}})");
}

TEST(AuditLogLine, AlwaysOneLine) {
  TAuditLogRecord record;
  record.endUserName = "two\nlines";
  record.entry.Add("old", "a\r\nb").AddRaw("raw", "{\n\"x\": 1\r\n}");
  const std::string line = AuditLogLine(record, Stamp, 1);
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n') + std::count(line.begin(), line.end(), '\r'), 0) << line;
  EXPECT_NE(line.find(R"("endUserName":"two\nlines")"), std::string::npos) << line;
  EXPECT_NE(line.find(R"("entry":{"old":"a\r\nb","raw":{"x": 1}})"), std::string::npos) << line;
}

TEST(AuditLogFilePath, DateFolderStartTimeAndProcess) {
  const TDateTime start = EncodeDateTime(2024, 1, 31, 13, 5, 9, 900);
  EXPECT_EQ(AuditLogFilePath("/inst", start, 77), "/inst/auditlogs/2024-01-31/auditlog_2024-01-31_13-05-09_77.txt");
  EXPECT_EQ(AuditLogFilePath("/inst/", start, 78), "/inst/auditlogs/2024-01-31/auditlog_2024-01-31_13-05-09_78.txt");
}

class AuditLogStream : public lu_test::TempFolderTest {
 protected:
  void TearDown() override { StopAuditLog(); }
};

TEST_F(AuditLogStream, WritesOnlyWhileTheFolderExists) {
  const std::string folder = At("auditlogs/");
  TAuditLogStream stream(folder, At("auditlogs/a.txt"), 5);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(stream.Write(SuperAdminLogin(), Stamp));
  EXPECT_FALSE(std::filesystem::exists(folder));

  std::filesystem::create_directory(folder);
  WriteFile(At("auditlogs/a.txt"), "left from before\n");
  EXPECT_TRUE(stream.Write(SuperAdminLogin(), Stamp));
  EXPECT_TRUE(stream.Write(TAuditLogRecord{}, Stamp));
  // Removing the folder stops the records; the open file is not written then.
  std::filesystem::rename(folder, At("moved"));
  EXPECT_FALSE(stream.Write(TAuditLogRecord{}, Stamp));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(ReadFile(At("moved/a.txt")),
            AuditLogLine(SuperAdminLogin(), Stamp, 5) + "\n" + AuditLogLine(TAuditLogRecord{}, Stamp, 5) + "\n");
}

TEST_F(AuditLogStream, AFileThatCannotBeOpenedEndsTheLogOnce) {
  std::filesystem::create_directory(At("auditlogs"));
  // Below a regular file no file can be created, for root too.
  WriteFile(At("auditlogs/day"), "");
  TAuditLogStream stream(At("auditlogs/"), At("auditlogs/day/a.txt"), 5);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(stream.Write(SuperAdminLogin(), Stamp));
  std::filesystem::remove(At("auditlogs/day"));
  std::filesystem::create_directory(At("auditlogs/day"));
  EXPECT_FALSE(stream.Write(SuperAdminLogin(), Stamp));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error: Failed to open the Audit Log. Please check the permissions on the Audit Log directory.\n");
  EXPECT_FALSE(std::filesystem::exists(At("auditlogs/day/a.txt")));
}

TEST_F(AuditLogStream, ProcessLogGoesToItsDateFolder) {
  const std::string root = FTemp.path().toStdString();
  const TDateTime start = EncodeDateTime(2024, 2, 29, 23, 59, 59, 0);
  // Without the folder "auditlogs" no date folder is made and records are dropped.
  SetUpAuditLog(root, start);
  WriteAuditLogRecord(SuperAdminLogin(), Stamp);
  EXPECT_FALSE(std::filesystem::exists(At("auditlogs")));

  std::filesystem::create_directory(At("auditlogs"));
  SetUpAuditLog(root, start);
  EXPECT_TRUE(std::filesystem::is_directory(At("auditlogs/2024-02-29")));
  WriteAuditLogRecord(SuperAdminLogin(), Stamp);
  StopAuditLog();
  WriteAuditLogRecord(SuperAdminLogin(), Stamp);
  const int64_t pid = QCoreApplication::applicationPid();
  EXPECT_EQ(ReadFile(AuditLogFilePath(root, start, pid)), AuditLogLine(SuperAdminLogin(), Stamp, pid) + "\n");
}

}  // namespace
}  // namespace DudizezAzevoz
