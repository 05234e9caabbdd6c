#include "service/UAuditLog.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "service/ULogging.h"

#include <QCoreApplication>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <utility>

namespace DudizezAzevoz {

std::string AuditLogLine(const TAuditLogRecord& record, TDateTime timestamp, int64_t pid) {
  TJSONObject version;
  version.Add("major", 9).Add("minor", 4);
  TJSONObject session;
  session.Add("clientIp", record.clientIp)
      .Add("isSuperAdmin", record.isSuperAdmin)
      .Add("isDataServer", record.isDataServer)
      .Add("endUserId", record.endUserId)
      .Add("endUserOrganizationId", record.endUserOrganizationId)
      .Add("superAdminUserId", record.superAdminUserId)
      .Add("superAdminUserName", record.superAdminUserName)
      .Add("superAdminDisplayName", record.superAdminDisplayName)
      .Add("endUserName", record.endUserName);
  TJSONObject line;
  line.AddObject("version", version)
      .Add("timestamp", FormatDateTime(timestamp, "yyyy-mm-dd hh:nn:ss.zzz", "en"))
      .Add("pid", pid)
      .AddObject("session", session)
      .AddObject("entry", record.entry);
  std::string text = line.GetJSON();
  // A record is exactly one line, whatever the caller put into raw members.
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }), text.end());
  return text;
}

std::string AuditLogFilePath(const std::string& installDir, TDateTime start, int64_t pid) {
  return IncludeTrailingPathDelimiter(installDir) + "auditlogs/" + FormatDateTime(start, "yyyy-mm-dd", "en") +
         "/auditlog_" + FormatDateTime(start, "yyyy-mm-dd_hh-nn-ss", "en") + "_" + std::to_string(pid) + ".txt";
}

TAuditLogStream::TAuditLogStream(std::string auditLogFolder, std::string path, int64_t pid)
    : FFolder(std::move(auditLogFolder)), FPath(std::move(path)), FPid(pid) {}

TAuditLogStream::~TAuditLogStream() = default;

bool TAuditLogStream::Write(const TAuditLogRecord& record, TDateTime timestamp) {
  if (FFailed || !DirectoryExists(FFolder)) return false;
  if (!FStream) {
    FStream = std::make_unique<std::ofstream>(FPath, std::ios::binary | std::ios::trunc);
    if (!*FStream) {
      FFailed = true;
      Log("Error: Failed to open the Audit Log. Please check the permissions on the Audit Log directory.");
      return false;
    }
  }
  *FStream << AuditLogLine(record, timestamp, FPid) << '\n';
  FStream->flush();
  if (!*FStream) FFailed = true;
  return !FFailed;
}

namespace {

// A leaf lock, like the logging's own: audit records come from code that may hold the one
// guarded lock of its thread.
std::mutex AuditMutex;
std::unique_ptr<TAuditLogStream> AuditStream;

}  // namespace

void SetUpAuditLog(const std::string& installDir, TDateTime start) {
  const int64_t pid = QCoreApplication::applicationPid();
  const std::string folder = IncludeTrailingPathDelimiter(installDir) + "auditlogs/";
  std::string path = AuditLogFilePath(installDir, start, pid);
  if (DirectoryExists(folder)) ForceDirectories(ExtractFilePath(path));
  auto stream = std::make_unique<TAuditLogStream>(folder, std::move(path), pid);
  std::lock_guard lock(AuditMutex);
  AuditStream = std::move(stream);
}

void WriteAuditLogRecord(const TAuditLogRecord& record, TDateTime timestamp) {
  try {
    std::lock_guard lock(AuditMutex);
    if (AuditStream) AuditStream->Write(record, timestamp);
  } catch (const std::exception& e) {
    // Auditing never fails its caller; the record is lost and the session log says so.
    Log(std::string("Error: Audit log record dropped: ") + e.what());
  }
}

void StopAuditLog() {
  std::unique_ptr<TAuditLogStream> stream;
  std::lock_guard lock(AuditMutex);
  stream = std::move(AuditStream);
}

}  // namespace DudizezAzevoz
