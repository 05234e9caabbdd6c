#include "service/UAuditLog.h"

#include "UDateTime.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/ServiceTesting.h"
#include "log/ULogging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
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

using AuditLogStream = lu_test::TempFolderTest;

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

// An installation rooted in the temporary folder, whose log paths the tests set up.
class AuditLogFile : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    FLayout.emplace(lu_test::LayoutAt(At("bin/Lumora"), At("")));
  }
  static void Enqueue(const TAuditLogRecord& record) { EnqueueLogEntry(TLogEntry{record, Stamp}); }
  static std::string Line(const TAuditLogRecord& record) { return AuditLogLine(record, Stamp, LogProcessId()) + "\n"; }

  const lu_test::TScopedEnvironmentVariable FLogDir{"LUMORA_LOGDIR", std::nullopt};
  std::optional<lu_test::TScopedInstallLayout> FLayout;
};

TEST_F(AuditLogFile, DateFolderStartTimeAndProcess) {
  SetUpLogFiles(EncodeDateTime(2024, 1, 31, 13, 5, 9, 900));
  EXPECT_EQ(AuditLogFileName(),
            At("auditlogs/2024-01-31/auditlog_2024-01-31_13-05-09_" + std::to_string(LogProcessId()) + ".txt"));
}

TEST_F(AuditLogFile, ProcessLogGoesToItsDateFolder) {
  const TDateTime start = EncodeDateTime(2024, 2, 29, 23, 59, 59, 0);
  // Without the folder "auditlogs" no date folder is made and records are dropped.
  SetUpLogFiles(start);
  Enqueue(SuperAdminLogin());
  EXPECT_FALSE(std::filesystem::exists(At("auditlogs")));

  std::filesystem::create_directory(At("auditlogs"));
  SetUpLogFiles(start);
  EXPECT_TRUE(std::filesystem::is_directory(At("auditlogs/2024-02-29")));
  Enqueue(SuperAdminLogin());
  EXPECT_EQ(ReadFile(AuditLogFileName()), Line(SuperAdminLogin()));
}

TEST_F(AuditLogFile, RunningLogWriterWritesTheRecordsToTheSameFile) {
  std::filesystem::create_directory(At("auditlogs"));
  SetUpLogFiles(EncodeDateTime(2024, 2, 29, 23, 59, 59, 0));
  {
    // The writer makes the file when it starts, before any record.
    TLogging logging;
    StartLogging(logging);
    StopLogging(logging);
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(AuditLogFileName()));
  EXPECT_EQ(ReadFile(AuditLogFileName()), "");

  TAuditLogRecord before, during, after;
  before.clientIp = "before";
  during.clientIp = "during";
  after.clientIp = "after";
  Enqueue(before);
  TLogging logging;
  StartLogging(logging);
  Enqueue(during);
  Log("Info: between records");
  Enqueue(SuperAdminLogin());
  StopLogging(logging);
  // Once the writer has stopped the trail goes on in the same file.
  Enqueue(after);
  EXPECT_EQ(ReadFile(AuditLogFileName()), Line(before) + Line(during) + Line(SuperAdminLogin()) + Line(after));
  const std::string session = ReadFile(SessionLogFileName());
  EXPECT_NE(session.find("] Info: between records\n"), std::string::npos) << session;
  EXPECT_EQ(session.find("clientIp"), std::string::npos) << session;
}

}  // namespace
}  // namespace DudizezAzevoz
