#include "service/UAuditLog.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "log/ULogging.h"

#include <algorithm>
#include <fstream>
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

TAuditLogStream::TAuditLogStream(std::string auditLogFolder, std::string path, int64_t pid)
    : FFolder(std::move(auditLogFolder)), FPath(std::move(path)), FPid(pid) {}

TAuditLogStream::~TAuditLogStream() = default;

bool TAuditLogStream::Open() {
  if (FFailed || !DirectoryExists(FFolder)) return false;
  if (FStream) return true;
  FStream =
      std::make_unique<std::ofstream>(FPath, std::ios::binary | (FOpenedBefore ? std::ios::app : std::ios::trunc));
  if (!*FStream) {
    FFailed = true;
    FStream.reset();
    Log("Error: Failed to open the Audit Log. Please check the permissions on the Audit Log directory.");
    return false;
  }
  FOpenedBefore = true;
  return true;
}

bool TAuditLogStream::Write(const TAuditLogRecord& record, TDateTime timestamp) {
  if (!Open()) return false;
  *FStream << AuditLogLine(record, timestamp, FPid) << '\n';
  FStream->flush();
  if (!*FStream) FFailed = true;
  return !FFailed;
}

void TAuditLogStream::Close() { FStream.reset(); }

}  // namespace DudizezAzevoz
